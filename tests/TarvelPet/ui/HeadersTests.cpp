// The furniture of pages and sheets as a user sees it: page and sheet headers, the empty state, the
// search field, the labelled settings row and the round icon, rendered offscreen in light and dark
// and checked by their object tree and by pixels. The gallery test writes PNGs into the build
// folder (header-shots/).
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

// Callers put the appearance into the name, as in "headers-dark" and "headers-light", because the
// light and dark passes of one test write to the same folder and would otherwise overwrite each
// other's picture.
QString headerShotPath(const QString& name)
{
    return UiProbes::shotPath(QStringLiteral("header-shots"), name);
}







// The search starts at the window's content item, so it spans the whole loaded scene. Names that
// repeat inside components, such as "rowLabelText" or "roundDisc", are looked up with findItem
// from the component in question instead, since a search from the top could not tell two rows or
// two discs apart. The tests assert the returned pointers before they use them.
QQuickItem* itemIn(QmlHarness& harness, const QString& name)
{
    return findItem(harness.window()->contentItem(), name);
}

// The centre is worked out in the item's own coordinates, mapped to the scene and rounded to whole
// pixels, which is what a mouse event or a pixel lookup needs. A button 28 high whose top is at 24
// gives y = 24 + 14 = 38.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The result stays a QRectF on purpose: its right() is left + width, while QRect's right() is one
// less. Checks such as "right edge equals 480 - 24" hold exactly only with the floating-point
// kind.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The click goes to the window at a scene position, not to the item, so it passes through normal
// event delivery: an item lying on top would receive it instead. The position is read at the
// moment of the call, so the item must already be laid out and visible.
void clickAt(QmlHarness& harness, QQuickItem* item)
{
    QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

// How many pixels of `area` differ clearly from `ground`: something is drawn there.
int inkPixels(const QImage& shot, const QRect& area, const QColor& ground)
{
    int count = 0;
    // The bounds are inclusive because QRect's right() and bottom() name the last row and column
    // inside the rectangle; a 14 × 14 area visits 196 pixels. Scene coordinates serve directly as
    // pixel positions here, so the area must lie within the picture.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!UiProbes::near(shot.pixelColor(x, y), ground, 30))
                ++count;
    return count;
}

// Holds the appearance for one scope. DS::shared() is one object used by the tests in this
// program, so a dark setting left behind would leak into later tests; the destructor undoes it
// even when an ASSERT leaves the test early. Declare it before the harness: locals are destroyed
// in reverse order, so the window is gone before the colours switch back.
struct HeaderAppearance {
    explicit HeaderAppearance(bool dark) { DS::shared().setDark(dark); }
    // Goes back to light, not to whatever was set before, so scopes of this type must not be
    // nested.
    ~HeaderAppearance() { DS::shared().setDark(false); }
};

// Loads QML text on a background-coloured root with the icon provider installed.
bool load(QmlHarness& harness, const QByteArray& body, int width = 600, int height = 300)
{
    // The provider must be on the engine before the text is loaded, since items created by the
    // load may ask for their icons at once.
    registerIconProvider(harness.engine());
    // The body is pasted inside the root Rectangle. So "parent" in a top-level item of the body is
    // that root, "parent.width" is the width given here, and properties declared at the start of
    // the body, such as "closes" or "mains", belong to the root and can be read through
    // harness.root().
    return harness.loadText("import QtQuick\nimport QtQuick.Layouts\nimport TarvelPet\nRectangle {\n width: "
                            + QByteArray::number(width) + "; height: " + QByteArray::number(height)
                            + "\n color: DS.color.background\n" + body + "\n}\n");
}

} // namespace

