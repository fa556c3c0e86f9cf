// The design tokens: the numbers views are laid out with, the light and dark colours, the springs,
// and how QML items follow the appearance and Reduce Motion.
#include "QmlHarness.h"
#include "platform/AccessibilityDisplay.h"
#include "ui/DS.h"

#include <QDBusVariant>
#include <QFontDatabase>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QVariantList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

// "RRGGBB" opaque, or "RRGGBB/alpha" with the alpha in 255ths.
QColor parse(const char* text)
{
    // "000000/10" splits into "000000" and "10", giving black with alpha 10; text without a slash
    // stays one part and keeps alpha 255, which QColor gives a six-digit name. The alpha is
    // decimal, unlike the hex before it.
    const QStringList parts = QString::fromLatin1(text).split(u'/');
    QColor color(u'#' + parts[0]);
    if (parts.size() == 2)
        color.setAlpha(parts[1].toInt());
    return color;
}

// Colours are compared as this text, so both sides are first brought to 8 bits a channel and a
// failure prints readable values. HexRgb leaves the alpha out, so it is added after the slash. The
// hex digits come out in lower case, which is why literals compared with this text are written
// "#1c1d20/255".
QString dsDescribe(const QColor& color)
{
    return color.name(QColor::HexRgb) + u'/' + QString::number(color.alpha());
}

} // namespace

// A row of n cards needs n card widths and n - 1 gaps: two cards of 96 with a gap of 16 make 208,
// three with two gaps make 320. One unit short of that, at 207, the second card no longer fits.
TEST(DSCard, ColumnsForWidths)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double width;
        int columns;
    };
    // The result is at least 1, so a layout that divides by it before it has a width stays
    // defined. NaN and both infinities also give 1, while a finite width too large for int gives
    // the largest int: converting such a double directly would be undefined behaviour.
    const Case cases[] = {
        {.name = "no width", .width = 0, .columns = 1},
        {.name = "one card", .width = 96, .columns = 1},
        {.name = "just short of two", .width = 207, .columns = 1},
        {.name = "exactly two", .width = 208, .columns = 2},
        {.name = "three", .width = 320, .columns = 3},
        {.name = "negative", .width = -1, .columns = 1},
        {.name = "very negative", .width = -1e9, .columns = 1},
        {.name = "NaN", .width = nan, .columns = 1},
        {.name = "infinite", .width = inf, .columns = 1},
        {.name = "minus infinite", .width = -inf, .columns = 1},
        {.name = "beyond int", .width = 1e300, .columns = std::numeric_limits<int>::max()},
    };
    // A display and tokens of the test's own keep it apart from the shared ones. The display is
    // declared first because the tokens are built on it and follow its changes; locals are
    // destroyed in reverse order, so it outlives them.
    AccessibilityDisplay display(false);
    DS tokens(display);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ds::card::columns(c.width), c.columns);
        EXPECT_EQ(tokens.card()->columns(c.width), c.columns); // what QML calls
    }
    // This one is evaluated by the compiler, so columns must stay constexpr: a call in it to
    // something that is not would stop the build here.
    static_assert(ds::card::columns(208) == 2, "usable in constant expressions");
}

// Height is to width as 80 is to 96, so 120 gives 120 * 80 / 96 = 100. Results are whole numbers,
// and the last two widths fall on either side of a half to tell rounding to the nearest from
// cutting off, which would give 85 for 103.
TEST(DSCard, ArtKeepsTheCardProportions)
{
    EXPECT_EQ(ds::card::artHeightFor(96), 80);
    EXPECT_EQ(ds::card::artHeightFor(120), 100);
    EXPECT_EQ(ds::card::artHeightFor(100), 83); // 83.33 rounds down
    EXPECT_EQ(ds::card::artHeightFor(103), 86); // 85.83 rounds up
}

