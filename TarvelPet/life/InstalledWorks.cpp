/*
 * Answers questions about, and edits, the origin records kept as one table in the settings.
 * Queries decode entries as they need them and pass over the ones that do not parse. Each edit
 * reads the table, changes it in memory and writes it back whole, so entries it did not touch go
 * through as raw JSON. No state is held here between calls: an edit sees an earlier one only
 * through the settings.
 */
#include "InstalledWorks.h"

#include "platform/Settings.h"
#include "platform/SettingsTable.h"

#include <QJsonObject>

namespace InstalledWorks {

namespace {

// A record from its stored form: "work" and "version" texts, "mine" a truth value or absent.
std::optional<Record> decode(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue work = object.value(QStringLiteral("work"));
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue mine = object.value(QStringLiteral("mine"));
    // One field of a wrong type rejects the entry as a whole. A missing "work" or "version" reads
    // as undefined, which is no string, so it is rejected too.
    if (!work.isString() || !version.isString() || !(mine.isUndefined() || mine.isBool()))
        return std::nullopt;
    Record record{work.toString(), version.toString(), std::nullopt};
    if (mine.isBool())
        record.mine = mine.toBool();
    return record;
}

QJsonObject encode(const Record& record)
{
    QJsonObject object{{QStringLiteral("work"), record.work}, {QStringLiteral("version"), record.version}};
    // An empty `mine` is left out instead of written as false, so decode() gives back the same
    // three states: true, false and unknown.
    if (record.mine)
        object.insert(QStringLiteral("mine"), *record.mine);
    return object;
}

SettingsTable table(const Settings& settings)
{
    return SettingsTable::read(settings, settingsKey);
}

} // namespace

std::map<QString, Record> load(const Settings& settings)
{
    std::map<QString, Record> records;
    const SettingsTable stored = table(settings);
    for (auto it = stored.entries.begin(); it != stored.entries.end(); ++it) {
        if (std::optional<Record> record = decode(it.value()))
            records.emplace(it.key(), std::move(*record));
    }
    return records;
}

std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& id)
{
    // An id without an entry yields a value that is no object, so decode() answers none for it.
    return decode(table(settings).entries.value(id.rawValue));
}

void setRecord(Settings& settings, const TarvelKit::ObjectID& id, const Record& record)
{
    SettingsTable stored = table(settings);
    stored.entries.insert(id.rawValue, encode(record));
    stored.write(settings);
}

void recordCopy(Settings& settings, const TarvelKit::ObjectID& source, const TarvelKit::ObjectID& copy,
                bool sourceIsOwn)
{
    if (auto kept = record(settings, source))
        setRecord(settings, copy, *kept);
    else if (sourceIsOwn)
        setRecord(settings, copy, Record{QString(), QString(), true});
}

void remember(Settings& settings, const TarvelKit::ObjectID& id, const QString& work, const QString& version,
              bool mine)
{
    SettingsTable stored = table(settings);
    const std::optional<Record> earlier = decode(stored.entries.value(id.rawValue));
    Record next{work, version, std::nullopt};
    // Comparing an empty optional with true gives false, so only an explicit earlier true carries
    // over. A record marked true that is remembered again with `mine` false stays true.
    if (mine || (earlier && earlier->mine == true))
        next.mine = true;
    stored.entries.insert(id.rawValue, encode(next));
    stored.write(settings);
}

void remove(Settings& settings, const TarvelKit::ObjectID& id)
{
    SettingsTable stored = table(settings);
    stored.entries.remove(id.rawValue);
    stored.write(settings);
}

void markMine(Settings& settings, const std::set<QString>& works)
{
    if (works.empty())
        return;
    SettingsTable stored = table(settings);
    bool changed = false;
    for (auto it = stored.entries.begin(); it != stored.entries.end(); ++it) {
        std::optional<Record> record = decode(it.value());
        // Skipping records already marked leaves `changed` false when there is nothing new to
        // store.
        if (!record || record->mine == true || !works.count(record->work))
            continue;
        record->mine = true;
        it.value() = encode(*record);
        changed = true;
    }
    if (changed)
        stored.write(settings);
}

bool isInstalled(const Settings& settings, const QString& work)
{
    return localID(settings, work).has_value();
}

std::optional<TarvelKit::ObjectID> localID(const Settings& settings, const QString& work)
{
    for (const auto& [id, record] : load(settings)) {
        if (record.work == work)
            return TarvelKit::ObjectID(id);
    }
    return std::nullopt;
}

} // namespace InstalledWorks
