// The sticker maker: sampling and timing of animations, the size of a sticker on the ledge, GIFs,
// APNGs and videos written by the tests, and the package it installs.
#include "StudioFixture.h"
#include "TestVideo.h"
#include "NamedPipe.h"
#include "ScopedDecodingAllowance.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <Files.h>
#include <ObjectLibrary.h>
#include <PictureHeader.h>

#include <QCoroTask>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTest>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace studiotest;
using TarvelKit::ObjectID;

namespace {

// Finds nothing: every frame stays as it is (and the tests stay quick).
class NothingFound final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

// Frame i: a block moving across on a transparent ground (opaque grey ground for `opaque`).
std::function<QImage(int)> movingBlock(QSize size, bool opaque = false)
{
    return [size, opaque](int i) {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(opaque ? QColor(90, 90, 90) : QColor(0, 0, 0, 0));
        QPainter painter(&image);
        painter.fillRect(QRect(size.width() / 8 + i % 8, size.height() / 4, size.width() / 2, size.height() / 2),
                         QColor(220, 40, 40));
        return image;
    };
}

// Waits (at most a minute) for a sticker to be made and answers its id; its error is thrown here.
ObjectID made(QCoro::Task<ObjectID> making)
{
    std::optional<ObjectID> id;
    std::exception_ptr error;
    bool finished = false;
    const auto settle = [](QCoro::Task<ObjectID> task, std::optional<ObjectID>* id, std::exception_ptr* error,
                           bool* finished) -> QCoro::Task<> {
        try {
            *id = co_await std::move(task);
        } catch (...) {
            *error = std::current_exception();
        }
        *finished = true;
    };
    QCoro::Task<> waiting = settle(std::move(making), &id, &error, &finished);
    if (!QTest::qWaitFor([&] { return finished; }, 60000))
        throw std::runtime_error("the sticker was not made within a minute");
    if (error)
        std::rethrow_exception(error);
    return *id;
}

QString writeAnimation(const QString& path, TestVideo::Container container, int frames, int fps, QSize size,
                       bool opaque = false)
{
    TestVideo video;
    video.container = container;
    video.frameCount = frames;
    video.fpsNumerator = fps;
    video.size = size;
    video.frame = movingBlock(size, opaque);
    video.write(path);
    return path;
}

QStringList workFolders(const QString& temporary)
{
    return QDir(temporary).entryList({QStringLiteral("tarvel-sticker-*")}, QDir::Dirs | QDir::Hidden);
}

} // namespace

TEST(Stickers, SamplingAndDelays)
{
    struct Sampling {
        int count;
        qsizetype kept;
        int last;
    };
    for (const Sampling& c : {Sampling{36, 36, 35}, Sampling{37, 19, 36}, Sampling{100, 34, 99}, Sampling{1, 1, 0}}) {
        const std::vector<int> indexes = Stickers::sampleIndexes(c.count);
        EXPECT_EQ(qsizetype(indexes.size()), c.kept) << c.count;
        EXPECT_EQ(indexes.back(), c.last) << c.count;
        EXPECT_EQ(indexes.front(), 0);
    }
    EXPECT_TRUE(Stickers::sampleIndexes(0).empty());

    struct Delay {
        std::optional<double> given;
        double counted;
    };
    for (const Delay& c : {Delay{std::nullopt, 0.1}, Delay{0.02, 0.1}, Delay{0.0, 0.1}, Delay{0.1, 0.1},
                           Delay{0.25, 0.25}, Delay{std::nan(""), 0.1}})
        EXPECT_DOUBLE_EQ(Stickers::frameDelay(c.given), c.counted) << c.given.value_or(-1);
}

