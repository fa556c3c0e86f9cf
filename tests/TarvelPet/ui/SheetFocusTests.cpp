// Escape and the keyboard focus around the window's sheets and questions: Escape closes the top
// one also where the key reaches a window that the window system does not name as the one with
// the keys (as a window made anew for another person can be); a sheet or question that closes
// gives the focus back to what opened it (pressed with the pointer, or focused when a key opened
// it), else to the first control of the part of the window that shows, never to a hidden one; a
// sheet that answers Escape itself, and a question over a sheet, keep theirs.
#include "QmlHarness.h"
#include "ui/EscapeKeys.h"
#include "ui/FocusReturn.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A page with two parts (one hidden: "another page"), its home (`FocusReturn.setHome`), a button
// that opens a sheet, a button that opens a question, and inside the sheet a button that opens a
// question over it. `closes` counts the sheet's closings.
const QByteArray page = R"(
    import QtQuick
    import TarvelPet
    Rectangle {
        id: page
        width: 640; height: 480
        color: DS.color.background
        property int closes: 0
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            Column {
                objectName: "shown"
                DSButton { objectName: "first"; text: "First" }
                DSButton { objectName: "openSheet"; text: "Open Sheet"; onClicked: sheet.open() }
                DSButton { objectName: "openQuestion"; text: "Open Question"; onClicked: question.open() }
            }
            Column {
                objectName: "hidden"
                visible: false
                DSButton { objectName: "hiddenButton"; text: "Have a Litter" }
            }
        }
        Component.onCompleted: FocusReturn.setHome(home)
        DSSheet {
            id: sheet
            objectName: "sheet"
            title: "A sheet"
            width: 300; height: 200
            onClosed: page.closes++
            contentItem: Column {
                DSButton { objectName: "sheetClose"; text: "Close"; onClicked: sheet.close() }
                DSButton { objectName: "sheetAsk"; text: "Ask"; onClicked: inner.open() }
            }
        }
        DSDialog { id: question; objectName: "question"; title: "Delete it?"; confirmText: "Delete" }
        DSDialog { id: inner; objectName: "inner"; title: "Sure?" }
    }
)";

bool isOpen(QmlHarness& harness, const char* name)
{
    return harness.find(QString::fromLatin1(name))->property("opened").toBool();
}

bool waitClosed(QmlHarness& harness, const char* name)
{
    QObject* popup = harness.find(QString::fromLatin1(name));
    return QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }, 60000);
}

void click(QmlHarness& harness, const char* name)
{
    QQuickItem* item = harness.item(QString::fromLatin1(name));
    ASSERT_TRUE(item && item->isVisible()) << name;
    QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// Escape that reaches the window while another window of the app is the one the system counts as
// active closes the window's top sheet or question; a sheet that leaves Escape to its content does
// not close.
TEST(SheetKeys, EscapeClosesTheTopSheetWhereverTheWindowSystemSaysTheKeysAre)
{
    EscapeKeys::install();
    struct Case {
        const char* name;
        const char* open;
        const char* setup; // a property to set on the sheet before the key, or nullptr
        bool closes;
    };
    const Case cases[] = {
        {"a sheet", "sheet", nullptr, true},
        {"a question", "question", nullptr, true},
        {"a sheet whose content answers Escape", "sheet", "escapeCloses", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(page)) << harness.errors().toStdString();
        QObject* popup = harness.find(QString::fromLatin1(c.open));
        ASSERT_TRUE(popup);
        if (c.setup)
            popup->setProperty(c.setup, false);
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, c.open); }, 60000));
        // Another window of the app has the keys as the system sees it; the key still comes here.
        QQuickWindow elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        ASSERT_NE(QGuiApplication::focusWindow(), harness.window());
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        if (c.closes)
            EXPECT_TRUE(waitClosed(harness, c.open)) << "Escape left it open";
        else
            EXPECT_TRUE(isOpen(harness, c.open)) << "Escape closed what answers it itself";
    }
}

