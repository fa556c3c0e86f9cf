/*
 * Turns the ids of one work series into pieces, each a market work or a shelf package, and runs
 * the download of them all. The pieces are looked up afresh on each read instead of being stored,
 * so forwarding the change signals of market, shelf and settings as piecesChanged is enough to
 * refresh the sheet. A download goes from installPack through the sign-in gate into the packTask
 * coroutine, which works on its own copy of the pieces and reports to finishPack. The downloading
 * and completed flags tie these steps together: they are tested before the gate and again behind
 * it, so two downloads of one model never overlap.
 */
#include "market/view/SeriesDetailModel.h"

#include "base/AppLanguage.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "market/CloudMarket.h"
#include "base/NoteQueue.h"
#include "life/InstalledWorks.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

using namespace TarvelKit;

namespace {

// Handles the pieces one after another and ends in finishPack. The parameters are taken by value
// because the coroutine outlives the call that starts it: references to the caller's pieces or
// services would dangle after the first wait. The model is held by QPointer, since it may be
// destroyed meanwhile.
QCoro::Task<> packTask(QPointer<SeriesDetailModel> model, MarketSheetEnvironment services,
                       std::vector<SeriesDetailModel::Piece> pieces)
{
    std::optional<QString> failure;
    for (const SeriesDetailModel::Piece& piece : pieces) {
        if (const CloudWork* work = std::get_if<CloudWork>(&piece)) {
            if (!services.market)
                break;
            // The store's sentence is read for this install only: an earlier problem of the market
            // (another sheet's, or an earlier piece's) is not this piece's.
            services.market->clearProblem();
            const std::optional<ObjectID> id = co_await services.market->install(*work, false);
            // The market is tested again because it may have gone during the wait. An earlier
            // failure is kept, so the first one is what gets reported, and the loop still goes on
            // to the remaining pieces. Without a sentence from the market, a general one with the
            // work's name is used.
            if (!id && !failure && services.market)
                failure = services.market->problem().value_or(
                    SeriesDetailModel::tr("%1 could not be added.").arg(work->name));
        } else if (services.shelf) {
            const ObjectID id = std::get<ObjectPackage>(piece).manifest.id;
            // Success of a placement is read from the instance count, not from place() itself.
            // Going from 0 to 1, or from 1 to 2, is a success; staying at 1 is a failure.
            const size_t before = services.shelf->instancesOf(id).size();
            services.shelf->place(id);
            if (services.shelf->instancesOf(id).size() <= before && !failure)
                failure = ledgeUnchanged(*services.shelf);
        }
    }
    if (model)
        model->finishPack(failure);
}

} // namespace

SeriesDetailModel::SeriesDetailModel(QObject* parent) : SeriesDetailModel(MarketSheetEnvironment::app(), parent) {}

SeriesDetailModel::SeriesDetailModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market)
        connect(m_services.market, &CloudMarket::worksChanged, this, &SeriesDetailModel::piecesChanged);
    if (m_services.shelf) {
        connect(m_services.shelf, &Shelf::templatesChanged, this, &SeriesDetailModel::piecesChanged);
        connect(m_services.shelf, &Shelf::instancesChanged, this, &SeriesDetailModel::piecesChanged);
    }
    if (m_services.settings)
        connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
            // Other settings say nothing about installed works, so they must not trigger a new
            // lookup of the pieces.
            if (key == InstalledWorks::settingsKey)
                emit piecesChanged();
        });
}

void SeriesDetailModel::setSeries(const WorkSeries& series)
{
    // Setting an equal series again emits nothing, which keeps a QML binding from causing needless
    // lookups.
    if (series == m_series)
        return;
    m_series = series;
    emit seriesChanged();
    emit piecesChanged();
    // The button title contains the piece count but is notified by packChanged, so a new series
    // has to emit that as well.
    emit packChanged();
}

