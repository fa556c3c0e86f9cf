/*
 * Stacks the layers of the ledge: particles at the back, then the face, the rain on it, and the
 * tool islands on top. A new geometry or sky height runs `layoutLayers`, which sizes the layers
 * and ends in `updateWeather`; a weather signal goes to `updateWeather` alone, which decides what
 * shows. The face listens to the world itself and repaints when material, time of day or weather
 * differ from those it last painted. Face and rain take their paths in canvas coordinates, though
 * the face item covers just its own part of the canvas.
 */
#include "stage/StageBoard.h"

#include "platform/Clock.h"
#include "stage/StageController.h"
#include "world/DaylightWash.h"
#include "world/LedgePhoto.h"
#include "world/LedgeSurface.h"
#include "world/PowerGuard.h"
#include "world/WeatherOnLedge.h"
#include "world/World.h"

#include <QPainter>

namespace {

// Shared by the face and the rain, so the rain's outline is the same one the face is painted with.
constexpr int outlineSamples = 120;

} // namespace

// ---- face

StageBoardFace::StageBoardFace(World* world, QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
    setAcceptedMouseButtons(Qt::NoButton);
    // Forced, because this geometry is the one already held and the paths would otherwise stay
    // unmade.
    setStageGeometry(m_geometry, true);
    setWorld(world);
    // The material's photo is decoded on a worker: the face is drawn again once it has arrived.
    connect(&LedgePhotoTiles::shared(), &LedgePhotoTiles::arrived, this, [this](const QString& file) {
        if (m_look && m_look->material.photo == file)
            update();
    });
}

// A drawn left edge of 10.4 becomes 7.4 and then 7, a right edge of 90.2 becomes 93.2 and then 94:
// toAlignedRect rounds outward, so the added room isn't lost to rounding.
QRectF StageBoardFace::boundsOf(const StageGeometry::Outlines& paths)
{
    const QRectF drawn = paths.face.boundingRect() | paths.rim.boundingRect() | paths.seam.boundingRect();
    if (drawn.isEmpty())
        return {};
    // Room for the rim's stroke and the antialiased edges, on whole pixels.
    return QRectF(drawn.adjusted(-3, -3, 3, 3).toAlignedRect());
}

void StageBoardFace::setStageGeometry(const StageGeometry& geometry, bool force)
{
    if (geometry == m_geometry && !force)
        return;
    m_geometry = geometry;
    m_paths = m_geometry.outlines(outlineSamples);
    m_bounds = boundsOf(m_paths);
    update();
}

void StageBoardFace::setWorld(World* world)
{
    if (world == m_world)
        return;
    for (auto& link : m_worldLinks)
        disconnect(link);
    m_world = world;
    if (world) {
        m_worldLinks[0] = connect(world, &World::materialChanged, this, &StageBoardFace::worldChanged);
        m_worldLinks[1] = connect(world, &World::timeOfDayChanged, this, &StageBoardFace::worldChanged);
        m_worldLinks[2] = connect(world, &World::weatherChanged, this, &StageBoardFace::worldChanged);
    }
    // With no look remembered, the next `worldChanged` finds a difference, whatever the new world
    // shows.
    m_look.reset();
    update();
}

StageBoardFace::Look StageBoardFace::currentLook() const
{
    if (!m_world)
        return {LedgeMaterial::glass(), SystemHooks::TimeOfDay::day, Weather::clear};
    return {m_world->material(), m_world->timeOfDay(), m_world->weather()};
}

void StageBoardFace::worldChanged()
{
    if (m_look != currentLook())
        update();
}

void StageBoardFace::paint(QPainter* painter)
{
    ++m_paints;
    const Look look = currentLook();
    // Noted before the early return, so `worldChanged` and the photo's arrival compare with the
    // values of the latest paint.
    m_look = look;
    if (m_paths.face.isEmpty())
        return;
    const StageGeometry geometry = m_geometry;
    // The item covers only the face's own band of the canvas (a canvas-sized picture would be
    // blended again over every piece that moves); the paths are in canvas coordinates.
    painter->translate(-m_bounds.topLeft());
    LedgeSurface::paint(*painter, look.material, {m_paths.face, m_paths.rim, m_paths.seam},
                        StageBoard::ledgeGeometry(geometry),
                        [geometry](int samples) { return StageBoard::ledgeStrip(geometry, samples); });
    // The wash goes over the surface and the weather's cover over both, so the order of these
    // calls decides what lies on what.
    DaylightWash::paint(*painter, m_paths.face, look.time);
    WeatherOnLedge::paintCover(*painter, look.weather, m_paths.face);
}

// ---- rain on the face

StageBoardRain::StageBoardRain(PowerGuard& guard, const Clock& clock, QQuickItem* parent)
    : WeatherParticles(guard, clock, parent), m_clock(clock)
{
}

void StageBoardRain::setFace(const QPainterPath& face)
{
    if (face == m_face)
        return;
    m_face = face;
    update();
}

void StageBoardRain::paint(QPainter* painter)
{
    ++m_paints;
    if (!running())
        return;
    WeatherOnLedge::paintStreaks(*painter, m_face, size(), Clock::referenceSeconds(m_clock.now()));
}

// ---- board

StageBoard::StageBoard(QQuickItem* parent) : StageBoard(PowerGuard::shared(), Clock::system(), &World::shared(), parent)
{
}

