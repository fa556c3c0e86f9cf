/*
 * Reads what a plan grants a saved pet from JSON and compares two such records field by field.
 */
#include "CloudRights.h"

CloudRights CloudRights::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudRights v;
    // tier and adopted are the two keys that may be missing; std::optional keeps a missing value
    // apart from an empty or false one.
    v.tier = r.optional<QString>(QStringLiteral("tier"));
    v.packs = r.required<QStringList>(QStringLiteral("packs"));
    // The keys of this map are move names taken from the data, not a list fixed in code.
    v.made = r.required<std::map<QString, qint64>>(QStringLiteral("made"));
    v.redoLeft = r.required<qint64>(QStringLiteral("redo_left"));
    v.relearnsLeft = r.required<qint64>(QStringLiteral("relearns_left"));
    v.adopted = r.optional<bool>(QStringLiteral("adopted"));
    return v;
}

bool CloudRights::operator==(const CloudRights& other) const
{
    return cloudEqual(tier, other.tier)
        && cloudEqual(packs, other.packs)
        && cloudEqual(made, other.made)
        && cloudEqual(redoLeft, other.redoLeft)
        && cloudEqual(relearnsLeft, other.relearnsLeft)
        && cloudEqual(adopted, other.adopted);
}

#include "moc_CloudRights.cpp"
