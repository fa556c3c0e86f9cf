#pragma once

// The one road to the hosted backend.
//
// Every store that talks to the backend goes through CloudClient::shared(): it builds the request
// from a path and a JSON body, attaches the project key and the user's bearer token, sends it,
// and returns the reply bytes or throws CloudError. It also holds the signed-in session (kept in
// the keychain across launches) and refreshes its access token, one refresh shared by every
// caller that needs a token at that moment.
//
// Main thread only; the operations are coroutines that interleave at their awaits, so many
// requests are in flight at once. The keychain is called on one worker thread of the client's,
// in order, so a keyring's unlock prompt never freezes a window. Nothing here logs a token, a
// code or a session: only paths and statuses.
//
// Calls belong to the session they were made in. A change of who is signed in (a sign-out, a
// sign-in, a refused refresh, a 401 on any route) ends every call of the session before: its
// request is aborted and it throws PersonLeft, even when its answer had already arrived, so no
// answer of the previous person's ever reaches a store; a call of that session not sent yet is
// never sent. A bearer token handed out before the change is never sent again.
// A charged request (one sent with a spending pass) is the one exception to the abort: once it has
// left, the backend may have charged for it, so it is read to its end whoever is signed in by
// then. Its caller still hears PersonLeft when its person left meanwhile; a successful answer then
// goes to the request's own keeper alone (KeepAnswer), which records it for that person.
// The sign-in calls themselves (code, verify, refresh, logout) are not tied to a session.
//
// Errors: CloudError for every failed reply and for every transport failure (offline: no
// connection, refused, DNS, TLS, a stalled or drip-fed transfer); Cancelled when the caller's
// CloudCancel fired; PersonLeft when the person the call was made for left; the JSON kit's
// DecodeError for a token reply that lacks a key; EncodeError for a body with a number that is
// not finite. A request fails once; nothing is retried. A charged request is not even re-sent by
// the network access itself (Qt sends a request again when its connection closes before an answer):
// it leaves once, and a connection lost before its answer fails it as offline.
//
// What a server may send back is bounded: a reply body over `replyLimit` fails as the server
// error "reply_too_large" (refused at its Content-Length, else aborted once the count passes it),
// and a download takes the most bytes its caller accepts. A redirect is never followed: the
// request carries the project key and the user's token, which belong to the backend's host
// alone, so a 3xx answer is a failed reply like any other status outside 200–299.
//
// With no base URL configured, or with TARVEL_PREVIEW set, nothing is ever sent and every
// request fails as offline.

#include "Error.h"
#include "JSONValue.h"
#include "base/PersonFlow.h"
#include "cloud/CloudCancel.h"
#include "cloud/CloudSession.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class BoundedReply;
class Clock;
template <class T>
struct CloudFlight;
class CloudConfig;
class KeychainStore;
class QNetworkAccessManager;
class QNetworkRequest;
class QNetworkReply;
class CloudClient;

// The right to call the backend's spending functions (see CloudClient::isSpendingAddress) for one
// purchase. Only the account store's gate gets one (CloudAccount::beginPurchase); it is good while
// it lives and its session lasts, and the client refuses a spending call that does not carry a
// good one. Move-only; main thread.
class CloudSpendingPass {
public:
    CloudSpendingPass(CloudSpendingPass&& other) noexcept;
    CloudSpendingPass& operator=(CloudSpendingPass&&) = delete;
    CloudSpendingPass(const CloudSpendingPass&) = delete;
    CloudSpendingPass& operator=(const CloudSpendingPass&) = delete;
    ~CloudSpendingPass();

private:
    friend class CloudClient;
    CloudSpendingPass(CloudClient& client, quint64 serial, quint64 epoch)
        : m_client(&client), m_serial(serial), m_epoch(epoch)
    {
    }
    QPointer<CloudClient> m_client;
    quint64 m_serial = 0;
    quint64 m_epoch = 0;
};

// A spending function was asked for without a good pass: nothing was sent.
class SpendingRefused : public TarvelKit::Error {
public:
    QString describe() const override;
};

// The idle span of an ordinary request, and of a storage transfer: a transfer that moves less
// than TransferLimits::defaultMinimumRate bytes a second over a whole span (nothing at all, or a
// drip) fails as offline.
struct CloudClientOptions {
    std::chrono::milliseconds requestTimeout{60000};
    std::chrono::milliseconds storageTimeout{600000};
};

