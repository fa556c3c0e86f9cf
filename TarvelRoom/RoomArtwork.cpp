/*
 * Paints the room scene in layers: the background colour, the room picture, the cat's blurred
 * shadow, then the cat, each over the one before. paintArtwork does the work in logical pixels on
 * a painter the caller has set up; renderArtwork gives it an image of its own, and
 * renderRoundedArtwork takes that image and cuts the corners. Positions come from layout(), while
 * `scale` only decides how many device pixels the pictures and the blur are made with. A picture
 * that fails to load comes back as a null image and its layer is skipped.
 */
#include "RoomArtwork.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace room {

// Matching is exact and case-sensitive, so "Large" or an empty string gives small. The names from
// familyName come back to the same size here.
RoomSize sizeForFamily(const QString& family)
{
    if (family == QLatin1String("large"))
        return RoomSize::large;
    if (family == QLatin1String("medium"))
        return RoomSize::medium;
    return RoomSize::small;
}

QString familyName(RoomSize size)
{
    switch (size) {
    case RoomSize::medium:
        return QStringLiteral("medium");
    case RoomSize::large:
        return QStringLiteral("large");
    case RoomSize::small:
        // Small leaves the switch and shares the return below it, so a value outside the enum also
        // gets a name instead of running off the end.
        break;
    }
    return QStringLiteral("small");
}

QColor backgroundColour()
{
    return QColor::fromRgbF(0.94f, 0.92f, 0.88f);
}

QString Pictures::room(RoomSize size) const
{
    switch (size) {
    case RoomSize::medium:
        return folder + QStringLiteral("WidgetRoomMedium") + suffix;
    case RoomSize::large:
        return folder + QStringLiteral("WidgetRoomLarge") + suffix;
    case RoomSize::small:
        break;
    }
    return folder + QStringLiteral("WidgetRoomSmall") + suffix;
}

QString Pictures::cat() const
{
    return folder + QStringLiteral("WidgetCat") + suffix;
}

namespace {

// The picture at `path` read straight at the size it is drawn (a QImageReader scales while it
// decodes); null when it cannot be read.
QImage readRoomPicture(const QString& path, QSize size, Qt::AspectRatioMode mode)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    // An invalid size means the file is missing, is no known image, or is in a format that cannot
    // tell its size before decoding; all three end as a null image.
    if (!full.isValid() || size.isEmpty())
        return {};
    // This has to be set before read(). With KeepAspectRatio the result may be smaller than `size`
    // in one direction; with IgnoreAspectRatio it is exactly `size`.
    reader.setScaledSize(full.scaled(size, mode));
    return reader.read();
}

// One pass of a normalised Gaussian kernel along rows (`horizontal`) or columns of a premultiplied
// ARGB image, into `out`.
void roomGaussianPass(const QImage& in, QImage& out, const std::vector<float>& kernel, bool horizontal)
{
    // The kernel has an odd length, 2 * half + 1, with its centre at index `half`. `in` and `out`
    // must be different images of the same size, because neighbours are still read after a pixel
    // has been written.
    const int half = int(kernel.size() / 2);
    const int w = in.width();
    const int h = in.height();
    for (int y = 0; y < h; ++y) {
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -half; k <= half; ++k) {
                const int sx = horizontal ? x + k : x;
                const int sy = horizontal ? y : y + k;
                // Neighbours beyond the edge count as transparent: their weight is dropped and not
                // shared among the others.
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
                const float weight = kernel[size_t(k + half)];
                a += weight * qAlpha(p);
                r += weight * qRed(p);
                g += weight * qGreen(p);
                b += weight * qBlue(p);
            }
            // Rounding can carry a sum just past 255, hence the clamp. All four channels use the
            // same weights and rounding, so no colour ends up above its alpha, as the
            // premultiplied format requires.
            const auto channel = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            target[x] = qRgba(channel(r), channel(g), channel(b), channel(a));
        }
    }
}

} // namespace

