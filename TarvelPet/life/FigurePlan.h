#pragma once

// What a figure does with one timeline, worked out without drawing anything: the final model
// state of its layers and the list of keyframe animations that play the timeline (the drawing of
// each stretch of identical frames, turns, the looping clip after the end, the path along the
// ledge and the bounces of a walk), plus the figure's procedural animations (breathing, swaying,
// reactions) and the rising heart. The figure item hands the result to the evaluator every time
// it draws; nothing here touches a window.
//
// Coordinates follow the figure's layer geometry: points, y up, origin at the bottom-left of the
// figure box; a picture's contents rectangle is in unit coordinates of its image, also y up
// (row 0 of the image is at the top, so a sheet rectangle (x, y, w, h) from the top-left becomes
// (x / W, (S − y − h) / S, w / W, h / S)). Times are seconds on the media clock of the lives.

#include "life/KeyframeAnimation.h"
#include "life/Life.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace FigurePlan {

using TarvelKit::Choreographer;
namespace KA = KeyframeAnimation;

// What the picture layer shows for one frame: the image (null: nothing), the contents rectangle
// in unit coordinates (y up) and the layer's frame inside the figure box.
struct Look {
    QImage contents;
    QRectF rect{0, 0, 1, 1};
    QRectF frame;

    // Same image object and equal rectangles.
    bool operator==(const Look& other) const
    {
        return contents.cacheKey() == other.contents.cacheKey() && rect == other.rect && frame == other.frame;
    }
};

enum class Layer { root, host, mirror, picture, heart };

// The value kinds animated: a number, a point, a rectangle, an image (an index into the plan's
// image table; −1 for no image).
using Values = std::variant<KA::Animation<double>, KA::Animation<QPointF>, KA::Animation<QRectF>, KA::Animation<int>>;

// One animation added to a layer under a key. `keyPath` is one of "contents", "contentsRect",
// "bounds", "position", "transform" (the mirror's horizontal scale, 1 or −1), "transform.scale.x",
// "transform.scale.y", "transform.scale", "transform.rotation.z", "transform.translation.y",
// "opacity".
struct Animation {
    // The property a key path animates on its layer (`other` for a path the figure does not draw).
    enum class Property : quint8 {
        other,
        rootPosition,
        translationY,
        scaleX,
        scaleY,
        rotation,
        mirror,
        contents,
        contentsRect,
        bounds,
        position,
    };
    // What the figure makes of an animation by its key.
    enum class Kind : quint8 { other, breathe, sway, reaction, place, bob };

    Animation() = default;
    Animation(QString key, Layer layer, QString keyPath, Values values);

    QString key;
    Layer layer = Layer::picture;
    QString keyPath;
    Values values;
    // Read from the key, the layer and the key path when made: the figure asks on every frame.
    Property property = Property::other;
    Kind kind = Kind::other;

    const KA::Timing& timing() const;
    const KA::FrameRateRange& frameRate() const;
    bool moves(double t) const;
    std::optional<double> nextJump(double t) const;
};

// What a property of a layer shows at time t: its model value with the animations of that layer
// and key path applied over it, in the order they were added.
template <class V>
V evaluate(const std::vector<Animation>& animations, Layer layer, QLatin1StringView keyPath, V model, double t)
{
    for (const auto& a : animations) {
        if (a.layer != layer || a.keyPath != keyPath)
            continue;
        if (const auto* typed = std::get_if<KA::Animation<V>>(&a.values))
            model = typed->apply(model, t);
    }
    return model;
}

// The frame-rate range of a clip playing at `rate` frames per second.
KA::FrameRateRange clipFrameRate(double rate);
// Idle motions: 8 to 15, preferred 12.
KA::FrameRateRange idleFrameRate();

// Everything the plan needs of the figure and its package at the moment of the render.
struct Input {
    const LifeTimeline* timeline = nullptr;
    double now = 0;
    QSizeF box;                                 // the figure box (root bounds)
    double foot = 0;                            // the manifest's size.foot
    const TarvelKit::Look* look = nullptr;      // the package's look (clips for rates and loop tails)
    // The look of a frame (none: its sheet is not decoded yet). Called once per distinct frame.
    std::function<std::optional<Look>(const std::optional<Choreographer::Frame>&)> lookOf;
    std::optional<Look> current;                // what the picture shows now
    bool flipped = false;
    std::function<QPointF(double)> placement;   // ledge x -> root position; empty in previews
    std::optional<double> carried;
    bool bob = false;                           // bobbing allowed (visible, host motion, no stillness asked)
};

struct Result {
    std::vector<QImage> images;                 // the images the "contents" animations index
    std::vector<Animation> animations;          // in the order they are added
    std::optional<Look> finalLook;              // the picture's model state (none: unchanged)
    std::optional<bool> finalMirrored;          // the mirror's model state (none: unchanged)
    std::optional<QPointF> rootPosition;        // root's model position (none: unchanged)
    std::set<QString> clipsInView;              // clips of the remaining samples and of a loop tail
    size_t segments = 0;
};

// The segment, loop-tail, place and bob animations of a timeline at `input.now`.
Result render(const Input& input);

// The key sample indices of the "place" path: 0, the ends of the longest chords that stay within
// 0.25 points of every sample they skip (at most 119 steps), and n − 1.
std::vector<size_t> placeKeys(const std::vector<QPointF>& points);

// Idle motions for a look's motion words, starting at `now` with the figure's phase.
std::vector<Animation> idleMotion(const std::vector<TarvelKit::Motion>& motion, double now, double phase);
// A reaction ("wiggle", "spin"); none for other motions.
std::optional<Animation> reaction(const TarvelKit::Motion& motion, double now);
// The rising heart from `start` (parent coordinates, y up), drifting by `drift` points.
std::vector<Animation> heart(QPointF start, double drift, bool reduceMotion, double now);
// How long the heart lasts.
inline constexpr double heartDuration = 1.2;

} // namespace FigurePlan
