// The app's start-up wiring, started offscreen the way the app starts it (a private data folder,
// no backend): every hook whose provider is in this build is filled, every hook whose provider is
// still to come is empty (no stand-in hides a missing feature), ending the composition puts them
// back, and the hooks it fills do their work (a pet in the Trash stops being taught, the pet forge
// follows the account's owner rule, the ledge's views keep the desktop's appearance, preview mode
// opens its window).
//
// A subsystem that declares or fills a hook adds it to appHooks() below: a hook that gets its
// provider moves from "to come" to "built".
#include "AppStart.h"
#include "FakeAccountBackend.h"
#include "FakeCloud.h"
#include "ObjectWatch.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "base/CloudError.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudPet.h"
#include "generation/PetForge.h"
#include "ledgepage/LedgePageEnvironment.h"
#include "life/ObjectPanel.h"
#include "life/PrimaryAction.h"
#include "market/CloudMarket.h"
#include "pets/view/PetHomeModel.h"
#include "pets/view/PetStoryModel.h"
#include "platform/AccessibilityDisplay.h"
#include "platform/Settings.h"
#include "settings/LanguageChoices.h"
#include "settings/SettingsPageModel.h"
#include "shell/AppComposition.h"
#include "ui/QmlEngineSetup.h"
#include "shell/FileIntake.h"
#include "services/LinkedInvite.h"
#include "shell/MainWindowModel.h"
#include "services/view/OnboardingModel.h"
#include "base/PageRegistry.h"
#include "services/ShellCommands.h"
#include "shell/SingleInstance.h"
#include "papers/SocialSample.h"
#include "services/Updater.h"
#include "social/view/PublicPageModel.h"
#include "shell/WindowScenes.h"
#include "stage/StageMenu.h"
#include "pets/TeachOffer.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "toollab/ToolWebBridge.h"
#include "ui/DS.h"
#include "ui/MainWindowOpener.h"
#include "world/MyPieceModel.h"
#include "world/PetMaker.h"
#include "world/Shelf.h"

#include <ObjectArchive.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>

