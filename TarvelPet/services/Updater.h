#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class Settings;

// Updates for an install that a package manager owns: the app never downloads or runs code. It
// reads a release feed (JSON {"version": "1.2.0", "page": "https://…"}) when it starts and once a
// day, and "Check for Updates…" reads it on the user's behalf and answers in a small dialog: a
// newer version with its download page, up to date, or why the check failed. Only an https page
// is ever offered; a feed with any other page counts as unreadable.
//
// `installsAutomatically` (kept by the updater in the settings, true until the user turns it off)
// lets an automatic check that finds a newer version announce it (updateAnnounced, which the tray
// turns into a message). The settings page does not offer it as a switch: this program never
// installs anything, a package manager does. Automatic checking itself is switched on at every
// start. Nothing is written before or for an update: there is no install step to prepare.
//
// No feed in the build (a copy that its package manager keeps up to date): the update check is a
// service that is off. `canCheck` is false, the window commands leave "Check for Updates…" out,
// the settings page shows "Check Now" disabled with `offReason`, and nothing is checked
// automatically; a check asked for anyway ends at once in Failed. Feed, settings and network come
// through the constructor. Main thread; the settings page and the window commands call
// checkForUpdates().
class Updater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // An automatic check may announce a newer version; the settings page's switch.
    Q_PROPERTY(bool installsAutomatically READ installsAutomatically WRITE setInstallsAutomatically NOTIFY
                   installsAutomaticallyChanged)
    // The feed is read at every start and daily (on again at every start).
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY checksAutomaticallyChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The build names a release feed, so the app can check for updates.
    Q_PROPERTY(bool canCheck READ canCheck CONSTANT)
    // Why checking for updates is not offered; "" while it is.
    Q_PROPERTY(QString offReason READ offReason CONSTANT)
    // The running version, as the build names it.
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    // The feed's version after a check that read it; "" otherwise.
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    // The download page of a newer version (https); empty unless UpdateAvailable.
    Q_PROPERTY(QUrl page READ page NOTIFY stateChanged)
    // Why the last check failed; "" unless Failed.
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    // The answer to "Check for Updates…" is up: the main window's dialog shows while true, and
    // clears it when it closes.
    Q_PROPERTY(bool presenting READ presenting WRITE setPresenting NOTIFY presentingChanged)

public:
    enum class State { Idle, Checking, UpdateAvailable, UpToDate, Failed };
    Q_ENUM(State)

    static constexpr int dailyMs = 24 * 3600 * 1000;

    Updater(Settings& settings, QNetworkAccessManager& network, QUrl feed, QString currentVersion,
            QObject* parent = nullptr);

    // The app's updater: the build's release feed and version.
    static Updater& shared();
    static Updater* create(QQmlEngine*, QJSEngine*);

    // Compares dotted versions number by number ("1.10" > "1.9", "1.2" == "1.2.0"): <0, 0, >0.
    static int compareVersions(const QString& a, const QString& b);

    bool installsAutomatically() const;
    void setInstallsAutomatically(bool on);
    bool presenting() const { return m_presenting; }
    void setPresenting(bool on);
    bool checksAutomatically() const;
    bool canCheck() const { return !m_feed.isEmpty(); }
    QString offReason() const;
    State state() const { return m_state; }
    QString currentVersion() const { return m_currentVersion; }
    QString latestVersion() const { return m_latestVersion; }
    QUrl page() const { return m_page; }
    QString problem() const { return m_problem; }

    // Checks now and then every day, quietly (only updateAnnounced tells anybody); nothing without
    // a feed.
    void startAutomaticChecks();
    // "Check for Updates…": brings the app forward, shows the dialog (`presenting`) and checks.
    Q_INVOKABLE void checkForUpdates();
    // Opens the offered download page in the browser.
    Q_INVOKABLE void openPage();

    // Brings up the window the dialog shows in (the shell fills it with the main window's opener).
    std::function<void()> presentDialog;
    // Opens a web page; unset: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;

signals:
    void installsAutomaticallyChanged();
    void checksAutomaticallyChanged();
    void stateChanged();
    // An automatic check found a newer version while installsAutomatically is on.
    void updateAnnounced(const QString& version, const QUrl& page);
    // A check ended (in UpdateAvailable, UpToDate or Failed).
    void checkFinished();
    void presentingChanged();

private:
    void check(bool automatic);
    void finish(State state, QString latest, QUrl page, QString problem, bool automatic);

    Settings& m_settings;
    QNetworkAccessManager& m_network;
    QUrl m_feed;
    QString m_currentVersion;
    QTimer m_daily;
    State m_state = State::Idle;
    QString m_latestVersion;
    QUrl m_page;
    QString m_problem;
    bool m_presenting = false;
    bool m_checking = false;
};
