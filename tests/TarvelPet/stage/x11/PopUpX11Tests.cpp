// Runs under its own Xvfb: the pop-up menu of choices as a real menu at the pointer, chosen by a
// click of the X server's pointer, dismissed by Escape or by a click outside.
#include "ui/PopUp.h"
#include "ui/DS.h"
#include "ui/DSMenuStyle.h"
#include "ui/DSPlacement.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// Clicks with the X server's own pointer, as a user would.
struct Pointer {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    ~Pointer() { xcb_disconnect(connection); }

    void moveTo(QPoint at)
    {
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_flush(connection);
    }
    // Moves the pointer and waits until the X server has it there, where the menu opens.
    bool moveAndWait(QPoint at)
    {
        moveTo(at);
        return QTest::qWaitFor([at] { return QCursor::pos() == at; }, 60000);
    }
    void click(QPoint at)
    {
        moveTo(at);
        xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
    }
};

QMenu* openMenu()
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible())
        return menu;
    return nullptr;
}

// Calls `act` with the open menu once it is shown (the menu blocks the test in its own loop).
void whenOpen(std::function<void(QMenu*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QMenu* menu = openMenu();
        if (!menu || !menu->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        QTimer::singleShot(100, menu, [menu, act] { act(menu); });
    });
    timer->start();
}

const std::vector<popup::Item> languages = {
    {QStringLiteral("English"), true},
    {QStringLiteral("Deutsch"), false},
    {QStringLiteral("Français"), true},
    {QStringLiteral("日本語"), false},
};

} // namespace

TEST(PopUpChoose, NoItemsAnswersNothingWithoutAMenu)
{
    EXPECT_EQ(popup::choose({}), std::nullopt);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST(PopUpChoose, ThirdItemClickedAnswersTwo)
{
    Pointer pointer;
    const QPoint at(200, 150);
    ASSERT_TRUE(pointer.moveAndWait(at));
    QStringList titles;
    QList<bool> checks;
    QPoint opened;
    whenOpen([&](QMenu* menu) {
        opened = menu->geometry().topLeft();
        for (QAction* action : menu->actions()) {
            titles << action->text();
            checks << action->isChecked();
        }
        menu->grab().save(QDir::currentPath() + QStringLiteral("/popup-menu.png"));
        const QRect third = menu->actionGeometry(menu->actions().at(2));
        pointer.click(menu->mapToGlobal(third.center()));
    });
    EXPECT_EQ(popup::choose(languages), std::optional<int>(2));
    EXPECT_EQ(titles, QStringList({"English", "Deutsch", "Français", "日本語"}));
    // Every checked item shows its mark; the menu does not reduce them to one.
    EXPECT_EQ(checks, QList<bool>({true, false, true, false}));
    // At the pointer.
    EXPECT_LE((opened - at).manhattanLength(), 4) << opened.x() << "," << opened.y();
    EXPECT_EQ(openMenu(), nullptr);
}

TEST(PopUpChoose, AnItemPressedByAScreenReaderIsChosen)
{
    // A screen reader presses an item through its accessible action: the menu closes with it as
    // the choice, as a click on it does.
    Pointer pointer;
    ASSERT_TRUE(pointer.moveAndWait(QPoint{160, 120}));
    QString pressed;
    bool leftOpen = false;
    whenOpen([&](QMenu* menu) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu)->child(1);
        ASSERT_TRUE(item && item->actionInterface());
        pressed = item->text(QAccessible::Name);
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A menu the press left open is closed after a while, so the test fails rather than hangs.
        QTimer::singleShot(5000, menu, [&leftOpen, menu] {
            leftOpen = true;
            menu->close();
        });
    });
    EXPECT_EQ(popup::choose(languages), std::optional<int>(1));
    EXPECT_FALSE(leftOpen) << "the press chose the item but left the menu open";
    EXPECT_EQ(pressed, QStringLiteral("Deutsch"));
    EXPECT_EQ(openMenu(), nullptr);
}

