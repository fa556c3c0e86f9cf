// The plan, payment and making views over an account view whose fields the test sets: the wait's
// minutes, the making note per state, the plan cards with and without a catalog (and a founder
// offer that the clock then passes), and the payment status with its "Stop Waiting" and its note
// shown once. Renders, light and dark, go to account-shots/ in the build folder.
#include "QmlHarness.h"
#include "UiProbes.h"

#include "account/view/AccountView.h"
#include "account/view/MakingNoteModel.h"
#include "account/view/PlanCardsModel.h"
#include "account/view/PurchaseStatusModel.h"
#include "cloud/models/CloudPrices.h"
#include "platform/Clock.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using State = CloudAccount::State;
using namespace UiProbes;
using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;

namespace {

// An account whose fields the test sets; `publish` announces a change, as the store does.
class FakeAccountView final : public AccountView {
public:
    // Signed in and usable from the start, so a test that cares about another state sets it before
    // its models read the account.
    State accountState = State::active;
    std::optional<QString> accountBlocker;
    std::optional<CloudCatalog> accountCatalog;
    std::optional<CloudMe> accountMe;
    // Together with `unopened` this decides whether a purchase is open; either one alone is
    // enough, and both hold once a page's address has been copied.
    bool waiting = false;
    std::optional<QDateTime> deadline;
    std::optional<QString> accountNote;
    std::optional<QString> accountProblem;
    // The checkout page that no browser took. `pending` holds the address of a page while its
    // payment is awaited, and the views draw the two on different lines.
    std::optional<QUrl> unopened;
    // The open purchase came back with its person.
    bool resumed = false;
    // The open checkout's page, where it began, and the refusal other views read meanwhile.
    std::optional<QUrl> pending;
    QString origin;
    std::optional<QString> refusal;
    // Why the open purchase still waits though another arrived.
    std::optional<QString> waitReason;
    // Starts at a fixed moment in UTC, and the tests move it with `advance`. Deadlines and offer
    // ends are set relative to it, so the expected minutes do not depend on the machine's time.
    ManualClock manualClock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    // The actions that reached the account, in order. Tests compare the whole list, so an extra,
    // missing or swapped call fails as well as a wrong one.
    std::vector<QString> calls;

