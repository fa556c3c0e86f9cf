// Runs under its own Xvfb, without a compositing manager: the ledge panel's SHAPE bounding region as
// the X server holds it, cut to the pixels the panel draws, following the drawing, and reset while
// another client owns the compositing manager selection.
#include "Settled.h"
#include "TempFolder.h"
#include "XProbe.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/x11/X11StageWindows.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"
#include "stage/StageShape.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSGSimpleRectNode>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

void settleShape(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// A plain rectangle of one colour, drawn by the scene graph.
class Patch : public QQuickItem {
public:
    Patch(QQuickItem* parent, QRectF frame, QColor colour) : QQuickItem(parent), m_colour(colour)
    {
        setFlag(ItemHasContents);
        setPosition(frame.topLeft());
        setSize(frame.size());
    }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = static_cast<QSGSimpleRectNode*>(old);
        if (!node)
            node = new QSGSimpleRectNode(boundingRect(), m_colour);
        node->setRect(boundingRect());
        return node;
    }

private:
    QColor m_colour;
};

// The test's own view of the X server.
class ShapeView : public XProbe {
public:
    int inputRectangles(xcb_window_t window)
    {
        auto* reply = xcb_shape_get_rectangles_reply(
            connection, xcb_shape_get_rectangles(connection, window, XCB_SHAPE_SK_INPUT), nullptr);
        const int count = reply ? int(reply->rectangles_len) : -1;
        std::free(reply);
        return count;
    }
    // Paints a rectangle of `pixel` straight into the window, as the window server holds it.
    void paint(xcb_window_t window, QRect r, uint32_t pixel)
    {
        const xcb_gcontext_t gc = xcb_generate_id(connection);
        xcb_create_gc(connection, gc, window, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t rect{int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &rect);
        xcb_free_gc(connection, gc);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // The pixel the window server holds at `p` of the window.
    uint32_t pixel(xcb_window_t window, QPoint p)
    {
        auto* reply = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u),
            nullptr);
        uint32_t value = 0;
        if (reply && xcb_get_image_data_length(reply) >= 4)
            std::memcpy(&value, xcb_get_image_data(reply), 4);
        std::free(reply);
        return value;
    }
};

QRegion regionOf(const std::vector<QRect>& rectangles)
{
    QRegion result;
    for (const QRect& r : rectangles)
        result += r;
    return result;
}

class ShapeX11 : public ::testing::Test {
protected:
    ShapeX11()
        : settings(folder.path() + QStringLiteral("/settings.conf")),
          observer(source, clock, [](const QString&, const StageFields&) {}),
          controller(observer, settings, clock, windows, nullptr, nullptr,
                     [this](const QString& e, const StageFields&) { events.push_back(e); })
    {
        // A 1920 × 1080 screen with an 800 × 64 dock flush with its bottom edge: the ledge panel is
        // 864 × 176, its face at the bottom, empty headroom above.
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
    }

    // What the panel draws now, by the same threshold, from a fresh rendering of it.
    static QRegion drawn(StagePanel& panel)
    {
        return regionOf(DrawnMask::of(panel.grabWindow(), StageShape::alphaThreshold));
    }

    long count(const char* event) const { return std::count(events.begin(), events.end(), QString::fromLatin1(event)); }

    TempFolder folder;
    Settings settings;
    ManualClock clock;
    FakeDockSource source;
    X11StageWindows windows;
    std::vector<QString> events;
    DockObserver observer;
    StageController controller;
    ShapeView x;
};

TEST_F(ShapeX11, BoundingRegionIsWhatTheLedgeDraws)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.ledgePanel() && controller.ledgePanel()->isExposed(); }, 60000));
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    const auto id = xcb_window_t(ledge->windowNumber());
    ASSERT_FALSE(controller.transparencyAvailable());
    ASSERT_TRUE(ledge->shape().active());

    // A patch in the headroom, and one too faint to show.
    auto* patch = new Patch(ledge->contentItem(), QRectF(100, 10, 40, 20), Qt::red);
    new Patch(ledge->contentItem(), QRectF(300, 10, 40, 20), QColor(0, 0, 0, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.boundingShaped(id) && x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING) == drawn(*ledge); }, 60000))
        << "the region never followed the drawing";

    ASSERT_TRUE(x.boundingShaped(id));
    const QRegion bounding = x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING);
    EXPECT_EQ(bounding, drawn(*ledge));
    EXPECT_TRUE(bounding.contains(QRect(100, 10, 40, 20)));
    EXPECT_FALSE(bounding.contains(QPoint(320, 20)));  // the faint patch
    // The stage lies inside the window, below the room above it for effects.
    const QPoint stage(ledge->room().left(), ledge->room().top());
    EXPECT_FALSE(bounding.contains(QPoint(10, 5)));                 // empty room
    EXPECT_FALSE(bounding.contains(stage + QPoint(10, 5)));         // empty headroom
    EXPECT_TRUE(bounding.contains(stage + QPoint(432, 105)));       // the ledge's top
    EXPECT_FALSE(bounding.contains(stage + QPoint(432, 170)));      // the dock shows below it
    EXPECT_LT(bounding.boundingRect().top(), 11);
    EXPECT_EQ(x.inputRectangles(id), 0); // clicks still pass through: nothing placed

    // Moved: the region follows the drawing.
    patch->setPosition(QPointF(600, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING) == drawn(*ledge); }, 60000))
        << "the region never followed the moved patch";
    const QRegion moved = x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING);
    EXPECT_EQ(moved, drawn(*ledge));
    EXPECT_TRUE(moved.contains(QRect(600, 30, 40, 20)));
    EXPECT_FALSE(moved.contains(QPoint(120, 20)));
    EXPECT_EQ(x.inputRectangles(id), 0);
}

