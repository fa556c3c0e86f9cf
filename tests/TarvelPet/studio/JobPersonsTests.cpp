// A teaching job is its person's, end to end as the app is put together: the real client and
// account on the fake backend, the person scope following them (followPerson), the forge following
// the account's owner rule, the Shelf asking it (ruleRemovals), and the real cloud generator (the
// demo one in demo mode). The
// first person starts a job and signs out; the second person is neither shown it nor able to stop
// or continue it, also after a restart; the first person signs in again and it goes on. A pet
// registered before owners were kept goes on for its person once their list of pets has come, and
// never fails as another account's before; a Try Again pressed then goes on too. A pet made while
// someone is signed in is theirs before any registration, and a pet removed by whoever may remove
// it takes its jobs with it.

#include "TeachFixture.h"

#include "FakeGenerationBackend.h"
#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "generation/AskedTraining.h"
#include "generation/CloudGenerator.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationFiles.h"
#include "pets/view/PetHomeModel.h"
#include "studio/StudioRouter.h"
#include "settings/SettingsPageModel.h"
#include "studio/view/StudioHomeModel.h"
#include "studio/view/WorkbenchModel.h"
#include "world/AnotherAccountsPet.h"
#include "world/ShippedAnimals.h"

#include <AsyncLimit.h>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace teachtest;
using TarvelKit::ObjectID;

namespace {

const QString first = QStringLiteral("cat@example.com");
const QString second = QStringLiteral("dog@example.com");
const QStringList basics{QStringLiteral("basics")};

// The first person's pet with one job under way, on the app's parts.
struct JobRoad {
    TeachRig t;
    FakeGenerationBackend generation{t.cloud.rig.cloud};
    QObject context;
    ObjectID pet;

    // `ownerKept`: the pet's cloud record names the first person; otherwise it was registered
    // before owners were kept, and the cloud lists it among the first person's pets.
    explicit JobRoad(bool ownerKept)
    {
        PersonScope::shared().follow(QString());
        generation.install();
        followPerson(*t.cloud.rig.client, *t.cloud.account, &context);
        t.cloud.account->ruleRemovals(*t.rig.shelf);
        PetShape shape;
        shape.cloudId = QStringLiteral("pet-1");
        if (ownerKept)
            shape.owner = t.cloud.userId(first);
        pet = t.install(shape);
        t.cloud.user(first).pets[QStringLiteral("pet-1")] = std::nullopt;
        makeForge();
        StudioPageEnvironment::app().studio = t.rig.studio.get();
        StudioPageEnvironment::app().shelf = t.rig.shelf.get();
        StudioPageEnvironment::app().account = [this] { return t.cloud.account.get(); };
        StudioPageEnvironment::app().teachFacts = [this](const TarvelKit::ObjectPackage& package) { return facts(package); };
    }

    // What the teach bar knows of plans and demo mode: this rig's settings and account.
    TeachFacts facts(const TarvelKit::ObjectPackage& package) const
    {
        const CloudAccount* account = t.cloud.account.get();
        return TeachFacts{t.rig.settings.boolean(QString::fromLatin1(Studio::demoModeKey), false), account->blocker(),
                          account->rights(package), {QStringLiteral("en")}};
    }

    ~JobRoad()
    {
        StudioPageEnvironment::app() = {};
        // The tests of this program share the scope: the next one starts from nobody.
        PersonScope::shared().follow(QString());
    }

    // The settings the forge and its generator keep their records in: the app's, or those an
    // ended app left for a restart.
    Settings* forgeSettings = &t.rig.settings;

    // The forge as the app makes it (again, from what it saved, for a restart): its generator is
    // the cloud one, and it follows the account's owner rule.
    void makeForge()
    {
        t.forge.reset();
        PetForge::Environment environment;
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.loadProfile = [] { return teachProfile(); };
        environment.makeGenerator = [this](bool demo) -> std::shared_ptr<PetGenerator> {
            if (demo)
                return std::make_shared<DemoGenerator>(*t.forge);
            CloudGenerator::Environment cloud;
            cloud.client = t.cloud.rig.client.get();
            cloud.account = t.cloud.account.get();
            cloud.forge = t.forge.get();
            cloud.settings = forgeSettings;
            cloud.refreshAccount = [account = t.cloud.account.get()] { return account->refresh(); };
            return std::make_shared<CloudGenerator>(std::move(cloud));
        };
        // The status polls pause briefly, on real time, and end with a stop.
        environment.sleep = [](double, std::stop_token stop) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (stop.stop_requested())
                throw TarvelKit::CancellationError();
        };
        // Its pet files on this Shelf, with the kinds of pet the app ships (a cat learns moves).
        forgeFiles = std::make_unique<PetFiles>(PetFiles::Neighbours::of(*t.rig.shelf, t.rig.clock, speciesCatalog()));
        environment.petFiles = forgeFiles.get();
        t.forge = std::make_unique<PetForge>(*t.rig.shelf, *forgeSettings, t.rig.data, std::move(environment));
        t.forge->followAccount(*t.cloud.account);
        StudioPageEnvironment::app().forge = t.forge.get();
        ASSERT_TRUE(spinUntil([this] { return t.forge->upkeepDone(); }));
    }

    std::optional<PetForge::Job> job() const { return t.forge->job(pet); }

