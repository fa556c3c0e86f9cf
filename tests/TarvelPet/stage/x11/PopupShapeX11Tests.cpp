// Runs under its own Xvfb, without a compositing manager: the pop-up panels the ledge opens (a
// piece's settings, a tool's settings) keep their round corners. Their SHAPE bounding region, as the
// X server holds it, leaves the corners out and keeps the card, follows the card's size, and is
// reset while another client owns the compositing manager selection.
#include "StageWorld.h"
#include "TempFolder.h"
#include "XProbe.h"
#include "life/ObjectPanel.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/x11/X11StageWindows.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"
#include "stage/StageShape.h"
#include "toollab/ToolSettingsPanel.h"
#include "ui/DS.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// Where the pictures of the pop-ups on the desktop go (as the X server shows them).
QString popupScreenshot(const QString& name)
{
    const QString dir = QStringLiteral(TARVEL_SCREENSHOT_ROOT "/stage");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

struct PopupKind {
    const char* name;
    // Opens the pop-up above `anchor`, as the ledge does.
    QQuickView* (*open)(StageTest::World& world, const QUuid& piece, const QRect& anchor);
};

// Names the case in a failure.
void PrintTo(const PopupKind& kind, std::ostream* out)
{
    *out << kind.name;
}

QQuickView* openPieceSettingsPopup(StageTest::World& world, const QUuid& piece, const QRect& anchor)
{
    return openObjectPanel(piece, anchor, *world.shelf);
}

QQuickView* openToolSettingsPopup(StageTest::World&, const QUuid& piece, const QRect& anchor)
{
    return openToolSettingsPanel(QStringLiteral("clock"), piece, anchor, nullptr);
}

class PopupShapeX11 : public ::testing::TestWithParam<PopupKind> {
protected:
    PopupShapeX11()
        : settings(folder.path() + QStringLiteral("/settings.conf")),
          observer(source, clock, [](const QString&, const StageFields&) {}),
          controller(observer, settings, clock, windows, nullptr, nullptr, [](const QString&, const StageFields&) {})
    {
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
        using namespace StageTest;
        ObjectManifest lamp = manifest(QStringLiteral("test/lamp"), QStringLiteral("Lamp"), {});
        lamp.interaction.params = {Param(QStringLiteral("on"), ParamKind::toggle,
                                         LocalizedText{{QStringLiteral("en"), QStringLiteral("On")}}, {}, {}, {}, {})};
        world.add(lamp);
        piece = world.open({{QStringLiteral("test/lamp"), 0.5}})[0].id();
        shapePiecePopup = [this](QQuickWindow& popup) { controller.shapePopup(popup); };
    }
    ~PopupShapeX11() override
    {
        shapePiecePopup = {};
        DS::ledge().setDark(wasDark);
        if (view)
            view->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The pop-up opened and shown; its window id.
    xcb_window_t open()
    {
        view = GetParam().open(world, piece, QRect(900, 900, 80, 80));
        if (!view || !QTest::qWaitForWindowExposed(view))
            return 0;
        return xcb_window_t(view->winId());
    }

    // The corners of `size` and a few pixels along each edge, which the outline leaves out; the
    // middles of the edges and the body, which it keeps.
    static std::vector<QPoint> corners(QSize size)
    {
        const int r = size.width() - 1, b = size.height() - 1;
        return {{0, 0}, {1, 1}, {r, 0}, {r - 1, 1}, {0, b}, {1, b - 1}, {r, b}, {r - 1, b - 1}, {2, 0}, {0, 2}, {r, b - 2}};
    }
    static std::vector<QPoint> body(QSize size)
    {
        const int r = size.width() - 1, b = size.height() - 1;
        return {{r / 2, 0}, {r / 2, b}, {0, b / 2}, {r, b / 2}, {r / 2, b / 2}, {20, 20}, {r - 20, b - 20}};
    }
    static void expectOutline(const QRegion& region, QSize size, const std::string& when)
    {
        EXPECT_EQ(region.boundingRect(), QRect(QPoint(0, 0), size)) << when;
        for (const QPoint& p : corners(size))
            EXPECT_FALSE(region.contains(p)) << when << ": corner pixel " << p.x() << "," << p.y() << " shows";
        for (const QPoint& p : body(size))
            EXPECT_TRUE(region.contains(p)) << when << ": card pixel " << p.x() << "," << p.y() << " is cut";
    }

    TempFolder folder;
    Settings settings;
    ManualClock clock;
    FakeDockSource source;
    X11StageWindows windows;
    DockObserver observer;
    StageController controller;
    StageTest::World world;
    QUuid piece;
    QPointer<QQuickView> view;
    bool wasDark = DS::ledge().dark();
    XProbe x;
};

TEST_P(PopupShapeX11, TheCornersAreCutAwayWithoutACompositor)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    controller.start();
    const bool compositing = controller.transparencyAvailable();
    const xcb_window_t id = open();
    ASSERT_NE(id, 0u);
    const QSize size = view->size() * view->devicePixelRatio();

    // What a user sees around the pop-up, light and dark (the corners show the desktop, or black).
    int frames = 0;
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [&frames] { ++frames; });
    for (const bool dark : {false, true}) {
        frames = 0;
        DS::ledge().setDark(dark);
        view->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 60000)) << "the pop-up never drew";
        // The picture once the screen shows the card in this appearance, its ground just inside the
        // rim (a compositor puts it there a little later).
        const QRect around = view->geometry().adjusted(-12, -12, 12, 12);
        const ds::Rgba ground = ds::resolve(ds::ColorToken::background, dark);
        QImage shot;
        const auto grab = [&] {
            shot = view->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height()).toImage();
            if (shot.isNull())
                return false;
            const QRgb inside = shot.pixel(shot.width() / 2, 12 + 2);
            return std::abs(qRed(inside) - ground.r) <= 2 && std::abs(qGreen(inside) - ground.g) <= 2
                && std::abs(qBlue(inside) - ground.b) <= 2;
        };
        EXPECT_TRUE(QTest::qWaitFor(grab, 60000)) << "the card never showed on the screen";
        const QString name = QStringLiteral("%1-%2-%3.png")
                                 .arg(QLatin1String(GetParam().name),
                                      compositing ? QStringLiteral("compositor") : QStringLiteral("bare"),
                                      dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(shot.save(popupScreenshot(name)));
    }
    if (compositing)
        GTEST_SKIP() << "a compositor runs on this display";

    ASSERT_TRUE(view && view->isVisible()) << "the pop-up closed";
    ASSERT_TRUE(x.boundingShaped(id)) << "the pop-up shows as a full rectangle";
    expectOutline(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), size, "opened");

    // The card grows (a piece's rows change): the outline follows it.
    view->rootObject()->setHeight(view->rootObject()->height() + 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->height() * view->devicePixelRatio() == size.height() + 40 * view->devicePixelRatio(); }, 60000))
        << "the pop-up did not grow with its card";
    const QSize grown = view->size() * view->devicePixelRatio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING).boundingRect().height() == grown.height(); }, 60000))
        << "the outline did not follow the card";
    expectOutline(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), grown, "grown");
}

