/*
 * Backs an invitation page and its card for entering a friend's code. InvitePageModel derives its
 * texts, link, reward rungs and friend list from the account's current invites on each read, and
 * reaches the clipboard's companions, such as sharing, sign-in and event capture, through
 * replaceable functions in its Environment. Its own state is little more than a count of running
 * refreshes and a copied mark. EnterInviteModel holds what is typed, sends it to the account in a
 * detached coroutine, and numbers its rounds so that an answer meant for one user is never shown
 * to the next.
 */
#include "account/view/InvitePageModel.h"

#include "TextKit.h"
#include "account/view/AccountView.h"
#include "cloud/AuthPrompts.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudConfig.h"
#include "platform/Settings.h"
#include "base/Analytics.h"
#include "ui/Formats.h"
#include "ui/MainWindowOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace {

// `done` runs even when there is no account, because the caller has already counted this refresh
// as running and needs it counted down again.
QCoro::Task<> invitePageRefresh(QPointer<CloudAccount> account, std::function<void()> done)
{
    if (account)
        co_await account->refresh();
    done();
}

// `done` captures the model by bare pointer, so the weak pointer must be tested after the await,
// when the page may have been closed.
QCoro::Task<> enterInviteTask(QPointer<EnterInviteModel> model, QPointer<CloudAccount> account, QString code,
                              std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> problem;
    if (account)
        problem = co_await account->redeemInvite(code);
    if (model)
        done(problem);
}

void putOnClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

// One instance for the whole process, handed out by reference so that start-up code can fill it
// in. A model copies it when constructed, so functions set later don't reach models that already
// exist.
InvitePageModel::Environment& InvitePageModel::Environment::app()
{
    static Environment environment;
    return environment;
}

InvitePageModel::InvitePageModel(QObject* parent)
    : InvitePageModel(Environment::app(), parent)
{
}

InvitePageModel::InvitePageModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

void InvitePageModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_account = account;
    if (account) {
        // The state alone decides between signed out and the other bodies, while new invites
        // change the body and everything derived from them.
        m_connections << connect(account, &CloudAccount::stateChanged, this, &InvitePageModel::bodyChanged)
                      << connect(account, &CloudAccount::invitesChanged, this, [this] {
                             emit invitesChanged();
                             emit bodyChanged();
                         });
    }
    emit accountChanged();
    emit invitesChanged();
    emit bodyChanged();
}

// Invites already present win over a running refresh, so a reload leaves the page in place instead
// of flashing a loading view. "failed" isn't stored anywhere: it is what remains when there are no
// invites and no refresh is running.
QString InvitePageModel::body() const
{
    if (!m_account || m_account->state() != CloudAccount::State::active)
        return QStringLiteral("signedOut");
    if (m_account->invites())
        return QStringLiteral("ready");
    return m_refreshes > 0 ? QStringLiteral("loading") : QStringLiteral("failed");
}

void InvitePageModel::appeared()
{
    // Counted before the task starts, so that its matching decrease can't come first. Should the
    // page appear twice in quick succession, the count reaches 2 and the loading view lasts until
    // both refreshes have ended.
    setRefreshing(true);
    QPointer<InvitePageModel> self(this);
    startDetached(invitePageRefresh(m_account, [self] {
        if (self)
            self->setRefreshing(false);
    }));
}

// Lowering the mark lets the next copy send copiedChanged again; copyInvite() stays silent while
// it is set.
void InvitePageModel::forgetCopied()
{
    if (!m_copied)
        return;
    m_copied = false;
    emit copiedChanged();
}

void InvitePageModel::setRefreshing(bool refreshing)
{
    // The body depends on the count, so it is read before and after the change. Going from 1 to 2
    // refreshes, or refreshing with invites present, leaves it the same and sends no signal.
    const QString before = body();
    m_refreshes = std::max(0, m_refreshes + (refreshing ? 1 : -1));
    if (body() != before)
        emit bodyChanged();
}

QString InvitePageModel::headline(const CloudInvites& invites)
{
    const std::optional<CloudInvitesRung> next = invites.nextRung();
    if (!next)
        return tr("You've reached every reward. Thank you!");
    // The count is capped at the need, so the remainder can't be negative: a need of 5 with 2
    // friends leaves 3, and with 7 friends leaves 0.
    const qint64 left = next->need - std::min(invites.have(*next), next->need);
    const QString n = QString::number(std::max<qint64>(0, left));
    if (next->countsPaid())
        return tr("%1 more friends who buy a plan, and you get %2 free").arg(n, next->tierTitle());
    return tr("%1 more friends who draw their pet, and you get %2 free").arg(n, next->tierTitle());
}

QString InvitePageModel::headline() const
{
    return m_account && m_account->invites() ? headline(*m_account->invites()) : QString();
}

