// The cloud generator's shared calls against the fake backend: the status long-poll of a step
// (its outcomes, the queue place it shows on the pet's job, its deadline and pacing on a test
// clock), the records it keeps in the settings, the plain download of a result and the plate
// made from a downloaded picture.

#include "CloudGeneratorWorld.h"
#include "HostileServer.h"

#include "pictures/Cutout.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <AsyncLimit.h>
#include <GenerationProfile.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <variant>

using namespace TarvelKit;
using Kind = CloudGenerator::Failure::Kind;

namespace {

// Fields that aren't given are left out of the object, not sent as null, so `pending()` is a reply
// with a bare status. The wait has to take such a reply as "no place known".
QJsonObject pending(std::optional<int> queue = std::nullopt, std::optional<QString> startsAt = std::nullopt,
                    std::optional<int> progress = std::nullopt)
{
    QJsonObject o{{"status", "queued"}};
    if (queue)
        o["queue_position"] = *queue;
    if (startsAt)
        o["estimated_start_at"] = *startsAt;
    if (progress)
        o["progress"] = *progress;
    return o;
}

// A final reply with any status. The address is optional because a success without one has to be
// tested too, and a failure may carry one that must be ignored.
QJsonObject finished(const QString& status, std::optional<QString> url = std::nullopt)
{
    QJsonObject o{{"status", status}};
    if (url)
        o["url"] = *url;
    return o;
}

// What the job step showed after one reply.
struct Shown {
    // A copy of four fields of the job step, taken at one moment. `queue` is the current place and
    // may disappear again, while `queueStart` keeps the first place that was reported.
    std::optional<qint64> queue;
    std::optional<qint64> queueStart;
    std::optional<QDateTime> startsAt;
    std::optional<qint64> progress;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this overload through the type's namespace and uses it to print a mismatch
// readably; an unset field is shown as "-".
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    const auto number = [](const std::optional<qint64>& n) { return n ? std::to_string(*n) : std::string("-"); };
    return out << "{queue " << number(s.queue) << ", start " << number(s.queueStart) << ", at "
               << (s.startsAt ? s.startsAt->toString(Qt::ISODate).toStdString() : "-") << ", progress "
               << number(s.progress) << "}";
}

// The error must not be null, since rethrowing a null exception_ptr is undefined. Rethrowing is
// the way to get at the type behind the pointer; an exception of another type gives nullopt, which
// then fails the comparison with a Kind.
std::optional<Kind> failureKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudGenerator::Failure& f) {
        return f.kind();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CloudGenerator::Failure> generatorFailureOf(const std::exception_ptr& error)
{
    // Unlike failureKind, this accepts an outcome without an error, so the null pointer has to be
    // caught before the rethrow.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CloudGenerator::Failure& f) {
        // Returned as a copy, so the caller can look at the download details after the handler has
        // let go of the exception.
        return f;
    } catch (...) {
        return std::nullopt;
    }
}

// Kept in UTC. QDateTime compares moments and not their spelling, so a start given as 12:00 at
// +02:00 equals this one.
const QDateTime ten = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);

// ---- waiting for a step ----

struct WaitCase {
    const char* name;
    // Handed out in order, one for each status request, so the number of replies is also the
    // number of requests expected.
    std::deque<QJsonObject> replies;
    std::variant<QString, Kind> outcome; // the result address, or the failure
    std::vector<Shown> shown;            // the job step after each pending reply that changed it
};

} // namespace

