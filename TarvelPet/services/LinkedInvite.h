#pragma once

// An invitation code that a tarvelpet://invite link left under "linkedInvite". Nothing spends it
// until the user says so on the Invite page: declining forgets it; accepting redeems it with the
// account and says how that went in the window's note banner (`said`):
//
//   - nobody signed in: a note asks the user to sign in first, the sign-in dialog opens, and the
//     code stays until the user signs in (it is then redeemed) or declines it;
//   - the service refused the code: its sentence ("That code doesn't work. …"), and the code goes;
//   - the service took it: "You joined with a friend's invite.", and the code goes.
//
// The account comes in through hooks, which the app fills; without a redeem hook (a build without
// the account service) the code cannot be used and stays. Main thread.

#include "base/Note.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QJSEngine;
class QQmlEngine;
class Settings;

class LinkedInvite : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The code waiting for the user's answer; "" when none.
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    // The code is with the service now.
    Q_PROPERTY(bool redeeming READ redeeming NOTIFY redeemingChanged)
public:
    struct Environment {
        // The account is signed in and active; unset: nobody is.
        std::function<bool()> signedIn;
        // Redeems a code: the sentence of a failure, or none when the service took the code.
        std::function<QCoro::Task<std::optional<QString>>(QString code)> redeem;
        // Opens the sign-in dialog; `then` runs once the user signed in. Unset: the note alone asks.
        std::function<void(std::function<void()> then)> askToSignIn;
    };

    explicit LinkedInvite(Settings& settings, QObject* parent = nullptr);
    static LinkedInvite& shared();
    static LinkedInvite* create(QQmlEngine*, QJSEngine*);

    void setEnvironment(Environment hooks) { m_hooks = std::move(hooks); }
    Environment& hooks() { return m_hooks; }

    QString code() const;
    bool redeeming() const { return m_redeeming; }
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

signals:
    void codeChanged();
    void redeemingChanged();
    // An outcome for the window's note banner.
    void said(const Note& note);

private:
    QCoro::Task<> redeem(QString code);
    void setRedeeming(bool redeeming);

    Settings& m_settings;
    Environment m_hooks;
    bool m_redeeming = false;
};