    // The pet's own page (or another pet's), on this forge, offering New Home.
    std::unique_ptr<PetFiles> files;
    std::unique_ptr<PetFiles> forgeFiles;
    std::unique_ptr<PetHomeModel> petPage(std::optional<ObjectID> which = std::nullopt)
    {
        PetHomeEnvironment home = t.petHome(files);
        home.reduceMotion = [] { return true; };
        home.rehomeSheet = QStringLiteral("RehomeSheet.qml");
        home.teachFacts = [this](const TarvelKit::ObjectPackage& package) { return facts(package); };
        auto page = std::make_unique<PetHomeModel>(home);
        page->setPieceId(which.value_or(pet).rawValue);
        return page;
    }

    // A demo pet drawn and brought home by whoever is signed in now, as the Studio brings one home.
    ObjectID makeDemoPet(const QString& name)
    {
        const ObjectID id(QStringLiteral("me/") + name + QStringLiteral("-abc123"));
        const TarvelKit::ObjectPackage drawn = writePackage(t.rig.folder.file(QStringLiteral("drafts")), id, name);
        TarvelKit::ObjectManifest manifest = drawn.manifest;
        manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("demo")};
        TarvelKit::ObjectPackage(drawn.root(), manifest).save();
        const TarvelKit::PetCard card(QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false,
                                      std::nullopt);
        const auto made = run(t.forge->installDraft(PetDraft{drawn.root(), manifest, QImage()}, name, card));
        EXPECT_TRUE(made.value);
        return made.value.value_or(id);
    }

    int sent(const QString& path) const
    {
        int count = 0;
        for (const FakeCloud::Request& request : t.cloud.rig.cloud.requests())
            count += request.path.contains(path) ? 1 : 0;
        return count;
    }

    // The first person signs in, teaches the pet, and signs out while its step is being made.
    void startAndLeave()
    {
        ASSERT_TRUE(t.cloud.signIn(first));
        ASSERT_EQ(PersonScope::shared().person(), t.cloud.userId(first));
        t.forge->teach(pet, basics);
        ASSERT_TRUE(t.forge->hasTask(pet));
        ASSERT_TRUE(spinUntil([this] { return sent(QStringLiteral("generate/status")) > 0; }));
        // The backend keeps the job it opened open, for it to be taken up again.
        ASSERT_EQ(generation.jobs[QStringLiteral("job-1")][QStringLiteral("status")], QStringLiteral("open"));
        ASSERT_FALSE(job()->failure);

        run(t.cloud.account->signOut());
        ASSERT_TRUE(spinUntil([this] { return !t.forge->hasTask(pet); }));
        ASSERT_TRUE(job());
        ASSERT_TRUE(job()->interrupted);
        ASSERT_FALSE(job()->failure);
        ASSERT_EQ(t.forge->waitingFor(pet), std::optional<QString>(t.cloud.userId(first)));
    }

    // The job runs again for its person, taken up with the backend and polling its step.
    bool goesOn()
    {
        return spinUntil([this] {
            return t.forge->hasTask(pet) && job() && !job()->interrupted && sent(QStringLiteral("generate/job")) > 0 &&
                   sent(QStringLiteral("generate/status")) > 0;
        });
    }

    void stop()
    {
        t.forge->cancel(pet);
        EXPECT_TRUE(spinUntil([this] { return !t.forge->hasTask(pet); }));
    }
};

} // namespace

TEST(JobPersons, TheSecondPersonNeitherSeesNorChangesTheFirstPersonsJobWhichGoesOnForThem)
{
    for (const bool ownerKept : {true, false}) {
        SCOPED_TRACE(ownerKept ? "a pet whose record names its owner" : "a pet from before owners were kept");
        JobRoad r(ownerKept);
        r.startAndLeave();
        if (::testing::Test::HasFatalFailure())
            return;
        const std::optional<PetForge::Job> kept = r.job();
        EXPECT_EQ(kept->person, r.t.cloud.userId(first));

        ASSERT_TRUE(r.t.cloud.signIn(second));
        r.t.cloud.rig.cloud.clearLog();
        {
            StudioHomeModel home;
            EXPECT_TRUE(home.jobs().isEmpty()) << "the Studio does not list it";
            EXPECT_TRUE(r.t.forge->personsJobs().empty());
            EXPECT_FALSE(r.t.forge->isPersons(r.pet));
            const auto page = r.petPage();
            EXPECT_EQ(page->restartTitle(), QString()) << "the pet page offers no Continue";
            // Stop and Continue reached all the same, from the Studio, the pet page and the forge.
            home.stopJob(r.pet.rawValue);
            home.recoverJob(r.pet.rawValue);
            page->restart();
            r.t.forge->cancel(r.pet);
            r.t.forge->teach(r.pet, basics);
        }
        EXPECT_FALSE(r.t.forge->hasTask(r.pet));
        EXPECT_EQ(r.job(), kept) << "the job is as it was";
        EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::optional<QString>(r.t.cloud.userId(first)));
        EXPECT_EQ(r.sent(QStringLiteral("generate/")), 0) << "nothing is sent for it";

        // A restart: the forge made again from what it saved still keeps it for them only.
        r.makeForge();
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(r.job(), kept);
        EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::optional<QString>(r.t.cloud.userId(first)));
        EXPECT_TRUE(StudioHomeModel().jobs().isEmpty());
        r.t.forge->cancel(r.pet);
        EXPECT_EQ(r.job(), kept);

        // The first person comes back: it is theirs to see, and it goes on.
        run(r.t.cloud.account->signOut());
        ASSERT_TRUE(r.t.cloud.signIn(first));
        ASSERT_TRUE(r.goesOn());
        EXPECT_FALSE(r.job()->failure);
        EXPECT_EQ(r.job()->person, r.t.cloud.userId(first));
        EXPECT_EQ(StudioHomeModel().jobs().size(), 1);
        r.stop();
    }
}

