/*
 * Downloads a picture over HTTP, decodes it to a thumbnail on a worker pool and paints it in a Qt
 * Quick item. setUrl leads to load, which first abandons whatever was running; the reply's signals
 * then gather bytes in m_body until onFinished hands them to decodeIfWanted, and a continuation on
 * the item's own thread calls finish. Two counters guard against late results: the ticket keeps a
 * queued decode from starting, and m_generation makes the continuation ignore one that had already
 * started. The picture and the phase are set in finish alone.
 */
#include "RemoteImage.h"

#include "pictures/Raster.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent>

Q_LOGGING_CATEGORY(lcRemoteImage, "com.mivato.tarvel.ui.remoteimage")

RemoteImage::RemoteImage(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RemoteImage::~RemoteImage()
{
    abandon();
}

QThreadPool& RemoteImage::decoder()
{
    // Made on first use and not deleted here, so no pool destructor waits for running decodes at
    // exit. Idle threads end after 30 seconds.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(decoderThreads);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return *pool;
}

namespace {
std::atomic<int> started{0};
std::atomic<int> dropped{0};
} // namespace

std::function<bool()> DecodeTicket::next()
{
    // The raised counter value is the ticket: from 4 it becomes 5, and a later next or withdraw
    // makes it 6, so the answer for 5 turns false. The lambda shares ownership of the counter and
    // can still be asked after the item is gone.
    const quint64 mine = m_current->fetch_add(1) + 1;
    return [current = m_current, mine] { return current->load() == mine; };
}

int RemoteImage::decodesStarted()
{
    return started.load();
}

int RemoteImage::decodesDropped()
{
    return dropped.load();
}

QFuture<std::optional<QImage>> RemoteImage::decodeIfWanted(std::function<bool()> wanted, std::function<QImage()> work)
{
    return QtConcurrent::run(&decoder(), [wanted = std::move(wanted), work = std::move(work)]() -> std::optional<QImage> {
        // Asked once, when a thread takes the job up. A ticket withdrawn after this point lets the
        // work run to its end, and the caller has to discard the result.
        if (!wanted()) {
            dropped.fetch_add(1);
            return std::nullopt;
        }
        started.fetch_add(1);
        return work();
    });
}

QNetworkAccessManager& RemoteImage::network()
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    return *manager;
}

bool RemoteImage::isFetchable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QImage RemoteImage::decode(const QByteArray& bytes, int maxPixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return Raster::thumbnail(&buffer, maxPixelSize);
}

void RemoteImage::setUrl(const QUrl& url)
{
    // Setting the same address again does nothing, so it does not retry a failed load.
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    load();
}

void RemoteImage::setRound(bool round)
{
    if (round == m_round)
        return;
    m_round = round;
    emit roundChanged();
    update();
}

void RemoteImage::abandon()
{
    // Both counters move even when no reply is open: the download may be over while its decode is
    // still queued or running.
    ++m_generation;
    m_ticket.withdraw();
    if (m_reply) {
        // The member is cleared and the signals are cut before abort, because abort emits finished
        // at once and would otherwise enter onFinished from inside this call.
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_body.clear();
}

void RemoteImage::load()
{
    abandon();
    m_received = 0;
    if (m_url.isEmpty()) {
        finish(Phase::Empty);
        return;
    }
    if (!isFetchable(m_url)) {
        qCDebug(lcRemoteImage) << "not an http(s) address:" << m_url.scheme();
        finish(Phase::Failure);
        return;
    }
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setPriority(QNetworkRequest::HighPriority);
    request.setTransferTimeout(60'000);
    QNetworkReply* reply = network().get(request);
    reply->setReadBufferSize(readAhead);
    m_reply = reply;
    // The server need not announce a length; without one, the count in onReadyRead enforces the
    // limit.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid() && length.toLongLong() > maxBytes)
            finish(Phase::Failure);
    });
    connect(reply, &QNetworkReply::readyRead, this, &RemoteImage::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &RemoteImage::onFinished);
}

void RemoteImage::onReadyRead()
{
    if (!m_reply)
        return;
    // Never take more than one byte past the limit, however much the reply holds.
    const QByteArray chunk = m_reply->read(maxBytes + 1 - m_received);
    m_received += chunk.size();
    // Exactly maxBytes still passes; the one extra byte asked for tells a full body from an
    // oversized one.
    if (m_received > maxBytes) {
        finish(Phase::Failure);
        return;
    }
    m_body.append(chunk);
}

void RemoteImage::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Bytes may still be waiting in the reply when finished arrives, so they are read before the
    // body counts as complete.
    onReadyRead();
    if (!m_reply)
        return; // passed the limit
    // Cleared first, so that finish does not abort a reply that is already over. deleteLater
    // leaves the object readable for the checks below, where the address is tested again because
    // redirects may have changed it.
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200 || !isFetchable(reply->url())) {
        finish(Phase::Failure);
        return;
    }
    const quint64 generation = m_generation;
    QByteArray body = std::exchange(m_body, {});
    decodeIfWanted(m_ticket.next(), [body = std::move(body)] { return decode(body, thumbnailSide); })
        .then(this, [this, generation](const std::optional<QImage>& image) {
            if (generation != m_generation || !image)
                return; // a newer load took over
            if (image->isNull())
                finish(Phase::Failure);
            else
                finish(Phase::Success, *image);
        });
}

void RemoteImage::finish(Phase phase, QImage image)
{
    if (m_reply)
        abandon();
    else
        ++m_generation;
    // Picture and phase are both set before the signal, so a handler reads a matching pair. The
    // signal goes out even when the phase stays the same, because imageSize and bytesReceived
    // notify through it too.
    m_image = std::move(image);
    m_phase = phase;
    emit phaseChanged();
    update();
}

void RemoteImage::paint(QPainter* painter)
{
    if (m_phase != Phase::Success || m_image.isNull())
        return;
    const QRectF box = boundingRect();
    // Scale to fill: the picture's shorter side meets the box, the rest is cropped evenly.
    const double scale = std::max(box.width() / m_image.width(), box.height() / m_image.height());
    // A 1024 x 512 picture in a 100 x 100 box gets scale 0.195, the larger of 0.098 and 0.195; it
    // is drawn 200 x 100 and starts 50 to the left of the box.
    const QSizeF drawn(m_image.width() * scale, m_image.height() * scale);
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_round) {
        QPainterPath circle;
        circle.addEllipse(box);
        painter->setClipPath(circle);
    }
    painter->drawImage(target, m_image);
}

#include "moc_RemoteImage.cpp"
