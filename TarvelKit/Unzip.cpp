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
#include <sys/mman.h>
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
constexpr quint64 endRecordSize = 22;
constexpr quint64 longestComment = 65535;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void unsafeArchive() { throw PackageError::unsafeArchive(); }
[[noreturn]] void tooLarge() { throw PackageError::tooLarge(); }
[[noreturn]] void archiveFailed(const QString& text) { throw PackageError::archiveFailed(text); }

[[noreturn]] void fail(const char* operation, const QString& path, int err)
{
    throw FileError(QString::fromLatin1(operation), path, err);
}

// One central-directory record.
struct Entry {
    QString name;
    bool isLink = false;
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

// The archive, mapped read-only. Every read is bounds-checked.
class Mapping {
public:
    explicit Mapping(const QString& path)
    {
        const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail("read", path, errno);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            fail("read", path, err);
        }
        if (st.st_size > 0) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                const int err = errno;
                ::close(fd);
                fail("read", path, err);
            }
            m_data = static_cast<const uchar*>(p);
            m_size = quint64(st.st_size);
            ::madvise(p, m_size, MADV_SEQUENTIAL);
        }
        ::close(fd);
    }
    ~Mapping()
    {
        if (m_data)
            ::munmap(const_cast<uchar*>(m_data), m_size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    quint64 size() const { return m_size; }
    bool holds(quint64 at, quint64 count) const { return at <= m_size && m_size - at >= count; }
    const uchar* at(quint64 offset, quint64 count) const
    {
        if (!holds(offset, count))
            unsafeArchive();
        return m_data + offset;
    }
    quint16 u16(quint64 offset) const
    {
        const uchar* p = at(offset, 2);
        return quint16(p[0] | (p[1] << 8));
    }
    quint32 u32(quint64 offset) const
    {
        const uchar* p = at(offset, 4);
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }
    // Says that the archive was read up to `offset`. Pages read are given back to the system in
    // large batches, so that an extraction keeps only a few MiB of the archive resident. The
    // mapping is private and never written: a dropped page is read again from the file if it is
    // touched later.
    void readUpTo(quint64 offset) const
    {
        static const quint64 page = quint64(::sysconf(_SC_PAGESIZE));
        offset = std::min(offset, m_size) / page * page;
        if (offset >= m_released + releaseBatch) {
            ::madvise(const_cast<uchar*>(m_data) + m_released, offset - m_released, MADV_DONTNEED);
            m_released = offset;
        }
    }

private:
    static constexpr quint64 releaseBatch = 2 * 1024 * 1024;
    const uchar* m_data = nullptr;
    quint64 m_size = 0;
    mutable quint64 m_released = 0;
};

std::vector<Entry> readDirectory(const Mapping& archive)
{
    const quint64 length = archive.size();
    if (length < endRecordSize)
        unsafeArchive();
    const quint64 lowest = length > endRecordSize + longestComment ? length - endRecordSize - longestComment : 0;
    std::optional<quint64> end;
    for (quint64 p = length - endRecordSize + 1; p-- > lowest;) {
        if (archive.u32(p) == 0x06054B50) {
            end = p;
            break;
        }
    }
    if (!end)
        unsafeArchive();
    const quint16 count = archive.u16(*end + 10);
    const quint32 directory = archive.u32(*end + 16);
    if (count == 0xFFFF || directory == 0xFFFFFFFFu)
        unsafeArchive();

    std::vector<Entry> entries;
    entries.reserve(count);
    quint64 p = directory;
    for (quint16 i = 0; i < count; ++i) {
        if (archive.u32(p) != 0x02014B50)
            unsafeArchive();
        Entry e;
        e.method = archive.u16(p + 10);
        e.crc = archive.u32(p + 16);
        const quint32 compressed = archive.u32(p + 20);
        const quint32 size = archive.u32(p + 24);
        const quint16 n = archive.u16(p + 28);
        const quint16 x = archive.u16(p + 30);
        const quint16 c = archive.u16(p + 32);
        const quint32 attributes = archive.u32(p + 38);
        const quint32 offset = archive.u32(p + 42);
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

// Writes one file entry's data, checking it against the central record.
void extractData(const Mapping& archive, const Entry& e, int fd, const QString& path, Counter& counter)
{
    const quint64 header = quint64(e.headerOffset);
    if (archive.u32(header) != 0x04034B50)
        unsafeArchive();
    const quint16 n = archive.u16(header + 26);
    const quint16 x = archive.u16(header + 28);
    const quint64 start = header + 30 + n + x;
    const quint64 compressed = quint64(e.compressedSize);
    const uchar* data = archive.at(start, compressed);

    uLong crc = crc32(0, nullptr, 0);
    quint64 written = 0;
    const quint64 declared = quint64(e.size);

    if (e.method == 0) {
        counter.add(qint64(compressed));
        for (quint64 done = 0; done < compressed;) {
            const quint64 slice = std::min(sliceSize, compressed - done);
            writeAll(fd, data + done, slice, path);
            crc = crc32(crc, data + done, uInt(slice));
            done += slice;
            archive.readUpTo(start + done);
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
        uchar out[sliceSize];
        quint64 fed = 0;
        while (true) {
            if (stream.avail_in == 0 && fed < compressed) {
                const quint64 slice = std::min(sliceSize, compressed - fed);
                stream.next_in = const_cast<Bytef*>(data + fed);
                stream.avail_in = uInt(slice);
                fed += slice;
            }
            stream.next_out = out;
            stream.avail_out = sizeof out;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (rc != Z_OK && rc != Z_STREAM_END)
                unsafeArchive(); // corrupt data, or the stream stops before its end
            const quint64 produced = sizeof out - stream.avail_out;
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
            archive.readUpTo(start + fed - stream.avail_in);
        }
        archive.readUpTo(start + compressed);
    }
    if (written != declared || quint32(crc) != e.crc)
        unsafeArchive();
}

} // namespace

void extract(const QString& archivePath, const QString& into, const Limits& within)
{
    const Mapping archive(archivePath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native(into).toStdString()), ec);
    if (ec)
        fail("create the folder", into, ec.value());
    const std::vector<Entry> entries = readDirectory(archive);
    if (qint64(entries.size()) > within.files)
        tooLarge();

    const Descriptor root(::open(native(into).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        fail("open the folder", into, errno);

    Counter counter{within.bytes};
    for (const Entry& e : entries) {
        if (isSkipped(e.name))
            continue;
        if (e.isLink)
            unsafeArchive();
        const bool isFolder = e.name.endsWith(u'/');
        const QString relative = isFolder ? e.name.chopped(1) : e.name;
        if (!isSafeRelativePath(relative))
            unsafeArchive();
        for (char32_t c : relative.toUcs4())
            if (isControl(c))
                unsafeArchive();

        const QStringList pieces = relative.split(u'/');
        const QString destination = into + u'/' + e.name;
        if (isFolder) {
            openFolders(root.get(), pieces, pieces.size(), into);
            continue;
        }
        const Descriptor parent = openFolders(root.get(), pieces, pieces.size() - 1, into);
        // Never through a link, never blocking on a pipe, never into a file linked elsewhere.
        const Descriptor file(::openat(parent.get(), native(pieces.last()).constData(),
                                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        if (file.get() < 0)
            archiveFailed(e.name);
        struct stat st {};
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1
            || ::ftruncate(file.get(), 0) != 0)
            archiveFailed(e.name);

        if (e.method != 0 && e.method != 8)
            archiveFailed(QStringLiteral("compression %1 in %2").arg(e.method).arg(e.name));
        extractData(archive, e, file.get(), destination, counter);
    }
}

} // namespace Unzip

} // namespace TarvelKit
