// Changing an existing pet from the pet pages: drawing its look again from the photos its package
// keeps (`redraw`, called by the pet's page and the make-a-pet screen, which show the sentence of
// any error it throws) and giving it a new name (`rename`, called by the pet's ID sheet and the
// workbench).
//
// A redraw marks the pet in `redrawing` and posts a palette bubble over its placed figures for
// exactly as long as it runs; while it is marked, a second redraw returns at once and a teach
// asked waits: it goes, with the packs the old look knew, as the redraw's own call teaching the
// new look. The new look is swapped in through the package replacement in one transaction, so a
// redraw that fails leaves the pet as it was. A new look has none of the old clips, so the kept
// move videos of the old look go with it.
//
// Main thread; a redraw suspends only while the look is drawn.

#include "PetForge.h"

#include "base/PersonScope.h"

#include "base/CloudAccountSupport.h"

#include "base/ErrorText.h"

#include "DemoGenerator.h"
#include "GenerationFiles.h"
#include "base/CloudError.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "pictures/Raster.h"
#include "world/AnotherAccountsPet.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Error.h>
#include <Files.h>
#include <LocalizedText.h>
#include <PetHistory.h>
#include <TrainingPlan.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using namespace TarvelKit;

namespace {

const QString redrawBubbleKey = QStringLiteral("redraw");
const QString redrawBubbleText = QStringLiteral("\U0001F3A8");

Bubbles& bubblesOf(const PetForgeEnvironment& environment)
{
    return environment.bubbles ? *environment.bubbles : Bubbles::shared();
}

PetFiles& petFilesOf(const PetForgeEnvironment& environment)
{
    return environment.petFiles ? *environment.petFiles : PetFiles::shared();
}

// Copies a file or a folder tree from `from` to `to` (which does not exist). Throws FileError.
void copyItem(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (source.isDir() && !source.isSymLink()) {
        copyTree(from, to);
        return;
    }
    if (!QFile::copy(from, to))
        throw FileError(QStringLiteral("copy"), from, EIO);
}

bool holds(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QCoro::Task<> PetForge::redraw(ObjectID pet, std::stop_token stop)
{
    if (m_tasks.count(pet) || m_redrawing.count(pet) || m_recutting == pet)
        co_return;
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        co_return;
    // A new look takes the old one away: another account's pet keeps its look and its moves,
    // whichever page asked, and nothing is drawn for it.
    if (!m_shelf.mayChange(*package))
        throw AnotherAccountsPet();
    if (demoMismatch(package->manifest))
        co_return;
    const QStringList photos = sourcePhotos(*package);
    if (photos.isEmpty())
        co_return;
    // An unreadable profile is thrown before anything is marked.
    const GenerationProfile profile = generationProfile();
    const QStringList learned = TrainingPlan::learned(profile, package->manifest.look);

    setRedrawing(pet, true);
    Bubbles& bubbles = bubblesOf(m_environment);
    for (const Instance& instance : m_shelf.instancesOf(pet)) {
        bubbles.post(instance.id(), BubbleKind::think, redrawBubbleText, redrawBubbleKey);
        bubbles.refresh();
    }

    std::shared_ptr<PetGenerator> generator = makeGenerator();
    LookRequest request{.photos = photos,
                        .card = petFilesOf(m_environment).card(*package),
                        .name = package->manifest.name.resolved(preferredLanguages()),
                        .profile = profile,
                        .progress = [](PetGenerationPhase) {},
                        .keepingIn = std::nullopt,
                        .replacing = pet,
                        .stop = stop};

    QPointer<PetForge> self(this);
    std::optional<PetDraft> draft;
    std::exception_ptr failure;
    try {
        QCoro::Task<PetDraft> drawing = generator->drawLook(std::move(request));
        PetDraft drawn = co_await std::move(drawing);
        draft = std::move(drawn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The forge went away with the app; nothing is left to swap into.
        if (draft)
            removeQuietly(draft->folder);
        throw CancellationError();
    }
    if (failure) {
        finishRedraw(pet);
        std::rethrow_exception(failure);
    }

    if (stop.stop_requested())
        failure = std::make_exception_ptr(CancellationError());
    else {
        try {
            replaceLook(pet, *draft);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        removeQuietly(draft->folder);
        finishRedraw(pet);
        std::rethrow_exception(failure);
    }

    // The new look is in: nothing below fails the redraw.
    startDetached(fitBoxHeight(pet));
    if (const std::optional<ObjectPackage> current = m_shelf.templateFor(pet)) {
        PetFiles& files = petFilesOf(m_environment);
        std::map<QString, QString> detail;
        if (const std::optional<QString> picture = files.keepHistoryPicture(*current))
            detail[QStringLiteral("picture")] = *picture;
        files.recordEvent(pet, PetHistory::Event::Kind::redrawn, std::move(detail));
    }
    // A teach asked meanwhile goes now, with the moves the new look learns again (the packs are
    // planned as one): it is not left waiting behind that job. One asked by somebody else than
    // who is here now is theirs to ask again.
    QStringList teaching = learned;
    QSet<QString> remaking;
    bool payAgain = false;
    if (const std::optional<WaitingTeach> waiting = takeWaitingTeach(pet)) {
        emit jobsChanged();
        if (waiting->person == personScope().person()) {
            for (const QString& pack : waiting->packs)
                if (!teaching.contains(pack))
                    teaching << pack;
            remaking = waiting->replacing;
            payAgain = waiting->payAgain;
        }
    }
    if (!teaching.isEmpty()) {
        m_reteaching = pet;
        teach(pet, teaching, remaking, payAgain);
        m_reteaching.reset();
    }
    removeQuietly(draft->folder);
    finishRedraw(pet);
}

void PetForge::replaceLook(const ObjectID& pet, const Draft& draft)
{
    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        throw RasterError(RasterError::Kind::unreadable);
    // The person may have changed while the look was drawn.
    if (!m_shelf.mayChange(*package))
        throw AnotherAccountsPet();
    const auto edit = [&draft](ObjectPackage& staged) {
        for (const QString& item : GenerationFiles::lookItems()) {
            const QString target = staged.root() + u'/' + item;
            if (holds(target))
                removeTree(target);
            const QString source = draft.folder + u'/' + item;
            if (!holds(source))
                continue; // what the draft lacks, the pet loses
            const QString parent = QFileInfo(target).path();
            if (!QDir().mkpath(parent))
                throw FileError(QStringLiteral("create the folder"), parent, EIO);
            copyItem(source, target);
        }
        staged.manifest.size = draft.manifest.size;
        staged.manifest.look = draft.manifest.look;
        const QString demo = QStringLiteral("demo");
        std::erase(staged.manifest.tags, demo);
        if (draft.manifest.hasTag(demo))
            staged.manifest.tags.push_back(demo);
    };
    replacePackage(*package, std::nullopt, edit, JobContext{}, PackageWriter::person);

    // The kept videos were made for the old look. An id that gives no safe folder name has no
    // kept videos of its own, and nothing is removed for it.
    if (const std::optional<QString> folder = pet.safeFolderName())
        removeQuietly(videosFolder() + u'/' + *folder);
}

void PetForge::finishRedraw(const ObjectID& pet)
{
    setRedrawing(pet, false);
    readyAgain(pet);
    Bubbles& bubbles = bubblesOf(m_environment);
    for (const Instance& instance : m_shelf.instancesOf(pet)) {
        bubbles.clear(instance.id(), redrawBubbleKey);
        bubbles.refresh();
    }
}

bool PetForge::rename(const ObjectID& pet, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        return false;
    if (package->manifest.name.resolved(preferredLanguages()) == trimmed)
        return true;

    try {
        m_shelf.changePackage(pet, [&trimmed](ObjectPackage& current) {
            current.manifest.name =
                LocalizedText{{QStringLiteral("zh-Hans"), trimmed}, {QStringLiteral("en"), trimmed}};
            current.save();
        }, PackageWriter::person);
    } catch (const std::exception& error) {
        // Another account's pet is refused here too, and the refusal is said where a failed save is.
        m_shelf.setProblem(package->root(), errorSentence(error));
        return false;
    }
    petFilesOf(m_environment).recordEvent(pet, PetHistory::Event::Kind::renamed, {{QStringLiteral("name"), trimmed}});
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].id == pet) {
            std::vector<Job> jobs = m_jobs;
            jobs[i].name = trimmed;
            setJobs(std::move(jobs));
            break;
        }
    }
    return true;
}
