// CloudAccount: checkout, the payment watch, account deletion.

#include "cloud/CloudAccount.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "platform/Clock.h"

#include <WebLink.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <QCoro/QCoroTimer>

using namespace TarvelKit;

namespace {

constexpr double watchPeriod = 4;
constexpr double watchLimit = 180;

// The reply of the "checkout" function.
struct CheckoutReply {
    QString url;
    static CheckoutReply decode(const JSONDecoder& d) { return {CloudReader(d).required<QString>(QString::fromLatin1("url"))}; }
};

JSONValue::Object checkoutBody(const QString& sku, bool consent)
{
    return {{QStringLiteral("sku"), sku}, {QStringLiteral("consent"), consent}};
}

QVariantMap skuProperty(const CloudCatalogOffer& offer)
{
    return {{QStringLiteral("sku"), CloudAccount::checkoutLabel(offer)}};
}

bool isServer(const CloudError& error, const char* code)
{
    return error.kind() == CloudError::Kind::server && error.code() == QLatin1String(code);
}

QString checkoutProblem(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        if (isServer(error, "tier_already_owned"))
            return CloudAccount::tr("This pet already has that plan.");
        if (isServer(error, "upgrade_not_applicable"))
            return CloudAccount::tr("That upgrade doesn't fit this pet's plan.");
        if (isServer(error, "adopted_pet"))
            return CloudAccount::tr("An adopted pet already knows every move.");
        if (isServer(error, "unknown_sku"))
            return CloudAccount::tr("That isn't on sale right now.");
        return error.message();
    } catch (...) {
        return describeFailure(std::current_exception());
    }
}

// Hands an address to the user's browser. Through xdg-open when it is on the PATH: it ends with a
// failure status when no browser took the address ("no method available", "action failed"), and
// `failed` runs then; a browser that stays in front of it (xdg-open waits for some) leaves it
// running, which counts as taken. Without xdg-open, Qt's desktop services, whose answer is all
// there is to learn. False when the address could not be handed over at all. The address is one
// argument of a program run without a shell.
bool openInBrowser(const QUrl& url, QObject* context, std::function<void()> failed)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);
    auto* process = new QProcess(context);
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            failed();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        failed();
    });
    process->start();
    return true;
}

} // namespace

QString CloudAccount::checkoutLabel(const CloudCatalogOffer& offer)
{
    if (offer.kind == QLatin1String("tier"))
        return QString::fromLatin1("tier:") + offer.tier.value_or(QString());
    if (offer.kind == QLatin1String("tier_upgrade"))
        return QString::fromLatin1("upgrade:") + offer.to.value_or(QString());
    if (offer.kind == QLatin1String("gift"))
        return QString::fromLatin1("gift:") + offer.tier.value_or(QString());
    if (offer.kind == QLatin1String("coin_pack"))
        return QString::fromLatin1("coins:") + offer.sku;
    return offer.sku;
}

QString CloudAccount::purchaseFingerprint() const
{
    // `m_rights` is ordered by pet id already.
    QStringList pairs;
    for (const auto& [id, rights] : m_rights)
        pairs.append(QString::fromLatin1("(\"%1\", \"%2\")").arg(id, rights.tier.value_or(QString())));
    return QLatin1Char('[') + pairs.join(QString::fromLatin1(", ")) + QString::fromLatin1("]|") + QString::number(m_gifts.size());
}

