/*
 * Checks how ObjectArt decodes, measures and remembers the pictures of a package: stills, poses,
 * clip sheets, thumbnails and headers. The helpers paint small pictures with known blocks, so
 * expected bounds and drops are simple fractions of the picture size. A request on the main thread
 * starts work on a worker and answers with a placeholder; the test then waits for arrivals and
 * asks again. Caches and counters are shared by the whole process and cached answers go by path,
 * so tests work in temporary folders and compare counters as differences.
 */
#include "life/ObjectArt.h"
#include "life/PictureBudget.h"
#include "life/ObjectPictures.h"
#include "pictures/DecoderPool.h"
#include "pictures/Raster.h"
#include "ui/QmlEngineSetup.h"
#include "SheetLayout.h"
#include "Stills.h"
#include "TempFolder.h"

#include <QFile>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QDateTime>
#include <QPainter>
#include <QQmlEngine>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

using namespace TarvelKit;

namespace {

// The bitwise CRC-32 that PNG chunks use, with the register inverted at the start and the end. The
// term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
// is applied without a branch.
quint32 crc32Of(const char* data, int length)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        // Where char is signed, a byte above 127 would be sign-extended and flip the upper bits of
        // the register; the cast prevents that.
        crc ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid 1 × 1 PNG whose header claims another size (its CRC fixed, so the header reads well).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::red);
    // The pixel data keeps describing a single pixel, so a small file can claim a huge size.
    QByteArray bytes = pngBytes(one);
    // signature (8), length (4), "IHDR" at 12, width at 16, height at 20, CRC after 13 data bytes
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // Must come after both sizes are written, because the checksum covers them. It spans the 4
    // type bytes and 13 data bytes, 17 from offset 12, and is stored right behind them at 12 + 17
    // = 29.
    qToBigEndian(crc32Of(bytes.constData() + 12, 17), bytes.data() + 29);
    return bytes;
}

// Transparent, with an opaque black block.
QImage blockImage(int width, int height, const QRect& block)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is cleared before the block is painted. An
    // empty block leaves the picture fully transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(block, Qt::black);
    return image;
}

// Sets neither box nor places, so the clip counts as untrimmed until a test fills them in.
Clip clipOf(const QString& sheet, std::vector<FrameRect> frames, double fps = 10)
{
    Clip clip;
    clip.sheet = sheet;
    clip.frames = std::move(frames);
    clip.fps = fps;
    return clip;
}

// Describes a package in memory and writes nothing; a test that loads the package from its folder
// must call save() first. foot is the share of the height below the ground line, so 0.25 puts that
// line at 0.75 from the top.
ObjectPackage packageIn(const QString& root, Look look, double foot = 0, std::vector<QString> tags = {},
                        const QString& id = QStringLiteral("me/test"))
{
    ObjectManifest manifest(ObjectID(id), LocalizedText{{QStringLiteral("en"), QStringLiteral("Test")}},
                            std::move(look));
    manifest.size.foot = foot;
    manifest.tags = std::move(tags);
    return ObjectPackage(root, manifest);
}

// The path is relative to the package folder, and the file need not exist.
Look stillLook(const QString& still = QStringLiteral("still.png"))
{
    Look look;
    look.still = still;
    return look;
}

// Asks for every picture of a package (the still, the poses, the clips' sheets) and waits until
// they have come from their workers, as a view waits before it draws them.
void warm(const ObjectPackage& package)
{
    // Called for its side effect: asking starts the work, and the answer is thrown away.
    ObjectArt::silhouette(package, std::nullopt);
    std::set<QString> clips;
    for (const auto& [name, path] : package.manifest.look.poses)
        ObjectArt::silhouette(package, Choreographer::Frame::pose(name));
    for (const auto& [name, clip] : package.manifest.look.clips)
        clips.insert(name);
    // No callback is needed here, since the wait below covers the sheets too.
    ObjectArt::prepareSheets(package, clips, {});
    // A failed ASSERT returns from warm() alone; the calling test goes on with its pictures
    // missing.
    ASSERT_TRUE(Stills::waitForArrivals());
}

// Keeps the event loop turning, because the callbacks waited for are delivered through it and a
// plain sleep would hold them back.
bool spinUntil(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last round counts even when the time has run out.
    return done();
}

} // namespace

