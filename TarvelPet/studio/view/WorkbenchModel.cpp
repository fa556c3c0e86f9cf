/*
 * Drives the page on which one piece is previewed, resized, renamed, taught and deleted. Setting
 * the piece id looks its package up in the Shelf; refresh then gathers the manifest, the profile,
 * a running job and a demo cat into WorkbenchInputs, and deriveWorkbench works out cards, captions
 * and preview from them. Signals of the Shelf, the forge and the settings lead back to refresh, so
 * the derived state follows them. Changes to the manifest go through rewrite, which writes a
 * library package where it stands or first has a worker stage a copy.
 */
#include "WorkbenchModel.h"

#include "base/Composed.h"
#include "base/OffThread.h"
#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "studio/PetBehavior.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "generation/DemoGenerator.h"
#include "base/ErrorText.h"
#include "generation/PetForge.h"
#include "platform/Settings.h"
#include "ui/PieceKindTexts.h"
#include "ui/PieceSizes.h"
#include "world/Shelf.h"

#include <PieceKind.h>
#include <TrainingPlan.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;
using TarvelKit::PieceKind;

namespace {

QString benchText(const char* text)
{
    // Texts are looked up under the context "Workbench"; Qt gives the source text back when there
    // is no translation.
    return QCoreApplication::translate("Workbench", text);
}

bool benchHasTag(const ObjectManifest& manifest, const QString& tag)
{
    return std::ranges::find(manifest.tags, tag) != manifest.tags.end();
}

// The first of `moves` the look has a clip for.
std::optional<QString> benchFirstClip(const std::vector<QString>& moves, const TarvelKit::Look& look)
{
    // The order of the moves is their priority, not the order of the clips: for moves run, walk
    // and a look with clips for walk and sit, the answer is walk.
    for (const QString& move : moves)
        if (look.clips.contains(move))
            return move;
    return std::nullopt;
}

} // namespace

WorkbenchEnvironment& WorkbenchEnvironment::app()
{
    return Composed<WorkbenchEnvironment>::instance();
}

WorkbenchLayout workbenchLayout(double pageWidth, bool hasProfile)
{
    // A page 700 wide leaves w = 644, so with a profile two columns of (644 - 18) / 2 = 313 stand
    // side by side. The narrowest page that gets two columns is 596 wide, with 261 for each.
    const double w = pageWidth - 56;
    if (hasProfile && w >= 540)
        return {true, (w - 18) / 2};
    // One column is at most 360 wide and never negative: a page of 300 gives 244, and one of 40
    // gives 0 rather than -16.
    return {false, std::max(0.0, std::min(w, 360.0))};
}

double shownPieceSizeChoice(double current)
{
    // Sizes are compared with a tolerance, since a stored scale need not equal a choice to the
    // last digit. A size within 0.02 of no choice is shown as 1.0; the stored size itself is not
    // touched.
    for (const PieceSizeChoice& choice : pieceSizeChoices())
        if (std::abs(choice.factor - current) < 0.02)
            return choice.factor;
    return 1.0;
}

