// The account store against the fake backend: the refresh and its order, the state machine,
// sign-in and sign-out, the pending invitation, the profile calls and the polling loops.

#include "CloudAccountRig.h"

#include "TempFolder.h"
#include "base/CloudAccountSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Procedure calls share this path prefix, so `rpc + "me"` names one procedure when scripting the
// fake or counting its requests. Storage and checkout requests lie outside it and are spelled out
// in full.
const QString rpc = QStringLiteral("rest/v1/rpc/");

// Keeps the order and the repeats of the request log, so a comparison with a list fails on a
// swapped, missing or doubled call. `rest/v1/rpc/catalog` becomes `catalog`, and a path without
// the prefix, such as a storage upload, is dropped.
QStringList rpcCalls(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        if (p.startsWith(rpc))
            out.append(p.mid(rpc.size()));
    return out;
}

} // namespace

// The list of calls is compared whole, so adding a step to the refresh or moving one means
// changing it here too. `catalog` comes before `me` because it needs no session, and the calls
// after `me` depend on the status that `me` returned.
TEST(CloudAccount, signingInRefreshesEverythingInOrder)
{
    AccountRig r;
    bool soldPetsSent = false;
    // Set before the sign-in, because the refresh that runs this hook is part of `verify` and is
    // over by the time `signIn` returns.
    r.account->hooks().sendOffSoldPets = [&]() -> QCoro::Task<> {
        soldPetsSent = true;
        co_return;
    };
    // One pet with a tier and one without: the second must be missing from the rights, not be
    // listed with an empty tier.
    r.user().pets = {{QStringLiteral("pet-a"), QStringLiteral("max")}, {QStringLiteral("pet-b"), std::nullopt}};
    ASSERT_TRUE(r.signIn(QStringLiteral("  Cat@Example.COM\t")));
    EXPECT_EQ(rpcCalls(r.paths()), (QStringList{"catalog", "me", "register_device", "my_invites", "my_pets", "my_gifts",
                                                "adoption_center"}));
    EXPECT_TRUE(soldPetsSent);
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
    EXPECT_EQ(r.account->email(), QStringLiteral("cat@example.com"));
    EXPECT_FALSE(r.account->blocker());
    ASSERT_TRUE(r.account->catalog());
    EXPECT_EQ(r.account->adoptables().size(), 2u);
    // Only pets with rights appear.
    ASSERT_EQ(r.account->rights().size(), 1u);
    EXPECT_EQ(r.account->rights().at("pet-a").tier, QStringLiteral("max"));
    EXPECT_TRUE(r.sent("signed_in"));
}

// Signs in once per status word and checks the state and the sentence that follow from it. Words
// are matched exactly, and anything but `active` or `suspended` falls back to pending, so a status
// the app does not know never opens the account.
TEST(CloudAccount, theUsersStatusDecidesTheState)
{
    struct Case {
        const char* name;
        QString status;
        CloudAccount::State state;
        std::optional<QString> blocker;
    };
    const Case cases[] = {
        {.name = "active", .status = "active", .state = CloudAccount::State::active, .blocker = std::nullopt},
        {.name = "suspended", .status = "suspended", .state = CloudAccount::State::suspended,
         .blocker = CloudError(CloudError::Kind::suspended).message()},
        {.name = "capital Active is still being prepared", .status = "Active", .state = CloudAccount::State::pending,
         .blocker = QStringLiteral("Preparing your account…")},
        {.name = "unknown word", .status = "frozen", .state = CloudAccount::State::pending,
         .blocker = QStringLiteral("Preparing your account…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        // Has to be in place before the sign-in, whose refresh reads the user record once and
        // derives the state from it.
        r.user().status = c.status;
        ASSERT_TRUE(r.signIn());
        EXPECT_EQ(r.account->state(), c.state);
        EXPECT_EQ(r.account->blocker(), c.blocker);
        // The record is kept with the status as the backend wrote it, even when the state falls
        // back to pending: "frozen" stays readable in `me()`.
        ASSERT_TRUE(r.account->me());
        EXPECT_EQ(r.account->me()->status, c.status);
        // The loading steps run only while active.
        EXPECT_EQ(r.rig.cloud.count(rpc + "my_invites"), c.state == CloudAccount::State::active ? 1 : 0);
    }
}

// The catalog is asked for without a session, so prices can show before anyone signs in. The
// refresh then ends: the exact list of one call shows that neither `me` nor a later step is tried
// for nobody.
TEST(CloudAccount, withoutASessionTheCatalogStillLoadsAndTheStateIsSignedOut)
{
    AccountRig r;
    r.refresh();
    EXPECT_EQ(rpcCalls(r.paths()), QStringList{"catalog"});
    EXPECT_TRUE(r.account->catalog());
    EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
    EXPECT_EQ(r.account->blocker(), QStringLiteral("Sign in to your account."));
}

TEST(CloudAccount, goingOfflineChangesNothing)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    // Copies taken before the refresh, so the comparison below is with the earlier values and not
    // with whatever the store holds afterwards.
    const auto me = r.account->me();
    const auto rights = r.account->rights();
    // The connection is dropped rather than answered. That says nothing about the session, so
    // unlike a 401 it must not sign the user out or clear what was loaded.
    r.rig.cloud.script(rpc + "catalog", {.drop = true});
    r.rig.cloud.script(rpc + "me", {.drop = true});
    r.refresh();
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
    EXPECT_TRUE(cloudEqual(r.account->me(), me));
    EXPECT_TRUE(r.account->catalog());
    // The one call is the sign-in's, as the log was not cleared. A refresh that gets no answer to
    // `me` stops there and does not go on to the pets.
    EXPECT_EQ(r.rig.cloud.count(rpc + "my_pets"), 1);
}

// Sign-out and a refused session both leave nothing of the user behind but keep the catalog.
TEST(CloudAccount, losingTheSessionClearsEveryFieldOfTheUser)
{
    // Both ways of leaving go through the same checks, so a new per-user field in the store should
    // be filled before the leaving and checked after it here.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the backend refused the session" : "signed out");
        AccountRig r;
        r.user().pets = {{QStringLiteral("pet-a"), QStringLiteral("lite")}};
        r.user().gifts = {QJsonObject{{"code", "GIFT-1"}, {"tier", "max"}, {"status", "open"},
                                      {"created_at", "2025-03-01T12:00:00Z"}}};
        // Gives the history an entry to load. Without it the check that the history is emptied
        // would pass on a list that was empty all along.
        r.backend.moveCoins(r.userId(), 500, QStringLiteral("purchase"));
        ASSERT_TRUE(r.signIn());
        // The refresh does not fetch the coin history, so it is loaded on its own. The two
        // assertions after it make sure there is something to lose.
        run(r.account->loadHistory());
        ASSERT_FALSE(r.account->gifts().empty());
        ASSERT_FALSE(r.account->history().empty());
        if (refused) {
            r.rig.cloud.revokeAll(QStringLiteral("cat@example.com"));
            r.rig.clock.advance(7200); // the access token ran out; its refresh is refused
            r.refresh();
        } else {
            // Needs no refresh afterwards: the sign-out itself must have cleared the fields by the
            // time it finishes.
            run(r.account->signOut());
        }
        EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
        EXPECT_FALSE(r.account->me());
        EXPECT_FALSE(r.account->invites());
        EXPECT_TRUE(r.account->rights().empty());
        EXPECT_TRUE(r.account->gifts().empty());
        EXPECT_TRUE(r.account->adoptables().empty());
        EXPECT_TRUE(r.account->history().empty());
        // The catalog belongs to nobody, so it outlives the user; clearing it with the rest would
        // leave the signed-out page without it.
        EXPECT_TRUE(r.account->catalog());
        if (!refused) {
            EXPECT_FALSE(r.account->email());
        }
    }
}