using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace {

// Who fills a hook: a subsystem of this build, the stage of an X11 desktop only, a subsystem
// still to come (the hook stays empty until it exists), or nobody (empty on purpose).
enum class Provider { built, x11, toCome, none };

struct Hook {
    const char* name;
    Provider provider;
    // For a hook to come, the subsystem that fills it; for one left empty, why.
    const char* note;
    // Null composition: what the process-wide hooks hold without one (launch and link hooks: none).
    std::function<bool(const AppComposition*)> isSet;
};

template <class F>
bool set(const F& hook)
{
    return bool(hook);
}

// Every hook one subsystem declares for another, and the launch's steps.
std::vector<Hook> appHooks()
{
    using P = Provider;
    const auto launch = [](auto member) {
        return [member](const AppComposition* c) { return c && set(c->launchHooks().*member); };
    };
    const auto link = [](auto member) {
        return [member](const AppComposition* c) { return c && set(c->linkHooks().*member); };
    };
    const auto settingsPage = [](auto member) {
        return [member](const AppComposition*) { return set(SettingsEnvironment::app().*member); };
    };
    const auto mainWindow = [](auto member) {
        return [member](const AppComposition*) { return set(MainWindowEnvironment::app().*member); };
    };
    const auto ledgePage = [](auto member) {
        return [member](const AppComposition*) { return set(LedgePageEnvironment::app().*member); };
    };
    const auto myPiece = [](auto member) {
        return [member](const AppComposition*) { return set(MyPieceEnvironment::app().*member); };
    };
    const auto actions = [](auto member) {
        return [member](const AppComposition*) { return set(ActionEnvironment::app().*member); };
    };
    const auto stageMenu = [](auto member) {
        return [member](const AppComposition*) { return set(StageMenuEnvironment::app().*member); };
    };
    const auto shelf = [](auto member) {
        return [member](const AppComposition*) { return set(Shelf::shared().hooks().*member); };
    };
    const auto commands = [](auto member) {
        return [member](const AppComposition*) { return set(ShellCommands::shared().hooks().*member); };
    };
    using L = LaunchEnvironment;
    using S = SettingsEnvironment;
    using SH = Shelf::Environment;
    return {
        // The launch, in its order.
        {"launch: keychain hand-over", P::built, "", launch(&L::readKeychainHandover)},
        {"launch: appearance", P::built, "", launch(&L::applyAppearance)},
        {"launch: stage", P::built, "", launch(&L::startStage)},
        {"launch: widget reload", P::built, "", launch(&L::reloadWidget)},
        {"launch: heartbeat defaults", P::built, "", launch(&L::registerHeartbeatDefaults)},
        {"launch: heartbeat", P::built, "", launch(&L::sendHeartbeat)},
        {"launch: heartbeat loop", P::built, "", launch(&L::startHeartbeatLoop)},
        {"launch: analytics", P::built, "", launch(&L::startAnalytics)},
        {"launch: pet forge", P::built, "", launch(&L::createPetForge)},
        {"launch: preview fixtures", P::built, "", launch(&L::applyPreviewFixtures)},
        {"launch: account polling", P::built, "", launch(&L::startAccountPolling)},
        {"launch: identity cards", P::built, "", launch(&L::renderCards)},
        {"launch: preview switch", P::built, "", launch(&L::isPreview)},
        {"launch: dock access", P::built, "", launch(&L::isTrusted)},
        {"launch: tray", P::built, "", launch(&L::hasTray)},
        {"launch: next turn", P::built, "", launch(&L::nextTurn)},
        {"launch: main window", P::built, "", launch(&L::openMainWindow)},

        // Links.
        {"link: paid", P::built, "", link(&TarvelLinkEnvironment::refreshAccount)},
        {"link: cancel", P::built, "", link(&TarvelLinkEnvironment::checkoutCancelled)},
        {"link: work", P::built, "", link(&TarvelLinkEnvironment::showWork)},

        // Process-wide slots.
        {"window opener", P::built, "", [](const AppComposition*) { return set(openWindowSlot()); }},
        {"file intake", P::built, "", [](const AppComposition*) { return set(FileIntake::slot()); }},
        {"tool settings panel", P::built, "", [](const AppComposition*) { return set(openToolSettings); }},
        {"sample papers", P::built, "", [](const AppComposition*) { return set(SocialSample::samplePapers()); }},
        {"invitation from a link: signed in", P::built, "", [](const AppComposition*) { return set(LinkedInvite::shared().hooks().signedIn); }},
        {"invitation from a link: redeem", P::built, "", [](const AppComposition*) { return set(LinkedInvite::shared().hooks().redeem); }},
        {"invitation from a link: sign in first", P::built, "", [](const AppComposition*) { return set(LinkedInvite::shared().hooks().askToSignIn); }},
        {"update dialog", P::built, "", [](const AppComposition*) { return set(Updater::shared().presentDialog); }},
        {"relaunch: single instance", P::built, "", [](const AppComposition*) { return set(Relauncher::app().closeInstance); }},
        {"failure sentences: support address", P::built, "", [](const AppComposition*) { return set(CloudError::hooks().webDomain); }},
        {"commands: windows", P::built, "", commands(&ShellCommands::Environment::openWindow)},
        {"commands: updates", P::built, "", commands(&ShellCommands::Environment::checkForUpdates)},
        {"commands: quit", P::built, "", commands(&ShellCommands::Environment::quit)},

        // The main window and the tour.
        {"main window: screens", P::built, "", mainWindow(&MainWindowEnvironment::screen)},
        {"main window: make-a-pet flow", P::built, "", mainWindow(&MainWindowEnvironment::openPetFlow)},
        {"main window: dropped files", P::built, "", mainWindow(&MainWindowEnvironment::intake)},
        {"tour: analytics", P::built, "",
         [](const AppComposition*) { return set(OnboardingEnvironment::app().capture); }},

        // The settings page.
        {"settings: appearance", P::built, "", settingsPage(&S::applyAppearance)},
        {"settings: stage layout", P::built, "", settingsPage(&S::applyStage)},
        {"settings: window level", P::built, "", settingsPage(&S::applyWindowLevel)},
        {"settings: analytics", P::built, "", settingsPage(&S::capture)},
        {"settings: consent", P::built, "", settingsPage(&S::applyConsent)},
        {"settings: remove demo pets stops their teaching", P::built, "", settingsPage(&S::cancelGeneration)},
        {"settings: windows", P::built, "", settingsPage(&S::openWindow)},
        {"settings: generation settings", P::built, "",
         [](const AppComposition*) { return !SettingsEnvironment::app().generationSettings.isEmpty(); }},
        {"settings: activation", P::none, "opening a window brings it forward", settingsPage(&S::activate)},

        // The Studio's cards of the user's own pieces.
        {"my piece: move to Trash stops the teaching", P::built, "", myPiece(&MyPieceEnvironment::cancelGeneration)},
        {"my piece: publish", P::built, "", myPiece(&MyPieceEnvironment::publish)},

        // A pet's own page in the Studio: the sections and sheets other areas build.
        {"pet page: story", P::built, "",
         [](const AppComposition*) { return !PetHomeEnvironment::app().storySection.isEmpty(); }},
        {"pet page: public page sheet", P::built, "",
         [](const AppComposition*) { return !PetHomeEnvironment::app().publicPageSheet.isEmpty(); }},
        {"pet page: video export", P::built, "",
         [](const AppComposition*) { return set(PetHomeEnvironment::app().exportVideo); }},
        {"pet story: whose the pet is", P::built, "",
         [](const AppComposition*) { return set(PetStoryEnvironment::app().isPersons); }},
        {"pet page: rehome sheet", P::built, "",
         [](const AppComposition*) { return !PetHomeEnvironment::app().rehomeSheet.isEmpty(); }},

        // A pet's public page.
        {"public page: life clip", P::built, "",
         [](const AppComposition*) { return set(PublicPageEnvironment::app().lifeClip); }},

        // The Studio's landing page.
        {"studio: tool drafts", P::built, "",
         [](const AppComposition*) { return StudioPageEnvironment::app().toolDrafts != nullptr; }},

        {"tool pages: their messages", P::built, "",
         [](const AppComposition*) { return set(ToolWebBridge::handler()); }},

        // A teach offer's button.
        {"teach offer: teach screen", P::built, "",
         [](const AppComposition*) { return set(TeachOfferEnvironment::app().openTeachScreen); }},

        // The My Tarvel page.
        {"ledge page: live stage", P::x11, "", ledgePage(&LedgePageEnvironment::stageModel)},
        {"ledge page: change it", P::built, "", ledgePage(&LedgePageEnvironment::openInWorkbench)},
        {"ledge page: make one", P::built, "", ledgePage(&LedgePageEnvironment::makePet)},
        {"ledge page: invite pill", P::built, "",
         [](const AppComposition*) { return !LedgePageEnvironment::app().invitePill.isEmpty(); }},

        // A placed piece's actions and menus.
        {"actions: stroked pets counted", P::built, "", actions(&ActionEnvironment::captureDaily)},
        {"actions: asking", P::built, "", actions(&ActionEnvironment::ask)},
        {"actions: links", P::built, "", actions(&ActionEnvironment::openLink)},
        {"actions: installed works", P::built, "", actions(&ActionEnvironment::installedRecord)},
        {"actions: starter pieces", P::built, "", actions(&ActionEnvironment::isStarter)},
        {"actions: tools page", P::built, "", actions(&ActionEnvironment::openTool)},
        {"menu: lives", P::built, "", stageMenu(&StageMenuEnvironment::lifeFor)},
        {"menu: pet commands", P::built, "", stageMenu(&StageMenuEnvironment::commands)},
        {"menu: tool quick actions", P::built, "", stageMenu(&StageMenuEnvironment::quickActions)},
        {"menu: running a quick action", P::built, "", stageMenu(&StageMenuEnvironment::runQuickAction)},
        {"menu: a piece's page", P::built, "", stageMenu(&StageMenuEnvironment::openPage)},
        {"menu: activation", P::none, "the settings panel takes the focus itself",
         stageMenu(&StageMenuEnvironment::activate)},

        // The world store's neighbours.
        {"shelf: a removed life", P::built, "", shelf(&SH::removeLife)},
        {"shelf: restarted lives", P::built, "", shelf(&SH::restartLives)},
        {"shelf: picture cache", P::built, "", shelf(&SH::evictArt)},
        {"shelf: tool controls", P::built, "", shelf(&SH::dropToolControls)},
        {"shelf: tool settings copied", P::built, "", shelf(&SH::copyToolSettings)},
        {"shelf: tool project deleted", P::built, "", shelf(&SH::setProjectDeleted)},
        {"shelf: Trash", P::built, "", shelf(&SH::trash)},
        {"shelf: whose pet it is", P::built, "", shelf(&SH::mayRemove)},
    };
}

bool expectedSet(Provider provider)
{
    switch (provider) {
    case Provider::built: return true;
    case Provider::x11: return QGuiApplication::platformName() == QStringLiteral("xcb");
    case Provider::toCome:
    case Provider::none: return false;
    }
    return false;
}

// A pet of the user's, installed in the data folder, and a training job for it that the forge
// restores at start.
void installPetWithJob(const QString& data, const QString& name, const QStringList& tags)
{
    const ObjectID id(QStringLiteral("me/") + name);
    const QString root = data + QStringLiteral("/Objects/") + id.folderName();
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(QColor(120, 80, 40));
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(still));
    ObjectManifest manifest = ObjectManifest::pet(id, TarvelKit::LocalizedText{{QStringLiteral("en"), name}},
                                                  QStringLiteral("sit"), 0.3, 0);
    manifest.look.poses.clear();
    if (std::find(manifest.tags.begin(), manifest.tags.end(), QStringLiteral("pet")) == manifest.tags.end())
        manifest.tags.push_back(QStringLiteral("pet"));
    for (const QString& tag : tags)
        manifest.tags.push_back(tag);
    ObjectPackage(root, manifest).save();
}


} // namespace

