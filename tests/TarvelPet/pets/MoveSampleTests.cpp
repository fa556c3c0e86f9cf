// Which clip previews a pack and where it comes from; where a clip's frames sit in a tile and
// which sheet pixels they show (frames from other people's files included); and the loop's timing.
#include "pets/ClipLoopFrames.h"
#include "pets/MoveSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TarvelKit::Clip;
using TarvelKit::FrameRect;
using TarvelKit::FrameSize;
using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;
using TarvelKit::Look;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;
using Kind = GenerationProfile::MoveSpec::Kind;

namespace {

// The kinds stand in the reverse of the order the first test expects to win (gait, loop, once,
// transition). A chooser that took the first match in profile order would answer "sitDown" for
// {"sitDown", "batPaw", "sitIdle"}, where "sitIdle" is expected.
GenerationProfile profile()
{
    GenerationProfile p;
    const std::pair<const char*, Kind> moves[] = {
        {"sitDown", Kind::transition}, {"batPaw", Kind::once}, {"sitIdle", Kind::loop}, {"walk", Kind::gait},
    };
    for (const auto& [name, kind] : moves) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(name);
        move.kind = kind;
        p.moves.push_back(move);
    }
    return p;
}

// Sets the id and the moves and leaves the rest at its defaults. The list may hold names the
// profile lacks, such as "fly".
GenerationProfile::PackSpec pack(std::vector<QString> moves)
{
    GenerationProfile::PackSpec p;
    p.id = QStringLiteral("pack");
    p.moves = std::move(moves);
    return p;
}

// Builds a package in memory; nothing is written here. The clips have the same frame and timing
// and differ in name and sheet path alone, so a test tells packages apart by root and clip name.
// The root must begin with one slash, which mid(1) drops for the id: "/cat" gives "me/cat".
ObjectPackage packageWith(const QString& root, std::vector<QString> clips)
{
    Look look;
    for (const QString& name : clips)
        look.clips[name] = Clip(QStringLiteral("look/") + name + QStringLiteral(".png"), {FrameRect(0, 0, 8, 8)},
                                std::nullopt, std::nullopt, 8, Clip::Span::loop(QStringLiteral("stand")),
                                std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    return ObjectPackage(root, ObjectManifest(ObjectID(QStringLiteral("me/") + root.mid(1)), LocalizedText{}, look));
}

// A looping clip at 10 fps with one shared sheet. Without a box the first frame's size is used for
// fitting; places count only when there is one for each frame.
Clip clipOf(std::vector<FrameRect> frames, std::optional<FrameSize> box = std::nullopt,
            std::optional<std::vector<FrameRect>> places = std::nullopt)
{
    return Clip(QStringLiteral("sheet.png"), std::move(frames), box, std::move(places), 10,
                Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt, false,
                std::nullopt);
}

} // namespace

