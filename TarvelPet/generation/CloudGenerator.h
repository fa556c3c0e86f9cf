#pragma once

// The generator that works through the backend's generation functions: its value (a shared
// training record and the cloud client), its failures, and the calls its operations share — the
// status long-poll of a generation step, the started steps and other one-entry records kept in the
// settings, the download of a result and turning a downloaded picture into a plate.
//
// Requests go through the cloud client (`function`, `post`, `accessToken`); replies are read with
// the cloud reply reader (snake_case keys). The client's CloudError and the reply reader's
// DecodeError reach callers unchanged, never wrapped. A stopped context ends a wait or a download
// with TarvelKit::CancellationError.
//
// Work sent to the service is asked for once: the backend's ids of started steps are kept in the
// settings ("cloudTrainingSteps") until their results are installed, so an interrupted run waits
// again instead of making the thing again. "cloudOpenJobs" and "cloudLookKeys" keep one text per
// pet the same way. Each is a JSON object stored as compact JSON text; a stored value of another
// shape reads as empty and the next write replaces it. Every read-change-write happens within one
// turn of the main thread, so two steps never lose each other's entries.
//
// Main thread only, apart from the plate's decoding and cut-out, which run on a worker.

#include "base/PersonFlow.h"
#include "cloud/CloudPet.h"
#include "generation/PetForge.h"
#include "generation/PetGenerator.h"

#include <Error.h>
#include <ObjectID.h>

#include <GenerationProfile.h>
#include <JSONValue.h>
#include <Look.h>

#include <QByteArray>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

class CloudAccount;
class CloudClient;
class PhotoClassifier;
class Settings;

namespace TarvelKit {
class JSONDecoder;
}

Q_DECLARE_LOGGING_CATEGORY(lcCloudGenerator)

// What a cloud generator is built with. The cloud client is required; the other empty members
// take the app's: the shared forge (whose sleep is used), the forge's settings, and the system's
// monotonic clock.
struct CloudGeneratorEnvironment {
    CloudClient* client = nullptr;
    PetForge* forge = nullptr;
    Settings* settings = nullptr;
    // Seconds on a clock that only moves forward (the long-poll's deadline and pacing).
    std::function<double()> monotonic;
    // Reloads the account after the service charged or released something (the app's: the
    // account's refresh); nothing is reloaded when unset.
    std::function<QCoro::Task<>()> refreshAccount;
    // The account store teaching spends through, one purchase at a time (its gate hands out the
    // pass the client asks of a teaching request); unset, nothing can be taught.
    CloudAccount* account = nullptr;
};

class CloudGenerator : public PetGenerator {
public:
    using Environment = CloudGeneratorEnvironment;

    // The training job this generator opened or took over, shared by every holder of the
    // generator so the job opened through one is the one closed through another. Nothing clears it.
    class Training {
    public:
        std::optional<QString> job;
    };

    // The generation service gave no result.
    class Failure : public TarvelKit::Error {
    public:
        enum class Kind {
            notDrawn, // the step failed, or came back without a usable result; nothing was charged
            timedOut, // the step was still pending when the wait gave up
        };
        // What a result download found, for a failure that came from one.
        struct Download {
            int status = 0;        // the answer's HTTP status; 0 when the result was refused for its size
            bool tooLarge = false; // the result was over its kind's limit
        };
        explicit Failure(Kind kind, std::optional<Download> download = std::nullopt)
            : m_kind(kind), m_download(download)
        {
        }
        Kind kind() const { return m_kind; }
        const std::optional<Download>& download() const { return m_download; }
        // A download that can only fail the same way again: the result is gone (404, 410) or too
        // large. Any other answer (a passing 5xx, a refusal) may go away.
        bool resultUnusable() const
        {
            return m_download && (m_download->tooLarge || m_download->status == 404 || m_download->status == 410);
        }
        // The English sentence.
        QString describe() const override;
        // The sentence in the user's language (the English text is the key).
        QString message() const;
        bool operator==(const Failure& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
        std::optional<Download> m_download;
    };

