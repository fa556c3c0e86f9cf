// The forge as a store: the saved jobs file and what comes back from it at start, the start-up
// clean-up, cancelling and the token check, the guards, the time estimates, the box-height refit,
// the learned announcement and the installation of a cut move.

#include "ForgeFixture.h"
#include "TestVideo.h"
#include "base/CloudError.h"
#include "generation/DemoGenerator.h"
#include "generation/PetCanvas.h"
#include "life/ObjectArt.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <JSONCoding.h>
#include <JSONValue.h>
#include <PetCard.h>
#include <PetSize.h>
#include <Silhouette.h>
#include <Validation.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include "Stills.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using namespace forgetest;
using State = PetForge::Job::State;
using MoveSpec = GenerationProfile::MoveSpec;

namespace {

// Tests write this key to move the forge between demo and real mode. The forge looks it up at the
// time of a call, so a test can change it after the forge exists.
const QString demoModeKey = QStringLiteral("demoMode");

// Builds the id a pet gets when the rig installs it under a plain name: "tofu" becomes "me/tofu",
// the form the saved jobs file uses too.
ObjectID petID(const QString& name)
{
    return ObjectID(QStringLiteral("me/") + name);
}

// A file that cannot be opened reads as empty bytes, with no error. An empty result therefore does
// not tell a missing file from an empty one; the tests ask QFileInfo::exists where absence is the
// point.
QByteArray storeFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Gives the pet finished clips for the named moves (each a loop on its pose, with a small sheet).
void storeLearn(ForgeRig& rig, const ObjectID& pet, const QStringList& moves)
{
    // The edit starts from the package as it is now, so a second call adds to the clips of the
    // first: learning m1 and later m2 leaves both.
    ObjectPackage package = rig.current(pet);
    for (const QString& name : moves) {
        // The move must be in the rig's profile and must have a pose, because the clip below loops
        // on it. ASSERT leaves this helper alone, before the save, so an unknown name adds nothing
        // to the pet while the calling test goes on.
        const auto move = rig.profile.move(name);
        ASSERT_TRUE(move) << qPrintable(name);
        const QString sheet = QStringLiteral("look/clips/") + name + QStringLiteral(".png");
        // The sheet has to be on disk and large enough for the frames the clip names: 64 by 32
        // pixels hold two frames of 32 by 32, at x = 0 and x = 32.
        writeTestFile(package.root() + u'/' + sheet, pngBytes(blockPicture(64, 32, 0, 32)));
        package.manifest.look.clips[name] = Clip(sheet, {FrameRect(0, 0, 32, 32), FrameRect(32, 0, 32, 32)}, std::nullopt,
                                                 std::nullopt, 5, Clip::Span::loop(*move->pose), std::nullopt,
                                                 std::nullopt, std::nullopt, false, std::nullopt);
    }
    package.save();
    // The save changes the files. The shelf has to read them again before a forge planning from it
    // can see the moves as learned.
    rig.shelf.reloadTemplates();
}

// Keeps the order of the steps, so a comparison with the result checks the plan's order as well as
// its content.
QStringList stepIDs(const PetForge::Job& job)
{
    QStringList ids;
    for (const auto& step : job.steps)
        ids.append(step.id);
    return ids;
}

// Throws where a test would use ASSERT, since gtest's fatal assertions do not compile in a
// function that returns a value. The list is returned as a copy because the pointer leads into the
// local tree.
JSONValue::Array savedRecords(const QString& path)
{
    const JSONValue tree = JSONValue::parse(storeFileBytes(path));
    const auto* array = tree.array();
    if (!array)
        throw std::runtime_error("the saved jobs are not a list");
    return *array;
}

// The replacing moves are held in a QSet, whose order in the file is not fixed. Comparing them as
// a sorted set keeps the tests independent of that order.
std::set<QString> strings(const JSONValue& value)
{
    std::set<QString> out;
    for (const QString& text : fromJSON<std::vector<QString>>(value))
        out.insert(text);
    return out;
}

} // namespace

// ---- saved jobs ----

TEST(PetForgeStore, savedJobsComeBackInterruptedAndAreWrittenBackAsTheyCame)
{
    // The two pets differ in their poses so that the same restore shows both plans: tofu has no
    // "stand" and gets a pose step first, while miso has both poses and gets moves alone.
    ForgeRig rig;
    rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")});
    rig.installPet(QStringLiteral("miso"), {QStringLiteral("sit"), QStringLiteral("stand")});
    const QByteArray saved = R"([
        {"id": "me/tofu", "packs": ["seven"], "replacing": ["m1", "m2"]},
        {"id": "me/miso", "packs": ["pair"]}
    ])";
    // The file must be there before the forge is made, because the constructor reads it. The bytes
    // are kept to show later that reading did not rewrite them.
    writeTestFile(rig.savedJobsPath(), saved);

    PetForge& forge = rig.makeForge();
    ASSERT_EQ(forge.jobs().size(), 2u);
    const PetForge::Job& tofu = forge.jobs()[0];
    EXPECT_EQ(tofu.id, petID(QStringLiteral("tofu")));
    EXPECT_EQ(tofu.name, "tofu");
    EXPECT_EQ(tofu.packs, QStringList{QStringLiteral("seven")});
    EXPECT_TRUE(tofu.interrupted);
    EXPECT_FALSE(tofu.failure);
    // The saved list of replaced moves comes back as it was. It does not narrow the plan: tofu has
    // learned nothing yet, so the five other moves of "seven" are planned too.
    EXPECT_EQ(tofu.replacing, (QSet<QString>{QStringLiteral("m1"), QStringLiteral("m2")}));
    // The pose the look lacks first, titled from the profile; moves after it.
    EXPECT_EQ(stepIDs(tofu), (QStringList{"pose:stand", "move:m1", "move:m2", "move:m3", "move:m4", "move:m5",
                                          "move:m6", "move:m7"}));
    EXPECT_EQ(tofu.steps[0].title, "Standing");
    EXPECT_EQ(tofu.steps[1].title, "Move one");
    EXPECT_EQ(tofu.steps[2].title, "m2");
    // A restored job is a plan without running work, so its steps carry no queue place, start time
    // or progress from before.
    for (const auto& step : tofu.steps) {
        EXPECT_EQ(step.state, State::waiting);
        EXPECT_FALSE(step.queue || step.queueStart || step.startsAt || step.progress);
    }
    const PetForge::Job& miso = forge.jobs()[1];
    EXPECT_EQ(miso.id, petID(QStringLiteral("miso")));
    EXPECT_TRUE(miso.replacing.isEmpty());
    EXPECT_EQ(stepIDs(miso), (QStringList{"move:m1", "move:m2"}));
    EXPECT_EQ(forge.job(petID(QStringLiteral("miso"))), miso);
    // Asking for a pet without a job is an ordinary question with an empty answer, not an error.
    EXPECT_EQ(forge.job(petID(QStringLiteral("nobody"))), std::nullopt);
    // Restoring writes nothing.
    EXPECT_EQ(storeFileBytes(rig.savedJobsPath()), saved);

    // The save writes the forge's own form of the records, so the fields are compared one by one
    // and not the bytes, which differ from the hand-written text.
    forge.saveJobs();
    const JSONValue::Array records = savedRecords(rig.savedJobsPath());
    ASSERT_EQ(records.size(), 2u);
    const auto* first = records[0].object();
    const auto* second = records[1].object();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fromJSON<QString>(first->at("id")), "me/tofu");
    EXPECT_EQ(fromJSON<std::vector<QString>>(first->at("packs")), std::vector<QString>{"seven"});
    EXPECT_EQ(strings(first->at("replacing")), (std::set<QString>{"m1", "m2"}));
    EXPECT_EQ(fromJSON<QString>(second->at("id")), "me/miso");
    EXPECT_EQ(second->count("replacing"), 0u) << "an empty set is left out";

    // What was written comes back as the same jobs.
    const std::vector<PetForge::Job> before = forge.jobs();
    // The list above is a copy, so the comparison does not lean on the first forge once the rig
    // has made another. Equality covers the whole job, including the interrupted mark and the
    // planned steps.
    EXPECT_EQ(rig.makeForge().jobs(), before);
}

