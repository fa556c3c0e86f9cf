/*
 * Turns a pet package into archives and a downloaded one back into an installable package. On the
 * way out, `keepCopy` works on a temporary copy and drops sheets that can be made again, either
 * from a move's video or from the sample pet; `zipFolder` or `makeVisitorArchive` then zips such a
 * copy and removes its work folder. On the way back, `completeRestoredPackage` checks the
 * extracted package, fills in the missing sheets and sets the videos aside, and `handOverVideos`
 * moves those to the videos folder after the install. Work folders are recognised by `workPrefix`
 * and the temporary root, so both ends need the same root.
 */
#include "KeepArchives.h"

#include "cloud/CloudPet.h"
#include "generation/GenerationFiles.h"

#include <Error.h>
#include <Files.h>
#include <JSONCoding.h>
#include <ObjectID.h>
#include <ZipWriter.h>

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace TarvelKit;

namespace KeepArchives {

namespace {

// The pointer taken from this result lives only as long as the array, so callers use it within a
// single call expression.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Removes the file a manifest path names inside the package, when the path is safe.
void removeInPackage(const ObjectPackage& package, const QString& relative)
{
    if (const auto path = package.url(relative))
        removeQuietly(*path);
}

// `lstat` does not follow links, so a symbolic link to a regular file answers false, as does a
// path that cannot be read.
bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes a folder with its parents; a FileError when it cannot be made.
void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw FileError(QStringLiteral("create the folder"), path, errno ? errno : EIO);
}

// Copies a regular file to a path where nothing may exist yet. A failure removes what was written.
void copyFileExclusively(const QString& from, const QString& to)
{
    // `O_NOFOLLOW` makes the open fail when the last part of the path is a symbolic link, so a
    // link is never copied as the file it points to.
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        throw FileError(QStringLiteral("open"), from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        // Saved before `close`, which may overwrite `errno`.
        const int error = errno;
        ::close(in);
        throw FileError(QStringLiteral("copy"), from, error);
    }
    // Checked on the open descriptor, not on the path, so the answer holds for the very file that
    // is read below.
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        throw FileError(QStringLiteral("copy"), from, EINVAL);
    }
    // `O_EXCL` fails when anything exists at `to`, so callers that mean to replace a file remove
    // it first. The mask carries over the plain permission bits and drops set-user-id and the
    // like.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw FileError(QStringLiteral("copy"), to, error);
    }
    // Usable only while both descriptors are open. It always throws, so the loops below never go
    // on after a failure, and `errno` arrives by value before the clean-up calls can change it.
    const auto fail = [&](const QString& path, int error) {
        ::close(in);
        ::close(out);
        ::unlink(native(to).constData());
        throw FileError(QStringLiteral("copy"), path, error);
    };
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(from, errno);
        }
        if (got == 0)
            break;
        // `write` may take less than it was given. With 262144 bytes read and 100000 written, the
        // next round offers the remaining 162144 from offset 100000. An interrupted call is
        // repeated with `done` unchanged.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(to, errno);
            }
            done += put;
        }
    }
    // Forces the data to disk before success is reported, because `moveFile` deletes the source
    // right after this copy.
    if (::fsync(out) != 0)
        fail(to, errno);
    ::close(in);
    // Closing can still report a write error, so its result counts. `fail` is not used here, since
    // it would close both descriptors a second time.
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(native(to).constData());
        throw FileError(QStringLiteral("copy"), to, error);
    }
}

// Zips `folder` to `archive` with the folder itself as the one top entry.
void writeArchive(const QString& folder, const QString& archive)
{
    const QString clean = QDir::cleanPath(folder);
    const QFileInfo info(clean);
    const QString name = info.fileName();
    try {
        if (!info.isDir() || info.isSymLink() || name.isEmpty())
            throw FileError(QStringLiteral("zip"), clean, ENOTDIR);
        // The parent folder is walked and the filter leaves out whatever is not the folder or
        // inside it. For a folder "Cat", the entries "Cat" and "Cat/a.png" stay, while a sibling
        // "Cat2" is left out because the prefix compared is "Cat/".
        ZipWriter::writeFolder(info.path(), archive, [name](const QString& relative) {
            return relative != name && !relative.startsWith(name + u'/');
        });
    } catch (const PackageError&) {
        // Passed on unchanged; the handler below would wrap it in a second archive failure.
        throw;
    } catch (const Error& error) {
        throw PackageError::archiveFailed(error.describe());
    }
}

