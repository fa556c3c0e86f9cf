#include "QmlHarness.h"
#include "platform/Settings.h"
#include "world/PowerGuard.h"
#include "world/WeatherInSky.h"
#include "world/World.h"

#include <QFile>
#include <QTime>
#include <gtest/gtest.h>

// The stores and the weather items as QML sees them: the shared instances, raw values, the
// material as a value type.
TEST(WorldQml, SingletonsAndWeatherItemsLoad)
{
    // The shared settings live in the test configuration folder; start them empty.
    QFile::remove(Settings::defaultFilePath());

    const auto timeBefore = SystemHooks::timeOfDay(QTime::currentTime());
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet.World
        Item {
            width: 200; height: 120
            property string weather: World.weather
            property string daylight: World.daylight
            property string materialID: World.material.id
            property bool glass: World.material.isGlass
            property string weatherTitle: World.weatherTitle("snow")
            property bool paused: PowerGuard.weatherPaused || PowerGuard.weatherWaitsForPower
            property string time: SystemHooks.timeOfDay
            property QtObject world: World
            property QtObject hooks: SystemHooks
            property QtObject guard: PowerGuard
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
    // The singletons are the app's shared stores, not copies made for QML.
    EXPECT_EQ(root->property("world").value<QObject*>(), &World::shared());
    EXPECT_EQ(root->property("hooks").value<QObject*>(), &SystemHooks::shared());
    EXPECT_EQ(root->property("guard").value<QObject*>(), &PowerGuard::shared());
    // The time of day is the clock's (read around the load, so a boundary passed meanwhile counts).
    const auto timeAfter = SystemHooks::timeOfDay(QTime::currentTime());
    const QString time = root->property("time").toString();
    EXPECT_TRUE(time == SystemHooks::rawValue(timeBefore) || time == SystemHooks::rawValue(timeAfter))
        << time.toStdString();
    // Loading wrote nothing.
    EXPECT_TRUE(Settings::shared().allKeys().isEmpty());

    auto* particles = qobject_cast<WeatherParticles*>(harness.find(QStringLiteral("particles")));
    auto* sky = qobject_cast<WeatherInSky*>(harness.find(QStringLiteral("sky")));
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(sky, nullptr);
    // QML reads the guard's own flags, and the weather runs exactly when the guard lets it.
    const PowerGuard& guard = PowerGuard::shared();
    const bool paused = guard.weatherPaused() || guard.weatherWaitsForPower();
    EXPECT_EQ(root->property("paused").toBool(), paused);
    EXPECT_EQ(particles->running(), !paused);
    EXPECT_EQ(sky->running(), !paused);
    // Whatever the guard says, clear weather and a band under a point tall never run.
    particles->setProperty("weather", QStringLiteral("clear"));
    EXPECT_FALSE(particles->running());
    particles->setProperty("weather", QStringLiteral("snow"));
    EXPECT_EQ(particles->running(), !paused);
    particles->setHeight(0.5);
    EXPECT_FALSE(particles->running());
    EXPECT_EQ(particles->weather(), Weather::snow);
    EXPECT_EQ(sky->headroom(), 40);
}
