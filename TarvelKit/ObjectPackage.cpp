#include "ObjectPackage.h"

#include "Files.h"
#include "JSONCoding.h"
#include "NameRules.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace TarvelKit {

// ---- PackageError ----

PackageError PackageError::unreadableManifest(QString why)
{
    PackageError e(Kind::unreadableManifest);
    e.m_detail = std::move(why);
    return e;
}

PackageError PackageError::wrongSchema(std::optional<qint64> found)
{
    PackageError e(Kind::wrongSchema);
    e.m_schema = found;
    return e;
}

PackageError PackageError::invalid(std::vector<ValidationIssue> issues)
{
    PackageError e(Kind::invalid);
    e.m_issues = std::move(issues);
    return e;
}

PackageError PackageError::archiveFailed(QString why)
{
    PackageError e(Kind::archiveFailed);
    e.m_detail = std::move(why);
    return e;
}

PackageError PackageError::tooLarge(QString sentence)
{
    PackageError e(Kind::tooLarge);
    e.m_detail = std::move(sentence);
    return e;
}

PackageError PackageError::pictureRefused(QString sentence)
{
    PackageError e(Kind::pictureRefused);
    e.m_detail = std::move(sentence);
    return e;
}

QString PackageError::describe() const
{
    switch (m_kind) {
    case Kind::missingManifest:
        return QStringLiteral("The package has no readable manifest.json.");
    case Kind::unreadableManifest:
        return QStringLiteral("The package's manifest cannot be read: %1").arg(m_detail);
    case Kind::wrongSchema:
        if (m_schema)
            return QStringLiteral("The package's manifest has schema %1; this version reads schema %2.")
                .arg(*m_schema)
                .arg(ObjectManifest::currentSchema);
        return QStringLiteral("The package's manifest has no schema number; this version reads schema %1.")
            .arg(ObjectManifest::currentSchema);
    case Kind::invalid: {
        QStringList lines;
        for (const auto& issue : m_issues)
            lines << issue.description();
        return QStringLiteral("The package breaks the manifest rules: %1").arg(lines.join(QStringLiteral("; ")));
    }
    case Kind::archiveFailed:
        return QStringLiteral("The archive could not be made or extracted: %1").arg(m_detail);
    case Kind::tooLarge:
        if (!m_detail.isEmpty())
            return m_detail;
        return QStringLiteral("The archive is larger than allowed.");
    case Kind::unsafeArchive:
        return QStringLiteral("The archive is damaged or holds an entry that may not be extracted.");
    case Kind::pictureRefused:
        return m_detail;
    }
    return QStringLiteral("The package cannot be used.");
}

// ---- paths ----

namespace {

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

// The path with every link resolved, or none when some part of it does not exist.
std::optional<QByteArray> realPath(const QByteArray& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QByteArray(resolved.get());
}

// `root` joined with a relative path. An empty root stands for the current folder (never for "/"),
// and a root given with a trailing "/" gets no second one.
QString joinedPath(const QString& root, const QString& relative)
{
    if (root.isEmpty())
        return relative;
    if (root.endsWith(u'/'))
        return root + relative;
    return root + u'/' + relative;
}

bool isInside(const QByteArray& real, const QByteArray& base)
{
    if (base == "/")
        return real.startsWith('/') && real.size() > 1;
    return real.size() > base.size() && real.startsWith(base) && real[base.size()] == '/';
}

} // namespace

// ---- ObjectPackage ----

