// Screen readers hear every pop-up as a dialog named as a person would call it: PopupName on any
// kind of pop-up, following its name, and the app's own pop-ups that no page test opens.
#include "QmlHarness.h"
#include "UiProbes.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool popupNameOpened(QObject* popup)
{
    return popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 60000);
}

} // namespace

// A Popup, a Dialog and a Drawer are named alike, and the name follows the one PopupName is given.
TEST(PopupName, NamesEveryKindOfPopUpAndFollowsTheName)
{
    for (const char* kind : {"Popup", "Dialog", "Drawer"}) {
        SCOPED_TRACE(kind);
        QmlHarness harness;
        const QByteArray qml = QByteArray(R"(
            import QtQuick
            import QtQuick.Controls
            import TarvelPet
            Item {
                id: page
                width: 400; height: 300
                property string said: "Rename the pet?"
                )") + kind + R"( {
                    id: popup
                    objectName: "popup"
                    width: 200; height: 100
                    PopupName { popup: popup; name: page.said }
                }
            }
        )";
        ASSERT_TRUE(harness.loadText(qml)) << harness.errors().toStdString();
        QObject* popup = harness.find(QStringLiteral("popup"));
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(popupNameOpened(popup));
        EXPECT_TRUE(UiProbes::namedDialog(popup, QStringLiteral("Rename the pet?")));
        harness.root()->setProperty("said", QStringLiteral("Rename Miso?"));
        EXPECT_TRUE(UiProbes::namedDialog(popup, QStringLiteral("Rename Miso?")));
    }
}

// The app's own pop-ups that no page opens in a test: each is a dialog named by its question or by
// what it picks; a picker's options are a list box named as the picker is.
TEST(PopupName, TheAppsPopUpsAreNamed)
{
    // The opener's method `how` opens the pop-up named `popup`; without a name, the opener's own
    // `popup` (built when first asked for) is opened.
    struct Case {
        const char* qml;
        const char* opener;
        const char* how;
        const char* popup;
        const char* name;
        bool list;
    };
    const Case cases[] = {
        {R"(DSPicker { objectName: "picker"; model: ["English", "Deutsch"]; Accessible.name: "Language" })", "picker",
         nullptr, nullptr, "Language", true},
        {R"(DayPicker { objectName: "field"; Accessible.name: "Born"; date: new Date(2024, 2, 1); last: new Date(2026, 4, 4) })",
         "field", "clicked", "dayPickerPopup", "Born", false},
        {R"(ReportDialog {})", "reportDialog", "open", "reportDialog", "Report this?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        QmlHarness harness;
        const QByteArray qml = QByteArray("import QtQuick\nimport TarvelPet\nItem { width: 500; height: 500\n") + c.qml
                               + "\n}";
        ASSERT_TRUE(harness.loadText(qml)) << harness.errors().toStdString();
        QObject* opener = harness.find(QString::fromLatin1(c.opener));
        ASSERT_TRUE(opener);
        QObject* popup =
            c.popup ? harness.find(QString::fromLatin1(c.popup)) : opener->property("popup").value<QObject*>();
        ASSERT_TRUE(popup);
        QMetaObject::invokeMethod(c.how ? opener : popup, c.how ? c.how : "open");
        ASSERT_TRUE(popupNameOpened(popup));
        EXPECT_TRUE(UiProbes::namedDialog(popup, QString::fromUtf8(c.name)));
        if (c.list) {
            QAccessibleInterface* list =
                QAccessible::queryAccessibleInterface(popup->property("contentItem").value<QQuickItem*>());
            ASSERT_TRUE(list);
            EXPECT_EQ(list->role(), QAccessible::List);
            EXPECT_EQ(list->text(QAccessible::Name), QString::fromUtf8(c.name));
        }
    }
}
