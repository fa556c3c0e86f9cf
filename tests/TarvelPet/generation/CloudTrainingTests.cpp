// Opening and closing a pet's training job with the generation service, on the fake backend's
// request log: which requests go out in which order and with what, which job the steps then run
// in, and what stays recorded for the next run.

#include "CloudGeneratorWorld.h"

#include "generation/AskedTraining.h"
#include "pictures/Raster.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Cut off the path by sent(), so that the tests read "train" or "job", and put in front of those
// same words to script the fake backend's replies.
const QString generatePrefix = QStringLiteral("functions/v1/api/generate/");

// The generation functions called, in order ("job", "finish", …), and their bodies.
struct Sent {
    // Filled side by side: calls[i] and bodies[i] belong to the same request, which lets a test
    // walk both by one index.
    QStringList calls;
    std::vector<QJsonObject> bodies;

    // Finds the first request of that name only. A call made twice, such as "status" in one of the
    // cases, has to be read by index instead. A name that was not called gives an empty object, so
    // a comparison with an expected body fails rather than reading out of range.
    QJsonObject body(const QString& call) const
    {
        const qsizetype at = calls.indexOf(call);
        return at < 0 ? QJsonObject() : bodies[size_t(at)];
    }
};

// Rebuilt from the fake cloud's whole log at each use, so it covers everything since the log was
// last cleared. Requests outside the generation functions are skipped and do not disturb the
// expected order.
Sent sent(const World& w)
{
    Sent s;
    for (const FakeCloud::Request& r : w.rig.cloud.requests()) {
        if (!r.path.startsWith(generatePrefix))
            continue;
        s.calls << r.path.mid(generatePrefix.size());
        s.bodies.push_back(r.json());
    }
    return s;
}

// One entry of a job reply's "steps". Kind and name together make the key a step is saved under:
// "pose" and "stand" become "pose:stand".
QJsonObject jobStep(const QString& id, const QString& kind, const QString& name, const QString& status)
{
    return QJsonObject{{"id", id}, {"kind", kind}, {"name", name}, {"status", status}};
}

// The packs sit inside "request", in the order given. One case relies on that order differing from
// the order asked for.
QJsonObject job(const QString& status, const QStringList& packs, const QJsonArray& steps = {})
{
    return QJsonObject{{"status", status}, {"request", QJsonObject{{"packs", QJsonArray::fromStringList(packs)}}},
                       {"steps", steps}};
}

// Without a URL the key is left out altogether, not set to null, as in the reply for a step that
// failed.
QJsonObject finishedStatus(const QString& status, std::optional<QString> url = std::nullopt)
{
    QJsonObject o{{"status", status}};
    if (url)
        o["url"] = *url;
    return o;
}

// A quote whose plan has neither poses nor moves means nothing is left to make, which is what
// keeps the opening from asking for a new job.
const QJsonObject emptyQuote{{"plan", QJsonObject{{"poses", QJsonArray{}}, {"moves", QJsonArray{}}}}};
const QJsonObject noneHad{{"poses", QJsonArray{}}, {"moves", QJsonArray{}}};

} // namespace

// One row of the opening table: the fields down to the quote set the world up, and the rest are
// compared after the opening. The rows use designated initialisers, which C++ requires in
// declaration order, so moving a field here breaks the rows that name it.
struct OpenCase {
    const char* name;
    QStringList packs;
    // Moves to be made again. A set that is not empty is expected to turn "redo" on in the
    // training request.
    QSet<QString> replacing{};
    std::optional<QJsonObject> recordedJob{}; // the recorded open job "job-9" and its reply
    // Step key to step id, as in "pose:stand" to "s-2": steps an earlier run started and left
    // saved.
    std::map<QString, QString> savedBefore{};
    // Replies by step id, handed to the fake backend before the opening starts.
    std::map<QString, std::deque<QJsonObject>> statuses{};
    // Left empty, the fake backend keeps the quote it already has.
    std::optional<QJsonObject> quote{};
    // Expected:
    QStringList calls;
    // The job that later steps would run in: "job-1" is the one newly trained here, "job-9" the
    // recorded one taken over.
    QString trainingJob;
    std::optional<QString> recordedAfter;
    // The whole map is compared, so a row that leaves this out expects no saved step at all.
    std::map<QString, QString> savedAfter{};
    QJsonObject have = noneHad; // sent with the quote and the new job
    // The account is refreshed once in the rows that train a new job, and not at all in those that
    // stay in "job-9".
    int refreshes = 0;
};

