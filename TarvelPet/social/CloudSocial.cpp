/*
 * Keeps the signed-in user's social lists (friends, requests both ways, visits, items, friend code
 * and more) as copies of what the backend last answered. A load notes the user and takes a ticket
 * before it waits, and its reply is written through a setter only if stillFor agrees that both are
 * still current. Friendship actions post first and then run loadFriends, so the lists change by a
 * reload and not by local edits. A change of user, seen through the account's signals or through
 * PersonScope, ends in clearUser, which outdates the loads in flight and empties the lists.
 */
#include "social/CloudSocial.h"

#include "base/Composed.h"
#include "base/PersonScope.h"
#include "social/Postcard.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "cloud/models/CloudFriendsList.h"
#include "cloud/models/CloudRecord.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "base/AppLanguage.h"
#include "base/Analytics.h"
#include "world/Shelf.h"

#include "Files.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSocial, "com.mivato.tarvel.social")

using namespace TarvelKit;

namespace {

// Builds a fresh list at each call, in the order of the records, with a copy of each in a
// QVariant. QML thus works on copies: changing one does not change the stored record. No records
// give an empty list.
template <class T>
QVariantList variants(const std::vector<T>& records)
{
    QVariantList out;
    out.reserve(qsizetype(records.size()));
    for (const T& record : records)
        out.append(QVariant::fromValue(record));
    return out;
}

} // namespace

// An exception_ptr can't be inspected directly, so it is rethrown and caught by type. A CloudError
// of kind server answers its code; other kinds and other exceptions answer none. The pointer must
// hold an exception: rethrowing a null one is undefined.
std::optional<QString> CloudSocial::serverCode(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        if (error.kind() == CloudError::Kind::server)
            return error.code();
    } catch (...) {
    }
    return std::nullopt;
}

