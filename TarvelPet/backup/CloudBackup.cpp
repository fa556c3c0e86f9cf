/*
 * Keeps copies of a person's pets in their cloud account, lists them, brings them back and removes
 * them. The work runs as coroutines that hand slow file work to offThread; after a wait they look
 * at m_alive (this object still exists) and at the PersonFlow (the person who began it is still
 * there) before going on. m_working and m_again keep backups of one pet in sequence, m_busy and
 * m_restoring turn away a second restore or removal, and m_pending holds the delayed backups.
 * Failures end up in m_problem, which a later success clears.
 */
#include "CloudBackup.h"

#include "base/AppLanguage.h"
#include "base/CloudAccountSupport.h"
#include "base/Composed.h"
#include "base/PersonFlow.h"
#include "base/PersonScope.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "base/OffThread.h"
#include "world/PetFiles.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Crypto.h>
#include <Files.h>
#include <ObjectArchive.h>
#include <Unzip.h>

#include <QFileInfo>
#include <QScopeGuard>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <algorithm>
#include <cerrno>

Q_DECLARE_LOGGING_CATEGORY(lcAccount)

using namespace TarvelKit;

namespace {

const QString vaultBucket = QStringLiteral("pet-vault");
const QString mediaBucket = QStringLiteral("pet-media");
// Put before the bucket name when a file is registered and taken off again on removal:
// "supabase:pet-vault" stands for the bucket "pet-vault".
const QString storePrefix = QStringLiteral("supabase:");
constexpr int portraitSide = 512;

// Removes a work folder on a worker; a leftover one is the system's to clear.
QCoro::Task<bool> removeWorkFolderOffThread(QString work)
{
    return offThread([work] {
        try {
            // An error here is swallowed so that a failed clean-up does not turn a finished backup
            // or restore into a failure. The true returned below therefore says nothing about
            // whether the folder is gone.
            removeTree(work);
        } catch (const std::exception&) {
        }
        return true;
    });
}

// The size of a file the backup just wrote; its absence is an error.
qint64 writtenSize(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo gives size 0 for a missing file, which would pass for an empty one without this
    // test.
    if (!info.exists())
        throw FileError(QStringLiteral("read the size of"), path, ENOENT);
    return info.size();
}

// The sentence a failure shows: a picture's or a refused copy's in the user's language, else as
// every store says it.
QString sentenceOf(std::exception_ptr failure)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The two types with
    // sentences of their own must stand before the catch-all.
    try {
        std::rethrow_exception(failure);
    } catch (const RasterError& error) {
        return error.message();
    } catch (const RestoredAnotherPet& error) {
        return error.message();
    } catch (...) {
        return describeFailure(std::current_exception());
    }
}

// The card as the backend keeps it: the card's own field names, dates as seconds since
// 1 January 2001.
std::optional<JSONValue> cardForBackend(const PetCard& card)
{
    // The dates are written over the encoded ones, whatever form encode gave them; a birthday one
    // day after the reference moment becomes 86400. When the card cannot be encoded, nullopt makes
    // detailsPatch leave the whole card out.
    try {
        JSONValue value = card.encode();
        JSONValue::Object* o = value.object();
        if (!o)
            return std::nullopt;
        if (card.birthday)
            (*o)[QStringLiteral("birthday")] = Clock::referenceSeconds(*card.birthday);
        if (card.cameHome)
            (*o)[QStringLiteral("cameHome")] = Clock::referenceSeconds(*card.cameHome);
        return value;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// One file of a "delete_pet" reply.
struct DeletedFile {
    QString store;
    QString path;
    static DeletedFile decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return DeletedFile{r.required<QString>(QStringLiteral("store")), r.required<QString>(QStringLiteral("path"))};
    }
};

// What delete_pet answers: the files that belonged to the pet, which remove then deletes from
// storage bucket by bucket.
struct DeleteReply {
    std::vector<DeletedFile> files;
    static DeleteReply decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return DeleteReply{r.required<std::vector<DeletedFile>>(QStringLiteral("files"))};
    }
};

// A backup or restore that nobody waits on: its outcome is in `problem` already.
QCoro::Task<> backupWithoutOutcome(QCoro::Task<CloudBackup::Outcome> task)
{
    // Gives startDetached a task without a result. Taking the task by value keeps it in this
    // coroutine's frame until it has ended.
    co_await std::move(task);
}

