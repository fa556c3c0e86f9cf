#pragma once

// A teach screen's world for tests: a Studio and Shelf on a temporary folder, a forge with a small
// profile (three packs of one move each; the plans are the bundles lite, standard and max) and an
// account store on the fake backend at 127.0.0.1, and a pet installed in the shape a test asks for.

#include "StudioFixture.h"
#include "../cloud/CloudAccountRig.h"

#include "cloud/CloudPet.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "world/PetFiles.h"
#include "pets/view/PetHomeModel.h"
#include "studio/view/TeachModel.h"

#include <PetCard.h>

namespace teachtest {

using namespace studiotest;
using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;
using TarvelKit::ObjectID;

// "basics" (essential), "play" and "tricks", one loop move each on the pose "stand"; the bundles
// name the plans with the fake catalog's packs.
inline GenerationProfile teachProfile()
{
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    const std::pair<const char*, const char*> packs[] = {{"basics", "purr"}, {"play", "pounce"}, {"tricks", "roll"}};
    for (const auto& [packId, moveName] : packs) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(moveName);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
        GenerationProfile::PackSpec pack;
        pack.id = QString::fromLatin1(packId);
        pack.title = LocalizedText{{QStringLiteral("en"), pack.id}};
        pack.moves = {move.name};
        if (pack.id == u"basics")
            pack.tier = GenerationProfile::PackSpec::Tier::essential;
        p.packs.push_back(pack);
    }
    const auto bundle = [](const char* id, const char* title, std::vector<QString> ids) {
        GenerationProfile::BundleSpec b;
        b.id = QString::fromLatin1(id);
        b.title = LocalizedText{{QStringLiteral("en"), QString::fromLatin1(title)}};
        b.packs = std::move(ids);
        return b;
    };
    p.bundles = std::vector{bundle("lite", "Lite", {"basics"}), bundle("standard", "Standard", {"basics", "play"}),
                            bundle("max", "Max", {"basics", "play", "tricks"})};
    return p;
}

struct PetShape {
    QString species = QStringLiteral("cat"); // its species tag; "" for none
    std::optional<QString> cloudId;      // written as "source/cloud.json"
    bool demoPet = false;
    std::optional<QString> adoptedFrom;  // the adoptable it came from, in its cloud record
    std::optional<QString> owner;        // the account its cloud record names; none: not named
    QStringList learnedMoves;            // clips the look already has
    bool olderStyle = false;             // poses without the profile's base pose
    std::optional<QString> cardSpecies;  // written as the pet's card
};

struct TeachRig {
    StudioRig rig;
    AccountRig cloud;
    std::unique_ptr<PetForge> forge;
    bool profileFails = false;
    bool regionGB = false;
    bool analyticsStarted = true;
    std::vector<std::pair<QString, QVariantMap>> events;
    // The generator the forge uses outside demo mode when set (a test's real cloud generator on
    // the fake backend); the Studio rig's fake one otherwise.
    std::shared_ptr<PetGenerator> cloudGenerator;

    TeachRig()
    {
        rig.makeStudio();
        PetForge::Environment environment;
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.loadProfile = [this] {
            if (profileFails)
                throw ProfileFailure();
            return teachProfile();
        };
        environment.makeGenerator = [this](bool demo) -> std::shared_ptr<PetGenerator> {
            return cloudGenerator && !demo ? cloudGenerator : rig.generator;
        };
        environment.sleep = [](double, std::stop_token) -> QCoro::Task<> { co_return; };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
    }

