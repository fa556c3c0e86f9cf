#pragma once

// A picture fetched from a web address, for QML. It loads when its url is set and again whenever
// the url changes; a change abandons the running load. Only http and https addresses are fetched
// (the network layer would also read file:, qrc: and data: addresses, which a record from the
// backend must never reach); the reply must carry HTTP status 200, and the fetch is aborted as soon
// as the announced length or the bytes received pass maxBytes, so an oversized body is never held
// whole. The body is decoded on one worker thread through Raster's bounded checks into a thumbnail
// at most thumbnailSide pixels on its longer side; the phase changes on the main thread, and only
// when a load ends, so the previous picture stays up until then.
//
// The item draws the picture scaled to fill its square (the overflow cropped), clipped to a circle
// when `round` is set (the software renderer cannot clip to a circle, so the clip is painted here).
// In any phase but `Success` it draws nothing: the QML around it shows a placeholder by `phase`.
// Main thread.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;
class QThreadPool;
class QNetworkReply;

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

    // The one worker thread that waits for the decoder for pictures from the network, one at a time.
    static QThreadPool& decoder();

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
};