StageBoard::StageBoard(PowerGuard& guard, const Clock& clock, World* world, QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    m_particles = new WeatherParticles(guard, clock, this);
    m_particles->setObjectName(QStringLiteral("boardParticles"));
    m_particles->setZ(0);
    m_face = new StageBoardFace(world, this);
    m_face->setObjectName(QStringLiteral("boardFace"));
    m_face->setZ(1);
    m_rain = new StageBoardRain(guard, clock, this);
    m_rain->setObjectName(QStringLiteral("boardRain"));
    m_rain->setZ(2);
    m_toolIslands = new QQuickItem(this);
    m_toolIslands->setObjectName(QStringLiteral("toolIslands"));
    m_toolIslands->setZ(3);
    // Comes after the layers exist, as it reaches into the face and, through `updateWeather`, the
    // particles and the rain.
    setWorld(world);
    layoutLayers();
}

// Copied field by field: a further stage value that the ledge's painters come to need must be
// added here by hand.
LedgeGeometry StageBoard::ledgeGeometry(const StageGeometry& geometry)
{
    LedgeGeometry ledge;
    ledge.dock = geometry.dock;
    ledge.margin = geometry.margin;
    ledge.vanishingOffsetX = geometry.vanishingOffsetX;
    ledge.vanishingHeight = geometry.vanishingHeight;
    ledge.headroomUnits = geometry.headroomUnits;
    ledge.flat = geometry.flat;
    return ledge;
}

LedgeStrip StageBoard::ledgeStrip(const StageGeometry& geometry, int samples)
{
    StageGeometry::SurfaceStrip strip = geometry.surfaceStrip(samples);
    LedgeStrip ledge;
    ledge.outer = std::move(strip.near);
    ledge.inner = std::move(strip.far);
    ledge.angles = std::move(strip.angles);
    ledge.lengths = std::move(strip.arc);
    return ledge;
}

void StageBoard::apply(const StageGeometry& geometry, qreal skyHeight)
{
    // Each setter lays out for itself, so when both values change the layers are laid out twice,
    // the first time with the former sky height.
    setStageGeometry(geometry);
    setSkyHeight(skyHeight);
}

void StageBoard::setStageGeometry(const StageGeometry& geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    layoutLayers();
    emit stageGeometryChanged();
}

void StageBoard::setSkyHeight(qreal height)
{
    if (height == m_skyHeight)
        return;
    m_skyHeight = height;
    layoutLayers();
    emit skyHeightChanged();
}

void StageBoard::setWorld(World* world)
{
    // A null world has no link, so setting null again runs through and emits `worldChanged` again.
    // The same test lets the constructor's call pass when its world is null.
    if (world == m_world && m_weatherLink)
        return;
    disconnect(m_weatherLink);
    m_world = world;
    if (world)
        m_weatherLink = connect(world, &World::weatherChanged, this, &StageBoard::updateWeather);
    m_face->setWorld(world);
    updateWeather();
    emit worldChanged();
}

void StageBoard::follow(StageModel* model)
{
    for (auto& link : m_modelLinks)
        disconnect(link);
    if (!model)
        return;
    m_modelLinks = model->follow(this, [this](const StageGeometry& g, double sky) { apply(g, sky); });
}

void StageBoard::layoutLayers()
{
    const QSizeF canvas = m_geometry.canvasSize();
    const double headroom = m_geometry.headroom();
    setSize(canvas);
    // The particles fill the headroom band at the top; their field reaches up through the sky band.
    m_particles->setPosition(QPointF(0, 0));
    // With a headroom of 30 and a sky height of 120 the field is 150 high and the offset 120, so
    // these particles continue the field of the sky band above.
    m_particles->setSize(QSizeF(canvas.width(), headroom));
    m_particles->setFieldHeight(headroom + m_skyHeight);
    m_particles->setYOffset(m_skyHeight);
    for (QQuickItem* layer : {static_cast<QQuickItem*>(m_rain), m_toolIslands}) {
        layer->setPosition(QPointF(0, 0));
        layer->setSize(canvas);
    }
    // The geometry goes first: `bounds` is worked out from it, and the item's position and size
    // are then read from `bounds`.
    m_face->setStageGeometry(m_geometry);
    m_face->setPosition(m_face->bounds().topLeft());
    m_face->setSize(m_face->bounds().size());
    m_rain->setFace(m_geometry.outlines(outlineSamples).face);
    // Flatness and sky height both decide what shows, so the weather is settled again after a
    // layout.
    updateWeather();
}

void StageBoard::updateWeather()
{
    const Weather weather = m_world ? m_world->weather() : Weather::clear;
    // Fireflies live in the sky band: without one there is nowhere for them to come from.
    const bool particles = weather != Weather::clear && (weather != Weather::fireflies || m_skyHeight > 0);
    m_particles->setWeather(particles ? weather : Weather::clear);
    m_particles->setVisible(particles);
    // A flat stage has no ledge: only the pieces stand on the dock.
    m_face->setVisible(!m_geometry.flat);
    // A flat stage can still have rain among the particles, but no streaks, as its face is hidden.
    const bool rain = !m_geometry.flat && weather == Weather::rain;
    m_rain->setWeather(rain ? Weather::rain : Weather::clear);
    m_rain->setVisible(rain);
}

#include "moc_StageBoard.cpp"
