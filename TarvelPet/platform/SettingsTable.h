#pragma once

// A table kept in one setting as the JSON text of an object ("installedWorks", "adaptedFrom"):
// member names are keys, member values the entries. Readers decode entry by entry, so one entry
// they cannot read hides only itself; writers change only the entries they mean to, so every
// other entry, readable or not, is written back exactly as it was stored. A stored value that is
// no JSON object at all reads as an empty table, and before the first write replaces it, it is
// copied as it was to "<key>.unreadable" (kept until the next time that happens). Main thread.

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>

class Settings;

struct SettingsTable {
    QString key;
    // Every entry as stored.
    QJsonObject entries;
    // The stored value when it was not a JSON object (it goes to "<key>.unreadable" on write).
    std::optional<QVariant> unreadable;

    static SettingsTable read(const Settings& settings, const QString& key);
    // Stores `entries` as compact JSON text; the unreadable value is set aside first.
    void write(Settings& settings);

    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }
};
