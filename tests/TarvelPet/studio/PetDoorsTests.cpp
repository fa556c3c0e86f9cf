// Whose a pet is, asked at every door that changes it here: the Shelf itself (also its install over
// the pet), the Studio's card and My things (its Delete), the Studio's drop, the workbench (Delete,
// Rename, Teach, Learn Again), the pet page (Edit ID Card, Delete, Draw Its Look Again, restart),
// the Studio's job recovery and the forge (redraw, teaching). One
// rule answers for all of them (CloudAccount::ownsPackage, which the Shelf is given as the app
// gives it), for each kind of pet and each person at the computer; a door that is not offered also
// refuses when it is asked all the same.
#include "TeachFixture.h"

#include "base/PersonScope.h"
#include "cloud/BroughtIn.h"
#include "cloud/FollowPerson.h"
#include "generation/CloudGenerator.h"
#include "generation/GenerationFiles.h"
#include "ledgepage/OwnedPieceModel.h"
#include "pets/view/PetHomeModel.h"
#include "studio/StudioRouter.h"
#include "studio/view/StudioHomeModel.h"
#include "studio/view/WorkbenchModel.h"
#include "world/MyPieceModel.h"
#include "world/PetMaker.h"

#include <Files.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

using namespace teachtest;
using TarvelKit::ObjectID;

namespace {

const QString other = QStringLiteral("dog@example.com");

enum class Person {
    nobody,       // nobody has signed in on this computer
    me,           // the person, their user record and list of pets come
    meUnrecorded, // the person signed in, their user record (and list) not come yet
    meLeft,       // the person signed in and out again
    them,         // another person on this computer
};

const char* personName(Person p)
{
    switch (p) {
    case Person::nobody: return "nobody signed in";
    case Person::me: return "the person";
    case Person::meUnrecorded: return "the person, user record not come";
    case Person::meLeft: return "the person, signed out";
    case Person::them: return "the other person";
    }
    return "";
}

enum class Owner { none, me, them };

struct PetKind {
    const char* name;
    bool recorded = true;            // has "source/cloud.json"
    Owner owner = Owner::none;       // the account its record names
    bool adopted = false;            // "adoptedFrom" in its record
    bool listedForMe = false;        // the cloud lists it among the person's pets
    bool unreadable = false;         // its record is there but does not read
    // Whether the doors are offered, for nobody, me, me unrecorded, me left, them.
    std::array<bool, 5> offered;
    Owner maker = Owner::none;       // who was signed in when it was made here ("source/maker.json")
    bool makerUnreadable = false;    // its maker record is there but does not read
};

const PetKind kinds[] = {
    {"made here before any sign-in", false, Owner::none, false, false, false, {true, true, true, true, true}},
    {"made here by the person", true, Owner::me, false, false, false, {false, true, true, false, false}},
    {"adopted by the person in the adoption centre", true, Owner::me, true, false, false, {false, true, true, false, false}},
    // What bringing a pet home from the Hall writes: the saved copy's identity, owned by the adopter.
    {"adopted by the other person in the Hall", true, Owner::them, false, false, false, {false, false, false, false, true}},
    {"adopted by the other person in the adoption centre", true, Owner::them, true, false, false, {false, false, false, false, true}},
    {"before owners were kept, listed as the person's", true, Owner::none, false, true, false, {false, true, false, false, false}},
    {"before owners were kept, listed for nobody", true, Owner::none, false, false, false, {false, false, false, false, false}},
    {"its record does not read (an owner of another shape)", true, Owner::them, false, false, true, {false, false, false, false, false}},
    // Never registered (a demo pet), made while someone was signed in: theirs all the same.
    {"made here while the person was signed in, never registered", false, Owner::none, false, false, false,
     {false, true, true, false, false}, Owner::me},
    {"made here while the other person was signed in, never registered", false, Owner::none, false, false, false,
     {false, false, false, false, true}, Owner::them},
    {"its maker record does not read", false, Owner::none, false, false, false, {false, false, false, false, false},
     Owner::me, true},
    // Registered since: the cloud record answers.
    {"made here by the person, registered by them", true, Owner::me, false, false, false, {false, true, true, false, false},
     Owner::me},
};

struct DoorWorld {
    TeachRig t;
    ObjectID pet;
    std::unique_ptr<PetFiles> files;