// The backend ending the session is said, once, in the sign-in's sentence and to the window; a
// sign-out of the user's own is not. Either way no balance or record of the user stays.
TEST(CloudAccount, aSessionTheBackendEndedIsSaidAndASignOutIsNot)
{
    // Three ways in which the backend ends the session and one in which the user does. They differ
    // in who notices first: the refresh's token, the `me` call inside the refresh, or an unrelated
    // call that leaves the store to find out later.
    enum class How { refusedAtTheRefresh, meAnswers401, refusedToAnotherCall, signedOut };
    const struct {
        const char* name;
        How how;
        bool said;
    } cases[] = {
        {"the token's refresh refused to the account's refresh", How::refusedAtTheRefresh, true},
        {"the user record answered 401", How::meAnswers401, true},
        {"refused to another call, found gone by the next refresh", How::refusedToAnotherCall, true},
        {"signed out here", How::signedOut, false},
    };
    const QString sentence = QStringLiteral("You were signed out. Sign in again.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        r.backend.moveCoins(r.userId(), 500, QStringLiteral("purchase"));
        ASSERT_TRUE(r.signIn());
        ASSERT_TRUE(r.account->me());
        QStringList said;
        // Connected after the sign-in, so the list holds only what is said about the session's
        // end. The signal carries the same sentence that `problem()` keeps.
        QObject::connect(r.account.get(), &CloudAccount::sessionEnded, r.account.get(),
                         [&said](const QString& text) { said << text; });
        switch (c.how) {
        case How::refusedAtTheRefresh:
            r.rig.cloud.revokeAll(QStringLiteral("cat@example.com"));
            // Moving the clock two hours on makes the access token run out, so the refresh must
            // first ask for a new one, and the revoked session is refused it.
            r.rig.clock.advance(7200);
            r.refresh();
            break;
        case How::meAnswers401:
            // Here the token is still good by the clock and only the answer to `me` refuses it.
            // One such answer is enough to end the session, with no second try expected.
            r.rig.cloud.script(rpc + "me", {.status = 401, .body = "{}", .times = 1});
            r.refresh();
            break;
        case How::refusedToAnotherCall:
            r.rig.cloud.revokeAll(QStringLiteral("cat@example.com"));
            r.rig.clock.advance(7200);
            run(r.account->loadHistory()); // its token's refresh is refused: the session is forgotten
            // The client has forgotten the session but the store still shows the user, because a
            // refused token refresh in another call does not itself change the state. The next
            // refresh finds the session gone and has to say so then.
            ASSERT_EQ(r.account->state(), CloudAccount::State::active);
            r.refresh();
            break;
        case How::signedOut:
            run(r.account->signOut());
            // A refresh after the user's own sign-out also finds no session. It must not take that
            // for one the backend ended, or it would say the sentence here too.
            r.refresh();
            break;
        }
        EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
        EXPECT_FALSE(r.account->me()) << "no balance shows while signed out";
        EXPECT_EQ(r.account->problem(), c.said ? std::optional(sentence) : std::nullopt);
        // Compared as a whole list, so both a second signal and a different text fail: one
        // sentence for the first three cases, an empty list for the sign-out.
        EXPECT_EQ(said, c.said ? QStringList{sentence} : QStringList{});
        // Said once: a later refresh finds nobody signed in and says nothing more.
        r.refresh();
        EXPECT_EQ(said.size(), c.said ? 1 : 0);
    }
}

// A sign-in while a refresh has not read the session yet (the account page's, begun as the page
// appeared) waits for that refresh, which reads the new session: each call is sent once.
TEST(CloudAccount, aSignInJoinsARefreshThatHasNotReadTheSessionYet)
{
    AccountRig r;
    const QString email = QStringLiteral("cat@example.com");
    ASSERT_TRUE(run(r.account->sendCode(email, true)).value.value_or(false));
    // The catalog is the refresh's first call and comes before the session is read. Holding it
    // stops the refresh at the very point where a sign-in can still be picked up by it.
    r.rig.cloud.script(rpc + "catalog", {.hold = true, .times = 1});
    // `start` leaves the task running while the test goes on, where `run` would wait for its end
    // and hang on the held answer.
    auto appeared = start(r.account->refresh());
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
    auto verified = start(r.account->verify(email, r.rig.cloud.code(email)));
    // The session is stored (the sign-in waits, or the refresh has already read it).
    ASSERT_TRUE(spinUntil([&] { return r.account->state() != CloudAccount::State::signedOut; }));
    // Released only after the session is stored, so the waiting refresh goes on to read the new
    // session and can do the sign-in's loading as well.
    r.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return verified->finished && appeared->finished; }));
    EXPECT_TRUE(verified->value.value_or(false));
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
    // Nothing was refreshed earlier, so these are totals. Had the sign-in run a refresh of its own
    // beside the first, the catalog would count 2.
    EXPECT_EQ(r.rig.cloud.count(rpc + "catalog"), 1);
    EXPECT_EQ(r.rig.cloud.count(rpc + "me"), 1);
    EXPECT_EQ(r.rig.cloud.count(rpc + "my_pets"), 1);
}