TEST(PetForgeStore, unreadableSavedJobsAreSetAsideOnceBeforeTheNextSave)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"a record without an id", R"([{"packs": ["pair"]}])"},
        {"a good record, then one without an id", R"([{"id": "me/tofu", "packs": ["pair"]}, {"packs": ["pair"]}])"},
        {"a record without packs", R"([{"id": "me/tofu"}])"},
        {"not a list", R"({"id": "me/tofu", "packs": ["pair"]})"},
        {"not JSON", "[{\"id\": "},
    };
    // The suffix is an upper-case UUID without braces, in groups of 8, 4, 4, 4 and 12 digits. A
    // new one for each file set aside keeps an earlier one from being overwritten.
    const QRegularExpression asideName(QStringLiteral("^training\\.json\\.unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                                      "[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        // The pet named in the good records is installed, so those records could be planned. An
        // empty job list then comes from the unreadable file and not from a missing pet.
        rig.installPet(QStringLiteral("tofu"));
        writeTestFile(rig.savedJobsPath(), c.bytes);
        PetForge& forge = rig.makeForge();
        EXPECT_TRUE(forge.jobs().empty()) << "one bad record makes the whole file unreadable";
        EXPECT_EQ(storeFileBytes(rig.savedJobsPath()), c.bytes) << "the start leaves the file as it is";
        // Reading at start is passive. The unreadable file is moved out of the way at the first
        // save, when the forge needs its name.
        EXPECT_TRUE(entriesStartingWith(rig.data, QStringLiteral("training.json.")).isEmpty());

        forge.saveJobs();
        const QStringList aside = entriesStartingWith(rig.data, QStringLiteral("training.json.unreadable-"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(asideName.match(aside[0]).hasMatch()) << qPrintable(aside[0]);
        EXPECT_EQ(storeFileBytes(rig.data + u'/' + aside[0]), c.bytes) << "nothing of the old file is lost";
        // The fresh file holds an empty list, since none of the old records was taken over, not
        // even the good one of the second case.
        EXPECT_TRUE(savedRecords(rig.savedJobsPath()).empty());
        // Setting a file aside is a handled case and does not fill the shelf's problem slot,
        // unlike a save that fails.
        EXPECT_FALSE(rig.shelf.problemURL());

        // The new file is the forge's own: it is not set aside again.
        forge.saveJobs();
        // The whole list of names is compared, so a second file set aside would show, and so would
        // a new name for the first.
        EXPECT_EQ(entriesStartingWith(rig.data, QStringLiteral("training.json.unreadable-")), aside);
    }
}

TEST(PetForgeStore, savedJobsThatCannotBePlannedAreDroppedAtStart)
{
    // Each record is well formed here, unlike in the test before. What decides is whether the plan
    // made from it has any step left.
    struct Case {
        const char* name;
        QByteArray record;
        std::function<void(ForgeRig&)> prepare;
        QStringList steps; // empty: the job is dropped
        QSet<QString> replacing = {};
    };
    const ObjectID tofu = petID(QStringLiteral("tofu"));
    // "pair" stands for m1 and m2, and a step is planned for a move that is not learned or is
    // named as replaced. With both learned and m1 replaced the plan is m1 alone. With m1 learned
    // and "gone" replaced it is m2 alone: the unknown name adds no step but stays in the set, so a
    // later save would write it again.
    const std::vector<Case> cases{
        {"a job that can still run", R"({"id": "me/tofu", "packs": ["pair"]})", {}, {"move:m1", "move:m2"}},
        {"the pet is no longer installed", R"({"id": "me/ghost", "packs": ["pair"]})", {}, {}},
        {"the profile cannot be read", R"({"id": "me/tofu", "packs": ["pair"]})",
         [](ForgeRig& rig) { rig.profileFails = true; }, {}},
        {"every pack is learned already", R"({"id": "me/tofu", "packs": ["pair"]})",
         [tofu](ForgeRig& rig) { storeLearn(rig, tofu, {"m1", "m2"}); }, {}},
        {"a replaced move is made again though it is learned", R"({"id": "me/tofu", "packs": ["pair"], "replacing": ["m1"]})",
         [tofu](ForgeRig& rig) { storeLearn(rig, tofu, {"m1", "m2"}); }, {"move:m1"}, {"m1"}},
        {"a replaced move the profile no longer has stays named", R"({"id": "me/tofu", "packs": ["pair"], "replacing": ["gone"]})",
         [tofu](ForgeRig& rig) { storeLearn(rig, tofu, {"m1"}); }, {"move:m2"}, {"gone"}},
        {"no packs at all", R"({"id": "me/tofu", "packs": []})", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        // Installed without a list of poses, the pet needs no pose step for these packs: the first
        // case plans its two moves and nothing before them.
        rig.installPet(QStringLiteral("tofu"));
        // The preparation has to come before the forge is made, as the restored jobs are planned
        // against the pet and the profile during construction. Cases without one hold an empty
        // function, which must not be called.
        if (c.prepare)
            c.prepare(rig);
        writeTestFile(rig.savedJobsPath(), "[" + c.record + "]");
        PetForge& forge = rig.makeForge();
        if (c.steps.isEmpty()) {
            EXPECT_TRUE(forge.jobs().empty());
            // Dropping a job at start happens in memory, so the file needs a save before the
            // record is gone.
            forge.saveJobs();
            EXPECT_TRUE(savedRecords(rig.savedJobsPath()).empty()) << "gone from the file at the next save";
        } else {
            ASSERT_EQ(forge.jobs().size(), 1u);
            EXPECT_EQ(stepIDs(forge.jobs()[0]), c.steps);
            EXPECT_EQ(forge.jobs()[0].replacing, c.replacing);
            EXPECT_TRUE(forge.jobs()[0].interrupted);
        }
    }
}

TEST(PetForgeStore, aJobCutShortByQuittingIsListedAgainAfterARestart)
{
    ForgeRig rig;
    const ObjectID pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                             .manifest.id;
    // A generation this long is still under way when the test ends the forge, which makes the
    // interruption certain and not a matter of timing.
    rig.generator->fallback.seconds = 1000;
    PetForge& forge = rig.makeForge();
    forge.teach(pet, {QStringLiteral("pair")}, {QStringLiteral("m1")});
    // The task moves on in the event loop after teach returns. Waiting for a generation in flight
    // puts the quit in the middle of a step and not ahead of the first one.
    ASSERT_TRUE(forgetest::waitUntil([&] { return rig.generator->inFlight > 0; }));
    ASSERT_TRUE(forge.token(pet));

    // The file already holds the running job.
    const JSONValue::Array records = savedRecords(rig.savedJobsPath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(strings(records[0].object()->at("replacing")), std::set<QString>{"m1"});

    // Quitting in the middle of the steps.
    rig.dropForge();
    // Ending the forge is not a cancel: cancel takes the record out of the file, while this leaves
    // it for the next start.
    EXPECT_EQ(savedRecords(rig.savedJobsPath()).size(), 1u);

    PetForge& again = rig.makeForge();
    ASSERT_EQ(again.jobs().size(), 1u);
    // Taken as a copy, since teaching the pet again below changes the forge's own entry while the
    // old packs are still needed.
    const PetForge::Job restored = again.jobs()[0];
    EXPECT_TRUE(restored.interrupted);
    EXPECT_FALSE(restored.failure);
    EXPECT_EQ(restored.packs, QStringList{QStringLiteral("pair")});
    EXPECT_EQ(restored.replacing, QSet<QString>{QStringLiteral("m1")});
    EXPECT_EQ(stepIDs(restored), (QStringList{"move:m1", "move:m2"}));
    EXPECT_FALSE(again.hasTask(pet)) << "nothing resumes by itself";

    // Taught again without a set of its own, the job keeps the one it had.
    again.teach(pet, restored.packs);
    // The packs alone are passed. The set naming m1 comes from the interrupted job still listed
    // for the pet; without that, m1 would lose its mark when the user goes on after a restart.
    ASSERT_TRUE(again.job(pet));
    EXPECT_FALSE(again.job(pet)->failure) << qPrintable(again.job(pet)->failure.value_or(QString()));
    EXPECT_FALSE(again.job(pet)->interrupted);
    EXPECT_EQ(again.job(pet)->replacing, QSet<QString>{QStringLiteral("m1")});
    // Ends the long generation here, so that the test does not leave with work under way.
    again.cancel(pet);
}

// ---- start-up ----

TEST(PetForgeStore, startUpRemovesTheOlderSchemeAndStagingLeftovers)
{
    ForgeRig rig;
    rig.installPet(QStringLiteral("tofu"));
    writeTestFile(rig.data + QStringLiteral("/generation.json"), "{}");
    writeTestFile(rig.data + QStringLiteral("/generation.stamp"), "1");
    // A file two levels down shows that the folder goes with its content, which a plain removal of
    // an empty folder would not manage.
    writeTestFile(rig.data + QStringLiteral("/Prompts/moves/cat.md"), "# walk");
    // Stands for a file the forge knows nothing about. The clean-up must go by known names and not
    // empty the data folder.
    writeTestFile(rig.data + QStringLiteral("/notes.txt"), "mine");
    // Package changes are staged in folders beginning with ".pet-" next to the installed pets. One
    // still there at start belongs to a change that did not finish.
    writeTestFile(rig.objectsFolder() + QStringLiteral("/.pet-4B0D2C4E-0000-4000-8000-000000000001/manifest.json"), "{}");
    // The unfinished and the finished video lie in the same folder, and the leading ".move-" is
    // what tells them apart. The clean-up has to look inside the pets' video folders and still
    // spare nap.mp4.
    writeTestFile(rig.data + QStringLiteral("/Videos/me__tofu/.move-1.mp4"), "partial");
    writeTestFile(rig.data + QStringLiteral("/Videos/me__tofu/nap.mp4"), "kept");

    rig.makeForge();
    for (const char* gone : {"generation.json", "generation.stamp", "Prompts"})
        EXPECT_FALSE(QFileInfo::exists(rig.data + u'/' + QLatin1String(gone))) << gone;
    EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.data + QStringLiteral("/Videos/me__tofu/.move-1.mp4")));
    EXPECT_EQ(storeFileBytes(rig.data + QStringLiteral("/notes.txt")), "mine");
    EXPECT_EQ(storeFileBytes(rig.data + QStringLiteral("/Videos/me__tofu/nap.mp4")), "kept");
    // The installed pet shares its parent folder with the staging leftover, so this shows that the
    // clean-up did not reach too far.
    EXPECT_TRUE(rig.shelf.templateFor(petID(QStringLiteral("tofu"))));
    EXPECT_TRUE(rig.forge->jobs().empty());
    EXPECT_FALSE(QFileInfo::exists(rig.savedJobsPath())) << "a start without saved jobs writes none";
}

// ---- cancel and the token check ----

TEST(PetForgeStore, tokenCheckPassesOnlyForTheCurrentWorkOfThePet)
{
    ForgeRig rig;
    const ObjectID tofu = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                              .manifest.id;
    const ObjectID miso = rig.installPet(QStringLiteral("miso"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                              .manifest.id;
    rig.generator->fallback.seconds = 1000;
    PetForge& forge = rig.makeForge();
    forge.teach(tofu, {QStringLiteral("pair")});
    // The current token is taken once the job is truly at work, so the cases below are checked
    // against a live job.
    ASSERT_TRUE(forgetest::waitUntil([&] { return rig.generator->inFlight > 0; }));
    const std::optional<QUuid> token = forge.token(tofu);
    ASSERT_TRUE(token);

    // A token from a source already asked to stop reports the stop from the beginning, which gives
    // the cases a stopped context without any timing.
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        const char* name;
        ObjectID pet;
        JobContext context;
        bool passes;
    };
    // Two conditions are tested apart and together. A stopped context fails whatever token it has.
    // A context that names a token must name the one the pet holds now, so tofu's token fails for
    // miso, which has none. A context without a token passes even for a pet without work, as such
    // a change belongs to no job.
    const std::vector<Case> cases{
        {"work outside a job", tofu, JobContext{}, true},
        {"work outside a job for a pet without work", miso, JobContext{}, true},
        {"work outside a job that was stopped", tofu, JobContext{std::nullopt, {}, stopped.get_token()}, false},
        {"the pet's own token", tofu, JobContext{token, {}, {}}, true},
        {"the pet's own token, stopped", tofu, JobContext{token, {}, stopped.get_token()}, false},
        {"a token the pet never had", tofu, JobContext{QUuid::createUuid(), {}, {}}, false},
        {"the token of another pet's work", miso, JobContext{token, {}, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.passes)
            EXPECT_NO_THROW(forge.checkToken(c.pet, c.context));
        else
            EXPECT_THROW(forge.checkToken(c.pet, c.context), CancellationError);
    }

    forge.cancel(tofu);
    // This very token passed in the cases above, so the cancel alone makes the difference. Work
    // that resumes afterwards is turned away at its next check, before its task has ended.
    EXPECT_THROW(forge.checkToken(tofu, JobContext{token, {}, {}}), CancellationError)
        << "cancelling removes the token at once";
    // Work outside a job is not tied to the token and goes on being allowed after the cancel.
    EXPECT_NO_THROW(forge.checkToken(tofu, JobContext{}));
}

TEST(PetForgeStore, aRelearnedMoveLeavesTheReplacingSetOfTheCurrentJobOnly)
{
    ForgeRig rig;
    const ObjectID tofu = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                              .manifest.id;
    rig.generator->fallback.seconds = 1000;
    PetForge& forge = rig.makeForge();
    // Both moves of the pack are marked as replaced, so taking out one leaves a set that can be
    // told from an empty one.
    forge.teach(tofu, {QStringLiteral("pair")}, {QStringLiteral("m1"), QStringLiteral("m2")});
    ASSERT_TRUE(forgetest::waitUntil([&] { return rig.generator->inFlight > 0; }));
    const std::optional<QUuid> token = forge.token(tofu);
    ASSERT_TRUE(token);
    const QSet<QString> both{QStringLiteral("m1"), QStringLiteral("m2")};

    // The cases run against one forge in this order. The last is the one that changes the set, so
    // it has to stay last: the earlier ones expect both names.
    struct Case {
        const char* name;
        QString move;
        JobContext context;
        QSet<QString> left;
    };
    const std::vector<Case> cases{
        {"work outside a job", QStringLiteral("m1"), JobContext{}, both},
        {"a superseded job", QStringLiteral("m1"), JobContext{QUuid::createUuid(), {}, {}}, both},
        {"a move the job does not replace", QStringLiteral("m5"), JobContext{token, {}, {}}, both},
        {"the current job", QStringLiteral("m1"), JobContext{token, {}, {}}, {QStringLiteral("m2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context decides whether the news counts. A superseded job that finishes m1 late must
        // not strike it from the list of the job that took its place, which still has to make it.
        forge.noteRelearned(c.move, tofu, c.context);
        EXPECT_EQ(forge.job(tofu)->replacing, c.left);
        // The file is read again after each call. Were it not written along with the change, a
        // restart would bring m1 back as still to be replaced and it would be made twice.
        const JSONValue::Array records = savedRecords(rig.savedJobsPath());
        ASSERT_EQ(records.size(), 1u);
        std::set<QString> saved;
        for (const QString& move : c.left)
            saved.insert(move);
        EXPECT_EQ(strings(records[0].object()->at("replacing")), saved) << "the file follows";
    }
    forge.cancel(tofu);
}

TEST(PetForgeStore, theGeneratorFollowsTheDemoSettingAtEachCall)
{
    ForgeRig rig;
    PetForge::Environment environment = rig.environment();
    environment.makeGenerator = {};
    PetForge forge(rig.shelf, rig.settings, rig.data, environment);

    rig.settings.setValue(demoModeKey, true);
    const std::shared_ptr<PetGenerator> demo = forge.makeGenerator();
    EXPECT_TRUE(std::dynamic_pointer_cast<DemoGenerator>(demo));
    // The first generator is still held here, so its address cannot be used again and unequal
    // pointers prove a second object.
    EXPECT_NE(forge.makeGenerator(), demo) << "a fresh generator each time";

    rig.settings.setValue(demoModeKey, false);
    const std::shared_ptr<PetGenerator> real = forge.makeGenerator();
    EXPECT_FALSE(std::dynamic_pointer_cast<DemoGenerator>(real));
    // The catch is written out because EXPECT_THROW would show the type alone, and it is the kind
    // that tells a missing sign-in from other cloud errors.
    try {
        awaited(real->openTraining({QStringLiteral("pair")}, petID(QStringLiteral("tofu")), Look(), rig.profile,
                                   JobContext{}));
        ADD_FAILURE() << "a generator without an account opened a training";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.kind(), CloudError::Kind::notSignedIn);
    }
    // Closing must be harmless for a training that never opened, so that a job can tidy up after a
    // failed opening without a second error.
    EXPECT_NO_THROW(awaited(real->closeTraining(petID(QStringLiteral("tofu")), true)));

    // A registered generator is asked with the setting.
    std::vector<bool> asked;
    // The lambda refers to the list and the rig of this test, so the forge that holds it must not
    // outlive them.
    environment.makeGenerator = [&](bool demoMode) -> std::shared_ptr<PetGenerator> {
        asked.push_back(demoMode);
        return rig.generator;
    };
    PetForge registered(rig.shelf, rig.settings, rig.data, environment);
    EXPECT_EQ(registered.makeGenerator(), rig.generator);
    rig.settings.setValue(demoModeKey, true);
    EXPECT_EQ(registered.makeGenerator(), rig.generator);
    // Two entries for two calls: making the forge asks for no generator, and each request passes
    // the setting of that moment, first false and then true.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
}

TEST(PetForgeStore, theBuiltInSleepEndsOnTimeOrAtOnceWhenStopped)
{
    ForgeRig rig;
    PetForge::Environment environment = rig.environment();
    // As with the generator, an empty function selects the built-in sleep, which runs on real
    // time; hence the short wait and the wide bounds below.
    environment.sleep = {};
    PetForge forge(rig.shelf, rig.settings, rig.data, environment);

    QElapsedTimer timer;
    timer.start();
    awaited(forge.sleep(0.05, {}));
    // A timer may fire a little early, so 45 ms are accepted for a sleep of 50 ms.
    EXPECT_GE(timer.elapsed(), 45);

    std::stop_source stop;
    timer.restart();
    // A QCoro task starts running when it is called, so the hour-long sleep is already waiting
    // when the stop is requested on the next line. The case is the interruption of a sleep, not
    // the refusal of one.
    QCoro::Task<> long_ = forge.sleep(3600, stop.get_token());
    stop.request_stop();
    EXPECT_THROW(awaited(std::move(long_)), CancellationError);
    // Five seconds leave room for a slow machine and are still far from the 3600 the sleep would
    // take if it missed the stop.
    EXPECT_LT(timer.elapsed(), 5000);

    // Zero seconds would be over at once, so this shows that the stop is looked at first and wins
    // over a finished wait.
    EXPECT_THROW(awaited(forge.sleep(0, stop.get_token())), CancellationError) << "already stopped";
}

TEST(PetForgeStore, cancelForgetsTheJobAndFreesThePetOnceItsTaskHasEnded)
{
    ForgeRig rig;
    const ObjectID tofu = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                              .manifest.id;
    const ObjectID miso = rig.installPet(QStringLiteral("miso"), {QStringLiteral("sit")}, {QStringLiteral("cat")})
                              .manifest.id;
    // Gives the forge a second job, restored and without a task, to show that a cancel removes the
    // entry of one pet and not the whole list.
    writeTestFile(rig.savedJobsPath(), R"([{"id": "me/miso", "packs": ["pair"]}])");
    rig.generator->fallback.seconds = 1000;
    PetForge& forge = rig.makeForge();
    ASSERT_EQ(forge.jobs().size(), 1u);
    forge.teach(tofu, {QStringLiteral("pair")});
    ASSERT_TRUE(forgetest::waitUntil([&] { return rig.generator->inFlight > 0; }));
    const QUuid figure = rig.shelf.place(tofu);
    // Both bubbles belong to the same figure and differ in their keys, "training" and "chat". The
    // key is what the cancel has to go by.
    rig.bubbles.post(figure, BubbleKind::status, QStringLiteral("📖 ●○○○○"), QStringLiteral("training"));
    rig.bubbles.post(figure, BubbleKind::say, QStringLiteral("hello"), QStringLiteral("chat"));

    forge.cancel(tofu);
    EXPECT_FALSE(forge.token(tofu));
    EXPECT_FALSE(forge.job(tofu));
    ASSERT_EQ(forge.jobs().size(), 1u);
    EXPECT_EQ(forge.jobs()[0].id, miso) << "the other job keeps its place";
    // The file is read straight after the cancel, without a separate save: otherwise a restart
    // could list the cancelled job again.
    const JSONValue::Array records = savedRecords(rig.savedJobsPath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fromJSON<QString>(records[0].object()->at("id")), "me/miso");
    QStringList keys;
    for (const Bubble& bubble : rig.bubbles.board().bubbles())
        if (bubble.owner == figure)
            keys.append(bubble.key.value_or(QString()));
    EXPECT_EQ(keys, QStringList{QStringLiteral("chat")}) << "only the training bubble goes";

    // Until the cancelled task has ended the pet cannot be taught again.
    EXPECT_TRUE(forge.hasTask(tofu));
    // The call is ignored without an error or a job entry. A second task beside one that is still
    // unwinding would have two of them working on the same pet.
    forge.teach(tofu, {QStringLiteral("pair")});
    EXPECT_FALSE(forge.token(tofu));
    EXPECT_FALSE(forge.job(tofu));
    // The task needs turns of the event loop to notice the stop and leave its waits, so the test
    // has to let it run.
    ASSERT_TRUE(forgetest::waitUntil([&] { return !forge.hasTask(tofu); }));
    // A cancelled job still closes its training with the generator, and that can come after the
    // pet is free, hence the separate wait.
    ASSERT_TRUE(forgetest::waitUntil([&] { return !rig.generator->closed.empty(); }));
    EXPECT_EQ(rig.generator->closed.back(), std::make_pair(tofu, true));

    // The same call that was ignored above is accepted now, so it was the old task that stood in
    // the way and not a mark left by the cancel.
    forge.teach(tofu, {QStringLiteral("pair")});
    EXPECT_TRUE(forge.token(tofu));
    EXPECT_TRUE(forge.hasTask(tofu));
    forge.cancel(tofu);
}

TEST(PetForgeStore, cancellingAPetWithoutWorkStillWritesTheFileAndClearsItsBubbles)
{
    ForgeRig rig;
    const ObjectID tofu = rig.installPet(QStringLiteral("tofu")).manifest.id;
    PetForge& forge = rig.makeForge();
    const QUuid figure = rig.shelf.place(tofu);
    rig.bubbles.post(figure, BubbleKind::status, QStringLiteral("📖"), QStringLiteral("training"));
    int changes = 0;
    // Connected after the forge is made, so the count covers the cancel and not the start.
    QObject::connect(&forge, &PetForge::jobsChanged, [&] { ++changes; });

    forge.cancel(tofu);
    EXPECT_FALSE(forge.hasTask(tofu));
    EXPECT_TRUE(forge.jobs().empty());
    // The signal stands for a changed list. With no job to remove there is no change to report,
    // though the file is written.
    EXPECT_EQ(changes, 0);
    // The start wrote no file, so a readable empty list can come from the cancel alone.
    EXPECT_TRUE(savedRecords(rig.savedJobsPath()).empty());
    EXPECT_TRUE(rig.bubbles.board().bubbles().empty());
}

TEST(PetForgeStore, aFailedSaveGoesToTheProblemSlotAndKeepsTheJobs)
{
    ForgeRig rig;
    rig.installPet(QStringLiteral("tofu"));
    writeTestFile(rig.savedJobsPath(), R"([{"id": "me/tofu", "packs": ["pair"]}])");
    PetForge& forge = rig.makeForge();
    // The file's place is taken by a folder.
    QFile::remove(rig.savedJobsPath());
    // The inner folder keeps the outer one from being empty. A file cannot be moved over a folder
    // with content, so the save is sure to fail.
    QDir().mkpath(rig.savedJobsPath() + QStringLiteral("/blocked"));
    forge.saveJobs();
    // The failure is reported through the shelf and not thrown at the caller. The path says which
    // file is concerned.
    EXPECT_EQ(rig.shelf.problemURL(), rig.savedJobsPath());
    EXPECT_TRUE(rig.shelf.storageError());
    // The job stays in memory, so a later save can still write it once the place is free again.
    EXPECT_EQ(forge.jobs().size(), 1u);
}

// ---- guards ----

TEST(PetForgeStore, demoAndStyleGuards)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    const QString demoOn = QStringLiteral(
        "Demo mode is on, so only demo pets learn here. Turn it off in Settings to teach this pet for real.");
    const QString demoPet =
        QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in Settings.");
    const QString older = QStringLiteral("This pet was drawn in an older style. Draw it again to teach it new moves.");
    // Both guards are asked about the same manifest, and an empty optional means no objection.
    // Each gives the text for the user, so the wording is compared in full.
    struct Case {
        const char* name;
        bool demo;
        std::vector<QString> tags;
        std::map<QString, QString> poses;
        std::optional<QString> mismatch;
        std::optional<QString> style;
    };
    // The names decide what counts as the older style: "sit" is the base pose here and "sitting"
    // is not. The look also has to have some pose, as the case without any raises no objection.
    const std::map<QString, QString> based{{"sit", "look/poses/sit.png"}, {"stand", "look/poses/stand.png"}};
    const std::map<QString, QString> unbased{{"sitting", "look/poses/sitting.png"}};
    const std::vector<Case> cases{
        {"demo mode, demo pet", true, {"pet", "demo"}, unbased, std::nullopt, std::nullopt},
        {"demo mode, real pet", true, {"pet"}, unbased, demoOn, std::nullopt},
        {"real mode, demo pet", false, {"pet", "demo"}, based, demoPet, std::nullopt},
        {"real mode, real pet with the base pose", false, {"pet"}, based, std::nullopt, std::nullopt},
        {"real mode, a look without poses", false, {"pet"}, {}, std::nullopt, std::nullopt},
        {"real mode, poses without the base pose", false, {"pet"}, unbased, std::nullopt, older},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.settings.setValue(demoModeKey, c.demo);
        // A manifest filled in memory is enough, since both guards judge by its tags and pose
        // names and the files named need not exist.
        ObjectManifest manifest;
        manifest.tags = c.tags;
        manifest.look.poses = c.poses;
        EXPECT_EQ(forge.demoMismatch(manifest), c.mismatch);
        EXPECT_EQ(forge.olderStyleProblem(manifest, rig.profile), c.style);
    }
}

TEST(PetForgeStore, movesAreForTheSpeciesTheCatalogNames)
{
    struct Case {
        const char* name;
        std::optional<QString> cardSpecies; // none: no card file
        QStringList tags;
        std::optional<QStringList> catalogList;
        bool expected;
    };
    // Without a catalog list cats alone can learn. A catalog list takes the place of that default
    // and does not add to it: with a list of dogs, a cat is refused. The species itself comes from
    // the card if it names one, else from the tags, and is compared with its case, so "Cat" is not
    // "cat".
    const std::vector<Case> cases{
        {"a cat by its tag, no catalog", std::nullopt, {"cat"}, std::nullopt, true},
        {"a dog by its tag, no catalog", std::nullopt, {"dog"}, std::nullopt, false},
        {"the card's species comes before the tag", QStringLiteral("dog"), {"cat"}, std::nullopt, false},
        {"a card without species falls back to the tag", std::nullopt, {"cat"}, std::nullopt, true},
        {"no species anywhere", std::nullopt, {}, std::nullopt, false},
        {"a catalog naming dogs too", QStringLiteral("dog"), {}, QStringList{"cat", "dog"}, true},
        {"a catalog leaving cats out", std::nullopt, {"cat"}, QStringList{"dog"}, false},
        {"species compare exactly", QStringLiteral("Cat"), {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        const ObjectPackage package = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, c.tags);
        // The species goes into the JSON text as it is, so a name in the table must not need
        // escaping.
        if (c.cardSpecies)
            rig.files.saveCard(decodeJSON<PetCard>("{\"species\": \"" + c.cardSpecies->toUtf8() + "\"}"),
                               package.root());
        rig.moveSpecies = c.catalogList;
        PetForge& forge = rig.makeForge();
        EXPECT_EQ(forge.canLearnMoves(package), c.expected);
    }
}

// ---- estimates ----

TEST(PetForgeStore, estimatedSecondsFollowThePlanAndTheLimit)
{
    struct Case {
        const char* name;
        QStringList packs;
        bool lookHasStand;
        std::optional<qint64> concurrency;
        bool demo = false;
        bool profileFails = false;
        double expected;
    };
    // The figures follow from 150 seconds a move, in rounds of as many as run at once. Seven moves
    // six at a time take two rounds, 300; two at a time four rounds, 600; one at a time 1050. A
    // missing pose comes before the moves and adds 30, giving 330. Limits of 0 and -3 count as
    // one, so "pair" takes 2 × 150 = 300. Demo mode is a flat 10, but an empty plan is 0 in either
    // mode.
    const std::vector<Case> cases{
        {"seven moves, no pose, six at once", {"seven"}, true, std::nullopt, false, false, 300},
        {"seven moves and a pose", {"seven"}, false, std::nullopt, false, false, 330},
        {"two at once", {"seven"}, true, 2, false, false, 600},
        {"a profile asking for none at once still runs one", {"seven"}, true, 0, false, false, 1050},
        {"a negative limit runs one", {"pair"}, true, -3, false, false, 300},
        {"demo mode", {"seven"}, false, std::nullopt, true, false, 10},
        {"nothing to make, even in demo mode", {}, false, std::nullopt, true, false, 0},
        {"an unreadable profile", {"seven"}, false, std::nullopt, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        rig.profile.concurrency = c.concurrency;
        rig.profileFails = c.profileFails;
        rig.settings.setValue(demoModeKey, c.demo);
        PetForge& forge = rig.makeForge();
        Look look;
        // The look has "sit" in every case, so "stand" is the one pose that can be missing and the
        // pose cost appears once at most.
        look.poses[QStringLiteral("sit")] = QStringLiteral("look/poses/sit.png");
        if (c.lookHasStand)
            look.poses[QStringLiteral("stand")] = QStringLiteral("look/poses/stand.png");
        const double seconds = forge.estimatedSeconds(c.packs, look);
        // A limit of 0 used as a divisor would give infinity, which the user would meet as a time
        // estimate.
        EXPECT_TRUE(std::isfinite(seconds));
        // Exact comparison is fine here, as the whole numbers in the table have exact values as
        // doubles.
        EXPECT_EQ(seconds, c.expected);
    }
}

// ---- box height ----

namespace {

// Measures the drawn part of a picture and not the whole canvas. In spite of the name it serves
// for any pose: the tests below also use it for "stand" and "sit".
double sleepingOf(const ObjectPackage& package, const QString& path)
{
    // The picture as the ledge has it, once it has come from its worker.
    Stills::arrivedImage(*package.url(path));
    const auto silhouette = ObjectArt::stillSilhouette(*package.url(path), package);
    // An absent or empty silhouette has no height to compare with, so the test ends here and does
    // not go on with a made-up number.
    if (!silhouette || !silhouette->bounds())
        throw std::runtime_error("no silhouette");
    return silhouette->bounds()->height();
}

// Refits the pet's box and waits for it; the pictures are never decoded on the main thread.
void fitAndWait(PetForge& forge, const ObjectID& pet)
{
    // The counter also holds decodes from before, so it is the difference across the refit that
    // has to be zero.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    forgetest::awaited(forge.fitBoxHeight(pet));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
}

// Saves and reloads, so that the refit compares its result with this height and not with the one
// the shelf read earlier.
void setStoredHeight(ForgeRig& rig, const ObjectID& pet, double height)
{
    ObjectPackage package = rig.current(pet);
    package.manifest.size.height = height;
    package.save();
    rig.shelf.reloadTemplates();
}

} // namespace

TEST(PetForgeStore, boxHeightIsRewrittenOnlyBeyondOnePercent)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    const ObjectID pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")}).manifest.id;
    const ObjectPackage package = rig.current(pet);
    // This is the value the forge should reach by itself: the still as the sleeping picture, no
    // standing height as the pet has no "stand", and 0.4 as the desk height of a cat.
    const double fitted = PetSize::boxHeight(sleepingOf(package, package.manifest.look.still), std::nullopt, 0.4);
    // The pet is installed with a height of 1, so this is its relative distance from the fitted
    // value. Were it within one percent, the first refit would rightly change nothing and the
    // check after it would fail for the wrong reason.
    ASSERT_GT(std::abs(fitted - 1) / 1, 0.01) << "the fixture's pet starts out of step";

    fitAndWait(forge, pet);
    EXPECT_DOUBLE_EQ(rig.current(pet).manifest.size.height, fitted);

    struct Case {
        const char* name;
        double ratio; // fitted / stored
        bool rewritten;
    };
    for (const Case& c : std::vector<Case>{{"0.9 % off", 1.009, false}, {"1.1 % off", 1.011, true},
                                            {"0.9 % off the other way", 0.991, false}}) {
        SCOPED_TRACE(c.name);
        // Dividing by the ratio puts the stored height a known share away from the fitted one.
        // With 1.009 the distance is (fitted − stored) / stored = 0.009, below the limit; with
        // 1.011 it is 0.011, above it.
        const double stored = fitted / c.ratio;
        setStoredHeight(rig, pet, stored);
        const QByteArray before = storeFileBytes(package.root() + QStringLiteral("/manifest.json"));
        fitAndWait(forge, pet);
        if (c.rewritten) {
            EXPECT_DOUBLE_EQ(rig.current(pet).manifest.size.height, fitted);
        } else {
            EXPECT_EQ(rig.current(pet).manifest.size.height, stored);
            // Equal bytes show that the small difference leaves the whole manifest alone and not
            // merely the number in it.
            EXPECT_EQ(storeFileBytes(package.root() + QStringLiteral("/manifest.json")), before);
        }
    }
}

// A pet whose manifest is written compactly (by hand, or by an older version) and holds so much
// that written out again it would pass the manifest limit: the refit leaves it as it is, rather
// than write a manifest that could not be read again and lose the pet.
TEST(PetForgeStore, boxHeightIsNotWrittenIntoAManifestTooLargeToReadAgain)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    const ObjectID pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")}).manifest.id;
    ObjectPackage package = rig.current(pet);
    // The pet starts with a height more than one percent off, so the refit would want to write.
    // That it does not is owed to the size of the manifest.
    const double stored = package.manifest.size.height;
    // Forty rest loops of 1000 frames each: within what a package may hold, yet a manifest that
    // only fits its read limit when written compact.
    for (int i = 0; i < 40; ++i)
        package.manifest.look.clips[i == 0 ? QStringLiteral("rest") : QStringLiteral("rest-%1").arg(i)] =
            Clip(package.manifest.look.still, std::vector<FrameRect>(1000, FrameRect(0, 0, 8, 8)), std::nullopt,
                 std::nullopt, 4, Clip::Span::loop(QStringLiteral("sit")), std::nullopt, std::nullopt, std::nullopt,
                 false, std::nullopt);
    package.save();
    const QString manifestPath = package.root() + QStringLiteral("/manifest.json");
    // The saved text is parsed and written again without spaces or line breaks. With 40 clips of
    // 1000 frames, 40,000 frames in all, the layout alone decides whether the file is within the
    // limit.
    const QByteArray compact =
        QJsonDocument::fromJson(storeFileBytes(manifestPath)).toJson(QJsonDocument::Compact);
    ASSERT_LT(compact.size(), ObjectPackage::maxManifestBytes);
    // Written past the package's own save, which would lay the text out at full width again.
    writeFileAtomically(manifestPath, compact);
    rig.shelf.reloadTemplates();
    ASSERT_TRUE(rig.shelf.templateFor(pet)) << "the compact manifest loads";
    // The last clip has its full number of frames, so the manifest was read whole and the refit
    // below works on the large one.
    ASSERT_EQ(rig.current(pet).manifest.look.clips.at(QStringLiteral("rest-39")).frames.size(), 1000u);

    fitAndWait(forge, pet);
    // Compared with the compact text, so a manifest written again in any other layout would show,
    // even with the same height.
    EXPECT_EQ(storeFileBytes(manifestPath), compact);
    // The pet is still on the shelf after the refit, which is the loss this case guards against.
    ASSERT_TRUE(rig.shelf.templateFor(pet));
    EXPECT_EQ(rig.current(pet).manifest.size.height, stored);
}

TEST(PetForgeStore, boxHeightUsesTheSpeciesDeskHeightAndThePosesItHas)
{
    struct Case {
        const char* name;
        QStringList poses;
        QStringList tags;
        double desk;
        bool sleepPose;  // the sleeping height comes from "sleep", else from the still
        bool standPose;  // a standing height from "stand"
    };
    // A kitten gets 0.65 of its species' desk height: 0.4 × 0.65 = 0.26 for a cat. A species
    // without a desk height of its own counts as 0.55, so an unknown kitten comes to 0.55 × 0.65 =
    // 0.3575. The last two cases change the pictures measured and not the desk height.
    const std::vector<Case> cases{
        {"a cat from its still", {"sit"}, {"cat"}, 0.4, false, false},
        {"a kitten of a species 0.4 high", {"sit"}, {"cat", "kitten"}, 0.26, false, false},
        {"a kitten of an unknown species", {"sit"}, {"kitten"}, 0.3575, false, false},
        {"a species without a desk height", {"sit"}, {"dog"}, 0.55, false, false},
        {"asleep in its sleep pose", {"sit", "sleep"}, {"cat"}, 0.4, true, false},
        {"standing in its stand pose", {"sit", "stand"}, {"cat"}, 0.4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        PetForge& forge = rig.makeForge();
        const ObjectID pet = rig.installPet(QStringLiteral("tofu"), c.poses, c.tags, 5).manifest.id;
        const ObjectPackage package = rig.current(pet);
        const auto& look = package.manifest.look;
        const double sleeping = sleepingOf(package, c.sleepPose ? look.poses.at("sleep") : look.still);
        // Left empty without a "stand" pose. A missing standing height is passed on as missing and
        // not replaced by the height of another pose.
        std::optional<double> standing;
        if (c.standPose)
            standing = sleepingOf(package, look.poses.at("stand"));
        // The pictures differ: a pose's block is taller than the still's.
        ASSERT_NE(sleepingOf(package, look.still), sleepingOf(package, look.poses.at("sit")));

        fitAndWait(forge, pet);
        const double height = rig.current(pet).manifest.size.height;
        EXPECT_NEAR(height, PetSize::boxHeight(sleeping, standing, c.desk), 1e-12);
    }
}

TEST(PetForgeStore, upkeepFitsEveryInstalledPetAfterTheRecut)
{
    ForgeRig rig;
    const ObjectID pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")}).manifest.id;
    QStringList order;
    PetForge::Environment environment = rig.environment();
    // Takes the place of the real recut and looks at the state in the middle of the upkeep. The
    // height still being 1 at this point proves the order, which the final height alone could not.
    // A refit made first would measure pictures the recut may still change.
    environment.recut = [&](PetForge& forge) -> QCoro::Task<> {
        order.append(QStringLiteral("recut"));
        EXPECT_FALSE(forge.upkeepDone());
        EXPECT_EQ(rig.current(pet).manifest.size.height, 1) << "the refit comes after the recut";
        co_return;
    };
    // Read before the forge is made, so that decodes during the start-up would count as well.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    PetForge forge(rig.shelf, rig.settings, rig.data, environment);
    EXPECT_FALSE(forge.upkeepDone()) << "the upkeep runs after the start-up, not inside it";
    // The upkeep needs the event loop. Waiting for its end also keeps the locals used by the recut
    // alive for as long as it runs.
    ASSERT_TRUE(forgetest::waitUntil([&] { return forge.upkeepDone(); }));
    EXPECT_EQ(order, QStringList{QStringLiteral("recut")});
    EXPECT_NE(rig.current(pet).manifest.size.height, 1);
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "the poses are measured on a worker";
}

// ---- learned moves ----

TEST(PetForgeStore, aLearnedMoveIsAnnouncedOverEveryFigureAndCompletesItsPacksOnce)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    const ObjectID pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit")}, {QStringLiteral("cat")}).manifest.id;
    // Two figures of one pet, to show that the announcement goes to the figures and not once to
    // the pet.
    const QUuid left = rig.shelf.place(pet);
    const QUuid right = rig.shelf.place(pet);
    // The clip must be in the package before the announcement, since a pack counts as complete by
    // the moves the pet has. With m1 alone, "pair" still lacks m2.
    storeLearn(rig, pet, {"m1"});

    forge.announceLearned(QStringLiteral("m1"), pet, rig.profile);
    EXPECT_TRUE(rig.files.history(rig.current(pet).root()).events().empty()) << "no pack is complete yet";
    std::set<QUuid> owners;
    for (const Bubble& bubble : rig.bubbles.board().bubbles()) {
        EXPECT_EQ(bubble.text, QStringLiteral("\u2728"));
        EXPECT_EQ(bubble.key, QStringLiteral("learned"));
        EXPECT_EQ(bubble.kind, BubbleKind::say);
        owners.insert(bubble.owner);
    }
    EXPECT_EQ(owners, (std::set<QUuid>{left, right}));
    EXPECT_EQ(rig.bubbles.visible().size(), 2u) << "the board is refreshed";

    storeLearn(rig, pet, {"m2"});
    forge.announceLearned(QStringLiteral("m2"), pet, rig.profile);
    // The same announcement again, as when a move is made anew. The pack is complete both times,
    // so the history has to be asked whether it is already recorded.
    forge.announceLearned(QStringLiteral("m2"), pet, rig.profile);
    const auto events = rig.files.history(rig.current(pet).root()).events();
    ASSERT_EQ(events.size(), 1u) << "a pack is recorded once";
    EXPECT_EQ(events[0].kind, PetHistory::Event::Kind::learned);
    // The entry names the completed pack, although its key is "move"; readers of the history must
    // not expect "m2" there.
    EXPECT_EQ(events[0].detail, (std::map<QString, QString>{{"move", "pair"}}));

    forge.clearTrainingBubbles(pet);
    // The announcements so far leave one "learned" bubble for each of the two figures, and
    // clearing by the key "training" does not touch them.
    EXPECT_EQ(rig.bubbles.board().bubbles().size(), 2u) << "only training bubbles are cleared";
}

// ---- package changes ----

TEST(PetForgeStore, replacedPackageIsReloadedAndAStaleTokenWritesNothing)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    const ObjectID pet = rig.installPet(QStringLiteral("tofu")).manifest.id;
    // The edit is made on the staged copy. The installed package is not changed until the copy
    // takes its place.
    const auto addTag = [](ObjectPackage& staged) { staged.manifest.tags.push_back(QStringLiteral("trained")); };

    const auto before = snapshot(rig.objectsFolder());
    // A random token is one the pet does not hold, as with a job that was superseded while it
    // worked.
    EXPECT_THROW(forge.replacePackage(rig.current(pet), std::nullopt, addTag, JobContext{QUuid::createUuid(), {}, {}},
                                      PackageWriter::person),
                 CancellationError);
    EXPECT_EQ(snapshot(rig.objectsFolder()), before);
    // Staging folders are looked for by name too, so a refused change is shown to tidy up after
    // itself and not to wait for the clean-up at the next start.
    EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());

    forge.replacePackage(rig.current(pet), std::nullopt, addTag, JobContext{}, PackageWriter::person);
    // The rig asks the shelf here without a reload of its own, so the forge must have brought the
    // shelf up to date.
    EXPECT_TRUE(rig.current(pet).manifest.hasTag(QStringLiteral("trained"))) << "the Shelf reads the new manifest";
    EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());
}

TEST(PetForgeStore, installMoveRefusesWhatItCannotCutAndWritesNothing)
{
    struct Case {
        const char* name;
        MoveSpec move;
        QString pet;
        std::optional<QByteArray> canvasRecord; // none: no record
    };
    const auto loop = [](std::optional<QString> pose) {
        MoveSpec spec;
        spec.name = QStringLiteral("nap");
        spec.kind = MoveSpec::Kind::loop;
        spec.pose = std::move(pose);
        return spec;
    };
    // The start pose is set and the end is left out, since a transition needs both to be cut.
    MoveSpec halfTransition;
    halfTransition.name = QStringLiteral("standUp");
    halfTransition.kind = MoveSpec::Kind::transition;
    halfTransition.from = QStringLiteral("sit");
    const QByteArray goodCanvas = encodeJSON(PetCanvas::make(900));
    // Each case spoils one thing and keeps the others good, so the refusal can be put down to it.
    // Hence the valid canvas record in the cases about the move and the pet.
    const std::vector<Case> cases{
        {"a loop without its pose", loop(std::nullopt), "tofu", goodCanvas},
        {"a transition without its end", halfTransition, "tofu", goodCanvas},
        {"a pet that is not on the shelf", loop(QStringLiteral("sit")), "ghost", goodCanvas},
        {"no canvas record", loop(QStringLiteral("sit")), "tofu", std::nullopt},
        {"a damaged canvas record", loop(QStringLiteral("sit")), "tofu", QByteArray("{\"stage\": ")},
        {"a canvas record of another shape", loop(QStringLiteral("sit")), "tofu", QByteArray("[1, 2]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        PetForge& forge = rig.makeForge();
        const ObjectPackage package = rig.installPet(QStringLiteral("tofu"));
        if (c.canvasRecord)
            writeTestFile(package.root() + QStringLiteral("/source/canvas.json"), *c.canvasRecord);
        // Taken after the canvas record is written, so that any difference later is the work of
        // the installation.
        const auto before = snapshot(rig.data);
        try {
            awaited(forge.installMove(c.move, rig.folder.file(QStringLiteral("missing.mp4")), petID(c.pet), false,
                                      rig.folder.file(QStringLiteral("kept.mp4")), JobContext{}, PackageWriter::person));
            ADD_FAILURE() << "the move was installed";
        } catch (const RasterError& error) {
            // The six refusals share one kind, so a caller can treat them alike.
            EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
        }
        EXPECT_EQ(snapshot(rig.data), before);
        // This target is named through the rig's folder and not its data folder, so it is checked
        // apart from the snapshot.
        EXPECT_FALSE(QFileInfo::exists(rig.folder.file(QStringLiteral("kept.mp4"))));
    }
}

namespace {

// A pet standing on the canvas, with its canvas record and the canvas picture of "stand", and a
// video of it breathing.
struct CutPet {
    // Held by reference: the rig has to be made before this object and outlive it, as it is in
    // both tests.
    ForgeRig& rig;
    ObjectID id;
    QString video;
    MoveSpec move;

    explicit CutPet(ForgeRig& rig) : rig(rig)
    {
        const ObjectPackage package = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        id = package.manifest.id;
        // The cut needs both the record of the canvas and the picture of the move's pose on it.
        // The test above shows that a missing record alone makes it refuse.
        writeTestFile(package.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
        Raster::writePNG(TestPet().canvasPicture(), package.root() + QStringLiteral("/source/canvas/stand.png"));
        TestVideo movie;
        movie.size = QSize(392, 218);
        movie.frameCount = 48;
        movie.lossless = false;
        movie.frame = [](int i) {
            TestPet pet;
            // The height swings by 20 around 360: 380 at frame 6, 340 at frame 18, and 360 again
            // at frame 24. The 48 frames hold two full breaths, so a loop that closes can be found
            // in them.
            pet.height = 360 + 20 * std::sin(2 * M_PI * i / 24.0);
            return pet.frame(QSize(392, 218));
        };
        video = rig.folder.file(QStringLiteral("nap.mp4"));
        movie.write(video);
        move.name = QStringLiteral("nap");
        move.kind = MoveSpec::Kind::loop;
        // The same pose as the canvas picture written above. A loop on a pose without a picture
        // would have nothing to be matched with.
        move.pose = QStringLiteral("stand");
        move.fps = 12;
        move.seconds = 2;
    }
};

} // namespace

TEST(PetForgeStore, aCutMoveIsInstalledWithItsKeptVideo)
{
    ForgeRig rig;
    PetForge& forge = rig.makeForge();
    CutPet pet(rig);
    const QString kept = rig.data + QStringLiteral("/Videos/me__tofu/nap.mp4");
    // The folder for the kept video is made by the test and not left to installMove, as the real
    // path lies in a folder of its own for each pet.
    QDir().mkpath(QFileInfo(kept).path());

    awaited(forge.installMove(pet.move, pet.video, pet.id, true, kept, JobContext{}, PackageWriter::person));
    const ObjectPackage installed = rig.current(pet.id);
    ASSERT_EQ(installed.manifest.look.clips.count(QStringLiteral("nap")), 1u);
    // The manifest entry and the sheet must arrive together; a clip whose sheet is not on disk
    // could not be shown.
    EXPECT_TRUE(QFileInfo(*installed.url(installed.manifest.look.clips.at(QStringLiteral("nap")).sheet)).isFile());
    EXPECT_TRUE(std::none_of(installed.validate().begin(), installed.validate().end(),
                             [](const ValidationIssue& issue) { return issue.severity == ValidationIssue::Severity::error; }));
    // The kept video is the original byte for byte and not a new encoding, so a later recut starts
    // from the same pictures.
    EXPECT_EQ(storeFileBytes(kept), storeFileBytes(pet.video));
    EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());
    // The video is staged beside its target under a ".video-" name, which must be gone once the
    // file is in place.
    EXPECT_TRUE(entriesStartingWith(QFileInfo(kept).path(), QStringLiteral(".video-")).isEmpty());
}

TEST(PetForgeStore, workCancelledWhileTheCutRunsWritesNothing)
{
    struct Case {
        const char* name;
        bool stopDuringCut; // else the context carries a token the pet does not hold
    };
    for (const Case& c : std::vector<Case>{{"the job is stopped", true}, {"the job was superseded", false}}) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        PetForge& forge = rig.makeForge();
        CutPet pet(rig);
        const QString kept = rig.data + QStringLiteral("/Videos/me__tofu/nap.mp4");
        QDir().mkpath(QFileInfo(kept).path());
        // Taken after the pet, its canvas files and the video folder exist, so the comparison
        // shows what the cancelled installation itself leaves behind.
        const auto before = snapshot(rig.data);

        std::stop_source stop;
        // The two cases use one reason each. The first has no token and is stopped through the
        // source; the second is never stopped but names a token the pet does not hold.
        JobContext context{c.stopDuringCut ? std::nullopt : std::optional<QUuid>(QUuid::createUuid()), {}, stop.get_token()};
        // The task runs up to its first wait before this call returns, so the stop below meets a
        // cut that is under way.
        QCoro::Task<> installing = forge.installMove(pet.move, pet.video, pet.id, true, kept, context, PackageWriter::person);
        if (c.stopDuringCut)
            stop.request_stop(); // the cut has started and waits off the main thread
        EXPECT_THROW(awaited(std::move(installing)), CancellationError);
        // One comparison covers both results of an installation, the package and the kept video,
        // as both targets lie under the data folder.
        EXPECT_EQ(snapshot(rig.data), before);
        // The shelf is asked as well as the disk, since a clip known to the shelf alone would be
        // played without its files.
        EXPECT_FALSE(rig.current(pet.id).manifest.look.clips.count(QStringLiteral("nap")));
        EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());
    }
}
