// Teaching a pet and running its training job, on a scripted generator and virtual time: which
// teach calls start a job and which record a refusal, how steps run under the profile's limit and
// wait for their poses, what failures and cancellation leave behind, and what the user sees (the
// job's steps and failure, the progress bubble, the analytics events).

#include "TempFolder.h"
#include "generation/PetForge.h"
#include "base/PersonScope.h"
#include "pictures/Raster.h"
#include "generation/GenerationFiles.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <AsyncLimit.h>
#include <Files.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <algorithm>
#include <coroutine>
#include <limits>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace TarvelKit;
using State = PetForge::Job::State;
using MoveSpec = GenerationProfile::MoveSpec;

namespace {

const QString demoModeKey = QStringLiteral("demoMode");
// The teach tests compare these sentences with Job::failure word for word, so a change of wording
// in the forge has to be made here as well.
const QString demoModeOnSentence = QStringLiteral(
    "Demo mode is on, so only demo pets learn here. Turn it off in Settings to teach this pet for real.");
const QString demoPetSentence =
    QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in Settings.");
const QString olderStyleSentence =
    QStringLiteral("This pet was drawn in an older style. Draw it again to teach it new moves.");
const QString speciesSentence = QStringLiteral("Moves for this kind of pet aren't ready yet.");

// ---- virtual time ----

// A clock that only moves when the test lets it: sleeps wait for the clock to reach their end,
// and a triggered stop ends a sleep at once (through the event loop) with CancellationError.
class VirtualTime {
public:
    double now() const { return m_now; }

    // A suspended sleep holds its awaiter in the coroutine frame. Seconds below zero count as
    // zero, so a sleep cannot end before the present. A sleep of zero still suspends and needs
    // wakeNext to go on, unless its token is already stopped.
    QCoro::Task<> sleep(double seconds, std::stop_token stop)
    {
        Wait wait(*this, m_now + std::max(0.0, seconds), std::move(stop));
        co_await wait;
    }

    // Lets queued work run and moves the clock from one wake-up to the next until `done` holds.
    // Work on the shared worker threads (pictures the forge measures there) is waited for in real
    // time, a minute at most. False when nothing is left to wait for and `done` still does not hold.
    bool runUntil(const std::function<bool()>& done)
    {
        // The bound ends a run whose sleepers keep starting new sleeps, so a forge that retries
        // without end gives false here instead of hanging the test.
        for (int round = 0; round < 100000; ++round) {
            // Queued continuations come first, because they may make `done` hold or start sleeps
            // that belong to the present moment. Moving the clock before them would give those
            // sleeps a later start.
            settle();
            if (done())
                return true;
            // While a worker is busy the clock stands still. Its result has to be delivered by the
            // next round's settle before any sleeper wakes, or virtual time would run ahead of
            // work that belongs to an earlier moment.
            if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
                if (!QThreadPool::globalInstance()->waitForDone(60000))
                    return false;
                continue;
            }
            // With an infinite limit the earliest sleeper qualifies however far off its end is, so
            // false means that the list is empty.
            if (!wakeNext(std::numeric_limits<double>::infinity()))
                return false;
        }
        return false;
    }

    // Runs until nobody sleeps any more.
    void runToEnd()
    {
        // The condition never holds, so the loop normally ends when no worker is busy and wakeNext
        // finds no sleeper. The result is then false by design and is ignored.
        runUntil([] { return false; });
    }

    // Moves the clock to `time`, waking every sleeper whose end comes by then, and no further.
    void runTo(double time)
    {
        // Sleepers at 10 and 20 with `time` 15: the first round wakes the one at 10, a later one
        // finds 20 beyond the limit and stops, and the clock is then set to 15. Sleeps started on
        // the way are woken too if they end by `time`. Unlike runUntil, this does not wait for the
        // worker threads.
        for (int round = 0; round < 100000; ++round) {
            settle();
            if (!wakeNext(time))
                break;
        }
        // The last wake-up may lie before `time`, or there may have been none, so the clock is
        // brought up to it here. The maximum keeps it from going back when `time` is already past.
        m_now = std::max(m_now, time);
        settle();
    }

    // Wakes the sleeper whose end comes first, when that is not after `limit`, and lets it run
    // to its next wait; what it queued stays queued.
    bool wakeNext(double limit)
    {
        // min_element returns the first of equal ends, and sleepers are appended as they start, so
        // sleeps that end together wake in the order in which they began. Tests that compare whole
        // histories get the same order in each run.
        const auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                           [](const auto& a, const auto& b) { return a->at < b->at; });
        if (next == m_sleepers.end() || (*next)->at > limit)
            return false;
        // This reference keeps the sleeper alive through the wake-up. Erasing drops the list's
        // reference, and the resumed coroutine may destroy the awaiter that holds the other one.
        const std::shared_ptr<Sleeper> sleeper = *next;
        // Removed before the resume, because the woken coroutine may sleep again at once and
        // append to this vector, which would invalidate `next`.
        m_sleepers.erase(next);
        m_now = std::max(m_now, sleeper->at);
        // Set before the resume, so that a stop already queued for this sleeper finds it woken and
        // does not resume the same handle a second time.
        sleeper->woken = true;
        // The coroutine runs right here, inside this call, up to its next suspension.
        // Continuations that it posts to the event loop wait for the next settle, and a test can
        // use that gap to act between a step's end and the forge's handling of it.
        sleeper->handle.resume();
        return true;
    }


private:
    // One suspended sleep. The clock's list and the awaiter share it, while the stop callback
    // holds it weakly, so a stop delivered after the sleep is over finds either nothing or a
    // sleeper marked as woken.
    struct Sleeper {
        double at = 0;
        std::coroutine_handle<> handle;
        // Both ways of waking, by the clock and by a stop, set this before they resume. It is what
        // limits the handle to one resume.
        bool woken = false;
        bool cancelled = false;
        // Optional because it is registered last, once the sleeper is filled in and listed.
        // Destroying the sleeper also takes the callback off the token.
        std::optional<std::stop_callback<std::function<void()>>> onStop;
    };

    // The awaiter behind sleep(). It suspends by adding a Sleeper to the clock's list, and on
    // resuming it looks at the token to decide between a normal return and CancellationError.
    class Wait {
    public:
        Wait(VirtualTime& time, double at, std::stop_token stop) : m_time(time), m_at(at), m_stop(std::move(stop)) {}
        // With a token that is already stopped the coroutine does not suspend at all. It goes
        // straight to await_resume, which throws, and no sleeper is listed.
        bool await_ready() const { return m_stop.stop_requested(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The sleeper is filled in and listed before the stop callback is registered, since
            // registering runs the callback on the spot if the stop has been requested by then.
            m_sleeper = std::make_shared<Sleeper>();
            m_sleeper->at = m_at;
            m_sleeper->handle = handle;
            m_time.m_sleepers.push_back(m_sleeper);
            // The sleeper owns the callback, so a strong reference captured in it would form a
            // cycle and neither would ever be freed.
            std::weak_ptr<Sleeper> weak = m_sleeper;
            VirtualTime* time = &m_time;
            // The callback runs inside request_stop, in the middle of whatever the canceller is
            // doing. It therefore just posts the wake-up, and the coroutine goes on from the event
            // loop after the cancelling call has returned.
            m_sleeper->onStop.emplace(m_stop, std::function<void()>([weak, time] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak, time] {
                        const std::shared_ptr<Sleeper> sleeper = weak.lock();
                        // Between the stop and this delivery the clock may have woken the sleeper,
                        // or its coroutine may have ended. In both cases there is nothing left to
                        // resume.
                        if (!sleeper || sleeper->woken)
                            return;
                        sleeper->woken = true;
                        sleeper->cancelled = true;
                        // Taken off the list before the resume, so that wakeNext cannot pick a
                        // sleeper whose coroutine has already gone on.
                        std::erase(time->m_sleepers, sleeper);
                        sleeper->handle.resume();
                    },
                    Qt::QueuedConnection);
            }));
        }
        void await_resume()
        {
            // The token decides, not the way the sleeper was woken. A sleep that reaches its end
            // on time still throws if a stop was requested before it resumed.
            if (m_stop.stop_requested())
                throw CancellationError();
        }

    private:
        VirtualTime& m_time;
        double m_at;
        std::stop_token m_stop;
        std::shared_ptr<Sleeper> m_sleeper;
    };

    static void settle()
    {
        // Handling one event may post the next, as when a finished step resumes the job that
        // awaits it. Several passes let such chains run out, and the fixed number keeps events
        // that go on reposting themselves from blocking the test.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Starts at zero and moves through wake-ups and runTo alone, so tests can compare the recorded
    // start times exactly.
    double m_now = 0;
    // In the order in which the sleeps began, which is also the order of waking for equal ends. An
    // entry leaves the list before its coroutine resumes.
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
};

