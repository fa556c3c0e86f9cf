// CloudAccount: the store, signing in and out, the refresh and its steps, the polling loops.

#include "cloud/CloudAccount.h"

#include "base/CloudAccountSupport.h"
#include "base/Composed.h"
#include "cloud/CloudClient.h"
#include "cloud/BroughtIn.h"
#include "cloud/CloudPet.h"
#include "world/PetMaker.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "base/OneShotTimer.h"
#include "platform/Clock.h"
#include "platform/DeviceIdentifier.h"
#include "platform/Settings.h"
#include "base/Preview.h"
#include "world/Shelf.h"

#include <QDesktopServices>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <QCoro/QCoroTimer>

Q_LOGGING_CATEGORY(lcAccount, "com.mivato.tarvel.pets")

using namespace TarvelKit;

namespace {

const QString pendingInviteKey = QString::fromLatin1("pendingInvite");
constexpr double accountPeriod = 900;
constexpr double statusPeriod = 120;
// How long after a shared refresh the app's becoming active asks for nothing.
constexpr qint64 activationQuietSeconds = 60;

class QtAccountTimer final : public CloudAccountTimer {
public:
    explicit QtAccountTimer(Qt::TimerType type) : m_timer(type) {}
    void start(double seconds, std::function<void()> fire) override
    {
        m_timer.start(int(std::max(0.0, seconds) * 1000.0), std::move(fire));
    }
    void stop() override { m_timer.stop(); }

private:
    OneShotTimer m_timer;
};

} // namespace

CloudAccount::CloudAccount(CloudClient& client, Settings& settings, const Clock& clock, Environment environment,
                           QObject* parent)
    : QObject(parent), m_client(client), m_settings(settings), m_clock(clock), m_environment(std::move(environment))
{
    // Any call the backend refused for the session signed in now ends that session.
    connect(&m_client, &CloudClient::sessionRefused, this, [this] {
        if (m_state == State::signedOut || m_signingOut != 0)
            return;
        sessionRefused();
        setState(State::signedOut);
    });
    // Whatever ended a person's session, what this computer holds for them goes with it.
    connect(&m_client, &CloudClient::personLeft, this, [this] { personLeft(); });
}

CloudAccount::~CloudAccount()
{
    *m_alive = false;
    if (m_watch)
        m_watch->cancelled = true;
}

CloudAccount& CloudAccount::shared()
{
    return Composed<CloudAccount>::instance();
}

CloudAccount* CloudAccount::create(QQmlEngine*, QJSEngine*)
{
    CloudAccount* account = &shared();
    QQmlEngine::setObjectOwnership(account, QQmlEngine::CppOwnership);
    return account;
}

bool CloudAccount::preview() const
{
    return m_environment.isPreview ? m_environment.isPreview() : isPreview();
}

void CloudAccount::capture(const QString& event, const QVariantMap& properties)
{
    if (m_environment.capture)
        m_environment.capture(event, properties);
}

std::unique_ptr<CloudAccountTimer> CloudAccount::makeTimer()
{
    if (m_environment.makeTimer)
        return m_environment.makeTimer();
    return CloudAccountTimer::make(Qt::VeryCoarseTimer);
}

// ---- start-up and activation ----

QCoro::Task<> CloudAccount::startUp()
{
    if (preview())
        co_return;
    auto alive = m_alive;
    const std::optional<CloudSession> session = co_await m_client.currentSession();
    if (!*alive)
        co_return;
    setEmail(session ? session->email : std::nullopt);
    if (!session)
        co_return;
    setState(State::pending);
    co_await joinedRefresh();
}

void CloudAccount::applicationActivated()
{
    if (m_state == State::signedOut)
        return;
    // The user may come back from paying on a page the app could not open: one look, now.
    if (m_checkoutUnopened) {
        startDetached(checkPurchase());
        return;
    }
    if (m_joinedRefreshEnded.isValid() && m_joinedRefreshEnded.secsTo(m_clock.now()) < activationQuietSeconds)
        return;
    startDetached(joinedRefresh());
}

