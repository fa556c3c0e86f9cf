#include "shell/AppComposition.h"

#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/FollowPerson.h"
#include "backup/CloudBackup.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudPet.h"
#include "generation/PetForge.h"
#include "generation/view/PetGenerationSettingsModel.h"
#include "ledgepage/LedgePageEnvironment.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "life/ObjectPanel.h"
#include "life/PrimaryAction.h"
#include "papers/PaperRules.h"
#include "market/CloudMarket.h"
#include "market/view/PieceActionsModel.h"
#include "pets/view/PetHomeModel.h"
#include "pets/PetVideoExport.h"
#include "pets/RenderPetCards.h"
#include "platform/AccessibilityDisplay.h"
#include "platform/DockAccess.h"
#include "platform/KeychainStore.h"
#include "platform/Settings.h"
#include "platform/SystemSource.h"
#include "platform/WidgetCenter.h"
#include <RoomWidgetKind.h>
#include "settings/LanguageChoices.h"
#include "settings/SettingsPageModel.h"
#include "base/Analytics.h"
#include "services/AdminFlag.h"
#include "services/AppAppearance.h"
#include "shell/AppServices.h"
#include "shell/Application.h"
#include "services/LinkedInvite.h"
#include "ui/QmlEngineSetup.h"
#include "shell/MainWindowModel.h"
#include "services/MoreApps.h"
#include "services/view/OnboardingModel.h"
#include "base/PageRegistry.h"
#include "base/PersonScope.h"
#include "base/Preview.h"
#include "shell/PreviewFixtures.h"
#include "services/ShellCommands.h"
#include "shell/SingleInstance.h"
#include "papers/SocialSample.h"
#include "social/CloudHall.h"
#include "social/CloudSocial.h"
#include "social/view/PublicPageModel.h"
#include "services/Tray.h"
#include "services/Updater.h"
#include "shell/WindowScenes.h"
#include "stage/StageController.h"
#include "stage/StageInteraction.h"
#include "stage/StageMenu.h"
#include "stage/StageLayerView.h"
#include "pets/TeachOffer.h"
#include "studio/Studio.h"
#include "ui/DS.h"
#include "ui/DesktopPalette.h"
#include "world/MaterialSwatch.h"
#include "ui/MainWindowOpener.h"
#include "world/MyPieceModel.h"
#include "ui/PageLife.h"
#include "toollab/ToolCredentials.h"
#include "toollab/ToolDesktopView.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabDrafts.h"
#include "toollab/ToolPlacedActions.h"
#include "toollab/ToolSettingsPanel.h"
#include "toollab/ToolWebActions.h"
#include "toollab/ToolWebBridge.h"
#include "studio/StudioRouter.h"
#include "world/Shelf.h"

#include <QQuickWindow>
#include <QApplication>
#include <QTimer>

using TarvelKit::ObjectID;

namespace {

// A QML file of the app by its path in the modules: "<Area>/[View/]<file>" (the shell's own files
// have no folder).
QUrl qml(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/") + QLatin1String(file));
}

// The stage runs over the dock of an X11 desktop only (elsewhere there is no dock to read).
bool hasStage()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// The stage once started; null before, and always without an X11 desktop.
StageController* runningStage()
{
    if (!hasStage())
        return nullptr;
    StageController& stage = StageController::shared();
    return stage.started() ? &stage : nullptr;
}

} // namespace

struct AppComposition::Kept {
    virtual ~Kept() = default;
};

// Remembers what `slot` holds now and puts it back when the composition ends.
template <class T>
T& AppComposition::keep(T& slot)
{
    struct Slot final : Kept {
        explicit Slot(T& s) : slot(s), before(s) {}
        ~Slot() override { slot = std::move(before); }
        T& slot;
        T before;
    };
    m_kept.push_back(std::make_unique<Slot>(slot));
    return slot;
}

struct AppComposition::Parts {
    Parts(QQmlEngine& engine, Settings& settings, SingleInstance& instance)
        : scenes(engine)
        , tray(ShellCommands::shared(), settings)
        , appearance(settings, DS::shared(), DS::ledge(), AccessibilityDisplay::shared())
        , widgetColours(DS::shared())
        , instance(instance)
    {
    }

