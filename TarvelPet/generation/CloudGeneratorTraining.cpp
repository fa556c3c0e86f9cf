// Opening and closing a pet's training job with the generation service.
//
// A job is the service's unit of charge for one pet: the packs the user chose, quoted against what
// the pet already has. The pet's open job is kept in "cloudOpenJobs" until it is closed with
// nothing pending, so a run that was interrupted takes its job over again instead of paying for a
// new one; steps the job already started are saved as started steps first, so the step
// operations wait for them instead of making them again. The job a training opened is recorded
// even when its answer comes after the person left (see openTraining). A training asked for is
// remembered before its request leaves (AskedTraining), so one whose answer never came is not
// asked for again by itself. A kept job the backend no longer knows is let go.

#include "CloudGenerator.h"

#include "AskedTraining.h"

#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/models/CloudQuote.h"
#include "cloud/models/CloudRecord.h"
#include "cloud/models/CloudTrainingJob.h"
#include "cloud/CloudPet.h"
#include "base/CloudError.h"
#include "world/PetFiles.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <JSONValue.h>

#include <QSet>
#include <set>

using namespace TarvelKit;

namespace {

// The one field of the reply of "generate/train".
struct TrainReply {
    QString jobId;
    static TrainReply decode(const JSONDecoder& d) { return TrainReply{CloudReader(d).required<QString>(QStringLiteral("job_id"))}; }
};

JSONValue strings(const QStringList& list)
{
    JSONValue::Array array;
    array.reserve(size_t(list.size()));
    for (const QString& text : list)
        array.emplace_back(text);
    return array;
}

JSONValue haveObject(const CloudAccount::Have& have)
{
    JSONValue::Object o;
    o[QStringLiteral("poses")] = strings(have.poses);
    o[QStringLiteral("moves")] = strings(have.moves);
    return o;
}

void addOnce(QStringList& list, const QString& name)
{
    if (!list.contains(name))
        list << name;
}

} // namespace

QCoro::Task<> CloudGenerator::refreshAccount()
{
    if (m_refreshAccount) {
        QCoro::Task<> refreshing = m_refreshAccount();
        co_await std::move(refreshing);
    }
}

void CloudGenerator::refuseTraining(const ObjectPackage& pet) const
{
    if (!m_account)
        throw SpendingRefused();
    if (const std::optional<QString> refusal = m_account->planRefusal(pet))
        throw PurchaseRefused(*refusal);
}

