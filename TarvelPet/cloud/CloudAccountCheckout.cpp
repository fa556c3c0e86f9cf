// CloudAccount: checkout, the payment watch, account deletion.

#include "cloud/CloudAccount.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "platform/Clock.h"
#include "platform/Settings.h"

#include <WebLink.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include <QCoro/QCoroTimer>

using namespace TarvelKit;

namespace {

constexpr double watchPeriod = 4;
constexpr double watchLimit = 180;
// A page no browser opened is watched for its payment (the user may open it by hand) quietly:
// without a countdown, every 30 s and only while the view that started it shows, for 15 minutes;
// after that, any later refresh still sees the purchase arrive.
constexpr double quietWatchPeriod = 30;
constexpr double unopenedWatchLimit = 900;
// A wallet line written up to this long before the checkout began may still be its purchase's
// when the lines before it could not be read (the backend's clock and ours differ a little).
constexpr qint64 lineClockLeewaySeconds = 120;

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

// ---- one purchase at a time ----

CloudAccount::PurchasePass::PurchasePass(PurchasePass&& other) noexcept
    : m_account(std::move(other.m_account)), m_serial(std::exchange(other.m_serial, 0)),
      m_spending(std::move(other.m_spending))
{
}

CloudAccount::PurchasePass::~PurchasePass()
{
    if (m_account && m_serial != 0)
        m_account->endPurchaseStart(m_serial);
}

bool CloudAccount::PurchasePass::current() const
{
    return m_account && m_serial != 0 && m_account->m_passSerial == m_serial;
}

std::optional<CloudAccount::PurchasePass> CloudAccount::beginPurchase(QString origin)
{
    // The person's purchase kept open from before comes back first (a press before the refresh
    // brought it makes no second one).
    if (!purchaseUnderWay() && m_client.stored())
        resumeKeptPurchase(m_client.stored()->userId);
    if (purchaseUnderWay())
        return std::nullopt;
    // A new purchase: the thanks for the one before is over, wherever it showed.
    if (noteOfCheckout())
        setNote(std::nullopt);
    m_passSerial = ++m_passesIssued;
    m_passOrigin = std::move(origin);
    emit purchaseOpenChanged();
    return PurchasePass(*this, m_passSerial, m_client.issueSpendingPass());
}

void CloudAccount::endPurchaseStart(quint64 serial)
{
    if (m_passSerial != serial)
        return;
    m_passSerial = 0;
    m_passOrigin.clear();
    emit purchaseOpenChanged();
}

std::optional<QString> CloudAccount::purchaseRefusal() const
{
    if (purchaseOpen())
        return tr("Another purchase is still open. Pay for it or stop it first.");
    if (m_passSerial != 0)
        return tr("Another purchase is starting. Wait a moment, then try again.");
    return std::nullopt;
}

std::optional<QUrl> CloudAccount::pendingCheckout() const
{
    return purchaseOpen() ? m_checkoutPage : std::nullopt;
}

// The one place the backend's checkout function is called: a pass proves that this purchase is
// the only one under way.
QCoro::Task<QByteArray> CloudAccount::requestCheckout(const PurchasePass& pass, JSONValue::Object body)
{
    Q_ASSERT(pass.current());
    return m_client.function(QString::fromLatin1("checkout"), std::move(body), pass.spending());
}

QCoro::Task<CloudAccount::Checkout> CloudAccount::checkout(CloudCatalogOffer offer, std::optional<ObjectPackage> pet,
                                                           bool consent, QString origin)
{
    // From the press until the backend answers, and on while the page waits or its payment is
    // awaited, no other purchase begins: two presses make one checkout.
    std::optional<PurchasePass> pass = beginPurchase(origin);
    if (!pass)
        co_return Checkout{CheckoutOutcome::refused, purchaseRefusal().value_or(QString())};
    setProblem(std::nullopt);
    // From here on the latest purchase is this one: its lines leave the view of the one before.
    setCheckoutOrigin(std::move(origin));
    auto alive = m_alive;
    const QDateTime started = m_clock.now();
    const QString user = m_client.stored() ? m_client.stored()->userId : QString();
    // A coin pack is known by its own wallet line: the lines before it are read first. A line
    // that settled a pack before never settles another.
    std::optional<qint64> lastLine;
    if (offer.kind == QLatin1String("coin_pack")) {
        const bool read = co_await fetchHistory();
        if (!*alive || !pass->current())
            co_return Checkout{};
        if (read) {
            qint64 newest = 0;
            for (const CloudEntry& line : m_history)
                newest = std::max(newest, line.id);
            lastLine = newest;
        }
    }
    // A gift is known by a gift of its plan that was not there before: the gifts before are read
    // first.
    if (offer.kind == QLatin1String("gift") && !user.isEmpty()) {
        co_await loadGifts(user);
        if (!*alive || !pass->current())
            co_return Checkout{};
    }
    JSONValue::Object body = checkoutBody(offer.sku, consent);
    std::optional<QString> petId;
    QUrl url;
    try {
        if (pet) {
            petId = co_await cloudPetId(*pet);
            body[QString::fromLatin1("pet_id")] = *petId;
        }
        if (!*alive || !pass->current())
            co_return Checkout{};
        // Unlike a code or a voucher, a checkout whose answer never came spent nothing: the
        // payment is made on its page, which reached nobody. Its failure is told as it is, and the
        // next press asks for a new page.
        QCoro::Task<QByteArray> asking = requestCheckout(*pass, std::move(body));
        const QByteArray bytes = co_await std::move(asking);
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
        // Refused for its session (a 401, whatever words came with it): the session is over.
        const QString message = *alive && (error.kind() == CloudError::Kind::notSignedIn || !m_client.stored())
                                    ? signedOutSentence()
                                    : checkoutProblem(std::current_exception());
        if (*alive && pass->current())
            setCheckoutProblem(message);
        co_return Checkout{CheckoutOutcome::failed, message};
    } catch (const PersonLeft&) {
        // Refused for its session (a 401), which ended it: the one who pressed is told why.
        co_return Checkout{CheckoutOutcome::failed, *alive && !m_client.stored() ? signedOutSentence() : QString()};
    } catch (...) {
        const QString message = StoreProblem::told(std::current_exception(), &checkoutProblem).value_or(QString());
        if (*alive && pass->current())
            setCheckoutProblem(message);
        co_return Checkout{CheckoutOutcome::failed, message};
    }
    // Answered for a session that has ended meanwhile: its page is nobody's to open here.
    if (!pass->current())
        co_return Checkout{};
    capture(QString::fromLatin1("checkout_started"), skuProperty(offer));
    m_checkoutPage = url;
    m_checkoutOffer = offer;
    // Nobody can have paid on the page before it came back: whatever changes from here is this
    // purchase.
    CheckoutBaseline baseline{purchaseFingerprint(), lastLine, started};
    baseline.user = user;
    if (offer.kind == QLatin1String("coin_pack") && m_catalog) {
        for (const CloudCatalogCoinPack& pack : m_catalog->coinPacks)
            if (pack.sku == offer.sku)
                baseline.packCoins = pack.coins;
    }
    if (petId) {
        baseline.petId = petId;
        if (const auto it = m_rights.find(*petId); it != m_rights.end())
            baseline.petTierBefore = it->second.tier;
    }
    for (const CloudGift& gift : m_gifts)
        baseline.giftsBefore.append(gift.id());
    m_checkoutBaseline = std::move(baseline);
    setCheckoutWaitReason(std::nullopt);
    // No countdown for a page nobody sees: without a browser the page is offered to copy or to
    // open again, and the wait starts from there. Open either way, before the start ends, so no
    // other purchase slips in between.
    if (openCheckoutPage(url)) {
        setCheckoutUnopened(false);
        watchPayment(offer);
    } else {
        setCheckoutUnopened(true);
        watchUnopened(offer);
    }
    keepOpenPurchase();
    pass.reset();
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
    if (!unopened)
        m_checkoutResumed = false;
    if (m_checkoutUnopened == unopened)
        return;
    m_checkoutUnopened = unopened;
    emit unopenedCheckoutChanged();
    emit purchaseOpenChanged();
}

void CloudAccount::forgetCheckoutPage(bool keep)
{
    if (!keep && m_checkoutBaseline)
        dropKeptPurchase(m_checkoutBaseline->user);
    m_checkoutPage.reset();
    m_checkoutOffer.reset();
    m_checkoutBaseline.reset();
    setCheckoutWaitReason(std::nullopt);
    setCheckoutUnopened(false);
}

// ---- an open purchase is its person's ----

QString CloudAccount::keptPurchaseKey(const QString& user)
{
    return QStringLiteral("tarvel.purchase.open.") + user;
}

QString CloudAccount::countedLineKey(const QString& user)
{
    return QStringLiteral("tarvel.purchase.countedLine.") + user;
}

namespace {

QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

std::optional<QString> textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<qint64> numberOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

} // namespace

void CloudAccount::keepOpenPurchase() const
{
    if (!m_checkoutBaseline || !m_checkoutOffer || !m_checkoutPage || m_checkoutBaseline->user.isEmpty())
        return;
    const CheckoutBaseline& baseline = *m_checkoutBaseline;
    const CloudCatalogOffer& offer = *m_checkoutOffer;
    QJsonObject record{
        {QStringLiteral("page"), m_checkoutPage->toString(QUrl::FullyEncoded)},
        {QStringLiteral("origin"), m_checkoutOrigin},
        {QStringLiteral("sku"), offer.sku},
        {QStringLiteral("kind"), offer.kind},
        {QStringLiteral("tier"), optionalText(offer.tier)},
        {QStringLiteral("from"), optionalText(offer.from)},
        {QStringLiteral("to"), optionalText(offer.to)},
        {QStringLiteral("started"), baseline.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("petId"), optionalText(baseline.petId)},
        {QStringLiteral("petTierBefore"), optionalText(baseline.petTierBefore)},
        {QStringLiteral("giftsBefore"), QJsonArray::fromStringList(baseline.giftsBefore)},
    };
    if (baseline.lastLine)
        record.insert(QStringLiteral("lastLine"), *baseline.lastLine);
    if (baseline.packCoins)
        record.insert(QStringLiteral("packCoins"), *baseline.packCoins);
    m_settings.setValue(keptPurchaseKey(baseline.user),
                        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

void CloudAccount::dropKeptPurchase(const QString& user)
{
    if (!user.isEmpty())
        m_settings.remove(keptPurchaseKey(user));
}

void CloudAccount::resumeKeptPurchase(const QString& user)
{
    if (user.isEmpty() || purchaseUnderWay() || m_checkoutOffer)
        return;
    const QString text = m_settings.value(keptPurchaseKey(user)).toString();
    if (text.isEmpty())
        return;
    const QJsonObject record = QJsonDocument::fromJson(text.toUtf8()).object();
    const QUrl page(record.value(QStringLiteral("page")).toString(), QUrl::StrictMode);
    const QString domain =
        m_environment.checkoutDomain ? m_environment.checkoutDomain() : m_client.config().checkoutDomain();
    CloudCatalogOffer offer;
    offer.sku = record.value(QStringLiteral("sku")).toString();
    offer.kind = record.value(QStringLiteral("kind")).toString();
    const QDateTime started = QDateTime::fromString(record.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
    // Kept by an older build, or damaged: nothing to offer.
    if (!isCheckoutAddress(page, domain) || offer.sku.isEmpty() || offer.kind.isEmpty() || !started.isValid()) {
        dropKeptPurchase(user);
        return;
    }
    offer.tier = textOf(record, "tier");
    offer.from = textOf(record, "from");
    offer.to = textOf(record, "to");
    CheckoutBaseline baseline;
    baseline.lastLine = numberOf(record, "lastLine");
    baseline.started = started;
    baseline.user = user;
    baseline.packCoins = numberOf(record, "packCoins");
    baseline.petId = textOf(record, "petId");
    baseline.petTierBefore = textOf(record, "petTierBefore");
    for (const QJsonValue gift : record.value(QStringLiteral("giftsBefore")).toArray())
        baseline.giftsBefore.append(gift.toString());
    // Taken once this person's plans and gifts have been read (the refresh after sign-in).
    baseline.fingerprint = std::nullopt;

    setCheckoutOrigin(record.value(QStringLiteral("origin")).toString());
    m_checkoutPage = page;
    m_checkoutOffer = offer;
    m_checkoutBaseline = std::move(baseline);
    setCheckoutWaitReason(std::nullopt);
    m_checkoutResumed = true;
    if (m_checkoutUnopened)
        emit unopenedCheckoutChanged();
    setCheckoutUnopened(true);
    watchUnopened(offer);
    // Paid meanwhile (elsewhere, or while they were away): one look now settles it.
    startDetached(checkPurchase());
}

void CloudAccount::checkoutPageFailed(const QUrl& url)
{
    if (m_checkoutPage != url || m_checkoutUnopened)
        return;
    // The wait was counting down for a page the user never saw.
    dropWatch();
    setCheckoutUnopened(true);
    if (m_checkoutOffer)
        watchUnopened(*m_checkoutOffer);
}

void CloudAccount::openCheckoutAgain()
{
    if (!purchaseOpen() || !m_checkoutPage || !m_checkoutOffer)
        return;
    if (!openCheckoutPage(*m_checkoutPage))
        return;
    if (m_checkoutUnopened) {
        setCheckoutUnopened(false);
        watchPayment(*m_checkoutOffer);
        return;
    }
    // Opened again while awaited: the same watch, with its full time from now.
    if (m_watch && m_waitingForPayment) {
        m_watch->deadline = m_clock.now().addMSecs(qint64(watchLimit * 1000));
        setWaiting(true, m_watch->deadline);
    }
}

bool CloudAccount::reopenCheckout(const QString& origin)
{
    if (!purchaseOpen() || m_checkoutOrigin != origin)
        return false;
    openCheckoutAgain();
    return true;
}

void CloudAccount::copyCheckoutAddress()
{
    if (!purchaseOpen() || !m_checkoutPage || !m_checkoutOffer)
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
    watch->deadline = m_clock.now().addMSecs(qint64(watchLimit * 1000));
    m_watch = watch;
    setWaiting(true, watch->deadline);
    startDetached(runWatch(watch, offer));
}

void CloudAccount::watchUnopened(const CloudCatalogOffer& offer)
{
    if (m_watch)
        m_watch->cancelled = true;
    auto watch = std::make_shared<Watch>();
    watch->quiet = true;
    watch->deadline = m_clock.now().addMSecs(qint64(unopenedWatchLimit * 1000));
    m_watch = watch;
    startDetached(runWatch(watch, offer));
}

std::optional<qint64> CloudAccount::packLine() const
{
    if (!m_checkoutBaseline || !m_checkoutOffer || m_checkoutOffer->kind != QLatin1String("coin_pack"))
        return std::nullopt;
    const CheckoutBaseline& baseline = *m_checkoutBaseline;
    // Without the pack's coins no line can be told to be its own.
    if (!baseline.packCoins)
        return std::nullopt;
    const QDateTime earliest = baseline.started.addSecs(-lineClockLeewaySeconds);
    // The line that settled the pack before this one is never this one's.
    const qint64 counted = m_settings.value(countedLineKey(baseline.user), 0).toLongLong();
    for (const CloudEntry& line : m_history) {
        if (line.reason != QLatin1String("purchase") || line.amount != *baseline.packCoins || line.id <= counted)
            continue;
        if (baseline.lastLine ? line.id > *baseline.lastLine : line.createdAt >= earliest)
            return line.id;
    }
    return std::nullopt;
}

bool CloudAccount::purchaseArrived() const
{
    const CheckoutBaseline& baseline = *m_checkoutBaseline;
    const CloudCatalogOffer& offer = *m_checkoutOffer;
    if (offer.kind == QLatin1String("coin_pack"))
        return packLine().has_value();
    if (offer.kind == QLatin1String("gift")) {
        return std::any_of(m_gifts.begin(), m_gifts.end(), [&](const CloudGift& gift) {
            return offer.tier && gift.tier == *offer.tier && !baseline.giftsBefore.contains(gift.id());
        });
    }
    if (offer.kind == QLatin1String("tier") || offer.kind == QLatin1String("tier_upgrade")) {
        const std::optional<QString> bought = offer.kind == QLatin1String("tier") ? offer.tier : offer.to;
        if (!bought || !baseline.petId || baseline.petTierBefore == bought)
            return false;
        const auto it = m_rights.find(*baseline.petId);
        return it != m_rights.end() && it->second.tier == bought;
    }
    // An offer of another kind brings nothing this store can see: its wait ends at its deadline.
    return false;
}

bool CloudAccount::somePurchaseArrived() const
{
    const CheckoutBaseline& baseline = *m_checkoutBaseline;
    if (baseline.fingerprint && purchaseFingerprint() != *baseline.fingerprint)
        return true;
    const QDateTime earliest = baseline.started.addSecs(-lineClockLeewaySeconds);
    const qint64 counted = m_settings.value(countedLineKey(baseline.user), 0).toLongLong();
    return std::any_of(m_history.begin(), m_history.end(), [&](const CloudEntry& line) {
        return line.reason == QLatin1String("purchase") && line.id > counted
               && (baseline.lastLine ? line.id > *baseline.lastLine : line.createdAt >= earliest);
    });
}

void CloudAccount::setCheckoutWaitReason(std::optional<QString> reason)
{
    if (m_checkoutWaitReason == reason)
        return;
    m_checkoutWaitReason = std::move(reason);
    emit purchaseOpenChanged();
}

void CloudAccount::settleArrivedPurchase()
{
    if (!purchaseOpen() || !m_checkoutBaseline || !m_checkoutOffer)
        return;
    // Only the evidence of this offer: a plan on its own pet, a gift of its plan, a coin pack's
    // own wallet line. A purchase made elsewhere (another pack, another pet's plan, a gift of
    // another plan), a pet sold in the Hall, an invitation's reward or an adoption leaves it open;
    // another purchase's evidence says so on its line.
    if (!purchaseArrived()) {
        if (somePurchaseArrived())
            setCheckoutWaitReason(tr("Another purchase arrived, not this one. This one still waits for its payment."));
        return;
    }
    if (const std::optional<qint64> line = packLine())
        m_settings.setValue(countedLineKey(m_checkoutBaseline->user), *line);
    capture(QString::fromLatin1("checkout_paid"), skuProperty(*m_checkoutOffer));
    setCheckoutNote(tr("It's here. Thank you!"));
    if (m_watch)
        m_watch->cancelled = true;
    m_watch.reset();
    setWaiting(false, std::nullopt);
    forgetCheckoutPage();
    // The purchase's line in the wallet history, at once.
    startDetached(loadHistory());
}

QCoro::Task<> CloudAccount::checkPurchase()
{
    auto alive = m_alive;
    // A coin pack's wallet lines first, so that the refresh after them, which settles the
    // purchase when it has arrived (settleArrivedPurchase), shows the balance with the pack in it.
    const bool pack = m_checkoutOffer && m_checkoutOffer->kind == QLatin1String("coin_pack");
    if (pack)
        co_await fetchHistory(false);
    if (*alive)
        co_await refresh();
}

void CloudAccount::setOriginShowing(const QString& origin, bool showing)
{
    if (origin.isEmpty())
        return;
    int& count = m_showingOrigins[origin];
    count = std::max(0, count + (showing ? 1 : -1));
    if (count == 0)
        m_showingOrigins.remove(origin);
}

QCoro::Task<> CloudAccount::runWatch(std::shared_ptr<Watch> watch, CloudCatalogOffer offer)
{
    Q_UNUSED(offer);
    auto alive = m_alive;
    while (true) {
        if (watch->cancelled) {
            endWatch(watch);
            co_return;
        }
        // A page nobody opened is looked at only while the view that started it shows.
        if (!watch->quiet || originShowing(m_checkoutOrigin))
            co_await checkPurchase();
        if (!*alive)
            co_return;
        if (watch->cancelled) {
            endWatch(watch);
            co_return;
        }
        if (m_clock.now() >= watch->deadline && watch->quiet) {
            // A page nobody opened: the purchase stays open, to be paid or stopped.
            if (m_watch == watch)
                m_watch.reset();
            co_return;
        }
        if (m_clock.now() >= watch->deadline) {
            capture(QString::fromLatin1("checkout_unconfirmed"));
            setCheckoutProblem(tr("We did not see the payment come through. If you were charged, it arrives on its own — "
                          "check again in a minute."));
            endWatch(watch);
            co_return;
        }
        const double period = watch->quiet ? quietWatchPeriod : watchPeriod;
        try {
            if (m_environment.sleep)
                co_await m_environment.sleep(period);
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(period * 1000)));
        } catch (...) {
        }
        if (!*alive)
            co_return;
    }
}

void CloudAccount::endWatch(const std::shared_ptr<Watch>& watch)
{
    if (m_watch != watch || watch->quiet)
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
    const PersonFlow flow = m_client.flow();
    try {
        co_await m_client.function(QString::fromLatin1("account/delete"), jsonObject(QString::fromLatin1("confirm"), true));
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return false;
    }
    // Another person signed in meanwhile: theirs is not the session that ends.
    if (!*alive || !flow.open())
        co_return true;
    // An open purchase of the account that is gone is nobody's to show again.
    if (m_checkoutBaseline)
        dropKeptPurchase(m_checkoutBaseline->user);
    co_await signOut();
    co_return true;
}
