/*
 * Passes model keys and tool secrets from the keychain to the local tool service, and tells the
 * page how it went by running a short script in it. At launch the placed tools' secrets go first,
 * then the model keys, then a timer starts that resends the hosted key. Later, newly placed tools,
 * a sign-in and keys saved from the page start their own sends. A tool's secret is tied to the
 * origin its connection had when first handed over, through a map of pins in the settings.
 * Everything that waits is a coroutine, so other calls can run, or the object can go away, between
 * its steps.
 */
#include "toollab/ToolCredentials.h"

#include "base/Composed.h"
#include "platform/KeychainStore.h"
#include "platform/Settings.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolMessage.h"
#include "world/Shelf.h"

#include <JSONValue.h>

#include <QCoroFuture>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

using namespace TarvelKit;

Q_LOGGING_CATEGORY(lcToolCredentials, "com.mivato.tarvel.pets")

const QString ToolCredentials::authoringUpdated = QString::fromLatin1("window.toolAuthoringUpdated?.()");
// In these scripts a call without an argument reports success and one with text reports a failure.
// The `?.` lets a script do nothing in a page that does not define the function.
const QString ToolCredentials::authoringSyncFailed
    = QString::fromLatin1("window.toolAuthoringUpdated?.('Model configuration could not be synchronized. Retry.')");
const QString ToolCredentials::authoringRefusedCommand
    = QString::fromLatin1("window.toolAuthoringUpdated?.('Enter an API key, not a command.')");
const QString ToolCredentials::authoringNotSaved
    = QString::fromLatin1("window.toolAuthoringUpdated?.('The key could not be saved to Keychain. Retry.')");
const QString ToolCredentials::secretsUpdated = QString::fromLatin1("window.toolSecretsUpdated?.()");
const QString ToolCredentials::secretsSyncFailed
    = QString::fromLatin1("window.toolSecretsUpdated?.('Data connection configuration could not be synchronized. Retry.')");
const QString ToolCredentials::secretsNotSaved
    = QString::fromLatin1("window.toolSecretsUpdated?.('Data credentials could not be saved. Retry.')");

namespace {

// Settings key of the pins, a map from "<tool id>.<connection id>" to an origin.
const QString kSecretHostsKey = QString::fromLatin1("toolSecretHosts");
const QString kAuthoringPrefix = QString::fromLatin1("tool.authoring.");
const QStringList kAuthoringProviders{QString::fromLatin1("openai"), QString::fromLatin1("deepseek"), QString::fromLatin1("anthropic")};
constexpr int kHostedIntervalMilliseconds = 600 * 1000;

// Syncs that no page asked for pass an empty answer, so their outcome reaches no page.
void tellPage(const ToolCredentials::PageAnswer& page, const QString& script)
{
    if (page)
        page(script);
}

} // namespace

ToolCredentials::ToolCredentials(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // One thread runs the keychain jobs one at a time, so overlapping saves and reads do not touch
    // the keychain at once.
    m_keychainThread.setMaxThreadCount(1);
    if (m_environment.shelf)
        connect(m_environment.shelf, &Shelf::instancesChanged, this, &ToolCredentials::placementsChanged);
}

ToolCredentials& ToolCredentials::shared()
{
    return Composed<ToolCredentials>::instance();
}

// Adds the slash only where it is missing, so a base with or without a trailing slash gives the
// same address.
QString ToolCredentials::hostedBaseURL(const QUrl& cloudBase)
{
    QString base = cloudBase.toString(QUrl::FullyEncoded);
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QString::fromLatin1("functions/v1/api/ai/v1");
}