    WindowScenes scenes;
    Tray tray;
    ActivationPolicy activation;
    // The windows take the user's appearance, the ledge's views the desktop's.
    AppearanceFollower appearance;
    // Widget menus, tooltips and dialogs in the windows' tokens.
    DesktopPalette widgetColours;
    SingleInstance& instance;
    std::unique_ptr<AppShell> shell;
    // The context of every connection the composition makes: they end with it.
    QObject connections;
};

AppComposition::AppComposition(QApplication& app, QQmlEngine& engine, Settings& settings, SingleInstance& instance)
    : m_engine(engine)
    , m_settings(settings)
{
    // The chosen language, before any text is made.
    languages::installTranslator(app, settings);
    m_parts = std::make_unique<Parts>(engine, settings, instance);

    WindowScenes& scenes = m_parts->scenes;
    scenes.registerScene(QStringLiteral("main"), qml("MainWindow.qml"));
    // What the pages alone load goes when the window closes.
    scenes.ownEngine(QStringLiteral("main"), {});
    if (!isPreview())
        scenes.rememberFrame(QStringLiteral("main"), settings);
    scenes.registerScene(QStringLiteral("about"), qml("Settings/AboutWindow.qml"));
    scenes.registerScene(QStringLiteral("widget"), qml("Settings/WidgetPreviewWindow.qml"));
    PageRegistry& pages = PageRegistry::shared();
    pages.registerPage(QStringLiteral("ledge"), qml("LedgePage/LedgePage.qml"));
    pages.registerPage(QStringLiteral("settings"), qml("Settings/SettingsPage.qml"));
    pages.registerPage(QStringLiteral("account"), qml("Account/View/AccountPage.qml"));
    pages.registerPage(QStringLiteral("invite"), qml("Account/View/InvitePage.qml"));
    pages.registerPage(QStringLiteral("review"), qml("Papers/View/ReviewDeskPage.qml"));
    pages.registerPage(QStringLiteral("inbox"), qml("Social/View/InboxPage.qml"));
    pages.registerPage(QStringLiteral("studio"), qml("Studio/View/StudioPage.qml"));
    pages.registerPage(QStringLiteral("studio/petStart"), qml("Studio/View/PetStartScreen.qml"));
    pages.registerPage(QStringLiteral("studio/onTheWay"), qml("Studio/View/OnTheWayScreen.qml"));
    pages.registerPage(QStringLiteral("studio/arrived"), qml("Studio/View/ArrivedScreen.qml"));
    pages.registerPage(QStringLiteral("studio/teach"), qml("Studio/View/TeachScreen.qml"));
    pages.registerPage(QStringLiteral("studio/petHome"), qml("Pets/View/PetHome.qml"));
    pages.registerPage(QStringLiteral("studio/workbench"), qml("Studio/View/Workbench.qml"));
    pages.registerPage(QStringLiteral("studio/tools"), qml("ToolLab/View/ToolStudioPage.qml"));
    pages.registerPage(QStringLiteral("market"), qml("Market/View/MarketPage.qml"));
    pages.registerPage(QStringLiteral("friends"), qml("Social/View/FriendsPage.qml"));

    fillHooks(app, instance);
    fillLaunch();
}

AppComposition::~AppComposition()
{
    // The hooks first: nothing may reach the parts while they go.
    while (!m_kept.empty())
        m_kept.pop_back();
    // The pages' user goes with the composition.
    PageLife::setUser({});
}

WindowScenes& AppComposition::scenes()
{
    return m_parts->scenes;
}