// Works only from its inputs and keeps no state, so the same inputs give the same page. The order
// inside matters: the learned packs, the packs in training and the selected pack are settled
// first, because preview and cards are read from them.
WorkbenchDerived deriveWorkbench(const WorkbenchInputs& in)
{
    WorkbenchDerived out;
    const ObjectManifest& manifest = in.package.manifest;
    out.isPet = benchHasTag(manifest, QStringLiteral("pet"));
    // A profile given for a piece without the "pet" tag is ignored, which leaves such a piece
    // without learned packs, selected pack, count and cards.
    const GenerationProfile* profile = out.isPet ? in.profile : nullptr;
    out.hasProfile = profile != nullptr;

    if (profile) {
        for (const QString& id : TarvelKit::TrainingPlan::learned(*profile, manifest.look))
            out.learned.insert(id);
    }
    // A job names its choices as pack ids or as "bundle:" and a bundle id. Each choice is kept as
    // it came, and a bundle also adds its packs, so that their cards show as training.
    if (in.jobPacks) {
        for (const QString& choice : *in.jobPacks) {
            out.jobPacks.insert(choice);
            // A whole plan is being taught: every pack of the bundle is in training.
            if (profile && profile->bundles && choice.startsWith(QLatin1String("bundle:"))) {
                // The prefix "bundle:" is 7 characters long, so "bundle:basic" leaves "basic".
                const QString bundle = choice.mid(7);
                for (const auto& spec : *profile->bundles)
                    if (spec.id == bundle)
                        out.jobPacks.insert(spec.packs.begin(), spec.packs.end());
            }
        }
    }
    // A selected id the profile does not know leaves selectedPack empty, and the page then shows
    // the plain appearance.
    if (profile && in.selectedPackID) {
        for (const auto& pack : profile->packs)
            if (pack.id == *in.selectedPackID) {
                out.selectedPack = pack;
                break;
            }
    }
    const bool selectedLearned = out.selectedPack && out.learned.contains(out.selectedPack->id);

    // The conditional makes a new optional, and binding it to a const reference keeps it alive to
    // the end of the function. Only a piece tagged "cat" may borrow clips from the demo cat.
    const std::optional<ObjectPackage>& sample =
        benchHasTag(manifest, QStringLiteral("cat")) ? in.sample : std::optional<ObjectPackage>();
    std::optional<QString> sampleMove;
    if (out.selectedPack && sample)
        sampleMove = benchFirstClip(out.selectedPack->moves, sample->manifest.look);

    // The sample stands in only for a pack the pet has not learned and the sample can show.
    // Folder, clip and the pet flag must switch together, since the clip name belongs to the look
    // in that folder.
    if (out.selectedPack && !selectedLearned && sampleMove) {
        out.previewFolder = sample->root();
        out.previewClip = sampleMove;
        out.sample = true;
        out.previewIsPet = benchHasTag(sample->manifest, QStringLiteral("pet"));
    } else {
        out.previewFolder = in.package.root();
        // Without a learned pack, or when the look has no clip for its moves, previewClip stays
        // empty and only the piece's own folder is given.
        if (selectedLearned)
            out.previewClip = benchFirstClip(out.selectedPack->moves, manifest.look);
        out.previewIsPet = out.isPet;
    }
    // A piece made here by another person (or nobody's while nobody is signed in) is not called
    // the person's.
    if (out.sample)
        out.chip = benchText("Demo cat");
    else if (out.previewIsPet)
        out.chip = in.mine ? benchText("Your pet") : benchText("Pet");
    else
        out.chip = in.mine ? benchText("Your creation") : benchText("Creation");
    out.heading = out.selectedPack ? out.selectedPack->title.resolved(in.languages) : benchText("Appearance");

    if (profile) {
        // With two packs learned out of five in the profile this reads "2 / 5".
        out.learnedCount = QStringLiteral("%1 / %2").arg(out.learned.size()).arg(profile->packs.size());
        // Any job on this pet makes all its cards busy, not only those of the packs being taught;
        // even a job with an empty pack list counts.
        const bool busy = in.jobPacks.has_value();
        for (const auto& pack : profile->packs) {
            WorkbenchCard card;
            card.id = pack.id;
            card.title = pack.title.resolved(in.languages);
            card.detail = pack.detail ? pack.detail->resolved(in.languages) : QString();
            card.symbol = pack.symbol;
            // An empty selection compares unequal to every id, so no card is marked then.
            card.selected = in.selectedPackID == pack.id;
            card.learned = out.learned.contains(pack.id);
            card.training = out.jobPacks.contains(pack.id);
            card.busy = busy;
            card.canPreview = card.learned || (sample && benchFirstClip(pack.moves, sample->manifest.look));
            out.cards.push_back(std::move(card));
        }
    }
    return out;
}

// ---- the model ----

WorkbenchModel::WorkbenchModel(QObject* parent)
    : WorkbenchModel(StudioPageEnvironment::app().studioOrShared(), StudioPageEnvironment::app().shelfOrShared(),
                     StudioPageEnvironment::app().forgeOrShared(), WorkbenchEnvironment::app(), parent)
{
}

// The Studio, the Shelf and the forge are held by reference and must outlive the model; the
// environment is the model's own copy.
WorkbenchModel::WorkbenchModel(Studio& studio, Shelf& shelf, PetForge& forge, WorkbenchEnvironment environment,
                               QObject* parent)
    : QObject(parent), m_studio(studio), m_shelf(shelf), m_forge(forge), m_environment(std::move(environment))
{
    // The connections name this object as their context, so Qt drops them when the model is
    // destroyed and the captured pointer is not used afterwards.
    const auto redraw = [this] { refresh(); };
    connect(&m_shelf, &Shelf::templatesChanged, this, redraw);
    connect(&m_shelf, &Shelf::instancesChanged, this, redraw);
    connect(&m_shelf, &Shelf::isReadOnlyChanged, this, redraw);
    connect(&m_shelf, &Shelf::removalRulesChanged, this, redraw);
    connect(&m_forge, &PetForge::jobsChanged, this, redraw);
    connect(&m_studio.settings(), &Settings::changed, this, redraw);
}

