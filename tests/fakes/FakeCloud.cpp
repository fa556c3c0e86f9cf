/*
 * Runs a loopback HTTP server that plays sign-in, procedures, functions and object storage from
 * memory. `accept()` gives each socket a Connection, `readFrom()` gathers one request, `handle()`
 * logs it and applies a script for its path, `answer()` routes it, and `respond()` writes the
 * reply and closes. Registered handlers refuse a request by throwing `Failure`, which `answer()`
 * turns into the error format of that service. Tokens, codes, buckets, scripts and the log outlive
 * the connections, so requests affect later ones. Either `listen()` or `listenSecurely()` must
 * succeed before clients can connect.
 */
#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <utility>

// One connection's bytes until a whole request has arrived.
struct FakeCloud::Connection {
    // Raw bytes as they arrive; once the headers are parsed they are cut off and body bytes alone
    // remain.
    QByteArray buffer;
    std::optional<Request> request; // headers read, body pending
    // The body size from Content-Length, 0 when the header is missing.
    qint64 length = 0;
    // Set when the request goes to `handle()`. Later bytes are ignored, so a connection serves one
    // request.
    bool done = false;
};

namespace {

// The auth service's error reply; `message` is its own sentence (the code where it gives none).
QByteArray gotrueError(int status, const QString& code, const QString& message = {})
{
    return QJsonDocument(QJsonObject{{"code", status}, {"error_code", code}, {"msg", message.isEmpty() ? code : message}})
        .toJson(QJsonDocument::Compact);
}

// The code travels in "message" while "code" stays "P0001": `Failure{400, "PGRST100"}` reaches the
// client with the message "PGRST100". "details" and "hint" are sent as null.
QByteArray postgrestError(const QString& code)
{
    return QJsonDocument(QJsonObject{{"code", "P0001"}, {"details", QJsonValue()}, {"hint", QJsonValue()}, {"message", code}})
        .toJson(QJsonDocument::Compact);
}

QByteArray functionError(const QString& code)
{
    return QJsonDocument(QJsonObject{{"error", code}}).toJson(QJsonDocument::Compact);
}

// "statusCode" is text here, so 404 is sent as "404", unlike the number in the sign-in errors.
QByteArray storageError(int status, const QString& code)
{
    return QJsonDocument(QJsonObject{{"statusCode", QString::number(status)}, {"error", code}, {"message", code}})
        .toJson(QJsonDocument::Compact);
}

// Two UUIDs of 32 hex digits each give a token of 64 characters.
QString randomToken()
{
    return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
}

// Other numbers still get a word, so a script can answer with a status that is not in this list.
const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 300: return "Multiple Choices";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace

// A body that is not a JSON object gives an empty object, so handlers see missing keys instead of
// a parse error.
QJsonObject FakeCloud::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// QJsonDocument holds just arrays and objects, so a bare value is wrapped and its brackets are cut
// off again: 5 becomes "[5]" and then "5".
FakeCloud::Reply FakeCloud::Reply::json(const QJsonValue& value, int status)
{
    Reply reply;
    reply.status = status;
    if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else // a bare value, as PostgREST answers a scalar function
        reply.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

FakeCloud::FakeCloud(QObject* parent) : QObject(parent)
{
    makeServer(std::make_unique<QTcpServer>());
}

FakeCloud::~FakeCloud()
{
    // Sockets still open say "disconnected" as they go: not to us any more.
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>())
        socket->disconnect(this);
    // The sockets' "disconnected" handler, which normally frees these, was just detached.
    qDeleteAll(m_connections);
    m_connections.clear();
}

// Takes the place of an earlier server, which is destroyed here. Both signals lead to `accept()`,
// which drains the queue, so being called twice for one connection does no harm.
void FakeCloud::makeServer(std::unique_ptr<QTcpServer> server)
{
    m_server = std::move(server);
    // A TLS server has a connection to hand out once its handshake is done.
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeCloud::accept);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeCloud::accept);
}

// Loopback only. With port 0 the system picks a free port, which `port()` then tells.
bool FakeCloud::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

