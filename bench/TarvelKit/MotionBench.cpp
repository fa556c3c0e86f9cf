// One simulated minute on a busy ledge: 16 figures ticking at 60 Hz through the choreographer and
// the walker, and the bubble board of 40 pieces refreshed every tick.
#include "BubbleBoard.h"
#include "Choreographer.h"
#include "LookRoutes.h"
#include "Stride.h"
#include "Walker.h"

#include <benchmark/benchmark.h>

using namespace TarvelKit;
using Span = Clip::Span;

namespace {

// Times the animation code at three scales: a simulated minute of figures and bubbles together, a
// single choreographer frame, and one update of a filled board. Time is a number handed to the
// calls, so a minute passes without waiting. Within a tick, control goes from a possible new move
// to the frame, from the frame's stride to the walker, and last to the board.
constexpr int kFigures = 16;
constexpr int kPieces = 40;
constexpr int kTicksPerSecond = 60;
constexpr int kTicks = 60 * kTicksPerSecond;

// Lays the frames out as one row of 64 by 64 cells, so frame 3 starts at x = 192.
Clip clipOf(Span span, int frames, double fps, std::optional<std::vector<double>> advance = std::nullopt,
            std::optional<Term> meaning = std::nullopt)
{
    std::vector<FrameRect> rects;
    for (int i = 0; i < frames; ++i)
        rects.emplace_back(i * 64, 0, 64, 64);
    return Clip(QStringLiteral("look/sheet.png"), rects, std::nullopt, std::nullopt, fps, span, std::nullopt,
                std::move(advance), std::move(meaning), false, std::nullopt);
}

// A generated pet's look: a few poses, idles, transitions and a gait with per-frame advance.
Look petLook()
{
    // Transition clips are what join the poses, and none leads straight from lie to stand. The
    // chain from lie to moving:walk is sit-up, stand-up, walk-start: 10 + 8 + 6 frames at 12 fps,
    // or two seconds.
    std::map<QString, Clip> clips{
        {"idle", clipOf(Span::loop("sit"), 24, 12)},
        {"idle-stand", clipOf(Span::loop("stand"), 16, 12)},
        {"doze", clipOf(Span::loop("lie"), 12, 6)},
        {"lie-down", clipOf(Span::transition("sit", "lie"), 10, 12, std::nullopt, Term::sleep)},
        {"sit-up", clipOf(Span::transition("lie", "sit"), 10, 12)},
        {"stand-up", clipOf(Span::transition("sit", "stand"), 8, 12)},
        {"sit-down", clipOf(Span::transition("stand", "sit"), 8, 12)},
        {"happy", clipOf(Span::once("sit"), 18, 12, std::nullopt, Term::happy)},
        {"walk-start", clipOf(Span::transition("stand", "moving:walk"), 6, 12, std::vector<double>(6, 0.002))},
        {"walk", clipOf(Span::loop("moving:walk"), 12, 12, std::vector<double>(12, 0.004), Term::walk)},
        {"walk-stop", clipOf(Span::transition("moving:walk", "stand"), 6, 12, std::vector<double>(6, 0.002))},
    };
    return Look(QStringLiteral("look/still.png"), {Motion::breathe},
                {{"sit", "look/sit.png"}, {"lie", "look/lie.png"}, {"stand", "look/stand.png"}}, clips);
}

struct Figure {
    Choreographer choreographer;
    Walker walker;
};

void BM_LedgeMinute(benchmark::State& state)
{
    const Look look = petLook();
    std::vector<QUuid> pieces;
    for (int i = 0; i < kPieces; ++i)
        pieces.push_back(QUuid::createUuid());
    const QStringList moves{"happy", "walk", "lie-down", "idle"};

    for (auto _ : state) {
        std::vector<Figure> figures;
        // The cast keeps the division from truncating: starts spread from 0 to 15/16, where
        // integers would put them all at 0.
        for (int i = 0; i < kFigures; ++i)
            figures.push_back({Choreographer(look, 0), Walker(i / double(kFigures))});
        BubbleBoard board;
        for (int i = 0; i < kPieces; ++i)
            board.post(pieces[size_t(i)], i % 3 ? BubbleKind::status : BubbleKind::think,
                       QStringLiteral("Working on it %1").arg(i), QStringLiteral("action"), {}, 0);

        for (int tick = 0; tick < kTicks; ++tick) {
            const double t = tick / double(kTicksPerSecond);
            for (int i = 0; i < kFigures; ++i) {
                Figure& f = figures[size_t(i)];
                // Every few seconds each figure is asked for something new, staggered.
                if ((tick + i * 37) % (4 * kTicksPerSecond) == 0) {
                    // A figure's turns are 240 ticks apart, so the index grows by one per turn.
                    // Figure 1 first moves at tick 203 (203 + 37 = 240) with moves[1], walk, then
                    // lie-down at tick 443.
                    const QString& move = moves[(tick / 240 + i) % moves.size()];
                    f.choreographer.play(move, t);
                    if (move == u"walk")
                        f.walker.setTarget(f.walker.x > 0.5 ? 0.1 : 0.9);
                }
                const auto frame = f.choreographer.frame(t);
                // The speed is taken from the frame just fetched, so the frame must come first; a
                // settle here can show at the next tick's frame at the earliest.
                if (f.walker.step(1.0 / kTicksPerSecond, Stride::speed(look, frame)))
                    f.choreographer.settle(t, false);
                benchmark::DoNotOptimize(frame);
            }
            // Twice a second the next piece speaks; tick 1200 is back at piece 0.
            if (tick % 30 == 0)
                board.post(pieces[size_t(tick / 30 % kPieces)], BubbleKind::say, QStringLiteral("Hello there"),
                           std::nullopt, {}, t);
            benchmark::DoNotOptimize(board.update(t));
        }
    }
    // Inverting the rate gives seconds per tick: 36 ms of CPU time for 3600 ticks reads as 10
    // microseconds, figures and board together.
    state.counters["per_tick"] =
        benchmark::Counter(double(state.iterations()) * kTicks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LedgeMinute)->Unit(benchmark::kMillisecond);

void BM_ChoreographerFrame(benchmark::State& state)
{
    Choreographer c(petLook(), 0);
    c.play("walk", 0);
    double t = 0;
    for (auto _ : state) {
        // Time runs on across iterations, 600 calls covering ten seconds.
        t += 1.0 / kTicksPerSecond;
        benchmark::DoNotOptimize(c.frame(t));
    }
}
BENCHMARK(BM_ChoreographerFrame);

void BM_BubbleBoardUpdate(benchmark::State& state)
{
    BubbleBoard board;
    for (int i = 0; i < kPieces; ++i) {
        const QUuid piece = QUuid::createUuid();
        board.post(piece, BubbleKind::status, QStringLiteral("Ready"), QStringLiteral("action"), {}, 0);
        board.post(piece, BubbleKind::say, QStringLiteral("Hello %1").arg(i), std::nullopt, {}, 0);
    }
    double t = 0;
    for (auto _ : state) {
        // A million calls add up to one second.
        t += 1e-6; // nothing expires: the list stays at 80 bubbles
        benchmark::DoNotOptimize(board.update(t));
    }
}
BENCHMARK(BM_BubbleBoardUpdate);

} // namespace
