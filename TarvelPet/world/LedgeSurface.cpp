/*
 * Builds the ledge's top face in an off-screen image the size of the panel and lays the result on
 * the caller's painter in one draw. paint turns the material's numbers into widths, blurs and
 * opacities through lighting, then stacks fill, photo, strokes and sheen in a fixed order. Soft
 * strokes first go to a layer of their own, where they are blurred and cut to the face before
 * joining the group. Coordinates are panel points; only the blur counts device pixels.
 */
#include "world/LedgeSurface.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Three box blurs in a row come close to a Gaussian of the same radius.
void blur(QImage& image, double radius)
{
    // The radius is in the image's own pixels. Below half a pixel it rounds to 0 and the image
    // stays sharp.
    const int r = int(std::lround(radius));
    if (r < 1 || image.isNull())
        return;
    // The pass reads pixels as QRgb, so the format has to be 32 bits. Averaging premultiplied
    // values also keeps transparent pixels from tinting the blurred edge.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        std::vector<QRgb> copy(static_cast<size_t>(length));
        for (int line = 0; line < lines; ++line) {
            const auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(line))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[line];
            };
            // The sums read from a copy, because at(i) is overwritten while later steps still have
            // to subtract the old value.
            for (int i = 0; i < length; ++i)
                copy[size_t(i)] = at(i);
            // Running sums over the window from i - r to i + r: one pixel enters and one leaves
            // per step, so the cost per pixel does not grow with the radius. Pixels beyond the
            // line's ends add nothing yet still count in the divisor, which thins the blur at the
            // image border. With r = 1, alphas 0, 255, 0 become 85, 85, 85.
            int a = 0, rr = 0, g = 0, b = 0;
            const auto add = [&](int i, int sign) {
                if (i < 0 || i >= length)
                    return;
                const QRgb p = copy[size_t(i)];
                a += sign * qAlpha(p);
                rr += sign * qRed(p);
                g += sign * qGreen(p);
                b += sign * qBlue(p);
            };
            // Fills the window for i = 0 except its last pixel, which the first step of the loop
            // adds.
            for (int i = -r; i < r; ++i)
                add(i, 1);
            const int count = 2 * r + 1;
            for (int i = 0; i < length; ++i) {
                add(i + r, 1);
                at(i) = qRgba(rr / count, g / count, b / count, a / count);
                add(i - r, -1);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

QImage blankLayer(const QSizeF& panel, qreal ratio)
{
    QImage layer((panel * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    return layer;
}

// Cuts a layer to the face.
void maskByFace(QImage& layer, const QPainterPath& face)
{
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // The mask is drawn as a whole image because DestinationIn changes only the pixels a draw
    // covers: filling the path directly would leave everything outside the face standing.
    QImage mask = blankLayer(QSizeF(layer.size()) / layer.devicePixelRatio(), layer.devicePixelRatio());
    {
        QPainter face_(&mask);
        face_.setRenderHint(QPainter::Antialiasing);
        face_.fillPath(face, Qt::black);
    }
    painter.drawImage(QPointF(0, 0), mask);
}

QPen strokePen(const QColor& colour, double width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the alpha the colour already has: a half transparent tint at opacity 0.34 ends at
    // 0.17.
    colour.setAlphaF(float(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

// A stroke blurred and cut to the face, laid on the layer.
void blurredStroke(QPainter& target, const QPainterPath& path, const QPen& pen, double radius,
                   const QPainterPath& face, const QSizeF& panel, qreal ratio)
{
    QImage stroke = blankLayer(panel, ratio);
    {
        QPainter painter(&stroke);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(path, pen);
    }
    // Blurred first and cut afterwards: the other way round, the blur would spread the stroke over
    // the face's edge again. The radius comes in points, hence the factor.
    blur(stroke, radius * ratio);
    stroke.setDevicePixelRatio(ratio);
    maskByFace(stroke, face);
    target.drawImage(QPointF(0, 0), stroke);
}

} // namespace

QColor LedgeSurface::glassFill()
{
    return QColor::fromRgbF(0.96f, 0.97f, 0.98f, 0.28f);
}

double LedgeSurface::edgeWidth(const LedgeGeometry& geometry)
{
    return std::max(geometry.lip(), 1.0);
}

QGradientStops LedgeSurface::endFadeStops(const LedgeGeometry& geometry)
{
    double total = geometry.dock.width() + 2 * geometry.margin;
    if (total < 1)
        total = 1;
    const double m = geometry.margin / total;
    // Stops are fractions of the panel width. A Dock of 800 × 80 with margin 100 gives total 1000,
    // m = 0.1 and f = 80 × 0.2 × 1.25 / 1000 = 0.02: clear at 0.1, black from 0.12 to 0.88, clear
    // again at 0.9.
    const double f = std::min(geometry.dock.height() * cornerRadiusFactor * 1.25 / total, 0.45);
    const QColor clear(0, 0, 0, 0), black(0, 0, 0, 255);
    QGradientStops stops = {{std::max(m, 0.0), clear},
                            {std::min(m + f, 1.0), black},
                            {std::max(1 - m - f, 0.0), black},
                            {std::min(1 - m, 1.0), clear}};
    // Crossing middle stops (a tiny Dock with wide margins) are kept in order.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return stops;
}

LedgeSurface::Lighting LedgeSurface::lighting(const LedgeMaterial& material, const LedgeGeometry& geometry)
{
    // Roughness widens and softens the glow while dimming the line. With a lip of 16, roughness
    // 0.5 and specular 0.8, the glow is 9.2 wide with blur 4, and the line's opacity is 1.2 ×
    // 0.775 = 0.93.
    const double w = edgeWidth(geometry);
    const double r = material.roughness;
    Lighting l{};
    l.rimGlowOpacity = 0.34 * material.specular;
    l.rimGlowWidth = w * (0.55 * r + 0.3);
    l.rimGlowBlur = w * (0.3 * r + 0.1);
    l.rimLineOpacity = std::min(1.5 * material.specular * (1 - 0.45 * r), 1.0);
    if (material.fresnel > 0.01)
        l.sheenOpacity = 0.3 * material.fresnel;
    if (material.occlusion > 0.01)
        l.shadowOpacity = 0.7 * material.occlusion;
    l.shadowWidth = w * 0.5;
    l.shadowBlur = w * 0.16;
    l.shadeOpacity = 0.1 * r + 0.1;
    return l;
}

void LedgeSurface::paint(QPainter& target, const LedgeMaterial& material, const Paths& paths,
                         const LedgeGeometry& geometry, const LedgePhoto::StripSource& strip)
{
    if (paths.face.isEmpty())
        return;
    const QSizeF panel = geometry.panelSize();
    const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds = paths.face.boundingRect();
    const auto vertical = [&bounds]() { return QLinearGradient(QPointF(0, bounds.top()), QPointF(0, bounds.bottom())); };
    const Lighting light = lighting(material, geometry);

    // The layers are composited as one group, then masked.
    QImage group = blankLayer(panel, ratio);
    {
        QPainter painter(&group);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);

        // 1. Face.
        if (material.isGlass) {
            painter.fillPath(paths.face, glassFill());
        } else {
            QLinearGradient base = vertical();
            base.setColorAt(0, material.back);
            base.setColorAt(1, material.front);
            painter.fillPath(paths.face, base);
            // The base gradient is already down, so a photo that has not arrived leaves a finished
            // face. The shade belongs to the photo and is skipped with it.
            if (const auto picture = LedgePhoto::faceImage(material, geometry, 2, strip)) {
                painter.save();
                // Trims the band that the picture carries around the face.
                painter.setClipPath(paths.face);
                painter.drawImage(QRectF(QPointF(0, 0), panel), *picture);
                painter.restore();
                QLinearGradient shade = vertical();
                shade.setColorAt(0, QColor(0, 0, 0, 0));
                shade.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(light.shadeOpacity)));
                shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.34f));
                painter.fillPath(paths.face, shade);
            }
        }

        // 2. Rim glow.
        blurredStroke(painter, paths.rim,
                      strokePen(withOpacity(material.specularTint, light.rimGlowOpacity), light.rimGlowWidth),
                      light.rimGlowBlur, paths.face, panel, ratio);
        // 3. Rim line.
        painter.strokePath(paths.rim, strokePen(withOpacity(material.specularTint, light.rimLineOpacity), 0.8));
        // 4. Sheen.
        if (light.sheenOpacity) {
            QLinearGradient sheen = vertical();
            sheen.setColorAt(0, QColor(0, 0, 0, 0));
            sheen.setColorAt(1, withOpacity(material.specularTint, *light.sheenOpacity));
            painter.save();
            // Screen can only lighten, so the clear top of the gradient changes nothing. The
            // restore below keeps this mode from reaching the contact shadow.
            painter.setCompositionMode(QPainter::CompositionMode_Screen);
            painter.fillPath(paths.face, sheen);
            painter.restore();
        }
        // 5. Contact shadow.
        if (light.shadowOpacity)
            blurredStroke(painter, paths.seam,
                          strokePen(QColor::fromRgbF(0, 0, 0, float(*light.shadowOpacity)), light.shadowWidth),
                          light.shadowBlur, paths.face, panel, ratio);

        if (material.isGlass) {
            QLinearGradient fade(QPointF(0, 0), QPointF(panel.width(), 0));
            fade.setStops(endFadeStops(geometry));
            // Multiplies everything painted so far by the fade's alpha. This works on the group
            // alone; on the target it would also erase what the caller had painted there.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(QRectF(QPointF(0, 0), panel), fade);
        }
    }
    target.drawImage(QPointF(0, 0), group);
}

void LedgeSurface::paintGlassBackground(QPainter& painter, const QRectF& rect, double radius)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, glassFill());
    painter.restore();
}
