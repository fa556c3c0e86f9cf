#pragma once

// The app's one store of pet generation work: the training jobs of the user's pets (published to
// the pet pages, the Studio's job list and the training camp), the one running job task per pet and
// the token it runs under, the saved jobs file "training.json" that keeps unfinished jobs across
// launches, and the choice of generator ("demoMode" on: the demo generator, else the cloud one).
//
// Every write for a pet (step states, package replacements, the end of a job) first checks the
// token its job context carries against the forge's current one (`checkToken`): cancelling or
// restarting a pet removes or replaces the token, so an old task writes nothing more. Work outside
// a job (the start-up upkeep, a redraw) carries no token and passes.
//
// Start-up: the files of an older generation scheme are deleted, stale staging copies a crash left
// are swept, saved jobs are restored as interrupted jobs (nothing resumes by itself), then one
// main-thread upkeep task runs the recut migration hook and refits the box height of every pet.
//
// Main thread only, like the Shelf it works on.

#include "PetGenerator.h"
#include "PackageReplacement.h"
#include "world/PackageWriter.h"

#include <GenerationProfile.h>
#include <Look.h>
#include <ObjectID.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

class Bubbles;
class CloudAccount;
class Lives;
class PersonScope;
class PetFiles;
class PetForge;
class QJSEngine;
class QQmlEngine;
class Settings;
class Shelf;
struct PetCanvas;

namespace TarvelKit {
struct TrainingPlan;
class SpeciesCatalog;
}

// What the forge is built with besides the Shelf, the settings and the data folder. Every
// member may be left empty; the app fills those it has.
// (Declared outside the class so that its member defaults can serve as a default argument.)
struct PetForgeEnvironment {
    // A cancellable sleep (seconds); a QCoro timer when unset. Tests run it on virtual time.
    std::function<QCoro::Task<>(double seconds, std::stop_token stop)> sleep;
    // The generator for the setting: the demo one when `demo`; else the cloud generator the
    // cloud client registers. When unset, demo → DemoGenerator, else a generator whose
    // operations fail with the sign-in error.
    std::function<std::shared_ptr<PetGenerator>(bool demo)> makeGenerator;
    // Usage events (the app routes them to Analytics); nothing is sent when unset.
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // Asks for a cloud backup of a pet soon; nothing when unset.
    std::function<void(const TarvelKit::ObjectID&)> scheduleBackUp;
    // The user's preferred languages for names and titles; the app's when unset.
    std::function<QStringList()> preferredLanguages;
    // The species that can learn moves from the account's catalog; none → the built-in ["cat"].
    std::function<std::optional<QStringList>()> moveSpecies;
    // The recut migration, run first by the start-up upkeep; nothing when unset.
    std::function<QCoro::Task<>(PetForge&)> recut;
    // The renames of the package replacement; the real ones when unset.
    PackageReplacement::Renames renames;
    // Seconds of system uptime for bubble times; the bubble board's clock when unset.
    std::function<double()> uptime;
    // The generation profile; loadGenerationProfile when unset. Tests hand in their own, or
    // one that throws.
    std::function<TarvelKit::GenerationProfile()> loadProfile;
    // The bubble board the forge posts on; the shared one when unset.
    Bubbles* bubbles = nullptr;
    // Whose the jobs are: a job belongs to the person signed in when it started; the shared scope
    // when unset.
    PersonScope* scope = nullptr;
    // The lives of the placed pieces; none: no life is touched (a forge without a stage).
    Lives* lives = nullptr;
    // The pets' card and history files; the app's when unset.
    PetFiles* petFiles = nullptr;
    // The species catalog for desk heights; the shipped one when unset.
    const TarvelKit::SpeciesCatalog* species = nullptr;
    // Cuts a move video for installMove, taking MoveCut::cut's arguments; MoveCut::cut when unset.
    // Tests hold a cut here to see what waits for it.
    std::function<QCoro::Task<std::vector<MoveCut::Made>>(TarvelKit::GenerationProfile::MoveSpec spec, QString video,
                                                          PetCanvas canvas, TarvelKit::ObjectPackage package,
                                                          bool lenient, std::stop_token stop)>
        cut;
};

class PetForge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Job {
        enum class State { waiting, working, done, failed };

