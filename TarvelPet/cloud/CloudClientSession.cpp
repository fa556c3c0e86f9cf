// CloudClient: the signed-in session, its keychain item and the token refresh.

#include "cloud/CloudClient.h"

#include "base/CloudError.h"
#include "cloud/CloudFlight.h"
#include "platform/Clock.h"
#include "platform/KeychainStore.h"
#include "base/Preview.h"

#include <QLoggingCategory>
#include <QCoreApplication>
#include <QThreadPool>
#include <coroutine>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

using namespace TarvelKit;

namespace {

// Refresh replies that mean the session is over.
bool refusesRefresh(const CloudError& error)
{
    if (error.kind() != CloudError::Kind::server)
        return false;
    static const QStringList codes{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
                                   QStringLiteral("invalid_grant"), QStringLiteral("bad_jwt")};
    return codes.contains(error.code());
}

} // namespace

namespace {

// Work handed to the keychain thread, and its answer coming back to the main thread.
template <class R>
struct KeychainErrand {
    std::optional<R> result;
    std::coroutine_handle<> waiter;
};

// The awaiter holds the errand by shared pointer: the coroutine machinery may copy it.
template <class R>
struct KeychainAnswer {
    std::shared_ptr<KeychainErrand<R>> errand;

    bool await_ready() const noexcept { return errand->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { errand->waiter = handle; }
    R await_resume() { return std::move(*errand->result); }
};

template <class R>
std::shared_ptr<KeychainErrand<R>> sendErrand(QThreadPool& thread, std::function<R()> work)
{
    auto errand = std::make_shared<KeychainErrand<R>>();
    thread.start([errand, work = std::move(work)] {
        R result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [errand, result = std::move(result)]() mutable {
                errand->result = std::move(result);
                if (std::coroutine_handle<> waiter = std::exchange(errand->waiter, {}))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    });
    return errand;
}

} // namespace

QCoro::Task<std::optional<QString>> CloudClient::keychainGet(QString account)
{
    KeychainStore* keychain = &m_keychain;
    const auto errand = sendErrand<std::optional<QString>>(m_keychainThread, [keychain, account] { return keychain->get(account); });
    // A named awaiter: GCC 12 may destroy a braced temporary inside co_await twice.
    KeychainAnswer<std::optional<QString>> answer{errand};
    std::optional<QString> value = co_await answer;
    co_return value;
}

QCoro::Task<int> CloudClient::keychainSet(QString value, QString account)
{
    if (isPreview())
        co_return 0; // a preview never touches the user's keychain
    KeychainStore* keychain = &m_keychain;
    const auto errand = sendErrand<int>(m_keychainThread, [keychain, value, account] { return keychain->set(value, account); });
    KeychainAnswer<int> answer{errand};
    const int status = co_await answer;
    co_return status;
}

QCoro::Task<> CloudClient::loadStored()
{
    if (m_loaded)
        co_return;
    if (m_loading) {
        const std::shared_ptr<CloudFlight<CloudSession>> flight = m_loading;
        co_await flight->wait();
        co_return;
    }
    if (isPreview()) {
        m_loaded = true;
        co_return;
    }
    const std::shared_ptr<CloudFlight<CloudSession>> flight = std::make_shared<CloudFlight<CloudSession>>();
    m_loading = flight;
    const std::optional<QString> text = co_await keychainGet(sessionAccount());
    // A save while the keychain was read wins over what was read.
    if (!m_loaded) {
        std::optional<CloudSession> session;
        if (text) {
            try {
                const JSONValue stored = JSONValue::parse(text->toUtf8());
                session = CloudSession::decode(JSONDecoder(stored));
            } catch (const DecodeError&) {
                // Left in the keychain until the next save replaces or deletes it.
                qCDebug(lcCloud) << "the stored session does not decode";
            }
        }
        m_stored = session;
        m_loaded = true;
    }
    m_loading.reset();
    flight->finish();
}

QCoro::Task<std::optional<CloudSession>> CloudClient::currentSession()
{
    co_await loadStored();
    // Copies: GCC 12 moves from any named expression in co_return, members included.
    std::optional<CloudSession> session = m_stored;
    co_return session;
}

QCoro::Task<> CloudClient::save(std::optional<CloudSession> session)
{
    m_loaded = true;
    const bool sameUser = m_stored && session && m_stored->userId == session->userId;
    const QString before = m_stored && !sameUser ? m_stored->userId : QString();
    m_stored = session;
    ++m_generation;
    if (!sameUser) {
        // Another person, or nobody: the calls of the session before end here.
        ++m_epoch;
        m_retiredTokens.unite(m_epochTokens);
        m_epochTokens.clear();
        emit sessionEnded();
        if (!before.isEmpty())
            emit personLeft(before);
    }
    QString text;
    if (session) {
        try {
            text = QString::fromUtf8(session->encode().serialized(JSONFormat::compact()));
        } catch (const EncodeError&) {
            text.clear(); // deletes the item instead
        }
    }
    // The status is not checked: a failed write leaves the session in memory for this run.
    co_await keychainSet(text, sessionAccount());
}

QCoro::Task<> CloudClient::sendCode(QString email, bool createUser, CloudCancel cancel)
{
    JSONValue::Object body;
    body[QStringLiteral("email")] = email;
    body[QStringLiteral("create_user")] = createUser;
    co_await postFor(QStringLiteral("auth/v1/otp"), std::move(body), std::nullopt, std::move(cancel), std::nullopt);
}

QCoro::Task<CloudSession> CloudClient::verify(QString email, QString code, CloudCancel cancel)
{
    JSONValue::Object body;
    body[QStringLiteral("type")] = QStringLiteral("email");
    body[QStringLiteral("email")] = email;
    body[QStringLiteral("token")] = code;
    const QByteArray bytes =
        co_await postFor(QStringLiteral("auth/v1/verify"), std::move(body), std::nullopt, std::move(cancel), std::nullopt);
    const CloudSession session = CloudSession::fromTokenReply(bytes, m_clock.now());
    co_await save(session);
    co_return session;
}

QCoro::Task<> CloudClient::signOut()
{
    co_await loadStored();
    if (!m_stored) {
        co_await save(std::nullopt);
        co_return;
    }
    const QString token = m_stored->accessToken;
    // Forgotten here first: whatever the backend says, and whenever a refresh in flight ends
    // (the save moves the generation on, so that refresh saves nothing).
    co_await save(std::nullopt);
    try {
        co_await postFor(QStringLiteral("auth/v1/logout"), JSONValue::Object{}, token, {}, std::nullopt);
    } catch (const std::exception&) {
        // Offline, an expired token, anything: the session is gone here all the same.
    }
}

QCoro::Task<CloudSession> CloudClient::refresh(CloudSession session)
{
    JSONValue::Object body;
    body[QStringLiteral("refresh_token")] = session.refreshToken;
    QByteArray bytes;
    try {
        bytes = co_await postFor(QStringLiteral("auth/v1/token?grant_type=refresh_token"), std::move(body), std::nullopt,
                                 {}, std::nullopt);
    } catch (const CloudError& error) {
        if (refusesRefresh(error))
            throw CloudError(CloudError::Kind::notSignedIn);
        throw;
    }
    co_return CloudSession::fromTokenReply(bytes, m_clock.now());
}

QCoro::Task<QString> CloudClient::toolServiceToken(double minValidity)
{
    co_return co_await accessToken(minValidity);
}

QCoro::Task<QString> CloudClient::accessToken(double minValidity, CloudCancel cancel)
{
    co_await loadStored();
    const quint64 epoch = m_epoch;
    std::exception_ptr failure;
    QString token;
    try {
        token = co_await freshToken(minValidity, std::move(cancel));
    } catch (...) {
        failure = std::current_exception();
    }
    if (epoch != m_epoch) {
        // The person it was asked for is gone. Only the truth that nobody is signed in now
        // (this session's refresh was refused) is still worth telling.
        bool refused = false;
        if (failure && !m_stored) {
            try {
                std::rethrow_exception(failure);
            } catch (const CloudError& error) {
                refused = error.kind() == CloudError::Kind::notSignedIn;
            } catch (...) {
            }
        }
        if (!refused)
            throw PersonLeft();
    }
    if (failure)
        std::rethrow_exception(failure);
    m_epochTokens.insert(token);
    co_return token;
}

QCoro::Task<QString> CloudClient::freshToken(double minValidity, CloudCancel cancel)
{
    if (!m_stored)
        throw CloudError(CloudError::Kind::notSignedIn);
    const double left = double(m_clock.now().msecsTo(m_stored->expiresAt)) / 1000.0;
    if (left > minValidity) {
        QString token = m_stored->accessToken; // a copy: co_return would move from the member
        co_return token;
    }
    if (cancel.isCancelled())
        throw Cancelled();

    if (m_refreshing) {
        // Someone else's refresh: its result or its error, unchanged.
        const std::shared_ptr<CloudFlight<CloudSession>> flight = m_refreshing;
        co_await flight->wait();
        if (flight->error)
            std::rethrow_exception(flight->error);
        QString token = flight->result->accessToken;
        co_return token;
    }

    // The refresh is not the caller's to cancel: others may be waiting for it.
    const std::shared_ptr<CloudFlight<CloudSession>> flight = std::make_shared<CloudFlight<CloudSession>>();
    m_refreshing = flight;
    const quint64 generation = m_generation;
    try {
        const CloudSession fresh = co_await refresh(*m_stored);
        if (generation != m_generation) {
            // Signed out (or signed in anew) while the refresh was out: its session is not
            // ours to keep.
            throw CloudError(CloudError::Kind::notSignedIn);
        }
        flight->result = fresh;
        co_await save(fresh);
    } catch (...) {
        flight->error = std::current_exception();
    }
    if (flight->error) {
        bool refused = false;
        try {
            std::rethrow_exception(flight->error);
        } catch (const CloudError& error) {
            refused = error.kind() == CloudError::Kind::notSignedIn;
        } catch (...) {
        }
        if (refused && generation == m_generation) {
            qCDebug(lcCloud) << "the refresh was refused: signed out";
            m_refreshing.reset();
            flight->finish();
            co_await save(std::nullopt);
            std::rethrow_exception(flight->error);
        }
    }
    if (m_refreshing == flight)
        m_refreshing.reset();
    flight->finish();
    if (flight->error)
        std::rethrow_exception(flight->error);
    QString token = flight->result->accessToken;
    co_return token;
}
