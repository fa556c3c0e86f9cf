/*
 * Checks how a timeline of life samples becomes keyed animations plus the final state of the
 * figure. Most tests build a timeline, put it into an Input with a time, a box and a source of
 * looks, and pick the animations out of the Result by key to compare their times and values.
 * Timelines start at 100 and step by 1/60, so sample i falls at 100 + i/60 and the expected
 * numbers can be worked by hand. The tests of path keys, idle motions, reactions, hearts and clip
 * rates call their functions directly, without a timeline.
 */
#include "life/FigurePlan.h"

#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <map>

using namespace FigurePlan;
using Frame = TarvelKit::Choreographer::Frame;
namespace KA = KeyframeAnimation;

namespace {

// A look per frame: one distinct image per clip, the frame index in the rectangle's x.
struct Looks {
    std::map<QString, QImage> images;
    std::set<QString> undecoded; // clips whose sheet is not decoded
    // Counts each call, also those answered with nothing, so a test can tell how often the plan
    // asked.
    int asked = 0;

    QImage imageFor(const QString& name)
    {
        // The first request for a name inserts a null image, which is then filled. Later requests
        // return that same image, so frames of one clip share it and differ in their rectangle
        // alone.
        auto& img = images[name];
        if (img.isNull()) {
            img = QImage(4, 4, QImage::Format_ARGB32);
            img.fill(QColor::fromRgb(qHash(name) & 0xFFFFFF));
        }
        return img;
    }
    std::optional<Look> operator()(const std::optional<Frame>& f)
    {
        ++asked;
        // No frame means the still picture, shown whole.
        if (!f)
            return Look{imageFor(QStringLiteral("still")), {0, 0, 1, 1}, {0, 0, 100, 80}};
        // Poses are not affected: a name in `undecoded` blocks only frames of the clip kind.
        if (f->kind == Frame::Kind::clip && undecoded.count(f->name))
            return std::nullopt;
        // A frame's index can be read back from the rectangle: index 2 gives x = 0.2. Indexes 0 to
        // 9 stay inside the unit square.
        return Look{imageFor(f->name), {double(f->index) / 10, 0, 0.1, 1}, {0, 0, 100, 80}};
    }
};

LifeSample clipSample(const QString& clip, qint64 index, double x = 0.5, bool left = false, bool moving = false)
{
    return {Frame::clip(clip, index), x, left, moving};
}

// An Input keeps a pointer to its timeline, so the tests hold the returned value in a local for as
// long as they render from it.
LifeTimeline timeline(std::vector<LifeSample> samples, LifeTail tail = LifeTail::hold(), double start = 100)
{
    LifeTimeline t;
    t.id = 7;
    t.start = start;
    t.step = 1.0 / 60;
    t.samples = std::move(samples);
    t.tail = std::move(tail);
    return t;
}

// The frames are all the same rectangle; what counts is their number and the rate, which give the
// cycle: 4 frames at 8 a second last 0.5 s.
TarvelKit::Look lookWithClip(const QString& name, size_t frames, double fps)
{
    TarvelKit::Look look;
    TarvelKit::Clip clip;
    clip.fps = fps;
    clip.frames.assign(frames, TarvelKit::FrameRect(0, 0, 10, 10));
    look.clips[name] = clip;
    return look;
}

// Returns null when no animation has the key. The pointer leads into the Result, so a test that
// reads the values must keep the Result in a variable; a temporary will do for a mere check that
// the key is absent.
const Animation* find(const Result& r, const QString& key)
{
    for (const auto& a : r.animations)
        if (a.key == key)
            return &a;
    return nullptr;
}

// V must be the value type the animation really holds. With another one std::get throws and the
// test fails.
template <class V>
const KA::Animation<V>& as(const Animation& a)
{
    return std::get<KA::Animation<V>>(a.values);
}

} // namespace

