// The litters store against the fake backend: what each action asks of the backend (read back
// from the fake's request log), what it answers and what it publishes.

#include "LittersRig.h"

#include "base/CloudError.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Scripts are keyed by the whole path below the service's address, while the rig's call log gives
// the short form the expectations use, such as my_litters or generate/status. A new test needs the
// long form to script a reply and the short one to check the calls.
const QString littersPath = QStringLiteral("rest/v1/rpc/my_litters");
const QString rulesPath = QStringLiteral("rest/v1/rpc/litter_rules");
// These two sentences are shared by the table of messages and the tests of the actions, so a
// change of wording has to be made in one place here. The answered sentence stands for two codes,
// litter_closed and litter_not_found.
const QString restingSentence = QStringLiteral("One of these pets had a litter recently and is resting.");
const QString answeredSentence = QStringLiteral("This request has already been answered.");
// An action's answer "nothing to say" (the outer optional: the task finished).
const std::optional<std::optional<QString>> littersNone{std::in_place};

// Builds a failing reply in the shape of a database procedure's error; the default gives the body
// {"code":"boom","message":"x"}. It sets no times, and the refresh table relies on that: the same
// script has to fail both refreshes, or the second would load the waiting litter.
FakeCloud::Script littersFailing(const char* code = "boom")
{
    // The first piece is wrapped in QByteArray because two plain character pointers can't be
    // added; the code and the tail are then appended to it.
    return FakeCloud::Script{.status = 500, .body = QByteArray(R"({"code":")") + code + R"(","message":"x"})"};
}

// A born litter of the user's with one kitten per entry, read back from the store.
CloudLitter littersBornWith(LittersRig& r, int kittens)
{
    // The pet is set up on both sides under one cloud id: installed here with the id pet-momo, and
    // known to the backend under the same id with a name and a species.
    r.installPet(QStringLiteral("momo"), QStringLiteral("Momo"), QStringLiteral("pet-momo"));
    r.backend.addPet(r.userId(), QJsonObject{{"id", "pet-momo"}, {"code", "TP-PET-MOMO"}, {"name", "Momo"}, {"species", "cat"}});
    r.backend.nextSize = kittens;
    const QString id = r.backend.addRequest(r.userId(), QStringLiteral("pet-momo"), QStringLiteral("user-bo"), QStringLiteral("pet-tom"));
    FakeLitterBackend::Litter& litter = r.backend.litter(id);
    // Ids count from 1, so two kittens become kit-1 with step-1 and kit-2 with step-2. Each
    // belongs to the signed-in user and has a finished drawing with an address, which lets
    // bringHome go on after a single status request.
    for (int i = 0; i < kittens; ++i) {
        FakeLitterBackend::Kitten k;
        k.id = QStringLiteral("kit-%1").arg(i + 1);
        k.code = QStringLiteral("TP-KIT%1").arg(i + 1);
        k.name = QStringLiteral("Pip");
        k.sex = QStringLiteral("male");
        k.owner = r.userId();
        k.step = QStringLiteral("step-%1").arg(i + 1);
        k.state = QStringLiteral("succeeded");
        k.url = QStringLiteral("https://127.0.0.1/results/kit.png");
        litter.kittens.push_back(k);
    }
    // The birth is written straight into the backend instead of going through accept, so no
    // litter/accept request and no litter_born event come from the setup. The time of the decision
    // matters later: bringHome is expected to put it on the kitten's card as the birthday.
    litter.status = QStringLiteral("born");
    litter.decidedAt = QStringLiteral("2026-05-01T10:00:00Z");
    run(r.store->refresh());
    // GoogleTest's ASSERT macros need a function returning void, so an EXPECT reports the problem
    // here and the next line guards the empty list itself. The litter is returned by value, so
    // callers keep their copy when a later refresh replaces the store's list.
    EXPECT_EQ(r.store->litters().size(), 1u);
    return r.store->litters().empty() ? CloudLitter{} : r.store->litters()[0];
}

} // namespace

// ---- the sentences ----

TEST(CloudLittersTests, ErrorCodesBecomeSentencesAndUnknownCodesStayAsTheyAre)
{
    // The match is exact. "Resting" differs from "resting" by one capital and comes back
    // unchanged, just like a code nobody knows and an empty one. A code the backend adds later
    // would therefore reach the user as the bare code until it gets a sentence.
    const std::vector<std::pair<QString, QString>> cases = {
        {"same_owner", "Both pets are yours. A litter is between your pet and a friend's."},
        {"user_not_found", "You need to be friends first."},
        {"different_species", "The two pets must be the same kind of animal."},
        {"bond_too_young", "Your friendship needs to grow a little first. Visit and say hello for a few more days."},
        {"pet_not_saved", "Both pets need to be saved to their accounts first."},
        {"already_asked", "One of these pets is already waiting for an answer."},
        {"too_many_litters", "One of these pets has had all the litters it can have."},
        {"resting", restingSentence},
        {"litter_expired", "This request waited too long and has expired."},
        {"litter_closed", answeredSentence},
        {"litter_not_found", answeredSentence},
        {"no_attempts_left", "This kitten's picture couldn't be drawn. Nothing was charged."},
        {"generation_unavailable", "Drawing is paused for a moment. Try again soon."},
        {"pet_not_found", "That pet isn't available any more."},
        {"Resting", "Resting"},
        {"litter_gone_fishing", "litter_gone_fishing"},
        {"", ""},
    };
    for (const auto& [code, sentence] : cases)
        EXPECT_EQ(CloudLitters::message(code), sentence) << qPrintable(code);
    // failureText unpacks the stored exception. A server error carries a code, which goes through
    // the same table as message; the signed-out error has no such code and answers with its own
    // message.
    EXPECT_EQ(CloudLitters::failureText(std::make_exception_ptr(CloudError::server(QStringLiteral("resting")))),
              restingSentence);
    EXPECT_EQ(CloudLitters::failureText(std::make_exception_ptr(CloudError(CloudError::Kind::notSignedIn))),
              CloudError(CloudError::Kind::notSignedIn).message());
}

// ---- refresh ----