// The title stays on one line and is cut at its end when the row is too narrow; the controls keep
// their size at the right edge, 24 in from it and from the top.
TEST(PageHeaderLook, TitleTruncatesOnOneLine)
{
    struct Case {
        const char* name;
        const char* title;
        int width;
        bool truncated;
    };
    // At width 150 the paddings take 48 and the gaps 36, which leaves 66 for title and button
    // together, so even the short word "Library" has to be cut there. The 400 case cuts because of
    // the title's length instead.
    const Case cases[] = {
        {"short title", "Pets", 600, false},
        {"long title", "A very long page title that could never fit beside the controls of this page", 400, true},
        {"narrow window", "Library", 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        // A failed ASSERT returns from the whole test and not just from this round, so the cases
        // after it do not run. The QML errors are printed with it because a load failure says
        // nothing useful by itself.
        ASSERT_TRUE(load(harness, QByteArray(R"(
            PageHeader {
                objectName: "header"; width: parent.width; title: ")") + c.title + R"("
                DSButton { objectName: "add"; text: "Add"; kind: DSButton.Secondary }
            })", c.width)) << harness.errors().toStdString();
        QQuickItem* header = itemIn(harness, "header");
        QQuickItem* title = itemIn(harness, "pageTitle");
        QQuickItem* add = itemIn(harness, "add");
        ASSERT_TRUE(header && title && add);
        const QRectF button = sceneRect(add);
        const QRectF titleRect = sceneRect(title);
        // At width 600 this is 576. The check also holds at 150, where the row is too tight: the
        // title gives way and the button does not move.
        EXPECT_EQ(button.right(), c.width - 24);
        EXPECT_EQ(button.top(), 24);
        EXPECT_EQ(add->height(), 28);
        // Equal to the implicit width means that the layout has not squeezed the button to make
        // room for the title.
        EXPECT_EQ(add->width(), add->implicitWidth());
        EXPECT_EQ(titleRect.left(), 24);
        EXPECT_EQ(title->property("lineCount").toInt(), 1);
        EXPECT_EQ(title->property("truncated").toBool(), c.truncated);
        EXPECT_LE(titleRect.right(), button.left() - 36); // spacing, spacer, spacing
        EXPECT_NEAR(titleRect.center().y(), button.center().y(), 0.5);
        // The taller of title and button decides: with a title no taller than the button's 28, the
        // header is 24 + 28 + 12 = 64 high.
        EXPECT_EQ(header->height(), 24 + std::max(title->height(), add->height()) + 12);
    }
}

// A header that stacks keeps its controls beside the title while the whole title fits there; when
// it does not, the controls go below the title at the right end and the title is shown whole (cut
// only where the row itself is too narrow for it). One that does not stack cuts the title instead.
TEST(PageHeaderLook, StackingPutsTheControlsBelowAWholeTitle)
{
    struct Case {
        const char* name;
        bool stacks;
        int width;
        bool stacked;
        bool truncated;
    };
    // The controls are 500 wide. At 900 the title has 900 - 48 - 36 - 500 = 316 left and fits
    // beside them; at 600 the same sum leaves 16, so the header stacks, or cuts the title where
    // stacking is off. At 150 the title has a row of 102 to itself and is still cut.
    const Case cases[] = {
        {"room for both", true, 900, false, false},
        {"controls crowd the title", true, 600, true, false},
        {"row too narrow even alone", true, 150, true, true},
        {"no stacking: cut", false, 600, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, QByteArray(R"(
            PageHeader {
                objectName: "header"; width: parent.width; title: "TarvelMarket"; stacks: )")
                                           + (c.stacks ? "true" : "false") + R"(
                Rectangle { objectName: "controls"; width: 500; height: 28 }
            })", c.width)) << harness.errors().toStdString();
        QQuickItem* header = itemIn(harness, "header");
        QQuickItem* title = itemIn(harness, "pageTitle");
        QQuickItem* controls = itemIn(harness, "controls");
        ASSERT_TRUE(header && title && controls);
        const QRectF titleRect = sceneRect(title);
        const QRectF controlsRect = sceneRect(controls);
        EXPECT_EQ(header->property("stacked").toBool(), c.stacked);
        EXPECT_EQ(title->property("truncated").toBool(), c.truncated);
        // This matters most in the case without stacking, where only 16 remain for the title: it
        // may shrink to a cut stub but not to nothing.
        EXPECT_GT(title->width(), 0) << "the title never disappears";
        EXPECT_EQ(titleRect.left(), 24);
        // The right edge holds even when the controls are wider than the header. At width 150 it
        // is 126, so controls kept at 500 would begin at -374, and the overflow goes to the left.
        EXPECT_EQ(controlsRect.right(), c.width - 24);
        if (c.stacked) {
            EXPECT_EQ(titleRect.top(), 24);
            EXPECT_EQ(controlsRect.top(), titleRect.top() + title->implicitHeight() + 12);
            // The header sits at the top of the scene, so a scene position can be compared with
            // its height. Stacked, the height adds up to 24 + title + 12 + 28 + 12, which is the
            // title's height plus 76.
            EXPECT_EQ(header->height(), controlsRect.bottom() + 12);
        } else {
            // Side by side, the two are aligned by their centres, not their tops, since their
            // heights differ; the half pixel allows for rounding when one height is odd.
            EXPECT_NEAR(titleRect.center().y(), controlsRect.center().y(), 0.5);
            EXPECT_EQ(header->height(), 24 + std::max(title->height(), controls->height()) + 12);
            if (c.width >= 600) {
                EXPECT_LE(titleRect.right(), controlsRect.left() - 36);
            }
        }
    }
}

// Escape and the close button both ask to close, once per press; the title row sits on the surface
// with 24 of padding and a 1 px rule in the separator colour below it.
TEST(SheetHeaderLook, EscapeAndButtonClose)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HeaderAppearance appearance(dark);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, R"(
            property int closes: 0
            objectName: "root"
            SheetHeader {
                objectName: "header"; width: parent.width; title: "Edit Pet"; closeTitle: "Done"
                onCloseRequested: parent.closes++
            })", 480, 200)) << harness.errors().toStdString();
        // Key events need an active window to reach the focused item or a shortcut. Without this
        // wait the Escape press below could be lost, and the test would fail depending on timing.
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        QObject* root = harness.root();
        QQuickItem* close = itemIn(harness, "sheetClose");
        QQuickItem* row = itemIn(harness, "sheetTitleRow");
        QQuickItem* rule = itemIn(harness, "sheetRule");
        ASSERT_TRUE(close && row && rule);
        EXPECT_EQ(sceneRect(close).right(), 480 - 24);
        // The padding of 24 above and below surrounds a close button 28 high, so the row is 76.
        // The pixel checks at the end build on this height.
        EXPECT_EQ(row->height(), 24 + 28 + 24);
        EXPECT_EQ(rule->height(), 1);
        EXPECT_EQ(rule->width(), 480);
        EXPECT_EQ(close->property("kind").toInt(), 2); // Ghost
        EXPECT_FALSE(close->property("pill").toBool());

        // The counter runs on through the three inputs, so the expected values are totals: 1 after
        // Escape, 2 after the click, still 2 after an unrelated key. Escape comes first to show
        // that the header answers it before anything in it has been clicked.
        QTest::keyClick(harness.window(), Qt::Key_Escape);
        EXPECT_EQ(root->property("closes").toInt(), 1);
        clickAt(harness, close);
        EXPECT_EQ(root->property("closes").toInt(), 2);
        QTest::keyClick(harness.window(), Qt::Key_A);
        EXPECT_EQ(root->property("closes").toInt(), 2);

        const QImage shot = harness.grab();
        // The separator is compared after being laid over this colour, because what the screen
        // shows for the rule is the blend and not the token's own value.
        const QColor background = token(ds::ColorToken::background, dark);
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(5, 5), token(ds::ColorToken::surface, dark)));
        // With a row 76 high, pixel rows 0 to 75 belong to it, row 76 is the rule and row 77 is
        // the first one below. Sampling both 76 and 77 shows that the rule is exactly one pixel
        // thick.
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(5, int(row->height())),
                         over(token(ds::ColorToken::separator, dark), background), 2));
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(5, int(row->height()) + 1), background, 1));
    }
}

