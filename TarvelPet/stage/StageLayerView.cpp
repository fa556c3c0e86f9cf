#include "stage/StageLayerView.h"

#include "base/AppLanguage.h"
#include "life/BubbleItem.h"
#include "life/Bubbles.h"
#include "life/Figure.h"
#include "life/FigureEffects.h"
#include "life/FigureView.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "life/ObjectPanel.h"
#include "life/PrimaryAction.h"
#include "stage/PetProps.h"
#include "stage/StageBoard.h"
#include "stage/StageInteraction.h"
#include "stage/ToolIsland.h"
#include "ui/TabStops.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"

#include <QDir>
#include <QLocale>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

using TarvelKit::BubbleKind;
using TarvelKit::Instance;
using TarvelKit::ObjectPackage;
using TarvelKit::Placement;

namespace {

// Figures and effects never take the pointer; the input view above handles clicks on pieces.
class PassiveItem : public QQuickItem {
public:
    using QQuickItem::QQuickItem;
    bool contains(const QPointF&) const override { return false; }
};

// The area of a mirror's figures, redrawn with them. Qt's software renderer repaints what changed
// in a window, each layer clipped to the changed boxes: for a row of figures along a miniature
// ledge that clip is a row of small boxes, and every large layer under them (the preview's
// backdrop, its dock row) is then painted through it span by span, work the raster engine hands
// to worker threads and waits for, twice for each frame. Clipped to one rectangle instead, a layer
// is copied straight in, a little more area and far less work. This item draws nothing (a clear
// rectangle) and changes whenever a figure does, so the window repaints the one rectangle around
// the figures.
class MirrorFrameArea final : public PassiveItem {
public:
    explicit MirrorFrameArea(QQuickItem* parent) : PassiveItem(parent) { setFlag(ItemHasContents); }

    void cover(const QRectF& area)
    {
        if (area != QRectF(position(), size())) {
            setPosition(area.topLeft());
            setSize(area.size());
        }
        update();
    }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = static_cast<QSGRectangleNode*>(old);
        if (!node) {
            node = window()->createRectangleNode();
            node->setColor(Qt::transparent);
        }
        node->setRect(boundingRect());
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }
};

QPointer<QQmlEngine>& accessibilityEngine()
{
    static QPointer<QQmlEngine> engine;
    return engine;
}

} // namespace

void StageLayerView::setAccessibilityEngine(QQmlEngine* engine) { accessibilityEngine() = engine; }

StageLayerView::StageLayerView(bool drives, QQuickItem* parent) : StageLayerView(drives, parent, Environment{}) {}

