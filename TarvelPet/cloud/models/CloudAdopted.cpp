/*
 * Reads the reply to an adoption and compares two replies; only the code adopted from is read as
 * optional, the new pet's id and code being required.
 */
#include "CloudAdopted.h"

CloudAdopted CloudAdopted::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudAdopted v;
    v.id = r.required<QString>(QStringLiteral("id"));
    v.code = r.required<QString>(QStringLiteral("code"));
    v.adoptedFromCode = r.optional<QString>(QStringLiteral("adopted_from_code"));
    return v;
}

bool CloudAdopted::operator==(const CloudAdopted& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(code, other.code)
        && cloudEqual(adoptedFromCode, other.adoptedFromCode);
}

#include "moc_CloudAdopted.cpp"
