#include "life/Figure.h"

#include "life/FigureEffects.h"
#include "life/FigureTextures.h"
#include "life/ObjectArt.h"
#include "life/ToolStill.h"
#include "platform/AccessibilityDisplay.h"
#include "world/PowerGuard.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <QTransform>

#include <algorithm>
#include <set>
#include <cmath>
#include <type_traits>

using namespace FigurePlan;
using TarvelKit::Motion;

namespace {

bool hasMotion(const TarvelKit::ObjectPackage& p, const Motion& m)
{
    const auto& motion = p.manifest.look.motion;
    return std::find(motion.begin(), motion.end(), m) != motion.end();
}

// The root is a transform node (always the identity) rather than a plain node: the software
// renderer updates a changed transform node from the state it recorded for its parent, and it
// records none for plain nodes. Under a plain root every change of the host transform (each
// breath, bounce or re-render) would place the drawing at the window's origin instead of at the
// figure's place.
class FigureRootNode : public QSGTransformNode {
public:
    QSGTransformNode* host = new QSGTransformNode;
    QSGImageNode* picture = nullptr;
    QSGImageNode* moon = nullptr;
    std::shared_ptr<QSGTexture> pictureTexture, moonTexture;
    // The display frame the picture shows, shared with every figure that shows the same.
    std::shared_ptr<const void> pictureFrame;
    FigureRootNode() { appendChildNode(host); }
};

// A frame ready to be copied to the screen and where it goes in the figure (item coordinates).
struct ScreenFrame {
    QImage image;
    std::shared_ptr<QSGTexture> texture;
    std::shared_ptr<const void> hold;
    QRectF rect;
};

// The frame `source` of `sheet` as it shows through `transform` (item coordinates, y down) in
// `target`, resampled once to its size on the screen with its edges on whole device pixels of the
// item (the figure stands on whole pixels), when the transform only moves, mirrors or stretches
// it along its edges and the frame lies on whole pixels of the sheet. None otherwise, or when
// nothing of it shows. A frame larger than a figure ever needs (a thin picture stretched to a
// piece's height) is made only where it can show, `visible` (item coordinates) grown by a margin;
// `clipped` tells whether it was.
std::optional<ScreenFrame> screenFrame(const QImage& sheet, const QRectF& source, const QRectF& target,
                                       const QTransform& transform, double ratio, const QRectF& visible,
                                       FigureTextures& cache, bool& clipped)
{
    clipped = false;
    if (transform.type() > QTransform::TxScale || !(ratio > 0))
        return std::nullopt;
    const QRect whole(int(std::lround(source.x())), int(std::lround(source.y())), int(std::lround(source.width())),
                      int(std::lround(source.height())));
    if (whole.isEmpty() || QLineF(whole.topLeft(), source.topLeft()).length() > 1e-6 ||
        QLineF(QPointF(whole.width(), whole.height()), QPointF(source.width(), source.height())).length() > 1e-6)
        return std::nullopt;
    const QRectF placed = transform.mapRect(target);
    // Device pixels, kept well inside an int whatever size the piece asks for.
    static constexpr double far = 1 << 29;
    const auto device = [ratio](double v) { return int(std::lround(std::clamp(v * ratio, -far, far))); };
    const int left = device(placed.left()), top = device(placed.top());
    const QSize size(std::max(device(placed.right()) - left, 1), std::max(device(placed.bottom()) - top, 1));
    QRect shown;
    if (size.width() > FigureTextures::maxFrameSide / 2 || size.height() > FigureTextures::maxFrameSide / 2) {
        const int margin = 256;
        const QRect reach = QRect(QPoint(device(visible.left()), device(visible.top())),
                                  QPoint(device(visible.right()) - 1, device(visible.bottom()) - 1))
                                .adjusted(-margin, -margin, margin, margin)
                                .translated(-left, -top);
        shown = reach.intersected(QRect(QPoint(0, 0), size));
        if (shown.isEmpty())
            return std::nullopt;
        clipped = shown != QRect(QPoint(0, 0), size);
    }
    const FigureTextures::DisplayFrame frame =
        cache.displayFrame(sheet, whole, size, transform.m11() < 0, transform.m22() < 0, shown);
    if (frame.image.isNull())
        return std::nullopt;
    return ScreenFrame{frame.image, frame.texture, frame.hold, QRectF((left + frame.offset.x()) / ratio, (top + frame.offset.y()) / ratio,
                                           frame.image.width() / ratio, frame.image.height() / ratio)};
}

} // namespace