    explicit DoorWorld(const PetKind& kind)
    {
        t.cloud.account->ruleRemovals(*t.rig.shelf);
        MyPieceEnvironment::app().shelf = t.rig.shelf.get();
        PetShape shape;
        if (kind.recorded) {
            shape.cloudId = QStringLiteral("pet-1");
            if (kind.owner != Owner::none)
                shape.owner = kind.owner == Owner::me ? t.cloud.userId() : t.cloud.userId(other);
            if (kind.adopted)
                shape.adoptedFrom = QStringLiteral("offer-milo");
        }
        pet = t.install(shape);
        if (kind.unreadable) {
            const auto package = t.rig.shelf->templateFor(pet);
            TarvelKit::writeFileAtomically(package->root() + QStringLiteral("/source/cloud.json"),
                                           QStringLiteral(R"({"id":"pet-1","code":"TP-PET-1","owner":{"id":"%1"}})")
                                               .arg(t.cloud.userId(other))
                                               .toUtf8());
        }
        if (kind.listedForMe)
            t.cloud.user().pets[QStringLiteral("pet-1")] = std::nullopt;
        if (kind.maker != Owner::none) {
            const QString root = t.rig.shelf->templateFor(pet)->root();
            PetMaker::write(PetMaker{kind.maker == Owner::me ? t.cloud.userId() : t.cloud.userId(other)}, root);
            if (kind.makerUnreadable)
                TarvelKit::writeFileAtomically(root + u'/' + PetMaker::fileName(), QByteArrayLiteral("{\"person\":7}"));
        }
    }
    ~DoorWorld() { MyPieceEnvironment::app().shelf = nullptr; }

    void become(Person person)
    {
        switch (person) {
        case Person::nobody: return;
        case Person::me:
            ASSERT_TRUE(t.cloud.signIn());
            t.cloud.refresh();
            ASSERT_TRUE(t.cloud.account->me());
            return;
        case Person::meUnrecorded:
            t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/me"), {.status = 500, .body = "{}", .times = 100});
            ASSERT_TRUE(t.cloud.signIn());
            ASSERT_FALSE(t.cloud.account->me());
            return;
        case Person::meLeft:
            ASSERT_TRUE(t.cloud.signIn());
            t.cloud.refresh();
            run(t.cloud.account->signOut());
            ASSERT_FALSE(t.cloud.rig.client->stored());
            return;
        case Person::them:
            ASSERT_TRUE(t.cloud.signIn(other));
            t.cloud.refresh();
            return;
        }
    }

    std::unique_ptr<PetHomeModel> petPage()
    {
        PetHomeEnvironment home = t.petHome(files);
        home.reduceMotion = [] { return true; };
        auto page = std::make_unique<PetHomeModel>(home);
        page->setPieceId(pet.rawValue);
        return page;
    }
};

} // namespace

TEST(PetDoors, EveryDoorAsksTheOneRuleAndRefusesWhatItDoesNotOffer)
{
    for (const PetKind& kind : kinds) {
        for (const Person person : {Person::nobody, Person::me, Person::meUnrecorded, Person::meLeft, Person::them}) {
            SCOPED_TRACE(std::string(kind.name) + " / " + personName(person));
            const bool offered = kind.offered[size_t(person)];
            DoorWorld w(kind);
            w.become(person);
            if (::testing::Test::HasFatalFailure())
                return;
            Shelf& shelf = *w.t.rig.shelf;
            const auto package = shelf.templateFor(w.pet);
            ASSERT_TRUE(package);
            EXPECT_EQ(w.t.cloud.account->ownsPackage(*package), offered);

            EXPECT_EQ(shelf.mayRemove(w.pet), offered) << "the Shelf";
            MyPieceModel card;
            card.setPieceId(w.pet.rawValue);
            EXPECT_EQ(card.canDelete(), offered) << "the Studio's card";
            OwnedPieceModel owned;
            owned.setPieceId(w.pet.rawValue);
            EXPECT_EQ(owned.canDelete(), offered) << "My things";
            WorkbenchModel bench(*w.t.rig.studio, shelf, *w.t.forge, {});
            bench.setPieceId(w.pet.rawValue);
            EXPECT_EQ(bench.canDelete(), offered) << "the workbench's Delete";
            EXPECT_EQ(bench.canChange(), offered) << "the workbench's Rename";
            EXPECT_EQ(bench.canLearn(), offered) << "the workbench's Teach and Learn Again";
            const auto page = w.petPage();
            EXPECT_EQ(page->menu().edit, offered) << "the pet page's Edit ID Card";
            EXPECT_EQ(page->menu().remove, offered) << "the pet page's Delete";
            // Its profile sheet: "Hand In a Paper" and "Yours" only for the person's own pet; it
            // calls the pet another account's exactly where the teaching door refuses it as one,
            // and nothing while whose it is cannot be told (nobody signed in, or their list).
            const PetFile file = page->petFile();
            EXPECT_EQ(file.mine, offered) << "the profile sheet's Hand In a Paper";
            const bool anothers = w.t.cloud.account->ownerRefusal(*package).value_or(QString()).contains(
                QStringLiteral("belongs to another account"));
            EXPECT_EQ(file.whose, offered    ? QStringLiteral("Yours")
                                  : anothers ? QStringLiteral("Another account's")
                                             : QString())
                << "whose the profile sheet says it is";

            // A cloud door acts only for a pet with a cloud identity that is the person's.
            if (const std::optional<CloudPet> record = CloudPet::read(*package)) {
                EXPECT_EQ(w.t.cloud.account->ownsPet(*record), offered) << "the cloud's doors";
            }

            if (!offered) {
                // Asked all the same, every door refuses: nothing goes to the Trash.
                bench.requestDelete();
                EXPECT_FALSE(bench.confirmingDelete());
                page->startEdit();
                EXPECT_FALSE(page->editingCard());
                EXPECT_FALSE(owned.moveToTrash());
                EXPECT_FALSE(shelf.uninstall(w.pet));
                EXPECT_TRUE(shelf.uninstalling().empty());
                EXPECT_TRUE(shelf.templateFor(w.pet));
            } else {
                EXPECT_TRUE(owned.moveToTrash());
                EXPECT_TRUE(QTest::qWaitFor([&] { return !shelf.templateFor(w.pet); }, 60000));
            }
        }
    }
}

