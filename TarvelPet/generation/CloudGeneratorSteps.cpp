// Making one pose or one move of a pet with the generation service, inside the pet's open training
// job: the step is started (or, when a step started earlier is still saved, waited for again),
// long-polled, its result downloaded and installed into the pet's package through the forge.
//
// A started step's id is saved before it is waited for and forgotten once its result is
// installed, so nothing is asked for (or charged) twice across failures, cancellations and
// restarts. A saved step that can never give a usable result is forgotten too: a resumed wait or
// download that reports the result as not drawn, and a resumed move video that even the lenient
// cut refuses. Otherwise every later try would fetch the same dead result again.
//
// Pictures are prepared and encoded on a worker; the settings, the job steps and the package
// installs stay on the main thread.

#include "CloudGenerator.h"

#include "cloud/CloudClient.h"
#include "cloud/models/CloudRecord.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationFiles.h"
#include "generation/MoveCut.h"
#include "base/OffThread.h"
#include "generation/PetCanvas.h"
#include "world/PetFiles.h"
#include "world/ShippedAnimals.h"
#include "pictures/Bitmap.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <Crypto.h>
#include <Files.h>
#include <JSONCoding.h>
#include <JSONValue.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <cerrno>
#include <exception>

using namespace TarvelKit;

namespace {

using MoveSpec = GenerationProfile::MoveSpec;

[[noreturn]] void unreadable() { throw RasterError(RasterError::Kind::unreadable); }

// The reply of "generate/step".
struct Started {
    QString stepId;
    static Started decode(const JSONDecoder& d) { return Started{CloudReader(d).required<QString>(QStringLiteral("step_id"))}; }
};

// ---- picture data URLs (worker threads) ----

QString pngURL(const QImage& image)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Raster::pngData(image).toBase64());
}

// A JPEG at quality 92, the picture flattened over black. A picture the encoder refuses is
// unreadable: an empty picture is never sent.
QString jpegURL(const QImage& image)
{
    if (image.isNull())
        unreadable();
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(flat) || bytes.isEmpty())
        unreadable();
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

JSONValue urlArray(const QStringList& urls)
{
    JSONValue::Array array;
    for (const QString& url : urls)
        array.emplace_back(url);
    return array;
}

// The pictures of a pose request: the base plate as PNG, then each source photo as JPEG.
QStringList poseImages(const QString& plate, const QStringList& photos)
{
    QStringList urls{pngURL(Raster::image(plate))};
    for (const QString& photo : photos) {
        QImage image;
        try {
            image = Raster::image(photo);
        } catch (const std::exception&) {
            unreadable();
        }
        urls << jpegURL(image);
    }
    return urls;
}

// A drawn pose laid out for the package: the plate, the canvas picture and the look picture, as
// PNG bytes.
struct PoseFiles {
    QByteArray plate;
    QByteArray canvas;
    QByteArray look;
};

PoseFiles poseFiles(const QImage& plate, const PetCanvas& canvas)
{
    const QImage onCanvas = canvasPicture(plate, canvas.ground);
    if (onCanvas.isNull())
        unreadable();
    const QImage look = canvas.crop(onCanvas, PetCanvas::stillHeight);
    if (look.isNull())
        unreadable();
    return PoseFiles{Raster::pngData(plate), Raster::pngData(onCanvas), Raster::pngData(look)};
}

// The two frames of a move request, on chroma green.
struct MoveFrames {
    QImage start;
    QImage end;
};

MoveFrames moveFrames(const MoveSpec& move, const QImage& startPicture, const QImage& endPicture)
{
    MoveFrames frames;
    frames.start = onChromaGreen(move.block ? markedWithMagenta(startPicture, 0) : startPicture);
    QImage end = move.mirrorEnd ? mirrored(endPicture) : endPicture;
    end = shifted(end, move.travel);
    if (move.block)
        end = markedWithMagenta(end, 0.5);
    frames.end = onChromaGreen(end);
    if (frames.start.isNull() || frames.end.isNull())
        unreadable();
    return frames;
}

// ---- package files ----

