#pragma once

// The swatch of a weather choice: a dimmed sky (half the saturation, a little darker) of the golden
// hour, or of the night for fireflies; over it the sun for clear weather, else a few particles of
// the weather (9 rain streaks, 10 snowflakes, 6 fireflies) over the whole swatch; and a bar along
// the bottom. The particles are those of the ledge's own weather (at a low rate of their own) and
// stop with it: none are drawn while the power guard pauses the weather or holds it back for mains
// power (the sky and the bar stay). Clipped to its rounded outline (`cornerRadius`). Main thread.

#include "world/WeatherParticles.h"

#include <QImage>
#include <QtQml/qqmlregistration.h>

#include <optional>

class WeatherSwatch : public WeatherParticles {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    // Its particles move at this many frames a second, on the grid the ledge preview's resting
    // figures draw on (StageLayerView::mirrorRestingFrameRate): a page of swatches and a preview of
    // resting pieces redraws together, and seldom.
    static constexpr double frameRate = 1;

    // The shared power guard and the system clock.
    explicit WeatherSwatch(QQuickItem* parent = nullptr);
    WeatherSwatch(PowerGuard& guard, const Clock& clock, QQuickItem* parent = nullptr);

    // The sky behind a weather: the night's for fireflies, the golden hour's for the others.
    static SystemHooks::TimeOfDay skyFor(Weather weather);
    // How many particles the swatch shows (0 for clear weather).
    static int particleCount(Weather weather);

    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void cornerRadiusChanged();

private:
    // What stays the same from one frame of the particles to the next: the sky, and the outline's
    // coverage that cuts the frame once everything is drawn (each in device pixels). A frame then
    // draws without a clip path, which the raster engine would make again for every frame and
    // which slows every particle drawn through it.
    struct Layers {
        QSize pixels;
        qreal radius = 0;
        SystemHooks::TimeOfDay sky{};
        QImage background;
        QImage outline;
    };
    const Layers& layers(const QSizeF& frame, double ratio);
    void setUp();

    qreal m_radius = 0;
    std::optional<Layers> m_layers;
};