TEST(CloudLittersTests, RefreshAsksOnlyForAnActiveAccountOutsideThePreviewAndLoadsTheRulesOnce)
{
    // Both refreshes of a case run on the same store, and that is what shows the rules being
    // loaded once: litter_rules stands in the first list and is missing from the second. Where the
    // store must not ask at all, both lists are empty.
    struct Case {
        const char* name;
        bool signedIn;
        QString status; // the account's status on the backend
        bool preview;
        std::optional<FakeCloud::Script> littersScript;
        QStringList first;  // the first refresh's requests
        QStringList second; // the second's
        int litters;        // after both
        bool rules;
    };
    // The two cases with a bad reply to my_litters keep the two loads apart: a 500 or an object
    // where a list is expected leaves the litters at 0, yet litter_rules is still asked and its
    // rules are published.
    const std::vector<Case> cases = {
        {"active", true, "active", false, std::nullopt, {"my_litters", "litter_rules"}, {"my_litters"}, 1, true},
        {"signed out", false, "active", false, std::nullopt, {}, {}, 0, false},
        {"pending", true, "pending", false, std::nullopt, {}, {}, 0, false},
        {"suspended", true, "suspended", false, std::nullopt, {}, {}, 0, false},
        {"in preview", true, "active", true, std::nullopt, {}, {}, 0, false},
        {"litters failing: the rules still load", true, "active", false, littersFailing(),
         {"my_litters", "litter_rules"}, {"my_litters"}, 0, true},
        {"litters undecodable", true, "active", false, FakeCloud::Script{.status = 200, .body = R"({"x":1})"},
         {"my_litters", "litter_rules"}, {"my_litters"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r(c.signedIn);
        r.preview = c.preview;
        // The status is changed on the backend first and the account is then refreshed so that the
        // client learns of it. The ASSERT makes sure the account really left the active state;
        // otherwise the case would be testing the wrong thing.
        if (c.signedIn && c.status != u"active") {
            r.account.user().status = c.status;
            r.account.refresh();
            ASSERT_NE(r.account.account->state(), CloudAccount::State::active);
        }
        // Each case has a litter waiting on the backend, so a count of 0 means that the store
        // didn't ask or couldn't read the answer, not that there was nothing to find. Signed out
        // there is no user id to take, hence the placeholder.
        r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), c.signedIn ? r.userId() : QStringLiteral("x"),
                             QStringLiteral("pet-mine"));
        if (c.littersScript)
            r.cloud().script(littersPath, *c.littersScript);
        // Signing in and refreshing the account may have left requests in the log; clearing it
        // here leaves just those of the refresh under test.
        r.cloud().clearLog();
        run(r.store->refresh());
        EXPECT_EQ(r.calls(), c.first);
        r.cloud().clearLog();
        run(r.store->refresh());
        EXPECT_EQ(r.calls(), c.second);
        EXPECT_EQ(int(r.store->litters().size()), c.litters);
        EXPECT_EQ(r.store->rules().has_value(), c.rules);
        if (c.rules) {
            EXPECT_EQ(r.store->rules()->sortedOdds().size(), 4u);
        }
        // The check is skipped when nothing was asked, because taking the first body of an empty
        // list would read past its end. When the litters are asked for, the procedure gets an
        // empty object and no user id.
        if (!r.calls().isEmpty()) {
            EXPECT_EQ(r.bodiesTo(QStringLiteral("my_litters"))[0], QJsonObject());
        }
    }
}

// Holds back one refresh, lets accept finish with a refresh of its own, then releases the old
// reply. The late reply must be dropped: the status stays born and the request doesn't return to
// requestsToAnswer.
TEST(CloudLittersTests, AnOlderRefreshAnsweringLastDoesNotBringBackARequestAlreadyAnswered)
{
    LittersRig r;
    r.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"), QStringLiteral("pet-mimi"));
    const QString id = r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), r.userId(), QStringLiteral("pet-mimi"));
    run(r.store->refresh());
    ASSERT_EQ(r.store->requestsToAnswer().size(), 1u);
    // The page's loop asks for the litters just before the user says yes; that answer comes last.
    r.cloud().script(littersPath, FakeCloud::Script{.hold = true, .times = 1});
    // start hands back the running task, whereas run waits for its end. Waiting for one held
    // request proves that the older refresh has reached the backend before accept begins; without
    // this the order of the two would be left to chance. The hold has times 1, so accept's own
    // refresh isn't held as well.
    auto looping = start(r.store->refresh());
    ASSERT_TRUE(spinUntil([&] { return r.cloud().heldCount() == 1; }));
    const auto accepted = run(r.store->accept(r.store->litters()[0]));
    // The answer has two layers. The outer optional says that the task finished; the inner one
    // holds a sentence for the user, or is empty when the action went through.
    ASSERT_TRUE(accepted.value.has_value());
    EXPECT_FALSE(accepted.value->has_value());
    ASSERT_EQ(r.store->litters()[0].status, QStringLiteral("born"));
    r.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return looping->finished; }));
    EXPECT_EQ(r.store->litters()[0].status, QStringLiteral("born"));
    EXPECT_TRUE(r.store->requestsToAnswer().empty());
    EXPECT_EQ(r.backend.litter(id).kittens.size(), 2u);
}