    // A reply of "generate/status".
    struct StepReply {
        QString status; // "succeeded"; "failed", "cancelled", "abandoned"; anything else is pending
        std::optional<QString> url;
        std::optional<qint64> queuePosition;
        std::optional<QString> estimatedStartAt;
        std::optional<qint64> progress;

        static StepReply decode(const TarvelKit::JSONDecoder& d);
    };

    // The settings keys of the kept records.
    static QString openJobsKey() { return QStringLiteral("cloudOpenJobs"); }
    static QString trainingStepsKey() { return QStringLiteral("cloudTrainingSteps"); }
    static QString lookKeysKey() { return QStringLiteral("cloudLookKeys"); }

    // How long a step may stay pending, the "wait" asked of the backend per status request, and
    // the least time between two status requests (a backend that answers at once is not hammered).
    static constexpr double stepDeadline = 900;
    static constexpr int statusWait = 20;
    static constexpr double minimumPollInterval = 1;

    explicit CloudGenerator(Environment environment);

    const std::shared_ptr<Training>& training() const { return m_training; }
    // The client, for a request of this generator's job. A job is the person's it was made for:
    // once they have left, it asks nothing more (not with the next person's token) and this
    // throws PersonLeft; its saved steps wait for its own person's next run.
    CloudClient& client() const;
    PetForge& forge() const { return *m_forge; }
    Settings& settings() const;

    // The step key of a pose or a move: "pose:<name>", "move:<name>" (also the job step's id).
    static QString poseKey(const QString& name) { return QStringLiteral("pose:") + name; }
    static QString moveKey(const QString& name) { return QStringLiteral("move:") + name; }

    // ---- training jobs ----

    // Makes the pet ready for steps: takes over the pet's recorded open job when it was asked for
    // the same packs, else settles the steps saved from earlier runs, asks for a quote and opens a
    // new job unless nothing is left to make. `training()->job` then names the job the steps run
    // in. Throws RasterError(unreadable) when the pet is not on the shelf, and the errors of the
    // registration and of every request, unchanged.
    // Another account's pet, an adopted pet and a demo pet (the account's plan rule) and any pet
    // without an account are refused here.
    QCoro::Task<> openTraining(QStringList packs, TarvelKit::ObjectID pet, TarvelKit::Look look,
                               TarvelKit::GenerationProfile profile, JobContext context) override;
    // Another account's pet, an adopted pet and a demo pet: the plan rule's refusal
    // (PurchaseRefused); no account at all: SpendingRefused.
    void refuseTraining(const TarvelKit::ObjectPackage& pet) const override;
    // Finishes the job this generator opened ("cancelled" when asked, or while started steps are
    // still saved; else "done") and forgets the pet's open job once nothing of it is pending.
    // Never throws: a failure is logged. The account is refreshed either way.
    QCoro::Task<> closeTraining(TarvelKit::ObjectID pet, bool cancelled) override;

    // ---- steps ----