// A picture passes when its longer side is at most 16384, its area is at most 120,000,000 pixels
// and neither side is zero. The boundary cases sit directly on and just past these limits.
TEST(ObjectArt, sizeLimitsAreReadFromTheHeaderAlone)
{
    TempFolder folder;
    struct Case {
        quint32 width, height;
        bool allowed;
    };
    const Case cases[] = {
        {1, 1, true},
        {16384, 1, true},
        {16385, 1, false},       // longer side over the limit
        {1, 16385, false},
        {10000, 12000, true},    // exactly 120,000,000 pixels
        {10955, 10955, false},   // 120,012,025 pixels
        {0, 10, false},
        {0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    for (const auto& c : cases) {
        // The size is part of the name, so each case gets a file of its own.
        const QString path = folder.write(QStringLiteral("p%1x%2.png").arg(c.width).arg(c.height),
                                          pngClaiming(c.width, c.height));
        QImageReader reader(path);
        EXPECT_EQ(Raster::isWithinLimits(reader), c.allowed) << c.width << " x " << c.height;
    }
    // No decoding in the app's process holds more than its own pictures need: Qt's own ceiling
    // there, set with the app's engine, is far below the decoder's budget.
    const std::unique_ptr<QQmlEngine> engine(makeEngine());
    // Decodes a real picture first, then checks that the limit set with the engine is still in
    // force afterwards.
    ObjectArt::decodeImage(folder.file(QStringLiteral("p1x1.png")));
    EXPECT_EQ(QImageReader::allocationLimit(), Raster::appAllocationLimitMiB);
    // The limit is in MiB and the budget in pixels of 4 bytes, so both are brought to bytes.
    // Widening to 64 bits before the shift matters: 2048 MiB would already overflow an int.
    EXPECT_LT(qint64(QImageReader::allocationLimit()) << 20, Raster::budgetPixels * 4);
}

TEST(ObjectArt, anOversizePictureIsNoPictureAndNothingCrashes)
{
    TempFolder folder;
    // 20000 is over the side limit of 16384.
    folder.write(QStringLiteral("still.png"), pngClaiming(20000, 20000));
    // Each side is exactly at the limit, but 16384 × 16384 is 268,435,456 pixels, more than twice
    // the area allowed.
    folder.write(QStringLiteral("pose.png"), pngClaiming(16384, 16384)); // within the side, not the pixels
    // A correct 8-byte PNG signature followed by 10 bytes of text, so the file looks like a PNG
    // but has no readable header.
    folder.write(QStringLiteral("junk.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    Look look = stillLook();
    look.poses[QStringLiteral("sit")] = QStringLiteral("pose.png");
    look.poses[QStringLiteral("junk")] = QStringLiteral("junk.png");
    // The clip uses the oversize still as its sheet, so the sheet path is refused for the same
    // reason.
    look.clips[QStringLiteral("wave")] = clipOf(QStringLiteral("still.png"), {FrameRect(0, 0, 10, 10)});
    const auto package = packageIn(folder.path(), look);

    warm(package);
    // missing.png is never written: a file that is absent must answer just like one that is
    // refused.
    for (const char* name : {"still.png", "pose.png", "junk.png", "missing.png"}) {
        const QString path = folder.file(QString::fromLatin1(name));
        EXPECT_TRUE(Stills::arrivedImage(path).isNull()) << name;
        EXPECT_TRUE(Stills::arrivedThumbnail(path).isNull()) << name;
        EXPECT_TRUE(ObjectArt::decodeImage(path).isNull()) << name;
        EXPECT_TRUE(ObjectArt::thumbnail(path).isNull()) << name;
        EXPECT_FALSE(ObjectArt::stillSilhouette(path, package)) << name;
        // Without a picture there is no gap to measure, and the drop is 0.
        EXPECT_EQ(ObjectArt::stillDrop(package, path), 0) << name;
    }
    EXPECT_FALSE(ObjectArt::silhouette(package, std::nullopt));
    EXPECT_FALSE(ObjectArt::silhouette(package, Choreographer::Frame::pose(QStringLiteral("sit"))));
    EXPECT_FALSE(ObjectArt::silhouette(package, Choreographer::Frame::clip(QStringLiteral("wave"), 0)));
    EXPECT_EQ(ObjectArt::clipDrop(package, QStringLiteral("wave"), 0), 0);
    EXPECT_FALSE(ObjectArt::inkBounds(package));
    bool called = false;
    ObjectArt::prepareSheets(package, {QStringLiteral("wave")}, [&] { called = true; });
    // The callback comes even though no sheet could be made. A caller waiting for it would
    // otherwise wait forever.
    EXPECT_TRUE(spinUntil([&] { return called; }));
    EXPECT_TRUE(ObjectArt::cachedSheet(folder.file(QStringLiteral("still.png"))).isNull());
    EXPECT_TRUE(ObjectArt::isUnusableSheet(folder.file(QStringLiteral("still.png"))));
    // Eviction forgets the refusal as well as the pictures, so the sheet may be tried again.
    ObjectArt::evict(folder.path());
    EXPECT_FALSE(ObjectArt::isUnusableSheet(folder.file(QStringLiteral("still.png"))));
}

// The gap runs from the lowest opaque row to the ground line, as a share of the height. With row
// 60 lowest the block ends at 61/64, leaving 3/64, which is closed completely; a gap of 2/64 is
// left alone.
TEST(ObjectArt, aPictureIsLoweredOnlyWhenItsGapPassesTheSlack)
{
    struct Case {
        int lowestRow;
        double foot;
        double drop;
    };
    const Case cases[] = {
        {63, 0, 0},            // already on the ground
        {61, 0, 0},            // gap 2/64 is within the slack
        {60, 0, 3.0 / 64},     // gap 3/64 is not
        {31, 0.25, 0.25},      // ground line at 0.75
        {63, 0.25, 0},         // reaching below the ground line: never raised
    };
    for (const auto& c : cases) {
        TempFolder folder;
        // The block fills rows 0 to lowestRow, hence the + 1 in its height. Columns 16 to 47 of 64
        // give the left edge 0.25 and width 0.5 expected below.
        folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(16, 0, 32, c.lowestRow + 1))));
        const auto package = packageIn(folder.path(), stillLook(), c.foot);
        const QString still = folder.file(QStringLiteral("still.png"));
        warm(package);
        EXPECT_DOUBLE_EQ(ObjectArt::stillDrop(package, still), c.drop) << c.lowestRow << " " << c.foot;
        const auto lowered = ObjectArt::silhouette(package, std::nullopt);
        ASSERT_TRUE(lowered);
        ASSERT_EQ(lowered->alpha().size(), 4096u);
        const auto bounds = lowered->bounds();
        ASSERT_TRUE(bounds);
        // The silhouette already includes the drop: for row 60 the bottom is 61/64 + 3/64 = 1.
        // Moving it must not change its left edge or width.
        EXPECT_DOUBLE_EQ(bounds->bottom(), (c.lowestRow + 1) / 64.0 + c.drop) << c.lowestRow;
        EXPECT_DOUBLE_EQ(bounds->left(), 0.25);
        EXPECT_DOUBLE_EQ(bounds->width(), 0.5);
    }
}

TEST(ObjectArt, framesOutOfRangeAndUnknownPosesShowTheStill)
{
    TempFolder folder;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(0, 32, 64, 32))));
    // Two frames side by side with ink in the left one alone, so frame 0 is solid and frame 1
    // empty.
    folder.write(QStringLiteral("sheet.png"), pngBytes(blockImage(128, 64, QRect(0, 0, 64, 64))));
    folder.write(QStringLiteral("broken.png"), QByteArray("nope"));
    Look look = stillLook();
    look.poses[QStringLiteral("broken")] = QStringLiteral("broken.png");
    look.clips[QStringLiteral("wave")] = clipOf(QStringLiteral("sheet.png"), SheetLayout::frames(2, 64, 64));
    const auto package = packageIn(folder.path(), look);
    warm(package);
    const auto still = ObjectArt::silhouette(package, std::nullopt);
    ASSERT_TRUE(still);
    using F = Choreographer::Frame;
    // The clip has frames 0 and 1, so 2 is the first index past its end.
    EXPECT_EQ(ObjectArt::silhouette(package, F::clip(QStringLiteral("wave"), 2)), still);
    EXPECT_EQ(ObjectArt::silhouette(package, F::clip(QStringLiteral("wave"), -1)), still);
    EXPECT_EQ(ObjectArt::silhouette(package, F::clip(QStringLiteral("nope"), 0)), still);
    EXPECT_EQ(ObjectArt::silhouette(package, F::pose(QStringLiteral("absent"))), still);
    // A pose the look does name, but whose file cannot be decoded, gives no silhouette. Falling
    // back to the still is for names and indices that do not exist.
    EXPECT_FALSE(ObjectArt::silhouette(package, F::pose(QStringLiteral("broken"))));
    // Frame 0 is solid all over, frame 1 empty.
    const auto first = ObjectArt::silhouette(package, F::clip(QStringLiteral("wave"), 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bounds(), QRectF(0, 0, 1, 1));
    const auto second = ObjectArt::silhouette(package, F::clip(QStringLiteral("wave"), 1));
    ASSERT_TRUE(second);
    // An empty frame still has a silhouette, but one without bounds. Callers must tell this apart
    // from having no silhouette.
    EXPECT_FALSE(second->bounds());
}

