// The Adoption Hall store against the fake backend: what each action asks of the backend (read
// back from the fake's request log), what it answers and what it publishes.

#include "HallRig.h"

#include "base/CloudError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Each test builds its own HallRig, seeds pets and listings in the fake backend, runs one action
// of the hall store to its end, then compares the requests sent, the answer given and the state
// published. Tests that check requests clear the log after the setup, so that the setup's own
// calls are not counted. Where two operations must overlap, a scripted reply is held back and
// start() with spinUntil() takes the place of run(). Scripts name a reply by its full path, as
// here, while requestsTo() takes the last part of it.
const QString listingsReply = QStringLiteral("rest/v1/rpc/pet_listings");

// ---- refresh ----

TEST(CloudHallTests, RefreshLoadsTheListingsSignedInOrWithTheKeyAloneAndKeepsThemOnFailure)
{
    struct Case {
        const char* name;
        bool signedIn;
        FakeCloud::Script script; // status 0: the real answer
        bool loaded;
        int listed;        // listings after the refresh, starting from none
        bool withKeyAlone; // the bearer is the project key
    };
    // The two bad replies differ in what they leave behind. After a 500 the store does not count
    // as loaded; after a 200 whose body is an object instead of a list it does, though it still
    // has nothing to show.
    const std::vector<Case> cases = {
        {"signed in: own listings first", true, {}, true, 2, false},
        {"signed out: the key alone", false, {}, true, 2, true},
        {"failing", true, FakeCloud::Script{.status = 500, .body = R"({"code":"boom","message":"x"})"}, false, 0, false},
        {"undecodable", true, FakeCloud::Script{.status = 200, .body = R"({"not":"a list"})"}, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallRig r(c.signedIn);
        // Bo's listing carries no name of its own, so the name is put on the saved pet here, while
        // the user's own listing below gets its name as an extra field.
        r.saved.pet(QStringLiteral("user-bo"), QStringLiteral("pet-kit")).name = QStringLiteral("Kit");
        r.hall.addListing(QStringLiteral("user-bo"), QStringLiteral("pet-kit"), 300, QString());
        r.hall.addListing(r.userId(), QStringLiteral("pet-own"), 500, QString(), QJsonObject{{"name", "Own"}});
        if (c.script.status)
            r.account.rig.cloud.script(listingsReply, c.script);
        // Cleared after the seeding, so the single pet_listings request expected below is the one
        // this refresh sends.
        r.account.rig.cloud.clearLog();
        run(r.store->refresh());
        EXPECT_EQ(r.store->loaded(), c.loaded);
        EXPECT_EQ(int(r.store->listings().size()), c.listed);
        ASSERT_EQ(r.requestsTo(QStringLiteral("pet_listings")).size(), 1u);
        const FakeCloud::Request sent = r.requestsTo(QStringLiteral("pet_listings"))[0];
        EXPECT_EQ(sent.json(), (QJsonObject{{"p_limit", 120}}));
        // Comparing with the flag checks both directions: signed out, the bearer must be the
        // project key, and signed in it must be something else.
        EXPECT_EQ(sent.header("Authorization") == "Bearer " + r.account.rig.cloud.apiKey().toUtf8(), c.withKeyAlone);
        // The failing cases have no first entry to read. With two listings, the first is the
        // user's own when signed in; signed out, there is no user for it to belong to, so the same
        // entry must not be marked as mine.
        if (c.listed == 2) {
            EXPECT_EQ(r.store->listings()[0].mine, c.signedIn);
        }
    }
}

// The table above starts from an empty hall, so it can't show whether a bad reply wipes earlier
// listings. Here one is loaded first, and the bad reply is a proper array whose single element has
// a number where an id is text.
TEST(CloudHallTests, AnUndecodableReplyKeepsTheListingsAlreadyLoaded)
{
    HallRig r;
    r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300);
    run(r.store->refresh());
    ASSERT_EQ(r.store->listings().size(), 1u);
    r.account.rig.cloud.script(listingsReply, FakeCloud::Script{.status = 200, .body = "[{\"id\": 3}]"});
    run(r.store->refresh());
    EXPECT_EQ(r.store->listings().size(), 1u);
    EXPECT_TRUE(r.store->loaded());
}