TEST(AppComposition, EveryHookWithAProviderIsFilledAndOnlyThose)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    const std::vector<Hook> hooks = appHooks();
    std::vector<bool> before;
    for (const Hook& hook : hooks)
        before.push_back(hook.isSet(nullptr));
    {
        AppComposition app(*qApp, start.engine, start.settings, start.instance);
        ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
        // The launch ends by bringing the main window up (the tour is not done).
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));

        for (const Hook& hook : hooks) {
            const bool wanted = expectedSet(hook.provider);
            std::string why = wanted ? "the composition fills it" : "";
            if (hook.provider == Provider::toCome)
                why = std::string("it stays empty until ") + hook.note + " fills it";
            else if (hook.provider == Provider::none)
                why = std::string("it stays empty: ") + hook.note;
            EXPECT_EQ(hook.isSet(&app), wanted) << hook.name << ": " << why;
        }
        for (const char* id : {"main", "about", "widget"})
            EXPECT_TRUE(app.scenes().hasScene(QString::fromLatin1(id))) << id;
        for (const char* page : {"ledge", "settings", "account", "review", "studio", "studio/workbench", "studio/tools", "market", "friends"})
            EXPECT_FALSE(PageRegistry::shared().pageFor(QString::fromLatin1(page)).isEmpty()) << page;
    }
    // Ending the composition puts every hook back as it found it.
    for (std::size_t i = 0; i < hooks.size(); ++i)
        EXPECT_EQ(hooks[i].isSet(nullptr), before[i]) << hooks[i].name;
}