// The store follows the account: after a change of user none of the previous user's litters or
// rules stay, a reply to the previous user's refresh writes nothing, and the drawing watch asks
// nothing about the previous user's kittens.
TEST(CloudLittersTests, AnotherUserFindsNoneOfThePreviousUsersLittersAndNoWatchAsksForThem)
{
    // Three things could leak to the next user: the published lists, a reply still on its way and
    // the watch over the drawings. The test sets up one of each, a request to answer, a held
    // refresh and a kitten still being drawn, and then changes the user in between.
    LittersRig r;
    r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), r.userId(), QStringLiteral("pet-mimi"));
    const QString born = r.backend.addRequest(r.userId(), QStringLiteral("pet-momo"), QStringLiteral("user-bo"),
                                              QStringLiteral("pet-luna"));
    FakeLitterBackend::Kitten k;
    k.id = QStringLiteral("kit-1");
    k.owner = r.userId();
    // The state must be one that counts as being drawn and the step must be filled. Otherwise the
    // watch would have no reason to ask about this kitten, and the empty log further down would
    // prove nothing.
    k.state = QStringLiteral("submitted");
    k.step = QStringLiteral("step-1");
    r.backend.litter(born).kittens.push_back(k);
    r.backend.litter(born).status = QStringLiteral("born");
    run(r.store->refresh());
    ASSERT_EQ(r.store->litters().size(), 2u);
    ASSERT_TRUE(r.store->rules().has_value());
    // The spy is attached after the first refresh, so the count of 1 checked below belongs to the
    // sign-out alone: clearing the litters is announced, and announced once.
    QSignalSpy changed(r.store.get(), &CloudLitters::littersChanged);

    r.cloud().script(littersPath, FakeCloud::Script{.hold = true, .times = 1});
    auto late = start(r.store->refresh());
    ASSERT_TRUE(spinUntil([&] { return r.cloud().heldCount() == 1; }));
    // Signing out empties the store at once, while the refresh is still held; it doesn't wait for
    // the open request to end.
    run(r.account.account->signOut());
    EXPECT_TRUE(r.store->litters().empty());
    EXPECT_TRUE(r.store->requestsToAnswer().empty());
    EXPECT_FALSE(r.store->rules().has_value());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(r.store->user(), std::nullopt);

    ASSERT_TRUE(r.account.signIn(QStringLiteral("dog@example.com")));
    EXPECT_EQ(r.store->user(), std::optional<QString>(r.account.userId(QStringLiteral("dog@example.com"))));
    // The old reply is released after the second user has signed in. That is the harder case:
    // somebody is signed in again, so checking merely for a signed-in account would let the
    // previous user's litters through.
    r.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return late->finished; }));
    EXPECT_TRUE(r.store->litters().empty()) << "the previous user's answer came too late";
    r.cloud().clearLog();
    run(r.store->watchDrawings());
    EXPECT_EQ(r.calls(), QStringList()) << "the previous user's kitten is not asked about";
    // This last refresh is the new user's own and isn't held. It shows that the empty list is what
    // the backend answers for this user.
    run(r.store->refresh());
    EXPECT_TRUE(r.store->litters().empty()) << "the new user has no litters";
}

// A pet another account adopted or brought back here has its litters from that account alone.
TEST(CloudLittersTests, AnotherAccountsPetIsNeverAskedForALitter)
{
    LittersRig r;
    const ObjectPackage milo = r.installPet(QStringLiteral("milo"), QStringLiteral("Milo"), QStringLiteral("pet-milo"));
    // The owner in the pet's record is what decides here. The record gets somebody else's id as
    // its owner, while the pet keeps the cloud id it was installed with, so a missing record can't
    // be the reason for the refusal.
    CloudPet::write({QStringLiteral("pet-milo"), QStringLiteral("TP-MILO"), std::nullopt, QStringLiteral("user-someone-else")},
                    milo.root());
    r.cloud().clearLog();
    const auto answer = run(r.store->request(milo, LittersRig::friendsCat()));
    ASSERT_TRUE(answer.value.has_value());
    EXPECT_EQ(*answer.value,
              std::optional<QString>(QStringLiteral("This pet belongs to another account, so it can't have a litter from this one.")));
    // With no request and no event, the refusal is known to be made from the local record, before
    // anything is sent or a pet is registered.
    EXPECT_EQ(r.calls(), QStringList());
    EXPECT_TRUE(r.events.empty());
}

// Sets up one litter of each kind: asked by the user, asked by the friend, and already born. Just
// the second needs an answer from this user, so one of the three is expected in requestsToAnswer.
TEST(CloudLittersTests, RequestsToAnswerAndKittensBeingDrawnReadThePublishedLitters)
{
    LittersRig r;
    const QString mine = r.backend.addRequest(r.userId(), QStringLiteral("pet-a"), QStringLiteral("user-bo"), QStringLiteral("pet-tom"));
    const QString theirs = r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-luna"), r.userId(), QStringLiteral("pet-b"));
    const QString born = r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-rex"), r.userId(), QStringLiteral("pet-c"));
    r.backend.litter(born).status = QStringLiteral("born");
    FakeLitterBackend::Kitten bos;
    bos.id = QStringLiteral("kit-bo");
    bos.owner = QStringLiteral("user-bo");
    bos.step = QStringLiteral("step-bo");
    bos.state = QStringLiteral("succeeded");
    r.backend.litter(born).kittens.push_back(bos);
    run(r.store->refresh());
    ASSERT_EQ(r.store->requestsToAnswer().size(), 1u);
    EXPECT_EQ(r.store->requestsToAnswer()[0].id, theirs);
    EXPECT_NE(r.store->requestsToAnswer()[0].id, mine);
    // The one kitten so far has a finished drawing, so nothing is being drawn, although the litter
    // itself is born.
    EXPECT_FALSE(r.store->hasKittensBeingDrawn());
    // The friend's kitten in drawing counts, though nothing is nudged for it.
    r.backend.kitten(QStringLiteral("kit-bo")).state = QStringLiteral("submitted");
    // Changing the kitten on the backend isn't enough: hasKittensBeingDrawn reads the published
    // litters, so the new state shows after a refresh.
    run(r.store->refresh());
    EXPECT_TRUE(r.store->hasKittensBeingDrawn());
    r.cloud().clearLog();
    run(r.store->watchDrawings());
    // Not even my_litters is asked: with no drawing of the user's own to nudge, the watch also
    // leaves out the refresh that would follow.
    EXPECT_TRUE(r.calls().isEmpty());
}

// ---- rules ----

