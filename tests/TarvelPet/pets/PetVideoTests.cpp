// The pet's video: the frame choice, the sprite's place, drawn frames probed by pixel, the
// rendering through a recording sink (frame counts, pts, cancel, failure) and one real movie of
// each kind read back with libavformat.

#include "CardFixtures.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "pets/PetVideo.h"
#include "pets/PetVideoExport.h"
#include "pictures/Raster.h"
#include "platform/FakeVideoSink.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}


namespace {

// One flat colour, so a probe anywhere inside the drawn picture gives the same answer however far
// the picture was scaled.
QImage videoTestSolid(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Each picture has a colour of its own: a red still, a blue photo, and green, magenta and cyan
// icons. A single pixel then tells which layer lies on top there. There is no clip or sheet, so
// the pet is drawn from its still.
PetVideo::Artwork videoTestArtwork()
{
    PetVideo::Artwork art;
    art.still = videoTestSolid(QSize(200, 300), Qt::red);
    art.photo = videoTestSolid(QSize(400, 300), Qt::blue);
    art.name = QStringLiteral("Mochi");
    art.title = QStringLiteral("Your cat, on your desktop.");
    art.watermark = QStringLiteral("TarvelPet \u00B7 example.test");
    art.icons = {videoTestSolid(QSize(128, 128), Qt::green), videoTestSolid(QSize(128, 128), Qt::magenta),
                 videoTestSolid(QSize(128, 128), Qt::cyan)};
    return art;
}

::testing::AssertionResult videoNear(QImage image, QPoint at, QColor wanted, int tolerance = 4)
{
    // Each channel is compared on its own. The tolerance takes up the rounding of blended and
    // scaled colours to 8 bits, and a failure names the point and both colours.
    const QColor got = image.pixelColor(at);
    if (std::abs(got.red() - wanted.red()) <= tolerance && std::abs(got.green() - wanted.green()) <= tolerance
        && std::abs(got.blue() - wanted.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") " << got.name().toStdString()
                                         << ", wanted " << wanted.name().toStdString();
}

// Plain source-over mixing on an opaque ground. White at 0.75 over a red channel of 0.96 gives
// 0.75 + 0.24 = 0.99.
QColor videoMix(QColor over, QColor under, double opacity)
{
    return QColor::fromRgbF(float(over.redF() * opacity + under.redF() * (1 - opacity)),
                            float(over.greenF() * opacity + under.greenF() * (1 - opacity)),
                            float(over.blueF() * opacity + under.blueF() * (1 - opacity)));
}

// The expected scene colours are written out here rather than read from the drawing code, so a
// change of colour there shows up as a failed probe.
const QColor videoBackground = QColor::fromRgbF(0.96f, 0.95f, 0.92f);
const QColor videoLedge = QColor::fromRgbF(0.65f, 0.48f, 0.33f);

// At the default of one frame a second the frame index is simply the whole seconds passed: 0.5 s
// shows frame 0 and 1.5 s shows frame 1.
TarvelKit::Clip videoTestClip(std::vector<TarvelKit::FrameRect> frames, double fps = 1)
{
    TarvelKit::Clip clip;
    clip.sheet = QStringLiteral("look/walk.png");
    clip.frames = std::move(frames);
    clip.fps = fps;
    clip.span = TarvelKit::Clip::Span::loop(QStringLiteral("stand"));
    return clip;
}

// Hidden files are listed too, because the working file's name starts with a dot; without that
// flag a leftover would go unseen.
QStringList videoFolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file that cannot be opened reads as empty, so a comparison with the expected content fails
// instead of needing a check of its own.
QByteArray videoTestRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PetVideoKinds, WordsLengthsAndFrames)
{
    EXPECT_EQ(PetVideo::word(PetVideo::Kind::reveal), QStringLiteral("reveal"));
    EXPECT_EQ(PetVideo::word(PetVideo::Kind::life), QStringLiteral("life"));
    // Both counts follow from 24 frames a second: 8 s × 24 = 192 for a reveal and 10 s × 24 = 240
    // for a life video.
    EXPECT_EQ(PetVideo::frameCount(PetVideo::Kind::reveal), 192);
    EXPECT_EQ(PetVideo::frameCount(PetVideo::Kind::life), 240);
    const VideoFormat format = PetVideo::format();
    EXPECT_EQ(format.size, QSize(720, 1280));
    EXPECT_EQ(format.fpsNumerator, 24);
    EXPECT_EQ(format.fpsDenominator, 1);
    EXPECT_EQ(format.bitRate, 4'000'000);
    EXPECT_EQ(format.encoder, QStringLiteral("libx264"));
    EXPECT_EQ(format.pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_TRUE(format.bt709);
}

// The index is the whole part of fps × time, wrapped around the frame count: 24 × 10 = 240, and
// 240 % 7 = 2. A rate that is zero, negative or not a number counts as 1, and a clip without
// frames gives 0.
TEST(PetVideoFrames, ClipFrameTable)
{
    const double huge = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // The product must fit a signed 64-bit index before it is converted. 2^62 fits and wraps
        // to 4 among 5 frames; 2^63 does not and gives frame 0. The last row needs exactly 245
        // from 30 × 196 / 24, although 196 / 24 has no exact binary value and plain truncation
        // could land on 244.
        double fps, time;
        qint64 count, wanted;
    } cases[] = {
        {"fps 0 plays one frame a second", 0, 2.5, 4, 2},
        {"negative fps too", -3, 3.9, 4, 3},
        {"not a number too", nan, 1.2, 4, 1},
        {"12 fps: frame 0 over two video frames", 12, 1.0 / 24, 8, 0},
        {"12 fps: frame 1 at the third", 12, 2.0 / 24, 8, 1},
        {"24 fps wraps around the count", 24, 10.0, 7, 240 % 7},
        {"a huge fps shows frame 0", huge, 1.0, 5, 0},
        {"2^63 exactly is past the range", 9223372036854775808.0, 1.0, 5, 0},
        {"just inside the range", 4611686018427387904.0, 1.0, 5, 4611686018427387904LL % 5},
        {"no frames", 24, 3.0, 0, 0},
        {"a video frame on a sprite frame's start shows it", 30, 196.0 / 24, 1000, 245},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PetVideo::clipFrame(c.fps, c.time, c.count), c.wanted) << c.what;
}

TEST(PetVideoFrames, SpritePlacementTable)
{
    using TarvelKit::FrameRect;
    TarvelKit::Clip plain = videoTestClip({FrameRect(0, 0, 100, 50)});
    TarvelKit::Clip placed = videoTestClip({FrameRect(0, 0, 10, 10), FrameRect(10, 0, 20, 10)});
    // The box is 50 × 20, so the scale is min(540 / 50, 500 / 20) = 10.8, bound by the width.
    placed.box = TarvelKit::FrameSize(50, 20);
    // Where each cut sits inside the box. The second is 30 to the right and 10 down, so its bottom
    // meets the box's bottom and the sprite stands on the ledge; the first ends 10 above it.
    placed.places = std::vector<FrameRect>{FrameRect(0, 0, 10, 10), FrameRect(30, 10, 20, 10)};
    // A copy, so that the third place added next leaves the clip above with its two. Three places
    // for two frames cannot be matched up, and the frames are then laid out from the box's corner.
    TarvelKit::Clip mismatched = placed;
    mismatched.places->push_back(FrameRect(0, 0, 50, 20));
    // The cut starts at 500, far beyond the 100 × 100 sheet the loop below passes in.
    TarvelKit::Clip outside = videoTestClip({FrameRect(500, 500, 10, 10)});

    struct Case {
        const char* what;
        // A reference to one of the clips above, which therefore have to outlive the table.
        const TarvelKit::Clip& clip;
        PetVideo::Kind kind;
        // Video time, not clip time. At one frame a second a life video shows frame 1 at 1.0 s,
        // while a reveal at 4.4 s is only 0.9 s into its clip and still shows frame 0.
        double t;
        // Empty means that no placement at all is expected; the target is then not looked at.
        std::optional<QRect> cut;
        // In pixels counted down from the top. The ledge's upper edge is 347 above the bottom, so
        // a sprite 270 high standing on it starts at 1280 - 347 - 270 = 663.
        QRectF target;
    } cases[] = {
        // s = min(540 / 100, 500 / 50) = 5.4; the frame's bottom on the ledge, its middle at 360.
        {"one frame, no box", plain, PetVideo::Kind::life, 0, QRect(0, 0, 100, 50), QRectF(90, 1280 - 347 - 270, 540, 270)},
        // Union (0, 0, 50, 20): s = 10.8; place 1 is (30, 10, 20, 10).
        {"places of the frames' count", placed, PetVideo::Kind::life, 1.0, QRect(10, 0, 20, 10),
         QRectF(360 + 10.8 * (30 - 25), 1280 - 347 - 108, 216, 108)},
        // The places ignored: union = the box, place = (0, 0, 20, 10), 10 above the box's bottom.
        {"places of another count", mismatched, PetVideo::Kind::life, 1.0, QRect(10, 0, 20, 10),
         QRectF(90, 1280 - (347 + 108) - 108, 216, 108)},
        {"reveal: the clip starts at 3.5 s", placed, PetVideo::Kind::reveal, 4.4, QRect(0, 0, 10, 10),
         QRectF(360 + 10.8 * (0 - 25), 1280 - (347 + 108) - 108, 108, 108)},
        {"reveal at 4.5 s: frame 1", placed, PetVideo::Kind::reveal, 4.5, QRect(10, 0, 20, 10),
         QRectF(414, 1280 - 347 - 108, 216, 108)},
        {"a cut outside the sheet", outside, PetVideo::Kind::life, 0, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto placement = PetVideo::spritePlacement(c.clip, QSize(100, 100), c.kind, c.t);
        // Once both sides agree on whether there is a placement, a missing one below is an
        // expected one and the row is finished.
        ASSERT_EQ(placement.has_value(), c.cut.has_value()) << c.what;
        if (!placement)
            continue;
        EXPECT_EQ(placement->cut, *c.cut) << c.what;
        EXPECT_NEAR(placement->target.x(), c.target.x(), 1e-9) << c.what;
        EXPECT_NEAR(placement->target.y(), c.target.y(), 1e-9) << c.what;
        EXPECT_NEAR(placement->target.width(), c.target.width(), 1e-9) << c.what;
        EXPECT_NEAR(placement->target.height(), c.target.height(), 1e-9) << c.what;
    }
    // With no frames there is nothing to cut, whatever the time, so the answer is empty rather
    // than a zero-sized placement.
    EXPECT_FALSE(PetVideo::spritePlacement(videoTestClip({}), QSize(100, 100), PetVideo::Kind::life, 1));
}

TEST(PetVideoFrames, ChosenClipTable)
{
    // Builds a look whose clips have a name and a span and nothing else, so the choice in these
    // rows can rest on those two alone.
    auto look = [](std::vector<std::pair<QString, TarvelKit::Clip::Span>> clips) {
        TarvelKit::Look l;
        for (auto& [name, span] : clips) {
            TarvelKit::Clip clip;
            clip.span = span;
            l.clips[name] = clip;
        }
        return l;
    };
    using Span = TarvelKit::Clip::Span;
    const Span loop = Span::loop(QStringLiteral("stand"));
    const Span once = Span::once(QStringLiteral("stand"));
    // A transition leads from one pose to another, so it is passed over even when its name sorts
    // first; loops and single plays both qualify.
    const Span turn = Span::transition(QStringLiteral("stand"), QStringLiteral("sit"));
    struct Case {
        const char* what;
        TarvelKit::Look look;
        // The first qualifying name in plain character order, in which capitals come before small
        // letters: "Wave" beats "idle".
        std::optional<QString> wanted;
    } cases[] = {
        {"no clips", look({}), std::nullopt},
        {"transitions only", look({{"sit-down", turn}, {"a-stand-up", turn}}), std::nullopt},
        {"walk and idle: idle", look({{"walk", loop}, {"idle", loop}}), QStringLiteral("idle")},
        {"capitals sort first", look({{"idle", loop}, {"Wave", once}}), QStringLiteral("Wave")},
        {"a transition before a once", look({{"a", turn}, {"b", once}}), QStringLiteral("b")},
    };
    for (const Case& c : cases) {
        const auto chosen = PetVideo::chosenClip(c.look);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->first) : std::nullopt, c.wanted) << c.what;
    }
}

TEST(PetVideoFrames, ProposedFileNames)
{
    EXPECT_EQ(PetVideo::proposedFileName(QStringLiteral("Mochi"), QStringLiteral("mochi"), PetVideo::Kind::reveal),
              QStringLiteral("Mochi \u00B7 TarvelPet \u00B7 reveal.mp4"));
    EXPECT_EQ(PetVideo::proposedFileName(QStringLiteral("Mochi"), QStringLiteral("mochi"), PetVideo::Kind::life),
              QStringLiteral("Mochi \u00B7 TarvelPet \u00B7 life.mp4"));
    // A name others supplied never names another folder.
    for (const QString& name : {QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral("..")}) {
        // The name may be changed to make it usable, but the ending must survive whole, so the
        // kind and the mp4 extension are still there after the clean-up.
        const QString proposed = PetVideo::proposedFileName(name, QStringLiteral("pet"), PetVideo::Kind::life);
        EXPECT_FALSE(proposed.contains(u'/')) << proposed.toStdString();
        EXPECT_FALSE(proposed.startsWith(QLatin1String(".."))) << proposed.toStdString();
        EXPECT_TRUE(proposed.endsWith(QStringLiteral(" \u00B7 TarvelPet \u00B7 life.mp4")));
    }
}

TEST(PetVideoDrawing, LifeFrameProbes)
{
    const QImage image = PetVideo::frame(videoTestArtwork(), PetVideo::Kind::life, 0);
    ASSERT_EQ(image.size(), QSize(720, 1280));
    // Keeps the drawn frame as a picture to look at when a probe fails; a picture that cannot be
    // saved fails the test as well.
    EXPECT_TRUE(image.save(UiProbes::shotPath(QStringLiteral("pet-video"), QStringLiteral("life-0"))));
    // Probes count y from the top while the layout counts it from the bottom. The ledge from 335
    // to 347 up therefore covers 933 to 945 down, and 939 is its middle.
    EXPECT_TRUE(videoNear(image, {10, 10}, videoBackground));
    EXPECT_TRUE(videoNear(image, {60, 939}, videoLedge));       // the ledge (48, 335, 624, 12) y-up
    EXPECT_TRUE(videoNear(image, {185, 1010}, videoMix(Qt::white, videoBackground, 0.75))); // the dock, no icon
    // Each probe lies 32 right of an icon's left edge: 215 + 32 = 247, then 100 further for each
    // next icon.
    EXPECT_TRUE(videoNear(image, {247, 1009}, Qt::green));  // icons at x 215, 315, 415
    EXPECT_TRUE(videoNear(image, {347, 1009}, Qt::magenta));
    EXPECT_TRUE(videoNear(image, {447, 1009}, Qt::cyan));
    // Still on the dock but past the third icon, so the dock's own mix of white and background
    // shows again.
    EXPECT_TRUE(videoNear(image, {510, 1009}, videoMix(Qt::white, videoBackground, 0.75)));
    EXPECT_TRUE(videoNear(image, {587, 387}, Qt::blue));    // the inset, upper right
    EXPECT_TRUE(videoNear(image, {360, 800}, Qt::red));     // the still, standing on the ledge
    // The still's feet: 925 is just above the ledge's top at 933, and 940 just below it. Red
    // followed by the ledge's colour shows that the still rests on the ledge without covering it.
    EXPECT_TRUE(videoNear(image, {360, 925}, Qt::red));
    EXPECT_TRUE(videoNear(image, {360, 940}, videoLedge));
    // 200 × 300 grows by 500 / 300 to about 333 × 500, which centred on 360 begins near x 193; 150
    // is clear of it.
    EXPECT_TRUE(videoNear(image, {150, 800}, videoBackground));  // the still is 333 wide, centred
}

TEST(PetVideoDrawing, MissingIconsCloseUp)
{
    PetVideo::Artwork art = videoTestArtwork();
    // With the middle icon gone the cyan one moves into its place, and the third place shows bare
    // dock instead of a gap in the middle.
    art.icons.removeAt(1);
    const QImage image = PetVideo::frame(art, PetVideo::Kind::life, 0);
    EXPECT_TRUE(videoNear(image, {247, 1009}, Qt::green));
    EXPECT_TRUE(videoNear(image, {347, 1009}, Qt::cyan));
    EXPECT_TRUE(videoNear(image, {447, 1009}, videoMix(Qt::white, videoBackground, 0.75)));
}

TEST(PetVideoDrawing, RevealTimelineProbes)
{
    const PetVideo::Artwork art = videoTestArtwork();
    // The scaled still begins near x 193, so at x 100 the photo has nothing but background behind
    // or in front of it.
    const QPoint photoOnly(100, 450); // inside the photo's box, beside the still
    const QPoint ledgePoint(60, 939);
    struct Case {
        double t;
        // The two opacities add up to 1 in each row: the photo holds until 2.5 s, then gives way
        // evenly to the scene until 3.5 s, which makes it half and half at 3.0 s.
        double photo, scene;
    } cases[] = {{0, 1, 0}, {2.5, 1, 0}, {3.0, 0.5, 0.5}, {3.5, 0, 1}, {7.9, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_DOUBLE_EQ(PetVideo::photoOpacity(PetVideo::Kind::reveal, c.t), c.photo);
        EXPECT_DOUBLE_EQ(PetVideo::sceneOpacity(PetVideo::Kind::reveal, c.t), c.scene);
        const QImage image = PetVideo::frame(art, PetVideo::Kind::reveal, c.t);
        EXPECT_TRUE(image.save(UiProbes::shotPath(QStringLiteral("pet-video"), QStringLiteral("reveal-%1").arg(c.t))));
        // Photo and ledge are probed where the other is not drawn, so each colour is a mix of one
        // layer with the background and tests one opacity.
        EXPECT_TRUE(videoNear(image, photoOnly, videoMix(Qt::blue, videoBackground, c.photo)));
        EXPECT_TRUE(videoNear(image, ledgePoint, videoMix(videoLedge, videoBackground, c.scene)));
        EXPECT_TRUE(videoNear(image, {587, 387}, videoBackground)); // no inset in a reveal
    }
}

TEST(PetVideoDrawing, ClipFrameDrawnFromTheSheet)
{
    PetVideo::Artwork art = videoTestArtwork();
    QImage sheet(200, 100, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, 100, 100), Qt::darkGreen);
    painter.fillRect(QRect(100, 0, 100, 100), Qt::darkBlue);
    // The painting has to be ended before the image is handed on, as a painter still active on it
    // would hold the picture while it is shared.
    painter.end();
    art.sheet = sheet;
    art.clip = videoTestClip({TarvelKit::FrameRect(0, 0, 100, 100), TarvelKit::FrameRect(100, 0, 100, 100)});
    // s = 5: a 500 × 500 square from x 110, bottom on the ledge.
    EXPECT_TRUE(videoNear(PetVideo::frame(art, PetVideo::Kind::life, 0.5), {360, 700}, Qt::darkGreen));
    // At 1.5 s the second half of the sheet fills the same square. The probe at x 120 is 10 inside
    // its left edge, so the cut is moved to the pet's place and not drawn at its own offset in the
    // sheet.
    EXPECT_TRUE(videoNear(PetVideo::frame(art, PetVideo::Kind::life, 1.5), {360, 700}, Qt::darkBlue));
    EXPECT_TRUE(videoNear(PetVideo::frame(art, PetVideo::Kind::life, 1.5), {120, 700}, Qt::darkBlue));
    // A cut outside the sheet: no pet at all in that frame, not the still.
    art.clip = videoTestClip({TarvelKit::FrameRect(400, 0, 100, 100)});
    EXPECT_TRUE(videoNear(PetVideo::frame(art, PetVideo::Kind::life, 0), {360, 800}, videoBackground));
    // No sheet: the breathing still.
    art.sheet = QImage();
    // The clip is still set here. The missing sheet alone brings the still back, unlike the bad
    // cut above, which leaves the place empty.
    EXPECT_TRUE(videoNear(PetVideo::frame(art, PetVideo::Kind::life, 0), {360, 800}, Qt::red));
}

TEST(PetVideoDrawing, LongLinesAreScaledIntoTheWidth)
{
    PetVideo::Artwork art = videoTestArtwork();
    // Eighty wide letters are far too long for the frame at the normal size, so the line has to
    // shrink to fit.
    art.name = QString(80, u'W');
    // Title and watermark are emptied so that the ink measured below can only be the name's.
    art.title.clear();
    art.watermark.clear();
    const QImage image = PetVideo::frame(art, PetVideo::Kind::reveal, 8);
    // The name's line: baseline y' = 250; its ink spans the 672 points between 24 and 696.
    int left = 720, right = -1;
    // Starting from left = 720 and right = -1, a frame without any ink fails the bounds below
    // instead of passing. The wide tolerance of 24 leaves out the faintest edge pixels of the
    // letters.
    for (int y = 200; y < 260; ++y)
        for (int x = 0; x < 720; ++x)
            if (!videoNear(image, {x, y}, videoBackground, 24)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The outer bounds allow 2 pixels beyond 24 and 696. The inner ones, 40 and 680, make sure the
    // line was not shrunk further than it had to be.
    EXPECT_GE(left, 22);
    EXPECT_LE(left, 40);
    EXPECT_LE(right, 698);
    EXPECT_GE(right, 680);
}

TEST(PetVideoDrawing, TextInNimbusSans)
{
    // QFontInfo describes the face actually found on this machine, not the one asked for, so a
    // missing font or a silent substitute fails here.
    const QFontInfo face(PetVideo::textFont(40));
    EXPECT_TRUE(face.family().startsWith(QLatin1String("Nimbus Sans"))) << face.family().toStdString();
    EXPECT_EQ(face.pixelSize(), 40);
}

TEST(PetVideoDrawing, BreathingStill)
{
    // H = 500 × (1 + 0.012 sin(π t / 1.7)): the tallest at 0.85 s, 506 high.
    // A tall still is bound by the height, a wide one by the 540 width.
    const QRectF top = PetVideo::stillRect(QSizeF(200, 500), 0.85);
    // At 0.85 s the sine is sin(π / 2) = 1, so the height is 500 × 1.012 = 506, and the width
    // follows in proportion to 202.4.
    EXPECT_NEAR(top.height(), 506, 1e-9);
    EXPECT_NEAR(top.width(), 200 * 506.0 / 500, 1e-9);
    EXPECT_NEAR(top.bottom(), 1280 - 347, 1e-9);
    EXPECT_NEAR(top.center().x(), 360, 1e-9);
    const QRectF rest = PetVideo::stillRect(QSizeF(200, 500), 1.7);
    // Half a wave later the sine is back at 0 and the still at its resting height of 500.
    EXPECT_NEAR(rest.height(), 500, 1e-9);
    // 1080 is halved to fit 540, which makes the height 250, well under the breathing limit. A
    // still bound by its width therefore does not change size, even at the peak.
    const QRectF wide = PetVideo::stillRect(QSizeF(1080, 500), 0.85);
    EXPECT_NEAR(wide.width(), 540, 1e-9);
    EXPECT_NEAR(wide.height(), 250, 1e-9);
    EXPECT_NEAR(wide.x(), 90, 1e-9);
}

// ---- rendering through a sink -------------------------------------------------------------------

TEST(PetVideoRender, FakeSinkFramesAndPts)
{
    for (const PetVideo::Kind kind : {PetVideo::Kind::reveal, PetVideo::Kind::life}) {
        TempFolder folder;
        const QString destination = folder.file(QStringLiteral("out.mp4"));
        // Shared with the sink, so what the sink was given can be read here after the rendering.
        auto record = std::make_shared<FakeVideoSink::Record>();
        // Just frame 0 is kept as a picture, while the numbering of the whole video is still
        // recorded.
        record->keep = {0};
        FakeVideoSink sink(record);
        std::vector<int> progress;
        PetVideo::render(videoTestArtwork(), destination, kind, sink, {}, [&](int done) { progress.push_back(done); });
        const int n = PetVideo::frameCount(kind);
        // Checked first because the loop indexes up to n - 1. Each pts is the frame's own number,
        // so at 24 frames a second frame 48 is due at 2 s.
        ASSERT_EQ(record->pts.size(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(record->pts[i], i);
        EXPECT_TRUE(record->finished);
        // The callback is called once per frame with the number done so far, and so ends on the
        // full count.
        EXPECT_EQ(int(progress.size()), n);
        EXPECT_EQ(progress.back(), n);
        // The working file was hidden beside the destination, and renamed onto it.
        EXPECT_TRUE(QFileInfo(record->path).fileName().startsWith(QLatin1String(".tarvel-")));
        EXPECT_TRUE(record->path.endsWith(QLatin1String(".mp4")));
        // The same folder as the destination means the final rename stays within one file system
        // and moves the file rather than copying it.
        EXPECT_EQ(QFileInfo(record->path).absolutePath(), folder.path());
        // The text the fake sink leaves in its file. Finding it under the destination's name shows
        // that the sink's own file was moved there, and the listing below shows that nothing
        // stayed behind.
        EXPECT_EQ(videoTestRead(destination), QByteArray("begun finished"));
        EXPECT_EQ(videoFolderEntries(folder.path()), QStringList{QStringLiteral("out.mp4")});
        EXPECT_EQ(record->format.size, QSize(720, 1280));
        ASSERT_EQ(record->kept.size(), 1);
        EXPECT_TRUE(videoNear(record->kept[0], {10, 10}, videoBackground));
    }
}

TEST(PetVideoRender, SavingOverAFileReplacesIt)
{
    TempFolder folder;
    const QString destination = folder.write(QStringLiteral("old.mp4"), "an older video");
    auto record = std::make_shared<FakeVideoSink::Record>();
    FakeVideoSink sink(record);
    // The progress callback is left out here; rendering works without one.
    PetVideo::render(videoTestArtwork(), destination, PetVideo::Kind::reveal, sink, {});
    EXPECT_EQ(videoTestRead(destination), QByteArray("begun finished"));
    EXPECT_EQ(videoFolderEntries(folder.path()), QStringList{QStringLiteral("old.mp4")});
}

TEST(PetVideoRender, FailuresAndStopsLeaveTheDestinationAsItWas)
{
    struct Case {
        const char* what;
        bool oldFile;
        // The frame at which the sink throws. 50 is in the middle of the video and 0 is the very
        // first append, before any frame has been written.
        std::optional<int> failAt;
        std::optional<int> stopAt;
    } cases[] = {
        {"a failing frame, nothing there before", false, 50, std::nullopt},
        {"a failing frame keeps an older video", true, 50, std::nullopt},
        {"a failing first frame", true, 0, std::nullopt},
        {"stopped midway", false, std::nullopt, 10},
        {"stopped over an older video", true, std::nullopt, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const QString destination = folder.file(QStringLiteral("pet.mp4"));
        if (c.oldFile)
            folder.write(QStringLiteral("pet.mp4"), "an older video");
        auto record = std::make_shared<FakeVideoSink::Record>();
        record->failAt = c.failAt;
        std::stop_source stop;
        if (c.stopAt)
            record->beforeFrame = [&, at = *c.stopAt](int i) {
                // The stop comes from inside the sink while it is handling this frame, so the
                // renderer can notice it only after the append returns.
                if (i == at)
                    stop.request_stop();
            };
        FakeVideoSink sink(record);
        bool failed = false, stopped = false;
        try {
            PetVideo::render(videoTestArtwork(), destination, PetVideo::Kind::life, sink, stop.get_token());
        } catch (const VideoSinkError&) {
            // The two ends are caught by their own types, because a stop is not a failure and must
            // reach the caller as something else.
            failed = true;
        } catch (const PetVideo::Stopped&) {
            stopped = true;
        }
        EXPECT_EQ(failed, c.failAt.has_value());
        EXPECT_EQ(stopped, c.stopAt.has_value());
        if (c.stopAt) {
            // Stopping at frame 10 leaves 11 entries, 0 to 10: the frame being written is
            // completed and no other begins.
            EXPECT_EQ(record->pts.size(), *c.stopAt + 1); // the frame in hand is the last one
        }
        // Neither a failure nor a stop may finish the movie, since a finished file is what gets
        // renamed onto the destination.
        EXPECT_FALSE(record->finished);
        EXPECT_EQ(videoFolderEntries(folder.path()),
                  c.oldFile ? QStringList{QStringLiteral("pet.mp4")} : QStringList{}); // no working file left
        if (c.oldFile) {
            // The older video is compared by content, as a replaced file of the same name would
            // pass the listing above.
            EXPECT_EQ(videoTestRead(destination), QByteArray("an older video"));
        }
    }
}

TEST(PetVideoRender, AFolderThatCannotBeWrittenFails)
{
    auto record = std::make_shared<FakeVideoSink::Record>();
    FakeVideoSink sink(record);
    // The folder does not exist, so the working file cannot be created. The error has the same
    // type as a failing encoder's, and callers need to catch only one.
    EXPECT_THROW(PetVideo::render(videoTestArtwork(), QStringLiteral("/nonexistent-folder/pet.mp4"), PetVideo::Kind::life, sink, {}),
                 VideoSinkError);
}

// One real movie of each kind, read back.
TEST(PetVideoRender, RealMoviesReadBack)
{
    struct Case {
        PetVideo::Kind kind;
        // One packet per video frame: 192 packets at 24 a second are 8 s.
        int packets;
        double seconds;
    } cases[] = {{PetVideo::Kind::reveal, 192, 8}, {PetVideo::Kind::life, 240, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(PetVideo::word(c.kind).toStdString());
        TempFolder folder;
        const QString destination = folder.file(QStringLiteral("pet.mp4"));
        bool done = false;
        std::exception_ptr failure;
        // The coroutine works on this scope's locals by reference, so the test has to wait for the
        // done flag before it leaves the loop's body.
        auto run = [&]() -> QCoro::Task<> {
            try {
                QCoro::Task<> rendering =
                    PetVideo::renderInBackground(videoTestArtwork(), destination, c.kind, FFmpegVideoSink::factory());
                co_await std::move(rendering);
            } catch (...) {
                // Kept for a check outside, because the ASSERT macros return with a plain return
                // statement, which a coroutine does not allow.
                failure = std::current_exception();
            }
            done = true;
        };
        run();
        // Waiting this way keeps the event loop running, which the background work needs to come
        // back to this thread. The limit is generous because a real encoder does the work.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
        ASSERT_FALSE(failure);
        EXPECT_EQ(videoFolderEntries(folder.path()), QStringList{QStringLiteral("pet.mp4")});

        AVFormatContext* format = nullptr;
        // Given a null pointer, the call allocates the context itself; it is released by
        // avformat_close_input at the end.
        ASSERT_EQ(avformat_open_input(&format, QFile::encodeName(destination).constData(), nullptr, nullptr), 0);
        // Reads far enough into the file to fill in stream details and the duration that are
        // checked below.
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        ASSERT_EQ(format->nb_streams, 1u); // no sound
        const AVStream* stream = format->streams[0];
        EXPECT_EQ(stream->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(stream->codecpar->width, 720);
        EXPECT_EQ(stream->codecpar->height, 1280);
        EXPECT_EQ(stream->codecpar->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(stream->codecpar->color_space, AVCOL_SPC_BT709);
        // The duration is in units of 1 / AV_TIME_BASE seconds. The 0.05 s allowed is slightly
        // more than one frame, 1 / 24 = 0.042 s.
        EXPECT_NEAR(double(format->duration) / AV_TIME_BASE, c.seconds, 0.05);
        AVPacket* packet = av_packet_alloc();
        int packets = 0;
        while (av_read_frame(format, packet) >= 0) {
            ++packets;
            // Each packet read holds a reference to its data, which must be given back before the
            // next one is read into the same packet.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        EXPECT_EQ(packets, c.packets);
    }
}

// ---- gathering and exporting --------------------------------------------------------------------

namespace {

// Stands in for the dialog, the file manager and the event reporting around an export, and records
// what each was told. A test sets the answer or the record first, runs the export, then reads the
// lists. The environment's functions point back at the rig, so it must outlive them and stay where
// it is.
struct VideoExportRig {
    // Comes before the pet, whose folder is made inside it: members are built in this order and
    // destroyed in the reverse one.
    TempFolder folder;
    TarvelKit::ObjectPackage mochi = cardtest::pet(folder.file(QStringLiteral("Objects")), QStringLiteral("mochi"),
                                                   QStringLiteral("Mochi"));
    // What the save dialog returns. Left empty it stands for a cancelled dialog; it is read when
    // the dialog is asked, so a test may set it late.
    std::optional<QString> answer;
    QStringList asked, revealed;
    QList<std::pair<QString, QVariantMap>> events;
    std::shared_ptr<FakeVideoSink::Record> record = std::make_shared<FakeVideoSink::Record>();

    PetVideoEnvironment environment()
    {
        PetVideoEnvironment e;
        e.chooseLocation = [this](const QString& proposed) {
            asked << proposed;
            return answer;
        };
        e.reveal = [this](const QString& path) { revealed << path; };
        e.capture = [this](const QString& event, const QVariantMap& properties) { events.append({event, properties}); };
        e.sinks = FakeVideoSink::factory(record);
        // A fixed language and site text, so the artwork's wording does not depend on the
        // machine's settings.
        e.sources = [] { return PetVideo::ArtworkSources{{QStringLiteral("en")}, {}, QStringLiteral("example.test")}; };
        return e;
    }

    // A reveal needs this picture in the pet's source folder; a life video is made without it as
    // well.
    void addPhoto() { writeTestFile(mochi.root() + QStringLiteral("/source/photo.png"), pngBytes(cardtest::disk(80, Qt::blue))); }

    // Runs an export to its end; its outcome or its failure.
    std::optional<bool> run(PetVideo::Kind kind, std::exception_ptr& failure)
    {
        // Three ends can be told apart: true for a saved video, false for a cancelled dialog, and
        // empty with the failure set when the export threw.
        std::optional<bool> outcome;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                QCoro::Task<bool> exporting = PetVideo::exportVideo(mochi, kind, environment());
                outcome = co_await std::move(exporting);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        task();
        // A function that returns a value cannot use the ASSERT macros, so the timeout is recorded
        // as a failure and the outcome goes back empty.
        if (!QTest::qWaitFor([&] { return done; }, 60000))
            ADD_FAILURE() << "the export did not end";
        return outcome;
    }
};

} // namespace

TEST(PetVideoExport, ArtworkOfAPet)
{
    VideoExportRig rig;
    // Gathered on the main thread, every picture decoded on a worker.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    EXPECT_THROW(PetVideo::artwork(rig.mochi, PetVideo::Kind::reveal, {}), RasterError); // no photo
    const PetVideo::Artwork life = PetVideo::artwork(rig.mochi, PetVideo::Kind::life, {{QStringLiteral("en")}, {}, QStringLiteral("example.test")});
    EXPECT_FALSE(life.still.isNull());
    // The same missing photo that stops a reveal is accepted for a life video, which simply has
    // none to show.
    EXPECT_TRUE(life.photo.isNull());
    EXPECT_FALSE(life.clip);
    EXPECT_EQ(life.name, QStringLiteral("Mochi"));
    EXPECT_EQ(life.watermark, QStringLiteral("TarvelPet \u00B7 example.test"));
    rig.addPhoto();
    const PetVideo::Artwork reveal = PetVideo::artwork(rig.mochi, PetVideo::Kind::reveal, {});
    EXPECT_EQ(reveal.photo.size(), QSize(80, 80));

    // A loop clip with its sheet.
    TarvelKit::Clip clip = videoTestClip({TarvelKit::FrameRect(0, 0, 8, 8)});
    // Written under the path the test clip names as its sheet, relative to the pet's folder;
    // without the file there would be nothing to cut frames from.
    writeTestFile(rig.mochi.root() + QStringLiteral("/look/walk.png"), pngBytes(cardtest::disk(16, Qt::green)));
    rig.mochi.manifest.look.clips[QStringLiteral("walk")] = clip;
    const PetVideo::Artwork moving = PetVideo::artwork(rig.mochi, PetVideo::Kind::life, {});
    ASSERT_TRUE(moving.clip);
    EXPECT_EQ(moving.sheet.size(), QSize(16, 16));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);

    // A still that is not there.
    rig.mochi.manifest.look.still = QStringLiteral("look/missing.png");
    EXPECT_THROW(PetVideo::artwork(rig.mochi, PetVideo::Kind::life, {}), RasterError);
}

TEST(PetVideoExport, RevealWithoutAPhotoFailsBeforeTheDialog)
{
    VideoExportRig rig;
    // An answer is ready, so if the dialog did open, the export could go on. The empty list of
    // questions shows that the artwork is gathered before anyone is asked for a place.
    rig.answer = rig.folder.file(QStringLiteral("out.mp4"));
    std::exception_ptr failure;
    rig.run(PetVideo::Kind::reveal, failure);
    EXPECT_TRUE(failure);
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_TRUE(rig.revealed.isEmpty());
}

TEST(PetVideoExport, ACancelledDialogWritesAndReportsNothing)
{
    VideoExportRig rig;
    std::exception_ptr failure;
    // Cancelling is an ordinary outcome, not an exception: the export returns false and leaves the
    // failure empty.
    EXPECT_EQ(rig.run(PetVideo::Kind::life, failure), std::optional<bool>(false));
    EXPECT_FALSE(failure);
    EXPECT_EQ(rig.asked, QStringList{QStringLiteral("Mochi \u00B7 TarvelPet \u00B7 life.mp4")});
    // The sink was never begun, so no working file was made either.
    EXPECT_TRUE(rig.record->path.isEmpty());
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_TRUE(rig.revealed.isEmpty());
}

TEST(PetVideoExport, SavedThenReportedAndShown)
{
    VideoExportRig rig;
    rig.addPhoto();
    rig.answer = rig.folder.file(QStringLiteral("out.mp4"));
    std::exception_ptr failure;
    EXPECT_EQ(rig.run(PetVideo::Kind::reveal, failure), std::optional<bool>(true));
    ASSERT_FALSE(failure);
    // The full frame count of a reveal; the 8 seconds reported below are the same 192 frames at 24
    // a second.
    EXPECT_EQ(rig.record->pts.size(), 192);
    EXPECT_EQ(videoTestRead(*rig.answer), QByteArray("begun finished"));
    ASSERT_EQ(rig.events.size(), 1);
    EXPECT_EQ(rig.events[0].first, QStringLiteral("pet_video_exported"));
    EXPECT_EQ(rig.events[0].second,
              (QVariantMap{{QStringLiteral("kind"), QStringLiteral("reveal")}, {QStringLiteral("seconds"), 8}}));
    // The path shown is the one chosen in the dialog, not the hidden working file.
    EXPECT_EQ(rig.revealed, QStringList{*rig.answer});
}

TEST(PetVideoExport, AFailedRenderingIsThrownUnreported)
{
    VideoExportRig rig;
    rig.answer = rig.folder.file(QStringLiteral("out.mp4"));
    // The fourth frame fails, when the working file already exists and the dialog has been
    // answered.
    rig.record->failAt = 3;
    std::exception_ptr failure;
    rig.run(PetVideo::Kind::life, failure);
    // Rethrowing an empty exception pointer is not allowed, so its presence is asserted before the
    // type is checked.
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), VideoSinkError);
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_TRUE(rig.revealed.isEmpty());
    EXPECT_FALSE(QFile::exists(*rig.answer));
}

TEST(PetVideoExport, DockIconsFromTheDefaults)
{
    TempFolder folder;
    const QString config = folder.file(QStringLiteral("config"));
    const QString data = folder.file(QStringLiteral("data"));
    const QString red = folder.write(QStringLiteral("red.png"), pngBytes(cardtest::disk(32, Qt::red)));
    // Twice the 128 asked for below, while the red one is much smaller. Together they show that
    // icons are scaled down but not up.
    const QString blue = folder.write(QStringLiteral("blue.png"), pngBytes(cardtest::disk(256, Qt::blue)));
    // Only the default applications count, and the first name in a list wins. Had the added
    // association been used, the first icon would be blue instead of red.
    folder.write(QStringLiteral("config/mimeapps.list"),
                 "[Added Associations]\ninode/directory=wrong.desktop\n"
                 "[Default Applications]\ninode/directory=files.desktop;other.desktop\n"
                 "x-scheme-handler/https=web.desktop\nx-scheme-handler/mailto=mail.desktop\n");
    folder.write(QStringLiteral("data/applications/wrong.desktop"), "[Desktop Entry]\nIcon=" + blue.toUtf8() + "\n");
    // The Icon line of another group comes first on purpose: a reader that ignored the group
    // headings would pick up "nothing".
    folder.write(QStringLiteral("data/applications/files.desktop"),
                 "[Desktop Action x]\nIcon=nothing\n[Desktop Entry]\nName=Files\nIcon=" + red.toUtf8() + "\n");
    folder.write(QStringLiteral("data/applications/mail.desktop"), "[Desktop Entry]\nIcon=" + blue.toUtf8() + "\n");
    // No web.desktop: the browser is skipped. The icon files are decoded on a worker.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    const QList<QImage> icons = PetVideo::dockIcons({config}, {data}, 128);
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    // Files, browser and mail are looked up in that order. With the browser skipped, mail closes
    // up to index 1.
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0].size(), QSize(32, 32));
    EXPECT_EQ(icons[0].pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(icons[1].size(), QSize(128, 128)); // scaled down to the side asked for
    EXPECT_EQ(icons[1].pixelColor(64, 64), QColor(Qt::blue));
}

namespace {

// A sink that writes nothing and counts, in every frame it is given, the pixels near one colour.
class ColourProbeSink final : public VideoSink {
public:
    // Lives outside the sink, because the renderer owns the sink it gets from the factory; the
    // test keeps its own share and reads it afterwards.
    struct Counts {
        QColor colour;
        QList<qint64> perFrame;
        bool finished = false;
    };

    explicit ColourProbeSink(std::shared_ptr<Counts> counts) : m_counts(std::move(counts)) {}

    // The empty file has to exist although no video is written, because the rendering ends by
    // renaming it onto the destination.
    void begin(const QString& path, const VideoFormat&) override
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw VideoSinkError(file.errorString());
    }

    void append(const QImage& frame, qint64) override
    {
        // A known 32-bit layout lets each line be read directly as QRgb values, which is much
        // quicker than asking for a colour pixel by pixel over 240 frames.
        const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
        const QRgb wanted = m_counts->colour.rgb();
        qint64 count = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                if (std::abs(qRed(line[x]) - qRed(wanted)) <= 12 && std::abs(qGreen(line[x]) - qGreen(wanted)) <= 12
                    && std::abs(qBlue(line[x]) - qBlue(wanted)) <= 12)
                    ++count;
        }
        // A frame without a match adds a 0, so the list has one entry per frame and its index is
        // the frame's number.
        m_counts->perFrame.append(count);
    }

    void finish() override { m_counts->finished = true; }

private:
    std::shared_ptr<Counts> m_counts;
};

} // namespace

// The public page's clip goes to anyone with the link, under the sheet's "Never your photos": not
// one of its frames holds a pixel of the photo the pet was made from. The person's own "life"
// export, drawn from the same pet, keeps the photo in its corner (the probe sees it there).
TEST(PetVideoExport, ThePublicClipHoldsNoPixelOfThePhoto)
{
    VideoExportRig rig;
    const QColor photoColour(0x12, 0xD4, 0x6B); // drawn nowhere else in a frame
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(photoColour);
    writeTestFile(rig.mochi.root() + QStringLiteral("/source/photo.png"), pngBytes(photo));

    auto counts = std::make_shared<ColourProbeSink::Counts>();
    counts->colour = photoColour;
    PetVideoEnvironment environment = rig.environment();
    // The rest of the rig's environment stays; just the sink is exchanged. Both renderings below
    // write into the same counts.
    environment.sinks = [counts] { return std::make_unique<ColourProbeSink>(counts); };

    const QString clip = rig.folder.file(QStringLiteral("tarvel-life-clip.mp4"));
    bool done = false;
    std::exception_ptr failure;
    auto rendering = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> task = PetVideo::lifeClip(rig.mochi, clip, environment);
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    rendering();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000)) << "the clip did not end";
    ASSERT_FALSE(failure);
    ASSERT_TRUE(counts->finished);
    // An empty list would pass the loop below without testing anything, so the number of frames is
    // settled first.
    ASSERT_EQ(counts->perFrame.size(), PetVideo::frameCount(PetVideo::Kind::life));
    for (qsizetype i = 0; i < counts->perFrame.size(); ++i)
        ASSERT_EQ(counts->perFrame[i], 0) << "frame " << i << " shows the photo";

    // The person's own export of the same pet shows it, in every frame.
    counts->perFrame.clear();
    // The counts are shared by both runs, so they have to be emptied or the first run's zeros
    // would be mixed into the second.
    counts->finished = false;
    rig.answer = rig.folder.file(QStringLiteral("own.mp4"));
    // Without this reset the next wait would return at once, before the export has ended.
    done = false;
    auto exporting = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<bool> task = PetVideo::exportVideo(rig.mochi, PetVideo::Kind::life, environment);
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    exporting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000)) << "the export did not end";
    ASSERT_FALSE(failure);
    ASSERT_EQ(counts->perFrame.size(), PetVideo::frameCount(PetVideo::Kind::life));
    // The smallest count stands for the whole video: even the frame that shows least of the photo
    // has more than 10,000 matching pixels. This also proves that the probe recognises the colour,
    // which gives the zeros above their meaning.
    EXPECT_GT(*std::min_element(counts->perFrame.begin(), counts->perFrame.end()), 100 * 100);
}