    // Makes a pose with the service (the base plate, the source photos and a line about the
    // animal) and installs its plate, canvas picture and look picture into the pet's package.
    // A step started earlier and still saved is waited for instead of being started again; the
    // saved step is forgotten once the pose is installed. Throws RasterError(unreadable) without
    // an open job, a package on the shelf, a readable canvas record or readable pictures; the
    // waits', downloads' and replacement's errors otherwise.
    QCoro::Task<> learnPose(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;
    // Makes a move video with the service from the pet's canvas pictures and has the forge cut and
    // install it. The video is kept in the pet's folder of the videos folder and used again next
    // time unless the move is being made again from scratch. A fresh video the cut refuses is
    // asked for again, three times at most, the third installed without the cut's frame checks.
    // Throws as learnPose, and the last MoveCut::Failure when every try was refused.
    QCoro::Task<> learnMove(QString name, TarvelKit::ObjectID pet, TarvelKit::GenerationProfile profile,
                            JobContext context) override;

    // Long-polls a generation step until it is done and returns its result's address (always
    // https). With both a pet and a step key, the pet's job step of that key shows the queue
    // place, expected start and progress while it waits. Throws Failure(notDrawn) for a step
    // that failed or succeeded without an https address, Failure(timedOut) after 900 s, the
    // client's and the reply reader's errors, and CancellationError when the context stops.
    QCoro::Task<QUrl> waitForStep(QString stepId, std::optional<TarvelKit::ObjectID> pet, std::optional<QString> key,
                                  JobContext context);

    // The started steps of a pet: step key → the backend's step id (empty when none).
    std::map<QString, QString> savedSteps(const TarvelKit::ObjectID& pet) const;
    // Lets go of the pet's kept job and the steps saved for it.
    void forgetJob(const TarvelKit::ObjectID& pet);
    // Keeps a started step's id under its key, or forgets the key when `stepId` is none (and the
    // pet's entry with its last key).
    void rememberStep(std::optional<QString> stepId, const QString& key, const TarvelKit::ObjectID& pet);

    // One entry of a text-to-text record kept in the settings under `defaultsKey`.
    std::optional<QString> savedEntry(const QString& key, const QString& defaultsKey) const;
    // Sets the entry, or removes it when `value` is none, and stores the whole record; whether it
    // reached the disk.
    bool saveEntry(std::optional<QString> value, const QString& key, const QString& defaultsKey);

    // The most bytes a downloaded result may have, by kind: a picture (a plate, a look, a kitten)
    // and a move video. Generated results are a few MiB; these leave them ample room.
    static constexpr qint64 pictureResultLimit = qint64(64) << 20;
    static constexpr qint64 videoResultLimit = qint64(128) << 20;

    // A plain GET of a result on the client's network manager: no key, no bearer. Returns the
    // bytes of a 2xx answer; Failure(notDrawn) for another status and for a result over
    // `maxBytes` (refused at its Content-Length, else aborted once it passes), either carrying
    // what the download found; CloudError(offline) when the transfer fails or stalls (silent or
    // drip-fed for a whole idle span of the client's requests); CancellationError (the transfer
    // aborted) when `stop` is triggered.
    QCoro::Task<QByteArray> download(QUrl url, qint64 maxBytes, std::stop_token stop);

    // A downloaded picture as a plate: fitted into 1024 × 768; a picture that already has
    // transparent margins is used as fitted, any other is cut out. Decoding and cutting run on a
    // worker. Throws RasterError(unreadable) for bytes that are not a picture within the limits,
    // CutoutError(nothingFound) when the cut-out finds nothing.
    static QCoro::Task<QImage> plate(QByteArray bytes);
    // The same work, synchronously, on the calling thread.
    static QImage makePlate(const QByteArray& bytes);

    // The expected start of a status reply: an internet date-time without fractional seconds.
    static std::optional<QDateTime> expectedStart(const std::optional<QString>& text);

    // ---- recognition and look drawing ----

    // The names kept in a drawing's keep folder: the draft package, the request key, the accepted
    // request, the downloaded picture and the cut-out plate. Each marks how far a drawing came.
    static QString keptPackage() { return QStringLiteral("package"); }
    static QString keptKey() { return QStringLiteral("cloud-look-key"); }
    static QString keptRequest() { return QStringLiteral("cloud-look.json"); }
    static QString keptDownload() { return QStringLiteral("downloaded-image"); }
    static QString keptPlate() { return QStringLiteral("plate.png"); }

    // Guesses the animal in the photos on this computer alone: each photo's animal kind, then
    // whether it shows a subject at all, one check at a time on a worker. The first photo with a
    // kind answers it; no photo with a subject gives `noAnimal`. Never throws.
    QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token stop) override;
    // The classifier of the photo checks; the shared default one when unset (tests hand in theirs).
    void useClassifier(std::shared_ptr<const PhotoClassifier> classifier);

