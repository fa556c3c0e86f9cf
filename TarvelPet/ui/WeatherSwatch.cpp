/*
 * Paints a small preview of one weather: a sky, the weather's particles or a sun icon, and a bar
 * along the bottom. Both constructors run setUp(), which sets the frame grid and ties the particle
 * count to the weather, so a weather change refreshes count and picture together. paint() reads
 * the current weather each time, so sky and foreground match.
 */
#include "ui/WeatherSwatch.h"

#include "ui/SwatchPainting.h"
#include "ui/Wallpaper.h"

#include <QPainter>

WeatherSwatch::WeatherSwatch(QQuickItem* parent) : WeatherParticles(parent)
{
    setUp();
}

WeatherSwatch::WeatherSwatch(PowerGuard& guard, const Clock& clock, QQuickItem* parent)
    : WeatherParticles(guard, clock, parent)
{
    setUp();
}

void WeatherSwatch::setUp()
{
    setFrameGrid(1.0 / frameRate);
    setCount(particleCount(weather()));
    connect(this, &WeatherParticles::weatherChanged, this, [this] {
        setCount(particleCount(weather()));
        update(); // the sky may change even when no particles move
    });
}

SystemHooks::TimeOfDay WeatherSwatch::skyFor(Weather weather)
{
    return weather == Weather::fireflies ? SystemHooks::TimeOfDay::night : SystemHooks::TimeOfDay::goldenHour;
}

int WeatherSwatch::particleCount(Weather weather)
{
    switch (weather) {
    case Weather::clear:
        return 0;
    case Weather::rain:
        return 9;
    case Weather::snow:
        return 10;
    case Weather::fireflies:
        return 6;
    }
    // Reached only by a value outside the enum, which then gets no particles.
    return 0;
}

void WeatherSwatch::setCornerRadius(qreal radius)
{
    // An unchanged radius neither repaints nor signals, which also ends a binding that feeds back
    // into itself.
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit cornerRadiusChanged();
}

void WeatherSwatch::paint(QPainter* painter)
{
    const QSizeF frame = size();
    // The outline clip must come before the sky so that everything after it is cut to the rounded
    // shape; restore() then removes the clip for later painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    SwatchPainting::clipToOutline(*painter, frame, m_radius);
    SkyWallpaper::paint(*painter, QRectF(QPointF(0, 0), frame), SkyWallpaper::dimmedStops(skyFor(weather())));
    if (weather() == Weather::clear)
        SwatchPainting::paintIcon(*painter, QStringLiteral("sun"), 16, QPointF(frame.width() / 2, frame.height() / 2));
    else
        WeatherParticles::paint(painter); // draws only while the particles run
    SwatchPainting::paintBottomBar(*painter, frame, 0.36);
    painter->restore();
}