// Checks two steps apart: sampleClipName picks a name from the pack and the profile alone, and
// moveSample then looks for a package that has that clip. That is why the last row expects the
// clip "batPaw" and yet no sample.
TEST(MoveSample, ChoosesTheClipAndItsPackage)
{
    const ObjectPackage cat = packageWith(QStringLiteral("/cat"), {"walk", "sitIdle", "batPaw", "sitDown"});
    struct Case {
        const char* name;
        std::vector<QString> moves;
        std::optional<std::vector<QString>> petClips; // none: no pet package
        bool demoCat = true;
        std::optional<QString> clip;    // expected sample clip name, whether or not a package has it
        std::optional<QString> from;    // expected package root
    };
    // Rows without .from expect no sample. In the "gait before loop" row the pack lists "sitIdle"
    // first, so the order of the pack's moves must not decide between kinds.
    const Case cases[] = {
        {.name = "gait before loop", .moves = {"sitIdle", "walk"}, .petClips = {{"walk"}}, .clip = "walk",
         .from = "/pet"},
        {.name = "loop before once and transition", .moves = {"sitDown", "batPaw", "sitIdle"}, .petClips = {{}},
         .clip = "sitIdle", .from = "/cat"},
        {.name = "once before transition", .moves = {"sitDown", "batPaw"}, .clip = "batPaw", .from = "/cat"},
        {.name = "a transition alone", .moves = {"sitDown"}, .clip = "sitDown", .from = "/cat"},
        {.name = "moves the profile lacks are skipped", .moves = {"fly", "sitDown"}, .clip = "sitDown", .from = "/cat"},
        {.name = "no move in the profile", .moves = {"fly", "swim"}},
        {.name = "the pet before the demo cat", .moves = {"batPaw"}, .petClips = {{"batPaw"}}, .clip = "batPaw",
         .from = "/pet"},
        {.name = "neither has the clip", .moves = {"batPaw"}, .petClips = {{}}, .demoCat = false, .clip = "batPaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sampleClipName(pack(c.moves), profile()), c.clip);
        std::optional<ObjectPackage> pet;
        if (c.petClips)
            pet = packageWith(QStringLiteral("/pet"), *c.petClips);
        // The demo cat is handed over as a function, so a row can make it yield nothing while the
        // pet stays a plain optional.
        const auto sample = moveSample(pack(c.moves), pet, profile(), [&]() -> std::optional<ObjectPackage> {
            return c.demoCat ? std::optional(cat) : std::nullopt;
        });
        // This has to stop the test on a mismatch: once both sides agree, a sample means c.from is
        // set, and the dereferences below are valid.
        ASSERT_EQ(sample.has_value(), c.from.has_value());
        if (sample) {
            EXPECT_EQ(sample->clip, *c.clip);
            EXPECT_EQ(sample->package.root(), *c.from);
        }
    }
}

// The expected rectangles follow one rule: scale the box by the smaller of the two ratios, centre
// it across and stand it on the bottom edge. With usable places, their union is fitted instead of
// the box, and each frame keeps its own offset inside it.
TEST(ClipLoopFrames, PlacesFramesToFitStandingOnTheBottom)
{
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        Clip clip;
        QSizeF size;
        std::vector<QRectF> targets; // expected, one per frame; empty: none
    };
    // In the row with places, the second one (6, 0, 4, 10) lands at x = −10 + 10 × 6 = 50 and is
    // 40 × 100. In the row with a missing place, the 10 × 20 box takes over: the scale is min(10,
    // 5) = 5, so both frames get 50 × 100 at x = 25.
    const Case cases[] = {
        // A 20 × 10 box into 100 × 100: scale 5, 100 × 50 on the bottom.
        {"no box: the first frame's size", clipOf({FrameRect(0, 0, 20, 10), FrameRect(20, 0, 20, 10)}),
         QSizeF(100, 100), {QRectF(0, 50, 100, 50), QRectF(0, 50, 100, 50)}},
        // A box 10 × 10 into 100 × 50: scale 5, centred across.
        {"box, narrow item", clipOf({FrameRect(0, 0, 4, 4)}, FrameSize(10, 10)), QSizeF(100, 50),
         {QRectF(25, 0, 50, 50)}},
        // Places: union (2, 0)…(10, 10) is 8 × 10; scale 10 into 100 × 100: ox = 50 − 10 × 6 = −10.
        {"places inside the box", clipOf({FrameRect(0, 0, 4, 5), FrameRect(4, 0, 4, 10)}, FrameSize(10, 10),
                                         std::vector{FrameRect(2, 5, 4, 5), FrameRect(6, 0, 4, 10)}),
         QSizeF(100, 100), {QRectF(10, 50, 40, 50), QRectF(50, 0, 40, 100)}},
        {"places of another count are ignored",
         clipOf({FrameRect(0, 0, 4, 5), FrameRect(4, 0, 4, 10)}, FrameSize(10, 20), std::vector{FrameRect(2, 5, 4, 5)}),
         QSizeF(100, 100), {QRectF(25, 0, 50, 100), QRectF(25, 0, 50, 100)}},
        {"no frames", clipOf({}), QSizeF(100, 100), {}},
        {"a box without area", clipOf({FrameRect(0, 0, 4, 4)}, FrameSize(0, 10)), QSizeF(100, 100), {}},
        {"an item without size", clipOf({FrameRect(0, 0, 4, 4)}), QSizeF(0, 88), {}},
    };
    // Places near the limits of int64 neither overflow nor give a rectangle that is not a number.
    const Clip far = clipOf({FrameRect(0, 0, 4, 4), FrameRect(4, 0, 4, 4)}, FrameSize(10, 10),
                            std::vector{FrameRect(big, big, big, big), FrameRect(-big - 1, 0, big, big)});
    // The first place ends near 2^64, which an int64 sum of x and width cannot hold, and the
    // second starts at the int64 minimum, so the union is about 2.8e19 wide. Only finite values
    // and a fit into the item are checked, not exact positions.
    const auto farPlaced = ClipLoopFrames::clipPlacements(far, QSizeF(100, 100));
    ASSERT_TRUE(farPlaced.has_value());
    for (const QRectF& r : *farPlaced) {
        EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()));
        // The small allowance is for rounding in double, since scaling such large numbers need not
        // give exactly 100.
        EXPECT_LE(r.width(), 100 + 1e-6);
        EXPECT_LE(r.height(), 100 + 1e-6);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = ClipLoopFrames::clipPlacements(c.clip, c.size);
        // An empty target list stands for "no placement at all", not for an empty list of
        // rectangles. The loop moves on here because there is nothing to dereference.
        if (c.targets.empty()) {
            EXPECT_FALSE(placed.has_value());
            continue;
        }
        ASSERT_TRUE(placed.has_value());
        // The loop below indexes both lists by the same i, so a different length must end the test
        // first.
        ASSERT_EQ(placed->size(), c.targets.size());
        for (size_t i = 0; i < c.targets.size(); ++i) {
            EXPECT_NEAR((*placed)[i].x(), c.targets[i].x(), 1e-9) << i;
            EXPECT_NEAR((*placed)[i].y(), c.targets[i].y(), 1e-9) << i;
            EXPECT_NEAR((*placed)[i].width(), c.targets[i].width(), 1e-9) << i;
            EXPECT_NEAR((*placed)[i].height(), c.targets[i].height(), 1e-9) << i;
        }
    }
}

