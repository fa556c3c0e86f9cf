/*
 * Follows the machine's power, session, lock, sleep and screen saver state over D-Bus. The
 * constructor reads the first state with blocking calls and subscribes to change signals; later
 * signals pass through the same apply and set methods as the first reading or update the same
 * fields. Battery values are only stored, and power() builds a reading from them on demand, while
 * low-power mode, session activity, the lock and sleeping screens are announced by signals when
 * their value changes. A service that is missing at the start is passed over, except that screen
 * saver signals are subscribed to regardless.
 */
#include "platform/DBusSystemSource.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QLoggingCategory>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcPower)

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChanged = QStringLiteral("PropertiesChanged");

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString upowerDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString upowerDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString loginSession = QStringLiteral("org.freedesktop.login1.Session");

// UPower device states.
constexpr quint32 stateCharging = 1;
// This state and the next two are those that power() takes as running on the battery when UPower's
// daemon has given no OnBattery.
constexpr quint32 stateDischarging = 2;
constexpr quint32 stateEmpty = 3;
constexpr quint32 statePendingDischarge = 6;

// The address of one D-Bus object. The tables below are tried from the top, and the first entry
// that answers is used, so their order is a preference.
struct Service {
    QString name, path, interface;
};

// power-profiles-daemon, under its current and its earlier name.
const Service profileServices[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
     QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
     QStringLiteral("net.hadess.PowerProfiles")},
};

// Screen savers: the freedesktop interface (two paths in use) and GNOME's.
const Service screenSavers[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
     QStringLiteral("org.gnome.ScreenSaver")},
};

// A missing key and a value of another type both give none. Change signals carry only some of the
// properties, so callers can tell "not mentioned" from false and keep what they had.
std::optional<bool> boolIn(const QVariantMap& map, const QString& key)
{
    const auto found = map.constFind(key);
    if (found == map.cend() || found->typeId() != QMetaType::Bool)
        return std::nullopt;
    return found->toBool();
}

} // namespace

DBusSystemSource::DBusSystemSource(QObject* parent)
    : DBusSystemSource(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), Options{}, parent)
{
}

DBusSystemSource::DBusSystemSource(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                   Options options, QObject* parent)
    : SystemSource(parent), m_system(systemBus), m_session(sessionBus), m_options(std::move(options))
{
    // A pid of 0 stands for this process. It is filled in before start(), because startLogin()
    // sends it to logind to find the session.
    if (m_options.pid == 0)
        m_options.pid = quint32(::getpid());
    start();
}

void DBusSystemSource::start()
{
    // The two buses are handled apart: without a system bus the screen saver is still followed,
    // and power() falls back to the power supply folder.
    if (m_system.isConnected()) {
        startUPower();
        startPowerProfiles();
        startLogin();
    }
    if (m_session.isConnected())
        startScreenSaver();
    qCInfo(lcPower).nospace() << "system source: UPower " << m_hasUPower << ", power profiles "
                              << hasPowerProfiles() << ", logind " << m_hasLogin << " (session "
                              << m_sessionPath << "), system bus " << m_system.isConnected()
                              << ", session bus " << m_session.isConnected();
}

// Asks the bus daemon whether the name has an owner, which does not start the service. No daemon
// interface or a failed reply counts as not registered.
bool DBusSystemSource::isRegistered(QDBusConnection& bus, const QString& service) const
{
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    const QDBusReply<bool> reply = daemon->isServiceRegistered(service);
    return reply.isValid() && reply.value();
}

std::optional<QVariantMap> DBusSystemSource::getAll(QDBusConnection& bus, const QString& service,
                                                    const QString& path, const QString& interface) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    // Blocks the calling thread for at most callTimeout without running the event loop, so no
    // change signal is handled in the middle of a reading.
    const QDBusMessage reply = bus.call(call, QDBus::Block, m_options.callTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcPower) << "no properties from" << service << path << reply.errorMessage();
        return std::nullopt;
    }
    // The property map arrives as a marshalled D-Bus argument; qdbus_cast unpacks it into a
    // QVariantMap.
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// --- UPower ---

void DBusSystemSource::startUPower()
{
    if (!isRegistered(m_system, upowerService))
        return;
    const auto device = getAll(m_system, upowerService, upowerDevicePath, upowerDeviceInterface);
    if (!device)
        return;
    // Set only after the display device has answered. A registered name alone is not enough, so
    // power() keeps to the folder when UPower gives no properties.
    m_hasUPower = true;
    applyDevice(*device);
    // Optional: when the daemon does not answer, m_onBattery stays empty and power() judges mains
    // power from the device's state.
    if (const auto daemon = getAll(m_system, upowerService, upowerPath, upowerService))
        m_onBattery = boolIn(*daemon, QStringLiteral("OnBattery"));
    m_system.connect(upowerService, upowerDevicePath, propertiesInterface, propertiesChanged, this,
                     SLOT(deviceChanged(QString, QVariantMap, QStringList)));
    m_system.connect(upowerService, upowerPath, propertiesInterface, propertiesChanged, this,
                     SLOT(daemonChanged(QString, QVariantMap, QStringList)));
}

