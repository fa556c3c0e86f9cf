#include "PictureHeader.h"

#include "ObjectPackage.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace TarvelKit {

namespace {

// The most reads and skips one header may cost, and the most bytes it may read: a header sits at
// the start of its file, and the walks below (a GIF's images and their sub-blocks, a PNG's chunks,
// a JPEG's markers) end there, whatever follows. A GIF of forty million one-byte sub-blocks is read
// no further than this, in a few milliseconds; what lies past it is left to the decoder.
constexpr int maxSteps = 4096;
constexpr qint64 maxBytesRead = 256 * 1024;

// Plain reads over a device: exact lengths or nothing; skips seek where they can. Every read and
// skip is a step; once the steps or the bytes are spent, every read fails as at the end of a file.
class Bytes {
public:
    explicit Bytes(QIODevice& device) : m_device(device) {}

    bool take(char* into, qint64 length) { return spend(length) && m_device.read(into, length) == length; }

    QByteArray take(qint64 length)
    {
        if (!spend(length))
            return {};
        QByteArray out = m_device.read(length);
        return out.size() == length ? out : QByteArray();
    }

    bool skip(qint64 length)
    {
        if (length < 0)
            return false;
        if (!m_device.isSequential()) {
            const qint64 to = m_device.pos() + length;
            return spend(0) && to <= m_device.size() && m_device.seek(to);
        }
        if (!spend(length))
            return false;
        char scratch[4096];
        while (length > 0) {
            const qint64 step = std::min<qint64>(length, sizeof scratch);
            if (m_device.read(scratch, step) != step)
                return false;
            length -= step;
        }
        return true;
    }

    std::optional<quint8> byte()
    {
        char c = 0;
        if (!spend(1) || !m_device.getChar(&c))
            return std::nullopt;
        return quint8(c);
    }

private:
    bool spend(qint64 bytes)
    {
        if (m_steps >= maxSteps || bytes > maxBytesRead - m_bytes)
            return false;
        ++m_steps;
        m_bytes += bytes;
        return true;
    }

    QIODevice& m_device;
    int m_steps = 0;
    qint64 m_bytes = 0;
};

quint32 big32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint8(p[3]);
}
quint32 big16(const char* p) { return (quint32(quint8(p[0])) << 8) | quint8(p[1]); }
quint32 little16(const char* p) { return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8); }
quint32 little24(const char* p) { return little16(p) | (quint32(quint8(p[2])) << 16); }
quint32 little32(const char* p) { return little24(p) | (quint32(quint8(p[3])) << 24); }

std::optional<PictureHeader> sized(PictureHeader header)
{
    if (header.width < 1 || header.height < 1)
        return std::nullopt;
    return header;
}

// IHDR first (13 bytes), then the chunks up to the image data, for an acTL; a second IHDR or a
// chunk length beyond 2^31 − 1 is no PNG.
std::optional<PictureHeader> readPNG(Bytes& in)
{
    char head[8 + 13];
    if (!in.take(head, sizeof head) || big32(head) != 13 || QByteArray(head + 4, 4) != "IHDR")
        return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::png;
    header.width = big32(head + 8);
    header.height = big32(head + 12);
    if (header.width > 0x7fffffff || header.height > 0x7fffffff)
        return std::nullopt;
    header.deep = quint8(head[16]) == 16;
    header.interlaced = quint8(head[20]) != 0;
    if (!in.skip(4)) // the header's CRC
        return std::nullopt;
    // Up to the first image data: an animation control chunk makes an APNG.
    for (int chunks = 0; chunks < 4096; ++chunks) {
        char chunk[8];
        if (!in.take(chunk, sizeof chunk))
            break;
        const quint32 length = big32(chunk);
        const QByteArray type(chunk + 4, 4);
        if (length > 0x7fffffff || type == "IHDR")
            return std::nullopt;
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "acTL")
            header.animated = true;
        if (!in.skip(qint64(length) + 4))
            break;
    }
    return sized(header);
}

