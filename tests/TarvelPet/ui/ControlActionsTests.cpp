// The shared controls as a screen reader drives them: each answers its accessible action (Press,
// Toggle, Increase, Decrease) with what a click or a key does, carries its role and name, and a
// disabled control answers nothing.
#include "QmlHarness.h"
#include "UiProbes.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

QQuickItem* itemIn(QmlHarness& harness, const QString& name)
{
    return findItem(harness.window()->contentItem(), name);
}

// Does the action through the item's accessibility interface, as AT-SPI does; false when the
// item has no interface or does not offer the action.
bool doAction(QQuickItem* item, const QString& action)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    if (!accessible || !accessible->actionInterface()
        || !accessible->actionInterface()->actionNames().contains(action))
        return false;
    accessible->actionInterface()->doAction(action);
    return true;
}

bool click(QmlHarness& harness, QQuickItem* target)
{
    if (!target || !target->isVisible())
        return false;
    QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

// A page holding one control named "control" (or a part of it named `target`); `effect` counts
// what a user's use of it caused, `state` is what the test reads after each use.
struct Case {
    const char* name;
    const char* control;       // QML of the control, inside a page with `property int effect`
    const char* target;        // objectName of the item acted on
    const char* action;        // the accessible action
    QAccessible::Role role;
    const char* accessibleName;
    bool clickable = true;     // a pointer click at its centre does the same
};

QByteArray page(const char* control)
{
    return QByteArray(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            id: page
            objectName: "page"
            width: 600; height: 240
            color: DS.color.background
            property int effect: 0
            property var state
            )") + control + "\n}\n";
}

} // namespace

TEST(ControlActions, EachControlAnswersItsActionAsAClickDoes)
{
    const Case cases[] = {
        {.name = "button",
         .control = R"(DSButton { objectName: "control"; x: 20; y: 20; text: "Save"; onClicked: page.effect++ })",
         .target = "control", .action = "Press", .role = QAccessible::Button, .accessibleName = "Save"},
        {.name = "segment",
         .control = R"(Segmented { x: 20; y: 20; tabs: ["a", "b"]; selection: "a"
                                   title: tab => tab === "a" ? "Light" : "Dark"
                                   onActivated: tab => { if (tab === "b") page.effect++ } })",
         .target = "segment1", .action = "Press", .role = QAccessible::PageTab, .accessibleName = "Dark"},
        {.name = "preview tile",
         .control = R"(PreviewTile { objectName: "control"; x: 20; y: 20; title: "Snow"; onClicked: page.effect++ })",
         .target = "control", .action = "Press", .role = QAccessible::Button, .accessibleName = "Snow"},
        {.name = "switch",
         .control = R"(DSSwitch { objectName: "control"; x: 20; y: 20; text: "Share"
                                  onToggled: { page.effect++; page.state = checked } })",
         .target = "control", .action = "Toggle", .role = QAccessible::CheckBox, .accessibleName = "Share"},
        {.name = "slider",
         .control = R"(DSSlider { objectName: "control"; x: 20; y: 20; width: 200; from: 0; to: 10; stepSize: 1
                                  value: 5; onMoved: { page.effect++; page.state = value } })",
         .target = "control", .action = "Increase", .role = QAccessible::Slider, .accessibleName = "",
         .clickable = false},
        {.name = "picker",
         .control = R"(DSPicker { objectName: "control"; x: 20; y: 20; model: ["One", "Two"]
                                  popup.onOpened: page.effect++ })",
         .target = "control", .action = "Press", .role = QAccessible::ComboBox, .accessibleName = "One"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(page(c.control))) << harness.errors().toStdString();
        QObject* root = itemIn(harness, "page");
        QQuickItem* target = itemIn(harness, c.target);
        ASSERT_TRUE(root && target);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));

        ASSERT_TRUE(doAction(target, QString::fromUtf8(c.action)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("effect").toInt() == 1; }, 60000))
            << "the action did nothing";
        const QVariant byAction = root->property("state");
        if (!c.clickable)
            continue;
        if (QString::fromUtf8(c.name) == QLatin1String("picker")) // its list is open: a click would close it
            QMetaObject::invokeMethod(target->property("popup").value<QObject*>(), "close");
        ASSERT_TRUE(click(harness, target));
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("effect").toInt() == 2; }, 60000))
            << "a click did not do what the action did";
        if (QString::fromUtf8(c.name) == QLatin1String("switch")) {
            EXPECT_NE(root->property("state"), byAction) << "the second use turns the switch back";
        }
    }
}

