/*
 * Checks what World makes of stored settings, what it writes back and which time of day it shows.
 * A fixture supplies a settings file in a temporary folder, a fake system source and a clock moved
 * by hand, so a run depends neither on the user's configuration nor on the real time. The tests
 * put settings or clock in place first and then build a World, because the expected values must be
 * there as soon as it is constructed. Later assignments are followed through signals and through
 * the settings file, which a second reader opens.
 */
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/World.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <map>

namespace {

// A materials library of a few folder materials, with the legacy map of the real one.
LedgeMaterial folderMaterial(const QString& id)
{
    LedgeMaterial material;
    material.id = id;
    material.section = QStringLiteral("wood");
    material.photo = QStringLiteral("/materials/") + id + QStringLiteral("/color.jpg");
    return material;
}

// Works in two steps: an old name is translated by the legacy map, then the result must be in the
// library or glass is returned. "oak" becomes "ambientcg.wood095", which the library has. "walnut"
// becomes "ambientcg.wood049", which it lacks, so it ends as glass.
LedgeMaterial resolve(const QString& stored)
{
    static const std::map<QString, QString> legacy = {{QStringLiteral("oak"), QStringLiteral("ambientcg.wood095")},
                                                      {QStringLiteral("walnut"), QStringLiteral("ambientcg.wood049")}};
    static const QStringList library = {QStringLiteral("ambientcg.wood095"), QStringLiteral("polyhaven.brick")};
    const auto mapped = legacy.find(stored);
    const QString id = mapped != legacy.end() ? mapped->second : stored;
    return library.contains(id) ? folderMaterial(id) : LedgeMaterial::glass();
}

// Member order matters, as members are built from top to bottom: the settings need the folder's
// path, and the hooks take the source and the clock.
struct WorldFixture : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(12, 0))};
    SystemHooks hooks{source, clock};

    // Each call builds a new store over the same settings and hooks, so a second call stands for a
    // restart of the program.
    std::unique_ptr<World> makeWorld() { return std::make_unique<World>(settings, hooks, resolve); }

    // Every key and value of the settings file, read back through a separate reader.
    std::map<QString, QString> stored()
    {
        // Sync comes first, so that values set just before are in the file when the second reader
        // opens it.
        settings.sync();
        QSettings file(settings.filePath(), QSettings::IniFormat);
        std::map<QString, QString> values;
        for (const QString& key : file.allKeys())
            values[key] = file.value(key).toString();
        return values;
    }
};

// The stored pairs are the input of a row; the last three fields are what World must report after
// loading them.
struct LoadCase {
    const char* name;
    std::map<QString, QString> stored;
    QString material;
    Daylight daylight;
    Weather weather;
};