QCoro::Task<> CloudAccount::joinedRefresh()
{
    if (std::shared_ptr<CloudFlight<bool>> running = m_joinedRefresh) {
        co_await running->wait();
        co_return;
    }
    auto flight = std::make_shared<CloudFlight<bool>>();
    m_joinedRefresh = flight;
    auto alive = m_alive;
    co_await refresh();
    if (*alive) {
        m_joinedRefresh.reset();
        m_joinedRefreshEnded = m_clock.now();
    }
    flight->finish();
}

// ---- the refresh ----

QCoro::Task<> CloudAccount::refresh()
{
    if (preview())
        co_return;
    auto alive = m_alive;
    auto flight = std::make_shared<CloudFlight<bool>>();
    m_runningRefresh = flight;
    m_refreshBeforeSession = flight;
    ++m_refreshesRunning;
    co_await runRefresh(flight);
    if (*alive)
        --m_refreshesRunning;
    if (*alive && m_runningRefresh == flight)
        m_runningRefresh.reset();
    if (*alive && m_refreshBeforeSession == flight)
        m_refreshBeforeSession.reset();
    flight->finish();
}

QCoro::Task<> CloudAccount::refreshJoining()
{
    if (std::shared_ptr<CloudFlight<bool>> running = m_runningRefresh) {
        co_await running->wait();
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> CloudAccount::runRefresh(std::shared_ptr<CloudFlight<bool>> flight)
{
    auto alive = m_alive;

    try {
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/catalog"), {}, std::nullopt);
        if (!*alive)
            co_return;
        CloudCatalog catalog = decodeCloudReply<CloudCatalog>(bytes);
        if (!m_catalog || !cloudEqual(*m_catalog, catalog)) {
            m_catalog = std::move(catalog);
            emit catalogChanged();
        }
    } catch (...) {
        if (!*alive)
            co_return;
        qCCritical(lcAccount, "catalog: %s", qPrintable(describeFailure(std::current_exception())));
    }

    std::optional<CloudSession> session;
    try {
        session = co_await m_client.currentSession();
    } catch (...) {
    }
    if (!*alive)
        co_return;
    // From here on this refresh is for the session it read: a sign-in after this point needs a
    // refresh of its own.
    if (m_refreshBeforeSession == flight)
        m_refreshBeforeSession.reset();
    if (!session) {
        // Gone without a sign-out here: the backend refused it to another call.
        if (m_state != State::signedOut && m_signingOut == 0)
            sessionRefused();
        setState(State::signedOut);
        co_return;
    }
    // Everything below belongs to this user. Once another session is signed in (or none is), the
    // refresh writes nothing more: it would bring a signed-out user back as active, or mix two
    // users' records.
    const QString user = session->userId;

    CloudMe me;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!stillFor(user, alive))
            co_return;
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/me"), {}, token);
        if (!stillFor(user, alive))
            co_return;
        me = decodeCloudReply<CloudMe>(bytes);
    } catch (const CloudError& error) {
        if (!*alive)
            co_return;
        if (error.kind() == CloudError::Kind::notSignedIn) {
            // The backend refused the session: nothing of this user stays on screen. (Unless
            // another user has signed in meanwhile: that user's fields stay.)
            const std::optional<CloudSession>& signedIn = m_client.stored();
            if (!signedIn || signedIn->userId == user) {
                if (m_state != State::signedOut && m_signingOut == 0)
                    sessionRefused();
                else if (m_signingOut != 0)
                    clearUser();
                // (Signed out already: the client's refusal of this very call said so.)
                setState(State::signedOut);
            }
        } else {
            qCCritical(lcAccount, "me: %s", qPrintable(error.describe()));
        }
        co_return;
    } catch (...) {
        if (!*alive)
            co_return;
        qCCritical(lcAccount, "me: %s", qPrintable(describeFailure(std::current_exception())));
        co_return;
    }

    // Another user than the one on screen: the previous user's records go first.
    if (m_me && m_me->userId != me.userId)
        clearUser();
    const QString userId = me.userId;
    const bool internal = me.admin.value_or(false);
    const QString status = me.status;
    setMe(std::move(me));
    if (m_environment.identify)
        m_environment.identify(userId, internal);

    if (status == QLatin1String("active"))
        setState(State::active);
    else if (status == QLatin1String("suspended"))
        setState(State::suspended);
    else
        setState(State::pending);
    if (m_state != State::active)
        co_return;
    // The person's purchase left open when they last left is theirs again before anything else.
    resumeKeptPurchase(user);

    co_await registerDevice(user);
    if (!stillFor(user, alive))
        co_return;
    co_await loadInvites(user);
    if (!stillFor(user, alive))
        co_return;
    co_await redeemPendingInvite(user);
    if (!stillFor(user, alive))
        co_return;
    co_await runHook(m_hooks.sendOffSoldPets);
    if (!stillFor(user, alive))
        co_return;
    const bool rightsRead = co_await loadRights(user);
    if (!stillFor(user, alive))
        co_return;
    const bool giftsRead = co_await loadGifts(user);
    if (!stillFor(user, alive))
        co_return;
    // A purchase brought back at sign-in measures what arrives from the plans and gifts as read
    // now, never from the empty store of a person just signed in.
    if (rightsRead && giftsRead && m_checkoutBaseline && !m_checkoutBaseline->fingerprint
        && m_checkoutBaseline->user == user)
        m_checkoutBaseline->fingerprint = purchaseFingerprint();
    settleArrivedPurchase();
    co_await loadAdoptables(user);
}

