/*
 * Reads pet cards and their file references out of JSON replies, and lets them be compared and
 * used as hash keys. A card hands its two file members to the reader, which calls the file's own
 * decode, so a fault in a file that is present fails the whole card. Equality and hash go through
 * the same fields with matching rules for text; a field added to one belongs in the other, since
 * equal values must hash alike.
 */
#include "CloudPetCard.h"

CloudPetCardFile CloudPetCardFile::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPetCardFile v;
    v.store = r.required<QString>(QStringLiteral("store"));
    v.path = r.required<QString>(QStringLiteral("path"));
    // An absent size stays apart from a size of 0, both in equality and in the hash.
    v.bytes = r.optional<qint64>(QStringLiteral("bytes"));
    return v;
}

bool CloudPetCardFile::operator==(const CloudPetCardFile& other) const
{
    return cloudEqual(store, other.store)
        && cloudEqual(path, other.path)
        && cloudEqual(bytes, other.bytes);
}

size_t qHash(const CloudPetCardFile& value, size_t seed)
{
    // Each result seeds the next step, so swapping the texts of store and path normally gives
    // another hash.
    seed = cloudHash(seed, value.store);
    seed = cloudHash(seed, value.path);
    seed = cloudHash(seed, value.bytes);
    return seed;
}

CloudPetCard CloudPetCard::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPetCard v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.species = r.optional<QString>(QStringLiteral("species"));
    v.breed = r.optional<QString>(QStringLiteral("breed"));
    v.sex = r.optional<QString>(QStringLiteral("sex"));
    v.birthday = r.optional<QString>(QStringLiteral("birthday"));
    // Missing or null leaves none, but an object without "store" or "path" throws.
    v.portrait = r.optional<CloudPetCardFile>(QStringLiteral("portrait"));
    v.visitor = r.optional<CloudPetCardFile>(QStringLiteral("visitor"));
    return v;
}

bool CloudPetCard::operator==(const CloudPetCard& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(name, other.name)
        && cloudEqual(species, other.species)
        && cloudEqual(breed, other.breed)
        && cloudEqual(sex, other.sex)
        && cloudEqual(birthday, other.birthday)
        && cloudEqual(portrait, other.portrait)
        && cloudEqual(visitor, other.visitor);
}

size_t qHash(const CloudPetCard& value, size_t seed)
{
    seed = cloudHash(seed, value.id);
    seed = cloudHash(seed, value.code);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.species);
    seed = cloudHash(seed, value.breed);
    seed = cloudHash(seed, value.sex);
    seed = cloudHash(seed, value.birthday);
    // The optional overload mixes in 1 for a present file and 0 for an absent one, then calls the
    // file's qHash with seed 0.
    seed = cloudHash(seed, value.portrait);
    seed = cloudHash(seed, value.visitor);
    return seed;
}

#include "moc_CloudPetCard.cpp"
