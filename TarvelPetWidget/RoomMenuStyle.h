#pragma once

// The look of the room's right-click menu, the one the app's own menus wear: a panel of radius 8 on
// the raised surface with a hairline border, rows in the 13 px body font with a highlight of radius
// 6 in the accent, and, where a compositor runs, a soft shadow round the panel. Without a
// compositor a window cannot be see-through: the panel is then cut to its rounded shape (a window
// mask) and has no shadow. The widget links nothing of the app, so the few colours are its own
// copy of the app's light and dark ones; which of the two follows the desktop's colour scheme.
//
// The rounded menu shared with the app (RoundedMenuStyle) in the app's measures; `menuPalette` gives
// the colours a menu is drawn with. Main thread.

#include <QObject>
#include <QPalette>
#include <RoundedMenuStyle.h>

class RoomMenuStyle : public RoundedMenuStyle {
    Q_OBJECT
public:
    // `compositing`: whether a compositor runs, so that the menu may have see-through corners.
    explicit RoomMenuStyle(bool compositing);

    // The menu's colours in the light or dark appearance.
    static QPalette menuPalette(bool dark);
};

// The desktop's colour scheme as the desktop portal tells it ("prefer dark"), read once without
// waiting and followed as it changes; light where no portal answers.
class DesktopScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopScheme(QObject* parent = nullptr);
    bool dark() const { return m_dark; }

private slots:
    void settingChanged(const QString& group, const QString& key, const class QDBusVariant& value);

private:
    void take(const QVariant& value);
    bool m_dark = false;
};
