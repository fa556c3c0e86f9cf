#include "ObjectLibrary.h"

#include "Crypto.h"
#include "Files.h"
#include "ObjectArchive.h"
#include "PictureHeader.h"
#include "PictureShape.h"
#include "Unzip.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

PackageError tooDeep()
{
    return PackageError::tooLarge(
        QStringLiteral("Its folders nest more than %1 levels deep.").arg(ManifestLimits::folderDepth));
}

// The package in `folder`, loaded and validated without errors, with an id that names a folder.
// Its folders are measured first, before anything walks the whole of it.
ObjectPackage checked(const QString& folder)
{
    if (!folderDepthWithin(folder, ManifestLimits::folderDepth))
        throw tooDeep();
    ObjectPackage package = ObjectPackage::load(folder);
    std::vector<ValidationIssue> problems = errors(package.validate());
    if (!problems.empty())
        throw PackageError::invalid(std::move(problems));
    if (!package.manifest.id.safeFolderName())
        throw FileError(QStringLiteral("install the package"), package.manifest.id.rawValue, EINVAL);
    // Every picture is measured once, by the app's decoder where it gives one, and the shapes are
    // those sizes.
    checkPackageShapes(package, checkPackagePictures(folder, shapedPictures(package)));
    return package;
}

// The name a package folder has in a library: its id's folder name. A folder under any other
// name (a copy put aside, a leftover, a folder renamed by hand) is not a package of the library.
bool isOwnFolder(const QString& name, const ObjectPackage& package)
{
    return package.manifest.id.safeFolderName() == name;
}

