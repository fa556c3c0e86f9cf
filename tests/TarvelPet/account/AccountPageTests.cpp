// The account page over an account store on the fake backend: its panels per state and admin
// flag, rendered offscreen light and dark (account-shots/ in the build folder) and checked by
// object tree and pixel probes; the profile's save rules; the coin packs' prices and checkout;
// Sign Out and Delete Account.
#include "../cloud/CloudAccountRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "account/view/AccountPageModel.h"
#include "account/view/AccountView.h"
#include "account/view/ProfilePanelModel.h"
#include "papers/SocialSample.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QLocale>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

const QString rpc = QStringLiteral("rest/v1/rpc/");

// Switches the default locale for one scope. before is initialised ahead of the constructor body,
// so it still holds the locale that the destructor puts back.
struct LocaleGuard {
    QLocale before;
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(before); }
};

// The account store of the rig as the app's view, for the payment status under the packs.
struct AppViewGuard {
    CloudAccountView view;
    explicit AppViewGuard(CloudAccount& account)
        : view(account)
    {
        AccountView::replaceApp(&view);
    }
    // Unregisters the view while it still exists: the member is destroyed after this body, and the
    // app must not keep a pointer to it. The app is left without a view, not with an earlier one.
    ~AppViewGuard() { AccountView::replaceApp(nullptr); }
};

// True when the item exists and it and every ancestor are visible. A missing item gives false, so
// a test can ask for a panel that the page has not created.
bool visibleItem(QmlHarness& harness, const char* name)
{
    QQuickItem* item = findItem(qobject_cast<QQuickItem*>(harness.root()), QString::fromLatin1(name));
    if (!item)
        return false;
    for (QQuickItem* up = item; up; up = up->parentItem())
        if (!up->isVisible())
            return false;
    return true;
}

} // namespace

// Covers the amounts where a locale or a careless format would show: 5 cents need a padded zero,
// 1000 cents keep both decimals, and 123456 cents get a point but no thousands separator, where
// de_DE would write a decimal comma.
TEST(AccountPageModel, packPricesAreDollarsInEveryLocale)
{
    struct Case {
        qint64 cents;
        const char* text;
    };
    const Case cases[] = {{499, "$4.99"}, {5, "$0.05"}, {1000, "$10.00"}, {0, "$0.00"}, {123456, "$1234.56"}};
    for (const char* locale : {"en_US", "de_DE", "en_GB", "fr_FR"}) {
        LocaleGuard guard{QLocale(QString::fromLatin1(locale))};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + std::to_string(c.cents));
            EXPECT_EQ(AccountPageModel::packPrice(c.cents), QString::fromLatin1(c.text));
        }
    }
}

TEST(AccountPageModel, theDeskCountsPapersInReviewOnly)
{
    auto paper = [](SubmissionStatus status) {
        Submission s;
        s.status = std::move(status);
        return s;
    };
    // Empty, finished and mixed lists in turn: verified and returned papers count nothing, so the
    // last list of three gives 2.
    EXPECT_EQ(AccountPageModel::inReview({}), 0);
    EXPECT_EQ(AccountPageModel::inReview({paper(SubmissionStatus::verified()),
                                          paper(SubmissionStatus::returned(QStringLiteral("blurred")))}),
              0);
    EXPECT_EQ(AccountPageModel::inReview({paper(SubmissionStatus::inReview()), paper(SubmissionStatus::verified()),
                                          paper(SubmissionStatus::inReview())}),
              2);
}

