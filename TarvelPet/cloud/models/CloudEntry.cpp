/*
 * Reads one line of the wallet history and compares lines by all their fields. `bucket` and
 * `reason` stay plain text, not enums, so a word unknown to this program is kept as sent.
 */
#include "CloudEntry.h"

CloudEntry CloudEntry::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudEntry v;
    v.id = r.required<qint64>(QStringLiteral("id"));
    v.amount = r.required<qint64>(QStringLiteral("amount"));
    v.bucket = r.required<QString>(QStringLiteral("bucket"));
    v.reason = r.required<QString>(QStringLiteral("reason"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    return v;
}

bool CloudEntry::operator==(const CloudEntry& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(amount, other.amount)
        && cloudEqual(bucket, other.bucket)
        && cloudEqual(reason, other.reason)
        && cloudEqual(createdAt, other.createdAt);
}

#include "moc_CloudEntry.cpp"
