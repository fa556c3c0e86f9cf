// The teach screen's decisions for one pet, over a Studio and Shelf on a temporary folder, a
// forge with a small profile (three packs of one move each; the plans are the bundles lite,
// standard and max) and an account store on the fake backend at 127.0.0.1: which page shows, the
// ticks and their reset, the estimate, the problem and the gate, training, buying a plan, gift
// codes and vouchers, and the moves-coming-soon wish.
#include "TeachFixture.h"

#include "FakeGenerationBackend.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace teachtest;
using TarvelKit::ObjectID;

// ---- pages ----

TEST(TeachModel, PageByPackageProfileDemoSpeciesAndPlan)
{
    // Rows are ordered so that each one isolates a rule. The second row also turns demo mode on,
    // so it proves that a profile that can't be read wins over demo mode. The fourth repeats the
    // dog of the third with demo mode on and no plan: it lands on "training", so demo mode lifts
    // both the species limit and the need for a plan.
    const struct {
        const char* name;
        bool installed;
        bool profileFails;
        bool demo;
        QString species;
        // std::nullopt means signed in with no plan for the pet, which is not the same as signed
        // out; GateOfTheTeachOffer covers the signed-out case.
        std::optional<QString> tier;
        QString page;
        QString title;
    } cases[] = {
        {"no package", false, false, false, "cat", std::nullopt, "none", ""},
        {"unreadable profile", true, true, true, "cat", std::nullopt, "none", ""},
        {"a species without moves", true, false, false, "dog", "lite", "comingSoon", "Miso's Moves Are Still in Training"},
        {"demo mode teaches any species", true, false, true, "dog", std::nullopt, "training", "Choose Training for Miso"},
        {"a plan", true, false, false, "cat", "lite", "training", "Choose Training for Miso"},
        {"no plan yet", true, false, false, "cat", std::nullopt, "plan", "Choose a Plan for Miso"},
    };
    for (const auto& c : cases) {
        TeachRig t;
        t.profileFails = c.profileFails;
        t.setDemo(c.demo);
        // Only the "no package" row keeps this id. The screen is then built for a pet the shelf
        // doesn't hold and has to answer "none" with an empty title.
        ObjectID id(QStringLiteral("me/miso"));
        if (c.installed)
            id = t.install({.species = c.species, .cloudId = QStringLiteral("pet-1")});
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        const auto screen = t.screen(id);
        EXPECT_EQ(screen->page(), c.page) << c.name;
        EXPECT_EQ(screen->title(), c.title) << c.name;
    }
}

// An unreadable profile keeps the way back and says why; a pet removed meanwhile keeps the way back.
TEST(TeachModel, NothingToShowKeepsTheWayBackAndTheProfilesSentence)
{
    TeachRig t;
    t.profileFails = true;
    const ObjectID id = t.install();
    // The route starts on the teach screen so that the later() check below sees a real move to the
    // workbench.
    t.rig.studio->setRoute(StudioRoute::teach(id));
    const auto screen = t.screen(id);
    EXPECT_EQ(screen->page(), QStringLiteral("none"));
    EXPECT_EQ(screen->failure(),
              QStringLiteral("The settings for making pets could not be read. Reinstall TarvelPet to restore them."));
    // The page has no training or plan content, so the lead line carries the failure. After an
    // uninstall the same page has an empty lead, which is how the two causes of "none" differ.
    EXPECT_EQ(screen->lead(), screen->failure());
    EXPECT_FALSE(screen->startEnabled());
    // Called although startEnabled() is false: startTraining() has to refuse by itself and can't
    // rely on a disabled button. The absent job shows that it did.
    screen->startTraining();
    EXPECT_FALSE(t.forge->job(id).has_value());
    screen->later();
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));

    // The profile is readable for the second half, so a "none" page there can only come from the
    // missing package. The route goes back to teach because later() has just left it.
    t.profileFails = false;
    t.rig.studio->setRoute(StudioRoute::teach(id));
    // A new screen, since the first one was built while the profile failed.
    const auto again = t.screen(id);
    EXPECT_EQ(again->failure(), QString());
    // The pet goes away under a living screen. The page is polled rather than read at once,
    // because the change reaches the screen through the event loop.
    t.rig.shelf->uninstall(id);
    ASSERT_TRUE(t.rig.wait([&] { return again->page() == u"none"; }));
    EXPECT_EQ(again->lead(), QString());
    again->later();
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}

// ---- ticks ----

TEST(TeachModel, ChosenAreThePlansPacksOrTheEssentialsMinusLearned)
{
    // Expected ticks are the packs the plan covers, minus packs whose move is already learned.
    // Traced for the last row: max covers basics, play and tricks; "pounce" is the move of play,
    // so basics and tricks remain. With "purr" learned, the demo row loses its only essential pack
    // and nothing is ticked. Since a pack holds one move here, the tile count can be computed as 3
    // minus the number of learned moves.
    const struct {
        const char* name;
        bool demo;
        std::optional<QString> tier;
        QStringList learnedMoves;
        QStringList chosen;
    } cases[] = {
        {"demo without rights: the essentials", true, std::nullopt, {}, {"basics"}},
        {"demo, essentials learned", true, std::nullopt, {"purr"}, {}},
        {"lite", false, "lite", {}, {"basics"}},
        {"max", false, "max", {}, {"basics", "play", "tricks"}},
        {"max, one learned", false, "max", {"pounce"}, {"basics", "tricks"}},
    };
    for (const auto& c : cases) {
        TeachRig t;
        t.setDemo(c.demo);
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1"), .learnedMoves = c.learnedMoves});
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        const auto screen = t.screen(id);
        EXPECT_EQ(screen->chosenIds(), c.chosen) << c.name;
        // A learned pack has no tile to tick.
        EXPECT_EQ(screen->trainingTiles().size(), 3 - c.learnedMoves.size()) << c.name;
    }
}

