// The social store's visiting pets: letting friends' pets in and sending them off again.

#include "social/CloudSocial.h"
#include "social/Postcard.h"
#include "social/Visitors.h"

#include "base/CloudAccountSupport.h"
#include "base/PersonScope.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudPet.h"
#include "base/OffThread.h"
#include "base/AppLog.h"
#include "platform/Clock.h"
#include "world/PetMaker.h"
#include "world/Shelf.h"

#include "Files.h"
#include "LocalizedText.h"
#include "ObjectLibrary.h"
#include "ObjectArchive.h"
#include "Unzip.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

using namespace TarvelKit;

namespace {

// A friend's package made into a guest: its own id and name, no actions, no menu, and nothing
// that runs or reaches beyond the ledge (no web face, default permissions).
void makeGuest(ObjectManifest& manifest, qint64 visit, const QString& name)
{
    manifest.id = ObjectID(QStringLiteral("visitor/") + QString::number(visit));
    manifest.name = LocalizedText{{QStringLiteral("en"), name}, {QStringLiteral("zh-Hans"), name}};
    for (const QString& tag : {QStringLiteral("pet"), QStringLiteral("visitor")}) {
        if (std::find(manifest.tags.begin(), manifest.tags.end(), tag) == manifest.tags.end())
            manifest.tags.push_back(tag);
    }
    manifest.interaction = Interaction();
    manifest.actions.clear();
    manifest.ui.reset();
    manifest.permissions = Permissions();
}

// The downloaded "visitor.zip" in `work` unpacked, made a guest of visit `visit` and installed
// into the visitors library (replacing a guest of the same id). Throws the package's errors.
ObjectPackage admitVisitor(const QString& work, const ObjectLibrary& library, qint64 visit, const QString& name)
{
    const QString archive = work + QStringLiteral("/visitor.zip");
    if (QFileInfo(archive).size() > CloudSocial::visitorLimit)
        throw PackageError::tooLarge();
    const QString unpacked = work + QStringLiteral("/unpacked");
    Unzip::extract(archive, unpacked, Unzip::Limits::visitor);
    ObjectPackage package = ObjectPackage::load(ObjectArchive::packageRoot(unpacked));
    makeGuest(package.manifest, visit, name);
    package.save();
    // A guest brings no identity here: neither a cloud record (which could name one of the host's
    // own pets, and with it the host's plan) nor a maker (which could name the host). It is
    // nobody's to change here, and never taught or paid for.
    removeTree(QDir(package.root()).filePath(CloudPet::fileName()));
    removeTree(QDir(package.root()).filePath(PetMaker::fileName()));
    return library.install(package.root());
}

void logVisitTooLarge(qint64 visit, qint64 bytes)
{
    qCCritical(appLog, "visit %lld: its pet is %lld bytes, more than a visit takes", (long long)visit, (long long)bytes);
}

void logNotLetIn(const QString& why)
{
    qCCritical(appLog, "a visitor could not be let in: %s", qUtf8Printable(why));
}

// Deletes a work folder on a worker: hundreds of files take a while to go.
QCoro::Task<> removeWorkFolder(QString work)
{
    if (work.isEmpty())
        co_return;
    QCoro::Task<int> removing = offThread([work] {
        removeQuietly(work);
        return 0;
    });
    co_await std::move(removing);
}

} // namespace

