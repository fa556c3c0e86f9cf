// A gift code or a voucher whose answer never came may have been spent: it is not told as an
// invalid code nor as a failure to reach the backend. The account is read again, and what it shows
// decides: the pet's plan moved (the code or voucher took, a success as any other), or it did not
// (the person hears that the account does not show it yet). Over the real client and account store,
// the person scope following the client as the app's composer makes it.

#include "CloudAccountRig.h"

#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "cloud/SpendingOutcome.h"

#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

[[nodiscard]] auto redeemNobodyFollowed()
{
    PersonScope::shared().follow(QString());
    return qScopeGuard([] { PersonScope::shared().follow(QString()); });
}

} // namespace

TEST(UnheardRedeem, ACodeOrVoucherWhoseAnswerWasLostIsReadFromTheAccount)
{
    const auto nobody = redeemNobodyFollowed();
    struct Case {
        const char* name;
        bool voucher;
        FakeCloud::Script script;
        bool dropHeld = false;
        bool took; // the backend did the work before its answer was lost
    };
    const Case cases[] = {
        {.name = "gift, connection dropped after it took", .voucher = false, .script = {.hold = true, .times = 1},
         .dropHeld = true, .took = true},
        {.name = "voucher, connection dropped after it took", .voucher = true, .script = {.hold = true, .times = 1},
         .dropHeld = true, .took = true},
        {.name = "gift, gateway 502 after it took", .voucher = false,
         .script = {.status = 502, .body = "Bad Gateway", .times = 1, .afterWork = true}, .took = true},
        {.name = "voucher, 500 not JSON after it took", .voucher = true,
         .script = {.status = 500, .body = "upstream crashed", .times = 1, .afterWork = true}, .took = true},
        {.name = "gift, gateway 504 before it reached the backend", .voucher = false,
         .script = {.status = 504, .body = "<html>Gateway Time-out</html>", .times = 1}, .took = false},
        {.name = "voucher, connection dropped before it reached the backend", .voucher = true,
         .script = {.drop = true, .times = 1}, .took = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        QObject context;
        followPerson(*r.rig.client, *r.account, &context);
        r.backend.user("giver").gifts = {QJsonObject{{"code", "GIFT-OK"}, {"tier", "lite"}, {"status", "open"},
                                                     {"created_at", "2025-03-01T12:00:00Z"}}};
        r.user().vouchers = 1;
        ASSERT_TRUE(r.signIn());
        TempFolder pets;
        pets.write("pet-new/source/cloud.json",
                   QStringLiteral("{\"id\": \"pet-new\", \"code\": \"TP\", \"owner\": \"%1\"}").arg(r.userId()).toUtf8());
        const TarvelKit::ObjectPackage pet(pets.file("pet-new"), TarvelKit::ObjectManifest{});
        const QString path = QStringLiteral("rest/v1/rpc/") + (c.voucher ? "redeem_tier_voucher" : "redeem_gift");
        r.rig.cloud.script(path, c.script);
        r.events.clear();

        auto redeeming = start(c.voucher ? r.account->redeemVoucher(pet, QStringLiteral("plan:new"))
                                         : r.account->redeemGift(QStringLiteral("GIFT-OK"), pet, QStringLiteral("plan:new")));
        if (c.dropHeld) {
            ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
            r.rig.cloud.dropHeld();
        }
        ASSERT_TRUE(spinUntil([&] { return redeeming->finished; }));
        ASSERT_TRUE(redeeming->value);

        EXPECT_EQ(r.rig.cloud.count(path), 1);
        const std::optional<QString> plan = r.account->rights(pet).value_or(CloudRights{}).tier;
        if (c.took) {
            EXPECT_EQ(*redeeming->value, std::nullopt) << qPrintable(redeeming->value->value_or(QString()));
            EXPECT_TRUE(plan.has_value());
            EXPECT_TRUE(r.sent(c.voucher ? "voucher_redeemed" : "gift_redeemed"));
        } else {
            EXPECT_EQ(*redeeming->value, unheardNotShownSentence());
            EXPECT_EQ(plan, std::nullopt);
            EXPECT_FALSE(r.sent(c.voucher ? "voucher_redeemed" : "gift_redeemed"));
        }
        EXPECT_EQ(r.account->vouchersAvailable(), c.voucher && c.took ? 0 : 1);
        EXPECT_FALSE(r.account->purchaseUnderWay());
        EXPECT_FALSE(r.account->problem());
    }
}
