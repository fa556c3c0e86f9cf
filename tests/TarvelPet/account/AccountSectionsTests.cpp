// The account page's sections (saved pets, gifts, wallet history) and the coin packs' consent,
// over an account store and a saved-copies store on the fake backend: the labels and rows as
// tables, the purchases' requests, the clipboard, the restore guard, and each panel rendered
// offscreen light and dark (account-shots/ in the build folder) and checked by object tree.
#include "../cloud/CloudAccountRig.h"
#include "FakeBackupBackend.h"

#include "QmlHarness.h"
#include "ScopedEnv.h"
#include "UiProbes.h"

#include "account/view/AccountPageModel.h"
#include "account/view/AccountView.h"
#include "account/view/GiftsPanelModel.h"
#include "account/view/HistoryPanelModel.h"
#include "account/view/SavedPetsPanelModel.h"
#include "backup/CloudBackup.h"
#include "cloud/CloudConfig.h"
#include "ui/DS.h"
#include "ui/PageLife.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

// A test appends a function's name to this prefix, as in sectionsRpc + "delete_pet", and hands the
// same path to the fake cloud's script() and count(), so an answer is scripted and a request is
// counted under one spelling.
const QString sectionsRpc = QStringLiteral("rest/v1/rpc/");
const QString sectionsCheckout = QStringLiteral("functions/v1/api/checkout");

// The locale the gifts' region comes from, for one test.
struct SectionsRegionGuard {
    // The region is read from the environment, so a test declares this guard before the rig and
    // the models. Locals are destroyed in reverse order, so the value then also outlives them.
    ScopedEnv locale;
    explicit SectionsRegionGuard(const char* value) : locale("LC_ALL", QByteArray(value)) {}
};

// Makes a view over the given account the application's account view while the guard lives. The
// destructor's body runs before the member view is destroyed, so the registered pointer is cleared
// while the object it points to still exists. The account has to outlive the guard.
struct SectionsViewGuard {
    CloudAccountView view;
    explicit SectionsViewGuard(CloudAccount& account)
        : view(account)
    {
        AccountView::replaceApp(&view);
    }
    ~SectionsViewGuard() { AccountView::replaceApp(nullptr); }
};

// A signed-in account with a saved-copies store and a shelf on a temporary folder; the backend
// lists `pets` saved pets ("pet-1" …), each with a package file in the user's folder.
struct SectionsRig {
    // The order of these members matters: the fake backend, the shelf and the store are built from
    // parts of the account rig, so the rig comes first. Destruction runs the other way, and the
    // store goes before the shelf and the account it was given.
    AccountRig r;
    FakeBackupBackend backups{r.rig.cloud, &r.backend};
    TempFolder folder;
    Shelf shelf{folder.file(QStringLiteral("data")), QString(), r.rig.clock, r.settings};
    std::unique_ptr<CloudBackup> backup;

    // Passing false leaves nobody signed in, for tests that sign in while the page is showing.
    // Until someone is signed in there is no user to save pets for, so savePet() and packagePath()
    // belong after a sign-in.
    explicit SectionsRig(bool signIn = true)
    {
        backups.install();
        if (signIn) {
            // A fatal gtest assertion returns from the enclosing function, which a constructor
            // does not allow. A failed sign-in is therefore recorded as a failure and the set-up
            // carries on.
            EXPECT_TRUE(r.signIn());
        }
        const QString temporary = folder.file(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        CloudBackup::Environment e;
        const QString videos = folder.file(QStringLiteral("data/Videos"));
        // The two paths are captured by copy because the store keeps this function after the
        // constructor has returned, when the local strings are gone.
        e.archives = [videos, temporary] {
            KeepArchives::Environment s;
            s.videosFolder = videos;
            s.temporaryFolder = temporary;
            return s;
        };
        // A fixed language list keeps the languages of the machine running the tests out of the
        // result.
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.temporaryFolder = temporary;
        backup = std::make_unique<CloudBackup>(*r.rig.client, *r.account, shelf, r.settings, std::move(e));
    }

    // The storage path starts with the signed-in user's id: for user "u" and "pet-1" it is
    // "u/pet-1/package.zip". savePet() lists the package under this path, and the download request
    // ends with it, so a test can script that one download.
    QString packagePath(const QString& petId) { return r.userId() + u'/' + petId + QStringLiteral("/package.zip"); }

    // Fills in the backend's listing of a pet for the signed-in user. The package's path and size
    // are recorded but no file content is stored here, so the pet shows as a row while a restore
    // of it fails. Without a local id the row counts as not being on this computer.
    void savePet(const QString& petId, const QString& name, std::optional<QString> localId = std::nullopt)
    {
        FakeBackupBackend::Pet& pet = backups.pet(r.userId(), petId);
        pet.name = name;
        pet.localObjectId = std::move(localId);
        pet.files = {{QStringLiteral("package"), QStringLiteral("supabase:pet-vault"), packagePath(petId), 10, std::nullopt}};
    }

    // Counts the package downloads asked for so far, whichever pet they are for. A request is
    // counted when it is logged, even while its answer is held, so the number shows how many
    // restores really started.
    int downloads() const
    {
        int n = 0;
        for (const FakeCloud::Request& q : r.rig.cloud.requests())
            n += q.method == "GET" && q.path.startsWith(QStringLiteral("storage/v1/object/authenticated/pet-vault/"));
        return n;
    }
};

// Tells whether the named item can be seen: the item and its whole chain of parents must be
// visible. A name that is not found gives false as well, so expecting false passes both for a
// hidden panel and for one that has not been created.
bool sectionsVisible(QmlHarness& harness, const QString& name)
{
    QQuickItem* item = findItem(qobject_cast<QQuickItem*>(harness.root()), name);
    if (!item)
        return false;
    for (QQuickItem* up = item; up; up = up->parentItem())
        if (!up->isVisible())
            return false;
    return true;
}

// Gives an empty map when no row has the id. The state read from it is then an empty string, so a
// missing row fails a comparison with "away" or "busy" instead of crashing the test.
QVariantMap rowOf(const QVariantList& rows, const QString& id)
{
    for (const QVariant& row : rows)
        if (row.toMap().value(QStringLiteral("id")).toString() == id)
            return row.toMap();
    return {};
}

} // namespace