// Two refreshes overlap and their replies arrive in the reverse order. The late reply of the older
// one must be dropped, or Bean would vanish from a hall that had already shown it.
TEST(CloudHallTests, OnlyTheNewestRefreshWritesItsReplyWhicheverAnswersLast)
{
    HallRig r;
    r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300);
    // The first refresh's answer (Kit alone) is held back until after the second's.
    r.account.rig.cloud.script(listingsReply, FakeCloud::Script{.hold = true, .times = 1});
    // Started without waiting: run() would wait for a reply that is released only further down.
    auto first = start(r.store->refresh());
    // The hold applies to one request. Waiting until it has caught the first refresh keeps the
    // second from being held in its place, and makes sure the first was sent before Bean is
    // listed.
    ASSERT_TRUE(spinUntil([&] { return r.account.rig.cloud.heldCount() == 1; }));
    const QString bean = r.bosPet(QStringLiteral("pet-bean"), QStringLiteral("Bean"), 400);
    run(r.store->refresh());
    ASSERT_EQ(r.store->listings().size(), 2u);
    r.account.rig.cloud.releaseHeld();
    // The older refresh must have finished before the checks below; otherwise they would pass
    // simply because its reply had not been handled yet.
    ASSERT_TRUE(spinUntil([&] { return first->finished; }));
    EXPECT_EQ(r.store->listings().size(), 2u);
    EXPECT_EQ(r.store->listings()[0].id, bean);
}

// In preview mode the fixtures stand in for a loaded hall: loaded() is true without a request, and
// a refresh leaves the sample where it is instead of replacing it with the fake's empty list.
TEST(CloudHallTests, PreviewFixturesFillTheHallAndRefreshAsksNothing)
{
    HallRig r;
    r.preview = true;
    CloudPetListing sample;
    sample.id = QStringLiteral("sample-1");
    r.store->loadFixtures({sample});
    r.account.rig.cloud.clearLog();
    run(r.store->refresh());
    EXPECT_TRUE(r.calls().isEmpty());
    EXPECT_EQ(r.listingIds(), QStringList{QStringLiteral("sample-1")});
    EXPECT_TRUE(r.store->loaded());
}

// ---- listing and taking down ----

TEST(CloudHallTests, ListingBacksThePetUpThenListsItAndAnswersWhyNot)
{
    // The price cases sit near the lower bound: 150 is accepted and 99, one below 100, is refused.
    // The refused case still sends list_pet, so it is the backend that refuses, and its code is
    // turned into this sentence.
    const QString badPrice = QStringLiteral("Ask between 100 and 50000 paw coins.");
    struct Case {
        const char* name;
        bool record;         // the package has a cloud record
        qint64 price;
        std::optional<QString> failingPath; // scripted to fail with 500
        bool staleProblem;   // another pet's failed backup left a sentence behind
        bool listed;
        // Three states are used: no value compares nothing, an empty string asks only for some
        // non-empty sentence, and a text must match exactly.
        std::optional<QString> answer; // none: compared only for presence
        QStringList calls;
    };
    const QStringList backedUp = {"update_pet"};
    // The expected calls show the chain: register_pet only for a pet without a cloud record, then
    // the backup's update_pet, then list_pet, then a refresh of the hall. A step that fails ends
    // it, so a failed registration sends nothing more and a refused price is followed by no
    // refresh.
    const std::vector<Case> cases = {
        {"listed as typed", true, 150, std::nullopt, false, true, std::nullopt,
         {"update_pet", "list_pet", "pet_listings"}},
        {"registered first", false, 700, std::nullopt, false, true, std::nullopt,
         {"register_pet", "update_pet", "list_pet", "pet_listings"}},
        {"registering fails", false, 700, QStringLiteral("rest/v1/rpc/register_pet"), false, false, QString(), {"register_pet"}},
        {"its own backup fails", true, 700, QStringLiteral("rest/v1/rpc/update_pet"), false, false, QString(), {"update_pet"}},
        {"another pet's stale sentence is ignored", true, 700, std::nullopt, true, true, std::nullopt,
         {"update_pet", "list_pet", "pet_listings"}},
        {"a price the backend refuses", true, 99, std::nullopt, false, false, badPrice, {"update_pet", "list_pet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallRig r;
        // An empty cloud id installs the package without a record, which is what makes listing
        // register the pet first.
        const ObjectPackage pet = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"),
                                               c.record ? QStringLiteral("pet-mochi") : QString());
        // The backup store keeps one problem sentence for whichever pet failed last. Bean's
        // failure leaves it set before Mochi is listed; if listing took that sentence for Mochi's
        // own, it would refuse a pet whose backup went well.
        if (c.staleProblem) {
            const ObjectPackage other = r.installPet(QStringLiteral("bean"), QStringLiteral("Bean"), QStringLiteral("pet-bean"));
            // Fails once only, so that Bean's backup uses the failure up and Mochi's update_pet
            // gets the real answer.
            r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), FakeCloud::Script{.status = 500, .times = 1});
            run(r.backup->backUp(other.manifest.id));
            ASSERT_TRUE(r.backup->problem().has_value());
        }
        if (c.failingPath)
            r.account.rig.cloud.script(*c.failingPath, FakeCloud::Script{.status = 500, .body = R"({"code":"boom"})"});
        // In the stale case Bean's backup has already sent an update_pet, which would otherwise
        // stand at the head of the expected calls.
        r.account.rig.cloud.clearLog();
        r.events.clear();
        // The result has two layers. The outer optional tells whether the task ended with a value;
        // the inner one is empty when the pet was listed and holds the reason when it was not.
        const auto answer = run(r.store->list(r.shelf->templateFor(pet.manifest.id).value(), c.price, QString()));
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_EQ(!answer.value->has_value(), c.listed) << qPrintable(answer.value->value_or(QString()));
        if (c.answer && !c.answer->isEmpty()) {
            EXPECT_EQ(answer.value->value_or(QString()), *c.answer);
        }
        if (!c.listed) {
            EXPECT_FALSE(answer.value->value_or(QString()).isEmpty());
        }
        EXPECT_EQ(r.calls(), c.calls);
        if (c.listed) {
            const QJsonObject body = r.requestsTo(QStringLiteral("list_pet"))[0].json();
            // The id is read from the shelf's package after listing, so for the pet registered
            // first this checks that list_pet was given the id that registration had just written.
            EXPECT_EQ(body, (QJsonObject{{"p_pet", CloudPet::read(*r.shelf->templateFor(pet.manifest.id))->id},
                                         {"p_price", c.price},
                                         {"p_note", ""}}));
            ASSERT_EQ(r.events.size(), 1u);
            EXPECT_EQ(r.events[0].first, QStringLiteral("pet_listed"));
            EXPECT_EQ(r.events[0].second.value(QStringLiteral("price")).toLongLong(), c.price);
            // The listing is found by way of the hall refresh that ends the action; without it the
            // store would not yet know the new listing.
            const std::optional<CloudPetListing> mine = r.store->myListing(*r.shelf->templateFor(pet.manifest.id));
            ASSERT_TRUE(mine.has_value());
            EXPECT_EQ(mine->priceCoins, c.price);
            // The hall shows the pet as its card says: a female tabby cat.
            EXPECT_EQ(mine->pet.sex, QStringLiteral("female"));
            EXPECT_EQ(mine->pet.species, QStringLiteral("cat"));
            EXPECT_EQ(mine->pet.breed, QStringLiteral("Tabby"));
        } else {
            // A listing that did not go through must not be recorded as an event, whichever step
            // failed.
            EXPECT_TRUE(r.events.empty());
        }
    }
}

