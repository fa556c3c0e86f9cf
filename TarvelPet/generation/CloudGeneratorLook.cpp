// Recognising the animal in the user's photos and having the service draw a new pet from them.
//
// Recognition runs on this computer alone (the photo checks); nothing is sent. Drawing sends the
// photos once as JPEG data URLs to "generate/look" under a request key, long-polls the step the
// service started, downloads the picture and cuts the pet out. Every stage reached is kept in the
// caller's keep folder when there is one, and the request key of a redraw in "cloudLookKeys", so
// an interrupted drawing is taken up again without asking, and paying, for a second picture.

#include "CloudGenerator.h"

#include "cloud/CloudClient.h"
#include "cloud/models/CloudRecord.h"
#include "generation/DemoGenerator.h"
#include "base/OffThread.h"
#include "world/ShippedAnimals.h"
#include "pictures/PhotoChecks.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <AsyncLimit.h>
#include <Crypto.h>
#include <Files.h>
#include <JSONCoding.h>
#include <ObjectPackage.h>

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>
#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace TarvelKit;

namespace {

// The accepted request of a drawing, as kept in the keep folder.
struct Asked {
    QString step;
    CloudPet pet;
    std::optional<QString> job;

    static Asked decode(const JSONDecoder& d)
    {
        const KeyedReader k = d.keyed();
        return Asked{k.required<QString>(QStringLiteral("step")), k.required<CloudPet>(QStringLiteral("pet")),
                     k.optional<QString>(QStringLiteral("job"))};
    }
    JSONValue encode() const
    {
        JSONValue::Object o;
        o[QStringLiteral("step")] = step;
        o[QStringLiteral("pet")] = pet.encode();
        putIfPresent(o, QStringLiteral("job"), job);
        return o;
    }
};

// The reply of "generate/look".
struct LookReply {
    struct Pet {
        QString id;
        QString code;
        static Pet decode(const JSONDecoder& d)
        {
            const CloudReader r(d);
            return Pet{r.required<QString>(QStringLiteral("id")), r.required<QString>(QStringLiteral("code"))};
        }
    };
    QString jobId;
    QString stepId;
    Pet pet;

    static LookReply decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return LookReply{r.required<QString>(QStringLiteral("job_id")), r.required<QString>(QStringLiteral("step_id")),
                         r.required<Pet>(QStringLiteral("pet"))};
    }
};

// The keep files of a drawing; all empty without a keep folder.
struct KeepFiles {
    QString folder;
    QString plate;
    QString request;
    QString key;
    QString download;

    explicit KeepFiles(const std::optional<QString>& keepingIn)
    {
        if (!keepingIn)
            return;
        folder = *keepingIn;
        plate = folder + u'/' + CloudGenerator::keptPlate();
        request = folder + u'/' + CloudGenerator::keptRequest();
        key = folder + u'/' + CloudGenerator::keptKey();
        download = folder + u'/' + CloudGenerator::keptDownload();
    }
    bool exist() const { return !folder.isEmpty(); }
};