// Reduces an address to scheme, user name, host and port, in lower case, for comparing with a pin.
// The authority ends at the first '/', '?' or '#'; "Me:pw@Host:81/v1?q=2" after the scheme leaves
// "me@host:81". A default port is not removed, so "host" and "host:443" differ. An empty address
// gives "://".
QString ToolCredentials::connectionOrigin(const QString& url)
{
    const qsizetype separator = url.indexOf(QLatin1String("://"));
    const QString scheme = separator < 0 ? QString() : url.left(separator);
    const QString rest = separator < 0 ? url : url.mid(separator + 3);
    qsizetype end = rest.size();
    for (QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QString authority = rest.left(end);
    // A password in the address is never kept in a pin; the user name still tells accounts apart.
    const qsizetype at = authority.lastIndexOf(u'@');
    // Looks for the last '@', because a password may contain one: "me:a@b@host" becomes "me@host".
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const QString user = userInfo.left(userInfo.indexOf(u':') < 0 ? userInfo.size() : userInfo.indexOf(u':'));
        authority = (user.isEmpty() ? QString() : user + u'@') + authority.mid(at + 1);
    }
    return (scheme + QString::fromLatin1("://") + authority).toLower();
}

// The worker's job and its future are named locals, never temporaries of the co_await: GCC 12
// destroys a closure that is a temporary of a co_await expression a second time as the coroutine
// ends, which released the account text while the keychain still held it (heap corruption).
QCoro::Task<std::optional<QString>> ToolCredentials::keychainGet(QString account)
{
    // The pointer is copied out so that the job on the worker thread does not reach through this
    // object.
    KeychainStore* keychain = m_environment.keychain;
    auto job = [keychain, account] { return keychain->get(account); };
    QFuture<std::optional<QString>> reading = QtConcurrent::run(&m_keychainThread, std::move(job));
    co_return co_await reading;
}

// Returns the keychain's status, but the save methods below judge success by reading the value
// back.
QCoro::Task<int> ToolCredentials::keychainSet(QString value, QString account)
{
    KeychainStore* keychain = m_environment.keychain;
    auto job = [keychain, value, account] { return keychain->set(value, account); };
    QFuture<int> writing = QtConcurrent::run(&m_keychainThread, std::move(job));
    co_return co_await writing;
}

// Returns the pins, or none when the stored value is not a map; a single entry that is not a
// string also voids the whole map. The cleaned pins stay in this copy until a caller stores it.
QVariantMap ToolCredentials::secretHosts() const
{
    const QVariant stored = m_environment.settings->value(kSecretHostsKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    QVariantMap hosts = stored.toMap();
    // Running a pin through connectionOrigin again is harmless: an origin comes out unchanged.
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        // Pins written before passwords were dropped from origins lose theirs here.
        it.value() = connectionOrigin(it.value().toString());
    }
    return hosts;
}

QString ToolCredentials::personState() const
{
    return QStringLiteral("account active %1").arg(m_accountActive ? 1 : 0);
}

// Lets one hosted send run at a time and merges the calls that arrive meanwhile. If call 1 is
// sending and calls 2 and 3 wait, call 2 finds the counter at 3 and returns, and call 3 sends. A
// merged call may therefore return before the send that stands for it has finished.
QCoro::Task<void> ToolCredentials::sendHostedCredentials()
{
    // The coroutine does not keep this object alive; after a wait, `self` shows whether members
    // may still be touched.
    QPointer<ToolCredentials> self(this);
    const quint64 asked = ++m_hostedAsked;
    // A loop, not a single test: another waiter may have started its own send before this one
    // resumes.
    while (m_hostedSending) {
        co_await qCoro(this, &ToolCredentials::hostedSendEnded);
        if (!self)
            co_return;
    }
    // A send asked after this one waits too: it reads who is signed in later, and stands for this.
    if (asked != m_hostedAsked)
        co_return;
    // Nothing waits between leaving the loop and setting the flag, so two calls cannot both get
    // past it.
    m_hostedSending = true;
    co_await sendHostedOnce();
    if (!self)
        co_return;
    // Cleared before the signal, since the woken waiters test the flag again.
    m_hostedSending = false;
    emit hostedSendEnded();
}

