// The forge as a store: its start-up, the jobs it publishes and keeps in "training.json", the
// tokens that tell a task whether it may still write for a pet, cancelling, and the choice of
// generator. Teaching and the job run are in PetForgeJobs.cpp, the guards and bubbles in
// PetForgeGuards.cpp, package changes in PetForgePackages.cpp.

#include "PetForge.h"

#include <algorithm>

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "base/PersonScope.h"
#include "base/ErrorText.h"

#include "AskedTraining.h"
#include "DemoGenerator.h"
#include "GenerationResources.h"
#include "base/CloudError.h"
#include "base/AppLog.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "pictures/Raster.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <JSONCoding.h>
#include <TrainingPlan.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <coroutine>

using namespace TarvelKit;

namespace {

const QString demoModeKey = QStringLiteral("demoMode");
const QString savedJobsName = QStringLiteral("training.json");

// The form of one job in the saved jobs file: "id" and "packs" required, "replacing" only when
// the job replaces moves, "person" only when it records one, "waiting" (true) only while its
// person's leaving interrupted it and it waits for them to come back.
struct SavedJob {
    ObjectID id;
    QStringList packs;
    QSet<QString> replacing;
    QString person;
    bool waiting = false;

    static SavedJob decode(const JSONDecoder& d)
    {
        const auto k = d.keyed();
        SavedJob saved;
        saved.id = ObjectID(k.required<QString>(QStringLiteral("id")));
        for (const QString& pack : k.required<std::vector<QString>>(QStringLiteral("packs")))
            saved.packs.append(pack);
        if (auto replacing = k.optional<std::vector<QString>>(QStringLiteral("replacing")))
            for (const QString& move : *replacing)
                saved.replacing.insert(move);
        saved.person = k.optional<QString>(QStringLiteral("person")).value_or(QString());
        saved.waiting = k.optional<bool>(QStringLiteral("waiting")).value_or(false) && !saved.person.isEmpty();
        return saved;
    }

    JSONValue encode() const
    {
        JSONValue::Object o;
        o[QStringLiteral("id")] = toJSON(id.rawValue);
        o[QStringLiteral("packs")] = toJSON(std::vector<QString>(packs.begin(), packs.end()));
        if (!replacing.isEmpty()) {
            std::vector<QString> names(replacing.begin(), replacing.end());
            std::sort(names.begin(), names.end());
            o[QStringLiteral("replacing")] = toJSON(names);
        }
        if (!person.isEmpty())
            o[QStringLiteral("person")] = toJSON(person);
        if (waiting)
            o[QStringLiteral("waiting")] = toJSON(true);
        return o;
    }
};

// A cancellable wait on the main thread's event loop. A triggered stop ends it early with
// CancellationError; the resumption always comes from the event loop, never from inside the
// call that requested the stop.
class Pause {
public:
    Pause(double seconds, std::stop_token stop) : m_seconds(seconds), m_stop(std::move(stop)) {}

    bool await_ready() const { return m_stop.stop_requested(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        m_state->handle = handle;
        std::weak_ptr<State> weak = m_state;
        const qint64 ms = std::isfinite(m_seconds) ? qint64(std::ceil(std::max(0.0, m_seconds) * 1000)) : qint64(1) << 40;
        m_state->timer = std::make_unique<QTimer>();
        m_state->timer->setSingleShot(true);
        QObject::connect(m_state->timer.get(), &QTimer::timeout, [weak] { wake(weak); });
        m_state->timer->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
        m_state->onStop.emplace(m_stop, [weak] {
            QObject* loop = QCoreApplication::instance();
            QMetaObject::invokeMethod(loop, [weak] { wake(weak); }, Qt::QueuedConnection);
        });
    }

    void await_resume()
    {
        m_state.reset();
        if (m_stop.stop_requested())
            throw CancellationError();
    }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::unique_ptr<QTimer> timer;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        bool woken = false;
    };

    static void wake(const std::weak_ptr<State>& weak)
    {
        auto state = weak.lock();
        if (!state || state->woken)
            return;
        state->woken = true;
        state->timer->stop();
        state->handle.resume();
    }

