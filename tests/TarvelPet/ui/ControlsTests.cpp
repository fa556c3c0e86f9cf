// The shared controls as a user sees them: buttons by kind, state and size, the form field, the
// segmented control and the note bar, rendered offscreen and checked by their object tree and by
// pixels, in light and dark. The gallery test writes PNGs into the build folder.
#include "QmlHarness.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "platform/AccessibilityDisplay.h"
#include "ui/ControlSize.h"
#include "ui/DS.h"
#include "world/MyPieceModel.h"
#include "base/Note.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <cmath>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace UiProbes;

QString shotPath(const QString& name)
{
    return UiProbes::shotPath(QStringLiteral("control-shots"), name);
}






// A button alone on the window background, 20 px in from the top-left corner.
QByteArray oneButton(const char* kind, const char* extra = "")
{
    return QByteArray(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 200; height: 80
            color: DS.color.background
            DSButton { objectName: "button"; x: 20; y: 20; text: "Save"; kind: DSButton.)")
        + kind + "; " + extra + " }\n}\n";
}


QQuickItem* controlsItemIn(QmlHarness& harness, const QString& name)
{
    return findItem(harness.window()->contentItem(), name);
}

bool click(QmlHarness& harness, const QString& name)
{
    QQuickItem* target = controlsItemIn(harness, name);
    if (!target || !target->isVisible())
        return false;
    QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

struct Appearance {
    Appearance(bool dark, bool reduceMotion = false)
    {
        DS::shared().setDark(dark);
        AccessibilityDisplay::shared().setReduceMotion(reduceMotion);
    }
    ~Appearance()
    {
        DS::shared().setDark(false);
        AccessibilityDisplay::shared().setReduceMotion(false);
    }
};

} // namespace

TEST(ControlSize, ButtonMetricsBySize)
{
    struct Case {
        ControlSize::Size size;
        ControlSize::ButtonMetrics metrics;
        double field;
    };
    const Case cases[] = {
        {ControlSize::Mini, {24, 8, 12}, 32},
        {ControlSize::Small, {24, 8, 12}, 32},
        {ControlSize::Regular, {28, 12, 14}, 32},
        {ControlSize::Large, {32, 12, 16}, 32},
        {ControlSize::ExtraLarge, {40, 12, 20}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.size));
        EXPECT_EQ(ControlSize::buttonMetrics(c.size), c.metrics);
        EXPECT_EQ(ControlSize::fieldHeight(c.size), c.field);
    }
}

// A container's size reaches buttons nested below it, the nearest container wins, and changes of
// the size or of the parent chain after creation are followed.
TEST(ControlSize, FoundThroughTheParents)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Item {
            width: 300; height: 200
            Item {
                objectName: "outer"
                ControlSize.size: ControlSize.Large
                Column {
                    DSButton { objectName: "deep"; text: "A" }
                    Item {
                        objectName: "inner"
                        ControlSize.size: ControlSize.Small
                        DSButton { objectName: "innerButton"; text: "B" }
                    }
                }
            }
            DSButton { objectName: "free"; text: "C" }
        }
    )")) << harness.errors().toStdString();
    QQuickItem* deep = controlsItemIn(harness, "deep");
    QQuickItem* inner = controlsItemIn(harness, "innerButton");
    QQuickItem* free = controlsItemIn(harness, "free");
    ASSERT_TRUE(deep && inner && free);
    EXPECT_EQ(deep->height(), 32);
    EXPECT_EQ(inner->height(), 24);
    EXPECT_EQ(free->height(), 28);

    // The outer container grows: the deep button follows, the inner one keeps its own size.
    auto* outer = qobject_cast<ControlSizeAttached*>(qmlAttachedPropertiesObject<ControlSize>(controlsItemIn(harness, "outer"), false));
    ASSERT_TRUE(outer);
    outer->setSize(ControlSize::ExtraLarge);
    EXPECT_EQ(deep->height(), 40);
    EXPECT_EQ(inner->height(), 24);

    // Moved into the outer container, the free button takes its size; taken out again, regular.
    free->setParentItem(controlsItemIn(harness, "outer"));
    EXPECT_EQ(free->height(), 40);
    free->setParentItem(controlsItemIn(harness, "outer")->parentItem());
    EXPECT_EQ(free->height(), 28);
    outer->resetSize();
    EXPECT_EQ(deep->height(), 28);
}

