/*
 * Pins the numbers derived from a single temperament value between 0 and 1 (rest times, chances,
 * walking range, bout length, mood) and the box height PetSize computes from a pet's sleeping and
 * standing heights. Expected values sit in tables, with extra checks at rounding points, mood
 * bounds and unusable input.
 */
#include "PetSize.h"
#include "Temperament.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;
using Mood = Temperament::Mood;

TEST(Temperament, ValueIsClampedAndNotANumberGivesZero)
{
    // NaN needs its own rule, since comparisons with it are false and a plain clamp could let it
    // through. The infinities clamp like other numbers.
    const std::pair<double, double> cases[] = {
        {1.7, 1}, {-0.2, 0}, {0.25, 0.25}, {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 1}, {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [given, value] : cases)
        EXPECT_EQ(Temperament(given).value(), value) << given;
    EXPECT_EQ(Temperament(1.7), Temperament(1));
    EXPECT_NE(Temperament(0.5), Temperament(0.6));
}

TEST(Temperament, DerivedNumbers)
{
    struct Case {
        double v;
        double rest, sleepChance, liveliness, runChance, walkLow, walkHigh;
        qint64 boutLength;
        Mood mood;
    };
    // The rows fit simple curves: rest is 900 × 90^(−v), sleepChance 0.9 − 0.75v, liveliness
    // 0.6v², and the walk starts at 0.05 + 0.2v and ends at 2.4 times that. runChance stays 0 at
    // low values and reaches 0.4 at 1.
    const Case cases[] = {
        {0, 900, 0.9, 0, 0, 0.05, 0.12, 1, Mood::sleepy},
        {0.1, 573.8762589235353, 0.825, 0.006, 0, 0.07, 0.168, 1, Mood::sleepy},
        {0.5, 30 * std::sqrt(10.0), 0.525, 0.15, 0.4 / 6, 0.15, 0.36, 3, Mood::balanced},
        {1, 10, 0.15, 0.6, 0.4, 0.25, 0.6, 4, Mood::bouncy},
    };
    for (const auto& c : cases) {
        const Temperament t(c.v);
        // The tolerance is relative because rest runs from 10 to 900.
        EXPECT_NEAR(t.rest(), c.rest, 1e-9 * c.rest) << c.v;
        EXPECT_NEAR(t.sleepChance(), c.sleepChance, 1e-12) << c.v;
        EXPECT_NEAR(t.liveliness(), c.liveliness, 1e-12) << c.v;
        EXPECT_NEAR(t.runChance(), c.runChance, 1e-12) << c.v;
        EXPECT_NEAR(t.walk().lowerBound, c.walkLow, 1e-12) << c.v;
        EXPECT_NEAR(t.walk().upperBound, c.walkHigh, 1e-12) << c.v;
        EXPECT_EQ(t.boutLength(), c.boutLength) << c.v;
        EXPECT_EQ(t.mood(), c.mood) << c.v;
    }
    EXPECT_NEAR(Temperament(0.5).rest(), 94.868329805, 1e-8);
    // nearest(1.5) goes away from zero.
    EXPECT_EQ(Temperament(0.5).boutLength(), 3);
    // boutLength is 1 + nearest(3v): here 3v is 0.5, which rounds up to 1 and gives 2.
    EXPECT_EQ(Temperament(1.0 / 6).boutLength(), 2);
}

TEST(Temperament, RestLengthVariesByThirtyFivePercent)
{
    const Temperament t(0.5);
    EXPECT_EQ(Temperament::jitter, 0.35);
    // The argument runs from 0 to 1 and maps evenly onto 1 − jitter to 1 + jitter, with 0.5
    // leaving rest() unchanged.
    EXPECT_DOUBLE_EQ(t.restLength(0), 0.65 * t.rest());
    EXPECT_DOUBLE_EQ(t.restLength(1), 1.35 * t.rest());
    EXPECT_DOUBLE_EQ(t.restLength(0.5), t.rest());
}

TEST(Temperament, MoodBoundsIncludeTheirLowerEnd)
{
    const std::pair<double, Mood> cases[] = {
        {0.1499, Mood::sleepy}, {0.15, Mood::calm},     {0.3999, Mood::calm},   {0.4, Mood::balanced},
        {0.5999, Mood::balanced}, {0.6, Mood::lively}, {0.8499, Mood::lively}, {0.85, Mood::bouncy},
    };
    for (const auto& [v, mood] : cases)
        EXPECT_EQ(Temperament(v).mood(), mood) << v;

    for (const Mood mood : Temperament::allMoods)
        EXPECT_EQ(Temperament::moodFromText(Temperament::text(mood)), mood);
    EXPECT_EQ(Temperament::moodFromText(QStringLiteral("bouncy")), Mood::bouncy);
    EXPECT_EQ(Temperament::moodFromText(QStringLiteral("Bouncy")), std::nullopt);
    EXPECT_EQ(Temperament::moodFromText(QString()), std::nullopt);
}

TEST(PetSize, BoxHeight)
{
    struct Case {
        double sleeping;
        std::optional<double> standing;
        double desk;
        double box;
    };
    // Without a usable standing height the box is desk / sleeping: 0.55 / 0.5 = 1.1. Above 1.3 ×
    // sleeping it is desk × √1.3 / √(sleeping × standing), which also gives 1.1 at exactly 0.65,
    // so there is no jump. A sleeping height that is zero, negative or NaN gives the desk height
    // itself.
    const Case cases[] = {
        {0.5, std::nullopt, 0.55, 1.1},
        {0.5, 0.65, 0.55, 1.1},                    // standing exactly 1.3 × sleeping
        {0.5, 0.8, 0.55, 0.55 * 1.140175425099138 / std::sqrt(0.4)},
        {0, 0.8, 0.55, 0.55},
        {-0.1, std::nullopt, 0.55, 0.55},
        {std::nan(""), 0.8, 0.55, 0.55},
        {0.5, 0, 0.55, 1.1},
        {0.5, -1, 0.55, 1.1},
        {0.5, std::nan(""), 0.55, 1.1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PetSize::boxHeight(c.sleeping, c.standing, c.desk), c.box, 1e-12)
            << c.sleeping << " " << c.standing.value_or(-99);
    EXPECT_NEAR(PetSize::boxHeight(0.5, 0.8, 0.55), 0.9915, 1e-4);
    EXPECT_EQ(PetSize::standingOverSleeping, 1.3);
    EXPECT_EQ(PetSize::kitten, 0.65);
}