    double m_seconds;
    std::stop_token m_stop;
    std::shared_ptr<State> m_state;
};

QCoro::Task<> pause(double seconds, std::stop_token stop)
{
    Pause wait(seconds, std::move(stop));
    co_await wait;
}

// The generator used while the cloud generator is not registered: every throwing operation
// fails as an account that is not signed in does.
class SignedOutGenerator final : public PetGenerator {
public:
    QCoro::Task<Recognition> recognize(QStringList, std::stop_token) override
    {
        Recognition none;
        co_return none;
    }
    QCoro::Task<PetDraft> drawLook(LookRequest) override
    {
        throw CloudError(CloudError::Kind::notSignedIn);
        co_return PetDraft{};
    }
    QCoro::Task<> openTraining(QStringList, ObjectID, Look, GenerationProfile, JobContext) override
    {
        throw CloudError(CloudError::Kind::notSignedIn);
        co_return;
    }
    QCoro::Task<> closeTraining(ObjectID, bool) override { co_return; }
    QCoro::Task<> learnPose(QString, ObjectID, GenerationProfile, JobContext) override
    {
        throw CloudError(CloudError::Kind::notSignedIn);
        co_return;
    }
    QCoro::Task<> learnMove(QString, ObjectID, GenerationProfile, JobContext) override
    {
        throw CloudError(CloudError::Kind::notSignedIn);
        co_return;
    }
};

} // namespace

// ---- construction ----

PetForge::PetForge(Shelf& shelf, Settings& settings, QString dataFolder, Environment environment, QObject* parent)
    : QObject(parent), m_shelf(shelf), m_settings(settings), m_dataFolder(std::move(dataFolder)),
      m_environment(std::move(environment))
{
    removeLegacyFiles();
    const int swept = PackageReplacement::sweepStaging(m_shelf.installed().root(), videosFolder());
    if (swept > 0)
        qCInfo(appLog, "%d staging leftovers removed", swept);
    restore();
    runUpkeep();
    // Whose the jobs are follows who is signed in: the lists are told, and a job waiting for the
    // person who came goes on.
    connect(&personScope(), &PersonScope::opened, this, [this](const QString& person) {
        emit jobsChanged();
        resumeFor(person);
    });
    connect(&personScope(), &PersonScope::closed, this, &PetForge::jobsChanged);
    // A pet that has left takes its jobs with it, whoever's they were: whoever may remove a pet
    // removes its work too, so nobody comes back to a job of a pet that is gone.
    connect(&m_shelf, &Shelf::uninstallFinished, this, [this](const ObjectID& pet) {
        if (m_shelf.templateFor(pet) || (!job(pet) && !m_tasks.count(pet)))
            return;
        qCInfo(appLog, "%s has left: its jobs go with it", qPrintable(pet.description()));
        stopWork(pet);
    });
    // A person signed in already when the forge is made finds their waiting jobs going on too.
    if (!m_waitingFor.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { resumeFor(personScope().person()); }, Qt::QueuedConnection);
    }
}

QString PetForge::personState() const
{
    const auto running = std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return !job.interrupted; });
    return QStringLiteral("running %1 redrawing %2").arg(running).arg(m_redrawing.size());
}

PersonScope& PetForge::personScope() const
{
    return m_environment.scope ? *m_environment.scope : PersonScope::shared();
}

// Nothing is stopped here: the forge lives until the process ends, and a job cut short by quitting
// is simply not resumed (it comes back from the saved jobs at the next start).
PetForge::~PetForge() = default;

PetForge& PetForge::shared()
{
    return Composed<PetForge>::instance();
}

PetForge* PetForge::create(QQmlEngine*, QJSEngine*)
{
    PetForge* forge = &shared();
    QJSEngine::setObjectOwnership(forge, QJSEngine::CppOwnership);
    return forge;
}

