/*
 * Plays the generation service for tests: it hooks JSON handlers into a FakeCloud and serves
 * result bytes from a TLS server of its own. The handlers share maps kept in this object: a step
 * started in a known job is appended to that job's list, and later status requests write the
 * scripted status they answered back into it, so a job reply reflects what the client has polled.
 * The handlers capture `this`, so the object must be alive whenever the cloud calls one of them.
 * Result URLs contain the port that serveResults() obtains, so it has to succeed before they are
 * made.
 */
#include "FakeGenerationBackend.h"

#include <QFile>
#include <QJsonArray>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QSslKey>

// The cloud is held by reference and not owned; no handler is registered on it until install()
// runs.
FakeGenerationBackend::FakeGenerationBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

namespace {

// Runs in `folder`, so the arguments can name files without a path, and blocks for up to 30
// seconds. A program that cannot be started ends in the same false as one that fails, because
// waitForFinished() returns false for it too.
bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // openssl writes its diagnostics to stderr; merging the channels puts them into the warning
    // below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qUtf8Printable(arguments.join(u' ')), process.readAll().constData());
        return false;
    }
    return true;
}

// An unreadable file gives empty bytes, which parse to an empty certificate list or a null key, so
// serveResults() catches it in its one check after parsing.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each openssl run needs files of the one before: first a self-signed authority, then a server key
// with its signing request, then the server certificate signed by that authority. The first
// failure ends the chain, before any server exists.
bool FakeGenerationBackend::serveResults(const QString& folder)
{
    // Shared by both key-making runs. "-nodes" leaves the keys unencrypted, so openssl asks for no
    // passphrase and QSslKey can read the file without one.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The signing run reads its extensions from this file. Clients compare a numeric host with the
    // IP entries of subjectAltName, so the common name alone would not do.
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") < 0)
        return false;
    // Closing flushes the buffered text; openssl is another process and could otherwise read an
    // empty file.
    extensions.close();
    if (!openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                             + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                           QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=Fake results authority")})
        || !openssl(folder, QStringList{QStringLiteral("req")} + ec
                                + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                              QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                              QStringLiteral("/CN=127.0.0.1")})
        || !openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                             QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                             QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                             QStringLiteral("server.pem")}))
        return false;
    const QList<QSslCertificate> authority = QSslCertificate::fromData(fileBytes(folder + QStringLiteral("/ca.pem")));
    const QList<QSslCertificate> server = QSslCertificate::fromData(fileBytes(folder + QStringLiteral("/server.pem")));
    // QSslKey has to be told the algorithm, which must match the "ec" keys requested above.
    const QSslKey key(fileBytes(folder + QStringLiteral("/server.key")), QSsl::Ec);
    if (authority.isEmpty() || server.isEmpty() || key.isNull())
        return false;
    m_authority = authority.front();

    m_results = std::make_unique<QHttpServer>();
    // `<arg>` takes one path segment as the name. The request is logged and onResult called before
    // the lookup, so the callback can still put or replace the very result this request will get.
    m_results->route(QStringLiteral("/results/<arg>"), [this](const QString& name, const QHttpServerRequest& request) {
        m_resultRequests << name;
        if (onResult)
            onResult(name);
        QList<QByteArray> headers;
        for (const auto& header : request.headers())
            headers << header.first.toLower();
        // Added after onResult, so inside the callback this list is one entry shorter than the
        // list of names; afterwards entries at the same index belong together.
        m_resultHeaders.push_back(headers);
        // A name nobody has put gets 404, yet it has already been logged as a request.
        const auto found = m_served.find(name);
        if (found == m_served.end())
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), found->second.first,
                                   QHttpServerResponse::StatusCode(found->second.second));
    });
    // TLS is set up before listening, so the port never answers plain HTTP. Port 0 lets the system
    // choose a free one, and listen() returns 0 on failure, which is what the result is tested
    // for.
    m_results->sslSetup(server.front(), key);
    m_resultsPort = m_results->listen(QHostAddress::LocalHost, 0);
    return m_resultsPort != 0;
}

