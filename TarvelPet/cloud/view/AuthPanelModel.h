#pragma once

// What the sign-in panel (AuthPanel.qml) shows and does: the two steps (address, then the mailed
// six-digit code), the mode (sign in or create an account), the busy flag, the headline and
// explanation for each step, and whether the primary button may run. The panel only lays this
// out; every request goes through the account store's sendCode / verify, and the only error text
// is the store's `problem`.
//
// Made by AuthPanel.qml (one per panel, so a new dialog starts afresh); tests make their own over
// a store pointed at the fake backend. Main thread.

#include "cloud/CloudAccount.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class CloudAccount;

class AuthPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The store it signs in through; the app's store unless a test sets another.
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // Headline and explanation given by the host for the first step; empty: the defaults.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textsChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY textsChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    // A code was mailed: the panel is on its second step.
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    // A mail or verification request is under way.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)
    // The primary button's text: "Send Code", then the mode's title.
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY textsChanged)
    // The address has an "@" and a "." (as typed).
    Q_PROPERTY(bool canSend READ canSend NOTIFY emailChanged)
    // The code holds exactly six numeric characters.
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY codeChanged)
    // The primary button may be pressed now.
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY stepStateChanged)
    // Sign In found no account for the address: the panel offers Create Account with it.
    Q_PROPERTY(bool offersCreate READ offersCreate NOTIFY offersCreateChanged)

public:
    enum class Mode { SignIn, CreateAccount };
    Q_ENUM(Mode)

    explicit AuthPanelModel(QObject* parent = nullptr);

    CloudAccount* account() const;
    void setAccount(CloudAccount* account);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    Mode mode() const { return m_mode; }
    // Changing the mode clears the store's problem.
    void setMode(Mode mode);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString code() const { return m_code; }
    void setCode(const QString& code);
    bool sent() const { return m_sent; }
    bool working() const { return m_working; }

    QString headline() const;
    QString explanation() const;
    QString primaryLabel() const;
    bool canSend() const;
    bool canVerify() const;
    bool primaryEnabled() const;
    bool offersCreate() const { return m_offersCreate; }

    // The title of a mode: "Sign In" or "Create Account".
    static QString modeTitle(Mode mode);
    // The same for the mode picker, by the mode's number.
    Q_INVOKABLE QString titleOfMode(int mode) const { return modeTitle(Mode(mode)); }

    // The primary button (and Return): Send on the first step, Verify on the second.
    Q_INVOKABLE void primary();
    // Mails a code to the normalised address (also "Resend Code"); nothing while working or
    // without "@" and ".".
    Q_INVOKABLE void send();
    // Checks the code; nothing while working or without six numeric characters.
    Q_INVOKABLE void verify();
    // Back to the first step: code emptied, the store's problem cleared, address and mode kept.
    Q_INVOKABLE void useAnotherAddress();
    // The offer taken: the mode becomes Create Account, the address stays as it was sent.
    Q_INVOKABLE void createAccountInstead();
    // Called when the panel is shown: in preview with the route "code", the code step at once.
    Q_INVOKABLE void start();
    // The code step with a sample address, as the preview shows it.
    void showSample();

signals:
    void accountChanged();
    void textsChanged();
    void modeChanged();
    void emailChanged();
    void codeChanged();
    void sentChanged();
    void workingChanged();
    void stepStateChanged();
    void offersCreateChanged();
    // Verification succeeded: the host runs its success action.
    void succeeded();

private:
    void setSent(bool sent);
    void setWorking(bool working);
    void setOffersCreate(bool offers);

    QPointer<CloudAccount> m_account;
    QString m_title;
    QString m_message;
    Mode m_mode = Mode::SignIn;
    QString m_email;
    QString m_code;
    bool m_sent = false;
    bool m_working = false;
    bool m_offersCreate = false;
};
