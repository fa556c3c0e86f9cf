/*
 * Decodes the dashboard as a tree: the sums, a list of days and the coins earned, with one record
 * type for each level. Each type reads its own keys and compares its own members, and
 * CloudDashboard combines the other two. The sums and the days are read independently, and nothing
 * here checks that the days add up to the sums.
 */
#include "CloudDashboard.h"

CloudDashboardTotals CloudDashboardTotals::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudDashboardTotals v;
    v.works = r.required<qint64>(QStringLiteral("works"));
    v.installs = r.required<qint64>(QStringLiteral("installs"));
    v.likes = r.required<qint64>(QStringLiteral("likes"));
    v.favorites = r.required<qint64>(QStringLiteral("favorites"));
    v.adaptations = r.required<qint64>(QStringLiteral("adaptations"));
    v.comments = r.required<qint64>(QStringLiteral("comments"));
    return v;
}

bool CloudDashboardTotals::operator==(const CloudDashboardTotals& other) const
{
    // A member added to the struct needs a line in decode and one here; left out here, two values
    // that differ only in it would count as equal.
    return cloudEqual(works, other.works)
        && cloudEqual(installs, other.installs)
        && cloudEqual(likes, other.likes)
        && cloudEqual(favorites, other.favorites)
        && cloudEqual(adaptations, other.adaptations)
        && cloudEqual(comments, other.comments);
}

CloudDashboardDay CloudDashboardDay::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudDashboardDay v;
    // Stays text instead of becoming a QDateTime like the other records' times, so no time zone
    // conversion can move figures to a neighbouring day.
    v.day = r.required<QString>(QStringLiteral("day"));
    v.installs = r.required<qint64>(QStringLiteral("installs"));
    v.likes = r.required<qint64>(QStringLiteral("likes"));
    v.favorites = r.required<qint64>(QStringLiteral("favorites"));
    v.adaptations = r.required<qint64>(QStringLiteral("adaptations"));
    v.comments = r.required<qint64>(QStringLiteral("comments"));
    return v;
}

bool CloudDashboardDay::operator==(const CloudDashboardDay& other) const
{
    return cloudEqual(day, other.day)
        && cloudEqual(installs, other.installs)
        && cloudEqual(likes, other.likes)
        && cloudEqual(favorites, other.favorites)
        && cloudEqual(adaptations, other.adaptations)
        && cloudEqual(comments, other.comments);
}

CloudDashboard CloudDashboard::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudDashboard v;
    v.totals = r.required<CloudDashboardTotals>(QStringLiteral("totals"));
    // The key is required, but the array may have no elements, which gives an empty vector.
    v.daily = r.required<std::vector<CloudDashboardDay>>(QStringLiteral("daily"));
    v.coinsEarned = r.required<qint64>(QStringLiteral("coins_earned"));
    return v;
}

bool CloudDashboard::operator==(const CloudDashboard& other) const
{
    return cloudEqual(totals, other.totals)
        && cloudEqual(daily, other.daily)
        && cloudEqual(coinsEarned, other.coinsEarned);
}

#include "moc_CloudDashboard.cpp"
