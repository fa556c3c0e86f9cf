#include "services/MoreAppsIcon.h"

#include "pictures/Raster.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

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
    m_arriving = !path.isEmpty();
    const quint64 asked = ++m_asked;
    if (m_arriving) {
        // Decoded on a worker (icons are small; a huge picture is scaled down while it is read);
        // the placeholder shows meanwhile.
        QPointer<MoreAppsIcon> self(this);
        QThreadPool::globalInstance()->start([self, path, asked] {
            QImage made = Raster::thumbnail(path, 1024);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, asked, made = std::move(made)] {
                if (!self || self->m_asked != asked)
                    return;
                self->m_image = made;
                self->m_arriving = false;
                emit self->pictureChanged();
                self->update();
            });
        });
    }
    emit pathChanged();
    emit pictureChanged();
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
