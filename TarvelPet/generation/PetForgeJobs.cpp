// Teaching a pet and running its training job: the checks that decide whether a job starts, the
// job's one task per pet, the steps that run side by side under the profile's limit, the progress
// bubble over the pet and the end of the job.
//
// Everything here runs on the main thread. The job's task is a coroutine that nobody awaits; the
// pet's entry in `m_tasks` holds its stop source and the callbacks of cancel's follow-up. Each
// step is its own coroutine: it waits for a slot of the job's limit, makes its generator call and
// pushes its result into the run's result queue, which the run takes from in the order the
// steps end. The opening and the closing of the training are awaited with a stop token of their
// own, so cancelling the job never cuts them short.

#include "PetForge.h"

#include "AskedTraining.h"

#include "base/OffThread.h"

#include "base/ErrorText.h"

#include "base/AppLog.h"
#include "base/PersonScope.h"
#include "AsyncLimit.h"
#include "life/Bubbles.h"
#include "PetCanvas.h"
#include "world/AnotherAccountsPet.h"
#include "world/Shelf.h"
#include "TrainingPlan.h"
#include "pictures/Raster.h"
#include "base/CloudError.h"

#include <QPointer>
#include <QMetaObject>
#include <cmath>
#include <coroutine>
#include <deque>

using namespace TarvelKit;

namespace {

const QString posePrefix = QStringLiteral("pose:");
const QString movePrefix = QStringLiteral("move:");
const QString trainingKey = QStringLiteral("training");

// What one step came back with: its id and the error that ended it, none on success.
struct EndedStep {
    QString step;
    std::exception_ptr error;
};

// The results of a job's steps in the order the steps end. The run awaits `next()`; a step pushes
// its result when it ends. The waiting run is resumed through the event loop of `home`, never from
// inside the step that pushes, so a step has always returned before the run goes on.
class StepResults {
public:
    explicit StepResults(QObject* home) : m_home(home) {}

