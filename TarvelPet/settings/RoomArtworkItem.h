#pragma once

// The room widget's picture as the app shows it in the Desktop Widget window: the room for the
// size stretched over the item, the cat's soft shadow and the cat standing on the floor line, as
// RoomArtworkGeometry places them for the item's width and height; everything clipped to the
// item, with rounded corners of `cornerRadius` (the widget's own, room::cornerRadius, unless
// set). Painted (the software scene graph clips only rectangles) by the widget program's own
// painting (TarvelRoom's RoomArtwork.cpp). The pictures are the app's resources
// ":/tarvel/Resources/Widget/…"; a missing one is left out. Main thread.

#include <RoomArtworkGeometry.h>

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class RoomArtworkItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RoomArtwork)
    Q_PROPERTY(Size size READ roomSize WRITE setRoomSize NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)

public:
    enum Size { Small, Medium, Large };
    Q_ENUM(Size)

    explicit RoomArtworkItem(QQuickItem* parent = nullptr);

    Size roomSize() const { return m_size; }
    void setRoomSize(Size size);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    Size m_size = Small;
    double m_cornerRadius = room::cornerRadius; // the widget's own corners
};