// A training is paid for once its request has left: when its person leaves (signs out, or the
// backend ends their session) before the answer comes, the job it opened is kept for them all the
// same, and at their return it is taken up, not opened and paid for again. The person who signs in
// between is shown nothing of it and sends nothing for it.
TEST(JobPersons, ATrainingAnsweredAfterItsPersonLeftIsTakenUpAtTheirReturnNotPaidAgain)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the backend ended the session" : "signed out");
        JobRoad r(true);
        FakeCloud& cloud = r.t.cloud.rig.cloud;
        const auto asked = [&cloud](const QString& path) {
            QStringList jobs;
            for (const FakeCloud::Request& request : cloud.requests())
                if (request.path.endsWith(path))
                    jobs.append(request.json().value(QStringLiteral("job_id")).toString());
            return jobs;
        };
        const auto kept = [&r] {
            const QJsonObject record = QJsonDocument::fromJson(
                r.t.rig.settings.string(CloudGenerator::openJobsKey()).value_or(QString()).toUtf8()).object();
            return record.value(r.pet.rawValue).toString();
        };

        ASSERT_TRUE(r.t.cloud.signIn(first));
        cloud.script(QStringLiteral("functions/v1/api/generate/train"), FakeCloud::Script{.hold = true, .times = 1});
        r.t.forge->teach(r.pet, basics);
        // The backend has opened (and charged for) the job; its answer is on its way.
        ASSERT_TRUE(spinUntil([&] { return cloud.heldCount() == 1; }));
        ASSERT_EQ(r.generation.trained(), 1);

        if (refused) {
            cloud.revokeAll(first);
            r.t.cloud.rig.clock.advance(7200); // the access token ran out; its refresh is refused
            run(r.t.cloud.account->refresh());
        } else {
            run(r.t.cloud.account->signOut());
        }
        ASSERT_EQ(PersonScope::shared().person(), QString());
        cloud.releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet); }));
        EXPECT_TRUE(spinUntil([&] { return kept() == QStringLiteral("job-1"); })) << "the job it opened is kept";
        ASSERT_TRUE(r.job());
        EXPECT_TRUE(r.job()->interrupted);
        EXPECT_FALSE(r.job()->failure);
        EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::optional<QString>(r.t.cloud.userId(first)));

        // Somebody else signs in between: nothing of it is theirs to see, and nothing is sent for it.
        ASSERT_TRUE(r.t.cloud.signIn(second));
        const qsizetype before = cloud.requests().size();
        EXPECT_TRUE(StudioHomeModel().jobs().isEmpty());
        EXPECT_TRUE(r.t.forge->personsJobs().empty());
        r.t.forge->teach(r.pet, basics);
        EXPECT_FALSE(r.t.forge->hasTask(r.pet));
        for (qsizetype i = before; i < cloud.requests().size(); ++i) {
            const QString& path = cloud.requests()[i].path;
            EXPECT_FALSE(path.contains(QStringLiteral("generate/"))) << path.toStdString();
        }
        run(r.t.cloud.account->signOut());

        // Its person comes back: the job is theirs to see, taken up with the backend, and going on.
        ASSERT_TRUE(r.t.cloud.signIn(first));
        EXPECT_TRUE(r.goesOn());
        EXPECT_EQ(asked(QStringLiteral("generate/job")), QStringList{QStringLiteral("job-1")});
        EXPECT_EQ(asked(QStringLiteral("generate/train")).size(), 1) << "one training asked in all";
        EXPECT_EQ(r.generation.trained(), 1);
        EXPECT_EQ(StudioHomeModel().jobs().size(), 1);
        r.stop();
    }
}

// The pet registered before owners were kept is its person's by the cloud's list of their pets,
// which comes after they are signed in: the job waits for the list, then goes on.
TEST(JobPersons, AnOlderPetsJobGoesOnOnceItsPersonsListOfPetsHasCome)
{
    JobRoad r(false);
    r.startAndLeave();
    if (::testing::Test::HasFatalFailure())
        return;
    r.t.cloud.rig.cloud.clearLog();
    r.t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/my_pets"), FakeCloud::Script{.hold = true, .times = 1});

    ASSERT_TRUE(run(r.t.cloud.account->sendCode(first, true)).value.value_or(false));
    auto signingIn =
        start(r.t.cloud.account->verify(first, r.t.cloud.rig.cloud.code(normalisedAddress(first))));
    // Signed in, the list of their pets asked for and not come.
    ASSERT_TRUE(spinUntil([&] { return r.t.cloud.rig.cloud.heldCount() == 1; }));
    ASSERT_EQ(PersonScope::shared().person(), r.t.cloud.userId(first));
    EXPECT_FALSE(r.t.forge->hasTask(r.pet)) << "it waits for the list";
    EXPECT_TRUE(r.job()->interrupted);
    EXPECT_FALSE(r.job()->failure);
    EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::optional<QString>(r.t.cloud.userId(first)));

    r.t.cloud.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return signingIn->finished; }));
    ASSERT_TRUE(r.goesOn());
    EXPECT_FALSE(r.job()->failure);
    r.stop();
}

