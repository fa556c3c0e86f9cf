/*
 * Plays a sprite-sheet clip as a Qt Quick item, waking only when a frame is due to change. Setting
 * a source, size or display option marks the layout stale and asks for a polish; the layout then
 * fetches the sheet, computes frames and animation, and ends in a tick. A tick reads the frame
 * from the clock and schedules the next one, through a ticker shared by all loops, or sleeps. Off
 * screen, a loop is parked until its window draws with the loop visible again. Painting just shows
 * the current frame's part of the sheet.
 */
#include "pets/ClipLoopItem.h"

#include "life/FigureTextures.h"
#include "life/Life.h"
#include "life/ObjectArt.h"
#include "platform/AccessibilityDisplay.h"

#include <QFileInfo>
#include <QHash>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Wake-ups never come closer together than a frame of the display, whatever a package's fps.
constexpr double shortestWake = 1.0 / 60;

double now()
{
    return ClipLoopItem::timeSource()();
}

// Loops start on a shared quarter-second grid, so that loops of one frame rate change frames
// together and the window draws once for all of them; until then the first frame shows.
constexpr double startGrid = 0.25;

// At 10.1 the start is 10.25. The small subtraction keeps a time that rounding put a hair above a
// grid point from being pushed a whole step on.
double nextStart()
{
    return std::ceil(now() / startGrid - 1e-9) * startGrid;
}

// One single-shot timer for every loop on screen, armed for the earliest next frame change; and,
// per window, a watch on its drawn frames while some of its loops sleep off screen.
class ClipLoopTicker : public QObject {
public:
    static ClipLoopTicker& shared()
    {
        static auto* ticker = new ClipLoopTicker; // lives with the process, like the loops' windows
        return *ticker;
    }

    // Unparking first keeps an item out of both maps at once: it either waits for a time or for
    // its window to draw.
    void wake(ClipLoopItem* item, double at)
    {
        unpark(item);
        m_due[item] = at;
        arm();
    }
    void park(ClipLoopItem* item)
    {
        cancel(item);
        QQuickWindow* window = item->window();
        if (!window)
            return;
        m_parked[item] = window;
        // One connection serves all the parked loops of a window.
        if (!m_watches.count(window))
            m_watches[window] = connect(window, &QQuickWindow::frameSwapped, this, [this, window] { recheck(window); });
    }
    // The maps hold raw pointers, so this has to run before an item is destroyed.
    void forget(ClipLoopItem* item)
    {
        cancel(item);
        unpark(item);
    }
    int due() const { return int(m_due.size()); }

private:
    ClipLoopTicker()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClipLoopTicker::fire);
    }
    void cancel(ClipLoopItem* item)
    {
        if (m_due.erase(item) > 0)
            arm();
    }
    void unpark(ClipLoopItem* item)
    {
        const auto found = m_parked.find(item);
        if (found == m_parked.end())
            return;
        QQuickWindow* window = found->second;
        m_parked.erase(found);
        // The watch ends with the window's last parked loop; while another is still parked there,
        // it stays.
        for (const auto& [other, itsWindow] : m_parked)
            if (itsWindow == window)
                return;
        disconnect(m_watches[window]);
        m_watches.erase(window);
    }
    void arm()
    {
        if (m_due.empty()) {
            m_timer.stop();
            return;
        }
        double first = INFINITY;
        for (const auto& [item, at] : m_due)
            first = std::min(first, at);
        // Rounded up to whole milliseconds so the timer does not aim before the change: 12.3 ms
        // becomes 13. The wait is capped at an hour, and a timer that fires with nothing due is
        // simply armed again.
        m_timer.start(int(std::clamp(std::ceil((first - now()) * 1000), 0.0, 3.6e6)));
    }
    void fire()
    {
        const double t = now();
        // Due items are taken out before any is ticked, because a tick adds to and removes from
        // `m_due`. The guarded pointers cover an item deleted by a handler of an earlier item's
        // signals.
        std::vector<QPointer<ClipLoopItem>> due;
        for (auto it = m_due.begin(); it != m_due.end();) {
            // Changes within half a millisecond count as due now, which saves a second wake-up for
            // them.
            if (it->second <= t + 0.0005) {
                due.emplace_back(it->first);
                it = m_due.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& item : due)
            if (item)
                item->tick(); // asks for its next wake-up or sleeps
        arm();
    }
    // A window drew: its sleeping loops that are back on screen play on.
    void recheck(QQuickWindow* window)
    {
        // Collected first, since ticking an item unparks it and would change the map under the
        // loop.
        std::vector<QPointer<ClipLoopItem>> back;
        for (const auto& [item, itsWindow] : m_parked)
            if (itsWindow == window && item->onScreen())
                back.emplace_back(item);
        for (const auto& item : back)
            if (item)
                item->tick();
    }

    std::map<ClipLoopItem*, double> m_due;
    std::map<ClipLoopItem*, QQuickWindow*> m_parked;
    std::map<QQuickWindow*, QMetaObject::Connection> m_watches;
    QTimer m_timer;
};