// Fill, border and label by kind and state, light and dark, as drawn: a probe 5 px inside the
// left edge at mid height (clear of the label and of the border), and one on the edge column.
TEST(DSButtonLook, FillsByKindAndState)
{
    using T = ds::ColorToken;
    enum class State { rest, hover, pressed, hoverPressed, disabled };
    struct Case {
        const char* name;
        const char* kind;
        State state;
        std::optional<T> fill; // nothing: clear
        std::optional<T> border;
        T label;
    };
    const Case cases[] = {
        {"primary rest", "Primary", State::rest, T::accentFill, {}, T::onAccent},
        {"primary hover", "Primary", State::hover, T::accentFillHover, {}, T::onAccent},
        {"primary pressed", "Primary", State::pressed, T::accentFillPressed, {}, T::onAccent},
        {"primary hovered and pressed", "Primary", State::hoverPressed, T::accentFillPressed, {}, T::onAccent},
        {"primary disabled", "Primary", State::disabled, T::accentFill, {}, T::onAccent},
        {"secondary rest", "Secondary", State::rest, T::surface, T::border, T::text},
        {"secondary hover", "Secondary", State::hover, T::surface, T::borderStrong, T::text},
        {"secondary pressed", "Secondary", State::pressed, T::surface, T::borderStrong, T::text},
        {"secondary disabled", "Secondary", State::disabled, T::surface, T::border, T::text},
        {"ghost rest", "Ghost", State::rest, {}, {}, T::text},
        {"ghost hover", "Ghost", State::hover, T::hover, {}, T::text},
        {"ghost pressed", "Ghost", State::pressed, T::pressed, {}, T::text},
        {"destructive rest", "Destructive", State::rest, {}, {}, T::danger},
        {"destructive hover", "Destructive", State::hover, T::dangerSoft, {}, T::danger},
        {"destructive pressed", "Destructive", State::pressed, T::dangerSoft, {}, T::danger},
        {"destructive disabled", "Destructive", State::disabled, {}, {}, T::danger},
    };
    for (const bool dark : {false, true}) {
        Appearance appearance(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(oneButton(c.kind, c.state == State::disabled ? "enabled: false" : "")))
                << harness.errors().toStdString();
            QQuickItem* button = controlsItemIn(harness, "button");
            ASSERT_TRUE(button);
            const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            if (c.state == State::hover || c.state == State::hoverPressed) {
                QTest::mouseMove(harness.window(), QPoint(2, 2)); // enter from outside the button
                QTest::mouseMove(harness.window(), centre);
                // The hover fade run to its end (the look's hoverAmount at 1).
                QObject* look = nullptr;
                for (QObject* child : button->children())
                    if (child->property("hoverAmount").isValid())
                        look = child;
                ASSERT_TRUE(look);
                ASSERT_TRUE(QTest::qWaitFor([&] { return look->property("hoverAmount").toDouble() == 1; }, 60000))
                    << "the hover fade stopped at " << look->property("hoverAmount").toDouble();
            }
            if (c.state == State::pressed || c.state == State::hoverPressed)
                QTest::mousePress(harness.window(), Qt::LeftButton, Qt::NoModifier, centre);

            const QColor background = token(T::background, dark);
            const QColor fill = c.fill ? token(*c.fill, dark) : QColor(Qt::transparent);
            const double opacity = c.state == State::disabled ? ds::opacity::disabled : 1;
            EXPECT_EQ(button->opacity(), opacity);
            EXPECT_EQ(describe(button->property("labelColor").value<QColor>()), describe(token(c.label, dark)));
            const QImage shot = harness.grab();
            const int midY = centre.y();
            EXPECT_TRUE(near(shot.pixelColor(20 + 5, midY), over(fill, background, opacity)));
            if (c.border) {
                const QColor edge = over(token(*c.border, dark), over(fill, background));
                EXPECT_TRUE(near(shot.pixelColor(20, midY), over(edge, background, opacity), 5)); // antialiased
            } else {
                EXPECT_TRUE(near(shot.pixelColor(20, midY), over(fill, background, opacity)));
            }
            if (c.state == State::pressed || c.state == State::hoverPressed)
                QTest::mouseRelease(harness.window(), Qt::LeftButton, Qt::NoModifier, centre);
        }
    }
}

// Pill ends are half the minimum height at each size; without pill the corners are 8 everywhere.
// A probe 3 px in from the top-left corner lies outside a 14+ px corner, inside an 8 px one.
TEST(DSButtonLook, PillRadiiBySize)
{
    struct Case {
        const char* size;
        bool pill;
        double radius;
        double height;
    };
    const Case cases[] = {
        {"Mini", true, 12, 24},   {"Small", true, 12, 24},  {"Regular", true, 14, 28},
        {"Large", true, 16, 32},  {"ExtraLarge", true, 20, 40}, {"Regular", false, 8, 28},
        {"ExtraLarge", false, 8, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + (c.pill ? " pill" : ""));
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(QByteArray(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 200; height: 80
                color: DS.color.background
                ControlSize.size: ControlSize.)") + c.size + R"(
                DSButton { objectName: "button"; x: 20; y: 20; text: "Go"; pill: )" + (c.pill ? "true" : "false")
                                               + "}\n}\n"))
            << harness.errors().toStdString();
        QQuickItem* button = controlsItemIn(harness, "button");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->height(), c.height);
        EXPECT_EQ(button->property("cornerRadius").toDouble(), c.radius);
        QQuickItem* fill = controlsItemIn(harness, "fill");
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->property("radius").toDouble(), c.radius);
        const QImage shot = harness.grab();
        const QColor background = token(ds::ColorToken::background, false);
        const QColor primary = token(ds::ColorToken::accentFill, false);
        if (c.pill)
            EXPECT_TRUE(near(shot.pixelColor(20 + 2, 20 + 2), background, 12)); // outside a 12+ px corner
        else
            EXPECT_TRUE(near(shot.pixelColor(20 + 3, 20 + 3), primary, 12)); // inside an 8 px corner
    }
}

