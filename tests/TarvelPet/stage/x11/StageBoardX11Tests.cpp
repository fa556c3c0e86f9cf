// Runs under its own Xvfb: the ledge panel draws the stage board, and the sky panel (made for
// weather) holds the sky band's weather.
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "platform/x11/X11StageWindows.h"
#include "stage/DockObserver.h"
#include "stage/SkyView.h"
#include "stage/StageBoard.h"
#include "stage/StageController.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"
#include "world/WeatherInSky.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct LedgeOnX11 : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock;
    FakeSystemSource system;
    SystemHooks hooks{system, clock};
    PowerGuard guard{hooks, system, settings};
    World world{settings, hooks, [](const QString&) { return LedgeMaterial::glass(); }};
    FakeDockSource source;
    X11StageWindows windows;
    DockObserver observer{source, clock, [](const QString&, const StageFields&) {}};
    StageController controller{observer, settings, clock, windows, nullptr, &world,
                               [](const QString&, const StageFields&) {}};

    LedgeOnX11()
    {
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
        controller.setPowerGuard(guard);
        controller.followSystem(system);
    }
};

TEST_F(LedgeOnX11, TheLedgePanelDrawsTheBoardAndTheSkyPanelItsWeather)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    controller.start();
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    StageBoard* board = controller.board();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->parentItem(), ledge->stageItem());
    EXPECT_EQ(board->size(), QSizeF(864, 176));
    EXPECT_EQ(board->stageGeometry(), controller.model().geometry());

    // Stage 864 × 176 in a window with room around it: headroom 99 on top, the face between y 99 and
    // the dock's top at 112.
    const QImage picture = ledge->grabWindow();
    const QMargins room = ledge->room();
    ASSERT_EQ(picture.size(), QSize(864 + room.left() + room.right(), 176 + room.top()) * ledge->devicePixelRatio());
    const QPoint stage(room.left(), room.top());
    EXPECT_EQ(qAlpha(picture.pixel(stage + QPoint(432, 40))), 0);  // clear sky over the ledge: nothing drawn
    EXPECT_GT(qAlpha(picture.pixel(stage + QPoint(432, 106))), 0); // the glass face
    EXPECT_EQ(qAlpha(picture.pixel(432, 10)), 0);                   // the room above: nothing drawn
    EXPECT_EQ(controller.skyPanel(), nullptr);     // clear weather, no sky pieces

    // Rain makes the sky panel on the next turn, with the rain in its band.
    world.setWeather(Weather::rain);
    QCoreApplication::processEvents();
    ASSERT_NE(controller.skyPanel(), nullptr);
    SkyView* sky = controller.skyView();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->parentItem(), controller.skyPanel()->contentItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sky->size() == QSizeF(controller.skyPanel()->size()); }, 60000));
    EXPECT_TRUE(sky->weather()->running());
    EXPECT_TRUE(board->particles()->running());
    EXPECT_TRUE(board->rain()->running());

    // Locked: the panels go, and with them every frame timer.
    system.setScreenLocked(true);
    EXPECT_FALSE(ledge->isVisible());
    EXPECT_FALSE(board->particles()->running());
    EXPECT_FALSE(sky->weather()->running());
}

} // namespace
