/*
 * Feeds the Studio's landing page from the stores behind it and sends the page's actions back to
 * them. The rows of jobs and drafts are worked out at each read, so a store's signal is passed on
 * as the model's own and the page reads again. The list of pieces is kept instead, compared with a
 * fresh one whenever the shelf, the drafts or the search change, and signalled only when it
 * differs. Actions set a route or hand the work on, and some report a problem as a Note through a
 * QML callback.
 */
#include "StudioHomeModel.h"

#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "toollab/StudioToolDrafts.h"
#include "base/CloudAccountSupport.h"
#include "base/ErrorText.h"
#include "generation/PetForge.h"
#include "pets/RestartRule.h"
#include "world/Shelf.h"

#include <QJSEngine>
#include <QTimer>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

using TarvelKit::ObjectID;

namespace {

// Lets unfinished() return a reference even when there is no tool drafts store.
const std::vector<ToolDraft> noStudioDrafts;

// Joins a draft to the piece it makes: a draft with projectID "cup" belongs to the piece
// "local/cup".
const QString localPrefix = QStringLiteral("local/");

} // namespace

StudioHomeModel::StudioHomeModel(QObject* parent)
    : QObject(parent)
    , m_studio(StudioPageEnvironment::app().studioOrShared())
    , m_shelf(StudioPageEnvironment::app().shelfOrShared())
    , m_forge(StudioPageEnvironment::app().forgeOrShared())
    , m_tools(StudioPageEnvironment::app().toolDrafts)
{
    connect(&m_studio, &Studio::creationChanged, this, &StudioHomeModel::creationChanged);
    connect(&m_shelf, &Shelf::userTemplatesChanged, this, &StudioHomeModel::installedChanged);
    // One signal of the shelf feeds two of ours: installedChanged makes the page ask showsSearch
    // again, while refreshPieces speaks up only if the listed ids changed.
    connect(&m_shelf, &Shelf::userTemplatesChanged, this, &StudioHomeModel::refreshPieces);
    // Whose a piece is follows who is signed in.
    connect(&m_shelf, &Shelf::removalRulesChanged, this, &StudioHomeModel::installedChanged);
    connect(&m_shelf, &Shelf::removalRulesChanged, this, &StudioHomeModel::refreshPieces);
    // The portraits of the jobs and the thumbnails of the drafts follow the installed templates.
    connect(&m_shelf, &Shelf::templatesChanged, this, &StudioHomeModel::jobsChanged);
    connect(&m_shelf, &Shelf::templatesChanged, this, &StudioHomeModel::draftsChanged);
    connect(&m_forge, &PetForge::jobsChanged, this, &StudioHomeModel::jobsChanged);
    if (m_tools) {
        connect(m_tools, &StudioToolDrafts::draftsChanged, this, &StudioHomeModel::draftsChanged);
        // A draft that appears or goes can hide or reveal the piece it makes, so the pieces are
        // checked again too.
        connect(m_tools, &StudioToolDrafts::draftsChanged, this, &StudioHomeModel::refreshPieces);
    }
    // Filled directly, without a signal, since nobody can be connected to this object yet.
    m_pieces = myPieces();
}

void StudioHomeModel::appeared()
{
    if (m_tools)
        m_tools->start();
}

// The text is stored before anything is signalled, because the drafts and the pieces are filtered
// by m_search when they are read. Jobs and discarded drafts ignore the search, so jobsChanged is
// not sent.
void StudioHomeModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    emit searchChanged();
    emit draftsChanged();
    refreshPieces();
}

bool StudioHomeModel::showsCreation() const
{
    return !m_studio.photos().empty();
}

// Asks the whole library and not m_pieces: a search that matches nothing would otherwise hide the
// field it was typed in.
bool StudioHomeModel::showsSearch() const
{
    return std::ranges::any_of(m_shelf.userTemplates(),
                               [this](const TarvelKit::ObjectPackage& package) { return listedAsTheirs(package); });
}

QVariantList StudioHomeModel::jobs() const
{
    // Only the signed-in person's: another person's job waits for them, neither shown nor offered.
    QVariantList rows;
    for (const PetForge::Job& job : m_forge.personsJobs())
        rows.push_back(QVariant::fromValue(StudioJobRow::make(job, m_shelf.templateFor(job.id))));
    return rows;
}

const std::vector<ToolDraft>& StudioHomeModel::unfinished() const
{
    return m_tools ? m_tools->drafts() : noStudioDrafts;
}

bool StudioHomeModel::showsDrafts() const
{
    return !unfinished().empty();
}

bool StudioHomeModel::showsDiscarded() const
{
    return m_tools && !m_tools->discardedDrafts().empty();
}