// Pins both ways to a label. A known reason is looked up by its exact text; any other is made
// readable by turning underscores into spaces and writing each word with one capital, so
// "LOUD_word" becomes "Loud Word". An empty reason stays empty.
TEST(HistoryPanelModel, labelsReasonsAndWritesAmountsInPlainDigits)
{
    struct Case {
        const char* reason;
        const char* label;
    };
    // "refund" and "dispute" share one label on purpose of the table, while "Refund" misses the
    // lookup and comes back as the plain word.
    const Case cases[] = {
        {"purchase", "Bought paw coins"},
        {"slot_exchange", "Turned into a move slot"},
        {"refund", "Payment returned"},
        {"dispute", "Payment returned"},
        {"invite_reward", "Invitation reward"},
        {"generation_spend", "Taught a pet"},
        {"creator_reward", "Reward for something you made"},
        {"usage_reward", "Reward for spending time with your pets"},
        {"event_reward", "Event reward"},
        {"admin_adjust", "Adjustment by TarvelPet"},
        // The coins a new account starts with, as the service words them.
        {"welcome_gift", "Welcome gift"},
        // Matched exactly: another letter case goes through the readable form.
        {"Refund", "Refund"},
        {"some_new_thing", "Some New Thing"},
        {"LOUD_word", "Loud Word"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(HistoryPanelModel::reasonLabel(QString::fromLatin1(c.reason)), QString::fromLatin1(c.label));
    }
    struct Amount {
        qint64 amount;
        const char* text;
    };
    const Amount amounts[] = {{250, "+250"}, {1, "+1"}, {0, "0"}, {-150, "-150"}, {12500, "+12500"}};
    // German grouping would write 12500 as "12.500", so running the same amounts under both
    // default locales shows that the text ignores the locale. Zero carries no sign, and a positive
    // amount carries a plus.
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const Amount& a : amounts) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(a.amount));
            EXPECT_EQ(HistoryPanelModel::amountText(a.amount), QString::fromLatin1(a.text));
        }
    }
    // The default locale belongs to the whole process, so it is set to a neutral one before the
    // next test runs.
    QLocale::setDefault(QLocale(QLocale::C));
}

// A gift's row depends on its status and, while it is open, on whether its code has arrived. An
// open gift with a code is "open" and without one "waiting". A redeemed one is "used", and any
// other status in the table, even an unfamiliar word, reads as refunded.
TEST(GiftsPanelModel, readsEachGiftByItsStatusAndCode)
{
    const QLocale english(QStringLiteral("en_US"));
    // Noon in the system's own time zone keeps the day at September 5 when the row writes it in
    // local time, wherever the test runs.
    const QDateTime used(QDate(2025, 9, 5), QTime(12, 0), QTimeZone::systemTimeZone());
    struct Case {
        const char* name;
        const char* status;
        std::optional<QString> code;
        std::optional<QDateTime> redeemedAt;
        const char* kind;
        QString text;
    };
    const Case cases[] = {
        {"open with a code", "open", QStringLiteral("GIFT-1"), std::nullopt, "open", QString()},
        {"open before its code came", "open", std::nullopt, std::nullopt, "waiting", QString()},
        {"redeemed on a day", "redeemed", QStringLiteral("GIFT-2"), used, "used", QStringLiteral("Used Sep 5, 2025")},
        {"redeemed without a day", "redeemed", QStringLiteral("GIFT-3"), std::nullopt, "used", QStringLiteral("Used ")},
        {"refunded", "refunded", QStringLiteral("GIFT-4"), std::nullopt, "refunded", QStringLiteral("Refunded")},
        {"another word", "chargeback", std::nullopt, std::nullopt, "refunded", QStringLiteral("Refunded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudGift gift;
        gift.tier = QStringLiteral("max");
        gift.status = QString::fromLatin1(c.status);
        gift.code = c.code;
        gift.redeemedAt = c.redeemedAt;
        const GiftsPanelModel::GiftRow row = GiftsPanelModel::giftRow(gift, english);
        EXPECT_EQ(row.kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(row.status, c.text);
        // The row hands out a code just for an open gift; a used or refunded one keeps its code
        // out of the row although the gift still has it. The optional is dereferenced for the kind
        // "open" alone, whose case has a code. Wrapping the kind in a QByteArray compares the
        // text, not the pointers.
        EXPECT_EQ(row.code, QByteArray(c.kind) == "open" ? *c.code : QString());
    }
    // The message is what the page puts on the clipboard. The code has to stand on a line of its
    // own after an empty line, and the web domain closes the text with no line break behind it.
    const QString message = GiftsPanelModel::giftMessage(QStringLiteral("GIFT-1"), QStringLiteral("tarvel.example"));
    EXPECT_TRUE(message.contains(QStringLiteral("\n\nGift code: GIFT-1\n")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\nhttps://tarvel.example")));
}

TEST(SavedPetsPanelModel, aRowShowsTheFirstStateThatApplies)
{
    using State = SavedPetsPanelModel::RowState;
    // Any local id will do here: rowState() is given the answer to "is it installed" separately
    // and does not look the pet up.
    const std::optional<QString> local = QStringLiteral("me/kit");
    struct Case {
        const char* name;
        std::optional<QString> localId;
        bool uploading, busy, installed;
        State state;
    };
    // The cases pin the precedence. An upload or a running restore or removal hides the fact that
    // the pet is installed, and installed counts only with a local id: with none, even installed =
    // true gives "away".
    const Case cases[] = {
        {"nothing running, not here", local, false, false, false, State::away},
        {"installed here", local, false, false, true, State::here},
        {"uploading wins over installed", local, true, false, true, State::uploading},
        {"a restore running", local, false, true, false, State::busy},
        {"a removal running while installed", local, false, true, true, State::busy},
        {"no local id is never here", std::nullopt, false, false, true, State::away},
        {"no local id, restore running", std::nullopt, false, true, false, State::busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SavedPetsPanelModel::rowState(c.localId, c.uploading, c.busy, c.installed), c.state);
    }
}

TEST(SavedPetsPanelModel, twoQuickBringBacksRunOneRestoreAndTheRowWaitsForIt)
{
    // The pet is saved without a local id, so its row starts as "away", the state from which it
    // can be brought back.
    SectionsRig s;
    s.savePet(QStringLiteral("pet-1"), QStringLiteral("Kit"));
    // The panel's rows come from the store's list, which stays empty until a refresh has read the
    // backend.
    run(s.backup->refresh());
    ASSERT_EQ(s.backup->kept().size(), 1u);
    SavedPetsPanelModel model;
    model.setBackup(s.backup.get());
    model.setShelf(&s.shelf);
    EXPECT_EQ(rowOf(model.rows(), "pet-1").value("state").toString(), QStringLiteral("away"));

    const QString download = QStringLiteral("storage/v1/object/authenticated/pet-vault/") + s.packagePath("pet-1");
    // The first download's answer is held until releaseHeld(), which keeps the restore under way
    // for as long as the test needs. The script is used up by one request, so a second download
    // would get an answer of its own and show in the count.
    s.r.rig.cloud.script(download, {.hold = true, .times = 1});
    s.r.rig.cloud.clearLog();
    // Both calls happen before the event loop turns, so the second must be stopped by a mark set
    // inside the first call, not by anything the network reports later.
    model.bringBack(QStringLiteral("pet-1"));
    model.bringBack(QStringLiteral("pet-1"));
    // While the copy is on its way the row offers neither "Bring Back" nor a removal.
    EXPECT_EQ(rowOf(model.rows(), "pet-1").value("state").toString(), QStringLiteral("busy"));
    // The busy flag has to agree with the state at once, before any request has been answered.
    EXPECT_TRUE(rowOf(model.rows(), "pet-1").value("busy").toBool());
    // Asking for a removal while the restore runs must send nothing; the count of delete_pet
    // further down proves it.
    model.remove(QStringLiteral("pet-1"));
    // The request goes out on a later turn of the event loop. Waiting for it here means the next
    // press comes while the download is really in flight, a different moment from the two presses
    // in one go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.downloads() == 1; }, 60000));
    model.bringBack(QStringLiteral("pet-1"));
    s.r.rig.cloud.releaseHeld();
    // The busy list empties after a failure as well as after a success, so this wait ends even
    // though the restore cannot succeed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.backup->busy().empty(); }, 60000));
    EXPECT_EQ(s.downloads(), 1);
    EXPECT_EQ(s.r.rig.cloud.count(sectionsRpc + "delete_pet"), 0);
    // The held answer was the fake's own: no stored object, so the restore failed and says so.
    EXPECT_TRUE(s.backup->problem().has_value());
    // A failed restore returns the row to "away", so the pet can be brought back again.
    EXPECT_EQ(rowOf(model.rows(), "pet-1").value("state").toString(), QStringLiteral("away"));
}

TEST(AccountPageModel, aPackAnsweredConsentRequiredAsksForTheBoxThenSendsConsent)
{
    // The refusal from the checkout turns on the page's consent box. From then on a purchase is
    // sent only once the box is ticked, and the next request carries the consent.
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.refresh();
    AccountPageModel model;
    model.setAccount(r.account.get());
    r.rig.cloud.clearLog();
    // One refusal is scripted; the checkout after it gets the fake's normal answer, which lets the
    // second purchase reach the payment.
    r.rig.cloud.script(sectionsCheckout, {.status = 400, .body = "{\"error\": \"consent_required\"}", .times = 1});
    model.buyPack(QStringLiteral("coins_500"), 499);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.packConsentAsked(); }, 60000));
    EXPECT_EQ(r.account->problem().value_or(QString()), QStringLiteral("Tick the box above to agree, then buy again."));
    // The default is the opposite of what is expected, so a request that leaves the field out
    // fails here just as one that sends true does. The later check for consent uses false as its
    // default for the same reason.
    EXPECT_EQ(r.rig.cloud.requests().last().json().value("consent").toBool(true), false);

    // Not ticked: nothing goes out.
    model.buyPack(QStringLiteral("coins_500"), 499);
    // Events already queued get their turn first, so a checkout that was merely posted would
    // appear in the count. The one counted is the refused request from before.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.rig.cloud.count(sectionsCheckout), 1);

    // The tick alone sends nothing: the purchase has to be pressed again, which makes the second
    // checkout.
    model.setPackConsent(true);
    model.buyPack(QStringLiteral("coins_500"), 499);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.account->waitingForPayment(); }, 60000));
    EXPECT_EQ(r.rig.cloud.count(sectionsCheckout), 2);
    const QJsonObject body = r.rig.cloud.requests().last().json();
    EXPECT_EQ(body.value("sku").toString(), QStringLiteral("coins_500"));
    EXPECT_TRUE(body.value("consent").toBool(false));
}

