/*
 * Carries a link held by CloudMarket to the page as a loaded work. followLink(), called directly
 * or through linkedChanged, starts a coroutine that ends in show() or in a note. The coroutines
 * hold QPointers, because the model, the notes or the store may be destroyed while they wait.
 */
#include "market/MarketHostModel.h"

#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "shell/NoteQueue.h"

namespace {

QCoro::Task<> linkedTask(QPointer<MarketHostModel> model, MarketSheetServices services, QPointer<NoteQueue> notes, QString id)
{
    if (!services.market)
        co_return;
    const std::optional<CloudWork> work = co_await services.market->reloadWork(id);
    if (!work) {
        sayThrough(notes, MarketHostModel::tr("That work is not on the market any more."), true);
        co_return;
    }
    if (model)
        model->show(*work);
}

QCoro::Task<> hostSeriesTask(QPointer<SeriesStore> store)
{
    if (store)
        co_await store->load(false);
}

} // namespace

MarketHostModel::MarketHostModel(QObject* parent) : MarketHostModel(MarketSheetServices::app(), parent) {}

MarketHostModel::MarketHostModel(MarketSheetServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market)
        connect(m_services.market, &CloudMarket::linkedChanged, this, &MarketHostModel::followLink);
}

void MarketHostModel::setNotes(NoteQueue* notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

void MarketHostModel::followLink()
{
    if (!m_services.market || !m_services.market->linked())
        return;
    const QString id = *m_services.market->linked();
    // The id is copied first because this empties the optional it came from. If clearing signals
    // linkedChanged, the nested followLink() finds no link and returns.
    m_services.market->setLinked(std::nullopt);
    if (!id.isEmpty())
        linkedTask(this, m_services, m_notes, id);
}

void MarketHostModel::show(const CloudWork& work)
{
    m_work = work;
    m_hasWork = true;
    emit workChanged();
}

void MarketHostModel::dismiss()
{
    if (!m_hasWork)
        return;
    // m_work keeps its old value, so readers must go by hasWork.
    m_hasWork = false;
    emit workChanged();
}

void MarketHostModel::loadSeries()
{
    hostSeriesTask(m_services.series);
}
