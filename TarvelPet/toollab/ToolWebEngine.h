#pragma once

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
void prepareToolWebEngine();

// Before the first web view, on the GUI thread: Qt WebEngine reads the application's OpenGL
// share context as it starts, which the app never makes for itself (it draws without OpenGL).
// Makes one then, once; later calls do nothing. Returns whether the engine may start.
bool startToolWebEngine();
