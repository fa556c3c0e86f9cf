/*
 * Checks which start-up steps the app shell runs, in what order and with what exit code, by
 * handing it hooks that log a name instead of doing the work. A Scenario holds the answers the
 * shell asks for and the settings stored before launch; Recorder turns it into a LaunchEnvironment
 * and gathers the log. Work put off to the next turn waits in a queue until the test runs it. The
 * last table drives ActivationPolicy alone, without a shell or hooks.
 */
#include "shell/AppShell.h"

#include "platform/Settings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The defaults describe a trusted, onboarded start with a tray, so a case names just what differs.
// The hooks don't read onboarded and trayOnly: a test has to write those two into Settings itself.
struct Scenario {
    bool preview = false;
    bool trusted = true;
    bool onboarded = true;
    bool trayOnly = false;
    bool hasTray = true;
    bool cardsFail = false;
};

// Every hook records its name, in the order the launch calls them.
struct Recorder {
    QStringList steps;
    std::vector<std::function<void()>> queued;

    // The hooks capture this, so the recorder must stay in place and outlive the shell that holds
    // them. The scenario is captured by value and may be a temporary.
    LaunchEnvironment hooks(const Scenario& s)
    {
        LaunchEnvironment h;
        auto step = [this](const char* name) { return [this, name] { steps << QString::fromUtf8(name); }; };
        h.readKeychainHandover = step("handover");
        h.applyAppearance = step("appearance");
        h.startStage = step("stage");
        h.reloadWidget = step("widget");
        h.registerHeartbeatDefaults = step("heartbeat defaults");
        h.sendHeartbeat = step("heartbeat");
        h.startHeartbeatLoop = step("heartbeat loop");
        h.startAnalytics = step("analytics");
        h.createPetForge = step("pet forge");
        h.applyPreviewFixtures = step("fixtures");
        h.startAccountPolling = step("account polling");
        // Logs the folder's last part alone, since the temporary path differs on each run. A
        // returned text means failure, nullopt success.
        h.renderCards = [this, s](const QString& folder) -> std::optional<QString> {
            steps << QStringLiteral("cards ") + QFileInfo(folder).fileName();
            if (s.cardsFail)
                return QStringLiteral("no pets");
            return std::nullopt;
        };
        h.isPreview = [s] { return s.preview; };
        h.isTrusted = [s] { return s.trusted; };
        h.hasTray = [s] { return s.hasTray; };
        // The marker is logged when the action is queued, so it comes before whatever the action
        // logs once it runs.
        h.nextTurn = [this](std::function<void()> action) {
            steps << QStringLiteral("(next turn)");
            queued.push_back(std::move(action));
        };
        h.openMainWindow = [this](std::optional<MainWindowPage> page) {
            steps << QStringLiteral("main window ") + (page ? mainWindowPageName(*page) : QStringLiteral("as left"));
        };
        return h;
    }
    // Stands in for the event loop's next turn. A queued action must not call nextTurn itself:
    // push_back during this loop could invalidate its iterators.
    void runQueued()
    {
        for (auto& action : queued)
            action();
        queued.clear();
    }
};

// The steps a normal start and a preview share, in order. Rendering cards gets no further than the
// first.
const QStringList services = {"handover", "appearance", "stage", "widget", "heartbeat defaults", "heartbeat",
                              "heartbeat loop", "analytics", "pet forge"};

} // namespace

