#pragma once

// The generation side of the fake backend: pet registration ("register_pet"), the status of
// generation steps ("generate/status") and training jobs ("generate/job", "generate/finish",
// "generate/quote", "generate/train"), installed on a FakeCloud by the generation tests.
//
// Registration answers a new id and code for every call ("cloud-pet-<n>", "CODE<n>"), so a
// second registration of one pet shows as a second identity. Each step answers the replies a
// test scripts for it, one per status request; the last one repeats. An unscripted step is
// pending. Training opens a new job ("job-<n>") and keeps it as the backend does: "open", with
// the packs it was asked for and the steps started in it ("generate/step" adds each, with the
// status its last status request answered, else "submitted"); "generate/finish" ends it with the
// status it is sent. "generate/job" answers the jobs kept (a test may set one), an unknown id as
// "not_found"; a quote as set (by default one pose to make). A started step answers a new step
// id ("step-<n>") and takes the status replies `stepScript` gives it. What was sent is in the FakeCloud's request log.
//
// Results are served over https on 127.0.0.1 once `serveResults` has made a certificate
// authority and a server certificate for that address (with the openssl program) and started
// listening; a client trusts them by adding `authority()` to its TLS configuration. Main thread
// only.

#include "FakeCloud.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <deque>
#include <memory>
#include <vector>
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
    // A registered pet's card as the backend keeps it ({id, code, name, species, sex}); none for
    // an id it never gave out.
    std::optional<QJsonObject> registeredPet(const QString& id) const;

    // "generate/job" replies by job id: the jobs training opened, and any a test sets.
    std::map<QString, QJsonObject> jobs;
    // The "generate/quote" reply.
    QJsonObject quote{{"plan", QJsonObject{{"poses", QJsonArray{QJsonObject{{"name", "stand"}}}}, {"moves", QJsonArray{}}}}};
    int trained() const { return m_trained; }

    // ---- started steps ----

    // The status replies of a step started now, from its id and the request's body; none: the
    // step stays pending.
    std::function<std::deque<QJsonObject>(const QString& stepId, const QJsonObject& body)> stepScript;
    // The bodies of the "generate/step" requests, in order.
    const std::vector<QJsonObject>& startedSteps() const { return m_started; }

    // ---- results over https ----

    // Makes the certificates in `folder` and listens on 127.0.0.1; false when either fails.
    bool serveResults(const QString& folder);
    // The authority that signed the server's certificate.
    const QSslCertificate& authority() const { return m_authority; }
    // Where a result of that name is served: "https://127.0.0.1:<port>/results/<name>".
    QUrl resultURL(const QString& name) const;
    // Serves `bytes` under `name` with `status` (replacing what was there).
    void putResult(const QString& name, QByteArray bytes, int status = 200);
    // The result requests answered so far, by name, and the header names each one carried.
    const QStringList& resultRequests() const { return m_resultRequests; }
    const std::vector<QList<QByteArray>>& resultHeaders() const { return m_resultHeaders; }
    // A succeeded status reply pointing at the named result.
    QJsonObject succeeded(const QString& name) const;
    // Called with each result request's name before it is answered.
    std::function<void(const QString& name)> onResult;

    // ---- look drawings ("generate/look") ----

    // Each new request key is answered step "look-<n>" in job "look-job-<n>" for the pet
    // "cloud-look-<n>" (code "LOOK<n>"); a key seen before gets its first answer again, as the
    // service draws one picture a key. How many look requests came in:
    int lookRequests() const { return m_lookRequests; }

private:
    void installLook();
    int m_lookRequests = 0;
    std::map<QString, QJsonObject> m_lookReplies;

    // A step's status as its last status request answered it, in the job it was started in.
    void noteStepStatus(const QString& stepId, const QString& status);
    int m_trained = 0;
    int m_nextStep = 0;
    std::vector<QJsonObject> m_started;
    std::unique_ptr<QHttpServer> m_results;
    quint16 m_resultsPort = 0;
    QSslCertificate m_authority;
    std::map<QString, std::pair<QByteArray, int>> m_served;
    QStringList m_resultRequests;
    std::vector<QList<QByteArray>> m_resultHeaders;
    FakeCloud& m_cloud;
    int m_registered = 0;
    std::map<QString, QJsonObject> m_registeredPets;
    std::map<QString, std::deque<QJsonObject>> m_statuses;
};