TEST(CloudHallTests, ListingWhileThePetsBackupRunsWaitsForThatBackup)
{
    HallRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    r.account.rig.cloud.clearLog();
    // A backup of the pet is under way (its last request held back) when the listing starts.
    r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), FakeCloud::Script{.hold = true, .times = 1});
    // Left running on purpose: its update_pet is held, so the backup stays open while the listing
    // starts.
    auto running = start(r.backup->backUp(pet.manifest.id));
    ASSERT_TRUE(spinUntil([&] { return r.account.rig.cloud.heldCount() == 1; }));
    auto listing = start(r.store->list(pet, 700, QStringLiteral("Purrs.")));
    // Several turns of the event loop give the listing every chance to run ahead. Checking
    // straight after start() would prove nothing, since it might not have got as far as sending.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(listing->finished);
    EXPECT_TRUE(r.requestsTo(QStringLiteral("list_pet")).empty());
    r.account.rig.cloud.releaseHeld();
    // Releasing the one held reply lets the backup end, and the listing, which was waiting for it,
    // goes on by itself. Both must finish, or one of them is stuck on the other.
    ASSERT_TRUE(spinUntil([&] { return listing->finished && running->finished; }));
    ASSERT_TRUE(listing->value.has_value());
    // The inner optional is empty, meaning the pet was listed and there is no reason to report.
    EXPECT_FALSE(listing->value->has_value());
    EXPECT_EQ(r.requestsTo(QStringLiteral("list_pet")).size(), 1u);
}

