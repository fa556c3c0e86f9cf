#include "TempFolder.h"
#include "pictures/DecoderPool.h"
#include "pictures/Raster.h"
#include "world/LedgePhoto.h"
#include "world/MaterialSwatch.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A ledge whose front outline is the Dock's straight top edge, sampled at `samples` points.
LedgeStrip straightStrip(const LedgeGeometry& g, int samples)
{
    LedgeStrip strip;
    const QPointF v = g.vanishingPoint();
    const double y = g.lip() + g.headroom();
    const double pull = g.vanishingHeight > 0 ? g.lip() / g.vanishingHeight : 0;
    double length = 0;
    for (int i = 0; i < samples; ++i) {
        const QPointF outer(g.margin + g.dock.width() * i / (samples - 1), y);
        if (i > 0) {
            const QPointF step = outer - strip.outer.back();
            length += std::hypot(step.x(), step.y());
        }
        strip.outer.push_back(outer);
        strip.inner.push_back(outer + (v - outer) * pull);
        strip.angles.push_back(std::atan2(outer.x() - v.x(), outer.y() - v.y()));
        strip.lengths.push_back(length);
    }
    return strip;
}

struct LedgePhotoTest : ::testing::Test {
    TempFolder folder;
    LedgeGeometry geometry;
    int stripCalls = 0;
    LedgePhoto::StripSource strip = [this](int samples) {
        ++stripCalls;
        return straightStrip(geometry, samples);
    };

    LedgePhotoTest()
    {
        LedgePhoto::clearCaches();
        geometry.dock = QSizeF(100, 20);
        geometry.vanishingHeight = 60;
    }
    ~LedgePhotoTest() override { LedgePhoto::clearCaches(); }

    LedgeMaterial photoMaterial(const QString& name, const QImage& photo)
    {
        const QString path = folder.file(name + ".png");
        EXPECT_TRUE(photo.save(path));
        LedgeMaterial material;
        material.id = name;
        material.photo = path;
        material.tile = 3;
        return material;
    }
    // The face picture once the photo has come from its worker (at once when it is kept already).
    std::optional<QImage> arrivedFace(const LedgeMaterial& material, double scale = 2)
    {
        if (auto made = LedgePhoto::faceImage(material, geometry, scale, strip))
            return made;
        EXPECT_TRUE(QTest::qWaitFor([] { return LedgePhotoTiles::shared().arriving() == 0; }, 60000));
        return LedgePhoto::faceImage(material, geometry, scale, strip);
    }
    static QImage solid(int w, int h, QColor colour)
    {
        QImage image(w, h, QImage::Format_RGBA8888);
        image.fill(colour);
        return image;
    }
};

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).alpha() == 255;
    return count;
}

TEST_F(LedgePhotoTest, GlassHasNoPictureAndCachesNothing)
{
    EXPECT_FALSE(LedgePhoto::faceImage(LedgeMaterial::glass(), geometry, 2, strip));
    EXPECT_EQ(LedgePhoto::cachedPictureCount(), 0);
    EXPECT_EQ(stripCalls, 0);
}

TEST_F(LedgePhotoTest, PictureCoversTheFaceInThePhotosColour)
{
    const LedgeMaterial material = photoMaterial("blue", solid(1, 1, QColor(10, 20, 200)));
    const auto picture = arrivedFace(material);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(200, int(std::round(2 * (20 + 4 + 31)))));
    // Inside the face (between the front edge at y = 35 and the back edge 4 points higher).
    const QColor inside = picture->pixelColor(100, 2 * 33);
    EXPECT_EQ(inside, QColor(10, 20, 200));
    EXPECT_EQ(picture->pixelColor(100, 2).alpha(), 0);  // far above the face
    EXPECT_GT(opaquePixels(*picture), 0);
}

TEST_F(LedgePhotoTest, SameKeyAnswersTheCachedPictureAndAnyChangeMakesANewOne)
{
    LedgeMaterial material = photoMaterial("stripes", solid(4, 4, Qt::red));
    const auto first = arrivedFace(material);
    const auto again = LedgePhoto::faceImage(material, geometry, 2, strip);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->cacheKey(), again->cacheKey());
    EXPECT_EQ(stripCalls, 1);
    material.tile = 2;
    const auto other = LedgePhoto::faceImage(material, geometry, 2, strip);
    ASSERT_TRUE(other);
    EXPECT_NE(other->cacheKey(), first->cacheKey());
    EXPECT_EQ(LedgePhoto::cachedPictureCount(), 2);
}