std::vector<ToolDraft> StudioHomeModel::visibleDrafts() const
{
    std::vector<ToolDraft> shown;
    for (const ToolDraft& draft : unfinished())
        if (m_search.isEmpty() || draft.name.contains(m_search, Qt::CaseInsensitive)
            || draft.words.contains(m_search, Qt::CaseInsensitive))
            shown.push_back(draft);
    return shown;
}

QVariantList StudioHomeModel::draftRows() const
{
    QVariantList rows;
    for (const ToolDraft& draft : visibleDrafts()) {
        std::optional<TarvelKit::ObjectPackage> installed;
        // Only a draft with a project can have an installed piece; for the others the row is made
        // without one.
        if (draft.projectID)
            installed = m_shelf.templateFor(ObjectID(localPrefix + *draft.projectID));
        rows.push_back(QVariant::fromValue(StudioDraftRow::make(draft, installed)));
    }
    return rows;
}

QVariantList StudioHomeModel::discardedRows() const
{
    QVariantList rows;
    if (m_tools)
        for (const ToolDraft& draft : m_tools->discardedDrafts())
            rows.push_back(QVariant::fromValue(StudioDraftRow::make(draft, std::nullopt)));
    return rows;
}

bool StudioHomeModel::listedAsTheirs(const TarvelKit::ObjectPackage& package) const
{
    // A piece another person made here stays on the ledge, and is not listed as the person's. (A
    // pet stays listed, read-only on its page, whoever's it is.)
    return package.manifest.hasTag(QStringLiteral("pet")) || m_shelf.mayChange(package);
}

// Filters in the shelf's order, which the result keeps.
QStringList StudioHomeModel::myPieces() const
{
    QStringList ids;
    for (const TarvelKit::ObjectPackage& package : m_shelf.userTemplates()) {
        const auto& manifest = package.manifest;
        if (!manifest.matches(m_search) || !listedAsTheirs(package))
            continue;
        // Looks through all unfinished drafts, not just those the search shows. A draft whose own
        // name does not match would otherwise let its half-made piece slip into the list.
        const bool stillADraft = std::ranges::any_of(unfinished(), [&manifest](const ToolDraft& draft) {
            return draft.projectID && localPrefix + *draft.projectID == manifest.id.rawValue;
        });
        if (!stillADraft)
            ids.push_back(manifest.id.rawValue);
    }
    return ids;
}

// The comparison covers order as well as content, so a reordered shelf is signalled too. The new
// list is in place before the signal, as the page reads it in answer.
void StudioHomeModel::refreshPieces()
{
    QStringList now = myPieces();
    if (now == m_pieces)
        return;
    m_pieces = std::move(now);
    emit piecesChanged();
}

double StudioHomeModel::gridHeight(double width) const
{
    return gridHeightFor(width, m_pieces.size());
}

// At width 288 with 5 pieces: (288 + 16) / 112 gives 2 columns, 5 pieces need 3 rows, a cell is
// 144 × 80 / 96 + 26 = 146 high, and the height is 3 × 146 + 2 × 20 = 478.
double StudioHomeModel::gridHeightFor(double width, qsizetype pieces)
{
    // Written as a negation so that a NaN width gives 0 as well.
    if (!(width > 0) || pieces <= 0)
        return 0;
    // n columns need a width of at least 112n − 16. Below 96 the division gives 0, and the minimum
    // of 1 keeps the row count from dividing by zero.
    const qsizetype columns = std::max<qsizetype>(1, qsizetype(std::floor((width + 16) / 112)));
    const qsizetype rows = (pieces + columns - 1) / columns;
    const double cell = width / double(columns) * 80 / 96 + 8 + 18;
    return cell * double(rows) + 20 * double(rows - 1);
}

void StudioHomeModel::openPetFlow()
{
    m_studio.openPetFlow();
}

void StudioHomeModel::openTools()
{
    m_studio.setRoute(StudioRoute::tools(std::nullopt, std::nullopt));
}

void StudioHomeModel::openWorkbench(const QString& id)
{
    m_studio.setRoute(StudioRoute::workbench(ObjectID(id)));
}

void StudioHomeModel::openDraft(const QString& id)
{
    m_studio.setRoute(StudioRoute::toolDraft(id));
}

QUrl StudioHomeModel::chooseUpload()
{
    const std::optional<QString> chosen = StudioPageEnvironment::app().chooseUpload();
    // A cancelled picker and an empty path both become an empty URL.
    return chosen && !chosen->isEmpty() ? QUrl::fromLocalFile(*chosen) : QUrl();
}

// Wraps a QML callback as a plain function that may be called later. It is empty when `say` is no
// function or this object has no engine, so callers test it before use.
std::function<void(const Note&)> StudioHomeModel::sayer(const QJSValue& say)
{
    QJSEngine* engine = qjsEngine(this);
    if (!say.isCallable() || !engine)
        return {};
    // The engine is held weakly: a note can arrive after a detached request, when the engine may
    // be gone, and is then dropped.
    return [say, engine = QPointer<QJSEngine>(engine)](const Note& note) {
        if (engine)
            QJSValue(say).call({engine->toScriptValue(note)});
    };
}