    State state() const override { return accountState; }
    std::optional<QString> blocker() const override { return accountBlocker; }
    std::optional<CloudCatalog> catalog() const override { return accountCatalog; }
    std::optional<CloudMe> me() const override { return accountMe; }
    bool waitingForPayment() const override { return waiting; }
    std::optional<QDateTime> paymentDeadline() const override { return deadline; }
    std::optional<QString> note() const override { return accountNote; }
    std::optional<QString> problem() const override { return accountProblem; }
    std::optional<QUrl> unopenedCheckout() const override { return unopened; }
    // A resumed purchase needs its page: when cancelling clears `unopened`, this turns false
    // although `resumed` itself stays set.
    bool checkoutResumed() const override { return resumed && unopened; }
    // Tied to an open purchase, so a reason left in the field is not handed out once nothing is
    // waiting.
    std::optional<QString> checkoutWaitReason() const override { return purchaseOpen() ? waitReason : std::nullopt; }
    std::optional<QUrl> pendingCheckout() const override { return pending; }
    QString checkoutOrigin() const override { return origin; }
    // True while a payment is awaited or while a page is still unopened. The refusal and the wait
    // reason both depend on it.
    bool purchaseOpen() const override { return waiting || unopened; }
    // Tests may set the refusal ahead of time and leave it set: it is handed out while a purchase
    // is open and disappears with it, with no field to clear.
    std::optional<QString> purchaseRefusal() const override { return purchaseOpen() ? refusal : std::nullopt; }
    QDateTime now() const override { return manualClock.now(); }
    const Clock& clock() const override { return manualClock; }
    // Clears everything that belongs to the open purchase before announcing it, so listeners see
    // the finished state and not a half-stopped one. `origin`, `refusal` and `resumed` stay as
    // they are; the last two are hidden by the getters once nothing is open, and a test that needs
    // them changed does it itself.
    void checkoutCancelled() override
    {
        calls.push_back(QStringLiteral("cancel"));
        waiting = false;
        deadline.reset();
        accountProblem.reset();
        unopened.reset();
        pending.reset();
        waitReason.reset();
        publish();
    }
    // Records the press and changes no state, so the line that offered the button stays up and its
    // other buttons can still be clicked in the same test.
    void openCheckoutAgain() override { calls.push_back(QStringLiteral("open again")); }
    // Copying begins the wait: 180 s from the fake's present time, which the status words as about
    // 4 min. `unopened` is kept, so the address and the countdown show together.
    void copyCheckoutAddress() override
    {
        calls.push_back(QStringLiteral("copy address"));
        waiting = true;
        deadline = manualClock.now().addSecs(180);
        publish();
    }
    // The model hands the note back through this. Dropping the note and publishing is what makes
    // the line vanish, and the recorded call lets tests count how often it happened.
    void clearNote() override
    {
        calls.push_back(QStringLiteral("clear note"));
        accountNote.reset();
        publish();
    }
    // Keeps the title and the badge, joined by a bar, so a test can tell which prompt was asked
    // for as well as that one was.
    void requireSignIn(const AuthPromptTexts& texts) override
    {
        calls.push_back(QStringLiteral("sign in: ") + texts.title + u'|' + texts.badge);
    }
    void openAccountPage() override { calls.push_back(QStringLiteral("account page")); }
    // How many views of each origin say they show now.
    std::map<QString, int> shows;
    // Adds one for a view that shows and takes one away for a view that hides, so a balanced model
    // ends at 0. An origin not met before starts at 0, because the map creates it on first use.
    void setOriginShowing(const QString& origin, bool showing) override { shows[origin] += showing ? 1 : -1; }
    // Setting a field tells nobody. Tests set the fields that belong together first and publish
    // once, so the models read them as a single change.
    void publish() { emit changed(); }
};

// New models in this test start over the fake.
struct AccountViews : ::testing::Test {
    FakeAccountView account;
    // Has to happen before a test creates its models or loads QML, since those take the account
    // that is installed at that moment.
    AccountViews() { AccountView::replaceApp(&account); }
    ~AccountViews() override
    {
        // The destructor's body runs before the `account` member is destroyed, so the app lets go
        // of the fake while it still exists. Without this the next test would start with a pointer
        // to a dead object.
        AccountView::replaceApp(nullptr);
        // The theme is shared by the whole process. Resetting it here also covers a test that left
        // early through a failed ASSERT in its dark pass.
        DS::shared().setDark(false);
    }
};

// Builds a catalog with tier offers for the three plans. `founderUntil` is passed on as text, so a
// test can hand in an ISO date or something that is no date; without it the catalog has no founder
// bonus at all.
CloudCatalog catalog(std::optional<QString> founderUntil, std::optional<qint64> looksPerDay = std::nullopt)
{
    CloudCatalog c;
    const auto offer = [](const char* tier, qint64 cents) {
        CloudCatalogOffer o;
        o.sku = QStringLiteral("tier_") + QString::fromLatin1(tier);
        o.kind = QStringLiteral("tier");
        o.tier = QString::fromLatin1(tier);
        o.priceUsdCents = cents;
        return o;
    };
    // Standard is offered twice, at 999 and then at 1 cent, so a model that took the last or the
    // cheapest offer instead of the first would show the wrong price.
    c.offers = std::vector{offer("lite", 499), offer("standard", 999), offer("standard", 1),
                           offer("max", 1999)};
    if (founderUntil)
        c.founderBonus = CloudCatalogFounderBonus{founderUntil};
    c.looksPerDay = looksPerDay;
    return c;
}

// Gives texts to the standard plan alone. Its title differs from the built-in name "Standard", so
// a test can see which of the two a card used.
GenerationProfile plansProfile()
{
    GenerationProfile p;
    GenerationProfile::BundleSpec standard;
    standard.id = QStringLiteral("standard");
    standard.title = LocalizedText{{QStringLiteral("en"), QStringLiteral("Standard Kit")}};
    standard.detail = LocalizedText{{QStringLiteral("en"), QStringLiteral("Everyday moves and a few tricks.")}};
    p.bundles = std::vector{standard};
    return p;
}

QString shot(const QString& name)
{
    return shotPath(QStringLiteral("account-shots"), name);
}

// Clicks the middle of an item (items of a Repeater are no QObject children, so not found by name).
void clickItem(QmlHarness& harness, QQuickItem* item)
{
    // Scene coordinates are the window's coordinates, so the item's centre is mapped there and
    // rounded to a whole pixel. The item needs its final size and place by now, or the click lands
    // somewhere else.
    QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Fetches the C++ model behind a QML view through the view's `model` property. It gives null when
// no such view is found or when the property holds another type, which is why callers assert on it
// before going on.
template <class T>
T* modelOf(QmlHarness& harness, const QString& view)
{
    QObject* item = harness.find(view);
    return item ? item->property("model").value<T*>() : nullptr;
}

TEST(PurchaseStatusModel, MinutesLeft)
{
    // The results fit rounding to a whole second, dividing by 60 without the rest, adding one, and
    // never going below 1. So 180 gives 3 + 1 = 4, 179 gives 2 + 1 = 3, 179.6 rounds up to 180 and
    // gives 4, and 59.4 rounds down to 59 and gives 1. A deadline already passed, as with -30,
    // still says 1.
    const std::pair<double, qint64> cases[] = {
        {180, 4}, {179, 3}, {119, 2}, {60, 2}, {59, 1}, {0, 1}, {-30, 1}, {179.6, 4}, {59.4, 1},
    };
    for (const auto& [seconds, minutes] : cases)
        EXPECT_EQ(PurchaseStatusModel::minutesLeft(seconds), minutes) << seconds << " s";
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    EXPECT_EQ(PurchaseStatusModel::waitText(now.addSecs(180), now),
              QStringLiteral("Waiting for your payment to arrive… about 4 min left"));
    // Without a deadline the sentence stands without the minutes.
    EXPECT_EQ(PurchaseStatusModel::waitText(std::nullopt, now), QStringLiteral("Waiting for your payment to arrive…"));
}

TEST(MakingNoteModel, TextsPerState)
{
    CloudMe drew2;
    drew2.looksToday = 2;
    CloudMe drew5;
    drew5.looksToday = 5;
    // Its count is left as constructed, to see what the note says for an account record that
    // brings no count.
    CloudMe noCount;
    // Expected twice below: for a limit of 5 from the catalog, and for no catalog at all, where
    // the note falls back to 5.
    const QString free5 =
        QStringLiteral("Drawing its look is free, up to 5 a day. Afterwards you choose a plan for its moves.");
    // One row per situation. The first five fields after the name's own are listed in the order
    // `texts()` takes its arguments, followed by the expected title, detail and button.
    struct Case {
        const char* name;
        State state;
        std::optional<QString> blocker;
        std::optional<qint64> looksPerDay;
        std::optional<CloudMe> me;
        MakingNoteTexts texts;
    };
    // While the account is not active, the blocker's own words become the detail, and without a
    // blocker the detail is empty. While it is active, the count decides: once looks drawn reach
    // the limit, the text names the limit and not the count, so 5 drawn with a limit of 3 says 3.
    // A limit of 0 is used up at once, because a missing count or a missing record is taken as 0.
    const Case cases[] = {
        {"signed out", State::signedOut, "Sign in to your account.", {}, {},
         {"Sign in to make your pet", "Sign in to your account.", "Sign In"}},
        {"pending", State::pending, "Preparing your account…", {}, {},
         {"Preparing your account…", "Preparing your account…", "Open Account"}},
        {"suspended", State::suspended, "This account has been paused.", {}, {},
         {"This account is paused", "This account has been paused.", "Open Account"}},
        {"suspended without a blocker", State::suspended, {}, {}, {}, {"This account is paused", "", "Open Account"}},
        {"active, nothing loaded", State::active, {}, {}, {}, {"Its look is free", free5, std::nullopt}},
        {"active, some drawn", State::active, {}, 5, drew2, {"Its look is free", free5, std::nullopt}},
        {"active, all drawn", State::active, {}, 5, drew5,
         {"Its look is free", "You've drawn 5 looks today, the most for one day. More tomorrow.", std::nullopt}},
        {"active, more drawn than the limit", State::active, {}, 3, drew5,
         {"Its look is free", "You've drawn 3 looks today, the most for one day. More tomorrow.", std::nullopt}},
        {"looksPerDay 0, no count", State::active, {}, 0, noCount,
         {"Its look is free", "You've drawn 0 looks today, the most for one day. More tomorrow.", std::nullopt}},
        {"looksPerDay 0, no record", State::active, {}, 0, {},
         {"Its look is free", "You've drawn 0 looks today, the most for one day. More tomorrow.", std::nullopt}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure's output, since the comparison stands on one line for the
        // whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakingNoteModel::texts(c.state, c.blocker, c.looksPerDay, c.me), c.texts);
    }
}

// One model lives through three states. Its texts follow each publish, and a press acts on the
// state of that moment: the sign-in prompt while signed out, the account page while suspended.
TEST_F(AccountViews, MakingNoteButtonLooksAtTheStateWhenPressed)
{
    MakingNoteModel model;
    account.accountState = State::signedOut;
    account.publish();
    EXPECT_EQ(model.buttonTitle(), QStringLiteral("Sign In"));
    model.press();
    account.accountState = State::suspended;
    account.publish();
    EXPECT_EQ(model.title(), QStringLiteral("This account is paused"));
    model.press();
    account.accountState = State::active;
    account.publish();
    // An empty title is how the model says there is no button, where `texts()` says it with
    // nullopt.
    EXPECT_TRUE(model.buttonTitle().isEmpty());
    // Exactly two calls: one press, one action. "Studio" is the badge the model gives the prompt.
    EXPECT_EQ(account.calls, (std::vector<QString>{"sign in: Sign in to make your pet|Studio", "account page"}));
}

TEST_F(AccountViews, PlanCardsWithAndWithoutCatalog)
{
    const QStringList en{QStringLiteral("en")};
    // An empty profile and no catalog: the cards still come, in the fixed order lite, standard,
    // max, with built-in names and neither detail nor price, and standard is recommended.
    const auto bare = PlanCardsModel::cards(GenerationProfile{}, std::nullopt, en);
    // ASSERT and not EXPECT, because the next lines index into the list and would read past its
    // end if it were shorter.
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[0], (PlanCard{"lite", "Lite", "", "", false}));
    EXPECT_EQ(bare[1], (PlanCard{"standard", "Standard", "", "", true}));
    EXPECT_EQ(bare[2], (PlanCard{"max", "Max", "", "", false}));

    // With a profile, the name and detail come from the plan's bundle in the asked language; the
    // prices come from the catalog.
    const auto priced = PlanCardsModel::cards(plansProfile(), catalog(std::nullopt), en);
    EXPECT_EQ(priced[1].name, QStringLiteral("Standard Kit"));
    EXPECT_EQ(priced[1].detail, QStringLiteral("Everyday moves and a few tricks."));
    // The first tier offer of a plan prices it; the same text as the catalog's price helper.
    EXPECT_EQ(priced[1].price, CloudPrices::priceText(999, std::nullopt));
    EXPECT_EQ(priced[2].price, CloudPrices::priceText(1999, std::nullopt));
    EXPECT_FALSE(priced[0].price.isEmpty());

    // Fixed, so the line does not follow the locale of the machine. Only its start and end are
    // compared, which leaves the wording of the date in between open.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ManualClock clock(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    // The offer ends 60 s after the clock's present time. The clock starts in UTC, so the ISO text
    // carries its zone and is not read back as local time.
    const auto founder = catalog(clock.now().addSecs(60).toString(Qt::ISODate));
    EXPECT_TRUE(PlanCardsModel::founderLine(founder, clock, english)
                    .startsWith(QStringLiteral("Founding offer until ")));
    EXPECT_TRUE(PlanCardsModel::founderLine(founder, clock, english)
                    .endsWith(QStringLiteral(": Standard and Max come with a founder's keepsake.")));
    // 61 s on a 60 s offer puts the clock one second past its end, and the same catalog now gives
    // no line.
    clock.advance(61);
    EXPECT_TRUE(PlanCardsModel::founderLine(founder, clock, english).isEmpty());
    // A date that cannot be read counts as no offer, so no line with a broken date appears.
    EXPECT_TRUE(PlanCardsModel::founderLine(catalog(QStringLiteral("soon")), clock, english).isEmpty());
    EXPECT_TRUE(PlanCardsModel::founderLine(std::nullopt, clock, english).isEmpty());
}

// Only a plan the loaded catalog sells is recommended; one it does not sell says why instead of a
// price. Before any catalog arrives nothing is known, and Standard is recommended.
TEST_F(AccountViews, PlanCardsRecommendOnlyWhatTheCatalogSells)
{
    const QStringList en{QStringLiteral("en")};
    // A full catalog with one tier taken out. Every offer of that tier is erased, so for
    // "standard" both the 999 and the 1 cent offer go; one left behind would still count as
    // selling the plan. Reading `*c.offers` is fine because `catalog()` fills the list.
    const auto without = [](const char* tier) {
        CloudCatalog c = catalog(std::nullopt);
        std::erase_if(*c.offers, [tier](const CloudCatalogOffer& o) { return o.tier == QString::fromLatin1(tier); });
        return c;
    };
    struct Case {
        const char* name;
        std::optional<CloudCatalog> catalog;
        std::vector<bool> sold;
        std::vector<bool> recommended;
    };
    // The flags stand in card order: lite, standard, max. When standard is not sold, no other plan
    // takes over the recommendation, and without a catalog the three plans count as sold, so
    // nobody reads "Not on sale" merely because the catalog is still loading.
    const Case cases[] = {
        {"all sold", catalog(std::nullopt), {true, true, true}, {false, true, false}},
        {"no standard", without("standard"), {true, false, true}, {false, false, false}},
        {"no lite", without("lite"), {false, true, true}, {false, true, false}},
        {"no catalog yet", std::nullopt, {true, true, true}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cards = PlanCardsModel::cards(plansProfile(), c.catalog, en);
        ASSERT_EQ(cards.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(cards[i].key.toStdString());
            EXPECT_EQ(cards[i].sold, c.sold[i]);
            EXPECT_EQ(cards[i].recommended, c.recommended[i]);
            // The reason is there exactly when the plan is not sold, so a card shows neither a
            // stray reason nor an unexplained gap.
            EXPECT_EQ(cards[i].unsold.isEmpty(), c.sold[i]);
            if (!c.sold[i]) {
                EXPECT_EQ(cards[i].unsold, QStringLiteral("Not on sale right now"));
                // An unsold plan carries no price, leaving room for the reason in its place.
                EXPECT_TRUE(cards[i].price.isEmpty());
            }
        }
    }
}

TEST_F(AccountViews, PlanCardsDrawnAndChosen)
{
    // The passes share one account and one clock but load a fresh scene each, so whatever the
    // first pass changed has to be set again at the top.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        // Built anew in each pass from the clock's present time. The light pass ends with the
        // clock 120 s further on, so a catalog made once before the loop would already have lost
        // its founder offer in the dark pass.
        account.accountCatalog = catalog(account.manualClock.now().addSecs(60).toString(Qt::ISODate));
        QmlHarness harness;
        // Comes before the QML is loaded, so that the engine already knows the provider when the
        // items ask for their icons.
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 600; height: 220; color: DS.color.background
    PlanCards { objectName: "plans"; x: 16; y: 16; width: 568; chosen: "gold" }
}
)")) << harness.errors().toStdString();
        auto* model = modelOf<PlanCardsModel>(harness, QStringLiteral("plans"));
        ASSERT_TRUE(model);
        // Set after loading, so the cards are rebuilt here; the items are looked up afterwards,
        // when they stand for this profile.
        model->setProfile(plansProfile());
        QObject* plans = harness.find(QStringLiteral("plans"));
        QQuickItem* root = harness.window()->contentItem();
        QQuickItem* standard = findItem(root, QStringLiteral("planCard_standard"));
        QQuickItem* lite = findItem(root, QStringLiteral("planCard_lite"));
        QQuickItem* max = findItem(root, QStringLiteral("planCard_max"));
        ASSERT_TRUE(standard && lite && max);
        // Equally tall and wide, side by side; none chosen for an unknown key.
        EXPECT_EQ(lite->height(), standard->height());
        EXPECT_EQ(max->height(), standard->height());
        // The row is 568 wide and its two gaps take 32 together, so a card should measure 536 / 3,
        // about 178.67. The tolerance allows for widths rounded to whole pixels.
        EXPECT_NEAR(lite->width(), (568 - 32) / 3.0, 0.5);
        for (QQuickItem* card : {lite, standard, max})
            EXPECT_FALSE(card->property("selected").toBool());
        EXPECT_TRUE(findItem(root, QStringLiteral("founderLine"))->isVisible());

        // Waits for a first real frame, so the cards are laid out before the click aims at one.
        // The 60 s are a ceiling for slow machines: the wait ends as soon as the condition holds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.grab().isNull(); }, 60000));
        clickItem(harness, standard);
        // `chosen` on the view takes the key of the clicked card and replaces the unknown "gold".
        ASSERT_TRUE(QTest::qWaitFor([&] { return plans->property("chosen").toString() == u"standard"; }, 60000));
        EXPECT_TRUE(standard->property("selected").toBool());
        const QImage image = harness.grab(shot(dark ? "plans-dark" : "plans-light"));
        // The chosen card is filled with the accent tint, the others with the card surface.
        const QPointF inStandard = standard->mapToScene(QPointF(standard->width() - 8, standard->height() / 2 + 6));
        const QPointF inLite = lite->mapToScene(QPointF(lite->width() - 8, lite->height() / 2 + 6));
        EXPECT_TRUE(near(image.pixelColor(inStandard.toPoint()), token(ds::ColorToken::accentSoft, dark)));
        EXPECT_TRUE(near(image.pixelColor(inLite.toPoint()), token(ds::ColorToken::surface, dark)));

        // The founder offer ends: the next redraw leaves its line out.
        account.manualClock.advance(120);
        // The clock moves silently, so the cards need this announcement to look at it again. The
        // next check does not wait, which means the line has to go within the publish itself.
        account.publish();
        EXPECT_FALSE(findItem(root, QStringLiteral("founderLine"))->isVisible());
    }
}

