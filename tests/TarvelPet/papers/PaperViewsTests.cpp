// The small paper views, rendered offscreen in light and dark (PNGs under the tests folder's
// "paper-views"): the status tags' texts, icons and tone colours, the verified mark, fact rows
// (labels leading, values trailing on one line and cut with an ellipsis, nothing for no facts)
// and the quiet line that wraps.

#include "QmlHarness.h"
#include "UiProbes.h"
#include "papers/Submission.h"
#include "pets/PetFile.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Switches the shared DS object to the wanted mode for one scope and back to light when the scope
// ends, even when a failed ASSERT returns early from the test. The destructor sets light rather
// than the mode found, so two of these must not be nested. It has to exist before the scene is
// loaded and outlive the grab.
struct Appearance {
    explicit Appearance(bool dark) { DS::shared().setDark(dark); }
    ~Appearance() { DS::shared().setDark(false); }
};

const char* mode(bool dark)
{
    return dark ? "dark" : "light";
}

// Wraps a QML snippet in a page filled with the surface colour. The body goes in last because
// arg() fills the lowest numbered marker left: put in earlier, a percent marker inside the body
// could be taken for the width or the height.
QByteArray onPage(const QString& body, int width, int height)
{
    return QStringLiteral("import QtQuick\nimport TarvelPet\nRectangle { width: %1; height: %2; color: DS.color.surface\n%3\n}\n")
        .arg(width)
        .arg(height)
        .arg(body)
        .toUtf8();
}

// Takes the mode as an argument, so an expected colour is named for the mode under test and not
// read from the shared state.
QColor token(ds::ColorToken t, bool dark)
{
    return UiProbes::token(t, dark);
}

} // namespace

