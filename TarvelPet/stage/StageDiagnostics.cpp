/*
 * Appends stage events as JSON lines to a size-limited log, off the caller's thread. record()
 * stamps the time and queues a task with post(); the worker loop in run() takes tasks in the order
 * they were posted, and write() builds the line and hands it to append(), which rotates the files
 * and writes. The mutex guards only the queue and the stopping flag, so file work happens without
 * it. Destroying the object first writes everything still queued. The text helpers turn numbers
 * and rectangles into field values.
 */
#include "stage/StageDiagnostics.h"

#include "Crypto.h"
#include "Error.h"
#include "JSONValue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// Records are in stage.jsonl; the console shows them only when asked
// (QT_LOGGING_RULES="com.mivato.tarvel.stage.info=true").
Q_LOGGING_CATEGORY(stageLog, "com.mivato.tarvel.stage", QtWarningMsg)

namespace {

QString defaultDirectory()
{
    // XDG: a relative $XDG_STATE_HOME is invalid and ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as empty and takes the same fallback as a relative one: "state"
    // gives ~/.local/state/Tarvel, while "/var/s" gives /var/s/Tarvel.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/Tarvel"));
}

// The default `errno` is read at the call, so call this straight after the failed operation, or
// pass a saved value if another system call comes between.
[[noreturn]] void failWith(const char* operation, const QString& path, int error = errno)
{
    throw TarvelKit::FileError(QString::fromLatin1(operation), path, error);
}

// Makes the folder and any missing parents, owner only. An existing folder is left as it is.
void makeFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        // stat follows links, so a link to a folder counts as a folder; anything else in the way
        // is reported as ENOTDIR.
        if (!S_ISDIR(info.st_mode))
            failWith("create the folder", path, ENOTDIR);
        return;
    }
    const QString parent = QFileInfo(path).path();
    // Parents are made first: with only /a present, /a/b/c makes /a/b and then itself. A path that
    // is its own parent, such as the root, ends the recursion.
    if (parent != path)
        makeFolder(parent);
    if (::mkdir(native.constData(), 0700) != 0) {
        // Another process may make the folder between the stat and the mkdir; that counts as
        // success, and its mode is left alone.
        if (errno == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        failWith("create the folder", path);
    }
    ::chmod(native.constData(), 0700); // exactly 0700, whatever the umask
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool exists(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

StageDiagnostics& StageDiagnostics::shared()
{
    static StageDiagnostics log(defaultDirectory());
    return log;
}

StageDiagnostics::StageDiagnostics(QString directory)
    : m_directory(std::move(directory)), m_session(TarvelKit::newUUIDText())
{
    // Started last, since the worker uses the queue, the directory and the session, which must all
    // be constructed by then.
    m_thread = std::thread([this] { run(); });
}

StageDiagnostics::~StageDiagnostics()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the worker can't miss it between testing its wait condition
        // and going to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StageDiagnostics::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void StageDiagnostics::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping, and everything posted is written
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs with the mutex released, so a slow disk doesn't hold up threads that are posting.
        task();
    }
}

void StageDiagnostics::record(const QString& event, const StageFields& fields)
{
    // Time and uptime are taken here, not in write(), so a record tells when the event happened
    // even if the queue is behind.
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const double uptime = systemUptime();
    post([this, event, fields, time, uptime] { write(event, fields, time, uptime); });
}

void StageDiagnostics::flush()
{
    // On the worker thread this would wait for a task that only the same thread can run, and never
    // return.
    Q_ASSERT(std::this_thread::get_id() != m_thread.get_id());
    std::promise<void> done;
    auto future = done.get_future();
    // Tasks run in order, so once this one runs, everything posted before it has been handled.
    // Capturing by reference works because this function stays until the promise is set.
    post([&done] { done.set_value(); });
    future.wait();
}

QByteArray StageDiagnostics::line(const QString& event, const StageFields& fields, qint64 pid,
                                  const QString& session, const QString& time, double uptime)
{
    TarvelKit::JSONValue::Object fieldObject;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        fieldObject.emplace(it.key(), TarvelKit::JSONValue(it.value()));
    TarvelKit::JSONValue::Object object;
    object.emplace(QStringLiteral("event"), TarvelKit::JSONValue(event));
    object.emplace(QStringLiteral("fields"), TarvelKit::JSONValue(std::move(fieldObject)));
    object.emplace(QStringLiteral("pid"), TarvelKit::JSONValue(double(pid)));
    object.emplace(QStringLiteral("schema"), TarvelKit::JSONValue(1.0));
    object.emplace(QStringLiteral("session"), TarvelKit::JSONValue(session));
    object.emplace(QStringLiteral("time"), TarvelKit::JSONValue(time));
    object.emplace(QStringLiteral("uptime"), TarvelKit::JSONValue(uptime));
    // Sorted keys, compact, "/" written as "\/".
    return TarvelKit::JSONValue(std::move(object)).serialized(TarvelKit::JSONFormat::canonical());
}

