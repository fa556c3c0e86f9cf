/*
 * The tests cover two ways of learning the machine's state: parsing a folder laid out like the
 * kernel's power supply tree, and following D-Bus services. The folder cases write small files
 * into a temporary folder and compare the parsed reading. The D-Bus cases start a private
 * dbus-daemon, export fake services from a second thread, and hand a client connection to the
 * source under test. Changes are then sent as signals, and the main thread runs its event loop
 * until the source reflects them.
 */
#include "TempFolder.h"
#include "platform/DBusSystemSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

using Reading = SystemSource::PowerReading;

namespace {

// One folder layout and the reading it must give. A reading lists level, charging and plugged in,
// in that order, and each of the three can be unknown by itself.
struct SupplyCase {
    const char* name;
    std::map<QString, QString> files; // "BAT0/capacity" → "45"
    // Empty when the folder describes no battery or supply of the machine itself, which differs
    // from a reading whose fields are partly unknown.
    std::optional<Reading> expected;
};

} // namespace

TEST(SystemSource, ReadsThePowerSupplyFolder)
{
    // Where capacity is missing, the level comes from the counters: 30000000 / 60000000 gives 0.5.
    // A full charge of 0 cannot be divided by, so the last case expects no level. A status of Full
    // means not charging but plugged in, even with no mains entry to say so.
    const SupplyCase cases[] = {
        {"no supplies", {}, std::nullopt},
        {"on battery",
         {{"BAT0/type", "Battery"}, {"BAT0/capacity", "45"}, {"BAT0/status", "Discharging"}, {"AC/type", "Mains"},
          {"AC/online", "0"}},
         Reading{0.45, false, false}},
        {"charging on mains",
         {{"AC/type", "Mains"}, {"AC/online", "1"}, {"BAT0/type", "Battery"}, {"BAT0/capacity", "19"},
          {"BAT0/status", "Charging"}},
         Reading{0.19, true, true}},
        {"a mouse's battery is not the machine's",
         {{"hidpp_battery_0/type", "Battery"}, {"hidpp_battery_0/scope", "Device"},
          {"hidpp_battery_0/capacity", "5"}, {"hidpp_battery_0/status", "Discharging"}},
         std::nullopt},
        {"energy counters, full, no mains supply",
         {{"BAT0/type", "Battery"}, {"BAT0/energy_now", "30000000"}, {"BAT0/energy_full", "60000000"},
          {"BAT0/status", "Full"}},
         Reading{0.5, false, true}},
        {"the first battery by name",
         {{"BAT1/type", "Battery"}, {"BAT1/capacity", "90"}, {"BAT0/type", "Battery"}, {"BAT0/capacity", "10"},
          {"BAT0/status", "Discharging"}},
         Reading{0.10, false, false}},
        {"an absent battery is skipped",
         {{"BAT0/type", "Battery"}, {"BAT0/present", "0"}, {"BAT1/type", "Battery"}, {"BAT1/capacity", "70"},
          {"BAT1/status", "Discharging"}},
         Reading{0.70, false, false}},
        {"unknown values stay unknown",
         {{"BAT0/type", "Battery"}, {"BAT0/status", "Unknown"}, {"BAT0/charge_full", "0"}, {"BAT0/charge_now", "5"},
          {"usb/type", "USB_C"}, {"usb/online", "1"}},
         Reading{std::nullopt, std::nullopt, true}},
    };
    for (const SupplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one layout out of the next.
        TempFolder folder;
        // The kernel ends such values with a newline, so the reader has to cope with "45\n" as
        // well as compare words like "Battery".
        for (const auto& [path, text] : c.files)
            folder.write(path, (text + u'\n').toUtf8());
        EXPECT_EQ(SystemSource::readPowerSupplyFolder(folder.path()), c.expected);
    }
    // A missing folder gives the same answer as an empty one.
    EXPECT_EQ(SystemSource::readPowerSupplyFolder(QStringLiteral("/nonexistent/power_supply")), std::nullopt);
}

// --- the D-Bus services, faked on a private bus ---

namespace {

// The class info sets the interface name under which Qt exports the object, and the property names
// are what a client asks for, so both must match the real service exactly. The members hold the
// values read at start; the test never alters them.
class FakeDevice : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(double Percentage MEMBER percentage)
    Q_PROPERTY(uint State MEMBER state)
    Q_PROPERTY(bool IsPresent MEMBER present)
    Q_PROPERTY(uint Type MEMBER type)
public:
    double percentage = 64.0;
    uint state = 2; // discharging
    bool present = true;
    uint type = 2;  // battery
};

// Holds only the mains or battery flag, apart from the device that has the charge. The source has
// to combine both objects into one reading.
class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery MEMBER onBattery)
public:
    bool onBattery = true;
};

class FakeProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile MEMBER activeProfile)
public:
    QString activeProfile = QStringLiteral("balanced");
};

