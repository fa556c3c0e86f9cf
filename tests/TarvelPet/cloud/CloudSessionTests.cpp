// Signing in, the stored session, the token refresh and signing out, against the fake backend.

#include "CloudTestSupport.h"

#include "cloud/CloudDates.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>

using K = CloudError::Kind;
using namespace std::chrono_literals;

namespace {

const QString email = QStringLiteral("cat@example.com");

// The keychain text of a session, as the client stores it.
QJsonObject storedItem(const FakeKeychain& keychain)
{
    // A missing item or text that is not JSON gives an empty object, so its fields read as empty
    // strings and a comparison with a real token fails instead of crashing.
    return QJsonDocument::fromJson(keychain.items().value(CloudClient::sessionAccount()).toUtf8()).object();
}

} // namespace

TEST(CloudSession, SignInSendsTheCodeCallsAndStoresTheSession)
{
    CloudRig rig;
    // The half second shows where fractions survive: the session in memory expires 3600500 ms
    // after the clock's time, while the stored item is written in whole seconds.
    rig.cloud.setTokenLifetime(3600.5);
    ASSERT_FALSE(run(rig.client->sendCode(email, true)).error);
    const FakeCloud::Request otp = rig.cloud.requests().last();
    EXPECT_EQ(otp.path, "auth/v1/otp");
    EXPECT_EQ(otp.json(), (QJsonObject{{"email", email}, {"create_user", true}}));
    // Nobody is signed in yet, so the bearer token is the API key, not a user's access token.
    EXPECT_EQ(otp.header("authorization"), "Bearer " + rig.cloud.apiKey().toUtf8());

    const QString code = rig.cloud.code(email);
    ASSERT_EQ(code.size(), 6);
    const auto session = run(rig.client->verify(email, code));
    ASSERT_TRUE(session.value);
    const FakeCloud::Request verify = rig.cloud.requests().last();
    EXPECT_EQ(verify.path, "auth/v1/verify");
    EXPECT_EQ(verify.json(), (QJsonObject{{"type", "email"}, {"email", email}, {"token", code}}));
    EXPECT_EQ(session.value->userId, rig.cloud.userId(email));
    EXPECT_EQ(session.value->email, email);
    EXPECT_EQ(session.value->expiresAt, rig.clock.now().addMSecs(3600500));

    // Stored whole-second, in the keychain's compact JSON.
    const QJsonObject item = storedItem(rig.keychain);
    EXPECT_EQ(item["access_token"].toString(), CloudClientTestAccess::accessToken(*session.value));
    EXPECT_EQ(item["refresh_token"].toString(), CloudClientTestAccess::refreshToken(*session.value));
    EXPECT_EQ(item["user_id"].toString(), session.value->userId);
    // Compared as formatted text because the expiry in memory still has its half second and the
    // stored one does not.
    EXPECT_EQ(item["expires_at"].toString(), CloudDates::format(session.value->expiresAt));
    EXPECT_TRUE(item["expires_at"].toString().endsWith("Z"));

    // The code worked once.
    EXPECT_EQ(run(rig.client->verify(email, code)).cloudError(), CloudError(K::badCode));
}

TEST(CloudSession, SignInFailuresCarryTheirCases)
{
    CloudRig rig;
    EXPECT_EQ(run(rig.client->sendCode("not-an-address", true)).cloudError(), CloudError(K::badEmail));
    rig.cloud.refuseAddress("no@example.com");
    EXPECT_EQ(run(rig.client->sendCode("no@example.com", true)).cloudError(), CloudError(K::badEmail));
    // From here on a good address is used, so the error can only come from the rate limit. The
    // switch stays on, which is why the address checks come before it.
    rig.cloud.setRateLimited(true);
    EXPECT_EQ(run(rig.client->sendCode(email, true)).cloudError(), CloudError(K::tooManyCodes));
    EXPECT_EQ(run(rig.client->verify(email, "000000")).cloudError(), CloudError(K::badCode));
    // None of the failed attempts may leave a session item behind.
    EXPECT_FALSE(rig.keychain.items().contains(CloudClient::sessionAccount()));
}