// Keyboard focus shows a 2 px ring 2 px clear of the edge, which stands apart from what lies on
// either side of it (3 : 1 at the least, as for any mark that carries meaning): on a filled primary
// button too, whose accent is close to the focus colour. Focus by mouse or none shows nothing.
TEST(DSButtonLook, FocusRingStandsApartFromTheButton)
{
    // WCAG's contrast ratio of two opaque colours.
    const auto contrast = [](const QColor& a, const QColor& b) {
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (const char* kind : {"Secondary", "Primary"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (dark ? ", dark" : ", light"));
            Appearance appearance(dark);
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(oneButton(kind))) << harness.errors().toStdString();
            QQuickItem* button = controlsItemIn(harness, "button");
            ASSERT_TRUE(button);
            const int midY = int(button->y() + button->height() / 2);
            const int right = int(20 + button->width());
            const QColor background = token(ds::ColorToken::background, dark);
            const QColor focus = token(ds::ColorToken::focus, dark);

            QImage shot = harness.grab();
            for (int x = 14; x < 20; ++x)
                EXPECT_TRUE(near(shot.pixelColor(x, midY), background)) << "x " << x << " before the focus";

            button->forceActiveFocus(Qt::TabFocusReason);
            EXPECT_TRUE(button->property("focusRingShown").toBool());
            shot = harness.grab(shotPath(QStringLiteral("button-focused-%1-%2").arg(QString::fromLatin1(kind).toLower(),
                                                                                    dark ? "dark" : "light")));
            // Left of the button: background, the ring (2 px), the clear gap (2 px), the button.
            EXPECT_TRUE(near(shot.pixelColor(15, midY), background)); // 2 px wide, no more
            EXPECT_TRUE(near(shot.pixelColor(16, midY), focus));
            EXPECT_TRUE(near(shot.pixelColor(17, midY), focus));
            EXPECT_TRUE(near(shot.pixelColor(right + 3, midY), focus));
            // What lies just inside the ring and just outside it stands apart from it.
            for (const int x : {15, 18, 19}) {
                const QColor beside = shot.pixelColor(x, midY);
                EXPECT_GE(contrast(focus, beside), 3.0) << "x " << x << ": " << beside.name().toStdString()
                                                        << " beside the ring " << focus.name().toStdString();
            }
        }
    }
}

// The field's height by control size, the outline's colour by focus, and the disabled opacity.
TEST(DSFormFieldLook, HeightOutlineAndDisabled)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 400; height: 200
            color: DS.color.background
            Column {
                x: 20; y: 20; spacing: 10
                DSFormField { objectName: "regular"; placeholderText: "Name" }
                Item {
                    ControlSize.size: ControlSize.ExtraLarge
                    width: big.width; height: big.height
                    DSFormField { id: big; objectName: "large" }
                }
                Item {
                    ControlSize.size: ControlSize.Large
                    width: other.width; height: other.height
                    DSFormField { id: other; objectName: "largeButNotExtra" }
                }
                DSFormField { objectName: "off"; enabled: false }
            }
        }
    )")) << harness.errors().toStdString();
    QQuickItem* regular = controlsItemIn(harness, "regular");
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->height(), 32);
    EXPECT_EQ(controlsItemIn(harness, "large")->height(), 40);
    EXPECT_EQ(controlsItemIn(harness, "largeButNotExtra")->height(), 32);
    EXPECT_EQ(controlsItemIn(harness, "off")->opacity(), ds::opacity::disabled);
    EXPECT_EQ(regular->opacity(), 1);

    const int midY = int(regular->mapToScene(QPointF(0, regular->height() / 2)).y());
    const QColor well = token(ds::ColorToken::surfaceSunken, false);
    QImage shot = harness.grab();
    EXPECT_TRUE(near(shot.pixelColor(20, midY), token(ds::ColorToken::fieldBorder, false)));
    EXPECT_TRUE(near(shot.pixelColor(24, midY), well));
    regular->forceActiveFocus();
    shot = harness.grab();
    EXPECT_TRUE(near(shot.pixelColor(20, midY), token(ds::ColorToken::focus, false)));
}

