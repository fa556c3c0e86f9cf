#pragma once

// The main window's note banner: pages say a note; it shows at once, replacing any other, and
// goes away 3 seconds later (5 for a problem) unless another note took its place by then. The
// same note said twice keeps the first one's time: the first timer finds an equal note and
// removes it.

#include "base/Note.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class NoteQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY noteChanged)
    Q_PROPERTY(Note note READ note NOTIFY noteChanged)
public:
    // Runs `action` after `ms` milliseconds. The default is a single-shot QTimer owned by the
    // queue, so a timer left running when the window closes does nothing.
    using Scheduler = std::function<void(int ms, std::function<void()> action)>;

    static constexpr int shownMs = 3000;
    static constexpr int problemShownMs = 5000;

    explicit NoteQueue(QObject* parent = nullptr);
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

    bool showing() const { return m_showing; }
    Note note() const { return m_note; }

    Q_INVOKABLE void say(const Note& note);
    Q_INVOKABLE void sayText(const QString& text, bool isProblem) { say(Note{text, isProblem}); }
    Q_INVOKABLE void dismiss();

signals:
    void noteChanged();

private:
    Scheduler m_schedule;
    Note m_note;
    bool m_showing = false;
};
