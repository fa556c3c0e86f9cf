#pragma once

#include <QMap>
#include <QRectF>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The fields of one stage record: every value is text; keys are kept sorted.
using StageFields = QMap<QString, QString>;

// The stage's own diagnostics log: one JSON object per line in "stage.jsonl" under
// $XDG_STATE_HOME/Tarvel, rotated to "stage.1.jsonl" and "stage.2.jsonl" before an append that would
// pass 1 MiB. Every record also goes to the logging category "com.mivato.tarvel.stage". Nothing ever
// reads the files back.
//
// record() captures the time on the caller's thread and hands the file work to the log's own worker
// thread, in posting order; it never blocks on the disk and never fails. flush() waits for the queue.
class StageDiagnostics {
public:
    static constexpr quint64 maxBytes = 1'048'576;

    // The one log of the app, in $XDG_STATE_HOME/Tarvel (~/.local/state/Tarvel), made on first use.
    static StageDiagnostics& shared();

    // A log writing into the given folder (tests).
    explicit StageDiagnostics(QString directory);
    ~StageDiagnostics(); // drains the queue
    StageDiagnostics(const StageDiagnostics&) = delete;
    StageDiagnostics& operator=(const StageDiagnostics&) = delete;

    void record(const QString& event, const StageFields& fields = {});
    void flush();

    const QString& directory() const { return m_directory; }
    const QString& session() const { return m_session; }

    // Texts of values in records: a number in shortest round-trip form with whole numbers keeping
    // ".0" ("1920.0", "4.5", "1e-05"), a rectangle as "{{x, y}, {w, h}}" with whole coordinates
    // written bare ("{{0, 0}, {1920, 1080}}").
    static QString numberText(double value);
    static QString rectText(const QRectF& rect);

    // The system uptime in seconds (time since boot, suspended time included).
    static double systemUptime();

    // Appends one line to "stage.jsonl" in the folder, making the folder (0700) and the file (0600)
    // and rotating first when the line would take the file past maxBytes. Throws TarvelKit::FileError.
    static void append(const QString& directory, const QByteArray& line);

    // One record's line, without the line feed (exposed for tests).
    static QByteArray line(const QString& event, const StageFields& fields, qint64 pid, const QString& session,
                           const QString& time, double uptime);

private:
    void post(std::function<void()> task);
    void run();
    void write(const QString& event, const StageFields& fields, const QString& time, double uptime);

    QString m_directory;
    QString m_session;
    bool m_reportedWriteFailure = false; // worker thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
