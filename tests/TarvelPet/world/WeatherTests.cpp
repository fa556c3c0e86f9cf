/*
 * The tests cover the weather and daylight drawing, from single formulas to painted pixels.
 * Particle positions follow from an index, a field size and a time, so tables can hold exact
 * values and two drawings for the same moment can be compared pixel by pixel. Items in a real
 * window are then checked for when their frame timer runs, with the lock state, power and settings
 * reaching them through a PowerGuard. The last tests check tints, panel sizes and the ledge's
 * sheen against blend arithmetic.
 */
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/DaylightWash.h"
#include "world/PowerGuard.h"
#include "world/WeatherInSky.h"
#include "world/WeatherOnLedge.h"
#include "world/WeatherParticles.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace {

// Seconds since the reference date used by the tables below (a moment in 2026).
constexpr double someTime = 800000000.5;

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

QImage transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without the fill two untouched images could differ.
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Starts at 0, the result for equal images. The loops follow the size of the first image, so
    // the second must not be smaller.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

TEST(WeatherMaths, UnitHashCheckValues)
{
    // The larger keys are the small ones shifted: 7919 and 104729 belong to index 0, 7921 and
    // 104731 to index 2. Shifting gives one particle several unrelated values from the same hash.
    const std::pair<std::uint64_t, double> cases[] = {
        {0, 0.0}, {1, 0.98077}, {7919, 0.60075}, {104729, 0.97305}, {2, 0.96154}, {7921, 0.57808}, {104731, 0.77233},
    };
    for (const auto& [k, expected] : cases)
        EXPECT_DOUBLE_EQ(WeatherParticles::unit(k), expected) << k;
    // Wrapping arithmetic: the largest index still hashes into [0, 1).
    const double top = WeatherParticles::unit(~std::uint64_t(0));
    EXPECT_GE(top, 0.0);
    EXPECT_LT(top, 1.0);
}

TEST(WeatherMaths, CountsAndSpeedScale)
{
    EXPECT_EQ(WeatherParticles::defaultCount(Weather::rain), 150);
    EXPECT_EQ(WeatherParticles::defaultCount(Weather::snow), 80);
    EXPECT_EQ(WeatherParticles::defaultCount(Weather::fireflies), 14);
    EXPECT_EQ(WeatherParticles::defaultCount(Weather::clear), 0);
    // The scale is height / 420, held between 0.12 and 1. So 210 gives 0.5, 30 would give 0.07 and
    // is raised to 0.12, and 50.4 is the height at which the lower limit is just reached.
    const std::pair<double, double> scales[] = {{420, 1}, {900, 1}, {210, 0.5}, {30, 0.12}, {1, 0.12}, {50.4, 0.12}};
    for (const auto& [height, scale] : scales)
        EXPECT_DOUBLE_EQ(WeatherParticles::speedScale(height), scale) << height;
}

