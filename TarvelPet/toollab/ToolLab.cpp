/*
 * Runs the local tool service as a child process and speaks to it over loopback HTTP. start()
 * launches it, handshake() reads port and token from its first output, and finishLaunch() runs the
 * first tasks and begins the status loop, whose refreshStatus() brings shelf, drafts and
 * inspections in line with the service. Operations go through post(), which starts the service if
 * needed, or get(), which needs it running; both end in exchange(), which adds the token. m_launch
 * and m_monitorGeneration number launches and loops so that late callbacks can tell they are
 * outdated. Coroutines hold a QPointer to the lab, because it may be destroyed while they wait.
 */
#include "ToolLab.h"

#include "base/Composed.h"
#include "base/ErrorText.h"
#include "ToolCredentials.h"
#include "ToolScreenInspector.h"
#include "ToolDesktopView.h"
#include "ToolLabWeb.h"

#include "world/Shelf.h"
#include "base/AppLanguage.h"
#include "base/PersonScope.h"

#include <JSONValue.h>
#include <TextKit.h>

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
#include <qcorotimer.h>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <csignal>
#include <sys/prctl.h>

using namespace TarvelKit;

namespace {
Q_LOGGING_CATEGORY(lcToolLab, "com.mivato.tarvel.pets")

const QString workFolderName = QStringLiteral("ToolLab");
const QString logFileName = QStringLiteral("server.log");
// A package id is this prefix and the project id: "local/clock" belongs to the project "clock".
// The service is addressed with the bare project id, the shelf with the full one.
const QString localPrefix = QStringLiteral("local/");
} // namespace