    // Has the service draw a new pet from one or two photos and returns its draft package. A keep
    // folder holds every stage reached, so a later call with it picks up from the furthest one; a
    // redraw without one keeps its request key in "cloudLookKeys" under the pet's id. Reports
    // preparing, generating (once or twice), downloading, processing. Throws
    // Failure(notDrawn) when the service gave the picture up (after releasing it and forgetting its
    // key), the wait's, the client's and the reply reader's errors unchanged, RasterError,
    // CutoutError, file errors, and CancellationError once `request.stop` is triggered. A draft
    // folder outside a keep folder is removed again on failure.
    QCoro::Task<PetDraft> drawLook(LookRequest request) override;

    // A picture as a JPEG data URL ("data:image/jpeg;base64,…", one line): quality 92, any
    // transparency flattened onto white. Throws RasterError(unreadable) when the picture cannot be
    // encoded (a null image), never an empty URL.
    static QString jpegDataURL(const QImage& image);

    // ---- draft packages ----

    // The draft of a kitten whose picture the service drew as step `step`: waits for it,
    // downloads it, cuts it out and builds the draft in a new temporary "tarvel-kitten-<UUID>"
    // folder, tagged "kitten" and 0.65 times as tall as its picture makes it. No source photos.
    // Throws as drawLook's wait, download and build do; the folder is removed on a failed build.
    QCoro::Task<PetDraft> kittenDraft(QString step, CloudPet pet, QString name, std::optional<QString> species,
                                      TarvelKit::GenerationProfile profile, std::stop_token stop = {});

    // A drawn look turned into a complete, saved package in `folder`: the plate placed on the pet
    // canvas, the canvas record measured on it, the still (also as the base pose's picture), the
    // cloud record and a manifest named `name` (under "zh-Hans" and "en") whose size follows from
    // the picture, tagged with `species` after "pet" when given. Throws CutoutError(nothingFound)
    // for a canvas with nothing on it, RasterError(unreadable) when no still can be cut, and the
    // file and encoding errors; files already written stay. Synchronous.
    static PetDraft buildDraft(const QString& folder, const QImage& plate, const CloudPet& pet,
                               const TarvelKit::ObjectID& id, const QString& name, const QString& basePose,
                               const std::optional<QString>& species);
    // The box height of a drawn pet whose opaque box is `ratio` of its stage high: 3.0 below 0.1,
    // else 0.55 / ratio kept within 0.4 … 3.0.
    static double draftHeight(double ratio);

private:
    // What the service drew: the cut-out plate and the pet's cloud record.
    struct LookResult {
        QImage plate;
        CloudPet pet;
    };
    QCoro::Task<LookResult> generateLook(QList<QImage> photos, TarvelKit::PetCard card, QString name,
                                         TarvelKit::ObjectID id, std::optional<TarvelKit::ObjectID> replacing,
                                         std::function<void(PetGenerationPhase)> progress,
                                         std::optional<QString> keepingIn, std::stop_token stop);
    // The body of "generate/look" (without its request key).
    QCoro::Task<TarvelKit::JSONValue::Object> lookBody(QList<QImage> photos, TarvelKit::PetCard card, QString name,
                                                       TarvelKit::ObjectID id,
                                                       std::optional<TarvelKit::ObjectID> replacing) const;

    double now() const;
    QCoro::Task<> refreshAccount();

    std::shared_ptr<Training> m_training;
    CloudClient* m_client;
    // The person the generator was made for: their scope, and the client's session of then.
    PersonFlow m_flow;
    PetForge* m_forge;
    Settings* m_settings;
    std::function<double()> m_monotonic;
    std::function<QCoro::Task<>()> m_refreshAccount;
    CloudAccount* m_account;
    std::shared_ptr<const PhotoClassifier> m_classifier; // none: the shared default
};
