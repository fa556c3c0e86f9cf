/*
 * Paints the swatch in layers: the rounded clip first, then the sky, the icon and the bar, so that
 * the clip bounds them all and the sky covers neither icon nor bar. A setter that changes a value
 * schedules a repaint and emits the one signal the properties share; setting the same value does
 * neither.
 */
#include "world/SkySwatch.h"

#include "world/SwatchPainting.h"
#include "world/Wallpaper.h"

#include <QPainter>

SkySwatch::SkySwatch(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

QString SkySwatch::iconFor(SystemHooks::TimeOfDay time, bool automatic)
{
    if (automatic)
        return QStringLiteral("clock");
    switch (time) {
    case SystemHooks::TimeOfDay::morning:
        return QStringLiteral("sunrise");
    case SystemHooks::TimeOfDay::day:
        return QStringLiteral("sun");
    case SystemHooks::TimeOfDay::goldenHour:
        return QStringLiteral("sunset");
    case SystemHooks::TimeOfDay::night:
        return QStringLiteral("moon-star");
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return QStringLiteral("sun");
}

double SkySwatch::barOpacity(SystemHooks::TimeOfDay time)
{
    return time == SystemHooks::TimeOfDay::night ? 0.22 : 0.42;
}

void SkySwatch::setTime(SystemHooks::TimeOfDay time)
{
    if (time == m_time)
        return;
    m_time = time;
    update();
    emit changed();
}

void SkySwatch::setTimeRawValue(const QString& raw)
{
    // An unknown raw value leaves the time as it was, with no repaint and no signal.
    if (const auto time = SystemHooks::timeOfDayFromRawValue(raw))
        setTime(*time);
}

void SkySwatch::setAutomatic(bool automatic)
{
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    update();
    emit changed();
}

void SkySwatch::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit changed();
}

void SkySwatch::paint(QPainter* painter)
{
    const QSizeF frame = size();
    painter->setRenderHint(QPainter::Antialiasing);
    SwatchPainting::clipToOutline(*painter, frame, m_radius);
    SkyWallpaper::paint(*painter, QRectF(QPointF(0, 0), frame), SkyWallpaper::stops(m_time));
    constexpr double side = 15, inset = 7;
    // A fixed icon's centre lies 7 + 7.5 = 14.5 points in from the right and top edges: on a
    // swatch 100 wide, x is 85.5.
    const QPointF centre = m_automatic ? QPointF(frame.width() / 2, frame.height() / 2)
                                       : QPointF(frame.width() - inset - side / 2, inset + side / 2);
    SwatchPainting::paintIcon(*painter, icon(), side, centre);
    SwatchPainting::paintBottomBar(*painter, frame, barOpacity(m_time));
}

#include "moc_SkySwatch.cpp"