TEST(TeachModel, TicksResetOnAChangeOfTierOnly)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), QStringLiteral("lite"));
    const auto screen = t.screen(id);
    ASSERT_EQ(screen->chosenIds(), QStringList{QStringLiteral("basics")});
    // Unticking basics and ticking play gives a choice that no plan's reset would produce, so a
    // reset that happened by mistake would show. Play lies outside lite and can still be ticked;
    // the gate, not toggle(), deals with that.
    screen->toggle(QStringLiteral("basics"));
    screen->toggle(QStringLiteral("play"));
    EXPECT_EQ(screen->chosenIds(), QStringList{QStringLiteral("play")});

    // The same plan again: the user's ticks stay.
    t.cloud.refresh();
    // refresh() delivers the same tier again. If the reset ran on each account update instead of
    // on a change of tier, this would read "basics" and the user's choice would be lost.
    EXPECT_EQ(screen->chosenIds(), QStringList{QStringLiteral("play")});

    // The plan grows: the new plan's packs are ticked.
    t.cloud.user().pets[QStringLiteral("pet-1")] = QStringLiteral("max");
    t.cloud.refresh();
    // The reset replaces the ticks and doesn't merge with them: basics, which the user had
    // unticked, is ticked again.
    EXPECT_EQ(screen->chosenIds(), (QStringList{"basics", "play", "tricks"}));
    EXPECT_EQ(screen->planBoxTitle(), QStringLiteral("Max plan"));
}

// ---- estimate, problem, gate ----

TEST(TeachModel, MinutesRoundHalvesAwayFromZeroAndAreAtLeastOne)
{
    // The pairs sit on both sides of each half minute: 89 s is 1.48 min and gives 1, while 90 s is
    // exactly 1.5 and gives 2. 150 s is 2.5 min and must give 3; rounding halves to the even
    // number would give 2. From 0 to 29 s the rounded value is 0, which the lower limit lifts to
    // 1.
    const std::pair<double, int> cases[] = {{0, 1}, {10, 1}, {29, 1}, {30, 1}, {89, 1}, {90, 2}, {149, 2},
                                            {150, 3}, {180, 3}, {330, 6}};
    for (const auto& [seconds, minutes] : cases)
        EXPECT_EQ(TeachModel::minutesFor(seconds), minutes) << seconds;
}

// The text has to be worked out again after each toggle. With three packs ticked the time is 30 +
// 150 = 180 s, which minutesFor() turns into 3.
TEST(TeachModel, CountAndEstimateFollowTheTicks)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), QStringLiteral("max"));
    const auto screen = t.screen(id);
    // Poses to draw (30 s) and one group of three moves (150 s).
    EXPECT_EQ(screen->countText(), QStringLiteral("3 chosen · about 3 min"));
    EXPECT_TRUE(screen->startEnabled());
    // Toggling each ticked pack once clears the whole choice. An empty choice disables the start
    // but is not a matter of plans, so no gate title replaces the button.
    for (const char* pack : {"basics", "play", "tricks"})
        screen->toggle(QString::fromLatin1(pack));
    EXPECT_EQ(screen->countText(), QStringLiteral("Nothing chosen"));
    EXPECT_FALSE(screen->startEnabled());
    EXPECT_EQ(screen->gateTitle(), QString()); // Start Training shows, disabled

    TeachRig demo;
    demo.setDemo(true);
    // No sign-in on this rig: demo mode needs neither an account nor a plan, and its one ticked
    // pack is the essentials.
    const auto demoScreen = demo.screen(demo.install({.demoPet = true}));
    EXPECT_EQ(demoScreen->countText(), QStringLiteral("1 chosen · about 1 min"));
    EXPECT_EQ(demoScreen->note(), QStringLiteral("Demo mode: no model is called and nothing is charged."));
}

// The order matters because a pet can have several problems at once and the screen shows one. The
// first two rows set olderStyle as well, and still expect the sentence about demo mode: drawing
// the pet again would not let it learn while the mode and the pet don't match.
TEST(TeachModel, ADemoMismatchComesBeforeAnOlderStyle)
{
    const struct {
        const char* name;
        bool demo;
        bool demoPet;
        bool olderStyle;
        QString problem;
        QString note; // as the problem when empty
    } cases[] = {
        {"demo mode, a real pet", true, false, true,
         "Demo mode is on, so only demo pets learn here. Turn it off in Settings to teach this pet for real."},
        // No plan is sold for a demo pet: the note also says how a pet learns for real.
        {"a demo pet, drawn in an older style", false, true, true,
         "This is a demo pet. It only learns in demo mode, which you can turn on in Settings.",
         "This is a demo pet. It only learns in demo mode, which you can turn on in Settings. "
         "To teach a pet for real, make one from your photos."},
        {"an older style", false, false, true, "This pet was drawn in an older style. Draw it again to teach it new moves."},
        {"neither", false, false, false, ""},
    };
    for (const auto& c : cases) {
        TeachRig t;
        t.setDemo(c.demo);
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1"), .demoPet = c.demoPet, .olderStyle = c.olderStyle});
        // Max covers the three packs, so no plan gate can interfere and startEnabled() depends on
        // the problem alone.
        t.signInWithPlan(QStringLiteral("pet-1"), QStringLiteral("max"));
        const auto screen = t.screen(id);
        // problem() is empty when nothing is wrong; value_or turns that into the empty string the
        // last row expects.
        EXPECT_EQ(screen->problem().value_or(QString()), c.problem) << c.name;
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(screen->note(), c.note.isEmpty() ? c.problem : c.note) << c.name;
        }
        EXPECT_EQ(screen->startEnabled(), c.problem.isEmpty()) << c.name;
    }
}