TEST(Stickers, SizeOnTheLedge)
{
    // The worked example: ink rows 100–399, columns 50–449 of a 512 × 512 still.
    const TarvelKit::Size size = Stickers::sizeFor(QRect(48, 98, 404, 304), QRect(50, 100, 400, 300), QRect(2, 2, 400, 300));
    EXPECT_NEAR(size.height, 0.8 * 304 / 300, 1e-12);
    EXPECT_NEAR(size.height, 0.8107, 1e-4);
    EXPECT_NEAR(size.foot, 2.0 / 304, 1e-12);

    EXPECT_DOUBLE_EQ(Stickers::targetInkHeight(1), 0.8);
    EXPECT_DOUBLE_EQ(Stickers::targetInkHeight(400.0 / 300), 0.8);
    EXPECT_NEAR(Stickers::targetInkHeight(5), std::sqrt(1.45 / 2.6), 1e-12);
    EXPECT_NEAR(Stickers::targetInkHeight(5), 0.7468, 1e-4);
    EXPECT_DOUBLE_EQ(Stickers::targetInkHeight(100), 0.45);
    // A speck of ink stands at 20 × the target.
    EXPECT_NEAR(Stickers::sizeFor(QRect(0, 0, 100, 100), QRect(10, 10, 1, 1), QRect(10, 10, 1, 1)).height, 16, 1e-12);
}

