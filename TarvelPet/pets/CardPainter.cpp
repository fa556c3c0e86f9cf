#include "pets/CardPainter.h"

#include "pets/CardPrint.h"
#include "ui/TarvelIcon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <mutex>

namespace {

constexpr double W = CardLayout::width;
constexpr double H = CardLayout::height;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

QLinearGradient gradient(QPointF from, QPointF to, const std::vector<QColor>& colors)
{
    QLinearGradient g(from, to);
    if (colors.size() == 1)
        g.setColorAt(0, colors.front());
    for (size_t i = 0; colors.size() > 1 && i < colors.size(); ++i)
        g.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    return g;
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A rounded outline stroked inside its edge: the band between the outline and the outline inset
// by the line width, filled (a fill is what a stroke inside the edge covers, and costs less).
void strokeInside(QPainter& p, const QRectF& rect, double radius, double lineWidth, const QColor& color)
{
    QPainterPath band = rounded(rect, radius);
    band.addPath(rounded(rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth), std::max(0.0, radius - lineWidth)));
    band.setFillRule(Qt::OddEvenFill);
    p.fillPath(band, color);
}

void prepare(QPainter& p, double scale)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
}

// A transparent layer over a box of card units at `scale` pixels a unit, lined up with the whole
// pixels of the card's picture so it is composited pixel for pixel.
struct Layer {
    QImage image;
    QPoint origin; // in the card's pixels
    double scale = 1;