// ---- the scripted generator ----

// What one step of the scripted generator does: waits `seconds`, then fails with `failure` or
// succeeds.
struct StepScript {
    // The time passes before the outcome, so a step with {30, why} is seen working until 30 and
    // fails then.
    double seconds = 10;
    std::optional<QString> failure;
    std::optional<QString> installs{}; // a pose whose (tall) picture the step puts into the package
};

// A figure 60 pixels high in a 64-pixel picture (the still's is 40).
QByteArray tallPicture()
{
    // Rows 2 to 61 are filled, and columns 20 to 43. The figure is as wide as the one in
    // picture(), 24 pixels, so height is what sets the two apart.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 62; ++y)
        for (int x = 20; x < 44; ++x)
            image.setPixel(x, y, qRgba(40, 40, 40, 255));
    return pngBytes(image);
}

// A generator whose steps wait their scripted time through the forge's sleep and fail or succeed
// as scripted. It records when each call started and ended, how many ran at once, the replacing
// set each step saw, and every closing.
class ScriptedGenerator final : public PetGenerator {
public:
    // Takes the clock for its notes of when a step started and ended. The waiting itself goes
    // through the forge's sleep, which JobsWorld leads back to the same clock.
    explicit ScriptedGenerator(VirtualTime& time) : m_time(time) {}

    // Not owned, and set by JobsWorld right after the forge is built, since the forge needs the
    // generator first. It has to be set before a job opens, because openTraining and the steps
    // sleep through it.
    PetForge* forge = nullptr;
    std::map<QString, StepScript> steps; // by step id ("pose:stand"); unscripted: 10 s, success
    std::optional<QString> openingFailure;
    double openingSeconds = 0;

    // Goes down again for steps that were cancelled as well as for those that ended, so zero after
    // a run means that no step is left hanging.
    qint64 inFlight = 0;
    qint64 maxInFlight = 0;
    // Keyed by step id and written when the step is called. A step that runs twice keeps its later
    // start.
    std::map<QString, double> started;
    // Holds the steps whose wait ran its full time, including those scripted to fail afterwards. A
    // step cut short by a stop has an entry in `started` but none here.
    std::map<QString, double> ended;
    std::map<QString, QSet<QString>> replacingSeen;
    qint64 openings = 0;
    std::vector<bool> closings; // the `cancelled` of each closing

    QCoro::Task<Recognition> recognize(QStringList, std::stop_token) override
    {
        Recognition none;
        co_return none;
    }
    QCoro::Task<PetDraft> drawLook(LookRequest) override
    {
        // The co_return after the throw makes this function a coroutine. The exception is
        // therefore stored in the task and reaches the caller when it awaits the task, not at the
        // call.
        throw std::runtime_error("not drawn here");
        co_return PetDraft{};
    }
    QCoro::Task<> openTraining(QStringList, ObjectID, Look, GenerationProfile, JobContext context) override
    {
        // Counted at the start, so an opening that fails or is cancelled counts too. Zero openings
        // means that the forge did not get as far as asking.
        ++openings;
        QCoro::Task<> wait = forge->sleep(openingSeconds, context.stop);
        co_await wait;
        // Thrown after the wait, so the failure comes at `openingSeconds` of virtual time. Its
        // text is what the tests expect to find as the job's failure.
        if (openingFailure)
            throw std::runtime_error(openingFailure->toStdString());
    }
    QCoro::Task<> closeTraining(ObjectID, bool cancelled) override
    {
        closings.push_back(cancelled);
        co_return;
    }
    QCoro::Task<> learnPose(QString name, ObjectID pet, GenerationProfile, JobContext context) override
    {
        // The prefix makes the name match the step ids of the job and the keys of `steps`, such as
        // "pose:stand". The pose "lie" and a move of the same name would stay apart.
        QCoro::Task<> step = run(QStringLiteral("pose:") + name, pet, context);
        co_await step;
    }
    QCoro::Task<> learnMove(QString name, ObjectID pet, GenerationProfile, JobContext context) override
    {
        QCoro::Task<> step = run(QStringLiteral("move:") + name, pet, context);
        co_await step;
    }

private:
    // Notes the start, waits the scripted time, then notes the end, fails or installs a picture,
    // in that order. Each outcome is thereby reached after the step has been counted as running,
    // which the limit tests depend on.
    QCoro::Task<> run(QString id, ObjectID pet, JobContext context)
    {
        started[id] = m_time.now();
        replacingSeen[id] = context.replacing;
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        const auto scripted = steps.find(id);
        // A copy, so the suspended step keeps no iterator into `steps`, and a script changed
        // meanwhile affects later calls alone.
        const StepScript script = scripted == steps.end() ? StepScript{} : scripted->second;
        // The exception is kept aside so that the count is lowered in one place, both when the
        // wait ends and when a stop cuts it short.
        std::exception_ptr stopped;
        try {
            QCoro::Task<> wait = forge->sleep(script.seconds, context.stop);
            co_await wait;
        } catch (...) {
            stopped = std::current_exception();
        }
        --inFlight;
        // Rethrown before `ended` is written, which is how the tests tell a cancelled step from
        // one that ran its time.
        if (stopped)
            std::rethrow_exception(stopped);
        ended[id] = m_time.now();
        if (script.failure)
            throw std::runtime_error(script.failure->toStdString());
        if (script.installs) {
            // Looked up after the wait, so the change starts from the package as it is now and not
            // from the one the job began with. Other steps may have replaced it in the meantime.
            const std::optional<ObjectPackage> package = forge->shelf().templateFor(pet);
            if (!package)
                throw std::runtime_error("the pet is gone");
            const QString path = QStringLiteral("look/poses/") + *script.installs + QStringLiteral(".png");
            const QString pose = *script.installs;
            // The picture file and the manifest entry that names it are both changed on the staged
            // package, so they come in together. The step's context goes along with the write.
            forge->replacePackage(
                *package, std::nullopt,
                [path, pose](ObjectPackage& staged) {
                    writeTestFile(staged.root() + u'/' + path, tallPicture());
                    staged.manifest.look.poses[pose] = path;
                },
                context, PackageWriter::person);
        }
    }

    VirtualTime& m_time;
};

// ---- the profile ----

MoveSpec onePlay(const QString& name, const QString& pose, MoveSpec::Kind kind = MoveSpec::Kind::once)
{
    // The pose is given and the two places for a transition's ends stay empty. In transition()
    // below it is the other way round, and there the kind is fixed.
    return MoveSpec(name, std::nullopt, kind, pose, std::nullopt, std::nullopt, std::nullopt, 4, 24, std::nullopt,
                    false, std::nullopt, false, {});
}

MoveSpec transition(const QString& name, const QString& from, const QString& to)
{
    return MoveSpec(name, std::nullopt, MoveSpec::Kind::transition, std::nullopt, from, to, std::nullopt, 4, 24,
                    std::nullopt, false, std::nullopt, false, {});
}

// Sitting is the base pose; standing and lying are reached by transitions from it. Eight moves
// play on the base pose alone.
const QStringList sittingMoves{QStringLiteral("lookAround"), QStringLiteral("chatter"), QStringLiteral("knead"),
                               QStringLiteral("earScratch"), QStringLiteral("sneeze"),  QStringLiteral("batPaw"),
                               QStringLiteral("yawn"),       QStringLiteral("blink")};

