// An adoption in the Hall whose answer never came is no failure: the backend may have taken the
// coins and moved the pet. The person is told it may have gone through, their account and pets are
// read again, and what those show is what they are told: a pet that is theirs comes home and the
// balance is the backend's. "listing_gone" is checked against their pets first. A pet bought from
// the person who signed out here comes home at once, and is the buyer's. The store runs over the
// real client and account, with the person scope following the client as the app's composer makes
// it, and the shelf asking the account's owner rule as the app's does.

#include "HallRig.h"

#include "base/CloudError.h"
#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "cloud/SpendingOutcome.h"
#include "social/view/ListingPageModel.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {

const QString unheardAdoptPath = QStringLiteral("functions/v1/api/market/adopt-pet");
const QString unheardBuyer = QStringLiteral("dog@example.com");

// Nobody followed by the shared scope, now and once the test is over: the tests of this program
// run in one process, and the next one starts from nobody signed in.
[[nodiscard]] auto nobodyFollowedHere()
{
    PersonScope::shared().follow(QString());
    return qScopeGuard([] { PersonScope::shared().follow(QString()); });
}

// The hall as the app composes it: the scope follows the client, and the shelf asks the account
// whose each pet is.
struct ComposedHall {
    HallRig r;
    QObject context;

    ComposedHall()
    {
        followPerson(*r.account.rig.client, *r.account.account, &context);
        PersonScope::shared().follow(r.userId());
        r.account.account->ruleRemovals(*r.shelf);
    }

    FakeCloud& cloud() { return r.account.rig.cloud; }

    // Bo's pet Kit listed for 300, the hall loaded; the person holds 1000 coins.
    CloudPetListing kitListed()
    {
        r.account.user().coins = 1000;
        run(r.account.account->refresh());
        r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300);
        run(r.store->refresh());
        EXPECT_EQ(r.store->listings().size(), 1u);
        return r.store->listings().empty() ? CloudPetListing{} : r.store->listings()[0];
    }

    // The installed package whose cloud record names `cloudId`.
    std::optional<ObjectPackage> installed(const QString& cloudId) const
    {
        for (const ObjectPackage& package : r.shelf->userTemplates())
            if (const auto record = CloudPet::read(package); record && record->id == cloudId)
                return package;
        return std::nullopt;
    }

    qint64 shownCoins() const
    {
        const std::optional<CloudMe>& me = r.account.account->me();
        return me ? me->coins.available : -1;
    }
};

} // namespace

