#pragma once

// The saved copies of the user's pets in cloud storage, so that a pet can come back onto the
// ledge on this computer or another one once the account is signed in there.
//
// Backing a pet up stores up to three files under "<user id>/<pet's cloud id>/": the pet's
// package slimmed for keeping and zipped ("package.zip" in "pet-vault"), a portrait of at most
// 512 pixels ("portrait.png" in "pet-media") and the archive a visiting friend's ledge gets
// ("visitor.zip" in "pet-media"); each is registered with "set_pet_file", and the pet's details
// go up with "update_pet". A package zip over the cap (50 MiB) is not stored: the rest of the
// backup goes on and `problem` names the pet as too large to keep for now. `scheduleBackUp` backs
// a pet up 20 seconds after the last of a burst of calls. `refresh` lists the pets with a saved
// package ("my_pets"), `restore` brings one back onto the ledge, `remove` deletes a saved copy.
//
// Only plain pets of the user are backed up (tagged "pet", neither "demo" nor "visitor", and not
// a pet whose cloud record names another account as its owner: one that account adopted or
// brought back here; a restored pet's record names the signed-in account), only
// while the account is active, and one backup per pet at a time (`working`). Zipping, hashing,
// the portrait and the visitor archive, and a restore's size check and extraction, run on
// background threads that hand back values; uploads stream from files. Every backup and restore
// works in its own temporary folder ("tarvel-backup-…", "tarvel-restore-…"), removed at its end.
// A restored archive is extracted within the pet limits, and its manifest is checked before
// anything of it is completed or installed. A restore brings back only the pet asked for: the
// archive's cloud record must name the kept pet, its id must be the one the list gives for that pet,
// and a pet installed under that id must be the same cloud pet; otherwise nothing is installed and
// no kept video is touched (RestoredAnotherPet). The archive's move videos reach the pet forge's
// videos folder only after the install succeeded.
//
// Signing out forgets the listed pets and cancels every scheduled backup; a backup already
// running ends as it would.
//
// Main thread. The account page reads `kept`, `working` and `problem`; the pet forge calls
// `scheduleBackUp`; the account store's loop calls `refresh`. Operations never throw: failures end
// in `problem`, in the log ("com.mivato.tarvel.pets") or in silence. A backup and a restore also
// answer their own outcome, so that a caller that waits on one (the Adoption Hall) never reads a
// sentence another pet left in `problem`: a backup asked for while one of the same pet runs awaits
// that run and answers its outcome (and is still repeated after it). Tests
// build their own store over the fake backend, their own shelf and settings, hand-fired timers and
// a small cap.

#include "cloud/CloudAccount.h"
#include "base/StoreProblem.h"
#include "backup/KeepArchives.h"
#include "cloud/models/CloudKeptPet.h"
#include "cloud/CloudPet.h"

#include <ObjectID.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>

class CloudClient;
class QJSEngine;
class QQmlEngine;
class Settings;
class Shelf;

// A saved copy whose archive holds another pet than the one asked for.
class RestoredAnotherPet : public TarvelKit::Error {
public:
    // "That saved copy holds another pet, so it was not brought back."
    QString describe() const override;
    // The same sentence in the user's language.
    QString message() const;
};

class CloudBackup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The ids of the pets being backed up now.
    Q_PROPERTY(QStringList working READ workingForQml NOTIFY workingChanged)
    // The pets with a saved copy (CloudKeptPet), in the backend's order.
    Q_PROPERTY(QVariantList kept READ keptForQml NOTIFY keptChanged)
    // The last failure of a backup, restore or removal; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)
    // The cloud ids of the kept pets whose restore or removal runs now.
    Q_PROPERTY(QStringList busy READ busyForQml NOTIFY busyChanged)

