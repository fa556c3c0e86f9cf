/*
 * Keeps one world document in one file. Loading clears leftovers, decodes, then checks the schema;
 * saving encodes and replaces the file. A file that fails to decode is moved aside, so the next
 * load starts with an empty document, while one of a newer schema stays in place and is refused at
 * each load.
 */
#include "WorldStore.h"

#include "Files.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>
#include <filesystem>

namespace TarvelKit {

QString WorldStoreError::describe() const
{
    switch (m_case) {
    case Case::corrupt:
        return QStringLiteral("The world file could not be read and was set aside as “%1”.").arg(m_backup);
    case Case::newerSchema:
        return QStringLiteral("The world file was written by a newer version (schema %1) and cannot be read.")
            .arg(m_schema);
    }
    return {};
}

WorldStore::WorldStore(QString url)
    : WorldStore(std::move(url), [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
}

WorldStore::WorldStore(QString url, Clock clock) : m_url(std::move(url)), m_clock(std::move(clock)) {}

QString WorldStore::backupPath(qint64 seconds) const
{
    // Without a slash the index is -1, which leaves the folder empty and takes the whole text as
    // the name.
    const qsizetype slash = m_url.lastIndexOf(u'/');
    const QString folder = m_url.left(slash + 1);
    QString name = m_url.mid(slash + 1);
    // The last extension goes; a leading dot (a hidden file's name) is not one.
    const qsizetype dot = name.lastIndexOf(u'.');
    // "world.json" is cut to "world", while ".world" and "world." stay whole.
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);
    return folder + name + QStringLiteral(".corrupt-%1.json").arg(seconds);
}

WorldDocument WorldStore::load() const
{
    // What writes killed half-way left beside the file goes before it is read.
    removeStaleTemporaries(m_url);
    if (!QFileInfo::exists(m_url))
        return WorldDocument();

    std::optional<WorldDocument> document;
    try {
        document = decodeJSON<WorldDocument>(readFile(m_url));
    } catch (const Error&) {
        // Unreadable or not a world document: keep it aside for the user, never over another file.
        const qint64 seconds = qint64(std::trunc(m_clock()));
        const QString backup = backupPath(seconds);
        // Moved before the throw, so the error names a backup that exists; if the move itself
        // throws, that error goes out instead.
        moveWithoutReplacing(m_url, backup);
        throw WorldStoreError::corrupt(backup);
    }
    if (document->schema > WorldDocument::currentSchema)
        throw WorldStoreError::newerSchema(document->schema);
    return std::move(*document);
}

void WorldStore::save(const WorldDocument& document) const
{
    const QString folder = QFileInfo(m_url).absolutePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("create the folder"), folder, ec.value());
    // The bytes are complete before the file is touched, so a failed encoding cannot damage it.
    const QByteArray bytes = encodingTree(document).serialized(JSONFormat::file());
    writeFileAtomically(m_url, bytes);
}

} // namespace TarvelKit