// Runs the five cases in light and then in dark, with a fresh engine and scene for each, so the
// object names looked up below belong to a single tag.
TEST(PaperViews, StatusTagsInTheirTones)
{
    struct Case {
        const char* name;
        QString body; // one tag named "subject"
        const char* text;
        const char* icon; // "" for none
        ds::ColorToken ink;
        ds::ColorToken fill;
    };
    // The bare words after "status:" are context properties set further down, so a name changed
    // here must be changed there too. The last two rows use another QML type but are checked
    // through the same inner object names and the same measurements.
    const Case cases[] = {
        {"in review", "PaperStatusTag { objectName: \"subject\"; x: 10; y: 10; status: inReview }", "In review", "clock",
         ds::ColorToken::textSecondary, ds::ColorToken::surfaceSunken},
        {"verified", "PaperStatusTag { objectName: \"subject\"; x: 10; y: 10; status: verified }", "Verified",
         "circle-check", ds::ColorToken::accent, ds::ColorToken::accentSoft},
        {"sent back, whatever the reason", "PaperStatusTag { objectName: \"subject\"; x: 10; y: 10; status: sentBack }",
         "Sent back", "undo-2", ds::ColorToken::warning, ds::ColorToken::warningSoft},
        {"a verified pet", "VerifiedTag { objectName: \"subject\"; x: 10; y: 10; verified: true }", "Verified",
         "shield-check", ds::ColorToken::accent, ds::ColorToken::accentSoft},
        {"a pet not verified: no icon", "VerifiedTag { objectName: \"subject\"; x: 10; y: 10; verified: false }",
         "Not verified", "", ds::ColorToken::textSecondary, ds::ColorToken::surfaceSunken},
    };
    // Counts on across both modes, so light images are numbered 1 to 5 and dark ones 6 to 10. A
    // case added in the middle renames the images after it.
    int shot = 0;
    for (const bool dark : {false, true}) {
        const Appearance appearance{dark};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << mode(dark) << " " << c.name);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            QQmlContext* context = harness.engine().rootContext();
            // Context properties are set before loading because the tag's bindings read them as
            // the scene is created.
            context->setContextProperty(QStringLiteral("inReview"), QVariant::fromValue(SubmissionStatus::inReview()));
            context->setContextProperty(QStringLiteral("verified"), QVariant::fromValue(SubmissionStatus::verified()));
            context->setContextProperty(QStringLiteral("sentBack"),
                                        QVariant::fromValue(SubmissionStatus::returned(QStringLiteral("It can't be read."))));
            // A container narrower than the tag neither stretches nor cuts it.
            ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("Item { width: 30; height: 40\n%1\n}").arg(c.body), 160, 40)))
                << harness.errors().toStdString();
            QQuickItem* tag = harness.item(QStringLiteral("subject"));
            QQuickItem* text = harness.item(QStringLiteral("statusTagText"));
            QQuickItem* icon = harness.item(QStringLiteral("statusTagIcon"));
            // The icon item must exist even for the tag without an icon; that case differs in
            // visibility alone, which is checked below.
            ASSERT_TRUE(tag && text && icon);
            EXPECT_EQ(text->property("text").toString(), QString::fromLatin1(c.text));
            EXPECT_EQ(icon->isVisible(), *c.icon != '\0');
            if (*c.icon) {
                // The closing question mark ends the icon's name, so a longer name that merely
                // begins the same way does not pass.
                EXPECT_TRUE(icon->property("source").toString().startsWith(QStringLiteral("image://icon/") + c.icon + u'?'));
            }
            EXPECT_EQ(tag->height(), 20);
            // An icon adds 14 for itself and 4 for the gap, and the two ends add 16 together. Text
            // 50 wide gives 50 + 18 + 16 = 84 with an icon and 66 without. The half unit of slack
            // below allows for fractional text widths.
            const double content = text->width() + (*c.icon ? 14 + 4 : 0);
            EXPECT_NEAR(tag->width(), content + 16, 0.5);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tag);
            ASSERT_TRUE(accessible);
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.text));

            const QImage image = harness.grab(UiProbes::shotPath(QStringLiteral("paper-views"),
                                                                 QStringLiteral("tag-%1-%2").arg(++shot).arg(mode(dark))));
            // The tag starts at (10, 10) and is 20 high, so this point lies 6 in from its left
            // edge and halfway down, ahead of the content, where the plain fill shows.
            EXPECT_TRUE(UiProbes::near(image.pixelColor(10 + 6, 20), token(c.fill, dark), 6));
            // The very corner of the tag's rectangle must still show the page, which holds only
            // while the tag's corners are rounded.
            EXPECT_TRUE(UiProbes::near(image.pixelColor(10, 10), token(ds::ColorToken::surface, dark), 6));
            // The words in the tone's colour.
            const QRect words = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toRect();
            // One matching pixel is enough, and the scan stops there. The tolerance is 30 instead
            // of 6 because smoothed glyph edges blend ink and fill, so thin strokes may not reach
            // the pure colour.
            bool inked = false;
            for (int y = words.top(); y <= words.bottom() && !inked; ++y)
                for (int x = words.left(); x <= words.right() && !inked; ++x)
                    inked = UiProbes::near(image.pixelColor(x, y), token(c.ink, dark), 30);
            EXPECT_TRUE(inked);
        }
    }
}