// Every kind of text entry draws the 2 px focus ring of every control 2 px clear of its well
// while it has the keys, however they came (a click in it is where typing goes), light and dark:
// the form field, the search field and the text area of several lines; none before.
TEST(TextEntryLook, EveryTextEntryDrawsTheFocusRing)
{
    struct Case {
        const char* name;
        const char* qml;   // the entry, at x 40, y 40
        const char* well;  // the item whose edge the ring surrounds
        const char* input; // what a click lands in
    };
    const Case cases[] = {
        {"form field", R"(DSFormField { objectName: "entry"; x: 40; y: 40; width: 200 })", "entry", "entry"},
        {"search field", R"(SearchField { objectName: "entry"; x: 40; y: 40; prompt: "Search pieces" })", "searchWell",
         "searchInput"},
        {"text area", R"(FormTextArea { objectName: "entry"; x: 40; y: 40; width: 260 })", "textAreaWell", "entry"},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
            Appearance appearance(dark);
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(QByteArray(R"(
                import QtQuick
                import TarvelPet
                import TarvelPet.Market.View
                Rectangle {
                    width: 400; height: 240
                    color: DS.color.background
                    )") + c.qml + "\n}\n"))
                << harness.errors().toStdString();
            harness.window()->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
            QQuickItem* well = controlsItemIn(harness, QString::fromLatin1(c.well));
            QQuickItem* input = controlsItemIn(harness, QString::fromLatin1(c.input));
            ASSERT_TRUE(well && input);
            const QRectF edge = well->mapRectToScene(QRectF(0, 0, well->width(), well->height()));
            const int midY = int(edge.center().y());
            const int left = int(std::round(edge.left()));
            const QColor background = token(ds::ColorToken::background, dark);
            const QColor focus = token(ds::ColorToken::focus, dark);

            QImage shot = harness.grab();
            for (int x = left - 6; x < left; ++x)
                EXPECT_TRUE(near(shot.pixelColor(x, midY), background)) << "x " << x << " before the focus";

            click(harness, QString::fromLatin1(c.input));
            ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 60000)) << "the click gave no focus";
            shot = harness.grab(shotPath(QStringLiteral("text-entry-focused-%1-%2")
                                             .arg(QString::fromLatin1(c.name).replace(u' ', u'-'), dark ? "dark" : "light")));
            // Left of the well: background, the ring (2 px), the clear gap (2 px), the well.
            EXPECT_TRUE(near(shot.pixelColor(left - 5, midY), background));
            EXPECT_TRUE(near(shot.pixelColor(left - 4, midY), focus));
            EXPECT_TRUE(near(shot.pixelColor(left - 3, midY), focus));
            EXPECT_TRUE(near(shot.pixelColor(left - 2, midY), background));
            const int right = int(std::round(edge.right()));
            EXPECT_TRUE(near(shot.pixelColor(right + 3, midY), focus));
        }
    }
}

// The indicator sits behind the selected segment only; an unknown selection shows none and no
// segment in the primary text colour; a click that the caller takes moves the selection, at once
// under Reduce Motion.
// A filled text area reached by Tab or Shift+Tab has its caret after its text, so that what is
// typed goes on from there; Tab and Shift+Tab leave it again.
TEST(TextEntryLook, AFilledTextAreaReachedByTheKeysTypesOnAtItsEnd)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        import TarvelPet.Market.View
        Rectangle {
            width: 400; height: 300
            color: DS.color.background
            Column {
                DSFormField { objectName: "before"; width: 200 }
                FormTextArea { objectName: "description"; width: 260; text: "Purrs.\nLoves the window" }
                DSFormField { objectName: "after"; width: 200 }
            }
        }
    )")) << harness.errors().toStdString();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QObject* description = controlsItemIn(harness, "description");
    ASSERT_TRUE(description);
    auto* area = description->property("area").value<QQuickItem*>();
    ASSERT_TRUE(area);
    const QString filled = QStringLiteral("Purrs.\nLoves the window");
    area->setProperty("cursorPosition", 0);
    struct Case {
        const char* from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* leavesTo;
    };
    const Case cases[] = {
        {"before", Qt::Key_Tab, Qt::NoModifier, "after"},
        {"after", Qt::Key_Backtab, Qt::ShiftModifier, "before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        area->setProperty("text", filled);
        area->setProperty("cursorPosition", 0);
        controlsItemIn(harness, c.from)->forceActiveFocus(Qt::MouseFocusReason);
        QTest::keyClick(window, c.key, c.modifiers);
        ASSERT_TRUE(area->hasActiveFocus());
        EXPECT_EQ(area->property("cursorPosition").toInt(), filled.size());
        for (const char key : std::string(" a lot"))
            QTest::keyClick(window, key);
        EXPECT_EQ(area->property("text").toString(), filled + QStringLiteral(" a lot"));
        QTest::keyClick(window, c.key, c.modifiers);
        EXPECT_EQ(window->activeFocusItem(), controlsItemIn(harness, c.leavesTo));
    }
}