// The sheet's texture stays alive with the node.
class ClipLoopNode : public QSGNode {
public:
    QSGImageNode* image = nullptr;
    std::shared_ptr<QSGTexture> texture;
};

// Packages read by folder, again only when the manifest changed.
std::optional<TarvelKit::ObjectPackage> packageAt(const QString& root)
{
    // A failed load is kept as an empty package, so a folder that cannot be read is not tried
    // again until its manifest's time changes.
    struct Kept {
        QDateTime modified;
        std::optional<TarvelKit::ObjectPackage> package;
    };
    static QHash<QString, Kept> kept;
    const QDateTime modified = QFileInfo(root + u'/' + TarvelKit::ObjectPackage::manifestFile).lastModified();
    const auto found = kept.constFind(root);
    if (found != kept.constEnd() && found->modified == modified)
        return found->package;
    std::optional<TarvelKit::ObjectPackage> package;
    try {
        package = TarvelKit::ObjectPackage::load(root);
    } catch (...) {
        // A package that does not load shows nothing.
    }
    // The whole store is dropped once it holds more than 64 folders; later requests load their
    // packages again.
    if (kept.size() > 64)
        kept.clear();
    kept.insert(root, {modified, package});
    return package;
}

} // namespace

// Returns a reference, so the clock can be replaced for all loops together. Starts, frame choice
// and wake-ups read this same clock and have to agree.
std::function<double()>& ClipLoopItem::timeSource()
{
    static std::function<double()> source = [] { return steadyMediaTime(); };
    return source;
}

ClipLoopItem::ClipLoopItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setDisplay(&AccessibilityDisplay::shared());
}

ClipLoopItem::~ClipLoopItem()
{
    ClipLoopTicker::shared().forget(this);
}

// Without a display the loop animates as if reduced motion were off. A change of options goes
// through a new layout because that is where the animation is made or left out.
void ClipLoopItem::setDisplay(AccessibilityDisplay* display)
{
    disconnect(m_displayWatch);
    m_display = display;
    if (display)
        m_displayWatch = connect(display, &AccessibilityDisplay::displayOptionsChanged, this, [this] {
            m_needsLayout = true;
            polish();
        });
    m_needsLayout = true;
    polish();
}

void ClipLoopItem::setPackageRoot(const QString& root)
{
    if (m_root == root)
        return;
    m_root = root;
    emit sourceChanged();
    loadFromRoot();
}

void ClipLoopItem::setClipName(const QString& clip)
{
    if (m_clip == clip)
        return;
    m_clip = clip;
    emit sourceChanged();
    loadFromRoot();
}