TEST(CloudSession, AStoredSessionLoadsWithOrWithoutAFraction)
{
    for (const char* expiry : {"2030-01-02T03:04:05Z", "2030-01-02T03:04:05.123456+00:00"}) {
        SCOPED_TRACE(expiry);
        CloudRig rig;
        rig.keychain.set(QStringLiteral(R"({"access_token":"a","refresh_token":"r","expires_at":"%1","user_id":"u"})")
                             .arg(QLatin1String(expiry)),
                         CloudClient::sessionAccount());
        const auto session = run(rig.client->currentSession());
        // Two layers are tested: the outer value says the lookup itself succeeded, the inner one
        // that somebody is signed in.
        ASSERT_TRUE(session.value && *session.value);
        EXPECT_EQ((*session.value)->userId, "u");
        // Compared in whole seconds, so the row with .123456 passes whether or not the fraction is
        // kept.
        EXPECT_EQ((*session.value)->expiresAt.toSecsSinceEpoch(), CloudDates::parse(u"2030-01-02T03:04:05Z")->toSecsSinceEpoch());
        EXPECT_FALSE((*session.value)->email);
    }
}

TEST(CloudSession, AnUnreadableItemIsSignedOutAndLeftInPlace)
{
    CloudRig rig;
    // This item lacks the refresh token and the user id, and its expiry has no time of day. The
    // lookup still succeeds and reports nobody signed in, rather than an error.
    rig.keychain.set(R"({"access_token":"a","expires_at":"2030-01-02"})", CloudClient::sessionAccount());
    const auto session = run(rig.client->currentSession());
    ASSERT_TRUE(session.value);
    EXPECT_FALSE(*session.value);
    EXPECT_TRUE(rig.keychain.items().contains(CloudClient::sessionAccount()));
}

TEST(CloudSession, TheKeychainIsCalledOffTheMainThreadInOrder)
{
    CloudRig rig;
    rig.signIn();
    run(rig.client->signOut());
    const QList<FakeKeychain::Call> calls = rig.keychain.calls();
    ASSERT_GE(calls.size(), 2);
    for (const FakeKeychain::Call& call : calls)
        EXPECT_NE(call.thread, QThread::currentThread()) << call.operation.toStdString();
    // Signing out also ends in a "set" call, after which the item is gone: removal goes through
    // the same operation as storing, so the order of writes is what decides the final state.
    EXPECT_EQ(calls.last().operation, "set");
    EXPECT_FALSE(rig.keychain.items().contains(CloudClient::sessionAccount()));
}

TEST(CloudSession, AFailedKeychainWriteKeepsTheSessionForThisRun)
{
    CloudRig rig;
    rig.keychain.failWrites(-2);
    const CloudSession session = rig.signIn();
    // With nothing in the keychain, the token asked for next can only come from the session the
    // client holds in memory.
    EXPECT_TRUE(rig.keychain.items().isEmpty());
    const auto token = run(CloudClientTestAccess::accessToken(*rig.client, 60));
    ASSERT_TRUE(token.value);
    EXPECT_EQ(*token.value, CloudClientTestAccess::accessToken(session));
}

TEST(CloudSession, RefreshesWhenAtMostTheMinimumIsLeft)
{
    struct Case {
        const char* name;
        qint64 leftMs;
        bool refreshes;
    };
    // The limit is inclusive: with a minimum of 60 s, exactly 60000 ms left refreshes and 60001 ms
    // does not. The negative row puts the clock 5 s past the expiry.
    const Case cases[] = {
        {.name = "exactly 60 s left", .leftMs = 60000, .refreshes = true},
        {.name = "a moment more", .leftMs = 60001, .refreshes = false},
        {.name = "expired", .leftMs = -5000, .refreshes = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudRig rig;
        rig.cloud.setTokenLifetime(3600);
        const CloudSession session = rig.signIn();
        rig.clock.set(session.expiresAt.addMSecs(-c.leftMs));
        // Drops the sign-in requests from the log, so that the first entry below is the refresh
        // itself.
        rig.cloud.clearLog();
        const auto token = run(CloudClientTestAccess::accessToken(*rig.client, 60));
        ASSERT_TRUE(token.value);
        EXPECT_EQ(rig.cloud.count("auth/v1/token"), c.refreshes ? 1 : 0);
        // Compares two booleans: the token must be the old one exactly when no refresh was due.
        EXPECT_EQ(*token.value == CloudClientTestAccess::accessToken(session), !c.refreshes);
        if (c.refreshes) {
            EXPECT_EQ(rig.cloud.requests()[0].json(), (QJsonObject{{"refresh_token", CloudClientTestAccess::refreshToken(session)}}));
            EXPECT_EQ(storedItem(rig.keychain)["access_token"].toString(), *token.value);
            // The refresh token changes along with the access token. Keeping the old one would
            // make the next refresh fail, since the backend refuses a used token.
            EXPECT_NE(CloudClientTestAccess::refreshToken(*rig.client->stored()), CloudClientTestAccess::refreshToken(session)); // rotated
        }
    }
}

TEST(CloudSession, TenConcurrentCallersShareOneRefresh)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    rig.clock.set(session.expiresAt);
    rig.cloud.clearLog();
    rig.cloud.script("auth/v1/token", {.delay = 200ms}); // all ten arrive while it is out
    // The calls are started without waiting for any of them, so all ten outcomes stay pending
    // together while the delayed reply is out.
    std::vector<std::shared_ptr<Outcome<QString>>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(start(CloudClientTestAccess::accessToken(*rig.client, 60)));
    ASSERT_TRUE(spinUntil([&] { return std::all_of(callers.begin(), callers.end(), [](auto& o) { return o->finished; }); }));
    // One request per caller would not just be wasteful: the first would use up the refresh token,
    // and the others would be refused with it.
    EXPECT_EQ(rig.cloud.count("auth/v1/token"), 1);
    ASSERT_TRUE(callers[0]->value);
    EXPECT_NE(*callers[0]->value, CloudClientTestAccess::accessToken(session));
    for (auto& caller : callers) {
        ASSERT_TRUE(caller->value);
        EXPECT_EQ(*caller->value, *callers[0]->value);
    }
}

