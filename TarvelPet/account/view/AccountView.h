#pragma once

// What the plan, payment and making views read of the account store, and the few things they do
// to it, behind one small interface: the app's view (CloudAccountView) reads CloudAccount::shared()
// and announces each of its published changes as `changed`; view tests hand in their own with
// fields they set. The views never start a request. Main thread.

#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;

class AccountView : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

    virtual CloudAccount::State state() const = 0;
    virtual std::optional<QString> blocker() const = 0;
    virtual std::optional<CloudCatalog> catalog() const = 0;
    virtual std::optional<CloudMe> me() const = 0;
    virtual bool waitingForPayment() const = 0;
    virtual std::optional<QDateTime> paymentDeadline() const = 0;
    virtual std::optional<QString> note() const = 0;
    virtual std::optional<QString> problem() const = 0;
    // The time the views measure against (the wait's minutes, the founder offer's end).
    virtual QDateTime now() const = 0;
    virtual const Clock& clock() const = 0;

    // The checkout page no browser opened (CloudAccount::unopenedCheckout); none by default.
    virtual std::optional<QUrl> unopenedCheckout() const { return std::nullopt; }
    // The open purchase was begun before its person last left (CloudAccount::checkoutResumed).
    virtual bool checkoutResumed() const { return false; }
    // Why the open purchase still waits though another arrived (CloudAccount::checkoutWaitReason);
    // none by default.
    virtual std::optional<QString> checkoutWaitReason() const { return std::nullopt; }
    // Where the latest checkout was started (CloudAccount::checkoutOrigin); empty by default.
    virtual QString checkoutOrigin() const { return {}; }
    // The open checkout's page, awaited or unopened (CloudAccount::pendingCheckout); none by default.
    virtual std::optional<QUrl> pendingCheckout() const { return std::nullopt; }
    // A checkout is open (CloudAccount::purchaseOpen), and why no other purchase may begin
    // (CloudAccount::purchaseRefusal); none by default.
    virtual bool purchaseOpen() const { return false; }
    virtual std::optional<QString> purchaseRefusal() const { return std::nullopt; }
    // Whether the note / problem is the latest checkout's rather than another operation's; a view
    // that only knows of checkouts says yes.
    virtual bool noteOfCheckout() const { return true; }
    virtual bool problemOfCheckout() const { return true; }

    // Stops the payment wait (CloudAccount::checkoutCancelled).
    virtual void checkoutCancelled() = 0;
    // Hands the unopened checkout page to the browser again / copies its address.
    virtual void openCheckoutAgain() {}
    virtual void copyCheckoutAddress() {}
    // Hands the success sentence back once it has been shown.
    virtual void clearNote() = 0;
    // A view of `origin` shows on screen, or stopped showing (CloudAccount::setOriginShowing).
    virtual void setOriginShowing(const QString& origin, bool showing)
    {
        Q_UNUSED(origin);
        Q_UNUSED(showing);
    }
    // Asks the sign-in gate, with nothing to run afterwards.
    virtual void requireSignIn(const AuthPromptTexts& texts) = 0;
    // Switches the main window to the account page (the "page" setting).
    virtual void openAccountPage() = 0;

    // The view new models start with: the app's, over the shared stores (made as the composition
    // says, shell/compose/), unless another was put in its place (tests; none puts the app's back).
    static AccountView& app();
    static void replaceApp(AccountView* view);

signals:
    // Any published field changed.
    void changed();
};

// The app's view: CloudAccount::shared(), AuthGate::shared(), the system clock and the "page"
// setting.
class CloudAccountView final : public AccountView {
    Q_OBJECT
public:
    explicit CloudAccountView(CloudAccount& account, QObject* parent = nullptr);

    CloudAccount::State state() const override { return m_account.state(); }
    std::optional<QString> blocker() const override { return m_account.blocker(); }
    std::optional<CloudCatalog> catalog() const override { return m_account.catalog(); }
    std::optional<CloudMe> me() const override { return m_account.me(); }
    bool waitingForPayment() const override { return m_account.waitingForPayment(); }
    std::optional<QDateTime> paymentDeadline() const override { return m_account.paymentDeadline(); }
    std::optional<QString> note() const override { return m_account.note(); }
    std::optional<QString> problem() const override { return m_account.problem(); }
    std::optional<QUrl> unopenedCheckout() const override { return m_account.unopenedCheckout(); }
    bool checkoutResumed() const override { return m_account.checkoutResumed(); }
    std::optional<QString> checkoutWaitReason() const override { return m_account.checkoutWaitReason(); }
    QString checkoutOrigin() const override { return m_account.checkoutOrigin(); }
    std::optional<QUrl> pendingCheckout() const override { return m_account.pendingCheckout(); }
    bool purchaseOpen() const override { return m_account.purchaseOpen(); }
    std::optional<QString> purchaseRefusal() const override { return m_account.purchaseRefusal(); }
    bool noteOfCheckout() const override { return m_account.noteOfCheckout(); }
    bool problemOfCheckout() const override { return m_account.problemOfCheckout(); }
    QDateTime now() const override;
    const Clock& clock() const override;
    void checkoutCancelled() override { m_account.checkoutCancelled(); }
    void openCheckoutAgain() override { m_account.openCheckoutAgain(); }
    void copyCheckoutAddress() override { m_account.copyCheckoutAddress(); }
    void clearNote() override { m_account.setNote(std::nullopt); }
    void setOriginShowing(const QString& origin, bool showing) override { m_account.setOriginShowing(origin, showing); }
    void requireSignIn(const AuthPromptTexts& texts) override;
    void openAccountPage() override;

private:
    CloudAccount& m_account;
};
