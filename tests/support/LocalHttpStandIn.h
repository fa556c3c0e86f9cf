#pragma once

// A small HTTP server on 127.0.0.1 that stands in for a service: it reads each request whole (the
// head, then as many body bytes as its Content-Length says), hands it to `answer` and writes the
// answer back as JSON, one request per connection. Header-only and built on Qt Network alone, so
// that benchmarks use it without the test support library. Main thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct LocalHttpRequest {
    QByteArray method;
    QUrl target;     // the request line's target: path and query
    QByteArray head; // the request line and the headers, as sent
    QByteArray body;
};

struct LocalHttpAnswer {
    int status = 200;
    QByteArray body = "{}";
};

class LocalHttpStandIn : public QObject {
public:
    using Answer = std::function<LocalHttpAnswer(const LocalHttpRequest&)>;

    explicit LocalHttpStandIn(Answer answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (const std::optional<LocalHttpRequest> request = whole(*buffer))
                        reply(socket, m_answer(*request));
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    // The request once all of it has arrived.
    static std::optional<LocalHttpRequest> whole(const QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray head = buffer.left(end);
        const QByteArray lower = head.toLower();
        const qsizetype at = lower.indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        return LocalHttpRequest{line.value(0), QUrl(QString::fromUtf8(line.value(1))), head, buffer.mid(end + 4, length)};
    }

    static void reply(QTcpSocket* socket, const LocalHttpAnswer& answer)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                      + " Stand-in\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    Answer m_answer;
    QTcpServer m_server;
};
