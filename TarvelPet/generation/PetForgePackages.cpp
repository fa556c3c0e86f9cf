// Every change of an installed pet package made by generation: the forge's side of the package
// replacement (the token checks, and what follows a commit), and the installation of a cut move.
// Main thread; the cut itself runs off it.

#include "PetForge.h"

#include "MoveCut.h"
#include "PetCanvas.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <JSONCoding.h>

#include <QPointer>

using namespace TarvelKit;

// ---- package changes ----

void PetForge::replacePackage(const ObjectPackage& package, std::optional<PackageReplacement::VideoPair> video,
                              const PackageReplacement::Edit& edit, const JobContext& context, PackageWriter writer)
{
    const ObjectID pet = package.manifest.id;
    // Through the Shelf's door, as the caller's writer: the person's change of another account's
    // pet is refused before anything is staged.
    const bool written = m_shelf.changePackage(
        pet,
        [&](ObjectPackage&) {
            PackageReplacement::replacePackage(
                package, std::move(video), edit, [this, &pet, &context] { checkToken(pet, context); },
                m_environment.renames);
            ObjectArt::evict(package.root());
        },
        writer);
    if (!written)
        throw RasterError(RasterError::Kind::unreadable);
    if (m_environment.lives)
        m_environment.lives->removeAll(pet);
}

QCoro::Task<> PetForge::installMove(GenerationProfile::MoveSpec move, QString video, ObjectID pet, bool lenient,
                                    std::optional<QString> keepVideoAt, JobContext context, PackageWriter writer)
{
    QPointer<PetForge> self(this);
    const bool transition = move.kind == GenerationProfile::MoveSpec::Kind::transition;
    if (transition ? !(move.from && move.to) : !move.pose)
        throw RasterError(RasterError::Kind::unreadable);

    const std::optional<ObjectPackage> package = m_shelf.templateFor(pet);
    if (!package)
        throw RasterError(RasterError::Kind::unreadable);
    const std::optional<QString> canvasPath = package->url(QStringLiteral("source/canvas.json"));
    if (!canvasPath)
        throw RasterError(RasterError::Kind::unreadable);
    std::optional<PetCanvas> canvas;
    try {
        canvas = decodeJSON<PetCanvas>(readFileWithin(*canvasPath));
    } catch (...) {
        throw RasterError(RasterError::Kind::unreadable);
    }

    QCoro::Task<std::vector<MoveCut::Made>> cutting =
        m_environment.cut ? m_environment.cut(move, video, *canvas, *package, lenient, context.stop)
                          : MoveCut::cut(move, video, *canvas, *package, lenient, context.stop);
    const std::vector<MoveCut::Made> made = co_await std::move(cutting);
    if (!self)
        throw CancellationError();
    checkToken(pet, context);

    const std::optional<ObjectPackage> current = m_shelf.templateFor(pet);
    if (!current)
        throw RasterError(RasterError::Kind::unreadable);
    std::optional<PackageReplacement::VideoPair> pair;
    if (keepVideoAt)
        pair = PackageReplacement::VideoPair{video, *keepVideoAt};
    replacePackage(*current, pair, [&made](ObjectPackage& staged) { PackageReplacement::installClips(staged, made); },
                   context, writer);
    noteRelearned(move.name, pet, context);
}
