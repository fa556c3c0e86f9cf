/*
 * Streams entries into a ZIP file, then writes the directory that lists them. addFile and addData
 * wrap their bytes in a Source for addEntry, which writes a provisional local header, deflates the
 * data, falls back to storing it, patches the header and records a Central. finish turns those
 * records into the central directory and the end record. Appended bytes go through put into
 * m_buffer, so m_position is the logical end of the archive and runs ahead of the file until
 * flush. writeFolder performs the whole sequence for a directory tree.
 */
#include "ZipWriter.h"

#include "Error.h"
#include "NameRules.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace TarvelKit {

namespace {

constexpr qsizetype sliceSize = 65536;
constexpr qsizetype bufferLimit = 4 * 65536;
// The largest size or offset a ZIP without ZIP64 can hold: 0xFFFFFFFF itself is the ZIP64 marker.
constexpr quint64 largest32 = 0xFFFFFFFEu;
// The most entries: 0xFFFF is the ZIP64 marker of the entry count.
constexpr size_t mostEntries = 0xFFFE;

constexpr quint16 flagUTF8 = 0x0800;
// The high byte 3 says Unix, which tells readers to take the upper 16 bits of the external
// attributes as a file mode.
constexpr quint16 madeByUnix = (3 << 8) | 30;
constexpr quint16 methodStored = 0;
constexpr quint16 methodDeflated = 8;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Callers rely on this throwing: the code after a failed check goes on as though the check had
// passed.
[[noreturn]] void fail(const char* operation, const QString& path, int err)
{
    throw FileError(QString::fromLatin1(operation), path, err);
}

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Least significant byte first, as ZIP requires whatever the machine's own order: 0x04034B50 goes
// out as 50 4B 03 04.
void put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// MS-DOS date and time in local time, as unzip programs expect; clamped to the years DOS can hold.
std::pair<quint16, quint16> dosTimeAndDate(time_t when)
{
    struct tm t {};
    // Earlier years become midnight on 1 January 1980; month and day are 1 because a DOS date
    // counts both from one.
    if (!localtime_r(&when, &t) || t.tm_year < 80)
        return {0, quint16((1 << 5) | 1)};
    // tm_year counts from 1900, and seven bits of years from 1980 end at 2107.
    if (t.tm_year > 207)
        return {quint16((23 << 11) | (59 << 5) | 29), quint16((127 << 9) | (12 << 5) | 31)};
    // Seconds are halved to fit five bits, so odd ones round down. 15 March 2024, 13:45:30 gives
    // time 0x6DAF and date 0x586F.
    const quint16 time = quint16((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    const quint16 date = quint16(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    return {time, date};
}

// Closes the descriptor however the scope is left, a throw included. A negative value is accepted
// and not closed, so the result of open can be wrapped first and checked afterwards.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Where an entry's bytes come from; read twice when deflating did not pay.
struct ZipWriter::Source {
    virtual ~Source() = default;
    // Up to `max` bytes; 0 at the end.
    virtual qint64 read(char* into, qint64 max) = 0;
    virtual void restart() = 0;
};

namespace {

// Borrows the descriptor: addFile's FileDescriptor owns it and outlives this object.
struct FileSource final : ZipWriter::Source {
    FileSource(int fd, QString path) : fd(fd), path(std::move(path)) {}
    qint64 read(char* into, qint64 max) override
    {
        while (true) {
            const ssize_t n = ::read(fd, into, size_t(max));
            if (n >= 0)
                return n;
            if (errno != EINTR)
                fail("read", path, errno);
        }
    }
    void restart() override
    {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            fail("read", path, errno);
    }
    int fd;
    QString path;
};

// Reads the caller's bytes in place, so they must stay valid until addData returns. Once position
// reaches the size, n comes out as 0, the end mark.
struct DataSource final : ZipWriter::Source {
    explicit DataSource(QByteArrayView bytes) : bytes(bytes) {}
    qint64 read(char* into, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, bytes.size() - position);
        std::copy_n(bytes.data() + position, n, into);
        position += n;
        return n;
    }
    void restart() override { position = 0; }
    QByteArrayView bytes;
    qint64 position = 0;
};

// A raw deflate stream (no zlib or gzip wrapper).
class Deflater {
public:
    Deflater()
    {
        // The negative window size is what asks zlib for the bare stream, here with a 32 KiB
        // window.
        if (deflateInit2(&m_stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&m_stream); }
    // A copy would make two destructors free the same zlib state.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses `size` bytes (or, with finish, the rest of the stream) and hands each output
    // slice to `out`.
    template <class Out>
    void run(const char* data, qsizetype size, bool finish, Out&& out)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        char buffer[sliceSize];
        while (true) {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int rc = deflate(&m_stream, finish ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is no failure here: it says only that a call could make no progress, as
            // can happen after the previous one filled the buffer exactly.
            if (rc == Z_STREAM_ERROR)
                throw std::logic_error("deflate stream error");
            const qsizetype produced = qsizetype(sizeof buffer - m_stream.avail_out);
            if (produced > 0)
                out(buffer, produced);
            // Without finish, a full buffer may mean that more output is waiting, so the loop goes
            // on until room is left over. With finish, only Z_STREAM_END shows that the last block
            // is out.
            if (finish ? rc == Z_STREAM_END : (m_stream.avail_in == 0 && m_stream.avail_out != 0))
                return;
        }
    }

private:
    z_stream m_stream {};
};

} // namespace

ZipWriter::ZipWriter(const QString& path) : m_path(path)
{
    // With O_EXCL an existing path makes open fail. The throw leaves the constructor unfinished,
    // so the destructor does not run and the existing file is not unlinked.
    m_fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0)
        fail("create the archive", path, errno);
    m_buffer.reserve(bufferLimit + sliceSize);
}

ZipWriter::~ZipWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // finish sets m_finished as its last step, so an archive whose sync or close failed is removed
    // too.
    if (!m_finished)
        ::unlink(native(m_path).constData());
}

QByteArray ZipWriter::checkedName(const QString& name) const
{
    bool clean = isSafeRelativePath(name);
    for (char32_t c : name.toUcs4())
        clean = clean && !isControl(c) && !(c >= 0xD800 && c <= 0xDFFF);
    // The limit counts UTF-8 bytes, not characters, because the name length in the headers is a
    // 16-bit byte count.
    const QByteArray bytes = name.toUtf8();
    if (!clean || bytes.size() > 0xFFFF)
        fail("add to the archive", name, EILSEQ);
    return bytes;
}

void ZipWriter::addFile(const QString& name, const QString& sourcePath)
{
    const FileDescriptor fd(::open(native(sourcePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        fail("read", sourcePath, errno);
    // Asks the open descriptor, not the path, so the type, mode and time belong to the very file
    // that is read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail("read", sourcePath, errno);
    if (!S_ISREG(st.st_mode))
        fail("add to the archive", sourcePath, EINVAL);
    FileSource source(fd.get(), sourcePath);
    addEntry(name, source, quint32(st.st_mode & 0777), st.st_mtime);
}

void ZipWriter::addData(const QString& name, QByteArrayView bytes, mode_t mode)
{
    DataSource source(bytes);
    addEntry(name, source, quint32(mode & 0777), ::time(nullptr));
}

void ZipWriter::addEntry(const QString& name, Source& source, quint32 mode, time_t modified)
{
    if (m_finished || m_fd < 0)
        throw std::logic_error("ZipWriter: the archive is finished");
    // The name, entry count and offset are checked before anything is written, so these refusals
    // leave the archive as it was.
    const QByteArray nameBytes = checkedName(name);
    if (m_entries.size() >= mostEntries || m_position > largest32)
        fail("add to the archive", name, EFBIG);

    Central entry;
    entry.name = nameBytes;
    entry.headerOffset = m_position;
    std::tie(entry.dosTime, entry.dosDate) = dosTimeAndDate(modified);
    entry.mode = quint32(S_IFREG) | mode;

    // Local header; method, CRC and sizes are filled in once the data is written.
    QByteArray header;
    put32(header, 0x04034B50);
    put16(header, 20);
    put16(header, flagUTF8);
    put16(header, methodDeflated);
    put16(header, entry.dosTime);
    put16(header, entry.dosDate);
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    put16(header, quint16(nameBytes.size()));
    put16(header, 0);
    header.append(nameBytes);
    put(header.constData(), header.size());
    // The header is 30 bytes plus the name: for "a.txt" as the first entry, the data starts at 35.
    const quint64 dataStart = m_position;

    char slice[sliceSize];
    uLong crc = crc32(0, nullptr, 0);
    quint64 size = 0;
    {
        Deflater deflater;
        const auto out = [this](const char* data, qsizetype n) { put(data, n); };
        while (const qint64 n = source.read(slice, sliceSize)) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(slice), uInt(n));
            size += quint64(n);
            // Checked on each slice, so a file that is too large or keeps growing stops the entry
            // as soon as it passes the limit.
            if (size > largest32)
                fail("add to the archive", name, EFBIG);
            deflater.run(slice, n, false, out);
        }
        deflater.run(nullptr, 0, true, out);
    }
    entry.method = methodDeflated;
    entry.compressedSize = m_position - dataStart;

    // A tie is stored too. Empty input deflates to 2 bytes, which is not less than 0, so an empty
    // entry ends up stored with both sizes 0.
    if (entry.compressedSize >= size) {
        // Deflating did not pay: store the bytes as they are.
        rewind(dataStart);
        source.restart();
        uLong again = crc32(0, nullptr, 0);
        quint64 againSize = 0;
        while (const qint64 n = source.read(slice, sliceSize)) {
            again = crc32(again, reinterpret_cast<const Bytef*>(slice), uInt(n));
            againSize += quint64(n);
            // A source that has grown since the first pass is cut off here, and the size
            // comparison below then throws.
            if (againSize > size)
                break;
            put(slice, n);
        }
        // The header gets the CRC and size of the first pass, so the stored bytes must match them.
        if (again != crc || againSize != size)
            fail("add to the archive", name, EAGAIN);
        entry.method = methodStored;
        entry.compressedSize = size;
    }
    entry.crc = quint32(crc);
    entry.size = size;

    QByteArray fields;
    put16(fields, entry.method);
    // The method follows the signature (4 bytes), version (2) and flags (2), hence 8. Time and
    // date come next, which puts the CRC and the two sizes at 14.
    patch(entry.headerOffset + 8, fields);
    fields.clear();
    put32(fields, entry.crc);
    put32(fields, quint32(entry.compressedSize));
    put32(fields, quint32(entry.size));
    patch(entry.headerOffset + 14, fields);

    // Recorded last, so an entry that failed on the way does not get into the directory.
    m_entries.push_back(std::move(entry));
    m_names.append(name);
}

qint64 ZipWriter::finish()
{
    if (m_finished || m_fd < 0)
        throw std::logic_error("ZipWriter: the archive is finished");
    const quint64 directoryOffset = m_position;
    // addEntry checks the position only before an entry, so the last one can still push the
    // directory past the limit.
    if (directoryOffset > largest32)
        fail("finish the archive", m_path, EFBIG);
    for (const Central& e : m_entries) {
        QByteArray record;
        put32(record, 0x02014B50);
        put16(record, madeByUnix);
        put16(record, e.method == methodDeflated ? 20 : 10);
        put16(record, flagUTF8);
        put16(record, e.method);
        put16(record, e.dosTime);
        put16(record, e.dosDate);
        put32(record, e.crc);
        put32(record, quint32(e.compressedSize));
        put32(record, quint32(e.size));
        put16(record, quint16(e.name.size()));
        put16(record, 0); // extra field
        put16(record, 0); // comment
        put16(record, 0); // disk
        put16(record, 0); // internal attributes
        // A regular file with mode 0644 is 0x81A4 and is written as 0x81A40000.
        put32(record, e.mode << 16);
        put32(record, quint32(e.headerOffset));
        record.append(e.name);
        put(record.constData(), record.size());
    }
    const quint64 directorySize = m_position - directoryOffset;
    if (directorySize > largest32)
        fail("finish the archive", m_path, EFBIG);
    QByteArray end;
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    // addEntry stops at 65534 entries, so the count fits 16 bits. It appears twice, for this disk
    // and for the whole archive.
    put16(end, quint16(m_entries.size()));
    put16(end, quint16(m_entries.size()));
    put32(end, quint32(directorySize));
    put32(end, quint32(directoryOffset));
    put16(end, 0);
    put(end.constData(), end.size());
    flush();
    if (::fsync(m_fd) != 0)
        fail("write", m_path, errno);
    const int fd = m_fd;
    // Given up before close, so the destructor cannot close the same number again if close reports
    // an error.
    m_fd = -1;
    if (::close(fd) != 0)
        fail("write", m_path, errno);
    m_finished = true;
    return qint64(m_position);
}

void ZipWriter::put(const char* data, qsizetype size)
{
    m_buffer.append(data, size);
    m_position += quint64(size);
    if (m_buffer.size() >= bufferLimit)
        flush();
}

void ZipWriter::flush()
{
    const char* p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the pointer and the remainder move by what it
        // took.
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", m_path, errno);
        }
        p += n;
        left -= n;
    }
    m_buffer.clear();
}

void ZipWriter::patch(quint64 offset, const QByteArray& bytes)
{
    // The bytes to replace may still be in the buffer, and writing them later would undo the
    // patch. pwrite leaves the file offset alone, so the next flush still appends.
    flush();
    if (::pwrite(m_fd, bytes.constData(), size_t(bytes.size()), off_t(offset)) != bytes.size())
        fail("write", m_path, errno ? errno : EIO);
}

void ZipWriter::rewind(quint64 position)
{
    // Flushing empties the buffer, or discarded bytes would be written after the cut. The seek is
    // needed because ftruncate does not move the write offset.
    flush();
    if (::ftruncate(m_fd, off_t(position)) != 0 || ::lseek(m_fd, off_t(position), SEEK_SET) != off_t(position))
        fail("write", m_path, errno);
    m_position = position;
}

ZipWriter::Written ZipWriter::writeFolder(const QString& folder, const QString& destination, const Skip& skip)
{
    namespace fs = std::filesystem;
    const fs::path base(native(folder).toStdString());
    struct Item {
        QByteArray relative;
        QString name;
        fs::path path;
    };
    std::vector<Item> items;

    std::error_code ec;
    fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
    if (ec)
        fail("read the folder", folder, ec.value());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            fail("read the folder", folder, ec.value());
        const fs::path& path = it->path();
        // Worked out from the text of the paths alone: base /a and path /a/look/still.png give
        // look/still.png.
        const std::string relative = path.lexically_relative(base).native();
        const QByteArray relativeBytes = QByteArray::fromStdString(relative);
        // Stateless makes a sequence cut off at the end count as an error. Decoding comes before
        // skip, which needs the name, so an undecodable name fails the run even if skip would have
        // left the item out.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = decoder.decode(relativeBytes);
        if (decoder.hasError())
            fail("add to the archive", QFile::decodeName(QByteArray::fromStdString(path.native())), EILSEQ);
        // Describes a link itself, not its target, so a link to a regular file does not pass the
        // test for one below.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            fail("read", QFile::decodeName(QByteArray::fromStdString(path.native())), ec.value());
        if (skip && skip(name)) {
            if (fs::is_directory(status))
                it.disable_recursion_pending();
            continue;
        }
        if (fs::is_regular_file(status))
            items.push_back({relativeBytes, name, path});
    }
    // On an error increment leaves the end iterator, so the loop ends as after a complete walk;
    // only ec tells the two apart.
    if (ec) // the walk stopped on an error
        fail("read the folder", folder, ec.value());
    // Makes the archive order independent of how the file system lists folders. "B.txt" (0x42)
    // comes before "a.txt" (0x61).
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.relative < b.relative; });

    // Created after the walk, so a destination inside the folder is not picked up as an entry and
    // a failed walk creates no file. A throw from addFile or finish destroys the writer, which
    // removes the archive.
    ZipWriter writer(destination);
    for (const Item& item : items)
        writer.addFile(item.name, QFile::decodeName(QByteArray::fromStdString(item.path.native())));
    Written written;
    written.bytes = writer.finish();
    written.names = writer.names();
    return written;
}

} // namespace TarvelKit
