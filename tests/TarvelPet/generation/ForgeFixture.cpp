/*
 * Gives forge tests a world they control: an event loop they pump, a clock they move, a generator
 * with scripted outcomes, and a rig that joins these to a shelf and a forge. A sleeping coroutine
 * leaves its handle with the clock, which resumes it when advance reaches its end or when a stop
 * arrives through the event loop. The scripted generator's steps sleep through the forge, whose
 * environment leads back to the same clock. Waiting for a condition pumps events but does not move
 * that clock, so a test has to advance it for sleepers to wake.
 */
#include "ForgeFixture.h"

#include <AsyncLimit.h>
#include <JSONCoding.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <stdexcept>

using namespace TarvelKit;

namespace forgetest {

// The condition is tested before the deadline, so one that already holds succeeds even with 0
// milliseconds.
bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents does not carry out deleteLater, so those deletions are sent by hand;
        // otherwise such objects would live on through the whole wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            QThread::msleep(1);
    }
    return true;
}

// The error is stored before `finished` is set, so whoever sees `finished` can read the error.
// Both pointers must stay valid until the coroutine has ended.
QCoro::Task<> detail::settle(QCoro::Task<> task, std::exception_ptr* error, bool* finished)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}

void awaited(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool finished = false;
    // The task starts at once and runs to its first suspension inside this call, so it may be
    // finished before any event is processed.
    auto waiting = detail::settle(std::move(task), &error, &finished);
    // The limit of 60 seconds is real time: a task asleep on virtual time runs into it unless
    // something in the event loop moves the clock.
    if (!waitUntil([&] { return finished; }, 60000))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
}

// ---- virtual time ----

class VirtualTime::Wait {
public:
    Wait(VirtualTime& time, double at, std::stop_token stop) : m_time(time), m_at(at), m_stop(std::move(stop)) {}

    // A stop that has already been requested skips the suspension: no sleeper is registered, and
    // await_resume throws straight away.
    bool await_ready() const { return m_stop.stop_requested(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The clock's list and this awaiter share the sleeper, while the stop callback holds it
        // weakly. The callback is stored in the sleeper itself, so a strong pointer there would be
        // a cycle that keeps it alive.
        m_sleeper = std::make_shared<Sleeper>();
        m_sleeper->at = m_at;
        m_sleeper->handle = handle;
        m_time.m_sleepers.push_back(m_sleeper);
        std::weak_ptr<Sleeper> weak = m_sleeper;
        VirtualTime* time = &m_time;
        // The callback runs inside this very call if the stop has come in the meantime, and
        // otherwise on the thread that requests it. It therefore only queues the wake-up, and the
        // coroutine is resumed from the event loop, after it has fully suspended.
        m_sleeper->onStop.emplace(m_stop, [weak, time] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, time] {
                    auto sleeper = weak.lock();
                    // advance may have woken the sleeper between the stop and this queued call.
                    // Whichever comes first sets `done`, because a handle may be resumed only once
                    // per suspension.
                    if (!sleeper || sleeper->done)
                        return;
                    sleeper->done = true;
                    // Taken off the list before resuming, since the coroutine may sleep again at
                    // once and push into the same vector.
                    std::erase(time->m_sleepers, sleeper);
                    sleeper->handle.resume();
                },
                Qt::QueuedConnection);
        });
    }

    void await_resume()
    {
        // The code that wakes the sleeper holds its own reference, so the sleeper and its stop
        // callback last until resume returns.
        m_sleeper.reset();
        // A stop wins over the clock: if both have happened by the time the coroutine resumes, the
        // sleep ends with the error.
        if (m_stop.stop_requested())
            throw CancellationError();
    }

private:
    VirtualTime& m_time;
    double m_at;
    std::stop_token m_stop;
    std::shared_ptr<Sleeper> m_sleeper;
};

