/*
 * Draws a package's still picture fitted into an item, with an optional coloured glow behind it. A
 * new folder or template, a turn of the light or dark scheme and the arrival of a decoded picture
 * all lead to reload(), which picks the still for the current scheme, gets its image through
 * pictureOf() and asks for a repaint. The image may be null at first; the arrival signal then
 * brings another try. Subclasses supply either a thumbnail or the full image, and paint() keeps
 * the glow until the picture, colour or size changes.
 */
#include "ObjectPictures.h"

#include "ObjectArt.h"
#include "life/ToolStill.h"
#include "ui/DS.h"

#include <QDir>
#include <QPainter>

ObjectPicture::ObjectPicture(Standing standing, QQuickItem* parent) : QQuickPaintedItem(parent), m_standing(standing)
{
    setAntialiasing(true);
    DS::whenEitherTurns(this, [this] { followScheme(); });
    // The picture is decoded on its worker: shown when it arrives. Which picture to show (a dark
    // still) is read on a worker too: the one shown stays until the other has been decoded.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        // The closing slash keeps a package in "pets/cat" from answering to files in "pets/cat2".
        if (!m_package || !path.startsWith(QDir::cleanPath(m_package->root()) + u'/'))
            return;
        if (m_image.isNull()) {
            // A copy is passed because reload() takes a reference and assigns it to m_package,
            // which would otherwise be the same object.
            reload(std::optional(m_package));
            return;
        }
        const std::optional<QString> still = ToolStill::shown(*m_package, m_dark);
        if (!still)
            return;
        const QImage wanted = pictureOf(*still);
        // The cache key tells images apart without comparing pixels, so the arrival of some other
        // file in the package causes no reload.
        if (!wanted.isNull() && wanted.cacheKey() != m_image.cacheKey())
            reload(std::optional(m_package));
    });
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
    // An empty folder or a failed load arrives here as no package, which clears the picture.
    reload(package);
}

void ObjectPicture::setTemplate(const TarvelKit::ObjectPackage& package)
{
    if (package.root() != m_folder) {
        m_folder = package.root();
        emit folderChanged();
    }
    // Runs even when the root is unchanged, since the package passed in may differ from the one
    // held.
    reload(package);
}

void ObjectPicture::followScheme()
{
    if (DS::around(this).dark() != m_dark)
        reload(std::optional(m_package));
}

void ObjectPicture::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // Moved under another engine's items (or first placed): that engine's scheme counts.
    if (change == ItemParentHasChanged)
        followScheme();
}

void ObjectPicture::reload(const std::optional<TarvelKit::ObjectPackage>& package)
{
    m_package = package;
    // Remembered with the picture, so that followScheme() can tell whether the scheme has really
    // turned since.
    m_dark = DS::around(this).dark();
    QImage image;
    if (package)
        if (const auto still = ToolStill::shown(*package, m_dark))
            image = pictureOf(*still);
    // Compared before m_image is overwritten. Two null images have equal keys, so staying empty
    // sends no signal.
    const bool changed = image.cacheKey() != m_image.cacheKey();
    m_image = image;
    if (changed)
        m_haloImage = {};
    if (changed)
        emit pictureChanged();
    update();
}

QRectF ObjectPicture::fitted(const QSizeF& image, const QRectF& space, Standing standing)
{
    if (image.width() <= 0 || image.height() <= 0 || space.width() <= 0 || space.height() <= 0)
        return {};
    // The smaller ratio keeps the whole picture inside: 200 by 100 in a space of 100 by 100 is
    // scaled by 0.5 to 100 by 50. Its top is then at 50 when standing on the bottom, and at 25
    // when centred.
    const double scale = std::min(space.width() / image.width(), space.height() / image.height());
    const QSizeF size = image * scale;
    const double x = space.x() + (space.width() - size.width()) / 2;
    const double y = standing == Standing::onBottom ? space.bottom() - size.height()
                                                     : space.y() + (space.height() - size.height()) / 2;
    return QRectF(QPointF(x, y), size);
}

void ObjectPicture::setHalo(const QColor& halo)
{
    if (halo == m_halo)
        return;
    m_halo = halo;
    m_haloImage = {};
    emit haloChanged();
    update();
}

QImage ObjectPicture::haloOf(const QImage& picture, const QSize& size, const QColor& colour, int spread)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    // The margin on every side gives the glow room: 100 by 50 with a spread of 10 makes 120 by 70.
    QImage shape(size + QSize(2 * spread, 2 * spread), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(QPoint(spread, spread), size), picture);
    // SourceIn keeps the alpha already drawn and replaces the colour, which turns the picture into
    // a one-coloured silhouette.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), colour);
    painter.end();
    // A cheap blur: down to a quarter and back, twice over, which also spreads the shape.
    QImage glow = shape;
    for (int pass = 0; pass < 2; ++pass) {
        // At least one pixel each way, because scaling to an empty size would give a null image.
        const QSize small = (glow.size() / 4).expandedTo(QSize(1, 1));
        glow = glow.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .scaled(shape.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return glow;
}

void ObjectPicture::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    const QRectF target = fitted(m_image.size(), QRectF(0, 0, width(), height()), m_standing);
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_halo.alpha() > 0) {
        const QSize size = target.size().toSize();
        // The glow is costly to make, so it is built again only when it was dropped or the rounded
        // size has changed.
        if (m_haloImage.isNull() || m_haloSize != size) {
            m_haloSize = size;
            m_haloImage = haloOf(m_image, size, m_halo, haloSpread);
        }
        // Starts up and left by the spread to make up for the margin haloOf() adds, so the
        // silhouette lies under the picture drawn next.
        painter->drawImage(target.topLeft() - QPointF(haloSpread, haloSpread), m_haloImage);
    }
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

#include "moc_ObjectPictures.cpp"