// Removes the copy's work folder when the guard leaves scope.
class WorkFolderGuard {
public:
    WorkFolderGuard(QString copy, QString temporary) : m_copy(std::move(copy)), m_temporary(std::move(temporary)) {}
    // Runs on a throw as well. `removeWorkFolder` refuses a path that is not in a work folder, so
    // a guard on another folder removes nothing.
    ~WorkFolderGuard() { removeWorkFolder(m_copy, m_temporary); }
    WorkFolderGuard(const WorkFolderGuard&) = delete;
    WorkFolderGuard& operator=(const WorkFolderGuard&) = delete;

private:
    QString m_copy;
    QString m_temporary;
};

// A package without a readable cloud record counts as not adopted.
bool isAdopted(const ObjectPackage& package)
{
    const auto record = CloudPet::read(package);
    return record && record->adoptedFrom;
}

// A missing maker and one that throws both come out as no profile, so a caller has one case to
// handle: `keepCopy` then leaves the sheets in place.
std::optional<GenerationProfile> readProfile(const Environment& environment)
{
    if (!environment.profile)
        return std::nullopt;
    try {
        return environment.profile();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PetCanvas> readCanvas(const ObjectPackage& package)
{
    const auto path = package.url(GenerationFiles::canvasRecord);
    if (!path)
        return std::nullopt;
    try {
        return decodeJSON<PetCanvas>(readFileWithin(*path));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The names of the clips a move installs.
std::vector<QString> clipNames(const GenerationProfile::MoveSpec& move)
{
    std::vector<QString> names;
    for (const auto& entry : move.clips())
        names.push_back(entry.name);
    return names;
}

// A transition needs both the pose it starts from and the one it ends in; other kinds need their
// one pose. Moves without them are not cut again on a restore.
bool hasNamedEnds(const GenerationProfile::MoveSpec& move)
{
    if (move.kind == GenerationProfile::MoveSpec::Kind::transition)
        return move.from && move.to;
    return move.pose.has_value();
}

// Checks a package extracted from a kept zip before anything of it is used: every clip's sheet must
// be a safe path inside the package, and the manifest must validate against the package's files
// and the sheets still to be completed. Answers the package's files.
std::set<QString> checkRestored(const ObjectPackage& package)
{
    std::set<QString> files = package.files();
    // Sheets that `keepCopy` left out are still named in the manifest. Adding them to the expected
    // files keeps validation from rejecting a kept package merely because those are absent.
    std::set<QString> expected = files;
    for (const auto& [name, clip] : package.manifest.look.clips) {
        if (!package.url(clip.sheet))
            throw PackageError::unsafeArchive();
        expected.insert(clip.sheet);
    }
    auto found = errors(package.manifest.validate(expected));
    if (!found.empty())
        throw PackageError::invalid(std::move(found));
    // The id later names a folder in the videos folder, so one that gives no safe folder name is
    // rejected here.
    if (!package.manifest.id.safeFolderName())
        throw PackageError::unsafeArchive();
    return files;
}

} // namespace

Cutter movieCutter()
{
    return [](GenerationProfile::MoveSpec spec, QString video, PetCanvas canvas, ObjectPackage package,
              bool lenient) { return MoveCut::cut(std::move(spec), std::move(video), std::move(canvas),
                                                  std::move(package), lenient); };
}

namespace {

// A local static is built on first use, so installing the maker does not depend on the order in
// which globals are initialised. The reference lets `installApp` assign to it.
std::function<Environment()>& appEnvironmentMaker()
{
    static std::function<Environment()> make;
    return make;
}

} // namespace

Environment Environment::app()
{
    const std::function<Environment()>& make = appEnvironmentMaker();
    // Ends the process, so `installApp` must have run before the first call. The maker is called
    // anew for each request.
    if (!make)
        qFatal("KeepArchives::Environment::app() is used before anything installed how to make it (shell/compose/)");
    return make();
}

void Environment::installApp(std::function<Environment()> make)
{
    appEnvironmentMaker() = std::move(make);
}

QString Environment::temporaryRoot() const
{
    return temporaryFolder.isEmpty() ? TarvelKit::temporaryFolder() : temporaryFolder;
}

// Deletes the folder that holds `copy`, not just `copy`. With root "/tmp" and a copy at
// "/tmp/<prefix>ab/Cat", "/tmp/<prefix>ab" goes. That folder must start with the prefix, have
// something after it, lie directly in the root and be no link; otherwise nothing is touched and
// the answer is false.
bool removeWorkFolder(const QString& copy, const QString& temporaryFolder)
{
    const QString root = temporaryFolder.isEmpty() ? TarvelKit::temporaryFolder() : temporaryFolder;
    if (copy.isEmpty() || root.isEmpty())
        return false;
    const QFileInfo parent(QFileInfo(QDir::cleanPath(QDir(copy).absolutePath())).path());
    if (!parent.fileName().startsWith(workPrefix) || parent.fileName() == workPrefix)
        return false;
    const QString holder = QDir::cleanPath(parent.path());
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    // The canonical comparison accepts a root reached through a symbolic link. The emptiness test
    // matters because paths that do not exist both resolve to an empty string and would compare
    // equal.
    const bool inRoot = holder == cleanRoot
                        || (!QFileInfo(holder).canonicalFilePath().isEmpty()
                            && QFileInfo(holder).canonicalFilePath() == QFileInfo(cleanRoot).canonicalFilePath());
    if (!inRoot || parent.isSymLink() || !parent.exists())
        return false;
    removeQuietly(parent.filePath());
    return !QFileInfo::exists(parent.filePath());
}

void moveFile(const QString& from, const QString& to)
{
    try {
        moveWithoutReplacing(from, to);
        return;
    } catch (const FileError& error) {
        // A rename cannot cross file systems and reports `EXDEV`; only then is the file copied and
        // its source deleted. Other errors go to the caller.
        if (error.errorNumber() != EXDEV)
            throw;
    }
    copyFileExclusively(from, to);
    // When the source cannot be deleted, the new copy is taken back, so a failed move does not
    // leave the file in both places.
    if (::unlink(native(from).constData()) != 0) {
        const int error = errno;
        ::unlink(native(to).constData());
        throw FileError(QStringLiteral("move"), from, error);
    }
}

QString temporaryCopy(const QString& packageFolder, const QString& temporaryFolder)
{
    const QString root = temporaryFolder.isEmpty() ? TarvelKit::temporaryFolder() : temporaryFolder;
    makeFolder(root);
    const QString work = makeWorkFolder(root, workPrefix);
    // The copy keeps the package folder's own name, which becomes the top entry of the zip. The
    // caller owns the work folder and ends it through `removeWorkFolder`, `zipFolder` or
    // `makeVisitorArchive`.
    const QString copy = work + u'/' + QFileInfo(QDir::cleanPath(packageFolder)).fileName();
    try {
        copyTree(packageFolder, copy);
    } catch (...) {
        removeQuietly(work);
        throw;
    }
    return copy;
}

QString keepCopy(const ObjectPackage& package, const Environment& environment)
{
    const QString temporary = environment.temporaryRoot();
    const QString copy = temporaryCopy(package.root(), temporary);
    // The copy holds the same manifest: manifest paths are joined inside the copy.
    const ObjectPackage kept(copy, package.manifest);
    removeInPackage(kept, GenerationFiles::photo);
    removeInPackage(kept, GenerationFiles::secondPhoto);

    const auto& clips = package.manifest.look.clips;
    // An adopted pet's sheets are all dropped from the copy, since a restore takes them from the
    // sample pet. The manifest still lists the clips.
    if (isAdopted(package)) {
        for (const auto& [name, clip] : clips)
            removeInPackage(kept, clip.sheet);
        return copy;
    }

    const auto profile = readProfile(environment);
    const auto folderName = package.manifest.id.safeFolderName();
    // Without a profile, a videos folder or a safe folder name no video can be matched to a move,
    // so the copy keeps its full sheets.
    if (!profile || environment.videosFolder.isEmpty() || !folderName)
        return copy;

    try {
        for (const auto& move : profile->moves) {
            const auto names = clipNames(move);
            // A move is reduced to its video only when the pet has all of its clips. If a move has
            // two clips and the pet only one, the move is skipped and that sheet stays.
            const bool complete = std::all_of(names.begin(), names.end(),
                                              [&](const QString& name) { return clips.contains(name); });
            if (!complete)
                continue;
            const QString video = environment.videosFolder + u'/' + GenerationFiles::keptVideo(*folderName, move.name);
            if (!isRegularFile(video))
                continue;
            makeFolder(copy + u'/' + GenerationFiles::backupVideosFolder);
            copyFileExclusively(video, copy + u'/' + GenerationFiles::backupVideo(move.name));
            // Sheets go only after the video that can remake them is in the copy. The manifest is
            // left as it is, which tells a restore which clips to cut again.
            for (const QString& name : names)
                removeInPackage(kept, clips.at(name).sheet);
        }
    } catch (...) {
        removeWorkFolder(copy, temporary);
        throw;
    }
    return copy;
}

void zipFolder(const QString& folder, const QString& archive, const QString& temporaryFolder)
{
    WorkFolderGuard guard(folder, temporaryFolder);
    writeArchive(folder, archive);
}

// Changes `folder` in place and removes its work folder at the end, so it must be given a
// temporary copy, and `archive` must lie outside that work folder. Answers false, with no archive
// written, when the reduced pet does not validate.
bool makeVisitorArchive(const QString& folder, const QString& archive, const QString& temporaryFolder)
{
    WorkFolderGuard guard(folder, temporaryFolder);
    removeQuietly(QDir::cleanPath(folder) + QStringLiteral("/source"));

    ObjectPackage package = ObjectPackage::load(folder);
    Look& look = package.manifest.look;
    static const std::set<QString> walking{QStringLiteral("walk"), QStringLiteral("walk-start"),
                                           QStringLiteral("walk-stop")};
    for (auto it = look.clips.begin(); it != look.clips.end();) {
        if (walking.contains(it->first)) {
            ++it;
            continue;
        }
        removeInPackage(package, it->second.sheet);
        it = look.clips.erase(it);
    }
    // Poses are thinned out only when there is a "stand" to keep; a pet without one keeps them
    // all.
    if (look.poses.contains(QStringLiteral("stand"))) {
        for (auto it = look.poses.begin(); it != look.poses.end();) {
            if (it->first == QLatin1String("stand")) {
                ++it;
                continue;
            }
            // A pose may share its picture with `still`, which the visitor still needs, so that
            // file stays though the pose entry goes.
            if (it->second != look.still)
                removeInPackage(package, it->second);
            it = look.poses.erase(it);
        }
    }
    package.manifest.interaction = Interaction();
    package.manifest.actions.clear();
    package.manifest.tags.push_back(QStringLiteral("visitor"));
    package.save();

    if (!errors(package.validate()).empty())
        return false;
    writeArchive(folder, archive);
    return true;
}

ObjectPackage loadRestoredPackage(const QString& folder)
{
    ObjectPackage package = ObjectPackage::load(folder);
    checkRestored(package);
    return package;
}

// The parameters are taken by value because the coroutine may be suspended while cutting, and
// references could outlive what they point to. The package is loaded and checked again here, so
// this does not rely on an earlier `loadRestoredPackage`.
QCoro::Task<> completeRestoredPackage(QString folder, QString videosAside, Environment environment)
{
    ObjectPackage package = ObjectPackage::load(folder);
    const std::set<QString> files = checkRestored(package);

    std::set<QString> missing;
    for (const auto& [name, clip] : package.manifest.look.clips)
        if (!files.contains(clip.sheet))
            missing.insert(name);

    if (!missing.empty()) {
        std::optional<ObjectPackage> sample;
        // An adopted pet for which no sample is available falls through to the cutting below.
        if (isAdopted(package) && environment.samplePet)
            sample = environment.samplePet();
        if (sample) {
            for (const QString& name : missing) {
                const QString sheet = package.manifest.look.clips.at(name).sheet;
                // The sheet is looked up in the sample under the same relative path the restored
                // manifest names; if either side gives no path, the restore fails.
                const auto from = sample->url(sheet);
                const auto to = package.url(sheet);
                if (!from || !to)
                    throw FileError(QStringLiteral("copy"), sheet, ENOENT);
                makeFolder(QFileInfo(*to).path());
                // `copyFileExclusively` refuses an existing target.
                removeQuietly(*to);
                copyFileExclusively(*from, *to);
            }
        } else {
            const auto canvas = readCanvas(package);
            const auto profile = canvas ? readProfile(environment) : std::nullopt;
            if (canvas && profile) {
                for (const auto& move : profile->moves) {
                    const auto names = clipNames(move);
                    // One missing clip is enough to cut the whole move again, so sheets of that
                    // move that were present are rewritten along with their clip entries.
                    const bool wanted = std::any_of(names.begin(), names.end(),
                                                    [&](const QString& name) { return missing.contains(name); });
                    if (!wanted || !hasNamedEnds(move) || !environment.cut)
                        continue;
                    const auto video = package.url(GenerationFiles::backupVideo(move.name));
                    // A move without its video is passed over without an error, and its clips stay
                    // missing.
                    if (!video || !isRegularFile(*video))
                        continue;
                    // A snapshot taken per move, so each cut sees the clips that earlier moves
                    // have already put into the manifest.
                    const ObjectPackage current = package;
                    QCoro::Task<std::vector<MoveCut::Made>> cutting = environment.cut(move, *video, *canvas, current, true);
                    const std::vector<MoveCut::Made> made = co_await cutting;
                    for (const MoveCut::Made& one : made) {
                        // The cutter's sheet path is checked like one from the archive before
                        // anything is written to it.
                        const auto sheet = package.url(one.clip.sheet);
                        if (!sheet)
                            throw PackageError::unsafeArchive();
                        makeFolder(QFileInfo(*sheet).path());
                        writeFileAtomically(*sheet, one.sheet);
                        package.manifest.look.clips.insert_or_assign(one.name, one.clip);
                    }
                }
                package.save();
            }
        }
    }

    // The videos leave the package before it is installed; they are handed to the pet forge only
    // once the install succeeded (handOverVideos). Only the videos of the profile's moves are kept,
    // each under its own move's name: a file of any other name in a downloaded archive never
    // replaces a kept video.
    const auto videos = package.url(GenerationFiles::backupVideosFolder);
    if (!videos)
        co_return;
    QSet<QString> moveVideos;
    if (const auto profile = readProfile(environment))
        for (const auto& move : profile->moves)
            moveVideos.insert(move.name + QStringLiteral(".mp4"));
    QFileInfoList kept;
    // Links are left out of the listing, so one in a downloaded archive is not carried into the
    // videos folder.
    for (const QFileInfo& file : QDir(*videos).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        if (moveVideos.contains(file.fileName()))
            kept.push_back(file);
    if (!kept.isEmpty()) {
        makeFolder(videosAside);
        for (const QFileInfo& file : kept) {
            const QString destination = videosAside + u'/' + file.fileName();
            removeQuietly(destination);
            moveFile(file.filePath(), destination);
        }
    }
    // Whatever was not set aside goes with the folder, so the installed package does not carry the
    // videos.
    removeQuietly(*videos);
}

// Call it only after the install succeeded, since it replaces kept videos of the same name. Other
// videos in the pet's folder stay, and an empty or absent `videosAside` changes nothing.
void handOverVideos(const QString& videosAside, const ObjectID& id, const Environment& environment)
{
    const std::optional<QString> folderName = id.safeFolderName();
    if (environment.videosFolder.isEmpty() || !folderName)
        return;
    const QFileInfoList kept = QDir(videosAside).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    if (kept.isEmpty())
        return;
    const QString target = environment.videosFolder + u'/' + *folderName;
    makeFolder(target);
    for (const QFileInfo& file : kept) {
        const QString destination = target + u'/' + file.fileName();
        removeQuietly(destination);
        moveFile(file.filePath(), destination);
    }
}

} // namespace KeepArchives