// The gate follows from comparing the ticks with the pet's plan. In the second row the reset ticks
// basics, the toggle adds play, and lite covers only basics: the start is disabled, a gate title
// appears and the note names the plan that brings play.
TEST(TeachModel, GateOfTheTeachOffer)
{
    const struct {
        const char* name;
        QString tier;
        // Applied with toggle(), so naming a pack that the reset has already ticked would untick
        // it.
        QStringList ticks; // toggled after the reset
        QString gate;
        QString note;
        bool start;
    } cases[] = {
        {"covered", "lite", {}, "", "Included in its Lite plan.", true},
        {"a pack outside the plan", "lite", {"play"}, "Choose a Plan", "That comes with Standard. Upgrade its plan to teach it.",
         false},
        {"max covers all", "max", {}, "", "Included in its Max plan.", true},
    };
    for (const auto& c : cases) {
        TeachRig t;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        t.rig.studio->setRoute(StudioRoute::teach(id));
        const auto screen = t.screen(id);
        for (const QString& pack : c.ticks)
            screen->toggle(pack);
        EXPECT_EQ(screen->gateTitle(), c.gate) << c.name;
        EXPECT_EQ(screen->note(), c.note) << c.name;
        EXPECT_EQ(screen->startEnabled(), c.start) << c.name;
        // Only a row with a gate title has a gate to press.
        if (!c.gate.isEmpty()) {
            screen->pressGate(); // the plan box carries the upgrade: the screen stays
            EXPECT_EQ(t.rig.studio->route(), StudioRoute::teach(id)) << c.name;
        }
    }

    // Signed out: the plan page offers "Open Account" instead of Buy.
    TeachRig out;
    // This rig never signs in. The page is still "plan", but blocker() gives a reason and
    // buyTitle() is empty, so the page has no Buy button.
    const auto screen = out.screen(out.install({.cloudId = QStringLiteral("pet-1")}));
    EXPECT_EQ(screen->page(), QStringLiteral("plan"));
    EXPECT_NE(screen->blocker(), QString());
    EXPECT_EQ(screen->buyTitle(), QString());
}

// The ticks match what lite covers, so choices() passes on the bundle "bundle:lite" and not a list
// of single packs. The forge's job must carry that same value, or the pet would be taught
// something other than what was chosen.
TEST(TeachModel, StartTrainingTeachesTheChoicesAndOpensTheWorkbench)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), QStringLiteral("lite"));
    // Set to teach first, so that the final route check proves startTraining() did the move.
    t.rig.studio->setRoute(StudioRoute::teach(id));
    const auto screen = t.screen(id);
    EXPECT_EQ(screen->choices(), QStringList{QStringLiteral("bundle:lite")});
    // The job may run to its end at once: what the forge published first is what counts.
    std::optional<QStringList> taught;
    // Connected before startTraining(), because jobsChanged may already fire inside that call. The
    // test for an empty "taught" keeps the first job seen and ignores later signals about it.
    QObject::connect(t.forge.get(), &PetForge::jobsChanged, [&] {
        if (const auto job = t.forge->job(id); job && !taught)
            taught = job->packs;
    });
    screen->startTraining();
    EXPECT_EQ(taught, QStringList{QStringLiteral("bundle:lite")});
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}

// ---- buying a plan ----

TEST(TeachModel, ConsentInGreatBritainFromTheStart)
{
    TeachRig t;
    // Set before the screen is made, so the region is known from its first state on.
    t.regionGB = true;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    const auto screen = t.screen(id);
    screen->setPlan(QStringLiteral("lite"));
    // The box is due before any request is sent. The next test is its counterpart, where the box
    // appears only after the server asks for it.
    EXPECT_TRUE(screen->askConsent());
    EXPECT_TRUE(screen->buyTitle().startsWith(QStringLiteral("Buy Lite · "))) << screen->buyTitle().toStdString();
    EXPECT_FALSE(screen->buyEnabled());
    // Pressed in spite of the disabled button: buy() itself must hold back without consent, so no
    // checkout request may be counted.
    screen->buy();
    EXPECT_EQ(t.requestsTo(QStringLiteral("checkout")), 0);
    screen->setConsent(true);
    // Ticking consent is the only thing that changed, so it was the only thing holding the
    // purchase back.
    EXPECT_TRUE(screen->buyEnabled());
}

// Here the region doesn't call for consent, so the first press goes through to the server, is
// refused, and the refusal turns askConsent() on. The button then stays disabled until the box is
// ticked.
TEST(TeachModel, ConsentRequiredByTheServerShowsTheBoxAndItsText)
{
    TeachRig t;
    // The rule is set on the backend alone; the screen can't know it before its first attempt,
    // which is why askConsent() is still false after setPlan().
    t.cloud.backend.requireConsent = true;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    const auto screen = t.screen(id);
    screen->setPlan(QStringLiteral("max"));
    EXPECT_FALSE(screen->askConsent());
    screen->buy();
    // qWaitFor runs the event loop and returns as soon as the condition holds. The 60000 ms is an
    // upper limit, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->askConsent(); }, 60000));
    EXPECT_EQ(t.cloud.account->problem().value_or(QString()), QStringLiteral("Tick the box above to agree, then buy again."));
    EXPECT_FALSE(screen->buyEnabled());
    // A refused checkout has no page to show, so nothing was handed to the browser.
    EXPECT_TRUE(t.cloud.opened.empty());
}