// Root and clip name can be set in either order; nothing loads until both are there. A package
// that fails to load leaves the current one in place.
void ClipLoopItem::loadFromRoot()
{
    if (m_root.isEmpty() || m_clip.isEmpty())
        return;
    if (const auto package = packageAt(m_root))
        show(*package, m_clip);
}

void ClipLoopItem::show(const TarvelKit::ObjectPackage& package, const QString& clip)
{
    const auto found = package.manifest.look.clips.find(clip);
    const QString sheet = found != package.manifest.look.clips.end() ? found->second.sheet : QString();
    const QString key = package.root() + u'#' + clip + u'#' + sheet;
    if (m_shown == key)
        return;
    // Recorded before the signal below, so a handler that shows the same clip again returns early.
    // The key also identifies the sheet request in the layout.
    m_shown = key;
    m_package = package;
    if (m_clip != clip) {
        m_clip = clip;
        emit sourceChanged();
    }
    m_start = nextStart();
    m_needsLayout = true;
    polish();
}

void ClipLoopItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the loop running as it is; a new size needs new target rectangles and
    // starts the loop again on the grid.
    if (newGeometry.size() != oldGeometry.size() && m_package) {
        m_start = nextStart();
        m_needsLayout = true;
        polish();
    }
}

void ClipLoopItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && !value.window)
        ClipLoopTicker::shared().forget(this);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
        // A pending layout ends in a tick, which schedules by itself. Otherwise the schedule alone
        // decides again whether to wake or park.
        if (m_needsLayout)
            polish();
        else
            schedule();
    }
}

void ClipLoopItem::updatePolish()
{
    if (m_needsLayout)
        layoutClip();
}

// Each early return before the frames are replaced leaves the previous sheet, frames and animation
// in use, so a switch of clip does not blank the item while the new sheet is being decoded.
void ClipLoopItem::layoutClip()
{
    m_needsLayout = false;
    if (!m_package)
        return;
    const auto found = m_package->manifest.look.clips.find(m_clip);
    if (found == m_package->manifest.look.clips.end())
        return; // what was shown stays
    const TarvelKit::Clip& clip = found->second;
    if (clip.frames.empty())
        return;
    const auto path = ObjectArt::fileURL(*m_package, clip.sheet);
    if (!path)
        return;
    const ObjectArt::Sheet kept = ObjectArt::keptSheet(*path);
    const QImage& sheet = kept.image;
    // The sheet is decoded on the sheet worker, once, at the size the loop is drawn; the loop is
    // laid out when it is there. One that cannot be decoded leaves what was shown.
    const std::optional<QSizeF> drawn =
        width() > 0 && height() > 0 ? std::optional<QSizeF>(size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0))
                                    : std::nullopt;
    // Asking once per shown key matters: the callback requests another layout, and a sheet that
    // cannot be decoded would otherwise be requested over and over.
    if (ObjectArt::needsSheet(*m_package, m_clip, drawn) && m_sheetAskedFor != m_shown) {
        m_sheetAskedFor = m_shown;
        QPointer<ClipLoopItem> self(this);
        const std::optional<QString> asked = m_shown;
        ObjectArt::prepareSheets(
            *m_package, {m_clip},
            [self, asked] {
                // Queued, so the item's fields are touched on its own thread and not inside the
                // callback.
                QMetaObject::invokeMethod(
                    self, [self, asked] {
                        // By now the item may be gone or may show another clip; an answer to an
                        // old request is dropped.
                        if (!self || self->m_shown != asked)
                            return;
                        self->m_needsLayout = true;
                        self->polish();
                    },
                    Qt::QueuedConnection);
            },
            drawn);
    }
    if (sheet.isNull())
        return;
    if (width() <= 0 || height() <= 0)
        return; // drawn once the item has a size
    m_sheet = sheet;
    // The frames are measured in the stored sheet; the sheet is kept perhaps reduced.
    m_frames = ClipLoopFrames::drawnFrames(clip, size(), kept.stored);
    for (ClipLoopFrames::Frame& frame : m_frames)
        frame.source = kept.scaled(frame.source);
    const bool still = m_display && m_display->reduceMotion();
    // With reduced motion the animation stays empty, so the tick shows frame 0 and the schedule
    // takes the item off the ticker.
    m_animation.reset();
    if (!still)
        m_animation = ClipLoopFrames::loopAnimation(qint64(m_frames.size()), clip.fps, clip.span.kind(), m_start);
    // No tick sets -2, so the next `setFrame` sees a change and repaints even when the index is
    // the same but the sheet or size is new.
    m_frame = -2; // drawn afresh below
    tick();
}