// The library checks a package's pictures by decoding them as it takes the package in: for a
// sticker, a still and a strip, that happens on a worker, and the main thread only puts the
// checked copy in place. Staged right here, the same package is decoded here.
TEST(Stickers, PuttingAPieceOnTheLedgeDecodesNothingOnTheMainThread)
{
    StudioRig rig;
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    const QString temporary = rig.folder.file(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    QImage still(160, 120, QImage::Format_RGBA8888_Premultiplied);
    still.fill(Qt::transparent);
    QPainter(&still).fillRect(QRect(20, 30, 100, 60), QColor(200, 60, 40));
    const QString gif = writeAnimation(rig.folder.file(QStringLiteral("wave.gif")), TestVideo::Container::gif, 6, 5,
                                       QSize(96, 64));
    const NothingFound nothing;
    const std::optional<Stickers::Piece> animated = Stickers::read(gif, {}, nothing);
    ASSERT_TRUE(animated && animated->strip);
    const struct {
        const char* what;
        Stickers::Piece piece;
    } cases[] = {{"a still", Stickers::Piece{still, std::nullopt}}, {"an animation", *animated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = Raster::mainThreadDecodes();
        const ObjectID id = made(Stickers::makePackage(c.piece, QStringLiteral("Piece"),
                                                                 TarvelKit::PieceKind::ornament, true, *rig.shelf, {},
                                                                 temporary));
        EXPECT_EQ(Raster::mainThreadDecodes(), before);
        EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u) << "placed once, from the main thread";

        const TarvelKit::StagedPackage here = Stickers::stagePackage(c.piece, QStringLiteral("Piece"),
                                                                     TarvelKit::PieceKind::ornament, true,
                                                                     rig.shelf->installed(), temporary);
        EXPECT_GE(Raster::mainThreadDecodes(), before + (c.piece.strip ? 2 : 1)) << "the check decodes every picture";
    }
    EXPECT_TRUE(workFolders(temporary).isEmpty());
}

TEST(Stickers, MakingAPackage)
{
    StudioRig rig;
    const QString temporary = rig.folder.file(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    QImage still(512, 512, QImage::Format_RGBA8888_Premultiplied);
    still.fill(Qt::transparent);
    QPainter(&still).fillRect(QRect(50, 100, 400, 300), QColor(20, 120, 220));
    Stickers::Piece piece{still, std::nullopt};

    const ObjectID id = made(Stickers::makePackage(piece, QStringLiteral("Blue Box"),
                                                             TarvelKit::PieceKind::plant, false, *rig.shelf, {}, temporary));
    EXPECT_TRUE(id.rawValue.startsWith(QStringLiteral("me/blue-box-"))) << qPrintable(id.rawValue);
    const std::optional<TarvelKit::ObjectPackage> installed = rig.shelf->templateFor(id);
    ASSERT_TRUE(installed);
    const TarvelKit::ObjectManifest& manifest = installed->manifest;
    EXPECT_EQ(manifest.name.resolved({QStringLiteral("zh-Hans")}), QStringLiteral("Blue Box"));
    EXPECT_EQ(manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Blue Box"));
    EXPECT_EQ(manifest.tags, std::vector<QString>{QStringLiteral("plant")});
    EXPECT_NEAR(manifest.size.height, 0.8107, 1e-4);
    EXPECT_NEAR(manifest.size.foot, 2.0 / 304, 1e-9);
    EXPECT_TRUE(manifest.look.motion.empty());
    EXPECT_TRUE(manifest.look.clips.empty());
    EXPECT_TRUE(manifest.look.poses.empty());
    EXPECT_EQ(QImage(installed->root() + QStringLiteral("/look/still.png")).size(), QSize(404, 304));
    EXPECT_FALSE(QFileInfo::exists(installed->root() + QStringLiteral("/look/sheet.png")));
    EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u);
    EXPECT_TRUE(workFolders(temporary).isEmpty());

    // A second sticker of the same picture is a second package.
    const ObjectID second = made(Stickers::makePackage(piece, QStringLiteral("Blue Box"),
                                                                 TarvelKit::PieceKind::plant, false, *rig.shelf, {}, temporary));
    EXPECT_NE(second, id);

    // An install that fails places nothing and leaves no work folder.
    const std::size_t placed = rig.shelf->instances().size();
    const Stickers::Install failing = [](const TarvelKit::StagedPackage& staged) -> TarvelKit::ObjectPackage {
        EXPECT_TRUE(QFileInfo::exists(staged.folder() + QStringLiteral("/manifest.json")));
        throw TarvelKit::FileError(QStringLiteral("copy"), staged.folder(), ENOSPC);
    };
    EXPECT_THROW(made(Stickers::makePackage(piece, QStringLiteral("Blue Box"), TarvelKit::PieceKind::ornament, true, *rig.shelf,
                                                      failing, temporary)),
                 TarvelKit::FileError);
    EXPECT_EQ(rig.shelf->instances().size(), placed);
    EXPECT_TRUE(workFolders(temporary).isEmpty());
}

TEST(Stickers, AnimatedPictures)
{
    TempFolder folder;
    const NothingFound nothing;

    // A GIF: 12 frames of 0.2 s play at 5 a second.
    const QString gif = writeAnimation(folder.file(QStringLiteral("a.gif")), TestVideo::Container::gif, 12, 5, QSize(96, 64));
    const std::optional<Stickers::Frames> frames = Stickers::animationFrames(gif);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->images.size(), 12u);
    EXPECT_NEAR(frames->fps, 5, 1e-9);

    // 100 images of 0.01 s count 0.1 s each: 34 frames over 10 seconds.
    const QString fast = writeAnimation(folder.file(QStringLiteral("fast.gif")), TestVideo::Container::gif, 100, 100, QSize(32, 24));
    const std::optional<Stickers::Frames> sampled = Stickers::animationFrames(fast);
    ASSERT_TRUE(sampled);
    EXPECT_EQ(sampled->images.size(), 34u);
    EXPECT_NEAR(sampled->fps, 3.4, 1e-9);

    // A GIF of one image is a still.
    const QString single = writeAnimation(folder.file(QStringLiteral("one.gif")), TestVideo::Container::gif, 1, 5, QSize(96, 64));
    EXPECT_FALSE(Stickers::animationFrames(single));
    const std::optional<Stickers::Piece> still = Stickers::read(single, {}, nothing);
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->strip);

    // An APNG keeps its transparency: its frames stand on margins and are not cut out.
    const QString apng = writeAnimation(folder.file(QStringLiteral("a.png")), TestVideo::Container::apng, 8, 4, QSize(120, 80));
    const std::optional<Stickers::Frames> apngFrames = Stickers::animationFrames(apng);
    ASSERT_TRUE(apngFrames);
    EXPECT_EQ(apngFrames->images.size(), 8u);
    EXPECT_NEAR(apngFrames->fps, 4, 1e-9);
    const std::optional<Stickers::Piece> piece = Stickers::read(apng, {}, nothing);
    ASSERT_TRUE(piece);
    ASSERT_TRUE(piece->strip);
    EXPECT_EQ(piece->strip->frames.size(), 8u);
    // Cut to the block's 40 rows and 2 around them, and never enlarged past them.
    EXPECT_EQ(piece->still.height(), 40 + 4);
    EXPECT_EQ(piece->still.pixelColor(1, 1).alpha(), 0);
    EXPECT_GT(piece->still.pixelColor(piece->still.width() / 2, piece->still.height() / 2).alpha(), 200);

    // A plain PNG is no animation.
    const QString plain = writePicture(folder.file(QStringLiteral("plain.png")), true);
    EXPECT_FALSE(Stickers::animationFrames(plain));
}

