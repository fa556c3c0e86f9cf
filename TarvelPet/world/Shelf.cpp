/*
 * Keeps the list of placed instances and the catalogue of packages they are drawn from, and
 * carries both between memory and disk. An edit of the placements first publishes the new list and
 * then calls save(), which goes back to the last saved list when the write fails; side effects
 * such as removing a life wait until the save went through. Packages come from the starter,
 * visiting and installed libraries, which reloadTemplates() merges into one map, so it has to
 * follow a change on disk. Uninstalling runs in a later turn of the event loop and ends with
 * uninstallFinished.
 */
#include "world/Shelf.h"
#include "world/AnotherAccountsPet.h"

#include "base/ErrorText.h"
#include "base/Composed.h"
#include "base/PersonScope.h"
#include "world/PetMaker.h"
#include "Crypto.h"
#include "Files.h"
#include "LocalizedText.h"
#include "platform/Clock.h"
#include "pictures/Raster.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>

Q_LOGGING_CATEGORY(lcShelf, "com.mivato.tarvel.shelf")

using namespace TarvelKit;

namespace {

const QString localPrefix = QStringLiteral("local/");

double clampedX(double x)
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0; 1.3 becomes
    // 1.
    if (!(x > 0))
        return 0;
    return x > 1 ? 1 : x;
}

// A placement whose x is taken exactly as given (the constructor clamps, and x is clamped by the
// callers already).
Placement placementAt(double x, Placement::Layer layer, double scale, bool flipped)
{
    Placement placement(0.5, layer, 1.0, flipped);
    placement.x = x;
    placement.scale = scale;
    return placement;
}

} // namespace

bool isLocalTool(const ObjectManifest& manifest)
{
    // Both the id and the tag have to match. After a true answer callers dereference
    // toolProjectID() without another check, so the id test must stay part of this rule.
    return toolProjectID(manifest.id).has_value() && manifest.hasTag(QStringLiteral("local-tool"));
}

std::optional<QString> toolProjectID(const ObjectID& id)
{
    // The bare prefix names no project and gives none; "local/abc" gives "abc".
    if (!id.rawValue.startsWith(localPrefix) || id.rawValue.size() == localPrefix.size())
        return std::nullopt;
    return id.rawValue.mid(localPrefix.size());
}

void sortPackagesByName(std::vector<ObjectPackage>& packages, const QStringList& languages)
{
    // Names are compared by code point after composing them, so an accented letter typed as one or
    // two characters sorts alike. Plain QString order goes by UTF-16 units and would put U+1F600
    // (first unit D83D) before U+FF01; here it comes after.
    std::vector<std::pair<QList<uint>, size_t>> keys;
    keys.reserve(packages.size());
    for (size_t i = 0; i < packages.size(); ++i)
        keys.emplace_back(packages[i].manifest.name.resolved(languages).normalized(QString::NormalizationForm_C).toUcs4(),
                          i);
    // Stable, so packages with equal names keep the order they came in.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectPackage> sorted;
    sorted.reserve(packages.size());
    // Each index occurs once in the keys, so each package is moved out exactly once.
    for (const auto& key : keys)
        sorted.push_back(std::move(packages[key.second]));
    packages = std::move(sorted);
}

