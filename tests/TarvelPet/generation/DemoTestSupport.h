#pragma once

// What the demo generator and draft tests share: a forge on a temporary data folder whose waits run
// on virtual time, a small sample-cat package of the test's own (the demo generator reads it in
// place of the shipped one), installed pets made from pictures of known colours and sizes, and a
// small generation profile.

#include "ScopedEnv.h"
#include "TempFolder.h"
#include "generation/DemoGenerator.h"
#include "generation/PetForge.h"
#include "world/PetFiles.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <AsyncLimit.h>
#include <GenerationProfile.h>
#include <JSONCoding.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace demotest {

using namespace TarvelKit;

// Waits that take no real time: each records its length and adds it to `now`. `during` runs
// inside every wait, so a test can stop the job "while it waits".
struct VirtualTime {
    double now = 0;
    std::vector<double> waits;
    std::function<void(double seconds)> during;
};

inline QCoro::Task<> virtualSleep(VirtualTime* time, double seconds, std::stop_token stop)
{
    time->waits.push_back(seconds);
    if (time->during)
        time->during(seconds);
    if (stop.stop_requested())
        throw CancellationError();
    time->now += seconds;
    co_return;
}

// A request to draw a look, with no progress callback, keeping folder or stop.
inline LookRequest lookRequest(QStringList photos, PetCard card, QString name, GenerationProfile profile)
{
    return LookRequest{.photos = std::move(photos),
                       .card = std::move(card),
                       .name = std::move(name),
                       .profile = std::move(profile),
                       .progress = {},
                       .keepingIn = std::nullopt,
                       .replacing = std::nullopt,
                       .stop = {}};
}

