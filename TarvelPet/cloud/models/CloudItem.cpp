/*
 * Turns one shop item from a JSON reply into a CloudItem and compares two items. decode() fills a
 * default-built value through a single CloudReader, and operator== walks the same twelve fields in
 * the same order. Both lists are written by hand, so a new field has to be added to each of them.
 */
#include "CloudItem.h"

CloudItem CloudItem::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudItem v;
    v.sku = r.required<QString>(QStringLiteral("sku"));
    v.title = r.required<QString>(QStringLiteral("title"));
    v.detail = r.required<QString>(QStringLiteral("detail"));
    // None is kept apart from 0 here: an item without a price is not an item that costs 0 coins.
    v.priceCoins = r.optional<qint64>(QStringLiteral("price_coins"));
    v.rarity = r.optional<QString>(QStringLiteral("rarity"));
    v.season = r.optional<QString>(QStringLiteral("season"));
    v.editionSize = r.optional<qint64>(QStringLiteral("edition_size"));
    v.sold = r.required<qint64>(QStringLiteral("sold"));
    v.foundersOnly = r.required<bool>(QStringLiteral("founders_only"));
    v.endsAt = r.optional<QDateTime>(QStringLiteral("ends_at"));
    v.preview = r.optional<QString>(QStringLiteral("preview"));
    v.owned = r.required<bool>(QStringLiteral("owned"));
    return v;
}

bool CloudItem::operator==(const CloudItem& other) const
{
    // The chain stops at the first difference, so items with different sku are told apart by one
    // comparison.
    return cloudEqual(sku, other.sku)
        && cloudEqual(title, other.title)
        && cloudEqual(detail, other.detail)
        && cloudEqual(priceCoins, other.priceCoins)
        && cloudEqual(rarity, other.rarity)
        && cloudEqual(season, other.season)
        && cloudEqual(editionSize, other.editionSize)
        && cloudEqual(sold, other.sold)
        && cloudEqual(foundersOnly, other.foundersOnly)
        && cloudEqual(endsAt, other.endsAt)
        && cloudEqual(preview, other.preview)
        && cloudEqual(owned, other.owned);
}

#include "moc_CloudItem.cpp"