StageLayerView::StageLayerView(bool drives, QQuickItem* parent, Environment services)
    : QQuickItem(parent), m_drives(drives), m_services(std::move(services))
{
    if (!m_services.shelf)
        m_services.shelf = &Shelf::shared();
    if (!m_services.lives)
        m_services.lives = &Lives::shared();
    if (!m_services.bubbles)
        m_services.bubbles = &Bubbles::shared();
    if (!m_services.interaction)
        m_services.interaction = &StageInteraction::shared();
    m_geometry.dock = QSizeF(0, 0);

    m_canvas = new PassiveItem(this);
    m_boardLayer = new PassiveItem(m_canvas);
    m_figures = new PassiveItem(m_canvas);
    m_effects = new FigureEffects(m_figures, m_services.mediaTime);
    m_effects->setZ(1e6);
    if (!m_drives) {
        m_frameArea = new MirrorFrameArea(m_canvas);
        m_frameArea->setZ(-1);
    }
    // The board is put in its layer after the view is made: the tools move into it then (once
    // the board's constructor has finished: the change is announced from inside it).
    connect(m_boardLayer, &QQuickItem::childrenChanged, this, &StageLayerView::adoptToolIslands, Qt::QueuedConnection);

    // The handlers read the stores again; what they deliver is ignored.
    Shelf* shelf = m_services.shelf;
    for (auto signal : {&Shelf::instancesChanged, &Shelf::templatesChanged, &Shelf::runtimePackagesChanged})
        connect(shelf, signal, this, &StageLayerView::syncPieces, Qt::QueuedConnection);
    connect(m_services.bubbles, &Bubbles::visibleChanged, this, &StageLayerView::syncBubbles);
    connect(m_services.bubbles, &Bubbles::bubbleChanged, this, [this](const QUuid& id) {
        const auto it = m_bubbles.find(id);
        if (it == m_bubbles.end())
            return;
        for (const auto& b : m_services.bubbles->visible())
            if (b.id() == id)
                it->second->setBubble(b);
        layoutBubbles(false);
    });
    connect(m_services.interaction, &StageInteraction::carryChanged, this, &StageLayerView::carryChanged);
    // A piece's frame follows its still's shape, read on a worker: laid out again when it arrives.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        for (const QUuid& id : m_order) {
            const ObjectPackage& package = m_pieces.at(id).package;
            if (path.startsWith(QDir::cleanPath(package.root()) + u'/')) {
                layoutPieces();
                return;
            }
        }
    });
    // Settings of a piece asked for from its menu: opened once the menu has closed.
    if (m_drives)
        connect(m_services.interaction, &StageInteraction::settingsForChanged, this, &StageLayerView::openSettings,
                Qt::QueuedConnection);

    // Made inside a window already: the scene change below is not seen from the constructor.
    if (window())
        watchWindow(window());

    m_bubbleTimer.setInterval(250);
    m_bubbleTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_bubbleTimer, &QTimer::timeout, this, [this] { layoutBubbles(true); });
}

StageLayerView::~StageLayerView()
{
    for (auto& [id, piece] : m_pieces)
        tearDown(piece);
}

const StageLayerView::Piece* StageLayerView::piece(const QUuid& id) const
{
    const auto it = m_pieces.find(id);
    return it == m_pieces.end() ? nullptr : &it->second;
}

void StageLayerView::setSink(double sink)
{
    if (m_sink == sink)
        return;
    m_sink = sink;
    polish();
}

void StageLayerView::apply(const StageGeometry& geometry, double skyHeight)
{
    const bool changed = !(geometry == m_geometry);
    m_geometry = geometry;
    m_skyHeight = skyHeight;
    if (changed) {
        layoutCanvas();
        syncPieces();
    }
}

double StageLayerView::canvasHeight() const
{
    return m_geometry.dock.height() + m_geometry.headroom() + m_geometry.lip();
}

QPointF StageLayerView::canvasOffset() const { return {0, m_sink * (m_geometry.headroom() + m_geometry.lip()) * 0.4}; }

void StageLayerView::layoutCanvas()
{
    const QPointF offset = canvasOffset();
    const QSizeF size(m_geometry.dock.width() + 2 * m_geometry.margin, canvasHeight());
    m_canvas->setPosition(offset);
    m_canvas->setSize(size);
    for (QQuickItem* layer : {m_boardLayer, m_figures, static_cast<QQuickItem*>(m_effects)})
        layer->setSize(size);
}

void StageLayerView::updatePolish() { layoutCanvas(); }

void StageLayerView::coverFigureFrames(const Figure* asking)
{
    if (!m_frameArea)
        return;
    // A figure's drawing as it now stands (breathing, swaying or turned), and a pixel beyond for
    // the antialiased edge.
    auto drawnBox = [this](const Figure& f) {
        const QRectF drawn = f.drawingTransform(f.drawn()).mapRect(f.boundingRect());
        return f.mapRectToItem(m_canvas, drawn).adjusted(-2, -2, 2, 2);
    };
    const QRectF known = figureFrameArea();
    QRectF area;
    if (asking && !known.isEmpty()) {
        // The others are inside already: the area only grows between layouts (a piece walking in
        // the preview widens it to its walk), and the next layout fits it again.
        area = known | drawnBox(*asking);
    } else {
        for (const auto& [id, piece] : m_pieces)
            if (piece.figure && piece.figure->isVisible())
                area |= drawnBox(*piece.figure);
    }
    if (!area.isEmpty())
        static_cast<MirrorFrameArea*>(m_frameArea)->cover(area.toAlignedRect());
}

