/*
 * Both constructors set the base's fade-in; a new headroom needs a repaint because it changes the
 * field height that drawing asks for.
 */
#include "world/WeatherInSky.h"

WeatherInSky::WeatherInSky(QQuickItem* parent) : WeatherParticles(parent)
{
    setFadeIn(fadeIn);
}

WeatherInSky::WeatherInSky(PowerGuard& guard, const Clock& clock, QQuickItem* parent)
    : WeatherParticles(guard, clock, parent)
{
    setFadeIn(fadeIn);
}

void WeatherInSky::setHeadroom(qreal headroom)
{
    if (headroom == m_headroom)
        return;
    m_headroom = headroom;
    emit headroomChanged();
    update();
}

#include "moc_WeatherInSky.cpp"