// The purse's packs and the gifts' Buy: however fast and in whatever order they are pressed, one
// purchase makes one checkout, and the buttons wait from the first press.
TEST(AccountPageModel, oneCheckoutPerPurchaseWhateverIsPressedAndHowFast)
{
    // In this region a gift asks for no consent at the start. With a British one the gifts could
    // not be bought before a tick, and the cases that begin with a gift would have nothing to
    // press.
    SectionsRegionGuard region("en_US.UTF-8");
    const struct {
        const char* name;
        QStringList presses; // "pack" or "gift", pressed in one go
    } cases[] = {
        {"a pack twice", {"pack", "pack"}},
        {"a gift twice", {"gift", "gift"}},
        {"a pack, then a gift", {"pack", "gift", "pack"}},
        {"a gift, then a pack", {"gift", "pack", "gift"}},
    };
    // Each case builds its own rig and models, so a purchase left over from one case cannot block
    // the next, and the counts start afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        r.refresh();
        AccountPageModel page;
        page.setAccount(r.account.get());
        GiftsPanelModel gifts;
        gifts.setAccount(r.account.get());
        gifts.setTier(QStringLiteral("max"));
        // Checked beforehand, because a gift that cannot be bought would make the later "cannot
        // buy" expectations pass without proving anything.
        ASSERT_TRUE(gifts.canBuy());
        r.rig.cloud.clearLog();
        for (const QString& press : c.presses) {
            if (press == u"pack")
                page.buyPack(QStringLiteral("coins_500"), 499);
            else
                gifts.buy();
            // Checked right after the press, with no turn of the event loop between. The account
            // must mark the purchase as under way inside the call itself; marking it when the
            // answer comes would let the next press through.
            EXPECT_TRUE(r.account->purchaseUnderWay());
            EXPECT_FALSE(gifts.canBuy());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.account->waitingForPayment(); }, 60000));
        // A second checkout could still be on its way when the first reaches the payment, so it
        // gets a little time to arrive before the requests and opened pages are counted.
        QTest::qWait(50);
        EXPECT_EQ(r.rig.cloud.count(sectionsCheckout), 1);
        EXPECT_EQ(r.opened.size(), 1u);
        // The first press decides where the checkout belongs: "pack, gift, pack" gives "purse" and
        // "gift, pack, gift" gives "gifts". The later presses must not change it.
        EXPECT_EQ(r.account->checkoutOrigin(), c.presses.first() == u"pack" ? QStringLiteral("purse") : QStringLiteral("gifts"));
        // Stopped: both can buy again.
        r.account->checkoutCancelled();
        EXPECT_TRUE(gifts.canBuy());
        EXPECT_FALSE(r.account->purchaseUnderWay());
    }
}