TEST_F(LedgePhotoTest, TheFourteenthPictureEmptiesTheCacheFirst)
{
    LedgeMaterial material = photoMaterial("grey", solid(2, 2, Qt::gray));
    for (int i = 1; i <= 13; ++i) {
        material.tile = i;
        ASSERT_TRUE(arrivedFace(material, 1));
    }
    EXPECT_EQ(LedgePhoto::cachedPictureCount(), 13);
    material.tile = 14;
    ASSERT_TRUE(LedgePhoto::faceImage(material, geometry, 1, strip));
    EXPECT_EQ(LedgePhoto::cachedPictureCount(), 1);
    EXPECT_EQ(LedgePhoto::cachedTileCount(), 1);
}

TEST_F(LedgePhotoTest, FlatStageGivesATransparentPicture)
{
    geometry.flat = true;
    const LedgeMaterial material = photoMaterial("flat", solid(2, 2, Qt::green));
    const auto picture = arrivedFace(material);
    ASSERT_TRUE(picture);
    EXPECT_EQ(opaquePixels(*picture), 0);
}

// A photo that cannot be read is remembered by its file's stamp: drawing again does not decode it
// again, until the file changes.
TEST_F(LedgePhotoTest, FailuresAnswerNothingAndAreRememberedUntilTheFileChanges)
{
    LedgeMaterial material;
    material.photo = folder.file("later.png");
    EXPECT_FALSE(arrivedFace(material));
    EXPECT_EQ(LedgePhoto::cachedTileCount(), 0);
    const int decodes = LedgePhotoTiles::shared().decodes();
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_FALSE(LedgePhoto::faceImage(material, geometry, 2, strip));
    EXPECT_EQ(LedgePhotoTiles::shared().decodes(), decodes);
    ASSERT_TRUE(solid(2, 2, Qt::red).save(*material.photo));
    EXPECT_TRUE(arrivedFace(material));
    EXPECT_EQ(LedgePhotoTiles::shared().decodes(), decodes + 1);

    // An empty strip and a picture beyond the size limit.
    material.tile = 5;
    EXPECT_FALSE(LedgePhoto::faceImage(material, geometry, 2, [](int) { return LedgeStrip{}; }));
    geometry.dock = QSizeF(4000, 800);
    EXPECT_FALSE(LedgePhoto::faceImage(material, geometry, 2, strip));
    EXPECT_EQ(stripCalls, 1);
}