// Missing prices must not block a choice: the cards are drawn without a price, keep the preset
// selection, and still answer a click.
TEST_F(AccountViews, PlanCardsWithoutCatalogStillChoose)
{
    account.accountCatalog.reset();
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 600; height: 200; color: DS.color.background
    PlanCards { objectName: "plans"; x: 16; y: 16; width: 568; chosen: "standard" }
}
)")) << harness.errors().toStdString();
    // An empty profile as well, so the cards have just their built-in names to show.
    modelOf<PlanCardsModel>(harness, QStringLiteral("plans"))->setProfile(GenerationProfile{});
    QQuickItem* root = harness.window()->contentItem();
    EXPECT_FALSE(findItem(root, QStringLiteral("founderLine"))->isVisible());
    for (const char* key : {"lite", "standard", "max"}) {
        QQuickItem* card = findItem(root, QStringLiteral("planCard_") + QString::fromLatin1(key));
        ASSERT_TRUE(card);
        // Looked up inside the card, because the three cards contain items of the same name and a
        // search from the root could return another card's price.
        EXPECT_FALSE(findItem(card, QStringLiteral("planPrice"))->isVisible()) << key;
    }
    // Here `chosen` names a real plan, so its card is selected from the start, before any click.
    EXPECT_EQ(findItem(root, QStringLiteral("planCard_standard"))->property("selected"), true);
    clickItem(harness, findItem(root, QStringLiteral("planCard_max")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return harness.find(QStringLiteral("plans"))->property("chosen").toString() == u"max"; }, 60000));
    harness.grab(shot("plans-no-catalog"));
}

