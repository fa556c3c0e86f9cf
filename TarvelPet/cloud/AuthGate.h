#pragma once

// The one sign-in gate. A page hands it an action that needs an account: while the account is
// active the action runs at once; otherwise the gate keeps it and publishes a prompt, which the
// main window (and each sheet with gated actions) shows as the sign-in dialog. When the dialog's
// panel signs in, `finish` clears the prompt and runs the kept actions, oldest first; when the
// user closes the dialog, `cancel` clears it and drops them. A request while a prompt shows keeps
// its action but leaves the shown texts as they are.
//
// The gate never signs anybody in: it only reads whether the account store is active. Nothing of
// it is saved. Main thread; called from C++ (std::function actions) and from QML (callables).

#include "cloud/AuthPrompts.h"

#include <QJSValue>
#include <QObject>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

// One request to sign in, as the dialog shows it. Two prompts are the same prompt when their ids
// are equal, whatever their texts.
struct AuthPrompt {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    // The capsule word; empty: no capsule.
    Q_PROPERTY(QString badge READ badgeForQml)

public:
    QUuid id;
    QString title;
    QString message;
    std::optional<QString> badge;

    // A new prompt with a fresh id.
    static AuthPrompt make(QString title, QString message, std::optional<QString> badge);

    bool operator==(const AuthPrompt& other) const { return id == other.id; }
    QString badgeForQml() const { return badge.value_or(QString()); }
};

class AuthGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The prompt being shown (an AuthPrompt), or undefined.
    Q_PROPERTY(QVariant prompt READ promptForQml NOTIFY promptChanged)
    // A prompt is being shown.
    Q_PROPERTY(bool prompting READ prompting NOTIFY promptChanged)

public:
    using Action = std::function<void()>;

    // `signedIn` tells whether the account is active now.
    explicit AuthGate(std::function<bool()> signedIn, QObject* parent = nullptr);

    // The app's gate, over CloudAccount::shared().
    static AuthGate& shared();
    static AuthGate* create(QQmlEngine*, QJSEngine*);

    const std::optional<AuthPrompt>& prompt() const { return m_prompt; }
    bool prompting() const { return m_prompt.has_value(); }
    // What it keeps for the person, in one line: the prompt and the kept actions (the two-person
    // walk compares it with a fresh start's).
    QString personState() const;
    // How many actions are kept.
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }

    // Runs `action` now when signed in; else keeps it and raises the prompt (when none shows).
    void runSignedIn(const AuthPromptTexts& texts, Action action);
    // The same with an action that does nothing: only the prompt.
    void requireSignIn(const AuthPromptTexts& texts, Action action);
    // The Studio's make action when the account is not active: the same rule, with the action
    // that starts making the pet again.
    void requireSignInToMake(const AuthPromptTexts& texts, Action startMaking);
    // From QML: `action` is a callable (or undefined for none).
    Q_INVOKABLE void runSignedIn(const AuthPromptTexts& texts, const QJSValue& action);
    Q_INVOKABLE void requireSignIn(const AuthPromptTexts& texts);

    // The dialog's panel signed in: the prompt goes, then the kept actions run, oldest first.
    Q_INVOKABLE void finish();
    // The dialog was closed: the prompt goes and the kept actions are dropped.
    Q_INVOKABLE void cancel();

    QVariant promptForQml() const;

signals:
    void promptChanged();

private:
    void setPrompt(std::optional<AuthPrompt> prompt);

    std::function<bool()> m_signedIn;
    std::optional<AuthPrompt> m_prompt;
    std::vector<Action> m_waiting;
};
