#pragma once

// The secrets the local tool service works with, handed over on the loopback connection:
// - the hosted model: the signed-in user's cloud access token and the backend's AI address,
//   sent after each launch, every 600 s, and whenever the user signs in or out;
// - the user's own keys for "openai", "deepseek" and "anthropic" (keychain "tool.authoring.<p>");
// - the secrets of a tool's data connections (keychain "tool.<id>.<connection>"), handed over
//   only while the connection still points to the origin it had when its secret was first sent
//   (pinned in the setting "toolSecretHosts").
// The keychain is the only place a secret is kept; no secret is ever logged. Keychain calls may
// block (an unlock prompt), so they run on a worker thread, one after another. Main thread.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <QVariantMap>

class KeychainStore;
class Settings;
class Shelf;
class ToolLab;

class ToolCredentials : public QObject {
    Q_OBJECT

public:
    struct Environment {
        ToolLab* lab = nullptr;
        KeychainStore* keychain = nullptr;
        Settings* settings = nullptr;
        // An access token valid for at least 1800 s more; throws when nobody is signed in or the
        // session cannot be refreshed.
        std::function<QCoro::Task<QString>()> hostedToken;
        // Who is signed in now (empty: nobody); the hosted key sent is always this person's.
        std::function<QString()> person;
        // The seconds a hosted token asked for must stay valid.
        static constexpr double hostedMinimumValidity = 1800;
        // The cloud base address; the hosted model lives under "functions/v1/api/ai/v1" there.
        QUrl cloudBaseURL;
        // The ledge, followed so that a local tool placed while the service runs gets its
        // connection secrets at once; none: only the launch hands them over.
        Shelf* shelf = nullptr;
    };

    // Tells the page that asked (a web view) how things went: runs one script in it. Empty: no
    // page to tell. The function itself checks that its view still exists.
    using PageAnswer = std::function<void(const QString& script)>;

    explicit ToolCredentials(Environment environment, QObject* parent = nullptr);

    // The app's instance, on the shared tool lab, keychain and settings.
    static ToolCredentials& shared();

    // Hands the hosted model's key (empty when nobody is signed in) and base address over.
    // Does nothing while the service is not running; never throws. One send at a time, in the
    // order asked (a send asked while others wait stands for them all); the key is taken again
    // when who is signed in changed while it was fetched or while the service launched, so that
    // the service never ends with a key of a person who left.
    QCoro::Task<void> sendHostedCredentials();
    // Hands the user's model keys over: one provider, or every stored one (then the hosted
    // credentials too). With a page every named provider is sent, an empty key included.
    QCoro::Task<void> syncAuthoring(std::optional<QString> provider, PageAnswer page);
    // (Re)starts the 600 s repetition of `sendHostedCredentials`.
    void scheduleHostedModelTimer();
    // Hands one tool's connection secrets over, pinning each connection's origin the first time.
    QCoro::Task<void> syncCredentials(QString id, PageAnswer page);

    // Follows the cloud account: a sign-in (the state turning active) hands the new user's key
    // over at once rather than at the next repetition.
    void accountStateChanged(bool active);

    // What the launch runs once the service answered: the connection secrets of every local tool
    // placed on the ledge (the service knows none after a start), the stored model keys, the
    // hosted key, then the repetition.
    QCoro::Task<void> afterLaunch();

    // Follows the ledge while the service runs: each local tool that is now placed and was not
    // (placed from the Studio, put back after Put Away) has its connection secrets handed over, so
    // that its first reads carry them. Called as the ledge's pieces change.
    void placementsChanged();

    // The workbench's requests (already checked by the message rules): store a model key or a
    // connection secret, read it back, then sync or tell the page what failed.
    QCoro::Task<void> saveAuthoringSecret(QString provider, QString value, PageAnswer page);
    QCoro::Task<void> saveSecret(QString id, QString connection, QString value, PageAnswer page);

    // scheme "://" authority, lower-cased, without user information: user name and password are
    // dropped, host and port decide.
    static QString connectionOrigin(const QString& url);

    static QString hostedBaseURL(const QUrl& cloudBase);

    const QTimer* hostedModelTimer() const { return m_hostedTimer; }
    // What it holds for the person, in one line (the two-person walk compares it with a fresh
    // start's): whether their account is active.
    QString personState() const;

    // The page scripts, exactly as the pages expect them.
    static const QString authoringUpdated;
    static const QString authoringSyncFailed;
    static const QString authoringRefusedCommand;
    static const QString authoringNotSaved;
    static const QString secretsUpdated;
    static const QString secretsSyncFailed;
    static const QString secretsNotSaved;

signals:
    // A hosted send ended (sent, failed or dropped).
    void hostedSendEnded();

private:
    QCoro::Task<void> sendHostedOnce();
    QCoro::Task<std::optional<QString>> keychainGet(QString account);
    QCoro::Task<int> keychainSet(QString value, QString account);
    QVariantMap secretHosts() const;

    Environment m_environment;
    QThreadPool m_keychainThread;
    // The tools placed when the secrets were last handed over, and the launch (its token) that
    // holds them.
    QStringList m_handedTools;
    QString m_handedLaunch;
    QPointer<QTimer> m_hostedTimer;
    bool m_accountActive = false;
    // Hosted sends asked so far, and whether one is under way (the next waits for hostedSendEnded).
    quint64 m_hostedAsked = 0;
    bool m_hostedSending = false;
};