// Size and hash are both taken from the finished zip on the worker, so they describe the very file
// that is uploaded and registered.
struct Zipped {
    qint64 size = 0;
    QString sha256;
};

} // namespace

CloudBackup::CloudBackup(CloudClient& client, CloudAccount& account, Shelf& shelf, Settings& settings,
                         Environment environment, QObject* parent)
    : QObject(parent), m_client(client), m_account(account), m_shelf(shelf), m_settings(settings),
      m_environment(std::move(environment))
{
    // Signing out and the person scope can both lead to dropPerson. A second call finds everything
    // empty already, and setKept then emits nothing.
    connect(&m_account, &CloudAccount::stateChanged, this, &CloudBackup::accountStateChanged);
    PersonScope::shared().join(this, QStringLiteral("backup"), [this] { dropPerson(); }, [this] { return personState(); });
}

QString CloudBackup::personState() const
{
    // The problem text goes in last, so a "%1" or "%2" inside it is not taken for a placeholder by
    // a later arg.
    return QStringLiteral("kept %1 pending %2 problem '%3'")
        .arg(m_kept.size())
        .arg(m_pending.size())
        .arg(m_problem.text());
}

CloudBackup::~CloudBackup()
{
    *m_alive = false;
}

CloudBackup& CloudBackup::shared()
{
    return Composed<CloudBackup>::instance();
}

// The QML engine would otherwise own what this returns and delete it with itself, while C++ code
// still uses the same shared instance.
CloudBackup* CloudBackup::create(QQmlEngine*, QJSEngine*)
{
    CloudBackup* backup = &shared();
    QQmlEngine::setObjectOwnership(backup, QQmlEngine::CppOwnership);
    return backup;
}

bool CloudBackup::isScheduled(const ObjectID& id) const
{
    return m_pending.count(id) > 0;
}

QString CloudBackup::tooLargeSentence(const QString& name)
{
    return tr("%1 is too large to keep in your account for now, so its saved copy was not updated.").arg(name);
}

// ---- backing up ----

QCoro::Task<CloudBackup::Outcome> CloudBackup::awaitRunningBackUp(ObjectID id)
{
    // Waits for the running backup of one pet and returns its outcome. It is called only while the
    // pet is in m_working, because the answer comes from the backUpEnded that ends that run.
    auto alive = m_alive;
    // backUpEnded is emitted for every pet, so the end of another pet's backup only leads to a
    // further wait.
    for (;;) {
        const std::tuple<QString, bool, QString> ended = co_await qCoro(this, &CloudBackup::backUpEnded);
        if (!*alive)
            co_return Outcome(tr("The pet's saved copy could not be made. Try again."));
        // The signal's flag says whether there is a sentence: true hands that sentence on, false
        // means the backup succeeded and gives nullopt.
        if (std::get<0>(ended) == id.rawValue)
            co_return std::get<1>(ended) ? Outcome(std::get<2>(ended)) : std::nullopt;
    }
}

