// The Invite page over an account store on the fake backend: the headline, pill, reasons and
// progress bars as tables; the page's bodies (signed out, loading, could not load with "Try
// Again", the invites); copying the link; a friend's code from a link, spent only by Enter; and
// the page and pill rendered offscreen light and dark (invite-shots/ in the build folder).
#include "../cloud/CloudAccountRig.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include "account/view/AccountView.h"
#include "account/view/InvitePageModel.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

// Path prefix shared by scripts and checks: a test appends the function's name, as in
// "my_invites", and the same string is compared with the path of a logged request, so it has no
// leading slash.
const QString inviteRpc = QStringLiteral("rest/v1/rpc/");

// Sets only the four fields that the headline and bar tables depend on. The gift code keeps its
// default, so a test about codes must fill it in on the returned rung.
CloudInvitesRung inviteRung(qint64 need, const char* count, const char* tier, bool reached = false)
{
    CloudInvitesRung rung;
    rung.need = need;
    rung.count = QString::fromLatin1(count);
    rung.tier = QString::fromLatin1(tier);
    rung.reached = reached;
    return rung;
}

// The order of the rungs is kept and matters: the headline and the pill speak about the first one
// not yet reached. Both counts are needed because each rung chooses which of them it is measured
// against.
CloudInvites invitesOf(std::vector<CloudInvitesRung> rungs, qint64 drew, qint64 paid)
{
    CloudInvites invites;
    invites.code = QStringLiteral("CAT42");
    invites.rungs = std::move(rungs);
    invites.drew = drew;
    invites.paid = paid;
    return invites;
}

// A "my_invites" reply with three rungs, three friends and the reply's own flags.
QByteArray richInvites(bool canRedeem = true)
{
    // The numbers are picked so that each rung looks different: need 1 is reached and has a gift
    // code, need 3 counts drawn pets and stands at 2 of 3, need 5 counts plans and stands at 1 of
    // 5. The friends likewise cover a paying one, a nameless one who doesn't count, and one who
    // only joined.
    const QJsonObject reply{
        {"code", "CAT42"},
        {"drew", 2},
        {"paid", 1},
        {"rungs", QJsonArray{QJsonObject{{"need", 1}, {"count", "drew"}, {"tier", "lite"}, {"reached", true}, {"gift_code", "GIFT-LITE"}},
                             QJsonObject{{"need", 3}, {"count", "drew"}, {"tier", "standard"}, {"reached", false}},
                             QJsonObject{{"need", 5}, {"count", "paid"}, {"tier", "max"}, {"reached", false}}}},
        {"friends", QJsonArray{QJsonObject{{"name", "Mia"}, {"joined_at", "2025-03-01T12:00:00Z"}, {"drew", true}, {"paid", true}, {"counts", true}},
                               QJsonObject{{"name", ""}, {"joined_at", "2025-03-05T12:00:00Z"}, {"drew", true}, {"paid", false}, {"counts", false},
                                           {"reason", "same_mac"}},
                               QJsonObject{{"name", "Leo"}, {"joined_at", "2025-04-01T12:00:00Z"}, {"drew", false}, {"paid", false}, {"counts", true}}}},
        {"max_rungs_per_month", 3},
        {"rewarded_this_month", 1},
        {"redeemed", false},
        {"can_redeem", canRedeem}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Makes a view over the rig's account the application's account view for as long as the guard
// lives. It ends by setting null and does not put back an earlier view, so two guards must not
// overlap: one made inside another's lifetime would leave the outer one without its view.
struct InviteViewGuard {
    CloudAccountView view;
    explicit InviteViewGuard(CloudAccount& account)
        : view(account)
    {
        AccountView::replaceApp(&view);
    }
    // The body runs before the member view is destroyed, so the application's pointer is cleared
    // while the view still exists.
    ~InviteViewGuard() { AccountView::replaceApp(nullptr); }
};

// Everything one Invite page needs, with the outside effects recorded instead of carried out. The
// order of the members matters: the guard and the model use the account in r, and the model's
// callbacks write to events and shared, so those come first. The harness comes after the model, so
// the QML engine is destroyed before the model it shows.
struct InvitePageRig {
    AccountRig r;
    InviteViewGuard app{*r.account};
    std::vector<QString> events;
    std::vector<SharePicker::Items> shared;
    std::unique_ptr<InvitePageModel> model;
    QmlHarness harness;
    QObject* page = nullptr;

    explicit InvitePageRig(QString webDomain = QStringLiteral("tarvel.example"))
    {
        InvitePageModel::Environment e;
        // Only the event's name is kept; its properties are dropped, so tests can compare the list
        // of names and their order but not the details.
        e.capture = [this](const QString& event, const QVariantMap&) { events.push_back(event); };
        // Returning true reports the sharing as done, though no picker opens; the items are kept
        // for the test to look at.
        e.share = [this](const SharePicker::Items& items, QPoint) {
            shared.push_back(items);
            return true;
        };
        e.webDomain = [webDomain] { return webDomain; };
        model = std::make_unique<InvitePageModel>(std::move(e));
        model->setAccount(r.account.get());
    }

    // Builds the page in a window. The linked code stands for one that came from a link and is
    // empty by default. Call it once the account is in the state the page should open on, and
    // check the result before using page, since page is assigned whether or not the text loaded.
    bool load(const QString& linkedCode = QString())
    {
        registerIconProvider(harness.engine());
        // Both context properties must be set before the text is loaded, because its bindings look
        // up inviteModel and inviteLinked while the page is being created.
        harness.engine().rootContext()->setContextProperty("inviteModel", model.get());
        harness.engine().rootContext()->setContextProperty("inviteLinked", linkedCode);
        const bool loaded = harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 760; height: 1300
                property var notes: []
                property int forgotten: 0
                InvitePage {
                    objectName: "page"
                    anchors.fill: parent
                    model: inviteModel
                    linkedCode: inviteLinked
                    say: note => parent.notes.push(note.text)
                    forgetLinkedCode: () => parent.forgotten++
                }
            })");
        // This is the outer Item, which holds notes and forgotten, the records of what the page
        // said and how often it dropped the linked code. The InvitePage itself is found with
        // item("page").
        page = harness.root();
        return loaded;
    }

    // Searches the tree anew at each call, so a test gets the present item even when the page has
    // rebuilt a part of itself since the last lookup.
    QQuickItem* item(const QString& name) { return findItem(qobject_cast<QQuickItem*>(harness.root()), name); }
    // An item that doesn't exist and one that is hidden both give false. A check that something is
    // not shown therefore also passes for a name found nowhere, so keep these names in step with
    // the page's object names.
    bool shown(const QString& name)
    {
        QQuickItem* it = item(name);
        if (!it)
            return false;
        // A visible item inside a hidden parent cannot be seen, so every ancestor has to be
        // visible too.
        for (QQuickItem* up = it; up; up = up->parentItem())
            if (!up->isVisible())
                return false;
        return true;
    }
};

} // namespace