// A job the owner or the plan rule refuses writes nothing into the pet's folder: no plate, no
// canvas, before the refusal, and sends nothing about it.
TEST(JobPersons, ARefusedJobWritesNothingIntoThePetsFolder)
{
    struct Case {
        const char* name;
        bool adopted;
        QString person;
        QString refusal;
    };
    const Case cases[] = {
        {"the person's adopted pet", true, first, QStringLiteral("An adopted pet already knows every move.")},
        {"the first person's pet, taught by the second", false, second,
         QStringLiteral("This pet belongs to another account, so it can't be taught or given a plan from this one.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRoad r(true);
        const QString root = r.t.rig.shelf->templateFor(r.pet)->root();
        if (c.adopted)
            CloudPet::write(CloudPet{QStringLiteral("pet-1"), QStringLiteral("TP-PET-1"), QStringLiteral("offer-milo"),
                                     r.t.cloud.userId(first)},
                            root);
        ASSERT_TRUE(r.t.cloud.signIn(c.person));
        r.t.cloud.rig.cloud.clearLog();
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet); }));
        ASSERT_TRUE(r.job());
        EXPECT_EQ(r.job()->failure, std::optional<QString>(c.refusal));
        EXPECT_FALSE(QFileInfo::exists(root + u'/' + GenerationFiles::canvasRecord)) << "no canvas record";
        EXPECT_FALSE(QFileInfo::exists(root + u'/' + GenerationFiles::platesFolder)) << "no plate";
        EXPECT_EQ(r.sent(QStringLiteral("generate/")), 0);
    }
}

// A demo pet is never registered: made while the first person is signed in, it is theirs from the
// moment it is made. The second person is offered no door on it (the Personality slider, Edit,
// New Home, Delete, teaching, the workbench's Rename and Delete), nothing registers it
// for them, and "Remove demo pets" counts and removes only the demo pet made while nobody was
// signed in; the first person has every door, and counts both.
TEST(JobPersons, ADemoPetIsItsMakersFromTheMomentItIsMade)
{
    JobRoad r(true);
    r.t.setDemo(true);
    const ObjectID computers = r.makeDemoPet(QStringLiteral("bean"));
    ASSERT_TRUE(r.t.cloud.signIn(first));
    const ObjectID theirs = r.makeDemoPet(QStringLiteral("pip"));
    Shelf& shelf = *r.t.rig.shelf;

    SettingsEnvironment environment;
    environment.settings = &r.t.rig.settings;
    environment.shelf = &shelf;
    environment.isTrusted = [] { return true; };
    const auto doors = [&](bool offered) {
        const auto package = shelf.templateFor(theirs);
        ASSERT_TRUE(package);
        EXPECT_EQ(r.t.cloud.account->ownsPackage(*package), offered);
        EXPECT_EQ(shelf.mayRemove(theirs), offered) << "the Shelf";
        const auto page = r.petPage(theirs);
        EXPECT_EQ(page->mayChange(), offered) << "the Personality slider";
        EXPECT_EQ(page->menu().edit, offered) << "Edit ID Card";
        EXPECT_EQ(page->menu().remove, offered) << "Delete";
        EXPECT_EQ(page->menu().rehome, offered) << "New Home";
        page->toggle(QStringLiteral("basics"));
        EXPECT_EQ(page->bar().buttonEnabled, offered) << "teaching";
        EXPECT_EQ(page->moreForm(), offered ? QStringLiteral("select") : QStringLiteral("refused"));
        WorkbenchModel bench(*r.t.rig.studio, shelf, *r.t.forge, {});
        bench.setPieceId(theirs.rawValue);
        EXPECT_EQ(bench.canChange(), offered) << "the workbench's Rename";
        EXPECT_EQ(bench.canLearn(), offered) << "the workbench's Teach";
        EXPECT_EQ(bench.canDelete(), offered) << "the workbench's Delete";
        SettingsPageModel settings(environment);
        EXPECT_EQ(settings.demoCount(), offered ? 2 : 1) << "Remove demo pets";
    };

    doors(true);
    if (::testing::Test::HasFatalFailure())
        return;
    run(r.t.cloud.account->signOut());
    ASSERT_TRUE(r.t.cloud.signIn(second));
    r.t.cloud.refresh();
    doors(false);
    if (::testing::Test::HasFatalFailure())
        return;

    // Asked all the same: nothing is registered for them, and a teach writes nothing.
    r.t.cloud.rig.cloud.clearLog();
    CloudPetRegistrar registrar;
    registrar.client = r.t.cloud.rig.client.get();
    registrar.card = [](const TarvelKit::ObjectPackage&) {
        return TarvelKit::PetCard(QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
    };
    registrar.languages = [] { return QStringList{QStringLiteral("en")}; };
    const auto registered = run(registeredCloudPet(*shelf.templateFor(theirs), registrar));
    ASSERT_TRUE(registered.error);
    EXPECT_THROW(std::rethrow_exception(registered.error), AnotherAccountsPet);
    EXPECT_EQ(r.sent(QStringLiteral("register_pet")), 0);
    EXPECT_FALSE(CloudPet::hasRecordFile(*shelf.templateFor(theirs)));
    EXPECT_THROW(r.t.forge->setTemperament(theirs, 0.9), AnotherAccountsPet);

    SettingsPageModel settings(environment);
    settings.removeDemoPets();
    ASSERT_TRUE(spinUntil([&] { return !shelf.templateFor(computers); })) << "the computer's demo pet goes";
    EXPECT_TRUE(shelf.uninstalling().empty());
    EXPECT_TRUE(shelf.templateFor(theirs)) << "the first person's stays";

    run(r.t.cloud.account->signOut());
    ASSERT_TRUE(r.t.cloud.signIn(first));
    const auto page = r.petPage(theirs);
    EXPECT_TRUE(page->menu().remove);
    EXPECT_EQ(SettingsPageModel(environment).demoCount(), 1);
}

// A pet that both people may remove (the cloud lists it for both): the second person deletes it
// while the first person's job waits for them. The job goes with the pet: the first person finds
// no row of it when they come back, also after a restart, and nothing is sent for it.
TEST(JobPersons, ARemovedPetTakesItsJobsWithItWhoeverRemovesIt)
{
    JobRoad r(false);
    r.t.cloud.user(second).pets[QStringLiteral("pet-1")] = std::nullopt;
    r.startAndLeave();
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(r.t.cloud.signIn(second));
    r.t.cloud.refresh();
    {
        const auto page = r.petPage();
        ASSERT_TRUE(page->menu().remove);
        page->requestDelete();
        page->confirmDelete();
    }
    ASSERT_TRUE(spinUntil([&] { return !r.t.rig.shelf->templateFor(r.pet); }));
    EXPECT_FALSE(r.job()) << "the job went with its pet";
    EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::nullopt);

    r.makeForge();
    if (::testing::Test::HasFatalFailure())
        return;
    run(r.t.cloud.account->signOut());
    r.t.cloud.rig.cloud.clearLog();
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    EXPECT_FALSE(r.job());
    EXPECT_TRUE(r.t.forge->personsJobs().empty());
    EXPECT_TRUE(StudioHomeModel().jobs().isEmpty()) << "no Continue row that does nothing";
    EXPECT_FALSE(r.t.forge->hasTask(r.pet));
    EXPECT_EQ(r.sent(QStringLiteral("generate/")), 0);
}