// The doors follow the person: a card drawn while nobody is signed in offers the person's pet no
// Delete, offers it once they sign in, and withdraws it when they sign out or another person signs
// in, each time telling the view to ask again.
TEST(PetDoors, TheDoorsFollowWhoIsSignedIn)
{
    DoorWorld w(kinds[1]);
    OwnedPieceModel owned;
    owned.setPieceId(w.pet.rawValue);
    EXPECT_FALSE(owned.canDelete());
    QSignalSpy told(&owned, &MyPieceModel::changed);

    ASSERT_TRUE(w.t.cloud.signIn());
    w.t.cloud.refresh();
    EXPECT_GT(told.count(), 0);
    EXPECT_TRUE(owned.canDelete());

    told.clear();
    run(w.t.cloud.account->signOut());
    EXPECT_GT(told.count(), 0);
    EXPECT_FALSE(owned.canDelete());

    told.clear();
    ASSERT_TRUE(w.t.cloud.signIn(other));
    w.t.cloud.refresh();
    EXPECT_GT(told.count(), 0);
    EXPECT_FALSE(owned.canDelete());
    EXPECT_FALSE(owned.moveToTrash());
    EXPECT_TRUE(w.t.rig.shelf->templateFor(w.pet));
}

namespace {

const QString refusedSentence = QStringLiteral("This pet belongs to another account, so it can't be changed from this one.");
const QString teachRefusal =
    QStringLiteral("This pet belongs to another account, so it can't be taught or given a plan from this one.");

// What the pet's doors sent to the backend about teaching, drawing or registering a pet.
int petRequests(const DoorWorld& w)
{
    int count = 0;
    for (const FakeCloud::Request& request : w.t.cloud.rig.cloud.requests())
        if (request.path.contains(QLatin1String("generate/")) || request.path.contains(QLatin1String("register_pet")))
            ++count;
    return count;
}

bool sentTrain(const DoorWorld& w)
{
    for (const FakeCloud::Request& request : w.t.cloud.rig.cloud.requests())
        if (request.path.endsWith(QLatin1String("generate/train")))
            return true;
    return false;
}

// The forge teaches through a real cloud generator on the fake backend, as the app does.
void teachThroughTheCloud(DoorWorld& w)
{
    CloudGenerator::Environment cloud;
    cloud.client = w.t.cloud.rig.client.get();
    cloud.account = w.t.cloud.account.get();
    cloud.forge = w.t.forge.get();
    cloud.settings = &w.t.rig.settings;
    cloud.refreshAccount = []() -> QCoro::Task<> { co_return; };
    w.t.cloudGenerator = std::make_shared<CloudGenerator>(std::move(cloud));
}

// A folder package with the pet's id and another name: what a drop of someone's own file holds.
QString impostorOf(DoorWorld& w)
{
    const TarvelKit::ObjectPackage impostor =
        writePackage(w.t.rig.folder.file(QStringLiteral("impostor")), w.pet, QStringLiteral("Impostor"));
    return impostor.root();
}

QString shelfName(DoorWorld& w)
{
    const auto package = w.t.rig.shelf->templateFor(w.pet);
    return package ? package->manifest.name.resolved({QStringLiteral("en")}) : QString();
}

// Teaching waits for the job's end: its failure, or its steps all done.
bool jobSettled(DoorWorld& w)
{
    return QTest::qWaitFor(
        [&] {
            const std::optional<PetForge::Job> job = w.t.forge->job(w.pet);
            return job && !w.t.forge->hasTask(w.pet);
        },
        60000);
}

} // namespace

