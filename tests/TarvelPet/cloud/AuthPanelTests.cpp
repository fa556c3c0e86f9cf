// The sign-in panel: its model's steps against the fake backend, and the dialog rendered
// offscreen in light and dark, checked by object tree and pixel probes.

#include "CloudAccountRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"
#include "cloud/AuthGate.h"
#include "cloud/view/AuthPanelModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>

// Drives the panel's model directly first, then the same model behind loaded QML. An AccountRig
// supplies the account and a fake backend that logs its requests; a press starts work that ends
// later, so the tests spin the event loop until working() or sent() changes before they read the
// outcome. The rendered tests hand their C++ objects to the root context before loading the QML
// text that names them, then look items up by object name. What the account holds as its problem
// is what the panel shows as its error, so the tests set or read it there.
TEST(AuthPanelModel, thePrimaryButtonFollowsTheStepAndWhatWasTyped)
{
    AccountRig r;
    struct Case {
        const char* name;
        bool sent;
        QString typed;
        bool enabled;
    };
    // An address needs both an @ and a dot, so "me@example" and "me.example.com" each fail on one
    // of them. A code needs six digits once blanks are left out: "123 456" passes, while five or
    // seven digits do not.
    const Case cases[] = {
        {.name = "address without a dot", .sent = false, .typed = "me@example", .enabled = false},
        {.name = "address without @", .sent = false, .typed = "me.example.com", .enabled = false},
        {.name = "address", .sent = false, .typed = "me@example.com", .enabled = true},
        {.name = "code in two groups", .sent = true, .typed = "123 456", .enabled = true},
        {.name = "five digits", .sent = true, .typed = "12345", .enabled = false},
        {.name = "seven digits", .sent = true, .typed = "1234567", .enabled = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so no step or typed text carries over from the one before;
        // the account is shared.
        AuthPanelModel model;
        model.setAccount(r.account.get());
        if (c.sent) {
            // Puts the model at the code step at once, without an address having to be sent first.
            model.showSample();
            model.setCode(c.typed);
        } else {
            model.setEmail(c.typed);
        }
        EXPECT_EQ(model.primaryEnabled(), c.enabled);
        // A disabled primary does nothing, not even a request.
        r.rig.cloud.clearLog();
        model.primary();
        // Read before the event loop runs again: an enabled press has to mark the model as working
        // before primary() returns, which is what keeps the waits on working() from ending too
        // early.
        EXPECT_EQ(model.working(), c.enabled);
        // Lets an enabled press finish before the model goes out of scope; after a disabled one
        // this passes at once.
        ASSERT_TRUE(spinUntil([&] { return !model.working(); }));
        if (!c.enabled) {
            EXPECT_TRUE(r.rig.cloud.requests().isEmpty());
        }
    }
}

TEST(AuthPanelModel, signsInThroughBothStepsAndTheModeDecidesTheMailRequest)
{
    AccountRig r;
    AuthPanelModel model;
    model.setAccount(r.account.get());
    EXPECT_EQ(model.headline(), QStringLiteral("Sign in to TarvelPet"));
    // Planted so that the change of mode below has a problem to clear.
    r.account->setProblem(QStringLiteral("left over"));
    model.setMode(AuthPanelModel::Mode::CreateAccount);
    EXPECT_EQ(model.headline(), QStringLiteral("Create Account"));
    EXPECT_FALSE(r.account->problem());
    // A title given from outside replaces the mode's own headline, but only at the address step:
    // once the code is mailed the headline is "Verify Email" whatever the title.
    model.setTitle(QStringLiteral("Sign in to adopt"));
    EXPECT_EQ(model.headline(), QStringLiteral("Sign in to adopt"));

    // Blanks and capitals on purpose: the address is trimmed and put in lower case by the time it
    // is sent, and the fake backend's code is looked up under that form.
    model.setEmail(QStringLiteral("  Cat@Example.com"));
    model.primary();
    ASSERT_TRUE(spinUntil([&] { return model.sent(); }));
    EXPECT_EQ(model.email(), QStringLiteral("cat@example.com"));
    const FakeCloud::Request otp = r.rig.cloud.requests().last();
    EXPECT_EQ(otp.json().value("create_user").toBool(), true);
    EXPECT_EQ(model.headline(), QStringLiteral("Verify Email"));
    EXPECT_EQ(model.explanation(), QStringLiteral("We mailed a six-digit code to cat@example.com. It is good for an hour."));
    // The button keeps the words of the chosen mode at the code step too.
    EXPECT_EQ(model.primaryLabel(), QStringLiteral("Create Account"));

    // A wrong code keeps the step, the code and the error.
    model.setCode(QStringLiteral("000 000"));
    model.primary();
    // Waits on working() and not on sent(), which is already true from the first mail and would
    // end the wait before the answer came.
    ASSERT_TRUE(spinUntil([&] { return !model.working(); }));
    EXPECT_TRUE(model.sent());
    EXPECT_EQ(model.code(), QStringLiteral("000 000"));
    EXPECT_TRUE(r.account->problem());
    // Goes back to the address step: the code and the problem are cleared, while the address stays
    // to be corrected.
    model.useAnotherAddress();
    EXPECT_FALSE(model.sent());
    EXPECT_TRUE(model.code().isEmpty());
    EXPECT_FALSE(r.account->problem());
    EXPECT_EQ(model.email(), QStringLiteral("cat@example.com"));

    model.send();
    // Both conditions matter: the code step has to be back and the request over before the code is
    // read and the button pressed again.
    ASSERT_TRUE(spinUntil([&] { return model.sent() && !model.working(); }));
    QSignalSpy succeeded(&model, &AuthPanelModel::succeeded);
    QString code = r.rig.cloud.code(QStringLiteral("cat@example.com"));
    // insert() changes the string in place, so 123456 is typed as "123 456" and the blank has to
    // be dropped before the code is checked.
    model.setCode(code.insert(3, u' '));
    model.primary();
    ASSERT_TRUE(spinUntil([&] { return succeeded.count() == 1; }));
    EXPECT_EQ(r.account->state(), CloudAccount::State::active);
}

namespace {

QColor probe(const QImage& image, QQuickItem* item, QPointF at)
{
    // An item's point goes to scene coordinates and then to image pixels. At a device pixel ratio
    // of 2, scene point (10, 6) is pixel (20, 12); without the factor the probe would read the
    // wrong place on a dense screen.
    const QPointF p = item->mapToScene(at) * image.devicePixelRatio();
    return image.pixelColor(p.toPoint());
}

} // namespace

TEST(AuthDialog, rendersThePromptOverADimmedBackdropInBothAppearances)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        AccountRig r;
        // This account is never active, so the gate keeps its prompt until it is cancelled.
        AuthGate gate([] { return false; });
        // Asked for before the QML loads, so the dialog finds a prompt waiting as it is created.
        gate.requireSignIn(AuthPrompts::adopt());
        r.account->setProblem(QStringLiteral("That code isn't right, or it has expired. Ask for a new one."));
        QmlHarness harness;
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("testGate", &gate);
        harness.engine().rootContext()->setContextProperty("testAccount", r.account.get());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 640; height: 560
                color: "#3080c0"
                AuthDialog { gate: testGate; account: testAccount }
            })")) << harness.errors().toStdString();
        QQuickItem* panel = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (panel = harness.item("authPanel")) != nullptr; }));
        // The entrance run to its end: the sheet at full size, the backdrop dimming fully.
        QObject* sheet = harness.find("authSheet");
        // The backdrop lies on the window's layer of pop-ups, made as the sheet opens.
        QQuickItem* backdrop = nullptr;
        ASSERT_TRUE(sheet);
        // Pixels are read only after this wait: halfway through the entrance the colours are still
        // blends and the sheet is not at its final size. The backdrop is looked up afresh on each
        // try because it may not exist on the first.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            backdrop = UiProbes::findItem(harness.window()->contentItem(), QStringLiteral("authBackdrop"));
            return backdrop && sheet->property("opened").toBool() && sheet->property("opacity").toReal() == 1
                   && sheet->property("scale").toReal() == 1 && backdrop->opacity() == 1;
        }, 60000)) << "the entrance stopped at opacity " << sheet->property("opacity").toReal();
        EXPECT_TRUE(harness.item("authClose")->isVisible());
        EXPECT_TRUE(harness.item("authBadge")->isVisible());
        EXPECT_EQ(harness.item("authHeadline")->property("text").toString(), QStringLiteral("Sign in to adopt"));
        EXPECT_TRUE(harness.item("authError")->isVisible());
        EXPECT_FALSE(harness.item("authFirstLookNote")->isVisible());
        EXPECT_LE(panel->width(), 480);
        // The sheet's frame is the card: the panel draws none of its own inside it.
        EXPECT_FALSE(harness.item("authCard")->isVisible());

        const QImage image = harness.grab(QCoreApplication::applicationDirPath()
                                          + QStringLiteral("/auth-dialog-%1.png").arg(dark ? "dark" : "light"));
        // The backdrop dims the page: black at 89/255 (light) or 166/255 (dark) over #3080c0.
        const double alpha = dark ? 166.0 / 255 : 89.0 / 255;
        const QColor corner = image.pixelColor(4, 4);
        // Blue is the page colour's strongest channel, so dimming moves it furthest: 192 becomes
        // about 125 in light (192 * 166/255) and about 67 in dark (192 * 89/255). The leeway of 3
        // takes up rounding.
        EXPECT_NEAR(corner.blue(), 0xc0 * (1 - alpha), 3);
        // The card is the surface colour; the error text is drawn in the danger colour. The
        // software scene graph may keep the entrance's last step before full opacity on the card
        // (one level in 255 under load, until the next change), hence a level's leeway.
        QQuickItem* card = harness.item("authFrame");
        ASSERT_TRUE(card);
        EXPECT_TRUE(UiProbes::near(probe(image, card, {card->width() / 2, 6}), DS::shared().color()->surface(), 1));
        QQuickItem* errorText = harness.item("authErrorText");
        ASSERT_TRUE(errorText);
        bool danger = false;
        const QColor want = DS::shared().color()->danger();
        // Where the strokes of the letters fall depends on the font, so the whole box is searched
        // point by point; both loops stop at the first hit.
        for (int x = 0; x < int(errorText->width()) && !danger; ++x)
            for (int y = 0; y < int(errorText->height()) && !danger; ++y) {
                const QColor c = probe(image, errorText, {double(x), double(y)});
                // Smoothed letter edges mix the text colour with the ground, so a pixel counts
                // when each channel is less than 12 levels off.
                danger = std::abs(c.red() - want.red()) < 12 && std::abs(c.green() - want.green()) < 12
                         && std::abs(c.blue() - want.blue()) < 12;
            }
        EXPECT_TRUE(danger);

        // A click on the card's own ground keeps the prompt; one on the backdrop cancels the gate.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, 4)).toPoint());
        EXPECT_TRUE(gate.prompting()) << "a click inside the card cancelled";
        // The same corner whose dimmed colour was measured above, so the click surely lands on the
        // backdrop.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(gate.prompting());
        // The gate lets go at once, but the sheet may still be animating out, so its leaving is
        // waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 60000)) << "the dialog leaves";
    }
    // The design settings are shared by the whole process, so the dark of the last round is undone
    // for the tests that follow.
    DS::shared().setDark(false);
}

