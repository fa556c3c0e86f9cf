#pragma once

// The look of the menus Qt Widgets draws (the pieces' menus on the ledge, the tray's menu where
// the tray lets the app draw it, the pickers' pop-ups, the share menu), made to match the main
// window's own menus (DSMenu.qml): the rounded menu (RoundedMenuStyle) in the design system's
// measures — radius md, rows of radius sm in the body font, the medium drop shadow. Colours come
// from the application palette (DesktopPalette.h), so menus follow light and dark.
//
// DesktopPalette installs it once, with the palette. Main thread.

#include <RoundedMenuStyle.h>

class DSMenuStyle : public RoundedMenuStyle {
    Q_OBJECT
public:
    // `compositing`: whether a compositor runs, so a menu window may have see-through corners.
    explicit DSMenuStyle(bool compositing);
};
