#pragma once

#include "world/WeatherParticles.h"

// The particles of the sky band above the ledge: the top part of a field that runs on through the
// ledge panel's headroom below (field height = band height + headroom), fading in over the top
// 28 % of the band.
class WeatherInSky : public WeatherParticles {
    Q_OBJECT
    QML_ELEMENT
    // Height of the ledge panel's headroom below the band.
    Q_PROPERTY(qreal headroom READ headroom WRITE setHeadroom NOTIFY headroomChanged)

public:
    static constexpr double fadeIn = 0.28;

    explicit WeatherInSky(QQuickItem* parent = nullptr);
    WeatherInSky(PowerGuard& guard, const Clock& clock, QQuickItem* parent = nullptr);

    qreal headroom() const { return m_headroom; }
    void setHeadroom(qreal headroom);

signals:
    void headroomChanged();

protected:
    double drawnFieldHeight() const override { return height() + m_headroom; }

private:
    qreal m_headroom = 0;
};
