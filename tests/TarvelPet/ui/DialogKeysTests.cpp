// Return and Enter in the app's dialogs: the focused button of the dialog, else its default
// button; nothing while the dialog is closed or its default is disabled; and a confirmation that
// throws something away answers Enter with Cancel.
#include "QmlHarness.h"
#include "UiProbes.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A page with a button behind a dialog holding two buttons; `pressed` names the last one pressed.
QByteArray dialogPage(const QByteArray& setUp)
{
    return R"(
        import QtQuick
        import QtQuick.Controls
        import TarvelPet
        Item {
            id: page
            width: 500; height: 300
            property string pressed
            DSButton { objectName: "behind"; text: "Behind"; onClicked: page.pressed = "behind" }
            Dialog {
                id: dialog
                objectName: "dialog"
                parent: Overlay.overlay
                modal: true
                width: 300
                footer: Row {
                    DSDialogKeys { objectName: "keys"; dialog: dialog; defaultButton: safe }
                    DSButton { id: safe; objectName: "safe"; text: "Cancel"; onClicked: page.pressed = "safe" }
                    DSButton { objectName: "other"; text: "Delete"; onClicked: page.pressed = "other" }
                }
            }
            function setUp() {
                )" + setUp + R"(
            }
        }
    )";
}

bool activate(QmlHarness& harness)
{
    harness.window()->requestActivate();
    return QTest::qWaitForWindowActive(harness.window());
}

bool waitOpened(QmlHarness& harness, const QString& name)
{
    QObject* dialog = harness.find(name);
    return dialog && QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 60000);
}

void focus(QmlHarness& harness, const QString& name)
{
    QQuickItem* item = harness.item(name);
    ASSERT_TRUE(item);
    item->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(item->hasActiveFocus());
}

} // namespace

TEST(DialogKeys, ReturnAndEnterPressTheFocusedButtonElseTheDefault)
{
    struct Case {
        const char* name;
        QByteArray setUp;     // run when the page is made
        const char* focused;  // the item given keyboard focus after the dialog opened, if any
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected; // what `pressed` reads afterwards
    };
    const Case cases[] = {
        {"Return, nothing focused", "dialog.open()", nullptr, Qt::Key_Return, Qt::NoModifier, "safe"},
        {"keypad Enter", "dialog.open()", nullptr, Qt::Key_Enter, Qt::KeypadModifier, "safe"},
        {"the focused button wins", "dialog.open()", "other", Qt::Key_Return, Qt::NoModifier, "other"},
        {"focus outside the dialog", "dialog.open()", "behind", Qt::Key_Return, Qt::NoModifier, "safe"},
        {"a disabled default", "safe.enabled = false; dialog.open()", nullptr, Qt::Key_Return, Qt::NoModifier, ""},
        {"a closed dialog", "", nullptr, Qt::Key_Return, Qt::NoModifier, ""},
        {"another key", "dialog.open()", nullptr, Qt::Key_A, Qt::NoModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(dialogPage(c.setUp))) << harness.errors().toStdString();
        ASSERT_TRUE(activate(harness));
        QMetaObject::invokeMethod(harness.root(), "setUp");
        if (!c.setUp.isEmpty()) {
            ASSERT_TRUE(waitOpened(harness, QStringLiteral("dialog")));
        }
        if (c.focused)
            focus(harness, QString::fromLatin1(c.focused));
        QTest::keyClick(harness.window(), c.key, c.modifiers);
        EXPECT_EQ(harness.root()->property("pressed").toString(), QString::fromLatin1(c.expected));
    }
}

// A confirmation that throws something away takes Enter as Cancel: it closes, nothing is deleted.
TEST(DialogKeys, DestructiveConfirmationsAnswerEnterWithCancel)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            id: page
            width: 600; height: 400
            property int confirmed: 0
            property int dismissed: 0
            DSDialog {
                id: confirmation
                objectName: "confirmation"
                title: "Delete Mochi?"
                confirmText: "Move to Trash"
                confirmKind: DSButton.Destructive
                shown: true
                onConfirmed: page.confirmed++
                onDismissed: { page.dismissed++; confirmation.shown = false }
            }
        }
    )")) << harness.errors().toStdString();
    ASSERT_TRUE(activate(harness));
    ASSERT_TRUE(waitOpened(harness, QStringLiteral("confirmation")));
    QTest::keyClick(harness.window(), Qt::Key_Return);
    EXPECT_EQ(harness.root()->property("confirmed").toInt(), 0);
    EXPECT_EQ(harness.root()->property("dismissed").toInt(), 1);
}
