// The keyboard probe the page tests share (UiProbes::tabOrderProblems) on small layouts whose
// faults are known: it passes a sound layout and names each fault of the others.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

bool loadProbeLayout(QmlHarness& harness, const QByteArray& body)
{
    registerIconProvider(harness.engine());
    // The layout lies in a part of the window of its own, and a button after it takes the focus
    // that leaves it.
    return harness.loadText("import QtQuick\nimport QtQuick.Controls\nimport TarvelPet\nRectangle {\n width: 500; height: 300\n"
                            " color: DS.color.background\n Item { objectName: \"probed\"; x: 10; y: 10; width: 480; height: 240\n"
                            + body + "\n }\n DSButton { x: 10; y: 260; text: \"After\" }\n}\n");
}

} // namespace

TEST(KeyboardProbe, NamesEachFaultOfTheTabOrder)
{
    struct Case {
        const char* name;
        const char* qml;
        // A piece of the one problem expected; none when the layout is sound.
        const char* problem;
    };
    const Case cases[] = {
        {"a row, then a button below", R"(
            Row { x: 10; y: 10; spacing: 8
                  DSButton { text: "One" } DSButton { text: "Two" } DSButton { text: "Three" } }
            DSButton { x: 10; y: 80; text: "Four" })",
         nullptr},
        {"a row whose last item comes first", R"(
            DSButton { x: 10; y: 10; text: "Left" }
            DSButton { x: 300; y: 10; text: "Right" }
            DSButton { x: 150; y: 10; text: "Middle" })",
         "Tab goes from Button \"Right\" at 310,20 back to Button \"Middle\""},
        {"a lower button before an upper one", R"(
            DSButton { x: 10; y: 10; text: "Top" }
            DSButton { x: 10; y: 120; text: "Bottom" }
            DSButton { x: 10; y: 60; text: "Between" })",
         "Tab goes from Button \"Bottom\" at 20,130 back to Button \"Between\""},
        {"a button Tab cannot reach", R"(
            DSButton { x: 10; y: 10; text: "Reached" }
            Rectangle { x: 10; y: 80; width: 60; height: 30
                        Accessible.role: Accessible.Button; Accessible.name: "Unreached" })",
         "Tab never reaches Button \"Unreached\""},
        {"a button scrolled away without following the focus", R"(
            Flickable { x: 10; y: 10; width: 300; height: 60; clip: true; contentHeight: 600
                DSButton { y: 0; text: "Top" }
                DSButton { y: 500; text: "Far" } })",
         "Tab lands on Button \"Far\" at 20,520, which is clipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(loadProbeLayout(harness, c.qml)) << harness.errors().toStdString();
        QQuickItem* probed = harness.item(QStringLiteral("probed"));
        ASSERT_TRUE(probed);
        const QStringList problems = UiProbes::tabOrderProblems(harness.window(), probed);
        const std::string all = problems.join(QStringLiteral("\n")).toStdString();
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << all;
            continue;
        }
        ASSERT_FALSE(problems.isEmpty());
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
    }
}

// The reading probe (UiProbes::unreadTexts) lists the shown texts a screen reader cannot reach and
// none that it reads: a text of its own in the tree, one inside a named control that speaks for
// it, or one a component hides from readers as decoration.
TEST(KeyboardProbe, ListsTheTextsAScreenReaderCannotRead)
{
    struct Case {
        const char* name;
        const char* qml;
        // The texts expected in the list, in order.
        QStringList unread;
    };
    const Case cases[] = {
        {"a plain text", R"(Text { text: "Hello there" })", {QStringLiteral("Hello there")}},
        {"a static text named by its words",
         R"(Text { text: "Hello there"; Accessible.role: Accessible.StaticText; Accessible.name: text })", {}},
        {"a heading without a name", R"(Text { text: "Title"; Accessible.role: Accessible.Heading })",
         {QStringLiteral("Title")}},
        {"the label inside a named button", R"(DSButton { text: "Copy" })", {}},
        {"a text in a named group, which only names its contents",
         R"(Column { Accessible.role: Accessible.Grouping; Accessible.name: "Nori"
                     Text { text: "Nori" } Text { text: "Cat"; Accessible.role: Accessible.StaticText; Accessible.name: text } })",
         {QStringLiteral("Nori")}},
        {"an avatar's initial, hidden as decoration", R"(Avatar { name: "Mia"; size: 40 })", {}},
        {"a text hidden by its own flag", R"(Text { text: "·"; Accessible.ignored: true })", {}},
        {"a hidden text and an empty one",
         R"(Column { Text { text: "Gone"; visible: false } Text { text: "  " } Text { text: "Faded"; opacity: 0 } })", {}},
        {"a read-only text edit, one named by its words, and a field",
         R"(Column { TextEdit { text: "Or type CAT42"; readOnly: true }
                     TextEdit { text: "CAT42"; readOnly: true; Accessible.role: Accessible.StaticText; Accessible.name: text }
                     TextInput { text: "typed"; width: 80 } })",
         {QStringLiteral("Or type CAT42")}},
        {"a plain text beside a decoration",
         R"(Row { Item { Accessible.ignored: true; width: 20; height: 20; Text { text: "M" } } Text { text: "Mia" } })",
         {QStringLiteral("Mia")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(loadProbeLayout(harness, c.qml)) << harness.errors().toStdString();
        QQuickItem* probed = harness.item(QStringLiteral("probed"));
        ASSERT_TRUE(probed);
        const QStringList unread = UiProbes::unreadTexts(harness.window(), probed);
        QStringList texts;
        for (const QString& line : unread)
            texts << line.section(u'"', 1, 1);
        EXPECT_EQ(texts, c.unread) << unread.join(QStringLiteral("; ")).toStdString();
    }
}