void StudioHomeModel::discardCreation(const QJSValue& say)
{
    m_studio.discardCreation();
    // Cleared, the creation takes its problem with it; what is left is why it could not be.
    if (const auto problem = m_studio.problem())
        if (const auto tell = sayer(say))
            tell(Note{*problem, true});
}

void StudioHomeModel::sayStartNote(const QJSValue& say)
{
    // The callback is checked before the note is taken, so a note is not used up with nobody to
    // show it to.
    const auto tell = sayer(say);
    if (!tell)
        return;
    if (const QString note = m_studio.takeStartNote(); !note.isEmpty())
        tell(Note{note, true});
}

bool StudioHomeModel::acceptDrop(const QList<QUrl>& urls, const QJSValue& say)
{
    if (urls.isEmpty())
        return false;
    const QUrl first = urls.first();
    // The URL and the callback are copied into the timer's function, as the arguments are gone by
    // the time it runs. With `this` as context it does not run once the model is destroyed.
    QTimer::singleShot(0, this, [this, first, tell = sayer(say)] {
        if (!first.isLocalFile() || first.toLocalFile().isEmpty()) {
            if (tell)
                tell(Note{unreadableDropSentence(), true});
            return;
        }
        m_studio.acceptFile(first.toLocalFile(), tell);
    });
    return true;
}

void StudioHomeModel::recoverJob(const QString& id)
{
    // Copies: teaching replaces the forge's list of jobs while it runs.
    const std::optional<PetForge::Job> job = m_forge.job(ObjectID(id));
    if (!job)
        return;
    // A training that may already be under way is not asked for again from here: the pet's page
    // offers a new one with what it costs. Nor is one the pet's teaching would refuse now (its
    // plan, whose it is, a sign-in): the pet's page says why.
    if (job->mayBeOpen || restartRefusal(*job)) {
        openWorkbench(id);
        return;
    }
    const ObjectID pet = job->id;
    const QStringList packs = job->packs;
    m_forge.teach(pet, packs, {});
}

// An empty answer means no objection, and recoverJob then goes on to teach. The `::` calls reach
// the free function of the same name, which this member would otherwise hide.
std::optional<QString> StudioHomeModel::restartRefusal(const PetForge::Job& job) const
{
    const std::optional<TarvelKit::ObjectPackage> pet = m_shelf.templateFor(job.id);
    // With no template to judge there is nothing to refuse here.
    if (!pet)
        return std::nullopt;
    std::optional<TarvelKit::GenerationProfile> profile;
    try {
        profile = m_forge.generationProfile();
    } catch (...) {
        // Without the profile the forge's own teaching says what is wrong.
        return std::nullopt;
    }
    const StudioPageEnvironment& environment = StudioPageEnvironment::app();
    // The environment may supply its own account, even a null one; the shared account is used only
    // when it supplies no function at all.
    CloudAccount* account = environment.account ? environment.account() : &CloudAccount::shared();
    if (!account)
        return ::restartRefusal(*pet, job, m_forge, *profile, nullptr, {}, false);
    TeachFacts facts = environment.teachFacts ? environment.teachFacts(*pet) : teachFacts(*pet);
    // Set after the facts are gathered, so the sign-in answer is that of the account chosen above,
    // whichever source the other facts came from.
    facts.signIn = account->signInRefusal(*pet);
    return ::restartRefusal(*pet, job, m_forge, *profile, account, facts, facts.demoMode);
}

void StudioHomeModel::stopJob(const QString& id)
{
    m_forge.cancel(ObjectID(id));
}

// Everything the coroutine needs is passed as a parameter and nothing is captured: parameters live
// in the coroutine's frame, while the lambda itself is a temporary that is gone once the request
// suspends.
void StudioHomeModel::setDraftDeleted(const QString& id, bool deleted, const QJSValue& say)
{
    if (!m_tools)
        return;
    // The request runs to its end even when the page goes meanwhile; only its note is left to say.
    startDetached([](QPointer<StudioToolDrafts> tools, QString id, bool deleted,
                     std::function<void(const Note&)> tell) -> QCoro::Task<> {
        // The store is held weakly, so a request that finds it gone ends without a note.
        if (!tools)
            co_return;
        std::optional<QString> problem;
        try {
            co_await tools->setDraftDeleted(id, deleted);
        } catch (const std::exception& error) {
            // Kept as text, so the note can be said after the handler has ended.
            problem = errorSentence(error);
        }
        if (problem && tell)
            tell(Note{*problem, true});
    }(m_tools, id, deleted, sayer(say)));
}

QString StudioHomeModel::unreadableDropSentence()
{
    return tr("Could not read the dropped file. Try choosing it from a file picker.");
}

#include "moc_StudioHomeModel.cpp"