// Every colour, light and dark, through the pure resolver and through the QML group's property
// of the same name.
TEST(DSColor, PaletteLightAndDark)
{
    // The name does double duty: it is looked up as a property of the QML colour group and
    // compared with the name stored in the palette entry, so the three spellings have to agree.
    struct Case {
        const char* name;
        ds::ColorToken token;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {"chrome", ds::ColorToken::chrome, "F4F4F4", "0F1011"},
        {"background", ds::ColorToken::background, "FBFBFB", "141516"},
        {"surface", ds::ColorToken::surface, "FFFFFF", "191A1B"},
        {"surfaceRaised", ds::ColorToken::surfaceRaised, "FFFFFF", "1C1D1F"},
        {"surfaceSunken", ds::ColorToken::surfaceSunken, "EFEFEF", "0A0B0C"},
        {"hover", ds::ColorToken::hover, "000000/10", "FFFFFF/13"},
        {"pressed", ds::ColorToken::pressed, "000000/18", "FFFFFF/23"},
        {"separator", ds::ColorToken::separator, "000000/10", "FFFFFF/13"},
        {"border", ds::ColorToken::border, "000000/23", "FFFFFF/26"},
        {"borderStrong", ds::ColorToken::borderStrong, "000000/41", "FFFFFF/41"},
        {"fieldBorder", ds::ColorToken::fieldBorder, "7F838C", "6A6F78"},
        {"text", ds::ColorToken::text, "1C1D20", "F7F8F8"},
        {"textSecondary", ds::ColorToken::textSecondary, "3C4149", "D0D6E0"},
        {"textTertiary", ds::ColorToken::textTertiary, "666A73", "8A8F98"},
        {"textFaint", ds::ColorToken::textFaint, "A0A3AA", "62666D"},
        {"accent", ds::ColorToken::accent, "4B57C4", "7F86FF"},
        {"accentFill", ds::ColorToken::accentFill, "5A66CF", "5A66CF"},
        {"accentFillHover", ds::ColorToken::accentFillHover, "5560C8", "5560C8"},
        {"accentFillPressed", ds::ColorToken::accentFillPressed, "4F5BC4", "4F5BC4"},
        {"onAccent", ds::ColorToken::onAccent, "FFFFFF", "FFFFFF"},
        {"onImage", ds::ColorToken::onImage, "FFFFFF", "FFFFFF"},
        {"skyTop", ds::ColorToken::skyTop, "3D70CC", "0D122E"},
        {"skyBottom", ds::ColorToken::skyBottom, "C7D6EB", "333861"},
        {"skyMist", ds::ColorToken::skyMist, "FFFFFF/153", "FFFFFF/64"},
        {"accentSoft", ds::ColorToken::accentSoft, "F1F1FF", "18182F"},
        {"accentBorder", ds::ColorToken::accentBorder, "5A66CF/102", "7F86FF/102"},
        {"focus", ds::ColorToken::focus, "4B57C4", "7F86FF"},
        {"success", ds::ColorToken::success, "167232", "4CC16A"},
        {"successSoft", ds::ColorToken::successSoft, "E8F6EC", "112A1A"},
        {"warning", ds::ColorToken::warning, "8A5A00", "F0BF00"},
        {"warningSoft", ds::ColorToken::warningSoft, "FFF5D6", "2A2410"},
        {"danger", ds::ColorToken::danger, "B83232", "F07178"},
        {"dangerSoft", ds::ColorToken::dangerSoft, "FDEEEE", "2A1517"},
        {"scrim", ds::ColorToken::scrim, "000000/89", "000000/166"},
    };
    // The two counts tie this table to the palette: a colour added to the palette without a row
    // here fails at once instead of going untested. A new token therefore means a new row and both
    // numbers raised. The selection fill is no row of this table and has its own test below.
    ASSERT_EQ(std::size(cases), 34u);
    ASSERT_EQ(ds::palette.size(), 34u);

    AccessibilityDisplay display(false);
    DS tokens(display);
    // The same tokens object is switched from light to dark, so the property reads in the second
    // round also prove that the group gives the new appearance's colours and not those it was made
    // with.
    for (bool dark : {false, true}) {
        tokens.setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            const QColor expected = parse(dark ? c.dark : c.light);
            // A mistyped table entry makes an invalid QColor. Stopping here reports the table as
            // wrong, rather than comparing the tokens with a meaningless colour.
            ASSERT_TRUE(expected.isValid());
            const QColor resolved = ds::toColor(ds::resolve(c.token, dark));
            EXPECT_EQ(dsDescribe(resolved), dsDescribe(expected));
            // The token's enum value is its index into the palette, so the enumerators and the
            // palette rows must keep the same order. A row moved on one side alone shows up here
            // as a wrong name.
            EXPECT_EQ(QString::fromLatin1(ds::palette[std::size_t(c.token)].name), QString::fromLatin1(c.name));
            // Reading a property that does not exist gives an invalid QVariant, which would
            // convert to an invalid colour; checking validity first makes a missing property fail
            // by its name.
            const QVariant property = tokens.color()->property(c.name);
            ASSERT_TRUE(property.isValid()) << "no QML property " << c.name;
            EXPECT_EQ(dsDescribe(property.value<QColor>()), dsDescribe(expected));
        }
    }
}