QCoro::Task<> VirtualTime::sleep(double seconds, std::stop_token stop)
{
    // Ends are absolute: at time 5, a sleep of 2 ends at 7 and a sleep of -3 ends at 5. Even a
    // sleep of zero suspends until the next advance, for which advance(0) is enough.
    Wait wait(*this, m_now + std::max(0.0, seconds), std::move(stop));
    co_await wait;
}

void VirtualTime::advance(double seconds)
{
    const double end = m_now + seconds;
    for (;;) {
        // Events run before each pick, and the search starts anew each time, because delivered
        // stops and woken coroutines can add or remove sleepers.
        QCoreApplication::processEvents();
        // Among equal ends the first in the list is taken, so sleepers due together wake in the
        // order in which they fell asleep.
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                     [](const auto& a, const auto& b) { return a->at < b->at; });
        if (next == m_sleepers.end() || (*next)->at > end)
            break;
        std::shared_ptr<Sleeper> sleeper = *next;
        m_sleepers.erase(next);
        // The clock shows the sleeper's own end while it runs. With advance(10) from 0 and a
        // sleeper due at 3, the coroutine resumes at 3; if it then sleeps for 2, that ends at 5
        // and is served by the same call.
        m_now = std::max(m_now, sleeper->at);
        sleeper->done = true;
        sleeper->handle.resume();
    }
    m_now = end;
    QCoreApplication::processEvents();
}

qsizetype VirtualTime::sleeping() const
{
    return qsizetype(m_sleepers.size());
}

// ---- pictures and files ----

QImage blockPicture(int width, int height, int top, int blockHeight, QColor colour)
{
    // A new QImage has undefined pixels, so the picture is cleared before the block is painted.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, top, width, blockHeight, colour);
    return image;
}

// Keys are paths relative to the root, so snapshots of two folders can be compared. Folders have
// no entry of their own, and an added empty one goes unnoticed.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// Looks at the folder's direct entries only; a folder that does not exist gives an empty list.
QStringList entriesStartingWith(const QString& folder, const QString& prefix)
{
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(prefix))
            found.append(name);
    return found;
}

GenerationProfile storeProfile(std::optional<qint64> concurrency)
{
    // Pack "seven" has six moves on the base pose and one on "stand", so it mixes pose needs,
    // while "standing" rests wholly on the second pose. No move uses "sleep".
    QByteArray json = R"({
      "prompts": {"background": "green"},
      "basePose": {"id": "sit"},
      "poses": [{"id": "stand", "title": {"en": "Standing"}}, {"id": "sleep"}],
      "moves": [
        {"name": "m1", "title": {"en": "Move one"}, "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m2", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m3", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m4", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m5", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m6", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "m7", "kind": "loop", "pose": "stand", "seconds": 3},
        {"name": "stretch", "kind": "loop", "pose": "stand", "seconds": 3},
        {"name": "nap", "kind": "loop", "pose": "stand", "seconds": 3}
      ],
      "packs": [
        {"id": "seven", "title": {"en": "Seven"}, "symbol": "star", "moves": ["m1", "m2", "m3", "m4", "m5", "m6", "m7"]},
        {"id": "standing", "title": {"en": "Standing"}, "symbol": "star", "moves": ["stretch", "nap"]},
        {"id": "pair", "title": {"en": "Pair"}, "symbol": "star", "moves": ["m1", "m2"]}
      ]
    })";
    GenerationProfile profile = decodeJSON<GenerationProfile>(json);
    // Set after decoding, so the argument decides even when it is empty.
    profile.concurrency = concurrency;
    return profile;
}

// ---- the scripted generator ----

QCoro::Task<Recognition> ScriptedGenerator::recognize(QStringList, std::stop_token)
{
    calls.append(QStringLiteral("recognize"));
    Recognition recognition;
    recognition.species = QStringLiteral("cat");
    co_return recognition;
}