// The drop of a clip is spread evenly from the first frame's gap to the last one's; the frames
// between are not measured one by one. Frames 1 to 8 stand on the ground here and still receive a
// share.
TEST(ObjectArt, clipDropsRunFromTheFirstFrameToTheLast)
{
    TempFolder folder;
    // Ten 64 × 64 frames: the first stands on the ground, the last ends 9 rows above it.
    const auto frames = SheetLayout::frames(10, 64, 64);
    // The size comes from the same layout as the frames, so the painted blocks and the rectangles
    // agree however the layout arranges them.
    const auto size = SheetLayout::size(10, 64, 64);
    QImage sheet(int(size.width), int(size.height), QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the sheet is encoded; painting has to be
        // finished by then.
        QPainter painter(&sheet);
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            // The last frame ends at row 55 of 64, which leaves a gap of 9/64.
            const int bottom = i == 9 ? 55 : 64;
            painter.fillRect(QRect(int(f.x) + 8, int(f.y), 48, bottom), Qt::black);
        }
    }
    folder.write(QStringLiteral("walk.png"), pngBytes(sheet));
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(0, 0, 64, 64))));
    Look look = stillLook();
    look.clips[QStringLiteral("walk")] = clipOf(QStringLiteral("walk.png"), frames);
    // A clip of one frame has nothing to spread, so every index tried below gives that frame's own
    // drop.
    look.clips[QStringLiteral("one")] = clipOf(QStringLiteral("walk.png"), {frames[9]});
    const auto package = packageIn(folder.path(), look);
    warm(package);

    EXPECT_DOUBLE_EQ(ObjectArt::clipDrop(package, QStringLiteral("walk"), 0), 0);
    // Frame 5 is five ninths of the way from frame 0 to frame 9: 9/64 × 5/9 = 5/64. The tolerance
    // covers the rounding of the division.
    EXPECT_NEAR(ObjectArt::clipDrop(package, QStringLiteral("walk"), 5), 9.0 / 64 * 5 / 9, 1e-12);
    EXPECT_DOUBLE_EQ(ObjectArt::clipDrop(package, QStringLiteral("walk"), 9), 9.0 / 64);
    for (int i : {0, 3, 7})
        EXPECT_DOUBLE_EQ(ObjectArt::clipDrop(package, QStringLiteral("one"), i), 9.0 / 64) << i;
    EXPECT_DOUBLE_EQ(ObjectArt::clipDrop(package, QStringLiteral("absent"), 0), 0);
    // The silhouette of the last frame is lowered onto the ground.
    const auto last = ObjectArt::silhouette(package, Choreographer::Frame::clip(QStringLiteral("walk"), 9));
    ASSERT_TRUE(last && last->bounds());
    // 55/64 of ink plus the drop of 9/64 puts the bottom exactly at 1.
    EXPECT_DOUBLE_EQ(last->bounds()->bottom(), 1.0);
}

TEST(ObjectArt, framePlacesMapBoxPixelsIntoTheUnitSquare)
{
    Clip clip = clipOf(QStringLiteral("s.png"), {FrameRect(0, 0, 10, 20), FrameRect(10, 0, 10, 20)});
    EXPECT_FALSE(ObjectArt::framePlace(clip, 0, 2)); // no box
    clip.box = FrameSize(200, 100);
    clip.places = std::vector<FrameRect>{FrameRect(50, 10, 40, 80)};
    // Places are divided by the box: 50/200 = 0.25, 10/100 = 0.1, 40/200 = 0.2 and 80/100 = 0.8.
    // The frame's position in the sheet plays no part.
    EXPECT_EQ(ObjectArt::framePlace(clip, 0, 2), QRectF(0.25, 0.1, 0.2, 0.8));
    EXPECT_FALSE(ObjectArt::framePlace(clip, 1, 2)); // the places list does not reach
    EXPECT_FALSE(ObjectArt::framePlace(clip, -1, 2));
    // A box with a zero side gives no place, where dividing by it would give no usable number.
    clip.box = FrameSize(200, 0);
    EXPECT_FALSE(ObjectArt::framePlace(clip, 0, 2));
}