        struct Step {
            QString id;    // "pose:<name>" or "move:<name>"
            QString title; // the profile's title in the user's language, else the bare name
            State state = State::waiting;
            // Filled by the cloud step's status polling.
            std::optional<qint64> queue;
            std::optional<qint64> queueStart;
            std::optional<QDateTime> startsAt;
            std::optional<qint64> progress;

            bool operator==(const Step&) const = default;
        };

        TarvelKit::ObjectID id; // the pet
        QString name;           // the pet's display name
        QStringList packs;      // the choice ids the job was started with
        std::vector<Step> steps;
        std::optional<QString> failure; // why it could not run or what ended it
        bool interrupted = false;       // restored from the saved jobs file at start, or its person left
        QSet<QString> replacing;        // moves made again from scratch
        // Whose job it is: the person signed in when it started. Empty: nobody was, or the job was
        // saved before jobs kept their person; such a job is the pet owner's (see `isPersons`).
        QString person;
        // A training asked for it got no answer and may have been opened: it goes on only as a new,
        // paid one its person chooses (teach with `payAgain`); `failure` says so.
        bool mayBeOpen = false;

        qint64 doneCount() const;
        bool operator==(const Job&) const = default;
    };

    using Draft = PetDraft;

    using Environment = PetForgeEnvironment;

    PetForge(Shelf& shelf, Settings& settings, QString dataFolder, Environment environment = {},
             QObject* parent = nullptr);
    ~PetForge() override;

    static PetForge& shared();
    static PetForge* create(QQmlEngine*, QJSEngine*);

    // ---- paths ----
    const QString& dataFolder() const { return m_dataFolder; }
    QString savedJobsPath() const;  // <data>/training.json
    QString videosFolder() const;   // <data>/Videos
    // <data>/Videos/<folder name>; none for an id that names no safe folder.
    std::optional<QString> videosFolder(const TarvelKit::ObjectID& pet) const;

    // ---- published state ----
    const std::vector<Job>& jobs() const { return m_jobs; }
    const std::set<TarvelKit::ObjectID>& redrawing() const { return m_redrawing; }
    std::optional<Job> job(const TarvelKit::ObjectID& pet) const;
    bool hasTask(const TarvelKit::ObjectID& pet) const;
    std::optional<QUuid> token(const TarvelKit::ObjectID& pet) const;
    // What runs for the person signed in now, in one line (the two-person walk compares it with a
    // fresh start's): the jobs under way (a job whose person left waits, interrupted, for them)
    // and the looks being drawn again.
    QString personState() const;
    // The start-up upkeep is done (tests await `upkeepFinished`).
    bool upkeepDone() const { return m_upkeepDone; }

    // ---- whose the jobs are ----
    // A job is listed, taken up again, continued and stopped only for its person: the one it
    // records, or, for a job that records nobody, whoever the owner rule says the pet is of. A job
    // of another person stays as it is, interrupted, and waits for them, also across a restart.
    //
    // The owner rule: whether the pet is the signed-in person's, none while that cannot be told
    // yet (their list of pets has not come). Unset: every pet is (a forge without accounts).
    using Ownership = std::function<std::optional<bool>(const TarvelKit::ObjectPackage&)>;
    void ruleOwners(Ownership ownership);
    // The account store's rule (CloudAccount::ownership), asked again whenever who is signed in or
    // the list of their pets changes.
    void followAccount(CloudAccount& account);
    // Who is signed in, or what is known of their pets, changed: the jobs waiting for them go on
    // once their pets are known, and the views ask `isPersons` again.
    void ownersChanged();
    // Whether the pet's job is the signed-in person's to see and change; true when it has none.
    bool isPersons(const TarvelKit::ObjectID& pet) const;
    // The jobs of the person signed in now, in the forge's order.
    std::vector<Job> personsJobs() const;
    // The person a job that their leaving interrupted waits for; none for any other pet.
    std::optional<QString> waitingFor(const TarvelKit::ObjectID& pet) const;

    // ---- store ----
    // Stops the pet's generation work and forgets its job; returns at once. The follow-up that
    // waits for the cancelled task removes its entry, after which the pet can be taught again.
    // Another person's job is left as it is, unless the pet itself leaves the Shelf: a removed
    // pet takes every job of it along (Shelf::uninstallFinished).
    Q_INVOKABLE void cancel(const TarvelKit::ObjectID& pet);
    // Throws TarvelKit::CancellationError when the context is stopped, or carries a token that
    // is no longer the pet's. Passes without a token.
    void checkToken(const TarvelKit::ObjectID& pet, const JobContext& context) const;
    // A move of the pet was learned anew: the running job stops replacing it.
    void noteRelearned(const QString& move, const TarvelKit::ObjectID& pet, const JobContext& context);
    // Writes "training.json"; a failure goes to the Shelf's problem slot. Never throws.
    void saveJobs();
    // The generator to use now ("demoMode").
    std::shared_ptr<PetGenerator> makeGenerator() const;
    // The generator of one side of the setting: the demo one when `demo`, else the cloud one.
    std::shared_ptr<PetGenerator> makeGenerator(bool demo) const;
    // A sleep through the injected sleeper (the demo's waits).
    QCoro::Task<> sleep(double seconds, std::stop_token stop) const;

    // ---- teaching ----
    // Starts a job for the pet with the chosen packs, or records a job that failed to start with
    // the sentence why. `replacing` empty: the pet's current job's set. The job records the person
    // signed in now. Another person's job is left as it is; the person's own job for a pet whose
    // owner cannot be told yet waits, as it stands, until it can. `payAgain`: the person chose a
    // new, paid training although one asked for earlier may have been opened (Job::mayBeOpen).
    //
    // Asked while the pet's moves are cut again or its look is drawn again, it waits and starts
    // once the pet is ready (teachWaits meanwhile), for the person who asked if they are still
    // here. Nothing starts, and nothing is kept as a failure, for a pet nobody may change while
    // nobody is signed in (its maker is away): its doors ask for a sign-in.
    void teach(const TarvelKit::ObjectID& pet, const QStringList& packs, const QSet<QString>& replacing = {},
               bool payAgain = false);
    // A teach the signed-in person asked while the pet was being recut or drawn again waits for it
    // to be ready (one another person asked is theirs, and not shown here).
    bool teachWaits(const TarvelKit::ObjectID& pet) const;
    // Makes the moves of one pack again from scratch.
    void relearn(const QString& pack, const TarvelKit::ObjectID& pet);
    // Seconds a choice of packs is expected to take (0 when nothing would be made).
    double estimatedSeconds(const QStringList& packs, const TarvelKit::Look& look) const;
    // The steps of a plan: its poses, then its moves, all waiting.
    std::vector<Job::Step> planSteps(const QStringList& poses, const QStringList& moves,
                                     const TarvelKit::GenerationProfile& profile) const;

    // ---- package changes ----
    // Every change of an installed pet package: made on a staged copy, validated, then swapped
    // in atomically, after the context's token checks, through the Shelf's door as `writer`
    // (the person's writes are refused for another account's pet before anything is staged).
    // Throws.
    void replacePackage(const TarvelKit::ObjectPackage& package, std::optional<PackageReplacement::VideoPair> video,
                        const PackageReplacement::Edit& edit, const JobContext& context, PackageWriter writer);
    // Cuts a generated move video against the pet's canvas and installs its clips as `writer`: a
    // job's move is the person's, a move cut again by the start-up recut the app's upkeep.
    QCoro::Task<> installMove(TarvelKit::GenerationProfile::MoveSpec move, QString video, TarvelKit::ObjectID pet,
                              bool lenient, std::optional<QString> keepVideoAt, JobContext context,
                              PackageWriter writer);

    // ---- guards and drafts ----
    std::optional<QString> demoMismatch(const TarvelKit::ObjectManifest& manifest) const;
    bool canLearnMoves(const TarvelKit::ObjectPackage& package) const;
    std::optional<QString> olderStyleProblem(const TarvelKit::ObjectManifest& manifest,
                                             const TarvelKit::GenerationProfile& profile) const;
    // Clamps to 0…1 and saves; throws when the pet is not on the Shelf or the save fails.
    void setTemperament(const TarvelKit::ObjectID& pet, double value);
    // Installs a drawn pet, places it on the ledge, writes its first history and asks for a
    // backup; answers its id. Throws when saving or installing fails.
    // The package is staged, and its pictures checked, on a worker.
    QCoro::Task<TarvelKit::ObjectID> installDraft(Draft draft, QString name, TarvelKit::PetCard card);
    // Keeps the pet's box height in step with its drawn poses. The poses are measured on a
    // worker; the height is written on the main thread when they come back.
    QCoro::Task<> fitBoxHeight(TarvelKit::ObjectID pet);

    // ---- bubbles ----
    void showTrainingProgress(const TarvelKit::ObjectID& pet);
    void clearTrainingBubbles(const TarvelKit::ObjectID& pet);
    void announceLearned(const QString& move, const TarvelKit::ObjectID& pet,
                         const TarvelKit::GenerationProfile& profile);

    // ---- for the generators and the redraw ----
    Shelf& shelf() const { return m_shelf; }
    Settings& settings() const { return m_settings; }
    const Environment& environment() const { return m_environment; }
    bool demoMode() const;
    QStringList preferredLanguages() const;
    void setRedrawing(const TarvelKit::ObjectID& pet, bool on);
    // The profile through the injected loader (throws as loadGenerationProfile does).
    TarvelKit::GenerationProfile generationProfile() const;
    // A pending cloud step's queue place, expected start and progress, shown on the pet's job step
    // `stepId` in place: `queue` and the other two as given (also when none); `queueStart` keeps
    // the largest place seen. Nothing changes when the pet has no job, the job no such step, or
    // the context's token is no longer the pet's. Defined beside the cloud generator.
    void annotateStep(const TarvelKit::ObjectID& pet, const QString& stepId, std::optional<qint64> queue,
                      std::optional<QDateTime> startsAt, std::optional<qint64> progress, const JobContext& context);

    // ---- recutting older moves (PetForgeRecut.cpp) ----
    // Brings every installed pet not stamped with the current cut version up to date: an adopted
    // pet takes the official look, any other has its poses grounded again on its canvas and its
    // learned moves cut again from their kept videos; then it is stamped. Every write is the app's
    // upkeep, through the Shelf's door. A pet in training or whose look is being drawn again is
    // left, unstamped, for a later start. Never fails; failures are logged. Run by the start-up
    // upkeep before the box heights are refitted.
    QCoro::Task<> recutOlderMoves();
    // Gives the pet the look of `official` (its four look items, size and look) through the
    // package replacement, as the recut's upkeep. Nothing when the pet is not on the Shelf; throws
    // the replacement's errors, also for an item `official` lacks.
    void takeOfficialLook(const TarvelKit::ObjectID& pet, const TarvelKit::ObjectPackage& official);
    // A pose placed again on the canvas at its ground line: the canvas picture and the still cut
    // from it, as PNG bytes.
    struct GroundedPose {
        QString name;
        QByteArray placed;
        QByteArray still;
    };
    // Every pose of the package with a readable plate, placed again on the canvas; poses without
    // one are left out. Decodes the plates: for a worker thread.
    static std::vector<GroundedPose> groundedPoses(const TarvelKit::ObjectPackage& package, const PetCanvas& canvas);
    // The edit that writes those poses: each one's canvas picture and still (and the look's still
    // for the base pose). Write errors are thrown.
    static void groundPoses(TarvelKit::ObjectPackage& staged, const std::vector<GroundedPose>& poses,
                            const TarvelKit::GenerationProfile& profile);

    // ---- redrawing and renaming (PetForgeRedraw.cpp) ----
    // Draws the pet's look again from its kept photos, swaps it in, records the change and
    // teaches the pet again the packs it knew. Returns quietly when the pet is training, already
    // being redrawn, gone, on the wrong side of demo mode or without photos; throws
    // AnotherAccountsPet for a pet the person here may not change (Shelf::mayChange), the profile's,
    // the drawing's and the swap's errors (the package then unchanged), and CancellationError
    // when `stop` is triggered before the swap.
    QCoro::Task<> redraw(TarvelKit::ObjectID pet, std::stop_token stop = {});
    // The swap of a redraw: the draft's look items, size, look and demo tag replace the pet's,
    // then the pet's kept videos go. Throws RasterError(unreadable) when the pet is gone,
    // AnotherAccountsPet when it is not the person's to change, else the replacement's errors.
    void replaceLook(const TarvelKit::ObjectID& pet, const Draft& draft);
    // The pet is no longer being redrawn: its mark and its bubbles go.
    void finishRedraw(const TarvelKit::ObjectID& pet);
    // Gives the pet a new name (trimmed, under "zh-Hans" and "en"); whether it has that name
    // afterwards. A failed save goes to the Shelf's problem slot.
    bool rename(const TarvelKit::ObjectID& pet, const QString& name);