TEST_F(AccountViews, PurchaseStatusWaitsStopsAndShowsTheNoteOnce)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        // The account outlives the loop's passes, so the calls and the purchase from the light
        // pass are reset before the dark one.
        account.calls.clear();
        account.waiting = true;
        // 180 s ahead, which the status words as about 4 min.
        account.deadline = account.manualClock.now().addSecs(180);
        account.accountProblem = QStringLiteral("We did not see the payment come through.");
        account.accountNote.reset();
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 140; color: DS.color.background
    PurchaseStatus { objectName: "status"; x: 16; y: 16; width: 488 }
}
)")) << harness.errors().toStdString();
        auto* model = modelOf<PurchaseStatusModel>(harness, QStringLiteral("status"));
        ASSERT_TRUE(model);
        QQuickItem* root = harness.window()->contentItem();
        QQuickItem* waitText = findItem(root, QStringLiteral("waitText"));
        ASSERT_TRUE(waitText);
        EXPECT_EQ(waitText->property("text").toString(),
                  QStringLiteral("Waiting for your payment to arrive… about 4 min left"));
        EXPECT_TRUE(findItem(root, QStringLiteral("problemLine"))->isVisible());
        harness.grab(shot(dark ? "purchase-waiting-dark" : "purchase-waiting-light"));
        // The expected result is an empty list; the words after the check tell which of the shown
        // states failed.
        EXPECT_EQ(unreadTexts(harness.window(), root), QStringList()) << "waiting, with a problem";

        // Time passes without a word from the store: the line counts down by itself.
        account.manualClock.advance(61);
        ASSERT_TRUE(QTest::qWaitFor([&] { return waitText->property("text").toString().contains(u"about 2 min"); },
                                    60000));

        // "Stop Waiting" ends the wait and takes the problem with it.
        ASSERT_TRUE(harness.click(QStringLiteral("stopWaiting")));
        // The click travels through the QML button to `checkoutCancelled`, which ends the wait, so
        // this condition shows that the press arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !account.waiting; }, 60000));
        EXPECT_EQ(account.calls, std::vector<QString>{"cancel"});
        EXPECT_FALSE(findItem(root, QStringLiteral("waitLine"))->isVisible());
        EXPECT_FALSE(findItem(root, QStringLiteral("problemLine"))->isVisible());
        EXPECT_FALSE(harness.item(QStringLiteral("status"))->isVisible()); // nothing left: no space taken

        // The payment arrives: the note shows, and is handed back once after its time.
        model->setNoteSeconds(0.2);
        account.accountNote = QStringLiteral("It's here. Thank you!");
        account.publish();
        QQuickItem* noteLine = findItem(root, QStringLiteral("noteLine"));
        EXPECT_TRUE(noteLine->isVisible());
        const QImage image = harness.grab(shot(dark ? "purchase-note-dark" : "purchase-note-light"));
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(unreadTexts(harness.window(), root), QStringList()) << "the note";
        // The test does not clear the note itself: it goes when the model's time is up and the
        // model calls `clearNote`.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !account.accountNote; }, 60000));
        EXPECT_FALSE(noteLine->isVisible());
        // The full list shows that the note was handed back a single time, and that nothing else
        // was asked of the account.
        EXPECT_EQ(account.calls, (std::vector<QString>{"cancel", "clear note"}));
    }
}