TEST(PaperViews, FactRowsPutLabelsLeadingAndValuesTrailingOnOneLine)
{
    // The third value is far too long for a row 240 wide and drives the ellipsis checks; the first
    // is short enough to serve as the measure of a single line.
    const QVariantList facts{
        QVariant::fromValue(PetFact{QStringLiteral("Issued by"), QStringLiteral("CFA")}),
        QVariant::fromValue(PetFact{QStringLiteral("Certificate number"), QStringLiteral("0421-778120")}),
        QVariant::fromValue(PetFact{QStringLiteral("Breed"),
                                    QStringLiteral("A very long breed name that cannot possibly fit on this narrow row")}),
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(mode(dark));
        const Appearance appearance{dark};
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(compact);
            QmlHarness harness;
            // The facts are handed over as a list of variants under the name that the QML below
            // binds to, before that QML is loaded.
            harness.engine().rootContext()->setContextProperty(QStringLiteral("testFacts"), facts);
            ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("FactRows { objectName: \"subject\"; x: 10; y: 10; width: 240; "
                                                               "facts: testFacts; compact: %1 }")
                                                    .arg(compact ? "true" : "false"),
                                                260, 100)))
                << harness.errors().toStdString();
            QQuickItem* rows = harness.item(QStringLiteral("subject"));
            ASSERT_TRUE(rows);
            for (int i = 0; i < 3; ++i) {
                QQuickItem* label = UiProbes::findItem(rows, QStringLiteral("factLabel%1").arg(i));
                QQuickItem* value = UiProbes::findItem(rows, QStringLiteral("factValue%1").arg(i));
                ASSERT_TRUE(label && value) << i;
                EXPECT_EQ(label->mapToItem(rows, QPointF(0, 0)).x(), 0);
                // Maps the value's right edge into the rows' own coordinates: a value 40 wide has
                // to start at 200 to end at 240.
                EXPECT_NEAR(value->mapToItem(rows, QPointF(value->width(), 0)).x(), 240, 0.5) << i; // trailing edge
                // The label starts at 0, so its width is also its right edge and the difference is
                // the gap between the two. It must be at least 12, less half a unit for rounding.
                EXPECT_GE(value->mapToItem(rows, QPointF(0, 0)).x() - label->width(), 12 - 0.5) << i;
                // Together these two mean a value can be selected with the mouse but not edited. A
                // property missing from the item would read as false and fail here.
                EXPECT_EQ(value->property("readOnly").toBool(), true);
                EXPECT_EQ(value->property("selectByMouse").toBool(), true);
                EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), compact ? 12 : 13);
            }
            QQuickItem* first = UiProbes::findItem(rows, QStringLiteral("factValue0"));
            QQuickItem* longOne = UiProbes::findItem(rows, QStringLiteral("factValue2"));
            EXPECT_EQ(first->property("text").toString(), QStringLiteral("CFA"));
            // The ellipsis is looked for in the text property itself, so the item must hold a
            // string already cut. The whole value has 66 characters; staying under 60 shows that
            // words were really dropped.
            const QString cut = longOne->property("text").toString();
            EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
            EXPECT_LT(cut.size(), 60);
            EXPECT_EQ(longOne->height(), first->height()); // one line
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(longOne);
            ASSERT_TRUE(accessible);
            // The accessible name must end with the words missing from the screen, so a screen
            // reader still gets the whole value.
            EXPECT_TRUE(accessible->text(QAccessible::Name).endsWith(QStringLiteral("on this narrow row")));
            harness.grab(UiProbes::shotPath(QStringLiteral("paper-views"),
                                            QStringLiteral("fact-rows-%1-%2").arg(compact ? "compact" : "regular", mode(dark))));
        }
    }

    // With no facts the item must take no height at all, or it would leave a gap in whatever
    // layout holds it.
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("FactRows { objectName: \"subject\"; width: 200; facts: [] }"), 200, 40)));
    EXPECT_EQ(harness.item(QStringLiteral("subject"))->height(), 0);
}

// Runs in light only, so the colours below are asked for with dark set to false. This relies on
// the earlier tests having put the shared mode back.
TEST(PaperViews, QuietLineWrapsInTheSecondaryOrTertiaryColour)
{
    const QString text = QStringLiteral("The reviewer could not read the number on this licence; a clearer photo will help.");
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        QmlHarness harness;
        harness.engine().rootContext()->setContextProperty(QStringLiteral("testText"), text);
        // The marker %1 stands twice and a single arg() fills both, so the two lines always share
        // the same compact setting.
        ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("QuietLine { objectName: \"narrow\"; width: 120; text: testText; compact: %1 }\n"
                                                           "QuietLine { objectName: \"wide\"; y: 120; width: 900; text: testText; compact: %1 }")
                                                .arg(compact ? "true" : "false"),
                                            900, 200)))
            << harness.errors().toStdString();
        QQuickItem* narrow = harness.item(QStringLiteral("narrow"));
        QQuickItem* wide = harness.item(QStringLiteral("wide"));
        ASSERT_TRUE(narrow && wide);
        EXPECT_EQ(narrow->property("text").toString(), text);
        // The wide line is the yardstick. If it takes one line, two lines in the narrow item would
        // give a ratio near 2 and fail, while three or more pass.
        EXPECT_GT(narrow->height(), 2.5 * wide->height()); // all its lines, none cut
        // Compact changes two things together: the colour drops from secondary to tertiary and the
        // size from 13 to 12.
        EXPECT_EQ(narrow->property("color").value<QColor>(),
                  token(compact ? ds::ColorToken::textTertiary : ds::ColorToken::textSecondary, false));
        EXPECT_EQ(narrow->property("font").value<QFont>().pixelSize(), compact ? 12 : 13);
    }
}
