// What cutting a stage panel to its drawing costs per frame without a compositor: reading the alpha of
// the repainted part and banding the mask, for a whole ledge frame and for a cat-sized repaint.
#include "stage/StageShape.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A ledge panel's frame: a translucent slab along the bottom and a few pieces standing on it.
QImage ledgeFrame()
{
    QImage frame(1920, 134, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(120, 110, 100, 180));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 96, 1912, 16), 6, 6);
    painter.setBrush(Qt::black);
    for (int x : {300, 900, 1500})
        painter.drawEllipse(QRectF(x, 40, 50, 56));
    return frame;
}

void wholeFrame(benchmark::State& state)
{
    const QImage frame = ledgeFrame();
    DrawnMask mask;
    for (auto _ : state) {
        mask.reset(frame.size());
        mask.read(frame, frame.rect(), StageShape::alphaThreshold);
        benchmark::DoNotOptimize(mask.rectangles());
    }
    state.SetItemsProcessed(state.iterations() * frame.width() * frame.height());
}
BENCHMARK(wholeFrame);

// One frame of a walking cat: the union of where it was and where it is now, then the bands.
void catStep(benchmark::State& state)
{
    const QImage frame = ledgeFrame();
    DrawnMask mask;
    mask.reset(frame.size());
    mask.read(frame, frame.rect(), StageShape::alphaThreshold);
    const QRect step(895, 36, 62, 64);
    for (auto _ : state) {
        mask.read(frame, step, StageShape::alphaThreshold);
        benchmark::DoNotOptimize(mask.rectangles());
    }
    state.SetItemsProcessed(state.iterations() * step.width() * step.height());
}
BENCHMARK(catStep);

} // namespace
