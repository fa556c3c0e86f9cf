// Checkout and the payment watch against the fake backend, with the watch's pauses made instant
// and its deadline on the manual clock.

#include "CloudAccountRig.h"

#include <QClipboard>
#include <algorithm>
#include <QGuiApplication>
#include <QTest>

namespace {

CloudCatalogOffer offer(const QString& sku, const QString& kind, std::optional<QString> tier = std::nullopt)
{
    CloudCatalogOffer o;
    o.sku = sku;
    o.kind = kind;
    o.tier = std::move(tier);
    return o;
}

// Pets registered here by `owner`, the account the tests sign in with.
struct PetFolder {
    QString owner;
    TempFolder folder;
    TarvelKit::ObjectPackage package(const QString& id)
    {
        folder.write(id + "/source/cloud.json",
                     QStringLiteral(R"({"id": "%1", "code": "TP-%1", "owner": "%2"})").arg(id, owner).toUtf8());
        return TarvelKit::ObjectPackage(folder.file(id), TarvelKit::ObjectManifest{});
    }
};

} // namespace

TEST(CloudAccountCheckout, onlyHttpsAddressesOnTheCheckoutDomainAreOpened)
{
    struct Case {
        const char* name;
        QString url;
        bool accepted;
    };
    const Case cases[] = {
        {.name = "the domain", .url = "https://pay.example.com/s/1", .accepted = true},
        {.name = "a subdomain", .url = "https://eu.pay.example.com/s/1", .accepted = true},
        {.name = "http", .url = "http://pay.example.com/s/1", .accepted = false},
        {.name = "domain in the middle", .url = "https://pay.example.com.evil.net/s/1", .accepted = false},
        {.name = "look-alike host", .url = "https://evilpay.example.com/s/1", .accepted = false},
        {.name = "parent domain", .url = "https://example.com/s/1", .accepted = false},
        // On the domain, but with a user part that reads like another address.
        {.name = "a user before the host", .url = "https://bank.example%2Fsignin@pay.example.com/s/1", .accepted = false},
        {.name = "a user and password", .url = "https://ann:pw@pay.example.com/s/1", .accepted = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloudAccount::isCheckoutAddress(QUrl(c.url), QStringLiteral("pay.example.com")), c.accepted);
    }
    EXPECT_FALSE(CloudAccount::isCheckoutAddress(QUrl("https://pay.example.com/"), QString()));

    // An address elsewhere is refused as bad_checkout: nothing opened, no watch.
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.backend.checkoutDomain = QStringLiteral("pay.example.com.evil.net");
    r.events.clear();
    const auto result = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->outcome, CloudAccount::CheckoutOutcome::failed);
    EXPECT_EQ(result.value->message, CloudError::server("bad_checkout").message());
    EXPECT_EQ(r.account->problem(), result.value->message);
    EXPECT_TRUE(r.opened.empty());
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_FALSE(r.sent("checkout_started"));
}

TEST(CloudAccountCheckout, refusalsGiveTheirSentencesAndConsentLeavesNoProblem)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    struct Case {
        const char* name;
        QByteArray code;
        CloudAccount::CheckoutOutcome outcome;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {.name = "consent", .code = "consent_required", .outcome = CloudAccount::CheckoutOutcome::consentRequired},
        {.name = "owned", .code = "tier_already_owned", .outcome = CloudAccount::CheckoutOutcome::failed,
         .problem = "This pet already has that plan."},
        {.name = "adopted", .code = "adopted_pet", .outcome = CloudAccount::CheckoutOutcome::failed,
         .problem = "An adopted pet already knows every move."},
        {.name = "unknown sku", .code = "unknown_sku", .outcome = CloudAccount::CheckoutOutcome::failed,
         .problem = "That isn't on sale right now."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.rig.cloud.script("functions/v1/api/checkout", {.status = 400, .body = "{\"error\": \"" + c.code + "\"}", .times = 1});
        const auto result = run(r.account->checkout(offer("tier_max", "tier", "max"), std::nullopt, false));
        ASSERT_TRUE(result.value);
        EXPECT_EQ(result.value->outcome, c.outcome);
        EXPECT_EQ(r.account->problem(), c.problem);
        EXPECT_FALSE(r.account->waitingForPayment());
        EXPECT_FALSE(r.account->purchaseUnderWay()) << "a refused checkout leaves every buy button usable";
    }
}