// Swaps the plain server from the constructor for a TLS one, so it is called instead of
// `listen()`. `m_secure` turns `baseURL()` to https.
bool FakeCloud::listenSecurely(const QSslConfiguration& configuration, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    makeServer(std::move(server));
    m_secure = true;
    return m_server->listen(QHostAddress::LocalHost, port);
}

std::optional<FakeCloud::TLS> FakeCloud::makeTLS(const QString& folder)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // openssl reports errors on stderr; merged, they show up in the warning below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), QStringLiteral("cloud.key"), QStringLiteral("-out"),
                   QStringLiteral("cloud.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // `waitForFinished()` is also false when the program could not be started or is still running
    // after 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning("openssl could not make the fake's certificate: %s", openssl.readAll().constData());
        return std::nullopt;
    }
    QFile certificateFile(folder + QStringLiteral("/cloud.pem"));
    QFile keyFile(folder + QStringLiteral("/cloud.key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificateFile.readAll());
    // The algorithm must match the "ec" key requested above, or the key comes out null.
    const QSslKey key(keyFile.readAll(), QSsl::Ec);
    if (certificates.isEmpty() || key.isNull())
        return std::nullopt;
    TLS tls;
    // Handed back on its own as well, because no authority signed it and a client has to be told
    // to accept it.
    tls.certificate = certificates.front();
    tls.configuration = QSslConfiguration::defaultConfiguration();
    tls.configuration.setLocalCertificate(tls.certificate);
    tls.configuration.setPrivateKey(key);
    // On the server side this means that clients are not asked for a certificate.
    tls.configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    // What it speaks is HTTP/1.1: a client that offers HTTP/2 as well is told so.
    tls.configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return tls;
}

void FakeCloud::stopListening()
{
    // Saved before closing, as a closed server reports port 0. `port()` and `baseURL()` thus keep
    // naming the old address, where connecting now fails.
    m_port = m_server->serverPort();
    m_server->close();
}

quint16 FakeCloud::port() const
{
    return m_server->isListening() ? m_server->serverPort() : m_port;
}

QUrl FakeCloud::baseURL() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_secure ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

// ---- HTTP ----

void FakeCloud::accept()
{
    // One signal may stand for several waiting connections, so the loop runs until none is left.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, new Connection);
        // `this` is the context object, which lets the destructor detach these lambdas from the
        // socket.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // `take()` removes the entry as well, so a late `readFrom()` finds null and returns.
            // The socket is deleted later because this runs inside its own signal.
            delete m_connections.take(socket);
            socket->deleteLater();
        });
    }
}

