// The app's start for a test, offscreen, without a backend, in a home of its own (the settings
// file, the data and the caches). The app's shared stores are made once per process, so a test
// that starts the app runs in a process of its own under ctest.
#pragma once

#include "ScopedEnv.h"
#include "TempFolder.h"
#include "platform/Settings.h"
#include "ui/QmlEngineSetup.h"
#include "shell/SingleInstance.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <optional>

struct AppStart {
    TempFolder home;
    ScopedEnv homeFolder{"HOME", QFile::encodeName(home.path())};
    ScopedEnv data{"TARVEL_DATA_DIR", QFile::encodeName(home.file(QStringLiteral("data")))};
    ScopedEnv state{"XDG_STATE_HOME", QFile::encodeName(home.file(QStringLiteral("state")))};
    ScopedEnv cloudURL{"TARVEL_CLOUD_URL", std::nullopt};
    ScopedEnv cloudKey{"TARVEL_CLOUD_KEY", std::nullopt};
    Settings& settings = Settings::shared();
    SingleInstance instance{home.file(QStringLiteral("tarvelpet.socket"))};
    QQmlApplicationEngine engine;

    AppStart() { prepareEngine(engine); }

    // The shared stores were made for this start. Not so when an earlier test of the same process
    // made them (ctest runs each test in a process of its own; a whole executable run does not).
    bool own() const { return settings.filePath().startsWith(home.path()); }
    static constexpr const char* notOwn =
        "the app's shared stores were made by an earlier test of this process: run this test alone";
};
