#pragma once

// The world of the cloud generator's tests: a signed-in client on the fake backend with the
// generation routes, a shelf with one pet, and a forge whose saved jobs file brings back one
// interrupted job of the pet. The long-poll runs on a test clock that only the forge's sleeps move;
// account refreshes are counted.

#include "../cloud/CloudTestSupport.h"

#include "FakeGenerationBackend.h"
#include "cloud/CloudAccount.h"
#include "TempFolder.h"
#include "generation/CloudGenerator.h"
#include "generation/PetForge.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <AsyncLimit.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QImage>
#include <memory>
#include <vector>

using namespace TarvelKit;

inline const QString statusPath = QStringLiteral("functions/v1/api/generate/status");

inline GenerationProfile::MoveSpec move(const QString& name, GenerationProfile::MoveSpec::Kind kind, std::optional<QString> pose,
                                 std::optional<QString> from, std::optional<QString> to)
{
    return GenerationProfile::MoveSpec(name, std::nullopt, kind, pose, from, to, std::nullopt, 4, 24, std::nullopt, false,
                                       std::nullopt, false, {});
}

inline GenerationProfile profile()
{
    GenerationProfile p;
    p.basePose = GenerationProfile::PoseSpec(QStringLiteral("sit"), std::nullopt, {});
    p.poses = {GenerationProfile::PoseSpec(QStringLiteral("stand"), std::nullopt, {})};
    p.moves = {move(QStringLiteral("standUp"), GenerationProfile::MoveSpec::Kind::transition, std::nullopt,
                    QStringLiteral("sit"), QStringLiteral("stand")),
               move(QStringLiteral("jump"), GenerationProfile::MoveSpec::Kind::once, QStringLiteral("stand"), std::nullopt,
                    std::nullopt)};
    p.concurrency = 2;
    return p;
}

inline QByteArray picture()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 16; y < 56; ++y)
        for (int x = 20; x < 44; ++x)
            image.setPixel(x, y, qRgba(40, 40, 40, 255));
    return pngBytes(image);
}

// A signed-in client on the fake backend, and a forge whose saved jobs file brings back one
// interrupted job of the pet. The long-poll runs on a test clock: the forge's sleeps only move it.
struct World {
    CloudRig rig;
    FakeGenerationBackend backend{rig.cloud};
    TempFolder temp;
    QString data = temp.file(QStringLiteral("data"));
    ManualClock clock;
    Settings settings{temp.file(QStringLiteral("settings.conf"))};
    Shelf shelf{data, QString(), clock, settings};
    SpeciesCatalog catalog{{Species(QStringLiteral("cat"), QStringLiteral("🐾"), Species::Group::catsAndDogs,
                                    Species::Body::quadruped, LocalizedText{{QStringLiteral("en"), QStringLiteral("cat")}},
                                    std::nullopt, 0.5, std::nullopt)}};
    PetFiles petFiles{PetFiles::Neighbours::of(shelf, clock, catalog)};
    Bubbles bubbles{[] { return 100.0; }};
    const ObjectID pet{QStringLiteral("me/tofu-a1b2c3")};
    double monotonic = 5000;
    std::vector<double> pauses;
    std::unique_ptr<PetForge> forge;
    // The store whose gate teaching spends through (only its gate is used here).
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudGenerator> generator;

    // `tls`: the backend is reached over TLS with this configuration, as the real one is.
    explicit World(const std::optional<QSslConfiguration>& tls = std::nullopt) : rig({}, tls)
    {
        backend.install();
        rig.signIn();
        rig.cloud.clearLog();

        const QString folder = temp.file(QStringLiteral("drawn"));
        writeTestFile(folder + QStringLiteral("/look/still.png"), picture());
        ObjectManifest manifest = ObjectManifest::pet(pet, LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")}},
                                                      QStringLiteral("sit"), 0.5, 0.1);
        manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
        manifest.look.poses.clear();
        ObjectPackage(folder, manifest).save();
        shelf.install(folder);
        writeTestFile(data + QStringLiteral("/training.json"),
                      R"([{"id": "me/tofu-a1b2c3", "packs": ["move:jump"]}])");

        PetForge::Environment environment;
        environment.sleep = [this](double seconds, std::stop_token stop) { return pause(seconds, std::move(stop)); };
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        environment.loadProfile = [] { return profile(); };
        environment.uptime = [] { return 100.0; };
        environment.bubbles = &bubbles;
        environment.petFiles = &petFiles;
        environment.species = &catalog;
        forge = std::make_unique<PetForge>(shelf, settings, data, std::move(environment));
        EXPECT_TRUE(spinUntil([this] { return forge->upkeepDone(); }));

        CloudAccount::Environment accountEnvironment;
        accountEnvironment.isPreview = [] { return false; };
        account = std::make_unique<CloudAccount>(*rig.client, settings, rig.clock, std::move(accountEnvironment));

        CloudGenerator::Environment cloud;
        cloud.client = rig.client.get();
        cloud.account = account.get();
        cloud.forge = forge.get();
        cloud.monotonic = [this] { return monotonic; };
        cloud.refreshAccount = [this] { return refresh(); };
        generator = std::make_unique<CloudGenerator>(std::move(cloud));
    }

    int refreshes = 0;
    QCoro::Task<> refresh()
    {
        ++refreshes;
        co_return;
    }

    QCoro::Task<> pause(double seconds, std::stop_token stop)
    {
        if (stop.stop_requested())
            throw CancellationError();
        pauses.push_back(seconds);
        monotonic += seconds;
        co_return;
    }

    // The first step of the restored job ("pose:…").
    QString stepKey() const
    {
        const std::optional<PetForge::Job> job = forge->job(pet);
        return job && !job->steps.empty() ? job->steps.front().id : QString();
    }

    std::optional<PetForge::Job::Step> step(const QString& key) const
    {
        if (const std::optional<PetForge::Job> job = forge->job(pet))
            for (const PetForge::Job::Step& s : job->steps)
                if (s.id == key)
                    return s;
        return std::nullopt;
    }
};
