#pragma once

// Behind PurchaseStatus.qml: the status lines of a checkout as the account store holds them — a
// checkout page that no browser opened (its address, to copy or open again), the wait for the
// payment with the minutes left, the success note and the failure sentence — and their actions.
// A status belongs to the view it sits in (`origin`): it shows the latest checkout only when that
// view's button started it, so a purchase answers where it began and nowhere else. Sentences of
// the account's other operations are not purchase lines; only a status that takes the account's
// notes (`accountNotes`, the purse's) shows such a success note. While the store waits, the wait
// text is worked out again every second, so the minutes count down between the store's own
// updates. A success note stays on screen for `noteSeconds` (5 s) and is then handed back to the
// store, so later screens do not show it again; a new purchase ends it at once, wherever it shows.
// While on screen the view tells the account so (a checkout page nobody opened is looked at only
// while its view shows). Both timers rest while the view is not on screen
// (`showing`, its PageLife): the count picks up and the note's time starts when it shows again.
// Main thread.

#include "account/view/AccountView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class PurchaseStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The account the lines come from; the app's unless a test hands in its own.
    Q_PROPERTY(AccountView* account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)
    // The success sentence being shown; empty when none.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The address of a checkout page no browser opened; empty otherwise.
    Q_PROPERTY(QString unopenedAddress READ unopenedAddress NOTIFY changed)
    // The unopened page is a purchase begun before the person last signed out: its line says so.
    Q_PROPERTY(bool resumed READ resumed NOTIFY changed)
    // While this view's payment is awaited, its page's address (a browser may have been asked and
    // shown nothing); empty otherwise.
    Q_PROPERTY(QString waitAddress READ waitAddress NOTIFY changed)
    // Why this view's open purchase still waits though another purchase arrived; empty otherwise.
    Q_PROPERTY(QString waitReason READ waitReason NOTIFY changed)
    // Why this view cannot buy now: a purchase begun in another view is still open. Empty otherwise.
    Q_PROPERTY(QString elsewhere READ elsewhere NOTIFY changed)
    // The view this status sits in, as its checkouts name it ("purse", "gifts", …).
    Q_PROPERTY(QString origin READ origin WRITE setOrigin NOTIFY originChanged)
    // Whether the account's own success notes (not a checkout's) show here too.
    Q_PROPERTY(bool accountNotes READ accountNotes WRITE setAccountNotes NOTIFY originChanged)
    // Any line shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // Seconds a success note stays before it is handed back.
    Q_PROPERTY(double noteSeconds READ noteSeconds WRITE setNoteSeconds NOTIFY noteSecondsChanged)
    // The view is on screen; its timers rest while it is not.
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)

public:
    explicit PurchaseStatusModel(QObject* parent = nullptr);
    ~PurchaseStatusModel() override;

    // The whole minutes shown with `seconds` left: max(round(seconds), 0) / 60 + 1.
    static qint64 minutesLeft(double seconds);
    // The wait text for a deadline (none: no time told) at `now`.
    static QString waitText(const std::optional<QDateTime>& deadline, const QDateTime& now);

    AccountView* account() const { return m_account; }
    void setAccount(AccountView* account);
    bool waiting() const;
    QString waitText() const;
    QString note() const { return m_note; }
    QString problem() const;
    QString unopenedAddress() const;
    bool resumed() const;
    QString waitAddress() const;
    QString waitReason() const;
    QString elsewhere() const;
    double noteSeconds() const { return m_noteSeconds; }
    void setNoteSeconds(double seconds);
    QString origin() const { return m_origin; }
    void setOrigin(const QString& origin);
    bool accountNotes() const { return m_accountNotes; }
    void setAccountNotes(bool accountNotes);
    bool shown() const;
    bool showing() const { return m_showing; }
    void setShowing(bool showing);
    // Whether the one-second count and the note's hold are running (for tests).
    bool ticking() const { return m_second.isActive(); }
    bool holdingNote() const { return m_noteHold.isActive(); }

    // "Stop Waiting" (and "Cancel" beside an unopened checkout page).
    Q_INVOKABLE void stopWaiting();
    // "Open Again" and "Copy Address" beside an unopened checkout page.
    Q_INVOKABLE void openAgain();
    Q_INVOKABLE void copyAddress();
    // "Stop It" beside the sentence of a purchase open in another view.
    Q_INVOKABLE void stopElsewhere();

signals:
    void accountChanged();
    void changed();
    void noteSecondsChanged();
    void originChanged();
    void showingChanged();

private:
    void follow();
    // Tells the account whether this view shows now (its origin, while on screen).
    void announce();
    // The latest checkout was started here.
    bool mine() const;
    QPointer<AccountView> m_account;
    QString m_origin;
    bool m_accountNotes = false;
    QMetaObject::Connection m_watch;
    QTimer m_second;   // runs while waiting
    QTimer m_noteHold; // single shot while a note shows
    QString m_note;
    double m_noteSeconds = 5;
    bool m_showing = true;
    // Where this view last said it shows: the account and origin, until it says it stopped.
    QPointer<AccountView> m_announcedTo;
    QString m_announced;
};
