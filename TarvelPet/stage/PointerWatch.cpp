/*
 * Runs one evaluation, `check`, from two triggers: the pointer's own movements and a timer that
 * `check` itself starts inside the panel and stops outside it. Until `start` has run, `check` does
 * nothing. `report` is the one place that stores the current target and tells the owner, so
 * repeated evaluations of an unchanged target stay silent.
 */
#include "PointerWatch.h"

#include "platform/PointerSource.h"

PointerWatch::PointerWatch(PointerSource& pointer, QObject* parent) : QObject(parent), m_pointer(&pointer)
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &PointerWatch::check);
}

PointerWatch::~PointerWatch()
{
    disconnect(m_moves);
}

void PointerWatch::start(FrameProvider frame, SceneProvider scene)
{
    if (m_running)
        return;
    m_running = true;
    m_frame = std::move(frame);
    m_scene = std::move(scene);
    if (m_pointer)
        m_moves = connect(m_pointer, &PointerSource::moved, this, &PointerWatch::check);
}

void PointerWatch::stop()
{
    disconnect(m_moves);
    // Cleared before the report, so an owner called back from it finds the watch already stopped.
    m_running = false;
    m_inside = false;
    stopPoll();
    if (m_over)
        report(std::nullopt);
}

void PointerWatch::check()
{
    if (!m_running || !m_pointer)
        return;
    const std::optional<QRectF> frame = m_frame ? m_frame() : std::nullopt;
    if (!frame) {
        // Without a panel there is nothing to report; a poll left over from a panel that went away
        // would only spend time.
        m_inside = false;
        stopPoll();
        return;
    }
    const QPointF m = m_pointer->location();
    std::optional<StageTarget> target;
    const bool was = m_inside;
    m_inside = containsHalfOpen(*frame, m);
    if (m_inside && !was && onEnter)
        onEnter();
    if (m_inside) {
        startPoll();
        // Desk y runs up and content y down. `bottom()` is the panel's larger y, so with a panel
        // from 0 to 200 a pointer at 150 lies 50 below its top.
        if (m_scene)
            target = stageTarget(m_scene(), QPointF(m.x() - frame->left(), frame->bottom() - m.y()));
    } else {
        stopPoll();
    }
    if (target != m_over)
        report(target);
}

void PointerWatch::startPoll()
{
    if (!m_poll.isActive())
        m_poll.start();
}

void PointerWatch::stopPoll()
{
    m_poll.stop();
}

void PointerWatch::report(const std::optional<StageTarget>& target)
{
    m_over = target;
    if (onChange)
        onChange(target);
}

#include "moc_PointerWatch.cpp"
