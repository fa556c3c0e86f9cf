#pragma once

// Reads and writes world.json. Holds nothing but the file's location: every load and save works
// on the file afresh.

#include "Error.h"
#include "WorldDocument.h"

#include <functional>

namespace TarvelKit {

// Why world.json could not be loaded.
class TARVELKIT_EXPORT WorldStoreError : public Error {
public:
    enum class Case {
        corrupt,     // unreadable or not a world document; set aside at `backup()`
        newerSchema, // written by a newer version; left where it is
    };

    static WorldStoreError corrupt(QString backup) { return WorldStoreError(Case::corrupt, std::move(backup), 0); }
    static WorldStoreError newerSchema(qint64 schema) { return WorldStoreError(Case::newerSchema, {}, schema); }

    Case errorCase() const { return m_case; }
    // Where the unreadable file now lies (corrupt only).
    const QString& backup() const { return m_backup; }
    // The schema the file declares (newerSchema only).
    qint64 schema() const { return m_schema; }

    QString describe() const override;

    bool operator==(const WorldStoreError& other) const
    {
        return m_case == other.m_case && m_backup == other.m_backup && m_schema == other.m_schema;
    }

private:
    WorldStoreError(Case c, QString backup, qint64 schema) : m_case(c), m_backup(std::move(backup)), m_schema(schema) {}

    Case m_case;
    QString m_backup;
    qint64 m_schema;
};

class TARVELKIT_EXPORT WorldStore {
public:
    // Seconds since 1970 (UTC); names the backup of an unreadable file.
    using Clock = std::function<double()>;

    // Touches no file.
    explicit WorldStore(QString url);
    WorldStore(QString url, Clock clock);

    const QString& url() const { return m_url; }

    // The document in the file; an empty one of the current schema when there is no file.
    // Throws WorldStoreError::corrupt after moving an unreadable file aside (or the move's
    // FileError, leaving the file in place), and WorldStoreError::newerSchema.
    WorldDocument load() const;

    // Writes the document atomically, making the folder when needed. Throws FileError or
    // EncodeError; the previous file then stays as it was.
    void save(const WorldDocument& document) const;

    // Where an unreadable file is set aside at `seconds`: "world.json" -> "world.corrupt-<seconds>.json".
    QString backupPath(qint64 seconds) const;

private:
    QString m_url;
    Clock m_clock;
};

} // namespace TarvelKit
