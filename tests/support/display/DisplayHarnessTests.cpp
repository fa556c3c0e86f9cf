// Runs under its own Xvfb (see tests/CMakeLists.txt): checks that display tests really get an X
// display and that the main window maps on it.
#include "QmlHarness.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(DisplayHarness, MainWindowMapsOnARealXDisplay)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QmlHarness harness;
    ASSERT_TRUE(harness.loadModuleFile(QStringLiteral("MainWindow.qml"))) << harness.errors().toStdString();
    EXPECT_TRUE(harness.window()->isExposed());
    EXPECT_FALSE(harness.grab().isNull());
}
