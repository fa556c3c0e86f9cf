/*
 * Holds actions back until somebody is signed in, with one prompt standing for however many are
 * waiting. Every request ends in the Action overload of runSignedIn, which either runs the action
 * or queues it; finish and cancel then empty the queue. If adopting and then commenting are asked
 * for while signed out, the adopt texts stay up, two actions wait, and finish runs both in that
 * order.
 */
#include "cloud/AuthGate.h"

#include "base/Composed.h"

#include <QQmlEngine>

AuthPrompt AuthPrompt::make(QString title, QString message, std::optional<QString> badge)
{
    return AuthPrompt{QUuid::createUuid(), std::move(title), std::move(message), std::move(badge)};
}

AuthGate::AuthGate(std::function<bool()> signedIn, QObject* parent)
    : QObject(parent), m_signedIn(std::move(signedIn))
{
}

QString AuthGate::personState() const
{
    return QStringLiteral("prompt '%1' waiting %2").arg(m_prompt ? m_prompt->title : QString()).arg(m_waiting.size());
}

AuthGate& AuthGate::shared()
{
    return Composed<AuthGate>::instance();
}

AuthGate* AuthGate::create(QQmlEngine*, QJSEngine*)
{
    AuthGate* gate = &shared();
    QQmlEngine::setObjectOwnership(gate, QQmlEngine::CppOwnership);
    return gate;
}

void AuthGate::runSignedIn(const AuthPromptTexts& texts, Action action)
{
    if (m_signedIn && m_signedIn()) {
        if (action)
            action();
        return;
    }
    // An empty action becomes one that does nothing, because finish calls each entry untested and
    // calling an empty std::function throws.
    m_waiting.push_back(action ? std::move(action) : Action([] {}));
    if (!m_prompt)
        setPrompt(AuthPrompt::make(texts.title, texts.message,
                                   texts.badge.isEmpty() ? std::nullopt : std::optional<QString>(texts.badge)));
}

void AuthGate::requireSignIn(const AuthPromptTexts& texts, Action action)
{
    runSignedIn(texts, std::move(action));
}

void AuthGate::requireSignInToMake(const AuthPromptTexts& texts, Action startMaking)
{
    runSignedIn(texts, std::move(startMaking));
}

void AuthGate::runSignedIn(const AuthPromptTexts& texts, const QJSValue& action)
{
    Action run = [] {};
    // Undefined or another value that is not callable still raises the prompt, with nothing to run
    // afterwards.
    if (action.isCallable())
        run = [action] {
            QJSValue callable = action;
            callable.call();
        };
    runSignedIn(texts, std::move(run));
}

void AuthGate::requireSignIn(const AuthPromptTexts& texts)
{
    runSignedIn(texts, Action([] {}));
}

void AuthGate::finish()
{
    // The queue is moved out and the prompt cleared before anything runs, so an action that asks
    // for sign-in again fills a fresh queue and raises its own prompt without disturbing this
    // loop. The account is not asked again here: call this only after sign-in has succeeded.
    std::vector<Action> actions = std::move(m_waiting);
    m_waiting.clear();
    setPrompt(std::nullopt);
    for (const Action& action : actions)
        action();
}

void AuthGate::cancel()
{
    setPrompt(std::nullopt);
    m_waiting.clear();
}

QVariant AuthGate::promptForQml() const
{
    return m_prompt ? QVariant::fromValue(*m_prompt) : QVariant();
}

void AuthGate::setPrompt(std::optional<AuthPrompt> prompt)
{
    // Clearing when nothing shows stays silent, so a cancel without a prompt emits no
    // promptChanged.
    if (!m_prompt && !prompt)
        return;
    m_prompt = std::move(prompt);
    emit promptChanged();
}

#include "moc_AuthGate.cpp"
