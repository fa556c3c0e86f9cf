/*
 * Reads the account's yearly figures from a JSON object under snake_case keys and compares two
 * such records field by field. Both functions name the ten fields by hand: one added to the struct
 * but left out here would keep its default after decoding and be ignored by equality.
 */
#include "CloudYear.h"

CloudYear CloudYear::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudYear v;
    v.visitsMade = r.required<qint64>(QStringLiteral("visits_made"));
    v.visitsHosted = r.required<qint64>(QStringLiteral("visits_hosted"));
    v.friendsVisited = r.required<qint64>(QStringLiteral("friends_visited"));
    v.pats = r.required<qint64>(QStringLiteral("pats"));
    v.treats = r.required<qint64>(QStringLiteral("treats"));
    v.pawprints = r.required<qint64>(QStringLiteral("pawprints"));
    v.friends = r.required<qint64>(QStringLiteral("friends"));
    // Read as optional, unlike the nine counters, so that having no value stays distinct from an
    // empty string.
    v.bestFriend = r.optional<QString>(QStringLiteral("best_friend"));
    v.kittens = r.required<qint64>(QStringLiteral("kittens"));
    v.postcards = r.required<qint64>(QStringLiteral("postcards"));
    return v;
}

bool CloudYear::operator==(const CloudYear& other) const
{
    return cloudEqual(visitsMade, other.visitsMade)
        && cloudEqual(visitsHosted, other.visitsHosted)
        && cloudEqual(friendsVisited, other.friendsVisited)
        && cloudEqual(pats, other.pats)
        && cloudEqual(treats, other.treats)
        && cloudEqual(pawprints, other.pawprints)
        && cloudEqual(friends, other.friends)
        && cloudEqual(bestFriend, other.bestFriend)
        && cloudEqual(kittens, other.kittens)
        && cloudEqual(postcards, other.postcards);
}

#include "moc_CloudYear.cpp"
