#include "Unzip.h"

#include "Error.h"
#include "NameRules.h"
#include "ObjectPackage.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace TarvelKit {

namespace Unzip {

const Limits Limits::shared{2000, 200LL * 1024 * 1024};
const Limits Limits::visitor{500, 40LL * 1024 * 1024};
const Limits Limits::pet{5000, 600LL * 1024 * 1024};

namespace {

constexpr quint64 sliceSize = 65536;
constexpr quint64 windowSize = 256 * 1024;
constexpr quint64 endRecordSize = 22;
constexpr quint64 longestComment = 65535;
constexpr quint64 localHeaderSize = 30;

// General-purpose flags that make an entry unreadable without a key: traditional or strong
// encryption.
constexpr quint16 encryptedFlags = 0x0001 | 0x0040;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void unsafeArchive() { throw PackageError::unsafeArchive(); }
[[noreturn]] void tooLarge() { throw PackageError::tooLarge(); }
[[noreturn]] void archiveFailed(const QString& text) { throw PackageError::archiveFailed(text); }

[[noreturn]] void fail(const char* operation, const QString& path, int err)
{
    throw FileError(QString::fromLatin1(operation), path, err);
}

quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// One central-directory record.
struct Entry {
    QString name;
    bool isLink = false;
    quint16 flags = 0;
    qint64 method = 0;
    qint64 compressedSize = 0;
    qint64 headerOffset = 0;
    // Checked against what is written.
    quint32 crc = 0;
    qint64 size = 0;
};

// Bytes written so far by one extraction, against its byte limit.
struct Counter {
    const qint64 limit;
    qint64 total = 0;

