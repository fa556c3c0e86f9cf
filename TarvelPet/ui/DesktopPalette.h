#pragma once

// The colours of everything the app draws with the toolkit's own look rather than with the design
// tokens directly: the Qt Widgets menus (the main window's commands, the pieces' menus on the
// ledge, the pickers' pop-ups, the tray's menu where the tray lets the app draw it), tooltips,
// message boxes and file dialogs, and Qt Quick Controls' menus, tooltips and scroll bars. Without
// it they keep Qt's light palette (white menus, yellow tooltips) while the windows turn dark.
//
// desktopPalette() maps the tokens of one appearance onto the palette roles: menus and tooltips
// on the raised surface with the primary text, the highlighted menu item in the accent fill,
// lists and fields on the surface, disabled text faint. Token colours with an alpha (borders) are
// laid over the surface first, as the palette's bevel roles are opaque.
//
// DesktopPalette applies it to the application (and to QToolTip) now and whenever DS.dark
// changes, so an open window and the next menu follow the appearance at once, and gives the
// widgets' menus the design system's shape (DSMenuStyle.h). Main thread.

#include <QObject>
#include <QPalette>

class DS;

QPalette desktopPalette(bool dark);

class DesktopPalette : public QObject {
    Q_OBJECT
public:
    explicit DesktopPalette(DS& ds, QObject* parent = nullptr);
    void apply();

private:
    DS& m_ds;
};
