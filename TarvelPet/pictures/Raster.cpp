#include "Raster.h"

#include "Files.h"
#include "MediaEngine.h"

#include <PictureHeader.h>

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <fcntl.h>
#include <png.h>
#include <vector>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

QString RasterError::describe() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("That picture could not be read.");
    case Kind::unencodable:
        return QStringLiteral("That picture could not be saved.");
    case Kind::tooLarge:
        return QStringLiteral("That picture is too large to open.");
    }
    return {};
}

QString RasterError::message() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QCoreApplication::translate("Raster", "That picture could not be read.");
    case Kind::unencodable:
        return QCoreApplication::translate("Raster", "That picture could not be saved.");
    case Kind::tooLarge:
        return QCoreApplication::translate("Raster", "That picture is too large to open.");
    }
    return {};
}

namespace Raster {

namespace {

[[noreturn]] void unreadable()
{
    throw RasterError(RasterError::Kind::unreadable);
}

[[noreturn]] void tooLarge()
{
    throw RasterError(RasterError::Kind::tooLarge);
}

// ---- HEIC/HEIF through libheif (in the media module) -------------------------------------------

bool isHeif(const QByteArray& head)
{
    return isHeifHeader(head);
}

// The primary picture of one HEIF container; null when the module or the container cannot be
// opened.
std::unique_ptr<media::HeifPicture> openHeif(const QString& path, const QByteArray& bytes)
{
    media::Engine* engine = media::engine();
    return engine ? engine->openHeif(path, bytes, maxSide) : nullptr;
}

// ---- decoding ---------------------------------------------------------------------------------

struct Request {
    int maxPixelSize = 0; // 0: full size
    bool applyOrientation = false;
};

// Brings a decoded picture down to at most maxPixelSize on its longer side (never up).
QImage fitted(QImage image, int maxPixelSize)
{
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage decodeHeif(const media::HeifPicture* picture, const Request& request)
{
    if (!picture || !isWithinLimits(picture->size()))
        unreadable();
    // libheif decodes the whole picture.
    if (qint64(picture->size().width()) * picture->size().height() > budgetPixels)
        tooLarge();
    QImage image = picture->decode(maxSide, maxPixels);
    if (image.isNull())
        unreadable();
    return normalized(fitted(std::move(image), request.maxPixelSize));
}

// A PNG read at `target` (no larger than stored) as it is read: row by row, each averaged into the
// reduced picture (premultiplied), so that only one row of the stored picture is ever held; also
// at the stored size, for a 16-bit picture Qt would hold at 8 bytes a pixel. Qt's own scaled
// reading of PNG holds the whole picture first. Interlaced PNGs, which need the whole picture for
// their passes, are not read here (null), nor is anything libpng refuses.
// (libpng reports failures by longjmp: everything that outlives it is made before the setjmp, so
// GCC's warning about locals it might clobber does not apply to what is read after it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
QImage reducedPNG(QIODevice* device, QSize stored, QSize target)
{
    const qint64 start = device->pos();
    // Failures end the reading (longjmp below) without a word on the console; warnings are dropped.
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    const int width = std::clamp(target.width(), 1, stored.width());
    const int height = std::clamp(target.height(), 1, stored.height());
    std::vector<png_byte> row(static_cast<size_t>(stored.width()) * 4);
    std::vector<quint32> sums(static_cast<size_t>(width) * 4);
    std::vector<quint32> counts(static_cast<size_t>(width));
    QImage out(width, height, QImage::Format_RGBA8888_Premultiplied);
    volatile bool whole = false;
    if (info && !out.isNull() && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, device, [](png_structp p, png_bytep data, png_size_t length) {
            auto* from = static_cast<QIODevice*>(png_get_io_ptr(p));
            if (from->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
                png_error(p, "cut short");
        });
        png_set_user_limits(png, Raster::maxSide, Raster::maxSide);
        png_read_info(png, info);
        if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && int(png_get_image_width(png, info)) == stored.width()
            && int(png_get_image_height(png, info)) == stored.height()) {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
            png_read_update_info(png, info);
            if (png_get_rowbytes(png, info) == row.size()) {
                int target = 0;
                const auto flush = [&] {
                    auto* line = out.scanLine(target);
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 4; ++c)
                            line[x * 4 + c] = uchar(counts[size_t(x)] ? (sums[size_t(x) * 4 + c] + counts[size_t(x)] / 2) / counts[size_t(x)] : 0);
                    std::fill(sums.begin(), sums.end(), 0);
                    std::fill(counts.begin(), counts.end(), 0);
                };
                for (int y = 0; y < stored.height(); ++y) {
                    png_read_row(png, row.data(), nullptr);
                    const int ty = std::min(height - 1, int(qint64(y) * height / stored.height()));
                    if (ty != target) {
                        flush();
                        target = ty;
                    }
                    for (int x = 0; x < stored.width(); ++x) {
                        const png_byte* p = row.data() + size_t(x) * 4;
                        const int tx = std::min(width - 1, int(qint64(x) * width / stored.width()));
                        const quint32 a = p[3];
                        quint32* s = sums.data() + size_t(tx) * 4;
                        s[0] += (p[0] * a + 127) / 255;
                        s[1] += (p[1] * a + 127) / 255;
                        s[2] += (p[2] * a + 127) / 255;
                        s[3] += a;
                        ++counts[size_t(tx)];
                    }
                }
                flush();
                whole = true;
            }
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!whole) {
        device->seek(start);
        return {};
    }
    return out;
}
#pragma GCC diagnostic pop

// The size a request comes out at: the stored size brought down to maxPixelSize on its longer
// side, then to the budget. Sides are truncated toward zero, at least 1.
QSize targetSize(QSize stored, int maxPixelSize)
{
    double scale = 1;
    const int longer = std::max(stored.width(), stored.height());
    if (maxPixelSize > 0 && longer > maxPixelSize)
        scale = double(maxPixelSize) / double(longer);
    const double pixels = double(stored.width()) * double(stored.height()) * scale * scale;
    if (pixels > double(budgetPixels))
        scale *= std::sqrt(double(budgetPixels) / pixels);
    QSize out(std::max(1, int(stored.width() * scale)), std::max(1, int(stored.height() * scale)));
    // Truncation keeps the product within the budget; rounding error at the edge is taken off.
    while (qint64(out.width()) * out.height() > budgetPixels && out.width() > 1)
        out.setWidth(out.width() - 1);
    return out;
}

// What a picture's own header says, read before the decoder sees it; the device is left where it
// was. A device that cannot seek is read from what it already holds.
std::optional<TarvelKit::PictureHeader> peekHeader(QIODevice* device)
{
    if (!device)
        return std::nullopt;
    if (device->isSequential())
        return TarvelKit::PictureHeader::read(device->peek(64 * 1024));
    const qint64 at = device->pos();
    if (!device->seek(0))
        return std::nullopt;
    std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::read(*device);
    device->seek(at);
    return header;
}

QImage decodeWithQt(QImageReader& reader, const Request& request)
{
    reader.setAutoTransform(request.applyOrientation);
    const QSize stored = reader.size();
    if (!isWithinLimits(stored))
        unreadable();
    const std::optional<TarvelKit::PictureHeader> header = peekHeader(reader.device());
    const QByteArray format = reader.format();
    const bool png = format == "png" && header && header->format == TarvelKit::PictureHeader::Format::png;
    const bool jpeg = format == "jpeg" && header && header->format == TarvelKit::PictureHeader::Format::jpeg;
    // What Qt holds when it decodes the whole picture: 16-bit PNGs at 8 bytes a pixel.
    const qint64 wholeBytes = qint64(stored.width()) * stored.height() * (header && header->deep ? 8 : 4);
    const bool wholeFits = wholeBytes <= budgetPixels * 4;
    const QSize target = targetSize(stored, request.maxPixelSize);
    const bool smaller = target != stored;

    if (png && !header->interlaced && (smaller || !wholeFits) && reader.device() && !reader.device()->isSequential()) {
        QIODevice* device = reader.device();
        const qint64 at = device->pos();
        if (device->seek(0)) {
            QImage reduced = reducedPNG(device, stored, target);
            if (!reduced.isNull())
                return normalized(std::move(reduced));
        }
        device->seek(at);
        // What libpng refused is not handed to Qt whole.
        if (!wholeFits)
            unreadable();
    }
    if (jpeg && smaller && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // A sequential JPEG is decoded at 1/2, 1/4 or 1/8 of its size, whichever is the first within
        // the budget; a progressive one keeps every coefficient of the whole picture while it is
        // read, and is refused when that is over the budget. The scaled size is in the stored
        // orientation; the picture is turned afterwards.
        if (!wholeFits && header->interlaced)
            tooLarge();
        int denominator = 1;
        while (denominator < 8
               && qint64((stored.width() + denominator - 1) / denominator) * ((stored.height() + denominator - 1) / denominator)
                      > budgetPixels)
            denominator *= 2;
        QSize scaled = target;
        if (denominator > 1)
            scaled = scaled.boundedTo(QSize(std::max(1, stored.width() / denominator), std::max(1, stored.height() / denominator)));
        reader.setScaledSize(scaled);
    } else if (!wholeFits) {
        // Every other way decodes the whole picture first.
        tooLarge();
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        unreadable();
    return normalized(fitted(std::move(image), std::max(target.width(), target.height())));
}

std::atomic<int> decodesOnMainThread{0};

// Counts a decoding begun on the main thread.
void noteDecode()
{
    const auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        ++decodesOnMainThread;
}

QImage decodeDevice(QIODevice* device, const Request& request)
{
    noteDecode();
    raiseAllocationLimit();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        unreadable();
    if (isHeif(device->peek(64))) {
        if (auto* file = qobject_cast<QFile*>(device))
            return decodeHeif(openHeif(file->fileName(), {}).get(), request);
        return decodeHeif(openHeif({}, device->readAll()).get(), request);
    }
    QImageReader reader(device);
    return decodeWithQt(reader, request);
}

QImage decodeFile(const QString& path, const Request& request)
{
    noteDecode();
    QFile file;
    if (!openRegularFile(file, path))
        unreadable();
    raiseAllocationLimit();
    // libheif opens the file again by its name (the file was regular a moment ago).
    if (isHeif(file.peek(64)))
        return decodeHeif(openHeif(path, {}).get(), request);
    QImageReader reader(&file);
    return decodeWithQt(reader, request);
}

QImage decodeBytes(const QByteArray& data, const Request& request)
{
    QBuffer buffer;
    buffer.setData(data);
    return decodeDevice(&buffer, request);
}

template<typename Decode>
QImage quietly(Decode decode)
{
    try {
        return decode();
    } catch (const RasterError&) {
        return {};
    }
}

// The HEIF size of whatever a reader reads, for readers Qt has no handler for.
std::optional<QSize> heifSize(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)) || !isHeif(device->peek(64)))
        return std::nullopt;
    std::unique_ptr<media::HeifPicture> picture;
    if (auto* file = qobject_cast<QFile*>(device))
        picture = openHeif(file->fileName(), {});
    else if (!device->isSequential())
        picture = openHeif({}, device->peek(device->size() - device->pos()));
    if (!picture)
        return std::nullopt;
    return picture->size();
}

} // namespace

