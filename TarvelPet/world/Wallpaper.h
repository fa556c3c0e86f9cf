#pragma once

// The sky of a time of day: a vertical gradient of three colours, evenly spaced from the top edge
// to the bottom edge. The swatches of the daylight and weather choices, the ledge preview and any
// other scene behind which the sky shows draw it through paintWallpaper(), so they all show the
// same sky. The weather swatches show it dimmed (half the saturation, a little darker), computed
// colour by colour. QML uses the `Wallpaper` item. Main thread for the item; the functions are
// pure.

#include "world/SystemHooks.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <array>

class QPainter;

namespace SkyWallpaper {

// The top, middle and bottom colours of a time of day (sRGB, opaque).
std::array<QColor, 3> stops(SystemHooks::TimeOfDay time);

// A colour with its saturation scaled by `saturation` around its luminance (Rec. 709 weights),
// then `brightness` added to each component, clamped to [0, 1].
QColor adjusted(const QColor& color, double saturation, double brightness);

// The weather swatches' sky: saturation 0.5, brightness −0.05.
std::array<QColor, 3> dimmedStops(SystemHooks::TimeOfDay time);

// Fills `rect` with the gradient of `colours`, top to bottom.
void paint(QPainter& painter, const QRectF& rect, const std::array<QColor, 3>& colours);

} // namespace SkyWallpaper

// The sky of a time of day filling the item, clipped to its rounded outline (`cornerRadius`).
class Wallpaper : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The time of day's raw value ("morning", "day", "goldenHour", "night").
    Q_PROPERTY(QString time READ timeRawValue WRITE setTimeRawValue NOTIFY timeChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    explicit Wallpaper(QQuickItem* parent = nullptr);

    SystemHooks::TimeOfDay time() const { return m_time; }
    void setTime(SystemHooks::TimeOfDay time);
    QString timeRawValue() const { return SystemHooks::rawValue(m_time); }
    void setTimeRawValue(const QString& raw);
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void timeChanged();
    void cornerRadiusChanged();

private:
    SystemHooks::TimeOfDay m_time = SystemHooks::TimeOfDay::day;
    qreal m_radius = 0;
};