// Returns nullopt on success and otherwise the sentence to show. The cheap refusals come first,
// then the stored session is loaded, and only then is the pet marked as working and handed to
// runBackUp.
QCoro::Task<CloudBackup::Outcome> CloudBackup::backUp(ObjectID id)
{
    auto alive = m_alive;
    // Taken before the first wait, so it belongs to the person who asked and not to one who signs
    // in meanwhile.
    const PersonFlow flow = m_client.flow();
    const QString signedOut = CloudError(CloudError::Kind::notSignedIn).message();
    if (m_account.state() != CloudAccount::State::active)
        co_return signedOut;
    // A backup asked for while one of the pet runs comes again after it (the running one may
    // have copied the package before the change that asked for this one); the caller hears how
    // the running one ended.
    if (m_working.count(id)) {
        m_again.insert(id);
        co_return co_await awaitRunningBackUp(id);
    }
    const std::optional<ObjectPackage> package = m_shelf.templateFor(id);
    if (!package)
        co_return tr("This pet is no longer on this computer.");
    const ObjectManifest& manifest = package->manifest;
    if (!manifest.hasTag(QStringLiteral("pet")) || manifest.hasTag(QStringLiteral("demo"))
        || manifest.hasTag(QStringLiteral("visitor")))
        co_return tr("Only your own pets can be saved to your account.");
    co_await m_client.loadStored();
    if (!*alive)
        co_return signedOut;
    const std::optional<CloudSession> session = m_client.stored();
    if (!session)
        co_return signedOut;
    // A pet another account adopted or brought back here is kept by that account alone (the
    // account store's rule; a pet never registered is registered below as this account's).
    if (!m_account.ownsPackage(*package))
        co_return tr("Only your own pets can be saved to your account.");
    // Asked a second time because loadStored may have suspended: two calls can both pass the first
    // test, and the later one must not start a second run. No wait lies between this test and
    // setWorking.
    if (m_working.count(id)) {
        m_again.insert(id);
        co_return co_await awaitRunningBackUp(id);
    }

    setWorking(id, true);
    QString work;
    bool tooLarge = false;
    std::exception_ptr failure;
    try {
        work = newWorkFolder(QStringLiteral("tarvel-backup-"));
        QCoro::Task<bool> running = runBackUp(*package, session->userId, work);
        tooLarge = co_await std::move(running);
    } catch (...) {
        // A coroutine may not co_await inside a catch block, so the failure is kept here and the
        // work folder is removed after it, on success and failure alike.
        failure = std::current_exception();
    }
    if (!work.isEmpty()) {
        // Deleting the archives of a large pet takes a while: off the main thread.
        QCoro::Task<bool> removing = removeWorkFolderOffThread(work);
        co_await std::move(removing);
    }
    if (!*alive)
        co_return tr("The pet's saved copy could not be made. Try again.");
    if (!flow.open()) {
        // Begun for a person who has left: nothing of it is said to the next one.
        setWorking(id, false);
        m_again.erase(id);
        // Callers held in awaitRunningBackUp must still be released, or they would go on waiting
        // for the end of this run.
        emit backUpEnded(id.rawValue, true, signedOut);
        co_return signedOut;
    }
    Outcome outcome;
    if (failure) {
        qCCritical(lcAccount, "backup of %s: %s", qUtf8Printable(id.rawValue),
                   qUtf8Printable(describeFailure(failure)));
        outcome = sentenceOf(failure);
    } else if (tooLarge) {
        outcome = tooLargeSentence(manifest.name.resolved(
            m_environment.languages ? m_environment.languages() : appLanguages()));
    }
    // A success has no outcome, so set clears the problem of an earlier backup; a package that is
    // too large leaves its sentence there.
    if (failure)
        m_problem.fail(failure, &sentenceOf);
    else
        m_problem.set(outcome);
    // The mark goes before the signal, so whoever is woken by it and asks for another backup
    // starts a new run and does not wait for one that has ended.
    setWorking(id, false);
    emit backUpEnded(id.rawValue, outcome.has_value(), outcome.value_or(QString()));
    // m_again is a set, so three requests during one run lead to one further backup, and that one
    // goes through the usual delay.
    if (m_again.erase(id))
        scheduleBackUp(id);
    co_return outcome;
}