TEST(GiftsPanelModel, consentIsAskedFromTheStartInBritainOnly)
{
    struct Case {
        const char* locale;
        bool asked;
    };
    // The language does not decide: en_GB asks and en_US does not. Where consent is asked the gift
    // cannot be bought until the box is ticked; ticking it leaves buying possible in all three
    // regions.
    for (const Case c : {Case{"en_GB.UTF-8", true}, Case{"en_US.UTF-8", false}, Case{"de_DE.UTF-8", false}}) {
        SCOPED_TRACE(c.locale);
        SectionsRegionGuard region(c.locale);
        AccountRig r;
        ASSERT_TRUE(r.signIn());
        r.refresh();
        GiftsPanelModel model;
        model.setAccount(r.account.get());
        EXPECT_EQ(model.askConsent(), c.asked);
        EXPECT_EQ(model.canBuy(), !c.asked);
        model.setConsent(true);
        EXPECT_TRUE(model.canBuy());
    }
}

TEST(GiftsPanelModel, aGiftAnsweredConsentRequiredShowsTheBoxThenPostsConsent)
{
    // A region that asks for no consent at first makes the server's answer the one thing that can
    // bring up the box in this test.
    SectionsRegionGuard region("en_US.UTF-8");
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    r.refresh();
    GiftsPanelModel model;
    model.setAccount(r.account.get());
    // The catalog holds a single gift offer, and the model starts on the plan "standard", which
    // that offer is not for.
    ASSERT_EQ(model.offers().size(), 1);
    // No "standard" gift on sale: buying does nothing until a plan is chosen.
    r.rig.cloud.clearLog();
    model.buy();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.rig.cloud.count(sectionsCheckout), 0);
    model.setTier(QString()); // an offer without a plan keeps the choice
    EXPECT_EQ(model.tier(), QStringLiteral("standard"));

    model.setTier(QStringLiteral("max"));
    r.rig.cloud.script(sectionsCheckout, {.status = 400, .body = "{\"error\": \"consent_required\"}", .times = 1});
    model.buy();
    // The refusal switches the box on although the region did not ask for it, and from that moment
    // the gift waits for the tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.askConsent(); }, 60000));
    EXPECT_FALSE(model.canBuy());
    EXPECT_EQ(r.account->problem().value_or(QString()), QStringLiteral("Tick the box above to agree, then buy again."));
    EXPECT_EQ(r.rig.cloud.requests().last().json().value("consent").toBool(true), false);

    model.setConsent(true);
    // Ticking makes the gift buyable again without a fresh choice of plan: the tier "max" survives
    // the refusal.
    ASSERT_TRUE(model.canBuy());
    model.buy();
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.account->waitingForPayment(); }, 60000));
    const QJsonObject body = r.rig.cloud.requests().last().json();
    // The sku is made from the chosen tier: "max" is sent as "gift_max".
    EXPECT_EQ(body.value("sku").toString(), QStringLiteral("gift_max"));
    EXPECT_TRUE(body.value("consent").toBool(false));
    EXPECT_FALSE(model.canBuy()); // the payment is awaited
}

namespace {

// A whole account page over a rig. The members are in order of dependence: the view needs the
// rig's account, and the page loaded in the harness uses the model. The harness is declared last
// and so destroyed first, while the model and the account that its page is bound to still exist.
struct SectionsPage {
    SectionsRig s;
    SectionsViewGuard app{*s.r.account};
    AccountPageModel model;
    QmlHarness harness;

    explicit SectionsPage(bool signIn = true)
        : s(signIn)
    {
        model.setAccount(s.r.account.get());
        model.setBackup(s.backup.get());
        model.setShelf(&s.shelf);
    }

    // Loads the page and gives false when the QML fails; the harness then holds the errors, which
    // the tests print. Saved pets, gifts and coins that should be there from the first round are
    // put into the backend before this call.
    bool load()
    {
        registerIconProvider(harness.engine());
        // The name has to be known before the text is loaded, because the page's model binding is
        // resolved while it loads.
        harness.engine().rootContext()->setContextProperty("sectionsModel", &model);
        return harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 760; height: 1400
                AccountPage { objectName: "page"; anchors.fill: parent; model: sectionsModel }
            })");
    }

    QQuickItem* item(const QString& name) { return findItem(qobject_cast<QQuickItem*>(harness.root()), name); }
    bool shown(const QString& name) { return sectionsVisible(harness, name); }
    // The texts shown a screen reader cannot read, one a line.
    std::string unread()
    {
        // The texts are joined into one string so that a comparison with "" prints the unreadable
        // ones when it fails.
        return unreadTexts(harness.window(), harness.window()->contentItem()).join(QStringLiteral("\n  ")).toStdString();
    }
    // Sets the page's property directly instead of pressing a tab. The page must be loaded, since
    // the item is used without a null check.
    void choose(const char* section) { item(QStringLiteral("page"))->setProperty("section", QString::fromLatin1(section)); }
    // Rows share the names of their buttons, such as "copyGift", so a test passes the row as
    // `within` to press the right one; without it the search covers the whole page.
    void press(const QString& name, QQuickItem* within = nullptr)
    {
        QQuickItem* button = findItem(within ? within : qobject_cast<QQuickItem*>(harness.root()), name);
        // A fatal assertion ends this helper and not the test that called it. The failure is
        // recorded and the caller goes on.
        ASSERT_NE(button, nullptr) << name.toStdString();
        // Raises the button's signal with no mouse event. Nothing here looks at whether the button
        // is visible or enabled, so a test that cares about that checks it separately.
        QMetaObject::invokeMethod(button, "clicked");
    }
};

} // namespace