// Both texts come from the same rung and the same count, so one table checks them together and
// shows where they treat the extremes differently.
TEST(InvitePageModel, headlineAndPillFollowTheNextRung)
{
    struct Case {
        const char* name;
        CloudInvites invites;
        const char* headline;
        const char* pill;
    };
    // The headline tells what is left, never below 0, and the pill tells what is there, never
    // above the need. With need 3 and 1 drawn they say 2 more and 1/3; with 7 drawn they say 0
    // more and 3/3. In the two-rung case the paid count of 1 is used, not the 5 drawn: 4 - 1 = 3
    // more, and 1/4. With no open rung the pill's text is empty.
    const Case cases[] = {
        {"every rung reached", invitesOf({inviteRung(3, "drew", "lite", true)}, 3, 0), "You've reached every reward. Thank you!", ""},
        {"no rungs", invitesOf({}, 0, 0), "You've reached every reward. Thank you!", ""},
        {"one friend drew", invitesOf({inviteRung(3, "drew", "lite")}, 1, 0),
         "2 more friends who draw their pet, and you get Lite free", "Invite friends \u00b7 1/3 to Lite"},
        {"have beyond need, not yet marked", invitesOf({inviteRung(3, "drew", "lite")}, 7, 0),
         "0 more friends who draw their pet, and you get Lite free", "Invite friends \u00b7 3/3 to Lite"},
        {"the next is the first open rung", invitesOf({inviteRung(1, "drew", "lite", true), inviteRung(4, "paid", "max")}, 5, 1),
         "3 more friends who buy a plan, and you get Max free", "Invite friends \u00b7 1/4 to Max"},
        {"\"Paid\" counts drawn pets", invitesOf({inviteRung(4, "Paid", "standard")}, 2, 0),
         "2 more friends who draw their pet, and you get Standard free", "Invite friends \u00b7 2/4 to Standard"},
        {"an unknown plan is capitalised", invitesOf({inviteRung(2, "drew", "gold")}, 0, 0),
         "2 more friends who draw their pet, and you get Gold free", "Invite friends \u00b7 0/2 to Gold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pill's text has a middle dot, which is not ASCII, so the table's bytes are read as
        // UTF-8 here and not as Latin-1 as in the plain tables.
        EXPECT_EQ(InvitePageModel::headline(c.invites), QString::fromUtf8(c.headline));
        EXPECT_EQ(InvitePageModel::pillText(c.invites), QString::fromUtf8(c.pill));
    }
}

TEST(InvitePageModel, reasonsRungTextsAndTheLink)
{
    EXPECT_EQ(InvitePageModel::reasonText(QStringLiteral("same_mac")), QStringLiteral("Doesn't count: they joined on your computer."));
    EXPECT_EQ(InvitePageModel::reasonText(QStringLiteral("mac_counted_before")),
              QStringLiteral("Doesn't count: their computer was already counted for an invite."));
    EXPECT_EQ(InvitePageModel::reasonText(QStringLiteral("device_unknown")), QStringLiteral("Counts once they open TarvelPet on their computer."));
    // No reason, a reason in another case and an unknown reason all give an empty text: the match
    // is exact, and a raw word from the server is not passed on to the user.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QStringLiteral("Same_Mac")),
                                              std::optional<QString>(QStringLiteral("banned"))})
        EXPECT_EQ(InvitePageModel::reasonText(none), QString());

    struct Status {
        const char* name;
        CloudInvitesRung rung;
        qint64 have;
        const char* text;
    };
    // The rung is not reached and stands at 1 of 3, and still its status is empty: having a gift
    // code takes precedence over the count.
    CloudInvitesRung withCode = inviteRung(3, "drew", "lite");
    withCode.giftCode = QStringLiteral("GIFT");
    const Status statuses[] = {
        {"open", inviteRung(3, "drew", "lite"), 2, "2 of 3"},
        {"reached", inviteRung(3, "drew", "lite", true), 3, "Used"},
        {"need 0", inviteRung(0, "drew", "lite"), 0, "0 of 0"},
        {"a code to copy instead", withCode, 1, ""},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(InvitePageModel::rungStatus(s.rung, s.have), QString::fromLatin1(s.text));
    }
    // Only the exact word "paid" means bought plans. The capitalised "Paid" falls to the other
    // branch and is described as drawn pets, the same way the headline counts it.
    EXPECT_EQ(InvitePageModel::rungTarget(inviteRung(3, "paid", "max")), QStringLiteral("3 friends who bought a plan"));
    EXPECT_EQ(InvitePageModel::rungTarget(inviteRung(3, "Paid", "max")), QStringLiteral("3 friends who drew their pet"));

    const QUrl link = InvitePageModel::inviteLink(QStringLiteral("CAT42"), QStringLiteral("tarvel.example"));
    EXPECT_EQ(link.toString(), QStringLiteral("https://tarvel.example/i/CAT42"));
    // Only the end of the shared text is fixed here: a colon, a line break and then the link on a
    // line of its own. The wording before it can change without breaking this check.
    EXPECT_TRUE(InvitePageModel::sharedText(link).endsWith(QStringLiteral(":\nhttps://tarvel.example/i/CAT42")));
}