class CloudClient : public QObject {
    Q_OBJECT
public:
    using Options = CloudClientOptions;

    // `network` may be null (the client makes its own).
    CloudClient(const CloudConfig& config, const Clock& clock, KeychainStore& keychain,
                QNetworkAccessManager* network = nullptr, Options options = {}, QObject* parent = nullptr);
    ~CloudClient() override;

    static CloudClient& shared();

    // The largest reply body of a procedure, a function or any other post (16 MiB: hundreds of
    // times the largest list the backend sends).
    static constexpr qint64 replyLimit = qint64(16) << 20;

    // The keychain account of the session.
    static QString sessionAccount() { return QStringLiteral("cloud.session"); }

    const CloudConfig& config() const { return m_config; }
    const Options& options() const { return m_options; }

    // ---- session ----

    // Reads the stored session from the keychain, once per process (never in preview mode).
    QCoro::Task<> loadStored();
    // The session after loadStored: who is signed in, or none.
    QCoro::Task<std::optional<CloudSession>> currentSession();
    // The session in memory as it is now (none before the first load).
    const std::optional<CloudSession>& stored() const { return m_stored; }
    // Sets the session in memory at once and in the keychain (none deletes the item). A failed
    // keychain write leaves the memory in force for this run.
    QCoro::Task<> save(std::optional<CloudSession> session);

    // Asks the backend to mail a six-digit sign-in code.
    QCoro::Task<> sendCode(QString email, bool createUser, CloudCancel cancel = {});
    // Checks the code; stores and returns the new session.
    QCoro::Task<CloudSession> verify(QString email, QString code, CloudCancel cancel = {});
    // Forgets the session here (memory and keychain) and tells the backend if it can. Never
    // throws. A token refresh still in flight saves nothing afterwards.
    QCoro::Task<> signOut();
    // Moves on with every change of who is signed in (none included); never with a refresh.
    quint64 sessionEpoch() const { return m_epoch; }
    // A flow of several steps begun now, held to the person signed in now: it reads closed once
    // their scope closes or this client's session changes (see PersonFlow). One begun while
    // nobody is signed in belongs to whoever signs in first.
    PersonFlow flow() const;

    // ---- signed-in calls ----

    // POST "rest/v1/rpc/<name>"; with `signedIn` the user's token, else the project key.
    QCoro::Task<QByteArray> rpc(QString name, TarvelKit::JSONValue::Object parameters, bool signedIn,
                                CloudCancel cancel = {});
    // POST "functions/v1/api/<name>" with the user's token; the name may hold slashes.
    QCoro::Task<QByteArray> function(QString name, TarvelKit::JSONValue::Object body, CloudCancel cancel = {});
    // Streams a file to "storage/v1/object/<bucket>/<path>", replacing what is there.
    QCoro::Task<> upload(QString bucket, QString path, QString filePath, QString contentType, CloudCancel cancel = {});
    // Streams "storage/v1/object/authenticated/<bucket>/<path>" into a temporary file beside
    // `destination`, then puts it in place. A status outside 200–299 throws server("http_<n>");
    // an object over `maxBytes` (its announced length, else the bytes as they arrive) throws
    // PackageError(tooLarge) without writing more than that. Either way the destination is
    // untouched.
    QCoro::Task<> download(QString bucket, QString path, QString destination, qint64 maxBytes,
                           CloudCancel cancel = {});
    // Streams a public address (publicURL) into `destination` with a plain GET: no project key,
    // no token. Limits, the temporary file and the failures are those of download, except that
    // any status but 200 throws server("http_<n>").
    QCoro::Task<> fetch(QUrl url, QString destination, qint64 maxBytes, CloudCancel cancel = {});
    // A plain GET of a public address into memory (a generated result): no project key, no token,
    // at most `maxBytes` of body. Answers the status and the body whatever the status, or
    // `tooLarge` (no body) for a body over `maxBytes`; throws Cancelled (also when who is signed
    // in changed meanwhile) or offline for a transport failure.
    struct Fetched {
        int status = 0;
        QByteArray body;
        bool tooLarge = false;
    };
    QCoro::Task<Fetched> fetchBytes(QUrl url, qint64 maxBytes, CloudCancel cancel = {});
    // The answer of a charged request whose person left while it was under way, handed over on
    // the main thread so that it is kept for them (for instance the job a training opened, taken
    // up at their return instead of paying for another). Called only for a 2xx answer, and only
    // when the caller's person is gone; what it throws is logged and dropped.
    using KeepAnswer = std::function<void(const QByteArray& answer)>;
    // The same two for a spending function: refused (SpendingRefused, nothing sent) unless `pass`
    // is good now. The pass must outlive the call. Once sent, the request is read to its end even
    // when its person leaves meanwhile (then it throws PersonLeft, and `keep` has the answer).
    QCoro::Task<QByteArray> rpc(QString name, TarvelKit::JSONValue::Object parameters, const CloudSpendingPass& pass,
                                CloudCancel cancel = {}, KeepAnswer keep = {});
    QCoro::Task<QByteArray> function(QString name, TarvelKit::JSONValue::Object body, const CloudSpendingPass& pass,
                                     CloudCancel cancel = {}, KeepAnswer keep = {});
    // Deletes objects; best effort: never throws, sends nothing for an empty list or without a
    // session.
    QCoro::Task<> remove(QString bucket, QStringList paths);

