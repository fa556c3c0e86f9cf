// The Settings page as a user sees it, offscreen, on a temporary settings file and Shelf: the
// dock row only while the Tarvel is on and the dock cannot be read, a switch flipped by the
// pointer stores its value and calls its owner, the appearance segments store their raw value,
// the demo row and its confirmation ("Remove 3 demo pets?"), About opened by id. Light and dark
// PNGs go to settings-shots/ in the build folder.
#include "QmlHarness.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "platform/Settings.h"
#include "settings/SettingsPageModel.h"
#include "services/Updater.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlContext>
#include <QQuickItem>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace StageTest;
using namespace UiProbes;

// One Settings page on its own temporary world, with the owners' hooks writing to calls. A test
// sets trusted, feed, stored settings and installed pieces first, then runs load(), which reads
// them into the shelf, model and updater. Members are destroyed in reverse order: the harness and
// its page go first, then the model and updater the page is bound to, then the network and world
// those were built on.
struct PageRig {
    World world;
    QStringList calls;
    bool trusted = true;
    QNetworkAccessManager network;
    // The build's release feed; empty for a copy its package manager updates.
    QUrl feed{QStringLiteral("https://example.org/tarvelpet/release.json")};
    // Built in load(), because the updater takes the feed and the model takes the shelf as they
    // stand at that moment.
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SettingsPageModel> model;
    QmlHarness harness;

    // Writes a package to disk in the user's library, so it belongs before load(), which builds
    // the Shelf over that folder. The manifest's second argument is the part of the id after the
    // slash: "me/mochi" gives "mochi".
    void installed(const QString& id, std::vector<QString> tags)
    {
        const ObjectManifest m = manifest(id, id.section(u'/', 1), std::move(tags));
        const QString root = world.data + QStringLiteral("/Objects/") + m.id.folderName();
        QDir().mkpath(root);
        ObjectPackage(root, m).save();
        writeTestFile(root + QStringLiteral("/look/still.png"), "still");
    }

    // Builds the page from the shelf upwards: world, shelf with a recording trash, model, updater,
    // then the QML that binds to them. A false result has already reported the QML errors, and the
    // caller's ASSERT_TRUE ends the test.
    bool load()
    {
        world.open({});
        Shelf::Environment hooks;
        // The name is noted before the folder is removed, and nullopt is returned in either case.
        // The entry holds the folder's name, not the id, so the tests count the "trash " entries
        // instead of comparing ids.
        hooks.trash = [this](const QString& folder) -> std::optional<QString> {
            calls << "trash " + QDir(folder).dirName();
            QDir(folder).removeRecursively(); // gone from the library, as a move to the Trash leaves it
            return std::nullopt;
        };
        // The shelf is replaced here so that it carries the trash hook. This has to come before
        // the model's environment is filled, which keeps a plain pointer to the shelf.
        world.shelf = std::make_unique<Shelf>(world.data, world.starter, world.clock, world.settings, hooks);
        SettingsEnvironment env;
        env.settings = &world.settings;
        env.shelf = world.shelf.get();
        // Reads the field at the time of the call, not a copy made in load().
        env.isTrusted = [this] { return trusted; };
        env.hasTray = [] { return true; };
        env.applyStage = [this] { calls << "stage"; };
        env.applyWindowLevel = [this] { calls << "window level"; };
        // Keeps the event and the setting's name but drops the new value, so the dock switch reads
        // "setting_changed on_dock".
        env.capture = [this](const QString& event, const QVariantMap& p) { calls << event + " " + p.value("name").toString(); };
        env.openWindow = [this](const QString& id) { calls << "open " + id; };
        // Keeps the last part of the address, which gives entries such as "help README.md"
        // wherever the help is hosted.
        env.openUrl = [this](const QUrl& url) { calls << "help " + url.fileName(); };
        env.checkForUpdates = [this] { calls << "check"; };
        env.cancelGeneration = [this](const ObjectID& id) { calls << "cancel " + id.rawValue; };
        model = std::make_unique<SettingsPageModel>(env);
        updater = std::make_unique<Updater>(world.settings, network, feed, "1.0");
        // The icon provider and both context properties are in place before the QML loads, because
        // the page's bindings look them up while it is being created.
        registerIconProvider(harness.engine());
        QQmlContext* context = harness.engine().rootContext();
        context->setContextProperty("testModel", model.get());
        context->setContextProperty("testUpdater", updater.get());
        const bool loaded = harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 760; height: 1500
                color: DS.color.background
                SettingsPage { objectName: "page"; anchors.fill: parent; model: testModel; updater: testUpdater }
            }
        )");
        if (!loaded)
            ADD_FAILURE() << harness.errors().toStdString();
        return loaded;
    }

    // True for an item that exists and whose parents are visible too, since isVisible() in Qt
    // Quick is the effective state. A row inside a hidden section therefore counts as hidden, and
    // so does a name that is not found.
    bool shown(const char* name) const
    {
        QQuickItem* item = harness.item(name);
        return item && item->isVisible();
    }
    // Clicks the switch of a settings switch row.
    bool flip(const char* row) { return harness.click(QString::fromLatin1(row) + "Switch"); }
};