TEST(CloudAccountCheckout, theWatchEndsWhenThePurchaseArrives)
{
    struct Case {
        const char* name;
        CloudCatalogOffer offer;
        bool withPet;
        QString label;
    };
    const Case cases[] = {
        {.name = "a plan for a pet", .offer = offer("tier_max", "tier", "max"), .withPet = true, .label = "tier:max"},
        {.name = "a gift", .offer = offer("gift_max", "gift", "max"), .withPet = false, .label = "gift:max"},
        {.name = "a coin pack", .offer = offer("coins_500", "coin_pack"), .withPet = false, .label = "coins:coins_500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        PetFolder pets{r.userId()};
        ASSERT_TRUE(r.signIn());
        r.events.clear();
        const auto result = run(r.account->checkout(
            c.offer, c.withPet ? std::optional(pets.package("pet-a")) : std::nullopt, true));
        ASSERT_TRUE(result.value);
        ASSERT_EQ(result.value->outcome, CloudAccount::CheckoutOutcome::started);
        ASSERT_EQ(r.opened.size(), 1u);
        EXPECT_EQ(r.opened[0].host(), r.backend.checkoutDomain);
        EXPECT_TRUE(r.account->waitingForPayment());
        EXPECT_EQ(r.account->paymentDeadline(), r.rig.clock.now().addSecs(180));
        QJsonObject body;
        for (const FakeCloud::Request& request : r.rig.cloud.requests())
            if (request.path == QStringLiteral("functions/v1/api/checkout"))
                body = request.json();
        EXPECT_EQ(body.value("sku").toString(), c.offer.sku);
        EXPECT_TRUE(body.value("consent").toBool());
        EXPECT_EQ(body.value("pet_id").toString(), c.withPet ? QStringLiteral("pet-a") : QString());
        // Nothing arrives for a few rounds, then the purchase settles.
        const int before = r.rig.cloud.count("rest/v1/rpc/me");
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/me") > before + 3; }));
        EXPECT_TRUE(r.account->waitingForPayment());
        r.backend.settle();
        ASSERT_TRUE(spinUntil([&] { return !r.account->waitingForPayment(); }));
        EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
        EXPECT_FALSE(r.account->problem());
        EXPECT_FALSE(r.account->paymentDeadline());
        ASSERT_TRUE(r.sent("checkout_paid"));
        EXPECT_EQ(r.events.back().second.value("sku").toString(), c.label);
    }
}

// A coin pack is known by its own wallet line after the checkout began, never by the balance:
// coins from elsewhere (an invitation's reward) do not settle it, and coins spent meanwhile (an
// adoption) do not hide it. A pack bought before the checkout is not this one either.
TEST(CloudAccountCheckout, aCoinPackIsNotSettledByAnInviteRewardAndIsSettledWhileAnAdoptionSpendsCoins)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.backend.moveCoins(r.userId(), 500, QStringLiteral("purchase"), QDateTime::currentDateTimeUtc().addDays(-1));
    r.refresh();
    const auto started = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, QStringLiteral("purse")));
    ASSERT_TRUE(started.value);
    ASSERT_EQ(started.value->outcome, CloudAccount::CheckoutOutcome::started);

    // An invitation's reward arrives while the pack is unpaid: the balance rises, nothing settles.
    r.backend.moveCoins(r.userId(), 50, QStringLiteral("invite_reward"));
    const int before = r.rig.cloud.count("rest/v1/rpc/me");
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/me") > before + 3; }));
    ASSERT_TRUE(r.account->me());
    EXPECT_EQ(r.account->me()->coins.balance, 550);
    EXPECT_TRUE(r.account->waitingForPayment()) << "the reward's coins are not the pack's";
    EXPECT_FALSE(r.account->note());
    EXPECT_FALSE(r.sent("checkout_paid"));

    // An adoption spends as much as the pack brings while it is paid: the balance stays, and the
    // pack's own line settles it.
    r.backend.moveCoins(r.userId(), -500, QStringLiteral("adoption"));
    r.backend.settle();
    ASSERT_TRUE(spinUntil([&] { return !r.account->waitingForPayment(); }));
    EXPECT_EQ(r.account->me()->coins.balance, 550);
    EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
    EXPECT_TRUE(r.sent("checkout_paid"));
    EXPECT_FALSE(r.account->purchaseUnderWay());

    // The next press makes one new checkout, and its start lets the thanks go.
    r.browserOpens = false;
    ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, QStringLiteral("purse")))
                  .value->outcome,
              CloudAccount::CheckoutOutcome::started);
    EXPECT_EQ(r.rig.cloud.count("functions/v1/api/checkout"), 2);
    EXPECT_FALSE(r.account->note());
}

// A page no browser opened is looked at quietly: every 30 s, only while the view that started it
// shows, and once whenever the app comes forward.
TEST(CloudAccountCheckout, aPageNobodyOpenedIsWatchedSlowlyOnlyWhileItsViewShows)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.browserOpens = false;
    ASSERT_EQ(run(r.account->checkout(offer("gift_max", "gift", "max"), std::nullopt, true, QStringLiteral("purse")))
                  .value->outcome,
              CloudAccount::CheckoutOutcome::started);
    ASSERT_TRUE(r.account->unopenedCheckout());
    const auto refreshes = [&] { return r.rig.cloud.count("rest/v1/rpc/me"); };
    const auto roundsFrom = [&](size_t from, size_t more) {
        return spinUntil([&] { return r.sleeps.size() >= from + more; });
    };

    // Nobody shows the purse: rounds pass without a request.
    const int idle = refreshes();
    ASSERT_TRUE(roundsFrom(0, 4));
    EXPECT_EQ(refreshes(), idle);
    EXPECT_TRUE(std::all_of(r.sleeps.begin(), r.sleeps.end(), [](double s) { return s == 30; }));
    // Another view showing changes nothing.
    r.account->setOriginShowing(QStringLiteral("gifts"), true);
    ASSERT_TRUE(roundsFrom(r.sleeps.size(), 3));
    EXPECT_EQ(refreshes(), idle);

    // The purse shows: a look each round.
    r.account->setOriginShowing(QStringLiteral("purse"), true);
    ASSERT_TRUE(spinUntil([&] { return refreshes() > idle + 2; }));
    // Hidden again: once the round under way ends, no more.
    r.account->setOriginShowing(QStringLiteral("purse"), false);
    ASSERT_TRUE(roundsFrom(r.sleeps.size(), 1));
    const int hidden = refreshes();
    ASSERT_TRUE(roundsFrom(r.sleeps.size(), 4));
    EXPECT_EQ(refreshes(), hidden);

    // The app comes forward: one look, which finds the payment.
    r.backend.settle();
    r.account->applicationActivated();
    ASSERT_TRUE(spinUntil([&] { return !r.account->purchaseOpen(); }));
    EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
}

