// Cutting H.264 move videos of a drawn pet end to end. The sheets made are kept next to the test
// binary in cut-sheets/ for a person to look at.
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"
#include "PetsLogLines.h"

#include <TempFolder.h>
#include <TestVideo.h>

#include <AsyncLimit.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QCoroTask>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

using namespace TarvelKit;
using MoveSpec = GenerationProfile::MoveSpec;
using Kind = MoveSpec::Kind;

namespace {

constexpr double groundLine = 900; // the canvas row the pet stands on
const QSize videoSize(392, 218);

template <class T>
T awaited(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    }());
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

MoveSpec move(QString name, Kind kind, double fps)
{
    MoveSpec spec;
    spec.name = std::move(name);
    spec.kind = kind;
    spec.fps = fps;
    spec.pose = QStringLiteral("stand");
    spec.meaning = Term(QStringLiteral("play"));
    return spec;
}

// A pet package holding the canvas pictures of its poses, and the videos of one test.
class Cutting {
public:
    Cutting()
    {
        for (const char* pose : {"stand", "turned"})
            Raster::writePNG(TestPet().canvasPicture(), m_folder.file(QStringLiteral("pet/source/canvas/%1.png").arg(pose)));
    }

    QString video(const QString& name, int frames, const std::function<TestPet(int)>& pet, QSize size = videoSize) const
    {
        TestVideo video;
        video.size = size;
        video.frameCount = frames;
        video.lossless = false;
        video.frame = [=](int i) {
            if (!pet) {
                QImage green(size, QImage::Format_RGB888);
                green.fill(chromaGreenForTests());
                return green;
            }
            return pet(i).frame(size);
        };
        const QString path = m_folder.file(name + QStringLiteral(".mp4"));
        video.write(path);
        return path;
    }

    std::vector<MoveCut::Made> cut(const MoveSpec& spec, const QString& video, bool lenient = false,
                                   std::stop_token stop = {}) const
    {
        auto made = awaited(MoveCut::cut(spec, video, canvas(), ObjectPackage(m_folder.file("pet"), {}), lenient, stop));
        keep(made);
        return made;
    }

    static PetCanvas canvas() { return PetCanvas::make(groundLine); }

private:
    // The sheets are kept for review under the build folder.
    static void keep(const std::vector<MoveCut::Made>& made)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/cut-sheets");
        QDir().mkpath(folder);
        for (const MoveCut::Made& m : made)
            writeTestFile(folder + u'/' + m.name + QStringLiteral(".png"), m.sheet);
    }

    TempFolder m_folder;
};