TEST(AccountSections, eachSectionRendersLightAndDarkWithItsRows)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The appearance is shared by the whole process, so it is set before the page is made and
        // put back to light when both rounds are done.
        DS::shared().setDark(dark);
        SectionsPage p;
        p.s.savePet(QStringLiteral("pet-1"), QStringLiteral("Kit"));
        // A name far longer than its row puts the row's layout to the test in the screenshots.
        p.s.savePet(QStringLiteral("pet-2"), QStringLiteral("A pet whose name runs on well past the room the row has for it"));
        // These coins have no movement behind them, so the backend explains them with one history
        // line of its own, id 1 with "+250", which the history part below looks for.
        p.s.r.user().coins = 250;
        // One gift for each look a row can have: open with a code, open without one, redeemed and
        // refunded.
        p.s.r.user().gifts = {QJsonObject{{"code", "GIFT-OPEN"}, {"tier", "max"}, {"status", "open"}, {"created_at", "2025-03-01T12:00:00Z"}},
                              QJsonObject{{"tier", "lite"}, {"status", "open"}, {"created_at", "2025-03-02T12:00:00Z"}},
                              QJsonObject{{"code", "GIFT-USED"}, {"tier", "max"}, {"status", "redeemed"},
                                          {"created_at", "2025-03-01T12:00:00Z"}, {"redeemed_at", "2025-04-01T12:00:00Z"}},
                              QJsonObject{{"code", "GIFT-BACK"}, {"tier", "lite"}, {"status", "refunded"}, {"created_at", "2025-03-01T12:00:00Z"}}};
        ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("savedPet_pet-2"); }, 60000));
        EXPECT_TRUE(p.shown("savedPet_pet-1"));
        EXPECT_FALSE(p.shown("savedPetsEmpty"));
        EXPECT_FALSE(p.shown("giftsPanel"));
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QImage image = p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-pets-") + mode));
        EXPECT_EQ(p.unread(), "") << "pets";
        // A pixel near the lower left corner, clear of the panels, has to show the background
        // colour of the current mode. This catches a page that kept the colours of the other mode.
        EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), token(ds::ColorToken::background, dark)));

        p.choose("gifts");
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("giftsPanel") && p.shown("giftChip_gift_max"); }, 60000));
        EXPECT_FALSE(p.shown("savedPetsPanel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("gift_GIFT-OPEN"); }, 60000));
        QQuickItem* open = p.item("gift_GIFT-OPEN");
        EXPECT_TRUE(findItem(open, "copyGift")->isVisible());
        // The code-less open gift shows no status and offers no copy.
        QQuickItem* waiting = nullptr;
        // A row with a code is named after it, as in "gift_GIFT-OPEN". The gift without a code has
        // no such name to look up, so it is found among the siblings of a known row by the start
        // of its name, which holds the tier.
        for (QQuickItem* child : open->parentItem()->childItems())
            if (child->objectName().startsWith(QStringLiteral("gift_lite-")))
                waiting = child;
        ASSERT_NE(waiting, nullptr);
        EXPECT_FALSE(findItem(waiting, "copyGift")->isVisible());
        EXPECT_FALSE(findItem(waiting, "giftStatus")->isVisible());
        EXPECT_FALSE(findItem(waiting, "giftCode")->isVisible());
        EXPECT_EQ(findItem(p.item("gift_GIFT-BACK"), "giftStatus")->property("text").toString(), QStringLiteral("Refunded"));
        EXPECT_TRUE(findItem(p.item("gift_GIFT-USED"), "giftStatus")->property("text").toString().startsWith(QStringLiteral("Used ")));
        image = p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-gifts-") + mode));
        EXPECT_EQ(p.unread(), "") << "gifts";

        p.choose("history");
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("historyLine_1"); }, 60000));
        // The amount must carry its plus sign on the page as well, not just in the model's
        // function.
        EXPECT_EQ(findItem(p.item("historyLine_1"), "historyAmount")->property("text").toString(), QStringLiteral("+250"));
        image = p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-history-") + mode));
        EXPECT_EQ(p.unread(), "") << "history";
        EXPECT_FALSE(image.isNull());
    }
    DS::shared().setDark(false);
}

// Every wallet movement the backend returns is a line of its own, newest first, with its own date
// (the year too when it is not this year), its sign and what it was for; the lines add up to the
// balance.
TEST(AccountSections, historyListsEveryMovementWithItsOwnDateSignAndPurpose)
{
    SectionsPage p;
    const QString user = p.s.r.userId();
    // Taken once, so the dates below and the expected stamps agree on what "this year" means.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime lastYear(QDate(now.date().year() - 1, 3, 1), QTime(12, 0));
    // The first of January lies in the current year on whatever day the test runs; a fixed later
    // date would serve no better and a date counted back from today could fall into last year.
    const QDateTime thisYear(QDate(now.date().year(), 1, 1), QTime(12, 0));
    // The older movement is made first and gets the lower id, so the newest-first order on the
    // page runs against the order of the ids.
    p.s.r.backend.moveCoins(user, 750, QStringLiteral("purchase"), lastYear);
    p.s.r.backend.moveCoins(user, -120, QStringLiteral("adoption"), thisYear);
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    p.choose("history");
    // Ids 2 and 3: the two movements (id 1 would be coins no movement explains: there are none).
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("historyLine_2") && p.shown("historyLine_3"); }, 60000));
    EXPECT_EQ(p.item("historyLine_1"), nullptr);
    // The size is asserted before the two entries are read by index. The adoption, made last, has
    // to come first.
    ASSERT_EQ(p.s.r.account->history().size(), 2u);
    EXPECT_EQ(p.s.r.account->history()[0].reason, QStringLiteral("adoption"));
    EXPECT_EQ(p.s.r.account->history()[1].reason, QStringLiteral("purchase"));
    // 750 bought less 120 spent leaves 630, so the two lines account for the whole balance.
    EXPECT_EQ(p.s.r.user().coins, 630);
    struct Line {
        const char* name;
        qint64 id;
        QDateTime at;
        QString amountText;
        QString label;
    };
    const Line lines[] = {
        {"the adoption", 3, thisYear, QStringLiteral("-120"), QStringLiteral("Adoption")},
        {"the purchase", 2, lastYear, QStringLiteral("+750"), QStringLiteral("Bought paw coins")},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        QQuickItem* line = p.item(QStringLiteral("historyLine_%1").arg(l.id));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(findItem(line, "historyAmount")->property("text").toString(), l.amountText);
        const QString stamp = findItem(line, "historyStamp")->property("text").toString();
        // The expected stamp comes from the same function the panel uses, so this shows that each
        // line got its own date. The wording of a stamp is pinned by the fixed examples of the
        // next test.
        EXPECT_EQ(stamp, HistoryPanelModel::stampText(l.at, now));
        // Both sides are yes-or-no answers: the year appears in the stamp exactly when it differs
        // from the current one.
        EXPECT_EQ(stamp.contains(QString::number(l.at.date().year())), l.at.date().year() != now.date().year()) << stamp.toStdString();
        bool labelled = false;
        // The label is looked for by its text among the line's direct children, so it may be any
        // of them.
        for (QQuickItem* child : line->childItems())
            labelled = labelled || child->property("text").toString() == l.label;
        EXPECT_TRUE(labelled) << l.label.toStdString();
    }
    p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-history-movements")));
}