// Follows one purchase through its stages: the preselected plan, buy(), the wait for payment, the
// payment itself, and then the account update that changes the page and resets the ticks.
TEST(TeachModel, APurchaseTurnsThePlanPageIntoTrainingWithThePlansPacks)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    const auto screen = t.screen(id);
    ASSERT_EQ(screen->page(), QStringLiteral("plan"));
    // The catalog sells no "standard" plan: the first plan it sells is preselected, with its price.
    EXPECT_EQ(screen->plan(), QStringLiteral("lite"));
    EXPECT_TRUE(screen->buyTitle().startsWith(QStringLiteral("Buy Lite · "))) << screen->buyTitle().toStdString();
    screen->setPlan(QStringLiteral("max"));
    // planPacks() follows the plan selected on the card, while the pet itself has no plan yet.
    EXPECT_EQ(screen->planPacks(), (QStringList{"basics", "play", "tricks"}));
    screen->buy();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.cloud.account->waitingForPayment(); }, 60000));
    EXPECT_EQ(screen->buyTitle(), QStringLiteral("Open Checkout Again"));
    // The fake backend holds the checkout until settle(), so the waiting state can be examined.
    // The held entry must name this pet, or the plan would go to another one.
    ASSERT_EQ(t.cloud.backend.held().size(), 1u);
    EXPECT_EQ(t.cloud.backend.held()[0].petId, QStringLiteral("pet-1"));
    // settle() completes the payment on the backend only. The app finds out when its next timed
    // check runs.
    t.cloud.backend.settle();
    // The timers are manual, so the test doesn't sit through real intervals. Those without a
    // callback set are passed over, as they have nothing to run.
    for (ManualAccountTimer* timer : t.cloud.timers)
        if (timer->fire)
            timer->fireNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->page() == u"training"; }, 60000));
    // Going from no plan to max counts as a change of tier, so the ticks are set to the packs of
    // the plan just bought.
    EXPECT_EQ(screen->chosenIds(), (QStringList{"basics", "play", "tricks"}));
}

// A catalog that sells no plan at all: no card comes chosen, and there is nothing to buy.
TEST(TeachModel, NoPlanComesChosenWhenTheCatalogSellsNone)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    // Scripted before signing in, because the catalog is already loaded once signInWithPlan()
    // returns. An empty "offers" list is a valid answer, not a failed request.
    t.cloud.rig.cloud.script(QStringLiteral("rest/v1/rpc/catalog"),
                             {.status = 200, .body = R"({"coin_packs": [], "features": {"tools": true}, "free_looks_per_account": 1, "offers": []})"});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    // Makes sure that a catalog arrived. Without this check, an empty plan() could simply mean
    // that the catalog wasn't there yet.
    ASSERT_TRUE(t.cloud.account->catalog());
    const auto screen = t.screen(id);
    ASSERT_EQ(screen->page(), QStringLiteral("plan"));
    EXPECT_EQ(screen->plan(), QString());
    EXPECT_EQ(screen->buyTitle(), QString());
    EXPECT_FALSE(screen->buyEnabled());
}

// Buy pressed twice before the backend answers makes one checkout. While it is open the button
// reads "Open Checkout Again" and opens that checkout's page again, never a new checkout, whether
// or not a browser took the page the first time.
TEST(TeachModel, OpenCheckoutAgainReopensThePendingCheckout)
{
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "a browser took the page" : "no browser took the page");
        TeachRig t;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
        const auto screen = t.screen(id);
        screen->setPlan(QStringLiteral("lite"));
        // Decides whether the first attempt to open the page succeeds. The pending checkout must
        // survive in both cases, or a user whose browser failed to open would have no way back to
        // it.
        t.cloud.browserOpens = browser;
        screen->buy();
        EXPECT_FALSE(screen->buyEnabled()) << "no second press while the first is starting";
        // The second press comes before the event loop has run, so the first request can't have
        // been answered. It must be dropped here; the request count at the end confirms it.
        screen->buy();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.cloud.account->purchaseOpen(); }, 60000));
        // The attempt is recorded even when no browser takes the page, so the count is 1 in both
        // runs.
        ASSERT_EQ(t.cloud.opened.size(), 1u);
        EXPECT_EQ(screen->buyTitle(), QStringLiteral("Open Checkout Again"));
        EXPECT_TRUE(screen->buyEnabled());
        t.cloud.browserOpens = true;
        // Two presses open the page twice, which makes 1 + 2 = 3 entries. Unlike the first press,
        // these don't block each other, because they only open a known page.
        screen->buy();
        screen->buy();
        ASSERT_EQ(t.cloud.opened.size(), 3u);
        EXPECT_EQ(t.cloud.opened[1], t.cloud.opened[0]);
        EXPECT_EQ(t.cloud.opened[2], t.cloud.opened[0]);
        EXPECT_TRUE(t.cloud.account->waitingForPayment());
        // Gives a stray second request time to arrive before the count; without the pause the
        // check could pass too early.
        QTest::qWait(50);
        EXPECT_EQ(t.requestsTo(QStringLiteral("checkout")), 1);
        EXPECT_EQ(t.cloud.backend.held().size(), 1u);
    }
}