QCoro::Task<> CloudSocial::syncVisitors()
{
    auto alive = m_alive;
    // The visits of the person signed in now: once they have left, no step more.
    const PersonScope::Token scope = PersonScope::shared().token();
    const PersonFlow flow = m_client.flow();
    co_await loadVisits();
    if (!*alive || !flow.open())
        co_return;
    const QDateTime now = clock().now();

    for (const Visitors::Record& record : Visitors::load(settings())) {
        // Another person's guest is theirs to send off (it left with them).
        if (!record.host.isEmpty() && record.host != scope.person())
            continue;
        if (record.until < now) {
            co_await sendOff(record.object, record.visit, record.until);
            if (!*alive || !flow.open())
                co_return;
        }
    }

    const std::vector<CloudVisit> visits = m_visits;
    for (const CloudVisit& visit : visits) {
        if (!(visit.until > now))
            continue;
        const std::vector<Visitors::Record> records = Visitors::load(settings());
        if (std::any_of(records.begin(), records.end(), [&](const Visitors::Record& r) { return r.visit == visit.id; }))
            continue;
        if (!visit.pet.visitor)
            continue;
        if (visit.pet.visitor->bytes && *visit.pet.visitor->bytes > visitorLimit) {
            logVisitTooLarge(visit.id, *visit.pet.visitor->bytes);
            continue;
        }
        co_await letIn(visit);
        if (!*alive || !flow.open())
            co_return;
    }
}

QCoro::Task<bool> CloudSocial::sendOff(QString object, qint64 visit, QDateTime until)
{
    auto alive = m_alive;
    // The postcard is the host's: drawn for them, never sent in the next person's name.
    const PersonFlow flow = m_client.flow();
    Shelf& world = shelf();
    const ObjectID id(object);
    // While the world cannot be saved (or read) the guest cannot be taken off the ledge, and the
    // world file may still hold it: it waits for a later sync, and so does its postcard (sent
    // once, when it really leaves).
    if (!world.canSave())
        co_return false;
    const auto guest = world.templates().find(id);
    if (guest != world.templates().end() && m_environment.makePostcard) {
        // Drawing the postcard decodes both pets' stills: on a worker, never on the main thread.
        // The task is held in a variable: GCC 12 destroys some temporaries of a co_await
        // expression twice.
        const ObjectPackage package = guest->second;
        const std::optional<ObjectPackage> host = postcardHostPet();
        QCoro::Task<std::optional<QImage>> drawing =
            offThread([make = m_environment.makePostcard, package, host, until] { return make(package, host, until); });
        std::optional<QImage> picture = co_await std::move(drawing);
        if (!*alive || !flow.open())
            co_return false;
        if (picture) {
            co_await savePostcard(std::move(*picture), visit);
            if (!*alive || !flow.open())
                co_return false;
        }
    }
    world.removeInstances(id);
    if (!world.instancesOf(id).empty())
        co_return false; // keep the package and the record: the next sync tries again
    if (world.visiting().package(id)) {
        // On a worker, as its arrival was; a folder that will not go is left.
        QCoro::Task<int> deleting = offThread([library = world.visiting(), id] {
            try {
                library.remove(id);
            } catch (...) {
            }
            return 0;
        });
        co_await std::move(deleting);
        if (!*alive)
            co_return false;
    }
    world.reloadTemplates();
    Visitors::forget(settings(), object);
    co_return true;
}