// Runs one opening per row in a fresh world and checks the request order, the job chosen, and the
// records left. A recorded job that is open with the same packs is simply taken over. Otherwise
// its steps are settled first and a quote then decides whether a new job is needed.
TEST(CloudTrainingOpen, RequestsFollowTheRecordedJobAndTheSavedSteps)
{
    const QStringList packs{QStringLiteral("standing"), QStringLiteral("sitting")};
    // The longest row, traced: "job-9" is open for "sitting" alone, so it is finished as
    // cancelled. Two single looks follow. The saved "s-2" has failed, so "pose:stand" leaves the
    // record; "s-5" has succeeded, so "move:jump" enters it. The quote and the new job are then
    // both told that "jump" is had. The step already reported as failed, "s-6", gets no look.
    for (const OpenCase& c : {
             OpenCase{.name = "no recorded job: one new job", .packs = packs, .calls = {"train"},
                      .trainingJob = "job-1", .recordedAfter = "job-1", .refreshes = 1},
             OpenCase{.name = "no recorded job while moves are made again", .packs = packs,
                      .replacing = {QStringLiteral("jump")}, .calls = {"train"}, .trainingJob = "job-1",
                      .recordedAfter = "job-1", .refreshes = 1},
             OpenCase{.name = "open with the same packs in another order: taken over",
                      .packs = packs,
                      .recordedJob = job("open", {"sitting", "standing"}),
                      .calls = {"job"}, .trainingJob = "job-9", .recordedAfter = "job-9"},
             OpenCase{.name = "open with other packs: cancelled, steps settled, quoted, trained",
                      .packs = packs,
                      .recordedJob = job("open", {"sitting"},
                                         {jobStep("s-5", "move", "jump", "submitted"),
                                          jobStep("s-6", "move", "standUp", "failed"),
                                          jobStep("s-7", "pose", "stand", "running")}),
                      .savedBefore = {{"pose:stand", "s-2"}},
                      .statuses = {{"s-2", {finishedStatus("failed")}}, {"s-5", {finishedStatus("succeeded", "https://x/y")}}},
                      .calls = {"job", "finish", "status", "status", "quote", "train"},
                      .trainingJob = "job-1",
                      .recordedAfter = "job-1",
                      .savedAfter = {{"move:jump", "s-5"}},
                      .have = QJsonObject{{"poses", QJsonArray{}}, {"moves", QJsonArray{"jump"}}},
                      .refreshes = 1},
             OpenCase{.name = "no longer open and nothing left to make: no new job",
                      .packs = packs,
                      .recordedJob = job("done", {"sitting", "standing"}, {jobStep("s-3", "pose", "stand", "succeeded")}),
                      .statuses = {{"s-3", {finishedStatus("succeeded", "https://x/y")}}},
                      .quote = emptyQuote,
                      .calls = {"job", "status", "quote"},
                      .trainingJob = "job-9",
                      .recordedAfter = "job-9",
                      .savedAfter = {{"pose:stand", "s-3"}},
                      .have = QJsonObject{{"poses", QJsonArray{"stand"}}, {"moves", QJsonArray{}}}},
             OpenCase{.name = "no longer open with something left: a new job",
                      .packs = packs,
                      .recordedJob = job("cancelled", {"sitting"}),
                      .calls = {"job", "quote", "train"},
                      .trainingJob = "job-1",
                      .recordedAfter = "job-1",
                      .refreshes = 1},
         }) {
        SCOPED_TRACE(c.name);
        World w;
        if (c.recordedJob) {
            // The job has to be known on both sides: the settings entry makes the opening ask for
            // it, and the backend's copy answers. With the entry alone the answer would be
            // "not_found", which takes another path.
            w.generator->saveEntry(QStringLiteral("job-9"), w.pet.rawValue, CloudGenerator::openJobsKey());
            w.backend.jobs[QStringLiteral("job-9")] = *c.recordedJob;
        }
        // The map runs from key to id while rememberStep takes the id first, hence the swapped
        // arguments.
        for (const auto& [key, id] : c.savedBefore)
            w.generator->rememberStep(id, key, w.pet);
        for (const auto& [id, replies] : c.statuses)
            w.backend.scriptStatus(id, replies);
        if (c.quote)
            w.backend.quote = *c.quote;
        // The opening is told what the pet has through this look, so it is read from the shelf's
        // own package and not made up.
        const Look look = w.shelf.templateFor(w.pet)->manifest.look;

        // The set of moves to replace is the second member of the context; the job token before it
        // is left empty because no job of the forge is running.
        const auto opened = run(w.generator->openTraining(c.packs, w.pet, look, profile(),
                                                          JobContext{std::nullopt, c.replacing, {}}));
        // Fatal on purpose: after a failed opening the checks below would only add noise about
        // requests that were not made.
        ASSERT_TRUE(opened.value) << "the opening failed";
        const Sent s = sent(w);
        EXPECT_EQ(s.calls, c.calls);
        EXPECT_EQ(w.generator->training()->job, c.trainingJob);
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), c.recordedAfter);
        EXPECT_EQ(w.generator->savedSteps(w.pet), c.savedAfter);
        EXPECT_EQ(w.refreshes, c.refreshes);

        // Checked for every row with a record, since asking after that job comes first whatever
        // its state turns out to be.
        if (c.recordedJob) {
            EXPECT_EQ(s.body("job"), (QJsonObject{{"job_id", "job-9"}}));
        }
        // The old job is closed as "cancelled", not "done", because it was still open when its
        // packs turned out to be different.
        if (c.calls.contains("finish")) {
            EXPECT_EQ(s.body("finish"), (QJsonObject{{"job_id", "job-9"}, {"status", "cancelled"}}));
        }
        // Walked by index because the cancelled row has two "status" calls and body() would show
        // only the first.
        for (qsizetype i = 0; i < s.calls.size(); ++i) {
            if (s.calls[i] == "status") { // a single look, without "wait"
                // Comparing the full key list also catches an extra field, so a request that asked
                // the backend to wait would fail here.
                EXPECT_EQ(s.bodies[size_t(i)].keys(), QStringList{"step_id"});
            }
        }
        // What the pet has is computed after the looks at the steps. A quote sent earlier would
        // miss a step that had just succeeded and offer it again.
        if (c.calls.contains("quote")) {
            EXPECT_EQ(s.body("quote"), (QJsonObject{{"packs", QJsonArray::fromStringList(c.packs)}, {"have", c.have}}));
        }
        if (c.calls.contains("train")) {
            EXPECT_EQ(s.body("train"), (QJsonObject{{"pet_id", "cloud-pet-1"},
                                                    {"packs", QJsonArray::fromStringList(c.packs)},
                                                    {"have", c.have},
                                                    {"redo", !c.replacing.isEmpty()}}));
        }
    }
}