TEST(WeatherMaths, ParticlesAtAKnownTime)
{
    // Worked out by hand from the formulas (double precision, t ≈ 8e8 s).
    const auto rain0 = WeatherParticles::rainStreak(0, 1000, 420, someTime);
    EXPECT_DOUBLE_EQ(rain0.from.x(), 0.0); // particle 0 starts on the left edge
    // Near 8e8 neighbouring doubles are about 1.2e-7 s apart. At up to 800 units a second that
    // shifts a drop by about 1e-4, so positions that depend on time get a tolerance of 1e-3, and
    // those that do not are held much tighter.
    EXPECT_NEAR(rain0.from.y(), 390.20496, 1e-3);
    EXPECT_NEAR(rain0.to.x(), 1.4, 1e-12);
    // The length is 11b + 9 with b = unit(7919) = 0.60075, which gives 15.60825.
    EXPECT_NEAR(rain0.to.y() - rain0.from.y(), 15.60825, 1e-9);
    EXPECT_NEAR(rain0.shadowOpacity, 0.136045, 1e-12);
    EXPECT_NEAR(rain0.bodyOpacity, 0.576195, 1e-12);

    const auto rain1 = WeatherParticles::rainStreak(1, 1000, 420, someTime);
    // The start is the hash of the index times the width: 0.98077 × 1000.
    EXPECT_NEAR(rain1.from.x(), 980.77, 1e-9);
    EXPECT_NEAR(rain1.from.y(), 164.24359, 1e-3);
    // A small field moves and draws slowly: sp = 0.12, streaks 0.45 × (11b + 9) long.
    const auto small = WeatherParticles::rainStreak(1, 1000, 30, someTime);
    EXPECT_NEAR(small.from.y(), 20.07563, 1e-3);
    EXPECT_NEAR(small.to.y() - small.from.y(), 4.66746, 1e-5);

    const auto flake = WeatherParticles::snowFlake(2, 1000, 420, someTime);
    // The hash of index 2 alone would put the flake at 961.54; the rest is its sideways drift at
    // this moment.
    EXPECT_NEAR(flake.centre.x(), 946.34633, 1e-3);
    EXPECT_NEAR(flake.centre.y(), 140.76820, 1e-3);
    EXPECT_NEAR(flake.radius, 2.082736, 1e-9);
    EXPECT_NEAR(flake.bodyOpacity, 0.84452, 1e-9);

    const auto glow = WeatherParticles::firefly(1, 1000, 300, someTime);
    EXPECT_NEAR(glow.centre.x(), 862.77918, 1e-3);
    EXPECT_NEAR(glow.centre.y(), 76.71228, 1e-3);
    EXPECT_NEAR(glow.radius, 1.634798, 1e-4);
    EXPECT_NEAR(glow.opacity, 0.181435, 1e-4);
}

TEST(WeatherMaths, RainFallsItsSpeedEachSecondAndWraps)
{
    const double height = 420; // sp = 1
    for (int i = 0; i < 150; ++i) {
        const auto before = WeatherParticles::rainStreak(i, 800, height, someTime);
        const auto after = WeatherParticles::rainStreak(i, 800, height, someTime + 1);
        // The same hash value that sets the speed of drop i, so the expected fall can be worked
        // out apart from the streak.
        const double b = WeatherParticles::unit(std::uint64_t(i) + 7919);
        // A wrapped drop has a smaller y than before. Adding the height before taking the
        // remainder turns that negative step into the true fall modulo the height.
        const double fall = std::fmod(after.from.y() - before.from.y() + height, height);
        // Speeds lie between 520 and 800, so every drop passes the bottom at least once in this
        // second. Drop 0 falls 0.60075 × 280 + 520 = 688.21, which shows as 268.21 after one wrap.
        EXPECT_NEAR(fall, std::fmod(b * 280 + 520, height), 1e-3) << i;
        EXPECT_GE(after.from.y(), 0.0);
        EXPECT_LT(after.from.y(), height);
    }
}

TEST(WeatherMaths, OneFieldAcrossTwoViews)
{
    // The sky band (80 high) over the headroom (60 high) shows exactly the one field of 140.
    const int width = 300, band = 80, headroom = 60, field = band + headroom;
    for (Weather weather : {Weather::rain, Weather::snow, Weather::fireflies}) {
        SCOPED_TRACE(rawValue(weather).toStdString());
        const int count = WeatherParticles::defaultCount(weather);
        // All three drawings get the same field height, count and time, since each of these
        // changes what is drawn. Only the offset and the size of the image differ.
        QImage whole = transparent(width, field);
        QImage sky = transparent(width, band);
        QImage below = transparent(width, headroom);
        {
            QPainter p(&whole);
            WeatherParticles::draw(p, weather, width, field, 0, count, someTime);
        }
        {
            QPainter p(&sky);
            WeatherParticles::draw(p, weather, width, field, 0, count, someTime);
        }
        {
            QPainter p(&below);
            // The offset is the height of the band, so row 0 of this view is row 80 of the field.
            // Particles that cross the seam must continue without a step.
            WeatherParticles::draw(p, weather, width, field, band, count, someTime);
        }
        // Without this check, three blank images would pass the comparisons below.
        EXPECT_NE(whole, transparent(width, field));
        // The limit of 0 demands identical pixels; measuring the difference makes a failure show
        // how far off the drawing is.
        EXPECT_LE(largestDifference(whole.copy(0, 0, width, band), sky), 0);
        EXPECT_LE(largestDifference(whole.copy(0, band, width, headroom), below), 0);
    }
}

