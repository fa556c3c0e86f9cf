// The Verification Desk page rendered offscreen in light and dark (PNGs under the tests folder's
// "review-desk"): the queue and detail for an administrator, a click through the checklist to a
// verified paper, and nothing at all for an account that is not an administrator.

#include "QmlHarness.h"
#include "UiProbes.h"
#include "cloud/models/CloudMe.h"
#include "papers/PaperRules.h"
#include "papers/view/ReviewDeskModel.h"
#include "papers/SocialSample.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds the dark mode for one pass of the loop and returns to light on every way out, so a failed
// ASSERT in the dark pass does not leave later tests in dark.
struct DeskAppearance {
    explicit DeskAppearance(bool dark) { DS::shared().setDark(dark); }
    ~DeskAppearance() { DS::shared().setDark(false); }
};

// The flag has three states: true, false, and empty for a record that carries no flag. The last
// two are both tested as plain accounts.
CloudMe account(std::optional<bool> admin)
{
    CloudMe me;
    me.userId = QStringLiteral("u-1");
    me.status = QStringLiteral("active");
    me.admin = admin;
    return me;
}

// The order of the members matters. The desk is built on the sample, and the scene holds a pointer
// to the desk; destruction runs in reverse, so the scene goes first and the sample last.
struct Rig {
    // Dates here follow the real clock, so tests using this rig should not compare exact times.
    SocialSample sample{[](const SocialSample& s) {
        return Papers::makeSamplePapers(s.friends(), s.others(), QDateTime::currentDateTime());
    }};
    ReviewDeskModel desk{sample};
    QmlHarness harness;

    // Everything the page binds to is ready before load() is called. The context property does not
    // take ownership of the desk, which stays a member of this rig.
    explicit Rig(std::optional<bool> admin)
    {
        desk.setMe(account(admin));
        registerIconProvider(harness.engine());
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testDesk"), &desk);
    }
    // The default height suits the screenshots. Tests that look for items far down the detail pass
    // a larger one, since a click outside the window would hit nothing.
    bool load(int height = 820)
    {
        return harness.loadText(QStringLiteral("import QtQuick\nimport TarvelPet\nReviewDesk { width: 1100; height: %1; desk: testDesk }\n")
                                    .arg(height)
                                    .toUtf8());
    }
    // Searches afresh from the window's content item on each call, so it also finds items created
    // after loading, and gives null for those not there.
    QQuickItem* item(const QString& name) const
    {
        return UiProbes::findItem(harness.window()->contentItem(), name);
    }
    // Clicks the drawn item's centre; false when it is not there or not visible.
    bool click(const QString& name) const
    {
        QQuickItem* found = item(name);
        if (!found || !found->isVisible())
            return false;
        // The centre is taken in scene coordinates, which are what the window expects for a mouse
        // event. A true result means that the click was sent, not that the item reacted, so
        // callers check the effect themselves.
        const QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        // The marker text keeps a missing item apart from one whose text is empty, and shows up
        // readably in a failed comparison.
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
};

// Gives a blank paper when the id is unknown instead of recording a failure, so it can be called
// repeatedly inside a wait.
Submission deskPaperWithId(const SocialSample& sample, const QString& id)
{
    for (const Submission& p : sample.submissions())
        if (p.id == id)
            return p;
    return {};
}

} // namespace

