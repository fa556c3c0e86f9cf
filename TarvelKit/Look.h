#pragma once

// A piece's appearance: a still picture, procedural motions, named pose pictures and sprite-sheet
// clips that play on or between those poses. JSON member "look" of manifest.json; the web face of
// a tool piece ("ui") lives here too.
//
// Reading checks the JSON shape only. Frame counts, frame rates, paths and pose names are judged
// by the manifest validation.

#include "JSONCoding.h"
#include "StringWord.h"
#include "Term.h"

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

// A pixel rectangle of a sprite sheet, from the sheet's top-left pixel, y growing downward.
// JSON: exactly four integers [x, y, width, height].
struct TARVELKIT_EXPORT FrameRect {
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;

    FrameRect() = default;
    FrameRect(qint64 x, qint64 y, qint64 width, qint64 height) : x(x), y(y), width(width), height(height) {}

    bool operator==(const FrameRect&) const = default;

    static FrameRect decode(const JSONDecoder& d);
    JSONValue encode() const;
};

TARVELKIT_EXPORT size_t qHash(const FrameRect& rect, size_t seed = 0);

// The size of an untrimmed frame. JSON: [width, height]; further elements are ignored on reading.
struct TARVELKIT_EXPORT FrameSize {
    qint64 width = 0;
    qint64 height = 0;

    FrameSize() = default;
    FrameSize(qint64 width, qint64 height) : width(width), height(height) {}

    bool operator==(const FrameSize&) const = default;

    static FrameSize decode(const JSONDecoder& d);
    JSONValue encode() const;
};

TARVELKIT_EXPORT size_t qHash(const FrameSize& size, size_t seed = 0);

// A procedural motion of the whole picture. Any word reads and writes back unchanged.
struct TARVELKIT_EXPORT Motion : OpenWord<Motion> {
    using OpenWord::OpenWord;

    // Continuous: breathe and sway all the time, bob while the piece moves.
    // Short reactions played on demand: wiggle and spin.
    static const Motion breathe, sway, bob, wiggle, spin;

    // The five words above.
    static const std::vector<Motion>& known();
};

// One animation cut from a sprite sheet.
struct TARVELKIT_EXPORT Clip {
    // Where a clip starts and ends.
    class TARVELKIT_EXPORT Span {
    public:
        enum class Kind {
            loop,      // repeats while the figure rests in `pose`
            once,      // plays one time from `pose`, ending back in it
            transition // takes the figure from `from` to `to`
        };

        Span() = default; // once, on the empty pose
        static Span loop(QString pose) { return Span(Kind::loop, std::move(pose), {}); }
        static Span once(QString pose) { return Span(Kind::once, std::move(pose), {}); }
        static Span transition(QString from, QString to) { return Span(Kind::transition, std::move(from), std::move(to)); }

        Kind kind() const { return m_kind; }
        // The pose of a loop or a once; empty for a transition.
        QString pose() const { return m_kind == Kind::transition ? QString() : m_first; }
        // The ends of a transition; empty for a loop or a once.
        QString from() const { return m_kind == Kind::transition ? m_first : QString(); }
        QString to() const { return m_kind == Kind::transition ? m_second : QString(); }

        bool isLoop() const { return m_kind == Kind::loop; }
        // A transition whose `to` is `pose`.
        bool enters(const QString& pose) const { return m_kind == Kind::transition && m_second == pose; }
        // A transition whose `from` is `pose`.
        bool leaves(const QString& pose) const { return m_kind == Kind::transition && m_first == pose; }

        bool operator==(const Span&) const = default;

    private:
        Span(Kind kind, QString first, QString second)
            : m_kind(kind), m_first(std::move(first)), m_second(std::move(second))
        {
        }

        Kind m_kind = Kind::once;
        QString m_first;  // the pose, or the start of a transition
        QString m_second; // the end of a transition; empty otherwise
    };

    // The moment a clip pushes something: the frame at which the pushed thing starts to move and
    // how far it moves over the clip.
    struct TARVELKIT_EXPORT Push {
        qint64 at = 0;
        double distance = 0;

        Push() = default;
        Push(qint64 at, double distance) : at(at), distance(distance) {}

        bool operator==(const Push&) const = default;

        static Push decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    QString sheet;                              // package-relative path of the sprite sheet
    std::vector<FrameRect> frames;              // in play order
    std::optional<FrameSize> box;               // untrimmed frame size, when frames were trimmed
    std::optional<std::vector<FrameRect>> places; // where trimmed frame i sits inside `box`
    double fps = 0;
    Span span;
    std::optional<double> travel;               // distance per second while the clip plays
    std::optional<std::vector<double>> advance; // distance covered during each frame
    std::optional<Term> meaning;                // JSON key "as"
    bool flips = false;                         // the figure faces the other way afterwards
    std::optional<Push> push;

    Clip() = default;
    // Stores every value unchanged; nothing is checked.
    Clip(QString sheet, std::vector<FrameRect> frames, std::optional<FrameSize> box,
         std::optional<std::vector<FrameRect>> places, double fps, Span span, std::optional<double> travel,
         std::optional<std::vector<double>> advance, std::optional<Term> meaning, bool flips,
         std::optional<Push> push);

    // The pose of a loop or a once, or the from and to of a transition.
    QStringList poses() const;
    // Covers ground: a positive `travel` or any positive `advance` value.
    bool moves() const;
    // The sum of `advance` in order; 0 without one.
    double distance() const;

    bool operator==(const Clip&) const = default;

    static Clip decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// The appearance of a piece.
struct TARVELKIT_EXPORT Look {
    QString still;                      // package-relative path of the still picture
    std::vector<Motion> motion;         // procedural motions the picture runs
    std::map<QString, QString> poses;   // pose name -> package-relative path of its picture
    std::map<QString, Clip> clips;      // clip name -> clip

    Look() = default;
    Look(QString still, std::vector<Motion> motion, std::map<QString, QString> poses, std::map<QString, Clip> clips)
        : still(std::move(still)), motion(std::move(motion)), poses(std::move(poses)), clips(std::move(clips))
    {
    }

    bool operator==(const Look&) const = default;

    static Look decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// The web face of a tool piece: its page inside the package. `transparent` is stored as read.
struct TARVELKIT_EXPORT WebUI {
    QString entry;
    bool transparent = true;

    WebUI() = default;
    WebUI(QString entry, bool transparent) : entry(std::move(entry)), transparent(transparent) {}

    bool operator==(const WebUI&) const = default;

    static WebUI decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