// Before the person's list of pets has come, their own older pet (registered before owners were
// kept) is not called another account's anywhere on its page, and a new training chosen then goes
// on once the list comes (the choice to pay again waits with it).
TEST(JobPersons, ANewTrainingChosenBeforeTheListOfPetsComesGoesOnWhenItComes)
{
    JobRoad r(false);
    // The person's training got a server error: whether it was opened is not known.
    r.t.cloud.rig.cloud.script(QStringLiteral("functions/v1/api/generate/train"),
                               FakeCloud::Script{.status = 500, .body = "{}"});
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    r.t.forge->teach(r.pet, basics);
    ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet) && r.job() && r.job()->failure; }));
    EXPECT_TRUE(r.job()->mayBeOpen);
    r.t.cloud.rig.cloud.clearScripts();
    run(r.t.cloud.account->signOut());

    r.t.cloud.rig.cloud.clearLog();
    r.t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/my_pets"), FakeCloud::Script{.hold = true, .times = 1});
    ASSERT_TRUE(run(r.t.cloud.account->sendCode(first, true)).value.value_or(false));
    auto signingIn = start(r.t.cloud.account->verify(first, r.t.cloud.rig.cloud.code(normalisedAddress(first))));
    ASSERT_TRUE(spinUntil([&] { return r.t.cloud.rig.cloud.heldCount() == 1; }));
    ASSERT_EQ(PersonScope::shared().person(), r.t.cloud.userId(first));

    const auto page = r.petPage();
    page->toggle(QStringLiteral("play"));
    const QString otherAccount = QStringLiteral("another account");
    for (const QString& said : {page->learnRefusalText(), page->bar().note, *r.job()->failure}) {
        EXPECT_FALSE(said.contains(otherAccount)) << qPrintable(said);
    }
    EXPECT_FALSE(page->bar().buttonEnabled) << "teaching waits for the list";
    ASSERT_EQ(page->restartTitle(), QStringLiteral("Start a New Training"));
    page->restart();
    EXPECT_FALSE(r.t.forge->hasTask(r.pet)) << "it waits for the list";
    EXPECT_EQ(r.t.forge->waitingFor(r.pet), std::optional<QString>(r.t.cloud.userId(first)));

    r.t.cloud.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return signingIn->finished; }));
    ASSERT_TRUE(spinUntil([&] {
        return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/train")) == 1 &&
               r.sent(QStringLiteral("generate/status")) > 0;
    })) << "the new training goes on";
    r.stop();
}