// No browser takes the checkout page: nothing counts down for a page nobody sees. The page is
// offered instead; "Open Again" starts the wait once a browser takes it, a later failure of the
// browser ends that wait and offers the page again, and copying the address starts the wait with
// the address still shown until the payment arrives.
TEST(CloudAccountCheckout, aPageNoBrowserOpenedIsOfferedInsteadOfACountdown)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.browserOpens = false;
    const auto result = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->outcome, CloudAccount::CheckoutOutcome::started);
    ASSERT_EQ(r.opened.size(), 1u);
    const QUrl page = r.opened[0];
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_FALSE(r.account->paymentDeadline());
    EXPECT_EQ(r.account->unopenedCheckout(), page);
    EXPECT_EQ(r.account->unopenedCheckoutForQml(), page.toString(QUrl::FullyEncoded));
    EXPECT_FALSE(r.account->problem());

    // Still no browser: the page stays offered, still no wait.
    r.account->openCheckoutAgain();
    ASSERT_EQ(r.opened.size(), 2u);
    EXPECT_EQ(r.opened[1], page);
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->unopenedCheckout(), page);

    // A browser takes it: the wait starts and the page is no longer offered.
    r.browserOpens = true;
    r.account->openCheckoutAgain();
    ASSERT_EQ(r.opened.size(), 3u);
    EXPECT_TRUE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->paymentDeadline(), r.rig.clock.now().addSecs(180));
    EXPECT_FALSE(r.account->unopenedCheckout());

    // The browser fails after all: a failure for another page changes nothing, this page's ends
    // the wait and offers the page again.
    r.account->checkoutPageFailed(QUrl(QStringLiteral("https://pay.example.com/other")));
    EXPECT_TRUE(r.account->waitingForPayment());
    r.account->checkoutPageFailed(page);
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->unopenedCheckout(), page);

    // Copying the address: on the clipboard, the wait starts, the address stays shown.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    r.account->copyCheckoutAddress();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->unopenedCheckout(), page);
    EXPECT_EQ(r.opened.size(), 3u);
    // The purchase arrives: the wait ends and the page is no longer offered.
    r.backend.settle();
    ASSERT_TRUE(spinUntil([&] { return !r.account->waitingForPayment(); }));
    EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
    EXPECT_FALSE(r.account->unopenedCheckout());
    // Gone for good: nothing is opened or copied any more.
    r.account->openCheckoutAgain();
    EXPECT_EQ(r.opened.size(), 3u);

    // Stopping forgets an unopened page too.
    r.browserOpens = false;
    ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false)).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    ASSERT_TRUE(r.account->unopenedCheckout());
    r.account->checkoutCancelled();
    EXPECT_FALSE(r.account->unopenedCheckout());
    EXPECT_FALSE(r.account->waitingForPayment());
}

TEST(CloudAccountCheckout, theWatchGivesUpAtItsDeadline)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ASSERT_EQ(run(r.account->checkout(offer("tier_lite", "tier", "lite"), std::nullopt, false)).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    r.rig.clock.advance(179);
    QTest::qWait(50);
    EXPECT_TRUE(r.account->waitingForPayment());
    r.rig.clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return !r.account->waitingForPayment(); }));
    EXPECT_EQ(r.account->problem(), QStringLiteral("We did not see the payment come through. If you were charged, it "
                                                   "arrives on its own — check again in a minute."));
    EXPECT_TRUE(r.sent("checkout_unconfirmed"));
    EXPECT_FALSE(r.sent("checkout_paid"));
    EXPECT_FALSE(r.account->purchaseUnderWay()) << "given up: every buy button is usable again";
}

// One purchase at a time: a second checkout while the first waits is refused and sends nothing;
// once the first is stopped a new one starts, and the stopped watch, noticing late, leaves the new
// watch's fields alone.
TEST(CloudAccountCheckout, aReplacedWatchLeavesTheNewWatchsFieldsAlone)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ASSERT_EQ(run(r.account->checkout(offer("tier_lite", "tier", "lite"), std::nullopt, false)).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    const QDateTime first = r.rig.clock.now().addSecs(180);
    r.rig.clock.advance(30);
    const auto refused = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false));
    EXPECT_EQ(refused.value->outcome, CloudAccount::CheckoutOutcome::refused);
    EXPECT_EQ(refused.value->message, QStringLiteral("Another purchase is still open. Pay for it or stop it first."));
    EXPECT_EQ(r.rig.cloud.count("functions/v1/api/checkout"), 1);
    EXPECT_EQ(r.account->paymentDeadline(), first);
    EXPECT_FALSE(r.account->problem());

    r.account->checkoutCancelled();
    ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false)).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    const QDateTime second = r.rig.clock.now().addSecs(180);
    // Let the first watch notice that it was stopped.
    const int before = r.rig.cloud.count("rest/v1/rpc/me");
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/me") > before + 4; }));
    EXPECT_TRUE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->paymentDeadline(), second);

    // Cancelling from the "cancel" return ends the current watch and tells analytics once.
    r.account->checkoutCancelled();
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_FALSE(r.account->paymentDeadline());
    r.backend.settle();
    QTest::qWait(100);
    EXPECT_FALSE(r.account->note());
    r.events.clear();
    r.account->checkoutCancelled();
    EXPECT_FALSE(r.sent("checkout_cancelled"));
}

