#pragma once

// The swatch of a ledge material: for glass, a white wash fading down with an accent tint across
// it (its colour and photo unused); for any other material its `back` colour with its photo over
// it, filling the swatch with the photo's proportions kept (the overflow cut off); and on every
// material a sheen of its highlight colour, screen-blended, fading from the top centre down to
// 0.35 + 0.25 × roughness of the height. Clipped to its rounded outline (`cornerRadius`).
//
// Photos come as thumbnails from one map for the whole process (MaterialThumbnails): each photo
// is decoded once, at 200 pixels for its longer side, however many swatches show it; a photo
// that cannot be read is not remembered and is tried again at the next drawing. Main thread.

#include "world/LedgeMaterial.h"

#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <functional>

// Photo file → thumbnail, filled on first use and never emptied.
class MaterialThumbnails {
public:
    using Decoder = std::function<QImage(const QString& file, int maxPixelSize)>;
    static constexpr int maxPixelSize = 200;

    // `decode`: LedgePhoto::thumbnail when empty.
    explicit MaterialThumbnails(Decoder decode = {});
    // The process's map.
    static MaterialThumbnails& shared();

    // The thumbnail of a photo: the one in the map, else a new one stored under the file (a null
    // image, and nothing stored, when the photo cannot be read).
    QImage thumbnail(const QString& file);
    // How many decodes the map has asked for (successful or not).
    int decodes() const { return m_decodes; }
    int size() const { return int(m_thumbnails.size()); }
    // Forgets every thumbnail (the swatches live in the main window: once it closes, nothing
    // shows them).
    void clear() { m_thumbnails.clear(); }

private:
    Decoder m_decode;
    QHash<QString, QImage> m_thumbnails;
    int m_decodes = 0;
};

class MaterialSwatch : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LedgeMaterial material READ material WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    // The shared thumbnail map.
    explicit MaterialSwatch(QQuickItem* parent = nullptr);
    MaterialSwatch(MaterialThumbnails& thumbnails, QQuickItem* parent = nullptr);

    const LedgeMaterial& material() const { return m_material; }
    void setMaterial(const LedgeMaterial& material);
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius);

    // Draws a material into a `size` swatch (no rounding); `accent` tints the glass.
    static void draw(QPainter& painter, const QSizeF& size, const LedgeMaterial& material, const QColor& accent,
                     MaterialThumbnails& thumbnails);
    // Where the sheen fades out, as a fraction of the height.
    static double sheenEnd(double roughness) { return 0.35 + 0.25 * roughness; }

    void paint(QPainter* painter) override;

signals:
    void materialChanged();
    void cornerRadiusChanged();

private:
    MaterialThumbnails& m_thumbnails;
    LedgeMaterial m_material;
    qreal m_radius = 0;
};