// A closed sheet or question gives the focus back to its opener, else to the home's first control.
TEST(SheetKeys, TheFocusGoesBackToTheOpener)
{
    struct Case {
        const char* name;
        const char* opener;  // the control that opens
        bool byKey;          // focused and pressed with Return (else clicked)
        const char* popup;   // what it opens
        bool hideOpener;     // the opener's part is hidden while it is open
        const char* focused; // where the focus is once it closed
    };
    const Case cases[] = {
        {"a sheet opened by a click", "openSheet", false, "sheet", false, "openSheet"},
        {"a question opened by Return", "openQuestion", true, "question", false, "openQuestion"},
        {"the opener hidden meanwhile: the shown part's first control", "openSheet", true, "sheet", true, "first"},
        {"a question over a sheet: back to the sheet's button", "sheetAsk", true, "inner", false, "sheetAsk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(page)) << harness.errors().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        // Something on a page that is not showing held the focus before (as a page left behind).
        QQuickItem* hiddenButton = harness.item(QStringLiteral("hiddenButton"));
        harness.item(QStringLiteral("hidden"))->setVisible(true);
        hiddenButton->forceActiveFocus(Qt::TabFocusReason);
        harness.item(QStringLiteral("hidden"))->setVisible(false);
        if (QString::fromLatin1(c.opener) == QLatin1String("sheetAsk")) {
            QMetaObject::invokeMethod(harness.find(QStringLiteral("sheet")), "open");
            ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, "sheet"); }, 60000));
        }
        QQuickItem* opener = harness.item(QString::fromLatin1(c.opener));
        if (c.byKey) {
            opener->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(harness.window(), Qt::Key_Return);
        } else {
            click(harness, c.opener);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, c.popup); }, 60000)) << "nothing opened";
        if (c.hideOpener)
            opener->setVisible(false);
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        ASSERT_TRUE(waitClosed(harness, c.popup));
        QQuickItem* focused = harness.window()->activeFocusItem();
        EXPECT_EQ(focused, harness.item(QString::fromLatin1(c.focused)))
            << "the focus is on " << (focused ? focused->objectName().toStdString() : std::string("nothing"));
        EXPECT_FALSE(hiddenButton->hasActiveFocus()) << "the focus went to a control that is not showing";
    }
}

// The tour's end, and any part of the window that lost its focus, gives it to the home's first
// control: never nothing.
TEST(SheetKeys, TheHomeTakesTheFocusWhenNothingElseCan)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page)) << harness.errors().toStdString();
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    harness.window()->contentItem()->forceActiveFocus();
    EXPECT_TRUE(FocusReturn::focusHome(harness.item(QStringLiteral("home"))));
    EXPECT_EQ(harness.window()->activeFocusItem(), harness.item(QStringLiteral("first")));
}

namespace {

// A page with a menu under a button (its "Delete…" opens a question), a question, a sheet whose
// content answers Escape itself (unless `busy`), a tooltip that can be shown over everything, and
// a home of four buttons.
const QByteArray overlays = R"(
    import QtQuick
    import TarvelPet
    Rectangle {
        id: page
        width: 640; height: 480
        color: DS.color.background
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            Column {
                x: 200
                DSButton { objectName: "b1"; text: "One" }
                DSButton { objectName: "b2"; text: "Two" }
                DSButton { objectName: "b3"; text: "Three" }
                DSButton { id: moreButton; objectName: "more"; text: "More"; onClicked: menu.openUnder(moreButton) }
            }
        }
        Component.onCompleted: FocusReturn.setHome(home)
        DSMenu {
            id: menu
            objectName: "menu"
            DSMenuItem { objectName: "menuDelete"; text: "Delete…"; onTriggered: question.open() }
            DSMenuItem { text: "Rename…" }
        }
        DSDialog { id: question; objectName: "question"; title: "Delete Kitty?"; confirmText: "Delete" }
        DSSheet {
            id: profile
            objectName: "profile"
            title: "Kitty"
            width: 300; height: 200
            escapeCloses: false
            property bool busy: false
            contentItem: Item {
                Shortcut { sequence: StandardKey.Cancel; enabled: !profile.busy; onActivated: profile.close() }
            }
        }
        DSToolTip { objectName: "tip"; text: "More"; x: 10; y: 10 }
    }
)";

