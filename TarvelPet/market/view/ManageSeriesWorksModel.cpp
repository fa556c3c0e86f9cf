/*
 * Lists the market works that the signed-in user may put into one series pack, and sends each tap
 * to the series store as an addition or a removal. Beside its services it keeps only the pack's
 * id; pack, works and user are looked up at every read, and one signal covers a change in any of
 * them. A row's tick therefore follows the pack in the store, not the tap itself.
 */
#include "market/view/ManageSeriesWorksModel.h"

#include "cloud/CloudAccount.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"

#include <QPointer>

namespace {

// The pack comes by value: the task keeps the pack as it was at the tap, even if the store
// replaces its list during the wait.
QCoro::Task<> manageTask(QPointer<SeriesStore> store, QString work, WorkSeries series, bool add)
{
    if (!store)
        co_return;
    if (add)
        co_await store->addWork(work, series);
    else
        co_await store->removeWork(work, series);
}

} // namespace

ManageSeriesWorksModel::ManageSeriesWorksModel(QObject* parent)
    : ManageSeriesWorksModel(MarketSheetEnvironment::app(), parent)
{
}

ManageSeriesWorksModel::ManageSeriesWorksModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &ManageSeriesWorksModel::changed);
    if (m_services.market)
        connect(m_services.market, &CloudMarket::worksChanged, this, &ManageSeriesWorksModel::changed);
    if (m_services.account)
        connect(m_services.account, &CloudAccount::meChanged, this, &ManageSeriesWorksModel::changed);
}

void ManageSeriesWorksModel::setSeriesId(const QString& id)
{
    if (id == m_seriesId)
        return;
    m_seriesId = id;
    emit changed();
}

std::optional<WorkSeries> ManageSeriesWorksModel::series() const
{
    if (!m_services.series)
        return std::nullopt;
    for (const WorkSeries& s : m_services.series->series()) {
        if (s.id == m_seriesId)
            return s;
    }
    return std::nullopt;
}

// A pack the store does not hold gives false, so there is no notice, and rowsForQml gives no rows
// either.
bool ManageSeriesWorksModel::notYours() const
{
    const std::optional<WorkSeries> found = series();
    return found && !found->mine;
}

// Nobody signed in means no candidates. For a user "u1" only works by "u1" are kept; a work
// without an author id equals no user id, so only official and administrator accounts are offered
// it.
std::vector<CloudWork> ManageSeriesWorksModel::candidates(const std::vector<CloudWork>& works,
                                                          const std::optional<CloudMe>& me)
{
    std::vector<CloudWork> out;
    if (!me)
        return out;
    const bool everything = me->official.value_or(false) || me->admin.value_or(false);
    for (const CloudWork& work : works) {
        if (everything || work.author.id == me->userId)
            out.push_back(work);
    }
    return out;
}

void ManageSeriesWorksModel::toggle(const QString& workId)
{
    const std::optional<WorkSeries> found = series();
    if (!found || !m_services.market)
        return;
    for (const CloudWork& work : m_services.market->works()) {
        if (work.id == workId) {
            // The direction is read from the store's pack at this moment: a work it holds is taken
            // out, another is added. A work id no longer in the listing never gets here.
            manageTask(m_services.series, work.id, *found, !seriesHolds(*found, work.id));
            return;
        }
    }
}

QVariantList ManageSeriesWorksModel::rowsForQml() const
{
    QVariantList out;
    const std::optional<WorkSeries> found = series();
    if (!found || !m_services.market)
        return out;
    // Without an account the user stays empty, and candidates then returns nothing.
    const std::optional<CloudMe> me = m_services.account ? m_services.account->me() : std::nullopt;
    for (const CloudWork& work : candidates(m_services.market->works(), me)) {
        out.append(QVariantMap{{"work", QVariant::fromValue(work)},
                               {"id", work.id},
                               {"name", work.name},
                               {"author", work.authorName()},
                               {"included", seriesHolds(*found, work.id)}});
    }
    return out;
}

#include "moc_ManageSeriesWorksModel.cpp"
