/*
 * Waits for a step running on the service, fetches its result and turns a downloaded picture into
 * a plate, with small JSON records in the settings beside it. waitForStep ends with an https
 * address, which is what download takes; the bytes download returns can go to plate, which runs
 * makePlate on a worker. Both network calls go through client(), so the person is checked again
 * before a request leaves. The saved-step helpers are separate from the wait: waiting neither
 * saves nor forgets a step, so callers pair it with rememberStep themselves.
 */
#include "CloudGenerator.h"

#include "cloud/CloudCancel.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "base/OffThread.h"
#include "network/BoundedReply.h"
#include "pictures/Bitmap.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"
#include "platform/Settings.h"

#include <AsyncLimit.h>
#include <ISO8601.h>
#include <JSONValue.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroNetworkReply>
#include <chrono>
#include <memory>

using namespace TarvelKit;

Q_LOGGING_CATEGORY(lcCloudGenerator, "com.mivato.tarvel.pets")

namespace {

// The macro only marks the text for translation and leaves the literal as it is, so the same
// constant serves as the English sentence and as the lookup key in message(). Its context has to
// stay equal to the one message() passes.
constexpr const char* notDrawnSentence = QT_TRANSLATE_NOOP("CloudGenerator",
                                                           "The picture didn't come out. Nothing was charged for it. Try again.");
constexpr const char* timedOutSentence = QT_TRANSLATE_NOOP("CloudGenerator",
                                                           "That took too long. Nothing was charged for it. Try again.");

const char* sentence(CloudGenerator::Failure::Kind kind)
{
    // Without a default case the compiler can warn when a new kind has no sentence. The return
    // after the switch covers a value outside the enumeration.
    switch (kind) {
    case CloudGenerator::Failure::Kind::notDrawn:
        return notDrawnSentence;
    case CloudGenerator::Failure::Kind::timedOut:
        return timedOutSentence;
    }
    return notDrawnSentence;
}

double steadySeconds()
{
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so a single reading means nothing; only the
    // difference between two readings does.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Cancels `cancel` on the main thread once the stop token is triggered (from any thread).
std::function<void()> cancelWhenStopped(CloudCancel cancel)
{
    // A stop callback runs on whichever thread requests the stop. The queued call moves the cancel
    // to the signal object's thread and a later turn of its event loop, even when the stop came
    // from that same thread.
    return [cancel] {
        QMetaObject::invokeMethod(cancel.signal(), [cancel] { cancel.cancel(); }, Qt::QueuedConnection);
    };
}

bool isOver(const QString& status)
{
    // Callers test for "succeeded" first. A status that is neither that nor listed here counts as
    // pending, so an unknown word keeps the wait polling until its deadline.
    return status == QLatin1String("failed") || status == QLatin1String("cancelled")
        || status == QLatin1String("abandoned");
}

// The result address of a finished step: present, well-formed and https (exactly, as written).
std::optional<QUrl> httpsResult(const std::optional<QString>& text)
{
    if (!text || !text->startsWith(QLatin1String("https:")))
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// ---- records in the settings ----

// The JSON object stored as text under `key`; none for anything else.
std::optional<JSONValue::Object> storedObject(const Settings& settings, const QString& key)
{
    const std::optional<QString> text = settings.string(key);
    if (!text)
        return std::nullopt;
    // Text that is not JSON ends in the catch and a JSON value such as a list skips the return, so
    // both give the same answer as a missing key.
    try {
        JSONValue tree = JSONValue::parse(text->toUtf8());
        if (JSONValue::Object* object = tree.object())
            return std::move(*object);
    } catch (const DecodeError&) {
    }
    return std::nullopt;
}

// A text-to-text record; none when the object holds anything but texts.
std::optional<std::map<QString, QString>> texts(const JSONValue::Object& object)
{
    std::map<QString, QString> out;
    for (const auto& [key, value] : object) {
        std::optional<QString> text = value.string();
        if (!text)
            return std::nullopt;
        out.emplace_hint(out.end(), key, std::move(*text));
    }
    return out;
}

std::map<QString, QString> textRecord(const Settings& settings, const QString& key)
{
    if (std::optional<JSONValue::Object> object = storedObject(settings, key))
        if (std::optional<std::map<QString, QString>> record = texts(*object))
            return std::move(*record);
    return {};
}

using StepTable = std::map<QString, std::map<QString, QString>>;

StepTable stepTable(const Settings& settings)
{
    const std::optional<JSONValue::Object> object = storedObject(settings, CloudGenerator::trainingStepsKey());
    if (!object)
        return {};
    StepTable table;
    for (const auto& [pet, value] : *object) {
        const JSONValue::Object* inner = value.object();
        std::optional<std::map<QString, QString>> steps = inner ? texts(*inner) : std::nullopt;
        if (!steps)
            return {}; // one entry of another shape: the whole value counts as another shape
        table.emplace(pet, std::move(*steps));
    }
    return table;
}

JSONValue::Object textObject(const std::map<QString, QString>& record)
{
    JSONValue::Object object;
    // The record is a sorted map, so its keys arrive in ascending order and the end is the right
    // place to hint at.
    for (const auto& [key, value] : record)
        object.emplace_hint(object.end(), key, value);
    return object;
}

bool store(Settings& settings, const QString& key, JSONValue::Object object)
{
    return settings.setValue(key, QString::fromUtf8(JSONValue(std::move(object)).serialized(JSONFormat::compact())));
}

} // namespace

// ---- failures ----

QString CloudGenerator::Failure::describe() const
{
    return QString::fromUtf8(sentence(m_kind));
}

QString CloudGenerator::Failure::message() const
{
    // Without an installed translation Qt returns the source text, so the user then sees the same
    // English sentence as describe() gives.
    return QCoreApplication::translate("CloudGenerator", sentence(m_kind));
}

CloudGenerator::StepReply CloudGenerator::StepReply::decode(const JSONDecoder& d)
{
    const CloudReader r(d);
    StepReply v;
    // The status decides what the wait does next, so it is the one field read as required; the
    // others may be absent while a step is pending.
    v.status = r.required<QString>(QStringLiteral("status"));
    v.url = r.optional<QString>(QStringLiteral("url"));
    v.queuePosition = r.optional<qint64>(QStringLiteral("queue_position"));
    v.estimatedStartAt = r.optional<QString>(QStringLiteral("estimated_start_at"));
    v.progress = r.optional<qint64>(QStringLiteral("progress"));
    return v;
}

// ---- the value ----

CloudGenerator::CloudGenerator(Environment environment)
    : m_training(std::make_shared<Training>()),
      m_client(environment.client), m_flow(m_client ? m_client->flow() : PersonFlow()),
      m_forge(environment.forge ? environment.forge : &PetForge::shared()),
      m_settings(environment.settings ? environment.settings : &m_forge->settings()),
      m_monotonic(environment.monotonic ? std::move(environment.monotonic) : std::function<double()>(steadySeconds)),
      m_refreshAccount(std::move(environment.refreshAccount)),
      m_account(environment.account)
{
}

CloudClient& CloudGenerator::client() const
{
    // Callers fetch the client anew for each request instead of holding it, so a long wait ends at
    // its next request once the person has left.
    m_flow.check();
    return *m_client;
}

Settings& CloudGenerator::settings() const
{
    return *m_settings;
}

double CloudGenerator::now() const
{
    return m_monotonic();
}

std::optional<QDateTime> CloudGenerator::expectedStart(const std::optional<QString>& text)
{
    // The internet date-time reader takes no fractional seconds: "…:00.5Z" gives none.
    return text ? parseISO8601(*text) : std::nullopt;
}

// ---- waiting for a step ----

QCoro::Task<QUrl> CloudGenerator::waitForStep(QString stepId, std::optional<ObjectID> pet, std::optional<QString> key,
                                              JobContext context)
{
    // Set once for the whole wait, not per request. It is tested between requests only, so a
    // request sent at 899 s may end after 900 s, and a success it brings is still returned.
    const double deadline = now() + stepDeadline;
    while (now() < deadline) {
        if (context.stopRequested())
            throw CancellationError();
        const double sent = now();
        CloudCancel cancel = CloudCancel::make();
        // Registered before the request starts. If the stop has already been requested, the
        // callback runs during this construction. It is unregistered at the end of each round, so
        // it only ever cancels its own round's request.
        std::stop_callback<std::function<void()>> onStop(context.stop, cancelWhenStopped(cancel));
        QByteArray bytes;
        try {
            JSONValue::Object body;
            body[QStringLiteral("step_id")] = stepId;
            body[QStringLiteral("wait")] = statusWait;
            QCoro::Task<QByteArray> request = client().function(QStringLiteral("generate/status"), std::move(body), cancel);
            bytes = co_await std::move(request);
        } catch (const Cancelled&) {
            // Cancelled can also come from something other than this context's stop. Only the stop
            // becomes a CancellationError; anything else passes on unchanged.
            if (context.stopRequested())
                throw CancellationError();
            throw;
        }
        const StepReply reply = decodeCloudReply<StepReply>(bytes);
        if (reply.status == QLatin1String("succeeded")) {
            if (std::optional<QUrl> url = httpsResult(reply.url))
                co_return *url;
            // The step is finished on the service, so polling again could not bring an address; it
            // ends like a failed one.
            qCWarning(lcCloudGenerator, "Step %s succeeded without an https result", qUtf8Printable(stepId));
            throw Failure(Failure::Kind::notDrawn);
        }
        if (isOver(reply.status))
            throw Failure(Failure::Kind::notDrawn);
        // Reached only for a pending step, so a finished one never writes a queue place or
        // progress here.
        if (pet && key)
            forge().annotateStep(*pet, *key, reply.queuePosition, expectedStart(reply.estimatedStartAt), reply.progress,
                                 context);
        // The backend holds each request for up to "wait" seconds; one that answers at once is
        // asked again only after a short pause.
        const double spent = now() - sent;
        // An answer after 0.2 s is followed by a pause of 0.8 s, one after 20 s by none. The
        // deadline is tested again so that a wait already over does not sleep first.
        if (spent < minimumPollInterval && now() < deadline) {
            QCoro::Task<> pause = forge().sleep(minimumPollInterval - spent, context.stop);
            co_await std::move(pause);
        }
    }
    // The step may still finish on the service. Its saved id is left alone, so a later run can
    // wait for it again.
    throw Failure(Failure::Kind::timedOut);
}

// ---- records in the settings ----

std::map<QString, QString> CloudGenerator::savedSteps(const ObjectID& pet) const
{
    StepTable table = stepTable(settings());
    auto found = table.find(pet.rawValue);
    return found == table.end() ? std::map<QString, QString>{} : std::move(found->second);
}

void CloudGenerator::rememberStep(std::optional<QString> stepId, const QString& key, const ObjectID& pet)
{
    StepTable table = stepTable(settings());
    // Indexing creates an empty entry for a pet that has none. When the call only forgets a key,
    // the emptiness test below removes that entry again, so no pet is stored without steps.
    std::map<QString, QString>& steps = table[pet.rawValue];
    if (stepId)
        steps[key] = *stepId;
    else
        steps.erase(key);
    if (steps.empty())
        table.erase(pet.rawValue);
    JSONValue::Object object;
    for (const auto& [petKey, petSteps] : table)
        object.emplace_hint(object.end(), petKey, textObject(petSteps));
    store(settings(), trainingStepsKey(), std::move(object));
}

// `defaultsKey` picks the record in the settings and `key` the entry in it, a pet id for instance.
// Both are texts, so the compiler does not notice them swapped.
std::optional<QString> CloudGenerator::savedEntry(const QString& key, const QString& defaultsKey) const
{
    const std::map<QString, QString> record = textRecord(settings(), defaultsKey);
    auto found = record.find(key);
    return found == record.end() ? std::nullopt : std::optional<QString>(found->second);
}

bool CloudGenerator::saveEntry(std::optional<QString> value, const QString& key, const QString& defaultsKey)
{
    std::map<QString, QString> record = textRecord(settings(), defaultsKey);
    if (value)
        record[key] = *value;
    else
        record.erase(key);
    // The whole record is written even when the removed key was not there, so the result tells
    // about the write, not about whether an entry existed.
    return store(settings(), defaultsKey, textObject(record));
}

// ---- downloading a result ----

QCoro::Task<QByteArray> CloudGenerator::download(QUrl url, qint64 maxBytes, std::stop_token stop)
{
    if (stop.stop_requested())
        throw CancellationError();
    // Through the client, made for whoever is signed in now: a result that comes back for
    // somebody else is dropped (Cancelled).
    CloudCancel cancel = CloudCancel::make();
    std::stop_callback<std::function<void()>> onStop(stop, cancelWhenStopped(cancel));
    CloudClient::Fetched fetched;
    try {
        QCoro::Task<CloudClient::Fetched> fetching = client().fetchBytes(std::move(url), maxBytes, cancel);
        fetched = co_await std::move(fetching);
    } catch (const Cancelled&) {
        if (stop.stop_requested() || cancel.isCancelled())
            throw CancellationError();
        throw;
    }
    // The transfer can finish before a queued cancel reaches it. Without this second test a
    // stopped caller would still get the bytes, or a Failure in place of the cancellation.
    if (stop.stop_requested() || cancel.isCancelled())
        throw CancellationError();
    // Tested before the status, so an oversized answer is reported as too large whatever its
    // status was, and resultUnusable() holds for it.
    if (fetched.tooLarge) {
        qCWarning(lcCloudGenerator, "Result download over %lld bytes refused", static_cast<long long>(maxBytes));
        throw Failure(Failure::Kind::notDrawn, Failure::Download{.status = 0, .tooLarge = true});
    }
    // A transfer without a status, or cut short by the network (or stalled), failed as offline
    // in the client.
    if (fetched.status < 200 || fetched.status > 299) {
        qCWarning(lcCloudGenerator, "Result download answered %d", fetched.status);
        throw Failure(Failure::Kind::notDrawn, Failure::Download{.status = fetched.status});
    }
    co_return std::move(fetched.body);
}

// ---- plates ----

QImage CloudGenerator::makePlate(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        throw RasterError(RasterError::Kind::unreadable);
    const QImage picture = Raster::read(&buffer);
    if (picture.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    // Fitting comes first, so the margin test and the cut-out both work on the reduced picture and
    // its size, not on the original's.
    const QImage fitted = aspectFit(picture, 1024, 768);
    if (const std::optional<Bitmap> bitmap = Bitmap::from(fitted)) {
        if (const std::optional<QRect> box = bitmap->opaqueBounds(16)) {
            // Margins already transparent: the picture was cut out by the service.
            if (box->width() < fitted.width() - 2 || box->height() < fitted.height() - 2)
                return fitted;
        }
    }
    // Also reached when no bitmap could be made or no opaque box was found, so the cut-out decides
    // about those pictures too.
    return Cutout::cut(fitted);
}

QCoro::Task<QImage> CloudGenerator::plate(QByteArray bytes)
{
    // The bytes move into the closure and makePlate is static, so the worker touches neither the
    // generator nor this coroutine's parameter.
    QCoro::Task<QImage> work = offThread([bytes = std::move(bytes)] { return makePlate(bytes); });
    QImage made = co_await std::move(work);
    co_return made;
}
