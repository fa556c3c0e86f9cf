#pragma once

// A small ledge world for the stage and life tests: packages written into a starter folder, a real Shelf
// over a temporary data folder, and a life for any placed instance, on a clock the test holds.

#include "IdleTimer.h"
#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace StageTest {

using ::IdleTimer;

using namespace TarvelKit;

inline Clip clip(Clip::Span span, int frames = 6, std::optional<Term> meaning = {}, std::optional<double> travel = {})
{
    return Clip(QStringLiteral("sheet.png"), std::vector<FrameRect>(size_t(frames), FrameRect(0, 0, 8, 8)), {}, {}, 12,
                std::move(span), travel, {}, std::move(meaning), false, {});
}

// A manifest standing on "stand" with an "idle" loop there, with the given tags.
inline ObjectManifest manifest(const QString& id, const QString& name, std::vector<QString> tags, double height = 1)
{
    ObjectManifest m = ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), name}},
                                           QStringLiteral("stand"), height, 0);
    m.tags = std::move(tags);
    m.actions.clear();
    m.interaction = Interaction();
    m.look.clips[QStringLiteral("idle")] = clip(Clip::Span::loop(QStringLiteral("stand")));
    return m;
}

struct World {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString starter = folder.file(QStringLiteral("starter"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    double media = 1000;
    std::unique_ptr<Shelf> shelf;
    std::map<QUuid, std::unique_ptr<Life>> lives;

    QString world() const { return data + QStringLiteral("/world.json"); }

    // Writes a package into the starter folder; returns its folder.
    QString add(const ObjectManifest& m)
    {
        const QString root = starter + u'/' + QString(m.id.rawValue).replace(u'/', QStringLiteral("__"));
        writeTestFile(root + QStringLiteral("/look/still.png"), "still");
        ObjectPackage(root, m).save();
        return root;
    }

    struct Piece {
        QString templateID;
        double x = 0.5;
        Placement::Layer layer = Placement::Layer::ledge;
        double scale = 1;
    };

    // Writes world.json with the pieces and opens the Shelf on it.
    std::vector<Instance> open(const std::vector<Piece>& pieces)
    {
        std::vector<Instance> list;
        for (const Piece& p : pieces)
            list.emplace_back(QUuid::createUuid(), ObjectID(p.templateID), Placement(p.x, p.layer, p.scale, false),
                              std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, clock.now());
        WorldStore(world()).save(WorldDocument(list));
        shelf = std::make_unique<Shelf>(data, starter, clock, settings);
        return shelf->instances();
    }

    // Opens the Shelf on a world file that cannot be read, so the store is read-only, and shows
    // the pieces in it all the same (as placed before the file went bad).
    std::vector<Instance> openBroken(const std::vector<Piece>& pieces)
    {
        const std::vector<Instance> list = open(pieces);
        shelf.reset();
        writeTestFile(world(), "{ not json");
        shelf = std::make_unique<Shelf>(data, starter, clock, settings);
        shelf->setInstances(list);
        return list;
    }

    // The app's registry of lives (and the pet diary it needs) over the open Shelf, with this
    // world's clocks and wake timers that never fire.
    std::unique_ptr<PetDiary> diary;
    std::unique_ptr<Lives> registry;
    Lives& openLives()
    {
        diary = std::make_unique<PetDiary>(settings, clock, *shelf);
        registry = std::make_unique<Lives>(*shelf, *diary, services());
        return *registry;
    }

    LifeEnvironment services()
    {
        LifeEnvironment s;
        s.clock = &clock;
        s.mediaTime = [this] { return media; };
        s.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        s.seed = 11;
        return s;
    }

    // The life of a placed instance, made on first use with its package's look.
    Life& life(const Instance& instance)
    {
        auto& slot = lives[instance.id()];
        if (!slot) {
            const auto package = shelf->package(instance);
            Life::Setup setup;
            setup.look = package ? package->manifest.look : Look();
            setup.x = instance.placement.x;
            slot = std::make_unique<Life>(setup, services());
        }
        return *slot;
    }

    Life* lifeFor(const QUuid& id) const
    {
        const auto it = lives.find(id);
        return it == lives.end() ? nullptr : it->second.get();
    }

    // What world.json holds now.
    std::vector<Instance> saved() const { return WorldStore(world()).load().instances; }

    std::optional<Instance> placed(const QUuid& id) const
    {
        for (const Instance& i : shelf->instances())
            if (i.id() == id)
                return i;
        return std::nullopt;
    }

    ObjectPackage package(const Instance& instance) const { return *shelf->package(instance); }
};

} // namespace StageTest