// Large animations are reduced frame by frame as they are decoded: nothing of full size is kept.
TEST(Stickers, LargeAnimationFramesAreReducedAsDecoded)
{
    TempFolder folder;
    const QString gif = writeAnimation(folder.file(QStringLiteral("big.gif")), TestVideo::Container::gif, 38, 10,
                                       QSize(1600, 400), true);
    const std::optional<Stickers::Frames> frames = Stickers::animationFrames(gif);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->images.size(), 19u) << "every second of 38 images";
    EXPECT_NEAR(frames->fps, 19 / 3.8, 1e-9);
    // At most twice the cell height on the longer side: 1600 × 400 is held at 512 × 128.
    for (const QImage& frame : frames->images)
        EXPECT_EQ(frame.size(), QSize(2 * Stickers::cellHeight, Stickers::cellHeight / 2));
}

TEST(Stickers, Videos)
{
    TempFolder folder;
    const NothingFound nothing;
    struct Video {
        const char* name;
        int frames;
        int fps;
        std::optional<std::size_t> cells;
    };
    for (const Video& c : {Video{"2 s", 48, 24, 24}, Video{"0.1 s", 3, 30, 2}, Video{"10 s", 120, 12, 36}}) {
        SCOPED_TRACE(c.name);
        TestVideo video;
        video.size = QSize(64, 48);
        video.frameCount = c.frames;
        video.fpsNumerator = c.fps;
        video.frame = movingBlock(video.size, true);
        const QString path = folder.file(QString::fromLatin1(c.name) + QStringLiteral(".mp4"));
        video.write(path);
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, nothing);
        ASSERT_TRUE(piece);
        ASSERT_TRUE(piece->strip);
        EXPECT_EQ(piece->strip->frames.size(), *c.cells);
        EXPECT_NEAR(piece->strip->fps * double(c.frames) / c.fps, double(*c.cells), 1e-6) << "the loop lasts the video";
        // Cut to the block's 24 rows and 2 around them, and never enlarged past the video's own
        // pixels.
        EXPECT_EQ(piece->still.height(), 24 + 4);
        // The plain grey ground is taken away from every frame alike, the block kept whole.
        EXPECT_EQ(piece->still.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(piece->still.pixelColor(piece->still.width() - 1, piece->still.height() - 1).alpha(), 0);
        ASSERT_TRUE(piece->ink);
        EXPECT_GT(piece->still.pixelColor(piece->ink->center()).alpha(), 200);
    }
    // A sound is taken as a video and gives nothing.
    writeSoundOnlyMovie(folder.file(QStringLiteral("sound.wav")));
    EXPECT_FALSE(Stickers::read(folder.file(QStringLiteral("sound.wav")), {}, nothing));
    // A stopped reading gives nothing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(Stickers::read(folder.file(QStringLiteral("2 s.mp4")), stop.get_token(), nothing));
}

// A GIF and a video become stickers on the ledge with one looping clip on their sheet.
TEST(Stickers, AnAnimationOnTheLedge)
{
    StudioRig rig;
    const NothingFound nothing;
    const QString temporary = rig.folder.file(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    const QString gif = writeAnimation(rig.folder.file(QStringLiteral("wave.gif")), TestVideo::Container::gif, 6, 5,
                                       QSize(96, 64));
    const std::optional<Stickers::Piece> piece = Stickers::read(gif, {}, nothing);
    ASSERT_TRUE(piece);
    const ObjectID id = made(Stickers::makePackage(*piece, QStringLiteral("Wave"), TarvelKit::PieceKind::ornament,
                                                             true, *rig.shelf, {}, temporary));
    const std::optional<TarvelKit::ObjectPackage> installed = rig.shelf->templateFor(id);
    ASSERT_TRUE(installed);
    const TarvelKit::Look& look = installed->manifest.look;
    EXPECT_EQ(look.still, QStringLiteral("look/still.png"));
    EXPECT_EQ(look.poses, (std::map<QString, QString>{{QStringLiteral("rest"), QStringLiteral("look/still.png")}}));
    ASSERT_EQ(look.clips.count(QStringLiteral("loop")), 1u);
    const TarvelKit::Clip& loop = look.clips.at(QStringLiteral("loop"));
    EXPECT_EQ(loop.sheet, QStringLiteral("look/sheet.png"));
    EXPECT_EQ(loop.frames, piece->strip->frames);
    EXPECT_DOUBLE_EQ(loop.fps, 5);
    EXPECT_EQ(loop.span, TarvelKit::Clip::Span::loop(QStringLiteral("rest")));
    EXPECT_EQ(TarvelKit::readFile(installed->root() + QStringLiteral("/look/sheet.png")), piece->strip->sheet);
    EXPECT_EQ(QImage(installed->root() + QStringLiteral("/look/still.png")).size(), piece->still.size()) << "kept untrimmed";
    EXPECT_LE(piece->still.height(), 64) << "enlarged past the GIF's own pixels";
    EXPECT_EQ(look.motion, std::vector<TarvelKit::Motion>{TarvelKit::Motion::breathe});
    EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u);
}

