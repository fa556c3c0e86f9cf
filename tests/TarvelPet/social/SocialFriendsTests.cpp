// What the social store asks the fake backend about friends and requests, and what it keeps of
// the answers: sentences for failed actions, the reload after every change, the relation, the
// four loads of a refresh and the lists of one user never shown to the next.

#include "SocialRig.h"

#include <gtest/gtest.h>

namespace {

// Expected when the call itself succeeds but matches nobody. The "code nobody has" case scripts no
// fault, so this sentence comes from reading a normal answer and not from an error.
const QString nobodyHasThatCode = QStringLiteral("Nobody has that code. Check it and try again.");
// Expected when `friend_request_user` is refused with `user_not_found`. The table test also uses
// that refusal to plant the earlier sentence.
const QString notAvailable = QStringLiteral("That person's account is not available.");

// The expected wording is taken from CloudError itself, so these tests check which error is
// reported and keep passing when its text is reworded.
QString offline() { return CloudError(CloudError::Kind::offline).message(); }
QString refused(const QString& code) { return CloudError::server(code).message(); }

} // namespace

// Every friendship action, made to fail in the ways that matter: which clear the earlier
// sentence, what sentence is left, whether the lists are loaded again, and what it answers.
TEST(SocialFriends, AFailedActionLeavesItsSentenceAndReloadsAsItShould)
{
    // `none` scripts nothing and lets the fake backend answer by its own rules, `refused` answers
    // one call with an error code, and `dropped` fails every attempt, so the client's retry cannot
    // rescue it.
    enum class Fault { none, refused, dropped };
    struct Case {
        const char* name;
        // One signature for two kinds of action: those answering a bool and those answering
        // nothing. The wrappers below turn the second kind into an empty optional.
        std::function<QCoro::Task<std::optional<bool>>(CloudSocial&)> act; // none: no result
        const char* procedure;
        Fault fault;
        QString code;                 // when refused
        bool reloadFails;             // the lists cannot be loaded either
        std::optional<QString> problem; // "earlier": left as it was
        bool reloaded;
        std::optional<bool> result;
    };
    const QString earlier = notAvailable; // left by the action run first
    // The task is a by-value parameter and not a capture, because a coroutine keeps its parameters
    // in its own frame. It therefore stays alive while the wrapper is suspended.
    const auto bool_ = [](QCoro::Task<bool> t) -> QCoro::Task<std::optional<bool>> { co_return co_await std::move(t); };
    const auto void_ = [](QCoro::Task<> t) -> QCoro::Task<std::optional<bool>> {
        co_await std::move(t);
        co_return std::nullopt;
    };
    const CloudFriend bo{.userId = "user-bo"};
    // The two request actions reload only after success, while respond, remove and block reload
    // whatever happened. A failed respond leaves the earlier sentence alone; a failed remove or
    // block puts its own in place. The lambdas capture `bo` and the wrappers by reference, so
    // those must be declared before the table and outlive it.
    const Case cases[] = {
        {"code nobody has", [&](CloudSocial& s) { return bool_(s.sendRequest("TP-NOBODY")); }, "friend_request",
         Fault::none, {}, false, nobodyHasThatCode, false, false},
        {"code refused otherwise", [&](CloudSocial& s) { return bool_(s.sendRequest("TP-USER-CY")); }, "friend_request",
         Fault::refused, "not_allowed", false, refused("not_allowed"), false, false},
        {"code sent offline", [&](CloudSocial& s) { return bool_(s.sendRequest("TP-USER-CY")); }, "friend_request",
         Fault::dropped, {}, false, offline(), false, false},
        {"code accepted", [&](CloudSocial& s) { return bool_(s.sendRequest("TP-USER-CY")); }, "friend_request",
         Fault::none, {}, false, std::nullopt, true, true},
        {"user not found", [&](CloudSocial& s) { return bool_(s.requestFriend("user-gone")); }, "friend_request_user",
         Fault::refused, "user_not_found", false, notAvailable, false, false},
        {"user asked offline", [&](CloudSocial& s) { return bool_(s.requestFriend("user-cy")); }, "friend_request_user",
         Fault::dropped, {}, false, offline(), false, false},
        {"decline offline", [&](CloudSocial& s) { return void_(s.respond(CloudRequest{.userId = "user-di"}, false)); },
         "friend_respond", Fault::dropped, {}, true, earlier, true, std::nullopt},
        {"accept refused", [&](CloudSocial& s) { return void_(s.respond(CloudRequest{.userId = "user-di"}, true)); },
         "friend_respond", Fault::refused, "not_found", false, earlier, true, std::nullopt},
        {"remove refused", [&](CloudSocial& s) { return void_(s.removeFriend(bo)); }, "friend_remove",
         Fault::refused, "not_friends", false, refused("not_friends"), true, std::nullopt},
        {"remove done", [&](CloudSocial& s) { return void_(s.removeFriend(bo)); }, "friend_remove",
         Fault::none, {}, false, std::nullopt, true, std::nullopt},
        {"block offline", [&](CloudSocial& s) { return void_(s.block(bo)); }, "block_user",
         Fault::dropped, {}, true, offline(), true, std::nullopt},
        {"block refused", [&](CloudSocial& s) { return void_(s.block(bo)); }, "block_user",
         Fault::refused, "boom", false, refused("boom"), true, std::nullopt},
        {"block done", [&](CloudSocial& s) { return void_(s.block(bo)); }, "block_user",
         Fault::none, {}, false, std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since a drop has no limit on its number of uses and would
        // otherwise still be scripted for the next case.
        SocialRig rig;
        const QString me = rig.signIn();
        // One friend and one incoming request give remove, block and respond something real to act
        // on, and give the lists content that a wrong reload would visibly change.
        rig.social.befriend(me, "user-bo");
        rig.social.addRequest("user-di", me);
        run(rig.store->loadFriends());
        ASSERT_EQ(userIds(rig.store->friends()), QStringList{"user-bo"});
        // An earlier failure's sentence.
        rig.refuse("friend_request_user", "user_not_found");
        // The refusal is scripted for one call and is used up here, so the cases that call
        // `friend_request_user` themselves start with no leftover script.
        EXPECT_EQ(run(rig.store->requestFriend("user-zz")).value, false);
        ASSERT_EQ(rig.store->problem(), earlier);

        if (c.fault == Fault::refused)
            rig.refuse(c.procedure, c.code);
        else if (c.fault == Fault::dropped)
            rig.drop(c.procedure);
        // With the reload failing too, the expected sentence is still the one belonging to the
        // action. In "decline offline" both calls are dropped and `earlier` must survive both.
        if (c.reloadFails)
            rig.drop("friends_list");
        // Forgets the sign-in, the first load and the planted failure, so that the log compared
        // below holds the action's own calls.
        rig.cloud().clearLog();
        const auto outcome = run(c.act(*rig.store));
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error);
        // Two optionals are folded into one: the outer says whether the task gave a value, the
        // inner whether the action has a result. For "block done" the outer holds an empty inner,
        // which equals the expected nullopt. The two checks above already rule out a task that
        // never finished or threw.
        EXPECT_EQ(outcome.value.value_or(std::nullopt), c.result);
        EXPECT_EQ(rig.store->problem(), c.problem);
        // Consecutive calls of the same procedure count once in `procedures()`. A dropped
        // `friend_respond` tried twice and then a dropped `friends_list` tried twice still read as
        // two names, in that order.
        const QStringList expected = c.reloaded ? QStringList{c.procedure, "friends_list"} : QStringList{c.procedure};
        EXPECT_EQ(rig.procedures(), expected);
        // Successful actions are left out because they may rightly change the list: after "remove
        // done" Bo is gone.
        if (c.reloadFails || c.fault != Fault::none) {
            EXPECT_EQ(userIds(rig.store->friends()), QStringList{"user-bo"}) << "the lists stay as they were";
        }
    }
}