TEST(PopUpChoose, DismissedAnswersNothing)
{
    struct Case {
        const char* name;
        std::function<void(QMenu*, Pointer&)> dismiss;
    };
    const Case cases[] = {
        {"Escape", [](QMenu* menu, Pointer&) { QTest::keyClick(menu, Qt::Key_Escape); }},
        {"a click outside",
         [](QMenu* menu, Pointer& pointer) { pointer.click(menu->geometry().bottomRight() + QPoint(60, 60)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer pointer;
        ASSERT_TRUE(pointer.moveAndWait(QPoint{120, 100}));
        whenOpen([&](QMenu* menu) { c.dismiss(menu, pointer); });
        EXPECT_EQ(popup::choose(languages), std::nullopt);
        EXPECT_EQ(openMenu(), nullptr);
    }
}

// What QML calls: undefined for nothing, the index otherwise.
TEST(PopUpChoose, QmlAnswers)
{
    PopUp popUp;
    EXPECT_FALSE(popUp.choose({}).isValid());
    Pointer pointer;
    ASSERT_TRUE(pointer.moveAndWait(QPoint{150, 120}));
    whenOpen([&](QMenu* menu) { pointer.click(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(1)).center())); });
    const QVariant answer = popUp.choose({QVariantMap{{"title", "Newest"}, {"checked", true}},
                                          QVariantMap{{"title", "Popular"}, {"checked", false}}});
    EXPECT_EQ(answer, QVariant(1));
}

// A menu that belongs to a button opens under the button and inside the button's window, wherever
// the pointer is (a keyboard user's pointer rests anywhere): next to the window's right and
// bottom edges it ends with the button or opens above it.
TEST(PopUpChoose, UnderItsButtonInsideTheWindow)
{
    struct Case {
        const char* name;
        const char* place;
        bool above;
    };
    const Case cases[] = {
        {"top left", "x: 10; y: 10", false},
        {"bottom right", "x: parent.width - width - 10; y: parent.height - height - 10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
            import QtQuick
            Window {
                width: 360; height: 240; x: 300; y: 200; visible: true
                Rectangle { objectName: "button"; width: 90; height: 28; )") + c.place + " }\n}",
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
        auto* button = window->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(button);
        // The pointer far away from the window, where a menu at the pointer would open.
        Pointer pointer;
        ASSERT_TRUE(pointer.moveAndWait(QPoint{20, 20}));
        QRect opened;
        whenOpen([&](QMenu* menu) {
            opened = menu->geometry();
            menu->grab().save(QDir::currentPath() + QStringLiteral("/popup-menu-anchored.png"));
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        PopUp popUp;
        popUp.choose({QVariantMap{{"title", "Newest"}, {"checked", true}}, QVariantMap{{"title", "Popular"}}},
                     QVariantMap{{"anchor", QVariant::fromValue<QObject*>(button)}, {"exclusive", true}});
        const QRect frame(quick->mapToGlobal(QPoint(0, 0)), quick->size());
        const QRect under = placement::globalRect(button).toRect();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_TRUE(frame.contains(opened)) << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                            << opened.height();
        if (c.above)
            EXPECT_LE(opened.bottom(), under.top());
        else
            EXPECT_GE(opened.top(), under.bottom());
        EXPECT_TRUE(qAbs(opened.left() - under.left()) <= 1 || qAbs(opened.right() - under.right()) <= 1);
    }
}

// The widgets' menus take the design system's type and rounded panel: without a compositor (this
// display has none) the window itself is cut to the rounded shape, so its corners let the desktop
// show through.
TEST(PopUpChoose, TheMenuHasTheAppsTypeAndRoundedCorners)
{
    auto* style = new DSMenuStyle(false);
    QApplication::setStyle(style);
    Pointer pointer;
    ASSERT_TRUE(pointer.moveAndWait(QPoint{140, 110}));
    int pixelSize = 0;
    bool cornerCut = false, insideKept = false;
    whenOpen([&](QMenu* menu) {
        pixelSize = menu->font().pixelSize();
        const QRegion mask = menu->mask();
        cornerCut = !mask.contains(QPoint(0, 0));
        insideKept = mask.contains(QPoint(menu->width() / 2, menu->height() / 2));
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    popup::choose(languages);
    QApplication::setStyle(QStringLiteral("Fusion"));
    EXPECT_EQ(pixelSize, int(ds::font::body.pixelSize));
    EXPECT_TRUE(cornerCut);
    EXPECT_TRUE(insideKept);
}

// The menu's own window lends itself the keys while it is open: a button that showed its focus
// ring as its menu opened (reached by Tab, then pressed with the pointer) shows it again once its
// window has the keys back, whether the menu was dismissed or an item chosen.
TEST(PopUpChoose, TheFocusRingComesBackAfterTheMenu)
{
    struct Case {
        const char* name;
        bool choose;
    };
    const Case cases[] = {{"dismissed", false}, {"an item chosen", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Templates as T
            Window {
                width: 360; height: 240; x: 300; y: 200; visible: true
                T.Button { objectName: "button"; x: 20; y: 20; width: 90; height: 28; focusPolicy: Qt.TabFocus }
            }
        )",
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        auto* quick = qobject_cast<QQuickWindow*>(window.get());
        quick->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(quick));
        auto* button = window->findChild<QQuickItem*>(QStringLiteral("button"));
        ASSERT_TRUE(button);
        button->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->property("visualFocus").toBool());
        Pointer pointer;
        whenOpen([&](QMenu* menu) {
            if (c.choose)
                pointer.click(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(1)).center()));
            else
                QTest::keyClick(menu, Qt::Key_Escape);
        });
        PopUp popUp;
        const QVariant chosen = popUp.choose({QVariantMap{{"title", "Featured"}, {"checked", true}}, QVariantMap{{"title", "Name"}}},
                                             QVariantMap{{"anchor", QVariant::fromValue<QObject*>(button)}, {"exclusive", true}});
        EXPECT_EQ(chosen, c.choose ? QVariant(1) : QVariant());
        EXPECT_TRUE(QTest::qWaitFor([&] { return quick->isActive() && button->hasActiveFocus(); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->property("visualFocus").toBool(); }, 10000))
            << "the ring is gone: focus reason " << button->property("focusReason").toInt();
        // Looked at once the window's own events are over, it stays.
        bool reached = false;
        QMetaObject::invokeMethod(quick, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 60000));
        EXPECT_TRUE(button->property("visualFocus").toBool());
    }
}
