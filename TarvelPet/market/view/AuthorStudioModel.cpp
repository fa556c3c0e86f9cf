/*
 * Supplies an author's overview: totals, a bar per day, and a row for each of their works with its
 * listing state. load() starts a coroutine that refreshes the author's works, then the series,
 * then fetches the dashboard, and hands the last to loaded(). The dashboard is the only result
 * stored here; works, series and problem text are read from the shared market and series store at
 * each call. One signal, changed(), covers all of it, so any update makes QML read every property
 * bound to it again.
 */
#include "market/view/AuthorStudioModel.h"

#include "base/PersonScope.h"

#include "cloud/CloudAccount.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"

#include <QPointer>
#include <algorithm>
#include <climits>

namespace {

// "3 installs · 1 favourite · 0 comments": each count with its own plural form.
QString countsLine(const CloudWorkStats& stats)
{
    const auto counted = [](const char* text, qint64 n) {
        // Qt's plural argument is an int, so a 64-bit count is limited first: 3000000000 is shown
        // as 2147483647 and does not wrap to a negative number.
        return AuthorStudioModel::tr(text, nullptr, int(std::clamp<qint64>(n, INT_MIN, INT_MAX)));
    };
    return counted("%n installs", stats.installs) + QStringLiteral(" · ") + counted("%n favourites", stats.favorites)
           + QStringLiteral(" · ") + counted("%n comments", stats.comments);
}

QCoro::Task<> authorStudioLoad(QPointer<AuthorStudioModel> model, QPointer<CloudMarket> market,
                               QPointer<SeriesStore> series)
{
    // The token is taken before the first wait and asked again after each one, so a load begun for
    // one person neither goes on nor delivers its result once that person's scope has closed.
    const PersonScope::Token person = PersonScope::shared().token();
    if (market)
        co_await market->loadMine();
    // The series tile counts what the store holds: load it before counting.
    if (series && person.open())
        co_await series->load(false);
    // It stays empty when there is no market, and loaded() is then called with no dashboard.
    std::optional<CloudDashboard> dashboard;
    if (market && person.open())
        dashboard = co_await market->dashboard(30);
    if (model && person.open())
        model->loaded(std::move(dashboard));
}

// The work is copied into the coroutine because the caller passes an element of the market's own
// list, which may change during the wait.
QCoro::Task<> authorStudioListing(QPointer<CloudMarket> market, CloudWork work, bool listed)
{
    if (market)
        co_await market->setListed(work, listed);
}

} // namespace

AuthorStudioModel::AuthorStudioModel(QObject* parent) : AuthorStudioModel(MarketSheetEnvironment::app(), parent) {}

AuthorStudioModel::AuthorStudioModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market) {
        connect(m_services.market, &CloudMarket::mineChanged, this, &AuthorStudioModel::changed);
        connect(m_services.market, &CloudMarket::problemChanged, this, &AuthorStudioModel::changed);
    }
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &AuthorStudioModel::changed);
}

std::vector<double> AuthorStudioModel::barHeights(const std::vector<CloudDashboardDay>& daily)
{
    qint64 peak = 0;
    for (const CloudDashboardDay& day : daily)
        peak = std::max(peak, day.installs);
    // A peak of 0 would divide by zero, so it becomes 1. A peak of 1 is unchanged by this.
    if (peak < 2)
        peak = 1;
    std::vector<double> out;
    out.reserve(daily.size());
    // Heights are relative to the busiest day. With 0, 5 and 10 installs they come to zero, half
    // and all of chartHeight, and then anything below 2 is raised to 2 so that a day without
    // installs still shows a bar.
    for (const CloudDashboardDay& day : daily)
        out.push_back(std::max(double(day.installs) * chartHeight / double(peak), 2.0));
    return out;
}