    void add(qint64 bytes)
    {
        total += bytes;
        if (total > limit)
            tooLarge();
    }
};

// The archive, read through the file with explicit reads into buffers, never mapped: a file that
// shrinks while it is read (a download or a sync still writing it) gives short reads, which
// become errors, where a mapping would take the process down. Every read is bounds-checked
// against the size the file had when it was opened.
class Archive {
public:
    explicit Archive(const QString& path) : m_path(path)
    {
        // Opened without waiting: a pipe or a device under an archive's name would block the
        // opening for ever. Only a regular file is read.
        m_fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            fail("read", path, errno);
        struct stat st {};
        const bool examined = ::fstat(m_fd, &st) == 0;
        if (!examined || !S_ISREG(st.st_mode)) {
            const int err = examined ? EINVAL : errno;
            ::close(m_fd);
            fail("read", path, err);
        }
        m_size = quint64(std::max<off_t>(st.st_size, 0));
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~Archive() { ::close(m_fd); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    quint64 size() const { return m_size; }
    bool holds(quint64 at, quint64 count) const { return at <= m_size && m_size - at >= count; }

    // Reads exactly `count` bytes at `offset`. Outside the archive, or cut short because the
    // file shrank: unsafeArchive.
    void read(quint64 offset, uchar* into, quint64 count) const
    {
        if (!holds(offset, count))
            unsafeArchive();
        while (count > 0) {
            const ssize_t n = ::pread(m_fd, into, count, off_t(offset));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail("read", m_path, errno);
            }
            if (n == 0)
                unsafeArchive(); // the file is shorter than it was
            into += n;
            offset += quint64(n);
            count -= quint64(n);
        }
    }

    // `count` bytes at `offset`, served from a window of the file that is read afresh when the
    // bytes lie outside it. The pointer stays valid until the next call.
    const uchar* at(quint64 offset, quint64 count) const
    {
        if (!holds(offset, count))
            unsafeArchive();
        if (offset < m_windowStart || offset - m_windowStart + count > m_window.size()) {
            const quint64 length = std::min(std::max(count, windowSize), m_size - offset);
            m_window.resize(length);
            m_windowStart = offset;
            read(offset, m_window.data(), length);
        }
        return m_window.data() + (offset - m_windowStart);
    }
    quint16 u16(quint64 offset) const { return le16(at(offset, 2)); }
    quint32 u32(quint64 offset) const { return le32(at(offset, 4)); }

private:
    QString m_path;
    int m_fd = -1;
    quint64 m_size = 0;
    mutable std::vector<uchar> m_window;
    mutable quint64 m_windowStart = 0;
};

std::vector<Entry> readDirectory(const Archive& archive, quint64& directoryOffset)
{
    const quint64 length = archive.size();
    if (length < endRecordSize)
        unsafeArchive();
    const quint64 lowest = length > endRecordSize + longestComment ? length - endRecordSize - longestComment : 0;
    std::optional<quint64> end;
    {
        const uchar* tail = archive.at(lowest, length - lowest);
        for (quint64 p = length - endRecordSize + 1; p-- > lowest;) {
            if (le32(tail + (p - lowest)) == 0x06054B50) {
                end = p;
                break;
            }
        }
    }
    if (!end)
        unsafeArchive();
    const quint16 count = archive.u16(*end + 10);
    const quint32 directory = archive.u32(*end + 16);
    if (count == 0xFFFF || directory == 0xFFFFFFFFu)
        unsafeArchive();
    directoryOffset = directory;

    std::vector<Entry> entries;
    entries.reserve(count);
    quint64 p = directory;
    for (quint16 i = 0; i < count; ++i) {
        const uchar* record = archive.at(p, 46);
        if (le32(record) != 0x02014B50)
            unsafeArchive();
        Entry e;
        e.flags = le16(record + 8);
        e.method = le16(record + 10);
        e.crc = le32(record + 16);
        const quint32 compressed = le32(record + 20);
        const quint32 size = le32(record + 24);
        const quint16 n = le16(record + 28);
        const quint16 x = le16(record + 30);
        const quint16 c = le16(record + 32);
        const quint32 attributes = le32(record + 38);
        const quint32 offset = le32(record + 42);
        if (compressed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu)
            unsafeArchive();
        e.compressedSize = compressed;
        e.size = size;
        e.headerOffset = offset;
        e.isLink = (attributes >> 28) == 0xA;
        e.name = QString::fromUtf8(reinterpret_cast<const char*>(archive.at(p + 46, n)), n);
        entries.push_back(std::move(e));
        p += 46 + quint64(n) + x + c;
    }
    return entries;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isSkipped(const QString& name)
{
    if (name.startsWith(QLatin1String("__MACOSX/")))
        return true;
    const QStringList pieces = name.split(u'/', Qt::SkipEmptyParts);
    return !pieces.isEmpty() && pieces.last().startsWith(QLatin1String("._"));
}

// An entry that passed every check and will be written.
struct Planned {
    const Entry* entry = nullptr;
    QStringList pieces;   // the safe relative path, split at "/"
    bool isFolder = false;
    quint64 dataStart = 0; // files: where the entry's data begins
};

// Checks every entry before anything is written: names, links, flags, methods, the sizes the
// central directory declares (each and their sum against the byte limit) and where each entry's
// data lies. Entries whose bytes overlap one another or the central directory (the trick of
// bombs that expand one small stream many times) are refused. Sizes can still lie: the
// extraction keeps counting what it really writes.
std::vector<Planned> plan(const Archive& archive, const std::vector<Entry>& entries, quint64 directoryOffset,
                          const Limits& within)
{
    std::vector<Planned> out;
    out.reserve(entries.size());
    qint64 declared = 0;
    for (const Entry& e : entries) {
        if (isSkipped(e.name))
            continue;
        if (e.isLink)
            unsafeArchive();
        Planned p;
        p.entry = &e;
        p.isFolder = e.name.endsWith(u'/');
        const QString relative = p.isFolder ? e.name.chopped(1) : e.name;
        if (!isSafeRelativePath(relative))
            unsafeArchive();
        for (char32_t c : relative.toUcs4())
            if (isControl(c))
                unsafeArchive();
        p.pieces = relative.split(u'/');
        if (p.isFolder) {
            out.push_back(std::move(p));
            continue;
        }
        if (e.flags & encryptedFlags)
            unsafeArchive();
        if (e.method != 0 && e.method != 8)
            archiveFailed(QStringLiteral("compression %1 in %2").arg(e.method).arg(e.name));
        if (e.method == 0 && e.compressedSize != e.size)
            unsafeArchive();
        if (e.size > within.bytes)
            tooLarge();
        declared += e.size;
        if (declared > within.bytes)
            tooLarge();
        out.push_back(std::move(p));
    }

    // Where the data lies, and that no two entries share bytes.
    std::vector<std::pair<quint64, quint64>> spans;
    for (Planned& p : out) {
        if (p.isFolder)
            continue;
        const Entry& e = *p.entry;
        const quint64 header = quint64(e.headerOffset);
        const uchar* local = archive.at(header, localHeaderSize);
        if (le32(local) != 0x04034B50)
            unsafeArchive();
        p.dataStart = header + localHeaderSize + le16(local + 26) + le16(local + 28);
        const quint64 end = p.dataStart + quint64(e.compressedSize);
        if (!archive.holds(p.dataStart, quint64(e.compressedSize)) || end > directoryOffset)
            unsafeArchive();
        spans.emplace_back(header, end);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            unsafeArchive();
    return out;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd); // a failing close is ignored
        m_fd = -1;
    }

private:
    int m_fd;
};

// Opens the folder `pieces` below `root`, making each missing piece, never through a link.
Descriptor openFolders(int root, const QStringList& pieces, qsizetype count, const QString& target)
{
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0)
        fail("open the folder", target, errno);
    QString path = target;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray piece = native(pieces[i]);
        path += u'/' + pieces[i];
        if (::mkdirat(current.get(), piece.constData(), 0755) != 0 && errno != EEXIST)
            fail("create the folder", path, errno);
        Descriptor next(::openat(current.get(), piece.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            fail("create the folder", path, errno);
        current = std::move(next);
    }
    return current;
}

// The empty output file `name` in `folder`: made new, or replacing an existing regular file of one
// link. Never through a link, never blocking on a pipe, never into a file linked elsewhere.
// A file with content is replaced by a new one rather than truncated: on some file systems (ext4)
// truncating a file makes its close start writing its data out, and the extraction, or a later
// delete of the tree, waits for that.
Descriptor openOutput(int folder, const QString& name, const QString& entryName)
{
    const QByteArray piece = native(name);
    constexpr int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor file(::openat(folder, piece.constData(), flags, 0644));
    if (file.get() < 0)
        archiveFailed(entryName);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1)
        archiveFailed(entryName);
    if (st.st_size > 0) {
        file.reset();
        if (::unlinkat(folder, piece.constData(), 0) != 0)
            archiveFailed(entryName);
        file = Descriptor(::openat(folder, piece.constData(), flags | O_EXCL, 0644));
        if (file.get() < 0)
            archiveFailed(entryName);
    }
    return file;
}

void writeAll(int fd, const uchar* data, quint64 size, const QString& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", path, errno);
        }
        data += n;
        size -= quint64(n);
    }
}