WorkbenchModel::~WorkbenchModel() = default;

void WorkbenchModel::setPieceId(const QString& id)
{
    if (m_id.rawValue == id)
        return;
    m_id = ObjectID(id);
    // An open rename, a delete question and a relearn question belong to the piece shown before;
    // left standing, they would act on the new id.
    m_renaming = false;
    m_confirmingDelete = false;
    m_relearning.reset();
    appear();
}

QStringList WorkbenchModel::languages() const
{
    return m_environment.languages ? m_environment.languages() : m_studio.preferredLanguages();
}

// The profile is asked for on first need and kept. The outer optional tells whether it was asked
// for, the inner one whether there is any, so a failed reading is remembered too and not tried
// again. The pointer returned leads into m_profile.
const GenerationProfile* WorkbenchModel::profile()
{
    if (!m_profile) {
        try {
            m_profile = std::optional<GenerationProfile>(m_forge.generationProfile());
        } catch (...) {
            // An unreadable profile counts as none: the piece is shown like any other.
            m_profile = std::optional<GenerationProfile>();
        }
    }
    return *m_profile ? &**m_profile : nullptr;
}

void WorkbenchModel::refresh()
{
    // The package is fetched anew each time, so a change in the Shelf shows up here. With no id,
    // or none the Shelf knows, title and derived state are emptied so that nothing of the former
    // piece remains.
    m_package = m_id.rawValue.isEmpty() ? std::nullopt : m_shelf.templateFor(m_id);
    if (!m_package) {
        m_title.clear();
        m_derived = {};
        emit changed();
        return;
    }
    const QStringList langs = languages();
    m_title = m_package->manifest.name.resolved(langs);
    WorkbenchInputs in{*m_package, nullptr, std::nullopt, m_selectedPackID, std::nullopt, langs};
    in.mine = m_shelf.mayChange(*m_package);
    // Profile, job and demo cat are gathered for pets only, which spares other pieces the reading
    // of the profile. This call is also what fills the cache that pack() reads.
    if (m_package->manifest.hasTag(QStringLiteral("pet"))) {
        in.profile = profile();
        if (const auto job = m_forge.job(m_id))
            in.jobPacks = job->packs;
        if (m_package->manifest.hasTag(QStringLiteral("cat")))
            in.sample = m_environment.demoCat ? m_environment.demoCat() : demoCatPackage();
    }
    m_derived = deriveWorkbench(in);
    emit changed();
}

// Changes only the text being edited; the piece gets the name in saveRename.
void WorkbenchModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

QString WorkbenchModel::previewKey() const
{
    // The number makes the key differ even when the folder stays the same: after replay,
    // "folder:2" becomes "folder:3".
    return m_derived.previewFolder + u':' + QString::number(m_previewRequest);
}

void WorkbenchModel::appear()
{
    // The selection is cleared before refresh, which reads it, and the name is copied after
    // refresh, which sets the title. The second signal is needed because the first went out with
    // the old name.
    m_selectedPackID.reset();
    m_previewRequest = 0;
    refresh();
    m_name = m_title;
    emit changed();
}

void WorkbenchModel::back()
{
    m_studio.pauseMaking();
}

QVariantMap WorkbenchModel::layout(double pageWidth) const
{
    const WorkbenchLayout chosen = workbenchLayout(pageWidth, hasProfile());
    return {{QStringLiteral("sideBySide"), chosen.sideBySide}, {QStringLiteral("side"), chosen.side}};
}

// ---- breathing and category ----

bool WorkbenchModel::breathes() const
{
    return m_package && std::ranges::find(m_package->manifest.look.motion, TarvelKit::Motion::breathe) !=
                            m_package->manifest.look.motion.end();
}