    void push(EndedStep result)
    {
        m_results.push_back(std::move(result));
        if (!m_waiter)
            return;
        const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
        QMetaObject::invokeMethod(m_home, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    class Next {
    public:
        explicit Next(StepResults& results) : m_results(results) {}
        bool await_ready() const noexcept { return !m_results.m_results.empty(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { m_results.m_waiter = handle; }
        EndedStep await_resume()
        {
            EndedStep result = std::move(m_results.m_results.front());
            m_results.m_results.pop_front();
            return result;
        }

    private:
        StepResults& m_results;
    };

    Next next() { return Next(*this); }

private:
    QObject* m_home;
    std::deque<EndedStep> m_results;
    std::coroutine_handle<> m_waiter;
};

// What a step needs of the forge besides its slot: the token check, marking itself working, and
// the generator call to make once it holds a slot.
struct StepCalls {
    std::function<void()> checkToken;
    std::function<void()> markWorking;
    std::function<QCoro::Task<>()> call;
};

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const Cancelled&) {
        return true;
    } catch (const PersonLeft&) {
        // Its person left: the step waits, as it stands, for their next run.
        return true;
    } catch (...) {
        return false;
    }
}

// One step of a job: a slot of the limit, the token check, working, the generator call, the
// token check again, the slot back; the result goes into `results` whatever happens. The slot is
// held across both token checks, so at most the limit's number of generator calls of one job are
// under way at once.
QCoro::Task<> runStep(QString step, AsyncLimit limit, std::stop_token stop, QObject* home, StepCalls calls,
                      std::shared_ptr<StepResults> results)
{
    std::exception_ptr error;
    bool held = false;
    try {
        AsyncLimit::Acquired slot = limit.acquired(stop, home);
        co_await slot;
        held = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (!held) {
        results->push(EndedStep{step, error});
        co_return;
    }
    try {
        calls.checkToken();
        calls.markWorking();
        QCoro::Task<> call = calls.call();
        co_await call;
        calls.checkToken();
    } catch (...) {
        error = stop.stop_requested() ? std::make_exception_ptr(CancellationError()) : std::current_exception();
    }
    limit.release();
    results->push(EndedStep{step, error});
}

// Awaits `run`, then tells the task's waiters that it has ended.
QCoro::Task<> runToEnd(QCoro::Task<> run, std::function<void()> ended)
{
    try {
        co_await run;
    } catch (...) {
        qCCritical(appLog, "Training job ended with an error: %s",
                   qPrintable(errorDescription(std::current_exception())));
    }
    ended();
}

// Whether the failure is an `E`.
template <class E>
bool failureIs(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A write the door refused while nobody is signed in: the refusal is for want of a person (a
// pet nobody may change then), never the pet's failure.
bool refusedForWantOfPerson(const std::exception_ptr& error, const QString& here)
{
    return here.isEmpty() && failureIs<AnotherAccountsPet>(error);
}

bool tokenMatches(const std::map<ObjectID, QUuid>& tokens, const ObjectID& pet, const std::optional<QUuid>& token)
{
    if (!token)
        return false;
    const auto found = tokens.find(pet);
    return found != tokens.end() && found->second == *token;
}

QStringList listOf(const std::vector<QString>& names)
{
    return QStringList(names.begin(), names.end());
}

} // namespace

void PetForge::Task::finish()
{
    finished = true;
    std::vector<std::function<void()>> waiting = std::move(whenFinished);
    whenFinished.clear();
    for (const std::function<void()>& callback : waiting)
        callback();
}

void PetForge::teach(const ObjectID& pet, const QStringList& packs, const QSet<QString>& replacing, bool payAgain)
{
    // One job task per pet; and a pet whose look is being drawn again is left alone until the
    // redraw is done, since the redraw swaps the whole package under any job; only the redraw's
    // own call, teaching the new look, passes.
    if (m_tasks.count(pet))
        return;
    if ((m_redrawing.count(pet) && m_reteaching != pet) || m_recutting == pet) {
        // A press always answers: it waits for the pet, says so, and goes on when it is ready.
        m_whenReady[pet] = WaitingTeach{packs, replacing, personScope().person(), payAgain};
        qCInfo(appLog, "%s learns once it is ready", qPrintable(pet.description()));
        emit jobsChanged();
        return;
    }
    // Another person's job is theirs to continue, retry or replace: it stays as it is.
    if (!isPersons(pet)) {
        qCInfo(appLog, "%s's job is another person's: it is not taken up", qPrintable(pet.description()));
        return;
    }
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        return;
    GenerationProfile profile;
    try {
        profile = generationProfile();
    } catch (...) {
        return;
    }
    const QString person = personScope().person();
    // In demo mode nothing asks for a sign-in on the way: a pet nobody may change while nobody is
    // signed in (its maker is away) starts nothing and keeps no failure; its doors ask for a
    // sign-in, and the person teaches it when back. (The cloud's opening refuses it with that.)
    if (person.isEmpty() && demoMode() && !m_shelf.mayChange(*package)) {
        qCInfo(appLog, "%s is not taught while nobody is signed in", qPrintable(pet.description()));
        return;
    }
    // Whose the pet is cannot be told yet (the person's list of pets has not come): their job
    // waits for it as it stands, rather than opening only to be refused.
    // A choice to pay again waits with it.
    if (m_ownership && !person.isEmpty() && job(pet) && !m_ownership(*package).has_value()) {
        m_waitingFor[pet] = person;
        if (payAgain)
            m_waitingPaysAgain.insert(pet);
        saveJobs();
        return;
    }
    m_waitingFor.erase(pet);
    m_waitingPaysAgain.erase(pet);
    if (payAgain)
        AskedTraining::letGo(m_settings, pet);

    QSet<QString> effective = replacing;
    if (effective.isEmpty()) {
        if (const std::optional<Job> current = job(pet))
            effective = current->replacing;
    }
    // The moves made again from scratch are planned as if the pet did not know them.
    Look look = package->manifest.look;
    for (const QString& name : effective) {
        if (const std::optional<GenerationProfile::MoveSpec> move = profile.move(name)) {
            for (const GenerationProfile::MoveSpec::ClipEntry& clip : move->clips())
                look.clips.erase(clip.name);
        }
    }
    const TrainingPlan plan = TrainingPlan::make(packs, profile, look);
    if (plan.isEmpty())
        return;

    if (m_environment.capture) {
        m_environment.capture(QStringLiteral("moves_started"),
                              QVariantMap{{QStringLiteral("packs"), packs},
                                          {QStringLiteral("moves"), qint64(plan.moves.size())}});
    }

    const ObjectManifest& manifest = package->manifest;
    std::optional<QString> refusal = demoMismatch(manifest);
    if (!refusal)
        refusal = olderStyleProblem(manifest, profile);
    if (!refusal && !demoMode() && !canLearnMoves(*package))
        refusal = tr("Moves for this kind of pet aren't ready yet.");

    Job fresh;
    fresh.id = pet;
    fresh.name = manifest.name.resolved(preferredLanguages());
    fresh.packs = packs;
    fresh.steps = planSteps(listOf(plan.poses), listOf(plan.moves), profile);
    fresh.failure = refusal;
    fresh.replacing = effective;
    fresh.person = person;

    std::vector<Job> jobs;
    for (const Job& other : m_jobs) {
        if (!(other.id == pet))
            jobs.push_back(other);
    }
    jobs.push_back(fresh);
    setJobs(std::move(jobs));
    saveJobs();
    if (refusal)
        return;
    showTrainingProgress(pet);

    const QUuid token = QUuid::createUuid();
    m_taskTokens[pet] = token;
    auto task = std::make_shared<Task>();
    m_tasks[pet] = task;
    JobContext context{token, effective, task->stop.get_token()};
    // The run starts at once and may even end before this returns; the entries above are in
    // place first, so it finds its token and may remove them itself.
    QCoro::Task<> run =
        runJob(listOf(plan.poses), listOf(plan.moves), packs, look, pet, profile, std::move(context));
    runToEnd(std::move(run), [task] { task->finish(); });
}

void PetForge::relearn(const QString& pack, const ObjectID& pet)
{
    if (m_tasks.count(pet) || m_redrawing.count(pet) || m_recutting == pet)
        return;
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        return;
    GenerationProfile profile;
    try {
        profile = generationProfile();
    } catch (...) {
        return;
    }
    const std::optional<GenerationProfile::PackSpec> spec = profile.pack(pack);
    if (!spec)
        return;
    if (demoMismatch(package->manifest))
        return;
    QSet<QString> moves;
    for (const QString& move : spec->moves)
        moves.insert(move);
    teach(pet, QStringList{pack}, moves);
}

QCoro::Task<> PetForge::runJob(QStringList poses, QStringList moves, QStringList packs, Look look, ObjectID pet,
                               GenerationProfile profile, JobContext context)
{
    if (context.stopRequested() || !tokenMatches(m_taskTokens, pet, context.token))
        co_return;
    const QString petText = pet.description();
    std::shared_ptr<PetGenerator> generator = makeGenerator();
    // The job waits on the network; a forge that is gone by then is not touched again.
    const QPointer<PetForge> self(this);
    // The job is its person's: once they leave, its steps stop and it waits for them.
    PersonScope& scope = personScope();
    const PersonScope::Token person = scope.token();
    auto leftBy = std::make_shared<QString>(person.person());
    std::stop_source steps;
    QObject watcher;
    QObject::connect(&scope, &PersonScope::closed, &watcher, [person, leftBy, &steps](const QString& who) {
        if (person.open())
            return;
        if (leftBy->isEmpty())
            *leftBy = who;
        steps.request_stop();
    });

    // The opening goes to its end even when the job is cancelled meanwhile.
    std::exception_ptr openingFailure;
    try {
        // Whose the pet is and whether it may learn are asked before anything is written into its
        // folder: a refused job leaves the pet as it was.
        if (const std::optional<ObjectPackage> package = m_shelf.templateFor(pet))
            generator->refuseTraining(*package);
        // A pet taught for real is drawn on from a plate of its still, made once on a worker (the
        // still is decoded there); a still that cannot be made one fails the job before it opens.
        // Nothing is written into the pet's folder before the rules the opening asks have passed,
        // and the plate is written through the Shelf's door, which asks whose the pet is now.
        if (!demoMode()) {
            if (const std::optional<ObjectPackage> package = m_shelf.templateFor(pet)) {
                QCoro::Task<std::optional<BasePlate>> plating =
                    offThread([package = *package, profile] { return missingBasePlate(package, profile); });
                const std::optional<BasePlate> plate = co_await std::move(plating);
                if (!self || context.stopRequested() || !tokenMatches(m_taskTokens, pet, context.token))
                    co_return;
                if (plate) {
                    // Asked again: the person or the plan may have changed while the plate was made.
                    generator->refuseTraining(*package);
                    placeBasePlate(m_shelf, pet, *plate, profile);
                }
            }
        }
        JobContext opening{context.token, context.replacing, std::stop_token()};
        QCoro::Task<> open = generator->openTraining(packs, pet, look, profile, opening);
        co_await open;
    } catch (...) {
        openingFailure = std::current_exception();
    }
    if (!self)
        co_return;
    if ((openingFailure && (isPersonLeft(openingFailure) || refusedForWantOfPerson(openingFailure, personScope().person())))
        || (!person.open() && !context.stopRequested())) {
        // Its person left before it opened: the job waits as it stands, unfailed, for their next run.
        waitForPerson(pet, *leftBy, context);
        co_return;
    }
    if (openingFailure) {
        if (tokenMatches(m_taskTokens, pet, context.token)) {
            const QString why = errorSentence(openingFailure);
            qCCritical(appLog, "%s could not start: %s", qPrintable(petText),
                       qPrintable(errorDescription(openingFailure)));
            const bool mayBeOpen = failureIs<TrainingMayBeOpen>(openingFailure);
            std::vector<Job> jobs = m_jobs;
            for (Job& job : jobs) {
                if (job.id == pet) {
                    job.failure = why;
                    job.mayBeOpen = mayBeOpen;
                    break;
                }
            }
            setJobs(std::move(jobs));
            clearTrainingBubbles(pet);
            m_tasks.erase(pet);
            m_taskTokens.erase(pet);
            saveJobs();
        }
        co_return;
    }

    AsyncLimit limit(profile.concurrency.value_or(6));
    std::set<QString> available;
    if (const std::optional<ObjectPackage> package = m_shelf.templateFor(pet)) {
        for (const auto& [name, path] : package->manifest.look.poses)
            available.insert(name);
    }
    available.insert(profile.basePose.id);
    QStringList pending = moves;
    QStringList failures;

    // The steps stop with the job, when the run finds its token gone, or when its person leaves.
    std::stop_callback stopSteps(context.stop, [&steps] { steps.request_stop(); });
    const JobContext stepContext{context.token, context.replacing, steps.get_token()};
    auto results = std::make_shared<StepResults>(this);
    qint64 running = 0;
    bool nobodyHere = false;

    auto start = [&](const QString& step) {
        StepCalls calls;
        calls.checkToken = [this, pet, stepContext] { checkToken(pet, stepContext); };
        calls.markWorking = [this, pet, step, stepContext] {
            setStepState(pet, step, Job::State::working, stepContext);
        };
        const QString name = step.mid(posePrefix.size());
        if (step.startsWith(posePrefix)) {
            calls.call = [generator, name, pet, profile, stepContext] {
                return generator->learnPose(name, pet, profile, stepContext);
            };
        } else {
            calls.call = [generator, name, pet, profile, stepContext] {
                return generator->learnMove(name, pet, profile, stepContext);
            };
        }
        ++running;
        runStep(step, limit, stepContext.stop, this, std::move(calls), results);
    };
    // Moves whose poses are all there start, in pending order; the rest keep waiting.
    auto startReadyMoves = [&] {
        QStringList ready;
        QStringList waiting;
        for (const QString& move : pending) {
            bool hasAll = true;
            for (const QString& pose : TrainingPlan::needs(move, profile))
                hasAll = hasAll && available.count(pose);
            (hasAll ? ready : waiting).append(move);
        }
        pending = waiting;
        for (const QString& move : ready)
            start(movePrefix + move);
    };

    for (const QString& pose : poses)
        start(posePrefix + pose);
    startReadyMoves();

    while (running > 0) {
        StepResults::Next next = results->next();
        EndedStep result = co_await next;
        --running;
        if (!self)
            co_return;
        if (context.stopRequested() || !tokenMatches(m_taskTokens, pet, context.token) || !person.open()) {
            steps.request_stop();
            continue;
        }
        if (result.error && isCancellation(result.error))
            continue;
        if (result.error && refusedForWantOfPerson(result.error, personScope().person())) {
            // The person left before the door was asked: the job waits for them, unfailed.
            nobodyHere = true;
            steps.request_stop();
            continue;
        }
        if (result.error) {
            const QString why = errorSentence(result.error);
            qCCritical(appLog, "%s %s failed: %s", qPrintable(petText), qPrintable(result.step),
                       qPrintable(errorDescription(result.error)));
            setStepState(pet, result.step, Job::State::failed, context);
            failures.append(why);
            if (result.step.startsWith(posePrefix)) {
                // Moves that need the pose cannot be made now: they fail without starting.
                const QString pose = result.step.mid(posePrefix.size());
                QStringList kept;
                for (const QString& move : pending) {
                    if (TrainingPlan::needs(move, profile).count(pose))
                        setStepState(pet, movePrefix + move, Job::State::failed, context);
                    else
                        kept.append(move);
                }
                pending = kept;
            }
            continue;
        }
        qCInfo(appLog, "%s learned %s", qPrintable(petText), qPrintable(result.step));
        setStepState(pet, result.step, Job::State::done, context);
        if (result.step.startsWith(movePrefix)) {
            announceLearned(result.step.mid(movePrefix.size()), pet, profile);
        } else {
            const QString pose = result.step.mid(posePrefix.size());
            available.insert(pose);
            startReadyMoves();
            if (pose == QLatin1String("stand") || pose == QLatin1String("sleep")) {
                QCoro::Task<> fitting = fitBoxHeight(pet);
                co_await std::move(fitting);
                if (!self)
                    co_return;
            }
        }
    }
    if ((!person.open() || nobodyHere) && !context.stopRequested()) {
        // Its person left mid-way: nothing is closed or reported; the job waits for them, and the
        // backend's job is taken up again when it goes on.
        waitForPerson(pet, *leftBy, context);
        co_return;
    }
    if (!pending.isEmpty() && !context.stopRequested()) {
        // A move whose poses never came stays waiting; the job still counts as finished.
        qCWarning(appLog, "%s never started %s: its poses are missing", qPrintable(petText),
                  qPrintable(pending.join(QStringLiteral(", "))));
    }

    const bool cancelled = context.stopRequested();
    QCoro::Task<> close = generator->closeTraining(pet, cancelled);
    co_await close;
    if (!self)
        co_return;

    if (!tokenMatches(m_taskTokens, pet, context.token))
        co_return;
    if (m_environment.scheduleBackUp)
        m_environment.scheduleBackUp(pet);
    if (!context.stopRequested()) {
        if (!failures.isEmpty()) {
            if (m_environment.capture) {
                m_environment.capture(QStringLiteral("moves_failed"),
                                      QVariantMap{{QStringLiteral("packs"), packs},
                                                  {QStringLiteral("failed"), qint64(failures.size())}});
            }
            std::vector<Job> jobs = m_jobs;
            for (Job& job : jobs) {
                if (job.id == pet) {
                    job.failure = failures.front();
                    break;
                }
            }
            setJobs(std::move(jobs));
            clearTrainingBubbles(pet);
        } else {
            if (m_environment.capture)
                m_environment.capture(QStringLiteral("moves_finished"), QVariantMap{{QStringLiteral("packs"), packs}});
            dropJob(pet);
        }
    }
    m_tasks.erase(pet);
    m_taskTokens.erase(pet);
    saveJobs();
}

void PetForge::waitForPerson(const ObjectID& pet, const QString& person, const JobContext& context)
{
    if (!tokenMatches(m_taskTokens, pet, context.token))
        return;
    std::vector<Job> jobs = m_jobs;
    for (Job& job : jobs) {
        if (!(job.id == pet))
            continue;
        job.interrupted = true;
        // Begun while nobody was signed in, it is the person's whose leaving stopped it.
        if (job.person.isEmpty())
            job.person = person;
        for (Job::Step& step : job.steps) {
            if (step.state == Job::State::working)
                step.state = Job::State::waiting;
        }
    }
    if (!person.isEmpty())
        m_waitingFor[pet] = person;
    // What goes on at their return is the job as it stood; a new, paid one is theirs to choose again.
    m_waitingPaysAgain.erase(pet);
    setJobs(std::move(jobs));
    clearTrainingBubbles(pet);
    m_tasks.erase(pet);
    m_taskTokens.erase(pet);
    saveJobs();
    qCInfo(appLog, "%s waits for its person to come back", qPrintable(pet.description()));
    if (person.isEmpty())
        return;
    // Back already (signed in again while the job wound down): it goes on once this run has ended.
    if (personScope().person() == person) {
        QPointer<PetForge> self(this);
        QMetaObject::invokeMethod(
            this, [self, person] {
                if (self)
                    self->resumeFor(person);
            },
            Qt::QueuedConnection);
    }
}

void PetForge::readyAgain(const ObjectID& pet)
{
    if (!m_whenReady.count(pet))
        return;
    QPointer<PetForge> self(this);
    QMetaObject::invokeMethod(
        this, [self, pet] {
            if (!self || self->m_redrawing.count(pet) || self->m_recutting == pet)
                return;
            const std::optional<WaitingTeach> waiting = self->takeWaitingTeach(pet);
            if (!waiting)
                return;
            emit self->jobsChanged();
            // Asked by somebody else than who is here now: theirs to ask again.
            if (waiting->person != self->personScope().person())
                return;
            self->teach(pet, waiting->packs, waiting->replacing, waiting->payAgain);
        },
        Qt::QueuedConnection);
}

bool PetForge::teachWaits(const ObjectID& pet) const
{
    const auto found = m_whenReady.find(pet);
    return found != m_whenReady.end() && found->second.person == personScope().person();
}

std::optional<PetForge::WaitingTeach> PetForge::takeWaitingTeach(const ObjectID& pet)
{
    const auto found = m_whenReady.find(pet);
    if (found == m_whenReady.end())
        return std::nullopt;
    WaitingTeach waiting = std::move(found->second);
    m_whenReady.erase(found);
    return waiting;
}

void PetForge::resumeFor(const QString& person)
{
    // Only for the person signed in now (a queued call may find another one there).
    if (person.isEmpty() || person != personScope().person())
        return;
    std::vector<ObjectID> resuming;
    for (const auto& [pet, who] : m_waitingFor) {
        if (who == person)
            resuming.push_back(pet);
    }
    for (const ObjectID& pet : resuming) {
        // What waits goes on as asked: a job its person's leaving interrupted, and a Try Again
        // pressed before their list of pets had come.
        const std::optional<Job> waiting = job(pet);
        if (!waiting || m_tasks.count(pet)) {
            m_waitingFor.erase(pet);
            m_waitingPaysAgain.erase(pet);
            continue;
        }
        // Their pet's owner cannot be told before their list of pets has come: it waits for it,
        // and `ownersChanged` comes back here then.
        if (const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
            package && m_ownership && !m_ownership(*package).has_value())
            continue;
        m_waitingFor.erase(pet);
        const bool payAgain = m_waitingPaysAgain.erase(pet) > 0;
        qCInfo(appLog, "%s goes on learning for its person", qPrintable(pet.description()));
        teach(pet, waiting->packs, waiting->replacing, payAgain);
    }
}

void PetForge::setStepState(const ObjectID& pet, const QString& step, Job::State state, const JobContext& context)
{
    if (context.stopRequested())
        return;
    if (context.token && !tokenMatches(m_taskTokens, pet, context.token))
        return;
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (!(m_jobs[i].id == pet))
            continue;
        const std::vector<Job::Step>& steps = m_jobs[i].steps;
        for (std::size_t s = 0; s < steps.size(); ++s) {
            if (steps[s].id != step)
                continue;
            if (steps[s].state != state) {
                std::vector<Job> jobs = m_jobs;
                jobs[i].steps[s].state = state;
                setJobs(std::move(jobs));
            }
            break;
        }
        break;
    }
    showTrainingProgress(pet);
}

void PetForge::showTrainingProgress(const ObjectID& pet)
{
    const std::optional<Job> current = job(pet);
    if (!current || current->failure)
        return;
    const double share = double(current->doneCount()) / double(std::max<std::size_t>(1, current->steps.size()));
    const int filled = std::clamp(int(std::round(share * 5)), 0, 5);
    const QString text = QStringLiteral("📖 ") + QString(filled, QChar(0x25CF)) + QString(5 - filled, QChar(0x25CB));
    Bubbles& bubbles = m_environment.bubbles ? *m_environment.bubbles : Bubbles::shared();
    for (const Instance& instance : m_shelf.instancesOf(pet))
        bubbles.post(instance.id(), BubbleKind::think, text, trainingKey);
    bubbles.refresh();
}

void PetForge::dropJob(const ObjectID& pet)
{
    std::vector<Job> jobs;
    for (const Job& job : m_jobs) {
        if (!(job.id == pet))
            jobs.push_back(job);
    }
    setJobs(std::move(jobs));
    clearTrainingBubbles(pet);
}