// A finished job lists three succeeded steps, but only the one the pet still lacks may be picked
// up. Taking up the others would bring back pictures and clips that the look already holds.
TEST(CloudTrainingOpen, WhatThePetHasIsNotAskedFor)
{
    World w;
    // The pet has both poses and the clip of "jump": a job step for either is not resumed.
    Look look = w.shelf.templateFor(w.pet)->manifest.look;
    look.poses[QStringLiteral("sit")] = QStringLiteral("look/still.png");
    look.poses[QStringLiteral("stand")] = QStringLiteral("look/still.png");
    // A move can consist of several clips, so each clip of "jump" is added. Empty clips are
    // enough, since the test only needs their names to be present.
    for (const auto& clip : profile().move(QStringLiteral("jump"))->clips())
        look.clips.emplace(clip.name, Clip());
    w.generator->saveEntry(QStringLiteral("job-9"), w.pet.rawValue, CloudGenerator::openJobsKey());
    w.backend.jobs[QStringLiteral("job-9")] =
        job("done", {"sitting"}, {jobStep("s-1", "pose", "stand", "succeeded"), jobStep("s-2", "move", "jump", "succeeded"),
                                  jobStep("s-3", "move", "standUp", "succeeded")});
    // Only "s-3" gets a scripted status: "s-1" and "s-2" are covered by the look and need no
    // request.
    w.backend.scriptStatus(QStringLiteral("s-3"), {finishedStatus("succeeded", "https://x/y")});
    ASSERT_TRUE(run(w.generator->openTraining({"sitting"}, w.pet, look, profile(), JobContext{})).value);
    EXPECT_EQ(w.generator->savedSteps(w.pet), (std::map<QString, QString>{{"move:standUp", "s-3"}}));
    const QJsonObject have = sent(w).body("train")["have"].toObject();
    EXPECT_EQ(have["poses"].toArray(), (QJsonArray{"sit", "stand"}));
    // The settled step counts as had once it succeeded.
    EXPECT_EQ(have["moves"].toArray(), (QJsonArray{"jump", "standUp"}));
}