// Runs for each batch of bytes, which may split the request anywhere. Until the headers, and then
// the whole body, are there, it returns and waits for the next batch.
void FakeCloud::readFrom(QTcpSocket* socket)
{
    Connection* c = m_connections.value(socket);
    if (!c || c->done)
        return;
    c->buffer += socket->readAll();
    if (!c->request) {
        const qsizetype end = c->buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at '\n' leaves a '\r' on each line, which the `trimmed()` calls take off.
        const QList<QByteArray> lines = c->buffer.left(end).split('\n');
        c->buffer.remove(0, end + 4);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // A request line has exactly three parts, as in "GET /auth/v1/otp HTTP/1.1"; otherwise the
        // connection is cut without a reply.
        if (first.size() != 3) {
            socket->abort();
            return;
        }
        Request request;
        request.method = first[0];
        const QByteArray target = first[1];
        const qsizetype mark = target.indexOf('?');
        // Drops the leading slash and decodes the path, while the query stays as sent:
        // "/rest/v1/rpc/my_pets?x=1" gives "rest/v1/rpc/my_pets" and "x=1". Routes, scripts and
        // `count()` all use this form.
        request.path = QUrl::fromPercentEncoding(target.left(mark < 0 ? target.size() : mark)).mid(1);
        if (mark >= 0)
            request.query = QString::fromUtf8(target.mid(mark + 1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Skips lines without a header name. Names are stored in lower case, the form used by
            // the lookups in this code.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        c->length = request.header("content-length").toLongLong();
        c->buffer.reserve(c->length);
        c->request = std::move(request);
    }
    if (c->buffer.size() < c->length)
        return;
    c->done = true;
    Request request = std::move(*c->request);
    request.body = std::move(c->buffer);
    // Bytes beyond the announced length are not part of the body.
    request.body.truncate(c->length);
    c->buffer = {};
    handle(socket, std::move(request));
}

// Logs the request, lets a script for its path replace, lose or hold back the answer, and
// otherwise sends what `answer()` gives.
void FakeCloud::handle(QTcpSocket* socket, Request request)
{
    // Logged before anything is decided, so refused and dropped requests count too.
    m_log.append(request);
    emit requested(request);
    std::optional<Script> scripted;
    // A positive `times` counts down, 0 means used up and a negative one never runs out. With 2,
    // two requests are scripted and the third is answered normally.
    if (auto it = m_scripts.find(request.path); it != m_scripts.end() && it->times != 0) {
        scripted = *it;
        if (it->times > 0)
            --it->times;
    }
    // A delayed or held answer may run after the socket is gone; the guard is null by then.
    QPointer<QTcpSocket> guard(socket);
    // The backend acts at once; only its answer is held back (a slow network, not a slow
    // server), so a delayed answer may report work that later requests already see.
    std::optional<Reply> reply;
    // A script with status 0 and no drop keeps the real answer, which is how a script can merely
    // delay or hold it.
    if (!scripted || (!scripted->drop && scripted->status == 0)) {
        reply = answer(request);
    } else {
        if (scripted->afterWork)
            answer(request); // done, and its answer lost
        // With `drop` the reply stays empty, which makes `finish` cut the connection.
        if (!scripted->drop)
            reply = Reply{scripted->status, scripted->body};
    }
    auto finish = [this, guard, reply] {
        if (!guard)
            return; // the client gave up
        if (!reply) {
            guard->abort();
            return;
        }
        respond(guard, *reply);
    };
    // Holding wins over a delay: the answer waits for `releaseHeld()` or `dropHeld()`.
    if (scripted && scripted->hold) {
        m_held.append(finish);
        m_heldSockets.append(guard);
    } else if (scripted && scripted->delay.count() > 0)
        QTimer::singleShot(scripted->delay, this, finish);
    else
        finish();
}

// Cuts the held connections without an answer. Work that `answer()` did for them stays done.
void FakeCloud::dropHeld()
{
    m_held.clear();
    // The list is emptied before the sockets are aborted, since `abort()` emits signals while the
    // loop runs.
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_heldSockets, {}))
        if (socket)
            socket->abort();
}

// Sends the held answers in order of arrival. The list is swapped out first, so a request held
// meanwhile waits for the next release.
void FakeCloud::releaseHeld()
{
    m_heldSockets.clear();
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto& finish : held)
        finish();
}

void FakeCloud::respond(QTcpSocket* socket, const Reply& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.body);
    // Closes after the written bytes have gone out, whereas `abort()` would discard them.
    socket->disconnectFromHost();
}

