#pragma once

// A picture fetched from a web address, for QML. It loads when its url is set and again whenever
// the url changes; a change abandons the running load. Only http and https addresses are fetched
// (the network layer would also read file:, qrc: and data: addresses, which a record from the
// backend must never reach); the reply must carry HTTP status 200, and the fetch is aborted as soon
// as the announced length or the bytes received pass maxBytes, so an oversized body is never held
// whole. The body is decoded on a few worker threads through Raster's bounded checks into a
// thumbnail at most thumbnailSide pixels on its longer side (dropped unstarted when the load was
// abandoned or the item went meanwhile); the phase changes on the main thread, and only
// when a load ends, so the previous picture stays up until then.
//
// The item draws the picture scaled to fill its square (the overflow cropped), clipped to a circle
// when `round` is set (the software renderer cannot clip to a circle, so the clip is painted here).
// In any phase but `Success` it draws nothing: the QML around it shows a placeholder by `phase`.
// Main thread.

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QThreadPool;
class QNetworkReply;

// Whether a decode an item asked for is still wanted when a worker comes to it. The item asks for
// a ticket with each decode and withdraws it when it moves on to another picture or goes; a worker
// runs no decode whose ticket was withdrawn before it started. Tickets are checked on any thread.
class DecodeTicket {
public:
    DecodeTicket() : m_current(std::make_shared<std::atomic<quint64>>(0)) {}
    ~DecodeTicket() { withdraw(); }
    DecodeTicket(const DecodeTicket&) = delete;
    DecodeTicket& operator=(const DecodeTicket&) = delete;
    // A new ticket: the earlier ones are withdrawn. The answer tells whether it still holds.
    std::function<bool()> next();
    void withdraw() { m_current->fetch_add(1); }

private:
    std::shared_ptr<std::atomic<quint64>> m_current;
};

class RemoteImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    // Empty until a load ends; then Success or Failure of the latest load.
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // Clip the drawn picture to the circle inscribed in the item.
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged)
    // The decoded picture's size in pixels (empty unless Success).
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY phaseChanged)
    // Body bytes taken from the latest reply so far: never more than maxBytes + 1.
    Q_PROPERTY(qint64 bytesReceived READ bytesReceived NOTIFY phaseChanged)

public:
    enum class Phase { Empty, Success, Failure };
    Q_ENUM(Phase)

    static constexpr qint64 maxBytes = 10 * 1024 * 1024;
    static constexpr int thumbnailSide = 1024;
    // What the network layer may buffer ahead of our reading while the connection lasts.
    static constexpr qint64 readAhead = 256 * 1024;

    explicit RemoteImage(QQuickItem* parent = nullptr);
    ~RemoteImage() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    Phase phase() const { return m_phase; }
    bool round() const { return m_round; }
    void setRound(bool round);
    QSize imageSize() const { return m_image.size(); }
    qint64 bytesReceived() const { return m_received; }
    QImage image() const { return m_image; }

    // Whether an address may be fetched at all: http or https with a host.
    static bool isFetchable(const QUrl& url);
    // The bounded thumbnail of encoded picture bytes; a null image when they are not a picture
    // within Raster's limits. Any thread.
    static QImage decode(const QByteArray& bytes, int maxPixelSize);

    // The process's fetcher for these pictures (ordinary HTTP caching applies; main thread).
    static QNetworkAccessManager& network();

    // The few worker threads (decoderThreads) that wait for the decoder for pictures from the
    // network and the More Apps icons, so that a slow picture holds up no more than its own thread.
    static constexpr int decoderThreads = 3;
    static QThreadPool& decoder();
    // How many decodes the workers have started, and how many they dropped unstarted because their
    // item had moved on or gone (for tests).
    static int decodesStarted();
    static int decodesDropped();
    // Runs `work` on the decoder's threads unless `wanted` says no when a thread comes to it;
    // nothing (no image, not even a null one) when it was dropped.
    static QFuture<std::optional<QImage>> decodeIfWanted(std::function<bool()> wanted, std::function<QImage()> work);

    void paint(QPainter* painter) override;

signals:
    void urlChanged();
    void phaseChanged();
    void roundChanged();

private:
    void load();
    void onReadyRead();
    void onFinished();
    void finish(Phase phase, QImage image = {});
    void abandon();

    QUrl m_url;
    Phase m_phase = Phase::Empty;
    bool m_round = false;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    qint64 m_received = 0;
    quint64 m_generation = 0;
    DecodeTicket m_ticket;
};