public:
    using ObjectID = TarvelKit::ObjectID;

    // The largest package zip that is kept, and the largest one a restore accepts.
    static constexpr qint64 keptPackageCap = 52'428'800;
    // How long a scheduled backup waits after the last call.
    static constexpr double scheduleDelay = 20;

    struct Environment {
        // The scheduled backups' timers; single-shot QTimers when unset.
        std::function<std::unique_ptr<CloudAccountTimer>()> makeTimer;
        // The archives' folders, profile, sample pet and cutter; KeepArchives::Environment::app() when unset.
        std::function<KeepArchives::Environment()> archives;
        // How a pet without a cloud record is registered (client, card, languages).
        CloudPetRegistrar registrar;
        // The pet's card; the app's pet files when unset.
        std::function<TarvelKit::PetCard(const TarvelKit::ObjectPackage&)> card;
        // The user's preferred languages for names; the system's when unset.
        std::function<QStringList()> languages;
        // Where the work folders are made; the system's temporary folder when empty.
        QString temporaryFolder;
        qint64 cap = keptPackageCap;
    };

    CloudBackup(CloudClient& client, CloudAccount& account, Shelf& shelf, Settings& settings,
                Environment environment, QObject* parent = nullptr);
    ~CloudBackup() override;

    // The app's store; made on first use, when it also registers its list refresh with the
    // account store's loop.
    static CloudBackup& shared();
    // What it holds for the person signed in now, in one line: the person scope and the app's
    // list of per-person stores compare it with a fresh start's.
    QString personState() const;
    static CloudBackup* create(QQmlEngine*, QJSEngine*);

    // ---- published fields ----
    const std::set<ObjectID>& working() const { return m_working; }
    const std::vector<CloudKeptPet>& kept() const { return m_kept; }
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    const std::set<QString>& busy() const { return m_busy; }
    // Whether a scheduled backup of the pet is waiting.
    bool isScheduled(const ObjectID& id) const;

    // ---- operations (main thread; never throw) ----

    // What one backup or restore came to: none when it did its work, else the sentence of why not.
    using Outcome = std::optional<QString>;

    // Backs one pet up now. Answers a sentence also when nothing could be backed up (signed out,
    // the pet not installed or not the user's own pet).
    QCoro::Task<Outcome> backUp(ObjectID id);
    // Backs the pet up 20 seconds after the last call for it; nothing in demo mode or while the
    // account is not active.
    void scheduleBackUp(const ObjectID& id);
    // Reloads `kept` (only while the account is active).
    QCoro::Task<> refresh();
    // Downloads the pet's saved package, installs it and puts it on the ledge. Nothing while a
    // restore or removal of the same pet runs. Answers none only once the pet is installed.
    QCoro::Task<Outcome> restore(CloudKeptPet pet);
    // Deletes the pet's saved copy and drops it from `kept`. Nothing while a restore or removal
    // of the same pet runs.
    QCoro::Task<> remove(CloudKeptPet pet);

    // Preview mode: the sample list of kept pets; nothing is asked of the backend.
    void loadFixtures(std::vector<CloudKeptPet> kept) { setKept(std::move(kept)); }

    // ---- for QML ----
    Q_INVOKABLE void backUpNow(const QString& id);
    Q_INVOKABLE void refreshNow();
    // By the kept pet's cloud id; nothing when it is not listed.
    Q_INVOKABLE void restoreNow(const QString& petId);
    Q_INVOKABLE void removeNow(const QString& petId);
    Q_INVOKABLE void clearProblem() { m_problem.set(std::nullopt); }

    QStringList workingForQml() const;
    QVariantList keptForQml() const;
    QString problemForQml() const { return m_problem.text(); }
    QStringList busyForQml() const { return QStringList(m_busy.begin(), m_busy.end()); }

    // The sentence of a pet too large to keep.
    static QString tooLargeSentence(const QString& name);

signals:
    void workingChanged();
    void keptChanged();
    void problemChanged();
    void busyChanged();
    // A backup of the pet `id` ended; `failed` with `sentence` unless it did its work.
    void backUpEnded(const QString& id, bool failed, const QString& sentence);

private:
    // Awaits the end of the running backup of `id` and answers its outcome.
    QCoro::Task<Outcome> awaitRunningBackUp(ObjectID id);
    // The work of a backup once the session is known; throws what ends it. Answers whether the
    // package was too large.
    QCoro::Task<bool> runBackUp(TarvelKit::ObjectPackage package, QString userId, QString work);
    QCoro::Task<> runRestore(CloudKeptPet pet, CloudKeptPet::File file, QString userId, QString work);
    // Throws RestoredAnotherPet unless the archived package is the kept pet (see the top).
    void checkRestoredPet(const TarvelKit::ObjectPackage& archived, const CloudKeptPet& pet) const;
    // Uploads one file of the pet to the media bucket and registers it with the pet.
    QCoro::Task<> keepMediaFile(QString petId, QString kind, QString file, QString path, QString type);
    QCoro::Task<> setPetFile(QString petId, QString kind, QString store, QString path, qint64 bytes,
                             std::optional<QString> sha256);
    TarvelKit::JSONValue::Object detailsPatch(const TarvelKit::ObjectPackage& package) const;
    KeepArchives::Environment archives() const;
    QString temporaryRoot() const;
    QString newWorkFolder(const QString& prefix) const;
    bool demoMode() const;
    void accountStateChanged();
    // The person left: their list, sentence and waiting backups go.
    void dropPerson();

    void setKept(std::vector<CloudKeptPet> kept);
    void setWorking(const ObjectID& id, bool working);
    void setBusy(const QString& petId, bool busy);

    CloudClient& m_client;
    CloudAccount& m_account;
    Shelf& m_shelf;
    Settings& m_settings;
    Environment m_environment;

    std::set<ObjectID> m_working;
    std::vector<CloudKeptPet> m_kept;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    std::map<ObjectID, std::unique_ptr<CloudAccountTimer>> m_pending;
    std::set<ObjectID> m_again;  // asked for again while running
    std::set<QString> m_restoring; // package paths on their way back
    std::set<QString> m_busy;      // cloud ids of pets being restored or removed
    // Set false when the store is destroyed, so that running tasks stop at their next await.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