QCoro::Task<> CloudAccount::runHook(const CloudAccountStepsEnvironment::Step& step)
{
    if (!step)
        co_return;
    try {
        co_await step();
    } catch (...) {
        qCCritical(lcAccount, "%s", qPrintable(describeFailure(std::current_exception())));
    }
}

QCoro::Task<> CloudAccount::registerDevice(QString user)
{
    if (m_deviceRegistered || m_registering)
        co_return;
    const std::optional<QString> device =
        m_environment.deviceIdentifier ? m_environment.deviceIdentifier() : deviceIdentifier();
    if (!device)
        co_return;
    auto alive = m_alive;
    m_registering = true;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (stillFor(user, alive))
            co_await m_client.post(QString::fromLatin1("rest/v1/rpc/register_device"), jsonObject(QString::fromLatin1("p_device"), *device),
                                   token);
        // Registered for a user who has gone meanwhile: the next user's refresh registers again.
        if (stillFor(user, alive))
            m_deviceRegistered = true;
    } catch (...) {
    }
    if (*alive)
        m_registering = false;
}

QCoro::Task<> CloudAccount::loadInvites(QString user)
{
    auto alive = m_alive;
    QByteArray bytes;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!stillFor(user, alive))
            co_return;
        bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/my_invites"), {}, token);
    } catch (...) {
        co_return;
    }
    if (!stillFor(user, alive))
        co_return;
    try {
        setInvites(decodeCloudReply<CloudInvites>(bytes));
    } catch (...) {
        setInvites(std::nullopt);
    }
}

QCoro::Task<> CloudAccount::redeemPendingInvite(QString user)
{
    const QString code = m_settings.value(pendingInviteKey).toString();
    if (code.isEmpty() || !m_invites)
        co_return;
    if (!m_invites->canRedeem) {
        m_settings.remove(pendingInviteKey);
        co_return;
    }
    // One redeem of the saved code at a time: a second refresh arriving meanwhile would only be
    // told that the code was already entered.
    if (m_redeemingPending)
        co_return;
    auto alive = m_alive;
    m_redeemingPending = true;
    const std::optional<QString> failure = co_await redeemInvite(code);
    if (!*alive)
        co_return;
    m_redeemingPending = false;
    if (!stillFor(user, alive))
        co_return;
    if (failure)
        setProblem(failure);
    else
        setNote(tr("You joined with a friend's invite."));
}