// What the actions send and what the reloaded lists then hold; a successful request answers
// true only once the lists show it.
TEST(SocialFriends, ActionsSendTheirParametersAndTheListsFollowTheBackend)
{
    SocialRig rig;
    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    rig.social.addRequest("user-di", me);

    // The leading space reaches the backend and matches no code, so the answer is false. Trimming
    // is up to whoever calls `sendRequest`.
    EXPECT_EQ(run(rig.store->sendRequest(" TP-USER-CY")).value, false) << "the code goes as typed";
    EXPECT_EQ(rig.lastTo("friend_request")->json(), (QJsonObject{{"p_code", " TP-USER-CY"}}));

    // The lists are checked the moment the answer is there.
    bool outgoingSeen = false;
    // The store and the flag are passed as reference parameters because the lambda object is a
    // temporary that is gone after this statement, while the coroutine may resume later and would
    // find captures dangling. Reading `outgoing()` directly after the co_await matters as well:
    // checked after `spinUntil`, a reload that finished later than the answer would pass
    // unnoticed.
    auto sent = start([](CloudSocial& store, bool& seen) -> QCoro::Task<bool> {
        const bool done = co_await store.sendRequest("TP-USER-CY");
        seen = userIds(store.outgoing()) == QStringList{"user-cy"};
        co_return done;
    }(*rig.store, outgoingSeen));
    ASSERT_TRUE(spinUntil([&] { return sent->finished; }));
    EXPECT_EQ(sent->value, true);
    EXPECT_TRUE(outgoingSeen);
    EXPECT_EQ(rig.store->relation("user-cy"), CloudSocial::Relation::askedByMe);

    // This works because the reload after the accepted code brought in Di's request. The test
    // never calls `loadFriends` itself, and `acceptRequest` sends nothing for an id that is not
    // among the loaded incoming requests.
    run(rig.store->acceptRequest("user-di"));
    EXPECT_EQ(rig.lastTo("friend_respond")->json(), (QJsonObject{{"p_user", "user-di"}, {"p_accept", true}}));
    EXPECT_EQ(userIds(rig.store->friends()), (QStringList{"user-bo", "user-di"}));
    EXPECT_TRUE(rig.store->incoming().empty());

    // Blocking also ends the friendship: Bo leaves the reloaded list without a separate
    // `friend_remove`.
    run(rig.store->block(CloudFriend{.userId = "user-bo"}));
    EXPECT_EQ(rig.lastTo("block_user")->json(), (QJsonObject{{"p_user", "user-bo"}}));
    EXPECT_TRUE(rig.social.blocked(me, "user-bo"));
    EXPECT_EQ(userIds(rig.store->friends()), QStringList{"user-di"});

    run(rig.store->removeFriend(CloudFriend{.userId = "user-di"}));
    EXPECT_EQ(rig.lastTo("friend_remove")->json(), (QJsonObject{{"p_user", "user-di"}}));
    EXPECT_TRUE(rig.store->friends().empty());
}

