#include "LoopCut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace TarvelKit;

namespace {

using Features = std::vector<std::vector<float>>;

std::vector<qint64> iota(qint64 from, qint64 to) // [from, to)
{
    std::vector<qint64> v;
    for (qint64 i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// One-component frames at the given positions: d(i, j) = |x_i - x_j| exactly for small integers.
Features line(const std::vector<float>& xs)
{
    Features f;
    for (float x : xs)
        f.push_back({x});
    return f;
}

// Frames on a circle that repeats every `period` frames; frames a whole period apart are identical.
Features circle(int count, int period)
{
    Features f;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * (i % period) / period;
        f.push_back({float(std::cos(angle)), float(std::sin(angle))});
    }
    return f;
}

// Frames that never come back: every frame further along a line, each step a different size.
Features drifting(int count)
{
    std::vector<float> xs;
    float x = 0;
    for (int i = 0; i < count; ++i) {
        xs.push_back(x);
        x += 1.0f + float(i % 3);
    }
    return line(xs);
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// ---- Likeness ----

TEST(LikenessTest, NoFramesAndOneFrame)
{
    const Likeness none(Features{});
    EXPECT_EQ(none.count, 0);
    EXPECT_TRUE(none.distance.empty());
    EXPECT_EQ(none.step, 1.0);

    const Likeness one(Features{{1.0f, 2.0f}});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.distance, std::vector<double>{0.0});
    EXPECT_EQ(one.step, 1.0);
}

TEST(LikenessTest, DistanceIsDividedByTheDimension)
{
    const Likeness l(Features{{0, 0}, {3, 4}});
    EXPECT_NEAR(l(0, 1), std::sqrt(25.0 / 2), 1e-12);
    EXPECT_NEAR(l(0, 1), 3.5355, 1e-4);
    EXPECT_EQ(l(1, 0), l(0, 1));
    EXPECT_EQ(l(0, 0), 0.0);
    EXPECT_EQ(l(1, 1), 0.0);
    EXPECT_EQ(l.step, l(0, 1));
}

TEST(LikenessTest, DimensionComesFromTheFirstVectorAndPairsUseTheirCommonPart)
{
    // D = 1 (first vector); the pair (2) / (2, 5) compares only the common component for the dot
    // product but keeps each vector's whole squared length: 4 + 29 - 8 = 25.
    const Likeness l(Features{{2}, {2, 5}});
    EXPECT_DOUBLE_EQ(l(0, 1), 5.0);
    // An empty first vector counts as D = 1.
    const Likeness e(Features{{}, {3, 4}});
    EXPECT_DOUBLE_EQ(e(0, 1), 5.0);
}

TEST(LikenessTest, StepIsTheUpperMedianOfNeighbourDistances)
{
    // Neighbour distances 1, 3, 2, 10 -> sorted 1, 2, 3, 10 -> position 2 -> 3.
    EXPECT_DOUBLE_EQ(Likeness(line({0, 1, 4, 6, 16})).step, 3.0);
    // Odd count: 1, 5, 2 -> 1, 2, 5 -> position 1 -> 2.
    EXPECT_DOUBLE_EQ(Likeness(line({0, 1, 6, 8})).step, 2.0);
}

TEST(LikenessTest, IdenticalFramesGiveTheSmallestStep)
{
    const Likeness l(Features{{1, 2}, {1, 2}, {1, 2}});
    EXPECT_EQ(l.step, 1e-9);
    EXPECT_EQ(l(0, 2), 0.0);
}

TEST(LikenessTest, RoundingBelowZeroCountsAsNoDistance)
{
    // Large equal vectors: the single-precision difference of sums may come out negative; it must
    // read as 0, never as NaN.
    const Likeness l(Features{{1e4f, 3.3e3f, 7.7f}, {1e4f, 3.3e3f, 7.7f}});
    EXPECT_EQ(l(0, 1), 0.0);
    // Overflowing components give inf - inf: also 0, never NaN.
    const Likeness big(Features{{3e38f, 3e38f}, {3e38f, 3e38f}});
    EXPECT_FALSE(std::isnan(big(0, 1)));
}

TEST(LikenessTest, IndicesOutsideTheTableHaveNoDistance)
{
    const Likeness l(line({0, 1, 2}));
    EXPECT_TRUE(std::isnan(l(-1, 0)));
    EXPECT_TRUE(std::isnan(l(0, 3)));
    EXPECT_TRUE(std::isnan(l(3, 3)));
}

// ---- Grade ----

TEST(LoopCutTest, GradeBounds)
{
    const struct {
        double score;
        LoopCut::Grade grade;
    } cases[] = {
        {0.0, LoopCut::Grade::clean}, {0.6, LoopCut::Grade::clean}, {0.61, LoopCut::Grade::fine},
        {1.5, LoopCut::Grade::fine},  {1.51, LoopCut::Grade::poor}, {notANumber, LoopCut::Grade::poor},
        {infinity, LoopCut::Grade::poor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopCut::grade(c.score), c.grade) << c.score;
}

TEST(LoopCutTest, GaitWorstSeam)
{
    LoopCut::Gait g;
    EXPECT_EQ(g.worst(), 0.0);
    g.seams = {0.4, 1.2, 0.0};
    EXPECT_EQ(g.worst(), 1.2);
}

// ---- loop ----

TEST(LoopCutTest, VeryShortVideosLoopWhole)
{
    for (double fps : {24.0, 0.0, notANumber, infinity, -3.0}) {
        const auto cut = LoopCut::loop(Likeness(line({0, 5, 9})), fps);
        EXPECT_EQ(cut.frames, iota(0, 3)) << fps;
        EXPECT_EQ(cut.seam, 0.0);
    }
    EXPECT_EQ(LoopCut::loop(Likeness(Features{}), 24).frames, iota(0, 0));
}

TEST(LoopCutTest, LoopTriesOnlyLengthsOfAtLeastOnePointTwoSeconds)
{
    // 30 frames at fps 10, one unit apart (step 1). Frames 6 and 7 repeat frames 0 and 1 exactly,
    // but 6 is below the shortest length tried (12); frames 20 and 21 come close to 0 and 1:
    // score (0.25 + 0.25 + 0) / 3.
    std::vector<float> xs;
    for (int i = 0; i < 30; ++i)
        xs.push_back(float(i));
    xs[6] = 0;
    xs[7] = 1;
    xs[20] = 0.25f;
    xs[21] = 1;
    const Likeness l(line(xs));
    ASSERT_EQ(l.step, 1.0);
    const auto cut = LoopCut::loop(l, 10);
    EXPECT_EQ(cut.frames, iota(0, 20));
    EXPECT_DOUBLE_EQ(cut.seam, 0.5 / 3);
}

TEST(LoopCutTest, LoopPicksTheFirstBestLength)
{
    // Frames repeat every 14: lengths 14 and 28 both score 0; the first wins. Lengths from 12.
    const Likeness l(circle(30, 14));
    const auto cut = LoopCut::loop(l, 10);
    EXPECT_EQ(cut.frames, iota(0, 14));
    EXPECT_EQ(cut.seam, 0.0);
}

TEST(LoopCutTest, LoopScoresTheLastLengthWithoutAFollowingFrame)
{
    // 16 frames one unit apart but the last, which comes back to 0.5: only length 15 (= n - 1)
    // is close, and with no frame after it its score is (0.5 + 0.5) / 2.
    std::vector<float> xs;
    for (int i = 0; i < 15; ++i)
        xs.push_back(float(i));
    xs.push_back(0.5f);
    const auto cut = LoopCut::loop(Likeness(line(xs)), 10);
    EXPECT_EQ(cut.frames, iota(0, 15));
    EXPECT_DOUBLE_EQ(cut.seam, 0.5);
}

TEST(LoopCutTest, LoopWithoutAGoodMatchGoesForwardAndBack)
{
    const auto cut = LoopCut::loop(Likeness(drifting(30)), 10);
    std::vector<qint64> expected = iota(0, 17); // 0 ... 16
    for (qint64 i = 15; i >= 1; --i)
        expected.push_back(i);
    EXPECT_EQ(cut.frames.size(), 32u);
    EXPECT_EQ(cut.frames, expected);
    EXPECT_EQ(cut.seam, 0.0);
}

TEST(LoopCutTest, LoopSurvivesAnyFrameRate)
{
    // Rates that are not finite, zero, negative or huge must neither crash nor reach an undefined
    // conversion; every answer is a non-empty list of frames inside the video.
    const Likeness l(drifting(20));
    const struct {
        double fps;
        size_t frames;
    } cases[] = {
        {notANumber, 2},     // counts as 0: back-and-forth over 0, 1
        {0, 2},       //
        {-24, 2},     //
        {infinity, 38},    // longer than the video: 0 ... 19 ... 1
        {1e300, 38},  //
        {-1e300, 2},  //
        {std::numeric_limits<double>::max(), 38},
    };
    for (const auto& c : cases) {
        const auto cut = LoopCut::loop(l, c.fps);
        EXPECT_EQ(cut.frames.size(), c.frames) << c.fps;
        for (qint64 f : cut.frames) {
            EXPECT_GE(f, 0);
            EXPECT_LT(f, 20);
        }
    }
}

// ---- once ----

TEST(LoopCutTest, OnceKeepsTheMovingPartWithOneStillFrameEachSide)
{
    // Frames 0-3 and 16-19 are still; 3 -> 16 move one unit per frame.
    std::vector<float> xs;
    for (int i = 0; i < 20; ++i)
        xs.push_back(float(std::clamp(i, 3, 16) - 3));
    EXPECT_EQ(LoopCut::once(Likeness(line(xs))), (LoopCut::Range{2, 18}));
}

TEST(LoopCutTest, OnceTrimsAtMostAQuarterFromEachEnd)
{
    // All still: the front stops at n/4 = 5, the back at 3n/4 = 15.
    const Likeness still(Features(20, {1.0f}));
    EXPECT_EQ(LoopCut::once(still), (LoopCut::Range{4, 17}));
    // All moving: nothing is trimmed.
    EXPECT_EQ(LoopCut::once(Likeness(drifting(12))), (LoopCut::Range{0, 12}));
}

TEST(LoopCutTest, OnceOfFewFramesKeepsAll)
{
    EXPECT_EQ(LoopCut::once(Likeness(Features(4, {1.0f}))), (LoopCut::Range{0, 4}));
    EXPECT_EQ(LoopCut::once(Likeness(Features{})), (LoopCut::Range{0, 0}));
}

// ---- gait ----

TEST(LoopCutTest, GaitNeedsMoreThanTwoSecondsOfFrames)
{
    const std::vector<double> speeds(48, 1.0);
    EXPECT_FALSE(LoopCut::gait(Likeness(circle(40, 8)), std::vector<double>(40, 1.0), 24));
    EXPECT_FALSE(LoopCut::gait(Likeness(circle(48, 8)), speeds, 24));
}

TEST(LoopCutTest, GaitOfASteadyWalk)
{
    // 60 frames at fps 10, a stride of 8 frames, all moving. First = 2, last = 58; period 8;
    // cycle [2, 10) with a perfect seam. The start (2 frames) is not above the minimum of 3, so
    // it stays [0, 2). The stop leaves from frame 9 into the latest frame that follows it exactly
    // (49 -> 50), since every second of stop costs 0.6.
    const auto g = LoopCut::gait(Likeness(circle(60, 8)), std::vector<double>(60, 1.0), 10);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->start, (LoopCut::Range{0, 2}));
    EXPECT_EQ(g->cycle, iota(2, 10));
    EXPECT_EQ(g->stop, (LoopCut::Range{50, 60}));
    EXPECT_EQ(g->seams, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(g->worst(), 0.0);
}

TEST(LoopCutTest, GaitShortensTheStartAndRotatesTheCycle)
{
    // The first 10 frames are slow, so the cycle starts at 10: [10, 18). A shorter start [0, 3)
    // joins frame 2 into frame 10's position of the stride (cycle position 1, frame 11), so the
    // cycle is rotated to begin at 11 and ends at 10; the stop leaves 10 into 51.
    std::vector<double> speeds(60, 1.0);
    std::fill(speeds.begin(), speeds.begin() + 10, 0.1);
    const auto g = LoopCut::gait(Likeness(circle(60, 8)), speeds, 10);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->start, (LoopCut::Range{0, 3}));
    EXPECT_EQ(g->cycle, (std::vector<qint64>{11, 12, 13, 14, 15, 16, 17, 10}));
    EXPECT_EQ(g->stop, (LoopCut::Range{51, 60}));
    EXPECT_EQ(g->seams, (std::vector<double>{0, 0, 0}));
}

TEST(LoopCutTest, GaitWithoutARepeatingCycleIsNothing)
{
    EXPECT_FALSE(LoopCut::gait(Likeness(drifting(80)), std::vector<double>(80, 1.0), 10));
}

TEST(LoopCutTest, GaitWithAShortPeriodNeverYieldsAnEmptyCycle)
{
    // At fps 2 the periods tried are 1 to 4; identical frames make period 1 the best, whose window
    // of cycle ends reaches back to the start. The cycle must still hold a frame.
    const auto g = LoopCut::gait(Likeness(Features(20, {1.0f, 1.0f})), std::vector<double>(20, 1.0), 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cycle, (std::vector<qint64>{2}));
    EXPECT_EQ(g->start, (LoopCut::Range{0, 2}));
    EXPECT_EQ(g->stop, (LoopCut::Range{17, 20}));

    // A two-frame stride at fps 3: periods 2 to 6, and every answer keeps its frames in order.
    for (double fps : {1.0, 2.0, 3.0, 4.0}) {
        const auto h = LoopCut::gait(Likeness(circle(30, 2)), std::vector<double>(30, 1.0), fps);
        ASSERT_TRUE(h) << fps;
        EXPECT_FALSE(h->cycle.empty()) << fps;
        EXPECT_LE(h->start.lower, h->start.upper);
        EXPECT_LE(h->stop.lower, h->stop.upper);
        EXPECT_EQ(h->stop.upper, 30);
        for (qint64 f : h->cycle) {
            EXPECT_GE(f, 0);
            EXPECT_LT(f, 30);
        }
    }
}

TEST(LoopCutTest, GaitRefusesFrameRatesItCannotCount)
{
    const Likeness l(circle(60, 8));
    const std::vector<double> speeds(60, 1.0);
    for (double fps : {notANumber, infinity, -infinity, 0.0, -10.0, 1e300, std::numeric_limits<double>::max()})
        EXPECT_FALSE(LoopCut::gait(l, speeds, fps)) << fps;
}

TEST(LoopCutTest, GaitWithoutSpeedsCountsNoFrameAsMoving)
{
    // No speed at all: the moving frames span 2 to n - 2, as when none moves.
    const auto g = LoopCut::gait(Likeness(circle(60, 8)), {}, 10);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cycle, iota(2, 10));
    // Fewer speeds than frames, and NaN speeds, are read without harm.
    const auto h = LoopCut::gait(Likeness(circle(60, 8)), {notANumber, 1, notANumber, 1, 1}, 10);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->cycle.empty());
}