// Routes by path prefix, and the order matters: public objects need no key, sign-in needs the
// project key but no user token, and the rest needs a valid bearer.
FakeCloud::Reply FakeCloud::answer(const Request& request)
{
    // Public objects are read with no headers at all.
    if (request.method == "GET" && request.path.startsWith(QLatin1String("storage/v1/object/public/")))
        return storage(request, Caller{});
    // The hosted model is asked as an OpenAI-style service: a user's token alone, no project key.
    const bool asksTheModel = request.path.startsWith(QLatin1String("functions/v1/api/ai/"));
    // The model's paths skip this key check but still need a signed-in user, as functions do
    // below.
    if (request.header("apikey") != m_apiKey.toUtf8() && !asksTheModel)
        return Reply{401, QByteArrayLiteral("{\"message\":\"No API key found in request\"}")};
    if (request.path.startsWith(QLatin1String("auth/v1/")))
        return auth(request);
    // None means a bad or missing bearer; a Caller without a user id means the project key was
    // sent as the bearer.
    const std::optional<Caller> who = caller(request);
    if (!who)
        return Reply{401, "{}"}; // a bad user token: no code named
    if (request.path.startsWith(QLatin1String("rest/v1/rpc/"))) {
        // 12 is the length of "rest/v1/rpc/", which leaves the procedure's name.
        const QString name = request.path.mid(12);
        auto it = m_rpcs.find(name);
        if (it == m_rpcs.end())
            return Reply{404, postgrestError(QStringLiteral("PGRST202"))};
        // Handlers registered with `Access::user` may dereference the caller's user id because of
        // this check.
        if (it->second == Access::user && !who->userId)
            return Reply{401, "{}"};
        try {
            return it->first(request, *who);
        } catch (const Failure& failure) {
            return Reply{failure.status, postgrestError(failure.code)};
        }
    }
    if (request.path.startsWith(QLatin1String("functions/v1/api/"))) {
        if (!who->userId)
            return Reply{401, "{}"};
        // Cuts the 17 characters of "functions/v1/api/", so "functions/v1/api/checkout" looks up
        // "checkout".
        auto it = m_functions.find(request.path.mid(17));
        if (it == m_functions.end())
            return Reply{404, functionError(QStringLiteral("not_found"))};
        try {
            return (*it)(request, *who);
        } catch (const Failure& failure) {
            return Reply{failure.status, functionError(failure.code)};
        }
    }
    if (request.path.startsWith(QLatin1String("storage/v1/object/")))
        return storage(request, *who);
    return Reply{404, functionError(QStringLiteral("not_found"))};
}

std::optional<FakeCloud::Caller> FakeCloud::caller(const Request& request) const
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const QString bearer = QString::fromUtf8(authorization.mid(7));
    if (bearer == m_apiKey)
        return Caller{};
    auto it = m_access.find(bearer);
    // A token stops working at the very moment of `expiresAt`, or earlier once its family is
    // revoked.
    if (it == m_access.end() || it->expiresAt <= now() || m_revokedFamilies.contains(it->family))
        return std::nullopt;
    return Caller{it->userId};
}

// ---- sign-in ----

QString FakeCloud::code(const QString& email) const
{
    // Empty when no code is waiting for the address, which is also so after a successful "verify".
    return m_codes.value(email).code;
}

// Makes the id on first use and keeps it for that address. Asking also makes the address known, so
// a later "otp" with "create_user" false accepts it.
QString FakeCloud::userId(const QString& email)
{
    auto it = m_users.find(email);
    if (it == m_users.end())
        it = m_users.insert(email, QUuid::createUuid().toString(QUuid::WithoutBraces));
    return *it;
}

QString FakeCloud::nameOf(const QString& userId) const
{
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (it.value() != userId)
            continue;
        QString name = it.key().section(u'@', 0, 0);
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        return name.isEmpty() ? QStringLiteral("Someone") : name;
    }
    return QStringLiteral("Someone");
}

// Signs a user in without the code step. It goes through `tokenReply()`, so the tokens are
// recorded like those of a real sign-in.
std::pair<QString, QString> FakeCloud::issueTokens(const QString& email)
{
    const QJsonObject reply = QJsonDocument::fromJson(tokenReply(email).body).object();
    return {reply["access_token"].toString(), reply["refresh_token"].toString()};
}

// Each sign-in family keeps one unused refresh token, so going through these finds its access
// tokens' family too. A later sign-in gets a new family and works.
void FakeCloud::revokeAll(const QString& email)
{
    for (const Token& token : std::as_const(m_refresh)) {
        if (token.email == email)
            m_revokedFamilies.insert(token.family);
    }
}

FakeCloud::Reply FakeCloud::tokenReply(const QString& email, quint64 family)
{
    // The lifetime is in seconds, so 3600 adds 3600000 ms. A family of 0 starts a new one. Both
    // tokens share this record, but the expiry is checked for the access token alone.
    Token token{userId(email), email, now().addMSecs(qint64(m_tokenLifetime * 1000)), family ? family : m_nextFamily++};
    const QString access = randomToken();
    const QString refresh = randomToken();
    m_access.insert(access, token);
    m_refresh.insert(refresh, token);
    const QJsonObject user{{"id", token.userId}, {"email", email}, {"aud", "authenticated"}, {"role", "authenticated"}};
    return Reply::json(QJsonObject{{"access_token", access},
                                   {"token_type", "bearer"},
                                   {"expires_in", m_tokenLifetime},
                                   {"expires_at", double(token.expiresAt.toSecsSinceEpoch())},
                                   {"refresh_token", refresh},
                                   {"user", user}});
}

