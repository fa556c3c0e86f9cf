/*
 * Keeps the ledge's material, daylight mode and weather in step with the settings, and turns the
 * two enums into stored text and display titles. Construction loads the stored values through the
 * ordinary setters, with a flag raised that keeps them from writing back. Outside the load, a
 * setter stores the value, signals and then saves. The time of day is never stored: it is worked
 * out from the mode and the clock at each request.
 */
#include "world/World.h"

#include "base/Composed.h"
#include "platform/Settings.h"
#include "world/MaterialLibrary.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWorld, "com.mivato.tarvel.world")

QString rawValue(Daylight daylight)
{
    // There is no default label, so a compiler that checks enum switches can report a mode added
    // without a case; the return below catches values outside the enum.
    switch (daylight) {
    case Daylight::automatic:
        return QStringLiteral("auto");
    case Daylight::dawn:
        return QStringLiteral("dawn");
    case Daylight::day:
        return QStringLiteral("day");
    case Daylight::goldenHour:
        return QStringLiteral("goldenHour");
    case Daylight::night:
        return QStringLiteral("night");
    }
    return QStringLiteral("auto");
}

QString rawValue(Weather weather)
{
    switch (weather) {
    case Weather::clear:
        return QStringLiteral("clear");
    case Weather::rain:
        return QStringLiteral("rain");
    case Weather::snow:
        return QStringLiteral("snow");
    case Weather::fireflies:
        return QStringLiteral("fireflies");
    }
    return QStringLiteral("clear");
}

std::optional<Daylight> daylightFromRawValue(const QString& raw)
{
    // Searching through rawValue keeps reading and writing in agreement. The match is exact, so
    // "Dawn" gives nullopt, and a mode left out of allDaylights could be written but not read
    // back.
    for (Daylight daylight : allDaylights) {
        if (rawValue(daylight) == raw)
            return daylight;
    }
    return std::nullopt;
}

std::optional<Weather> weatherFromRawValue(const QString& raw)
{
    for (Weather weather : allWeathers) {
        if (rawValue(weather) == raw)
            return weather;
    }
    return std::nullopt;
}

// A free function has no tr(), hence the spelled-out context "World", under which the translations
// are looked up.
QString title(Daylight daylight)
{
    switch (daylight) {
    case Daylight::automatic:
        return QCoreApplication::translate("World", "Follow the clock");
    case Daylight::dawn:
        return QCoreApplication::translate("World", "Dawn");
    case Daylight::day:
        return QCoreApplication::translate("World", "Daylight");
    case Daylight::goldenHour:
        return QCoreApplication::translate("World", "Golden hour");
    case Daylight::night:
        return QCoreApplication::translate("World", "Night");
    }
    return {};
}

QString title(Weather weather)
{
    switch (weather) {
    case Weather::clear:
        return QCoreApplication::translate("World", "Clear");
    case Weather::rain:
        return QCoreApplication::translate("World", "Rain");
    case Weather::snow:
        return QCoreApplication::translate("World", "Snow");
    case Weather::fireflies:
        return QCoreApplication::translate("World", "Fireflies");
    }
    return {};
}

World::World(Settings& settings, SystemHooks& hooks, MaterialResolver resolveMaterial, QObject* parent)
    : QObject(parent), m_settings(settings), m_hooks(hooks), m_resolveMaterial(std::move(resolveMaterial))
{
    // Runs before the connections below exist, so a stored daylight mode raises no
    // timeOfDayChanged during construction.
    load();
    connect(this, &World::daylightChanged, this, &World::timeOfDayChanged);
    // In a fixed mode the clock has no influence on the result, so its signal is passed on only in
    // the automatic mode.
    connect(&hooks, &SystemHooks::timeOfDayChanged, this, [this] {
        if (m_daylight == Daylight::automatic)
            emit timeOfDayChanged();
    });
}

World& World::shared()
{
    return Composed<World>::instance();
}

World* World::create(QQmlEngine*, QJSEngine*)
{
    World* world = &shared();
    // Without this the QML engine could take the returned singleton for its own and delete the
    // shared store.
    QJSEngine::setObjectOwnership(world, QJSEngine::CppOwnership);
    return world;
}