// Three failures at three depths: before any request, at the recorded job, and at the new one.
// Each block has a world of its own, so no record or log carries over.
TEST(CloudTrainingOpen, FailuresStopAtOnceAndLeaveTheRecord)
{
    {
        SCOPED_TRACE("the pet is not on the shelf");
        World w;
        const auto opened = run(w.generator->openTraining({"sitting"}, ObjectID(QStringLiteral("me/gone-000000")),
                                                          Look(), profile(), JobContext{}));
        // The missing pet is noticed before anything is sent, so an opening for it can neither
        // cancel a job nor spend.
        EXPECT_TRUE(opened.failedWith<RasterError>());
        EXPECT_TRUE(w.rig.cloud.requests().isEmpty());
    }
    {
        SCOPED_TRACE("the recorded job cannot be read now");
        World w;
        w.generator->saveEntry(QStringLiteral("job-9"), w.pet.rawValue, CloudGenerator::openJobsKey());
        w.generator->rememberStep(QStringLiteral("s-1"), QStringLiteral("pose:stand"), w.pet);
        // A 503 says nothing about the job itself, unlike "not_found", which lets the record go.
        // The job may still be open and paid for, so no new one may follow.
        w.rig.cloud.script(generatePrefix + "job", {.status = 503, .body = R"({"error":"unavailable"})"});
        const auto opened = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(opened.cloudError());
        EXPECT_EQ(sent(w).calls, QStringList{"job"});
        // Kept, for the next opening to ask for the same job again.
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), QStringLiteral("job-9"));
        EXPECT_EQ(w.generator->savedSteps(w.pet).size(), 1u);
        // With no job set, steps cannot run in one whose state is unknown.
        EXPECT_EQ(w.generator->training()->job, std::nullopt);
    }
    {
        SCOPED_TRACE("the new job is refused");
        World w;
        // A refusal by the backend is a clear answer: no job was opened, so none is recorded and
        // the account is not refreshed.
        w.rig.cloud.script(generatePrefix + "train", {.status = 402, .body = R"({"error":"insufficient_coins"})"});
        const auto opened = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_EQ(opened.cloudError(), CloudError(CloudError::Kind::insufficientCoins));
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);
        EXPECT_EQ(w.refreshes, 0);
    }
}

// A kept job the backend does not know can never be taken up: the opening that finds it so fails
// once and lets it go, with the steps saved for it, and the next opening trains one new job that
// the steps then run in.
TEST(CloudTrainingOpen, AKeptJobTheBackendDoesNotKnowIsLetGo)
{
    // The backend is given no "job-404", so its own answer is "not_found" and no reply has to be
    // scripted.
    World w;
    w.generator->saveEntry(QStringLiteral("job-404"), w.pet.rawValue, CloudGenerator::openJobsKey());
    w.generator->rememberStep(QStringLiteral("s-1"), QStringLiteral("pose:stand"), w.pet);
    const auto first = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
    EXPECT_EQ(first.cloudError(), CloudError::server("not_found"));
    EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);
    // The saved steps belong to the lost job. Left behind, they would be looked up again by later
    // openings.
    EXPECT_TRUE(w.generator->savedSteps(w.pet).empty());

    const auto again = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
    EXPECT_FALSE(again.error);
    // The log is not cleared between the two openings: "job" is from the first and "train" from
    // the second, which finds no record and so asks after none.
    EXPECT_EQ(sent(w).calls, (QStringList{"job", "train"}));
    EXPECT_EQ(w.generator->training()->job, QStringLiteral("job-1"));
    EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), QStringLiteral("job-1"));
}

