/*
 * Replaces a package folder, and optionally one video outside it, by building the new state under
 * hidden sibling names and renaming it into place. A replacement runs copy, edit, save, validate,
 * flush, video rename and, last, the folder exchange that commits it; an exception before that
 * point undoes the video and discards the copies. The anonymous helpers do the flushing, copying
 * and folder listing, and the two rename wrappers turn kit errors into system errors. The sweep
 * recognises leftovers by the same name prefixes the staging uses, so the two must stay in step.
 */
#include "PackageReplacement.h"

#include <Crypto.h>
#include <Files.h>
#include <Validation.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TarvelKit;

namespace {

// The macro only marks the text for translation; its context must match the one passed to
// translate() in message(), or the lookup falls back to English.
const char* const rollbackSentence = QT_TRANSLATE_NOOP("AssetRollbackFailure", "The replacement could not be completed. "
                                                                               "A recovery video has been kept at %1; "
                                                                               "check the saved assets before trying again.");

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// err defaults to errno as read at each call, so a caller relying on it must not run anything in
// between that could change errno.
[[noreturn]] void fail(const char* operation, const QString& path, int err = errno)
{
    throw FileError(QString::fromLatin1(operation), path, err);
}

// Flushes one file or folder to disk. Returns 0 or the error number.
int flushPath(const QByteArray& path)
{
    // A read-only descriptor is enough for fsync and also opens folders, so one function serves
    // both. A link as the last path component fails with ELOOP.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    // errno is saved here because close() may overwrite it.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Flushes every regular file and folder of a tree to disk, so that the copy survives a power cut
// once it has been exchanged in. A few threads flush at once and the calling thread waits for all
// of them: the file system then groups the journal commits that one flush after another would
// make one by one. Only this tree's data is waited for, never other writers' on the same disk.
// Links are neither followed nor flushed (the copy holds none).
void flushTree(const QString& root)
{
    namespace fs = std::filesystem;
    const fs::path top(native(root).toStdString());
    std::error_code ec;
    fs::recursive_directory_iterator it(top, fs::directory_options::none, ec);
    if (ec)
        fail("read the folder", root, ec.value());
    // The iterator yields only what is below the root, so the root itself is put in by hand.
    std::vector<QByteArray> paths{QByteArray::fromStdString(top.native())};
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            fail("read the folder", root, ec.value());
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            fail("read", QFile::decodeName(QByteArray::fromStdString(it->path().native())), ec.value());
        if (fs::is_directory(status) || fs::is_regular_file(status))
            paths.push_back(QByteArray::fromStdString(it->path().native()));
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check in its body, so ec is examined once more here.
    if (ec)
        fail("read the folder", root, ec.value());

    constexpr size_t flushers = 8;
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::optional<std::pair<QByteArray, int>> failure;
    const auto flushSome = [&] {
        // The atomic post-increment hands each index to exactly one thread. A failure doesn't stop
        // the others; only the first one recorded is kept.
        for (size_t i = next++; i < paths.size(); i = next++) {
            if (const int err = flushPath(paths[i])) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure.emplace(paths[i], err);
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        // The calling thread counts as one flusher: 20 paths start 7 helpers, 3 paths start 2, and
        // a lone root starts none.
        for (size_t i = 1; i < std::min(flushers, paths.size()); ++i)
            helpers.emplace_back(flushSome);
        flushSome();
    }
    // The helpers were joined when the block above destroyed them, so the failure can be read
    // without the lock.
    if (failure)
        fail("flush", QFile::decodeName(failure->first), failure->second);
}

// Best effort: makes a rename inside `folder` durable.
void flushFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void copyVideo(const QString& from, const QString& to)
{
    std::error_code ec;
    // With no copy option set, an existing target is an error and is never overwritten.
    std::filesystem::copy_file(native(from).toStdString(), native(to).toStdString(),
                               std::filesystem::copy_options::none, ec);
    if (ec)
        throw FileError(QStringLiteral("copy"), from, ec.value());
    if (const int err = flushPath(native(to)))
        fail("flush", to, err);
}

bool hasPrefix(const char* name, const QByteArray& prefix)
{
    // A name shorter than the prefix differs at its terminating zero: ".pe" does not match
    // ".pet-", while ".pet-1" does.
    return std::strncmp(name, prefix.constData(), size_t(prefix.size())) == 0;
}

// Calls `each(dirfd, name, stat)` for every entry of `folder` (not following links).
template <class F>
void forEachEntry(const QString& folder, F&& each)
{
    // A folder that can't be opened is treated like an empty one.
    const int dirfd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0)
        return;
    // On success the DIR owns dirfd and closedir() closes it; only after a failure must it be
    // closed by hand.
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        each(dirfd, entry->d_name, st);
    }
    ::closedir(dir);
}

} // namespace