TEST_F(WorldFixture, LoadsStoredSettingsWithLegacyFallbacksAndWritesNothing)
{
    const QString worldMaterial = World::materialKey, ledgeMaterial = World::legacyLedgeMaterialKey,
                  skin = World::legacySkinKey, daylight = World::daylightKey, ambience = World::legacyDaylightKey,
                  weather = World::weatherKey;
    // A key that is present wins over the older ones even if its text is unknown: "sunrise" under
    // the current key gives automatic although the legacy key holds a valid "night". For the
    // material the order is current key, ledge key, skin key.
    const LoadCase cases[] = {
        {"nothing stored", {}, "glass", Daylight::automatic, Weather::clear},
        {"current keys", {{worldMaterial, "polyhaven.brick"}, {daylight, "goldenHour"}, {weather, "fireflies"}},
         "polyhaven.brick", Daylight::goldenHour, Weather::fireflies},
        {"legacy daylight morning", {{ambience, "morning"}}, "glass", Daylight::dawn, Weather::clear},
        {"legacy daylight raw value", {{ambience, "night"}}, "glass", Daylight::night, Weather::clear},
        {"current daylight morning", {{daylight, "morning"}}, "glass", Daylight::dawn, Weather::clear},
        {"unknown current daylight hides a valid legacy one", {{daylight, "sunrise"}, {ambience, "night"}}, "glass",
         Daylight::automatic, Weather::clear},
        {"current daylight wins", {{daylight, "day"}, {ambience, "night"}}, "glass", Daylight::day, Weather::clear},
        {"no automatic weather", {{weather, "auto"}}, "glass", Daylight::automatic, Weather::clear},
        {"raw values are exact", {{weather, "Rain"}, {daylight, "Night"}}, "glass", Daylight::automatic,
         Weather::clear},
        {"legacy material through the legacy map", {{ledgeMaterial, "oak"}}, "ambientcg.wood095",
         Daylight::automatic, Weather::clear},
        {"legacy material the library lacks", {{ledgeMaterial, "walnut"}}, "glass", Daylight::automatic,
         Weather::clear},
        {"oldest material key", {{skin, "polyhaven.brick"}}, "polyhaven.brick", Daylight::automatic,
         Weather::clear},
        {"current material key wins", {{worldMaterial, "oak"}, {ledgeMaterial, "polyhaven.brick"}, {skin, "x"}},
         "ambientcg.wood095", Daylight::automatic, Weather::clear},
        {"removed material", {{worldMaterial, "polyhaven.gone"}}, "glass", Daylight::automatic, Weather::clear},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one settings file, so the previous row's keys must go. Otherwise the
        // "goldenHour" of "current keys" would hide the legacy "morning" of the row after it.
        for (const QString& key : settings.allKeys())
            settings.remove(key);
        for (const auto& [key, value] : c.stored)
            settings.setValue(key, value);
        const auto before = stored();

        int writes = 0;
        // Connected only after the row's own values are set, so the count covers nothing but
        // writes made while World loads.
        QObject::connect(&settings, &Settings::changed, [&writes] { ++writes; });
        const auto world = makeWorld();
        EXPECT_EQ(world->material().id, c.material);
        EXPECT_EQ(world->daylight(), c.daylight);
        EXPECT_EQ(world->weather(), c.weather);
        EXPECT_FALSE(world->loading());
        EXPECT_EQ(writes, 0);
        // Nothing copied to the current keys, nothing changed or removed under the old ones.
        EXPECT_EQ(stored(), before);
        // The lambda refers to this row's counter, which ends with the loop body. Left connected,
        // it would be called by the next row's changes with a dangling reference.
        QObject::disconnect(&settings, &Settings::changed, nullptr, nullptr);
    }
}

TEST_F(WorldFixture, EveryAssignmentPublishesAndWritesItsKeyOnly)
{
    // Legacy values are seeded so that the end of the test can show that assignments neither move
    // nor remove them.
    settings.setValue(World::legacyDaylightKey, QStringLiteral("morning"));
    settings.setValue(World::legacyLedgeMaterialKey, QStringLiteral("oak"));
    const auto world = makeWorld();
    ASSERT_EQ(world->daylight(), Daylight::dawn);

    int weatherSignals = 0;
    QObject::connect(world.get(), &World::weatherChanged, [&] { ++weatherSignals; });
    QStringList written;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { written << key; });

    // The current value again still publishes and writes.
    world->setWeather(Weather::clear);
    EXPECT_EQ(weatherSignals, 1);
    EXPECT_EQ(written, QStringList{World::weatherKey});
    EXPECT_EQ(settings.string(World::weatherKey), QStringLiteral("clear"));

    world->setWeather(Weather::snow);
    world->setDaylight(Daylight::automatic);
    world->setMaterial(folderMaterial(QStringLiteral("polyhaven.brick")));
    // One signal came from assigning clear and one from snow; the daylight and material
    // assignments add none.
    EXPECT_EQ(weatherSignals, 2);
    const auto values = stored();
    EXPECT_EQ(values.at(World::weatherKey), QStringLiteral("snow"));
    EXPECT_EQ(values.at(World::daylightKey), QStringLiteral("auto"));
    EXPECT_EQ(values.at(World::materialKey), QStringLiteral("polyhaven.brick"));
    // The legacy keys are left exactly as they were.
    EXPECT_EQ(values.at(World::legacyDaylightKey), QStringLiteral("morning"));
    EXPECT_EQ(values.at(World::legacyLedgeMaterialKey), QStringLiteral("oak"));
    // Two seeded legacy keys plus the three current ones make five, so no further key was written.
    EXPECT_EQ(values.size(), 5u);

    // A new store reads back what was written.
    const auto again = makeWorld();
    EXPECT_EQ(again->weather(), Weather::snow);
    // Automatic has to be stored as "auto" rather than left out: without the current key, the
    // legacy "morning" would load as dawn again.
    EXPECT_EQ(again->daylight(), Daylight::automatic);
    EXPECT_EQ(again->material().id, QStringLiteral("polyhaven.brick"));
}