// A folder held with an exclusive flock(2) for as long as this lives: a sweep leaves a folder
// that someone holds alone. The lock goes with the process, however it ends.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int fd) : m_fd(fd) {}
    HeldFolder(HeldFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFolder& operator=(HeldFolder&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~HeldFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// The folder at `path` opened (never through a link) and locked; waits for a sweep that holds
// it. Throws FileError.
HeldFolder holdFolder(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw FileError(QStringLiteral("open the folder"), path, errno);
    HeldFolder held(fd);
    int locked;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        throw FileError(QStringLiteral("lock the folder"), path, errno);
    return held;
}

// The same without waiting, and without failing: nothing held when someone else holds it.
HeldFolder holdFolderIfFree(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    HeldFolder held(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return {};
    return held;
}

// Whether the name still names the very folder that `held` has open.
bool stillNamed(const HeldFolder& held, const QString& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(held.fd(), &opened) == 0 && ::lstat(native(path).constData(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A new empty staging folder "<root>/<prefix><UUID>", held. A sweep that took the folder between
// its making and the lock has removed it: then another is made.
std::pair<QString, HeldFolder> heldNewFolder(const QString& root, const QString& prefix)
{
    for (int attempt = 0;; ++attempt) {
        const QString path = root + u'/' + prefix + newUUIDText();
        if (::mkdir(native(path).constData(), 0700) != 0)
            throw FileError(QStringLiteral("create the folder"), path, errno);
        HeldFolder held;
        try {
            held = holdFolder(path);
        } catch (const FileError&) {
            if (attempt >= 3)
                throw;
            continue;
        }
        if (stillNamed(held, path))
            return {path, std::move(held)};
        if (attempt >= 3)
            throw FileError(QStringLiteral("create the folder"), path, ENOENT);
    }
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

std::optional<LibraryLeftover> LibraryLeftover::named(const QString& name)
{
    // Every name a maker gives, whole. The tool service's random part is Python's mkdtemp suffix
    // (eight of a-z, 0-9, "_"); a tool's id is the service's project id. Kept the same as the
    // service's LEFTOVER.
    static const QString uuid = QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    static const QString tool = QStringLiteral("([a-z0-9-]{1,80})");
    static const QString temporary = QStringLiteral("[a-z0-9_]{8}");
    struct Pattern {
        QRegularExpression expression;
        Kind kind;
        Maker maker;
    };
    static const auto pattern = [](const QString& text, Kind kind, Maker maker) {
        return Pattern{QRegularExpression(QRegularExpression::anchoredPattern(text)), kind, maker};
    };
    static const Pattern patterns[] = {
        pattern(QStringLiteral("\\.incoming-") + uuid, Kind::staging, Maker::install),
        pattern(QStringLiteral("\\.outgoing-") + uuid, Kind::aside, Maker::install),
        pattern(QStringLiteral("\\.tarvel-new-") + tool + u'-' + temporary, Kind::staging, Maker::tool),
        pattern(QStringLiteral("\\.tarvel-old-") + tool + u'-' + temporary, Kind::aside, Maker::tool),
        pattern(QStringLiteral("\\.staging-") + temporary, Kind::staging, Maker::earlierTool),
        pattern(QStringLiteral("local__") + tool + QStringLiteral("\\.old-[0-9a-f]{8}"), Kind::aside, Maker::earlierTool),
    };
    for (const Pattern& p : patterns) {
        const QRegularExpressionMatch match = p.expression.match(name);
        if (!match.hasMatch())
            continue;
        LibraryLeftover leftover;
        leftover.kind = p.kind;
        leftover.maker = p.maker;
        if (match.lastCapturedIndex() >= 1)
            leftover.place = QStringLiteral("local__") + match.captured(1);
        return leftover;
    }
    return std::nullopt;
}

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
            ObjectPackage package = ObjectPackage::load(m_root + u'/' + name);
            if (isOwnFolder(name, package) && !holdsMoreThanItMay(package.manifest))
                packages.push_back(std::move(package));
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
        ObjectPackage package = ObjectPackage::load(m_root + u'/' + *folder);
        if (!isOwnFolder(*folder, package) || holdsMoreThanItMay(package.manifest))
            return std::nullopt;
        return package;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// After a put, the path holds nothing (the copy moved in place) or the version it replaced.
struct StagedPackage::Folder {
    QString path;
    int lock = -1; // the staged copy held (flock) against sweeps until it is put in place or gone
    bool used = false;
    void letGo()
    {
        if (lock >= 0)
            ::close(lock);
        lock = -1;
    }
    ~Folder()
    {
        try {
            if (existsAt(path))
                removeTree(path);
        } catch (...) {
        }
        letGo();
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
    {
        auto [path, held] = heldNewFolder(m_root, QStringLiteral(".incoming-"));
        staging->path = path;
        staging->lock = held.release();
    }
    // A folder from outside holds no more than an archive may unpack to. The copy keeps to the
    // depth measured above, should the folder have grown deeper since.
    try {
        constexpr qint64 unlimited = std::numeric_limits<qint64>::max();
        copyTreeInto(folder, staging->path, outside ? Unzip::Limits::shared.files : unlimited,
                     outside ? Unzip::Limits::shared.bytes : unlimited, ManifestLimits::folderDepth);
    } catch (const FileError& error) {
        if (error.errorNumber() == EFBIG)
            throw PackageError::tooLarge();
        if (error.errorNumber() == ELOOP)
            throw tooDeep();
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
        staging.letGo(); // in place: no longer a staged copy
        return ObjectPackage::load(destination);
    }
    try {
        exchangePaths(staging.path, destination); // the old version is now the staging folder
    } catch (const FileError& e) {
        if (e.errorNumber() != EINVAL && e.errorNumber() != ENOSYS)
            throw;
        // A file system that cannot swap: move the old version aside, the new one in, and the old
        // one back if that fails. The old version is held while it is aside: a sweep meanwhile
        // neither removes it nor moves it back.
        const HeldFolder old = holdFolderIfFree(destination);
        const RemoveOnExit outgoing{m_root + QStringLiteral("/.outgoing-") + newUUIDText()};
        moveWithoutReplacing(destination, outgoing.path);
        try {
            moveWithoutReplacing(staging.path, destination);
        } catch (...) {
            moveWithoutReplacing(outgoing.path, destination);
            throw;
        }
    }
    staging.letGo(); // in place: no longer a staged copy
    return ObjectPackage::load(destination);
}

namespace {

struct FoundLeftover {
    QString name;
    LibraryLeftover leftover;
};

std::vector<FoundLeftover> leftoversIn(const QString& root)
{
    namespace fs = std::filesystem;
    std::vector<FoundLeftover> found;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(native(root).toStdString()), ec), end; !ec && it != end; it.increment(ec)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (std::optional<LibraryLeftover> leftover = LibraryLeftover::named(name))
            found.push_back({name, *std::move(leftover)});
    }
    std::sort(found.begin(), found.end(), [](const FoundLeftover& a, const FoundLeftover& b) { return a.name < b.name; });
    return found;
}

// The folder a leftover was made for: the one its name tells, else its manifest's id's; none when
// neither tells one.
std::optional<QString> placeOf(const QString& path, const LibraryLeftover& leftover)
{
    if (!leftover.place.isEmpty())
        return leftover.place;
    try {
        return ObjectPackage::load(path).manifest.id.safeFolderName();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The folder at `path` held for a sweep: a real folder (never a link), not held by anyone, still
// under that name. Nothing held otherwise.
HeldFolder holdForSweep(const QString& path)
{
    HeldFolder held = holdFolderIfFree(path);
    if (held.fd() < 0 || !stillNamed(held, path))
        return {};
    return held;
}

} // namespace

int ObjectLibrary::removeLeftovers() const
{
    const std::vector<FoundLeftover> found = leftoversIn(m_root);
    // The copies on their way in, by maker and the place they were going to: what tells an aside
    // left by an install cut short between its two renames.
    std::vector<std::pair<LibraryLeftover::Maker, QString>> moving;
    for (const FoundLeftover& f : found) {
        if (f.leftover.kind == LibraryLeftover::Kind::staging)
            if (const std::optional<QString> place = placeOf(m_root + u'/' + f.name, f.leftover))
                moving.emplace_back(f.leftover.maker, *place);
    }

    int handled = 0;
    // Versions put aside first, so that each is weighed while the copies on their way in remain.
    for (const LibraryLeftover::Kind kind : {LibraryLeftover::Kind::aside, LibraryLeftover::Kind::staging}) {
        for (const FoundLeftover& f : found) {
            if (f.leftover.kind != kind)
                continue;
            const QString path = m_root + u'/' + f.name;
            struct stat st {};
            if (::lstat(native(path).constData(), &st) != 0)
                continue;
            try {
                HeldFolder held;
                if (S_ISDIR(st.st_mode)) {
                    // Someone at work on it holds it: left alone.
                    held = holdForSweep(path);
                    if (held.fd() < 0)
                        continue;
                    if (kind == LibraryLeftover::Kind::aside && putBack(path, f.leftover, moving)) {
                        ++handled;
                        continue;
                    }
                }
                removeTree(path);
                ++handled;
            } catch (const std::exception&) {
                // best effort: the next start tries again
            }
        }
    }
    return handled;
}

bool ObjectLibrary::putBack(const QString& path, const LibraryLeftover& leftover,
                            const std::vector<std::pair<LibraryLeftover::Maker, QString>>& moving) const
{
    // Made for a place that stayed empty, by an install whose new copy never moved in.
    const std::optional<QString> place = placeOf(path, leftover);
    if (!place || place->startsWith(u'.') || existsAt(m_root + u'/' + *place))
        return false;
    if (std::find(moving.begin(), moving.end(), std::make_pair(leftover.maker, *place)) == moving.end())
        return false;
    // What goes back passes what an install asks, and is the package its place is named for.
    try {
        const ObjectPackage package = checked(path);
        if (package.manifest.id.safeFolderName() != *place)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    moveWithoutReplacing(path, m_root + u'/' + *place);
    return true;
}

int ObjectLibrary::removeAsides(const ObjectID& id) const
{
    const std::optional<QString> folder = id.safeFolderName();
    if (!folder)
        return 0;
    int removed = 0;
    for (const FoundLeftover& f : leftoversIn(m_root)) {
        if (f.leftover.kind != LibraryLeftover::Kind::aside)
            continue;
        const QString path = m_root + u'/' + f.name;
        try {
            const HeldFolder held = holdForSweep(path);
            if (held.fd() < 0 || placeOf(path, f.leftover) != *folder)
                continue;
            removeTree(path);
            ++removed;
        } catch (const std::exception&) {
        }
    }
    return removed;
}

void ObjectLibrary::remove(const ObjectID& id) const
{
    const std::optional<QString> folder = id.safeFolderName();
    if (!folder)
        throw FileError(QStringLiteral("remove the package"), id.rawValue, EINVAL);
    const QString path = m_root + u'/' + *folder;
    if (existsAt(path))
        removeTree(path);
    removeAsides(id);
}

} // namespace TarvelKit
