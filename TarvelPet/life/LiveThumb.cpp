/*
 * Shows one package as a figure that has a life of its own. A new folder and a package given to
 * the constructor both end in show(), which drops the old pair, measures the still, makes life and
 * view, places the view and starts the life if the item is already on screen. Later changes repeat
 * only a part of this: size and grounding run place(), an arriving still runs measure() and then
 * place(), and scene or visibility changes go through followScreen(). The view holds a pointer to
 * the life, so the life is made first and deleted last.
 */
#include "life/LiveThumb.h"

#include "life/FigureView.h"
#include "life/LifePreview.h"
#include "life/ObjectArt.h"

#include <QDir>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

using TarvelKit::ObjectPackage;

LiveThumb::LiveThumb(QQuickItem* parent) : QQuickItem(parent), m_ownServices(true)
{
    setAcceptedMouseButtons(Qt::NoButton);
    followArrivals();
}

LiveThumb::LiveThumb(const ObjectPackage& package, bool grounded, QQuickItem* parent, LifeEnvironment lifeServices,
                     FigureEnvironment figureServices)
    : QQuickItem(parent), m_lifeServices(std::move(lifeServices)), m_figureServices(std::move(figureServices)),
      m_grounded(grounded)
{
    setAcceptedMouseButtons(Qt::NoButton);
    followArrivals();
    show(package);
}

void LiveThumb::followArrivals()
{
    // The still arrives after the thumbnail is shown: its drawn part is fitted again then.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        // The added slash keeps a neighbouring folder out: with the root /a/cat, a file in /a/cat2
        // does not match. An empty root would leave a bare slash, which begins every absolute
        // path.
        if (!m_package || m_package->root().isEmpty()
            || !path.startsWith(QDir::cleanPath(m_package->root()) + u'/'))
            return;
        measure();
        place();
    });
}

LiveThumb::~LiveThumb() { drop(); }

QString LiveThumb::folder() const { return m_folder; }

void LiveThumb::setFolder(const QString& folder)
{
    if (folder == m_folder)
        return;
    std::optional<ObjectPackage> package;
    if (!folder.isEmpty()) {
        try {
            package = ObjectPackage::load(folder);
        } catch (const std::exception&) {
            // Not a readable piece: nothing is shown.
        }
    }
    // The name is taken even when loading failed, so setting the same folder again returns early
    // and does not read it anew.
    m_folder = folder;
    show(package);
    emit folderChanged();
}

void LiveThumb::setGrounded(bool grounded)
{
    if (grounded == m_grounded)
        return;
    m_grounded = grounded;
    place();
    emit groundedChanged();
}

bool LiveThumb::running() const { return m_life && m_life->running; }

void LiveThumb::drop()
{
    // The figure lets its life go before the life itself goes.
    delete m_figureView;
    m_figureView = nullptr;
    // Asked while m_life still exists; the signal goes out after the pointer is cleared, so a
    // listener that reads running gets false.
    const bool wasRunning = running();
    delete m_life;
    m_life = nullptr;
    if (wasRunning)
        emit runningChanged();
}

void LiveThumb::show(const std::optional<ObjectPackage>& package)
{
    // Another package is another view: its own new life.
    drop();
    m_package = package;
    // Runs without a package too, to put the drawn part and the aspect back to the whole square.
    measure();
    if (!m_package)
        return;
    m_life = LifePreview::make(*m_package, this, m_ownServices ? LifePreview::appServices() : m_lifeServices);
    m_figureView = new FigureView(*m_package, true, this, m_figureServices);
    m_figureView->setLife(m_life);
    place();
    // No scene change follows when the folder changes on screen, and a parent given to the
    // constructor is taken before this class's itemChange() can be reached, so the start has to
    // come from here.
    followScreen(window() != nullptr);
}

void LiveThumb::measure()
{
    m_drawn = QRectF(0, 0, 1, 1);
    m_aspect = 1;
    if (!m_package || !m_package->url(m_package->manifest.look.still))
        return;
    // Until the still has been decoded, the whole picture is fitted.
    if (const auto silhouette = ObjectArt::silhouette(*m_package, std::nullopt))
        if (const auto bounds = silhouette->bounds(); bounds && bounds->width() > 0 && bounds->height() > 0)
            m_drawn = *bounds;
    m_aspect = ObjectArt::aspectRatio(*m_package);
}

// Scales the whole picture so that its drawn part just fits, which can push the frame past the
// item's edges. Example: size 100 × 100, aspect 1, drawn (0.25, 0.5, 0.5, 0.25) gives g = min(200,
// 400) = 200. Grounded, the frame is (-50, -50, 200, 200) and the drawn part covers y 50 to 100;
// centred, the frame's top is -75 and the drawn part covers y 25 to 75.
QRectF LiveThumb::figureFrame(const QSizeF& size, double aspect, const QRectF& drawn, bool grounded)
{
    const double W = size.width(), H = size.height();
    // A zero, negative or non-finite aspect would spoil the divisions below, so it counts as a
    // square.
    const double a = aspect > 0 && std::isfinite(aspect) ? aspect : 1;
    const QRectF b = drawn.width() > 0 && drawn.height() > 0 ? drawn : QRectF(0, 0, 1, 1);
    const double g = std::max(0.0, std::min(W / (a * b.width()), H / b.height()));
    const double cx = W / 2 + a * g * (0.5 - b.center().x());
    const double cy = grounded ? H - g * (b.bottom() - 0.5) : H / 2 + g * (0.5 - b.center().y());
    return QRectF(cx - a * g / 2, cy - g / 2, a * g, g);
}

void LiveThumb::place()
{
    if (!m_figureView)
        return;
    const QRectF frame = figureFrame(size(), m_aspect, m_drawn, m_grounded);
    m_figureView->setPosition(frame.topLeft());
    m_figureView->setSize(frame.size());
}

void LiveThumb::appear()
{
    if (!m_life || m_life->running)
        return;
    m_life->running = true;
    // Live when a figure is visible and motion is not paused; changed between a sync and a replan,
    // with the hidden time not counted.
    m_life->powerChanged();
    emit runningChanged();
}

void LiveThumb::disappear()
{
    if (!m_life || !m_life->running)
        return;
    m_life->running = false;
    // A live life is brought to the moment shown and held still.
    m_life->powerChanged();
    emit runningChanged();
}

void LiveThumb::followScreen(bool inWindow)
{
    if (inWindow && isVisible())
        appear();
    else
        disappear();
}

void LiveThumb::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    place();
}

void LiveThumb::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // During a scene change the window to go by is the one handed in, null when the item leaves
    // its scene.
    if (change == ItemSceneChange)
        followScreen(value.window != nullptr);
    else if (change == ItemVisibleHasChanged)
        followScreen(window() != nullptr);
}

#include "moc_LiveThumb.cpp"
