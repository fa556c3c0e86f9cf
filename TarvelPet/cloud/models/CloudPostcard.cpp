/*
 * Decodes a visit's postcard from its JSON object, where everything but the pet's name must be
 * present, and compares two postcards field by field.
 */
#include "CloudPostcard.h"

CloudPostcard CloudPostcard::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudPostcard v;
    v.id = r.required<qint64>(QStringLiteral("id"));
    v.path = r.required<QString>(QStringLiteral("path"));
    v.at = r.required<QDateTime>(QStringLiteral("at"));
    v.hosted = r.required<bool>(QStringLiteral("hosted"));
    v.host = r.required<QString>(QStringLiteral("host"));
    v.guest = r.required<QString>(QStringLiteral("guest"));
    // A card without a pet name still loads; an empty name is kept as present and differs from
    // none.
    v.petName = r.optional<QString>(QStringLiteral("pet_name"));
    return v;
}

bool CloudPostcard::operator==(const CloudPostcard& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(path, other.path)
        && cloudEqual(at, other.at)
        && cloudEqual(hosted, other.hosted)
        && cloudEqual(host, other.host)
        && cloudEqual(guest, other.guest)
        && cloudEqual(petName, other.petName);
}

#include "moc_CloudPostcard.cpp"