QCoro::Task<std::optional<QString>> CloudAccount::redeemInvite(QString code)
{
    auto alive = m_alive;
    JSONValue::Object body = jsonObject(QString::fromLatin1("p_code"), code);
    const std::optional<QString> device =
        m_environment.deviceIdentifier ? m_environment.deviceIdentifier() : deviceIdentifier();
    if (device)
        body[QString::fromLatin1("p_device")] = *device;
    const PersonFlow flow = m_client.flow();
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!*alive || !flow.open())
            co_return std::nullopt;
        co_await m_client.post(QString::fromLatin1("rest/v1/rpc/redeem_invite"), std::move(body), token);
    } catch (const CloudError& error) {
        if (!*alive)
            co_return std::nullopt;
        if (error.kind() == CloudError::Kind::server && error.code() == QLatin1String("invite_window_closed")) {
            m_settings.remove(pendingInviteKey);
            co_return tr("A friend's code can be entered until you draw your first pet.");
        }
        if (error.kind() == CloudError::Kind::server && error.code() == QLatin1String("invite_already_redeemed")) {
            m_settings.remove(pendingInviteKey);
            co_return tr("You have already entered a friend's code.");
        }
        if (error.kind() == CloudError::Kind::invalidInvite)
            co_return tr("That code doesn't work. Check it with your friend.");
        co_return error.message();
    } catch (...) {
        co_return describeFailure(std::current_exception());
    }
    if (!*alive || !flow.open())
        co_return std::nullopt;
    m_settings.remove(pendingInviteKey);
    co_await refresh();
    if (*alive)
        capture(QString::fromLatin1("invite_redeemed"));
    co_return std::nullopt;
}

namespace {

// One element of "my_pets" as the account store reads it.
struct AccountPet {
    QString id;
    std::optional<CloudRights> rights;

    static AccountPet decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        return {r.required<QString>(QString::fromLatin1("id")), r.optional<CloudRights>(QString::fromLatin1("rights"))};
    }
};

} // namespace

QCoro::Task<bool> CloudAccount::loadRights(QString user)
{
    auto alive = m_alive;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!stillFor(user, alive))
            co_return false;
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/my_pets"), {}, token);
        if (!stillFor(user, alive))
            co_return false;
        std::map<QString, CloudRights> rights;
        QSet<QString> listed;
        // A pet named twice keeps its first entry.
        for (AccountPet& pet : decodeCloudReply<std::vector<AccountPet>>(bytes)) {
            listed.insert(pet.id);
            if (pet.rights)
                rights.emplace(pet.id, std::move(*pet.rights));
        }
        setRights(std::move(rights), std::move(listed));
        if (m_listedFor != user) {
            m_listedFor = user;
            emit rightsChanged();
        }
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> CloudAccount::loadGifts(QString user)
{
    auto alive = m_alive;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!stillFor(user, alive))
            co_return false;
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/my_gifts"), {}, token);
        if (!stillFor(user, alive))
            co_return false;
        setGifts(decodeCloudReply<std::vector<CloudGift>>(bytes));
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> CloudAccount::loadAdoptables()
{
    co_await loadAdoptables(std::nullopt);
}

QCoro::Task<> CloudAccount::loadAdoptables(std::optional<QString> user)
{
    auto alive = m_alive;
    try {
        const QByteArray bytes =
            co_await m_client.rpc(QString::fromLatin1("adoption_center"), {}, m_state == State::active);
        if (!*alive || (user && !stillFor(*user, alive)))
            co_return;
        setAdoptables(decodeCloudReply<std::vector<CloudAdoptable>>(bytes));
    } catch (...) {
    }
}

// ---- signing in and out ----