// A refresh that was still waiting for the backend when its user signed out, or when another
// user signed in, writes nothing when its answer finally comes.
TEST(CloudAccount, aRefreshThatWaitedThroughASignOutOrAnotherSignInWritesNothing)
{
    // The two held procedures catch the refresh at different depths: `me` before anything of the
    // user is written, `my_gifts` when the user record is already in place and only later fields
    // are outstanding. The check for a change of user is needed after each wait, not just at the
    // start.
    struct Case {
        const char* name;
        const char* held;  // the procedure whose answer is held back
        bool otherSignsIn; // after the sign-out, another user signs in
    };
    const Case cases[] = {
        {"a delayed me, then signed out", "me", false},
        {"a delayed me, then another user", "me", true},
        {"delayed gifts, then signed out", "my_gifts", false},
        {"delayed gifts, then another user", "my_gifts", true},
    };
    const QString dog = QStringLiteral("dog@example.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        r.user().gifts = {QJsonObject{{"code", "GIFT-CAT"}, {"tier", "max"}, {"status", "open"},
                                      {"created_at", "2025-03-01T12:00:00Z"}}};
        ASSERT_TRUE(r.signIn());
        const QString held = rpc + QString::fromLatin1(c.held);
        // Scripted after the first sign-in, so it catches the second refresh, and for one call
        // only. The other user's sign-in calls the same procedure and must get its answer at once.
        r.rig.cloud.script(held, {.hold = true, .times = 1});
        auto refreshing = start(r.account->refresh());
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));

        run(r.account->signOut());
        if (c.otherSignsIn) {
            ASSERT_TRUE(r.signIn(dog));
        }
        // The cat's answer now arrives last, after the dog's data is on screen. A store that
        // simply wrote what came in would end up showing the cat.
        r.rig.cloud.releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return refreshing->finished; }));

        if (c.otherSignsIn) {
            EXPECT_EQ(r.account->state(), CloudAccount::State::active);
            ASSERT_TRUE(r.account->me());
            // The state alone would be `active` for either user, so the id and the address are
            // what tell whose record is showing.
            EXPECT_EQ(r.account->me()->userId, r.userId(dog));
            EXPECT_EQ(r.account->email(), dog);
        } else {
            EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
            EXPECT_FALSE(r.account->me());
            EXPECT_FALSE(r.account->email());
        }
        // The cat's gifts never come back on screen.
        EXPECT_TRUE(r.account->gifts().empty());
    }
}

// Failures come back twice: `false` as the result and a sentence in `problem()`. A step that
// succeeds clears the sentence of the one before.
TEST(CloudAccount, sendingAndVerifyingReportFailuresInProblem)
{
    AccountRig r;
    r.rig.cloud.refuseAddress(QStringLiteral("no@example.com"));
    // The fallback is chosen to fail the check: a task that ended without a value reads as `true`
    // where `false` is expected, and as `false` where success is expected. A call that broke off
    // is thus not mistaken for a plain refusal.
    EXPECT_FALSE(run(r.account->sendCode(QStringLiteral("no@example.com"), false)).value.value_or(true));
    EXPECT_EQ(r.account->problem(), CloudError(CloudError::Kind::badEmail).message());

    ASSERT_TRUE(run(r.account->sendCode(QStringLiteral("cat@example.com"), true)).value.value_or(false));
    EXPECT_FALSE(r.account->problem());
    EXPECT_FALSE(run(r.account->verify(QStringLiteral("cat@example.com"), QStringLiteral("000000"))).value.value_or(true));
    EXPECT_EQ(r.account->problem(), CloudError(CloudError::Kind::badCode).message());
    EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);

    // The code typed in two groups is sent as its six digits.
    QString code = r.rig.cloud.code(QStringLiteral("cat@example.com"));
    // Turns a code such as 123456 into "123 - 456", so both blanks and a dash have to be removed
    // before it is sent.
    code.insert(3, QStringLiteral(" - "));
    EXPECT_TRUE(run(r.account->verify(QStringLiteral("cat@example.com"), code)).value.value_or(false));
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
}

