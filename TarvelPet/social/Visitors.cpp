/*
 * Keeps the guest records as one compact JSON array in the settings. There is no copy in memory:
 * remember and forget each load the whole list, change it and store it again, so load must accept
 * whatever storeVisitors writes. Stored order is kept, except that a remembered guest moves to the
 * end.
 */
#include "social/Visitors.h"

#include "cloud/CloudDates.h"
#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

void storeVisitors(Settings& settings, const std::vector<Visitors::Record>& records)
{
    QJsonArray array;
    for (const Visitors::Record& record : records) {
        QJsonObject object{{QStringLiteral("object"), record.object},
                           {QStringLiteral("visit"), record.visit},
                           // To the millisecond, as the backend gave it: cut to the second, a
                           // guest would leave just before its visit ends and come straight
                           // back in the same sync.
                           {QStringLiteral("until"), record.until.toUTC().toString(Qt::ISODateWithMs)}};
        // An unknown host is left out, and load turns the missing key back into an empty string.
        if (!record.host.isEmpty())
            object.insert(QStringLiteral("host"), record.host);
        array.append(object);
    }
    settings.setValue(Visitors::settingsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

namespace Visitors {

std::vector<Record> load(const Settings& settings)
{
    const QJsonDocument document = QJsonDocument::fromJson(settings.value(settingsKey).toByteArray());
    if (!document.isArray())
        return {};
    std::vector<Record> records;
    for (const QJsonValue& value : document.array()) {
        // All three keys are required: one bad entry makes the whole list unreadable.
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("object"));
        const QJsonValue visit = object.value(QStringLiteral("visit"));
        const std::optional<QDateTime> until =
            CloudDates::parse(object.value(QStringLiteral("until")).toString());
        // JSON numbers are doubles, so the visit must also be whole: 42 passes, while for 42.5
        // toInteger gives 0, the two differ, and the records read so far are dropped with the
        // rest.
        if (!value.isObject() || !id.isString() || !visit.isDouble() || !until
            || visit.toDouble() != double(visit.toInteger()))
            return {};
        records.push_back({id.toString(), visit.toInteger(), *until, object.value(QStringLiteral("host")).toString()});
    }
    return records;
}

void remember(Settings& settings, const QString& object, qint64 visit, const QDateTime& until, const QString& host)
{
    std::vector<Record> records = load(settings);
    // Erasing before adding keeps one record per object when a guest is let in again with a new
    // end date.
    std::erase_if(records, [&](const Record& record) { return record.object == object; });
    records.push_back({object, visit, until, host});
    storeVisitors(settings, records);
}

void forget(Settings& settings, const QString& object)
{
    std::vector<Record> records = load(settings);
    std::erase_if(records, [&](const Record& record) { return record.object == object; });
    storeVisitors(settings, records);
}

} // namespace Visitors
