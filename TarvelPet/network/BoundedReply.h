#pragma once

// Reading an HTTP reply within limits: a cap on its body and a floor under its pace.
//
// Replies from servers we do not control (the backend, the generation service's results, the
// texture services' listings) are read through a BoundedReply, so that no answer can fill the
// memory or the disk, nor hold its caller forever:
//  - size: a Content-Length over the cap is refused as soon as the headers are in; without one
//    (or with a false one) the body is counted as it arrives and the transfer is aborted once it
//    would pass the cap. The count is of the bytes the reply hands over, after any decompression.
//  - pace: once per idle span the watch looks at how many bytes moved (sent and received
//    together) since its last look. Fewer than `minimumRate` bytes a second over the whole span
//    aborts the transfer as stalled: a silent server (no byte at all) and a drip-fed one (a byte
//    now and then, which keeps an ordinary inactivity timer from ever firing) end the same way.
//    A transfer that finishes within its first span is never looked at.
//
// The body either collects in memory (`takeBody`) or goes chunk by chunk to a sink (a file). The
// reply's own read buffer is kept small, so that a fast sender waits for us instead of filling
// memory. After the reply has finished, `tooLarge()` and `stalled()` tell why it was aborted; the
// reply itself then reports an aborted transfer (OperationCanceledError).
//
// A BoundedReply is a child of its reply and goes with it. Make it right after sending, before the
// event loop turns. An abort finishes the reply at once, so whoever awaits it may resume inside
// the watch; the watch touches nothing of its own after aborting. Main thread (the reply's
// thread) only.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QNetworkReply;

// What one transfer may take.
struct TransferLimits {
    // The most body bytes accepted.
    qint64 maxBytes = 0;
    // The span over which the pace is judged.
    std::chrono::milliseconds idle{60000};
    // The least pace, in bytes a second averaged over one span, that counts as moving.
    qint64 minimumRate = defaultMinimumRate;

    // 1 KiB a second: far below any working connection, far above a drip.
    static constexpr qint64 defaultMinimumRate = 1024;
};

class BoundedReply : public QObject {
public:
    // Receives each chunk of the body as it arrives; false stops the transfer (a write failed).
    using Sink = std::function<bool(const QByteArray&)>;

    // Watches `reply` from now on. Without a sink the body collects in memory.
    static BoundedReply* watch(QNetworkReply* reply, TransferLimits limits, Sink sink = {});

    // The body was (or was announced) larger than the cap.
    bool tooLarge() const { return m_tooLarge; }
    // The transfer moved too little in one idle span.
    bool stalled() const { return m_stalled; }
    // The sink refused a chunk.
    bool sinkFailed() const { return m_sinkFailed; }
    // Body bytes received so far.
    qint64 received() const { return m_received; }
    // The body collected so far (without a sink); empty afterwards.
    QByteArray takeBody();

    // Reads whatever the reply still holds (done by itself when the reply finishes).
    void drain();

private:
    BoundedReply(QNetworkReply* reply, TransferLimits limits, Sink sink);
    void checkAnnounced();
    void checkPace();
    // Stops reading, notes why, and aborts the reply. Nothing of `this` may be touched after it.
    void stop(bool& reason);

    QNetworkReply* m_reply;
    TransferLimits m_limits;
    Sink m_sink;
    QByteArray m_body;
    QTimer m_pace;
    qint64 m_received = 0;
    qint64 m_sent = 0;
    qint64 m_movedAtLastLook = 0;
    bool m_done = false;
    bool m_tooLarge = false;
    bool m_stalled = false;
    bool m_sinkFailed = false;
};