// A saved invitation is tried during the refresh, after the invites have been read. It is dropped
// once redeemed or once the account can no longer redeem one, and kept when the code was wrong or
// the invites could not be read, so it is not lost to a passing failure.
TEST(CloudAccount, thePendingInviteFollowsTheLadder)
{
    struct Case {
        const char* name;
        QString code;
        bool canRedeem = true;
        bool invitesFail = false;
        bool kept;
        std::optional<QString> problem;
        std::optional<QString> note;
        int redeems;
    };
    const Case cases[] = {
        {.name = "redeemed", .code = "FRIEND9", .kept = false, .note = "You joined with a friend's invite.", .redeems = 1},
        {.name = "bad code stays", .code = "NOPE", .kept = true,
         .problem = "That code doesn't work. Check it with your friend.", .redeems = 1},
        {.name = "no longer redeemable", .code = "FRIEND9", .canRedeem = false, .kept = false, .redeems = 0},
        {.name = "no invites: kept, not tried", .code = "FRIEND9", .invitesFail = true, .kept = true, .redeems = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        // Written straight to the rig's settings, as an earlier run would have left it; the
        // sign-in's refresh is what picks it up.
        r.settings.setValue(QStringLiteral("pendingInvite"), c.code);
        r.user().canRedeem = c.canRedeem;
        // The call succeeds with status 200, but `code` is a number, so no invites come of it. The
        // store then cannot tell whether redeeming is still open to this account and sends
        // nothing.
        if (c.invitesFail)
            r.rig.cloud.script(rpc + "my_invites", {.status = 200, .body = "{\"code\": 3}"});
        ASSERT_TRUE(r.signIn());
        // An absent key gives an invalid `QVariant`, so this asks whether the code is still saved,
        // not what it says.
        EXPECT_EQ(r.settings.value(QStringLiteral("pendingInvite")).isValid(), c.kept);
        EXPECT_EQ(r.account->problem(), c.problem);
        EXPECT_EQ(r.account->note(), c.note);
        EXPECT_EQ(r.rig.cloud.count(rpc + "redeem_invite"), c.redeems);
        // Only the redeemed row expects a note, so having one stands for success: the event is
        // captured in that row and in no other.
        EXPECT_EQ(r.sent("invite_redeemed"), c.note.has_value());
    }
}

// Three refreshes overlap while the redeeming and the registration are under way. Each of the two
// has to be claimed before its first wait, since a flag set only when the answer arrives would let
// the others send it again.
TEST(CloudAccount, overlappingRefreshesRedeemTheInviteAndRegisterTheDeviceOnce)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    EXPECT_EQ(r.user().devicesRegistered, 1);
    // A fresh process: the device is registered again, the saved code redeemed.
    AccountRig fresh;
    fresh.settings.setValue(QStringLiteral("pendingInvite"), QStringLiteral("FRIEND9"));
    // The slow answers hold both calls open for 200 ms, long enough for the two refreshes started
    // below to reach the same steps meanwhile.
    fresh.rig.cloud.script(rpc + "redeem_invite", {.delay = std::chrono::milliseconds(200), .times = 1});
    fresh.rig.cloud.script(rpc + "register_device", {.delay = std::chrono::milliseconds(200), .times = 1});
    ASSERT_TRUE(run(fresh.account->sendCode(QStringLiteral("cat@example.com"), true)).value.value_or(false));
    // The sign-in brings the first refresh, and the other two start without waiting for it. None
    // may be left hanging on the one that does the work, so the test waits until all three have
    // finished.
    auto first = start(fresh.account->verify(QStringLiteral("cat@example.com"), fresh.rig.cloud.code("cat@example.com")));
    auto second = start(fresh.account->refresh());
    auto third = start(fresh.account->refresh());
    ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished && third->finished; }));
    EXPECT_EQ(fresh.rig.cloud.count(rpc + "redeem_invite"), 1);
    EXPECT_EQ(fresh.rig.cloud.count(rpc + "register_device"), 1);
    EXPECT_FALSE(fresh.account->problem());
    EXPECT_EQ(fresh.account->note(), QStringLiteral("You joined with a friend's invite."));
}

