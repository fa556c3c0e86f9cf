/*
 * Backs a sheet that puts one work into the user's series or takes it out, and that can create a
 * series around it. Requests go to the series store in coroutines. Membership is not edited
 * locally: the rows are rebuilt from the store when they are read, and the store's change signal
 * tells QML to read them again. Creation is different, as its task reports back through created(),
 * which updates the form. Store and account may both be null.
 */
#include "market/view/AddToSeriesModel.h"

#include "cloud/CloudAccount.h"
#include "market/SeriesStore.h"

#include <QPointer>

namespace {

// The work id and the series are taken by value because toggle passes an element of a temporary
// list, which is gone while the coroutine is still waiting.
QCoro::Task<> changeTask(QPointer<SeriesStore> store, QString work, WorkSeries series, bool add)
{
    if (!store)
        co_return;
    if (add)
        co_await store->addWork(work, series);
    else
        co_await store->removeWork(work, series);
}

QCoro::Task<> createTask(QPointer<AddToSeriesModel> model, QPointer<SeriesStore> store, QString name, QString description,
                         QString work)
{
    if (!store)
        co_return;
    const std::optional<WorkSeries> made = co_await store->create(name, description, work);
    // The model or the store may have been destroyed during the wait, so both guarded pointers are
    // tested again before use.
    if (model)
        model->created(made.has_value(), store ? store->problem().value_or(QString()) : QString());
}

} // namespace

AddToSeriesModel::AddToSeriesModel(QObject* parent) : AddToSeriesModel(MarketSheetEnvironment::app(), parent) {}

AddToSeriesModel::AddToSeriesModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &AddToSeriesModel::rowsChanged);
    if (m_services.account) {
        connect(m_services.account, &CloudAccount::meChanged, this, &AddToSeriesModel::accessChanged);
        connect(m_services.account, &CloudAccount::stateChanged, this, &AddToSeriesModel::accessChanged);
    }
}

void AddToSeriesModel::setWork(const CloudWork& work)
{
    if (work == m_work)
        return;
    m_work = work;
    emit workChanged();
    // Permission and the "includes" value of each row depend on the work, so they are announced
    // along with it.
    emit accessChanged();
    emit rowsChanged();
}

bool AddToSeriesModel::canModify(const CloudWork& work, const std::optional<CloudMe>& me)
{
    if (!me)
        return false;
    // An author id settles the matter alone: even an admin is refused on a work that carries
    // another user's id. Without an id, the work must be marked official and the user must be an
    // admin or official. Unset flags count as false.
    if (work.author.id)
        return *work.author.id == me->userId;
    return work.author.official.value_or(false) && (me->admin.value_or(false) || me->official.value_or(false));
}

bool AddToSeriesModel::canModify() const
{
    // The signed-out state refuses before the profile is looked at, whatever the account still
    // returns from me().
    if (!m_services.account || m_services.account->state() == CloudAccount::State::signedOut)
        return false;
    return canModify(m_work, m_services.account->me());
}

std::vector<WorkSeries> AddToSeriesModel::mySeries() const
{
    std::vector<WorkSeries> out;
    if (!m_services.series)
        return out;
    for (const WorkSeries& series : m_services.series->series()) {
        if (series.mine)
            out.push_back(series);
    }
    return out;
}

void AddToSeriesModel::setNewSeriesName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit formChanged();
}

void AddToSeriesModel::setNewSeriesDescription(const QString& description)
{
    if (description == m_description)
        return;
    m_description = description;
    emit formChanged();
}

void AddToSeriesModel::setShowingCreate(bool showing)
{
    if (showing == m_showingCreate)
        return;
    m_showingCreate = showing;
    emit formChanged();
}

void AddToSeriesModel::toggle(const QString& seriesId)
{
    for (const WorkSeries& series : mySeries()) {
        // The direction is worked out from the series as the store holds it at the tap, using the
        // key comparison, so a work listed under another spelling is taken out and not added
        // twice.
        if (series.id == seriesId) {
            // The work's own id goes, never the spelling the pack holds it under.
            changeTask(m_services.series, m_work.id, series, !seriesHolds(series, m_work.id));
            return;
        }
    }
}

void AddToSeriesModel::createAndAdd()
{
    const QString name = m_name.trimmed();
    // A name of spaces counts as empty. The flag keeps a second tap from starting another creation
    // while one is running.
    if (name.isEmpty() || m_creating)
        return;
    // The flag is set before the task starts, since a coroutine may reach created() without ever
    // suspending; setting it afterwards would then undo the reset.
    m_creating = true;
    m_createProblem.clear();
    emit formChanged();
    createTask(this, m_services.series, name, m_description, m_work.id);
}

void AddToSeriesModel::created(bool made, QString problem)
{
    m_creating = false;
    if (made) {
        m_showingCreate = false;
        m_name.clear();
        m_description.clear();
        m_createProblem.clear();
    } else {
        // The name and description are left alone on failure, so the user can try again without
        // typing them anew. The general sentence is used when the store gives none.
        m_createProblem = problem.isEmpty() ? tr("The pack was not created. Try again.") : std::move(problem);
    }
    emit formChanged();
}

void AddToSeriesModel::cancelCreate()
{
    // This resets the form but leaves m_creating as it is, so cancelling does not stop a creation
    // already under way or allow a second one beside it.
    m_showingCreate = false;
    m_name.clear();
    m_description.clear();
    m_createProblem.clear();
    emit formChanged();
}

QVariantList AddToSeriesModel::rowsForQml() const
{
    QVariantList out;
    for (const WorkSeries& series : mySeries()) {
        out.append(QVariantMap{{"series", QVariant::fromValue(series)},
                               {"id", series.id},
                               {"name", series.name},
                               {"description", series.description},
                               {"count", int(series.workIds.size())},
                               {"includes", seriesHolds(series, m_work.id)}});
    }
    return out;
}

#include "moc_AddToSeriesModel.cpp"
