/*
 * Turns each captured event into one JSON line on disk and posts those lines in batches, with the
 * queue file as the meeting point of both halves. An event passes the before-send hooks, is
 * appended to the file and waits there until a timer or a full batch starts a post; a successful
 * answer then rewrites the file without the sent lines. The opt-out choice and the distinct id are
 * small files beside the queue. Posting needs the key and host given at setup.
 */
#include "shell/QueuedAnalyticsClient.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <exception>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

const QString queueName = QStringLiteral("queue.jsonl");
const QString optOutName = QStringLiteral("opted-out");
const QString distinctName = QStringLiteral("distinct-id");

// What the terminate handler writes: one queue line for an exception text, and where it goes.
// Set while a client with exception capture lives.
std::function<QByteArray(const QString&)> exceptionLine;
// Kept at file scope because a terminate handler is a plain function without an object; the path
// is already encoded for the system call.
std::string exceptionQueuePath;
std::terminate_handler previousTerminate = nullptr;

// Appends the exception to the queue file directly, so a later run can post it, then hands over to
// the handler that was installed before.
[[noreturn]] void recordTermination()
{
    // If building or writing the line terminates again, the second entry skips the recording and
    // goes straight on, instead of looping.
    static bool recording = false;
    if (!recording && exceptionLine && !exceptionQueuePath.empty()) {
        recording = true;
        QString what = QStringLiteral("unknown");
        // Null when std::terminate was called without an exception in flight; the text then stays
        // "unknown", as it does for a thrown type not derived from std::exception.
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = QString::fromLocal8Bit(e.what());
            } catch (...) {
            }
        }
        const QByteArray line = exceptionLine(what) + '\n';
        const int fd = ::open(exceptionQueuePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] auto written = ::write(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
    }
    if (previousTerminate)
        previousTerminate();
    // A terminate handler must not return, so this ends the process when there was no previous
    // handler or it came back.
    std::abort();
}

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A missing or unreadable file reads as an empty string, and trimming removes the newline that
// setDistinctId writes after the id.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it at commit, so an interrupted write
    // leaves the old contents rather than half of the new ones.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    return file.commit();
}

// A line that is not valid JSON gives an empty string, which is how flush's reply handler
// recognises a torn line.
QString uuidOf(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("uuid")).toString();
}

} // namespace

QueuedAnalyticsClient::QueuedAnalyticsClient(QString folder, const Clock& clock, QNetworkAccessManager* network,
                                             QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_clock(clock),
      m_network(network ? network : new QNetworkAccessManager(this))
{
    // Nothing is written until the client is set up: a build without analytics leaves no trace.
    m_distinctId = readText(m_folder + u'/' + distinctName);
    m_flushTimer.setInterval(flushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &QueuedAnalyticsClient::flush);
}

// The stored function captures this client, so it must be cleared before the client goes. The
// handler itself stays installed, finds nothing to call and passes on to the previous one.
QueuedAnalyticsClient::~QueuedAnalyticsClient()
{
    if (m_configuration.captureExceptions) {
        exceptionLine = nullptr;
        exceptionQueuePath.clear();
    }
}

QString QueuedAnalyticsClient::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tarvel/analytics");
}

QString QueuedAnalyticsClient::queueFile() const
{
    return m_folder + u'/' + queueName;
}

void QueuedAnalyticsClient::setup(const Configuration& configuration)
{
    // The configuration and the id come first because the "Application Opened" event below already
    // runs the hooks and carries the id.
    m_configuration = configuration;
    if (m_distinctId.isEmpty())
        setDistinctId(uuidText());
    m_flushTimer.start();
    if (m_configuration.captureExceptions)
        installTerminateHandler();
    if (m_configuration.captureLifecycleEvents) {
        capture(QStringLiteral("Application Opened"), {});
        if (qGuiApp) {
            // Taking the current state as the starting point means that only a real change
            // afterwards is recorded.
            m_active = qGuiApp->applicationState() == Qt::ApplicationActive;
            connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) { applicationStateChanged(int(state)); });
        }
    }
}

void QueuedAnalyticsClient::applicationStateChanged(int state)
{
    // Inactive, hidden and suspended all count as not active, so going from inactive to hidden
    // adds no second "Application Backgrounded".
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    capture(active ? QStringLiteral("Application Became Active") : QStringLiteral("Application Backgrounded"), {});
}

