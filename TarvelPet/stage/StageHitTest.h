#pragma once

#include "Choreographer.h"
#include "Silhouette.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QUuid>
#include <compare>
#include <memory>
#include <optional>
#include <vector>

class Life;
class StageInteraction;
struct StageGeometry;

namespace TarvelKit {
class Instance;
class ObjectPackage;
}

// What a point of the stage lands on, with the placed instance it belongs to.
struct StageTarget {
    enum class Kind {
        object, // the piece itself: its drawn silhouette, or its tool screen away from the live controls
        screen, // one of the live controls inside a tool piece's screen
        bubble, // the piece's alert bubble
    };

    Kind kind = Kind::object;
    QUuid id;

    static StageTarget object(const QUuid& id) { return {Kind::object, id}; }
    static StageTarget screen(const QUuid& id) { return {Kind::screen, id}; }
    static StageTarget bubble(const QUuid& id) { return {Kind::bubble, id}; }

    bool operator==(const StageTarget&) const = default;
};

// One drawn piece as the hit test sees it. Frames are in stage coordinates: points, origin at the
// top-left corner of the ledge panel's content, y downward; exactly where the piece is drawn.
struct StageHitPiece {
    QUuid id;
    QRectF frame;
    // The picture is drawn mirrored left to right (it faces left or is placed flipped, not both).
    bool mirrored = false;
    // The silhouette of the picture shown now (unit coordinates of the still, y from the top, never
    // mirrored); none when it cannot be measured.
    std::optional<TarvelKit::Silhouette> silhouette;
    // A local tool's screen, in unit coordinates of the picture.
    std::optional<QRectF> toolScreen;
    // The tool's live controls that the panel's window reported, in unit coordinates of the screen
    // area; none when the panel has no window (every point of the screen is then the object).
    std::optional<QList<QRectF>> controls;
    // Which picture the silhouette is of (its package's folder and version and the frame shown),
    // so that a picture shown again is known without measuring it; empty when not known.
    QString picture;
    // The frame that picture is of (none: the still), for measuring it later.
    std::optional<TarvelKit::Choreographer::Frame> shown;

    bool operator==(const StageHitPiece&) const = default;
};

// A shown alert bubble: its owner and the frame its view is drawn in, stage coordinates.
struct StageHitBubble {
    QUuid owner;
    QRectF frame;

    bool operator==(const StageHitBubble&) const = default;
};

// The stage as drawn at one moment.
struct StageHitScene {
    // The drawn pieces of the ledge layer, in drawing order, back to front.
    std::vector<StageHitPiece> pieces;
    // The alert bubble views, in drawing order, back to front. Bubbles are drawn above every piece.
    std::vector<StageHitBubble> alerts;
};

// Tolerance around a piece's rectangle and its silhouette, in points.
inline constexpr double stageHitTolerance = 3.0;

// What `point` (stage coordinates) lands on; none for the empty ledge, the dock and the windows
// behind. Alert bubbles come first (front-most first), then the pieces from the front to the back.
// A piece is hit on its silhouette within 3 points, or on its tool screen.
std::optional<StageTarget> stageTarget(const StageHitScene& scene, const QPointF& point);

// The pixels of a window showing the stage that land on a target: the window's input region, so that
// the window server hands the stage exactly the presses it handles and passes every other one to what
// lies below, whichever device moves the pointer. Pixel (i, j) of the window (device pixels) stands
// for the stage point (i / ratio − origin.x, j / ratio − origin.y): `origin` is where the stage's
// top-left corner lies in the window, in logical pixels, and `ratio` the window's device pixel ratio.
// Only pixels within `pixels` (the window's size) are given, as YX-banded rectangles (sorted by rows,
// then columns; rows with the same runs merged into one band), as the X SHAPE extension takes them. A
// pixel is given only when stageTarget answers a target for its point (points within a billionth of
// a pixel of an edge are left out), so the window never takes a press the stage would not handle.
std::vector<QRect> stageHitRegion(const StageHitScene& scene, QPointF origin, double ratio, QSize pixels);

// Pixels [from, to) of one row of a window.
struct StageHitRun {
    int row = 0;
    int from = 0;
    int to = 0;

    auto operator<=>(const StageHitRun&) const = default;
};

// The input region of one window from frame to frame. Most frames change nothing it covers (a
// breathing figure keeps its frame and its silhouette): the region is then given back as it was.
// Otherwise each piece's rows are taken from the pictures of it seen before, drawn at the same
// place (an idle loop shows the same few frames over and over), and worked out only for a new one.
// When the ledge panel's input region is worked out again: on every frame while the pointer may be
// over the panel; while it is known to be away (no click can reach the panel then), no sooner than
// `awayInterval` after the region last changed. Moving pieces change the region on every frame, and
// each change of a window's input region makes a compositing manager repaint the whole window. The
// owner works the region out at once when the pointer comes over the panel. A pointer moved without
// motion (a warp, as xdotool and remote desktops move it) is not seen coming: for it the interval
// bounds how far the region lags behind a moving piece, so a region left behind must be worked out
// at `dueAt()` even when no frame comes then (a piece without idle motion draws only while it moves).
class StageRegionPace {
public:
    static constexpr double awayInterval = 0.25;
    // Whether to work the region out at `now` (seconds, a monotonic clock).
    bool due(double now, bool pointerAway) const
    {
        return !pointerAway || !(now >= m_changedAt && now - m_changedAt < awayInterval);
    }
    // When a region not worked out while the pointer is away is due next.
    double dueAt() const { return m_changedAt + awayInterval; }
    // The region worked out at `now`, and whether it differed from the one before.
    void worked(double now, bool changed)
    {
        if (changed)
            m_changedAt = now;
    }

private:
    double m_changedAt = -1e300;
};