TEST(CloudHallTests, TakingDownNeedsTheCloudIdOnlyAndAlwaysRefreshes)
{
    HallRig r;
    const ObjectPackage withRecord = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    const ObjectPackage without = r.installPet(QStringLiteral("bean"), QStringLiteral("Bean"), QString());
    r.hall.addListing(r.userId(), QStringLiteral("pet-mochi"), 500, QString());
    r.hall.addListing(r.userId(), QStringLiteral("pet-far"), 600, QString()); // listed from another computer

    r.account.rig.cloud.clearLog();
    // Without a cloud id there is nothing to name to the backend, so neither unlist_pet nor the
    // refresh is sent. The refresh after taking down applies only once there was an id to send.
    run(r.store->unlist(without));
    EXPECT_TRUE(r.calls().isEmpty());
    EXPECT_FALSE(r.store->myListing(without).has_value());

    run(r.store->unlist(withRecord));
    EXPECT_EQ(r.calls(), (QStringList{"unlist_pet", "pet_listings"}));
    EXPECT_EQ(r.requestsTo(QStringLiteral("unlist_pet"))[0].json(), (QJsonObject{{"p_pet", "pet-mochi"}}));

    // A listing whose pet is not on this computer goes by its cloud id.
    r.account.rig.cloud.clearLog();
    run(r.store->unlistPet(QStringLiteral("pet-far")));
    EXPECT_EQ(r.calls(), (QStringList{"unlist_pet", "pet_listings"}));
    // Both listings were seeded for this user and both are gone, the second although no package
    // here has its id.
    EXPECT_TRUE(r.store->listings().empty());

    // A failure is dropped, and the hall still refreshes.
    r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/unlist_pet"), FakeCloud::Script{.status = 500});
    r.account.rig.cloud.clearLog();
    // The calls are the same as for a success: the error from unlist_pet must not stop the
    // refresh, which brings the hall back to what the backend really holds.
    run(r.store->unlist(withRecord));
    EXPECT_EQ(r.calls(), (QStringList{"unlist_pet", "pet_listings"}));
}

// ---- adopting ----

TEST(CloudHallTests, AdoptingBringsThePetHomeOrSaysItStandsOnceTheCoinsAreSpent)
{
    // One row sets the state of the backend and the purse, and gives the outcome with the exact
    // order of calls. The price is 300 in each row, so 1000 coins suffice and 100 do not.
    struct Case {
        const char* name;
        QStringList moving;
        bool saved;          // Bo's pet has a saved package
        bool brokenPackage;  // the saved package is not an archive
        qint64 coins;
        CloudHall::Adoption adoption;
        QStringList calls;
    };
    // The account's refresh reads "my_pets" for the pets' rights, then the saved copies list them.
    const QStringList home = {"market/adopt-pet", "my_pets", "my_pets", "download:pet-vault", "pet_listings"};
    // Files still moving add one market/pet-files call before the account refresh. A pet missing
    // from the saved copies is never downloaded, while a broken package is, so that row has the
    // same calls as a success and differs only in its outcome. Too few coins end it at the first
    // call, without a refresh.
    const std::vector<Case> cases = {
        {"files ready", {}, true, false, 1000, CloudHall::Adoption::home, home},
        {"files still moving", {"package"}, true, false, 1000, CloudHall::Adoption::home,
         {"market/adopt-pet", "market/pet-files", "my_pets", "my_pets", "download:pet-vault", "pet_listings"}},
        {"not among the saved pets yet", {}, false, false, 1000, CloudHall::Adoption::notHome,
         {"market/adopt-pet", "my_pets", "my_pets", "pet_listings"}},
        {"the restore fails", {}, true, true, 1000, CloudHall::Adoption::notHome, home},
        {"too few coins", {}, true, false, 100, CloudHall::Adoption::failed, {"market/adopt-pet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallRig r;
        r.account.user().coins = c.coins;
        r.hall.moving = c.moving;
        QString listingId;
        if (c.saved) {
            // The parents are what make the pet count as a kitten in the event checked at the end.
            listingId = r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300,
                                 QJsonObject{{"parents", QJsonArray{"pet-tom"}}});
            // The stored object is overwritten, not removed, so the download itself succeeds and
            // it is the unpacking that fails.
            if (c.brokenPackage)
                for (const FakeBackupBackend::File& f : r.saved.pets(QStringLiteral("user-bo")).at(QStringLiteral("pet-kit")).files)
                    if (f.kind == u"package")
                        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), f.path, "not a zip");
        } else {
            // bosPet() would store a package as well. Here the pet only gets a name and a listing,
            // so it can be bought but has no files to bring home.
            r.saved.pet(QStringLiteral("user-bo"), QStringLiteral("pet-kit")).name = QStringLiteral("Kit");
            listingId = r.hall.addListing(QStringLiteral("user-bo"), QStringLiteral("pet-kit"), 300, QString(),
                                          QJsonObject{{"parents", QJsonArray{"pet-tom"}}});
        }
        run(r.store->refresh());
        ASSERT_EQ(r.store->listings().size(), 1u);
        // Adopting takes a listing as the store published it, hence the refresh before it. It is
        // copied because the refresh inside adopt() replaces the store's list.
        const CloudPetListing listing = r.store->listings()[0];
        const int templates = r.shelf->templateCount();
        r.account.rig.cloud.clearLog();
        r.events.clear();
        const auto outcome = run(r.store->adopt(listing));
        ASSERT_TRUE(outcome.value.has_value());
        EXPECT_EQ(outcome.value->adoption, c.adoption);
        EXPECT_EQ(r.calls(), c.calls);
        EXPECT_EQ(r.requestsTo(QStringLiteral("adopt-pet"))[0].json(), (QJsonObject{{"listing_id", listingId}}));
        // The three outcomes differ in whether the coins are gone and whether the pet is on the
        // shelf: home is both, notHome is coins spent without a pet, and failed is neither.
        switch (c.adoption) {
        case CloudHall::Adoption::home:
            EXPECT_FALSE(outcome.value->sentence.has_value());
            EXPECT_EQ(r.shelf->templateCount(), templates + 1);
            // With 1000 coins and a price of 300, 700 must be left.
            EXPECT_EQ(r.account.user().coins, c.coins - 300);
            break;
        case CloudHall::Adoption::notHome:
            // Only the beginning is compared, as the sentence may go on with more detail after
            // saying that the pet has not arrived.
            EXPECT_TRUE(outcome.value->sentence.value_or(QString()).startsWith(CloudHall::notArrivedSentence()));
            EXPECT_EQ(r.shelf->templateCount(), templates);
            EXPECT_TRUE(r.store->listings().empty()); // refreshed: nobody can adopt it again
            break;
        case CloudHall::Adoption::failed:
            EXPECT_EQ(outcome.value->sentence.value_or(QString()),
                      CloudError(CloudError::Kind::insufficientCoins).message());
            // The 100 coins are untouched, since the backend refused before charging anything.
            EXPECT_EQ(r.account.user().coins, c.coins);
            break;
        }
        // The event follows the purchase and not the arrival: a pet that was paid for but is not
        // home yet is recorded too.
        const bool spent = c.adoption != CloudHall::Adoption::failed;
        ASSERT_EQ(r.events.size(), spent ? 1u : 0u);
        if (spent) {
            EXPECT_EQ(r.events[0].first, QStringLiteral("pet_adopted_from_hall"));
            EXPECT_EQ(r.events[0].second.value(QStringLiteral("price")).toLongLong(), 300);
            EXPECT_TRUE(r.events[0].second.value(QStringLiteral("kitten")).toBool());
        }
    }
}