TEST_F(WorldFixture, QmlRawValuesIgnoreUnknownText)
{
    const auto world = makeWorld();
    world->setProperty("weather", QStringLiteral("rain"));
    EXPECT_EQ(world->weather(), Weather::rain);
    world->setProperty("weather", QStringLiteral("hail"));
    // "morning" is accepted as dawn when read from the settings, but not when assigned through the
    // property, so daylight keeps its automatic default.
    world->setProperty("daylight", QStringLiteral("morning"));
    EXPECT_EQ(world->weather(), Weather::rain);
    EXPECT_EQ(world->daylight(), Daylight::automatic);
    // A rejected assignment must not reach the settings either.
    EXPECT_FALSE(settings.contains(World::daylightKey));
    EXPECT_EQ(world->property("weathers").toStringList(),
              (QStringList{"clear", "rain", "snow", "fireflies"}));
    EXPECT_EQ(world->property("daylights").toStringList(), (QStringList{"auto", "dawn", "day", "goldenHour", "night"}));
    EXPECT_EQ(world->daylightTitle(QStringLiteral("auto")), QStringLiteral("Follow the clock"));
    EXPECT_EQ(world->daylightTitle(QStringLiteral("day")), QStringLiteral("Daylight"));
    EXPECT_EQ(world->weatherTitle(QStringLiteral("fireflies")), QStringLiteral("Fireflies"));
}

TEST_F(WorldFixture, TimeOfDayFollowsTheClockOnlyInTheAutomaticMode)
{
    clock.set(QDateTime(QDate(2025, 3, 1), QTime(7, 0)));
    // Moving the clock is not enough: the hooks take up the new time when polled.
    hooks.poll();
    const auto world = makeWorld();
    EXPECT_EQ(world->timeOfDay(), SystemHooks::TimeOfDay::morning);
    EXPECT_EQ(world->property("timeOfDay").toString(), QStringLiteral("morning"));

    int changes = 0;
    QObject::connect(world.get(), &World::timeOfDayChanged, [&] { ++changes; });
    clock.set(QDateTime(QDate(2025, 3, 1), QTime(12, 0)));
    hooks.poll();
    EXPECT_EQ(world->timeOfDay(), SystemHooks::TimeOfDay::day);
    EXPECT_EQ(changes, 1);

    const std::pair<Daylight, SystemHooks::TimeOfDay> fixed[] = {
        {Daylight::dawn, SystemHooks::TimeOfDay::morning},
        {Daylight::day, SystemHooks::TimeOfDay::day},
        {Daylight::goldenHour, SystemHooks::TimeOfDay::goldenHour},
        {Daylight::night, SystemHooks::TimeOfDay::night},
    };
    // Night comes last in the table, and the checks after the loop rely on the world being left in
    // that mode.
    for (const auto& [mode, shown] : fixed) {
        world->setDaylight(mode);
        EXPECT_EQ(world->timeOfDay(), shown);
    }
    // A fixed mode does not follow the clock.
    changes = 0;
    // The hooks go from day at 12:00 back to morning at 7:00, a change that would show in the
    // automatic mode; here the world must stay at night and send no signal.
    clock.set(QDateTime(QDate(2025, 3, 1), QTime(7, 0)));
    hooks.poll();
    EXPECT_EQ(world->timeOfDay(), SystemHooks::TimeOfDay::night);
    EXPECT_EQ(changes, 0);
}

} // namespace
