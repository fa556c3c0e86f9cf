#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class Clock;
class QNetworkAccessManager;
class Settings;
class SystemSource;

// The daily heartbeat: while the user shares usage statistics, one small record a UTC day tells
// the maker that an installation is in use (a random install id, the app's and the system's
// versions, the machine's model). It also decides the default of "sharesUsageStatistics": off in
// 32 European regions, on everywhere else and when the locale names no region.
//
// send() posts when a heartbeat is due: sharing on, nothing in flight, and "heartbeatDay" not
// today (UTC). Only a 204 answer counts as accepted and stores the day; anything else leaves it
// due for the next hourly call. The hourly timer does not run while the machine sleeps, so the
// heartbeat is also tried when the machine wakes (followSleep). No endpoint (the build has no
// maker address): nothing is ever sent. Nothing is logged or shown. Main thread.
class Heartbeat : public QObject {
    Q_OBJECT
    // A request is under way; send() does nothing meanwhile.
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)

public:
    // What the heartbeat reports and where it goes; systemEnvironment() reads them off this machine.
    struct Environment {
        QUrl endpoint;        // empty: the heartbeat is off
        QString region;       // the locale's two-letter region, "" when it has none
        QString appVersion;   // "" is sent as "1.0"
        QString osVersion;    // three numbers, "12.0.0"
        QString model;        // the machine's product name, "" when unknown
    };

    static constexpr int intervalMs = 3600 * 1000;
    static constexpr int timeoutMs = 60 * 1000;

    Heartbeat(Settings& settings, const Clock& clock, QNetworkAccessManager& network, Environment environment,
              QObject* parent = nullptr);

    // The app's heartbeat: the app's settings and clock, this machine, the build's maker address.
    static Heartbeat& shared();
    static Environment systemEnvironment();

    // The regions whose users share nothing unless they turn sharing on, in their listed order.
    static const QStringList& regionsWithSharingOff();
    // The day key of a moment: its UTC date as "yyyy-MM-dd".
    static QString dayKey(const QDateTime& moment);
    // A version as three numbers joined by dots: "12" → "12.0.0", "15.1" → "15.1.0",
    // "11.7.2.1" → "11.7.2"; the leading digits of each part count ("7rc1" → 7); no number → "0.0.0".
    static QString threeNumberVersion(const QString& version);
    // The machine's product name from a DMI file (/sys/class/dmi/id/product_name), trimmed; "" when
    // it cannot be read.
    static QString machineModel(const QString& productNameFile = QStringLiteral("/sys/class/dmi/id/product_name"));

    // Registers "sharesUsageStatistics" by region (never over a stored choice). Harmless twice.
    void registerDefaults();
    // Sends today's heartbeat when one is due; returns at once.
    void send();
    // Calls send() every hour from now on.
    void startLoop();
    // Also calls send() whenever the machine wakes up or the screens come back.
    void followSleep(SystemSource& system);

    bool inFlight() const { return m_inFlight; }
    // The request body for an install id: exactly the six members.
    QJsonObject body(const QString& installID) const;

signals:
    void inFlightChanged();
    // A request ended; accepted when the answer was 204.
    void finished(bool accepted);

private:
    void setInFlight(bool inFlight);

    Settings& m_settings;
    const Clock& m_clock;
    QNetworkAccessManager& m_network;
    Environment m_environment;
    QTimer m_loop;
    bool m_inFlight = false;
};