QCoro::Task<PetDraft> ScriptedGenerator::drawLook(LookRequest)
{
    calls.append(QStringLiteral("draw"));
    throw std::runtime_error("the scripted generator draws nothing");
    // Not reached, but the co_return makes this function a coroutine: the error then arrives
    // through the task and is not thrown at the caller.
    co_return PetDraft{};
}

QCoro::Task<> ScriptedGenerator::openTraining(QStringList, ObjectID, Look, GenerationProfile, JobContext)
{
    // Recorded before the scripted error, so a failed opening shows up in `calls` too.
    calls.append(QStringLiteral("open"));
    if (openError)
        std::rethrow_exception(openError);
    co_return;
}

QCoro::Task<> ScriptedGenerator::closeTraining(ObjectID pet, bool cancelled)
{
    calls.append(QStringLiteral("close"));
    closed.emplace_back(pet, cancelled);
    co_return;
}

QCoro::Task<> ScriptedGenerator::learnPose(QString name, ObjectID pet, GenerationProfile, JobContext context)
{
    // The prefixed name is both the key into `steps` and the entry in `calls`, so a pose and a
    // move of the same name can be scripted apart.
    QCoro::Task<> work = step(QStringLiteral("pose:") + name, pet, context);
    co_await std::move(work);
}

QCoro::Task<> ScriptedGenerator::learnMove(QString name, ObjectID pet, GenerationProfile, JobContext context)
{
    QCoro::Task<> work = step(QStringLiteral("move:") + name, pet, context);
    co_await std::move(work);
}

// Takes a step out of the count in flight however it ends. A type of the namespace rather than of
// the coroutine: GCC 12 reports a local type kept in a coroutine's frame in a unity unit.
struct LeaveInFlight {
    int& count;
    ~LeaveInFlight() { --count; }
};

QCoro::Task<> ScriptedGenerator::step(QString id, ObjectID pet, JobContext context)
{
    calls.append(id);
    replacingSeen.push_back(context.replacing);
    const auto found = steps.find(id);
    // A copy, so a test that edits `steps` while this step sleeps does not change its outcome.
    const Script script = found == steps.end() ? fallback : found->second;
    ++inFlight;
    mostInFlight = std::max(mostInFlight, inFlight);
    // Made right after the count goes up, so a missing forge, a cancelled sleep, a refused token
    // and the scripted error all bring it down again.
    LeaveInFlight leave{inFlight};
    if (!m_forge)
        throw std::runtime_error("no forge");
    // m_forge refers to the rig's pointer and is read when the step starts, so the generator can
    // be made before the forge and outlive a replaced one.
    QCoro::Task<> wait = m_forge->sleep(script.seconds, context.stop);
    co_await std::move(wait);
    // Comes before the scripted error, so whatever this check throws takes its place.
    m_forge->checkToken(pet, context);
    if (script.error)
        std::rethrow_exception(script.error);
}

// ---- the rig ----

namespace {

SpeciesCatalog rigCatalog()
{
    return SpeciesCatalog({
        Species(QStringLiteral("cat"), QStringLiteral("🐈"), Species::Group::catsAndDogs, Species::Body::quadruped,
                LocalizedText{{QStringLiteral("en"), QStringLiteral("Cat")}}, std::nullopt, 0.5, 0.4),
        Species(QStringLiteral("dog"), QStringLiteral("🐕"), Species::Group::catsAndDogs, Species::Body::quadruped,
                LocalizedText{{QStringLiteral("en"), QStringLiteral("Dog")}}, std::nullopt, 0.5, std::nullopt),
    });
}

} // namespace

// Members are built in the order of their declarations, so the shelf, the clock and the catalog
// exist when the pet files take them.
ForgeRig::ForgeRig() : catalog(rigCatalog()), files(PetFiles::Neighbours::of(shelf, clock, catalog)) {}

// Called here so that the event loop gets its turns while the clock, the generator and the other
// members still exist.
ForgeRig::~ForgeRig()
{
    dropForge();
}