QRectF StageLayerView::figureFrameArea() const
{
    return m_frameArea && !m_frameArea->size().isEmpty() ? QRectF(m_frameArea->position(), m_frameArea->size()) : QRectF();
}

void StageLayerView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
    // Gaining or losing all of its area shows or hides every figure.
    if (newGeometry.isEmpty() != oldGeometry.isEmpty())
        QMetaObject::invokeMethod(this, [this] { m_services.lives->refreshVisibility(); }, Qt::QueuedConnection);
}

void StageLayerView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window)
        watchWindow(value.window);
    else if (change == ItemSceneChange)
        // Out of its window: none of its figures shows any more.
        QMetaObject::invokeMethod(this, [this] { m_services.lives->refreshVisibility(); }, Qt::QueuedConnection);
}

void StageLayerView::watchWindow(QQuickWindow* window)
{
    // The window being shown, hidden or made transparent decides whether the lives run live.
    disconnect(m_windowWatcher);
    disconnect(m_opacityWatcher);
    m_windowWatcher = connect(window, &QWindow::visibilityChanged, this, [this] { m_services.lives->refreshVisibility(); });
    // A fading panel changes its opacity every frame; only crossing "nearly transparent" matters.
    m_opacityWatcher = connect(window, &QWindow::opacityChanged, this, [this](qreal opacity) {
        const bool seen = opacity > 0.01;
        if (seen != m_seenThroughOpacity) {
            m_seenThroughOpacity = seen;
            m_services.lives->refreshVisibility();
        }
    });
    m_seenThroughOpacity = window->opacity() > 0.01;
    QMetaObject::invokeMethod(this, &StageLayerView::syncPieces, Qt::QueuedConnection);
}

bool StageLayerView::isOnScreen() const
{
    // Every figure of the ledge asks on each of its frames: figures that tick together share one
    // answer (mapping the view to the window was an eighth of a walking figure's own work).
    const quint64 pass = Figure::tickPass();
    if (pass == 0)
        return FigureView::isShownOnScreen(*this);
    if (pass != m_onScreenPass) {
        m_onScreenPass = pass;
        m_onScreen = FigureView::isShownOnScreen(*this);
    }
    return m_onScreen;
}

void StageLayerView::syncPieces()
{
    if (!window())
        return;
    Shelf& shelf = *m_services.shelf;
    std::vector<Instance> ledge;
    for (const Instance& i : shelf.instances())
        if (i.placement.layer == Placement::Layer::ledge)
            ledge.push_back(i);
    ledge = PetProps::petPropsFirst(ledge, [&](const Instance& i) { return shelf.package(i); });

    std::vector<QUuid> newOrder;
    for (const Instance& instance : ledge) {
        if (std::find(newOrder.begin(), newOrder.end(), instance.id()) != newOrder.end())
            continue;
        const auto package = shelf.package(instance);
        if (!package)
            continue;
        Life* life = m_services.lives->make(instance, package->manifest.look);
        if (life)
            life->setFlipped(instance.placement.flipped);
        const auto it = m_pieces.find(instance.id());
        if (it != m_pieces.end() && it->second.life == life &&
            it->second.package.manifest.version == package->manifest.version) {
            Piece& p = it->second;
            p.instance = instance;
            p.package = *package;
            if (p.tool)
                p.tool->setPackage(*package);
            if (p.figure && !(p.figure->package().manifest == package->manifest &&
                              p.figure->package().root() == package->root())) {
                p.figure->setTemplate(*package);
            }
        } else {
            if (it != m_pieces.end()) {
                tearDown(it->second);
                m_pieces.erase(it);
            }
            makePiece(instance, *package, life);
        }
        newOrder.push_back(instance.id());
    }
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        if (std::find(newOrder.begin(), newOrder.end(), it->first) != newOrder.end()) {
            ++it;
            continue;
        }
        tearDown(it->second);
        const QUuid gone = it->first;
        it = m_pieces.erase(it);
        if (m_drives) {
            m_services.bubbles->clear(gone);
            m_services.bubbles->refresh();
        }
    }
    m_order = std::move(newOrder);
    // Back to front in the stage's order (a rebuilt piece has a new figure at the same place); the
    // effects layer stays above them all. A new stacking re-renders every figure.
    std::vector<QPointer<Figure>> stack;
    for (const QUuid& id : m_order)
        if (Figure* f = m_pieces.at(id).figure)
            stack.emplace_back(f);
    if (stack != m_stack) {
        m_stack = stack;
        double z = 0;
        for (Figure* f : stack)
            f->setZ(z++);
        for (Figure* f : stack)
            f->render();
    }
    layoutPieces();
    syncBubbles();
}