// UiProbes::spokenTwice names what an element inside a control says again of the control's own
// name or description, and nothing when the inner element is hidden or says something else.
TEST(KeyboardProbe, NamesWhatAControlsInnerTextSaysAgain)
{
    struct Case {
        const char* name;
        const char* inner;
        QStringList twice;
    };
    const Case cases[] = {
        {"the description said again", R"(Text { text: "2 pets"; Accessible.role: Accessible.StaticText; Accessible.name: text })",
         {QStringLiteral("2 pets")}},
        {"the name said again", R"(Text { text: "Mia"; Accessible.role: Accessible.StaticText; Accessible.name: text })",
         {QStringLiteral("Mia")}},
        {"the inner text hidden", R"(Text { text: "2 pets"; Accessible.role: Accessible.StaticText; Accessible.name: text
                                             Accessible.ignored: true })", {}},
        {"something else", R"(Text { text: "Away"; Accessible.role: Accessible.StaticText; Accessible.name: text })", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(loadProbeLayout(harness, QByteArray(R"(Rectangle { objectName: "control"; width: 200; height: 40
            Accessible.role: Accessible.Button; Accessible.name: "Mia"; Accessible.description: "2 pets"
            )") + c.inner + "\n}"))
            << harness.errors().toStdString();
        QQuickItem* control = harness.item(QStringLiteral("control"));
        ASSERT_TRUE(control);
        EXPECT_EQ(UiProbes::spokenTwice(QAccessible::queryAccessibleInterface(control)).join(u'|'), c.twice.join(u'|'));
    }
}

// The stop probe (UiProbes::tabStopProblems) passes stops that a screen reader names and that draw
// the focus ring (a button's ring, a field's outline turned to the focus colour), and names each
// stop without a ring, without a name, or that is no control at all.
TEST(KeyboardProbe, NamesEachStopWithoutANameOrARing)
{
    struct Case {
        const char* name;
        const char* qml;
        // A piece of the one problem expected; none when every stop is sound.
        const char* problem;
    };
    const Case cases[] = {
        {"buttons and a field", R"(
            Row { x: 10; y: 10; spacing: 12
                  DSButton { text: "One" } DSButton { text: "Two"; kind: DSButton.Secondary }
                  DSFormField { width: 120; Accessible.name: "Code" } })",
         nullptr},
        {"a button that draws no ring", R"(
            DSButton { x: 10; y: 10; text: "Ringed" }
            AbstractButton { x: 10; y: 60; width: 80; height: 28; text: "Bare"; focusPolicy: Qt.TabFocus
                             Accessible.role: Accessible.Button; Accessible.name: text
                             contentItem: Text { text: "Bare" } })",
         "Button \"Bare\" at 20,70, which draws no focus ring"},
        {"a ringed button without a name", R"(
            AbstractButton { id: nameless; x: 10; y: 10; width: 80; height: 28; focusPolicy: Qt.TabFocus
                             Accessible.role: Accessible.Button
                             background: Rectangle { color: DS.color.surface
                                 DSFocusRing { shown: nameless.visualFocus } } })",
         "which has no name"},
        {"a ringed panel that takes the focus", R"(
            DSButton { x: 10; y: 10; text: "Ringed" }
            Rectangle { id: panel; x: 10; y: 60; width: 80; height: 28; color: DS.color.surface; activeFocusOnTab: true
                        DSFocusRing { shown: panel.activeFocus } })",
         "which a screen reader hears as no control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(loadProbeLayout(harness, c.qml)) << harness.errors().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        QQuickItem* probed = harness.item(QStringLiteral("probed"));
        ASSERT_TRUE(probed);
        const QStringList problems = UiProbes::tabStopProblems(harness.window(), probed, UiProbes::token(ds::ColorToken::focus, false));
        const std::string all = problems.join(QStringLiteral("\n")).toStdString();
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << all;
            continue;
        }
        ASSERT_EQ(problems.size(), 1) << all;
        EXPECT_NE(all.find(c.problem), std::string::npos) << all;
    }
}