// Whatever way of spending is pressed while another purchase starts (its request is with the
// backend) or is open (its payment awaited, or its page unopened), nothing is sent and the
// refusal says why; once the first is over, the same press goes through.
TEST(CloudAccountCheckout, onePurchaseAtATimeWhateverIsPressed)
{
    enum class Way { coinPack, gift, plan, giftCode, voucher };
    const struct {
        const char* name;
        Way way;
        QString path;
    } ways[] = {
        {"a coin pack", Way::coinPack, "functions/v1/api/checkout"},
        {"a gift", Way::gift, "functions/v1/api/checkout"},
        {"a pet's plan", Way::plan, "functions/v1/api/checkout"},
        {"a gift code", Way::giftCode, "rest/v1/rpc/redeem_gift"},
        {"a voucher", Way::voucher, "rest/v1/rpc/redeem_tier_voucher"},
    };
    enum class First { checkoutStarting, giftCodeStarting, waiting, unopened };
    const struct {
        const char* name;
        First first;
        QString refusal;
    } firsts[] = {
        {"a checkout starting", First::checkoutStarting, "Another purchase is starting. Wait a moment, then try again."},
        {"a gift code starting", First::giftCodeStarting, "Another purchase is starting. Wait a moment, then try again."},
        {"a payment awaited", First::waiting, "Another purchase is still open. Pay for it or stop it first."},
        {"a page no browser opened", First::unopened, "Another purchase is still open. Pay for it or stop it first."},
    };
    for (const auto& f : firsts) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(f.name) + ", then " + w.name);
            AccountRig r;
            PetFolder pets{r.userId()};
            r.backend.newUser.vouchers = 2;
            r.user().gifts = {QJsonObject{{"code", "GIFT-7"}, {"tier", "lite"}, {"status", "open"},
                                          {"created_at", "2025-03-01T12:00:00Z"}}};
            ASSERT_TRUE(r.signIn());
            const auto press = [&](const QString& origin) -> std::optional<QString> {
                switch (w.way) {
                case Way::coinPack:
                case Way::gift:
                case Way::plan: {
                    const CloudCatalogOffer o = w.way == Way::coinPack ? offer("coins_500", "coin_pack")
                                                : w.way == Way::gift   ? offer("gift_max", "gift", "max")
                                                                       : offer("tier_max", "tier", "max");
                    auto pet = w.way == Way::plan ? std::optional(pets.package("pet-b")) : std::nullopt;
                    const auto result = run(r.account->checkout(o, pet, true, origin));
                    if (result.value->outcome == CloudAccount::CheckoutOutcome::refused)
                        return result.value->message;
                    EXPECT_EQ(result.value->outcome, CloudAccount::CheckoutOutcome::started);
                    return std::nullopt;
                }
                case Way::giftCode:
                    return run(r.account->redeemGift(QStringLiteral("GIFT-7"), pets.package("pet-b"), origin)).value.value_or(std::nullopt);
                case Way::voucher:
                    return run(r.account->redeemVoucher(pets.package("pet-b"), origin)).value.value_or(std::nullopt);
                }
                return std::nullopt;
            };

            std::shared_ptr<Outcome<CloudAccount::Checkout>> startingCheckout;
            std::shared_ptr<Outcome<std::optional<QString>>> startingCode;
            switch (f.first) {
            case First::checkoutStarting:
                r.rig.cloud.script("functions/v1/api/checkout", {.hold = true, .times = 1});
                startingCheckout = start(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false, "purse"));
                ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
                break;
            case First::giftCodeStarting:
                r.rig.cloud.script("rest/v1/rpc/redeem_gift", {.hold = true, .times = 1});
                startingCode = start(r.account->redeemGift(QStringLiteral("NOPE"), pets.package("pet-a"), "plan:a"));
                ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
                break;
            case First::waiting:
            case First::unopened:
                r.browserOpens = f.first == First::waiting;
                ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false, "purse")).value->outcome,
                          CloudAccount::CheckoutOutcome::started);
                r.browserOpens = true;
                break;
            }
            EXPECT_TRUE(r.account->purchaseUnderWay());
            const int sent = r.rig.cloud.count(w.path);
            EXPECT_EQ(press("gifts"), f.refusal);
            EXPECT_EQ(press("gifts"), f.refusal);
            EXPECT_EQ(r.rig.cloud.count(w.path), sent) << "nothing was sent";
            EXPECT_EQ(r.opened.size(), f.first == First::waiting || f.first == First::unopened ? 1u : 0u);

            // The first ends (answered, or stopped): the same press goes through.
            r.rig.cloud.releaseHeld();
            if (startingCheckout) {
                ASSERT_TRUE(spinUntil([&] { return startingCheckout->finished; }));
            }
            if (startingCode) {
                ASSERT_TRUE(spinUntil([&] { return startingCode->finished; }));
            }
            r.account->checkoutCancelled();
            EXPECT_FALSE(r.account->purchaseUnderWay());
            EXPECT_EQ(press("gifts"), std::nullopt);
            EXPECT_EQ(r.rig.cloud.count(w.path), sent + 1);
        }
    }
}