TEST_F(ShapeX11, CompositorStartingResetsTheRegionAndStoppingRestoresIt)
{
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.ledgePanel() && controller.ledgePanel()->isExposed(); }, 60000));
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    const auto id = xcb_window_t(ledge->windowNumber());
    new Patch(ledge->contentItem(), QRectF(100, 10, 40, 20), Qt::red);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.boundingShaped(id) && x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING) == drawn(*ledge); }, 60000))
        << "the region never followed the drawing";
    const QRegion shaped = x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING);
    ASSERT_TRUE(x.boundingShaped(id));
    ASSERT_EQ(shaped, drawn(*ledge));
    EXPECT_EQ(count("stage_transparency_unavailable"), 1);

    const xcb_window_t owner = x.claimCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.transparencyAvailable() && !x.boundingShaped(id); }, 60000))
        << "the compositor's start was not taken in";
    EXPECT_FALSE(x.boundingShaped(id));
    EXPECT_TRUE(controller.transparencyAvailable());
    EXPECT_EQ(count("stage_transparency_available"), 1);

    x.releaseCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !controller.transparencyAvailable() && x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING) == shaped;
    }, 60000)) << "the region was not restored when the compositor stopped";
    EXPECT_TRUE(x.boundingShaped(id));
    EXPECT_EQ(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), shaped);
    EXPECT_FALSE(controller.transparencyAvailable());
    EXPECT_EQ(count("stage_transparency_unavailable"), 2);

    // A compositor whose window goes away (it crashed) stops too; a window that no longer owns the
    // selection going away changes nothing.
    const xcb_window_t second = x.claimCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.boundingShaped(id); }, 60000)) << "the second compositor was not taken in";
    x.destroy(owner);
    settleShape(); // nothing is to change; a change would come within this
    EXPECT_FALSE(x.boundingShaped(id));
    x.destroy(second);
    // Shaped again: empty at first, the drawn region from the next frame on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING) == shaped; }, 60000))
        << "the crashed compositor was not noticed";
    EXPECT_TRUE(x.boundingShaped(id));
    EXPECT_EQ(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), shaped);
    EXPECT_EQ(count("stage_transparency_unavailable"), 3);
}

TEST_F(ShapeX11, ACompositorStartingBeforeTheWatchIsStillAnnounced)
{
    // Asked, then a compositor starts before the watch begins: the watch reports it rather than
    // taking it in silently, so whoever asked does not go on believing there is none.
    ASSERT_FALSE(windows.compositing());
    const xcb_window_t owner = x.claimCompositing();
    std::vector<bool> heard;
    windows.watchCompositing([&heard](bool on) { heard.push_back(on); });
    ASSERT_EQ(heard, std::vector<bool>{true});

    x.releaseCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 60000));
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    windows.watchCompositing({});
    x.destroy(owner);
}

TEST_F(ShapeX11, WhileBlendedAFrameSendsOnlyWhatChanged)
{
    // Blended by a compositor, the shape draws nothing: a frame that changes a small patch sends the
    // window server that patch, not the whole window (which the compositor would then blend again).
    const xcb_window_t owner = x.claimCompositing();
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.transparencyAvailable(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.ledgePanel() && controller.ledgePanel()->isExposed(); }, 60000));
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    ASSERT_FALSE(ledge->shape().active());
    const auto id = xcb_window_t(ledge->windowNumber());
    int frames = 0;
    QObject::connect(ledge, &QQuickWindow::frameSwapped, ledge, [&frames] { ++frames; });
    auto* patch = new Patch(ledge->contentItem(), QRectF(100, 10, 40, 20), Qt::red);
    // The frames owed for the patch and the first showing sent, and no more coming.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 1; }, 60000));
    ASSERT_TRUE(Settled::waitForRest([&] { return frames; })) << "the panel never stops drawing";

    // A mark only the window server knows of, far from the patch: any frame that sends the window
    // over it paints it away.
    const QRect mark(500, 20, 8, 8);
    const uint32_t marked = 0xff00ff00;
    x.paint(id, mark, marked);
    ASSERT_EQ(x.pixel(id, mark.center()), marked);
    frames = 0;
    for (int step = 1; step <= 3; ++step) {
        patch->setPosition(QPointF(100 + 4 * step, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= step; }, 60000));
    }
    settleShape(3); // a frame sending the whole window would come within this
    EXPECT_EQ(x.pixel(id, mark.center()), marked);
    EXPECT_NE(x.pixel(id, QPoint(100 + 12 + 20, 20)), marked); // the patch itself was sent
    x.destroy(owner);
}

} // namespace
