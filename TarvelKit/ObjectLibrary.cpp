#include "ObjectLibrary.h"

#include "Crypto.h"
#include "Files.h"
#include "ObjectArchive.h"
#include "PictureHeader.h"
#include "Unzip.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace TarvelKit {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool existsAt(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Text order by Unicode code point (UTF-16 order differs above U+FFFF).
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// The path extension as the file name shows it: none for ".tarvel" alone.
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The package in `folder`, loaded and validated without errors, with an id that names a folder.
ObjectPackage checked(const QString& folder)
{
    ObjectPackage package = ObjectPackage::load(folder);
    std::vector<ValidationIssue> problems = errors(package.validate());
    if (!problems.empty())
        throw PackageError::invalid(std::move(problems));
    if (!package.manifest.id.safeFolderName())
        throw FileError(QStringLiteral("install the package"), package.manifest.id.rawValue, EINVAL);
    checkPackagePictures(folder);
    return package;
}

struct RemoveOnExit {
    QString path;
    ~RemoveOnExit()
    {
        try {
            removeTree(path);
        } catch (...) {
        }
    }
};

} // namespace

std::vector<ObjectPackage> ObjectLibrary::all() const
{
    namespace fs = std::filesystem;
    std::vector<QString> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(native(m_root).toStdString()), ec), end; !ec && it != end; it.increment(ec)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (!name.startsWith(u'.'))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end()); // a stable order for packages that share an id

    std::vector<ObjectPackage> packages;
    for (const QString& name : names) {
        try {
            packages.push_back(ObjectPackage::load(m_root + u'/' + name));
        } catch (const std::exception&) {
            // not a package that loads: left out
        }
    }
    std::stable_sort(packages.begin(), packages.end(), [](const ObjectPackage& a, const ObjectPackage& b) {
        return codePointLess(a.manifest.id.rawValue, b.manifest.id.rawValue);
    });
    return packages;
}

std::optional<ObjectPackage> ObjectLibrary::package(const ObjectID& id) const
{
    const std::optional<QString> folder = id.safeFolderName();
    if (!folder)
        return std::nullopt;
    try {
        return ObjectPackage::load(m_root + u'/' + *folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// After a put, the path holds nothing (the copy moved in place) or the version it replaced.
struct StagedPackage::Folder {
    QString path;
    bool used = false;
    ~Folder()
    {
        try {
            if (existsAt(path))
                removeTree(path);
        } catch (...) {
        }
    }
};

StagedPackage::StagedPackage(std::shared_ptr<Folder> folder, ObjectPackage package)
    : m_folder(std::move(folder)), m_package(std::move(package))
{
}

const QString& StagedPackage::folder() const { return m_folder->path; }

ObjectPackage ObjectLibrary::install(const QString& source) const { return put(stage(source)); }

StagedPackage ObjectLibrary::stage(const QString& source, bool outside) const
{
    const RemoveOnExit scratch{temporaryFolder() + QStringLiteral("/tarvel-install-") + newUUIDText()};
    const QString folder = extensionOf(source).toLower() == u"tarvel" ? ObjectArchive::unpack(source, scratch.path)
                                                                       : source;

    // The copy leaves links out, so a manifest that is a link would not travel: it counts as
    // missing here already.
    if (!isRegularFile(folder + u'/' + ObjectPackage::manifestFile))
        throw PackageError::missingManifest();
    checked(folder);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(native(m_root).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("create the folder"), m_root, ec.value());

    // Copied whole under a hidden name first, so that the library never shows half a package.
    // What is put in place is what was copied: the copy is loaded and validated again (the source
    // may hold what a copy leaves out, or change meanwhile), and only a copy that passes replaces
    // the installed version.
    auto staging = std::make_shared<StagedPackage::Folder>();
    staging->path = m_root + QStringLiteral("/.incoming-") + newUUIDText();
    // A folder from outside holds no more than an archive may unpack to.
    try {
        if (outside)
            copyTree(folder, staging->path, Unzip::Limits::shared.files, Unzip::Limits::shared.bytes);
        else
            copyTree(folder, staging->path);
    } catch (const FileError& error) {
        if (error.errorNumber() == EFBIG)
            throw PackageError::tooLarge();
        throw;
    }
    ObjectPackage staged = checked(staging->path);
    return StagedPackage(std::move(staging), std::move(staged));
}

ObjectPackage ObjectLibrary::put(const StagedPackage& staged) const
{
    StagedPackage::Folder& staging = *staged.m_folder;
    if (staging.used || !existsAt(staging.path))
        throw FileError(QStringLiteral("install the package"), staging.path, ENOENT);
    staging.used = true;
    const QString destination = m_root + u'/' + *staged.package().manifest.id.safeFolderName();
    if (!existsAt(destination)) {
        moveWithoutReplacing(staging.path, destination);
        return ObjectPackage::load(destination);
    }
    try {
        exchangePaths(staging.path, destination); // the old version is now the staging folder
    } catch (const FileError& e) {
        if (e.errorNumber() != EINVAL && e.errorNumber() != ENOSYS)
            throw;
        // A file system that cannot swap: move the old version aside, the new one in, and the old
        // one back if that fails.
        const RemoveOnExit outgoing{m_root + QStringLiteral("/.outgoing-") + newUUIDText()};
        moveWithoutReplacing(destination, outgoing.path);
        try {
            moveWithoutReplacing(staging.path, destination);
        } catch (...) {
            moveWithoutReplacing(outgoing.path, destination);
            throw;
        }
    }
    return ObjectPackage::load(destination);
}

void ObjectLibrary::remove(const ObjectID& id) const
{
    const std::optional<QString> folder = id.safeFolderName();
    if (!folder)
        throw FileError(QStringLiteral("remove the package"), id.rawValue, EINVAL);
    const QString path = m_root + u'/' + *folder;
    if (existsAt(path))
        removeTree(path);
}

} // namespace TarvelKit
