#pragma once

// The drawing of one piece for one life. The figure turns every timeline its life hands it into
// keyframe animations at once (the frames of each clip, turns, the path along the ledge, the
// bounces of a walk and the looping clip after the end), adds the procedural idle motion and
// reactions, and then sleeps: it asks its window for a frame only while something moves
// continuously, at the rate that motion needs, and otherwise wakes once, with a single-shot timer,
// at the next moment its drawing jumps. A still piece costs nothing.
//
// The item itself is the figure's root: the host places it (its bottom-left corner, in the
// parent's y-up coordinates, through `placement`), or a preview lays it out. Inside it the host
// transform pivots on the foot line (breathing, swaying, bouncing, reactions), the mirror turns the
// drawing around its middle and the picture shows one frame of a sheet, a pose or the still.
//
// Main thread only, like the lives it draws.

#include "life/FigurePlan.h"
#include "life/Life.h"
#include "ObjectPackage.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>

class Figure;
class FigureEffects;
class PowerGuard;
class AccessibilityDisplay;

// What a figure needs of its surroundings; the app's shared ones when left empty.
struct FigureEnvironment {
    std::function<double()> mediaTime;    // the lives' media clock
    PowerGuard* powerGuard = nullptr;     // PowerGuard::shared() when null and `sharedServices`
    AccessibilityDisplay* display = nullptr;
    bool sharedServices = true;           // false: no power guard and no Reduce Motion unless given
    std::optional<double> phase;          // the idle phase; random in [0, 10) when none
    // Frames a second at most, drawn on a grid of that rate shared by every figure so limited: a
    // miniature that mirrors the ledge in a window full of other things redraws that window seldom.
    // None: each animation's own rate.
    std::optional<double> maxFrameRate;
    // While the piece rests (only breathing or swaying moves it), frames a second at most for that
    // motion, on a grid of that rate shared the same way; a whole fraction of `maxFrameRate`, so its
    // lines are among that grid's. A change of picture still comes on `maxFrameRate`'s grid. None:
    // `maxFrameRate` throughout.
    std::optional<double> maxRestingFrameRate;
    // Told whenever the figure asks its window for a frame: it moved, or its drawing changed.
    std::function<void(const Figure&)> frameAsked;
};

class Figure : public QQuickItem {
    Q_OBJECT
public:
    using Frame = TarvelKit::Choreographer::Frame;
    using Look = FigurePlan::Look;

    // What the figure shows at one moment, after every animation.
    struct Shown {
        std::optional<QPointF> rootPosition; // y up, in the parent
        double scaleX = 1, scaleY = 1, rotation = 0, translationY = 0; // host
        double mirror = 1;                                            // −1: turned
        QImage contents;
        QRectF rect{0, 0, 1, 1}; // contents rectangle, unit, y up
        QRectF frame;            // picture frame in the box, y up
        bool operator==(const Shown& o) const { return rootPosition == o.rootPosition && sameDrawing(o); }
        // Everything but the place: what the figure's own nodes draw.
        bool sameDrawing(const Shown& o) const
        {
            return scaleX == o.scaleX && scaleY == o.scaleY && rotation == o.rotation && translationY == o.translationY &&
                   mirror == o.mirror && contents.cacheKey() == o.contents.cacheKey() && rect == o.rect && frame == o.frame;
        }
    };

    Figure(TarvelKit::ObjectPackage package, bool hostMotion, QQuickItem* parent = nullptr,
           FigureEnvironment services = {});
    ~Figure() override;

    const TarvelKit::ObjectPackage& package() const { return m_package; }
    bool hostMotion() const { return m_hostMotion; }
    double phase() const { return m_phase; }
    Life* life() const { return m_life.data(); }
    const std::optional<LifeTimeline>& timeline() const { return m_timeline; }

    // Set by the host; after changing `flipped`, `placement` or `carried` the host calls render().
    std::function<bool()> visibleTest;
    bool flipped = false;
    std::function<QPointF(double)> placement;
    std::optional<double> carried;
    QPointer<FigureEffects> effects;

    // Lays the figure out for a new box (points); nothing when the size is unchanged.
    void resize(QSizeF size);
    // Rebuilds every timeline animation from the timeline at the current time.
    void render();
    // Binds the figure to a life (or none): leaves the old one, which may stop running live, and
    // joins the new one, which hands it its timeline.
    void setLife(Life* life);
    // Replaces the package; nothing when the manifest and folder are the same.
    void setTemplate(const TarvelKit::ObjectPackage& package);
    // What the picture shows for a frame; none while its sheet is not decoded.
    std::optional<Look> look(const std::optional<Frame>& frame);
    // The colour scheme the figure is shown in: in the dark one its still is the dark picture
    // beside it when the package has a fitting one (ToolStill::shown). Light until set; a change
    // renders again.
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // Idle motion and effects.
    void startIdleMotion();
    void restartMotion();
    void playReaction(const TarvelKit::Motion& motion);
    // Where the heart starts and the moon hangs, in the figure box (y up).
    QPointF headPoint();
    void floatHeart();
    void updateMoon();
    bool hasMoon() const { return m_moon.has_value(); }
    // The moon's centre in the figure box (y up), while it shows.
    const std::optional<QPointF>& moon() const { return m_moon; }

