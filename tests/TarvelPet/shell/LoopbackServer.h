/*
 * Accepts connections on a port the system picks and gathers each socket's bytes until a request
 * is whole, its head and its counted body. The request is then logged and passed to `handler`,
 * whose response is written at once, or whose nullopt parks the socket for `answerHeld`. All of it
 * runs from signals on the event loop, so a test must spin that loop, as `waitFor` does, to see
 * anything arrive.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the services' tests: it records every request (method,
// path, headers, body) and answers through a handler, or holds the connection open until the test
// answers it (`hold`), so a request still under way can be observed.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <functional>
#include <optional>

struct LoopbackServer {
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    // nullopt: hold the connection until answerHeld().
    std::function<std::optional<Response>(const Request&)> handler = [](const Request&) {
        return std::optional<Response>(Response{404, {}, "text/plain"});
    };

    QTcpServer server;
    QList<Request> requests;
    // A socket deletes itself on disconnect, so an entry turns null when the client gives up
    // before its answer.
    QList<QPointer<QTcpSocket>> held;

    LoopbackServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // A request may arrive over several readyRead signals; the lambda keeps the buffer
                // alive between them.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    read(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }

    // Compares the whole request target, so `/a?b=1` does not count for `/a`.
    int count(const QString& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            n += r.path == path;
        return n;
    }

    // Answers the connections on hold.
    void answerHeld(const Response& response)
    {
        // The list is emptied first, so a second call answers none of these again.
        for (const QPointer<QTcpSocket>& socket : std::exchange(held, {}))
            if (socket)
                write(socket, response);
    }

    // Spins the event loop until `done` or a minute passed.
    static bool waitFor(const std::function<bool()>& done, int ms = 60000)
    {
        return QTest::qWaitFor(done, ms);
    }

private:
    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = QString::fromUtf8(first.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // With a 50-byte head and a length of 10, 64 bytes must be there, the blank line's 4
        // included; until then the next readyRead parses afresh.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        // Logged before the handler runs, so `count` called from inside it already includes this
        // request.
        requests << request;
        if (std::optional<Response> response = handler(request))
            write(socket, *response);
        else
            held << QPointer<QTcpSocket>(socket);
    }

    static void write(QTcpSocket* socket, const Response& response)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (response.status != 204) {
            head += "Content-Type: " + response.contentType + "\r\n";
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        socket->write(head + (response.status == 204 ? QByteArray() : response.body));
        socket->flush();
        // Closes only after the bytes still waiting have been written.
        socket->disconnectFromHost();
    }
};