void StageDiagnostics::write(const QString& event, const StageFields& fields, const QString& time, double uptime)
{
    try {
        QByteArray bytes = line(event, fields, QCoreApplication::applicationPid(), m_session, time, uptime);
        qCInfo(stageLog).noquote() << QString::fromUtf8(bytes);
        bytes.append('\n');
        append(m_directory, bytes);
    } catch (const TarvelKit::Error& error) {
        // The record is dropped; later records try again. The failure is told once per run.
        if (!m_reportedWriteFailure) {
            m_reportedWriteFailure = true;
            qCCritical(stageLog).noquote() << "Stage diagnostic file unavailable:" << error.describe();
        }
    }
}

void StageDiagnostics::append(const QString& directory, const QByteArray& bytes)
{
    makeFolder(directory);
    const QString current = directory + QStringLiteral("/stage.jsonl");
    const QString previous = directory + QStringLiteral("/stage.1.jsonl");
    const QString oldest = directory + QStringLiteral("/stage.2.jsonl");
    const QByteArray currentPath = QFile::encodeName(current);

    struct stat info {};
    // An empty file is never rotated, so a record larger than the limit still gets written.
    // Reaching exactly maxBytes is allowed; one byte more rotates.
    if (::stat(currentPath.constData(), &info) == 0 && info.st_size > 0
        && quint64(info.st_size) + quint64(bytes.size()) > maxBytes) {
        const QByteArray previousPath = QFile::encodeName(previous);
        const QByteArray oldestPath = QFile::encodeName(oldest);
        // Works from the oldest file back, so each name is free before the next file moves into
        // it; at most three files remain.
        if (exists(oldestPath) && ::unlink(oldestPath.constData()) != 0)
            failWith("delete the oldest log", oldest);
        if (exists(previousPath) && ::rename(previousPath.constData(), oldestPath.constData()) != 0)
            failWith("rotate the log", previous);
        if (::rename(currentPath.constData(), previousPath.constData()) != 0)
            failWith("rotate the log", current);
    }

    if (!exists(currentPath)) {
        // O_EXCL makes only a new file get its mode set here; if another process created it first,
        // EEXIST is accepted and the open below uses that file.
        const int created = ::open(currentPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created < 0 && errno != EEXIST)
            failWith("create the log", current);
        if (created >= 0) {
            ::fchmod(created, 0600); // exactly 0600, whatever the umask
            ::close(created);
        }
    }

    // O_APPEND puts each write at the current end even if another process writes too; O_NOFOLLOW
    // makes the open fail if the name is a symbolic link.
    const int fd = ::open(currentPath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        failWith("open the log", current);
    qsizetype written = 0;
    // A write may take only part of the data: if 200 of 300 bytes go out, the next pass sends the
    // last 100 from offset 200.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first because close may change errno.
            const int error = errno;
            ::close(fd);
            failWith("write the log", current, error);
        }
        written += n;
    }
    ::close(fd);
}

QString StageDiagnostics::numberText(double value)
{
    // The shortest digits that read back to the same double; a whole number keeps its ".0"
    // ("1.0", "-0.0", "1920.0") so a record shows it was measured as a fraction.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, error == std::errc() ? int(end - buffer) : 0);
    // 1920 comes out as "1920" and gains ".0"; 100000 comes out as "1e+05" and stays so, as do
    // "inf" and "nan".
    if (std::isfinite(value) && !text.contains('.') && !text.contains('e'))
        text += ".0";
    return QString::fromLatin1(text);
}

QString StageDiagnostics::rectText(const QRectF& rect)
{
    // Whole coordinates without a fraction, as in "{{0, 0}, {1920, 1080}}".
    auto coordinate = [](double value) {
        try {
            return QString::fromLatin1(TarvelKit::formatJSONNumber(value));
        } catch (const TarvelKit::Error&) {
            return numberText(value); // "inf", "nan"
        }
    };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(coordinate(rect.x()), coordinate(rect.y()), coordinate(rect.width()), coordinate(rect.height()));
}

double StageDiagnostics::systemUptime()
{
    // The boot clock also counts time spent suspended and doesn't jump when the wall clock is set;
    // 12 s and 500000000 ns give 12.5.
    timespec time {};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}
