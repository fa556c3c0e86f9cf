/*
 * Runs RemoteImage against HTTP servers on the loopback address and checks which addresses yield a
 * picture, how many bytes a load reads, and what shows while addresses change. Services holds both
 * servers: the routed one gives ordinary answers, and EndlessServer writes its reply by hand to
 * leave out the length. Servers and tests share one thread, so a request is answered only while a
 * qWaitFor or qWait runs the event loop. The last test goes below the loads to the shared decoder
 * pool, blocking its threads with semaphores to see which queued decodes run.
 */
#include "ui/RemoteImage.h"

#include "TempFolder.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QTcpServer>
#include <QSemaphore>
#include <QTcpSocket>
#include <QtConcurrent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The fill matters because a new QImage holds uninitialised pixels.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// 11 * 1,048,576 = 11,534,336 bytes, which must stay above RemoteImage::maxBytes for the oversize
// cases to mean anything.
constexpr qint64 elevenMiB = 11 * 1024 * 1024;

// An 11 MiB body that starts like a PNG, sent with no Content-Length so only the bytes received
// can tell its size; counts what it managed to hand to the connection.
struct EndlessServer {
    QTcpServer server;
    QString base;

    EndlessServer()
    {
        // Port 0 lets the system pick a free port, so the address can only be built after listen.
        server.listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // A socket may signal readyRead more than once; the property keeps the reply
                    // from being written twice.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    QByteArray body = pngBytes(picture(8, 8));
                    // Zeros after a complete 8 by 8 PNG keep its signature at the front, so the
                    // size and not the content is what should end the load.
                    body.resize(elevenMiB, '\0');
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
                    socket->write(body);
                    // The connection closes only after the queued bytes are written, and with no
                    // Content-Length that close is what marks the end of the body.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

struct Services {
    QHttpServer server;
    QString base;
    EndlessServer endless;

    Services()
    {
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        server.route("/wide.png", [] { return QHttpServerResponse("image/png", pngBytes(picture(2000, 1000))); });
        server.route("/small.png", [] { return QHttpServerResponse("image/png", pngBytes(picture(30, 20))); });
        server.route("/missing.png", [] {
            // A picture in the body: only the status may turn it away.
            return QHttpServerResponse("image/png", pngBytes(picture(30, 20)),
                                       QHttpServerResponder::StatusCode::NotFound);
        });
        server.route("/text", [] { return QHttpServerResponse("text/plain", QByteArray("not a picture")); });
        // The same padded PNG as EndlessServer sends, but QHttpServerResponse knows its whole
        // body, so the size is announced in the header before any of it is read.
        server.route("/announced", [] {
            QByteArray body = pngBytes(picture(8, 8));
            body.resize(elevenMiB, '\0');
            return QHttpServerResponse("image/png", body);
        });
    }
};

QByteArray dataUrl(const QByteArray& bytes)
{
    return "data:image/png;base64," + bytes.toBase64();
}

// One address and what its load must end in. The address is a function because the ports and the
// folder exist only once the test runs; the defaults suit a failure, which leaves no picture and
// reads no more than the limit.
struct LoadCase {
    const char* name;
    std::function<QString(const Services&, const TempFolder&)> url;
    RemoteImage::Phase phase;
    QSize size = QSize(0, 0);
    qint64 atMostRead = RemoteImage::maxBytes;
    qint64 atLeastRead = 0;
};

} // namespace

TEST(RemoteImage, loadsOnlyBoundedHttpPicturesWithStatus200)
{
    Services services;
    TempFolder folder;
    // A real picture on disk, so the file: case cannot fail merely because nothing is there.
    const QString localPng = folder.write("local.png", pngBytes(picture(30, 20)));
    const LoadCase cases[] = {
        {.name = "200 picture, thumbnailed to 1024",
         .url = [](auto& s, auto&) { return s.base + "/wide.png"; },
         .phase = RemoteImage::Phase::Success,
         .size = QSize(1024, 512)},
        {.name = "200 small picture, never enlarged",
         .url = [](auto& s, auto&) { return s.base + "/small.png"; },
         .phase = RemoteImage::Phase::Success,
         .size = QSize(30, 20)},
        {.name = "404 with a picture body",
         .url = [](auto& s, auto&) { return s.base + "/missing.png"; },
         .phase = RemoteImage::Phase::Failure},
        {.name = "200 that is no picture",
         .url = [](auto& s, auto&) { return s.base + "/text"; },
         .phase = RemoteImage::Phase::Failure},
        {.name = "refused connection",
         .url = [](auto&, auto&) { return QStringLiteral("http://127.0.0.1:1/a.png"); },
         .phase = RemoteImage::Phase::Failure},
        {.name = "11 MiB announced by Content-Length",
         .url = [](auto& s, auto&) { return s.base + "/announced"; },
         .phase = RemoteImage::Phase::Failure,
         .atMostRead = 0}, // turned away by its header
        {.name = "11 MiB without a length, cut short past 10 MiB",
         .url = [](auto& s, auto&) { return s.endless.base + "/endless.png"; },
         .phase = RemoteImage::Phase::Failure,
         .atMostRead = RemoteImage::maxBytes + 1,
         .atLeastRead = RemoteImage::maxBytes + 1},
        {.name = "file: address of a real picture",
         .url = [localPng](auto&, auto&) { return QUrl::fromLocalFile(localPng).toString(); },
         .phase = RemoteImage::Phase::Failure,
         .atMostRead = 0},
        {.name = "data: address of a real picture",
         .url = [](auto&, auto&) { return QString::fromLatin1(dataUrl(pngBytes(picture(30, 20)))); },
         .phase = RemoteImage::Phase::Failure,
         .atMostRead = 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteImage image;
        image.setUrl(QUrl(c.url(services, folder)));
        // A fresh image starts Empty, so the first other phase is the outcome of this load. The
        // wide picture, for example, goes from 2000 by 1000 to 1024 by 512, a factor of 0.512 on
        // both sides.
        ASSERT_TRUE(QTest::qWaitFor([&] { return image.phase() != RemoteImage::Phase::Empty; }, 60000));
        EXPECT_EQ(image.phase(), c.phase);
        EXPECT_EQ(image.imageSize(), c.size);
        EXPECT_LE(image.bytesReceived(), c.atMostRead);
        // Together with the upper bound this pins an exact count where both are equal: the body
        // without a length must stop at maxBytes + 1, the first byte that proves it too long.
        EXPECT_GE(image.bytesReceived(), c.atLeastRead);
    }
}

TEST(RemoteImage, keepsThePreviousPictureUntilTheNextLoadEndsAndClearsWithoutAddress)
{
    Services services;
    RemoteImage image;
    image.setUrl(QUrl(services.base + "/small.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.phase() == RemoteImage::Phase::Success; }, 60000));

    image.setUrl(QUrl(services.base + "/wide.png"));
    // No event loop has run since setUrl, so the server cannot have answered yet and these two
    // checks do not race with the new load.
    EXPECT_EQ(image.phase(), RemoteImage::Phase::Success);
    EXPECT_EQ(image.imageSize(), QSize(30, 20)); // still the old one while the new one loads
    // The phase is Success before and after the change, so only the size can tell that the new
    // picture came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.imageSize() == QSize(1024, 512); }, 60000));

    image.setUrl(QUrl());
    // Checked without waiting: an empty address must clear the picture within setUrl itself.
    EXPECT_EQ(image.phase(), RemoteImage::Phase::Empty);
    EXPECT_TRUE(image.imageSize().isEmpty());
}

TEST(RemoteImage, aNewAddressAbandonsTheRunningLoad)
{
    Services services;
    RemoteImage image;
    image.setUrl(QUrl(services.endless.base + "/endless.png"));
    // Set before the event loop runs, so the first load is replaced before its server could
    // answer. Were it still alive, its oversize body would end in Failure.
    image.setUrl(QUrl(services.base + "/small.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.phase() != RemoteImage::Phase::Empty; }, 60000));
    EXPECT_EQ(image.phase(), RemoteImage::Phase::Success);
    // The abandoned fetch never reports into the new one.
    QTest::qWait(200);
    EXPECT_EQ(image.phase(), RemoteImage::Phase::Success);
    EXPECT_EQ(image.imageSize(), QSize(30, 20));
}

// Pictures from the network wait for the decoder on a few threads: while all but one of them are
// held by slow pictures, a good one still comes; and a decode whose item went (or moved on to
// another address) before a thread came to it is never run.
TEST(RemoteImage, slowDecodesHoldUpOnlyTheirOwnThreadsAndWithdrawnOnesAreDropped)
{
    // With fewer than two threads, holding all but one would hold none, and the first half would
    // prove nothing.
    ASSERT_GE(RemoteImage::decoderThreads, 2);
    Services services;
    // Both start at zero: each blocker adds to held once it runs, then sleeps until release has a
    // permit for it.
    QSemaphore held, release;
    const auto hold = [&](int threads) {
        for (int i = 0; i < threads; ++i)
            (void)QtConcurrent::run(&RemoteImage::decoder(), [&] {
                held.release();
                release.acquire();
            });
        // Waits until the blockers are running and not just queued, so that many threads are truly
        // taken.
        ASSERT_TRUE(held.tryAcquire(threads, 60000));
    };

    hold(RemoteImage::decoderThreads - 1);
    {
        RemoteImage image;
        image.setUrl(QUrl(services.base + "/small.png"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return image.phase() != RemoteImage::Phase::Empty; }, 60000));
        EXPECT_EQ(image.phase(), RemoteImage::Phase::Success);
    }
    hold(1); // every thread held now

    // The counters are static and carry over from earlier loads, so only their growth from here is
    // compared.
    const int started = RemoteImage::decodesStarted();
    const int dropped = RemoteImage::decodesDropped();
    std::atomic<int> ran{0};
    std::vector<QFuture<std::optional<QImage>>> futures;
    // Declared outside the block below so that it outlives it, and its latest decode stays wanted.
    DecodeTicket kept;
    {
        // These tickets are destroyed at the end of the block, while their decodes still wait
        // behind the held threads.
        std::vector<std::unique_ptr<DecodeTicket>> gone;
        for (int i = 0; i < 10; ++i) {
            gone.push_back(std::make_unique<DecodeTicket>());
            futures.push_back(RemoteImage::decodeIfWanted(gone.back()->next(), [&ran] {
                ++ran;
                return picture(4, 4);
            }));
        }
        // One moves on to another picture: its first decode is withdrawn, its second stays.
        futures.push_back(RemoteImage::decodeIfWanted(kept.next(), [&ran] {
            ++ran;
            return picture(4, 4);
        }));
        // This second next() withdraws the 4 by 4 decode queued just before; the 6 by 6 size tells
        // the two apart in the result.
        futures.push_back(RemoteImage::decodeIfWanted(kept.next(), [&ran] {
            ++ran;
            return picture(6, 6);
        }));
    } // the ten items go
    // One permit for each blocker: decoderThreads - 1 from the first hold and 1 from the second.
    release.release(RemoteImage::decoderThreads);
    for (auto& future : futures)
        future.waitForFinished();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(RemoteImage::decodesStarted() - started, 1);
    // Ten from the destroyed tickets and one from the ticket that moved on; with the single decode
    // that ran, that accounts for the 12 futures.
    EXPECT_EQ(RemoteImage::decodesDropped() - dropped, 11);
    ASSERT_TRUE(futures.back().result());
    EXPECT_EQ(futures.back().result()->size(), QSize(6, 6));
}