// However a person's session ends, what this computer held for them goes with it once: the
// sign-out hook (Analytics' identity), the tool service's token handed over anew, and the device
// registered again for whoever signs in next. A sign-in after nobody ends nothing.
TEST(CloudAccount, everyWayOfLeavingRunsTheSignOutHooksOnce)
{
    // Each row ends the session by its own route, and the checks after it are the same. A new
    // route by which a person can leave belongs in this table.
    const struct {
        const char* name;
        std::function<void(AccountRig&)> leave;
        bool anotherSignsIn = false;
    } ways[] = {
        {"signing out", [](AccountRig& r) { run(r.account->signOut()); }},
        {"a 401 on a procedure",
         [](AccountRig& r) {
             r.rig.cloud.script(rpc + "wallet_history", {.status = 401, .body = "{}", .times = 1});
             run(r.account->loadHistory());
         }},
        {"a 401 on a download",
         [](AccountRig& r) {
             TempFolder folder;
             // The path starts with the signed-in person's id, read from the client's stored
             // session, and the same string is used for the scripted refusal and the download so
             // that the two meet.
             const QString path = r.rig.client->stored()->userId + "/kept.zip";
             r.rig.cloud.script("storage/v1/object/authenticated/pet-vault/" + path, {.status = 401, .times = 1});
             run(r.rig.client->download("pet-vault", path, folder.file("got.zip"), 1000));
         }},
        {"another account signing in", [](AccountRig& r) { ASSERT_TRUE(r.signIn(QStringLiteral("dog@example.com"))); },
         true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        AccountRig r;
        int handedOver = 0;
        // Counts the handovers of the tool service's token. It is set before the sign-in so that
        // the zero checked below shows that a sign-in after nobody triggers none.
        r.account->hooks().sendHostedCredentials = [&handedOver]() -> QCoro::Task<> {
            ++handedOver;
            co_return;
        };
        ASSERT_TRUE(r.signIn());
        ASSERT_TRUE(r.account->deviceRegistered());
        EXPECT_EQ(r.signedOutHooks, 0);
        EXPECT_EQ(handedOver, 0);

        way.leave(r);
        // The handover is a task that may finish after the leaving does, so it is waited for. The
        // sign-out hook is a plain call and is read directly afterwards.
        EXPECT_TRUE(spinUntil([&] { return handedOver == 1; }));
        EXPECT_EQ(r.signedOutHooks, 1);
        // The next person's device registration is theirs: asked again, not carried over.
        EXPECT_EQ(r.account->deviceRegistered(), way.anotherSignsIn);
        // Totals over the rig's life: 1 is the cat's registration, 2 adds the dog's. A flag
        // carried over from the cat would leave the count at 1 and the dog's device unregistered.
        EXPECT_EQ(r.rig.cloud.count(rpc + "register_device"), way.anotherSignsIn ? 2 : 1);
    }
}

TEST(CloudAccount, aFailedDeviceRegistrationIsTriedAgainAndASuccessfulOneNever)
{
    AccountRig r;
    // The 500 is given once, so the next attempt reaches the fake's own procedure. The sign-in
    // still succeeds, as a failed registration does not block the account.
    r.rig.cloud.script(rpc + "register_device", {.status = 500, .body = "{}", .times = 1});
    ASSERT_TRUE(r.signIn());
    EXPECT_FALSE(r.account->deviceRegistered());
    r.refresh();
    EXPECT_TRUE(r.account->deviceRegistered());
    r.refresh();
    // Three refreshes but two requests: the sign-in's failed one and the retry that worked. The
    // third refresh finds the device registered and sends none. The backend counts one device,
    // because the scripted failure registered nothing.
    EXPECT_EQ(r.rig.cloud.count(rpc + "register_device"), 2);
    EXPECT_EQ(r.user().devicesRegistered, 1);

    // With no device identifier there is nothing to register, so the step is left out and the
    // sign-in goes through without it.
    AccountRig noDevice(std::nullopt);
    ASSERT_TRUE(noDevice.signIn());
    EXPECT_EQ(noDevice.rig.cloud.count(rpc + "register_device"), 0);
}

// Replacing and removing run in opposite orders for the same reason: at no moment does the profile
// name a picture that is not in storage. If the second step fails, the worst left behind is an
// unused object.
TEST(CloudAccount, thePictureIsUploadedBeforeTheProfileAndDeletedAfterIt)
{
    AccountRig r;
    EXPECT_FALSE(run(r.account->uploadAvatar(r.folder.write("me.jpg", "jpeg"))).value.value_or(true));
    EXPECT_EQ(r.account->problem(), QStringLiteral("Sign in to your account."));
    // Being signed out is found before anything is sent; the log is empty, without even a catalog
    // call.
    EXPECT_TRUE(r.rig.cloud.requests().isEmpty());

    ASSERT_TRUE(r.signIn());
    r.rig.cloud.clearLog();
    ASSERT_TRUE(run(r.account->uploadAvatar(r.folder.write("me.jpg", "jpeg"))).value.value_or(false));
    // The object's name comes from the user's id and is fixed, so the local name `me.jpg` does not
    // matter.
    const QString object = r.userId() + "/avatar.jpg";
    EXPECT_EQ(r.paths(), (QStringList{"storage/v1/object/pet-media/" + object, rpc + "update_avatar"}));
    EXPECT_EQ(r.account->me()->avatar, object);

    r.rig.cloud.clearLog();
    ASSERT_TRUE(run(r.account->removeAvatar()).value.value_or(false));
    ASSERT_EQ(r.paths().size(), 2);
    EXPECT_EQ(r.paths()[0], rpc + "update_avatar");
    // Removing goes through the same procedure as setting, with a null path that takes the picture
    // off the profile.
    EXPECT_TRUE(r.rig.cloud.requests()[0].json().value("p_path").isNull());
    // The delete request is addressed to the bucket alone, so the path does not show which object
    // it takes. The check on the stored object further down covers that.
    EXPECT_EQ(r.paths()[1], QStringLiteral("storage/v1/object/pet-media"));
    EXPECT_FALSE(r.account->me()->avatar);
    EXPECT_FALSE(r.rig.cloud.object("pet-media", object));
}

// The cases share one account and run in order, each building on what the last one left: a refused
// gift code must still be open for the next row, and the voucher needs the plan that the gift
// gave.
TEST(CloudAccount, redeemingGiftsAndVouchersReturnsTheirSentences)
{
    AccountRig r;
    TempFolder pets;
    // Pets made here by the signed-in account.
    const auto package = [&](const QString& id) {
        // The record in `source/cloud.json` is what links a local package to its cloud pet and its
        // owner. It is rewritten at each call, so the same id can be packaged again in a later
        // case.
        pets.write(id + "/source/cloud.json",
                   QStringLiteral("{\"id\": \"%1\", \"code\": \"TP\", \"owner\": \"%2\"}").arg(id, r.userId()).toUtf8());
        return TarvelKit::ObjectPackage(pets.file(id), TarvelKit::ObjectManifest{});
    };
    r.user().pets = {{QStringLiteral("pet-max"), QStringLiteral("max")}};
    // The gift belongs to another user, as a code is bought by one person and used by another.
    // Signing in as the cat therefore does not list it among the cat's own gifts.
    r.backend.user("giver").gifts = {QJsonObject{{"code", "GIFT-OK"}, {"tier", "lite"}, {"status", "open"},
                                                 {"created_at", "2025-03-01T12:00:00Z"}}};
    ASSERT_TRUE(r.signIn());
    struct Case {
        const char* name;
        bool voucher;
        QString code;
        QString pet;
        int vouchers;
        std::optional<QString> sentence;
    };
    const Case cases[] = {
        {.name = "unknown gift", .voucher = false, .code = "NOPE", .pet = "pet-new", .vouchers = 0,
         .sentence = "That gift code isn't valid, or it has been used."},
        {.name = "gift on a pet with a plan", .voucher = false, .code = "GIFT-OK", .pet = "pet-max", .vouchers = 0,
         .sentence = "This pet already has that plan or a bigger one. Use the code on another pet."},
        {.name = "gift redeemed", .voucher = false, .code = "GIFT-OK", .pet = "pet-new", .vouchers = 0},
        {.name = "no voucher", .voucher = true, .pet = "pet-new", .vouchers = 0, .sentence = "You have no voucher to use."},
        {.name = "voucher on a Max pet", .voucher = true, .pet = "pet-max", .vouchers = 1,
         .sentence = "This pet already has Max. Use the voucher on another pet."},
        {.name = "voucher used", .voucher = true, .pet = "pet-new", .vouchers = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the backend for each case, so the row decides how many vouchers there are and not
        // what an earlier row used up.
        r.user().vouchers = c.vouchers;
        r.events.clear();
        const auto result = c.voucher ? run(r.account->redeemVoucher(package(c.pet)))
                                      : run(r.account->redeemGift(c.code, package(c.pet)));
        ASSERT_TRUE(result.value);
        // Two optionals are nested here. The outer one is empty if the call broke off; the inner
        // one holds the refusal's sentence, or nothing when the code or voucher was accepted.
        EXPECT_EQ(*result.value, c.sentence);
        // The sentence goes to the caller alone. Writing it to `problem()` as well would say it
        // twice.
        EXPECT_FALSE(r.account->problem());
        EXPECT_EQ(r.sent(c.voucher ? "voucher_redeemed" : "gift_redeemed"), !c.sentence);
        // The gift gives its plan; the voucher then takes the Lite pet to the upgrade on sale.
        if (!c.sentence) {
            // `pet-new` starts without a plan, has `lite` after the gift and `max` after the
            // voucher. Rights that are missing altogether read as an empty tier and fail the
            // comparison.
            EXPECT_EQ(r.account->rights(package(c.pet)).value_or(CloudRights{}).tier,
                      c.voucher ? QStringLiteral("max") : QStringLiteral("lite"));
        }
    }
}

// The package's own record gives the id, which is looked up among the rights already loaded. A
// record that is missing, unreadable or names an unknown pet gives no rights rather than an error.
TEST(CloudAccount, rightsOfAPackageReadItsCloudRecordWithoutARequest)
{
    AccountRig r;
    r.user().pets = {{QStringLiteral("pet-a"), QStringLiteral("lite")}};
    ASSERT_TRUE(r.signIn());
    r.rig.cloud.clearLog();
    TempFolder pets;
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        bool found;
    };
    const Case cases[] = {
        {.name = "known id", .file = "{\"id\": \"pet-a\", \"adoptedFrom\": \"TP-X\"}", .found = true},
        {.name = "unknown id", .file = "{\"id\": \"pet-z\"}", .found = false},
        {.name = "no file", .file = std::nullopt, .found = false},
        {.name = "not JSON", .file = "{id", .found = false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TarvelKit::ObjectPackage p(pets.file(QString::number(++n)), TarvelKit::ObjectManifest{});
        // The package's folder exists in every case, so "no file" tests a missing record inside a
        // real package and not a missing package.
        QDir().mkpath(p.root());
        if (c.file)
            pets.write(QString::number(n) + "/source/cloud.json", *c.file);
        EXPECT_EQ(r.account->rights(p).has_value(), c.found);
    }
    EXPECT_TRUE(r.rig.cloud.requests().isEmpty());
}

// Time moves only by the rig's clock and timers only when fired, so the test can tell work done by
// a timer from work done on waking, where due times are compared with the clock.
TEST(CloudAccount, thePollingLoopsRunOnTheirTimersAndCatchUpAfterSleep)
{
    AccountRig r;
    int reports = 0;
    int visitorSyncs = 0;
    r.account->hooks().reportStatus = [&]() -> QCoro::Task<> {
        ++reports;
        co_return;
    };
    r.account->hooks().syncVisitors = [&]() -> QCoro::Task<> {
        ++visitorSyncs;
        co_return;
    };
    ASSERT_TRUE(r.signIn());
    // Signing in brings the visiting pets at once; the loops are counted from here.
    ASSERT_TRUE(spinUntil([&] { return visitorSyncs == 1; }));
    visitorSyncs = 0;
    r.rig.cloud.clearLog();
    r.account->startPolling();
    r.account->startPolling(); // once only
    // Two timers after two calls: the second `startPolling` made none. They are told apart by the
    // order in which they were made, the account loop's first.
    ASSERT_EQ(r.timers.size(), 2u);
    ManualAccountTimer& account = *r.timers[0];
    ManualAccountTimer& status = *r.timers[1];
    // The account loop refreshes at once; the status loop waits its first 120 s.
    ASSERT_TRUE(spinUntil([&] { return account.seconds == 900; }));
    EXPECT_EQ(r.rig.cloud.count(rpc + "me"), 1);
    EXPECT_EQ(visitorSyncs, 1);
    EXPECT_EQ(status.seconds, 120);
    EXPECT_EQ(reports, 0);
    status.fireNow();
    ASSERT_TRUE(spinUntil([&] { return reports == 1; }));
    // `fireNow` stopped the timer by setting -1, so 120 here shows that the loop armed it again
    // after its report.
    EXPECT_EQ(status.seconds, 120);

    // Woken before anything fell due: nothing runs.
    r.rig.clock.advance(60);
    r.account->systemWoke();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(r.rig.cloud.count(rpc + "me"), 1);
    // Asleep past both due times: both run on waking, without their timers.
    r.rig.clock.advance(1000);
    r.account->systemWoke();
    ASSERT_TRUE(spinUntil([&] { return reports == 2 && r.rig.cloud.count(rpc + "me") == 2 && account.seconds == 900; }));
    EXPECT_EQ(visitorSyncs, 2);
}

// Start-up, polling and the window coming forward each ask for a refresh within moments. They have
// to share the one under way, while a refresh asked for outright after a change must run afresh,
// since the shared one may have read the old data.
TEST(CloudAccount, aStartSendsEachCallOnceHoweverManyTriggersArrive)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.rig.cloud.clearLog();
    // The next start of the app: a new store over the stored session, as the shell starts it.
    std::vector<ManualAccountTimer*> timers;
    CloudAccount::Environment environment;
    environment.isPreview = [] { return false; };
    environment.deviceIdentifier = [] { return std::optional<QString>(QStringLiteral("device-1")); };
    environment.makeTimer = [&timers] {
        auto timer = std::make_unique<ManualAccountTimer>();
        timers.push_back(timer.get());
        return timer;
    };
    // Shares the client, and so the session, with the rig's store but starts with no state of its
    // own. Its timers go to the local list, which keeps `r.timers` out of it.
    CloudAccount next(*r.rig.client, r.settings, r.rig.clock, environment);
    auto restored = start(next.startUp()); // the store's first use
    next.startPolling();                   // the launch's polling loops
    // Waits until the session has been read, so the activation that follows arrives while the
    // first refresh may still be running.
    ASSERT_TRUE(spinUntil([&] { return next.state() != CloudAccount::State::signedOut; }));
    next.applicationActivated(); // the main window comes forward
    ASSERT_TRUE(spinUntil([&] { return restored->finished && timers.at(0)->seconds == 900; }));
    EXPECT_EQ(next.state(), CloudAccount::State::active);
    const QStringList calls = {"catalog", "me", "my_invites", "my_pets", "my_gifts", "adoption_center"};
    for (const QString& call : calls)
        EXPECT_EQ(r.rig.cloud.count(rpc + call), 1) << call.toStdString();

    // Focus coming back a moment later asks nothing; a minute later it refreshes again.
    r.rig.clock.advance(30);
    // 30 s after the start, inside the minute in which a returning focus is ignored. With 31 s
    // more the total is 61 s and the next activation refreshes.
    next.applicationActivated();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.rig.cloud.count(rpc + "me"), 1);
    r.rig.clock.advance(31);
    next.applicationActivated();
    // The adoption centre is the refresh's last call, so once its count is 2 the others have been
    // sent too and can be checked without waiting.
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count(rpc + "adoption_center") == 2; }));
    for (const QString& call : calls)
        EXPECT_EQ(r.rig.cloud.count(rpc + call), 2) << call.toStdString();
    // A refresh asked for after a change still runs its own.
    run(next.refresh());
    // No time has passed since the second refresh, yet this one goes out: the one-minute limit
    // applies to activations and not to `refresh()`.
    EXPECT_EQ(r.rig.cloud.count(rpc + "me"), 3);
}