// "Open Again" hands the open checkout's own page to the browser once more, for the view that
// started it only, and never asks the backend for another checkout; a page awaited gets its full
// time again, an unopened one starts its wait once a browser takes it.
TEST(CloudAccountCheckout, openAgainReopensTheOpenCheckoutOfItsOwnView)
{
    for (const bool browserFirst : {true, false}) {
        SCOPED_TRACE(browserFirst ? "the page was opened" : "no browser took the page");
        AccountRig r;
        PetFolder pets{r.userId()};
        ASSERT_TRUE(r.signIn());
        r.browserOpens = browserFirst;
        ASSERT_EQ(run(r.account->checkout(offer("tier_max", "tier", "max"), pets.package("pet-a"), false, "plan:a"))
                      .value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        ASSERT_EQ(r.opened.size(), 1u);
        r.browserOpens = true;
        r.rig.clock.advance(100);
        EXPECT_FALSE(r.account->reopenCheckout(QStringLiteral("plan:b")));
        EXPECT_FALSE(r.account->reopenCheckout(QStringLiteral("purse")));
        EXPECT_EQ(r.opened.size(), 1u);
        EXPECT_TRUE(r.account->reopenCheckout(QStringLiteral("plan:a")));
        ASSERT_EQ(r.opened.size(), 2u);
        EXPECT_EQ(r.opened[1], r.opened[0]);
        EXPECT_TRUE(r.account->waitingForPayment());
        EXPECT_EQ(r.account->paymentDeadline(), r.rig.clock.now().addSecs(180));
        EXPECT_FALSE(r.account->unopenedCheckout());
        EXPECT_EQ(r.rig.cloud.count("functions/v1/api/checkout"), 1);
        // The page stays at hand while it is awaited.
        EXPECT_EQ(r.account->pendingCheckout(), r.opened[0]);
    }
}

// A purchase ends visibly, however its page was reached: paid on a page no browser opened (typed
// by hand), or paid before the wait began (the address copied late), the payment ends the
// purchase with the success note, forgets the page, and the balance and the wallet history show
// it at once.
TEST(CloudAccountCheckout, aPaymentEndsThePurchaseWhenEverItsWaitBegan)
{
    for (const bool copiedLate : {false, true}) {
        SCOPED_TRACE(copiedLate ? "the address copied after the payment" : "paid without any wait");
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        ASSERT_TRUE(r.account->me());
        const qint64 before = r.account->me()->coins.balance;
        r.browserOpens = false;
        // The purse, whose button started it, stays on screen.
        r.account->setOriginShowing(QStringLiteral("purse"), true);
        ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false, "purse")).value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        ASSERT_TRUE(r.account->unopenedCheckout());
        const int histories = r.rig.cloud.count("rest/v1/rpc/wallet_history");
        r.backend.settle();
        if (copiedLate) {
            // A refresh of the page's own lands the coins before the address is copied.
            r.refresh();
            r.account->copyCheckoutAddress();
        }
        ASSERT_TRUE(spinUntil([&] { return !r.account->purchaseOpen(); }));
        EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
        EXPECT_TRUE(r.account->noteOfCheckout());
        EXPECT_FALSE(r.account->unopenedCheckout());
        EXPECT_FALSE(r.account->pendingCheckout());
        EXPECT_FALSE(r.account->problem());
        EXPECT_EQ(r.account->me()->coins.balance, before + 500);
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/wallet_history") > histories; }));
        ASSERT_TRUE(spinUntil([&] {
            const auto& lines = r.account->history();
            return std::any_of(lines.begin(), lines.end(), [](const CloudEntry& e) { return e.amount == 500; });
        }));
        EXPECT_TRUE(r.sent("checkout_paid"));
    }
}

// A checkout still starting when its user signs out belongs to that session: its answer opens no
// page and leaves no purchase open for whoever signs in next.
TEST(CloudAccountCheckout, aCheckoutAnsweredAfterASignOutOpensNothing)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.rig.cloud.script("functions/v1/api/checkout", {.hold = true, .times = 1});
    auto starting = start(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false, "purse"));
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.heldCount() == 1; }));
    run(r.account->signOut());
    EXPECT_FALSE(r.account->purchaseUnderWay());
    ASSERT_TRUE(r.signIn(QStringLiteral("dog@example.com")));
    r.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return starting->finished; }));
    EXPECT_TRUE(r.opened.empty());
    EXPECT_FALSE(r.account->purchaseUnderWay());
    EXPECT_FALSE(r.account->unopenedCheckout());
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_EQ(r.account->checkoutOrigin(), QString());
}

TEST(CloudAccountCheckout, deletingTheAccountSignsOutOnlyAfterTheBackendConfirmed)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.rig.cloud.script("functions/v1/api/account/delete", {.status = 500, .body = "{}", .times = 1});
    EXPECT_FALSE(run(r.account->deleteAccount()).value.value_or(true));
    EXPECT_EQ(r.account->problem(), CloudError::server("http_500").message());
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
    EXPECT_TRUE(run(r.account->deleteAccount()).value.value_or(false));
    EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
    EXPECT_FALSE(r.account->me());
    EXPECT_EQ(r.rig.cloud.count("functions/v1/api/account/delete"), 2);
}