FakeCloud::Reply FakeCloud::auth(const Request& request)
{
    const QString path = request.path.mid(8);
    const QJsonObject body = request.json();
    if (path == u"otp") {
        const QString email = body["email"].toString();
        static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        // Checked before the address, so even a malformed one gets 429 while the limit is on.
        if (m_rateLimited)
            return Reply{429, gotrueError(429, QStringLiteral("over_email_send_rate_limit"))};
        if (!shape.match(email).hasMatch())
            return Reply{400, gotrueError(400, QStringLiteral("email_address_invalid"))};
        if (m_refused.contains(email))
            return Reply{400, gotrueError(400, QStringLiteral("email_address_not_authorized"))};
        // A request without "create_user" counts as true, so an unknown address is refused just
        // when the client sends false.
        if (!body["create_user"].toBool(true) && !m_users.contains(email))
            return Reply{422, gotrueError(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"))};
        userId(email);
        // Padded to six digits: 42 becomes "000042".
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QChar(u'0'));
        // Replaces an earlier code for the address, which stops working at once. The new one lasts
        // an hour.
        m_codes.insert(email, Code{code, now().addSecs(3600)});
        // The reply below does not carry the code; it is learned from this signal or from
        // `code()`.
        emit codeIssued(email, code);
        return Reply{200, "{}"};
    }
    if (path == u"verify") {
        const QString email = body["email"].toString();
        auto it = m_codes.find(email);
        // A wrong type, an unknown address, a wrong code and an expired one all get the same
        // answer.
        if (body["type"].toString() != u"email" || it == m_codes.end() || it->code != body["token"].toString()
            || it->expiresAt <= now())
            return Reply{403, gotrueError(403, QStringLiteral("otp_expired"))};
        m_codes.erase(it); // one use
        return tokenReply(email);
    }
    if (path == u"token") {
        if (request.query != u"grant_type=refresh_token")
            return Reply{400, gotrueError(400, QStringLiteral("unsupported_grant_type"))};
        const QString refresh = body["refresh_token"].toString();
        // Looked up first because a used token is no longer in `m_refresh` and would otherwise be
        // reported as not found.
        if (m_usedRefresh.contains(refresh))
            return Reply{400, gotrueError(400, QStringLiteral("refresh_token_already_used"))};
        auto it = m_refresh.find(refresh);
        if (it == m_refresh.end() || m_revokedFamilies.contains(it->family))
            return Reply{400, gotrueError(400, QStringLiteral("refresh_token_not_found"))};
        // A copy, as erasing the entry invalidates `it`.
        const Token token = *it;
        m_refresh.erase(it);
        m_usedRefresh.insert(refresh);
        // The new pair stays in the old family, so a logout also ends tokens renewed since the
        // sign-in.
        return tokenReply(token.email, token.family);
    }
    if (path == u"logout") {
        const QByteArray authorization = request.header("authorization");
        auto it = m_access.find(QString::fromUtf8(authorization.mid(7)));
        if (!authorization.startsWith("Bearer ") || it == m_access.end())
            return Reply{401, "{}"};
        // Ends the access and refresh tokens of this sign-in; the user's other sign-ins go on.
        m_revokedFamilies.insert(it->family);
        return Reply{204, {}};
    }
    return Reply{404, gotrueError(404, QStringLiteral("not_found"))};
}

// ---- procedures, functions ----

void FakeCloud::addRPC(const QString& name, Handler handler, Access access)
{
    // A second registration under the same name replaces the first, so the order of installing
    // backends decides whose handler answers.
    m_rpcs.insert(name, {std::move(handler), access});
}

// Takes no access level, because `answer()` lets signed-in users alone reach functions.
void FakeCloud::addFunction(const QString& name, Handler handler)
{
    m_functions.insert(name, std::move(handler));
}

// ---- storage ----

void FakeCloud::addBucket(const QString& name, bool isPublic)
{
    // Creates the bucket or changes the flag of an existing one, whose objects stay.
    m_buckets[name].isPublic = isPublic;
}

// Reads without access checks. An empty object gives empty bytes, not none.
std::optional<QByteArray> FakeCloud::object(const QString& bucket, const QString& path) const
{
    auto b = m_buckets.find(bucket);
    if (b == m_buckets.end())
        return std::nullopt;
    auto o = b->objects.find(path);
    if (o == b->objects.end())
        return std::nullopt;
    return *o;
}

// Stores without access checks, creating the bucket if needed and overwriting an object at the
// same path.
void FakeCloud::putObject(const QString& bucket, const QString& path, QByteArray bytes)
{
    m_buckets[bucket].objects.insert(path, std::move(bytes));
}

FakeCloud::Reply FakeCloud::storage(const Request& request, const Caller& caller)
{
    // 18 is the length of "storage/v1/object/". From "authenticated/pets/u1/a.bin" the steps below
    // take the bucket "pets" and the path "u1/a.bin".
    QString rest = request.path.mid(18);
    const bool isPublic = rest.startsWith(QLatin1String("public/"));
    const bool authenticated = rest.startsWith(QLatin1String("authenticated/"));
    if (isPublic)
        rest = rest.mid(7);
    else if (authenticated)
        rest = rest.mid(14);
    // Without a slash the whole rest is the bucket and the path is empty, the form that DELETE
    // uses.
    const qsizetype slash = rest.indexOf(u'/');
    const QString bucketName = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    auto bucket = m_buckets.find(bucketName);
    if (bucket == m_buckets.end())
        return Reply{404, storageError(404, QStringLiteral("bucket_not_found"))};
    // Empty for a caller without a user id, and each path starts with an empty text. The user id
    // must therefore be checked before any comparison with `own`.
    const QString own = caller.userId ? *caller.userId + u'/' : QString();

    if (request.method == "GET") {
        if (isPublic) {
            if (!bucket->isPublic)
                return Reply{400, storageError(400, QStringLiteral("not_public"))};
        } else if (!authenticated || !caller.userId) {
            return Reply{401, "{}"};
        } else if (!bucket->isPublic && !path.startsWith(own)) {
            // Another user's private object gets the same answer as a missing one.
            return Reply{404, storageError(404, QStringLiteral("not_found"))};
        }
        auto o = bucket->objects.find(path);
        if (o == bucket->objects.end())
            return Reply{404, storageError(404, QStringLiteral("not_found"))};
        return Reply{200, *o};
    }
    if (!caller.userId)
        return Reply{401, "{}"};
    if (request.method == "POST" && !isPublic && !authenticated && !path.isEmpty()) {
        if (!path.startsWith(own))
            return Reply{403, storageError(403, QStringLiteral("unauthorized"))};
        // Overwriting needs the header "x-upsert: true"; otherwise an existing object stays and
        // the answer is 409.
        if (bucket->objects.contains(path) && request.header("x-upsert") != "true")
            return Reply{409, storageError(409, QStringLiteral("duplicate"))};
        bucket->objects.insert(path, request.body);
        return Reply::json(QJsonObject{{"Key", bucketName + u'/' + path}});
    }
    if (request.method == "DELETE" && path.isEmpty()) {
        QJsonArray removed;
        for (const QJsonValue& prefix : request.json()["prefixes"].toArray()) {
            const QString name = prefix.toString();
            // The "prefixes" are compared as full object names. Names that are missing or outside
            // the caller's folder are passed over without an error, and the reply lists what was
            // really removed.
            if (name.startsWith(own) && bucket->objects.remove(name))
                removed.append(QJsonObject{{"name", name}});
        }
        return Reply::json(removed);
    }
    return Reply{400, storageError(400, QStringLiteral("invalid_request"))};
}

// ---- scripts, log ----

void FakeCloud::script(const QString& path, Script script)
{
    // Replaces an earlier script for the path, along with what was left of its `times`.
    m_scripts.insert(path, script);
}

// Compares whole paths without the query, so requests that differ just in their query count
// together.
int FakeCloud::count(const QString& path) const
{
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const Request& r) { return r.path == path; }));
}
