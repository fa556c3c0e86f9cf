#pragma once

#include "ObjectID.h"

#include <QString>
#include <optional>

class Settings;

// Where a package came from, kept in the setting "installedWorks": a JSON object from package id
// to a record of the market work it was installed from. Pieces the app cannot vouch for have no
// record. A copy made of a package gets its source's record, so a copy of someone else's work
// stays someone else's.
namespace InstalledWorks {

inline const QString settingsKey = QStringLiteral("installedWorks");

struct Record {
    QString work;              // the market work id
    QString version;
    std::optional<bool> mine;  // true when the work is the user's own
    bool operator==(const Record&) const = default;
};

std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& id);
void setRecord(Settings& settings, const TarvelKit::ObjectID& id, const Record& record);
// Gives `copy` the origin of `source`: its record when it has one, else, for a starter or
// otherwise trusted source (`sourceIsOwn`), a record marking the copy as the user's; for a source
// of unknown origin nothing is recorded, so the copy stays someone else's.
void recordCopy(Settings& settings, const TarvelKit::ObjectID& source, const TarvelKit::ObjectID& copy,
                bool sourceIsOwn);

} // namespace InstalledWorks
