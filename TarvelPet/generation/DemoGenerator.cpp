/*
 * Makes pets, poses and moves out of one ready-made cat package, with timed waits in place of real
 * work. Drawing a look writes a new package folder; learning a pose or a move waits, finds the pet
 * on the shelf, then edits the staged package that PetForge::replacePackage passes in. A move is
 * learned in two halves: readDemoClips gathers on a worker what is slow, and installDemoClips only
 * writes. The cat package sits in one mutex-guarded state that the steps share. The photo and copy
 * helpers are free functions that need no generator.
 */
#include "DemoGenerator.h"

#include "GenerationFiles.h"
#include "GenerationResources.h"
#include "PetForge.h"
#include "base/OffThread.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Crypto.h>
#include <Files.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

using namespace TarvelKit;

// MARK: - Phases

std::optional<PetGenerationPhase> petGenerationPhase(int raw)
{
    // A negative value has to be refused before the cast to size_t, which would turn it into a
    // huge index. The upper bound comes from the list itself, so a raw value equal to its size is
    // refused too.
    if (raw < 0 || raw >= int(allPetGenerationPhases.size()))
        return std::nullopt;
    return allPetGenerationPhases[size_t(raw)];
}

QString petGenerationPhaseTitle(PetGenerationPhase phase)
{
    switch (phase) {
    case PetGenerationPhase::preparing:
        return QCoreApplication::translate("PetGenerationPhase", "Preparing its photos");
    case PetGenerationPhase::generating:
        return QCoreApplication::translate("PetGenerationPhase", "Drawing its look");
    case PetGenerationPhase::downloading:
        return QCoreApplication::translate("PetGenerationPhase", "Downloading its picture");
    case PetGenerationPhase::processing:
        return QCoreApplication::translate("PetGenerationPhase", "Preparing its look for the Tarvel");
    case PetGenerationPhase::installing:
        return QCoreApplication::translate("PetGenerationPhase", "Bringing it to your Tarvel");
    }
    // Reached only by a value that has no case above. The switch has no default, so a compiler
    // that checks enum switches can point out a phase added without a title.
    return {};
}

// MARK: - The demo package

namespace {

// The flag and the pointer together tell three states apart: not tried yet, tried and absent
// (loaded with a null package), and present. The functions below touch the fields only while
// holding the lock.
struct DemoCatState {
    std::mutex lock;
    std::optional<QString> folder;                  // set by useDemoCatFolder; else demoCatFolder()
    bool loaded = false;                            // tried once already
    std::shared_ptr<const ObjectPackage> package;   // null: absent
};

DemoCatState& demoCatState()
{
    // Allocated once and never deleted, so no destructor runs at exit while another thread may
    // still hold the lock. The language makes the first initialization of a local static
    // thread-safe.
    static DemoCatState* state = new DemoCatState;
    return *state;
}

// Being noreturn, it lets callers dereference an optional right after the check that calls it.
[[noreturn]] void unreadable() { throw RasterError(RasterError::Kind::unreadable); }

} // namespace

std::optional<ObjectPackage> demoCatPackage()
{
    DemoCatState& state = demoCatState();
    // Held through the load as well, so a second caller arriving meanwhile waits for the result
    // instead of loading again.
    std::lock_guard guard(state.lock);
    if (!state.loaded) {
        // Set before the load, so that a load that throws still counts as the one attempt. Only
        // useDemoCatFolder clears it.
        state.loaded = true;
        try {
            state.package = std::make_shared<const ObjectPackage>(
                ObjectPackage::load(state.folder.value_or(demoCatFolder())));
        } catch (const std::exception&) {
            state.package.reset();
        }
    }
    if (!state.package)
        return std::nullopt;
    // Copied while the guard is still held; the caller's package therefore outlives a later reset
    // of the shared one.
    return *state.package;
}