TEST(SegmentedLook, IndicatorFollowsTheSelection)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        Appearance appearance(false, reduce);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 400; height: 80
                color: DS.color.background
                Segmented {
                    objectName: "control"; x: 20; y: 20
                    tabs: [{ id: "a", name: "Pets" }, { id: "b", name: "Things" }, { id: "c", name: "Scenes" }]
                    selection: ({ id: "zz", name: "Weather" })
                    title: tab => tab.name
                    onActivated: tab => selection = tab
                }
            }
        )")) << harness.errors().toStdString();
        QObject* control = controlsItemIn(harness, "control");
        QQuickItem* indicator = controlsItemIn(harness, "indicator");
        ASSERT_TRUE(control && indicator);
        const QColor text = token(ds::ColorToken::text, false);
        auto labelColour = [&](int i) {
            QQuickItem* segment = controlsItemIn(harness, QStringLiteral("segment%1").arg(i));
            return segment->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
        };

        EXPECT_EQ(control->property("selectedIndex").toInt(), -1);
        EXPECT_FALSE(indicator->isVisible());
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(labelColour(i), text) << i;
        // No indicator means no surface colour anywhere on the track.
        QImage shot = harness.grab(shotPath(reduce ? "segmented-unknown-reduced" : "segmented-unknown"));
        QQuickItem* second = controlsItemIn(harness, "segment1");
        const QPointF secondLeft = second->mapToScene(QPointF(3, second->height() / 2));
        EXPECT_TRUE(near(shot.pixelColor(secondLeft.toPoint()), token(ds::ColorToken::surfaceSunken, false)));

        // Clicking "Things" selects it by identity; the indicator comes in behind it.
        ASSERT_TRUE(click(harness, "segment1"));
        EXPECT_EQ(control->property("selectedIndex").toInt(), 1);
        EXPECT_EQ(labelColour(1), text);
        EXPECT_NE(labelColour(0), text);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return indicator->isVisible() && indicator->mapToScene({0, 0}).x() == second->mapToScene({0, 0}).x()
                && indicator->width() == second->width();
        }, 60000)) << "the indicator never came to rest behind the segment";
        EXPECT_TRUE(indicator->isVisible());
        EXPECT_EQ(indicator->mapToScene({0, 0}).x(), second->mapToScene({0, 0}).x());
        EXPECT_EQ(indicator->width(), second->width());
        shot = harness.grab();
        EXPECT_TRUE(near(shot.pixelColor(secondLeft.toPoint()), token(ds::ColorToken::surface, false)));

        // Then "Scenes": under Reduce Motion the indicator is there at once; otherwise it slides.
        QQuickItem* third = controlsItemIn(harness, "segment2");
        ASSERT_TRUE(click(harness, "segment2"));
        const double target = third->mapToScene({0, 0}).x();
        if (reduce) {
            EXPECT_EQ(indicator->mapToScene({0, 0}).x(), target);
        } else {
            EXPECT_LT(indicator->mapToScene({0, 0}).x(), target);
            ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->mapToScene({0, 0}).x() == target; }, 60000))
                << "the indicator stopped at " << indicator->mapToScene({0, 0}).x() << ", short of " << target;
        }
    }
}

// From the keyboard: Right and Left on a focused segment ask for its neighbour and take the focus
// there (with the ring), and stop at the ends.
TEST(SegmentedLook, ArrowKeysMoveTheSelection)
{
    Appearance appearance(false, true);
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 400; height: 80
            color: DS.color.background
            Segmented {
                objectName: "control"; x: 20; y: 20
                tabs: ["male", "female", "unknown"]
                selection: "male"
                onActivated: tab => selection = tab
            }
        }
    )")) << harness.errors().toStdString();
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    QObject* control = controlsItemIn(harness, "control");
    ASSERT_TRUE(control);
    controlsItemIn(harness, "segment0")->forceActiveFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        int selected;
    };
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                          {Qt::Key_Left, 0},  {Qt::Key_Left, 0}};
    for (const Step& step : steps) {
        QTest::keyClick(harness.window(), step.key);
        EXPECT_EQ(control->property("selectedIndex").toInt(), step.selected);
        QQuickItem* segment = controlsItemIn(harness, QStringLiteral("segment%1").arg(step.selected));
        EXPECT_TRUE(segment->hasActiveFocus()) << "the focus stayed behind";
        EXPECT_TRUE(segment->property("visualFocus").toBool()) << "no ring on the chosen segment";
    }
}