namespace {

// A pipe under a picture's, an animation's or a movie's name is refused at once, without waiting
// for a writer: the worker that reads picked files is never held.
TEST(Stickers, APipeNamedLikeAPictureIsRefusedWithoutWaiting)
{
    TempFolder folder;
    for (const char* name : {"still.png", "moving.gif", "moving.webp", "clip.mp4"}) {
        SCOPED_TRACE(name);
        const QString pipe = folder.file(QString::fromLatin1(name));
        ASSERT_TRUE(NamedPipe::make(pipe));
        NamedPipe::Watch watch(pipe, std::chrono::seconds(10));
        const std::optional<Stickers::Piece> piece = Stickers::read(pipe, std::stop_token());
        EXPECT_TRUE(watch.stop()) << "waited for a writer";
        EXPECT_FALSE(piece);
    }
}

} // namespace

namespace {

// Frame i of `count`: a red ball of radius 8 bouncing on a white ground, its centre going from row
// `top` down to row `bottom` and back while it drifts to the right.
std::function<QImage(int)> bouncingBall(QSize size, int top, int bottom, int count)
{
    return [=](int i) {
        QImage image(size, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        const double phase = std::abs(std::sin(M_PI * i / count));
        const QPointF centre(20 + 2.0 * i, bottom - (bottom - top) * phase);
        painter.drawEllipse(centre, 8, 8);
        return image;
    };
}

// The cells of a strip's sheet.
std::vector<QImage> cellsOf(const FrameStripResult& strip)
{
    // A sheet of many cells is larger than the app lets itself decode; the test reads it whole.
    const ScopedDecodingAllowance allowance(256);
    const QImage sheet = QImage::fromData(strip.sheet, "PNG");
    std::vector<QImage> cells;
    for (const TarvelKit::FrameRect& r : strip.frames)
        cells.push_back(sheet.copy(QRect(int(r.x), int(r.y), int(r.width), int(r.height))));
    return cells;
}

// Whether no pixel along the image's border is visible.
bool clearBorder(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, 0).alpha() > 16 || image.pixelColor(x, image.height() - 1).alpha() > 16)
            return false;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(0, y).alpha() > 16 || image.pixelColor(image.width() - 1, y).alpha() > 16)
            return false;
    return true;
}

} // namespace