// While a purchase begun elsewhere (the purse's) is open, nothing on the pet's pages spends: Buy, a
// voucher, a gift code and Start Training wait and press to no effect; once it is stopped each can
// be used again.
TEST(TeachModel, NothingSpendsWhileAPurchaseIsOpenElsewhere)
{
    // Without a tier the pet is on the plan page, with lite on the training page. The two pages
    // have different controls that spend, so the block is checked on both.
    for (const std::optional<QString>& tier : {std::optional<QString>(), std::optional<QString>(QStringLiteral("lite"))}) {
        SCOPED_TRACE(tier ? "the training page" : "the plan page");
        TeachRig t;
        // newUser is set before signing in, as it describes the user the sign-in creates. Changing
        // the vouchers afterwards goes through user() and a refresh, as
        // AnotherAccountsPetOffersNothingToBuyOrTeach does.
        t.cloud.backend.newUser.vouchers = 1;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.signInWithPlan(QStringLiteral("pet-1"), tier);
        const auto screen = t.screen(id);
        ASSERT_EQ(screen->page(), tier ? QStringLiteral("training") : QStringLiteral("plan"));
        // Without a code redeemEnabled() would be false anyway, and the later check would prove
        // nothing about the open purchase.
        screen->setGiftCode(QStringLiteral("GIFT9"));
        // Collects the controls that the current page has: voucher and start for training; buy,
        // voucher and redeem for the plan page. Being a lambda, it reads the present state each
        // time it is called.
        const auto usable = [&] {
            return tier ? std::vector<bool>{screen->voucherEnabled(), screen->startEnabled()}
                        : std::vector<bool>{screen->buyEnabled(), screen->voucherEnabled(), screen->redeemEnabled()};
        };
        // A count and a value, with parentheses: two or three entries, the same number that
        // usable() returns for this page.
        const std::vector<bool> all(tier ? 2 : 3, true);
        const std::vector<bool> none(tier ? 2 : 3, false);
        // The starting point: each control works now, so the "none" below can only be due to the
        // purchase.
        ASSERT_EQ(usable(), all);

        // A coin pack, begun from the purse and not through this screen, so the open purchase
        // isn't one for this pet's plan.
        CloudCatalogOffer pack;
        pack.sku = QStringLiteral("coins_500");
        pack.kind = QStringLiteral("coin_pack");
        ASSERT_EQ(run(t.cloud.account->checkout(pack, std::nullopt, false, QStringLiteral("purse"))).value->outcome,
                  CloudAccount::CheckoutOutcome::started);
        EXPECT_EQ(usable(), none);
        // That title would offer to reopen a checkout that doesn't belong to this pet.
        EXPECT_NE(screen->buyTitle(), QStringLiteral("Open Checkout Again"));
        // The four actions are called directly, past their disabled buttons, and each must refuse
        // by itself.
        screen->buy();
        screen->useVoucher();
        screen->redeemGiftCode();
        screen->startTraining();
        QTest::qWait(50);
        // The one checkout is the purse's own from above; buy() added none.
        EXPECT_EQ(t.requestsTo(QStringLiteral("checkout")), 1);
        EXPECT_EQ(t.requestsTo(QStringLiteral("redeem_gift")), 0);
        EXPECT_EQ(t.requestsTo(QStringLiteral("redeem_tier_voucher")), 0);
        EXPECT_FALSE(t.forge->job(id).has_value());

        // The block follows the account's purchase state, so stopping the purchase frees the
        // controls without a new screen or a refresh.
        t.cloud.account->checkoutCancelled();
        EXPECT_EQ(usable(), all);
    }
}

// ---- gift codes and vouchers ----

TEST(TeachModel, AGiftCodeIsTrimmedAndRedeemedOnce)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    t.cloud.user().gifts.push_back(
        QJsonObject{{"code", "AbC1"}, {"tier", "lite"}, {"status", "open"}});
    const auto screen = t.screen(id);

    // Only blanks and a tab: trimmed, nothing is left, so it counts as no code, and
    // redeemGiftCode() must not send it even when called directly.
    screen->setGiftCode(QStringLiteral(" \t "));
    EXPECT_FALSE(screen->redeemEnabled());
    screen->redeemGiftCode();
    EXPECT_EQ(t.requestsTo(QStringLiteral("redeem_gift")), 0);

    screen->setGiftCode(QStringLiteral("  AbC1  "));
    EXPECT_TRUE(screen->redeemEnabled());
    screen->redeemGiftCode();
    // redeeming() is already true when the call returns, before any answer can come. The second
    // press relies on this to be ignored.
    EXPECT_TRUE(screen->redeeming());
    EXPECT_EQ(screen->redeemTitle(), QStringLiteral("Checking…"));
    EXPECT_FALSE(screen->redeemEnabled());
    screen->redeemGiftCode(); // a second press while the first runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->redeeming(); }, 60000));
    EXPECT_EQ(t.requestsTo(QStringLiteral("redeem_gift")), 1);
    // The request carries the trimmed code in "p_code", while giftCode() still returns the text as
    // typed.
    EXPECT_EQ(t.lastBodyTo(QStringLiteral("redeem_gift")).value(QStringLiteral("p_code")).toString(), QStringLiteral("AbC1"));
    EXPECT_EQ(screen->giftProblem(), QString());
    EXPECT_EQ(screen->giftCode(), QStringLiteral("  AbC1  ")); // the field keeps its text
    // Waited for separately: the end of the redemption and the new plan reaching the screen are
    // two steps, and the second may come later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->page() == u"training"; }, 60000));
    EXPECT_EQ(screen->chosenIds(), QStringList{QStringLiteral("basics")});
}

