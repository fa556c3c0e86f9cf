#pragma once

// Fits a figure into a preview area: standing on the area's bottom edge, centred across, as large
// as the area allows with some padding left free beside and above it.

#include "Export.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace TarvelKit {

struct TARVELKIT_EXPORT PreviewFraming {
    // The height at which the figure's whole picture is drawn, in the area's units; its width is
    // aspect × boxHeight.
    double boxHeight;
    // Where the picture's top-left corner goes, from the area's top-left corner, y downward.
    QPointF origin;

    // `reach`: where the drawing lies in the picture, in unit coordinates (x from the left, y from
    // the top; negative sizes count as positive); `ground`: unit y of the feet; `aspect`: picture
    // width / height; `space`: the area; `padding`: the share of the reach's width kept free on each
    // side and of its height above the ground kept free at the top.
    PreviewFraming(const QRectF& reach, double ground, double aspect, const QSizeF& space, double padding);

    // Exact comparison of all three numbers.
    friend bool operator==(const PreviewFraming& a, const PreviewFraming& b)
    {
        return a.boxHeight == b.boxHeight && a.origin.x() == b.origin.x() && a.origin.y() == b.origin.y();
    }
    friend bool operator!=(const PreviewFraming& a, const PreviewFraming& b) { return !(a == b); }
};

} // namespace TarvelKit