TEST(ReviewDeskPage, RendersEachViewInLightAndDark)
{
    struct Shot {
        const char* name;
        ReviewDeskModel::Showing tab;
        const char* pick; // "" for none
        const char* kind;
        bool clash;
        bool sentBack;
    };
    // An empty pick leaves the choice to the desk: the first waiting paper is a licence with no
    // notice, and the first decided one is a licence that was sent back. The named picks reach a
    // paper further down its tab.
    const Shot shots[] = {
        {"waiting", ReviewDeskModel::Showing::waiting, "", "Licence", false, false},
        {"oreo-clash", ReviewDeskModel::Showing::waiting, "oreo-pedigree", "Pedigree certificate", true, false},
        {"decided", ReviewDeskModel::Showing::decided, "", "Licence", false, true},
        {"nori-pedigree", ReviewDeskModel::Showing::decided, "nori-pedigree", "Pedigree certificate", false, false},
    };
    for (const bool dark : {false, true}) {
        const DeskAppearance appearance{dark};
        for (const Shot& s : shots) {
            SCOPED_TRACE(testing::Message() << (dark ? "dark " : "light ") << s.name);
            Rig rig{true};
            // The tab and the pick are set before loading, so the page has to show a state it
            // finds already in the model, without any change signal to prompt it.
            rig.desk.setShowing(s.tab);
            if (*s.pick)
                rig.desk.pick(QString::fromLatin1(s.pick));
            ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
            // The detail may appear after the load has returned. The wait ends as soon as it is
            // there; the minute is just the upper limit.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item(QStringLiteral("reviewKind")) != nullptr; }, 60000));
            EXPECT_EQ(rig.text(QStringLiteral("reviewKind")), QString::fromLatin1(s.kind));
            // Each tab reads its own word and count.
            QQuickItem* tabs = rig.item(QStringLiteral("reviewTabs"));
            ASSERT_TRUE(tabs);
            QVariant waiting, decided;
            // A QML function without type annotations takes and returns QVariant, so both the
            // argument and the result are passed that way. If the call fails, the result stays
            // empty and the comparison below reports it.
            QMetaObject::invokeMethod(tabs, "titleOf", Q_RETURN_ARG(QVariant, waiting), Q_ARG(QVariant, 0));
            QMetaObject::invokeMethod(tabs, "titleOf", Q_RETURN_ARG(QVariant, decided), Q_ARG(QVariant, 1));
            EXPECT_EQ(waiting.toString(), QStringLiteral("Waiting 3"));
            EXPECT_EQ(decided.toString(), QStringLiteral("Decided 4"));
            // Compares the index with the enum's number, so the enum's values must stay in step
            // with the order of the tabs: waiting is 0 and decided is 1.
            EXPECT_EQ(tabs->property("selectedIndex").toInt(), int(s.tab));
            QQuickItem* clash = rig.item(QStringLiteral("clashNotice"));
            // Both notices must exist in each shot, shown or not; only their visibility changes
            // from paper to paper.
            ASSERT_TRUE(clash);
            EXPECT_EQ(clash->isVisible(), s.clash);
            QQuickItem* sentBack = rig.item(QStringLiteral("sentBackNotice"));
            ASSERT_TRUE(sentBack);
            EXPECT_EQ(sentBack->isVisible(), s.sentBack);
            // A screen reader reads a notice whole, its reason included.
            if (s.sentBack) {
                QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sentBack);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Sent back. ") + sentBack->property("detail").toString());
                // Without this, an empty reason would pass the comparison above, with the title
                // alone as the name.
                EXPECT_FALSE(sentBack->property("detail").toString().isEmpty());
            }
            const QImage image = rig.harness.grab(UiProbes::shotPath(
                QStringLiteral("review-desk"), QStringLiteral("%1-%2").arg(QString::fromLatin1(s.name), dark ? "dark" : "light")));
            // The page's background token at the top left corner.
            EXPECT_TRUE(UiProbes::near(image.pixelColor(2, 2), UiProbes::token(ds::ColorToken::background, dark), 6));
        }
    }
}

