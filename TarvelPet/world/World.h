#pragma once

#include "world/LedgeMaterial.h"
#include "world/SystemHooks.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;
class Settings;

// The daylight mode of the ledge. Raw values: "auto", "dawn", "day", "goldenHour", "night"
// (`automatic` is the case whose raw value is "auto").
enum class Daylight { automatic, dawn, day, goldenHour, night };
// The weather on the ledge and in the sky. Raw values: "clear", "rain", "snow", "fireflies".
enum class Weather { clear, rain, snow, fireflies };

inline constexpr std::array<Daylight, 5> allDaylights = {Daylight::automatic, Daylight::dawn, Daylight::day,
                                                         Daylight::goldenHour, Daylight::night};
inline constexpr std::array<Weather, 4> allWeathers = {Weather::clear, Weather::rain, Weather::snow,
                                                       Weather::fireflies};

QString rawValue(Daylight daylight);
QString rawValue(Weather weather);
std::optional<Daylight> daylightFromRawValue(const QString& raw);
std::optional<Weather> weatherFromRawValue(const QString& raw);
// Display names, translated ("Follow the clock", "Dawn", "Daylight", "Golden hour", "Night";
// "Clear", "Rain", "Snow", "Fireflies").
QString title(Daylight daylight);
QString title(Weather weather);

// The world settings: the material the ledge is drawn in, the daylight mode and the weather.
// Read from the settings when the store is made (falling back to the keys of earlier versions,
// which are never written), and written back at every assignment, also of the current value.
class World : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(LedgeMaterial material READ material WRITE setMaterial NOTIFY materialChanged)
    // Raw values for QML; an unknown raw value is ignored.
    Q_PROPERTY(QString daylight READ daylightRawValue WRITE setDaylightRawValue NOTIFY daylightChanged)
    Q_PROPERTY(QString weather READ weatherRawValue WRITE setWeatherRawValue NOTIFY weatherChanged)
    // The time of day the ledge shows; changes with the daylight mode and, in the automatic mode,
    // at every poll of the system hooks.
    Q_PROPERTY(QString timeOfDay READ timeOfDayRawValue NOTIFY timeOfDayChanged)
    Q_PROPERTY(QStringList daylights READ daylightRawValues CONSTANT)
    Q_PROPERTY(QStringList weathers READ weatherRawValues CONSTANT)

public:
    static inline const QString materialKey = QStringLiteral("tarvel.world.material");
    static inline const QString daylightKey = QStringLiteral("tarvel.world.daylight");
    static inline const QString weatherKey = QStringLiteral("tarvel.world.weather");
    // Keys of earlier versions: read when the current key holds no text, never written.
    static inline const QString legacyLedgeMaterialKey = QStringLiteral("tarvel.ledge.material");
    static inline const QString legacySkinKey = QStringLiteral("tarvel.stage.skin");
    static inline const QString legacyDaylightKey = QStringLiteral("tarvel.ambience.daylightMode");

    // Turns a stored material id into a material: the materials library's legacy ids apply,
    // and an id that names no material gives the glass material.
    using MaterialResolver = std::function<LedgeMaterial(const QString& id)>;

    // Reads the stored settings (writing nothing).
    World(Settings& settings, SystemHooks& hooks, MaterialResolver resolveMaterial, QObject* parent = nullptr);

    static World& shared();
    static World* create(QQmlEngine*, QJSEngine*);

    const LedgeMaterial& material() const { return m_material; }
    void setMaterial(const LedgeMaterial& material);
    Daylight daylight() const { return m_daylight; }
    void setDaylight(Daylight daylight);
    Weather weather() const { return m_weather; }
    void setWeather(Weather weather);
    // True only while the stored settings are being applied.
    bool loading() const { return m_loading; }

    // The time of day the ledge shows now: the clock's in the automatic mode, else the mode's.
    SystemHooks::TimeOfDay timeOfDay() const;
    static SystemHooks::TimeOfDay timeOfDay(Daylight daylight, SystemHooks::TimeOfDay clock);

    QString daylightRawValue() const { return rawValue(m_daylight); }
    void setDaylightRawValue(const QString& raw);
    QString weatherRawValue() const { return rawValue(m_weather); }
    void setWeatherRawValue(const QString& raw);
    QString timeOfDayRawValue() const { return SystemHooks::rawValue(timeOfDay()); }
    static QStringList daylightRawValues();
    static QStringList weatherRawValues();
    Q_INVOKABLE QString daylightTitle(const QString& raw) const;
    Q_INVOKABLE QString weatherTitle(const QString& raw) const;

signals:
    void materialChanged();
    void daylightChanged();
    void weatherChanged();
    void timeOfDayChanged();

private:
    void load();

    Settings& m_settings;
    SystemHooks& m_hooks;
    MaterialResolver m_resolveMaterial;
    LedgeMaterial m_material = LedgeMaterial::glass();
    Daylight m_daylight = Daylight::automatic;
    Weather m_weather = Weather::clear;
    bool m_loading = false;
};