// The object name of what has the window's focus, for a failure's message.
std::string describeFocus(QQuickWindow* window)
{
    QQuickItem* focused = window->activeFocusItem();
    return focused ? focused->objectName().toStdString() + " (" + focused->metaObject()->className() + ")" : "nothing";
}

bool shows(QmlHarness& harness, const char* name)
{
    return harness.find(QString::fromLatin1(name))->property("visible").toBool();
}

} // namespace

// Escape answers whatever overlay is on top, in the window that has the keys and in one the window
// system does not name as having them: a menu opened with the pointer, the question chosen from it,
// a question under a tooltip, a sheet whose content answers Escape itself (not while it holds the
// key), a question after a menu closed with the pointer. Each is opened afresh.
TEST(SheetKeys, EscapeAnswersTheTopOverlayHoweverTheOneBeforeClosed)
{
    EscapeKeys::install();
    struct Case {
        const char* name;
        std::function<void(QmlHarness&)> open;
        const char* closes; // what Escape closes, or nullptr
        const char* stays;  // what must still show after it, or nullptr
    };
    const auto openMenu = [](QmlHarness& h) {
        click(h, "more");
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.find(QStringLiteral("menu"))->property("opened").toBool(); }, 60000));
    };
    const auto openQuestion = [](QmlHarness& h) { QMetaObject::invokeMethod(h.find(QStringLiteral("question")), "open"); };
    const Case cases[] = {
        {"a menu opened with the pointer", openMenu, "menu", nullptr},
        {"the question chosen from the menu with the pointer",
         [&](QmlHarness& h) {
             openMenu(h);
             click(h, "menuDelete");
         },
         "question", nullptr},
        {"a question under a tooltip",
         [&](QmlHarness& h) {
             openQuestion(h);
             ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(h, "question"); }, 60000));
             h.find(QStringLiteral("tip"))->setProperty("visible", true);
         },
         "question", nullptr},
        {"a sheet whose content answers Escape", [](QmlHarness& h) { QMetaObject::invokeMethod(h.find(QStringLiteral("profile")), "open"); },
         "profile", nullptr},
        {"a sheet whose content holds Escape now",
         [](QmlHarness& h) {
             h.find(QStringLiteral("profile"))->setProperty("busy", true);
             QMetaObject::invokeMethod(h.find(QStringLiteral("profile")), "open");
         },
         nullptr, "profile"},
        {"a question after a menu closed with the pointer",
         [&](QmlHarness& h) {
             openMenu(h);
             QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, h.window()->height() - 5));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !shows(h, "menu"); }, 60000)) << "the click outside left the menu open";
             openQuestion(h);
         },
         "question", nullptr},
        {"a question over an open menu closes before the menu",
         [&](QmlHarness& h) {
             openMenu(h);
             openQuestion(h);
         },
         "question", "menu"},
    };
    for (const bool keysElsewhere : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keysElsewhere ? ", the keys elsewhere" : ""));
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(overlays)) << harness.errors().toStdString();
            harness.window()->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
            QQuickWindow elsewhere;
            elsewhere.resize(100, 100);
            ASSERT_NO_FATAL_FAILURE(c.open(harness));
            const char* shown = c.closes ? c.closes : c.stays;
            ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, shown); }, 60000)) << "nothing opened";
            if (keysElsewhere) {
                elsewhere.show();
                elsewhere.requestActivate();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            }
            QTest::keyClick(harness.window(), Qt::Key_Escape);
            if (c.closes) {
                EXPECT_TRUE(waitClosed(harness, c.closes)) << "Escape left it open";
            }
            if (c.stays) {
                EXPECT_TRUE(shows(harness, c.stays)) << "Escape closed what was under the top or holds the key";
            }
        }
    }
}

