/*
 * Decodes a bought gift, compares gifts by all fields and derives the text that identifies one in
 * a list.
 */
#include "CloudGift.h"

#include "CloudNumbers.h"

CloudGift CloudGift::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudGift v;
    v.code = r.optional<QString>(QStringLiteral("code"));
    v.tier = r.required<QString>(QStringLiteral("tier"));
    v.status = r.required<QString>(QStringLiteral("status"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    v.redeemedAt = r.optional<QDateTime>(QStringLiteral("redeemed_at"));
    return v;
}

bool CloudGift::operator==(const CloudGift& other) const
{
    return cloudEqual(code, other.code)
        && cloudEqual(tier, other.tier)
        && cloudEqual(status, other.status)
        && cloudEqual(createdAt, other.createdAt)
        && cloudEqual(redeemedAt, other.redeemedAt);
}

QString CloudGift::id() const
{
    // Tests presence, not content. A gift that gains or loses its code between two replies
    // therefore changes its identity.
    if (code)
        return *code;
    // Dividing as double keeps the milliseconds: 12500 gives 12.5, where integer division would
    // give 12.
    return tier + u'-' + secondsText(double(createdAt.toMSecsSinceEpoch()) / 1000.0);
}

#include "moc_CloudGift.cpp"