// A checkout remembers the view that started it, and its sentences are its own: another
// operation's failure is not a purchase's, and signing out forgets where the last one began.
TEST(CloudAccountCheckout, aCheckoutKeepsItsOriginAndItsOwnSentences)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    EXPECT_EQ(r.account->checkoutOrigin(), QString());
    EXPECT_FALSE(r.account->purchaseOpen());

    r.browserOpens = false;
    auto started = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false, "purse"));
    ASSERT_EQ(started.value->outcome, CloudAccount::CheckoutOutcome::started);
    EXPECT_EQ(r.account->checkoutOrigin(), QStringLiteral("purse"));
    EXPECT_FALSE(r.account->waitingForPayment());
    EXPECT_TRUE(r.account->purchaseOpen()) << "its page waits to be opened";

    // Another operation fails: its sentence is no purchase's.
    r.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_profile"), {.status = 500, .body = "{}", .times = 1});
    EXPECT_FALSE(run(r.account->updateDisplayName(QStringLiteral("Mia"))).value.value_or(true));
    ASSERT_TRUE(r.account->problem());
    EXPECT_FALSE(r.account->problemOfCheckout());

    // Cancelled; then a checkout from the gifts that cannot start: its sentence is the gifts'.
    r.account->checkoutCancelled();
    EXPECT_FALSE(r.account->purchaseOpen());
    auto refused = run(r.account->checkout(offer("no_such_gift", "gift", "max"), std::nullopt, false, "gifts"));
    ASSERT_EQ(refused.value->outcome, CloudAccount::CheckoutOutcome::failed);
    EXPECT_EQ(r.account->checkoutOrigin(), QStringLiteral("gifts"));
    EXPECT_TRUE(r.account->problemOfCheckout());
    EXPECT_EQ(r.account->problem(), QStringLiteral("That isn't on sale right now."));

    run(r.account->signOut());
    EXPECT_EQ(r.account->checkoutOrigin(), QString());
    EXPECT_FALSE(r.account->purchaseOpen());
}

// A checkout the backend refuses for its session (401, with the gateway's words or none) says
// the session's sentence, never "on our side (JWT)", and the session is over here too.
TEST(CloudAccountCheckout, aRefusedSessionSaysTheSessionSentence)
{
    const QString sentence = QStringLiteral("You were signed out. Sign in again.");
    for (const QByteArray& body : {QByteArray(R"({"message":"JWT expired"})"), QByteArray("{}")}) {
        SCOPED_TRACE(body.toStdString());
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        r.rig.cloud.script(QStringLiteral("functions/v1/api/checkout"), {.status = 401, .body = body, .times = 1});
        const auto result = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, false));
        ASSERT_TRUE(result.value);
        EXPECT_EQ(result.value->outcome, CloudAccount::CheckoutOutcome::failed);
        EXPECT_EQ(result.value->message, sentence);
        EXPECT_EQ(r.account->problem(), sentence);
        EXPECT_EQ(r.account->state(), CloudAccount::State::signedOut);
        EXPECT_FALSE(r.rig.client->stored());
        EXPECT_TRUE(r.opened.empty());
    }
}

// A purchase is settled only by the evidence of its own offer: a coin pack by a new wallet line of
// its coins, a plan by its own pet's tier becoming the bought one, a gift by a new gift of its
// plan. What else arrives meanwhile (bought on another device, or before the checkout began)
// leaves it open, and its next press makes no second checkout.
TEST(CloudAccountCheckout, aPurchaseSettlesOnlyOnTheEvidenceOfItsOffer)
{
    using Evidence = std::function<void(AccountRig&)>;
    const auto line = [](qint64 coins) {
        return Evidence([coins](AccountRig& r) { r.backend.moveCoins(r.userId(), coins, QStringLiteral("purchase")); });
    };
    const auto tier = [](const char* pet, const char* plan) {
        return Evidence([pet, plan](AccountRig& r) { r.user().pets[QString::fromLatin1(pet)] = QString::fromLatin1(plan); });
    };
    const auto gift = [](const char* code, const char* plan) {
        return Evidence([code, plan](AccountRig& r) {
            r.user().gifts.push_back(QJsonObject{{"code", code}, {"tier", plan}, {"status", "open"},
                                                 {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        });
    };
    const Evidence nothing = [](AccountRig&) {};
    struct Case {
        const char* name;
        CloudCatalogOffer offer;
        bool withPet;
        Evidence before;   // before the checkout begins
        Evidence meanwhile; // while it is open: never its evidence
        Evidence own;       // its own evidence
    };
    const Case cases[] = {
        {.name = "another pack's line", .offer = offer("coins_500", "coin_pack"), .withPet = false, .before = nothing,
         .meanwhile = line(100), .own = line(500)},
        {.name = "a line of the pack's coins written before", .offer = offer("coins_500", "coin_pack"), .withPet = false,
         .before = line(500), .meanwhile = line(120), .own = line(500)},
        {.name = "another pet's plan", .offer = offer("tier_max", "tier", "max"), .withPet = true,
         .before = tier("pet-b", "lite"), .meanwhile = tier("pet-b", "max"), .own = tier("pet-a", "max")},
        {.name = "another plan on the pet", .offer = offer("tier_max", "tier", "max"), .withPet = true,
         .before = nothing, .meanwhile = tier("pet-a", "lite"), .own = tier("pet-a", "max")},
        {.name = "a gift of another plan", .offer = offer("gift_max", "gift", "max"), .withPet = false,
         .before = nothing, .meanwhile = gift("GIFT-L", "lite"), .own = gift("GIFT-M", "max")},
        {.name = "a gift of the plan bought before", .offer = offer("gift_max", "gift", "max"), .withPet = false,
         .before = gift("GIFT-OLD", "max"), .meanwhile = gift("GIFT-L", "lite"), .own = gift("GIFT-M", "max")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        PetFolder pets{r.userId()};
        ASSERT_TRUE(r.signIn());
        c.before(r);
        r.refresh();
        ASSERT_EQ(run(r.account->checkout(c.offer, c.withPet ? std::optional(pets.package("pet-a")) : std::nullopt, true,
                                          QStringLiteral("purse")))
                      .value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        EXPECT_FALSE(r.account->checkoutWaitReason());
        c.meanwhile(r);
        const int before = r.rig.cloud.count("rest/v1/rpc/me");
        ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/me") > before + 3; }));
        EXPECT_TRUE(r.account->waitingForPayment()) << "settled by what is not its own";
        // The purchase line says why it still waits.
        EXPECT_EQ(r.account->checkoutWaitReason(),
                  QStringLiteral("Another purchase arrived, not this one. This one still waits for its payment."));
        EXPECT_FALSE(r.account->note());
        EXPECT_FALSE(r.sent("checkout_paid"));
        // The next press makes no second checkout.
        EXPECT_EQ(run(r.account->checkout(c.offer, std::nullopt, true, QStringLiteral("purse"))).value->outcome,
                  CloudAccount::CheckoutOutcome::refused);
        EXPECT_EQ(r.rig.cloud.count("functions/v1/api/checkout"), 1);

        c.own(r);
        ASSERT_TRUE(spinUntil([&] { return !r.account->waitingForPayment(); }));
        EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
        EXPECT_TRUE(r.sent("checkout_paid"));
        EXPECT_FALSE(r.account->purchaseOpen());
        EXPECT_FALSE(r.account->checkoutWaitReason());
    }
}

// One wallet line settles one pack: a pack whose wallet could not be read when it began does not
// take the line that settled the pack before it.
TEST(CloudAccountCheckout, oneLineSettlesOnePack)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, "purse")).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    r.backend.settle();
    ASSERT_TRUE(spinUntil([&] { return !r.account->purchaseOpen(); }));
    ASSERT_TRUE(r.sent("checkout_paid"));
    r.events.clear();

    // The wallet cannot be read as the second pack begins: its line is told by its time, and the
    // first pack's line, written moments ago, is not its.
    r.rig.cloud.script("rest/v1/rpc/wallet_history", {.status = 500, .body = "{}", .times = 1});
    ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, "purse")).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    const int before = r.rig.cloud.count("rest/v1/rpc/me");
    ASSERT_TRUE(spinUntil([&] { return r.rig.cloud.count("rest/v1/rpc/me") > before + 3; }));
    EXPECT_TRUE(r.account->waitingForPayment());
    EXPECT_FALSE(r.sent("checkout_paid"));
    r.backend.settle();
    ASSERT_TRUE(spinUntil([&] { return !r.account->purchaseOpen(); }));
    EXPECT_TRUE(r.sent("checkout_paid"));
}

