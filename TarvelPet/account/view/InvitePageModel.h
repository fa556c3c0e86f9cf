#pragma once

// What the Invite page and the My Tarvel page's invite pill show of the account's invite
// programme: which of the page's bodies stands (signed out, loading, could not load, the
// invites), the hero's headline, link and shared text, the ladder's rungs, the friends, the rules,
// and the pill's text. Copying and sharing the link report "invite_copied" and "invite_shared".
//
// The page's refresh runs each time it appears; while it runs and no invites came yet the page
// spins; once it has ended without them (an answer that did not decode, say) the page says the
// invitations could not be loaded and offers to try again, instead of spinning for ever.
// Main thread.

#include "cloud/CloudAccount.h"
#include "platform/SharePicker.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class InvitePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // "signedOut" (any state but active), "loading", "failed" or "ready".
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY invitesChanged)
    // The invite link without "https://"; empty when there is no code, or no web address to make
    // a link with (then the code is offered alone).
    Q_PROPERTY(QString linkText READ linkText NOTIFY invitesChanged)
    // The user's own invite code; empty when there is none.
    Q_PROPERTY(QString code READ code NOTIFY invitesChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // One map per rung: need, have, title, target, status, reached, giftCode, countsPaid.
    Q_PROPERTY(QVariantList rungs READ rungs NOTIFY invitesChanged)
    // One map per friend: id, name, detail, warns (the detail is why they don't count),
    // counts, drew, paid, divider.
    Q_PROPERTY(QVariantList friends READ friends NOTIFY invitesChanged)
    Q_PROPERTY(int maxRungsPerMonth READ maxRungsPerMonth NOTIFY invitesChanged)
    // The five sentences of the programme's rules.
    Q_PROPERTY(QStringList ruleLines READ ruleLines NOTIFY invitesChanged)
    // "You joined with %1's invite." once a friend's code was entered; else empty.
    Q_PROPERTY(QString joinedWith READ joinedWith NOTIFY invitesChanged)
    // Whether the enter-a-code card shows.
    Q_PROPERTY(bool showsEnter READ showsEnter NOTIFY invitesChanged)
    // The pill's text; empty when the pill does not show.
    Q_PROPERTY(QString pill READ pill NOTIFY invitesChanged)

public:
    struct Environment {
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<bool(const SharePicker::Items& items, QPoint at)> share;
        std::function<QString()> webDomain;
        std::function<void()> requireSignIn;
        // Writes "invite" to the main window's page setting.
        std::function<void()> openInvitePage;
        // The app's analytics, share menu, web domain, sign-in gate and page setting, as the
        // composition fills them (shell/compose/).
        static Environment& app();
    };

    // How a rung's progress is drawn in a width: `segments` capsules `segmentWidth` wide, 4 apart,
    // the first `filled` of them full; or, when a segment would be narrower than 2 px, one
    // continuous bar filled `fraction`; nothing at all for a need of 0 or less.
    struct Progress {
        qint64 segments = 0;
        qint64 filled = 0;
        double segmentWidth = 0;
        bool continuous = false;
        double fraction = 0;
        bool operator==(const Progress&) const = default;
    };
    static constexpr double segmentGap = 4;
    static constexpr double narrowestSegment = 2;

    explicit InvitePageModel(QObject* parent = nullptr);
    InvitePageModel(Environment environment, QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    QString body() const;
    QString headline() const;
    QString linkText() const;
    QString code() const;
    bool copied() const { return m_copied; }
    QVariantList rungs() const;
    QVariantList friends() const;
    int maxRungsPerMonth() const;
    QStringList ruleLines() const { return rules(maxRungsPerMonth()); }
    QString joinedWith() const;
    bool showsEnter() const;
    QString pill() const;

    // The page came on screen, or "Try Again": refresh the account.
    Q_INVOKABLE void appeared();
    // The page was left: the copy button reads "Copy Invitation" again when it comes back.
    Q_INVOKABLE void forgetCopied();
    // Copies the shared text with the link, or the code alone when there is no link; answers the
    // note for the page's `say`.
    Q_INVOKABLE QString copyInvite();
    // Opens the share menu with the link and the shared text at a screen point.
    Q_INVOKABLE void shareInvite(QPoint at);
    // Copies a reward's gift code; answers the note for `say`.
    Q_INVOKABLE QString copyGiftCode(const QString& code);
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void openInvitePage();

    static QString headline(const CloudInvites& invites);
    static QString pillText(const CloudInvites& invites);
    // The user text of a friend's reason for not counting; empty for any other word or none.
    static QString reasonText(const std::optional<QString>& reason);
    // "https://<domain>/i/<code>", the code as it is; empty without a domain or a code, invalid
    // when it does not parse.
    static QUrl inviteLink(const QString& code, const QString& webDomain);
    static QString sharedText(const QUrl& link);
    static QString rungTarget(const CloudInvitesRung& rung);
    static QString rungStatus(const CloudInvitesRung& rung, qint64 have);
    static Progress progress(qint64 need, qint64 have, double width);
    static QStringList rules(qint64 maxRungsPerMonth);

signals:
    void accountChanged();
    void bodyChanged();
    void invitesChanged();
    void copiedChanged();

private:
    void setRefreshing(bool refreshing);
    QUrl link() const;

    Environment m_environment;
    QPointer<CloudAccount> m_account;
    QList<QMetaObject::Connection> m_connections;
    int m_refreshes = 0;
    bool m_copied = false;
};

// The enter-a-friend's-code card: the code (filled in from a link's waiting code), Enter and
// Return redeem it trimmed of spaces and tabs, one request at a time, and a refusal's sentence
// stays under the field. A code taken by the service clears the link's waiting code. What one
// user typed and was told goes when another user signs in (or the user signs out): the field
// holds the link's waiting code again, and an answer to the previous user's code is not shown.
class EnterInviteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // The code a tarvelpet://invite link left; it fills the field while the field is empty.
    Q_PROPERTY(QString linkedCode READ linkedCode WRITE setLinkedCode NOTIFY codeChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool canEnter READ canEnter NOTIFY canEnterChanged)

public:
    explicit EnterInviteModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    QString linkedCode() const { return m_linkedCode; }
    void setLinkedCode(const QString& code);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }
    bool canEnter() const;

    Q_INVOKABLE void redeem();

signals:
    void accountChanged();
    void codeChanged();
    void workingChanged();
    void problemChanged();
    void canEnterChanged();
    // The service took the code: the page forgets the link's waiting code.
    void redeemed();

private:
    void finish(const std::optional<QString>& problem);
    // The signed-in user of the account; empty while signed out.
    QString accountUser() const;
    void followAccount();

    QPointer<CloudAccount> m_account;
    QList<QMetaObject::Connection> m_connections;
    QString m_user;
    quint64 m_round = 0; // grows with each change of user
    QString m_linkedCode;
    QString m_code;
    bool m_working = false;
    QString m_problem;
};