bool WorkbenchModel::writeInstalled(Shelf& shelf, const ObjectID& id, const QString& shownRoot,
                                    const ManifestChange& change)
{
    // Change and save both run inside the Shelf's callback. A failure is filed as a problem under
    // the root of the package the page shows, which may differ from the installed one, and the
    // caller gets false.
    try {
        // The installed package is written through the Shelf's door, which refuses another
        // account's pet before anything is written.
        shelf.changePackage(id, [&change](ObjectPackage& installed) {
            change(installed.manifest);
            installed.save();
        }, Shelf::Writer::person);
    } catch (const std::exception& error) {
        shelf.setProblem(shownRoot, errorSentence(error));
        return false;
    }
    return true;
}

// Both routes of rewrite end here. Only a successful write raises the preview number, which gives
// the preview a new key.
void WorkbenchModel::written(bool ok)
{
    // A refused change: the switch and the picker show the stored state again.
    if (ok)
        ++m_previewRequest;
    emit changed();
}

void WorkbenchModel::rewrite(ManifestChange change)
{
    // While a copy is being taken in, further changes are dropped, not queued, so two copies of
    // one piece are never staged at once from this page.
    if (!m_package || m_takingIn)
        return;
    // A copy, because a signal from the Shelf during the write can run refresh, which replaces
    // m_package.
    const ObjectPackage shown = *m_package;
    // The user's own package (one in their library, even one that can no longer be read) is
    // written where it stands.
    const bool own = QFileInfo(shown.root()).absolutePath() == QFileInfo(m_shelf.installed().root()).absoluteFilePath();
    // A package is the user's own when its parent folder is the library's root: /lib/abc in /lib.
    // The second test covers a piece shown from elsewhere whose id is already in the library; the
    // installed one is then written.
    if (own || m_shelf.installed().package(shown.manifest.id)) {
        written(writeInstalled(m_shelf, shown.manifest.id, shown.root(), change));
        return;
    }
    // A starter piece becomes the user's own first. Copying it checks every picture, which is no
    // work for the main thread: a worker stages the copy and the page waits for it.
    m_takingIn = true;
    emit changed();
    // The returned task is dropped and the coroutine runs on by itself, so it must not rely on
    // this model staying alive.
    takeInThenWrite(this, &m_shelf, shown, std::move(change));
}

// All parameters are taken by value because they must last across the suspension. The page and the
// Shelf come as QPointers, which turn null when their objects are destroyed.
QCoro::Task<> WorkbenchModel::takeInThenWrite(QPointer<WorkbenchModel> self, QPointer<Shelf> shelf, ObjectPackage shown,
                                              ManifestChange change)
{
    // Taken before the wait, so that open() afterwards tells whether the person who asked is still
    // the one here.
    const PersonScope::Token person = PersonScope::shared().token();
    bool ok = false;
    std::optional<QString> failure;
    try {
        // The worker gets its own copies of the library and the package and so does not reach into
        // the Shelf.
        QCoro::Task<TarvelKit::StagedPackage> staging =
            offThread([library = shelf->installed(), shown] { return Shelf::stageTakeIn(library, shown); });
        const TarvelKit::StagedPackage staged = co_await std::move(staging);
        // Nothing is put into the library of someone who has left meanwhile.
        if (shelf && person.open()) {
            // A package with this id may have arrived while the worker was staging; it is then
            // left in place and the change is written to it.
            if (!shelf->installed().package(shown.manifest.id))
                shelf->install(staged);
            ok = true;
        }
    } catch (...) {
        failure = errorSentence(std::current_exception());
    }
    if (shelf && failure && !failure->isEmpty()) // none when the person has left
        shelf->setProblem(shown.root(), *failure);
    // The change is written even if the page has closed meanwhile, since only the Shelf is needed.
    // If the person has left or staging failed, ok is still false and nothing is written.
    if (ok && shelf)
        ok = writeInstalled(*shelf, shown.manifest.id, shown.root(), change);
    // The flag is cleared on success and on failure alike; otherwise rewrite would refuse every
    // later change.
    if (self) {
        self->m_takingIn = false;
        self->written(ok);
    }
}

void WorkbenchModel::setBreathing(bool on)
{
    rewrite([on](ObjectManifest& manifest) {
        auto& motion = manifest.look.motion;
        // Erasing first keeps breathing in the list at most once, whatever was there: switching it
        // on twice still leaves one entry, and the other motions keep their order.
        std::erase(motion, TarvelKit::Motion::breathe);
        if (on)
            motion.push_back(TarvelKit::Motion::breathe);
    });
}

