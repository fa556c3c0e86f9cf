#pragma once

// A server on 127.0.0.1 that answers every request in one hostile way, for the tests of what a
// client does with such answers; it also records what it was sent.
//
//  - endless: "200 OK" with no Content-Length, then body bytes for as long as the client reads
//    them (written as the socket drains, so the server itself stays small);
//  - announced: the same, but announcing a Content-Length of `announced` bytes first;
//  - drip: "200 OK" with a Content-Length of a mebibyte, then one byte every `dripInterval`;
//  - redirect: `redirectStatus` with a Location of `target` (and the request's path after it);
//  - answer: `status` with `body`, as an ordinary server (a redirect target that records).
//
// `bytesSent()` counts the body bytes written to all clients; `requests()` holds each request's
// method, path and headers (names in lower case). HTTP/1.1, one request per connection. Main
// thread only.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <chrono>

class QTcpSocket;

class HostileServer : public QObject {
public:
    enum class Mode { endless, announced, drip, redirect, answer };

    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;
    };

    explicit HostileServer(Mode mode, QObject* parent = nullptr);
    ~HostileServer() override;

    // Settings; change them before the first request.
    qint64 announced = qint64(1) << 40;
    std::chrono::milliseconds dripInterval{50};
    int redirectStatus = 302;
    QUrl target;
    int status = 200;
    QByteArray body = "{}";

    // "http://127.0.0.1:<port>/" (the server listens from construction).
    QUrl baseURL() const;
    QUrl url(const QString& path) const { return baseURL().resolved(QUrl(path)); }

    const QList<Request>& requests() const { return m_requests; }
    qint64 bytesSent() const { return m_sent; }

private:
    void accept();
    void answer(QTcpSocket* socket, const Request& request);
    void feed(QTcpSocket* socket);

    Mode m_mode;
    QTcpServer m_server;
    QList<Request> m_requests;
    qint64 m_sent = 0;
};