// An open purchase is its person's: it stays with them across their sign-out (and another
// person's time here), comes back when they sign in, offered to open again or to stop, and their
// next press makes no second checkout. Paid meanwhile, it settles at their sign-in, once.
TEST(CloudAccountCheckout, anOpenPurchaseComesBackWithItsPerson)
{
    for (const bool paidWhileAway : {false, true}) {
        SCOPED_TRACE(paidWhileAway ? "paid while away" : "still unpaid");
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        ASSERT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, "purse")).value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        const QUrl page = r.opened.at(0);
        run(r.account->signOut());
        EXPECT_FALSE(r.account->purchaseOpen());

        // Another person's time here: nothing of it shows, and their press is their own.
        ASSERT_TRUE(r.signIn(QStringLiteral("dog@example.com")));
        EXPECT_FALSE(r.account->purchaseOpen());
        EXPECT_FALSE(r.account->checkoutResumed());
        r.browserOpens = false;
        ASSERT_EQ(run(r.account->checkout(offer("gift_max", "gift", "max"), std::nullopt, true, "gifts")).value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        r.account->checkoutCancelled();
        run(r.account->signOut());
        r.browserOpens = true;
        const int checkouts = r.rig.cloud.count("functions/v1/api/checkout");
        if (paidWhileAway)
            r.backend.settle();

        r.events.clear();
        ASSERT_TRUE(r.signIn());
        if (paidWhileAway) {
            ASSERT_TRUE(spinUntil([&] { return r.sent("checkout_paid"); }));
            EXPECT_FALSE(r.account->purchaseOpen());
            EXPECT_EQ(r.account->note(), QStringLiteral("It's here. Thank you!"));
            run(r.account->signOut());
            ASSERT_TRUE(r.signIn());
            EXPECT_FALSE(r.account->purchaseOpen()) << "a paid purchase came back";
            continue;
        }
        ASSERT_TRUE(r.account->purchaseOpen());
        EXPECT_TRUE(r.account->checkoutResumed());
        EXPECT_EQ(r.account->checkoutOrigin(), QStringLiteral("purse"));
        EXPECT_EQ(r.account->pendingCheckout(), page);
        EXPECT_EQ(run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, "purse")).value->outcome,
                  CloudAccount::CheckoutOutcome::refused);
        EXPECT_EQ(r.rig.cloud.count("functions/v1/api/checkout"), checkouts) << "one press, a second payable checkout";

        // Open Checkout Again: the same page, and its payment awaited.
        const size_t opened = r.opened.size();
        EXPECT_TRUE(r.account->reopenCheckout(QStringLiteral("purse")));
        ASSERT_EQ(r.opened.size(), opened + 1);
        EXPECT_EQ(r.opened.back(), page);
        EXPECT_TRUE(r.account->waitingForPayment());
        r.backend.settle();
        ASSERT_TRUE(spinUntil([&] { return !r.account->purchaseOpen(); }));
        r.refresh();
        ASSERT_TRUE(r.account->me());
        EXPECT_EQ(r.account->me()->coins.balance, 500) << "one pack, one pack's coins";
    }
}