TEST(ObjectArt, sheetsOfOneFileAreDecodedOnceAndEveryoneIsCalledBack)
{
    TempFolder folder;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(0, 0, 64, 60))));
    folder.write(QStringLiteral("sheet.png"), pngBytes(blockImage(128, 64, QRect(0, 0, 128, 50))));
    Look look = stillLook();
    const auto frames = SheetLayout::frames(2, 64, 64);
    look.clips[QStringLiteral("a")] = clipOf(QStringLiteral("sheet.png"), frames);
    // A second clip on the same file, so both requests need the same decoded sheet.
    look.clips[QStringLiteral("b")] = clipOf(QStringLiteral("sheet.png"), {frames[1]});
    const auto package = packageIn(folder.path(), look);
    const QString sheet = folder.file(QStringLiteral("sheet.png"));
    const QThread* mainThread = QThread::currentThread();

    // The counter runs for the whole process, so the test looks at the difference.
    const int jobsBefore = ObjectArt::sheetJobsStarted();
    int calls = 0;
    bool readyWhenCalled = true;
    // Runs as the callback of both requests and notes whether each came on the main thread with
    // the sheet already cached. One bad call leaves the flag false for good.
    const auto check = [&] {
        ++calls;
        readyWhenCalled = readyWhenCalled && QThread::currentThread() == mainThread
                          && !ObjectArt::cachedSheet(sheet).isNull();
    };
    ObjectArt::prepareSheets(package, {QStringLiteral("a")}, check);
    // Asked while the first job is still under way, so this request joins it and starts no second
    // decode.
    ObjectArt::prepareSheets(package, {QStringLiteral("b")}, check);
    // No event has been processed since the requests, so a callback here would mean that the work
    // was done inside the call.
    EXPECT_EQ(calls, 0); // the work is on the worker
    ASSERT_TRUE(spinUntil([&] { return calls == 2; }));
    EXPECT_TRUE(readyWhenCalled);
    EXPECT_FALSE(ObjectArt::isUnusableSheet(sheet));
    EXPECT_EQ(ObjectArt::sheetJobsStarted(), jobsBefore + 1);
    // Measured on the worker: the drops are known now (14 rows above the ground).
    EXPECT_DOUBLE_EQ(ObjectArt::clipDrop(package, QStringLiteral("a"), 0), 14.0 / 64);

    // Everything ready: called back before returning, without a job.
    bool now = false;
    ObjectArt::prepareSheets(package, {QStringLiteral("a")}, [&] { now = true; });
    // Callers must be ready for the callback to run inside prepareSheets() when everything is at
    // hand.
    EXPECT_TRUE(now);
    EXPECT_EQ(ObjectArt::sheetJobsStarted(), jobsBefore + 1);
    // A request that joined a running job was called back but not measured; asking again measures
    // it from the remembered sheet.
    bool later = false;
    ObjectArt::prepareSheets(package, {QStringLiteral("b")}, [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    now = false;
    ObjectArt::prepareSheets(package, {QStringLiteral("a"), QStringLiteral("b")}, [&] { now = true; });
    // Both clips are measured by now, so the combined request is answered at once.
    EXPECT_TRUE(now);
}

// The remembered sheets share one byte budget, and the one unused for longest leaves first. A
// single picture above the largest allowed size is never kept.
TEST(ObjectArt, rememberedSheetsStayWithinTheirBytes)
{
    const PictureBudget& budget = PictureBudget::shared();
    // Sheets of so many bytes, 16 KiB a row.
    const auto sheetOf = [](qint64 bytes) { return QImage(16384, int(bytes / 16384), QImage::Format_Alpha8); };
    const QImage huge = sheetOf(budget.largestPicture() + 16384);
    // Makes sure that cutting to whole rows did not bring the picture back under the limit, which
    // would empty the next check of meaning.
    ASSERT_GT(qint64(huge.bytesPerLine()) * huge.height(), budget.largestPicture());
    ObjectArt::rememberSheet(huge, QStringLiteral("/nowhere/huge.png"));
    EXPECT_TRUE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/huge.png")).isNull());

    // Two fit in the budget, three do not.
    const qint64 part = budget.limit() * 2 / 5;
    // Each sheet takes two fifths of the limit: two use 4/5, a third would make 6/5, so a has to
    // go. The paths need no files, since the sheets are handed over already decoded.
    ObjectArt::rememberSheet(sheetOf(part), QStringLiteral("/nowhere/a.png"));
    ObjectArt::rememberSheet(sheetOf(part), QStringLiteral("/nowhere/b.png"));
    ObjectArt::rememberSheet(sheetOf(part), QStringLiteral("/nowhere/c.png"));
    EXPECT_TRUE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/a.png")).isNull());
    EXPECT_FALSE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/b.png")).isNull());
    EXPECT_FALSE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/c.png")).isNull());
    EXPECT_LE(ObjectArt::heldPictureBytes(), budget.limit());
    // A hit makes b the newest, so the next sheet drops c.
    ObjectArt::cachedSheet(QStringLiteral("/nowhere/b.png"));
    ObjectArt::rememberSheet(sheetOf(part), QStringLiteral("/nowhere/d.png"));
    EXPECT_TRUE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/c.png")).isNull());
    EXPECT_FALSE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/b.png")).isNull());
    // The cache is shared by the process, so these large sheets are dropped before other tests
    // run.
    ObjectArt::evict(QStringLiteral("/nowhere"));
    EXPECT_TRUE(ObjectArt::cachedSheet(QStringLiteral("/nowhere/b.png")).isNull());
}

TEST(ObjectArt, thumbnailsAreBoundedAndTrimmed)
{
    TempFolder folder;
    const QString block = folder.write(QStringLiteral("block.png"),
                                       pngBytes(blockImage(200, 100, QRect(50, 20, 10, 10))));
    const QImage trimmed = Stills::arrivedThumbnail(block);
    // The 10 × 10 block is cut out with a margin of 4 pixels on each side: 10 + 4 + 4 = 18. At
    // this size nothing is scaled down.
    EXPECT_EQ(trimmed.size(), QSize(18, 18));
    // Equal cache keys mean the very same image data, not just an equal picture, so the thumbnail
    // was not made again.
    EXPECT_EQ(ObjectArt::thumbnail(block).cacheKey(), trimmed.cacheKey()); // kept

    const QString clear = folder.write(QStringLiteral("clear.png"), pngBytes(blockImage(40, 30, QRect())));
    const QImage untrimmed = Stills::arrivedThumbnail(clear);
    // With no opaque pixel there is nothing to trim to, and the thumbnail keeps the full size.
    EXPECT_EQ(untrimmed.size(), QSize(40, 30));
    // Kept too: a view redrawn when it arrived must not start it again.
    EXPECT_EQ(ObjectArt::thumbnail(clear).cacheKey(), untrimmed.cacheKey());

    const QString large = folder.write(QStringLiteral("large.png"),
                                       pngBytes(blockImage(3000, 1500, QRect(0, 0, 3000, 1500))));
    // The longer side is brought to 1024 and the other follows: 1500 × 1024 / 3000 = 512.
    EXPECT_EQ(Stills::arrivedThumbnail(large).size(), QSize(1024, 512));
}

// Dropped thumbnails are decoded again from the file: a picture changed on disk since shows.
TEST(ObjectArt, droppedThumbnailsAreMadeAgainFromTheFile)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("piece.png"),
                                      pngBytes(blockImage(200, 100, QRect(50, 20, 10, 10))));
    const QImage before = Stills::arrivedThumbnail(path);
    ASSERT_EQ(before.size(), QSize(18, 18));
    // The new block is 30 × 10, so a fresh thumbnail would be 38 × 18. The differing width tells
    // the old picture from the new one.
    folder.write(QStringLiteral("piece.png"), pngBytes(blockImage(200, 100, QRect(40, 20, 30, 10))));
    EXPECT_EQ(ObjectArt::thumbnail(path).cacheKey(), before.cacheKey()) << "kept until dropped";

    ObjectArt::dropThumbnails();
    const QImage after = Stills::arrivedThumbnail(path);
    EXPECT_EQ(after.size(), QSize(38, 18));
    EXPECT_EQ(ObjectArt::thumbnail(path).cacheKey(), after.cacheKey()) << "kept again";
}

