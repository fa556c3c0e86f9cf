/*
 * Reads one guestbook line, a visiting pet's card with its owner and visit figures, and compares
 * lines by all fields. A further visit makes a line unequal to its old copy while the pet's `id`
 * still matches.
 */
#include "CloudGuest.h"

CloudGuest CloudGuest::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudGuest v;
    v.pet = r.required<CloudPetCard>(QStringLiteral("pet"));
    v.owner = r.required<QString>(QStringLiteral("owner"));
    v.visits = r.required<qint64>(QStringLiteral("visits"));
    v.first = r.required<QDateTime>(QStringLiteral("first"));
    v.last = r.required<QDateTime>(QStringLiteral("last"));
    return v;
}

bool CloudGuest::operator==(const CloudGuest& other) const
{
    return cloudEqual(pet, other.pet)
        && cloudEqual(owner, other.owner)
        && cloudEqual(visits, other.visits)
        && cloudEqual(first, other.first)
        && cloudEqual(last, other.last);
}

#include "moc_CloudGuest.cpp"