// A segmented switch across a form shares its whole width out equally; one that does not fill
// keeps each segment as wide as its label.
TEST(SegmentedLook, AFillingSwitchSharesItsWidth)
{
    Appearance appearance(false, false);
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Column {
            width: 400
            Segmented { objectName: "filling"; width: 400; fills: true; tabs: ["Sign In", "Create Account"]; selection: "Sign In" }
            Segmented { objectName: "hugging"; width: 400; tabs: ["Sign In", "Create Account"]; selection: "Sign In" }
        }
    )")) << harness.errors().toStdString();
    QQuickItem* filling = controlsItemIn(harness, "filling");
    QQuickItem* hugging = controlsItemIn(harness, "hugging");
    ASSERT_TRUE(filling && hugging);
    auto segments = [](QQuickItem* control) {
        QList<QQuickItem*> found;
        for (int i = 0; i < 2; ++i)
            found.append(findItem(control, QStringLiteral("segment%1").arg(i)));
        return found;
    };
    const auto wide = segments(filling);
    const auto narrow = segments(hugging);
    ASSERT_TRUE(wide[0] && wide[1] && narrow[0] && narrow[1]);
    EXPECT_DOUBLE_EQ(wide[0]->width(), wide[1]->width());
    const double last = wide[1]->mapToItem(filling, QPointF(wide[1]->width(), 0)).x();
    EXPECT_NEAR(last, filling->width(), 4) << "the segments end short of the switch's edge";
    EXPECT_LT(narrow[0]->width(), narrow[1]->width()) << "a switch that does not fill hugs its labels";
    EXPECT_LT(narrow[1]->mapToItem(hugging, QPointF(narrow[1]->width(), 0)).x(), 300);
}

// The selection belongs to the caller: a click asks for a tab and changes nothing by itself, so a
// selection bound to the caller's state stays bound, and follows that state wherever it changes.
TEST(SegmentedLook, AClickAsksTheCallerAndKeepsItsBinding)
{
    Appearance appearance(false, true);
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            id: page
            objectName: "page"
            width: 400; height: 80
            property string chosen: "b"
            // What the caller was asked for, in order; it takes "c" only.
            property var asked: []
            Segmented {
                objectName: "control"; x: 20; y: 20
                tabs: ["a", "b", "c"]
                selection: page.chosen
                onActivated: tab => {
                    page.asked = page.asked.concat([tab])
                    if (tab === "c")
                        page.chosen = tab
                }
            }
        }
    )")) << harness.errors().toStdString();
    QObject* page = controlsItemIn(harness, "page");
    QObject* control = controlsItemIn(harness, "control");
    ASSERT_TRUE(page && control);
    EXPECT_EQ(control->property("selectedIndex").toInt(), 1);

    // Refused: the selection stays where the caller keeps it.
    ASSERT_TRUE(click(harness, "segment0"));
    EXPECT_EQ(page->property("asked").toStringList(), QStringList{"a"});
    EXPECT_EQ(control->property("selection").toString(), QStringLiteral("b"));
    EXPECT_EQ(control->property("selectedIndex").toInt(), 1);

    // Taken: the caller's state moves and the selection with it.
    ASSERT_TRUE(click(harness, "segment2"));
    EXPECT_EQ(page->property("asked").toStringList(), (QStringList{"a", "c"}));
    EXPECT_EQ(control->property("selectedIndex").toInt(), 2);

    // The binding survived both clicks: a change made elsewhere still reaches the control.
    page->setProperty("chosen", QStringLiteral("a"));
    EXPECT_EQ(control->property("selection").toString(), QStringLiteral("a"));
    EXPECT_EQ(control->property("selectedIndex").toInt(), 0);
}

TEST(Note, Equality)
{
    struct Case {
        const char* name;
        Note a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same fields, made apart", {QStringLiteral("Saved."), false}, {QStringLiteral("Saved."), false}, true},
        {"same text, other kind", {QStringLiteral("Saved."), false}, {QStringLiteral("Saved."), true}, false},
        {"other text", {QStringLiteral("Saved."), true}, {QStringLiteral("Saved"), true}, false},
        {"empty", {}, {}, true},
    };
    Notes notes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(notes.equal(c.a, c.b), c.equal); // what QML calls
    }
}

