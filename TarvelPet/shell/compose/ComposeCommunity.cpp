/*
 * Installs the top floor's makers: analytics, the network services, the social and market stores,
 * the account's view and the page hooks. The lambdas given here wait until something asks; a maker
 * then takes the stores it needs through their shared(), which makes those in turn. Work that
 * belongs to another store is wrapped in a hook and looked up when it is called. The account
 * reaches stores through accountIfOn(), which gives null while the cloud config is off, so
 * whatever takes it that way has to allow for null.
 */
#include "shell/compose/Compose.h"
#include "shell/compose/PersonStores.h"

#include "base/Analytics.h"
#include "base/CloudError.h"
#include "cloud/CloudConfig.h"
#include "services/Heartbeat.h"
#include "services/ServiceAddresses.h"
#include "shell/QueuedAnalyticsClient.h"
#include "account/view/AccountView.h"
#include "account/view/InvitePageModel.h"
#include "base/Analytics.h"
#include "base/Composed.h"
#include "base/NoteQueue.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "generation/PetForge.h"
#include "market/CloudMarket.h"
#include "market/MarketSheetEnvironment.h"
#include "market/SeriesStore.h"
#include "market/ShareToMarket.h"
#include "market/view/MarketPageModel.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/SharePicker.h"
#include "settings/SettingsPageModel.h"
#include "services/Heartbeat.h"
#include "services/LinkedInvite.h"
#include "services/MoreApps.h"
#include "services/ServiceAddresses.h"
#include "services/ShellCommands.h"
#include "services/Updater.h"
#include "social/CloudHall.h"
#include "social/CloudLitters.h"
#include "social/CloudSocial.h"
#include "social/Postcard.h"
#include "studio/Studio.h"
#include "studio/StudioRoute.h"
#include "ui/MainWindowOpener.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"
#include "world/Shelf.h"
#include "world/World.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>

namespace {

// Usage analytics: the queued client of the build's key and host; the usage-statistics default
// comes from the heartbeat's settings, the daily snapshot counts the ledge's pieces.
void composeAnalytics()
{
    compose<Analytics>([] {
        auto* client = new QueuedAnalyticsClient(QueuedAnalyticsClient::defaultFolder(), Clock::system());
        Analytics::Environment environment;
        // Key and host are read once, as analytics is made; the two hooks below run whenever
        // analytics calls them.
        environment.key = ServiceAddresses::analyticsKey();
        environment.host = ServiceAddresses::analyticsHost();
        // The heartbeat's own maker is installed only later, by composeServices(). That order
        // works because the lookup sits inside the hook and waits for the call.
        environment.registerDefaults = [] { Heartbeat::shared().registerDefaults(); };
        // Reads the shelf afresh at each call, so the numbers are those of that moment and not of
        // the time analytics was made.
        environment.counts = [] {
            const Shelf& shelf = Shelf::shared();
            return Analytics::count(shelf.instances(), shelf.runtimePackages(), shelf.templates());
        };
        return new Analytics(*client, Settings::shared(), Clock::system(), std::move(environment));
    });
}

// The suspended sentence names the support address at the service's web domain.
void composeFailureSentences()
{
    // CloudError belongs to base/, a floor below cloud/, so the domain comes to it through this
    // hook. It is set directly, not by a maker, and the config is asked each time a sentence needs
    // the domain.
    CloudError::hooks().webDomain = [] { return CloudConfig::shared().webDomain(); };
}


// A plain function with the hook's signature, so each environment below can take it by name.
// Analytics is looked up per event: handing this over does not make it yet.
void capture(const QString& event, const QVariantMap& properties)
{
    Analytics::shared().capture(event, properties);
}

// Without a backend the account is never made (nor the keychain asked): nobody signs in.
CloudAccount* accountIfOn()
{
    // Only the chosen side is evaluated, so CloudAccount::shared(), whose maker also starts the
    // account up, does not run while the config is off. A store keeps the pointer it got when it
    // was made; a later change of the config does not reach it.
    return CloudConfig::shared().isOn() ? &CloudAccount::shared() : nullptr;
}

void composeSocial()
{
    compose<CloudHall>([] {
        CloudHall::Environment environment;
        environment.account = accountIfOn();
        environment.shelf = &Shelf::shared();
        // The forge is looked up only when work is cancelled, so making the hall does not make the
        // forge.
        environment.cancelWork = [](const TarvelKit::ObjectID& id) { PetForge::shared().cancel(id); };
        environment.capture = capture;
        return new CloudHall(CloudClient::shared(), std::move(environment));
    });
    compose<CloudLitters>([] {
        CloudLitters::Environment environment;
        environment.account = accountIfOn();
        environment.shelf = &Shelf::shared();
        environment.capture = capture;
        // The same forge call as the account's own installDraft hook, so a pet from a litter is
        // installed the same way as one that comes through the account. The forge's result goes
        // back to the litters unchanged.
        environment.installDraft = [](const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card) {
            return PetForge::shared().installDraft(draft, name, card);
        };
        return new CloudLitters(CloudClient::shared(), std::move(environment));
    });
    compose<CloudSocial>([] {
        // This store takes the account as a constructor argument, where the hall and the litters
        // have it in their environment; it can be null here too.
        CloudAccount* account = accountIfOn();
        CloudSocial::Environment environment;
        environment.shelf = &Shelf::shared();
        environment.settings = &Settings::shared();
        environment.capture = capture;
        // The host is optional: a postcard can be asked for with the guest alone.
        environment.makePostcard = [](const TarvelKit::ObjectPackage& guest,
                                      const std::optional<TarvelKit::ObjectPackage>& host, const QDateTime& date) {
            return Postcard::makePostcard(guest, host, date);
        };
        return new CloudSocial(CloudClient::shared(), account, std::move(environment));
    });
}

void composeMarket()
{
    compose<CloudMarket>([] {
        CloudMarket::Environment environment;
        environment.capture = capture;
        // The account is the one dependency here that can be missing, so it goes in as a pointer;
        // the client, settings and shelf are always there and are made on the spot if nothing
        // asked for them before.
        CloudAccount* account = accountIfOn();
        return new CloudMarket(CloudClient::shared(), account, Settings::shared(), Shelf::shared(),
                               std::move(environment));
    });
    compose<SeriesStore>([] {
        CloudAccount* account = accountIfOn();
        return new SeriesStore(CloudClient::shared(), account);
    });

    // The sheets and the page take the shared stores when they are made, so a store is made only
    // once a page that shows it is.
    MarketSheetEnvironment::setAppMaker([] {
        MarketSheetEnvironment services;
        services.market = &CloudMarket::shared();
        services.series = &SeriesStore::shared();
        services.shelf = &Shelf::shared();
        services.settings = &Settings::shared();
        services.account = accountIfOn();
        services.gate = &AuthGate::shared();
        services.social = &CloudSocial::shared();
        // The route is set before the page key, so whatever reacts to the key already finds the
        // studio at this object's workbench. The other way round, the page could first come up at
        // its previous route.
        services.openWorkbench = [](const TarvelKit::ObjectID& id) {
            Studio::shared().setRoute(StudioRoute::workbench(id));
            Settings::shared().setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::studio));
        };
        services.copyText = [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
        services.capture = capture;
        return services;
    });
    MarketPageEnvironment::setAppMaker([] {
        MarketPageEnvironment services;
        // Relies on the sheet maker set just above, so page and sheets work on the same market,
        // series and shelf. Making the page's environment therefore also makes the stores the
        // sheets need.
        services.sheets = MarketSheetEnvironment::app();
        services.materials = &MaterialLibrary::shared();
        services.online = &OnlineMaterials::shared();
        services.world = &World::shared();
        services.hall = &CloudHall::shared();
        return services;
    });
}

