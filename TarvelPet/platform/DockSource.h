#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// What the dock observer asks of the desktop. The X11 implementation reads the dock window on its
// own connection (platform/x11/X11DockSource.h); FakeDockSource answers what a test sets.
//
// Two coordinate spaces meet here:
// - raw frames are in "screen space": logical pixels, origin at the top-left corner of the primary
//   screen, y growing downward (the space of the X root window, scaled);
// - screens and the pointer are in "desk space": logical pixels, origin at the bottom-left corner of
//   the primary screen, y growing upward. A QRectF in desk space holds (minX, minY, width, height).
// deskTop() is H, the maxY of the primary screen, which turns one into the other: y' = H − y.

// One screen as the stage sees it.
struct DockScreen {
    QString name;
    QRectF frame; // desk space

    bool operator==(const DockScreen&) const = default;
};

// The outcome of one step of reading the dock: either a value or a failure word with an optional
// error code (an X error code on X11).
struct DockFailure {
    QString word;
    std::optional<int> code;
};

class DockSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DockSource() override = default;

    // The gaps of a dock that draws a base below its icon strip and keeps free room under it when
    // fully shown (4.5 and 10 points on such docks), in points. 0 for an X11 dock window, whose frame
    // is the dock itself, so that a dock flush with the screen's bottom reads as fully shown.
    virtual double baseGap() const { return 0.0; }
    virtual double restingGap() const { return 0.0; }

    // False when the desktop cannot be read at all (no X11 display): "accessibility_denied".
    virtual bool usable() const = 0;

    // The dock's identity: the window id of the chosen dock, 0 for the work area's stand-in, or a
    // failure ("dock_not_running" when neither exists).
    virtual std::variant<quint32, DockFailure> findDock() = 0;

    // The raw frame of the dock found last: screen space, top-left corner and size; or a failure.
    virtual std::variant<QRectF, DockFailure> readFrame() = 0;

    // Starts watching the dock with this identity: changes to it emit dockChanged(). Also called
    // again when the dock changes.
    virtual void watchDock(quint32 id) = 0;

    // Turns the desktop's notifications on (space changes, new and gone windows, pointer motion) or off.
    virtual void setWatching(bool on) = 0;

    // Whether the dock magnifies its icons under the pointer, and whether it hides itself.
    virtual bool magnifies() const = 0;
    virtual bool hides() const = 0;

    // Every screen, primary first, in desk space; empty without screens.
    virtual std::vector<DockScreen> screens() const = 0;

    // The pointer, desk space.
    virtual QPointF pointer() const = 0;

signals:
    // The dock moved, resized, appeared, vanished or changed its settings; a window came or went.
    void dockChanged();
    // The current workspace changed.
    void spaceChanged();
    // The pointer moved (anywhere on the desktop, also during drags).
    void pointerMoved();
};
