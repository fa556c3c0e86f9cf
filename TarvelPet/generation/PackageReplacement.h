#pragma once

// The one way generation changes an installed pet package. The change is made on a copy of the
// package folder beside it (".pet-<UUID>"), saved, validated and flushed to disk there, and only
// then exchanged with the live folder by one atomic rename, so a pet is never seen half-written and
// a change that fails, or whose job is no longer wanted, leaves the pet as it was. A move's kept
// video, which lives outside the package, can be replaced in the same transaction: it is staged
// beside its place (".video-<UUID>.mp4"), put in place before the package is committed and put back
// when the commit fails.
//
// Called by the pet forge on the main thread; nothing here suspends or keeps state between calls.
// The forge owns the token check and what follows a commit (forgetting cached pictures, reloading
// the shelf, making the pet's placed instances again): replacePackage returns normally once the new
// package is in place and its leftovers are removed, and the caller does the rest.
//
// Renames never fall back to copying: a file system without renameat2's exchange or no-replace
// flags fails the replacement, and the package stays as it was.

#include "generation/MoveCut.h"

#include <Error.h>
#include <ObjectPackage.h>

#include <QString>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

// A replacement whose kept video could not be put back after the package commit failed. The video
// that was there before (or the new one, when there was none) stays at `backup` for the user.
class AssetRollbackFailure : public TarvelKit::Error {
public:
    explicit AssetRollbackFailure(QString backup) : m_backup(std::move(backup)) {}
    // Where the recovery video was left.
    const QString& backup() const { return m_backup; }
    // "The replacement could not be completed. A recovery video has been kept at <backup>; check the
    // saved assets before trying again."
    QString describe() const override;
    // The same sentence in the user's language (the English text is the key).
    QString message() const;

private:
    QString m_backup;
};

namespace PackageReplacement {

// The prefixes of what a replacement stages: the package copy in the library folder, the video
// copy beside the kept video. ".move-" names the downloads the forge stages in a pet's video folder.
inline const QString packagePrefix = QStringLiteral(".pet-");
inline const QString videoPrefix = QStringLiteral(".video-");
inline const QString downloadPrefix = QStringLiteral(".move-");

// A kept video replaced with the package: `from` is the new video (e.g. a fresh download), `to`
// where the move's video is kept. `to`'s folder must exist; `from` is copied, never moved.
struct VideoPair {
    QString from;
    QString to;
};

// The system_error a failed system call's errno gives: the generic category with that value, or
// EIO when the value is not a known error number.
std::system_error systemError(int errorNumber);

// Atomically exchanges two existing paths of one file system (renameat2 RENAME_EXCHANGE).
// Throws systemError(errno).
void exchangePaths(const QString& a, const QString& b);

// Renames `from` to `to`, failing with EEXIST when something is at `to` (renameat2
// RENAME_NOREPLACE). Throws systemError(errno).
void moveWithoutReplacing(const QString& from, const QString& to);

// The two renames a replacement makes; tests put failing ones in.
struct Renames {
    std::function<void(const QString& a, const QString& b)> exchange = exchangePaths;
    std::function<void(const QString& from, const QString& to)> moveWithoutReplacing =
        PackageReplacement::moveWithoutReplacing;
};

// A change of a staged package. It may write files under the package's root and change its
// manifest; save() is called afterwards.
using Edit = std::function<void(TarvelKit::ObjectPackage& staged)>;

// Replaces `package` (as last read from the shelf) with `edit` applied to a copy of it, and the
// kept video with `video` when given. `checkToken` throws CancellationError when the work is no
// longer wanted; it is asked before the video is placed, again after the video copy and once
// more just before the commit (an empty function always passes).
//
// Throws, and leaves the package and the kept video as they were (no staging left): the copy's
// FileError; the change's, save's and the file listing's errors as they are; PackageError::invalid
// with the error issues when the changed manifest does not validate; CancellationError; the video
// copy's FileError; FileError with EISDIR (or EINVAL for another kind of file) and the path of
// `video->to` when something other than a regular file is there; a rename's system_error. When the
// commit fails and the kept video cannot be put back: AssetRollbackFailure, the recovery video
// left at its backup and the package unchanged.
void replacePackage(const TarvelKit::ObjectPackage& package, std::optional<VideoPair> video, const Edit& edit,
                    const std::function<void()>& checkToken, const Renames& renames = {});

// The change that installs cut clips: each sheet is written (atomically, folders made on the way)
// at its clip's sheet path in the package, and the look takes the clip under its name, replacing an
// earlier clip of that name; later entries win. Throws FileError, also for a sheet path that would
// lead out of the package.
void installClips(TarvelKit::ObjectPackage& staged, const std::vector<MoveCut::Made>& clips);

// Removes what replacements cut short by a crash left: the ".pet-*" folders directly inside the
// library folder and the ".video-*" and ".move-*" files directly inside each pet folder of the
// videos folder. Links are neither followed nor removed, nothing else is touched, and errors are
// ignored. Returns how many items went. For the forge's start, before any replacement runs.
int sweepStaging(const QString& libraryFolder, const QString& videosFolder);

} // namespace PackageReplacement
