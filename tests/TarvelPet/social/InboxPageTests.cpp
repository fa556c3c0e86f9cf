// The Messages page's model against the fake backend: what it asks for and in which order, the
// rows it derives from the notices and the social lists, and the sign-in prompt.

#include "SocialRig.h"

#include "FakeMarketBackend.h"

#include "cloud/AuthGate.h"
#include "market/CloudMarket.h"
#include "social/view/InboxPageModel.h"
#include "ui/DS.h"

#include "QmlHarness.h"
#include "UiProbes.h"

#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace {

// Puts the page model on a real CloudMarket and social store, with the fake backend answering
// beneath them. The market and the model are handed pointers and references to members declared
// above them, and members are destroyed in reverse order, so the model has to stay the last one
// declared.
struct InboxRig {
    SocialRig social;
    FakeMarketBackend marketBackend{social.cloud()};
    TempFolder installs;
    std::unique_ptr<CloudMarket> market;
    // The gate reads this flag and not the account. No test here sets it, so the gate counts the
    // person as signed out even after social.signIn().
    bool signedIn = false;
    AuthGate gate{[this] { return signedIn; }};
    std::unique_ptr<InboxPageModel> model;

    // The fake's procedures are installed before the market exists, so they are in place for its
    // first request. The lambdas for the gate and the clock capture this, so a rig has to stay
    // where it was constructed.
    InboxRig()
    {
        marketBackend.install();
        CloudMarket::Environment environment;
        environment.isPreview = [] { return false; };
        environment.languageTag = [] { return QStringLiteral("en"); };
        environment.temporaryFolder = installs.path();
        market = std::make_unique<CloudMarket>(*social.account.rig.client, social.account.account.get(),
                                               social.account.settings, *social.shelf, std::move(environment));
        InboxPageModel::Environment inbox;
        inbox.market = market.get();
        inbox.social = social.store.get();
        inbox.account = social.account.account.get();
        inbox.gate = &gate;
        // The page takes its time from the rig's clock, so what it derives from the time does not
        // follow the machine's clock.
        inbox.now = [this] { return social.account.rig.clock.now(); };
        model = std::make_unique<InboxPageModel>(std::move(inbox));
    }

    // An index into the request log. The log itself is never cleared: mark() moves this index to
    // its end, which hides the requests of signing in and of earlier loads. Without a mark() the
    // whole log counts.
    qsizetype since = 0;
    // From now on: what asked() lists.
    void mark() { since = social.cloud().requests().size(); }
    // The backend's procedures asked for since mark(), in order.
    QStringList asked() const
    {
        // Requests that are not procedure calls are skipped. The name is everything from the
        // fourth part of the path on: "rest/v1/rpc/friends_list" splits at the slashes into parts
        // 0 to 3, and part 3 is "friends_list".
        QStringList out;
        const QList<FakeCloud::Request>& log = social.cloud().requests();
        for (qsizetype i = since; i < log.size(); ++i)
            if (log[i].path.startsWith(QLatin1String("rest/v1/rpc/")))
                out.append(log[i].path.section(u'/', 3));
        return out;
    }
    // Compares whole names, so a procedure whose name merely begins the same way is not counted.
    int askedFor(const char* procedure) const { return int(asked().count(QLatin1String(procedure))); }
};

// The calls allowed between listing the notices and marking them read. The test below insists on
// four of them; "claim_founder_items" and "my_items" may appear but need not.
const QStringList inboxSocialLoads{"claim_founder_items", "friends_list", "items_catalog", "my_friend_code",
                                   "my_items", "visits_to_me"};

// The two notices added here leave something unread, which is what makes the first load end with
// the mark-read call. The second load runs on the same rig, so it finds them read already.
TEST(InboxPage, LoadsNoticesThenTheSocialListsThenMarksReadWhileAnythingIsUnread)
{
    InboxRig rig;
    const QString me = rig.social.signIn();
    rig.marketBackend.addNotice(me, QStringLiteral("friend.accepted"), {{"name", "Cy"}});
    rig.marketBackend.addNotice(me, QStringLiteral("work.liked"), {{"by", "Bo"}, {"name", "Fern"}});
    rig.mark();
    ASSERT_FALSE(run(rig.model->load()).error);

    const QStringList asked = rig.asked();
    // At least three calls are needed before going on: first() and last() must not be used on an
    // empty list, and with three calls mid(1, 1) still leaves one in the middle.
    ASSERT_GE(asked.size(), 3) << asked.join(u' ').toStdString();
    EXPECT_EQ(asked.first(), "notifications_list");
    EXPECT_EQ(asked.last(), "notifications_read");
    // The social store's loads go out together, in no set order.
    QStringList middle = asked.mid(1, asked.size() - 2);
    // Two loops, because the order is open: this one rejects any call outside the allowed set, the
    // next one demands the four required calls wherever they stand.
    for (const QString& procedure : middle)
        EXPECT_TRUE(inboxSocialLoads.contains(procedure)) << procedure.toStdString();
    for (const char* load : {"my_friend_code", "friends_list", "visits_to_me", "items_catalog"})
        EXPECT_TRUE(middle.contains(QLatin1String(load))) << load;
    // The market's own count has to drop as well, without another listing.
    EXPECT_EQ(rig.market->unread(), 0);

    // Nothing unread the next time: no mark-read.
    rig.mark();
    ASSERT_FALSE(run(rig.model->load()).error);
    EXPECT_EQ(rig.askedFor("notifications_list"), 1);
    EXPECT_EQ(rig.askedFor("notifications_read"), 0);
    // Notices that have been read stay on the page, so it does not fall back to "empty".
    EXPECT_EQ(rig.model->body(), "notices");
}