TEST(FigurePlanPlace, KeysKeepOnlyWhatTheStraightPathNeeds)
{
    auto straight = [](size_t n) {
        std::vector<QPointF> p;
        for (size_t i = 0; i < n; ++i)
            p.emplace_back(2.0 * double(i), 10);
        return p;
    };
    // The first and last samples are always keys, and even a straight run is cut after 119 steps.
    // With 300 samples the keys fall at 0, 119 and 238, and the last sample, 299, comes 61 steps
    // later.
    EXPECT_EQ(placeKeys(straight(1)), (std::vector<size_t>{0}));
    EXPECT_EQ(placeKeys(straight(2)), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(placeKeys(straight(120)), (std::vector<size_t>{0, 119}));
    EXPECT_EQ(placeKeys(straight(121)), (std::vector<size_t>{0, 119, 120}));
    EXPECT_EQ(placeKeys(straight(300)), (std::vector<size_t>{0, 119, 238, 299}));

    // Out and back: the turning sample becomes a key.
    std::vector<QPointF> turn;
    for (int i = 0; i <= 10; ++i)
        turn.emplace_back(i, 0);
    for (int i = 9; i >= 0; --i)
        turn.emplace_back(i, 0);
    // The way out fills indexes 0 to 10 and the way back 11 to 20, so the turn is index 10.
    EXPECT_EQ(placeKeys(turn), (std::vector<size_t>{0, 10, 20}));

    // A deviation of 0.25 points stays on the chord; a little more does not.
    std::vector<QPointF> bump{{0, 0}, {1, 0.25}, {2, 0}};
    EXPECT_EQ(placeKeys(bump), (std::vector<size_t>{0, 2}));
    bump[1].setY(0.26);
    EXPECT_EQ(placeKeys(bump), (std::vector<size_t>{0, 1, 2}));
}

TEST(FigurePlanRender, HoldTimelineOfOneSampleSetsTheModelOnly)
{
    Looks looks;
    // The only sample is at 100 and rendering happens at 100.5, yet it still counts as the current
    // one. It does not move, so even with `bob` on there is nothing to animate, and the root
    // simply stands at 1000 · 0.3 = 300.
    const auto tl = timeline({{Frame::pose(QStringLiteral("sit")), 0.3, false, false}});
    Input in;
    in.timeline = &tl;
    in.now = 100.5;
    in.box = {100, 80};
    in.lookOf = std::ref(looks);
    in.placement = [](double x) { return QPointF(1000 * x, 5); };
    in.bob = true;
    const Result r = render(in);
    EXPECT_EQ(r.segments, 1u);
    EXPECT_TRUE(r.animations.empty());
    ASSERT_TRUE(r.finalLook);
    EXPECT_EQ(r.finalMirrored, false);
    EXPECT_EQ(r.rootPosition, QPointF(300, 5));
}

TEST(FigurePlanRender, NoTimelineOrNoWidthDoesNothing)
{
    Looks looks;
    const auto tl = timeline({clipSample(QStringLiteral("walk"), 0)});
    Input in;
    in.timeline = &tl;
    // Passed by reference because `asked` is read at the end; a copy would keep its own count.
    in.lookOf = std::ref(looks);
    // A width of zero is enough to stop the plan, although the height is valid. It stops before it
    // asks for a single look.
    in.box = {0, 80};
    EXPECT_FALSE(render(in).finalLook);
    in.box = {100, 80};
    in.timeline = nullptr;
    EXPECT_FALSE(render(in).finalLook);
    EXPECT_EQ(looks.asked, 0);
}

TEST(FigurePlanRender, SegmentsMergeEqualFramesAndTimeTheirKeys)
{
    // Samples: a0 a0 a1 a1 a1 a2, from 100 in steps of 1/60; rendered at 100 (index 0).
    Looks looks;
    const QString a = QStringLiteral("a");
    auto tl = timeline({clipSample(a, 0), clipSample(a, 0), clipSample(a, 1), clipSample(a, 1), clipSample(a, 1),
                        clipSample(a, 2)});
    const TarvelKit::Look look = lookWithClip(a, 3, 12);
    Input in;
    in.timeline = &tl;
    in.now = 100;
    in.box = {100, 80};
    in.look = &look;
    in.lookOf = std::ref(looks);
    const Result r = render(in);
    EXPECT_EQ(r.segments, 3u);
    EXPECT_EQ(looks.asked, 3); // one look per distinct frame
    const Animation* contents = find(r, QStringLiteral("contents"));
    ASSERT_TRUE(contents);
    const auto& c = as<int>(*contents);
    // t0 = 100, tEnd = max(100 + 5/60, 100 + 5/60 + 1/60) = 100 + 6/60, T = 0.1.
    EXPECT_NEAR(c.timing.duration, 0.1, 1e-12);
    EXPECT_NEAR(c.timing.beginTime, 100, 1e-12);
    // Discrete keys hold a value until the next key time, so three values need four times. Frame
    // a1 starts at sample 2, (2/60) / 0.1 = 2/6, and a2 at sample 5, 5/6; the closing 1 gives a2
    // its own step of 1/60.
    ASSERT_EQ(c.keyTimes.size(), 4u);
    EXPECT_NEAR(c.keyTimes[0], 0, 1e-9);
    EXPECT_NEAR(c.keyTimes[1], 2.0 / 6, 1e-9);
    EXPECT_NEAR(c.keyTimes[2], 5.0 / 6, 1e-9);
    EXPECT_EQ(c.keyTimes[3], 1.0);
    EXPECT_EQ(c.mode, KA::CalculationMode::discrete);
    EXPECT_EQ(c.timing.fill, KA::FillMode::both);
    // The range follows from the clip's 12 frames a second, by the bounds tested under
    // FigurePlanRates.
    EXPECT_EQ(c.frameRate, (KA::FrameRateRange{8, 12, 12}));
    const auto& rects = as<QRectF>(*find(r, QStringLiteral("contentsRect")));
    EXPECT_DOUBLE_EQ(rects.values[1].x(), 0.1);
    EXPECT_DOUBLE_EQ(rects.values[2].x(), 0.2);
    // The position is the middle of the 100 × 80 box.
    EXPECT_EQ(as<QPointF>(*find(r, QStringLiteral("position"))).values[0], QPointF(50, 40));
    EXPECT_EQ(as<QRectF>(*find(r, QStringLiteral("bounds"))).values[0], QRectF(0, 0, 100, 80));
    EXPECT_FALSE(find(r, QStringLiteral("transform"))); // one facing throughout
    EXPECT_DOUBLE_EQ(r.finalLook->rect.x(), 0.2);

    // Rendered later, the samples already past are left out.
    in.now = 100 + 3.5 / 60;
    // This moment lies between samples 3 and 4, which both show a1, so a1 and a2 remain.
    const Result later = render(in);
    EXPECT_EQ(later.segments, 2u);
}

TEST(FigurePlanRender, FacingIsFlippedExclusiveOrFacingLeft)
{
    Looks looks;
    const QString a = QStringLiteral("a");
    struct Case {
        bool flipped, left, mirrored;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}, Case{false, true, true}}) {
        auto tl = timeline({clipSample(a, 0, 0.5, c.left)});
        Input in;
        in.timeline = &tl;
        in.now = 100;
        in.box = {10, 10};
        in.lookOf = std::ref(looks);
        in.flipped = c.flipped;
        EXPECT_EQ(render(in).finalMirrored, c.mirrored) << c.flipped << c.left;
    }
    // A walk that turns gets a mirror animation.
    auto tl = timeline({clipSample(a, 0, 0.5, false), clipSample(a, 0, 0.5, true)});
    // Both samples show the same frame and differ in facing alone, so the turn has to come from
    // the mirror layer, where 1 is unmirrored and -1 mirrored.
    Input in;
    in.timeline = &tl;
    in.now = 100;
    in.box = {10, 10};
    in.lookOf = std::ref(looks);
    const Result r = render(in);
    const Animation* turn = find(r, QStringLiteral("transform"));
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->layer, Layer::mirror);
    EXPECT_EQ(as<double>(*turn).values, (std::vector<double>{1, -1}));
}

