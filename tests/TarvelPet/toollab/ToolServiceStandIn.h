#pragma once

// A stand-in for the local tool service: answers each path with the reply a test set (200 "{}"
// otherwise) and records every request with its decoded JSON body.

#include <JSONValue.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <map>
#include <memory>
#include <vector>

namespace toollabtest {

using TarvelKit::JSONValue;

struct ReceivedRequest {
    QByteArray verb;
    QString path;
    QString query;
    JSONValue body;
    QString field(const QString& key) const
    {
        const JSONValue* value = body.member(key);
        return value && value->string() ? *value->string() : QStringLiteral("<none>");
    }
};

// Answers by path: a status and body per path, 200 "{}" otherwise.
class ToolServiceStandIn : public QObject {
public:
    std::map<QString, std::pair<int, QByteArray>> replies;
    std::vector<ReceivedRequest> received;

    ToolServiceStandIn()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    const QByteArray lower = head.toLower();
                    const qsizetype at = lower.indexOf("content-length:");
                    const int length
                        = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                    const QUrl target(QString::fromUtf8(line.value(1)));
                    ReceivedRequest request{line.value(0), target.path(), target.query(QUrl::FullyDecoded), {}};
                    const QByteArray body = buffer->mid(end + 4, length);
                    if (!body.isEmpty())
                        request.body = JSONValue::parse(body);
                    received.push_back(request);
                    const auto reply = replies.count(request.path) ? replies[request.path]
                                                                   : std::pair<int, QByteArray>{200, "{}"};
                    socket->write("HTTP/1.1 " + QByteArray::number(reply.first)
                                  + " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(reply.second.size()) + "\r\n\r\n" + reply.second);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    std::vector<ReceivedRequest> to(const QString& path) const
    {
        std::vector<ReceivedRequest> matching;
        for (const ReceivedRequest& request : received)
            if (request.path == path)
                matching.push_back(request);
        return matching;
    }

private:
    QTcpServer m_server;
};

} // namespace toollabtest
