#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace TarvelKit {

// Writes ZIP archives that `Unzip` and any standard unzip program read: one entry per regular file,
// raw deflate (method 8) or stored (method 0) when deflating would not make the entry smaller, the
// CRC-32 and both sizes in the local and the central header, UTF-8 names (flag bit 11), the Unix
// file mode in the external attributes, no folder entries, no links, no ZIP64 records.
//
// Files are streamed in 64 KiB slices: memory stays flat whatever the size of a file.
//
// Every failure throws FileError: the file system's own errors, and, with these error numbers,
// what an archive cannot hold: EILSEQ for a name that is not a safe relative path of valid UTF-8
// without control characters, EFBIG for a file, an offset or an entry count beyond the ZIP limits
// without ZIP64, EINVAL for a source that is not a regular file, EAGAIN for a file that changed
// while it was being read.
class TARVELKIT_EXPORT ZipWriter {
public:
    // Creates the archive file; refuses a path where something already exists.
    explicit ZipWriter(const QString& path);
    // An archive that was not finished is removed.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds the regular file at `sourcePath` (never through a link) under `name`, keeping its mode.
    void addFile(const QString& name, const QString& sourcePath);
    // Adds bytes under `name` with the given permission bits.
    void addData(const QString& name, QByteArrayView bytes, mode_t mode = 0644);

    // Writes the central directory and the end record and flushes the file to disk.
    // Returns the archive's size in bytes. Nothing can be added afterwards.
    qint64 finish();

    // The entry names added so far, in archive order.
    const QStringList& names() const { return m_names; }

    // A path relative to the folder being written ("source", "look/still.png"); true leaves it out,
    // and a left-out folder leaves out everything inside it.
    using Skip = std::function<bool(const QString& relativePath)>;

    struct Written {
        qint64 bytes = 0;  // the archive's size
        QStringList names; // the entries, in archive order
    };

    // Writes every regular file inside `folder` into a new archive at `destination`, named by its
    // path relative to the folder, in ascending byte order of those paths. Links, folders and other
    // kinds of files are not stored; links to folders are not followed. On failure the destination
    // is removed.
    static Written writeFolder(const QString& folder, const QString& destination, const Skip& skip = {});

    // Where an entry's bytes come from (defined with the writer).
    struct Source;

private:
    struct Central {
        QByteArray name;
        quint32 crc = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint64 headerOffset = 0;
        quint16 method = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
        quint32 mode = 0;
    };

    QByteArray checkedName(const QString& name) const;
    void addEntry(const QString& name, Source& source, quint32 mode, time_t modified);
    void put(const char* data, qsizetype size);
    void flush();
    void patch(quint64 offset, const QByteArray& bytes);
    void rewind(quint64 position);

    QString m_path;
    int m_fd = -1;
    quint64 m_position = 0;
    QByteArray m_buffer;
    std::vector<Central> m_entries;
    QStringList m_names;
    bool m_finished = false;
};

} // namespace TarvelKit
