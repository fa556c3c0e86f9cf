#pragma once

#include "ObjectID.h"

#include <QString>
#include <map>
#include <optional>
#include <set>

class Settings;

// Where a package came from, kept in the setting "installedWorks": a JSON object from package id
// to a record of the market work it was installed from. Pieces the app cannot vouch for have no
// record. A copy made of a package gets its source's record, so a copy of someone else's work
// stays someone else's.
//
// Each entry is read on its own (SettingsTable): an entry that is not a record is left out of
// every answer and written back untouched, so no write ever drops the records around it. Keys
// are compared and listed in sorted order. Main thread.
namespace InstalledWorks {

inline const QString settingsKey = QStringLiteral("installedWorks");

struct Record {
    QString work;              // the market work id
    QString version;           // the installed version's id; empty when publishing wrote it
    std::optional<bool> mine;  // true when the work is the user's own
    bool operator==(const Record&) const = default;
};

// Every readable record by package id, in sorted order of the ids.
std::map<QString, Record> load(const Settings& settings);
std::optional<Record> record(const Settings& settings, const TarvelKit::ObjectID& id);
// Stores `record` under `id` as given (a false `mine` is written as false).
void setRecord(Settings& settings, const TarvelKit::ObjectID& id, const Record& record);
// Gives `copy` the origin of `source`: its record when it has one, else, for a starter or
// otherwise trusted source (`sourceIsOwn`), a record marking the copy as the user's; for a source
// of unknown origin nothing is recorded, so the copy stays someone else's.
void recordCopy(Settings& settings, const TarvelKit::ObjectID& source, const TarvelKit::ObjectID& copy,
                bool sourceIsOwn);

// Records an install (or a publish, with `mine` true). `mine` stays true once it was: a record
// already marked mine keeps the mark; otherwise a false `mine` is left out of the record.
void remember(Settings& settings, const TarvelKit::ObjectID& id, const QString& work, const QString& version,
              bool mine);
// Forgets the record of `id` (nothing to forget is fine).
void remove(Settings& settings, const TarvelKit::ObjectID& id);
// Marks the records of the given works as the user's own. Never unmarks; writes only when a
// record changed (so an empty set writes nothing).
void markMine(Settings& settings, const std::set<QString>& works);
// Whether any record came from `work`.
bool isInstalled(const Settings& settings, const QString& work);
// The package installed from `work`: the first id, in sorted order, whose record names it.
std::optional<TarvelKit::ObjectID> localID(const Settings& settings, const QString& work);

} // namespace InstalledWorks