// As the second person at the computer, every door that replaces, redraws or teaches the first
// person's pet refuses, also when it is asked without being offered, and nothing about the pet
// goes to the backend. The person's own pet passes the same doors (the control).
TEST(PetDoors, ReplaceRedrawAndTeachRefuseAnotherAccountsPetAndSendNothing)
{
    struct Case {
        const PetKind& kind;
        Person person;
        bool mine;
    };
    const Case cases[] = {
        {kinds[1], Person::them, false}, // made by the person
        {kinds[5], Person::them, false}, // before owners were kept, listed as the person's
        {kinds[1], Person::me, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + " / " + personName(c.person));
        DoorWorld w(c.kind);
        w.become(c.person);
        if (::testing::Test::HasFatalFailure())
            return;
        teachThroughTheCloud(w);
        Shelf& shelf = *w.t.rig.shelf;
        Studio& studio = *w.t.rig.studio;
        // It keeps the photo it was drawn from, so a new look could be drawn.
        writePicture(shelf.templateFor(w.pet)->root() + QStringLiteral("/source/photo.png"));
        w.t.cloud.rig.cloud.clearLog();

        // Replace by drop: no "Replace?" for another account's pet, the refusal instead.
        std::vector<Note> notes;
        studio.acceptFile(impostorOf(w), [&notes](const Note& note) { notes.push_back(note); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !studio.takingIn() && (!notes.empty() || studio.asksToReplace()); }, 60000));
        EXPECT_EQ(studio.asksToReplace(), c.mine) << "Replace by drop";
        if (!c.mine) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes.front().text, refusedSentence);
            EXPECT_TRUE(notes.front().isProblem);
        } else {
            studio.answerReplace(false);
        }
        // The Shelf refuses the install itself, whoever stages it.
        const TarvelKit::StagedPackage staged = shelf.installed().stage(impostorOf(w));
        if (!c.mine) {
            EXPECT_THROW(shelf.install(staged), AnotherAccountsPet) << "the Shelf's install over it";
            EXPECT_EQ(shelfName(w), QStringLiteral("Miso"));
        }

        // Draw Its Look Again: not offered, not asked for, and the forge refuses it.
        const auto page = w.petPage();
        EXPECT_EQ(page->menu().redraw, c.mine) << "Draw Its Look Again…";
        if (!c.mine) {
            page->requestRedraw();
            EXPECT_FALSE(page->redrawRequested());
            const auto redrawn = run(w.t.forge->redraw(w.pet));
            EXPECT_TRUE(redrawn.failedWith<AnotherAccountsPet>()) << "the forge's redraw";
            EXPECT_TRUE(w.t.rig.shelf->templateFor(w.pet));
        }

        // The workbench's Teach and Learn Again.
        WorkbenchModel bench(studio, shelf, *w.t.forge, {});
        bench.setPieceId(w.pet.rawValue);
        EXPECT_EQ(bench.canLearn(), c.mine) << "the workbench offers moves";
        if (!c.mine) {
            bench.teach(QStringLiteral("basics"));
            EXPECT_FALSE(w.t.forge->job(w.pet)) << "the workbench's Teach starts nothing";
            bench.requestRelearn(QStringLiteral("basics"));
            EXPECT_FALSE(bench.relearning()) << "the workbench's Learn Again asks nothing";
        }
        // The pet page offers no move to learn for a pet that is not the person's, only why.
        EXPECT_EQ(page->moreForm(), c.mine ? QStringLiteral("select") : QStringLiteral("refused")) << "More It Could Learn";
        if (!c.mine) {
            EXPECT_EQ(page->learnRefusal(), std::optional<QString>(teachRefusal));
            page->toggle(QStringLiteral("basics"));
            EXPECT_EQ(page->chosenCount(), 0);
        }

        // Teaching asked of the forge all the same (as Learn Again does) opens no job.
        w.t.forge->relearn(QStringLiteral("basics"), w.pet);
        ASSERT_TRUE(jobSettled(w));
        if (c.mine) {
            EXPECT_TRUE(sentTrain(w)) << "the person's own pet is taught through the backend";
            continue;
        }
        EXPECT_EQ(w.t.forge->job(w.pet)->failure, std::optional<QString>(teachRefusal));

        // The Studio's job recovery and the pet page's restart take the refused job up again.
        StudioPageEnvironment::app().studio = &studio;
        StudioPageEnvironment::app().shelf = &shelf;
        StudioPageEnvironment::app().forge = w.t.forge.get();
        {
            StudioHomeModel home;
            home.recoverJob(w.pet.rawValue);
            ASSERT_TRUE(jobSettled(w));
        }
        StudioPageEnvironment::app() = {};
        EXPECT_TRUE(w.t.forge->job(w.pet)->failure) << "job recovery";
        page->restart();
        ASSERT_TRUE(jobSettled(w));
        EXPECT_TRUE(w.t.forge->job(w.pet)->failure) << "the pet page's restart";

        EXPECT_EQ(petRequests(w), 0) << "nothing about the pet was sent";
        EXPECT_EQ(shelfName(w), QStringLiteral("Miso"));
    }
}

