/*
 * Paints the Studio's pictures and dashed outline in software, and supplies the artwork and
 * shadows the pages share. The painted items follow one pattern: a changed property signals and
 * asks for a repaint, and paint() works from the fields. The sample cat takes a longer path: one
 * process-wide slot holds the future of a worker's read, each StudioArt waits on it to signal, and
 * readers get a null image until it has finished.
 */
#include "StudioPaintedItems.h"

#include "generation/GenerationResources.h"
#include "life/ObjectArt.h"
#include "pictures/Bitmap.h"
#include "ui/DS.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainterPath>
#include <algorithm>
#include <QPainter>
#include <QPen>

StudioPictureItem::StudioPictureItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The shadow properties are written straight to their members with no setter to ask for a
    // repaint; their shapeChanged does it here.
    connect(this, &StudioPictureItem::shapeChanged, this, [this] { update(); });
}

void StudioPictureItem::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void StudioPictureItem::setFill(bool fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    emit shapeChanged();
    update();
}

void StudioPictureItem::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit shapeChanged();
    update();
}

void StudioPictureItem::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF frame(0, 0, width(), height());
    // A 200 × 100 picture in a 100 × 100 item becomes 100 × 50 when fitted, placed 25 down, and
    // stays 200 × 100 when covering, placed at −50 across.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(frame.size(), m_fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    // The clip stays set for the shadow as well as the picture. With square corners only a
    // covering picture needs it, since a fitted one stays inside the frame.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(frame, m_radius, m_radius);
        painter->setClipPath(clip);
    } else if (m_fill) {
        painter->setClipRect(frame);
    }
    if (m_shadowOpacity > 0) {
        // The shape in black, blurred by drawing it small and back at size with smoothing.
        const QSize size = target.size().toSize().expandedTo(QSize(1, 1));
        // At least 1 × 1, as a painter cannot draw on an empty image; the format has alpha, which
        // carries the shape.
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is read for scaling.
            QPainter shaper(&shape);
            shaper.setRenderHint(QPainter::SmoothPixmapTransform);
            shaper.drawImage(QRect(QPoint(), size), m_image);
            // SourceIn keeps the alpha already there and takes the colour from the fill, so a
            // half-clear pixel becomes half-clear black.
            shaper.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shaper.fillRect(shape.rect(), Qt::black);
        }
        // With a radius of 8 a 160 × 80 shape shrinks to 20 × 10, and drawing that back at full
        // size spreads its edges. A radius of 1 or less does not shrink it.
        const double shrink = std::max(1.0, m_shadowRadius);
        const QImage small = shape.scaled((QSizeF(size) / shrink).toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
        // Saved and restored so that the shadow's opacity does not carry over to the picture drawn
        // on top.
        painter->save();
        painter->setOpacity(std::clamp(m_shadowOpacity, 0.0, 1.0));
        painter->drawImage(target.translated(0, m_shadowY), small);
        painter->restore();
    }
    painter->drawImage(target, m_image);
}

namespace {

struct StudioSampleCatSlot {
    std::optional<QString> folder;                         // set by useDemoCatFolder; else demoCatFolder()
    std::optional<QFuture<std::optional<QImage>>> reading; // started on first use, then kept
};

// Built on first use and shared by the whole process. It has no lock, so it is for the main thread
// only.
StudioSampleCatSlot& studioSampleCatSlot()
{
    static StudioSampleCatSlot slot;
    return slot;
}

} // namespace

std::optional<QImage> StudioArt::croppedSampleCat(const QString& demoCatFolder)
{
    // An empty path would make QDir look in the current directory.
    if (demoCatFolder.isEmpty())
        return std::nullopt;
    // The demo cat is the app's own picture, read where it is asked for (made once, then kept).
    const QImage standing = ObjectArt::decodeImage(QDir(demoCatFolder).filePath(QStringLiteral("look/poses/stand.png")));
    const std::optional<Bitmap> pixels = Bitmap::from(standing);
    if (!pixels)
        return std::nullopt;
    const std::optional<QRect> visible = pixels->opaqueBounds(16);
    if (!visible)
        return std::nullopt;
    // A copy with pixels of its own, cut to the visible box.
    return standing.copy(*visible);
}

QFuture<std::optional<QImage>> StudioArt::sampleCatReading()
{
    StudioSampleCatSlot& slot = studioSampleCatSlot();
    // The folder is settled here, before the worker starts, so the worker never touches the slot.
    // Later calls get the same future, whatever its result.
    if (!slot.reading)
        slot.reading = QtConcurrent::run(
            [folder = slot.folder.value_or(demoCatFolder())] { return croppedSampleCat(folder); });
    return *slot.reading;
}

