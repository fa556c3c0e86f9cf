/*
 * Parses a "width x height" text into a whole-number QSize and offers the environment's value
 * through the same parser, but only in preview mode.
 */
#include "PreviewSize.h"

#include "base/Preview.h"

#include <QStringList>
#include <cmath>

std::optional<QSize> parsePreviewSize(const QString& text)
{
    const QStringList pieces = text.split(u'x', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    double sides[2];
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        sides[i] = pieces[i].toDouble(&ok);
        // A window side is a positive number of points, at most what a QSize holds.
        if (!ok || !std::isfinite(sides[i]) || sides[i] < 1 || sides[i] > 1e6)
            return std::nullopt;
    }
    // Fractions are accepted and rounded to the nearest whole point, halves upwards: "800.5x600"
    // becomes 801 × 600.
    return QSize(int(std::lround(sides[0])), int(std::lround(sides[1])));
}

std::optional<QSize> previewWindowSize()
{
    if (!isPreview() || !qEnvironmentVariableIsSet("TARVEL_PREVIEW_SIZE"))
        return std::nullopt;
    return parsePreviewSize(qEnvironmentVariable("TARVEL_PREVIEW_SIZE"));
}