    Layer(const QRectF& box, double scale) : scale(scale)
    {
        origin = QPoint(int(std::floor(box.left() * scale)), int(std::floor(box.top() * scale)));
        const QPoint end(int(std::ceil(box.right() * scale)), int(std::ceil(box.bottom() * scale)));
        image = QImage(std::max(1, end.x() - origin.x()), std::max(1, end.y() - origin.y()),
                       QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }

    // A painter on the layer in card units.
    void begin(QPainter& p)
    {
        p.begin(&image);
        p.translate(-origin);
        prepare(p, scale);
    }

    // Composites the layer onto a painter of the card's picture.
    void drawOn(QPainter& p, double opacity = 1) const
    {
        p.save();
        p.resetTransform();
        p.setOpacity(opacity);
        p.drawImage(origin, image);
        p.restore();
    }
};

// The card's picture scaled smoothly to a pixel size; the last few are kept, since a page paints
// the same card at the same size again and again.
QImage scaledPicture(const QImage& picture, QSize pixels)
{
    pixels = pixels.expandedTo(QSize(1, 1));
    struct Entry {
        qint64 key;
        QSize size;
        QImage image;
    };
    static std::mutex lock;
    static std::vector<Entry> kept;
    std::lock_guard guard(lock);
    for (const Entry& entry : kept) {
        if (entry.key == picture.cacheKey() && entry.size == pixels)
            return entry.image;
    }
    QImage scaled = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    kept.push_back({picture.cacheKey(), pixels, scaled});
    return scaled;
}

QSize pixelSize(const QRectF& box, double scale)
{
    return QSize(int(std::lround(box.width() * scale)), int(std::lround(box.height() * scale)));
}

void drawText(QPainter& p, const CardText& text, const QColor& ink)
{
    if (text.text.isEmpty())
        return;
    p.save();
    p.translate(text.origin);
    p.scale(1 / fontUnits, 1 / fontUnits);
    p.setFont(cardFont(text.face, text.kern, text.scale));
    p.setPen(withAlpha(ink, text.alpha));
    p.drawText(QPointF(0, 0), text.text);
    p.restore();
}

// The guilloche of the card's size, worked out once.
const std::vector<CardPrint::Curve>& cardGuilloche()
{
    static const std::vector<CardPrint::Curve> curves = CardPrint::guilloche(W, H);
    return curves;
}

void securityPrint(QPainter& p, const PetIDCard::Theme& theme, double scale)
{
    p.fillRect(QRectF(0, 0, W, H), gradient(QPointF(0, 0), QPointF(W, H), theme.paper));

    // Every line on its own, in one layer shown at 28 %, so crossings do not darken. The lines
    // are laid down as coverage and then take the gradient where they are (SourceIn): the same
    // picture as stroking each with the gradient, for a fraction of the cost.
    Layer lines(QRectF(0, 0, W, H), scale);
    {
        QPainter g;
        lines.begin(g);
        g.setBrush(Qt::NoBrush);
        for (const CardPrint::Curve& curve : cardGuilloche()) {
            g.setPen(QPen(Qt::black, curve.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            if (curve.closed)
                g.drawPolygon(curve.points);
            else
                g.drawPolyline(curve.points);
        }
        g.setCompositionMode(QPainter::CompositionMode_SourceIn);
        g.fillRect(QRectF(0, 0, W, H), gradient(QPointF(0, 0), QPointF(W, H), theme.guilloche));
    }
    lines.drawOn(p, CardPrint::guillocheOpacity);

    strokeInside(p, QRectF(5, 5, W - 10, H - 10), 12, 0.5, withAlpha(theme.ink, 0.14));
}

void microprint(QPainter& p, const CardLayout& layout, const QColor& ink)
{
    const FontCardMetrics& metrics = FontCardMetrics::shared();
    const double ascent = metrics.ascent(CardFace::microprint);
    const double height = ascent + metrics.descent(CardFace::microprint);
    const QRectF box = layout.microprint;
    p.save();
    p.setClipRect(box);
    CardText text{QStringLiteral("microprint"), CardPrint::microprintText(), CardFace::microprint, 0.2,
                  QPointF(box.left(), box.top() + (box.height() - height) / 2 + ascent), 1, 1, 0};
    drawText(p, text, withAlpha(ink, 0.55));
    p.restore();
}

void photoBlock(QPainter& p, const CardModel& model, const CardLayout& layout, double scale)
{
    // The picture's area lies inside the straight edges of the rounded box, so only the gradient
    // needs the rounded shape.
    const QRectF box = layout.photo;
    p.fillPath(rounded(box, 7), gradient(box.topLeft(), box.bottomLeft(), model.theme.photoBackground));
    if (layout.picture && !model.picture.isNull() && !layout.picture->isEmpty())
        p.drawImage(*layout.picture, scaledPicture(model.picture, pixelSize(*layout.picture, scale)));
    strokeInside(p, box, 7, 0.5, withAlpha(model.theme.ink, 0.14));
}

void ghost(QPainter& p, const CardModel& model, const CardLayout& layout, double scale)
{
    if (!layout.ghost || model.picture.isNull() || layout.ghost->isEmpty())
        return;
    Layer ghost(*layout.ghost, scale);
    // The picture fills the ghost's pixels; the line screen runs from the picture's top edge.
    const QRectF drawn(QPointF(ghost.origin) / scale, QSizeF(ghost.image.size()) / scale);
    const double top = layout.ghost->top();
    QImage pixels = CardPrint::ghostPixels(scaledPicture(model.picture, pixelSize(*layout.ghost, scale)), model.theme.ink);
    {
        QPainter g;
        ghost.begin(g);
        g.drawImage(*layout.ghost, pixels);
    }
    for (int y = 0; y < ghost.image.height(); ++y) {
        const double from = drawn.top() + y / scale - top;
        const double coverage = CardPrint::screenCoverage(from, from + 1 / scale);
        auto* line = reinterpret_cast<QRgb*>(ghost.image.scanLine(y));
        for (int x = 0; x < ghost.image.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(int(qRed(c) * coverage), int(qGreen(c) * coverage), int(qBlue(c) * coverage),
                            int(qAlpha(c) * coverage));
        }
    }
    ghost.drawOn(p);
}

void qrCode(QPainter& p, const CardModel& model, const CardLayout& layout)
{
    if (!layout.hasQR || model.qr.isNull())
        return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(rounded(layout.qrPlate, 4));
    strokeInside(p, layout.qrPlate, 4, 0.5, withAlpha(model.theme.ink, 0.10));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(layout.qrImage, model.qr);
    p.restore();
}

// The paw of the seal in one colour, made once per colour and scale.
QImage paw(const QColor& color, double scale)
{
    static std::mutex lock;
    static std::map<std::pair<QRgb, int>, QImage> made;
    const std::pair<QRgb, int> key{color.rgba(), int(std::lround(scale * 100))};
    std::lock_guard guard(lock);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    if (made.size() > 12)
        made.clear();
    return made[key] = TarvelIcon::render(QStringLiteral("paw-print"), 14, color, scale);
}

void sealFace(QPainter& p, const QRectF& box, const QColor& color, double scale)
{
    const QPointF centre = box.center();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1.3));
    p.drawEllipse(box.adjusted(0.65, 0.65, -0.65, -0.65));
    p.setPen(QPen(color, 0.5));
    p.drawEllipse(box.adjusted(10.25, 10.25, -10.25, -10.25));
    p.restore();

    const FontCardMetrics& metrics = FontCardMetrics::shared();
    const double ascent = metrics.ascent(CardFace::seal);
    const double height = ascent + metrics.descent(CardFace::seal);
    const QStringList characters = CardPrint::characters(CardPrint::sealText);
    p.save();
    p.setPen(color);
    p.setFont(cardFont(CardFace::seal, 0));
    for (int i = 0; i < characters.size(); ++i) {
        const double advance = metrics.advance(characters[i], CardFace::seal, 0);
        p.save();
        p.translate(centre);
        p.rotate(CardPrint::characterAngle(i, int(characters.size())));
        p.translate(-advance / 2, -CardPrint::sealRadius - height / 2 + ascent);
        p.scale(1 / fontUnits, 1 / fontUnits);
        p.drawText(QPointF(0, 0), characters[i]);
        p.restore();
    }
    p.restore();

    const QImage icon = paw(color, scale);
    if (!icon.isNull())
        p.drawImage(QRectF(centre - QPointF(7, 7), QSizeF(14, 14)), icon);
}

// The seal never changes with the card: it is drawn once per scale and kept.
void seal(QPainter& p, const QRectF& box, double scale)
{
    static std::mutex lock;
    static std::map<qint64, Layer> made;
    const qint64 key = std::llround(scale * 1e4);
    std::unique_lock guard(lock);
    auto found = made.find(key);
    if (found == made.end()) {
        if (made.size() > 4)
            made.clear();
        guard.unlock();
        // The passes are offset by 0.7 either way.
        Layer embossed(box.adjusted(-1, -1, 1, 1), scale);
        {
            QPainter s;
            embossed.begin(s);
            sealFace(s, box.translated(-0.7, -0.7), Qt::white, scale);
            sealFace(s, box.translated(0.7, 0.7), QColor(0, 0, 0, 77), scale);
            sealFace(s, box, QColor(237, 237, 234), scale);
        }
        guard.lock();
        found = made.insert_or_assign(key, std::move(embossed)).first;
    }
    const Layer layer = found->second;
    guard.unlock();
    layer.drawOn(p);
}

} // namespace

