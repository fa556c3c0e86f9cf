/*
 * Reads, replaces, moves, copies and removes files and folders, reporting most failures as
 * FileError with the system error number. writeFileAtomically and removeStaleTemporaries depend on
 * each other: they share the pattern of the temporary's name and the lock that marks it as in use,
 * so a change to either must be made in both. The bounded readers measure a file first and still
 * watch for growth while reading. One walk, copyTreeTo, serves the copy functions, and WorkFolder
 * ties a folder from makeWorkFolder to the lifetime of an object.
 */
#include "Files.h"

#include "Crypto.h"
#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TarvelKit {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The default for `err` is evaluated at each call, so it picks up the errno of that moment. A
// caller that cleans up first has to save errno and pass it in.
[[noreturn]] void fail(const char* operation, const QString& path, int err = errno)
{
    throw FileError(QString::fromLatin1(operation), path, err);
}

// write may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
// remaining 6. An empty array makes no call at all.
void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write", path);
        }
        p += n;
        left -= n;
    }
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The writer's process id of a temporary's name suffix (what follows ".tmp-"): 0 for the older
// naming "XXXXXX", the id for "<pid>-XXXXXX", -1 when the suffix is neither.
long temporaryWriter(const char* suffix, size_t length)
{
    const auto isRandom = [](const char* p) {
        for (int i = 0; i < 6; ++i)
            if (!isAlnum(p[i]))
                return false;
        return true;
    };
    if (length == 6)
        return isRandom(suffix) ? 0 : -1;
    // In "42-aB3xYz" the length is 9, the dash sits at index 2 and the random part starts at 3,
    // which leaves "42" as the id. Anything shorter than 8 has no room for a digit.
    if (length < 8 || suffix[length - 7] != '-' || !isRandom(suffix + length - 6))
        return -1;
    long pid = 0;
    for (size_t i = 0; i < length - 7; ++i) {
        // The bound is tested before the multiplication, so the value stays below about a thousand
        // million and cannot overflow a 32-bit long.
        if (suffix[i] < '0' || suffix[i] > '9' || pid > 100'000'000)
            return -1;
        pid = pid * 10 + (suffix[i] - '0');
    }
    // Ids are written without leading zeros, so "007-aB3xYz" is not one of these names.
    return (pid > 0 && suffix[0] != '0') ? pid : -1;
}

} // namespace