// The focus never stays on a control that hides or is turned off, nor on nothing: it goes on to the
// next control of the home, also when it hid while another window had the keys; a window made anew
// gives it to the home's first control; and the focus given so shows its ring as after Tab.
TEST(SheetKeys, TheFocusGoesOnFromAControlThatHidesOrIsTurnedOff)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(overlays)) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The page is put in the window after it was made: its home is named, and its page shown, now.
    FocusReturn::setHome(harness.item(QStringLiteral("home")));
    FocusReturn::keepFocus(harness.item(QStringLiteral("home")));
    const auto focusOn = [&](const char* name) {
        return QTest::qWaitFor([&] { return window->activeFocusItem() == harness.item(QString::fromLatin1(name)); }, 60000);
    };
    const auto focused = [&] { return describeFocus(window); };
    EXPECT_TRUE(focusOn("b1")) << "a window made anew: " << focused();
    EXPECT_TRUE(harness.item(QStringLiteral("b1"))->property("visualFocus").toBool()) << "no ring on the focus the window gave";

    harness.item(QStringLiteral("b2"))->forceActiveFocus(Qt::TabFocusReason);
    harness.item(QStringLiteral("b2"))->setVisible(false);
    EXPECT_TRUE(focusOn("b3")) << "the focused control hid: " << focused();

    QQuickWindow elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    harness.item(QStringLiteral("b3"))->setVisible(false);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(focusOn("more")) << "hidden while another window had the keys: " << focused();

    harness.item(QStringLiteral("more"))->setEnabled(false);
    EXPECT_TRUE(focusOn("b1")) << "turned off: " << focused();
}

namespace {

// A page bar's round "More" (a Tab stop that a click does not focus, as the pet page's), its menu
// whose "Delete…" opens a question and whose "Size" opens a submenu, and a button that had the
// focus before.
const QByteArray menuPage = R"(
    import QtQuick
    import TarvelPet
    Rectangle {
        width: 640; height: 480
        color: DS.color.background
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            DSButton { objectName: "edit"; x: 20; y: 20; text: "Edit" }
            Item {
                id: more
                objectName: "more"
                x: 300; y: 20; width: 28; height: 28
                activeFocusOnTab: true
                Keys.onReturnPressed: menu.openUnder(more)
                TapHandler { onTapped: menu.openUnder(more) }
                DSMenu {
                    id: menu
                    objectName: "menu"
                    DSMenuItem { objectName: "menuDelete"; text: "Delete…"; onTriggered: question.open() }
                    DSMenu {
                        objectName: "sizeMenu"
                        title: "Size"
                        DSMenuItem { objectName: "large"; text: "Large" }
                    }
                }
            }
        }
        Component.onCompleted: FocusReturn.setHome(home)
        DSDialog { id: question; objectName: "question"; title: "Delete Kitty?"; confirmText: "Delete" }
    }
)";

} // namespace

// However a menu closes (Escape, a click beside it, a row chosen), and however the question chosen
// from it closes, the focus goes back to the control the menu belongs to, never to the control
// that had it before nor to the window's first one.
TEST(SheetKeys, AMenuAndTheQuestionChosenFromItGiveTheFocusBackToTheMenusButton)
{
    EscapeKeys::install();
    const auto menuOpen = [](QmlHarness& h) { return isOpen(h, "menu"); };
    struct Case {
        const char* name;
        std::function<void(QmlHarness&)> close;
    };
    const Case cases[] = {
        {"the menu closed with Escape", [](QmlHarness& h) { QTest::keyClick(h.window(), Qt::Key_Escape); }},
        {"the menu closed with a click beside it",
         [](QmlHarness& h) { QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 440)); }},
        {"a row of its submenu chosen",
         [&](QmlHarness& h) {
             QMetaObject::invokeMethod(h.find(QStringLiteral("sizeMenu")), "open");
             ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(h, "sizeMenu"); }, 3000));
             click(h, "large");
         }},
        {"the question chosen from it with the pointer, closed with Escape",
         [](QmlHarness& h) {
             click(h, "menuDelete");
             ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(h, "question"); }, 3000));
             QTest::keyClick(h.window(), Qt::Key_Escape);
             ASSERT_TRUE(waitClosed(h, "question"));
         }},
        {"the question chosen from it with the keys, closed with its Cancel",
         [](QmlHarness& h) {
             QTest::keyClick(h.window(), Qt::Key_Down);
             QTest::keyClick(h.window(), Qt::Key_Return);
             ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(h, "question"); }, 3000));
             QMetaObject::invokeMethod(h.find(QStringLiteral("question")), "close");
             ASSERT_TRUE(waitClosed(h, "question"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(menuPage)) << harness.errors().toStdString();
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        harness.item(QStringLiteral("edit"))->forceActiveFocus(Qt::TabFocusReason);
        click(harness, "more");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuOpen(harness); }, 3000)) << "the click opened no menu";
        ASSERT_NO_FATAL_FAILURE(c.close(harness));
        ASSERT_TRUE(waitClosed(harness, "menu"));
        QQuickItem* more = harness.item(QStringLiteral("more"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == more; }, 3000))
            << "the focus is on " << describeFocus(window);
    }
}