// `acceptRequest` gets a bare id and looks for it among the loaded incoming requests. Cy stands
// only among the outgoing ones and "user-zz" in no list, so neither call may reach the backend,
// not even to reload the lists.
TEST(SocialFriends, AcceptingWithoutARequestSendsNothing)
{
    SocialRig rig;
    const QString me = rig.signIn();
    rig.social.addRequest(me, "user-cy"); // asked by the user, not of them
    run(rig.store->loadFriends());
    // The load above is itself a logged call and would make the check for an empty log fail.
    rig.cloud().clearLog();
    run(rig.store->acceptRequest("user-cy"));
    run(rig.store->acceptRequest("user-zz"));
    EXPECT_TRUE(rig.procedures().isEmpty());
}

// Friends first, then requests the user sent, then requests to the user; whole ids only.
TEST(SocialFriends, RelationReadsTheListsInOrder)
{
    SocialRig rig;
    const QString me = rig.signIn();
    // Ed is known to the backend but tied to the user in no way, so `none` is tested with a real
    // account and not just an unknown id.
    rig.social.addUser("user-ed", "Ed");
    rig.social.befriend(me, "user-bo");
    rig.social.addRequest("user-bo", me); // a friend who also stands among the requests
    rig.social.addRequest(me, "user-cy");
    // Cy stands in both directions at once. The request the user sent is read first, so the answer
    // is `askedByMe` and not `asksMe`.
    rig.social.addRequest("user-cy", me);
    rig.social.addRequest("user-di", me);
    run(rig.store->loadFriends());
    // "user-d" is the beginning of "user-di", so a lookup by prefix would wrongly answer `asksMe`.
    // The user's own id stands in none of the lists.
    const std::pair<QString, CloudSocial::Relation> cases[] = {
        {"user-bo", CloudSocial::Relation::friend_},
        {"user-cy", CloudSocial::Relation::askedByMe},
        {"user-di", CloudSocial::Relation::asksMe},
        {"user-ed", CloudSocial::Relation::none},
        {"user-d", CloudSocial::Relation::none},
        {me, CloudSocial::Relation::none},
    };
    for (const auto& [id, relation] : cases)
        EXPECT_EQ(rig.store->relation(id), relation) << id.toStdString();
}

