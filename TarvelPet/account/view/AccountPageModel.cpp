/*
 * Carries out the account page's actions on the stores handed in through the setters. The
 * refreshes, sign-out, deletion and checkout start detached coroutines that take QPointers by
 * value, so they can outlive the page and notice when an object is gone. Two of them report back
 * to the model through a callback: a recheck lowers m_checking, and a checkout that lacks consent
 * raises m_packConsentAsked, which holds back further packs until m_packConsent is true.
 */
#include "account/view/AccountPageModel.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "backup/CloudBackup.h"
#include "platform/Settings.h"
#include "papers/SocialSample.h"
#include "ui/MainWindowOpener.h"

#include <algorithm>

namespace {

// The person the pages are for: the active account's user, or nobody.
QString pageUser(const CloudAccount* account)
{
    // A missing account, one that is not active and one without a loaded user all give the empty
    // string, so they compare as the same nobody.
    return account && account->state() == CloudAccount::State::active && account->me() ? account->me()->userId
                                                                                        : QString();
}

QCoro::Task<> refreshBoth(QPointer<AccountPageModel> model, QPointer<CloudAccount> account,
                          QPointer<CloudBackup> backup, bool join)
{
    // Read before the first co_await, because the account's user may be another by the time the
    // refresh returns. Without an account both readings are empty, so the backup is still
    // refreshed.
    const QString user = pageUser(account);
    if (account) {
        if (join)
            co_await account->refreshJoining();
        else
            co_await account->refresh();
    }
    // Someone else signed in meanwhile (the page's first round ran while nobody was): the page
    // turns to them and lists their saved pets in its own round, not twice.
    if (model && backup && pageUser(account) == user)
        co_await backup->refresh();
}

QCoro::Task<> recheckTask(QPointer<CloudAccount> account, std::function<void()> done)
{
    if (account)
        co_await account->refresh();
    // Runs without an account too; otherwise m_checking would stay true and block later rechecks.
    done();
}

// The sign-out, delete and checkout tasks run to their end even when the page goes meanwhile.
QCoro::Task<> signOutTask(QPointer<CloudAccount> account)
{
    if (account)
        co_await account->signOut();
}

QCoro::Task<> deleteTask(QPointer<CloudAccount> account)
{
    if (account)
        co_await account->deleteAccount();
}

// The offer and the callback are taken by value because the coroutine can still be waiting after
// buyPack has returned.
QCoro::Task<> checkoutTask(QPointer<AccountPageModel> model, QPointer<CloudAccount> account,
                           CloudCatalogOffer offer, bool consent, std::function<void()> asked)
{
    if (!account)
        co_return;
    const CloudAccount::Checkout result =
        co_await account->checkout(std::move(offer), std::nullopt, consent, QStringLiteral("purse"));
    // The callback holds a bare pointer to the model, so it may run only while the QPointer shows
    // the model still exists.
    if (model && result.outcome == CloudAccount::CheckoutOutcome::consentRequired)
        asked();
}

} // namespace

AccountPageModel::AccountPageModel(QObject* parent)
    : QObject(parent)
{
    connect(&SocialSample::shared(), &SocialSample::submissionsChanged, this, &AccountPageModel::deskCountChanged);
}

void AccountPageModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    // Without this the old account's state changes would still be announced after the swap. On the
    // first call nothing is connected and it does nothing.
    disconnect(m_stateConnection);
    m_account = account;
    if (account)
        m_stateConnection = connect(account, &CloudAccount::stateChanged, this, &AccountPageModel::accountStateChanged);
    emit storesChanged();
    // The state name is derived from the account, so swapping accounts can change it without any
    // stateChanged signal.
    emit accountStateChanged();
}

void AccountPageModel::setBackup(CloudBackup* backup)
{
    if (m_backup == backup)
        return;
    m_backup = backup;
    emit storesChanged();
}

void AccountPageModel::setShelf(Shelf* shelf)
{
    if (m_shelf == shelf)
        return;
    m_shelf = shelf;
    emit storesChanged();
}

int AccountPageModel::deskCount() const
{
    return inReview(SocialSample::shared().submissions());
}

QString AccountPageModel::accountState() const
{
    if (!m_account)
        return QStringLiteral("signedOut");
    switch (m_account->state()) {
    case CloudAccount::State::signedOut:
        return QStringLiteral("signedOut");
    case CloudAccount::State::pending:
        return QStringLiteral("pending");
    case CloudAccount::State::active:
        return QStringLiteral("active");
    case CloudAccount::State::suspended:
        return QStringLiteral("suspended");
    }
    return QStringLiteral("signedOut");
}

int AccountPageModel::inReview(const QList<Submission>& submissions)
{
    return int(std::count_if(submissions.begin(), submissions.end(), [](const Submission& s) {
        return s.status.state == SubmissionStatus::Case::inReview;
    }));
}

void AccountPageModel::appeared()
{
    startDetached(refreshBoth(this, m_account, m_backup, false));
}

void AccountPageModel::userChanged()
{
    // One round of calls for the sign-in and the page, not two.
    startDetached(refreshBoth(this, m_account, m_backup, true));
}

void AccountPageModel::recheck()
{
    if (m_checking)
        return;
    // Raised before the task starts, since without an account the task has nothing to wait for and
    // may lower the flag again before startDetached returns.
    m_checking = true;
    emit checkingChanged();
    QPointer<AccountPageModel> self(this);
    startDetached(recheckTask(m_account, [self] {
        if (self) {
            self->m_checking = false;
            emit self->checkingChanged();
        }
    }));
}

void AccountPageModel::signOut()
{
    startDetached(signOutTask(m_account));
}

void AccountPageModel::deleteAccount()
{
    startDetached(deleteTask(m_account));
}

void AccountPageModel::setPackConsent(bool consent)
{
    if (m_packConsent == consent)
        return;
    m_packConsent = consent;
    emit packConsentChanged();
}

// Unless the box is already ticked, the first attempt goes out with consent false. If the answer
// is consentRequired, m_packConsentAsked turns true and stays so, and calls return early until the
// box is ticked; the next purchase then carries consent true.
void AccountPageModel::buyPack(const QString& sku, qint64 priceUsdCents)
{
    // One purchase at a time: a pack bought while another waits would be paid twice.
    if (!m_account || m_account->purchaseUnderWay() || (m_packConsentAsked && !m_packConsent))
        return;
    CloudCatalogOffer offer;
    offer.sku = sku;
    offer.kind = QStringLiteral("coin_pack");
    offer.priceUsdCents = priceUsdCents;
    startDetached(checkoutTask(this, m_account, std::move(offer), m_packConsent, [this] {
        m_packConsentAsked = true;
        emit packConsentChanged();
        if (m_account)
            m_account->setCheckoutProblem(tr("Tick the box above to agree, then buy again."));
    }));
}

void AccountPageModel::openDesk()
{
    Settings::shared().setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::review));
}

QString AccountPageModel::packPrice(qint64 priceUsdCents)
{
    // 499 cents become "$4.99" and 500 become "$5.00".
    return QString::asprintf("$%.2f", double(priceUsdCents) / 100.0);
}

#include "moc_AccountPageModel.cpp"
