/*
 * Decodes the price and plan catalog and answers questions about what is on sale. Each nested type
 * reads its own JSON object and the catalog gathers them. The look-ups then walk the decoded
 * offers in list order and hand back a copy of the first match, so the order of that list decides
 * between several matches. They change nothing in the catalog.
 */
#include "CloudCatalog.h"

#include "cloud/CloudDates.h"

CloudCatalogCoinPack CloudCatalogCoinPack::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalogCoinPack v;
    v.sku = r.required<QString>(QStringLiteral("sku"));
    v.coins = r.required<qint64>(QStringLiteral("coins"));
    v.priceUsdCents = r.required<qint64>(QStringLiteral("price_usd_cents"));
    return v;
}

bool CloudCatalogCoinPack::operator==(const CloudCatalogCoinPack& other) const
{
    return cloudEqual(sku, other.sku)
        && cloudEqual(coins, other.coins)
        && cloudEqual(priceUsdCents, other.priceUsdCents);
}

CloudCatalogFeatures CloudCatalogFeatures::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalogFeatures v;
    v.tools = r.required<bool>(QStringLiteral("tools"));
    return v;
}

bool CloudCatalogFeatures::operator==(const CloudCatalogFeatures& other) const
{
    return cloudEqual(tools, other.tools);
}

// Which plan fields matter depends on the kind, so tier, from and to are all read as optional, and
// the look-ups test each one before reading its value.
CloudCatalogOffer CloudCatalogOffer::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalogOffer v;
    v.sku = r.required<QString>(QStringLiteral("sku"));
    v.kind = r.required<QString>(QStringLiteral("kind"));
    v.tier = r.optional<QString>(QStringLiteral("tier"));
    v.from = r.optional<QString>(QStringLiteral("from"));
    v.to = r.optional<QString>(QStringLiteral("to"));
    v.priceUsdCents = r.required<qint64>(QStringLiteral("price_usd_cents"));
    v.priceGbpPence = r.optional<qint64>(QStringLiteral("price_gbp_pence"));
    return v;
}

bool CloudCatalogOffer::operator==(const CloudCatalogOffer& other) const
{
    return cloudEqual(sku, other.sku)
        && cloudEqual(kind, other.kind)
        && cloudEqual(tier, other.tier)
        && cloudEqual(from, other.from)
        && cloudEqual(to, other.to)
        && cloudEqual(priceUsdCents, other.priceUsdCents)
        && cloudEqual(priceGbpPence, other.priceGbpPence);
}

CloudCatalogTier CloudCatalogTier::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalogTier v;
    v.packs = r.required<QStringList>(QStringLiteral("packs"));
    return v;
}

bool CloudCatalogTier::operator==(const CloudCatalogTier& other) const
{
    return cloudEqual(packs, other.packs);
}

CloudCatalogFounderBonus CloudCatalogFounderBonus::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalogFounderBonus v;
    // Kept as plain text, so a date in an unexpected form does not matter until endDate() reads
    // it.
    v.until = r.optional<QString>(QStringLiteral("until"));
    return v;
}

bool CloudCatalogFounderBonus::operator==(const CloudCatalogFounderBonus& other) const
{
    return cloudEqual(until, other.until);
}

// Coin packs, features and the free looks are required; the other six fields are optional, so code
// using them has to cope with their absence.
CloudCatalog CloudCatalog::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudCatalog v;
    v.coinPacks = r.required<std::vector<CloudCatalogCoinPack>>(QStringLiteral("coin_packs"));
    v.features = r.required<CloudCatalogFeatures>(QStringLiteral("features"));
    v.freeLooksPerAccount = r.required<qint64>(QStringLiteral("free_looks_per_account"));
    v.offers = r.optional<std::vector<CloudCatalogOffer>>(QStringLiteral("offers"));
    // A std::map iterates in key order ("lite", "max", "standard"), which says nothing about how
    // the plans rank.
    v.tiers = r.optional<std::map<QString, CloudCatalogTier>>(QStringLiteral("tiers"));
    v.founderBonus = r.optional<CloudCatalogFounderBonus>(QStringLiteral("founder_bonus"));
    v.consentCountries = r.optional<QStringList>(QStringLiteral("consent_countries"));
    v.looksPerDay = r.optional<qint64>(QStringLiteral("looks_per_day"));
    v.moveSpecies = r.optional<QStringList>(QStringLiteral("move_species"));
    return v;
}