// Each button appears only when both its title and its action are given; pressing runs the action.
TEST(NothingLook, ButtonsNeedTitleAndAction)
{
    struct Case {
        const char* name;
        const char* fields;
        bool main, second;
    };
    // Each half of the main pair is tried alone, then the pairs separately, so a button that
    // looked at only its title or only its action would fail. The second button does not depend on
    // the first: it may stand alone, and an action without a title does not bring it out beside a
    // main one.
    const Case cases[] = {
        {"neither pair", "", false, false},
        {"title without action", R"(action: "Add")", false, false},
        {"action without title", "perform: () => parent.mains++", false, false},
        {"main pair", R"(action: "Add"; perform: () => parent.mains++)", true, false},
        {"second pair only", R"(secondary: "Import"; performSecondary: () => parent.seconds++)", false, true},
        {"both pairs, second without title",
         R"(action: "Add"; perform: () => parent.mains++; performSecondary: () => parent.seconds++)", true, false},
        {"both pairs", R"(action: "Add"; perform: () => parent.mains++; secondary: "Import";
                          performSecondary: () => parent.seconds++)", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        // The fields of the case are pasted into the Nothing item, where "parent" is the root;
        // that is why the actions can count their calls in "parent.mains" and "parent.seconds".
        ASSERT_TRUE(load(harness, QByteArray(R"(
            property int mains: 0
            property int seconds: 0
            Nothing {
                objectName: "empty"; width: parent.width
                symbol: "paw-print"; title: "No Pets Yet"; detail: "Pets you add show up here."
                )") + c.fields + "\n}", 600, 400))
            << harness.errors().toStdString();
        QQuickItem* main = itemIn(harness, "nothingAction");
        QQuickItem* second = itemIn(harness, "nothingSecondary");
        QQuickItem* row = itemIn(harness, "nothingButtons");
        // The buttons and their row must exist even when they are not shown. The checks below ask
        // for visibility, so a version that created the buttons only on demand would stop here.
        ASSERT_TRUE(main && second && row);
        // isVisible() is the effective state and includes the parents, so a shown button also
        // proves that the row around it is shown.
        EXPECT_EQ(main->isVisible(), c.main);
        EXPECT_EQ(second->isVisible(), c.second);
        // The row has to hide together with its last button; left visible, it could still take up
        // spacing in the column.
        EXPECT_EQ(row->isVisible(), c.main || c.second);
        if (c.main) {
            EXPECT_EQ(main->height(), 32); // large
            clickAt(harness, main);
            EXPECT_EQ(harness.root()->property("mains").toInt(), 1);
        }
        if (c.second) {
            EXPECT_EQ(second->height(), 32);
            clickAt(harness, second);
            EXPECT_EQ(harness.root()->property("seconds").toInt(), 1);
        }
        if (c.main && c.second) {
            EXPECT_EQ(sceneRect(second).left(), sceneRect(main).right() + 8);
        }
        EXPECT_EQ(itemIn(harness, "nothingTitle")->property("text").toString(), QStringLiteral("No Pets Yet"));
        EXPECT_EQ(itemIn(harness, "nothingDetail")->property("text").toString(),
                  QStringLiteral("Pets you add show up here."));
    }
}

// A long detail wraps within 360, centred, and the view grows; a short one stays on one line.
TEST(NothingLook, LongDetailWrapsAndGrows)
{
    QmlHarness harness;
    ASSERT_TRUE(load(harness, R"(
        Nothing {
            objectName: "empty"; width: parent.width
            symbol: "search"; title: "Nothing Found"; detail: "Try a shorter word."
        })", 800, 500)) << harness.errors().toStdString();
    QQuickItem* empty = itemIn(harness, "empty");
    QQuickItem* detail = itemIn(harness, "nothingDetail");
    QQuickItem* title = itemIn(harness, "nothingTitle");
    QQuickItem* icon = itemIn(harness, "nothingIcon");
    ASSERT_TRUE(empty && detail && title && icon);
    EXPECT_EQ(detail->property("lineCount").toInt(), 1);
    EXPECT_EQ(icon->width(), 32);
    // Kept before the text changes, as the measure for the growth checked further down.
    const double shortHeight = empty->height();
    // Padding 48 above the icon; 12 between icon and texts; 8 between title and detail.
    EXPECT_EQ(sceneRect(icon).top(), 48);
    // The sum is 92: 48 of padding, the icon's 32 and the gap of 12. The view sits at the top of
    // the scene, so its own coordinates and the scene's agree.
    EXPECT_EQ(sceneRect(title).top(), 48 + 32 + 12);
    EXPECT_EQ(sceneRect(detail).top(), sceneRect(title).bottom() + 8);
    EXPECT_EQ(empty->height(), sceneRect(detail).bottom() + 48);

    empty->setProperty("detail", QStringLiteral(
        "Nothing in your library matches these words. Check the spelling, try fewer or shorter words, "
        "or clear the search to see every piece you have. Pieces you remove are kept in the Trash."));
    // Qt Quick places items in a polish step before a frame is drawn, so positions read straight
    // after setProperty may still be the old ones. Grabbing a frame forces that step.
    harness.grab(); // lays the column out again
    const QRectF wrapped = sceneRect(detail);
    EXPECT_GT(detail->property("lineCount").toInt(), 2);
    EXPECT_FALSE(detail->property("truncated").toBool());
    EXPECT_LE(wrapped.width(), 360);
    // The lower bound goes with the limit of 360: the text has to use the width it is allowed, not
    // wrap into a needlessly narrow column.
    EXPECT_GT(wrapped.width(), 300);
    EXPECT_NEAR(wrapped.center().x(), 400, 1);
    EXPECT_EQ(detail->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    // The old detail had one line and the new one has at least three, so the view gains at least
    // two thirds of the new detail's height. Half is a bound that leaves room for rounding without
    // depending on the font.
    EXPECT_GT(empty->height(), shortHeight + detail->height() / 2);
    EXPECT_EQ(empty->height(), wrapped.bottom() + 48);

    // A long title is not limited to 360; it wraps only at the room the view is given.
    empty->setProperty("title", QStringLiteral("Nothing in the library matches the words you typed just now"));
    EXPECT_GT(title->width(), 360);
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    // The padding of 48 on each side leaves 300 - 96 = 204 for the title, which was wider than 360
    // on its single line, so it must now wrap.
    empty->setProperty("width", 300);
    harness.grab();
    EXPECT_LE(title->width(), 300 - 96);
    EXPECT_GT(title->property("lineCount").toInt(), 1);
    EXPECT_FALSE(title->property("truncated").toBool());
}

// The well is 210 × 28 in any container: a layout that fills, anchors across a wide row, a column.
TEST(SearchFieldLook, AlwaysTheSameSize)
{
    struct Case {
        const char* name;
        const char* qml;
    };
    // The cases push the size in different ways: a layout told to fill, two anchors, explicit
    // sizes, and containers that leave the field alone. The third also stretches the height, to
    // 60.
    const Case cases[] = {
        {"layout that fills", R"(RowLayout { width: 500; SearchField { objectName: "field"; Layout.fillWidth: true } })"},
        {"anchored across", R"(SearchField { objectName: "field"; anchors.left: parent.left; anchors.right: parent.right })"},
        {"stretched both ways", R"(SearchField { objectName: "field"; width: 500; height: 60 })"},
        {"column", R"(Column { SearchField { objectName: "field" } })"},
        {"page header", R"(PageHeader { width: parent.width; title: "Library"; SearchField { objectName: "field" } })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, c.qml)) << harness.errors().toStdString();
        // The well is measured and not the field around it, because the field may take on the size
        // its container imposes, such as 500 × 60, while the drawn well must not follow.
        QQuickItem* well = itemIn(harness, "searchWell");
        ASSERT_TRUE(well);
        EXPECT_EQ(well->width(), 210);
        EXPECT_EQ(well->height(), 28);
        EXPECT_EQ(well->property("radius").toDouble(), 8);
    }
}

// The clear button shows only with text; pressing it empties the text, hides itself, keeps focus.
TEST(SearchFieldLook, ClearButtonFollowsTheText)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HeaderAppearance appearance(dark);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, R"(
            SearchField { objectName: "field"; x: 20; y: 20; prompt: "Search pieces" })", 260, 70))
            << harness.errors().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        QQuickItem* field = itemIn(harness, "field");
        QQuickItem* input = itemIn(harness, "searchInput");
        QQuickItem* clear = itemIn(harness, "searchClear");
        QQuickItem* prompt = itemIn(harness, "searchPrompt");
        ASSERT_TRUE(field && input && clear && prompt);
        EXPECT_FALSE(clear->isVisible());
        EXPECT_TRUE(prompt->isVisible());
        // The interface can be asked for while the button is still hidden, so its name does not
        // depend on there being text. Qt keeps ownership of the returned interface; do not delete
        // it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(clear);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Clear"));

        // The click gives the input the keyboard focus. Without it the letters typed next would
        // not be sure to reach the field.
        clickAt(harness, input);
        for (const char key : {'c', 'a', 't'})
            QTest::keyClick(harness.window(), key);
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("cat"));
        EXPECT_TRUE(clear->isVisible());
        EXPECT_FALSE(prompt->isVisible());
        // Icons may arrive after the frame that first shows them, and the button has only just
        // appeared. Without this wait the count of drawn pixels below could look at an empty spot.
        // The limit is in milliseconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        const QImage shot = harness.grab(headerShotPath(dark ? "search-text-dark" : "search-text-light")); // lays out too
        EXPECT_EQ(clear->width(), 14);
        // The field starts at x = 20 and is 210 wide, with 12 kept free inside its right end: 218.
        EXPECT_EQ(sceneRect(clear).right(), 20 + 210 - 12);
        const QColor well = token(ds::ColorToken::surfaceSunken, dark);
        // The point (23, 34) is three pixels in from the well's left edge and halfway down its 28,
        // clear of the outline and of the text.
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(20 + 3, 20 + 14), well));
        // The outline's column at mid height is neither well nor background (antialiased, so no exact value).
        EXPECT_FALSE(UiProbes::near(shot.pixelColor(20, 20 + 14), well, 4));
        EXPECT_FALSE(UiProbes::near(shot.pixelColor(20, 20 + 14), token(ds::ColorToken::background, dark), 4));
        // The clear icon is drawn in the tertiary colour.
        EXPECT_GT(inkPixels(shot, sceneRect(clear).toRect(), well), 10);

        clickAt(harness, clear);
        // QString treats null and empty as equal, so this holds whichever of the two the field
        // hands back.
        EXPECT_EQ(field->property("text").toString(), QString());
        EXPECT_FALSE(clear->isVisible());
        EXPECT_TRUE(prompt->isVisible());
        // The clear button must not keep the focus it may get from the click, so that the user can
        // go on typing a new search at once.
        EXPECT_TRUE(input->hasActiveFocus());

        // Text set by the caller shows the button too; setting it empty hides it.
        field->setProperty("text", QStringLiteral("dog"));
        // No key was pressed for this change, so the button has to follow the text property itself
        // and not the typing.
        EXPECT_TRUE(clear->isVisible());
        field->setProperty("text", QString());
        EXPECT_FALSE(clear->isVisible());
    }
}

