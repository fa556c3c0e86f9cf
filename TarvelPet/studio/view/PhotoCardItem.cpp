/*
 * Paints a rounded card with a fill, a photo, a moving band of light and a border. Setting a
 * source clears the old photo and starts a decode away from the calling thread; the result is
 * taken only if its ticket is still the newest. The other setters ask for a repaint, and paint()
 * draws from the stored values alone, without waiting for a decode.
 */
#include "PhotoCardItem.h"

#include "base/OffThread.h"
#include "pictures/Raster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

PhotoCardItem::PhotoCardItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PhotoCardItem::setSource(const QUrl& source)
{
    if (m_source == source)
        return;
    m_source = source;
    const bool had = !m_photo.isNull();
    m_photo = QImage();
    // Each new source takes a new number, which outdates any decode still running. If A has ticket
    // 1 and B ticket 2, A's late result no longer matches. Going from A to B and back also needs a
    // fresh decode, though the URL is the same.
    const quint64 ticket = ++m_ticket;
    if (source.isLocalFile())
        decode(source.toLocalFile(), ticket);
    update();
    emit sourceChanged();
    if (had)
        emit photoChanged();
}

QCoro::Task<> PhotoCardItem::decode(QString path, quint64 ticket)
{
    // The item can be destroyed while the decode runs, so the guard is made before the wait and
    // must be tested before any member is touched. The path is a by-value parameter because the
    // coroutine outlives the caller's string.
    const QPointer<PhotoCardItem> self(this);
    QCoro::Task<QImage> reading = offThread([path] { return Raster::thumbnail(path, photoSide); });
    QImage photo = co_await std::move(reading);
    // A newer source, or the item gone: this photo is not shown.
    if (!self || m_ticket != ticket || photo.isNull())
        co_return;
    m_photo = std::move(photo);
    update();
    emit photoChanged();
}

// Writes the same setter for each property. Equal values return early, so a binding that repeats a
// value causes no repaint.
#define PHOTO_CARD_SETTER(name, member, type)                                                                           \
    void PhotoCardItem::name(type value)                                                                               \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        update();                                                                                                      \
        emit changed();                                                                                                \
    }
PHOTO_CARD_SETTER(setRadius, m_radius, double)
PHOTO_CARD_SETTER(setFill, m_fill, const QColor&)
PHOTO_CARD_SETTER(setBorderColor, m_borderColor, const QColor&)
PHOTO_CARD_SETTER(setBorderWidth, m_borderWidth, double)
PHOTO_CARD_SETTER(setDashed, m_dashed, bool)
PHOTO_CARD_SETTER(setSweepPhase, m_phase, double)
#undef PHOTO_CARD_SETTER

double PhotoCardItem::phaseAt(double seconds)
{
    const double period = 2.4;
    // fmod keeps the sign of its input, so negative times are shifted up by one period: 3.0 gives
    // 0.25, and -0.6 becomes 1.8 and gives 0.75.
    const double within = std::fmod(seconds, period);
    return (within < 0 ? within + period : within) / period;
}

void PhotoCardItem::paint(QPainter* painter)
{
    ++m_paints;
    const QRectF bounds(0, 0, width(), height());
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);

    // The clip and the additive mode set below must not reach the border, so they are undone by
    // the restore before it is drawn.
    painter->save();
    painter->setClipPath(shape);
    painter->fillRect(bounds, m_fill);
    if (!m_photo.isNull()) {
        // Aspect fill, centred.
        const QSizeF picture = m_photo.size();
        // The larger ratio covers the card and the clip cuts the rest. A 400 by 300 picture on a
        // 200 by 200 card is scaled by 2/3 to about 267 by 200, losing some 33 on each side.
        const double scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
        const QSizeF drawn = picture * scale;
        const QRectF target(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        painter->drawImage(target, m_photo);
    }
    // A negative phase means no sweep.
    if (m_phase >= 0) {
        const double h = bounds.height();
        // The band starts wholly above the card and ends wholly below it, so the loop restarts
        // unseen. At a height of 200 its top runs from -90 through 70 at half way to 230, and it
        // has left the card at a phase of about 0.91.
        const QRectF band(0, (m_phase * 1.6 - 0.45) * h, bounds.width(), 0.45 * h);
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0, QColor(255, 255, 255, 0));
        gradient.setColorAt(0.5, QColor(255, 255, 255, int(std::lround(0.35 * 255))));
        gradient.setColorAt(1, QColor(255, 255, 255, 0));
        painter->setCompositionMode(QPainter::CompositionMode_Plus);
        painter->fillRect(band, gradient);
    }
    painter->restore();

    if (m_borderColor.alpha() > 0 && m_borderWidth > 0) {
        // Inside the edge: the stroke's centre line runs half a width in.
        const double half = m_borderWidth / 2;
        QPen pen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt counts dashes in pen widths, so dividing gives dashes of 7 and gaps of 5 at any
        // width; the test above keeps the divisor above zero.
        if (m_dashed)
            pen.setDashPattern({7 / m_borderWidth, 5 / m_borderWidth});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The radius shrinks with the inset, so the stroke's outer edge follows the clipped
        // corner: radius 12 and width 2 give a centre line of radius 11.
        painter->drawRoundedRect(bounds.adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
    }
    emit painted();
}

#include "moc_PhotoCardItem.cpp"
