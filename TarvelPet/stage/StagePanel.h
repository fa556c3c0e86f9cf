#pragma once

#include <QQuickWindow>
#include <QRectF>

class StageShape;
class StageWindowSystem;

// One of the stage's two windows (the ledge and the sky band above it): a frameless dock-type window,
// always on top (or, with "tarvel.behind.windows", below other windows), never focused, on every
// workspace, never reserving room. Clicks pass through it except while the stage says otherwise.
// Frames are given in desk space (origin at the bottom-left of the primary screen, y up) and
// converted only here.
class StagePanel : public QQuickWindow {
    Q_OBJECT
public:
    // The levels of the stage, numbered as the diagnostics report them.
    static constexpr int belowDockLevel = 19;
    static constexpr int normalLevel = 0;

    StagePanel(StageWindowSystem& system, int level, const QString& name);
    ~StagePanel() override;

    int level() const { return m_level; }
    void setLevel(int level);
    quint32 windowNumber() const { return quint32(winId()); }

    QRectF frame() const;
    void setFrame(const QRectF& deskFrame);
    // Whether clicks reach the panel (false: they pass through to the windows below).
    void setTakesMouse(bool on);
    bool takesMouse() const { return m_takesMouse; }
    // Cuts the window down to what it draws while no compositor blends it (inactive at first).
    StageShape& shape() const { return *m_shape; }

    void orderFront();
    // Stacks the panel right above the dock window (0: the stand-in for no dock, nothing to do).
    void stackOverDock(quint32 dock);
    void orderOut();

    static QRectF deskToScreen(const QRectF& desk);
    static QRectF screenToDesk(const QRectF& screen);

private:
    void applyFlags();

    StageWindowSystem& m_system;
    int m_level;
    bool m_takesMouse = false;
    StageShape* m_shape = nullptr; // an item of the content, deleted with it
};