TEST(CloudAccount, withoutABackendPollingStartsNothing)
{
    CloudRig rig;
    TestConfig values; // no base URL
    const CloudConfig config = values.make();
    // The rig's own client has a backend, so a second one is built over the empty configuration,
    // sharing only the clock and the keychain.
    CloudClient client(config, rig.clock, rig.keychain);
    TempFolder folder;
    Settings settings(folder.file("s.conf"));
    int timers = 0;
    CloudAccount::Environment environment;
    environment.isPreview = [] { return false; };
    environment.makeTimer = [&timers] {
        ++timers;
        return std::make_unique<ManualAccountTimer>();
    };
    CloudAccount account(client, settings, rig.clock, environment);
    account.startPolling();
    EXPECT_FALSE(account.polling());
    // Not even a timer is made, so there is nothing that could fire later and call a backend that
    // is not configured.
    EXPECT_EQ(timers, 0);
}

TEST(CloudAccount, typedCodesAndAddressesAreNormalised)
{
    struct Case {
        const char* name;
        QString typed;
        QString digits;
        bool six;
    };
    const Case cases[] = {
        {.name = "two groups", .typed = "123 456", .digits = "123456", .six = true},
        {.name = "dashes", .typed = "12-34-56", .digits = "123456", .six = true},
        {.name = "five", .typed = "12345", .digits = "12345", .six = false},
        {.name = "seven", .typed = "1234567", .digits = "1234567", .six = false},
        {.name = "Arabic-Indic digits", .typed = QString::fromUtf8("١٢٣٤٥٦"), .digits = "123456", .six = true},
        {.name = "full-width digits", .typed = QString::fromUtf8("１２３４５６"), .digits = "123456", .six = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Non-digits are dropped and digits of other scripts become their ASCII values, but the
        // length is left alone: "1234567" stays seven digits and is refused by `isSixDigitCode`
        // instead of being cut to six.
        EXPECT_EQ(codeDigits(c.typed), c.digits);
        EXPECT_EQ(isSixDigitCode(c.typed), c.six);
    }
    EXPECT_EQ(normalisedAddress(QStringLiteral(" \tMe@Example.COM \t")), QStringLiteral("me@example.com"));
    // Line breaks are not trimmed.
    EXPECT_EQ(normalisedAddress(QStringLiteral("me@example.com\n")), QStringLiteral("me@example.com\n"));
}

TEST(CloudAccountTraining, WhatAPetHasListsSortedPosesAndTheMovesWhoseClipsAreAllThere)
{
    using Move = TarvelKit::GenerationProfile::MoveSpec;
    auto move = [](const char* name, Move::Kind kind, std::optional<QString> pose) {
        Move m;
        m.name = QString::fromUtf8(name);
        m.kind = kind;
        m.pose = std::move(pose);
        return m;
    };
    // The kind decides which clips a move needs: a gait takes three (start, the walk itself,
    // stop), a loop one. A move without a pose needs none, so it counts as complete whatever clips
    // there are.
    TarvelKit::GenerationProfile profile;
    profile.moves = {move("walk", Move::Kind::gait, QStringLiteral("stand")), // walk-start, walk, walk-stop
                     move("blink", Move::Kind::loop, QStringLiteral("sit")),  // blink
                     move("stray", Move::Kind::loop, std::nullopt)};          // no pose: yields no clip
    struct Case {
        const char* name;
        QSet<QString> clips;
        QStringList moves;
    } cases[] = {
        {"no clips: only the move that yields none", {}, {"stray"}},
        {"a gait missing its stop", {"walk-start", "walk", "blink"}, {"blink", "stray"}},
        {"everything, in the profile's order", {"blink", "walk-stop", "walk", "walk-start"}, {"walk", "blink", "stray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The poses go in unsorted and must come out sorted. The clips are a set without order, so
        // the order of the moves can come only from the profile: `walk` before `blink`.
        const CloudAccount::Have have = CloudAccount::trainingHave({"sit", "lie", "stand"}, c.clips, profile);
        EXPECT_EQ(have.poses, (QStringList{"lie", "sit", "stand"}));
        // In the second row `walk-stop` is missing, so `walk` is left out although two of its
        // three clips exist. `stray` stays in each row, as all of its no clips are there.
        EXPECT_EQ(have.moves, c.moves);
    }
}

// Answers the backend gives one person's calls after that person signed out, and another signed
// in, reach neither the store nor the next person: the coin history, the profile, a checkout.
TEST(CloudAccount, answersHeldAcrossAChangeOfUserReachNobody)
{
    struct Case {
        const char* name;
        QString held;
        std::function<QCoro::Task<>(CloudAccount&)> call;
    };
    // The calls return tasks of different types, and this wraps them as a plain `Task<>` so that
    // they fit one table. It takes the task by value and captures nothing, so the wrapper owns
    // what it awaits.
    const auto ignore = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    const Case cases[] = {
        {"the coin history", rpc + "wallet_history", [](CloudAccount& a) { return a.loadHistory(); }},
        {"a new display name", rpc + "update_profile",
         [ignore](CloudAccount& a) { return ignore(a.updateDisplayName(QStringLiteral("Typed By Cat"))); }},
        {"a checkout", QStringLiteral("functions/v1/api/checkout"),
         [ignore](CloudAccount& a) {
             CloudCatalogOffer pack;
             pack.sku = QStringLiteral("coins_500");
             pack.kind = QStringLiteral("coin_pack");
             return ignore(a.checkout(pack, std::nullopt, false));
         }},
    };
    const QString dog = QStringLiteral("dog@example.com");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        r.backend.moveCoins(r.userId(), 500, QStringLiteral("purchase"));
        ASSERT_TRUE(r.signIn());
        r.rig.cloud.script(c.held, {.hold = true, .times = 1});
        auto calling = start(c.call(*r.account));
        // One held request means that the cat's call has reached the backend. Signing out earlier
        // would test a call that was never sent.
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));

        run(r.account->signOut());
        ASSERT_TRUE(r.signIn(dog));
        // By now the dog is signed in and has a valid session, so checking merely that somebody is
        // signed in would let the cat's answer through. The call has to compare the session it
        // began with.
        r.rig.cloud.releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return calling->finished; }));
        // A turn of the loop for anything the late answer would still set off.
        QCoreApplication::processEvents();

        ASSERT_TRUE(r.account->me());
        EXPECT_EQ(r.account->me()->userId, r.userId(dog));
        EXPECT_NE(r.account->me()->displayName.value_or(QString()), QStringLiteral("Typed By Cat"));
        EXPECT_TRUE(r.account->history().empty()) << "the cat's coins are in the dog's history";
        EXPECT_TRUE(r.opened.empty()) << "the cat's checkout was opened for the dog";
        // A checkout has more to leave behind than a page: the wait for payment, a page kept for
        // opening later and the origin it came from. Any of these would show the dog a purchase
        // that the cat began.
        EXPECT_FALSE(r.account->waitingForPayment());
        EXPECT_FALSE(r.account->unopenedCheckout());
        EXPECT_FALSE(r.account->problem()) << qPrintable(r.account->problem().value_or(QString()));
        EXPECT_EQ(r.account->checkoutOrigin(), QString());
    }
}

