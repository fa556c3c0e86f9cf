// Turning a picture the service drew into a draft pet package, and the kitten drafts of litters.
//
// A draft is a complete package that is not installed yet: the plate placed on the pet canvas,
// the canvas record measured on it, the still cut from the stage, the pet's cloud record and a
// manifest whose box height follows from how much of its stage the pet fills.

#include "CloudGenerator.h"

#include "generation/GenerationFiles.h"
#include "generation/PetCanvas.h"
#include "pictures/Bitmap.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>
#include <Crypto.h>
#include <Files.h>
#include <JSONCoding.h>
#include <LocalizedText.h>
#include <ObjectPackage.h>

#include <algorithm>

using namespace TarvelKit;

double CloudGenerator::draftHeight(double ratio)
{
    if (!(ratio >= 0.1))
        return 3.0;
    return std::clamp(0.55 / ratio, 0.4, 3.0);
}

PetDraft CloudGenerator::buildDraft(const QString& folder, const QImage& plate, const CloudPet& pet, const ObjectID& id,
                                    const QString& name, const QString& basePose, const std::optional<QString>& species)
{
    // The plate on the canvas, in the box at its default place.
    const QImage canvas = canvasPicture(plate, std::nullopt);
    if (canvas.isNull())
        throw CutoutError(CutoutError::Kind::nothingFound);
    const std::optional<Bitmap> bitmap = Bitmap::from(canvas);
    if (!bitmap)
        throw CutoutError(CutoutError::Kind::nothingFound);
    const std::optional<QRect> box = bitmap->opaqueBounds(16);
    const std::optional<int> ground = bitmap->contentBottom(128);
    if (!box || !ground)
        throw CutoutError(CutoutError::Kind::nothingFound);

    const PetCanvas record = PetCanvas::make(*ground);
    const QImage still = record.crop(canvas, PetCanvas::stillHeight);
    if (still.isNull())
        throw RasterError(RasterError::Kind::unreadable);

    Raster::writePNG(plate, folder + u'/' + GenerationFiles::plate(basePose));
    Raster::writePNG(canvas, folder + u'/' + GenerationFiles::canvasPicture(basePose));
    writeFileAtomically(folder + u'/' + GenerationFiles::canvasRecord, encodeJSON(record, JSONFormat::compact()));
    Raster::writePNG(still, folder + u'/' + GenerationFiles::still);
    Raster::writePNG(still, folder + u'/' + GenerationFiles::posePicture(basePose));
    CloudPet::write(pet, folder);

    const double stageHeight = record.stage.height();
    const double height = draftHeight(box->height() / stageHeight);
    const double foot = (record.stage.y() + stageHeight - *ground) / stageHeight;
    const LocalizedText title{{QStringLiteral("zh-Hans"), name}, {QStringLiteral("en"), name}};
    ObjectManifest manifest = ObjectManifest::pet(id, title, basePose, height, foot);
    if (species && !species->isEmpty())
        manifest.tags.push_back(*species);
    ObjectPackage(folder, manifest).save();
    return PetDraft{folder, manifest, still};
}

QCoro::Task<PetDraft> CloudGenerator::kittenDraft(QString step, CloudPet pet, QString name,
                                                  std::optional<QString> species, GenerationProfile profile,
                                                  std::stop_token stop)
{
    QCoro::Task<QUrl> waiting = waitForStep(step, std::nullopt, std::nullopt, JobContext{std::nullopt, {}, stop});
    const QUrl url = co_await std::move(waiting);
    QCoro::Task<QByteArray> downloading = download(url, pictureResultLimit, stop);
    const QByteArray bytes = co_await std::move(downloading);
    QCoro::Task<QImage> cutting = plate(bytes);
    const QImage made = co_await std::move(cutting);

    const QString folder = temporaryFolder() + QStringLiteral("/tarvel-kitten-") + newUUIDText();
    try {
        PetDraft draft = buildDraft(folder, made, pet, ObjectID::forNewPet(name), name, profile.basePose.id, species);
        draft.manifest.tags.push_back(QStringLiteral("kitten"));
        draft.manifest.size.height *= 0.65;
        ObjectPackage(folder, draft.manifest).save();
        co_return draft;
    } catch (...) {
        try {
            removeTree(folder);
        } catch (const std::exception&) {
        }
        throw;
    }
}
