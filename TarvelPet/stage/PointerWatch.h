#pragma once

#include "stage/StageHitTest.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <optional>

class PointerSource;

// Follows the pointer anywhere on the desktop and tells its owner whenever the stage target under
// it changes, so that the ledge panel takes the mouse exactly while something of the ledge lies
// under the pointer. Away from the panel each movement costs one rectangle test; while the pointer
// is inside the panel a 0.1 s poll also runs, so that a target moving under a still pointer (a
// walking pet, a bubble coming or going) is noticed. No timer runs while the pointer is outside.
// Main thread only.
class PointerWatch : public QObject {
    Q_OBJECT
public:
    // The ledge panel's frame in desk space (origin at the bottom-left of the primary screen, y up);
    // none while there is no panel.
    using FrameProvider = std::function<std::optional<QRectF>()>;
    // The stage as drawn now, in the panel's content coordinates (see StageHitScene).
    using SceneProvider = std::function<StageHitScene()>;
    using Consumer = std::function<void(const std::optional<StageTarget>&)>;

    static constexpr int pollInterval = 100; // ms

    explicit PointerWatch(PointerSource& pointer, QObject* parent = nullptr);
    ~PointerWatch() override;

    // Starts following the pointer with these providers; nothing when already started.
    void start(FrameProvider frame, SceneProvider scene);
    // Stops following the pointer and the poll; reports none once if a target was reported.
    void stop();
    // One evaluation (pointer movements and the poll run it).
    void check();

    // Called with each new target (none: nothing under the pointer), only when it differs from the
    // last one reported.
    Consumer onChange;
    // Called when an evaluation finds the pointer inside the panel after it was not (also the first
    // evaluation after a start, and when a panel appears under a still pointer).
    std::function<void()> onEnter;

    const std::optional<StageTarget>& over() const { return m_over; }
    bool isRunning() const { return m_running; }
    // The pointer lay inside the panel at the last evaluation (false while stopped or without a
    // panel). Every movement of the pointer on the desktop is evaluated while running.
    bool inside() const { return m_inside; }
    // The poll's timer is active (a stopped timer costs nothing).
    bool isPolling() const { return m_poll.isActive(); }

private:
    void startPoll();
    void stopPoll();
    void report(const std::optional<StageTarget>& target);

    QPointer<PointerSource> m_pointer;
    FrameProvider m_frame;
    SceneProvider m_scene;
    QMetaObject::Connection m_moves;
    QTimer m_poll;
    std::optional<StageTarget> m_over;
    bool m_running = false;
    bool m_inside = false;
};
