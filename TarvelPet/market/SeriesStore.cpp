/*
 * Keeps the list of packs in step with the backend and with the signed-in user. Account signals
 * run through followAccount, which either starts afresh for another user or marks the list as not
 * loaded. load and mutate note m_generation and the alive flag before they wait for the backend
 * and check both afterwards, so an answer for an earlier user, or for a destroyed store, is
 * dropped. Changes to the list and state pass through setSeries and setState, which signal when
 * the value differs.
 */
#include "market/SeriesStore.h"

#include "base/Composed.h"
#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "base/AppLanguage.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSeries, "com.mivato.tarvel.series")

using namespace TarvelKit;

namespace {

// Built outside the coroutines: GCC cannot keep a braced initializer of literals in a coroutine frame.
JSONValue::Object seriesChange(const QString& series, const QString& work)
{
    JSONValue::Object parameters;
    parameters.emplace(QStringLiteral("p_series"), series);
    parameters.emplace(QStringLiteral("p_work"), work);
    return parameters;
}

JSONValue::Object seriesCreation(const QString& name, const QString& description, const std::optional<QString>& work,
                                 const QString& tag)
{
    JSONValue::Object parameters;
    parameters.emplace(QStringLiteral("p_name"), name);
    parameters.emplace(QStringLiteral("p_description"), description);
    parameters.emplace(QStringLiteral("p_work"), work ? JSONValue(*work) : JSONValue());
    parameters.emplace(QStringLiteral("p_lang"), tag);
    return parameters;
}

} // namespace

