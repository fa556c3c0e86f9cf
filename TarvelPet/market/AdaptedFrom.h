#pragma once

// Where an adapted local copy came from, kept in the setting "adaptedFrom": a JSON object from
// the copy's package id ("local/copy-…") to the market version, the work's name as it read then,
// and that version's licence. Records are only ever added; the share sheet reads them to credit
// the original, preset the licence and name the adapted version when the copy is published.
//
// Entries are read one by one (SettingsTable): a record lacking a member hides only itself and is
// written back as it was; a value that is no JSON object is set aside under
// "adaptedFrom.unreadable" before the next record replaces it. Main thread.

#include "ObjectID.h"

#include <QString>
#include <map>
#include <optional>

class Settings;
struct CloudWork;

namespace AdaptedFrom {

inline const QString settingsKey = QStringLiteral("adaptedFrom");

struct Record {
    QString version; // the adapted market version's id
    QString work;    // the work's name when the copy was made (for credit lines)
    QString license; // that version's licence code
    bool operator==(const Record&) const = default;
};

// Every readable record by the copy's package id.
std::map<QString, Record> records(const Settings& settings);
std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& copy);
// Records that `copy` was made from `work`; nothing for a work without a version. Replaces an
// earlier record of the same copy.
void remember(Settings& settings, const TarvelKit::ObjectID& copy, const CloudWork& work);

} // namespace AdaptedFrom