TEST(ControlActions, TheSliderStepsBothWaysAndStopsAtItsEnds)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(DSSlider { objectName: "control"; x: 20; y: 20; width: 200
                                                     from: 0; to: 2; stepSize: 1; value: 1
                                                     onMoved: page.effect++ })")))
        << harness.errors().toStdString();
    QObject* root = itemIn(harness, "page");
    QQuickItem* slider = itemIn(harness, "control");
    ASSERT_TRUE(root && slider);
    struct Step {
        const char* action;
        double value;
        int moves; // a step at an end moves nothing and says nothing
    };
    for (const Step& s : {Step{"Increase", 2, 1}, Step{"Increase", 2, 1}, Step{"Decrease", 1, 2},
                          Step{"Decrease", 0, 3}, Step{"Decrease", 0, 3}}) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(doAction(slider, QString::fromUtf8(s.action)));
        EXPECT_EQ(slider->property("value").toDouble(), s.value);
        EXPECT_EQ(root->property("effect").toInt(), s.moves);
    }
}

// A screen reader reads the slider's value and its range, and a value it sets is kept in range.
TEST(ControlActions, TheSliderTellsItsValueAndRange)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(DSSlider { objectName: "control"; x: 20; y: 20; width: 200
                                                     from: 2; to: 12; stepSize: 2; value: 6 })")))
        << harness.errors().toStdString();
    QQuickItem* slider = itemIn(harness, "control");
    ASSERT_TRUE(slider);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toDouble(), 6);
    EXPECT_EQ(value->minimumValue().toDouble(), 2);
    EXPECT_EQ(value->maximumValue().toDouble(), 12);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 2);
    ASSERT_TRUE(doAction(slider, QStringLiteral("Increase")));
    EXPECT_EQ(value->currentValue().toDouble(), 8);
}

TEST(ControlActions, ADisabledControlAnswersNothing)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(
        Column {
            DSButton { objectName: "button"; text: "Save"; enabled: false; onClicked: page.effect++ }
            DSSwitch { objectName: "switch"; text: "Share"; enabled: false; onToggled: page.effect++ }
            PreviewTile { objectName: "tile"; title: "Snow"; enabled: false; onClicked: page.effect++ }
        })")))
        << harness.errors().toStdString();
    QObject* root = itemIn(harness, "page");
    ASSERT_TRUE(root);
    for (const char* name : {"button", "switch", "tile"}) {
        SCOPED_TRACE(name);
        QQuickItem* item = itemIn(harness, QString::fromUtf8(name));
        ASSERT_TRUE(item);
        doAction(item, QStringLiteral("Press"));
        doAction(item, QStringLiteral("Toggle"));
    }
    QTest::qWait(50); // nothing is expected to arrive; a queued effect would land within this
    EXPECT_EQ(root->property("effect").toInt(), 0);
    EXPECT_FALSE(itemIn(harness, "switch")->property("checked").toBool());
}

TEST(ControlActions, TheFoldedTileRowsMoreAndShowFewerAnswerPressAndKeys)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(
        DSTileRow {
            objectName: "control"
            width: 300; tileWidth: 72; tileHeight: 48
            items: [0, 1, 2, 3, 4, 5, 6, 7]
            selectedIndex: 0
            tile: PreviewTile { required property var modelData; title: "Tile " + modelData }
        })")))
        << harness.errors().toStdString();
    QQuickItem* row = itemIn(harness, "control");
    QQuickItem* more = itemIn(harness, "tileRowMore");
    QQuickItem* fewer = itemIn(harness, "tileRowShowFewer");
    ASSERT_TRUE(row && more && fewer);
    ASSERT_TRUE(more->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(more)->text(QAccessible::Name), QStringLiteral("More"));

    ASSERT_TRUE(doAction(more, QStringLiteral("Press")));
    EXPECT_TRUE(row->property("expanded").toBool());
    ASSERT_TRUE(fewer->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(fewer)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(fewer)->text(QAccessible::Name), QStringLiteral("Show Fewer"));
    ASSERT_TRUE(doAction(fewer, QStringLiteral("Press")));
    EXPECT_FALSE(row->property("expanded").toBool());

    // By keyboard: both take the focus with Tab and act on Return or Space.
    EXPECT_TRUE(more->activeFocusOnTab());
    more->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(harness.window(), Qt::Key_Return);
    EXPECT_TRUE(row->property("expanded").toBool());
    EXPECT_TRUE(fewer->activeFocusOnTab());
    fewer->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(harness.window(), Qt::Key_Space);
    EXPECT_FALSE(row->property("expanded").toBool());
}

