#pragma once

// A caller's handle for cancelling its own cloud operation. Copies share one state: the caller
// keeps one copy and hands another to the operation; `cancel()` aborts the request in flight
// (or stops the operation before it sends), and the operation then throws Cancelled. A default
// handle never cancels. Main thread only.

#include <QObject>
#include <memory>

class CloudCancelSignal : public QObject {
    Q_OBJECT
signals:
    void cancelled();
};

class CloudCancel {
public:
    CloudCancel() = default;
    // A handle that can be cancelled.
    static CloudCancel make();

    void cancel() const;
    bool isCancelled() const { return m_state && m_state->cancelled; }
    // Emits `cancelled()` once, on cancel; none for a handle that never cancels.
    CloudCancelSignal* signal() const { return m_state ? &m_state->signal : nullptr; }

private:
    struct State {
        bool cancelled = false;
        CloudCancelSignal signal;
    };
    std::shared_ptr<State> m_state;
};
