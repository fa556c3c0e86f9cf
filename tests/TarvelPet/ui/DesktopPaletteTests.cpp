// The toolkit's own colours from the design tokens: the palette roles of each appearance, and the
// application's palette following DS.dark, so a menu opened after a switch wears the new colours.
#include "UiProbes.h"
#include "ui/DS.h"
#include "ui/DesktopPalette.h"

#include <QApplication>
#include <QMenu>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace UiProbes;

// Builds the palette once for light and once for dark, and compares each listed role with the
// token resolved for that same appearance.
TEST(DesktopPalette, RolesComeFromTheTokensOfEachAppearance)
{
    using T = ds::ColorToken;
    struct Case {
        QPalette::ColorRole role;
        T token;
    } cases[] = {
        {QPalette::Window, T::surfaceRaised},  {QPalette::WindowText, T::text},
        {QPalette::Base, T::surface},          {QPalette::Text, T::text},
        {QPalette::ToolTipBase, T::surfaceRaised}, {QPalette::ToolTipText, T::text},
        {QPalette::Highlight, T::accentFill},  {QPalette::HighlightedText, T::onAccent},
        {QPalette::Button, T::surfaceRaised},  {QPalette::ButtonText, T::text},
        {QPalette::Link, T::accent},           {QPalette::PlaceholderText, T::textTertiary},
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = desktopPalette(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.role));
            EXPECT_EQ(palette.color(QPalette::Active, c.role), token(c.token, dark));
            // Qt keeps a separate colour per group, so a role set for Active alone could still
            // change when its window loses focus.
            EXPECT_EQ(palette.color(QPalette::Inactive, c.role), token(c.token, dark));
        }
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), token(T::textFaint, dark));
        // The bevel roles are opaque.
        for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark})
            EXPECT_EQ(palette.color(role).alpha(), 255);
    }
}

TEST(DesktopPalette, TheApplicationFollowsTheAppearance)
{
    // The application palette is shared by the whole process, so it is kept here and put back at
    // the end for tests that run later.
    const QPalette before = QApplication::palette();
    {
        DesktopPalette follower(DS::shared());
        // Dark, light, dark makes the second and third steps real changes, whatever the appearance
        // was before the loop.
        for (const bool dark : {true, false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            DS::shared().setDark(dark);
            EXPECT_EQ(QApplication::palette().color(QPalette::Window), token(ds::ColorToken::surfaceRaised, dark));
            // Tooltips hold a palette of their own, so the application palette being right does
            // not prove this one.
            EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), token(ds::ColorToken::surfaceRaised, dark));
            // A widget menu made now draws on the raised surface.
            QMenu menu;
            menu.addAction(QStringLiteral("About TarvelPet"));
            menu.addSeparator();
            menu.addAction(QStringLiteral("Settings…"));
            const QImage shot = menu.grab().toImage();
            menu.grab().save(shotPath("desktop-palette-shots", dark ? "menu-dark" : "menu-light"));
            const QRect row = menu.actionGeometry(menu.actions().first());
            // Samples the row's background near its right end, away from the label: a row spanning
            // x 0 to 99 is read at x 95, halfway down.
            EXPECT_TRUE(near(shot.pixelColor(row.right() - 4, row.center().y()), token(ds::ColorToken::surfaceRaised, dark), 4));
        }
        // Light is set while the follower still lives; the saved palette goes back only after the
        // inner block has destroyed it, so the follower cannot replace it.
        DS::shared().setDark(false);
    }
    QApplication::setPalette(before);
}
