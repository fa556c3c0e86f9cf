#pragma once

// The generation side of the fake backend: pet registration ("register_pet"), the status of
// generation steps ("generate/status") and training jobs ("generate/job", "generate/finish",
// "generate/quote", "generate/train"), installed on a FakeCloud by the generation tests.
//
// Registration answers a new id and code for every call ("cloud-pet-<n>", "CODE<n>"), so a
// second registration of one pet shows as a second identity. Each step answers the replies a
// test scripts for it, one per status request; the last one repeats. An unscripted step is
// pending. A job is answered as a test sets it (an unknown id is "not_found"); a quote as set
// (by default one pose to make); training answers a new job id ("job-<n>"). What was sent is in
// the FakeCloud's request log. Main thread only.

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>

class FakeGenerationBackend : public QObject {
    Q_OBJECT
public:
    explicit FakeGenerationBackend(FakeCloud& cloud, QObject* parent = nullptr);

    // Registers the procedure and the function on the fake.
    void install();

    // The status replies of a step, in order.
    void scriptStatus(const QString& stepId, std::deque<QJsonObject> replies);
    // Called with each status request's step id before it is answered (tests move their clocks).
    std::function<void(const QString& stepId)> onStatus;

    int registrations() const { return m_registered; }

    // "generate/job" replies by job id.
    std::map<QString, QJsonObject> jobs;
    // The "generate/quote" reply.
    QJsonObject quote{{"plan", QJsonObject{{"poses", QJsonArray{QJsonObject{{"name", "stand"}}}}, {"moves", QJsonArray{}}}}};
    int trained() const { return m_trained; }

private:
    int m_trained = 0;
    FakeCloud& m_cloud;
    int m_registered = 0;
    std::map<QString, std::deque<QJsonObject>> m_statuses;
};