// Registers the pet, then uploads package, portrait and visitor archive, and sends the details
// last. It returns whether the package was too large; the other parts are still sent in that case.
// The arguments are taken by value because they must last across the waits. The false returned
// once the object is gone is not used: backUp tests its own flag first.
QCoro::Task<bool> CloudBackup::runBackUp(ObjectPackage package, QString userId, QString work)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    CloudPetRegistrar registrar = m_environment.registrar;
    if (!registrar.shelf)
        registrar.shelf = &m_shelf; // the record goes in through the door of the pets' own store
    QCoro::Task<CloudPet> registering = registeredCloudPet(package, std::move(registrar));
    const CloudPet record = co_await std::move(registering);
    if (!*alive)
        co_return false;
    flow.check();
    // Registration has to come first because the record's id is part of each storage path: user u1
    // and record p1 give "u1/p1/package.zip". runRestore later accepts only paths that begin with
    // the user's own id.
    const QString base = userId + u'/' + record.id;
    const KeepArchives::Environment environment = archives();

    // The package, slimmed, zipped and hashed off the main thread.
    const QString zip = work + QStringLiteral("/package.zip");
    QCoro::Task<Zipped> zipping = offThread([package, environment, zip] {
        const QString copy = KeepArchives::keepCopy(package, environment);
        KeepArchives::zipFolder(copy, zip, environment.temporaryRoot());
        return Zipped{writtenSize(zip), fileSHA256(zip)};
    });
    const Zipped zipped = co_await std::move(zipping);
    if (!*alive)
        co_return false;
    flow.check();
    // A zip of exactly the cap still goes up, and runRestore compares in the same way, so what was
    // uploaded under a cap can come back under it.
    const bool tooLarge = zipped.size > m_environment.cap;
    if (tooLarge) {
        qCCritical(lcAccount, "%s is %lld bytes: too large to keep for now", qUtf8Printable(package.manifest.id.rawValue),
                   static_cast<long long>(zipped.size));
    } else {
        const QString path = base + QStringLiteral("/package.zip");
        // The file goes up before it is registered, so the record does not name a copy that has
        // not arrived.
        QCoro::Task<> uploading = m_client.upload(vaultBucket, path, zip, QStringLiteral("application/zip"));
        co_await std::move(uploading);
        if (!*alive)
            co_return false;
        flow.check();
        QCoro::Task<> registeringFile = setPetFile(record.id, QStringLiteral("package"), storePrefix + vaultBucket,
                                                   path, zipped.size, zipped.sha256);
        co_await std::move(registeringFile);
        if (!*alive)
            co_return false;
        flow.check();
    }

    // The portrait: skipped without a word when the still picture is missing or unreadable.
    if (const std::optional<QString> still = package.url(package.manifest.look.still)) {
        const QString portrait = work + QStringLiteral("/portrait.png");
        QCoro::Task<bool> drawing = offThread([source = *still, portrait] {
            QImage image;
            try {
                image = Raster::image(source);
            } catch (const RasterError&) {
                return false;
            }
            // This stands outside the try on purpose of the result: an unreadable picture only
            // skips the portrait, while a failure to scale or write it ends the backup.
            Raster::writePNG(Raster::downscaled(image, portraitSide), portrait);
            return true;
        });
        const bool drawn = co_await std::move(drawing);
        if (!*alive)
            co_return false;
        flow.check();
        if (drawn) {
            QCoro::Task<> keeping = keepMediaFile(record.id, QStringLiteral("portrait"), portrait,
                                                  base + QStringLiteral("/portrait.png"), QStringLiteral("image/png"));
            co_await std::move(keeping);
            if (!*alive)
                co_return false;
            flow.check();
        }
    }

    // The visiting-pet archive: a failure of the plain copy ends the backup; one of the archive
    // itself only leaves it out.
    const QString visitor = work + QStringLiteral("/visitor.zip");
    QCoro::Task<bool> visiting = offThread([root = package.root(), visitor, temporary = environment.temporaryRoot()] {
        const QString copy = KeepArchives::temporaryCopy(root, temporary);
        try {
            return KeepArchives::makeVisitorArchive(copy, visitor, temporary);
        } catch (const std::exception&) {
            KeepArchives::removeWorkFolder(copy, temporary);
            return false;
        }
    });
    const bool visitorMade = co_await std::move(visiting);
    if (!*alive)
        co_return false;
    flow.check();
    if (visitorMade) {
        QCoro::Task<> keeping = keepMediaFile(record.id, QStringLiteral("visitor"), visitor,
                                              base + QStringLiteral("/visitor.zip"), QStringLiteral("application/zip"));
        co_await std::move(keeping);
        if (!*alive)
            co_return false;
        flow.check();
    }

    // The pet's details.
    JSONValue::Object body;
    // Sent after the files, so the status "kept" is written once the uploads are through. A
    // package that was too large still gets its name and card updated here.
    body[QStringLiteral("p_pet")] = record.id;
    body[QStringLiteral("p_patch")] = JSONValue(detailsPatch(package));
    QCoro::Task<QByteArray> updating = m_client.rpc(QStringLiteral("update_pet"), std::move(body), true);
    co_await std::move(updating);
    co_return tooLarge;
}

// Uploads one picture or archive and registers it under its kind. Unlike the package, these files
// are registered without a hash.
QCoro::Task<> CloudBackup::keepMediaFile(QString petId, QString kind, QString file, QString path, QString type)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    QCoro::Task<> uploading = m_client.upload(mediaBucket, path, file, type);
    co_await std::move(uploading);
    if (!*alive)
        co_return;
    flow.check();
    const qint64 size = writtenSize(file);
    QCoro::Task<> registering = setPetFile(petId, kind, storePrefix + mediaBucket, path, size, std::nullopt);
    // Nothing of this object is used after the last wait, so the caller's own test of m_alive is
    // enough.
    co_await std::move(registering);
}