// The cases fit two separate checks: the text trimmed of spaces and tabs must not be empty, and
// the text as typed must differ from the current name. So "Mia " can be saved although it trims to
// "Mia", and a line break alone can be saved because it is not trimmed.
TEST(ProfilePanelModel, saveIsOfferedByTheTrimmedNameAndTheCurrentOne)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ASSERT_TRUE(run(r.account->updateDisplayName(QStringLiteral("Mia"))).value.value_or(false));
    struct Case {
        const char* name;
        QString typed;
        bool canSave;
    };
    const Case cases[] = {
        {.name = "empty", .typed = "", .canSave = false},
        {.name = "spaces and tabs", .typed = " \t  ", .canSave = false},
        {.name = "unchanged", .typed = "Mia", .canSave = false},
        {.name = "trailing space", .typed = "Mia ", .canSave = true},
        {.name = "leading tab", .typed = "\tMia", .canSave = true},
        {.name = "a line break is no blank", .typed = "\n", .canSave = true},
        {.name = "new name", .typed = "Milo", .canSave = true},
    };
    ProfilePanelModel model;
    model.setAccount(r.account.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setName(c.typed);
        EXPECT_EQ(model.canSave(), c.canSave);
    }
    EXPECT_EQ(ProfilePanelModel::trimmedOfSpacesAndTabs(QStringLiteral(" \t a b\t ")), QStringLiteral("a b"));
    // Line breaks stay at both ends, unlike what QString::trimmed would do.
    EXPECT_EQ(ProfilePanelModel::trimmedOfSpacesAndTabs(QStringLiteral("\na\n")), QStringLiteral("\na\n"));
}

// Follows one form through a save that succeeds and one that is refused. The first sends the name
// with its outer spaces, because trimming serves the check for an empty name and not the request.
// The second leaves the typed text in the form while the shown name stays the account's.
TEST(ProfilePanelModel, sendsTheNameAsTypedOnceAndKeepsTheFormWhenRefused)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    ProfilePanelModel model;
    model.setAccount(r.account.get());
    EXPECT_EQ(model.shownName(), QStringLiteral("Your name"));
    EXPECT_FALSE(model.hasName()) << "the stand-in is drawn as a prompt, not as a name";
    EXPECT_EQ(model.avatarName(), QStringLiteral("cat@example.com"));

    model.toggleEditing();
    ASSERT_TRUE(model.editing());
    EXPECT_EQ(model.name(), QString());
    // Drops the requests of the sign-in, so that the count and the last request below speak of the
    // save.
    r.rig.cloud.clearLog();
    model.setName(QStringLiteral(" Milo "));
    model.save();
    model.save(); // a second press while the first runs
    // Read without a wait in between, while the first save is still open: the model reports that
    // it cannot save, although the typed name differs from the current one.
    EXPECT_TRUE(model.saving());
    EXPECT_FALSE(model.canSave());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.saving(); }, 60000));
    EXPECT_EQ(r.rig.cloud.count(rpc + "update_profile"), 1);
    EXPECT_EQ(r.rig.cloud.requests().last().json().value("p_display_name").toString(), QStringLiteral(" Milo "));
    EXPECT_FALSE(model.editing());
    EXPECT_EQ(model.shownName(), QStringLiteral(" Milo "));
    EXPECT_TRUE(model.hasName());

    // Refused: the form stays open with the typed name and the store's sentence.
    model.toggleEditing();
    model.setName(QStringLiteral("Bad"));
    r.rig.cloud.script(rpc + "update_profile", {.status = 400, .body = "{\"message\": \"no\"}", .times = 1});
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.saving(); }, 60000));
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.name(), QStringLiteral("Bad"));
    EXPECT_TRUE(r.account->problem());
    EXPECT_EQ(model.shownName(), QStringLiteral(" Milo "));
}

TEST(AccountPageModel, aCoinPackPostsItsSkuWithoutConsent)
{
    AccountRig r;
    ASSERT_TRUE(r.signIn());
    // Fills the catalogue that the next lines read; the optional is checked before the list, and
    // the list before its front.
    r.refresh();
    ASSERT_TRUE(r.account->catalog());
    ASSERT_FALSE(r.account->catalog()->coinPacks.empty());
    // A copy, so it stays valid if a later refresh replaces the catalogue.
    const CloudCatalogCoinPack pack = r.account->catalog()->coinPacks.front();
    AccountPageModel model;
    model.setAccount(r.account.get());
    r.rig.cloud.clearLog();
    model.buyPack(pack.sku, pack.priceUsdCents);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.rig.cloud.count("functions/v1/api/checkout") == 1; }, 60000));
    const QJsonObject body = r.rig.cloud.requests().last().json();
    EXPECT_EQ(body.value("sku").toString(), pack.sku);
    // toBool(true) falls back to true when the key is missing or no boolean, so only an explicit
    // false in the request passes.
    EXPECT_EQ(body.value("consent").toBool(true), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.account->waitingForPayment(); }, 60000));
}

