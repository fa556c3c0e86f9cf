/*
 * Turns a sampled timeline into layer animations plus the model values that remain once they end.
 * render starts at the sample for `now`, merges equal neighbouring looks into segments, and emits
 * stepped picture and mirror tracks, then the loop tail, the root path and the walking bounces.
 * That order matters, because evaluate applies animations in list order and a later one works on
 * the result of an earlier one. Looks are cached for one render, and image tracks hold indices
 * into the result's image table. Idle motions, reactions and the heart are built separately from
 * fixed curves and need no timeline.
 */
#include "life/FigurePlan.h"

#include "Reaction.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace FigurePlan {

using TarvelKit::Motion;
using KA::CalculationMode;
using KA::FillMode;
using KA::FrameRateRange;
using KA::Timing;
using KA::TimingCurve;

// The body reads the members, since the parameters have been moved from by then. The layer is
// checked before the path because "position" means rootPosition on the root layer but position on
// the picture layer. Heart animations keep Property::other and are found by key path instead.
Animation::Animation(QString k, Layer l, QString path, Values v)
    : key(std::move(k)), layer(l), keyPath(std::move(path)), values(std::move(v))
{
    using P = Property;
    switch (layer) {
    case Layer::root:
        property = keyPath == u"position" ? P::rootPosition : P::other;
        break;
    case Layer::host:
        property = keyPath == u"transform.translation.y" ? P::translationY
                   : keyPath == u"transform.scale.x"     ? P::scaleX
                   : keyPath == u"transform.scale.y"     ? P::scaleY
                   : keyPath == u"transform.rotation.z"  ? P::rotation
                                                         : P::other;
        break;
    case Layer::mirror:
        property = keyPath == u"transform" ? P::mirror : P::other;
        break;
    case Layer::picture:
        property = keyPath == u"contents"       ? P::contents
                   : keyPath == u"contentsRect" ? P::contentsRect
                   : keyPath == u"bounds"       ? P::bounds
                   : keyPath == u"position"     ? P::position
                                                : P::other;
        break;
    case Layer::heart:
        break;
    }
    // Bounces match by prefix because render numbers them bob0, bob1 and so on, one for each
    // walking run. Picture, mirror and heart keys fall through to Kind::other.
    kind = key == u"breathe"       ? Kind::breathe
           : key == u"sway"        ? Kind::sway
           : key == u"reaction"    ? Kind::reaction
           : key == u"place"       ? Kind::place
           : key.startsWith(u"bob") ? Kind::bob
                                   : Kind::other;
}

const KA::Timing& Animation::timing() const
{
    // The explicit reference return type matters: without it the lambda would return a copy and
    // the caller would get a dangling reference. The result stays valid only while `values` keeps
    // its current alternative.
    return std::visit([](const auto& a) -> const KA::Timing& { return a.timing; }, values);
}

const KA::FrameRateRange& Animation::frameRate() const
{
    return std::visit([](const auto& a) -> const KA::FrameRateRange& { return a.frameRate; }, values);
}

bool Animation::moves(double t) const
{
    return std::visit([t](const auto& a) { return a.moves(t); }, values);
}

std::optional<double> Animation::nextJump(double t) const
{
    return std::visit([t](const auto& a) { return a.nextJump(t); }, values);
}

FrameRateRange clipFrameRate(double rate)
{
    // Written as a negated comparison so that NaN also lands here, along with zero and negative
    // rates.
    if (!(rate >= 1))
        return {1, 1, 1};
    if (rate >= 120)
        return {8, 120, 120};
    // The order is minimum, maximum, preferred. The minimum is 8 unless the clip is slower: 24
    // gives {8, 24, 24}, while 5 gives {5, 5, 5}, so the minimum does not exceed the maximum.
    return {std::min(8.0, rate), rate, rate};
}

FrameRateRange idleFrameRate() { return {8, 15, 12}; }

