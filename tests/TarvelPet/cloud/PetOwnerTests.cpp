// Whose a pet here is: the account that made it here (its record names it) or that it came from;
// a record written before owners were kept is this computer's pet, and an account's only when the
// cloud lists it among that account's pets. Another account's pet is only looked at, and while
// nobody is signed in no pet with a cloud identity is anybody's.
#include "CloudAccountRig.h"

#include "cloud/CloudPet.h"

#include <ObjectPackage.h>

#include <QDir>

#include <gtest/gtest.h>

TEST(PetOwner, ThePetIsTheAccountsItsRecordOrTheCloudsListNames)
{
    AccountRig r;
    const CloudPet unowned{QStringLiteral("pet-old"), QStringLiteral("TP-OLD"), std::nullopt, std::nullopt};
    const CloudPet named{QStringLiteral("pet-new"), QStringLiteral("TP-NEW"), std::nullopt, r.userId()};
    // Nobody signed in: no pet with a cloud identity is theirs, whoever its record names.
    EXPECT_FALSE(r.account->ownsPet(unowned));
    EXPECT_FALSE(r.account->ownsPet(named));

    r.user().pets[QStringLiteral("pet-listed")] = std::nullopt;
    r.user().pets[QStringLiteral("pet-planned")] = QStringLiteral("lite");
    ASSERT_TRUE(r.signIn());
    r.refresh();
    const QString me = r.userId();
    const struct {
        const char* name;
        CloudPet record;
        bool mine;
    } cases[] = {
        {"made here by this account", {QStringLiteral("pet-new"), QStringLiteral("TP-NEW"), std::nullopt, me}, true},
        {"made here by another account", {QStringLiteral("pet-new"), QStringLiteral("TP-NEW"), std::nullopt, QStringLiteral("user-b")}, false},
        {"adopted by another account", {QStringLiteral("pet-a"), QStringLiteral("TP-A"), QStringLiteral("offer-milo"), QStringLiteral("user-b")}, false},
        {"before owners, listed as this account's", {QStringLiteral("pet-listed"), QStringLiteral("TP-L"), std::nullopt, std::nullopt}, true},
        {"before owners, listed with a plan", {QStringLiteral("pet-planned"), QStringLiteral("TP-P"), std::nullopt, std::nullopt}, true},
        {"before owners, not listed", unowned, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.account->ownsPet(c.record), c.mine) << c.name;

    // Signed out again: nothing is theirs any more, not even their own.
    run(r.account->signOut());
    EXPECT_FALSE(r.account->ownsPet(named));
    EXPECT_FALSE(r.account->ownsPet({QStringLiteral("pet-listed"), QStringLiteral("TP-L"), std::nullopt, std::nullopt}));

    // The next person on this computer: the first one's listed pet is not theirs.
    ASSERT_TRUE(r.signIn(QStringLiteral("dog@example.com")));
    r.refresh();
    EXPECT_FALSE(r.account->ownsPet({QStringLiteral("pet-listed"), QStringLiteral("TP-L"), std::nullopt, std::nullopt}));
    EXPECT_FALSE(r.account->ownsPet({QStringLiteral("pet-new"), QStringLiteral("TP-NEW"), std::nullopt, me}));
}

// Signed in, but the user record has not come (its call failed, or the start had no connection):
// the person is the session's all the same. Another account's pet is not theirs, and a pet the
// cloud's list must vouch for is nobody's until that list has come.
TEST(PetOwner, WithoutTheUserRecordThePersonIsTheSessions)
{
    AccountRig r;
    r.user().pets[QStringLiteral("pet-listed")] = std::nullopt;
    r.rig.cloud.script(QStringLiteral("rest/v1/rpc/me"), {.status = 500, .body = "{}", .times = 100});
    ASSERT_TRUE(r.signIn());
    ASSERT_FALSE(r.account->me());
    ASSERT_NE(r.account->state(), CloudAccount::State::signedOut);
    const QString me = r.userId();
    const struct {
        const char* name;
        CloudPet record;
        bool mine;
    } cases[] = {
        {"made here by this person", {QStringLiteral("pet-new"), QStringLiteral("TP-NEW"), std::nullopt, me}, true},
        {"made here by another account", {QStringLiteral("pet-b"), QStringLiteral("TP-B"), std::nullopt, QStringLiteral("user-b")}, false},
        {"before owners, the list not come", {QStringLiteral("pet-listed"), QStringLiteral("TP-L"), std::nullopt, std::nullopt}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.account->ownsPet(c.record), c.mine) << c.name;

    // The record comes: the list vouches for the pet before owners were kept.
    r.rig.cloud.clearScripts();
    r.refresh();
    ASSERT_TRUE(r.account->me());
    EXPECT_TRUE(r.account->ownsPet(cases[2].record));
    EXPECT_FALSE(r.account->ownsPet(cases[1].record));
}

// The rule read from a package's own file, as the doors that stay on this computer ask it: a pet
// never registered is the computer's; a record that is there but does not read (an owner of
// another shape, a broken file) says nothing of whose it is, so it is nobody's; "owner": null
// reads as a record of before owners were kept.
TEST(PetOwner, APackageIsTheComputersOnlyWithoutARecord)
{
    AccountRig r;
    r.user().pets[QStringLiteral("pet-listed")] = std::nullopt;
    ASSERT_TRUE(r.signIn());
    r.refresh();
    const QString me = r.userId();
    const struct {
        const char* name;
        QByteArray file; // "source/cloud.json"; null: none
        bool mine;
    } cases[] = {
        {"never registered", QByteArray(), true},
        {"this account's", QStringLiteral(R"({"id":"pet-a","code":"C","owner":"%1"})").arg(me).toUtf8(), true},
        {"another account's", R"({"id":"pet-b","code":"C","owner":"user-b"})", false},
        {"owner as an object", QStringLiteral(R"({"id":"pet-a","code":"C","owner":{"id":"%1"}})").arg(me).toUtf8(), false},
        {"owner as a number", R"({"id":"pet-a","code":"C","owner":7})", false},
        {"not JSON", "{ not json", false},
        {"owner null, listed", R"({"id":"pet-listed","code":"C","owner":null})", true},
        {"owner null, not listed", R"({"id":"pet-other","code":"C","owner":null})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const QString root = temp.file(QStringLiteral("pet"));
        QDir().mkpath(root);
        if (!c.file.isNull())
            writeTestFile(root + QStringLiteral("/source/cloud.json"), c.file);
        const TarvelKit::ObjectPackage package(
            root, TarvelKit::ObjectManifest::pet(TarvelKit::ObjectID(QStringLiteral("me/pet")),
                                                 TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Pet")}},
                                                 QStringLiteral("sit"), 1.0, 0));
        EXPECT_EQ(r.account->ownsPackage(package), c.mine);
    }
}