void writeInto(ObjectPackage& staged, const QString& relative, const QByteArray& bytes)
{
    const std::optional<QString> path = staged.url(relative);
    if (!path)
        unreadable();
    const QString folder = QFileInfo(*path).path();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("create the folder"), folder, EIO);
    // A plain write: the staged copy is private until the replacement has flushed all of it.
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw FileError(QStringLiteral("write"), *path, errno ? errno : EIO);
}

void removeFileQuietly(const QString& path)
{
    QFile::remove(path);
}

// The name a cut failure is logged under.
const char* caseName(MoveCut::Failure::Kind kind)
{
    switch (kind) {
    case MoveCut::Failure::Kind::leftTheFrame:
        return "leftTheFrame";
    case MoveCut::Failure::Kind::changedLook:
        return "changedLook";
    case MoveCut::Failure::Kind::noRepeat:
        return "noRepeat";
    case MoveCut::Failure::Kind::unreadable:
        return "unreadable";
    }
    return "unreadable";
}

bool isNotDrawn(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudGenerator::Failure& failure) {
        return failure.kind() == CloudGenerator::Failure::Kind::notDrawn;
    } catch (...) {
        return false;
    }
}

std::optional<MoveCut::Failure> cutFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MoveCut::Failure& failure) {
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}

struct StepResult {
    QUrl url;
    bool resumed = false;
};

// Waits for the saved step of `key`, or starts one with `body` and saves it before waiting.
QCoro::Task<StepResult> startOrResume(CloudGenerator* generator, QString key, JSONValue::Object body, ObjectID pet,
                                      JobContext context)
{
    const std::map<QString, QString> saved = generator->savedSteps(pet);
    if (const auto found = saved.find(key); found != saved.end()) {
        const QString stepId = found->second;
        std::exception_ptr error;
        QUrl url;
        try {
            QCoro::Task<QUrl> waiting = generator->waitForStep(stepId, pet, key, context);
            url = co_await std::move(waiting);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // A step the service gave up on is over: the next try starts a new one.
            if (isNotDrawn(error))
                generator->rememberStep(std::nullopt, key, pet);
            std::rethrow_exception(error);
        }
        const StepResult resumed{url, true};
        co_return resumed;
    }
    QCoro::Task<QByteArray> starting = generator->client().function(QStringLiteral("generate/step"), std::move(body));
    const QByteArray reply = co_await std::move(starting);
    const Started started = decodeCloudReply<Started>(reply);
    generator->rememberStep(started.stepId, key, pet);
    QCoro::Task<QUrl> waiting = generator->waitForStep(started.stepId, pet, key, context);
    const QUrl url = co_await std::move(waiting);
    const StepResult fresh{url, false};
    co_return fresh;
}

// Whether a failed download can only fail the same way again (the result is gone or too large).
bool resultUnusable(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudGenerator::Failure& failure) {
        return failure.resultUnusable();
    } catch (...) {
        return false;
    }
}

// Downloads a step's result, of at most `maxBytes`. A resumed step whose result is gone (404,
// 410) or too large is forgotten; after any other failure (a passing 5xx, a dropped connection)
// it stays saved, so the next try fetches the same result instead of paying for a new step.
QCoro::Task<QByteArray> fetchResult(CloudGenerator* generator, StepResult step, QString key, ObjectID pet,
                                    qint64 maxBytes, std::stop_token stop)
{
    std::exception_ptr error;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> downloading = generator->download(step.url, maxBytes, stop);
        bytes = co_await std::move(downloading);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (step.resumed && resultUnusable(error))
            generator->rememberStep(std::nullopt, key, pet);
        std::rethrow_exception(error);
    }
    co_return bytes;
}

} // namespace

// ---- poses ----

