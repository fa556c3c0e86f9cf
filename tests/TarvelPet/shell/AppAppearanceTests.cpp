/*
 * Checks how one stored choice and one desktop scheme are shared out between two sets of tokens,
 * the windows' and the ledge's. The first two tests join settings in a temporary folder, a display
 * and both token sets through a follower and call apply() once. After that, a change to the
 * settings or the display has to reach the tokens without another call. The last test covers the
 * choice's names and titles alone.
 */
#include "services/AppAppearance.h"

#include "platform/AccessibilityDisplay.h"
#include "platform/Settings.h"
#include "ui/DS.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The windows take the stored choice; the ledge's views take the desktop's scheme whatever the
// choice.
TEST(AppAppearance, TheStoredChoiceDecidesTheWindowsAndTheDesktopDecidesTheLedge)
{
    struct Case {
        std::optional<QString> stored;
        bool desktopDark;
        bool windowsDark;
    } cases[] = {
        {std::nullopt, false, false},
        {std::nullopt, true, true},
        {QStringLiteral("system"), true, true},
        {QStringLiteral("dark"), false, true},
        {QStringLiteral("light"), true, false},
        {QStringLiteral("Dark"), false, false}, // not a choice: the desktop's
        {QStringLiteral("Dark"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString() + (c.desktopDark ? " dark desktop" : ""));
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        // With no choice the key is left unwritten, so these cases cover a first run and not an
        // empty stored text.
        if (c.stored)
            settings.setValue(appearanceKey, *c.stored);
        AccessibilityDisplay display(false);
        display.setPrefersDark(c.desktopDark);
        DS windows(display);
        DS ledge(display);
        // The ledge's tokens start out on the other scheme: only the follower brings them over.
        ledge.setDark(!c.desktopDark);
        AppearanceFollower follower(settings, windows, ledge, display);
        follower.apply();
        EXPECT_EQ(windows.dark(), c.windowsDark);
        EXPECT_EQ(ledge.dark(), c.desktopDark);
    }
}

TEST(AppAppearance, AChangedChoiceAppliesAtOnceAndTheLedgeFollowsOnlyTheDesktop)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("t.conf")));
    AccessibilityDisplay display(false);
    DS windows(display);
    DS ledge(display);
    AppearanceFollower follower(settings, windows, ledge, display);
    follower.apply();
    settings.setValue(appearanceKey, QStringLiteral("dark"));
    EXPECT_TRUE(windows.dark());
    EXPECT_FALSE(ledge.dark()) << "a dark choice leaves the ledge on the light desktop";
    // The desktop is light already, so this repeats its scheme: the windows must keep the stored
    // dark choice.
    display.setPrefersDark(false);
    EXPECT_TRUE(windows.dark());
    EXPECT_FALSE(ledge.dark());
    settings.setValue(appearanceKey, QStringLiteral("system"));
    EXPECT_FALSE(windows.dark());
    display.setPrefersDark(true);
    EXPECT_TRUE(windows.dark());
    EXPECT_TRUE(ledge.dark());
    settings.setValue(appearanceKey, QStringLiteral("light"));
    EXPECT_FALSE(windows.dark());
    EXPECT_TRUE(ledge.dark()) << "a light choice leaves the ledge on the dark desktop";
    display.setPrefersDark(false);
    EXPECT_FALSE(ledge.dark());
}

// The stored names and the settings page's titles, in the page's order.
TEST(AppAppearance, NamesAndTitlesInTheirOrder)
{
    const QStringList names = {"system", "light", "dark"};
    const QStringList titles = {"Auto", "Light", "Dark"};
    // Stops here on a wrong size, because the loop uses the same index for names and titles and a
    // longer list would run past their ends.
    ASSERT_EQ(allAppAppearances.size(), 3);
    for (qsizetype i = 0; i < allAppAppearances.size(); ++i) {
        EXPECT_EQ(appAppearanceName(allAppAppearances[i]), names[i]);
        EXPECT_EQ(appAppearanceTitle(allAppAppearances[i]), titles[i]);
        EXPECT_EQ(appAppearanceFrom(names[i]), allAppAppearances[i]);
    }
    // Names match exactly, case included, and anything else falls back to system: "Light" is a
    // title, not a stored name, so it does not give light.
    for (const char* other : {"", "Light", "DARK", "auto"})
        EXPECT_EQ(appAppearanceFrom(QString::fromLatin1(other)), AppAppearance::system) << other;
}