    // ---- for the host and tests ----
    // Brings what is drawn up to date with the time now and sleeps until the next change (what
    // the figure's own wake-ups do).
    void tick();
    bool shownOnScreen() const { return visibleTest && visibleTest(); }
    bool reduceMotion() const;
    bool paused() const;
    double now() const;
    // The animations present, in the order they were added.
    const std::vector<FigurePlan::Animation>& animations() const { return m_animations; }
    bool hasAnimation(const QString& key) const;
    // The model state and what everything shows at time t.
    Shown shownAt(double t) const;
    // The time the figure will next wake to redraw (none: it sleeps until something changes).
    std::optional<double> nextWake() const { return m_wakeAt; }
    // How many times the figure asked its window for a frame: it moved, or its drawing changed.
    qint64 updatesRequested() const { return m_updates; }
    // How many of those changed the figure's drawing (its nodes are updated); a move alone does not.
    qint64 redrawsRequested() const { return m_redraws; }
    // The renderer the life holds.
    LifeRenderer& renderer() { return m_renderer; }

    // The picture of the moon over a quiet piece, drawn once per process.
    static const QImage& moonImage();

    // The grid a walk's glide draws on: the lowest rate the glide's range allows. Breathing,
    // swaying and bouncing draw on lines of it (`sharedGridRate`).
    static constexpr double glideGrid = 30;
    // Runs `job` on the next line of that grid, as the figures of the app's clock due there draw
    // (the window then draws one frame for both), unless `context` is gone by then.
    static void atNextGridLine(QObject* context, std::function<void()> job);
    // While the figures of the app's clock due at one moment tick together, a number of that
    // round (another for each); 0 outside it. What every figure asks its host on each tick (is
    // it on screen?) can be answered once a round.
    static quint64 tickPass();
    // The rate a motion of the given range draws at: the slowest whole fraction of `glideGrid` in
    // the range, or the minimum when none is.
    static double sharedGridRate(double minimum, double maximum);
    // How far (device pixels) breathing and swaying may move the drawing from what is on screen
    // before it is drawn again: the grid frames in between are not drawn.
    static constexpr double idleTolerance = 0.5;
    // How many grid frames ahead a figure in idle motion looks for the next one it draws; it wakes
    // at the last of them when none would (2 s of the 10-a-second breathing grid).
    static constexpr int idleLookahead = 20;
    // What is on screen, as last drawn.
    const Shown& drawn() const { return m_drawn; }
    // The host and mirror transforms of a state, in the item's coordinates (y down).
    QTransform drawingTransform(const Shown& s) const;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // tick() on the next line of the shared grid for a figure already drawn on screen (on the app's
    // clock): a new drawing then shows in the frame the other figures draw there.
    void tickOnGrid();
    class Renderer : public LifeRenderer {
    public:
        explicit Renderer(Figure& figure) : m_figure(figure) {}
        bool isVisible() const override { return m_figure.shownOnScreen(); }
        void show(const LifeTimeline& timeline) override;
        void restartIdleMotion() override { m_figure.startIdleMotion(); }
        void playReaction(const TarvelKit::Motion& motion) override { m_figure.playReaction(motion); }
        void floatEffect() override { m_figure.floatHeart(); }
        void removeIdleAnimations() override { m_figure.removeMotion(); }
        void showAgain() override { m_figure.render(); }

    private:
        Figure& m_figure;
    };

    void removeMotion();
    void removeAnimations(const std::function<bool(const FigurePlan::Animation&)>& which);
    void requestSheets(const std::set<QString>& clips);
    void schedule(double t);
    // Whether `s` differs from what is on screen only by idle motion that moved no corner of the
    // picture by `idleTolerance` or more, while that motion goes on (so a later frame catches up).
    bool idleShiftOnly(const Shown& s, double t) const;
    // Breathing or swaying goes on at t, and nothing else moves.
    bool idleOnly(double t) const;
    // The rate of the grid the figure's continuous motion draws on at t (0: none moves).
    double gridRate(double t) const;
    // What the figure draws at t: while only idle motion goes on, the picture and its turns as they
    // stood at the last line of the grid of their own rate when that rate is no faster than the
    // motion's grid, so that slow clips change on lines all figures share; everything else as at t.
    Shown drawingAt(double t) const;
    // drawingAt with the root's place on the device pixel it is drawn at.
    Shown placedAt(double t) const;
    Shown stateAt(double t, double pictureTime) const;
    QPointF toItem(QPointF yUp) const { return {yUp.x(), height() - yUp.y()}; }

    // The still's path for the scheme (the dark one is looked for once per package).
    std::optional<QString> stillURL();

    TarvelKit::ObjectPackage m_package;
    bool m_hostMotion;
    bool m_dark = false;
    std::optional<std::optional<QString>> m_darkStill;
    FigureEnvironment m_services;
    double m_phase = 0;
    Renderer m_renderer{*this};
    QPointer<Life> m_life;
    std::optional<LifeTimeline> m_timeline;
    std::optional<QPointF> m_moon;

    // Model state.
    std::optional<Look> m_look;
    bool m_mirrored = false;
    std::optional<QPointF> m_rootPosition;
    std::vector<QImage> m_images;
    std::vector<FigurePlan::Animation> m_animations;

    Shown m_drawn;
    bool m_drawnValid = false;
    // The last frame drawn was made only for the part the window shows (set while the scene
    // graph is synchronised, when this thread waits).
    std::atomic<bool> m_drawnClipped = false;
    std::optional<double> m_wakeAt;
    QTimer m_wake; // figures on a clock of their own (tests); the others share FigureTicker's
    void stopWake();
    friend class FigureTicker;
    qint64 m_updates = 0;
    qint64 m_redraws = 0;
    // Sheets asked for under one timeline, so that a sheet that cannot be used is not asked again.
    qint64 m_sheetsAskedFor = -1;
    std::optional<QSizeF> m_sheetsAskedAt; // and the box they were asked for
    // The figure's box in device pixels (none before it has a size): what its pictures are kept at.
    std::optional<QSizeF> drawnBox() const;
    bool m_rendering = false;
    double m_renderedAt = -INFINITY; // the picture's animations were built for this time
    QMetaObject::Connection m_powerWatcher, m_displayWatcher;
};