QCoro::Task<bool> CloudAccount::sendCode(QString email, bool createUser)
{
    co_return co_await mailCode(std::move(email), createUser) == CodeSent::sent;
}

QCoro::Task<CloudAccount::CodeSent> CloudAccount::mailCode(QString email, bool createUser)
{
    setProblem(std::nullopt);
    auto alive = m_alive;
    try {
        co_await m_client.sendCode(normalisedAddress(email), createUser);
        co_return CodeSent::sent;
    } catch (const CloudError& error) {
        if (*alive)
            failed(std::current_exception());
        co_return error.kind() == CloudError::Kind::noAccount ? CodeSent::noAccount : CodeSent::failed;
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return CodeSent::failed;
    }
}

QCoro::Task<bool> CloudAccount::verify(QString email, QString code)
{
    setProblem(std::nullopt);
    auto alive = m_alive;
    // A refresh that has not read the session yet either reads "nobody" before this sign-in stores
    // its session, and ends at once, or reads this one (also while the session is being saved).
    const std::shared_ptr<CloudFlight<bool>> unread = m_refreshBeforeSession;
    CloudSession session;
    try {
        session = co_await m_client.verify(normalisedAddress(email), codeDigits(code));
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return false;
    }
    if (!*alive)
        co_return true;
    setEmail(session.email);
    // Unless a refresh under way has read this user already (it may have got that far before this
    // resumes): its state stands, and going back to pending would leave "Preparing your account…"
    // on screen until the next refresh.
    if (!m_me || m_me->userId != session.userId)
        setState(State::pending);
    // A refresh that has not read the session yet (the account page's, begun as it appeared) reads
    // this one: the sign-in waits for it instead of asking everything a second time.
    if (unread && !unread->finished)
        co_await unread->wait();
    else if (std::shared_ptr<CloudFlight<bool>> running = m_refreshBeforeSession)
        co_await running->wait();
    else
        co_await refresh();
    if (!*alive)
        co_return true;
    capture(QString::fromLatin1("signed_in"));
    // What the account round brings the signed-in user comes at once, not a round later: the
    // friends' pets visiting now and the notices (the Messages badge). The sign-in is done
    // meanwhile.
    if (m_state == State::active && stillFor(session.userId, alive))
        startDetached(loadSignedIn(session.userId));
    co_return true;
}

QCoro::Task<> CloudAccount::loadSignedIn(QString user)
{
    auto alive = m_alive;
    for (const CloudAccountStepsEnvironment::Step* step : {&m_hooks.syncVisitors, &m_hooks.loadNotices}) {
        if (!stillFor(user, alive) || m_state != State::active)
            co_return;
        co_await runHook(*step);
    }
}

QCoro::Task<> CloudAccount::signOut()
{
    auto alive = m_alive;
    // A refresh that finds the session gone meanwhile is seeing this sign-out, not a refusal.
    ++m_signingOut;
    co_await m_client.signOut();
    if (!*alive)
        co_return;
    --m_signingOut;
    // Someone signed in while the session was being ended: the new user's fields stay.
    if (!*alive || m_client.stored())
        co_return;
    setState(State::signedOut);
    clearUser();
}

void CloudAccount::personLeft()
{
    // The device is registered anew for the next person, the analytics identity and the tool
    // service's token are theirs no more.
    m_deviceRegistered = false;
    if (m_environment.signedOut)
        m_environment.signedOut();
    startDetached(runHook(m_hooks.sendHostedCredentials));
}

QString CloudAccount::signedOutSentence()
{
    return tr("You were signed out. Sign in again.");
}

void CloudAccount::sessionRefused()
{
    const QString sentence = signedOutSentence();
    // The session ends here too, not only on screen: the client forgets it (the keychain item
    // goes), the calls still in flight for it end, and its token is never sent again.
    if (m_client.stored())
        startDetached(m_client.save(std::nullopt));
    clearUser();
    setProblem(sentence);
    emit sessionEnded(sentence);
}