TEST(CloudLittersTests, LoadRulesPublishesThePairsRulesAndAnswersWhyNot)
{
    // A problem and a failure are different things here. A problem is a normal reply that says why
    // the pair can't have a litter, and it is published with the rules. A failure leaves the
    // general rules in place and gives no sentence.
    struct Case {
        const char* name;
        bool record;
        QString problem; // set on the backend for the pair
        std::optional<FakeCloud::Script> script;
        std::optional<QString> answer;
        bool published; // the pair's rules replaced the general ones
        QStringList calls;
    };
    // The failing case uses the code resting on purpose. The table has a sentence for it, yet
    // loadRules answers nothing, because the code came as an error and not as the pair's problem.
    // Without a cloud record the answer is given locally, with no request.
    const std::vector<Case> cases = {
        {"a fine pair", true, QString(), std::nullopt, std::nullopt, true, {"litter_rules"}},
        {"resting", true, "resting", std::nullopt, restingSentence, true, {"litter_rules"}},
        {"a code nobody knows", true, "moon_phase", std::nullopt, QStringLiteral("moon_phase"), true, {"litter_rules"}},
        {"no cloud record", false, QString(), std::nullopt, QStringLiteral("Both pets need to be saved to their accounts first."),
         false, {}},
        {"failing", true, QString(), littersFailing("resting"), std::nullopt, false, {"litter_rules"}},
        {"undecodable", true, QString(), FakeCloud::Script{.status = 200, .body = "[]"}, std::nullopt, false, {"litter_rules"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r;
        run(r.store->refresh());
        ASSERT_TRUE(r.store->rules().has_value());
        // A copy is kept, not a reference, since the store's rules may be replaced below and the
        // cases that publish nothing compare against the earlier state.
        const CloudLitterRules general = *r.store->rules();
        const ObjectPackage mimi = r.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"),
                                                c.record ? QStringLiteral("pet-mimi") : QString());
        // The number is changed after the general rules were loaded. A cooldown of 9 in the store
        // can therefore come just from the pair's reply, which tells replaced rules from kept
        // ones.
        r.backend.rules[QStringLiteral("cooldown_days")] = 9;
        r.backend.setProblem(QStringLiteral("pet-mimi"), QStringLiteral("pet-tom"), c.problem);
        if (c.script)
            r.cloud().script(rulesPath, *c.script);
        r.cloud().clearLog();
        const auto answer = run(r.store->loadRules(mimi, LittersRig::friendsCat()));
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_EQ(*answer.value, c.answer);
        EXPECT_EQ(r.calls(), c.calls);
        if (!c.calls.isEmpty()) {
            // The order of the pair matters: the user's own pet goes into p_mine and the friend's
            // into p_theirs.
            EXPECT_EQ(r.bodiesTo(QStringLiteral("litter_rules"))[0], (QJsonObject{{"p_mine", "pet-mimi"}, {"p_theirs", "pet-tom"}}));
        }
        ASSERT_TRUE(r.store->rules().has_value());
        if (c.published) {
            EXPECT_EQ(r.store->rules()->cooldownDays, 9);
            // The table writes "no problem" as an empty string, while the store must publish it as
            // an absent value, so the expectation is translated here.
            EXPECT_EQ(r.store->rules()->problem, c.problem.isEmpty() ? std::nullopt : std::optional<QString>(c.problem));
        } else {
            EXPECT_EQ(*r.store->rules(), general);
        }
    }
}

// This is what happens when the user picks one pet and then quickly another. The screen must show
// the rules of the pair chosen last, even if the reply for the earlier pair arrives after it.
TEST(CloudLittersTests, TheRulesOfAPairAskedAboutEarlierNeverReplaceThoseOfTheNewerPair)
{
    LittersRig r;
    const ObjectPackage resting = r.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"), QStringLiteral("pet-mimi"));
    const ObjectPackage fine = r.installPet(QStringLiteral("nala"), QStringLiteral("Nala"), QStringLiteral("pet-nala"));
    // One pair has a problem and the other has none, so the two replies can be told apart: if the
    // late one were written, the problem would change from absent to resting.
    r.backend.setProblem(QStringLiteral("pet-mimi"), QStringLiteral("pet-tom"), QStringLiteral("resting"));
    // Mimi's pair is asked about first and answers last.
    r.cloud().script(rulesPath, FakeCloud::Script{.hold = true, .times = 1});
    auto first = start(r.store->loadRules(resting, LittersRig::friendsCat()));
    ASSERT_TRUE(spinUntil([&] { return r.cloud().heldCount() == 1; }));
    const auto second = run(r.store->loadRules(fine, LittersRig::friendsCat()));
    ASSERT_TRUE(second.value.has_value());
    EXPECT_FALSE(second.value->has_value());
    ASSERT_TRUE(r.store->rules().has_value());
    EXPECT_FALSE(r.store->rules()->problem.has_value());
    r.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return first->finished; }));
    ASSERT_TRUE(first->value.has_value());
    // The late task finishes with nothing to say, although its pair is resting. Its sentence is
    // dropped along with its rules, since it would speak about a pet no longer chosen.
    EXPECT_FALSE(first->value->has_value());
    EXPECT_FALSE(r.store->rules()->problem.has_value());
}

// ---- asking, declining, saying yes ----

