#include "ExifJpeg.h"
#include "HostilePictures.h"
#include "NamedPipe.h"
#include "RunAlone.h"
#include "TempFolder.h"
#include "pictures/MediaEngine.h"
#include "pictures/Raster.h"

#include <Error.h>
#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QtEndian>
#include <functional>
#include "RunAlone.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

namespace {

quint32 crc32Of(const char* data, int length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const QByteArray chunk = QByteArray(type, 4) + data;
    char field[4];
    qToBigEndian(quint32(data.size()), field);
    png.append(field, 4);
    png.append(chunk);
    qToBigEndian(crc32Of(chunk.constData(), int(chunk.size())), field);
    png.append(field, 4);
}

// The PNG signature, an IHDR chunk claiming width × height (8-bit RGBA) and an empty IDAT chunk
// where the pixels would start, with valid CRCs: a size to read, no pixels to decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char header[13] = {};
    qToBigEndian(width, header);
    qToBigEndian(height, header + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    appendChunk(png, "IHDR", QByteArray(header, 13));
    appendChunk(png, "IDAT", QByteArray());
    return png;
}

QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Whether a pixel is close to a colour, JPEG losses allowed.
::testing::AssertionResult near(QRgb actual, QColor expected, int tolerance = 24)
{
    const int d = std::max({std::abs(qRed(actual) - expected.red()), std::abs(qGreen(actual) - expected.green()),
                            std::abs(qBlue(actual) - expected.blue())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << qRed(actual) << "," << qGreen(actual) << "," << qBlue(actual)
                                         << " is not near " << expected.red() << "," << expected.green() << ","
                                         << expected.blue();
}

template<typename Call>
::testing::AssertionResult failsUnreadable(Call call)
{
    try {
        call();
    } catch (const RasterError& error) {
        if (error.kind() != RasterError::Kind::unreadable)
            return ::testing::AssertionFailure() << "a RasterError of another kind";
        if (error.describe() != QStringLiteral("That picture could not be read."))
            return ::testing::AssertionFailure() << "said " << error.describe().toStdString();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "did not throw";
}

} // namespace

TEST(Raster, limitsAreCheckedOnTheHeaderBeforeAnyPixelIsDecoded)
{
    TempFolder folder;
    struct Case {
        quint32 width, height;
        bool allowed;
    };
    const Case cases[] = {
        {16384, 7324, true},   // 119,996,416 pixels
        {10000, 12000, true},  // exactly 120,000,000
        {16384, 7325, false},  // 120,012,800
        {10000, 12001, false}, // 120,010,000
        {16385, 1, false},     // the longer side alone
        {1, 16385, false},
        {0, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QByteArray header = pngHeaderOnly(c.width, c.height);
        const QString path = folder.write(QStringLiteral("p%1x%2.png").arg(c.width).arg(c.height), header);
        QImageReader reader(path);
        EXPECT_EQ(Raster::isWithinLimits(reader), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(Raster::headerSize(path), QSize(int(c.width), int(c.height)));
        } else {
            // Refused before decoding: nothing of the claimed size is ever allocated.
            EXPECT_TRUE(failsUnreadable([&] { Raster::image(path); }));
            EXPECT_TRUE(failsUnreadable([&] { Raster::thumbnail(header, 256); }));
        }
    }
}

TEST(Raster, everyPictureThatCannotBeLoadedIsTheSameError)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file at all
    };
    const Case cases[] = {
        {"header within the limits, no pixels", pngHeaderOnly(4, 4)},
        {"empty file", QByteArray()},
        {"missing file", std::nullopt},
        {"text file", QByteArray("A picture of a cat, honestly.\n")},
        {"JPEG cut short", jpegBytes(filled(64, 64, Qt::red)).left(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromUtf8(c.name) + QStringLiteral(".png"));
        if (c.bytes)
            writeTestFile(path, *c.bytes);
        EXPECT_TRUE(failsUnreadable([&] { Raster::image(path); }));
        EXPECT_TRUE(failsUnreadable([&] { Raster::thumbnail(c.bytes.value_or(QByteArray()), 64); }));
        EXPECT_TRUE(Raster::read(path).isNull());
        EXPECT_TRUE(Raster::thumbnail(path, 64).isNull());
    }
}

// A pipe, a folder or a device under a picture's name is unreadable at once: nothing waits for a
// writer that never comes. A link to a picture still reads.
TEST(Raster, whatIsNoRegularFileIsRefusedWithoutWaiting)
{
    TempFolder folder;
    const QString pipe = folder.file(QStringLiteral("photo.png"));
    ASSERT_TRUE(NamedPipe::make(pipe));
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("album.png"))));
    const QString picture = folder.file(QStringLiteral("real.png"));
    ASSERT_TRUE(filled(8, 8, Qt::blue).save(picture));
    ASSERT_TRUE(QFile::link(picture, folder.file(QStringLiteral("link.png"))));
    for (const QString& path : {pipe, folder.file(QStringLiteral("album.png")), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        NamedPipe::Watch watch(pipe);
        EXPECT_TRUE(failsUnreadable([&] { Raster::image(path); }));
        EXPECT_TRUE(Raster::thumbnail(path, 64).isNull());
        EXPECT_EQ(Raster::headerSize(path), std::nullopt);
        EXPECT_TRUE(watch.stop()) << "waited for a writer";
    }
    EXPECT_EQ(Raster::headerSize(folder.file(QStringLiteral("link.png"))), QSize(8, 8));
    EXPECT_EQ(Raster::thumbnail(folder.file(QStringLiteral("link.png")), 64).size(), QSize(8, 8));
}

TEST(Raster, thumbnailsComeUprightAndAreNeverEnlarged)
{
    // Stored 40 × 20, red on the left and blue on the right; orientation 6 turns it a quarter
    // clockwise for display, so red comes on top of a 20 × 40 picture.
    QImage stored = filled(40, 20, Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            stored.setPixelColor(x, y, Qt::blue);
    const QByteArray photo = withExifOrientation(jpegBytes(stored), 6);
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("turned.jpg"), photo);

    struct Case {
        int maxPixelSize;
        QSize size;
    };
    for (const Case c : {Case{1000, {20, 40}}, Case{40, {20, 40}}, Case{10, {5, 10}}}) {
        SCOPED_TRACE(c.maxPixelSize);
        const QImage thumbnail = Raster::thumbnail(photo, c.maxPixelSize);
        ASSERT_EQ(thumbnail.size(), c.size);
        EXPECT_EQ(thumbnail.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_TRUE(near(thumbnail.pixel(c.size.width() / 2, c.size.height() / 5), Qt::red));
        EXPECT_TRUE(near(thumbnail.pixel(c.size.width() / 2, c.size.height() * 4 / 5), Qt::blue));
    }
    // A full picture keeps the stored orientation.
    const QImage full = Raster::image(path);
    EXPECT_EQ(full.size(), QSize(40, 20));
    EXPECT_TRUE(near(full.pixel(5, 10), Qt::red));
}

TEST(Raster, deepAndTaggedPicturesComeOutAs8BitPremultipliedSRGB)
{
    const QColor colour = QColor::fromRgbF(0.8f, 0.3f, 0.2f, 0.5f);
    QImage deep(4, 4, QImage::Format_RGBA64);
    deep.fill(colour);
    QImage floating(4, 4, QImage::Format_RGBA32FPx4);
    floating.fill(colour);
    QImage displayP3 = deep.copy();
    displayP3.setColorSpace(QColorSpace::DisplayP3);

    QColor p3InSRGB = QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(colour);
    struct Case {
        const char* name;
        QImage image;
        QColor expected;
    };
    const Case cases[] = {
        {"16-bit", deep, colour},
        {"floating point", floating, colour},
        {"16-bit Display P3", displayP3, p3InSRGB},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = Raster::normalized(c.image);
        EXPECT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
        const QColor pixel = out.pixelColor(1, 1);
        EXPECT_NEAR(pixel.red(), c.expected.red(), 2);
        EXPECT_NEAR(pixel.green(), c.expected.green(), 2);
        EXPECT_NEAR(pixel.blue(), c.expected.blue(), 2);
        EXPECT_NEAR(pixel.alpha(), 128, 1);
    }
    // The same through a file: a 16-bit PNG with its Display P3 profile.
    const QString path = folder.file(QStringLiteral("p3.png"));
    ASSERT_TRUE(displayP3.save(path, "PNG"));
    const QImage loaded = Raster::image(path);
    EXPECT_EQ(loaded.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(loaded.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_NEAR(loaded.pixelColor(0, 0).red(), p3InSRGB.red(), 2);
    EXPECT_NEAR(loaded.pixelColor(0, 0).green(), p3InSRGB.green(), 2);
}

TEST(Raster, resizingMakesSmallerAndLeavesSmallPicturesAlone)
{
    struct Case {
        QSize size;
        int longestSide;
        QSize expected;
        bool same; // the very same image back
    };
    const Case cases[] = {
        {{4000, 3000}, 1000, {1000, 750}, false},
        {{3000, 4000}, 1000, {750, 1000}, false},
        {{999, 333}, 500, {500, 166}, false}, // 166.83 truncated
        {{500, 300}, 1000, {500, 300}, true},
        {{1000, 1000}, 1000, {1000, 1000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height() << " to " << c.longestSide);
        const QImage image = filled(c.size.width(), c.size.height(), Qt::darkGreen);
        const QImage out = Raster::downscaled(image, c.longestSide);
        EXPECT_EQ(out.size(), c.expected);
        EXPECT_EQ(out.cacheKey() == image.cacheKey(), c.same);
        if (!c.same) {
            EXPECT_TRUE(near(out.pixel(out.width() / 2, out.height() / 2), Qt::darkGreen, 1));
        }
    }
    const QImage picture = filled(30, 20, Qt::blue);
    EXPECT_EQ(Raster::resized(picture, 0, 7).size(), QSize(1, 7));
    EXPECT_EQ(Raster::resized(picture, -5, 0).size(), QSize(1, 1));
    EXPECT_EQ(Raster::resized(picture, 60, 10).size(), QSize(60, 10));
    EXPECT_TRUE(Raster::resized(QImage(), 10, 10).isNull());
}

TEST(Raster, writePNGMakesTheFolderChainAndReplacesAtomically)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("not/yet/there/picture.png"));
    const QImage first = filled(12, 8, Qt::magenta);
    Raster::writePNG(first, path);
    QImage back = Raster::image(path);
    ASSERT_EQ(back.size(), QSize(12, 8));
    EXPECT_EQ(back.pixelColor(3, 3), QColor(Qt::magenta));

    Raster::writePNG(filled(5, 5, Qt::cyan), path);
    back = Raster::image(path);
    EXPECT_EQ(back.size(), QSize(5, 5));
    EXPECT_EQ(QDir(folder.file(QStringLiteral("not/yet/there"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("picture.png")});
}

TEST(Raster, aPictureThatCannotBeEncodedLeavesTheOldFileAlone)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("keep.png"));
    Raster::writePNG(filled(6, 6, Qt::yellow), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    try {
        Raster::writePNG(QImage(), path);
        FAIL() << "an image that cannot be encoded was written";
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unencodable);
    }
    EXPECT_THROW(Raster::pngData(QImage()), RasterError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.png")});

    // A folder chain that cannot be made is the file system's error.
    writeTestFile(folder.file(QStringLiteral("plain-file")), "x");
    EXPECT_THROW(Raster::writePNG(filled(2, 2, Qt::red), folder.file(QStringLiteral("plain-file/inside.png"))),
                 TarvelKit::FileError);
}

TEST(Raster, heicPicturesAreMeasuredAndDecodedThroughLibheif)
{
    // The cat face checks open the media module in this very process, and it stays open. When an
    // earlier test here did that, whether this decoding opened it can be told only in a process of
    // its own: the test runs again, alone, in a fresh copy of this program.
    if (media::isLoaded()) {
        testsupport::runThisTestAlone();
        return;
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        GTEST_SKIP() << "no HEVC encoder in this libheif";
    }
    heif_image* picture = nullptr;
    heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, 64, 48, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = plane + y * stride + x * 3;
            p[0] = x < 32 ? 220 : 20;
            p[1] = 40;
            p[2] = x < 32 ? 20 : 220;
        }
    heif_encoder_set_lossy_quality(encoder, 90);
    ASSERT_EQ(heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code, heif_error_Ok);
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("photo.heic"));
    ASSERT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code, heif_error_Ok);
    heif_encoder_release(encoder);
    heif_image_release(picture);
    heif_context_free(context);

    EXPECT_EQ(Raster::headerSize(path), QSize(64, 48));
    QImageReader reader(path);
    EXPECT_TRUE(Raster::isWithinLimits(reader));
    const QImage full = Raster::image(path);
    ASSERT_EQ(full.size(), QSize(64, 48));
    EXPECT_TRUE(near(full.pixel(8, 24), QColor(220, 40, 20)));
    EXPECT_TRUE(near(full.pixel(56, 24), QColor(20, 40, 220)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Raster::thumbnail(file.readAll(), 32).size(), QSize(32, 24));
    // libheif was reached through the media module in a decoder process, never in this one.
    EXPECT_FALSE(media::isLoaded());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("tarvelpet-media.so"));
}

// Only HEIF files are handed to libheif (in the media module, opened for them alone): the first box
// is told apart as libheif itself tells it.
TEST(Raster, heifFilesAreToldFromTheirFirstBoxAsLibheifTellsThem)
{
    const auto box = [](const char* type, const char* brand) {
        QByteArray head("\0\0\0\x18", 4);
        head += type;
        head += brand;
        head += QByteArray("\0\0\0\0mif1miaf", 12);
        return head;
    };
    const auto libheif = [](const QByteArray& head) {
        const auto answer = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
        return answer == heif_filetype_yes_supported || answer == heif_filetype_yes_unsupported;
    };
    std::vector<QByteArray> heads;
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif",
                              "avis", "vvic", "vvis", "evbi", "evbs", "isom", "mp42", "qt  ", "M4V ", "crx ", "jpeg"})
        heads.push_back(box("ftyp", brand));
    heads.push_back(box("moov", "heic"));
    heads.push_back(box("ftyp", "heic").left(11));
    heads.push_back(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    int heif = 0;
    for (const QByteArray& head : heads) {
        SCOPED_TRACE(head.toHex().toStdString());
        EXPECT_EQ(Raster::isHeifHeader(head), libheif(head));
        heif += libheif(head) ? 1 : 0;
    }
    EXPECT_EQ(heif, 12) << "the HEIF family's brands that libheif knows, mif1 alone left out";
}