QCoro::Task<> CloudGenerator::learnPose(QString name, ObjectID pet, GenerationProfile profile, JobContext context)
{
    const std::optional<QString> job = savedEntry(pet.rawValue, openJobsKey());
    if (!job)
        unreadable();
    const std::optional<ObjectPackage> package = forge().shelf().templateFor(pet);
    if (!package)
        unreadable();

    PetCanvas canvas;
    try {
        const std::optional<QString> canvasPath = package->url(GenerationFiles::canvasRecord);
        if (!canvasPath)
            unreadable();
        canvas = decodeJSON<PetCanvas>(readFileWithin(*canvasPath));
    } catch (...) {
        unreadable();
    }

    const std::optional<QString> platePath = package->url(GenerationFiles::plate(profile.basePose.id));
    if (!platePath)
        unreadable();
    const QStringList photos = sourcePhotos(*package);

    // What the service is told about the animal: its species' English name and its appearance.
    const PetCard card =
        forge().environment().petFiles ? forge().environment().petFiles->card(*package) : petCard(*package);
    const SpeciesCatalog& catalog = forge().environment().species ? *forge().environment().species : speciesCatalog();
    QStringList about;
    if (const std::optional<Species> species = catalog.species(card.species)) {
        const auto english = species->name.values.find(QStringLiteral("en"));
        if (english != species->name.values.end() && !english->second.isEmpty())
            about << english->second;
    }
    if (const QString appearance = card.appearance(); !appearance.isEmpty())
        about << appearance;

    const QString key = poseKey(name);
    const QString plate = *platePath;
    QCoro::Task<QStringList> encoding = offThread([plate, photos] { return poseImages(plate, photos); });
    const QStringList images = co_await std::move(encoding);
    JSONValue::Object body;
    body[QStringLiteral("job_id")] = *job;
    body[QStringLiteral("kind")] = QStringLiteral("pose");
    body[QStringLiteral("name")] = name;
    body[QStringLiteral("images")] = urlArray(images);
    if (!about.isEmpty())
        body[QStringLiteral("about")] = about.join(QStringLiteral(": "));

    QCoro::Task<StepResult> stepping = startOrResume(this, key, std::move(body), pet, context);
    const StepResult step = co_await std::move(stepping);
    forge().checkToken(pet, context);

    QCoro::Task<QByteArray> fetching = fetchResult(this, step, key, pet, pictureResultLimit, context.stop);
    QByteArray bytes = co_await std::move(fetching);
    QCoro::Task<QImage> plating = CloudGenerator::plate(std::move(bytes));
    const QImage picture = co_await std::move(plating);
    QCoro::Task<PoseFiles> composing = offThread([picture, canvas] { return poseFiles(picture, canvas); });
    const PoseFiles files = co_await std::move(composing);

    forge().checkToken(pet, context);
    const std::optional<ObjectPackage> current = forge().shelf().templateFor(pet);
    if (!current)
        unreadable();
    forge().replacePackage(
        *current, std::nullopt,
        [&](ObjectPackage& staged) {
            writeInto(staged, GenerationFiles::plate(name), files.plate);
            writeInto(staged, GenerationFiles::canvasPicture(name), files.canvas);
            writeInto(staged, GenerationFiles::posePicture(name), files.look);
            staged.manifest.look.poses[name] = GenerationFiles::posePicture(name);
        },
        context, PackageWriter::person);
    rememberStep(std::nullopt, key, pet);
}

// ---- moves ----