// Figures on the app's media clock draw on shared grids (all breathing cats on the same 10 Hz one):
// one timer wakes every figure due at the same moment, so eight figures cost one timer event per
// frame rather than eight.
class FigureTicker : public QObject {
public:
    static FigureTicker& shared()
    {
        static FigureTicker* ticker = new FigureTicker; // lives with the process, like the figures' thread
        return *ticker;
    }
    void wake(Figure* figure, double at)
    {
        const auto it = find(figure);
        if (it != m_due.end())
            it->at = at;
        else
            m_due.push_back({figure, at});
        if (!m_firing) // the figures woken by fire() are armed for once, when they are all done
            arm();
    }
    // Runs `job` on the next line of the glide's grid, before the figures due there tick, unless
    // `context` is gone by then.
    void atNextLine(QObject* context, std::function<void()> job)
    {
        const double t = steadyMediaTime();
        m_jobs.push_back({context, std::move(job)});
        m_jobsAt = std::min(m_jobsAt, (std::floor(t * Figure::glideGrid + 1e-9) + 1) / Figure::glideGrid);
        if (!m_firing)
            arm();
    }
    void cancel(Figure* figure)
    {
        const auto it = find(figure);
        if (it == m_due.end())
            return;
        m_due.erase(it);
        arm();
    }

private:
    // A few dozen figures at most: a flat list, without an allocation per wake.
    struct Due {
        Figure* figure = nullptr;
        double at = 0;
    };

    FigureTicker()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &FigureTicker::fire);
    }
    std::vector<Due>::iterator find(Figure* figure)
    {
        return std::find_if(m_due.begin(), m_due.end(), [figure](const Due& d) { return d.figure == figure; });
    }
    void arm()
    {
        if (m_due.empty() && m_jobs.empty()) {
            m_timer.stop();
            m_armedFor = INFINITY;
            return;
        }
        double first = m_jobsAt;
        for (const Due& d : m_due)
            first = std::min(first, d.at);
        // Figures on a shared grid ask again and again for the same line: the timer armed for it
        // stays as it is (restarting it takes it out of the event loop's list and puts it back).
        if (first == m_armedFor && m_timer.isActive())
            return;
        const int ms = int(std::clamp(std::ceil((first - steadyMediaTime()) * 1000), 0.0, 3.6e6));
        m_armedFor = first;
        m_timer.start(ms);
    }
    void fire()
    {
        const double now = steadyMediaTime();
        m_armedFor = INFINITY;
        if (m_jobsAt <= now + 0.0005) {
            auto jobs = std::move(m_jobs);
            m_jobs.clear();
            m_jobsAt = INFINITY;
            for (auto& [context, job] : jobs)
                if (context)
                    job();
        }
        m_fired.clear();
        std::erase_if(m_due, [&](const Due& d) {
            if (d.at > now + 0.0005)
                return false;
            m_fired.push_back(d.figure);
            return true;
        });
        m_firing = true;
        m_pass = ++m_passes;
        m_passTime = now;
        for (Figure* figure : m_fired)
            if (m_alive.contains(figure))
                figure->tick(); // schedules its next wake
        m_pass = 0;
        m_firing = false;
        arm();
    }

public:
    quint64 pass() const { return m_pass; }
    // The moment of the round going on: the figures due together draw that same moment, however
    // long the ones before took, so that they stay on one grid.
    std::optional<double> passTime() const { return m_pass ? std::optional<double>(m_passTime) : std::nullopt; }
    // A figure that ends during another's tick is not ticked: figures tell the ticker that they
    // live rather than each being watched through a guarded pointer on every frame.
    void born(Figure* figure) { m_alive.insert(figure); }
    void died(Figure* figure)
    {
        m_alive.erase(figure);
        cancel(figure);
    }

private:
    std::vector<Due> m_due;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_jobs;
    double m_jobsAt = INFINITY;
    std::set<Figure*> m_alive;
    std::vector<Figure*> m_fired;
    double m_armedFor = INFINITY;
    quint64 m_pass = 0, m_passes = 0;
    double m_passTime = 0;
    bool m_firing = false;
    QTimer m_timer;
};

Figure::Figure(TarvelKit::ObjectPackage package, bool hostMotion, QQuickItem* parent, FigureEnvironment services)
    : QQuickItem(parent), m_package(std::move(package)), m_hostMotion(hostMotion), m_services(std::move(services))
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    m_phase = m_services.phase ? *m_services.phase : QRandomGenerator::global()->bounded(10.0);
    if (m_services.sharedServices) {
        if (!m_services.powerGuard)
            m_services.powerGuard = &PowerGuard::shared();
        if (!m_services.display)
            m_services.display = &AccessibilityDisplay::shared();
    }
    FigureTicker::shared().born(this);
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, [this] { tick(); });
    // Each change of the power pause or of the display options restarts the motion.
    if (m_services.powerGuard)
        m_powerWatcher = connect(m_services.powerGuard, &PowerGuard::weatherPausedChanged, this, [this] { restartMotion(); });
    if (m_services.display)
        m_displayWatcher =
            connect(m_services.display, &AccessibilityDisplay::displayOptionsChanged, this, [this] { restartMotion(); });
    if (m_services.powerGuard)
        restartMotion();
    // A still or pose decoded meanwhile on its worker: drawn as soon as it is there. The headers
    // that choose the dark still are read on a worker too: the still shown stays until the dark
    // one, once chosen, has been decoded.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        const QString root = m_package.root();
        if (root.isEmpty() || !path.startsWith(QDir::cleanPath(root) + u'/'))
            return;
        if (m_dark && m_darkStill) {
            const std::optional<QString> chosen = ToolStill::shown(m_package, true);
            if (chosen != *m_darkStill && (!chosen || !ObjectArt::image(*chosen, drawnBox()).isNull()))
                m_darkStill = chosen;
        }
        render();
    });
}

