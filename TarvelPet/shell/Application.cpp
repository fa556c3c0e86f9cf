#include "shell/Application.h"
#include "stage/StageController.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TarvelPetPlugin)

Q_LOGGING_CATEGORY(lcShell, "com.mivato.tarvel.shell")

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// When TARVEL_SCREENSHOT_DIR is set, every window shown is saved there as a PNG after a few
// seconds (scripts/run uses this on machines without a display).
void scheduleScreenshots()
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTimer::singleShot(qEnvironmentVariableIntValue("TARVEL_SCREENSHOT_DELAY") > 0 ? qEnvironmentVariableIntValue("TARVEL_SCREENSHOT_DELAY") : 2000, qApp, [folder] {
        int index = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || !quick->isVisible())
                continue;
            QString name = quick->title().isEmpty() ? QStringLiteral("window") : quick->title();
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("-"));
            const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(++index).arg(name);
            if (quick->grabWindow().save(path, "PNG"))
                qCInfo(lcShell) << "screenshot saved:" << path;
        }
    });
}

} // namespace

void quitOnTerminationSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcShell) << "cannot watch termination signals";
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        qCInfo(lcShell) << "termination signal: quitting";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
}

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

int runTarvelPet(int argc, char* argv[])
{
    QApplication::setApplicationName(QStringLiteral("TarvelPet"));
    QApplication::setOrganizationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarvelpet"));
    // The ledge's small always-on windows draw with the software renderer: a fraction of the
    // memory of a GL context per window, and only the changed parts of a window are painted.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    quitOnTerminationSignals();

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/MainWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // The stage over the dock (on an X11 desktop only; elsewhere there is no dock to read).
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        StageController::shared().start();
    scheduleScreenshots();
    return app.exec();
}
