#pragma once

// The My Tarvel page's world for tests: a real Shelf over a temporary folder (starter pieces and
// the user's own installed pieces), world settings, a materials library with the app's built-in
// materials, a power guard on a fake system, all made the page's and the cards' environment. The
// power guard's recomputations are recorded with the setting and the weather they saw.

#include "StageWorld.h"
#include "ledgepage/LedgePageEnvironment.h"
#include "platform/FakeSystemSource.h"
#include "world/MyPieceModel.h"
#include "world/MaterialLibrary.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <QDir>
#include <memory>
#include <vector>

namespace LedgeTest {

using namespace StageTest;

struct Recompute {
    bool pluggedInOnly; // the setting as the guard read it
    QString weather;    // the weather at that moment
};

struct PageWorld {
    StageTest::World ledge;
    FakeSystemSource source;
    SystemHooks hooks{source, ledge.clock};
    PowerGuard guard{hooks, source, ledge.settings};
    ::World world{ledge.settings, hooks, [](const QString&) { return LedgeMaterial::glass(); }};
    std::unique_ptr<MaterialLibrary> materials;
    std::vector<Recompute> recomputes;
    std::vector<ObjectID> published;
    std::vector<ObjectID> workbench;
    std::vector<QString> trashed;
    // Where the starter pieces come from (the test's own folder unless a test wants the app's).
    QString starter = ledge.starter;

    PageWorld()
    {
        MaterialLibrary::Environment materialHooks;
        // The Trash of the test: the folder goes.
        materialHooks.trash = [](const QString& folder) { return QDir(folder).removeRecursively(); };
        materialHooks.world = [this] { return &world; };
        materials = std::make_unique<MaterialLibrary>(ledge.folder.file(QStringLiteral("Materials")),
                                                      MaterialLibrary::resourceMaterialsFolder(), ledge.settings,
                                                      materialHooks);
    }
    ~PageWorld()
    {
        LedgePageEnvironment::app() = LedgePageEnvironment{};
        MyPieceEnvironment::app() = MyPieceEnvironment{};
    }

    // A package in the user's own library (data/Objects), as installing one leaves it.
    void installed(const ObjectManifest& m)
    {
        const QString root = ledge.data + QStringLiteral("/Objects/") + m.id.folderName();
        QDir().mkpath(root);
        ObjectPackage(root, m).save();
        writeTestFile(root + QStringLiteral("/look/still.png"), "still");
    }

    // Opens the Shelf (read-only, showing the pieces all the same, when `broken`) and makes it and
    // the other stores the environment of the page and its cards.
    void open(const std::vector<StageTest::World::Piece>& pieces, bool broken = false)
    {
        const std::vector<Instance> list = ledge.open(pieces);
        ledge.shelf.reset();
        if (broken)
            writeTestFile(ledge.world(), "{ not json");
        Shelf::Environment shelfHooks;
        shelfHooks.trash = [this](const QString& folder) -> std::optional<QString> {
            trashed.push_back(folder);
            return std::nullopt;
        };
        ledge.shelf = std::make_unique<Shelf>(ledge.data, starter, ledge.clock, ledge.settings, shelfHooks);
        if (broken)
            ledge.shelf->setInstances(list);

        LedgePageEnvironment env;
        env.shelf = ledge.shelf.get();
        env.world = &world;
        env.materials = materials.get();
        env.guard = &guard;
        env.hooks = &hooks;
        env.settings = &ledge.settings;
        env.recomputeGuard = [this] {
            recomputes.push_back({ledge.settings.boolean(PowerGuard::pluggedInOnlyKey), rawValue(world.weather())});
            guard.recompute();
        };
        env.openInWorkbench = [this](const ObjectID& id) { workbench.push_back(id); };
        LedgePageEnvironment::app() = env;
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        MyPieceEnvironment::app().shelf = ledge.shelf.get();
        MyPieceEnvironment::app().publish = [this](const ObjectID& id) { published.push_back(id); };
    }

    Shelf& shelf() { return *ledge.shelf; }
    size_t count(const QString& id) const { return ledge.shelf->instancesOf(ObjectID(id)).size(); }
};

// A piece that needs food (`needs`) or offers it (`offers`).
inline ObjectManifest eater(const QString& id, const QString& name, bool needs, bool offers = false)
{
    ObjectManifest m = manifest(id, name, {});
    if (needs)
        m.world.needs.push_back(Term::food);
    if (offers)
        m.world.provides.push_back(Offer(Term::food, 1, 0));
    return m;
}

} // namespace LedgeTest