Figure::~Figure()
{
    FigureTicker::shared().died(this);
    if (m_life)
        m_life->detach(&m_renderer);
}

double Figure::now() const
{
    if (m_services.mediaTime)
        return m_services.mediaTime();
    return FigureTicker::shared().passTime().value_or(steadyMediaTime());
}
bool Figure::reduceMotion() const { return m_services.display && m_services.display->reduceMotion(); }
bool Figure::paused() const { return m_services.powerGuard && m_services.powerGuard->weatherPaused(); }

bool Figure::hasAnimation(const QString& key) const
{
    return std::any_of(m_animations.begin(), m_animations.end(), [&](const auto& a) { return a.key == key; });
}

void Figure::removeAnimations(const std::function<bool(const FigurePlan::Animation&)>& which)
{
    std::erase_if(m_animations, which);
}

void Figure::removeMotion()
{
    removeAnimations([](const auto& a) {
        using K = Animation::Kind;
        return a.layer == Layer::host && (a.kind == K::breathe || a.kind == K::sway || a.kind == K::reaction);
    });
    tick();
}

void Figure::resize(QSizeF size)
{
    if (width() == size.width() && height() == size.height())
        return;
    setSize(size);
    removeMotion();
    startIdleMotion();
    render();
}

void Figure::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        tick();
}

void Figure::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        m_drawnValid = false;
    // A frame made only where the window shows it is made again for the new place.
    else if (newGeometry.topLeft() != oldGeometry.topLeft() && m_drawnClipped)
        update();
}

void Figure::Renderer::show(const LifeTimeline& timeline)
{
    m_figure.m_timeline = timeline;
    m_figure.render();
}

void Figure::render()
{
    // Clear: the drawing, turns, the path and the bounces; idle motion and a reaction stay.
    removeAnimations([](const auto& a) {
        return a.layer == Layer::picture || a.layer == Layer::mirror
               || (a.layer == Layer::root && a.kind == Animation::Kind::place) ||
               (a.layer == Layer::host && a.kind == Animation::Kind::bob);
    });
    if (!m_timeline || !(width() > 0)) {
        tick();
        return;
    }
    m_rendering = true;
    const double t = now();
    m_renderedAt = t;
    Input in;
    in.timeline = &*m_timeline;
    in.now = t;
    in.box = size();
    in.foot = m_package.manifest.size.foot;
    in.look = &m_package.manifest.look;
    in.lookOf = [this](const std::optional<Frame>& f) { return look(f); };
    in.current = m_look;
    in.flipped = flipped;
    in.placement = placement;
    in.carried = carried;
    in.bob = m_renderer.displayVisible && m_hostMotion && !reduceMotion() && !paused() && hasMotion(m_package, Motion::bob);
    Result r = FigurePlan::render(in);

    requestSheets(r.clipsInView);
    m_images = std::move(r.images);
    if (r.finalLook)
        m_look = r.finalLook;
    if (r.finalMirrored)
        m_mirrored = *r.finalMirrored;
    if (r.rootPosition)
        m_rootPosition = r.rootPosition;
    for (auto& a : r.animations)
        m_animations.push_back(std::move(a));
    m_rendering = false;
    updateMoon();
    // A life hands over its next timeline whenever its plan ends or changes, at no particular time:
    // drawn at once, each would cost a frame of its own between the grid's frames.
    tickOnGrid();
}

quint64 Figure::tickPass() { return FigureTicker::shared().pass(); }

void Figure::atNextGridLine(QObject* context, std::function<void()> job)
{
    FigureTicker::shared().atNextLine(context, std::move(job));
}

void Figure::tickOnGrid()
{
    const double t = now();
    if (!m_drawnValid || m_services.mediaTime || !window() || !shownOnScreen()) {
        tick();
        return;
    }
    double at = (std::floor(t * glideGrid + 1e-9) + 1) / glideGrid;
    if (m_wakeAt && *m_wakeAt > t)
        at = std::min(at, *m_wakeAt);
    m_wakeAt = at;
    FigureTicker::shared().wake(this, at);
}