bool CloudAccount::isCheckoutAddress(const QUrl& url, const QString& domain)
{
    // A user name or password before the host reads like another address: refused as any
    // address from outside is (TarvelKit::hasUserInfo).
    if (domain.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || TarvelKit::hasUserInfo(url))
        return false;
    const QString host = url.host();
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

QCoro::Task<CloudAccount::Checkout> CloudAccount::checkout(CloudCatalogOffer offer, std::optional<ObjectPackage> pet,
                                                           bool consent, QString origin)
{
    setProblem(std::nullopt);
    // From here on the latest purchase is this one: its lines leave the view of the one before.
    setCheckoutOrigin(std::move(origin));
    auto alive = m_alive;
    JSONValue::Object body = checkoutBody(offer.sku, consent);
    QUrl url;
    try {
        if (pet)
            body[QString::fromLatin1("pet_id")] = co_await cloudPetId(*pet);
        if (!*alive)
            co_return Checkout{};
        const QByteArray bytes = co_await m_client.function(QString::fromLatin1("checkout"), std::move(body));
        if (!*alive)
            co_return Checkout{};
        url = QUrl(decodeCloudReply<CheckoutReply>(bytes).url, QUrl::StrictMode);
        const QString domain =
            m_environment.checkoutDomain ? m_environment.checkoutDomain() : m_client.config().checkoutDomain();
        if (!isCheckoutAddress(url, domain))
            throw CloudError::server(QString::fromLatin1("bad_checkout"));
    } catch (const CloudError& error) {
        if (isServer(error, "consent_required"))
            co_return Checkout{CheckoutOutcome::consentRequired, {}};
        const QString message = checkoutProblem(std::current_exception());
        if (*alive)
            setCheckoutProblem(message);
        co_return Checkout{CheckoutOutcome::failed, message};
    } catch (...) {
        const QString message = checkoutProblem(std::current_exception());
        if (*alive)
            setCheckoutProblem(message);
        co_return Checkout{CheckoutOutcome::failed, message};
    }
    capture(QString::fromLatin1("checkout_started"), skuProperty(offer));
    m_checkoutPage = url;
    m_checkoutOffer = offer;
    // No countdown for a page nobody sees: without a browser the page is offered to copy or to
    // open again, and the wait starts from there.
    if (openCheckoutPage(url)) {
        setCheckoutUnopened(false);
        watchPayment(offer);
    } else {
        dropWatch();
        setCheckoutUnopened(true);
    }
    co_return Checkout{CheckoutOutcome::started, {}};
}

bool CloudAccount::openCheckoutPage(const QUrl& url)
{
    if (m_environment.openURL)
        return m_environment.openURL(url);
    QPointer<CloudAccount> self(this);
    return openInBrowser(url, this, [self, url] {
        if (self)
            self->checkoutPageFailed(url);
    });
}

std::optional<QUrl> CloudAccount::unopenedCheckout() const
{
    return m_checkoutUnopened ? m_checkoutPage : std::nullopt;
}

QString CloudAccount::unopenedCheckoutForQml() const
{
    const std::optional<QUrl> page = unopenedCheckout();
    return page ? page->toString(QUrl::FullyEncoded) : QString();
}

void CloudAccount::setCheckoutUnopened(bool unopened)
{
    if (m_checkoutUnopened == unopened)
        return;
    m_checkoutUnopened = unopened;
    emit unopenedCheckoutChanged();
    emit purchaseOpenChanged();
}

void CloudAccount::forgetCheckoutPage()
{
    m_checkoutPage.reset();
    m_checkoutOffer.reset();
    setCheckoutUnopened(false);
}

void CloudAccount::checkoutPageFailed(const QUrl& url)
{
    if (m_checkoutPage != url || m_checkoutUnopened)
        return;
    // The wait was counting down for a page the user never saw.
    dropWatch();
    setCheckoutUnopened(true);
}

void CloudAccount::openCheckoutAgain()
{
    if (!m_checkoutUnopened || !m_checkoutPage || !m_checkoutOffer)
        return;
    if (!openCheckoutPage(*m_checkoutPage))
        return;
    setCheckoutUnopened(false);
    watchPayment(*m_checkoutOffer);
}

void CloudAccount::copyCheckoutAddress()
{
    if (!m_checkoutUnopened || !m_checkoutPage || !m_checkoutOffer)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_checkoutPage->toString(QUrl::FullyEncoded));
    if (!m_waitingForPayment)
        watchPayment(*m_checkoutOffer);
}

void CloudAccount::watchPayment(const CloudCatalogOffer& offer)
{
    // The replaced watch is no longer current: it ends without touching the fields.
    if (m_watch)
        m_watch->cancelled = true;
    auto watch = std::make_shared<Watch>();
    watch->baseline = purchaseFingerprint();
    if (m_me)
        watch->baselineCoins = m_me->coins.balance;
    watch->deadline = m_clock.now().addMSecs(qint64(watchLimit * 1000));
    m_watch = watch;
    setWaiting(true, watch->deadline);
    startDetached(runWatch(watch, offer));
}

QCoro::Task<> CloudAccount::runWatch(std::shared_ptr<Watch> watch, CloudCatalogOffer offer)
{
    auto alive = m_alive;
    while (true) {
        if (watch->cancelled) {
            endWatch(watch);
            co_return;
        }
        co_await refresh();
        if (!*alive)
            co_return;
        if (watch->cancelled) {
            endWatch(watch);
            co_return;
        }
        const bool coinsRose = watch->baselineCoins && m_me && m_me->coins.balance > *watch->baselineCoins;
        if (purchaseFingerprint() != watch->baseline || coinsRose) {
            capture(QString::fromLatin1("checkout_paid"), skuProperty(offer));
            setCheckoutNote(tr("It's here. Thank you!"));
            endWatch(watch);
            co_return;
        }
        if (m_clock.now() >= watch->deadline) {
            capture(QString::fromLatin1("checkout_unconfirmed"));
            setCheckoutProblem(tr("We did not see the payment come through. If you were charged, it arrives on its own — "
                          "check again in a minute."));
            endWatch(watch);
            co_return;
        }
        try {
            if (m_environment.sleep)
                co_await m_environment.sleep(watchPeriod);
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(watchPeriod * 1000)));
        } catch (...) {
        }
        if (!*alive)
            co_return;
    }
}

void CloudAccount::endWatch(const std::shared_ptr<Watch>& watch)
{
    if (m_watch != watch)
        return;
    setWaiting(false, std::nullopt);
    forgetCheckoutPage();
}

void CloudAccount::dropWatch()
{
    if (m_watch)
        m_watch->cancelled = true;
    m_watch.reset();
    setWaiting(false, std::nullopt);
}

void CloudAccount::cancelWatch()
{
    if (m_watch)
        m_watch->cancelled = true;
    setWaiting(false, std::nullopt);
}

void CloudAccount::checkoutCancelled()
{
    if (m_waitingForPayment)
        capture(QString::fromLatin1("checkout_cancelled"));
    if (m_watch)
        m_watch->cancelled = true;
    m_watch.reset();
    setWaiting(false, std::nullopt);
    setProblem(std::nullopt);
    forgetCheckoutPage();
}

QCoro::Task<bool> CloudAccount::deleteAccount()
{
    setProblem(std::nullopt);
    auto alive = m_alive;
    try {
        co_await m_client.function(QString::fromLatin1("account/delete"), jsonObject(QString::fromLatin1("confirm"), true));
    } catch (...) {
        if (*alive)
            setProblem(describeFailure(std::current_exception()));
        co_return false;
    }
    if (!*alive)
        co_return true;
    co_await signOut();
    co_return true;
}