TEST(AuthDialog, aBarePanelHasNoCloseButtonAndAPromptWithoutBadgeNoCapsule)
{
    // No gate, prompt or problem is given here, so the close button, the badge and the error all
    // have to stay hidden, and the headline falls back to the sign-in mode's own.
    AccountRig r;
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty("testAccount", r.account.get());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            width: 560; height: 560
            AuthPanel { anchors.centerIn: parent; width: 480; account: testAccount }
        })")) << harness.errors().toStdString();
    EXPECT_FALSE(harness.item("authClose")->isVisible());
    EXPECT_FALSE(harness.item("authBadge")->isVisible());
    EXPECT_FALSE(harness.item("authError")->isVisible());
    EXPECT_EQ(harness.item("authHeadline")->property("text").toString(), QStringLiteral("Sign in to TarvelPet"));
    harness.grab(QCoreApplication::applicationDirPath() + QStringLiteral("/auth-panel-bare.png"));
}

// Sign In with an address that has no account yet: the panel says so (not that the server broke)
// and offers Create Account, which keeps the address and puts the keys on Send Code; the code is
// then mailed for a new account. The offer goes with an edited address.
TEST(AuthDialog, anAddressWithNoAccountIsOfferedCreateAccountWithTheAddressKept)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        AccountRig r;
        QmlHarness harness;
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty("testAccount", r.account.get());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 560; height: 640
                color: DS.color.background
                AuthPanel { objectName: "panel"; anchors.centerIn: parent; width: 480; account: testAccount }
            })")) << harness.errors().toStdString();
        // The panel makes its own model; the test takes it from the property so that it drives the
        // very object the items are bound to.
        auto* model = harness.find("panel")->property("model").value<AuthPanelModel*>();
        ASSERT_TRUE(model);
        ASSERT_EQ(model->mode(), AuthPanelModel::Mode::SignIn);
        QQuickItem* offer = harness.item("authCreateInstead");
        ASSERT_TRUE(offer);
        EXPECT_FALSE(offer->isVisible());

        model->setEmail(QStringLiteral("new@example.com"));
        model->primary();
        // Only the end of the work can be waited for: the request is refused, so sent() never
        // becomes true.
        ASSERT_TRUE(spinUntil([&] { return !model->working(); }));
        EXPECT_FALSE(model->sent());
        EXPECT_EQ(r.account->problem(), QStringLiteral("There's no account for that email address yet. Create one with it instead."));
        // The backend's own error code must not reach the person; the sentence checked above
        // stands in its place.
        EXPECT_FALSE(r.account->problem().value_or(QString()).contains(QStringLiteral("otp_disabled")));
        EXPECT_TRUE(harness.item("authError")->isVisible());
        EXPECT_TRUE(offer->isVisible());
        EXPECT_EQ(offer->property("text").toString(), QStringLiteral("Create Account"));
        harness.grab(QCoreApplication::applicationDirPath()
                     + QStringLiteral("/auth-panel-no-account-%1.png").arg(dark ? "dark" : "light"));

        // Typing another address takes the offer away; sending it again brings it back.
        model->setEmail(QStringLiteral("new@example.co"));
        EXPECT_FALSE(offer->isVisible());
        model->setEmail(QStringLiteral("new@example.com"));
        model->primary();
        ASSERT_TRUE(spinUntil([&] { return !model->working() && offer->isVisible(); }));

        // An item has active focus only in an active window, so without this the focus check below
        // could not pass.
        harness.window()->requestActivate();
        // Mouse events take window coordinates, so the button's centre is mapped out of the item
        // first.
        const QPointF centre = offer->mapToScene(QPointF(offer->width() / 2, offer->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        // One click does it all: the mode changes, the address stays, and the problem is cleared,
        // which takes the offer away with it.
        EXPECT_EQ(model->mode(), AuthPanelModel::Mode::CreateAccount);
        EXPECT_EQ(model->email(), QStringLiteral("new@example.com"));
        EXPECT_FALSE(r.account->problem());
        EXPECT_FALSE(offer->isVisible());
        QQuickItem* primary = harness.item("authPrimary");
        EXPECT_TRUE(QTest::qWaitFor([&] { return primary->hasActiveFocus(); }, 60000)) << "the keys are not on Send Code";

        // Emptied so that the last request read below can only come from this press, not from the
        // refused sign-ins before it.
        r.rig.cloud.clearLog();
        model->primary();
        ASSERT_TRUE(spinUntil([&] { return model->sent(); }));
        // The new mode has to reach the request as well: with create_user true the backend mails a
        // code to an address it does not know.
        EXPECT_EQ(r.rig.cloud.requests().last().json().value("create_user").toBool(), true);
    }
    DS::shared().setDark(false);
}
