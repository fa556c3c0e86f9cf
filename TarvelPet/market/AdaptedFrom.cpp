/*
 * Stores and looks up the origin of adapted copies. Nothing is held between calls: the table is
 * read from the settings each time, both readers pass its entries through the same decoder, and a
 * new record is inserted into the table just read before the whole is written back.
 */
#include "market/AdaptedFrom.h"

#include "cloud/models/CloudWork.h"
#include "platform/Settings.h"
#include "platform/SettingsTable.h"

#include <QJsonObject>

namespace AdaptedFrom {

namespace {

// All three members must be texts; others are ignored.
std::optional<Record> decode(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue work = object.value(QStringLiteral("work"));
    const QJsonValue license = object.value(QStringLiteral("license"));
    // Only the type is checked, so an empty text passes.
    if (!version.isString() || !work.isString() || !license.isString())
        return std::nullopt;
    return Record{version.toString(), work.toString(), license.toString()};
}

} // namespace

std::map<QString, Record> records(const Settings& settings)
{
    std::map<QString, Record> out;
    const SettingsTable table = SettingsTable::read(settings, settingsKey);
    for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
        // An entry that does not decode is left out of the result but stays in the settings.
        if (std::optional<Record> record = decode(it.value()))
            out.emplace(it.key(), std::move(*record));
    }
    return out;
}

std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& copy)
{
    // A copy without an entry yields a value that is no object, which decode turns into none.
    return decode(SettingsTable::read(settings, settingsKey).entries.value(copy.rawValue));
}

void remember(Settings& settings, const TarvelKit::ObjectID& copy, const CloudWork& work)
{
    // Returning before the table is read leaves an earlier record of this copy standing.
    if (!work.version)
        return;
    SettingsTable table = SettingsTable::read(settings, settingsKey);
    table.entries.insert(copy.rawValue, QJsonObject{{QStringLiteral("version"), work.version->id},
                                                    {QStringLiteral("work"), work.name},
                                                    {QStringLiteral("license"), work.version->license}});
    table.write(settings);
}

} // namespace AdaptedFrom
