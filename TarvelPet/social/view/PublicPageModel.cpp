/*
 * Publishes or hides one pet's web page and supplies the texts and flags its sheet binds to.
 * setPublic() starts the coroutine run(), which settles the session, the package, its ownership
 * and its cloud record, then either hides the page or makes, uploads and registers a clip and only
 * then makes the page public. The getters read the state run() leaves in the members, and
 * stateChanged is emitted when it starts and when it ends. Apart from the clip maker, an empty
 * member of the environment is replaced by a shared object or a platform service.
 */
#include "PublicPageModel.h"

#include "base/Analytics.h"
#include "backup/CloudBackup.h"
#include "base/AppLanguage.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "base/StoreProblem.h"
#include "ui/PrivateFiles.h"
#include "world/Shelf.h"

#include <Error.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QUuid>

namespace {

// The sentence of a failed step; empty when nobody is to be told (the person left).
QString publicPageSentence(std::exception_ptr failure)
{
    // The empty sentence is dropped by fail() in run(), so such a failure ends the operation with
    // `problem` still empty.
    if (StoreProblem::untold(failure))
        return QString();
    // An exception_ptr can't be inspected directly; rethrowing it lets the handlers pick the
    // sentence by type, and the last one keeps unknown exceptions from escaping.
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        return error.message();
    } catch (const TarvelKit::Error& error) {
        return error.describe();
    } catch (...) {
        return PublicPageModel::tr("Something went wrong. Try again in a moment.");
    }
}

// Removes the clip file when it goes out of scope, whichever way the sequence ends.
struct PublicPageClipFile {
    QString path;
    ~PublicPageClipFile() { removeNow(); }
    void removeNow()
    {
        if (!path.isEmpty())
            QFile::remove(path); // a failure to remove is not the user's concern
        // The cleared path makes the destructor do nothing after an early removal.
        path.clear();
    }
};

// The body of "update_pet" that sets the page's visibility.
TarvelKit::JSONValue::Object publicPageVisibility(const QString& pet, const QString& visibility)
{
    // The patch holds the visibility alone, so the call carries no other field of the pet.
    return TarvelKit::JSONValue::Object{
        {QStringLiteral("p_pet"), pet},
        {QStringLiteral("p_patch"), TarvelKit::JSONValue::Object{{QStringLiteral("visibility"), visibility}}}};
}

// The body of "set_pet_file" for the clip.
TarvelKit::JSONValue::Object publicPageClipFile(const QString& pet, const QString& path, qint64 bytes)
{
    // The bucket inside "p_store" has to stay the one run() uploads to, and "p_path" the path it
    // uploaded under, or the record points at another place than the clip's.
    return TarvelKit::JSONValue::Object{{QStringLiteral("p_pet"), pet},
                                        {QStringLiteral("p_kind"), QStringLiteral("life")},
                                        {QStringLiteral("p_store"), QStringLiteral("supabase:pet-media")},
                                        {QStringLiteral("p_path"), path},
                                        {QStringLiteral("p_bytes"), bytes}};
}

// Takes the task by value, so this coroutine's own frame holds it until it ends, although
// setPublic() returns earlier and keeps nothing.
QCoro::Task<> publicPageTask(QCoro::Task<> task)
{
    co_await std::move(task);
}

} // namespace

// One object for the whole process, handed out by reference so it can be filled. A model copies it
// when constructed, so later changes reach only models made afterwards.
PublicPageEnvironment& PublicPageEnvironment::app()
{
    static PublicPageEnvironment services;
    return services;
}

PublicPageModel::PublicPageModel(QObject* parent) : PublicPageModel(PublicPageEnvironment::app(), parent) {}

