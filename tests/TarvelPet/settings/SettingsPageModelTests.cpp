// The settings page's model on a temporary settings file and a real Shelf: each change calls its
// owner once and the same value calls nothing; the windows switch writes before it applies; the
// demo pets are the user's own pieces tagged exactly "demo"; removing them cancels every pet's
// work and uninstalls only where the Shelf can save.
#include "StageWorld.h"
#include "settings/SettingsPageModel.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace StageTest;

// A model over a test's settings and shelf whose hooks write down what they were asked.
struct Recorder {
    QStringList calls;

    SettingsEnvironment environment(Settings& settings, Shelf& shelf)
    {
        SettingsEnvironment env;
        env.settings = &settings;
        env.shelf = &shelf;
        env.isTrusted = [] { return true; };
        env.hasTray = [] { return true; };
        env.applyAppearance = [this, &settings] {
            calls << QStringLiteral("appearance ") + settings.string(QStringLiteral("appearance")).value_or("-");
        };
        env.applyStage = [this, &settings] {
            calls << QStringLiteral("stage flat=%1").arg(settings.boolean(SettingsPageModel::standsOnDockKey));
        };
        env.applyWindowLevel = [this, &settings] {
            // The value must be stored before the level is applied.
            calls << QStringLiteral("window level behind=%1").arg(settings.boolean(SettingsPageModel::behindWindowsKey));
        };
        env.capture = [this](const QString& event, const QVariantMap& p) {
            calls << QStringLiteral("%1 %2=%3").arg(event, p.value("name").toString(), p.value("on").toString());
        };
        env.applyConsent = [this, &settings] {
            calls << QStringLiteral("consent %1").arg(settings.boolean(SettingsPageModel::sharesUsageKey));
        };
        env.cancelGeneration = [this](const ObjectID& id) { calls << QStringLiteral("cancel ") + id.rawValue; };
        return env;
    }
};

struct ReactionCase {
    const char* name = "";
    QVariantMap stored = {};     // written before the model is made
    QVariantMap registered = {}; // registered defaults
    const char* property = "";   // the model's property the page writes
    QVariant value = {};
    QStringList calls = {};
};

TEST(SettingsPageModel, ChangesCallTheirOwnersOnceAndTheSameValueCallsNothing)
{
    const QString flat = SettingsPageModel::standsOnDockKey;
    const QString tray = SettingsPageModel::menuBarOnlyKey;
    const QString usage = SettingsPageModel::sharesUsageKey;
    const std::vector<ReactionCase> cases = {
        {.name = "appearance system to dark", .property = "appearance", .value = "dark", .calls = {"appearance dark"}},
        {.name = "appearance dark to dark", .stored = {{"appearance", "dark"}}, .property = "appearance", .value = "dark"},
        {.name = "appearance unset to system", .property = "appearance", .value = "system"},
        {.name = "appearance Dark (system) to system", .stored = {{"appearance", "Dark"}}, .property = "appearance",
         .value = "system"},
        {.name = "on the dock", .property = "standsOnDock", .value = true,
         .calls = {"stage flat=1", "setting_changed on_dock=true"}},
        {.name = "off the dock", .stored = {{flat, true}}, .property = "standsOnDock", .value = false,
         .calls = {"stage flat=0", "setting_changed on_dock=false"}},
        {.name = "on the dock again", .stored = {{flat, true}}, .property = "standsOnDock", .value = true},
        {.name = "tray only", .property = "menuBarOnly", .value = true, .calls = {"setting_changed menu_bar_only=true"}},
        {.name = "tray only again", .stored = {{tray, true}}, .property = "menuBarOnly", .value = true},
        {.name = "stop sharing", .property = "sharesUsageStatistics", .value = false, .calls = {"consent 0"}},
        {.name = "regional default off, stored off", .registered = {{usage, false}}, .property = "sharesUsageStatistics",
         .value = false},
        {.name = "regional default off, turned on", .registered = {{usage, false}}, .property = "sharesUsageStatistics",
         .value = true, .calls = {"consent 1"}},
        {.name = "windows cover the Tarvel", .property = "behindWindows", .value = true,
         .calls = {"window level behind=1"}},
        {.name = "windows cover the Tarvel again", .stored = {{SettingsPageModel::behindWindowsKey, true}},
         .property = "behindWindows", .value = true},
        {.name = "Tarvel off", .property = "enabled", .value = false},
    };
    for (const ReactionCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.open({});
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            world.settings.setValue(it.key(), it.value());
        world.settings.registerDefaults(c.registered);
        Recorder recorder;
        SettingsPageModel model(recorder.environment(world.settings, *world.shelf));
        EXPECT_TRUE(recorder.calls.isEmpty()) << "making the model called " << recorder.calls.join(", ").toStdString();
        ASSERT_TRUE(model.setProperty(c.property, c.value));
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(model.property(c.property), c.value);
    }
}