// A frame is drawn only if it has an area and lies wholly inside its sheet; it is left out rather
// than clipped. At x = 9 an 8 wide frame ends at 17, one past a 16 wide sheet, and gives nothing.
TEST(ClipLoopFrames, LeavesOutFramesOutsideTheirSheet)
{
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    constexpr qint64 small = std::numeric_limits<qint64>::min();
    struct Case {
        const char* name;
        FrameRect frame;
        QSize sheet;
        bool drawn;
    };
    // The last two rows need care in the bounds check. The sum big + big does not fit int64, and a
    // wrapped result of −2 would look as if it ended inside the sheet. The sum small + big is −1,
    // which fits and is below 16, so only the test for a negative origin can reject that frame.
    const Case cases[] = {
        {"inside", FrameRect(8, 0, 8, 8), QSize(16, 8), true},
        {"exactly the sheet", FrameRect(0, 0, 16, 8), QSize(16, 8), true},
        {"one pixel past the edge", FrameRect(9, 0, 8, 8), QSize(16, 8), false},
        {"below the sheet", FrameRect(0, 4, 8, 8), QSize(16, 8), false},
        {"negative origin", FrameRect(-1, 0, 8, 8), QSize(16, 8), false},
        {"empty frame", FrameRect(0, 0, 0, 8), QSize(16, 8), false},
        {"a sheet 0 wide", FrameRect(0, 0, 1, 1), QSize(0, 8), false},
        {"y + height past int64", FrameRect(0, big, 1, big), QSize(16, 8), false},
        {"x near the int64 minimum", FrameRect(small, 0, big, 8), QSize(16, 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = ClipLoopFrames::frameSource(c.frame, c.sheet);
        EXPECT_EQ(source.has_value(), c.drawn);
        if (source) {
            EXPECT_EQ(*source, QRectF(c.frame.x, c.frame.y, c.frame.width, c.frame.height));
        }
    }
    // A clip with one bad frame among good ones plays the good ones.
    const Clip clip = clipOf({FrameRect(0, 0, 8, 8), FrameRect(99, 0, 8, 8), FrameRect(8, 0, 8, 8)});
    // The middle frame starts at x = 99 on a 16 wide sheet and is dropped. The result closes the
    // gap, so an index into it is not an index into the clip's frames: entry 1 is the clip's third
    // frame.
    const auto frames = ClipLoopFrames::drawnFrames(clip, QSizeF(40, 40), QSize(16, 8));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].source, QRectF(0, 0, 8, 8));
    EXPECT_EQ(frames[1].source, QRectF(8, 0, 8, 8));
}