void StageLayerView::makePiece(const Instance& instance, const ObjectPackage& package, Life* life)
{
    Piece piece{instance, package, life, nullptr};
    if (!isLocalTool(package.manifest)) {
        FigureEnvironment services;
        services.mediaTime = m_services.mediaTime;
        services.sharedServices = m_services.sharedFigureEnvironment;
        // A mirror sits in a window full of other things, which its figures would redraw at their
        // own rates: it draws them at a low rate of its own, and resting ones at half of it.
        if (!m_drives) {
            services.maxFrameRate = mirrorFrameRate;
            services.maxRestingFrameRate = mirrorRestingFrameRate;
            services.frameAsked = [self = QPointer<StageLayerView>(this)](const Figure& figure) {
                if (self)
                    self->coverFigureFrames(&figure);
            };
        }
        auto* figure = new Figure(package, true, m_figures, services);
        QPointer<StageLayerView> self(this);
        figure->visibleTest = [self] { return self && self->isOnScreen(); };
        figure->effects = m_effects;
        piece.figure = figure;
    }
    if (!piece.figure) {
        // A local tool: its live view, above the tools made before it.
        auto* island = new ToolIsland(package, instance.id(), instance.placement.flipped, toolLayer());
        island->setZ(double(++m_toolsMade));
        // A mirror only draws: its tools' pages take clicks where their screens are, never Tab
        // stops among the controls of the page that shows the mirror.
        if (!m_drives)
            TabStops::leaveOut(island);
        piece.tool = island;
    }
    m_pieces.emplace(instance.id(), piece);
    if (m_drives && connectLife)
        connectLife(*this, instance.id());
    if (piece.figure)
        piece.figure->setLife(life);
    if (m_drives && life && !life->running) {
        life->running = true;
        life->powerChanged(); // live when one of its figures shows and nothing pauses it
    }
}

void StageLayerView::tearDown(Piece& piece)
{
    if (piece.element) {
        piece.element->setParentItem(nullptr);
        piece.element->deleteLater();
    }
    if (Figure* f = piece.figure) {
        f->setLife(nullptr);
        f->setParentItem(nullptr);
        f->deleteLater();
        piece.figure = nullptr;
    }
    if (ToolIsland* tool = piece.tool) {
        tool->setVisible(false);
        tool->setParentItem(nullptr);
        tool->deleteLater();
        piece.tool = nullptr;
    }
}

QQuickItem* StageLayerView::toolLayer() const
{
    for (QQuickItem* child : m_boardLayer->childItems())
        if (auto* board = qobject_cast<StageBoard*>(child))
            return board->toolIslands();
    return m_boardLayer;
}

void StageLayerView::adoptToolIslands()
{
    QQuickItem* layer = toolLayer();
    bool moved = false;
    for (auto& [id, piece] : m_pieces)
        if (piece.tool && piece.tool->parentItem() != layer) {
            piece.tool->setParentItem(layer);
            moved = true;
        }
    if (moved)
        for (auto& [id, piece] : m_pieces)
            layoutTool(piece);
}