// The lambdas read the rig when they are called, so a test can change the generator, the profile
// or `moveSpecies` after the forge is built. `cut` and `scope` are copied here, and later changes
// to them wait for the next forge.
PetForge::Environment ForgeRig::environment()
{
    PetForge::Environment e;
    e.sleep = [this](double seconds, std::stop_token stop) { return time.sleep(seconds, std::move(stop)); };
    e.makeGenerator = [this](bool) -> std::shared_ptr<PetGenerator> { return generator; };
    e.capture = [this](const QString& event, const QVariantMap& properties) { events.emplace_back(event, properties); };
    e.scheduleBackUp = [this](const ObjectID& pet) { backUps.push_back(pet); };
    e.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
    e.moveSpecies = [this] { return moveSpecies; };
    e.loadProfile = [this]() -> GenerationProfile {
        if (profileFails)
            throw FileError(QStringLiteral("read"), QStringLiteral("profile.json"), ENOENT);
        return profile;
    };
    e.uptime = [] { return 100.0; };
    e.bubbles = &bubbles;
    e.petFiles = &files;
    e.species = &catalog;
    e.cut = cut;
    e.scope = scope;
    return e;
}

PetForge& ForgeRig::makeForge()
{
    // The old forge goes first, so two of them do not work on one data folder at the same time.
    dropForge();
    forge = std::make_unique<PetForge>(shelf, settings, data, environment());
    // Set before the upkeep is awaited, so that a step started meanwhile finds the forge.
    forgePointer = forge.get();
    if (!waitUntil([this] { return forge->upkeepDone(); }))
        throw std::runtime_error("the start-up upkeep did not finish");
    return *forge;
}

// Several rounds, because one event can post another: a stop queues a wake-up, and the woken
// coroutine may queue more. With no forge this merely runs the loop.
void ForgeRig::dropForge()
{
    // Work the test has stopped ends first (its stop reaches the waits through the event loop);
    // work still running is cut short, as quitting does: nothing wakes it again.
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
    forge.reset();
    forgePointer = nullptr;
}

ObjectPackage ForgeRig::installPet(const QString& name, const QStringList& poses, const QStringList& tags,
                                   double height)
{
    const ObjectID id(QStringLiteral("me/") + name);
    const QString root = objectsFolder() + u'/' + id.folderName();
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(blockPicture(64, 64, 32, 32)));
    ObjectManifest manifest = ObjectManifest::pet(id, LocalizedText{{QStringLiteral("en"), name}},
                                                  poses.isEmpty() ? QStringLiteral("sit") : poses.first(), height, 0);
    // Whatever poses the manifest came with are dropped, so it names only pictures written below.
    // With an empty `poses` the pet has "sit" as its base pose and no pose picture.
    manifest.look.poses.clear();
    for (const QString& pose : poses) {
        const QString path = QStringLiteral("look/poses/") + pose + QStringLiteral(".png");
        // Rows 24 to 63 here and 32 to 63 in the still: both blocks stand on the bottom edge, but
        // their heights differ.
        writeTestFile(root + u'/' + path, pngBytes(blockPicture(64, 64, 24, 40)));
        manifest.look.poses[pose] = path;
    }
    // Added only when missing, so the tag does not appear twice.
    if (std::find(manifest.tags.begin(), manifest.tags.end(), QStringLiteral("pet")) == manifest.tags.end())
        manifest.tags.push_back(QStringLiteral("pet"));
    for (const QString& tag : tags)
        manifest.tags.push_back(tag);
    ObjectPackage package(root, manifest);
    package.save();
    // The package was written behind the shelf's back, so the shelf has to read the folder again
    // before the lookup, which throws if the pet was not taken up.
    shelf.reloadTemplates();
    return current(id);
}

ObjectPackage ForgeRig::current(const ObjectID& pet) const
{
    const std::optional<ObjectPackage> package = shelf.templateFor(pet);
    if (!package)
        throw std::runtime_error("the pet is not on the shelf");
    return *package;
}

} // namespace forgetest