TEST(CloudGeneratorWait, RepliesEndTheWaitOrShowTheQueueOnTheJobStep)
{
    const QString result = QStringLiteral("https://127.0.0.1:9/results/pose.png");
    // In the first case the step goes from place 7 to 4 to none. The start time is cleared as soon
    // as a reply leaves it out, and so is the progress, but queueStart stays 7. The final reply
    // adds no entry to `shown` in any case. A success counts only with an address that begins with
    // lower-case "https"; everything else ends as notDrawn, as the failed states do.
    for (const WaitCase& c : {
             WaitCase{"queue 7, then 4, then no place: the start keeps 7",
                      {pending(7, QStringLiteral("2026-01-02T10:00:00Z"), 0), pending(4, std::nullopt, 30), pending(),
                       finished("succeeded", result)},
                      result,
                      {Shown{7, 7, ten, 0}, Shown{4, 7, std::nullopt, 30}, Shown{std::nullopt, 7, std::nullopt, std::nullopt}}},
             WaitCase{"a start with fractional seconds is no start",
                      {pending(2, QStringLiteral("2026-01-02T10:00:00.5Z")), finished("succeeded", result)},
                      result,
                      {Shown{2, 2, std::nullopt, std::nullopt}}},
             WaitCase{"a start in another zone", {pending(1, QStringLiteral("2026-01-02T12:00:00+02:00")), finished("succeeded", result)},
                      result, {Shown{1, 1, ten, std::nullopt}}},
             WaitCase{"succeeded over http", {finished("succeeded", "http://127.0.0.1/pose.png")}, Kind::notDrawn, {}},
             WaitCase{"succeeded over HTTPS in capitals", {finished("succeeded", "HTTPS://127.0.0.1/pose.png")}, Kind::notDrawn, {}},
             WaitCase{"succeeded without a URL", {finished("succeeded")}, Kind::notDrawn, {}},
             WaitCase{"succeeded with no URL at all but a word", {finished("succeeded", "pose.png")}, Kind::notDrawn, {}},
             WaitCase{"failed after a place in the queue", {pending(3), finished("failed", result)}, Kind::notDrawn,
                      {Shown{3, 3, std::nullopt, std::nullopt}}},
             WaitCase{"cancelled", {finished("cancelled")}, Kind::notDrawn, {}},
             WaitCase{"abandoned", {finished("abandoned")}, Kind::notDrawn, {}},
         }) {
        SCOPED_TRACE(c.name);
        World w;
        // Made before the listener below is connected, so that changes from setting up the job
        // don't end up in the list.
        const QString key = w.stepKey();
        ASSERT_FALSE(key.isEmpty());
        w.backend.scriptStatus(QStringLiteral("step-1"), c.replies);
        std::vector<Shown> shown;
        // Takes a copy on each signal, since the step holds just its latest state. The step is
        // looked up by its key each time and skipped when it isn't there.
        QObject::connect(w.forge.get(), &PetForge::jobsChanged, [&] {
            if (const auto s = w.step(key))
                shown.push_back(Shown{s->queue, s->queueStart, s->startsAt, s->progress});
        });

        const auto outcome = run(w.generator->waitForStep(QStringLiteral("step-1"), w.pet, key, JobContext{}));
        // Guards the two branches below: failureKind would otherwise rethrow a null pointer if the
        // task had neither result nor error.
        ASSERT_TRUE(outcome.value || outcome.error);
        if (const QString* url = std::get_if<QString>(&c.outcome)) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(outcome.value->toString(), *url);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(failureKind(outcome.error), std::get<Kind>(c.outcome));
        }
        EXPECT_EQ(shown, c.shown);
        // An extra request here would mean that the wait went on after a final reply.
        EXPECT_EQ(w.rig.cloud.count(statusPath), qsizetype(c.replies.size()));
        // Every request asks the backend to hold it for 20 seconds.
        for (const FakeCloud::Request& r : w.rig.cloud.requests())
            EXPECT_EQ(r.json(), (QJsonObject{{"step_id", "step-1"}, {"wait", 20}}));
    }
}

// The wait can show its progress only when it knows both the pet and the step's key. Each round
// leaves out one of them and expects the job to stay exactly as it was.
TEST(CloudGeneratorWait, WithoutAPetAndAKeyNoJobStepChanges)
{
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "no pet" : "no key");
        World w;
        const QString key = w.stepKey();
        const std::optional<PetForge::Job> before = w.forge->job(w.pet);
        // The pending reply carries a place, a start and a progress, so it would certainly change
        // the step if the wait touched it.
        w.backend.scriptStatus(QStringLiteral("look"), {pending(9, QStringLiteral("2026-01-02T10:00:00Z"), 5),
                                                        finished("succeeded", "https://127.0.0.1/look.png")});
        // Connected after the step was made, so the count starts from zero for the wait alone.
        QSignalSpy changed(w.forge.get(), &PetForge::jobsChanged);
        const std::optional<ObjectID> pet = which == 0 ? std::nullopt : std::optional<ObjectID>(w.pet);
        const std::optional<QString> stepKey = which == 0 ? std::optional<QString>(key) : std::nullopt;
        const auto outcome = run(w.generator->waitForStep(QStringLiteral("look"), pet, stepKey, JobContext{}));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(w.forge->job(w.pet), before);
    }
}

