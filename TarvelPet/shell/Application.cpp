#include "shell/Application.h"

#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudBackup.h"
#include "cloud/CloudConfig.h"
#include "generation/PetForge.h"
#include "ledgepage/LedgePageEnvironment.h"
#include "pets/RenderPetCards.h"
#include "platform/DockAccess.h"
#include "platform/KeychainStore.h"
#include "platform/Settings.h"
#include "shell/Analytics.h"
#include "shell/AppAppearance.h"
#include "shell/AppIdentity.h"
#include "shell/AppServices.h"
#include "shell/AppShell.h"
#include "shell/LinkedInvite.h"
#include "shell/PageRegistry.h"
#include "platform/SystemSource.h"
#include "shell/Preview.h"
#include "shell/ShellCommands.h"
#include "shell/SingleInstance.h"
#include "shell/TarvelLink.h"
#include "shell/Tray.h"
#include "shell/Updater.h"
#include "shell/WindowScenes.h"
#include "settings/SettingsStartup.h"
#include "stage/StageController.h"
#include "stage/StageLayerView.h"
#include "shell/MainWindowModel.h"
#include "shell/MoreApps.h"
#include "shell/OnboardingModel.h"
#include "ui/DS.h"
#include "ui/DesktopPalette.h"
#include "ui/TarvelIconProvider.h"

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
    registerIconProvider(engine);
}

