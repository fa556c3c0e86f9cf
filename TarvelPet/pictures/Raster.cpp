#include "Raster.h"

#include "Files.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <filesystem>
#include <libheif/heif.h>
#include <memory>
#include <mutex>

QString RasterError::describe() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("That picture could not be read.");
    case Kind::unencodable:
        return QStringLiteral("That picture could not be saved.");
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
    }
    return {};
}

namespace Raster {

namespace {

[[noreturn]] void unreadable()
{
    throw RasterError(RasterError::Kind::unreadable);
}

// ---- HEIC/HEIF through libheif ------------------------------------------------------------------

bool isHeif(const QByteArray& head)
{
    if (head.size() < 12)
        return false;
    const auto answer = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return answer == heif_filetype_yes_supported || answer == heif_filetype_yes_unsupported;
}

// The primary picture of one HEIF container, read from a file or from bytes kept alive by the
// caller. Only the container's boxes are parsed here; pixels are decoded by decode().
class HeifPicture {
public:
    static std::unique_ptr<HeifPicture> fromFile(const QString& path)
    {
        auto picture = std::unique_ptr<HeifPicture>(new HeifPicture);
        const QByteArray name = QFile::encodeName(path);
        if (heif_context_read_from_file(picture->m_context, name.constData(), nullptr).code != heif_error_Ok)
            return nullptr;
        return picture->openPrimary() ? std::move(picture) : nullptr;
    }

    static std::unique_ptr<HeifPicture> fromBytes(const QByteArray& bytes)
    {
        auto picture = std::unique_ptr<HeifPicture>(new HeifPicture);
        picture->m_bytes = bytes;
        if (heif_context_read_from_memory_without_copy(picture->m_context, picture->m_bytes.constData(),
                                                       size_t(picture->m_bytes.size()), nullptr)
                .code
            != heif_error_Ok)
            return nullptr;
        return picture->openPrimary() ? std::move(picture) : nullptr;
    }

    ~HeifPicture()
    {
        if (m_handle)
            heif_image_handle_release(m_handle);
        heif_context_free(m_context);
    }
    HeifPicture(const HeifPicture&) = delete;
    HeifPicture& operator=(const HeifPicture&) = delete;

    // The picture's size as shown (rotations of the container applied).
    QSize size() const { return {heif_image_handle_get_width(m_handle), heif_image_handle_get_height(m_handle)}; }

    // 8-bit RGBA pixels with the container's rotation and mirroring applied; null on failure.
    QImage decode() const
    {
        heif_image* decoded = nullptr;
        if (heif_decode_image(m_handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
            != heif_error_Ok)
            return {};
        const std::unique_ptr<heif_image, void (*)(const heif_image*)> owner(decoded, heif_image_release);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!plane || !isWithinLimits(QSize(width, height)) || stride < width * 4)
            return {};
        const auto format = heif_image_handle_is_premultiplied_alpha(m_handle) ? QImage::Format_RGBA8888_Premultiplied
                                                                               : QImage::Format_RGBA8888;
        QImage image(width, height, format);
        if (image.isNull())
            return {};
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * 4);
        const auto profile = heif_image_handle_get_color_profile_type(m_handle);
        if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(m_handle)), Qt::Uninitialized);
            if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(m_handle, icc.data()).code == heif_error_Ok)
                image.setColorSpace(QColorSpace::fromIccProfile(icc));
        }
        return image;
    }

private:
    HeifPicture() : m_context(heif_context_alloc()) { heif_context_set_maximum_image_size_limit(m_context, maxSide); }

    bool openPrimary() { return heif_context_get_primary_image_handle(m_context, &m_handle).code == heif_error_Ok; }

    heif_context* m_context;
    heif_image_handle* m_handle = nullptr;
    QByteArray m_bytes;
};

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

QImage decodeHeif(const HeifPicture* picture, const Request& request)
{
    if (!picture || !isWithinLimits(picture->size()))
        unreadable();
    QImage image = picture->decode();
    if (image.isNull())
        unreadable();
    return normalized(fitted(std::move(image), request.maxPixelSize));
}

QImage decodeWithQt(QImageReader& reader, const Request& request)
{
    reader.setAutoTransform(request.applyOrientation);
    const QSize stored = reader.size();
    if (!isWithinLimits(stored))
        unreadable();
    if (request.maxPixelSize > 0 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // Formats that can decode at a smaller scale (JPEG) never hold the full picture. The scaled
        // size is in the stored orientation; the picture is turned afterwards.
        const int longer = std::max(stored.width(), stored.height());
        if (longer > request.maxPixelSize) {
            const double scale = double(request.maxPixelSize) / double(longer);
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                       std::max(1, int(std::lround(stored.height() * scale)))));
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        unreadable();
    return normalized(fitted(std::move(image), request.maxPixelSize));
}

QImage decodeDevice(QIODevice* device, const Request& request)
{
    raiseAllocationLimit();
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        unreadable();
    if (isHeif(device->peek(64))) {
        if (auto* file = qobject_cast<QFile*>(device))
            return decodeHeif(HeifPicture::fromFile(file->fileName()).get(), request);
        return decodeHeif(HeifPicture::fromBytes(device->readAll()).get(), request);
    }
    QImageReader reader(device);
    return decodeWithQt(reader, request);
}

QImage decodeFile(const QString& path, const Request& request)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable();
    return decodeDevice(&file, request);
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
    std::unique_ptr<HeifPicture> picture;
    if (auto* file = qobject_cast<QFile*>(device))
        picture = HeifPicture::fromFile(file->fileName());
    else if (!device->isSequential())
        picture = HeifPicture::fromBytes(device->peek(device->size() - device->pos()));
    if (!picture)
        return std::nullopt;
    return picture->size();
}

} // namespace

void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMiB); });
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
    QImageReader reader(path);
    if (const QSize size = reader.size(); size.isValid())
        return size;
    return heifSize(reader);
}

QImage image(const QString& path)
{
    return decodeFile(path, {});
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