namespace {

// Builds the cache key for render's look table. The absent frame has the empty key, a pose is told
// by its name alone, and a clip frame by name and index, so a clip's frame 3 shares one entry
// however many samples show it.
QString lookKey(const std::optional<Choreographer::Frame>& frame)
{
    if (!frame)
        return {};
    if (frame->kind == Choreographer::Frame::Kind::pose)
        return QStringLiteral("pose:") + frame->name;
    return frame->name + QLatin1Char('#') + QString::number(frame->index);
}

// Discrete tracks here pass one more key time than values, the last being 1, so that every value
// has a start and an end. Linear tracks pass one time per value, or none when their values were
// sampled at even steps.
template <class V>
KA::Animation<V> keyframes(std::vector<V> values, std::vector<double> keyTimes, CalculationMode mode, Timing timing,
                           FrameRateRange rate, bool additive = false)
{
    KA::Animation<V> a;
    a.values = std::move(values);
    a.keyTimes = std::move(keyTimes);
    a.mode = mode;
    a.timing = timing;
    a.frameRate = rate;
    a.additive = additive;
    return a;
}

// A look's frame is split into a size with a zero origin (bounds) and a centre (position), because
// the layer is placed by its middle.
QPointF midpoint(const QRectF& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }
QRectF boundsOf(const QRectF& r) { return {0, 0, r.width(), r.height()}; }

struct Segment {
    // Absolute media-clock time at which this look begins; it lasts until the next segment's time.
    double time = 0;
    Look look;
    bool facing = false;
};

// Four picture animations (contents, contents rectangle, bounds, position) over a list of looks.
void addPictureAnimations(Result& out, const QString& prefix, const std::vector<const Look*>& looks,
                          const std::vector<double>& keyTimes, const Timing& timing, FrameRateRange rate)
{
    std::vector<int> images;
    std::vector<QRectF> rects, bounds;
    std::vector<QPointF> positions;
    // Images are shared by cacheKey within one call. The loop tail's call starts with an empty
    // table and may list an image again, but its indices stay right because they come from the
    // current size of out.images.
    QHash<qint64, int> imageIndex;
    for (const Look* look : looks) {
        int index = -1;
        if (!look->contents.isNull()) {
            const qint64 key = look->contents.cacheKey();
            auto it = imageIndex.find(key);
            if (it == imageIndex.end()) {
                it = imageIndex.insert(key, int(out.images.size()));
                out.images.push_back(look->contents);
            }
            index = *it;
        }
        images.push_back(index);
        rects.push_back(look->rect);
        bounds.push_back(boundsOf(look->frame));
        positions.push_back(midpoint(look->frame));
    }
    auto add = [&](const char* path, Values v) {
        // The prefix keeps the loop tail's keys, such as "loop.contents", apart from those of the
        // segments. The four tracks get the same key times and timing, so image, crop, size and
        // place change together.
        out.animations.push_back({prefix + QLatin1String(path), Layer::picture, QLatin1String(path), std::move(v)});
    };
    add("contents", keyframes(std::move(images), keyTimes, CalculationMode::discrete, timing, rate));
    add("contentsRect", keyframes(std::move(rects), keyTimes, CalculationMode::discrete, timing, rate));
    add("bounds", keyframes(std::move(bounds), keyTimes, CalculationMode::discrete, timing, rate));
    add("position", keyframes(std::move(positions), keyTimes, CalculationMode::discrete, timing, rate));
}

} // namespace

std::vector<size_t> placeKeys(const std::vector<QPointF>& points)
{
    const size_t n = points.size();
    std::vector<size_t> keys;
    if (n == 0)
        return keys;
    keys.push_back(0);
    size_t c = 0;
    // Compares a skipped sample with the chord at the same moment, not with the nearest point on
    // it, so the pace is kept as well as the shape. For x = 0, 1, 4 the chord expects 2 in the
    // middle; the sample is 1 away, so the chord fails although the points lie on one line.
    auto chordHolds = [&](size_t from, size_t to) {
        // Bounds the cost of a test, which grows with the chord's length. 121 evenly spaced
        // samples give keys 0, 119 and 120.
        if (to - from > 119)
            return false;
        const QPointF a = points[from];
        const QPointF d = points[to] - a;
        const double span = double(to - from);
        for (size_t j = 1; j < to - from; ++j) {
            const QPointF expected = a + d * (double(j) / span);
            const QPointF off = points[from + j] - expected;
            if (std::hypot(off.x(), off.y()) > 0.25)
                return false;
        }
        return true;
    };
    // Starts at 2 because a chord between neighbours skips nothing. When the chord to l fails, l -
    // 1 is the last end that held, and the next chord starts there.
    for (size_t l = 2; l < n; ++l) {
        if (chordHolds(c, l))
            continue;
        keys.push_back(l - 1);
        c = l - 1;
    }
    if (n > 1 && keys.back() != n - 1)
        keys.push_back(n - 1);
    return keys;
}