// Teaching "jump" alone from this profile gives four steps on a pet without a standing picture:
// pose:stand, the transitions standUp and sitDown, and the jump. Many expected maps and step
// counts below follow from this, so a move or transition added here can change them.
GenerationProfile testProfile(std::optional<qint64> concurrency)
{
    GenerationProfile profile;
    profile.basePose = GenerationProfile::PoseSpec(QStringLiteral("sit"), LocalizedText{{QStringLiteral("en"), QStringLiteral("Sitting")}}, {});
    // The pose "sleep" belongs to none of the moves below, so no choice taught in these tests asks
    // for it.
    profile.poses = {GenerationProfile::PoseSpec(QStringLiteral("stand"), std::nullopt, {}),
                     GenerationProfile::PoseSpec(QStringLiteral("lie"), std::nullopt, {}),
                     GenerationProfile::PoseSpec(QStringLiteral("sleep"), std::nullopt, {})};
    profile.moves = {transition(QStringLiteral("standUp"), QStringLiteral("sit"), QStringLiteral("stand")),
                     transition(QStringLiteral("sitDown"), QStringLiteral("stand"), QStringLiteral("sit")),
                     transition(QStringLiteral("lieDown"), QStringLiteral("sit"), QStringLiteral("lie")),
                     transition(QStringLiteral("getUp"), QStringLiteral("lie"), QStringLiteral("sit")),
                     onePlay(QStringLiteral("jump"), QStringLiteral("stand")),
                     onePlay(QStringLiteral("lieIdle"), QStringLiteral("lie"), MoveSpec::Kind::loop)};
    // These need the base pose and nothing else, so each can start as soon as the job opens and
    // the limit has room.
    for (const QString& name : sittingMoves)
        profile.moves.push_back(onePlay(name, QStringLiteral("sit")));
    // Both packs are for cats. A pet tagged as a dog therefore finds nothing to learn here, and
    // the guard tests use that for the species refusal.
    profile.packs = {GenerationProfile::PackSpec(QStringLiteral("sitting"), LocalizedText{{QStringLiteral("en"), QStringLiteral("Sitting")}},
                                                 std::nullopt, QStringLiteral("cat"),
                                                 {QStringLiteral("lookAround"), QStringLiteral("chatter")}, std::nullopt),
                     GenerationProfile::PackSpec(QStringLiteral("standing"), LocalizedText{{QStringLiteral("en"), QStringLiteral("Standing")}},
                                                 std::nullopt, QStringLiteral("cat"), {QStringLiteral("jump")}, std::nullopt)};
    // Passed on unchanged, so an empty value or zero reaches the forge, which has to make a usable
    // limit of it.
    profile.concurrency = concurrency;
    return profile;
}

// The prefix marks a choice as a single move. "move:jump" asks for that move, while a bare
// "sitting" names a pack of the profile.
QStringList moveChoices(const QStringList& moves)
{
    QStringList choices;
    for (const QString& move : moves)
        choices << QStringLiteral("move:") + move;
    return choices;
}

Species species(const QString& id)
{
    return Species(id, QStringLiteral("🐾"), Species::Group::catsAndDogs, Species::Body::quadruped,
                   LocalizedText{{QStringLiteral("en"), id}}, std::nullopt, 0.5, std::nullopt);
}

QByteArray picture()
{
    // The figure fills columns 20 to 43 and rows 16 to 55, 24 by 40 pixels, and the rest is
    // transparent. The same picture serves as the still and as the picture of each pose in the
    // setup.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 16; y < 56; ++y)
        for (int x = 20; x < 44; ++x)
            image.setPixel(x, y, qRgba(40, 40, 40, 255));
    return pngBytes(image);
}

// What a captured analytics event was.
struct Captured {
    QString event;
    QVariantMap properties;
};

// ---- the world of one test ----

// How the pet is made and the forge is set.
struct Setup {
    // The defaults make a demo pet in demo mode, which passes the guards of teach. Tests name just
    // the fields they change, and designated initializers must follow the order of declaration, so
    // a new field's place matters to them.
    std::vector<QString> tags{QStringLiteral("pet"), QStringLiteral("demo")};
    QStringList poses{}; // pose pictures the pet's look has
    std::optional<qint64> concurrency = 6;
    bool demoMode = true;
    std::optional<QStringList> moveSpecies{};
    QByteArray savedJobs{}; // "training.json" before the forge starts, when not empty
};

// A Shelf on a temporary data folder, Settings in a temporary file, one pet installed with one
// figure on the ledge, and a forge whose generator is the scripted one and whose sleeps run on
// virtual time.
class JobsWorld {
public:
    // Builds the world in the order the forge needs: settings, the package, its installation and
    // figure, the saved jobs, then the forge with its surroundings. When it returns, the forge's
    // upkeep is over and no teaching has been asked for.
    explicit JobsWorld(Setup setup = {}) : m_setup(std::move(setup))
    {
        settings.setValue(QStringLiteral("demoMode"), m_setup.demoMode);
        const QString folder = temp.file(QStringLiteral("drawn"));
        writeTestFile(folder + QStringLiteral("/look/still.png"), picture());
        ObjectManifest manifest = ObjectManifest::pet(pet, LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")}},
                                                      QStringLiteral("sit"), 0.5, 0.1);
        manifest.tags = m_setup.tags;
        // The manifest may come with poses of its own. Clearing them leaves the look with exactly
        // those of the setup, and several tests depend on a pose being absent.
        manifest.look.poses.clear();
        for (const QString& pose : m_setup.poses) {
            const QString path = QStringLiteral("look/poses/") + pose + QStringLiteral(".png");
            writeTestFile(folder + u'/' + path, picture());
            manifest.look.poses[pose] = path;
        }
        ObjectPackage(folder, manifest).save();
        shelf.install(folder);
        figure = shelf.place(pet);
        // Written before the forge is built, so that it finds the file when it starts and the
        // saved jobs are there once the constructor has ended.
        if (!m_setup.savedJobs.isEmpty())
            writeTestFile(data + QStringLiteral("/training.json"), m_setup.savedJobs);

        PetForge::Environment environment;
        // Each sleep of the forge, and through it each wait of the generator, ends up on the
        // virtual clock. No test has to wait for scripted seconds in real time.
        environment.sleep = [this](double seconds, std::stop_token stop) { return time.sleep(seconds, std::move(stop)); };
        // The same generator is handed out whatever the flag says, so its counts cover the whole
        // life of the world, over several jobs and openings.
        environment.makeGenerator = [this](bool) -> std::shared_ptr<PetGenerator> { return generator; };
        environment.capture = [this](const QString& event, const QVariantMap& properties) {
            events.push_back(Captured{event, properties});
        };
        environment.scheduleBackUp = [this](const ObjectID& id) { backUps.push_back(id); };
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        environment.moveSpecies = [species = m_setup.moveSpecies] { return species; };
        environment.loadProfile = [concurrency = m_setup.concurrency] { return testProfile(concurrency); };
        // The uptime stands still at 100, the same value the bubbles get. Running the virtual
        // clock does not move it.
        environment.uptime = [] { return 100.0; };
        // The environment holds plain pointers to members of this world. They are declared before
        // the forge and so are destroyed after it.
        environment.bubbles = &bubbles;
        environment.scope = &scope;
        environment.petFiles = &petFiles;
        environment.species = &catalog;
        forge = std::make_unique<PetForge>(shelf, settings, data, std::move(environment));
        // The two need each other, so this link is closed once the forge exists and before any
        // event is handled in which the generator could use it.
        generator->forge = forge.get();
        // The forge's own work at the start is finished first, so that the events, decodes and
        // sleeps a test looks at come from what the test did.
        time.runUntil([this] { return forge->upkeepDone(); });
    }

    ~JobsWorld()
    {
        // A job still running is stopped and allowed to end before the forge goes.
        if (forge->hasTask(pet))
            forge->cancel(pet);
        // Suspended coroutines refer to the clock, the generator and the forge. They have to
        // finish while these members still exist, also when a failed assertion has ended the test
        // in mid-job.
        time.runToEnd();
    }

    // A copy, or nothing when the pet has no job. Tests keep one as a snapshot and compare it with
    // a later one to show that the job was left alone.
    std::optional<PetForge::Job> job() const { return forge->job(pet); }