// A training is remembered before its request leaves and let go of when its answer comes. One
// whose answer never came may have opened a job: no other is asked for until the person chooses
// to pay again, which lets go of the record.
TEST(CloudTrainingOpen, ATrainingWithoutAnAnswerIsNotAskedForAgainByItself)
{
    struct Case {
        const char* name;
        // None leaves the fake backend to answer as usual.
        std::optional<FakeCloud::Script> train;
        // Whether the training stays remembered as asked for once the opening has ended.
        bool keptAfter;
    };
    // A gateway in front of the backend passes the request on (the job is opened and paid for),
    // then fails its answer.
    const auto afterOpening = [](int status, QByteArray body) {
        // The script serves one request only, so the training chosen at the end of the case is
        // answered normally.
        return FakeCloud::Script{.status = status, .body = std::move(body), .times = 1, .afterWork = true};
    };
    // What decides is whether the answer proves that no job was opened. The 402 does. A dropped
    // connection, a 5xx even with a named code, and a 200 that cannot be decoded do not, so those
    // keep the record. A drop before the backend did any work is kept too, because the client
    // cannot tell it from a drop afterwards.
    for (const Case& c : {Case{"answered", std::nullopt, false},
                          Case{"refused by the backend", FakeCloud::Script{.status = 402, .body = R"({"error":"insufficient_coins"})"}, false},
                          Case{"the connection lost before the answer", FakeCloud::Script{.drop = true, .times = 1}, true},
                          Case{"the connection lost after the backend opened it",
                               FakeCloud::Script{.drop = true, .times = 1, .afterWork = true}, true},
                          Case{"a gateway's 504", afterOpening(504, "<html><body>504 Gateway Time-out</body></html>"), true},
                          Case{"a gateway's 502", afterOpening(502, "error code: 502"), true},
                          Case{"a 500 whose body does not decode", afterOpening(500, "Internal Server Error"), true},
                          Case{"a 500 that names a code", afterOpening(500, R"({"error":"internal"})"), true},
                          Case{"a 200 whose body does not decode", afterOpening(200, "<html>ok</html>"), true}}) {
        SCOPED_TRACE(c.name);
        World w;
        bool askedWhileSent = false;
        // Looks at the record at the moment the request reaches the backend. Checked only after
        // the opening, a record written too late would go unnoticed.
        QObject::connect(&w.rig.cloud, &FakeCloud::requested, &w.rig.cloud, [&](const FakeCloud::Request& request) {
            if (request.path.endsWith(QStringLiteral("generate/train")))
                askedWhileSent = AskedTraining::person(w.settings, w.pet).has_value();
        });
        if (c.train)
            w.rig.cloud.script(generatePrefix + "train", *c.train);
        const auto first = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(askedWhileSent) << "remembered before it left";
        EXPECT_EQ(AskedTraining::person(w.settings, w.pet).has_value(), c.keptAfter);
        // The answered and the refused case end here; the rest is about a training that is still
        // in doubt.
        if (!c.keptAfter)
            continue;
        EXPECT_TRUE(first.failedWith<TrainingMayBeOpen>()) << "the person is told it may have been opened";
        // No job id ever arrived, so the asked-for record is all that holds back a second payment.
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);
        EXPECT_EQ(w.rig.cloud.count(generatePrefix + "train"), 1) << "sent once";

        // The next opening asks for nothing that spends.
        w.rig.cloud.clearLog();
        // The opening stops at the asked-for record, before any generation request at all.
        const auto next = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(next.failedWith<TrainingMayBeOpen>());
        EXPECT_TRUE(sent(w).calls.isEmpty());
        // The person chose a new, paid one.
        AskedTraining::letGo(w.settings, w.pet);
        // With the record gone, the same call goes straight to a new training; no old job is
        // recorded that it would have to ask after.
        EXPECT_FALSE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).error);
        EXPECT_EQ(sent(w).calls, QStringList{"train"});
    }
}