QCoro::Task<> CloudGenerator::learnMove(QString name, ObjectID pet, GenerationProfile profile, JobContext context)
{
    const std::optional<QString> job = savedEntry(pet.rawValue, openJobsKey());
    if (!job)
        unreadable();
    const std::optional<MoveSpec> found = profile.move(name);
    if (!found)
        unreadable();
    const MoveSpec move = *found;
    const std::optional<MoveSpec::Ends> ends = move.ends();
    if (!ends)
        unreadable();
    const std::optional<ObjectPackage> package = forge().shelf().templateFor(pet);
    if (!package)
        unreadable();
    const std::optional<QString> startPath = package->url(GenerationFiles::canvasPicture(ends->start));
    const std::optional<QString> endPath = package->url(GenerationFiles::canvasPicture(ends->end));
    if (!startPath || !endPath)
        unreadable();
    const QString startFile = *startPath;
    const QString endFile = *endPath;
    QCoro::Task<MoveFrames> framing = offThread([move, startFile, endFile] {
        return moveFrames(move, Raster::image(startFile), Raster::image(endFile));
    });
    const MoveFrames frames = co_await std::move(framing);

    // The kept video lives outside the package, in a folder named after the pet. An id that
    // cannot name a folder gets none: nothing is written for it.
    const std::optional<QString> petFolder = pet.safeFolderName();
    if (!petFolder)
        unreadable();
    const QString folder = forge().videosFolder() + u'/' + *petFolder;
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("create the folder"), folder, EIO);
    const QString kept = folder + u'/' + name + QStringLiteral(".mp4");
    const QString key = moveKey(name);
    const bool replacing = context.replacing.contains(name);

    if (!replacing && QFileInfo(kept).isFile()) {
        std::exception_ptr error;
        try {
            QCoro::Task<> installing =
                forge().installMove(move, kept, pet, false, std::nullopt, context, PackageWriter::person);
            co_await std::move(installing);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            rememberStep(std::nullopt, key, pet);
            co_return;
        }
        if (!cutFailure(error))
            std::rethrow_exception(error);
        // The kept video no longer cuts: a new one is made.
    }

    const QString temporary = folder + u'/' + PackageReplacement::downloadPrefix + newUUIDText() + QStringLiteral(".mp4");
    const std::optional<QString> keepAt = replacing ? std::optional<QString>(kept) : std::nullopt;
    std::optional<QStringList> images;
    for (int attempt = 1;; ++attempt) {
        JSONValue::Object body;
        if (!savedSteps(pet).count(key)) {
            if (!images) {
                const MoveFrames toEncode = frames;
                const bool withEnd = move.endFrame;
                QCoro::Task<QStringList> encoding = offThread([toEncode, withEnd] {
                    QStringList urls{jpegURL(toEncode.start)};
                    if (withEnd)
                        urls << jpegURL(toEncode.end);
                    return urls;
                });
                images = co_await std::move(encoding);
            }
            body[QStringLiteral("job_id")] = *job;
            body[QStringLiteral("kind")] = QStringLiteral("move");
            body[QStringLiteral("name")] = name;
            body[QStringLiteral("images")] = urlArray(*images);
        }
        QCoro::Task<StepResult> stepping = startOrResume(this, key, std::move(body), pet, context);
        const StepResult step = co_await std::move(stepping);
        QCoro::Task<QByteArray> fetching = fetchResult(this, step, key, pet, videoResultLimit, context.stop);
        const QByteArray bytes = co_await std::move(fetching);

        std::exception_ptr error;
        try {
            forge().checkToken(pet, context);
            writeFileAtomically(temporary, bytes);
            if (!replacing)
                writeFileAtomically(kept, bytes);
            QCoro::Task<> installing =
                forge().installMove(move, temporary, pet, attempt >= 3, keepAt, context, PackageWriter::person);
            co_await std::move(installing);
        } catch (...) {
            error = std::current_exception();
        }
        std::optional<MoveCut::Failure> refused = error ? cutFailure(error) : std::nullopt;

        if (refused && step.resumed) {
            // A finished video from an earlier run gets one lenient cut before it is given up.
            error = nullptr;
            try {
                QCoro::Task<> installing =
                    forge().installMove(move, temporary, pet, true, keepAt, context, PackageWriter::person);
                co_await std::move(installing);
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                // Even leniently it does not cut: waiting for this step again would only fetch the
                // same video, so it is forgotten.
                if (cutFailure(error))
                    rememberStep(std::nullopt, key, pet);
                removeFileQuietly(temporary);
                std::rethrow_exception(error);
            }
        } else if (refused) {
            rememberStep(std::nullopt, key, pet);
            qCCritical(lcCloudGenerator, "%s try %ld rejected: %s", qUtf8Printable(name), long(attempt),
                       caseName(refused->kind()));
            if (attempt >= 3) {
                removeFileQuietly(temporary);
                throw *refused;
            }
            continue;
        } else if (error) {
            removeFileQuietly(temporary);
            std::rethrow_exception(error);
        }

        rememberStep(std::nullopt, key, pet);
        removeFileQuietly(temporary);
        co_return;
    }
}
