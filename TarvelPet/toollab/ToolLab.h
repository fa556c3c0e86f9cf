#pragma once

// The app's one point of contact with the local tool service: a Python program the app starts as a
// child process and reaches over HTTP on 127.0.0.1. It learns the service's port and per-launch
// token from its first output, publishes the base address and any problem for the tool pages, and
// ends the service when the app quits.

#include "ToolLabFailure.h"
#include "ToolLabRecords.h"

#include <qcorotask.h>

#include <JSONValue.h>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QNetworkRequest>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

class QNetworkAccessManager;

class ToolLab : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl endpoint READ endpoint NOTIFY endpointChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    using Failure = ToolLabFailure;
    using Draft = ToolDraft;
    using Status = ToolStatus;
    using RuntimePackage = ToolRuntimePackage;
    using QuickAction = ToolQuickAction;

    struct Environment {
        // The shipped "ToolLab" folder holding server.py; empty when the program has none.
        QString resourceFolder;
        // The data folder; the service gets it as --root and keeps its files in "ToolLab" there.
        QString dataFolder;
        // Candidate interpreters in order; empty: `defaultInterpreters(resourceFolder)`.
        QStringList interpreters;
        // Whether a path is an executable file; unset: the file system is asked.
        std::function<bool(const QString&)> isExecutable;
        // How long a launch may stay silent before its process is ended.
        int watchdogMilliseconds = 10000;
        // Run once the service answered, before the launch counts as finished (hands over the
        // model credentials, refreshes the pictures of local tools). The service may die meanwhile.
        std::function<QCoro::Task<void>()> afterHandshake;
        // Starts and stops the status loop.
        std::function<void()> startMonitoring;
        std::function<void()> stopMonitoring;
    };

    explicit ToolLab(Environment environment, QObject* parent = nullptr);
    ~ToolLab() override;

    static ToolLab& shared();
    // The shipped "ToolLab" folder: beside the program, in an installed share/tarvelpet, else the
    // source tree's copy; empty when none exists.
    static QString resourceFolderPath();
    static QStringList defaultInterpreters(const QString& resourceFolder);

    const QUrl& endpoint() const { return m_endpoint; }
    const QString& problem() const { return m_problem; }
    const QString& token() const { return m_token; }
    bool isStarting() const { return m_starting; }
    bool isMonitoring() const { return m_monitoring; }
    QProcess* process() const { return m_process; }
    QString logPath() const;

    // Starts a launch unless the service runs or a launch is under way.
    void start();

    // The folder of a live package the service reported, when it is one the app may load: the id
    // must be a project id and the folder must lie inside that project's folder (symbolic links
    // resolved). Empty otherwise.
    static QString acceptedRuntimeRoot(const QString& dataFolder, const RuntimePackage& package);
    static bool isProjectID(const QString& id);

    // Requests to the running service. `post` starts the service and waits up to 10 s for it;
    // `get` fails at once while it is not running. Both throw a Failure for a refusal (the
    // service's "error" text, else their fallback), for a transport error, or the JSON reader's
    // error for a body that is not JSON.
    QCoro::Task<TarvelKit::JSONValue::Object> post(QString path, TarvelKit::JSONValue::Object body);
    QCoro::Task<TarvelKit::JSONValue::Object> get(QString path, std::map<QString, QString> query);
    // The reply rule both use: the body is parsed first (any JSON value; one that is not an object
    // counts as an empty object), then only status 200 succeeds.
    static TarvelKit::JSONValue::Object readReply(int status, const QByteArray& body, const QString& fallback);
    QUrl apiURL(const QString& path, const std::map<QString, QString>& query = {}) const;
    // Test hook: how long `post` waits for a launch.
    void setLaunchWaitMilliseconds(int milliseconds) { m_launchWait = milliseconds; }

signals:
    void endpointChanged();
    void problemChanged();
    // A launch reached its end: the service answered or the launch failed.
    void launchSettled();

private:
    void startService();
    void fail(const QString& message);
    void handshake(const QByteArray& firstChunk);
    QCoro::Task<void> finishLaunch(quint64 launch);
    void processFinished(QProcess* process);
    void setEndpoint(const QUrl& endpoint);
    void setProblem(const QString& problem);
    QCoro::Task<TarvelKit::JSONValue::Object> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                   QString fallback);

    Environment m_environment;
    QUrl m_endpoint;
    QString m_problem;
    QString m_token;
    bool m_starting = false;
    bool m_announced = false;
    bool m_monitoring = false;
    quint64 m_launch = 0;
    QPointer<QProcess> m_process;
    QNetworkAccessManager* m_network;
    int m_launchWait = 10000;
};