TEST(CloudGeneratorWait, AStepStillPendingAfterFifteenMinutesTimesOut)
{
    World w;
    // Each request is held for 301 s: the fourth would start past the deadline.
    w.backend.onStatus = [&w](const QString&) { w.monotonic += 301; };
    // The test clock stands in for real time. The requests start at 0, 301 and 602 seconds; the
    // next would start at 903, past the 900 second deadline, so the wait gives up after three.
    const auto outcome = run(w.generator->waitForStep(QStringLiteral("slow"), std::nullopt, std::nullopt, JobContext{}));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(failureKind(outcome.error), Kind::timedOut);
    EXPECT_EQ(w.rig.cloud.count(statusPath), 3);
    EXPECT_TRUE(w.pauses.empty()); // held requests need no pause between them
}

TEST(CloudGeneratorWait, ABackendThatAnswersAtOnceIsAskedAboutOnceASecond)
{
    World w;
    // No hold at all: the clock moves only by the generator's own pauses.
    w.backend.scriptStatus(QStringLiteral("quick"), {pending(), pending(), pending(), finished("succeeded", "https://127.0.0.1/a")});
    // Each answer takes a quarter of a second on the test clock, so the generator pauses for the
    // remaining 0.75 to keep requests a second apart. Three pending replies mean three pauses;
    // none follows the final one.
    w.backend.onStatus = [&w](const QString&) { w.monotonic += 0.25; };
    const auto outcome = run(w.generator->waitForStep(QStringLiteral("quick"), std::nullopt, std::nullopt, JobContext{}));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(w.pauses, (std::vector<double>{0.75, 0.75, 0.75}));

    // Answering at once forever still ends at the deadline, after about one request a second.
    World eager;
    // Nothing is scripted for this step and the answers take no time on the clock, so each round
    // costs a full second of pause. Requests start at seconds 0 to 899, which makes 900, and at
    // 900 the deadline ends the wait.
    const auto timedOut = run(eager.generator->waitForStep(QStringLiteral("never"), std::nullopt, std::nullopt, JobContext{}));
    EXPECT_EQ(failureKind(timedOut.error), Kind::timedOut);
    EXPECT_EQ(eager.rig.cloud.count(statusPath), 900);
}

TEST(CloudGeneratorWait, StoppingEndsTheWaitWithCancellationAndErrorsPassUnchanged)
{
    World w;
    std::stop_source stop;
    // The stop comes while a request is held by the backend: it is aborted.
    w.rig.cloud.script(statusPath, {.delay = std::chrono::milliseconds(20000)});
    // Started without being run to its end, because the stop has to arrive while the request is
    // open.
    auto waiting = start(w.generator->waitForStep(QStringLiteral("held"), std::nullopt, std::nullopt,
                                                  JobContext{std::nullopt, {}, stop.get_token()}));
    // Without this wait the stop could come before anything was sent, and the test would cover the
    // "stopped before it starts" case twice.
    ASSERT_TRUE(spinUntil([&] { return w.rig.cloud.count(statusPath) == 1; }));
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return waiting->finished; }));
    EXPECT_TRUE(waiting->failedWith<CancellationError>());

    // Stopped before it starts: nothing is sent.
    w.rig.cloud.clearScripts();
    // The log still holds the aborted request, which would spoil the count of zero below. The stop
    // source isn't renewed: its token stays stopped for good, which is just what the next call
    // needs.
    w.rig.cloud.clearLog();
    const auto stopped = run(w.generator->waitForStep(QStringLiteral("held"), std::nullopt, std::nullopt,
                                                      JobContext{std::nullopt, {}, stop.get_token()}));
    EXPECT_TRUE(stopped.failedWith<CancellationError>());
    EXPECT_EQ(w.rig.cloud.count(statusPath), 0);

    // The backend's refusal and a reply that does not decode reach the caller as they are.
    w.rig.cloud.script(statusPath, {.status = 402, .body = R"({"error":"insufficient_coins"})", .times = 1});
    // The 402 arrives as the client's own CloudError and isn't turned into a generator Failure, so
    // the caller can still tell a lack of coins from a picture that didn't come out.
    EXPECT_EQ(run(w.generator->waitForStep(QStringLiteral("x"), std::nullopt, std::nullopt, JobContext{})).cloudError(),
              CloudError(CloudError::Kind::insufficientCoins));
    w.rig.cloud.script(statusPath, {.status = 200, .body = R"({"queue_position": 3})", .times = 1});
    EXPECT_TRUE(run(w.generator->waitForStep(QStringLiteral("x"), std::nullopt, std::nullopt, JobContext{}))
                    .failedWith<DecodeError>());
    // One request for each of the two calls: neither a refusal nor an unreadable reply is asked
    // again.
    EXPECT_EQ(w.rig.cloud.count(statusPath), 2);
}

