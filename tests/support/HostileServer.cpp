/*
 * Plays a misbehaving HTTP server from the test's own event loop. Each accepted socket gathers
 * bytes until one request is whole; the request is then recorded and answered in the way fixed at
 * construction. Redirects and plain answers close the connection once written, the drip runs off a
 * timer, and the two large bodies are refilled on bytesWritten until the client leaves. All
 * sockets add to one count of body bytes, taken when bytes are queued, not when the client
 * receives them.
 */
#include "HostileServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

// How much the endless body keeps queued on a socket, and how much it writes at a time.
constexpr qint64 queued = 256 * 1024;
const QByteArray chunk(64 * 1024, 'x');

} // namespace

HostileServer::HostileServer(Mode mode, QObject* parent) : QObject(parent), m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HostileServer::accept);
    // Port 0 lets the system pick a free port, which baseURL() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HostileServer::~HostileServer()
{
    // Accepted sockets are children of m_server, which is destroyed after m_requests and m_sent.
    // Cutting their signals to this object first keeps a closing socket from running a handler
    // that uses those members.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

QUrl HostileServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void HostileServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Shared, because the handler runs once for each arriving piece and must keep its state
        // between runs.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            if (*answered)
                return;
            // With the blank line at offset 100 and a Content-Length of 20, the answer waits for
            // 124 bytes; a missing Content-Length counts as 0.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // The whole body first: answering in the middle of an upload would cut it off.
            if (buffer->size() - (end + 4) < request.headers.value("content-length").toLongLong())
                return;
            *answered = true;
            m_requests.append(request);
            answer(socket, request);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HostileServer::answer(QTcpSocket* socket, const Request& request)
{
    switch (m_mode) {
    case Mode::endless:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        break;
    case Mode::announced:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n");
        break;
    case Mode::drip: {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n"
                      "Connection: close\r\n\r\n");
        // As the socket's child, the timer ends with it.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write("[", 1);
            ++m_sent;
        });
        timer->start(dripInterval);
        return;
    }
    case Mode::redirect: {
        QUrl location = target;
        // A target path "/b/" and a request for "/v1/x" give "/b/v1/x"; no slash is added between
        // them.
        location.setPath(target.path() + QString::fromUtf8(request.path).mid(1));
        socket->write("HTTP/1.1 " + QByteArray::number(redirectStatus) + " Moved\r\nLocation: "
                      + location.toEncoded() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    case Mode::answer:
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        m_sent += body.size();
        socket->disconnectFromHost();
        return;
    }
    // Endless: refilled as the client reads, until it goes.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
    feed(socket);
}

void HostileServer::feed(QTcpSocket* socket)
{
    // The limit is checked before each write, so an almost empty queue takes four chunks and may
    // end slightly above 256 KiB.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < queued) {
        socket->write(chunk);
        m_sent += chunk.size();
    }
}