// Without signIn() the load still has to finish without an error. asked() lists only procedure
// calls, so the empty list means that none of those went out.
TEST(InboxPage, SignedOutSendsNothingAndAsksToSignIn)
{
    InboxRig rig;
    rig.mark();
    ASSERT_FALSE(run(rig.model->load()).error);
    EXPECT_EQ(rig.asked(), QStringList());
    EXPECT_EQ(rig.model->body(), "signedOut");
    EXPECT_TRUE(rig.model->rows().isEmpty());

    rig.model->signIn();
    // The prompt is optional and is read on the next line, so the test stops here if the gate
    // raised none.
    ASSERT_TRUE(rig.gate.prompt());
    EXPECT_EQ(rig.gate.prompt()->title, "Messages need an account");
}

// Destroys the model while its first request is still unanswered. The load must then run to its
// end without the model and without going on to the social lists or the mark-read call.
TEST(InboxPage, LeavingThePageMidwayMarksNothingRead)
{
    InboxRig rig;
    const QString me = rig.social.signIn();
    rig.marketBackend.addNotice(me, QStringLiteral("work.liked"), {{"by", "Bo"}, {"name", "Fern"}});
    rig.mark();
    // Holds back one reply to the listing until releaseHeld(), so the load is sure to be waiting
    // when the model goes.
    rig.social.cloud().script(QStringLiteral("rest/v1/rpc/notifications_list"), {.hold = true, .times = 1});
    auto outcome = start(rig.model->load());
    // Waits until the request is in the log. Resetting the model earlier could end the load before
    // it had asked for anything, and the test would miss the case it is about.
    ASSERT_TRUE(spinUntil([&] { return rig.askedFor("notifications_list") == 1; }));
    rig.model.reset();
    rig.social.cloud().releaseHeld();
    // The outcome is kept apart from the model, so it can still report the end of the load after
    // the reset.
    ASSERT_TRUE(spinUntil([&] { return outcome->finished; }));
    EXPECT_EQ(rig.asked(), QStringList{"notifications_list"});
    // The market outlives the model, so it can still be asked: the notice has arrived and counts
    // as unread.
    EXPECT_GT(rig.market->unread(), 0);
}

TEST(InboxPage, RowsCarrySentenceDateAvatarAndTheOpenRequest)
{
    InboxRig rig;
    const QString me = rig.social.signIn();
    // With the welcome notices left in, the list would hold more than the two rows expected below.
    rig.marketBackend.welcomeNotices.clear();
    // The open request lives in the social lists, not in the notice. The "friend.request" notice
    // alone would not make its row pending; Bo's request to this user has to exist too.
    rig.social.social.addRequest(QStringLiteral("user-bo"), me);
    rig.social.social.befriend(me, QStringLiteral("user-cy"));
    rig.marketBackend.addNotice(me, QStringLiteral("friend.accepted"), {{"name", "Cy"}, {"user", "user-cy"}});
    rig.marketBackend.addNotice(me, QStringLiteral("friend.request"), {{"name", "Bo"}, {"user", "user-bo"}});
    ASSERT_FALSE(run(rig.model->load()).error);

    const QVariantList rows = rig.model->rows();
    // Newest first: the request was added after the acceptance and comes out as row 0.
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap request = rows[0].toMap();
    // The name stands between U+2068 and U+2069, the Unicode marks that isolate a piece of text,
    // so that a name written right to left cannot reorder the sentence around it.
    EXPECT_EQ(request.value("text").toString(), "\u2068Bo\u2069 asks to be your friend.");
    EXPECT_EQ(request.value("symbol").toString(), "user-plus");
    EXPECT_TRUE(request.value("pending").toBool());
    EXPECT_TRUE(request.value("showsAvatar").toBool());
    EXPECT_FALSE(request.value("separated").toBool()) << "the first row has no line above it";
    EXPECT_FALSE(request.value("when").toString().isEmpty());
    const QVariantMap accepted = rows[1].toMap();
    EXPECT_EQ(accepted.value("text").toString(), "\u2068Cy\u2069 is your friend now.");
    EXPECT_FALSE(accepted.value("pending").toBool());
    EXPECT_TRUE(accepted.value("separated").toBool());

    // Accepting goes through the store; once the lists are loaded again the buttons go.
    rig.model->accept(0);
    // The answer and the reload finish later, so the test polls. It calls rows() anew each time,
    // because the list taken above is a copy that does not change.
    ASSERT_TRUE(spinUntil([&] { return !rig.model->rows()[0].toMap().value("pending").toBool(); }));
    EXPECT_EQ(rig.social.requestsTo("friend_respond"), 1);
    // Only the buttons go; the row keeps its sentence after the answer.
    EXPECT_EQ(rig.model->rows()[0].toMap().value("text").toString(), "\u2068Bo\u2069 asks to be your friend.");
}

