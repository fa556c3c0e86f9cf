#include "../../TarvelKit/ThinPictureCases.h"
#include "pictures/Raster.h"

#include <PictureHeader.h>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <thread>

namespace {

// A HEIC of `size` in one colour; empty when this libheif has no HEVC encoder.
QByteArray encodedHeic(QSize size)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_image* picture = nullptr;
    heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < size.height(); ++y)
        std::fill(plane + y * stride, plane + y * stride + size.width() * 3, uint8_t(120));
    const bool encoded = heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code == heif_error_Ok;
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("picture.heic"));
    const bool written = encoded && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    heif_encoder_release(encoder);
    heif_image_release(picture);
    heif_context_free(context);
    QFile file(path);
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The install holds a package's pictures to the shapes the ledge can show at the sizes the decoder
// measures: a HEIC, and a JPEG whose frame header lies past what a header reader walks, are refused
// as the PNG of their shape is. The packages are staged on a worker, as the app stages them.
TEST(PictureShape, InstallsHoldEveryPictureToItsShapeAsTheDecoderMeasuresIt)
{
    const QByteArray thinHeic = encodedHeic({4096, 64});
    if (thinHeic.isEmpty())
        GTEST_SKIP() << "no HEVC encoder in this libheif";
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    TempFolder tmp;
    std::thread([&] { ThinPictureCases::expectInstallsAsTheyShow(tmp, thinHeic, true); }).join();
}