// The app ends between the training's answer and the next write of the settings: started again
// on the settings as they were then, it takes the opened job up and opens no second one.
TEST(CloudTrainingOpen, AnAppEndedRightAfterTheAnswerTakesTheOpenedJobUp)
{
    World w;
    const QString ended = w.temp.file(QStringLiteral("ended.conf"));
    // Latched by the request so that changes to the settings made before it left, such as
    // remembering the training, are not taken for the answer.
    bool trainLeft = false;
    bool copied = false;
    QObject::connect(&w.rig.cloud, &FakeCloud::requested, &w.rig.cloud, [&](const FakeCloud::Request& request) {
        trainLeft = trainLeft || request.path.endsWith(QStringLiteral("generate/train"));
    });
    // The settings file as the first write after the request left it.
    QObject::connect(&w.settings, &Settings::changed, &w.settings, [&](const QString& key) {
        // Only the first change to either record after the request counts. If the job and the end
        // of the asking were stored in two writes, the copy would hold just one of them, and the
        // checks on the restarted generator would fail.
        if (!trainLeft || copied || (key != CloudGenerator::openJobsKey() && key != AskedTraining::settingsKey()))
            return;
        copied = QFile::copy(w.settings.filePath(), ended);
    });
    ASSERT_FALSE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).error);
    ASSERT_TRUE(copied);
    ASSERT_EQ(w.backend.trained(), 1);

    // Plays the restarted app: a second generator on the copied settings, borrowing the client,
    // account and forge of the first world. The settings object is declared before the generator
    // that points to it and therefore outlives it.
    Settings restarted(ended);
    CloudGenerator::Environment environment;
    environment.client = w.rig.client.get();
    environment.account = w.account.get();
    environment.forge = w.forge.get();
    environment.settings = &restarted;
    environment.refreshAccount = [&w] { return w.refresh(); };
    CloudGenerator again(std::move(environment));
    EXPECT_EQ(AskedTraining::person(restarted, w.pet), std::nullopt) << "it was answered";
    w.rig.cloud.clearLog();
    ASSERT_FALSE(run(again.openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).error);
    // The recorded job is open with the same packs, so one look at it is enough and no training is
    // sent.
    EXPECT_EQ(sent(w).calls, QStringList{"job"});
    EXPECT_EQ(again.training()->job, QStringLiteral("job-1"));
    EXPECT_EQ(w.backend.trained(), 1) << "one training in all";
}

// A training that cannot be remembered first is not asked for: nothing leaves, and the person
// is told why.
TEST(CloudTrainingOpen, ATrainingThatCannotBeRememberedIsNotAskedFor)
{
    World w;
    // The settings file cannot be written any more (a folder stands in its place).
    const QString path = w.settings.filePath();
    // Writes something first so that the file surely exists; the removal on the next line would
    // otherwise fail.
    ASSERT_TRUE(w.settings.setValue(QStringLiteral("written"), true));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    const auto opened = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
    ASSERT_TRUE(opened.failedWith<TrainingNotRecorded>());
    // Only the spending request is ruled out here, not every request.
    EXPECT_FALSE(sent(w).calls.contains(QStringLiteral("train")));
    EXPECT_EQ(w.backend.trained(), 0);
    EXPECT_EQ(AskedTraining::person(w.settings, w.pet), std::nullopt);
    // The purchase begun for this training has to be given back on failure, or later purchases
    // would be refused.
    EXPECT_FALSE(w.account->purchaseUnderWay());

    // Writable again: the same press goes through.
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_FALSE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).error);
    EXPECT_EQ(w.backend.trained(), 1);
}

// Teaching spends the pet's plan: its request leaves only through the account's gate. Without an
// account, or while another purchase is under way, no new job is asked for.
TEST(CloudTrainingOpen, ANewJobIsAskedOnlyThroughTheAccountsGate)
{
    {
        SCOPED_TRACE("no account");
        World w;
        // Set up without an account, so there is nobody to grant the purchase.
        CloudGenerator::Environment environment;
        environment.client = w.rig.client.get();
        environment.forge = w.forge.get();
        environment.refreshAccount = [&w] { return w.refresh(); };
        CloudGenerator alone(std::move(environment));
        const auto opened = run(alone.openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(opened.failedWith<SpendingRefused>());
        EXPECT_FALSE(sent(w).calls.contains(QStringLiteral("train")));
    }
    {
        SCOPED_TRACE("another purchase under way");
        World w;
        // Holding the pass keeps the purchase under way; resetting it further down ends it.
        std::optional<CloudAccount::PurchasePass> other = w.account->beginPurchase(QStringLiteral("purse"));
        ASSERT_TRUE(other);
        const auto opened = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(opened.failedWith<PurchaseRefused>());
        EXPECT_FALSE(sent(w).calls.contains(QStringLiteral("train")));
        other.reset();
        // Once it is over the same press goes through, and the pass it took is given back.
        ASSERT_TRUE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).value);
        // Counts over both openings, as the log is not cleared: the refused one added nothing.
        EXPECT_EQ(sent(w).calls.count(QStringLiteral("train")), 1);
        EXPECT_FALSE(w.account->purchaseUnderWay());
    }
}

