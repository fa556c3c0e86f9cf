/*
 * Hosts one Figure and turns events around it into three steps: bind ties the figure to the life,
 * refresh tests visibility again, and followScheme passes on dark or light. Window, parent and
 * geometry changes reach them through itemChange, geometryChange and the connections
 * watchAncestors holds. The figure may be absent until a package loads, so the life, mirroring and
 * host motion are kept in the view and handed over by makeFigure.
 */
#include "life/FigureView.h"

#include "ui/DS.h"

#include <QQuickWindow>

using TarvelKit::ObjectPackage;

FigureView::FigureView(QQuickItem* parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    DS::whenEitherTurns(this, [this] { followScheme(); });
}

FigureView::FigureView(const ObjectPackage& package, bool hostMotion, QQuickItem* parent, FigureEnvironment services)
    : QQuickItem(parent), m_services(std::move(services)), m_hostMotion(hostMotion)
{
    setAcceptedMouseButtons(Qt::NoButton);
    DS::whenEitherTurns(this, [this] { followScheme(); });
    makeFigure(package);
}

FigureView::~FigureView()
{
    if (m_figure)
        m_figure->setLife(nullptr);
}

void FigureView::makeFigure(const ObjectPackage& package)
{
    m_figure = new Figure(package, m_hostMotion, this, m_services);
    // The test may be asked after the view is gone; the guarded pointer then answers false.
    QPointer<FigureView> self(this);
    m_figure->visibleTest = [self] { return self && self->isShown(); };
    // State set before the figure existed goes in first; bind comes last, so the life meets a
    // figure already sized and coloured.
    m_figure->flipped = m_mirrored;
    m_figure->setDark(DS::around(this).dark());
    m_figure->resize(size());
    bind();
}

QString FigureView::packageFolder() const { return m_figure ? m_figure->package().root() : QString(); }

void FigureView::setPackageFolder(const QString& folder)
{
    // A folder that failed is not remembered, so setting it again tries the load again.
    if (folder == packageFolder())
        return;
    try {
        setPackage(ObjectPackage::load(folder));
    } catch (const std::exception&) {
        // A folder that does not hold a readable piece shows nothing.
        if (m_figure) {
            // Detached before it is deleted; the null pointer then makes the next setPackage build
            // a new figure.
            m_figure->setLife(nullptr);
            delete m_figure;
            m_figure = nullptr;
        }
    }
    // Sent after a failed load too, since packageFolder then reads empty.
    emit packageChanged();
}

void FigureView::setPackage(const ObjectPackage& package)
{
    if (!m_figure)
        makeFigure(package);
    else
        m_figure->setTemplate(package);
}

void FigureView::setLife(Life* life)
{
    if (life == m_life.data())
        return;
    m_life = life;
    bind();
    emit lifeChanged();
}

void FigureView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    if (m_figure && m_figure->flipped != mirrored) {
        m_figure->flipped = mirrored;
        m_figure->render();
    }
    emit mirroredChanged();
}

void FigureView::setHostMotion(bool on)
{
    // The value goes into the figure's constructor, so set it before the package; later calls are
    // ignored without a signal.
    if (m_figure || on == m_hostMotion)
        return;
    m_hostMotion = on;
    emit hostMotionChanged();
}

bool FigureView::isShownOnScreen(const QQuickItem& item)
{
    const QQuickWindow* w = item.window();
    if (!w || !w->isVisible() || w->visibility() == QWindow::Minimized || w->visibility() == QWindow::Hidden ||
        w->opacity() <= 0.01 || !item.isVisible() || item.width() <= 0 || item.height() <= 0)
        return false;
    // What is left of the item inside every clipping ancestor and the window.
    QRectF shown = item.mapRectToScene(item.boundingRect());
    // For a view 100 high at y 250 under a clipping parent spanning 0 to 200, nothing is left and
    // it counts as hidden; at y 150 the strip from 150 to 200 remains and it counts as shown.
    for (const QQuickItem* a = item.parentItem(); a; a = a->parentItem())
        if (a->clip())
            shown &= a->mapRectToScene(a->boundingRect());
    shown &= QRectF(QPointF(0, 0), w->size());
    return !shown.isEmpty();
}

void FigureView::bind()
{
    if (!m_figure)
        return;
    // Bound only while in a window: a view taken out lets its life stop running live.
    m_figure->setLife(window() ? m_life.data() : nullptr);
    refresh();
}

void FigureView::refresh()
{
    // A life is told every time and judges for itself. Without one the view sets the renderer's
    // flag, restarting motion only when the answer flips.
    if (m_life)
        m_life->refreshLive();
    else if (m_figure && m_figure->renderer().displayVisible != isShown()) {
        m_figure->renderer().displayVisible = isShown();
        m_figure->restartMotion();
    }
}

void FigureView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_figure)
        m_figure->resize(newGeometry.size());
    // Growing from zero width to a real size can flip the answer, as can a move; when it agrees
    // with the flag, nothing is asked of the life.
    if (m_figure && m_figure->renderer().displayVisible != isShown())
        refresh();
}

void FigureView::watchAncestors()
{
    // Old connections go first, or a former parent would still call refresh and a kept one would
    // call it twice.
    for (const auto& c : m_watchers)
        disconnect(c);
    m_watchers.clear();
    if (QQuickWindow* w = window()) {
        m_watchers.push_back(connect(w, &QWindow::visibilityChanged, this, &FigureView::refresh));
        m_watchers.push_back(connect(w, &QWindow::opacityChanged, this, &FigureView::refresh));
        m_watchers.push_back(connect(w, &QWindow::activeChanged, this, &FigureView::refresh));
    }
    // Scrolling moves an ancestor: each move may take the view out of sight or back.
    for (QQuickItem* a = parentItem(); a; a = a->parentItem()) {
        m_watchers.push_back(connect(a, &QQuickItem::xChanged, this, &FigureView::refresh));
        m_watchers.push_back(connect(a, &QQuickItem::yChanged, this, &FigureView::refresh));
        m_watchers.push_back(connect(a, &QQuickItem::visibleChanged, this, &FigureView::refresh));
    }
}

void FigureView::followScheme()
{
    if (m_figure)
        m_figure->setDark(DS::around(this).dark());
}

void FigureView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemParentHasChanged) {
        followScheme();
        watchAncestors();
        bind();
    } else if (change == ItemVisibleHasChanged) {
        // Window and parents are the same here, so the connections and the binding stand.
        refresh();
    }
}

#include "moc_FigureView.cpp"
