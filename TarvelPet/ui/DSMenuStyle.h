#pragma once

// The look of the menus Qt Widgets draws (the pieces' menus on the ledge, the tray's menu where
// the tray lets the app draw it, the pickers' pop-ups, the share menu), made to match the main
// window's own menus (DSMenu.qml): a panel of radius 8 on the raised surface with a hairline
// border, rows in the body font with a rounded highlight, and, where a compositor runs, the
// medium drop shadow around the panel. Without a compositor a window cannot be see-through: the
// panel is then cut to its rounded shape (a window mask) and has no shadow. Colours come from
// the application palette (DesktopPalette.h), so menus follow light and dark.
//
// A proxy over the application's style: everything but menus keeps that style. DesktopPalette
// installs it once, with the palette. Main thread.

#include <QProxyStyle>

class DSMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // `compositing`: whether a compositor runs, so a menu window may have see-through corners.
    explicit DSMenuStyle(bool compositing);

    // How far the shadow reaches outside the panel on each side (0 without a compositor).
    int shadowMargin() const;
    bool compositing() const { return m_compositing; }

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether a compositing manager owns the X screen's _NET_WM_CM selection (false off X11).
    static bool compositorRuns();

private:
    bool m_compositing;
};