Shelf::Shelf(const QString& dataFolder, const QString& starterFolder, const Clock& clock, Settings& settings,
             Environment hooks, QObject* parent)
    : QObject(parent),
      m_dataFolder(dataFolder),
      m_clock(clock),
      m_settings(settings),
      m_hooks(std::move(hooks)),
      m_installed(dataFolder + QStringLiteral("/Objects")),
      m_visiting(dataFolder + QStringLiteral("/Visitors")),
      m_store(dataFolder + u'/' + worldFileName,
              [&clock] { return double(clock.now().toMSecsSinceEpoch()) / 1000.0; })
{
    if (!starterFolder.isEmpty())
        m_starter.emplace(starterFolder);
    if (!m_hooks.trash) {
        // The hook answers with nothing on success and with the text of the refusal otherwise.
        // moveToTrash reports only a bool, so EIO stands in as the general error code.
        m_hooks.trash = [](const QString& folder) -> std::optional<QString> {
            if (QFile::moveToTrash(folder))
                return std::nullopt;
            return FileError(QStringLiteral("move to the Trash"), folder, EIO).describe();
        };
    }

    // What installs cut short by a kill left in the libraries goes before anything is listed.
    for (const TarvelKit::ObjectLibrary* library : {&m_installed, &m_visiting}) {
        if (const int cleared = library->removeLeftovers(); cleared > 0)
            qCInfo(lcShelf, "%d install leftovers cleared from %s", cleared, qPrintable(library->root()));
    }
    reloadTemplates();

    // Noted before anything is written: only a world file that is absent leads to the first-run
    // pair and an immediate save. A file that exists but cannot be loaded must not be replaced by
    // them.
    const bool exists = QFileInfo::exists(worldURL());
    if (exists) {
        try {
            m_instances = m_store.load().instances;
        } catch (const WorldStoreError& error) {
            m_storageError = error.describe();
            if (error.errorCase() == WorldStoreError::Case::corrupt)
                m_recoveryURL = error.backup();
            // With saving off, the edits below return early, so the file that could not be read is
            // not overwritten by an empty list.
            m_canSave = false;
            m_isReadOnly = true;
        } catch (const std::exception& error) {
            m_storageError = errorSentence(error);
            m_canSave = false;
            m_isReadOnly = true;
        }
    } else {
        m_instances = firstRunInstances(m_clock.now());
    }
    if (m_canSave) {
        // Set before the first save, so that if this write fails the rollback in save() returns to
        // the same first-run list and not to an empty one.
        m_savedInstances = m_instances;
        if (!exists)
            save();
    }
    // The starting point for the setters below, which signal a change of attention only when it
    // differs from this value.
    m_lastAttention = worldNeedsAttention();

    if (!m_settings.boolean(sizedByInkKey)) {
        QPointer<Shelf> self(this);
        // Waits for the event loop, so the constructor returns before any picture is looked at.
        // The pass is skipped once setInkHeights() has set the flag.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->sizePicturesByInk();
        });
    }
}

Shelf& Shelf::shared()
{
    return Composed<Shelf>::instance();
}

Shelf* Shelf::create(QQmlEngine*, QJSEngine*)
{
    Shelf* shelf = &shared();
    QJSEngine::setObjectOwnership(shelf, QJSEngine::CppOwnership);
    return shelf;
}

QString Shelf::starterFolder()
{
    // applicationDirPath() needs an application object; without one only the source tree's folder
    // is tried. When neither folder exists the result is empty, and the constructor then opens no
    // starter library.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/Starter");
        if (QFileInfo(beside).isDir())
            return beside;
    }
    // A program run from the build tree uses the source tree's copy.
    const QString source = QStringLiteral(TARVEL_SOURCE_RESOURCES "/Starter");
    if (QFileInfo(source).isDir())
        return source;
    return {};
}

std::vector<Instance> Shelf::firstRunInstances(const QDateTime& now)
{
    const auto make = [&now](const char* id, double x) {
        return Instance(QUuid::createUuid(), ObjectID(QString::fromLatin1(id)),
                        placementAt(x, Placement::Layer::ledge, 1.0, false), {}, {}, now);
    };
    return {make("tarvel/potted-plant", 0.06), make("tarvel/black-cat", 0.18)};
}

bool Shelf::worldNeedsAttention() const
{
    // A problem with a package folder, such as a refused uninstall, does not count; only read-only
    // mode or a problem with the world file itself does.
    return m_isReadOnly || m_problemURL == worldURL();
}

// MARK: - Publishing

void Shelf::publishInstances(std::vector<Instance> instances)
{
    // Changes memory only. m_savedInstances stays as it was, which is what lets a failing save()
    // afterwards undo the change.
    m_instances = std::move(instances);
    emit instancesChanged();
}

void Shelf::setInstances(std::vector<Instance> instances)
{
    publishInstances(std::move(instances));
}

void Shelf::setStorageError(std::optional<QString> error)
{
    m_storageError = std::move(error);
    emit storageErrorChanged();
}

void Shelf::setProblemURL(std::optional<QString> url)
{
    m_problemURL = std::move(url);
    emit problemURLChanged();
    // The problem's path feeds worldNeedsAttention(), so it is weighed again here. Going from one
    // package folder's problem to another's keeps it false and sends no attention signal.
    const bool attention = worldNeedsAttention();
    if (attention != m_lastAttention) {
        m_lastAttention = attention;
        emit worldNeedsAttentionChanged();
    }
}

void Shelf::setRecoveryURL(std::optional<QString> url)
{
    m_recoveryURL = std::move(url);
    emit recoveryURLChanged();
}

void Shelf::setReadOnly(bool readOnly)
{
    m_isReadOnly = readOnly;
    emit isReadOnlyChanged();
    const bool attention = worldNeedsAttention();
    if (attention != m_lastAttention) {
        m_lastAttention = attention;
        emit worldNeedsAttentionChanged();
    }
}

