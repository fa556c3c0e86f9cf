// CloudMarket: sharing a package as a market work, and changing a work already shared.

#include "market/CloudMarket.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "base/OffThread.h"
#include "life/InstalledWorks.h"
#include "market/TextLanguage.h"
#include "pictures/Raster.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include "Files.h"
#include "ObjectArchive.h"

#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>
#include <memory>

// Shares a local package as a market work, and later changes that work's listing or text.
// publish() checks sign-in and ownership, packs into a working folder, uploads, asks the backend
// for the work, corrects its category, removes the folder, then records the work and reloads the
// user's list. The coroutines copy m_alive and take a PersonFlow first, because the market object
// may be destroyed or the person may change while they are suspended. Failures are held as an
// exception_ptr until both have been tested, and then go to m_problem.
Q_DECLARE_LOGGING_CATEGORY(lcMarket)

using namespace TarvelKit;

namespace {

// What the worker made in the working folder.
struct PublishFiles {
    // Both paths lie inside the working folder, so they are of use only until publish() removes
    // it.
    QString archive;
    std::optional<QString> preview; // none: no still picture, or one that cannot be read
};

// Packs the package and makes its preview; throws what packing or writing the preview throws.
PublishFiles makePublishFiles(const ObjectPackage& package, const QString& folder)
{
    PublishFiles files;
    files.archive = folder + QStringLiteral("/work.tarvel");
    ObjectArchive::pack(package, files.archive, false);
    const QString still = package.manifest.look.still;
    if (still.isEmpty())
        return files;
    const std::optional<QString> path = package.url(still);
    if (!path)
        return files;
    QImage image;
    // Just the reading is guarded. A failure while downscaling or writing the PNG below leaves the
    // function and fails the whole publish.
    try {
        image = Raster::image(*path);
    } catch (const RasterError&) {
        return files; // an unreadable still only means no preview
    }
    const QString preview = folder + QStringLiteral("/preview.png");
    Raster::writePNG(Raster::downscaled(image, 512), preview);
    // Set after the write has returned, so a preview path stands for a finished file.
    files.preview = preview;
    return files;
}

// A fresh value per call, used as one segment of a storage path, which is why the braces are left
// off.
QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

JSONValue stringArray(const QStringList& list)
{
    JSONValue::Array array;
    for (const QString& item : list)
        array.emplace_back(item);
    return JSONValue(std::move(array));
}

} // namespace

QString CloudMarket::notYoursSentence()
{
    return tr("Someone else made this, so it can't be shared as yours. To share your take on it, open it in the "
              "Market and choose “Make Your Own”: your copy credits the original.");
}

QString CloudMarket::madeHereByAnotherSentence()
{
    return tr("Someone else on this computer made this, so it can't be shared as yours.");
}

// Rethrows the stored exception to get its type back, so the pointer must not be null. A server
// code with its own sentence returns from inside the handler; publish() passes this function to
// m_problem.fail() to choose the wording.
QString CloudMarket::publishMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        if (error.kind() == CloudError::Kind::server) {
            const QString& code = error.code();
            if (code == QLatin1String("package_rejected"))
                return tr("Something in this can't be shared: it holds files that are private or not allowed.");
            if (code == QLatin1String("text_rejected"))
                return tr("The name or description doesn't fit this market. Please change it.");
            if (code == QLatin1String("display_name_required"))
                return tr("Choose the name other people see you by before you share anything.");
            if (code == QLatin1String("share_alike_required"))
                return tr("What this was made from asks that changes are shared the same way. Pick the same licence.");
            if (code == QLatin1String("adaptation_not_allowed"))
                return tr("The author of the original doesn't allow changed versions to be shared.");
            if (code == QLatin1String("tools_not_open"))
                return tr("Sharing tools that run code isn't open yet.");
        }
    } catch (...) {
    }
    // Reached by a server code not listed above, by a CloudError of another kind and by other
    // exception types, which the empty handler swallows.
    return describeFailure(failure);
}

