#include "QmlHarness.h"
#include "platform/Settings.h"
#include "world/PowerGuard.h"
#include "world/WeatherInSky.h"
#include "world/World.h"

#include <QFile>
#include <gtest/gtest.h>

// The stores and the weather items as QML sees them: the shared instances, raw values, the
// material as a value type.
TEST(WorldQml, SingletonsAndWeatherItemsLoad)
{
    // The shared settings live in the test configuration folder; start them empty.
    QFile::remove(Settings::defaultFilePath());

    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            width: 200; height: 120
            property string weather: World.weather
            property string daylight: World.daylight
            property string materialID: World.material.id
            property bool glass: World.material.isGlass
            property string weatherTitle: World.weatherTitle("snow")
            property bool paused: PowerGuard.weatherPaused || PowerGuard.weatherWaitsForPower
            property string time: SystemHooks.timeOfDay
            WeatherParticles { objectName: "particles"; width: 200; height: 60; weather: "snow"; count: 5 }
            WeatherInSky { objectName: "sky"; y: 60; width: 200; height: 60; headroom: 40; weather: "rain" }
        }
    )")) << harness.errors().toStdString();
    QObject* root = harness.root();
    EXPECT_EQ(root->property("weather").toString(), QStringLiteral("clear"));
    EXPECT_EQ(root->property("daylight").toString(), QStringLiteral("auto"));
    EXPECT_EQ(root->property("materialID").toString(), QStringLiteral("glass"));
    EXPECT_TRUE(root->property("glass").toBool());
    EXPECT_EQ(root->property("weatherTitle").toString(), QStringLiteral("Snow"));
    EXPECT_TRUE(SystemHooks::timeOfDayFromRawValue(root->property("time").toString()).has_value());
    // Loading wrote nothing.
    EXPECT_TRUE(Settings::shared().allKeys().isEmpty());

    auto* particles = qobject_cast<WeatherParticles*>(harness.find(QStringLiteral("particles")));
    auto* sky = qobject_cast<WeatherInSky*>(harness.find(QStringLiteral("sky")));
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(sky, nullptr);
    const bool paused = root->property("paused").toBool();
    EXPECT_EQ(particles->running(), !paused);
    EXPECT_EQ(sky->running(), !paused);
    EXPECT_EQ(particles->weather(), Weather::snow);
    EXPECT_EQ(sky->headroom(), 40);
}