// A demo pet made while its maker was signed in, who then signed out (demo mode on): nobody here
// may change it now. Its page and the teach screen offer no teaching, only the sign-in, and no
// sentence calls it another account's; a teach asked all the same starts nothing and keeps no
// failure, so the maker back finds no failed row of it, and teaches it.
TEST(JobPersons, SignedOutTheMakersDemoPetAsksForASignInAndLearnsOnceTheyAreBack)
{
    JobRoad r(true);
    r.t.setDemo(true);
    ASSERT_TRUE(r.t.cloud.signIn(first));
    const ObjectID theirs = r.makeDemoPet(QStringLiteral("pip"));
    run(r.t.cloud.account->signOut());
    ASSERT_EQ(PersonScope::shared().person(), QString());

    const QString otherAccount = QStringLiteral("another account");
    const QString signIn = QStringLiteral("Sign in to your account.");
    {
        const auto page = r.petPage(theirs);
        page->toggle(QStringLiteral("basics"));
        const TeachBar bar = page->bar();
        EXPECT_FALSE(bar.teachButton && bar.buttonEnabled) << "no Teach It that would fail";
        EXPECT_EQ(bar.buttonTitle, QStringLiteral("Open Account"));
        EXPECT_EQ(bar.note, signIn);
        for (const QString& said : {bar.note, page->learnRefusalText(), page->problem()})
            EXPECT_FALSE(said.contains(otherAccount)) << qPrintable(said);
    }
    {
        const auto screen = r.t.screen(theirs);
        EXPECT_FALSE(screen->startEnabled()) << "no Start Training that would fail";
        EXPECT_EQ(screen->gateTitle(), QStringLiteral("Open Account"));
        EXPECT_EQ(screen->note(), signIn);
        EXPECT_FALSE(screen->failure().contains(otherAccount));
    }

    // Asked all the same: nothing starts, and nothing is kept for the maker as a failure.
    r.t.forge->teach(theirs, basics);
    EXPECT_FALSE(r.t.forge->hasTask(theirs));
    EXPECT_FALSE(r.t.forge->job(theirs));

    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    EXPECT_TRUE(StudioHomeModel().jobs().isEmpty()) << "no Try Again row";
    const auto page = r.petPage(theirs);
    EXPECT_EQ(page->trainingFailure(), QString());
    page->toggle(QStringLiteral("basics"));
    ASSERT_TRUE(page->bar().teachButton);
    ASSERT_TRUE(page->bar().buttonEnabled);
    page->teach();
    ASSERT_TRUE(r.t.forge->hasTask(theirs));
    ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(theirs); }));
    // Its steps wrote as its maker's (this fixture's look may fail them for its own reasons).
    const std::optional<PetForge::Job> job = r.t.forge->job(theirs);
    EXPECT_FALSE(job && job->failure && job->failure->contains(otherAccount)) << qPrintable(*job->failure);
}

// An event the app adds to the history of a pet whose owner cannot be told yet (the person's list
// of pets has not come) is the app's upkeep: it is written, and no storage warning is shown.
TEST(JobPersons, TheAppsHistoryEventIsWrittenBeforeThePersonsListOfPetsComes)
{
    JobRoad r(false);
    r.t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/my_pets"), FakeCloud::Script{.hold = true, .times = 1});
    ASSERT_TRUE(run(r.t.cloud.account->sendCode(first, true)).value.value_or(false));
    auto signingIn = start(r.t.cloud.account->verify(first, r.t.cloud.rig.cloud.code(normalisedAddress(first))));
    ASSERT_TRUE(spinUntil([&] { return r.t.cloud.rig.cloud.heldCount() == 1; }));
    const auto package = r.t.rig.shelf->templateFor(r.pet);
    ASSERT_TRUE(package);
    ASSERT_EQ(r.t.cloud.account->ownership(*package), std::nullopt) << "whose it is waits for the list";

    const std::optional<QString> picture = r.forgeFiles->keepHistoryPicture(*package);
    r.forgeFiles->recordEvent(r.pet, TarvelKit::PetHistory::Kind::redrawn,
                              {{QStringLiteral("picture"), picture.value_or(QString())}});
    ASSERT_TRUE(picture);
    EXPECT_TRUE(QFileInfo(package->root() + u'/' + *picture).isFile());
    const TarvelKit::PetHistory history = r.forgeFiles->history(package->root());
    ASSERT_EQ(history.events().size(), 1u);
    EXPECT_EQ(history.events().front().kind, TarvelKit::PetHistory::Kind::redrawn);
    EXPECT_EQ(r.t.rig.shelf->storageErrorText(), QString()) << "no storage warning";
    EXPECT_EQ(r.t.rig.shelf->problemURL(), std::nullopt);

    r.t.cloud.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return signingIn->finished; }));
}

// The app quits while "generate/train" is under way: the backend opened (and charged for) the job,
// but its answer never reached the app. At the next start nothing opens a second paid training by
// itself: the pet page and the Studio row do not offer to continue it, the page says a training
// was asked for and may have been opened, with what a new one costs, and a new one is trained only
// when the person chooses it.
TEST(JobPersons, AQuitWhileATrainingIsAskedForNeverPaysForASecondByItself)
{
    JobRoad r(true);
    FakeCloud& cloud = r.t.cloud.rig.cloud;
    // A plan covers its packs: a new training is the person's to choose, Teach would be offered.
    r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = QStringLiteral("lite");
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    cloud.script(QStringLiteral("functions/v1/api/generate/train"), FakeCloud::Script{.hold = true, .times = 1});
    r.t.forge->teach(r.pet, basics);
    ASSERT_TRUE(spinUntil([&] { return cloud.heldCount() == 1; }));
    ASSERT_EQ(r.generation.trained(), 1);

    // The app is torn down before the answer, which never reaches it; a new start makes it again
    // from what it kept.
    r.makeForge();
    if (::testing::Test::HasFatalFailure())
        return;
    cloud.dropHeld();
    ASSERT_TRUE(spinUntil([&] { return !r.t.cloud.account->purchaseRefusal(); })) << "the torn-down run let go";
    ASSERT_TRUE(r.job());
    {
        const auto page = r.petPage();
        EXPECT_EQ(page->restartTitle(), QStringLiteral("Start a New Training")) << "no Continue";
        EXPECT_TRUE(page->trainingFailure().startsWith(QStringLiteral("A training was asked for and may have been opened")))
            << qPrintable(page->trainingFailure());
        // … and under it what a new one spends (here its plan covers it), with nothing the line
        // above says against it.
        const QStringList lines = page->trainingFailure().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << qPrintable(page->trainingFailure());
        EXPECT_EQ(lines[0], QStringLiteral("A training was asked for and may have been opened, but no answer came."));
        EXPECT_EQ(lines[1], QStringLiteral("A new training uses its Lite plan for one move."));
        // The Studio row leads to the pet's page; neither it nor a teach by the forge asks for
        // anything that spends.
        StudioHomeModel home;
        ASSERT_EQ(home.jobs().size(), 1);
        EXPECT_EQ(home.jobs().front().value<StudioJobRow>().recoverTitle, QStringLiteral("Start a New Training"));
        home.recoverJob(r.pet.rawValue);
        EXPECT_FALSE(r.t.forge->hasTask(r.pet));
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet); }));
        EXPECT_EQ(r.generation.trained(), 1) << "one training in all";
        EXPECT_TRUE(r.job()->mayBeOpen);
        EXPECT_EQ(page->restartTitle(), QStringLiteral("Start a New Training"));

        // The person chooses a new one: it is trained once and goes on.
        page->restart();
        ASSERT_TRUE(spinUntil([&] {
            return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/status")) > 0;
        }));
        EXPECT_EQ(r.generation.trained(), 2);
        EXPECT_FALSE(r.job()->mayBeOpen);
        r.stop();
    }
}