namespace {

// Holds what a page test needs, in an order that matters: app is built from the account in r, and
// destruction runs backwards, so the harness with its page goes first and the model, the view and
// the account after it.
struct PageRig {
    AccountRig r;
    AppViewGuard app{*r.account};
    AccountPageModel model;
    QmlHarness harness;

    PageRig() { model.setAccount(r.account.get()); }

    // The icon provider and testModel are registered before the text is loaded, because the page's
    // bindings look them up while it is created. On false, the tests print the reason from
    // harness.errors().
    bool load()
    {
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("testModel", &model);
        return harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 760; height: 900
                AccountPage { anchors.fill: parent; model: testModel }
            })");
    }
};

} // namespace

// Runs six account cases in light and dark, twelve passes with a rig of their own each. A
// signed-in pass changes the fake user's status and flag, loads the page and waits for its refresh
// to bring them in. Each pass then compares panels, alignment, texts and colours.
TEST(AccountPage, showsThePanelsOfEachStateAndTheDeskForOfficialAccounts)
{
    struct Case {
        const char* name;
        const char* status; // nullptr: signed out
        std::optional<bool> admin;
        const char* panel;
    };
    // The expected desk entry follows the flag alone: "pending" with admin true shows it, while an
    // unset flag counts as false.
    const Case cases[] = {
        {.name = "signed-out", .status = nullptr, .admin = std::nullopt, .panel = "signInPanel"},
        {.name = "pending", .status = "pending", .admin = true, .panel = "preparingPanel"},
        {.name = "active", .status = "active", .admin = std::nullopt, .panel = "profilePanel"},
        {.name = "active-admin", .status = "active", .admin = true, .panel = "pursePanel"},
        {.name = "active-not-admin", .status = "active", .admin = false, .panel = "pursePanel"},
        {.name = "suspended", .status = "suspended", .admin = false, .panel = "pausedPanel"},
    };
    const char* panels[] = {"signInPanel", "preparingPanel", "profilePanel", "pursePanel", "pausedPanel"};
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            PageRig p;
            if (c.status) {
                ASSERT_TRUE(p.r.signIn());
                // Changed on the fake after the sign-in, so the account learns of it through the
                // page's refresh.
                p.r.user().status = QString::fromLatin1(c.status);
                p.r.user().admin = c.admin;
            }
            // Forgets the sign-in's requests; otherwise the wait for "me" could be met before the
            // page asked anything.
            p.r.rig.cloud.clearLog();
            ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
            // The page refreshes when it appears: the fake's status and flag arrive through it.
            if (c.status) {
                // A counted request may not have been answered yet, so the panel and the desk
                // entry get waits of their own.
                ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.rig.cloud.count(rpc + "me") >= 1 && visibleItem(p.harness, "accountActions"); }, 60000));
                ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, c.panel); }, 60000));
                ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "deskEntry") == c.admin.value_or(false); }, 60000));
            }
            for (const char* panel : panels) {
                // An active account shows two panels at once. With pursePanel as the expected one,
                // profilePanel is due too, and the reverse; the other three states show their one
                // panel.
                const bool shown = QByteArray(panel) == c.panel
                                   || (QByteArray(c.panel) == "pursePanel" && QByteArray(panel) == "profilePanel")
                                   || (QByteArray(c.panel) == "profilePanel" && QByteArray(panel) == "pursePanel");
                EXPECT_EQ(visibleItem(p.harness, panel), shown) << panel;
            }
            EXPECT_EQ(visibleItem(p.harness, "accountActions"), c.status != nullptr);
            EXPECT_EQ(visibleItem(p.harness, "deskEntry"), c.admin.value_or(false));
            // The shown panel starts on the page title's edge.
            {
                auto* root = qobject_cast<QQuickItem*>(p.harness.root());
                QQuickItem* title = findItem(root, QStringLiteral("pageTitle"));
                QQuickItem* panel = findItem(root, QString::fromLatin1(c.status ? c.panel : "accountSignIn"));
                ASSERT_TRUE(title && panel);
                EXPECT_NEAR(panel->mapToScene(QPointF(0, 0)).x(), title->mapToScene(QPointF(0, 0)).x(), 0.5);
            }
            const QImage image = p.harness.grab(shotPath(QStringLiteral("account-shots"),
                                                         QStringLiteral("account-%1-%2").arg(QString::fromLatin1(c.name),
                                                                                               QString::fromLatin1(dark ? "dark" : "light"))));
            ASSERT_FALSE(image.isNull());
            // A screen reader reads every text of the state.
            const QStringList unread = unreadTexts(p.harness.window(), p.harness.window()->contentItem());
            EXPECT_TRUE(unread.isEmpty()) << unread.join(QStringLiteral("\n  ")).toStdString();
            // The page's background at the bottom-left corner; the first panel's card surface.
            EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), token(ds::ColorToken::background, dark)));
            if (QByteArray(c.panel) == "pausedPanel" || QByteArray(c.panel) == "preparingPanel") {
                QQuickItem* card = p.harness.item(c.panel);
                ASSERT_NE(card, nullptr);
                // A point 8 pixels inside the right edge at half height: a card of 400 by 100 is
                // probed at (392, 50) of its own area, then mapped to the scene that the image
                // shows.
                const QPointF inside = card->mapToScene(QPointF(card->width() - 8, card->height() / 2));
                EXPECT_TRUE(near(image.pixelColor(inside.toPoint()), token(ds::ColorToken::surface, dark)));
            }
        }
    }
    DS::shared().setDark(false);
}

