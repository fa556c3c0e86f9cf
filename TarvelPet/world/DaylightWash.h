#pragma once

#include "world/SystemHooks.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <optional>

// The tint laid over the ledge's top face for the time of day: a vertical gradient from the top of
// the shape to its bottom, blended with what is already painted (screen at morning, overlay at
// golden hour, multiply at night; nothing by day). It blends with the surface beneath, so it is
// painted into the same painter, right after the ledge surface.
class DaylightWash {
public:
    struct Tint {
        QColor top;    // sRGB, alpha = the stated opacity
        QColor bottom;
        QPainter::CompositionMode blend;
    };

    // Nothing for `day`.
    static std::optional<Tint> tint(SystemHooks::TimeOfDay time);

    // Fills `shape` with the tint of `time` over what the painter already holds.
    static void paint(QPainter& painter, const QPainterPath& shape, SystemHooks::TimeOfDay time);
};