bool CloudAccount::stillFor(const QString& user, const std::shared_ptr<bool>& alive) const
{
    const std::optional<CloudSession>& signedIn = m_client.stored();
    return *alive && signedIn && signedIn->userId == user;
}

void CloudAccount::clearUser()
{
    cancelWatch();
    // An open purchase stays kept for its person, and is shown to them again when they sign in.
    forgetCheckoutPage(true);
    // A purchase still starting belongs to the session that ends: its answer is dropped.
    if (m_passSerial != 0)
        endPurchaseStart(m_passSerial);
    setCheckoutOrigin(QString());
    setMe(std::nullopt);
    setEmail(std::nullopt);
    setInvites(std::nullopt);
    setHistory({});
    m_balanceBehind = false;
    setRights({});
    if (!m_listedFor.isEmpty()) {
        m_listedFor.clear();
        emit rightsChanged();
    }
    setGifts({});
    setAdoptables({});
    // The last person's sentences are not the next one's.
    setProblem(std::nullopt);
    setNote(std::nullopt);
}

void CloudAccount::refreshNow()
{
    startDetached(refresh());
}

void CloudAccount::signOutNow()
{
    startDetached(signOut());
}

// ---- queries ----

std::optional<QString> CloudAccount::blocker() const
{
    switch (m_state) {
    case State::signedOut:
        return tr("Sign in to your account.");
    case State::pending:
        return tr("Preparing your account…");
    case State::active:
        return std::nullopt;
    case State::suspended:
        return CloudError(CloudError::Kind::suspended).message();
    }
    return std::nullopt;
}

qint64 CloudAccount::vouchersAvailable() const
{
    return m_me && m_me->vouchers ? m_me->vouchers->available : 0;
}

std::optional<CloudRights> CloudAccount::rights(const ObjectPackage& package) const
{
    const std::optional<QString> id = cloudIdOfPackage(package);
    if (!id)
        return std::nullopt;
    const auto it = m_rights.find(*id);
    if (it == m_rights.end())
        return std::nullopt;
    return it->second;
}

// ---- the polling loops ----

void CloudAccount::startPolling()
{
    if (m_polling || preview() || !m_client.config().isOn())
        return;
    m_polling = true;
    m_accountTimer = makeTimer();
    m_statusTimer = makeTimer();
    m_statusDue = m_clock.now().addSecs(qint64(statusPeriod));
    m_statusTimer->start(statusPeriod, [this] { startDetached(runStatusRound()); });
    startDetached(runAccountRound());
}

QCoro::Task<> CloudAccount::runAccountRound()
{
    if (m_accountRoundRunning)
        co_return;
    auto alive = m_alive;
    m_accountRoundRunning = true;
    co_await joinedRefresh();
    if (*alive && m_state == State::active) {
        for (const CloudAccountStepsEnvironment::Step* step :
             {&m_hooks.syncVisitors, &m_hooks.removeWithdrawn, &m_hooks.loadNotices, &m_hooks.refreshSavedCopies}) {
            co_await runHook(*step);
            if (!*alive)
                co_return;
        }
    }
    if (!*alive)
        co_return;
    m_accountRoundRunning = false;
    m_accountDue = m_clock.now().addSecs(qint64(accountPeriod));
    m_accountTimer->start(accountPeriod, [this] { startDetached(runAccountRound()); });
}

QCoro::Task<> CloudAccount::runStatusRound()
{
    auto alive = m_alive;
    // The next round is due a full period from now, whatever this one takes.
    m_statusDue = m_clock.now().addSecs(qint64(statusPeriod));
    m_statusTimer->start(statusPeriod, [this] { startDetached(runStatusRound()); });
    co_await runHook(m_hooks.reportStatus);
    Q_UNUSED(alive);
}