ToolLab::ToolLab(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_network(new QNetworkAccessManager(this))
{
    // The service is on the loopback address: a configured proxy must never see its token.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // The gaps in the environment are filled here so that startService() can use the list and the
    // check without testing them.
    if (m_environment.interpreters.isEmpty())
        m_environment.interpreters = defaultInterpreters(m_environment.resourceFolder);
    if (!m_environment.isExecutable)
        m_environment.isExecutable = [](const QString& path) {
            // A folder can carry the execute permission too, so being a file is asked for as well.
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
    // The process is a child object and is destroyed after this body has run. Ending it there
    // could still raise finished, whose handler would then work on a lab already torn down.
    if (m_process)
        m_process->disconnect(this);
}

ToolLab& ToolLab::shared()
{
    return Composed<ToolLab>::instance();
}

QString ToolLab::resourceFolderPath()
{
    QStringList candidates;
    // applicationDirPath needs an application object; without one only the source folder is tried.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + QStringLiteral("/Resources/ToolLab") << dir + QStringLiteral("/../share/tarvelpet/ToolLab");
    }
    candidates << QStringLiteral(TARVEL_SOURCE_RESOURCES "/ToolLab");
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    // startService() turns the empty path into the message about missing resources.
    return {};
}

QStringList ToolLab::defaultInterpreters(const QString& resourceFolder)
{
    QStringList list;
    // The bundled interpreter comes first because startService() takes the first executable one in
    // list order.
    if (!resourceFolder.isEmpty())
        list << resourceFolder + QStringLiteral("/runtime/python/bin/python3");
    list << QStringLiteral("/usr/local/bin/python3") << QStringLiteral("/usr/bin/python3");
    return list;
}

QString ToolLab::logPath() const
{
    return m_environment.dataFolder + QLatin1Char('/') + workFolderName + QLatin1Char('/') + logFileName;
}

qint64 ToolLab::now() const
{
    if (m_environment.clock)
        return m_environment.clock();
    // A steady clock, so setting the system time neither shortens nor stretches a retry pause. The
    // value means something only in comparison with another from the same clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 ToolLab::retryPauseMilliseconds(int failures)
{
    if (failures <= 0)
        return 0;
    // 10 s, 20 s, 40 s … and at most five minutes.
    const qint64 pause = qint64(10000) << std::min(failures - 1, 5);
    // The shift stops at 5, which gives 320 s and is cut to 300 s here. Failures one to five thus
    // wait 10, 20, 40, 80 and 160 s, and from the sixth on it is 300 s; the capped shift also
    // cannot overflow however long the failures go on.
    return std::min<qint64>(pause, 300000);
}

void ToolLab::start()
{
    // Makes start() free to call at any time: a running service or a launch under way is left
    // alone.
    if (!m_endpoint.isEmpty() || m_starting)
        return;
    // Holds back only after failed launches. A service that ran and then stopped has m_failures at
    // 0 from its handshake, so it may start again at once.
    if (m_failures > 0 && now() < m_retryAt) {
        // Views may ask again and again during a pause; the warning is written once, until fail()
        // or a good handshake resets the flag.
        if (!m_waitSaid) {
            m_waitSaid = true;
            // The rest of the pause is rounded up to whole seconds: 9001 ms left reads as 10 s,
            // and 1 ms as 1 s, never 0.
            qCWarning(lcToolLab).noquote()
                << QStringLiteral("The tool service could not start; it is tried again on its own in %1 s at the "
                                  "earliest, or at once with Restart")
                       .arg((m_retryAt - now() + 999) / 1000);
        }
        return;
    }
    // Marked before anything is announced: a view that hears the problem clear and asks for a
    // start meanwhile finds this launch under way.
    m_starting = true;
    m_problem.set(std::nullopt);
    startService();
}

void ToolLab::restart()
{
    // Lifts the pause but keeps the failure count, so if this launch fails after two earlier
    // failures the next pause is 40 s. While the service runs, start() returns early and nothing
    // is restarted.
    m_retryAt = 0;
    start();
}

void ToolLab::startService()
{
    // Callbacks of this launch compare their copy with m_launch to notice that a newer launch has
    // taken over.
    const quint64 launch = ++m_launch;
    m_announced = false;
    m_up = false;
    // The early returns below go through fail(), which clears m_starting and emits launchSettled;
    // a plain return would leave awaitRunning() waiting for its time limit and block later starts.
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
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(workFolder))
        return fail(tr("The folder “%1” could not be created.").arg(workFolder));
    {
        // Every launch starts an empty log.
        QFile log(logPath());
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(log.errorString());
    }

    if (m_process) {
        // Cut off so that late signals of the old process cannot touch the new launch. It is
        // deleted later because this start may have been set off from one of its own signals.
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    auto* process = new QProcess(this);
    m_process = process;
    process->setProgram(interpreter);
    // The -B option keeps Python from writing bytecode files next to the scripts in the resource
    // folder.
    process->setArguments({QStringLiteral("-B"), m_environment.resourceFolder + QStringLiteral("/server.py"),
                           QStringLiteral("--root"), m_environment.dataFolder, QStringLiteral("--inspect")});
    // A read from standard input ends at once instead of waiting. Standard error goes to the log
    // file, while standard output stays a pipe, because the announcement comes through it.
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
        // The first chunk is taken as the whole announcement; handshake() sets m_announced, so it
        // is parsed only once.
        handshake(process->readAllStandardOutput());
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, launch](QProcess::ProcessError error) {
        // A process that never started raises no finished signal, so this is where that failure is
        // noticed. Other errors, such as a crash, arrive through processFinished().
        if (error == QProcess::FailedToStart && process == m_process && launch == m_launch && m_starting)
            fail(process->errorString());
    });

    ++m_launchCount;
    process->start(QIODevice::ReadOnly);
    if (!m_starting || launch != m_launch)
        return; // failed to start, already reported

    QTimer::singleShot(m_environment.watchdogMilliseconds, this, [this, guard = QPointer<QProcess>(process)] {
        // The guard is null once this process has been replaced and deleted, and a filled endpoint
        // means that the service did answer.
        if (m_endpoint.isEmpty() && guard && guard->state() != QProcess::NotRunning) {
            qCWarning(lcToolLab) << "The tool service did not announce itself in time";
            // Terminating is enough to end the launch: processFinished() then finds m_up false
            // with m_starting still set and calls fail().
            guard->terminate();
        }
    });
}

void ToolLab::handshake(const QByteArray& firstChunk)
{
    m_announced = true;
    // Noted before the signals below go out, since a listener could bring about another launch
    // before finishLaunch() is called.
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
    // Both fields are required, and the token has to be a string; anything else fails the launch
    // with a pointer to the log.
    if (port == object->end() || token == object->end() || !token->second.string())
        return fail(notStarted);
    const std::optional<double> number = port->second.number();
    // JSON numbers may be fractions, so the port has to be whole and within range: 8080 passes,
    // while 80.5, 0 and 70000 fail the launch.
    if (!number || *number != std::floor(*number) || *number < 1 || *number > 65535)
        return fail(notStarted);
    // The closing slash matters to apiURL(), which appends paths such as "api/status" straight
    // after it.
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/").arg(qint64(*number)));
    if (!endpoint.isValid())
        return fail(notStarted);

    // Stored before setEndpoint() announces the address: listeners read endpoint and token
    // together, and would otherwise build page addresses with the token of the previous launch.
    m_token = *token->second.string();
    m_up = true;
    m_failures = 0;
    m_waitSaid = false;
    m_problem.set(std::nullopt);
    setEndpoint(endpoint);
    // Sent before the first tasks run, so requests waiting in awaitRunning() go ahead now and do
    // not wait for those tasks.
    emit launchSettled();

    // Not awaited: the coroutine goes on by itself. m_starting stays true until it is done or the
    // launch ends otherwise.
    finishLaunch(launch);
}