// The label at the left edge and the content at the right edge, vertically centred; a long label
// wraps short of the content.
TEST(RowLabeledContentLook, LabelLeftContentRight)
{
    QmlHarness harness;
    ASSERT_TRUE(load(harness, R"(
        Column {
            width: 400
            RowLabeledContentStyle {
                objectName: "row"; width: parent.width; label: "Start at login"
                DSButton { objectName: "control"; text: "On"; kind: DSButton.Secondary }
            }
            RowLabeledContentStyle {
                objectName: "longRow"; width: parent.width
                label: "Show the pet on every workspace, including ones you create after it started"
                DSButton { objectName: "longControl"; text: "Always"; kind: DSButton.Secondary }
            }
        })", 400, 200)) << harness.errors().toStdString();
    QQuickItem* row = itemIn(harness, "row");
    QQuickItem* control = itemIn(harness, "control");
    // Both rows contain an item named "rowLabelText", so the search starts at this row. The long
    // row does the same below.
    QQuickItem* label = findItem(row, "rowLabelText");
    ASSERT_TRUE(row && control && label);
    EXPECT_EQ(sceneRect(label).left(), 0);
    EXPECT_EQ(sceneRect(control).right(), 400);
    EXPECT_NEAR(sceneRect(label).center().y(), sceneRect(control).center().y(), 0.5);
    // A one-line label is no taller than the button, so the button's 28 sets the row height with
    // no padding added.
    EXPECT_EQ(row->height(), 28);

    QQuickItem* longRow = itemIn(harness, "longRow");
    QQuickItem* longLabel = findItem(longRow, "rowLabelText");
    QQuickItem* longControl = itemIn(harness, "longControl");
    ASSERT_TRUE(longLabel && longControl);
    EXPECT_GT(longLabel->property("lineCount").toInt(), 1);
    // The gap of 36 is the same as between a page title and its controls. It must survive
    // wrapping, or the longest line would run up to the button.
    EXPECT_LE(sceneRect(longLabel).right(), sceneRect(longControl).left() - 36);
    EXPECT_EQ(sceneRect(longControl).right(), 400);
    // The long label must not gain room at the control's expense: the button keeps its natural
    // width and the label wraps instead.
    EXPECT_EQ(longControl->width(), longControl->implicitWidth());
    // Here the label is the taller one and takes over the row's height, which shows that the row
    // grows with the wrapped text and does not clip it.
    EXPECT_EQ(longRow->height(), longLabel->height());
}

// Plain: raised disc inside a border, icon in the text colour. Filled: primary disc, no border, white icon.
TEST(RoundIconLook, PlainAndFilled)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HeaderAppearance appearance(dark);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, R"(
            Row {
                x: 20; y: 20; spacing: 20
                RoundIcon { objectName: "plain"; icon: "paw-print" }
                RoundIcon { objectName: "filled"; icon: "paw-print"; filled: true }
                RoundIcon { objectName: "stretched"; icon: "search"; width: 60; height: 60 }
            })", 200, 80)) << harness.errors().toStdString();
        QQuickItem* plain = itemIn(harness, "plain");
        QQuickItem* filled = itemIn(harness, "filled");
        ASSERT_TRUE(plain && filled);
        for (QQuickItem* item : {plain, filled}) {
            EXPECT_EQ(item->width(), 28);
            EXPECT_EQ(item->height(), 28);
            QQuickItem* icon = findItem(item, "roundIcon");
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->width(), 14);
        }
        // The item is 60 × 60 here, but the disc inside stays 28 × 28, so a container that
        // stretches the icon does not enlarge the drawing.
        QQuickItem* stretchedDisc = findItem(itemIn(harness, "stretched"), "roundDisc");
        ASSERT_TRUE(stretchedDisc);
        EXPECT_EQ(stretchedDisc->width(), 28);
        EXPECT_EQ(stretchedDisc->height(), 28);
        EXPECT_EQ(plain->property("iconColor").value<QColor>(), token(ds::ColorToken::text, dark));
        EXPECT_EQ(filled->property("iconColor").value<QColor>(), token(ds::ColorToken::onAccent, dark));
        // The border is a grouped property: the disc hands out an object, and the width is read
        // from that object in a second step.
        EXPECT_EQ(findItem(plain, "roundDisc")->property("border").value<QObject*>()->property("width").toDouble(), 1);
        EXPECT_EQ(findItem(filled, "roundDisc")->property("border").value<QObject*>()->property("width").toDouble(), 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        const QImage shot = harness.grab(headerShotPath(dark ? "roundicon-dark" : "roundicon-light"));
        const QColor raised = token(ds::ColorToken::surfaceRaised, dark);
        const QColor primary = token(ds::ColorToken::accentFill, dark);
        // The row starts at 20 with a spacing of 20, so the plain disc spans 20 to 48 and the
        // filled one 68 to 96. The samples four pixels in are at x = 24 and x = 72, with y = 20 +
        // 14 = 34.
        const QRectF p = sceneRect(plain);
        const QRectF f = sceneRect(filled);
        // Inside the disc, between edge and icon (the icon spans 7…21).
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(int(p.left()) + 4, int(p.top()) + 14), raised));
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(int(f.left()) + 4, int(f.top()) + 14), primary));
        // The edge column at mid height: the filled disc's own colour (antialiased against its shadow);
        // on the plain disc, the border's tint, which is gone once the border is taken away.
        const QPoint plainEdge(int(p.left()), int(p.top()) + 14);
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(int(f.left()), int(f.top()) + 14), primary, 10));
        // The border is removed on the live item and a second picture is taken; the first one is a
        // separate image and keeps the border. This alters the scene for good, so further checks
        // of the plain disc's border must come before it.
        findItem(plain, "roundDisc")->property("border").value<QObject*>()->setProperty("width", 0);
        const QImage bare = harness.grab();
        const int withBorder = shot.pixelColor(plainEdge).lightness();
        const int without = bare.pixelColor(plainEdge).lightness();
        // The same pixel is compared with and without the border because its exact shade also
        // depends on smoothing. The border has to lighten the edge in dark mode and darken it in
        // light mode; the smaller step asked for in dark reflects a fainter tint.
        if (dark)
            EXPECT_GE(withBorder, without + 4) << withBorder << " vs " << without;
        else
            EXPECT_LE(withBorder, without - 15) << withBorder << " vs " << without;
        // Corners of the 28 square lie outside the disc.
        EXPECT_FALSE(UiProbes::near(shot.pixelColor(int(f.left()) + 1, int(f.top()) + 1), primary, 20));
    }
}

