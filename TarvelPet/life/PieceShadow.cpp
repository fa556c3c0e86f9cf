/*
 * Derives the two shadow ellipses from the piece's size and the light, with lower bounds that keep
 * size and blur above zero for a tiny foot.
 */
#include "life/PieceShadow.h"

#include <algorithm>

double PieceShadow::stretch() const
{
    return (1 - light.elevation) * 1.3 + 1;
}

double PieceShadow::shift() const
{
    // Overhead light gives 0; azimuth 1 at the horizon with height 100 gives −55.
    return (1 - light.elevation) * -(light.azimuth * height) * 0.55;
}

double PieceShadow::coreFactor() const
{
    // Height 100 on a foot of 40 gives 0.8.
    return std::max(1 - 0.08 * height / std::max(footprint, 1.0), 0.35);
}

PieceShadow::Layer PieceShadow::penumbra() const
{
    return {stretch() * footprint * 1.45, std::max(footprint * 0.52 * flatten, 2.0), std::max(footprint * 0.2, 2.5),
            absorption * 0.1 + 0.1, shift() * 0.9};
}

PieceShadow::Layer PieceShadow::core() const
{
    return {footprint * 0.62, std::max(footprint * 0.22 * flatten, 1.5), std::max(footprint * 0.05, 0.8),
            coreFactor() * (absorption * 0.22 + 0.3), shift() * 0.18};
}

double PieceShadow::opacity() const
{
    return light.strength * 0.45 + 0.55;
}
