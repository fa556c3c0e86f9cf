// The client holds the purchase gate: a request that reaches a spending function of the backend
// (checkout, gift and voucher redemption, teaching, adopting in the Hall) leaves only with the pass of the one purchase
// under way, handed out by the account store's gate, however its path is spelt and whichever of the
// client's calls built it.
#include "CloudAccountRig.h"

#include "cloud/CloudClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace {

using namespace TarvelKit;

// One way to ask for a spending function without a pass.
struct Spelling {
    const char* what;
    std::function<QCoro::Task<QByteArray>(CloudClient&, const QString& token)> call;
};

QCoro::Task<QByteArray> sendTo(CloudClient& client, QString path, QString token)
{
    QString base = client.config().baseURL().toString(QUrl::FullyEncoded);
    if (!base.endsWith(u'/'))
        base += u'/';
    QNetworkRequest request(QUrl(base + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", client.config().apiKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    co_return co_await client.send(std::move(request), QByteArrayLiteral("{}"));
}

std::vector<Spelling> spellings()
{
    const auto function = [](const char* name) {
        return [name](CloudClient& c, const QString&) { return c.function(QString::fromLatin1(name), {}); };
    };
    const auto rpc = [](const char* name) {
        return [name](CloudClient& c, const QString&) { return c.rpc(QString::fromLatin1(name), {}, true); };
    };
    const auto post = [](const char* path) {
        return [path](CloudClient& c, const QString& token) { return c.post(QString::fromLatin1(path), {}, token); };
    };
    const auto send = [](const char* path) {
        return [path](CloudClient& c, const QString& token) { return sendTo(c, QString::fromLatin1(path), token); };
    };
    return {
        {"the checkout by name", function("checkout")},
        {"with a trailing slash", function("checkout/")},
        {"in capitals", function("CheckOut")},
        {"percent-encoded", function("%63heckout")},
        {"an encoded slash in teaching", function("generate%2Ftrain")},
        {"teaching", function("generate/train")},
        {"a doubled slash", post("functions/v1/api//checkout")},
        {"a dot segment", post("functions/v1/./api/x/../checkout")},
        {"an encoded dot segment", post("functions/v1/api/x/%2e%2e/checkout")},
        {"with a query", post("functions/v1/api/checkout?sku=coins_500")},
        {"a gift code", rpc("redeem_gift")},
        {"a voucher, shouted, slashed", rpc("REDEEM_TIER_VOUCHER/")},
        {"a voucher by its whole path", post("rest/v1/rpc/redeem_tier_voucher")},
        {"adopting in the Hall", function("market/adopt-pet")},
        {"adopting in the Hall, encoded", post("functions/v1/api/market%2Fadopt-pet")},
        {"a prepared request", send("functions/v1/api/checkout")},
        {"a prepared, encoded request", send("functions/v1/api/%63heckout/")},
    };
}

} // namespace

TEST(SpendingGate, TheClientRefusesEverySpendingFunctionWithoutAPass)
{
    CloudRig rig;
    FakeAccountBackend backend{rig.cloud};
    backend.install();
    rig.signIn();
    const QString token = run(CloudClientTestAccess::accessToken(*rig.client, 60)).value.value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    for (const Spelling& spelling : spellings()) {
        SCOPED_TRACE(spelling.what);
        rig.cloud.clearLog();
        const auto outcome = run(spelling.call(*rig.client, token));
        EXPECT_TRUE(outcome.failedWith<SpendingRefused>());
        EXPECT_TRUE(rig.cloud.requests().isEmpty()) << "nothing reaches the backend";
    }
    // The same road stays open for what spends nothing.
    rig.cloud.clearLog();
    EXPECT_FALSE(run(rig.client->rpc(QStringLiteral("catalog"), {}, false)).error);
    EXPECT_EQ(rig.cloud.count(QStringLiteral("rest/v1/rpc/catalog")), 1);
}

TEST(SpendingGate, OnlyALivePassOfTheGateInThisSessionOpensIt)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    const QString checkout = QStringLiteral("functions/v1/api/checkout");
    const JSONValue::Object body{{QStringLiteral("sku"), QStringLiteral("coins_500")}, {QStringLiteral("consent"), true}};
    {
        std::optional<CloudAccount::PurchasePass> pass = r.account->beginPurchase(QStringLiteral("purse"));
        ASSERT_TRUE(pass);
        r.rig.cloud.clearLog();
        EXPECT_FALSE(run(r.rig.client->function(QStringLiteral("checkout"), body, pass->spending())).error);
        EXPECT_EQ(r.rig.cloud.count(checkout), 1);
    }
    // A pass that ended opens nothing: moved from, it is the new holder's alone.
    {
        std::optional<CloudAccount::PurchasePass> first = r.account->beginPurchase(QStringLiteral("purse"));
        ASSERT_TRUE(first);
        CloudAccount::PurchasePass moved(std::move(*first));
        r.rig.cloud.clearLog();
        EXPECT_TRUE(run(r.rig.client->function(QStringLiteral("checkout"), body, first->spending()))
                        .failedWith<SpendingRefused>());
        const JSONValue::Object voucher{{QStringLiteral("p_pet"), QStringLiteral("pet-1")}};
        EXPECT_FALSE(run(r.rig.client->rpc(QStringLiteral("redeem_tier_voucher"), voucher, moved.spending()))
                         .failedWith<SpendingRefused>());
        EXPECT_EQ(r.rig.cloud.count(checkout), 0);
        EXPECT_EQ(r.rig.cloud.count(QStringLiteral("rest/v1/rpc/redeem_tier_voucher")), 1);
    }

    // A pass of the session before opens nothing for the next person.
    std::optional<CloudAccount::PurchasePass> old = r.account->beginPurchase(QStringLiteral("purse"));
    ASSERT_TRUE(old);
    run(r.rig.client->save(std::nullopt));
    r.rig.signIn(QStringLiteral("dog@example.com"));
    r.rig.cloud.clearLog();
    EXPECT_TRUE(run(r.rig.client->function(QStringLiteral("checkout"), body, old->spending())).failedWith<SpendingRefused>());
    EXPECT_EQ(r.rig.cloud.count(checkout), 0);
}