// A reply missing one of its lists changes none of them; visits that do not decode empty the
// list while a failed request keeps it.
TEST(SocialFriends, RepliesThatDoNotDecode)
{
    SocialRig rig;
    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    rig.social.addRequest("user-cy", me);
    rig.social.addVisit(me, QJsonObject{{"id", 5},
                                        {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                                        {"until", "2025-03-02T08:30:00Z"},
                                        {"pet", QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}}}});
    // Both loads must succeed first: only lists that hold something can show the difference
    // between being kept and being emptied.
    run(rig.store->loadFriends());
    run(rig.store->loadVisits());
    ASSERT_EQ(rig.store->visits().size(), 1u);

    // `outgoing` is missing while the other two lists are present and empty. If each list were
    // stored as soon as it was read, Bo and Cy would both vanish; the reply has to decode as a
    // whole before anything is replaced.
    rig.cloud().script("rest/v1/rpc/friends_list",
                       {.status = 200, .body = R"({"friends": [], "incoming": []})", .times = 1});
    run(rig.store->loadFriends());
    EXPECT_EQ(userIds(rig.store->friends()), QStringList{"user-bo"});
    EXPECT_EQ(userIds(rig.store->incoming()), QStringList{"user-cy"});

    rig.drop("visits_to_me");
    run(rig.store->loadVisits());
    EXPECT_EQ(rig.store->visits().size(), 1u) << "a failed request keeps the visits";
    // The status is 200, but the array sits inside an object where a bare array is expected. This
    // counts as an answer, unlike the dropped request above, so the old visits go.
    rig.cloud().script("rest/v1/rpc/visits_to_me", {.status = 200, .body = R"({"visits": []})", .times = 1});
    run(rig.store->loadVisits());
    EXPECT_TRUE(rig.store->visits().empty()) << "a reply that is not a list empties them";
}

// The four loads are all in flight before any answers; signed out nothing is asked.
TEST(SocialFriends, RefreshAsksFourThingsAtOnceAndOnlyWhileActive)
{
    SocialRig rig;
    // Signed out, `refresh` still has to finish; it just asks nothing.
    run(rig.store->refresh());
    EXPECT_TRUE(rig.procedures().isEmpty());

    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    rig.social.addItem({.sku = "hat_red", .title = "Red hat"});
    rig.cloud().clearLog();
    // Each path is held once. `items_catalog` stands for the whole items load, being the first of
    // its three calls; `my_items` and the claim follow after the release.
    for (const char* path : {"my_friend_code", "friends_list", "visits_to_me", "items_catalog"})
        rig.cloud().script(QStringLiteral("rest/v1/rpc/") + path, {.hold = true, .times = 1});
    auto refreshing = start(rig.store->refresh());
    // If the loads ran one after another, the count would stay at 1, since the first would wait
    // for an answer that is released only below, and this wait would run out after 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.cloud().heldCount() == 4; }, 60000));
    EXPECT_FALSE(refreshing->finished);
    rig.cloud().releaseHeld();
    // After the release the items load still has two calls to make, so the refresh needs the event
    // loop to run on before its results can be read.
    ASSERT_TRUE(spinUntil([&] { return refreshing->finished; }));
    EXPECT_EQ(rig.store->friendCode(), rig.social.codeOf(me));
    EXPECT_EQ(userIds(rig.store->friends()), QStringList{"user-bo"});
    EXPECT_EQ(rig.store->items().size(), 1u);
}

// The catalogue and the user's items in the app's language, then the claim, whatever the first
// two did; what the claim grants shows at the next load.
TEST(SocialFriends, ItemsAskInTheAppLanguageAndAlwaysClaim)
{
    SocialRig rig;
    // Set after the store was built. The environment's `languageTag` reads this field when called,
    // so the loads below see the new tag.
    rig.language = QStringLiteral("pt-BR");
    const QString me = rig.signIn();
    rig.social.addItem({.sku = "hat_red", .title = "Red hat"});
    rig.social.addItem({.sku = "founder_pin", .title = "Pin", .foundersOnly = true});
    run(rig.store->loadItems());
    // Signing in may have logged calls of its own, so only the last three names are compared. The
    // later check clears the log first and can compare all of it.
    EXPECT_EQ(rig.procedures().mid(rig.procedures().size() - 3), (QStringList{"items_catalog", "my_items", "claim_founder_items"}));
    EXPECT_EQ(rig.lastTo("items_catalog")->json(), (QJsonObject{{"p_lang", "pt-BR"}}));
    EXPECT_EQ(rig.lastTo("my_items")->json(), (QJsonObject{{"p_lang", "pt-BR"}}));
    EXPECT_EQ(rig.lastTo("claim_founder_items")->json(), QJsonObject{});
    EXPECT_EQ(rig.store->items().size(), 2u);
    // The claim runs after `my_items` was answered, so the pin it grants is already the user's on
    // the backend but not yet in this list.
    EXPECT_TRUE(rig.store->owned().empty());

    // Both reads fail in different ways, one with a server error and one dropped, and the claim
    // must still follow.
    rig.refuse("items_catalog", "http_500", 500);
    rig.drop("my_items");
    rig.cloud().clearLog();
    run(rig.store->loadItems());
    EXPECT_EQ(rig.procedures(), (QStringList{"items_catalog", "my_items", "claim_founder_items"}));
    EXPECT_EQ(rig.store->items().size(), 2u) << "a failed catalogue keeps the list";

    // The drop on `my_items` has no limit and would make this load fail as well.
    rig.cloud().clearScripts();
    run(rig.store->loadItems());
    ASSERT_EQ(rig.store->owned().size(), 1u);
    EXPECT_EQ(rig.store->owned().front().sku, "founder_pin");
    // The hat is not for founders and stays unowned, so the claim hands out only what is marked
    // `foundersOnly`.
    EXPECT_EQ(rig.social.ownedBy(me), std::set<QString>{"founder_pin"});
}