void StageLayerView::layoutTool(Piece& piece)
{
    ToolIsland* tool = piece.tool;
    if (!tool)
        return;
    const QUuid id = piece.instance.id();
    const auto& carry = m_services.interaction->carry();
    const bool carried = carry && carry->id == id;
    auto frame = pieceFrame(id, carried ? std::optional(carry->x) : std::nullopt);
    if (!frame)
        return;
    // A carried tool is lifted a little off the ledge.
    if (carried)
        frame->translate(0, -6);
    QQuickItem* layer = tool->parentItem();
    tool->setPosition(layer ? layer->mapFromItem(m_canvas, frame->topLeft()) : frame->topLeft());
    tool->setSize(frame->size());
    if (tool->mirrored() != piece.instance.placement.flipped)
        tool->setMirrored(piece.instance.placement.flipped);
}

std::optional<QRectF> StageLayerView::pieceFrame(const QUuid& id, std::optional<double> x) const
{
    const Piece* p = piece(id);
    if (!p)
        return std::nullopt;
    if (!x && p->life)
        x = p->life->currentMoment().x;
    return m_geometry.pieceFrame(p->instance, p->package, ObjectArt::aspectRatio(p->package), x, 0.5);
}

QPointF StageLayerView::placementPoint(const QUuid& id, double x) const
{
    const auto frame = pieceFrame(id, x);
    if (!frame)
        return {};
    return {frame->left(), canvasHeight() - frame->bottom()};
}

void StageLayerView::layoutPieces()
{
    for (const QUuid& id : m_order) {
        Piece& p = m_pieces.at(id);
        if (Figure* f = p.figure) {
            const auto frame = pieceFrame(id);
            if (!frame)
                continue;
            // A figure whose size, facing and stage are as it was last laid out draws the same: a
            // change elsewhere on the shelf (another pet arriving somewhere) leaves it alone.
            const Piece::Layout layout{frame->size(), p.instance.placement.flipped, m_geometry};
            if (p.laidOut != layout) {
                p.laidOut = layout;
                f->resize(frame->size());
                f->flipped = p.instance.placement.flipped;
                QPointer<StageLayerView> self(this);
                f->placement = [self, id](double x) { return self ? self->placementPoint(id, x) : QPointF(); };
                f->render();
            }
        }
        layoutTool(p);
        updateElement(p);
        if (m_drives && updateLedgeUnits)
            updateLedgeUnits(*this, id);
    }
    m_services.lives->refreshVisibility();
    coverFigureFrames(nullptr);
}

void StageLayerView::carryChanged()
{
    const auto& carry = m_services.interaction->carry();
    for (auto& [id, piece] : m_pieces) {
        // Every tool, so that a dropped one returns to the ledge.
        layoutTool(piece);
        Figure* f = piece.figure;
        if (!f)
            continue;
        const std::optional<double> wanted = carry && carry->id == id ? std::optional(carry->x) : std::nullopt;
        if (wanted != f->carried) {
            f->carried = wanted;
            f->render();
        }
    }
}

// ---- bubbles ----