QCoro::Task<void> ToolLab::finishLaunch(quint64 launch)
{
    QPointer<ToolLab> self(this);
    if (m_environment.afterHandshake) {
        try {
            // First tasks that fail are logged and nothing more; the service is up, so the launch
            // carries on.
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
    refreshLocalToolPictures();
    // Begins only after the first tasks, so the first status read comes when they have ended.
    beginMonitoring();
    m_starting = false;
}

void ToolLab::refreshLocalToolPictures()
{
    Shelf* shelf = m_environment.shelf;
    if (!shelf)
        return;
    // The service may have rebuilt any local tool while it was away: their pictures are read anew.
    for (const Instance& instance : shelf->instances()) {
        const auto templ = shelf->templates().find(instance.templateID);
        // An instance whose template is not loaded has no root to evict, so it is passed over.
        if (templ == shelf->templates().end())
            continue;
        if (isLocalTool(templ->second.manifest) && shelf->hooks().evictArt)
            shelf->hooks().evictArt(templ->second.root());
    }
    // Once for all tools, and after the evictions, so that what is loaded now does not meet the
    // old pictures.
    shelf->reloadTemplates();
}

void ToolLab::beginMonitoring()
{
    m_monitoring = true;
    // A hook given in the environment takes the place of the built-in loop, and endMonitoring()
    // has its counterpart.
    if (m_environment.startMonitoring)
        return m_environment.startMonitoring();
    // The new number also ends a loop that is still in its pause, so two loops never keep polling
    // side by side.
    monitor(++m_monitorGeneration);
}

void ToolLab::endMonitoring()
{
    // Reached when the service stops during its first tasks, before monitoring has begun.
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (m_environment.stopMonitoring)
        return m_environment.stopMonitoring();
    ++m_monitorGeneration; // the running loop ends at its next turn
}

QCoro::Task<void> ToolLab::monitor(quint64 generation)
{
    QPointer<ToolLab> self(this);
    // Tested again after the pause as well: a loop told to stop while it sleeps ends when it
    // wakes, without another request.
    while (self && generation == m_monitorGeneration) {
        co_await refreshStatus();
        if (!self || generation != m_monitorGeneration)
            co_return;
        // Short pauses only while someone looks at a tool or the service works.
        const bool quick = m_busy || (m_environment.toolViewOnScreen && m_environment.toolViewOnScreen());
        const std::chrono::milliseconds pause(quick ? 2000 : 15000);
        // The environment can supply its own sleep in place of the real timer.
        if (m_environment.sleep)
            co_await m_environment.sleep(pause);
        else
            co_await QCoro::sleepFor(pause);
    }
}

void ToolLab::processFinished(QProcess* process)
{
    // The end of a process that has since been replaced says nothing about the current one.
    if (process != m_process)
        return;
    // m_up is set only by a good handshake, so it separates a failed launch from a service that
    // ran and then stopped.
    if (!m_up) {
        // A process that never announced itself: its launch failed, and that failure (pointing
        // to the log) is what the pages keep showing, not a stop.
        if (m_starting) {
            // It ended before it announced itself: what it wrote, if anything, is read as its
            // announcement would have been.
            try {
                JSONValue::parse(process->readAllStandardOutput());
            } catch (const Error& error) {
                return fail(error.describe());
            }
            fail(tr("Tool service failed to start. Details: ") + logPath());
        }
        return;
    }
    // The flags are settled before setEndpoint() signals. A listener that answers with start()
    // would be turned away if m_starting were still set, which it can be when the service dies
    // during its first tasks.
    m_up = false;
    endMonitoring();
    m_starting = false;
    setEndpoint({});
    m_problem.set(tr("Tool service stopped. Restart to continue."));
}

void ToolLab::fail(const QString& message)
{
    // The process may still run, for instance after an announcement that could not be read. When
    // it ends, processFinished() finds both m_up and m_starting false and leaves the message set
    // here alone.
    if (m_process && m_process->state() != QProcess::NotRunning)
        m_process->terminate();
    m_up = false;
    ++m_failures;
    // Counted up just before, so the first failure already waits 10 s.
    m_retryAt = now() + retryPauseMilliseconds(m_failures);
    m_waitSaid = false;
    // Set while m_starting is still true, so a view that hears the problem and asks for a start at
    // once is turned back by start().
    m_problem.set(message);
    m_starting = false;
    // Wakes the callers in awaitRunning(), which then find no endpoint and report the problem.
    emit launchSettled();
}

void ToolLab::setEndpoint(const QUrl& endpoint)
{
    // Views rebuild their content on this signal, so an unchanged address stays quiet.
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    emit endpointChanged();
}

bool ToolLab::isProjectID(const QString& id)
{
    // The whole text has to match: "my-clock-2" passes, while "My Clock", an empty id and "../x"
    // do not. With no dots or slashes allowed, an id joined into a path stays one folder name.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]{1,80}")));
    return pattern.match(id).hasMatch();
}

QString ToolLab::acceptedRuntimeRoot(const QString& dataFolder, const RuntimePackage& package)
{
    if (!isProjectID(package.id))
        return {};
    // canonicalFilePath follows links and removes ".." steps, and is empty for a path that does
    // not exist. Comparing the plain texts would let a link inside the project lead elsewhere.
    const QString project =
        QFileInfo(dataFolder + QStringLiteral("/ToolLab/projects/") + package.id).canonicalFilePath();
    const QString root = QFileInfo(package.root).canonicalFilePath();
    // The slash makes the root lie inside the project: for the project "clock" the folder
    // "clock/live" is accepted, while "clock2/live" and "clock" itself are not.
    if (project.isEmpty() || root.isEmpty() || !root.startsWith(project + QLatin1Char('/')))
        return {};
    return root;
}

QUrl ToolLab::apiURL(const QString& path, const std::map<QString, QString>& query) const
{
    QUrl url = m_endpoint;
    // The endpoint's path ends in a slash, so callers pass paths without a leading one: "/" and
    // "api/status" give "/api/status".
    url.setPath(url.path() + path);
    if (!query.empty()) {
        QUrlQuery items;
        // QUrlQuery leaves a plus sign as it is, and a server reading form data takes it for a
        // space; "a+b" is therefore sent as "a%2Bb".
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
    // A reply that is valid JSON but no object, such as a list, counts as an empty object.
    if (auto* object = value.object())
        reply = std::move(*object);
    if (status == 200)
        return reply;
    const auto error = reply.find(QStringLiteral("error"));
    // The service's words as it sent them are an outside text like its others: folded.
    if (error != reply.end() && error->second.string())
        throw Failure(outsideLabel(*error->second.string(), toolTextLimit));
    // Used when the refusal carries no text of its own in "error".
    throw Failure(fallback);
}

QCoro::Task<bool> ToolLab::awaitRunning()
{
    QPointer<ToolLab> self(this);
    start();
    // Waits only while a launch is under way. If start() failed at once or is held back by the
    // retry pause, launchSettled has already gone out or will not come, and waiting would just use
    // up the time limit.
    if (m_endpoint.isEmpty() && m_starting)
        co_await qCoro(this, &ToolLab::launchSettled, std::chrono::milliseconds(m_launchWait));
    // The lab may have been destroyed during the wait, so self is tested before any member is
    // read.
    co_return self && !m_endpoint.isEmpty();
}

QCoro::Task<JSONValue::Object> ToolLab::post(QString path, JSONValue::Object body)
{
    QPointer<ToolLab> self(this);
    // The result is not used: both reasons for false are told apart below, because each has its
    // own message.
    co_await awaitRunning();
    if (!self)
        throw Failure(tr("Tool service is not running"));
    if (m_endpoint.isEmpty())
        throw Failure(m_problem.sentence().value_or(tr("Tool service is not running")));
    // Built after the wait, because the port is known only once the service has announced itself.
    QNetworkRequest request(apiURL(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    co_return co_await send(std::move(request), "POST", JSONValue(std::move(body)).serialized(JSONFormat::compact()),
                            tr("Could not save changes. Try again."));
}

QCoro::Task<JSONValue::Object> ToolLab::get(QString path, std::map<QString, QString> query)
{
    // Unlike post(), a read does not start the service; it fails at once when there is none.
    if (m_endpoint.isEmpty())
        throw Failure(tr("Tool service is not running"));
    QNetworkRequest request(apiURL(path, query));
    request.setRawHeader("Accept-Language", appLanguageTag().toUtf8());
    co_return co_await send(std::move(request), "GET", {}, tr("Component settings were not applied"));
}

QCoro::Task<JSONValue::Object> ToolLab::send(QNetworkRequest request, QByteArray verb, QByteArray body, QString fallback)
{
    const Exchange reply = co_await exchange(std::move(request), std::move(verb), std::move(body));
    // Status 0 is how exchange() says that no HTTP answer came at all, so there is no body to
    // read.
    if (reply.status == 0)
        throw Failure(reply.error);
    co_return readReply(reply.status, reply.body, fallback);
}

QNetworkRequest ToolLab::ownRequest(const QString& path, const std::map<QString, QString>& query, bool json) const
{
    QNetworkRequest request(apiURL(path, query));
    // A body needs its content type; a read names the language for the texts in the reply instead.
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    else
        request.setRawHeader("Accept-Language", appLanguageTag().toUtf8());
    return request;
}

QCoro::Task<ToolLab::Exchange> ToolLab::exchange(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    // The token is added here, at the one place where requests are sent, so no caller has to think
    // of it.
    request.setRawHeader("X-Tool-Token", m_token.toUtf8());
    request.setTransferTimeout(60000);
    // Only the service itself answers: a redirect is a refusal like any other status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The reply is released with deleteLater because the coroutine may be resumed from one of the
    // reply's own signals, where deleting it directly would pull it away from under its caller.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        verb == "POST" ? m_network->post(request, body) : m_network->get(request),
        [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished())
        co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A refused connection or a timeout leaves no status code and becomes status 0 with the
    // network's error text. A 404 does have one and is returned with its body for the caller to
    // judge.
    if (!status.isValid())
        co_return Exchange{0, {}, reply->errorString()};
    co_return Exchange{status.toInt(), reply->readAll(), {}};
}

QString ToolLab::instanceText(const QUuid& id)
{
    // One fixed spelling, since refreshStatus() compares it as text with the instance named in the
    // service's packages.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// MARK: - Status loop

QCoro::Task<void> ToolLab::refreshStatus()
{
    if (m_endpoint.isEmpty())
        co_return;
    QPointer<ToolLab> self(this);
    QNetworkRequest request = ownRequest(QString::fromLatin1("api/status"), {}, false);
    const Exchange reply = co_await exchange(std::move(request), QByteArray("GET"), QByteArray());
    // A read that fails changes nothing: revisions, drafts and inspections stay as they were until
    // the next one.
    if (!self || reply.status != 200)
        co_return;
    Status status;
    try {
        status = decodeJSON<Status>(reply.body);
    } catch (const std::exception&) {
        co_return;
    }
    // Read by monitor() after this returns, to choose between the short and the long pause.
    m_busy = status.active || !status.inspections.empty();

    if (Shelf* shelf = m_environment.shelf) {
        for (const Status::Project& project : status.projects) {
            const auto installed = shelf->templateFor(ObjectID(localPrefix + project.id));
            const auto kept = m_revisions.find(project.id);
            // A project is reloaded when it is not installed, when its version differs (project
            // version 7 expects "0.1.7"), or when its update mark has changed since the last read.
            // On the first read no marks are kept, so only the first two count.
            if (!installed || installed->manifest.version != QString::fromLatin1("0.1.%1").arg(project.version)
                || (kept != m_revisions.end() && kept->second != project.updated))
                reloadProject(project.id);
        }
    }
    // After the reloads, because reloadProject() clears the runtime packages of its tool; applied
    // earlier, they would be lost again.
    for (const RuntimePackage& package : status.runtimePackages)
        applyRuntimePackage(package);
    // A tool made since the last read is taken up by the person signed in now: its maker.
    for (const Status::Project& project : status.projects) {
        if (!project.makerOwed)
            continue;
        co_await nameMaker(project.id);
        if (!self)
            co_return;
    }

    // Every placed local tool draws a live package: those the reply gave none are asked for one,
    // one at a time. Other pieces of the user's own (copies made in the Studio) are no tools.
    if (Shelf* shelf = m_environment.shelf) {
        // A copy, because the shelf may change while syncRuntime() is awaited below, and a
        // reference into its list could then dangle. The template is looked up anew in each turn
        // for the same reason.
        const std::vector<Instance> placed = shelf->instances();
        for (const Instance& instance : placed) {
            const auto templ = shelf->templates().find(instance.templateID);
            if (templ == shelf->templates().end() || !isLocalTool(templ->second.manifest))
                continue;
            const QString project = instance.templateID.rawValue.mid(localPrefix.size());
            const QString text = instanceText(instance.id());
            const bool live = std::any_of(status.runtimePackages.begin(), status.runtimePackages.end(),
                                          [&](const RuntimePackage& p) { return p.instance == text && p.id == project; });
            if (!live) {
                co_await syncRuntime(project, instance.id());
                if (!self)
                    co_return;
            }
        }
    }

    // Built anew rather than updated, so projects that no longer exist drop out.
    m_revisions.clear();
    for (const Status::Project& project : status.projects)
        m_revisions[project.id] = project.updated;
    if (status.drafts != m_drafts) {
        // Stored before the signal so that listeners read the new list. The comparison keeps the
        // repeated status reads from announcing the same drafts over and over.
        m_drafts = std::move(status.drafts);
        emit draftsChanged();
    }
    if (status.discardedDrafts != m_discardedDrafts) {
        m_discardedDrafts = std::move(status.discardedDrafts);
        emit discardedDraftsChanged();
    }
    followInspections(status.inspections);
}

void ToolLab::followInspections(const std::vector<Status::Inspection>& inspections)
{
    std::set<QString> wanted;
    for (const auto& inspection : inspections)
        wanted.insert(inspection.id);
    // Inspections the service no longer lists are ended first. erase() already yields the next
    // element, so the loop steps on only in the other branch.
    for (auto it = m_inspections.begin(); it != m_inspections.end();) {
        if (wanted.contains(*it)) {
            ++it;
            continue;
        }
        if (m_environment.endInspection)
            m_environment.endInspection(*it);
        it = m_inspections.erase(it);
    }
    for (const auto& inspection : inspections) {
        // The insertion tells whether the id is new: an inspection already running is not started
        // again at each status read, nor is one listed twice.
        if (!m_inspections.insert(inspection.id).second)
            continue;
        QUrl page = m_endpoint;
        QUrlQuery items;
        // The same plus sign rule as in apiURL(): left as it is, it would reach the service as a
        // space.
        items.addQueryItem(QString::fromLatin1("token"), QString(m_token).replace(QLatin1Char('+'), QString::fromLatin1("%2B")));
        items.addQueryItem(QString::fromLatin1("language"), appLanguageTag());
        items.addQueryItem(QString::fromLatin1("inspection"), QString(inspection.id).replace(QLatin1Char('+'), QString::fromLatin1("%2B")));
        page.setQuery(items);
        if (m_environment.startInspection)
            m_environment.startInspection(inspection.id, page, inspection.width, inspection.height);
    }
}

void ToolLab::reloadProject(const QString& id)
{
    Shelf* shelf = m_environment.shelf;
    if (!shelf)
        return;
    const ObjectID key(localPrefix + id);
    const Shelf::Environment& hooks = shelf->hooks();
    // Done while the old template is still installed, since its root names the pictures to evict.
    // The hooks may be unset, so each is tested.
    if (const auto installed = shelf->templateFor(key); installed && hooks.evictArt)
        hooks.evictArt(installed->root());
    if (hooks.restartLives)
        hooks.restartLives(key);
    if (hooks.dropToolControls)
        for (const Instance& instance : shelf->instancesOf(key))
            hooks.dropToolControls(instance.id());
    // The live packages belong to the old revision. refreshStatus() applies or fetches new ones
    // later in the same pass.
    shelf->clearRuntimePackages(key);
    shelf->reloadTemplates();
}

QCoro::Task<void> ToolLab::nameMaker(QString id)
{
    // The set holds the ids whose request is under way, so a second call for the same tool returns
    // at once instead of sending another.
    if (!isProjectID(id) || !m_namingMakers.insert(id).second)
        co_return;
    QPointer<ToolLab> self(this);
    // Read before the request, so the tool goes to whoever was signed in when it was taken up,
    // even if that changes during the wait.
    const QString person = m_environment.person ? m_environment.person() : PersonScope::shared().person();
    JSONValue::Object body;
    body[QString::fromLatin1("id")] = id;
    body[QString::fromLatin1("person")] = person;
    bool named = false;
    try {
        co_await post(QString::fromLatin1("api/project/maker"), std::move(body));
        named = true;
    } catch (const std::exception& error) {
        qCWarning(lcToolLab).noquote() << "The maker of a tool could not be recorded:" << errorSentence(error);
    }
    if (!self)
        co_return;
    // Removed after a failure too, so that a later status read that still reports the maker as
    // owed tries again.
    m_namingMakers.erase(id);
    // Whose the tool is has changed: the views that offer its doors ask the owner rule again.
    if (named)
        if (Shelf* shelf = m_environment.shelf)
            emit shelf->removalRulesChanged();
}

QStringList ToolLab::placedToolIDs() const
{
    QStringList ids;
    Shelf* shelf = m_environment.shelf;
    if (!shelf)
        return ids;
    for (const Instance& instance : shelf->instances()) {
        const QString& id = instance.templateID.rawValue;
        const QString project = id.mid(localPrefix.size());
        const auto templ = shelf->templates().find(instance.templateID);
        // Each project is named once, however many instances of it are placed: two pieces of
        // "local/clock" give a single "clock".
        if (!id.startsWith(localPrefix) || !isProjectID(project) || ids.contains(project)
            || templ == shelf->templates().end())
            continue;
        if (isLocalTool(templ->second.manifest))
            ids << project;
    }
    return ids;
}

void ToolLab::applyRuntimePackage(const RuntimePackage& package)
{
    Shelf* shelf = m_environment.shelf;
    // Text that is no UUID gives a null id, and such a package is ignored.
    const QUuid instance = QUuid::fromString(package.instance);
    if (!shelf || instance.isNull())
        return;
    const QString key = localPrefix + package.id;
    const auto& placed = shelf->instances();
    // The instance must still be placed and be of this very tool; it may have been put away while
    // the reply was on its way.
    if (std::none_of(placed.begin(), placed.end(),
                     [&](const Instance& i) { return i.id() == instance && i.templateID.rawValue == key; }))
        return;
    const QString root = acceptedRuntimeRoot(m_environment.dataFolder, package);
    if (root.isEmpty())
        return;
    try {
        const ObjectPackage live = ObjectPackage::load(root);
        // The folder's own manifest has to name the same tool, so a package cannot be shown under
        // another tool's id. One that does not load is ignored, and the piece keeps what it shows.
        if (live.manifest.id.rawValue != key)
            return;
        shelf->setRuntimePackage(live, instance);
    } catch (const std::exception&) {
    }
}

// MARK: - Operations

namespace {
JSONValue::Object toolBody(const QString& id, const QString& key, JSONValue value)
{
    JSONValue::Object body;
    body[QString::fromLatin1("id")] = id;
    body[key] = std::move(value);
    return body;
}

// The instance is plain text rather than a UUID because "preview" is passed here as well.
std::map<QString, QString> toolQuery(const QString& id, const QString& instance)
{
    std::map<QString, QString> query;
    query[QString::fromLatin1("id")] = id;
    query[QString::fromLatin1("instance")] = instance;
    return query;
}
} // namespace

QCoro::Task<void> ToolLab::setProjectDeleted(QString packageID, bool deleted)
{
    QPointer<ToolLab> self(this);
    const QString project = packageID.mid(localPrefix.size());
    JSONValue::Object body = toolBody(project, QString::fromLatin1("deleted"), deleted);
    // Kept and handled after the catch block, because C++ does not allow co_await inside a handler
    // and the check below needs one.
    std::exception_ptr refusal;
    try {
        co_await post(QString::fromLatin1("api/project/deletion"), std::move(body));
    } catch (const Failure&) {
        refusal = std::current_exception();
    }
    if (refusal) {
        // The refusal goes to the caller when the lab is gone, when no service can be asked, or
        // when the call was to bring a project back.
        if (!self || m_endpoint.isEmpty() || !deleted)
            std::rethrow_exception(refusal);
        // A package the service has no project for (one that came from elsewhere) has nothing to
        // mark: removing it goes ahead. Any other refusal stands.
        QNetworkRequest request = ownRequest(QString::fromLatin1("api/project"), {{QStringLiteral("id"), project}}, false);
        const Exchange reply = co_await exchange(std::move(request), QByteArray("GET"), QByteArray());
        // 404 and 400 are taken as the service not knowing the project. Any other answer, no
        // answer included, means that the refusal counts.
        if (reply.status != 404 && reply.status != 400)
            std::rethrow_exception(refusal);
        co_return;
    }
    // Read at once, so the change shows without waiting for the loop's next turn, which can be 15
    // s away.
    if (self)
        co_await refreshStatus();
}

QCoro::Task<void> ToolLab::setDraftDeleted(QString draftID, bool deleted)
{
    QPointer<ToolLab> self(this);
    JSONValue::Object body = toolBody(draftID, QString::fromLatin1("deleted"), deleted);
    // A refusal is not caught here; it reaches the caller, and the status is then not read again.
    co_await post(QString::fromLatin1("api/draft/deletion"), std::move(body));
    if (self)
        co_await refreshStatus();
}

QCoro::Task<void> ToolLab::copySettings(QString id, QString source, QUuid target)
{
    QPointer<ToolLab> self(this);
    try {
        std::map<QString, QString> query = toolQuery(id, source);
        const JSONValue::Object reply = co_await get(QString::fromLatin1("api/settings"), std::move(query));
        const auto values = reply.find(QString::fromLatin1("values"));
        // A reply without "values" is passed on as an empty set of settings rather than as a
        // failure.
        JSONValue::Object body = toolBody(id, QString::fromLatin1("values"),
                                          values != reply.end() ? values->second : JSONValue(JSONValue::Object()));
        body[QString::fromLatin1("instance")] = instanceText(target);
        if (!self)
            co_return;
        co_await post(QString::fromLatin1("api/settings"), std::move(body));
    } catch (const std::exception&) {
        // Failures of the read and of the write both end here; they are logged and do not reach
        // the caller.
        qCCritical(lcToolLab) << "Could not copy the component settings";
        co_return;
    }
    // Settings can change how a tool looks, so the target's live package is fetched again after
    // the write.
    if (self)
        co_await syncRuntime(id, target);
}

QCoro::Task<void> ToolLab::runAction(QString action, QString id, QUuid instance)
{
    QPointer<ToolLab> self(this);
    try {
        JSONValue::Object body = toolBody(id, QString::fromLatin1("action"), action);
        body[QString::fromLatin1("instance")] = instanceText(instance);
        co_await post(QString::fromLatin1("api/action"), std::move(body));
    } catch (...) {
        // The caller gets no exception; the failure becomes the lab's problem, which the pages
        // show.
        if (self)
            m_problem.fail(std::current_exception(), [](std::exception_ptr failure) { return errorSentence(failure); });
        co_return;
    }
    if (!self)
        co_return;
    // The live package comes first and the screen second, so the page is asked to refresh when the
    // piece already has its new look.
    co_await syncRuntime(id, instance);
    if (self && m_environment.refreshScreen)
        co_await m_environment.refreshScreen(instance);
}

QCoro::Task<void> ToolLab::syncRuntime(QString id, QUuid instance)
{
    QPointer<ToolLab> self(this);
    JSONValue::Object reply;
    try {
        std::map<QString, QString> query = toolQuery(id, instanceText(instance));
        reply = co_await get(QString::fromLatin1("api/runtime"), std::move(query));
    } catch (const std::exception&) {
        qCCritical(lcToolLab) << "Could not update the component appearance";
        co_return;
    }
    const auto package = reply.find(QString::fromLatin1("package"));
    // A reply without a package leaves the piece as it is.
    if (!self || package == reply.end() || !package->second.object())
        co_return;
    try {
        // Goes through the same checks as a package from the status, since the piece may have been
        // put away during the request.
        applyRuntimePackage(fromJSON<RuntimePackage>(package->second));
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> ToolLab::transferPreviewState(QString id, QUuid instance)
{
    if (m_endpoint.isEmpty())
        co_return;
    QPointer<ToolLab> self(this);
    QNetworkRequest readRequest =
        ownRequest(QString::fromLatin1("api/state"), toolQuery(id, QString::fromLatin1("preview")), false);
    // Uses exchange() and not get(): readReply() would turn a state that is no JSON object into an
    // empty one.
    const Exchange read = co_await exchange(std::move(readRequest), QByteArray("GET"), QByteArray());
    if (!self)
        co_return;
    // Only the preview's state itself is handed on: a refusal's {"error": …} would otherwise
    // become the new tool's state.
    std::optional<JSONValue> state;
    if (read.status == 200) {
        try {
            state = JSONValue::parse(read.body);
        } catch (const std::exception&) {
        }
    }
    if (!state) {
        qCCritical(lcToolLab) << "Could not transfer the tool preview state";
        co_return;
    }
    JSONValue::Object body = toolBody(id, QString::fromLatin1("state"), std::move(*state));
    body[QString::fromLatin1("instance")] = instanceText(instance);
    QNetworkRequest writeRequest = ownRequest(QString::fromLatin1("api/state"), {}, true);
    QByteArray payload = JSONValue(std::move(body)).serialized(JSONFormat::compact());
    const Exchange write = co_await exchange(std::move(writeRequest), QByteArray("POST"), std::move(payload));
    if (!self)
        co_return;
    if (write.status == 0) {
        qCCritical(lcToolLab) << "Could not transfer the tool preview state";
        co_return;
    }
    // Settings go last because copySettings() ends with syncRuntime(), so the package fetched then
    // comes after both state and settings were sent.
    co_await copySettings(id, QString::fromLatin1("preview"), instance);
}

#include "moc_ToolLab.cpp"
