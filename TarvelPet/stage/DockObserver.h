#pragma once

#include "platform/Clock.h"
#include "platform/DockSource.h"
#include "stage/StageDiagnostics.h"

#include <QObject>
#include <QRectF>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

// The dock as the stage sees it (desk space: origin at the bottom-left of the primary screen, y up).
struct DockSnapshot {
    QRectF resting;      // the dock's rectangle when fully shown (minX, minY, width, height)
    double originY = 0;  // the dock's bottom now; equals resting.y() while fully shown
    double hidden = 0;   // 0 fully shown … 1 fully hidden
    DockScreen screen;   // the screen the dock is on

    bool operator==(const DockSnapshot&) const = default;
};

// Tells the stage where the dock is. Samples the dock every 1.5 s while nothing happens and at 60 Hz
// while it moves or changes size, while the pointer is near a dock that magnifies or hides itself,
// and for 21 samples after every reset or notification of the dock; skips sampling for 0.45 s after
// a workspace change. Every changed snapshot goes to onChange. Main thread only.
class DockObserver : public QObject {
    Q_OBJECT
public:
    using Recorder = std::function<void(const QString& event, const StageFields& fields)>;
    using Consumer = std::function<void(const std::optional<DockSnapshot>&)>;

    static constexpr double slowInterval = 1.5;
    static constexpr double fastInterval = 1.0 / 60.0;
    static constexpr int calmSamples = 21;
    static constexpr double spaceFreeze = 0.45;

    // recorder: where the observer's events go; StageDiagnostics::shared() when empty.
    DockObserver(DockSource& source, const Clock& clock, Recorder recorder = {}, QObject* parent = nullptr);
    ~DockObserver() override;

    void start();
    void stop();
    void sample();
    void reset();
    void wake();

    // The consumer, called from inside sample() with each published snapshot or none.
    Consumer onChange;
    // Publish the next snapshot even if it equals the last one.
    bool mustPublish = false;

    const std::optional<DockSnapshot>& snapshot() const { return m_snapshot; }
    const std::optional<QString>& readFailure() const { return m_readFailure; }
    // The dock's identity (the dock window id on X11, 0 for the work area's stand-in).
    std::optional<quint32> dockPID() const { return m_dockPID; }
    // The last raw frame (screen space: top-left origin, y down); none after a failed read.
    const std::optional<QRectF>& rawFrame() const { return m_rawFrame; }
    // The clock's time (secondsSinceReferenceDate) at the last successful read.
    std::optional<double> lastReadUptime() const { return m_lastReadUptime; }

    bool isRunning() const { return m_timer != nullptr; }
    bool isFast() const { return m_fast; }
    int calm() const { return m_calm; }
    // The sampling timer's interval in seconds; 0 while stopped.
    double interval() const { return m_timer ? m_interval : 0.0; }
    double velocity() const { return m_velocity; }

private:
    double now() const { return m_clock.secondsSinceReferenceDate(); }
    void record(const QString& event, const StageFields& fields = {});
    void setInterval(double seconds);
    void goFast();
    void freezeForSpaceChange();
    void pointerMoved();
    bool pointerNearBottom(double height) const;
    bool magnifiesOrHides() const;
    std::optional<QRectF> read();
    std::optional<DockSnapshot> makeSnapshot(const QRectF& raw);
    void fail(const QString& word, std::optional<int> code = std::nullopt);
    void publish(const std::optional<DockSnapshot>& value);

    DockSource& m_source;
    const Clock& m_clock;
    Recorder m_recorder;

    std::optional<DockSnapshot> m_snapshot;
    QTimer* m_timer = nullptr;
    double m_interval = slowInterval;
    bool m_fast = false;
    int m_calm = 0;
    double m_frozenUntil = -INFINITY;
    double m_lastY = NAN;
    double m_lastSampledAt = 0;
    double m_velocity = 0;
    std::optional<double> m_restingHeight;
    std::optional<QSizeF> m_lastRawSize;
    std::optional<double> m_restingTopY;
    std::optional<QString> m_readFailure;
    std::optional<double> m_lastReadUptime;
    std::optional<quint32> m_dockPID;
    std::optional<QRectF> m_rawFrame;
    std::vector<QRectF> m_screenFrames;
    QMetaObject::Connection m_connections[3];
};
