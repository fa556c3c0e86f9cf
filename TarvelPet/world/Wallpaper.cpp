/*
 * Maps a time of day to three colours and fills a rectangle with them, through free functions or a
 * QML item. The item keeps just a time and a corner radius; a setter that changes one schedules a
 * repaint and then signals. Its paint looks the colours up afresh, so there is no cached gradient
 * to go stale.
 */
#include "world/Wallpaper.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace SkyWallpaper {

std::array<QColor, 3> stops(SystemHooks::TimeOfDay time)
{
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); };
    switch (time) {
    case SystemHooks::TimeOfDay::morning:
        return {rgb(0.36, 0.52, 0.78), rgb(0.62, 0.70, 0.86), rgb(0.86, 0.83, 0.80)};
    case SystemHooks::TimeOfDay::day:
        return {rgb(0.24, 0.44, 0.80), rgb(0.46, 0.62, 0.88), rgb(0.78, 0.84, 0.92)};
    case SystemHooks::TimeOfDay::goldenHour:
        return {rgb(0.33, 0.30, 0.56), rgb(0.72, 0.45, 0.48), rgb(0.95, 0.68, 0.44)};
    case SystemHooks::TimeOfDay::night:
        return {rgb(0.05, 0.07, 0.18), rgb(0.11, 0.14, 0.30), rgb(0.20, 0.22, 0.38)};
    }
    // Reached for a value that no case names; day has its own case, so the recursion ends after
    // one step.
    return stops(SystemHooks::TimeOfDay::day);
}

QColor adjusted(const QColor& color, double saturation, double brightness)
{
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto channel = [&](double c) {
        // The clamp comes last, after both adjustments. With saturation 0.5 and brightness -0.05,
        // (0.05, 0.07, 0.18) has luminance 0.074, so red becomes about 0.012 and blue about 0.077.
        return float(std::clamp(luminance + saturation * (c - luminance) + brightness, 0.0, 1.0));
    };
    return QColor::fromRgbF(channel(r), channel(g), channel(b), color.alphaF());
}

std::array<QColor, 3> dimmedStops(SystemHooks::TimeOfDay time)
{
    std::array<QColor, 3> colours = stops(time);
    for (QColor& c : colours)
        c = adjusted(c, 0.5, -0.05);
    return colours;
}

void paint(QPainter& painter, const QRectF& rect, const std::array<QColor, 3>& colours)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(0.5, colours[1]);
    gradient.setColorAt(1, colours[2]);
    painter.fillRect(rect, gradient);
}

} // namespace SkyWallpaper

Wallpaper::Wallpaper(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void Wallpaper::setTime(SystemHooks::TimeOfDay time)
{
    if (time == m_time)
        return;
    m_time = time;
    update();
    emit timeChanged();
}

void Wallpaper::setTimeRawValue(const QString& raw)
{
    // An unrecognised string gives no value, so the current time stays and nothing is signalled.
    if (const auto time = SystemHooks::timeOfDayFromRawValue(raw))
        setTime(*time);
}

void Wallpaper::setCornerRadius(qreal radius)
{
    // The comparison is relative: against the initial 0, just an exact 0 counts as equal.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    emit cornerRadiusChanged();
}

void Wallpaper::paint(QPainter* painter)
{
    const QRectF rect(0, 0, width(), height());
    if (m_radius > 0) {
        QPainterPath outline;
        outline.addRoundedRect(rect, m_radius, m_radius);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(outline);
    }
    // The qualified name is needed because the member paint hides the namespace's function here.
    SkyWallpaper::paint(*painter, rect, SkyWallpaper::stops(m_time));
}

#include "moc_Wallpaper.cpp"