namespace {

// Asks the process's photo tiles and a swatch map for a photo once and waits for their answers;
// whether each kept a picture (asking again would start another decode of a photo not kept).
struct PhotoAnswers {
    bool tile = false, thumbnail = false, settled = false;
};

PhotoAnswers askFor(MaterialThumbnails& thumbnails, const QString& photo)
{
    LedgePhotoTiles& tiles = LedgePhotoTiles::shared();
    const int tilesKept = tiles.size(), thumbnailsKept = thumbnails.size();
    tiles.tile(photo);
    thumbnails.thumbnail(photo);
    PhotoAnswers answers;
    answers.settled =
        QTest::qWaitFor([&] { return tiles.arriving() == 0 && thumbnails.arriving() == 0; }, 60000);
    answers.tile = tiles.size() > tilesKept;
    answers.thumbnail = thumbnails.size() > thumbnailsKept;
    return answers;
}

// In a process of its own (the app's decoders are shut down there for good): a broken photo asked
// for before the quit is remembered, and asking again decodes nothing; a good photo that fails only
// because the decoders were shut down as the app quits is not, so asking again decodes it again.
// Exits 0 when that holds; says what it found on stderr.
[[noreturn]] void photosAtQuit()
{
    TempFolder folder;
    const QString broken = folder.file("broken.png");
    {
        QFile file(broken);
        if (file.open(QIODevice::WriteOnly))
            file.write("\x89PNG\r\n\x1a\nnot really", 18);
    }
    const QString good = folder.file("good.png");
    QImage photo(8, 8, QImage::Format_RGBA8888);
    photo.fill(Qt::darkGreen);
    const bool saved = photo.save(good);
    LedgePhotoTiles& tiles = LedgePhotoTiles::shared();
    MaterialThumbnails thumbnails;

    const PhotoAnswers first = askFor(thumbnails, broken);
    int decodes = tiles.decodes(), swatchDecodes = thumbnails.decodes();
    askFor(thumbnails, broken);
    const bool brokenRemembered = tiles.decodes() == decodes && thumbnails.decodes() == swatchDecodes;

    DecoderPool::shared().shutdown();
    const PhotoAnswers atQuit = askFor(thumbnails, good);
    decodes = tiles.decodes();
    swatchDecodes = thumbnails.decodes();
    const PhotoAnswers again = askFor(thumbnails, good);
    const bool askedAgain = tiles.decodes() == decodes + 1 && thumbnails.decodes() == swatchDecodes + 1;
    std::fprintf(stderr, "broken photo %s; after the shutdown the good photo %s and %s\n",
                 brokenRemembered ? "remembered" : "decoded again",
                 atQuit.tile || atQuit.thumbnail ? "read" : "not read",
                 askedAgain ? "decoded again when asked" : "remembered as failed");
    std::fflush(stderr);
    std::_Exit(saved && first.settled && !first.tile && !first.thumbnail && brokenRemembered && atQuit.settled
                       && !atQuit.tile && !atQuit.thumbnail && again.settled && askedAgain
                   ? 0
                   : 1);
}

} // namespace

TEST(LedgePhotoTiles, aFailureOnlyBecauseTheDecodersWereShutDownIsNotRemembered)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(photosAtQuit(), ::testing::ExitedWithCode(0), "good photo not read and decoded again when asked");
}