QString InvitePageModel::pillText(const CloudInvites& invites)
{
    const std::optional<CloudInvitesRung> next = invites.nextRung();
    if (!next)
        return QString();
    // Capped so the pill never shows more than the goal: 2 of 5 reads "2/5", and 6 of 5 would read
    // "5/5".
    const qint64 have = std::min(invites.have(*next), next->need);
    return tr("Invite friends \u00b7 %1/%2 to %3").arg(QString::number(have), QString::number(next->need), next->tierTitle());
}

QString InvitePageModel::pill() const
{
    if (!m_account || m_account->state() != CloudAccount::State::active || !m_account->invites())
        return QString();
    return pillText(*m_account->invites());
}

// An unknown reason gives the same empty text as no reason, and friends() then falls back to the
// joining date.
QString InvitePageModel::reasonText(const std::optional<QString>& reason)
{
    if (!reason)
        return QString();
    if (*reason == u"same_mac")
        return tr("Doesn't count: they joined on your computer.");
    if (*reason == u"mac_counted_before")
        return tr("Doesn't count: their computer was already counted for an invite.");
    if (*reason == u"device_unknown")
        return tr("Counts once they open TarvelPet on their computer.");
    return QString();
}

QUrl InvitePageModel::inviteLink(const QString& code, const QString& webDomain)
{
    // Without a web address there is no link to hand out ("https:///i/…" leads nowhere).
    if (webDomain.isEmpty() || code.isEmpty())
        return QUrl();
    // Strict parsing makes a malformed domain or code yield an invalid URL rather than a silently
    // corrected one; link() turns that into an empty URL.
    return QUrl(QStringLiteral("https://") + webDomain + QStringLiteral("/i/") + code, QUrl::StrictMode);
}

QString InvitePageModel::sharedText(const QUrl& link)
{
    return tr("I turned my cat into a little plush that lives on my desktop's dock. Make yours with my link, and our pets can visit each other:")
           + u'\n' + link.toString();
}

// Every failure ends in an empty URL, so callers need just one isEmpty() test: no invites, no
// code, no web domain, or an address that doesn't parse.
QUrl InvitePageModel::link() const
{
    if (!m_account || !m_account->invites() || !m_account->invites()->code)
        return QUrl();
    const QString domain = m_environment.webDomain ? m_environment.webDomain() : QString();
    const QUrl url = inviteLink(*m_account->invites()->code, domain);
    return url.isValid() ? url : QUrl();
}

QString InvitePageModel::linkText() const
{
    return link().toString().remove(QStringLiteral("https://"));
}

QString InvitePageModel::code() const
{
    if (!m_account || !m_account->invites())
        return QString();
    return m_account->invites()->code.value_or(QString());
}

// Returns the notice to show the user, or an empty string when nothing was copied. Only the link
// path sets the copied mark; the fallback that copies the bare code leaves it as it was.
QString InvitePageModel::copyInvite()
{
    const QUrl url = link();
    if (url.isEmpty()) {
        // No link to share: the code alone, which a friend types when they sign in.
        const QString own = code();
        if (own.isEmpty())
            return QString();
        putOnClipboard(own);
        if (m_environment.capture)
            m_environment.capture(QStringLiteral("invite_copied"), {});
        return tr("Code copied. A friend types it when they sign in.");
    }
    putOnClipboard(sharedText(url));
    if (!m_copied) {
        m_copied = true;
        emit copiedChanged();
    }
    if (m_environment.capture)
        m_environment.capture(QStringLiteral("invite_copied"), {});
    return tr("Copied. Paste it to a friend.");
}

void InvitePageModel::shareInvite(QPoint at)
{
    const QUrl url = link();
    // Unlike copyInvite(), sharing has no fallback to the bare code: without a link it does
    // nothing and captures no event.
    if (url.isEmpty())
        return;
    if (m_environment.capture)
        m_environment.capture(QStringLiteral("invite_shared"), {});
    if (m_environment.share)
        m_environment.share(SharePicker::Items{{}, sharedText(url)}, at);
}

QString InvitePageModel::copyGiftCode(const QString& code)
{
    putOnClipboard(code);
    return tr("Gift code copied. Enter it on any pet's plan page, or give it to a friend.");
}

void InvitePageModel::signIn()
{
    if (m_environment.requireSignIn)
        m_environment.requireSignIn();
}

void InvitePageModel::openInvitePage()
{
    if (m_environment.openInvitePage)
        m_environment.openInvitePage();
}

QString InvitePageModel::rungTarget(const CloudInvitesRung& rung)
{
    if (rung.countsPaid())
        return tr("%1 friends who bought a plan").arg(rung.need);
    return tr("%1 friends who drew their pet").arg(rung.need);
}

