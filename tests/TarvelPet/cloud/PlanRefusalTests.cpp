// Which pets a plan may be bought for: not another account's pet, a demo pet or an adopted pet,
// since none of them learns with it here. The account store says why, and its spending for a pet
// (a checkout, a gift code, a voucher) refuses such a pet with that sentence and sends nothing,
// whichever button asked.
#include "CloudAccountRig.h"

#include "cloud/CloudPet.h"

#include <gtest/gtest.h>

namespace {

const QString anothers =
    QStringLiteral("This pet belongs to another account, so it can't be taught or given a plan from this one.");
const QString demoOff = QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in "
                                       "Settings. To teach a pet for real, make one from your photos.");
const QString demoOn = QStringLiteral("A demo pet learns for free in demo mode, so it needs no plan.");
const QString adopted = QStringLiteral("An adopted pet already knows every move.");

enum class Owner { me, another };

struct PetCase {
    const char* name;
    bool demoPet = false;
    bool demoMode = false;
    bool adopted = false;
    Owner owner = Owner::me;
    std::optional<QString> refusal;
};

const PetCase petCases[] = {
    {"own photo pet", {}, {}, {}, Owner::me, std::nullopt},
    {"own photo pet in demo mode: a plan serves it once demo mode is off", false, true, false, Owner::me, std::nullopt},
    {"demo pet, demo mode off", true, false, false, Owner::me, demoOff},
    {"demo pet, demo mode on", true, true, false, Owner::me, demoOn},
    {"adopted pet", false, false, true, Owner::me, adopted},
    {"another account's pet", false, false, false, Owner::another, anothers},
};

CloudCatalogOffer maxPlan()
{
    CloudCatalogOffer o;
    o.sku = QStringLiteral("tier_max");
    o.kind = QStringLiteral("tier");
    o.tier = QStringLiteral("max");
    return o;
}

// A pet package in `folder` with the cloud id "pet-1" and the record the case asks for.
TarvelKit::ObjectPackage casePet(TempFolder& folder, const PetCase& c, const QString& me)
{
    TarvelKit::ObjectManifest manifest;
    manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
    if (c.demoPet)
        manifest.tags.push_back(QStringLiteral("demo"));
    const QString root = folder.file(QStringLiteral("miso"));
    CloudPet::write(CloudPet{QStringLiteral("pet-1"), QStringLiteral("TP-PET-1"),
                             c.adopted ? std::optional(QStringLiteral("offer-milo")) : std::nullopt,
                             c.owner == Owner::me ? me : QStringLiteral("user-elsewhere")},
                    root);
    return TarvelKit::ObjectPackage(root, manifest);
}

} // namespace

TEST(PlanRefusal, APlanIsSoldOnlyForAPetItLetsLearn)
{
    for (const PetCase& c : petCases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        r.settings.setValue(QStringLiteral("demoMode"), c.demoMode);
        const TarvelKit::ObjectPackage pet = casePet(r.folder, c, r.userId());
        EXPECT_EQ(r.account->planRefusal(pet), c.refusal);
    }
}

// The gate itself: a checkout, a gift code and a voucher for a pet no plan helps answer the
// refusal and send nothing; for a pet a plan helps, each goes to the backend.
TEST(PlanRefusal, SpendingForAPetNoPlanHelpsSendsNothing)
{
    enum class Way { checkout, giftCode, voucher };
    const struct {
        const char* name;
        Way way;
        QString path;
    } ways[] = {
        {"checkout", Way::checkout, QStringLiteral("functions/v1/api/checkout")},
        {"gift code", Way::giftCode, QStringLiteral("rest/v1/rpc/redeem_gift")},
        {"voucher", Way::voucher, QStringLiteral("rest/v1/rpc/redeem_tier_voucher")},
    };
    for (const PetCase& c : petCases) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            AccountRig r;
            r.backend.newUser.vouchers = 1;
            ASSERT_TRUE(r.signIn());
            r.settings.setValue(QStringLiteral("demoMode"), c.demoMode);
            const TarvelKit::ObjectPackage pet = casePet(r.folder, c, r.userId());
            std::optional<QString> answer;
            switch (w.way) {
            case Way::checkout: {
                const CloudAccount::Checkout result = *run(r.account->checkout(maxPlan(), pet, true, "plan:miso")).value;
                if (result.outcome != CloudAccount::CheckoutOutcome::started)
                    answer = result.message;
                break;
            }
            case Way::giftCode:
                answer = run(r.account->redeemGift(QStringLiteral("GIFT-7"), pet, "plan:miso")).value.value_or(std::nullopt);
                break;
            case Way::voucher:
                answer = run(r.account->redeemVoucher(pet, "plan:miso")).value.value_or(std::nullopt);
                break;
            }
            if (c.refusal) {
                EXPECT_EQ(answer, c.refusal);
                EXPECT_EQ(r.rig.cloud.count(w.path), 0) << "nothing was sent";
                EXPECT_TRUE(r.opened.empty());
                // The refusal ends the purchase: nothing stays under way.
                EXPECT_FALSE(r.account->purchaseUnderWay());
            } else {
                EXPECT_EQ(r.rig.cloud.count(w.path), 1);
            }
        }
    }
}