// A pet adopted from another user's listing is an ordinary pet of the buyer's: its record carries
// no mark of the adoption centre (so it may be passed on again and its backups keep its own
// moves), it is the buyer's, and a plan is offered for it, unlike an official pet's.
TEST(CloudHallTests, APetAdoptedFromAListingIsTheBuyersOwnAndMayLearn)
{
    HallRig r;
    r.account.user().coins = 1000;
    r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300);
    run(r.store->refresh());
    ASSERT_EQ(r.store->listings().size(), 1u);
    const auto outcome = run(r.store->adopt(r.store->listings()[0]));
    ASSERT_TRUE(outcome.value.has_value());
    ASSERT_EQ(outcome.value->adoption, CloudHall::Adoption::home);

    // The package is searched for by its cloud id, because the id it gets on this shelf is not
    // known beforehand.
    std::optional<TarvelKit::ObjectPackage> kit;
    for (const TarvelKit::ObjectPackage& package : r.shelf->userTemplates())
        if (const auto record = CloudPet::read(package); record && record->id == u"pet-kit")
            kit = package;
    ASSERT_TRUE(kit);
    const std::optional<CloudPet> record = CloudPet::read(*kit);
    EXPECT_EQ(record->adoptedFrom, std::nullopt);
    EXPECT_EQ(record->owner, r.userId());
    EXPECT_EQ(r.account.account->planRefusal(*kit), std::nullopt);
    const std::optional<CloudRights> rights = r.account.account->rights(*kit);
    // Passes when no rights are known or they don't say whether the pet was adopted; only an
    // explicit yes fails.
    EXPECT_FALSE(rights && rights->adopted.value_or(false));
}