TEST_P(PopupShapeX11, ACompositorStartingResetsTheOutlineAndStoppingRestoresIt)
{
    controller.start();
    ASSERT_FALSE(controller.transparencyAvailable()) << "a compositor runs on this display";
    const xcb_window_t id = open();
    ASSERT_NE(id, 0u);
    const QSize size = view->size() * view->devicePixelRatio();
    ASSERT_TRUE(x.boundingShaped(id));
    const QRegion shaped = x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING);

    const xcb_window_t owner = x.claimCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.boundingShaped(id); }, 60000)) << "the compositor's start was not taken in";
    EXPECT_EQ(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), QRegion(QRect(QPoint(0, 0), size))) << "blended whole by the compositor";

    x.releaseCompositing();
    x.destroy(owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.boundingShaped(id); }, 60000)) << "the compositor's stop was not taken in";
    EXPECT_EQ(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), shaped);
    expectOutline(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), size, "compositor stopped");
}

TEST_P(PopupShapeX11, APopupOpenedUnderACompositorIsLeftWhole)
{
    const xcb_window_t owner = x.claimCompositing();
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.transparencyAvailable(); }, 60000));
    const xcb_window_t id = open();
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(x.boundingShaped(id));

    // It stops while the pop-up is open: now the corners are cut.
    x.releaseCompositing();
    x.destroy(owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.boundingShaped(id); }, 60000)) << "the compositor's stop was not taken in";
    expectOutline(x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING), view->size() * view->devicePixelRatio(), "compositor stopped");
}

