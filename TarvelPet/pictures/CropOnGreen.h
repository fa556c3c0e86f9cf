#pragma once

// A video frame's crop drawn onto chroma green at a fixed size: what the generation engine makes of
// every frame of a move video. The picture decoder's media helper draws it (so only small pictures
// come back from a move video), and the app's VideoFrames::drawCropOnGreen is the same function.

#include <QImage>
#include <QRectF>

namespace CropOnGreen {

// The crop of an RGBX8888 (or opaque RGBA8888 premultiplied) frame area-averaged into width ×
// height (each target pixel the mean of the source area it covers, fractional edges weighted by
// their share), chroma green (0, 177, 64) where the crop leaves the frame. RGBA8888 premultiplied,
// opaque, sRGB.
QImage draw(const QImage& frame, int width, int height, const QRectF& crop);

// from + t × (to − from), t = min(count − 1, index) / (count − 1), 0 when count is below 2.
QRectF between(const QRectF& from, const QRectF& to, qint64 count, qint64 index);

// A crop that draws something: finite, of positive width and height.
bool isDrawable(const QRectF& crop);

} // namespace CropOnGreen
