/*
 * Says how the app's stores and environments are built, from the tool lab and the stage over the
 * dock to the pets' pages, the papers and the Studio. Each compose call records a maker for one
 * type with Composed; the maker fills in pointers to shared stores and small lambdas, then returns
 * a new object. A pointer or value is fetched while the maker runs, whereas a lambda looks its
 * store up at each call. That difference decides what gets made when, and keeps stores that need
 * each other from asking in a circle.
 */
#include "shell/compose/Compose.h"
#include "shell/compose/PersonStores.h"

#include "base/AppLanguage.h"
#include "base/Analytics.h"
#include "base/Composed.h"
#include "base/PersonScope.h"
#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "life/PetDiary.h"
#include "life/PrimaryAction.h"
#include "market/ShareToMarket.h"
#include "papers/SocialSample.h"
#include "pets/CardExport.h"
#include "pets/CardPainter.h"
#include "pets/PetVideoExport.h"
#include "pets/RenderPetCards.h"
#include "pets/TeachOffer.h"
#include "pets/view/PetHomeModel.h"
#include "pets/view/PetStoryModel.h"
#include "pets/view/ReportSheetModel.h"
#include "platform/Clock.h"
#include "platform/KeychainStore.h"
#include "platform/PointerSource.h"
#include "platform/RevealFile.h"
#include "platform/Settings.h"
#include "platform/SharePicker.h"
#include "platform/SystemSource.h"
#include "platform/VideoSink.h"
#include "platform/x11/X11DockSource.h"
#include "platform/x11/X11StageWindows.h"
#include "social/CloudSocial.h"
#include "stage/DockObserver.h"
#include "stage/PetCommands.h"
#include "stage/PetProps.h"
#include "stage/StageController.h"
#include "stage/StageInput.h"
#include "stage/StageInteraction.h"
#include "stage/StageLayerView.h"
#include "stage/StageMenu.h"
#include "stage/StageSurroundings.h"
#include "studio/PictureDialogs.h"
#include "studio/Stickers.h"
#include "studio/Studio.h"
#include "studio/StudioRoute.h"
#include "studio/StudioRouter.h"
#include "studio/view/ArrivedModel.h"
#include "studio/view/TeachModel.h"
#include "studio/view/WorkbenchModel.h"
#include "toollab/ToolCredentials.h"
#include "toollab/ToolDesktopView.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolPlacedActions.h"
#include "toollab/ToolScreenInspector.h"
#include "toollab/ToolWebActions.h"
#include "toollab/ToolWebBridge.h"
#include "toollab/view/ToolStudioModel.h"
#include "world/PetFiles.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/World.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>
#include <QWindow>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

// Reads the tool service's token, which the client hands to nobody else.
struct ToolServiceTokenAccess {
    static QCoro::Task<QString> token(double minValidity) { return CloudClient::shared().toolServiceToken(minValidity); }
};