TEST(WeatherMaths, DrawsNothingWhenThereIsNothingToDraw)
{
    const QImage empty = transparent(100, 100);
    // Each case has a single reason to stay blank: clear weather despite a count of 150, a count
    // of 0, a field without height, and a negative height.
    for (const auto& [weather, count, fieldHeight] :
         {std::tuple{Weather::clear, 150, 100.0}, std::tuple{Weather::rain, 0, 100.0},
          std::tuple{Weather::snow, 80, 0.0}, std::tuple{Weather::fireflies, 14, -5.0}}) {
        QImage image = empty;
        QPainter p(&image);
        WeatherParticles::draw(p, weather, 100, fieldHeight, 0, count, someTime);
        p.end();
        EXPECT_EQ(image, empty) << rawValue(weather).toStdString() << count << fieldHeight;
    }
    // The counterpart: the same image size with ordinary rain does get painted, so the blank
    // results above mean something.
    QImage rain = empty;
    {
        QPainter p(&rain);
        WeatherParticles::draw(p, Weather::rain, 100, 100, 0, 150, someTime);
    }
    EXPECT_NE(rain, empty);
}

TEST(WeatherMaths, WhenParticlesShow)
{
    // A size of 1 is enough and 0.5 is not. Either of the last two flags is enough by itself to
    // hide the particles.
    EXPECT_TRUE(WeatherParticles::shows(Weather::rain, 1, false, false));
    EXPECT_FALSE(WeatherParticles::shows(Weather::clear, 100, false, false));
    EXPECT_FALSE(WeatherParticles::shows(Weather::snow, 0.5, false, false));
    EXPECT_FALSE(WeatherParticles::shows(Weather::snow, 100, true, false));
    EXPECT_FALSE(WeatherParticles::shows(Weather::fireflies, 100, false, true));
}

namespace {

// The members are built in the order they are declared, which the arguments rely on: the hooks
// need the source and clock, and the guard needs the hooks, source and settings. They are
// destroyed in reverse, so the folder outlives the settings stored in it.
struct ParticlesFixture : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    // 978307200 is the Unix time of the start of 2001 in UTC, so the clock begins 800000000 s
    // after that moment.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(978307200 + 800000000)};
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, settings};
    QQuickWindow window;

    // The particles run only in a visible window, so it is shown before each test.
    void SetUp() override { window.show(); }
};

TEST_F(ParticlesFixture, TheFrameTimerRunsOnlyWhileParticlesMove)
{
    WeatherParticles particles(guard, clock);
    EXPECT_FALSE(particles.running()); // not in a window, clear
    // This sets the visual parent only. The item stays a local of the test and is destroyed before
    // the fixture's window.
    particles.setParentItem(window.contentItem());
    particles.setSize(QSizeF(400, 200));
    EXPECT_FALSE(particles.running()); // clear
    particles.setWeatherRawValue(QStringLiteral("rain"));
    EXPECT_TRUE(particles.running());
    particles.setCount(0); // the timeline runs and draws nothing
    EXPECT_TRUE(particles.running());

    // The lock state takes effect at once in both directions, without a poll.
    source.setScreenLocked(true);
    EXPECT_FALSE(particles.running());
    source.setScreenLocked(false);
    EXPECT_TRUE(particles.running());

    // On battery, neither charging nor plugged in. This reading reaches the guard through the
    // hooks, so the poll is needed before the setting can stop the timer.
    source.setPower(SystemSource::PowerReading{0.9, false, false});
    settings.setValue(PowerGuard::pluggedInOnlyKey, true);
    hooks.poll();
    EXPECT_FALSE(particles.running());
    // The source still reports battery power; lifting the restriction is enough to resume, again
    // without a poll.
    settings.setValue(PowerGuard::pluggedInOnlyKey, false);
    EXPECT_TRUE(particles.running());

    // Below a height of 1 there is nothing worth animating, and exactly 1 already counts as
    // visible.
    particles.setHeight(0.5);
    EXPECT_FALSE(particles.running());
    particles.setHeight(1);
    EXPECT_TRUE(particles.running());
    particles.setVisible(false);
    EXPECT_FALSE(particles.running());
    particles.setVisible(true);
    window.hide();
    EXPECT_FALSE(particles.running());
    particles.setWeather(Weather::clear);
    EXPECT_FALSE(particles.running());
}