// Fetches the token, waits for the service and posts the key. It starts over when the signed-in
// person changes during either wait, so a token fetched for one person is not posted once another
// has signed in.
QCoro::Task<void> ToolCredentials::sendHostedOnce()
{
    QPointer<ToolCredentials> self(this);
    const auto person = [this] { return m_environment.person ? m_environment.person() : QString(); };
    for (;;) {
        if (!m_environment.lab || m_environment.lab->endpoint().isEmpty())
            co_return;
        // Noted before the token is asked for, as the value both later comparisons are made
        // against.
        const QString sendingFor = person();
        QString token;
        try {
            if (m_environment.hostedToken)
                token = co_await m_environment.hostedToken();
        } catch (...) {
            token.clear(); // nobody signed in, or the session could not be refreshed
        }
        if (!self)
            co_return;
        if (person() != sendingFor)
            continue; // the key of somebody who left: the one of who is signed in now
        const bool running = co_await m_environment.lab->awaitRunning();
        if (!self || !running)
            co_return;
        if (person() != sendingFor)
            continue;
        try {
            // An empty token is posted as well, as an empty key, instead of being skipped.
            JSONValue::Object body;
            body[QString::fromLatin1("provider")] = QString::fromLatin1("tarvelpet");
            body[QString::fromLatin1("api_key")] = token;
            body[QString::fromLatin1("base_url")] = hostedBaseURL(m_environment.cloudBaseURL);
            co_await m_environment.lab->post(QString::fromLatin1("api/authoring"), std::move(body));
        } catch (...) {
            // The next send (600 s, a sign-in or out) tries again.
        }
        co_return;
    }
}

// Sends the stored model key of one provider, or without a provider those of the whole list
// followed by the hosted key. The first failed post ends the run: the remaining providers and the
// hosted key are left out and the page gets the failure text.
QCoro::Task<void> ToolCredentials::syncAuthoring(std::optional<QString> provider, PageAnswer page)
{
    QPointer<ToolCredentials> self(this);
    if (!m_environment.lab || m_environment.lab->endpoint().isEmpty())
        co_return;
    QStringList providers = kAuthoringProviders;
    if (provider)
        providers = QStringList(*provider);
    bool failed = false;
    for (const QString& name : providers) {
        const QString key = (co_await keychainGet(kAuthoringPrefix + name)).value_or(QString());
        if (!self)
            co_return;
        // Without a page there is nothing to report about a key that is not stored. With one, the
        // empty key is posted, so that clearing a key reaches the service too.
        if (!page && key.isEmpty())
            continue;
        try {
            JSONValue::Object body;
            body[QString::fromLatin1("provider")] = name;
            body[QString::fromLatin1("api_key")] = key;
            co_await m_environment.lab->post(QString::fromLatin1("api/authoring"), std::move(body));
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed)
            break;
    }
    if (failed) {
        tellPage(page, authoringSyncFailed);
        qCCritical(lcToolCredentials) << "Could not synchronize authoring credentials";
        co_return;
    }
    if (!provider)
        co_await sendHostedCredentials();
    // Uses only the coroutine's own parameter and a static text, hence no look at `self` after the
    // wait.
    tellPage(page, authoringUpdated);
}

void ToolCredentials::scheduleHostedModelTimer()
{
    // Calling this again replaces the timer and starts the interval afresh. The first tick comes
    // only after a full interval, as the launch has already tried a send.
    delete m_hostedTimer;
    m_hostedTimer = new QTimer(this);
    m_hostedTimer->setInterval(kHostedIntervalMilliseconds);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_hostedTimer, &QTimer::timeout, this, [this] { sendHostedCredentials(); });
    m_hostedTimer->start();
}

void ToolCredentials::accountStateChanged(bool active)
{
    // Compared before the field is overwritten; only a change from inactive to active sends, so a
    // repeated `true` does nothing.
    const bool signedIn = active && !m_accountActive;
    m_accountActive = active;
    if (signedIn)
        sendHostedCredentials();
}