// Parameters are taken by value so that the coroutine owns them across its suspensions. If the
// work was created but setting its category failed, the work is still recorded as the user's, yet
// the result is nullopt and the problem is set.
QCoro::Task<std::optional<CloudWork>> CloudMarket::publish(ObjectPackage package, QString kind, QString category,
                                                          QString name, QString description, QString license,
                                                          QStringList tags, std::optional<QString> workId,
                                                          std::optional<QString> adaptedFrom)
{
    // This copy of the shared flag outlives the object, so it can be read after a co_await when
    // `this` may be gone. Test it before touching a member.
    auto alive = m_alive;
    co_await m_client.loadStored();
    if (!*alive)
        co_return std::nullopt;
    const std::optional<QString> user = signedInUser();
    // Every step from here on is for this person only: once they leave, the publish stops where it
    // stands, and nothing of theirs is sent with the next person's token.
    const PersonFlow flow = m_client.flow();
    if (!user) {
        // Wrapped as a CloudError so that the wording comes from the same place as for a failure
        // that was thrown.
        m_problem.set(describeFailure(std::make_exception_ptr(CloudError(CloudError::Kind::notSignedIn))));
        co_return std::nullopt;
    }
    // A piece made here by another person is theirs to share: nothing is packed or sent.
    if (!m_shelf.mayChange(package)) {
        qCWarning(lcMarket) << "publish refused: the piece was made by another person" << package.manifest.id.rawValue;
        m_problem.set(madeHereByAnotherSentence());
        co_return std::nullopt;
    }
    // Another author's work, downloaded here, is never shared as the user's (nor recorded as
    // theirs): nothing is packed or sent. A copy made from it has an id of its own.
    if (const std::optional<InstalledWorks::Record> record = InstalledWorks::record(m_settings, package.manifest.id);
        record && record->mine != true
        && std::none_of(m_mine.begin(), m_mine.end(),
                        [&](const CloudWork& own) { return own.id == record->work && own.mine.author; })) {
        // Reached when the record is not marked as the user's and m_mine does not list the same
        // work with its author flag. A record without the mark still passes if that list vouches
        // for it.
        m_problem.set(notYoursSentence());
        co_return std::nullopt;
    }
    const QString temporary = m_environment.temporaryFolder.isEmpty() ? temporaryFolder() : m_environment.temporaryFolder;

    std::optional<CloudWork> published;
    std::exception_ptr failure;
    // The work exists on the backend from its decoded reply on: from then on it is recorded.
    bool exists = false;
    // Declared outside the try, so the folder is still held, and can be removed, after a failure
    // in any later step.
    std::shared_ptr<WorkFolder> folder;
    try {
        folder = std::make_shared<WorkFolder>(temporary, QStringLiteral("tarvel-share-"));
        // The worker gets copies of the package and the path, so it shares no data with this
        // coroutine.
        QCoro::Task<PublishFiles> making = offThread([package, path = folder->path()] {
            return makePublishFiles(package, path);
        });
        const PublishFiles files = co_await std::move(making);
        // Checked inside the try, so that stopping here still goes through the folder removal
        // below.
        flow.check();

        // Archive and preview share one prefix made of the user and a new id. For user "u1" they
        // become "u1/<id>/package.tarvel" and "u1/<id>/preview.png", and publishing again does not
        // reuse the earlier paths.
        const QString storage = *user + u'/' + uuidText();
        const QString packagePath = storage + QStringLiteral("/package.tarvel");
        QCoro::Task<> uploading = m_client.upload(QStringLiteral("works"), packagePath, files.archive,
                                                  QStringLiteral("application/octet-stream"));
        co_await std::move(uploading);
        flow.check();

        JSONValue::Object body;
        body.emplace(QStringLiteral("kind"), kind);
        body.emplace(QStringLiteral("name"), name);
        body.emplace(QStringLiteral("description"), description);
        // Three steps: the language guessed from the text, then the app's own tag, then "en". A
        // tag such as "pt_BR" is sent as "pt-BR". A missing guess is turned into an empty string
        // so that both cases take the same fallback.
        QString lang = guessTextLanguage(name + u' ' + description).value_or(QString());
        if (lang.isEmpty())
            lang = QString(languageTag()).replace(u'_', u'-');
        if (lang.isEmpty())
            lang = QStringLiteral("en");
        body.emplace(QStringLiteral("lang"), lang);
        body.emplace(QStringLiteral("license"), license);
        body.emplace(QStringLiteral("tags"), stringArray(tags));
        body.emplace(QStringLiteral("package_path"), packagePath);
        // The path enters the body after the upload has finished, so the backend is not told of a
        // preview that failed to arrive.
        if (files.preview) {
            const QString previewPath = storage + QStringLiteral("/preview.png");
            QCoro::Task<> previewing =
                m_client.upload(QStringLiteral("works"), previewPath, *files.preview, QStringLiteral("image/png"));
            co_await std::move(previewing);
            flow.check();
            body.emplace(QStringLiteral("preview_path"), previewPath);
        }
        // Without a value the key is left out of the body rather than sent as null; the same goes
        // for adapted_from.
        if (workId)
            body.emplace(QStringLiteral("work_id"), *workId);
        if (adaptedFrom)
            body.emplace(QStringLiteral("adapted_from"), *adaptedFrom);

        QCoro::Task<QByteArray> publishing = m_client.function(QStringLiteral("market/publish"), std::move(body));
        const QByteArray reply = co_await std::move(publishing);
        flow.check();
        CloudWork work = decodeCloudReply<CloudWork>(reply);
        exists = true;
        // Stored before the category request, so that a failure there still leaves the id and
        // version to record.
        published = work;
        // The publish body carries no category, so a second request sets it, and is skipped when
        // the work came back with the wanted one.
        if (work.category != category) {
            JSONValue::Object parameters{{QStringLiteral("p_work"), work.id}, {QStringLiteral("p_category"), category}};
            QCoro::Task<QByteArray> categorising = postSigned(QStringLiteral("set_work_category"), std::move(parameters));
            co_await std::move(categorising);
            flow.check();
            // The reply was decoded before this change, so the copy handed to the caller is
            // brought into line by hand.
            published->category = category;
        }
    } catch (...) {
        // Kept for later because C++ does not allow co_await in a handler, and removing the folder
        // has to be awaited on success and failure alike.
        failure = std::current_exception();
    }
    if (folder) {
        // The lambda takes over the pointer, so WorkFolder is destroyed on the worker and not on
        // this thread. It is mutable because reset() changes the captured pointer.
        QCoro::Task<bool> removing = offThread([folder = std::move(folder)]() mutable {
            folder.reset();
            return true;
        });
        co_await std::move(removing);
    }
    // Tested after the removal, so the folder is cleaned up even when the person has left.
    if (!*alive || !flow.open())
        co_return std::nullopt;
    if (exists && published) {
        // Runs even if the category request failed, since the work exists by then. The final true
        // marks it as the user's, which lets the next publish of this package pass the ownership
        // test above.
        InstalledWorks::setRecord(m_settings, package.manifest.id,
                                  InstalledWorks::Record{published->id,
                                                         published->version ? published->version->id : QString(),
                                                         true});
        co_await loadMine();
        if (!*alive || !flow.open())
            co_return std::nullopt;
    }
    if (failure) {
        qCWarning(lcMarket) << "publish:" << describeFailure(failure);
        m_problem.fail(failure, &CloudMarket::publishMessage);
        co_return std::nullopt;
    }
    co_return published;
}