QCoro::Task<> CloudBackup::setPetFile(QString petId, QString kind, QString store, QString path, qint64 bytes,
                                      std::optional<QString> sha256)
{
    JSONValue::Object body;
    body[QStringLiteral("p_pet")] = petId;
    body[QStringLiteral("p_kind")] = kind;
    body[QStringLiteral("p_store")] = store;
    body[QStringLiteral("p_path")] = path;
    body[QStringLiteral("p_bytes")] = bytes;
    // Without a hash the key is left out of the request altogether; no null is sent.
    if (sha256)
        body[QStringLiteral("p_sha256")] = *sha256;
    QCoro::Task<QByteArray> posting = m_client.rpc(QStringLiteral("set_pet_file"), std::move(body), true);
    co_await std::move(posting);
}

// Works out the fields for update_pet from the manifest and the card. The environment's card and
// language functions win over the app's own when they are set. Species, breed, sex and card appear
// only when there is a value for them.
JSONValue::Object CloudBackup::detailsPatch(const ObjectPackage& package) const
{
    const PetCard card = m_environment.card ? m_environment.card(package) : petCard(package);
    const QStringList languages = m_environment.languages ? m_environment.languages() : appLanguages();
    JSONValue::Object patch;
    patch[QStringLiteral("name")] = package.manifest.name.resolved(languages);
    patch[QStringLiteral("status")] = QStringLiteral("kept");
    patch[QStringLiteral("local_object_id")] = package.manifest.id.rawValue;
    if (card.species)
        patch[QStringLiteral("species")] = *card.species;
    if (card.breed)
        patch[QStringLiteral("breed")] = *card.breed;
    if (card.sex)
        patch[QStringLiteral("sex")] = PetCard::text(*card.sex);
    if (std::optional<JSONValue> encoded = cardForBackend(card))
        patch[QStringLiteral("card")] = std::move(*encoded);
    return patch;
}

void CloudBackup::scheduleBackUp(const ObjectID& id)
{
    // Demo mode holds back only these delayed backups; backUp itself does not ask about it.
    if (demoMode() || m_account.state() != CloudAccount::State::active)
        return;
    // One slot per pet, and each call starts the delay again. Two calls half a delay apart
    // therefore give one backup, one and a half delays after the first call.
    std::unique_ptr<CloudAccountTimer>& slot = m_pending[id];
    if (slot)
        slot->stop();
    slot = m_environment.makeTimer ? m_environment.makeTimer() : CloudAccountTimer::make(Qt::CoarseTimer);
    auto alive = m_alive;
    slot->start(scheduleDelay, [this, alive, id] {
        if (!*alive)
            return;
        // The timer is still delivering this call: it goes once the event loop is back.
        if (auto fired = m_pending.extract(id)) {
            // With the entry taken out, isScheduled is false before the backup starts, and a
            // request made meanwhile gets a slot of its own. The empty lambda exists only to hold
            // the timer until the next turn of the event loop.
            std::shared_ptr<CloudAccountTimer> timer = std::move(fired.mapped());
            QTimer::singleShot(0, [timer] {});
        }
        // Only the id was kept during the delay: backUp looks the pet up again and answers for
        // itself if the pet or the sign-in has gone.
        startDetached(backupWithoutOutcome(backUp(id)));
    });
}

// ---- listing ----

QCoro::Task<> CloudBackup::refresh()
{
    auto alive = m_alive;
    if (m_account.state() != CloudAccount::State::active)
        co_return;
    QByteArray bytes;
    try {
        JSONValue::Object none;
        QCoro::Task<QByteArray> listing = m_client.rpc(QStringLiteral("my_pets"), std::move(none), true);
        bytes = co_await std::move(listing);
    } catch (...) {
        // A failed call leaves the list on screen as it was and says nothing.
        co_return;
    }
    // Signed out meanwhile: the list belongs to nobody on screen now.
    if (!*alive || m_account.state() != CloudAccount::State::active)
        co_return;
    std::vector<CloudKeptPet> listed;
    try {
        listed = decodeCloudReply<std::vector<CloudKeptPet>>(bytes);
    } catch (const Error&) {
        // A reply that cannot be read counts as an empty list, unlike a failed call, which changes
        // nothing.
        listed.clear();
    }
    // Only pets that can be brought back are listed: one registered without a package file, as
    // after a first backup that was too large, stays out.
    std::vector<CloudKeptPet> kept;
    for (CloudKeptPet& pet : listed)
        if (pet.packageFile() && pet.status != QStringLiteral("deleted"))
            kept.push_back(std::move(pet));
    setKept(std::move(kept));
}

