#pragma once

// The app put together, in one place. Making an AppComposition registers the windows, pages and
// commands the app offers and fills every hook that one subsystem declares for another, with the
// subsystem that provides it; the stores' own defaults stay in their shared instances. A hook
// whose provider is not in this build stays empty, so its item stays in place, disabled. Making it
// starts no service and opens no window: launch() runs the start-up in its order (AppShell). Ending
// it puts every hook it filled back as it found it. Main thread.
//
// A subsystem that adds a hook fills it here, and adds it to the list the composition test walks
// (tests/TarvelPet/shell/AppCompositionTests.cpp).

#include "shell/AppShell.h"
#include "services/TarvelLink.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QApplication;
class QQmlEngine;
class Settings;
class SingleInstance;
class WindowScenes;

class AppComposition {
public:
    // `instance`: the single-instance listener whose messages are links (a relaunch closes it).
    AppComposition(QApplication& app, QQmlEngine& engine, Settings& settings, SingleInstance& instance);
    ~AppComposition();
    AppComposition(const AppComposition&) = delete;
    AppComposition& operator=(const AppComposition&) = delete;

    // Runs the launch; when the app goes on, also the updater, the tray and `firstLink` (a link of
    // this start's command line, carried out on the next turn of the event loop). An exit status
    // when the process should end now.
    std::optional<int> launch(const QStringList& arguments, const QString& firstLink = {});

    // A later start's message or our own link: "reopen" brings the main window up; a handled
    // "tarvelpet" link brings it forward too.
    void openLink(const QString& link);

    // The launch's steps and what links ask of the app, as filled.
    const LaunchEnvironment& launchHooks() const { return m_launch; }
    const TarvelLinkEnvironment& linkHooks() const { return m_links; }
    WindowScenes& scenes();

private:
    struct Kept;
    template <class T>
    T& keep(T& slot);
    void fillHooks(QApplication& app, SingleInstance& instance);
    void fillLaunch();
    // Says the sentence the backend's end of a session left in the main window's banner, once
    // there is a main window to say it in.
    void sayPendingSentence();

    struct Parts;
    QQmlEngine& m_engine;
    Settings& m_settings;
    // What each filled hook held before; put back first when the composition ends.
    std::vector<std::unique_ptr<Kept>> m_kept;
    std::unique_ptr<Parts> m_parts;
    LaunchEnvironment m_launch;
    TarvelLinkEnvironment m_links;
    QString m_pendingSentence;
};
