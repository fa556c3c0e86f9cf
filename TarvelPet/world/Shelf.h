#pragma once

#include "ObjectID.h"
#include "ObjectLibrary.h"
#include "ObjectPackage.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "base/AppLanguage.h"
#include "platform/DataFolder.h"
#include "world/PackageWriter.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class Clock;
class QJSEngine;
class QQmlEngine;
class Settings;

// A piece the tool lab made on this machine: its id begins with "local/" and it carries the
// "local-tool" tag. Both must hold; either alone is not enough.
bool isLocalTool(const TarvelKit::ObjectManifest& manifest);
// The tool lab's project id of a local tool: the package id without "local/"; none for any
// other id.
std::optional<QString> toolProjectID(const TarvelKit::ObjectID& id);

// Sorts packages by their names for the preferred languages, stably, by code point of the
// canonical form (upper case before lower case, no locale rules).
void sortPackagesByName(std::vector<TarvelKit::ObjectPackage>& packages,
                        const QStringList& languages = appLanguages());

// The store of the ledge world: the pieces that can be placed (from the starter, visitor and
// installed libraries), the placed instances kept in world.json, and the state of that file.
// Every change of instances is saved at once; a failed save puts the instances back as they were
// and fills the problem slot. A world file that cannot be read turns the store read-only until
// the user retries or starts anew. Main thread only.
class Shelf : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString storageError READ storageErrorText NOTIFY storageErrorChanged)
    Q_PROPERTY(QString problemURL READ problemURLText NOTIFY problemURLChanged)
    Q_PROPERTY(QString recoveryURL READ recoveryURLText NOTIFY recoveryURLChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY isReadOnlyChanged)
    Q_PROPERTY(bool worldNeedsAttention READ worldNeedsAttention NOTIFY worldNeedsAttentionChanged)
    Q_PROPERTY(int instanceCount READ instanceCount NOTIFY instancesChanged)
    Q_PROPERTY(int templateCount READ templateCount NOTIFY templatesChanged)

