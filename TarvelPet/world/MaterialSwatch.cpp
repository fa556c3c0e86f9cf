/*
 * Paints material swatches and keeps the photo thumbnails they need, decoded on one worker thread.
 * Painting asks the map for a photo; a miss queues a decode and returns a null image, so the back
 * colour shows alone. The finished image is handed back to the main thread, stored there, and
 * announced by `arrived`, which makes the swatches showing that file paint again and now find it.
 * The map's tables are touched only on the main thread, so they need no lock; the worker gets
 * copies of what it uses.
 */
#include "world/MaterialSwatch.h"

#include "ui/DS.h"
#include "world/SwatchPainting.h"
#include "world/LedgePhoto.h"
#include "pictures/Raster.h"

#include <QCoreApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <sys/stat.h>

MaterialThumbnails::MaterialThumbnails(Decoder decode) : m_decode(std::move(decode))
{
    if (!m_decode)
        m_decode = [](const QString& file, int maxPixelSize) { return LedgePhoto::thumbnail(file, maxPixelSize); };
}

MaterialThumbnails::~MaterialThumbnails()
{
    if (m_worker) {
        // `quit` ends the event loop and `wait` lets a decode in progress finish; deleting a
        // QThread that still runs would abort the program. The worker's context object is not
        // deleted here because the `finished` signal takes care of it.
        m_worker->quit();
        m_worker->wait();
        delete m_worker;
    }
}

MaterialThumbnails& MaterialThumbnails::shared()
{
    static MaterialThumbnails* map = [] {
        auto* made = new MaterialThumbnails;
        // Its worker ends with the application; the map itself lives on, empty, to the end.
        qAddPostRoutine([] {
            MaterialThumbnails& shared = MaterialThumbnails::shared();
            if (shared.m_worker) {
                shared.m_worker->quit();
                shared.m_worker->wait();
            }
        });
        return made;
    }();
    return *map;
}

// Both times are whole nanoseconds, so two writes within one second can differ. The change time
// also catches a file replaced by one with the same size and modification time. A file that cannot
// be examined has no stamp.
std::optional<MaterialThumbnails::Stamp> MaterialThumbnails::stampOf(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, qint64(st.st_size)};
}

QImage MaterialThumbnails::thumbnail(const QString& file)
{
    if (const auto it = m_thumbnails.constFind(file); it != m_thumbnails.constEnd())
        return *it;
    if (const auto failed = m_failed.constFind(file); failed != m_failed.constEnd()) {
        // Two missing stamps compare equal too, so a file that was absent at the failed try is not
        // tried again until it exists.
        if (*failed == stampOf(file))
            return {};
        m_failed.erase(failed); // the file changed: worth a try again
    }
    // A swatch may paint many times while its photo is being decoded; this keeps those paints from
    // queueing the same work again.
    if (m_arriving.contains(file))
        return {};
    // The thread starts with the first photo that has to be decoded. The context object has no
    // parent, since an object with a parent cannot be moved to another thread; calls invoked on it
    // run on the worker.
    if (!m_worker) {
        m_worker = new QThread;
        m_worker->setObjectName(QStringLiteral("com.mivato.tarvel.swatches"));
        m_workerContext = new QObject;
        m_workerContext->moveToThread(m_worker);
        QObject::connect(m_worker, &QThread::finished, m_workerContext, &QObject::deleteLater);
        m_worker->start();
    }
    ++m_decodes;
    m_arriving.insert(file);
    // Remembers which generation of the map this request belongs to, so that a result arriving
    // after `clear` can be told apart.
    const quint64 epoch = m_epoch;
    QPointer<MaterialThumbnails> self(this);
    // A copy, so the worker does not reach into the map for it.
    const Decoder decode = m_decode;
    QMetaObject::invokeMethod(m_workerContext, [self, decode, file, epoch] {
        // The stamp before the reading: a file changed meanwhile is tried again.
        const std::optional<Stamp> stamp = stampOf(file);
        const QImage made = decode(file, maxPixelSize);
        // A failure once the decoders were shut down (the app quitting) is none of the file's.
        const bool stopped = made.isNull() && Raster::decodersShutDown();
        // Goes through the application object, which brings the result to the main thread even if
        // the map is gone by then. `self` is looked at only there, where the map is used.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, file, epoch, made, stamp, stopped] {
            if (!self)
                return;
            self->m_arriving.remove(file);
            // After a `clear` the result is dropped, but `arrived` is still emitted: a swatch that
            // asked again in the meantime got null from the `m_arriving` check, and this repaint
            // lets it start a fresh decode.
            if (epoch == self->m_epoch) {
                if (!made.isNull())
                    self->m_thumbnails.insert(file, made);
                else if (!stopped)
                    self->m_failed.insert(file, stamp);
            }
            emit self->arrived(file);
        });
    });
    return {};
}