QVariantList WorkbenchModel::kindChoices() const
{
    QVariantList list;
    for (const PieceKind kind : PieceKind::allCases()) {
        // Widget is a kind of its own but is not offered as a category here.
        if (kind == PieceKind::widget)
            continue;
        list.append(QVariantMap{{QStringLiteral("kind"), kind.rawValue()}, {QStringLiteral("title"), pieceKindPluralTitle(kind)}});
    }
    return list;
}

QString WorkbenchModel::kind() const
{
    return m_package ? PieceKind::of(m_package->manifest).rawValue() : QString();
}

void WorkbenchModel::chooseKind(const QString& raw)
{
    const std::optional<PieceKind> chosen = PieceKind::fromRawValue(raw);
    // An unknown raw value or the kind the piece already has writes nothing, which also avoids
    // taking a starter piece into the library for no change.
    if (!m_package || !chosen || *chosen == PieceKind::of(m_package->manifest))
        return;
    // The chosen kind becomes the only tag; the whole former list is replaced.
    rewrite([kind = chosen->rawValue()](ObjectManifest& manifest) { manifest.tags = {kind}; });
}

// ---- size ----

QVariantList WorkbenchModel::sizeChoices() const
{
    QVariantList list;
    for (const PieceSizeChoice& choice : pieceSizeChoices())
        list.append(QVariantMap{{QStringLiteral("title"), choice.title}, {QStringLiteral("factor"), choice.factor}});
    return list;
}

bool WorkbenchModel::placed() const
{
    return !m_id.rawValue.isEmpty() && !m_shelf.instancesOf(m_id).empty();
}

double WorkbenchModel::currentSize() const
{
    // The first placed copy speaks for all of them; the saved size counts only while none is
    // placed.
    const std::vector<TarvelKit::Instance> placedCopies = m_id.rawValue.isEmpty() ? std::vector<TarvelKit::Instance>()
                                                                                   : m_shelf.instancesOf(m_id);
    if (!placedCopies.empty())
        return placedCopies.front().placement.scale;
    return savedPieceSize(m_studio.settings(), m_id.rawValue);
}

QString WorkbenchModel::sizeHelp() const
{
    return placed() ? QString() : benchText("Put it on the Tarvel to set how big it stands.");
}

void WorkbenchModel::chooseSize(double factor)
{
    if (m_id.rawValue.isEmpty())
        return;
    // Saved before the copies are touched, so the choice is kept even when no copy is placed or
    // the world cannot be saved.
    savePieceSize(m_studio.settings(), factor, m_id.rawValue);
    // One save per placed copy, in ledge order, while the world can be saved.
    for (const TarvelKit::Instance& copy : m_shelf.instancesOf(m_id)) {
        // Asked again for every copy, because a save in the round before may have changed the
        // answer.
        if (!m_shelf.canSave())
            break;
        // The list is read afresh in each round, so that setInstances does not put back a state
        // from before the last save. A copy that has gone meanwhile is skipped.
        std::vector<TarvelKit::Instance> all = m_shelf.instances();
        const auto found = std::ranges::find(all, copy.id(), &TarvelKit::Instance::id);
        if (found == all.end())
            continue;
        found->placement.scale = factor;
        m_shelf.setInstances(std::move(all));
        m_shelf.save();
    }
    emit changed();
}

// ---- behaviour and moves ----

QString WorkbenchModel::clickText() const
{
    return m_package ? petbehavior::clickText(m_package->manifest, languages()) : QString();
}

QString WorkbenchModel::restText() const
{
    return m_package ? petbehavior::restText(m_package->manifest) : QString();
}

QString WorkbenchModel::ownText() const
{
    return m_package ? petbehavior::ownText(m_package->manifest) : QString();
}

QVariantList WorkbenchModel::cardList() const
{
    QVariantList list;
    for (const WorkbenchCard& card : m_derived.cards) {
        list.append(QVariantMap{{QStringLiteral("id"), card.id},
                                {QStringLiteral("title"), card.title},
                                {QStringLiteral("detail"), card.detail},
                                {QStringLiteral("symbol"), card.symbol},
                                {QStringLiteral("selected"), card.selected},
                                {QStringLiteral("learned"), card.learned},
                                {QStringLiteral("training"), card.training},
                                {QStringLiteral("busy"), card.busy},
                                {QStringLiteral("canPreview"), card.canPreview}});
    }
    return list;
}

