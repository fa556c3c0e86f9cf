#pragma once

#include "base/AnalyticsClient.h"

#include <QObject>
#include <QSet>
#include <QTimer>

class Clock;
class QNetworkAccessManager;

// The app's analytics client. Every event is appended as one JSON line to a queue file in its
// folder ($XDG_CACHE_HOME/Tarvel/analytics/queue.jsonl, at most maxQueued events, the oldest
// dropped first), so events survive a crash or a quit, and the queue is posted in batches of at
// most batchSize: one gzip body {"api_key", "batch": [{event, properties, distinct_id, timestamp,
// uuid}, …]} to "<host>/batch/". A batch leaves the queue only when the service answers 2xx; a
// service that is down keeps it for the next try (every flushIntervalMs, and when the queue
// reaches batchSize).
//
// Opted out (kept as the file "opted-out" in the folder, so the choice outlives the process)
// nothing is queued and the queue is emptied. Screens are "$screen" events, identify a
// "$identify" event; the distinct id (anonymous until identify, fresh after reset) is kept in the
// file "distinct-id". With life-cycle capture on, "Application Opened" is recorded at setup and
// "Application Became Active" / "Application Backgrounded" as the app's state changes. With
// exception capture on, a terminate handler appends one "$exception" event to the queue file, with
// no network and nothing else, before the process ends. Main thread; the before-send hooks run here.
class QueuedAnalyticsClient final : public QObject, public AnalyticsClient {
    Q_OBJECT
public:
    static constexpr int maxQueued = 1000;
    static constexpr int batchSize = 50;
    static constexpr int flushIntervalMs = 30 * 1000;

    // The queue lives in `folder` (made when needed); `network` null: a manager of its own.
    QueuedAnalyticsClient(QString folder, const Clock& clock, QNetworkAccessManager* network = nullptr,
                          QObject* parent = nullptr);
    ~QueuedAnalyticsClient() override;

    // $XDG_CACHE_HOME/Tarvel/analytics.
    static QString defaultFolder();
    QString queueFile() const;

    void setup(const Configuration& configuration) override;
    void registerSuperProperties(const QVariantMap& properties) override;
    void capture(const QString& event, const QVariantMap& properties) override;
    void screen(const QString& name) override;
    void identify(const QString& distinctId, const QVariantMap& personProperties) override;
    void reset() override;
    void optIn() override;
    void optOut() override;

    bool optedOut() const;
    QString distinctId() const { return m_distinctId; }
    // The queued events, oldest first (each a JSON object as text).
    QList<QByteArray> queued() const;
    // Posts the oldest batch now, unless one is on its way, the queue is empty or there is no
    // key or host.
    void flush();

    // The body of a batch: JSON, gzip-compressed.
    static QByteArray gzip(const QByteArray& data);

signals:
    // A batch was answered: sent (2xx) or kept.
    void flushed(bool sent);

private:
    void enqueue(QByteArray line);
    void writeQueue(const QList<QByteArray>& lines);
    void setDistinctId(const QString& id);
    void applicationStateChanged(int state);
    void installTerminateHandler();

    QString m_folder;
    const Clock& m_clock;
    QNetworkAccessManager* m_network;
    Configuration m_configuration;
    QVariantMap m_superProperties;
    QString m_distinctId;
    QTimer m_flushTimer;
    int m_queuedCount = -1; // events in the queue file; -1 until first counted
    bool m_flushing = false;
    bool m_active = false;
};