// The order of the tests matters. A rung with a gift code gets no status text, as the code travels
// in its own field of rungs(). A reached rung without one reads "Used", and the rest show their
// count, such as "2 of 5".
QString InvitePageModel::rungStatus(const CloudInvitesRung& rung, qint64 have)
{
    if (rung.giftCode)
        return QString();
    if (rung.reached)
        return tr("Used");
    return tr("%1 of %2").arg(have).arg(rung.need);
}

InvitePageModel::Progress InvitePageModel::progress(qint64 need, qint64 have, double width)
{
    Progress p;
    // Stops a division by zero. The negated comparison also turns away a width that isn't a
    // number, which `width <= 0` would let through.
    if (need <= 0 || !(width > 0))
        return p;
    // Extra friends fill the bar but never overflow it: 7 of 5 counts as 5.
    const qint64 full = std::clamp<qint64>(have, 0, need);
    // A need beyond the pixels there are is drawn as one bar, never as that many shapes.
    const double segment = (width - segmentGap * double(need - 1)) / double(need);
    // A need so large that the gaps alone exceed the width makes the segment negative, which also
    // ends up here.
    if (segment < narrowestSegment) {
        p.continuous = true;
        p.fraction = double(full) / double(need);
        return p;
    }
    p.segments = need;
    p.filled = full;
    p.segmentWidth = segment;
    return p;
}

QVariantList InvitePageModel::rungs() const
{
    QVariantList out;
    if (!m_account || !m_account->invites())
        return out;
    const CloudInvites& invites = *m_account->invites();
    // `have` goes out uncapped, so a rung can read "7 of 5", whereas progress() caps the count for
    // the drawing.
    for (const CloudInvitesRung& rung : invites.rungs) {
        const qint64 have = invites.have(rung);
        out.append(QVariantMap{{QStringLiteral("need"), rung.need},
                               {QStringLiteral("have"), have},
                               {QStringLiteral("title"), rung.tierTitle()},
                               {QStringLiteral("target"), rungTarget(rung)},
                               {QStringLiteral("status"), rungStatus(rung, have)},
                               {QStringLiteral("reached"), rung.reached},
                               {QStringLiteral("giftCode"), rung.giftCode.value_or(QString())},
                               {QStringLiteral("progressName"), tr("%1 of %2").arg(have).arg(rung.need)}});
    }
    return out;
}

QVariantList InvitePageModel::friends() const
{
    QVariantList out;
    if (!m_account || !m_account->invites())
        return out;
    const std::vector<CloudInvitesFriend>& all = m_account->invites()->friends;
    // The first friend's id is kept so that each row can tell whether it needs a divider above it;
    // the first row has none.
    const QString firstId = all.empty() ? QString() : all.front().id();
    for (const CloudInvitesFriend& f : all) {
        // A reason is looked up only for friends who don't count. If it has no known text, the row
        // shows the joining date without a warning, though `counts` is still false.
        const QString reason = f.counts ? QString() : reasonText(f.reason);
        out.append(QVariantMap{
            {QStringLiteral("id"), f.id()},
            {QStringLiteral("name"), f.name.isEmpty() ? tr("Somebody") : f.name},
            {QStringLiteral("detail"), reason.isEmpty() ? tr("Joined %1").arg(Formats::date(f.joinedAt, Formats::abbreviatedDate)) : reason},
            {QStringLiteral("warns"), !reason.isEmpty()},
            {QStringLiteral("counts"), f.counts},
            {QStringLiteral("drew"), f.drew},
            {QStringLiteral("paid"), f.paid},
            {QStringLiteral("divider"), f.id() != firstId}});
    }
    return out;
}

int InvitePageModel::maxRungsPerMonth() const
{
    // 0 stands for no invites loaded.
    return m_account && m_account->invites() ? int(m_account->invites()->maxRungsPerMonth) : 0;
}

QStringList InvitePageModel::rules(qint64 maxRungsPerMonth)
{
    return {tr("A friend joins with your link or code, before they draw their first pet."),
            tr("They count when they draw their own pet. The Standard and Max rewards count friends who also bought a plan."),
            tr("Each friend counts once, on their own computer. Accounts made on your computer, or on a computer already counted for an invite, don't count."),
            tr("Each reward is a gift code: use it on any of your pets, or give it away."),
            tr("Up to %1 rewards a month. A refunded plan stops counting.").arg(maxRungsPerMonth)};
}

QString InvitePageModel::joinedWith() const
{
    if (!m_account || !m_account->invites() || !m_account->invites()->invitedBy)
        return QString();
    return tr("You joined with %1's invite.").arg(TarvelKit::isolated(*m_account->invites()->invitedBy));
}

