#pragma once

// A question that needs a yes before a piece's action runs (a link, a shortcut), asked in the
// app's one dialog (LinkQuestion.qml) in a small window of its own, centred on the screen under
// the pointer. The question's first line names the piece's label, which stays on one line; the
// address stands under it. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQuickView;

class LinkQuestion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Asked through LinkQuestion::ask")
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
public:
    // Shows the question; `answer` is called once: true for "Run", false for "Cancel", Escape or
    // the window closed. Returns the window (it deletes itself once answered).
    static QQuickView* ask(const QString& question, const QString& address, std::function<void(bool)> answer);

    ~LinkQuestion() override;
    QString question() const { return m_question; }
    QString address() const { return m_address; }
    // Called by the dialog; the first answer counts, and the window goes.
    Q_INVOKABLE void answer(bool run);

private:
    LinkQuestion(QString question, QString address, std::function<void(bool)> answer, QObject* parent);
    QString m_question;
    QString m_address;
    std::function<void(bool)> m_answer;
};