ObjectPackage ObjectPackage::load(const QString& folder)
{
    // 1. The manifest: a regular file that stays inside the package, read whole.
    const QByteArray manifestPath = encodedPath(folder + u'/' + manifestFile);
    QByteArray bytes;
    {
        const auto base = realPath(encodedPath(folder));
        const auto real = realPath(manifestPath);
        struct stat info;
        // A link out of the folder is not followed, and a pipe or device is never opened (reading
        // one could block for ever).
        if (!base || !real || !isInside(*real, *base) || ::stat(real->constData(), &info) != 0
            || !S_ISREG(info.st_mode))
            throw PackageError::missingManifest();
        std::optional<QByteArray> held = readAtMost(QFile::decodeName(*real), maxManifestBytes);
        if (!held)
            throw PackageError::missingManifest();
        if (held->size() > maxManifestBytes)
            throw PackageError::unreadableManifest(QStringLiteral("manifest.json is larger than 2 MiB"));
        bytes = std::move(*held);
    }

    // 2. A JSON object.
    JSONValue raw;
    try {
        raw = JSONValue::parse(bytes);
    } catch (const DecodeError&) {
        throw PackageError::unreadableManifest(QStringLiteral("manifest.json is not a JSON object"));
    }
    if (!raw.isObject())
        throw PackageError::unreadableManifest(QStringLiteral("manifest.json is not a JSON object"));

    // 3. The schema number, truncated toward zero, must be the current one.
    const JSONValue* schema = raw.member(QStringLiteral("schema"));
    if (!schema || !schema->isNumber())
        throw PackageError::wrongSchema(std::nullopt);
    const double truncated = std::trunc(*schema->number());
    // Beyond the signed 64-bit range there is no number to report.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0))
        throw PackageError::wrongSchema(std::nullopt);
    if (qint64(truncated) != ObjectManifest::currentSchema)
        throw PackageError::wrongSchema(qint64(truncated));

    // 4. The manifest.
    ObjectManifest manifest;
    try {
        manifest = fromJSON<ObjectManifest>(raw);
    } catch (const DecodeError& e) {
        throw PackageError::unreadableManifest(e.describe());
    }

    // 5.-6. What the file holds that the manifest does not write back. `known` comes from the
    // encoder save() uses, so that nothing it writes differently counts as unknown.
    const JSONValue known = encodingTree(manifest);
    return ObjectPackage(folder, std::move(manifest), Overlay::extract(raw, known));
}

void ObjectPackage::save() const
{
    JSONValue tree = encodingTree(manifest);
    if (unknown)
        tree = unknown->apply(std::move(tree));
    writeFileAtomically(joinedPath(m_root, manifestFile), tree.serialized(JSONFormat::file()));
}

namespace {

// Lists the regular files below the open folder `dirFD` (taken over and closed), with `prefix`
// ("" or "a/b/") in front of their names.
void walk(int dirFD, const QString& prefix, const QString& shownPath, std::set<QString>& out)
{
    DIR* dir = ::fdopendir(dirFD);
    if (!dir) {
        const int error = errno;
        ::close(dirFD);
        throw FileError(QStringLiteral("list"), shownPath, error);
    }
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Closer> guard(dir);
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                throw FileError(QStringLiteral("list"), shownPath, errno);
            return;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString relative = prefix + QFile::decodeName(name);
        struct stat info;
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // removed while we walk
            throw FileError(QStringLiteral("examine"), shownPath + u'/' + QFile::decodeName(name), errno);
        }
        if (S_ISREG(info.st_mode)) {
            out.insert(relative);
        } else if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                throw FileError(QStringLiteral("list"), shownPath + u'/' + QFile::decodeName(name), errno);
            walk(child, relative + u'/', shownPath + u'/' + QFile::decodeName(name), out);
        }
        // Links, pipes, sockets and devices are not package files.
    }
}

} // namespace

std::set<QString> ObjectPackage::files() const
{
    std::set<QString> out;
    // The walk starts at the folder's real path and never follows a link below it, so every file
    // it finds lies inside the package.
    const auto base = realPath(encodedPath(m_root));
    if (!base)
        return out;
    const int fd = ::open(base->constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return out;
    walk(fd, QString(), m_root, out);
    return out;
}

std::optional<QString> ObjectPackage::url(const QString& path) const
{
    if (!isSafeRelativePath(path))
        return std::nullopt;
    const QString joined = joinedPath(m_root, path);
    const auto base = realPath(encodedPath(m_root.isEmpty() ? QStringLiteral(".") : m_root));
    if (!base)
        return joined; // nothing on disk to lead anywhere
    // The deepest part of the path that exists must resolve inside the package; a dangling link
    // is refused, since writing through it would create its target wherever it points.
    QString probe = joined;
    while (probe.size() > m_root.size()) {
        const QByteArray encoded = encodedPath(probe);
        struct stat info;
        if (::lstat(encoded.constData(), &info) == 0) {
            const auto real = realPath(encoded);
            if (!real || !isInside(*real, *base))
                return std::nullopt;
            return joined;
        }
        const qsizetype slash = probe.lastIndexOf(u'/');
        if (slash < 0)
            break;
        probe.truncate(slash);
    }
    return joined;
}

std::vector<ValidationIssue> ObjectPackage::validate() const
{
    return manifest.validate(files());
}

} // namespace TarvelKit