    // ---- transport ----

    // POST `path` (resolved against the base URL) with a JSON body; the bearer is the given
    // token, else the project key.
    QCoro::Task<QByteArray> post(QString path, TarvelKit::JSONValue::Object body, std::optional<QString> bearer,
                                 CloudCancel cancel = {});
    // Sends a prepared request with `body` (POST, or `verb` when given). A redirect is not
    // followed, whatever the request says.
    QCoro::Task<QByteArray> send(QNetworkRequest request, QByteArray body, CloudCancel cancel = {},
                                 QByteArray verb = "POST");

    // ---- spending ----

    // The backend's functions that spend money, coins or a pet's plan, as paths under the base:
    // the checkout, gift and voucher redemption, teaching, and adopting in the Hall.
    static const QStringList& spendingPaths();
    // Whether a request to `url` reaches one of them, however its path is spelt: the path is read
    // as the server reads it (percent-decoded, dot segments resolved, empty segments and letter
    // case ignored), and a spending path anywhere in it counts. Every request the client sends is
    // checked with this, whatever built it.
    static bool isSpendingAddress(const QUrl& url);

signals:
    // Who is signed in changed: the calls of the session before are ending.
    void sessionEnded();
    // The person signed in until now left (signed out, refused, or another account signed in);
    // emitted after sessionEnded, never for a sign-in after nobody.
    void personLeft(const QString& person);
    // The backend refused a signed call (401) with the token of the session signed in now.
    void sessionRefused();

public:

    // The public address of a stored object: the base URL with
    // "storage/v1/object/public/<bucket>/<path>" appended. The bucket and the path come from
    // server text: each "/"-separated segment is taken as it reads ("%", "?" and "#" included) and
    // percent-encoded on its own, and a bucket or path with an empty, "." or ".." segment is refused.
    // Empty when refused or when no base URL is configured (isSafeObjectPath tells which). No
    // request; any thread.
    static QUrl publicURL(const CloudConfig& config, const QString& bucket, const QString& path);
    // Whether a stored object's path (or a bucket name) may be joined to an address: not empty,
    // and no segment between its "/" is empty, "." or "..".
    static bool isSafeObjectPath(const QString& path);
    QUrl publicURL(const QString& bucket, const QString& path) const { return publicURL(m_config, bucket, path); }

    // `base` with `relative` appended to its path (not resolved: the base's own path stays).
    static QUrl appending(const QUrl& base, const QString& relative);

private:
    friend class CloudSpendingPass;
    // The account store's gate alone hands out passes; the store also reads its person's records
    // with the session's token in hand.
    friend class CloudAccount;
    // The client's own tests look at its tokens.
    friend struct CloudClientTestAccess;
    // The composition, which hands the local tool service its person's token (toolServiceToken).
    friend struct ToolServiceTokenAccess;
    // The signed-in person's access token for the local tool service, which calls the backend for
    // their tools (see accessToken). The one token that leaves the client, and only to the tool
    // service's hand-over; every call of the app goes through the client's senders below.
    QCoro::Task<QString> toolServiceToken(double minValidity);
    // An access token valid for more than `minValidity` seconds, refreshed when it is not.
    // Throws Cancelled when who is signed in changed while it waited, unless nobody is now and
    // the session's own refresh was refused (that stays notSignedIn). Private: a token in a
    // caller's hand could reach the backend around the senders (and their spending check).
    QCoro::Task<QString> accessToken(double minValidity, CloudCancel cancel = {});
    CloudSpendingPass issueSpendingPass();
    // Throws SpendingRefused when `url` is a spending address and `pass` is none or not good now.
    void requireSpendingPass(const QUrl& url, const CloudSpendingPass* pass) const;

