// The photo generation settings as a user sees them, offscreen, on a temporary settings file: the
// "Use the demo pet" switch shows "demoMode", its second line follows the switch, a flip by the
// pointer stores the key at once; and the Settings page shows the view in its photo generation
// section. Light and dark PNGs go to settings-shots/ in the build folder.
#include "QmlHarness.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "generation/view/PetGenerationSettingsModel.h"
#include "platform/Settings.h"
#include "settings/SettingsPageModel.h"
#include "services/Updater.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <TempFolder.h>

#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

using namespace UiProbes;

namespace {

// Drives the demo switch from both sides: a click in the view must reach the stored key, and a
// change of the key must reach the view. ViewRig joins a temporary settings file, the model and a
// harness; a test may store a value first, then calls load(), and only then reads or clicks the
// items, which are found by object name. The last test leaves the rig aside and loads the whole
// settings page, to see that the view is placed there.
const QString onLine = QStringLiteral(
    "Demo makes the sample cat, regardless of your photos. No account is needed and nothing is charged.");
// Also the text for a missing key, since nothing stored counts as off.
const QString offLine = QStringLiteral(
    "Sign in to make a pet from your photos. Its look is free; choose a plan when you want to teach it movements.");

// The order of the members matters. They are built from top to bottom and destroyed in reverse:
// the settings need the folder's path, the model works on the settings, and the QML engine must be
// gone before the model it points to.
struct ViewRig {
    TempFolder folder;
    Settings settings{folder.file("settings.conf")};
    PetGenerationSettingsModel model{settings};
    QmlHarness harness;

    // Returns a bool, so it cannot use ASSERT itself: it records the QML errors, and the callers
    // stop through ASSERT_TRUE.
    bool load()
    {
        // The name must exist before the text loads, or "model: testModel" would find nothing to
        // bind to.
        harness.engine().rootContext()->setContextProperty("testModel", &model);
        const bool loaded = harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 520; height: 110
                color: DS.color.background
                PetGenerationSettings {
                    x: 20; y: 20; width: 480
                    model: testModel
                }
            }
        )");
        if (!loaded)
            ADD_FAILURE() << harness.errors().toStdString();
        return loaded;
    }

    // These three read the live QML property on each call, so the same getter serves before and
    // after a flip. They need a successful load().
    QString title() const { return harness.find("switchTitle")->property("text").toString(); }
    QString detail() const { return harness.find("switchDetail")->property("text").toString(); }
    bool switchedOn() const { return harness.find("demoModeRowSwitch")->property("checked").toBool(); }
};

} // namespace

TEST(PetGenerationSettings, theSecondLineTellsWhatTheSwitchMeans)
{
    struct Case {
        const char* name;
        // No value leaves the key out of the file altogether, which is a different case from a
        // stored false.
        std::optional<bool> stored;
        bool on;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"stored off", false, false},
        {"stored on", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        // Stored before load(), so this checks the state the view starts with rather than its
        // reaction to a change.
        if (c.stored)
            rig.settings.setValue(PetGenerationSettingsModel::demoModeKey, *c.stored);
        ASSERT_TRUE(rig.load());
        EXPECT_EQ(rig.title(), QStringLiteral("Use the demo pet"));
        EXPECT_EQ(rig.switchedOn(), c.on);
        EXPECT_EQ(rig.detail(), c.on ? onLine : offLine);
        EXPECT_TRUE(rig.harness.item("switchDetail")->isVisible());
    }
}

TEST(PetGenerationSettings, flippingTheSwitchWritesDemoModeAtOnce)
{
    ViewRig rig;
    ASSERT_TRUE(rig.load());
    // Loading alone must not write the key; otherwise finding it after the click would prove
    // nothing.
    EXPECT_FALSE(rig.settings.contains(PetGenerationSettingsModel::demoModeKey));

    ASSERT_TRUE(rig.harness.click("demoModeRowSwitch"));
    EXPECT_TRUE(rig.settings.contains(PetGenerationSettingsModel::demoModeKey));
    EXPECT_TRUE(rig.settings.boolean(PetGenerationSettingsModel::demoModeKey));
    // Written through to the file: another reader of the same file sees it.
    EXPECT_TRUE(Settings(rig.settings.filePath()).boolean(PetGenerationSettingsModel::demoModeKey));
    EXPECT_TRUE(rig.switchedOn());
    EXPECT_EQ(rig.detail(), onLine);

    ASSERT_TRUE(rig.harness.click("demoModeRowSwitch"));
    // The fallback is true here, so a missing key would read as on. The check passes only if false
    // was really stored.
    EXPECT_FALSE(rig.settings.boolean(PetGenerationSettingsModel::demoModeKey, true));
    EXPECT_FALSE(rig.switchedOn());
    EXPECT_EQ(rig.detail(), offLine);
}