// ---- records in the settings ----

TEST(CloudGeneratorRecords, StoredValuesOfAnotherShapeReadEmptyAndAreReplacedOnWrite)
{
    // Settings are kept outside the program and may hold anything. A value that can't be read as
    // the expected map counts as no records at all: reading it must not fail, and the next write
    // starts afresh.
    struct Case {
        const char* name;
        // A QVariant and not a text, so that values which aren't even strings, such as a number or
        // a list, can be stored.
        QVariant stored;
    };
    for (const Case& c : {Case{"not JSON", QStringLiteral("{ not json")}, Case{"a list", QStringLiteral("[\"a\"]")},
                          Case{"a number", 5}, Case{"a list of texts", QStringList{"a", "b"}},
                          Case{"a value that is no text", QStringLiteral(R"({"me/tofu-a1b2c3": 5})")},
                          Case{"an inner value that is no text", QStringLiteral(R"({"me/tofu-a1b2c3": {"pose:stand": 5}})")}}) {
        SCOPED_TRACE(c.name);
        World w;
        // Each bad value goes under all three keys, although they don't share one shape: the
        // training steps hold a map for each pet, the other two a single text.
        for (const QString& key : {CloudGenerator::openJobsKey(), CloudGenerator::lookKeysKey(),
                                   CloudGenerator::trainingStepsKey()})
            w.settings.setValue(key, c.stored);
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::lookKeysKey()), std::nullopt);
        EXPECT_TRUE(w.generator->savedSteps(w.pet).empty());

        w.generator->saveEntry(QStringLiteral("job-1"), w.pet.rawValue, CloudGenerator::openJobsKey());
        // Comparing the whole object shows that nothing of the old value was carried over into the
        // new one.
        EXPECT_EQ(QJsonDocument::fromJson(w.settings.string(CloudGenerator::openJobsKey()).value_or("").toUtf8()).object(),
                  (QJsonObject{{"me/tofu-a1b2c3", "job-1"}}));
        w.generator->rememberStep(QStringLiteral("s-1"), QStringLiteral("pose:stand"), w.pet);
        EXPECT_EQ(w.generator->savedSteps(w.pet), (std::map<QString, QString>{{"pose:stand", "s-1"}}));
    }
}

