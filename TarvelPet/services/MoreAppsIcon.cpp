#include "services/MoreAppsIcon.h"

#include "pictures/Raster.h"

#include <QPainter>
#include <QPainterPath>

MoreAppsIcon::MoreAppsIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MoreAppsIcon::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_image = QImage();
    if (!path.isEmpty()) {
        // Icons are small; a huge picture is scaled down while reading.
        m_image = Raster::thumbnail(path, 1024);
    }
    emit pathChanged();
    update();
}

void MoreAppsIcon::setDrawnSize(double size)
{
    if (size == m_drawnSize)
        return;
    m_drawnSize = size;
    emit lookChanged();
    update();
}

void MoreAppsIcon::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit lookChanged();
    update();
}

void MoreAppsIcon::setPlaceholder(const QColor& colour)
{
    if (colour == m_placeholder)
        return;
    m_placeholder = colour;
    emit lookChanged();
    update();
}

void MoreAppsIcon::paint(QPainter* painter)
{
    const QRectF bounds(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        painter->fillPath(shape, m_placeholder);
        return;
    }
    painter->setClipPath(shape);
    const double side = m_drawnSize > 0 ? m_drawnSize : std::min(width(), height());
    const QRectF target(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    painter->drawImage(target, m_image);
}

#include "moc_MoreAppsIcon.cpp"
