// Bringing the pets cut by an older version of move cutting up to date, once per pet: the forge's
// start-up upkeep runs `recutOlderMoves` before it refits the box heights. Nothing here asks the
// generation service for anything; the pets are rebuilt from what their packages and the kept
// videos already hold.
//
// A pet counts as up to date when its "source/cut-version" holds exactly the current version
// (no line end). Every other pet is dealt with and then stamped, whatever came of its steps, so a
// step that fails is logged once and not tried again at the next start. A pet with a running
// training task, or whose look is being drawn again (the redraw then teaches the new look its
// moves), is skipped and left unstamped; the migration binds no job token, so the forge's token
// checks let its replacements through. Every write, the stamp included, is the app's upkeep and
// passes the Shelf's door as such.
//
// Main thread; the pictures it reads (plates, sheets, kept videos) are read on workers, and it
// suspends meanwhile.

#include "PetForge.h"

#include "base/ErrorText.h"

#include "cloud/CloudPet.h"
#include "DemoGenerator.h"
#include "GenerationFiles.h"
#include "MoveCut.h"
#include "PetCanvas.h"
#include "base/AppLog.h"
#include "base/OffThread.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "pictures/Bitmap.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <Error.h>
#include <Files.h>
#include <JSONCoding.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QPointer>
#include <map>

using namespace TarvelKit;