// A bar is either a row of segments, one for each friend needed, or one continuous bar with a
// fraction when the segments would get too narrow. This keeps a huge need from the server from
// creating as many items.
TEST(InvitePageModel, aRungsBarIsDrawnInOneItemWhateverItsNeed)
{
    using P = InvitePageModel::Progress;
    struct Case {
        const char* name;
        qint64 need, have;
        P progress;
    };
    const double width = 200;
    // Segments are 4 px apart, so three of them in 200 px share 200 - 2 * 4 = 192 px and are 64 px
    // wide each. The number filled is held between 0 and the need: 9 of 3 fills 3, and -2 of 3
    // fills 0. For a continuous bar the fraction is have / need, as in 10 / 40 = 0.25.
    const Case cases[] = {
        {"a negative need draws nothing", -1, 0, P{}},
        {"need 0 draws nothing", 0, 0, P{}},
        {"three segments, two full", 3, 2, P{.segments = 3, .filled = 2, .segmentWidth = (200 - 8) / 3.0}},
        {"have beyond need fills them all", 3, 9, P{.segments = 3, .filled = 3, .segmentWidth = (200 - 8) / 3.0}},
        {"a negative have fills none", 3, -2, P{.segments = 3, .filled = 0, .segmentWidth = (200 - 8) / 3.0}},
        {"a thousand million is one bar", 1'000'000'000, 250'000'000, P{.continuous = true, .fraction = 0.25}},
        // 40 segments of 1 px would be under 2 px: one bar instead.
        {"just too narrow for segments", 40, 10, P{.continuous = true, .fraction = 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact although the fields are doubles. That works because the expected
        // values, 64 and 0.25, have exact binary forms; a new case with a width or fraction that
        // is rounded may need care.
        EXPECT_EQ(InvitePageModel::progress(c.need, c.have, width), c.progress);
    }
    // The widest need that still gets segments of at least 2 px.
    EXPECT_FALSE(InvitePageModel::progress(34, 0, width).continuous);
    // With 34 segments the gaps take 33 * 4 = 132 px, and the other 68 px give exactly 2 px each,
    // which is still enough. With 35 there are 200 - 136 = 64 px left, about 1.83 px each, so the
    // bar becomes continuous.
    EXPECT_TRUE(InvitePageModel::progress(35, 0, width).continuous);
}

TEST(InvitePage, anUndecodableReplyEndsInTryAgainWhichLoadsTheInvites)
{
    InvitePageRig p;
    ASSERT_TRUE(p.r.signIn());
    // A reply missing a required field decodes to nothing at all.
    p.r.rig.cloud.script(inviteRpc + "my_invites", {.status = 200, .body = "{\"code\": \"CAT42\"}"});
    p.r.refresh();
    // The account as a whole is active although its invites could not be decoded. The page has to
    // tell this apart from being signed out.
    ASSERT_EQ(p.r.account->state(), CloudAccount::State::active);
    ASSERT_FALSE(p.r.account->invites());
    // Held while it runs: the page spins.
    p.r.rig.cloud.script(inviteRpc + "me", {.hold = true, .times = 1});
    // Clears away the requests of signing in and of the refresh above, so that the count of 1
    // below is the request made by opening the page.
    p.r.rig.cloud.clearLog();
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    // Once the request is logged, its reply is held back, so the loading state cannot pass before
    // the checks look at it. The 60000 ms is only an upper limit: the wait ends as soon as the
    // condition is true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.r.rig.cloud.count(inviteRpc + "me") == 1; }, 60000));
    EXPECT_EQ(p.model->body(), QStringLiteral("loading"));
    EXPECT_TRUE(p.shown("inviteLoading"));
    EXPECT_FALSE(p.shown("inviteFailed"));
    // The hold was scripted for one request only, so the one sent by "Try Again" later is answered
    // without another release. No invites have been decoded up to now, so the page goes from
    // loading to failed.
    p.r.rig.cloud.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteFailed"); }, 60000));
    EXPECT_FALSE(p.shown("inviteLoading"));
    p.harness.grab(shotPath(QStringLiteral("invite-shots"), QStringLiteral("invite-failed")));

    // The good reply has to be in place before the button is clicked, since the click is what
    // starts the next load.
    p.r.rig.cloud.script(inviteRpc + "my_invites", {.status = 200, .body = richInvites()});
    QQuickItem* tryAgain = findItem(p.item("inviteFailed"), "nothingAction");
    ASSERT_NE(tryAgain, nullptr);
    EXPECT_EQ(tryAgain->property("text").toString(), QStringLiteral("Try Again"));
    // Emits the button's signal directly, with no mouse event. This does not depend on the pointer
    // or the layout, but it also skips the button's own check of whether it is enabled, so tests
    // that care look at isEnabled themselves.
    QMetaObject::invokeMethod(tryAgain, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteHero"); }, 60000));
    EXPECT_EQ(p.model->body(), QStringLiteral("ready"));
}

TEST(InvitePage, copyingTheLinkWritesTheSharedTextAndSaysSo)
{
    InvitePageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteHero") && p.shown("inviteLinkRow"); }, 60000));
    // Reading through both optionals is allowed only after the wait above: the link row being
    // shown means that the invites and their code are there.
    const QString code = *p.r.account->invites()->code;
    EXPECT_EQ(p.item("inviteLink")->property("text").toString(), QStringLiteral("tarvel.example/i/") + code);
    QQuickItem* copy = p.item("copyInvite");
    EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copy Invitation"));
    // Copies twice, to show that a button already reading "Copied" still works. The clipboard is
    // overwritten before each click; otherwise the second round would pass on what the first one
    // left there.
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QMetaObject::invokeMethod(copy, "clicked");
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  InvitePageModel::sharedText(QUrl(QStringLiteral("https://tarvel.example/i/") + code)));
        EXPECT_EQ(copy->property("text").toString(), QStringLiteral("Copied"));
    }
    EXPECT_EQ(p.events, (std::vector<QString>{"invite_copied", "invite_copied"}));
    EXPECT_EQ(p.page->property("notes").toStringList(),
              (QStringList{"Copied. Paste it to a friend.", "Copied. Paste it to a friend."}));

    // Sharing hands over the same text as copying, so it is compared with what the last copy left
    // on the clipboard. The rig's share callback stands in for the system's picker.
    QMetaObject::invokeMethod(p.item("shareInvite"), "clicked");
    ASSERT_EQ(p.shared.size(), 1u);
    EXPECT_EQ(p.shared[0].text, QGuiApplication::clipboard()->text());
    EXPECT_EQ(p.events.back(), QStringLiteral("invite_shared"));
}

// A build without a web address has no invite link ("https:///i/CAT42" leads nowhere): the page
// offers the code alone, copies just the code, and shows no link box and no Share….
TEST(InvitePage, withoutAWebAddressTheCodeIsOfferedAlone)
{
    EXPECT_TRUE(InvitePageModel::inviteLink(QStringLiteral("CAT42"), QString()).isEmpty());
    // The empty string has to be given explicitly, because leaving the argument out would bring
    // back the default domain.
    InvitePageRig p{QString()};
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteHero") && p.shown("inviteCodeRow"); }, 60000));
    const QString code = *p.r.account->invites()->code;
    EXPECT_EQ(p.model->linkText(), QString());
    EXPECT_EQ(p.model->code(), code);
    EXPECT_FALSE(p.shown("inviteLinkRow"));
    EXPECT_FALSE(p.shown("inviteLink"));
    EXPECT_FALSE(p.shown("shareInvite"));
    EXPECT_FALSE(p.shown("inviteCodeLine"));
    EXPECT_EQ(p.item("inviteCodeAlone")->property("text").toString(),
              QStringLiteral("Friends type your code when they sign in: ") + code);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QMetaObject::invokeMethod(p.item("copyInviteCode"), "clicked");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("https")));
    // Copying the bare code is recorded under the same event name as copying the link; only the
    // note to the user differs.
    EXPECT_EQ(p.events, (std::vector<QString>{"invite_copied"}));
    EXPECT_EQ(p.page->property("notes").toStringList(), QStringList{"Code copied. A friend types it when they sign in."});
    // Nothing to share without a link.
    p.model->shareInvite(QPoint());
    // The button is hidden here, so the model was called directly: it has to refuse by itself and
    // not rely on the page hiding the button.
    EXPECT_TRUE(p.shared.empty());
    p.harness.grab(shotPath(QStringLiteral("invite-shots"), QStringLiteral("invite-code-alone")));
}