bool openRegularFile(QFile& file, const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The main brands of the HEIF family (ISO/IEC 23008-12, and the AV1 and VVC image formats) that
// libheif (1.15, Debian 12's) reads or knows, as it tells them from the first box; "mif1" alone
// leaves it unsure, and that is no HEIF here either.
bool isHeifHeader(const QByteArray& head)
{
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static constexpr std::array<const char*, 12> brands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                        "hevm", "hevs", "msf1", "avif", "avis", "vvic"};
    const QByteArray brand = head.mid(8, 4);
    return std::any_of(brands.begin(), brands.end(), [&](const char* b) { return brand == b; });
}

void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMiB); });
}

int mainThreadDecodes()
{
    return decodesOnMainThread.load();
}

bool isWithinLimits(QSize size)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width < 1 || height < 1)
        return false;
    if (std::max(width, height) > maxSide)
        return false;
    return width * height <= maxPixels;
}

bool isWithinLimits(QImageReader& reader)
{
    const QSize size = reader.size();
    if (size.isValid())
        return isWithinLimits(size);
    const auto heif = heifSize(reader);
    return heif && isWithinLimits(*heif);
}

std::optional<QSize> headerSize(const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path))
        return std::nullopt;
    {
        QImageReader reader(&file);
        if (const QSize size = reader.size(); size.isValid())
            return size;
    }
    if (!file.seek(0) || !isHeif(file.peek(64)))
        return std::nullopt;
    const std::unique_ptr<media::HeifPicture> picture = openHeif(path, {});
    if (!picture)
        return std::nullopt;
    return picture->size();
}

