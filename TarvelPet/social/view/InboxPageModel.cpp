/*
 * Builds the Messages page's body and rows from the notices in the market store, the friend lists
 * in the social store and the account's state. The model caches none of it: signals of those three
 * sources are passed on as changed, and QML then reads body and rows afresh. Loading and answering
 * go to the stores, whose own signals bring the result back to the page.
 */
#include "InboxPageModel.h"

#include "base/PersonScope.h"

#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudConfig.h"
#include "market/CloudMarket.h"
#include "social/CloudSocial.h"
#include "social/NoticeText.h"
#include "ui/Formats.h"

namespace {

InboxPageEnvironment inboxAppEnvironment()
{
    InboxPageEnvironment environment;
    // Without a backend nobody signs in, and the account is never made.
    if (CloudConfig::shared().isOn())
        environment.account = &CloudAccount::shared();
    return environment;
}

} // namespace

InboxPageModel::InboxPageModel(QObject* parent)
    : InboxPageModel(inboxAppEnvironment(), parent)
{
}

// Fills every unset service except the account, so the other methods use market, social, gate and
// now without a check. This must come before the connects, which need real senders.
InboxPageModel::InboxPageModel(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    if (!m_environment.market)
        m_environment.market = &CloudMarket::shared();
    if (!m_environment.social)
        m_environment.social = &CloudSocial::shared();
    if (!m_environment.gate)
        m_environment.gate = &AuthGate::shared();
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    connect(m_environment.market, &CloudMarket::noticesChanged, this, &InboxPageModel::changed);
    // Rows draw avatars and pending requests from these lists, so a change in one of them alters
    // rows even when the notices stay the same.
    for (auto signal : {&CloudSocial::friendsChanged, &CloudSocial::incomingChanged, &CloudSocial::outgoingChanged})
        connect(m_environment.social, signal, this, &InboxPageModel::changed);
    if (m_environment.account)
        connect(m_environment.account, &CloudAccount::stateChanged, this, &InboxPageModel::changed);
}

// A null account counts as signed out, so body() and rows() need no check of their own.
bool InboxPageModel::active() const
{
    return m_environment.account && m_environment.account->state() == CloudAccount::State::active;
}

QString InboxPageModel::body() const
{
    if (!active())
        return QStringLiteral("signedOut");
    return m_environment.market->notices().empty() ? QStringLiteral("empty") : QStringLiteral("notices");
}

// No notice is skipped, so a row's position equals its position in the market's list. answer()
// relies on this; filtering or sorting here would make it answer the wrong request.
QVariantList InboxPageModel::rows() const
{
    QVariantList out;
    if (!active())
        return out;
    const std::vector<CloudNotice>& notices = m_environment.market->notices();
    const CloudSocial& social = *m_environment.social;
    // One time for the whole list keeps the relative dates consistent with each other.
    const QDateTime now = m_environment.now();
    for (const CloudNotice& notice : notices) {
        const std::optional<QString> user = notice.string(QStringLiteral("user"));
        // Prefers "by", then "name", then an empty text.
        const QString avatarName = notice.string(QStringLiteral("by"))
                                       .value_or(notice.string(QStringLiteral("name")).value_or(QString()));
        const std::optional<QString> avatar =
            NoticeText::actorAvatar(notice, social.friends(), social.incoming(), social.outgoing());
        // The separator belongs above every row but the first. An avatar needs both a person kind
        // and a user id. The pending flag follows the incoming requests, so it clears once the
        // request leaves that list.
        out.push_back(QVariantMap{
            {QStringLiteral("id"), notice.id},
            {QStringLiteral("symbol"), NoticeText::symbol(notice)},
            {QStringLiteral("text"), NoticeText::text(notice)},
            {QStringLiteral("when"), Formats::relativeDate(notice.createdAt, now)},
            {QStringLiteral("separated"), notice.id != notices.front().id},
            {QStringLiteral("showsAvatar"), NoticeText::isPersonKind(notice.kind) && user.has_value()},
            {QStringLiteral("avatarName"), avatarName},
            {QStringLiteral("avatar"), avatar.value_or(QString())},
            {QStringLiteral("userId"), user.value_or(QString())},
            {QStringLiteral("pending"), NoticeText::pendingRequest(notice, social.incoming()).has_value()},
        });
    }
    return out;
}

// Each appearance starts a new round; one that is still running is neither awaited nor cancelled.
void InboxPageModel::appeared()
{
    startDetached(load());
}

QCoro::Task<> InboxPageModel::load()
{
    // The model may be destroyed while the coroutine is suspended, so after an await nothing of it
    // may be touched before this pointer is checked.
    QPointer<InboxPageModel> self(this);
    CloudMarket* market = m_environment.market;
    CloudSocial* social = m_environment.social;
    // The round is the person's who opened the page: their notices are never marked read for
    // the next one.
    const PersonScope::Token person = PersonScope::shared().token();
    co_await market->loadNotices();
    if (!self || !person.open())
        co_return;
    co_await social->refresh();
    // Checked again because page or person may have changed during the refresh too. After the last
    // await nothing is used, so no check follows it.
    if (!self || !person.open())
        co_return;
    if (market->unread() > 0)
        co_await market->markNoticesRead();
}

// The request is looked up anew at the moment of the click: an index the list no longer has, or a
// notice whose request is already gone, does nothing.
void InboxPageModel::answer(int index, bool accept)
{
    const std::vector<CloudNotice>& notices = m_environment.market->notices();
    if (index < 0 || size_t(index) >= notices.size())
        return;
    const std::optional<CloudRequest> request =
        NoticeText::pendingRequest(notices[size_t(index)], m_environment.social->incoming());
    if (request)
        startDetached(m_environment.social->respond(*request, accept));
}

void InboxPageModel::signIn()
{
    // Nothing has to resume after signing in, hence the empty callback; the account's stateChanged
    // brings the page up to date.
    m_environment.gate->requireSignIn(AuthPrompts::messages(), [] {});
}

#include "moc_InboxPageModel.cpp"