// Adopting spends coins: through the account store's one gate, like every purchase. While
// another purchase is open it is refused with the gate's sentence and nothing is sent; once that
// purchase ends, the same press adopts.
TEST(CloudHallTests, AdoptingGoesThroughThePurchaseGate)
{
    HallRig r;
    r.account.user().coins = 1000;
    r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300, QJsonObject{{"parents", QJsonArray{"pet-tom"}}});
    run(r.store->refresh());
    ASSERT_EQ(r.store->listings().size(), 1u);
    const CloudPetListing listing = r.store->listings()[0];
    CloudCatalogOffer pack;
    pack.sku = QStringLiteral("coins_500");
    pack.kind = QStringLiteral("coin_pack");
    // The checkout is started and left open, which occupies the gate. Were it not started, the
    // refusal below would have another cause or not come at all.
    ASSERT_EQ(run(r.account.account->checkout(pack, std::nullopt, true, QStringLiteral("purse"))).value->outcome,
              CloudAccount::CheckoutOutcome::started);

    r.account.rig.cloud.clearLog();
    const auto refused = run(r.store->adopt(listing));
    ASSERT_TRUE(refused.value.has_value());
    EXPECT_EQ(refused.value->adoption, CloudHall::Adoption::failed);
    // Compared with the account's own refusal while the purchase is still open, so the hall must
    // pass the sentence on unchanged.
    EXPECT_EQ(refused.value->sentence, r.account.account->purchaseRefusal());
    EXPECT_TRUE(r.requestsTo(QStringLiteral("adopt-pet")).empty());
    EXPECT_EQ(r.account.user().coins, 1000);

    // Cancelling frees the gate, and the same listing can then be adopted without refreshing the
    // hall first.
    r.account.account->checkoutCancelled();
    const auto adopted = run(r.store->adopt(listing));
    ASSERT_TRUE(adopted.value.has_value());
    // Either other outcome will do, as the point is that the purchase went through: 1000 coins
    // less 300 leaves 700. The last check makes sure that adopting gives the gate back, or the
    // next purchase would be refused.
    EXPECT_NE(adopted.value->adoption, CloudHall::Adoption::failed) << qPrintable(adopted.value->sentence.value_or(QString()));
    EXPECT_EQ(r.account.user().coins, 700);
    EXPECT_FALSE(r.account.account->purchaseUnderWay());
}