signals:
    void jobsChanged();
    void redrawingChanged();
    void upkeepFinished();

private:
    // The one running job task of a pet: its stop source (cancel requests a stop) and the
    // callbacks waiting for its end (cancel's follow-up). `finished` is set, then the callbacks
    // run, when the job's coroutine returns.
    struct Task {
        std::stop_source stop;
        bool finished = false;
        std::vector<std::function<void()>> whenFinished;
        void finish();
    };

    QCoro::Task<> runUpkeep();
    // The upkeep's change of a pet's manifest: `changed` (the pet's package `before` with a new
    // manifest) is encoded on a worker, and the bytes are written through the Shelf's door only
    // when the pet is still as `before` had it, the bytes differ from its manifest file and can be
    // read again (no larger than the manifest limit). True when written.
    QCoro::Task<bool> upkeepManifest(TarvelKit::ObjectPackage before, TarvelKit::ObjectPackage changed);
    QCoro::Task<> runJob(QStringList poses, QStringList moves, QStringList packs, TarvelKit::Look look,
                         TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile, JobContext context);
    void setStepState(const TarvelKit::ObjectID& pet, const QString& step, Job::State state,
                      const JobContext& context);
    void dropJob(const TarvelKit::ObjectID& pet);
    // Cancel's work, whoever's the job is: the task stops, the token and every job of the pet go.
    void stopWork(const TarvelKit::ObjectID& pet);
    // The job's person left while it ran: it is kept as interrupted, saved, and taken up again
    // when that person signs in next.
    void waitForPerson(const TarvelKit::ObjectID& pet, const QString& person, const JobContext& context);
    // A person signed in, or their pets became known: their jobs that waited for them go on,
    // each once its pet's owner can be told.
    void resumeFor(const QString& person);
    // Whether the job is the signed-in person's; none while its pet's owner cannot be told yet.
    std::optional<bool> belongsHere(const Job& job) const;
    // The pet's recut or redraw is over: a teach that waited for it starts (on the next turn of
    // the event loop), for the person who asked if they are still the one signed in.
    void readyAgain(const TarvelKit::ObjectID& pet);
    // The waiting teach's packs and moves to make again, taken out of the wait (the redraw
    // teaches them with the moves it teaches again); none when nothing waits.
    struct WaitingTeach {
        QStringList packs;
        QSet<QString> replacing;
        QString person;
        bool payAgain = false;
    };
    std::optional<WaitingTeach> takeWaitingTeach(const TarvelKit::ObjectID& pet);
    PersonScope& personScope() const;
    void restore();
    void removeLegacyFiles();
    void setJobs(std::vector<Job> jobs);

    Shelf& m_shelf;
    Settings& m_settings;
    QString m_dataFolder;
    Environment m_environment;

    std::vector<Job> m_jobs;
    std::set<TarvelKit::ObjectID> m_redrawing;
    std::map<TarvelKit::ObjectID, std::shared_ptr<Task>> m_tasks;
    std::map<TarvelKit::ObjectID, QUuid> m_taskTokens;
    std::optional<TarvelKit::ObjectID> m_recutting; // the pet the start-up recut is working on
    bool m_upkeepDone = false;
    // The pet whose redraw is teaching it again: its own `teach` call passes the redraw refusal.
    std::optional<TarvelKit::ObjectID> m_reteaching;
    // The interrupted jobs whose person left while they ran, by pet: the person they wait for.
    std::map<TarvelKit::ObjectID, QString> m_waitingFor;
    // The waiting jobs whose person chose a new, paid training (teach with `payAgain`) while their
    // list of pets had not come: the choice goes on with the job when it comes.
    std::set<TarvelKit::ObjectID> m_waitingPaysAgain;
    // Teaches asked while their pet was being recut or drawn again, by pet.
    std::map<TarvelKit::ObjectID, WaitingTeach> m_whenReady;
    Ownership m_ownership;
};
