#pragma once

// What the process runs first: the launch order of every long-lived service.
//
//   1. the keychain hand-over (only removes a file a foreign build may have left);
//   2. the defaults ("demoMode" false) are registered;
//   3. "--render-cards <folder>" renders identity cards and ends the process — headless, never
//      handed to a running app, nothing else started;
//   4. otherwise the launch body: appearance, stage, widget nudge, heartbeat (send, then its
//      hourly loop), analytics, pet forge; in preview mode the fixtures, then the main window at
//      its stored page on the next turn of the event loop, and the launch ends; otherwise the
//      account polling, then the main window on the next turn of the event loop (at the ledge
//      page while the dock cannot be read or the tour is not done), unless the dock can be read,
//      the tour is done and the user keeps TarvelPet in the tray.
//
// Each step is a hook that its subsystem fills; an empty hook is skipped. Main thread.

#include "ui/MainWindowOpener.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Settings;

struct LaunchEnvironment {
    std::function<void()> readKeychainHandover;
    std::function<void()> applyAppearance;
    std::function<void()> startStage;
    std::function<void()> reloadWidget;
    std::function<void()> registerHeartbeatDefaults;
    std::function<void()> sendHeartbeat;
    std::function<void()> startHeartbeatLoop;
    std::function<void()> startAnalytics;
    std::function<void()> createPetForge;
    std::function<void()> applyPreviewFixtures;
    std::function<void()> startAccountPolling;
    // Renders the cards into the folder; answers an error sentence, or none on success.
    std::function<std::optional<QString>(const QString& folder)> renderCards;

    std::function<bool()> isPreview;
    // The dock can be read (on Linux: an X11 display, XWayland included).
    std::function<bool()> isTrusted;
    // A system tray exists to hold TarvelPet while its window is closed.
    std::function<bool()> hasTray;
    // Runs an action on the next turn of the event loop.
    std::function<void(std::function<void()>)> nextTurn;
    // Brings the main window up: at the page given (the tour and the permission card greet the
    // user on the ledge page), or at the page it last showed.
    std::function<void(std::optional<MainWindowPage>)> openMainWindow;
};

class AppShell {
public:
    AppShell(Settings& settings, LaunchEnvironment hooks);

    // Runs the launch. Answers an exit status when the process should end now (a card-rendering
    // run: 0, or 1 after saying why on stderr), none when the app goes on to its event loop.
    std::optional<int> finishLaunching(const QStringList& arguments);

    // The folder of "--render-cards <folder>" (the first such option), none without one.
    static std::optional<QString> renderCardsFolder(const QStringList& arguments);

private:
    void launch();
    // Opens the main window on the next turn of the event loop.
    void openMainWindow(std::optional<MainWindowPage> page);
    static void run(const std::function<void()>& step);

    Settings& m_settings;
    LaunchEnvironment m_hooks;
};

// The app is a regular app while its main window is open; with "tarvel.menuBarOnlyWhenClosed"
// on, closing the main window leaves it in the tray alone. On Linux nothing else follows from
// it (no dock icon to remove); the state says whether a window opening must bring the app forward.
class ActivationPolicy {
public:
    enum class State { regular, accessory };

    State state() const { return m_state; }
    // The main window closes.
    void mainWindowClosing(bool menuBarOnlyWhenClosed);
    // The main window becomes active; answers whether the app is activated (it was not regular).
    bool mainWindowActivated();

private:
    State m_state = State::regular;
};