TEST(CloudHallTests, ServerCodesBecomeTheHallsSentences)
{
    struct Case {
        std::exception_ptr error;
        QString sentence;
    };
    const auto server = [](const char* code) { return std::make_exception_ptr(CloudError::server(QString::fromUtf8(code))); };
    // The hall has its own sentences for the codes of its actions, and matches them exactly:
    // listing_gone is known, LISTING_GONE is not. An unknown code or another kind of error falls
    // back to the message of CloudError itself.
    const std::vector<Case> cases = {
        {server("listing_gone"), QStringLiteral("Somebody else gave this pet a home first.")},
        {server("own_listing"), QStringLiteral("This one is yours.")},
        {server("official_pet"), QStringLiteral("An official pet can't be passed on.")},
        {server("pet_not_saved"), QStringLiteral("Save this pet to your account first, then try again.")},
        {server("too_soon"), QStringLiteral("A pet that just arrived stays at least a week before it can move again.")},
        {server("bad_price"), QStringLiteral("Ask between 100 and 50000 paw coins.")},
        {server("LISTING_GONE"), CloudError::server(QStringLiteral("LISTING_GONE")).message()},
        {server("http_500"), CloudError::server(QStringLiteral("http_500")).message()},
        {std::make_exception_ptr(CloudError(CloudError::Kind::insufficientCoins)),
         CloudError(CloudError::Kind::insufficientCoins).message()},
        {std::make_exception_ptr(CloudError(CloudError::Kind::notSignedIn)), CloudError(CloudError::Kind::notSignedIn).message()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudHall::message(c.error), c.sentence);
}

// ---- sending off ----

TEST(CloudHallTests, SendingOffTakesAdoptedPetsAwayAndSaysFarewell)
{
    HallRig r;
    // Four pets cover the choice of whom to ask about: Mochi and Stays have ordinary records,
    // Sunny has a record marked official, and Plain has none.
    const ObjectPackage mochi = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    r.installPet(QStringLiteral("official"), QStringLiteral("Sunny"), QStringLiteral("pet-sunny"), nullptr,
                 QStringLiteral("OFFICIAL-1"));
    r.installPet(QStringLiteral("plain"), QStringLiteral("Plain"), QString());
    const ObjectPackage stays = r.installPet(QStringLiteral("stays"), QStringLiteral("Stays"), QStringLiteral("pet-stays"));
    // Somebody adopted Mochi and Bean (Bean was never on this computer).
    r.hall.markSold(r.userId(), QStringLiteral("pet-mochi"), QStringLiteral("Mochi"));
    r.hall.markSold(r.userId(), QStringLiteral("pet-bean"), QStringLiteral("Bean"));
    r.account.rig.cloud.clearLog();
    run(r.store->sendOffSoldPets());
    // The hall is refreshed after the answer because it named pets that were sold.
    EXPECT_EQ(r.calls(), (QStringList{"pets_gone", "pet_listings"}));
    // Official pets and pets without a record are never asked about.
    EXPECT_EQ(r.requestsTo(QStringLiteral("pets_gone"))[0].json(),
              (QJsonObject{{"p_ids", QJsonArray{"pet-mochi", "pet-stays"}}}));
    // Bean is in the farewell although its id was not among those sent: the reply names what was
    // sold from the account, including pets that are not on this computer.
    EXPECT_EQ(r.store->farewell().value_or(QString()),
              QStringLiteral("Mochi, Bean went to a new home. The paw coins are in your account."));
    EXPECT_EQ(r.stopped, std::vector<ObjectID>{mochi.manifest.id});
    // Taking the package off the shelf can end after sendOffSoldPets() has returned, so it is
    // waited for.
    ASSERT_TRUE(spinUntil([&] { return !r.shelf->templateFor(mochi.manifest.id).has_value(); }));
    EXPECT_TRUE(r.shelf->templateFor(stays.manifest.id).has_value());
    // The package is moved into the trash folder and not erased, and Mochi's is the only one
    // there.
    EXPECT_EQ(QDir(r.trash).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // A reply naming nobody leaves the unshown farewell as it is and refreshes nothing.
    r.hall.clearSold(r.userId());
    r.account.rig.cloud.clearLog();
    // Stays is still a candidate, so the question is asked again. An empty answer must not wipe a
    // farewell the person has not seen; it goes only when clearFarewell() is called.
    run(r.store->sendOffSoldPets());
    EXPECT_EQ(r.calls(), QStringList{"pets_gone"});
    EXPECT_TRUE(r.store->farewell().has_value());
    r.store->clearFarewell();
    EXPECT_FALSE(r.store->farewell().has_value());
}

// A pet another account adopted or brought back here is that account's: this one neither lists
// it, takes its listing down, finds it listed as its own, nor asks whether it went to a new home.
// After a change of user no listing is the user's until the hall answers for the new one.
TEST(CloudHallTests, AnotherAccountsPetIsNeitherRehomedNorSentOffAndListingsFollowTheUser)
{
    HallRig r;
    const ObjectPackage mine = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    const ObjectPackage theirs = r.installPet(QStringLiteral("milo"), QStringLiteral("Milo"), QStringLiteral("pet-milo"));
    const QString dog = r.account.userId(QStringLiteral("dog@example.com"));
    // The last field of the record is the owner. Both pets are installed alike, so it is this id
    // alone that sets Milo apart from Mochi.
    CloudPet::write({QStringLiteral("pet-milo"), QStringLiteral("TP-PET-MILO"), std::nullopt, dog}, theirs.root());
    CloudPet::write({QStringLiteral("pet-mochi"), QStringLiteral("TP-PET-MOCHI"), std::nullopt, r.userId()}, mine.root());
    // The expected value is a present outer optional with an empty inner one: the task ended and
    // had no objection. A plain nullopt would mean that it gave no value at all.
    ASSERT_EQ(run(r.store->list(mine, 300, QString())).value, std::optional<std::optional<QString>>(std::in_place));
    ASSERT_TRUE(r.store->myListing(mine).has_value());

    r.account.rig.cloud.clearLog();
    EXPECT_EQ(run(r.store->list(theirs, 300, QString())).value.value_or(std::nullopt),
              std::optional<QString>(QStringLiteral("This pet belongs to another account, so it can't be rehomed from this one.")));
    run(r.store->unlist(theirs));
    EXPECT_EQ(r.calls(), QStringList()) << "nothing is asked for the other account's pet";

    r.hall.markSold(r.userId(), QStringLiteral("pet-mochi"), QStringLiteral("Mochi"));
    run(r.store->sendOffSoldPets());
    // Milo has a cloud record just as Mochi does, so leaving it out rests on the owner check.
    EXPECT_EQ(r.requestsTo(QStringLiteral("pets_gone")).at(0).json(), (QJsonObject{{"p_ids", QJsonArray{"pet-mochi"}}}))
        << "Milo is not asked about";
    EXPECT_TRUE(r.shelf->templateFor(theirs.manifest.id).has_value());

    // Mochi's listing went with the sale; list another pet of the first user's.
    const ObjectPackage bean = r.installPet(QStringLiteral("bean"), QStringLiteral("Bean"), QStringLiteral("pet-bean"));
    ASSERT_EQ(run(r.store->list(bean, 300, QString())).value, std::optional<std::optional<QString>>(std::in_place));
    ASSERT_TRUE(r.store->myListing(bean).has_value());
    // The store is kept across the change of user and is not refreshed by the test, so what
    // follows checks how it treats listings loaded for the previous one.
    run(r.account.account->signOut());
    ASSERT_TRUE(r.account.signIn(QStringLiteral("dog@example.com")));
    EXPECT_FALSE(r.store->myListing(bean).has_value()) << "the previous user's listing is not the new user's";
    for (const CloudPetListing& listing : r.store->listings())
        EXPECT_FALSE(listing.mine) << qPrintable(listing.pet.name);
    // Without this check an emptied hall would satisfy the loop above without a single listing
    // being looked at.
    EXPECT_FALSE(r.store->listings().empty()) << "the hall's listings stay on show";
}

TEST(CloudHallTests, SendingOffAsksNothingWithoutCandidatesOrSignedOut)
{
    HallRig none;
    none.installPet(QStringLiteral("official"), QStringLiteral("Sunny"), QStringLiteral("pet-sunny"), nullptr,
                    QStringLiteral("OFFICIAL-1"));
    none.account.rig.cloud.clearLog();
    run(none.store->sendOffSoldPets());
    EXPECT_TRUE(none.calls().isEmpty());

    // Mochi would be a candidate if somebody were signed in, so the silence here comes from being
    // signed out and not from having no pet to ask about.
    HallRig signedOut(false);
    signedOut.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    signedOut.account.rig.cloud.clearLog();
    run(signedOut.store->sendOffSoldPets());
    EXPECT_TRUE(signedOut.calls().isEmpty());
}

// A pet adopted away while the app runs leaves at the account's next refresh, whatever starts it:
// the 15-minute round, the app coming forward, waking from sleep, or a page asking for it. A
// trigger that falls inside its quiet time asks the backend nothing.
TEST(CloudHallTests, APetAdoptedAwayWhileTheAppRunsLeavesAtTheAccountsNextRefresh)
{
    struct Case {
        const char* name;
        std::function<void(HallRig&)> trigger;
        bool leaves;
    };
    // The clock is the rig's own, so no time is really waited. The pairs lie on either side of a
    // quiet time: coming forward refreshes after 61 seconds but not after 10, and waking refreshes
    // after 901 seconds, past the 900-second round, but not after 60.
    const Case cases[] = {
        {"the 15-minute round", [](HallRig& r) { r.account.timers.at(0)->fireNow(); }, true},
        {"the app comes forward a minute on",
         [](HallRig& r) {
             r.account.rig.clock.advance(61);
             r.account.account->applicationActivated();
         },
         true},
        {"the app comes forward right after a refresh",
         [](HallRig& r) {
             r.account.rig.clock.advance(10);
             r.account.account->applicationActivated();
         },
         false},
        {"waking after the round fell due",
         [](HallRig& r) {
             r.account.rig.clock.advance(901);
             r.account.account->systemWoke();
         },
         true},
        {"waking before the round fell due",
         [](HallRig& r) {
             r.account.rig.clock.advance(60);
             r.account.account->systemWoke();
         },
         false},
        {"a page refreshes the account", [](HallRig& r) { r.account.account->refreshNow(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallRig r;
        // The account reaches the hall through this hook; without it a refresh would send no
        // pets_gone. It refers to the rig, which outlives the account inside it.
        r.account.account->hooks().sendOffSoldPets = [&r] { return r.store->sendOffSoldPets(); };
        const ObjectPackage mochi = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
        r.account.account->startPolling();
        ASSERT_EQ(r.account.timers.size(), 2u);
        // The first round runs at once and finds nothing gone.
        ASSERT_TRUE(spinUntil([&] { return r.account.timers[0]->seconds == 900; }));
        // The first timer set to 900 seconds shows that the opening round is over and the next one
        // is scheduled. Its single pets_gone is the base for the counts below: two if the trigger
        // refreshed, still one if it did not.
        ASSERT_EQ(r.requestsTo(QStringLiteral("pets_gone")).size(), 1u);
        EXPECT_FALSE(r.store->farewell().has_value());

        // Somebody adopts Mochi from the hall now.
        r.hall.markSold(r.userId(), QStringLiteral("pet-mochi"), QStringLiteral("Mochi"));
        c.trigger(r);
        if (c.leaves) {
            ASSERT_TRUE(spinUntil([&] { return r.store->farewell().has_value(); }));
            EXPECT_EQ(*r.store->farewell(), QStringLiteral("Mochi went to a new home. The paw coins are in your account."));
            ASSERT_TRUE(spinUntil([&] { return !r.shelf->templateFor(mochi.manifest.id).has_value(); }));
            EXPECT_EQ(r.requestsTo(QStringLiteral("pets_gone")).size(), 2u);
            EXPECT_TRUE(r.hall.soldFrom(r.userId()).isEmpty());
        } else {
            // Gives a refresh started by mistake a turn to send its request before the count is
            // compared.
            QCoreApplication::processEvents();
            EXPECT_EQ(r.requestsTo(QStringLiteral("pets_gone")).size(), 1u);
            EXPECT_FALSE(r.store->farewell().has_value());
            EXPECT_TRUE(r.shelf->templateFor(mochi.manifest.id).has_value());
        }
    }
}

} // namespace
