/*
 * Turns a cloud account into what a gift shop page binds to: offers, bought gifts, and whether a
 * purchase may start. Nothing from the account is cached; the lists are rebuilt from it on each
 * read, and the account's signals are passed on so that bindings read again. A purchase goes from
 * buy() into a detached coroutine, which comes back through consentAsked() when the checkout wants
 * an explicit agreement. That raises the consent requirement, and canBuy() then stays false until
 * the box is ticked.
 */
#include "account/view/GiftsPanelModel.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudConfig.h"
#include "cloud/models/CloudPrices.h"
#include "ui/Formats.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The parameters are taken by value so that they live in the coroutine frame while the checkout is
// pending. `asked` holds a bare pointer to the model, so it may run only after `model` has been
// found alive once the await is over.
QCoro::Task<> giftCheckoutTask(QPointer<GiftsPanelModel> model, QPointer<CloudAccount> account,
                               CloudCatalogOffer offer, bool consent, std::function<void()> asked)
{
    if (!account)
        co_return;
    const CloudAccount::Checkout result =
        co_await account->checkout(std::move(offer), std::nullopt, consent, QStringLiteral("gifts"));
    if (model && result.outcome == CloudAccount::CheckoutOutcome::consentRequired)
        asked();
}

// Each word with an upper-case first letter and the rest lower case.
QString capitalisedWords(const QString& text)
{
    // Splitting keeps the empty pieces between double spaces, so the join gives back the same
    // spacing: "MAX  plan" becomes "Max  Plan".
    QStringList words = text.split(u' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

} // namespace

// The region is read once, here. Afterwards the requirement can only go from off to on, in
// consentAsked().
GiftsPanelModel::GiftsPanelModel(QObject* parent)
    : QObject(parent)
    , m_askConsent(CloudPrices::isRegionGB())
{
}

void GiftsPanelModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    // Without this the former account would go on triggering updates of a page that now shows
    // another one.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_account = account;
    if (account) {
        // A new catalog can add the first gift offer or take away the last one, so it affects
        // canBuy() as well as the list.
        m_connections << connect(account, &CloudAccount::catalogChanged, this, [this] {
            emit offersChanged();
            emit canBuyChanged();
        }) << connect(account, &CloudAccount::giftsChanged, this, &GiftsPanelModel::giftsChanged)
                      << connect(account, &CloudAccount::purchaseOpenChanged, this, &GiftsPanelModel::canBuyChanged);
    }
    emit accountChanged();
    emit offersChanged();
    emit giftsChanged();
    emit canBuyChanged();
}

// canBuy() doesn't look at the tier, so a new choice has no need to announce it.
void GiftsPanelModel::setTier(const QString& tier)
{
    // An offer without a plan leaves the choice as it was.
    if (tier.isEmpty() || m_tier == tier)
        return;
    m_tier = tier;
    emit tierChanged();
}

void GiftsPanelModel::setConsent(bool consent)
{
    if (m_consent == consent)
        return;
    m_consent = consent;
    emit consentChanged();
    emit canBuyChanged();
}

// A missing catalog and a catalog without an offer list both give an empty result, which canBuy()
// reads as nothing to sell.
std::vector<CloudCatalogOffer> GiftsPanelModel::giftOffers(const std::optional<CloudCatalog>& catalog)
{
    std::vector<CloudCatalogOffer> out;
    if (!catalog || !catalog->offers)
        return out;
    for (const CloudCatalogOffer& offer : *catalog->offers)
        if (offer.kind == u"gift")
            out.push_back(offer);
    return out;
}

QVariantList GiftsPanelModel::offers() const
{
    QVariantList out;
    if (!m_account)
        return out;
    // An offer without a tier stays in the list with an empty tier and title; setTier() ignores
    // that empty value if the offer is picked.
    for (const CloudCatalogOffer& offer : giftOffers(m_account->catalog()))
        out.append(QVariantMap{{QStringLiteral("sku"), offer.sku},
                               {QStringLiteral("tier"), offer.tier.value_or(QString())},
                               {QStringLiteral("title"), capitalisedWords(offer.tier.value_or(QString()))},
                               {QStringLiteral("price"), CloudPrices::priceText(offer.priceUsdCents, offer.priceGbpPence)}});
    return out;
}

GiftsPanelModel::GiftRow GiftsPanelModel::giftRow(const CloudGift& gift, const QLocale& locale)
{
    // Being open isn't enough for a copy button: the code may still be absent, and the row then
    // says "waiting" until a giftsChanged brings it.
    if (gift.status == u"open") {
        if (gift.code)
            return {QStringLiteral("open"), QString(), *gift.code};
        return {QStringLiteral("waiting"), QString(), QString()};
    }
    if (gift.status == u"redeemed") {
        const QString date = gift.redeemedAt ? Formats::date(*gift.redeemedAt, Formats::abbreviatedDate, locale) : QString();
        return {QStringLiteral("used"), tr("Used ") + date, QString()};
    }
    return {QStringLiteral("refunded"), tr("Refunded"), QString()};
}

QVariantList GiftsPanelModel::gifts() const
{
    QVariantList out;
    if (!m_account)
        return out;
    for (const CloudGift& gift : m_account->gifts()) {
        const GiftRow row = giftRow(gift);
        out.append(QVariantMap{{QStringLiteral("id"), gift.id()},
                               {QStringLiteral("title"), capitalisedWords(gift.tier)},
                               {QStringLiteral("kind"), row.kind},
                               {QStringLiteral("status"), row.status},
                               {QStringLiteral("code"), row.code}});
    }
    return out;
}

bool GiftsPanelModel::canBuy() const
{
    // The consent box matters only while it is asked for: with m_askConsent false, an unticked box
    // doesn't block the purchase.
    if (!m_account || giftOffers(m_account->catalog()).empty() || m_account->purchaseUnderWay())
        return false;
    return !m_askConsent || m_consent;
}

void GiftsPanelModel::buy()
{
    // The conditions are tested again because QML can call this at any moment, even when its
    // button state is out of date.
    if (!m_account || !canBuy())
        return;
    for (const CloudCatalogOffer& offer : giftOffers(m_account->catalog())) {
        // The tier must match exactly, case included. Returning at the first match keeps one call
        // from starting several checkouts when offers share a tier.
        if (offer.tier && *offer.tier == m_tier) {
            startDetached(giftCheckoutTask(this, m_account, offer, m_consent, [this] { consentAsked(); }));
            return;
        }
    }
}

void GiftsPanelModel::consentAsked()
{
    // With the box unticked, raising the requirement turns canBuy() from true to false, hence the
    // second signal. If it was already raised, only the message below is set.
    if (!m_askConsent) {
        m_askConsent = true;
        emit askConsentChanged();
        emit canBuyChanged();
    }
    if (m_account)
        m_account->setCheckoutProblem(tr("Tick the box above to agree, then buy again."));
}

QString GiftsPanelModel::giftMessage(const QString& code, const QString& webDomain)
{
    return tr("A gift for your cat: TarvelPet puts it on your computer. Download it, make your cat's look for free, then enter this code on its plan page.")
           + QStringLiteral("\n\n") + tr("Gift code: ") + code + u'\n' + QStringLiteral("https://") + webDomain;
}

void GiftsPanelModel::copy(const QString& code)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(giftMessage(code, CloudConfig::shared().webDomain()));
    }
    // Copying the same code twice writes the clipboard again but sends no signal, since the marked
    // code is the same.
    if (m_copied != code) {
        m_copied = code;
        emit copiedChanged();
    }
}

#include "moc_GiftsPanelModel.cpp"