AuthorStudioModel::Listing AuthorStudioModel::listing(const QString& status)
{
    // The first text is the tag and the second the button. A listed work has no tag, a disabled
    // one offers no button, and any other status is treated as hidden.
    if (status == QStringLiteral("listed"))
        return {QString(), tr("Hide")};
    if (status == QStringLiteral("disabled"))
        return {tr("Switched off"), QString()};
    return {tr("Hidden"), tr("List Again")};
}

qint64 AuthorStudioModel::seriesCount() const
{
    // The count needs the user id, so it is 0 until the account has a profile.
    if (!m_services.series || !m_services.account || !m_services.account->me())
        return 0;
    return qint64(m_services.series->seriesByAuthor(m_services.account->me()->userId).size());
}

QString AuthorStudioModel::problem() const
{
    return m_services.market ? m_services.market->problem().value_or(QString()) : QString();
}

QString AuthorStudioModel::earned() const
{
    if (!m_dashboard)
        return QString();
    return tr("%1 earned from them").arg(QString::number(m_dashboard->coinsEarned));
}

QVariantList AuthorStudioModel::tilesForQml() const
{
    // Without a dashboard there are no tiles at all, which keeps missing figures from looking like
    // real zeros.
    if (!m_dashboard)
        return {};
    auto tile = [](const QString& label, qint64 value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), QString::number(value)}};
    };
    return {tile(tr("Installs"), m_dashboard->totals.installs), tile(tr("Favourites"), m_dashboard->totals.favorites),
            tile(tr("Series"), seriesCount()), tile(tr("Made from yours"), m_dashboard->totals.adaptations)};
}

QVariantList AuthorStudioModel::barsForQml() const
{
    if (!m_dashboard)
        return {};
    const std::vector<double> heights = barHeights(m_dashboard->daily);
    QVariantList out;
    for (size_t i = 0; i < heights.size(); ++i) {
        // barHeights returns one height per day in the same order, so the index fits both lists.
        const CloudDashboardDay& day = m_dashboard->daily[i];
        out.append(QVariantMap{{QStringLiteral("height"), heights[i]},
                               {QStringLiteral("tooltip"), day.day + QStringLiteral(": ") + QString::number(day.installs)}});
    }
    return out;
}

QVariantList AuthorStudioModel::rowsForQml() const
{
    QVariantList out;
    if (!m_services.market)
        return out;
    // The list is borrowed, not copied. front() below is reached only inside the loop, where the
    // list has at least one element.
    const std::vector<CloudWork>& mine = m_services.market->mine();
    for (const CloudWork& work : mine) {
        const Listing state = listing(work.status);
        out.append(QVariantMap{
            {QStringLiteral("work"), QVariant::fromValue(work)},
            {QStringLiteral("id"), work.id},
            {QStringLiteral("name"), work.name},
            {QStringLiteral("description"), work.description},
            {QStringLiteral("counts"), countsLine(work.stats)},
            {QStringLiteral("tag"), state.tag},
            {QStringLiteral("listing"), state.button},
            {QStringLiteral("first"), work.id == mine.front().id}});
    }
    return out;
}

void AuthorStudioModel::load()
{
    // Loading is set and announced before the task starts. With neither market nor series store
    // the coroutine runs straight through to loaded(), and setting the flag after the call would
    // leave it on.
    m_loading = true;
    emit changed();
    authorStudioLoad(this, m_services.market, m_services.series);
}

void AuthorStudioModel::loaded(std::optional<CloudDashboard> dashboard)
{
    m_loading = false;
    // The old dashboard is replaced even by an empty result, so a failed fetch clears the tiles,
    // the bars and the earned line.
    m_dashboard = std::move(dashboard);
    emit changed();
}

void AuthorStudioModel::toggleListing(const QString& workId)
{
    if (!m_services.market)
        return;
    for (const CloudWork& work : m_services.market->mine()) {
        if (work.id == workId) {
            // Any status other than "listed" asks for listing. The loop is left at once because
            // the call may change the list being walked; an id that is not found does nothing.
            authorStudioListing(m_services.market, work, work.status != QStringLiteral("listed"));
            return;
        }
    }
}

#include "moc_AuthorStudioModel.cpp"
