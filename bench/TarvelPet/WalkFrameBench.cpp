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
//
// WalkFrameBench <frames> shown — on a real desktop (inside tests/support/with-desktop --compositor):
// the same walk in a translucent window like the ledge panel, for as long as <frames> frames of 30
// a second take, the figures on the app's media clock and its shared wake-up timer, each frame
// drawn and sent by the window's own path (only what changed, flushed to the X server) rather than
// grabbed; a figure that walks off the right comes back on the left. Prints the CPU time per frame
// of the bench (all its threads), of the X server and of the compositor (TARVEL_DESKTOP_XSERVER_PID,
// TARVEL_DESKTOP_COMPOSITOR_PID): the same walk every run, so the X server's share of two builds
// compares too (three runs each, alternated, on the same cores).

#include "ObjectPackage.h"
#include "life/Figure.h"
#include "life/FigureTextures.h"
#include "life/ObjectArt.h"
#include "platform/AccessibilityDisplay.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <time.h>

#include <cmath>
#include <functional>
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

// CPU seconds of every thread of process `pid` as the scheduler counted them; 0 when unknown.
double processSeconds(qint64 pid)
{
    if (pid <= 0)
        return 0;
    double total = 0;
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (stat.open(QIODevice::ReadOnly))
        total = stat.readAll().split(' ').value(0).toDouble() / 1e9;
    return total;
}

// CPU seconds of every thread of the bench.
double ownSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}


// The walk on the screen: the figures wake on the app's shared timer and the window draws and
// flushes what changed. What the bench, the X server and the compositor spend, per frame of the
// walk's 30-a-second pace.
int runShown(QQuickWindow& window, int frames)
{
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { ++swapped; });
    const auto runFor = [](int ms, const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        if (done)
            check.start(20);
        loop.exec();
    };
    runFor(10000, [&] { return window.isExposed() && swapped > 0; });
    if (swapped == 0) {
        std::fprintf(stderr, "WalkFrameBench: the window never drew\n");
        return 1;
    }
    runFor(1000, {}); // the compositor has mapped and painted the window

    const qint64 xserver = qEnvironmentVariableIntValue("TARVEL_DESKTOP_XSERVER_PID");
    const qint64 compositor = qEnvironmentVariableIntValue("TARVEL_DESKTOP_COMPOSITOR_PID");
    const double own0 = ownSeconds(), x0 = processSeconds(xserver), c0 = processSeconds(compositor);
    const int swapped0 = swapped;
    runFor(int(frames * 1000.0 / 30), {});
    const double own = ownSeconds() - own0, x = processSeconds(xserver) - x0, c = processSeconds(compositor) - c0;
    const int drawn = swapped - swapped0;
    std::printf("8 trotting figures in a translucent window, %.0f s (%d frames of 30 a second), %d drawn\n",
                frames / 30.0, frames, drawn);
    std::printf("per frame: bench %.1f µs, X server %.1f µs, compositor %.1f µs (bench + X %.1f µs)\n",
                own / frames * 1e6, x / frames * 1e6, c / frames * 1e6, (own + x) / frames * 1e6);
    std::printf("CPU: bench %.3f %%, X server %.3f %%, compositor %.3f %%\n", own * 3000 / frames, x * 3000 / frames,
                c * 3000 / frames);
    if (FigureTextures* cache = FigureTextures::of(&window))
        std::printf("frames resampled for the screen: %d\n", cache->displayFramesMade());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool shown = argc > 2 && qstrcmp(argv[2], "shown") == 0;
    if (!shown && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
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
    if (shown) {
        // Like the ledge panel: translucent, unframed, on the desktop's floor above the dock.
        QSurfaceFormat surface = window.format();
        surface.setAlphaBufferSize(8);
        window.setFormat(surface);
        window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
        const QRect screen = window.screen()->geometry();
        window.setPosition(screen.left() + 100, screen.bottom() - 240);
    }
    window.resize(1000, 140);
    window.contentItem()->setSize({1000, 140});
    window.setColor(Qt::transparent);
    window.show();

    // Shown, the figures run on the app's media clock and wake as the app's do (one shared timer
    // for all eight); otherwise on the bench's clock, a frame at a time.
    double clock = shown ? steadyMediaTime() : 100;
    AccessibilityDisplay display(false);
    std::vector<std::unique_ptr<Figure>> figures;
    const double seconds = double(frames) / 30 + (shown ? 15 : 1); // shown: past the start and settling
    for (int i = 0; i < 8; ++i) {
        FigureEnvironment services;
        services.sharedServices = false;
        services.display = &display;
        if (!shown)
            services.mediaTime = [&clock] { return clock; };
        services.phase = 0.7 * i;
        auto figure = std::make_unique<Figure>(package, true, window.contentItem(), services);
        figure->visibleTest = [] { return true; };
        // Shown, a figure that walks off the right edge comes back on the left: all eight walk
        // in the window for the whole measurement.
        figure->placement = [shown](double x) { return QPointF((shown ? std::fmod(x, 0.93) : x) * 1000, 4); };
        figure->resize({70, 70});
        figure->renderer().displayVisible = true;
        // 60 px a second across a 1000 px ledge.
        figure->renderer().show(trot(clock, 0.02 + 0.11 * i, 0.06, seconds, i + 1));
        figures.push_back(std::move(figure));
    }
    if (shown)
        return runShown(window, frames);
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