QCoro::Task<> CloudSocial::letIn(CloudVisit visit)
{
    auto alive = m_alive;
    // The visits of the person signed in now: once they have left, no step more.
    const PersonScope::Token scope = PersonScope::shared().token();
    const PersonFlow flow = m_client.flow();
    const CloudPetCardFile file = *visit.pet.visitor;
    const QUrl url = m_client.publicURL(file.bucket(), file.path);
    if (url.isEmpty()) {
        logNotLetIn(tr("The address of its file is not one we can use."));
        co_return;
    }
    QString work;
    std::exception_ptr failure;
    try {
        work = makeWorkFolder(workParent(), QStringLiteral("tarvel-visitor-"));
        // Streamed into the work folder and cut off past the limit, whatever the file claims.
        QCoro::Task<> fetching = m_client.fetch(url, work + QStringLiteral("/visitor.zip"), visitorLimit);
        co_await std::move(fetching);
        if (!*alive || !flow.open()) {
            co_await removeWorkFolder(work);
            co_return;
        }
        // Unpacked, made a guest and installed into the visitors library on a worker: the main
        // thread only takes the installed guest into the world.
        QCoro::Task<ObjectPackage> admitting =
            offThread([work, library = shelf().visiting(), id = visit.id, name = visit.pet.name] {
                return admitVisitor(work, library, id, name);
            });
        const ObjectPackage installed = co_await std::move(admitting);
        if (!*alive || !flow.open()) {
            co_await removeWorkFolder(work);
            co_return;
        }
        Shelf& world = shelf();
        // A guest of the same id was replaced whole: pictures cached for its folder are stale.
        if (world.hooks().evictArt)
            world.hooks().evictArt(installed.root());
        world.reloadTemplates();
        // The world file and the records are written in a turn of their own, so that the pets on
        // the ledge move between the two writes and the catalogue's reload.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!*alive || !flow.open()) {
            co_await removeWorkFolder(work);
            co_return;
        }
        world.place(installed.manifest.id);
        // Written even when the world could not take the instance: the guest is not fetched again
        // and leaves at its time.
        Visitors::remember(settings(), installed.manifest.id.rawValue, visit.id, visit.until, scope.person());
    } catch (...) {
        failure = std::current_exception();
    }
    co_await removeWorkFolder(work);
    if (!failure || !*alive)
        co_return;
    // Any status but 200 means the file is not there (yet): nothing worth a line.
    const std::optional<QString> code = serverCode(failure);
    if (code && code->startsWith(QLatin1String("http_")))
        co_return;
    logNotLetIn(describeFailure(failure));
}

void CloudSocial::showGuestsOut(const QString& person)
{
    if (!m_environment.shelf || !m_environment.settings)
        return;
    Shelf& world = shelf();
    // While the world cannot be saved the guests cannot be taken off: the next sync sends them off.
    if (!world.canSave())
        return;
    bool gone = false;
    for (const Visitors::Record& record : Visitors::load(settings())) {
        if (!record.host.isEmpty() && record.host != person)
            continue;
        const ObjectID id(record.object);
        world.removeInstances(id);
        if (!world.instancesOf(id).empty())
            continue;
        Visitors::forget(settings(), record.object);
        if (world.visiting().package(id)) {
            // On a worker, as its arrival was; a folder that will not go is left.
            startDetached([](TarvelKit::ObjectLibrary library, ObjectID id) -> QCoro::Task<> {
                QCoro::Task<int> deleting = offThread([library, id] {
                    try {
                        library.remove(id);
                    } catch (...) {
                    }
                    return 0;
                });
                co_await std::move(deleting);
            }(world.visiting(), id));
        }
        gone = true;
    }
    if (gone)
        world.reloadTemplates();
}

std::optional<ObjectPackage> CloudSocial::postcardHostPet() const
{
    return Postcard::postcardHost(shelf());
}

QCoro::Task<bool> CloudSocial::sendVisit(QString pet, QString friendId, int hours)
{
    auto alive = m_alive;
    m_problem.set(std::nullopt);
    JSONValue::Object parameters{{QStringLiteral("p_pet"), pet},
                                 {QStringLiteral("p_friend"), friendId},
                                 {QStringLiteral("p_hours"), hours}};
    try {
        co_await postSigned(QStringLiteral("visit_send"), std::move(parameters));
    } catch (...) {
        if (!*alive)
            co_return false;
        const std::exception_ptr failure = std::current_exception();
        const std::optional<QString> code = serverCode(failure);
        if (code == QLatin1String("pet_not_ready"))
            m_problem.set(tr("This pet is still being packed for the trip. Try again in a minute."));
        else if (code == QLatin1String("not_found"))
            // The backend knows no pet of this account by that id. Only the backend knows why (the
            // pets offered here are this account's by their own records), so its word is passed on.
            m_problem.set(tr("This pet can't visit yet: the server doesn't know it as one of this account's pets."));
        else
            m_problem.fail(failure);
        co_return false;
    }
    co_return true;
}