// The hooks of "Move to Trash" and "Remove Demo Pets" reach the pet forge: the pet's training job
// is gone with it.
TEST(AppComposition, APetSentAwayStopsBeingTaught)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    const QString data = start.home.file(QStringLiteral("data"));
    installPetWithJob(data, QStringLiteral("tofu"), {});
    installPetWithJob(data, QStringLiteral("miso"), {QStringLiteral("demo")});
    writeTestFile(data + QStringLiteral("/training.json"),
                  R"([{"id": "me/tofu", "packs": ["basics"]}, {"id": "me/miso", "packs": ["basics"]}])");
    const ObjectID tofu(QStringLiteral("me/tofu"));
    const ObjectID miso(QStringLiteral("me/miso"));

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    PetForge& forge = PetForge::shared();
    ASSERT_TRUE(forge.job(tofu)) << "the saved job comes back at start";
    ASSERT_TRUE(forge.job(miso));

    MyPieceModel card;
    card.setPieceId(tofu.rawValue);
    ASSERT_TRUE(card.canDelete());
    ASSERT_TRUE(card.moveToTrash());
    EXPECT_FALSE(forge.job(tofu)) << "in the Trash, the pet is not taught any more";
    EXPECT_TRUE(forge.job(miso));

    SettingsPageModel settingsPage;
    ASSERT_EQ(settingsPage.demoCount(), 1);
    settingsPage.removeDemoPets();
    EXPECT_FALSE(forge.job(miso)) << "a removed demo pet is not taught any more";
    EXPECT_TRUE(QTest::qWaitFor([] { return Shelf::shared().uninstalling().empty(); }, 60000));
    EXPECT_FALSE(Shelf::shared().templateFor(tofu));
    EXPECT_FALSE(Shelf::shared().templateFor(miso));
}