// ---- restoring ----

QString RestoredAnotherPet::describe() const
{
    return QStringLiteral("That saved copy holds another pet, so it was not brought back.");
}

QString RestoredAnotherPet::message() const
{
    // The sentence for the person, translated under CloudBackup's context; describe gives the same
    // words untranslated.
    return CloudBackup::tr("That saved copy holds another pet, so it was not brought back.");
}

// Throws unless the archive is the listed pet. For a list entry p1 with local id o1, an archive
// marked p1 whose manifest says o2 is refused, and so is a proper copy of o1 when the pet
// installed under o1 belongs to p2. Without a local id in the list, only the cloud ids are
// compared.
void CloudBackup::checkRestoredPet(const ObjectPackage& archived, const CloudKeptPet& pet) const
{
    bool same = cloudIdOfPackage(archived) == pet.id;
    if (pet.localObjectId)
        same = same && archived.manifest.id.rawValue == *pet.localObjectId;
    // Whatever the list says, a pet on this computer is replaced only by a copy of itself.
    if (const std::optional<ObjectPackage> installed = m_shelf.templateFor(archived.manifest.id))
        same = same && cloudIdOfPackage(*installed) == pet.id;
    if (!same)
        throw RestoredAnotherPet();
}

// Returns nullopt once the pet is installed and otherwise a sentence, which can be empty. This
// part holds the marks, the work folder and the reporting; runRestore does the work.
QCoro::Task<CloudBackup::Outcome> CloudBackup::restore(CloudKeptPet pet)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    const std::optional<CloudKeptPet::File> file = pet.packageFile();
    if (!file)
        co_return tr("That pet has no saved copy to bring back yet.");
    // A removal sets m_busy too, so a pet that is being removed cannot be brought back at the same
    // time.
    if (m_restoring.count(file->path) || m_busy.count(pet.id))
        co_return tr("That pet is already on its way.");
    // A second click while the copy is on its way brings back nothing more.
    m_restoring.insert(file->path);
    setBusy(pet.id, true);
    // Clears both marks on whichever path the coroutine ends. It can run after this object is
    // gone, hence its own copies of the path, the id and the flag.
    const auto done = qScopeGuard([this, alive, path = file->path, id = pet.id] {
        if (*alive) {
            m_restoring.erase(path);
            setBusy(id, false);
        }
    });
    const QString signedOut = CloudError(CloudError::Kind::notSignedIn).message();
    co_await m_client.loadStored();
    if (!*alive)
        co_return signedOut;
    const std::optional<CloudSession> session = m_client.stored();
    if (!session)
        co_return signedOut;

    QString work;
    std::exception_ptr failure;
    try {
        work = newWorkFolder(QStringLiteral("tarvel-restore-"));
        QCoro::Task<> running = runRestore(pet, *file, session->userId, work);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!work.isEmpty()) {
        QCoro::Task<bool> removing = removeWorkFolderOffThread(work);
        co_await std::move(removing);
    }
    if (!failure && !*alive)
        co_return tr("That pet could not be brought back. Try again.");
    if (!flow.open())
        co_return signedOut;
    if (!failure)
        co_return std::nullopt;
    if (*alive)
        m_problem.fail(failure, &sentenceOf);
    // An empty sentence still means failure, one with nothing to tell the person; success is the
    // nullopt above.
    co_return StoreProblem::untold(failure) ? QString() : sentenceOf(failure);
}