// The window stays shut only when trayOnly is set, a tray exists, and the start is trusted,
// onboarded and no preview. A --render-cards without a folder after it counts as a normal start.
TEST(AppShell, LaunchesInItsOrderPerScenario)
{
    struct Case {
        const char* name;
        Scenario scenario;
        QStringList arguments;
        QStringList tail; // after the services
        // nullopt means the app carries on running; a number is the code to leave with.
        std::optional<int> exit;
    } cases[] = {
        {"first start", {.trusted = true, .onboarded = false}, {"tarvelpet"},
         {"account polling", "(next turn)", "main window ledge"}, std::nullopt},
        {"no dock access", {.trusted = false, .onboarded = true}, {"tarvelpet"},
         {"account polling", "(next turn)", "main window ledge"}, std::nullopt},
        {"trusted and onboarded", {}, {"tarvelpet"}, {"account polling", "(next turn)", "main window as left"}, std::nullopt},
        {"trusted, onboarded, kept in the tray", {.trayOnly = true}, {"tarvelpet"}, {"account polling"}, std::nullopt},
        {"kept in the tray without a tray", {.trayOnly = true, .hasTray = false}, {"tarvelpet"},
         {"account polling", "(next turn)", "main window as left"}, std::nullopt},
        {"preview", {.preview = true, .trusted = false, .onboarded = false}, {"tarvelpet"},
         {"fixtures", "(next turn)", "main window as left"}, std::nullopt},
        {"preview, trusted, onboarded, kept in the tray", {.preview = true, .trayOnly = true}, {"tarvelpet"},
         {"fixtures", "(next turn)", "main window as left"}, std::nullopt},
        {"--render-cards last", {.trayOnly = true}, {"tarvelpet", "--render-cards"}, {"account polling"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no setting carries over from the one before.
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        settings.setValue(QStringLiteral("onboarded"), c.scenario.onboarded);
        settings.setValue(QStringLiteral("tarvel.menuBarOnlyWhenClosed"), c.scenario.trayOnly);
        Recorder recorder;
        AppShell shell(settings, recorder.hooks(c.scenario));
        EXPECT_EQ(shell.finishLaunching(c.arguments), c.exit);
        // The window steps appear only now, after finishLaunching has returned.
        recorder.runQueued();
        EXPECT_EQ(recorder.steps, services + c.tail);
        // Registered, never written.
        EXPECT_FALSE(settings.boolean(QStringLiteral("demoMode"), true));
    }
}

// Exit code 1 covers two failures. If the renderer fails, its step is logged; if the folder can't
// be made, as under /proc, the renderer isn't reached and only "handover" remains.
TEST(AppShell, RenderingCardsStartsNothingElse)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    struct Case {
        const char* name;
        QStringList arguments;
        bool fails;
        QStringList steps;
        int exit;
    } cases[] = {
        {"first", {"tarvelpet", "--render-cards", first}, false, {"handover", "cards first"}, 0},
        {"twice: the first folder only", {"tarvelpet", "--render-cards", first, "--render-cards", second}, false,
         {"handover", "cards first"}, 0},
        {"after other options", {"tarvelpet", "--pets", "a", "--render-cards", second}, false,
         {"handover", "cards second"}, 0},
        {"the renderer fails", {"tarvelpet", "--render-cards", first}, true, {"handover", "cards first"}, 1},
        {"the folder cannot be made", {"tarvelpet", "--render-cards", "/proc/no/such/folder"}, false, {"handover"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        Recorder recorder;
        AppShell shell(settings, recorder.hooks({.cardsFail = c.fails}));
        EXPECT_EQ(shell.finishLaunching(c.arguments), c.exit);
        EXPECT_EQ(recorder.steps, c.steps);
        // Nothing may be left for a later turn either, which the steps alone would show just by
        // the marker.
        EXPECT_TRUE(recorder.queued.empty());
    }
}

// Activation reports true only when it brings the policy back from accessory. Closing with the
// setting on, then activating twice, gives true and then false, because the second call finds it
// already regular.
TEST(AppShell, ActivationPolicyFollowsTheMainWindow)
{
    using State = ActivationPolicy::State;
    struct Case {
        const char* name;
        // The bool matters for 'c' alone; for 'a' it is ignored.
        std::vector<std::pair<char, bool>> events; // 'c' close (setting), 'a' activated
        State state;
        bool lastActivates;
    } cases[] = {
        {"close with the setting on", {{'c', true}}, State::accessory, false},
        {"close with the setting off", {{'c', false}}, State::regular, false},
        {"reopened from the tray", {{'c', true}, {'a', false}}, State::regular, true},
        {"activated while regular", {{'a', false}}, State::regular, false},
        {"activated twice", {{'c', true}, {'a', false}, {'a', false}}, State::regular, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivationPolicy policy;
        // Keeps the result of the latest 'a', and stays false in cases that only close.
        bool activates = false;
        for (auto [event, setting] : c.events) {
            if (event == 'c')
                policy.mainWindowClosing(setting);
            else
                activates = policy.mainWindowActivated();
        }
        EXPECT_EQ(policy.state(), c.state);
        EXPECT_EQ(activates, c.lastActivates);
    }
}
