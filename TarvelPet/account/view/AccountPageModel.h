#pragma once

// What the account page does beyond showing the stores: the refreshes when it appears (the
// account's, then the saved copies'), the delete and sign-out tasks, a coin pack's checkout, the
// desk entry's count of papers in review and its switch to the desk page. The page keeps its own
// view state (the chosen section, the delete dialog); this model keeps none and never shows a
// failure: the stores publish theirs. Main thread.

#include "cloud/CloudAccount.h"
#include "backup/CloudBackup.h"
#include "papers/Submission.h"
#include "world/Shelf.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>


class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The stores the page reads (the page hands in the shared ones, a test its own).
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY storesChanged)
    Q_PROPERTY(CloudBackup* backup READ backup WRITE setBackup NOTIFY storesChanged)
    // The world store, for the saved pets installed on this computer.
    Q_PROPERTY(Shelf* shelf READ shelf WRITE setShelf NOTIFY storesChanged)
    // The account's state by name: "signedOut", "pending", "active" or "suspended".
    Q_PROPERTY(QString accountState READ accountState NOTIFY accountStateChanged)
    // Papers waiting for a reviewer in the sample data (in review only).
    Q_PROPERTY(int deskCount READ deskCount NOTIFY deskCountChanged)
    // A re-check of a pending account, started by its "Try Again", runs.
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // Whether the backend asked for the start-now consent on a coin pack: the purse then shows
    // the box, and its packs wait for it to be ticked.
    Q_PROPERTY(bool packConsentAsked READ packConsentAsked NOTIFY packConsentChanged)
    Q_PROPERTY(bool packConsent READ packConsent WRITE setPackConsent NOTIFY packConsentChanged)

public:
    explicit AccountPageModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    CloudBackup* backup() const { return m_backup; }
    void setBackup(CloudBackup* backup);
    Shelf* shelf() const { return m_shelf; }
    void setShelf(Shelf* shelf);
    int deskCount() const;
    QString accountState() const;
    bool checking() const { return m_checking; }
    bool packConsentAsked() const { return m_packConsentAsked; }
    bool packConsent() const { return m_packConsent; }
    void setPackConsent(bool consent);

    // The page came on screen: refresh the account, then the saved copies.
    Q_INVOKABLE void appeared();
    // Another user while the page shows: the same, joining a refresh of the account under way
    // (signing in on the page starts one just as the page turns to the new user).
    Q_INVOKABLE void userChanged();
    // "Try Again" of the preparing panel: refreshes the account once at a time.
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void signOut();
    // Confirmed in the delete dialog; a failure stays in the account's problem.
    Q_INVOKABLE void deleteAccount();
    // Starts the web checkout of a coin pack of the catalog (no pet; consent only once the
    // backend asked for it and the box is ticked). Answered consent_required, it asks for the box.
    Q_INVOKABLE void buyPack(const QString& sku, qint64 priceUsdCents);
    // Writes "review" to the main window's page setting.
    Q_INVOKABLE void openDesk();

    // A coin pack's price: always US dollars, "$%.2f", whatever the locale.
    Q_INVOKABLE static QString packPrice(qint64 priceUsdCents);
    // How many of `submissions` are in review.
    static int inReview(const QList<Submission>& submissions);

signals:
    void storesChanged();
    void deskCountChanged();
    void accountStateChanged();
    void packConsentChanged();
    void checkingChanged();

private:
    QPointer<CloudAccount> m_account;
    QPointer<CloudBackup> m_backup;
    QPointer<Shelf> m_shelf;
    QMetaObject::Connection m_stateConnection;
    bool m_checking = false;
    bool m_packConsentAsked = false;
    bool m_packConsent = false;
};
