#pragma once

// The widget on the desktop: a frameless window below all others, on every workspace, with no
// taskbar or pager entry, never taking focus, showing the room at one of three sizes with its
// corners cut round as the app's Desktop Widget window shows them (where a compositor runs the
// window is see-through at the corners and the curve is smooth; without one the window itself is
// cut to the rounded shape, a window mask). It paints
// once and then sleeps: nothing wakes it but an expose, a new size or a reload. A right-click
// offers the sizes, Start at Login and Close, in a menu that looks as the app's menus do (light or
// dark as the desktop is); a left-drag moves it. Size and place are kept in its own settings file.

#include <RoomArtwork.h>
#include "RoomMenuStyle.h"
#include "RoomPlace.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>

class QMenu;

class RoomWindow : public QWidget {
    Q_OBJECT

public:
    RoomWindow(room::RoomPlace place, room::Autostart autostart, room::Pictures pictures = {});

    room::RoomSize roomSize() const { return m_size; }
    void setRoomSize(room::RoomSize size);
    // Shows the window with the desktop's rules set before it is mapped.
    void showOnDesktop();
    // The right-click menu, made but not shown, in the light or dark look.
    std::unique_ptr<QMenu> makeMenu(bool dark);
    const RoomMenuStyle& menuStyle() const { return m_menuStyle; }
    // The rounded shape of a window `size` large: what a window mask keeps without a compositor.
    static QRegion roundedShape(QSize size);

public slots:
    // Paints the room afresh.
    void reload();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The desktop's rules that Qt's window flags do not say: every workspace, no taskbar or
    // pager entry (X11 only; elsewhere the flags are all there is).
    void applyDesktopRules();
    // Moves the room into the work area of its screen when it reaches past it.
    void keepInside();
    // Cuts the window to its rounded shape where no compositor can show see-through corners.
    void applyShape();

    room::RoomPlace m_place;
    room::Autostart m_autostart;
    room::Pictures m_pictures;
    room::RoomSize m_size = room::RoomSize::small;
    QImage m_picture; // the painted room, dropped by a reload or a new size
    bool m_placed = false;
    RoomMenuStyle m_menuStyle;
    DesktopScheme m_scheme;
};
