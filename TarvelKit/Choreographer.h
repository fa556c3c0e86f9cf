#pragma once

// Which picture a live figure shows at any moment: a frame of one of its look's clips, or the
// still of a pose. Keeps a queue of clips to play, walks from pose to pose through transition
// clips and falls back to the pose's rest loop when nothing else is asked for.
//
// A plain value without a clock: every call takes the time in seconds, and `frame` (which also
// advances the queue) is called with times that never go backwards.
//
// Clips are expected to have frames and a positive frame rate. One that has no frames or no
// usable rate (an unchecked package) plays as a once clip of no length: it ends the moment it
// starts, and is never taken as a pose's rest loop.

#include "Look.h"
#include "LookRoutes.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace TarvelKit {

class TARVELKIT_EXPORT Choreographer {
public:
    // What to draw.
    struct TARVELKIT_EXPORT Frame {
        enum class Kind { clip, pose };

        Kind kind = Kind::pose;
        QString name;     // the clip's name, or the pose's
        qint64 index = 0; // frame of the clip, from 0 (clip only)

        static Frame clip(QString name, qint64 index) { return Frame{Kind::clip, std::move(name), index}; }
        static Frame pose(QString name) { return Frame{Kind::pose, std::move(name), 0}; }

        bool operator==(const Frame&) const = default;
    };

    // Rests in the look's rest pose and starts its rest loop at `now`.
    Choreographer(Look look, double now);

    const Look& look() const { return m_look; }
    // The rest loops of the look, found once when the choreographer was made.
    const RestLoops& restLoops() const { return m_restLoops; }
    // The pose the figure rests in or that the last finished clip ended in.
    const std::optional<QString>& pose() const { return m_pose; }
    // The clip on screen; none while the still of `pose` shows.
    const std::optional<QString>& current() const { return m_current; }
    // When the current clip began.
    double clipStart() const { return m_started; }

    // A loop is on screen and nothing more is to come.
    bool isSteady() const;

    // Queues the route to the clip and the clip itself, replacing what was queued. Playing the
    // loop already on screen just keeps it running. False, with nothing changed, when the look
    // has no such clip or its start pose cannot be reached.
    bool play(const QString& name, double now);

    // Replaces the queue with the clips and the routes between them. All or nothing: false, with
    // nothing changed, when a clip is missing or a route cannot be found.
    bool playSequence(const QStringList& names, double now);

    // Shows the clip at once, without a route. False when the look has no such clip.
    bool cut(const QString& name, double now);

    // Empties the queue. Without `immediately` the current clip finishes (a loop its running
    // cycle) and the figure then rests; with it the figure jumps to the clip's end pose (stepping
    // off a passing pose) and rests there at once.
    void settle(double now, bool immediately);

    // Advances finished clips up to time `t` and tells what to draw; none when there is neither
    // a clip nor a pose.
    std::optional<Frame> frame(double t);

private:
    const Clip* clipNamed(const QString& name) const;
    // The rest loop on `pose`, when it can be played.
    std::optional<QString> playableRestLoop(const QString& pose) const;
    // Where a request starts from: the current clip's end pose, else the pose, else `fallback`.
    QString requestStart(const QString& fallback) const;
    // Replaces the queue after a request; starts its first clip when nothing plays.
    void takeQueue(std::deque<QString> queue, double now);

    Look m_look;
    RestLoops m_restLoops;
    std::optional<QString> m_pose;
    std::optional<QString> m_current;
    std::deque<QString> m_queue;
    bool m_settling = false;
    double m_started = 0;
    double m_requestedAt = 0;
};

} // namespace TarvelKit