TEST_F(ParticlesFixture, ParticlesMadeInAHiddenWindowStartWhenItIsShown)
{
    QQuickWindow later;
    // The item joins a window that has not been shown yet, so it has to notice the later change of
    // the window's visibility by itself. The window is declared first and therefore outlives the
    // item.
    WeatherParticles particles(guard, clock, later.contentItem());
    particles.setSize(QSizeF(400, 200));
    particles.setWeather(Weather::rain);
    EXPECT_FALSE(particles.running());
    later.show();
    EXPECT_TRUE(particles.running());
    later.hide();
    EXPECT_FALSE(particles.running());
}

TEST_F(ParticlesFixture, PaintsTheClocksParticlesAndNothingWhilePaused)
{
    WeatherParticles particles(guard, clock);
    particles.setParentItem(window.contentItem());
    particles.setSize(QSizeF(300, 200));
    particles.setWeather(Weather::snow);

    // Calls paint directly on an image, so the result does not depend on the window's rendering or
    // on the frame timer.
    const auto paint = [&particles] {
        QImage image = transparent(300, 200);
        QPainter p(&image);
        particles.paint(&p);
        return image;
    };
    QImage expected = transparent(300, 200);
    {
        QPainter p(&expected);
        // With nothing else set, the item must use its own height as the field, an offset of 0 and
        // snow's default count of 80.
        WeatherParticles::draw(p, Weather::snow, 300, 200, 0, 80, Clock::referenceSeconds(clock.now()));
    }
    EXPECT_EQ(paint(), expected);

    // A field taller than the view, seen from its offset.
    particles.setFieldHeight(500);
    // The view of 200 rows now shows rows 120 to 319 of a field 500 high.
    particles.setYOffset(120);
    QImage strip = transparent(300, 200);
    {
        QPainter p(&strip);
        WeatherParticles::draw(p, Weather::snow, 300, 500, 120, 80, Clock::referenceSeconds(clock.now()));
    }
    EXPECT_EQ(paint(), strip);

    // While paused the item paints nothing at all, not a frozen picture of the last particles.
    source.setLowPowerMode(true);
    EXPECT_EQ(paint(), transparent(300, 200));
    // Resuming shows the particles where the clock puts them now.
    clock.advance(3);
    source.setLowPowerMode(false);
    QImage later = transparent(300, 200);
    {
        QPainter p(&later);
        WeatherParticles::draw(p, Weather::snow, 300, 500, 120, 80, Clock::referenceSeconds(clock.now()));
    }
    EXPECT_EQ(paint(), later);
    // Three seconds must make a visible difference; otherwise the comparison above would also pass
    // for particles that had stood still during the pause.
    EXPECT_NE(later, strip);
}

