// The widget's window offscreen: it opens at the size it kept, speaks its name to screen readers,
// and a size chosen is kept for the next run.

#include "RoomWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(RoomWindowOffscreen, OpensAtTheKeptSizeAndKeepsANewOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarvelpet-widget.conf"));
    room::RoomPlace(path).setSize(room::RoomSize::large);
    room::RoomPlace(path).setPosition({12, 34});

    RoomWindow window{room::RoomPlace(path), room::Autostart(dir.filePath(QStringLiteral("autostart.desktop")))};
    EXPECT_EQ(window.size(), QSize(364, 382));
    EXPECT_EQ(window.pos(), QPoint(12, 34));
    EXPECT_EQ(window.accessibleName(), QStringLiteral("A cat in a sunlit room"));

    window.setRoomSize(room::RoomSize::medium);
    EXPECT_EQ(window.size(), QSize(364, 170));
    EXPECT_EQ(room::RoomPlace(path).size(), room::RoomSize::medium);

    // What it shows is the room at that size.
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = room::renderArtwork(room::RoomSize::medium, QSizeF(364, 170))
                                .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
}

TEST(RoomWindowOffscreen, GrowingToLargeNearTheBottomStaysOnTheScreen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarvelpet-widget.conf"));
    room::RoomPlace(path).setSize(room::RoomSize::medium);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // A medium room near the bottom-right corner, as far down as it fits.
    room::RoomPlace(path).setPosition(QPoint(area.right() - 364, area.bottom() - 170));

    RoomWindow window{room::RoomPlace(path), room::Autostart(dir.filePath(QStringLiteral("autostart.desktop")))};
    ASSERT_TRUE(area.contains(window.geometry()));
    window.setRoomSize(room::RoomSize::large);
    EXPECT_EQ(window.size(), QSize(364, 382));
    EXPECT_TRUE(area.contains(window.geometry())) << "the large room runs off the work area";
}

} // namespace
