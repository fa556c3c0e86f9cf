/*
 * Draws one picture in a page, either fitted whole or filling the item with its overhang cut off.
 * Both setters go through load(), which asks ObjectArt for the image; a null answer is tried again
 * when that path arrives from the decoder.
 */
#include "pets/view/StoryPicture.h"

#include "life/ObjectArt.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

StoryPicture::StoryPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The width follows the height: a 300 × 200 thumbnail at height 60 asks for 90.
    connect(this, &QQuickItem::heightChanged, this, [this] {
        if (m_thumbnail && !m_image.isNull())
            setImplicitWidth(height() * m_image.width() / std::max(1, m_image.height()));
    });
    // The picture is decoded on its worker: shown when it arrives.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        // Only an item still without its image reloads, so later arrivals of the same path cost
        // nothing.
        if (m_image.isNull() && path == m_path)
            load();
    });
}

void StoryPicture::setPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    load();
}

void StoryPicture::setThumbnail(bool thumbnail)
{
    if (thumbnail == m_thumbnail)
        return;
    m_thumbnail = thumbnail;
    load();
}

void StoryPicture::load()
{
    m_image = m_path.isEmpty() ? QImage() : (m_thumbnail ? ObjectArt::thumbnail(m_path) : ObjectArt::image(m_path));
    if (m_thumbnail && !m_image.isNull())
        setImplicitWidth(height() * m_image.width() / std::max(1, m_image.height()));
    // `ready` shares this signal, so it is emitted even when only the image has changed.
    emit pathChanged();
    update();
}

void StoryPicture::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The smaller factor fits, the larger fills: a 400 × 200 photo in a 100 × 100 item gets 0.5,
    // is drawn 200 × 100 from x = -50 and loses 50 at each side.
    const double scale = m_thumbnail ? std::min(width() / m_image.width(), height() / m_image.height())
                                     : std::max(width() / m_image.width(), height() / m_image.height());
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    if (!m_thumbnail && m_radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(boundingRect(), m_radius, m_radius);
        painter->setClipPath(corners);
    } else {
        painter->setClipRect(boundingRect());
    }
    painter->drawImage(target, m_image);
}

#include "moc_StoryPicture.cpp"