TEST(CloudSession, ARefusedRefreshSignsEveryWaiterOut)
{
    // The first two rows script the refusal. The last has an empty script, and its refusal comes
    // from the fake backend itself, once another client has used the token.
    const std::pair<const char*, FakeCloud::Script> refusals[] = {
        {"invalid_grant", {.status = 400, .body = R"({"error":"invalid_grant"})", .delay = 100ms}},
        {"401 without a code", {.status = 401, .body = "", .delay = 100ms}},
        {"used token (the fake's own rotation)", {}},
    };
    for (const auto& [name, script] : refusals) {
        SCOPED_TRACE(name);
        CloudRig rig;
        const CloudSession session = rig.signIn();
        if (script.status == 0) {
            // Someone else refreshed with this token already.
            FakeKeychain otherKeychain;
            // The second client has its own keychain, so its new tokens never reach the rig's
            // client, which still holds the used refresh token.
            CloudClient other(*rig.config, rig.clock, otherKeychain);
            run(other.save(session));
            rig.clock.set(session.expiresAt);
            // This refresh has to succeed, otherwise the token would still be unused and the row
            // would test nothing.
            ASSERT_TRUE(run(CloudClientTestAccess::accessToken(other, 60)).value);
        } else {
            rig.cloud.script("auth/v1/token", script);
        }
        rig.clock.set(session.expiresAt);
        rig.cloud.clearLog();
        auto first = start(CloudClientTestAccess::accessToken(*rig.client, 60));
        // An ordinary call started during the refresh depends on the same result, so it must end
        // with the same error as the direct request for a token.
        auto second = start(rig.client->rpc("me", {}, true));
        ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
        EXPECT_EQ(first->cloudError(), CloudError(K::notSignedIn));
        EXPECT_EQ(second->cloudError(), CloudError(K::notSignedIn));
        EXPECT_FALSE(rig.client->stored());
        EXPECT_FALSE(rig.keychain.items().contains(CloudClient::sessionAccount()));
        // After the refusal there is no refresh token left to try, so a further call must fail at
        // once. The unchanged request count proves that it does not reach the backend.
        const qsizetype sent = rig.cloud.requests().size();
        EXPECT_EQ(run(CloudClientTestAccess::accessToken(*rig.client, 60)).cloudError(), CloudError(K::notSignedIn));
        EXPECT_EQ(rig.cloud.requests().size(), sent);
    }
}

TEST(CloudSession, ARefreshThatFailsOtherwiseKeepsTheSession)
{
    // Only a refusal may sign the user out. The last row is a success by status but lacks the
    // user, and it must not replace the good session with a partial one.
    const std::pair<const char*, FakeCloud::Script> failures[] = {
        // Qt sends a request again once when the connection drops before any answer: every
        // attempt is dropped here.
        {"dropped", {.drop = true}},
        {"server error", {.status = 500, .body = "{}"}},
        {"reply without a user", {.status = 200, .body = R"({"access_token":"a","refresh_token":"r","expires_in":60})"}},
    };
    for (const auto& [name, script] : failures) {
        SCOPED_TRACE(name);
        CloudRig rig;
        const CloudSession session = rig.signIn();
        rig.clock.set(session.expiresAt);
        rig.cloud.script("auth/v1/token", script);
        const auto failed = run(CloudClientTestAccess::accessToken(*rig.client, 60));
        EXPECT_TRUE(failed.error);
        EXPECT_NE(failed.cloudError(), CloudError(K::notSignedIn));
        EXPECT_EQ(rig.client->stored(), session);
        EXPECT_EQ(storedItem(rig.keychain)["refresh_token"].toString(), CloudClientTestAccess::refreshToken(session));
        // The next call refreshes again, and works.
        rig.cloud.clearScripts();
        // The count is taken anew because the failed attempt may have sent more than one request,
        // as in the dropped row. Only the increase by one matters.
        const int before = rig.cloud.count("auth/v1/token");
        const auto again = run(CloudClientTestAccess::accessToken(*rig.client, 60));
        ASSERT_TRUE(again.value);
        EXPECT_NE(*again.value, CloudClientTestAccess::accessToken(session));
        EXPECT_EQ(rig.cloud.count("auth/v1/token"), before + 1);
    }
}