void CloudAccount::systemWoke()
{
    if (!m_polling)
        return;
    const QDateTime now = m_clock.now();
    if (!m_accountRoundRunning && now >= m_accountDue) {
        m_accountTimer->stop();
        startDetached(runAccountRound());
    }
    if (now >= m_statusDue) {
        m_statusTimer->stop();
        startDetached(runStatusRound());
    }
}

// ---- fields ----

void CloudAccount::loadFixtures(Fixtures fixtures)
{
    setState(fixtures.state);
    setMe(std::move(fixtures.me));
    setEmail(std::move(fixtures.email));
    setInvites(std::move(fixtures.invites));
    if (!cloudEqual(m_catalog, fixtures.catalog)) {
        m_catalog = std::move(fixtures.catalog);
        emit catalogChanged();
    }
    setHistory(std::move(fixtures.history));
    setRights(std::move(fixtures.rights));
    setGifts(std::move(fixtures.gifts));
}

void CloudAccount::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void CloudAccount::setMe(std::optional<CloudMe> me)
{
    if (cloudEqual(m_me, me))
        return;
    m_me = std::move(me);
    emit meChanged();
}

void CloudAccount::setEmail(std::optional<QString> email)
{
    if (m_email == email)
        return;
    m_email = std::move(email);
    emit emailChanged();
}

void CloudAccount::setInvites(std::optional<CloudInvites> invites)
{
    if (cloudEqual(m_invites, invites))
        return;
    m_invites = std::move(invites);
    emit invitesChanged();
}

void CloudAccount::setHistory(std::vector<CloudEntry> history)
{
    if (cloudEqual(m_history, history))
        return;
    m_history = std::move(history);
    emit historyChanged();
}

void CloudAccount::setRights(std::map<QString, CloudRights> rights, QSet<QString> listed)
{
    // Every pet with rights is listed as the user's.
    for (const auto& [id, entry] : rights)
        listed.insert(id);
    const bool same = cloudEqual(m_rights, rights) && m_listedPets == listed;
    m_listedPets = std::move(listed);
    if (same)
        return;
    m_rights = std::move(rights);
    emit rightsChanged();
}

QString CloudAccount::person() const
{
    // Who is signed in is the session's to say: its user record may not have come yet (a failed
    // "me", a start without a connection), and the person is known all the same.
    if (const std::optional<CloudSession>& session = m_client.stored())
        return session->userId;
    return m_me ? m_me->userId : QString();
}

void CloudAccount::ruleRemovals(Shelf& shelf)
{
    shelf.hooks().mayRemove = [account = QPointer<CloudAccount>(this)](const ObjectPackage& package) {
        return account && account->ownsPackage(package);
    };
    // Records brought in before the person's list of pets came wait for it beside the shelf.
    if (BroughtInWaiting* waiting = BroughtInWaiting::of(shelf))
        waiting->follow(*this);
    else
        new BroughtInWaiting(*this, shelf);
    for (auto changed : {&CloudAccount::stateChanged, &CloudAccount::meChanged, &CloudAccount::rightsChanged})
        connect(this, changed, &shelf, &Shelf::removalRulesChanged);
    connect(&m_client, &CloudClient::sessionEnded, &shelf, &Shelf::removalRulesChanged);
}

OwnerRule CloudAccount::ownerRule() const
{
    return OwnerRule{m_client.config().isOn(), person(), petsListRead(), m_listedPets};
}

bool CloudAccount::ownsPet(const CloudPet& record) const
{
    return ownerRule().ownsPet(record);
}

bool CloudAccount::ownsPackage(const ObjectPackage& package) const
{
    return ownerRule().ownsPackage(package);
}

std::optional<bool> CloudAccount::ownership(const ObjectPackage& package) const
{
    return ownerRule().ownership(package);
}

bool CloudAccount::isAnotherAccounts(const ObjectPackage& package) const
{
    return !person().isEmpty() && ownership(package) == std::optional<bool>(false);
}

bool CloudAccount::petsListRead() const
{
    return !m_listedFor.isEmpty() && m_listedFor == person();
}

