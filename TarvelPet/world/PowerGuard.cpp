/*
 * Folds the battery, the power saver, the session's state and one setting into two flags that the
 * interface watches. The constructor seeds the sleep, lock and session flags from the source,
 * connects the inputs to recompute() and runs it once. After that, each input change, or a poll of
 * the hooks, runs the same full computation, so the order in which changes arrive does not matter.
 */
#include "world/PowerGuard.h"

#include "base/Composed.h"
#include "platform/Settings.h"
#include "platform/SystemSource.h"
#include "world/SystemHooks.h"

#include <QJSEngine>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPower)

PowerGuard::PowerGuard(SystemHooks& hooks, SystemSource& source, Settings& settings, QObject* parent)
    : QObject(parent), m_hooks(hooks), m_source(source), m_settings(settings)
{
    // A screen that is already locked (or asleep, or switched away from) when the guard starts
    // counts as such from the start, not only after its next change.
    m_asleep = source.screensAsleep();
    m_locked = source.screenLocked();
    m_away = !source.sessionActive();

    connect(&source, &SystemSource::screensAsleepChanged, this, [this](bool asleep) {
        m_asleep = asleep;
        recompute();
    });
    connect(&source, &SystemSource::screenLockedChanged, this, [this](bool locked) {
        m_locked = locked;
        recompute();
    });
    connect(&source, &SystemSource::sessionActiveChanged, this, [this](bool active) {
        m_away = !active;
        recompute();
    });
    // Unlike the three session states, the power saver is not stored here; recompute() asks the
    // source for it afresh.
    connect(&source, &SystemSource::lowPowerModeChanged, this, &PowerGuard::recompute);
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == pluggedInOnlyKey)
            recompute();
    });
    // Battery and mains changes arrive with the hooks' 30 s poll.
    connect(&hooks, &SystemHooks::polled, this, &PowerGuard::recompute);
    recompute();
}

PowerGuard& PowerGuard::shared()
{
    return Composed<PowerGuard>::instance();
}

PowerGuard* PowerGuard::create(QQmlEngine*, QJSEngine*)
{
    PowerGuard* guard = &shared();
    // The guard is shared and belongs to the C++ side; without this the QML engine would treat the
    // returned singleton as its own and delete it.
    QJSEngine::setObjectOwnership(guard, QJSEngine::CppOwnership);
    return guard;
}

void PowerGuard::recompute()
{
    const bool batteryLow = m_hooks.batteryLevel() < lowBattery && !m_hooks.isCharging();
    const bool paused = m_source.lowPowerMode() || batteryLow || m_asleep || m_locked || m_away;
    if (paused != m_weatherPaused) {
        // Stored before the signal, so a slot that reads the property or calls recompute() already
        // meets the new value.
        m_weatherPaused = paused;
        qCInfo(lcPower).nospace() << "motion " << (paused ? "paused" : "resumed") << " (power saver "
                                  << m_source.lowPowerMode() << ", low battery " << batteryLow << ", asleep "
                                  << m_asleep << ", locked " << m_locked << ", away " << m_away << ")";
        emit weatherPausedChanged(paused);
    }
    const bool waits = m_settings.boolean(pluggedInOnlyKey) && !m_hooks.isPluggedIn();
    if (waits != m_weatherWaitsForPower) {
        m_weatherWaitsForPower = waits;
        emit weatherWaitsForPowerChanged(waits);
    }
}

#include "moc_PowerGuard.cpp"
