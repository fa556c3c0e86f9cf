#pragma once

// A workbench's world for tests: a Studio over a Shelf with a starter folder (pieces that are not
// the user's own), a forge with a profile of four packs ("basics" with a detail, "play", "tricks",
// and "empty" without moves; the bundle "lite" holds basics) whose training waits until stopped,
// a demo cat that knows "pounce" only, and pieces installed in the shape a test asks for.

#include "StudioPageFixture.h"

#include "generation/PetForge.h"
#include "studio/view/WorkbenchModel.h"

#include <Files.h>
#include <GenerationProfile.h>
#include <Interaction.h>

namespace workbenchtest {

using namespace studiotest;
using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

inline LocalizedText benchEnglish(const QString& text)
{
    return LocalizedText{{QStringLiteral("en"), text}};
}

inline GenerationProfile workbenchProfile()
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
        pack.title = benchEnglish(QStringLiteral("Pack ") + pack.id);
        pack.symbol = QStringLiteral("sparkles");
        pack.moves = {move.name};
        p.packs.push_back(pack);
    }
    p.packs[0].detail = benchEnglish(QStringLiteral("The everyday ones"));
    p.packs[0].tier = GenerationProfile::PackSpec::Tier::essential;
    GenerationProfile::PackSpec empty;
    empty.id = QStringLiteral("empty");
    empty.title = benchEnglish(QStringLiteral("Pack empty"));
    p.packs.push_back(empty);
    GenerationProfile::BundleSpec lite;
    lite.id = QStringLiteral("lite");
    lite.title = benchEnglish(QStringLiteral("Lite"));
    lite.packs = {QStringLiteral("basics")};
    p.bundles = std::vector{lite};
    return p;
}

// A loop clip on "stand", optionally with a meaning.
inline TarvelKit::Clip benchClip(std::optional<QString> meaning = std::nullopt)
{
    TarvelKit::Clip clip;
    clip.sheet = QStringLiteral("look/still.png");
    clip.frames = {TarvelKit::FrameRect(0, 0, 16, 16)};
    clip.fps = 10;
    clip.span = TarvelKit::Clip::Span::loop(QStringLiteral("stand"));
    if (meaning)
        clip.meaning = TarvelKit::Term(*meaning);
    return clip;
}

struct PieceShape {
    QString id = QStringLiteral("me/miso");
    QString name = QStringLiteral("Miso");
    std::vector<QString> tags = {QStringLiteral("pet"), QStringLiteral("cat")};
    QStringList clips;                 // clips the look has (learned moves)
    std::vector<QString> motion;
    bool starter = false;              // in the starter folder, not the user's own library
    int placed = 0;                    // copies put on the ledge
    double scale = 1.0;                // their size
};

struct WorkbenchRig {
    StudioRig rig;
    QString starter = rig.folder.file(QStringLiteral("starter"));
    std::shared_ptr<HeldTraining> training = std::make_shared<HeldTraining>();
    std::unique_ptr<PetForge> forge;
    bool profileFails = false;
    std::optional<ObjectPackage> demoCat;
    int demoCatAsked = 0;

    WorkbenchRig()
    {
        QDir().mkpath(starter);
        QDir().mkpath(rig.folder.file(QStringLiteral("tmp")));
        open();
        // The demo cat: a pet and a cat that knows "pounce" only.
        ObjectPackage cat = writePackage(rig.folder.file(QStringLiteral("democat")), ObjectID(QStringLiteral("tarvel/democat")),
                                         QStringLiteral("Demo Cat"));
        cat.manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
        cat.manifest.look.clips[QStringLiteral("pounce")] = benchClip();
        cat.save();
        demoCat = cat;
    }
    ~WorkbenchRig()
    {
        forge.reset();
        rig.studio.reset();
    }

    // (Re)opens the Shelf, the Studio and the forge on the same folders; `brokenWorld` makes the
    // world file unreadable, so the Shelf is read-only. Saved jobs come back as interrupted jobs.
    void open(bool brokenWorld = false)
    {
        forge.reset();
        rig.studio.reset();
        if (brokenWorld)
            TarvelKit::writeFileAtomically(rig.data + QStringLiteral("/world.json"), "{ not json");
        rig.shelf = std::make_unique<Shelf>(rig.data, starter, rig.clock, rig.settings);
        rig.makeStudio();
        PetForge::Environment environment;
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.loadProfile = [this] {
            if (profileFails)
                throw std::runtime_error("unreadable profile");
            return workbenchProfile();
        };
        environment.makeGenerator = [this](bool) -> std::shared_ptr<PetGenerator> { return training; };
        environment.sleep = [](double, std::stop_token) -> QCoro::Task<> { co_return; };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, std::move(environment));
        EXPECT_TRUE(QTest::qWaitFor([this] { return forge->upkeepDone(); }, 60000));
    }

    ObjectID install(const PieceShape& shape = {})
    {
        const ObjectID id(shape.id);
        const QString parent = shape.starter ? starter : rig.folder.file(QStringLiteral("sources"));
        ObjectPackage package = writePackage(parent, id, shape.name);
        package.manifest.tags = shape.tags;
        for (const QString& clip : shape.clips)
            package.manifest.look.clips[clip] = benchClip();
        if (!shape.clips.isEmpty())
            package.manifest.look.poses = {{QStringLiteral("stand"), QStringLiteral("look/still.png")}};
        for (const QString& word : shape.motion)
            package.manifest.look.motion.push_back(TarvelKit::Motion(word));
        package.save();
        if (shape.starter)
            rig.shelf->reloadTemplates();
        else
            rig.shelf->install(package.root());
        for (int i = 0; i < shape.placed; ++i) {
            const QUuid copy = rig.shelf->place(id);
            std::vector<TarvelKit::Instance> all = rig.shelf->instances();
            for (auto& instance : all)
                if (instance.id() == copy)
                    instance.placement.scale = shape.scale;
            rig.shelf->setInstances(std::move(all));
            rig.shelf->save();
        }
        return id;
    }

    // Saves an unfinished job of these choices for the pet; it comes back when the forge opens.
    void saveJob(const ObjectID& id, const QStringList& packs)
    {
        QStringList quoted;
        for (const QString& pack : packs)
            quoted.append(u'"' + pack + u'"');
        TarvelKit::writeFileAtomically(rig.data + QStringLiteral("/training.json"),
                                       QStringLiteral(R"([{"id": "%1", "packs": [%2]}])")
                                           .arg(id.rawValue, quoted.join(u','))
                                           .toUtf8());
    }

    WorkbenchEnvironment environment()
    {
        WorkbenchEnvironment environment;
        environment.demoCat = [this] {
            ++demoCatAsked;
            return demoCat;
        };
        environment.languages = [] { return QStringList{QStringLiteral("en")}; };
        return environment;
    }

    std::unique_ptr<WorkbenchModel> page(const ObjectID& id)
    {
        auto model = std::make_unique<WorkbenchModel>(*rig.studio, *rig.shelf, *forge, environment());
        model->setPieceId(id.rawValue);
        return model;
    }

    std::optional<ObjectManifest> manifest(const ObjectID& id) const
    {
        const auto package = rig.shelf->templateFor(id);
        return package ? std::optional(package->manifest) : std::nullopt;
    }
};

} // namespace workbenchtest