QCoro::Task<void> ToolCredentials::afterLaunch()
{
    QPointer<ToolCredentials> self(this);
    // The tools on the ledge first: their pages load as soon as the service answers, and the
    // service holds their first reads until their secrets are here.
    const QStringList placed = m_environment.lab ? m_environment.lab->placedToolIDs() : QStringList();
    // Recorded before the first wait, so a placement change during the loop below hands over only
    // the tools added since.
    m_handedTools = placed;
    // The service's token marks the launch this hand-over belongs to; placementsChanged does
    // nothing while the lab's token differs from it.
    m_handedLaunch = m_environment.lab ? m_environment.lab->token() : QString();
    for (const QString& id : placed) {
        co_await syncCredentials(id, {});
        if (!self)
            co_return;
    }
    co_await syncAuthoring(std::nullopt, {});
    if (self)
        scheduleHostedModelTimer();
}

// Hands over the secrets of tools that are placed now but were not at the last look. With a and b
// handed and b and c now placed, only c is sent, and the record becomes b and c.
void ToolCredentials::placementsChanged()
{
    ToolLab* lab = m_environment.lab;
    // Before the launch has handed anything over, the launch hands over whatever is placed then.
    if (!lab || lab->endpoint().isEmpty() || lab->token() != m_handedLaunch)
        return;
    const QStringList placed = lab->placedToolIDs();
    QStringList added;
    for (const QString& id : placed)
        if (!m_handedTools.contains(id))
            added << id;
    // A tool taken off the ledge is handed over again when it comes back.
    m_handedTools = placed;
    if (added.isEmpty())
        return;
    // The lambda captures nothing and takes its data as parameters: those are copied into the
    // coroutine, while the closure itself is gone once this statement ends.
    [](QPointer<ToolCredentials> self, QStringList ids) -> QCoro::Task<void> {
        for (const QString& id : ids) {
            if (!self)
                co_return;
            co_await self->syncCredentials(id, {});
        }
    }(this, added);
}

// Reads the tool's project from the service, checks its connections against the pins, fetches the
// permitted secrets from the keychain and posts them together. An invalid or reserved id ends it
// without an answer to the page.
QCoro::Task<void> ToolCredentials::syncCredentials(QString id, PageAnswer page)
{
    QPointer<ToolCredentials> self(this);
    if (!m_environment.lab || m_environment.lab->endpoint().isEmpty())
        co_return;
    // "tool.authoring.<provider>" holds the user's own model keys, never a tool's secrets.
    if (!ToolMessageRules::isToolID(id) || ToolMessageRules::isReservedToolID(id))
        co_return;
    auto fail = [&] {
        tellPage(page, secretsSyncFailed);
        qCCritical(lcToolCredentials) << "Could not synchronize local tool credentials";
    };
    JSONValue::Object project;
    try {
        std::map<QString, QString> query;
        query[QString::fromLatin1("id")] = id;
        project = co_await m_environment.lab->get(QString::fromLatin1("api/project"), std::move(query));
    } catch (...) {
        if (self)
            fail();
        co_return;
    }
    if (!self)
        co_return;
    const auto source = project.find(QString::fromLatin1("source"));
    const JSONValue* connections = source == project.end() ? nullptr : source->second.member(QString::fromLatin1("connections"));
    // A missing list is a failure, but an empty one goes on and posts an empty set of credentials.
    if (!connections || !connections->array()) {
        fail();
        co_return;
    }
    // The whole list is checked before any pin is touched, so a malformed entry leaves the
    // settings as they were.
    for (const JSONValue& connection : *connections->array())
        if (!connection.isObject()) {
            fail();
            co_return;
        }

    // Pins first, read, changed and stored in one go: overlapping syncs cannot lose each other's.
    QVariantMap hosts = secretHosts();
    std::vector<std::pair<QString, bool>> handed; // connection id, whether its secret is sent
    for (const JSONValue& connection : *connections->array()) {
        const JSONValue* idValue = connection.member(QString::fromLatin1("id"));
        if (!idValue || !idValue->isString())
            continue;
        const QString name = *idValue->string();
        const JSONValue* urlValue = connection.member(QString::fromLatin1("url"));
        const QString url = urlValue && urlValue->isString() ? *urlValue->string() : QString();
        const QString origin = connectionOrigin(url);
        const QString pinKey = id + u'.' + name;
        // A connection without a pin gets one and its secret is sent; one whose origin equals its
        // pin is sent too. If the pin names host a and the address now names host b, the secret is
        // held back and the pin stays on a until saveSecret removes it.
        bool send = true;
        if (hosts.contains(pinKey) && hosts.value(pinKey).toString() != origin)
            send = false;
        else if (!hosts.contains(pinKey))
            hosts.insert(pinKey, origin);
        handed.emplace_back(name, send);
    }
    // Stored before the first keychain wait, which is what keeps reading and writing the pins in
    // one go.
    m_environment.settings->setValue(kSecretHostsKey, hosts);

    JSONValue::Object credentials;
    for (std::size_t index = 0; index < handed.size(); ++index) {
        const QString name = handed[index].first;
        QString secret;
        if (handed[index].second) {
            secret = (co_await keychainGet(QString::fromLatin1("tool.") + id + u'.' + name)).value_or(QString());
            if (!self)
                co_return;
        }
        // A held-back or absent secret still goes out under its name, as empty text. Connections
        // sharing an id share one pin as well, so if the later one has another origin, the id ends
        // up with empty text.
        credentials[name] = secret; // a later connection of the same id wins
    }
    try {
        JSONValue::Object body;
        body[QString::fromLatin1("id")] = id;
        body[QString::fromLatin1("credentials")] = credentials;
        co_await m_environment.lab->post(QString::fromLatin1("api/credentials"), std::move(body));
    } catch (...) {
        if (self)
            fail();
        co_return;
    }
    if (self)
        tellPage(page, secretsUpdated);
}

