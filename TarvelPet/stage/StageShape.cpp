#include "StageShape.h"

#include "platform/x11/StageWindowSystem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <xcb/xcb.h>

void DrawnMask::reset(QSize size)
{
    m_size = size;
    m_rows.assign(size_t(std::max(size.height(), 0)), {});
}

void DrawnMask::read(const QImage& frame, const QRect& area, int threshold)
{
    const QRect r = area.intersected(QRect(QPoint(0, 0), m_size)).intersected(frame.rect());
    if (r.isEmpty())
        return;
    // The software renderer paints premultiplied ARGB; anything else is read through a copy.
    QImage converted;
    const QImage* source = &frame;
    QPoint origin(0, 0);
    if (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_ARGB32) {
        converted = frame.copy(r).convertToFormat(QImage::Format_ARGB32);
        source = &converted;
        origin = r.topLeft();
    }
    const int left = r.left();
    const int right = r.right() + 1;
    std::vector<Run> next;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::vector<Run>& row = m_rows[size_t(y)];
        next.clear();
        const auto add = [&next](int from, int to) {
            if (!next.empty() && next.back().to == from)
                next.back().to = to;
            else
                next.push_back({from, to});
        };
        // What lies left of the area stays, then the area as read now, then what lies right of it.
        for (const Run& run : row) {
            if (run.from >= left)
                break;
            add(run.from, std::min(run.to, left));
        }
        const auto* line = reinterpret_cast<const QRgb*>(source->constScanLine(y - origin.y()));
        int start = -1;
        for (int x = left; x < right; ++x) {
            const bool drawn = qAlpha(line[x - origin.x()]) > threshold;
            if (drawn && start < 0) {
                start = x;
            } else if (!drawn && start >= 0) {
                add(start, x);
                start = -1;
            }
        }
        if (start >= 0)
            add(start, right);
        for (const Run& run : row)
            if (run.to > right)
                add(std::max(run.from, right), run.to);
        row.swap(next);
    }
}

std::vector<QRect> DrawnMask::rectangles() const
{
    std::vector<QRect> result;
    const int height = int(m_rows.size());
    for (int y = 0; y < height;) {
        const std::vector<Run>& runs = m_rows[size_t(y)];
        int end = y + 1;
        while (end < height && m_rows[size_t(end)] == runs)
            ++end;
        for (const Run& run : runs)
            result.emplace_back(run.from, y, run.to - run.from, end - y);
        y = end;
    }
    return result;
}

std::vector<QRect> DrawnMask::of(const QImage& frame, int threshold)
{
    DrawnMask mask;
    mask.reset(frame.size());
    mask.read(frame, frame.rect(), threshold);
    return mask.rectangles();
}

namespace {

// Drawn last in the window (it draws nothing itself): the software renderer hands it the painter on
// the window's frame and, as the clip, the part repainted in this frame.
class ShapeNode final : public QSGRenderNode {
public:
    QQuickWindow* window = nullptr;
    QRectF bounds;
    bool active = false;
    quint64 generation = 0;
    DrawnMask mask;
    std::optional<std::vector<QRect>> last;
    std::function<void(quint64 generation, const std::vector<QRect>&)> deliver;

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds; }

    void render(const RenderState* state) override
    {
        if (!active || !window)
            return;
        auto* painter = static_cast<QPainter*>(
            window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
        QPaintDevice* device = painter ? painter->device() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return;
        const auto& frame = *static_cast<const QImage*>(device);
        QRegion area;
        if (mask.size() != frame.size()) {
            // A new or resized frame is painted whole.
            mask.reset(frame.size());
            area = frame.rect();
        } else if (const QRegion* clip = state->clipRegion()) {
            const double ratio = frame.devicePixelRatio();
            for (const QRect& r : *clip)
                area += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        } else {
            area = frame.rect();
        }
        for (const QRect& r : area)
            mask.read(frame, r, StageShape::alphaThreshold);
        std::vector<QRect> rectangles = mask.rectangles();
        if (last == rectangles)
            return;
        last = rectangles;
        deliver(generation, rectangles);
    }
};

} // namespace