// The reactions follow the stored value, whoever writes it while the model lives (the tray, a
// second window); "enabled" only redraws the page, and hides the dock row with it.
TEST(SettingsPageModel, FollowsValuesWrittenElsewhere)
{
    World world;
    world.open({});
    Recorder recorder;
    bool trusted = false;
    SettingsEnvironment env = recorder.environment(world.settings, *world.shelf);
    env.isTrusted = [&trusted] { return trusted; };
    SettingsPageModel model(env);
    EXPECT_TRUE(model.accessRowShown());

    world.settings.setValue(SettingsPageModel::standsOnDockKey, true);
    world.settings.setValue(SettingsPageModel::standsOnDockKey, true);
    world.settings.setValue(SettingsPageModel::enabledKey, false);
    EXPECT_EQ(recorder.calls, QStringList({"stage flat=1", "setting_changed on_dock=true"}));
    EXPECT_FALSE(model.accessRowShown()); // the Tarvel is off: no hint, access or not
    world.settings.setValue(SettingsPageModel::enabledKey, true);
    EXPECT_TRUE(model.accessRowShown());

    // Access granted while away: the row goes when the app becomes active again, not before.
    trusted = true;
    EXPECT_TRUE(model.accessRowShown());
    model.refreshTrust();
    EXPECT_FALSE(model.accessRowShown());
}

struct DemoWorld {
    World world;
    std::vector<QString> trashed;

    // A package of the user's own library (data/Objects).
    void installed(const QString& id, std::vector<QString> tags)
    {
        const ObjectManifest m = manifest(id, id.section(u'/', 1), std::move(tags));
        const QString root = world.data + QStringLiteral("/Objects/") + m.id.folderName();
        QDir().mkpath(root);
        ObjectPackage(root, m).save();
        writeTestFile(root + QStringLiteral("/look/still.png"), "still");
    }

    void open(bool readOnly)
    {
        world.open({});
        world.shelf.reset();
        if (readOnly)
            writeTestFile(world.world(), "{ not json");
        Shelf::Environment hooks;
        hooks.trash = [this](const QString& folder) -> std::optional<QString> {
            trashed.push_back(QDir(folder).dirName());
            QDir(folder).removeRecursively(); // gone from the library, as a move to the Trash leaves it
            return std::nullopt;
        };
        world.shelf = std::make_unique<Shelf>(world.data, world.starter, world.clock, world.settings, hooks);
    }
};

QStringList ids(const std::vector<ObjectPackage>& packages)
{
    QStringList list;
    for (const ObjectPackage& p : packages)
        list << p.manifest.id.rawValue;
    return list;
}

TEST(SettingsPageModel, DemoPetsAreTheUsersOwnPiecesTaggedDemo)
{
    DemoWorld w;
    w.world.add(manifest(QStringLiteral("tarvel/starter-demo"), QStringLiteral("Starter"), {QStringLiteral("demo")}));
    w.installed(QStringLiteral("me/mochi"), {QStringLiteral("pet"), QStringLiteral("demo")});
    w.installed(QStringLiteral("me/teapot"), {QStringLiteral("demos")});
    w.installed(QStringLiteral("me/kiki"), {QStringLiteral("demo")});
    w.installed(QStringLiteral("me/fern"), {QStringLiteral("plant"), QStringLiteral("Demo")});
    w.open(false);
    ASSERT_EQ(w.world.shelf->userTemplates().size(), 4u);
    const QStringList demos = ids(SettingsPageModel::demoPackages(*w.world.shelf));
    QStringList expected;
    for (const ObjectPackage& p : w.world.shelf->userTemplates()) {
        if (p.manifest.id.rawValue == u"me/mochi" || p.manifest.id.rawValue == u"me/kiki")
            expected << p.manifest.id.rawValue; // in the shelf's own order
    }
    EXPECT_EQ(demos, expected);
}

// "Remove" cancels each demo pet's work first, then asks for its uninstall. A world that cannot
// save refuses every uninstall, and the work is cancelled all the same; a second "Remove" while
// the first removals run cancels again but starts no second removal.
TEST(SettingsPageModel, RemovingDemoPetsCancelsTheirWorkAndUninstallsWhereTheShelfCanSave)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        DemoWorld w;
        w.installed(QStringLiteral("me/mochi"), {QStringLiteral("demo")});
        w.installed(QStringLiteral("me/kiki"), {QStringLiteral("pet"), QStringLiteral("demo")});
        w.installed(QStringLiteral("me/teapot"), {});
        w.open(readOnly);
        ASSERT_EQ(w.world.shelf->canSave(), !readOnly);
        Recorder recorder;
        SettingsPageModel model(recorder.environment(w.world.settings, *w.world.shelf));
        ASSERT_EQ(model.demoCount(), 2);
        const QStringList demos = ids(SettingsPageModel::demoPackages(*w.world.shelf));

        model.removeDemoPets();
        QStringList cancels;
        for (const QString& id : demos)
            cancels << QStringLiteral("cancel ") + id;
        EXPECT_EQ(recorder.calls, cancels);
        EXPECT_EQ(w.world.shelf->uninstalling().size(), readOnly ? 0u : 2u);

        model.removeDemoPets(); // while the first removals are still to run
        EXPECT_EQ(recorder.calls, cancels + cancels);

        ASSERT_TRUE(QTest::qWaitFor([&] { return w.world.shelf->uninstalling().empty(); }, 60000));
        if (readOnly)
            QTest::qWait(20); // nothing is to reach the trash; a late removal would land within this
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.trashed.size() >= 2; }, 60000)) << "the demo pets never reached the trash";
        EXPECT_EQ(w.trashed.size(), readOnly ? 0u : 2u);
        EXPECT_EQ(model.demoCount(), readOnly ? 2 : 0);
        EXPECT_EQ(w.world.shelf->userTemplates().size(), readOnly ? 3u : 1u);
    }
}

} // namespace
