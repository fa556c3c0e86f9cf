#include "QmlHarness.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

TEST(MainWindow, LoadsOffscreenWithItsTitle)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadModuleFile(QStringLiteral("MainWindow.qml"))) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("TarvelPet"));
    EXPECT_NE(harness.item(QStringLiteral("emptyPage")), nullptr);
    const QImage image = harness.grab();
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());
}