// Even a header is read on the worker, never on the main thread: 1 stands until it has arrived,
// which Arrivals tells with the still's path; then the ratio is kept.
TEST(ObjectArt, aspectRatiosComeFromTheHeaderReadOnTheWorker)
{
    TempFolder folder;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(200, 100, QRect(0, 0, 1, 1))));
    const ObjectPackage package = packageIn(folder.path(), stillLook());
    const QString still = *package.url(QStringLiteral("still.png"));
    QStringList arrived;
    // Connected before the first request, so the arrival cannot be missed.
    const QMetaObject::Connection watch = QObject::connect(
        &ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, [&](const QString& path) { arrived << path; });
    // The 1.0 is a placeholder for a picture that is really 2:1, and asking is what starts the
    // read.
    EXPECT_DOUBLE_EQ(ObjectArt::aspectRatio(package), 1.0) << "read on the main thread";
    EXPECT_TRUE(ObjectArt::isArriving(still));
    ASSERT_TRUE(Stills::waitForArrivals());
    // The slot writes to a local list, while the Arrivals object is shared and outlives this test,
    // so the connection must not stay.
    QObject::disconnect(watch);
    EXPECT_TRUE(arrived.contains(still));
    EXPECT_DOUBLE_EQ(ObjectArt::aspectRatio(package), 2.0);
    EXPECT_FALSE(ObjectArt::isArriving(still));

    // A missing file and a path leading out of the package both keep the ratio 1 for good, even
    // after waiting.
    EXPECT_DOUBLE_EQ(Stills::arrivedAspect(packageIn(folder.path(), stillLook(QStringLiteral("gone.png")))), 1.0);
    EXPECT_DOUBLE_EQ(Stills::arrivedAspect(packageIn(folder.path(), stillLook(QStringLiteral("../x.png")))), 1.0);
    // Off the main thread the header is read at once.
    folder.write(QStringLiteral("tall.png"), pngBytes(blockImage(50, 100, QRect(0, 0, 1, 1))));
    const ObjectPackage tall = packageIn(folder.path(), stillLook(QStringLiteral("tall.png")));
    double elsewhere = 0;
    // Joined at once, so the result is written before it is read below.
    std::thread([&] { elsewhere = ObjectArt::aspectRatio(tall); }).join();
    EXPECT_DOUBLE_EQ(elsewhere, 0.5);
}

// A header asked for on the main thread is read on the worker and kept until its folder is
// evicted; off the main thread it is read at once.
TEST(ObjectArt, headersAreReadOnTheWorkerAndKeptUntilEvicted)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("a.png"), pngBytes(blockImage(30, 20, QRect(0, 0, 1, 1))));
    // Two answers come without a header: arriving true means ask again later, arriving false means
    // there is none to be had.
    const ObjectArt::HeaderAnswer first = ObjectArt::header(path);
    EXPECT_TRUE(first.arriving) << "read on the main thread";
    EXPECT_FALSE(first.header);
    ASSERT_TRUE(Stills::waitForArrivals());
    const ObjectArt::HeaderAnswer read = ObjectArt::header(path);
    EXPECT_FALSE(read.arriving);
    ASSERT_TRUE(read.header);
    EXPECT_EQ(read.header->width, 30);
    EXPECT_EQ(read.header->height, 20);

    folder.write(QStringLiteral("a.png"), pngBytes(blockImage(40, 20, QRect(0, 0, 1, 1))));
    // The file on disk is 40 wide by now, so 30 can only come from the remembered header.
    EXPECT_EQ(ObjectArt::header(path).header->width, 30) << "kept";
    ObjectArt::evict(folder.path());
    EXPECT_TRUE(ObjectArt::header(path).arriving);
    ASSERT_TRUE(Stills::waitForArrivals());
    EXPECT_EQ(ObjectArt::header(path).header->width, 40);

    // Not a picture whose header is read by hand: none, also once read.
    const QString text = folder.write(QStringLiteral("b.png"), "not a picture");
    ObjectArt::header(text);
    ASSERT_TRUE(Stills::waitForArrivals());
    // The failed read is remembered too: the second request does not start another one.
    EXPECT_EQ(ObjectArt::header(text).arriving, false);
    EXPECT_FALSE(ObjectArt::header(text).header);
    ObjectArt::HeaderAnswer elsewhere;
    std::thread([&] { elsewhere = ObjectArt::header(path); }).join();
    EXPECT_FALSE(elsewhere.arriving);
    ASSERT_TRUE(elsewhere.header);
    EXPECT_EQ(elsewhere.header->width, 40);
}

// The answer for a package's file is remembered (the drawing asks for it on every frame) until the
// package's folder is evicted: then a file that became a link out of the package is refused again.
TEST(ObjectArt, fileAnswersLastUntilTheirFolderIsEvicted)
{
    TempFolder folder, outside;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(20, 10, QRect(0, 0, 1, 1))));
    outside.write(QStringLiteral("elsewhere.png"), pngBytes(blockImage(20, 10, QRect(0, 0, 1, 1))));
    const ObjectPackage package = packageIn(folder.path(), stillLook());
    const auto first = ObjectArt::fileURL(package, QStringLiteral("still.png"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, package.url(QStringLiteral("still.png")));
    // A path that climbs out of the folder is refused from the start, whether or not a file is
    // there.
    EXPECT_FALSE(ObjectArt::fileURL(package, QStringLiteral("../still.png")));

    // A link cannot be created over an existing file, so the still goes first.
    ASSERT_TRUE(QFile::remove(folder.path() + QStringLiteral("/still.png")));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/elsewhere.png"), folder.path() + QStringLiteral("/still.png")));
    // Asks the package directly, without the remembered answer, to confirm that the link is
    // refused on a fresh look. Otherwise the next two checks would prove nothing.
    ASSERT_FALSE(package.url(QStringLiteral("still.png"))) << "a link out of the package is no file of it";
    EXPECT_EQ(ObjectArt::fileURL(package, QStringLiteral("still.png")), first) << "remembered";
    ObjectArt::evict(folder.path());
    EXPECT_FALSE(ObjectArt::fileURL(package, QStringLiteral("still.png")));
}