// The items of a pop-up menu as a screen reader chooses them: Press (or Toggle on a checkable one)
// does what a click does, once, and closes the menu; a disabled item and a submenu's title answer
// Press with nothing triggered.
TEST(ControlActions, MenuItemsAnswerPressAsAClickDoes)
{
    struct MenuCase {
        const char* name;
        const char* item;      // objectName of the item acted on
        const char* action;
        int effect;            // what page.effect holds afterwards
        bool closes;           // the menu closes
        bool checkedAfter;     // the checkable item's state afterwards
    };
    const MenuCase cases[] = {
        {"plain item", "plain", "Press", 1, true, false},
        {"checkable item", "checkable", "Press", 10, true, true},
        {"checkable item toggled", "checkable", "Toggle", 10, true, true},
        {"disabled item", "disabled", "Press", 0, false, false},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(QByteArray("import QtQuick.Controls\n") + page(R"(
            Menu {
                id: menu
                objectName: "menu"
                MenuItem { objectName: "plain"; text: "Delete…"; onTriggered: page.effect += 1 }
                MenuItem { objectName: "checkable"; text: "Large"; checkable: true; onTriggered: page.effect += 10 }
                MenuItem { objectName: "disabled"; text: "Export"; enabled: false; onTriggered: page.effect += 100 }
            })")))
            << harness.errors().toStdString();
        QObject* root = itemIn(harness, "page");
        QObject* menu = harness.find(QStringLiteral("menu"));
        ASSERT_TRUE(root && menu);
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
        QQuickItem* target = nullptr;
        for (int i = 0; i < 3 && !target; ++i) {
            QQuickItem* candidate = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, candidate), Q_ARG(int, i));
            if (candidate && candidate->objectName() == QLatin1String(c.item))
                target = candidate;
        }
        ASSERT_TRUE(target);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::MenuItem);
        ASSERT_TRUE(accessible->actionInterface());
        const QStringList offered = accessible->actionInterface()->actionNames();
        EXPECT_TRUE(offered.contains(QStringLiteral("Press"))) << offered.join(u',').toStdString();

        accessible->actionInterface()->doAction(QString::fromUtf8(c.action));
        // The call answers before the item acts: what it does may open a modal dialog, whose own
        // loop would otherwise hold the screen reader's call until the dialog closes.
        EXPECT_EQ(root->property("effect").toInt(), 0) << "acted within the screen reader's call";
        QCoreApplication::processEvents();
        if (c.closes)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 60000)) << "the menu stayed open";
        else
            EXPECT_TRUE(menu->property("visible").toBool());
        EXPECT_EQ(root->property("effect").toInt(), c.effect);
        EXPECT_EQ(target->property("checked").toBool(), c.checkedAfter);
    }
}