// Buys a pack through the page's own button. Apart from the purchase, it checks that the price
// fits the button and that the desk sentence counts the papers of the shared sample.
TEST(AccountPage, theActivePageShowsCoinsAndPricedPacksAndBuysOnePack)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    p.r.user().admin = true;
    p.r.rig.cloud.clearLog();
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "purseCoinPacks") && visibleItem(p.harness, "deskEntry"); }, 60000));
    const CloudCatalogCoinPack pack = p.r.account->catalog()->coinPacks.front();
    QQuickItem* button = findItem(qobject_cast<QQuickItem*>(p.harness.root()), "coinPack_" + pack.sku);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->property("text").toString().endsWith(AccountPageModel::packPrice(pack.priceUsdCents)));
    // The price, the pack's second line, lies inside the button's border.
    QQuickItem* price = findItem(button, QStringLiteral("packPrice"));
    ASSERT_NE(price, nullptr);
    // Mapped into the button's coordinates, where the edges are 0 and its height: in a button 48
    // high, the price must lie between 1 and 47.
    const QRectF priceBox = price->mapRectToItem(button, QRectF(0, 0, price->width(), price->height()));
    EXPECT_LE(priceBox.bottom(), button->height() - 1.0) << "the price runs under the border";
    EXPECT_GE(priceBox.top(), 1.0);
    EXPECT_EQ(findItem(qobject_cast<QQuickItem*>(p.harness.root()), "deskSentence")->property("text").toString(),
              QStringLiteral("Papers waiting for a reviewer: %1. Only official accounts see this.")
                  .arg(AccountPageModel::inReview(SocialSample::shared().submissions())));
    // Cleared so that the last request read below belongs to the purchase and not to the page's
    // refresh.
    p.r.rig.cloud.clearLog();
    // Emits the signal directly, with no mouse event, so neither position nor enabled state plays
    // a part; the disabled button is checked separately.
    QMetaObject::invokeMethod(button, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.account->waitingForPayment(); }, 60000));
    EXPECT_EQ(p.r.rig.cloud.requests().last().json().value("sku").toString(), pack.sku);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isEnabled(); }, 60000));
    EXPECT_TRUE(visibleItem(p.harness, "waitLine"));
    p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-waiting")));
}