// The app's pet forge follows the account store's owner rule: signed in over the backend, the
// person is shown and may continue the saved job of their own pet, and not the one of a pet that
// another account on this computer made. (A forge left without the rule takes every pet for the
// person's.)
TEST(AppComposition, ThePetForgeFollowsTheAccount)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    FakeCloud cloud;
    FakeAccountBackend accounts{cloud};
    accounts.install();
    ASSERT_TRUE(cloud.listen());
    ScopedEnv url("TARVEL_CLOUD_URL", cloud.baseURL().toString().toUtf8());
    ScopedEnv key("TARVEL_CLOUD_KEY", cloud.apiKey().toUtf8());
    // No keyring: the session lives in this process alone.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
    start.settings.setValue(QStringLiteral("onboarded"), true);

    const QString me = QStringLiteral("me@example.com");
    const QString data = start.home.file(QStringLiteral("data"));
    const ObjectID mine(QStringLiteral("me/mine"));
    const ObjectID theirs(QStringLiteral("me/theirs"));
    for (const auto& [pet, owner] : {std::pair{mine, cloud.userId(me)}, std::pair{theirs, cloud.userId(QStringLiteral("other@example.com"))}}) {
        installPetWithJob(data, pet.rawValue.mid(3), {});
        writeTestFile(data + QStringLiteral("/Objects/") + pet.folderName() + QStringLiteral("/source/cloud.json"),
                      QStringLiteral(R"({"id": "cloud-%1", "code": "C%1", "owner": "%2"})").arg(pet.rawValue.mid(3), owner).toUtf8());
    }
    writeTestFile(data + QStringLiteral("/training.json"),
                  R"([{"id": "me/mine", "packs": ["basics"]}, {"id": "me/theirs", "packs": ["basics"]}])");

    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    PetForge& forge = PetForge::shared();
    ASSERT_TRUE(forge.job(mine) && forge.job(theirs)) << "the saved jobs come back at start";

    CloudAccount& account = CloudAccount::shared();
    ASSERT_TRUE(QCoro::waitFor(account.sendCode(me, true)));
    ASSERT_TRUE(QCoro::waitFor(account.verify(me, cloud.code(me))));
    ASSERT_EQ(account.person(), cloud.userId(me));
    QStringList listed;
    for (const PetForge::Job& job : forge.personsJobs())
        listed << job.id.rawValue;
    EXPECT_EQ(listed, QStringList{mine.rawValue});
    EXPECT_TRUE(forge.isPersons(mine));
    EXPECT_FALSE(forge.isPersons(theirs)) << "another account's pet's job is shown to the person";
}

namespace {

// The app's account over a fake backend: what ThePetForgeFollowsTheAccount sets up, for a test
// that signs people in and out.
struct SignedInApp {
    FakeCloud cloud;
    FakeAccountBackend accounts{cloud};
    std::optional<ScopedEnv> url, key, bus;

