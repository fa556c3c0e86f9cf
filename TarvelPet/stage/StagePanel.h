#pragma once

#include <QMargins>
#include <QQuickWindow>
#include <QRectF>
#include <optional>
#include <vector>

class StageShape;
class StageWindowSystem;

// One of the stage's two windows (the ledge and the sky band above it): a frameless, unmanaged
// (override-redirect) dock-type window, never focused, on every workspace, never reserving room. No
// window manager frames it, so clicks pass through it wherever its input region (set by the stage)
// leaves them; the stage keeps its place in the stack itself (StageWindowSystem::keepStacked).
//
// The panel's frame is the stage's rectangle; the window may reach past it by a room of its own (where
// effects and bubbles above the pieces are drawn), and the stage's items lie in stageItem(), placed
// at the frame inside the window. Frames are given in desk space (origin at the bottom-left of the
// primary screen, y up) and converted only here.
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

    // The stage's rectangle (the window less its room).
    QRectF frame() const;
    void setFrame(const QRectF& deskFrame);
    // How far the window reaches past the frame on each side (logical pixels); none at first.
    void setRoom(const QMargins& room);
    const QMargins& room() const { return m_room; }
    // The item the stage draws in: at the frame's place in the window, of the frame's size.
    QQuickItem* stageItem() const { return m_stageItem; }
    // Clicks reach the panel on these rectangles (device pixels of the window, YX-banded) and pass
    // through it everywhere else; at first nowhere. Sent to the window system only when changed.
    void setInputRegion(const std::vector<QRect>& rectangles);
    const std::vector<QRect>& inputRegion() const { return m_inputRegion; }
    // Cuts the window down to what it draws while no compositor blends it (inactive at first).
    StageShape& shape() const { return *m_shape; }

    // Maps the panel when it is not (also when it was unmapped behind Qt's back). Its place in the
    // stack is the stage's to keep.
    void orderFront();
    void orderOut();

    static QRectF deskToScreen(const QRectF& desk);
    static QRectF screenToDesk(const QRectF& screen);

    // Qt draws a window's next frame a few milliseconds after it is asked for, on a timer of its
    // own, so that events arriving meanwhile go into the same frame; for the panel, whose frames
    // are asked for by the figures' timers, that is a second wake-up of the program for every
    // frame. The panel draws a frame asked for before the event loop goes to sleep instead, in the
    // same wake-up, unless it was asked for while the panel drew (that one keeps Qt's pace). Other
    // windows keep Qt's pace. Whether a frame is waiting on Qt's timer now:
    bool frameWaiting() const;

private:
    void applyFlags();
    void placeStageItem();
    void drawWaitingFrame();
    std::optional<int> waitingFrameTimer() const;

    StageWindowSystem& m_system;
    int m_level;
    QMargins m_room;
    std::vector<QRect> m_inputRegion;
    QQuickItem* m_stageItem = nullptr; // an item of the content, deleted with it
    StageShape* m_shape = nullptr;     // likewise
    bool m_drewThisTurn = false;       // a frame was drawn since the event loop last went to sleep
};