// A field inside a loaded part of the page (a loader, which is a focus scope) that goes once its
// job is done (the part is unloaded): the focus does not stay with the loader, which takes no keys
// itself, but goes to a control that shows; a part that leads its own keys keeps them when its
// control goes.
TEST(SheetKeys, TheFocusLeavesALoaderWhosePartWent)
{
    const QByteArray loaded = R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 640; height: 480
            color: DS.color.background
            Item {
                id: home
                objectName: "home"
                anchors.fill: parent
                Column {
                    DSButton { objectName: "first"; text: "Copy Link" }
                    Loader {
                        objectName: "part"
                        sourceComponent: DSFormField { objectName: "field"; width: 200 }
                    }
                }
                FocusScope {
                    objectName: "leads"
                    y: 300; width: 100; height: 100
                    property int buttons: 1
                    Keys.onReturnPressed: {}
                    Repeater {
                        model: parent.buttons
                        DSButton { objectName: "inLeads"; text: "Next" }
                    }
                }
            }
            Component.onCompleted: FocusReturn.setHome(home)
        }
    )";
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(loaded)) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    FocusReturn::setHome(harness.item(QStringLiteral("home")));
    const auto focusOn = [&](const char* name) {
        return QTest::qWaitFor([&] { return window->activeFocusItem() == harness.item(QString::fromLatin1(name)); }, 3000);
    };
    harness.item(QStringLiteral("field"))->forceActiveFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(focusOn("field"));
    harness.item(QStringLiteral("part"))->setProperty("active", false);
    EXPECT_TRUE(focusOn("first")) << "the field went: the focus is on " << describeFocus(window);

    // The scope that handles keys itself keeps the focus that its control left.
    QQuickItem* leads = harness.item(QStringLiteral("leads"));
    ASSERT_NE(leads, nullptr);
    QQuickItem* inLeads = nullptr;
    for (QQuickItem* child : leads->childItems())
        if (child->objectName() == QStringLiteral("inLeads"))
            inLeads = child;
    ASSERT_NE(inLeads, nullptr);
    inLeads->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == inLeads; }, 3000));
    leads->setProperty("buttons", 0);
    EXPECT_TRUE(focusOn("leads")) << describeFocus(window);
    // The focus is looked at again once the events of its move are over: a call queued behind
    // that look has seen it done.
    bool reached = false;
    QMetaObject::invokeMethod(window, [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 60000));
    EXPECT_EQ(window->activeFocusItem(), leads) << "a scope with keys of its own lost them to " << describeFocus(window);
}

namespace {

// A page behind a sheet whose "List" goes once pressed (and "Take Down" comes in its place), whose
// "Save" can be turned off and whose "Cancel" stands last; `pressed` counts each button's presses.
const QByteArray listingSheet = R"(
    import QtQuick
    import TarvelPet
    Rectangle {
        width: 640; height: 480
        color: DS.color.background
        property var pressed: ({})
        function count(name) { const p = pressed; p[name] = (p[name] || 0) + 1; pressed = p }
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            DSButton { objectName: "pageButton"; text: "Page"; onClicked: count("pageButton") }
        }
        Component.onCompleted: FocusReturn.setHome(home)
        DSSheet {
            id: sheet
            objectName: "sheet"
            title: "Tiko"
            width: 400; height: 200
            property bool listed: false
            contentItem: Row {
                spacing: 8
                DSButton { objectName: "list"; text: "List"; visible: !sheet.listed; onClicked: count("list") }
                DSButton { objectName: "takeDown"; text: "Take Down"; visible: sheet.listed; onClicked: count("takeDown") }
                DSButton { objectName: "save"; text: "Save"; onClicked: count("save") }
                DSButton { objectName: "cancel"; text: "Cancel"; onClicked: count("cancel") }
            }
        }
    }
)";