// The backend took the adoption (300 coins moved, Kit the person's), and its answer was lost on
// the way back: dropped, a gateway's status, a 500 whose body is not the backend's, an answer that
// does not decode. The page says it may have gone through while the account is read, then that
// Kit is home; Kit is on this computer, the person's, and the balance is the backend's.
TEST(HallUnheard, AnAdoptionWhoseAnswerWasLostComesHome)
{
    const auto nobody = nobodyFollowedHere();
    struct Case {
        const char* name;
        FakeCloud::Script script;
        bool dropHeld = false;
    };
    const Case cases[] = {
        {.name = "connection dropped", .script = {.hold = true, .times = 1}, .dropHeld = true},
        {.name = "gateway 504",
         .script = {.status = 504, .body = "<html>Gateway Time-out</html>", .times = 1, .afterWork = true}},
        {.name = "gateway 502", .script = {.status = 502, .body = "Bad Gateway", .times = 1, .afterWork = true}},
        {.name = "500 not JSON", .script = {.status = 500, .body = "upstream crashed", .times = 1, .afterWork = true}},
        {.name = "answer that does not decode",
         .script = {.status = 200, .body = "{\"pet\": 7}", .times = 1, .afterWork = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposedHall h;
        const CloudPetListing listing = h.kitListed();
        const int templates = h.r.shelf->templateCount();
        h.cloud().script(unheardAdoptPath, c.script);
        ListingPageEnvironment e;
        e.hall = h.r.store.get();
        e.account = h.r.account.account.get();
        e.client = h.r.account.rig.client.get();
        ListingPageModel page(std::move(e));
        page.setListing(listing);
        QStringList shown;
        QObject::connect(&page, &ListingPageModel::stateChanged, [&] {
            if (!page.problem().isEmpty() && (shown.isEmpty() || shown.last() != page.problem()))
                shown.append(page.problem());
        });

        page.adopt();
        if (c.dropHeld) {
            ASSERT_TRUE(spinUntil([&] { return h.cloud().heldCount() == 1; }));
            h.cloud().dropHeld();
        }
        ASSERT_TRUE(spinUntil([&] { return !page.working(); }));

        EXPECT_EQ(shown, QStringList{unheardSentence()});
        EXPECT_EQ(page.action(), QStringLiteral("adopted")) << qPrintable(page.problem());
        EXPECT_EQ(page.problem(), QString());
        EXPECT_EQ(h.cloud().count(unheardAdoptPath), 1);
        EXPECT_EQ(h.r.account.user().coins, 700);
        EXPECT_EQ(h.shownCoins(), 700);
        EXPECT_EQ(h.r.shelf->templateCount(), templates + 1);
        const std::optional<ObjectPackage> kit = h.installed(QStringLiteral("pet-kit"));
        ASSERT_TRUE(kit);
        EXPECT_EQ(CloudPet::read(*kit)->owner, h.r.userId());
        EXPECT_FALSE(h.r.account.account->isAnotherAccounts(*kit));
        EXPECT_FALSE(h.r.shelf->instancesOf(kit->manifest.id).empty());
        EXPECT_FALSE(h.r.account.account->purchaseUnderWay());
    }
}

// A gateway that answered 502 before the adoption reached the backend: nothing moved. The person
// hears that their account does not show it, neither "something went wrong" nor "somebody else";
// the next press adopts, once in all.
TEST(HallUnheard, AnUnheardAdoptionTheAccountDoesNotShowIsNoRefusal)
{
    const auto nobody = nobodyFollowedHere();
    ComposedHall h;
    const CloudPetListing listing = h.kitListed();
    h.cloud().script(unheardAdoptPath, FakeCloud::Script{.status = 502, .body = "Bad Gateway", .times = 1});

    const auto unheard = run(h.r.store->adopt(listing));
    ASSERT_TRUE(unheard.value);
    EXPECT_EQ(unheard.value->adoption, CloudHall::Adoption::failed);
    EXPECT_EQ(unheard.value->sentence, unheardNotShownSentence());
    EXPECT_EQ(h.r.account.user().coins, 1000);
    EXPECT_EQ(h.shownCoins(), 1000);
    EXPECT_FALSE(h.installed(QStringLiteral("pet-kit")));
    EXPECT_FALSE(h.r.account.account->purchaseUnderWay());

    const auto again = run(h.r.store->adopt(listing));
    ASSERT_TRUE(again.value);
    EXPECT_EQ(again.value->adoption, CloudHall::Adoption::home) << qPrintable(again.value->sentence.value_or(QString()));
    EXPECT_EQ(h.r.account.user().coins, 700);
    EXPECT_EQ(h.shownCoins(), 700);
    EXPECT_TRUE(h.installed(QStringLiteral("pet-kit")));
}

// "listing_gone" to a person whose earlier press went through (its answer lost before the app
// last quit) is their own adoption: Kit comes home, paid for once. Gone to somebody else, it says
// so.
TEST(HallUnheard, AListingGoneIsCheckedAgainstThePersonsPetsFirst)
{
    const auto nobody = nobodyFollowedHere();
    struct Case {
        const char* name;
        bool adoptedByThem;
    };
    for (const Case& c : {Case{"adopted by them before", true}, Case{"adopted by somebody else", false}}) {
        SCOPED_TRACE(c.name);
        ComposedHall h;
        const CloudPetListing listing = h.kitListed();
        if (c.adoptedByThem) {
            std::optional<CloudAccount::PurchasePass> pass = h.r.account.account->beginPurchase(QStringLiteral("hall"));
            ASSERT_TRUE(pass);
            const auto earlier = run(h.r.account.rig.client->function(
                QStringLiteral("market/adopt-pet"), jsonObject(QStringLiteral("listing_id"), TarvelKit::JSONValue(listing.id)),
                pass->spending()));
            ASSERT_FALSE(earlier.error);
        } else {
            h.r.hall.removeListingOf(QStringLiteral("pet-kit"));
        }

        const auto outcome = run(h.r.store->adopt(listing));
        ASSERT_TRUE(outcome.value);
        if (c.adoptedByThem) {
            EXPECT_EQ(outcome.value->adoption, CloudHall::Adoption::home)
                << qPrintable(outcome.value->sentence.value_or(QString()));
            EXPECT_EQ(outcome.value->sentence, std::nullopt);
            EXPECT_TRUE(h.installed(QStringLiteral("pet-kit")));
            EXPECT_EQ(h.r.account.user().coins, 700);
            EXPECT_EQ(h.shownCoins(), 700);
        } else {
            EXPECT_EQ(outcome.value->adoption, CloudHall::Adoption::failed);
            EXPECT_EQ(outcome.value->sentence, QStringLiteral("Somebody else gave this pet a home first."));
            EXPECT_FALSE(h.installed(QStringLiteral("pet-kit")));
            EXPECT_EQ(h.r.account.user().coins, 1000);
        }
    }
}

// The first person lists their Kit, kept on this computer, and signs out; the second adopts it.
// The copy here is the pet, handed to the buyer: home at the adoption without a download, theirs
// (not another account's), on the ledge once, and the first person's send-off leaves it be.
TEST(HallUnheard, APetBoughtFromThePersonWhoSignedOutComesHomeAtTheAdoption)
{
    const auto nobody = nobodyFollowedHere();
    ComposedHall h;
    const ObjectPackage kit = h.r.installPet(QStringLiteral("kit"), QStringLiteral("Kit"), QStringLiteral("pet-kit"));
    h.r.shelf->place(kit.manifest.id);
    const auto listed = run(h.r.store->list(kit, 300, QString()));
    ASSERT_TRUE(listed.value);
    ASSERT_EQ(*listed.value, std::nullopt) << qPrintable(listed.value->value_or(QString()));
    run(h.r.account.account->signOut());
    h.r.account.user(unheardBuyer).coins = 1000;
    ASSERT_TRUE(h.r.account.signIn(unheardBuyer));
    const QString buyerId = h.r.account.userId(unheardBuyer);
    run(h.r.store->refresh());
    ASSERT_EQ(h.r.store->listings().size(), 1u);
    const int templates = h.r.shelf->templateCount();
    h.cloud().clearLog();

    const auto outcome = run(h.r.store->adopt(h.r.store->listings()[0]));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->adoption, CloudHall::Adoption::home) << qPrintable(outcome.value->sentence.value_or(QString()));
    EXPECT_EQ(outcome.value->sentence, std::nullopt);
    EXPECT_FALSE(h.r.calls().contains(QStringLiteral("download:pet-vault")));
    EXPECT_EQ(h.r.shelf->templateCount(), templates);
    const std::optional<ObjectPackage> theirs = h.installed(QStringLiteral("pet-kit"));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->manifest.id, kit.manifest.id);
    EXPECT_EQ(CloudPet::read(*theirs)->owner, buyerId);
    EXPECT_TRUE(h.r.account.account->ownsPackage(*theirs));
    EXPECT_FALSE(h.r.account.account->isAnotherAccounts(*theirs));
    EXPECT_EQ(h.r.shelf->instancesOf(kit.manifest.id).size(), 1u);
    EXPECT_EQ(h.r.account.backend.user(buyerId).coins, 700);

    // Back here, the first person's send-off does not take the buyer's Kit away.
    run(h.r.account.account->signOut());
    ASSERT_TRUE(h.r.account.signIn());
    run(h.r.store->sendOffSoldPets());
    EXPECT_TRUE(h.r.shelf->uninstalling().empty());
    EXPECT_TRUE(h.installed(QStringLiteral("pet-kit")));
}
