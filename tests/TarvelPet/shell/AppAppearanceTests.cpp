#include "shell/AppAppearance.h"

#include "platform/AccessibilityDisplay.h"
#include "platform/Settings.h"
#include "ui/DS.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppAppearance, TheStoredChoiceDecidesTheWindowsAndTheDesktopDecidesTheRest)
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
        if (c.stored)
            settings.setValue(appearanceKey, *c.stored);
        AccessibilityDisplay display(false);
        display.setPrefersDark(c.desktopDark);
        DS ds(display);
        AppearanceFollower follower(settings, ds);
        follower.apply();
        EXPECT_EQ(ds.dark(), c.windowsDark);
        // The ledge's panels take the desktop's scheme whatever the choice.
        EXPECT_EQ(systemDark(display), c.desktopDark);
    }
}

TEST(AppAppearance, AChangedChoiceAppliesAtOnceAndSystemFollowsTheDesktopAgain)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("t.conf")));
    AccessibilityDisplay display(false);
    DS ds(display);
    AppearanceFollower follower(settings, ds);
    follower.apply();
    settings.setValue(appearanceKey, QStringLiteral("dark"));
    EXPECT_TRUE(ds.dark());
    display.setPrefersDark(false);
    EXPECT_TRUE(ds.dark());
    settings.setValue(appearanceKey, QStringLiteral("system"));
    EXPECT_FALSE(ds.dark());
    display.setPrefersDark(true);
    EXPECT_TRUE(ds.dark());
    EXPECT_EQ(appAppearanceFrom(appAppearanceName(AppAppearance::light)), AppAppearance::light);
}
