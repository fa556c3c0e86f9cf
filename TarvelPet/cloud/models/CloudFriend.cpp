/*
 * Decodes a friend with the optional bond and the pet cards nested in it, and gives both record
 * types equality and a hash. The hash functions feed in the same members that operator== compares,
 * in declaration order, so equal values can serve as keys in Qt's hash containers.
 */
#include "CloudFriend.h"

CloudFriendBond CloudFriendBond::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudFriendBond v;
    v.days = r.required<qint64>(QStringLiteral("days"));
    v.level = r.required<qint64>(QStringLiteral("level"));
    // Left empty when there is no next level, so a reader must test it before working out the days
    // still to go, such as `*next - days`.
    v.next = r.optional<qint64>(QStringLiteral("next"));
    v.today = r.optional<bool>(QStringLiteral("today"));
    return v;
}

bool CloudFriendBond::operator==(const CloudFriendBond& other) const
{
    return cloudEqual(days, other.days)
        && cloudEqual(level, other.level)
        && cloudEqual(next, other.next)
        && cloudEqual(today, other.today);
}

size_t qHash(const CloudFriendBond& value, size_t seed)
{
    // Each call takes the seed the one before returned, so every member affects the result. Hash
    // no member that operator== ignores: equal values could then get different hashes and lookups
    // would miss.
    seed = cloudHash(seed, value.days);
    seed = cloudHash(seed, value.level);
    seed = cloudHash(seed, value.next);
    seed = cloudHash(seed, value.today);
    return seed;
}

CloudFriend CloudFriend::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudFriend v;
    v.userId = r.required<QString>(QStringLiteral("user_id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.avatar = r.optional<QString>(QStringLiteral("avatar"));
    v.since = r.optional<QDateTime>(QStringLiteral("since"));
    v.bond = r.optional<CloudFriendBond>(QStringLiteral("bond"));
    // Kept optional so that "not reported" stays distinct from "nothing done yet", which is an
    // empty list.
    v.doneToday = r.optional<QStringList>(QStringLiteral("done_today"));
    v.pets = r.required<std::vector<CloudPetCard>>(QStringLiteral("pets"));
    return v;
}

bool CloudFriend::operator==(const CloudFriend& other) const
{
    return cloudEqual(userId, other.userId)
        && cloudEqual(name, other.name)
        && cloudEqual(avatar, other.avatar)
        && cloudEqual(since, other.since)
        && cloudEqual(bond, other.bond)
        && cloudEqual(doneToday, other.doneToday)
        && cloudEqual(pets, other.pets);
}

size_t qHash(const CloudFriend& value, size_t seed)
{
    seed = cloudHash(seed, value.userId);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.avatar);
    seed = cloudHash(seed, value.since);
    seed = cloudHash(seed, value.bond);
    seed = cloudHash(seed, value.doneToday);
    seed = cloudHash(seed, value.pets);
    return seed;
}

#include "moc_CloudFriend.cpp"