StageShape::StageShape(QQuickWindow& window, StageWindowSystem& system)
    : QQuickItem(window.contentItem()), m_window(window), m_system(system)
{
    setObjectName(QStringLiteral("stageShape"));
    setFlag(ItemHasContents);
    setZ(std::numeric_limits<float>::max());
    setSize(window.size());
    connect(&window, &QWindow::widthChanged, this, [this] { setSize(m_window.size()); });
    connect(&window, &QWindow::heightChanged, this, [this] { setSize(m_window.size()); });
}

StageShape::~StageShape() = default;

void StageShape::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    ++m_generation;
    // Shaped: nothing shows until the next frame says what is drawn.
    m_sent = on ? std::optional(std::vector<QRect>{}) : std::nullopt;
    m_system.setBoundingShape(m_window, m_sent);
    update();
}

void StageShape::take(quint64 generation, const std::vector<QRect>& rectangles)
{
    if (!m_active || generation != m_generation || m_sent == rectangles)
        return;
    m_sent = rectangles;
    m_system.setBoundingShape(m_window, m_sent);
}

QSGNode* StageShape::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Inactive, the shape has no node at all. The software renderer cannot know what a render node
    // draws: one that any change touches counts as painted over its whole rectangle, so a node
    // over the whole window would make every frame send the whole window to the window server
    // (and the compositor blend it all again), however small the change.
    if (!m_active) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<ShapeNode*>(old);
    if (!node) {
        node = new ShapeNode;
        node->window = &m_window;
        node->deliver = [self = QPointer<StageShape>(this)](quint64 generation, const std::vector<QRect>& rectangles) {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(), [self, generation, rectangles] {
                    if (self)
                        self->take(generation, rectangles);
                },
                Qt::AutoConnection);
        };
    }
    bool repaint = false;
    if (node->bounds != boundingRect()) {
        node->bounds = boundingRect();
        repaint = true;
    }
    if (node->active != m_active || node->generation != m_generation) {
        node->active = m_active;
        node->generation = m_generation;
        node->mask.reset({});
        node->last.reset();
        repaint = true;
    }
    // The whole window is repainted under this node, which then reads all of it.
    if (repaint && m_active)
        node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

namespace {

// The corner radius a pop-up's card draws: the root item's own, else its background's.
QQuickItem* cardRoot(QQuickWindow& window)
{
    if (auto* view = qobject_cast<QQuickView*>(&window); view && view->rootObject())
        return view->rootObject();
    return window.contentItem();
}

qreal cardRadius(QQuickWindow& window)
{
    QQuickItem* root = cardRoot(window);
    const QVariant own = root->property("radius");
    if (own.isValid())
        return own.toReal();
    if (auto* background = root->property("background").value<QQuickItem*>())
        return background->property("radius").toReal();
    return 0;
}

} // namespace

PopupShape::PopupShape(QQuickWindow& window, StageWindowSystem& system)
    : QObject(&window), m_window(window), m_system(system), m_radius(cardRadius(window))
{
    connect(&window, &QWindow::widthChanged, this, [this] { send(); });
    connect(&window, &QWindow::heightChanged, this, [this] { send(); });
    // The native window may be made (or made again) later: it is shaped before it is mapped.
    window.installEventFilter(this);
}

bool PopupShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated
        && m_active) {
        // The window system shapes on a connection of its own: the X server must have made the
        // window Qt just asked for, or the shape would be refused as for an unknown window.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection())
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        send();
    }
    return QObject::eventFilter(watched, event);
}

void PopupShape::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    // Only a card that asks for it is told (a property set otherwise would be a new dynamic one).
    if (QQuickItem* root = cardRoot(m_window); root && root->property("opaqueEdges").isValid())
        root->setProperty("opaqueEdges", on);
    if (on)
        send();
    else if (m_window.handle())
        m_system.setBoundingShape(m_window, std::nullopt);
}

void PopupShape::send()
{
    // Without a native window there is nothing to shape yet (nor made here).
    if (!m_active || !m_window.handle())
        return;
    const qreal ratio = m_window.devicePixelRatio();
    m_system.setBoundingShape(m_window, outline(m_window.size() * ratio, m_radius * ratio));
}

std::vector<QRect> PopupShape::outline(QSize size, qreal radius)
{
    if (size.isEmpty())
        return {};
    QImage card(size, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return DrawnMask::of(card, StageShape::alphaThreshold);
}

#include "moc_StageShape.cpp"