std::optional<GenerationProfile::PackSpec> WorkbenchModel::pack(const QString& id) const
{
    // Reads the cached profile without loading it. The hasProfile test keeps a profile cached for
    // an earlier pet from answering for a piece that is none.
    if (!m_profile || !*m_profile || !m_derived.hasProfile)
        return std::nullopt;
    for (const auto& spec : (**m_profile).packs)
        if (spec.id == id)
            return spec;
    return std::nullopt;
}

void WorkbenchModel::replay()
{
    ++m_previewRequest;
    emit changed();
}

void WorkbenchModel::play(const QString& packId)
{
    // Selection and number are set before refresh, so that its signal already carries the new
    // preview. Playing the selected pack again still changes the key.
    m_selectedPackID = packId;
    ++m_previewRequest;
    refresh();
}

void WorkbenchModel::teach(const QString& packId)
{
    // An id that is not in the profile is ignored, as is a pet this person may not teach.
    if (pack(packId) && canLearn())
        m_forge.teach(m_id, {packId}, {});
}

void WorkbenchModel::requestRelearn(const QString& packId)
{
    if (!canLearn())
        return;
    // Keeps a copy of the pack for the question; an unknown id leaves it empty, and confirming
    // then teaches nothing.
    m_relearning = pack(packId);
    emit changed();
}

void WorkbenchModel::confirmRelearn()
{
    // The right to learn is asked for again, since it may have gone while the question stood open.
    // Note the order here: pack first, then piece, the reverse of teach.
    if (m_relearning && canLearn())
        m_forge.relearn(m_relearning->id, m_id);
    m_relearning.reset();
    emit changed();
}

void WorkbenchModel::dismissRelearn()
{
    m_relearning.reset();
    emit changed();
}

QString WorkbenchModel::relearnTitle() const
{
    const QString title = m_relearning ? m_relearning->title.resolved(languages()) : QString();
    return benchText("Learn \u201C%1\u201D again?").arg(title);
}

// ---- rename and delete ----

bool WorkbenchModel::canChange() const
{
    // Another account's pet is read-only here; the Shelf knows whose a package is.
    return !m_shelf.installed().package(m_id) || m_shelf.mayRemove(m_id);
}

bool WorkbenchModel::canLearn() const
{
    // Looked up in the Shelf rather than taken from m_package, so the answer does not depend on
    // the last refresh.
    const std::optional<ObjectPackage> package = m_shelf.templateFor(m_id);
    if (!package || !m_shelf.mayChange(*package))
        return false;
    // Without an account there is no plan to ask, and the Shelf's permission above is enough.
    const CloudAccount* account = m_environment.account ? m_environment.account() : nullptr;
    if (!account)
        return true;
    // A demo pet learns in demo mode, for free; no plan is asked of it there.
    if (m_forge.demoMode() && package->manifest.hasTag(QStringLiteral("demo")))
        return true;
    return !account->planRefusal(*package);
}

bool WorkbenchModel::canDelete() const
{
    // A piece the Shelf refuses for another reason (a starter piece, a world that cannot be
    // saved) keeps its item: the Shelf's refusal says why.
    return canChange();
}

void WorkbenchModel::startRename()
{
    if (!canChange())
        return;
    m_renaming = true;
    emit changed();
}

void WorkbenchModel::cancelRename()
{
    // The typed text is thrown away and the field goes back to the title as last refreshed.
    m_name = m_title;
    m_renaming = false;
    emit changed();
}

void WorkbenchModel::saveRename()
{
    // Editing ends whether or not the rename may go ahead; the right is checked again because it
    // may have changed since startRename.
    m_renaming = false;
    emit changed();
    if (canChange())
        m_forge.rename(m_id, m_name);
}

void WorkbenchModel::requestDelete()
{
    if (!canDelete())
        return;
    // Only raises the question; nothing is removed before confirmDelete.
    m_confirmingDelete = true;
    emit changed();
}

void WorkbenchModel::dismissDelete()
{
    m_confirmingDelete = false;
    emit changed();
}

QString WorkbenchModel::deleteTitle() const
{
    return benchText("Delete %1?").arg(m_title);
}

void WorkbenchModel::confirmDelete()
{
    m_confirmingDelete = false;
    emit changed();
    // The Shelf answers first: a piece it will not remove (a starter or visiting piece, a world
    // that cannot be saved) keeps its training, which may have been paid for. The page goes back
    // to the landing page either way.
    if (m_shelf.uninstall(m_id))
        m_forge.cancel(m_id);
    m_studio.pauseMaking();
}

#include "moc_WorkbenchModel.cpp"