// The icon and its colour by kind, wrapping of a long sentence, and the transition.
TEST(NoteBarLook, IconWrapAndTransition)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        Appearance appearance(false, reduce);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 300; height: 200
                color: DS.color.background
                NoteBar { objectName: "bar"; x: 20; maximumWidth: 260; note: Notes.make("Saved.", false) }
            }
        )")) << harness.errors().toStdString();
        QQuickItem* bar = controlsItemIn(harness, "bar");
        QQuickItem* body = controlsItemIn(harness, "noteBody");
        QQuickItem* text = controlsItemIn(harness, "noteText");
        ASSERT_TRUE(bar && body && text);
        EXPECT_EQ(bar->property("iconName").toString(), QStringLiteral("circle-check"));
        EXPECT_EQ(bar->property("iconColor").value<QColor>(), token(ds::ColorToken::success, false));
        EXPECT_EQ(body->height(), 32);
        EXPECT_EQ(body->property("radius").toDouble(), 12);
        EXPECT_EQ(body->y(), 12);

        bar->setProperty("note", QVariant::fromValue(Note{QStringLiteral(
            "The backup could not be written because the folder is read-only; choose another folder."), true}));
        EXPECT_EQ(bar->property("iconName").toString(), QStringLiteral("triangle-alert"));
        EXPECT_EQ(bar->property("iconColor").value<QColor>(), token(ds::ColorToken::danger, false));
        EXPECT_GT(text->property("lineCount").toInt(), 1);
        EXPECT_LE(body->width(), 260);
        EXPECT_GT(body->height(), 32);
        EXPECT_EQ(body->property("radius").toDouble(), 12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        harness.grab(shotPath(reduce ? "notebar-wrapped-reduced" : "notebar-wrapped"));

        bar->setProperty("shown", false);
        if (reduce) {
            EXPECT_FALSE(bar->isVisible());
        } else {
            EXPECT_TRUE(bar->isVisible()); // fading and moving out
            EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 60000)) << "the bar never went";
        }
        bar->setProperty("shown", true);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->opacity() == 1, reduce); // at once only under Reduce Motion
    }
}

// The black cat shipped with the app, copied into `folder` (its package folder name kept).
QString copyOfTheBlackCat(const QString& folder)
{
    const QString source =
        QDir::cleanPath(QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet/Resources/Starter/tarvel__black-cat"));
    const QString target = folder + QStringLiteral("/tarvel__black-cat");
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(file, copy);
    }
    return target;
}

