#pragma once

#include "stage/StageGeometry.h"
#include "world/LedgeMaterial.h"
#include "world/SystemHooks.h"
#include "world/WeatherParticles.h"

#include <QPointer>
#include <array>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;
class PowerGuard;
class StageModel;
class World;
struct LedgeGeometry;
struct LedgeStrip;

// The ledge's top face as the world paints it, in one painter so that the daylight wash and the
// weather's sheen or snow cover blend with the material beneath: the ledge surface, the daylight
// wash for the world's time of day, the weather's cover. Repaints only when the geometry, the
// material, the time of day or the weather change.
class StageBoardFace : public QQuickPaintedItem {
    Q_OBJECT
public:
    StageBoardFace(World* world, QQuickItem* parent);

    void setStageGeometry(const StageGeometry& geometry, bool force = false);
    // The band of the canvas the face paints (the item's place once the board lays it out).
    QRectF bounds() const { return m_bounds; }
    void setWorld(World* world);
    // Times the face was painted (the board's tests watch that nothing repaints while still).
    int paintCount() const { return m_paints; }

    void paint(QPainter* painter) override;

private:
    // What the face shows of the world; a repaint is asked for only when it differs from what was
    // last painted (the world announces the time of day every 30 s, changed or not).
    struct Look {
        LedgeMaterial material;
        SystemHooks::TimeOfDay time;
        Weather weather;
        bool operator==(const Look&) const = default;
    };
    Look currentLook() const;
    void worldChanged();
    static QRectF boundsOf(const StageGeometry::Outlines& paths);

    StageGeometry m_geometry;
    StageGeometry::Outlines m_paths;
    QRectF m_bounds;
    std::optional<Look> m_look;
    QPointer<World> m_world;
    QMetaObject::Connection m_worldLinks[3];
    int m_paints = 0;
};

// The rain running over the ledge's top face: the streaks of a rain field as large as the ledge
// panel, cut to the face, at half opacity. A particle view, so it moves only while rain falls and
// the power guard lets the weather move.
class StageBoardRain : public WeatherParticles {
    Q_OBJECT
public:
    StageBoardRain(PowerGuard& guard, const Clock& clock, QQuickItem* parent);

    void setFace(const QPainterPath& face);
    int paintCount() const { return m_paints; }

    void paint(QPainter* painter) override;

private:
    const Clock& m_clock;
    QPainterPath m_face;
    int m_paints = 0;
};

// What surrounds the figures on the ledge, drawn at the back of the ledge panel's canvas, in a
// frame of the canvas's size (dock width + 2 × margin by dock height + lip + headroom) from its
// top-left corner. Back to front:
//   1. the weather particles over the headroom: rain and snow always, fireflies only while the sky
//      band above is taller than 0; their field runs on from the sky band (field height =
//      headroom + sky height, shown from the sky height down), so the two windows show one field;
//   2. unless the stage is flat, the ledge: the top face in the world's material with the daylight
//      wash and the weather's cover (`face`), and the rain streaks over it (`rain`);
//   3. `toolIslands`: an empty layer where the placed local tools' live views go, above the ledge
//      and below the figures (the stage view parents them there at their piece frames).
// The board takes no clicks. Nothing in it redraws while nothing moves: the particles and the rain
// streaks run their frame timer only while particles are shown, and clear weather runs no timer.
// The board can be parented under any item (the ledge panel's content, the stage layer view, a
// preview); it reads the stage geometry and the sky height from a StageModel or from `apply`.
class StageBoard : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal skyHeight READ skyHeight WRITE setSkyHeight NOTIFY skyHeightChanged)
    Q_PROPERTY(World* world READ world WRITE setWorld NOTIFY worldChanged)

public:
    // The shared power guard, the system clock and the shared world.
    explicit StageBoard(QQuickItem* parent = nullptr);
    // `world` may be null: glass, clear weather, daylight.
    StageBoard(PowerGuard& guard, const Clock& clock, World* world, QQuickItem* parent = nullptr);

    const StageGeometry& stageGeometry() const { return m_geometry; }
    qreal skyHeight() const { return m_skyHeight; }
    World* world() const { return m_world; }

    // Takes the geometry and the sky height; a value equal to the current one changes nothing.
    void apply(const StageGeometry& geometry, qreal skyHeight);
    void setStageGeometry(const StageGeometry& geometry);
    void setSkyHeight(qreal height);
    void setWorld(World* world);
    // Follows a stage model's geometry and sky height from now on (none: stops following).
    void follow(StageModel* model);

    // The layers, for the stage view and for tests.
    WeatherParticles* particles() const { return m_particles; }
    StageBoardFace* face() const { return m_face; }
    StageBoardRain* rain() const { return m_rain; }
    QQuickItem* toolIslands() const { return m_toolIslands; }

    // The world's side of the stage geometry and of its surface strip (the ledge painters' terms).
    static LedgeGeometry ledgeGeometry(const StageGeometry& geometry);
    static LedgeStrip ledgeStrip(const StageGeometry& geometry, int samples);

signals:
    void skyHeightChanged();
    void worldChanged();
    void stageGeometryChanged();

private:
    void layoutLayers();
    void updateWeather();

    StageGeometry m_geometry;
    qreal m_skyHeight = 0;
    QPointer<World> m_world;
    QMetaObject::Connection m_weatherLink;
    std::array<QMetaObject::Connection, 2> m_modelLinks;
    WeatherParticles* m_particles = nullptr;
    StageBoardFace* m_face = nullptr;
    StageBoardRain* m_rain = nullptr;
    QQuickItem* m_toolIslands = nullptr;
};