// One purchase line at a time: the thanks for a purchase goes as soon as the next purchase begins,
// wherever it showed, so it never stands beside the next one's lines.
TEST_F(AccountViews, PurchaseStatusLetsTheThanksGoWhenTheNextPurchaseBegins)
{
    const QString thanks = QStringLiteral("It's here. Thank you!");
    const QUrl page(QStringLiteral("https://pay.example.com/c/session-2"));
    account.origin = QStringLiteral("purse");
    account.accountNote = thanks;
    // Set from the beginning but without effect yet: the fake hands the refusal out once a
    // purchase is open, so it does not stand beside the thanks.
    account.refusal = QStringLiteral("Another purchase is still open. Pay for it or stop it first.");
    // Created after the account's fields are set, so it finds the note already there, without a
    // publish.
    PurchaseStatusModel purse;
    purse.setOrigin(QStringLiteral("purse"));
    PurchaseStatusModel plan;
    plan.setOrigin(QStringLiteral("plan:me/tiko"));
    // The thanks has to be there first, or its absence further down would prove nothing.
    ASSERT_EQ(purse.note(), thanks);

    // The plan page starts the next purchase; its page found no browser.
    account.accountNote.reset();
    account.origin = QStringLiteral("plan:me/tiko");
    account.unopened = page;
    account.publish();
    EXPECT_EQ(purse.note(), QString());
    // The purse is not where the purchase began, so it shows the refusal, while the plan page
    // shows the address.
    EXPECT_EQ(purse.elsewhere(), *account.refusal);
    EXPECT_EQ(plan.note(), QString());
    EXPECT_EQ(plan.unopenedAddress(), page.toString(QUrl::FullyEncoded));

    // The same when the next purchase starts in the view that showed the thanks.
    account.unopened.reset();
    account.origin = QStringLiteral("purse");
    account.accountNote = thanks;
    account.publish();
    ASSERT_EQ(purse.note(), thanks);
    // This time the origin stays "purse", so the same model has to swap its thanks for the new
    // page's address.
    account.accountNote.reset();
    account.unopened = page;
    account.publish();
    EXPECT_EQ(purse.note(), QString());
    EXPECT_EQ(purse.unopenedAddress(), page.toString(QUrl::FullyEncoded));
}

