// A pet's home page open on a pet with 12 move packs (4 learned, 4 in a training job, 4 left to
// learn) while the pet forge reports job updates: the main-thread time from an update to the page
// having worked everything out again (its model and every QML binding that reads it), and how
// many card and history files were decoded again meanwhile. Goal: at most 8 ms per update and no
// decoding (no unchanged file read again). Prints one line per run and the medians.
//
// Usage: PetHomeBench [updates, default 200]. Runs offscreen with the software renderer unless
// QT_QPA_PLATFORM or QT_QUICK_BACKEND say otherwise; the app's folders are a temporary folder's.

#include "FrameWait.h"
#include "generation/PetForge.h"
#include "world/PetFiles.h"
#include "pets/view/PetHomeModel.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/QmlEngineSetup.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <Files.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;

namespace {

constexpr int packCount = 12;

GenerationProfile benchProfile()
{
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    for (int i = 0; i < packCount; ++i) {
        GenerationProfile::MoveSpec move;
        move.name = QStringLiteral("move%1").arg(i);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
        GenerationProfile::PackSpec pack;
        pack.id = QStringLiteral("pack%1").arg(i);
        pack.title = TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Move %1").arg(i + 1)}};
        pack.symbol = QStringLiteral("star");
        pack.tier = GenerationProfile::PackSpec::allTiers()[size_t(i % 4)];
        pack.moves = {move.name};
        p.packs.push_back(pack);
    }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tarvel-pethome-bench-XXXXXX"));
    // The app's shared stores (read by the card and history readers) live in the temporary folder.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    offscreenSoftwareUnlessTold();
    QGuiApplication app(argc, argv);
    const int updates = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    const QString data = home.path() + QStringLiteral("/data");
    QDir().mkpath(data);
    Settings settings(home.path() + QStringLiteral("/settings.conf"));
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
    Shelf shelf(data, QString(), clock, settings);

    // A cat that knows packs 0–3, has a stopped job for packs 4–7, and could learn 8–11.
    const GenerationProfile profile = benchProfile();
    const ObjectID id(QStringLiteral("me/bench"));
    const QString root = home.path() + QStringLiteral("/sources/bench");
    QDir().mkpath(root + QStringLiteral("/look"));
    QImage still(64, 64, QImage::Format_ARGB32);
    still.fill(Qt::gray);
    still.save(root + QStringLiteral("/look/still.png"));
    TarvelKit::ObjectManifest manifest(id, TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Bench")}},
                                       TarvelKit::Look());
    manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
    manifest.look.still = QStringLiteral("look/still.png");
    manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/still.png");
    for (int i = 0; i < 4; ++i)
        for (const auto& clip : profile.move(QStringLiteral("move%1").arg(i))->clips())
            manifest.look.clips[clip.name] = TarvelKit::Clip(
                QStringLiteral("look/still.png"), {TarvelKit::FrameRect(0, 0, 64, 64)}, std::nullopt, std::nullopt, 10,
                TarvelKit::Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt, false,
                std::nullopt);
    TarvelKit::ObjectPackage(root, manifest).save();
    const ObjectID pet = shelf.install(root).manifest.id;
    shelf.place(pet);
    TarvelKit::writeFileAtomically(data + QStringLiteral("/training.json"),
                                   R"([{"id": "me/bench", "packs": ["pack4", "pack5", "pack6", "pack7"], "replacing": []}])");

    Studio::Environment studioEnvironment;
    studioEnvironment.loadProfile = [profile] { return profile; };
    studioEnvironment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
    Studio studio(shelf, settings, clock, data, studioEnvironment);
    PetForge::Environment forgeEnvironment;
    forgeEnvironment.loadProfile = [profile] { return profile; };
    forgeEnvironment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
    PetForge forge(shelf, settings, data, forgeEnvironment);
    if (!forge.job(pet)) {
        std::fprintf(stderr, "the pet has no job\n");
        return 1;
    }

    StudioPageEnvironment::app().studio = &studio;
    StudioPageEnvironment::app().shelf = &shelf;
    StudioPageEnvironment::app().forge = &forge;
    PetHomeEnvironment& environment = PetHomeEnvironment::app();
    environment.studio = &studio;
    environment.shelf = &shelf;
    environment.forge = &forge;
    environment.settings = &settings;
    environment.loadProfile = [profile] { return profile; };
    environment.account = [] { return nullptr; };
    environment.teachFacts = [](const TarvelKit::ObjectPackage&) { return TeachFacts{.demoMode = true}; };
    environment.reduceMotion = [] { return true; };

    QQmlEngine engine;
    prepareEngine(engine);
    registerIconProvider(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import TarvelPet
Window {
    width: 900; height: 1400; visible: true
    property alias page: page
    PetHome { id: page; anchors.fill: parent; pieceId: "me/bench" }
}
)", QUrl(QStringLiteral("qrc:/bench/PetHomeBench.qml")));
    std::unique_ptr<QObject> page(component.create());
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(page.get());
    auto* store = page->property("page").value<QObject*>()->property("store").value<PetHomeModel*>();
    if (!window || !store || store->learnedTiles().size() != 4 || store->trainingTiles().size() != 4
        || store->availableTiles().size() != 4) {
        std::fprintf(stderr, "the page did not open as expected\n");
        return 1;
    }
    // Let the first frame and the files' first reads happen.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::vector<double> times;
    times.reserve(size_t(updates));
    const size_t decodesBefore = PetFiles::shared().decodeCount();
    for (int i = 0; i < updates; ++i) {
        QElapsedTimer t;
        t.start();
        emit forge.jobsChanged();
        // What the update posted (polish, deferred bindings) runs before the next frame.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const size_t decodes = PetFiles::shared().decodeCount() - decodesBefore;
    std::printf("pet home, %d packs: %d job updates, median %.3f ms, slowest %.3f ms, files decoded again: %zu\n",
                packCount, updates, median(times), *std::max_element(times.begin(), times.end()), decodes);
    std::printf("goal: median <= 8 ms and 0 decoded: %s\n", median(times) <= 8 && decodes == 0 ? "met" : "NOT met");
    PetHomeEnvironment::app() = {};
    StudioPageEnvironment::app() = {};
    return 0;
}
