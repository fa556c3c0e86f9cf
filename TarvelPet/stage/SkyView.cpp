/*
 * Draws the sky band: weather underneath, placed pieces above it. Geometry and sky height arrive
 * from a followed StageModel through `apply`, the size from the item given to `fill`, and a change
 * of these leads to `layoutBand`, which places weather and pieces anew. Shelf signals lead to
 * `syncObjects`, which throws the pieces away and builds them again, and the world's signal to
 * `updateWeather`. A piece paints its still once a worker has decoded it, and asks for another
 * paint on its arrival.
 */
#include "stage/SkyView.h"

#include "life/ObjectArt.h"
#include "platform/Clock.h"
#include "stage/StageController.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/WeatherInSky.h"
#include "world/World.h"

#include <QPainter>
#include <QQuickWindow>
#include <algorithm>

using TarvelKit::Instance;
using TarvelKit::ObjectPackage;
using TarvelKit::Placement;

// ---- one sky piece

SkyObject::SkyObject(const ObjectPackage& package, const Instance& instance, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_package(package), m_instance(instance)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    // The still is decoded on its worker: drawn when it has arrived.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        if (m_package.url(m_package.manifest.look.still) == std::optional(path))
            update();
    });
}

// With size and scale 1, a dock 80 high and a depth ratio of 0.4, h is 80 * 1.5 * 0.8 = 96; an
// aspect ratio of 0.5 makes w 48. At 0.25 of a run from 100 to 900 the left edge is 300 - 24 =
// 276. In a band of 200 with lip 10 and headroom 30, y is 144, which puts the bottom edge at 240,
// 40 below the band.
QRectF SkyObject::frameIn(const ObjectPackage& package, const Instance& instance, const StageGeometry& geometry,
                          double bandHeight, double aspectRatio)
{
    // The piece frame's height at depth 0.5, as on the ledge.
    const double depth = geometry.vanishingHeight > 0 ? geometry.depthRatio() : 0.0;
    const double h =
        package.manifest.size.height * instance.placement.scale * geometry.dock.height() * 1.5 * (1 - 0.5 * depth);
    const double w = aspectRatio * h;
    const auto [lower, upper] = geometry.run();
    const double x = lower + instance.placement.x * (upper - lower) - w * 0.5;
    // Bottom-aligned in the band, then moved down by the space between the ledge panel's top and
    // the dock's top edge.
    const double y = bandHeight - h + geometry.lip() + geometry.headroom();
    return {x, y, w, h};
}

void SkyObject::place(const StageGeometry& geometry, double bandHeight)
{
    const QRectF frame = frameIn(m_package, m_instance, geometry, bandHeight, ObjectArt::aspectRatio(m_package));
    setPosition(frame.topLeft());
    setSize(frame.size());
}

void SkyObject::paint(QPainter* painter)
{
    const auto path = m_package.url(m_package.manifest.look.still);
    if (!path)
        return;
    // Kept at the size the band draws it.
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage picture = ObjectArt::image(*path, QSizeF(width(), height()) * ratio);
    // The picture may still be on its way; the arrival connected in the constructor then brings
    // another paint.
    if (picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_instance.placement.flipped) {
        // Mirrors about the item's middle: in a width of 48, x = 10 lands on 38. The scale alone
        // would put the picture to the left of the item.
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), picture);
}

// ---- the band

SkyView::SkyView(QQuickItem* parent)
    : SkyView(PowerGuard::shared(), Clock::system(), &Shelf::shared(), &World::shared(), parent)
{
}

SkyView::SkyView(PowerGuard& guard, const Clock& clock, Shelf* shelf, World* world, QQuickItem* parent)
    : QQuickItem(parent), m_shelf(shelf), m_world(world)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    m_weather = new WeatherInSky(guard, clock, this);
    m_weather->setObjectName(QStringLiteral("skyWeather"));
    m_objects = new QQuickItem(this);
    m_objects->setObjectName(QStringLiteral("skyObjects"));
    m_objects->setZ(1);
    if (world)
        connect(world, &World::weatherChanged, this, &SkyView::updateWeather);
    if (shelf) {
        // Rebuilt on the next turn, once the store's new values are all in place.
        const auto changed = [this] { QMetaObject::invokeMethod(this, &SkyView::syncObjects, Qt::QueuedConnection); };
        connect(shelf, &Shelf::instancesChanged, this, changed);
        connect(shelf, &Shelf::templatesChanged, this, changed);
        connect(shelf, &Shelf::runtimePackagesChanged, this, changed);
    }
    updateWeather();
    syncObjects();
}

void SkyView::apply(const StageGeometry& geometry, qreal skyHeight)
{
    const bool changed = geometry != m_geometry || skyHeight != m_skyHeight;
    // Stored before the height, since `setSkyHeight` may lay out the band at once and that layout
    // reads this geometry.
    m_geometry = geometry;
    setSkyHeight(skyHeight);
    if (changed)
        layoutBand();
}

void SkyView::setSkyHeight(qreal height)
{
    if (height == m_skyHeight)
        return;
    m_skyHeight = height;
    layoutBand();
    emit skyHeightChanged();
}

void SkyView::follow(StageModel* model)
{
    // The old links go first, so a former model stops driving the band; with a null model the last
    // geometry stays.
    for (auto& link : m_modelLinks)
        disconnect(link);
    if (!model)
        return;
    m_modelLinks = model->follow(this, [this](const StageGeometry& g, double sky) { apply(g, sky); });
}

void SkyView::fill(QQuickItem* item)
{
    const auto take = [this, item] { setSize(item->size()); };
    connect(item, &QQuickItem::widthChanged, this, take);
    connect(item, &QQuickItem::heightChanged, this, take);
    take();
}

std::vector<SkyObject*> SkyView::objects() const
{
    std::vector<SkyObject*> list;
    for (QQuickItem* child : m_objects->childItems())
        if (auto* object = qobject_cast<SkyObject*>(child))
            list.push_back(object);
    return list;
}

void SkyView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes nothing inside, as the children are placed relative to this item.
    if (newGeometry.size() != oldGeometry.size())
        layoutBand();
}

void SkyView::layoutBand()
{
    // The weather is never taller than the band, and sits at its bottom.
    const double band = std::max(std::min(double(m_skyHeight), height()), 0.0);
    // In a view 300 high a sky height of 120 gives a band of 120 at y 180; one of 400 is cut to
    // 300 at y 0. The pieces below are placed by the view's full height instead.
    m_weather->setPosition(QPointF(0, height() - band));
    m_weather->setSize(QSizeF(width(), band));
    m_weather->setHeadroom(m_geometry.headroom());
    m_objects->setSize(size());
    for (SkyObject* object : objects())
        object->place(m_geometry, height());
}

void SkyView::updateWeather()
{
    m_weather->setWeather(m_world ? m_world->weather() : Weather::clear);
}

void SkyView::syncObjects()
{
    for (SkyObject* object : objects()) {
        // Unparented at once because deleteLater waits for the event loop, and until then the old
        // piece would still be drawn and listed by `objects`.
        object->setParentItem(nullptr);
        object->deleteLater();
    }
    if (!m_shelf)
        return;
    for (const Instance& instance : m_shelf->instances()) {
        if (instance.placement.layer != Placement::Layer::sky)
            continue;
        // A piece whose package cannot be found is left out; the others keep their places.
        const auto package = m_shelf->package(instance);
        if (!package)
            continue;
        auto* object = new SkyObject(*package, instance, m_objects);
        // Placed here, since no layout follows a rebuild.
        object->place(m_geometry, height());
    }
}

#include "moc_SkyView.cpp"