    // The session a call belongs to: the epoch it started in (none: a sign-in call of no session).
    using CallEpoch = std::optional<quint64>;

    QCoro::Task<QString> freshToken(double minValidity, CloudCancel cancel);
    // Throws PersonLeft when the call's session is over. Every request checks it before it is
    // sent and again when its answer comes.
    void requireSession(CallEpoch epoch) const;
    // For a failed answer of a call of `epoch` sent with `authorization`: a 401 to the token of
    // the session signed in now ends that session (sessionRefused), whatever route it came by;
    // then the call, whose person is gone, throws PersonLeft.
    void answerRefusal(int status, const QByteArray& authorization, CallEpoch epoch);
    QCoro::Task<QByteArray> postFor(QString path, TarvelKit::JSONValue::Object body, std::optional<QString> bearer,
                                    CloudCancel cancel, CallEpoch epoch, const CloudSpendingPass* pass = nullptr,
                                    KeepAnswer keep = {});
    // postFor with the signed-in user's token, in the session current when it is called.
    QCoro::Task<QByteArray> postSigned(QString path, TarvelKit::JSONValue::Object body, const CloudSpendingPass* pass,
                                       CloudCancel cancel, KeepAnswer keep = {});
    // The one place a request with a body leaves (every post, procedure and function). One sent
    // with a pass is charged: it is read to its end whatever becomes of its session (see
    // KeepAnswer).
    QCoro::Task<QByteArray> sendFor(QNetworkRequest request, QByteArray body, CloudCancel cancel, QByteArray verb,
                                    CallEpoch epoch, const CloudSpendingPass* pass = nullptr, KeepAnswer keep = {});
    QCoro::Task<CloudSession> refresh(CloudSession session);
    QCoro::Task<std::optional<QString>> keychainGet(QString account);
    QCoro::Task<int> keychainSet(QString value, QString account);
    // Throws offline when nothing may be sent (no base URL, preview mode).
    QUrl requireBase() const;
    QNetworkRequest storageRequest(const QUrl& url, const QString& token) const;
    // Makes `request` end at a 3xx answer instead of following it elsewhere with our headers.
    static void refuseRedirects(QNetworkRequest& request);
    // Streams `request`'s answer into `destination` (see download); returns the HTTP status. The
    // destination is written only for a status `accepted` takes.
    QCoro::Task<int> receive(QNetworkRequest request, QString destination, qint64 maxBytes, CloudCancel cancel,
                             bool (*accepted)(int status), CallEpoch epoch);
    // Waits for the reply read by `watch`; throws Cancelled, server("reply_too_large") for a body
    // over the watch's cap, or offline for a transport failure; returns the HTTP status.
    QCoro::Task<int> finish(QNetworkReply* reply, const BoundedReply& watch, const CloudCancel& cancel);
    // finish, for a call of session `epoch`: the reply is aborted when that session ends, and
    // whatever it brought then throws PersonLeft.
    QCoro::Task<int> finishFor(QNetworkReply* reply, const BoundedReply& watch, const CloudCancel& cancel,
                               CallEpoch epoch);

    const CloudConfig& m_config;
    const Clock& m_clock;
    KeychainStore& m_keychain;
    QNetworkAccessManager* m_network;
    Options m_options;
    QThreadPool m_keychainThread;

    std::optional<CloudSession> m_stored;
    bool m_loaded = false;
    std::shared_ptr<CloudFlight<CloudSession>> m_loading;
    std::shared_ptr<CloudFlight<CloudSession>> m_refreshing;
    // Changes with every save: a refresh that finds it changed saves nothing.
    quint64 m_generation = 0;
    // Changes when who is signed in changes (see sessionEpoch).
    quint64 m_epoch = 0;
    // Access tokens handed out in this epoch, and those of epochs gone (never sent again).
    QSet<QString> m_epochTokens;
    QSet<QString> m_retiredTokens;
    // The serials of the passes alive now, and the last one handed out.
    QSet<quint64> m_livePasses;
    quint64 m_passesIssued = 0;
};
