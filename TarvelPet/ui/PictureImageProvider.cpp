/*
 * Resolves an image id to a local path, then has Raster make a thumbnail of it with a side of at
 * most defaultSide. An id that names no path never reaches Raster and gives a null image with an
 * empty size.
 */
#include "ui/PictureImageProvider.h"

#include "pictures/Raster.h"

#include <QQmlEngine>
#include <QUrl>
#include <algorithm>

PictureImageProvider::PictureImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QString PictureImageProvider::pathOf(const QString& id)
{
    const QString decoded = QUrl::fromPercentEncoding(id.toUtf8());
    if (decoded.startsWith(QLatin1String("file:")))
        return QUrl(decoded).toLocalFile();
    return decoded.startsWith(u'/') ? decoded : QString();
}

QImage PictureImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString path = pathOf(id);
    int side = defaultSide;
    // A request of 400×300 gives 400, and 4000×100 is capped to 2048. With one dimension 0, the
    // other decides.
    if (requestedSize.width() > 0 || requestedSize.height() > 0)
        side = std::min(defaultSide, std::max(requestedSize.width(), requestedSize.height()));
    const QImage image = path.isEmpty() ? QImage() : Raster::thumbnail(path, side);
    if (size)
        *size = image.size();
    return image;
}

void registerPictureProvider(QQmlEngine& engine)
{
    engine.addImageProvider(QStringLiteral("picture"), new PictureImageProvider);
}