    State stateOf(const QString& step) const
    {
        // Kept in a named variable because the loop below runs over its steps. Looping over a
        // member of the temporary returned by job() would use it after its end.
        const std::optional<PetForge::Job> current = job();
        // Throwing fails the test with a clear message. A made-up state could match an expectation
        // by accident.
        if (!current)
            throw std::runtime_error("no job");
        for (const PetForge::Job::Step& s : current->steps)
            if (s.id == step)
                return s.state;
        throw std::runtime_error("no step " + step.toStdString());
    }

    // Empty when there is no job. Comparing the whole map also catches steps that should not be
    // there.
    std::map<QString, State> states() const
    {
        std::map<QString, State> all;
        if (const std::optional<PetForge::Job> current = job())
            for (const PetForge::Job::Step& s : current->steps)
                all[s.id] = s.state;
        return all;
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Captured& c : events)
            names << c.event;
        return names;
    }

    // The text of the figure's bubble under `key`, or none.
    std::optional<QString> bubble(const QString& key) const
    {
        for (const Bubble& b : bubbles.board().bubbles())
            if (b.owner == figure && b.key == key)
                return b.text;
        return std::nullopt;
    }

    // The job's run has ended and taken its task and token along.
    bool ended() const { return !forge->hasTask(pet) && !forge->token(pet); }
    // Stops as soon as the run has ended, whereas the clock's runToEnd goes on until nobody
    // sleeps. The assertion leaves just this helper, so after a failure the test itself goes on.
    void runToEnd() { ASSERT_TRUE(time.runUntil([this] { return ended(); })); }

    QByteArray savedJobs() const
    {
        // A missing file reads as empty. Checking that it does not contain the pet therefore
        // covers both a file without the job and no file at all.
        return QFileInfo::exists(forge->savedJobsPath()) ? readFile(forge->savedJobsPath()) : QByteArray();
    }

private:
    Setup m_setup;

public:
    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // data and settings paths lie in it, and it goes last, after everything that may still use its
    // files.
    TempFolder temp;
    QString data = temp.file(QStringLiteral("data"));
    ManualClock clock;
    Settings settings{temp.file(QStringLiteral("settings.conf"))};
    Shelf shelf{data, QString(), clock, settings};
    // Both species are known to the catalog, so a refusal of the dog comes from the lack of moves
    // for it and not from an unknown kind.
    SpeciesCatalog catalog{{species(QStringLiteral("cat")), species(QStringLiteral("dog"))}};
    PetFiles petFiles{PetFiles::Neighbours::of(shelf, clock, catalog)};
    Bubbles bubbles{[] { return 100.0; }};
    // Who is signed in, as the app's composer tells it; nobody until a test says.
    PersonScope scope;
    VirtualTime time;
    std::shared_ptr<ScriptedGenerator> generator = std::make_shared<ScriptedGenerator>(time);
    std::vector<Captured> events;
    std::vector<ObjectID> backUps;
    // The saved jobs written out as JSON in the tests name this same id. Changing it here alone
    // would leave them belonging to a pet that does not exist.
    const ObjectID pet{QStringLiteral("me/tofu-a1b2c3")};
    QUuid figure;
    // Declared last, so it is destroyed first, while everything its environment points to is still
    // alive.
    std::unique_ptr<PetForge> forge;
};

QString stateName(State state)
{
    // There is no default branch, so compilers can point out a state that is added later and has
    // no word here. The words make a failed comparison readable.
    switch (state) {
    case State::waiting:
        return QStringLiteral("waiting");
    case State::working:
        return QStringLiteral("working");
    case State::done:
        return QStringLiteral("done");
    case State::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace

// ---- running a job ----

struct LimitCase {
    const char* name;
    std::optional<qint64> concurrency;
    qint64 limit;
};

// All eight moves play on the base pose, so no step waits for another and the limit alone shapes
// the run.
TEST(PetForgeJobRun, StepsRunUnderTheProfileLimit)
{
    // A limit of six gives two waves and 20 seconds for the eight moves, a limit of one gives
    // eight waves and 80 seconds, and three gives waves of 3, 3 and 2, thus 30 seconds.
    for (const LimitCase& c : {LimitCase{"no limit in the profile: six", std::nullopt, 6},
                               LimitCase{"zero: one at a time", 0, 1}, LimitCase{"three", 3, 3}}) {
        SCOPED_TRACE(c.name);
        JobsWorld w({.concurrency = c.concurrency});
        w.forge->teach(w.pet, moveChoices(sittingMoves));
        ASSERT_TRUE(w.forge->hasTask(w.pet));
        w.runToEnd();

        EXPECT_EQ(w.generator->maxInFlight, c.limit);
        // Opening takes no virtual time, so the first wave starts at exactly 0 and the next at 10.
        // Counting the zeros shows that the forge fills its limit at once and does not merely stay
        // under it.
        qint64 atOnce = 0;
        for (const auto& [step, at] : w.generator->started)
            atOnce += at == 0 ? 1 : 0;
        EXPECT_EQ(atOnce, c.limit);
        EXPECT_EQ(qsizetype(w.generator->ended.size()), sittingMoves.size());
        // Ten seconds a step, in waves of the limit.
        EXPECT_DOUBLE_EQ(w.time.now(), 10.0 * std::ceil(double(sittingMoves.size()) / double(c.limit)));
        EXPECT_FALSE(w.job()) << "a finished job is removed";
    }
}

struct StartCase {
    const char* name;
    QStringList poses;   // in the pet's look
    QStringList choices; // taught
    std::map<QString, double> startsAt;
};

// The expected start times are the whole proof: 0 for steps whose poses are there, 30 for those
// that need the standing pose. Equality of the maps also rules out extra steps, such as drawing a
// pose the look already has.
TEST(PetForgeJobRun, MovesStartAsTheirPosesLand)
{
    const QString jump = QStringLiteral("move:jump");
    const std::vector<StartCase> cases{
        {"the base pose is there even when the look has no picture of it",
         {},
         moveChoices({QStringLiteral("jump"), QStringLiteral("lookAround")}),
         {{QStringLiteral("pose:stand"), 0},
          {QStringLiteral("move:lookAround"), 0},
          {QStringLiteral("move:standUp"), 30},
          {QStringLiteral("move:sitDown"), 30},
          {jump, 30}}},
        {"poses of the look are there from the start",
         {QStringLiteral("sit"), QStringLiteral("lie")},
         moveChoices({QStringLiteral("lieIdle"), QStringLiteral("jump")}),
         {{QStringLiteral("pose:stand"), 0},
          {QStringLiteral("move:lieDown"), 0},
          {QStringLiteral("move:getUp"), 0},
          {QStringLiteral("move:lieIdle"), 0},
          {QStringLiteral("move:standUp"), 30},
          {QStringLiteral("move:sitDown"), 30},
          {jump, 30}}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobsWorld w({.poses = c.poses});
        // The pose lands at 30 while the moves take 40, so those begun at 0 are still running
        // then. In the second case three are running and three more become ready, which just fits
        // the limit of six and lets all three start at 30.
        w.generator->steps[QStringLiteral("pose:stand")] = {30, std::nullopt};
        for (const auto& [step, at] : c.startsAt)
            if (step.startsWith(QStringLiteral("move:")))
                w.generator->steps[step] = {40, std::nullopt};
        w.forge->teach(w.pet, c.choices);

        // Halfway through the pose step, so its dependants are listed in the job but must not have
        // been called.
        w.time.runTo(15);
        EXPECT_EQ(w.stateOf(QStringLiteral("pose:stand")), State::working);
        EXPECT_EQ(w.stateOf(jump), State::waiting) << "a move waits for its pose";
        EXPECT_FALSE(w.generator->started.count(jump));

        w.runToEnd();
        EXPECT_EQ(w.generator->started, c.startsAt);
        EXPECT_FALSE(w.job());
    }
}

// Jump needs the standing pose and both transitions touch it, so the failure at 30 takes all three
// along. Look-around plays on the base pose and runs until 50, which shows that the job goes on
// with what does not depend on the failure.
TEST(PetForgeJobRun, AFailedPoseFailsItsPendingMovesAtOnce)
{
    JobsWorld w;
    const QString why = QStringLiteral("The pose came back empty.");
    w.generator->steps[QStringLiteral("pose:stand")] = {30, why};
    w.generator->steps[QStringLiteral("move:lookAround")] = {50, std::nullopt};
    const QStringList choices = moveChoices({QStringLiteral("jump"), QStringLiteral("lookAround")});
    w.forge->teach(w.pet, choices);

    w.time.runTo(30);
    const std::map<QString, State> atFailure{{QStringLiteral("pose:stand"), State::failed},
                                             {QStringLiteral("move:standUp"), State::failed},
                                             {QStringLiteral("move:sitDown"), State::failed},
                                             {QStringLiteral("move:jump"), State::failed},
                                             {QStringLiteral("move:lookAround"), State::working}};
    EXPECT_EQ(w.states(), atFailure);

    w.runToEnd();
    // The two are the pose and look-around. The three dependent moves are marked failed without a
    // call to the generator.
    EXPECT_EQ(w.generator->started.size(), 2u) << "moves of a failed pose never start";
    ASSERT_TRUE(w.job());
    EXPECT_EQ(w.job()->failure, why);
    EXPECT_EQ(w.stateOf(QStringLiteral("move:lookAround")), State::done);
    ASSERT_EQ(w.eventNames(), QStringList({QStringLiteral("moves_started"), QStringLiteral("moves_failed")}));
    EXPECT_EQ(w.events[1].properties.value(QStringLiteral("failed")).toLongLong(), 1) << "one failure: the pose";
    EXPECT_EQ(w.events[1].properties.value(QStringLiteral("packs")).toStringList(), choices);
    // A job that ends with failed steps is closed as not cancelled, and the pet is still backed
    // up, since other steps may have been learned.
    EXPECT_EQ(w.generator->closings, std::vector<bool>{false});
    EXPECT_EQ(w.backUps, std::vector<ObjectID>{w.pet});
    EXPECT_FALSE(w.bubble(QStringLiteral("training"))) << "a failed job shows no progress";
    EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8())) << "the failed job is kept";
}

struct FirstFailureCase {
    const char* name;
    double lookAroundFailsAt;
    double chatterFailsAt;
    QString expected;
};

TEST(PetForgeJobRun, TheFirstFailureToArriveIsTheJobsFailure)
{
    const QString lookAround = QStringLiteral("Looking around went wrong.");
    const QString chatter = QStringLiteral("Chattering went wrong.");
    // Look-around is listed first in both cases. The second case, with failures at 5 and 25, shows
    // that the order of arrival decides and not the order of the steps.
    for (const FirstFailureCase& c : {FirstFailureCase{"look-around first", 10, 20, lookAround},
                                      FirstFailureCase{"chatter first", 25, 5, chatter}}) {
        SCOPED_TRACE(c.name);
        JobsWorld w;
        w.generator->steps[QStringLiteral("move:lookAround")] = {c.lookAroundFailsAt, lookAround};
        w.generator->steps[QStringLiteral("move:chatter")] = {c.chatterFailsAt, chatter};
        w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround"), QStringLiteral("chatter"), QStringLiteral("knead")}));
        w.runToEnd();

        ASSERT_TRUE(w.job());
        EXPECT_EQ(w.job()->failure, c.expected);
        // Knead takes the default 10 seconds and succeeds, in the second case after chatter has
        // already failed at 5. One step's failure does not stop its independent neighbours.
        EXPECT_EQ(w.stateOf(QStringLiteral("move:knead")), State::done);
        ASSERT_EQ(w.eventNames().last(), QStringLiteral("moves_failed"));
        EXPECT_EQ(w.events.back().properties.value(QStringLiteral("failed")).toLongLong(), 2);
    }
}

TEST(PetForgeJobRun, AFinishedJobIsReportedBackedUpAndRemoved)
{
    JobsWorld w;
    // A pack and a single move together. The pack "sitting" stands for look-around and chatter, so
    // with knead the event has to report three moves, while `packs` keeps the two choices as they
    // were made.
    const QStringList choices{QStringLiteral("sitting"), QStringLiteral("move:knead")};
    w.forge->teach(w.pet, choices);
    ASSERT_TRUE(w.job());
    EXPECT_FALSE(w.job()->failure);
    EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8())) << "a started job is saved";
    w.runToEnd();

    ASSERT_EQ(w.eventNames(), QStringList({QStringLiteral("moves_started"), QStringLiteral("moves_finished")}));
    EXPECT_EQ(w.events[0].properties.value(QStringLiteral("packs")).toStringList(), choices);
    EXPECT_EQ(w.events[0].properties.value(QStringLiteral("moves")).toLongLong(), 3);
    EXPECT_EQ(w.events[1].properties.value(QStringLiteral("packs")).toStringList(), choices);
    // The finishing event carries the choices and nothing more. A property added to it has to be
    // allowed for here.
    EXPECT_EQ(w.events[1].properties.size(), 1);
    EXPECT_EQ(w.backUps, std::vector<ObjectID>{w.pet});
    EXPECT_EQ(w.generator->openings, 1);
    EXPECT_EQ(w.generator->closings, std::vector<bool>{false});
    EXPECT_FALSE(w.job());
    EXPECT_FALSE(w.savedJobs().contains(w.pet.rawValue.toUtf8())) << "the saved jobs lose the finished one";
    EXPECT_FALSE(w.bubble(QStringLiteral("training")));
}