// A GIF's image disposed to the background leaves nothing behind: the frames after it show it gone
// (transparent), whatever the background colour, as nothing shows where no image was drawn yet;
// kept images stay.
TEST(Raster, aGIFImageDisposedToTheBackgroundLeavesNoBoxBehind)
{
    using HostilePictures::GifFrame;
    TempFolder folder;
    const QRgb ground = qRgb(250, 250, 250);
    const QRgb ink = qRgb(20, 40, 200);
    const QRgb kept = qRgb(200, 30, 30);
    std::vector<GifFrame> images;
    for (int i = 0; i < 24; ++i)
        images.push_back({QRect((i % 6) * 5, (i / 6) * 7, 4, 4), 1, 2}); // each disposed to the background
    images.push_back({QRect(28, 28, 4, 4), 2, 1});                        // kept
    images.push_back({QRect(0, 28, 4, 4), 1, 1});
    const QString path = folder.write(QStringLiteral("boxes.gif"),
                                      HostilePictures::framesGif({32, 32}, {ground, ink, kept}, 0, images));
    const std::optional<Raster::Frames> frames = Raster::frames(path, 0, 0, 36);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->count, int(images.size()));
    ASSERT_EQ(frames->images.size(), images.size());
    const auto colourAt = [](const QImage& image, QPoint at) {
        return image.convertToFormat(QImage::Format_ARGB32).pixel(at);
    };
    for (size_t f = 0; f < frames->images.size(); ++f) {
        SCOPED_TRACE(f);
        const QImage& frame = frames->images[f];
        ASSERT_EQ(frame.size(), QSize(32, 32));
        const QRect own = images[f].rect;
        EXPECT_EQ(colourAt(frame, own.center()), images[f].index == 1 ? ink : kept);
        // The image before, disposed: nothing where it was (outside this frame's own image).
        if (f > 0 && images[f - 1].disposal == 2 && !images[f - 1].rect.intersects(own)) {
            EXPECT_EQ(qAlpha(colourAt(frame, images[f - 1].rect.center())), 0);
        }
        // Where no image ever was: nothing.
        EXPECT_EQ(qAlpha(colourAt(frame, QPoint(31, 0))), 0);
    }
    // The kept image stays under the one after it.
    EXPECT_EQ(colourAt(frames->images.back(), images[24].rect.center()), kept);
}

