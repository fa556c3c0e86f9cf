#include "life/GroundedPreview.h"

#include "life/FigureView.h"
#include "life/ObjectArt.h"
#include "ui/SoftShadow.h"
#include "life/ToolStill.h"
#include "ui/DS.h"
#include "world/World.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

using TarvelKit::ObjectPackage;
using TarvelKit::PreviewFraming;

namespace {

// Paints with a function: the card's drop shadow, which lies outside the card.
class PaintedBehind final : public QQuickPaintedItem {
public:
    PaintedBehind(std::function<void(QPainter*)> draw, QQuickItem* parent)
        : QQuickPaintedItem(parent), m_draw(std::move(draw))
    {
        setAntialiasing(true);
    }
    void paint(QPainter* painter) override { m_draw(painter); }

private:
    std::function<void(QPainter*)> m_draw;
};

} // namespace

GroundedPreview::GroundedPreview(const ObjectPackage& package, Life* life, QQuickItem* parent, World* world)
    : QQuickPaintedItem(parent), m_package(package), m_world(world ? world : &World::shared())
{
    setAntialiasing(true);
    // Behind the card (a negative z draws under the parent's own picture).
    m_shadow = new PaintedBehind(
        [this](QPainter* p) {
            p->setRenderHint(QPainter::Antialiasing);
            p->translate(shadowMargin, shadowMargin);
            paintSoftShadow(p, cardShape(), 0.1, 6, 2);
        },
        this);
    m_shadow->setZ(-1);
    m_shadow->setPosition(QPointF(-shadowMargin, -shadowMargin));
    if (life) {
        // The figure stays inside the card (a bounce or a drop never paints over its edge).
        m_frame = new QQuickItem(this);
        m_frame->setClip(true);
        m_figureView = new FigureView(package, true, m_frame);
        m_figureView->setLife(life);
    } else {
        loadStill();
    }
    // The room follows the appearance, and so does a still drawn for it.
    DS::whenEitherTurns(this, [this] {
        if (!m_figureView && DS::around(this).dark() != m_stillDark)
            loadStill();
        update();
    });
    // The light follows the daylight.
    connect(m_world, &World::timeOfDayChanged, this, [this] { update(); });
    // The still and the shadow measured from it come when the picture has been decoded.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        const QString root = m_package.root();
        if (root.isEmpty() || !path.startsWith(QDir::cleanPath(root) + u'/'))
            return;
        // The picture shown stays until the one now chosen (the dark still, whose headers were
        // read on a worker) has been decoded.
        if (!m_figureView) {
            const std::optional<QString> url = ToolStill::shown(m_package, DS::around(this).dark());
            if (m_still.isNull() || (url && !ObjectArt::image(*url).isNull()))
                loadStill();
        }
        update();
    });
}

void GroundedPreview::loadStill()
{
    m_stillDark = DS::around(this).dark();
    m_still = {};
    m_stillDrop = 0;
    if (const auto url = ToolStill::shown(m_package, m_stillDark)) {
        m_still = ObjectArt::image(*url);
        m_stillDrop = ObjectArt::stillDrop(m_package, *url);
    }
    update();
}

StageLight GroundedPreview::light(SystemHooks::TimeOfDay time)
{
    switch (time) {
    case SystemHooks::TimeOfDay::morning:
        return {-0.7, 0.38, 0.85};
    case SystemHooks::TimeOfDay::day:
        return {0.06, 0.94, 1.0};
    case SystemHooks::TimeOfDay::goldenHour:
        return {0.78, 0.24, 0.9};
    case SystemHooks::TimeOfDay::night:
        return {-0.15, 0.62, 0.38};
    }
    return {0.06, 0.94, 1.0};
}

