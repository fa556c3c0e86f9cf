#include "ToolLab.h"

#include "Shelf.h"
#include "settings/LanguageChoices.h"

#include <JSONValue.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QCoro/QCoroNetworkReply>
#include <qcorosignal.h>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>

using namespace TarvelKit;

namespace {
Q_LOGGING_CATEGORY(lcToolLab, "com.mivato.tarvel.pets")

const QString workFolderName = QStringLiteral("ToolLab");
const QString logFileName = QStringLiteral("server.log");
} // namespace

ToolLab::ToolLab(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_network(new QNetworkAccessManager(this))
{
    // The service is on the loopback address: a configured proxy must never see its token.
    m_network->setProxy(QNetworkProxy::NoProxy);
    if (m_environment.interpreters.isEmpty())
        m_environment.interpreters = defaultInterpreters(m_environment.resourceFolder);
    if (!m_environment.isExecutable)
        m_environment.isExecutable = [](const QString& path) {
            const QFileInfo info(path);
            return info.isFile() && info.isExecutable();
        };
    // The service is asked to stop at quit; nothing waits for it.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_process && m_process->state() != QProcess::NotRunning)
                m_process->terminate();
        });
}

ToolLab::~ToolLab()
{
    if (m_process)
        m_process->disconnect(this);
}

ToolLab& ToolLab::shared()
{
    static ToolLab* lab = new ToolLab({resourceFolderPath(), DataFolder::path(), {}, {}, 10000, {}, {}, {}});
    return *lab;
}

QString ToolLab::resourceFolderPath()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QStringLiteral("/Resources/ToolLab") << dir + QStringLiteral("/../share/tarvelpet/ToolLab");
    }
    candidates << QStringLiteral(TARVEL_SOURCE_RESOURCES "/ToolLab");
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    return {};
}

QStringList ToolLab::defaultInterpreters(const QString& resourceFolder)
{
    QStringList list;
    if (!resourceFolder.isEmpty())
        list << resourceFolder + QStringLiteral("/runtime/python/bin/python3");
    list << QStringLiteral("/usr/local/bin/python3") << QStringLiteral("/usr/bin/python3");
    return list;
}

QString ToolLab::logPath() const
{
    return m_environment.dataFolder + QLatin1Char('/') + workFolderName + QLatin1Char('/') + logFileName;
}

void ToolLab::start()
{
    if (!m_endpoint.isEmpty() || m_starting)
        return;
    setProblem({});
    m_starting = true;
    startService();
}

void ToolLab::startService()
{
    const quint64 launch = ++m_launch;
    m_announced = false;
    if (m_environment.resourceFolder.isEmpty() || !QFileInfo(m_environment.resourceFolder).isDir())
        return fail(tr("Tool runtime resources are missing. Rebuild the app."));
    QString interpreter;
    for (const QString& candidate : std::as_const(m_environment.interpreters))
        if (m_environment.isExecutable(candidate)) {
            interpreter = candidate;
            break;
        }
    if (interpreter.isEmpty())
        return fail(tr("Python 3 is missing. This preview requires Python and Pillow."));

    const QString workFolder = m_environment.dataFolder + QLatin1Char('/') + workFolderName;
    if (!QDir().mkpath(workFolder))
        return fail(tr("The folder “%1” could not be created.").arg(workFolder));
    {
        // Every launch starts an empty log.
        QFile log(logPath());
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(log.errorString());
    }

    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(interpreter);
    process->setArguments({QStringLiteral("-B"), m_environment.resourceFolder + QStringLiteral("/server.py"),
                           QStringLiteral("--root"), m_environment.dataFolder, QStringLiteral("--inspect")});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(logPath(), QIODevice::Truncate);
    // The service ends with the app, however the app ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });

    // Connected before the start: a service that dies at any point after it is noticed.
    connect(process, &QProcess::finished, this, [this, process] { processFinished(process); });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process != m_process || m_announced || !m_starting) {
            // Later output is drained and dropped so that the service never blocks on a full pipe.
            process->readAllStandardOutput();
            return;
        }
        handshake(process->readAllStandardOutput());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, launch](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process && launch == m_launch && m_starting)
            fail(process->errorString());
    });

    process->start(QIODevice::ReadOnly);
    if (!m_starting || launch != m_launch)
        return; // failed to start, already reported

    QTimer::singleShot(m_environment.watchdogMilliseconds, this, [this, guard = QPointer<QProcess>(process)] {
        if (m_endpoint.isEmpty() && guard && guard->state() != QProcess::NotRunning) {
            qCWarning(lcToolLab) << "The tool service did not announce itself in time";
            guard->terminate();
        }
    });
}

void ToolLab::handshake(const QByteArray& firstChunk)
{
    m_announced = true;
    const quint64 launch = m_launch;
    JSONValue announcement;
    try {
        announcement = JSONValue::parse(firstChunk);
    } catch (const Error& error) {
        return fail(error.describe());
    }
    const QString notStarted = tr("Tool service failed to start. Details: ") + logPath();
    const auto* object = announcement.object();
    if (!object)
        return fail(notStarted);
    const auto port = object->find(QStringLiteral("port"));
    const auto token = object->find(QStringLiteral("token"));
    if (port == object->end() || token == object->end() || !token->second.string())
        return fail(notStarted);
    const std::optional<double> number = port->second.number();
    if (!number || *number != std::floor(*number) || *number < 1 || *number > 65535)
        return fail(notStarted);
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/").arg(qint64(*number)));
    if (!endpoint.isValid())
        return fail(notStarted);

    m_token = *token->second.string();
    setEndpoint(endpoint);
    emit launchSettled();

    finishLaunch(launch);
}

