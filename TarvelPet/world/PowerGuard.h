#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class Settings;
class SystemHooks;
class SystemSource;

// The one rule by which the app stops its costly motion. `weatherPaused` (despite its name it
// holds the behaviour engines, the figures' idle motion and the weather particles) is on while the
// power saver is on, the battery is low and not charging, the screens sleep, the screen is locked
// or another user's session is active. `weatherWaitsForPower` hides only the weather while the
// user wants weather on mains power only and the machine runs on battery. Both are published only
// when they really change.
class PowerGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool weatherPaused READ weatherPaused NOTIFY weatherPausedChanged)
    Q_PROPERTY(bool weatherWaitsForPower READ weatherWaitsForPower NOTIFY weatherWaitsForPowerChanged)

public:
    static inline const QString pluggedInOnlyKey = QStringLiteral("tarvel.world.weatherPluggedInOnly");
    // Below this battery level, when not charging, motion stops (exactly this level is not low).
    static constexpr double lowBattery = 0.2;

    // Takes the session's current state from the source, follows its changes and the setting, and
    // recomputes after every poll of the system hooks.
    PowerGuard(SystemHooks& hooks, SystemSource& source, Settings& settings, QObject* parent = nullptr);

    static PowerGuard& shared();
    static PowerGuard* create(QQmlEngine*, QJSEngine*);

    bool weatherPaused() const { return m_weatherPaused; }
    bool weatherWaitsForPower() const { return m_weatherWaitsForPower; }
    bool asleep() const { return m_asleep; }
    bool locked() const { return m_locked; }
    bool away() const { return m_away; }

    // Recomputes both flags from the last readings of the system hooks, the power saver, the
    // session state and the setting.
    Q_INVOKABLE void recompute();

signals:
    void weatherPausedChanged(bool paused);
    void weatherWaitsForPowerChanged(bool waits);

private:
    SystemHooks& m_hooks;
    SystemSource& m_source;
    Settings& m_settings;
    bool m_weatherPaused = false;
    bool m_weatherWaitsForPower = false;
    bool m_asleep = false;
    bool m_locked = false;
    bool m_away = false;
};
