/*
 * Floats short-lived hearts over the figures and draws them through the Qt Quick scene graph.
 * Starting a heart stores its animations and end time, then runs a tick at once and keeps a timer
 * going. Each tick drops ended hearts, evaluates the rest at the current media time into a
 * snapshot and asks for a repaint, which draws only that snapshot. Positions come from the clock
 * and not from counted ticks, so a late tick makes a heart jump ahead, not slow down.
 */
#include "life/FigureEffects.h"

#include "life/FigureTextures.h"
#include "life/Life.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGImageNode>
#include <QSGOpacityNode>

namespace {

// Holds the heart texture as long as hearts are drawn.
class HeartsNode : public QSGNode {
public:
    std::shared_ptr<QSGTexture> texture;
};

} // namespace

FigureEffects::FigureEffects(QQuickItem* parent, std::function<double()> mediaTime)
    : QQuickItem(parent), m_mediaTime(std::move(mediaTime))
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    m_tick.setTimerType(Qt::PreciseTimer);
    // Integer division makes this 33 ms.
    m_tick.setInterval(1000 / 30); // the hearts' preferred 30 frames a second
    connect(&m_tick, &QTimer::timeout, this, &FigureEffects::tick);
}

double FigureEffects::now() const { return m_mediaTime ? m_mediaTime() : steadyMediaTime(); }

const QImage& FigureEffects::heartImage()
{
    // A pink heart 13 points wide with a soft shadow, padded by 3 points on every edge.
    static const QImage image = [] {
        const qreal scale = 2;
        // 38 × 38 pixels; the ratio of 2 set next lets the painter work in points, where the heart
        // spans x from 3 to 16.
        QImage img(int(19 * scale), int(19 * scale), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath heart;
        heart.moveTo(9.5, 15.5);
        heart.cubicTo(4.5, 12, 3, 9.5, 3, 7.2);
        heart.cubicTo(3, 5, 4.7, 3.5, 6.6, 3.5);
        heart.cubicTo(7.9, 3.5, 9, 4.2, 9.5, 5.3);
        heart.cubicTo(10, 4.2, 11.1, 3.5, 12.4, 3.5);
        heart.cubicTo(14.3, 3.5, 16, 5, 16, 7.2);
        heart.cubicTo(16, 9.5, 14.5, 12, 9.5, 15.5);
        heart.closeSubpath();
        p.fillPath(heart.translated(0, 0.5), QColor(0, 0, 0, int(0.18 * 255)));
        p.fillPath(heart, QColor(0xFF, 0x2D, 0x55));
        return img;
    }();
    return image;
}

void FigureEffects::floatHeart(QPointF start, bool reduceMotion)
{
    const double t = now();
    // Sideways drift in [-7, 7).
    const double drift = QRandomGenerator::global()->bounded(14.0) - 7.0;
    m_hearts.push_back({FigurePlan::heart(start, drift, reduceMotion, t), t + FigurePlan::heartDuration});
    // Shows the heart without waiting a full interval. It must follow the push, since a tick that
    // finds no hearts stops the timer.
    tick();
    if (!m_tick.isActive())
        m_tick.start();
}

std::vector<FigureEffects::HeartState> FigureEffects::heartsAt(double t) const
{
    std::vector<HeartState> out;
    for (const Heart& h : m_hearts) {
        // Tested here as well as in the tick, because callers may pass a time later than the last
        // tick's.
        if (t > h.ends)
            continue;
        // The model opacity is 0: once its animation is over the heart is invisible.
        auto at = [&](const char* keyPath, auto model) {
            return FigurePlan::evaluate(h.animations, FigurePlan::Layer::heart, QLatin1StringView(keyPath), model, t);
        };
        out.push_back({at("position", QPointF()), at("opacity", 0.0), at("transform.scale", 1.0)});
    }
    return out;
}

void FigureEffects::tick()
{
    const double t = now();
    std::erase_if(m_hearts, [t](const Heart& h) { return t > h.ends; });
    m_drawn = heartsAt(t);
    // Asked for even when the list has just become empty: that last repaint removes the final
    // heart's nodes.
    update();
    if (m_hearts.empty())
        m_tick.stop();
}

QSGNode* FigureEffects::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* cache = FigureTextures::of(window());
    if (m_drawn.empty() || !cache) {
        delete old;
        return nullptr;
    }
    // Keeps the texture alive across the delete below, in case the old node holds the last
    // reference.
    std::shared_ptr<QSGTexture> keep = old ? static_cast<HeartsNode*>(old)->texture : nullptr;
    // A whole new tree each frame: the software renderer misplaces nodes added to a kept one.
    delete old;
    auto* root = new HeartsNode;
    root->texture = cache->texture(heartImage());
    QSGTexture* texture = root->texture.get();
    const double w = heartImage().width() / heartImage().devicePixelRatio();
    const double h = heartImage().height() / heartImage().devicePixelRatio();
    for (const HeartState& s : m_drawn) {
        auto* opacity = new QSGOpacityNode;
        opacity->setOpacity(std::clamp(s.opacity, 0.0, 1.0));
        auto* image = window()->createImageNode();
        image->setTexture(texture);
        // The nodes share one texture, which the root's shared pointer owns.
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Linear);
        // Flips to the item's y-down axis: at height 200, y 50 becomes 150.
        const QPointF c(s.position.x(), height() - s.position.y());
        // Scales about the centre: at scale 0.5 the 19-point picture is 9.5 wide and starts 4.75
        // left of it.
        image->setRect(QRectF(c.x() - w * s.scale / 2, c.y() - h * s.scale / 2, w * s.scale, h * s.scale));
        opacity->appendChildNode(image);
        opacity->setFlag(QSGNode::OwnedByParent);
        root->appendChildNode(opacity);
    }
    return root;
}

#include "moc_FigureEffects.cpp"