// A value a screen reader sets on the slider reaches the page as a move of the user's (the page
// keeps it), stays in range, keeps the page's binding of the value, and a disabled slider or a
// value that is no number changes nothing.
TEST(ControlActions, TheSliderTakesAValueAScreenReaderSets)
{
    struct SetCase {
        const char* name;
        QVariant wanted;
        double value;   // the slider's value afterwards
        int moves;      // moves the page heard of
        bool enabled = true;
    };
    const SetCase cases[] = {
        {"inside the range", 7.5, 7.5, 1},
        {"above the range", 40, 12, 1},
        {"below the range", -3, 2, 1},
        {"the same value", 6, 6, 0},
        {"not a number", QStringLiteral("seven"), 6, 0},
        {"disabled", 8, 6, 0, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(page(QStringLiteral(R"(
            property real kept: 6
            DSSlider { objectName: "control"; x: 20; y: 20; width: 200; from: 2; to: 12; stepSize: 2
                       enabled: %1
                       value: page.kept
                       Accessible.name: "Personality"
                       onMoved: { page.effect++; page.kept = value } })").arg(c.enabled ? "true" : "false").toUtf8().constData())))
            << harness.errors().toStdString();
        QObject* root = itemIn(harness, "page");
        QQuickItem* slider = itemIn(harness, "control");
        ASSERT_TRUE(root && slider);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Slider);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Personality"));
        EXPECT_EQ(accessible->state().disabled, !c.enabled);
        QAccessibleValueInterface* value = accessible->valueInterface();
        ASSERT_TRUE(value);
        value->setCurrentValue(c.wanted);
        EXPECT_EQ(slider->property("value").toDouble(), c.value);
        EXPECT_EQ(value->currentValue().toDouble(), c.value);
        EXPECT_EQ(root->property("effect").toInt(), c.moves);
        EXPECT_EQ(root->property("kept").toDouble(), c.value) << "the page did not keep the value";

        // The page's own value still leads the slider.
        root->setProperty("kept", 4);
        EXPECT_EQ(slider->property("value").toDouble(), 4) << "setting the value undid the page's binding";
    }
}

// The slider's accessible place: inside its window's tree (a child of its accessible parent, at
// its place on the screen), focusable, taking the focus through SetFocus.
TEST(ControlActions, TheSliderSitsInTheTreeAndTakesTheFocus)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(
        Column {
            objectName: "column"
            Accessible.role: Accessible.Grouping
            Accessible.name: "Temperament"
            x: 10; y: 30
            DSButton { text: "Quiet" }
            DSSlider { objectName: "control"; width: 200; Accessible.name: "Personality" }
        })")))
        << harness.errors().toStdString();
    QQuickItem* slider = itemIn(harness, "control");
    QQuickItem* column = itemIn(harness, "column");
    ASSERT_TRUE(slider && column);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_TRUE(accessible);
    QAccessibleInterface* parent = accessible->parent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->object(), column);
    const int index = parent->indexOfChild(accessible);
    ASSERT_GE(index, 0);
    EXPECT_EQ(parent->child(index), accessible);
    const QPoint topLeft = harness.window()->mapToGlobal(slider->mapToScene(QPointF(0, 0)).toPoint());
    EXPECT_EQ(accessible->rect(), QRect(topLeft, QSize(int(slider->width()), int(slider->height()))));
    EXPECT_EQ(accessible->window(), harness.window());
    EXPECT_TRUE(accessible->state().focusable);
    EXPECT_FALSE(accessible->state().focused);
    ASSERT_TRUE(doAction(slider, QStringLiteral("SetFocus")));
    EXPECT_TRUE(slider->hasActiveFocus());
    EXPECT_TRUE(accessible->state().focused);
}

// A dimmed button reads as disabled, with what it waits for as its description; the same button
// enabled reads as enabled and says nothing more. Unnamed scroll and progress bars get a name and
// tell their value.
TEST(ControlActions, StatesAndNamesAScreenReaderGets)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(page(R"(
        Column {
            DSButton { id: waiting; objectName: "waiting"; text: "Send Code"; enabled: false; missing: "Type your email address first." }
            DSButton { objectName: "ready"; text: "Send Code"; missing: "Type your email address first." }
            DSButtonNote { objectName: "note"; button: waiting }
            ScrollBar { objectName: "scroll"; orientation: Qt.Vertical; size: 0.25; position: 0.5; height: 100 }
            ProgressBar { objectName: "progress"; from: 0; to: 10; value: 4 }
        })").replace("import TarvelPet", "import TarvelPet\nimport QtQuick.Controls")))
        << harness.errors().toStdString();
    struct Case {
        const char* name;
        QAccessible::Role role;
        bool disabled;
        const char* accessibleName;
        const char* description;
    };
    const Case cases[] = {
        {"waiting", QAccessible::Button, true, "Send Code", "Type your email address first."},
        {"ready", QAccessible::Button, false, "Send Code", ""},
        {"scroll", QAccessible::ScrollBar, false, "Scroll up and down", ""},
        {"progress", QAccessible::ProgressBar, false, "Progress", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* item = itemIn(harness, QString::fromUtf8(c.name));
        ASSERT_TRUE(item);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), c.role);
        EXPECT_EQ(bool(accessible->state().disabled), c.disabled);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.accessibleName));
        EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromUtf8(c.description));
    }
    // The note beside the dimmed button says the same on screen.
    QQuickItem* note = itemIn(harness, "note");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Type your email address first."));
    // The bars' values and ranges.
    QAccessibleValueInterface* scroll = QAccessible::queryAccessibleInterface(itemIn(harness, "scroll"))->valueInterface();
    ASSERT_TRUE(scroll);
    EXPECT_DOUBLE_EQ(scroll->currentValue().toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(scroll->maximumValue().toDouble(), 0.75);
    QAccessibleValueInterface* progress = QAccessible::queryAccessibleInterface(itemIn(harness, "progress"))->valueInterface();
    ASSERT_TRUE(progress);
    EXPECT_DOUBLE_EQ(progress->currentValue().toDouble(), 4);
    EXPECT_DOUBLE_EQ(progress->maximumValue().toDouble(), 10);
}