Result render(const Input& in)
{
    Result out;
    // The negated comparison also rejects a NaN width. An empty result leaves its optional model
    // values unset, which means unchanged.
    if (!in.timeline || in.timeline->samples.empty() || !(in.box.width() > 0))
        return out;
    const LifeTimeline& tl = *in.timeline;
    const size_t count = tl.samples.size();
    // A `now` before the timeline uses the first sample and one past its end uses the last, so at
    // least one sample remains.
    const size_t i0 = size_t(std::clamp<qint64>(tl.sampleIndex(in.now), 0, qint64(count) - 1));
    auto timeOf = [&](size_t i) { return tl.start + tl.step * double(i); };

    // Clips in view.
    for (size_t i = i0; i < count; ++i) {
        const auto& f = tl.samples[i].frame;
        if (f && f->kind == Choreographer::Frame::Kind::clip)
            out.clipsInView.insert(f->name);
    }
    if (tl.tail.kind == LifeTail::Kind::loop)
        out.clipsInView.insert(tl.tail.clip);

    // Segments: runs of equal looks and facings.
    QHash<QString, std::optional<Look>> looks;
    // The reference points into the hash and may be invalidated by a later insert, so both callers
    // copy the look. A missing look is cached too, so lookOf is not asked again for that frame
    // during this render.
    auto lookFor = [&](const std::optional<Choreographer::Frame>& frame) -> const std::optional<Look>& {
        const QString key = lookKey(frame);
        auto it = looks.find(key);
        if (it == looks.end())
            it = looks.insert(key, in.lookOf ? in.lookOf(frame) : std::nullopt);
        return *it;
    };
    std::vector<Segment> segments;
    std::optional<Look> previous = in.current;
    for (size_t i = i0; i < count; ++i) {
        const LifeSample& s = tl.samples[i];
        std::optional<Look> look = lookFor(s.frame);
        // A frame without a look yet keeps the previous picture, beginning with what is shown now.
        // If nothing is known at all, the sample is skipped and the first segment starts later.
        if (!look)
            look = previous;
        if (!look)
            continue;
        // Exclusive or: a flipped figure facing left is drawn unmirrored. True becomes a
        // horizontal scale of -1.
        const bool facing = in.flipped != s.facingLeft;
        if (segments.empty() || !(segments.back().look == *look) || segments.back().facing != facing)
            segments.push_back({timeOf(i), *look, facing});
        previous = look;
    }
    out.segments = segments.size();

    // The drawing rate: the fastest clip in view.
    double rate = 0;
    if (in.look)
        for (const QString& name : out.clipsInView) {
            const auto it = in.look->clips.find(name);
            if (it != in.look->clips.end())
                rate = std::max(rate, it->second.fps);
        }
    if (rate <= 0)
        rate = 24;

    // A single segment needs no animation; these model values alone show it.
    if (!segments.empty()) {
        out.finalLook = segments.back().look;
        out.finalMirrored = segments.back().facing;
    }

    if (segments.size() >= 2) {
        const double t0 = segments.front().time;
        // If the last look begins at the last sample, one more step gives it some duration. With a
        // step of 0.1 and segments at 0 and 1.0, the end is 1.1 and the key times are 0, 0.909 and
        // 1.
        const double tEnd = std::max(timeOf(count - 1), segments.back().time + tl.step);
        const double T = std::max(tEnd - t0, 0.001);
        std::vector<double> keyTimes;
        std::vector<const Look*> segmentLooks;
        std::vector<double> facings;
        bool left = false, right = false;
        for (const Segment& s : segments) {
            keyTimes.push_back((s.time - t0) / T);
            // Points into `segments`, which must not grow or move until the picture tracks are
            // built.
            segmentLooks.push_back(&s.look);
            facings.push_back(s.facing ? -1.0 : 1.0);
            (s.facing ? left : right) = true;
        }
        keyTimes.push_back(1.0);
        Timing timing;
        timing.beginTime = t0;
        timing.duration = T;
        timing.fill = FillMode::both;
        timing.removedOnCompletion = true;
        const FrameRateRange range = clipFrameRate(rate);
        addPictureAnimations(out, QString(), segmentLooks, keyTimes, timing, range);
        // Without a turn, finalMirrored already gives the right scale for the whole span.
        if (left && right)
            out.animations.push_back({QStringLiteral("transform"), Layer::mirror, QStringLiteral("transform"),
                                      keyframes(std::move(facings), keyTimes, CalculationMode::discrete, timing, range)});
    }

    // The loop tail: the steady clip after the end repeats by itself.
    if (tl.tail.kind == LifeTail::Kind::loop && in.look) {
        const auto it = in.look->clips.find(tl.tail.clip);
        if (it != in.look->clips.end()) {
            const TarvelKit::Clip& clip = it->second;
            const size_t n = clip.frames.size();
            if (n > 1 && clip.fps > 0) {
                std::vector<std::optional<Look>> frameLooks;
                for (size_t k = 0; k < n; ++k)
                    frameLooks.push_back(lookFor(Choreographer::Frame::clip(tl.tail.clip, qint64(k))));
                // The loop is left out unless every frame has its look, so it has no gaps.
                if (std::all_of(frameLooks.begin(), frameLooks.end(), [](const auto& l) { return l.has_value(); })) {
                    const double mt = std::max(in.now, timeOf(count - 1));
                    const double cycle = double(n) / clip.fps;
                    // Enters the cycle where the clip's origin puts it. Four frames at 8 fps make
                    // a 0.5 s cycle; starting 1.3 s after the origin gives an offset of 0.3, which
                    // is frame 2. fmod keeps the sign of a negative difference, hence the
                    // correction below.
                    double offset = std::fmod(mt - tl.tail.origin, cycle);
                    if (offset < 0)
                        offset += cycle;
                    std::vector<double> keyTimes;
                    for (size_t k = 0; k <= n; ++k)
                        keyTimes.push_back(double(k) / double(n));
                    std::vector<const Look*> ptrs;
                    for (const auto& l : frameLooks)
                        ptrs.push_back(&*l);
                    Timing timing;
                    timing.beginTime = mt;
                    timing.duration = cycle;
                    timing.repeatCount = INFINITY;
                    timing.timeOffset = offset;
                    // Before `mt` the loop contributes nothing and the segment tracks show
                    // through; from then on it overrides them, being later in the list.
                    timing.fill = FillMode::none;
                    addPictureAnimations(out, QStringLiteral("loop."), ptrs, keyTimes, timing, clipFrameRate(clip.fps));
                }
            }
        }
    }

    // The path along the ledge.
    if (in.placement) {
        if (in.carried) {
            // A carried figure takes a fixed place 6 points higher, and the timeline's path is
            // ignored.
            out.rootPosition = in.placement(*in.carried) + QPointF(0, 6);
        } else {
            const double lastX = tl.samples.back().x;
            // The model position is the path's end, so the figure rests there once the animation
            // is over.
            out.rootPosition = in.placement(lastX);
            const bool still = std::all_of(tl.samples.begin() + qint64(i0), tl.samples.end(),
                                           [&](const LifeSample& s) { return std::abs(s.x - lastX) <= 1e-6; });
            if (!still) {
                const size_t n = count - i0;
                std::vector<QPointF> points;
                points.reserve(n);
                for (size_t k = 0; k < n; ++k)
                    points.push_back(in.placement(tl.samples[i0 + k].x));
                const std::vector<size_t> keys = placeKeys(points);
                const double D = std::max(tl.step * double(n - 1), tl.step);
                std::vector<QPointF> values;
                std::vector<double> keyTimes;
                for (size_t k : keys) {
                    values.push_back(points[k]);
                    // Key k is a sample index, so dividing by the whole span keeps the original
                    // timing even though the keys are unevenly spaced.
                    keyTimes.push_back(tl.step * double(k) / D);
                }
                Timing timing;
                timing.beginTime = timeOf(i0);
                timing.duration = D;
                timing.fill = FillMode::both;
                out.animations.push_back({QStringLiteral("place"), Layer::root, QStringLiteral("position"),
                                          keyframes(std::move(values), std::move(keyTimes), CalculationMode::linear,
                                                    timing, FrameRateRange{30, 60, 60})});
            }
        }
    }

    // Bounces while walking.
    if (in.bob) {
        int run = 0;
        size_t i = i0;
        while (i < count) {
            if (!tl.samples[i].moving) {
                ++i;
                continue;
            }
            const double begin = timeOf(i);
            size_t j = i;
            while (j < count && tl.samples[j].moving)
                ++j;
            // A run that reaches the end of the samples includes the last sample's full step.
            const double end = j < count ? timeOf(j) : tl.start + tl.step * double(count);
            Timing timing;
            timing.beginTime = begin;
            timing.duration = 0.25;
            timing.autoreverses = true;
            // One bounce up and down takes 0.5 s, so the count is twice the run's length: 1.75 s
            // gives 3.5. The floor of 0.5 lets a very short run still play one full rise.
            timing.repeatCount = std::max(2 * (end - begin), 0.5);
            timing.timing = TimingCurve::easeOut;
            auto bounce = KA::Animation<double>::fromTo(0, 0.035 * in.box.height(), timing);
            bounce.additive = true;
            bounce.frameRate = {15, 30, 30};
            out.animations.push_back({QStringLiteral("bob") + QString::number(run++), Layer::host,
                                      QStringLiteral("transform.translation.y"), bounce});
            i = j;
        }
    }
    return out;
}