    // The app has one settings file: the account reads the same switch as the Studio.
    void setDemo(bool on)
    {
        cloud.settings.setValue(QString::fromLatin1(Studio::demoModeKey), on);
        rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), on);
    }

    ObjectID install(const PetShape& shape = {})
    {
        TarvelKit::ObjectPackage package =
            writePackage(rig.folder.file(QStringLiteral("sources")), ObjectID(QStringLiteral("me/miso")), QStringLiteral("Miso"));
        auto manifest = package.manifest;
        manifest.tags = {QStringLiteral("pet")};
        if (!shape.species.isEmpty())
            manifest.tags.push_back(shape.species);
        if (shape.demoPet)
            manifest.tags.push_back(QStringLiteral("demo"));
        for (const QString& move : shape.learnedMoves) {
            TarvelKit::Clip clip;
            clip.sheet = QStringLiteral("look/still.png");
            clip.frames = {TarvelKit::FrameRect(0, 0, 16, 16)};
            clip.fps = 10;
            clip.span = TarvelKit::Clip::Span::loop(QStringLiteral("stand"));
            manifest.look.clips[move] = clip;
        }
        if (!shape.learnedMoves.isEmpty())
            manifest.look.poses = {{QStringLiteral("stand"), QStringLiteral("look/still.png")}};
        if (shape.olderStyle)
            manifest.look.poses = {{QStringLiteral("sit"), QStringLiteral("look/still.png")}};
        TarvelKit::ObjectPackage(package.root(), manifest).save();
        const TarvelKit::ObjectPackage installed = rig.shelf->install(package.root());
        if (shape.cloudId)
            CloudPet::write(CloudPet{*shape.cloudId, QStringLiteral("TP-") + shape.cloudId->toUpper(), shape.adoptedFrom,
                                     shape.owner},
                            installed.root());
        if (shape.cardSpecies) {
            savePetCard(TarvelKit::PetCard(shape.cardSpecies, std::nullopt, {}, std::nullopt, std::nullopt, false,
                                           std::nullopt),
                        installed.root());
        }
        rig.shelf->place(installed.manifest.id);
        return installed.manifest.id;
    }

    TeachEnvironment environment()
    {
        TeachEnvironment environment;
        environment.forge = forge.get();
        environment.account = cloud.account.get();
        environment.demoCat = [] { return std::optional<TarvelKit::ObjectPackage>(); };
        environment.regionGB = [this] { return regionGB; };
        environment.analyticsStarted = [this] { return analyticsStarted; };
        environment.capture = [this](const QString& event, const QVariantMap& properties) {
            events.emplace_back(event, properties);
        };
        return environment;
    }

    std::unique_ptr<TeachModel> screen(const ObjectID& id)
    {
        auto model = std::make_unique<TeachModel>(*rig.studio, *rig.shelf, environment());
        model->setPieceId(id.rawValue);
        return model;
    }

    // A pet page's environment on this rig: its stores, the teaching profile and the account;
    // `files` holds the pet files it reads.
    PetHomeEnvironment petHome(std::unique_ptr<PetFiles>& files)
    {
        PetHomeEnvironment home;
        home.studio = rig.studio.get();
        home.shelf = rig.shelf.get();
        home.forge = forge.get();
        home.settings = &rig.settings;
        files = std::make_unique<PetFiles>(
            PetFiles::Neighbours::of(*rig.shelf, rig.clock, TarvelKit::SpeciesCatalog(std::vector<TarvelKit::Species>{})));
        home.petFiles = files.get();
        home.loadProfile = [] { return teachProfile(); };
        CloudAccount* account = cloud.account.get();
        home.account = [account] { return account; };
        return home;
    }

    // Signs in and gives the pet with cloud id `pet` the plan `tier` (none: no plan).
    void signInWithPlan(const QString& pet, std::optional<QString> tier)
    {
        ASSERT_TRUE(cloud.signIn());
        // The cloud lists the pet as this account's, with its plan or none.
        cloud.user().pets[pet] = tier;
        cloud.refresh();
    }

    int requestsTo(const QString& procedure) const
    {
        int count = 0;
        for (const QString& path : cloud.paths())
            count += path.endsWith(procedure) ? 1 : 0;
        return count;
    }
    QJsonObject lastBodyTo(const QString& procedure) const
    {
        QJsonObject body;
        for (const FakeCloud::Request& r : cloud.rig.cloud.requests())
            if (r.path.endsWith(procedure))
                body = r.json();
        return body;
    }
};

} // namespace teachtest