CloudSocial::CloudSocial(CloudClient& client, CloudAccount* account, Environment environment, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_account(account)
    , m_environment(std::move(environment))
{
    // The account may be null. active() then stays false, so refresh and loadYear ask the backend
    // for nothing.
    if (m_account) {
        connect(m_account, &CloudAccount::stateChanged, this, &CloudSocial::followAccount);
        connect(m_account, &CloudAccount::meChanged, this, &CloudSocial::followAccount);
    }
    // Starts from the stored session, so that the account's first signal for this same user finds
    // no change in followAccount and clears nothing.
    m_user = signedInUser();
    // When the person leaves, m_user is emptied first: a later signed-out signal then compares
    // none with none and does not clear a second time. The guests go last, and since m_user no
    // longer tells whose they are, the scope is asked who is leaving.
    PersonScope::shared().join(this, QStringLiteral("social"), [this] {
        m_user.reset();
        clearUser();
        showGuestsOut(PersonScope::shared().leaving());
    }, [this] { return personState(); });
}

// Gives sizes rather than contents, apart from the friend code and the problem text. The item
// catalogue is left out because clearUser keeps it; counting it would make a cleared store differ
// from a fresh one.
QString CloudSocial::personState() const
{
    return QStringLiteral("friends %1 incoming %2 outgoing %3 visits %4 owned %5 code '%6' postcards %7 street %8 "
                          "guestbook %9 problem '%10'")
        .arg(m_friends.size())
        .arg(m_incoming.size())
        .arg(m_outgoing.size())
        .arg(m_visits.size())
        .arg(m_owned.size())
        .arg(m_friendCode)
        .arg(m_postcards.size())
        .arg(m_street.size())
        .arg(m_guestbook.size())
        .arg(m_problem.text());
}

// The coroutines here that use members after a wait copied this flag's pointer before it. The flag
// outlives the object through those copies, which is how they learn that it has gone.
CloudSocial::~CloudSocial()
{
    *m_alive = false;
}

CloudSocial& CloudSocial::shared()
{
    return Composed<CloudSocial>::instance();
}

CloudSocial* CloudSocial::create(QQmlEngine*, QJSEngine*)
{
    CloudSocial* social = &shared();
    // QML could otherwise take ownership of an object without a parent and delete it with the
    // engine, while C++ callers of shared() still use it.
    QQmlEngine::setObjectOwnership(social, QQmlEngine::CppOwnership);
    return social;
}

// ---- neighbours ----

bool CloudSocial::active() const
{
    return m_account && m_account->state() == CloudAccount::State::active;
}

QString CloudSocial::languageTag() const
{
    return m_environment.languageTag ? m_environment.languageTag() : appLanguageTag();
}

Shelf& CloudSocial::shelf() const
{
    // There is no fallback here, unlike in clock(): the environment must hold a shelf before this
    // is called. The same goes for settings().
    return *m_environment.shelf;
}

Settings& CloudSocial::settings() const
{
    return *m_environment.settings;
}

const Clock& CloudSocial::clock() const
{
    return m_environment.clock ? *m_environment.clock : Clock::system();
}

QString CloudSocial::workParent() const
{
    return m_environment.temporaryFolder.isEmpty() ? temporaryFolder() : m_environment.temporaryFolder;
}

// Reads the client's session and not the account, so it has an answer even before the account's
// own record of the user is loaded.
std::optional<QString> CloudSocial::signedInUser() const
{
    const std::optional<CloudSession>& session = m_client.stored();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

// While `me` is not loaded yet, the session's id stands in for it. With session "u1", the state
// change gives "u1", and when `me` arrives with "u1" nothing is cleared. A signed-out account
// gives none even if a session is still stored.
void CloudSocial::followAccount()
{
    std::optional<QString> user;
    if (m_account && m_account->state() != CloudAccount::State::signedOut)
        user = m_account->me() ? std::optional<QString>(m_account->me()->userId) : signedInUser();
    // Both signals also come without a change of user. Without this return, each of them would
    // empty the lists and drop the loads in flight.
    if (user == m_user)
        return;
    m_user = user;
    clearUser();
}

void CloudSocial::clearUser()
{
    // Loads still in flight belong to the previous user: none of them may write now.
    ++m_friendsTicket;
    ++m_codeTicket;
    ++m_visitsTicket;
    ++m_itemsTicket;
    ++m_ownedTicket;
    ++m_streetTicket;
    ++m_postcardsTicket;
    ++m_guestbookTicket;
    // The lists are emptied after the tickets are raised. A slot that starts a load on one of
    // these signals takes a newer ticket, which raising them afterwards would outdate. The
    // catalogue in m_items is not emptied.
    setFriends({});
    setIncoming({});
    setOutgoing({});
    setVisits({});
    setOwned({});
    setFriendCode({});
    setPostcards({});
    setStreet({});
    setGuestbook({});
    m_problem.set(std::nullopt);
    // The next user's first report goes out at once.
    m_lastReport.clear();
    m_lastReportAt = QDateTime();
}

// The ticket settles overlapping loads: if two take 4 and 5, the reply to 4 finds 5 as the newest
// and is dropped, whichever arrives first. The user is compared as well, because the client's
// session can change before followAccount has raised the tickets.
bool CloudSocial::stillFor(const std::optional<QString>& user, quint64 ticket, quint64 newest,
                           const std::shared_ptr<bool>& alive) const
{
    return *alive && ticket == newest && signedInUser() == user;
}

QCoro::Task<QByteArray> CloudSocial::postSigned(QString procedure, JSONValue::Object parameters)
{
    co_return co_await m_client.rpc(procedure, std::move(parameters), true);
}

void CloudSocial::applyFixtures(QString friendCode, std::vector<CloudFriend> friends, std::vector<CloudRequest> incoming,
                                std::vector<CloudVisit> visits, std::vector<CloudItem> items,
                                std::vector<CloudStreetHouse> street)
{
    // Going through the setters tells QML about each field that differs. Outgoing requests, owned
    // items, postcards and guestbook keep what they held. No ticket is raised, so a load already
    // in flight can still write over the fixtures.
    setStreet(std::move(street));
    setFriendCode(std::move(friendCode));
    setFriends(std::move(friends));
    setIncoming(std::move(incoming));
    setVisits(std::move(visits));
    setItems(std::move(items));
}

// ---- loads ----

QCoro::Task<> CloudSocial::refresh()
{
    if (!active())
        co_return;
    // All four are under way before the first is awaited.
    QCoro::Task<> code = loadFriendCode();
    QCoro::Task<> friends = loadFriends();
    QCoro::Task<> visits = loadVisits();
    QCoro::Task<> items = loadItems();
    // Waiting one by one costs no extra time, since the others go on meanwhile. The loads catch
    // failed requests themselves, so one failure does not keep the rest from being awaited. No
    // member is touched after the first wait, so no `alive` copy is needed.
    co_await std::move(code);
    co_await std::move(friends);
    co_await std::move(visits);
    co_await std::move(items);
}

QCoro::Task<> CloudSocial::loadFriendCode()
{
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    // User and ticket are taken before the wait: they must describe the moment of asking, not of
    // the answer. Raising the counter here also outdates an earlier load of the code, even if this
    // one then fails.
    const quint64 ticket = ++m_codeTicket;
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("my_friend_code"), {});
        // A reply that can't be decoded throws into the catch below, so the code held so far
        // stays.
        QString code = decodeCloudReply<QString>(bytes);
        if (stillFor(user, ticket, m_codeTicket, alive))
            setFriendCode(std::move(code));
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "my_friend_code:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudSocial::loadFriends()
{
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    const quint64 ticket = ++m_friendsTicket;
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("friends_list"), {});
        CloudFriendsList list = decodeCloudReply<CloudFriendsList>(bytes);
        if (!stillFor(user, ticket, m_friendsTicket, alive))
            co_return;
        // One reply carries the three lists, so one ticket covers them. Each setter signals on its
        // own: a slot on friendsChanged still sees the old requests, and someone just accepted can
        // be in both lists for a moment. relation() looks at the friends first and answers friend_
        // then.
        setFriends(std::move(list.friends));
        setIncoming(std::move(list.incoming));
        setOutgoing(std::move(list.outgoing));
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "friends_list:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudSocial::loadVisits()
{
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    const quint64 ticket = ++m_visitsTicket;
    QByteArray bytes;
    try {
        bytes = co_await postSigned(QStringLiteral("visits_to_me"), {});
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "visits_to_me:" << describeFailure(std::current_exception());
        // A failed call keeps the visits already held. That is why asking and decoding have
        // separate try blocks: a reply that arrives but can't be read empties the list instead.
        co_return;
    }
    // Checked before decoding, so that an outdated, unreadable reply can't empty the visits a
    // newer load has written.
    if (!stillFor(user, ticket, m_visitsTicket, alive))
        co_return;
    std::vector<CloudVisit> visits;
    try {
        visits = decodeCloudReply<std::vector<CloudVisit>>(bytes);
    } catch (...) {
        // A reply that is not a list of visits counts as no visits.
        qCWarning(lcSocial) << "visits_to_me:" << describeFailure(std::current_exception());
    }
    setVisits(std::move(visits));
}

QCoro::Task<> CloudSocial::loadItems()
{
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    // Taken before the first wait, so it stands for the person the whole run began for. The later
    // steps ask it whether they may still start.
    const PersonFlow flow = m_client.flow();
    // Each step stands alone: a failed one keeps its list and never stops the next; none is taken
    // once the person it began for has left.
    {
        const quint64 ticket = ++m_itemsTicket;
        try {
            const QByteArray bytes =
                co_await postSigned(QStringLiteral("items_catalog"), jsonObject(QStringLiteral("p_lang"), languageTag()));
            std::vector<CloudItem> items = decodeCloudReply<std::vector<CloudItem>>(bytes);
            if (stillFor(user, ticket, m_itemsTicket, alive))
                setItems(std::move(items));
        } catch (...) {
            if (*alive)
                qCDebug(lcSocial) << "items_catalog:" << describeFailure(std::current_exception());
        }
    }
    if (!*alive || !flow.open())
        co_return;
    {
        // Taken when this step starts, not at the top. clearUser may have raised the counter
        // during the first step, and this ticket would come after that; the flow check above and
        // the `user` noted at the start are what tie the step to its person.
        const quint64 ticket = ++m_ownedTicket;
        try {
            const QByteArray bytes =
                co_await postSigned(QStringLiteral("my_items"), jsonObject(QStringLiteral("p_lang"), languageTag()));
            std::vector<CloudItem> owned = decodeCloudReply<std::vector<CloudItem>>(bytes);
            if (stillFor(user, ticket, m_ownedTicket, alive))
                setOwned(std::move(owned));
        } catch (...) {
            if (*alive)
                qCDebug(lcSocial) << "my_items:" << describeFailure(std::current_exception());
        }
    }
    if (!*alive || !flow.open())
        co_return;
    try {
        // What the claim grants shows in `owned` at the next load.
        co_await postSigned(QStringLiteral("claim_founder_items"), {});
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "claim_founder_items:" << describeFailure(std::current_exception());
    }
}

// The year goes to the caller and is not stored, so it needs no ticket and no `alive` copy. None
// stands for both an inactive account and a failed or unreadable reply; m_problem is left as it
// was.
QCoro::Task<std::optional<CloudYear>> CloudSocial::loadYear()
{
    if (!active())
        co_return std::nullopt;
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("my_year"), jsonObject(QStringLiteral("p_since"), nullptr));
        co_return decodeCloudReply<CloudYear>(bytes);
    } catch (...) {
        qCDebug(lcSocial) << "my_year:" << describeFailure(std::current_exception());
    }
    co_return std::nullopt;
}

