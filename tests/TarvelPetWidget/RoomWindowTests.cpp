// The widget's window offscreen: it opens at the size it kept, speaks its name to screen readers,
// a size chosen is kept for the next run, and its menu looks as the app's menus do.

#include "RoomWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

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

// The right-click menu in the app's menu look, light and dark: a panel cut round at radius 8 on
// the raised surface, the 13 px body font, the accent behind the row under the pointer.
TEST(RoomWindowOffscreen, TheMenuLooksAsTheAppsMenusDo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RoomWindow window{room::RoomPlace(dir.filePath(QStringLiteral("tarvelpet-widget.conf"))),
                      room::Autostart(dir.filePath(QStringLiteral("autostart.desktop")))};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<QMenu> menu = window.makeMenu(dark);
        ASSERT_EQ(menu->actions().size(), 7); // three sizes, a line, Start at Login, a line, Close
        menu->popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        EXPECT_EQ(menu->font().pixelSize(), 13);
        QAction* lit = menu->actions().at(1);
        QAction* plain = menu->actions().at(4);
        menu->setActiveAction(lit);
        const QImage shot = menu->grab().toImage();
        const QColor raised = dark ? QColor(0x1C, 0x1D, 0x1F) : QColor(0xFF, 0xFF, 0xFF);
        const auto pixelIn = [&](QAction* action) {
            const QRect row = menu->actionGeometry(action);
            return shot.pixelColor(QPoint(row.right() - 4, row.center().y()));
        };
        EXPECT_EQ(pixelIn(plain).rgb(), raised.rgb());
        EXPECT_EQ(pixelIn(lit).rgb(), QColor(0x5A, 0x66, 0xCF).rgb());
        // Without a compositor the window itself is cut round; with one its corners are clear.
        if (window.menuStyle().compositing()) {
            EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);
        } else {
            const QRegion shape = menu->mask();
            ASSERT_FALSE(shape.isEmpty()) << "a square menu";
            EXPECT_FALSE(shape.contains(QPoint(0, 0)));
            EXPECT_FALSE(shape.contains(QPoint(menu->width() - 1, menu->height() - 1)));
            EXPECT_TRUE(shape.contains(QPoint(menu->width() / 2, menu->height() / 2)));
        }
        menu->hide();
    }
}

} // namespace