// The period is frames / fps, plus a hold of 0.8 s on the last frame for once and transition: 10 /
// 10 + 0.8 = 1.8. A rate below 1 counts as 1, so 2 frames at 0.25 fps last 2 s and not 8.
TEST(ClipLoopFrames, LoopTiming)
{
    using SpanKind = Clip::Span::Kind;
    struct Case {
        const char* name;
        qint64 frames;
        double fps;
        SpanKind span;
        double period;                              // expected start-to-start
        std::vector<std::pair<double, int>> shown;  // time since the start → frame
    };
    // The sampled times keep clear of the exact frame edges (0.11 and not 0.1), so rounding cannot
    // decide a row. After a hold the count starts afresh: at 1.95 the second round is 0.15 s old
    // and shows frame 1.
    const Case cases[] = {
        {"loop of 10 at 10 fps", 10, 10, SpanKind::loop, 1.0,
         {{0, 0}, {0.05, 0}, {0.11, 1}, {0.95, 9}, {1.01, 0}, {1.25, 2}}},
        {"once of 10 at 10 fps holds 0.8 s", 10, 10, SpanKind::once, 1.8,
         {{0.95, 9}, {1.01, 9}, {1.79, 9}, {1.81, 0}, {1.95, 1}}},
        {"transition holds too", 4, 4, SpanKind::transition, 1.8, {{0.99, 3}, {1.7, 3}, {1.81, 0}}},
        {"fps 0 plays one frame a second", 3, 0, SpanKind::loop, 3.0, {{0.5, 0}, {1.5, 1}, {2.5, 2}, {3.5, 0}}},
        {"fps below 1 too", 2, 0.25, SpanKind::loop, 2.0, {{1.5, 1}, {2.1, 0}}},
    };
    // A start other than 0 shows that frames are counted from the given start and not from the
    // clock's zero.
    const double begin = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ClipLoopFrames::loopSeconds(c.frames, c.fps, c.span), c.period);
        const auto animation = ClipLoopFrames::loopAnimation(c.frames, c.fps, c.span, begin);
        ASSERT_TRUE(animation.has_value());
        for (const auto& [at, frame] : c.shown)
            EXPECT_EQ(animation->value(begin + at), frame) << "at " << at;
    }
    // One frame stands still: there is nothing to animate, and so nothing to wake for.
    EXPECT_FALSE(ClipLoopFrames::loopAnimation(1, 10, SpanKind::loop, 0).has_value());
    EXPECT_FALSE(ClipLoopFrames::loopAnimation(0, 10, SpanKind::once, 0).has_value());
    // The next change of a 10 fps loop comes at the next tenth.
    const auto loop = ClipLoopFrames::loopAnimation(10, 10, SpanKind::loop, 0);
    ASSERT_TRUE(loop.has_value());
    // At 0.42 frame 4 is showing, and it ends at 0.5. The −1 turns a missing answer into a failed
    // comparison instead of reading an empty optional.
    EXPECT_NEAR(loop->nextJump(0.42).value_or(-1), 0.5, 1e-9);
}
