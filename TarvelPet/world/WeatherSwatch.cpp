/*
 * Paints a small preview of one weather: a dimmed sky, then a sun icon or moving particles, then a
 * bottom bar, all cut to a rounded outline. The base class supplies the timer and the particles.
 * The sky and the outline are kept as images between frames, and layers() rebuilds them when the
 * pixel size, radius, sky or device ratio changes.
 */
#include "world/WeatherSwatch.h"

#include "world/SwatchPainting.h"
#include "world/Wallpaper.h"

#include <QPainter>

#include <cmath>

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
    // The signal below reports changes alone, so the first count is set by hand.
    setCount(particleCount(weather()));
    connect(this, &WeatherParticles::weatherChanged, this, [this] {
        // setWeather() signals before it updates the running state, so the new count is in place
        // before the timer can start.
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
    return 0;
}

void WeatherSwatch::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit cornerRadiusChanged();
}

const WeatherSwatch::Layers& WeatherSwatch::layers(const QSizeF& frame, double ratio)
{
    // Rounded up so that a partly covered last pixel has room: 45.5 units at ratio 1.5 make 68.25,
    // so 69 pixels.
    const QSize pixels(int(std::ceil(frame.width() * ratio)), int(std::ceil(frame.height() * ratio)));
    const auto sky = skyFor(weather());
    // The key is the sky, not the weather: clear, rain and snow share one sky, so switching among
    // them reuses the images.
    if (m_layers && m_layers->pixels == pixels && m_layers->radius == m_radius && m_layers->sky == sky &&
        m_layers->background.devicePixelRatio() == ratio)
        return *m_layers;
    Layers made{pixels, m_radius, sky, QImage(pixels, QImage::Format_ARGB32_Premultiplied),
                QImage(pixels, QImage::Format_ARGB32_Premultiplied)};
    const QRectF rect(QPointF(0, 0), frame);
    for (QImage* image : {&made.background, &made.outline}) {
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
    }
    // The sky fills the whole frame: the frame's last step cuts it with the rest.
    QPainter background(&made.background);
    background.setRenderHint(QPainter::Antialiasing);
    SkyWallpaper::paint(background, rect, SkyWallpaper::dimmedStops(sky));
    background.end();
    QPainter outline(&made.outline);
    outline.setRenderHint(QPainter::Antialiasing);
    SwatchPainting::clipToOutline(outline, frame, m_radius);
    // Opaque inside the outline and transparent outside; the final cut uses the alpha, so black is
    // as good as another colour.
    outline.fillRect(rect, Qt::black);
    outline.end();
    m_layers = std::move(made);
    return *m_layers;
}

void WeatherSwatch::paint(QPainter* painter)
{
    const QSizeF frame = size();
    // An empty frame would lead to images without pixels, which cannot be painted on.
    if (frame.isEmpty())
        return;
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const Layers& cached = layers(frame, ratio);
    const QRectF rect(QPointF(0, 0), frame);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawImage(rect, cached.background);
    if (weather() == Weather::clear)
        SwatchPainting::paintIcon(*painter, QStringLiteral("sun"), 16, QPointF(frame.width() / 2, frame.height() / 2));
    else
        WeatherParticles::paint(painter); // draws only while the particles run
    SwatchPainting::paintBottomBar(*painter, frame, 0.36);
    // Cut to the outline: what the particles drew beyond the rounded corners goes.
    if (m_radius > 0) {
        // Has to come after the sky, particles and bar, since it trims all that the painter holds
        // within the frame. A radius of 0 or less skips the cut.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter->drawImage(rect, cached.outline);
    }
    painter->restore();
}

#include "moc_WeatherSwatch.cpp"
