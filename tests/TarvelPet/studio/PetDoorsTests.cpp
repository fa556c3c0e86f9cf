// Whose a pet is, asked at every door that changes it here: the Shelf itself, the Studio's card and
// My things (its Delete), the workbench (Delete, Rename), the pet page (Edit ID Card, Delete). One
// rule answers for all of them (CloudAccount::ownsPackage, which the Shelf is given as the app
// gives it), for each kind of pet and each person at the computer; a door that is not offered also
// refuses when it is asked all the same.
#include "TeachFixture.h"

#include "ledgepage/OwnedPieceModel.h"
#include "pets/view/PetHomeModel.h"
#include "studio/view/WorkbenchModel.h"
#include "world/MyPieceModel.h"

#include <Files.h>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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
        PetHomeEnvironment home;
        home.studio = t.rig.studio.get();
        home.shelf = t.rig.shelf.get();
        home.forge = t.forge.get();
        home.settings = &t.rig.settings;
        files = std::make_unique<PetFiles>(PetFiles::Neighbours::of(
            *t.rig.shelf, t.rig.clock, TarvelKit::SpeciesCatalog(std::vector<TarvelKit::Species>{})));
        home.petFiles = files.get();
        home.loadProfile = [] { return teachProfile(); };
        CloudAccount* account = t.cloud.account.get();
        home.account = [account] { return account; };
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
            const auto page = w.petPage();
            EXPECT_EQ(page->menu().edit, offered) << "the pet page's Edit ID Card";
            EXPECT_EQ(page->menu().remove, offered) << "the pet page's Delete";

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
