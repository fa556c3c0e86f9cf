/*
 * Holds one note at a time; timers are not cancelled but check, when they fire, whether their note
 * is still up.
 */
#include "NoteQueue.h"

#include <QTimer>

NoteQueue::NoteQueue(QObject* parent)
    : QObject(parent)
    , m_schedule([this](int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); })
{
}

void NoteQueue::say(const Note& note)
{
    m_note = note;
    m_showing = true;
    emit noteChanged();
    // Problem at 0 s, confirmation at 1 s: the latter goes at 4 s, and the problem's timer at 5 s
    // finds nothing showing.
    m_schedule(note.isProblem ? problemShownMs : shownMs, [this, note] {
        if (m_showing && m_note == note)
            dismiss();
    });
}

void NoteQueue::dismiss()
{
    if (!m_showing)
        return;
    m_showing = false;
    m_note = {};
    emit noteChanged();
}

#include "moc_NoteQueue.cpp"
