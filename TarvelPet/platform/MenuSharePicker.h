#pragma once

// The share menu (see SharePicker.h): a QMenu at the pointer, deleted when it closes. What each
// entry does goes through `Environment`, so tests can check the entries and what they start without a
// clipboard, a file manager or a mail program.

#include "platform/SharePicker.h"

#include <QImage>
#include <functional>

class QMenu;
class QMimeData;

class MenuSharePicker final : public SharePicker {
public:
    struct Environment {
        // Puts data on the clipboard (takes ownership).
        std::function<void(QMimeData*)> copy;
        // Shows a file in the file manager (revealFile).
        std::function<void(const QString& path)> reveal;
        // Starts a program with arguments, detached; false when it cannot be started.
        std::function<bool(const QString& program, const QStringList& arguments)> start;
    };

    // The desktop's clipboard, file manager and mail program.
    MenuSharePicker();
    explicit MenuSharePicker(Environment hooks);

    bool show(const Items& items, QPoint at) override;

    // The menu for the items, not yet shown: "Copy", "Show in Folder" (with files only) and
    // "Send by Email…", in that order; the caller owns it. Null when there is nothing to share.
    QMenu* menu(const Items& items) const;

    // What the entries hand over, for tests and for callers that share without the menu. The
    // clipboard gets the files, the text (else the files' paths) and `picture`'s pixels when given.
    static QMimeData* clipboardData(const Items& items, const QImage& picture = {});
    static QStringList emailArguments(const Items& items);
    // The pixels "Copy" puts on the clipboard beside a single file: the file read as a picture by
    // the decoder helper; null for several files, none, or a file that is no readable picture.
    // Blocks while the decoder reads it: any thread but the main one.
    static QImage clipboardPicture(const Items& items);
    // "Copy": hands the clipboard data to hooks.copy, at once when there is no picture to read,
    // else on the main thread once a worker has read it. Main thread.
    static void copy(const Environment& hooks, const Items& items);

private:
    Environment m_hooks;
};
