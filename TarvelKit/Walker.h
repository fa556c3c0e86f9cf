#pragma once

// Moves a figure along the ledge toward a target and keeps track of which way it faces.

#include "Export.h"

#include <optional>

namespace TarvelKit {

class TARVELKIT_EXPORT Walker {
public:
    double x = 0;            // position along the ledge
    bool facingLeft = false; // faces toward smaller x

    // At `x`, facing right, without a target.
    explicit Walker(double x = 0) : x(x) {}

    // Where the figure is walking to; none while it stands.
    const std::optional<double>& target() const { return m_target; }
    // A target away from `x` turns the figure toward it; its own position, or none, leaves the
    // facing as it was.
    void setTarget(std::optional<double> target);

    // Moves up to dt × speed toward the target (a negative or undefined step moves nothing).
    // True on the step that arrives: x is then exactly the target and the target is cleared.
    bool step(double dt, double speed);

    bool operator==(const Walker&) const = default;

private:
    std::optional<double> m_target;
};

} // namespace TarvelKit