TEST(SettingsPage, TheDockRowShowsWhileTheTarvelIsOnAndTheDockUnread)
{
    struct Case {
        const char* name;
        bool enabled;
        bool trusted;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{"on, unread", true, false, true},
                                           {"on, read", true, true, false},
                                           {"off, unread", false, false, false}}) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.trusted = c.trusted;
        // Stored before load(), so the page comes up in this state and no switch has to be flipped
        // first.
        rig.world.settings.setValue(SettingsPageModel::enabledKey, c.enabled);
        ASSERT_TRUE(rig.load());
        EXPECT_EQ(rig.shown("accessRow"), c.shown);
        EXPECT_EQ(rig.harness.find("enabledRow")->property("title").toString(),
                  c.enabled ? "TarvelPet is on" : "TarvelPet is off");
        if (c.shown) {
            ASSERT_TRUE(rig.harness.click("openHelpButton"));
            // The whole list is compared, so this also shows that loading the page called none of
            // the recorded hooks.
            EXPECT_EQ(rig.calls, QStringList{"help README.md"});
            // Turning the Tarvel off by its switch hides the row, access or not.
            ASSERT_TRUE(rig.flip("enabledRow"));
            // The fallback passed here is true, so a false result has to come from what the switch
            // stored.
            EXPECT_FALSE(rig.world.settings.boolean(SettingsPageModel::enabledKey, true));
            EXPECT_FALSE(rig.shown("accessRow"));
        }
    }
}