// A training whose outcome a server error left unknown: the Studio row and the pet's page offer a
// new, paid training only where the plan rule lets the pet learn, the row leads to the pet's page
// (where its price is said) and trains nothing itself; a second training goes only when the
// person presses the priced button there.
TEST(JobPersons, TheStudioRowOfATrainingLeftUnknownLeadsToThePricedChoice)
{
    struct Case {
        const char* name;
        std::optional<QString> tier;
        bool trains;
    };
    const Case cases[] = {
        {"a plan covers it", QStringLiteral("lite"), true},
        {"no plan", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRoad r(true);
        r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = c.tier;
        ASSERT_TRUE(r.t.cloud.signIn(first));
        r.t.cloud.refresh();
        ASSERT_EQ(r.t.cloud.account->ownership(*r.t.rig.shelf->templateFor(r.pet)), std::optional<bool>(true));
        r.t.cloud.rig.cloud.script(QStringLiteral("functions/v1/api/generate/train"),
                                   FakeCloud::Script{.status = 500, .body = "{}", .times = 1});
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet) && r.job() && r.job()->failure; }));
        ASSERT_EQ(r.sent(QStringLiteral("generate/train")), 1);
        const QString failure = *r.job()->failure;
        EXPECT_TRUE(r.job()->mayBeOpen);
        EXPECT_TRUE(AskedTraining::person(r.t.rig.settings, r.pet)) << "the training stays asked for";

        const auto page = r.petPage();
        EXPECT_EQ(page->restartTitle(), c.trains ? QStringLiteral("Start a New Training") : QString());
        EXPECT_EQ(page->trainingFailure(),
                  failure + (c.trains ? QStringLiteral("\nA new training uses its Lite plan for one move.")
                                      : QStringLiteral("\nChoose a plan for it first.")));

        StudioHomeModel home;
        ASSERT_EQ(home.jobs().size(), 1);
        EXPECT_EQ(home.jobs().front().value<StudioJobRow>().recoverTitle, QStringLiteral("Start a New Training"));
        r.t.rig.studio->setRoute(StudioRoute::home());
        home.recoverJob(r.pet.rawValue);
        EXPECT_EQ(r.t.rig.studio->route(), StudioRoute::workbench(r.pet)) << "the row leads to the pet's page";
        EXPECT_FALSE(r.t.forge->hasTask(r.pet));
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet); }));
        EXPECT_EQ(r.sent(QStringLiteral("generate/train")), 1) << "nothing more is asked of the backend";
        if (!c.trains)
            continue;
        page->restart();
        ASSERT_TRUE(spinUntil([&] {
            return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/status")) > 0;
        })) << "the priced button trains";
        EXPECT_EQ(r.sent(QStringLiteral("generate/train")), 2);
        r.stop();
    }
}

// A kept job the backend no longer knows is let go: the opening that finds it so fails once,
// and one Try Again trains one new job, which goes on.
TEST(JobPersons, AKeptJobTheBackendDoesNotKnowIsLetGoAndOneTryAgainTrains)
{
    JobRoad r(true);
    r.startAndLeave();
    if (::testing::Test::HasFatalFailure())
        return;
    r.generation.jobs.erase(QStringLiteral("job-1"));
    // A plan covers its packs: Try Again is offered where Teach would be.
    r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = QStringLiteral("lite");
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    ASSERT_TRUE(spinUntil([&] { return r.job() && r.job()->failure && !r.t.forge->hasTask(r.pet); }));
    EXPECT_EQ(r.generation.trained(), 1);
    const auto page = r.petPage();
    ASSERT_EQ(page->restartTitle(), QStringLiteral("Try Again"));
    page->restart();
    ASSERT_TRUE(spinUntil([&] {
        return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/train")) == 2 &&
               r.generation.startedSteps().back()[QStringLiteral("job_id")] == QStringLiteral("job-2");
    })) << "the Try Again trains one new job and goes on";
    EXPECT_EQ(r.generation.trained(), 2);
    r.stop();
}