// The kept request record; none when it is missing, unreadable or does not decode.
std::optional<Asked> readKeptAsked(const KeepFiles& keep)
{
    if (!keep.exist())
        return std::nullopt;
    try {
        return decodeJSON<Asked>(readFile(keep.request));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The kept request key; none when it is missing, unreadable or empty.
std::optional<QString> readKeptKey(const KeepFiles& keep)
{
    if (!keep.exist())
        return std::nullopt;
    try {
        const QString key = readUTF8File(keep.key).trimmed();
        if (!key.isEmpty())
            return key;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void makeFolder(const QString& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("create the folder"), folder, ec.value());
}

// Removes a file; a file that is already gone counts as removed.
void removeFile(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec)
        throw FileError(QStringLiteral("remove"), path, ec.value());
}

void report(const std::function<void(PetGenerationPhase)>& progress, PetGenerationPhase phase)
{
    if (progress)
        progress(phase);
}

void checkStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

// The card as the service reads it: its own JSON, dates as seconds since 1 January 2001.
std::optional<JSONValue> cardValue(const PetCard& card)
{
    try {
        JSONValue value = card.encode();
        JSONValue::Object* object = value.object();
        if (!object)
            return std::nullopt;
        if (card.birthday)
            (*object)[QStringLiteral("birthday")] = Clock::referenceSeconds(*card.birthday);
        if (card.cameHome)
            (*object)[QStringLiteral("cameHome")] = Clock::referenceSeconds(*card.cameHome);
        requireEncodable(value);
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The species' English name and the card's appearance, each when there is one.
QString about(const PetCard& card, const SpeciesCatalog& catalog)
{
    QStringList parts;
    if (const std::optional<Species> species = catalog.species(card.species)) {
        const auto english = species->name.values.find(QStringLiteral("en"));
        if (english != species->name.values.end() && !english->second.isEmpty())
            parts << english->second;
    }
    const QString appearance = card.appearance();
    if (!appearance.isEmpty())
        parts << appearance;
    return parts.join(QStringLiteral(": "));
}

} // namespace

// ---- recognition ----

void CloudGenerator::useClassifier(std::shared_ptr<const PhotoClassifier> classifier)
{
    m_classifier = std::move(classifier);
}

QCoro::Task<Recognition> CloudGenerator::recognize(QStringList photos, std::stop_token stop)
{
    Q_UNUSED(stop); // the checks are short and recognition always answers
    Recognition guess;
    guess.noAnimal = true;
    const std::shared_ptr<const PhotoClassifier> classifier =
        m_classifier ? m_classifier : PhotoChecks::defaultClassifier();
    bool subject = false;
    for (const QString& photo : photos) {
        QString kind = QStringLiteral("any");
        try {
            QFuture<QString> checking = photoAnimalKind(photo, classifier);
            kind = co_await checking;
        } catch (...) {
            // A check that cannot tell does not warn.
        }
        if (kind != QLatin1String("any")) {
            guess.species = kind;
            guess.noAnimal = false;
            co_return guess;
        }
        bool shows = true;
        try {
            QFuture<bool> checking = photoShowsSubject(photo, classifier);
            shows = co_await checking;
        } catch (...) {
        }
        subject = subject || shows;
    }
    guess.noAnimal = !subject;
    co_return guess;
}

// ---- the request ----

QString CloudGenerator::jpegDataURL(const QImage& image)
{
    if (image.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    // JPEG keeps no transparency: what is see-through lies on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw RasterError(RasterError::Kind::unreadable);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(flat) || bytes.isEmpty())
        throw RasterError(RasterError::Kind::unreadable);
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<JSONValue::Object> CloudGenerator::lookBody(QList<QImage> photos, PetCard card, QString name, ObjectID id,
                                                        std::optional<ObjectID> replacing) const
{
    // Encoding the photos takes a moment: a worker does it.
    QCoro::Task<QStringList> encoding = offThread([photos] {
        QStringList urls;
        for (const QImage& photo : photos)
            urls << jpegDataURL(photo);
        return urls;
    });
    const QStringList images = co_await std::move(encoding);

    const SpeciesCatalog& catalog = forge().environment().species ? *forge().environment().species : speciesCatalog();
    JSONValue::Object body;
    body[QStringLiteral("name")] = name;
    body[QStringLiteral("local_object_id")] = id.rawValue;
    body[QStringLiteral("about")] = about(card, catalog);
    JSONValue::Array list;
    for (const QString& url : images)
        list.emplace_back(url);
    body[QStringLiteral("images")] = std::move(list);
    if (card.species)
        body[QStringLiteral("species")] = *card.species;
    if (card.breed)
        body[QStringLiteral("breed")] = *card.breed;
    if (card.sex)
        body[QStringLiteral("sex")] = PetCard::text(*card.sex);
    if (std::optional<JSONValue> value = cardValue(card))
        body[QStringLiteral("card")] = std::move(*value);
    if (replacing) {
        if (const std::optional<ObjectPackage> package = forge().shelf().templateFor(*replacing))
            if (const std::optional<CloudPet> record = CloudPet::read(*package))
                body[QStringLiteral("pet_id")] = record->id;
    }
    co_return body;
}

// ---- drawing ----

QCoro::Task<PetDraft> CloudGenerator::drawLook(LookRequest request)
{
    report(request.progress, PetGenerationPhase::preparing);
    const QString folder = request.keepingIn ? *request.keepingIn + u'/' + keptPackage()
                                             : temporaryFolder() + QStringLiteral("/tarvel-draft-") + newUUIDText();

    // A complete draft from an earlier try is the answer as it is.
    std::optional<ObjectPackage> kept;
    try {
        kept = ObjectPackage::load(folder);
    } catch (const std::exception&) {
    }
    if (kept) {
        if (const std::optional<QString> still = kept->url(kept->manifest.look.still)) {
            QCoro::Task<QImage> reading = offThread([path = *still] { return Raster::image(path); });
            const QImage picture = co_await std::move(reading);
            co_return PetDraft{folder, kept->manifest, picture};
        }
    }

    std::exception_ptr failure;
    try {
        // The user's photos are decoded on a worker, never on the main thread.
        QCoro::Task<QList<QImage>> keeping = offThread([photos = request.photos, folder] {
            return keepSourcePhotos(photos, folder);
        });
        const QList<QImage> images = co_await std::move(keeping);
        const QString basePose = request.profile.basePose.id;
        const ObjectID id = ObjectID::forNewPet(request.name);
        QCoro::Task<LookResult> generating = generateLook(images, request.card, request.name, id, request.replacing,
                                                          request.progress, request.keepingIn, request.stop);
        const LookResult look = co_await std::move(generating);
        checkStopped(request.stop);
        PetDraft draft = buildDraft(folder, look.plate, look.pet, id, request.name, basePose, request.card.species);
        co_return draft;
    } catch (...) {
        failure = std::current_exception();
    }
    // A draft folder of its own goes with the failure; one in a keep folder stays for the next try.
    if (!request.keepingIn) {
        try {
            removeTree(folder);
        } catch (const std::exception&) {
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<CloudGenerator::LookResult> CloudGenerator::generateLook(QList<QImage> photos, PetCard card, QString name,
                                                                     ObjectID id, std::optional<ObjectID> replacing,
                                                                     std::function<void(PetGenerationPhase)> progress,
                                                                     std::optional<QString> keepingIn,
                                                                     std::stop_token stop)
{
    const KeepFiles keep(keepingIn);

    // A plate from an earlier try: nothing more to ask or fetch.
    std::optional<Asked> asked = readKeptAsked(keep);
    if (asked) {
        QCoro::Task<QImage> reading = offThread([path = keep.plate] { return Raster::read(path); });
        const QImage plate = co_await std::move(reading);
        if (!plate.isNull())
            co_return LookResult{plate, asked->pet};
    }

    if (asked) {
        report(progress, PetGenerationPhase::generating);
    } else {
        QCoro::Task<JSONValue::Object> building = lookBody(photos, card, name, id, replacing);
        JSONValue::Object body = co_await std::move(building);

        // The same drawing always goes out under the same key.
        std::optional<QString> key = readKeptKey(keep);
        if (!key && replacing)
            key = savedEntry(replacing->rawValue, lookKeysKey());
        if (!key)
            key = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        if (keep.exist()) {
            makeFolder(keep.folder);
            writeFileAtomically(keep.key, key->toUtf8());
        } else if (replacing) {
            saveEntry(*key, replacing->rawValue, lookKeysKey());
        }
        body[QStringLiteral("request_key")] = *key;

        report(progress, PetGenerationPhase::generating);
        checkStopped(stop);
        // A pet made here records its maker: the person signed in as the drawing is asked (the
        // call is theirs, and ends with Cancelled when another person signs in meanwhile).
        co_await client().loadStored();
        const std::optional<CloudSession>& session = client().stored();
        const std::optional<QString> maker = session ? std::optional<QString>(session->userId) : std::nullopt;
        QCoro::Task<QByteArray> sending = client().function(QStringLiteral("generate/look"), std::move(body));
        const QByteArray replyBytes = co_await std::move(sending);
        const LookReply reply = decodeCloudReply<LookReply>(replyBytes);
        asked = Asked{reply.stepId, CloudPet{reply.pet.id, reply.pet.code, std::nullopt, maker}, reply.jobId};
        if (keep.exist()) {
            makeFolder(keep.folder);
            writeFileAtomically(keep.request, asked->encode().serialized(JSONFormat::compact()));
        }
        report(progress, PetGenerationPhase::generating);
    }

    // Wait for the drawing. When the service gave it up, release it and forget the request, so
    // the next try asks afresh; any other failure keeps everything for waiting again.
    std::optional<QUrl> url;
    bool givenUp = false;
    try {
        QCoro::Task<QUrl> waiting = waitForStep(asked->step, std::nullopt, std::nullopt, JobContext{std::nullopt, {}, stop});
        url = co_await std::move(waiting);
    } catch (const Failure& failure) {
        if (failure.kind() != Failure::Kind::notDrawn)
            throw;
        givenUp = true;
    }
    if (givenUp) {
        qCWarning(lcCloudGenerator, "The look step %s did not come out", qUtf8Printable(asked->step));
        if (asked->job) {
            JSONValue::Object finish;
            finish[QStringLiteral("job_id")] = *asked->job;
            finish[QStringLiteral("status")] = QStringLiteral("cancelled");
            QCoro::Task<QByteArray> finishing = client().function(QStringLiteral("generate/finish"), std::move(finish));
            co_await std::move(finishing);
        }
        if (keep.exist()) {
            removeFile(keep.request);
            try {
                removeFile(keep.key);
            } catch (const std::exception&) {
            }
        }
        if (replacing)
            saveEntry(std::nullopt, replacing->rawValue, lookKeysKey());
        QCoro::Task<> refreshing = refreshAccount();
        co_await std::move(refreshing);
        throw Failure(Failure::Kind::notDrawn);
    }

    checkStopped(stop);
    report(progress, PetGenerationPhase::downloading);
    QByteArray bytes;
    if (keep.exist() && QFileInfo(keep.download).isFile()) {
        bytes = readFile(keep.download);
    } else {
        QCoro::Task<QByteArray> downloading = download(*url, pictureResultLimit, stop);
        bytes = co_await std::move(downloading);
        if (keep.exist())
            writeFileAtomically(keep.download, bytes);
    }

    checkStopped(stop);
    report(progress, PetGenerationPhase::processing);
    QCoro::Task<QImage> cutting = plate(bytes);
    const QImage made = co_await std::move(cutting);
    if (keep.exist())
        Raster::writePNG(made, keep.plate);
    if (replacing)
        saveEntry(std::nullopt, replacing->rawValue, lookKeysKey());
    co_return LookResult{made, asked->pet};
}