// Brings the copy down into the work folder, unpacks, checks, completes and stages it there. The
// shelf is first changed by install near the end, so a failure before that leaves an installed pet
// as it was.
QCoro::Task<> CloudBackup::runRestore(CloudKeptPet pet, CloudKeptPet::File file, QString userId, QString work)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    const QStringList segments = file.path.split(u'/');
    // The path comes from the list, so it must lie under the user's own folder and have plain
    // segments. For user u1, "u1/p1/package.zip" passes, while "u1/../u2/package.zip" and
    // "u1//package.zip" are refused.
    const bool safePath = file.path.startsWith(userId + u'/')
                          && std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
                                 return segment.isEmpty() || segment == u'.' || segment == QStringLiteral("..");
                             });
    if (!safePath)
        throw CloudError::server(QStringLiteral("bad_path"));
    // A copy the list already says is too large is not fetched at all.
    if (file.bytes && *file.bytes > m_environment.cap)
        throw PackageError::tooLarge();
    const QString archive = work + QStringLiteral("/package.zip");
    QCoro::Task<> downloading = m_client.download(vaultBucket, file.path, archive, m_environment.cap);
    co_await std::move(downloading);
    if (!*alive)
        co_return;
    flow.check();

    QCoro::Task<QString> unpacking = offThread([archive, unpacked = work + QStringLiteral("/unpacked"),
                                                cap = m_environment.cap] {
        // The size in the list may be missing, so the file that arrived is measured itself before
        // anything is unpacked.
        if (writtenSize(archive) > cap)
            throw PackageError::tooLarge();
        Unzip::extract(archive, unpacked, Unzip::Limits::pet);
        return ObjectArchive::packageRoot(unpacked);
    });
    const QString root = co_await std::move(unpacking);
    if (!*alive)
        co_return;
    flow.check();

    // Only the pet asked for comes back: checked before anything of the copy is written or used.
    checkRestoredPet(KeepArchives::loadRestoredPackage(root), pet);

    // Puts back the left-out sheets and sets the videos aside; they go to the pet forge only once
    // the pet is installed, so a failed install leaves every kept video as it was.
    const KeepArchives::Environment environment = archives();
    const QString videosAside = work + QStringLiteral("/videos");
    QCoro::Task<> completing = KeepArchives::completeRestoredPackage(root, videosAside, environment);
    co_await std::move(completing);
    if (!*alive)
        co_return;
    flow.check();
    // Read again because completing the package changes the files under root; what was loaded
    // before would describe the earlier state.
    const ObjectPackage restored = KeepArchives::loadRestoredPackage(root);
    checkRestoredPet(restored, pet); // the shelf may have changed meanwhile
    // The pet comes back as this account's own, also when the copy's record does not read (made
    // by another version, or missing): the saved copy's identity is the account's list's.
    const std::optional<CloudPet> copied = CloudPet::read(restored);
    if (!copied || copied->owner != userId) {
        // A record that reads keeps its other fields and only changes owner; without one, a new
        // record is made from the id and code in the list.
        CloudPet record = copied.value_or(CloudPet{pet.id, pet.code, std::nullopt, std::nullopt});
        record.owner = userId;
        CloudPet::write(record, root);
    }
    // Staged on a worker: staging checks every picture of the package in the decoder.
    QCoro::Task<TarvelKit::StagedPackage> staging = offThread([library = m_shelf.installed(), root] {
        return library.stage(root);
    });
    const TarvelKit::StagedPackage staged = co_await std::move(staging);
    if (!*alive)
        co_return;
    flow.check();
    // No wait follows from here on, so installing, placing, clearing the problem and handing over
    // the videos happen in one go, and no further test of m_alive is needed.
    const ObjectPackage installed = m_shelf.install(staged);
    m_shelf.place(installed.manifest.id);
    m_problem.set(std::nullopt);
    KeepArchives::handOverVideos(videosAside, installed.manifest.id, environment);
}

// ---- removing ----

QCoro::Task<> CloudBackup::remove(CloudKeptPet pet)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    if (m_busy.count(pet.id))
        co_return;
    // Marked before the first wait, so a second removal or a restore of this pet is turned away
    // until the guard below clears it.
    setBusy(pet.id, true);
    const auto done = qScopeGuard([this, alive, id = pet.id] {
        if (*alive)
            setBusy(id, false);
    });
    QByteArray bytes;
    try {
        JSONValue::Object body;
        body[QStringLiteral("p_pet")] = pet.id;
        QCoro::Task<QByteArray> deleting = m_client.rpc(QStringLiteral("delete_pet"), std::move(body), true);
        bytes = co_await std::move(deleting);
    } catch (...) {
        // The list has not been touched yet, so the pet keeps its row and the removal can be asked
        // for again.
        if (*alive)
            m_problem.set(tr("The saved copy could not be removed. Try again."));
        co_return;
    }
    if (!*alive || !flow.open())
        co_return;

    std::optional<DeleteReply> reply;
    try {
        reply = decodeCloudReply<DeleteReply>(bytes);
    } catch (const Error&) {
        // Nothing to delete in storage that can be named; the pet still leaves the list.
    }
    if (reply) {
        // Collects each bucket once, so storage gets one call per bucket: two files in pet-media
        // and one in pet-vault make two calls.
        QStringList buckets;
        for (const DeletedFile& file : reply->files) {
            QString bucket = file.store;
            bucket.remove(storePrefix);
            if (!buckets.contains(bucket))
                buckets.append(bucket);
        }
        for (const QString& bucket : buckets) {
            QStringList paths;
            for (const DeletedFile& file : reply->files)
                if (file.store.endsWith(bucket))
                    paths.append(file.path);
            QCoro::Task<> deleting = m_client.remove(bucket, paths);
            co_await std::move(deleting);
            if (!*alive || !flow.open())
                co_return;
        }
    }
    // Copied only now, after the waits, because a refresh may have replaced the list meanwhile.
    std::vector<CloudKeptPet> kept = m_kept;
    std::erase_if(kept, [&](const CloudKeptPet& k) { return k.id == pet.id; });
    setKept(std::move(kept));
}