TEST(ObjectArt, contentAndInkBoxes)
{
    TempFolder folder;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(16, 32, 16, 32))));
    folder.write(QStringLiteral("pose.png"), pngBytes(blockImage(64, 64, QRect(32, 48, 16, 16))));
    Look look = stillLook();
    look.poses[QStringLiteral("sit")] = QStringLiteral("pose.png");
    const auto inkOnly = packageIn(folder.path(), look);
    warm(inkOnly);
    // The still covers columns 16 to 31 and rows 32 to 63, the pose columns 32 to 47 and rows 48
    // to 63. Together they span 16 to 48 and 32 to 64, which is (0.25, 0.5, 0.5, 0.5).
    EXPECT_EQ(ObjectArt::inkBounds(inkOnly), QRectF(0.25, 0.5, 0.5, 0.5));
    EXPECT_EQ(ObjectArt::contentBounds(inkOnly), QRectF(0.25, 0.5, 0.5, 0.5));

    // A trimmed clip adds its places; an untrimmed one the whole square.
    TempFolder other;
    other.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(16, 32, 16, 32))));
    // s.png is never written: the content box takes a clip's share from its box and places, not
    // from its pixels.
    Clip trimmed = clipOf(QStringLiteral("s.png"), {FrameRect(0, 0, 8, 8)});
    trimmed.box = FrameSize(64, 64);
    trimmed.places = std::vector<FrameRect>{FrameRect(0, 0, 8, 8)};
    Look withClip = stillLook();
    withClip.clips[QStringLiteral("t")] = trimmed;
    warm(packageIn(other.path(), withClip));
    // The place reaches from 0 to 1/8 both ways and the still from 0.25 to 0.5 across and 0.5 to 1
    // down. Their union starts at the corner and is 0.5 wide and 1 high.
    EXPECT_EQ(ObjectArt::contentBounds(packageIn(other.path(), withClip)), QRectF(0, 0, 0.5, 1));
    TempFolder third;
    third.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(16, 32, 16, 32))));
    Look whole = stillLook();
    whole.clips[QStringLiteral("w")] = clipOf(QStringLiteral("s.png"), {FrameRect(0, 0, 8, 8)});
    warm(packageIn(third.path(), whole));
    EXPECT_EQ(ObjectArt::contentBounds(packageIn(third.path(), whole)), QRectF(0, 0, 1, 1));
}

TEST(ObjectArt, toolScreensAreCheckedAndARefusalIsRemembered)
{
    TempFolder folder;
    folder.write(QStringLiteral("surfaces.json"), R"({"screen": [0.25, 0, 0.75, 1]})");
    const std::vector<QString> tag = {QStringLiteral("local-tool")};
    // The id begins with local/ but the tag is missing, and that is not enough: both are needed.
    EXPECT_FALSE(ObjectArt::toolScreen(packageIn(folder.path(), stillLook(), 0, {}, QStringLiteral("local/clock"))));
    // The tag on a piece from elsewhere makes no tool: its file is never read.
    EXPECT_FALSE(ObjectArt::toolScreen(packageIn(folder.path(), stillLook(), 0, tag, QStringLiteral("evil0/clock"))));
    const auto tool = packageIn(folder.path(), stillLook(), 0, tag, QStringLiteral("local/clock"));
    EXPECT_EQ(ObjectArt::toolScreen(tool), QRectF(0.25, 0, 0.75, 1));

    struct Case {
        const char* json;
        bool accepted;
    };
    // The four numbers are left, top, width and height within the unit square. 0.25 + 0.75 just
    // reaches the edge and passes; 0.3 + 0.75 = 1.05 goes beyond it. An empty area, a negative
    // start, a missing or non-numeric entry, another JSON shape and unfinished JSON are refused
    // too.
    const Case cases[] = {
        {R"({"screen": [0.25, 0, 0.75, 1]})", true},
        {R"({"screen": [0.3, 0, 0.75, 1]})", false},
        {R"({"screen": [0, 0, 0, 1]})", false},
        {R"({"screen": [-0.1, 0, 0.5, 0.5]})", false},
        {R"({"screen": [0, 0, 0.5]})", false},
        {R"({"screen": [0, 0, 0.5, "1"]})", false},
        {R"([0, 0, 0.5, 0.5])", false},
        {R"({"screen": )", false},
    };
    for (const auto& c : cases) {
        // A folder for each case, so the answer remembered for one cannot be given for the next.
        TempFolder each;
        each.write(QStringLiteral("surfaces.json"), c.json);
        const auto package = packageIn(each.path(), stillLook(), 0, tag, QStringLiteral("local/clock"));
        EXPECT_EQ(bool(ObjectArt::toolScreen(package)), c.accepted) << c.json;
        if (!c.accepted) {
            // Puts an acceptable file in place of the refused one. The answer must stay a refusal
            // until eviction, so the file is not parsed again on each request.
            each.write(QStringLiteral("surfaces.json"), R"({"screen": [0, 0, 1, 1]})");
            EXPECT_FALSE(ObjectArt::toolScreen(package)) << "refusal remembered: " << c.json;
            ObjectArt::evict(each.path());
            EXPECT_EQ(ObjectArt::toolScreen(package), QRectF(0, 0, 1, 1)) << c.json;
        }
    }
}