// A status tells the account while its view shows, by origin, so that a page nobody opened is
// looked at only then.
TEST_F(AccountViews, PurchaseStatusSaysWhileItsViewShows)
{
    {
        PurchaseStatusModel status;
        status.setOrigin(QStringLiteral("purse"));
        // Setting the origin is enough to be counted: a new status takes itself as showing until
        // it is told otherwise.
        EXPECT_EQ(account.shows[QStringLiteral("purse")], 1);
        status.setShowing(false);
        EXPECT_EQ(account.shows[QStringLiteral("purse")], 0);
        status.setShowing(true);
        // A change of origin while showing is a move: one less for "purse" and one more for
        // "gifts". Forgetting the first half would leave "purse" at 1 with no view behind it.
        status.setOrigin(QStringLiteral("gifts"));
        EXPECT_EQ(account.shows[QStringLiteral("purse")], 0);
        EXPECT_EQ(account.shows[QStringLiteral("gifts")], 1);
    }
    EXPECT_EQ(account.shows[QStringLiteral("gifts")], 0) << "a status that goes says so";
}

// No browser took the checkout page: no countdown for a page nobody sees. The sentence says so, the
// address shows whole, "Open Again" and "Copy Address" reach the store; once the address is copied
// the wait counts down beside it, and "Stop Waiting" clears both.
TEST_F(AccountViews, PurchaseStatusOffersAnUnopenedCheckoutPage)
{
    // With a query part, so an address cut off at the question mark would be noticed.
    const QUrl page(QStringLiteral("https://pay.example.com/c/session-123?x=1"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        account.calls.clear();
        // No wait and no deadline, which leaves the unopened page as the one thing that keeps the
        // status visible. The second pass needs the reset as well, after the buttons of the first
        // have been pressed.
        account.waiting = false;
        account.deadline.reset();
        account.accountProblem.reset();
        account.accountNote.reset();
        account.unopened = page;
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 200; color: DS.color.background
    PurchaseStatus { objectName: "status"; x: 16; y: 16; width: 488 }
}
)")) << harness.errors().toStdString();
        QQuickItem* root = harness.window()->contentItem();
        EXPECT_TRUE(harness.item(QStringLiteral("status"))->isVisible());
        EXPECT_TRUE(findItem(root, QStringLiteral("unopenedLine"))->isVisible());
        EXPECT_FALSE(findItem(root, QStringLiteral("waitLine"))->isVisible());
        // Compared in fully encoded form, the form in which the address can be pasted into a
        // browser as it stands.
        EXPECT_EQ(findItem(root, QStringLiteral("unopenedAddress"))->property("text").toString(),
                  page.toString(QUrl::FullyEncoded));
        EXPECT_TRUE(findItem(root, QStringLiteral("unopenedText"))->property("text").toString().startsWith(
            QStringLiteral("The checkout page could not be opened")));
        harness.grab(shot(dark ? "purchase-unopened-dark" : "purchase-unopened-light"));
        EXPECT_EQ(unreadTexts(harness.window(), root), QStringList()) << "unopened";

        // The fake records this press without changing anything, so the line stays and "Copy
        // Address" can be clicked next.
        ASSERT_TRUE(harness.click(QStringLiteral("openCheckoutAgain")));
        ASSERT_TRUE(harness.click(QStringLiteral("copyCheckoutAddress")));
        EXPECT_EQ(account.calls, (std::vector<QString>{"open again", "copy address"}));
        // Copied: the wait counts down under the address, and Cancel gives way to Stop Waiting.
        ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(root, QStringLiteral("waitLine"))->isVisible(); }, 60000));
        EXPECT_TRUE(findItem(root, QStringLiteral("unopenedLine"))->isVisible());
        // One way to stop at a time: with the wait running, "Stop Waiting" does the same job and
        // this button steps aside.
        EXPECT_FALSE(findItem(root, QStringLiteral("cancelCheckout"))->isVisible());
        ASSERT_TRUE(harness.click(QStringLiteral("stopWaiting")));
        // Cancelling clears the wait and the page together, so the status has nothing left to show
        // and hides as a whole.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.item(QStringLiteral("status"))->isVisible(); }, 60000));
        EXPECT_FALSE(findItem(root, QStringLiteral("unopenedLine"))->isVisible());
    }
    DS::shared().setDark(false);
}

// A purchase left open when its person signed out comes back with them: its line says so and
// offers "Open Checkout Again" and "Stop It", which stops it.
TEST_F(AccountViews, PurchaseStatusOffersAPurchaseFromBeforeAgain)
{
    const QUrl page(QStringLiteral("https://pay.example.com/c/session-9"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        account.calls.clear();
        account.unopened = page;
        // Counts only together with the page set above. Cancelling at the end of a pass clears the
        // page and leaves this flag, so the page has to be given again for the next pass.
        account.resumed = true;
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 200; color: DS.color.background
    PurchaseStatus { objectName: "status"; x: 16; y: 16; width: 488 }
}
)")) << harness.errors().toStdString();
        QQuickItem* root = harness.window()->contentItem();
        ASSERT_TRUE(findItem(root, QStringLiteral("unopenedLine"))->isVisible());
        EXPECT_TRUE(findItem(root, QStringLiteral("unopenedText"))->property("text").toString().startsWith(
            QStringLiteral("Your purchase from before is still open.")));
        // The same two buttons as for an unopened page, found by the same names; their labels are
        // what changes for a resumed purchase.
        EXPECT_EQ(findItem(root, QStringLiteral("openCheckoutAgain"))->property("text").toString(),
                  QStringLiteral("Open Checkout Again"));
        EXPECT_EQ(findItem(root, QStringLiteral("cancelCheckout"))->property("text").toString(), QStringLiteral("Stop It"));
        harness.grab(shot(dark ? "purchase-resumed-dark" : "purchase-resumed-light"));
        EXPECT_EQ(unreadTexts(harness.window(), root), QStringList()) << "resumed";

        ASSERT_TRUE(harness.click(QStringLiteral("openCheckoutAgain")));
        // Labelled "Stop It", but it ends in the same `checkoutCancelled` as the other ways to
        // stop.
        ASSERT_TRUE(harness.click(QStringLiteral("cancelCheckout")));
        EXPECT_EQ(account.calls, (std::vector<QString>{"open again", "cancel"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.item(QStringLiteral("status"))->isVisible(); }, 60000));
    }
    account.resumed = false;
    DS::shared().setDark(false);
}