// The refusals arrive as sentences in giftProblem() or voucherProblem(), one for each kind, so
// that the message shows beside the control that was used. A redemption counts as over when its
// flag drops, whether or not it succeeded.
TEST(TeachModel, RefusedGiftsAndVouchersSayWhy)
{
    const struct {
        const char* name;
        bool gift;
        std::optional<QString> tier;
        QString code;
        qint64 vouchers;
        QString sentence;
    } cases[] = {
        {"an unknown gift code", true, std::nullopt, "NOPE", 0, "That gift code isn't valid, or it has been used."},
        {"a gift for a pet with a plan", true, "lite", "GIFT9", 0,
         "This pet already has that plan or a bigger one. Use the code on another pet."},
        {"no voucher left", false, std::nullopt, "", 0, "You have no voucher to use."},
        {"a voucher for a max pet", false, "max", "", 1, "This pet already has Max. Use the voucher on another pet."},
    };
    for (const auto& c : cases) {
        TeachRig t;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.cloud.backend.newUser.vouchers = c.vouchers;
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        // Added after signing in, since it is stored on the signed-in user. The "NOPE" row has
        // this gift too and must still fail, because the code doesn't match.
        t.cloud.user().gifts.push_back(QJsonObject{{"code", "GIFT9"}, {"tier", "max"}, {"status", "open"}});
        const auto screen = t.screen(id);
        if (c.gift) {
            screen->setGiftCode(c.code);
            screen->redeemGiftCode();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->redeeming(); }, 60000)) << c.name;
            EXPECT_EQ(screen->giftProblem(), c.sentence) << c.name;
            // The next press clears the sentence before it tries again.
            screen->redeemGiftCode();
            // Checked without running the event loop in between, so the old sentence is cleared by
            // the press itself and not by the new answer.
            EXPECT_EQ(screen->giftProblem(), QString()) << c.name;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->redeeming(); }, 60000)) << c.name;
        } else {
            // Called even where no voucher row would be offered, such as for a max pet. The title
            // "Checking…" shows that the attempt has begun; the sentence comes when it ends.
            screen->useVoucher();
            EXPECT_EQ(screen->voucherButtonTitle(), QStringLiteral("Checking…")) << c.name;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->usingVoucher(); }, 60000)) << c.name;
            EXPECT_EQ(screen->voucherProblem(), c.sentence) << c.name;
        }
    }
}

// The catalog sells Lite and Max, and one upgrade, Lite to Max; no Standard. The upgrade and the
// voucher row follow what is sold for the pet's plan, not a fixed order of plans.
TEST(TeachModel, TheVoucherRowAndTheUpgradeFollowTheCatalog)
{
    // Both values are looked up among the offers. With no plan, the voucher gives the first plan
    // sold, lite, and there is nothing to upgrade. From lite, the one upgrade sold leads to max,
    // so both name max. From standard or max no offer starts, so both stay empty even though the
    // user has vouchers.
    const struct {
        const char* name;
        std::optional<QString> tier;
        qint64 vouchers;
        QString plan;
        QString button;
        QString upgrade; // how the upgrade's title begins; empty: none offered
    } cases[] = {
        {"no plan: the first plan sold", std::nullopt, 2, "lite", "Use One: Lite Free", ""},
        {"lite: the upgrade sold from it", "lite", 1, "max", "Use One: Max Free", "Upgrade to Max · "},
        {"standard: nothing sold from it", "standard", 1, "", "", ""},
        {"max: no row", "max", 3, "", "", ""},
        {"no vouchers: no row", std::nullopt, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        TeachRig t;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.cloud.backend.newUser.vouchers = c.vouchers;
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        const auto screen = t.screen(id);
        EXPECT_EQ(screen->voucherPlan(), c.plan) << c.name;
        // The title ends in a price, so only its beginning is compared.
        if (c.upgrade.isEmpty())
            EXPECT_EQ(screen->upgradeTitle(), QString()) << c.name;
        else
            EXPECT_TRUE(screen->upgradeTitle().startsWith(c.upgrade)) << c.name << " " << screen->upgradeTitle().toStdString();
        // Button and text matter only where the row is shown. One voucher has its own singular
        // sentence; two or more put the number in, as in "You have 2 upgrade vouchers".
        if (!c.plan.isEmpty()) {
            EXPECT_EQ(screen->voucherButtonTitle(), c.button) << c.name;
            EXPECT_EQ(screen->voucherText(),
                      c.vouchers == 1
                          ? QStringLiteral("You have one upgrade voucher from friends you invited.")
                          : QStringLiteral("You have %1 upgrade vouchers from friends you invited.").arg(c.vouchers))
                << c.name;
        }
    }
}

// The voucher's counterpart to a purchase: no checkout takes part, and the plan that arrives with
// the account moves the page on to training.
TEST(TeachModel, AVoucherGivesAPlanAndTheScreenMovesOn)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.cloud.backend.newUser.vouchers = 1;
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    const auto screen = t.screen(id);
    ASSERT_EQ(screen->page(), QStringLiteral("plan"));
    // The pet gets the plan its row names.
    ASSERT_EQ(screen->voucherButtonTitle(), QStringLiteral("Use One: Lite Free"));
    screen->useVoucher();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->page() == u"training"; }, 60000));
    EXPECT_EQ(screen->voucherProblem(), QString());
    EXPECT_EQ(screen->planBoxTitle(), QStringLiteral("Lite plan"));
    // The request must name the pet's cloud id, as the voucher is spent on one pet.
    EXPECT_EQ(t.lastBodyTo(QStringLiteral("redeem_tier_voucher")).value(QStringLiteral("p_pet")).toString(),
              QStringLiteral("pet-1"));
}

