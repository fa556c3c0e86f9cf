#pragma once

// Behind MakingNote.qml: what drawing a new pet's look costs the account now, as a title, a detail
// and, while the account cannot make pets yet, a button. Signed out it asks the user to sign in;
// pending or paused it leads to the account page; active it tells the free looks a day, or that
// today's are used up. No state of its own: it follows the account's changes. Main thread.

#include "account/view/AccountView.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The note's texts; no button while the account is active.
struct MakingNoteTexts {
    QString title;
    QString detail;
    std::optional<QString> button;
    bool operator==(const MakingNoteTexts&) const = default;
};

class MakingNoteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AccountView* account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // Empty while there is no button.
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)

public:
    explicit MakingNoteModel(QObject* parent = nullptr);

    // Free looks a day when the catalog says nothing.
    static constexpr qint64 defaultLooksPerDay = 5;

    // The texts for an account in `state` with `blocker`, the catalog's looks a day and the user's
    // looks drawn today.
    static MakingNoteTexts texts(CloudAccount::State state, const std::optional<QString>& blocker,
                                 std::optional<qint64> looksPerDay, const std::optional<CloudMe>& me);

    AccountView* account() const { return m_account; }
    void setAccount(AccountView* account);
    QString title() const { return current().title; }
    QString detail() const { return current().detail; }
    QString buttonTitle() const { return current().button.value_or(QString()); }

    // The button: signed out, the sign-in prompt for making a pet; otherwise the account page.
    Q_INVOKABLE void press();

signals:
    void accountChanged();
    void changed();

private:
    MakingNoteTexts current() const;
    QPointer<AccountView> m_account;
    QMetaObject::Connection m_watch;
};