// A GIF shows what its images draw by their own indexes, never by colour: a blue ball on the
// transparent index, whose background index is the ball's own blue (as common tools write it),
// shows the ball in every frame, whether its images fill the screen or only their own rectangle,
// disposed to the background or kept; a frame disposed to the background clears only its own
// rectangle. A GIF on an opaque ground shows whole.
TEST(Raster, aGIFShowsWhatItsImagesDrawWhateverTheBackgroundColour)
{
    using HostilePictures::GifFrame;
    const QRgb clear = qRgb(255, 255, 255), blue = qRgb(20, 40, 220), red = qRgb(210, 30, 30);
    const QSize screen(48, 32);
    const int frameCount = 8;
    // The ball of frame i: a disc of radius 6 in a 16 × 16 box at (4i, 8).
    const auto boxOf = [](int i) { return QRect(4 * i, 8, 16, 16); };
    const auto inBall = [&](int i, QPoint at) {
        const QPoint d = at - boxOf(i).topLeft() - QPoint(8, 8);
        return boxOf(i).contains(at) && d.x() * d.x() + d.y() * d.y() <= 36;
    };
    struct Case {
        const char* name;
        std::vector<GifFrame> images;
        std::function<bool(int frame, QPoint at)> shows; // what frame `frame` shows at `at`
        std::function<QRgb(int frame, QPoint at)> colour;
    };
    std::vector<Case> cases;
    {
        std::vector<GifFrame> images;
        for (int i = 0; i < frameCount; ++i)
            images.push_back({QRect(QPoint(0, 0), screen), 0, 2, 0, [&, i](QPoint at) { return inBall(i, at) ? 1 : 0; }});
        cases.push_back({"full-screen images disposed to the background", images, inBall,
                         [&](int, QPoint) { return blue; }});
    }
    {
        std::vector<GifFrame> images;
        for (int i = 0; i < frameCount; ++i)
            images.push_back({boxOf(i), 0, 2, 0, [&, i](QPoint at) { return inBall(i, at + boxOf(i).topLeft()) ? 1 : 0; }});
        cases.push_back({"images in their own rectangle disposed to the background", images, inBall,
                         [&](int, QPoint) { return blue; }});
    }
    {
        std::vector<GifFrame> images;
        for (int i = 0; i < frameCount; ++i)
            images.push_back({boxOf(i), 0, 1, 0, [&, i](QPoint at) { return inBall(i, at + boxOf(i).topLeft()) ? 1 : 0; }});
        cases.push_back({"images in their own rectangle kept", images,
                         [&](int frame, QPoint at) {
                             for (int i = 0; i <= frame; ++i)
                                 if (inBall(i, at))
                                     return true;
                             return false;
                         },
                         [&](int, QPoint) { return blue; }});
    }
    {
        // A red ground first, then the ball in its own rectangle drawn over it (a drawn blue square
        // around it, kept; no transparent index).
        std::vector<GifFrame> images;
        images.push_back({QRect(QPoint(0, 0), screen), 2, 1});
        for (int i = 1; i < frameCount; ++i)
            images.push_back({boxOf(i), 1, 1});
        cases.push_back({"an opaque ground", images, [](int, QPoint) { return true; },
                         [&](int frame, QPoint at) {
                             for (int i = frame; i >= 1; --i)
                                 if (boxOf(i).contains(at))
                                     return blue;
                             return red;
                         }});
    }
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            folder.write(QStringLiteral("ball.gif"), HostilePictures::framesGif(screen, {clear, blue, red}, 1, c.images));
        const std::optional<Raster::Frames> frames = Raster::frames(path, 0, 0, 36);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->images.size(), c.images.size());
        for (size_t f = 0; f < frames->images.size(); ++f) {
            SCOPED_TRACE(f);
            const QImage frame = frames->images[f].convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(frame.size(), screen);
            int visible = 0, expected = 0, wrong = 0;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) {
                    const QRgb pixel = frame.pixel(x, y);
                    const bool shows = c.shows(int(f), QPoint(x, y));
                    visible += qAlpha(pixel) > 0;
                    expected += shows;
                    if (shows ? pixel != c.colour(int(f), QPoint(x, y)) : qAlpha(pixel) != 0)
                        ++wrong;
                }
            EXPECT_GT(visible, 0);
            EXPECT_EQ(visible, expected);
            EXPECT_EQ(wrong, 0) << "pixels that show what the images do not draw, or do not show what they draw";
        }
    }
}