TEST(FigurePlanRender, UndecodedFramesShowThePreviousLookOrNothing)
{
    Looks looks;
    looks.undecoded = {QStringLiteral("b")};
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    auto tl = timeline({clipSample(b, 0), clipSample(a, 0), clipSample(b, 1)});
    Input in;
    in.timeline = &tl;
    in.now = 100;
    in.box = {10, 10};
    in.lookOf = std::ref(looks);
    // Nothing shown yet: the first sample is skipped, the third stands on the second's look.
    Result r = render(in);
    // The third sample borrows the look of a0 and merges with it into one segment. Clip b is still
    // reported as in view, although none of its frames could be drawn.
    EXPECT_EQ(r.segments, 1u);
    EXPECT_EQ(r.clipsInView, (std::set<QString>{a, b}));
    // With a current drawing it stands in for the first sample.
    in.current = Look{looks.imageFor(QStringLiteral("current")), {0, 0, 1, 1}, {0, 0, 10, 10}};
    // Now there are two different looks in turn: the current drawing for b0, then a0, which also
    // covers b1.
    r = render(in);
    EXPECT_EQ(r.segments, 2u);
}

TEST(FigurePlanRender, LoopTailStartsAtTheEndInPhase)
{
    Looks looks;
    const QString idle = QStringLiteral("idle");
    const TarvelKit::Look look = lookWithClip(idle, 4, 8); // cycle 0.5 s
    // Ten samples from 100: the last at 100.15; the loop's frame 0 began at 99.9.
    std::vector<LifeSample> samples(10, clipSample(idle, 0));
    auto tl = timeline(samples, LifeTail::loop(idle, 99.9));
    Input in;
    in.timeline = &tl;
    in.box = {10, 10};
    in.look = &look;
    in.lookOf = std::ref(looks);

    struct Case {
        double now, begin, offset;
    };
    // The loop begins at the last sample or now, whichever is later, and its offset is the time
    // since the origin within one cycle. From 99.9 to 100.15 is 0.25; from 99.9 to 101 is 1.1,
    // which leaves 0.1 after two cycles of 0.5.
    for (const Case c : {Case{100, 100.15, 0.25}, Case{101.0, 101.0, 0.1}}) {
        in.now = c.now;
        const Result r = render(in);
        const Animation* loop = find(r, QStringLiteral("loop.contents"));
        ASSERT_TRUE(loop) << c.now;
        const auto& a = as<int>(*loop);
        EXPECT_NEAR(a.timing.beginTime, c.begin, 1e-9);
        EXPECT_NEAR(a.timing.timeOffset, c.offset, 1e-9);
        EXPECT_DOUBLE_EQ(a.timing.duration, 0.5);
        EXPECT_TRUE(std::isinf(a.timing.repeatCount));
        // Without a fill the loop has no effect before it begins, so the samples stay in view
        // until then.
        EXPECT_EQ(a.timing.fill, KA::FillMode::none);
        EXPECT_EQ(a.keyTimes, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
        EXPECT_EQ(a.values.size(), 4u);
        // At time t the loop shows frame floor((t − origin) · fps) mod 4.
        for (double t : {c.begin + 0.01, c.begin + 0.2, c.begin + 3.33}) {
            // For t = 100.16, 0.26 s after the origin, 0.26 · 8 = 2.08 gives frame 2, and so x =
            // 0.2.
            const int expected = int(std::floor((t - 99.9) * 8)) % 4;
            const auto& rects = as<QRectF>(*find(r, QStringLiteral("loop.contentsRect")));
            EXPECT_NEAR(rects.value(t)->x(), expected / 10.0, 1e-9) << t;
        }
    }
    // A loop whose frames are not all decoded adds nothing.
    looks.undecoded = {idle};
    // The current look stands in for the undecoded samples, so there is something to show and it
    // is the loop alone that is left out.
    in.current = Look{};
    EXPECT_FALSE(find(render(in), QStringLiteral("loop.contents")));
}

TEST(FigurePlanRender, PlacePathFollowsTheRemainingSamples)
{
    Looks looks;
    std::vector<LifeSample> samples;
    // With the placement below, each step of 0.001 moves the figure by one point, so a sample's
    // index is also its x.
    for (int i = 0; i < 300; ++i)
        samples.push_back({Frame::pose(QStringLiteral("stand")), 0.001 * i, false, true});
    auto tl = timeline(samples);
    Input in;
    in.timeline = &tl;
    in.now = 100;
    in.box = {10, 10};
    in.lookOf = std::ref(looks);
    in.placement = [](double x) { return QPointF(1000 * x, 20); };
    Result r = render(in);
    const Animation* place = find(r, QStringLiteral("place"));
    ASSERT_TRUE(place);
    const auto& p = as<QPointF>(*place);
    EXPECT_EQ(place->layer, Layer::root);
    // These are the keys placeKeys picks for 300 samples on a straight line.
    EXPECT_EQ(p.values, (std::vector<QPointF>{{0, 20}, {119, 20}, {238, 20}, {299, 20}}));
    // 300 samples span 299 steps, about 4.98 s. The second key is thus at 119/299 of the duration,
    // about 0.398.
    const double D = 299.0 / 60;
    EXPECT_NEAR(p.timing.duration, D, 1e-9);
    EXPECT_NEAR(p.keyTimes[1], 119.0 / 60 / D, 1e-12);
    EXPECT_EQ(p.frameRate, (KA::FrameRateRange{30, 60, 60}));
    EXPECT_EQ(r.rootPosition, QPointF(299, 20));
    // One second is 60 steps, and 60 lies between the keys at 0 and 119, so the value comes from
    // interpolating along the chord.
    EXPECT_NEAR(p.value(100 + 1.0)->x(), 60, 1e-6);

    // Carried: raised 6 points over the carried x, no path.
    in.carried = 0.5;
    // The carried x replaces that of the samples: 1000 · 0.5 = 500 across and 20 + 6 = 26 up.
    r = render(in);
    EXPECT_FALSE(find(r, QStringLiteral("place")));
    EXPECT_EQ(r.rootPosition, QPointF(500, 26));

    // Without a placement (previews) the root is never moved.
    in.carried.reset();
    in.placement = {};
    r = render(in);
    EXPECT_FALSE(r.rootPosition);
    EXPECT_FALSE(find(r, QStringLiteral("place")));
}

TEST(FigurePlanRender, BobsLastAsLongAsEachWalk)
{
    Looks looks;
    const auto stand = Frame::pose(QStringLiteral("stand"));
    std::vector<LifeSample> samples;
    // Two separate walks, samples 2 to 7 and 20 to 59, with a rest between them, so that each must
    // get a bob of its own.
    for (int i = 0; i < 20; ++i)
        samples.push_back({stand, 0.5, false, i >= 2 && i < 8}); // 6 samples = 0.1 s
    for (int i = 0; i < 40; ++i)
        samples.push_back({stand, 0.5, false, true}); // reaches the last sample
    auto tl = timeline(samples);
    Input in;
    in.timeline = &tl;
    in.now = 100;
    in.box = {10, 40};
    in.lookOf = std::ref(looks);
    in.bob = true;
    Result r = render(in);
    const Animation* first = find(r, QStringLiteral("bob0"));
    const Animation* second = find(r, QStringLiteral("bob1"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(find(r, QStringLiteral("bob2")));
    const auto& b0 = as<double>(*first);
    EXPECT_NEAR(b0.timing.beginTime, 100 + 2.0 / 60, 1e-9);
    // The count is twice the walk's seconds. For 0.1 s that would be 0.2, so the minimum of 0.5
    // applies.
    EXPECT_NEAR(b0.timing.repeatCount, 0.5, 1e-9); // 0.1 s walk: at least one rise
    EXPECT_TRUE(b0.additive);
    // The height of the bob follows the box: 0.035 · 40 = 1.4 points.
    EXPECT_EQ(b0.values, (std::vector<double>{0, 0.035 * 40}));
    EXPECT_EQ(first->keyPath, QStringLiteral("transform.translation.y"));
    const auto& b1 = as<double>(*second);
    // The walk counts 40 full steps, including the one after its last sample: 40/60 s, which gives
    // 4/3 repeats.
    EXPECT_NEAR(b1.timing.repeatCount, 2 * (40.0 / 60), 1e-9); // ends at start + step · count
    in.bob = false;
    EXPECT_FALSE(find(render(in), QStringLiteral("bob0")));
}

TEST(FigurePlanMotion, IdleReactionsAndHeartValues)
{
    using TarvelKit::Motion;
    auto idle = idleMotion({Motion::breathe, Motion::sway}, 50, 3.25);
    // Two motions give three animations. The first two run against each other: one goes up from
    // 0.982 to 1.018, the other down from 1.008 to 0.992.
    ASSERT_EQ(idle.size(), 3u);
    EXPECT_EQ(idle[0].keyPath, QStringLiteral("transform.scale.y"));
    const auto& breathe = as<double>(idle[0]);
    EXPECT_EQ(breathe.values, (std::vector<double>{0.982, 1.018}));
    EXPECT_DOUBLE_EQ(breathe.timing.duration, 1.7);
    EXPECT_DOUBLE_EQ(breathe.timing.timeOffset, 3.25);
    EXPECT_EQ(breathe.frameRate, (KA::FrameRateRange{8, 15, 12}));
    EXPECT_EQ(as<double>(idle[1]).values, (std::vector<double>{1.008, 0.992}));
    EXPECT_TRUE(as<double>(idle[2]).additive);
    // Bob and wiggle are no idle motions and add nothing here.
    EXPECT_TRUE(idleMotion({Motion::bob, Motion::wiggle}, 0, 0).empty());

    const auto spin = reaction(Motion::spin, 10);
    ASSERT_TRUE(spin);
    const auto& s = as<double>(*spin);
    // Thirteen values make twelve equal parts, so index 6 is the middle of the spin. The values
    // are added to the scale: 1 - 2 = -1 is the mirrored figure, and the final 0 brings it back to
    // 1.
    EXPECT_EQ(s.values.size(), 13u);
    EXPECT_NEAR(s.values[6], -2, 1e-12);
    EXPECT_NEAR(s.values[12], 0, 1e-12);
    EXPECT_DOUBLE_EQ(s.timing.duration, 0.7);
    // Begun at 10 and 0.7 s long, the spin is half done at 10.35.
    EXPECT_NEAR(s.apply(1.0, 10.35), -1, 1e-9); // half way round: mirrored
    EXPECT_EQ(as<double>(*reaction(Motion::wiggle, 0)).values.size(), 7u);
    // Breathing is an idle motion, so as a reaction it yields nothing.
    EXPECT_FALSE(reaction(Motion::breathe, 0));

    const auto rise = heart({10, 20}, 7, false, 0);
    const auto& pos = as<QPointF>(rise[0]);
    EXPECT_EQ(pos.values.front(), QPointF(10, 20));
    EXPECT_NEAR(pos.values.back().y(), 50, 1e-9);
    // Index 8 of 24 is a third of the way, where the sine reaches 1 and the heart is furthest to
    // the side, at x = 17.
    EXPECT_NEAR(pos.values[8].x(), 10 + 7 * std::sin(1.5 * M_PI / 3), 1e-9);
    const auto& opacity = as<double>(rise[1]);
    EXPECT_DOUBLE_EQ(opacity.values[0], 0);
    // Fully visible by index 3, an eighth of the way, and faded out at the last key.
    EXPECT_DOUBLE_EQ(opacity.values[3], 1);
    EXPECT_NEAR(opacity.values[24], 0, 1e-12);
    // With the third argument true the heart neither rises nor sways, and its third animation
    // stays at 1.
    const auto still = heart({10, 20}, 7, true, 0);
    for (const QPointF& p : as<QPointF>(still[0]).values)
        EXPECT_EQ(p, QPointF(10, 20));
    for (double v : as<double>(still[2]).values)
        EXPECT_EQ(v, 1);
}

TEST(FigurePlanRates, ClipRatesAreBounded)
{
    // Rates below 1 are raised to 1. NaN needs its own care, since each ordering comparison with
    // it is false and a plain clamp would let it through.
    EXPECT_EQ(clipFrameRate(0.5), (KA::FrameRateRange{1, 1, 1}));
    EXPECT_EQ(clipFrameRate(NAN), (KA::FrameRateRange{1, 1, 1}));
    // The usual minimum of 8 drops to the clip's own rate when that is slower, so the minimum
    // never exceeds the maximum.
    EXPECT_EQ(clipFrameRate(5), (KA::FrameRateRange{5, 5, 5}));
    EXPECT_EQ(clipFrameRate(24), (KA::FrameRateRange{8, 24, 24}));
    EXPECT_EQ(clipFrameRate(200), (KA::FrameRateRange{8, 120, 120}));
}
