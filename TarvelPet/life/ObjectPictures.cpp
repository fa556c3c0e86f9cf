#include "ObjectPictures.h"

#include "ObjectArt.h"

#include <QPainter>

ObjectPicture::ObjectPicture(Standing standing, QQuickItem* parent) : QQuickPaintedItem(parent), m_standing(standing)
{
    setAntialiasing(true);
}

void ObjectPicture::setFolder(const QString& folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    emit folderChanged();
    std::optional<TarvelKit::ObjectPackage> package;
    if (!folder.isEmpty()) {
        try {
            package = TarvelKit::ObjectPackage::load(folder);
        } catch (const std::exception&) {
            // Not a package: nothing to show.
        }
    }
    reload(package);
}

void ObjectPicture::setTemplate(const TarvelKit::ObjectPackage& package)
{
    if (package.root() != m_folder) {
        m_folder = package.root();
        emit folderChanged();
    }
    reload(package);
}

void ObjectPicture::reload(const std::optional<TarvelKit::ObjectPackage>& package)
{
    QImage image;
    if (package)
        if (const auto still = package->url(package->manifest.look.still))
            image = pictureOf(*still);
    const bool changed = image.cacheKey() != m_image.cacheKey();
    m_image = image;
    if (changed)
        emit pictureChanged();
    update();
}

QRectF ObjectPicture::fitted(const QSizeF& image, const QRectF& space, Standing standing)
{
    if (image.width() <= 0 || image.height() <= 0 || space.width() <= 0 || space.height() <= 0)
        return {};
    const double scale = std::min(space.width() / image.width(), space.height() / image.height());
    const QSizeF size = image * scale;
    const double x = space.x() + (space.width() - size.width()) / 2;
    const double y = standing == Standing::onBottom ? space.bottom() - size.height()
                                                     : space.y() + (space.height() - size.height()) / 2;
    return QRectF(QPointF(x, y), size);
}

void ObjectPicture::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF target = fitted(m_image.size(), QRectF(0, 0, width(), height()), m_standing);
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, m_image);
}

QImage ObjectThumbnail::pictureOf(const QString& stillPath) const
{
    return ObjectArt::thumbnail(stillPath);
}

QImage ObjectFigure::pictureOf(const QString& stillPath) const
{
    return ObjectArt::image(stillPath);
}