TEST(SettingsPage, SwitchesAndSegmentsStoreWhatThePointerChose)
{
    PageRig rig;
    ASSERT_TRUE(rig.load());
    ASSERT_TRUE(rig.flip("standsOnDockRow"));
    EXPECT_TRUE(rig.world.settings.boolean(SettingsPageModel::standsOnDockKey));
    ASSERT_TRUE(rig.flip("behindWindowsRow"));
    EXPECT_TRUE(rig.world.settings.boolean(SettingsPageModel::behindWindowsKey));
    // The order counts: the stage is applied before the change is captured. The window level
    // switch adds its own call and no captured event.
    EXPECT_EQ(rig.calls, QStringList({"stage", "setting_changed on_dock", "window level"}));

    QQuickItem* picker = rig.harness.item("appearancePicker");
    ASSERT_TRUE(picker);
    QQuickItem* dark = findItem(picker, "segment2");
    ASSERT_TRUE(dark);
    // The click goes straight to the window, so the segment's centre is first turned into scene
    // coordinates.
    const QPointF at = dark->mapToScene(QPointF(dark->width() / 2, dark->height() / 2));
    QTest::mouseClick(rig.harness.window(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(rig.world.settings.string("appearance").value_or(""), "dark");

    ASSERT_TRUE(rig.harness.click("checkNowButton"));
    ASSERT_TRUE(rig.harness.click("openAboutButton"));
    // The first three entries were checked above. The dark segment adds none, because load() gives
    // applyAppearance no recorder, so index 3 is the first call after them.
    EXPECT_EQ(rig.calls.mid(3), QStringList({"check", "open about"}));
}

TEST(SettingsPage, UpdatesAreOfferedOnlyWithAReleaseFeed)
{
    struct Case {
        const char* name;
        QUrl feed;
        bool offered;
    };
    for (const Case& c : std::vector<Case>{{"with a feed", QUrl("https://example.org/tarvelpet/release.json"), true},
                                           {"package-managed", QUrl(), false}}) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        // Replaced before load(), which hands the feed to the Updater.
        rig.feed = c.feed;
        ASSERT_TRUE(rig.load());
        // This program installs nothing itself: no switch for installing updates.
        EXPECT_EQ(rig.harness.find("autoUpdateRow"), nullptr);
        QQuickItem* button = rig.harness.item("checkNowButton");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), c.offered);
        EXPECT_EQ(rig.shown("updateOffReason"), !c.offered);
        if (!c.offered) {
            EXPECT_EQ(rig.harness.find("updateOffReason")->property("text").toString(),
                      "This copy of TarvelPet gets its updates from your system's package manager.");
        }
        // The click is sent in both cases and has to be delivered; with no feed the disabled
        // button takes it and "check" is not recorded.
        ASSERT_TRUE(rig.harness.click("checkNowButton"));
        EXPECT_EQ(rig.calls, c.offered ? QStringList{"check"} : QStringList{});
    }
}

// Light and dark: a section's card stands apart from the page, and the chosen appearance segment
// from the others, by a lightness step a person sees (the dark surfaces of the palette sit only a
// few levels apart, so the plain pairs would not).
TEST(SettingsPage, CardsAndTheChosenSegmentStandOutInEitherAppearance)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette is set directly on the shared DS before the page is made, so the whole page
        // is drawn in it.
        DS::shared().setDark(dark);
        PageRig rig;
        // The stored value stays "light" in both rounds, which keeps segment 1 the chosen one even
        // under the dark palette. The two do not conflict, since no applyAppearance hook is wired
        // to carry the setting to DS.
        rig.world.settings.setValue(QStringLiteral("appearance"), QStringLiteral("light"));
        ASSERT_TRUE(rig.load());
        const QImage shot = rig.harness.grab(shotPath("settings-shots", dark ? "segments-dark" : "segments-light"));
        const qreal ratio = shot.devicePixelRatio();
        // Items are measured in logical units and the grabbed image in device pixels. At a ratio
        // of 2, a point at scene (30, 120) is read from pixel (60, 240).
        const auto pixel = [&](QQuickItem* item, QPointF at) {
            return shot.pixelColor((item->mapToScene(at) * ratio).toPoint());
        };

        // Climbs from a known row to the card around it; without one the loop ends on null and the
        // assert below stops the test.
        QQuickItem* card = rig.harness.item("appearanceRow");
        while (card && card->objectName() != QStringLiteral("sectionCard"))
            card = card->parentItem();
        ASSERT_TRUE(card);
        const QColor page = shot.pixelColor(QPoint(4, 4) * ratio);
        const QColor fill = pixel(card, {4, card->height() / 2});
        // A height of 0.2 stays in the card's top pixel row after rounding: with the card at scene
        // y 100 and a ratio of 1, 100.2 becomes 100, while 100.5 would already read row 101.
        const QColor edge = pixel(card, {card->width() / 2, 0.2});
        EXPECT_TRUE(near(fill, DS::shared().color()->card()));
        // QColor lightness runs from 0 to 255. The difference is taken as an absolute value, so a
        // card may be lighter or darker than the page, and the dark palette has to clear the
        // larger step.
        EXPECT_GE(std::abs(fill.lightness() - page.lightness()), dark ? 15 : 3) << describe(fill).toStdString();
        EXPECT_GE(std::abs(edge.lightness() - page.lightness()), dark ? 20 : 4) << describe(edge).toStdString();

        // Segment 1 ("Light") is chosen; its fill beside the label against the others'.
        QQuickItem* picker = rig.harness.item("appearancePicker");
        ASSERT_TRUE(picker);
        QQuickItem* chosen = findItem(picker, "segment1");
        ASSERT_TRUE(chosen);
        const QColor lit = pixel(chosen, {4, chosen->height() / 2});
        EXPECT_TRUE(near(lit, DS::shared().color()->lit(), 4));
        for (const char* other : {"segment0", "segment2"}) {
            QQuickItem* segment = findItem(picker, other);
            ASSERT_TRUE(segment);
            const QColor unlit = pixel(segment, {4, segment->height() / 2});
            EXPECT_GE(std::abs(lit.lightness() - unlit.lightness()), dark ? 40 : 12)
                << other << " " << describe(unlit).toStdString() << " beside " << describe(lit).toStdString();
        }
    }
    // DS::shared() outlives the test, so the light palette is put back for the tests that run
    // after this one.
    DS::shared().setDark(false);
}