void Figure::requestSheets(const std::set<QString>& clips)
{
    const std::optional<QSizeF> drawn = drawnBox();
    const bool missing =
        std::any_of(clips.begin(), clips.end(), [&](const QString& name) { return ObjectArt::needsSheet(m_package, name, drawn); });
    if (!missing || !m_timeline || (m_sheetsAskedFor == m_timeline->id && m_sheetsAskedAt == drawn))
        return;
    // One request per timeline and size: a sheet that fails stays missing until the next timeline.
    m_sheetsAskedFor = m_timeline->id;
    m_sheetsAskedAt = drawn;
    QPointer<Figure> self(this);
    const qint64 id = m_timeline->id;
    ObjectArt::prepareSheets(m_package, clips, [self, id] {
        if (!self)
            return;
        // Called at once when nothing needed decoding: render on the next turn of the loop.
        QMetaObject::invokeMethod(
            self, [self, id] {
                if (self && self->m_timeline && self->m_timeline->id == id)
                    self->render();
            },
            Qt::QueuedConnection);
    }, drawn);
}

std::optional<QSizeF> Figure::drawnBox() const
{
    if (!(width() > 0) || !(height() > 0))
        return std::nullopt;
    // The window's ratio once the figure is in one; before that, the largest of the screens'.
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
    return QSizeF(width(), height()) * std::max(ratio, 1.0);
}

std::optional<Figure::Look> Figure::look(const std::optional<Frame>& frame)
{
    const TarvelKit::Look& pl = m_package.manifest.look;
    const double w = width(), H = height();
    const QRectF B(0, 0, w, H);
    auto pictureLook = [&](const std::optional<QString>& url) {
        Look l;
        double drop = 0;
        if (url) {
            l.contents = ObjectArt::image(*url, drawnBox());
            drop = ObjectArt::stillDrop(m_package, *url);
        }
        l.rect = QRectF(0, 0, 1, 1);
        l.frame = B.translated(0, -drop * H);
        return l;
    };
    if (frame && frame->kind == Frame::Kind::pose) {
        const auto it = pl.poses.find(frame->name);
        if (it != pl.poses.end())
            if (const auto url = ObjectArt::fileURL(m_package, it->second))
                return pictureLook(url);
    }
    if (frame && frame->kind == Frame::Kind::clip) {
        const auto it = pl.clips.find(frame->name);
        if (it != pl.clips.end() && frame->index >= 0 && size_t(frame->index) < it->second.frames.size()) {
            const TarvelKit::Clip& clip = it->second;
            if (const auto url = ObjectArt::fileURL(m_package, clip.sheet)) {
                // Kept perhaps reduced: the frame's unit rectangle is measured in the stored sheet.
                const ObjectArt::Sheet sheet = ObjectArt::keptSheet(*url);
                if (sheet.image.isNull() || sheet.stored.isEmpty())
                    return std::nullopt;
                const double W = sheet.stored.width(), S = sheet.stored.height();
                const auto& fr = clip.frames[size_t(frame->index)];
                Look l;
                l.contents = sheet.image;
                l.rect = QRectF(fr.x / W, (S - fr.y - fr.height) / S, fr.width / W, fr.height / S);
                l.frame = B;
                if (clip.box && clip.places && size_t(frame->index) < clip.places->size() && clip.box->height >= 1) {
                    const double s = H / double(clip.box->height);
                    const auto& p = (*clip.places)[size_t(frame->index)];
                    const double d = ObjectArt::clipDrop(m_package, frame->name, frame->index);
                    l.frame = QRectF(s * p.x, H - s * (p.y + p.height) - d * H, s * p.width, s * p.height);
                }
                return l;
            }
        }
    }
    return pictureLook(stillURL());
}

std::optional<QString> Figure::stillURL()
{
    if (!m_dark)
        return ObjectArt::fileURL(m_package, m_package.manifest.look.still);
    if (!m_darkStill)
        m_darkStill = ToolStill::shown(m_package, true);
    return *m_darkStill;
}

void Figure::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_darkStill.reset();
    render();
}

void Figure::setLife(Life* life)
{
    if (life == m_life.data())
        return;
    if (Life* old = m_life.data()) {
        old->detach(&m_renderer);
        old->powerChanged(); // may stop running live now that it lost a renderer
    }
    m_life = life;
    if (life) {
        life->attach(&m_renderer);
        if (life->timeline())
            m_renderer.show(*life->timeline());
        else
            life->replan();
        life->powerChanged();
    }
}

void Figure::setTemplate(const TarvelKit::ObjectPackage& package)
{
    if (package.manifest == m_package.manifest && package.root() == m_package.root())
        return;
    m_package = package;
    m_sheetsAskedFor = -1; // the new package's sheets are asked for afresh
    m_darkStill.reset();
    render();
    startIdleMotion();
}