// A GIF of a ball bouncing on a white ground, high or low in its frame, becomes a sticker that
// stands on the ledge at the lowest row the ball reaches in any frame, with the ground taken away
// from every frame alike: no frame shows a box the others lack.
TEST(Stickers, ABouncingBallStandsOnTheLedgeWhereverItBounces)
{
    struct Case {
        const char* name;
        int top;
        int bottom;
    };
    for (const Case& c : {Case{"high in its frame", 12, 30}, Case{"low in its frame", 60, 86}}) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        const NothingFound nothing;
        const QString temporary = rig.folder.file(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        TestVideo video;
        video.container = TestVideo::Container::gif;
        video.frameCount = 16;
        video.fpsNumerator = 10;
        video.size = QSize(96, 96);
        video.frame = bouncingBall(video.size, c.top, c.bottom, video.frameCount);
        const QString gif = rig.folder.file(QStringLiteral("ball.gif"));
        video.write(gif);

        const std::optional<Stickers::Piece> piece = Stickers::read(gif, {}, nothing);
        ASSERT_TRUE(piece);
        ASSERT_TRUE(piece->strip);
        ASSERT_TRUE(piece->ink);
        const std::vector<QImage> cells = cellsOf(*piece->strip);
        ASSERT_EQ(cells.size(), 16u);
        std::optional<QRect> drawn;
        // The cells keep the GIF's own pixels: the rows the ball reaches and 2 around them.
        const int cellHeight = cells.front().height();
        EXPECT_LE(cellHeight, 96);
        for (const QImage& cell : cells) {
            EXPECT_EQ(cell.height(), cellHeight);
            EXPECT_TRUE(clearBorder(cell)) << "the white ground is gone from every frame";
            const std::optional<QRect> ball = Cutout::opaqueBounds(cell);
            ASSERT_TRUE(ball) << "every frame keeps its ball";
            EXPECT_NEAR(ball->width(), cells.front().width() * 16.0 / (16 + 4 + 2 * 15), 12) << "one ball, whole";
            drawn = drawn ? drawn->united(*ball) : *ball;
        }
        EXPECT_EQ(*piece->ink, *drawn) << "the box is what any frame draws";
        EXPECT_GE(drawn->bottom(), cellHeight - 1 - 16) << "trimmed to what is drawn";

        const ObjectID id =
            made(Stickers::makePackage(*piece, QStringLiteral("Ball"), TarvelKit::PieceKind::ornament, true,
                                                 *rig.shelf, {}, temporary));
        const std::optional<TarvelKit::ObjectPackage> installed = rig.shelf->templateFor(id);
        ASSERT_TRUE(installed);
        const TarvelKit::Size size = installed->manifest.size;
        EXPECT_NEAR(size.foot, double(cellHeight - (drawn->y() + drawn->height())) / cellHeight, 1e-9)
            << "it stands at the lowest row the ball reaches";
        EXPECT_LT(size.foot, 0.1);
        EXPECT_NEAR(size.height, 0.8 * cellHeight / drawn->height(), 1e-9);
        EXPECT_TRUE(TarvelKit::errors(installed->validate()).empty());
        EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u);
    }
}

namespace {

// Finds a centred subject in frames whose top-left pixel is bright, nothing in the others.
class FindsInBrightFrames final : public Segmenter {
public:
    QImage foregroundMask(const QImage& picture) const override
    {
        if (qRed(picture.pixel(0, 0)) < 128)
            return {};
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        QPainter(&mask).fillRect(QRect(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2),
                                 Qt::white);
        return mask;
    }
};

// A frame on a ground of many colours (no plain ground), its top-left pixel bright or dark.
QImage busyFrame(bool bright)
{
    QImage image(64, 48, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256));
    image.setPixelColor(0, 0, bright ? QColor(250, 250, 250) : QColor(10, 10, 10));
    return image;
}

} // namespace

// Frames on a ground that is not one colour are cut out one by one; a frame the cut-out finds
// nothing in is left out, never shown with its ground between cut ones; when fewer than two would
// be left, every frame stays as it is. Frames on a transparent ground stay as they are.
TEST(Stickers, EveryFrameOfAnAnimationIsCutAlike)
{
    const FindsInBrightFrames segmenter;
    std::vector<QImage> frames{busyFrame(true), busyFrame(false), busyFrame(true), busyFrame(true)};
    double fps = 8;
    Stickers::cutAlike(frames, fps, segmenter);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_DOUBLE_EQ(fps, 6) << "the loop lasts as long";
    for (const QImage& frame : frames) {
        EXPECT_TRUE(clearBorder(frame));
        EXPECT_EQ(Cutout::opaqueBounds(frame), QRect(16, 12, 32, 24));
    }

    std::vector<QImage> mostlyDark{busyFrame(false), busyFrame(true), busyFrame(false)};
    fps = 8;
    Stickers::cutAlike(mostlyDark, fps, segmenter);
    ASSERT_EQ(mostlyDark.size(), 3u);
    EXPECT_DOUBLE_EQ(fps, 8);
    for (const QImage& frame : mostlyDark)
        EXPECT_FALSE(clearBorder(frame)) << "all uncut alike";

    QImage clear(64, 48, QImage::Format_RGBA8888_Premultiplied);
    clear.fill(Qt::transparent);
    QPainter(&clear).fillRect(QRect(10, 10, 8, 8), Qt::red);
    std::vector<QImage> standing{clear, clear};
    Stickers::cutAlike(standing, fps, segmenter);
    ASSERT_EQ(standing.size(), 2u);
    EXPECT_EQ(standing[0], clear);
}