// Stores a model key and passes it on to the service. An unknown provider or a key over the limit
// is dropped without an answer to the page.
QCoro::Task<void> ToolCredentials::saveAuthoringSecret(QString provider, QString value, PageAnswer page)
{
    QPointer<ToolCredentials> self(this);
    if (!ToolMessageRules::isAuthoringProvider(provider)
        || ToolMessageRules::graphemeCount(value) > ToolMessageRules::authoringKeyLimitCharacters)
        co_return;
    // Trimmed only for this test, so blanks before the '!' do not hide it; the value is stored as
    // typed.
    if (value.trimmed().startsWith(u'!')) {
        tellPage(page, authoringRefusedCommand);
        co_return;
    }
    const QString account = kAuthoringPrefix + provider;
    co_await keychainSet(value, account);
    const QString stored = (co_await keychainGet(account)).value_or(QString());
    if (!self)
        co_return;
    // Compares what the keychain now holds with what was given. An empty value also matches when
    // nothing is stored, so clearing a key counts as saved.
    if (stored != value) {
        tellPage(page, authoringNotSaved);
        co_return;
    }
    co_await syncAuthoring(provider, page);
}

// Stores one connection's secret, releases its pin and hands the tool's secrets over again. The
// limit counts UTF-8 bytes here, not characters as for model keys.
QCoro::Task<void> ToolCredentials::saveSecret(QString id, QString connection, QString value, PageAnswer page)
{
    QPointer<ToolCredentials> self(this);
    if (!ToolMessageRules::isToolID(id) || ToolMessageRules::isReservedToolID(id)
        || !ToolMessageRules::isConnectionID(connection) || value.toUtf8().size() > ToolMessageRules::secretLimitBytes)
        co_return;
    const QString account = QString::fromLatin1("tool.") + id + u'.' + connection;
    // The new secret is written before the pin is removed. The other way round, a sync running
    // during the write could pin a changed address and send it the old secret.
    co_await keychainSet(value, account);
    if (!self)
        co_return;
    // The next sync pins the connection's origin afresh.
    QVariantMap hosts = secretHosts();
    hosts.remove(id + u'.' + connection);
    m_environment.settings->setValue(kSecretHostsKey, hosts);
    const QString stored = (co_await keychainGet(account)).value_or(QString());
    if (!self)
        co_return;
    if (stored != value) {
        tellPage(page, secretsNotSaved);
        co_return;
    }
    // Sends the secrets of all the tool's connections, not just this one, and gives the page its
    // final answer.
    co_await syncCredentials(id, page);
}

#include "moc_ToolCredentials.cpp"