// The photo is decoded once, on a worker: the draws before it arrives have no picture and decode
// nothing on the main thread, and the ones after it use the kept photo.
TEST_F(LedgePhotoTest, ThePhotoIsDecodedOnceOffTheMainThread)
{
    const LedgeMaterial material = photoMaterial("worker", solid(64, 64, Qt::darkGreen));
    const qint64 decodedHere = Raster::mainThreadDecodes();
    const int decodes = LedgePhotoTiles::shared().decodes();
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_FALSE(LedgePhoto::faceImage(material, geometry, 2, strip));
    QSignalSpy arrived(&LedgePhotoTiles::shared(), &LedgePhotoTiles::arrived);
    ASSERT_TRUE(arrived.wait(60000));
    EXPECT_EQ(arrived.front().front().toString(), *material.photo);
    for (int tile = 1; tile <= 3; ++tile) {
        LedgeMaterial other = material;
        other.tile = tile;
        EXPECT_TRUE(LedgePhoto::faceImage(other, geometry, 2, strip));
    }
    EXPECT_EQ(LedgePhotoTiles::shared().decodes(), decodes + 1);
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

TEST_F(LedgePhotoTest, PhotoBeyondThePictureLimitsIsRefusedFromItsHeader)
{
    // A bitmap header announcing 20000 × 20000 pixels, with no pixels behind it.
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(54 + 20000u * 20000u * 3u, bmp.data() + 2);
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(20000, bmp.data() + 18);
    qToLittleEndian<qint32>(20000, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    LedgeMaterial material;
    material.photo = folder.write("huge.bmp", bmp);
    EXPECT_FALSE(LedgePhoto::decodeTile(*material.photo));
    EXPECT_FALSE(arrivedFace(material));
    EXPECT_TRUE(LedgePhoto::thumbnail(*material.photo, 64).isNull());
}

TEST(LedgePhotoTile, SamplesWrapAndBlendBilinearly)
{
    LedgePhoto::Tile tile;
    tile.width = 2;
    tile.height = 1;
    tile.pixels = {0, 0, 0, 255, 200, 100, 50, 255};
    EXPECT_EQ(tile.sample(0, 0)[0], 0);
    EXPECT_DOUBLE_EQ(tile.sample(0.25, 0)[0], 100);  // halfway from texel 0 to texel 1
    EXPECT_DOUBLE_EQ(tile.sample(0.75, 0)[0], 100);  // halfway from texel 1 back to texel 0
    EXPECT_DOUBLE_EQ(tile.sample(1.25, 7.5)[1], tile.sample(0.25, 0)[1]);
    EXPECT_DOUBLE_EQ(tile.sample(-0.75, 0)[2], tile.sample(0.25, 0)[2]);

    LedgePhoto::Tile column;  // one pixel wide: that column everywhere
    column.width = 1;
    column.height = 1;
    column.pixels = {7, 8, 9, 255};
    EXPECT_DOUBLE_EQ(column.sample(12.3, -4.6)[2], 9);
}

TEST_F(LedgePhotoTest, ThumbnailIsUprightWithItsLongerSideAtTheGivenSize)
{
    const QString path = folder.file("portrait.jpg");
    QImageWriter writer(path, "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "this JPEG writer stores no orientation";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(solid(400, 200, Qt::red)));  // stored landscape, shown portrait
    const QImage thumbnail = LedgePhoto::thumbnail(path, 100);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(50, 100));
    EXPECT_TRUE(LedgePhoto::thumbnail(folder.file("missing.jpg"), 100).isNull());
}

// A photo is decoded as wide as one repeat of it is drawn on the face (Dock height × tile × the
// scale, in steps of 128 pixels), never at the budget's 4096 pixels, and only the photo the ledge
// shows now is kept: five photos tried in a row leave one small tile.
TEST_F(LedgePhotoTest, PhotosAreDecodedAtTheSizeTheFaceSamplesAndOnlyTheCurrentOneIsKept)
{
    LedgePhotoTiles& tiles = LedgePhotoTiles::shared();
    // One repeat: 3 × 20 points × 2 = 120 pixels.
    const LedgeMaterial wide = photoMaterial("wide", solid(1000, 500, Qt::darkGreen));
    EXPECT_EQ(LedgePhoto::tileWidth(wide, geometry, 2), 128);
    ASSERT_TRUE(arrivedFace(wide, 2));
    auto tile = tiles.tile(*wide.photo, 128);
    ASSERT_TRUE(tile);
    EXPECT_EQ(QSize(tile->width, tile->height), QSize(128, 64));

    // Larger repeats ask for a wider tile, once: 6 × 20 × 2 = 240 pixels.
    LedgeMaterial wider = wide;
    wider.tile = 6;
    EXPECT_EQ(LedgePhoto::tileWidth(wider, geometry, 2), 256);
    ASSERT_TRUE(arrivedFace(wider, 2));
    tile = tiles.tile(*wide.photo, 256);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width, 256);
    const int decodes = tiles.decodes();
    tile = tiles.tile(*wide.photo, 128);
    ASSERT_TRUE(tile) << "the wider tile serves a smaller face";
    EXPECT_EQ(tile->width, 256);
    EXPECT_EQ(tiles.decodes(), decodes);

    // A photo narrower than one repeat is kept at its own size and never asked for again.
    LedgeMaterial small = photoMaterial("small", solid(60, 40, Qt::darkRed));
    small.tile = 6;
    ASSERT_TRUE(arrivedFace(small, 2));
    tile = tiles.tile(*small.photo, 256);
    ASSERT_TRUE(tile);
    EXPECT_EQ(QSize(tile->width, tile->height), QSize(60, 40));
    const int smallDecodes = tiles.decodes();
    small.tile = 5;
    EXPECT_TRUE(LedgePhoto::faceImage(small, geometry, 2, strip)) << "a new face, from the kept tile";
    EXPECT_EQ(tiles.decodes(), smallDecodes);

    // Photo after photo: only the last one's tile stays.
    for (int i = 0; i < 5; ++i) {
        const LedgeMaterial tried = photoMaterial(QStringLiteral("tried-%1").arg(i), solid(2000, 2000, QColor(40 * i, 90, 30)));
        ASSERT_TRUE(arrivedFace(tried, 2));
        EXPECT_EQ(tiles.size(), 1);
        tile = tiles.tile(*tried.photo, 128);
        ASSERT_TRUE(tile);
        EXPECT_LE(qint64(tile->pixels.size()), qint64(128) * 128 * 4);
    }
}

} // namespace