TEST(CloudSession, SignOutForgetsEvenWhenTheBackendIsUnreachable)
{
    CloudRig rig;
    rig.signIn();
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // Listening on port 0 picks a free port, and closing the server leaves nobody answering there.
    // The port has to be read first, because a closed server reports 0.
    rig.values.info.cloudURL = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    *rig.config = rig.values.make();
    EXPECT_FALSE(run(rig.client->signOut()).error);
    EXPECT_FALSE(rig.client->stored());
    EXPECT_FALSE(rig.keychain.items().contains(CloudClient::sessionAccount()));
}

TEST(CloudSession, SignOutRevokesTheSessionOnTheBackend)
{
    CloudRig rig;
    // The session is kept here because the client forgets its tokens on signing out, and the old
    // ones are needed below to show that the backend rejects them.
    const CloudSession session = rig.signIn();
    rig.cloud.clearLog();
    run(rig.client->signOut());
    ASSERT_EQ(rig.cloud.count("auth/v1/logout"), 1);
    EXPECT_EQ(rig.cloud.requests()[0].header("authorization"), "Bearer " + CloudClientTestAccess::accessToken(session).toUtf8());
    EXPECT_EQ(rig.cloud.requests()[0].body, "{}");
    // The old tokens are dead: a call with them is not signed in, a refresh is refused.
    EXPECT_EQ(run(rig.client->post("rest/v1/rpc/me", {}, CloudClientTestAccess::accessToken(session))).cloudError(), CloudError(K::notSignedIn));
    EXPECT_EQ(run(rig.client->post("auth/v1/token?grant_type=refresh_token", {{"refresh_token", CloudClientTestAccess::refreshToken(session)}},
                                   std::nullopt))
                  .cloudError(),
              CloudError::server("refresh_token_not_found"));

    // Signed out already: no request.
    rig.cloud.clearLog();
    run(rig.client->signOut());
    EXPECT_TRUE(rig.cloud.requests().isEmpty());
}

TEST(CloudSession, ARefreshEndingAfterSignOutSavesNothing)
{
    CloudRig rig;
    const CloudSession session = rig.signIn();
    rig.clock.set(session.expiresAt);
    rig.cloud.script("auth/v1/token", {.delay = 300ms});
    auto refreshing = start(CloudClientTestAccess::accessToken(*rig.client, 60));
    auto waiting = start(CloudClientTestAccess::accessToken(*rig.client, 60));
    // Signs out only once the refresh has reached the backend. Earlier, there might be no reply
    // under way; the 300 ms delay then makes it arrive after the sign-out.
    ASSERT_TRUE(spinUntil([&] { return rig.cloud.count("auth/v1/token") == 1; }));
    run(rig.client->signOut());
    ASSERT_TRUE(spinUntil([&] { return refreshing->finished && waiting->finished; }));
    EXPECT_EQ(refreshing->cloudError(), CloudError(K::notSignedIn));
    EXPECT_EQ(waiting->cloudError(), CloudError(K::notSignedIn));
    // The late reply carries working new tokens. Saving them would quietly sign the user in again,
    // so the result must be dropped and both callers told they are not signed in.
    EXPECT_FALSE(rig.client->stored());
    EXPECT_FALSE(rig.keychain.items().contains(CloudClient::sessionAccount()));
    // A new run of the app finds nobody signed in.
    CloudClient next(*rig.config, rig.clock, rig.keychain);
    // A new client on the same keychain has no session in memory, so this shows what a restart
    // would really find.
    const auto restored = run(next.currentSession());
    ASSERT_TRUE(restored.value);
    EXPECT_FALSE(*restored.value);
}