// ---- friendships ----

QCoro::Task<bool> CloudSocial::askFriendship(QString procedure, JSONValue::Object parameters, QString notFound)
{
    // Shared by sendRequest and requestFriend, which differ in procedure, parameter and the
    // sentence for an unknown person. True means the backend took the request; false leaves a
    // sentence in m_problem, unless the store has gone meanwhile.
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    m_problem.set(std::nullopt);
    try {
        co_await postSigned(procedure, std::move(parameters));
        // Stands inside the try, so whatever it throws is handled like a failed call: the answer
        // is false and the friends are not reloaded.
        flow.check();
    } catch (...) {
        if (!*alive)
            co_return false;
        const std::exception_ptr failure = std::current_exception();
        // The same code needs different words: a mistyped friend code in one case, an unavailable
        // account in the other. A failure without a server code gives none, which never equals the
        // text, so it goes to fail().
        if (serverCode(failure) == QLatin1String("user_not_found"))
            m_problem.set(notFound);
        else
            m_problem.fail(failure);
        co_return false;
    }
    if (!*alive)
        co_return false;
    // Awaited, so that the caller continues after the lists were asked for again. A failure of
    // this reload is only logged and does not turn the answer into false.
    co_await loadFriends();
    co_return true;
}

QCoro::Task<bool> CloudSocial::sendRequest(QString code)
{
    co_return co_await askFriendship(QStringLiteral("friend_request"), jsonObject(QStringLiteral("p_code"), code),
                                     tr("Nobody has that code. Check it and try again."));
}