// A selected row's fill: a step above the hover fill it wins over, in both appearances.
TEST(DSColor, SelectionFillLightAndDark)
{
    struct Case {
        bool dark;
        const char* selection;
        const char* hover;
    };
    // The selection alphas, 18 in light and 23 in dark, are the same as those of the pressed fill
    // in the palette test, and the hover ones, 10 and 13, repeat its hover row.
    const Case cases[] = {{false, "000000/18", "000000/10"}, {true, "FFFFFF/23", "FFFFFF/13"}};
    AccessibilityDisplay display(false);
    DS tokens(display);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark ? "dark" : "light");
        tokens.setDark(c.dark);
        EXPECT_EQ(dsDescribe(ds::toColor(ds::resolve(ds::selection, c.dark))), dsDescribe(parse(c.selection)));
        const QVariant property = tokens.color()->property("selection");
        ASSERT_TRUE(property.isValid());
        EXPECT_EQ(dsDescribe(property.value<QColor>()), dsDescribe(parse(c.selection)));
        EXPECT_EQ(dsDescribe(tokens.color()->hover()), dsDescribe(parse(c.hover)));
        // The order of the two fills is checked on the live values, apart from the exact numbers:
        // with a selection no stronger than the hover, a selected row would not stand out from one
        // under the pointer.
        EXPECT_GT(property.value<QColor>().alpha(), tokens.color()->hover().alpha());
    }
}

TEST(DSColor, DarkAnnouncesOnlyRealChanges)
{
    AccessibilityDisplay display(false);
    DS tokens(display);
    QSignalSpy colours(tokens.color(), &DSColors::changed);
    QSignalSpy shadows(tokens.shadow(), &DSShadows::changed);
    // New tokens on a display that does not prefer dark are already light, so this call changes no
    // colour and must stay silent. It still counts as choosing an appearance, which ends following
    // the desktop, as the last test shows.
    tokens.setDark(false);
    EXPECT_EQ(colours.count(), 0);
    tokens.setDark(true);
    tokens.setDark(true);
    // Of the two calls with true, the first changes the appearance and the second repeats it. Each
    // signal makes the QML bindings on these groups evaluate again, so a repeat that signalled
    // would cost work for nothing.
    EXPECT_EQ(colours.count(), 1);
    EXPECT_EQ(shadows.count(), 1);
}