QString AssetRollbackFailure::describe() const { return QString::fromUtf8(rollbackSentence).arg(m_backup); }

QString AssetRollbackFailure::message() const
{
    return QCoreApplication::translate("AssetRollbackFailure", rollbackSentence).arg(m_backup);
}

namespace PackageReplacement {

std::system_error systemError(int errorNumber)
{
    // glibc describes every error number it knows and gives none for the rest.
    const int known = (errorNumber > 0 && ::strerrordesc_np(errorNumber) != nullptr) ? errorNumber : EIO;
    // Zero and negative numbers become EIO too, since an error code of 0 in the generic category
    // would read as success.
    return std::system_error(known, std::generic_category());
}

// The kit's renames, their failures raised as the system error of their errno.
void exchangePaths(const QString& a, const QString& b)
{
    try {
        // The qualifier matters: unqualified, the name would find this wrapper itself and recurse.
        TarvelKit::exchangePaths(a, b);
    } catch (const FileError& error) {
        throw systemError(error.errorNumber());
    }
}

void moveWithoutReplacing(const QString& from, const QString& to)
{
    try {
        TarvelKit::moveWithoutReplacing(from, to);
    } catch (const FileError& error) {
        throw systemError(error.errorNumber());
    }
}

void replacePackage(const ObjectPackage& package, std::optional<VideoPair> video, const Edit& edit,
                    const std::function<void()>& checkToken, const Renames& renames)
{
    const auto check = [&] {
        if (checkToken)
            checkToken();
    };
    // Cleaning drops a trailing slash. For "/lib/cat/" the parent would otherwise come out as
    // "/lib/cat", putting the staging copy inside the package instead of beside it.
    const QString live = QDir::cleanPath(package.root());
    const QString staging = QFileInfo(live).path() + u'/' + packagePrefix + newUUIDText();
    QString stagedVideo;      // set once its name exists
    bool keepStagedVideo = false;
    // Runs after success and failure alike. Before the commit the staging name holds the
    // unfinished copy, after it the old package, so removing it is right in both cases.
    const auto cleanUp = [&] {
        if (!stagedVideo.isEmpty() && !keepStagedVideo)
            removeQuietly(stagedVideo);
        removeQuietly(staging);
    };

    try {
        copyTree(live, staging);

        // The files come from the copy on disk, but the manifest and the unknown part come from
        // the caller's package object.
        ObjectPackage staged(staging, package.manifest, package.unknown);
        if (edit)
            edit(staged);

        staged.save();
        const std::vector<ValidationIssue> problems = errors(staged.manifest.validate(staged.files()));
        if (!problems.empty())
            throw PackageError::invalid(problems);

        check();
        // The contents must reach the disk before the exchange, or a power cut could leave the
        // live name on files whose data was never written.
        flushTree(staging);

        // How to put the kept video back when the commit fails, and where the user finds it when
        // that fails too.
        std::function<void()> undo;
        QString recovery;
        if (video) {
            const QString videoFolder = QFileInfo(video->to).path();
            stagedVideo = videoFolder + u'/' + videoPrefix + newUUIDText() + QStringLiteral(".mp4");
            copyVideo(video->from, stagedVideo);
            check();

            struct stat st {};
            // lstat reports a link itself, so a link at the target is refused below with EINVAL
            // rather than followed.
            if (::lstat(native(video->to).constData(), &st) != 0) {
                if (errno != ENOENT)
                    fail("examine", video->to);
                // If something has appeared at the target since the lstat, this fails instead of
                // overwriting it.
                renames.moveWithoutReplacing(stagedVideo, video->to);
                recovery = video->to;
                undo = [&] { renames.moveWithoutReplacing(video->to, stagedVideo); };
            } else {
                if (!S_ISREG(st.st_mode))
                    throw FileError(QStringLiteral("replace the kept video"), video->to,
                                    S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
                renames.exchange(stagedVideo, video->to);
                // After the exchange the staging name holds the earlier video, which is the one
                // worth recovering; without an earlier video it is the new one at its final place.
                recovery = stagedVideo;
                undo = [&] { renames.exchange(stagedVideo, video->to); };
            }
            flushFolder(videoFolder);
        }

        try {
            // The last check sits inside this try so that a cancellation here also puts the video
            // back.
            check();
            renames.exchange(staging, live);
        } catch (...) {
            if (undo) {
                try {
                    undo();
                } catch (...) {
                    // Set first, so that cleanUp spares the video even if the move to a new name
                    // below fails.
                    keepStagedVideo = true;
                    // The old video sits under a staging name, which the next start's sweep
                    // would remove: give it a name of its own first, when the folder lets us.
                    if (recovery == stagedVideo) {
                        const QString kept = QFileInfo(video->to).path() + QStringLiteral("/recovered-") +
                                             newUUIDText() + QStringLiteral(".mp4");
                        try {
                            moveWithoutReplacing(stagedVideo, kept);
                            recovery = kept;
                            // The staging name no longer exists, so cleanUp has nothing to remove
                            // there.
                            stagedVideo.clear();
                        } catch (...) {
                        }
                    }
                    // Takes the place of the error that stopped the commit; when the undo works,
                    // that original error is rethrown instead.
                    throw AssetRollbackFailure(recovery);
                }
            }
            throw;
        }
        flushFolder(QFileInfo(live).path());
    } catch (...) {
        cleanUp();
        throw;
    }
    // By now the staging names hold the old package and, if there was one, the old video.
    cleanUp();
}

void installClips(ObjectPackage& staged, const std::vector<MoveCut::Made>& clips)
{
    for (const MoveCut::Made& made : clips) {
        const std::optional<QString> path = staged.url(made.clip.sheet);
        if (!path)
            fail("write", staged.root() + u'/' + made.clip.sheet, EINVAL);
        const QString folder = QFileInfo(*path).path();
        if (!QDir().mkpath(folder))
            fail("create the folder", folder);
        // The sheet is written before the manifest names it. If a later clip fails, earlier ones
        // stay installed in this staged copy, which replacePackage then discards.
        writeFileAtomically(*path, made.sheet);
        staged.manifest.look.clips.insert_or_assign(made.name, made.clip);
    }
}

int sweepStaging(const QString& libraryFolder, const QString& videosFolder)
{
    int removed = 0;
    // Prefixes are encoded like file names because they are compared with the raw bytes readdir
    // returns.
    const QByteArray packages = native(packagePrefix);
    forEachEntry(libraryFolder, [&](int, const char* name, const struct stat& st) {
        if (!S_ISDIR(st.st_mode) || !hasPrefix(name, packages))
            return;
        // One folder that can't be removed is left uncounted and does not stop the sweep.
        try {
            removeTree(libraryFolder + u'/' + QFile::decodeName(name));
            ++removed;
        } catch (...) {
        }
    });

    const QByteArray videos = native(videoPrefix);
    const QByteArray downloads = native(downloadPrefix);
    forEachEntry(videosFolder, [&](int, const char* petName, const struct stat& pet) {
        if (!S_ISDIR(pet.st_mode))
            return;
        forEachEntry(videosFolder + u'/' + QFile::decodeName(petName), [&](int dirfd, const char* name, const struct stat& st) {
            // The name is resolved against the open pet folder, and the && chain counts a file
            // only once its unlink has succeeded.
            if (S_ISREG(st.st_mode) && (hasPrefix(name, videos) || hasPrefix(name, downloads))
                && ::unlinkat(dirfd, name, 0) == 0)
                ++removed;
        });
    });
    return removed;
}

} // namespace PackageReplacement