void AppComposition::fillHooks(QApplication& app, SingleInstance& instance)
{
    WindowScenes& scenes = m_parts->scenes;
    QObject* context = &m_parts->connections;
    const auto openWindow = [&scenes](const QString& id) { scenes.open(id); };
    const auto capture = [](const QString& event, const QVariantMap& properties) {
        Analytics::shared().capture(event, properties);
    };
    const auto cancelGeneration = [](const ObjectID& pet) { PetForge::shared().cancel(pet); };

    // Windows by id, for the opener that pages all over the app call, and the menus' commands.
    keep(openWindowSlot()) = openWindow;
    keep(ShellCommands::shared().hooks()) = {openWindow, [] { Updater::shared().checkForUpdates(); },
                                             [] { QCoreApplication::quit(); }};
    // The answer to "Check for Updates…" is the main window's dialog: the window comes up for it.
    keep(Updater::shared().presentDialog) = [openWindow] { openWindow(QStringLiteral("main")); };

    // The sample store's papers, made when the store is first used.
    keep(SocialSample::samplePapers()) = [](const SocialSample& sample) {
        return Papers::makeSamplePapers(sample.friends(), sample.others(), QDateTime::currentDateTime());
    };

    // The app is a regular app while its main window is open (see ActivationPolicy), and each
    // time the main window opens it asks for the maker's other apps (fetched when stale).
    QObject::connect(&scenes, &WindowScenes::closing, context, [this](const QString& id) {
        if (id == QLatin1String("main")) {
            m_parts->activation.mainWindowClosing(m_settings.boolean(QStringLiteral("tarvel.menuBarOnlyWhenClosed")));
            // The photos of the material swatches and the pieces' thumbnails are shown only by
            // the window's pages.
            MaterialThumbnails::shared().clear();
            ObjectArt::dropThumbnails();
        }
    });
    QObject::connect(&scenes, &WindowScenes::mainWindowActivated, context,
                     [this] { m_parts->activation.mainWindowActivated(); });
    QObject::connect(&scenes, &WindowScenes::opened, context, [](const QString& id) {
        if (id == QLatin1String("main"))
            MoreApps::shared().refresh();
    });
    // The rail offers the Verification Desk while the signed-in user is an administrator.
    QObject::connect(&scenes, &WindowScenes::opened, context, [](const QString& id, QQuickWindow* window) {
        if (id == QLatin1String("main") && window)
            followAdminFlag(window, CloudAccount::shared());
    });

    // The main window and the tour report to usage analytics.
    MainWindowEnvironment& mainWindow = keep(MainWindowEnvironment::app());
    mainWindow.screen = [](const QString& page) { Analytics::shared().screen(page); };

    // The Studio takes in dropped files and opens its make-a-pet flow (Ctrl+N, "Make a Piece…").
    const FileIntake::Intake intake = [](const QUrl& file, FileIntake::Say say) {
        Studio::shared().acceptFile(file.toLocalFile(), say);
    };
    keep(FileIntake::slot()) = intake;
    mainWindow.intake = intake;
    mainWindow.openPetFlow = [] { Studio::shared().openPetFlow(); };
    keep(OnboardingEnvironment::app()).capture = capture;

    // The settings page. Opening a window brings it forward already: no activation of its own.
    SettingsEnvironment& settingsPage = keep(SettingsEnvironment::app());
    settingsPage.applyAppearance = [this] { m_parts->appearance.apply(); };
    settingsPage.applyStage = [] {
        if (StageController* stage = runningStage())
            stage->apply(stage->dock().snapshot(), false);
    };
    settingsPage.applyWindowLevel = [] {
        if (StageController* stage = runningStage())
            stage->applyWindowLevel();
    };
    settingsPage.capture = capture;
    settingsPage.applyConsent = [] { Analytics::shared().applyConsent(); };
    settingsPage.cancelGeneration = cancelGeneration;
    settingsPage.openWindow = openWindow;
    settingsPage.generationSettings = PetGenerationSettingsModel::viewUrl();
    // A relaunch lets go of the single-instance socket before starting the next process.
    keep(Relauncher::app()).closeInstance = [&instance] { instance.close(); };

    // A teach offer's button leads to the Studio's teach screen of its pet.
    keep(TeachOfferEnvironment::app()).openTeachScreen = [](const ObjectID& pet) {
        Studio::shared().setRoute(StudioRoute::teach(pet));
    };

    // The Studio's landing page lists the tool lab's drafts.
    keep(StudioPageEnvironment::app()).toolDrafts = new ToolLabDrafts(ToolLab::shared(), context);
    // What tool pages ask for, once their messages passed the checks.
    keep(ToolWebBridge::handler()) = [](const ToolMessage& message, ToolWebBridge& bridge) {
        if (!ToolWebActions::app().perform(message, ToolWebActions::answerInto(bridge)))
            ToolPlacedActions::app().perform(message, bridge);
    };

    // A piece moved to the Trash from the Studio stops being taught.
    keep(MyPieceEnvironment::app()).cancelGeneration = cancelGeneration;
    // "Publish" on a card of the user's own piece asks the main window for the share sheet.
    keep(MyPieceEnvironment::app()).publish = [](const ObjectID& id) {
        if (std::optional<TarvelKit::ObjectPackage> package = Shelf::shared().templateFor(id))
            PieceActionsModel::publish(*package);
    };

    // A pet's page shows its story, opens its public page and finds it a new home in the
    // Adoption Hall.
    PetHomeEnvironment& petHome = keep(PetHomeEnvironment::app());
    petHome.storySection = qml("Pets/View/PetStory.qml").toString();
    petHome.publicPageSheet = qml("Social/View/PublicPageSheet.qml").toString();
    // The pet's videos: exported from its page, and the public page's life clip.
    petHome.exportVideo = [](TarvelKit::ObjectPackage package, int kind, std::stop_token stop,
                             std::function<void(int)> progress) {
        // The photos it was made from show only in a video of the person's own pet.
        PetVideoEnvironment environment = PetVideoEnvironment::app();
        if (!Shelf::shared().mayChange(package))
            environment.sources = [all = environment.sources] {
                PetVideo::ArtworkSources sources = all ? all() : PetVideo::ArtworkSources{};
                sources.photos = false;
                return sources;
            };
        return PetVideo::exportVideo(std::move(package), kind == 0 ? PetVideo::Kind::reveal : PetVideo::Kind::life,
                                     std::move(environment), stop, std::move(progress));
    };
    keep(PublicPageEnvironment::app()).lifeClip = [](TarvelKit::ObjectPackage package, QString path) {
        return PetVideo::lifeClip(std::move(package), std::move(path), PetVideoEnvironment::app());
    };
    petHome.rehomeSheet = qml("Social/View/RehomeSheet.qml").toString();
    // Its menu tells when the pet is listed in the Adoption Hall, and at what price.
    petHome.hallPrice = [](const TarvelKit::ObjectPackage& package) -> std::optional<qint64> {
        if (const std::optional<CloudPetListing> listing = CloudHall::shared().myListing(package))
            return listing->priceCoins;
        return std::nullopt;
    };
    petHome.watchHall = [](QObject* context, std::function<void()> changed) {
        QObject::connect(&CloudHall::shared(), &CloudHall::listingsChanged, context, std::move(changed));
    };
    petHome.refreshHall = [] {
        if (CloudAccount::shared().state() == CloudAccount::State::active)
            CloudHall::shared().refreshNow();
    };

    // The My Tarvel page and the stage's piece menu lead into the Studio: the route is set
    // before the Studio page shows.
    LedgePageEnvironment& ledgePage = keep(LedgePageEnvironment::app());
    ledgePage.makePet = [] { Studio::shared().openPetFlow(); };
    ledgePage.invitePill = qml("Account/View/InvitePill.qml");
    ledgePage.openInWorkbench = [](const ObjectID& id) { Studio::shared().setRoute(StudioRoute::workbench(id)); };
    keep(StageMenuEnvironment::app()).openPage = [](const ObjectID& id) {
        Studio::shared().setRoute(StudioRoute::workbench(id));
        openMainWindow(MainWindowPage::studio);
    };
    // A placed local tool opens the Studio's tool page on itself.
    keep(ActionEnvironment::app()).openTool = [](const ObjectID& tool, const QUuid& instance) {
        Studio::shared().setRoute(StudioRoute::tools(tool, instance));
        openMainWindow(MainWindowPage::studio);
    };

    // The ledge page's preview follows the live stage.
    if (hasStage())
        keep(LedgePageEnvironment::app()).stageModel = [] { return &StageController::shared().model(); };

    // A stroked pet is counted once a day.
    keep(ActionEnvironment::app()).captureDaily = [](const QString& event) { Analytics::shared().captureDaily(event); };

    // The world store's neighbours: the lives on the stage, the picture cache and the stage's
    // rectangles of the tools' controls.
    Shelf::Environment& shelf = keep(Shelf::shared().hooks());
    shelf.removeLife = [](const QUuid& id) { Lives::shared().remove(id); };
    shelf.restartLives = [](const ObjectID& id) { Lives::shared().removeAll(id); };
    shelf.evictArt = [](const QString& folder) { ObjectArt::evict(folder); };
    shelf.dropToolControls = [](const QUuid& id) { StageInteraction::shared().toolControls.remove(id); };

    // Local tools: the tool lab follows their duplication and removal, and runs their quick actions.
    shelf.copyToolSettings = [](const QString& project, const QString& source, const TarvelKit::Instance& copy) {
        ToolLab::shared().copySettings(project, source, copy.id());
    };
    shelf.setProjectDeleted = [](const QString& project, bool deleted,
                                 std::function<void(std::optional<QString>)> done) {
        [](QString project, bool deleted, std::function<void(std::optional<QString>)> done) -> QCoro::Task<void> {
            std::optional<QString> failure;
            try {
                co_await ToolLab::shared().setProjectDeleted(QString::fromLatin1("local/") + project, deleted);
            } catch (const TarvelKit::Error& error) {
                failure = error.describe();
            } catch (const std::exception& error) {
                failure = QString::fromLocal8Bit(error.what());
            }
            done(failure);
        }(project, deleted, std::move(done));
    };
    keep(StageMenuEnvironment::app()).runQuickAction = [](const QString& action, const QString& tool, const QUuid& instance) {
        ToolLab::shared().runAction(action, tool, instance);
    };
    // A placed tool's settings: its own panel from the tool service.
    keep(openToolSettings) = [](const QString& key, const QUuid& instance, const QRect& anchor) {
        openToolSettingsPanel(key, instance, anchor, &ToolLab::shared());
    };
    // The piece popups' round corners stay round without a compositor.
    keep(shapePiecePopup) = [](QQuickWindow& popup) {
        if (StageController* stage = runningStage())
            stage->shapePopup(popup);
    };

    // The account: refreshes when the app comes forward and after the computer wakes, and for
    // the invitation the user accepted from a link. Without a backend the account is never made,
    // so the keyring is not asked either.
    keep(LinkedInvite::shared().hooks()) = {
        [] { return CloudConfig::shared().isOn() && CloudAccount::shared().state() == CloudAccount::State::active; },
        [](QString code) { return CloudAccount::shared().redeemInvite(std::move(code)); },
        [](std::function<void()> then) {
            if (CloudConfig::shared().isOn())
                AuthGate::shared().runSignedIn(AuthPrompts::invite(), std::move(then));
        }};
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, context, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && CloudConfig::shared().isOn())
            CloudAccount::shared().applicationActivated();
    });
    QObject::connect(&SystemSource::shared(), &SystemSource::screensAsleepChanged, context, [](bool asleep) {
        if (!asleep && CloudConfig::shared().isOn())
            CloudAccount::shared().systemWoke();
    });

    // Another account's pet is read-only here: the Shelf removes none, whoever asks, by the
    // account store's one rule, and the views that offer "Delete" ask again whenever who is signed
    // in, or the list of their pets, changes. Without a backend there are no accounts, and every
    // piece is the computer's.
    if (CloudConfig::shared().isOn())
        CloudAccount::shared().ruleRemovals(Shelf::shared());
    else
        shelf.mayRemove = [](const TarvelKit::ObjectPackage&) { return true; };

    // The pages act for the active account: each one brought up to date as it changes. Told on
    // the next turn, once the stores that follow the account (the social lists, the packs) have
    // let go of the previous user's, so that what a page loads is not dropped with them.
    if (CloudConfig::shared().isOn()) {
        const auto followUser = [context] {
            QMetaObject::invokeMethod(context, [] {
                const CloudAccount& account = CloudAccount::shared();
                PageLife::setUser(account.state() == CloudAccount::State::active && account.me() ? account.me()->userId
                                                                                                 : QString());
            }, Qt::QueuedConnection);
        };
        QObject::connect(&CloudAccount::shared(), &CloudAccount::stateChanged, context, followUser);
        QObject::connect(&CloudAccount::shared(), &CloudAccount::meChanged, context, followUser);
        followUser();

        // Everything of a person is one scope, opened at their sign-in and closed the moment they
        // leave: no flow of theirs takes another step and no store keeps what was theirs.
        followPerson(CloudClient::shared(), CloudAccount::shared(), context);
        // Pages are a person's: when their scope closes (whatever ended it, and whether or not
        // their user record ever came), the main window is made anew, with every page and sheet
        // in it, so nothing typed, chosen or said stays for the next person. What is typed while
        // nobody is signed in belongs to whoever signs in next: a sign-in alone keeps the window.
        QObject::connect(&PersonScope::shared(), &PersonScope::closed, context, [this, context, &scenes] {
            QMetaObject::invokeMethod(context, [this, &scenes] {
                scenes.remake(QStringLiteral("main"));
                sayPendingSentence();
            }, Qt::QueuedConnection);
        });

        // The backend ended the session: its sentence is said in the window the person sees next
        // (the main window is made anew meanwhile), or when the main window next opens.
        QObject::connect(&CloudAccount::shared(), &CloudAccount::sessionEnded, context,
                         [this](const QString& sentence) { m_pendingSentence = sentence; });
        QObject::connect(&scenes, &WindowScenes::opened, context, [this](const QString& id) {
            if (id == QLatin1String("main"))
                sayPendingSentence();
        });
    }

    // What "tarvelpet" links ask of the app.
    m_links.refreshAccount = [] { CloudAccount::shared().refreshNow(); };
    m_links.checkoutCancelled = [] { CloudAccount::shared().checkoutCancelled(); };
    m_links.showWork = [](const QString& workID) { CloudMarket::shared().setLinked(workID); };

    // The Messages badge counts the market's unread notices.
    const auto showUnread = [&scenes] {
        if (QQuickWindow* main = scenes.window(QStringLiteral("main")))
            main->setProperty("unread", CloudMarket::shared().unread());
    };
    QObject::connect(&scenes, &WindowScenes::opened, context, [showUnread](const QString& id) {
        if (id == QLatin1String("main"))
            showUnread();
    });
    QObject::connect(&CloudMarket::shared(), &CloudMarket::unreadChanged, context, showUnread);
}