// The markers up to the first start of frame; its kind tells progressive from sequential.
std::optional<PictureHeader> readJPEG(Bytes& in)
{
    for (int markers = 0; markers < 65536; ++markers) {
        std::optional<quint8> b = in.byte();
        if (!b || *b != 0xff)
            return std::nullopt;
        do
            b = in.byte();
        while (b && *b == 0xff);
        if (!b)
            return std::nullopt;
        const quint8 marker = *b;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (marker == 0xd9 || marker == 0xda)
            return std::nullopt; // end of image or scan data before any frame
        char length[2];
        if (!in.take(length, 2) || big16(length) < 2)
            return std::nullopt;
        const qint64 body = qint64(big16(length)) - 2;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (!frame) {
            if (!in.skip(body))
                return std::nullopt;
            continue;
        }
        char sof[5];
        if (body < 5 || !in.take(sof, 5))
            return std::nullopt;
        PictureHeader header;
        header.format = PictureHeader::Format::jpeg;
        header.height = big16(sof + 1);
        header.width = big16(sof + 3);
        header.interlaced = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        return sized(header);
    }
    return std::nullopt;
}

bool skipSubBlocks(Bytes& in)
{
    for (;;) {
        const std::optional<quint8> size = in.byte();
        if (!size)
            return false;
        if (*size == 0)
            return true;
        if (!in.skip(*size))
            return false;
    }
}

// The logical screen, widened to every image that reaches past it (a decoder makes room for
// them); more than one image is an animation.
std::optional<PictureHeader> readGIF(Bytes& in)
{
    char screen[7];
    if (!in.take(screen, sizeof screen))
        return std::nullopt;
    PictureHeader header;
    header.format = PictureHeader::Format::gif;
    header.width = little16(screen);
    header.height = little16(screen + 2);
    const quint8 flags = quint8(screen[4]);
    if ((flags & 0x80) && !in.skip(3 * (qint64(1) << ((flags & 7) + 1))))
        return std::nullopt;
    int images = 0;
    for (;;) {
        const std::optional<quint8> kind = in.byte();
        if (!kind || *kind == 0x3b)
            break;
        if (*kind == 0x21) {
            if (!in.skip(1) || !skipSubBlocks(in))
                break;
            continue;
        }
        if (*kind != 0x2c)
            break;
        char descriptor[9];
        if (!in.take(descriptor, sizeof descriptor))
            break;
        header.width = std::max<qint64>(header.width, qint64(little16(descriptor)) + little16(descriptor + 4));
        header.height = std::max<qint64>(header.height, qint64(little16(descriptor + 2)) + little16(descriptor + 6));
        const quint8 local = quint8(descriptor[8]);
        if (images == 0)
            header.interlaced = local & 0x40;
        if (++images > 1)
            header.animated = true;
        if ((local & 0x80) && !in.skip(3 * (qint64(1) << ((local & 7) + 1))))
            break;
        if (!in.skip(1) || !skipSubBlocks(in))
            break;
    }
    return sized(header);
}

// The first chunk of the RIFF container: a lossy or lossless image, or the extended header with
// the canvas size and the animation flag.
std::optional<PictureHeader> readWebP(Bytes& in)
{
    char chunk[8];
    if (!in.take(chunk, sizeof chunk))
        return std::nullopt;
    const QByteArray type(chunk, 4);
    PictureHeader header;
    header.format = PictureHeader::Format::webp;
    if (type == "VP8 ") {
        char frame[10];
        if (!in.take(frame, sizeof frame) || quint8(frame[3]) != 0x9d || quint8(frame[4]) != 0x01
            || quint8(frame[5]) != 0x2a)
            return std::nullopt;
        header.width = little16(frame + 6) & 0x3fff;
        header.height = little16(frame + 8) & 0x3fff;
    } else if (type == "VP8L") {
        char frame[5];
        if (!in.take(frame, sizeof frame) || quint8(frame[0]) != 0x2f)
            return std::nullopt;
        const quint32 bits = little32(frame + 1);
        header.width = (bits & 0x3fff) + 1;
        header.height = ((bits >> 14) & 0x3fff) + 1;
    } else if (type == "VP8X") {
        char extended[10];
        if (!in.take(extended, sizeof extended))
            return std::nullopt;
        header.animated = quint8(extended[0]) & 0x02;
        header.width = qint64(little24(extended + 4)) + 1;
        header.height = qint64(little24(extended + 7)) + 1;
    } else {
        return std::nullopt;
    }
    return sized(header);
}

} // namespace