void Shelf::setProblem(const QString& url, const QString& text)
{
    setProblemURL(url);
    setStorageError(text);
}

void Shelf::dismissProblem()
{
    // In read-only mode the message stays, since edits are still refused; retryLoad() and
    // startNew() are the ways out, and they clear it themselves.
    if (m_isReadOnly)
        return;
    setStorageError(std::nullopt);
    setProblemURL(std::nullopt);
}

// MARK: - Saving and loading

bool Shelf::save()
{
    // A refusal touches neither the store nor the list. The outcome is also kept in
    // m_lastSaveSucceeded, because removeInstances() and restoreInstances() return nothing and
    // trashPackage() has to learn whether their save worked.
    if (!m_canSave) {
        m_lastSaveSucceeded = false;
        return false;
    }
    try {
        m_store.save(WorldDocument(m_instances));
    } catch (const std::exception& error) {
        // Puts the shelf back to what the disk holds: with three saved instances and a fourth just
        // placed, a failed write shows three again. Callers that get false must therefore leave
        // lives and runtime packages alone.
        publishInstances(m_savedInstances);
        m_lastSaveSucceeded = false;
        setProblemURL(worldURL());
        setStorageError(errorSentence(error));
        return false;
    }
    m_savedInstances = m_instances;
    // Only a problem with the world file is settled by a good save; a message about a package
    // folder remains until it is dismissed or replaced.
    if (m_problemURL == worldURL()) {
        setStorageError(std::nullopt);
        setProblemURL(std::nullopt);
    }
    m_lastSaveSucceeded = true;
    return true;
}

void Shelf::retryLoad()
{
    // Outside read-only mode there is nothing to load, so the retry writes the current list, which
    // after a failed save is the one save() went back to.
    if (!m_isReadOnly) {
        if (save())
            setStorageError(std::nullopt);
        return;
    }
    std::vector<Instance> loaded;
    try {
        // A missing file is a failure here, unlike in the constructor where it means a first run,
        // so a retry never brings in the first-run pair.
        if (!QFileInfo::exists(worldURL()))
            throw FileError(QStringLiteral("read"), worldURL(), ENOENT);
        loaded = m_store.load().instances;
    } catch (const std::exception& error) {
        // A file that broke again has just been set aside: "Show in Finder" must reveal that
        // newest copy, not an older one.
        if (const auto* worldError = dynamic_cast<const WorldStoreError*>(&error);
            worldError && worldError->errorCase() == WorldStoreError::Case::corrupt)
            setRecoveryURL(worldError->backup());
        // Attention does not drop when the path is cleared, because the shelf is still read-only.
        setProblemURL(std::nullopt);
        setStorageError(errorSentence(error));
        return;
    }
    publishInstances(std::move(loaded));
    // The loaded list becomes the rollback point before saving is switched on, so the first failed
    // edit returns to it.
    m_savedInstances = m_instances;
    m_canSave = true;
    setReadOnly(false);
    setStorageError(std::nullopt);
    setProblemURL(std::nullopt);
    m_lastSaveSucceeded = true;
}

void Shelf::startNew()
{
    // The existing file is copied under a new name before it is replaced. If the copy fails, the
    // function stops with the old file and read-only mode both unchanged.
    if (QFileInfo::exists(worldURL())) {
        const QString copy = worldURL() + QStringLiteral(".preserved-") + newUUIDText() + QStringLiteral(".json");
        try {
            writeFileAtomically(copy, readFile(worldURL()));
        } catch (const std::exception& error) {
            setProblemURL(std::nullopt);
            setStorageError(errorSentence(error));
            return;
        }
        setRecoveryURL(copy);
    }
    // The empty document goes to disk first, and memory follows only when that worked; otherwise
    // the shelf stays read-only. Starting anew gives an empty shelf, not the first-run pair.
    try {
        m_store.save(WorldDocument());
    } catch (const std::exception& error) {
        setProblemURL(std::nullopt);
        setStorageError(errorSentence(error));
        return;
    }
    publishInstances({});
    m_savedInstances.clear();
    m_canSave = true;
    setReadOnly(false);
    setStorageError(std::nullopt);
    setProblemURL(std::nullopt);
    m_lastSaveSucceeded = true;
}

// MARK: - Placed instances

