/*
 * Caps how much a network reply may deliver and aborts it when it moves too slowly. The reply's
 * signals drive everything: headers get an early size check, arriving bytes are counted and passed
 * to the sink or gathered in a body, and a timer compares progress between ticks. Each limit
 * breach goes through one stop routine, which records the reason in a flag and ends the transfer.
 */
#include "network/BoundedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <utility>

namespace {

// The most the reply buffers for us between two reads.
constexpr qint64 readBuffer = 1 << 20;

} // namespace

BoundedReply* BoundedReply::watch(QNetworkReply* reply, TransferLimits limits, Sink sink)
{
    return new BoundedReply(reply, limits, std::move(sink));
}

// The reply is the parent, so this object is destroyed along with it.
BoundedReply::BoundedReply(QNetworkReply* reply, TransferLimits limits, Sink sink)
    : QObject(reply), m_reply(reply), m_limits(limits), m_sink(std::move(sink))
{
    // Enough to see one byte past the cap, and never more than a mebibyte.
    m_reply->setReadBufferSize(m_limits.maxBytes < readBuffer ? std::max<qint64>(m_limits.maxBytes, 0) + 1 : readBuffer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::checkAnnounced);
    connect(m_reply, &QNetworkReply::readyRead, this, &BoundedReply::drain);
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { m_sent = sent; });
    // Connected before any awaiting caller: the last bytes are read before the caller resumes.
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        drain();
        m_done = true;
        m_pace.stop();
    });
    m_pace.setInterval(std::max<std::chrono::milliseconds>(m_limits.idle, std::chrono::milliseconds(1)));
    connect(&m_pace, &QTimer::timeout, this, &BoundedReply::checkPace);
    // A reply that has already finished will not emit its signals again, so its buffered bytes are
    // read here and the timer never starts.
    if (m_reply->isFinished()) {
        drain();
        m_done = true;
    } else {
        m_pace.start();
    }
}

QByteArray BoundedReply::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

void BoundedReply::checkAnnounced()
{
    if (m_done)
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 length = announced.toLongLong(&ok);
    if (announced.isValid() && ok && length > m_limits.maxBytes)
        stop(m_tooLarge);
    else if (ok && !m_sink && length > 0 && m_body.isEmpty())
        m_body.reserve(length);
}

void BoundedReply::drain()
{
    while (!m_done) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        // Checked before reading, so bytes past the cap never reach the sink or body. With a cap
        // of 100 and 90 received, 10 more pass and 11 stop the transfer.
        if (available > m_limits.maxBytes - m_received) {
            stop(m_tooLarge);
            return;
        }
        const QByteArray chunk = m_reply->read(available);
        m_received += chunk.size();
        if (!m_sink) {
            m_body += chunk;
        } else if (!m_sink(chunk)) {
            stop(m_sinkFailed);
            return;
        }
    }
}

void BoundedReply::checkPace()
{
    if (m_done)
        return;
    const qint64 moved = m_received + m_sent;
    // The interval is in milliseconds: a rate of 1000 over 5000 ms requires 5000 bytes, sent and
    // received together. At rate zero, one byte per interval is still required.
    const qint64 least = qint64(double(m_limits.minimumRate) * double(m_limits.idle.count()) / 1000.0);
    const bool slow = moved - m_movedAtLastLook < std::max<qint64>(least, 1);
    m_movedAtLastLook = moved;
    if (slow)
        stop(m_stalled);
}

void BoundedReply::stop(bool& reason)
{
    // Reason and done flag are set before the abort, because it can emit finished synchronously
    // and re-enter the drain.
    reason = true;
    m_done = true;
    m_pace.stop();
    m_body.clear();
    // Last: the caller awaiting the reply may resume (and end) inside this call.
    m_reply->abort();
}
