#pragma once

// The rounded look of the menus Qt Widgets draws, shared by the app (DSMenuStyle, from the design
// system's tokens) and the desktop widget (RoomMenuStyle, from its copy of them): a panel of
// `MenuLook::panelRadius` on the palette's Window colour with a hairline border (Mid), rows in the
// look's font with a rounded highlight, and, where a compositor runs, a soft drop shadow around the
// panel. Without a compositor a window cannot be see-through: the panel is then cut to its rounded
// shape (a window mask) and has no shadow.
//
// A proxy over the application's style: everything but menus keeps that style. Main thread.

#include <QFont>
#include <QProxyStyle>

// The measures of a menu, in logical pixels.
struct MenuLook {
    double panelRadius = 8;
    double rowRadius = 6;
    int rowMargin = 4;
    double hairline = 1;
    double shadowBlur = 8;  // how far the shadow spreads
    double shadowDown = 3;  // how far it falls
    int shadowLightAlpha = 23;
    int shadowDarkAlpha = 51;
    QFont font;
};

class RoundedMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    // `compositing`: whether a compositor runs, so a menu window may have see-through corners.
    RoundedMenuStyle(bool compositing, MenuLook look);

    // How far the shadow reaches outside the panel on each side (0 without a compositor).
    int shadowMargin() const;
    bool compositing() const { return m_compositing; }
    const MenuLook& look() const { return m_look; }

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
    MenuLook m_look;
};
