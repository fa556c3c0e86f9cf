/*
 * Keeps a wallet history fresh and turns its raw values into display text. The model holds no
 * history lines itself: it asks the account to load them, either when the page calls appeared() or
 * when a changed user record shows different coins while the panel is showing. To detect that, it
 * remembers the last balance and held amount. The label, time stamp and amount functions keep no
 * state.
 */
#include "account/view/HistoryPanelModel.h"

#include "base/CloudAccountSupport.h"
#include "ui/Formats.h"

namespace {

// The account is held weakly, so one destroyed before the task begins simply means no load.
QCoro::Task<> loadHistoryTask(QPointer<CloudAccount> account)
{
    if (account)
        co_await account->loadHistory();
}

} // namespace

HistoryPanelModel::HistoryPanelModel(QObject* parent)
    : QObject(parent)
{
}

namespace {

// An empty result means the coins are unknown, which differs from a wallet holding zero.
std::optional<std::pair<qint64, qint64>> walletOf(const CloudAccount* account)
{
    if (!account || !account->me())
        return std::nullopt;
    return std::pair{account->me()->coins.balance, account->me()->coins.held};
}

} // namespace

void HistoryPanelModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    disconnect(m_meConnection);
    m_account = account;
    // The new account's own coins become the baseline, so its first meChanged isn't compared with
    // the previous account's wallet.
    m_coins = walletOf(account);
    if (account)
        m_meConnection = connect(account, &CloudAccount::meChanged, this, &HistoryPanelModel::meChanged);
    emit accountChanged();
}

void HistoryPanelModel::setShowing(bool showing)
{
    if (m_showing == showing)
        return;
    m_showing = showing;
    emit showingChanged();
}

void HistoryPanelModel::meChanged()
{
    const auto coins = walletOf(m_account);
    // Both values must be known: going from unknown to 100 coins is a first reading, not a
    // movement. Held coins count too, so (100, 0) to (100, 20) reloads although the balance is the
    // same.
    const bool moved = coins && m_coins && coins != m_coins;
    // Stored even while hidden, so a movement missed then doesn't trigger a load later; appeared()
    // covers it.
    m_coins = coins;
    if (moved && m_showing)
        appeared();
}

void HistoryPanelModel::appeared()
{
    startDetached(loadHistoryTask(m_account));
}

QString HistoryPanelModel::reasonLabel(const QString& reason)
{
    if (reason == u"purchase")
        return tr("Bought paw coins");
    if (reason == u"slot_exchange")
        return tr("Turned into a move slot");
    if (reason == u"refund" || reason == u"dispute")
        return tr("Payment returned");
    if (reason == u"invite_reward")
        return tr("Invitation reward");
    if (reason == u"generation_spend")
        return tr("Taught a pet");
    if (reason == u"creator_reward")
        return tr("Reward for something you made");
    if (reason == u"usage_reward")
        return tr("Reward for spending time with your pets");
    if (reason == u"event_reward")
        return tr("Event reward");
    if (reason == u"admin_adjust")
        return tr("Adjustment by TarvelPet");
    // The coins a new account starts with.
    if (reason == u"welcome_gift")
        return tr("Welcome gift");
    // The copy is needed because replace() changes the string in place.
    QStringList words = QString(reason).replace(u'_', u' ').split(u' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

QString HistoryPanelModel::stampText(const QDateTime& when, const QDateTime& now, const QLocale& locale,
                                     const QTimeZone& zone)
{
    if (!when.isValid())
        return QString();
    // Both years are taken in the display zone. 23:30 UTC on 31 December 2024 is already 2025 at
    // UTC+1, so there it shows no year when `now` is in 2025. An invalid `now` keeps the year.
    const bool thisYear = now.isValid() && when.toTimeZone(zone).date().year() == now.toTimeZone(zone).date().year();
    return Formats::date(when, thisYear ? Formats::monthDayTime : QStringLiteral("yMMMdjmm"), locale, zone);
}

QString HistoryPanelModel::stampText(const QDateTime& when) const
{
    return stampText(when, QDateTime::currentDateTime());
}

QString HistoryPanelModel::amountText(qint64 amount)
{
    // QString::number() writes the minus sign itself, so only positive amounts need a sign added.
    if (amount >= 1)
        return tr("+%1").arg(QString::number(amount));
    return QString::number(amount);
}

#include "moc_HistoryPanelModel.cpp"
