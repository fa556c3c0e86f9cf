/*
 * Decodes one notice and reads single values out of its payload. The payload is kept as loose JSON
 * under its own keys, and string() and integer() look a key up when asked. Both answer none for a
 * missing key or an unfit value, so callers need one check.
 */
#include "CloudNotice.h"

#include <cmath>

CloudNotice CloudNotice::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudNotice v;
    v.id = r.required<qint64>(QStringLiteral("id"));
    v.kind = r.required<QString>(QStringLiteral("kind"));
    v.read = r.required<bool>(QStringLiteral("read"));
    v.createdAt = r.required<QDateTime>(QStringLiteral("created_at"));
    v.payload = r.required<std::map<QString, TarvelKit::JSONValue>>(QStringLiteral("payload"));
    return v;
}

bool CloudNotice::operator==(const CloudNotice& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(kind, other.kind)
        && cloudEqual(read, other.read)
        && cloudEqual(createdAt, other.createdAt)
        && cloudEqual(payload, other.payload);
}

// An empty text counts as none, so a caller that gets a value can show it as it is.
std::optional<QString> CloudNotice::string(const QString& key) const
{
    const auto found = payload.find(key);
    if (found == payload.end())
        return std::nullopt;
    std::optional<QString> text = found->second.string();
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
std::optional<qint64> CloudNotice::integer(const QString& key) const
{
    const auto found = payload.find(key);
    if (found == payload.end())
        return std::nullopt;
    const std::optional<double> number = found->second.number();
    if (!number)
        return std::nullopt;
    // A cast from a double outside the integer range (or not finite) is undefined: give none.
    const double whole = std::trunc(*number);
    // The largest qint64 has no exact double and would round up to this value, so the upper bound
    // is exclusive while -twoTo63 itself still fits.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (!std::isfinite(whole) || whole < -twoTo63 || whole >= twoTo63)
        return std::nullopt;
    return qint64(whole);
}

#include "moc_CloudNotice.cpp"
