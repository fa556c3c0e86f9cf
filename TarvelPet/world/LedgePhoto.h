#pragma once

#include "world/LedgeMaterial.h"
#include "world/PetFiles.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The stage's shape as the ledge painters read it. The ledge panel's content space is in points,
// origin top left, y downward: Dock width + 2 × margin wide and Dock height + lip + headroom high,
// with the Dock's rectangle at x = margin, y = lip + headroom.
struct LedgeGeometry {
    QSizeF dock;                  // the Dock's rectangle, points
    double margin = 0;            // space left and right of the Dock inside the panel
    double vanishingOffsetX = 0;  // vanishing point's offset from the Dock's centre
    double vanishingHeight = 0;   // vanishing point's height above the Dock's top edge
    double headroomUnits = 1.55;  // space above the ledge in Dock heights (at least 1.55 counts)
    bool flat = false;            // the flat stage without a lip

    // round(Dock height × 0.2), 0 when flat (halves away from zero).
    double lip() const;
    // round(Dock height × max(headroomUnits, 1.55)).
    double headroom() const;
    QSizeF panelSize() const;
    QPointF vanishingPoint() const;
    bool operator==(const LedgeGeometry&) const = default;
};

// The ledge's front outline as the stage samples it: outer points (front edge, left to right, their
// angles from the vanishing point increasing), the same points pulled toward the vanishing point by
// lip ÷ vanishingHeight (the face's back edge), each outer point's angle atan2(x − vx, y − vy), and the
// running length along the outer points (0 at the first). All empty with fewer than two points.
struct LedgeStrip {
    std::vector<QPointF> outer;
    std::vector<QPointF> inner;
    std::vector<double> angles;
    std::vector<double> lengths;
};

// A photo material laid over the ledge's top face in perspective: the photo's horizontal axis runs
// along the front outline, its vertical axis from the front edge back toward the vanishing point,
// one repeat every `tile` Dock heights. Pictures are made on the CPU and kept: up to 13 face
// pictures by material photo, tile and geometry. Photos come from LedgePhotoTiles, decoded on a
// worker: until a photo has arrived the face has no picture (the material's colours stand in).
// Main thread only.
class LedgePhoto {
public:
    // The widest picture made, in pixels (about 64 MB of buffer).
    static constexpr qint64 maxPicturePixels = 15'999'999;

    // A decoded photo: RGBA bytes per pixel, rows from the top, sRGB, alpha premultiplied.
    struct Tile {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;

        // Bilinear red, green, blue at (u, v) in repeats of the photo; the photo wraps both ways.
        std::array<double, 3> sample(double u, double v) const;
    };

    // The stage's strip of the geometry for a sample count; asked for only when a picture is made.
    using StripSource = std::function<LedgeStrip(int samples)>;

    // The face picture of a photo material at `scale` pixels per point (the surface asks for 2):
    // opaque over the face and a thin band around it, transparent elsewhere. Nothing for a
    // material without photo, a photo not decoded yet (asked for: LedgePhotoTiles::arrived tells
    // when it is there), an unreadable or refused photo (remembered until its file changes), an
    // empty strip or a picture beyond the size limit.
    static std::optional<QImage> faceImage(const LedgeMaterial& material, const LedgeGeometry& geometry, double scale,
                                           const StripSource& strip);

    // A thumbnail of an image file, upright (its orientation applied), its longer side at most
    // `maxPixelSize` pixels, decoded at the reduced size. Null when the file cannot be read or is
    // beyond the picture limits.
    static QImage thumbnail(const QString& file, int maxPixelSize);

    // Decodes a photo on the calling thread (a worker's); nothing when it cannot be read or its
    // header is beyond the picture limits. With `width` above 0 the photo is decoded at most that
    // many pixels wide (its aspect kept, never enlarged): what the face samples of it.
    static std::shared_ptr<const Tile> decodeTile(const QString& file, int width = 0);

    // How wide a photo is decoded for a face at `scale` pixels per point: one repeat of the photo
    // as drawn (tile × Dock height points), rounded up to a step of 128 pixels so that a small
    // change of the Dock decodes nothing again.
    static int tileWidth(const LedgeMaterial& material, const LedgeGeometry& geometry, double scale);

    // Draws the face of `strip` in a w × h picture. Null when no row is covered.
    static QImage drawFace(const Tile& tile, const LedgeStrip& strip, const LedgeGeometry& geometry, int width,
                           int height, double scale, double tileSize);

    // Cache state, for tests.
    static int cachedPictureCount();
    static int cachedTileCount();
    static void clearCaches();
};

// The ledge's decoded photos, by path, for the whole process. Each is decoded once, on a worker,
// never on the main thread, however often it is asked for meanwhile; a photo that cannot be read
// is remembered by its file's stamp (modification time and size) and tried again only once the
// file changed; one that failed only because the decoders were shut down (the app quitting) is
// not remembered. Main thread.
class LedgePhotoTiles : public QObject {
    Q_OBJECT
public:
    static LedgePhotoTiles& shared();

    // The photo's tile, at least `width` pixels wide when the photo is (0: as large as the budget
    // lets it): the one kept; else null for now, while it is decoded (`arrived` tells when it is
    // kept), or when it could not be read and its file has not changed since. Only the photo asked
    // for last is kept: another one's tile goes once this one has arrived.
    std::shared_ptr<const LedgePhoto::Tile> tile(const QString& file, int width = 0);
    // How many decodes were asked for (successful or not), and how many are under way.
    int decodes() const { return m_decodes; }
    int arriving() const { return int(m_arrivingWidth.size()); }
    int size() const { return int(m_tiles.size()); }
    // Forgets every tile and failure; decodes under way are dropped when they end.
    void clear();

signals:
    // A photo asked for was decoded or could not be: the ledge draws again.
    void arrived(const QString& file);

private:
    LedgePhotoTiles() = default;

    struct Kept {
        std::shared_ptr<const LedgePhoto::Tile> tile;
        int width = 0; // the width it was decoded for (0: the budget's)
        // Whether it serves a face that samples `wanted` pixels across a repeat.
        bool serves(int wanted) const;
    };
    QHash<QString, Kept> m_tiles;
    QHash<QString, int> m_arrivingWidth; // the width each decode under way was asked for
    QString m_current;                   // the photo asked for last
    QHash<QString, FileStamp> m_failed;
    quint64 m_epoch = 0;
    int m_decodes = 0;
};