// Runs a task to its end and answers its value or throws its error (QCoro::waitFor alone never
// returns from a task that throws).
template <typename T>
QCoro::Task<> keepOutcome(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error)
{
    try {
        T result = co_await std::move(task);
        value->emplace(std::move(result));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> keepOutcome(QCoro::Task<> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

template <typename T>
T settle(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(keepOutcome(std::move(task), &value, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void settle(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(keepOutcome(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// A picture of one colour, the size telling it apart from the others.
inline QImage picture(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    return image;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until `done` holds (a minute at most).
inline bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A generation profile: base pose "sit", poses "stand" and "sleep"; the moves "sitIdle" (loop on
// sit), "walk" (gait on stand), "standUp" (sit to stand) and "batPaw" (once on stand); the packs
// "basics" (standUp, walk) and "paws" (batPaw).
inline GenerationProfile testProfile()
{
    const QByteArray json = R"({
      "prompts": {"background": "green"},
      "basePose": {"id": "sit"},
      "poses": [{"id": "stand"}, {"id": "sleep"}],
      "moves": [
        {"name": "sitIdle", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 5},
        {"name": "standUp", "kind": "transition", "from": "sit", "to": "stand", "seconds": 3},
        {"name": "batPaw", "kind": "once", "pose": "stand", "seconds": 3}
      ],
      "packs": [
        {"id": "basics", "title": {"en": "Basics"}, "symbol": "footprints", "moves": ["standUp", "walk"]},
        {"id": "paws", "title": {"en": "Paws"}, "symbol": "pawprint", "moves": ["batPaw"]}
      ],
      "concurrency": 2
    })";
    return decodeJSON<GenerationProfile>(json);
}

// The sample cat of a test: a still (40 × 30), the poses "sit" (the still) and, when asked,
// "stand" (36 × 44), and a two-frame "sitIdle" clip whose sheet is 64 × 32. Height 0.62, foot 0.08.
struct DemoCat {
    QString folder;
    QImage still = picture(40, 30, QColor(200, 40, 40));
    QImage stand = picture(36, 44, QColor(40, 40, 200));
    QImage sheet = picture(64, 32, QColor(40, 160, 40));

    DemoCat(const QString& folder, bool withStand = true) : folder(folder)
    {
        writeTestFile(folder + QStringLiteral("/look/still.png"), pngBytes(still));
        writeTestFile(folder + QStringLiteral("/look/poses/sit.png"), pngBytes(still));
        writeTestFile(folder + QStringLiteral("/look/clips/sitIdle.png"), pngBytes(sheet));
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("tarvel/demo-cat")),
                                                      LocalizedText{{QStringLiteral("en"), QStringLiteral("Demo")}},
                                                      QStringLiteral("sit"), 0.62, 0.08);
        if (withStand) {
            writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), pngBytes(stand));
            manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/poses/stand.png");
        }
        manifest.look.clips[QStringLiteral("sitIdle")] =
            Clip(QStringLiteral("look/clips/sitIdle.png"), {FrameRect(0, 0, 32, 32), FrameRect(32, 0, 32, 32)},
                 std::nullopt, std::nullopt, 5, Clip::Span::loop(QStringLiteral("sit")), std::nullopt,
                 std::vector<double>{0.01, 0.02}, Term(QStringLiteral("tarvel:rest")), false, std::nullopt);
        ObjectPackage(folder, manifest).save();
    }

    QString file(const QString& relative) const { return folder + u'/' + relative; }
};

// A forge over a Shelf on a temporary data folder, with the waits on virtual time and the demo
// generator reading the test's sample cat. The system's temporary folder points into the test's
// folder, so draft folders can be counted.
struct DemoForgeTest : ::testing::Test {
    TempFolder folder;
    QString temporary = folder.file(QStringLiteral("tmp"));
    ScopedEnv temporaryFolder{"TMPDIR", QFile::encodeName(temporary)};
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    QString data = folder.file(QStringLiteral("data"));
    Shelf shelf{data, QString(), clock, settings};
    SpeciesCatalog catalog;
    PetFiles files{PetFiles::Neighbours::of(shelf, clock, catalog)};
    VirtualTime time;
    GenerationProfile profile = testProfile();
    std::vector<ObjectID> backups; // the pets a backup was asked for, in order
    std::unique_ptr<PetForge> forge;

    void SetUp() override
    {
        QDir().mkpath(temporary);
        useDemoCatFolder(folder.file(QStringLiteral("DemoCat")));
        forge = std::make_unique<PetForge>(shelf, settings, data, environment());
        // The start-up upkeep refits pets; it is over before a test installs any.
        ASSERT_TRUE(waitUntil([this] { return forge->upkeepDone(); }));
    }

    void TearDown() override
    {
        forge.reset();
        useDemoCatFolder(std::nullopt);
    }

    PetForge::Environment environment()
    {
        PetForge::Environment e;
        e.sleep = [this](double seconds, std::stop_token stop) { return virtualSleep(&time, seconds, stop); };
        e.petFiles = &files;
        e.species = &catalog;
        e.loadProfile = [this] { return profile; };
        e.scheduleBackUp = [this](const ObjectID& pet) { backups.push_back(pet); };
        e.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        e.uptime = [] { return 1000.0; };
        return e;
    }

    // An installed pet "tarvel/<name>" drawn in `poses` (each a picture of its own size: the still
    // is 50 × 40, pose i is (20 + i) × (30 + i)), based on "sit".
    ObjectPackage installPet(const QString& name, const QStringList& poses = {QStringLiteral("sit")})
    {
        const QString root = data + QStringLiteral("/Objects/tarvel__") + name;
        writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(picture(50, 40, QColor(90, 90, 90))));
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("tarvel/") + name),
                                                      LocalizedText{{QStringLiteral("en"), name}},
                                                      QStringLiteral("sit"), 1, 0);
        manifest.look.poses.clear();
        for (int i = 0; i < poses.size(); ++i) {
            const QString path = QStringLiteral("look/poses/") + poses[i] + QStringLiteral(".png");
            writeTestFile(root + u'/' + path, pngBytes(picture(20 + i, 30 + i, QColor(10 * i, 100, 100))));
            manifest.look.poses[poses[i]] = path;
        }
        manifest.tags.push_back(QStringLiteral("cat"));
        manifest.tags.push_back(QStringLiteral("demo"));
        ObjectPackage package(root, manifest);
        package.save();
        shelf.reloadTemplates();
        return package;
    }

    // The pet as the shelf has it now.
    ObjectPackage current(const ObjectID& pet) const
    {
        const std::optional<ObjectPackage> package = shelf.templateFor(pet);
        if (!package)
            throw std::runtime_error("the pet is not on the shelf");
        return *package;
    }

    // Every file under a folder with its bytes, to show that nothing changed.
    static std::map<QString, QByteArray> snapshot(const QString& root)
    {
        std::map<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path] = fileBytes(path);
        }
        return files;
    }
};

} // namespace demotest