QImage image(const QString& path)
{
    return decodeFile(path, {});
}

QImage image(const QString& path, int maxPixelSize)
{
    return decodeFile(path, {std::max(1, maxPixelSize), false});
}

QImage thumbnail(const QByteArray& data, int maxPixelSize)
{
    return decodeBytes(data, {std::max(1, maxPixelSize), true});
}

QImage read(const QString& path)
{
    return quietly([&] { return decodeFile(path, {}); });
}

QImage read(QIODevice* device)
{
    return quietly([&] { return decodeDevice(device, {}); });
}

QImage thumbnail(const QString& path, int maxPixelSize)
{
    return quietly([&] { return decodeFile(path, {std::max(1, maxPixelSize), true}); });
}

QImage thumbnail(QIODevice* device, int maxPixelSize)
{
    return quietly([&] { return decodeDevice(device, {std::max(1, maxPixelSize), true}); });
}

Animation::Animation(const QString& path)
{
    raiseAllocationLimit();
    auto file = std::make_unique<QFile>();
    if (!openRegularFile(*file, path))
        return;
    const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::read(*file);
    if (!header || !file->seek(0))
        return;
    using Format = TarvelKit::PictureHeader::Format;
    if (header->format != Format::gif && header->format != Format::webp)
        return;
    auto reader = std::make_unique<QImageReader>(file.get());
    const QByteArray format = reader->format();
    if (format != "gif" && format != "webp")
        return;
    // Every image is decoded at the picture's whole size: the larger of what the header and the
    // decoder say must be within the limits and the budget.
    const QSize size = reader->size().expandedTo(QSize(int(std::min<qint64>(header->width, maxSide + 1)),
                                                       int(std::min<qint64>(header->height, maxSide + 1))));
    if (!isWithinLimits(size) || qint64(size.width()) * size.height() > budgetPixels)
        return;
    m_file = std::move(file);
    m_reader = std::move(reader);
}

