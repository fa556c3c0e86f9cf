#pragma once

// Files dropped onto the main window. A drag is welcome when it carries at least one file: URL
// (text, pictures and web links without one are not); on the drop every file: URL is handed,
// one by one in order, to the Studio's intake, which installs packages, makes stickers or takes
// photos for a new pet and reports through `say`. Before each file the window turns to the
// Studio. An item that is no file: URL cannot be read: it gets the problem note and the page
// stays. The intake belongs to the Studio, which fills the slot; while it is empty, files are
// dropped silently (the window still turns to the Studio). Main thread.

#include "base/Note.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace FileIntake {

using Say = std::function<void(const Note&)>;
using Intake = std::function<void(const QUrl& file, Say say)>;

// The app's intake; empty until the Studio fills it.
Intake& slot();

// A drag with these URLs lights the drop target: at least one is a file: URL.
bool accepts(const QList<QUrl>& urls);

// "Could not read the dropped file. Try choosing it from a file picker."
QString unreadableSentence();

// Handles one drop: for each URL, a file: URL turns the window to the Studio (`showStudio`) and
// goes to `intake` (skipped when empty); anything else says the unreadable sentence as a problem.
void take(const QList<QUrl>& urls, const std::function<void()>& showStudio, const Say& say, const Intake& intake);

} // namespace FileIntake