void ClipLoopItem::setFrame(int frame)
{
    if (m_frame == frame)
        return;
    m_frame = frame;
    update();
    emit frameChanged();
}

void ClipLoopItem::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void ClipLoopItem::tick()
{
    if (m_frames.empty()) {
        setFrame(-1);
        schedule();
        return;
    }
    int frame = 0;
    // Frame 0 stands in when the animation has no value, and the clamp keeps the index inside
    // `m_frames`.
    if (m_animation)
        frame = std::clamp(m_animation->value(now()).value_or(0), 0, int(m_frames.size()) - 1);
    setFrame(frame);
    schedule();
}

// Ends in one of three states: forgotten when there is nothing to animate or no further change,
// parked when off screen, or due at a time. Only the last counts as running.
void ClipLoopItem::schedule()
{
    if (!m_animation || m_frames.size() < 2) {
        ClipLoopTicker::shared().forget(this);
        setRunning(false);
        return;
    }
    if (!onScreen()) {
        ClipLoopTicker::shared().park(this);
        setRunning(false);
        return;
    }
    const double t = now();
    const auto next = m_animation->nextJump(t);
    if (!next) {
        ClipLoopTicker::shared().forget(this);
        setRunning(false);
        return;
    }
    // Since each tick reads the frame from the clock, the minimum gap skips frames without slowing
    // the clip: at 240 frames a second, about every fourth is shown.
    ClipLoopTicker::shared().wake(this, std::max(*next, t + shortestWake));
    setRunning(true);
}

bool ClipLoopItem::onScreen() const
{
    QQuickWindow* w = window();
    if (!w || !w->isExposed() || !isVisible() || width() <= 0 || height() <= 0)
        return false;
    QRectF seen = mapRectToScene(boundingRect()).intersected(QRectF(0, 0, w->width(), w->height()));
    // An item inside the window can still be hidden by a clipping ancestor, such as a scrolled
    // list, so the visible part is cut by each one in turn.
    for (const QQuickItem* up = parentItem(); up && !seen.isEmpty(); up = up->parentItem())
        if (up->clip())
            seen = seen.intersected(up->mapRectToScene(up->boundingRect()));
    return !seen.isEmpty();
}

QSGNode* ClipLoopItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<ClipLoopNode*>(old);
    FigureTextures* cache = FigureTextures::of(window());
    // Returning null after deleting the node tells the scene graph that the item draws nothing.
    if (m_frame < 0 || m_frame >= int(m_frames.size()) || m_sheet.isNull() || !cache) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new ClipLoopNode;
        node->image = window()->createImageNode();
        // The shared pointer in the node holds the texture, which other users of the cache may
        // share, so the image node must not delete it.
        node->image->setOwnsTexture(false);
        node->image->setFiltering(QSGTexture::Linear);
        node->appendChildNode(node->image);
    }
    // Set again on every update, as a new layout may have brought another sheet.
    node->texture = cache->texture(m_sheet);
    node->image->setTexture(node->texture.get());
    const ClipLoopFrames::Frame& frame = m_frames[size_t(m_frame)];
    node->image->setSourceRect(frame.source);
    node->image->setRect(frame.target);
    return node;
}

#include "moc_ClipLoopItem.cpp"