// An adopted pet knows every move: it is offered none to learn, and teaching it all the same
// sends nothing, also for the person who adopted it.
TEST(PetDoors, TeachingAnAdoptedPetSendsNothing)
{
    DoorWorld w(kinds[2]);
    w.become(Person::me);
    if (::testing::Test::HasFatalFailure())
        return;
    teachThroughTheCloud(w);
    w.t.cloud.rig.cloud.clearLog();

    WorkbenchModel bench(*w.t.rig.studio, *w.t.rig.shelf, *w.t.forge, {.account = [&w] {
        return static_cast<const CloudAccount*>(w.t.cloud.account.get());
    }});
    bench.setPieceId(w.pet.rawValue);
    EXPECT_FALSE(bench.canLearn());
    const auto page = w.petPage();
    EXPECT_EQ(page->moreForm(), QStringLiteral("refused"));
    EXPECT_EQ(page->learnRefusal(), std::optional<QString>(QStringLiteral("An adopted pet already knows every move.")));

    w.t.forge->teach(w.pet, {QStringLiteral("basics")});
    ASSERT_TRUE(jobSettled(w));
    ASSERT_TRUE(w.t.forge->job(w.pet)->failure);
    EXPECT_EQ(*w.t.forge->job(w.pet)->failure, QStringLiteral("An adopted pet already knows every move."));
    EXPECT_EQ(petRequests(w), 0);
}

namespace {

// Every file under the pet's folder (hidden ones too) with its bytes and its modification time in
// nanoseconds: what any write into the folder changes.
std::map<QString, std::pair<QByteArray, std::optional<qint64>>> folderState(const QString& root)
{
    std::map<QString, std::pair<QByteArray, std::optional<qint64>>> state;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        state[QDir(root).relativeFilePath(path)] = {file.readAll(), fileStamp(path).modified};
    }
    return state;
}

QString basePlatePath(DoorWorld& w)
{
    return w.t.rig.shelf->templateFor(w.pet)->root() + u'/' +
           GenerationFiles::plate(teachProfile().basePose.id);
}

} // namespace

// Every write into a pet's folder passes the Shelf's one door: the pet page's Personality slider
// (and the forge's setTemperament under it), the workbench's Category, a rename, and the base
// plate a teaching job makes before it opens. For another account's pet the door refuses each of
// them, says so, and not one byte or time in the pet's folder changes; an adopted pet is the
// person's to rename or set, but its plan rule refuses teaching before its plate is written. The
// person's own pet takes every write (the control).
TEST(PetDoors, NoWriteReachesAPetThatIsNotThePersonsToChange)
{
    struct Case {
        const PetKind& kind;
        Person person;
        bool mayChange;          // the slider, Category and rename write
        const char* teachRefused; // the job's failure, its plate unwritten; none: the plate is made
    };
    const char* adoptedRefusal = "An adopted pet already knows every move.";
    const Case cases[] = {
        {kinds[1], Person::them, false, "This pet belongs to another account, so it can't be taught or given a plan from this one."},
        {kinds[5], Person::them, false, "This pet belongs to another account, so it can't be taught or given a plan from this one."},
        {kinds[2], Person::me, true, adoptedRefusal},
        {kinds[1], Person::me, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + " / " + personName(c.person));
        DoorWorld w(c.kind);
        w.become(c.person);
        if (::testing::Test::HasFatalFailure())
            return;
        teachThroughTheCloud(w);
        Shelf& shelf = *w.t.rig.shelf;
        const QString root = shelf.templateFor(w.pet)->root();
        const auto before = folderState(root);
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(QFileInfo::exists(basePlatePath(w)));

        // The base plate: teaching (as Learn Again and a restart do) writes nothing before the
        // owner and plan rules have passed.
        w.t.forge->teach(w.pet, {QStringLiteral("basics")});
        ASSERT_TRUE(jobSettled(w));
        if (c.teachRefused) {
            EXPECT_EQ(w.t.forge->job(w.pet)->failure, std::optional<QString>(QString::fromUtf8(c.teachRefused)));
            EXPECT_EQ(folderState(root), before) << "the base plate";
        } else {
            EXPECT_TRUE(QFileInfo::exists(basePlatePath(w))) << "the person's own pet gets its plate";
        }
        const auto taught = folderState(root);

        // The pet page's Personality slider: not offered, and refused when moved all the same.
        const auto page = w.petPage();
        EXPECT_EQ(page->mayChange(), c.mayChange) << "the slider is offered";
        page->setTemperament(0.93);
        if (!c.mayChange) {
            EXPECT_EQ(page->problem(), refusedSentence) << "the slider";
            EXPECT_FALSE(page->savePending());
            EXPECT_THROW(w.t.forge->setTemperament(w.pet, 0.93), AnotherAccountsPet) << "the forge's setTemperament";
            EXPECT_EQ(folderState(root), taught) << "the temperament";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shelf.templateFor(w.pet)->manifest.temperament == 0.93; }, 60000))
                << "the slider saves the person's own pet";
            EXPECT_EQ(page->problem(), QString());
        }

        // The workbench's Category: not offered, and refused when chosen all the same.
        const auto beforeKind = folderState(root);
        WorkbenchModel bench(*w.t.rig.studio, shelf, *w.t.forge, {});
        bench.setPieceId(w.pet.rawValue);
        shelf.dismissProblem();
        bench.chooseKind(QStringLiteral("plant"));
        if (!c.mayChange) {
            EXPECT_EQ(shelf.storageErrorText(), refusedSentence) << "Category";
            EXPECT_EQ(folderState(root), beforeKind) << "Category";
            EXPECT_EQ(bench.kind(), QStringLiteral("animal"));
        } else {
            EXPECT_EQ(bench.kind(), QStringLiteral("plant")) << "the person's own piece changes its kind";
        }

        // A rename, asked of the forge by whichever door.
        const auto beforeName = folderState(root);
        shelf.dismissProblem();
        EXPECT_EQ(w.t.forge->rename(w.pet, QStringLiteral("Impostor")), c.mayChange) << "rename";
        EXPECT_EQ(shelfName(w), c.mayChange ? QStringLiteral("Impostor") : QStringLiteral("Miso"));
        if (!c.mayChange) {
            EXPECT_EQ(shelf.storageErrorText(), refusedSentence) << "rename";
            EXPECT_EQ(folderState(root), beforeName) << "rename";
            EXPECT_EQ(folderState(root), before) << "nothing at all changed in the pet's folder";
        }
    }
}