// ---- for QML ----

void CloudBackup::backUpNow(const QString& id)
{
    startDetached(backupWithoutOutcome(backUp(ObjectID(id))));
}

void CloudBackup::refreshNow()
{
    startDetached(refresh());
}

// Finds the pet in the current list; an id that is not there does nothing. The task gets its own
// copy of the entry, so a later refresh does not disturb a restore under way.
void CloudBackup::restoreNow(const QString& petId)
{
    for (const CloudKeptPet& pet : m_kept)
        if (pet.id == petId) {
            startDetached(backupWithoutOutcome(restore(pet)));
            return;
        }
}

void CloudBackup::removeNow(const QString& petId)
{
    for (const CloudKeptPet& pet : m_kept)
        if (pet.id == petId) {
            startDetached(remove(pet));
            // Leaves the loop at once, because the removal just started may replace m_kept, which
            // the loop is walking through.
            return;
        }
}

void CloudBackup::setBusy(const QString& petId, bool busy)
{
    // insert and erase tell whether the set really changed, so a repeated call with the same value
    // emits no signal.
    const bool changed = busy ? m_busy.insert(petId).second : m_busy.erase(petId) > 0;
    if (changed)
        emit busyChanged();
}

QStringList CloudBackup::workingForQml() const
{
    QStringList ids;
    for (const ObjectID& id : m_working)
        ids.append(id.rawValue);
    return ids;
}

QVariantList CloudBackup::keptForQml() const
{
    return cloudVariant(m_kept);
}

// ---- helpers and fields ----

KeepArchives::Environment CloudBackup::archives() const
{
    // Asked afresh at each backup or restore, and the app's own environment serves when none was
    // given.
    return m_environment.archives ? m_environment.archives() : KeepArchives::Environment::app();
}

QString CloudBackup::temporaryRoot() const
{
    return m_environment.temporaryFolder.isEmpty() ? temporaryFolder() : m_environment.temporaryFolder;
}

QString CloudBackup::newWorkFolder(const QString& prefix) const
{
    return makeWorkFolder(temporaryRoot(), prefix);
}

bool CloudBackup::demoMode() const
{
    return m_settings.boolean(QStringLiteral("demoMode"), false);
}

void CloudBackup::accountStateChanged()
{
    // Other changes of state keep the list and the waiting backups; only a sign-out drops them.
    if (m_account.state() != CloudAccount::State::signedOut)
        return;
    dropPerson();
}

// Running backups and restores are not stopped here. They find their flow closed after a wait and
// clear their own marks in m_working, m_again, m_busy and m_restoring.
void CloudBackup::dropPerson()
{
    // Nothing of the last account stays for the next person: its list, and its waiting backups.
    for (auto& [id, timer] : m_pending)
        if (timer)
            timer->stop();
    m_pending.clear();
    setKept({});
    m_problem.set(std::nullopt);
}

void CloudBackup::setKept(std::vector<CloudKeptPet> kept)
{
    // An unchanged list emits nothing, so a refresh that brings the same pets does not make the
    // views build their rows again.
    if (cloudEqual(m_kept, kept))
        return;
    m_kept = std::move(kept);
    emit keptChanged();
}

void CloudBackup::setWorking(const ObjectID& id, bool working)
{
    const bool changed = working ? m_working.insert(id).second : m_working.erase(id) > 0;
    if (changed)
        emit workingChanged();
}

#include "moc_CloudBackup.cpp"
