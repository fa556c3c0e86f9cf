// The engines' makers: the cloud client and account, the sign-in gate, the pet forge, the saved
// copies and the archives' environment. The forge is where the cloud account installs an adopted pet
// and the saved copies are where the forge asks for a backup: those ways up are filled here.

#include "shell/compose/Compose.h"
#include "shell/compose/PersonStores.h"

#include "backup/CloudBackup.h"
#include "backup/KeepArchives.h"
#include "base/Analytics.h"
#include "base/CloudAccountSupport.h"
#include "base/Composed.h"
#include "base/PersonScope.h"
#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "generation/CloudGenerator.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "life/Lives.h"
#include "platform/Clock.h"
#include "platform/KeychainStore.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Files.h>

using namespace TarvelKit;

namespace {

void composeCloud()
{
    compose<CloudClient>(
        [] { return new CloudClient(CloudConfig::shared(), Clock::system(), KeychainStore::shared()); });

    compose<CloudAccount>([] {
        CloudAccount::Environment environment;
        environment.capture = [](const QString& event, const QVariantMap& properties) {
            Analytics::shared().capture(event, properties);
        };
        environment.identify = [](const QString& id, bool internal) { Analytics::shared().identify(id, internal); };
        environment.signedOut = [] { Analytics::shared().signedOut(); };
        environment.installDraft = [](const PetDraft& draft, const QString& name, const PetCard& card) {
            return PetForge::shared().installDraft(draft, name, card);
        };
        environment.samplePet = [] { return demoCatPackage(); };
        auto* made = new CloudAccount(CloudClient::shared(), Settings::shared(), Clock::system(), std::move(environment));
        // Its fields go with the session that ends (the client's sessionEnded): nothing more to
        // drop as the scope closes.
        PersonScope::shared().join(made, QStringLiteral("account"), [] {}, [made] { return made->personState(); });
        startDetached(made->startUp());
        return made;
    });

    compose<AuthGate>([] {
        auto* gate = new AuthGate([] { return CloudAccount::shared().state() == CloudAccount::State::active; });
        // A prompt and the actions kept for the person who left are not the next person's.
        PersonScope::shared().join(gate, QStringLiteral("gate"), [gate] { gate->cancel(); },
                                   [gate] { return gate->personState(); });
        return gate;
    });
}

void composeGeneration()
{
    compose<PetForge>([] {
        PetForge::Environment environment;
        environment.lives = &Lives::shared();
        environment.recut = [](PetForge& forge) { return forge.recutOlderMoves(); };
        environment.capture = [](const QString& event, const QVariantMap& properties) {
            Analytics::shared().capture(event, properties);
        };
        // Without a backend there is no account: no backups, the built-in list of species that
        // can learn moves, and no cloud generator (making a pet then asks to sign in).
        if (CloudConfig::shared().isOn()) {
            environment.scheduleBackUp = [](const ObjectID& pet) { CloudBackup::shared().scheduleBackUp(pet); };
            environment.makeGenerator = [](bool demo) -> std::shared_ptr<PetGenerator> {
                if (demo)
                    return nullptr; // the demo generator
                CloudGenerator::Environment cloud;
                cloud.client = &CloudClient::shared();
                cloud.forge = &PetForge::shared();
                cloud.refreshAccount = [] { return CloudAccount::shared().refresh(); };
                cloud.account = &CloudAccount::shared();
                return std::make_shared<CloudGenerator>(std::move(cloud));
            };
            environment.moveSpecies = []() -> std::optional<QStringList> {
                const std::optional<CloudCatalog>& catalog = CloudAccount::shared().catalog();
                return catalog ? catalog->moveSpecies : std::nullopt;
            };
        }
        auto* forge = new PetForge(Shelf::shared(), Settings::shared(), Shelf::shared().dataFolder(),
                                   std::move(environment));
        // A job is its person's: listed, changed and taken up again only for them, once their
        // pets are known.
        if (CloudConfig::shared().isOn())
            forge->followAccount(CloudAccount::shared());
        // A job whose person leaves stops and waits, interrupted, for them (the forge follows
        // the scope itself): nothing more to drop as the scope closes.
        PersonScope::shared().join(forge, QStringLiteral("forge"), [] {}, [forge] { return forge->personState(); });
        return forge;
    });
}

// The archives' environment of the app, made afresh each time a backup or a restore asks for it.
KeepArchives::Environment appArchives()
{
    KeepArchives::Environment environment;
    environment.videosFolder = PetForge::shared().videosFolder();
    environment.temporaryFolder = TarvelKit::temporaryFolder();
    // Read here, once, on the main thread: the operations may run on other threads.
    try {
        const GenerationProfile profile = loadGenerationProfile();
        environment.profile = [profile] { return profile; };
    } catch (const std::exception&) {
        // No profile: the moves are not looked at.
    }
    environment.samplePet = [] { return demoCatPackage(); };
    environment.cut = KeepArchives::movieCutter();
    return environment;
}

void composeBackup()
{
    KeepArchives::Environment::installApp(appArchives);

    compose<CloudBackup>([] {
        CloudBackup::Environment environment;
        environment.registrar.client = &CloudClient::shared();
        auto* made = new CloudBackup(CloudClient::shared(), CloudAccount::shared(), Shelf::shared(), Settings::shared(),
                                     std::move(environment));
        CloudAccount::shared().hooks().refreshSavedCopies = [] { return CloudBackup::shared().refresh(); };
        return made;
    });
}

} // namespace

void composeEngines()
{
    composeCloud();
    composeGeneration();
    composeBackup();
}
