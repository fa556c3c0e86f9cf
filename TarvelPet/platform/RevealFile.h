#pragma once

// "Show in Folder": asks the desktop's file manager to open a window with one file or folder
// selected (org.freedesktop.FileManager1.ShowItems on the session bus). When no file manager
// answers the call, the folder that holds the item is opened instead (QDesktopServices). The item
// need not exist; nothing is reported either way. Main thread.

#include <QString>
#include <QUrl>

void revealFile(const QString& path);

// The folder opened when no file manager answers: the one that holds `path`.
QUrl revealFallbackFolder(const QString& path);