// The gallery of every shared view, light and dark, into PNGs; its tree and probes of the states
// each view shows at rest.
TEST(DSGallery, RendersLightAndDark)
{
    // The own piece card's Shelf: the black cat as a starter piece, placed once.
    StageTest::World world;
    ASSERT_TRUE(QFile::exists(copyOfTheBlackCat(world.starter) + QStringLiteral("/manifest.json")));
    world.open({{QStringLiteral("tarvel/black-cat")}});
    MyPieceEnvironment::app() = MyPieceEnvironment{};
    MyPieceEnvironment::app().shelf = world.shelf.get();
    struct ResetEnvironment {
        ~ResetEnvironment() { MyPieceEnvironment::app() = MyPieceEnvironment{}; }
    } reset;

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadModuleFile(QStringLiteral("DSGallery.qml"))) << harness.errors().toStdString();
        harness.root()->setProperty("pieceFolder", world.starter + QStringLiteral("/tarvel__black-cat"));
        harness.root()->setProperty("ownPieceId", QStringLiteral("tarvel/black-cat"));
        harness.window()->resize(int(harness.item(QStringLiteral("gallery"))->width()),
                                 int(harness.item(QStringLiteral("gallery"))->height()));
        for (const char* name :
             {"primary", "secondary", "ghost", "destructive", "primaryDisabled", "primaryPill", "fieldEmpty", "fieldLarge",
              "segmented", "segmentedUnknown", "noteDone", "noteProblem", "noteLong", "switchOff", "switchOn",
              "switchDisabled", "slider", "picker", "settingsRow", "roundPlus", "roundCheck", "pageHeader", "sheetHeader",
              "sectionHeader", "searchField", "nothing", "wrapLayout", "tileRow", "cardAdd", "cardAdded", "cardWorking",
              "cardDownload", "cardCounted", "liveThumb", "cardGrid", "myPieceCard", "avatarInitial", "avatarPaw",
              "avatarPicker"})
            EXPECT_TRUE(controlsItemIn(harness, QString::fromLatin1(name))) << name;
        // Sizes mini … extra large, pill: heights and radii.
        const double heights[] = {24, 24, 28, 32, 40};
        for (int i = 0; i < 5; ++i) {
            QQuickItem* sized = controlsItemIn(harness, QStringLiteral("sized%1").arg(i));
            ASSERT_TRUE(sized);
            EXPECT_EQ(sized->height(), heights[i]);
            EXPECT_EQ(sized->property("cornerRadius").toDouble(), heights[i] / 2);
        }
        EXPECT_EQ(controlsItemIn(harness, "fieldLarge")->height(), 40);
        EXPECT_FALSE(controlsItemIn(harness, "segmentedUnknown")->findChild<QQuickItem*>("indicator")->isVisible());
        EXPECT_TRUE(controlsItemIn(harness, "segmented")->findChild<QQuickItem*>("indicator")->isVisible());
        // The live thumbnail on screen runs its own life; the own piece card reads the Shelf.
        EXPECT_TRUE(controlsItemIn(harness, "liveThumb")->property("running").toBool());
        QQuickItem* own = controlsItemIn(harness, "myPieceCard");
        EXPECT_EQ(findItem(own, QStringLiteral("shelfCard"))->property("subtitle").toString(),
                  QStringLiteral("On the Tarvel"));
        EXPECT_EQ(controlsItemIn(harness, "picker")->property("displayText").toString(), QStringLiteral("Day"));
        EXPECT_DOUBLE_EQ(controlsItemIn(harness, "pickerDisabled")->opacity(), ds::opacity::disabled);
        controlsItemIn(harness, "primaryPill")->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        const QImage shot = harness.grab(shotPath(dark ? "gallery-dark" : "gallery-light"));
        ASSERT_FALSE(shot.isNull());
        const auto at = [&](const char* name, QPointF local) {
            QQuickItem* item = controlsItemIn(harness, QString::fromLatin1(name));
            return shot.pixelColor(item->mapToScene(local).toPoint());
        };
        const QColor ground = token(ds::ColorToken::background, dark);
        EXPECT_TRUE(near(shot.pixelColor(4, 4), ground));
        QQuickItem* primary = controlsItemIn(harness, "primary");
        EXPECT_TRUE(near(at("primary", {5, primary->height() / 2}), token(ds::ColorToken::accentFill, dark)));
        QQuickItem* disabled = controlsItemIn(harness, "primaryDisabled");
        EXPECT_TRUE(near(at("primaryDisabled", {5, disabled->height() / 2}),
                         over(token(ds::ColorToken::accentFill, dark), ground, ds::opacity::disabled)));
        // Switches: the track's fill by state, the knob at the end it stands for.
        for (const char* name : {"switchOff", "switchOn"}) {
            SCOPED_TRACE(name);
            QQuickItem* control = controlsItemIn(harness, name);
            QQuickItem* track = findItem(control, QStringLiteral("track"));
            QQuickItem* knob = findItem(control, QStringLiteral("knob"));
            const bool on = control->property("checked").toBool();
            const QPointF trackPoint = track->mapToScene(QPointF(on ? 5 : track->width() - 5, track->height() / 2));
            EXPECT_TRUE(near(shot.pixelColor(trackPoint.toPoint()),
                             on ? token(ds::ColorToken::accentFill, dark)
                                : over(token(ds::ColorToken::borderStrong, dark), ground)));
            EXPECT_EQ(knob->x() > track->width() / 2 - knob->width() / 2, on);
        }
        // Disabled, at the disabled opacity (left of the knob, which stands at the right end).
        EXPECT_TRUE(near(at("switchDisabled", {5, controlsItemIn(harness, "switchDisabled")->height() / 2}),
                         over(token(ds::ColorToken::accentFill, dark), ground, ds::opacity::disabled)));
        // The slider: the groove filled in the accent up to its value.
        QQuickItem* slider = controlsItemIn(harness, "slider");
        QQuickItem* groove = findItem(slider, QStringLiteral("groove"));
        EXPECT_NEAR(findItem(slider, QStringLiteral("filled"))->width(), 0.3 * groove->width(), 0.5);
        const QPointF early = groove->mapToScene(QPointF(0.1 * groove->width(), groove->height() / 2));
        const QPointF late = groove->mapToScene(QPointF(0.9 * groove->width(), groove->height() / 2));
        EXPECT_TRUE(near(shot.pixelColor(early.toPoint()), token(ds::ColorToken::accentFill, dark)));
        EXPECT_FALSE(near(shot.pixelColor(late.toPoint()), token(ds::ColorToken::accentFill, dark), 20));
        // The picker: a secondary button's surface with the chosen text.
        EXPECT_TRUE(near(at("picker", {4, controlsItemIn(harness, "picker")->height() / 2}), token(ds::ColorToken::surface, dark)));
    }
}

// A note's sentence is read out by a screen reader as the text it shows, and follows the note.
TEST(NoteBarLook, TheSentenceIsReadOutAsItsText)
{
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 300; height: 200
            NoteBar { objectName: "bar"; x: 20; maximumWidth: 260; note: Notes.make("Saved.", false) }
        }
    )")) << harness.errors().toStdString();
    QQuickItem* bar = itemIn(harness, "bar");
    QQuickItem* text = itemIn(harness, "noteText");
    ASSERT_TRUE(bar && text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(text);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Saved."));
    bar->setProperty("note", QVariant::fromValue(Note{QStringLiteral("Mochi went to a new home."), false}));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Mochi went to a new home."));
}