// The measures by the names QML reads them with.
TEST(DSTokens, MeasuresByName)
{
    struct Case {
        const char* group;
        const char* token;
        double value;
    };
    // Some card measures can be read from two groups, such as size.cardWidth and card.minWidth,
    // both 96, or size.cardRing and card.ring, both 2. Both rows have to change together when the
    // measure does.
    const Case cases[] = {
        {"space", "xxs", 2}, {"space", "xs", 4}, {"space", "sm", 8}, {"space", "md", 12}, {"space", "lg", 16},
        {"space", "xl", 20}, {"space", "xl2", 24}, {"space", "xl3", 32}, {"space", "xl4", 48}, {"space", "xl5", 64},
        {"radius", "xs", 4}, {"radius", "sm", 6}, {"radius", "md", 8}, {"radius", "lg", 12}, {"radius", "xl", 16},
        {"radius", "xl2", 24},
        {"size", "controlXS", 20}, {"size", "controlSM", 24}, {"size", "controlMD", 28}, {"size", "controlLG", 32},
        {"size", "controlXL", 40}, {"size", "hairline", 1}, {"size", "iconXS", 14}, {"size", "iconSM", 16},
        {"size", "iconMD", 20}, {"size", "iconLG", 32}, {"size", "iconXL", 48}, {"size", "rail", 76},
        {"size", "cover", 168}, {"size", "thumb", 96}, {"size", "dialogWidth", 420}, {"size", "dialogHeight", 300},
        {"size", "popoverWidth", 320}, {"size", "contentWidth", 720}, {"size", "sheetWidth", 480},
        {"size", "sheetHeight", 600}, {"size", "columnWidth", 280}, {"size", "cardWidth", 96},
        {"size", "cardArtHeight", 80}, {"size", "cardRing", 2}, {"size", "cardThumb", 72}, {"size", "cardIcon", 48},
        {"size", "cardLabel", 14},
        {"opacity", "disabled", 0.4},
        {"card", "minWidth", 96}, {"card", "artHeight", 80}, {"card", "ring", 2}, {"card", "thumb", 72},
        {"card", "icon", 48}, {"card", "label", 14},
        {"tile", "minWidth", 210}, {"tile", "maxWidth", 360},
    };
    AccessibilityDisplay display(false);
    DS tokens(display);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "." + c.token);
        // Each group is itself an object held in a property of the tokens. A misspelt group, or a
        // property that holds no object, gives null here, so the check has to come before the
        // token is read.
        auto* group = tokens.property(c.group).value<QObject*>();
        ASSERT_NE(group, nullptr);
        const QVariant value = group->property(c.token);
        ASSERT_TRUE(value.isValid());
        EXPECT_EQ(value.toDouble(), c.value);
    }
}

TEST(DSTokens, FontsArePixelSizes)
{
    struct Case {
        const char* token;
        int pixelSize;
        QFont::Weight weight;
        bool fixedPitch;
    };
    const Case cases[] = {
        {"title", 22, QFont::DemiBold, false},  {"headline", 17, QFont::DemiBold, false},
        {"subheadline", 15, QFont::DemiBold, false}, {"body", 13, QFont::Normal, false},
        {"bodyMedium", 13, QFont::Medium, false}, {"caption", 12, QFont::Normal, false},
        {"captionMedium", 12, QFont::Medium, false}, {"footnote", 11, QFont::Normal, false},
        {"mono", 13, QFont::Normal, true},
    };
    AccessibilityDisplay display(false);
    DS tokens(display);
    // The families are the machine's own, so the expected names are asked of the same font
    // database and not written into the table. Sizes and weights are the tokens' own and are the
    // same everywhere.
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const QFont font = tokens.font()->property(c.token).value<QFont>();
        EXPECT_EQ(font.pixelSize(), c.pixelSize);
        // QFont reports -1 as its point size when the size was set in pixels. A point size would
        // scale with the screen's DPI, while the measures around the text do not.
        EXPECT_EQ(font.pointSize(), -1); // never a point size
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.family(), (c.fixedPitch ? fixed : general).family());
    }
}