// Follows a decision from mouse clicks to the stored paper and back to the page. Nothing here
// calls the model to tick or to verify.
TEST(ReviewDeskPage, TickingEveryItemEnablesVerifyAndRecordsIt)
{
    Rig rig{true};
    rig.desk.pick(QStringLiteral("nori-vaccination"));
    // Tall enough that the checklist needs no scrolling.
    ASSERT_TRUE(rig.load(1600)) << rig.harness.errors().toStdString();
    // Waits for the second entry, the last one this paper has, so both can be clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item(QStringLiteral("check_1")) != nullptr; }, 60000));
    QQuickItem* verify = rig.item(QStringLiteral("verify"));
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->isEnabled());
    EXPECT_EQ(rig.text(QStringLiteral("reviewProgress")), QStringLiteral("0 of 2 checked"));
    ASSERT_TRUE(rig.click(QStringLiteral("check_0")));
    // The entry shows its tick at once; the other stays open.
    EXPECT_TRUE(rig.item(QStringLiteral("check_0"))->property("ticked").toBool());
    EXPECT_FALSE(rig.item(QStringLiteral("check_1"))->property("ticked").toBool());
    ASSERT_TRUE(rig.click(QStringLiteral("check_1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->isEnabled(); }, 60000));
    EXPECT_EQ(rig.text(QStringLiteral("reviewProgress")), QStringLiteral("2 of 2 checked"));
    ASSERT_TRUE(rig.click(QStringLiteral("verify")));
    // Reads the sample store and not the page, so the click has to have passed through the detail
    // and the desk to count.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return deskPaperWithId(rig.sample, "nori-vaccination").status == SubmissionStatus::verified(); }, 60000));
    // The detail moves on to the paper now first under "Waiting", with nothing ticked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.desk.currentId() == QStringLiteral("hoot-licence"); }, 60000));
    // The model moves first and the view follows, so the page gets a wait of its own before its
    // text is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.text(QStringLiteral("reviewKind")) == QStringLiteral("Licence"); }, 60000));
    // The new paper also has two entries, so a tick carried over would show as a count above 0.
    EXPECT_EQ(rig.text(QStringLiteral("reviewProgress")), QStringLiteral("0 of 2 checked"));
}

TEST(ReviewDeskPage, APlainAccountSeesNoQueueAndNoPaper)
{
    for (const std::optional<bool> admin : {std::optional<bool>{false}, std::optional<bool>{}}) {
        // Tests whether the optional holds a value, not the value itself: the one holding false
        // gives "admin false". The file name of the screenshot is chosen in the same way.
        SCOPED_TRACE(admin ? "admin false" : "no flag");
        Rig rig{admin};
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        QQuickItem* body = rig.item(QStringLiteral("reviewBody"));
        ASSERT_TRUE(body);
        // The body exists but is hidden, while the queue rows and the detail must not be created
        // at all, so no paper's content sits in the scene.
        EXPECT_FALSE(body->isVisible());
        EXPECT_EQ(rig.item(QStringLiteral("queueRow_hoot-licence")), nullptr);
        EXPECT_EQ(rig.item(QStringLiteral("reviewDetail")), nullptr);
        rig.harness.grab(UiProbes::shotPath(QStringLiteral("review-desk"), admin ? "plain-account" : "no-flag"));
        // An administrator signing in fills it at once.
        rig.desk.setMe(account(true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item(QStringLiteral("queueRow_hoot-licence")) != nullptr; }, 60000));
        EXPECT_TRUE(body->isVisible());
    }
}

// The first case has both a tab and a pick to forget. The second is on the starting tab already,
// so it shows that the pick is dropped even when the tab does not change.
TEST(ReviewDeskPage, LeavingThePageStartsItAgainOnWaiting)
{
    struct Case {
        const char* name;
        ReviewDeskModel::Showing tab;
        const char* pick;
    };
    const Case cases[] = {
        {"a pick under Decided", ReviewDeskModel::Showing::decided, "nori-pedigree"},
        {"a pick under Waiting", ReviewDeskModel::Showing::waiting, "oreo-pedigree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig{true};
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        QQuickItem* page = rig.item(QStringLiteral("reviewDesk"));
        ASSERT_TRUE(page);
        // A page is shown only in an open window: the desk forgets when it stops being shown.
        rig.harness.window()->show();
        rig.desk.setShowing(c.tab);
        rig.desk.pick(QString::fromLatin1(c.pick));
        // Confirms that the pick took hold; otherwise the checks after leaving could pass with
        // nothing to forget.
        ASSERT_EQ(rig.desk.currentId(), QString::fromLatin1(c.pick));
        // Still shown: nothing is forgotten.
        page->setVisible(true);
        EXPECT_EQ(rig.desk.currentId(), QString::fromLatin1(c.pick));
        page->setVisible(false);
        // The page learns it was left on the next turn of the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.desk.picked().isEmpty(); }, 60000));
        page->setVisible(true);
        // Read straight after the page is shown again, without a wait, because the reset belongs
        // to leaving and must be complete by then.
        EXPECT_EQ(rig.desk.showing(), ReviewDeskModel::Showing::waiting);
        EXPECT_EQ(rig.desk.picked(), QString());
        EXPECT_EQ(rig.desk.currentId(), QStringLiteral("hoot-licence"));
    }
}

TEST(ReviewDeskPage, LookUpsCarryTheArrowIconAndPagesTheirViews)
{
    Rig rig{true};
    // This pedigree is chosen because it has a look-up, and with it an arrow to find.
    rig.desk.pick(QStringLiteral("oreo-pedigree"));
    ASSERT_TRUE(rig.load(1600)) << rig.harness.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.item(QStringLiteral("lookupArrow")) != nullptr; }, 60000));
    QQuickItem* arrow = rig.item(QStringLiteral("lookupArrow"));
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->property("source").toString().startsWith(QStringLiteral("image://icon/arrow-up-right")));
    // The sample paper has no pictures: its sample sheet stands in the first cell, the second is clear.
    QQuickItem* pages = rig.item(QStringLiteral("reviewPages"));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(rig.item(QStringLiteral("samplePaper")) && rig.item(QStringLiteral("samplePaper"))->isVisible());
    // The search starts inside the second cell, so a page in the first cell cannot answer for it.
    EXPECT_FALSE(UiProbes::findItem(rig.item(QStringLiteral("pageCell_1")), QStringLiteral("paperPage"))->isVisible());
}