int presses(QmlHarness& harness, const char* name)
{
    return harness.root()->property("pressed").toMap().value(QString::fromLatin1(name)).toInt();
}

} // namespace

// In an open sheet, the focused control that hides or is turned off does not keep the focus (a
// Space would press it unseen): the focus goes on to the sheet's next control that shows, round to
// its first after its last, never to the page behind it; and the ring shows where it went.
TEST(SheetKeys, InASheetTheFocusGoesOnFromAControlThatHidesOrIsTurnedOff)
{
    struct Case {
        const char* name;
        const char* focused;              // the control that has the focus
        std::function<void(QmlHarness&)> change;
        const char* next;                 // where the focus goes
    };
    const Case cases[] = {
        {"List goes once listed: on to Take Down, which came in its place", "list",
         [](QmlHarness& h) { h.find(QStringLiteral("sheet"))->setProperty("listed", true); }, "takeDown"},
        {"Save turned off: on to Cancel", "save",
         [](QmlHarness& h) { h.item(QStringLiteral("save"))->setEnabled(false); }, "cancel"},
        {"the last control hides: round to the first", "cancel",
         [](QmlHarness& h) { h.item(QStringLiteral("cancel"))->setVisible(false); }, "list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(listingSheet)) << harness.errors().toStdString();
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        FocusReturn::setHome(harness.item(QStringLiteral("home")));
        QMetaObject::invokeMethod(harness.find(QStringLiteral("sheet")), "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, "sheet"); }, 60000));
        QQuickItem* focused = harness.item(QString::fromLatin1(c.focused));
        focused->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == focused; }, 60000));
        c.change(harness);
        QQuickItem* next = harness.item(QString::fromLatin1(c.next));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == next; }, 60000))
            << "the focus is on " << describeFocus(window);
        EXPECT_TRUE(next->property("visualFocus").toBool()) << "no ring where the focus went";
        // A Space now presses what shows with the focus, never the control that went.
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_EQ(presses(harness, c.focused), 0) << "Space pressed the control that went";
        EXPECT_EQ(presses(harness, c.next), 1);
        EXPECT_EQ(presses(harness, "pageButton"), 0);
        EXPECT_TRUE(isOpen(harness, "sheet"));
    }
}

// A menu opened at the pointer by a right click on a card (only the card's pointer handler hears
// the press) gives the focus back to the card however it closes, not to the control that had the
// focus before nor to the page's first control; also when the card's tool tip showed as it was
// pressed (the pointer rested on the card first: the layer of the pop-ups lay over the window).
TEST(SheetKeys, AMenuOpenedAtThePointerGivesTheFocusBackToItsCard)
{
    EscapeKeys::install();
    const QByteArray cardPage = R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 640; height: 480
            color: DS.color.background
            Item {
                id: home
                objectName: "home"
                anchors.fill: parent
                DSButton { objectName: "first"; x: 20; y: 20; text: "First" }
                Rectangle {
                    id: card
                    objectName: "card"
                    x: 200; y: 100; width: 120; height: 120
                    color: activeFocus ? "lightblue" : "white"
                    activeFocusOnTab: true
                    property bool tipShown: false
                    Text { anchors.centerIn: parent; text: "Tiko" }
                    DSToolTip { objectName: "tip"; text: "Tiko, on the Tarvel"; visible: card.tipShown; delay: 0 }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: point => menu.popup(card, point.position.x, point.position.y)
                    }
                }
                DSMenu {
                    id: menu
                    objectName: "menu"
                    DSMenuItem { objectName: "rename"; text: "Rename…" }
                    DSMenuItem { text: "Put Away" }
                }
            }
            Component.onCompleted: FocusReturn.setHome(home)
        }
    )";
    struct Case {
        const char* name;
        std::function<void(QmlHarness&)> close;
        bool tipShown = false;
    };
    const Case cases[] = {
        {"closed with Escape", [](QmlHarness& h) { QTest::keyClick(h.window(), Qt::Key_Escape); }},
        {"closed with a click beside it",
         [](QmlHarness& h) { QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 440)); }},
        {"a row chosen with the pointer", [](QmlHarness& h) { click(h, "rename"); }},
        {"opened over its tool tip, closed with Escape", [](QmlHarness& h) { QTest::keyClick(h.window(), Qt::Key_Escape); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(cardPage)) << harness.errors().toStdString();
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        FocusReturn::setHome(harness.item(QStringLiteral("home")));
        harness.item(QStringLiteral("first"))->forceActiveFocus(Qt::TabFocusReason);
        if (c.tipShown) {
            harness.item(QStringLiteral("card"))->setProperty("tipShown", true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, "tip"); }, 60000)) << "the tool tip never showed";
        }
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(260, 160));
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(harness, "menu"); }, 60000)) << "the right click opened no menu";
        ASSERT_NO_FATAL_FAILURE(c.close(harness));
        ASSERT_TRUE(waitClosed(harness, "menu"));
        QQuickItem* card = harness.item(QStringLiteral("card"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == card; }, 60000))
            << "the focus is on " << describeFocus(window);
    }
}

