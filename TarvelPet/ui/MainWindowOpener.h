#pragma once

// Brings the main window to the front at a page. Pages all over the app call it (a piece's primary
// action, the stage's menus, the share and teach flows); the main window follows the setting "page"
// (its raw page name) and switches when it changes.
//
// The main window is the first top-level window whose objectName contains "main" (case-sensitive).
// When there is none (it was never made, or was destroyed), the opener calls openWindowSlot() with
// the window id "main"; the main window's owner fills that slot. With the slot empty the page is
// still stored and shows when the window next opens. Main thread only.

#include <QString>
#include <functional>

class Settings;

// The main window's pages, stored by their raw names.
enum class MainWindowPage { ledge, market, friends, studio, invite, review, inbox, account, settings };

// "ledge", "market", "friends", "studio", "invite", "review", "inbox", "account", "settings".
QString mainWindowPageName(MainWindowPage page);

// The setting that holds the page shown.
inline const QString mainWindowPageKey = QStringLiteral("page");

// The process-wide action that makes a window by id; empty at launch.
std::function<void(const QString& windowID)>& openWindowSlot();

// Stores the page in Settings::shared() and shows the main window.
void openMainWindow(MainWindowPage page);
// The same with given settings (tests).
void openMainWindow(MainWindowPage page, Settings& settings);