QUuid Shelf::place(const ObjectID& templateID)
{
    // The id is returned even when nothing was placed, because saving is off or the save was
    // rolled back, so having an id does not prove that the instance exists.
    const QUuid id = QUuid::createUuid();
    if (!m_canSave)
        return id;
    std::vector<double> xs;
    xs.reserve(m_instances.size());
    for (const Instance& instance : m_instances)
        xs.push_back(instance.placement.x);
    std::sort(xs.begin(), xs.end());
    // Looks for the widest free gap between 0, the sorted positions and 1, and takes its middle.
    // With instances at 0.06 and 0.18 the gaps are 0.06, 0.12 and 0.82, so the new one goes to
    // 0.59. An empty shelf gives 0.5, and among equal gaps the leftmost wins because the
    // comparison is strict.
    double best = 0;
    double candidate = 0.5;
    for (size_t i = 0; i <= xs.size(); ++i) {
        const double lower = i == 0 ? 0.0 : xs[i - 1];
        const double upper = i == xs.size() ? 1.0 : xs[i];
        if (upper - lower > best) {
            best = upper - lower;
            candidate = (lower + upper) * 0.5;
        }
    }
    std::vector<Instance> next = m_instances;
    next.emplace_back(id, templateID, placementAt(clampedX(candidate), Placement::Layer::ledge, 1.0, false),
                      std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, m_clock.now());
    publishInstances(std::move(next));
    save();
    return id;
}

void Shelf::move(const QUuid& id, double x)
{
    if (!m_canSave)
        return;
    auto it = std::find_if(m_instances.begin(), m_instances.end(), [&](const Instance& i) { return i.id() == id; });
    if (it == m_instances.end())
        return;
    // Edits the live list in place; m_savedInstances is a separate copy, so save() can still
    // restore the old position.
    it->placement.x = clampedX(x);
    emit instancesChanged();
    save();
}

void Shelf::removeRuntimePackage(const QUuid& id)
{
    if (m_runtimePackages.erase(id))
        emit runtimePackagesChanged();
}

void Shelf::remove(const QUuid& id)
{
    if (!m_canSave)
        return;
    std::vector<Instance> next;
    for (const Instance& instance : m_instances) {
        if (instance.id() != id)
            next.push_back(instance);
    }
    publishInstances(std::move(next));
    // After a failed save the instance is back on the shelf and still needs its runtime package
    // and its life, so both go only once the removal is on disk.
    if (!save())
        return;
    removeRuntimePackage(id);
    if (m_hooks.removeLife)
        m_hooks.removeLife(id);
}

void Shelf::duplicate(const QUuid& id)
{
    if (!m_canSave)
        return;
    auto it = std::find_if(m_instances.begin(), m_instances.end(), [&](const Instance& i) { return i.id() == id; });
    if (it == m_instances.end())
        return;
    // Copied out, because publishInstances() below replaces the list that the iterator points
    // into.
    const Instance source = *it;
    const Placement& p = source.placement;
    // The copy stands 0.05 to the right, at most at 1, so 0.97 gives 1. It takes over the params,
    // while the map after them starts empty.
    Instance copy(QUuid::createUuid(), source.templateID,
                  placementAt(std::min(p.x + 0.05, 1.0), p.layer, p.scale, p.flipped), source.params, {},
                  m_clock.now());
    std::vector<Instance> next = m_instances;
    next.push_back(copy);
    publishInstances(std::move(next));
    if (!save())
        return;
    // Only the tool lab's own tools have settings to copy; their template must still be a local
    // tool (an editable copy "local/copy-…" is not one).
    const auto project = toolProjectID(source.templateID);
    const auto templ = templateFor(source.templateID);
    if (project && templ && isLocalTool(templ->manifest) && m_hooks.copyToolSettings) {
        QPointer<Shelf> self(this);
        const QString sourceText = source.id().toString(QUuid::WithoutBraces).toUpper();
        // Runs in the next turn of the event loop with everything captured by value, so later
        // changes to the shelf do not affect what the hook receives.
        QTimer::singleShot(0, this, [self, hook = m_hooks.copyToolSettings, project = *project, sourceText, copy] {
            if (self)
                hook(project, sourceText, copy);
        });
    }
}

void Shelf::restoreInstances(const std::vector<Instance>& previous)
{
    if (!m_canSave)
        return;
    // These are the ids on the shelf before the swap. Each of them has its life removed after the
    // save, including those that are also in the restored list.
    std::vector<QUuid> noted;
    for (const Instance& instance : m_instances)
        noted.push_back(instance.id());
    publishInstances(previous);
    if (!save())
        return;
    if (m_hooks.removeLife) {
        for (const QUuid& id : noted)
            m_hooks.removeLife(id);
    }
    // This can only filter: packages of instances absent from the restored list are dropped, but
    // one erased earlier does not come back. That is why trashPackage() keeps its own copy of the
    // map.
    std::map<QUuid, ObjectPackage> kept;
    for (auto& [id, package] : m_runtimePackages) {
        if (std::any_of(previous.begin(), previous.end(), [&](const Instance& i) { return i.id() == id; }))
            kept.emplace(id, package);
    }
    m_runtimePackages = std::move(kept);
    emit runtimePackagesChanged();
}

