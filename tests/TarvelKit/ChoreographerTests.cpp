#include "Choreographer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;
using Span = Clip::Span;
using Frame = Choreographer::Frame;

namespace {

Clip clipOf(Span span, int frames, double fps, std::optional<double> travel = std::nullopt)
{
    std::vector<FrameRect> rects;
    for (int i = 0; i < frames; ++i)
        rects.emplace_back(i * 8, 0, 8, 8);
    return Clip(QStringLiteral("look/sheet.png"), rects, std::nullopt, std::nullopt, fps, span, travel, std::nullopt,
                std::nullopt, false, std::nullopt);
}

// Rests in "base" with a 1 s idle loop; sits down through a 0.5 s transition; waves once in "sit";
// walks through the passing pose "moving:walk".
Look figure(std::map<QString, Clip> extra = {})
{
    std::map<QString, Clip> clips{
        {"idle", clipOf(Span::loop("base"), 8, 8)},
        {"sit-idle", clipOf(Span::loop("sit"), 4, 4)},
        {"sit-down", clipOf(Span::transition("base", "sit"), 4, 8)},
        {"stand-up", clipOf(Span::transition("sit", "base"), 4, 8)},
        {"wave", clipOf(Span::once("sit"), 4, 8)},
        {"start", clipOf(Span::transition("base", "moving:walk"), 2, 8)},
        {"walk", clipOf(Span::loop("moving:walk"), 8, 8, 1.0)},
        {"stop", clipOf(Span::transition("moving:walk", "base"), 2, 8)},
        {"orphan", clipOf(Span::once("elsewhere"), 2, 8)},
    };
    for (auto& [name, c] : extra)
        clips.insert_or_assign(name, c);
    return Look(QStringLiteral("look/still.png"), {}, {{"base", "look/base.png"}, {"sit", "look/sit.png"}}, clips);
}

struct Expect {
    double t;
    std::optional<Frame> frame;
};

void run(Choreographer& c, std::initializer_list<Expect> steps)
{
    for (const auto& s : steps) {
        const auto got = c.frame(s.t);
        EXPECT_EQ(got, s.frame) << "at " << s.t << ": got " << (got ? got->name.toStdString() : "nothing") << " "
                                << (got ? got->index : -1);
    }
}

} // namespace

TEST(Choreographer, StartsInTheRestLoopOfTheRestPose)
{
    Choreographer c(figure(), 0);
    EXPECT_EQ(c.pose(), QStringLiteral("base"));
    EXPECT_EQ(c.current(), QStringLiteral("idle"));
    EXPECT_TRUE(c.isSteady());
    run(c, {{0, Frame::clip("idle", 0)}, {0.999, Frame::clip("idle", 7)}, {1.0, Frame::clip("idle", 0)},
            {5.5, Frame::clip("idle", 4)}});
}

TEST(Choreographer, RestPoseWithoutLoopShowsItsStillAndNoPoseShowsNothing)
{
    Choreographer still(Look("s.png", {}, {{"sit", "sit.png"}}, {{"wave", clipOf(Span::once("sit"), 2, 8)}}), 0);
    EXPECT_FALSE(still.current());
    EXPECT_FALSE(still.isSteady());
    EXPECT_EQ(still.frame(3), Frame::pose("sit"));

    Choreographer empty(Look("s.png", {}, {}, {{"spin", clipOf(Span::once("p"), 2, 8)}}), 0);
    EXPECT_FALSE(empty.pose());
    EXPECT_EQ(empty.frame(1), std::nullopt);
    // With nothing to start from, a clip routes from its own start pose and starts at once.
    EXPECT_TRUE(empty.play("spin", 2));
    run(empty, {{2, Frame::clip("spin", 0)}, {2.125, Frame::clip("spin", 1)}, {2.25, Frame::pose("p")}});
}

TEST(Choreographer, ALoopEndsAtTheCycleBoundaryAfterTheRequest)
{
    struct Case { double requestedAt, lastLoopTime, switchAt; };
    const Case cases[] = {
        {2.4, 2.99, 3.0},
        {2.0, 1.99, 2.0},  // on a boundary: ends there
        {0.0, 0.99, 1.0},  // at the start: one whole cycle first
    };
    for (const auto& k : cases) {
        Choreographer c(figure(), 0);
        ASSERT_TRUE(c.play("wave", k.requestedAt));
        EXPECT_FALSE(c.isSteady());
        run(c, {{k.lastLoopTime, Frame::clip("idle", 7)}, {k.switchAt, Frame::clip("sit-down", 0)}});
        EXPECT_EQ(c.clipStart(), k.switchAt);
    }
}