// Draws the sharp ellipse inside a clear margin, then blurs it in two one-dimensional passes,
// which give the same result as a square kernel for far less work. For the cat's shadow at scale
// 1, sigma is 2, `half` is 6 and the 67.6 × 5 ellipse gets an 80 × 17 image; at scale 2 the margin
// is still 6 logical pixels.
QImage blurredEllipse(QSizeF bounds, QColor colour, double radius, double scale, QPointF* origin)
{
    const double sigma = std::max(0.0, radius * scale);
    // Three sigmas on each side hold nearly all of a Gaussian, so the cut at the kernel's end does
    // not show.
    const int half = int(std::ceil(3 * sigma));
    const double margin = half / scale;
    const QSize pixels(int(std::ceil((bounds.width() + 2 * margin) * scale)),
                       int(std::ceil((bounds.height() + 2 * margin) * scale)));
    if (origin)
        *origin = QPointF(-margin, -margin);
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read for the blur or the image is
        // returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.scale(scale, scale);
        p.drawEllipse(QRectF(QPointF(margin, margin), bounds));
    }
    // Without a blur sigma may be 0, and the kernel below would divide by it.
    if (half == 0)
        return image;
    std::vector<float> kernel(size_t(2 * half + 1));
    float sum = 0;
    for (int k = -half; k <= half; ++k) {
        const float v = float(std::exp(-(k * k) / (2 * sigma * sigma)));
        kernel[size_t(k + half)] = v;
        sum += v;
    }
    // The weights are made to add up to 1, so the blur spreads the shadow without making it darker
    // or lighter overall.
    for (float& v : kernel)
        v /= sum;
    QImage across(image.size(), image.format());
    roomGaussianPass(image, across, kernel, true);
    roomGaussianPass(across, image, kernel, false);
    return image;
}

void paintArtwork(QPainter& painter, RoomSize size, QSizeF frame, const Pictures& pictures, double scale)
{
    const double w = frame.width();
    const double h = frame.height();
    if (w <= 0 || h <= 0)
        return;
    // `at` is in logical pixels, so nothing taken from it is multiplied by `scale` except the
    // sizes at which pictures are read.
    const Layout at = layout(size, w, h);

    painter.save();
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip); // a rectangle: no soft edge
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(0, 0, w, h), backgroundColour());

    // The room, stretched to the whole frame whatever its own proportion.
    const QImage roomImage = readRoomPicture(pictures.room(size), QSizeF(w * scale, h * scale).toSize(), Qt::IgnoreAspectRatio);
    if (!roomImage.isNull())
        painter.drawImage(QRectF(0, 0, w, h), roomImage);

    QColor shade(Qt::black);
    shade.setAlphaF(float(shadowOpacity));
    QPointF offset;
    const QImage shadow = blurredEllipse({at.shadow.width, at.shadow.height}, shade, shadowBlur, scale, &offset);
    // The shadow image carries no device pixel ratio, so its size is divided by `scale` here;
    // `offset` is negative and moves it out by the blur's margin.
    if (!shadow.isNull())
        painter.drawImage(QRectF(QPointF(at.shadow.x, at.shadow.y) + offset, QSizeF(shadow.size()) / scale), shadow);

    // The cat, fitted into its frame with its own proportion kept, centred in it.
    const QRectF box(at.cat.x, at.cat.y, at.cat.width, at.cat.height);
    const QImage cat = readRoomPicture(pictures.cat(), (box.size() * scale).toSize(), Qt::KeepAspectRatio);
    if (!cat.isNull()) {
        // The picture was read at whole device pixels, so its size is fitted again to the exact
        // logical box before it is centred.
        const QSizeF drawn = QSizeF(cat.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), cat);
    }
    painter.restore();
}

QImage renderArtwork(RoomSize size, QSizeF frame, const Pictures& pictures, double scale)
{
    QImage image((frame * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before the painter is opened, so that it draws in logical pixels: a 164 × 164 frame at
    // scale 2 fills 328 × 328 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintArtwork(painter, size, frame, pictures, scale);
    return image;
}

QImage renderRoundedArtwork(RoomSize size, QSizeF frame, const Pictures& pictures, double scale)
{
    QImage image = renderArtwork(size, frame, pictures, scale);
    if (image.isNull())
        return image;
    // What lies inside the rounded rectangle stays, as much as the curve covers each pixel.
    QImage inside(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The mask has the image's size and ratio, so the two line up pixel for pixel when one is
    // drawn on the other.
    inside.setDevicePixelRatio(scale);
    inside.fill(Qt::transparent);
    {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), frame), cornerRadius, cornerRadius);
        QPainter painter(&inside);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, Qt::black);
    }
    QPainter painter(&image);
    // DestinationIn keeps the picture's colours and multiplies them by the mask's alpha; the
    // mask's black itself never shows.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), inside);
    return image;
}

} // namespace room