Animation::~Animation() = default;

int Animation::count() const
{
    return m_reader ? m_reader->imageCount() : 0;
}

bool Animation::read(QImage* frame)
{
    noteDecode();
    if (!m_reader || !m_reader->read(frame) || frame->isNull())
        return false;
    if (!isWithinLimits(frame->size()) || qint64(frame->width()) * frame->height() > budgetPixels) {
        *frame = QImage();
        return false;
    }
    return true;
}

bool Animation::canRead() const
{
    return m_reader && m_reader->canRead();
}

int Animation::nextImageDelay() const
{
    return m_reader ? m_reader->nextImageDelay() : 0;
}

QImage normalized(QImage out)
{
    if (out.isNull())
        return out;
    const QColorSpace space = out.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // Deep pictures are converted before they lose their depth. Qt 6.4 converts premultiplied
        // 16-bit pictures wrongly (it multiplies by alpha twice): the conversion runs unpremultiplied.
        out.convertTo(out.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
        out.convertToColorSpace(QColorSpace::SRgb);
    }
    if (out.format() != QImage::Format_RGBA8888_Premultiplied)
        out.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return out;
}

QImage resized(const QImage& image, int width, int height)
{
    const QSize size(std::max(1, width), std::max(1, height));
    if (image.isNull() || !isWithinLimits(size))
        return image;
    QImage out = normalized(image).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.isNull())
        return image;
    return normalized(std::move(out));
}

QImage downscaled(const QImage& image, int longestSide)
{
    if (image.isNull())
        return image;
    const double scale = double(longestSide) / double(std::max(image.width(), image.height()));
    if (scale >= 1)
        return image;
    return resized(image, int(scale * image.width()), int(scale * image.height()));
}

QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || bytes.isEmpty())
        throw RasterError(RasterError::Kind::unencodable);
    return bytes;
}

void writePNG(const QImage& image, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        throw TarvelKit::FileError(QStringLiteral("create folder"), folder, error.value());
    // Encoded whole before the destination is touched: a picture that cannot be encoded leaves the
    // old file as it was.
    TarvelKit::writeFileAtomically(path, pngData(image));
}

std::optional<QRect> opaqueBounds(const QImage& image, int threshold)
{
    if (image.isNull())
        return std::nullopt;
    if (!image.hasAlphaChannel())
        return threshold < 255 ? std::optional<QRect>(image.rect()) : std::nullopt;
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    int left = alpha.width(), right = -1, top = alpha.height(), bottom = -1;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x) {
            if (line[x] > threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace Raster
