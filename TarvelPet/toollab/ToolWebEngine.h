#pragma once

// Sets Qt WebEngine up for the tool web views; call before the QApplication exists. The app
// draws with the software renderer, so Chromium draws without a GPU too. Chromium's sandbox
// cannot run as root (containers, CI): only then is it turned off.
void prepareToolWebEngine();