    explicit SignedInApp(AppStart& start)
    {
        accounts.install();
        EXPECT_TRUE(cloud.listen());
        url.emplace("TARVEL_CLOUD_URL", cloud.baseURL().toString().toUtf8());
        key.emplace("TARVEL_CLOUD_KEY", cloud.apiKey().toUtf8());
        // No keyring: the session lives in this process alone.
        bus.emplace("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
        start.settings.setValue(QStringLiteral("onboarded"), true);
    }

    bool signIn(const QString& email)
    {
        CloudAccount& account = CloudAccount::shared();
        if (account.state() != CloudAccount::State::signedOut)
            QCoro::waitFor(account.signOut());
        return QCoro::waitFor(account.sendCode(email, true)) && QCoro::waitFor(account.verify(email, cloud.code(email)))
               && account.person() == cloud.userId(email);
    }
};

} // namespace

// The app as it is put together: a package dropped on the main window by the person signed in,
// which carries the cloud record of another account's pet, comes in as theirs (recorded as
// brought in by them, the record taken out) and they may remove it; the next person may not.
TEST(AppComposition, ADroppedPackageIsItsBringers)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    SignedInApp signedIn(start);
    const QString me = QStringLiteral("me@example.com");
    const QString other = QStringLiteral("other@example.com");
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    ASSERT_TRUE(signedIn.signIn(me));
    // Signing in made the main window anew.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    auto* model = app.scenes().window(QStringLiteral("main"))->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(model);

    const ObjectID id(QStringLiteral("acme/stray"));
    const QString folder = start.home.file(QStringLiteral("drop/stray"));
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(QColor(120, 80, 40));
    writeTestFile(folder + QStringLiteral("/look/still.png"), pngBytes(still));
    ObjectManifest manifest = ObjectManifest::pet(id, TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Stray")}},
                                                  QStringLiteral("sit"), 0.3, 0);
    manifest.look.poses.clear();
    const ObjectPackage package(folder, manifest);
    package.save();
    writeTestFile(folder + QStringLiteral("/source/cloud.json"),
                  QStringLiteral(R"({"id":"cloud-b","code":"CB","owner":"%1"})").arg(signedIn.cloud.userId(other)).toUtf8());
    const QString archive = start.home.file(QStringLiteral("drop/Stray.tarvel"));
    TarvelKit::ObjectArchive::pack(package, archive, false);

    model->dropFiles({QUrl::fromLocalFile(archive)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Studio::shared().takingIn() && Shelf::shared().templateFor(id); }, 30000));
    const std::optional<ObjectPackage> installed = Shelf::shared().templateFor(id);
    EXPECT_FALSE(CloudPet::hasRecordFile(*installed));
    EXPECT_EQ(PetMaker::read(*installed), std::optional(PetMaker{signedIn.cloud.userId(me)}));
    MyPieceModel card;
    card.setPieceId(id.rawValue);
    EXPECT_TRUE(card.canDelete()) << "the bringer may remove it";

    ASSERT_TRUE(signedIn.signIn(other));
    EXPECT_FALSE(Shelf::shared().mayRemove(id)) << "the next person may not";
    ASSERT_TRUE(signedIn.signIn(me));
    EXPECT_TRUE(card.canDelete());
    EXPECT_TRUE(card.moveToTrash());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shelf::shared().templateFor(id); }, 60000));
}

// The photos a pet was made from are shown only to the person whose pet it is, as the app is put
// together over the backend: the second person at the computer sees none in the first person's pet's
// story or profile, while a pet made before makers were recorded (no maker, no cloud record) is this
// computer's and shows its photos to both; its maker sees their own pet's.
TEST(AppComposition, APetsPhotosAreShownOnlyToItsPerson)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    SignedInApp signedIn(start);
    const QString me = QStringLiteral("me@example.com");
    const QString other = QStringLiteral("other@example.com");
    const QString data = start.home.file(QStringLiteral("data"));
    QImage photo(40, 40, QImage::Format_ARGB32);
    photo.fill(QColor(48, 144, 224));
    for (const char* name : {"mine", "older"}) {
        installPetWithJob(data, QString::fromLatin1(name), {});
        const QString root = data + QStringLiteral("/Objects/") + ObjectID(QStringLiteral("me/") + QString::fromLatin1(name)).folderName();
        writeTestFile(root + QStringLiteral("/source/photo.png"), pngBytes(photo));
        writeTestFile(root + QStringLiteral("/source/photo-2.png"), pngBytes(photo));
        if (QLatin1String(name) == QLatin1String("mine"))
            PetMaker::write(PetMaker{signedIn.cloud.userId(me)}, root);
    }
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);

    const auto photosShown = [](const char* pet) {
        PetStoryModel story;
        story.setPetId(QStringLiteral("me/") + QString::fromLatin1(pet));
        PetHomeModel home;
        home.setPieceId(QStringLiteral("me/") + QString::fromLatin1(pet));
        const qsizetype inProfile = home.petFile().photos.size();
        EXPECT_EQ(story.photos().size(), inProfile) << pet << ": the story and the profile agree";
        return story.photos().size();
    };
    ASSERT_TRUE(signedIn.signIn(other));
    EXPECT_EQ(photosShown("mine"), 0) << "another person's pet";
    EXPECT_EQ(photosShown("older"), 2) << "this computer's pet, from before makers were recorded";
    ASSERT_TRUE(signedIn.signIn(me));
    EXPECT_EQ(photosShown("mine"), 2) << "the maker's own pet";
    EXPECT_EQ(photosShown("older"), 2);
}

