// Frames and CPU of a move grid of 24 looping tiles in one window: first shown (every tile's loop
// playing), then with the window hidden, then shown again with Reduce Motion on. Hidden and still,
// the grid should draw no frame at all and wake for nothing.
//
// Usage: MoveGridBench [seconds per pass, default 30] — needs a display (bench/move-grid starts its
// own virtual one).

#include "BenchProcess.h"
#include "pets/MoveGridLayout.h"
#include "platform/AccessibilityDisplay.h"
#include "ui/QmlEngineSetup.h"
#include "ui/TarvelIconProvider.h"

#include "ObjectPackage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;

namespace {

// Polls instead of sleeping: processEvents returns as soon as nothing is pending, so the loop
// burns CPU for the whole wait. Call it only outside the stretch being measured.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Pass {
    qint64 frames = 0;
    double cpu = 0;
};

// The caller changes the window's state and then calls this. Frames and CPU time cover the same
// stretch, which begins only after the settling wait, so neither the cost of the change nor the
// polling in spin is counted.
Pass measure(QQuickWindow& window, int seconds)
{
    spin(1500); // let what the change started settle
    Pass pass;
    // The lambda writes to the local pass, so the connection must be cut before returning; a later
    // frame would otherwise write to a dead object.
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++pass.frames; });
    const double cpu0 = cpuSeconds();
    // A nested event loop sleeps while idle, unlike spin, so an idle window shows close to no CPU
    // time here.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    pass.cpu = cpuSeconds() - cpu0;
    QObject::disconnect(c);
    return pass;
}

void report(const char* name, const Pass& pass, int seconds)
{
    // The percentage is of one core: 1.5 s of CPU in a 30 s pass prints 5.00%, and 720 frames
    // print 24.0/s. Needs seconds above zero, which main ensures.
    std::printf("%-34s %6lld frames (%.1f/s), CPU %.2f s (%.2f%%)\n", name, pass.frames, double(pass.frames) / seconds,
                pass.cpu, pass.cpu / seconds * 100);
}

} // namespace

int main(int argc, char** argv)
{
    // The graphics API has to be chosen before the first window is made. A backend named in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, so the divisions by seconds hold.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    const auto cat = TarvelKit::ObjectPackage::load(QStringLiteral(TARVEL_SOURCE_RESOURCES "/DemoCat"));
    std::vector<QString> clips;
    // A clip of a single frame has nothing to loop. At least one clip must pass, since the tiles
    // below pick theirs modulo the number kept.
    for (const auto& [name, clip] : cat.manifest.look.clips)
        if (clip.frames.size() > 1)
            clips.push_back(name);
    std::vector<MoveGridTile> tiles;
    for (int i = 0; i < 24; ++i) {
        GenerationProfile::PackSpec pack;
        pack.id = QStringLiteral("pack%1").arg(i);
        pack.title = LocalizedText{{QStringLiteral("en"), QStringLiteral("Move %1").arg(i + 1)}};
        pack.symbol = QStringLiteral("footprints");
        pack.tier = GenerationProfile::PackSpec::allTiers()[size_t(i % 4)];
        // Clips are dealt out in turn: with 5 of them, tile 7 plays clip 2.
        tiles.push_back(MoveGridLayout::tile(pack, MoveGridLayout::Learned, 0,
                                             MoveSample{cat, clips[size_t(i) % clips.size()]}, {QStringLiteral("en")}));
    }

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import TarvelPet
Window { width: 900; height: 760; visible: true; color: DS.color.background
    MoveGrid { objectName: "grid"; x: 16; y: 16; width: 868; tiered: true }
}
)", QUrl(QStringLiteral("qrc:/bench/MoveGridBench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The grid gets its tiles only after it exists; the wait then lets their items be made before
    // they are counted.
    window->findChild<QObject*>(QStringLiteral("grid"))->setProperty("tiles", MoveGridLayout::toList(tiles));
    spin(1000);
    int loops = 0, running = 0;
    // Named as a std::function so that the lambda can call itself on each child item.
    std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (item->inherits("ClipLoopItem")) {
            ++loops;
            running += item->property("running").toBool();
        }
        for (QQuickItem* child : item->childItems())
            count(child);
    };
    count(window->contentItem());
    std::printf("24 tiles, %d loops, %d playing on screen, %d s per pass (software renderer)\n", loops, running, seconds);

    const Pass shown = measure(*window, seconds);
    window->hide();
    const Pass hidden = measure(*window, seconds);
    // Set while the window is hidden, so it comes back with the setting already on.
    AccessibilityDisplay::shared().setReduceMotion(true);
    window->show();
    const Pass still = measure(*window, seconds);

    report("shown, loops playing:", shown, seconds);
    report("hidden:", hidden, seconds);
    report("shown, Reduce Motion on:", still, seconds);
    return 0;
}