TEST(DSTokens, ShadowAlphasFollowTheAppearance)
{
    struct Case {
        const char* token;
        double radius;
        double y;
        int lightAlpha;
        int darkAlpha;
    };
    const Case cases[] = {
        {"sm", 2, 1, 23, 77},
        {"md", 8, 3, 23, 51},
        {"lg", 16, 7, 15, 89},
    };
    AccessibilityDisplay display(false);
    DS tokens(display);
    for (bool dark : {false, true}) {
        tokens.setDark(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.token) + (dark ? " dark" : " light"));
            // A shadow reaches QML as a list of layers, read as DS.shadow.sm[0], even though each
            // of these has one. The size is asserted before the first is taken, since indexing an
            // empty list is not allowed.
            const QVariantList layers = tokens.shadow()->property(c.token).toList();
            ASSERT_EQ(layers.size(), 1);
            const auto layer = layers[0].value<DSShadowLayer>();
            EXPECT_EQ(layer.radius, c.radius);
            EXPECT_EQ(layer.y, c.y);
            // The shadow stays black in both appearances and its alpha alone changes, and not in
            // one direction: from light to dark sm goes from 23 to 77 and lg from 15 to 89.
            EXPECT_EQ(dsDescribe(layer.color), dsDescribe(QColor(0, 0, 0, dark ? c.darkAlpha : c.lightAlpha)));
        }
    }
}

// A critically damped spring: ω = 2π / response, so one response after the start it has covered
// 1 − (1 + 2π)e^(−2π) of the way, and it never overshoots.
TEST(DSMotion, SpringsAreCriticallyDamped)
{
    // The position at time t is 1 - (1 + ωt)e^(-ωt). At one response ωt is 2π, which gives about
    // 0.986; at half a response it is π, about 0.821. The response cancels out, so one expected
    // value serves both springs.
    const double atResponse = 1 - (1 + 2 * std::numbers::pi) * std::exp(-2 * std::numbers::pi);
    for (const ds::Spring& spring : {ds::motion::quick, ds::motion::smooth}) {
        SCOPED_TRACE(spring.response);
        EXPECT_NEAR(ds::motion::springPosition(spring, spring.response), atResponse, 1e-12);
        EXPECT_NEAR(ds::motion::springPosition(spring, spring.response / 2), 1 - (1 + std::numbers::pi) * std::exp(-std::numbers::pi), 1e-12);
        EXPECT_EQ(spring.dampingFraction, 1.0);
        EXPECT_EQ(spring.blendDuration, 0.0);
    }
    EXPECT_EQ(ds::motion::quick.response, 0.22);
    EXPECT_EQ(ds::motion::smooth.response, 0.38);
    // The duration is 1.2 responses: 0.22 s gives 264 ms and 0.38 s gives 456 ms. The spring nears
    // its target without quite arriving, and by then it has covered about 0.9955 of the way, so
    // little is left to cut off.
    EXPECT_EQ(ds::motion::durationMs(ds::motion::quick), 264);
    EXPECT_EQ(ds::motion::durationMs(ds::motion::smooth), 456);

    // The easing curve is the spring over the animation's duration, ending exactly at 1.
    const QEasingCurve curve = ds::motion::springEasing();
    const double duration = ds::motion::durationMs(ds::motion::smooth) / 1000.0;
    // The curve divides by this end position so that the animation lands exactly on its target
    // instead of jumping the last half percent. As both springs run for 1.2 responses, the one
    // curve fits either of them.
    const double end = ds::motion::springPosition(ds::motion::smooth, duration);
    EXPECT_GT(end, 0.995);
    EXPECT_EQ(curve.valueForProgress(0), 0.0);
    EXPECT_EQ(curve.valueForProgress(1), 1.0);
    double previous = 0;
    // Halfway, t is 0.228 s and ωt is 1.2π: the spring is at about 0.890, and divided by the end
    // position that makes about 0.894. The tolerance of 1e-3 leaves room for a curve that
    // approximates the formula; the other two checks hold it to rising steadily without passing 1.
    for (double p : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        SCOPED_TRACE(p);
        const double value = curve.valueForProgress(p);
        EXPECT_NEAR(value, ds::motion::springPosition(ds::motion::smooth, p * duration) / end, 1e-3);
        EXPECT_GT(value, previous);
        EXPECT_LE(value, 1.0);
        previous = value;
    }
}