TEST(InvitePage, aLinkedCodeFillsTheFieldAndOnlyEnterSpendsIt)
{
    InvitePageRig p;
    // The backend must know the code, or Enter would be refused and the linked code would never be
    // forgotten.
    p.r.backend.addInviteCode(QStringLiteral("FRIEND1"));
    ASSERT_TRUE(p.r.signIn());
    p.r.rig.cloud.clearLog();
    ASSERT_TRUE(p.load(QStringLiteral("FRIEND1"))) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteCodeField"); }, 60000));
    EXPECT_EQ(p.item("inviteCodeField")->property("text").toString(), QStringLiteral("FRIEND1"));
    // Lets the waiting events run once, so that a request queued while the page was opening would
    // show up in the log before it is counted.
    QTest::qWait(0);
    EXPECT_EQ(p.r.rig.cloud.count(inviteRpc + "redeem_invite"), 0);
    EXPECT_EQ(p.page->property("forgotten").toInt(), 0);

    // Spaces around the code go; a blank one cannot be entered.
    QQuickItem* field = p.item("inviteCodeField");
    QQuickItem* enter = p.item("enterInviteCode");
    // Setting text from code does not emit textEdited, which Qt keeps for edits by the user. The
    // test therefore invokes it after each change, or the typed text would not be handled as an
    // edit.
    field->setProperty("text", QStringLiteral("  \t "));
    QMetaObject::invokeMethod(field, "textEdited");
    EXPECT_FALSE(enter->isEnabled());
    field->setProperty("text", QStringLiteral("  FRIEND1\t"));
    QMetaObject::invokeMethod(field, "textEdited");
    ASSERT_TRUE(enter->isEnabled());
    QMetaObject::invokeMethod(enter, "clicked");
    QMetaObject::invokeMethod(enter, "clicked"); // one request at a time
    // The page forgets the linked code after the code has been redeemed, so this count going from
    // 0 to 1 marks the end of the request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.page->property("forgotten").toInt() == 1; }, 60000));
    EXPECT_EQ(p.r.rig.cloud.count(inviteRpc + "redeem_invite"), 1);
    // The typed text had spaces and a tab around it, and what was sent must be the bare code. The
    // count of 1 checked just before ensures that this loop really finds a request to compare.
    for (const FakeCloud::Request& q : p.r.rig.cloud.requests()) {
        if (q.path == inviteRpc + "redeem_invite") {
            EXPECT_EQ(q.json().value("p_code").toString(), QStringLiteral("FRIEND1"));
        }
    }
}