// A person with a plan and a gift from before leaves an open purchase and signs in again: with
// nothing bought meanwhile its line says nothing of another purchase, however often the account is
// looked at; something else bought afterwards is told, and the purchase still waits.
TEST(CloudAccountCheckout, aPurchaseBroughtBackSpeaksOfAnotherOnlyWhenOneArrived)
{
    struct Case {
        const char* name;
        CloudCatalogOffer offer;
        bool withPet;
    };
    const Case cases[] = {
        {"a coin pack", offer("coins_500", "coin_pack"), false},
        {"a plan for a pet", offer("tier_max", "tier", "max"), true},
        {"a gift", offer("gift_max", "gift", "max"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        PetFolder pets{r.userId()};
        ASSERT_TRUE(r.signIn());
        r.user().pets[QStringLiteral("pet-b")] = QStringLiteral("lite");
        r.user().gifts.push_back(QJsonObject{{"code", "GIFT-OLD"}, {"tier", "max"}, {"status", "open"},
                                             {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        r.refresh();
        ASSERT_EQ(run(r.account->checkout(c.offer, c.withPet ? std::optional(pets.package("pet-a")) : std::nullopt, true,
                                          QStringLiteral("purse")))
                      .value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        run(r.account->signOut());

        ASSERT_TRUE(r.signIn());
        ASSERT_TRUE(r.account->purchaseOpen());
        ASSERT_TRUE(r.account->checkoutResumed());
        const int looked = r.rig.cloud.count("rest/v1/rpc/me");
        r.refresh();
        r.refresh();
        ASSERT_GT(r.rig.cloud.count("rest/v1/rpc/me"), looked);
        EXPECT_FALSE(r.account->checkoutWaitReason()) << qPrintable(r.account->checkoutWaitReason().value_or(QString()));
        EXPECT_TRUE(r.account->purchaseOpen());

        r.user().pets[QStringLiteral("pet-b")] = QStringLiteral("max");
        r.refresh();
        EXPECT_EQ(r.account->checkoutWaitReason(),
                  QStringLiteral("Another purchase arrived, not this one. This one still waits for its payment."));
        EXPECT_TRUE(r.account->purchaseOpen());
        EXPECT_FALSE(r.sent("checkout_paid"));
    }
}

// Stop It forgets the open purchase for good: it does not come back at the next sign-in.
TEST(CloudAccountCheckout, aStoppedPurchaseDoesNotComeBack)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ASSERT_EQ(run(r.account->checkout(offer("tier_max", "tier", "max"), std::nullopt, true, "purse")).value->outcome,
              CloudAccount::CheckoutOutcome::started);
    run(r.account->signOut());
    ASSERT_TRUE(r.signIn());
    ASSERT_TRUE(r.account->purchaseOpen());
    r.account->checkoutCancelled();
    EXPECT_FALSE(r.account->purchaseOpen());
    run(r.account->signOut());
    ASSERT_TRUE(r.signIn());
    EXPECT_FALSE(r.account->purchaseOpen());
    EXPECT_EQ(run(r.account->checkout(offer("tier_max", "tier", "max"), std::nullopt, true, "purse")).value->outcome,
              CloudAccount::CheckoutOutcome::started);
}

// A coin pack paid after its person pressed Stop It: nothing is settled or thanked for any more,
// but when the history shows the pack's line, the balance beside it shows the pack's coins too,
// without leaving the page. (The control: a history that brings no new line reads nothing more.)
TEST(CloudAccountCheckout, aPackPaidAfterItsWaitWasStoppedMovesTheBalanceBesideItsHistory)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.backend.moveCoins(r.userId(), 250, QStringLiteral("signup_bonus"), QDateTime::currentDateTimeUtc().addDays(-1));
    r.refresh();
    run(r.account->loadHistory());
    ASSERT_TRUE(r.account->me());
    ASSERT_FALSE(r.account->history().empty());
    const qint64 before = r.account->me()->coins.balance;

    // The history loads again with nothing new: the balance is not asked for again.
    const int looked = r.rig.cloud.count("rest/v1/rpc/me");
    run(r.account->loadHistory());
    EXPECT_EQ(r.rig.cloud.count("rest/v1/rpc/me"), looked);

    const auto started = run(r.account->checkout(offer("coins_500", "coin_pack"), std::nullopt, true, QStringLiteral("purse")));
    ASSERT_TRUE(started.value);
    ASSERT_EQ(started.value->outcome, CloudAccount::CheckoutOutcome::started);
    r.account->checkoutCancelled(); // Stop It
    ASSERT_FALSE(r.account->purchaseOpen());
    // The stopped watch's last look, if one was under way, is over before the pack is paid.
    ASSERT_TRUE(spinUntil([&] { return !r.account->refreshing(); }));
    const int settledAt = r.rig.cloud.count("rest/v1/rpc/me");

    r.backend.settle();
    run(r.account->loadHistory()); // the history panel comes on screen again
    const auto& lines = r.account->history();
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const CloudEntry& line) {
        return line.reason == QStringLiteral("purchase") && line.amount == 500;
    })) << "the history shows the pack";
    EXPECT_TRUE(spinUntil([&] { return r.account->me()->coins.balance == before + 500; }))
        << "the balance beside the history: " << r.account->me()->coins.balance;
    EXPECT_GT(r.rig.cloud.count("rest/v1/rpc/me"), settledAt) << "read again, by the history";
    EXPECT_FALSE(r.account->note()) << "a stopped purchase is not thanked for";
    EXPECT_FALSE(r.sent("checkout_paid"));
}
