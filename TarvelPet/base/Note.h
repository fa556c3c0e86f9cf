#pragma once

// The one-sentence message a view reports after an action: a confirmation that something was done,
// or a problem (the sentence of a failure a store published). Views never show notes themselves:
// they call the `say` function their host hands down, once per outcome, and the host (the main
// window) shows the current note in a NoteBar and takes it away after a while. Two notes are equal
// when text and kind are equal, so saying the same note twice keeps one bar.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct Note {
    Q_GADGET
    QML_VALUE_TYPE(note)
    Q_PROPERTY(QString text MEMBER text)       // the sentence shown, already translated
    Q_PROPERTY(bool isProblem MEMBER isProblem) // a failure or warning rather than a confirmation
public:
    QString text;
    bool isProblem = false;

    bool operator==(const Note&) const = default;
};

// Makes and compares notes in QML (Qt 6.4 QML cannot construct a value type itself):
//   say(Notes.make(qsTr("Saved."), false))
class Notes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE Note make(const QString& text, bool isProblem) const { return Note{text, isProblem}; }
    Q_INVOKABLE bool equal(const Note& a, const Note& b) const { return a == b; }
};
