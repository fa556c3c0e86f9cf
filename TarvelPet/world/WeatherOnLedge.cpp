/*
 * Paints rain or snow onto the ledge's face in two independent steps, a still cover and then
 * moving rain streaks. The cover goes straight into the caller's painter because it blends with
 * what is already there. The streaks are built in an image of their own first, so that cutting
 * them to the face cannot erase the surface beneath.
 */
#include "world/WeatherOnLedge.h"

#include "world/WeatherParticles.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

QSizeF WeatherOnLedge::panelSize(const QSizeF& dock, double margin, double headroomUnits, bool flat)
{
    const double lip = flat ? 0.0 : std::round(dock.height() * 0.2);
    // For a 400 × 64 dock with margin 20, headroomUnits 1 and not flat, the lip is 13 and the
    // headroom round(64 × 1.55) = 99, giving 440 × 176.
    const double headroom = std::round(dock.height() * std::max(headroomUnits, 1.55));
    return {dock.width() + 2 * margin, dock.height() + lip + headroom};
}

void WeatherOnLedge::paint(QPainter& painter, Weather weather, const QPainterPath& shape, const QSizeF& panel,
                           double t, bool particles)
{
    paintCover(painter, weather, shape);
    if (weather == Weather::rain && particles)
        paintStreaks(painter, shape, panel, t);
}

void WeatherOnLedge::paintCover(QPainter& painter, Weather weather, const QPainterPath& shape)
{
    if (shape.isEmpty())
        return;
    const QRectF bounds = shape.boundingRect();
    QLinearGradient gradient(QPointF(0, bounds.top()), QPointF(0, bounds.bottom()));
    switch (weather) {
    case Weather::clear:
    case Weather::fireflies:
        return;
    case Weather::rain:
        gradient.setColorAt(0, QColor::fromRgbF(0.72f, 0.8f, 0.88f, 0.16f));
        gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.65f, 0.78f, 0.05f));
        break;
    case Weather::snow:
        gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.52f));
        gradient.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.1f));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Screen can lighten the surface but not darken it, and the transparent last stop of the snow
    // leaves the face's lower edge unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillPath(shape, gradient);
    painter.restore();
}

void WeatherOnLedge::paintStreaks(QPainter& painter, const QPainterPath& shape, const QSizeF& panel, double t)
{
    if (shape.isEmpty() || panel.width() < 1 || panel.height() < 1)
        return;
    // The streaks are drawn as one layer, cut to the face, then laid on at half opacity.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((panel * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, both painters work in panel units on device pixels: a 440 × 176 panel at
    // ratio 2 has 880 × 352 pixels.
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QImage mask(layer.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter face(&mask);
        face.setRenderHint(QPainter::Antialiasing);
        face.fillPath(shape, Qt::black);
    }
    {
        QPainter streaks(&layer);
        // The field is the whole panel, not the face's bounds, so a streak's place does not depend
        // on the shape.
        WeatherParticles::draw(streaks, Weather::rain, panel.width(), panel.height(), 0,
                               WeatherParticles::defaultCount(Weather::rain), t);
        // Keeps the streaks in proportion to the mask's alpha, which also gives the cut a smooth
        // edge.
        streaks.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        streaks.drawImage(QPointF(0, 0), mask);
    }
    painter.save();
    // Multiplied, so an opacity the caller has already set still counts.
    painter.setOpacity(painter.opacity() * 0.5);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}