public:
    using ObjectID = TarvelKit::ObjectID;
    using ObjectPackage = TarvelKit::ObjectPackage;
    using Instance = TarvelKit::Instance;

    // What the store asks of its neighbours (the lives on the stage, the picture cache, the tool
    // lab, the stage's tool controls, the Trash). Each has a harmless default.
    struct Environment {
        // Stops and forgets the life of one placed instance.
        std::function<void(const QUuid&)> removeLife;
        // Restarts the lives of every instance of a package (after its size changed).
        std::function<void(const ObjectID&)> restartLives;
        // Forgets the cached pictures of a package folder.
        std::function<void(const QString& folder)> evictArt;
        // Drops the stage's control rectangles of one placed tool.
        std::function<void(const QUuid&)> dropToolControls;
        // Copies a tool instance's settings to its duplicate (project id, source UUID upper case,
        // new instance). Failures are the tool lab's to log.
        std::function<void(const QString& project, const QString& source, const Instance& copy)> copyToolSettings;
        // Tells the tool lab that a project is deleted or not; calls `done` with the failure's
        // sentence, or none on success. May call `done` later, on the main thread.
        std::function<void(const QString& project, bool deleted,
                           std::function<void(std::optional<QString> failure)> done)>
            setProjectDeleted;
        // Moves a folder to the Trash; the failure's sentence, or none.
        std::function<std::optional<QString>(const QString& folder)> trash;
        // Whether the person here may remove an installed package: another account's pet is
        // read-only on this computer. Unset: every package may go.
        std::function<bool(const ObjectPackage&)> mayRemove;
    };

    // `starterFolder` empty: no starter library. `settings` holds "tarvel.pictures.sizedByInk".
    Shelf(const QString& dataFolder, const QString& starterFolder, const Clock& clock, Settings& settings,
          Environment hooks = {}, QObject* parent = nullptr);

    static Shelf& shared();
    // The neighbours' hooks; the app fills them once at start.
    Environment& hooks() { return m_hooks; }
    static Shelf* create(QQmlEngine*, QJSEngine*);

    // The folder of the starter pieces: "Resources/Starter" beside the program when present
    // (an installed copy), else TarvelPet/Resources/Starter of the source tree the program was
    // built from; empty when neither exists.
    static QString starterFolder();
    static inline const QString sizedByInkKey = QStringLiteral("tarvel.pictures.sizedByInk");
    static inline const QString worldFileName = QStringLiteral("world.json");

    // The first-run world: a potted plant at 0.06 and a black cat at 0.18.
    static std::vector<Instance> firstRunInstances(const QDateTime& now);

    // Published state.
    const std::map<ObjectID, ObjectPackage>& templates() const { return m_templates; }
    const std::map<QUuid, ObjectPackage>& runtimePackages() const { return m_runtimePackages; }
    const std::vector<Instance>& instances() const { return m_instances; }
    const std::optional<QString>& storageError() const { return m_storageError; }
    bool isReadOnly() const { return m_isReadOnly; }
    const std::vector<ObjectPackage>& userTemplates() const { return m_userTemplates; }
    const std::vector<ObjectPackage>& starterTemplates() const { return m_starterTemplates; }
    const std::optional<QString>& problemURL() const { return m_problemURL; }
    const std::optional<QString>& recoveryURL() const { return m_recoveryURL; }

    const TarvelKit::ObjectLibrary& installed() const { return m_installed; }
    const TarvelKit::ObjectLibrary& visiting() const { return m_visiting; }
    const std::optional<TarvelKit::ObjectLibrary>& starter() const { return m_starter; }
    const TarvelKit::WorldStore& store() const { return m_store; }
    const QString& dataFolder() const { return m_dataFolder; }
    bool canSave() const { return m_canSave; }
    bool lastSaveSucceeded() const { return m_lastSaveSucceeded; }
    const std::set<ObjectID>& uninstalling() const { return m_uninstalling; }

    bool worldNeedsAttention() const;

    // Callers that change an instance's params, state, scale or flip set the whole list here and
    // then call save(), which undoes the change when the write fails.
    void setInstances(std::vector<Instance> instances);

    // The problem slot, shared with other subsystems that report file problems.
    void setProblem(const QString& url, const QString& sentence);
    // "Dismiss": clears the slot unless the world is read-only.
    Q_INVOKABLE void dismissProblem();

    Q_INVOKABLE bool save();
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void startNew();

    QUuid place(const ObjectID& templateID);
    void move(const QUuid& id, double x);
    void remove(const QUuid& id);
    void duplicate(const QUuid& id);
    void restoreInstances(const std::vector<Instance>& previous);

    std::optional<ObjectPackage> package(const Instance& instance) const;
    std::optional<ObjectPackage> templateFor(const ObjectID& id) const;
    std::vector<Instance> instancesOf(const ObjectID& templateID) const;

    // The template catalogue.
    void reloadTemplates();
    std::vector<ObjectPackage> templatesByName() const;

    // Package operations. install, takeIn and installCopy throw the library's PackageError and
    // FileError; they work also while the world is read-only.
    ObjectPackage install(const QString& url);
    // Puts in place a package staged with installed().stage(…), the slow half of an install that
    // a worker thread may do, so that the main thread only renames and reloads the catalogue.
    // Replacing an installed package of another account (Environment::mayRemove) throws
    // AnotherAccountsPet and leaves it as it is, whoever asks.
    ObjectPackage install(const TarvelKit::StagedPackage& staged);
    // The user's own copy of a package (a starter piece is installed into the user's library;
    // an installed one is returned as it is).
    ObjectPackage takeIn(const ObjectPackage& package);
    // The slow half of takeIn (copying the package's folder and checking every picture of it as
    // it is staged), touching nothing the world store holds, so a worker thread may do it; the
    // main thread then only puts it in place with install(…). Throws what takeIn throws.
    static TarvelKit::StagedPackage stageTakeIn(const TarvelKit::ObjectLibrary& library, const ObjectPackage& package);
    // The copy is the maker's who is signed in now (PersonScope), as stageCopy records it.
    ObjectID installCopy(const QString& folder, const QString& name);
    // An editable copy staged into `library` and not yet in place: its new id and the staged
    // package, which install(const StagedPackage&) puts in place.
    struct StagedCopy {
        ObjectID id;
        TarvelKit::StagedPackage staged;
    };
    // The slow half of installCopy (copying the folder, renaming the copy and checking every
    // picture of it before and after it is staged), touching nothing the world store holds, so a
    // worker thread may do it; the main thread then only puts the staged copy in place with
    // install(…). Throws what installCopy throws. The copy is a new piece made here: it keeps no
    // maker of the original's, and `maker` (the person signed in when it was asked for; empty:
    // nobody, the computer's) is recorded as its own (PetMaker).
    static StagedCopy stageCopy(const TarvelKit::ObjectLibrary& library, const QString& folder, const QString& name,
                                const QString& maker = {});
    void removeInstances(const ObjectID& templateID);
    // Starts the removal of an installed package; reports through the problem slot. False when
    // the request is refused (the world is read-only, the id is already being removed or is not
    // installed) and nothing will happen; callers then keep the piece's other work (its jobs) going.
    // Another account's pet (Environment::mayRemove) is refused too, whoever asks.
    bool uninstall(const ObjectID& id);
    // Whether uninstall would take the installed package `id` now as far as its owner goes: it is
    // installed and the person here may remove it. Views offer "Delete" by this.
    bool mayRemove(const ObjectID& id) const;
    // The owner rule alone (Environment::mayRemove): whether the person here may change, replace
    // or remove this package. Every write into a pet's folder asks it through changePackage.
    bool mayChange(const ObjectPackage& package) const;
    // Who writes into a package's folder through changePackage (PackageWriter).
    using Writer = PackageWriter;
    // The one door for writes into the folder of the package the catalogue holds under `id` (its
    // manifest, pictures, canvas, sheets, moves, history and records). The caller names its writer.
    // For the person, the owner rule (mayChange) is asked of that package as it is now: another
    // account's pet is refused with AnotherAccountsPet before anything is written. Else `write`
    // runs on the package, then its cached pictures are forgotten and the catalogue is reloaded; an
    // error of `write` passes on, the catalogue as it was (the writes are atomic: a failed one
    // leaves the files as they were).
    // False, with nothing written, when no package is held under `id`.
    bool changePackage(const ObjectID& id, const std::function<void(ObjectPackage& package)>& write, Writer writer);
    void setRuntimePackage(const ObjectPackage& package, const QUuid& id);
    void clearRuntimePackages(const ObjectID& templateID);
    // The one-off pass that sizes the user's own picture pieces by the inked part of their picture:
    // the pictures are measured on a worker, the heights set on the main thread afterwards.
    void sizePicturesByInk();
    void setInkHeights(const std::vector<std::pair<ObjectID, double>>& heights);
    // The height a picture piece gets for an ink box of `inkWidth` × `inkHeight` in a picture
    // `imageHeight` pixels high, in the units of the manifest's size.
    static double inkHeight(double inkWidth, double inkHeight, double imageHeight);

    // For QML.
    QString storageErrorText() const { return m_storageError.value_or(QString()); }
    QString problemURLText() const { return m_problemURL.value_or(QString()); }
    QString recoveryURLText() const { return m_recoveryURL.value_or(QString()); }
    int instanceCount() const { return int(m_instances.size()); }
    int templateCount() const { return int(m_templates.size()); }

