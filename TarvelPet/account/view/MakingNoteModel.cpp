/*
 * Works out the note's title, detail and button afresh on each property read, with texts() as a
 * pure function of the account's values. Nothing is cached, so the account's change signal is
 * simply passed on and the getters answer anew. The constructor attaches the app's account view;
 * setAccount() moves the watch to another.
 */
#include "account/view/MakingNoteModel.h"

MakingNoteModel::MakingNoteModel(QObject* parent) : QObject(parent)
{
    setAccount(&AccountView::app());
}

MakingNoteTexts MakingNoteModel::texts(CloudAccount::State state, const std::optional<QString>& blocker,
                                       std::optional<qint64> looksPerDay, const std::optional<CloudMe>& me)
{
    using State = CloudAccount::State;
    const QString why = blocker.value_or(QString());
    switch (state) {
    case State::signedOut:
        return {tr("Sign in to make your pet"), why, tr("Sign In")};
    case State::pending:
        return {tr("Preparing your account…"), why, tr("Open Account")};
    case State::suspended:
        return {tr("This account is paused"), why, tr("Open Account")};
    case State::active:
        // Leaves the switch for the free-looks texts below; a state without a case of its own
        // would get them too.
        break;
    }
    const qint64 limit = looksPerDay.value_or(defaultLooksPerDay);
    const std::optional<qint64> today = me ? me->looksToday : std::nullopt;
    // An unknown count leaves the decision to the limit: with a limit of 5, a count of 4 or none
    // can draw and 5 cannot; a limit of 0 never can.
    const bool canDraw = today ? *today < limit : limit > 0;
    const QString detail =
        canDraw ? tr("Drawing its look is free, up to %1 a day. Afterwards you choose a plan for its moves.").arg(limit)
                : tr("You've drawn %1 looks today, the most for one day. More tomorrow.").arg(limit);
    return {tr("Its look is free"), detail, std::nullopt};
}

void MakingNoteModel::setAccount(AccountView* account)
{
    if (m_account == account)
        return;
    disconnect(m_watch);
    m_account = account;
    if (m_account)
        m_watch = connect(m_account, &AccountView::changed, this, &MakingNoteModel::changed);
    emit accountChanged();
    emit changed();
}

MakingNoteTexts MakingNoteModel::current() const
{
    // Without an account all texts are empty, so there is no button either.
    if (!m_account)
        return {};
    const auto catalog = m_account->catalog();
    return texts(m_account->state(), m_account->blocker(), catalog ? catalog->looksPerDay : std::nullopt,
                 m_account->me());
}

void MakingNoteModel::press()
{
    if (!m_account)
        return;
    if (m_account->state() == CloudAccount::State::signedOut) {
        m_account->requireSignIn(AuthPrompts::makePet());
        return;
    }
    m_account->openAccountPage();
}

#include "moc_MakingNoteModel.cpp"