void AppComposition::sayPendingSentence()
{
    if (m_pendingSentence.isEmpty())
        return;
    QQuickWindow* main = m_parts->scenes.window(QStringLiteral("main"));
    auto* model = main ? qobject_cast<MainWindowModel*>(main->property("model").value<QObject*>()) : nullptr;
    if (!model)
        return;
    model->sayText(std::exchange(m_pendingSentence, QString()), true);
}

void AppComposition::fillLaunch()
{
    LaunchEnvironment& hooks = m_launch;
    hooks.readKeychainHandover = [] { KeychainHandover::read(KeychainStore::shared()); };
    hooks.applyAppearance = [this] { m_parts->appearance.apply(); };
    hooks.startStage = [engine = &m_engine] {
        if (hasStage()) {
            StageLayerView::setAccessibilityEngine(engine);
            // The placed tools show their pages from the shared lab, made in the app's engine.
            ToolDesktopView::setEngine(engine);
            ToolDesktopView::setLab(&ToolLab::shared());
            StageController::shared().start();
        }
    };
    hooks.reloadWidget = [] { WidgetCenter::shared().reloadTimelines(QString::fromLatin1(room::widgetKind)); };
    hooks.registerHeartbeatDefaults = &AppServices::registerHeartbeatDefaults;
    hooks.sendHeartbeat = &AppServices::sendHeartbeat;
    hooks.startHeartbeatLoop = &AppServices::startHeartbeatLoop;
    hooks.startAnalytics = &AppServices::startAnalytics;
    hooks.createPetForge = [] { PetForge::shared(); };
    hooks.renderCards = [](const QString& folder) { return renderCardsAtLaunch(folder, QCoreApplication::arguments()); };
    hooks.startAccountPolling = [this] {
        if (CloudConfig::shared().isOn()) {
            CloudBackup::shared(); // joins the account's loop with its list refresh
            // The market's rounds in the account's loop: the withdrawn works, then the notices.
            CloudAccountStepsEnvironment& account = CloudAccount::shared().hooks();
            keep(account.removeWithdrawn) = [] { return CloudMarket::shared().removeWithdrawn(); };
            keep(account.loadNotices) = [] { return CloudMarket::shared().loadNotices(); };
            // The social rounds: friends' pets come and go, and friends see what ours are doing.
            keep(account.syncVisitors) = [] { return CloudSocial::shared().syncVisitors(); };
            keep(account.reportStatus) = [] { return CloudSocial::shared().reportStatus(); };
            // The hall takes away the pets that somebody adopted and says farewell.
            keep(account.sendOffSoldPets) = [] { return CloudHall::shared().sendOffSoldPets(); };
            // Plans, gift codes and vouchers for a pet that was never registered register it first.
            keep(account.registeredCloudPetId) = [](TarvelKit::ObjectPackage package) -> QCoro::Task<QString> {
                QCoro::Task<CloudPet> registering = registeredCloudPet(std::move(package));
                const CloudPet record = co_await std::move(registering);
                co_return record.id;
            };
            // The tool service's hosted model key follows the account: emptied after a sign-out,
            // the new user's at a sign-in.
            keep(account.sendHostedCredentials) = [] { return ToolCredentials::shared().sendHostedCredentials(); };
            QObject::connect(&CloudAccount::shared(), &CloudAccount::stateChanged, &m_parts->connections, [] {
                ToolCredentials::shared().accountStateChanged(CloudAccount::shared().state()
                                                              == CloudAccount::State::active);
            });
            CloudAccount::shared().startPolling();
        }
    };
    // In preview mode the stores take the invented data instead of the account polling.
    hooks.applyPreviewFixtures = [] { applyPreviewFixtures(); };
    hooks.isPreview = &isPreview;
    hooks.isTrusted = &DockAccess::isTrusted;
    hooks.hasTray = &Tray::isAvailable;
    hooks.nextTurn = [context = &m_parts->connections](std::function<void()> action) {
        QTimer::singleShot(0, context, std::move(action));
    };
    hooks.openMainWindow = [this](std::optional<MainWindowPage> page) {
        if (page)
            openMainWindow(*page);
        else
            m_parts->scenes.open(QStringLiteral("main"));
    };
}