// A movement's time stamp: month, day and time this year; the year too for any other year.
TEST(AccountSections, historyStampsNameTheYearOnlyWhenItIsNotThisYear)
{
    // Locale, time zone and the present moment are all passed in, so the result does not depend on
    // the machine or the day. Half past two in the afternoon is then "2:30 PM" everywhere.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now(QDate(2026, 6, 15), QTime(9, 0), utc);
    struct Case {
        const char* name;
        QDateTime when;
        QString text;
    };
    // A future year is named just like a past one, since the rule compares years and not distance.
    // An invalid date gives an empty text.
    const Case cases[] = {
        {"earlier this year", QDateTime(QDate(2026, 3, 1), QTime(14, 30), utc), QStringLiteral("Mar 1, 2:30\u202FPM")},
        {"last year", QDateTime(QDate(2025, 3, 1), QTime(14, 30), utc), QStringLiteral("Mar 1, 2025, 2:30\u202FPM")},
        {"next year", QDateTime(QDate(2027, 1, 2), QTime(8, 5), utc), QStringLiteral("Jan 2, 2027, 8:05\u202FAM")},
        {"no date", QDateTime(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = HistoryPanelModel::stampText(c.when, now, english, utc);
        text.replace(u' ', u'\u202F'); // ICU versions differ on the space before the day period
        QString expected = c.text;
        // The same replacement is made on both sides, so the two texts compare equal whichever of
        // the two spaces either one uses.
        expected.replace(u' ', u'\u202F');
        EXPECT_EQ(text, expected);
    }
}

TEST(AccountSections, theSectionStartsAtPetsAndHistoryLoadsOnEachAppearance)
{
    SectionsPage first;
    ASSERT_TRUE(first.load()) << first.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.shown("savedPetsPanel"); }, 60000));
    EXPECT_TRUE(first.shown("savedPetsEmpty"));
    // The log is emptied after the page's first round, so the counts below hold just what choosing
    // the history asks for.
    first.s.r.rig.cloud.clearLog();
    first.choose("history");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.s.r.rig.cloud.count(sectionsRpc + "wallet_history") == 1; }, 60000));
    first.choose("gifts");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.shown("giftsPanel"); }, 60000));
    first.choose("history");
    // Leaving for the gifts and coming back makes the second request: the panel asks again when it
    // appears and does not settle for the lines it already has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.s.r.rig.cloud.count(sectionsRpc + "wallet_history") == 2; }, 60000));

    // The page made again stands on "Pets".
    SectionsPage again;
    ASSERT_TRUE(again.load()) << again.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.shown("savedPetsPanel"); }, 60000));
    // The section chosen on the first page, which still exists here, must not carry over to the
    // new one.
    EXPECT_EQ(again.item("page")->property("section").toString(), QStringLiteral("pets"));
    EXPECT_FALSE(again.shown("historyPanel"));
}

TEST(AccountSections, copyingGiftsPutsTheLastMessageOnTheClipboard)
{
    SectionsPage p;
    p.s.r.user().gifts = {QJsonObject{{"code", "GIFT-A"}, {"tier", "max"}, {"status", "open"}, {"created_at", "2025-03-01T12:00:00Z"}},
                          QJsonObject{{"code", "GIFT-B"}, {"tier", "lite"}, {"status", "open"}, {"created_at", "2025-03-02T12:00:00Z"}}};
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    p.choose("gifts");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("gift_GIFT-A") && p.shown("gift_GIFT-B"); }, 60000));
    // The two buttons are kept across both presses, to see how pressing one changes the other.
    QQuickItem* a = findItem(p.item("gift_GIFT-A"), "copyGift");
    QQuickItem* b = findItem(p.item("gift_GIFT-B"), "copyGift");
    p.press(QStringLiteral("copyGift"), p.item("gift_GIFT-A"));
    EXPECT_EQ(a->property("text").toString(), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              GiftsPanelModel::giftMessage(QStringLiteral("GIFT-A"), CloudConfig::shared().webDomain()));
    p.press(QStringLiteral("copyGift"), p.item("gift_GIFT-B"));
    // The clipboard holds one message, so one row at a time says "Copied": copying the second gift
    // turns the first button back to "Copy Gift".
    EXPECT_EQ(a->property("text").toString(), QStringLiteral("Copy Gift"));
    EXPECT_EQ(b->property("text").toString(), QStringLiteral("Copied"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Gift code: GIFT-B\n")));
}

TEST(AccountSections, aFailedRemovalKeepsTheRowAndSaysSo)
{
    SectionsPage p;
    p.s.savePet(QStringLiteral("pet-1"), QStringLiteral("Kit"));
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("savedPet_pet-1"); }, 60000));
    // item() finds items alone, so the dialog is looked up as a plain object in the object tree,
    // and its buttons are then found through the dialog.
    QObject* dialog = p.harness.root()->findChild<QObject*>("removeSavedPetDialog");
    ASSERT_NE(dialog, nullptr);

    // Cancelled: nothing is sent.
    p.press(QStringLiteral("removeSavedPet"), p.item("savedPet_pet-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    // The name stands between the Unicode isolate marks U+2068 and U+2069, which keep a name
    // written right to left from reordering the words around it.
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Remove the saved copy of \u2068Kit\u2069?"));
    EXPECT_TRUE(namedDialog(dialog, QStringLiteral("Remove the saved copy of \u2068Kit\u2069?")));
    p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-remove-dialog")));
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem*>("cancelRemoveSavedPet"), "clicked");
    // The dialog has to be gone before the next attempt; otherwise the wait for it to open could
    // be met by the first showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
    EXPECT_EQ(p.s.r.rig.cloud.count(sectionsRpc + "delete_pet"), 0);

    // One failed answer is scripted. The removal tried again later gets the fake's own answer and
    // succeeds.
    p.s.r.rig.cloud.script(sectionsRpc + "delete_pet", {.status = 500, .body = "{}", .times = 1});
    p.press(QStringLiteral("removeSavedPet"), p.item("savedPet_pet-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem*>("confirmRemoveSavedPet"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("savedPetsProblem"); }, 60000));
    EXPECT_EQ(p.item("savedPetsProblemText")->property("text").toString(),
              QStringLiteral("The saved copy could not be removed. Try again."));
    EXPECT_TRUE(p.shown("savedPet_pet-1"));
    // The failure is shown after a single request: the removal is not repeated unless the person
    // confirms it again.
    EXPECT_EQ(p.s.r.rig.cloud.count(sectionsRpc + "delete_pet"), 1);

    // Confirmed again on a working connection: the row goes.
    QMetaObject::invokeMethod(findItem(p.item("savedPet_pet-1"), "removeSavedPet"), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    QMetaObject::invokeMethod(dialog->findChild<QQuickItem*>("confirmRemoveSavedPet"), "clicked");
    // The row must be gone from the tree, not merely hidden, so the test waits for the lookup to
    // find nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.item("savedPet_pet-1"); }, 60000));
}

TEST(AccountSections, editProfileOpensTheNameFormOnThePage)
{
    SectionsPage p;
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("profilePanel"); }, 60000));
    EXPECT_FALSE(p.shown("nameField"));
    p.press(QStringLiteral("editProfile"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("nameField") && p.shown("saveName"); }, 60000));
    // The keys are in the name: a name typed at once lands there.
    QQuickItem* name = p.item("nameField");
    // The focus may arrive a moment after the field shows, so it is waited for; on failure the
    // message names the item that has it instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasActiveFocus(); }, 60000))
        << "the form opened with the focus on "
        << (p.harness.window()->activeFocusItem() ? p.harness.window()->activeFocusItem()->objectName().toStdString()
                                                  : std::string("nothing"));
    p.harness.grab();
    EXPECT_EQ(p.unread(), "") << "a screen reader reads the form's every text";
}

