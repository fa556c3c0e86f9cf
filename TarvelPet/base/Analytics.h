#pragma once

#include "base/AnalyticsClient.h"

#include "ObjectID.h"
#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class Clock;
class QJSEngine;
class QQmlEngine;
class Settings;

// The one door for usage events. Every subsystem calls capture (or captureDaily, screen, identify,
// signedOut); the wrapper decides whether anything reaches the analytics client at all. It starts
// only with an analytics key and host in the build and never in preview mode; before start every
// operation does nothing and events are dropped, not queued. After start it follows the user's
// "sharesUsageStatistics" (opting the client in or out at once, without a restart), removes user
// names from file paths in every event's properties, identifies each signed-in user once, sends
// chosen events at most once a local day, and sends a daily snapshot of how the ledge is used.
//
// The client is an AnalyticsClient (QueuedAnalyticsClient in the app); the clock and time zone,
// the settings and the snapshot's inputs come through the constructor so tests use their own.
// Called from C++ and from QML (capture, captureDaily, screen). Main thread; the scrub hook runs on
// the client's thread and touches only the event it is given.
class Analytics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The client has been set up; never goes back to false.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    // How many placed pieces there are, and how many of them are pets.
    struct Counts {
        int pets = 0;
        int pieces = 0;
        bool operator==(const Counts&) const = default;
    };

    struct Environment {
        QString key;                            // the project key; empty: analytics never starts
        QUrl host;                              // the service; empty: analytics never starts
        std::function<bool()> preview;          // preview mode (isPreview when unset)
        std::function<void()> registerDefaults; // the usage-statistics default, before consent is read
        std::function<QStringList()> languages; // preferred languages, first first
        std::function<Counts()> counts;         // the ledge's pieces and pets (none: 0 and 0)
        std::function<bool()> dockAccess;       // whether the dock can be read (DockAccess::isTrusted)
        QTimeZone zone = QTimeZone::systemTimeZone(); // the local day of captureDaily
    };

    static constexpr int snapshotIntervalMs = 3600 * 1000;

    Analytics(AnalyticsClient& client, Settings& settings, const Clock& clock, Environment environment,
              QObject* parent = nullptr);

    // The app's wrapper over QueuedAnalyticsClient, with the build's key and host, as the app's
    // composition makes it.
    static Analytics& shared();
    static Analytics* create(QQmlEngine*, QJSEngine*);

    bool started() const { return m_started; }

    // Sets the client up once (see the class comment), then sends a snapshot now and every hour.
    void start();
    // Hands an event to the client once started; dropped otherwise.
    Q_INVOKABLE void capture(const QString& event, const QVariantMap& properties = {});
    // Like capture, at most once per local calendar day per event name; the day is stored first.
    Q_INVOKABLE void captureDaily(const QString& event, const QVariantMap& properties = {});
    Q_INVOKABLE void screen(const QString& name);
    // Identifies a user, once until signedOut(); internal users carry {"$internal_or_test_user": true}.
    void identify(const QString& id, bool internal);
    // Records "signed_out", forgets the identified user and resets the client's identity.
    void signedOut();
    // Opts the client in or out by "sharesUsageStatistics".
    Q_INVOKABLE void applyConsent();
    // The daily snapshot "tarvel_today" through captureDaily.
    void dailySnapshot();

    // `value` with user names taken out of file paths: "/Users/<name>" → "/Users/~",
    // "/home/<name>" → "/home/~", and `home` (the real home folder) → "~"; inside lists and maps too.
    // Anything that is not text, a list or a map with text keys is returned as it is.
    static QVariant scrub(const QVariant& value, const QString& home);
    static QVariant scrub(const QVariant& value);
    // Counts the placed pieces and the pets among them: a piece is a pet when its package (the
    // run-time package of its id, else the installed template) is found and tagged "pet".
    static Counts count(const std::vector<TarvelKit::Instance>& instances,
                        const std::map<QUuid, TarvelKit::ObjectPackage>& runtimePackages,
                        const std::map<TarvelKit::ObjectID, TarvelKit::ObjectPackage>& templates);

signals:
    void startedChanged();

private:
    AnalyticsClient& m_client;
    Settings& m_settings;
    const Clock& m_clock;
    Environment m_environment;
    QTimer m_snapshots;
    bool m_started = false;
    std::optional<QString> m_lastIdentified;
};
