/*
 * Lays a time-of-day tint over a shape that is already painted. tint() chooses two translucent
 * colours and a blend mode, and paint() stretches them as a gradient over the height of the shape.
 * No state is kept between calls.
 */
#include "world/DaylightWash.h"

#include <QLinearGradient>

std::optional<DaylightWash::Tint> DaylightWash::tint(SystemHooks::TimeOfDay time)
{
    switch (time) {
    case SystemHooks::TimeOfDay::morning:
        return Tint{QColor::fromRgbF(0.85f, 0.93f, 1.0f, 0.12f), QColor::fromRgbF(0.78f, 0.88f, 0.98f, 0.04f),
                    QPainter::CompositionMode_Screen};
    case SystemHooks::TimeOfDay::day:
        return std::nullopt;
    case SystemHooks::TimeOfDay::goldenHour:
        return Tint{QColor::fromRgbF(1.0f, 0.74f, 0.42f, 0.18f), QColor::fromRgbF(0.95f, 0.48f, 0.25f, 0.08f),
                    QPainter::CompositionMode_Overlay};
    case SystemHooks::TimeOfDay::night:
        return Tint{QColor::fromRgbF(0.08f, 0.12f, 0.28f, 0.32f), QColor::fromRgbF(0.05f, 0.08f, 0.2f, 0.18f),
                    QPainter::CompositionMode_Multiply};
    }
    return std::nullopt;
}

void DaylightWash::paint(QPainter& painter, const QPainterPath& shape, SystemHooks::TimeOfDay time)
{
    const auto wash = tint(time);
    // By day, or with an empty path, the painter is left untouched.
    if (!wash || shape.isEmpty())
        return;
    const QRectF bounds = shape.boundingRect();
    // Both ends share x = 0, so the colour varies only with height.
    QLinearGradient gradient(QPointF(0, bounds.top()), QPointF(0, bounds.bottom()));
    gradient.setColorAt(0, wash->top);
    gradient.setColorAt(1, wash->bottom);
    // Saving first lets restore() bring back the caller's blend mode, which would otherwise affect
    // everything painted later.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(wash->blend);
    painter.fillPath(shape, gradient);
    painter.restore();
}
