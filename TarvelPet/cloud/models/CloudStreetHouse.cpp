/*
 * Decodes the houses of a street, each with the pets in it, and compares them. A house takes its
 * own fields by key and its pets as a vector of the pet type, whose own decode handles one pet
 * object. Both equality operators go through the full set of decoded fields, and the pets count as
 * part of their house.
 */
#include "CloudStreetHouse.h"

CloudStreetHousePet CloudStreetHousePet::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudStreetHousePet v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.species = r.optional<QString>(QStringLiteral("species"));
    v.portrait = r.optional<CloudPetCardFile>(QStringLiteral("portrait"));
    v.doing = r.optional<QString>(QStringLiteral("doing"));
    return v;
}

// Two records of the same pet differ when only doing has changed, so this tells whether the
// content is the same, not whether it is the same pet.
bool CloudStreetHousePet::operator==(const CloudStreetHousePet& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(species, other.species)
        && cloudEqual(portrait, other.portrait)
        && cloudEqual(doing, other.doing);
}

CloudStreetHouse CloudStreetHouse::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudStreetHouse v;
    v.userId = r.required<QString>(QStringLiteral("user_id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.avatar = r.optional<QString>(QStringLiteral("avatar"));
    v.updatedAt = r.optional<QDateTime>(QStringLiteral("updated_at"));
    // Kept optional so that a missing key can still be told from an explicit false after decoding.
    v.open = r.optional<bool>(QStringLiteral("open"));
    v.bond = r.optional<CloudFriendBond>(QStringLiteral("bond"));
    // Read as required, unlike bond, so a house without pets is expected to carry an empty list.
    v.pets = r.required<std::vector<CloudStreetHousePet>>(QStringLiteral("pets"));
    return v;
}

bool CloudStreetHouse::operator==(const CloudStreetHouse& other) const
{
    return cloudEqual(userId, other.userId)
        && cloudEqual(name, other.name)
        && cloudEqual(avatar, other.avatar)
        && cloudEqual(updatedAt, other.updatedAt)
        && cloudEqual(open, other.open)
        && cloudEqual(bond, other.bond)
        && cloudEqual(pets, other.pets);
}

#include "moc_CloudStreetHouse.cpp"