// ---- idle motion and effects ----

void Figure::startIdleMotion()
{
    removeAnimations([](const auto& a) {
        return a.layer == Layer::host && (a.kind == Animation::Kind::breathe || a.kind == Animation::Kind::sway);
    });
    if (shownOnScreen() && m_hostMotion && !reduceMotion() && !paused())
        for (auto& a : FigurePlan::idleMotion(m_package.manifest.look.motion, now(), m_phase))
            m_animations.push_back(std::move(a));
    tick();
}

void Figure::restartMotion()
{
    removeMotion();
    startIdleMotion();
    render();
}

void Figure::playReaction(const Motion& motion)
{
    if (!shownOnScreen() || reduceMotion() || paused())
        return;
    auto made = FigurePlan::reaction(motion, now());
    if (!made)
        return;
    removeAnimations([](const auto& a) { return a.layer == Layer::host && a.kind == Animation::Kind::reaction; });
    m_animations.push_back(std::move(*made));
    tick();
}

QPointF Figure::headPoint()
{
    const double w = width(), H = height();
    std::optional<Frame> frame;
    bool facingLeft = false;
    if (Life* l = m_life.data()) {
        const Life::Moment m = l->currentMoment();
        frame = m.frame;
        facingLeft = m.facingLeft;
    }
    double x = 0.5, y = 0;
    if (const auto s = ObjectArt::silhouette(m_package, frame)) {
        const auto head = s->head();
        if (m_package.manifest.hasTag(QStringLiteral("pet")) && head) {
            x = head->x();
            y = head->y();
        } else if (const auto b = s->bounds()) {
            x = b->center().x();
            y = b->top();
        }
    }
    if (flipped != facingLeft)
        x = 1 - x;
    return {w * x, H - H * y};
}

void Figure::floatHeart()
{
    if (!effects)
        return;
    const Shown s = shownAt(now());
    const QPointF root = s.rootPosition ? *s.rootPosition : QPointF(x(), parentItem() ? parentItem()->height() - y() - height() : 0);
    effects->floatHeart(root + headPoint() + QPointF(0, 8), reduceMotion());
}

void Figure::updateMoon()
{
    const bool quiet = effects && m_life && m_life->isQuiet();
    const std::optional<QPointF> moon = quiet ? std::optional(headPoint() + QPointF(0, 12)) : std::nullopt;
    if (moon != m_moon) {
        m_moon = moon;
        m_drawnValid = false;
        ++m_updates;
        ++m_redraws;
        update();
        if (m_services.frameAsked)
            m_services.frameAsked(*this);
    }
}

