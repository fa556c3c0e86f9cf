/*
 * Shows one view's share of the account's single checkout: the wait, the problem and the page's
 * address appear only where the checkout's origin equals this view's, and other views get the
 * elsewhere() text. Nearly everything is read from the account on demand; only the note is copied,
 * so it can be held for a set time. Changes of account, origin, visibility or the account itself
 * all pass through follow(), which announces the origin, runs the two timers and emits changed().
 */
#include "account/view/PurchaseStatusModel.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

PurchaseStatusModel::PurchaseStatusModel(QObject* parent) : QObject(parent)
{
    m_second.setInterval(1000);
    // The minutes left depend on the time now, which sends no signal of its own, so this tick
    // makes the view read them again.
    connect(&m_second, &QTimer::timeout, this, &PurchaseStatusModel::changed);
    m_noteHold.setSingleShot(true);
    connect(&m_noteHold, &QTimer::timeout, this, [this] {
        m_note.clear();
        emit changed();
        // The account's note must go too, or the next follow() would find it different from the
        // emptied copy and show it again.
        if (m_account)
            m_account->clearNote();
    });
    // Comes after the timers are set up, since it runs follow(), which may start them.
    setAccount(&AccountView::app());
}

PurchaseStatusModel::~PurchaseStatusModel()
{
    // Takes back what announce() told the account, which would otherwise still count this origin
    // as showing.
    if (m_announcedTo && !m_announced.isEmpty())
        m_announcedTo->setOriginShowing(m_announced, false);
}

void PurchaseStatusModel::announce()
{
    // An empty origin stands for nothing announced, as when the view is hidden or has no account.
    const QString showing = m_account && m_showing ? m_origin : QString();
    if (m_announcedTo == m_account && m_announced == showing)
        return;
    // The old pair is withdrawn with the account and origin it was announced with, before both are
    // overwritten.
    if (m_announcedTo && !m_announced.isEmpty())
        m_announcedTo->setOriginShowing(m_announced, false);
    m_announcedTo = m_account;
    m_announced = showing;
    if (m_announcedTo && !m_announced.isEmpty())
        m_announcedTo->setOriginShowing(m_announced, true);
}

qint64 PurchaseStatusModel::minutesLeft(double seconds)
{
    // Converting NaN, infinity or a value beyond the integer's range would be undefined, hence
    // this check and the clamp below.
    const double whole = std::isfinite(seconds) ? std::round(seconds) : 0;
    // Never less than 1: 0 to 59 s give 1, 60 s give 2, 125 s give 3, and a deadline already
    // passed gives 1.
    return qint64(std::clamp(whole, 0.0, 1e12)) / 60 + 1;
}

QString PurchaseStatusModel::waitText(const std::optional<QDateTime>& deadline, const QDateTime& now)
{
    if (!deadline || !deadline->isValid())
        return QCoreApplication::translate("PurchaseStatus", "Waiting for your payment to arrive…");
    const double seconds = double(now.msecsTo(*deadline)) / 1000;
    return QCoreApplication::translate("PurchaseStatus", "Waiting for your payment to arrive… about %1 min left")
        .arg(minutesLeft(seconds));
}

void PurchaseStatusModel::setAccount(AccountView* account)
{
    if (m_account == account)
        return;
    disconnect(m_watch);
    m_account = account;
    if (m_account)
        m_watch = connect(m_account, &AccountView::changed, this, &PurchaseStatusModel::follow);
    emit accountChanged();
    follow();
}

void PurchaseStatusModel::setNoteSeconds(double seconds)
{
    if (m_noteSeconds == seconds)
        return;
    // A hold already running keeps its old length; the new one counts from the next start.
    m_noteSeconds = seconds;
    emit noteSecondsChanged();
}

void PurchaseStatusModel::setOrigin(const QString& origin)
{
    if (m_origin == origin)
        return;
    m_origin = origin;
    emit originChanged();
    follow();
}

void PurchaseStatusModel::setAccountNotes(bool accountNotes)
{
    if (m_accountNotes == accountNotes)
        return;
    m_accountNotes = accountNotes;
    emit originChanged();
    follow();
}

bool PurchaseStatusModel::mine() const
{
    // The gate for the actions below as well: a view cannot stop waiting for, reopen or copy a
    // checkout begun at another origin.
    return m_account && m_account->checkoutOrigin() == m_origin;
}

