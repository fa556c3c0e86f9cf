#include "world/MaterialSwatch.h"

#include "ui/DS.h"
#include "world/SwatchPainting.h"
#include "world/LedgePhoto.h"

#include <QLinearGradient>
#include <QPainter>

MaterialThumbnails::MaterialThumbnails(Decoder decode) : m_decode(std::move(decode))
{
    if (!m_decode)
        m_decode = [](const QString& file, int maxPixelSize) { return LedgePhoto::thumbnail(file, maxPixelSize); };
}

MaterialThumbnails& MaterialThumbnails::shared()
{
    static MaterialThumbnails map;
    return map;
}

QImage MaterialThumbnails::thumbnail(const QString& file)
{
    if (const auto it = m_thumbnails.constFind(file); it != m_thumbnails.constEnd())
        return *it;
    ++m_decodes;
    QImage made = m_decode(file, maxPixelSize);
    if (!made.isNull())
        m_thumbnails.insert(file, made);
    return made;
}

MaterialSwatch::MaterialSwatch(QQuickItem* parent) : MaterialSwatch(MaterialThumbnails::shared(), parent) {}

MaterialSwatch::MaterialSwatch(MaterialThumbnails& thumbnails, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_thumbnails(thumbnails)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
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
                const QSizeF drawn(photo.width() * scale, photo.height() * scale);
                const QRectF target(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2),
                                    drawn);
                painter.save();
                painter.setClipRect(frame, Qt::IntersectClip);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, photo);
                painter.restore();
            }
        }
    }
    // The sheen, screen-blended: from the top centre down to the point halfway across.
    QColor from = material.specularTint.isValid() ? material.specularTint : QColor(Qt::white);
    from.setAlphaF(float(std::clamp(material.specular * 0.5, 0.0, 1.0)));
    QColor to = from;
    to.setAlphaF(0);
    QLinearGradient sheen(QPointF(size.width() / 2, 0), QPointF(size.width() / 2, size.height() * sheenEnd(material.roughness)));
    sheen.setColorAt(0, from);
    sheen.setColorAt(1, to);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(frame, sheen);
    painter.restore();
}

void MaterialSwatch::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    SwatchPainting::clipToOutline(*painter, size(), m_radius);
    draw(*painter, size(), m_material, DS::shared().color()->accent(), m_thumbnails);
}

#include "moc_MaterialSwatch.cpp"