// Reloads the list after a failure too, so that it shows the state the backend really holds. True
// means that the request succeeded and the market still exists after the reload.
QCoro::Task<bool> CloudMarket::setListed(CloudWork work, bool listed)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    std::exception_ptr failure;
    try {
        JSONValue::Object parameters{{QStringLiteral("p_work"), work.id}, {QStringLiteral("p_listed"), listed}};
        QCoro::Task<QByteArray> listing = postSigned(QStringLiteral("set_work_listed"), std::move(parameters));
        co_await std::move(listing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !flow.open())
        co_return false;
    if (failure) {
        qCWarning(lcMarket) << "set_work_listed:" << describeFailure(failure);
        m_problem.fail(failure);
    }
    co_await loadMine();
    co_return !failure && *alive;
}

// Saving decides the result: if it fails, nothing is translated or reloaded. A failed translation
// is just logged, and the call still returns true because the new text is already stored.
QCoro::Task<bool> CloudMarket::updateText(CloudWork work, QString name, QString description)
{
    auto alive = m_alive;
    // Saving, translating and reloading are one change of the person who made it.
    const PersonFlow flow = m_client.flow();
    // Clears an earlier message so that it is not taken for the outcome of this change.
    m_problem.set(std::nullopt);
    JSONValue::Object parameters{{QStringLiteral("p_work"), work.id},
                                 {QStringLiteral("p_name"), name},
                                 {QStringLiteral("p_description"), description}};
    // Unlike publish(), there is no fallback here: without a guess the parameter is left out.
    if (const std::optional<QString> lang = guessTextLanguage(name + u' ' + description))
        parameters.emplace(QStringLiteral("p_source_lang"), *lang);
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> saving = postSigned(QStringLiteral("update_work_text"), std::move(parameters));
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !flow.open())
        co_return false;
    if (failure) {
        m_problem.fail(failure);
        co_return false;
    }
    try {
        QCoro::Task<QByteArray> translating =
            m_client.function(QStringLiteral("market/translate-work"), jsonObject(QStringLiteral("work_id"), work.id));
        co_await std::move(translating);
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "market/translate-work:" << describeFailure(std::current_exception());
    }
    if (!*alive || !flow.open())
        co_return false;
    co_await loadMine();
    co_return true;
}