TEST(SocialFriends, TheYearAsksSinceNothingAndOnlyWhileActive)
{
    SocialRig rig;
    const auto signedOut = run(rig.store->loadYear());
    // The outer optional says that the task answered, the inner one whether there is a year.
    // Signed out, the first is set and the second empty.
    ASSERT_TRUE(signedOut.value);
    EXPECT_FALSE(*signedOut.value);
    EXPECT_TRUE(rig.procedures().isEmpty());
    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    const auto year = run(rig.store->loadYear()).value.value_or(std::nullopt);
    ASSERT_TRUE(year);
    EXPECT_EQ(year->friends, 1);
    // `p_since` is sent as an explicit null and not left out; an empty object would not compare
    // equal.
    EXPECT_EQ(rig.lastTo("my_year")->json(), (QJsonObject{{"p_since", QJsonValue::Null}}));
}

// After a sign-out the next person sees nothing of the previous one's, and an answer that comes
// for the previous user afterwards writes nothing.
TEST(SocialFriends, ASignOutForgetsTheUsersLists)
{
    SocialRig rig;
    const QString me = rig.signIn();
    rig.social.befriend(me, "user-bo");
    rig.social.addRequest("user-cy", me);
    rig.social.addRequest(me, "user-di");
    rig.social.addVisit(me, QJsonObject{{"id", 5},
                                        {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                                        {"until", "2025-03-02T08:30:00Z"},
                                        {"pet", QJsonObject{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}}}});
    // `refresh` covers the friend code, friends, visits and items. The street and the keepsakes
    // have loads of their own, so they are asked for separately.
    run(rig.store->refresh());
    run(rig.store->loadStreet());
    run(rig.store->loadKeepsakes());
    // Everything has to be filled before the sign-out, or finding it empty afterwards would prove
    // nothing.
    ASSERT_FALSE(rig.store->friends().empty());
    ASSERT_FALSE(rig.store->visits().empty());
    ASSERT_FALSE(rig.store->street().empty());
    ASSERT_FALSE(rig.store->guestbook().empty());
    ASSERT_FALSE(rig.store->friendCode().isEmpty());
    rig.refuse("friend_request", "user_not_found");
    run(rig.store->sendRequest("TP-X"));
    ASSERT_TRUE(rig.store->problem());

    rig.cloud().script("rest/v1/rpc/friends_list", {.hold = true, .times = 1});
    auto late = start(rig.store->loadFriends());
    // The request must have reached the backend before the sign-out; otherwise there would be no
    // late answer to test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.cloud().heldCount() == 1; }, 60000));
    run(rig.account.account->signOut());
    ASSERT_EQ(rig.account.account->state(), CloudAccount::State::signedOut);
    // Checked while the old answer is still held, so it is the sign-out itself that empties the
    // lists.
    EXPECT_TRUE(rig.store->friends().empty());
    EXPECT_TRUE(rig.store->incoming().empty());
    EXPECT_TRUE(rig.store->outgoing().empty());
    EXPECT_TRUE(rig.store->visits().empty());
    EXPECT_TRUE(rig.store->friendCode().isEmpty());
    EXPECT_TRUE(rig.store->street().empty());
    EXPECT_TRUE(rig.store->guestbook().empty());
    EXPECT_EQ(rig.store->problem(), std::nullopt);

    // The next user signs in before the answer is released. The account is active again at that
    // point, so checking only for an active account would let the cat's friends into the dog's
    // list.
    rig.signIn(QStringLiteral("dog@example.com"));
    rig.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return late->finished; }));
    EXPECT_TRUE(rig.store->friends().empty()) << "the previous user's answer came too late";
    // A load of the dog's own shows that the store still works after discarding the late answer:
    // no friends, and the dog's code in place of the cat's.
    run(rig.store->refresh());
    EXPECT_TRUE(rig.store->friends().empty());
    EXPECT_EQ(rig.store->friendCode(), rig.social.codeOf(rig.account.userId("dog@example.com")));
}