const QImage& Figure::moonImage()
{
    // A crescent, 20 × 18 points, drawn at twice the resolution.
    static const QImage image = [] {
        QImage img(40, 36, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath disc;
        disc.addEllipse(QPointF(10, 9), 6.5, 6.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(13.2, 6.8), 5.6, 5.6);
        p.fillPath(disc.subtracted(bite), QColor(0xF6, 0xC9, 0x4A));
        return img;
    }();
    return image;
}

// ---- drawing ----

Figure::Shown Figure::shownAt(double t) const { return stateAt(t, t); }

double Figure::sharedGridRate(double minimum, double maximum)
{
    // The slowest whole fraction of the glide's grid at or above the minimum, within the range.
    for (int k = int(std::floor(glideGrid / minimum + 1e-9)); k >= 1; --k) {
        const double r = glideGrid / k;
        if (r >= minimum - 1e-9 && (!(maximum > 0) || r <= maximum + 1e-9))
            return r;
    }
    return minimum;
}

double Figure::gridRate(double t) const
{
    // Idle motion (slow and subtle, all day long) and walking (the glide along the ledge and its
    // bounce, a few points a second under sprite frames of a few a second) take the lowest rate
    // their range allows whose lines lie on the glide's grid: a resting piece then draws on frames
    // a walking one draws anyway. The rest (reactions) take their preferred rate.
    double rate = 0;
    for (const auto& a : m_animations) {
        if (!a.moves(t))
            continue;
        const auto& range = a.frameRate();
        using K = Animation::Kind;
        const bool low = a.kind == K::breathe || a.kind == K::sway || a.kind == K::place || a.kind == K::bob;
        const double r = low && range.minimum > 0 ? sharedGridRate(range.minimum, range.maximum) : range.preferred;
        rate = std::max(rate, r > 0 ? r : 60.0);
    }
    return rate;
}

Figure::Shown Figure::drawingAt(double t) const
{
    // Only while the piece stays in place: a walking piece's pictures and turns keep to its glide.
    if (!idleOnly(t))
        return stateAt(t, t);
    const double rate = gridRate(t);
    double own = 0;
    for (const auto& a : m_animations)
        if ((a.layer == Layer::picture || a.layer == Layer::mirror) && !a.moves(t))
            own = std::max(own, a.frameRate().maximum);
    if (!(rate > 0) || !(own > 0) || own > rate)
        return stateAt(t, t);
    // Never before the picture's animations were made: they show nothing of their own before that.
    return stateAt(t, std::max(std::floor(t * own + 1e-9) / own, std::min(m_renderedAt, t)));
}

Figure::Shown Figure::placedAt(double t) const
{
    // On whole pixels: a glide of a few points a second then moves the figure (and costs a frame)
    // only when it reaches the next pixel, and the picture stays sharp. A step within the pixel
    // changes nothing that is drawn.
    Shown s = drawingAt(t);
    if (s.rootPosition && parentItem()) {
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
        const double canvas = parentItem()->height();
        const double top = snap(canvas - s.rootPosition->y() - height());
        s.rootPosition = QPointF(snap(s.rootPosition->x()), canvas - top - height());
    }
    return s;
}

Figure::Shown Figure::stateAt(double t, double pictureTime) const
{
    // The model values with every animation applied over them: one pass over the animations in
    // the order they were added, so that each property takes its own in that order
    // (FigurePlan::evaluate for all properties at once). The picture and the mirror play at
    // `pictureTime`.
    static const Look none;
    const Look& model = m_look ? *m_look : none; // read in place: a copy of its picture costs on every frame
    Shown s;
    QPointF root = m_rootPosition.value_or(QPointF());
    bool placed = false;
    s.mirror = m_mirrored ? -1.0 : 1.0;
    // The model image is kept at index −2 so that an animation's −1 (no image) stays distinct.
    int image = -2;
    s.rect = model.rect;
    QRectF bounds(0, 0, model.frame.width(), model.frame.height());
    QPointF position = model.frame.center();
    for (const FigurePlan::Animation& a : m_animations) {
        auto apply = [&a](auto& value, double when) {
            using V = std::decay_t<decltype(value)>;
            if (const auto* typed = std::get_if<KeyframeAnimation::Animation<V>>(&a.values))
                value = typed->apply(value, when);
        };
        switch (a.property) {
        case Animation::Property::rootPosition:
            apply(root, t);
            break;
        case Animation::Property::translationY:
            apply(s.translationY, t);
            break;
        case Animation::Property::scaleX:
            apply(s.scaleX, t);
            break;
        case Animation::Property::scaleY:
            apply(s.scaleY, t);
            break;
        case Animation::Property::rotation:
            apply(s.rotation, t);
            break;
        case Animation::Property::mirror:
            apply(s.mirror, pictureTime);
            break;
        case Animation::Property::contents:
            apply(image, pictureTime);
            break;
        case Animation::Property::contentsRect:
            apply(s.rect, pictureTime);
            break;
        case Animation::Property::bounds:
            apply(bounds, pictureTime);
            break;
        case Animation::Property::position:
            apply(position, pictureTime);
            break;
        case Animation::Property::other:
            break;
        }
        placed = placed || a.kind == Animation::Kind::place;
    }
    if (m_rootPosition || placed)
        s.rootPosition = root;
    if (image == -2)
        s.contents = model.contents;
    else if (image >= 0 && size_t(image) < m_images.size())
        s.contents = m_images[size_t(image)];
    s.frame = QRectF(position.x() - bounds.width() / 2, position.y() - bounds.height() / 2, bounds.width(), bounds.height());
    return s;
}

void Figure::tick()
{
    const double t = now();
    // Finished animations that are removed on completion leave the list.
    std::erase_if(m_animations, [t](const FigurePlan::Animation& a) {
        const auto& timing = a.timing();
        return timing.removedOnCompletion && std::isfinite(timing.endTime()) && t > timing.endTime();
    });
    const Shown s = placedAt(t);
    bool asked = false; // a frame of the window: the figure moved or its drawing changed
    // The host's canvas may have changed height under an unchanged y-up place: always re-place.
    if (s.rootPosition && parentItem()) {
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
        const QPointF at(snap(s.rootPosition->x()), snap(parentItem()->height() - s.rootPosition->y() - height()));
        if (at != position()) {
            setPosition(at);
            asked = true;
        }
    }
    if (!m_drawnValid || (!(s == m_drawn) && !idleShiftOnly(s, t))) {
        // A step along the ledge moves the item and nothing in it: the window redraws the old and
        // the new place from the nodes it has, and the figure's own nodes stay as they are.
        const bool redraw = !m_drawnValid || !s.sameDrawing(m_drawn);
        m_drawn = s;
        m_drawnValid = true;
        ++m_updates;
        if (redraw) {
            ++m_redraws;
            update();
        }
        asked = asked || redraw;
    }
    if (asked && m_services.frameAsked)
        m_services.frameAsked(*this);
    schedule(t);
}

QTransform Figure::drawingTransform(const Shown& s) const
{
    const double w = width(), h = height();
    // Host: pivot on the foot line; y up in the layer, y down here.
    const double foot = m_package.manifest.size.foot;
    QTransform host;
    const QPointF pivot(w / 2, h - h * foot);
    host.translate(pivot.x(), pivot.y());
    host.translate(0, -s.translationY);
    host.rotateRadians(-s.rotation);
    host.scale(s.scaleX, s.scaleY);
    host.translate(-pivot.x(), -pivot.y());
    QTransform mirror;
    mirror.translate(w / 2, h / 2);
    mirror.scale(s.mirror, 1);
    mirror.translate(-w / 2, -h / 2);
    return mirror * host;
}

bool Figure::idleOnly(double t) const
{
    bool idle = false;
    for (const auto& a : m_animations) {
        if (!a.moves(t))
            continue;
        if (a.layer != Layer::host || (a.kind != Animation::Kind::breathe && a.kind != Animation::Kind::sway))
            return false;
        idle = true;
    }
    return idle;
}

bool Figure::idleShiftOnly(const Shown& s, double t) const
{
    const Shown& d = m_drawn;
    if (!m_drawnValid || s.rootPosition != d.rootPosition || s.mirror != d.mirror ||
        s.contents.cacheKey() != d.contents.cacheKey() || s.rect != d.rect || s.frame != d.frame)
        return false;
    // Only breathing and swaying go on; anything else that moves (a reaction, a walk) is drawn on
    // every frame of its own.
    if (!idleOnly(t))
        return false;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QTransform now = drawingTransform(s), shown = drawingTransform(d);
    const double h = height();
    const QRectF picture(s.frame.x(), h - s.frame.y() - s.frame.height(), s.frame.width(), s.frame.height());
    for (const QPointF& corner : {picture.topLeft(), picture.topRight(), picture.bottomLeft(), picture.bottomRight()})
        if (QLineF(now.map(corner), shown.map(corner)).length() * ratio >= idleTolerance)
            return false;
    return true;
}

void Figure::schedule(double t)
{
    // A figure nobody sees does no work; it is drawn again when it shows (the life's visibility
    // refresh or the view renders it).
    if (!window() || !shownOnScreen()) {
        m_wakeAt.reset();
        stopWake();
        return;
    }
    // Continuous motion draws on a grid of its rate, so that figures moving at the same rate share
    // their frames.
    const double rate = gridRate(t);
    std::optional<double> next;
    if (rate > 0) {
        const double line = std::floor(t * rate + 1e-9) + 1;
        next = line / rate;
        // While only idle motion goes on, the grid frames that would draw nothing (it moved the
        // picture too little, and the picture did not change) are passed over, up to a lookahead.
        const bool idle = m_drawnValid && idleOnly(t);
        for (int k = 1; idle && k < idleLookahead; ++k) {
            const Shown s = placedAt(*next);
            if (!(s == m_drawn) && !idleShiftOnly(s, *next))
                break;
            next = (line + k) / rate;
        }
    }
    // The first line of a rate's grid at or after `at`, never before the next line after now.
    auto onGrid = [t](double at, double rate) {
        return std::max(std::ceil(at * rate - 1e-9), std::floor(t * rate + 1e-9) + 1) / rate;
    };
    if (next && m_services.maxRestingFrameRate && *m_services.maxRestingFrameRate > 0 && idleOnly(t))
        next = onGrid(*next, *m_services.maxRestingFrameRate);
    // Discrete changes wake the figure at their key times, never faster than their own rate allows
    // (a clip's fps comes from a package); one no faster than the grid is drawn on the grid.
    for (const auto& a : m_animations) {
        if (a.moves(t))
            continue;
        const double maximum = a.frameRate().maximum;
        if (rate > 0 && maximum > 0 && maximum <= rate)
            continue;
        if (auto j = a.nextJump(t)) {
            if (maximum > 0)
                j = std::max(*j, t + 1 / maximum);
            next = next ? std::min(*next, *j) : *j;
        }
    }
    // A limited figure wakes on the grid of its limit (never before the next line of the grid).
    if (next && m_services.maxFrameRate && *m_services.maxFrameRate > 0)
        next = onGrid(*next, *m_services.maxFrameRate);
    m_wakeAt = next;
    if (!next) {
        stopWake();
        return;
    }
    if (!m_services.mediaTime) {
        FigureTicker::shared().wake(this, std::max(*next, t + 0.001));
        return;
    }
    const int ms = int(std::clamp(std::ceil((*next - t) * 1000), 1.0, 3.6e6));
    m_wake.start(ms);
}

void Figure::stopWake()
{
    m_wake.stop();
    FigureTicker::shared().cancel(this);
}

QSGNode* Figure::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const double h = height();
    const Shown& s = m_drawn;
    auto* cache = FigureTextures::of(window());
    const bool picture = !s.contents.isNull() && cache && s.frame.width() > 0 && s.frame.height() > 0;
    const bool moon = m_moon && cache;

    // The software renderer places a node added under an existing transform node as if that
    // transform were the identity: the tree is only ever made whole, never grown in place.
    auto* node = static_cast<FigureRootNode*>(old);
    if (node && ((node->picture != nullptr) != picture || (node->moon != nullptr) != moon)) {
        delete node;
        node = nullptr;
    }
    const bool fresh = !node;
    if (fresh) {
        node = new FigureRootNode;
        if (picture) {
            node->picture = window()->createImageNode();
            node->picture->setOwnsTexture(false);
            node->picture->setFiltering(QSGTexture::Linear);
        }
        if (moon) {
            node->moon = window()->createImageNode();
            node->moon->setOwnsTexture(false);
            node->moon->setFiltering(QSGTexture::Linear);
            node->moonTexture = cache->texture(moonImage());
            node->moon->setTexture(node->moonTexture.get());
        }
    }

    // Each setter marks its node dirty and has the renderer look at it again: only what changed is set.
    const QTransform transform = drawingTransform(s);
    QTransform hostTransform = transform;

    if (picture) {
        const double W = s.contents.width(), S = s.contents.height();
        const QRectF source(s.rect.x() * W, (1 - s.rect.y() - s.rect.height()) * S, s.rect.width() * W, s.rect.height() * S);
        const QRectF target(s.frame.x(), h - s.frame.y() - s.frame.height(), s.frame.width(), s.frame.height());
        std::shared_ptr<QSGTexture> texture;
        std::shared_ptr<const void> shownFrame;
        QRectF from, to;
        // A picture that is only moved, mirrored or stretched along its edges (walking, bouncing,
        // breathing) is drawn from a copy at its size on the screen, at whole device pixels: the
        // window then copies its pixels one for one instead of filtering the sheet on every frame.
        // Turned ones (swaying, reactions) are drawn from the sheet through the host transform.
        const double ratio = window()->effectiveDevicePixelRatio();
        // What can show: the window, cut by every clipping item the figure stands in (the card of
        // a miniature ledge).
        QRectF shownArea(QPointF(0, 0), QSizeF(window()->size()));
        for (const QQuickItem* up = parentItem(); up; up = up->parentItem())
            if (up->clip())
                shownArea &= up->mapRectToScene(up->clipRect());
        const QRectF visible = mapRectFromScene(shownArea);
        bool clipped = false;
        const auto frame = screenFrame(s.contents, source, target, transform, ratio, visible, *cache, clipped);
        m_drawnClipped = clipped;
        if (frame) {
            hostTransform = QTransform();
            texture = frame->texture;
            shownFrame = frame->hold;
            from = QRectF(QPointF(0, 0), QSizeF(frame->image.size()));
            to = frame->rect;
        } else {
            texture = cache->texture(s.contents);
            // Only the part of the picture where something shows: each change of the figure then
            // repaints (and sends the window server) that part rather than its whole box.
            const QRectF part = FigureTextures::drawnPart(s.contents, source);
            from = source;
            to = target;
            if (!part.isEmpty() && part != source) {
                const double sx = target.width() / source.width(), sy = target.height() / source.height();
                from = part;
                to = QRectF(target.x() + (part.x() - source.x()) * sx, target.y() + (part.y() - source.y()) * sy,
                            part.width() * sx, part.height() * sy);
            }
        }
        if (texture != node->pictureTexture || fresh) {
            node->pictureTexture = std::move(texture);
            node->picture->setTexture(node->pictureTexture.get());
        }
        node->pictureFrame = std::move(shownFrame);
        if (fresh || node->picture->sourceRect() != from) {
            node->picture->setSourceRect(from);
            // The software renderer's image node takes a new source without looking at it again.
            node->picture->markDirty(QSGNode::DirtyMaterial);
        }
        if (fresh || node->picture->rect() != to)
            node->picture->setRect(to);
    }
    const QMatrix4x4 matrix(hostTransform);
    if (fresh || node->host->matrix() != matrix)
        node->host->setMatrix(matrix);
    if (moon) {
        const QRectF to(m_moon->x() - 10, h - m_moon->y() - 9, 20, 18);
        if (fresh || node->moon->rect() != to)
            node->moon->setRect(to);
    }
    if (fresh) {
        if (node->picture)
            node->host->appendChildNode(node->picture);
        if (node->moon)
            node->appendChildNode(node->moon);
    }
    return node;
}

#include "moc_Figure.cpp"