void World::load()
{
    m_loading = true;

    // The first key that holds text wins, newest first. With none, no setter runs and the glass
    // material from the member's initialiser stays.
    std::optional<QString> materialID = m_settings.string(materialKey);
    if (!materialID)
        materialID = m_settings.string(legacyLedgeMaterialKey);
    if (!materialID)
        materialID = m_settings.string(legacySkinKey);
    if (materialID)
        setMaterial(m_resolveMaterial ? m_resolveMaterial(*materialID) : LedgeMaterial::glass());

    std::optional<QString> daylight = m_settings.string(daylightKey);
    if (!daylight)
        daylight = m_settings.string(legacyDaylightKey);
    if (daylight) {
        // "morning" is no raw value, so it fails the lookup and is mapped to dawn, whose time of
        // day is morning. Other unknown text leaves the automatic mode in place.
        if (const auto mode = daylightFromRawValue(*daylight))
            setDaylight(*mode);
        else if (*daylight == u"morning")
            setDaylight(Daylight::dawn);
    }

    if (const auto weather = m_settings.string(weatherKey)) {
        if (const auto chosen = weatherFromRawValue(*weather))
            setWeather(*chosen);
    }

    m_loading = false;
}

void World::setMaterial(const LedgeMaterial& material)
{
    m_material = material;
    emit materialChanged();
    if (!m_loading)
        m_settings.setValue(materialKey, material.id);
}

void World::setDaylight(Daylight daylight)
{
    // Set before the signal, so listeners read the new mode. The constructor's connection sends
    // timeOfDayChanged from the same signal, before the setting is written.
    m_daylight = daylight;
    emit daylightChanged();
    if (!m_loading)
        m_settings.setValue(daylightKey, rawValue(daylight));
}

void World::setWeather(Weather weather)
{
    m_weather = weather;
    emit weatherChanged();
    if (!m_loading)
        m_settings.setValue(weatherKey, rawValue(weather));
}

SystemHooks::TimeOfDay World::timeOfDay() const
{
    return timeOfDay(m_daylight, m_hooks.timeOfDay());
}

SystemHooks::TimeOfDay World::timeOfDay(Daylight daylight, SystemHooks::TimeOfDay clock)
{
    switch (daylight) {
    case Daylight::automatic:
        return clock;
    case Daylight::dawn:
        return SystemHooks::TimeOfDay::morning;
    case Daylight::day:
        return SystemHooks::TimeOfDay::day;
    case Daylight::goldenHour:
        return SystemHooks::TimeOfDay::goldenHour;
    case Daylight::night:
        return SystemHooks::TimeOfDay::night;
    }
    return clock;
}

void World::setDaylightRawValue(const QString& raw)
{
    // Unknown text changes nothing: no signal, no write, and the mode stays as it was.
    if (const auto daylight = daylightFromRawValue(raw))
        setDaylight(*daylight);
    else
        qCWarning(lcWorld) << "unknown daylight mode ignored:" << raw;
}

void World::setWeatherRawValue(const QString& raw)
{
    if (const auto weather = weatherFromRawValue(raw))
        setWeather(*weather);
    else
        qCWarning(lcWorld) << "unknown weather ignored:" << raw;
}

QStringList World::daylightRawValues()
{
    QStringList values;
    // QML gets the modes in the order of allDaylights, with "auto" first.
    for (Daylight daylight : allDaylights)
        values << rawValue(daylight);
    return values;
}

QStringList World::weatherRawValues()
{
    QStringList values;
    for (Weather weather : allWeathers)
        values << rawValue(weather);
    return values;
}

QString World::daylightTitle(const QString& raw) const
{
    const auto daylight = daylightFromRawValue(raw);
    return daylight ? title(*daylight) : QString();
}

QString World::weatherTitle(const QString& raw) const
{
    const auto weather = weatherFromRawValue(raw);
    return weather ? title(*weather) : QString();
}

#include "moc_World.cpp"
