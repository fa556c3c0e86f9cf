#include "shell/Application.h"
#include "shell/compose/Compose.h"

#include "cloud/CloudTrust.h"
#include "platform/Settings.h"
#include "pictures/Raster.h"
#include "platform/WorkingSet.h"
#include "shell/AppComposition.h"
#include "services/AppIdentity.h"
#include "shell/AppShell.h"
#include "shell/SingleInstance.h"
#include "services/TarvelLink.h"
#include "shell/WindowScenes.h"
#include "toollab/ToolWebEngine.h"
#include "ui/QmlEngineSetup.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <csignal>
#include <cstdio>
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


int runTarvelPet(int argc, char* argv[])
{
    composeStores();
    // Every picture of a package is decoded in a picture decoder before the package is installed.
    Raster::checkPackagePicturesInDecoder();
    QApplication::setApplicationName(QStringLiteral("TarvelPet"));
    QApplication::setOrganizationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarvelpet"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool renderingCards = AppShell::renderCardsFolder(arguments).has_value();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Rendering cards is headless. Otherwise the dock and our panels are X11 windows: on a
        // Wayland session the app goes through XWayland.
        if (renderingCards)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The ledge's small always-on windows draw with the software renderer: a fraction of the
    // memory of a GL context per window, and only the changed parts of a window are painted.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The tool lab's pages are web views: Qt WebEngine is set up before the application exists.
    prepareToolWebEngine();
    QApplication app(argc, argv);
    // Pictures from outside are decoded in the decoder process only: Qt in this one reads no picture
    // larger than the app's own.
    Raster::limitAllocation();
    // Closing the last window leaves the ledge and the tray running.
    app.setQuitOnLastWindowClosed(false);
    AppIdentity::apply();

    // One TarvelPet per user: a second start hands over its link (or asks for the window) and ends.
    // A card-rendering run is never handed over.
    QString firstLink;
    for (const QString& argument : arguments.mid(1)) {
        if (isTarvelLink(argument)) {
            firstLink = argument;
            break;
        }
    }
    if (!firstLink.isEmpty() && !SingleInstance::fits(firstLink)) {
        std::fprintf(stderr, "tarvelpet: the link is too long to be a TarvelPet link; ignoring it\n");
        firstLink.clear();
    }
    const std::optional<QString> socketPath = SingleInstance::defaultSocketPath();
    SingleInstance instance(socketPath.value_or(QString()));
    if (!renderingCards) {
        if (!socketPath) {
            qCWarning(lcShell) << "no private folder for the single-instance socket: later starts will not find this one";
        } else {
            switch (instance.start(firstLink.isEmpty() ? SingleInstance::reopenMessage : firstLink)) {
            case SingleInstance::Start::running:
                break;
            case SingleInstance::Start::handedOver:
                return 0;
            case SingleInstance::Start::unanswered:
                std::fprintf(stderr, "tarvelpet: TarvelPet is already running but does not answer\n");
                return 1;
            }
        }
    }
    quitOnTerminationSignals();
    // A developer's extra certificate authorities, before the first connection.
    CloudTrust::trustFromEnvironment();

    const std::unique_ptr<QQmlApplicationEngine> engine = makeApplicationEngine();
    AppComposition composition(app, *engine, Settings::shared(), instance);
    if (const std::optional<int> exit = composition.launch(arguments, firstLink))
        return *exit;

    scheduleScreenshots();
    // What only the start used (its code, the heap it freed) goes back once the ledge has settled,
    // unless the main window is open and using it.
    QTimer::singleShot(std::chrono::seconds(8), &app, [&composition] {
        if (composition.scenes().window(QStringLiteral("main")))
            return;
        WorkingSet::trimInBackground();
    });
    return app.exec();
}