// The preview route "author" opens the author's studio when the profile panel shows; any other
// route, or none, leaves it closed until "What I Shared" is pressed.
TEST(AccountSections, thePreviewRouteAuthorOpensTheAuthorsStudio)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> route;
        bool opens;
    } cases[] = {{"no route", std::nullopt, false}, {"another route", "work", false}, {"author", "author", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The route is settled before the page is made. The case without one removes the variable,
        // because the surroundings or an earlier case may have set it.
        if (c.route)
            qputenv("TARVEL_PREVIEW_ROUTE", *c.route);
        else
            qunsetenv("TARVEL_PREVIEW_ROUTE");
        SectionsPage p;
        ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("profilePanel"); }, 60000));
        // The loader exists in all three cases and its "active" property tells whether the studio
        // has been opened, so a missing loader is a failure and not the same as a closed studio.
        QQuickItem* loader = p.item("profilePanel")->findChild<QQuickItem*>(QStringLiteral("authorStudioLoader"));
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->property("active").toBool(), c.opens);
    }
    qunsetenv("TARVEL_PREVIEW_ROUTE");
}

namespace {

// The pages act for the active account as the app tells them: on the next turn after the
// account's state or record changed. Back to nobody afterwards.
struct FollowUser {
    // Receives both the signals and the queued calls. When the guard goes, Qt drops the
    // connections and the calls still waiting for this object, so none of them reaches the account
    // afterwards.
    QObject context;
    explicit FollowUser(CloudAccount& account)
    {
        // The account is captured by reference and read when the queued call runs, not when the
        // signal came. Several changes in one turn therefore all see the final state. A user is
        // set only when the account is active and its record is there; signed out or pending
        // counts as nobody.
        const auto follow = [this, &account] {
            QMetaObject::invokeMethod(&context, [&account] {
                PageLife::setUser(account.state() == CloudAccount::State::active && account.me() ? account.me()->userId
                                                                                                : QString());
            }, Qt::QueuedConnection);
        };
        QObject::connect(&account, &CloudAccount::stateChanged, &context, follow);
        QObject::connect(&account, &CloudAccount::meChanged, &context, follow);
    }
    ~FollowUser() { PageLife::setUser({}); }
};

} // namespace

// Signing in while the page shows: the sign-in's refresh is under way when the page turns to the
// new user, and the page waits for it rather than asking everything again; then its saved pets,
// once. Also when the page's own first round (begun while nobody was signed in) is still under
// way: the sign-in finishes that round instead of starting one, and the round, ending for someone
// else than it began for, leaves the saved pets to the new person's round.
TEST(AccountSections, signingInOnThePageRefreshesTheAccountOnce)
{
    struct Case {
        const char* name;
        bool pageRoundUnderWay; // the catalog answer of the page's first round is held until the sign-in waits
        int catalogs;           // asked after the code was sent
    };
    const Case cases[] = {
        {.name = "the page's round has ended", .pageRoundUnderWay = false, .catalogs = 1},
        {.name = "the page's round is under way", .pageRoundUnderWay = true, .catalogs = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionsPage p(false);
        FakeCloud& cloud = p.s.r.rig.cloud;
        // Declared after the page's rig, so it is destroyed first and stops following while the
        // account still exists.
        FollowUser follow(*p.s.r.account);
        // The page starts its first round as it loads, so the hold has to be in place before that.
        if (c.pageRoundUnderWay)
            cloud.script(sectionsRpc + "catalog", FakeCloud::Script{.hold = true, .times = 1});
        ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
        // The catalog request has gone out in both cases; in the second its answer is still being
        // held, which keeps the round open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("signInPanel") && cloud.count(sectionsRpc + "catalog") == 1; }, 60000));
        if (!c.pageRoundUnderWay) {
            // Here the round has to be over before the sign-in begins, or this case would turn
            // into the other one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !p.s.r.account->refreshing(); }, 60000));
        }
        const QString email = QStringLiteral("cat@example.com");
        ASSERT_TRUE(run(p.s.r.account->sendCode(email, true)).value.value_or(false));
        // Emptied after the page's first round has asked for the catalog. That is why a held round
        // leaves a count of 0, the sign-in joining it without asking again, while an ended one
        // makes the sign-in ask once more, a count of 1.
        cloud.clearLog();
        // start() lets the sign-in run without waiting for its end, so the test can look at it
        // halfway and release the held answer; run() would wait for an answer that nothing
        // releases.
        auto verified = start(p.s.r.account->verify(email, cloud.code(email)));
        if (c.pageRoundUnderWay) {
            // The session is stored and the sign-in waits for the page's round to read it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return p.s.r.account->state() == CloudAccount::State::pending; }, 60000));
            // The sign-in must not report success before the round it waits for has ended.
            EXPECT_FALSE(verified->finished);
            cloud.releaseHeld();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return verified->finished; }, 60000));
        EXPECT_TRUE(verified->value.value_or(false));
        // The account's plan rights and then the page's saved pets both read "my_pets"; every
        // refresh under way has ended before the calls are counted, so a second one cannot slip past.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.count(sectionsRpc + "my_pets") >= 2; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("profilePanel") && !p.s.r.account->refreshing(); }, 60000));
        // One read of the account's record shows that the sign-in and the page shared a single
        // refresh.
        EXPECT_EQ(cloud.count(sectionsRpc + "me"), 1);
        EXPECT_EQ(cloud.count(sectionsRpc + "catalog"), c.catalogs);
        EXPECT_EQ(cloud.count(sectionsRpc + "adoption_center"), 1);
        EXPECT_EQ(cloud.count(sectionsRpc + "my_pets"), 2);
    }
}