// The ledge's views take the desktop's scheme whatever the user chose for the windows.
TEST(AppComposition, TheLedgeKeepsTheDesktopsAppearance)
{
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AccessibilityDisplay& desktop = AccessibilityDisplay::shared();
    const bool wasDark = desktop.prefersDark();
    start.settings.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
    {
        AppComposition app(*qApp, start.engine, start.settings, start.instance);
        ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
        for (const bool dark : {false, true, false}) {
            desktop.setPrefersDark(dark);
            EXPECT_TRUE(DS::shared().dark()) << "the windows keep the user's choice";
            EXPECT_EQ(DS::ledge().dark(), dark) << "the ledge follows the desktop";
        }
        start.settings.setValue(QStringLiteral("appearance"), QStringLiteral("light"));
        desktop.setPrefersDark(true);
        EXPECT_FALSE(DS::shared().dark());
        EXPECT_TRUE(DS::ledge().dark());
    }
    desktop.setPrefersDark(wasDark);
}

// Preview mode runs the app on invented data for looking at its screens: its window opens, at the
// page stored (never forced to the tour's), even with the dock readable, the tour done and the app
// kept in the tray.
TEST(AppComposition, PreviewModeOpensTheMainWindow)
{
    ScopedEnv preview("TARVEL_PREVIEW", QByteArray());
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(QStringLiteral("tarvel.menuBarOnlyWhenClosed"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("settings"));
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    EXPECT_TRUE(app.scenes().window(QStringLiteral("main"))->isVisible());
    EXPECT_EQ(start.settings.string(mainWindowPageKey), QStringLiteral("settings"));
}

// Files dropped on the main window reach the Studio's intake: a cut-out picture and a package
// archive each end up on the ledge.
TEST(AppComposition, DroppedFilesLandOnTheLedge)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    auto* model = app.scenes().window(QStringLiteral("main"))->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(model);

    // A red block on transparent margins, and a package archive.
    QImage cutOut(300, 200, QImage::Format_ARGB32);
    cutOut.fill(Qt::transparent);
    for (int y = 50; y < 150; ++y)
        for (int x = 60; x < 240; ++x)
            cutOut.setPixelColor(x, y, QColor(200, 40, 40));
    const QString picture = start.home.file(QStringLiteral("drop/Red Block.png"));
    writeTestFile(picture, pngBytes(cutOut));
    const QString packageFolder = start.home.file(QStringLiteral("drop/package"));
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(QColor(120, 80, 40));
    writeTestFile(packageFolder + QStringLiteral("/look/still.png"), pngBytes(still));
    ObjectManifest manifest(ObjectID(QStringLiteral("me/pebble")),
                            TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Pebble")}}, TarvelKit::Look());
    manifest.look.still = QStringLiteral("look/still.png");
    const ObjectPackage package(packageFolder, manifest);
    package.save();
    const QString archive = start.home.file(QStringLiteral("drop/Pebble.tarvel"));
    TarvelKit::ObjectArchive::pack(package, archive, false);

    Shelf& shelf = Shelf::shared();
    const std::size_t before = shelf.instances().size();
    model->dropFiles({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(archive)});
    // The files are looked at off the main thread, one at a time.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Studio::shared().takingIn(); }, 30000));
    EXPECT_EQ(model->page(), QStringLiteral("studio"));
    EXPECT_EQ(shelf.instancesOf(ObjectID(QStringLiteral("me/pebble"))).size(), 1u);
    EXPECT_EQ(model->notes()->note().text, QStringLiteral("\u2068Pebble\u2069 is on the Tarvel."));
    const StudioRoute route = Studio::shared().route();
    ASSERT_EQ(route.kind, StudioRoute::Kind::workbench);
    const std::optional<ObjectPackage> sticker = shelf.templateFor(*route.id);
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Red Block"));
    EXPECT_EQ(shelf.instancesOf(*route.id).size(), 1u);
    EXPECT_EQ(shelf.instances().size(), before + 2);
}

// A "work" link hands its work to the market and shows the Market page; one without an id does
// nothing. The market's unread notices light the Messages badge of the main window.
TEST(AppComposition, AWorkLinkReachesTheMarketAndTheBadgeCountsItsNotices)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    CloudMarket& market = CloudMarket::shared();
    // The Market page takes the work as soon as it shows (and clears it), so what the market was
    // handed is read as it changes.
    QObject watch;
    QStringList handed;
    QObject::connect(&market, &CloudMarket::linkedChanged, &watch,
                     [&] { handed.append(market.linked().value_or(QStringLiteral("(none)"))); });

    app.openLink(QStringLiteral("tarvelpet://work"));
    EXPECT_TRUE(handed.isEmpty()) << handed.join(u',').toStdString();
    app.openLink(QStringLiteral("tarvelpet://work/abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, 60000));
    EXPECT_EQ(handed.first(), QStringLiteral("abc"));
    EXPECT_EQ(start.settings.string(mainWindowPageKey), QStringLiteral("market"));

    QQuickWindow* main = app.scenes().window(QStringLiteral("main"));
    EXPECT_EQ(main->property("unread").toInt(), 0);
    CloudNotice fresh;
    fresh.id = 1;
    market.loadFixtures({}, {}, {fresh, fresh});
    EXPECT_EQ(main->property("unread").toInt(), 2);
    market.loadFixtures({}, {}, {});
    EXPECT_EQ(main->property("unread").toInt(), 0);
}

// A closed main window gives back every item of its pages, whichever pages it showed: nothing
// outside the window (a shared object, a model, a cache, the engine) keeps a part of its tree.
// The first round makes what lives on by design (the pages' shared models, compiled types); the
// second is watched.
TEST(ClosedMainWindow, LeavesNoItemOfItsPages)
{
    ScopedEnv preview("TARVEL_PREVIEW", std::nullopt);
    AppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("ledge"));
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    WindowScenes& scenes = app.scenes();
    const QString main = QStringLiteral("main");

    const auto openVisitAndClose = [&] {
        QQuickWindow* window = scenes.open(main);
        ASSERT_TRUE(window);
        auto* model = window->property("model").value<MainWindowModel*>();
        ASSERT_TRUE(model);
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        for (const char* page : {"ledge", "settings", "studio", "market"}) {
            SCOPED_TRACE(page);
            const int before = frames;
            model->showPage(QString::fromLatin1(page));
            window->update(); // a frame even for the page the window shows already
            // The page made and drawn: what it makes once shown (delegates, pictures) is made.
            QQuickItem* loader = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                loader = UiProbes::findItem(window->contentItem(), QStringLiteral("pageLoader"));
                return loader && loader->property("item").value<QQuickItem*>()
                       && loader->property("source").toUrl() == PageRegistry::shared().pageFor(QString::fromLatin1(page))
                       && frames > before;
            }, 60000)) << "loader " << bool(loader) << ", page " << (loader && loader->property("item").value<QQuickItem*>())
                       << ", " << (loader ? loader->property("source").toUrl().toString().toStdString() : std::string())
                       << ", frames " << frames - before;
        }
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scenes.window(main) == nullptr; }, 60000));
    };

    ASSERT_NO_FATAL_FAILURE(openVisitAndClose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ObjectWatch watch;
    ASSERT_NO_FATAL_FAILURE(openVisitAndClose());
    const bool allGone = QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        start.engine.collectGarbage();
        return watch.strayItems().isEmpty();
    }, 60000);
    EXPECT_TRUE(allGone) << "items left: " << ObjectWatch::describe(watch.strayItems()).toStdString()
                         << "\nall objects left: " << ObjectWatch::describe(watch.aliveByClass(), 30).toStdString();
}