// One rig passes through three outcomes in order: a cancelled delete, a delete that the server
// answers with an error, and a sign-out. Each starts from the state the one before left, so the
// sign-out also shows that the account still works after the failure.
TEST(AccountPage, cancellingTheDeleteSendsNothingAndAFailedDeleteChangesNothing)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "profilePanel"); }, 60000));
    const QString deletePath = QStringLiteral("functions/v1/api/account/delete");
    // Says whether the button was found, not what the press did, so each use is followed by a wait
    // for its effect.
    auto press = [&](const char* name) {
        QQuickItem* item = findItem(qobject_cast<QQuickItem*>(p.harness.root()), QString::fromLatin1(name));
        if (!item) {
            // The dialog's buttons live in its popup, outside the page's tree.
            QObject* dialog = p.harness.root()->findChild<QObject*>("deleteAccountDialog");
            item = dialog ? dialog->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
        }
        if (item)
            QMetaObject::invokeMethod(item, "clicked");
        return item != nullptr;
    };
    ASSERT_TRUE(press("deleteAccount"));
    QObject* dialog = p.harness.root()->findChild<QObject*>("deleteAccountDialog");
    ASSERT_NE(dialog, nullptr);
    // opened turns true once the popup has finished appearing, so the screenshot and the text
    // check see it complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-delete-dialog")));
    EXPECT_TRUE(namedDialog(dialog, QStringLiteral("Delete your account?")));
    const QStringList unread = unreadTexts(p.harness.window(), p.harness.window()->contentItem());
    EXPECT_TRUE(unread.isEmpty()) << "the question: " << unread.join(QStringLiteral("\n  ")).toStdString();
    ASSERT_TRUE(press("cancelDelete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
    // Leaves time for a request that should not come; a count taken at once could be zero too
    // early.
    QTest::qWait(50);
    EXPECT_EQ(p.r.rig.cloud.count(deletePath), 0);

    p.r.rig.cloud.script(deletePath, {.status = 500, .body = "{}", .times = 1});
    ASSERT_TRUE(press("deleteAccount"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    ASSERT_TRUE(press("confirmDelete"));
    // The request may be counted before its answer is handled, so the wait also asks for the
    // problem that the answer leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.rig.cloud.count(deletePath) == 1 && p.r.account->problem(); }, 60000));
    EXPECT_EQ(p.r.account->state(), CloudAccount::State::active);
    EXPECT_TRUE(visibleItem(p.harness, "profilePanel"));
    EXPECT_TRUE(visibleItem(p.harness, "accountActions"));

    // Sign Out ends signed out with the sign-in panel alone.
    ASSERT_TRUE(press("signOut"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "signInPanel"); }, 60000));
    EXPECT_FALSE(visibleItem(p.harness, "accountActions"));
}

// Return in the delete question answers Cancel (its default): nothing is sent. With the delete
// button focused, Return presses that one.
TEST(AccountPage, ReturnInTheDeleteQuestionCancelsUnlessDeleteHasTheFocus)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "profilePanel"); }, 60000));
    // Key presses reach the focused item of an active window, so the window is activated before
    // the first one.
    p.harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.harness.window()));
    const QString deletePath = QStringLiteral("functions/v1/api/account/delete");
    QQuickItem* open = findItem(qobject_cast<QQuickItem*>(p.harness.root()), QStringLiteral("deleteAccount"));
    ASSERT_NE(open, nullptr);
    QObject* dialog = p.harness.root()->findChild<QObject*>("deleteAccountDialog");
    ASSERT_NE(dialog, nullptr);

    QMetaObject::invokeMethod(open, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    QTest::keyClick(p.harness.window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
    EXPECT_EQ(p.r.rig.cloud.count(deletePath), 0);

    p.r.rig.cloud.script(deletePath, {.status = 500, .body = "{}", .times = 1});
    QMetaObject::invokeMethod(open, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
    auto* confirm = dialog->findChild<QQuickItem*>(QStringLiteral("confirmDelete"));
    ASSERT_NE(confirm, nullptr);
    // Keyboard focus given as Tab would give it. The press is Key_Enter, the keypad's key, so the
    // two halves of the test cover both keys.
    confirm->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(p.harness.window(), Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.rig.cloud.count(deletePath) == 1; }, 60000));
}