struct ProgressCase {
    const char* name;
    QStringList choices;
    std::map<QString, double> seconds; // every step ends at its own moment; the first move as the second step
    // The texts stop one short of all steps, because the job and its bubble are gone once the last
    // one is done.
    QStringList texts;                 // the bubble after 0, 1, 2, … steps are done
};

// In both cases the pose ends at 10, and moves that need it add their own time: stand-up ends at
// 20, sit-down at 30, jump at 40. Look-around ends at 15 in the first case. With four steps, one
// done is 1.25 circles and shows one, two are 2.5 and show three, three are 3.75 and show four.
TEST(PetForgeJobRun, TheProgressBubbleFillsAsStepsAreDone)
{
    const std::vector<ProgressCase> cases{
        {"five steps",
         moveChoices({QStringLiteral("jump"), QStringLiteral("lookAround")}),
         {{QStringLiteral("pose:stand"), 10},
          {QStringLiteral("move:lookAround"), 15},
          {QStringLiteral("move:standUp"), 10},
          {QStringLiteral("move:sitDown"), 20},
          {QStringLiteral("move:jump"), 30}},
         {QStringLiteral("📖 ○○○○○"), QStringLiteral("📖 ●○○○○"), QStringLiteral("📖 ●●○○○"),
          QStringLiteral("📖 ●●●○○"), QStringLiteral("📖 ●●●●○")}},
        {"four steps: 1.25, 2.5 and 3.75 circles",
         moveChoices({QStringLiteral("jump")}),
         {{QStringLiteral("pose:stand"), 10},
          {QStringLiteral("move:standUp"), 10},
          {QStringLiteral("move:sitDown"), 20},
          {QStringLiteral("move:jump"), 30}},
         {QStringLiteral("📖 ○○○○○"), QStringLiteral("📖 ●○○○○"), QStringLiteral("📖 ●●●○○"),
          QStringLiteral("📖 ●●●●○")}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobsWorld w;
        for (const auto& [step, seconds] : c.seconds)
            w.generator->steps[step] = {seconds, std::nullopt};
        w.forge->teach(w.pet, c.choices);
        ASSERT_EQ(w.job()->steps.size(), c.seconds.size());

        for (qsizetype done = 0; done < c.texts.size(); ++done) {
            SCOPED_TRACE(done);
            // The job is checked first because it disappears with its last step. Waiting for an
            // exact count works because the steps end one by one, so each count is there to be
            // seen.
            ASSERT_TRUE(w.time.runUntil([&] { return w.job() && w.job()->doneCount() == done; }));
            EXPECT_EQ(w.bubble(QStringLiteral("training")), c.texts[done]);
            // The first step done is the pose, which is not announced. From the second on at least
            // one move has been learned.
            if (done >= 2)
                EXPECT_EQ(w.bubble(QStringLiteral("learned")), QStringLiteral("✨")) << "a learned move is announced";
            else
                EXPECT_FALSE(w.bubble(QStringLiteral("learned")));
        }
        w.runToEnd();
        EXPECT_FALSE(w.bubble(QStringLiteral("training"))) << "the bubble goes with the job";
    }
}

struct RefitCase {
    const char* name;
    QString choice;
    QString pose; // the pose step that puts a tall standing picture in
    bool refits;
};

TEST(PetForgeJobRun, LearningTheStandingPoseRefitsTheBox)
{
    for (const RefitCase& c : {RefitCase{"standing", QStringLiteral("move:jump"), QStringLiteral("stand"), true},
                               RefitCase{"lying", QStringLiteral("move:lieIdle"), QStringLiteral("lie"), false}}) {
        SCOPED_TRACE(c.name);
        JobsWorld w({.poses = {QStringLiteral("sit")}});
        // Read before teaching, as the height that the refit is measured against.
        const double before = w.shelf.templateFor(w.pet)->manifest.size.height;
        // Both steps put the same tall standing picture in; only learning "stand" refits.
        w.generator->steps[QStringLiteral("pose:") + c.pose] = {10, std::nullopt, QStringLiteral("stand")};
        // The counter may already stand above zero from setting up or from earlier tests, so the
        // test compares it with this value and not with zero.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        w.forge->teach(w.pet, {c.choice});
        w.runToEnd();
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "the poses are measured on a worker";

        ASSERT_FALSE(w.job()) << "the job finished";
        const ObjectPackage after = *w.shelf.templateFor(w.pet);
        // Makes sure that the tall picture arrived in both cases. Without it the lying case could
        // pass simply because nothing was installed.
        ASSERT_TRUE(after.manifest.look.poses.count(QStringLiteral("stand")));
        // The change has to exceed one percent of the old height, so that a rounding difference
        // does not pass for a refit.
        if (c.refits)
            EXPECT_GT(std::abs(after.manifest.size.height - before) / before, 0.01);
        else
            EXPECT_DOUBLE_EQ(after.manifest.size.height, before);
    }
}

// The opening fails at 3 seconds of virtual time. Unlike a failed step, this leaves all steps
// waiting, sends no "moves_failed" and asks for no back-up, but the job is kept and saved with its
// failure.
TEST(PetForgeJobRun, AFailedOpeningEndsTheJobBeforeAnyStep)
{
    JobsWorld w;
    const QString why = QStringLiteral("Sign in to teach your pet.");
    w.generator->openingFailure = why;
    w.generator->openingSeconds = 3;
    w.forge->teach(w.pet, moveChoices({QStringLiteral("jump")}));
    w.runToEnd();

    ASSERT_TRUE(w.job());
    EXPECT_EQ(w.job()->failure, why);
    for (const auto& [step, state] : w.states())
        EXPECT_EQ(stateName(state), QStringLiteral("waiting")) << step.toStdString();
    EXPECT_TRUE(w.generator->started.empty());
    EXPECT_TRUE(w.generator->closings.empty()) << "nothing was opened, so nothing is closed";
    EXPECT_EQ(w.eventNames(), QStringList{QStringLiteral("moves_started")});
    EXPECT_TRUE(w.backUps.empty());
    EXPECT_FALSE(w.bubble(QStringLiteral("training")));
    EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8()));
}