// Until serveResults() has succeeded the port in the URL is 0. `name` must be a single path
// segment, or the route will not match it.
QUrl FakeGenerationBackend::resultURL(const QString& name) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/results/%2").arg(m_resultsPort).arg(name));
}

// May be called before or after serveResults(), since the map is read anew for each request.
void FakeGenerationBackend::putResult(const QString& name, QByteArray bytes, int status)
{
    m_served[name] = {std::move(bytes), status};
}

// Meant as an entry for scriptStatus(); the URL is fixed at the time of this call, so the server
// must be listening by then.
QJsonObject FakeGenerationBackend::succeeded(const QString& name) const
{
    return QJsonObject{{QStringLiteral("status"), QStringLiteral("succeeded")},
                       {QStringLiteral("url"), resultURL(name).toString()}};
}

// The handlers read the hooks, `jobs` and `quote` when a request comes in, so a test may change
// these after installing.
void FakeGenerationBackend::install()
{
    m_cloud.addRPC(QStringLiteral("register_pet"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        if (!request.json()[QStringLiteral("p_pet")].isObject())
            throw FakeCloud::Failure{400, QStringLiteral("PGRST100")};
        // Counted only after the body was accepted, so a refused request uses up no number. The
        // first pet gets "cloud-pet-1" and "CODE1".
        const int n = ++m_registered;
        const QJsonObject pet = request.json()[QStringLiteral("p_pet")].toObject();
        const QString id = QStringLiteral("cloud-pet-%1").arg(n);
        const QString code = QStringLiteral("CODE%1").arg(n);
        QJsonObject card{{QStringLiteral("id"), id}, {QStringLiteral("code"), code},
                         {QStringLiteral("name"), pet[QStringLiteral("name")].toString()}};
        // A detail that is missing or not a string is left out of the card, not stored as null.
        for (const char* key : {"species", "sex"})
            if (pet[QLatin1String(key)].isString())
                card[QLatin1String(key)] = pet[QLatin1String(key)];
        m_registeredPets[id] = card;
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("code"), code}});
    });
    m_cloud.addFunction(QStringLiteral("generate/status"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QString step = request.json()[QStringLiteral("step_id")].toString();
        // Called before the lookup, so the callback can script the reply to this same request.
        if (onStatus)
            onStatus(step);
        auto found = m_statuses.find(step);
        // This answer is not noted in the job, whose step therefore stays "submitted".
        if (found == m_statuses.end() || found->second.empty())
            return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}});
        QJsonObject reply = found->second.front();
        // The last reply is never removed. With "pending" and "succeeded" scripted, the first
        // request pops "pending", and the second and later ones all get "succeeded".
        if (found->second.size() > 1)
            found->second.pop_front();
        noteStepStatus(step, reply[QStringLiteral("status")].toString());
        return FakeCloud::Reply::json(reply);
    });
    m_cloud.addFunction(QStringLiteral("generate/step"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QJsonObject body = request.json();
        if (body[QStringLiteral("job_id")].toString().isEmpty())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        m_started.push_back(body);
        const QString id = QStringLiteral("step-%1").arg(++m_nextStep);
        // An unknown job is no error: the step is still logged, numbered and scripted, but no job
        // lists it.
        const auto job = jobs.find(body[QStringLiteral("job_id")].toString());
        if (job != jobs.end()) {
            // toArray() returns a copy, so the extended array has to be stored back into the job.
            QJsonArray steps = job->second[QStringLiteral("steps")].toArray();
            steps.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("kind"), body[QStringLiteral("kind")]},
                                     {QStringLiteral("name"), body[QStringLiteral("name")]},
                                     {QStringLiteral("status"), QStringLiteral("submitted")}});
            job->second[QStringLiteral("steps")] = steps;
        }
        // An empty script leaves the step without replies, so it answers "pending".
        if (stepScript)
            scriptStatus(id, stepScript(id, body));
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("step_id"), id}});
    });
    m_cloud.addFunction(QStringLiteral("generate/job"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        auto found = jobs.find(request.json()[QStringLiteral("job_id")].toString());
        if (found == jobs.end())
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        return FakeCloud::Reply::json(found->second);
    });
    m_cloud.addFunction(QStringLiteral("generate/finish"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const auto found = jobs.find(request.json()[QStringLiteral("job_id")].toString());
        // An unknown job changes nothing and is answered "ok" as well.
        if (found != jobs.end())
            found->second[QStringLiteral("status")] = request.json()[QStringLiteral("status")];
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
    m_cloud.addFunction(QStringLiteral("generate/quote"), [this](const FakeCloud::Request&, const FakeCloud::Caller&) {
        return FakeCloud::Reply::json(quote);
    });
    m_cloud.addFunction(QStringLiteral("generate/train"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        const QString id = QStringLiteral("job-%1").arg(++m_trained);
        // Replaces a job a test has stored under the same id, such as "job-1" before the first
        // training.
        jobs[id] = QJsonObject{{QStringLiteral("status"), QStringLiteral("open")},
                               {QStringLiteral("request"),
                                QJsonObject{{QStringLiteral("packs"), request.json()[QStringLiteral("packs")]}}},
                               {QStringLiteral("steps"), QJsonArray{}}};
        return FakeCloud::Reply::json(QJsonObject{{QStringLiteral("job_id"), id}});
    });
    installLook();
}

void FakeGenerationBackend::installLook()
{
    m_cloud.addFunction(QStringLiteral("generate/look"), [this](const FakeCloud::Request& request, const FakeCloud::Caller&) {
        // Counted before the key is checked, so refused and repeated requests are included.
        ++m_lookRequests;
        const QString key = request.json()[QStringLiteral("request_key")].toString();
        if (key.isEmpty())
            throw FakeCloud::Failure{400, QStringLiteral("missing_request_key")};
        auto found = m_lookReplies.find(key);
        if (found == m_lookReplies.end()) {
            // Entries are never removed, so the size serves as a counter: with two keys known, a
            // third gets number 3.
            const int n = int(m_lookReplies.size()) + 1;
            const QJsonObject pet{{QStringLiteral("id"), QStringLiteral("cloud-look-%1").arg(n)},
                                  {QStringLiteral("code"), QStringLiteral("LOOK%1").arg(n)}};
            found = m_lookReplies
                        .emplace(key, QJsonObject{{QStringLiteral("job_id"), QStringLiteral("look-job-%1").arg(n)},
                                                  {QStringLiteral("step_id"), QStringLiteral("look-%1").arg(n)},
                                                  {QStringLiteral("pet"), pet}})
                        .first;
        }
        return FakeCloud::Reply::json(found->second);
    });
}

// Step ids come from one counter for all jobs, so the search can stop at the first match. JSON
// values are copied on reading, hence the writing back at each level: step into array, array into
// job.
void FakeGenerationBackend::noteStepStatus(const QString& stepId, const QString& status)
{
    for (auto& [id, job] : jobs) {
        QJsonArray steps = job[QStringLiteral("steps")].toArray();
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QJsonObject step = steps[i].toObject();
            if (step[QStringLiteral("id")].toString() != stepId)
                continue;
            step[QStringLiteral("status")] = status;
            steps[i] = step;
            job[QStringLiteral("steps")] = steps;
            return;
        }
    }
}

// Replaces replies still waiting for that step; an empty queue makes it pending again.
void FakeGenerationBackend::scriptStatus(const QString& stepId, std::deque<QJsonObject> replies)
{
    m_statuses[stepId] = std::move(replies);
}

std::optional<QJsonObject> FakeGenerationBackend::registeredPet(const QString& id) const
{
    const auto found = m_registeredPets.find(id);
    if (found == m_registeredPets.end())
        return std::nullopt;
    return found->second;
}