QCoro::Task<void> ToolLab::finishLaunch(quint64 launch)
{
    QPointer<ToolLab> self(this);
    if (m_environment.afterHandshake) {
        try {
            co_await m_environment.afterHandshake();
        } catch (const std::exception& error) {
            qCWarning(lcToolLab) << "The tool service's first tasks failed:" << error.what();
        }
        if (!self)
            co_return;
    }
    // The service may have stopped meanwhile (then its exit already ended this launch).
    if (launch != m_launch || !m_starting || m_endpoint.isEmpty())
        co_return;
    m_monitoring = true;
    if (m_environment.startMonitoring)
        m_environment.startMonitoring();
    m_starting = false;
}

void ToolLab::processFinished(QProcess* process)
{
    if (process != m_process)
        return;
    if (m_starting && !m_announced) {
        // The service ended before it announced itself: what it wrote, if anything, is read as
        // its announcement would have been.
        JSONValue ignored;
        try {
            ignored = JSONValue::parse(process->readAllStandardOutput());
        } catch (const Error& error) {
            return fail(error.describe());
        }
    }
    if (m_monitoring && m_environment.stopMonitoring)
        m_environment.stopMonitoring();
    m_monitoring = false;
    m_starting = false;
    setEndpoint({});
    setProblem(tr("Tool service stopped. Restart to continue."));
}

void ToolLab::fail(const QString& message)
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->terminate();
    setProblem(message);
    m_starting = false;
    emit launchSettled();
}

void ToolLab::setEndpoint(const QUrl& endpoint)
{
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    emit endpointChanged();
}

void ToolLab::setProblem(const QString& problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

bool ToolLab::isProjectID(const QString& id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]{1,80}")));
    return pattern.match(id).hasMatch();
}

QString ToolLab::acceptedRuntimeRoot(const QString& dataFolder, const RuntimePackage& package)
{
    if (!isProjectID(package.id))
        return {};
    const QString project =
        QFileInfo(dataFolder + QStringLiteral("/ToolLab/projects/") + package.id).canonicalFilePath();
    const QString root = QFileInfo(package.root).canonicalFilePath();
    if (project.isEmpty() || root.isEmpty() || !root.startsWith(project + QLatin1Char('/')))
        return {};
    return root;
}

QUrl ToolLab::apiURL(const QString& path, const std::map<QString, QString>& query) const
{
    QUrl url = m_endpoint;
    url.setPath(url.path() + path);
    if (!query.empty()) {
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(QString(name).replace(QLatin1Char('+'), QStringLiteral("%2B")),
                               QString(value).replace(QLatin1Char('+'), QStringLiteral("%2B")));
        url.setQuery(items);
    }
    return url;
}

JSONValue::Object ToolLab::readReply(int status, const QByteArray& body, const QString& fallback)
{
    JSONValue value = JSONValue::parse(body); // throws the reader's error, whatever the status
    JSONValue::Object reply;
    if (auto* object = value.object())
        reply = std::move(*object);
    if (status == 200)
        return reply;
    const auto error = reply.find(QStringLiteral("error"));
    if (error != reply.end() && error->second.string())
        throw Failure(*error->second.string());
    throw Failure(fallback);
}

QCoro::Task<JSONValue::Object> ToolLab::post(QString path, JSONValue::Object body)
{
    QPointer<ToolLab> self(this);
    start();
    if (m_endpoint.isEmpty() && m_problem.isEmpty())
        co_await qCoro(this, &ToolLab::launchSettled, std::chrono::milliseconds(m_launchWait));
    if (!self)
        throw Failure(tr("Tool service is not running"));
    if (m_endpoint.isEmpty())
        throw Failure(m_problem.isEmpty() ? tr("Tool service is not running") : m_problem);
    QNetworkRequest request(apiURL(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    co_return co_await send(std::move(request), "POST", JSONValue(std::move(body)).serialized(JSONFormat::compact()),
                            tr("Could not save changes. Try again."));
}

QCoro::Task<JSONValue::Object> ToolLab::get(QString path, std::map<QString, QString> query)
{
    if (m_endpoint.isEmpty())
        throw Failure(tr("Tool service is not running"));
    QNetworkRequest request(apiURL(path, query));
    request.setRawHeader("Accept-Language", appLanguageTag().toUtf8());
    co_return co_await send(std::move(request), "GET", {}, tr("Component settings were not applied"));
}

QCoro::Task<JSONValue::Object> ToolLab::send(QNetworkRequest request, QByteArray verb, QByteArray body, QString fallback)
{
    request.setRawHeader("X-Tool-Token", m_token.toUtf8());
    request.setTransferTimeout(60000);
    // Only the service itself answers: a redirect is a refusal like any other status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        verb == "POST" ? m_network->post(request, body) : m_network->get(request),
        [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished())
        co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Failure(reply->errorString());
    co_return readReply(status.toInt(), reply->readAll(), fallback);
}