// A pet without "source/cloud.json" is registered first, then the code is redeemed for it.
TEST(TeachModel, AGiftForAnUnregisteredPetRegistersItFirst)
{
    TeachRig t;
    // Adds its answers to the same fake cloud the account uses, so registration and redemption end
    // up in one log and their order can be compared.
    FakeGenerationBackend generation(t.cloud.rig.cloud);
    generation.install();
    // Installed without a cloud id, which makes it a pet the backend doesn't know yet. The id
    // given to signInWithPlan() next belongs to no installed pet.
    const ObjectID id = t.install();
    t.signInWithPlan(QStringLiteral("unused"), std::nullopt);
    t.cloud.user().gifts.push_back(QJsonObject{{"code", "GIFT9"}, {"tier", "lite"}, {"status", "open"}});
    CloudPetRegistrar registrar;
    // A plain pointer: the rig's client has to outlive the registrar and the copy of it in the
    // hook.
    registrar.client = t.cloud.rig.client.get();
    registrar.card = [](const TarvelKit::ObjectPackage&) {
        return TarvelKit::PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
    };
    registrar.languages = [] { return QStringList{QStringLiteral("en")}; };
    // The lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. The hook must therefore stay set until the task ends. The package is
    // taken by value, so the frame has its own copy across the co_await.
    t.cloud.account->hooks().registeredCloudPetId = [registrar](TarvelKit::ObjectPackage package) -> QCoro::Task<QString> {
        QCoro::Task<CloudPet> registering = registeredCloudPet(std::move(package), registrar);
        const CloudPet record = co_await std::move(registering);
        co_return record.id;
    };
    const auto screen = t.screen(id);
    screen->setGiftCode(QStringLiteral("GIFT9"));
    screen->redeemGiftCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->redeeming(); }, 60000));
    EXPECT_EQ(screen->giftProblem(), QString());
    // Keeps only the two calls of interest and cuts each path to its last part, so
    // "rest/v1/rpc/redeem_gift" becomes "redeem_gift". Other requests in between don't affect the
    // comparison.
    QStringList order;
    for (const QString& path : t.cloud.paths())
        if (path.endsWith(u"register_pet") || path.endsWith(u"redeem_gift"))
            order.append(path.section(u'/', -1));
    EXPECT_EQ(order, (QStringList{"register_pet", "redeem_gift"}));
    // The id comes from the registration's answer. It proves that the redemption waited for that
    // answer and used it.
    EXPECT_EQ(t.lastBodyTo(QStringLiteral("redeem_gift")).value(QStringLiteral("p_pet")).toString(),
              QStringLiteral("cloud-pet-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->page() == u"training"; }, 60000));
}

// A redemption that ends after the screen is gone changes nothing.
TEST(TeachModel, ATaskEndingAfterTheScreenIsGoneChangesNothing)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    auto screen = t.screen(id);
    screen->setGiftCode(QStringLiteral("NOPE"));
    screen->redeemGiftCode();
    // Destroys the screen right after the press, before the event loop has run, so the redemption
    // has to finish without it. Anything in it that still touched the screen would use freed
    // memory.
    screen.reset();
    // The request still goes out: the work belongs to the account and isn't cancelled with the
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.requestsTo(QStringLiteral("redeem_gift")) == 1; }, 60000));
    // The account answered and refreshed nothing; the store is still whole.
    EXPECT_EQ(t.cloud.account->state(), CloudAccount::State::active);
}

// ---- moves coming soon ----

TEST(TeachModel, TheWishForMovesIsSentOncePerShowing)
{
    // The species sent comes from the tag, or from the pet's card when the tag is empty, and is
    // "unknown" when neither has one. In the last row nothing is sent, yet asked() still becomes
    // true, so the user gets the same response with or without analytics.
    const struct {
        const char* name;
        QString tag;
        std::optional<QString> cardSpecies;
        bool started;
        QString species; // "" when nothing is sent
    } cases[] = {
        {"a dog", "dog", "dog", true, "dog"},
        {"a dog by its card alone", "", "dog", true, "dog"},
        {"no species at all", "", std::nullopt, true, "unknown"},
        {"analytics not started", "dog", "dog", false, ""},
    };
    for (const auto& c : cases) {
        TeachRig t;
        t.analyticsStarted = c.started;
        const ObjectID id = t.install({.species = c.tag, .cardSpecies = c.cardSpecies});
        auto screen = t.screen(id);
        ASSERT_EQ(screen->page(), QStringLiteral("comingSoon")) << c.name;
        screen->askForMoves();
        // The second press on the same screen must add no event; asked() guards against it.
        screen->askForMoves();
        EXPECT_TRUE(screen->asked()) << c.name;
        ASSERT_EQ(t.events.size(), c.species.isEmpty() ? 0u : 1u) << c.name;
        if (!c.species.isEmpty()) {
            EXPECT_EQ(t.events[0].first, QStringLiteral("species_wanted")) << c.name;
            EXPECT_EQ(t.events[0].second, (QVariantMap{{QStringLiteral("species"), c.species}})) << c.name;
            // Shown again: the wish is offered again.
            screen = t.screen(id);
            EXPECT_FALSE(screen->asked()) << c.name;
            screen->askForMoves();
            EXPECT_EQ(t.events.size(), 2u) << c.name;
        }
        screen->later();
        EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id)) << c.name;
    }
}

