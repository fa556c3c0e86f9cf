/*
 * Decodes visits by friends' pets and compares them. A visit joins a numeric id and an end time
 * with two nested records, the sender, decoded here, and the pet's card, whose type comes from
 * CloudPetCard.h.
 */
#include "CloudVisit.h"

CloudVisitFrom CloudVisitFrom::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudVisitFrom v;
    v.userId = r.required<QString>(QStringLiteral("user_id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    return v;
}

bool CloudVisitFrom::operator==(const CloudVisitFrom& other) const
{
    return cloudEqual(userId, other.userId)
        && cloudEqual(name, other.name);
}

CloudVisit CloudVisit::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudVisit v;
    v.id = r.required<qint64>(QStringLiteral("id"));
    v.from = r.required<CloudVisitFrom>(QStringLiteral("from"));
    // Only stored, not compared with the clock, so a visit that is already over decodes like a
    // current one.
    v.until = r.required<QDateTime>(QStringLiteral("until"));
    v.pet = r.required<CloudPetCard>(QStringLiteral("pet"));
    return v;
}

bool CloudVisit::operator==(const CloudVisit& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(from, other.from)
        && cloudEqual(until, other.until)
        && cloudEqual(pet, other.pet);
}

#include "moc_CloudVisit.cpp"