// A gateway in front of the backend passes "generate/train" on (the backend opens the job and
// charges for it) and then fails its answer: the app does not read that as "nothing opened". It
// says the training may have been opened, with what a new one spends, and trains one in all, also
// after a restart, unless the person presses the priced "Start a New Training".
TEST(JobPersons, AGatewaysFailureAfterTheTrainingOpenedTrainsOnceUnlessANewOneIsChosen)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"a gateway's 504", 504, "<html><body><h1>504 Gateway Time-out</h1></body></html>"},
        {"a gateway's 502", 502, "error code: 502"},
        {"a 500 whose body does not decode", 500, "Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRoad r(true);
        r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = QStringLiteral("lite");
        ASSERT_TRUE(r.t.cloud.signIn(first));
        r.t.cloud.refresh();
        r.t.cloud.rig.cloud.script(QStringLiteral("functions/v1/api/generate/train"),
                                   FakeCloud::Script{.status = c.status, .body = c.body, .times = 1, .afterWork = true});
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet) && r.job() && r.job()->failure; }));
        ASSERT_EQ(r.generation.trained(), 1);
        EXPECT_TRUE(r.job()->mayBeOpen);
        {
            const auto page = r.petPage();
            EXPECT_EQ(page->restartTitle(), QStringLiteral("Start a New Training")) << "no Try Again";
            EXPECT_EQ(page->trainingFailure(),
                      QStringLiteral("A training was asked for and may have been opened, but no answer came.\n"
                                     "A new training uses its Lite plan for one move."));
        }

        // Nothing trains by itself: not a restart, the Studio row, nor a teach by the forge.
        r.makeForge();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(r.job());
        EXPECT_TRUE(r.job()->mayBeOpen);
        StudioHomeModel home;
        ASSERT_EQ(home.jobs().size(), 1);
        home.recoverJob(r.pet.rawValue);
        r.t.forge->teach(r.pet, basics);
        ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet); }));
        EXPECT_EQ(r.generation.trained(), 1) << "one training in all";
        EXPECT_EQ(r.sent(QStringLiteral("generate/train")), 1);

        // The person presses the priced button: one new training, which goes on.
        const auto page = r.petPage();
        ASSERT_EQ(page->restartTitle(), QStringLiteral("Start a New Training"));
        page->restart();
        ASSERT_TRUE(spinUntil([&] {
            return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/status")) > 0;
        }));
        EXPECT_EQ(r.generation.trained(), 2);
        r.stop();
    }
}

// The app ends right after a training's answer came, at the first write of its settings after
// it: started again on what it had written by then, it offers Continue, and Continue takes the
// opened job up instead of opening and paying for a second one.
TEST(JobPersons, AnAppEndedRightAfterATrainingsAnswerContinuesTheOpenedJob)
{
    TempFolder kept;
    const QString endedPath = kept.file(QStringLiteral("ended.conf"));
    std::optional<Settings> ended; // outlives the road, whose forge keeps its records there
    JobRoad r(true);
    r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = QStringLiteral("lite");
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    Settings& settings = r.t.rig.settings;
    bool trainLeft = false;
    bool copied = false;
    QObject::connect(&r.t.cloud.rig.cloud, &FakeCloud::requested, &settings, [&](const FakeCloud::Request& request) {
        trainLeft = trainLeft || request.path.endsWith(QStringLiteral("generate/train"));
    });
    QObject::connect(&settings, &Settings::changed, &settings, [&](const QString& key) {
        if (!trainLeft || copied || (key != CloudGenerator::openJobsKey() && key != AskedTraining::settingsKey()))
            return;
        copied = QFile::copy(settings.filePath(), endedPath);
    });
    r.t.forge->teach(r.pet, basics);
    ASSERT_TRUE(spinUntil([&] { return r.sent(QStringLiteral("generate/status")) > 0; }));
    ASSERT_TRUE(copied);
    ASSERT_EQ(r.generation.trained(), 1);

    ended.emplace(endedPath);
    r.forgeSettings = &*ended;
    r.makeForge();
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(r.job());
    EXPECT_FALSE(r.job()->mayBeOpen);
    const auto page = r.petPage();
    ASSERT_EQ(page->restartTitle(), QStringLiteral("Continue"));
    page->restart();
    ASSERT_TRUE(r.goesOn());
    EXPECT_EQ(r.generation.trained(), 1) << "one training in all";
    EXPECT_EQ(r.sent(QStringLiteral("generate/train")), 1);
    r.stop();
    r.t.forge.reset();
}

// A training that cannot be remembered on this computer before it leaves is not asked for: no
// request leaves, the page says why, and Try Again trains once the settings can be written.
TEST(JobPersons, ATrainingThatCannotBeRememberedSendsNothingAndSaysWhy)
{
    JobRoad r(true);
    r.t.cloud.user(first).pets[QStringLiteral("pet-1")] = QStringLiteral("lite");
    ASSERT_TRUE(r.t.cloud.signIn(first));
    r.t.cloud.refresh();
    // The settings file cannot be written any more: a folder stands in its place.
    const QString path = r.t.rig.settings.filePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    r.t.forge->teach(r.pet, basics);
    ASSERT_TRUE(spinUntil([&] { return !r.t.forge->hasTask(r.pet) && r.job() && r.job()->failure; }));
    EXPECT_EQ(r.job()->failure, std::optional<QString>(TrainingNotRecorded().describe()));
    EXPECT_FALSE(r.job()->mayBeOpen);
    EXPECT_EQ(r.sent(QStringLiteral("generate/train")), 0) << "nothing left";
    EXPECT_EQ(r.generation.trained(), 0);

    ASSERT_TRUE(QDir().rmdir(path));
    const auto page = r.petPage();
    ASSERT_EQ(page->restartTitle(), QStringLiteral("Try Again"));
    page->restart();
    ASSERT_TRUE(spinUntil([&] {
        return r.t.forge->hasTask(r.pet) && r.job() && !r.job()->failure && r.sent(QStringLiteral("generate/status")) > 0;
    }));
    EXPECT_EQ(r.generation.trained(), 1);
    r.stop();
}