// A pet whose cloud record names another account offers this one no plan, voucher, gift code or
// training: the screen says whose it is. The same pet is the signed-in owner's to teach.
TEST(TeachModel, AnotherAccountsPetOffersNothingToBuyOrTeach)
{
    for (const bool owners : {false, true}) {
        SCOPED_TRACE(owners ? "the owner signed in" : "another account signed in");
        TeachRig t;
        const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
        t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
        // The user has a voucher in both runs, so an empty voucherPlan() can only come from the
        // pet's owner and not from a lack of vouchers.
        t.cloud.user().vouchers = 1;
        t.cloud.refresh();
        const QString owner = owners ? t.cloud.userId() : QStringLiteral("user-elsewhere");
        TarvelKit::ObjectPackage package = *t.rig.shelf->templateFor(id);
        // Overwrites the pet's cloud record with one that names the owner. It is done before the
        // screen is made, and the id stays "pet-1", so only the owner differs between the runs.
        CloudPet::write(CloudPet{QStringLiteral("pet-1"), QStringLiteral("TP-PET-1"), std::nullopt, owner}, package.root());
        const auto screen = t.screen(id);
        EXPECT_EQ(screen->page(), owners ? QStringLiteral("plan") : QStringLiteral("none"));
        EXPECT_EQ(screen->buyTitle().isEmpty() || screen->page() != QStringLiteral("plan"), !owners);
        EXPECT_EQ(screen->voucherPlan().isEmpty(), !owners);
        EXPECT_EQ(screen->lead().contains(QStringLiteral("belongs to another account")), !owners);
        // Drops the requests made while signing in and refreshing, so the counts below start at
        // zero.
        t.cloud.rig.cloud.clearLog();
        screen->setGiftCode(QStringLiteral("GIFT-1"));
        if (!owners) {
            screen->buy();
            screen->useVoucher();
            // Nothing is expected to happen, so there is no condition to wait for. A fixed number
            // of event loop turns gives a wrongly sent request the chance to show up.
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            EXPECT_EQ(t.requestsTo(QStringLiteral("checkout")), 0);
            EXPECT_EQ(t.requestsTo(QStringLiteral("redeem_tier_voucher")), 0);
        }
    }
}

// A pet that no plan lets learn here is offered no plan, price, voucher or gift code on any page of
// the screen, whatever route opened it, and says what would let it learn; a plan bought for it
// before shows as bought, with nothing more to buy. Pressing the screen's buy buttons anyway sends
// nothing. An own photo pet is offered its plan.
TEST(TeachModel, APetNoPlanHelpsIsOfferedNoPlanAnywhere)
{
    const QString demoOff = QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in "
                                           "Settings. To teach a pet for real, make one from your photos.");
    // Only the first row is offered a plan; its note, start and planBox are never compared,
    // because the loop moves on before those checks. The third row keeps the box of the plan it
    // already has, "Lite plan", but still can't start: having a plan doesn't help a demo pet
    // outside demo mode.
    const struct {
        const char* name;
        PetShape shape;
        bool demo;
        std::optional<QString> tier;
        QString page;
        QString note;      // on the training page
        bool start;
        QString planBox;
    } cases[] = {
        {"own photo pet", {.cloudId = QStringLiteral("pet-1")}, false, std::nullopt, "plan", "", false, ""},
        {"demo pet, demo mode off", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, false, std::nullopt, "training",
         demoOff, false, ""},
        {"demo pet, demo mode off, Lite bought before", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, false,
         QStringLiteral("lite"), "training", demoOff, false, "Lite plan"},
        {"demo pet, demo mode on: it learns for free", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, true,
         std::nullopt, "training", "Demo mode: no model is called and nothing is charged.", true, ""},
        {"adopted pet", {.cloudId = QStringLiteral("pet-1"), .adoptedFrom = QStringLiteral("offer-milo")}, false,
         std::nullopt, "training", "An adopted pet already knows every move.", false, ""},
        {"another account's pet", {.cloudId = QStringLiteral("pet-1"), .owner = QStringLiteral("user-elsewhere")}, false,
         std::nullopt, "none", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TeachRig t;
        t.setDemo(c.demo);
        // Vouchers are there in each row, so a missing voucher row must be due to the pet.
        t.cloud.backend.newUser.vouchers = 2;
        const ObjectID id = t.install(c.shape);
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
        // Opened straight on its route, as a link or the Navigation singleton does.
        t.rig.studio->setRoute(StudioRoute::teach(id));
        const auto screen = t.screen(id);
        // With a code filled in, redeemEnabled() depends on the refusal and not on an empty field.
        screen->setGiftCode(QStringLiteral("GIFT-1"));
        EXPECT_EQ(screen->page(), c.page);
        const bool sold = c.page == u"plan";
        // planRefusal() is empty exactly where a plan is sold. The title, voucher and gift code
        // checks below must agree with it, so no single control can offer what the others
        // withhold.
        EXPECT_EQ(screen->planRefusal().isEmpty(), sold);
        EXPECT_EQ(screen->buyTitle().isEmpty(), !sold);
        EXPECT_EQ(screen->voucherPlan().isEmpty(), !sold);
        EXPECT_EQ(screen->redeemEnabled(), sold);
        EXPECT_EQ(screen->upgradeTitle(), QString());
        if (sold)
            continue;
        EXPECT_EQ(screen->gateTitle(), QString()) << "no Choose a Plan, no Open Account";
        EXPECT_EQ(screen->startEnabled(), c.start);
        EXPECT_EQ(screen->planBoxTitle(), c.planBox);
        // The reason is told in a different place on each page: in the note on the training page,
        // in the lead on "none".
        if (c.page == u"training") {
            EXPECT_EQ(screen->note(), c.note);
        } else {
            EXPECT_TRUE(screen->lead().contains(QStringLiteral("belongs to another account")));
        }

        t.cloud.rig.cloud.clearLog();
        // Each action that could spend or lead to a plan is called directly. None may send a
        // request, and pressGate() may not leave the teach route either.
        screen->buy();
        screen->upgrade();
        screen->useVoucher();
        screen->redeemGiftCode();
        screen->pressGate();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        for (const char* procedure : {"checkout", "redeem_tier_voucher", "redeem_gift"})
            EXPECT_EQ(t.requestsTo(QString::fromLatin1(procedure)), 0) << procedure;
        EXPECT_EQ(t.rig.studio->route(), StudioRoute::teach(id));
    }
}