// Decodes under way stay in `m_arriving` until they report back; the new epoch keeps their results
// out of the emptied map.
void MaterialThumbnails::clear()
{
    m_thumbnails.clear();
    m_failed.clear();
    ++m_epoch;
}

MaterialSwatch::MaterialSwatch(QQuickItem* parent) : MaterialSwatch(MaterialThumbnails::shared(), parent) {}

MaterialSwatch::MaterialSwatch(MaterialThumbnails& thumbnails, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_thumbnails(thumbnails)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    // The photo is drawn once it has arrived from the map's worker.
    connect(&m_thumbnails, &MaterialThumbnails::arrived, this, [this](const QString& file) {
        if (!m_material.isGlass && m_material.photo == file)
            update();
    });
    // The glass tint follows the appearance.
    connect(DS::shared().color(), &DSColors::changed, this, [this] {
        if (m_material.isGlass)
            update();
    });
}

void MaterialSwatch::setMaterial(const LedgeMaterial& material)
{
    if (material == m_material)
        return;
    m_material = material;
    update();
    emit materialChanged();
}

void MaterialSwatch::setCornerRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    emit cornerRadiusChanged();
}

void MaterialSwatch::draw(QPainter& painter, const QSizeF& size, const LedgeMaterial& material, const QColor& accent,
                          MaterialThumbnails& thumbnails)
{
    const QRectF frame(QPointF(0, 0), size);
    if (material.isGlass) {
        QLinearGradient wash(frame.topLeft(), frame.bottomLeft());
        wash.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.7f));
        wash.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.18f));
        painter.fillRect(frame, wash);
        QLinearGradient tint(frame.topLeft(), frame.bottomRight());
        QColor from = accent, to = accent;
        from.setAlphaF(0.35f);
        to.setAlphaF(0.05f);
        tint.setColorAt(0, from);
        tint.setColorAt(1, to);
        painter.fillRect(frame, tint);
    } else {
        painter.fillRect(frame, material.back);
        if (material.photo) {
            const QImage photo = thumbnails.thumbnail(*material.photo);
            if (!photo.isNull() && photo.width() > 0 && photo.height() > 0) {
                // Fill the frame with the proportions kept; the overflow falls outside the clip.
                const double scale = std::max(size.width() / photo.width(), size.height() / photo.height());
                // The larger ratio covers both sides. A 200 × 100 photo in a 100 × 60 swatch has
                // ratios 0.5 and 0.6, so it is drawn at 120 × 60 from x = -10, losing 10 at the
                // left and right.
                const QSizeF drawn(photo.width() * scale, photo.height() * scale);
                const QRectF target(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2),
                                    drawn);
                painter.save();
                // Intersecting keeps the rounded outline set by `paint`; replacing the clip would
                // let the photo fill the corners.
                painter.setClipRect(frame, Qt::IntersectClip);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, photo);
                painter.restore();
            }
        }
    }
    // The sheen, screen-blended: from the top centre down to the point halfway across.
    QColor from = material.specularTint.isValid() ? material.specularTint : QColor(Qt::white);
    // A specular of 0.5 gives an opacity of 0.25, and from 2 upwards it stays at 1.
    from.setAlphaF(float(std::clamp(material.specular * 0.5, 0.0, 1.0)));
    QColor to = from;
    to.setAlphaF(0);
    // With roughness 1 in a swatch 100 high the sheen ends at 60. Below that the gradient
    // continues its last colour, which is fully transparent.
    QLinearGradient sheen(QPointF(size.width() / 2, 0), QPointF(size.width() / 2, size.height() * sheenEnd(material.roughness)));
    sheen.setColorAt(0, from);
    sheen.setColorAt(1, to);
    // Saved and restored so that the screen mode does not carry over to what the caller paints
    // next.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(frame, sheen);
    painter.restore();
}

void MaterialSwatch::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Must come before `draw`, which fills the whole rectangle and leaves the rounding to this
    // clip.
    SwatchPainting::clipToOutline(*painter, size(), m_radius);
    draw(*painter, size(), m_material, DS::shared().color()->accent(), m_thumbnails);
}

#include "moc_MaterialSwatch.cpp"