TEST_F(ParticlesFixture, TheSkyBandFadesInOverItsTopAndRunsOnIntoTheHeadroom)
{
    WeatherInSky sky(guard, clock);
    sky.setParentItem(window.contentItem());
    sky.setSize(QSizeF(400, 100));
    sky.setHeadroom(60);
    sky.setWeather(Weather::rain);
    // Far more drops than the default 150, so that the single top row surely has some alpha to
    // compare.
    sky.setCount(400);
    ASSERT_TRUE(sky.running());

    QImage image = transparent(400, 100);
    {
        QPainter p(&image);
        sky.paint(&p);
    }
    QImage unmasked = transparent(400, 100);
    {
        QPainter p(&unmasked);
        // The reference has no fade and uses a field of 100 + 60 = 160 rows. A band that ignored
        // the headroom would place its drops elsewhere and fail the comparison of the lower rows.
        WeatherParticles::draw(p, Weather::rain, 400, 160, 0, 400, Clock::referenceSeconds(clock.now()));
    }
    int topAlpha = 0, topUnmasked = 0;
    bool bottomSame = true;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 400; ++x) {
            // The fade covers the first 28 rows of 100. Only row 0 is measured for it, rows from
            // 30 on must match exactly, and the rows between are left unchecked.
            if (y == 0) {
                topAlpha += alphaAt(image, x, y);
                topUnmasked += alphaAt(unmasked, x, y);
            } else if (y >= 30) {
                bottomSame = bottomSame && image.pixel(x, y) == unmasked.pixel(x, y);
            }
        }
    }
    // All but clear at the very top; fully shown below 28 % of the band; the field is band + headroom.
    EXPECT_GT(topUnmasked, 0);
    // At most 1/25, or 4 %, of the unmasked alpha may remain. Multiplying keeps the comparison in
    // whole numbers.
    EXPECT_LE(topAlpha * 25, topUnmasked);
    EXPECT_TRUE(bottomSame);
}