SeriesStore::SeriesStore(CloudClient& client, CloudAccount* account, Environment environment, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_account(account)
    , m_environment(std::move(environment))
{
    if (m_account) {
        // Both signals are needed: the state can change while me is still empty, and the user id
        // is taken from me once it is there.
        connect(m_account, &CloudAccount::stateChanged, this, &SeriesStore::followAccount);
        connect(m_account, &CloudAccount::meChanged, this, &SeriesStore::followAccount);
    }
    // Set directly, as there is nothing to reset yet; a first account signal for this same user
    // then does not count as a change of user.
    m_user = signedInUser();
    PersonScope::shared().join(this, QStringLiteral("series"), [this] { startUser(std::nullopt); }, [this] { return personState(); });
}

QString SeriesStore::personState() const
{
    // A store with no packs and no problem gives "series 0 problem ''". The load state is left out
    // of the line.
    return QStringLiteral("series %1 problem '%2'").arg(m_series.size()).arg(m_problem.text());
}

// Waiting coroutines hold their own copy of this shared flag, so they can still read it after the
// members are gone.
SeriesStore::~SeriesStore()
{
    *m_alive = false;
}

SeriesStore& SeriesStore::shared()
{
    return Composed<SeriesStore>::instance();
}

SeriesStore* SeriesStore::create(QQmlEngine*, QJSEngine*)
{
    SeriesStore* store = &shared();
    // Without this the QML engine would take ownership of the singleton and delete it along with
    // itself, while C++ code still uses it through shared().
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

std::optional<QString> SeriesStore::signedInUser() const
{
    const std::optional<CloudSession>& session = m_client.stored();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

void SeriesStore::followAccount()
{
    std::optional<QString> user;
    // While me has not arrived, the id comes from the client's stored session, so a sign-in in
    // progress already counts as that user.
    if (m_account && m_account->state() != CloudAccount::State::signedOut)
        user = m_account->me() ? std::optional<QString>(m_account->me()->userId) : signedInUser();
    if (user == m_user) {
        // The same user, now active: a list loaded (or loading) before knew none of the packs as
        // theirs.
        if (m_asUser || !active())
            return;
        // Example: a list loaded while the account was not yet active has m_asUser false. When the
        // account turns active, the count goes up, a reply on its way is dropped and the next
        // load(false) asks again. The packs already held stay until then.
        ++m_generation;
        m_loaded = false;
        setState(State::idle);
        return;
    }
    startUser(user);
}

// The user, count and flags change before the setters emit, so a slot that reads loaded() during
// seriesChanged already gets false.
void SeriesStore::startUser(const std::optional<QString>& user)
{
    m_user = user;
    ++m_generation;
    // Each pack's `mine` was the previous user's.
    m_loaded = false;
    m_asUser = false;
    setSeries({});
    setState(State::idle);
    m_problem.set(std::nullopt);
}

bool SeriesStore::active() const
{
    return m_account && m_account->state() == CloudAccount::State::active;
}

bool SeriesStore::stillFor(quint64 generation, const std::shared_ptr<bool>& alive) const
{
    // The order matters: when the flag is false, m_generation is not read, since its store is
    // gone.
    return *alive && generation == m_generation;
}

QCoro::Task<> SeriesStore::load(bool force)
{
    if (!force && m_loaded)
        co_return;
    auto alive = m_alive;
    const quint64 generation = m_generation;
    setState(State::loading);
    // Read once, so that m_asUser and the way the request is signed agree even if the account
    // changes during the wait.
    const bool active = this->active();
    m_asUser = active;
    const QString tag = m_environment.languageTag ? m_environment.languageTag() : appLanguageTag();
    QByteArray bytes;
    try {
        bytes = co_await m_client.rpc(QStringLiteral("series_list"), jsonObject(QStringLiteral("p_lang"), tag), active);
    } catch (...) {
        // A failure for an earlier generation must not set unreachable over the idle state of the
        // new one.
        if (!stillFor(generation, alive))
            co_return;
        qCDebug(lcSeries) << "series_list:" << describeFailure(std::current_exception());
        // m_loaded stays as it was, so after a failed first load the next call without force tries
        // again.
        setState(State::unreachable);
        co_return;
    }
    if (!stillFor(generation, alive))
        co_return;
    std::vector<WorkSeries> list;
    try {
        list = decodeCloudReply<std::vector<WorkSeries>>(bytes);
    } catch (...) {
        qCDebug(lcSeries) << "series_list undecodable:" << describeFailure(std::current_exception());
    }
    setSeries(std::move(list));
    setState(State::ready);
    m_loaded = true;
}

std::vector<WorkSeries> SeriesStore::seriesByAuthor(const std::optional<QString>& authorId) const
{
    std::vector<WorkSeries> out;
    if (!authorId)
        return out;
    // A pack without an author matches no id.
    for (const WorkSeries& series : m_series) {
        if (series.authorId && *series.authorId == *authorId)
            out.push_back(series);
    }
    return out;
}

QCoro::Task<std::optional<WorkSeries>> SeriesStore::create(QString name, QString description, std::optional<QString> work)
{
    const QString tag = m_environment.languageTag ? m_environment.languageTag() : appLanguageTag();
    co_return co_await mutate(QStringLiteral("series_create"), seriesCreation(name, description, work, tag));
}

QCoro::Task<std::optional<WorkSeries>> SeriesStore::addWork(QString work, WorkSeries series)
{
    co_return co_await mutate(QStringLiteral("series_add_work"), seriesChange(series.id, work));
}

QCoro::Task<std::optional<WorkSeries>> SeriesStore::removeWork(QString work, WorkSeries series)
{
    co_return co_await mutate(QStringLiteral("series_remove_work"), seriesChange(series.id, work));
}

// Shared path of the three changes. The procedure name is taken by value because the log line
// after the wait still uses it. An empty result can also mean that the user changed meanwhile and
// the answer was dropped, so it does not prove that the backend refused the change.
QCoro::Task<std::optional<WorkSeries>> SeriesStore::mutate(QString procedure, JSONValue::Object parameters)
{
    auto alive = m_alive;
    const quint64 generation = m_generation;
    m_problem.set(std::nullopt);
    QByteArray bytes;
    try {
        bytes = co_await m_client.rpc(procedure, std::move(parameters), true);
    } catch (...) {
        if (stillFor(generation, alive))
            m_problem.fail(std::current_exception(), &SeriesStore::message);
        co_return std::nullopt;
    }
    if (!stillFor(generation, alive))
        co_return std::nullopt;
    std::optional<WorkSeries> changed;
    try {
        changed = decodeCloudReply<WorkSeries>(bytes);
    } catch (...) {
        qCDebug(lcSeries) << procedure << "undecodable:" << describeFailure(std::current_exception());
        co_return std::nullopt;
    }
    // Copied after the wait, so list changes made meanwhile are kept, and edited apart from
    // m_series, because setSeries compares the two to decide whether to signal. With packs A and
    // B, an answer for B replaces it in place; an answer for a new C gives C, A, B.
    std::vector<WorkSeries> list = m_series;
    auto same = std::find_if(list.begin(), list.end(), [&](const WorkSeries& s) { return s.id == changed->id; });
    if (same != list.end())
        *same = *changed;
    else
        list.insert(list.begin(), *changed);
    setSeries(std::move(list));
    co_return changed;
}

// Rethrows to sort the failure by type, so the pointer must not be null. Server errors with a
// known code get their own sentence; other codes, kinds and exception types fall through to
// describeFailure.
QString SeriesStore::message(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        if (error.kind() == CloudError::Kind::server) {
            if (error.code() == QLatin1String("bad_name"))
                return tr("A pack needs a name of 60 characters or fewer.");
            if (error.code() == QLatin1String("bad_description"))
                return tr("Keep the description under 400 characters.");
            if (error.code() == QLatin1String("not_yours"))
                return tr("Only the author has permission to edit this series.");
            if (error.code() == QLatin1String("no_such_series"))
                return tr("That pack is no longer there.");
        }
    } catch (...) {
    }
    return describeFailure(failure);
}

QVariantList SeriesStore::seriesForQml() const
{
    QVariantList out;
    for (const WorkSeries& series : m_series)
        out.append(QVariant::fromValue(series));
    return out;
}

QVariantList SeriesStore::seriesByAuthorForQml(const QVariant& authorId) const
{
    QVariantList out;
    // QML's undefined arrives as an invalid value and its null as a null one; both become no id
    // and so give an empty list.
    const std::optional<QString> id =
        authorId.isValid() && !authorId.isNull() ? std::optional<QString>(authorId.toString()) : std::nullopt;
    for (const WorkSeries& series : seriesByAuthor(id))
        out.append(QVariant::fromValue(series));
    return out;
}

void SeriesStore::setSeries(std::vector<WorkSeries> series)
{
    // A reload that brings equal packs emits nothing, so QML bindings on the list are not
    // evaluated again.
    if (series == m_series)
        return;
    m_series = std::move(series);
    emit seriesChanged();
}

void SeriesStore::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

#include "moc_SeriesStore.cpp"