std::optional<int> AppComposition::launch(const QStringList& arguments, const QString& firstLink)
{
    m_parts->shell = std::make_unique<AppShell>(m_settings, m_launch);
    if (const std::optional<int> exit = m_parts->shell->finishLaunching(arguments))
        return exit;

    Updater::shared().startAutomaticChecks();
    Tray& tray = m_parts->tray;
    tray.show();
    QObject::connect(&Updater::shared(), &Updater::updateAnnounced, &tray, [&tray](const QString& version, const QUrl&) {
        tray.showMessage(QObject::tr("TarvelPet %1 is available").arg(version),
                         QObject::tr("Open Settings to see what's new."));
    });

    // Links from the browser, from a later start or from our own command line.
    QObject::connect(&m_parts->instance, &SingleInstance::messageReceived, &m_parts->connections,
                     [this](const QString& message) { openLink(message); });
    if (!firstLink.isEmpty())
        QTimer::singleShot(0, &m_parts->connections, [this, firstLink] { openLink(firstLink); });
    return std::nullopt;
}

void AppComposition::openLink(const QString& link)
{
    if (link == SingleInstance::reopenMessage) {
        m_parts->scenes.open(QStringLiteral("main"));
        return;
    }
    if (handleTarvelLink(link, m_settings, m_links, CloudConfig::shared().webDomain()))
        m_parts->scenes.open(QStringLiteral("main"));
}
