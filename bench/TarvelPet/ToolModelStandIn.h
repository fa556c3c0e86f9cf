#pragma once

// A stand-in for the hosted model the tool service asks when it authors a tool: a local HTTP
// server that answers every chat request with the tool `makeTool` gives for the request's last
// words. For the tool benches, which need tools made through the real service without a network.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

class ToolModelStandIn : public QObject {
public:
    explicit ToolModelStandIn(std::function<QJsonObject(const QString& words)> makeTool)
        : m_makeTool(std::move(makeTool))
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
                    const QByteArray lower = buffer->left(end).toLower();
                    const qsizetype at = lower.indexOf("content-length:");
                    const int length = lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QJsonArray messages = QJsonDocument::fromJson(buffer->mid(end + 4, length))["messages"].toArray();
                    const QJsonObject tool = m_makeTool(messages.last()["content"].toString());
                    const QByteArray body = QJsonDocument(QJsonObject{
                        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{
                            {"content", QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact))}}}}}}})
                                                .toJson(QJsonDocument::Compact);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    std::function<QJsonObject(const QString&)> m_makeTool;
    QTcpServer m_server;
};
