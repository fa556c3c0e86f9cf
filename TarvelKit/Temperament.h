#pragma once

// A pet's character as one number from 0 (sleepy) to 1 (bouncy), and the numbers its behaviour
// draws from it: rests between bouts, the chance to fall asleep, bout lengths, walking and running.

#include "Numbers.h"

#include <QString>
#include <array>
#include <optional>

namespace TarvelKit {

class TARVELKIT_EXPORT Temperament {
public:
    enum class Mood { sleepy, calm, balanced, lively, bouncy };
    static constexpr std::array<Mood, 5> allMoods{Mood::sleepy, Mood::calm, Mood::balanced, Mood::lively,
                                                  Mood::bouncy};
    static QString text(Mood mood);
    // Exactly one of the five words; none otherwise.
    static std::optional<Mood> moodFromText(const QString& text);

    // How much a rest varies either way: ±35 %.
    static constexpr double jitter = 0.35;

    // Clamped to 0 … 1; a value that is not a number gives 0.
    explicit Temperament(double value);

    double value() const { return m_value; }

    // Seconds between bouts: 900 s at 0, 10 s at 1, evenly spaced on a logarithmic scale between.
    double rest() const;
    // `rest` varied by a random number in 0 … 1: from 0.65 × rest at 0 to 1.35 × rest at 1.
    double restLength(double random) const;
    double sleepChance() const;
    // Activities in a bout: 1 at 0 up to 4 at 1.
    qint64 boutLength() const;
    // The walking speeds to choose from.
    ClosedRange walk() const;
    double liveliness() const;
    // 0 up to 0.4, then rising to 0.4 at 1.
    double runChance() const;
    // Lower bounds 0.15 calm, 0.4 balanced, 0.6 lively, 0.85 bouncy, each included.
    Mood mood() const;

    bool operator==(const Temperament&) const = default;

private:
    double m_value;
};

} // namespace TarvelKit