class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Any process id gets the same session. The path must equal the one under which FakeSession is
    // registered, or the source would follow an object that is not there.
    QDBusObjectPath GetSessionByPID(uint)
    {
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_32"));
    }
};

class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active MEMBER active)
    Q_PROPERTY(bool LockedHint MEMBER lockedHint)
public:
    bool active = true;
    // Starts as locked, the opposite of what a source without a bus reports, so a true value at
    // start proves that the property was read.
    bool lockedHint = true;
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    // The screen saver is off at start, so the first asleep event has to come from a signal.
    bool GetActive() { return false; }
};

// Runs the main thread's event loop until the condition holds or a minute has passed. Blocking
// instead would keep queued D-Bus signals from reaching the source.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(60'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked once more, so a change that arrives in the last round still counts.
    return condition();
}

// A private bus with the fake services answering from their own thread (the source's calls at
// start block the main thread).
struct PrivateBus : ::testing::Test {
    QProcess daemon;
    QString address;
    QThread serviceThread;
    FakeDevice device;
    FakeUPower upower;
    FakeProfiles profiles;
    FakeLoginManager manager;
    FakeSession session;
    FakeScreenSaver screenSaver;
    // Optional because SetUp can leave early, when the daemon is not installed or an assertion
    // fails. TearDown still runs then and has to know which connections were opened.
    std::optional<QDBusConnection> service;
    std::optional<QDBusConnection> client;

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // The daemon stays in the foreground so that QProcess owns it, and prints its address on
        // standard output, where it is read below.
        daemon.start(program,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted());
        // Also ends when the daemon exits early. The address is then empty and the check below
        // fails at once instead of after the full minute.
        ASSERT_TRUE(waitFor([this] { return daemon.canReadLine() || daemon.state() != QProcess::Running; }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());

        serviceThread.start();
        // The objects have no parent and still belong to this thread, which moveToThread requires.
        // From here on their calls are answered in the service thread's event loop.
        for (QObject* object :
             std::initializer_list<QObject*>{&device, &upower, &profiles, &manager, &session, &screenSaver})
            object->moveToThread(&serviceThread);
        service = QDBusConnection::connectToBus(address, QStringLiteral("h6-fake-services"));
        ASSERT_TRUE(service->isConnected());
        const auto flags = QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots;
        // The flags export properties and slots even though the classes are not D-Bus adaptors.
        // Each path here is one the source looks up, so a changed path has to be changed in the
        // signals sent by the tests too.
        ASSERT_TRUE(
            service->registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &device, flags));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/UPower"), &upower, flags));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles, flags));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, flags));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/login1/session/_32"), &session, flags));
        ASSERT_TRUE(service->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, flags));
        // The names are claimed after all objects are registered, so whoever finds a service by
        // name also finds its objects ready.
        for (const char* name : {"org.freedesktop.UPower", "net.hadess.PowerProfiles", "org.freedesktop.login1",
                                 "org.freedesktop.ScreenSaver"})
            ASSERT_TRUE(service->registerService(QString::fromLatin1(name)));
        // Qt keeps connections by name, so a second name gives the client a connection of its own,
        // and its calls really pass through the daemon to the service thread.
        client = QDBusConnection::connectToBus(address, QStringLiteral("h6-client"));
        ASSERT_TRUE(client->isConnected());
    }

    // Works from any point at which SetUp stopped: connections are closed only if opened, quitting
    // a thread that never started does nothing, and the daemon is ended only while it runs.
    void TearDown() override
    {
        if (service) {
            // Unregistering the tree from the root covers the six objects in one call, while the
            // thread that serves them is still running.
            service->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus(QStringLiteral("h6-fake-services"));
        }
        if (client)
            QDBusConnection::disconnectFromBus(QStringLiteral("h6-client"));
        serviceThread.quit();
        // The thread must have finished before the fixture's members are destroyed, since
        // destroying a running QThread aborts the program and the fakes live in that thread.
        serviceThread.wait();
        if (daemon.state() == QProcess::Running) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    // Sends the standard change signal: the interface name, a map of new values, and the names of
    // properties that changed without their value being given. It does not touch the fake object,
    // whose own property keeps its old value.
    void propertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << interface << changed << invalidated;
        ASSERT_TRUE(service->send(signal));
    }

    // Sends a plain signal from the service connection, for changes that are announced by an event
    // and not by a property.
    void signal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        ASSERT_TRUE(service->send(message));
    }
};

