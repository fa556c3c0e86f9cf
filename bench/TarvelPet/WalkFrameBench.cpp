// What the app adds to each frame of eight pets walking: eight figures of the starter cat, each
// trotting along the ledge under one fixed timeline (its trot clip, a glide of 60 px a second and
// the bounce of a walk), played on a clock of the bench's own at the glide's 30 frames a second.
// Every frame the due figures wake (the figure tick) and the window is synchronised and drawn by
// the software renderer (a grab of the window, which repaints all of it). Prints the CPU time of
// each part per frame and the figure's own counts. Deterministic: the same frames every run, so
// two builds compare figure for figure.
//
// Usage: WalkFrameBench [frames, default 900] — offscreen unless QT_QPA_PLATFORM says otherwise. Pin it
// to one quiet core (taskset -c N) and run it three times.

#include "ObjectPackage.h"
#include "life/Figure.h"
#include "life/ObjectArt.h"
#include "platform/AccessibilityDisplay.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace TarvelKit;

namespace {

// CPU seconds of the calling thread (the bench draws on it).
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A walk of `seconds` from x0 to the right at `speed` run fractions a second, the trot clip at
// its 8 frames a second.
LifeTimeline trot(double start, double x0, double speed, double seconds, qint64 id)
{
    LifeTimeline t;
    t.id = id;
    t.start = start;
    const int n = int(seconds / t.step);
    for (int i = 0; i < n; ++i) {
        const double at = i * t.step;
        t.samples.push_back({Choreographer::Frame::clip(QStringLiteral("trot"), int(std::floor(at * 8)) % 4),
                             x0 + speed * at, false, true});
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(30, atoi(argv[1])) : 900;

    // The starter cat, read where it ships: nothing here writes to it.
    const ObjectPackage package = ObjectPackage::load(QStringLiteral(TARVEL_SOURCE_RESOURCES "/Starter/tarvel__black-cat"));
    const auto& trotClip = package.manifest.look.clips.at(QStringLiteral("trot"));
    if (const auto url = package.url(trotClip.sheet))
        ObjectArt::rememberSheet(ObjectArt::decodeImage(*url), *url);

    QQuickWindow window;
    window.resize(1000, 140);
    window.contentItem()->setSize({1000, 140});
    window.setColor(Qt::transparent);
    window.show();

    double clock = 100;
    AccessibilityDisplay display(false);
    std::vector<std::unique_ptr<Figure>> figures;
    const double seconds = double(frames) / 30 + 1;
    for (int i = 0; i < 8; ++i) {
        FigureServices services;
        services.sharedServices = false;
        services.display = &display;
        services.mediaTime = [&clock] { return clock; };
        services.phase = 0.7 * i;
        auto figure = std::make_unique<Figure>(package, true, window.contentItem(), services);
        figure->visibleTest = [] { return true; };
        figure->placement = [](double x) { return QPointF(x * 1000, 4); };
        figure->resize({70, 70});
        figure->renderer().displayVisible = true;
        // 60 px a second across a 1000 px ledge.
        figure->renderer().show(trot(clock, 0.02 + 0.11 * i, 0.06, seconds, i + 1));
        figures.push_back(std::move(figure));
    }
    window.grabWindow();

    qint64 updates0 = 0;
    for (const auto& f : figures)
        updates0 += f->updatesRequested();
    double tickCPU = 0, drawCPU = 0;
    int drawn = 0;
    for (int k = 1; k <= frames; ++k) {
        clock = 100 + k / 30.0;
        const double a = threadSeconds();
        qint64 before = 0, after = 0;
        for (const auto& f : figures) {
            before += f->updatesRequested();
            if (f->nextWake() && *f->nextWake() <= clock + 1e-9)
                f->tick();
            after += f->updatesRequested();
        }
        const double b = threadSeconds();
        tickCPU += b - a;
        if (after != before) {
            window.grabWindow();
            drawCPU += threadSeconds() - b;
            ++drawn;
        }
    }
    qint64 updates = -updates0;
    for (const auto& f : figures)
        updates += f->updatesRequested();
    std::printf("8 trotting figures, %d frames at 30 a second (%.0f s of walking), %d drawn\n", frames, frames / 30.0, drawn);
    std::printf("figure ticks: %.1f µs a frame\n", tickCPU / frames * 1e6);
    std::printf("synchronise and draw (a whole-window grab): %.1f µs a drawn frame\n", drawn ? drawCPU / drawn * 1e6 : 0.0);
    std::printf("figure frames asked for: %lld (%.1f a frame)\n", qlonglong(updates), double(updates) / frames);
    return 0;
}
