#include "services/MoreAppsIcon.h"

#include "pictures/Raster.h"
#include "ui/RemoteImage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtConcurrent>

namespace {

// Icon files the decoder could not read, by fileKey (main thread only).
QSet<QString>& unreadable()
{
    static QSet<QString> keys;
    return keys;
}

// A file's path with its size and modification time: a new download under the same name is a new
// key. Empty for an empty path or a missing file.
QString fileKey(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return path + u'\n' + QString::number(info.size()) + u'\n'
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

MoreAppsIcon::MoreAppsIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MoreAppsIcon::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    read();
    emit pathChanged();
}

void MoreAppsIcon::read()
{
    ++m_generation;
    m_ticket.withdraw();
    const bool hadPicture = !m_image.isNull() || m_arriving;
    m_image = QImage();
    m_arriving = false;
    const QString key = fileKey(m_path);
    if (!key.isEmpty() && !unreadable().contains(key)) {
        m_arriving = true;
        const quint64 generation = m_generation;
        // Dropped unstarted when the path changes or the icon goes before a worker comes to it.
        RemoteImage::decodeIfWanted(m_ticket.next(), [path = m_path] { return Raster::thumbnail(path, readSide); })
            .then(this, [this, generation, key](const std::optional<QImage>& image) {
                if (!image)
                    return; // not read: nothing is known of the file
                if (image->isNull())
                    unreadable().insert(key);
                if (generation != m_generation)
                    return; // the path changed meanwhile
                m_image = *image;
                m_arriving = false;
                emit pictureChanged();
                update();
            });
    }
    if (hadPicture || m_arriving)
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
