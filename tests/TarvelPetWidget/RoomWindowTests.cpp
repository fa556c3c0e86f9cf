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

    // What it shows is the room at that size (inside its rounded corners).
    const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = room::renderRoundedArtwork(room::RoomSize::medium, QSizeF(364, 170))
                                .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), expected.size());
    int compared = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (qAlpha(expected.pixel(x, y)) == 255) {
                ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
                ++compared;
            }
    EXPECT_GT(compared, 364 * 170 * 9 / 10);
}

// Its corners are cut round at the radius the app's Desktop Widget window shows them with, in
// every size: see-through where a compositor runs, else the window itself cut to that shape.
TEST(RoomWindowOffscreen, ItsCornersAreRoundAsThePreviewShowsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RoomWindow window{room::RoomPlace(dir.filePath(QStringLiteral("tarvelpet-widget.conf"))),
                      room::Autostart(dir.filePath(QStringLiteral("autostart.desktop")))};
    for (const room::RoomSize size : {room::RoomSize::small, room::RoomSize::medium, room::RoomSize::large}) {
        SCOPED_TRACE(room::familyName(size).toStdString());
        window.setRoomSize(size);
        const int w = window.width();
        const int h = window.height();
        const QImage picture = room::renderRoundedArtwork(size, QSizeF(w, h));
        const QList<QPoint> corners{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {3, 3}, {w - 4, h - 4}};
        const QList<QPoint> inside{{w / 2, h / 2}, {w / 2, 0}, {0, h / 2}, {w - 1, h / 2}, {w / 2, h - 1},
                                   {int(room::cornerRadius), int(room::cornerRadius)}};
        for (const QPoint& at : corners)
            EXPECT_EQ(picture.pixelColor(at).alpha(), 0) << at.x() << ", " << at.y();
        for (const QPoint& at : inside)
            EXPECT_EQ(picture.pixelColor(at).alpha(), 255) << at.x() << ", " << at.y();
        if (window.menuStyle().compositing()) {
            EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
            const QImage shown = window.grab().toImage();
            EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
        } else {
            const QRegion shape = window.mask();
            ASSERT_FALSE(shape.isEmpty()) << "a square window";
            for (const QPoint& at : corners)
                EXPECT_FALSE(shape.contains(at)) << at.x() << ", " << at.y();
            for (const QPoint& at : inside)
                EXPECT_TRUE(shape.contains(at)) << at.x() << ", " << at.y();
        }
    }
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