// One line that cannot be read is left out; the other lines stay. A reply that is no list at all
// changes nothing.
TEST(AccountSections, anUnreadableHistoryLineIsLeftOutAndTheOthersStay)
{
    SectionsRig s;
    const QString path = sectionsRpc + "wallet_history";
    const QByteArray good1 = R"({"id": 10, "amount": 250, "bucket": "main", "reason": "purchase", "created_at": "2026-01-02T10:00:00Z"})";
    const QByteArray good2 = R"({"id": 12, "amount": -100, "bucket": "main", "reason": "adoption", "created_at": "2026-01-03T10:00:00Z"})";
    // Line 11 with one field spoilt.
    const auto bad = [](const char* amount, const char* reason, const char* date) {
        // The values go into the JSON as they are, so a caller gives text with its quotes: 5 is a
        // number and "5" in quotes is a string.
        return QByteArray(R"({"id": 11, "amount": )") + amount + R"(, "bucket": "main", "reason": )" + reason
               + R"(, "created_at": )" + date + "}";
    };
    const char* amount = "5";
    const char* reason = R"("purchase")";
    const char* date = R"("2026-01-02T12:00:00Z")";
    // The reply is scripted for one request and the load is waited for, so each call replaces the
    // history with the outcome of exactly that body.
    const auto load = [&](const QByteArray& body) {
        s.r.rig.cloud.script(path, {.status = 200, .body = body, .times = 1});
        run(s.r.account->loadHistory());
    };
    const auto ids = [&] {
        std::vector<qint64> out;
        for (const CloudEntry& e : s.r.account->history())
            out.push_back(e.id);
        return out;
    };
    struct Case {
        const char* name;
        QByteArray row;
    };
    // Each row spoils one thing. Among the amounts, 1e30 does not fit a 64-bit number, 2.5 is no
    // whole number, and the largest 64-bit value fits but is turned down too.
    const Case cases[] = {
        {"the largest whole number", bad("9223372036854775807", reason, date)},
        {"a number beyond any wallet", bad("1e30", reason, date)},
        {"a fraction", bad("2.5", reason, date)},
        {"an amount in words", bad(R"("5")", reason, date)},
        {"no reason", bad(amount, "null", date)},
        {"a date that is none", bad(amount, reason, R"("yesterday")")},
        {"no id", R"({"amount": 5, "bucket": "main", "reason": "purchase", "created_at": "2026-01-02T12:00:00Z"})"},
        {"not a line at all", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the history first keeps a case honest: the ids 10 and 12 left by the case
        // before would otherwise pass even if the new reply had been thrown away whole.
        load("[]");
        ASSERT_TRUE(s.r.account->history().empty());
        load("[" + good1 + "," + c.row + "," + good2 + "]");
        EXPECT_EQ(ids(), (std::vector<qint64>{10, 12})) << c.row.toStdString();
    }
    // The same rows, all readable: all three.
    load("[" + good1 + "," + bad(amount, reason, date) + "," + good2 + "]");
    EXPECT_EQ(ids(), (std::vector<qint64>{10, 11, 12}));
    // No list: the lines shown stay.
    load(R"({"rows": []})");
    EXPECT_EQ(ids(), (std::vector<qint64>{10, 11, 12}));
}

// The history asks for 100 lines and keeps at most that many, the first ones, however many the
// reply holds; a shorter reply is kept whole, unreadable lines not counted against the 100.
TEST(AccountSections, theHistoryKeepsAsManyLinesAsItAskedFor)
{
    SectionsRig s;
    const QString path = sectionsRpc + "wallet_history";
    const auto rows = [](int count, int unreadableEvery) {
        QByteArray out = "[";
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out += ',';
            const bool unreadable = unreadableEvery > 0 && i % unreadableEvery == 0;
            out += R"({"id": )" + QByteArray::number(i) + R"(, "amount": 1, "bucket": "main", "reason": )"
                   + (unreadable ? QByteArray("null") : QByteArray(R"("purchase")"))
                   + R"(, "created_at": "2026-01-02T10:00:00Z"})";
        }
        return out + "]";
    };
    struct Case {
        const char* name;
        int sent;
        int unreadableEvery;
        qint64 first;
        qint64 last;
        size_t kept;
    };
    const Case cases[] = {
        {"thousands of lines", 3005, 0, 0, 99, 100},
        {"one more than asked", 101, 0, 0, 99, 100},
        {"exactly as many", 100, 0, 0, 99, 100},
        {"fewer", 7, 0, 0, 6, 7},
        // Every tenth line unreadable: the first 100 readable ones run up to line 111.
        {"thousands with unreadable lines among them", 3005, 10, 1, 111, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.r.rig.cloud.clearLog();
        s.r.rig.cloud.script(path, {.status = 200, .body = rows(c.sent, c.unreadableEvery), .times = 1});
        run(s.r.account->loadHistory());
        const std::vector<CloudEntry>& history = s.r.account->history();
        // A fatal check, because reading the first and last entry of an empty history would be
        // undefined.
        ASSERT_EQ(history.size(), c.kept);
        EXPECT_EQ(history.front().id, c.first);
        EXPECT_EQ(history.back().id, c.last);
        ASSERT_EQ(s.r.rig.cloud.count(path), 1);
        // The limit has to be in the request too: cutting a long reply down after it arrived would
        // satisfy the sizes above without it.
        for (const FakeCloud::Request& request : s.r.rig.cloud.requests()) {
            if (request.path == path) {
                EXPECT_EQ(request.json().value(QStringLiteral("p_limit")).toInt(), 100);
            }
        }
    }
}

// While the history shows, a new balance (a pack arrived, a pet adopted) loads the lines again;
// while the page is hidden it waits for the page to show.
TEST(AccountSections, theHistoryFollowsTheBalanceWhileItShows)
{
    SectionsPage p;
    const QString user = p.s.r.userId();
    const QString path = sectionsRpc + "wallet_history";
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    p.choose("history");
    // The starting point is one request and no lines, so the increase seen below comes from the
    // new balance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("historyEmpty") && p.s.r.rig.cloud.count(path) == 1; }, 60000));

    p.s.r.backend.moveCoins(user, 500, QStringLiteral("purchase"));
    // Moving coins changes the backend alone. The refresh is what brings the new balance to the
    // account, and with it the reason to load the lines again.
    p.s.r.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.s.r.rig.cloud.count(path) == 2 && p.shown("historyLine_2"); }, 60000));
    EXPECT_FALSE(p.shown("historyEmpty"));

    // Hidden: the balance moves, nothing is asked; shown again (on the saved pets, as each
    // showing starts), the history brings the new line when chosen.
    auto* holder = qobject_cast<QQuickItem*>(p.harness.root());
    // Hiding the root item hides the page inside it, which stays loaded and keeps its model.
    holder->setVisible(false);
    QCoreApplication::processEvents();
    p.s.r.backend.moveCoins(user, -120, QStringLiteral("adoption"));
    // The account does learn the new balance while the page is hidden; the events are then run so
    // that a request made too early would show in the count.
    p.s.r.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.s.r.rig.cloud.count(path), 2);
    holder->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("savedPetsPanel"); }, 60000));
    p.choose("history");
    // The line with id 3 is the adoption made while the page was hidden, so the history did not
    // stay at what it last showed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("historyLine_3"); }, 60000));
}
