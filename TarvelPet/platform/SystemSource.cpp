/*
 * Provides the shared source and condenses a power_supply folder into one PowerReading. Each
 * subfolder is a supply whose attributes are small text files. The loop keeps the first usable
 * battery and combines the online states of the mains and USB supplies. Whether the machine is
 * plugged in is settled only after the loop, because a supply may sort after the battery.
 */
#include "platform/SystemSource.h"

#include "platform/DBusSystemSource.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPower, "com.mivato.tarvel.power")

SystemSource& SystemSource::shared()
{
    // Created once and never deleted, so its destructor does not run among the static destructors
    // at exit.
    static SystemSource* source = new DBusSystemSource();
    return *source;
}

namespace {

// The first line of a small attribute file, trimmed; empty when it cannot be read.
QString attribute(const QDir& supply, const QString& name)
{
    QFile file(supply.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

std::optional<double> number(const QDir& supply, const QString& name)
{
    bool ok = false;
    const double value = attribute(supply, name).toDouble(&ok);
    // A missing, empty or non-numeric attribute gives nothing rather than 0, so callers can try
    // another one.
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> ratio(const QDir& supply, const QString& now, const QString& full)
{
    const auto current = number(supply, now);
    const auto maximum = number(supply, full);
    // A full value below 1 is refused, which also rules out dividing by zero. With 30000 now and
    // 40000 full the result is 0.75.
    if (!current || !maximum || *maximum < 1)
        return std::nullopt;
    return *current / *maximum;
}

} // namespace

std::optional<SystemSource::PowerReading> SystemSource::readPowerSupplyFolder(const QString& folder)
{
    const QDir root(folder);
    std::optional<PowerReading> battery;
    QString batteryStatus;
    bool sawMains = false;
    bool mainsOnline = false;
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QDir supply(root.filePath(name));
        const QString type = attribute(supply, QStringLiteral("type"));
        if (type == u"Battery") {
            // Batteries of mice, keyboards and the like say "Device"; the machine's say "System"
            // or nothing.
            if (battery || attribute(supply, QStringLiteral("scope")) == u"Device"
                || attribute(supply, QStringLiteral("present")) == u"0")
                continue;
            PowerReading reading;
            // The capacity is a percentage: 85 becomes 0.85. Energy and then charge are tried only
            // without it; if all fail, the level stays empty.
            if (const auto capacity = number(supply, QStringLiteral("capacity")))
                reading.level = *capacity / 100.0;
            else if (const auto energy = ratio(supply, QStringLiteral("energy_now"), QStringLiteral("energy_full")))
                reading.level = energy;
            else
                reading.level = ratio(supply, QStringLiteral("charge_now"), QStringLiteral("charge_full"));
            batteryStatus = attribute(supply, QStringLiteral("status"));
            // "Full" gives false here, while a missing or "Unknown" status leaves charging empty.
            if (!batteryStatus.isEmpty() && batteryStatus != u"Unknown")
                reading.charging = batteryStatus == u"Charging";
            battery = reading;
        } else if (type == u"Mains" || type.startsWith(u"USB")) {
            const QString online = attribute(supply, QStringLiteral("online"));
            if (online.isEmpty())
                continue;
            sawMains = true;
            // One online supply is enough: "0" followed by "1" gives true, and a later "0" does
            // not undo it.
            mainsOnline = mainsOnline || online != u"0";
        }
    }
    if (!battery)
        return std::nullopt;
    // A readable online state outranks the battery's status, which is consulted only when no
    // supply reported one.
    if (sawMains)
        battery->pluggedIn = mainsOnline;
    else if (batteryStatus == u"Discharging")
        battery->pluggedIn = false;
    else if (batteryStatus == u"Charging" || batteryStatus == u"Full" || batteryStatus == u"Not charging")
        battery->pluggedIn = true;
    return battery;
}

#include "moc_SystemSource.cpp"