// Deletes the temporaries of `path` that no writer holds locked and returns how many went. It is a
// best effort: a folder that cannot be opened gives 0, and an entry that cannot be opened or
// checked is left alone.
int removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = native(info.absolutePath());
    const QByteArray prefix = native(QStringLiteral(".") + info.fileName() + QStringLiteral(".tmp-"));
    const int dirfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return 0;
    // On success the stream owns dirfd, which stays usable for the *at calls below and is closed
    // by closedir. Only the failure path closes it by hand.
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length <= size_t(prefix.size()) || std::memcmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        // The id serves only to recognise the name; whether the file is stale is decided by the
        // lock, not by looking for that process.
        const long writer = temporaryWriter(entry->d_name + prefix.size(), length - size_t(prefix.size()));
        if (writer < 0)
            continue;
        // Opened without following a link or waiting on a pipe; only a regular file is ours.
        const int fd = ::openat(dirfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (stale) {
            // A writer holds its temporary locked until the rename; a lock that can be had means
            // nobody writes it any more, however recent it is and whoever now has that process id.
            // The lock is kept while the name goes, so a writer cannot take the file up meanwhile.
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        }
        // The same file still under that name: unlinking by name must not hit a newer one.
        struct stat named {};
        if (stale && ::fstatat(dirfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino
            && named.st_dev == st.st_dev && ::unlinkat(dirfd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

// Writes the bytes to a temporary beside the target and renames it over the target, so whoever
// opens `path` finds the old contents or the new, not a half-written file. The temporary has to be
// in the same folder because rename does not cross file systems.
void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    removeStaleTemporaries(path);
    // For "/a/b.txt" and process 42 this is "/a/.b.txt.tmp-42-XXXXXX". The part up to ".tmp-" must
    // match the prefix that removeStaleTemporaries looks for.
    const QByteArray pattern = native(folder + QStringLiteral("/.") + info.fileName()
                                      + QStringLiteral(".tmp-%1-XXXXXX").arg(qint64(::getpid())));
    QByteArray tmpl;
    int fd = -1;
    // The temporary is held locked while it is written (see removeStaleTemporaries). Between its
    // creation and the lock another process's sweep may take it: then it is made again.
    for (int attempt = 0; fd < 0; ++attempt) {
        // mkostemp overwrites the X's in place, so each attempt starts again from the untouched
        // pattern.
        tmpl = pattern;
        fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            fail("create a temporary file in", folder);
        struct stat held {};
        struct stat named {};
        // The name is compared with the open file only once the lock is held. Before that a sweep
        // could have unlinked it, and the bytes would go to a file without a name.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(tmpl.constData(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            break;
        const int err = errno;
        // Ours still under that name (only the lock failed): it goes, never left behind unlocked.
        if (::fstat(fd, &held) == 0 && ::stat(tmpl.constData(), &named) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev)
            ::unlink(tmpl.constData());
        ::close(fd);
        fd = -1;
        // Attempts count from 0, so the fourth failure gives up.
        if (attempt == 3)
            fail("create a temporary file in", folder, err == 0 ? EAGAIN : err);
    }
    const QString tmpPath = QFile::decodeName(tmpl);
    try {
        struct stat st {};
        mode_t mode;
        // An existing target passes its permission bits on to the replacement. A new file gets
        // 0644 less the umask: a mask of 027 gives 0640.
        if (::stat(native(path).constData(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            // The mask can only be read by setting it, so the old value is put back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0644 & ~mask;
        }
        // Needed because mkostemp creates the file with mode 0600, which the rename would
        // otherwise carry over to the target.
        if (::fchmod(fd, mode) != 0)
            fail("set the mode of", tmpPath);
        writeAll(fd, bytes, tmpPath);
        // The contents must reach the disk before the rename; otherwise a crash could leave the
        // final name on an incomplete file.
        if (::fsync(fd) != 0)
            fail("flush", tmpPath);
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(tmpl.constData());
            fail("write", tmpPath, err);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(tmpl.constData());
        throw;
    }
    if (::rename(tmpl.constData(), native(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        fail("replace", path, err);
    }
    // Make the rename itself durable.
    const int dirfd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a folder that cannot be opened is not reported as a
    // failed write.
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
}

// Reads until end of file instead of relying on a measured size, so files that report size 0, such
// as those in /proc, still come through whole. There is no upper bound.
QByteArray readFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("read", path);
    QByteArray bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            fail("read", path, err);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// Returns up to limit + 1 bytes, so a result longer than `limit` tells the caller that the file is
// too large: with a limit of 100, a 500-byte file gives 101 bytes. Anything that cannot be read or
// is not a regular file gives none.
std::optional<QByteArray> readAtMost(const QString& path, qint64 limit)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the fstat check then
    // turns the pipe away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray bytes;
    // The spare byte lets the end of the file show: a 50-byte file gets a buffer of 51, and the
    // read that returns 0 ends the loop without the buffer having to grow.
    bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(info.st_size, 0), limit) + 1));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
        // A file that grew since fstat is read on, up to one byte past the limit.
        if (filled == bytes.size() && filled <= limit)
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(limit) + 1));
    }
    bytes.truncate(filled);
    return bytes;
}

// ---- records read within a bound ----

QByteArray readFileWithin(const QString& path, qint64 limit)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        fail("read", path);
    // Closes the descriptor on every way out. fail() has taken errno as an argument before
    // unwinding runs this close, so the reported error is the original one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        fail("read", path);
    if (!S_ISREG(info.st_mode))
        fail("read", path, EINVAL);
    // Refused by its measured size, before any buffer is allocated for it.
    if (info.st_size > limit)
        fail("read", path, EFBIG);
    // One byte more than the limit tells a file that grew since it was measured.
    QByteArray bytes(qsizetype(std::max<qint64>(info.st_size, 0)) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            // The buffer never exceeds limit + 1. With a limit of 100 and a measured size of 60 it
            // starts at 61 and, if the file grew, is raised to 101; once that is full too, the
            // file is over the limit.
            if (filled > limit)
                fail("read", path, EFBIG);
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("read", path);
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit)
        fail("read", path, EFBIG);
    bytes.truncate(filled);
    return bytes;
}

QString readUTF8File(const QString& path)
{
    const QByteArray bytes = readFile(path);
    // Stateless makes a sequence cut off at the end of the file an error instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result as a QString is what runs the decoding, so hasError means something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail("read UTF-8 text from", path, EILSEQ);
    return text;
}

