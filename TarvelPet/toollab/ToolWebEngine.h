#pragma once

#include <QByteArray>
#include <QString>

// Qt WebEngine for the tool lab's web views, paid for only once a view opens.
//
// The app does not link Qt WebEngine: its libraries (about 90 MB resident once mapped) and its
// OpenGL share context would stay in the app at rest, with no tool view open. `ToolWebView.qml`
// loads the engine through its QML import the first time a view is made, after
// `startToolWebEngine` ran. Chromium's processes start with the first view too.

// Before the QApplication exists: Chromium draws without a GPU (the app draws with the software
// renderer), and its sandbox is off only when running as root (containers, CI), where it cannot
// start; without the sandbox it also runs without a zygote, so that no helper process outlives the
// last view. Sets environment variables only; nothing is loaded.
//
// Paint holding is off as well. With it, Chromium holds back a freshly loaded page's frames until
// its first text or picture is painted (or for 500 ms), and until then the page's renderer drops
// every press, release, key and wheel turn it is sent (moves alone pass). A tool's screen is drawn
// by the app as soon as Qt WebEngine hands over a frame, so a person could see it and press it
// while it still dropped presses: a screen of plain shapes lost its first click, every time.
void prepareToolWebEngine();
// QTWEBENGINE_CHROMIUM_FLAGS as `prepareToolWebEngine` sets it, from what the environment held:
// the flags it needs added once, a list of disabled features joined to one given there (Chromium
// reads only the last such switch).
QByteArray toolWebEngineFlags(const QByteArray& given, bool asRoot);

// Whether Chromium runs without its sandbox (as root, or because the environment says so), and
// the sentence the workbench shows then: a tool's code is not contained as it would be.
bool toolWebSandboxOff();
QString toolWebSandboxNote();

// Before the first web view, on the GUI thread: Qt WebEngine reads the application's OpenGL
// share context as it starts, which the app never makes for itself (it draws without OpenGL).
// Makes one then, once; later calls do nothing. Returns whether the engine may start.
bool startToolWebEngine();