TEST(PetGenerationSettings, aChangeMadeElsewhereShowsAtOnce)
{
    ViewRig rig;
    ASSERT_TRUE(rig.load());
    // Goes straight to the Settings object, past the view and the model. No events are processed
    // before the checks, so the change has to arrive within the call itself.
    rig.settings.setValue(PetGenerationSettingsModel::demoModeKey, true);
    EXPECT_TRUE(rig.switchedOn());
    EXPECT_EQ(rig.detail(), onLine);
    // Removing the key must bring the view back to the default, not leave it at the last value.
    rig.settings.remove(PetGenerationSettingsModel::demoModeKey);
    EXPECT_FALSE(rig.switchedOn());
    EXPECT_EQ(rig.detail(), offLine);
}

TEST(PetGenerationSettings, theSecondLineIsSmallMutedTextInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the rig is built, so the view is created in the theme under test.
        DS::shared().setDark(dark);
        for (const bool on : {false, true}) {
            ViewRig rig;
            rig.settings.setValue(PetGenerationSettingsModel::demoModeKey, on);
            ASSERT_TRUE(rig.load());
            QObject* line = rig.harness.find("switchDetail");
            // Qt gives -1 here for a font sized in points, so this also holds the line to a size
            // in pixels.
            EXPECT_EQ(line->property("font").value<QFont>().pixelSize(), 12);
            EXPECT_EQ(line->property("color").value<QColor>(), token(ds::ColorToken::textSecondary, dark));
            const QString name = QStringLiteral("demo-mode-%1-%2").arg(on ? "on" : "off", dark ? "dark" : "light");
            const QImage shot = rig.harness.grab(shotPath("settings-shots", name));
            ASSERT_FALSE(shot.isNull());
            // The view starts at (20, 20), so the point (4, 4) shows the bare rectangle around it;
            // it is scaled to device pixels like the image.
            EXPECT_TRUE(near(shot.pixelColor(QPoint(4, 4) * shot.devicePixelRatio()), token(ds::ColorToken::background, dark)));
            // The switch is drawn: its track holds the accent fill when on, the strong border when off.
            const QQuickItem* toggle = rig.harness.item("demoModeRowSwitch");
            EXPECT_EQ(toggle->property("trackColor").value<QColor>(),
                      token(on ? ds::ColorToken::accentFill : ds::ColorToken::borderStrong, dark));
        }
    }
    // Dark comes last in the loop, and the DS object outlives this test.
    DS::shared().setDark(false);
}

TEST(PetGenerationSettings, standsInThePhotoGenerationSectionOfTheSettingsPage)
{
    StageTest::World world;
    world.open({});
    world.shelf = std::make_unique<Shelf>(world.data, world.starter, world.clock, world.settings, Shelf::Environment{});
    SettingsEnvironment env;
    env.settings = &world.settings;
    // The environment holds plain pointers to the settings and the shelf, so world must outlive
    // the model; being declared first, it is destroyed last.
    env.shelf = world.shelf.get();
    // Fixed answers, so the page does not depend on the desktop the test runs on.
    env.isTrusted = [] { return true; };
    env.hasTray = [] { return true; };
    // The page receives the view as a URL to load.
    env.generationSettings = PetGenerationSettingsModel::viewUrl();
    SettingsPageModel model(env);
    QNetworkAccessManager network;
    Updater updater(world.settings, network, QUrl(), "1.0");
    // Declared after the model and the updater, so the engine is destroyed before the objects its
    // context points to.
    QmlHarness harness;
    registerIconProvider(harness.engine());
    harness.engine().rootContext()->setContextProperty("testModel", &model);
    harness.engine().rootContext()->setContextProperty("testUpdater", &updater);
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 760; height: 1500
            color: DS.color.background
            SettingsPage { anchors.fill: parent; model: testModel; updater: testUpdater }
        }
    )")) << harness.errors().toStdString();

    QQuickItem* section = harness.item("generationSection");
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isVisible());
    // Searched from the section, not from the window, so a row placed elsewhere on the page would
    // not pass.
    QQuickItem* row = findItem(section, "demoModeRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    // An item can be visible and still have no size, for example when its layout gives it no room,
    // so both sides are checked too.
    EXPECT_GT(row->width(), 0);
    EXPECT_GT(row->height(), 0);
    const QQuickItem* line = findItem(row, "switchDetail");
    ASSERT_TRUE(line);
    // This test stores no demo choice, so the line must be the one for off.
    EXPECT_EQ(line->property("text").toString(), offLine);
    // Saved only to be looked at; the returned image is not checked.
    harness.grab(shotPath("settings-shots", "demo-mode-settings-page"));
}