TEST(CloudLittersTests, RequestRegistersAPetWithoutRecordThenAsksAndRefreshes)
{
    // The list of calls shows each path: register_pet comes first when the pet has no record, and
    // a refusal ends after litter_request with no refresh.
    struct Case {
        const char* name;
        bool record;
        std::optional<QString> species; // of the friend's pet
        QString problem;
        std::optional<QString> answer;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {"saved pet", true, QStringLiteral("cat"), QString(), std::nullopt, {"litter_request", "my_litters", "litter_rules"}},
        {"registered first", false, QStringLiteral("cat"), QString(), std::nullopt,
         {"register_pet", "litter_request", "my_litters", "litter_rules"}},
        {"no species: an empty one", true, std::nullopt, QString(), std::nullopt, {"litter_request", "my_litters", "litter_rules"}},
        {"refused", true, QStringLiteral("cat"), QStringLiteral("already_asked"),
         QStringLiteral("One of these pets is already waiting for an answer."), {"litter_request"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r;
        const ObjectPackage mimi = r.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"),
                                                c.record ? QStringLiteral("pet-mimi") : QString());
        CloudPetCard theirs = LittersRig::friendsCat();
        theirs.species = c.species;
        // For a pet without a record the id isn't known beforehand. cloud-pet-1 is what the fake
        // hands out at registration in a fresh rig, and finding it in p_mine shows that the
        // request uses the id just received.
        const QString cloudId = c.record ? QStringLiteral("pet-mimi") : QStringLiteral("cloud-pet-1");
        r.backend.setProblem(cloudId, QStringLiteral("pet-tom"), c.problem);
        r.cloud().clearLog();
        const auto answer = run(r.store->request(mimi, theirs));
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_EQ(*answer.value, c.answer);
        // litter_rules follows my_litters here because this store has not refreshed before. A test
        // that refreshes during its setup, like the one for declining, sees my_litters alone.
        EXPECT_EQ(r.calls(), c.calls);
        EXPECT_EQ(r.bodiesTo(QStringLiteral("litter_request"))[0], (QJsonObject{{"p_mine", cloudId}, {"p_theirs", "pet-tom"}}));
        if (c.answer) {
            EXPECT_TRUE(r.events.empty());
            EXPECT_TRUE(r.store->litters().empty());
        } else {
            ASSERT_EQ(r.events.size(), 1u);
            EXPECT_EQ(r.events[0].first, QStringLiteral("litter_requested"));
            // When the friend's pet has no species the event still carries the key, with an empty
            // text, so a listener finds the same shape each time.
            EXPECT_EQ(r.events[0].second, (QVariantMap{{"species", c.species.value_or(QString())}}));
            ASSERT_EQ(r.store->litters().size(), 1u);
            EXPECT_TRUE(r.store->litters()[0].askedByMe);
        }
    }
}

// Request, accept and redraw answer with a sentence the page can show. Decline gives none, so the
// test can check just that its task ended without an error. No request leaves the app in any of
// the four.
TEST(CloudLittersTests, SignedOutActionsAnswerTheSignInSentenceAndDeclineDropsItsFailure)
{
    LittersRig r(false);
    const ObjectPackage mimi = r.installPet(QStringLiteral("mimi"), QStringLiteral("Mimi"), QStringLiteral("pet-mimi"));
    const QString signIn = CloudError(CloudError::Kind::notSignedIn).message();
    CloudLitter litter;
    litter.id = QStringLiteral("litter-x");
    CloudLitterKitten kitten;
    kitten.id = QStringLiteral("kit-x");
    kitten.step = QStringLiteral("step-x");
    EXPECT_EQ(run(r.store->request(mimi, LittersRig::friendsCat())).value, std::optional<std::optional<QString>>(signIn));
    EXPECT_EQ(run(r.store->accept(litter)).value, std::optional<std::optional<QString>>(signIn));
    EXPECT_EQ(run(r.store->redraw(kitten)).value, std::optional<std::optional<QString>>(signIn));
    const auto declined = run(r.store->decline(litter));
    EXPECT_FALSE(declined.error);
    EXPECT_TRUE(r.calls().isEmpty());
    EXPECT_TRUE(r.events.empty());
}

// Taking back and saying no are the same call with the same body. Which of the two it was follows
// from who asked: the backend ends up with cancelled for the user's own request and declined for
// the friend's.
TEST(CloudLittersTests, DeclineTakesBackOrSaysNoAndRefreshesWhateverHappens)
{
    struct Case {
        const char* name;
        bool askedByMe;
        bool failing;
        QString status; // after
    };
    const std::vector<Case> cases = {
        {"the friend's request", false, false, "declined"},
        {"my own, taken back", true, false, "cancelled"},
        {"failing: dropped", false, true, "requested"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r;
        const QString id = c.askedByMe ? r.backend.addRequest(r.userId(), QStringLiteral("pet-a"), QStringLiteral("user-bo"), QStringLiteral("pet-tom"))
                                       : r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), r.userId(), QStringLiteral("pet-a"));
        run(r.store->refresh());
        if (c.failing)
            r.cloud().script(QStringLiteral("rest/v1/rpc/litter_decline"), littersFailing());
        r.cloud().clearLog();
        const auto declined = run(r.store->decline(r.store->litters()[0]));
        EXPECT_FALSE(declined.error);
        // The same two calls are expected in the failing case as well. The refresh after a failure
        // puts the page back in line with the backend, where the request is still open.
        EXPECT_EQ(r.calls(), (QStringList{"litter_decline", "my_litters"}));
        EXPECT_EQ(r.bodiesTo(QStringLiteral("litter_decline"))[0], (QJsonObject{{"p_litter", id}}));
        EXPECT_EQ(r.store->litters()[0].status, c.status);
    }
}

TEST(CloudLittersTests, AcceptAndRedrawAnswerTheBackendsSentenceOrRefresh)
{
    LittersRig r;
    r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-tom"), r.userId(), QStringLiteral("pet-a"));
    run(r.store->refresh());
    // This copy stays as it was before the yes. It is used again for the second accept, the way a
    // page that hasn't been redrawn yet would send it.
    const CloudLitter asked = r.store->litters()[0];
    r.cloud().clearLog();
    EXPECT_EQ(run(r.store->accept(asked)).value, littersNone);
    EXPECT_EQ(r.calls(), (QStringList{"litter/accept", "my_litters"}));
    EXPECT_EQ(r.bodiesTo(QStringLiteral("litter/accept"))[0], (QJsonObject{{"litter_id", asked.id}}));
    EXPECT_EQ(r.eventNames(), QStringList{"litter_born"});
    ASSERT_EQ(r.store->litters()[0].kittens.size(), 2u);
    EXPECT_TRUE(r.store->hasKittensBeingDrawn());
    // A second yes to the same request.
    r.cloud().clearLog();
    EXPECT_EQ(run(r.store->accept(asked)).value, std::optional<std::optional<QString>>(answeredSentence));
    // A refused action stops after its own request: there is no refresh, and the list of events
    // stays at the single litter_born from the first yes.
    EXPECT_EQ(r.calls(), QStringList{"litter/accept"});
    EXPECT_EQ(r.eventNames(), QStringList{"litter_born"});

    // Redrawing: the user's failed kitten gets a new step; one still drawing is refused.
    // The kittens are dealt in turn starting with the asker, Bo: the second is the user's.
    const CloudLitterKitten first = r.store->litters()[0].kittens[1];
    ASSERT_TRUE(first.mine);
    r.cloud().clearLog();
    // This kitten belongs to the user and is still being drawn, so the backend refuses, and the
    // same sentence as for a closed litter comes back.
    EXPECT_EQ(run(r.store->redraw(first)).value, std::optional<std::optional<QString>>(answeredSentence));
    EXPECT_EQ(r.calls(), QStringList{"litter/redraw"});
    // The kitten fails on the backend alone; the store isn't refreshed and the copy in hand still
    // shows the old state. The redraw goes through anyway, since it sends just the kitten's id and
    // leaves the decision to the backend.
    r.backend.failKitten(first.id);
    r.cloud().clearLog();
    EXPECT_EQ(run(r.store->redraw(first)).value, littersNone);
    EXPECT_EQ(r.calls(), (QStringList{"litter/redraw", "my_litters"}));
    EXPECT_EQ(r.bodiesTo(QStringLiteral("litter/redraw"))[0], (QJsonObject{{"kitten_id", first.id}}));
    // The new step reaches the store through the refresh after the redraw. It has to differ from
    // the old one, because the step is what the watch asks about next.
    EXPECT_NE(r.store->litters()[0].kittens[1].step, first.step);
}