// A charged call is read to its end whatever becomes of its session, since the backend may have
// charged for it: once its person has left, its caller hears PersonLeft and a successful answer
// goes to the call's keeper alone; a refusal keeps nothing, and while the person stays the caller
// has the answer as usual. A call that charges nothing is still cut short when its person leaves.
TEST(SpendingGate, AChargedCallAnsweredAfterItsPersonLeftGoesToItsKeeperAlone)
{
    struct Case {
        const char* what;
        int status; // 0: the backend's own answer
        bool leaves;
        bool kept;
    };
    const Case cases[] = {
        {"answered after its person left", 0, true, true},
        {"refused after its person left", 409, true, false},
        {"answered while its person stays", 0, false, false},
    };
    const QString checkout = QStringLiteral("functions/v1/api/checkout");
    const JSONValue::Object body{{QStringLiteral("sku"), QStringLiteral("coins_500")}, {QStringLiteral("consent"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        std::optional<CloudAccount::PurchasePass> pass = r.account->beginPurchase(QStringLiteral("purse"));
        ASSERT_TRUE(pass);
        r.rig.cloud.script(checkout, FakeCloud::Script{.status = c.status, .body = "{\"code\":\"P0001\"}", .hold = true,
                                                       .times = 1});
        std::vector<QByteArray> kept;
        auto charged = start(r.rig.client->function(QStringLiteral("checkout"), body, pass->spending(), {},
                                                    [&kept](const QByteArray& answer) { kept.push_back(answer); }));
        // An ordinary call under way at the same time (a procedure nothing else asks for).
        r.rig.cloud.script(QStringLiteral("rest/v1/rpc/plain_call"),
                           FakeCloud::Script{.status = 200, .body = "{}", .hold = true, .times = 1});
        auto ordinary = start(r.rig.client->rpc(QStringLiteral("plain_call"), {}, true));
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 2; }));
        if (c.leaves)
            run(r.rig.client->save(std::nullopt));
        r.rig.cloud.releaseHeld();
        ASSERT_TRUE(spinUntil([&] { return charged->finished && ordinary->finished; }));

        if (c.leaves) {
            EXPECT_TRUE(charged->failedWith<PersonLeft>());
            EXPECT_TRUE(ordinary->failedWith<PersonLeft>());
        } else {
            EXPECT_TRUE(charged->value);
            EXPECT_TRUE(ordinary->value);
        }
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_TRUE(QJsonDocument::fromJson(kept.front()).object().value(QStringLiteral("url")).isString())
                << "the backend's own answer: " << kept.front().toStdString();
        }
    }
}