// A control put first in its part (the sign-in form's e-mail field, below the form's mode
// segments) is where the window puts the focus: a window made anew, the home asked for its first
// control; while it does not show, the first Tab stop is.
TEST(SheetKeys, AControlPutFirstTakesTheFocusAheadOfTheTabStopsBeforeIt)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 640; height: 480
            color: DS.color.background
            Item {
                id: home
                objectName: "home"
                anchors.fill: parent
                Column {
                    Segmented { objectName: "modes"; tabs: [0, 1]; title: tab => tab === 0 ? "Sign In" : "Create Account"; selection: 0 }
                    DSFormField { id: email; objectName: "email"; width: 200; Component.onCompleted: FocusReturn.preferFirst(email) }
                }
            }
        }
    )")) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* home = harness.item(QStringLiteral("home"));
    QQuickItem* email = harness.item(QStringLiteral("email"));
    // The page is put in the window after it was made, as after a sign-out.
    FocusReturn::setHome(home);
    FocusReturn::keepFocus(home);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == email; }, 60000))
        << "a window made anew: " << describeFocus(window);
    for (const char key : std::string("me@example.com"))
        QTest::keyClick(window, key);
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("me@example.com"));

    EXPECT_EQ(FocusReturn::firstControl(home), email);
    email->setVisible(false);
    QQuickItem* first = FocusReturn::firstControl(home);
    ASSERT_NE(first, nullptr);
    QQuickItem* modes = harness.item(QStringLiteral("modes"));
    EXPECT_TRUE(first == modes || modes->isAncestorOf(first)) << "first is " << first->objectName().toStdString();
}

namespace {

// Two pages of a window (one shown), the way the Studio and the main window hold theirs: each is
// made anew by a loader, and its bar's Back is passed by where the keys come to the page (its
// Space would leave the page), as are the buttons after it that take the pet off the ledge or
// delete it. The shown page's "Adopt" asks a question whose answer turns it off; an official pet's
// "Adopt" adopts at once and goes, with the next official pet's "Adopt" after it.
const QByteArray twoPages = R"(
    import QtQuick
    import TarvelPet
    Rectangle {
        id: root
        width: 640; height: 480
        color: DS.color.background
        property bool replaced: false
        property bool second: false
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            Loader {
                objectName: "firstPage"
                anchors.fill: parent
                visible: !root.second
                sourceComponent: root.replaced ? page : first
            }
            Loader {
                objectName: "secondPage"
                anchors.fill: parent
                visible: root.second
                active: root.second
                sourceComponent: page
            }
        }
        Component.onCompleted: FocusReturn.setHome(home)
        Component {
            id: first
            Column {
                DSButton { objectName: "yours"; text: "Yours" }
                Column {
                    DSButton { objectName: "listingBack"; text: "Adoption Hall" }
                    Row {
                        DSButton { id: adopt; objectName: "adopt"; text: "Adopt"; onClicked: question.open() }
                        DSButton { objectName: "takeDown"; text: "Take It Down"; visible: false }
                    }
                }
                Row {
                    DSButton {
                        id: official
                        objectName: "official"
                        text: "Adopt"
                        weighty: true
                        onClicked: official.visible = false
                    }
                    DSButton { objectName: "nextOfficial"; text: "Adopt"; weighty: true }
                    DSButton { objectName: "tiko"; text: "Tiko, 120 paw coins" }
                }
                DSDialog {
                    id: question
                    objectName: "question"
                    title: "Adopt Tiko?"
                    confirmText: "Adopt"
                    onConfirmed: adopt.enabled = false
                }
            }
        }
        Component {
            id: page
            Column {
                DSButton {
                    id: back
                    objectName: "back"
                    text: "Back"
                    Component.onCompleted: FocusReturn.passOver(back)
                }
                DSButton { objectName: "placement"; text: "Take it off the Tarvel"; weighty: true }
                DSButton { objectName: "deletePet"; text: "Delete"; kind: DSButton.Destructive }
                DSButton { objectName: "useful"; text: "Profile" }
                DSButton { objectName: "more"; text: "More" }
            }
        }
    }
)";

} // namespace