std::vector<Animation> idleMotion(const std::vector<Motion>& motion, double now, double phase)
{
    std::vector<Animation> out;
    auto has = [&](const Motion& m) { return std::find(motion.begin(), motion.end(), m) != motion.end(); };
    Timing timing;
    timing.beginTime = now;
    timing.autoreverses = true;
    timing.repeatCount = INFINITY;
    timing.timing = TimingCurve::easeInEaseOut;
    // The phase shifts the starting point within the cycle, so figures with different phases do
    // not move in unison.
    timing.timeOffset = phase;
    if (has(Motion::breathe)) {
        timing.duration = 1.7;
        // Height grows while width shrinks, and the reverse on the way back. These are whole scale
        // values, not offsets, so they replace the model scale instead of adding to it; a full
        // breath takes 3.4 s.
        auto tall = KA::Animation<double>::fromTo(0.982, 1.018, timing);
        auto narrow = KA::Animation<double>::fromTo(1.008, 0.992, timing);
        tall.frameRate = narrow.frameRate = idleFrameRate();
        out.push_back({QStringLiteral("breathe"), Layer::host, QStringLiteral("transform.scale.y"), tall});
        out.push_back({QStringLiteral("breathe"), Layer::host, QStringLiteral("transform.scale.x"), narrow});
    }
    if (has(Motion::sway)) {
        timing.duration = 2.1;
        auto sway = KA::Animation<double>::fromTo(-0.035, 0.035, timing);
        // Being additive, the tilt of about 2 degrees either way combines with a wiggle on the
        // same property.
        sway.additive = true;
        sway.frameRate = idleFrameRate();
        out.push_back({QStringLiteral("sway"), Layer::host, QStringLiteral("transform.rotation.z"), sway});
    }
    return out;
}