void moveWithoutReplacing(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return;
    // Only these two errors suggest that the flag is unsupported; others, such as an existing
    // target, are final. Folders cannot be hard-linked, so the way below moves files only.
    if (errno != EINVAL && errno != ENOSYS)
        fail("move", from);
    // A file system without the flag: a hard link refuses an existing target too.
    if (::link(native(from).constData(), native(to).constData()) != 0)
        fail("move", from);
    // The file has both names at this point. If the old one cannot be removed, the new one is
    // taken back, so that a failed move leaves things as they were.
    if (::unlink(native(from).constData()) != 0) {
        const int err = errno;
        ::unlink(native(to).constData());
        fail("move", from, err);
    }
}

// Swaps the two in one step, so neither name is missing in between. Both must exist, and there is
// no other way tried where the file system lacks the flag.
void exchangePaths(const QString& a, const QString& b)
{
    if (::renameat2(AT_FDCWD, native(a).constData(), AT_FDCWD, native(b).constData(), RENAME_EXCHANGE) != 0)
        fail("swap", a);
}

// Takes a file or a whole folder. Symbolic links are removed as links, without touching what they
// point to, and a path that does not exist counts as done.
void removeTree(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw FileError(QStringLiteral("remove"), path, ec.value());
}

void removeQuietly(const QString& path)
{
    if (path.isEmpty())
        return;
    try {
        removeTree(path);
    } catch (const FileError&) {
    }
}

void copyTree(const QString& from, const QString& to)
{
    // No bound on entries or bytes; the depth is left to the declared default.
    copyTree(from, to, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max());
}

namespace {

// Recreates folders and copies regular files; links and special files are passed over. With
// `makeTarget` the target must not exist yet, without it the folder must already be there. A
// failure throws and leaves what was copied so far, so the caller has to clear it away.
void copyTreeTo(const QString& from, const QString& to, qint64 maxEntries, qint64 maxBytes, int maxDepth,
                bool makeTarget)
{
    namespace fs = std::filesystem;
    const fs::path source(native(from).toStdString());
    const fs::path target(native(to).toStdString());
    const auto check = [](const std::error_code& ec, const char* operation, const fs::path& path) {
        if (ec)
            throw FileError(QString::fromLatin1(operation), QFile::decodeName(QByteArray::fromStdString(path.native())),
                            ec.value());
    };
    std::error_code ec;
    // This follows a link, so `from` itself may be a link to a folder, while the entries below are
    // judged by symlink_status and links among them are not followed.
    const fs::file_status top = fs::status(source, ec);
    check(ec, "copy", source);
    if (!fs::is_directory(top))
        throw FileError(QStringLiteral("copy"), from, ENOTDIR);
    if (makeTarget && ::mkdir(target.c_str(), 0700) != 0)
        fail("create the folder", to);
    // Folders get their own modes once filled, so that a read-only folder can still be filled.
    std::vector<std::pair<fs::path, fs::perms>> folders{{target, top.permissions()}};

    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    check(ec, "read the folder", source);
    qint64 entries = 0;
    qint64 bytes = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        check(ec, "read the folder", source);
        // Counted before the kind is known, so entries that are passed over use up the allowance
        // too.
        if (++entries > maxEntries)
            throw FileError(QStringLiteral("copy"), from, EFBIG);
        const fs::path destination = target / it->path().lexically_relative(source);
        const fs::file_status status = it->symlink_status(ec);
        check(ec, "read", it->path());
        // Direct children have depth 0: with a maxDepth of 1, source/x is copied and a folder
        // source/x/y is refused.
        if (fs::is_directory(status)) {
            // Refused before the walk goes into it: the walk holds an open folder for each level.
            if (it.depth() >= maxDepth)
                throw FileError(QStringLiteral("copy"), from, ELOOP);
            if (::mkdir(destination.c_str(), 0700) != 0)
                fail("create the folder", QFile::decodeName(QByteArray::fromStdString(destination.native())));
            folders.emplace_back(destination, status.permissions());
        } else if (fs::is_regular_file(status)) {
            // Measured before and again after: a file that grows meanwhile counts as it was copied.
            const auto before = fs::file_size(it->path(), ec);
            check(ec, "read", it->path());
            // Compared by subtraction because a sum could overflow when maxBytes is the largest
            // qint64. `bytes` never exceeds maxBytes, so the difference is not negative.
            if (qint64(before) > maxBytes - bytes)
                throw FileError(QStringLiteral("copy"), from, EFBIG);
            fs::copy_file(it->path(), destination, fs::copy_options::none, ec);
            check(ec, "copy", it->path());
            const auto copied = fs::file_size(destination, ec);
            check(ec, "read", destination);
            if (qint64(copied) > maxBytes - bytes)
                throw FileError(QStringLiteral("copy"), from, EFBIG);
            bytes += qint64(copied);
        }
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the check at its top. Without this line a walk cut short would pass for a complete copy.
    check(ec, "read the folder", source);
    // Parents were added before their children, so going backwards sets the deepest folders first.
    // The other way round, a parent without search permission would block access to those inside
    // it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        fs::permissions(folder->first, folder->second, ec);
        check(ec, "set the mode of", folder->first);
    }
}

} // namespace

