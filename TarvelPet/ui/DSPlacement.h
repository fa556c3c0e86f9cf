#pragma once

// Where a pop-up that belongs to a button opens: under the button, inside the window. Every menu
// of a button uses it (the QML menus through DSMenu.openUnder, the native menus through
// PopUp.choose's "anchor"), so a menu opens in the same place whether the button was clicked or
// pressed from the keyboard, and never at the pointer.
//
// under(): the pop-up's top-left corner lies `gap` below the button's bottom-left corner. Where
// the pop-up would pass the right edge of the bounds it ends at the button's right edge instead;
// where it would pass the bottom it opens above the button when there is room there; what is
// still outside is moved inside (a pop-up larger than the bounds starts at their top-left
// corner). All rectangles in one coordinate space. Pure; any thread.
//
// QML: `DSPlacement.under(button, width, height)` answers the point in the window's scene
// coordinates, with the window's content as the bounds. Main thread.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace placement {

inline constexpr double gap = 4;

QPointF under(const QRectF& anchor, const QSizeF& size, const QRectF& bounds, double gapBelow = gap);

// The button's rectangle in screen coordinates and the bounds a native menu of it must keep to:
// its window's rectangle on the screen, within the screen's available area. Empty rectangles when
// the item has no window.
QRectF globalRect(const QQuickItem* item);
QRectF globalBounds(const QQuickItem* item);

} // namespace placement

class DSPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Called by QML: the scene position of a pop-up of that size under `anchor`, inside the window.
    Q_INVOKABLE QPointF under(QQuickItem* anchor, double width, double height) const;
};