std::optional<Animation> reaction(const Motion& motion, double now)
{
    std::vector<double> values;
    QString path;
    if (motion == Motion::wiggle) {
        path = QStringLiteral("transform.rotation.z");
        // Shrinking offsets in radians that start and end at 0, so the figure neither jumps nor
        // stays tilted.
        values = {0, 0.12, -0.1, 0.07, -0.04, 0.02, 0};
    } else if (motion == Motion::spin) {
        path = QStringLiteral("transform.scale.x");
        // Offsets added to a scale near 1: at i = 3 the offset is -1 and the figure is edge-on, at
        // i = 6 it is -2 and the figure is reversed, and at i = 12 it is back to 0.
        for (int i = 0; i <= 12; ++i)
            values.push_back(std::cos(2 * std::numbers::pi * i / 12) - 1);
    } else {
        return std::nullopt;
    }
    Timing timing;
    timing.beginTime = now;
    timing.duration = TarvelKit::Reaction::duration(motion);
    return Animation{QStringLiteral("reaction"), Layer::host, path,
                     keyframes(std::move(values), {}, CalculationMode::linear, timing, FrameRateRange{15, 30, 30}, true)};
}

std::vector<Animation> heart(QPointF start, double drift, bool reduceMotion, double now)
{
    std::vector<QPointF> positions;
    std::vector<double> opacity, scale;
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        // The sideways path reaches +drift at a third of the time, crosses the start at two thirds
        // and ends at -drift. The rise slows as it goes: 22.5 of its 30 points are done at half
        // time. With reduced motion the heart stays put at full size and only fades.
        positions.push_back(reduceMotion ? start
                                         : QPointF(start.x() + drift * std::sin(1.5 * std::numbers::pi * t),
                                                   start.y() + 30 * (1 - (1 - t) * (1 - t))));
        // Fully opaque from t = 0.125 to 0.6, then fades evenly to 0 at the end.
        opacity.push_back(t < 0.6 ? std::min(8 * t, 1.0) : 1 - (t - 0.6) / 0.4);
        scale.push_back(reduceMotion ? 1.0 : 0.6 + 0.4 * std::min(3 * t, 1.0));
    }
    Timing timing;
    timing.beginTime = now;
    timing.duration = heartDuration;
    const FrameRateRange range{24, 30, 30};
    // The three tracks share the key "rise", so they are told apart by key path.
    return {
        {QStringLiteral("rise"), Layer::heart, QStringLiteral("position"),
         keyframes(std::move(positions), {}, CalculationMode::linear, timing, range)},
        {QStringLiteral("rise"), Layer::heart, QStringLiteral("opacity"),
         keyframes(std::move(opacity), {}, CalculationMode::linear, timing, range)},
        {QStringLiteral("rise"), Layer::heart, QStringLiteral("transform.scale"),
         keyframes(std::move(scale), {}, CalculationMode::linear, timing, range)},
    };
}

} // namespace FigurePlan