TEST(Choreographer, OnceClipFramesOverItsLength)
{
    Choreographer c(figure(), 0);
    ASSERT_TRUE(c.cut("wave", 10));
    run(c, {{9.5, Frame::clip("wave", 0)}, // before its start: frame 0
            {10, Frame::clip("wave", 0)},
            {10.124, Frame::clip("wave", 0)},
            {10.125, Frame::clip("wave", 1)},
            {10.25, Frame::clip("wave", 2)},
            {10.375, Frame::clip("wave", 3)},
            {10.4999999, Frame::clip("wave", 3)},
            {10.5, Frame::clip("sit-idle", 0)}});
    EXPECT_EQ(c.pose(), QStringLiteral("sit"));
    EXPECT_EQ(c.clipStart(), 10.5);
    EXPECT_TRUE(c.isSteady());
}

TEST(Choreographer, ACallFarAheadLandsWhereFrequentCallsLand)
{
    Choreographer jump(figure(), 0);
    Choreographer ticks(figure(), 0);
    for (auto* c : {&jump, &ticks}) {
        ASSERT_TRUE(c->playSequence({"wave", "walk", "wave"}, 0.2));
    }
    // idle to 1, sit-down to 1.5, wave to 2, stand-up to 2.5, start to 2.75, walk (a loop asked
    // to end at 0.2) to 3.75, stop to 4, sit-down to 4.5, wave to 5, then sit-idle.
    for (int i = 0; i <= 60 * 100; ++i)
        ticks.frame(i / 60.0);
    const auto far = jump.frame(100);
    EXPECT_EQ(far, ticks.frame(100));
    EXPECT_EQ(far, Frame::clip("sit-idle", 0));
    EXPECT_EQ(jump.clipStart(), 5.0);
    EXPECT_EQ(ticks.clipStart(), 5.0);
    EXPECT_EQ(jump.pose(), QStringLiteral("sit"));
}

TEST(Choreographer, PlayingTheLoopOnScreenKeepsItRunning)
{
    Choreographer c(figure(), 0);
    ASSERT_TRUE(c.play("wave", 2.4));
    ASSERT_TRUE(c.play("idle", 2.5)); // the queue goes, the loop runs on from its old start
    EXPECT_TRUE(c.isSteady());
    EXPECT_EQ(c.clipStart(), 0);
    run(c, {{3.0, Frame::clip("idle", 0)}, {7.25, Frame::clip("idle", 2)}});
}

TEST(Choreographer, PlayingARunningOnceClipAgainQueuesItAfterItself)
{
    Choreographer c(figure(), 0);
    c.cut("wave", 1);
    ASSERT_TRUE(c.play("wave", 1.1));
    run(c, {{1.4, Frame::clip("wave", 3)}, {1.5, Frame::clip("wave", 0)}, {2.0, Frame::clip("sit-idle", 0)}});
}

TEST(Choreographer, ImpossibleRequestsChangeNothing)
{
    Choreographer c(figure(), 0);
    ASSERT_TRUE(c.play("wave", 0.5));
    EXPECT_FALSE(c.play("orphan", 0.6));   // "elsewhere" cannot be reached
    EXPECT_FALSE(c.play("missing", 0.6));
    EXPECT_FALSE(c.cut("missing", 0.6));
    EXPECT_FALSE(c.playSequence({"wave", "missing"}, 0.6));
    EXPECT_FALSE(c.playSequence({"wave", "orphan"}, 0.6));
    EXPECT_FALSE(c.playSequence({}, 0.6));
    // The queue asked for at 0.5 still runs: the loop ends at 1, not at the later requests.
    run(c, {{0.99, Frame::clip("idle", 7)}, {1.0, Frame::clip("sit-down", 0)}, {1.5, Frame::clip("wave", 0)}});
}