namespace {

// A pet package from outside, carrying `record` as its "source/cloud.json" (null: none).
QString outsidePet(DoorWorld& w, const ObjectID& id, const QByteArray& record)
{
    TarvelKit::ObjectPackage package = writePackage(w.t.rig.folder.file(QStringLiteral("outside")), id, QStringLiteral("Stray"));
    package.manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
    package.save();
    if (!record.isNull())
        writeTestFile(package.root() + u'/' + CloudPet::fileName(), record);
    return package.root();
}

} // namespace

// A package from outside is its bringer's here, whatever cloud record it carries: dropped by the
// person, a pet that names another account (made or adopted there), a record of nobody here or one
// that does not read, comes in as the person's to rename, change and remove, its record taken out;
// the person's own record stays. Dropped while nobody is signed in, it is this computer's. It
// never becomes another account's: the next person at the computer may not remove what the first
// one brought, and the bringer may.
TEST(PetDoors, APackageFromOutsideIsItsBringers)
{
    struct Case {
        const char* name;
        const char* record; // what the package carries (%1: the person, %2: the other); null: none
        bool bySomeone;     // dropped while the person is signed in, else while nobody is
        bool recordStays;
    };
    const QString theirs = QStringLiteral("dog@example.com");
    const char* otherRecord = R"({"id":"pet-b","code":"TP-B","owner":"%2"})";
    const Case cases[] = {
        {"another account's pet", otherRecord, true, false},
        {"another account's adopted pet", R"({"id":"pet-b","code":"TP-B","adoptedFrom":"offer-milo","owner":"%2"})", true, false},
        {"a record before owners were kept, not listed", R"({"id":"pet-old","code":"TP-OLD"})", true, false},
        {"a record that does not read", R"({"id":"pet-b","code":"TP-B","owner":{"id":"%2"}})", true, false},
        {"the person's own record", R"({"id":"pet-a","code":"TP-A","owner":"%1"})", true, true},
        {"no record", nullptr, true, false},
        {"another account's pet, dropped while nobody is signed in", otherRecord, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorWorld w(kinds[0]);
        QObject context;
        PersonScope::shared().follow(QString());
        followPerson(*w.t.cloud.rig.client, *w.t.cloud.account, &context);
        const auto leave = qScopeGuard([] { PersonScope::shared().follow(QString()); });
        if (c.bySomeone)
            w.become(Person::me);
        if (::testing::Test::HasFatalFailure())
            return;
        Shelf& shelf = *w.t.rig.shelf;
        const ObjectID stray(QStringLiteral("acme/stray"));
        std::vector<Note> notes;
        const QByteArray record = c.record ? QString::fromUtf8(c.record)
                                                 .replace(QStringLiteral("%1"), w.t.cloud.userId())
                                                 .replace(QStringLiteral("%2"), w.t.cloud.userId(theirs))
                                                 .toUtf8()
                                           : QByteArray();
        w.t.rig.studio->acceptFile(outsidePet(w, stray, record), [&notes](const Note& note) { notes.push_back(note); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.t.rig.studio->takingIn() && !notes.empty(); }, 60000));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_FALSE(notes.front().isProblem) << notes.front().text.toStdString();
        const std::optional<TarvelKit::ObjectPackage> installed = shelf.templateFor(stray);
        ASSERT_TRUE(installed);

        // Whose it is, as the package now says.
        EXPECT_EQ(CloudPet::hasRecordFile(*installed), c.recordStays);
        const std::optional<PetMaker> maker = PetMaker::read(*installed);
        if (c.bySomeone)
            EXPECT_EQ(maker, std::optional(PetMaker{w.t.cloud.userId()})) << "recorded as brought in by the person";
        else
            EXPECT_FALSE(PetMaker::hasFile(*installed)) << "brought in while nobody is signed in: the computer's";

        // The bringer's own, at every door.
        EXPECT_TRUE(w.t.cloud.account->ownsPackage(*installed));
        EXPECT_TRUE(shelf.mayRemove(stray)) << "the Shelf";
        OwnedPieceModel owned;
        owned.setPieceId(stray.rawValue);
        EXPECT_TRUE(owned.canDelete()) << "My things";
        EXPECT_TRUE(w.t.forge->rename(stray, QStringLiteral("Mine Now"))) << "rename";
        EXPECT_EQ(shelf.templateFor(stray)->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Mine Now"));

        // Never another account's here: the next person may remove only the computer's.
        if (c.bySomeone) {
            run(w.t.cloud.account->signOut());
            ASSERT_TRUE(w.t.cloud.signIn(theirs));
            w.t.cloud.refresh();
            EXPECT_FALSE(shelf.mayRemove(stray)) << "the next person and what the first one brought";
            run(w.t.cloud.account->signOut());
            w.become(Person::me);
        }
        EXPECT_TRUE(owned.moveToTrash());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shelf.templateFor(stray); }, 60000)) << "removed by its bringer";
    }
}