std::optional<ObjectPackage> Shelf::package(const Instance& instance) const
{
    // A package set for this one instance wins over the template it was placed from.
    if (auto it = m_runtimePackages.find(instance.id()); it != m_runtimePackages.end())
        return it->second;
    return templateFor(instance.templateID);
}

std::optional<ObjectPackage> Shelf::templateFor(const ObjectID& id) const
{
    if (auto it = m_templates.find(id); it != m_templates.end())
        return it->second;
    return std::nullopt;
}

std::vector<Instance> Shelf::instancesOf(const ObjectID& templateID) const
{
    std::vector<Instance> out;
    for (const Instance& instance : m_instances) {
        if (instance.templateID == templateID)
            out.push_back(instance);
    }
    return out;
}

// MARK: - Template catalogue

void Shelf::reloadTemplates()
{
    std::vector<ObjectPackage> installed = m_installed.all();
    std::vector<ObjectPackage> starter = m_starter ? m_starter->all() : std::vector<ObjectPackage>{};
    std::vector<ObjectPackage> visiting = m_visiting.all();

    // Later lists overwrite earlier ones under the same id: an installed package hides a visiting
    // one, and both hide a starter. Changing the order of the lists changes which version is
    // shown.
    std::map<ObjectID, ObjectPackage> byID;
    for (const auto* list : {&starter, &visiting, &installed}) {
        for (const ObjectPackage& package : *list)
            byID.insert_or_assign(package.manifest.id, package);
    }
    sortPackagesByName(starter);

    // The three members are replaced one after another, each with its signal. A slot on
    // userTemplatesChanged still sees the old starters and the old map; only at templatesChanged
    // do all three agree.
    m_userTemplates = std::move(installed);
    emit userTemplatesChanged();
    m_starterTemplates = std::move(starter);
    emit starterTemplatesChanged();
    m_templates = std::move(byID);
    emit templatesChanged();
}

std::vector<ObjectPackage> Shelf::templatesByName() const
{
    std::vector<ObjectPackage> out;
    out.reserve(m_templates.size());
    for (const auto& [id, package] : m_templates)
        out.push_back(package);
    // The map yields packages in id order and the sort is stable, so equal names end up ordered by
    // id.
    sortPackagesByName(out);
    return out;
}

// MARK: - Package operations

ObjectPackage Shelf::install(const QString& url) { return install(m_installed.stage(url)); }

ObjectPackage Shelf::install(const TarvelKit::StagedPackage& staged)
{
    // Putting a package in the place of an installed one takes that one away: another account's
    // pet stays, whichever door asked.
    const ObjectID& id = staged.package().manifest.id;
    if (const auto existing = m_installed.package(id); existing && !mayChange(*existing)) {
        qCWarning(lcShelf) << "Replacement refused: the piece belongs to another account" << id.rawValue;
        throw AnotherAccountsPet::about(existing->manifest);
    }
    ObjectPackage package = m_installed.put(staged);
    // A tool that is installed again must not stay marked as deleted: for "local/abc" the marker
    // is ToolLab/deleted/abc.json. No marker is the normal case; one that cannot be removed is an
    // error.
    if (isLocalTool(package.manifest)) {
        const QString marker = m_dataFolder + QStringLiteral("/ToolLab/deleted/")
                               + *toolProjectID(package.manifest.id) + QStringLiteral(".json");
        if (QFileInfo::exists(marker) && !QFile::remove(marker))
            throw FileError(QStringLiteral("remove"), marker, EACCES);
    }
    // Evicted before the reload sends its signals, so views that answer them ask for art after the
    // eviction.
    if (m_hooks.evictArt)
        m_hooks.evictArt(package.root());
    reloadTemplates();
    return package;
}

ObjectPackage Shelf::takeIn(const ObjectPackage& package)
{
    // An installed package with this id is returned as it is, even if its version differs from the
    // one offered. Nothing is replaced, so no ownership check is needed on this path.
    if (auto existing = m_installed.package(package.manifest.id))
        return *existing;
    return install(stageTakeIn(m_installed, package));
}

