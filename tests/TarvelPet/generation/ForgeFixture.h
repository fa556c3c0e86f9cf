#pragma once

// A pet forge for tests: a Shelf on a temporary data folder, Settings on a temporary file, a bubble
// board, pet files and a species catalog of the test's own, a small generation profile (which can
// be made to fail), waits on virtual time and a generator with scripted outcomes. Tests build the
// forge when they have laid out the data folder (`makeForge`), so that its start-up sees it.

#include "TempFolder.h"
#include "generation/PetForge.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <GenerationProfile.h>
#include <ObjectPackage.h>

#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace forgetest {

// Runs the event loop until `done` holds or `milliseconds` pass; whether it holds.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000);

namespace detail {
// Awaits `task` into the slots (a coroutine's arguments live in its frame; a lambda's captures
// would not outlive the call that starts it).
template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* finished)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *finished = true;
}
QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr* error, bool* finished);
} // namespace detail

// Waits for a task and hands back its value or throws its error.
template <class T>
T awaited(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value;
    bool finished = false;
    auto waiting = detail::settle<T>(std::move(task), &value, &error, &finished);
    if (!waitUntil([&] { return finished; }, 60000))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
void awaited(QCoro::Task<> task);

// A clock that moves only when the test moves it. A sleep ends when the clock reaches its end; a
// triggered stop ends it through the event loop with CancellationError.
class VirtualTime {
public:
    double now() const { return m_now; }
    QCoro::Task<> sleep(double seconds, std::stop_token stop);
    // Moves the clock on, waking the sleepers due by then in order of their ends.
    void advance(double seconds);
    // Sleepers still waiting.
    qsizetype sleeping() const;

private:
    struct Sleeper {
        double at = 0;
        std::coroutine_handle<> handle;
        bool done = false;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };
    class Wait;
    double m_now = 0;
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
};

// An opaque block of `colour` in a transparent picture: rows `top` … `top + blockHeight - 1`, all
// columns.
QImage blockPicture(int width, int height, int top, int blockHeight, QColor colour = QColor(120, 80, 40));

// Every file under a folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString& root);

// Entries of a folder whose names begin with `prefix` (hidden ones included).
QStringList entriesStartingWith(const QString& folder, const QString& prefix);

// The test profile. Base pose "sit"; poses "stand" (titled "Standing") and "sleep"; moves "m1" …
// "m7" (loops on "sit", "m1" titled "Move one"), "stretch" (a loop on "stand") and "nap" (a loop on
// "stand"); packs "seven" (m1 … m7), "standing" (stretch, nap), "pair" (m1, m2).
TarvelKit::GenerationProfile storeProfile(std::optional<qint64> concurrency = std::nullopt);

// A generator whose steps wait the scripted seconds (on the forge's sleeper) and then fail with
// the scripted error or succeed without touching the package. Records what it was asked.
class ScriptedGenerator final : public PetGenerator {
public:
    struct Script {
        double seconds = 1;
        std::exception_ptr error;
    };

    explicit ScriptedGenerator(PetForge*& forge) : m_forge(forge) {}

    std::map<QString, Script> steps; // by step id ("pose:…", "move:…"); others take the default
    Script fallback;
    std::exception_ptr openError;
    QStringList calls;                                        // "open", "pose:x", "move:y", "close"
    std::vector<std::pair<TarvelKit::ObjectID, bool>> closed; // closeTraining's pet and `cancelled`
    std::vector<QSet<QString>> replacingSeen;                 // the context's replacing at each step
    int inFlight = 0;
    int mostInFlight = 0;

    QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token stop) override;
    QCoro::Task<PetDraft> drawLook(LookRequest request) override;
    QCoro::Task<> openTraining(QStringList packs, TarvelKit::ObjectID pet, TarvelKit::Look look,
                               TarvelKit::GenerationProfile profile, JobContext context) override;
    QCoro::Task<> closeTraining(TarvelKit::ObjectID pet, bool cancelled) override;
    QCoro::Task<> learnPose(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;
    QCoro::Task<> learnMove(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;

private:
    QCoro::Task<> step(QString id, TarvelKit::ObjectID pet, JobContext context);
    PetForge*& m_forge;
};

struct ForgeRig {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
    Shelf shelf{data, QString(), clock, settings};
    Bubbles bubbles{[] { return 100.0; }};
    // "cat" with desk height 0.4, "dog" without one.
    TarvelKit::SpeciesCatalog catalog;
    PetFiles files;
    VirtualTime time;
    TarvelKit::GenerationProfile profile = storeProfile();
    bool profileFails = false;
    std::optional<QStringList> moveSpecies;
    PetForge* forgePointer = nullptr;
    std::shared_ptr<ScriptedGenerator> generator = std::make_shared<ScriptedGenerator>(forgePointer);
    std::vector<std::pair<QString, QVariantMap>> events;
    std::vector<TarvelKit::ObjectID> backUps;
    // The forge's move cutter; MoveCut::cut when unset. Read when the forge is made.
    decltype(PetForge::Environment::cut) cut;
    // Whose the jobs are; the shared scope when unset. Read when the forge is made.
    PersonScope* scope = nullptr;
    std::unique_ptr<PetForge> forge;

    ForgeRig();
    ~ForgeRig();

    PetForge::Environment environment();
    // Builds the forge over the rig (replacing an earlier one) and waits for its start-up upkeep.
    PetForge& makeForge();
    // Drops the forge as quitting would.
    void dropForge();

    // Installs a pet "me/<name>" into the data folder's Objects: a still 64 × 64 with a block of
    // 32 rows, and the named poses (each 64 × 64 with a block of 40 rows), tagged "pet" plus `tags`.
    TarvelKit::ObjectPackage installPet(const QString& name, const QStringList& poses = {QStringLiteral("sit")},
                                        const QStringList& tags = {}, double height = 1);
    // The pet as the Shelf has it now; throws when it is gone.
    TarvelKit::ObjectPackage current(const TarvelKit::ObjectID& pet) const;
    QString savedJobsPath() const { return data + QStringLiteral("/training.json"); }
    QString objectsFolder() const { return data + QStringLiteral("/Objects"); }
};

} // namespace forgetest