TEST(PetForgeJobRun, CancellingDuringAStepStopsEveryWrite)
{
    JobsWorld w;
    w.generator->steps[QStringLiteral("move:lookAround")] = {10, std::nullopt};
    w.generator->steps[QStringLiteral("move:chatter")] = {20, std::nullopt};
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround"), QStringLiteral("chatter"), QStringLiteral("knead")}));
    // At 5 none of the three steps is over, the shortest taking 10, so the cancel meets all of
    // them in their sleep.
    w.time.runTo(5);
    ASSERT_EQ(w.generator->inFlight, 3);

    QSignalSpy jobsChanged(w.forge.get(), &PetForge::jobsChanged);
    w.forge->cancel(w.pet);
    // The cancel may announce changes itself, so the count is taken right after it. From here on
    // it must not grow, neither from the ending steps nor from the teach call that is turned away
    // below.
    const int afterCancel = jobsChanged.count();
    EXPECT_TRUE(w.forge->hasTask(w.pet)) << "the task stays until it has ended";
    EXPECT_FALSE(w.forge->token(w.pet));

    w.forge->teach(w.pet, moveChoices({QStringLiteral("knead")}));
    EXPECT_FALSE(w.job()) << "teaching waits for the cancelled task to end";

    // Here the clock does not have to move. The stopped sleeps are resumed through the event loop,
    // throw, and let the run end and close the training as cancelled.
    w.runToEnd();
    EXPECT_EQ(jobsChanged.count(), afterCancel) << "no step changed after the cancel";
    EXPECT_TRUE(w.generator->ended.empty()) << "every step's wait was cut short";
    EXPECT_EQ(w.generator->inFlight, 0);
    EXPECT_EQ(w.generator->closings, std::vector<bool>{true});
    EXPECT_EQ(w.eventNames(), QStringList{QStringLiteral("moves_started")});
    EXPECT_TRUE(w.backUps.empty());
    EXPECT_FALSE(w.job());
    EXPECT_FALSE(w.bubble(QStringLiteral("training")));

    w.forge->teach(w.pet, moveChoices({QStringLiteral("knead")}));
    EXPECT_TRUE(w.forge->hasTask(w.pet)) << "once the follow-up has cleared the task, the pet can be taught";
    w.runToEnd();
    EXPECT_EQ(w.generator->ended.count(QStringLiteral("move:knead")), 1u);
}

// Its person signs out while the job runs and another signs in: the job is neither finished nor
// dropped, nothing is closed or backed up; it stays, interrupted and saved, through the other
// person's whole sitting, and goes on by itself when its own person signs in again.
TEST(PetForgeJobRun, AJobWhosePersonLeftWaitsInterruptedAndGoesOnAtTheirNextSignIn)
{
    JobsWorld w;
    // Signed in before teaching, so that the job belongs to this person and the later change of
    // person concerns it.
    w.scope.follow(QStringLiteral("user-a"));
    w.generator->steps[QStringLiteral("move:chatter")] = {30, std::nullopt};
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround"), QStringLiteral("chatter")}));
    // Look-around ended at 10 and chatter runs until 30, so the change of person finds one step
    // done and one under way.
    w.time.runTo(15);
    ASSERT_EQ(w.stateOf(QStringLiteral("move:lookAround")), State::done);
    ASSERT_EQ(w.stateOf(QStringLiteral("move:chatter")), State::working);

    w.scope.follow(QStringLiteral("user-b"));
    ASSERT_TRUE(w.time.runUntil([&] { return w.ended(); }));
    ASSERT_TRUE(w.job()) << "the job is kept for its person";
    EXPECT_TRUE(w.job()->interrupted);
    EXPECT_FALSE(w.job()->failure);
    // The step that was cut short goes back to waiting, not to failed, so that it can be run again
    // when the job is taken up.
    EXPECT_EQ(w.stateOf(QStringLiteral("move:chatter")), State::waiting);
    EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8())) << "the saved jobs keep it";
    EXPECT_EQ(w.eventNames(), QStringList{QStringLiteral("moves_started")}) << "never reported finished";
    EXPECT_TRUE(w.generator->closings.empty()) << "the backend's job is left open to be taken up again";
    EXPECT_TRUE(w.backUps.empty());
    EXPECT_FALSE(w.bubble(QStringLiteral("training")));

    // The other person's sitting ends; signing in again as them takes nothing up.
    w.scope.follow(QString());
    w.scope.follow(QStringLiteral("user-b"));
    // Far longer than any step or opening here, so a job taken up for the wrong person would have
    // shown itself by a new task or opening.
    w.time.runTo(w.time.now() + 100);
    EXPECT_FALSE(w.forge->hasTask(w.pet));
    ASSERT_TRUE(w.job());
    EXPECT_TRUE(w.job()->interrupted);
    EXPECT_EQ(w.generator->openings, 1);

    w.scope.follow(QStringLiteral("user-a"));
    // Signing in need not start the job within the call, so the test lets the event loop run until
    // the task appears.
    ASSERT_TRUE(w.time.runUntil([&] { return w.forge->hasTask(w.pet); }));
    ASSERT_TRUE(w.job());
    EXPECT_FALSE(w.job()->interrupted);
    w.runToEnd();
    EXPECT_EQ(w.generator->openings, 2);
    // Two openings but one closing, as the first sitting left the training open. That closing is
    // not marked as cancelled.
    EXPECT_EQ(w.generator->closings, std::vector<bool>{false});
    EXPECT_EQ(w.eventNames().count(QStringLiteral("moves_finished")), 1);
    EXPECT_FALSE(w.job());
    EXPECT_FALSE(w.savedJobs().contains(w.pet.rawValue.toUtf8()));
}