TEST(CloudGeneratorRecords, StepsAndEntriesPersistAndTheLastStepTakesThePetAlong)
{
    World w;
    // A second pet that uses the same step name, "pose:stand", so that records mixed up between
    // pets would show.
    const ObjectID other(QStringLiteral("me/miso-000001"));
    w.generator->rememberStep(QStringLiteral("s-1"), QStringLiteral("pose:stand"), w.pet);
    w.generator->rememberStep(QStringLiteral("s-2"), QStringLiteral("move:jump"), w.pet);
    w.generator->rememberStep(QStringLiteral("s-9"), QStringLiteral("pose:stand"), other);
    w.generator->rememberStep(QStringLiteral("s-3"), QStringLiteral("move:jump"), w.pet); // replaces s-2
    w.generator->saveEntry(QStringLiteral("key-a"), w.pet.rawValue, CloudGenerator::lookKeysKey());
    w.generator->saveEntry(QStringLiteral("key-b"), other.rawValue, CloudGenerator::lookKeysKey());
    // A nullopt value deletes the entry. The first pet's entry under the same settings key has to
    // survive this, which the reader checks below.
    w.generator->saveEntry(std::nullopt, other.rawValue, CloudGenerator::lookKeysKey());

    // Another settings object on the same file reads what was written.
    Settings again(w.settings.filePath());
    // A second generator over the reopened file. What it finds can only have come from the
    // settings, not from anything the first generator keeps in memory.
    CloudGenerator::Environment environment;
    environment.client = w.rig.client.get();
    environment.forge = w.forge.get();
    environment.settings = &again;
    CloudGenerator reader(std::move(environment));
    EXPECT_EQ(reader.savedSteps(w.pet), (std::map<QString, QString>{{"pose:stand", "s-1"}, {"move:jump", "s-3"}}));
    EXPECT_EQ(reader.savedSteps(other), (std::map<QString, QString>{{"pose:stand", "s-9"}}));
    EXPECT_EQ(reader.savedEntry(w.pet.rawValue, CloudGenerator::lookKeysKey()), QStringLiteral("key-a"));
    EXPECT_EQ(reader.savedEntry(other.rawValue, CloudGenerator::lookKeysKey()), std::nullopt);
    // Nothing was ever written under this key, so an entry here would mean that the kinds of
    // record leak into each other.
    EXPECT_EQ(reader.savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);

    // Forgetting an unknown key changes nothing; forgetting the last one removes the pet.
    w.generator->rememberStep(std::nullopt, QStringLiteral("move:none"), other);
    // This was the other pet's last step, so its whole entry goes. An empty map left behind would
    // make the comparison below fail, because that looks at the stored object and not at
    // savedSteps, which reads the same either way.
    w.generator->rememberStep(std::nullopt, QStringLiteral("pose:stand"), other);
    const QJsonObject stored =
        QJsonDocument::fromJson(w.settings.string(CloudGenerator::trainingStepsKey()).value_or("").toUtf8()).object();
    EXPECT_EQ(stored, (QJsonObject{{"me/tofu-a1b2c3", QJsonObject{{"pose:stand", "s-1"}, {"move:jump", "s-3"}}}}));
    w.generator->rememberStep(std::nullopt, QStringLiteral("pose:stand"), w.pet);
    w.generator->rememberStep(std::nullopt, QStringLiteral("move:jump"), w.pet);
    // Compared after parsing, so it doesn't matter whether an empty object or no value at all is
    // left in the settings.
    EXPECT_EQ(QJsonDocument::fromJson(w.settings.string(CloudGenerator::trainingStepsKey()).value_or("").toUtf8()).object(),
              QJsonObject());
}

// ---- downloads ----

TEST(CloudGeneratorDownload, APlainGetWithoutKeyOrBearer)
{
    World w;
    // The result lies in the fake backend's public storage, so the plain address is enough to
    // fetch it.
    w.rig.cloud.putObject(QStringLiteral("pet-media"), QStringLiteral("results/pose.png"), picture());
    const QUrl url = w.rig.client->publicURL(QStringLiteral("pet-media"), QStringLiteral("results/pose.png"));
    const auto outcome = run(w.generator->download(url, CloudGenerator::pictureResultLimit, {}));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(*outcome.value, picture());
    ASSERT_EQ(w.rig.cloud.requests().size(), 1);
    const FakeCloud::Request& sent = w.rig.cloud.requests().first();
    EXPECT_EQ(sent.method, "GET");
    // The client adds these headers to its calls to the backend. A result address comes out of a
    // reply, so the download must not carry the account's credentials to wherever it points.
    EXPECT_FALSE(sent.headers.contains("apikey"));
    EXPECT_FALSE(sent.headers.contains("authorization"));

    // An answer outside 2xx: nothing was drawn. Only a result that is gone for good is unusable;
    // a passing refusal may be asked again.
    for (const auto& [status, unusable] : std::vector<std::pair<int, bool>>{{404, true}, {410, true}, {500, false},
                                                                           {503, false}, {403, false}}) {
        SCOPED_TRACE(status);
        // Scripted for one answer at a time, so each status meets exactly one download and doesn't
        // reach into the next round.
        w.rig.cloud.script(QStringLiteral("storage/v1/object/public/pet-media/results/pose.png"),
                           {.status = status, .body = "{}", .times = 1});
        const auto failed = run(w.generator->download(url, CloudGenerator::pictureResultLimit, {}));
        EXPECT_EQ(failureKind(failed.error), Kind::notDrawn);
        const std::optional<CloudGenerator::Failure> failure = generatorFailureOf(failed.error);
        // The download details are present only for failures that come from a transfer, so they
        // have to be checked before the status is read from them.
        ASSERT_TRUE(failure && failure->download());
        EXPECT_EQ(failure->download()->status, status);
        // A caller may drop a result for good when this is true, so a 500, 503 or 403 must leave
        // it false: the picture may still be there on the next try.
        EXPECT_EQ(failure->resultUnusable(), unusable);
    }
    // No answer at all (the network manager tries a dropped GET twice) is a transfer failure.
    w.rig.cloud.script(QStringLiteral("storage/v1/object/public/pet-media/results/pose.png"), {.drop = true});
    // The drop has no `times`, so it also meets the network manager's own second attempt. The
    // error is the client's offline kind and not notDrawn, as nothing is known about the result
    // itself.
    EXPECT_EQ(run(w.generator->download(url, CloudGenerator::pictureResultLimit, {})).cloudError(), CloudError(CloudError::Kind::offline));
}