// The card's hairline rim is black (light) or white (dark) at about a tenth. Without a compositor the
// screen shows a window pixel's premultiplied colour, so the rim must be drawn opaque, as it looks
// over the card's own ground; a compositor blends the window whole and gets the translucent rim back.
TEST_P(PopupShapeX11, TheRimShowsItsOwnColourWithAndWithoutACompositor)
{
    controller.start();
    ASSERT_FALSE(controller.transparencyAvailable()) << "a compositor runs on this display";
    const xcb_window_t id = open();
    ASSERT_NE(id, 0u);

    // The rim at the middle of the top edge and of the left one, as the screen shows them.
    QRgb top = 0, left = 0;
    const auto rimIs = [&](QRgb wanted) {
        const QRect g = view->geometry();
        const QImage shot = view->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        if (shot.isNull())
            return false;
        top = shot.pixel(shot.width() / 2, 0);
        left = shot.pixel(0, shot.height() / 2);
        const auto near = [wanted](QRgb seen) {
            return std::abs(qRed(seen) - qRed(wanted)) <= 2 && std::abs(qGreen(seen) - qGreen(wanted)) <= 2
                && std::abs(qBlue(seen) - qBlue(wanted)) <= 2;
        };
        return near(top) && near(left);
    };
    const auto name = [](QRgb c) { return QColor(c).name().toStdString(); };
    const auto premultiplied = [](ds::Rgba c) { return qRgb(c.r * c.a / 255, c.g * c.a / 255, c.b * c.a / 255); };

    const auto check = [&](bool composited) {
        for (const bool dark : {false, true}) {
            DS::ledge().setDark(dark);
            const ds::Rgba rim = ds::resolve(ds::ColorToken::border, dark);
            const ds::Rgba seen = ds::over(rim, ds::resolve(ds::ColorToken::background, dark));
            const QRgb wanted = composited ? premultiplied(rim) : qRgb(seen.r, seen.g, seen.b);
            EXPECT_TRUE(QTest::qWaitFor([&] { return rimIs(wanted); }, 60000))
                << (composited ? "composited" : "bare") << (dark ? ", dark" : ", light") << ": the rim shows "
                << name(top) << " (top) and " << name(left) << " (left), not " << name(wanted);
        }
    };
    check(false);
    // This compositor composites nothing: the screen shows the window's own, premultiplied pixels.
    const xcb_window_t owner = x.claimCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.transparencyAvailable(); }, 60000));
    check(true);
    x.releaseCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.transparencyAvailable(); }, 60000));
    check(false);
    x.destroy(owner);
}