// The keys that come to a page as a whole go to its first useful control, never to its Back nor
// to a button that removes, adopts or spends: the page that had them made anew in its place (a
// step that leads to the next page), another page shown in place of theirs; the page's Back still
// takes them when Tab reaches it. A button gone once pressed hands them on past such buttons too. And a question
// whose answer turns its opener off (Adopt, while the adoption runs) gives them to the control next
// to it where the person is, not to the top of the page.
TEST(SheetKeys, KeysThatComeToAPageGoToItsFirstUsefulControl)
{
    struct Case {
        const char* name;
        std::function<void(QmlHarness&)> move;
        const char* lands;
    };
    const Case cases[] = {
        {"the page made anew in place of the one that had them",
         [](QmlHarness& h) { h.root()->setProperty("replaced", true); }, "useful"},
        {"another page shown in place of theirs", [](QmlHarness& h) { h.root()->setProperty("second", true); }, "useful"},
        {"Adopt turned off by the answer to its question",
         [](QmlHarness& h) {
             QTest::keyClick(h.window(), Qt::Key_Space);
             ASSERT_TRUE(QTest::qWaitFor([&] { return h.find(QStringLiteral("question"))->property("opened").toBool(); }, 60000));
             QTest::keyClick(h.window(), Qt::Key_Return);
         },
         "listingBack"},
        {"an official pet's Adopt gone once pressed, another after it",
         [](QmlHarness& h) {
             h.item(QStringLiteral("official"))->forceActiveFocus(Qt::TabFocusReason);
             QTest::keyClick(h.window(), Qt::Key_Space);
         },
         "tiko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(twoPages)) << harness.errors().toStdString();
        QQuickWindow* window = harness.window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        FocusReturn::setHome(harness.item(QStringLiteral("home")));
        QQuickItem* adopt = harness.item(QStringLiteral("adopt"));
        ASSERT_TRUE(adopt);
        adopt->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_EQ(window->activeFocusItem(), adopt);
        c.move(harness);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == harness.item(QString::fromLatin1(c.lands)); }, 60000))
            << "the focus is on " << describeFocus(window);
        // Looked at once the events of the move are over, it stays there, with its ring.
        bool reached = false;
        QMetaObject::invokeMethod(window, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 60000));
        EXPECT_EQ(window->activeFocusItem(), harness.item(QString::fromLatin1(c.lands))) << describeFocus(window);
        EXPECT_TRUE(window->activeFocusItem() && window->activeFocusItem()->property("visualFocus").toBool());
    }
    // Tab still stops on the buttons passed by, Back too.
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(twoPages)) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    harness.root()->setProperty("second", true);
    ASSERT_TRUE(harness.item(QStringLiteral("useful")));
    harness.item(QStringLiteral("useful"))->forceActiveFocus(Qt::TabFocusReason);
    for (const char* stop : {"deletePet", "placement", "back"}) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(window->activeFocusItem(), harness.item(QString::fromLatin1(stop))) << describeFocus(window);
    }
}