TarvelKit::StagedPackage Shelf::stageTakeIn(const TarvelKit::ObjectLibrary& library, const ObjectPackage& package)
{
    const QString staging = temporaryFolder() + QStringLiteral("/tarvel-take-in-") + newUUIDText();
    const auto cleanUp = [&staging] {
        // A temporary folder that cannot be removed is left behind silently; throwing here would
        // hide the staged result or the error that is already on its way out.
        try {
            removeTree(staging);
        } catch (const std::exception&) {
        }
    };
    try {
        copyTree(package.root(), staging);
        // The library keeps a checked copy of its own under its staging name.
        TarvelKit::StagedPackage staged = library.stage(staging);
        cleanUp();
        return staged;
    } catch (...) {
        cleanUp();
        throw;
    }
}

Shelf::ObjectID Shelf::installCopy(const QString& folder, const QString& name)
{
    // The copy gets a fresh id, so install() does not find another account's package in its place,
    // and the signed-in person is recorded as its maker.
    StagedCopy copy = stageCopy(m_installed, folder, name, PersonScope::shared().person());
    install(copy.staged);
    return copy.id;
}

Shelf::StagedCopy Shelf::stageCopy(const TarvelKit::ObjectLibrary& library, const QString& folder, const QString& name,
                                   const QString& maker)
{
    const QString staging = temporaryFolder() + QStringLiteral("/tarvel-copy-") + newUUIDText();
    const auto cleanUp = [&staging] {
        try {
            removeTree(staging);
        } catch (const std::exception&) {
        }
    };
    try {
        copyTree(folder, staging);
        // From here on the work is done on the temporary copy, so the original folder is never
        // written to.
        ObjectPackage copy = ObjectPackage::load(staging);
        const ObjectID id(QStringLiteral("local/copy-") + newUUIDText().toLower());
        copy.manifest.id = id;
        copy.manifest.name = LocalizedText{{QStringLiteral("zh-Hans"), name}, {QStringLiteral("en"), name}};
        // The new id and name have to be on disk before the library stages the folder, since
        // staging starts from the files.
        copy.save();
        // The copied folder carries the original's maker. It is taken out in every case, so a copy
        // made with an empty maker names nobody instead of the original's person.
        PetMaker::forgetIn(staging);
        if (!maker.isEmpty())
            PetMaker::write(PetMaker{maker}, staging);
        // The library keeps a checked copy of its own under its staging name.
        StagedCopy staged{id, library.stage(staging)};
        cleanUp();
        return staged;
    } catch (...) {
        cleanUp();
        throw;
    }
}

void Shelf::removeInstances(const ObjectID& templateID)
{
    if (!m_canSave)
        return;
    // The ids are noted before the list is replaced, as the instances cannot be found in it
    // afterwards. A template with no instances still leads to a save, so m_lastSaveSucceeded
    // speaks of this call.
    std::vector<QUuid> noted;
    std::vector<Instance> next;
    for (const Instance& instance : m_instances) {
        if (instance.templateID == templateID)
            noted.push_back(instance.id());
        else
            next.push_back(instance);
    }
    publishInstances(std::move(next));
    if (!save())
        return;
    for (const QUuid& id : noted) {
        removeRuntimePackage(id);
        if (m_hooks.removeLife)
            m_hooks.removeLife(id);
    }
}

bool Shelf::mayRemove(const ObjectID& id) const
{
    // Only the installed library is asked, so a starter or visiting package gives false whoever
    // owns it.
    const auto package = m_installed.package(id);
    return package && mayChange(*package);
}

bool Shelf::mayChange(const ObjectPackage& package) const
{
    // Without the hook there is no ownership rule, and every package may be changed.
    return !m_hooks.mayRemove || m_hooks.mayRemove(package);
}

bool Shelf::changePackage(const ObjectID& id, const std::function<void(ObjectPackage&)>& write, Writer writer)
{
    std::optional<ObjectPackage> package = templateFor(id);
    if (!package)
        return false;
    // Another account's pet is read-only here, whichever door asked.
    if (writer == Writer::person && !mayChange(*package)) {
        qCWarning(lcShelf) << "Change refused: the piece belongs to another account" << id.rawValue;
        throw AnotherAccountsPet::about(package->manifest);
    }
    // Noted first, because the writer receives the package by mutable reference.
    const QString folder = package->root();
    // The package is a copy, so the writer has to save its change to disk itself for
    // reloadTemplates() to pick it up. If it throws, neither the eviction nor the reload happens.
    // A Writer other than person arrives here without the ownership check.
    write(*package);
    if (m_hooks.evictArt)
        m_hooks.evictArt(folder);
    reloadTemplates();
    return true;
}