TEST(DaylightWash, BlendsItsTintOverTheSurface)
{
    // Daytime has no tint, so the tests below that read a blend do so for the other three periods
    // only.
    EXPECT_FALSE(DaylightWash::tint(SystemHooks::TimeOfDay::day));
    EXPECT_EQ(DaylightWash::tint(SystemHooks::TimeOfDay::morning)->blend, QPainter::CompositionMode_Screen);
    EXPECT_EQ(DaylightWash::tint(SystemHooks::TimeOfDay::goldenHour)->blend, QPainter::CompositionMode_Overlay);
    EXPECT_EQ(DaylightWash::tint(SystemHooks::TimeOfDay::night)->blend, QPainter::CompositionMode_Multiply);

    // A grey surface 100 high; the face is its whole rectangle.
    const QColor grey(128, 128, 128);
    QPainterPath face;
    face.addRect(0, 0, 40, 100);
    // Every period is painted on a fresh grey surface, so no tint builds on an earlier one.
    const auto washed = [&](SystemHooks::TimeOfDay time) {
        QImage image(40, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(grey);
        QPainter p(&image);
        DaylightWash::paint(p, face, time);
        return image;
    };
    QImage plain(40, 100, QImage::Format_ARGB32_Premultiplied);
    plain.fill(grey);
    EXPECT_EQ(washed(SystemHooks::TimeOfDay::day), plain);

    // Screen at the top: d + s·a − s·a·d with the morning blue at 0.12.
    const double d = 128 / 255.0;
    // Here d is the surface, s the tint's channel and a its opacity. Red with s = 0.85 and a =
    // 0.12 rises from 128 to about 141, and blue with s = 1 to about 143.
    const auto screen = [d](double s, double a) { return 255 * (d + s * a - s * a * d); };
    const QImage morning = washed(SystemHooks::TimeOfDay::morning);
    EXPECT_NEAR(qRed(morning.pixel(20, 0)), screen(0.85, 0.12), 1.5);
    EXPECT_NEAR(qBlue(morning.pixel(20, 0)), screen(1.0, 0.12), 1.5);
    // Bottom: the paler tint at 0.04.
    EXPECT_NEAR(qRed(morning.pixel(20, 99)), screen(0.78, 0.04), 1.5);

    // Multiply at the top: d·(1 − a) + d·s·a with the night blue at 0.32.
    const QImage night = washed(SystemHooks::TimeOfDay::night);
    // Multiplying darkens: red drops from 128 to about 90 and blue to about 98.5, so the night
    // looks bluish as well as dimmer. The tolerance of 1.5 allows for rounding to whole levels and
    // for the gradient within the first row.
    EXPECT_NEAR(qRed(night.pixel(20, 0)), 255 * (d * (1 - 0.32) + d * 0.08 * 0.32), 1.5);
    EXPECT_NEAR(qBlue(night.pixel(20, 0)), 255 * (d * (1 - 0.32) + d * 0.28 * 0.32), 1.5);
    // Golden hour warms the grey: more red than blue.
    const QImage golden = washed(SystemHooks::TimeOfDay::goldenHour);
    EXPECT_GT(qRed(golden.pixel(20, 0)), qBlue(golden.pixel(20, 0)) + 10);
}

TEST(WeatherOnLedge, PanelSize)
{
    struct Case {
        QSizeF dock;
        double margin, units;
        bool flat;
        QSizeF expected;
    };
    // The width is the dock plus the margin on both sides. The height adds a lip of a fifth of the
    // dock height, left out when flat, and a headroom of the dock height times the units, with at
    // least 1.55 units: 70 × 1.55 = 108.5. Lip and headroom are rounded separately.
    const Case cases[] = {
        {{800, 70}, 24, 2.0, false, {848, 70 + 14 + 140}},
        {{800, 70}, 24, 1.0, false, {848, 70 + 14 + 109}}, // 108.5 rounds away from zero
        {{800, 70}, 24, 1.0, true, {848, 70 + 109}},
        {{600, 52}, 0, 3.0, false, {600, 52 + 10 + 156}},  // lip 10.4 → 10
        {{600, 48}, 10, 1.55, false, {620, 48 + 10 + 74}}, // lip 9.6 → 10, headroom 74.4 → 74
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeatherOnLedge::panelSize(c.dock, c.margin, c.units, c.flat), c.expected)
            << c.dock.width() << "x" << c.dock.height() << " " << c.units << (c.flat ? " flat" : "");
}

TEST(WeatherOnLedge, RainSheenWithStreaksCutToTheFace)
{
    const QSize panel(300, 200);
    QPainterPath face; // the lower half of the panel
    face.addRect(0, 100, 300, 100);
    const QColor base(60, 60, 60);
    // Turning the particles off leaves the sheen alone, so the two effects can be told apart. The
    // time is fixed, so the streaks are the same on every run.
    const auto paint = [&](Weather weather, bool particles) {
        QImage image(panel, QImage::Format_ARGB32_Premultiplied);
        image.fill(base);
        QPainter p(&image);
        WeatherOnLedge::paint(p, weather, face, QSizeF(panel), someTime, particles);
        return image;
    };
    QImage untouched(panel, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(base);
    // Clear weather and fireflies leave the ledge as it was, even with particles allowed.
    EXPECT_EQ(paint(Weather::clear, true), untouched);
    EXPECT_EQ(paint(Weather::fireflies, true), untouched);

    const QImage sheen = paint(Weather::rain, false);
    const QImage rain = paint(Weather::rain, true);
    // Above the face nothing changes, with or without streaks.
    EXPECT_EQ(sheen.copy(0, 0, 300, 100), untouched.copy(0, 0, 300, 100));
    EXPECT_EQ(rain.copy(0, 0, 300, 100), untouched.copy(0, 0, 300, 100));
    // The sheen brightens the face (screen) evenly across a row, more at the top than the bottom.
    EXPECT_GT(qRed(sheen.pixel(150, 100)), qRed(sheen.pixel(150, 199)));
    EXPECT_GT(qRed(sheen.pixel(150, 199)), 60);
    // Two pixels near opposite ends of one row must be equal, so the sheen varies only from top to
    // bottom.
    EXPECT_EQ(sheen.pixel(10, 150), sheen.pixel(290, 150));
    // The streaks add to the face only.
    EXPECT_NE(rain.copy(0, 100, 300, 100), sheen.copy(0, 100, 300, 100));

    const QImage snow = paint(Weather::snow, true);
    EXPECT_EQ(snow.copy(0, 0, 300, 100), untouched.copy(0, 0, 300, 100));
    // Full strength would give 60 + 0.52 × (255 − 60), about 161. The limit of 140 leaves room for
    // the gradient, which is already falling within the first row.
    EXPECT_GT(qRed(snow.pixel(150, 100)), 60 + 80);  // white at 0.52 screened over dark grey
    EXPECT_NEAR(qRed(snow.pixel(150, 199)), 60, 2); // clear at the bottom
}

} // namespace