void StageLayerView::syncBubbles()
{
    std::vector<const TarvelKit::Bubble*> wanted;
    const auto& visible = m_services.bubbles->visible();
    for (const QUuid& id : m_order) {
        const TarvelKit::Bubble* said = nullptr;
        const TarvelKit::Bubble* status = nullptr;
        for (const auto& b : visible) {
            if (b.owner != id)
                continue;
            if (b.kind == BubbleKind::status) {
                if (!status)
                    status = &b;
            } else if (!said) {
                said = &b;
            }
        }
        for (const auto* b : {said, status})
            if (b)
                wanted.push_back(b);
    }
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](const auto* b) { return b->id() == it->first; });
        if (keep) {
            ++it;
            continue;
        }
        // A button press may have led here from inside the view's own event handler.
        it->second->setVisible(false);
        it->second->deleteLater();
        it = m_bubbles.erase(it);
    }
    for (const auto* b : wanted) {
        if (m_bubbles.count(b->id()))
            continue;
        auto* view = new BubbleItem(*b, m_services.bubbles, m_canvas);
        // Each new bubble goes on top of those already shown.
        view->setZ(1e6 + double(++m_bubblesMade));
        m_bubbles.emplace(b->id(), view);
    }
    layoutBubbles(false);
    if (!m_bubbles.empty() && !m_bubbleTimer.isActive())
        m_bubbleTimer.start();
    else if (m_bubbles.empty())
        m_bubbleTimer.stop();
}

void StageLayerView::layoutBubbles(bool animated)
{
    const double W = m_geometry.dock.width() + 2 * m_geometry.margin;
    const auto& visible = m_services.bubbles->visible();
    for (auto& [bubbleID, view] : m_bubbles) {
        const auto b = std::find_if(visible.begin(), visible.end(), [&](const auto& v) { return v.id() == bubbleID; });
        if (b == visible.end())
            continue;
        const Piece* p = piece(b->owner);
        if (!p || !p->life)
            continue;
        const Life::Moment m = p->life->currentMoment();
        const auto frame = pieceFrame(b->owner, m.x);
        if (!frame)
            continue;
        const QSizeF size = view->idealSize();
        double left, bottom;
        if (b->kind == BubbleKind::status) {
            left = frame->right() + 4;
            bottom = frame->bottom();
        } else {
            double ax = 0.5, ay = 0;
            if (const auto s = ObjectArt::silhouette(p->package, m.frame)) {
                const auto head = s->head();
                if (p->package.manifest.hasTag(QStringLiteral("pet")) && head) {
                    ax = head->x();
                    ay = head->y();
                } else if (const auto bounds = s->bounds()) {
                    ax = bounds->center().x();
                    ay = bounds->top();
                }
            }
            if (p->instance.placement.flipped != m.facingLeft)
                ax = 1 - ax;
            double x = frame->left() + frame->width() * ax;
            if (W > 120)
                x = std::clamp(x, 60.0, W - 60);
            left = x - size.width() * 0.5;
            bottom = frame->top() + frame->height() * ay - 4;
        }
        // The view is larger than the bubble by the room its shadow takes.
        const QPointF origin =
            QPointF(left, bottom - size.height()) - QPointF(BubbleItem::shadowMargin, BubbleItem::shadowMargin);
        // Compared with where the view is going, not where a move has it now.
        if (view->target == origin)
            continue;
        view->target = origin;
        if (view->move)
            view->move->stop();
        if (animated) {
            auto* move = new QPropertyAnimation(view, "position", view);
            move->setDuration(250);
            move->setEasingCurve(QEasingCurve::InOutQuad);
            move->setEndValue(origin);
            view->move = move;
            move->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            view->setPosition(origin);
        }
    }
}

std::vector<StageLayerView::BubbleFrame> StageLayerView::bubbleFrames() const
{
    std::vector<BubbleFrame> out;
    const QPointF offset = canvasOffset();
    for (const auto& [id, view] : m_bubbles)
        out.push_back({id, view->bubble().owner, int(view->bubble().kind),
                       view->bubbleFrame().translated(offset)});
    return out;
}

