/*
 * One scale, the smaller of the width and height fits, sets both size and position.
 */
#include "PreviewFraming.h"

#include <algorithm>

namespace TarvelKit {

PreviewFraming::PreviewFraming(const QRectF& reach, double ground, double aspect, const QSizeF& space,
                               double padding)
{
    const QRectF r = reach.normalized();
    // A reach narrower than 0.05 counts as 0.05, so an empty drawing does not blow up the scale.
    const double across = ((padding + padding) + 1) * (aspect * std::max(r.width(), 0.05));
    const double above = (padding + 1) * std::max(ground - std::min(ground, r.top()), 0.05);
    boxHeight = std::min(space.width() / across, space.height() / above);
    origin = QPointF(space.width() * 0.5 - (aspect * r.center().x()) * boxHeight, space.height() - ground * boxHeight);
}

} // namespace TarvelKit