QCoro::Task<bool> CloudSocial::requestFriend(QString userId)
{
    co_return co_await askFriendship(QStringLiteral("friend_request_user"), jsonObject(QStringLiteral("p_user"), userId),
                                     tr("That person's account is not available."));
}

// Carries out answering, removing and blocking. The arguments are taken by value because the
// coroutine goes on after its caller's variables may be gone. With reportFailure false, as respond
// passes it, a failure is logged and an older problem stays in place.
QCoro::Task<> CloudSocial::changeFriendship(QString procedure, QString userId, bool reportFailure, std::optional<bool> accept)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    if (reportFailure)
        m_problem.set(std::nullopt);
    JSONValue::Object parameters = jsonObject(QStringLiteral("p_user"), userId);
    // Tests whether an answer was given, not which one: declining sends p_accept as false, while
    // removing and blocking leave the parameter out.
    if (accept)
        parameters.emplace(QStringLiteral("p_accept"), *accept);
    try {
        co_await postSigned(procedure, std::move(parameters));
    } catch (...) {
        if (!*alive)
            co_return;
        qCDebug(lcSocial) << procedure << describeFailure(std::current_exception());
        if (reportFailure)
            m_problem.fail(std::current_exception());
    }
    if (!*alive || !flow.open())
        co_return;
    // Whatever happened, the lists show what the backend now holds.
    co_await loadFriends();
}