// The page drawn offscreen, light and dark: signed out, empty, and with notices (one of them a
// friend request with its buttons); names are drawn as written. PNGs in screenshots/inbox.
TEST(InboxPage, DrawnSignedOutEmptyAndWithNotices)
{
    InboxRig rig;
    // Draws the page in its present state, once light and once dark, each time in a new harness.
    // The item named by visible must be there and shown, which tells the states apart; check then
    // looks at whatever is particular to that state.
    auto shoot = [&](const char* name, const char* visible, auto&& check) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
            DS::shared().setDark(dark);
            QmlHarness harness;
            // Set before the text is loaded, since the QML refers to inboxModel as soon as the
            // page is created.
            harness.engine().rootContext()->setContextProperty(QStringLiteral("inboxModel"), rig.model.get());
            ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\n"
                                         "InboxPage { width: 760; height: 560; model: inboxModel }"))
                << harness.errors().toStdString();
            QQuickItem* shown = UiProbes::findItem(harness.window()->contentItem(), QString::fromUtf8(visible));
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->isVisible());
            const QImage shot = harness.grab(UiProbes::shotPath(
                QStringLiteral("screenshots/inbox"), QString::fromUtf8(name) + (dark ? "-dark" : "-light")));
            ASSERT_FALSE(shot.isNull());
            // The page's own background in the bottom-left corner.
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(4, shot.height() - 4),
                                       UiProbes::token(ds::ColorToken::background, dark), 6));
            check(harness);
        }
        // The theme belongs to the shared DS object, which outlives this test, so it goes back to
        // light for the next one.
        DS::shared().setDark(false);
    };
    // The three states come from one rig, so their order matters: this picture has to be taken
    // before signIn().
    shoot("inbox-signed-out", "inboxSignedOut", [](QmlHarness&) {});

    const QString me = rig.social.signIn();
    rig.marketBackend.welcomeNotices.clear();
    ASSERT_FALSE(run(rig.model->load()).error);
    ASSERT_EQ(rig.model->body(), "empty");
    shoot("inbox-empty", "inboxEmpty", [](QmlHarness&) {});

    rig.social.social.addRequest(QStringLiteral("user-bo"), me);
    // Names chosen to show mistreatment: drawn as rich text the tags would vanish into bold type,
    // and a "%1" could be taken for a placeholder if the sentence were filled in step by step.
    rig.marketBackend.addNotice(me, QStringLiteral("work.liked"), {{"by", "<b>x</b>"}, {"name", "%1"}});
    rig.marketBackend.addNotice(me, QStringLiteral("reward.earned"), {{"reason", "beta"}, {"coins", 50}});
    rig.marketBackend.addNotice(me, QStringLiteral("friend.request"), {{"name", "Bo"}, {"user", "user-bo"}});
    ASSERT_FALSE(run(rig.model->load()).error);
    ASSERT_EQ(rig.model->body(), "notices");
    shoot("inbox-notices", "inboxCard", [](QmlHarness& harness) {
        QQuickItem* accept = UiProbes::findItem(harness.window()->contentItem(), QStringLiteral("acceptRequest"));
        ASSERT_TRUE(accept);
        EXPECT_TRUE(accept->isVisible());
        EXPECT_TRUE(accept->isEnabled());
        QStringList texts;
        // Goes down the tree of visual children, where the rows' items hang. It is a std::function
        // because the lambda has to call itself by name.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("noticeText"))
                texts.append(item->property("text").toString());
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(harness.window()->contentItem());
        EXPECT_TRUE(texts.contains(QStringLiteral("\u2068<b>x</b>\u2069 liked “\u2068%1\u2069”."))) << texts.join(" | ").toStdString();
    });
}

} // namespace