std::optional<QImage> StudioArt::processSampleCat()
{
    // Asking an unfinished future for its result would block the page, and a cancelled one can
    // finish without any; both are answered with none.
    const QFuture<std::optional<QImage>> reading = sampleCatReading();
    if (!reading.isFinished() || reading.resultCount() < 1)
        return std::nullopt;
    return reading.result();
}

StudioArt::StudioArt(QObject* parent)
    : QObject(parent)
{
    // With `this` as context the signal is sent on this object's thread, not the worker's.
    sampleCatReading().then(this, [this](const std::optional<QImage>&) { emit sampleCatChanged(); });
}

// A read already running is not stopped; whoever holds its future still gets the old picture, and
// the next sampleCatReading() starts anew.
void StudioArt::useDemoCatFolder(std::optional<QString> folder)
{
    StudioSampleCatSlot& slot = studioSampleCatSlot();
    slot.folder = std::move(folder);
    slot.reading.reset();
}

QImage StudioArt::petPhoto() const
{
    // Decoded at the first call and kept; later calls share its pixels.
    static const QImage photo(QStringLiteral(":/tarvel/Resources/Studio/StudioPetPhoto.png"));
    return photo;
}

QImage StudioArt::sampleCat() const
{
    return processSampleCat().value_or(QImage());
}

StudioDashedOutline::StudioDashedOutline(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// The common body of the number setters; `field` is the member to change, and an equal value
// neither signals nor repaints.
void StudioDashedOutline::change(double& field, double value)
{
    if (field == value)
        return;
    field = value;
    emit shapeChanged();
    update();
}

void StudioDashedOutline::setRadius(double radius)
{
    change(m_radius, radius);
}

void StudioDashedOutline::setLineWidth(double width)
{
    change(m_lineWidth, width);
}

void StudioDashedOutline::setDash(double dash)
{
    change(m_dash, dash);
}

void StudioDashedOutline::setGap(double gap)
{
    change(m_gap, gap);
}

void StudioDashedOutline::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit shapeChanged();
    update();
}

void StudioDashedOutline::paint(QPainter* painter)
{
    // Also keeps the dash pattern below from dividing by zero, and the inset rectangle from having
    // no size.
    if (m_lineWidth <= 0 || width() <= m_lineWidth || height() <= m_lineWidth)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_lineWidth);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({m_dash / m_lineWidth, m_gap / m_lineWidth});
    // A pen's default square caps would lengthen each dash by a line width: at width 2, 7 on and 5
    // off would look like 9 and 3.
    pen.setCapStyle(Qt::FlatCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inside the edge: the stroke's middle runs half its width in.
    const double inset = m_lineWidth / 2;
    const QRectF path = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    // The radius is meant for the outer edge, so the stroke's middle gets a smaller one: 12 with a
    // line of 2 gives 11.
    const double corner = std::max(0.0, m_radius - inset);
    painter->drawRoundedRect(path, corner, corner);
}

QVariantList StudioArt::blackShadow(double opacity, double radius, double y)
{
    QColor color(Qt::black);
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return {QVariant::fromValue(DSShadowLayer{color, radius, y})};
}

QVariantList StudioArt::shadowBetween(const QVariantList& from, const QVariantList& to, double t)
{
    // Negated so that a NaN also answers the starting shadow.
    if (!(t > 0))
        return from;
    if (t >= 1)
        return to;
    const auto layerAt = [](const QVariantList& list, qsizetype i, const DSShadowLayer& otherwise) {
        if (i < list.size() && list[i].canConvert<DSShadowLayer>())
            return list[i].value<DSShadowLayer>();
        // Only the alpha is cleared; colour, radius and offset stay, so a layer without a partner
        // fades in place.
        DSShadowLayer clear = otherwise;
        clear.color.setAlpha(0);
        return clear;
    };
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    QVariantList blended;
    for (qsizetype i = 0; i < std::max(from.size(), to.size()); ++i) {
        // From an empty list to one layer of alpha 0.4, radius 10 and y 6, halfway gives alpha 0.2
        // with radius and y unchanged.
        const DSShadowLayer a = layerAt(from, i, layerAt(to, i, DSShadowLayer{}));
        const DSShadowLayer b = layerAt(to, i, a);
        const QColor color = QColor::fromRgbF(float(mix(a.color.redF(), b.color.redF())), float(mix(a.color.greenF(), b.color.greenF())),
                                              float(mix(a.color.blueF(), b.color.blueF())),
                                              float(mix(a.color.alphaF(), b.color.alphaF())));
        blended.append(QVariant::fromValue(DSShadowLayer{color, mix(a.radius, b.radius), mix(a.y, b.y)}));
    }
    return blended;
}

#include "moc_StudioPaintedItems.cpp"