QImage CardPainter::layer(const CardModel& model, const CardLayout& layout, double scale)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return {};
    QImage card = Layer(QRectF(0, 0, W, H), scale).image;
    const QColor ink = model.theme.ink;
    {
        QPainter p(&card);
        prepare(p, scale);
        securityPrint(p, model.theme, scale);

        for (const CardText& text : layout.texts)
            drawText(p, text, ink);
        if (layout.badge)
            strokeInside(p, *layout.badge, 3, 0.6, withAlpha(ink, 0.6));
        microprint(p, layout, ink);
        photoBlock(p, model, layout, scale);
        ghost(p, model, layout, scale);
        qrCode(p, model, layout);
        seal(p, layout.seal, scale);
    }
    // The rounded outline: whatever lies outside it is taken away, antialiased.
    QPainter p(&card);
    prepare(p, scale);
    QPainterPath outside = rounded(QRectF(0, 0, W, H), CardLayout::cornerRadius);
    outside.addRect(QRectF(-1, -1, W + 2, H + 2));
    outside.setFillRule(Qt::OddEvenFill);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    strokeInside(p, QRectF(0, 0, W, H), CardLayout::cornerRadius, 0.5, QColor(0, 0, 0, 26));
    return card;
}

void CardPainter::paint(QPainter& painter, const CardModel& model, const CardLayout& layout)
{
    const QTransform device = painter.deviceTransform();
    const double scale = std::max(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
    const QImage card = layer(model, layout, scale);
    if (card.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, W, H), card);
    painter.restore();
}

QImage renderCard(const CardModel& model, const CardLayout& layout, double scale)
{
    QImage card = CardPainter::layer(model, layout, scale);
    if (card.isNull())
        return card;
    // 72 dots per inch: 2,834.6 dots per metre.
    card.setDotsPerMeterX(2835);
    card.setDotsPerMeterY(2835);
    return card;
}

QImage renderCard(const PetIDCard& card, double scale)
{
    CardModel model = CardModel::make(card);
    if (model.picture.isNull())
        model.picture = awaitedCardPicture(card.package);
    return renderCard(model, CardLayout::make(model), scale);
}
