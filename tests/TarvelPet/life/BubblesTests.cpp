/*
 * Drives a Bubbles store on a clock that the tests move by hand, then measures the items that draw
 * its bubbles. A posted bubble goes to the board, and refresh works out from the clock which
 * bubbles are visible, publishes a change and starts or stops the timer, so the tests refresh
 * after they post or advance the time. Button handlers are held by bubble id and have to go when
 * their bubble does. The last test leaves time alone and checks shapes, sizes and button frames
 * against limits for each kind.
 */
#include "life/BubbleItem.h"
#include "life/Bubbles.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QQuickWindow>

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

struct BubblesTest : ::testing::Test {
    double now = 100;
    // The lambda reads `now` through the fixture at each call, so adding to `now` moves the
    // store's time. `now` is declared first because members are initialised in that order, and the
    // clock then has a value before the store exists.
    Bubbles bubbles{[this] { return now; }};
    QUuid cat = QUuid::createUuid();
    QUuid lamp = QUuid::createUuid();
    std::vector<BubbleButton> runCancel{{QStringLiteral("run"), QStringLiteral("Run")},
                                        {QStringLiteral("cancel"), QStringLiteral("Cancel")}};
};

TEST_F(BubblesTest, TheTimerRunsExactlyWhileTheBoardHoldsABubbleAndVisibleIsPublishedOnlyOnChange)
{
    // Refreshing an empty board neither starts the timer nor counts as a publication.
    bubbles.refresh();
    EXPECT_FALSE(bubbles.timerRunning());
    EXPECT_EQ(bubbles.publications(), 0);

    bubbles.post(cat, BubbleKind::say, QStringLiteral("Hello"), std::nullopt);
    bubbles.refresh();
    bubbles.refresh();
    EXPECT_TRUE(bubbles.timerRunning());
    ASSERT_EQ(bubbles.visible().size(), 1u);
    EXPECT_EQ(bubbles.publications(), 1); // the second refresh changed nothing

    // Posted at 100, the bubble is still there at 103.9 and gone at 104.1, on either side of its 4
    // seconds.
    now += 3.9;
    bubbles.refresh();
    EXPECT_EQ(bubbles.visible().size(), 1u);
    now += 0.2; // said for 4 s
    bubbles.refresh();
    EXPECT_TRUE(bubbles.visible().empty());
    EXPECT_FALSE(bubbles.timerRunning());
    EXPECT_EQ(bubbles.publications(), 2);
}

// A status replaced in place keeps its id; whatever shows it must hear that its text changed.
TEST_F(BubblesTest, ABubbleReplacedInPlaceAnnouncesItsChange)
{
    QSignalSpy changed(&bubbles, &Bubbles::bubbleChanged);
    const auto running = bubbles.post(lamp, BubbleKind::status, QStringLiteral("Running…"), QStringLiteral("action"));
    // A new bubble appearing is no change of a bubble, so the signal stays silent here.
    bubbles.refresh();
    EXPECT_EQ(changed.count(), 0);

    const auto done = bubbles.post(lamp, BubbleKind::status, QStringLiteral("Done ✓"), QStringLiteral("action"));
    ASSERT_TRUE(running && done);
    // Owner and key are the same in both posts, and that pair is what makes the second replace the
    // first instead of joining it.
    EXPECT_EQ(running->id(), done->id());
    bubbles.refresh();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QUuid>(), done->id());
    ASSERT_EQ(bubbles.visibleBubbles().size(), 1);
    EXPECT_EQ(bubbles.visibleBubbles().at(0).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Done ✓"));
}

