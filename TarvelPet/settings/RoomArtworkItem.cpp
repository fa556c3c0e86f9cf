/*
 * Shows the desktop widget's room inside the app by passing the item's size and pixel ratio to the
 * widget's own painting code. The setters emit changed only for a new value, and the constructor
 * turns that signal into a repaint. paint() adds the rounded clip and names the place the pictures
 * come from; room::paintArtwork() does the drawing.
 */
#include "settings/RoomArtworkItem.h"

#include <RoomArtwork.h>

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace {

room::RoomSize roomSizeOf(RoomArtworkItem::Size size)
{
    switch (size) {
    case RoomArtworkItem::Medium:
        return room::RoomSize::medium;
    case RoomArtworkItem::Large:
        return room::RoomSize::large;
    case RoomArtworkItem::Small:
        // Small shares the final return with a number outside the enum, so the function has an
        // answer for both.
        break;
    }
    return room::RoomSize::small;
}

} // namespace

RoomArtworkItem::RoomArtworkItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &RoomArtworkItem::changed, this, [this] { update(); });
}

void RoomArtworkItem::setRoomSize(Size size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit changed();
}

void RoomArtworkItem::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit changed();
}

void RoomArtworkItem::paint(QPainter* painter)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    // Without a window there is no ratio to ask for, and 1 is used.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The widget program's own painting, within the rounded corners this window gives it.
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), m_cornerRadius, m_cornerRadius);
    painter->setClipPath(clip);
    const room::Pictures pictures{QStringLiteral(":/tarvel/Resources/Widget/"), QStringLiteral(".png")};
    room::paintArtwork(*painter, roomSizeOf(m_size), QSizeF(w, h), pictures, scale);
}

#include "moc_RoomArtworkItem.cpp"
