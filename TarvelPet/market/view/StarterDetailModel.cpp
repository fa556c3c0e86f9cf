/*
 * Answers a sheet's questions about one package by asking the shelf and the series store afresh on
 * each read; the model itself keeps only the package id, the note queue and the open inner sheet.
 * Signals of the stores are passed on as the model's own change signals, which makes bound
 * properties read again. The ledge actions change the shelf, look at it once more and pick their
 * note from what they find.
 */
#include "market/view/StarterDetailModel.h"

#include "base/AppLanguage.h"
#include "market/SeriesStore.h"
#include "base/NoteQueue.h"
#include "ui/PieceKindTexts.h"
#include "world/Shelf.h"

#include "PieceKind.h"

using namespace TarvelKit;

StarterDetailModel::StarterDetailModel(QObject* parent) : StarterDetailModel(MarketSheetEnvironment::app(), parent) {}

StarterDetailModel::StarterDetailModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Either store may be absent: its signals are then not connected, and the getters that need it
    // answer with an empty value or false.
    if (m_services.shelf) {
        connect(m_services.shelf, &Shelf::instancesChanged, this, &StarterDetailModel::placedChanged);
        connect(m_services.shelf, &Shelf::templatesChanged, this, &StarterDetailModel::packageChanged);
    }
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &StarterDetailModel::seriesChanged);
}

void StarterDetailModel::setPackageId(const QString& id)
{
    if (id == m_packageId)
        return;
    m_packageId = id;
    // The id is stored before the signals go out, so a handler that reads back sees the new
    // package. All three are needed, because the name, the placed state and the series are each
    // looked up by this id.
    emit packageChanged();
    emit placedChanged();
    emit seriesChanged();
}

void StarterDetailModel::setNotes(NoteQueue* notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

QString StarterDetailModel::name() const
{
    if (!m_services.shelf)
        return {};
    const std::optional<ObjectPackage> package = m_services.shelf->templateFor(ObjectID(m_packageId));
    return package ? package->manifest.name.resolved(appLanguages()) : QString();
}

QString StarterDetailModel::folder() const
{
    if (!m_services.shelf)
        return {};
    const std::optional<ObjectPackage> package = m_services.shelf->templateFor(ObjectID(m_packageId));
    return package ? package->root() : QString();
}

QString StarterDetailModel::blurb() const
{
    if (!m_services.shelf)
        return {};
    const std::optional<ObjectPackage> package = m_services.shelf->templateFor(ObjectID(m_packageId));
    return package ? pieceKindBlurb(PieceKind::of(package->manifest)) : QString();
}

bool StarterDetailModel::placed() const
{
    return m_services.shelf && !m_services.shelf->instancesOf(ObjectID(m_packageId)).empty();
}

std::vector<WorkSeries> StarterDetailModel::seriesMemberships() const
{
    std::vector<WorkSeries> out;
    // An empty id belongs to no series, so it is turned away before it is compared with any.
    if (!m_services.series || m_packageId.isEmpty())
        return out;
    for (const WorkSeries& series : m_services.series->series()) {
        if (seriesHolds(series, m_packageId))
            out.push_back(series);
    }
    return out;
}

QVariant StarterDetailModel::firstSeriesForQml() const
{
    const std::vector<WorkSeries> memberships = seriesMemberships();
    // The first match in the store's own order. An invalid QVariant reaches QML as undefined.
    return memberships.empty() ? QVariant() : QVariant::fromValue(memberships.front());
}

QVariant StarterDetailModel::activeSeriesForQml() const
{
    return m_activeSeries ? QVariant::fromValue(*m_activeSeries) : QVariant();
}

void StarterDetailModel::putOnLedge()
{
    if (!m_services.shelf)
        return;
    Shelf& shelf = *m_services.shelf;
    const ObjectID id(m_packageId);
    // The count is taken first because one piece may already be out: going from 1 to 2 is a
    // success, while 1 staying 1 means nothing was placed, which a plain "is it there" test would
    // miss.
    const size_t before = shelf.instancesOf(id).size();
    shelf.place(id);
    if (shelf.instancesOf(id).size() > before)
        sayThrough(m_notes, tr("%1 is on the Tarvel.").arg(name()), false);
    else
        sayThrough(m_notes, ledgeUnchanged(shelf), true);
}

void StarterDetailModel::takeOffLedge()
{
    if (!m_services.shelf)
        return;
    Shelf& shelf = *m_services.shelf;
    const ObjectID id(m_packageId);
    shelf.removeInstances(id);
    // Here the wanted end state is enough: no instance left counts as put away, even if none stood
    // there before.
    if (shelf.instancesOf(id).empty())
        sayThrough(m_notes, tr("%1 is put away.").arg(name()), false);
    else
        sayThrough(m_notes, ledgeUnchanged(shelf), true);
}

void StarterDetailModel::setActiveSheet(QString sheet, std::optional<WorkSeries> series)
{
    // Both parts are compared, so the same sheet name with a changed series still notifies. A call
    // without a series clears the one kept from before.
    if (sheet == m_activeSheet && series == m_activeSeries)
        return;
    m_activeSheet = std::move(sheet);
    m_activeSeries = std::move(series);
    emit activeSheetChanged();
}

void StarterDetailModel::openOfficialProfile()
{
    setActiveSheet(QStringLiteral("official-profile"));
}

void StarterDetailModel::openFirstSeries()
{
    const std::vector<WorkSeries> memberships = seriesMemberships();
    // The sheet gets its own copy of the series, so later changes in the store do not alter it.
    // Without a membership nothing opens.
    if (!memberships.empty())
        setActiveSheet(QStringLiteral("series-") + memberships.front().id, memberships.front());
}

void StarterDetailModel::closeInner()
{
    setActiveSheet({});
}

#include "moc_StarterDetailModel.cpp"
