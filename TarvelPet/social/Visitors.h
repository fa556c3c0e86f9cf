#pragma once

// The friends' pets staying on this ledge, as this computer remembers them: one record per guest
// package, kept in the setting "visitors" as a JSON array of {"object", "visit", "until", "host"}
// (the date in ISO 8601, to the millisecond; "host" left out when unknown). A missing value, or
// one that is not such an array, reads as no records.

#include <QDateTime>
#include <QString>
#include <vector>

class Settings;

namespace Visitors {

struct Record {
    QString object; // the guest package's id, "visitor/<visit>"
    qint64 visit = 0;
    QDateTime until;
    // The account whose visit it is (their guest leaves the ledge when they leave); empty for
    // a guest let in before hosts were kept.
    QString host = {};

    bool operator==(const Record&) const = default;
};

inline const QString settingsKey = QStringLiteral("visitors");

// The records in stored order.
std::vector<Record> load(const Settings& settings);
// Replaces any record of `object` with a new one at the end.
void remember(Settings& settings, const QString& object, qint64 visit, const QDateTime& until,
              const QString& host = {});
// Drops every record of `object`.
void forget(Settings& settings, const QString& object);

} // namespace Visitors
