/*
 * Turns the adoption centre's JSON into plain values and compares them field by field. A field
 * lives in three places, the member with its property, decode and the comparison, and these have
 * to change together.
 */
#include "CloudAdoptable.h"

// No field of a card is asked for as required, so whoever uses one tests it first.
CloudAdoptableCard CloudAdoptableCard::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudAdoptableCard v;
    v.breed = r.optional<TarvelKit::LocalizedText>(QStringLiteral("breed"));
    v.looks = r.optional<TarvelKit::LocalizedText>(QStringLiteral("looks"));
    v.birthday = r.optional<QString>(QStringLiteral("birthday"));
    v.temperament = r.optional<double>(QStringLiteral("temperament"));
    return v;
}

// A field left out here would let two cards that differ only in it count as equal.
bool CloudAdoptableCard::operator==(const CloudAdoptableCard& other) const
{
    return cloudEqual(breed, other.breed)
        && cloudEqual(looks, other.looks)
        && cloudEqual(birthday, other.birthday)
        && cloudEqual(temperament, other.temperament);
}

CloudAdoptable CloudAdoptable::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudAdoptable v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<TarvelKit::LocalizedText>(QStringLiteral("name"));
    v.species = r.required<QString>(QStringLiteral("species"));
    v.sex = r.optional<QString>(QStringLiteral("sex"));
    v.card = r.optional<CloudAdoptableCard>(QStringLiteral("card"));
    v.story = r.optional<TarvelKit::LocalizedText>(QStringLiteral("story"));
    // Whole cents in an integer, so 499 is 4.99 dollars with no rounding.
    v.priceUsdCents = r.required<qint64>(QStringLiteral("price_usd_cents"));
    v.adopters = r.required<qint64>(QStringLiteral("adopters"));
    v.mine = r.optional<QString>(QStringLiteral("mine"));
    v.left = r.required<qint64>(QStringLiteral("left"));
    return v;
}

// The counts take part too: an offer with the same id becomes unequal when its adopters go from 12
// to 13.
bool CloudAdoptable::operator==(const CloudAdoptable& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(species, other.species)
        && cloudEqual(sex, other.sex)
        && cloudEqual(card, other.card)
        && cloudEqual(story, other.story)
        && cloudEqual(priceUsdCents, other.priceUsdCents)
        && cloudEqual(adopters, other.adopters)
        && cloudEqual(mine, other.mine)
        && cloudEqual(left, other.left);
}

#include "moc_CloudAdoptable.cpp"
