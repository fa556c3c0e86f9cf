/*
 * Derives a pet's behaviour numbers from one value that the constructor holds within 0 to 1, so
 * the formulas need no range checks of their own. Moods are named steps of that value, turned to
 * and from text through one table.
 */
#include "Temperament.h"

#include <algorithm>
#include <cmath>

namespace TarvelKit {

namespace {

// Indexed by the Mood enumerator, so the order must match the enum's.
const char* const moodTexts[] = {"sleepy", "calm", "balanced", "lively", "bouncy"};

} // namespace

QString Temperament::text(Mood mood)
{
    return QString::fromLatin1(moodTexts[size_t(mood)]);
}

std::optional<Temperament::Mood> Temperament::moodFromText(const QString& text)
{
    for (const Mood mood : allMoods)
        if (text == QLatin1String(moodTexts[size_t(mood)]))
            return mood;
    return std::nullopt;
}

// NaN is tested first because std::clamp would let it through.
Temperament::Temperament(double value) : m_value(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0)) {}

double Temperament::rest() const
{
    // Weighted geometric mean of 900 and 10: at 0.5, the square root of 9000, about 95 s.
    return std::pow(900.0, 1.0 - m_value) * std::pow(10.0, m_value);
}

double Temperament::restLength(double random) const
{
    return rest() * (1.0 + (2.0 * random - 1.0) * jitter);
}

double Temperament::sleepChance() const
{
    return 0.9 - 0.75 * m_value;
}

qint64 Temperament::boutLength() const
{
    return nearestInt64(3.0 * m_value) + 1;
}

ClosedRange Temperament::walk() const
{
    return ClosedRange{0.05 + 0.2 * m_value, 0.12 + 0.48 * m_value};
}

double Temperament::liveliness() const
{
    return 0.6 * m_value * m_value;
}

double Temperament::runChance() const
{
    // The max keeps values below 0.4 from going negative; 0.7 gives 0.2.
    return 0.4 * std::max(0.0, (m_value - 0.4) / 0.6);
}

Temperament::Mood Temperament::mood() const
{
    if (m_value < 0.15)
        return Mood::sleepy;
    if (m_value < 0.4)
        return Mood::calm;
    if (m_value < 0.6)
        return Mood::balanced;
    if (m_value < 0.85)
        return Mood::lively;
    return Mood::bouncy;
}

} // namespace TarvelKit