void SeriesDetailModel::setNotes(NoteQueue* notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

std::vector<SeriesDetailModel::Piece> SeriesDetailModel::pieces() const
{
    std::vector<Piece> out;
    std::vector<ObjectPackage> templates;
    // Fetched once before the loop, since each id may have to search the whole list.
    if (m_services.shelf)
        templates = m_services.shelf->templatesByName();
    // The result follows the order of workIds, and an id listed twice gives two entries. Both
    // sides of each comparison go through seriesPieceKey, so ids are matched by key and not by
    // their raw text.
    for (const QString& id : m_series.workIds) {
        const QString key = seriesPieceKey(id);
        bool found = false;
        if (m_services.market) {
            for (const CloudWork& work : m_services.market->works()) {
                if (seriesPieceKey(work.id) == key) {
                    out.emplace_back(work);
                    found = true;
                    break;
                }
            }
        }
        // A market hit ends the search for this id; otherwise a piece known to both sides would
        // appear twice and be counted twice.
        if (found)
            continue;
        for (const ObjectPackage& package : templates) {
            if (seriesPieceKey(package.manifest.id.rawValue) == key) {
                out.emplace_back(package);
                break;
            }
        }
    }
    return out;
}

std::optional<CloudWork> SeriesDetailModel::coverWork(const WorkSeries& series, const std::vector<CloudWork>& works)
{
    if (!series.coverWork)
        return std::nullopt;
    const QString key = seriesPieceKey(*series.coverWork);
    for (const CloudWork& work : works) {
        if (seriesPieceKey(work.id) == key)
            return work;
    }
    return std::nullopt;
}

QVariant SeriesDetailModel::coverWorkForQml() const
{
    if (!m_services.market)
        return {};
    const std::optional<CloudWork> cover = coverWork(m_series, m_services.market->works());
    // An empty QVariant reaches QML as undefined, which is how the sheet tells that there is no
    // cover.
    return cover ? QVariant::fromValue(*cover) : QVariant();
}

QString SeriesDetailModel::packButtonTitle() const
{
    if (m_downloadCompleted)
        return tr("Pack Added to Tarvel");
    return tr("Download Entire Pack (%1 Pieces)").arg(pieceCount());
}

QVariantList SeriesDetailModel::piecesForQml() const
{
    QVariantList out;
    for (const Piece& piece : pieces()) {
        if (const CloudWork* work = std::get_if<CloudWork>(&piece)) {
            // Installed here: the piece's own package, whose figure stands in for a missing preview.
            QString folder;
            // Each step may come up empty: no record of a local copy, or a record whose template
            // is not on the shelf. The folder then stays an empty string.
            if (m_services.settings && m_services.shelf)
                if (const std::optional<ObjectID> local = InstalledWorks::localID(*m_services.settings, work->id))
                    if (const std::optional<ObjectPackage> installed = m_services.shelf->templateFor(*local))
                        folder = installed->root();
            out.append(QVariantMap{{"kind", "cloud"},
                                   {"id", work->id},
                                   {"name", work->name},
                                   {"installs", work->stats.installs},
                                   {"placed", false},
                                   {"folder", folder},
                                   {"work", QVariant::fromValue(*work)}});
        } else {
            const ObjectPackage& package = std::get<ObjectPackage>(piece);
            const bool placed = m_services.shelf && !m_services.shelf->instancesOf(package.manifest.id).empty();
            out.append(QVariantMap{{"kind", "starter"},
                                   {"id", package.manifest.id.rawValue},
                                   {"name", package.manifest.name.resolved(appLanguages())},
                                   {"installs", 0},
                                   {"placed", placed},
                                   {"folder", package.root()}});
        }
    }
    return out;
}

void SeriesDetailModel::installPack()
{
    if (!m_services.gate || m_downloadingAll || m_downloadCompleted)
        return;
    QPointer<SeriesDetailModel> self(this);
    m_services.gate->runSignedIn(AuthPrompts::downloadSeries(m_series.name), [self] {
        // The gate may call back after the sheet has gone or after another tap has started the
        // download, so the tests made before it are repeated here. Of two taps waiting at the
        // gate, the second finds m_downloadingAll set and does nothing.
        if (!self || self->m_downloadingAll || self->m_downloadCompleted)
            return;
        // Set before packTask, because a QCoro task starts running at once. A pack made up of
        // shelf pieces alone never waits, so finishPack has already run when packTask returns, and
        // setting the flag afterwards would leave it on.
        self->m_downloadingAll = true;
        self->m_packProblem.clear();
        emit self->packChanged();
        packTask(self, self->m_services, self->pieces());
    });
}

void SeriesDetailModel::finishPack(std::optional<QString> failure)
{
    m_downloadingAll = false;
    // Without a failure the pack counts as completed and installPack refuses further calls. With
    // one, both flags end up false, so the button can start another try.
    m_downloadCompleted = !failure;
    m_packProblem = failure.value_or(QString());
    emit packChanged();
}

void SeriesDetailModel::togglePlacement(const QString& packageId)
{
    if (!m_services.shelf)
        return;
    const ObjectID id(packageId);
    // One instance is enough to count as placed, and removal then takes them all: with two
    // instances out, a single toggle leaves none.
    if (m_services.shelf->instancesOf(id).empty())
        m_services.shelf->place(id);
    else
        m_services.shelf->removeInstances(id);
}

void SeriesDetailModel::pick(const CloudWork& work)
{
    emit closeRequested();
    emit workPicked(work);
}

#include "moc_SeriesDetailModel.cpp"
