// Return and Enter as the app's windows take them: a focused push button is pressed by either key
// as by Space (a check box is not); a screen's own Return action (DSReturnKey) runs only while the
// screen shows, and yields to a focused text field, a focused button and focus outside the screen.
#include "QmlHarness.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A screen with its Return action, a field, a button and a check box, beside a "prompt" field
// outside the screen; `log` lists what ran, in order.
const QByteArray page = R"(
    import QtQuick
    import QtQuick.Controls
    import TarvelPet
    Item {
        id: page
        width: 500; height: 400
        property var log: []
        function note(what) { log = log.concat([what]) }
        Item {
            id: holder
            objectName: "holder"
            width: 500; height: 300
            Item {
                id: screen
                objectName: "screen"
                anchors.fill: parent
                DSReturnKey { objectName: "keys"; onActivated: page.note("action") }
                Column {
                    TextField { objectName: "field"; onAccepted: page.note("field") }
                    DSButton { objectName: "button"; text: "Button"; onClicked: page.note("button") }
                    CheckBox { objectName: "check"; text: "Check"; onToggled: page.note("check") }
                }
            }
        }
        TextField { objectName: "prompt"; y: 320; onAccepted: page.note("prompt") }
    }
)";

} // namespace

TEST(ReturnKeys, TheFocusedControlOrTheShownScreenTakesTheKey)
{
    struct Case {
        const char* name;
        const char* focused; // the item given the focus; none: the window's own
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool screenShown;
        bool actionEnabled;
        QStringList ran;
    };
    const Case cases[] = {
        {"nothing focused", nullptr, Qt::Key_Return, Qt::NoModifier, true, true, {"action"}},
        {"keypad Enter, nothing focused", nullptr, Qt::Key_Enter, Qt::KeypadModifier, true, true, {"action"}},
        {"focus on the screen itself", "screen", Qt::Key_Return, Qt::NoModifier, true, true, {"action"}},
        {"the screen's field does its job", "field", Qt::Key_Return, Qt::NoModifier, true, true, {"field"}},
        {"a field outside the screen does its job", "prompt", Qt::Key_Return, Qt::NoModifier, true, true, {"prompt"}},
        {"Return presses a focused button", "button", Qt::Key_Return, Qt::NoModifier, true, true, {"button"}},
        {"Enter presses a focused button", "button", Qt::Key_Enter, Qt::KeypadModifier, true, true, {"button"}},
        {"Space still presses it", "button", Qt::Key_Space, Qt::NoModifier, true, true, {"button"}},
        {"Ctrl+Return is no press", "button", Qt::Key_Return, Qt::ControlModifier, true, true, {}},
        {"a check box keeps Space alone", "check", Qt::Key_Return, Qt::NoModifier, true, true, {"action"}},
        {"the screen hidden, nothing focused", nullptr, Qt::Key_Return, Qt::NoModifier, false, true, {}},
        {"the screen hidden, a field outside focused", "prompt", Qt::Key_Return, Qt::NoModifier, false, true, {"prompt"}},
        {"the action turned off", nullptr, Qt::Key_Return, Qt::NoModifier, true, false, {}},
        {"the action turned off, a button focused", "button", Qt::Key_Return, Qt::NoModifier, true, false, {"button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(page)) << harness.errors().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        harness.item(QStringLiteral("holder"))->setVisible(c.screenShown);
        harness.item(QStringLiteral("keys"))->setEnabled(c.actionEnabled);
        if (c.focused) {
            QQuickItem* item = harness.item(QString::fromLatin1(c.focused));
            item->forceActiveFocus(Qt::TabFocusReason);
            ASSERT_TRUE(item->hasActiveFocus());
        } else {
            harness.window()->contentItem()->forceActiveFocus();
        }
        QTest::keyClick(harness.window(), c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(harness.root()->property("log").toStringList(), c.ran);
    }
}

// A screen's Return action names what the screen names: inside a component made in the screen, its
// handler reaches the screen by its id (`screen`, as the Studio's screens call themselves), not a
// property of the helper that happens to share the name (Return on "Choose Training" once called
// a method of nothing there).
TEST(ReturnKeys, TheActionReadsTheScreensOwnNames)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            id: screen
            width: 300; height: 200
            property int started: 0
            property QtObject store: QtObject { function start() { screen.started++ } }
            Loader {
                anchors.fill: parent
                sourceComponent: Component {
                    Item { DSReturnKey { objectName: "keys"; onActivated: screen.store.start() } }
                }
            }
        }
    )")) << harness.errors().toStdString();
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    harness.window()->contentItem()->forceActiveFocus();
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.root()->property("started").toInt(), 1);
}