TEST_F(BubblesTest, AHandlerLeavesWithItsBubbleWhicheverWayItGoes)
{
    struct Case {
        const char* name;
        // The fixture is passed in so that the lambdas in the table need no captures. The id
        // serves the one case that removes by id.
        std::function<void(BubblesTest&, const QUuid& id)> leave;
    };
    const Case cases[] = {
        {"cleared with its owner", [](BubblesTest& t, const QUuid&) { t.bubbles.clear(t.cat); }},
        {"cleared by key", [](BubblesTest& t, const QUuid&) { t.bubbles.clear(t.cat, QStringLiteral("confirm.go")); }},
        {"removed", [](BubblesTest& t, const QUuid& id) { t.bubbles.remove(id); }},
        {"replaced without a handler",
         [](BubblesTest& t, const QUuid&) {
             t.bubbles.post(t.cat, BubbleKind::status, QStringLiteral("Not available yet"), QStringLiteral("confirm.go"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler holds a reference to this local, so it must not outlive the turn of the
        // loop. The handler count of zero at the end confirms that.
        int calls = 0;
        const auto alert = bubbles.post(cat, BubbleKind::alert, QStringLiteral("Run “x”?"), QStringLiteral("confirm.go"),
                                        runCancel, [&calls](const QString&) { ++calls; });
        ASSERT_TRUE(alert);
        bubbles.refresh();
        EXPECT_TRUE(bubbles.hasHandler(alert->id()));
        c.leave(*this, alert->id());
        bubbles.refresh();
        EXPECT_FALSE(bubbles.hasHandler(alert->id()));
        // A late press on the old id has to be harmless, whether the bubble is gone or a status
        // without a handler took its place.
        bubbles.press(alert->id(), QStringLiteral("run"));
        EXPECT_EQ(calls, 0);
        // Whatever a case left on the board goes here, so that the next one starts empty.
        bubbles.clear(cat);
        bubbles.refresh();
        EXPECT_EQ(bubbles.handlerCount(), 0u);
    }
}

TEST_F(BubblesTest, PressingAButtonRemovesTheBubbleFirstAndCallsItsHandlerOnce)
{
    std::vector<QString> pressed;
    bool goneWhenCalled = false;
    const auto alert = bubbles.post(cat, BubbleKind::alert, QStringLiteral("Run “x”?"), QStringLiteral("confirm.go"),
                                    runCancel, [&](const QString& button) {
                                        pressed.push_back(button);
                                        // Read inside the handler, so the flag is true only if the
                                        // bubble had left both the board and the published list
                                        // before the call.
                                        goneWhenCalled = bubbles.board().isEmpty() && bubbles.visible().empty();
                                    });
    bubbles.refresh();
    bubbles.press(alert->id(), QStringLiteral("cancel"));
    // The bubble went with the first press, so this one finds no handler and “run” is not
    // recorded.
    bubbles.press(alert->id(), QStringLiteral("run"));
    EXPECT_EQ(pressed, std::vector<QString>{QStringLiteral("cancel")});
    EXPECT_TRUE(goneWhenCalled);
    // No refresh comes between, so the press itself must have stopped the timer.
    EXPECT_FALSE(bubbles.timerRunning());

    // A bubble without a handler just goes.
    const auto status = bubbles.post(cat, BubbleKind::status, QStringLiteral("Running…"), QStringLiteral("action"));
    bubbles.refresh();
    bubbles.press(status->id(), QStringLiteral("run"));
    EXPECT_TRUE(bubbles.board().isEmpty());
}

} // namespace

TEST(BubbleItem, ShapesAndIdealSizesFollowTheirKinds)
{
    // The speech balloon in 100 × 40: a body 34 high with its tail pointing down at the middle.
    const QPainterPath shape = BubbleItem::speechShape(QRectF(0, 0, 100, 40));
    // The body ends at y = 34, so these three points lie beside or in the tail. Ten points to
    // either side of the middle is already outside at this height.
    EXPECT_TRUE(shape.contains(QPointF(50, 38.5))) << "the tail's tip";
    EXPECT_FALSE(shape.contains(QPointF(40, 38.5)));
    EXPECT_FALSE(shape.contains(QPointF(60, 38.5)));
    EXPECT_TRUE(shape.contains(QPointF(5, 17)));
    EXPECT_NEAR(shape.boundingRect().bottom(), 40, 1e-9);
    EXPECT_NEAR(shape.boundingRect().width(), 100, 1e-9);

    // The clock stands still and the store is not refreshed: the items are built straight from the
    // posted bubbles. Each post uses a new owner, so no bubble replaces another.
    Bubbles store([] { return 10.0; });
    const QString longText = QStringLiteral("The quick brown fox jumps over the lazy dog");
    auto make = [&](TarvelKit::BubbleKind kind, const QString& text, std::vector<TarvelKit::BubbleButton> buttons = {}) {
        const auto b = store.post(QUuid::createUuid(), kind, text, std::nullopt, buttons);
        return std::make_unique<BubbleItem>(*b, &store);
    };
    QFont f;
    f.setPixelSize(12);
    // The height limits below are counted in lines of this 12-pixel font.
    const double line = QFontMetricsF(f).lineSpacing();
    // A say bubble wraps at 180 and keeps two lines.
    auto say = make(TarvelKit::BubbleKind::say, longText);
    // The ideal size includes the room around the text: 20 across and 18 down, with 1 more as
    // slack for the height.
    EXPECT_LE(say->idealSize().width(), 180 + 20);
    EXPECT_LE(say->idealSize().height(), 2 * line + 18 + 1);
    // A status line grows in width and never wraps.
    auto status = make(TarvelKit::BubbleKind::status, longText);
    // Wider than 180 shows that the limit for say bubbles does not apply here, and a height below
    // one line plus 7 leaves no space for a second line.
    EXPECT_GT(status->idealSize().width(), 180);
    EXPECT_LT(status->idealSize().height(), line + 6 + 1);
    // An alert is at most 220 wide and its buttons stay inside it, however many.
    auto alert = make(TarvelKit::BubbleKind::alert, longText,
                      {{QStringLiteral("a"), QStringLiteral("Run this one now")},
                       {QStringLiteral("b"), QStringLiteral("Cancel everything")},
                       {QStringLiteral("c"), QStringLiteral("Ask me again later")}});
    EXPECT_LE(alert->idealSize().width(), 220);
    // The frames are compared with a rectangle of the ideal size at the origin, so their
    // coordinates leave out the shadow margin.
    ASSERT_EQ(alert->buttonFrames().size(), 3u);
    for (const QRectF& b : alert->buttonFrames())
        EXPECT_TRUE(QRectF(QPointF(0, 0), alert->idealSize()).contains(b));
    // Room for the shadow around every bubble; only alerts take the pointer.
    EXPECT_EQ(say->size(), say->idealSize() + QSizeF(2 * BubbleItem::shadowMargin, 2 * BubbleItem::shadowMargin));
    EXPECT_EQ(say->acceptedMouseButtons(), Qt::NoButton);
    EXPECT_EQ(alert->acceptedMouseButtons(), Qt::LeftButton);
}