// ---- watching the drawings ----

TEST(CloudLittersTests, WatchingNudgesEachOfTheUsersDrawingsInOrderThenRefreshes)
{
    LittersRig r;
    const QString older = r.backend.addRequest(r.userId(), QStringLiteral("pet-a"), QStringLiteral("user-bo"), QStringLiteral("pet-tom"));
    const QString newer = r.backend.addRequest(QStringLiteral("user-bo"), QStringLiteral("pet-luna"), r.userId(), QStringLiteral("pet-b"));
    // Adds a kitten to a litter and marks that litter as born each time, so the order in which
    // kittens are added makes no difference to the status.
    const auto add = [&](const QString& litter, const char* id, const QString& owner, const char* state, const char* step) {
        FakeLitterBackend::Kitten k;
        k.id = QString::fromLatin1(id);
        k.owner = owner;
        k.state = QString::fromLatin1(state);
        k.step = QString::fromLatin1(step);
        r.backend.litter(litter).kittens.push_back(k);
        r.backend.litter(litter).status = QStringLiteral("born");
    };
    // The newer litter is listed first.
    add(newer, "k1", r.userId(), "submitted", "step-a");
    add(newer, "k2", QStringLiteral("user-bo"), "submitted", "step-bo");
    add(newer, "k3", r.userId(), "succeeded", "step-done");
    add(older, "k4", r.userId(), "submitted", "step-b");
    add(older, "k5", r.userId(), "submitted", "");
    run(r.store->refresh());
    // The first of the two nudges fails. The second must still be sent and the refresh must still
    // follow, so one drawing in trouble doesn't hold up the others.
    r.cloud().script(QStringLiteral("functions/v1/api/generate/status"), FakeCloud::Script{.status = 500, .times = 1});
    r.cloud().clearLog();
    run(r.store->watchDrawings());
    EXPECT_EQ(r.calls(), (QStringList{"generate/status", "generate/status", "my_litters"}));
    const std::vector<QJsonObject> bodies = r.bodiesTo(QStringLiteral("generate/status"));
    ASSERT_EQ(bodies.size(), 2u);
    // A wait of 0 goes with each nudge. The bodies are checked in order, the newer litter's step
    // before the older one's, as the store lists them.
    EXPECT_EQ(bodies[0], (QJsonObject{{"step_id", "step-a"}, {"wait", 0}}));
    EXPECT_EQ(bodies[1], (QJsonObject{{"step_id", "step-b"}, {"wait", 0}}));
}

// ---- bringing kittens home ----

TEST(CloudLittersTests, BringHomeInstallsTheKittenUnderTheChosenNameWithItsCardThenTellsTheBackend)
{
    // The typed name and the kitten's sex are turned into what is installed, while the parents
    // decide whether the card has a species. The last two fields hold the expected name and sex.
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> sex; // the kitten's
        bool parents;
        QString installedName;
        std::optional<PetCard::Sex> cardSex;
    };
    // The name is trimmed just to see whether it is blank: "  Mo  " keeps its spaces, while
    // spaces, a line break and a tab give way to the kitten's own name, Pip. The sex must match
    // exactly, so "Female" gives none, and the word unknown is a value of its own, different from
    // no sex at all.
    const std::vector<Case> cases = {
        {"as typed, spaces kept", QStringLiteral("  Mo  "), QStringLiteral("female"), true, QStringLiteral("  Mo  "), PetCard::Sex::female},
        {"blank: its own name", QStringLiteral(" \n\t "), QStringLiteral("male"), true, QStringLiteral("Pip"), PetCard::Sex::male},
        {"unknown", QStringLiteral("Mo"), QStringLiteral("unknown"), true, QStringLiteral("Mo"), PetCard::Sex::unknown},
        {"another word", QStringLiteral("Mo"), QStringLiteral("Female"), true, QStringLiteral("Mo"), std::nullopt},
        {"no sex", QStringLiteral("Mo"), std::nullopt, true, QStringLiteral("Mo"), std::nullopt},
        {"no parents: no species", QStringLiteral("Mo"), QStringLiteral("male"), false, QStringLiteral("Mo"), PetCard::Sex::male},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r;
        // The litter and the kitten are copies changed by the test. bringHome works from what it
        // is handed, so clearing the parents or changing the sex here needs no change on the
        // backend.
        CloudLitter litter = littersBornWith(r, 1);
        if (!c.parents)
            litter.parents.clear();
        CloudLitterKitten kitten = litter.kittens.at(0);
        kitten.sex = c.sex;
        r.cloud().clearLog();
        r.events.clear();
        const auto answer = run(r.store->bringHome(kitten, c.typed, litter));
        ASSERT_TRUE(answer.value.has_value());
        EXPECT_FALSE(answer.value->has_value()) << qPrintable(answer.value->value_or(QString()));
        // The order matters: the drawing is asked for first, the pet is installed, and just then
        // does the backend hear that the kitten is home. The refresh comes last, so that it can
        // bring back the kitten marked as home.
        EXPECT_EQ(r.calls(), (QStringList{"generate/status", "kitten_home", "my_litters"}));
        ASSERT_EQ(r.installed.size(), 1u);
        const LittersRig::Installed& pet = r.installed[0];
        EXPECT_EQ(pet.name, c.installedName);
        EXPECT_EQ(r.drafted, std::vector<QString>{c.installedName});
        EXPECT_EQ(pet.card.species, c.parents ? std::optional<QString>(QStringLiteral("cat")) : std::nullopt);
        EXPECT_EQ(pet.card.sex, c.cardSex);
        EXPECT_EQ(pet.card.birthday, litter.decidedAt);
        EXPECT_FALSE(pet.card.birthdayIsApproximate);
        // The time comes from the rig's clock, not from the system, which is why it can be
        // compared exactly.
        EXPECT_EQ(pet.card.cameHome, r.clock.now());
        EXPECT_FALSE(pet.card.breed.has_value());
        EXPECT_TRUE(pet.card.looks.empty());
        // The installed pet's record carries the kitten's own id. Through this a later try can
        // recognise a kitten that is already here.
        EXPECT_EQ(CloudPet::read(*r.shelf->templateFor(pet.id))->id, kitten.id);
        EXPECT_EQ(CloudPet::read(*r.shelf->templateFor(pet.id))->owner, std::optional<QString>(r.userId()))
            << "the kitten is the account's that brought it home";
        // The backend gets the name that was installed, not the text that was typed: for a blank
        // entry p_name is Pip. The local id ties the backend's kitten to this very pet.
        EXPECT_EQ(r.bodiesTo(QStringLiteral("kitten_home"))[0],
                  (QJsonObject{{"p_kitten", kitten.id}, {"p_local_object_id", pet.id.rawValue}, {"p_name", c.installedName}}));
        EXPECT_EQ(r.eventNames(), QStringList{"kitten_home"});
        EXPECT_TRUE(r.store->arriving().isEmpty());
        EXPECT_TRUE(r.store->litters()[0].kittens[0].home);
    }
}

