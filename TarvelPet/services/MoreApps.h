#pragma once

#include "services/MoreAppsEntry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class Clock;
class QJSEngine;
class QNetworkAccessManager;
class QNetworkReply;
class QQmlEngine;

// The maker's other apps, for the More Apps section at the end of the settings page. The catalogue
// (<maker>/apps/catalog.json) is fetched at most once a day while fetching succeeds and kept with
// each app's icon in the cache folder ($XDG_CACHE_HOME/Tarvel/MoreApps); the age of "catalog.json"
// (its modification time) decides when it is stale. The app never lists itself.
//
// Downloaded text never chooses a path or a program: an entry whose id is not a plain file name
// ([A-Za-z0-9][A-Za-z0-9._-]{0,63}, no "..") is skipped, icons are fetched and pages opened only
// over http and https, and the catalogue is replaced atomically. "Open" starts an installed copy
// (a desktop file named by the entry's bundleID in the XDG applications folders) through
// `gio launch`, no shell involved; otherwise "Get" opens its page. Downloads are bounded as they
// arrive (catalogBytesLimit, iconBytesLimit), and an icon is kept only when the picture decoder
// reads it, waited for on a worker thread so that a hostile icon never holds the event loop.
//
// Nothing is reported or logged. Network, clock and folders come through the constructor.
// Main thread: the main window calls refresh() each time it shows; the section reads the store.
class MoreApps : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The apps shown, in catalogue order, without our own.
    Q_PROPERTY(QList<MoreAppsEntry> entries READ entries NOTIFY entriesChanged)
    // Entry id → path of its cached icon, a picture as far as its first bytes tell; ids without one
    // are absent.
    Q_PROPERTY(QVariantMap icons READ icons NOTIFY iconsChanged)

public:
    static constexpr qint64 freshSeconds = 86400;
    // The longest id, bundle id and name kept, and the longest tagline, in UTF-16 code units: each
    // is folded as an outside label (TarvelKit::outsideLabel) as it is read.
    static constexpr qsizetype textLimit = 200;
    static constexpr qsizetype taglineLimit = 1000;
    // The largest catalogue and icon downloads taken; a larger one is aborted as soon as its
    // announced length or the bytes received pass it, and changes nothing.
    static constexpr qint64 catalogBytesLimit = 1024 * 1024;
    static constexpr qint64 iconBytesLimit = 1024 * 1024;
    // What the network layer may buffer ahead of our reading of a download.
    static constexpr qint64 readAhead = 256 * 1024;

    struct Environment {
        QString directory;                   // the cache folder
        QUrl catalog;                        // empty: never fetched
        QString ownBundleID = QStringLiteral("com.mivato.tarvel");
        QString language;                    // the app's language ("de"); "" → "en"
        QStringList applicationFolders;      // where desktop files are looked for
        std::function<void(const QUrl&)> openUrl;                 // unset: the desktop's browser
        std::function<bool(const QString& desktopFile)> launch;   // unset: gio launch
    };

    MoreApps(QNetworkAccessManager& network, const Clock& clock, Environment environment, QObject* parent = nullptr);

    static MoreApps& shared();
    static MoreApps* create(QQmlEngine*, QJSEngine*);
    static Environment appEnvironment();

    // A catalogue's entries; nothing when the document is not a catalogue (every entry needs all
    // six keys, text URLs forming URLs). Entries with an unsafe id are left out. Texts are folded.
    static std::optional<QList<MoreAppsEntry>> decode(const QByteArray& json);
    // An id or bundle id that may name a file.
    static bool isSafeName(const QString& id);
    // An address that may be fetched or opened: http or https with a host.
    static bool isWebAddress(const QUrl& url);
    // A reply's body once it has finished, read as it arrives; none, and the reply aborted, as soon
    // as its announced length or the bytes received pass `limit`. Main thread.
    static QCoro::Task<std::optional<QByteArray>> boundedBody(QNetworkReply* reply, qint64 limit);

    QList<MoreAppsEntry> entries() const { return m_entries; }
    QVariantMap icons() const { return m_icons; }
    bool isLoading() const { return m_loading; }
    QString directory() const { return m_environment.directory; }

    // Reads the cache folder and publishes entries and icons; a missing or broken catalogue
    // changes nothing.
    void loadCache();
    // Starts a fetch when the cache is stale and none runs; returns at once.
    Q_INVOKABLE void refresh();
    // Downloads the catalogue and icons, writes the cache and reloads it.
    QCoro::Task<> fetch(QUrl catalog);

    // The desktop file of an installed copy of `bundleID`; "" when there is none.
    Q_INVOKABLE QString desktopFile(const QString& bundleID) const;
    Q_INVOKABLE bool isInstalled(const QString& bundleID) const { return !desktopFile(bundleID).isEmpty(); }
    // The row's button: starts the installed copy, else opens the page (http and https only).
    Q_INVOKABLE void activate(const QString& id);

signals:
    void entriesChanged();
    void iconsChanged();
    // A fetch ended, whatever its outcome.
    void fetched();

private:
    QNetworkAccessManager& m_network;
    const Clock& m_clock;
    Environment m_environment;
    QList<MoreAppsEntry> m_entries;
    QVariantMap m_icons;
    bool m_loading = false;
};
