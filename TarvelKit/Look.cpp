/*
 * Converts a look, its clips and their parts between JSON and structs, and answers small questions
 * about a clip's poses and ground covered. Look::decode reads the clips, Clip::decode reads their
 * frames, and rectangles and sizes take their integers through leadingIntegers. The encoders write
 * the same member names back. Clip::encode leaves out a false "flips" and the "loop" of a once
 * clip, because reading takes their absence as false.
 */
#include "Look.h"

#include <QHashFunctions>
#include <array>
#include <cmath>

namespace TarvelKit {

namespace {

// The element after the last one of an array that ended too early.
[[noreturn]] void endOfArray(const JSONDecoder& d, size_t index)
{
    // The missing index is appended to the path: [5, 6] read as a rectangle is reported at element
    // 2.
    throw DecodeError(DecodeError::Kind::ValueNotFound, d.path() + QStringList{QString::number(index)},
                      QStringLiteral("Unkeyed container is at end."));
}

// Reads the integers of a fixed-size array form in order.
template <size_t N>
std::array<qint64, N> leadingIntegers(const JSONDecoder& d)
{
    const auto& a = d.array();
    std::array<qint64, N> out{};
    // Looks at the first N elements only. A longer array passes here, and the caller decides
    // whether the surplus is an error.
    for (size_t i = 0; i < N; ++i) {
        if (i >= a.size())
            endOfArray(d, i);
        // Frames are the bulk of a manifest: take a plain whole number directly, and leave
        // everything else to the codec, which reports it with its place.
        const auto n = a[i].number();
        // Within 2^53 a double holds every whole number exactly, so the cast can neither overflow
        // nor round. NaN fails the first comparison; a fraction such as 1.5 fails it too and goes
        // to the codec.
        if (n && *n == std::trunc(*n) && *n >= -9007199254740992.0 && *n <= 9007199254740992.0)
            out[i] = qint64(*n);
        else
            out[i] = d.element(i).decode<qint64>();
    }
    return out;
}

} // namespace

// ---- FrameRect ----

FrameRect FrameRect::decode(const JSONDecoder& d)
{
    const auto v = leadingIntegers<4>(d);
    // Fewer than four elements have already thrown, so past this check there are exactly four.
    // Because the elements are read first, a bad one among them is reported before the surplus
    // length.
    if (d.array().size() > 4)
        d.dataCorrupted(QStringLiteral("A frame is [x, y, width, height]"));
    return FrameRect(v[0], v[1], v[2], v[3]);
}

JSONValue FrameRect::encode() const
{
    return JSONValue::Array{x, y, width, height};
}

size_t qHash(const FrameRect& rect, size_t seed)
{
    return qHashMulti(seed, rect.x, rect.y, rect.width, rect.height);
}

// ---- FrameSize ----

FrameSize FrameSize::decode(const JSONDecoder& d)
{
    const auto v = leadingIntegers<2>(d);
    return FrameSize(v[0], v[1]);
}

JSONValue FrameSize::encode() const
{
    return JSONValue::Array{width, height};
}

size_t qHash(const FrameSize& size, size_t seed)
{
    return qHashMulti(seed, size.width, size.height);
}

// ---- Motion ----

const Motion Motion::breathe("breathe");
const Motion Motion::sway("sway");
const Motion Motion::bob("bob");
const Motion Motion::wiggle("wiggle");
const Motion Motion::spin("spin");

const std::vector<Motion>& Motion::known()
{
    // Filled on the first call by copying the constants above, which must be initialised by then.
    static const std::vector<Motion> words{breathe, sway, bob, wiggle, spin};
    return words;
}

// ---- Clip ----

Clip::Push Clip::Push::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Push p;
    p.at = k.required<qint64>("at");
    p.distance = k.required<double>("distance");
    return p;
}

JSONValue Clip::Push::encode() const
{
    return JSONValue::Object{{"at", at}, {"distance", distance}};
}

Clip::Clip(QString sheet, std::vector<FrameRect> frames, std::optional<FrameSize> box,
           std::optional<std::vector<FrameRect>> places, double fps, Span span, std::optional<double> travel,
           std::optional<std::vector<double>> advance, std::optional<Term> meaning, bool flips,
           std::optional<Push> push)
    : sheet(std::move(sheet)), frames(std::move(frames)), box(std::move(box)), places(std::move(places)), fps(fps),
      span(std::move(span)), travel(travel), advance(std::move(advance)), meaning(std::move(meaning)), flips(flips),
      push(push)
{
}