QCoro::Task<> CloudGenerator::openTraining(QStringList packs, ObjectID pet, Look look, GenerationProfile profile,
                                           JobContext context)
{
    const std::optional<ObjectPackage> package = forge().shelf().templateFor(pet);
    if (!package)
        throw RasterError(RasterError::Kind::unreadable);
    // Every way of teaching a pet (Teach, Learn Again, a job taken up again, a restart) opens its
    // job here, so whose the pet is and whether any plan lets it learn are asked here, before the
    // pet is registered, a job looked up or a purchase begun: another account's pet (also one
    // registered before owners were kept), an adopted pet and a demo pet are sent nothing.
    // (The plan rule holds the owner rule: CloudAccount::planRefusal.) Without an account there
    // is no teaching at all.
    refuseTraining(*package);

    CloudPetRegistrar registrar;
    registrar.client = m_client;
    registrar.shelf = &forge().shelf();
    if (PetFiles* files = forge().environment().petFiles)
        registrar.card = [files](const ObjectPackage& p) { return files->card(p); };
    PetForge* forgePointer = m_forge;
    registrar.languages = [forgePointer] { return forgePointer->preferredLanguages(); };
    QCoro::Task<CloudPet> registering = registeredCloudPet(*package, std::move(registrar));
    const CloudPet cloudPet = co_await std::move(registering);

    std::set<QString> poseNames;
    for (const auto& [name, path] : look.poses)
        poseNames.insert(name);
    QSet<QString> clipNames;
    for (const auto& [name, clip] : look.clips)
        clipNames.insert(name);
    CloudAccount::Have have = CloudAccount::trainingHave(poseNames, clipNames, profile);

    const std::optional<QString> open = savedEntry(pet.rawValue, openJobsKey());
    if (open) {
        JSONValue::Object jobBody;
        jobBody[QStringLiteral("job_id")] = *open;
        QCoro::Task<QByteArray> asking = client().function(QStringLiteral("generate/job"), std::move(jobBody));
        QByteArray jobBytes;
        try {
            jobBytes = co_await std::move(asking);
        } catch (const CloudError& error) {
            // A job the backend does not know can never be taken up: it and the steps saved for
            // it are let go, so the next opening trains anew. Any other failure keeps them for
            // the next opening to ask again.
            if (error == CloudError::server(QStringLiteral("not_found")))
                forgetJob(pet);
            throw;
        }
        const CloudTrainingJob job = decodeCloudReply<CloudTrainingJob>(jobBytes);

        // Steps the job already made or started are waited for, not made again.
        for (const CloudTrainingJob::Step& step : job.steps) {
            if (step.status != QLatin1String("succeeded") && step.status != QLatin1String("submitted"))
                continue;
            const bool had = step.kind == QLatin1String("pose") ? have.poses.contains(step.name)
                                                                : have.moves.contains(step.name);
            if (!had)
                rememberStep(step.id, step.kind + u':' + step.name, pet);
        }

        if (job.status == QLatin1String("open")) {
            const QSet<QString> asked(job.request.packs.begin(), job.request.packs.end());
            const QSet<QString> wanted(packs.begin(), packs.end());
            if (asked == wanted) {
                m_training->job = *open;
                co_return;
            }
            JSONValue::Object finishBody;
            finishBody[QStringLiteral("job_id")] = *open;
            finishBody[QStringLiteral("status")] = QStringLiteral("cancelled");
            QCoro::Task<QByteArray> finishing = client().function(QStringLiteral("generate/finish"), std::move(finishBody));
            co_await std::move(finishing);
        }

        // Settle the started steps: what succeeded counts as had, the rest is forgotten.
        const std::map<QString, QString> saved = savedSteps(pet);
        for (const auto& [key, stepId] : saved) {
            JSONValue::Object statusBody;
            statusBody[QStringLiteral("step_id")] = stepId;
            QCoro::Task<QByteArray> checking = client().function(QStringLiteral("generate/status"), std::move(statusBody));
            const QByteArray statusBytes = co_await std::move(checking);
            const StepReply reply = decodeCloudReply<StepReply>(statusBytes);
            if (reply.status == QLatin1String("succeeded")) {
                if (key.startsWith(QLatin1String("pose:")))
                    addOnce(have.poses, key.mid(5));
                else if (key.startsWith(QLatin1String("move:")))
                    addOnce(have.moves, key.mid(5));
            } else {
                rememberStep(std::nullopt, key, pet);
            }
        }

        JSONValue::Object quoteBody;
        quoteBody[QStringLiteral("packs")] = strings(packs);
        quoteBody[QStringLiteral("have")] = haveObject(have);
        QCoro::Task<QByteArray> quoting = client().function(QStringLiteral("generate/quote"), std::move(quoteBody));
        const QByteArray quoteBytes = co_await std::move(quoting);
        const CloudQuote quote = decodeCloudReply<CloudQuote>(quoteBytes);
        if (quote.plan.poses.empty() && quote.plan.moves.empty()) {
            // Nothing left to make: the steps run in the recorded job.
            m_training->job = *open;
            co_return;
        }
    }

    // A training asked for before whose answer never came may have been opened and paid for:
    // another is opened only when the person chooses it (which lets go of the record first).
    if (AskedTraining::person(settings(), pet))
        throw TrainingMayBeOpen();

    // Teaching spends the pet's plan: a purchase like any other, through the account's gate, and
    // none while another is under way.
    std::optional<CloudAccount::PurchasePass> pass = m_account->beginPurchase(QStringLiteral("teach:") + pet.rawValue);
    if (!pass)
        throw PurchaseRefused(m_account->purchaseRefusal().value_or(QString()));
    JSONValue::Object trainBody;
    trainBody[QStringLiteral("pet_id")] = cloudPet.id;
    trainBody[QStringLiteral("packs")] = strings(packs);
    trainBody[QStringLiteral("have")] = haveObject(have);
    trainBody[QStringLiteral("redo")] = !context.replacing.isEmpty();
    // Once the request has left, the job is paid for, whatever becomes of the session: a job
    // answered after its person left is kept as the pet's open job all the same (the pet is that
    // person's, and only they can teach it), so that at their return it is taken up, not opened
    // and paid for again. This run stops there (PersonLeft) and the forge's job waits for them.
    // The job is kept before the asked record goes, so that an app ended between the two finds
    // the job (AskedTraining reads such a record as answered).
    CloudClient::KeepAnswer keep = [this, pet](const QByteArray& answer) {
        const QString job = decodeCloudReply<TrainReply>(answer).jobId;
        if (saveEntry(job, pet.rawValue, openJobsKey()))
            AskedTraining::letGo(settings(), pet);
        qCInfo(lcCloudGenerator, "%s: the job opened after its person left is kept for their return",
               qPrintable(pet.description()));
    };
    // Remembered, with its person and the pet's open job now, before it leaves; a training that
    // cannot be remembered is not asked for.
    const std::optional<QString> session = client().stored() ? std::optional<QString>(client().stored()->userId)
                                                              : std::nullopt;
    if (!AskedTraining::record(settings(), pet, session.value_or(QString()), savedEntry(pet.rawValue, openJobsKey()))) {
        qCCritical(lcCloudGenerator, "%s: the training could not be remembered, so it is not asked for",
                   qPrintable(pet.description()));
        throw TrainingNotRecorded();
    }
    QCoro::Task<QByteArray> training = client().function(QStringLiteral("generate/train"), std::move(trainBody),
                                                         pass->spending(), {}, std::move(keep));
    QByteArray trainBytes;
    try {
        trainBytes = co_await std::move(training);
    } catch (const CloudError& error) {
        // Only the backend's own refusal of this request says that nothing was opened. Anything
        // else (no answer, a gateway's status, a server error, a reply that names nothing) leaves
        // it unknown: the record stays, and the person is offered a new, paid training.
        if (isNamedRefusal(error)) {
            AskedTraining::letGo(settings(), pet);
            throw;
        }
        qCWarning(lcCloudGenerator, "%s: the training's outcome is not known: %s", qPrintable(pet.description()),
                  qUtf8Printable(error.describe()));
        throw TrainingMayBeOpen();
    } catch (const SpendingRefused&) {
        AskedTraining::letGo(settings(), pet); // refused before it was sent
        throw;
    }
    pass.reset();
    // Answered, but the job's id cannot be read: it may be open all the same.
    std::optional<TrainReply> reply;
    try {
        reply = decodeCloudReply<TrainReply>(trainBytes);
    } catch (const DecodeError& error) {
        qCWarning(lcCloudGenerator, "%s: the training's answer could not be read: %s", qPrintable(pet.description()),
                  qUtf8Printable(error.describe()));
        throw TrainingMayBeOpen();
    }
    // The job first, then the record: the record goes only once the job is kept.
    if (saveEntry(reply->jobId, pet.rawValue, openJobsKey()))
        AskedTraining::letGo(settings(), pet);
    m_training->job = reply->jobId;
    QCoro::Task<> refreshing = refreshAccount();
    co_await std::move(refreshing);
}

