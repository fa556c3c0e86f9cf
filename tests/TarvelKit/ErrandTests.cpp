/*
 * Checks two sets of calculations against tables of worked values: where a piece stands, when it
 * has arrived and when a push begins, then how far frames must shift to meet the ground. Missing
 * and not-a-number measurements run through both parts, since they must give a defined result and
 * not spoil their neighbours.
 */
#include "Errand.h"
#include "Footing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;

namespace {
constexpr auto none = std::nullopt;
}

TEST(Errand, SpotBesideOrOnTop)
{
    struct Case {
        double from;
        bool onTop;
        double spot;
    };
    // Beside means 0.17 short of the target on the side of approach: 0.5 - 0.17 = 0.33 from the
    // left, 0.67 from the right. Starting exactly on the target picks the left. On top ignores the
    // start.
    const Case cases[] = {
        {0.2, false, 0.33}, {0.8, false, 0.67}, {0.5, false, 0.33}, {0.2, true, 0.5}, {0.8, true, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Errand::spot(c.from, 0.5, 0.1, 0.2, c.onTop), c.spot, 1e-12) << c.from << " " << c.onTop;
}

TEST(Errand, ArrivedWithinAThirdOfHalfTheWidth)
{
    // The tolerance is 0.2 / 3, about 0.067, so 0.06 away counts and 0.08 does not, on either
    // side.
    EXPECT_TRUE(Errand::arrived(0.56, 0.5, 0.2));
    EXPECT_TRUE(Errand::arrived(0.44, 0.5, 0.2));
    EXPECT_FALSE(Errand::arrived(0.58, 0.5, 0.2));
    EXPECT_FALSE(Errand::arrived(0.42, 0.5, 0.2));
    // With no width the tolerance is zero, and standing exactly on the spot must still count.
    EXPECT_TRUE(Errand::arrived(0.5, 0.5, 0));
}

TEST(Errand, PushSpotAndNudge)
{
    // offset 0.85 × 0.2 + 0.05 + 0.1 = 0.32
    EXPECT_NEAR(Errand::pushSpot(0.1, 1.0, 0.2, 0.05, 0.1), 0.68, 1e-12);
    // Starting level with the target counts as coming from the left: 1.0 - 0.32.
    EXPECT_NEAR(Errand::pushSpot(1.0, 1.0, 0.2, 0.05, 0.1), 0.68, 1e-12);
    EXPECT_NEAR(Errand::pushSpot(1.5, 1.0, 0.2, 0.05, 0.1), 1.32, 1e-12);
    EXPECT_NEAR(Errand::nudge(0.25), 0.1, 1e-12);
}

TEST(Errand, PushMoment)
{
    using Centres = std::vector<std::optional<double>>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Centres centres;
        std::optional<Errand::Push> push;
    };
    // At least six measurements are needed, and gaps do not count towards them, though they do
    // count in the frame index. A stray 5 in the first frame leaves the distance at 1, so it
    // cannot be simply last minus first, which would be -4.
    const Case cases[] = {
        {"rises", {0, 0, 0, 0.5, 1, 1}, Errand::Push{3, 1}},
        {"five measured", {0, 0, 0.5, 1, 1}, none},
        {"five measured of seven", {0, none, 0, 0.5, none, 1, 1}, none},
        {"falls", {1, 1, 1, 0.5, 0, 0}, none},
        {"barely moves", {0, 0, 0, 0.002, 0.004, 0.004}, none},
        {"frame counted in the full list", {0, none, 0, 0, 0.5, 1, 1}, Errand::Push{4, 1}},
        {"a wobble below a tenth is not the push", {0, 0.05, 0, 0.05, 0.2, 1, 1, 1}, Errand::Push{4, 1}},
        {"the first frame counts too", {5, 0, 0, 0.05, 0.2, 1, 1, 1}, Errand::Push{0, 1}},
        {"not a number is no measurement", {0, nan, 0, 0, 0.5, 1, 1}, Errand::Push{4, 1}},
    };
    for (const auto& c : cases) {
        const auto p = Errand::push(c.centres);
        EXPECT_EQ(p.has_value(), c.push.has_value()) << c.name;
        if (p && c.push) {
            EXPECT_EQ(p->frame, c.push->frame) << c.name;
            EXPECT_DOUBLE_EQ(p->distance, c.push->distance) << c.name;
        }
    }
}

TEST(Errand, NearestCountsFromOne)
{
    EXPECT_EQ(Errand::nearest({3, 1, 1}, 1.2), 2);
    // With nothing usable the answer is 1, the same as for a match on the first entry, so callers
    // cannot tell the two apart.
    EXPECT_EQ(Errand::nearest({}, 1.2), 1);
    EXPECT_EQ(Errand::nearest({0, 10, 20}, 14), 2);
    EXPECT_EQ(Errand::nearest({0, 10, 20}, 15), 2); // tie: the earliest
    EXPECT_EQ(Errand::nearest({0, 10, 20}, 99), 3);
    EXPECT_EQ(Errand::nearest({std::nan(""), 5}, 4), 2);
    EXPECT_EQ(Errand::nearest({std::nan(""), std::nan("")}, 4), 1);
    EXPECT_EQ(Errand::nearest({1, 2}, std::nan("")), 1);
}

TEST(Footing, Between)
{
    struct Case {
        std::optional<qint64> first, last;
        qint64 count, ground;
        std::vector<qint64> offsets;
    };
    // An offset is ground minus the interpolated foot position; a missing end borrows the other,
    // and with neither there is no shift. Rounding applies to the offset: 250 to 249 has its
    // middle at 249.5, giving 0.5 and so 1.
    const Case cases[] = {
        {240, 250, 3, 250, {10, 5, 0}},
        {none, 250, 3, 250, {0, 0, 0}},
        {240, none, 3, 250, {10, 10, 10}},
        {none, none, 3, 250, {0, 0, 0}},
        {240, 250, 1, 250, {10}},
        {240, 250, 0, 250, {}},
        {240, 250, -4, 250, {}},
        {250, 249, 3, 250, {0, 1, 1}},   // 0.5 goes away from zero
        {250, 251, 3, 250, {0, -1, -1}}, // and so does -0.5
        {240, 250, 5, 250, {10, 8, 5, 3, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Footing::between(c.first, c.last, c.count, c.ground), c.offsets)
            << c.first.value_or(-1) << " " << c.last.value_or(-1) << " " << c.count;

    // Ends far beyond any frame must not overflow.
    const auto extreme = Footing::between(std::numeric_limits<qint64>::min(), 0, 2, std::numeric_limits<qint64>::max());
    ASSERT_EQ(extreme.size(), 2u);
    // The true difference is about twice what qint64 can hold, so it stops at the largest value.
    EXPECT_EQ(extreme[0], std::numeric_limits<qint64>::max());
}

TEST(Footing, Repeating)
{
    // One shift serves the whole cycle, taken from the largest measurement: 250 - 246 = 4.
    EXPECT_EQ(Footing::repeating({240, none, 246, 243}, 250), 4);
    EXPECT_EQ(Footing::repeating({none, none}, 250), 0);
    EXPECT_EQ(Footing::repeating({}, 250), 0);
    EXPECT_EQ(Footing::repeating({252}, 250), -2);
}