// Eviction reaches two kinds of memory differently: ink boxes go when their path begins with the
// evicted one, content boxes when the folder is exactly the same. The names me__cat and me__cat2
// are chosen so that one is the beginning of the other.
TEST(ObjectArt, evictionUsesThePathAsAPrefix)
{
    TempFolder base;
    const QString cat = base.path() + QStringLiteral("/me__cat");
    const QString cat2 = base.path() + QStringLiteral("/me__cat2");
    base.write(QStringLiteral("me__cat/still.png"), pngBytes(blockImage(64, 64, QRect(0, 0, 32, 64))));
    base.write(QStringLiteral("me__cat2/still.png"), pngBytes(blockImage(64, 64, QRect(0, 0, 32, 64))));
    const auto first = packageIn(cat, stillLook());
    const auto second = packageIn(cat2, stillLook());
    // The ink moves from the left half to the right half of the picture, so either box shows which
    // version of the file it was measured from.
    const QRectF left(0, 0, 0.5, 1);
    warm(first);
    warm(second);
    EXPECT_EQ(ObjectArt::contentBounds(first), left);
    EXPECT_EQ(ObjectArt::contentBounds(second), left);
    EXPECT_EQ(ObjectArt::inkBounds(second), left);

    // Both pictures change on disk; only the evicted prefix is read again.
    base.write(QStringLiteral("me__cat/still.png"), pngBytes(blockImage(64, 64, QRect(32, 0, 32, 64))));
    base.write(QStringLiteral("me__cat2/still.png"), pngBytes(blockImage(64, 64, QRect(32, 0, 32, 64))));
    EXPECT_EQ(ObjectArt::inkBounds(second), left); // still memoised
    // A trailing slash is accepted and does not narrow the match, as the ink box of me__cat2 shows
    // below.
    ObjectArt::evict(cat + u'/');
    // Eviction dropped the decoded pictures as well, so they have to arrive again before they can
    // be measured.
    warm(first);
    warm(second);
    const QRectF right(0.5, 0, 0.5, 1);
    EXPECT_EQ(ObjectArt::contentBounds(first), right);
    EXPECT_EQ(ObjectArt::inkBounds(second), right);        // a prefix match
    EXPECT_EQ(ObjectArt::contentBounds(second), left);     // exact paths only
}

TEST(ObjectArt, picturesFitWithTheirProportions)
{
    using S = ObjectPicture::Standing;
    struct Case {
        QSizeF image;
        QRectF space;
        S standing;
        QRectF expected;
    };
    // A 200 × 100 picture in a 100 × 100 space is halved to 100 × 50; the 50 left over is split
    // above and below when centred, or put wholly above when standing on the bottom. The third
    // case fits unscaled and is centred across: 10 + (100 - 50) / 2 = 35. A picture without width
    // gives an empty rectangle.
    const Case cases[] = {
        {{200, 100}, {0, 0, 100, 100}, S::centred, {0, 25, 100, 50}},
        {{200, 100}, {0, 0, 100, 100}, S::onBottom, {0, 50, 100, 50}},
        {{50, 100}, {10, 0, 100, 100}, S::onBottom, {35, 0, 50, 100}},
        {{0, 100}, {0, 0, 100, 100}, S::centred, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectPicture::fitted(c.image, c.space, c.standing), c.expected) << c.image.width();
}

TEST(ObjectArt, pictureViewsShowTheStillOrNothing)
{
    TempFolder folder;
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(200, 100, QRect(50, 20, 10, 10))));
    // The views below are given a folder and read the package from it, so the manifest has to be
    // on disk.
    packageIn(folder.path(), stillLook()).save();
    ObjectFigure figure;
    figure.setFolder(folder.path());
    EXPECT_FALSE(figure.hasPicture()) << "nothing until the still has come";
    ASSERT_TRUE(Stills::waitForArrivals());
    EXPECT_TRUE(figure.hasPicture());
    EXPECT_EQ(figure.picture().size(), QSize(200, 100));
    ObjectThumbnail thumbnail;
    thumbnail.setTemplate(ObjectPackage::load(folder.path()));
    ASSERT_TRUE(Stills::waitForArrivals());
    // The figure shows the still at full size, the thumbnail just the trimmed block with its
    // margin.
    EXPECT_EQ(thumbnail.picture().size(), QSize(18, 18));

    TempFolder oversize;
    // A width of 30000 is over the side limit, although the area is tiny.
    oversize.write(QStringLiteral("still.png"), pngClaiming(30000, 2));
    packageIn(oversize.path(), stillLook()).save();
    figure.setFolder(oversize.path());
    ASSERT_TRUE(Stills::waitForArrivals());
    // The figure showed a picture a moment ago. A new folder without a usable still must clear it,
    // not leave the old one standing.
    EXPECT_FALSE(figure.hasPicture());
    thumbnail.setFolder(oversize.path() + QStringLiteral("/missing"));
    ASSERT_TRUE(Stills::waitForArrivals());
    EXPECT_FALSE(thumbnail.hasPicture());
}

// A still that cannot be decoded is tried once however often the ledge draws its piece (the
// piece shows nothing meanwhile), and again only once its file has changed.
TEST(ObjectArt, aFailedStillIsDecodedOnceUntilItsFileChanges)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("still.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    const auto package = packageIn(folder.path(), stillLook());
    const int before = ObjectArt::pictureDecodes();
    // Asks in the ways that a drawn piece does: image, thumbnail, silhouette and drop. All of them
    // come down to the same file, so a failure that was forgotten would show up as extra decodes.
    const auto drawAFewTimes = [&] {
        for (int draw = 0; draw < 20; ++draw) {
            EXPECT_TRUE(ObjectArt::image(path).isNull());
            EXPECT_TRUE(ObjectArt::thumbnail(path).isNull());
            EXPECT_FALSE(ObjectArt::silhouette(package, std::nullopt));
            EXPECT_EQ(ObjectArt::stillDrop(package, path), 0);
            // Waits in every round. Without it, later rounds might merely join a request still
            // under way, and a repeated decode would go unnoticed.
            ASSERT_TRUE(Stills::waitForArrivals());
        }
    };
    drawAFewTimes();
    EXPECT_EQ(ObjectArt::pictureDecodes() - before, 2) << "the still and the thumbnail, once each";
    EXPECT_TRUE(ObjectArt::isRememberedFailed(path));
    // The second argument asks about the thumbnail, whose failure is remembered apart from that of
    // the full picture.
    EXPECT_TRUE(ObjectArt::isRememberedFailed(path, true));

    // The same bytes, touched: tried once more.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moves the time two minutes ahead, so it differs from the earlier one even on a file system
    // that stores times coarsely.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(ObjectArt::isRememberedFailed(path));
    drawAFewTimes();
    // Two more attempts, one for the still and one for the thumbnail, and then the failure is
    // remembered again.
    EXPECT_EQ(ObjectArt::pictureDecodes() - before, 4);

    // A picture written in its place is shown.
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(40, 20, QRect(0, 0, 40, 20))));
    EXPECT_EQ(Stills::arrivedImage(path).size(), QSize(40, 20));
    EXPECT_TRUE(ObjectArt::silhouette(package, std::nullopt));
    EXPECT_FALSE(ObjectArt::isRememberedFailed(path));
}

