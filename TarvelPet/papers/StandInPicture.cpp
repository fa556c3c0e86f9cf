/*
 * Resolves a look and a coat to a tinted still. A real change of either property stores the value,
 * signals it and ends in resolve(), which gives the base class a template, or an empty folder when
 * there is none. The pictureOf() override then passes the requested thumbnail through tinted().
 * Tinted results live in one process-wide cache shared by all instances and used without a lock,
 * so calls must stay on one thread.
 */
#include "papers/StandInPicture.h"

#include "life/ObjectArt.h"
#include "papers/SocialSample.h"
#include "world/Shelf.h"

#include <QHash>
#include <QPair>

namespace {

// Tinted pictures by the source picture's cache key and the colour; a handful of looks times five
// coats, so the cache is simply emptied when it grows past its bound.
constexpr int tintCacheLimit = 64;

QHash<QPair<qint64, QRgb>, QImage>& tintCache()
{
    static QHash<QPair<qint64, QRgb>, QImage> cache;
    return cache;
}

} // namespace

StandInPicture::Templates& StandInPicture::templates()
{
    static Templates hook;
    return hook;
}

StandInPicture::StandInPicture(QQuickItem* parent) : ObjectPicture(Standing::centred, parent) {}

void StandInPicture::setLook(const QString& look)
{
    if (look == m_look)
        return;
    // Stored before the signal, so a handler that reads the property back gets the new look.
    m_look = look;
    emit lookChanged();
    resolve();
}

void StandInPicture::setCoat(int coat)
{
    if (coat == m_coat)
        return;
    m_coat = coat;
    emit coatChanged();
    resolve();
}

void StandInPicture::resolve()
{
    std::optional<TarvelKit::ObjectPackage> package;
    if (!m_look.isEmpty()) {
        const TarvelKit::ObjectID id(m_look);
        package = templates() ? templates()(id) : Shelf::shared().templateFor(id);
    }
    if (package)
        setTemplate(*package);
    else
        setFolder(QString());
}

QImage StandInPicture::pictureOf(const QString& stillPath) const
{
    return tinted(ObjectArt::thumbnail(stillPath), SocialSample::coat(m_coat));
}

QImage StandInPicture::tinted(const QImage& picture, const QColor& colour)
{
    // rgb() drops the colour's own alpha, so a translucent colour tints like its opaque one.
    const QRgb tint = colour.rgb();
    if (picture.isNull() || tint == qRgb(255, 255, 255))
        return picture;
    // Copies of a QImage share a cache key until one is modified, so hits depend on getting the
    // same image again, not merely equal pixels.
    const QPair<qint64, QRgb> key{picture.cacheKey(), tint};
    QHash<QPair<qint64, QRgb>, QImage>& cache = tintCache();
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;

    // Premultiplied channels times the colour keep the alpha and stay premultiplied.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int r = qRed(tint), g = qGreen(tint), b = qBlue(tint);
    // Adding 127 rounds to nearest: 200 by 150 is 30127 / 255 = 118, where plain division gives
    // 117. No channel grows, so none can exceed its alpha.
    const auto scale = [](int channel, int by) { return (channel * by + 127) / 255; };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(scale(qRed(p), r), scale(qGreen(p), g), scale(qBlue(p), b), qAlpha(p));
        }
    }
    // Emptied before the insert, so the newest picture is always kept: the 65th entry starts a
    // fresh cache.
    if (cache.size() >= tintCacheLimit)
        cache.clear();
    cache.insert(key, out);
    return out;
}

#include "moc_StandInPicture.cpp"