class StageHitRegionCache {
public:
    // stageHitRegion(scene, origin, ratio, pixels), reusing what earlier calls worked out.
    const std::vector<QRect>& region(const StageHitScene& scene, QPointF origin, double ratio, QSize pixels);
    // A region that holds still while pieces play their idle loops in place: a piece that keeps its
    // frame and facing takes presses on the pixels that every picture it showed there within the
    // last `steadyMemory` seconds (`now`, in seconds) takes, so that a loop of a few pictures gives
    // one region rather than a new one with each picture (each change of a window's input region
    // makes a compositing manager repaint the whole window). Never a pixel more than region() gives:
    // the window still takes no press the stage would not handle. What it leaves out of region() is
    // the edge of the hit tolerance where the pictures differ; a piece whose pictures differ more
    // (common pixels under `steadyShare` of the current picture's), a piece that moves, turns or
    // shows a tool screen, and alert bubbles are given exactly.
    const std::vector<QRect>& steadyRegion(const StageHitScene& scene, QPointF origin, double ratio, QSize pixels,
                                           double now);
    static constexpr double steadyMemory = 2.0;
    static constexpr double steadyShare = 0.95;
    // Whether the steady region given last still stands for `places` at `now`, read without the
    // pictures' silhouettes (`places`' pieces need only their place, facing and `picture`): every
    // piece stands where it stood, faces as it did and shows a picture the region was made from
    // (while none of the others it was made from has been out of sight for `steadyMemory`, and
    // none had its silhouette missing: a still that arrives later is measured then), with
    // the same alert bubbles, in a window of the same size and place. The pictures then count as
    // shown at `now`, as steadyRegion would count them, and the region stays as it is; otherwise
    // steadyRegion must work it out from the measured scene. An idle loop going round in place
    // thus costs no measuring at all.
    bool holds(const StageHitScene& places, QPointF origin, double ratio, QSize pixels, double now);
    // The region given last (none before the first call).
    const std::vector<QRect>& last() const { return m_region; }
    // Whether the last call to region() worked the region out anew rather than giving back the last.
    bool rebuilt() const { return m_rebuilt; }
    // Forgets everything: the next call works the region out from nothing.
    void clear();

private:
    struct Kept {
        StageHitPiece piece;
        size_t key = 0;
        std::vector<StageHitRun> runs; // joined, by row then column
        quint64 used = 0;              // the call that last drew it
    };

    // What one piece showed at its place lately (steady regions).
    struct Recent {
        QUuid id;
        QRectF frame;
        bool mirrored = false;
        std::vector<std::pair<std::shared_ptr<Kept>, double>> seen; // pictures and when last shown
        std::vector<StageHitRun> runs;                               // what the piece takes now
    };

    const std::vector<QRect>& build(const StageHitScene& scene, QPointF origin, double ratio, QSize pixels,
                                    std::optional<double> now);
    // The piece's runs for a steady region; `changed` when they differ from the last call's.
    const std::vector<StageHitRun>& steadyRuns(Recent& recent, const StageHitPiece& piece,
                                               const std::shared_ptr<Kept>& kept, double now, bool& changed);

    bool m_valid = false;
    bool m_steady = false; // the last call gave a steady region
    bool m_rebuilt = false;
    quint64 m_stamp = 0;
    QPointF m_origin;
    double m_ratio = 1;
    QSize m_pixels;
    std::vector<std::shared_ptr<Kept>> m_kept;  // the pictures seen, at most a few dozen
    std::vector<std::shared_ptr<Kept>> m_shown; // those of the last call, in drawing order
    std::vector<StageHitBubble> m_alerts;
    std::vector<Recent> m_recent; // steady regions: per piece shown, in drawing order
    std::vector<QRect> m_region;
};

// The hit-test view of a placed piece drawn by the stage from its instance, package and behaviour
// engine (none when it has none): at the carried x while it is carried (`interaction.carry()`),
// else at the engine's current x, else at the placement's; mirrored as the figure is; with the
// silhouette of the frame the engine shows now, and for a local tool its screen and the controls
// listed in `interaction.toolControls` for `window` (the ledge panel's window number). Without
// `measured` the silhouette is left out (its `picture` still names it): the piece's place, read cheaply.
StageHitPiece stageHitPiece(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life* life,
                            const StageGeometry& geometry, const StageInteraction& interaction,
                            std::optional<int> window, bool measured = true);

// Rectangles contain a point when minX ≤ x < maxX and minY ≤ y < maxY.
inline bool containsHalfOpen(const QRectF& r, const QPointF& p)
{
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}