// Takes a full property map as well as a partial one from a change signal. A property that is
// absent or cannot be converted keeps its last value, so a change of Percentage alone does not
// disturb the state.
void DBusSystemSource::applyDevice(const QVariantMap& properties)
{
    if (const auto present = boolIn(properties, QStringLiteral("IsPresent")))
        m_devicePresent = *present;
    const auto percentage = properties.constFind(QStringLiteral("Percentage"));
    if (percentage != properties.cend()) {
        bool ok = false;
        const double value = percentage->toDouble(&ok);
        if (ok)
            m_percentage = value;
    }
    const auto state = properties.constFind(QStringLiteral("State"));
    if (state != properties.cend()) {
        bool ok = false;
        const quint32 value = state->toUInt(&ok);
        if (ok)
            m_deviceState = value;
    }
}

void DBusSystemSource::deviceChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated)
{
    if (interface != upowerDeviceInterface)
        return;
    applyDevice(changed);
    // Invalidated properties are named without their new values, so the device has to be read
    // again to learn them.
    if (!invalidated.isEmpty())
        refreshDevice();
}

// Asynchronous, unlike getAll(), because it runs from a signal handler while the app is working. A
// failed reply leaves the stored values as they are.
void DBusSystemSource::refreshDevice()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(upowerService, upowerDevicePath, propertiesInterface, QStringLiteral("GetAll"));
    call << upowerDeviceInterface;
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, m_options.callTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QVariantMap> reply = *finished;
        if (reply.isValid())
            applyDevice(reply.value());
        finished->deleteLater();
    });
}

void DBusSystemSource::daemonChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // PropertiesChanged names the interface it speaks of, and others on the same object are
    // skipped. UPower's bus name is also the name of its main interface, hence the comparison with
    // upowerService.
    if (interface != upowerService)
        return;
    // Assigned only when present; storing an empty result would throw away the last known answer.
    if (const auto onBattery = boolIn(changed, QStringLiteral("OnBattery")))
        m_onBattery = onBattery;
}

// Builds the reading from stored values without a D-Bus call. With Percentage 80, state 2 and no
// OnBattery it gives level 0.8, not charging and not plugged in; if OnBattery is false, the same
// state gives plugged in.
std::optional<SystemSource::PowerReading> DBusSystemSource::power() const
{
    if (!m_hasUPower)
        return readPowerSupplyFolder(m_options.powerSupplyFolder);
    // UPower's display device stands for all batteries together; when it is not present the
    // machine has no battery.
    if (!m_devicePresent)
        return std::nullopt;
    PowerReading reading;
    if (m_percentage)
        reading.level = *m_percentage / 100.0;
    if (m_deviceState) {
        reading.charging = *m_deviceState == stateCharging;
        // The state is only a substitute for OnBattery: any state other than discharging, empty or
        // pending discharge counts as plugged in.
        if (!m_onBattery) {
            const quint32 state = *m_deviceState;
            reading.pluggedIn = !(state == stateDischarging || state == stateEmpty || state == statePendingDischarge);
        }
    }
    // The daemon's own answer decides whenever there is one, whatever the device's state says.
    if (m_onBattery)
        reading.pluggedIn = !*m_onBattery;
    return reading;
}

// --- power-profiles-daemon ---

void DBusSystemSource::startPowerProfiles()
{
    // Stops at the first service that is registered and also answers, so only one of the two names
    // is followed even if both are on the bus.
    for (const Service& service : profileServices) {
        if (!isRegistered(m_system, service.name))
            continue;
        const auto properties = getAll(m_system, service.name, service.path, service.interface);
        if (!properties)
            continue;
        m_profilesService = service.name;
        applyProfiles(*properties);
        m_system.connect(service.name, service.path, propertiesInterface, propertiesChanged, this,
                         SLOT(profilesChanged(QString, QVariantMap, QStringList)));
        return;
    }
}

void DBusSystemSource::applyProfiles(const QVariantMap& properties)
{
    const auto profile = properties.constFind(QStringLiteral("ActiveProfile"));
    // A change that does not mention ActiveProfile says nothing about the mode; without this
    // return it would read as "not power-saver".
    if (profile == properties.cend())
        return;
    const bool on = profile->toString() == u"power-saver";
    // The new value is stored before the signal goes out, and a repeated profile, or a switch
    // between two profiles that are not power-saver, emits nothing.
    if (std::exchange(m_lowPowerMode, on) != on)
        emit lowPowerModeChanged(on);
}

