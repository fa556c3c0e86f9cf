#pragma once

// The app's one point of contact with the local tool service: a Python program the app starts as a
// child process and reaches over HTTP on 127.0.0.1. It learns the service's port and per-launch
// token from its first output, publishes the base address and any problem for the tool pages, and
// ends the service when the app quits.

#include "base/StoreProblem.h"
#include "ToolLabFailure.h"
#include "ToolLabRecords.h"

#include <qcorotask.h>

#include <JSONValue.h>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QNetworkAccessManager;
class Shelf;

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
        // A monotonic clock in milliseconds for the pause after failed launches; unset: the
        // system's steady clock.
        std::function<qint64()> clock;
        // Run once the service answered, before the launch counts as finished (hands over the
        // model credentials, refreshes the pictures of local tools). The service may die meanwhile.
        std::function<QCoro::Task<void>()> afterHandshake;
        // Start and stop the status loop in place of the lab's own (tests).
        std::function<void()> startMonitoring;
        std::function<void()> stopMonitoring;
        // The world store kept in step with the service's projects; none: nothing is reloaded,
        // applied or refreshed on the ledge.
        Shelf* shelf = nullptr;
        // The pause between two status reads; unset: a timer.
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        // Whether a tool web view is on screen now: the status is then read every 2 s.
        std::function<bool()> toolViewOnScreen;
        // The off-screen inspections the service asks for: one starts with its page address and
        // size, and ends when the service no longer lists it.
        std::function<void(const QString& id, const QUrl& page, double width, double height)> startInspection;
        std::function<void(const QString& id)> endInspection;
        // Asks the live screen of one placed tool to show its newest state.
        std::function<QCoro::Task<void>(QUuid instance)> refreshScreen;
        // Who is signed in now, named as the maker of a tool the app takes up (empty: nobody, and
        // the tool is the computer's). Unset: the person scope's.
        std::function<QString()> person;
    };

    explicit ToolLab(Environment environment, QObject* parent = nullptr);
    ~ToolLab() override;

    static ToolLab& shared();
    // The shipped "ToolLab" folder: beside the program, in an installed share/tarvelpet, else the
    // source tree's copy; empty when none exists.
    static QString resourceFolderPath();
    static QStringList defaultInterpreters(const QString& resourceFolder);

    const QUrl& endpoint() const { return m_endpoint; }
    QString problem() const { return m_problem.text(); }
    const QString& token() const { return m_token; }
    bool isStarting() const { return m_starting; }
    bool isMonitoring() const { return m_monitoring; }
    // The service's drafts and discarded drafts as last read; true while it reports work.
    const std::vector<Draft>& drafts() const { return m_drafts; }
    const std::vector<Draft>& discardedDrafts() const { return m_discardedDrafts; }
    bool isBusy() const { return m_busy; }
    const std::map<QString, double>& revisions() const { return m_revisions; }
    QProcess* process() const { return m_process; }
    QString logPath() const;

    // Starts a launch unless the service runs or a launch is under way. After a failed launch,
    // starts asked for on their own (views, requests) wait a while, longer after each failure in
    // a row: a service that cannot start is not started again and again.
    void start();
    // The person asked for another try ("Restart"): starts now, whatever the last launch did.
    void restart();
    // Launches made so far, and failed launches in a row (0 after a launch that answered).
    int launches() const { return m_launchCount; }
    int failuresInARow() const { return m_failures; }
    // How long automatic starts wait after `failures` failed launches in a row.
    static qint64 retryPauseMilliseconds(int failures);

    // The folder of a live package the service reported, when it is one the app may load: the id
    // must be a project id and the folder must lie inside that project's folder (symbolic links
    // resolved). Empty otherwise.
    static QString acceptedRuntimeRoot(const QString& dataFolder, const RuntimePackage& package);
    static bool isProjectID(const QString& id);
    // The project ids of the local tools placed on the ledge now (a "local/" id whose package is
    // tagged as a local tool), each once, in the order of their first placement.
    QStringList placedToolIDs() const;

    // Requests to the running service. `post` starts the service and waits up to 10 s for it;
    // `get` fails at once while it is not running. Both throw a Failure for a refusal (the
    // service's "error" text, else their fallback), for a transport error, or the JSON reader's
    // error for a body that is not JSON.
    QCoro::Task<TarvelKit::JSONValue::Object> post(QString path, TarvelKit::JSONValue::Object body);
    // The wait `post` makes first: starts the service unless it runs and waits up to 10 s for a
    // launch under way. True when the service runs then; never throws.
    QCoro::Task<bool> awaitRunning();
    QCoro::Task<TarvelKit::JSONValue::Object> get(QString path, std::map<QString, QString> query);
    // The reply rule both use: the body is parsed first (any JSON value; one that is not an object
    // counts as an empty object), then only status 200 succeeds.
    static TarvelKit::JSONValue::Object readReply(int status, const QByteArray& body, const QString& fallback);
    QUrl apiURL(const QString& path, const std::map<QString, QString>& query = {}) const;
    // Reads the service's status once and brings the ledge in step: changed projects are
    // reloaded, live packages applied, placed tools without one asked for it, drafts and
    // inspections follow. Every failure leaves things as they were.
    QCoro::Task<void> refreshStatus();
    // Reads one tool project's installed package again (id without "local/").
    void reloadProject(const QString& id);
    // Takes up a tool the service made and owes its maker for (id without "local/"): the person
    // signed in now is named as its maker, which the service writes into the tool's package, so
    // that the owner rule the Shelf asks (Environment::mayRemove) keeps the tool theirs. The
    // service refuses a tool made before makers were recorded, which stays the computer's. A
    // failure is logged; the next status read asks again.
    QCoro::Task<void> nameMaker(QString id);
    // Lets one placed tool draw the live package the service built for it, when the package lies
    // inside its project's folder and is that project's.
    void applyRuntimePackage(const RuntimePackage& package);

    // Operations of the ledge, the stage menu and the Studio.
    // Marks a project ("local/" + id) deleted or not; throws what the request threw.
    QCoro::Task<void> setProjectDeleted(QString packageID, bool deleted);
    QCoro::Task<void> setDraftDeleted(QString draftID, bool deleted);
    // Copies settings from `source` (an upper-case instance text or "preview") to `target`. Never
    // throws: a failure is logged.
    QCoro::Task<void> copySettings(QString id, QString source, QUuid target);
    // Runs a tool's quick action; a failure becomes `problem`.
    QCoro::Task<void> runAction(QString action, QString id, QUuid instance);
    // Fetches the live package of one placed tool and applies it. Never throws.
    QCoro::Task<void> syncRuntime(QString id, QUuid instance);
    // Hands the workbench preview's state and settings to a newly placed tool. Never throws.
    QCoro::Task<void> transferPreviewState(QString id, QUuid instance);
    static QString instanceText(const QUuid& id);

    // Test hook: how long `post` waits for a launch.
    void setLaunchWaitMilliseconds(int milliseconds) { m_launchWait = milliseconds; }