std::optional<PictureHeader> PictureHeader::read(QIODevice& device)
{
    if (!device.isOpen() || !device.isReadable())
        return std::nullopt;
    Bytes in(device);
    const QByteArray magic = in.take(2);
    if (magic.isEmpty())
        return std::nullopt;
    if (magic == QByteArray("\xff\xd8", 2))
        return readJPEG(in);
    const QByteArray rest = in.take(magic == "RI" ? 10 : magic == "GI" ? 4 : 6);
    const QByteArray start = magic + rest;
    if (start == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return readPNG(in);
    if (start == "GIF87a" || start == "GIF89a")
        return readGIF(in);
    if (start.size() == 12 && start.startsWith("RIFF") && start.mid(8) == "WEBP")
        return readWebP(in);
    return std::nullopt;
}

std::optional<PictureHeader> PictureHeader::read(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(buffer);
}

std::optional<PictureHeader> PictureHeader::readFile(const QString& path)
{
    // Opened without waiting and kept only when regular: a pipe under a picture's name never
    // holds the reader. Unbuffered: each of the few reads and skips is one small read or a seek.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return read(file);
}

namespace {

struct PictureCheck {
    std::mutex mutex;
    PackagePictureCheck check;
};

PictureCheck& pictureCheck()
{
    static PictureCheck state;
    return state;
}

} // namespace

void setPackagePictureCheck(PackagePictureCheck check)
{
    PictureCheck& state = pictureCheck();
    std::lock_guard lock(state.mutex);
    state.check = std::move(check);
}

bool hasPictureName(const QString& path)
{
    static const QStringList extensions{
        QStringLiteral("png"),  QStringLiteral("apng"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("jfif"), QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("avif"), QStringLiteral("svg"),  QStringLiteral("svgz"), QStringLiteral("bmp"),  QStringLiteral("ico"),
        QStringLiteral("cur"),  QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("tga"),  QStringLiteral("pbm"),
        QStringLiteral("pgm"),  QStringLiteral("ppm"),  QStringLiteral("xpm"),  QStringLiteral("xbm"),  QStringLiteral("jxl"),
        QStringLiteral("icns"), QStringLiteral("wbmp"),
    };
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

namespace {

// Whether a file begins as a picture in a format the app's decoder reads: a PNG, JPEG, GIF or WebP
// signature, or the first box of an ISO media file (HEIF and its kin).
bool beginsAsPicture(const QString& path)
{
    // Opened as the header reader opens a file: without waiting, and only when it is regular.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    char bytes[12];
    const bool started = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::read(fd, bytes, sizeof bytes) == sizeof bytes;
    ::close(fd);
    if (!started)
        return false;
    const QByteArray head(bytes, sizeof bytes);
    return head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)) || head.startsWith(QByteArray("\xff\xd8\xff", 3))
           || head.startsWith("GIF87a") || head.startsWith("GIF89a") || (head.startsWith("RIFF") && head.mid(8) == "WEBP")
           || head.mid(4, 4) == "ftyp";
}

} // namespace

PackagePictureSizes checkPackagePictures(const QString& folder, const std::set<QString>& drawn)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    PackagePictureCheck check;
    {
        PictureCheck& state = pictureCheck();
        std::lock_guard lock(state.mutex);
        check = state.check;
    }
    PackagePictureSizes sizes;
    for (const fs::path& file : files) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(file.native()));
        const QString inside = QFile::decodeName(QByteArray::fromStdString(file.lexically_relative(root).native()));
        const std::optional<PictureHeader> header = PictureHeader::readFile(path);
        if (header && header->pixels() > packagePictureBudget)
            throw PackageError::pictureRefused(QStringLiteral("Its picture %1 is too large to show.").arg(inside));
        if (!check) {
            if (header)
                sizes[inside] = QSize(int(header->width), int(header->height)); // within the budget: 4096 × 4096 at most
            else if (beginsAsPicture(path))
                throw PackageError::pictureRefused(QStringLiteral("Its picture %1 could not be read.").arg(inside));
            continue;
        }
        if (header || hasPictureName(path) || drawn.contains(inside)) {
            PackagePictureAnswer answer = check(path, inside);
            if (answer.refusal)
                throw PackageError::pictureRefused(*answer.refusal);
            if (!answer.size.isEmpty())
                sizes[inside] = answer.size;
        }
    }
    return sizes;
}

} // namespace TarvelKit