signals:
    void templatesChanged();
    void runtimePackagesChanged();
    void instancesChanged();
    void storageErrorChanged();
    void isReadOnlyChanged();
    void userTemplatesChanged();
    void starterTemplatesChanged();
    void problemURLChanged();
    void recoveryURLChanged();
    void worldNeedsAttentionChanged();
    // An uninstall has ended, whatever its outcome.
    void uninstallFinished(const TarvelKit::ObjectID& id);
    // What Environment::mayRemove answers may have changed (another person signed in, or their
    // pets' list came): views ask mayRemove again.
    void removalRulesChanged();

private:
    QString worldURL() const { return m_store.url(); }
    void publishInstances(std::vector<Instance> instances);
    void setStorageError(std::optional<QString> error);
    void setProblemURL(std::optional<QString> url);
    void setRecoveryURL(std::optional<QString> url);
    void setReadOnly(bool readOnly);
    void removeRuntimePackage(const QUuid& id);
    void performUninstall(const ObjectID& id, const ObjectPackage& package);
    void finishUninstall(const ObjectID& id);
    // Throws the sentence of the failure as a FileError or the Trash's refusal.
    void trashPackage(const ObjectPackage& package);

    QString m_dataFolder;
    const Clock& m_clock;
    Settings& m_settings;
    Environment m_hooks;

    std::map<ObjectID, ObjectPackage> m_templates;
    std::map<QUuid, ObjectPackage> m_runtimePackages;
    std::vector<Instance> m_instances;
    std::optional<QString> m_storageError;
    bool m_isReadOnly = false;
    std::vector<ObjectPackage> m_userTemplates;
    std::vector<ObjectPackage> m_starterTemplates;
    TarvelKit::ObjectLibrary m_installed;
    TarvelKit::ObjectLibrary m_visiting;
    std::optional<TarvelKit::ObjectLibrary> m_starter;
    TarvelKit::WorldStore m_store;
    bool m_canSave = true;
    std::set<ObjectID> m_uninstalling;
    std::vector<Instance> m_savedInstances;
    std::optional<QString> m_recoveryURL;
    std::optional<QString> m_problemURL;
    bool m_lastSaveSucceeded = true;
    bool m_lastAttention = false;
};