bool Shelf::uninstall(const ObjectID& id)
{
    // The set refuses a second request while the first is still under way. A true result means
    // only that the removal was accepted: its end comes with uninstallFinished, and a failure is
    // told through setProblem().
    if (!m_canSave || m_uninstalling.count(id))
        return false;
    auto package = m_installed.package(id);
    if (!package)
        return false;
    // Another account's pet stays, whichever view asked.
    if (!mayChange(*package)) {
        qCWarning(lcShelf) << "Removal refused: the piece belongs to another account" << id.rawValue;
        return false;
    }
    m_uninstalling.insert(id);
    QPointer<Shelf> self(this);
    QTimer::singleShot(0, this, [self, id, package = *package] {
        if (self)
            self->performUninstall(id, package);
    });
    return true;
}

void Shelf::performUninstall(const ObjectID& id, const ObjectPackage& package)
{
    const QString folder = package.root();
    if (!isLocalTool(package.manifest) || !m_hooks.setProjectDeleted) {
        try {
            trashPackage(package);
        } catch (const std::exception& error) {
            setProblem(folder, errorSentence(error));
        }
        finishUninstall(id);
        return;
    }
    const QString project = *toolProjectID(package.manifest.id);
    QPointer<Shelf> self(this);
    // The project is marked as deleted before its package goes to the trash, and the callback may
    // arrive later, so it holds copies and checks that the shelf still exists.
    m_hooks.setProjectDeleted(project, true, [self, id, package, project, folder](std::optional<QString> failure) {
        if (!self)
            return;
        if (!failure) {
            try {
                self->trashPackage(package);
            } catch (const std::exception& error) {
                failure = errorSentence(error);
            }
        }
        if (failure) {
            // Takes the mark back after either step failed, so that a tool whose package stays is
            // not left marked as deleted.
            self->m_hooks.setProjectDeleted(project, false, [](std::optional<QString>) {});
            self->setProblem(folder, *failure);
        }
        self->finishUninstall(id);
    });
}

void Shelf::finishUninstall(const ObjectID& id)
{
    // Released before the signal, so a slot may ask to uninstall the same id again at once.
    m_uninstalling.erase(id);
    emit uninstallFinished(id);
}

void Shelf::trashPackage(const ObjectPackage& package)
{
    // Both are noted before removeInstances() changes them, for the case that the trash refuses.
    // The placements go first and are saved; the folder is touched only after that.
    const std::vector<Instance> notedInstances = m_instances;
    const std::map<QUuid, ObjectPackage> notedRuntime = m_runtimePackages;
    removeInstances(package.manifest.id);
    if (!m_lastSaveSucceeded)
        throw FileError(QStringLiteral("save"), worldURL(), EIO);
    if (const auto refusal = m_hooks.trash(package.root())) {
        restoreInstances(notedInstances);
        // removeInstances() already erased the runtime packages of this template, so the noted map
        // is put back whole, but only if the instances themselves were restored on disk.
        if (m_lastSaveSucceeded) {
            m_runtimePackages = notedRuntime;
            emit runtimePackagesChanged();
        }
        throw std::runtime_error(refusal->toStdString());
    }
    // A version of it put aside by an install cut short would come back at the next start.
    m_installed.removeAsides(package.manifest.id);
    if (m_hooks.evictArt)
        m_hooks.evictArt(package.root());
    reloadTemplates();
}

void Shelf::setRuntimePackage(const ObjectPackage& package, const QUuid& id)
{
    if (auto it = m_runtimePackages.find(id); it != m_runtimePackages.end()) {
        const ObjectPackage& old = it->second;
        // The same folder, version and size count as the same package, and nothing is evicted or
        // signalled. When one of them differs, the old folder's art is dropped before the new
        // package takes its place.
        if (old.root() == package.root() && old.manifest.version == package.manifest.version
            && old.manifest.size == package.manifest.size)
            return;
        if (m_hooks.evictArt)
            m_hooks.evictArt(old.root());
    }
    // The tool's controls stay: they were reported by the page the tool's screen shows, which a new
    // live package does not reload, and a page that does load again reports them afresh. Dropping
    // them here lost them for good when the first live package came after the page's report.
    m_runtimePackages.insert_or_assign(id, package);
    emit runtimePackagesChanged();
}

void Shelf::clearRuntimePackages(const ObjectID& templateID)
{
    // Finds the entries through the placed instances, so it has to run while those are still on
    // the shelf.
    for (const Instance& instance : m_instances) {
        if (instance.templateID == templateID)
            m_runtimePackages.erase(instance.id());
    }
    emit runtimePackagesChanged();
}