signals:
    void endpointChanged();
    void problemChanged();
    // A launch reached its end: the service answered or the launch failed.
    void launchSettled();
    void draftsChanged();
    void discardedDraftsChanged();

private:
    void startService();
    qint64 now() const;
    void fail(const QString& message);
    void handshake(const QByteArray& firstChunk);
    QCoro::Task<void> finishLaunch(quint64 launch);
    void processFinished(QProcess* process);
    void setEndpoint(const QUrl& endpoint);
    QCoro::Task<TarvelKit::JSONValue::Object> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                   QString fallback);
    struct Exchange {
        int status = 0; // 0: no HTTP reply (a transport error)
        QByteArray body;
        QString error;
    };
    QCoro::Task<Exchange> exchange(QNetworkRequest request, QByteArray verb, QByteArray body);
    QNetworkRequest ownRequest(const QString& path, const std::map<QString, QString>& query, bool json) const;
    void beginMonitoring();
    void endMonitoring();
    QCoro::Task<void> monitor(quint64 generation);
    void refreshLocalToolPictures();
    void followInspections(const std::vector<Status::Inspection>& inspections);

    Environment m_environment;
    QUrl m_endpoint;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    QString m_token;
    bool m_starting = false;
    bool m_announced = false;
    // The current process announced itself: its end is a stop, not a failed launch.
    bool m_up = false;
    int m_launchCount = 0;
    int m_failures = 0;
    qint64 m_retryAt = 0;
    bool m_waitSaid = false;
    bool m_monitoring = false;
    quint64 m_launch = 0;
    QPointer<QProcess> m_process;
    QNetworkAccessManager* m_network;
    int m_launchWait = 10000;
    quint64 m_monitorGeneration = 0;
    std::vector<Draft> m_drafts;
    std::vector<Draft> m_discardedDrafts;
    std::map<QString, double> m_revisions;
    std::set<QString> m_inspections;
    // Tools whose maker is being named now (one request each).
    std::set<QString> m_namingMakers;
    bool m_busy = false;
};
