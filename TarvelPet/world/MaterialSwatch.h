#pragma once

// The swatch of a ledge material: for glass, a white wash fading down with an accent tint across
// it (its colour and photo unused); for any other material its `back` colour with its photo over
// it, filling the swatch with the photo's proportions kept (the overflow cut off); and on every
// material a sheen of its highlight colour, screen-blended, fading from the top centre down to
// 0.35 + 0.25 × roughness of the height. Clipped to its rounded outline (`cornerRadius`).
//
// Photos come as thumbnails from one map for the whole process (MaterialThumbnails): each photo
// is decoded once, at 200 pixels for its longer side, however many swatches show it, on the map's
// worker thread, never on the main thread: a swatch shows its back colour until its photo has
// arrived. A photo that cannot be read is remembered by its file's modification and change time
// and size, and tried again only once the file changed. Main thread.

#include "world/LedgeMaterial.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QThread;

// Photo file → thumbnail, filled on first use (from the worker) and never emptied.
class MaterialThumbnails : public QObject {
    Q_OBJECT
public:
    using Decoder = std::function<QImage(const QString& file, int maxPixelSize)>;
    static constexpr int maxPixelSize = 200;

    // `decode`: LedgePhoto::thumbnail when empty. It runs on the map's worker thread.
    explicit MaterialThumbnails(Decoder decode = {});
    ~MaterialThumbnails() override;
    // The process's map.
    static MaterialThumbnails& shared();

    // The thumbnail of a photo: the one in the map; else null for now, while the photo is decoded
    // on the worker (once, however often it is asked for meanwhile) and `arrived` tells when it is
    // in the map. A photo that could not be read stays null until its file changes (unless it
    // failed only because the decoders were shut down, as the app quits: then it is asked again).
    QImage thumbnail(const QString& file);
    // How many decodes the map has asked for (successful or not).
    int decodes() const { return m_decodes; }
    int size() const { return int(m_thumbnails.size()); }
    // Photos being decoded now.
    int arriving() const { return int(m_arriving.size()); }
    // Forgets every thumbnail and failure (the swatches live in the main window: once it closes,
    // nothing shows them).
    void clear();

signals:
    // A photo asked for has been decoded (or could not be): swatches draw again.
    void arrived(const QString& file);

private:
    struct Stamp {
        qint64 modified = 0, changed = 0, size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stampOf(const QString& file);

    Decoder m_decode;
    QHash<QString, QImage> m_thumbnails;
    QHash<QString, std::optional<Stamp>> m_failed;
    QSet<QString> m_arriving;
    quint64 m_epoch = 0;
    int m_decodes = 0;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr;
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