// The code "nope" was never added to the backend, so it is refused. The text stays in the field to
// be corrected, and forgetLinkedCode is not called, since nothing was spent.
TEST(InvitePage, aRefusedCodeStaysWithItsSentence)
{
    InvitePageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteCodeField"); }, 60000));
    QQuickItem* field = p.item("inviteCodeField");
    field->setProperty("text", QStringLiteral("nope"));
    QMetaObject::invokeMethod(field, "textEdited");
    // This is the signal the field gives when the Enter key is pressed, the other way in besides
    // the button that the linked code test clicks.
    QMetaObject::invokeMethod(field, "accepted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("enterInviteProblem"); }, 60000));
    EXPECT_EQ(p.item("enterInviteProblemText")->property("text").toString(),
              QStringLiteral("That code doesn't work. Check it with your friend."));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("nope"));
    EXPECT_EQ(p.page->property("forgotten").toInt(), 0);
}

// What one user typed in the enter card, and the sentence they were told, are not the next
// user's: after signing out and another user signing in, the field is empty and says nothing.
TEST(InvitePage, anotherUserFindsNeitherTheTypedCodeNorItsSentence)
{
    InvitePageRig p;
    ASSERT_TRUE(p.r.signIn());
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteCodeField"); }, 60000));
    QQuickItem* field = p.item("inviteCodeField");
    field->setProperty("text", QStringLiteral("nope"));
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(field, "accepted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("enterInviteProblem"); }, 60000));
    // Typed after the refusal and not sent, so at sign-out the card holds an unsent code on top of
    // its earlier failure.
    field->setProperty("text", QStringLiteral("TYPED-BY-CAT"));
    QMetaObject::invokeMethod(field, "textEdited");

    // The sign-out has to be finished before the next user signs in, so that the page sees one
    // user go and another come.
    run(p.r.account->signOut());
    ASSERT_TRUE(p.r.signIn(QStringLiteral("dog@example.com")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteCodeField"); }, 60000));
    // The enter card's model is read as well as the field: an empty field alone would not show
    // that the model has dropped the old code, which a later Enter could send.
    auto* enter = qvariant_cast<QObject*>(p.item("page")->property("enterModel"));
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->property("code").toString(), QString());
    EXPECT_EQ(enter->property("problem").toString(), QString());
    // Looked up again instead of using the earlier pointer, because the page's content may have
    // been rebuilt between the two users.
    EXPECT_EQ(p.item("inviteCodeField")->property("text").toString(), QString());
    EXPECT_FALSE(p.shown("enterInviteProblem"));
}

TEST(InvitePage, rendersEachBodyLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before any page is created, so everything below is built in the right mode. The
        // setting is shared by the whole process, which is why the test ends by going back to
        // light.
        DS::shared().setDark(dark);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // The signed-out page has a block of its own so that its rig, with the application's
            // account view, is gone before the next rig installs another.
            InvitePageRig out;
            ASSERT_TRUE(out.load()) << out.harness.errors().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return out.shown("inviteSignedOut"); }, 60000));
            EXPECT_FALSE(out.shown("inviteHero"));
            out.harness.grab(shotPath(QStringLiteral("invite-shots"), QStringLiteral("invite-signed-out-") + mode));
        }
        InvitePageRig p;
        ASSERT_TRUE(p.r.signIn());
        p.r.rig.cloud.script(inviteRpc + "my_invites", {.status = 200, .body = richInvites()});
        ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
        // A rung card's name ends in the rung's need, so rungCard_5 belongs to the third rung of
        // the scripted reply. Waiting for it shows that this reply has reached the page.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteHero") && p.shown("rungCard_5"); }, 60000));
        // The first open rung needs 3 drawn pets and has 2, which leaves 1. The sentence keeps the
        // plural "friends" for 1 as well.
        EXPECT_EQ(p.item("inviteHeadline")->property("text").toString(),
                  QStringLiteral("1 more friends who draw their pet, and you get Standard free"));
        EXPECT_TRUE(p.shown("rungCard_1") && p.shown("rungCard_3"));
        EXPECT_TRUE(findItem(p.item("rungCard_1"), "copyRewardCode")->isVisible());
        // Each status uses its own rung's count: the Standard rung has 2 drawn pets of 3, the Max
        // rung 1 bought plan of 5.
        EXPECT_EQ(findItem(p.item("rungCard_3"), "rungStatus")->property("text").toString(), QStringLiteral("2 of 3"));
        EXPECT_EQ(findItem(p.item("rungCard_5"), "rungStatus")->property("text").toString(), QStringLiteral("1 of 5"));
        EXPECT_EQ(findItem(p.item("rungCard_5"), "rungProgress")->property("need").toLongLong(), 5);
        EXPECT_TRUE(p.shown("enterInvite"));
        EXPECT_FALSE(p.shown("noFriends"));
        const QImage image = p.harness.grab(shotPath(QStringLiteral("invite-shots"), QStringLiteral("invite-ready-") + mode));
        // A pixel near the lower left corner, 4 px in, where nothing but the page's background is
        // expected. It catches a page that was rendered in the wrong mode or left unpainted.
        EXPECT_TRUE(near(image.pixelColor(4, image.height() - 4), token(ds::ColorToken::background, dark)));

        // The pill gets an engine of its own but shows the same model as the page. It is declared
        // after p, so its engine is destroyed first, while the model still exists.
        QmlHarness pill;
        registerIconProvider(pill.engine());
        pill.engine().rootContext()->setContextProperty("inviteModel", p.model.get());
        ASSERT_TRUE(pill.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle { width: 320; height: 48; color: DS.color.background
                InvitePill { objectName: "pill"; anchors.centerIn: parent; model: inviteModel } })"))
            << pill.errors().toStdString();
        QQuickItem* button = findItem(qobject_cast<QQuickItem*>(pill.root()), "pill");
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Invite friends \u00b7 2/3 to Standard"));
        pill.grab(shotPath(QStringLiteral("invite-shots"), QStringLiteral("invite-pill-") + mode));
    }
    DS::shared().setDark(false);
}