namespace {

// In a process of its own (the app's decoders are shut down there for good): a broken still read
// before the quit is remembered as failed; a good still, thumbnail and sheet that fail only because
// the decoders were shut down as the app quits are not, so they are read again when next asked
// for. Exits 0 when that holds; says what it found on stderr.
[[noreturn]] void readAtQuit()
{
    TempFolder folder;
    const QString broken = folder.write(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    const QString good = folder.write(QStringLiteral("still.png"), pngBytes(blockImage(64, 64, QRect(0, 0, 64, 60))));
    const QString sheet = folder.write(QStringLiteral("sheet.png"), pngBytes(blockImage(128, 64, QRect(0, 0, 128, 50))));
    Look look = stillLook();
    look.clips[QStringLiteral("a")] = clipOf(QStringLiteral("sheet.png"), SheetLayout::frames(2, 64, 64));
    const auto package = packageIn(folder.path(), look);

    ObjectArt::image(broken);
    const bool arrived = Stills::waitForArrivals();
    // Shows that a real failure is remembered in this process, so the opposite answer for the good
    // files below means something.
    const bool brokenRemembered = ObjectArt::isRememberedFailed(broken);

    // From here on no decoder in this process works again, which is why the broken still had to be
    // read before. The good files are first asked for after this point.
    DecoderPool::shared().shutdown();
    const bool stillNull = ObjectArt::image(good).isNull() && ObjectArt::thumbnail(good).isNull();
    bool called = false;
    ObjectArt::prepareSheets(package, {QStringLiteral("a")}, [&] { called = true; });
    // The sheet's callback must still come after the shutdown, or a view waiting for it would
    // hang.
    const bool settled = Stills::waitForArrivals() && QTest::qWaitFor([&] { return called; }, 60000);
    const bool goodRemembered = ObjectArt::isRememberedFailed(good) || ObjectArt::isRememberedFailed(good, true);
    const bool sheetUnusable = ObjectArt::isUnusableSheet(sheet);
    const int before = ObjectArt::pictureDecodes();
    ObjectArt::image(good);
    // The counter rises by one when the still is asked for again, although it cannot succeed now.
    // A remembered failure would have been answered without an attempt.
    const bool askedAgain = Stills::waitForArrivals() && ObjectArt::pictureDecodes() == before + 1;
    std::fprintf(stderr, "broken still %s; after the shutdown the good still %s, %s, its sheet %s, %s\n",
                 brokenRemembered ? "remembered" : "forgotten", stillNull ? "not read" : "read",
                 goodRemembered ? "remembered as failed" : "not remembered", sheetUnusable ? "unusable" : "not unusable",
                 askedAgain ? "read again when asked" : "not read again");
    std::fflush(stderr);
    // Leaves at once, without running destructors of static objects or exit handlers, so the exit
    // code depends on these checks alone. Buffered output may be lost this way, hence the flush
    // before it.
    std::_Exit(arrived && brokenRemembered && stillNull && settled && !goodRemembered && !sheetUnusable && askedAgain
                   ? 0
                   : 1);
}

} // namespace

TEST(ObjectArt, aFailureOnlyBecauseTheDecodersWereShutDownIsNotRemembered)
{
    // Runs the child by starting the test program afresh instead of only forking. A bare fork
    // copies just the calling thread, and the decoders' workers would be missing in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the text that readAtQuit() writes to stderr, so the two
    // wordings must be changed together.
    EXPECT_EXIT(readAtQuit(), ::testing::ExitedWithCode(0), "not remembered, its sheet not unusable, read again when asked");
}

// A missing still is remembered as missing; once the file is there, it is read.
TEST(ObjectArt, aMissingStillIsReadOnceItIsThere)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("still.png"));
    const int before = ObjectArt::pictureDecodes();
    for (int draw = 0; draw < 10; ++draw) {
        EXPECT_TRUE(ObjectArt::image(path).isNull());
        ASSERT_TRUE(Stills::waitForArrivals());
    }
    // Ten draws lead to one attempt: being absent is remembered like any other failure until the
    // file appears.
    EXPECT_EQ(ObjectArt::pictureDecodes() - before, 1);
    folder.write(QStringLiteral("still.png"), pngBytes(blockImage(10, 30, QRect(0, 0, 10, 30))));
    EXPECT_EQ(Stills::arrivedImage(path).size(), QSize(10, 30));
}

// Asked for on the main thread, a still is decoded on its worker: the view draws its placeholder
// (nothing) at once and the picture when it arrives, and the main thread never decodes it.
TEST(ObjectArt, aStillArrivesLaterAndTheMainThreadNeverDecodesIt)
{
    TempFolder folder;
    // Noise does not compress: a picture that takes a while to decode.
    QImage noise(1600, 1200, QImage::Format_ARGB32);
    // A simple generator with a fixed start, so the noise is the same in each run. Unsigned
    // arithmetic wraps around, which the multiplication relies on.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Sets the alpha byte to opaque and leaves the noise in the three colour bytes.
            line[x] = seed | 0xFF000000u;
        }
    }
    const QString path = folder.write(QStringLiteral("still.png"), pngBytes(noise));
    packageIn(folder.path(), stillLook()).save();
    const int mainBefore = Raster::mainThreadDecodes();

    ObjectFigure figure;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Ticks are counted only when the event loop gets to run, so they show that the main thread
    // was free while the picture was being decoded.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    figure.setFolder(folder.path());
    EXPECT_FALSE(figure.hasPicture()) << "the placeholder first";
    EXPECT_TRUE(ObjectArt::isArriving(path));
    // Runs the event loop while waiting, which delivers both the ticks and the arrived picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return figure.hasPicture(); }, 60000));
    EXPECT_GT(ticks, 0) << "the main loop ran while the still was decoded";
    EXPECT_EQ(figure.picture().size(), QSize(1600, 1200));
    EXPECT_FALSE(ObjectArt::isArriving(path));
    EXPECT_EQ(Raster::mainThreadDecodes() - mainBefore, 0);

    // Off the main thread a still is decoded where it is asked for (a video, a card drawn aside).
    ObjectArt::evict(folder.path());
    QImage aside;
    std::unique_ptr<QThread> thread(QThread::create([&] { aside = ObjectArt::image(path); }));
    thread->start();
    // The thread must have finished before aside is read, since nothing else guards it.
    thread->wait();
    EXPECT_EQ(aside.size(), QSize(1600, 1200));
    // The second decode happened on the other thread, so the main thread's count still has not
    // moved.
    EXPECT_EQ(Raster::mainThreadDecodes() - mainBefore, 0);
}