void PetForge::removeLegacyFiles()
{
    for (const QString& name :
         {QStringLiteral("generation.json"), QStringLiteral("generation.stamp"), QStringLiteral("Prompts")}) {
        const QString path = m_dataFolder + u'/' + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QCoro::Task<> PetForge::runUpkeep()
{
    QPointer<PetForge> self(this);
    // Starts after the constructor has returned, like any task started there.
    Pause turn(0, {});
    co_await turn;
    if (!self)
        co_return;
    if (m_environment.recut) {
        try {
            QCoro::Task<> recut = m_environment.recut(*this);
            co_await std::move(recut);
        } catch (const std::exception& error) {
            qCWarning(appLog, "The recut migration ended early: %s", qUtf8Printable(errorSentence(error)));
        }
        if (!self)
            co_return;
    }
    std::vector<ObjectID> pets;
    for (const ObjectPackage& package : m_shelf.userTemplates())
        if (package.manifest.hasTag(QStringLiteral("pet")))
            pets.push_back(package.manifest.id);
    for (const ObjectID& pet : pets) {
        QCoro::Task<> fitting = fitBoxHeight(pet);
        co_await std::move(fitting);
        if (!self)
            co_return;
    }
    m_upkeepDone = true;
    emit upkeepFinished();
}

// ---- paths ----

QString PetForge::savedJobsPath() const
{
    return m_dataFolder + u'/' + savedJobsName;
}

QString PetForge::videosFolder() const
{
    return m_dataFolder + QStringLiteral("/Videos");
}

std::optional<QString> PetForge::videosFolder(const ObjectID& pet) const
{
    const std::optional<QString> folder = pet.safeFolderName();
    if (!folder)
        return std::nullopt;
    return videosFolder() + u'/' + *folder;
}

// ---- published state ----

qint64 PetForge::Job::doneCount() const
{
    return std::count_if(steps.begin(), steps.end(), [](const Step& step) { return step.state == State::done; });
}

std::optional<PetForge::Job> PetForge::job(const ObjectID& pet) const
{
    for (const Job& job : m_jobs)
        if (job.id == pet)
            return job;
    return std::nullopt;
}

bool PetForge::hasTask(const ObjectID& pet) const
{
    return m_tasks.count(pet) != 0;
}

std::optional<QUuid> PetForge::token(const ObjectID& pet) const
{
    const auto found = m_taskTokens.find(pet);
    if (found == m_taskTokens.end())
        return std::nullopt;
    return found->second;
}

void PetForge::setJobs(std::vector<Job> jobs)
{
    m_jobs = std::move(jobs);
    emit jobsChanged();
}

void PetForge::setRedrawing(const ObjectID& pet, bool on)
{
    const bool changed = on ? m_redrawing.insert(pet).second : m_redrawing.erase(pet) != 0;
    if (changed)
        emit redrawingChanged();
}

bool PetForge::demoMode() const
{
    return m_settings.boolean(demoModeKey, false);
}

QStringList PetForge::preferredLanguages() const
{
    if (m_environment.preferredLanguages)
        return m_environment.preferredLanguages();
    return appLanguages();
}

GenerationProfile PetForge::generationProfile() const
{
    if (m_environment.loadProfile)
        return m_environment.loadProfile();
    GenerationProfile profile = loadGenerationProfile();
    return profile;
}

// ---- saved jobs ----

void PetForge::restore()
{
    std::vector<SavedJob> saved;
    try {
        saved = decodeJSON<std::vector<SavedJob>>(readFile(savedJobsPath()));
    } catch (...) {
        return; // missing or unreadable: nothing comes back, the file stays
    }
    std::vector<Job> jobs = m_jobs;
    for (const SavedJob& record : saved) {
        const std::optional<ObjectPackage> package = m_shelf.templateFor(record.id);
        if (!package)
            continue;
        GenerationProfile profile;
        try {
            profile = generationProfile();
        } catch (...) {
            continue;
        }
        Look look = package->manifest.look;
        for (const QString& name : record.replacing) {
            if (const auto move = profile.move(name))
                for (const auto& clip : move->clips())
                    look.clips.erase(clip.name);
        }
        const TrainingPlan plan = TrainingPlan::make(record.packs, profile, look);
        if (plan.isEmpty())
            continue;
        Job job;
        job.id = record.id;
        job.name = package->manifest.name.resolved(preferredLanguages());
        job.packs = record.packs;
        job.steps = planSteps(QStringList(plan.poses.begin(), plan.poses.end()),
                              QStringList(plan.moves.begin(), plan.moves.end()), profile);
        job.interrupted = true;
        job.replacing = record.replacing;
        job.person = record.person;
        // A training asked for it when the app last ran got no answer: it may be under way and
        // paid for, so the job is not offered as one to continue but as a new, paid one.
        if (AskedTraining::person(m_settings, record.id)) {
            job.mayBeOpen = true;
            job.failure = TrainingMayBeOpen().describe();
        }
        if (record.waiting)
            m_waitingFor[record.id] = record.person;
        jobs.push_back(std::move(job));
    }
    if (jobs != m_jobs)
        setJobs(std::move(jobs));
}

void PetForge::saveJobs()
{
    const QString path = savedJobsPath();
    try {
        // A file this forge could not read keeps the jobs of an earlier run: it is set aside once
        // rather than written over.
        if (QFileInfo(path).isFile()) {
            bool readable = true;
            try {
                decodeJSON<std::vector<SavedJob>>(readFile(path));
            } catch (...) {
                readable = false;
            }
            if (!readable) {
                const QString aside = path + QStringLiteral(".unreadable-") +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                TarvelKit::moveWithoutReplacing(path, aside);
                qCWarning(appLog, "The unreadable saved jobs were kept at %s", qUtf8Printable(aside));
            }
        }
        std::vector<SavedJob> records;
        records.reserve(m_jobs.size());
        for (const Job& job : m_jobs)
            records.push_back(SavedJob{job.id, job.packs, job.replacing, job.person, m_waitingFor.count(job.id) != 0});
        QDir().mkpath(m_dataFolder);
        writeFileAtomically(path, encodeJSON(records));
    } catch (const std::exception& error) {
        m_shelf.setProblem(path, errorSentence(error));
    }
}

// ---- cancel and tokens ----

void PetForge::cancel(const ObjectID& pet)
{
    if (!isPersons(pet)) {
        qCInfo(appLog, "%s's job is another person's: it is not stopped", qPrintable(pet.description()));
        return;
    }
    stopWork(pet);
}

void PetForge::stopWork(const ObjectID& pet)
{
    m_waitingFor.erase(pet);
    m_waitingPaysAgain.erase(pet);
    m_whenReady.erase(pet);
    std::shared_ptr<Task> task;
    if (const auto found = m_tasks.find(pet); found != m_tasks.end()) {
        task = found->second;
        task->stop.request_stop();
    }
    m_taskTokens.erase(pet);

    std::vector<Job> kept;
    for (const Job& job : m_jobs)
        if (job.id != pet)
            kept.push_back(job);
    if (kept.size() != m_jobs.size())
        setJobs(std::move(kept));
    saveJobs();
    clearTrainingBubbles(pet);

    // The follow-up: once the cancelled task has ended, its entry goes, unless the pet has been
    // given new work meanwhile.
    if (!task)
        return;
    QPointer<PetForge> self(this);
    auto followUp = [self, pet, task] {
        if (!self || self->m_taskTokens.count(pet))
            return;
        if (const auto found = self->m_tasks.find(pet); found != self->m_tasks.end() && found->second == task)
            self->m_tasks.erase(found);
    };
    if (task->finished)
        followUp();
    else
        task->whenFinished.push_back(std::move(followUp));
}

void PetForge::checkToken(const ObjectID& pet, const JobContext& context) const
{
    if (context.stopRequested())
        throw CancellationError();
    if (!context.token)
        return;
    const auto found = m_taskTokens.find(pet);
    if (found == m_taskTokens.end() || found->second != *context.token)
        throw CancellationError();
}

void PetForge::noteRelearned(const QString& move, const ObjectID& pet, const JobContext& context)
{
    if (!context.token)
        return;
    const auto token = m_taskTokens.find(pet);
    if (token == m_taskTokens.end() || token->second != *context.token)
        return;
    for (Job& job : m_jobs) {
        if (job.id != pet)
            continue;
        if (job.replacing.remove(move)) {
            emit jobsChanged();
            saveJobs();
        }
        return;
    }
}

// ---- generators ----

std::shared_ptr<PetGenerator> PetForge::makeGenerator() const
{
    return makeGenerator(demoMode());
}

std::shared_ptr<PetGenerator> PetForge::makeGenerator(bool demo) const
{
    if (m_environment.makeGenerator)
        if (auto generator = m_environment.makeGenerator(demo))
            return generator;
    if (demo)
        return std::make_shared<DemoGenerator>(*const_cast<PetForge*>(this));
    return std::make_shared<SignedOutGenerator>();
}

QCoro::Task<> PetForge::sleep(double seconds, std::stop_token stop) const
{
    if (m_environment.sleep)
        return m_environment.sleep(seconds, std::move(stop));
    return pause(seconds, std::move(stop));
}

#include "moc_PetForge.cpp"