TEST(DBusSystemSource, WithoutAnyBusRunsAsOnMains)
{
    // An empty folder keeps the battery of the machine that runs the test out of the result, as
    // the folder is the other place a reading could come from.
    TempFolder emptySupplies;
    // No connection was ever opened under this name, so Qt returns a disconnected object. The
    // source must then settle on its defaults; the session counts as active, so a missing login
    // service does not look like a user who has left.
    DBusSystemSource source(QDBusConnection(QStringLiteral("h6-not-connected")),
                            QDBusConnection(QStringLiteral("h6-not-connected")),
                            {.powerSupplyFolder = emptySupplies.path()});
    EXPECT_FALSE(source.hasUPower());
    EXPECT_EQ(source.power(), std::nullopt);
    EXPECT_FALSE(source.lowPowerMode());
    EXPECT_FALSE(source.screensAsleep());
    EXPECT_FALSE(source.screenLocked());
    EXPECT_TRUE(source.sessionActive());
}

TEST_F(PrivateBus, ReadsTheServicesAtStartAndFollowsTheirChanges)
{
    TempFolder emptySupplies;
    // One private bus serves for both connections, although on a real system UPower and login1 are
    // on the system bus and the screen saver is on the session bus.
    DBusSystemSource source(*client, *client, {.powerSupplyFolder = emptySupplies.path()});
    ASSERT_TRUE(source.hasUPower());
    ASSERT_TRUE(source.hasPowerProfiles());
    ASSERT_TRUE(source.hasLogin());
    EXPECT_EQ(source.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_32"));

    // At start: 64 % and discharging, on battery; a locked session.
    EXPECT_EQ(source.power(), (Reading{0.64, false, false}));
    EXPECT_FALSE(source.lowPowerMode());
    EXPECT_TRUE(source.screenLocked());
    EXPECT_TRUE(source.sessionActive());

    std::vector<QString> events;
    // Builds a slot that appends one of two words to the shared list, so the order and number of
    // the signals can be compared at the end.
    const auto record = [&events](const char* on, const char* off) {
        return [&events, on, off](bool value) { events.push_back(QString::fromLatin1(value ? on : off)); };
    };
    QObject::connect(&source, &SystemSource::lowPowerModeChanged, record("saver on", "saver off"));
    QObject::connect(&source, &SystemSource::screensAsleepChanged, record("asleep", "awake"));
    QObject::connect(&source, &SystemSource::screenLockedChanged, record("locked", "unlocked"));
    QObject::connect(&source, &SystemSource::sessionActiveChanged, record("active", "away"));

    propertiesChanged(QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("net.hadess.PowerProfiles"),
                      {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}});
    // Waiting after each change fixes the order of the events, because the next signal is sent
    // only once this one has taken effect.
    ASSERT_TRUE(waitFor([&] { return source.lowPowerMode(); }));

    const QString session = QStringLiteral("/org/freedesktop/login1/session/_32");
    propertiesChanged(session, QStringLiteral("org.freedesktop.login1.Session"),
                      {{QStringLiteral("LockedHint"), false}});
    ASSERT_TRUE(waitFor([&] { return !source.screenLocked(); }));
    // Locking arrives here as a Lock signal, while the unlocking above came through the LockedHint
    // property. Both routes must move the same flag.
    signal(session, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    ASSERT_TRUE(waitFor([&] { return source.screenLocked(); }));
    propertiesChanged(session, QStringLiteral("org.freedesktop.login1.Session"), {{QStringLiteral("Active"), false}});
    ASSERT_TRUE(waitFor([&] { return !source.sessionActive(); }));

    // Sleep and the screen saver both count as asleep, until both have ended.
    signal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
           QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(waitFor([&] { return source.screensAsleep(); }));
    // Sleep is already on, so the screen saver's start must report nothing. The end of sleep must
    // also stay silent while the saver is active; only the saver's end brings "awake".
    signal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
           QStringLiteral("ActiveChanged"), {true});
    signal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
           QStringLiteral("PrepareForSleep"), {false});
    signal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
           QStringLiteral("ActiveChanged"), {false});
    // Five events are recorded by now, from "saver on" to "asleep", so the sixth is the waking.
    ASSERT_TRUE(waitFor([&] { return events.size() >= 6; }));
    EXPECT_FALSE(source.screensAsleep());

    // Charging on mains: the readings follow the change signals, without a call.
    propertiesChanged(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                      QStringLiteral("org.freedesktop.UPower.Device"),
                      {{QStringLiteral("Percentage"), 65.0}, {QStringLiteral("State"), 1u}});
    propertiesChanged(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                      {{QStringLiteral("OnBattery"), false}});
    // The fakes still hold 64.0, state 2 and on battery, so reading them again would give the old
    // values. Only the contents of the signals can lead to 0.65, charging and plugged in.
    ASSERT_TRUE(waitFor([&] { return source.power() == Reading{0.65, true, true}; }));

    // An exact list: a signal sent twice, or sent without a change of state, would show up as an
    // extra entry.
    EXPECT_EQ(events, (std::vector<QString>{"saver on", "unlocked", "locked", "away", "asleep", "awake"}));
}

} // namespace

#include "SystemSourceTests.moc"