bool CloudCatalog::operator==(const CloudCatalog& other) const
{
    return cloudEqual(coinPacks, other.coinPacks)
        && cloudEqual(features, other.features)
        && cloudEqual(freeLooksPerAccount, other.freeLooksPerAccount)
        && cloudEqual(offers, other.offers)
        && cloudEqual(tiers, other.tiers)
        && cloudEqual(founderBonus, other.founderBonus)
        && cloudEqual(consentCountries, other.consentCountries)
        && cloudEqual(looksPerDay, other.looksPerDay)
        && cloudEqual(moveSpecies, other.moveSpecies);
}

// The length test comes first, so that at(19) is within the text. "2026-01-31T23:59:59Z" has 20
// characters with "Z" at index 19 and goes on to the parser; with ".5Z" at the end, index 19 is a
// dot and the answer is none.
std::optional<QDateTime> CloudCatalogFounderBonus::endDate(const Clock& clock) const
{
    // The whole-second form only: "YYYY-MM-DDTHH:MM:SS" is 19 characters, and a zone follows.
    if (!until || until->size() <= 19 || until->at(19) == u'.')
        return std::nullopt;
    const std::optional<QDateTime> end = CloudDates::parse(*until);
    // Compared with the clock on each call, so the same catalog can give a date now and none
    // later.
    if (!end || !(*end > clock.now()))
        return std::nullopt;
    return end;
}

std::optional<CloudCatalogOffer> CloudCatalog::tierOffer(const QString& plan) const
{
    if (!offers)
        return std::nullopt;
    // The kind test matters because a "gift" offer names a plan in the same field.
    for (const CloudCatalogOffer& offer : *offers)
        if (offer.kind == u"tier" && offer.tier && *offer.tier == plan)
            return offer;
    return std::nullopt;
}

std::optional<CloudCatalogOffer> CloudCatalog::upgradeOffer(const QString& fromPlan, const QString& toPlan) const
{
    if (!offers)
        return std::nullopt;
    for (const CloudCatalogOffer& offer : *offers)
        if (offer.kind == u"tier_upgrade" && offer.from && *offer.from == fromPlan && offer.to && *offer.to == toPlan)
            return offer;
    return std::nullopt;
}

// Unlike upgradeOffer, the destination is left open. With lite to standard listed before lite to
// max, "lite" gives the standard offer. An offer with an empty destination is passed over and the
// search goes on.
std::optional<CloudCatalogOffer> CloudCatalog::upgradeFrom(const QString& plan) const
{
    if (!offers)
        return std::nullopt;
    for (const CloudCatalogOffer& offer : *offers)
        if (offer.kind == u"tier_upgrade" && offer.from && *offer.from == plan && offer.to && !offer.to->isEmpty())
            return offer;
    return std::nullopt;
}

// With a "tier" offer for lite and an upgrade from lite to standard, no plan gives "lite", "lite"
// gives "standard", and "standard" gives none.
std::optional<QString> CloudCatalog::voucherPlan(const std::optional<QString>& plan) const
{
    if (plan) {
        const std::optional<CloudCatalogOffer> upgrade = upgradeFrom(*plan);
        // A pet with a plan ends here either way; falling through to the loop below would offer it
        // the first plan on sale instead of an upgrade.
        return upgrade ? upgrade->to : std::nullopt;
    }
    if (!offers)
        return std::nullopt;
    for (const CloudCatalogOffer& offer : *offers)
        if (offer.kind == u"tier" && offer.tier && !offer.tier->isEmpty())
            return offer.tier;
    return std::nullopt;
}

#include "moc_CloudCatalog.cpp"
