/*
 * Joins two sources into the plan cards: names and details come from the generation profile,
 * prices and availability from the account's catalog. The static functions do the work from their
 * arguments alone, and the members feed them the current account, profile and languages. Cards are
 * rebuilt on each read; only the profile is kept, loaded at the first read unless setProfile()
 * came before. Each setter and each change of the account emits changed(), which makes the view
 * read again.
 */
#include "account/view/PlanCardsModel.h"

#include "base/AppLanguage.h"
#include "cloud/models/CloudPrices.h"
#include "generation/GenerationResources.h"
#include "platform/Clock.h"
#include "ui/Formats.h"
#include "world/LedgeMaterial.h"

#include <QCoreApplication>

PlanCardsModel::PlanCardsModel(QObject* parent) : QObject(parent), m_languages(appLanguages())
{
    setAccount(&AccountView::app());
}

const QStringList& PlanCardsModel::planKeys()
{
    // cards() walks this list, so its order is the order on screen; the same keys look up the
    // bundle and the tier offer.
    static const QStringList keys{QStringLiteral("lite"), QStringLiteral("standard"), QStringLiteral("max")};
    return keys;
}

std::vector<PlanCard> PlanCardsModel::cards(const TarvelKit::GenerationProfile& profile,
                                            const std::optional<CloudCatalog>& catalog, const QStringList& languages)
{
    std::vector<PlanCard> cards;
    for (const QString& key : planKeys()) {
        PlanCard card;
        card.key = key;
        card.recommended = key == u"standard";
        if (const auto bundle = profile.bundle(key)) {
            card.name = bundle->title.resolved(languages);
            if (bundle->detail)
                card.detail = bundle->detail->resolved(languages);
        } else {
            // A key without a bundle names itself: "lite" becomes "Lite", with no detail.
            card.name = key.left(1).toUpper() + key.mid(1);
        }
        // While no catalog is loaded the card keeps its defaults: sold, without a price, and
        // Standard recommended.
        if (catalog) {
            if (const auto offer = catalog->tierOffer(key)) {
                card.price = CloudPrices::priceText(offer->priceUsdCents, offer->priceGbpPence);
            } else {
                // Recommending what cannot be bought leads to a card without a price or a Buy.
                card.sold = false;
                card.recommended = false;
                card.unsold = QCoreApplication::translate("PlanCards", "Not on sale right now");
            }
        }
        cards.push_back(card);
    }
    return cards;
}

QString PlanCardsModel::founderLine(const std::optional<CloudCatalog>& catalog, const Clock& clock,
                                    const QLocale& locale)
{
    if (!catalog || !catalog->founderBonus)
        return {};
    // No end date from the offer means no line at all, rather than a sentence without its date.
    const auto end = catalog->founderBonus->endDate(clock);
    if (!end)
        return {};
    return QCoreApplication::translate("PlanCards",
                                       "Founding offer until %1: Standard and Max come with a founder's keepsake.")
        .arg(Formats::date(*end, Formats::abbreviatedDate, locale));
}

void PlanCardsModel::setAccount(AccountView* account)
{
    if (m_account == account)
        return;
    // Without this the previous account's changes would keep emitting changed() here.
    disconnect(m_watch);
    m_account = account;
    if (m_account)
        m_watch = connect(m_account, &AccountView::changed, this, &PlanCardsModel::changed);
    emit accountChanged();
    emit changed();
}

void PlanCardsModel::setProfile(TarvelKit::GenerationProfile profile)
{
    m_profile = std::move(profile);
    emit changed();
}

void PlanCardsModel::setLanguages(QStringList languages)
{
    m_languages = std::move(languages);
    emit changed();
}

QVariantList PlanCardsModel::cardsForQml() const
{
    if (!m_profile) {
        try {
            m_profile = loadGenerationProfile();
        } catch (...) {
            // A failed load is stored as an empty profile, so later reads neither throw into the
            // view nor try the load again.
            m_profile = TarvelKit::GenerationProfile{};
        }
    }
    QVariantList list;
    for (const PlanCard& card : cards(*m_profile, m_account ? m_account->catalog() : std::nullopt, m_languages))
        list.append(QVariant::fromValue(card));
    return list;
}

QString PlanCardsModel::founderLine() const
{
    return m_account ? founderLine(m_account->catalog(), m_account->clock()) : QString();
}

#include "moc_PlanCardsModel.cpp"