int runTarvelPet(int argc, char* argv[])
{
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
    QApplication app(argc, argv);
    // Closing the last window leaves the ledge and the tray running.
    app.setQuitOnLastWindowClosed(false);
    AppIdentity::apply();

    // One TarvelPet per user: a second start hands over its link (or asks for the window) and ends.
    // A card-rendering run is never handed over.
    SingleInstance instance(SingleInstance::defaultSocketPath());
    QString firstLink;
    for (const QString& argument : arguments.mid(1)) {
        if (isTarvelLink(argument)) {
            firstLink = argument;
            break;
        }
    }
    if (!renderingCards) {
        if (instance.sendToRunning(firstLink.isEmpty() ? SingleInstance::reopenMessage : firstLink))
            return 0;
        instance.listen();
    }
    quitOnTerminationSignals();

    Settings& settings = Settings::shared();
    QQmlApplicationEngine engine;
    prepareEngine(engine);

    WindowScenes scenes(engine);
    scenes.registerScene(QStringLiteral("main"), QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/MainWindow.qml")));
    if (!isPreview())
        scenes.rememberFrame(QStringLiteral("main"), settings);
    registerLedgePage();
    startSettingsArea(app, scenes, instance);
    openWindowSlot() = [&scenes](const QString& id) { scenes.open(id); };

    ShellCommands& commands = ShellCommands::shared();
    commands.setHooks({[&scenes](const QString& id) { scenes.open(id); },
                       [] { Updater::shared().checkForUpdates(); }, [] { QCoreApplication::quit(); }});
    Tray tray(commands, settings);
    ActivationPolicy activation;
    QObject::connect(&scenes, &WindowScenes::closing, &app, [&](const QString& id) {
        if (id == QLatin1String("main"))
            activation.mainWindowClosing(settings.boolean(QStringLiteral("tarvel.menuBarOnlyWhenClosed")));
    });
    QObject::connect(&scenes, &WindowScenes::mainWindowActivated, &app, [&] { activation.mainWindowActivated(); });
    AppearanceFollower appearance(settings, DS::shared());
    DesktopPalette widgetColours(DS::shared());
    // Each time the main window opens it asks for the maker's other apps (fetched when stale).
    QObject::connect(&scenes, &WindowScenes::opened, &app, [](const QString& id) {
        if (id == QLatin1String("main"))
            MoreApps::shared().refresh();
    });
    MainWindowHooks::app().screen = [](const QString& page) { Analytics::shared().screen(page); };
    OnboardingEnvironment::app().capture = [](const QString& event, const QVariantMap& properties) {
        Analytics::shared().capture(event, properties);
    };

    LaunchHooks hooks;
    hooks.readKeychainHandover = [] { KeychainHandover::read(KeychainStore::shared()); };
    hooks.applyAppearance = [&appearance] { appearance.apply(); };
    hooks.startStage = [&engine] {
        // The stage over the dock (on an X11 desktop only; elsewhere there is no dock to read).
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            StageLayerView::setAccessibilityEngine(&engine);
            StageController::shared().start();
        }
    };
    hooks.registerHeartbeatDefaults = &AppServices::registerHeartbeatDefaults;
    hooks.sendHeartbeat = &AppServices::sendHeartbeat;
    hooks.startHeartbeatLoop = &AppServices::startHeartbeatLoop;
    hooks.startAnalytics = &AppServices::startAnalytics;
    hooks.startAccountPolling = [] {
        // Without a backend the account is never made, so the keyring is not asked either.
        if (CloudConfig::shared().isOn()) {
            CloudBackup::shared(); // joins the account's loop with its list refresh
            CloudAccount::shared().startPolling();
        }
    };
    hooks.createPetForge = [] { PetForge::shared(); };
    hooks.renderCards = [arguments](const QString& folder) { return renderCardsAtLaunch(folder, arguments); };
    hooks.isPreview = &isPreview;
    hooks.isTrusted = &DockAccess::isTrusted;
    hooks.hasTray = &Tray::isAvailable;
    hooks.nextTurn = [&app](std::function<void()> action) { QTimer::singleShot(0, &app, std::move(action)); };
    hooks.openMainWindow = [&scenes](std::optional<MainWindowPage> page) {
        if (page)
            openMainWindow(*page);
        else
            scenes.open(QStringLiteral("main"));
    };
    // The account: its page, refreshes when the app comes forward and after the computer wakes,
    // and the invitation the user accepted from a link.
    PageRegistry::shared().registerPage(QStringLiteral("account"), QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/AccountPage.qml")));
    if (CloudConfig::shared().isOn())
        LinkedInvite::shared().setHooks(
            {[] { return CloudAccount::shared().state() == CloudAccount::State::active; },
             [](QString code) { return CloudAccount::shared().redeemInvite(std::move(code)); },
             [](std::function<void()> then) { AuthGate::shared().runSignedIn(AuthPrompts::invite(), std::move(then)); }});
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && CloudConfig::shared().isOn())
            CloudAccount::shared().applicationActivated();
    });
    QObject::connect(&SystemSource::shared(), &SystemSource::screensAsleepChanged, &app, [](bool asleep) {
        if (!asleep && CloudConfig::shared().isOn())
            CloudAccount::shared().systemWoke();
    });
    AppShell shell(settings, std::move(hooks));
    if (const std::optional<int> exit = shell.finishLaunching(arguments))
        return *exit;

    AppServices::startUpdater(engine);
    tray.show();
    QObject::connect(&Updater::shared(), &Updater::updateAnnounced, &tray, [&tray](const QString& version, const QUrl&) {
        tray.showMessage(QObject::tr("TarvelPet %1 is available").arg(version),
                         QObject::tr("Open Settings to see what's new."));
    });

    // Links from the browser, from a second start or from our own command line.
    const auto openLink = [&scenes, &settings](const QString& link) {
        if (link == SingleInstance::reopenMessage) {
            scenes.open(QStringLiteral("main"));
            return;
        }
        TarvelLinkHooks links;
        links.refreshAccount = [] { CloudAccount::shared().refreshNow(); };
        links.checkoutCancelled = [] { CloudAccount::shared().checkoutCancelled(); };
        if (handleTarvelLink(link, settings, links, CloudConfig::shared().webDomain()))
            scenes.open(QStringLiteral("main"));
    };
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, openLink);
    if (!firstLink.isEmpty())
        QTimer::singleShot(0, &app, [openLink, firstLink] { openLink(firstLink); });

    scheduleScreenshots();
    return app.exec();
}