void QueuedAnalyticsClient::installTerminateHandler()
{
    QPointer<QueuedAnalyticsClient> self(this);
    exceptionQueuePath = QFile::encodeName(queueFile()).toStdString();
    exceptionLine = [this](const QString& what) {
        QVariantMap properties = m_superProperties;
        properties.insert(QStringLiteral("$exception_type"), QStringLiteral("terminate"));
        properties.insert(QStringLiteral("$exception_message"), what);
        Event event{QStringLiteral("$exception"), properties};
        for (const BeforeSend& hook : m_configuration.beforeSend)
            if (std::optional<Event> passed = hook(event))
                event = std::move(*passed);
        const QJsonObject object{
            {QStringLiteral("event"), event.name},
            {QStringLiteral("properties"), QJsonObject::fromVariantMap(event.properties)},
            {QStringLiteral("distinct_id"), m_distinctId},
            {QStringLiteral("timestamp"), m_clock.now().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("uuid"), uuidText()},
        };
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    QDir().mkpath(m_folder);
    std::terminate_handler previous = std::set_terminate(&recordTermination);
    // On a repeated install the handler returned is recordTermination itself; storing that would
    // make it call itself, so the earlier one is kept.
    if (previous != &recordTermination)
        previousTerminate = previous;
}

// A key registered again takes the new value. Lines already queued keep the values they were
// captured with.
void QueuedAnalyticsClient::registerSuperProperties(const QVariantMap& properties)
{
    m_superProperties.insert(properties);
}

void QueuedAnalyticsClient::capture(const QString& name, const QVariantMap& properties)
{
    if (optedOut())
        return;
    QVariantMap all = m_superProperties;
    // Inserted second, so an event's own property wins over a super property of the same name.
    all.insert(properties);
    Event event{name, all};
    // Each hook gets the result of the one before; the first to return none drops the event before
    // anything reaches the disk.
    for (const BeforeSend& hook : m_configuration.beforeSend) {
        std::optional<Event> passed = hook(std::move(event));
        if (!passed)
            return;
        event = std::move(*passed);
    }
    const QJsonObject object{
        {QStringLiteral("event"), event.name},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(event.properties)},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("timestamp"), m_clock.now().toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("uuid"), uuidText()},
    };
    // Compact JSON contains no line breaks, which the one-event-per-line file depends on.
    enqueue(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void QueuedAnalyticsClient::screen(const QString& name)
{
    capture(QStringLiteral("$screen"), {{QStringLiteral("$screen_name"), name}});
}

void QueuedAnalyticsClient::identify(const QString& distinctId, const QVariantMap& personProperties)
{
    // Read before the id is replaced: the event is sent under the new id and names the old one,
    // which lets the service join the two.
    const QString anonymous = m_distinctId;
    setDistinctId(distinctId);
    QVariantMap properties{{QStringLiteral("$anon_distinct_id"), anonymous}};
    if (!personProperties.isEmpty())
        properties.insert(QStringLiteral("$set"), personProperties);
    capture(QStringLiteral("$identify"), properties);
}

// Only the id changes; super properties and queued events stay, the latter under their old id.
void QueuedAnalyticsClient::reset()
{
    setDistinctId(uuidText());
}

void QueuedAnalyticsClient::optIn()
{
    QFile::remove(m_folder + u'/' + optOutName);
}

void QueuedAnalyticsClient::optOut()
{
    // The marker is written before the queue is emptied, and optedOut looks for this file on each
    // call, so no cached flag has to be kept in step.
    writeBytes(m_folder + u'/' + optOutName, QByteArrayLiteral("1\n"));
    writeQueue({});
}

bool QueuedAnalyticsClient::optedOut() const
{
    return QFile::exists(m_folder + u'/' + optOutName);
}

void QueuedAnalyticsClient::setDistinctId(const QString& id)
{
    m_distinctId = id;
    writeBytes(m_folder + u'/' + distinctName, id.toUtf8() + '\n');
}

QList<QByteArray> QueuedAnalyticsClient::queued() const
{
    QFile file(queueFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    // The newline after the last event yields an empty piece, which is skipped here so that
    // positions in the list count events.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

void QueuedAnalyticsClient::writeQueue(const QList<QByteArray>& lines)
{
    // Sets the count together with the file, so the two agree after a trim, a sent batch or an
    // opt-out.
    m_queuedCount = int(lines.size());
    if (lines.isEmpty()) {
        QFile::remove(queueFile());
        return;
    }
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + '\n';
    writeBytes(queueFile(), bytes);
}

void QueuedAnalyticsClient::enqueue(QByteArray line)
{
    // Lines left by an earlier run are counted before the new one is appended; counting afterwards
    // would include it twice.
    if (m_queuedCount < 0)
        m_queuedCount = int(queued().size());
    // Appending is the common case; the whole file is rewritten only to drop the oldest.
    QDir().mkpath(m_folder);
    QFile file(queueFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line + '\n');
    file.close();
    if (++m_queuedCount > maxQueued) {
        // With 1000 events queued, the next makes 1001, so one line is erased from the front and
        // the count returns to 1000.
        QList<QByteArray> lines = queued();
        if (lines.size() > maxQueued)
            lines.erase(lines.begin(), lines.begin() + (lines.size() - maxQueued));
        writeQueue(lines);
    }
    // A full batch goes out at once (once per batch's worth, so a service that is down is not
    // asked again at every event).
    if (m_queuedCount % batchSize == 0)
        QMetaObject::invokeMethod(this, &QueuedAnalyticsClient::flush, Qt::QueuedConnection);
}

QByteArray QueuedAnalyticsClient::gzip(const QByteArray& data)
{
    z_stream stream{};
    // windowBits 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest possible output, so a single deflate call with Z_FINISH can
    // complete; the array is cut to the real length below. A zlib failure gives an empty array.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    out.truncate(int(written));
    return out;
}

void QueuedAnalyticsClient::flush()
{
    // One batch at a time: a second post before the answer would send the same front lines again.
    if (m_flushing || optedOut() || m_configuration.key.isEmpty() || m_configuration.host.isEmpty())
        return;
    const QList<QByteArray> lines = queued();
    if (lines.isEmpty())
        return;

    QJsonArray batch;
    QSet<QString> sending;
    for (const QByteArray& line : lines.mid(0, batchSize)) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.isEmpty())
            continue; // a torn line from a crash; dropped with the batch
        batch.append(event);
        sending.insert(event.value(QStringLiteral("uuid")).toString());
    }
    const QJsonObject body{{QStringLiteral("api_key"), m_configuration.key}, {QStringLiteral("batch"), batch}};

    QUrl url = m_configuration.host;
    QString path = url.path();
    // Trailing slashes go first, so a host path of "/ingest/" gives "/ingest/batch/" without a
    // double slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/batch/"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Content-Encoding", "gzip");
    // A stalled transfer ends with an error, so finished still arrives and m_flushing is released.
    request.setTransferTimeout(60 * 1000);

    m_flushing = true;
    // Counts lines, torn ones included: with 120 queued it is 50, and the other 70 wait for later
    // batches.
    const int taken = int(std::min<qsizetype>(lines.size(), batchSize));
    QNetworkReply* reply = m_network->post(request, gzip(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // A network manager passed in can outlive the client, so the reply is the connection's context
    // and is released even when the client is gone.
    QPointer<QueuedAnalyticsClient> self(this);
    connect(reply, &QNetworkReply::finished, reply, [self, reply, sending, taken] {
        reply->deleteLater();
        if (!self)
            return;
        self->m_flushing = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the status attribute is empty and reads as 0, so the batch is
        // kept.
        const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (sent) {
            // Events queued meanwhile stay; the sent ones (and torn lines among them) go.
            QList<QByteArray> rest = self->queued();
            // The file is read again because events may have been added since the post. Sent lines
            // are matched by uuid; a torn line has none, so it goes only if its position is below
            // taken: with 50 taken, one at position 3 is removed and one at 60 stays.
            int position = 0;
            rest.removeIf([&](const QByteArray& line) {
                const bool inBatch = position++ < taken;
                return sending.contains(uuidOf(line)) || (inBatch && uuidOf(line).isEmpty());
            });
            self->writeQueue(rest);
        }
        // Emitted last, so a listener sees the shortened queue and may call flush again.
        emit self->flushed(sent);
    });
}

#include "moc_QueuedAnalyticsClient.cpp"
