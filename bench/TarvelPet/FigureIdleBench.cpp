// Frames and CPU of eight figures in one window: first alive (their lives running, breathing and
// swaying, the rest loop playing), then still (a held drawing, idle motion switched off by Reduce
// Motion). A still ledge should draw no frame at all.
//
// Usage: FigureIdleBench [seconds per pass, default 30] — needs a display (bench/figures-idle
// starts its own virtual one).

#include "BenchProcess.h"
#include "LivelyFigures.h"

#include "Files.h"
#include "ObjectPackage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace TarvelKit;

namespace {

struct Pass {
    qint64 frames = 0;
    double cpu = 0;
    qint64 figureUpdates = 0;
};

Pass measure(QQuickWindow& window, const std::vector<std::unique_ptr<Figure>>& figures, int seconds)
{
    Pass pass;
    // Let what the change started settle first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qint64 frames = 0;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    qint64 updates0 = 0;
    for (const auto& f : figures)
        updates0 += f->updatesRequested();
    const double cpu0 = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    pass.cpu = cpuSeconds() - cpu0;
    pass.frames = frames;
    for (const auto& f : figures)
        pass.figureUpdates += f->updatesRequested();
    pass.figureUpdates -= updates0;
    QObject::disconnect(c);
    return pass;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    // The starter cat, given breathing and swaying.
    QTemporaryDir work;
    const QString source = QStringLiteral(TARVEL_SOURCE_RESOURCES "/Starter/tarvel__black-cat");
    const QString folder = work.path() + QStringLiteral("/cat");
    QDir().mkpath(folder);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + u'/' + name, folder + u'/' + name);
    ObjectPackage package = ObjectPackage::load(folder);
    package.manifest.look.motion = {Motion::breathe, Motion::sway};

    QQuickWindow window;
    window.resize(960, 160);
    window.setColor(Qt::white);
    window.show();
    QElapsedTimer shown;
    shown.start();
    while (!window.isExposed() && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    AccessibilityDisplay display(false);
    LivelyFigures lively(package, window, display);
    std::vector<std::unique_ptr<Life>>& lives = lively.lives;
    const std::vector<std::unique_ptr<Figure>>& figures = lively.figures;

    std::printf("set up: window exposed %d, first figure breathing %d, live %d\n", int(window.isExposed()),
                int(figures.front()->hasAnimation(QStringLiteral("breathe"))), int(lives.front()->live()));
    const Pass alive = measure(window, figures, seconds);

    // Still: no lives, a held drawing, and Reduce Motion on.
    display.setReduceMotion(true);
    for (auto& f : figures) {
        f->setLife(nullptr);
        LifeTimeline hold;
        hold.start = 0;
        hold.samples.push_back({Choreographer::Frame::pose(QStringLiteral("sit")), 0.5, false, false});
        f->renderer().show(hold);
    }
    lives.clear();
    const Pass still = measure(window, figures, seconds);

    std::printf("8 figures, %d s per pass (Qt Quick backend: %s)\n", seconds,
                qPrintable(QString::fromLatin1(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                                   ? "software" : "hardware")));
    std::printf("alive (lives running, breathing, swaying):  %6lld frames (%.1f/s), %6lld figure redraws, CPU %.2f s (%.2f%%)\n",
                alive.frames, double(alive.frames) / seconds, alive.figureUpdates, alive.cpu, alive.cpu / seconds * 100);
    std::printf("still (held drawing, idle motion paused):   %6lld frames (%.1f/s), %6lld figure redraws, CPU %.2f s (%.2f%%)\n",
                still.frames, double(still.frames) / seconds, still.figureUpdates, still.cpu, still.cpu / seconds * 100);
    return 0;
}