void CloudGenerator::forgetJob(const ObjectID& pet)
{
    qCInfo(lcCloudGenerator, "%s: its kept job is unknown to the backend and is let go", qPrintable(pet.description()));
    saveEntry(std::nullopt, pet.rawValue, openJobsKey());
    for (const auto& [key, stepId] : savedSteps(pet))
        rememberStep(std::nullopt, key, pet);
}

QCoro::Task<> CloudGenerator::closeTraining(ObjectID pet, bool cancelled)
{
    if (!m_training->job)
        co_return;
    const QString job = *m_training->job;
    const bool pending = !savedSteps(pet).empty();
    JSONValue::Object body;
    body[QStringLiteral("job_id")] = job;
    body[QStringLiteral("status")] = cancelled || pending ? QStringLiteral("cancelled") : QStringLiteral("done");
    QString failure;
    try {
        QCoro::Task<QByteArray> finishing = client().function(QStringLiteral("generate/finish"), std::move(body));
        co_await std::move(finishing);
        if (savedEntry(pet.rawValue, openJobsKey()) == job && savedSteps(pet).empty())
            saveEntry(std::nullopt, pet.rawValue, openJobsKey());
    } catch (const Error& error) {
        failure = error.describe();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isNull())
        qCCritical(lcCloudGenerator, "Could not close training: %s", qUtf8Printable(failure));
    // Closing never fails its caller, also when the account cannot be reloaded.
    try {
        QCoro::Task<> refreshing = refreshAccount();
        co_await std::move(refreshing);
    } catch (...) {
        qCWarning(lcCloudGenerator, "Could not reload the account after closing training");
    }
}