GroundedPreview::Layout GroundedPreview::layout() const
{
    const double W = width(), H = height();
    const double a = ObjectArt::aspectRatio(m_package);
    const double f = m_package.manifest.size.foot;
    const QRectF reach = ObjectArt::contentBounds(m_package).value_or(QRectF(0, 0, 1, 1));
    const PreviewFraming framing(reach, 1 - f, a, QSizeF(W, 0.891 * H), 0.16);
    const double b = framing.boxHeight;
    Layout out;
    out.box = QRectF(framing.origin, QSizeF(a * b, b));

    double lo = 0.25, hi = 0.75, ink = 1;
    if (const auto s = ObjectArt::silhouette(m_package, std::nullopt)) {
        if (const auto band = s->footprint(0.08)) {
            lo = band->lowerBound;
            hi = band->upperBound;
        }
        if (const auto bounds = s->bounds())
            ink = bounds->height();
    }
    out.shadow.contact = QPointF(a * b * (lo + hi) / 2, (1 - f) * b) + framing.origin;
    out.shadow.footprint = a * b * (hi - lo);
    out.shadow.height = b * ink;
    out.shadow.flatten = 0.35;
    out.shadow.light = light(m_world ? m_world->timeOfDay() : SystemHooks::TimeOfDay::day);
    out.shadow.absorption = 1;
    return out;
}

void GroundedPreview::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    place();
}

QPainterPath GroundedPreview::cardShape() const
{
    const QRectF card(0, 0, width(), height());
    const double radius = 0.14 * std::min(card.width(), card.height());
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    return shape;
}

void GroundedPreview::place()
{
    m_shadow->setSize(size() + QSizeF(2 * shadowMargin, 2 * shadowMargin));
    m_shadow->update();
    if (m_figureView) {
        m_frame->setSize(size());
        const QRectF box = layout().box;
        m_figureView->setPosition(box.topLeft());
        m_figureView->setSize(box.size());
    }
    update();
}

namespace {

// A blurred ellipse: a radial fall-off from its middle to its edge grown by the blur.
void softEllipse(QPainter* p, QPointF centre, double w, double h, double blur, double opacity)
{
    const double rx = w / 2 + blur, ry = h / 2 + blur;
    if (rx <= 0 || ry <= 0 || opacity <= 0)
        return;
    p->save();
    p->translate(centre);
    p->scale(1, ry / rx);
    QRadialGradient g(QPointF(0, 0), rx);
    const double inner = std::clamp((w / 2 - blur) / rx, 0.0, 1.0);
    g.setColorAt(0, QColor(0, 0, 0, int(255 * opacity)));
    g.setColorAt(inner, QColor(0, 0, 0, int(255 * opacity)));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawEllipse(QPointF(0, 0), rx, rx);
    p->restore();
}

} // namespace

void GroundedPreview::paint(QPainter* p)
{
    const QRectF card(0, 0, width(), height());
    const double radius = 0.14 * std::min(card.width(), card.height());
    p->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = cardShape();
    p->save();
    p->setClipPath(shape);

    // The room: a wall and a wooden floor whose far edge lies a little above the ground line, both
    // mid tones in either appearance, so that a black coat and a white one each keep at least 3:1
    // against whatever part of the room they stand before. The wall is the sprite surface the
    // pets' tiles stand on; the boards a wood of the same weight.
    const bool dark = DS::around(this).dark();
    const double floor = 0.78 * card.height();
    QLinearGradient wall(0, 0, 0, floor);
    wall.setColorAt(0, ds::toColor(ds::resolve(ds::SpriteSurface::top, dark)));
    wall.setColorAt(1, ds::toColor(ds::resolve(ds::SpriteSurface::bottom, dark)));
    p->fillRect(QRectF(0, 0, card.width(), floor), wall);
    QLinearGradient boards(0, floor, 0, card.height());
    boards.setColorAt(0, dark ? QColor(0x8E, 0x6E, 0x4E) : QColor(0x9A, 0x7A, 0x58));
    boards.setColorAt(1, dark ? QColor(0x80, 0x62, 0x44) : QColor(0x88, 0x68, 0x48));
    p->fillRect(QRectF(0, floor, card.width(), card.height() - floor), boards);

    // The contact shadow.
    const Layout l = layout();
    const PieceShadow& s = l.shadow;
    const double o = s.opacity();
    for (const PieceShadow::Layer& layer : {s.penumbra(), s.core()})
        softEllipse(p, s.contact + QPointF(layer.offsetX, 0), layer.width, layer.height, layer.blurRadius, layer.opacity * o);

    // The still, when no life animates the piece.
    if (!m_figureView && !m_still.isNull())
        p->drawImage(l.box.translated(0, m_stillDrop * l.box.height()), m_still);
    p->restore();

    QPen border(QColor(0, 0, 0, int(0.08 * 255)), 0.5);
    p->setPen(border);
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
}

#include "moc_GroundedPreview.cpp"