// Fills a field of the app's existing settings environment instead of installing a maker. The
// updater is looked up at the press, so opening the settings page does not need it.
void composeSettings()
{
    // The settings page's "Check Now" asks the updater.
    SettingsEnvironment::app().checkForUpdates = [] { Updater::shared().checkForUpdates(); };
}

void composeAccount()
{
    // Lives with the process, like the store it shows.
    compose<AccountView>([] { return new CloudAccountView(CloudAccount::shared()); });

    // A reference, not a copy: the assignments below have to land in the app's own environment,
    // which the invite page reads.
    InvitePageModel::Environment& invite = InvitePageModel::Environment::app();
    invite.capture = capture;
    invite.share = [](const SharePicker::Items& items, QPoint at) { return SharePicker::shared().show(items, at); };
    invite.webDomain = [] { return CloudConfig::shared().webDomain(); };
    invite.requireSignIn = [] { AccountView::app().requireSignIn(AuthPrompts::invite()); };
    // Turns the page by writing the key in the settings, as openWorkbench does for the studio.
    invite.openInvitePage = [] {
        Settings::shared().setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::invite));
    };
}

// The app's services: each reaches the network with its own manager, made with it.
void composeServices()
{
    // A QObject cannot be copied, so the heartbeat works on this very manager, which has to stay
    // alive as long as it does.
    compose<Heartbeat>([] {
        return new Heartbeat(Settings::shared(), Clock::system(), *new QNetworkAccessManager,
                             Heartbeat::systemEnvironment());
    });
    // Made with the settings alone, as ShellCommands is; the managers go to the heartbeat,
    // MoreApps and the updater.
    compose<LinkedInvite>([] { return new LinkedInvite(Settings::shared()); });
    compose<MoreApps>(
        [] { return new MoreApps(*new QNetworkAccessManager, Clock::system(), MoreApps::appEnvironment()); });
    compose<Updater>([] {
        return new Updater(Settings::shared(), *new QNetworkAccessManager, ServiceAddresses::releases(),
                           QStringLiteral(TARVEL_VERSION));
    });
    // "Check for Updates…" is offered when the build names a release feed.
    compose<ShellCommands>([] {
        auto* commands = new ShellCommands(Settings::shared());
        // Decided once, as the commands are made: an empty releases() leaves the update check out.
        commands->setUpdateCheckOffered(!ServiceAddresses::releases().isEmpty());
        return commands;
    });
}

} // namespace

// Comes last in composeStores(), because the makers here lean on the lower floors': the hall, for
// one, takes the client from composeEngines() and the shelf from composeFoundation().
void composeCommunity()
{
    composeAnalytics();
    composeFailureSentences();
    composeServices();
    composeSocial();
    composeMarket();
    composeAccount();
    composeSettings();
    // The share request is made on its own, not by a maker, and is always there.
    listPersonStore(PersonStore{QStringLiteral("share"), [] { return true; },
                                [] { return ShareToMarket::shared().personState(); },
                                [] { return static_cast<QObject*>(&ShareToMarket::shared()); }});
}