// A kept job is its person's: the one it records, or for a job saved before jobs kept their
// person, the pet owner's by the owner rule (nobody's while the rule cannot tell yet). Only for
// them is it listed, continued or stopped; for anybody else Stop and Continue leave it as it was.
TEST(PetForgeJobRun, AKeptJobIsListedAndChangedOnlyForItsPerson)
{
    using Rule = std::optional<std::optional<bool>>; // none: no rule; then the rule's answer
    struct Case {
        const char* name;
        const char* saved;
        Rule rule;
        const char* signedIn;
        bool theirs;
    };
    // The two saved jobs differ only in the recorded person. Where one is recorded it outweighs
    // the rule, as the second case shows: the rule says yes to user-b, yet the job stays with
    // user-a.
    const char* ofA = R"([{"id": "me/tofu-a1b2c3", "packs": ["move:lookAround"], "person": "user-a"}])";
    const char* ofNobody = R"([{"id": "me/tofu-a1b2c3", "packs": ["move:lookAround"]}])";
    // An empty std::optional<bool>() turns into a Rule that is present and answers "not known
    // yet", while Rule() means that no rule is set. The two look alike but lead to different
    // results in the last two cases.
    const Case cases[] = {
        {"its person", ofA, std::optional<bool>(true), "user-a", true},
        {"another person, whose pet the rule says it is", ofA, std::optional<bool>(true), "user-b", false},
        {"nobody signed in", ofA, Rule(), "", false},
        {"no person kept, the pet's owner", ofNobody, std::optional<bool>(true), "user-b", true},
        {"no person kept, not the pet's owner", ofNobody, std::optional<bool>(false), "user-b", false},
        {"no person kept, the owner not known yet", ofNobody, std::optional<bool>(), "user-a", false},
        {"no person kept, a forge without accounts", ofNobody, Rule(), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobsWorld w({.savedJobs = QByteArray(c.saved)});
        w.scope.follow(QString::fromLatin1(c.signedIn));
        if (c.rule)
            w.forge->ruleOwners([answer = *c.rule](const ObjectPackage&) { return answer; });
        // job() finds the job whoever is signed in. Ownership shows in isPersons and personsJobs,
        // which are checked next.
        ASSERT_TRUE(w.job());
        EXPECT_EQ(w.forge->isPersons(w.pet), c.theirs);
        EXPECT_EQ(w.forge->personsJobs().size(), c.theirs ? 1u : 0u);
        if (!c.theirs) {
            const std::optional<PetForge::Job> before = w.job();
            w.forge->cancel(w.pet);
            w.forge->teach(w.pet, before->packs);
            // Anything that a wrongly accepted call had started would run to its end here, before
            // the comparison with the snapshot.
            w.time.runToEnd();
            EXPECT_EQ(w.job(), before) << "Stop and Continue leave it as it was";
            EXPECT_EQ(w.generator->openings, 0);
            EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8()));
            continue;
        }
        // Continuing is teaching the kept job's own choices again.
        w.forge->teach(w.pet, w.job()->packs);
        ASSERT_TRUE(w.forge->hasTask(w.pet));
        EXPECT_EQ(w.job()->person, QString::fromLatin1(c.signedIn)) << "the job records who took it up";
        w.forge->cancel(w.pet);
        w.runToEnd();
        EXPECT_FALSE(w.job());
    }
}

TEST(PetForgeJobRun, AResultThatArrivesAfterTheCancelChangesNothing)
{
    JobsWorld w;
    w.generator->steps[QStringLiteral("move:lookAround")] = {10, std::nullopt};
    w.generator->steps[QStringLiteral("move:chatter")] = {20, std::nullopt};
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround"), QStringLiteral("chatter")}));
    // The clock is stopped just before look-around ends at 10, so that the next wake-up can be
    // made by hand without delivering what it queues.
    w.time.runTo(9);
    // The look-around step comes back learned; the run has not taken its result yet.
    ASSERT_TRUE(w.time.wakeNext(10));
    ASSERT_EQ(w.generator->ended.count(QStringLiteral("move:lookAround")), 1u);
    // No settle lies between the wake-up and this cancel. The step has succeeded, but the forge
    // meets its result when the job is already cancelled and has to drop it.
    w.forge->cancel(w.pet);

    w.runToEnd();
    EXPECT_FALSE(w.bubble(QStringLiteral("learned"))) << "nothing is announced for a cancelled job";
    EXPECT_EQ(w.generator->closings, std::vector<bool>{true});
    EXPECT_EQ(w.eventNames(), QStringList{QStringLiteral("moves_started")});
    EXPECT_TRUE(w.backUps.empty());
}

// ---- teaching ----

namespace {

struct GuardCase {
    const char* name;
    Setup setup;
    // Compared directly with the job's failure, so an empty value also demands that a started job
    // has none.
    std::optional<QString> failure; // none: the job starts
};

} // namespace

// Each refused pet fails one check while the rest of its setup is in order, so the sentence shows
// which guard spoke. The dog lacks a pack in the profile, and the cat of the next case is left out
// by the list of species that have moves.
TEST(PetForgeTeach, GuardsRecordAFailedJobAfterReportingTheStart)
{
    const std::vector<QString> demoPet{QStringLiteral("pet"), QStringLiteral("demo")};
    const std::vector<QString> cat{QStringLiteral("pet"), QStringLiteral("cat")};
    const std::vector<QString> dog{QStringLiteral("pet"), QStringLiteral("dog")};
    const QStringList sit{QStringLiteral("sit")};
    const std::vector<GuardCase> cases{
        {"demo mode, a pet drawn for real", {.tags = cat, .poses = sit, .demoMode = true}, demoModeOnSentence},
        {"a demo pet outside demo mode", {.tags = demoPet, .poses = sit, .demoMode = false}, demoPetSentence},
        {"drawn before the base pose", {.tags = cat, .poses = {QStringLiteral("stand")}, .demoMode = false},
         olderStyleSentence},
        {"a species without moves", {.tags = dog, .poses = sit, .demoMode = false}, speciesSentence},
        {"a species the catalog leaves out",
         {.tags = cat, .poses = sit, .demoMode = false, .moveSpecies = QStringList{QStringLiteral("dog")}},
         speciesSentence},
        {"a demo pet in demo mode skips the species and style checks",
         {.tags = {QStringLiteral("pet"), QStringLiteral("demo"), QStringLiteral("dog")},
          .poses = {QStringLiteral("stand")},
          .demoMode = true},
         std::nullopt},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobsWorld w(c.setup);
        const QStringList choices = moveChoices({QStringLiteral("lookAround"), QStringLiteral("chatter")});
        w.forge->teach(w.pet, choices);

        // Checked without running any events, so teach has to report the start and record the job
        // before it returns, for refusals as well.
        ASSERT_FALSE(w.events.empty());
        EXPECT_EQ(w.events[0].event, QStringLiteral("moves_started"));
        EXPECT_EQ(w.events[0].properties.value(QStringLiteral("packs")).toStringList(), choices);
        EXPECT_EQ(w.events[0].properties.value(QStringLiteral("moves")).toLongLong(), 2);
        ASSERT_TRUE(w.job());
        EXPECT_EQ(w.job()->failure, c.failure);
        EXPECT_EQ(w.job()->name, QStringLiteral("Tofu"));
        EXPECT_EQ(w.job()->packs, choices);
        EXPECT_FALSE(w.job()->interrupted);
        EXPECT_TRUE(w.savedJobs().contains(w.pet.rawValue.toUtf8()));
        if (c.failure) {
            EXPECT_FALSE(w.forge->hasTask(w.pet));
            EXPECT_FALSE(w.forge->token(w.pet));
            EXPECT_FALSE(w.bubble(QStringLiteral("training")));
            for (const auto& [step, state] : w.states())
                EXPECT_EQ(stateName(state), QStringLiteral("waiting")) << step.toStdString();
            // A refused job has no task to wait for, so the clock is run dry instead. After that,
            // zero openings shows that nothing was started behind the refusal.
            w.time.runToEnd();
            EXPECT_EQ(w.generator->openings, 0);
        } else {
            EXPECT_TRUE(w.forge->hasTask(w.pet));
            EXPECT_TRUE(w.forge->token(w.pet));
            EXPECT_EQ(w.bubble(QStringLiteral("training")), QStringLiteral("📖 ○○○○○"));
            w.runToEnd();
            EXPECT_EQ(w.generator->ended.size(), 2u);
        }
    }
}

