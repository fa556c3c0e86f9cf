#pragma once

#include "stage/StageInput.h"

#include <QCursor>
#include <QQuickItem>
#include <functional>

// The transparent item that lies over the whole drawing of the stage and turns the pointer into
// StageInput's presses, drags, releases and context clicks. It claims the pointer only where a
// piece is (its contains() answers the hit test), so clicks on tool controls and bubbles reach the
// items beneath it, and right-clicks or Control-clicks on a tool's control open the tool's menu.
// Over a pet the cursor is an open hand, a closed hand while the pet is carried.
//
// Place it as the last child of the panel's content item (above the pieces, the tool islands and
// the bubbles), filling it; its coordinates are the stage coordinates of the scene it is given.
class StageInputItem : public QQuickItem {
    Q_OBJECT
public:
    using SceneProvider = std::function<StageHitScene()>;

    // With the app's stores.
    explicit StageInputItem(QQuickItem* parent = nullptr);
    StageInputItem(StageInput::Environment services, QQuickItem* parent);

    // The stage as drawn now (the ledge panel's view supplies it); without one nothing is claimed.
    void setScene(SceneProvider scene) { m_scene = std::move(scene); }
    void setGeometry(std::function<StageGeometry()> geometry);
    // Whether the press being delivered now is a context press (right button, or left with
    // Control); the application's current buttons and modifiers when not set.
    void setContextPress(std::function<bool()> contextPress) { m_contextPress = std::move(contextPress); }

    StageInput& input() { return m_input; }
    // A press is in progress (the panel must keep taking the mouse until its release).
    bool pressing() const { return m_input.pressed().has_value(); }

    // The target under a point of this item.
    std::optional<StageTarget> targetAt(const QPointF& point) const;
    // Sets the cursor for a target (the stage controller calls it on each change of the pointer
    // watch's target, with closed false).
    void updateStageCursor(const std::optional<StageTarget>& target, bool closed);

    bool contains(const QPointF& point) const override;

    // The open-hand cursor: 28 × 28 points, hot spot in the middle; made once.
    static const QCursor& openHandCursor();
    // Its picture (at a device pixel ratio), drawn at run time.
    static QPixmap openHandPixmap(qreal devicePixelRatio);

    // Called when the pointer comes over the item's pieces (the window server routes it here only
    // over them), whatever moved it.
    std::function<void()> onHoverEnter;

    // Lets the stage set the cursor while another program is active. The X11 window system shows
    // the cursor of the window under the pointer whoever is active, so there is nothing to ask.
    static void allowCursorInBackground() {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;

private:
    void setUp();
    void show(StageCursor cursor);

    SceneProvider m_scene;
    std::function<StageGeometry()> m_geometry;
    std::function<bool()> m_contextPress;
    StageInput m_input;
};
