#pragma once

// A stand-in for the hosted backend, run on 127.0.0.1 by each test that needs one and by the
// tarvel-fake-cloud program for trying the client by hand.
//
// It answers what CloudClient sends, in the shapes of the real services:
//  - sign-in ("auth/v1/…"): six-digit codes that last an hour and work once (read them with
//    `code(email)`, or watch `codeIssued`); a rate limit and refused or malformed addresses with
//    their codes; access tokens of a lifetime set per run; refresh tokens that rotate (a used
//    one gives "refresh_token_already_used"); logout revokes the session's tokens;
//  - "rest/v1/rpc/<name>" and "functions/v1/api/<name>" call handlers registered by name, and
//    their failures come back in each service's error shape;
//  - storage: buckets in memory; writes only under the caller's "<uid>/", public reads only
//    from public buckets; a bad user token gets 401 without a code.
// Any path can be scripted to fail (status, body, delay, a dropped connection), also after the
// backend did the work (as a gateway in front of it that fails its answer), and every request is
// logged. HTTP/1.1 over QTcpServer, or over TLS (listenSecurely): one request per connection,
// answered with "Connection: close". Main thread only.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

class FakeCloud : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;  // without the leading "/", percent-decoded
        QString query; // after "?", as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        // The body as a JSON object (empty when it is not one).
        QJsonObject json() const;
    };

    // Who is calling, from the "Authorization" header.
    struct Caller {
        std::optional<QString> userId; // none: the project key stood in
    };

    // A handler's answer: a status and a JSON body.
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        static Reply json(const QJsonValue& value, int status = 200);
    };

    // Thrown by a handler: the service writes `code` in its own error shape.
    struct Failure {
        int status;
        QString code;
    };

    using Handler = std::function<Reply(const Request&, const Caller&)>;

    // A scripted answer for one path. `delay` holds the answer (or the drop) back, while the
    // work behind a real answer is done at once; `drop` closes
    // the connection without answering; a status other than 0 replaces the real answer with
    // `body`. `hold` keeps the answer back until `releaseHeld()`, however long that takes.
    // `times` counts the requests it applies to (-1: all of them). With `afterWork`, a `drop` or
    // a replacing status comes after the backend has done the work of the real answer (a gateway
    // that timed out on a function that went on, a connection lost on the way back).
    struct Script {
        int status = 0;
        QByteArray body = "{}";
        std::chrono::milliseconds delay{0};
        bool drop = false;
        bool hold = false;
        int times = -1;
        bool afterWork = false;
    };

    enum class Access { user, anyone };

    explicit FakeCloud(QObject* parent = nullptr);
    ~FakeCloud() override;

    // Listens on 127.0.0.1 (`port` 0: any free one).
    bool listen(quint16 port = 0);
    // The same over TLS with `configuration` (its certificate and key); the base URL is https.
    bool listenSecurely(const QSslConfiguration& configuration, quint16 port = 0);
    // A TLS configuration for 127.0.0.1 with a certificate made for it now in `folder` (with the
    // openssl program), speaking HTTP/1.1 only; none when it cannot be made. A client trusts it by
    // adding `certificate` to its TLS configuration's authorities.
    struct TLS {
        QSslConfiguration configuration;
        QSslCertificate certificate;
    };
    static std::optional<TLS> makeTLS(const QString& folder);
    // Stops listening, as a backend that went away does: a new request finds nobody on the port
    // (its connection is refused). The base URL stays what it was.
    void stopListening();
    quint16 port() const;
    QUrl baseURL() const;
    QString apiKey() const { return m_apiKey; }
    void setApiKey(QString key) { m_apiKey = std::move(key); }
    // The fake's own clock (codes and token expiry); the system clock unless set.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // ---- sign-in ----
    void setTokenLifetime(double seconds) { m_tokenLifetime = seconds; }
    void setRateLimited(bool limited) { m_rateLimited = limited; }
    // Addresses that are well-formed but refused ("email_address_not_authorized").
    void refuseAddress(const QString& email) { m_refused.insert(email); }
    // The last code mailed to `email`, or empty.
    QString code(const QString& email) const;
    // The user id of `email` (made on first use).
    QString userId(const QString& email);
    // The name others see for a user: the part of the address before "@", with a capital first
    // letter ("ann@example.com": "Ann"); "Someone" for an id no address has.
    QString nameOf(const QString& userId) const;
    // Signs `email` in without a code: a fresh token reply's access and refresh tokens.
    std::pair<QString, QString> issueTokens(const QString& email);
    // Ends every token of `email`'s sessions, as if they were revoked elsewhere.
    void revokeAll(const QString& email);

    // ---- procedures and functions ----
    void addRPC(const QString& name, Handler handler, Access access = Access::user);
    void addFunction(const QString& name, Handler handler);

    // ---- storage ----
    void addBucket(const QString& name, bool isPublic);
    std::optional<QByteArray> object(const QString& bucket, const QString& path) const;
    void putObject(const QString& bucket, const QString& path, QByteArray bytes);

    // ---- scripts and log ----
    void script(const QString& path, Script script);
    void clearScripts() { m_scripts.clear(); }
    // Sends the answers held back so far, in the order they were held.
    void releaseHeld();
    // Closes the connections of the answers held back without answering them, as a backend does
    // whose answer never reaches the app (the work they asked for stays done).
    void dropHeld();
    int heldCount() const { return int(m_held.size()); }
    const QList<Request>& requests() const { return m_log; }
    // Requests to `path`.
    int count(const QString& path) const;
    void clearLog() { m_log.clear(); }

signals:
    void codeIssued(const QString& email, const QString& code);
    void requested(const FakeCloud::Request& request);

private:
    struct Connection;
    struct Token {
        QString userId;
        QString email;
        QDateTime expiresAt;
        quint64 family = 0;
    };
    struct Code {
        QString code;
        QDateTime expiresAt;
    };
    struct Bucket {
        bool isPublic = false;
        QMap<QString, QByteArray> objects;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void handle(QTcpSocket* socket, Request request);
    Reply answer(const Request& request);
    void respond(QTcpSocket* socket, const Reply& reply);

    Reply auth(const Request& request);
    // A new token pair of `email`; a refresh passes the session's family on.
    Reply tokenReply(const QString& email, quint64 family = 0);
    Reply storage(const Request& request, const Caller& caller);
    // The caller, or none when the bearer is neither the key nor a live access token.
    std::optional<Caller> caller(const Request& request) const;
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

    void makeServer(std::unique_ptr<QTcpServer> server);

    std::unique_ptr<QTcpServer> m_server;
    bool m_secure = false;
    // The port listened on before stopListening().
    quint16 m_port = 0;
    QString m_apiKey = QStringLiteral("fake-project-key");
    std::function<QDateTime()> m_now;
    double m_tokenLifetime = 3600;
    bool m_rateLimited = false;
    QSet<QString> m_refused;
    QHash<QString, QString> m_users; // email -> id
    QHash<QString, Code> m_codes;    // email -> last code
    QHash<QString, Token> m_access;
    QHash<QString, Token> m_refresh;
    QSet<QString> m_usedRefresh;
    QSet<quint64> m_revokedFamilies;
    quint64 m_nextFamily = 1;
    QHash<QString, std::pair<Handler, Access>> m_rpcs;
    QHash<QString, Handler> m_functions;
    QHash<QString, Bucket> m_buckets;
    QHash<QString, Script> m_scripts;
    QList<Request> m_log;
    QList<std::function<void()>> m_held;
    QList<QPointer<QTcpSocket>> m_heldSockets; // beside m_held, one each
    QHash<QTcpSocket*, Connection*> m_connections;
};