// The main window keeps the page once shown: each time it is shown again it refreshes the
// account once (a pet of the user's adopted meanwhile leaves then), and hiding it asks nothing.
TEST(AccountPage, eachShowingRefreshesTheAccountOnce)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    p.r.rig.cloud.clearLog();
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    auto* holder = qobject_cast<QQuickItem*>(p.harness.root());
    ASSERT_TRUE(holder);
    // A whole refresh ends with the adoption centre.
    const auto refreshed = [&](int times) {
        // Waits for the last request of a refresh, so "me", asked earlier, is already counted when
        // it returns true.
        return QTest::qWaitFor([&] { return p.r.rig.cloud.count(rpc + "adoption_center") == times; }, 60000);
    };
    ASSERT_TRUE(refreshed(1));
    EXPECT_EQ(p.r.rig.cloud.count(rpc + "me"), 1);

    // The first showing came with the load, so the loop starts at 2. In that pass the count of
    // "me" must still be 1 after hiding and 2 after showing; in the next, 2 and then 3.
    for (int shown = 2; shown <= 3; ++shown) {
        SCOPED_TRACE(shown);
        holder->setVisible(false);
        // Lets queued work run, so a refresh started by hiding would be seen.
        QCoreApplication::processEvents();
        EXPECT_EQ(p.r.rig.cloud.count(rpc + "me"), shown - 1) << "hidden: nothing asked";
        holder->setVisible(true);
        ASSERT_TRUE(refreshed(shown));
        EXPECT_EQ(p.r.rig.cloud.count(rpc + "me"), shown);
    }
}

// The checkout page of a pack that no browser took (at once, or a moment after the wait began):
// the purse keeps that purchase in view — the sentence, the address, Copy Address and Open Again —
// until it is cancelled, and its packs cannot be bought again meanwhile. The purchase answers on
// the purse alone: the gifts show nothing of it.
TEST(AccountPage, aPackWhoseCheckoutNoBrowserOpenedStaysOnThePurseUntilCancelled)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "purseCoinPacks"); }, 60000));
    auto* root = qobject_cast<QQuickItem*>(p.harness.root());
    QQuickItem* purse = findItem(root, QStringLiteral("pursePanel"));
    // Later lookups start here because the gifts panel has items of the same names, such as
    // waitLine; a search from the page could find the wrong one.
    ASSERT_NE(purse, nullptr);
    const CloudCatalogCoinPack pack = p.r.account->catalog()->coinPacks.front();
    QQuickItem* button = findItem(purse, "coinPack_" + pack.sku);
    ASSERT_NE(button, nullptr);
    // Shown on screen all the way up, inside the purse.
    const auto inPurse = [&](const char* name) {
        QQuickItem* item = findItem(purse, QString::fromLatin1(name));
        for (QQuickItem* up = item; up; up = up->parentItem())
            if (!up->isVisible())
                return false;
        return item != nullptr;
    };

    struct Case {
        const char* name;
        bool browserOpens;      // the browser took the page at first (and gave up a moment later)
    };
    // Both cases end in the same view, reached at once or through the waiting line. They share one
    // rig, so each must end with its purchase cancelled and the packs for sale.
    const Case cases[] = {{"no browser at all", false}, {"a browser that gave up", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.r.browserOpens = c.browserOpens;
        // The list grows over both cases: each adds one address for the purchase and one for Open
        // Again, so a start at 0 becomes 2 for the second case.
        const size_t openedBefore = p.r.opened.size();
        QMetaObject::invokeMethod(button, "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.opened.size() == openedBefore + 1; }, 60000));
        if (c.browserOpens) {
            // The wait must have begun before the failure is reported; otherwise the case would
            // not differ from the first.
            ASSERT_TRUE(QTest::qWaitFor([&] { return inPurse("waitLine"); }, 60000));
            p.r.account->checkoutPageFailed(p.r.opened.back());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return inPurse("unopenedLine"); }, 60000));
        // The shown address must equal the opened one with its percent encoding, character for
        // character, since it is there to be copied.
        EXPECT_EQ(findItem(purse, QStringLiteral("unopenedAddress"))->property("text").toString(),
                  p.r.opened.back().toString(QUrl::FullyEncoded));
        for (const char* name : {"unopenedText", "copyCheckoutAddress", "openCheckoutAgain", "cancelCheckout"})
            EXPECT_TRUE(inPurse(name)) << name;
        EXPECT_FALSE(button->isEnabled()) << "a second pack while one waits for its page";
        p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-purse-unopened")));

        // A click that reaches the model anyway buys nothing.
        const int checkouts = p.r.rig.cloud.count(QStringLiteral("functions/v1/api/checkout"));
        // Calls the model past the disabled button, so the refusal has to come from behind the
        // button.
        p.model.buyPack(pack.sku, pack.priceUsdCents);
        QCoreApplication::processEvents();
        EXPECT_EQ(p.r.rig.cloud.count(QStringLiteral("functions/v1/api/checkout")), checkouts);

        // Under the gifts: nothing of the pack's purchase, only why the gift waits; the purse keeps it.
        QQuickItem* page = findItem(root, QStringLiteral("accountPage"));
        // Switches the page to the gifts. The purse stays visible through the switch, which the
        // later inPurse check relies on.
        page->setProperty("section", QStringLiteral("gifts"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "giftsPanel"); }, 60000));
        QQuickItem* gifts = findItem(root, QStringLiteral("giftsPanel"));
        EXPECT_FALSE(findItem(gifts, QStringLiteral("unopenedLine"))->isVisible());
        EXPECT_FALSE(findItem(gifts, QStringLiteral("waitLine"))->isVisible());
        EXPECT_TRUE(findItem(gifts, QStringLiteral("elsewhereLine"))->isVisible());
        EXPECT_EQ(findItem(gifts, QStringLiteral("elsewhereText"))->property("text").toString(),
                  QStringLiteral("Another purchase is still open. Pay for it or stop it first."));
        EXPECT_FALSE(findItem(gifts, QStringLiteral("buyGift"))->isEnabled()) << "one purchase at a time";
        EXPECT_TRUE(inPurse("unopenedLine"));
        p.harness.grab(shotPath(QStringLiteral("account-shots"), QStringLiteral("account-purse-unopened-gifts")));

        // Open Again finds no browser either: the purchase stays as it was.
        p.r.browserOpens = false;
        QMetaObject::invokeMethod(findItem(purse, QStringLiteral("openCheckoutAgain")), "clicked");
        // Read without a wait: the attempt is noted during the click, even though no browser takes
        // it.
        EXPECT_EQ(p.r.opened.size(), openedBefore + 2);
        EXPECT_TRUE(inPurse("unopenedLine"));
        EXPECT_FALSE(button->isEnabled());

        // Cancelled: the lines go and the packs are for sale again.
        QMetaObject::invokeMethod(findItem(purse, QStringLiteral("cancelCheckout")), "clicked");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !inPurse("purseStatus") && button->isEnabled(); }, 60000));
        // Undoes the switch to the gifts, so the next pass does not start on them.
        page->setProperty("section", QStringLiteral("pets"));
    }
}