// The limit has to hold in both forms: an answer that announces its size up front, and one that
// just keeps sending, where the bytes have to be counted as they arrive.
TEST(CloudGeneratorDownload, AResultPastItsKindsLimitIsNotDrawnAndTheTransferStops)
{
    for (const HostileServer::Mode mode : {HostileServer::Mode::endless, HostileServer::Mode::announced}) {
        SCOPED_TRACE(mode == HostileServer::Mode::endless ? "endless" : "a terabyte announced");
        World w;
        HostileServer server(mode);
        const auto failed = run(w.generator->download(server.url("results/pose.png"), CloudGenerator::pictureResultLimit, {}));
        // The endless answer has no end of its own, so a finished task is itself the proof that
        // the transfer was cut off.
        ASSERT_TRUE(failed.finished);
        const std::optional<CloudGenerator::Failure> failure = generatorFailureOf(failed.error);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), Kind::notDrawn);
        ASSERT_TRUE(failure->download());
        EXPECT_TRUE(failure->download()->tooLarge);
        // Too large counts as unusable, like a 404 or a 410, although the server did answer.
        EXPECT_TRUE(failure->resultUnusable());
    }
}

TEST(CloudGeneratorDownload, StoppingAbortsTheTransfer)
{
    World w;
    w.rig.cloud.putObject(QStringLiteral("pet-media"), QStringLiteral("results/move.mp4"), "video");
    const QUrl url = w.rig.client->publicURL(QStringLiteral("pet-media"), QStringLiteral("results/move.mp4"));
    // Held far longer than the test waits: only an abort ends it in time.
    w.rig.cloud.script(QStringLiteral("storage/v1/object/public/pet-media/results/move.mp4"),
                       {.delay = std::chrono::milliseconds(25000)});
    std::stop_source stop;
    auto downloading = start(w.generator->download(url, CloudGenerator::videoResultLimit, stop.get_token()));
    // Makes sure that the transfer is really open before the stop, so that an abort is tested and
    // not an early return.
    ASSERT_TRUE(spinUntil([&] { return w.rig.cloud.requests().size() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(spinUntil([&] { return downloading->finished; }));
    EXPECT_TRUE(downloading->failedWith<CancellationError>());
    EXPECT_FALSE(downloading->value);

    // Already stopped: nothing is fetched.
    const auto stopped = run(w.generator->download(url, CloudGenerator::videoResultLimit, stop.get_token()));
    EXPECT_TRUE(stopped.failedWith<CancellationError>());
    // Still the one request from the first download: the stopped token is looked at before
    // anything is sent.
    EXPECT_EQ(w.rig.cloud.requests().size(), 1);
}

// ---- plates ----

namespace {

// Draws an opaque ellipse on a plain background, or the background alone when no subject is given.
// A transparent background gives a picture with margins, an opaque one a picture without.
QImage filled(int width, int height, QColor background, std::optional<QRect> subject = std::nullopt)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(background);
    if (subject) {
        QPainter painter(&image);
        // An outline would use the default black pen and add a second colour to the edge; without
        // it the figure is one flat colour inside its rectangle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 60, 30));
        painter.drawEllipse(*subject);
    }
    return image;
}

} // namespace

TEST(CloudGeneratorPlate, FittedIntoTheFrameAndCutOutOnlyWhenItHasNoMargins)
{
    // A transparent picture with a figure keeps its margins and is used as fitted.
    const QImage figure = filled(800, 600, Qt::transparent, QRect(300, 200, 200, 200));
    // The 800 × 600 picture is scaled by 1.28 to fill 1024 × 768, so the ellipse's centre at (400,
    // 300) lands on (512, 384), the pixel read below.
    const auto kept = run(CloudGenerator::plate(pngBytes(figure)));
    ASSERT_TRUE(kept.value);
    EXPECT_EQ(kept.value->size(), QSize(1024, 768));
    EXPECT_EQ(qAlpha(kept.value->pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(kept.value->pixel(512, 384)), 255);

    // A fully opaque square: fitting leaves transparent sides, so it is not cut.
    const auto square = run(CloudGenerator::plate(pngBytes(filled(500, 500, QColor(20, 120, 220)))));
    // The square is fitted to 768 × 768, which leaves (1024 - 768) / 2 = 128 transparent columns
    // on each side. Column 40 lies in that margin and column 512 in the picture, whose blue stays
    // because no cut-out ran.
    ASSERT_TRUE(square.value);
    EXPECT_EQ(square.value->size(), QSize(1024, 768));
    EXPECT_EQ(qAlpha(square.value->pixel(40, 384)), 0);
    EXPECT_EQ(qAlpha(square.value->pixel(512, 384)), 255);

    // A fully opaque 4:3 picture fills the frame and is cut out: its backdrop goes.
    const QImage scene = filled(1600, 1200, QColor(235, 235, 235), QRect(600, 400, 400, 400));
    // Scaled by 0.64, the figure covers columns 384 to 640 and rows 256 to 512. The pixel at (20,
    // 20) is therefore backdrop and (512, 384) is the middle of the figure.
    const auto cut = run(CloudGenerator::plate(pngBytes(scene)));
    ASSERT_TRUE(cut.value) << (cut.error ? "failed" : "");
    EXPECT_EQ(cut.value->size(), QSize(1024, 768));
    EXPECT_EQ(qAlpha(cut.value->pixel(20, 20)), 0);
    // Not compared with 255, since a cut-out may leave the figure's pixels slightly short of
    // opaque.
    EXPECT_GT(qAlpha(cut.value->pixel(512, 384)), 200);

    // An opaque 4:3 picture with nothing to tell apart: the cut-out's own failure.
    const auto blank = run(CloudGenerator::plate(pngBytes(filled(800, 600, QColor(90, 90, 90)))));
    EXPECT_TRUE(blank.failedWith<CutoutError>());
}

TEST(CloudGeneratorPlate, BytesThatAreNoPictureWithinTheLimitsAreUnreadable)
{
    // One row over the longest side allowed but a single pixel wide, so it is refused for its side
    // and not for its area, and the test needs little memory.
    QImage tall(1, Raster::maxSide + 1, QImage::Format_ARGB32);
    tall.fill(Qt::transparent);
    // Three ways to fail: no bytes at all, an error page in place of a picture, and a valid PNG
    // past the limit. They share one error type, which differs from the CutoutError of a picture
    // that was read but couldn't be cut.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("<html>not found</html>"), pngBytes(tall)}) {
        SCOPED_TRACE(bytes.left(16).toStdString());
        const auto outcome = run(CloudGenerator::plate(bytes));
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.failedWith<RasterError>());
    }
}

TEST(CloudGeneratorFailure, SentencesSayNothingWasCharged)
{
    // The exact sentences are fixed here because a person reads them: both have to say that
    // nothing was charged and that trying again is worthwhile.
    EXPECT_EQ(CloudGenerator::Failure(Kind::notDrawn).describe(),
              QStringLiteral("The picture didn't come out. Nothing was charged for it. Try again."));
    EXPECT_EQ(CloudGenerator::Failure(Kind::timedOut).describe(),
              QStringLiteral("That took too long. Nothing was charged for it. Try again."));
    // The two ways to ask for the text must agree, so that it doesn't matter which one a caller
    // shows.
    EXPECT_EQ(CloudGenerator::Failure(Kind::timedOut).message(), CloudGenerator::Failure(Kind::timedOut).describe());
}