namespace {

// Whether the package's folder is stamped with the current cut version.
bool isStamped(const ObjectPackage& package)
{
    try {
        return readFileWithin(package.root() + u'/' + GenerationFiles::cutVersion) == GenerationFiles::currentCutVersion;
    } catch (...) {
        return false;
    }
}

// Stamps the package folder; every error is ignored. The write of the Shelf's door.
void stamp(const QString& root)
{
    const QString path = root + u'/' + GenerationFiles::cutVersion;
    QDir().mkpath(QFileInfo(path).path());
    try {
        writeFileAtomically(path, GenerationFiles::currentCutVersion);
    } catch (...) {
        // A pet left unstamped is simply dealt with again at the next start.
    }
}

// Copies a file or a folder tree from `from` to `to` (which does not exist); FileError when
// `from` is neither or the copy fails.
void copyItem(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (source.isDir() && !source.isSymLink()) {
        copyTree(from, to);
        return;
    }
    if (!source.isFile())
        throw FileError(QStringLiteral("copy"), from, ENOENT);
    if (!QFile::copy(from, to))
        throw FileError(QStringLiteral("copy"), from, EIO);
}

// Whether anything (a link included) is at the path.
bool holds(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether the file at `path` holds exactly `bytes`; false when it cannot be read or is larger.
bool holdsBytes(const std::optional<QString>& path, const QByteArray& bytes)
{
    if (!path)
        return false;
    QFile file(*path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.read(bytes.size() + 1) == bytes;
}

// The grounded poses whose pictures differ from what the package already holds: a pet grounded
// before on the same canvas gets nothing written again. The base pose's still is also the look's.
std::vector<PetForge::GroundedPose> changedPoses(const ObjectPackage& package,
                                                 std::vector<PetForge::GroundedPose> poses, const QString& base)
{
    std::erase_if(poses, [&](const PetForge::GroundedPose& pose) {
        const auto path = package.manifest.look.poses.find(pose.name);
        if (path == package.manifest.look.poses.end())
            return true; // groundPoses passes it by too
        return holdsBytes(package.url(GenerationFiles::canvasPicture(pose.name)), pose.placed)
               && holdsBytes(package.url(path->second), pose.still)
               && (pose.name != base || holdsBytes(package.url(package.manifest.look.still), pose.still));
    });
    return poses;
}

// Where the move's kept video would be; none when the pet's id gives no safe folder.
std::optional<QString> keptVideo(const PetForge& forge, const ObjectID& pet, const QString& move)
{
    const std::optional<QString> folder = pet.safeFolderName();
    if (!folder)
        return std::nullopt;
    return forge.videosFolder() + u'/' + GenerationFiles::keptVideo(*folder, move);
}

} // namespace

QCoro::Task<> PetForge::recutOlderMoves()
{
    QPointer<PetForge> self(this);
    GenerationProfile profile;
    try {
        profile = generationProfile();
    } catch (...) {
        co_return;
    }
    const std::optional<ObjectPackage> official = demoCatPackage();

    const std::vector<ObjectPackage> packages = m_shelf.userTemplates();
    for (const ObjectPackage& package : packages) {
        if (!package.manifest.hasTag(QStringLiteral("pet")))
            continue;
        const ObjectID pet = package.manifest.id;
        // A pet in training, or whose look is being drawn again, is taken up at a later start: its
        // moves are cut against the canvas its job or its new look brings.
        if (m_tasks.count(pet) || m_redrawing.count(pet))
            continue;
        if (isStamped(package))
            continue;
        const QString petText = pet.description();
        // While its moves are cut again the pet is not taught or redrawn: either would mix clips
        // cut against its old canvas into its new work.
        m_recutting = pet;
        const auto recutDone = qScopeGuard([this, self, pet] {
            if (!self)
                return;
            m_recutting.reset();
            readyAgain(pet);
        });

        const std::optional<CloudPet> cloud = CloudPet::read(package);
        if (cloud && cloud->adoptedFrom) {
            if (official) {
                try {
                    takeOfficialLook(pet, *official);
                } catch (...) {
                    qCCritical(appLog, "%s could not take the official look: %s", qUtf8Printable(petText),
                               qUtf8Printable(errorDescription(std::current_exception())));
                }
            }
        } else {
            // Grounding the poses again on the pet's canvas.
            if (const std::optional<ObjectPackage> current = m_shelf.templateFor(pet)) {
                std::optional<PetCanvas> canvas;
                if (const std::optional<QString> record = current->url(GenerationFiles::canvasRecord)) {
                    try {
                        canvas = decodeJSON<PetCanvas>(readFileWithin(*record));
                    } catch (...) {
                        // No record, no grounding; the moves are still cut.
                    }
                }
                if (canvas) {
                    // The plates are read on a worker; only the writing is left for the replacement.
                    QCoro::Task<std::vector<GroundedPose>> grounding =
                        offThread([package = *current, placed = *canvas, base = profile.basePose.id] {
                            return changedPoses(package, groundedPoses(package, placed), base);
                        });
                    const std::vector<GroundedPose> poses = co_await std::move(grounding);
                    if (!self)
                        co_return;
                    const std::optional<ObjectPackage> latest = m_shelf.templateFor(pet);
                    try {
                        if (latest && !poses.empty())
                            replacePackage(
                                *latest, std::nullopt,
                                [&poses, &profile](ObjectPackage& staged) { groundPoses(staged, poses, profile); },
                                JobContext{}, PackageWriter::upkeep);
                    } catch (...) {
                        qCCritical(appLog, "%s poses could not be grounded again: %s", qUtf8Printable(petText),
                                   qUtf8Printable(errorDescription(std::current_exception())));
                    }
                }
            }

            // Cutting every learned move again.
            for (const GenerationProfile::MoveSpec& move : profile.moves) {
                bool learned = true;
                for (const GenerationProfile::MoveSpec::ClipEntry& clip : move.clips())
                    learned = learned && package.manifest.look.clips.count(clip.name);
                if (!learned)
                    continue;

                const std::optional<QString> video = keptVideo(*this, pet, move.name);
                if (video && QFileInfo(*video).isFile()) {
                    std::exception_ptr failure;
                    try {
                        QCoro::Task<> install =
                            installMove(move, *video, pet, true, std::nullopt, JobContext{}, PackageWriter::upkeep);
                        co_await std::move(install);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!self)
                        co_return;
                    if (failure)
                        qCCritical(appLog, "%s %s could not be cut again: %s", qUtf8Printable(petText),
                                   qUtf8Printable(move.name), qUtf8Printable(errorDescription(failure)));
                    else
                        qCInfo(appLog, "%s %s cut again", qUtf8Printable(petText), qUtf8Printable(move.name));
                    continue;
                }
                if (move.kind != GenerationProfile::MoveSpec::Kind::gait)
                    continue;

                // A walk without its video: only the advance of its start and stop clips is worked
                // out again from their sheets.
                const std::optional<ObjectPackage> current = m_shelf.templateFor(pet);
                if (!current)
                    continue;
                // Their sheets are read on a worker.
                QCoro::Task<std::map<QString, std::vector<double>>> measuring =
                    offThread([package = *current, walk = move.name] {
                        std::map<QString, std::vector<double>> advances;
                        for (const auto& [name, rising] : {std::pair{walk + QStringLiteral("-start"), true},
                                                           std::pair{walk + QStringLiteral("-stop"), false}}) {
                            const auto clip = package.manifest.look.clips.find(name);
                            if (clip == package.manifest.look.clips.end())
                                continue;
                            const std::optional<std::vector<double>> quiet =
                                MoveCut::quietAdvance(clip->second, package, rising);
                            if (quiet && (!clip->second.advance || *clip->second.advance != *quiet))
                                advances[name] = *quiet;
                        }
                        return advances;
                    });
                const std::map<QString, std::vector<double>> advances = co_await std::move(measuring);
                if (!self)
                    co_return;
                if (advances.empty())
                    continue;
                // The manifest is encoded and compared on a worker, and written only when it changed.
                const std::optional<ObjectPackage> latest = m_shelf.templateFor(pet);
                if (!latest)
                    continue;
                ObjectPackage changed = *latest;
                for (const auto& [name, advance] : advances)
                    if (auto clip = changed.manifest.look.clips.find(name); clip != changed.manifest.look.clips.end())
                        clip->second.advance = advance;
                QCoro::Task<bool> writing = upkeepManifest(*latest, std::move(changed));
                const bool written = co_await std::move(writing);
                if (!self)
                    co_return;
                if (!written)
                    continue;
                if (m_environment.lives)
                    m_environment.lives->removeAll(pet);
            }
        }

        try {
            m_shelf.changePackage(
                pet, [](ObjectPackage& current) { stamp(current.root()); }, PackageWriter::upkeep);
        } catch (...) {
            // As an unwritten stamp: the pet is dealt with again at the next start.
        }
    }
}

void PetForge::takeOfficialLook(const ObjectID& pet, const ObjectPackage& official)
{
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        return;
    const auto edit = [&official](ObjectPackage& staged) {
        for (const QString& item : GenerationFiles::lookItems()) {
            const QString target = staged.root() + u'/' + item;
            if (holds(target))
                removeTree(target);
            const QString parent = QFileInfo(target).path();
            if (!QDir().mkpath(parent))
                throw FileError(QStringLiteral("create the folder"), parent, EIO);
            copyItem(official.root() + u'/' + item, target);
        }
        staged.manifest.size = official.manifest.size;
        staged.manifest.look = official.manifest.look;
    };
    replacePackage(*package, std::nullopt, edit, JobContext{}, PackageWriter::upkeep);
}

std::vector<PetForge::GroundedPose> PetForge::groundedPoses(const ObjectPackage& package, const PetCanvas& canvas)
{
    std::vector<GroundedPose> grounded;
    for (const auto& [name, path] : package.manifest.look.poses) {
        const std::optional<QString> plateFile = package.url(GenerationFiles::plate(name));
        if (!plateFile)
            continue;
        // Raster::read answers null for a missing, oversized or undecodable picture.
        const QImage plate = Raster::read(*plateFile);
        if (plate.isNull())
            continue;
        if (!Bitmap::from(aspectFit(plate, PetCanvas::boxWidth, PetCanvas::boxHeight)))
            continue;
        const QImage placed = canvasPicture(plate, canvas.ground);
        if (placed.isNull())
            continue;
        const QImage still = canvas.crop(placed, PetCanvas::stillHeight);
        if (still.isNull())
            continue;
        grounded.push_back(GroundedPose{name, Raster::pngData(placed), Raster::pngData(still)});
    }
    return grounded;
}

void PetForge::groundPoses(ObjectPackage& staged, const std::vector<GroundedPose>& poses,
                           const GenerationProfile& profile)
{
    const auto write = [](const QString& path, const QByteArray& png) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("create folder"), folder, EIO);
        writeFileAtomically(path, png);
    };
    const QString base = profile.basePose.id;
    for (const GroundedPose& pose : poses) {
        const auto path = staged.manifest.look.poses.find(pose.name);
        if (path == staged.manifest.look.poses.end())
            continue;
        const std::optional<QString> stillFile = staged.url(path->second);
        if (!stillFile)
            throw RasterError(RasterError::Kind::unreadable);
        write(staged.root() + u'/' + GenerationFiles::canvasPicture(pose.name), pose.placed);
        write(*stillFile, pose.still);
        if (pose.name == base) {
            const std::optional<QString> lookStill = staged.url(staged.manifest.look.still);
            if (!lookStill)
                throw RasterError(RasterError::Kind::unreadable);
            write(*lookStill, pose.still);
        }
    }
}