TEST(DSMotion, ReduceMotionStopsEverySpringButTheHover)
{
    AccessibilityDisplay display(false);
    DS tokens(display);
    DSMotion* motion = tokens.motion();
    EXPECT_EQ(motion->quick(), 264);
    EXPECT_EQ(motion->smooth(), 456);
    QSignalSpy changed(motion, &DSMotion::changed);

    display.setReduceMotion(true);
    // The durations are read through properties, so without this signal a binding on them would
    // keep the old value. One switch of the setting gives one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(motion->reduced());
    EXPECT_EQ(motion->quick(), 0);
    EXPECT_EQ(motion->smooth(), 0);
    // The hover keeps the full 264 ms of the quick spring, so code that must stand still under
    // Reduce Motion cannot use this duration.
    EXPECT_EQ(motion->hover(), 264);

    display.setReduceMotion(false);
    EXPECT_EQ(motion->quick(), 264);
    EXPECT_EQ(motion->smooth(), 456);

    // A display that already reduces motion when the tokens are made.
    AccessibilityDisplay still(false);
    // The setting is made before the tokens exist, so they get no change signal for it and have to
    // read the display's state when they are constructed.
    still.setReduceMotion(true);
    DS stillTokens(still);
    EXPECT_EQ(stillTokens.motion()->quick(), 0);
}