void copyTree(const QString& from, const QString& to, qint64 maxEntries, qint64 maxBytes, int maxDepth)
{
    copyTreeTo(from, to, maxEntries, maxBytes, maxDepth, true);
}

// Existing files and folders are not overwritten or merged: a name already present in the target
// makes the copy fail.
void copyTreeInto(const QString& from, const QString& to, qint64 maxEntries, qint64 maxBytes, int maxDepth)
{
    copyTreeTo(from, to, maxEntries, maxBytes, maxDepth, false);
}

// Counts levels as copyTreeTo does: with a maxDepth of 1, folder/a is accepted and folder/a/b
// gives false. Links to folders are not followed and do not count.
bool folderDepthWithin(const QString& folder, int maxDepth)
{
    namespace fs = std::filesystem;
    // Level by level: every folder of one level is read, and closed, before any of the next.
    std::vector<fs::path> level{fs::path(native(folder).toStdString())};
    for (int depth = 0; !level.empty(); ++depth) {
        std::vector<fs::path> next;
        for (const fs::path& path : level) {
            std::error_code ec;
            fs::directory_iterator it(path, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const fs::file_status status = it->symlink_status(ec);
                if (ec)
                    break;
                if (!fs::is_directory(status))
                    continue;
                if (depth >= maxDepth)
                    return false;
                next.push_back(it->path());
            }
            // Reached with an error from opening the folder, from stepping on or from the break
            // above, so an unreadable folder throws instead of passing as shallow.
            if (ec)
                throw FileError(QStringLiteral("read the folder"), QFile::decodeName(QByteArray::fromStdString(path.native())),
                                ec.value());
        }
        level = std::move(next);
    }
    return true;
}

// mkdir fails on an existing name, so the folder returned is newly made, and mode 0700 keeps other
// users out. The parent must already exist.
QString makeWorkFolder(const QString& parent, const QString& prefix)
{
    const QString path = parent + u'/' + prefix + newUUIDText();
    if (::mkdir(native(path).constData(), 0700) != 0)
        fail("create the folder", path);
    return path;
}

QString temporaryFolder()
{
    return QDir::tempPath();
}

// If making the folder throws, the object never comes to life and its destructor does not run, so
// there is nothing to remove.
WorkFolder::WorkFolder(const QString& parent, const QString& prefix) : m_path(makeWorkFolder(parent, prefix)) {}

WorkFolder::~WorkFolder()
{
    // An exception leaving a destructor would end the program, so a folder that cannot be removed
    // is left behind silently.
    try {
        removeTree(m_path);
    } catch (...) {
    }
}

namespace {

// Turns slashes and control characters into dashes, then drops leading dots, so the result is
// neither hidden nor "." or "..": "../a/b" becomes "..-a-b" and then "-a-b". Text made only of
// dots comes out empty.
QString safeComponent(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += (c == u'/' || c.category() == QChar::Other_Control) ? QChar(u'-') : c;
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == u'.')
        ++dots;
    out.remove(0, dots);
    // The limit is in UTF-8 bytes, not characters; "é" as a single code point takes two.
    if (out.toUtf8().size() <= fileNameComponentLimit)
        return out;
    // Cut on a user-perceived character boundary, so no letter loses its accent and no pair of
    // surrogates is split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, out);
    qsizetype keep = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        // Boundaries only move forward, so `keep` holds the last one that fitted. If the first
        // character alone is too long it stays 0 and the result is empty.
        if (QStringView(out).left(at).toUtf8().size() > fileNameComponentLimit)
            break;
        keep = at;
    }
    return out.left(keep);
}

} // namespace

// The fallback goes through the same cleaning as the name, and "-" steps in when both come out
// empty, so the result is never empty.
QString fileNameComponent(const QString& name, const QString& fallback)
{
    QString component = safeComponent(name);
    if (component.isEmpty())
        component = safeComponent(fallback);
    return component.isEmpty() ? QStringLiteral("-") : component;
}

} // namespace TarvelKit