// Reused between entries of one extraction.
struct Buffers {
    std::vector<uchar> in = std::vector<uchar>(windowSize);
    std::vector<uchar> out = std::vector<uchar>(sliceSize);
};

// Writes one file entry's data, checking it against the central record.
void extractData(const Archive& archive, const Entry& e, quint64 start, int fd, const QString& path,
                 Counter& counter, Buffers& buffers)
{
    const quint64 compressed = quint64(e.compressedSize);
    uLong crc = crc32(0, nullptr, 0);
    quint64 written = 0;
    const quint64 declared = quint64(e.size);

    if (e.method == 0) {
        counter.add(qint64(compressed));
        for (quint64 done = 0; done < compressed;) {
            const quint64 slice = std::min<quint64>(buffers.in.size(), compressed - done);
            archive.read(start + done, buffers.in.data(), slice);
            writeAll(fd, buffers.in.data(), slice, path);
            crc = crc32(crc, buffers.in.data(), uInt(slice));
            done += slice;
        }
        written = compressed;
    } else {
        z_stream stream {};
        if (inflateInit2(&stream, -15) != Z_OK)
            throw std::bad_alloc();
        struct End {
            z_stream* s;
            ~End() { inflateEnd(s); }
        } end{&stream};
        uchar* out = buffers.out.data();
        const uInt outSize = uInt(buffers.out.size());
        quint64 fed = 0;
        while (true) {
            if (stream.avail_in == 0 && fed < compressed) {
                const quint64 slice = std::min(sliceSize, compressed - fed);
                archive.read(start + fed, buffers.in.data(), slice);
                stream.next_in = buffers.in.data();
                stream.avail_in = uInt(slice);
                fed += slice;
            }
            stream.next_out = out;
            stream.avail_out = outSize;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (rc != Z_OK && rc != Z_STREAM_END)
                unsafeArchive(); // corrupt data, or the stream stops before its end
            const quint64 produced = outSize - stream.avail_out;
            if (produced > 0) {
                counter.add(qint64(produced));
                written += produced;
                if (written > declared)
                    unsafeArchive();
                writeAll(fd, out, produced, path);
                crc = crc32(crc, out, uInt(produced));
            }
            if (rc == Z_STREAM_END)
                break;
        }
    }
    if (written != declared || quint32(crc) != e.crc)
        unsafeArchive();
}

} // namespace

void extract(const QString& archivePath, const QString& into, const Limits& within)
{
    const Archive archive(archivePath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native(into).toStdString()), ec);
    if (ec)
        fail("create the folder", into, ec.value());
    quint64 directoryOffset = 0;
    const std::vector<Entry> entries = readDirectory(archive, directoryOffset);
    if (qint64(entries.size()) > within.files)
        tooLarge();
    const std::vector<Planned> planned = plan(archive, entries, directoryOffset, within);

    const Descriptor root(::open(native(into).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        fail("open the folder", into, errno);

    Counter counter{within.bytes};
    Buffers buffers;
    for (const Planned& p : planned) {
        if (p.isFolder) {
            openFolders(root.get(), p.pieces, p.pieces.size(), into);
            continue;
        }
        const Descriptor parent = openFolders(root.get(), p.pieces, p.pieces.size() - 1, into);
        const Descriptor file = openOutput(parent.get(), p.pieces.last(), p.entry->name);
        extractData(archive, *p.entry, p.dataStart, file.get(), into + u'/' + p.entry->name, counter, buffers);
    }
}

} // namespace Unzip

} // namespace TarvelKit