// A new account signed out before its profile showed takes its name question with it: the next
// account signed in on the page opens on its profile with the name form closed.
TEST(AccountPage, aNewAccountSignedOutBeforeItsProfileShowedLeavesTheNextAccountUnasked)
{
    PageRig p;
    ASSERT_TRUE(p.r.signIn());
    p.r.user().status = QStringLiteral("pending");
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "preparingPanel"); }, 60000));
    QQuickItem* page = findItem(qobject_cast<QQuickItem*>(p.harness.root()), QStringLiteral("accountPage"));
    ASSERT_TRUE(page);
    // The account was just created: its name is asked for once its profile shows.
    page->setProperty("nameNext", true);
    // Shows that the question was still waiting before the sign-out; without it, the last check
    // could pass for the wrong reason.
    ASSERT_TRUE(page->property("nameNext").toBool()) << "kept while the profile is not shown";

    run(p.r.account->signOut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "signInPanel"); }, 60000));
    const QString next = QStringLiteral("dog@example.com");
    ASSERT_TRUE(p.r.signIn(next));
    p.r.user(next).status = QStringLiteral("active");
    // The page is already on screen, so the active status is fetched by hand instead of by a
    // showing.
    p.r.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleItem(p.harness, "profilePanel"); }, 60000));
    // Gives a form that opens late the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(visibleItem(p.harness, "profileForm"));
}