TEST(PetForgeTeach, TheBasePlateIsMadeFromTheStillOnAWorker)
{
    struct Case {
        const char* name;
        bool visibleStill;
    };
    for (const Case& c : {Case{"a still with a pet on it", true}, Case{"a still with nothing visible", false}}) {
        SCOPED_TRACE(c.name);
        JobsWorld w({.tags = {QStringLiteral("pet"), QStringLiteral("cat")}, .poses = {QStringLiteral("sit")},
                     .demoMode = false});
        const QString root = w.shelf.templateFor(w.pet)->root();
        // The still is replaced in the installed package after the world is built, so the forge
        // first meets the empty picture when it makes the plate.
        if (!c.visibleStill) {
            QImage clear(64, 64, QImage::Format_ARGB32);
            clear.fill(Qt::transparent);
            writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(clear));
        }
        const QString plate = root + u'/' + GenerationFiles::plate(QStringLiteral("sit"));
        const qint64 decodedHere = Raster::mainThreadDecodes();
        w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround")}));
        ASSERT_TRUE(w.job());
        // Teach cannot know yet that the still is empty, so even in the second case the job starts
        // without a failure and gets it later.
        EXPECT_FALSE(w.job()->failure) << "the still is read after teach has returned";
        // Either outcome ends the wait. The plate is looked for as soon as it appears, while the
        // job is still running.
        ASSERT_TRUE(w.time.runUntil([&] { return QFileInfo::exists(plate) || (w.job() && w.job()->failure); }));
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
        if (c.visibleStill) {
            EXPECT_TRUE(QFileInfo::exists(plate));
            w.runToEnd();
            EXPECT_EQ(w.generator->openings, 1);
        } else {
            // Refused before the job opens: failed, nothing written, nothing sent.
            EXPECT_FALSE(QFileInfo::exists(plate));
            w.runToEnd();
            EXPECT_EQ(w.generator->openings, 0);
            ASSERT_TRUE(w.job());
            EXPECT_TRUE(w.job()->failure);
        }
    }
}

TEST(PetForgeTeach, NothingToLearnRecordsNothing)
{
    JobsWorld w({.poses = {QStringLiteral("sit"), QStringLiteral("stand")}});
    // One unknown pack and one unknown move. Neither gives a step, and a job without steps is not
    // recorded, reported or saved.
    w.forge->teach(w.pet, {QStringLiteral("no-such-pack"), QStringLiteral("move:no-such-move")});
    EXPECT_FALSE(w.job());
    EXPECT_TRUE(w.events.empty());
    EXPECT_FALSE(w.forge->hasTask(w.pet));
    EXPECT_FALSE(QFileInfo::exists(w.forge->savedJobsPath()));
}

TEST(PetForgeTeach, APetBeingRedrawnIsNotTaught)
{
    JobsWorld w;
    w.forge->setRedrawing(w.pet, true);
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround")}));
    // Relearning is turned away by the same mark as teaching. Neither call leaves a failed job
    // behind, unlike the refusals of the guards.
    w.forge->relearn(QStringLiteral("sitting"), w.pet);
    EXPECT_FALSE(w.job());
    EXPECT_FALSE(w.forge->hasTask(w.pet));
    EXPECT_FALSE(w.forge->token(w.pet));
    EXPECT_TRUE(w.events.empty());
    EXPECT_FALSE(QFileInfo::exists(w.forge->savedJobsPath()));

    w.forge->setRedrawing(w.pet, false);
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround")}));
    EXPECT_TRUE(w.forge->hasTask(w.pet)) << "once the redraw is over, teaching works";
}

TEST(PetForgeTeach, ARunningJobIsLeftAloneWhateverIsAsked)
{
    JobsWorld w;
    w.forge->teach(w.pet, moveChoices({QStringLiteral("lookAround")}));
    // The job and its token are copied before the further calls. An unchanged token shows that the
    // run was not replaced by another with the same look.
    const std::optional<PetForge::Job> running = w.job();
    const std::optional<QUuid> token = w.forge->token(w.pet);
    w.forge->teach(w.pet, moveChoices({QStringLiteral("jump")}));
    w.forge->relearn(QStringLiteral("standing"), w.pet);
    EXPECT_EQ(w.job(), running);
    EXPECT_EQ(w.forge->token(w.pet), token);
    // The single event is the first "moves_started". The calls that were turned away must not
    // report a start.
    EXPECT_EQ(w.events.size(), 1u);
}

struct RelearnCase {
    const char* name;
    QString pack;
    // For a known pack this is the full set of its moves, and it has to show up both in the job
    // and in the context of each step.
    std::optional<QSet<QString>> replacing; // none: nothing happens
};

TEST(PetForgeTeach, RelearnMakesAPacksMovesAgain)
{
    for (const RelearnCase& c :
         {RelearnCase{"a pack of the profile", QStringLiteral("sitting"),
                      QSet<QString>{QStringLiteral("lookAround"), QStringLiteral("chatter")}},
          RelearnCase{"a pack the profile does not have", QStringLiteral("juggling"), std::nullopt}}) {
        SCOPED_TRACE(c.name);
        JobsWorld w;
        w.forge->relearn(c.pack, w.pet);
        if (!c.replacing) {
            EXPECT_FALSE(w.job());
            EXPECT_FALSE(w.forge->hasTask(w.pet));
            EXPECT_TRUE(w.events.empty());
            continue;
        }
        ASSERT_TRUE(w.job());
        EXPECT_EQ(w.job()->packs, QStringList{c.pack});
        EXPECT_EQ(w.job()->replacing, *c.replacing);
        w.runToEnd();
        // Each step sees the whole set and not just its own move, so look-around is also told that
        // chatter is being replaced.
        for (const QString& move : *c.replacing)
            EXPECT_EQ(w.generator->replacingSeen[QStringLiteral("move:") + move], *c.replacing)
                << "the step is told to make " << move.toStdString() << " from scratch";
    }
}

TEST(PetForgeTeach, AFailedJobReplacesAnInterruptedOneAndKeepsItsReplacingSet)
{
    // Just one of the pack's two moves is marked for replacement, so the checks can tell a set
    // that was kept from one built anew out of the pack.
    const QByteArray saved = R"([{"id": "me/tofu-a1b2c3", "packs": ["sitting"], "replacing": ["lookAround"]}])";
    JobsWorld w({.demoMode = false, .savedJobs = saved});
    ASSERT_TRUE(w.job());
    ASSERT_TRUE(w.job()->interrupted);

    // A demo pet outside demo mode: refused, and the refusal takes the interrupted job's place.
    w.forge->teach(w.pet, {QStringLiteral("sitting")});
    // Still one job: the refusal replaces the interrupted one and is not added beside it.
    ASSERT_EQ(w.forge->jobs().size(), 1u);
    EXPECT_EQ(w.job()->failure, demoPetSentence);
    EXPECT_FALSE(w.job()->interrupted);
    EXPECT_EQ(w.job()->replacing, QSet<QString>{QStringLiteral("lookAround")});

    // The mode is switched under a living forge, and the next teach has to go by the new value.
    // The replacing set passes from the saved job through the refused one to the job that runs.
    w.settings.setValue(QStringLiteral("demoMode"), true);
    w.forge->teach(w.pet, {QStringLiteral("sitting")});
    ASSERT_TRUE(w.forge->hasTask(w.pet));
    EXPECT_FALSE(w.job()->failure);
    EXPECT_EQ(w.job()->replacing, QSet<QString>{QStringLiteral("lookAround")});
    w.runToEnd();
    EXPECT_EQ(w.generator->replacingSeen[QStringLiteral("move:lookAround")], QSet<QString>{QStringLiteral("lookAround")});
}