// The last person's sentences go with them.
TEST(CloudAccount, signingOutLeavesNoSentenceForTheNextPerson)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    // A server error leaves a sentence without ending the session, so the sign-out below is what
    // has to remove it.
    r.rig.cloud.script(rpc + "update_profile", {.status = 500, .body = "{}", .times = 1});
    EXPECT_FALSE(run(r.account->updateDisplayName(QStringLiteral("Cat"))).value.value_or(true));
    ASSERT_TRUE(r.account->problem());
    run(r.account->signOut());
    EXPECT_FALSE(r.account->problem());
    EXPECT_FALSE(r.account->note());
}

// A 401 on any signed call ends the session in the client as well as on screen: the keychain item
// goes, the epoch moves on, a call still in flight for that session ends, the next signed call
// carries no token of it, and the sentence is said once. Whatever words come with the 401, and
// whatever route it came by: storage uploads and downloads end the session as procedures do, and
// the refused call itself ends as its person's leaving, with no sentence of its own.
TEST(CloudAccount, aRefusedCallEndsTheSessionInTheClient)
{
    using Refused = std::function<QCoro::Task<>(AccountRig&, const QString& folder)>;
    const auto procedure = [](AccountRig& r, const QString&) { return r.account->loadHistory(); };
    // Calls the client directly, past the store, so the store learns of the refusal only from the
    // client. The arguments are held by reference, which works because `run` finishes the task
    // before they go out of scope.
    const auto upload = [](AccountRig& r, const QString& folder) -> QCoro::Task<> {
        const QString user = r.rig.client->stored()->userId;
        writeTestFile(folder + "/up.zip", "zip");
        co_await r.rig.client->upload("pet-vault", user + "/up.zip", folder + "/up.zip", "application/zip");
    };
    const auto download = [](AccountRig& r, const QString& folder) -> QCoro::Task<> {
        const QString user = r.rig.client->stored()->userId;
        co_await r.rig.client->download("pet-vault", user + "/kept.zip", folder + "/got.zip", 1000);
    };
    const struct {
        const char* name;
        QByteArray body;
        QString path; // "<uid>" is the person's id
        Refused refuse;
        // True for the rows that call the client directly, where the refusal's own error reaches
        // the test and can be checked for its type.
        bool storage;
    } cases[] = {
        {"a bare 401", "{}", rpc + "wallet_history", procedure, false},
        {"a 401 with the gateway's words", R"({"message":"JWT expired"})", rpc + "wallet_history", procedure, false},
        {"a 401 on an upload", R"({"error":"Unauthorized"})", "storage/v1/object/pet-vault/<uid>/up.zip", upload, true},
        {"a 401 on a download", "{}", "storage/v1/object/authenticated/pet-vault/<uid>/kept.zip", download, true},
    };
    const QString sentence = QStringLiteral("You were signed out. Sign in again.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        ASSERT_EQ(r.account->state(), CloudAccount::State::active);
        ASSERT_TRUE(r.rig.keychain.items().contains(CloudClient::sessionAccount()));
        // The epoch marks which session a call belongs to. Remembered here so that the end of the
        // session can be seen as a change of it.
        const quint64 epoch = r.rig.client->sessionEpoch();
        QStringList said;
        QObject::connect(r.account.get(), &CloudAccount::sessionEnded, r.account.get(),
                         [&said](const QString& text) { said << text; });
        // A call of the session held in flight while another is refused.
        r.rig.cloud.script(rpc + "my_gifts", {.hold = true, .times = 1});
        auto held = start(r.account->refreshJoining());
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
        QString path = c.path;
        // The user's id is known only once signed in, so the table has a placeholder that is
        // filled in here, giving the exact path the request will use.
        path.replace(QStringLiteral("<uid>"), r.rig.client->stored()->userId);
        // The object really exists, so the download below can fail only through the scripted 401
        // and not because nothing was found.
        r.rig.cloud.putObject("pet-vault", r.rig.client->stored()->userId + "/kept.zip", "kept");
        r.rig.cloud.script(path, {.status = 401, .body = c.body, .times = 1});
        TempFolder folder;
        const auto refused = run(c.refuse(r, folder.path()));
        if (c.storage) {
            // The refused call ends as one whose person has left and not as a cloud error, so its
            // caller has no second sentence to show beside the store's.
            EXPECT_TRUE(refused.failedWith<PersonLeft>());
            EXPECT_FALSE(QFileInfo::exists(folder.path() + "/got.zip"));
        }

        EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
        EXPECT_FALSE(r.rig.client->stored());
        EXPECT_NE(r.rig.client->sessionEpoch(), epoch);
        // Waited for, since the item may leave the keychain a little after the client has
        // forgotten the session.
        EXPECT_TRUE(spinUntil([&] { return !r.rig.keychain.items().contains(CloudClient::sessionAccount()); }));
        EXPECT_EQ(said, QStringList{sentence});
        EXPECT_EQ(r.account->problem(), sentence);
        r.rig.cloud.releaseHeld();
        // The held refresh must come to its end even though its session is gone; its late answer
        // may not restore the user record.
        ASSERT_TRUE(spinUntil([&] { return held->finished; }));
        EXPECT_FALSE(r.account->me());
        // The next refresh asks nothing signed in and brings nobody back.
        r.rig.cloud.clearLog();
        r.refresh();
        EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
        for (const FakeCloud::Request& request : r.rig.cloud.requests())
            EXPECT_NE(request.path, rpc + "me") << "a signed call went out after the session ended";
        EXPECT_EQ(said.size(), 1);
    }
}