// The card stays visible after a code has been used, since `invitedBy` is then enough, even when
// redeeming is no longer possible.
bool InvitePageModel::showsEnter() const
{
    if (!m_account || !m_account->invites())
        return false;
    return m_account->invites()->canRedeem || m_account->invites()->invitedBy.has_value();
}

// ---- the enter-a-code card ----

EnterInviteModel::EnterInviteModel(QObject* parent)
    : QObject(parent)
{
}

void EnterInviteModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_account = account;
    if (account) {
        m_connections.append(connect(account, &CloudAccount::stateChanged, this, &EnterInviteModel::followAccount));
        m_connections.append(connect(account, &CloudAccount::meChanged, this, &EnterInviteModel::followAccount));
    }
    // Records whose account this is, so that followAccount() compares later signals with the right
    // user.
    m_user = accountUser();
    emit accountChanged();
}

// An empty id means nobody. The signed-out state is tested separately, so a user record still
// present at that point doesn't count as somebody.
QString EnterInviteModel::accountUser() const
{
    if (!m_account || m_account->state() == CloudAccount::State::signedOut || !m_account->me())
        return {};
    return m_account->me()->userId;
}

// Both account signals arrive here, and most of their changes don't concern the user, so the same
// id ends it early. When one user gives way to another or to nobody, everything they left behind
// is dropped: the pending answer, the problem text and the typed code.
void EnterInviteModel::followAccount()
{
    const QString user = accountUser();
    if (user == m_user)
        return;
    // Nobody to somebody (the account read at start, or signing in after signing out) leaves
    // nothing of anybody else's behind: what was typed stays.
    const bool someoneLeft = !m_user.isEmpty();
    m_user = user;
    if (!someoneLeft)
        return;
    // Makes the answer to a running redemption outdated. Since finish() won't run for it, the
    // working flag has to be cleared right here, or the card would stay busy.
    ++m_round;
    if (m_working) {
        m_working = false;
        emit workingChanged();
    }
    if (!m_problem.isEmpty()) {
        m_problem.clear();
        emit problemChanged();
    }
    // The field goes back to the linked code, not to empty: with "ABC" typed and "XYZ" linked, it
    // shows "XYZ" for the next user.
    if (m_code != m_linkedCode) {
        m_code = m_linkedCode;
        emit codeChanged();
    }
    emit canEnterChanged();
}

void EnterInviteModel::setLinkedCode(const QString& code)
{
    if (m_linkedCode == code)
        return;
    m_linkedCode = code;
    // A linked code fills an empty field only and never overwrites what somebody has typed.
    if (m_code.isEmpty())
        m_code = code;
    emit codeChanged();
    emit canEnterChanged();
}

void EnterInviteModel::setCode(const QString& code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit codeChanged();
    emit canEnterChanged();
}

namespace {

// Strips spaces and tabs at both ends and leaves those inside: " AB C" followed by a tab becomes
// "AB C". For blank input `from` meets `to` and the result is empty, which is how canEnter() and
// redeem() recognise it.
QString trimmedInviteCode(const QString& code)
{
    qsizetype from = 0;
    qsizetype to = code.size();
    while (from < to && (code[from] == u' ' || code[from] == u'\t'))
        ++from;
    while (to > from && (code[to - 1] == u' ' || code[to - 1] == u'\t'))
        --to;
    return code.mid(from, to - from);
}

} // namespace

bool EnterInviteModel::canEnter() const
{
    return !m_working && !trimmedInviteCode(m_code).isEmpty();
}

void EnterInviteModel::redeem()
{
    // The trimmed code is what gets sent; the field keeps the text as typed.
    const QString code = trimmedInviteCode(m_code);
    if (code.isEmpty() || m_working || !m_account)
        return;
    // Set before the task starts, so a second press returns above instead of sending the code
    // twice, and finish() is sure to clear the flag after it was set.
    m_working = true;
    emit workingChanged();
    emit canEnterChanged();
    if (!m_problem.isEmpty()) {
        m_problem.clear();
        emit problemChanged();
    }
    // An answer that comes after another user signed in is the previous user's: not shown.
    startDetached(enterInviteTask(this, m_account, code, [this, round = m_round](std::optional<QString> problem) {
        if (round == m_round)
            finish(problem);
    }));
}

void EnterInviteModel::finish(const std::optional<QString>& problem)
{
    // All fields are settled before the first signal, so a listener never sees the new problem
    // text with the old working flag. No problem means success, and `redeemed` comes last, when
    // the card is already idle.
    m_working = false;
    m_problem = problem.value_or(QString());
    emit workingChanged();
    emit canEnterChanged();
    emit problemChanged();
    if (!problem)
        emit redeemed();
}

#include "moc_InvitePageModel.cpp"