// Everything together, light and dark, into PNGs to look at.
TEST(HeadersGallery, RendersLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HeaderAppearance appearance(dark);
        QmlHarness harness;
        // The page header, sheet header, settings rows and empty state are stacked in one column
        // 640 wide, the way they would meet in the app, so clashes in spacing or colour can be
        // seen in a single picture.
        ASSERT_TRUE(load(harness, R"(
            Column {
                width: parent.width
                PageHeader {
                    objectName: "page"; width: parent.width; title: "Library"
                    Row {
                        spacing: DS.space.sm
                        SearchField { objectName: "search"; prompt: "Search pieces"; text: "cat" }
                        DSButton { text: "Add"; kind: DSButton.Primary }
                    }
                }
                SheetHeader { width: parent.width; title: "Edit Pet"; closeTitle: "Done" }
                Item {
                    width: parent.width; height: rows.height + 2 * DS.space.xl2
                    Column {
                        id: rows; x: DS.space.xl2; y: DS.space.xl2; width: parent.width - 2 * DS.space.xl2
                        spacing: DS.space.md
                        RowLabeledContentStyle {
                            width: parent.width; label: "Start at login"
                            RoundIcon { icon: "circle-check"; filled: true }
                        }
                        RowLabeledContentStyle {
                            width: parent.width; label: "Quiet hours"
                            SearchField { prompt: "Search" }
                        }
                        Row {
                            spacing: DS.space.md
                            RoundIcon { icon: "paw-print" }
                            RoundIcon { icon: "paw-print"; filled: true }
                            RoundIcon { icon: "ellipsis" }
                        }
                    }
                }
                Nothing {
                    objectName: "empty"; width: parent.width
                    symbol: "search"; title: "Nothing Found"
                    detail: "Nothing in your library matches these words. Check the spelling or try fewer words."
                    action: "Clear Search"; perform: () => {}
                    secondary: "Browse"; performSecondary: () => {}
                }
            })", 640, 760)) << harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        const QImage shot = harness.grab(headerShotPath(dark ? "headers-dark" : "headers-light"));
        // A failed grab gives a null image, from which the pixel checks below would read only
        // invalid colours; stopping here names the real cause.
        ASSERT_FALSE(shot.isNull());
        QQuickItem* search = itemIn(harness, "search");
        ASSERT_TRUE(search);
        // The field is nested in a Row inside the header, yet its top is the header's padding of
        // 24, so wrapping the controls adds no offset.
        EXPECT_EQ(sceneRect(search).top(), 24);
        QQuickItem* action = itemIn(harness, "nothingAction");
        ASSERT_TRUE(action);
        // Five pixels in from the left edge at mid height is inside the button's fill but short of
        // its centred label, so the sample meets plain colour.
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(sceneRect(action).toRect().left() + 5, centreOf(action).y()),
                         token(ds::ColorToken::accentFill, dark)));
        // Two pixels above the view's lower edge lies its bottom padding, where only the page
        // background may show. The point must also fall inside the picture, so if the content
        // grows past 760 the height given to load has to grow with it.
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(2, int(sceneRect(itemIn(harness, "empty")).bottom()) - 2),
                         token(ds::ColorToken::background, dark)));
    }
}