// A browser said yes and no page showed: while the payment is awaited the page's address stays at
// hand, to copy or to open again. A view where the purchase did not begin shows none of it, but says
// why its buttons wait, with a way to stop that purchase.
TEST_F(AccountViews, PurchaseStatusKeepsTheAddressWhileWaitingAndSaysWhyOthersWait)
{
    const QUrl page(QStringLiteral("https://pay.example.com/c/session-7"));
    const QString refusal = QStringLiteral("Another purchase is still open. Pay for it or stop it first.");
    // Takes the item and not its name, because the two statuses in this scene contain buttons of
    // equal names. A failed ASSERT in here leaves the lambda and not the test, so the calls
    // checked afterwards show that the presses arrived.
    const auto press = [](QQuickWindow* window, QQuickItem* button) {
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        account.calls.clear();
        account.accountProblem.reset();
        account.accountNote.reset();
        // No unopened page, but a pending one below: this is the case where a browser accepted the
        // address. The status then draws the address under the wait and not as a page that could
        // not be opened.
        account.unopened.reset();
        account.waiting = true;
        account.deadline = account.manualClock.now().addSecs(180);
        account.pending = page;
        account.origin = QStringLiteral("purse");
        account.refusal = refusal;
        QmlHarness harness;
        registerIconProvider(harness.engine());
        // Two statuses with different origins over one account, as when two views are open at
        // once. The account's origin is "purse", so the first owns the purchase and the second is
        // the bystander.
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 320; color: DS.color.background
    PurchaseStatus { objectName: "purse"; origin: "purse"; x: 16; y: 16; width: 488 }
    PurchaseStatus { objectName: "gifts"; origin: "gifts"; x: 16; y: 230; width: 488 }
}
)")) << harness.errors().toStdString();
        QQuickItem* purse = harness.item(QStringLiteral("purse"));
        QQuickItem* gifts = harness.item(QStringLiteral("gifts"));
        EXPECT_TRUE(findItem(purse, QStringLiteral("waitLine"))->isVisible());
        EXPECT_TRUE(findItem(purse, QStringLiteral("waitAddressLine"))->isVisible());
        EXPECT_EQ(findItem(purse, QStringLiteral("waitAddress"))->property("text").toString(), page.toString());
        // The view that owns the purchase is not told that another one is open.
        EXPECT_FALSE(findItem(purse, QStringLiteral("elsewhereLine"))->isVisible());
        EXPECT_TRUE(gifts->isVisible());
        EXPECT_FALSE(findItem(gifts, QStringLiteral("waitLine"))->isVisible());
        EXPECT_FALSE(findItem(gifts, QStringLiteral("waitAddressLine"))->isVisible());
        EXPECT_TRUE(findItem(gifts, QStringLiteral("elsewhereLine"))->isVisible());
        EXPECT_EQ(findItem(gifts, QStringLiteral("elsewhereText"))->property("text").toString(), refusal);
        harness.grab(shot(dark ? "purchase-waiting-address-dark" : "purchase-waiting-address-light"));
        EXPECT_EQ(unreadTexts(harness.window(), harness.window()->contentItem()), QStringList());

        // Searched inside the purse's status, so the press cannot land on the other status's
        // button of the same name.
        press(harness.window(), findItem(purse, QStringLiteral("copyWaitAddress")));
        press(harness.window(), findItem(purse, QStringLiteral("openWaitAgain")));
        EXPECT_EQ(account.calls, (std::vector<QString>{"copy address", "open again"}));
        // Stopped from the other view: both views are free, and show nothing.
        press(harness.window(), findItem(gifts, QStringLiteral("stopElsewhere")));
        EXPECT_EQ(account.calls.back(), QStringLiteral("cancel"));
        // The refusal is still set in the fake, but with no purchase open it is no longer handed
        // out, so the second view hides along with the first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !purse->isVisible() && !gifts->isVisible(); }, 60000));
    }
    // Back to an empty origin, the value the fake started with.
    account.origin.clear();
    DS::shared().setDark(false);
}

