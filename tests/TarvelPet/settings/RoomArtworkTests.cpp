// The room widget's artwork: where the floor line, the cat and its shadow fall in the three
// preview frames and in a stretched one, and the Desktop Widget window as drawn (the cat on the
// floor, corners cut round, light and dark PNGs under widget-shots/ in the build folder).
#include "QmlHarness.h"
#include "UiProbes.h"
#include "settings/RoomLauncher.h"
#include <RoomArtworkGeometry.h>
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QQuickItem>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

struct GeometryCase {
    const char* name;
    room::RoomSize size;
    double width;
    double height;
    double floor;
    double catLeft;
};

TEST(RoomArtwork, TheCatStandsCentredOnTheFloorLine)
{
    const std::vector<GeometryCase> cases = {
        {"small", room::RoomSize::small, 164, 164, 146.12, 30.0},
        {"medium", room::RoomSize::medium, 348, 164, 146.12, 122.0},
        {"large", room::RoomSize::large, 348, 364, 183.59, 122.0},
        {"small stretched twice as high", room::RoomSize::small, 164, 328, 292.24, 30.0},
        {"large at half height", room::RoomSize::large, 200, 182, 91.80, 48.0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const room::Layout l = room::layout(c.size, c.width, c.height);
        EXPECT_NEAR(l.floor, c.floor, 0.005);
        EXPECT_NEAR(l.cat.x, c.catLeft, 0.005);
        EXPECT_NEAR(l.cat.width, 104.0031, 0.0001); // the same width in every frame
        EXPECT_NEAR(l.cat.height, 74.43, 0.005);
        EXPECT_NEAR(l.cat.y + l.cat.height, l.floor, 1e-9); // feet on the floor
        // The shadow: 65 % of the cat's width, centred 3.5 % of it right of the middle, 1 above the floor.
        EXPECT_NEAR(l.shadow.width, 67.60, 0.005);
        EXPECT_NEAR(l.shadow.x + l.shadow.width / 2, c.width / 2 + 3.64, 0.005);
        EXPECT_NEAR(l.shadow.y + l.shadow.height / 2, l.floor - 1, 1e-9);
    }
}

TEST(RoomArtwork, PreviewWindowDrawsEachRoomWithItsCatAndRoundCorners)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadModuleFile("WidgetPreviewWindow.qml")) << harness.errors().toStdString();
        QQuickWindow* window = harness.window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->width(), 776);
        const QImage shot = harness.grab(shotPath("widget-shots", dark ? "widget-preview-dark" : "widget-preview-light"));
        const double ratio = shot.devicePixelRatio();
        const auto pixel = [&](QPointF at) { return shot.pixelColor((at * ratio).toPoint()); };
        const QColor chrome = token(ds::ColorToken::chrome, dark);

        const std::vector<std::pair<QString, room::RoomSize>> rooms = {
            {"roomSmall", room::RoomSize::small}, {"roomMedium", room::RoomSize::medium}, {"roomLarge", room::RoomSize::large}};
        for (const auto& [name, size] : rooms) {
            SCOPED_TRACE(name.toStdString());
            QQuickItem* item = harness.item(name);
            ASSERT_TRUE(item);
            const room::Box frame = room::designFrame(size);
            EXPECT_EQ(item->width(), frame.width);
            EXPECT_EQ(item->height(), frame.height);
            const QPointF origin = item->mapToScene(QPointF(0, 0));
            // The corner is cut away: the window shows through.
            EXPECT_TRUE(near(pixel(origin + QPointF(1, 1)), chrome, 6)) << describe(pixel(origin + QPointF(1, 1))).toStdString();
            // Inside the room: the wall, not the window's colour.
            EXPECT_FALSE(near(pixel(origin + QPointF(frame.width / 2, 10)), chrome, 20));
            // The cat's ginger fur, low in its body, just above the floor line.
            const room::Layout l = room::layout(size, frame.width, frame.height);
            const QPointF fur = origin + QPointF(l.cat.x + l.cat.width * 220 / 517, l.cat.y + l.cat.height * 300 / 370);
            EXPECT_TRUE(near(pixel(fur), QColor(232, 150, 74), 24)) << describe(pixel(fur)).toStdString();
        }
        // The small and medium column ends level with the large room.
        const QQuickItem* medium = harness.item("roomMedium");
        const QQuickItem* large = harness.item("roomLarge");
        EXPECT_EQ(medium->mapToScene(QPointF(0, medium->height())).y(), large->mapToScene(QPointF(0, large->height())).y());
    }
    DS::shared().setDark(false);
}

// The window offers what it tells: "Put It on the Desktop" starts the widget program found beside
// the app; without one the button is off and the window says the widget is not there.
TEST(RoomArtwork, PreviewWindowPutsTheWidgetOnTheDesktop)
{
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "missing");
        QStringList started;
        RoomLauncherEnvironment& launching = RoomLauncherEnvironment::app();
        launching.folders = {QStringLiteral("/nonexistent-tarvel-folder")};
        launching.findInPath = [&](const QString&) {
            return installed ? QStringLiteral("/opt/tarvel/tarvelpet-widget") : QString();
        };
        launching.start = [&](const QString& program) {
            started.append(program);
            return true;
        };
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadModuleFile("WidgetPreviewWindow.qml")) << harness.errors().toStdString();
        QQuickItem* button = harness.item(QStringLiteral("widgetStart"));
        QQuickItem* problem = harness.item(QStringLiteral("widgetProblem"));
        ASSERT_TRUE(button && problem);
        EXPECT_EQ(button->isEnabled(), installed);
        EXPECT_EQ(problem->isVisible(), !installed);
        if (installed) {
            QMetaObject::invokeMethod(button, "clicked");
            EXPECT_EQ(started, QStringList{QStringLiteral("/opt/tarvel/tarvelpet-widget")});
        } else {
            EXPECT_EQ(problem->property("text").toString(), QStringLiteral("A Little Room is not installed beside TarvelPet."));
            harness.grab(shotPath("widget-shots", "widget-preview-missing"));
        }
        launching = {};
    }
}

} // namespace