TEST(Choreographer, CutShowsAtOnceAndKeepsThePoseUntilTheClipEnds)
{
    Choreographer c(figure(), 0);
    ASSERT_TRUE(c.cut("sit-down", 5.2));
    run(c, {{5.2, Frame::clip("sit-down", 0)}, {5.6, Frame::clip("sit-down", 3)}});
    EXPECT_EQ(c.pose(), QStringLiteral("base"));
    run(c, {{5.7, Frame::clip("sit-idle", 0)}});
    EXPECT_EQ(c.pose(), QStringLiteral("sit"));
}

TEST(Choreographer, SettleImmediatelyStepsOffAPassingPose)
{
    {
        Choreographer c(figure(), 0);
        c.cut("walk", 1);
        c.settle(1.3, true);
        EXPECT_EQ(c.pose(), QStringLiteral("base"));
        EXPECT_EQ(c.current(), QStringLiteral("idle"));
        EXPECT_EQ(c.clipStart(), 1.3);
    }
    {
        // No transition leaves the passing pose: stay on it, with its rest loop when it has one.
        Look look = figure({{"glide", clipOf(Span::loop("moving:fly"), 4, 8)},
                            {"fly", clipOf(Span::loop("moving:fly"), 4, 8, 2.0)}});
        Choreographer c(look, 0);
        c.cut("fly", 1);
        c.settle(2, true);
        EXPECT_EQ(c.pose(), QStringLiteral("moving:fly"));
        run(c, {{2.2, Frame::clip("glide", 1)}});

        look.clips.erase("glide");
        Choreographer d(look, 0);
        d.cut("fly", 1);
        d.settle(2, true);
        EXPECT_FALSE(d.current());
        run(d, {{2.2, Frame::pose("moving:fly")}});
    }
}

TEST(Choreographer, SettleLetsTheRunningClipFinish)
{
    Choreographer c(figure(), 0);
    c.settle(2.4, false);
    EXPECT_FALSE(c.isSteady());
    run(c, {{2.9, Frame::clip("idle", 7)}, {3.0, Frame::clip("idle", 0)}});
    EXPECT_EQ(c.clipStart(), 3.0);
    EXPECT_TRUE(c.isSteady());

    c.cut("wave", 4);
    c.play("stand-up", 4.1); // queued, then dropped by settle
    c.settle(4.2, false);
    run(c, {{4.49, Frame::clip("wave", 3)}, {4.5, Frame::clip("sit-idle", 0)}});
}

TEST(Choreographer, BrokenClipsPlayAsOnceClipsOfNoLength)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* name; int frames; double fps; };
    const Case cases[] = {
        {"no frames", 0, 8}, {"zero fps", 4, 0}, {"negative fps", 4, -8}, {"fps NaN", 4, nan}, {"fps infinite", 4, inf},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // In a queue: passes in no time, and its end pose still counts.
        Choreographer queued(figure({{"sit-down", clipOf(Span::transition("base", "sit"), k.frames, k.fps)}}), 0);
        ASSERT_TRUE(queued.play("wave", 0));
        run(queued, {{0.5, Frame::clip("idle", 4)}, {1.0, Frame::clip("wave", 0)}, {1.6, Frame::clip("sit-idle", 0)}});

        // Cut to it, and asked for before its start: never a frame of it.
        Choreographer cut(figure({{"bad", clipOf(Span::once("sit"), k.frames, k.fps)}}), 0);
        ASSERT_TRUE(cut.cut("bad", 2));
        run(cut, {{1.5, Frame::clip("sit-idle", 0)}, {2.3, Frame::clip("sit-idle", 1)}});

        // As the only rest loop: never started as one, the still shows instead.
        Choreographer rest(figure({{"idle", clipOf(Span::loop("base"), k.frames, k.fps)}}), 0);
        EXPECT_FALSE(rest.current());
        EXPECT_FALSE(rest.isSteady());
        run(rest, {{1, Frame::pose("base")}});
        ASSERT_TRUE(rest.play("idle", 2));
        EXPECT_FALSE(rest.isSteady());
        run(rest, {{2, Frame::pose("base")}, {100, Frame::pose("base")}});
        rest.cut("stand-up", 3);
        rest.settle(3.1, true);
        EXPECT_EQ(rest.pose(), QStringLiteral("base"));
        EXPECT_FALSE(rest.current());
    }
}
