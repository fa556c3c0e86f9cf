// The local HTTP stand-in: it hands on a request only once the whole of it has arrived, however
// the bytes come in, with its method, target, head and body, and writes the answer back.
#include "LocalHttpStandIn.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Sends `pieces` one after the other, the stand-in reading each before the next comes, and
// collects the whole reply.
QByteArray standInExchange(quint16 port, const std::vector<QByteArray>& pieces)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "<no connection>";
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.flush();
        // On the loopback the piece is there once written: the stand-in reads it before the next.
        QCoreApplication::processEvents();
    }
    QByteArray reply;
    // A connection still open after the wait shows in the reply the test checks.
    (void)QTest::qWaitFor([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 60000);
    return reply + socket.readAll();
}

} // namespace

TEST(LocalHttpStandIn, AnswersTheWholeRequestHoweverItArrives)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;
        QByteArray method, path, query, body;
    };
    const QByteArray head = "POST /api/tools/make?kind=clock HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n";
    const Case cases[] = {
        {.name = "at once", .pieces = {head + "{\"a\":\"b c\"}"}, .method = "POST", .path = "/api/tools/make",
         .query = "kind=clock", .body = "{\"a\":\"b c\"}"},
        {.name = "the head, then the body in two parts", .pieces = {head, "{\"a\":", "\"b c\"}"}, .method = "POST",
         .path = "/api/tools/make", .query = "kind=clock", .body = "{\"a\":\"b c\"}"},
        {.name = "the head split, no body", .pieces = {"GET /api/sta", "tus HTTP/1.1\r\nHost: x\r\n", "\r\n"},
         .method = "GET", .path = "/api/status", .query = "", .body = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LocalHttpRequest> received;
        LocalHttpStandIn standIn([&](const LocalHttpRequest& request) {
            received.push_back(request);
            return LocalHttpAnswer{409, R"({"error":"busy"})"};
        });
        const QByteArray reply = standInExchange(standIn.port(), c.pieces);
        ASSERT_EQ(received.size(), 1u) << reply.toStdString();
        EXPECT_EQ(received[0].method, c.method);
        EXPECT_EQ(received[0].target.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(received[0].target.query(), QString::fromUtf8(c.query));
        EXPECT_EQ(received[0].body, c.body);
        EXPECT_TRUE(received[0].head.startsWith(c.method + ' ')) << received[0].head.toStdString();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 409 ")) << reply.toStdString();
        EXPECT_TRUE(reply.endsWith("\r\n\r\n{\"error\":\"busy\"}")) << reply.toStdString();
        EXPECT_TRUE(reply.contains("Content-Length: 16\r\n")) << reply.toStdString();
    }
}
