#include "settings/RoomArtworkItem.h"

#include "life/SoftShadow.h"

#include <QImageReader>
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
        break;
    }
    return room::RoomSize::small;
}

QImage readScaled(const QString& path, QSizeF size, double scale, Qt::AspectRatioMode mode)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    if (!full.isValid())
        return {};
    reader.setScaledSize(full.scaled((size * scale).toSize(), mode));
    return reader.read();
}

} // namespace

RoomArtworkItem::RoomArtworkItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &RoomArtworkItem::changed, this, [this] { update(); });
}

QString RoomArtworkItem::roomPicture(room::RoomSize size)
{
    switch (size) {
    case room::RoomSize::medium:
        return QStringLiteral(":/tarvel/Resources/Widget/WidgetRoomMedium.png");
    case room::RoomSize::large:
        return QStringLiteral(":/tarvel/Resources/Widget/WidgetRoomLarge.png");
    case room::RoomSize::small:
        break;
    }
    return QStringLiteral(":/tarvel/Resources/Widget/WidgetRoomSmall.png");
}

QString RoomArtworkItem::catPicture()
{
    return QStringLiteral(":/tarvel/Resources/Widget/WidgetCat.png");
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
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const room::RoomSize size = roomSizeOf(m_size);
    const room::Layout layout = room::layout(size, w, h);

    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), m_cornerRadius, m_cornerRadius);
    painter->setClipPath(clip);

    const QImage roomImage = readScaled(roomPicture(size), {w, h}, scale, Qt::IgnoreAspectRatio);
    if (!roomImage.isNull())
        painter->drawImage(QRectF(0, 0, w, h), roomImage);

    QPainterPath shadow;
    shadow.addEllipse(QRectF(layout.shadow.x, layout.shadow.y, layout.shadow.width, layout.shadow.height));
    paintSoftShadow(painter, shadow, room::shadowOpacity, room::shadowBlur, 0);

    const QRectF box(layout.cat.x, layout.cat.y, layout.cat.width, layout.cat.height);
    const QImage cat = readScaled(catPicture(), box.size(), scale, Qt::KeepAspectRatio);
    if (!cat.isNull()) {
        // Fitted into the box with its proportions, centred.
        QSizeF drawn = QSizeF(cat.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), cat);
    }
}
