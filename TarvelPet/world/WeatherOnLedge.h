#pragma once

#include "world/World.h"

#include <QPainterPath>
#include <QSizeF>

class QPainter;

// What the weather does to the ledge's top face: rain lays a wet sheen with streaks running over
// it, snow a white cover; clear weather and fireflies do nothing. The sheen and the cover blend
// with the surface beneath, so they are painted into the same painter as the ledge surface and
// the daylight wash, after them.
class WeatherOnLedge {
public:
    // The ledge panel's size, which is the rain streaks' field: width = Dock width + 2 × margin;
    // height = Dock height + lip + headroom, with lip = 0 when flat, else round(Dock height × 0.2),
    // and headroom = round(Dock height × max(headroomUnits, 1.55)) (halves away from zero).
    static QSizeF panelSize(const QSizeF& dock, double margin, double headroomUnits, bool flat);

    // Paints the weather over `shape` (the top face, in the ledge panel's coordinates) on a panel
    // of `panel` size, at `t` seconds since the reference date. `particles` is false while the
    // power guard pauses motion or holds the weather back: the rain streaks are left out then,
    // the sheen and the snow cover stay.
    static void paint(QPainter& painter, Weather weather, const QPainterPath& shape, const QSizeF& panel, double t,
                      bool particles);

    // The two parts of `paint`, for views that repaint the moving streaks on their own: the rain
    // sheen or the snow cover (blended with what the painter holds), and the rain streaks cut to
    // `shape` at half opacity.
    static void paintCover(QPainter& painter, Weather weather, const QPainterPath& shape);
    static void paintStreaks(QPainter& painter, const QPainterPath& shape, const QSizeF& panel, double t);
};
