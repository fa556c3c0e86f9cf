#pragma once

#include "ObjectPackage.h"
#include "WorldDocument.h"
#include "stage/StageGeometry.h"

#include <QPointer>
#include <array>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <vector>

class Clock;
class PowerGuard;
class Shelf;
class StageModel;
class WeatherInSky;
class World;

// One piece of the sky layer, drawn as its still picture: centred over its run position like a
// ledge piece, its bottom edge lip + headroom below the bottom of the sky band (the height of the
// dock's top edge in the ledge panel below), mirrored when the piece is flipped. Takes no clicks.
class SkyObject : public QQuickPaintedItem {
    Q_OBJECT
public:
    SkyObject(const TarvelKit::ObjectPackage& package, const TarvelKit::Instance& instance, QQuickItem* parent);

    const QUuid& instanceID() const { return m_instance.id(); }
    // The picture's rectangle in a sky band `bandHeight` tall (y downward from the band's top).
    static QRectF frameIn(const TarvelKit::ObjectPackage& package, const TarvelKit::Instance& instance,
                          const StageGeometry& geometry, double bandHeight, double aspectRatio);
    void place(const StageGeometry& geometry, double bandHeight);

    void paint(QPainter* painter) override;

private:
    TarvelKit::ObjectPackage m_package;
    TarvelKit::Instance m_instance;
};

// The content of the sky panel, the band above the ledge panel: the weather in the sky (at the
// band's bottom, never taller than the band, its field running on into the ledge panel's headroom)
// and, over it, the pieces placed on the sky layer in the world store's order. Redraws nothing
// while nothing moves. Fills the item it is given (the sky panel's content).
class SkyView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal skyHeight READ skyHeight WRITE setSkyHeight NOTIFY skyHeightChanged)

public:
    // The shared power guard, system clock, world store and world.
    explicit SkyView(QQuickItem* parent = nullptr);
    // `shelf` and `world` may be null (no sky pieces, clear weather).
    SkyView(PowerGuard& guard, const Clock& clock, Shelf* shelf, World* world, QQuickItem* parent = nullptr);

    const StageGeometry& stageGeometry() const { return m_geometry; }
    qreal skyHeight() const { return m_skyHeight; }
    void apply(const StageGeometry& geometry, qreal skyHeight);
    void setSkyHeight(qreal height);
    void follow(StageModel* model);
    // Keeps this view the size of `item`.
    void fill(QQuickItem* item);

    WeatherInSky* weather() const { return m_weather; }
    std::vector<SkyObject*> objects() const;

signals:
    void skyHeightChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void layoutBand();
    void syncObjects();
    void updateWeather();

    StageGeometry m_geometry;
    qreal m_skyHeight = 0;
    QPointer<Shelf> m_shelf;
    QPointer<World> m_world;
    WeatherInSky* m_weather = nullptr;
    QQuickItem* m_objects = nullptr;
    std::array<QMetaObject::Connection, 2> m_modelLinks;
};