TEST(CloudLittersTests, BringHomeWithoutADrawingOrTwiceAtOnceStartsNothingMore)
{
    LittersRig r;
    const CloudLitter litter = littersBornWith(r, 1);
    CloudLitterKitten undrawn = litter.kittens[0];
    // Without a step there is no drawing to fetch. bringHome then ends quietly: no request, no
    // sentence, and not even a short stay in the arriving set.
    undrawn.step.reset();
    std::vector<bool> arrivingSeen;
    // Each signal records whether the kitten is in the set at that moment. Both parts of the test
    // use the same kitten id, so one complete homecoming gives exactly true and then false; a
    // second press that touched the set would add entries.
    QObject::connect(r.store.get(), &CloudLitters::arrivingChanged,
                     [&] { arrivingSeen.push_back(r.store->arriving().contains(undrawn.id)); });
    r.cloud().clearLog();
    EXPECT_EQ(run(r.store->bringHome(undrawn, QString(), litter)).value, littersNone);
    EXPECT_TRUE(r.calls().isEmpty());
    EXPECT_TRUE(arrivingSeen.empty());

    // The first press waits for the drawing; the second answers at once and starts nothing.
    r.cloud().script(QStringLiteral("functions/v1/api/generate/status"), FakeCloud::Script{.hold = true, .times = 1});
    auto first = start(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    EXPECT_TRUE(r.store->arriving().contains(litter.kittens[0].id)); // filled before the first wait
    ASSERT_TRUE(spinUntil([&] { return r.cloud().heldCount() == 1; }));
    // The second press finishes while the first is still held at the drawing. It is the arriving
    // set, filled before the first wait, that lets it see the homecoming under way.
    const auto second = run(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    ASSERT_TRUE(second.value.has_value());
    EXPECT_FALSE(second.value->has_value());
    EXPECT_FALSE(first->finished);
    r.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return first->finished; }));
    // The log has not been cleared since before the first part, so this one sequence covers the
    // undrawn kitten and both presses together.
    EXPECT_EQ(r.calls(), (QStringList{"generate/status", "kitten_home", "my_litters"}));
    EXPECT_EQ(r.installed.size(), 1u);
    EXPECT_TRUE(r.store->arriving().isEmpty());
    EXPECT_EQ(arrivingSeen, (std::vector<bool>{true, false}));
}

