/*
 * Drives a two-step sign-in form: a code is mailed to an address, then checked, each through a
 * coroutine that awaits the account store. m_sent selects the step, and with it the texts and the
 * button's condition; m_working keeps a second request from starting until the first has answered.
 * Setters emit only on a real change, and the constructor chains those signals to the ones that
 * refresh derived properties.
 */
#include "cloud/view/AuthPanelModel.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "base/Preview.h"

AuthPanelModel::AuthPanelModel(QObject* parent) : QObject(parent)
{
    // primaryEnabled is computed from these four values, so a change in one must notify it; a
    // further input has to join the list, or QML bindings keep a stale result.
    for (auto signal : {&AuthPanelModel::emailChanged, &AuthPanelModel::codeChanged, &AuthPanelModel::sentChanged,
                        &AuthPanelModel::workingChanged})
        connect(this, signal, this, &AuthPanelModel::stepStateChanged);
    connect(this, &AuthPanelModel::sentChanged, this, &AuthPanelModel::textsChanged);
    connect(this, &AuthPanelModel::modeChanged, this, &AuthPanelModel::textsChanged);
}

CloudAccount* AuthPanelModel::account() const
{
    // The QPointer becomes null when the set store is destroyed, and the shared one then takes
    // over.
    return m_account ? m_account.data() : &CloudAccount::shared();
}

void AuthPanelModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    m_account = account;
    emit accountChanged();
}

void AuthPanelModel::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit textsChanged();
}

void AuthPanelModel::setMessage(const QString& message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit textsChanged();
}

void AuthPanelModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The offer and the store's problem go before modeChanged, so its listeners find neither left
    // over from the old mode.
    setOffersCreate(false);
    account()->clearProblem();
    emit modeChanged();
}

void AuthPanelModel::setEmail(const QString& email)
{
    if (m_email == email)
        return;
    m_email = email;
    // The offer was for the address it was made for.
    setOffersCreate(false);
    emit emailChanged();
    // Only the second step's explanation quotes the address.
    if (m_sent)
        emit textsChanged();
}

void AuthPanelModel::setCode(const QString& code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit codeChanged();
}

void AuthPanelModel::setSent(bool sent)
{
    if (m_sent == sent)
        return;
    m_sent = sent;
    emit sentChanged();
}

void AuthPanelModel::setOffersCreate(bool offers)
{
    if (m_offersCreate == offers)
        return;
    m_offersCreate = offers;
    emit offersCreateChanged();
}

void AuthPanelModel::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    emit workingChanged();
}

QString AuthPanelModel::modeTitle(Mode mode)
{
    return mode == Mode::CreateAccount ? tr("Create Account") : tr("Sign In");
}

QString AuthPanelModel::headline() const
{
    if (m_sent)
        return tr("Verify Email");
    if (!m_title.isEmpty())
        return m_title;
    return m_mode == Mode::CreateAccount ? tr("Create Account") : tr("Sign in to TarvelPet");
}

QString AuthPanelModel::explanation() const
{
    if (m_sent)
        return tr("We mailed a six-digit code to ") + m_email + tr(". It is good for an hour.");
    if (!m_message.isEmpty())
        return m_message;
    return tr("Your pets, your paw coins and your invitations live in your account. Making a new pet needs one.");
}

QString AuthPanelModel::primaryLabel() const
{
    return m_sent ? modeTitle(m_mode) : tr("Send Code");
}

bool AuthPanelModel::canSend() const
{
    return m_email.contains(u'@') && m_email.contains(u'.');
}

bool AuthPanelModel::canVerify() const
{
    return isSixDigitCode(m_code);
}

bool AuthPanelModel::primaryEnabled() const
{
    return !m_working && (m_sent ? canVerify() : canSend());
}

void AuthPanelModel::primary()
{
    if (m_sent)
        verify();
    else
        send();
}

namespace {

// The strings are taken by value so that the coroutine owns them across co_await. The QPointer is
// tested afterwards because done captures the bare model, which may be gone by then.
QCoro::Task<> sendTask(QPointer<AuthPanelModel> model, CloudAccount* account, QString address, bool createUser,
                       std::function<void(CloudAccount::CodeSent)> done)
{
    const CloudAccount::CodeSent outcome = co_await account->mailCode(address, createUser);
    if (model)
        done(outcome);
}

QCoro::Task<> verifyTask(QPointer<AuthPanelModel> model, CloudAccount* account, QString address, QString code,
                         std::function<void(bool)> done)
{
    const bool ok = co_await account->verify(address, code);
    if (model)
        done(ok);
}

} // namespace

void AuthPanelModel::send()
{
    if (m_working || !canSend())
        return;
    // Written back because verify() passes m_email on: the code is then checked against the same
    // address it was mailed to.
    setEmail(normalisedAddress(m_email));
    setOffersCreate(false);
    setWorking(true);
    // Captured by value, so the answer is judged by the mode the request was sent in, even if the
    // mode changes meanwhile.
    const bool create = m_mode == Mode::CreateAccount;
    startDetached(sendTask(this, account(), m_email, create, [this, create](CloudAccount::CodeSent outcome) {
        // On a resend m_sent is already true, so a failure leaves the panel on the code step.
        if (outcome == CloudAccount::CodeSent::sent)
            setSent(true);
        setOffersCreate(outcome == CloudAccount::CodeSent::noAccount && !create);
        setWorking(false);
    }));
}

void AuthPanelModel::verify()
{
    if (m_working || !canVerify())
        return;
    setWorking(true);
    startDetached(verifyTask(this, account(), m_email, m_code, [this](bool ok) {
        // Cleared first, so a handler of succeeded finds the model idle; nothing here uses the
        // model after the emit.
        setWorking(false);
        if (ok)
            emit succeeded();
    }));
}

void AuthPanelModel::useAnotherAddress()
{
    setSent(false);
    setCode(QString());
    account()->clearProblem();
}

void AuthPanelModel::createAccountInstead()
{
    // The sentence that made the offer goes with it (setMode clears the store's problem).
    setMode(Mode::CreateAccount);
}

void AuthPanelModel::start()
{
    if (isPreview() && previewRoute() == QString::fromLatin1("code"))
        showSample();
}

void AuthPanelModel::showSample()
{
    setEmail(QString::fromLatin1("you@example.com"));
    // Sets the step directly, so no mail is requested.
    setSent(true);
}

#include "moc_AuthPanelModel.cpp"