TEST(SettingsPage, DemoPetsAskBeforeTheyGo)
{
    {
        // A piece without the demo tag must not bring up the row. This rig has its own scope, so
        // it is gone before the dialog rounds begin.
        PageRig rig;
        rig.installed("me/teapot", {});
        ASSERT_TRUE(rig.load());
        EXPECT_FALSE(rig.shown("demoRow"));
        EXPECT_FALSE(rig.shown("generationSection")); // nothing to show there yet
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        PageRig rig;
        rig.installed("me/mochi", {"pet", "demo"});
        rig.installed("me/kiki", {"demo"});
        rig.installed("me/pip", {"demo"});
        // With the dock unread the access row shows as well, so the grabbed pages include it.
        rig.trusted = false;
        ASSERT_TRUE(rig.load());
        ASSERT_TRUE(rig.shown("demoRow"));
        const QImage page = rig.harness.grab(shotPath("settings-shots", dark ? "settings-dark" : "settings-light"));
        EXPECT_TRUE(near(page.pixelColor(QPoint(4, 4) * page.devicePixelRatio()), token(ds::ColorToken::background, dark)));

        ASSERT_TRUE(rig.harness.click("removeDemoButton"));
        QObject* dialog = rig.harness.find("demoConfirmation");
        // Waits for the dialog to be fully open before it is read, grabbed and clicked. The 60000
        // ms is a ceiling; the wait ends as soon as the condition holds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
        EXPECT_EQ(rig.harness.find("demoConfirmationTitle")->property("text").toString(), "Remove 3 demo pets?");
        EXPECT_TRUE(namedDialog(dialog, QStringLiteral("Remove 3 demo pets?")));
        rig.harness.grab(shotPath("settings-shots", dark ? "settings-confirm-dark" : "settings-confirm-light"));
        ASSERT_TRUE(rig.harness.click("demoCancel"));
        // The dialog has to be gone before "Remove" is clicked again, or the next wait could be
        // met by the first opening.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 60000));
        EXPECT_TRUE(rig.world.shelf->uninstalling().empty());

        ASSERT_TRUE(rig.harness.click("removeDemoButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 60000));
        ASSERT_TRUE(rig.harness.click("demoRemove"));
        // Checked with no wait, since the cancels are made during the click itself. The count
        // covers the rig's whole life, so a cancel made when the dialog was dismissed earlier
        // would push it past three.
        EXPECT_EQ(rig.calls.filter("cancel ").size(), 3) << rig.calls.join(", ").toStdString();
        // The row goes once the removals have taken the pets off the shelf.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.shown("demoRow"); }, 60000));
        EXPECT_EQ(rig.calls.filter("trash ").size(), 3) << rig.calls.join(", ").toStdString();
    }
    DS::shared().setDark(false);
}

} // namespace