QCoro::Task<> CloudSocial::respond(CloudRequest request, bool accept)
{
    co_await changeFriendship(QStringLiteral("friend_respond"), request.userId, false, accept);
}

QCoro::Task<> CloudSocial::acceptRequest(QString userId)
{
    const auto it = std::find_if(m_incoming.begin(), m_incoming.end(),
                                 [&](const CloudRequest& request) { return request.userId == userId; });
    // The request may have gone with a reload since it was shown. Nothing is sent then, and no
    // problem is set.
    if (it == m_incoming.end())
        co_return;
    // respond takes its own copy of the request. That matters because its reload can replace
    // m_incoming, after which `it` would point at nothing valid.
    co_await respond(*it, true);
}

QCoro::Task<> CloudSocial::removeFriend(CloudFriend friend_)
{
    co_await changeFriendship(QStringLiteral("friend_remove"), friend_.userId, true);
}

QCoro::Task<> CloudSocial::block(CloudFriend friend_)
{
    co_await changeFriendship(QStringLiteral("block_user"), friend_.userId, true);
}

// The order decides when somebody is in more than one list: a friend counts as a friend even if a
// request is still listed, and the user's own request comes before the other person's. An id in
// none of the lists gives none.
CloudSocial::Relation CloudSocial::relation(const QString& userId) const
{
    const auto has = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.userId == userId; });
    };
    if (has(m_friends))
        return Relation::friend_;
    if (has(m_outgoing))
        return Relation::askedByMe;
    if (has(m_incoming))
        return Relation::asksMe;
    return Relation::none;
}

// ---- fields ----

#define SOCIAL_SETTER(Name, member, Type, signal)                                                                      \
    void CloudSocial::Name(Type value)                                                                                 \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = std::move(value);                                                                                     \
        emit signal();                                                                                                 \
    }

// An equal value is dropped without a signal, so a reload that brings the same list does not make
// QML rebuild its views, and clearing an empty list is silent. The member is written before the
// signal, so slots read the new value.
SOCIAL_SETTER(setFriends, m_friends, std::vector<CloudFriend>, friendsChanged)
SOCIAL_SETTER(setIncoming, m_incoming, std::vector<CloudRequest>, incomingChanged)
SOCIAL_SETTER(setOutgoing, m_outgoing, std::vector<CloudRequest>, outgoingChanged)
SOCIAL_SETTER(setVisits, m_visits, std::vector<CloudVisit>, visitsChanged)
SOCIAL_SETTER(setItems, m_items, std::vector<CloudItem>, itemsChanged)
SOCIAL_SETTER(setOwned, m_owned, std::vector<CloudItem>, ownedChanged)
SOCIAL_SETTER(setFriendCode, m_friendCode, QString, friendCodeChanged)
SOCIAL_SETTER(setPostcards, m_postcards, std::vector<CloudPostcard>, postcardsChanged)
SOCIAL_SETTER(setStreet, m_street, std::vector<CloudStreetHouse>, streetChanged)
SOCIAL_SETTER(setGuestbook, m_guestbook, std::vector<CloudGuest>, guestbookChanged)

#undef SOCIAL_SETTER

QVariantList CloudSocial::friendsForQml() const { return variants(m_friends); }
QVariantList CloudSocial::incomingForQml() const { return variants(m_incoming); }
QVariantList CloudSocial::outgoingForQml() const { return variants(m_outgoing); }
QVariantList CloudSocial::visitsForQml() const { return variants(m_visits); }
QVariantList CloudSocial::itemsForQml() const { return variants(m_items); }
QVariantList CloudSocial::ownedForQml() const { return variants(m_owned); }
QVariantList CloudSocial::postcardsForQml() const { return variants(m_postcards); }
QVariantList CloudSocial::streetForQml() const { return variants(m_street); }
QVariantList CloudSocial::guestbookForQml() const { return variants(m_guestbook); }

#include "moc_CloudSocial.cpp"