// A screen reader reads every text of each body of the page: signed out, could not load, the
// invites with friends, without friends after joining with a friend's invite, and with a refused
// code. The rewards' plans are headings; the gift code is the copy button's description; each
// friend's step says whether it is done.
TEST(InvitePage, aScreenReaderReadsEveryTextOfEachBody)
{
    // Starts from the full reply and changes only what this case needs: no friends, an inviter's
    // name, and can_redeem false, because someone who has joined with an invite cannot enter
    // another code.
    QJsonObject joined = QJsonDocument::fromJson(richInvites(false)).object();
    joined.insert("friends", QJsonArray());
    joined.insert("invited_by", "Ana");
    struct Case {
        const char* name;
        bool signIn;
        QByteArray invites; // the "my_invites" reply; none when empty
        const char* shown;
        // A code typed into the enter card and refused.
        bool refused = false;
    };
    // The last name in each row is an item that appears only in that state. The test waits for it,
    // so the texts are not read while the page is still loading.
    const Case cases[] = {
        {"signed out", false, {}, "inviteSignedOut"},
        {"could not load", true, "{\"code\": \"CAT42\"}", "inviteFailed"},
        {"the invites", true, richInvites(), "rungCard_5"},
        {"joined with a friend's invite", true, QJsonDocument(joined).toJson(QJsonDocument::Compact), "joinedWith"},
        {"a refused code", true, richInvites(), "enterInviteProblem", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvitePageRig p;
        if (c.signIn) {
            ASSERT_TRUE(p.r.signIn());
            p.r.rig.cloud.script(inviteRpc + "my_invites", {.status = 200, .body = c.invites});
        }
        ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
        if (c.refused) {
            // The card for entering a code exists only once the invites have loaded, so the wait
            // has to come before the field is looked up and used.
            ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("inviteCodeField"); }, 60000));
            QQuickItem* field = p.item("inviteCodeField");
            field->setProperty("text", QStringLiteral("nope"));
            QMetaObject::invokeMethod(field, "textEdited");
            QMetaObject::invokeMethod(field, "accepted");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown(QString::fromLatin1(c.shown)); }, 60000));
        EXPECT_TRUE(readsEveryText(p.harness.window(), p.item("page")));
    }

    InvitePageRig p;
    ASSERT_TRUE(p.r.signIn());
    p.r.rig.cloud.script(inviteRpc + "my_invites", {.status = 200, .body = richInvites()});
    ASSERT_TRUE(p.load()) << p.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shown("rungCard_5"); }, 60000));
    // Returns what a screen reader would say for an item. A missing item or one without an
    // accessible node gives a fixed phrase, so the comparison fails with a readable text instead
    // of crashing on null.
    const auto spoken = [](QQuickItem* item, QAccessible::Text text) {
        QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return node ? node->text(text) : QStringLiteral("(not in the tree)");
    };
    QQuickItem* gift = findItem(p.item("rungCard_1"), "copyRewardCode");
    EXPECT_EQ(spoken(gift, QAccessible::Name), QStringLiteral("Copy the gift code"));
    EXPECT_EQ(spoken(gift, QAccessible::Description), QStringLiteral("GIFT-LITE"));
    // Where a rung's status says what its bar says ("2 of 3"), the bar alone says it.
    QStringList said;
    // A std::function, because the lambda calls itself for the children. An invisible node ends
    // the walk there, so whatever lies under it is not counted as spoken.
    std::function<void(QAccessibleInterface*)> listen = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        if (node->text(QAccessible::Name) == QLatin1String("2 of 3"))
            said << QString::fromLatin1(qAccessibleRoleString(node->role()));
        for (int i = 0; i < node->childCount(); ++i)
            listen(node->child(i));
    };
    listen(QAccessible::queryAccessibleInterface(p.harness.window()));
    // The joined list must be exactly one role. If the status text were exposed too, there would
    // be a second role after a comma and the check would fail.
    EXPECT_EQ(said.join(u','), QStringLiteral("ProgressBar"));
    // The plans are the headings of their cards.
    QStringList headings;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        if (node->role() == QAccessible::Heading)
            headings << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(p.harness.window()));
    // Only asks that the plans are among the headings; the page may have others, such as its own
    // title.
    for (const char* plan : {"Lite", "Standard", "Max"})
        EXPECT_TRUE(headings.contains(QString::fromLatin1(plan))) << plan << " in " << headings.join(", ").toStdString();
    // Mia drew and paid; Leo joined only.
    const struct {
        const char* friendName;
        QStringList steps;
    } friends[] = {
        {"Mia", {"Joined: done", "Drew a pet: done", "Bought a plan: done"}},
        {"Leo", {"Joined: done", "Drew a pet: not yet", "Bought a plan: not yet"}},
    };
    for (const auto& f : friends) {
        SCOPED_TRACE(f.friendName);
        QQuickItem* row = nullptr;
        // Finds the friend's row by its content: among items named with the prefix "friend_", the
        // first whose texts include the friend's name. The rest of the object name is not relied
        // on, and once a row is set no other replaces it.
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            if (item->objectName().startsWith(QLatin1String("friend_")) && !row) {
                QStringList texts;
                std::function<void(QQuickItem*)> read = [&](QQuickItem* i) {
                    if (i->inherits("QQuickText"))
                        texts << i->property("text").toString();
                    // The name may lie at any depth inside the row, so all descendants are read,
                    // not just the direct children.
                    for (QQuickItem* child : i->childItems())
                        read(child);
                };
                read(item);
                if (texts.contains(QString::fromLatin1(f.friendName)))
                    row = item;
            }
            for (QQuickItem* child : item->childItems())
                find(child);
        };
        // Starts at the friends' list and not at the page, so a matching name elsewhere on the
        // page cannot be taken for a row.
        find(p.item("invitedFriends"));
        ASSERT_TRUE(row);
        QStringList steps;
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            // Takes the accessible name, since "done" and "not yet" are what a screen reader is to
            // be told about each step. The steps are collected in the order of the items, so the
            // comparison also fixes the order joined, drew, bought.
            if (item->objectName() == QLatin1String("step"))
                steps << spoken(item, QAccessible::Name);
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(row);
        EXPECT_EQ(steps.join(QStringLiteral(" | ")), f.steps.join(QStringLiteral(" | ")));
    }
}
