/*
 * Builds Adoption Hall listings from JSON in three nested levels: the listing decodes its pet, and
 * the pet decodes its group of files. A failure at an inner level is not caught here, so one
 * unreadable file reference rejects the entire listing. Equality descends the same way, each level
 * calling the operator of the one below.
 */
#include "CloudPetListing.h"

CloudPetListingPetFiles CloudPetListingPetFiles::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPetListingPetFiles v;
    // Both files may be missing, so {} decodes to a valid group with neither.
    v.portrait = r.optional<CloudPetCardFile>(QStringLiteral("portrait"));
    v.visitor = r.optional<CloudPetCardFile>(QStringLiteral("visitor"));
    return v;
}

bool CloudPetListingPetFiles::operator==(const CloudPetListingPetFiles& other) const
{
    return cloudEqual(portrait, other.portrait)
        && cloudEqual(visitor, other.visitor);
}

CloudPetListingPet CloudPetListingPet::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPetListingPet v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.species = r.optional<QString>(QStringLiteral("species"));
    v.breed = r.optional<QString>(QStringLiteral("breed"));
    v.sex = r.optional<QString>(QStringLiteral("sex"));
    v.birthday = r.optional<QString>(QStringLiteral("birthday"));
    v.eyeColor = r.optional<QString>(QStringLiteral("eye_color"));
    v.tier = r.optional<QString>(QStringLiteral("tier"));
    // Missing or null gives none and [] gives a present, empty list; isKitten is false for both,
    // yet they compare unequal. One element that is not a text fails the pet.
    v.parents = r.optional<QStringList>(QStringLiteral("parents"));
    // The group itself is required even though it may be empty: a pet without "files" throws,
    // while "files": {} is accepted.
    v.files = r.required<CloudPetListingPetFiles>(QStringLiteral("files"));
    return v;
}

// Parents are compared in order, so the same two parents listed the other way round make the pets
// unequal.
bool CloudPetListingPet::operator==(const CloudPetListingPet& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(species, other.species)
        && cloudEqual(breed, other.breed)
        && cloudEqual(sex, other.sex)
        && cloudEqual(birthday, other.birthday)
        && cloudEqual(eyeColor, other.eyeColor)
        && cloudEqual(tier, other.tier)
        && cloudEqual(parents, other.parents)
        && cloudEqual(files, other.files);
}

CloudPetListing CloudPetListing::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPetListing v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.priceCoins = r.required<qint64>(QStringLiteral("price_coins"));
    v.note = r.optional<QString>(QStringLiteral("note"));
    v.listedAt = r.required<QDateTime>(QStringLiteral("listed_at"));
    v.seller = r.required<QString>(QStringLiteral("seller"));
    v.mine = r.required<bool>(QStringLiteral("mine"));
    v.pet = r.required<CloudPetListingPet>(QStringLiteral("pet"));
    return v;
}

// Dates compare as instants: 12:00 UTC equals 14:00 at +02:00. The whole pet takes part, so a
// changed portrait path alone makes two listings differ.
bool CloudPetListing::operator==(const CloudPetListing& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(priceCoins, other.priceCoins)
        && cloudEqual(note, other.note)
        && cloudEqual(listedAt, other.listedAt)
        && cloudEqual(seller, other.seller)
        && cloudEqual(mine, other.mine)
        && cloudEqual(pet, other.pet);
}

#include "moc_CloudPetListing.cpp"