void CloudAccount::setGifts(std::vector<CloudGift> gifts)
{
    if (cloudEqual(m_gifts, gifts))
        return;
    m_gifts = std::move(gifts);
    emit giftsChanged();
}

void CloudAccount::setAdoptables(std::vector<CloudAdoptable> adoptables)
{
    if (cloudEqual(m_adoptables, adoptables))
        return;
    m_adoptables = std::move(adoptables);
    emit adoptablesChanged();
}

void CloudAccount::setProblem(std::optional<QString> problem)
{
    showProblem(std::move(problem), false);
}

void CloudAccount::setCheckoutProblem(QString problem)
{
    showProblem(std::move(problem), true);
}

QString CloudAccount::personState() const
{
    return QStringLiteral("state %1 user '%2' email '%3' problem '%4' note '%5' checkout %6 waiting %7 history %8 gifts %9 "
                          "pets %10 rights %11 adoptables %12")
        .arg(int(m_state))
        .arg(m_me ? m_me->userId : QString())
        .arg(m_email.value_or(QString()))
        .arg(m_problem.text())
        .arg(m_note.value_or(QString()))
        .arg(m_checkoutPage ? 1 : 0)
        .arg(m_waitingForPayment ? 1 : 0)
        .arg(m_history.size())
        .arg(m_gifts.size())
        .arg(m_listedPets.size())
        .arg(m_rights.size())
        .arg(m_adoptables.size());
}

void CloudAccount::failed(const std::exception_ptr& failure)
{
    if (std::optional<QString> sentence = StoreProblem::told(failure))
        setProblem(std::move(sentence));
}

void CloudAccount::showProblem(std::optional<QString> problem, bool ofCheckout)
{
    if (problem && problem->isEmpty())
        return;
    const bool retold = m_problemOfCheckout != ofCheckout;
    m_problemOfCheckout = ofCheckout;
    if (m_problem.sentence() != problem)
        m_problem.set(std::move(problem));
    else if (retold)
        emit problemChanged();
}

void CloudAccount::setNote(std::optional<QString> note)
{
    if (m_note == note && !m_noteOfCheckout)
        return;
    m_note = std::move(note);
    m_noteOfCheckout = false;
    emit noteChanged();
}

void CloudAccount::setCheckoutNote(QString note)
{
    if (m_note == note && m_noteOfCheckout)
        return;
    m_note = std::move(note);
    m_noteOfCheckout = true;
    emit noteChanged();
}

void CloudAccount::setCheckoutOrigin(QString origin)
{
    if (m_checkoutOrigin == origin)
        return;
    m_checkoutOrigin = std::move(origin);
    emit checkoutOriginChanged();
}

void CloudAccount::setWaiting(bool waiting, std::optional<QDateTime> deadline)
{
    if (m_waitingForPayment != waiting) {
        m_waitingForPayment = waiting;
        emit waitingForPaymentChanged();
        emit purchaseOpenChanged();
    }
    if (m_paymentDeadline != deadline) {
        m_paymentDeadline = std::move(deadline);
        emit paymentDeadlineChanged();
    }
}

QVariant CloudAccount::meForQml() const { return cloudVariant(m_me); }
QVariant CloudAccount::invitesForQml() const { return cloudVariant(m_invites); }
QVariant CloudAccount::catalogForQml() const { return cloudVariant(m_catalog); }
QVariantList CloudAccount::historyForQml() const { return cloudVariant(m_history); }
QVariantMap CloudAccount::rightsForQml() const { return cloudVariant(m_rights); }
QVariantList CloudAccount::giftsForQml() const { return cloudVariant(m_gifts); }
QVariantList CloudAccount::adoptablesForQml() const { return cloudVariant(m_adoptables); }

std::unique_ptr<CloudAccountTimer> CloudAccountTimer::make(Qt::TimerType type)
{
    return std::make_unique<QtAccountTimer>(type);
}

#include "moc_CloudAccount.cpp"
