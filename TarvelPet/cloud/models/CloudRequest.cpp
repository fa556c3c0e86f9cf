/*
 * Turns the JSON of one friend request into a value and lets such values be compared and hashed.
 * decode fills a fresh object by key, and equality and qHash then work on the same four fields.
 */
#include "CloudRequest.h"

CloudRequest CloudRequest::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudRequest v;
    v.userId = r.required<QString>(QStringLiteral("user_id"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.avatar = r.optional<QString>(QStringLiteral("avatar"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    return v;
}

// Goes beyond the identity: two requests with the same userId but different names are unequal.
bool CloudRequest::operator==(const CloudRequest& other) const
{
    return cloudEqual(userId, other.userId)
        && cloudEqual(name, other.name)
        && cloudEqual(avatar, other.avatar)
        && cloudEqual(createdAt, other.createdAt);
}

// Must not take in a field that equality leaves out, because equal values have to hash alike.
size_t qHash(const CloudRequest& value, size_t seed)
{
    seed = cloudHash(seed, value.userId);
    seed = cloudHash(seed, value.name);
    seed = cloudHash(seed, value.avatar);
    seed = cloudHash(seed, value.createdAt);
    return seed;
}

#include "moc_CloudRequest.cpp"