// Items bound to the singleton's tokens recolour in place when the appearance flips, and their
// animations lose their duration under Reduce Motion.
TEST(DSQml, BoundItemsFollowDarkAndReduceMotion)
{
    // QML reads the shared tokens, so this test has to work on the shared objects, whose state
    // outlives it. Both settings are put in a known state first, whatever ran before or the
    // desktop prefers, and put back at the end.
    DS& tokens = DS::shared();
    AccessibilityDisplay& display = AccessibilityDisplay::shared();
    tokens.setDark(false);
    display.setReduceMotion(false);

    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: DS.size.dialogWidth; height: DS.size.dialogHeight
            color: DS.color.background
            Rectangle {
                objectName: "card"
                x: DS.space.lg; y: DS.space.lg
                width: DS.card.minWidth * 2 + DS.card.gap; height: DS.size.cover
                radius: DS.radius.xl
                color: DS.color.surface
                border.color: DS.color.border
                border.width: DS.size.hairline
                property int columns: DS.card.columns(width)
                property int columnsOfNothing: DS.card.columns(NaN)
                property real shadowAlpha: DS.shadow.sm[0].color.a
                Text {
                    objectName: "title"
                    text: "Ledge"
                    color: DS.color.text
                    font: DS.font.title
                }
            }
            NumberAnimation { objectName: "fade"; duration: DS.motion.smooth; easing: DS.motion.easing }
            NumberAnimation { objectName: "hover"; duration: DS.motion.hover }
        }
    )")) << harness.errors().toStdString();

    QQuickItem* card = harness.item(QStringLiteral("card"));
    QQuickItem* title = harness.item(QStringLiteral("title"));
    QObject* fade = harness.find(QStringLiteral("fade"));
    ASSERT_TRUE(card && title && fade);
    // The card is as wide as two smallest cards and one gap, 208, which is the exact width at
    // which a second column fits. The next line sends NaN from QML through the same call.
    EXPECT_EQ(card->property("columns").toInt(), 2);
    EXPECT_EQ(card->property("columnsOfNothing").toInt(), 1);
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 22);
    EXPECT_EQ(dsDescribe(title->property("color").value<QColor>()), QStringLiteral("#1c1d20/255"));
    EXPECT_EQ(dsDescribe(card->property("color").value<QColor>()), QStringLiteral("#ffffff/255"));
    // QML gives a colour's alpha as a fraction from 0 to 1, so the sm shadow's 23 is compared as
    // 23 / 255, with a small tolerance for the conversion.
    EXPECT_NEAR(card->property("shadowAlpha").toDouble(), 23 / 255.0, 1e-6);
    const QImage lightShot = harness.grab();
    // The card starts at 16, 16 (DS.space.lg), so the pixel at 4, 4 belongs to the page's
    // background. The grab proves the colour was painted and not just set on the item.
    EXPECT_EQ(lightShot.pixelColor(4, 4).name(), QStringLiteral("#fbfbfb"));

    // Nothing is loaded again after this: the pointers fetched above are still used, so the new
    // colours can have come through the bindings alone.
    tokens.setDark(true);
    // The same items, recoloured.
    EXPECT_EQ(harness.item(QStringLiteral("card")), card);
    EXPECT_EQ(dsDescribe(title->property("color").value<QColor>()), QStringLiteral("#f7f8f8/255"));
    EXPECT_EQ(dsDescribe(card->property("color").value<QColor>()), QStringLiteral("#191a1b/255"));
    EXPECT_NEAR(card->property("shadowAlpha").toDouble(), 77 / 255.0, 1e-6);
    const QImage darkShot = harness.grab();
    EXPECT_EQ(darkShot.pixelColor(4, 4).name(), QStringLiteral("#141516"));
    // This point lies 40 across and 80 down inside the card, clear of its rounded corners and
    // border and below the title's 22-pixel line, so it shows the plain surface fill.
    EXPECT_EQ(darkShot.pixelColor(16 + 40, 16 + 80).name(), QStringLiteral("#191a1b"));

    EXPECT_EQ(fade->property("duration").toInt(), 456);
    // The animation's duration is bound to the token, so it falls from 456 to 0 in the existing
    // object. The hover animation next to it keeps 264.
    display.setReduceMotion(true);
    EXPECT_EQ(fade->property("duration").toInt(), 0);
    EXPECT_EQ(harness.find(QStringLiteral("hover"))->property("duration").toInt(), 264);

    tokens.setDark(false);
    display.setReduceMotion(false);
    EXPECT_EQ(dsDescribe(title->property("color").value<QColor>()), QStringLiteral("#1c1d20/255"));
}