bool PurchaseStatusModel::shown() const
{
    return waiting() || !m_note.isEmpty() || !problem().isEmpty() || !unopenedAddress().isEmpty()
           || !elsewhere().isEmpty();
}

bool PurchaseStatusModel::waiting() const
{
    return mine() && m_account->waitingForPayment();
}

QString PurchaseStatusModel::waitText() const
{
    if (!waiting())
        return {};
    return waitText(m_account->paymentDeadline(), m_account->now());
}

QString PurchaseStatusModel::problem() const
{
    // Another operation's failure is shown by its own view, and a checkout's only where it began.
    if (!m_account || !m_account->problemOfCheckout() || !mine())
        return {};
    return m_account->problem().value_or(QString());
}

QString PurchaseStatusModel::unopenedAddress() const
{
    const std::optional<QUrl> page = mine() ? m_account->unopenedCheckout() : std::nullopt;
    return page ? page->toString(QUrl::FullyEncoded) : QString();
}

bool PurchaseStatusModel::resumed() const
{
    // A non-empty address means mine() held, so the account is not null here; waitReason() relies
    // on the same.
    return !unopenedAddress().isEmpty() && m_account->checkoutResumed();
}

QString PurchaseStatusModel::waitAddress() const
{
    // A page no browser opened shows its address on its own line already.
    if (!unopenedAddress().isEmpty())
        return {};
    const std::optional<QUrl> page = waiting() ? m_account->pendingCheckout() : std::nullopt;
    return page ? page->toString(QUrl::FullyEncoded) : QString();
}

QString PurchaseStatusModel::waitReason() const
{
    // On the line of this view's open purchase only: while it is awaited or its page waits.
    if (!waiting() && unopenedAddress().isEmpty())
        return {};
    return m_account->checkoutWaitReason().value_or(QString());
}

QString PurchaseStatusModel::elsewhere() const
{
    if (!m_account || mine() || !m_account->purchaseOpen())
        return {};
    return m_account->purchaseRefusal().value_or(QString());
}

void PurchaseStatusModel::stopElsewhere()
{
    // Cancels another view's checkout, but only while this view shows the text about it.
    if (!elsewhere().isEmpty())
        m_account->checkoutCancelled();
}

void PurchaseStatusModel::stopWaiting()
{
    if (mine())
        m_account->checkoutCancelled();
}

void PurchaseStatusModel::openAgain()
{
    if (mine())
        m_account->openCheckoutAgain();
}

void PurchaseStatusModel::copyAddress()
{
    if (mine())
        m_account->copyCheckoutAddress();
}

void PurchaseStatusModel::setShowing(bool showing)
{
    if (m_showing == showing)
        return;
    m_showing = showing;
    emit showingChanged();
    // Hiding stops the hold but keeps the note; showing it again starts the full time anew.
    if (!m_showing)
        m_noteHold.stop();
    else if (!m_note.isEmpty())
        m_noteHold.start(int(std::clamp(m_noteSeconds, 0.0, 3600.0) * 1000));
    follow();
}

void PurchaseStatusModel::follow()
{
    announce();
    // Ticks only while a countdown is on screen. A running timer is left alone, as restarting it
    // at every change would put off its next tick.
    if (m_showing && waiting() && m_account->paymentDeadline()) {
        if (!m_second.isActive())
            m_second.start();
    } else {
        m_second.stop();
    }
    // A checkout's note belongs to the view where it began; any other note goes to views with
    // accountNotes set.
    const bool ours = m_account && (m_account->noteOfCheckout() ? mine() : m_accountNotes);
    const QString note = ours ? m_account->note().value_or(QString()) : QString();
    // The same note arriving again does not lengthen its hold. The clamp to 3600 s keeps the
    // milliseconds within an int: 4.5 s becomes 4500. A note that is no longer ours stays until
    // its time ends, as long as the account still holds the same text.
    if (!note.isEmpty() && note != m_note) {
        m_note = note;
        if (m_showing)
            m_noteHold.start(int(std::clamp(m_noteSeconds, 0.0, 3600.0) * 1000));
    } else if (note.isEmpty() && !m_note.isEmpty() && (!m_account || m_account->note() != m_note)) {
        // The store let the thanks go (a new purchase began, or another view's time ended it):
        // never beside the next purchase's lines.
        m_note.clear();
        m_noteHold.stop();
    }
    // Emitted even when the note and timers stay as they were, because the other getters read the
    // account directly and may have new answers.
    emit changed();
}

#include "moc_PurchaseStatusModel.cpp"