namespace {

// The tool lab, its keys and what tool pages ask of the app.
void composeToolLab()
{
    // The folders and the shelf are settled as the lab is made; the hooks below find their stores
    // only when the lab calls them.
    compose<ToolLab>([] {
        ToolLab::Environment environment;
        environment.resourceFolder = ToolLab::resourceFolderPath();
        environment.dataFolder = DataFolder::path();
        environment.shelf = &Shelf::shared();
        // The service learns the model keys and the hosted key after each launch.
        environment.afterHandshake = [] { return ToolCredentials::shared().afterLaunch(); };
        // The service's inspections render in invisible web views of their own.
        environment.startInspection = [](const QString& id, const QUrl& page, double width, double height) {
            // No handle comes back from the start, so the id is all that ties an inspection to its
            // later end: both hooks have to be given the same one.
            ToolScreenInspector::start(id, page, width, height);
        };
        environment.endInspection = [](const QString& id) { ToolScreenInspector::end(id); };
        // Every tool web view that is seen (the workbench, placed tools, settings panels) keeps
        // the status fresh; a placed tool's screen is asked to show its newest state after an
        // action.
        environment.toolViewOnScreen = [] { return anyToolWebViewSeen(); };
        // A coroutine only because the hook's type asks for a Task. It awaits nothing, so its
        // completion means that refreshScreen has returned and no more than that.
        environment.refreshScreen = [](QUuid instance) -> QCoro::Task<void> {
            ToolDesktopView::refreshScreen(instance);
            co_return;
        };
        return new ToolLab(std::move(environment));
    });

    compose<ToolCredentials>([] {
        ToolCredentials::Environment environment;
        // The credentials take the lab while they are being made, but the lab reaches the
        // credentials only inside afterHandshake. Keep it that way round: if both asked at making
        // time, each maker would need the other's finished store.
        environment.lab = &ToolLab::shared();
        environment.keychain = &KeychainStore::shared();
        environment.settings = &Settings::shared();
        // No token is kept here: each call asks the client again and states the shortest validity
        // the credentials can work with.
        environment.hostedToken = []() -> QCoro::Task<QString> {
            co_return co_await ToolServiceTokenAccess::token(ToolCredentials::Environment::hostedMinimumValidity);
        };
        environment.person = [] {
            // The person comes from the client's stored session, so this hook does not need the
            // account store. With no session the id is empty, which stands for nobody.
            const std::optional<CloudSession>& session = CloudClient::shared().stored();
            return session ? session->userId : QString();
        };
        // Read once, as the credentials are made. A base URL that changed afterwards would not
        // reach them, unlike the token and the person, which are looked up at each call.
        environment.cloudBaseURL = CloudConfig::shared().baseURL();
        environment.shelf = &Shelf::shared();
        // The new object gets a name because the scope needs it before it is returned. The state
        // lambda holds it as a raw pointer, so the credentials have to live as long as the scope
        // may ask for their state.
        auto* credentials = new ToolCredentials(std::move(environment));
        // The hosted key follows the account (accountStateChanged, the sign-out's send): nothing
        // more to drop as the scope closes.
        PersonScope::shared().join(credentials, QStringLiteral("tool credentials"), [] {},
                                   [credentials] { return credentials->personState(); });
        return credentials;
    });

    compose<ToolWebActions>([] {
        auto* actions = new ToolWebActions;
        actions->goHome = [] { Studio::shared().setRoute(StudioRoute::home()); };
        actions->copy = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
        actions->openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        // Taken while the actions are made, so the credentials, and through their own maker the
        // lab, are asked for at this point. The two hooks below wait for a call instead.
        actions->credentials = &ToolCredentials::shared();
        actions->refreshStatus = [] { ToolLab::shared().refreshStatus(); };
        actions->reloadProject = [](const QString& id) { ToolLab::shared().reloadProject(id); };
        return actions;
    });

    compose<ToolPlacedActions>([] {
        auto* actions = new ToolPlacedActions;
        actions->shelf = &Shelf::shared();
        actions->toolControls = &StageInteraction::shared().toolControls;
        actions->windowNumbers = [] {
            // Only windows with a platform handle are counted. Calling winId() on a window that
            // has none would create the native window, so merely listing the numbers would bring
            // hidden windows into being.
            QList<int> numbers;
            for (QWindow* window : QGuiApplication::allWindows())
                if (window->handle())
                    numbers.append(int(quint32(window->winId())));
            return numbers;
        };
        // Answers with the same kind of number as windowNumbers, so that the two can be compared.
        // The cast through quint32 keeps the low 32 bits in both places: window id 0x04a00007
        // becomes 77594631 here and in the list. Change one conversion and the other has to
        // follow.
        actions->windowOf = [](ToolWebBridge& bridge) -> std::optional<int> {
            // The cast gives null both for a bridge without a view and for a view that is not a
            // Quick item; an item can also be outside a window for a while. Either way there is no
            // number to give.
            auto* item = qobject_cast<QQuickItem*>(bridge.view());
            if (!item || !item->window())
                return std::nullopt;
            return int(quint32(item->window()->winId()));
        };
        actions->giveKeyboard = [](ToolWebBridge& bridge) {
            giveToolScreenKeyboard(qobject_cast<QQuickItem*>(bridge.view()));
        };
        actions->reloadProject = [](const QString& id) { ToolLab::shared().reloadProject(id); };
        actions->transferPreview = [](const QString& id, const QUuid& instance, std::function<void()> done) {
            // The coroutine gets its values as parameters, not as captures: parameters are copied
            // into its frame, while the lambda itself is a temporary that is gone once the call
            // returns. The Task is dropped, so the caller does not wait and hears of the end
            // through done.
            [](QString id, QUuid instance, std::function<void()> done) -> QCoro::Task<void> {
                QPointer<ToolLab> lab(&ToolLab::shared());
                co_await lab->transferPreviewState(id, instance);
                // Called after the await, so whoever passed it can count on the transfer having
                // finished. The lab is not touched again, which is why its pointer is not checked
                // here.
                done();
            }(id, instance, std::move(done));
        };
        actions->minimiseWindow = [](ToolWebBridge& bridge) {
            auto* item = qobject_cast<QQuickItem*>(bridge.view());
            // False tells the caller that there was no window to minimise; true means that the
            // request was made.
            if (!item || !item->window())
                return false;
            item->window()->showMinimized();
            return true;
        };
        actions->publish = [](const ObjectPackage& package) {
            ShareToMarket::shared().setRequest(ShareRequest{package});
        };
        actions->openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
        actions->refreshInstance = [](const QString& id, const QUuid& instance) {
            [](QString id, QUuid instance) -> QCoro::Task<void> {
                // The lab may be destroyed while syncRuntime is suspended, and the QPointer turns
                // null if it is. The screen is refreshed after the sync, so that it shows the
                // state just brought over, and not at all when the lab has gone.
                QPointer<ToolLab> lab(&ToolLab::shared());
                co_await lab->syncRuntime(id, instance);
                if (lab)
                    ToolDesktopView::refreshScreen(instance);
            }(id, instance);
        };
        return actions;
    });

    // The Studio's tool page reads the shared lab and Studio.
    compose<ToolStudioEnvironment>([] { return new ToolStudioEnvironment; });
}

// The stage over the dock, its menu and its input.
void composeStage()
{
    compose<StageSurroundings::Stage>([] {
        auto* stage = new StageSurroundings::Stage;
        stage->shelf = &Shelf::shared();
        stage->lifeFor = [](const QUuid& id) { return Lives::shared().life(id); };
        stage->aspectRatio = [](const ObjectPackage& package) { return ObjectArt::aspectRatio(package); };
        stage->inkBounds = [](const ObjectPackage& package) { return ObjectArt::inkBounds(package); };
        return stage;
    });

    compose<StageInput::Environment>([] {
        auto* services = new StageInput::Environment;
        services->shelf = &Shelf::shared();
        services->interaction = &StageInteraction::shared();
        services->life = [](const QUuid& id) { return Lives::shared().life(id); };
        services->primaryAction = [](const TarvelKit::Instance& instance, const ObjectPackage& package, Life& life) {
            performPrimaryAction(instance, package, life);
        };
        services->bubbles = &Bubbles::shared();
        return services;
    });

    compose<StageMenuEnvironment>([] {
        auto* environment = new StageMenuEnvironment;
        environment->shelf = &Shelf::shared();
        environment->settings = &Settings::shared();
        environment->interaction = &StageInteraction::shared();
        environment->actions = &ActionEnvironment::app();
        environment->lifeFor = [](const QUuid& id) { return Lives::shared().life(id); };
        environment->commands = [](const ObjectPackage& package) { return PetCommands::commands(package); };
        environment->quickActions = [](const ObjectPackage& package) { return StageMenu::quickActions(package); };
        return environment;
    });

    // Made once and never destroyed: the panels and connections go with the process.
    compose<StageController>([] {
        // Built in the order of need: the observer holds on to the source, and the controller is
        // given the observer and the windows by reference. None of the three has a parent to
        // delete it, so they stay valid for as long as the controller does.
        auto* source = new X11DockSource();
        auto* observer = new DockObserver(*source, Clock::system());
        auto* windows = new X11StageWindows();
        auto* made = new StageController(*observer, Settings::shared(), Clock::system(), *windows, &Shelf::shared(),
                                         &World::shared());
        // A change of space goes straight from the source to the controller, without passing
        // through the observer.
        QObject::connect(source, &DockSource::spaceChanged, made, &StageController::spaceChanged);
        made->makeStageView = [](QQuickItem* parent) {
            auto* view = new StageLayerView(true, parent);
            // auto takes a copy, so the two hooks set below belong to this view's surroundings and
            // leave the value returned by app() as it was. They have to be set before attach,
            // which is handed the finished copy.
            auto base = StageSurroundings::Stage::app(nullptr, {});
            base.ledgeThings = [](const Shelf& shelf, const StageGeometry& geometry) {
                return PetProps::ledgeThings(shelf, geometry, &Lives::shared());
            };
            base.clipReach = &PetProps::clipReach;
            StageSurroundings::attach(*view, base);
            return view;
        };
        // toPoint rounds each coordinate to the nearest whole pixel: (412.6, 87.2) opens the menu
        // at (413, 87).
        made->onMenu = [](const QUuid& id, QPointF screenPos) { StageMenu::popup(id, screenPos.toPoint()); };
        // The pointer, the power guard and the system source are connected before the controller
        // is returned, so whoever asks for it first finds it fully wired.
        made->setPointerSource(*new DockPointerSource(*source, made));
        made->setPowerGuard(PowerGuard::shared());
        made->followSystem(SystemSource::shared());
        return made;
    });
}

// The installed package of a piece's id, for the story and the report sheet.
std::optional<ObjectPackage> installedTemplate(const QString& id)
{
    // An id that is not on the shelf, such as that of a piece uninstalled while its page was open,
    // gives nothing instead of an error. Callers have to handle the empty result.
    const auto& templates = Shelf::shared().templates();
    if (const auto found = templates.find(ObjectID(id)); found != templates.end())
        return found->second;
    return std::nullopt;
}

// The pets' cards, videos, stories and report sheets.
void composePets()
{
    compose<CardExportEnvironment>([] {
        auto* environment = new CardExportEnvironment;
        environment->chooseLocation = &CardExport::chooseSaveLocation;
        environment->render = [](const PetIDCard& card) { return renderCard(card, CardExport::scale); };
        environment->writeTemporary = &CardExport::writeShared;
        // focusWindow() knows only this app's windows, so it is null while another app has the
        // focus.
        environment->hasActiveWindow = [] { return QGuiApplication::focusWindow() != nullptr; };
        environment->pointer = [] { return QCursor::pos(); };
        environment->picker = &SharePicker::shared();
        environment->capture = [](const QString& event) { Analytics::shared().capture(event); };
        environment->languages = [] { return appLanguages(); };
        return environment;
    });

    // The context (languages, locale, time) is the caller's moment's: RenderEnvironment::app().
    compose<RenderEnvironment>([] {
        auto* environment = new RenderEnvironment;
        environment->shelf = &Shelf::shared();
        environment->world = &World::shared();
        environment->card = [](const ObjectPackage& package) { return petCard(package); };
        environment->joined = [](const ObjectPackage& package) {
            // The date is worked out from the package and the history read from its own root, so
            // no other store is asked for it.
            return joinedDate(package, petHistory(package.root()));
        };
        return environment;
    });

    compose<PetVideoEnvironment>([] {
        auto* environment = new PetVideoEnvironment;
        environment->chooseLocation = &PetVideo::chooseSaveLocation;
        environment->reveal = &revealFile;
        environment->capture = [](const QString& event, const QVariantMap& properties) {
            Analytics::shared().capture(event, properties);
        };
        // factory() runs once, as the environment is made, and its result is kept. The artwork
        // sources below are gathered anew at each call, so a changed language or dock shows in the
        // next video.
        environment->sinks = FFmpegVideoSink::factory();
        environment->sources = [] {
            return PetVideo::ArtworkSources{appLanguages(), PetVideo::dockIcons(),
                                            CloudConfig::shared().webDomain()};
        };
        return environment;
    });

    compose<PetStoryEnvironment>([] {
        auto* environment = new PetStoryEnvironment;
        environment->package = &installedTemplate;
        environment->profile = []() -> std::optional<TarvelKit::GenerationProfile> {
            // No exception may leave this hook: a profile that can't be loaded, whatever the
            // reason, reaches the story as no profile.
            try {
                return loadGenerationProfile();
            } catch (...) {
                return std::nullopt;
            }
        };
        environment->demoCat = [] { return demoCatPackage(); };
        environment->languages = [] { return appLanguages(); };
        // The shelf's rule on who may change a package decides this too, so the story and the
        // shelf give the same answer about whose pet it is.
        environment->isPersons = [](const TarvelKit::ObjectPackage& package) { return Shelf::shared().mayChange(package); };
        return environment;
    });

    compose<ReportSheetEnvironment>([] {
        auto* environment = new ReportSheetEnvironment;
        environment->package = &installedTemplate;
        environment->clock = &Clock::system();
        environment->diary = [](const QString& id, int year) { return PetDiary::shared().year(id, year); };
        environment->loadYear = [] { return CloudSocial::shared().loadYear(); };
        // Saving and sharing use the card export's own functions, so a change to how cards are
        // saved or written for sharing changes the report sheets as well.
        environment->chooseLocation = &CardExport::chooseSaveLocation;
        environment->writeTemporary = &CardExport::writeShared;
        environment->hasActiveWindow = [] { return QGuiApplication::focusWindow() != nullptr; };
        environment->pointer = [] { return QCursor::pos(); };
        environment->picker = &SharePicker::shared();
        environment->capture = [](const QString& event) { Analytics::shared().capture(event); };
        environment->languages = [] { return appLanguages(); };
        return environment;
    });

    // A teach offer's button reads the account and asks for a sign-in at the gate; the Studio's
    // teach screen is filled where the app is composed.
    compose<TeachOfferEnvironment>([] {
        auto* environment = new TeachOfferEnvironment;
        environment->accountState = [] { return CloudAccount::shared().state(); };
        environment->requireSignIn = [](const AuthPromptTexts& texts) {
            // The follow-up passed to the gate does nothing, so no action of the offer is resumed
            // from here after a sign-in.
            AuthGate::shared().requireSignIn(texts, [] {});
        };
        return environment;
    });

    // A pet's page: what the composition fills (its sheets, its video export); the rest is the
    // app's stores.
    compose<PetHomeEnvironment>([] { return new PetHomeEnvironment; });
}

// The sample social data the papers and profiles show; its papers come through its hook.
void composePapers()
{
    compose<SocialSample>([] { return new SocialSample(SocialSample::samplePapers()); });
}

// The Studio.
void composeStudio()
{
    compose<Studio>([] {
        Studio::Environment environment;
        environment.makeGenerator = [](bool demo) { return PetForge::shared().makeGenerator(demo); };
        environment.loadProfile = [] { return PetForge::shared().generationProfile(); };
        environment.installDraft = [](const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card) {
            return PetForge::shared().installDraft(draft, name, card);
        };
        environment.renamePet = [](const ObjectID& pet, const QString& name) { PetForge::shared().rename(pet, name); };
        // Without a backend the account is never made: nobody is signed in.
        environment.signedIn = [] {
            // The order matters: CloudAccount::shared() would make the account, so isOn() has to
            // be asked first and cut the test short when there is no backend.
            return CloudConfig::shared().isOn() && CloudAccount::shared().state() == CloudAccount::State::active;
        };
        environment.gate = &AuthGate::shared();
        environment.capture = [](const QString& event, const QVariantMap& properties) {
            Analytics::shared().capture(event, properties);
        };
        environment.pickPhoto = [](const QString& message) {
            return PictureDialogs::pick(message, PictureDialogs::photoFilters());
        };
        environment.newUuid = [] { return QUuid::createUuid(); };
        environment.preferredLanguages = [] { return appLanguages(); };
        environment.makeSticker = [](Stickers::Piece piece, const QString& name, TarvelKit::PieceKind kind,
                                     bool breathes) {
            // The piece arrives by value and is moved on, so its picture data need not be copied a
            // second time.
            return Stickers::makePackage(std::move(piece), name, kind, breathes, Shelf::shared());
        };
        // The data folder is the shelf's own, so the Studio works in the same folder as the shelf
        // it is given.
        return new Studio(Shelf::shared(), Settings::shared(), Clock::system(), Shelf::shared().dataFolder(),
                          std::move(environment));
    });

    // The Studio's pages: what the composition fills (the tool lab's drafts); the rest is the
    // app's stores.
    compose<StudioPageEnvironment>([] { return new StudioPageEnvironment; });
    compose<ArrivedEnvironment>([] { return new ArrivedEnvironment; });
    compose<WorkbenchEnvironment>([] {
        auto* environment = new WorkbenchEnvironment;
        // A function and not a pointer, so that making this environment does not bring the account
        // into being; only a call does.
        environment->account = [] { return &CloudAccount::shared(); };
        return environment;
    });
    compose<TeachEnvironment>([] { return new TeachEnvironment; });
}

} // namespace

// Run this before anything asks for one of these stores, since a maker has to be known by then.
// The groups only record makers, so their order does not settle what is made first; it does settle
// the order in which stores with a person's state are listed.
void composeMaking()
{
    composeToolLab();
    composeStage();
    composePets();
    composePapers();
    composeStudio();
}
