/*
 * Picks the AccountView that models start with and connects the app's own one to its sources. app
 * prefers a replacement and otherwise returns the composed instance. CloudAccountView passes the
 * account's signals on as changed, and uses the system clock, the sign-in gate and the settings
 * for the rest.
 */
#include "account/view/AccountView.h"

#include "base/Composed.h"
#include "cloud/AuthGate.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"

namespace {

// Not owned here: whoever sets it must put null back before destroying the view.
AccountView* replacement = nullptr;

} // namespace

AccountView& AccountView::app()
{
    if (replacement)
        return *replacement;
    return Composed<AccountView>::instance();
}

void AccountView::replaceApp(AccountView* view)
{
    replacement = view;
}

CloudAccountView::CloudAccountView(CloudAccount& account, QObject* parent) : AccountView(parent), m_account(account)
{
    // A CloudAccount signal left out of this list does not reach the views through changed.
    for (auto signal : {&CloudAccount::stateChanged, &CloudAccount::meChanged, &CloudAccount::catalogChanged,
                        &CloudAccount::problemChanged, &CloudAccount::noteChanged,
                        &CloudAccount::waitingForPaymentChanged, &CloudAccount::paymentDeadlineChanged,
                        &CloudAccount::unopenedCheckoutChanged, &CloudAccount::checkoutOriginChanged,
                        &CloudAccount::purchaseOpenChanged})
        connect(&m_account, signal, this, &AccountView::changed);
}

QDateTime CloudAccountView::now() const
{
    return Clock::system().now();
}

const Clock& CloudAccountView::clock() const
{
    return Clock::system();
}

void CloudAccountView::requireSignIn(const AuthPromptTexts& texts)
{
    AuthGate::shared().requireSignIn(texts, [] {});
}

void CloudAccountView::openAccountPage()
{
    Settings::shared().setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::account));
}

#include "moc_AccountView.cpp"