// One row of the closing table. The defaults describe the plain ending: the record is forgotten
// and the account refreshed once.
struct CloseCase {
    const char* name;
    std::optional<QString> job{}; // the generator's
    bool cancelled = false;
    // Steps started but not yet collected. Any left here turn the closing into "cancelled" and
    // keep the job on record.
    std::map<QString, QString> saved{};
    std::optional<QString> recorded{};
    bool finishFails = false;
    // Expected:
    std::optional<QString> status; // sent to "generate/finish"; none: nothing sent
    std::optional<QString> recordedAfter{};
    int refreshes = 1;
};

// The record goes only if the finish request succeeded, no step is still saved, and the record
// names this very job. In the row with a saved "move:jump" the caller did not cancel, yet
// "cancelled" is sent and "job-1" stays recorded for the next opening.
TEST(CloudTrainingClose, TheJobIsFinishedAndForgottenOnlyWithNothingPending)
{
    for (const CloseCase& c : {
             CloseCase{.name = "no job: nothing at all", .recorded = "job-1", .status = std::nullopt,
                       .recordedAfter = "job-1", .refreshes = 0},
             CloseCase{.name = "done", .job = "job-1", .recorded = "job-1", .status = "done"},
             CloseCase{.name = "cancelled", .job = "job-1", .cancelled = true, .recorded = "job-1", .status = "cancelled"},
             CloseCase{.name = "started steps still saved", .job = "job-1", .saved = {{"move:jump", "s-1"}},
                       .recorded = "job-1", .status = "cancelled", .recordedAfter = "job-1"},
             CloseCase{.name = "the record names another job", .job = "job-1", .recorded = "job-7", .status = "done",
                       .recordedAfter = "job-7"},
             CloseCase{.name = "finishing fails: logged, refreshed", .job = "job-1", .recorded = "job-1",
                       .finishFails = true, .status = "done", .recordedAfter = "job-1"},
         }) {
        SCOPED_TRACE(c.name);
        World w;
        // Set by hand instead of through an opening, so the log holds nothing but the closing's
        // own request.
        w.generator->training()->job = c.job;
        if (c.recorded)
            w.generator->saveEntry(*c.recorded, w.pet.rawValue, CloudGenerator::openJobsKey());
        for (const auto& [key, id] : c.saved)
            w.generator->rememberStep(id, key, w.pet);
        if (c.finishFails)
            w.rig.cloud.script(generatePrefix + "finish", {.status = 500, .body = "{}"});

        const auto closed = run(w.generator->closeTraining(w.pet, c.cancelled));
        // Holds for the failed finish too: the error does not reach the caller, and the refresh
        // still happens.
        ASSERT_TRUE(closed.value) << "closing threw";
        const Sent s = sent(w);
        if (c.status) {
            EXPECT_EQ(s.calls, QStringList{"finish"});
            EXPECT_EQ(s.body("finish"), (QJsonObject{{"job_id", *c.job}, {"status", *c.status}}));
        } else {
            EXPECT_TRUE(s.calls.isEmpty());
        }
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), c.recordedAfter);
        EXPECT_EQ(w.refreshes, c.refreshes);
        EXPECT_EQ(w.generator->training()->job, c.job); // kept
    }
}

TEST(CloudTrainingClose, OpeningThenClosingFinishesTheNewJobAndForgetsIt)
{
    World w;
    // The training record is shared: whoever holds it sees the job that was opened.
    std::shared_ptr<CloudGenerator::Training> shared = w.generator->training();
    ASSERT_TRUE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{})).value);
    // The opening fills in the existing object; replacing it would leave earlier holders with a
    // stale one.
    EXPECT_EQ(shared->job, QStringLiteral("job-1"));
    ASSERT_TRUE(run(w.generator->closeTraining(w.pet, false)).value);
    EXPECT_EQ(sent(w).body("finish"), (QJsonObject{{"job_id", "job-1"}, {"status", "done"}}));
    EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);
}