void useDemoCatFolder(std::optional<QString> folder)
{
    DemoCatState& state = demoCatState();
    std::lock_guard guard(state.lock);
    state.folder = std::move(folder);
    // Clearing the flag is what makes the next demoCatPackage() load again. Packages already
    // handed out are copies and stay as they were.
    state.loaded = false;
    state.package.reset();
}

// MARK: - Source photos

QStringList sourcePhotos(const ObjectPackage& package)
{
    QStringList found;
    for (const QString& relative : {GenerationFiles::photo, GenerationFiles::secondPhoto}) {
        const std::optional<QString> path = package.url(relative);
        // A path the package refuses and a path without a regular file are skipped alike. A
        // package holding only the second photo gives a list of one, so a position in the list
        // does not tell which photo it is.
        if (path && QFileInfo(*path).isFile())
            found << *path;
    }
    return found;
}

QList<QImage> keepSourcePhotos(const QStringList& photos, const QString& folder)
{
    static constexpr int longestSide = 1024;
    const QStringList places{GenerationFiles::photo, GenerationFiles::secondPhoto};
    // Every photo is read first, so that a bad one leaves nothing written.
    QList<QImage> images;
    // A third photo is never opened, so it cannot fail the call either; mid() stops at the end of
    // a shorter list.
    for (const QString& photo : photos.mid(0, places.size()))
        images << Raster::downscaled(Raster::image(photo), longestSide);
    // Places go by position: the first image to the first name, the second to the second. With a
    // single photo, a file already at the second place is left alone.
    for (qsizetype i = 0; i < images.size(); ++i)
        Raster::writePNG(images[i], folder + u'/' + places[i]);
    return images;
}