// A purchase that another purchase's evidence did not settle says why it still waits, on its own
// line only: under the wait, and under a page nobody opened; never in another view's status.
TEST_F(AccountViews, PurchaseStatusSaysWhyItsPurchaseStillWaits)
{
    const QString reason = QStringLiteral("Another purchase arrived, not this one. This one still waits for its payment.");
    // What the account holds, and whether the purse's line should then give the reason.
    struct Case {
        const char* name;
        bool waiting;
        bool unopened;
        bool reason;
        bool shownInPurse;
    };
    // A reason shows both for a running wait and for an unopened page. The last row waits without
    // a reason, so the line must be empty and hidden and not merely left over from a case before.
    const Case cases[] = {
        {"waiting, another purchase arrived", true, false, true, true},
        {"page nobody opened, another purchase arrived", false, true, true, true},
        {"waiting, nothing else arrived", true, false, false, false},
    };
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " (dark)" : " (light)"));
            account.accountProblem.reset();
            account.accountNote.reset();
            account.waiting = c.waiting;
            // A deadline comes with a wait; an unopened page has no countdown and therefore gets
            // none.
            account.deadline = c.waiting ? std::optional(account.manualClock.now().addSecs(180)) : std::nullopt;
            account.unopened = c.unopened ? std::optional(QUrl(QStringLiteral("https://pay.example.com/c/7"))) : std::nullopt;
            account.pending = QUrl(QStringLiteral("https://pay.example.com/c/7"));
            account.origin = QStringLiteral("purse");
            account.waitReason = c.reason ? std::optional(reason) : std::nullopt;
            account.refusal = QStringLiteral("Another purchase is still open. Pay for it or stop it first.");
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 360; color: DS.color.background
    PurchaseStatus { objectName: "purse"; origin: "purse"; x: 16; y: 16; width: 488 }
    PurchaseStatus { objectName: "gifts"; origin: "gifts"; x: 16; y: 260; width: 488 }
}
)")) << harness.errors().toStdString();
            QQuickItem* purse = harness.item(QStringLiteral("purse"));
            QQuickItem* gifts = harness.item(QStringLiteral("gifts"));
            QQuickItem* said = findItem(purse, QStringLiteral("waitReason"));
            // The item exists even while it is hidden, so a null here means that the scene
            // changed, not that there is no reason to show.
            ASSERT_TRUE(said);
            EXPECT_EQ(said->isVisible(), c.shownInPurse);
            // Hidden is not enough: without a reason the text itself has to be empty too.
            EXPECT_EQ(said->property("text").toString(), c.shownInPurse ? reason : QString());
            // Plain text shows characters such as < and & as they are, where a rich or automatic
            // format could take them for markup.
            EXPECT_EQ(said->property("textFormat").toInt(), int(Qt::PlainText));
            EXPECT_FALSE(findItem(gifts, QStringLiteral("waitReason"))->isVisible());
            // The waiting case with a reason is the one that is pictured, once in each theme; the
            // other cases would otherwise overwrite the same image file.
            if (c.shownInPurse && !c.unopened)
                harness.grab(shot(dark ? "purchase-wait-reason-dark" : "purchase-wait-reason-light"));
            EXPECT_EQ(unreadTexts(harness.window(), harness.window()->contentItem()), QStringList());

            // Stopped: nothing waits, nothing is said.
            account.checkoutCancelled();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !said->isVisible(); }, 5000));
        }
    }
    account.origin.clear();
    DS::shared().setDark(false);
}

TEST_F(AccountViews, MakingNoteAndConsentDrawn)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        // Set in each pass, because the pass before it ended with an active account and no
        // blocker.
        account.accountState = State::signedOut;
        account.accountBlocker = QStringLiteral("Sign in to your account.");
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 160; color: DS.color.background
    Column { x: 16; y: 16; width: 488; spacing: 16
        MakingNote { objectName: "note"; width: parent.width }
        StartNowConsent { objectName: "consent"; width: parent.width; agreed: false }
    }
}
)")) << harness.errors().toStdString();
        QQuickItem* root = harness.window()->contentItem();
        EXPECT_EQ(findItem(root, QStringLiteral("makingTitle"))->property("text"), QStringLiteral("Sign in to make your pet"));
        EXPECT_TRUE(findItem(root, QStringLiteral("makingButton"))->isVisible());
        harness.grab(shot(dark ? "making-note-dark" : "making-note-light"));
        // Clicks the consent as a person would and then reads `agreed` back from the view, which
        // began as false.
        ASSERT_TRUE(harness.click(QStringLiteral("consent")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("consent"))->property("agreed").toBool(); },
                                    60000));
        account.accountState = State::active;
        account.accountBlocker.reset();
        // The checks that follow do not wait, so the note has to swap its title and drop its
        // button within this call.
        account.publish();
        EXPECT_FALSE(findItem(root, QStringLiteral("makingButton"))->isVisible());
        EXPECT_EQ(findItem(root, QStringLiteral("makingTitle"))->property("text"), QStringLiteral("Its look is free"));
    }
}


// The status's count and its note's time rest while its page is hidden, and pick up when it
// shows again: a note that came meanwhile is not handed back unseen.
TEST_F(AccountViews, PurchaseStatusTimersRestWhileHidden)
{
    account.calls.clear();
    account.waiting = true;
    account.deadline = account.manualClock.now().addSecs(180);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    // The status sits inside a "page" item that the test hides in its place. This is how a status
    // usually disappears: its own `visible` is not set by anyone, yet it is no longer seen because
    // its parent is not.
    ASSERT_TRUE(harness.loadText(R"(
import QtQuick
import TarvelPet
Rectangle { width: 520; height: 140; color: DS.color.background
    Item { objectName: "page"; anchors.fill: parent
        PurchaseStatus { objectName: "status"; x: 16; y: 16; width: 488 }
    }
}
)")) << harness.errors().toStdString();
    auto* model = modelOf<PurchaseStatusModel>(harness, QStringLiteral("status"));
    ASSERT_TRUE(model);
    QQuickItem* page = harness.item(QStringLiteral("page"));
    // The count has to be running first, or finding it stopped after hiding would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->ticking(); }, 60000));

    page->setVisible(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->showing(); }, 60000));
    // The wait and its deadline are still in place, so it is the hiding alone that stopped the
    // count.
    EXPECT_FALSE(model->ticking());
    // So short that the note's time would soon be over if it ran while the page is hidden.
    model->setNoteSeconds(0.05);
    // Changed in the field and not through `checkoutCancelled`, so no "cancel" lands in the list
    // of calls that is compared below.
    account.waiting = false;
    account.accountNote = QStringLiteral("It's here. Thank you!");
    account.publish();
    // The hidden model still takes in the news: it knows the note and merely does not start its
    // time, which is what `holdingNote` being false says.
    EXPECT_EQ(model->note(), QStringLiteral("It's here. Thank you!"));
    EXPECT_FALSE(model->holdingNote());
    EXPECT_TRUE(account.calls.empty());

    page->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->showing(); }, 60000));
    // Seen now: its time starts, and then it is handed back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.accountNote; }, 60000));
    // Handed back once after showing again, with nothing recorded from the time it was hidden.
    EXPECT_EQ(account.calls, std::vector<QString>{"clear note"});
}

} // namespace
