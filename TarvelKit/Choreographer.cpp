/*
 * Works out which frame of which clip, or which still pose, a look shows at a given time. Requests
 * only change the plan: they fill a queue with the transitions and clips to play, or ask the
 * current loop to settle. The plan is carried forward by `frame`, which ends clips whose time is
 * up, starts the queued ones and falls back to a rest loop or a held pose. The start time of the
 * current clip and the time of the last request together fix when a loop ends.
 */
#include "Choreographer.h"

#include "LookRoutes.h"

#include <algorithm>
#include <cmath>

namespace TarvelKit {

namespace {

// Seconds the clip lasts; 0 for a clip without frames or without a usable frame rate.
double lengthOf(const Clip& c)
{
    // Written as !(fps > 0) so that a NaN rate is refused along with zero and negative ones.
    if (c.frames.empty() || !(c.fps > 0) || !std::isfinite(c.fps))
        return 0;
    const double length = double(c.frames.size()) / c.fps;
    return length > 0 ? length : 0;
}

bool isPlayableLoop(const Clip& c) { return c.span.isLoop() && lengthOf(c) > 0; }

QString startPose(const Clip& c) { return c.poses().constFirst(); }
QString endPose(const Clip& c) { return c.poses().constLast(); }

} // namespace

Choreographer::Choreographer(Look look, double now)
    : m_look(std::move(look)), m_restLoops(m_look), m_started(now), m_requestedAt(now)
{
    m_pose = restPose(m_look, m_restLoops);
    if (m_pose)
        m_current = playableRestLoop(*m_pose);
}

const Clip* Choreographer::clipNamed(const QString& name) const
{
    const auto it = m_look.clips.find(name);
    return it == m_look.clips.end() ? nullptr : &it->second;
}

std::optional<QString> Choreographer::playableRestLoop(const QString& pose) const
{
    auto name = m_restLoops.on(pose);
    // A rest loop of no length is refused, because `frame` would finish it at once and choose it
    // again without end.
    if (name && lengthOf(*clipNamed(*name)) > 0)
        return name;
    return std::nullopt;
}

QString Choreographer::requestStart(const QString& fallback) const
{
    // The current clip plays out before a queue starts, so a route begins at its end pose. Clips
    // still queued don't count, since a new request replaces them. With neither clip nor pose, the
    // fallback makes the route start at its own target.
    if (m_current)
        return endPose(*clipNamed(*m_current));
    if (m_pose)
        return *m_pose;
    return fallback;
}

bool Choreographer::isSteady() const
{
    return m_current && isPlayableLoop(*clipNamed(*m_current)) && m_queue.empty() && !m_settling;
}

bool Choreographer::play(const QString& name, double now)
{
    const Clip* requested = clipNamed(name);
    if (!requested)
        return false;
    if (m_current == name && isPlayableLoop(*requested)) {
        // Already on screen: keep it running without a restart.
        m_queue.clear();
        m_settling = false;
        return true;
    }
    const QString target = startPose(*requested);
    // The route is found before any state changes, so a refused request leaves the running plan as
    // it was.
    const auto way = route(m_look, requestStart(target), target);
    if (!way)
        return false;
    std::deque<QString> queue(way->begin(), way->end());
    queue.push_back(name);
    takeQueue(std::move(queue), now);
    return true;
}

bool Choreographer::playSequence(const QStringList& names, double now)
{
    if (names.isEmpty())
        return false;
    const Clip* first = clipNamed(names.constFirst());
    if (!first)
        return false;
    // Follows the pose through the list: each route starts where the clip before it ended. The
    // queue stays local until every name has a route, so a failure halfway changes nothing.
    QString cursor = requestStart(startPose(*first));
    std::deque<QString> queue;
    for (const QString& name : names) {
        const Clip* c = clipNamed(name);
        if (!c)
            return false;
        const auto way = route(m_look, cursor, startPose(*c));
        if (!way)
            return false;
        queue.insert(queue.end(), way->begin(), way->end());
        queue.push_back(name);
        cursor = endPose(*c);
    }
    takeQueue(std::move(queue), now);
    return true;
}

void Choreographer::takeQueue(std::deque<QString> queue, double now)
{
    // The queue must not be empty, as its front is taken below; both callers add at least one clip
    // name.
    m_queue = std::move(queue);
    m_settling = false;
    m_requestedAt = now;
    // A running clip is not interrupted; `frame` moves on to the queue when that clip ends. Only
    // when nothing runs does the first clip start here.
    if (!m_current) {
        m_current = m_queue.front();
        m_queue.pop_front();
        m_started = now;
    }
}

bool Choreographer::cut(const QString& name, double now)
{
    if (!clipNamed(name))
        return false;
    // No route is looked for, so the clip starts at once from whatever pose is showing.
    m_queue.clear();
    m_settling = false;
    m_requestedAt = now;
    m_current = name;
    m_started = now;
    return true;
}

void Choreographer::settle(double now, bool immediately)
{
    m_queue.clear();
    if (!m_current)
        return;
    if (!immediately) {
        m_settling = true;
        m_requestedAt = now;
        return;
    }
    // Jumps to the pose the current clip would have ended in, skipping its remaining frames.
    QString pose = endPose(*clipNamed(*m_current));
    if (isPassing(pose)) {
        // Step off a passing pose the way its first transition (by name) leads, without playing it.
        for (const auto& [name, c] : m_look.clips) {
            if (c.span.leaves(pose)) {
                pose = c.span.to();
                break;
            }
        }
    }
    m_pose = pose;
    m_settling = false;
    m_current = playableRestLoop(pose);
    if (m_current)
        m_started = now;
}

std::optional<Choreographer::Frame> Choreographer::frame(double t)
{
    // Each pass either answers or finishes a clip; a finished clip is followed by a queued clip
    // or by a rest loop of positive length, which only ends when asked to, so this terminates.
    while (m_current) {
        const Clip& c = *clipNamed(*m_current);
        const double length = lengthOf(c);
        const bool loop = c.span.isLoop() && length > 0;
        const bool endless = loop && m_queue.empty() && !m_settling;
        double end = m_started + length;
        if (loop && !endless) {
            // A loop asked to end finishes the cycle it is in, and plays at least one. With a
            // length of 2, started at 10 and asked at 13, 1.5 cycles round up to 2 and it ends at
            // 14.
            const double cycles = std::max(1.0, std::ceil((m_requestedAt - m_started) / length));
            end = m_started + length * cycles;
        }
        // A clip of no length is over the moment it starts, whatever the time.
        if (endless || (length > 0 && t < end)) {
            double elapsed = std::max(t - m_started, 0.0);
            if (loop)
                elapsed = std::fmod(elapsed, length);
            const double last = double(c.frames.size()) - 1;
            // At 8 frames a second, 0.3 seconds in gives 2.4 and so frame 2. The cap at the last
            // frame below catches rounding at the very end of a clip.
            double index = std::trunc(elapsed * c.fps);
            if (!(index >= 0)) // before the start, or no usable rate
                index = 0;
            return Frame::clip(*m_current, qint64(std::min(index, last)));
        }

        m_pose = endPose(c);
        if (!m_queue.empty()) {
            m_current = m_queue.front();
            m_queue.pop_front();
            // The next clip starts when this one ended, not at `t`, so a late call loses no time:
            // if a clip ended at 1, a call at 1.5 shows the next one half a second in.
            m_started = end;
            continue;
        }
        m_settling = false;
        m_current = playableRestLoop(*m_pose);
        if (m_current)
            m_started = end;
    }
    // No rest loop can play on this pose, so it is held as a still until the next request.
    if (m_pose)
        return Frame::pose(*m_pose);
    return std::nullopt;
}

} // namespace TarvelKit
