#pragma once

// Puts the settings area into the running app, called by runTarvelPet before any window is made:
// installs the translator of the chosen language, registers the "settings" page and the "about"
// and "widget" windows, and fills the settings page's hooks with the app's stage, analytics,
// windows and tray (a relaunch closes `instance` before starting the next process). Main thread.

class QApplication;
class SingleInstance;
class WindowScenes;

void startSettingsArea(QApplication& app, WindowScenes& scenes, SingleInstance& instance);
