/*
 * Holds the market's lists and keeps them in step with the server and the signed-in person. The
 * loads of personal lists note who is asking, await the reply and store it through setters that
 * signal only on a change; replies that outlived the object or the person are dropped, as are
 * market listings overtaken by a newer one. Account signals empty the personal lists when the
 * person changes, and PersonScope calls for a wider clearing when a person leaves. QML gets the
 * lists as copies wrapped in variants.
 */
#include "market/CloudMarket.h"

#include "base/Composed.h"
#include "base/PersonScope.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "platform/Settings.h"
#include "life/InstalledWorks.h"
#include "base/AppLanguage.h"
#include "base/Analytics.h"
#include "base/Preview.h"
#include "world/Shelf.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <algorithm>
#include <limits>
#include <set>

Q_LOGGING_CATEGORY(lcMarket, "com.mivato.tarvel.market")

using namespace TarvelKit;

namespace {

template <class T>
QVariantList variants(const std::vector<T>& records)
{
    QVariantList out;
    out.reserve(qsizetype(records.size()));
    for (const T& record : records)
        out.append(QVariant::fromValue(record));
    return out;
}

template <class T>
bool sameRecords(const std::vector<T>& a, const std::vector<T>& b)
{
    return a == b;
}

} // namespace

QString InstallFailure::message() const
{
    switch (m_kind) {
    case Kind::unsafe:
        return CloudMarket::tr("That download didn't match what was published, so it was not installed.");
    case Kind::notForThisMac:
        return CloudMarket::tr("This one needs a newer TarvelPet or something this computer doesn't have.");
    case Kind::taken:
        return CloudMarket::tr("It would replace something already on this computer, so it was not installed.");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind lacks its text.
    return {};
}

CloudMarket::CloudMarket(CloudClient& client, CloudAccount* account, Settings& settings, Shelf& shelf,
                         Environment environment, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_account(account)
    , m_settings(settings)
    , m_shelf(shelf)
    , m_environment(std::move(environment))
{
    if (m_account) {
        connect(m_account, &CloudAccount::stateChanged, this, &CloudMarket::followAccount);
        connect(m_account, &CloudAccount::meChanged, this, &CloudMarket::followAccount);
    }
    // Set before any account signal is handled, so a first signal for the same person finds no
    // change and clears nothing.
    m_user = signedInUser();
    // What the Market holds for a person goes with them: their lists, marks and sentence, and
    // where they left the Market page.
    PersonScope::shared().join(this, QStringLiteral("market"), [this] { closePerson(); }, [this] { return personState(); });
}

// Sums up in one line what closePerson() clears. With the three page settings gone, for example,
// the page part reads ',,'.
QString CloudMarket::personState() const
{
    int marked = 0;
    // A work counts as marked when its `mine` part differs from a default one, which is what
    // closePerson() resets it to.
    for (const CloudWork& work : m_works)
        marked += work.mine == CloudWorkMine() ? 0 : 1;
    QStringList place;
    for (const QString& key : personSettings())
        place.push_back(m_settings.string(key).value_or(QString()));
    // The last two texts go in through a single arg call, so a "%7" inside the problem's text is
    // not taken for a place to fill.
    return QStringLiteral("mine %1 saved %2 notices %3 unread %4 marked %5 problem '%6' page '%7'")
        .arg(m_mine.size())
        .arg(m_saved.size())
        .arg(m_notices.size())
        .arg(m_unread)
        .arg(marked)
        .arg(m_problem.text(), place.join(u','));
}

// One list serves both the report and the clearing; a further page setting that belongs to the
// person goes here.
QStringList CloudMarket::personSettings()
{
    return {QStringLiteral("marketScope"), QStringLiteral("marketSource"), QStringLiteral("marketSort")};
}

void CloudMarket::closePerson()
{
    m_user.reset();
    clearUser();
    // Answers still on their way were asked for the person who left.
    ++m_listing;
    // The marks are reset on a copy, because setWorks() compares with the list still held and
    // would see no change, and send no signal, had that been edited in place.
    std::vector<CloudWork> works = m_works;
    for (CloudWork& work : works)
        work.mine = CloudWorkMine();
    setWorks(std::move(works));
    m_problem.set(std::nullopt);
    for (const QString& key : personSettings())
        m_settings.remove(key);
}

// Suspended loads hold their own share of this flag, so on resuming they can tell that the object
// is gone before they read a member.
CloudMarket::~CloudMarket()
{
    *m_alive = false;
}

CloudMarket& CloudMarket::shared()
{
    return Composed<CloudMarket>::instance();
}

CloudMarket* CloudMarket::create(QQmlEngine*, QJSEngine*)
{
    CloudMarket* market = &shared();
    // The object is shared with C++ code, so the QML engine must not take ownership and delete it.
    QQmlEngine::setObjectOwnership(market, QQmlEngine::CppOwnership);
    return market;
}

// ---- neighbours ----

CloudMarket::Account CloudMarket::accountState() const
{
    // Without an account object the market behaves as if signed out, and the personal loads return
    // at once.
    if (!m_account)
        return Account::signedOut;
    switch (m_account->state()) {
    case CloudAccount::State::signedOut: return Account::signedOut;
    case CloudAccount::State::pending: return Account::pending;
    case CloudAccount::State::active: return Account::active;
    case CloudAccount::State::suspended: return Account::suspended;
    }
    return Account::signedOut;
}

bool CloudMarket::preview() const
{
    return m_environment.isPreview ? m_environment.isPreview() : isPreview();
}

QString CloudMarket::languageTag() const
{
    return m_environment.languageTag ? m_environment.languageTag() : appLanguageTag();
}

// Taken from the client's stored session, not from the account, so it has an answer even before
// the account's own record has loaded.
std::optional<QString> CloudMarket::signedInUser() const
{
    const std::optional<CloudSession>& session = m_client.stored();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

// The flag is tested first, since signedInUser() reads members. If A asks, signs out and B signs
// in before the reply, the ids differ and A's reply is dropped.
bool CloudMarket::stillFor(const std::optional<QString>& user, const std::shared_ptr<bool>& alive) const
{
    return *alive && signedInUser() == user;
}

void CloudMarket::followAccount()
{
    std::optional<QString> user;
    // The account's record is preferred and the stored session fills in until it arrives. When
    // both name the same id, its arrival changes nothing and the lists stay.
    if (m_account && m_account->state() != CloudAccount::State::signedOut)
        user = m_account->me() ? std::optional<QString>(m_account->me()->userId) : signedInUser();
    if (user == m_user)
        return;
    // Stored before the lists are emptied, because the setters signal at once and a listener may
    // lead back here; it then finds no change.
    m_user = user;
    clearUser();
}

void CloudMarket::clearUser()
{
    setMine({});
    setSaved({});
    setNotices({});
    setUnread(0);
}

// The final `true` is the argument that the public calls set only while someone is signed in.
QCoro::Task<QByteArray> CloudMarket::postSigned(QString procedure, JSONValue::Object parameters)
{
    co_return co_await m_client.rpc(procedure, std::move(parameters), true);
}

bool CloudMarket::toolsOpenFor(const CloudWork& work) const
{
    if (m_account && m_account->catalog() && m_account->catalog()->features.tools)
        return true;
    // An author without the `official` member counts as not official, so such a tool stays hidden
    // until the catalog opens tools.
    return work.author.official.value_or(false);
}

bool CloudMarket::isAvailable(const CloudWork& work) const
{
    return work.kind != QLatin1String("tool") || toolsOpenFor(work);
}

// ---- the lists ----

QCoro::Task<> CloudMarket::loadMarket(QString sort, QString query)
{
    if (preview())
        co_return;
    auto alive = m_alive;
    // The request's ticket: if request 4 is waiting when request 5 starts, reply 4 finds m_listing
    // at 5 and leaves the fields to the newer one.
    const quint64 request = ++m_listing;
    setLoading(true);
    JSONValue::Object parameters{{QStringLiteral("p_sort"), sort},
                                 {QStringLiteral("p_lang"), languageTag()},
                                 {QStringLiteral("p_limit"), 100}};
    // Trimming only decides whether there is a query; the text is sent as it was typed.
    if (!query.trimmed().isEmpty())
        parameters.emplace(QStringLiteral("p_query"), query);
    std::optional<std::vector<CloudWork>> listed;
    std::exception_ptr failure;
    try {
        const QByteArray bytes =
            co_await m_client.rpc(QStringLiteral("market_list"), std::move(parameters), accountState() != Account::signedOut);
        listed = decodeCloudReply<std::vector<CloudWork>>(bytes);
    } catch (...) {
        // Kept rather than reported here, so that the failure of an overtaken request is dropped
        // like its reply.
        failure = std::current_exception();
    }
    // A listing asked for since then owns the fields now.
    if (!*alive || request != m_listing)
        co_return;
    if (listed) {
        std::vector<CloudWork> available;
        for (CloudWork& work : *listed) {
            if (isAvailable(work))
                available.push_back(std::move(work));
        }
        setWorks(std::move(available));
    } else {
        // On a failure the works listed before stay in place.
        qCWarning(lcMarket) << "market_list:" << describeFailure(failure);
        m_problem.fail(failure);
    }
    setLoading(false);
}

QCoro::Task<> CloudMarket::loadSaved()
{
    if (accountState() != Account::active)
        co_return;
    auto alive = m_alive;
    // Noted before the wait, for stillFor() to compare with whoever is signed in afterwards.
    const std::optional<QString> user = signedInUser();
    try {
        JSONValue::Object parameters{{QStringLiteral("p_reaction"), QStringLiteral("favorite")},
                                     {QStringLiteral("p_lang"), languageTag()}};
        const QByteArray bytes = co_await postSigned(QStringLiteral("my_reactions"), std::move(parameters));
        if (!stillFor(user, alive))
            co_return;
        // The reply is decoded before the setter runs, so one that does not decode leaves the
        // saved list as it was.
        setSaved(decodeCloudReply<std::vector<CloudWork>>(bytes));
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "my_reactions:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudMarket::loadMine()
{
    if (accountState() != Account::active)
        co_return;
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> asking = postSigned(QStringLiteral("my_works"), jsonObject(QStringLiteral("p_lang"), languageTag()));
        bytes = co_await std::move(asking);
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "my_works:" << describeFailure(std::current_exception());
        co_return;
    }
    // Needed before the marking below as well: ids of one person's works must not be marked as
    // another's.
    if (!stillFor(user, alive))
        co_return;
    try {
        setMine(decodeCloudReply<std::vector<CloudWork>>(bytes));
    } catch (...) {
        qCWarning(lcMarket) << "my_works:" << describeFailure(std::current_exception());
    }
    std::set<QString> ids;
    // The ids come from the list now held, so after an unreadable reply the works known before are
    // marked again. PrimaryAction counts a piece whose record says `mine` as the user's own, which
    // gives this step weight beyond display.
    for (const CloudWork& work : m_mine)
        ids.insert(work.id);
    InstalledWorks::markMine(m_settings, ids);
}

// Gives the fresh work to the caller and also swaps it into the lists held; none when the call or
// the decoding fails, or the market is gone by then.
QCoro::Task<std::optional<CloudWork>> CloudMarket::reloadWork(QString id)
{
    auto alive = m_alive;
    try {
        JSONValue::Object parameters{{QStringLiteral("p_id"), id}, {QStringLiteral("p_lang"), languageTag()}};
        const QByteArray bytes =
            co_await m_client.rpc(QStringLiteral("market_work"), std::move(parameters), accountState() != Account::signedOut);
        if (!*alive)
            co_return std::nullopt;
        CloudWork work = decodeCloudReply<CloudWork>(bytes);
        replaceWork(work);
        co_return work;
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "market_work:" << describeFailure(std::current_exception());
    }
    co_return std::nullopt;
}

void CloudMarket::replaceWork(const CloudWork& work)
{
    // Takes the list by value, so the setters can compare the changed copy with the one held. A
    // work that is not in a list is not added to it.
    const auto swapIn = [&work](std::vector<CloudWork> list) -> std::optional<std::vector<CloudWork>> {
        for (CloudWork& entry : list) {
            if (entry.id == work.id) {
                entry = work;
                return list;
            }
        }
        return std::nullopt;
    };
    if (auto works = swapIn(m_works))
        setWorks(std::move(*works));
    if (auto mine = swapIn(m_mine))
        setMine(std::move(*mine));
}

namespace {

// The private reply of "notifications_list".
struct NoticesReply {
    qint64 unread = 0;
    std::vector<CloudNotice> items;

    static NoticesReply decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        // Both members are required: a reply lacking either fails as a whole, and neither the
        // notices nor the count changes.
        return {r.required<qint64>(QStringLiteral("unread")), r.required<std::vector<CloudNotice>>(QStringLiteral("items"))};
    }
};

} // namespace

QCoro::Task<> CloudMarket::loadNotices()
{
    if (accountState() != Account::active)
        co_return;
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("notifications_list"), jsonObject(QStringLiteral("p_limit"), 100));
        if (!stillFor(user, alive))
            co_return;
        NoticesReply reply = decodeCloudReply<NoticesReply>(bytes);
        setNotices(std::move(reply.items));
        // The server's count may exceed the 100 items asked for, so it is stored apart from them.
        // It is clamped before narrowing: -3 becomes 0 and 3,000,000,000 becomes 2,147,483,647.
        setUnread(int(std::clamp<qint64>(reply.unread, 0, std::numeric_limits<int>::max())));
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "notifications_list:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudMarket::markNoticesRead()
{
    // With nothing unread no call is made.
    if (m_unread < 1)
        co_return;
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    try {
        co_await postSigned(QStringLiteral("notifications_read"), JSONValue::Object());
    } catch (...) {
        // The server still counts them unread, and so does the badge.
        if (*alive)
            qCDebug(lcMarket) << "notifications_read:" << describeFailure(std::current_exception());
        co_return;
    }
    if (!stillFor(user, alive))
        co_return;
    // Changed on a copy, so that setNotices() sees a difference and signals.
    std::vector<CloudNotice> notices = m_notices;
    for (CloudNotice& notice : notices)
        notice.read = true;
    setNotices(std::move(notices));
    setUnread(0);
}

void CloudMarket::loadFixtures(std::vector<CloudWork> works, std::vector<CloudWork> mine, std::vector<CloudNotice> notices)
{
    // Counted first, because the notices are moved away below.
    const int unread = int(std::count_if(notices.begin(), notices.end(), [](const CloudNotice& n) { return !n.read; }));
    setWorks(std::move(works));
    setMine(std::move(mine));
    setNotices(std::move(notices));
    setUnread(unread);
}

QUrl CloudMarket::shareURL(const CloudWork& work) const
{
    const QString domain = m_client.config().webDomain();
    if (work.id.isEmpty() || domain.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(domain);
    // Encoding the id keeps it one path segment: "a/b" becomes "/w/a%2Fb". Strict mode takes the
    // text as already encoded, so the "%2F" is not encoded again.
    url.setPath(QStringLiteral("/w/") + QString::fromLatin1(QUrl::toPercentEncoding(work.id)), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString CloudMarket::shareLink(const QString& workID) const
{
    // shareURL() reads only the id, so an otherwise blank work will do. An empty id gives an empty
    // text.
    CloudWork work;
    work.id = workID;
    return shareURL(work).toString(QUrl::FullyEncoded);
}

// ---- fields ----

void CloudMarket::setLinked(std::optional<QString> id)
{
    // An empty id means none, so the two do not count as different values and cause no needless
    // signal.
    if (id && id->isEmpty())
        id.reset();
    if (m_linked == id)
        return;
    m_linked = std::move(id);
    emit linkedChanged();
}

void CloudMarket::setLinkedForQml(const QString& id)
{
    setLinked(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void CloudMarket::setWorks(std::vector<CloudWork> works)
{
    if (sameRecords(m_works, works))
        return;
    // The member changes before the signal, so a listener reading the list back gets the new one.
    // The other setters keep the same order.
    m_works = std::move(works);
    emit worksChanged();
}

void CloudMarket::setMine(std::vector<CloudWork> mine)
{
    if (sameRecords(m_mine, mine))
        return;
    m_mine = std::move(mine);
    emit mineChanged();
}

void CloudMarket::setSaved(std::vector<CloudWork> saved)
{
    if (sameRecords(m_saved, saved))
        return;
    m_saved = std::move(saved);
    emit savedChanged();
}

void CloudMarket::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void CloudMarket::setNotices(std::vector<CloudNotice> notices)
{
    if (sameRecords(m_notices, notices))
        return;
    m_notices = std::move(notices);
    emit noticesChanged();
}

void CloudMarket::setUnread(int unread)
{
    if (m_unread == unread)
        return;
    m_unread = unread;
    emit unreadChanged();
}

QVariantList CloudMarket::worksForQml() const
{
    // A new list of copies is built on each read, so changes made to it do not reach the records
    // held here.
    return variants(m_works);
}

QVariantList CloudMarket::mineForQml() const
{
    return variants(m_mine);
}

QVariantList CloudMarket::savedForQml() const
{
    return variants(m_saved);
}

QVariantList CloudMarket::noticesForQml() const
{
    return variants(m_notices);
}

#include "moc_CloudMarket.cpp"