PublicPageModel::PublicPageModel(PublicPageEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

PublicPageModel::~PublicPageModel() = default;

void PublicPageModel::setPackageId(const QString& id)
{
    if (id == m_packageId)
        return;
    m_packageId = id;
    // Comes before the signals because offersPrivate() reads the flag this sets.
    refreshRecord();
    emit packageChanged();
    emit stateChanged();
}

std::optional<TarvelKit::ObjectPackage> PublicPageModel::package() const
{
    if (m_packageId.isEmpty())
        return std::nullopt;
    if (m_services.package)
        return m_services.package(m_packageId);
    return Shelf::shared().templateFor(TarvelKit::ObjectID(m_packageId));
}

// Caches whether the package carries a readable cloud record. A missing package counts as no
// record. The flag goes stale when a pet gets registered, so run() calls this again after that
// step.
void PublicPageModel::refreshRecord()
{
    const auto found = package();
    m_hasRecord = found && CloudPet::read(*found).has_value();
}

// Empty when the package can't be found; title() and explanation() then carry an empty name.
QString PublicPageModel::petName() const
{
    const auto found = package();
    if (!found)
        return {};
    const QStringList languages = m_services.languages ? m_services.languages() : appLanguages();
    return found->manifest.name.resolved(languages);
}

QString PublicPageModel::title() const
{
    return tr("%1's Public Page").arg(petName());
}

QString PublicPageModel::explanation() const
{
    return tr("Anyone with the link sees %1's picture, its card and a 10-second clip of it on your Dock. Never your "
              "photos, your name only if you have set one.")
        .arg(petName());
}

QString PublicPageModel::linkText() const
{
    QString text = link();
    if (text.startsWith(QLatin1String("https://")))
        text.remove(0, 8);
    return text;
}

bool PublicPageModel::offersPrivate() const
{
    // With a record from an earlier sitting this is true at once. Hiding the page clears
    // m_published and sets m_madePrivate, which gives false; the next publish gives true again,
    // even if no link could be formed, because m_madePrivate is then false and the record exists.
    return m_published.has_value() || (m_hasRecord && !m_madePrivate);
}

QString PublicPageModel::mainTitle() const
{
    if (m_working)
        return tr("Making the Clip…");
    return m_published ? tr("Update Clip") : tr("Make Public");
}

QUrl PublicPageModel::pageLink(const QString& webDomain, const QString& code)
{
    if (webDomain.isEmpty() || code.isEmpty())
        return {};
    // Encoding keeps the code inside one path segment: "a/b" becomes "a%2Fb" and adds no further
    // level. The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    const QString text = QStringLiteral("https://") + webDomain + QStringLiteral("/p/")
                         + QString::fromLatin1(QUrl::toPercentEncoding(code));
    const QUrl url(text, QUrl::StrictMode);
    // Guards against a domain text that breaks the address; callers get an empty QUrl rather than
    // a half-formed link.
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https"))
        return {};
    return url;
}

QString PublicPageModel::clipPath(const QString& userId, const QString& cloudPetId)
{
    // The same user and pet give the same path each time, so "Update Clip" uploads to the place
    // the first publish used.
    return userId + u'/' + cloudPetId + QStringLiteral("/life.mp4");
}

void PublicPageModel::setPublic(bool makePublic)
{
    if (m_working)
        return;
    publicPageTask(run(makePublic));
}

QCoro::Task<> PublicPageModel::run(bool makePublic)
{
    // Repeated from setPublic() because run() can be called directly. The flag is set before the
    // first wait, so a second call on the main thread can't slip in between.
    if (m_working)
        co_return;
    // The sheet may close while this runs: everything it needs is copied here, and its state is
    // written only while it is still there.
    const QPointer<PublicPageModel> self(this);
    const PublicPageEnvironment services = m_services;
    const std::optional<TarvelKit::ObjectPackage> found = package();
    m_working = true;
    m_problem.clear();
    emit stateChanged();

    CloudClient& client = services.client ? *services.client : CloudClient::shared();
    const QString updateProcedure = QStringLiteral("update_pet");
    const QString fileProcedure = QStringLiteral("set_pet_file");
    const QString bucket = QStringLiteral("pet-media");
    const QString videoType = QStringLiteral("video/mp4");
    const QString friendsOnly = QStringLiteral("friends");
    const QString everyone = QStringLiteral("public");
    const QString publishedEvent = QStringLiteral("pet_page_published");
    const QString hiddenEvent = QStringLiteral("pet_page_hidden");
    // The sentence is written only while the model exists; an empty one leaves `problem` as
    // cleared at the start.
    const auto fail = [&](const QString& sentence) {
        if (!self || sentence.isEmpty())
            return;
        m_problem = sentence;
    };
    const auto capture = [&](const QString& event) {
        if (services.capture)
            services.capture(event);
        else
            Analytics::shared().capture(event);
    };

    // The loop runs once. A break from any step reaches the common end below, which clears
    // m_working; a co_return here would leave the sheet working for good.
    do {
        std::optional<CloudSession> session;
        std::exception_ptr failure;
        try {
            co_await client.loadStored();
            session = co_await client.currentSession();
        } catch (...) {
            // Kept for later because co_await isn't allowed inside a handler, and so that the
            // steps below can ask the flow before telling of the failure.
            failure = std::current_exception();
        }
        if (failure) {
            fail(publicPageSentence(failure));
            break;
        }
        if (!session) {
            fail(CloudError(CloudError::Kind::notSignedIn).message());
            break;
        }
        if (!found) {
            fail(tr("This pet is no longer in your library."));
            break;
        }
        const QString userId = session->userId;
        // Every step is this person's: once they leave, the page is left as it stands, and
        // nothing of theirs (least of all their clip) goes out with the next person's token.
        const PersonFlow flow = client.flow();
        // Another account's adopted or brought-back pet has its page from that account alone (the
        // account store's rule; a pet never registered is registered below as this account's).
        const CloudAccount& account = services.account ? *services.account : CloudAccount::shared();
        if (!account.ownsPackage(*found)) {
            fail(tr("This pet belongs to another account, so its page can't be changed from this one."));
            break;
        }

        CloudPet pet;
        try {
            if (services.registered)
                pet = co_await services.registered(*found);
            else
                pet = co_await registeredCloudPet(*found);
        } catch (...) {
            failure = std::current_exception();
        }
        // Asked before the failure is looked at, here and after the later steps, so a person who
        // has left isn't shown an error caused by leaving.
        if (!flow.open())
            break;
        if (self) {
            // Runs even if registering failed, so the flag follows what the package really holds,
            // and "Make Private" can be offered though a later step of the publish fails. It reads
            // the package now set on the model, not the copy in `found`.
            refreshRecord();
        }
        if (failure) {
            fail(publicPageSentence(failure));
            break;
        }

        // Hiding ends within this branch: it needs the cloud record but no backup and no clip.
        if (!makePublic) {
            try {
                co_await client.rpc(updateProcedure, publicPageVisibility(pet.id, friendsOnly), true);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!flow.open())
                break;
            if (failure) {
                fail(publicPageSentence(failure));
                break;
            }
            if (self) {
                // Without the link, copyLink() and openLink() do nothing and the main button reads
                // "Make Public" again.
                m_published.reset();
                m_madePrivate = true;
            }
            capture(hiddenEvent);
            break;
        }

        if (services.backUp)
            co_await services.backUp(found->manifest.id);
        else
            co_await CloudBackup::shared().backUp(found->manifest.id);
        if (!flow.open())
            break;

        const std::optional<QString> folder = services.clipFolder ? services.clipFolder() : PrivateFiles::folder();
        if (!folder) {
            fail(tr("The clip could not be made: there is no private folder to make it in."));
            break;
        }
        // The random part keeps runs from sharing a file. The guard exists before rendering
        // starts, so a partly written clip is removed too when rendering throws.
        PublicPageClipFile clip{*folder + QStringLiteral("/tarvel-life-")
                                + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4")};
        if (!services.lifeClip) {
            fail(tr("Clips of pets can't be made on this computer yet."));
            break;
        }
        try {
            co_await services.lifeClip(*found, clip.path);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!flow.open())
            break;
        if (failure) {
            fail(publicPageSentence(failure));
            break;
        }

        const QString path = clipPath(userId, pet.id);
        try {
            co_await client.upload(bucket, path, clip.path, videoType);
            // The upload is a wait during which the person may leave, so the flow is asked again
            // before the file is registered.
            flow.check();
            const QFileInfo info(clip.path);
            // The size comes from the local file and so must be read before removeNow() below; a
            // file already gone is registered with 0 bytes.
            const qint64 bytes = info.exists() ? info.size() : 0;
            co_await client.rpc(fileProcedure, publicPageClipFile(pet.id, path, bytes), true);
        } catch (...) {
            failure = std::current_exception();
        }
        // Ahead of both checks, so the local clip is gone whether the upload succeeded, failed or
        // the person left, and doesn't wait for the last call.
        clip.removeNow();
        if (!flow.open())
            break;
        if (failure) {
            fail(publicPageSentence(failure));
            break;
        }

        // Visibility comes last, so a pet not yet public becomes so only once its clip is
        // registered. A failure here leaves the uploaded clip in place and m_published as it was.
        try {
            co_await client.rpc(updateProcedure, publicPageVisibility(pet.id, everyone), true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!flow.open())
            break;
        if (failure) {
            fail(publicPageSentence(failure));
            break;
        }
        if (self) {
            const QUrl url = pageLink(services.webDomain ? services.webDomain() : CloudConfig::shared().webDomain(), pet.code);
            // Without a web domain or a code there is no link to show, although the page has been
            // made public.
            m_published = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
            m_madePrivate = false;
        }
        // Reached only when every step succeeded, and sent even if the sheet has closed meanwhile.
        capture(publishedEvent);
    } while (false);

    // `this` may be gone after the waits, so the members are touched only through this check.
    if (self) {
        m_working = false;
        emit stateChanged();
    }
}

void PublicPageModel::copyLink() const
{
    if (!m_published)
        return;
    const QString text = m_published->toString();
    // The clipboard pointer may be null, in which case nothing is copied.
    if (m_services.copy) {
        m_services.copy(text);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

void PublicPageModel::openLink() const
{
    if (!m_published)
        return;
    if (m_services.open)
        m_services.open(*m_published);
    else
        QDesktopServices::openUrl(*m_published);
}

#include "moc_PublicPageModel.cpp"
