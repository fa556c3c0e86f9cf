/*
 * Decodes the signed-in user's record and compares two of them. The wallet and the entitlements
 * are records of their own, each with its own decode() and operator==, and CloudMe::decode() reads
 * them as nested values. As the comparison covers the nested records too, a change in one coin
 * amount is enough to make two users unequal.
 */
#include "CloudMe.h"

CloudMeCoins CloudMeCoins::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudMeCoins v;
    // Each amount is read under its own key. `available` is not worked out from the other two, so
    // code that alters one amount in memory must not expect the rest to follow.
    v.balance = r.required<qint64>(QStringLiteral("balance"));
    v.held = r.required<qint64>(QStringLiteral("held"));
    v.available = r.required<qint64>(QStringLiteral("available"));
    return v;
}

bool CloudMeCoins::operator==(const CloudMeCoins& other) const
{
    return cloudEqual(balance, other.balance)
        && cloudEqual(held, other.held)
        && cloudEqual(available, other.available);
}

CloudMeEntitlement CloudMeEntitlement::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudMeEntitlement v;
    v.kind = r.required<QString>(QStringLiteral("kind"));
    // May be none, so `kind` alone has to be enough to tell what such an entitlement is.
    v.item = r.optional<QString>(QStringLiteral("item"));
    v.quantity = r.required<qint64>(QStringLiteral("quantity"));
    v.used = r.required<qint64>(QStringLiteral("used"));
    return v;
}

bool CloudMeEntitlement::operator==(const CloudMeEntitlement& other) const
{
    // `used` takes part, so the same entitlement before and after one use compares unequal.
    return cloudEqual(kind, other.kind)
        && cloudEqual(item, other.item)
        && cloudEqual(quantity, other.quantity)
        && cloudEqual(used, other.used);
}

CloudMe CloudMe::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudMe v;
    v.userId = r.required<QString>(QStringLiteral("user_id"));
    v.status = r.required<QString>(QStringLiteral("status"));
    v.displayName = r.optional<QString>(QStringLiteral("display_name"));
    v.avatar = r.optional<QString>(QStringLiteral("avatar"));
    v.coins = r.required<CloudMeCoins>(QStringLiteral("coins"));
    // None means the reply carried no vouchers record, which is not the same as a record whose
    // amounts are zero.
    v.vouchers = r.optional<CloudVouchers>(QStringLiteral("vouchers"));
    v.looksToday = r.optional<qint64>(QStringLiteral("looks_today"));
    // An account without entitlements must still send an empty list; leaving out the key fails the
    // decoding.
    v.entitlements = r.required<std::vector<CloudMeEntitlement>>(QStringLiteral("entitlements"));
    // These two flags have three states: none, false and true. Testing the optional itself only
    // asks whether a value came, so a sent false would pass; read the value inside.
    v.admin = r.optional<bool>(QStringLiteral("admin"));
    v.official = r.optional<bool>(QStringLiteral("official"));
    return v;
}

bool CloudMe::operator==(const CloudMe& other) const
{
    return cloudEqual(userId, other.userId)
        && cloudEqual(status, other.status)
        && cloudEqual(displayName, other.displayName)
        && cloudEqual(avatar, other.avatar)
        && cloudEqual(coins, other.coins)
        && cloudEqual(vouchers, other.vouchers)
        && cloudEqual(looksToday, other.looksToday)
        && cloudEqual(entitlements, other.entitlements)
        && cloudEqual(admin, other.admin)
        && cloudEqual(official, other.official);
}

#include "moc_CloudMe.cpp"
