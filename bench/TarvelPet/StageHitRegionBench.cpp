// What the ledge panel's input region costs per frame with eight cats on it, each showing the
// frames of an idle loop (a ragged 64 × 64 silhouette per frame, 150 points tall): worked out from
// nothing every frame, kept from frame to frame while nothing moves, and kept while every cat steps
// through its loop.
#include "stage/StageHitTest.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// Frame `k` of an idle loop: a body whose tail swings with k.
TarvelKit::Silhouette idleFrame(int k)
{
    std::vector<quint8> alpha(64 * 64, 0);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            const double dx = (column - 28) / 22.0, dy = (row - 40) / 20.0;
            const bool body = dx * dx + dy * dy < 1;
            const bool tail = row < 40 && std::abs(column - (50 + k - row / 8)) < 2;
            alpha[size_t(row * 64 + column)] = body || tail ? 255 : 0;
        }
    return TarvelKit::Silhouette(64, 64, std::move(alpha));
}

StageHitScene ledge(int step)
{
    StageHitScene scene;
    for (int i = 0; i < 8; ++i) {
        StageHitPiece piece;
        piece.id = QUuid::createUuidV5(QUuid(), QString::number(i));
        piece.frame = QRectF(60 + i * 220.5, 40, 150, 150);
        piece.mirrored = i % 2 == 1;
        piece.silhouette = idleFrame((step + i) % 6);
        scene.pieces.push_back(std::move(piece));
    }
    return scene;
}

constexpr QSize pixels(1920, 241);
const QPointF origin(0, 30);

void fromNothing(benchmark::State& state)
{
    const StageHitScene scene = ledge(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(stageHitRegion(scene, origin, 1, pixels));
}
BENCHMARK(fromNothing);

void keptWhileStill(benchmark::State& state)
{
    const StageHitScene scene = ledge(0);
    StageHitRegionCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.region(scene, origin, 1, pixels).size());
}
BENCHMARK(keptWhileStill);

void keptThroughIdleLoops(benchmark::State& state)
{
    std::vector<StageHitScene> steps;
    for (int step = 0; step < 6; ++step)
        steps.push_back(ledge(step));
    StageHitRegionCache cache;
    size_t frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.region(steps[frame++ % steps.size()], origin, 1, pixels).size());
}
BENCHMARK(keptThroughIdleLoops);

} // namespace

BENCHMARK_MAIN();
