/*
 * Plays the desktop's part for code that works through DockSource, with no display needed. Queries
 * return whatever the setters stored last, while watchDock() and setWatching() only record the
 * request in public members for a test to inspect. The setters emit nothing, so a test first
 * stores the new state and then emits the matching signal, otherwise a listener would read the old
 * values.
 */
#pragma once

#include "platform/DockSource.h"

// A DockSource that answers what a test sets. Tests emit the signals themselves.
class FakeDockSource final : public DockSource {
    Q_OBJECT
public:
    using DockSource::DockSource;
    ~FakeDockSource() override;

    double baseGap() const override { return m_baseGap; }
    double restingGap() const override { return m_restingGap; }
    bool usable() const override { return m_usable; }
    std::variant<quint32, DockFailure> findDock() override { return m_dock; }
    std::variant<QRectF, DockFailure> readFrame() override { return m_frame; }
    void watchDock(quint32 id) override { watchedDocks.push_back(id); }
    void setWatching(bool on) override { watching = on; }
    bool magnifies() const override { return m_magnifies; }
    bool hides() const override { return m_hides; }
    std::vector<DockScreen> screens() const override { return m_screens; }
    QPointF pointer() const override { return m_pointer; }

    void setGaps(double base, double resting) { m_baseGap = base; m_restingGap = resting; }
    void setUsable(bool usable) { m_usable = usable; }
    void setDock(std::variant<quint32, DockFailure> dock) { m_dock = std::move(dock); }
    void setFrame(std::variant<QRectF, DockFailure> frame) { m_frame = std::move(frame); }
    void setMagnifies(bool on) { m_magnifies = on; }
    void setHides(bool on) { m_hides = on; }
    void setScreens(std::vector<DockScreen> screens) { m_screens = std::move(screens); }
    void setPointer(QPointF pointer) { m_pointer = pointer; }

    // Ids in call order, repeats included, so a test can count how often the dock was watched
    // again.
    std::vector<quint32> watchedDocks;
    bool watching = false;

private:
    double m_baseGap = 0;
    double m_restingGap = 0;
    bool m_usable = true;
    std::variant<quint32, DockFailure> m_dock = quint32(1);
    // Until setFrame() is called, findDock() succeeds with id 1 but readFrame() fails.
    std::variant<QRectF, DockFailure> m_frame = DockFailure{QStringLiteral("dock_not_running"), {}};
    bool m_magnifies = false;
    bool m_hides = false;
    std::vector<DockScreen> m_screens;
    QPointF m_pointer;
};