double Shelf::inkHeight(double inkWidth, double inkHeight, double imageHeight)
{
    // The share of the picture's height that the ink fills, held between 0.05 and 1. The lower
    // bound keeps a thin stroke in a tall picture from blowing the result up: at 0.05 the largest
    // height is 0.8 / 0.05 = 16.
    double f = inkHeight / imageHeight;
    f = f >= 0.05 ? std::min(f, 1.0) : 0.05;
    double t = 0.8;
    const double a = inkWidth / inkHeight;
    if (a > 1) {
        // Only ink wider than it is high can get less than 0.8. Ink 6 times as wide as high gives
        // w = 3, and 3 * 0.64 = 1.92 exceeds 1.45, so t becomes sqrt(1.45 / 3), about 0.70. As
        // 0.64 is 0.8 squared, t leaves 0.8 without a jump; it never falls below 0.45.
        const double w = 1 + (a - 1) * 0.4;
        if (w * 0.64 > 1.45)
            t = std::max(std::sqrt(1.45 / w), 0.45);
    }
    // Divides by the share so that the ink, not the whole picture, comes out t high. Ink of 200 by
    // 100 in a picture 200 high has f = 0.5 and t = 0.8, which gives 1.6.
    return t / f;
}

void Shelf::sizePicturesByInk()
{
    struct Still {
        ObjectID id;
        QString path;
        double height = 0;
    };
    // Plain values gathered on the calling thread, so the worker reads no member of the shelf.
    // Pets and ids outside "me/" keep their heights.
    std::vector<Still> stills;
    for (const ObjectPackage& package : m_userTemplates) {
        const ObjectManifest& manifest = package.manifest;
        if (!manifest.id.rawValue.startsWith(QStringLiteral("me/")) || manifest.hasTag(QStringLiteral("pet")))
            continue;
        if (const auto still = package.url(manifest.look.still))
            stills.push_back({manifest.id, *still, manifest.size.height});
    }
    // The stills are decoded and measured on a worker, never on the main thread; the heights are
    // set here once every one was measured.
    QPointer<Shelf> self(this);
    QThreadPool::globalInstance()->start([self, stills = std::move(stills)] {
        std::vector<std::pair<ObjectID, double>> heights;
        for (const Still& still : stills) {
            // Measured on the picture as Raster reads it (within its limits and budget): the ink's
            // share of the height is the same on a reduction.
            const QImage image = Raster::read(still.path).convertToFormat(QImage::Format_ARGB32);
            if (image.isNull())
                continue;
            // The box starts inside out, so a picture without a single pixel that counts leaves
            // bottom below top and is skipped further down.
            int top = image.height(), bottom = -1, left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // Pixels with an alpha under 17 of 255 do not count, so a faint halo does not
                    // widen the box.
                    if (qAlpha(line[x]) >= 17) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            if (bottom < top)
                continue;
            // Both edges are part of the ink, hence the added 1: rows 10 to 109 are 100 rows.
            const double h = inkHeight(right - left + 1, bottom - top + 1, image.height());
            // Differences of up to 1 percent are left alone: for a stored 1.6, a measured 1.61 is
            // skipped and 1.65 is written. This also makes a repeated pass cheap, as heights
            // already set come out equal.
            if (std::abs(h - still.height) / still.height > 0.01)
                heights.emplace_back(still.id, h);
        }
        // Hands the result to the application object's thread, where the pointer is checked and
        // used. An empty list is sent too, because setInkHeights() is what marks the pass as done.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, heights = std::move(heights)] {
            if (self)
                self->setInkHeights(heights);
        });
    });
}

void Shelf::setInkHeights(const std::vector<std::pair<ObjectID, double>>& heights)
{
    for (const auto& [id, h] : heights) {
        // Looked up again, as the package may have been removed or changed while the pictures were
        // measured.
        auto templ = templateFor(id);
        if (!templ)
            continue;
        templ->manifest.size.height = h;
        try {
            templ->save();
        } catch (const std::exception&) {
            // The height was set on a copy, so after a failed save the catalogue keeps the old one
            // and the other pictures still get their turn.
            continue;
        }
        if (m_hooks.evictArt)
            m_hooks.evictArt(templ->root());
        // Reloaded before the lives restart, so that they find the new height in the catalogue.
        reloadTemplates();
        if (m_hooks.restartLives)
            m_hooks.restartLives(id);
    }
    // Set after the loop, even if some pictures could not be measured or saved, so the pass is not
    // repeated at the next start. If the app ends before this point, the whole pass runs again.
    m_settings.setValue(sizedByInkKey, true);
}

#include "moc_Shelf.cpp"
