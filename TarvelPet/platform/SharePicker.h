#pragma once

// Sharing a file or a text from a share button. Linux has no system share picker, so the app has
// one menu of its own for every share button (the identity card, the report card, the keepsakes,
// the invite page): a menu at the pointer with
//   "Copy"             — the items on the clipboard: a picture's pixels and its file, the text;
//   "Show in Folder"   — the file manager with the file selected (only when there are files);
//   "Send by Email…"   — the mail program through xdg-email, the files attached, the text as body.
// The app uses SharePicker::shared() (MenuSharePicker); tests use FakeSharePicker.
//
// Programs are started with an argument list, never through a shell, so no file name or text can
// become a command. Main thread; the menu needs a QApplication.

#include <QPoint>
#include <QString>
#include <QStringList>

class SharePicker {
public:
    // What is shared: files (absolute paths) and a text; either may be empty.
    struct Items {
        QStringList files;
        QString text;
        bool isEmpty() const { return files.isEmpty() && text.isEmpty(); }
        bool operator==(const Items&) const = default;
    };

    virtual ~SharePicker() = default;

    // Opens the picker for the items at a point of the screen (global coordinates) and returns at
    // once; the chosen entry runs later. False, and nothing shown, when there is nothing to share.
    virtual bool show(const Items& items, QPoint at) = 0;

    // The app's picker (a MenuSharePicker over the desktop).
    static SharePicker& shared();
};