// The kitten is being installed when the person who brought it home signs out and another signs
// in: the backend is told nothing with the next person's token, and nobody hears a sentence. The
// kitten stays the first person's, told to the backend at their next try.
TEST(CloudLittersTests, AKittenBroughtHomeAcrossAChangeOfPersonTellsTheBackendNothing)
{
    LittersRig r;
    const CloudLitter litter = littersBornWith(r, 1);
    // The gate stops the install halfway. It is handed to the rig before the homecoming starts and
    // opens when the test gives the object a name further down, which leaves room to change the
    // person in between.
    QObject gate;
    r.installGate = &gate;
    r.events.clear();
    auto bringing = start(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    // A drafted name means that the drawing has arrived and the install has begun. Signing out any
    // earlier would test a different moment, before there is anything to keep.
    ASSERT_TRUE(spinUntil([&] { return r.drafted.size() == 1u; }));
    run(r.account.account->signOut());
    ASSERT_TRUE(r.account.signIn(QStringLiteral("dog@example.com")));
    // Cleared after the second person has signed in, so the log shows what the rest of the
    // homecoming asks once the gate opens.
    r.cloud().clearLog();
    gate.setObjectName(QStringLiteral("installed"));
    ASSERT_TRUE(spinUntil([&] { return bringing->finished; }));

    ASSERT_TRUE(bringing->value.has_value());
    EXPECT_FALSE(bringing->value->has_value()) << qPrintable(bringing->value->value_or(QString()));
    EXPECT_FALSE(r.calls().contains(QStringLiteral("kitten_home")));
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.store->arriving().isEmpty());
    ASSERT_EQ(r.installed.size(), 1u) << "the drawing was installed before the person left";

    // Back, the first person's next try tells the backend, for them, without a second install.
    run(r.account.account->signOut());
    // Without an address signIn brings back the rig's usual user, the one who started the
    // homecoming.
    ASSERT_TRUE(r.account.signIn());
    r.cloud().clearLog();
    const auto again = run(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    ASSERT_TRUE(again.value.has_value());
    EXPECT_FALSE(again.value->has_value());
    EXPECT_EQ(r.bodiesTo(QStringLiteral("kitten_home")).size(), 1u);
    // The pet from the first try is still on the shelf with the kitten's id in its record, so the
    // second try finds it and just tells the backend.
    EXPECT_EQ(r.installed.size(), 1u);
}

// The three cases stop at different points: before anything is fetched, at the drawing, and after
// the install. Wherever it stops, the kitten has to leave the arriving set, or a next press would
// be taken for a second one and do nothing.
TEST(CloudLittersTests, ABringHomeThatFailsLeavesArrivingAndAnswersTheSentence)
{
    struct Case {
        const char* name;
        bool profileFails;
        std::optional<QString> failingPath;
        int installed;
        QString answer;
    };
    const QString offline = CloudError(CloudError::Kind::offline).message();
    const std::vector<Case> cases = {
        {"no profile", true, std::nullopt, 0, offline},
        {"the drawing fails", false, QStringLiteral("functions/v1/api/generate/status"), 0, QStringLiteral("pet_not_found")},
        {"telling the backend fails", false, QStringLiteral("rest/v1/rpc/kitten_home"), 1, QStringLiteral("pet_not_found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LittersRig r;
        const CloudLitter litter = littersBornWith(r, 1);
        // The switch is set after the litter was prepared, so that the setup itself runs
        // undisturbed.
        r.profileFails = c.profileFails;
        // A function's failure and a procedure's, each in its own service's shape.
        if (c.failingPath)
            r.cloud().script(*c.failingPath,
                             FakeCloud::Script{.status = 404, .body = c.failingPath->startsWith(QStringLiteral("functions/"))
                                                                          ? QByteArray(R"({"error":"pet_not_found"})")
                                                                          : QByteArray(R"({"code":"P0001","message":"pet_not_found"})")});
        r.events.clear();
        const auto answer = run(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
        ASSERT_TRUE(answer.value.has_value());
        // The answer column is compared just for the case without a failing path. For the other
        // two it names the code, and the sentence belonging to that code is expected.
        EXPECT_EQ(answer.value->value_or(QString()),
                  c.failingPath ? QStringLiteral("That pet isn't available any more.") : c.answer);
        // When telling the backend fails the pet is already installed, and it stays. No
        // kitten_home event is published for it all the same, because the homecoming isn't
        // complete.
        EXPECT_EQ(int(r.installed.size()), c.installed);
        EXPECT_TRUE(r.store->arriving().isEmpty());
        EXPECT_TRUE(r.events.empty());
    }
}

// A homecoming can break off between the install and the word to the backend. The next try has to
// pick up from there: the same pet, the same local id and no second copy on the shelf.
TEST(CloudLittersTests, ARetryAfterTheBackendMissedTheHomecomingTellsItAgainWithoutASecondInstall)
{
    LittersRig r;
    const CloudLitter litter = littersBornWith(r, 1);
    // With times 1 the first kitten_home fails and the next one reaches the fake, so the retry
    // needs no change to the script.
    r.cloud().script(QStringLiteral("rest/v1/rpc/kitten_home"), FakeCloud::Script{.status = 500, .times = 1});
    const auto failed = run(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    ASSERT_TRUE(failed.value.has_value() && failed.value->has_value());
    ASSERT_EQ(r.installed.size(), 1u);
    const ObjectID pet = r.installed[0].id;
    const size_t kept = r.shelf->userTemplates().size();

    r.cloud().clearLog();
    const auto retried = run(r.store->bringHome(litter.kittens[0], QStringLiteral("Mo"), litter));
    ASSERT_TRUE(retried.value.has_value());
    EXPECT_FALSE(retried.value->has_value());
    // generate/status is missing from the calls: the pet is already here, so the drawing isn't
    // fetched again.
    EXPECT_EQ(r.calls(), (QStringList{"kitten_home", "my_litters"}));
    EXPECT_EQ(r.installed.size(), 1u);
    EXPECT_EQ(r.shelf->userTemplates().size(), kept);
    EXPECT_EQ(r.bodiesTo(QStringLiteral("kitten_home"))[0],
              (QJsonObject{{"p_kitten", litter.kittens[0].id}, {"p_local_object_id", pet.rawValue}, {"p_name", "Mo"}}));
    EXPECT_EQ(r.backend.kitten(litter.kittens[0].id).localObjectId, pet.rawValue);
    // The failed try left no event, so the one found here comes from the retry, and a homecoming
    // that took two tries is counted once.
    EXPECT_EQ(r.eventNames(), QStringList{"kitten_home"});
}

// ---- preview ----

TEST(CloudLittersTests, PreviewFixturesHoldLittersAndOddsAddingUpToAHundredAndRefreshAsksNothing)
{
    LittersRig r;
    r.preview = true;
    // The fixtures are built from a time passed in, so the test doesn't depend on the day it runs.
    // They are loaded with preview already on, and the refresh afterwards must leave them as they
    // are.
    r.store->loadFixtures(QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC));
    r.cloud().clearLog();
    run(r.store->refresh());
    EXPECT_TRUE(r.calls().isEmpty());
    ASSERT_TRUE(r.store->rules().has_value());
    double sum = 0;
    for (const CloudLitterRules::Odds& o : r.store->rules()->sortedOdds())
        sum += o.weight;
    // The weights are percentages, so they have to add up to 100. The comparison allows for the
    // tiny rounding error that adding doubles can bring.
    EXPECT_DOUBLE_EQ(sum, 100);
    EXPECT_EQ(r.store->requestsToAnswer().size(), 1u);
    EXPECT_TRUE(r.store->hasKittensBeingDrawn());
    QSet<QString> statuses;
    for (const CloudLitter& l : r.store->litters())
        statuses.insert(l.status);
    // A set ignores order and repeats: both kinds of litter have to appear in the preview, and no
    // other status may.
    EXPECT_EQ(statuses, (QSet<QString>{"requested", "born"}));
}