// A person's own pet from before owners were kept, dropped while their list of pets has not come:
// its record is neither kept as nobody's nor lost. It is set aside (the pet comes in as its
// bringer's meanwhile) and waits for the list: put back when the list names the pet, dropped when
// it does not.
TEST(PetDoors, AnOwnerlessRecordWaitsForThePersonsList)
{
    struct Case {
        const char* name;
        bool listed; // the person's list names the pet
    };
    const Case cases[] = {{"the list names the pet", true}, {"the list does not name it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorWorld w(kinds[0]);
        QObject context;
        PersonScope::shared().follow(QString());
        followPerson(*w.t.cloud.rig.client, *w.t.cloud.account, &context);
        const auto leave = qScopeGuard([] { PersonScope::shared().follow(QString()); });
        // Signed in, their list of pets held back by the backend.
        w.t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/my_pets"), {.status = 500, .body = "{}"});
        ASSERT_TRUE(w.t.cloud.signIn());
        w.t.cloud.refresh();
        ASSERT_FALSE(w.t.cloud.account->petsListRead());
        if (c.listed)
            w.t.cloud.user().pets[QStringLiteral("pet-old")] = std::nullopt;

        Shelf& shelf = *w.t.rig.shelf;
        const ObjectID stray(QStringLiteral("acme/stray"));
        std::vector<Note> notes;
        w.t.rig.studio->acceptFile(outsidePet(w, stray, R"({"id":"pet-old","code":"TP-OLD"})"),
                                   [&notes](const Note& note) { notes.push_back(note); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.t.rig.studio->takingIn() && !notes.empty(); }, 60000));
        ASSERT_FALSE(notes.front().isProblem) << notes.front().text.toStdString();
        ASSERT_TRUE(shelf.templateFor(stray));
        EXPECT_FALSE(CloudPet::hasRecordFile(*shelf.templateFor(stray))) << "set aside while the list has not come";
        EXPECT_TRUE(shelf.mayRemove(stray)) << "its bringer's meanwhile";

        // The list comes.
        w.t.cloud.rig.cloud.clearScripts();
        w.t.cloud.refresh();
        ASSERT_TRUE(w.t.cloud.account->petsListRead());
        BroughtInWaiting* waiting = BroughtInWaiting::of(shelf);
        ASSERT_TRUE(waiting);
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->size() == 0; }, 60000)) << "settled once the list came";
        const std::optional<TarvelKit::ObjectPackage> installed = shelf.templateFor(stray);
        ASSERT_TRUE(installed);
        if (c.listed) {
            EXPECT_EQ(CloudPet::read(*installed),
                      std::optional(CloudPet{QStringLiteral("pet-old"), QStringLiteral("TP-OLD"), std::nullopt, std::nullopt}))
                << "the person's own pet keeps its identity";
        } else {
            EXPECT_FALSE(CloudPet::hasRecordFile(*installed)) << "nobody's record stays out";
        }
        EXPECT_TRUE(w.t.cloud.account->ownsPackage(*installed)) << "the bringer's either way";
        EXPECT_TRUE(shelf.mayRemove(stray));
    }
}

