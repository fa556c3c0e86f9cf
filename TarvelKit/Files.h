#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>
#include <limits>
#include <optional>

namespace TarvelKit {

// All of these throw FileError on failure.

// Writes a file atomically: a temporary file ".<name>.tmp-<pid>-XXXXXX" in the same folder, held
// under an exclusive flock(2) lock while it is written whole and flushed to disk, then renamed over
// `path`. On failure the old file is left as it was and the temporary is removed. A new file gets
// mode 0644 (less the umask); a replaced file keeps its mode. Before writing it removes the stale
// temporaries of `path` (below).
TARVELKIT_EXPORT void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Removes what atomic writes of `path` left behind when their process died before the rename: the
// regular files of its folder named exactly ".<name>.tmp-XXXXXX" or ".<name>.tmp-<pid>-XXXXXX"
// (X a letter or digit) that nobody holds locked. A write in progress, in this process or another,
// holds its temporary locked and is never touched; a killed writer's lock went with it, so its
// leftover goes however recently it was written. Links, folders and other names are left alone.
// Best effort: errors are ignored. Returns how many went.
TARVELKIT_EXPORT int removeStaleTemporaries(const QString& path);

// Reads a whole file.
TARVELKIT_EXPORT QByteArray readFile(const QString& path);

// Reads a regular file (a link is followed) without ever waiting on a pipe or a device, at most
// `limit` + 1 bytes: a result longer than `limit` tells the file holds more. None when the path
// names no regular file or cannot be read.
TARVELKIT_EXPORT std::optional<QByteArray> readAtMost(const QString& path, qint64 limit);

// The most a record a package carries may hold (its cloud, maker, card and canvas records: a few
// small JSON values): a record larger than this does not read.
inline constexpr qint64 recordByteLimit = 64 * 1024;

// Reads a small file whole, never more than `limit` bytes of it: the size is taken from the opened
// descriptor (a path checked beforehand could have been swapped since), at most `limit` + 1 bytes
// are read, and a file found larger, one that grows past the limit while it is read, a folder, a
// pipe or a device are refused without waiting on them. Throws FileError: EFBIG for a file over
// the limit, EINVAL for what is no regular file (a link is followed), else the error as it is.
TARVELKIT_EXPORT QByteArray readFileWithin(const QString& path, qint64 limit = recordByteLimit);

// Reads a whole file that must be valid UTF-8 (no byte-order mark is stripped); else
// FileError with EILSEQ.
TARVELKIT_EXPORT QString readUTF8File(const QString& path);

// Renames `from` to `to`, refusing (EEXIST) when anything already exists at `to`.
TARVELKIT_EXPORT void moveWithoutReplacing(const QString& from, const QString& to);

// Atomically exchanges two existing paths (files or folders) of one file system.
TARVELKIT_EXPORT void exchangePaths(const QString& a, const QString& b);

// Removes a file or a folder tree; a missing path is not an error. Never follows links.
TARVELKIT_EXPORT void removeTree(const QString& path);

// removeTree for clean-up: an empty path does nothing and a failure is ignored.
TARVELKIT_EXPORT void removeQuietly(const QString& path);

// Copies a folder tree to `to`, which must not exist: folders and regular files with their
// permission bits. Links and other special files are left out and never followed. On failure what
// was copied so far stays; the caller removes `to`.
TARVELKIT_EXPORT void copyTree(const QString& from, const QString& to);

// The same within limits, for a folder from outside: at most `maxEntries` files and folders below
// `from`, and at most `maxBytes` in all files together (counted as copied). Throws FileError with
// EFBIG as soon as the copy would go over either; what was copied stays, as above. A folder more
// than `maxDepth` folders down ("look/poses" is two down) is not entered: FileError with ELOOP.
TARVELKIT_EXPORT void copyTree(const QString& from, const QString& to, qint64 maxEntries, qint64 maxBytes,
                               int maxDepth = std::numeric_limits<int>::max());

// The same into `to`, an empty folder that already exists (one held locked while it fills); it
// takes the mode of `from` once filled.
TARVELKIT_EXPORT void copyTreeInto(const QString& from, const QString& to, qint64 maxEntries, qint64 maxBytes,
                                   int maxDepth = std::numeric_limits<int>::max());

// Whether no folder below `folder` lies more than `maxDepth` folders down ("look/poses" lies two
// down). The folders are read one at a time, level by level, so the walk holds one open folder
// however deep the tree goes, and it stops at the first folder too deep. Links are not followed.
// Throws FileError when `folder` or a folder below it cannot be read.
TARVELKIT_EXPORT bool folderDepthWithin(const QString& folder, int maxDepth);

// A new empty folder "<parent>/<prefix><UUID>" (e.g. prefix "tarvel-pack-").
TARVELKIT_EXPORT QString makeWorkFolder(const QString& parent, const QString& prefix);

// The system's folder for temporary files.
TARVELKIT_EXPORT QString temporaryFolder();

// Longest file-name component fileNameComponent gives, in UTF-8 bytes: room is left for the
// suffix a caller appends (" · TarvelPet.png", "-room.png") under the usual limit of 255.
inline constexpr qsizetype fileNameComponentLimit = 200;

// One safe file-name component made from a text that came from anyone (a pet's name from a
// visitor's or an adopted pet's manifest): every "/" and every control character (NUL included)
// becomes "-", leading dots are dropped, and the result is cut to at most
// fileNameComponentLimit UTF-8 bytes on a character boundary. It never names a folder above or
// below the one it is joined to ("..", "a/b", ".hidden" cannot come out). When nothing is left,
// `fallback` made safe the same way (the package's folder name); "-" when that is empty too.
// Never throws.
TARVELKIT_EXPORT QString fileNameComponent(const QString& name, const QString& fallback);

// Removes a work folder when it leaves scope.
class TARVELKIT_EXPORT WorkFolder {
public:
    WorkFolder(const QString& parent, const QString& prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace TarvelKit