QImage sheetOf(const MoveCut::Made& made)
{
    return QImage::fromData(made.sheet, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

// The alpha an entry's frame has at frame pixel (x, y), read back from the sheet.
int entryAlpha(const MoveCut::Made& made, const QImage& sheet, size_t entry, int x, int y)
{
    const FrameRect& at = made.clip.frames[entry];
    const FrameRect& place = (*made.clip.places)[entry];
    if (x < place.x || y < place.y || x >= place.x + place.width || y >= place.y + place.height)
        return 0;
    return qAlpha(sheet.pixel(int(at.x + x - place.x), int(at.y + y - place.y)));
}

// An entry's frame drawn back at its place in the frame box.
Bitmap entryFrame(const MoveCut::Made& made, const QImage& sheet, size_t entry)
{
    const FrameRect& at = made.clip.frames[entry];
    const FrameRect& place = (*made.clip.places)[entry];
    QImage frame(int(made.clip.box->width), int(made.clip.box->height), QImage::Format_RGBA8888_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(int(place.x), int(place.y)), sheet, QRect(int(at.x), int(at.y), int(at.width), int(at.height)));
    painter.end();
    return *Bitmap::from(frame);
}

// Every entry's rectangle lies on the sheet and its place inside the frame box.
void expectWellFormed(const MoveCut::Made& made)
{
    const QImage sheet = sheetOf(made);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(made.clip.sheet, QStringLiteral("look/clips/") + made.name + QStringLiteral(".png"));
    ASSERT_TRUE(made.clip.box && made.clip.places);
    EXPECT_EQ(made.clip.box->height, 256);
    ASSERT_EQ(made.clip.places->size(), made.clip.frames.size());
    ASSERT_FALSE(made.clip.frames.empty());
    if (made.clip.advance) {
        EXPECT_EQ(made.clip.advance->size(), made.clip.frames.size());
    }
    for (size_t i = 0; i < made.clip.frames.size(); ++i) {
        const FrameRect& f = made.clip.frames[i];
        const FrameRect& p = (*made.clip.places)[i];
        EXPECT_TRUE(QRect(0, 0, sheet.width(), sheet.height()).contains(QRect(int(f.x), int(f.y), int(f.width), int(f.height))));
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= made.clip.box->width && p.y + p.height <= 256);
    }
}

double total(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// The pet's head sits on its right while it faces right: (x, y) in a frame cut from the canvas.
QPoint headAt(bool left)
{
    const TestPet pet;
    const PetCanvas canvas = Cutting::canvas();
    const double s = 256 / canvas.stage.height();
    const double x = left ? pet.left + pet.width * 0.2 : pet.left + pet.width * 0.8;
    const double y = pet.ground - pet.height * 0.85;
    return QPoint(int((x - std::floor(canvas.stage.x())) * s), int((y - canvas.stage.y()) * s));
}

} // namespace

TEST(MoveCutVideo, loopRepeatsOnItsPoseAtTheMovesRateWithItsFeetOnTheGround)
{
    Cutting cutting;
    // Breathing once a second for three seconds, at 24 frames a second.
    const QString video = cutting.video("breathe", 72, [](int i) {
        TestPet pet;
        pet.height = 360 + 24 * std::sin(2 * M_PI * i / 24.0);
        return pet;
    });
    struct Case {
        double moveFps;
        double clipFps; // 24 / g, g = max(1, round(24 / move fps)); every frame without a usable rate
    };
    const Case cases[] = {{12, 12}, {7, 8}, {30, 24}, {0, 24}, {-5, 24}, {std::nan(""), 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moveFps);
        const auto made = cutting.cut(move("breathe", Kind::loop, c.moveFps), video);
        ASSERT_EQ(made.size(), 1u);
        const MoveCut::Made& clip = made[0];
        EXPECT_EQ(clip.name, "breathe");
        expectWellFormed(clip);
        EXPECT_DOUBLE_EQ(clip.clip.fps, c.clipFps);
        EXPECT_EQ(clip.clip.span, Clip::Span::loop("stand"));
        EXPECT_FALSE(clip.clip.advance);
        EXPECT_FALSE(clip.clip.push);
        EXPECT_FALSE(clip.clip.flips);
        EXPECT_EQ(clip.clip.meaning, Term(QStringLiteral("play")));
        // At least 1.2 s of the kept frames, and no more than were kept.
        EXPECT_GE(double(clip.clip.frames.size()), std::ceil(1.2 * c.clipFps));
        EXPECT_LE(double(clip.clip.frames.size()), 72 / (24 / c.clipFps));
        // The lowest solid row of all frames rests on the ground row.
        const QImage sheet = sheetOf(clip);
        int lowest = 0;
        for (size_t i = 0; i < clip.clip.frames.size(); ++i)
            lowest = std::max(lowest, entryFrame(clip, sheet, i).contentBottom(128).value_or(0));
        EXPECT_EQ(lowest, MoveCut::groundRow(Cutting::canvas()));
    }
}

TEST(MoveCutVideo, onceMoveAdvanceFollowsTheTravelOrTheFeet)
{
    enum class Expect { none, even, feet, stillFeet };
    struct Case {
        const char* name;
        std::optional<double> travel;
        std::function<TestPet(int)> pet;
        Expect expect;
    };
    // 48 frames at 24 a second, kept at 12: g = 2.
    const auto across = [](int i) {
        TestPet pet;
        pet.left = 700 + 200 * std::clamp((i - 8) / 32.0, 0.0, 1.0);
        return pet;
    };
    const Case cases[] = {
        {"hop", std::nullopt, across, Expect::none},
        {"trot", 0.5, across, Expect::even},
        {"tread", 1.0, [](int i) { return walkingPet(TestPet(), i, 8, 40); }, Expect::feet},
        {"pose", 1.0, [](int) { return TestPet(); }, Expect::stillFeet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cutting cutting;
        LogLines log;
        MoveSpec spec = move(c.name, Kind::once, 12);
        spec.travel = c.travel;
        const auto made = cutting.cut(spec, cutting.video(c.name, 48, c.pet));
        ASSERT_EQ(made.size(), 1u);
        expectWellFormed(made[0]);
        const Clip& clip = made[0].clip;
        EXPECT_EQ(clip.span, Clip::Span::once("stand"));
        EXPECT_DOUBLE_EQ(clip.fps, 12);
        EXPECT_FALSE(clip.flips);
        const QStringList stayed = log.matching(QStringLiteral("^%1: stayed on the spot, ").arg(c.name));
        switch (c.expect) {
        case Expect::none:
            EXPECT_FALSE(clip.advance);
            EXPECT_TRUE(stayed.isEmpty());
            break;
        case Expect::even: {
            // The crop follows the pet 200 canvas pixels over the 47 steps between the first and
            // the last of 48 frames; a kept frame spans two of them.
            const double expected = 200 / Cutting::canvas().stage.height() * 2 / 47;
            ASSERT_TRUE(clip.advance);
            for (double a : *clip.advance)
                EXPECT_NEAR(a, expected, 0.1 * expected);
            EXPECT_TRUE(stayed.isEmpty());
            break;
        }
        case Expect::feet: {
            ASSERT_TRUE(clip.advance);
            ASSERT_EQ(stayed.size(), 1);
            const double logged = stayed[0].section(u' ', 5, 5).toDouble();
            EXPECT_NEAR(logged, total(*clip.advance), 1e-5);
            // The planted foot slides 80 canvas pixels every 8 frames over 32 frames.
            EXPECT_NEAR(total(*clip.advance), 320 / Cutting::canvas().stage.height(), 0.4 * 320 / 979.2);
            for (double a : *clip.advance)
                EXPECT_GE(a, 0);
            break;
        }
        case Expect::stillFeet:
            EXPECT_FALSE(clip.advance);
            ASSERT_EQ(stayed.size(), 1);
            EXPECT_EQ(stayed[0], QStringLiteral("pose: stayed on the spot, 0.000000 heights from its feet"));
            break;
        }
    }
}

TEST(MoveCutVideo, aMirroredEndFlipsTheClipAndEndsOnTheMirroredPose)
{
    for (const bool mirror : {true, false}) {
        SCOPED_TRACE(mirror);
        Cutting cutting;
        // Bobbing while turning round half-way when the end is mirrored.
        const QString video = cutting.video(mirror ? "turn" : "bob", 36, [mirror](int i) {
            TestPet pet;
            if (i >= 8 && i < 28)
                pet.height = 360 - 30 * std::sin(M_PI * (i - 8) / 20.0);
            pet.facingLeft = mirror && i >= 18;
            return pet;
        });
        MoveSpec spec = move(mirror ? "turn" : "bob", Kind::transition, 24);
        spec.pose.reset();
        spec.from = QStringLiteral("stand");
        spec.to = QStringLiteral("turned");
        spec.mirrorEnd = mirror;
        const auto made = cutting.cut(spec, video);
        ASSERT_EQ(made.size(), 1u);
        expectWellFormed(made[0]);
        const Clip& clip = made[0].clip;
        EXPECT_EQ(clip.flips, mirror);
        EXPECT_EQ(clip.span, Clip::Span::transition("stand", "turned"));
        ASSERT_GT(clip.frames.size(), 3u);
        const QImage sheet = sheetOf(made[0]);
        const size_t last = clip.frames.size() - 1;
        const QPoint right = headAt(false), left = headAt(true);
        EXPECT_GT(entryAlpha(made[0], sheet, 0, right.x(), right.y()), 200);
        EXPECT_LT(entryAlpha(made[0], sheet, 0, left.x(), left.y()), 50);
        EXPECT_EQ(entryAlpha(made[0], sheet, last, left.x(), left.y()) > 200, mirror);
        EXPECT_EQ(entryAlpha(made[0], sheet, last, right.x(), right.y()) > 200, !mirror);
    }
}

TEST(MoveCutVideo, aPushedBlockStartsMovingInsideTheClip)
{
    enum class At { first, last, none };
    struct Case {
        const char* name;
        int moveFrom; // the video frame the block starts to slide at; -1: no block shows
        At at;
    };
    // The pet stands for 12 frames, bobs until frame 36 and stands again (48 frames, kept at 12 a
    // second): the clip runs from about kept frame 5 to 20. The block slides 150 canvas pixels in
    // 4 frames, well before or after that.
    const Case cases[] = {{"early", 2, At::first}, {"late", 40, At::last}, {"hidden", -1, At::none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cutting cutting;
        const QString video = cutting.video(c.name, 48, [from = c.moveFrom](int i) {
            TestPet pet;
            if (i >= 12 && i < 36)
                pet.height = 360 - 40 * std::abs(std::sin(M_PI * (i - 12) / 8.0));
            if (from >= 0) {
                pet.marker = QColor(255, 0, 255);
                pet.markerLeft = 1150 + 150 * std::clamp((i - from) / 4.0, 0.0, 1.0);
            }
            return pet;
        });
        MoveSpec spec = move(c.name, Kind::once, 12);
        spec.block = true;
        const auto made = cutting.cut(spec, video);
        ASSERT_EQ(made.size(), 1u);
        expectWellFormed(made[0]);
        const Clip& clip = made[0].clip;
        if (c.at == At::none) {
            EXPECT_FALSE(clip.push);
            continue;
        }
        ASSERT_TRUE(clip.push);
        EXPECT_LT(clip.frames.size(), 24u) << "the still ends are not trimmed";
        EXPECT_EQ(clip.push->at, c.at == At::first ? 0 : qint64(clip.frames.size()) - 1);
        const double distance = 150 / Cutting::canvas().stage.height();
        EXPECT_NEAR(clip.push->distance, distance, 0.15 * distance);
    }
}

TEST(MoveCutVideo, gaitGivesStartCycleAndStopWithTheirAdvances)
{
    Cutting cutting;
    LogLines log;
    // One second standing, three walking on the spot (a step every 8 frames), one standing.
    const QString video = cutting.video("walk", 120, [](int i) { return walkingPet(TestPet(), i, 24, 96); });
    const MoveSpec spec = move("walk", Kind::gait, 12);
    const auto made = cutting.cut(spec, video);
    ASSERT_EQ(made.size(), 3u);
    const QString names[] = {"walk-start", "walk", "walk-stop"};
    const Clip::Span spans[] = {Clip::Span::transition("stand", "moving:walk"), Clip::Span::loop("moving:walk"),
                                Clip::Span::transition("moving:walk", "stand")};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(made[k].name, names[k]);
        expectWellFormed(made[k]);
        EXPECT_EQ(made[k].clip.span, spans[k]);
        EXPECT_DOUBLE_EQ(made[k].clip.fps, 24); // every frame kept, whatever the move's rate
        EXPECT_FALSE(made[k].clip.flips);
        EXPECT_FALSE(made[k].clip.push);
        EXPECT_EQ(made[k].clip.meaning.has_value(), k == 1);
        ASSERT_TRUE(made[k].clip.advance);
    }
    const std::vector<double>& start = *made[0].clip.advance;
    const std::vector<double>& cycle = *made[1].clip.advance;
    const std::vector<double>& stop = *made[2].clip.advance;
    // The period is 16 frames (or a whole number of them).
    EXPECT_NEAR(double(cycle.size()) / (16 * std::round(cycle.size() / 16.0)), 1.0, 2.0 / 16);
    // The planted foot slides 10 canvas pixels a frame.
    const double speed = 10 / Cutting::canvas().stage.height();
    EXPECT_NEAR(total(cycle) / double(cycle.size()), speed, 0.35 * speed);
    // The walk sets off from standing and comes back to it.
    EXPECT_EQ(start.front(), 0);
    EXPECT_EQ(stop.back(), 0);
    EXPECT_GT(start.back(), 0);
    EXPECT_GT(stop.front(), 0);
    const QStringList cutLine = log.matching(QStringLiteral("^walk cut: start "));
    ASSERT_EQ(cutLine.size(), 1);
    EXPECT_TRUE(cutLine[0].startsWith(QStringLiteral("walk cut: start %1 cycle %2 stop %3, seams ")
                                          .arg(start.size())
                                          .arg(cycle.size())
                                          .arg(stop.size())))
        << cutLine[0].toStdString();
    EXPECT_EQ(log.matching(QStringLiteral("^walk: [0-9.]+ heights a cycle of %1 frames$").arg(cycle.size())).size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("feet unreadable")).isEmpty());
}

TEST(MoveCutVideo, gaitWithStillFeetTakesItsStrideFromTheLegs)
{
    Cutting cutting;
    LogLines log;
    // The body bobs every 16 frames while the feet stay where they are.
    const QString video = cutting.video("amble", 120, [](int i) {
        TestPet pet;
        pet.height = 360 - 24 * std::sin(2 * M_PI * i / 16.0);
        return pet;
    });
    const auto made = cutting.cut(move("amble", Kind::gait, 24), video);
    ASSERT_EQ(made.size(), 3u);
    const Bitmap stand = *Bitmap::from(Cutting::canvas().crop(TestPet().canvasPicture(), 256));
    const auto legs = stand.legHeight();
    ASSERT_TRUE(legs);
    EXPECT_GT(*legs, 0.05);
    const QStringList lines = log.matching(QStringLiteral("^amble: feet unreadable, stride from legs "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_NEAR(lines[0].section(u' ', -1).toDouble(), *legs, 1e-6);
    // One cycle covers the leg height and a fifth of the frame height.
    ASSERT_TRUE(made[1].clip.advance);
    EXPECT_NEAR(total(*made[1].clip.advance), *legs + 0.2, 1e-6);
}

TEST(MoveCutVideo, refusedVideosAndWhatLenientLetsThrough)
{
    using Failure = MoveCut::Failure::Kind;
    struct Case {
        const char* name;
        Kind kind;
        int frames;
        std::function<TestPet(int)> pet; // empty: nothing but green
        std::optional<Failure> strict;
        std::optional<Failure> lenient; // none: the lenient cut succeeds
    };
    const Case cases[] = {
        {"wander", Kind::loop, 36,
         [](int i) {
             TestPet pet;
             pet.left = 800 + 20 * i; // its right side passes the stage's right edge
             return pet;
         },
         Failure::leftTheFrame, std::nullopt},
        {"blush", Kind::loop, 36,
         [](int i) {
             TestPet pet;
             pet.body = QColor(200, 90 + 4 * i, 40 + 5 * i);
             return pet;
         },
         Failure::changedLook, std::nullopt},
        {"empty", Kind::once, 24, {}, Failure::unreadable, std::nullopt},
        {"emptyWalk", Kind::gait, 60, {}, Failure::unreadable, Failure::unreadable},
        {"shuffle", Kind::gait, 40, [](int i) { return walkingPet(TestPet(), i, 0, 40); }, Failure::noRepeat,
         Failure::noRepeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cutting cutting;
        const QString video = cutting.video(c.name, c.frames, c.pet);
        for (const bool lenient : {false, true}) {
            SCOPED_TRACE(lenient);
            const std::optional<Failure> expected = lenient ? c.lenient : c.strict;
            try {
                const auto made = cutting.cut(move(c.name, c.kind, 12), video, lenient);
                EXPECT_FALSE(expected) << "the cut succeeded";
                EXPECT_EQ(made.size(), c.kind == Kind::gait ? 3u : 1u);
            } catch (const MoveCut::Failure& failure) {
                ASSERT_TRUE(expected) << failure.describe().toStdString();
                EXPECT_EQ(failure.kind(), *expected);
            }
        }
    }
}

TEST(MoveCutVideo, aCancelledCutEndsCancelled)
{
    Cutting cutting;
    const QString video = cutting.video("nap", 24, [](int) { return TestPet(); });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(cutting.cut(move("nap", Kind::loop, 12), video, false, stop.get_token()), CancellationError);
    // The same cut without the stop goes through.
    EXPECT_EQ(cutting.cut(move("nap", Kind::loop, 12), video).size(), 1u);
}

TEST(MoveCutVideo, unreadableVideoIsPassedOn)
{
    Cutting cutting;
    TempFolder folder;
    const QString text = folder.write("notes.mp4", "not a movie");
    EXPECT_THROW(cutting.cut(move("nap", Kind::loop, 12), text), RasterError);
}

TEST(MoveCutSeams, walkJumpsAreDrawnTowardTheirNaturalNeighbours)
{
    // Frame k is a solid colour whose red is 10 k, so a blend shows in its red.
    struct Blend {
        qint64 frame, toward;
        double amount;
    };
    struct Case {
        const char* name;
        LoopCut::Gait gait;
        std::vector<Blend> blends; // in the order they happen
    };
    const Case cases[] = {
        {"rotated cycle, every seam rough",
         {{0, 4}, {8, 9, 10, 5, 6, 7}, {11, 14}, {1.0, 1.0, 1.0}},
         {{9, 3, 1.0 / 3}, {10, 4, 2.0 / 3}, {2, 6, 1.0 / 3}, {3, 7, 2.0 / 3}, {11, 8, 2.0 / 3}, {12, 9, 1.0 / 3}}},
        {"smooth seams", {{0, 4}, {4, 5, 6, 7, 8, 9}, {10, 14}, {0.6, 0.6, 0.3}}, {}},
        {"plain cycle, rough wrap and stop",
         {{0, 4}, {4, 5, 6, 7, 8, 9}, {10, 14}, {0.7, 0.5, 0.9}},
         {{8, 2, 1.0 / 3}, {9, 3, 2.0 / 3}, {10, 10, 2.0 / 3}, {11, 11, 1.0 / 3}}},
        {"blends reaching outside the frames are left out",
         {{0, 1}, {1, 2, 3, 4}, {5, 14}, {1.0, 1.0, 0.0}},
         {{4, 0, 2.0 / 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> frames;
        std::vector<double> red;
        for (int k = 0; k < 14; ++k) {
            QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
            image.fill(QColor(10 * k, 100, 50));
            frames.push_back(*Bitmap::from(image));
            red.push_back(10 * k);
        }
        for (const Blend& b : c.blends)
            red[size_t(b.frame)] = (1 - b.amount) * red[size_t(b.frame)] + b.amount * red[size_t(b.toward)];
        MoveCut::smoothSeams(frames, c.gait);
        for (size_t k = 0; k < frames.size(); ++k) {
            EXPECT_NEAR(frames[k].pixel(1, 1)[0], red[k], 2.0) << "frame " << k;
            EXPECT_GE(frames[k].pixel(1, 1)[3], 252) << "frame " << k; // additive blending rounds
        }
    }
}