QStringList Clip::poses() const
{
    // The pose in which the clip ends comes last in both forms, and the list is never empty;
    // restPose relies on both.
    if (span.kind() == Span::Kind::transition)
        return {span.from(), span.to()};
    return {span.pose()};
}

bool Clip::moves() const
{
    // A travel of zero or below does not settle the answer: with travel 0 and advance [0, 2] the
    // clip still moves.
    if (travel && *travel > 0)
        return true;
    if (advance)
        for (double step : *advance)
            if (step > 0)
                return true;
    return false;
}

double Clip::distance() const
{
    // Negative steps are added as they are, so [3, -1] gives 1 step less than its largest, 2,
    // while moves() looks only for a positive one. The speed in `travel` plays no part.
    double sum = 0;
    if (advance)
        for (double step : *advance)
            sum += step;
    return sum;
}

Clip Clip::decode(const JSONDecoder& d)
{
    // The order of the reads decides which fault a broken clip reports.
    const auto k = d.keyed();
    Clip c;
    c.sheet = k.required<QString>("sheet");
    c.frames = k.required<std::vector<FrameRect>>("frames");
    c.box = k.optional<FrameSize>("box");
    c.places = k.optional<std::vector<FrameRect>>("places");
    c.fps = k.required<double>("fps");
    c.travel = k.optional<double>("travel");
    c.advance = k.optional<std::vector<double>>("advance");
    c.flips = k.value<bool>("flips", false);
    c.push = k.optional<Push>("push");
    c.meaning = k.optional<Term>("as");
    // The presence of "pose" chooses the form. With it, "loop" decides between loop and once, and
    // "from" and "to" are not read; without it both are required and "loop" is ignored.
    if (auto pose = k.optional<QString>("pose")) {
        c.span = k.value<bool>("loop", false) ? Span::loop(*pose) : Span::once(*pose);
    } else {
        // Read into locals because C++ leaves the evaluation order of function arguments open;
        // this way a missing "from" is reported before a missing "to".
        QString from = k.required<QString>("from");
        QString to = k.required<QString>("to");
        c.span = Span::transition(std::move(from), std::move(to));
    }
    return c;
}

JSONValue Clip::encode() const
{
    JSONValue::Object o;
    o["sheet"] = sheet;
    o["frames"] = toJSON(frames);
    putIfPresent(o, "box", box);
    putIfPresent(o, "places", places);
    o["fps"] = fps;
    putIfPresent(o, "travel", travel);
    putIfPresent(o, "advance", advance);
    if (flips)
        o["flips"] = true;
    putIfPresent(o, "push", push);
    putIfPresent(o, "as", meaning);
    // Each form writes just the members by which decode recognises it. "pose" must not appear for
    // a transition, or it would be read back as a once clip.
    switch (span.kind()) {
    case Span::Kind::loop:
        o["pose"] = span.pose();
        o["loop"] = true;
        break;
    case Span::Kind::once:
        o["pose"] = span.pose();
        break;
    case Span::Kind::transition:
        o["from"] = span.from();
        o["to"] = span.to();
        break;
    }
    return o;
}

// ---- Look ----

Look Look::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Look l;
    l.still = k.required<QString>("still");
    l.motion = k.value<std::vector<Motion>>("motion", {});
    l.poses = k.value<std::map<QString, QString>>("poses", {});
    l.clips = k.value<std::map<QString, Clip>>("clips", {});
    return l;
}

JSONValue Look::encode() const
{
    // Empty collections are written too, although reading would accept their absence.
    return JSONValue::Object{
        {"still", still},
        {"motion", toJSON(motion)},
        {"poses", toJSON(poses)},
        {"clips", toJSON(clips)},
    };
}

// ---- WebUI ----

WebUI WebUI::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    WebUI w;
    w.entry = k.required<QString>("entry");
    w.transparent = k.value<bool>("transparent", true);
    return w;
}

JSONValue WebUI::encode() const
{
    return JSONValue::Object{{"entry", entry}, {"transparent", transparent}};
}

} // namespace TarvelKit