void copyReplacing(const QString& source, const QString& destination)
{
    namespace fs = std::filesystem;
    // The source must be another file than the destination, because the destination is removed
    // before the source is read.
    const QString parent = QFileInfo(destination).path();
    std::error_code ec;
    // With the error_code overload a folder that already exists is no error, so this can run for
    // every copy.
    fs::create_directories(fs::path(QFile::encodeName(parent).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("create the folder"), parent, ec.value());
    try {
        removeTree(destination);
    } catch (const std::exception&) {
        // The copy below reports what is still in the way.
    }
    // With copy_options::none an existing destination is an error, so a removal that failed above
    // surfaces here as a FileError naming the source.
    fs::copy_file(fs::path(QFile::encodeName(source).toStdString()),
                  fs::path(QFile::encodeName(destination).toStdString()), fs::copy_options::none, ec);
    if (ec)
        throw FileError(QStringLiteral("copy"), source, ec.value());
}

// MARK: - The generator

DemoGenerator::DemoGenerator(PetForge& forge) : m_forge(forge) {}

Recognition DemoGenerator::catRecognition()
{
    Recognition cat;
    // Left untranslated, unlike the breed and the looks: drawLook writes a card's species into the
    // manifest as a tag.
    cat.species = QStringLiteral("cat");
    cat.breed = QCoreApplication::translate("DemoGenerator", "Domestic Shorthair");
    cat.looks = {QCoreApplication::translate("DemoGenerator", "Black and white"),
                 QCoreApplication::translate("DemoGenerator", "White chin"),
                 QCoreApplication::translate("DemoGenerator", "Yellow eyes"),
                 QCoreApplication::translate("DemoGenerator", "Short hair")};
    cat.noAnimal = false;
    return cat;
}

double DemoGenerator::randomSeconds(double low, double high)
{
    // generateDouble() gives a value from 0 up to but not including 1. For 2 to 4 seconds, a draw
    // of 0.25 gives 2 + 2 × 0.25 = 2.5.
    return low + (high - low) * QRandomGenerator::global()->generateDouble();
}

QCoro::Task<> DemoGenerator::wait(double seconds, std::stop_token stop) const
{
    // The token is a by-value parameter, so the coroutine keeps its own copy across the suspension
    // and can still ask it afterwards.
    QCoro::Task<> sleeping = m_forge.sleep(seconds, stop);
    co_await std::move(sleeping);
    // A sleeper that returns as it was stopped still ends the wait with the cancellation.
    if (stop.stop_requested())
        throw CancellationError();
}

QCoro::Task<Recognition> DemoGenerator::recognize(QStringList photos, std::stop_token stop)
{
    Q_UNUSED(photos);
    try {
        QCoro::Task<> waiting = wait(2.0, stop);
        co_await std::move(waiting);
    } catch (...) {
        // Recognition never fails; a stop only cuts the wait short.
    }
    co_return catRecognition();
}

QCoro::Task<PetDraft> DemoGenerator::drawLook(LookRequest request)
{
    if (request.progress)
        request.progress(PetGenerationPhase::generating);
    // The wait comes before a folder is chosen, so a stop here leaves nothing on disk to remove.
    // The token is not consulted again in this method: once the wait is over, the drawing goes on
    // to its end or to a failure.
    QCoro::Task<> waiting = wait(6.0, request.stop);
    co_await std::move(waiting);
    if (request.progress)
        request.progress(PetGenerationPhase::processing);

    const std::optional<ObjectPackage> demo = demoCatPackage();
    if (!demo)
        unreadable();
    const std::optional<QString> demoStill = demo->url(demo->manifest.look.still);
    if (!demoStill)
        unreadable();

    // A kept draft goes into a fixed subfolder of the caller's folder. Otherwise a new UUID in the
    // name keeps two drafts from sharing a folder.
    const QString folder = request.keepingIn
                               ? *request.keepingIn + QStringLiteral("/package")
                               : temporaryFolder() + QStringLiteral("/tarvel-draft-") + newUUIDText();
    try {
        const QString basePose = request.profile.basePose.id;
        // The pictures, the user's photos among them, are decoded and written on a worker.
        QCoro::Task<QImage> writing = offThread([demoStill = *demoStill, photos = request.photos, folder, basePose] {
            const QImage still = Raster::image(demoStill);
            // The demo's still serves twice, as the package's still and as the picture of the base
            // pose, so the new pet has both from the start.
            Raster::writePNG(still, folder + u'/' + GenerationFiles::still);
            Raster::writePNG(still, folder + u'/' + GenerationFiles::posePicture(basePose));
            keepSourcePhotos(photos, folder);
            return still;
        });
        const QImage still = co_await std::move(writing);

        const LocalizedText name{{QStringLiteral("zh-Hans"), request.name}, {QStringLiteral("en"), request.name}};
        // Height and foot are taken from the demo's manifest because the picture is the demo's
        // too; they have to describe the same drawing.
        ObjectManifest manifest = ObjectManifest::pet(ObjectID::forNewPet(request.name), name, basePose,
                                                      demo->manifest.size.height, demo->manifest.size.foot);
        const std::optional<QString>& species = request.card.species;
        // A missing species and an empty one both become "cat", so no empty tag gets into the
        // manifest.
        manifest.tags.push_back(species && !species->isEmpty() ? *species : QStringLiteral("cat"));
        manifest.tags.push_back(QStringLiteral("demo"));
        // Saved after the pictures have been written, so a failure among them ends the drawing
        // before this call saves a manifest that names them.
        ObjectPackage(folder, manifest).save();
        co_return PetDraft{folder, manifest, still};
    } catch (...) {
        // Only the temporary folder made here is removed. A folder given through keepingIn belongs
        // to the caller and keeps whatever was written before the failure.
        if (!request.keepingIn) {
            try {
                removeTree(folder);
            } catch (const std::exception&) {
                // A leftover temporary folder is harmless; the drawing's own failure matters.
            }
        }
        // The inner handler has ended by now, so this rethrows the drawing's own exception, not
        // one from the removal.
        throw;
    }
}

QCoro::Task<> DemoGenerator::openTraining(QStringList, ObjectID, Look, GenerationProfile, JobContext)
{
    co_return;
}

QCoro::Task<> DemoGenerator::closeTraining(ObjectID, bool)
{
    co_return;
}

QCoro::Task<> DemoGenerator::learnPose(QString name, ObjectID pet, GenerationProfile profile, JobContext context)
{
    Q_UNUSED(profile);
    QCoro::Task<> waiting = wait(randomSeconds(2, 4), context.stop);
    co_await std::move(waiting);

    // Looked up after the wait, so the pet is taken as it is now. No co_await follows before the
    // replacement, so on the main thread no other work comes between the two.
    const std::optional<ObjectPackage> package = m_forge.shelf().templateFor(pet);
    if (!package)
        unreadable();
    const std::optional<ObjectPackage> demo = demoCatPackage();
    if (!demo)
        unreadable();
    const Look& demoLook = demo->manifest.look;
    // Starts as the last resort and is overridden by a better match. If "sit" is asked for and the
    // demo has only "stand", the "stand" picture is copied but filed under "sit".
    QString picture = demoLook.still;
    if (auto pose = demoLook.poses.find(name); pose != demoLook.poses.end())
        picture = pose->second;
    else if (auto stand = demoLook.poses.find(QStringLiteral("stand")); stand != demoLook.poses.end())
        picture = stand->second;
    const std::optional<QString> source = demo->url(picture);
    if (!source)
        unreadable();

    m_forge.checkToken(pet, context);
    const QString relative = GenerationFiles::posePicture(name);
    const QString from = *source;
    // The edit refers to locals of this coroutine, so it has to run before replacePackage returns.
    m_forge.replacePackage(
        *package, std::nullopt,
        [&](ObjectPackage& staged) {
            const std::optional<QString> destination = staged.url(relative);
            if (!destination)
                unreadable();
            copyReplacing(from, *destination);
            // Entered after the copy, so a copy that throws leaves no pose pointing at a picture
            // that was not written.
            staged.manifest.look.poses[name] = relative;
        },
        context, PackageWriter::person);
}

QCoro::Task<> DemoGenerator::learnMove(QString name, ObjectID pet, GenerationProfile profile, JobContext context)
{
    QCoro::Task<> waiting = wait(randomSeconds(3, 8), context.stop);
    co_await std::move(waiting);

    // Looked up after the wait, so an unknown move is reported only once the wait is over.
    const std::optional<GenerationProfile::MoveSpec> move = profile.move(name);
    if (!move)
        unreadable();
    const std::optional<ObjectPackage> package = m_forge.shelf().templateFor(pet);
    if (!package)
        unreadable();
    const std::optional<ObjectPackage> demo = demoCatPackage();
    if (!demo)
        unreadable();

    // Checked before the reading to spare the worker a job that may no longer go ahead, and again
    // after it, since other main-thread work can run during the co_await.
    m_forge.checkToken(pet, context);
    // The pet's pictures are read and measured on a worker; the replacement only writes them.
    QCoro::Task<std::vector<DemoClip>> reading =
        offThread([package = *package, spec = *move, demo = *demo] { return readDemoClips(package, spec, demo); });
    const std::vector<DemoClip> clips = co_await std::move(reading);
    m_forge.checkToken(pet, context);
    // The pet as it is now: another change may have been made while the clips were read.
    const std::optional<ObjectPackage> current = m_forge.shelf().templateFor(pet);
    // The clips were read from the earlier package but are installed into this one, so changes
    // made to the pet during the reading are kept.
    if (!current)
        unreadable();
    m_forge.replacePackage(
        *current, std::nullopt, [&](ObjectPackage& staged) { installDemoClips(staged, clips); }, context,
        PackageWriter::person);
    // Reached only when the replacement has not thrown, so a failed move is not noted as learned.
    m_forge.noteRelearned(name, pet, context);
}

std::vector<DemoGenerator::DemoClip> DemoGenerator::readDemoClips(const ObjectPackage& pet,
                                                                   const GenerationProfile::MoveSpec& move,
                                                                   const ObjectPackage& demo)
{
    std::vector<DemoClip> read;
    for (const GenerationProfile::MoveSpec::ClipEntry& entry : move.clips()) {
        const QString sheet = GenerationFiles::clipSheet(entry.name);

        const auto demoClip = demo.manifest.look.clips.find(entry.name);
        if (demoClip != demo.manifest.look.clips.end()) {
            const std::optional<QString> demoSheet = demo.url(demoClip->second.sheet);
            // A demo clip whose sheet does not resolve or is not a file is no failure: it falls
            // through to the single frame below.
            if (demoSheet && QFileInfo(*demoSheet).isFile()) {
                Clip clip = demoClip->second;
                // Only the sheet path changes. The sheet is later copied as it is, so the clip's
                // frame rectangles still fit it.
                clip.sheet = sheet;
                read.push_back({entry.name, std::move(clip), *demoSheet, {}});
                continue;
            }
        }

        // No demo clip of that name: one frame of the pet itself, in the clip's first settled pose.
        QStringList candidates = entry.span.kind() == Clip::Span::Kind::transition
                                     ? QStringList{entry.span.from(), entry.span.to()}
                                     : QStringList{entry.span.pose()};
        // Stays "stand" when every candidate is a moving one. A transition from "moving:walk" to
        // "sit" gives "sit"; a clip that stays in "moving:walk" keeps "stand".
        QString pose = QStringLiteral("stand");
        for (const QString& candidate : candidates) {
            if (!candidate.startsWith(QStringLiteral("moving:"))) {
                pose = candidate;
                break;
            }
        }
        const Look& look = pet.manifest.look;
        // The same order of fallbacks as in learnPose, but over the pet's own pictures instead of
        // the demo's.
        QString picture = look.still;
        if (auto found = look.poses.find(pose); found != look.poses.end())
            picture = found->second;
        else if (auto stand = look.poses.find(QStringLiteral("stand")); stand != look.poses.end())
            picture = stand->second;
        const std::optional<QString> path = pet.url(picture);
        if (!path)
            unreadable();
        // The bytes measured are the bytes written: a picture changed meanwhile cannot give the
        // clip a frame of another size than its sheet.
        QByteArray bytes;
        try {
            bytes = readFile(*path);
        } catch (const std::exception&) {
            unreadable();
        }
        // The buffer reads the byte array in place, so it is closed before the bytes are moved
        // into the result.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = Raster::read(&buffer);
        buffer.close();
        if (image.isNull())
            unreadable();
        // Only a looping clip of a gait gets the 0.8; a gait's other clips and the clips of other
        // moves get no value.
        const bool walks = move.kind == GenerationProfile::MoveSpec::Kind::gait && entry.span.isLoop();
        // The one frame spans the whole picture: an image of 300 × 200 gives the rectangle 0, 0,
        // 300, 200. The empty demoSheet tells installDemoClips to write the bytes instead of
        // copying a file.
        read.push_back({entry.name,
                        Clip(sheet, {FrameRect(0, 0, image.width(), image.height())}, std::nullopt, std::nullopt, 1,
                             entry.span, walks ? std::optional<double>(0.8) : std::nullopt, std::nullopt,
                             entry.meaning, false, std::nullopt),
                        QString(), std::move(bytes)});
    }
    return read;
}

void DemoGenerator::installDemoClips(ObjectPackage& staged, const std::vector<DemoClip>& clips)
{
    // Files first, manifest last: a throw in this loop leaves the staged manifest without any of
    // the new clips, though files already written remain in the staged folder.
    for (const DemoClip& made : clips) {
        const std::optional<QString> path = staged.url(made.clip.sheet);
        if (!path)
            unreadable();
        if (!made.demoSheet.isEmpty()) {
            copyReplacing(made.demoSheet, *path);
            continue;
        }
        const QString folder = QFileInfo(*path).path();
        // mkpath() answers only true or false, so EACCES is passed as the code whatever the cause.
        // A folder that already exists counts as success.
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("create the folder"), folder, EACCES);
        writeFileAtomically(*path, made.picture);
    }
    // A clip of the same name is replaced; the pet's other clips stay.
    for (const DemoClip& made : clips)
        staged.manifest.look.clips[made.name] = made.clip;
}
