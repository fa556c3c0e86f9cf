/*
 * Decodes the litter rules and works out the expected litter size from the odds. The odds stay
 * keyed by text as they were sent; sortedOdds() turns those keys into numbers through
 * decimalInteger() on every call, and averageSize() builds on its result. Nothing is cached, so
 * both follow the current map.
 */
#include "CloudLitterRules.h"

#include <algorithm>
#include <charconv>

CloudLitterRules CloudLitterRules::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudLitterRules v;
    v.odds = r.required<std::map<QString, double>>(QStringLiteral("odds"));
    v.minBondLevel = r.required<qint64>(QStringLiteral("min_bond_level"));
    v.maxLittersPerPet = r.required<qint64>(QStringLiteral("max_litters_per_pet"));
    v.cooldownDays = r.required<qint64>(QStringLiteral("cooldown_days"));
    v.problem = r.optional<QString>(QStringLiteral("problem"));
    return v;
}

bool CloudLitterRules::operator==(const CloudLitterRules& other) const
{
    return cloudEqual(odds, other.odds)
        && cloudEqual(minBondLevel, other.minBondLevel)
        && cloudEqual(maxLittersPerPet, other.maxLittersPerPet)
        && cloudEqual(cooldownDays, other.cooldownDays)
        && cloudEqual(problem, other.problem);
}

namespace {

// Gives none unless the whole key is one integer that fits qint64: "+3" and "03" give 3, while "3
// " and "3.5" give none.
std::optional<qint64> decimalInteger(const QString& key)
{
    const QByteArray text = key.toLatin1();
    if (key.size() != text.size())
        return std::nullopt;
    const char* first = text.constData();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // This also turns away an empty key and a second sign, as in "+-5".
    if (first == last || *first < '0' || *first > '9') // a sign alone, or no digit first
        return std::nullopt;
    // Read the magnitude unsigned so that -9223372036854775808 still fits.
    quint64 magnitude = 0;
    // from_chars stops at the first character that is not a digit and still reports success, so
    // "3x" is caught only by comparing end with last. A magnitude beyond 64 bits comes back as an
    // error.
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (error != std::errc() || end != last)
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        // The lowest value is returned by name because its magnitude, 9223372036854775808, has no
        // positive qint64 to negate.
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return qint64(magnitude);
}

} // namespace

std::vector<CloudLitterRules::Odds> CloudLitterRules::sortedOdds() const
{
    std::vector<Odds> pairs;
    for (const auto& [key, weight] : odds)
        if (const std::optional<qint64> size = decimalInteger(key))
            pairs.push_back({*size, weight});
    // The map orders its keys as text, with "10" before "2", so a numeric sort is needed. Being
    // stable, it keeps "02" ahead of "2".
    std::stable_sort(pairs.begin(), pairs.end(), [](const Odds& a, const Odds& b) { return a.size < b.size; });
    return pairs;
}

double CloudLitterRules::averageSize() const
{
    const std::vector<Odds> pairs = sortedOdds();
    double total = 0;
    for (const Odds& pair : pairs)
        total += pair.weight;
    // Written as a negation so that a NaN total also returns 0 and never reaches the division. No
    // usable keys give a total of 0 and end here too.
    if (!(total > 0))
        return 0;
    // The weights need not add up to 1 or 100. Sizes 1, 2 and 3 with weights 50, 30 and 20 give
    // 170 / 100 = 1.7.
    double weighted = 0;
    for (const Odds& pair : pairs)
        weighted += double(pair.size) * pair.weight;
    return weighted / total;
}

#include "moc_CloudLitterRules.cpp"
