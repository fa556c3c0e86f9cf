/*
 * Finds or makes a directory for private files and creates new files in it. Each write() asks
 * folder() again, which tries the runtime directory and then the cache, and makePrivate() must
 * accept a candidate before it is used.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

// Makes `path` (its parent must exist or be makeable) a directory owned by us with mode 0700.
bool makePrivate(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat does not follow a link at the end of the path, so a symbolic link is rejected even
    // when it points to a directory, which mkpath would accept.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::optional<QString> folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        const QString path = runtime + QStringLiteral("/Tarvel");
        if (makePrivate(path))
            return path;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return std::nullopt;
    const QString path = cache + QStringLiteral("/Tarvel-private");
    if (makePrivate(path))
        return path;
    return std::nullopt;
}

std::optional<QString> write(const QString& name, const QByteArray& bytes)
{
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    const std::optional<QString> base = folder();
    if (!base)
        return std::nullopt;
    const QString path = *base + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the name exists, so callers need a fresh name for each file.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // A call may take fewer bytes than offered: if 4 of 10 are taken, the next pass offers the
        // other 6.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0)
        ok = false;
    // A failed close counts too, since it can report a late write error.
    if (!ok) {
        ::unlink(native.constData());
        return std::nullopt;
    }
    return path;
}

} // namespace PrivateFiles