// The desktop's portal settings as they arrive: the colour scheme (1 = prefer dark) and the
// animations switch; anything else, or a value of another type, changes nothing.
TEST(DesktopAppearance, PortalSettingsByGroupKeyAndType)
{
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString scheme = QStringLiteral("color-scheme");
    const QString interface = QStringLiteral("org.gnome.desktop.interface");
    const QString animations = QStringLiteral("enable-animations");
    struct Case {
        const char* name;
        QString group;
        QString key;
        QVariant value;
        bool darkBefore;
        bool darkAfter;
        bool reducedAfter;
    };
    // A value's type is checked before it is used: QVariant would turn the text "1" or true into
    // the number 1, yet neither may change the scheme, and the number 0 for the animations may not
    // count as false. Signed and unsigned numbers both pass. Rows that turn dark off start from
    // dark, since otherwise a setting that was ignored would look the same as one that was
    // applied.
    const Case cases[] = {
        {"prefer dark", appearance, scheme, QVariant::fromValue(1u), false, true, false},
        {"no preference", appearance, scheme, QVariant::fromValue(0u), true, false, false},
        {"prefer light", appearance, scheme, QVariant::fromValue(2u), true, false, false},
        {"prefer dark, wrapped twice as the portal reads it", appearance, scheme,
         QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))))), false, true, false},
        {"a signed number", appearance, scheme, QVariant::fromValue(1), false, true, false},
        {"a text is not a scheme", appearance, scheme, QVariant(QStringLiteral("1")), false, false, false},
        {"a Boolean is not a scheme", appearance, scheme, QVariant(true), true, true, false},
        {"another key of the group", appearance, QStringLiteral("accent-color"), QVariant::fromValue(1u), false, false, false},
        {"the same key in another group", interface, scheme, QVariant::fromValue(1u), false, false, false},
        {"animations off", interface, animations, QVariant(false), false, false, true},
        {"animations as a number", interface, animations, QVariant::fromValue(0u), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibilityDisplay display(false);
        // The starting state is set before the spy is attached, so the signal of this change is
        // not counted with the setting's own.
        display.setPrefersDark(c.darkBefore);
        QSignalSpy schemes(&display, &AccessibilityDisplay::colorSchemeChanged);
        display.takePortalSetting(c.group, c.key, c.value);
        EXPECT_EQ(display.prefersDark(), c.darkAfter);
        // A setting that is ignored, or that repeats the present scheme, must give no signal; one
        // that turns it gives exactly one.
        EXPECT_EQ(schemes.count(), c.darkBefore != c.darkAfter ? 1 : 0);
        // The portal's switch says whether animations are on, so it is taken the other way round:
        // false turns Reduce Motion on.
        EXPECT_EQ(display.reduceMotion(), c.reducedAfter);
    }
}

TEST(DesktopAppearance, DarkFollowsTheDesktopUntilAnAppearanceIsChosen)
{
    AccessibilityDisplay display(false);
    // The preference is set before the tokens are made, so they must take it up when constructed,
    // without a signal.
    display.setPrefersDark(true);
    DS tokens(display);
    EXPECT_TRUE(tokens.followsDesktop());
    EXPECT_TRUE(tokens.dark()) << "made while the desktop is dark";
    EXPECT_EQ(dsDescribe(tokens.color()->background()), QStringLiteral("#141516/255"));

    QSignalSpy colours(tokens.color(), &DSColors::changed);
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    // While the desktop is followed, its setting passes through the display to the tokens and on
    // to the colour group, which announces the change once.
    display.takePortalSetting(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    EXPECT_FALSE(tokens.dark());
    EXPECT_EQ(colours.count(), 1);
    EXPECT_EQ(dsDescribe(tokens.color()->background()), QStringLiteral("#fbfbfb/255"));

    // Chosen: the desktop no longer counts, whichever way it turns.
    tokens.setDark(false);
    // The tokens were light already, so choosing light altered no colour; what it changed is whose
    // word counts. The count of 1 below covers both this call and the desktop's turn to dark after
    // it.
    EXPECT_FALSE(tokens.followsDesktop());
    display.takePortalSetting(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    EXPECT_FALSE(tokens.dark());
    EXPECT_EQ(colours.count(), 1);

    // Reset as QML resets it: the desktop's dark again.
    const QMetaObject* meta = tokens.metaObject();
    // If the property were missing, the index would be -1 and the QMetaProperty invalid, which is
    // not resettable, so the next check stops the test before the reset. QML takes this same path
    // when undefined is assigned to the property.
    const QMetaProperty dark = meta->property(meta->indexOfProperty("dark"));
    ASSERT_TRUE(dark.isResettable());
    ASSERT_TRUE(dark.reset(&tokens));
    EXPECT_TRUE(tokens.followsDesktop());
    // The desktop turned dark while it was being ignored. The display kept that, so the reset
    // brings it in at once, without waiting for another setting to arrive.
    EXPECT_TRUE(tokens.dark());
    // Another turn of the desktop shows that the reset restored the following itself and did not
    // merely copy the preference once.
    display.setPrefersDark(false);
    EXPECT_FALSE(tokens.dark());
}
