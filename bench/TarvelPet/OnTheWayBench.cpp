// The on-the-way screen while a pet's look is drawn, 10 s per case in a 1000 × 820 window with the
// software renderer: frames drawn and CPU used while working (the light band passes down the
// photo), with Reduce Motion on, and with a problem shown. Goal: 0 frames in the last two cases.
// Prints one line per case.
//
// Usage: OnTheWayBench [seconds per case, default 10]. Runs offscreen unless QT_QPA_PLATFORM says
// otherwise.

#include "FrameWait.h"
#include "StudioFixture.h"
#include "ui/QmlEngineSetup.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void measure(QQuickWindow& window, const char* label, int seconds)
{
    // Let the change of state settle first; then wait in the event loop (sleeping while idle).
    const auto wait = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(500);
    int frames = 0;
    const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const double cpu = cpuMilliseconds();
    wait(seconds * 1000);
    QObject::disconnect(counting);
    std::printf("%-22s frames %5d  (%.1f a second)  CPU %7.1f ms\n", label, frames, frames / double(seconds),
                cpuMilliseconds() - cpu);
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    studiotest::StudioRig rig;
    rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), true);
    Studio& studio = rig.makeStudio();
    studio.setPhoto(studiotest::writePicture(rig.folder.file(QStringLiteral("face.jpg")), false, QSize(1200, 900)),
                    StudioSlot::face);
    rig.generator->recognitions.back()->resolve(studiotest::catRecognition());
    rig.wait([&] { return !studio.recognizing(); });
    studio.startMaking();
    StudioPageEnvironment::app() = {&studio, rig.shelf.get()};

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport TarvelPet\nWindow { width: 1000; height: 820; visible: true\n"
                      "  OnTheWayScreen { anchors.fill: parent } }\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }

    measure(*window, "working", seconds);
    DS::shared().motion()->setReduced(true);
    measure(*window, "Reduce Motion on", seconds);
    DS::shared().motion()->setReduced(false);
    rig.generator->drawings.back()->fail(std::make_exception_ptr(std::runtime_error("the service is busy")));
    measure(*window, "problem shown", seconds);

    root.reset();
    StudioPageEnvironment::app() = {};
    return 0;
}