// Every word the furniture shows reaches a screen reader: each text is an element of the tree with
// a role and a name (headings as headings), or lies inside a named control that speaks for it, or
// is decoration marked so (Accessible.ignored), itself or what holds it. A text merely left out of
// the tree is named, wherever it stands.
TEST(HeadersReading, EveryShownTextIsRead)
{
    struct Case {
        const char* name;
        const char* qml;
        // The one text a screen reader cannot read; none when every text is read.
        const char* unread = nullptr;
    };
    // The cases come in three kinds: whole components in which nothing may be unread, decorations
    // that are rightly skipped, and texts left out on purpose, which prove that the probe really
    // reports something. Accessible.ignored set to false is among the last kind: being in the tree
    // is not enough without a role and a name.
    const Case cases[] = {
        {"page header", R"(PageHeader { width: parent.width; title: "Library"; DSButton { text: "Add" } })"},
        {"sheet header", R"(SheetHeader { width: parent.width; title: "Edit Profile"; closeTitle: "Done" })"},
        {"section header with count and detail",
         R"(SectionHeader { width: parent.width; title: "Starter Pieces"; symbol: "paw-print"; count: 12
                            detail: "Free to try"; moreShown: true })"},
        {"empty state", R"(Nothing { width: parent.width; symbol: "paw-print"; title: "No Pets Yet"
                                     detail: "Pets you make or adopt live here."; action: "Add a Pet"
                                     perform: () => {} })"},
        {"settings row", R"(RowLabeledContentStyle { width: parent.width; label: "Start at login"; DSSwitch {} })"},
        {"search field", R"(SearchField { prompt: "Search pieces" })"},
        {"card", R"(ShelfCard { title: "Mochi"; subtitle: "Animal"
                                counts: [{ symbol: "heart", value: 1500, spoken: "1,500 likes" }] })"},
        {"a text marked as decoration", R"(
            Row { Text { text: "*"; Accessible.ignored: true }
                  Text { text: "Favourite"; Accessible.role: Accessible.StaticText; Accessible.name: text } })"},
        {"a text inside a picture marked as decoration", R"(
            Row { spacing: 8
                  Avatar { name: "Mia"; size: 40 }
                  Text { text: "Mia"; Accessible.role: Accessible.StaticText; Accessible.name: text } })"},
        {"a forgotten text", R"(Text { text: "Nothing yet" })", "\"Nothing yet\""},
        {"a forgotten text beside a decoration", R"(
            Row { spacing: 8
                  Item { width: 40; height: 40; Accessible.ignored: true; Text { text: "M" } }
                  Text { text: "Mia" } })",
         "\"Mia\""},
        {"a text kept in the tree, not marked as decoration", R"(
            Text { text: "Mia"; Accessible.ignored: false })",
         "\"Mia\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, c.qml)) << harness.errors().toStdString();
        // The harness returns a plain QObject, while the search walks visual items, so a root of
        // another kind has to stop the test here.
        auto* root = qobject_cast<QQuickItem*>(harness.root());
        ASSERT_TRUE(root);
        const QStringList unread = unreadTexts(harness.window(), root);
        // A null "unread" means that the list must be empty; the full list is printed on failure
        // so that the forgotten text can be found.
        if (!c.unread) {
            EXPECT_TRUE(unread.isEmpty()) << unread.join(QStringLiteral("; ")).toStdString();
            continue;
        }
        // Exactly one entry is wanted, so in the case with a decoration the marked "M" must stay
        // out of the list while "Mia" is in it. Only the start is compared, because an entry may
        // go on after the quoted text.
        ASSERT_EQ(unread.size(), 1) << unread.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(unread.front().startsWith(QString::fromUtf8(c.unread))) << unread.front().toStdString();
    }
}

// The titles of a page, of a section and of the empty state are headings.
TEST(HeadersReading, TitlesAreHeadings)
{
    struct Case {
        const char* qml;
        const char* item;
        const char* name;
    };
    // The role is asked of the text item that shows the title and not of the component around it,
    // hence the item name in each case.
    const Case cases[] = {
        {R"(Nothing { width: parent.width; symbol: "paw-print"; title: "No Pets Yet"; detail: "None here." })",
         "nothingTitle", "No Pets Yet"},
        {R"(SectionHeader { width: parent.width; title: "Materials"; symbol: "palette"; count: 4 })", "sectionTitle",
         "Materials"},
        {R"(PageHeader { width: parent.width; title: "Library" })", "pageTitle", "Library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QmlHarness harness;
        ASSERT_TRUE(load(harness, c.qml)) << harness.errors().toStdString();
        QQuickItem* item = itemIn(harness, QString::fromLatin1(c.item));
        ASSERT_TRUE(item);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::Heading);
        // The heading must speak the title itself; the role alone would leave a screen reader
        // announcing a heading with nothing to say.
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromLatin1(c.name));
    }
}
