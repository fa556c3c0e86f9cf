/*
 * Paints a picture cut to a rounded square, with a soft shadow made from the same pixels. A setter
 * that really changes a value emits changed, which the constructor ties to update(), so a repaint
 * follows. paint() gets the clipped icon from render() at the window's pixel ratio, turns a copy
 * of it into the shadow with blurred(), and draws both in device pixels. No image is kept between
 * paints, so the source is read again for each one.
 */
#include "settings/AboutIconItem.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <cmath>

namespace {

// A soft copy of `image`: shrunk by the blur's size and smoothly grown back, twice, which spreads
// each pixel over about `radius` pixels.
QImage blurred(const QImage& image, double radius)
{
    if (radius < 1)
        return image;
    // A radius of 32 (blur 16 at ratio 2) gives 16. The floor of 2 keeps small radii from
    // shrinking by 1, which would soften nothing.
    const int factor = std::max(2, int(std::lround(radius / 2)));
    QImage soft = image;
    for (int pass = 0; pass < 2; ++pass) {
        // Rounded up, so that a side never reaches 0: 100 pixels at factor 16 become 7.
        const QSize small((soft.width() + factor - 1) / factor, (soft.height() + factor - 1) / factor);
        soft = soft.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return soft;
}

} // namespace

AboutIconItem::AboutIconItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &AboutIconItem::changed, this, [this] { update(); });
}

void AboutIconItem::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit changed();
}

void AboutIconItem::setDrawnSize(double size)
{
    if (size == m_drawnSize)
        return;
    m_drawnSize = size;
    emit changed();
}

void AboutIconItem::setFrameSize(double size)
{
    if (size == m_frameSize)
        return;
    m_frameSize = size;
    emit changed();
}

void AboutIconItem::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit changed();
}

QImage AboutIconItem::render(double scale) const
{
    // Rounded up to cover a fractional edge: 101 at ratio 1.25 is 126.25, hence 127 pixels.
    const int side = int(std::ceil(m_frameSize * scale));
    QImage icon(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    if (m_source.isEmpty() || side <= 0)
        return icon;
    QPainter p(&icon);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, m_frameSize, m_frameSize), m_cornerRadius, m_cornerRadius);
    p.setClipPath(clip);
    // Negative when the picture is larger than the frame: 120 in a frame of 100 gives -10, and the
    // clip cuts 10 off each side.
    const double offset = (m_frameSize - m_drawnSize) / 2;
    const QRectF drawn(offset, offset, m_drawnSize, m_drawnSize);
    if (m_source.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(m_source);
        if (svg.isValid())
            svg.render(&p, drawn);
    } else {
        QImageReader reader(m_source);
        // Decoded straight to its size in device pixels. The target is square, so a picture of
        // another shape is stretched.
        reader.setScaledSize((drawn.size() * scale).toSize());
        const QImage picture = reader.read();
        if (!picture.isNull())
            p.drawImage(drawn, picture);
    }
    return icon;
}

void AboutIconItem::paint(QPainter* painter)
{
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage icon = render(scale);
    const QPointF frameAt((width() - m_frameSize) / 2, (height() - m_frameSize) / 2);
    // The shadow: the icon's own outline in black, softened and moved down.
    const int reach = int(std::ceil(shadowBlur * scale));
    // The margin on all four sides gives the blur room to spread; at ratio 2 it is 32 pixels a
    // side.
    QImage shadow(icon.width() + 2 * reach, icon.height() + 2 * reach, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.drawImage(reach, reach, icon);
        // SourceIn keeps the icon's coverage and replaces its colour: opaque pixels become black
        // with alpha 56 (255 × 0.22), transparent ones stay clear.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shadow.rect(), QColor(0, 0, 0, int(std::lround(255 * shadowOpacity))));
    }
    shadow = blurred(shadow, shadowBlur * scale);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(frameAt);
    painter->scale(1 / scale, 1 / scale);
    // Coordinates are image pixels now. -reach takes back the margin, and the drop grows with the
    // ratio: at 2, y is -32 + 16 = -16.
    painter->drawImage(QPointF(-reach, -reach + shadowOffset * scale), shadow);
    painter->drawImage(QPointF(0, 0), icon);
    painter->restore();
}

#include "moc_AboutIconItem.cpp"