// Without a compositor the outline keeps the pixels that the card's antialiased corners cover in
// part, and the screen shows each window pixel's colour over black: those pixels must be drawn
// opaque, none darker than the rim or the card's ground. A compositor blends the window whole: the
// corners are drawn smooth again, partly transparent at the edge, with nothing under them.
TEST_P(PopupShapeX11, NoPixelTheOutlineKeepsShowsDarkerThanTheRimAndACompositorGetsSmoothCorners)
{
    controller.start();
    ASSERT_FALSE(controller.transparencyAvailable()) << "a compositor runs on this display";
    const xcb_window_t id = open();
    ASSERT_NE(id, 0u);
    QQuickItem* root = view->rootObject();
    const QVariant own = root->property("radius");
    const qreal radius = own.isValid() ? own.toReal() : root->property("background").value<QQuickItem*>()->property("radius").toReal();
    ASSERT_GT(radius, 2);
    const QSize size = view->size() * view->devicePixelRatio();
    const int reach = int(std::ceil(radius * view->devicePixelRatio())) + 2;
    // The pixels of the four corner squares, where the outline bends.
    std::vector<QPoint> bends;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((x < reach || x >= size.width() - reach) && (y < reach || y >= size.height() - reach))
                bends.emplace_back(x, y);

    std::string seen;
    const auto near = [](QRgb c, ds::Rgba wanted) {
        return std::abs(qRed(c) - wanted.r) <= 2 && std::abs(qGreen(c) - wanted.g) <= 2 && std::abs(qBlue(c) - wanted.b) <= 2;
    };
    const auto bare = [&](bool dark) {
        const ds::Rgba ground = ds::resolve(ds::ColorToken::background, dark);
        const ds::Rgba rim = ds::over(ds::resolve(ds::ColorToken::border, dark), ground);
        const QRegion kept = x.shapeRegion(id, XCB_SHAPE_SK_BOUNDING);
        const QRect g = view->geometry();
        const QImage shot = view->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        seen = " the card is not drawn in this appearance yet";
        // Judged once the screen shows the card in the appearance asked for, just inside its rim.
        if (shot.size() != size || kept.isEmpty() || !near(shot.pixel(size.width() / 2, 2), ground))
            return false;
        int dim = 0, inside = 0;
        seen.clear();
        for (const QPoint& p : bends) {
            if (!kept.contains(p))
                continue;
            ++inside;
            const QRgb c = shot.pixel(p);
            if (qRed(c) < std::min(rim.r, ground.r) - 2 || qGreen(c) < std::min(rim.g, ground.g) - 2
                || qBlue(c) < std::min(rim.b, ground.b) - 2) {
                if (++dim <= 4)
                    seen += " " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " " + QColor(c).name().toStdString();
            }
        }
        seen += " (" + std::to_string(dim) + " dark of " + std::to_string(inside) + " kept)";
        return inside > 0 && dim == 0;
    };
    const auto smooth = [&] {
        const QImage own = view->grabWindow();
        if (own.size() != size || !own.hasAlphaChannel())
            return false;
        // Per corner: nothing drawn at the very corner, and some pixel of the bend only partly.
        int corners = 0;
        for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                                    QPoint(size.width() - 1, size.height() - 1)}) {
            bool partly = false;
            for (const QPoint& p : bends)
                if (std::abs(p.x() - corner.x()) < reach && std::abs(p.y() - corner.y()) < reach) {
                    const int alpha = qAlpha(own.pixel(p));
                    partly = partly || (alpha > 0 && alpha < 255);
                }
            corners += qAlpha(own.pixel(corner)) == 0 && partly;
        }
        seen = " " + std::to_string(corners) + " of 4 corners smooth";
        return corners == 4;
    };
    const auto check = [&](bool composited) {
        for (const bool dark : {false, true}) {
            DS::ledge().setDark(dark);
            EXPECT_TRUE(QTest::qWaitFor([&] { return composited ? smooth() : bare(dark); }, 60000))
                << (composited ? "composited" : "bare") << (dark ? ", dark:" : ", light:") << seen;
        }
    };
    check(false);
    const xcb_window_t owner = x.claimCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.boundingShaped(id); }, 60000)) << "the compositor's start was not taken in";
    check(true);
    x.releaseCompositing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.boundingShaped(id); }, 60000)) << "the compositor's stop was not taken in";
    check(false);
    x.destroy(owner);
}

INSTANTIATE_TEST_SUITE_P(Panels, PopupShapeX11,
                         ::testing::Values(PopupKind{"piece-settings", &openPieceSettingsPopup},
                                           PopupKind{"tool-settings", &openToolSettingsPopup}),
                         [](const ::testing::TestParamInfo<PopupKind>& info) {
                             return std::string(info.param.name) == "piece-settings" ? "PieceSettings" : "ToolSettings";
                         });

} // namespace