StageHitScene StageLayerView::hitScene(std::optional<int> window, bool measured) const
{
    StageHitScene scene;
    const QPointF offset = canvasOffset();
    const auto& carry = m_services.interaction->carry();
    for (const QUuid& id : m_order) {
        const Piece* p = piece(id);
        if (!p)
            continue;
        StageHitPiece hit =
            stageHitPiece(p->instance, p->package, p->life.data(), m_geometry, *m_services.interaction, window, measured);
        hit.frame.translate(offset);
        // A carried tool is drawn 6 points higher (figures are placed by their own layout).
        if (!p->figure && carry && carry->id == id)
            hit.frame.translate(0, -6);
        scene.pieces.push_back(std::move(hit));
    }
    // Alerts take clicks on their buttons; they are drawn above the pieces, back to front.
    for (const QUuid& id : m_order)
        for (const auto& [bubbleID, view] : m_bubbles)
            if (view->bubble().owner == id && view->bubble().kind == BubbleKind::alert && view->isVisible())
                scene.alerts.push_back({id, view->bubbleFrame().translated(offset)});
    return scene;
}

void StageLayerView::measure(StageHitScene& scene) const
{
    for (StageHitPiece& hit : scene.pieces)
        if (const Piece* p = piece(hit.id); p && !hit.silhouette)
            hit.silhouette = ObjectArt::silhouette(p->package, hit.shown);
}

void StageLayerView::updateElement(Piece& piece)
{
    QQmlEngine* engine = accessibilityEngine();
    if (!engine)
        return;
    const QUuid id = piece.instance.id();
    const bool placed = piece.element != nullptr;
    if (!piece.element) {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/Stage/PieceElement.qml")));
        auto* element = qobject_cast<QQuickItem*>(component.create());
        if (!element)
            return;
        QQmlEngine::setObjectOwnership(element, QQmlEngine::CppOwnership);
        element->setParentItem(m_canvas);
        connect(element, SIGNAL(pressed()), this, SLOT(accessibilityPressed()));
        piece.element = element;
    }
    piece.element->setProperty("label", piece.package.manifest.name.resolved(appLanguages()));
    piece.element->setProperty("pieceID", id.toString());
    const auto frame = pieceFrame(id);
    if (!frame || (piece.element->position() == frame->topLeft() && piece.element->size() == frame->size()))
        return;
    if (!placed) {
        placeElement(*piece.element, *frame);
        return;
    }
    // An element that moves (its pet arrived somewhere while the others walk) follows on the
    // figures' next frame: moved now, it would have the window draw a frame of its own.
    if (m_elementsDue)
        return;
    m_elementsDue = true;
    QPointer<StageLayerView> self(this);
    Figure::atNextGridLine(this, [self] {
        if (!self)
            return;
        self->m_elementsDue = false;
        for (const QUuid& id : self->m_order)
            if (const Piece* p = self->piece(id); p && p->element)
                if (const auto frame = self->pieceFrame(id))
                    placeElement(*p->element, *frame);
    });
}

void StageLayerView::placeElement(QQuickItem& element, const QRectF& frame)
{
    element.setPosition(frame.topLeft());
    element.setSize(frame.size());
}

void StageLayerView::accessibilityPressed()
{
    auto* element = qobject_cast<QQuickItem*>(sender());
    if (element)
        accessibilityPress(QUuid::fromString(element->property("pieceID").toString()));
}

void StageLayerView::accessibilityPress(const QUuid& id)
{
    if (onAccessibilityPress) {
        onAccessibilityPress(id);
        return;
    }
    const Piece* p = piece(id);
    if (p && p->life)
        performPrimaryAction(p->instance, p->package, *p->life);
}

void StageLayerView::openSettings()
{
    const auto id = m_services.interaction->settingsFor();
    if (!id || !piece(*id))
        return;
    m_services.interaction->setSettingsFor(std::nullopt);
    const auto frame = pieceFrame(*id);
    if (!frame || !window())
        return;
    // The piece's frame on the screen, for the panel to stand beside it.
    const QRectF inView = frame->translated(canvasOffset());
    const QPointF topLeft = mapToGlobal(inView.topLeft());
    const QRect onScreen = QRectF(topLeft, inView.size()).toAlignedRect();
    if (onOpenSettings)
        onOpenSettings(*id, onScreen);
    else
        openObjectPanel(*id, onScreen, *m_services.shelf);
}

#include "moc_StageLayerView.cpp"
