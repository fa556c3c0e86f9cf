#pragma once

// What the settings page edits and does, for SettingsPage.qml: the app's own switches in the
// settings file ("enabled", "appearance", "tarvel.behind.windows", "tarvel.stage.flat",
// "tarvel.menuBarOnlyWhenClosed", "sharesUsageStatistics"), the dock-access hint, the demo pets
// that can be removed and the page's actions (the help, "Check Now", About).
//
// Most settings are followed by their owners (the stage watches the settings, the shell reads the
// tray switch at start). Where a change must act at once and nobody watches, the model calls the
// owner through the environment's hooks, after the stored value has changed and only on a change:
// "appearance" → applyAppearance; "tarvel.stage.flat" → applyStage and a "setting_changed"
// event; "tarvel.menuBarOnlyWhenClosed" → a "setting_changed" event; "sharesUsageStatistics" →
// applyConsent; the "windows cover the Tarvel" switch writes its key, then applyWindowLevel. The
// reactions follow the stored values wherever they are written while the model lives; making the
// model calls nothing.
//
// Made by QML with the app's environment (SettingsEnvironment::app(), which the shell fills);
// tests make their own. Main thread.

#include "ObjectPackage.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <vector>

class Settings;
class Shelf;

struct SettingsEnvironment {
    // The settings file; null: the app's.
    Settings* settings = nullptr;
    // The installed pieces (for the demo pets); null: the app's shelf.
    Shelf* shelf = nullptr;
    // Applies the stored appearance; unset: nothing (the shell's follower watches the key itself).
    std::function<void()> applyAppearance;
    // Lays the Tarvel out again with the dock's latest snapshot; unset: nothing.
    std::function<void()> applyStage;
    // Puts the Tarvel at the window level "tarvel.behind.windows" asks for; unset: nothing.
    std::function<void()> applyWindowLevel;
    // A usage event; unset: none is sent.
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // Opts usage analytics in or out by "sharesUsageStatistics"; unset: nothing.
    std::function<void()> applyConsent;
    // Stops a pet's generation and training work; unset until the generation engine fills it.
    std::function<void(const TarvelKit::ObjectID& id)> cancelGeneration;
    // The dock can be read; unset: DockAccess::isTrusted.
    std::function<bool()> isTrusted;
    // A system tray exists; unset: Tray::isAvailable.
    std::function<bool()> hasTray;
    // Opens a link in the desktop's browser; unset: QDesktopServices.
    std::function<void(const QUrl&)> openUrl;
    // Opens a window by id ("about"); unset: nothing.
    std::function<void(const QString& id)> openWindow;
    // Brings the app forward; unset: nothing.
    std::function<void()> activate;
    // "Check Now" (the composition gives the updater's check); unset: nothing.
    std::function<void()> checkForUpdates;
    // The QML of the photo generation settings (its "Use the demo pet" switch); empty until the
    // generation engine registers one.
    QUrl generationSettings;

    // The app's environment, filled by the shell before the page is first made.
    static SettingsEnvironment& app();
};

class SettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "enabled": the Tarvel is shown (true when nothing is stored).
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY valuesChanged)
    // "appearance": "system", "light" or "dark" (anything else reads as "system").
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY valuesChanged)
    // "tarvel.behind.windows": other windows may cover the Tarvel.
    Q_PROPERTY(bool behindWindows READ behindWindows WRITE setBehindWindows NOTIFY valuesChanged)
    // "tarvel.stage.flat": pieces stand right on the dock, without the ledge.
    Q_PROPERTY(bool standsOnDock READ standsOnDock WRITE setStandsOnDock NOTIFY valuesChanged)
    // "tarvel.menuBarOnlyWhenClosed": a start leaves TarvelPet in the system tray.
    Q_PROPERTY(bool menuBarOnly READ menuBarOnly WRITE setMenuBarOnly NOTIFY valuesChanged)
    // "sharesUsageStatistics": stored, else the registered default, else true.
    Q_PROPERTY(bool sharesUsageStatistics READ sharesUsageStatistics WRITE setSharesUsageStatistics NOTIFY
                   valuesChanged)
    // The dock could be read when last asked (on making, and each time the app became active).
    Q_PROPERTY(bool trusted READ trusted NOTIFY trustedChanged)
    // The dock-access row shows: the Tarvel is on and the dock cannot be read.
    Q_PROPERTY(bool accessRowShown READ accessRowShown NOTIFY trustedChanged)
    // A system tray exists (the tray switch means something only then).
    Q_PROPERTY(bool trayAvailable READ trayAvailable CONSTANT)
    // How many demo pets "Remove Demo Pets…" would remove.
    Q_PROPERTY(int demoCount READ demoCount NOTIFY demoCountChanged)
    // The generation settings' QML, empty while none is registered.
    Q_PROPERTY(QUrl generationSettings READ generationSettings CONSTANT)

public:
    static inline const QString enabledKey = QStringLiteral("enabled");
    static inline const QString behindWindowsKey = QStringLiteral("tarvel.behind.windows");
    static inline const QString standsOnDockKey = QStringLiteral("tarvel.stage.flat");
    static inline const QString menuBarOnlyKey = QStringLiteral("tarvel.menuBarOnlyWhenClosed");
    static inline const QString sharesUsageKey = QStringLiteral("sharesUsageStatistics");

    explicit SettingsPageModel(QObject* parent = nullptr);
    explicit SettingsPageModel(SettingsEnvironment environment, QObject* parent = nullptr);

    // The user's installed pieces (in their listed order) tagged exactly "demo" that the person
    // here may remove (Shelf::mayChange: their own and this computer's, never another account's
    // demo pet); starter and visiting pieces never count.
    static std::vector<TarvelKit::ObjectPackage> demoPackages(const Shelf& shelf);

    bool enabled() const;
    void setEnabled(bool on);
    QString appearance() const;
    void setAppearance(const QString& appearance);
    bool behindWindows() const;
    void setBehindWindows(bool on);
    bool standsOnDock() const;
    void setStandsOnDock(bool on);
    bool menuBarOnly() const;
    void setMenuBarOnly(bool on);
    bool sharesUsageStatistics() const;
    void setSharesUsageStatistics(bool on);
    bool trusted() const { return m_trusted; }
    bool accessRowShown() const { return enabled() && !m_trusted; }
    bool trayAvailable() const;
    int demoCount() const;
    QUrl generationSettings() const { return m_env.generationSettings; }

    // "Open Help": the same help as the first-run card (how TarvelPet finds the dock).
    Q_INVOKABLE void openHelp();
    // "Check Now".
    Q_INVOKABLE void checkNow();
    // "Open" in the About row: the About window, then the app forward.
    Q_INVOKABLE void openAbout();
    // "Remove": for each demo pet of the moment, its generation work is cancelled (whatever
    // follows), then its uninstall is asked for; the uninstalls run after this returns.
    Q_INVOKABLE void removeDemoPets();
    // Asks the dock check again (the app became active).
    Q_INVOKABLE void refreshTrust();

signals:
    void valuesChanged();
    void trustedChanged();
    void demoCountChanged();

private:
    void settingChanged(const QString& key);
    bool stored(const QString& key, bool fallback) const;

    SettingsEnvironment m_env;
    Settings& m_settings;
    Shelf& m_shelf;
    bool m_trusted = false;
    // The last value seen of each key that has a reaction, to react only to a change.
    std::map<QString, QVariant> m_seen;
};