void DBusSystemSource::profilesChanged(const QString&, const QVariantMap& changed, const QStringList&)
{
    applyProfiles(changed);
}

// --- logind ---

void DBusSystemSource::startLogin()
{
    if (!isRegistered(m_system, loginService))
        return;
    m_hasLogin = true;
    // Subscribed before the session is looked up: the sleep signal comes from the manager, so it
    // works even when no session is found and the method returns early.
    m_system.connect(loginService, loginPath, loginManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool)));

    // Our session: the one this process runs in, else the user's display session.
    QDBusMessage byPID =
        QDBusMessage::createMethodCall(loginService, loginPath, loginManager, QStringLiteral("GetSessionByPID"));
    byPID << m_options.pid;
    QDBusMessage reply = m_system.call(byPID, QDBus::Block, m_options.callTimeout);
    // A process started as a user service, for one, belongs to no session and gets an error here;
    // logind is then asked to choose with "auto".
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QDBusMessage automatic =
            QDBusMessage::createMethodCall(loginService, loginPath, loginManager, QStringLiteral("GetSession"));
        automatic << QStringLiteral("auto");
        reply = m_system.call(automatic, QDBus::Block, m_options.callTimeout);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    m_sessionPath = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // No path means nothing to read or subscribe to, so activity and lock keep their initial
    // values.
    if (m_sessionPath.isEmpty())
        return;
    if (const auto properties = getAll(m_system, loginService, m_sessionPath, loginSession))
        applySession(*properties);
    m_system.connect(loginService, m_sessionPath, propertiesInterface, propertiesChanged, this,
                     SLOT(sessionChanged(QString, QVariantMap, QStringList)));
    // The lock is reported in two ways, by these signals and by LockedHint among the properties.
    // Both end in setLocked(), which drops the repeat.
    m_system.connect(loginService, m_sessionPath, loginSession, QStringLiteral("Lock"), this, SLOT(sessionLock()));
    m_system.connect(loginService, m_sessionPath, loginSession, QStringLiteral("Unlock"), this,
                     SLOT(sessionUnlock()));
}

// Handles the first reading and later changes alike; Active and LockedHint are independent, and
// one that is missing leaves its state untouched.
void DBusSystemSource::applySession(const QVariantMap& properties)
{
    if (const auto active = boolIn(properties, QStringLiteral("Active"))) {
        if (std::exchange(m_sessionActive, *active) != *active)
            emit sessionActiveChanged(*active);
    }
    if (const auto locked = boolIn(properties, QStringLiteral("LockedHint")))
        setLocked(*locked);
}

void DBusSystemSource::sessionChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface == loginSession)
        applySession(changed);
}

void DBusSystemSource::sessionLock()
{
    setLocked(true);
}

void DBusSystemSource::sessionUnlock()
{
    setLocked(false);
}

void DBusSystemSource::setLocked(bool locked)
{
    if (std::exchange(m_locked, locked) != locked)
        emit screenLockedChanged(locked);
}

// logind sends true before the machine sleeps and false after it wakes. The screen saver's part is
// passed on unchanged.
void DBusSystemSource::prepareForSleep(bool start)
{
    setScreensAsleep(start, m_screenSaverActive);
}

// --- screen saver ---

void DBusSystemSource::startScreenSaver()
{
    bool asked = false;
    for (const Service& service : screenSavers) {
        // Connected before the registration check, for every entry, so a screen saver that starts
        // later is still heard.
        m_session.connect(service.name, service.path, service.interface, QStringLiteral("ActiveChanged"), this,
                          SLOT(screenSaverActiveChanged(bool)));
        // One answer is enough: after the first successful GetActive the loop goes on only to
        // subscribe to the remaining entries.
        if (asked || !isRegistered(m_session, service.name))
            continue;
        const QDBusMessage call =
            QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("GetActive"));
        const QDBusMessage reply = m_session.call(call, QDBus::Block, m_options.callTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            asked = true;
            // Stored directly and not through setScreensAsleep(), so the initial state is not
            // announced as a change.
            m_screenSaverActive = reply.arguments().constFirst().toBool();
        }
    }
}

void DBusSystemSource::screenSaverActiveChanged(bool active)
{
    setScreensAsleep(m_preparingForSleep, active);
}

// Sleep and the screen saver both bear on screensAsleep(), so each handler passes its new value
// with the other's current one. The result is compared before and after both are stored, and the
// signal goes out only when it differs.
void DBusSystemSource::setScreensAsleep(bool preparingForSleep, bool screenSaverActive)
{
    const bool before = screensAsleep();
    m_preparingForSleep = preparingForSleep;
    m_screenSaverActive = screenSaverActive;
    const bool after = screensAsleep();
    if (before != after)
        emit screensAsleepChanged(after);
}

#include "moc_DBusSystemSource.cpp"