// A friend's pet visiting the ledge is nobody's here, whatever records it carries: a guest whose
// package still names the person's own pet (its cloud record) and the person (its maker) offers
// no owner's menu and no moves to learn, and teaching asked of the forge all the same sends
// nothing to the backend. The person's own pet stays theirs.
TEST(PetDoors, AVisitorIsNobodysWhateverItCarries)
{
    DoorWorld w(kinds[1]);
    w.become(Person::me);
    if (::testing::Test::HasFatalFailure())
        return;
    teachThroughTheCloud(w);
    Shelf& shelf = *w.t.rig.shelf;
    const ObjectID guest(QStringLiteral("visitor/5"));
    {
        TarvelKit::ObjectPackage package = writePackage(w.t.rig.folder.file(QStringLiteral("guest")), guest, QStringLiteral("Tom"));
        package.manifest.tags = {QStringLiteral("cat"), QStringLiteral("pet"), QStringLiteral("visitor")};
        package.save();
        CloudPet::write(CloudPet{QStringLiteral("pet-1"), QStringLiteral("TP-PET-1"), std::nullopt, w.t.cloud.userId()},
                        package.root());
        PetMaker::write(PetMaker{w.t.cloud.userId()}, package.root());
        shelf.visiting().install(package.root());
        shelf.reloadTemplates();
    }
    const std::optional<TarvelKit::ObjectPackage> visitor = shelf.templateFor(guest);
    ASSERT_TRUE(visitor);
    writePicture(visitor->root() + QStringLiteral("/source/photo.png"));
    w.t.cloud.rig.cloud.clearLog();

    EXPECT_FALSE(w.t.cloud.account->ownsPackage(*visitor));
    EXPECT_FALSE(shelf.mayChange(*visitor)) << "the Shelf";
    EXPECT_TRUE(shelf.mayChange(*shelf.templateFor(w.pet))) << "the person's own pet";

    PetHomeEnvironment home = w.t.petHome(w.files);
    home.reduceMotion = [] { return true; };
    PetHomeModel page(home);
    page.setPieceId(guest.rawValue);
    EXPECT_FALSE(page.menu().redraw) << "Draw Its Look Again…";
    EXPECT_FALSE(page.menu().edit) << "Edit";
    EXPECT_NE(page.moreForm(), QStringLiteral("select")) << "More It Could Learn";
    WorkbenchModel bench(*w.t.rig.studio, shelf, *w.t.forge, {});
    bench.setPieceId(guest.rawValue);
    EXPECT_FALSE(bench.canLearn()) << "the workbench offers moves";

    w.t.forge->relearn(QStringLiteral("basics"), guest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.t.forge->hasTask(guest); }, 60000));
    EXPECT_FALSE(sentTrain(w)) << "teaching a guest is never sent";
    EXPECT_EQ(petRequests(w), 0) << "nothing about the guest goes to the backend";
}

// A dropped package whose cloud record is 20 MB (a record of the person's own pet padded with
// thousands of small values) never holds the window: the main loop keeps turning while it is
// staged and settled (the longest pause of a 5 ms timer stays far below what reading and parsing
// such a record takes), and the record, too large to be one, is taken out.
TEST(PetDoors, ALargeRecordNeverHoldsTheWindow)
{
    DoorWorld w(kinds[0]);
    w.become(Person::me);
    if (::testing::Test::HasFatalFailure())
        return;
    QByteArray record = QStringLiteral(R"({"id":"pet-a","code":"TP-A","owner":"%1","pad":[)").arg(w.t.cloud.userId()).toUtf8();
    const QByteArray value = R"({"a":[1,2]},)";
    record.reserve(21 << 20);
    while (record.size() < (20 << 20))
        record += value;
    record += R"({"a":[]}]})";
    const ObjectID stray(QStringLiteral("acme/stray"));
    const QString folder = outsidePet(w, stray, record);
    record.clear();
    record.squeeze();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    std::vector<Note> notes;
    clock.start();
    tick.start();
    w.t.rig.studio->acceptFile(folder, [&notes](const Note& note) { notes.push_back(note); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.t.rig.studio->takingIn() && !notes.empty(); }, 120000));
    tick.stop();
    ASSERT_FALSE(notes.front().isProblem) << notes.front().text.toStdString();
    const std::optional<TarvelKit::ObjectPackage> installed = w.t.rig.shelf->templateFor(stray);
    ASSERT_TRUE(installed);
    EXPECT_FALSE(CloudPet::hasRecordFile(*installed)) << "a record too large to be one is none";
    EXPECT_TRUE(w.t.rig.shelf->mayRemove(stray)) << "its bringer's";
    // Reading and parsing such a record on the main thread holds it for ten seconds and more; the
    // bound is far above what a busy machine's scheduling costs the loop, so it only catches that.
    EXPECT_LT(longest, 5000) << "the main loop paused " << longest << " ms";
}
