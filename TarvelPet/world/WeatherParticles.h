#pragma once

#include "world/World.h"

#include <QPointF>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

class Clock;
class PowerGuard;
class QPainter;

// A field of rain streaks, snowflakes or fireflies drawn from the clock alone: every particle's
// place is a pure function of its index, the field's width and height and the time, so two views
// of one field (the sky band and the headroom above the ledge) join up, and nothing is kept
// between frames. It redraws at most 30 times a second, and only while there are particles to
// move: not for clear weather, not when less than a point tall, not while the power guard pauses
// motion or the weather waits for mains power, not while the item or its window is hidden. The
// pure maths are the static functions below, in double precision.
class WeatherParticles : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The weather's raw value ("clear", "rain", "snow", "fireflies").
    Q_PROPERTY(QString weather READ weatherRawValue WRITE setWeatherRawValue NOTIFY weatherChanged)
    // Height of the whole field; 0 or less: the item's height.
    Q_PROPERTY(qreal fieldHeight READ fieldHeight WRITE setFieldHeight NOTIFY fieldHeightChanged)
    // How far the field's top lies above the item's top.
    Q_PROPERTY(qreal yOffset READ yOffset WRITE setYOffset NOTIFY yOffsetChanged)
    // Number of particles; -1: the weather's own (150 rain, 80 snow, 14 fireflies).
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // Particles are moving (the frame timer runs).
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr int frameInterval = 34; // milliseconds: at most 30 frames a second

    // The shared power guard and the system clock.
    explicit WeatherParticles(QQuickItem* parent = nullptr);
    WeatherParticles(PowerGuard& guard, const Clock& clock, QQuickItem* parent = nullptr);

    Weather weather() const { return m_weather; }
    void setWeather(Weather weather);
    QString weatherRawValue() const { return rawValue(m_weather); }
    void setWeatherRawValue(const QString& raw);
    qreal fieldHeight() const { return m_fieldHeight; }
    void setFieldHeight(qreal height);
    qreal yOffset() const { return m_yOffset; }
    void setYOffset(qreal offset);
    int count() const { return m_count; }
    void setCount(int count);
    bool running() const { return m_running; }

    void paint(QPainter* painter) override;

    // --- the particle maths ---

    // A hash of a particle index to [0, 1): 64-bit multiply, xor-shift, the MurmurHash3 finaliser's
    // first multiplier, xor-shift, then five decimal digits.
    static double unit(std::uint64_t k);
    static int defaultCount(Weather weather);
    // Field height ÷ 420, clamped to [0.12, 1]: a small field moves slowly rather than fast.
    static double speedScale(double fieldHeight);
    // Particles show when the weather is not clear, the view is at least a point tall and the
    // guard neither pauses motion nor holds the weather back.
    static bool shows(Weather weather, double viewHeight, bool paused, bool waitsForPower);

    struct Streak {
        QPointF from, to;      // the body; the shadow is the same segment moved by (0.8, 0.5)
        double shadowOpacity;  // black
        double bodyOpacity;    // white
    };
    struct Flake {
        QPointF centre;
        double radius;         // the shadow is 0.6 larger all round, black at 0.1
        double bodyOpacity;    // white
    };
    struct Glow {
        QPointF centre;
        double radius;
        double opacity;        // of the firefly colour (1, 0.92, 0.55)
    };
    // Particle `index` of a field `width` × `height` at `t` seconds since the reference date.
    static Streak rainStreak(int index, double width, double height, double t);
    static Flake snowFlake(int index, double width, double height, double t);
    static Glow firefly(int index, double width, double height, double t);

    // Draws `count` particles (each shadow first, then its body, later ones over earlier ones) of
    // a field `width` × `fieldHeight` whose top lies `yOffset` above the painter's origin.
    static void draw(QPainter& painter, Weather weather, double width, double fieldHeight, double yOffset, int count,
                     double t);

signals:
    void weatherChanged();
    void fieldHeightChanged();
    void yOffsetChanged();
    void countChanged();
    void runningChanged();

protected:
    // The field height used for drawing: `fieldHeight` when above 0, else the item's height.
    virtual double drawnFieldHeight() const;
    // Fades the particles in over this fraction of the item's height, from its top (0: none).
    void setFadeIn(double fraction) { m_fadeIn = fraction; }
    // Draws on a grid of this many seconds of the steady clock (the clock the figures' frames are
    // timed on) rather than every frameInterval; 0: every frameInterval. Small previews that share
    // a window with a page draw seldom, and together.
    void setFrameGrid(double seconds);
    void updateRunning();

    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    PowerGuard& m_guard;
    const Clock& m_clock;
    Weather m_weather = Weather::clear;
    qreal m_fieldHeight = 0;
    qreal m_yOffset = 0;
    int m_count = -1;
    double m_fadeIn = 0;
    bool m_running = false;
    double m_grid = 0;
    QTimer m_frames;
    void armGrid();
    QMetaObject::Connection m_windowVisibility;
};
