/*
 * Draws the face of a photo ledge by projecting a repeating photo onto a curved or straight strip
 * seen in perspective. faceImage() first looks for a finished picture, then asks LedgePhotoTiles
 * for the decoded photo, and draws only once that is there. Decoding runs on a pool thread and its
 * result is handed back to the store's own thread, where arrived() is emitted; a caller that got
 * nothing can then ask again. The picture cache and the store's maps have no locks, so they must
 * stay on the main thread.
 */
#include "world/LedgePhoto.h"

#include "pictures/Raster.h"

#include <QHash>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

double LedgeGeometry::lip() const
{
    // A fifth of the Dock height in whole points: a 60 point Dock gets a lip of 12.
    return flat ? 0.0 : std::round(dock.height() * 0.2);
}

double LedgeGeometry::headroom() const
{
    // Smaller settings are raised to 1.55 Dock heights, so a 60 point Dock has at least 93 points
    // of headroom.
    return std::round(dock.height() * std::max(headroomUnits, 1.55));
}

QSizeF LedgeGeometry::panelSize() const
{
    // A Dock of 800 × 60 with margin 20, lip 12 and headroom 93 needs a panel of 840 × 165.
    return {dock.width() + 2 * margin, dock.height() + lip() + headroom()};
}

QPointF LedgeGeometry::vanishingPoint() const
{
    // y grows downwards, so a larger vanishingHeight moves the point up. With lip 12, headroom 93
    // and a height of 300 it lies at y = -195, above the panel.
    return {margin + dock.width() / 2 + vanishingOffsetX, lip() + headroom() - vanishingHeight};
}

namespace {

struct Key {
    QString file;
    double tile;
    QSizeF dock;
    double margin;
    double vanishingOffsetX;
    double vanishingHeight;
    double headroom;
    bool operator==(const Key&) const = default;
};

// The finished pictures (at most 13). Main thread only.
std::vector<std::pair<Key, QImage>>& pictures()
{
    static std::vector<std::pair<Key, QImage>> cache;
    return cache;
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

} // namespace

// u and v count whole repeats of the photo, and only their fractions matter, negative values
// included. The four nearest texels are blended, across first and then down.
std::array<double, 3> LedgePhoto::Tile::sample(double u, double v) const
{
    const double x = (u - std::floor(u)) * width;
    const double y = (v - std::floor(v)) * height;
    // The remainder is needed even after the fraction was taken: for a tiny negative u the
    // subtraction can round to exactly 1, which would index one past the last column.
    const int x0 = int(std::trunc(x)) % width;
    const int y0 = int(std::trunc(y)) % height;
    // The neighbour of the last column is the first, which hides the seam between repeats. In a
    // photo 4 wide, u = 1.9375 gives x = 3.75 and blends columns 3 and 0 with weight 0.75 on
    // column 0.
    const int x1 = (x0 + 1) % width;
    const int y1 = (y0 + 1) % height;
    const double fx = x - std::floor(x);
    const double fy = y - std::floor(y);
    const auto texel = [this](int px, int py) { return pixels.data() + (size_t(py) * size_t(width) + size_t(px)) * 4; };
    const std::uint8_t* a = texel(x0, y0);
    const std::uint8_t* b = texel(x1, y0);
    const std::uint8_t* c = texel(x0, y1);
    const std::uint8_t* d = texel(x1, y1);
    std::array<double, 3> rgb;
    for (int i = 0; i < 3; ++i) {
        const double top = a[i] + (b[i] - a[i]) * fx;
        const double bottom = c[i] + (d[i] - c[i]) * fx;
        rgb[size_t(i)] = top + (bottom - top) * fy;
    }
    return rgb;
}

// Runs on a pool thread and touches no shared state of this class. A width of 0 or less means the
// size Raster::read() chooses; null means the photo could not be read.
std::shared_ptr<const LedgePhoto::Tile> LedgePhoto::decodeTile(const QString& file, int width)
{
    // Raster reads the header first: a photo beyond the limits is never decoded, one over the
    // budget is reduced while it is read. RGBA premultiplied, sRGB, its orientation not applied.
    QImage image;
    if (width > 0) {
        // The longer side that makes the photo `width` wide, from its header.
        const std::optional<QSize> size = Raster::headerSize(file);
        if (!size || size->width() < 1 || size->height() < 1)
            return nullptr;
        // Raster::image() is given a limit for the longer side, so the wanted width is converted:
        // a 2000 × 3000 photo wanted 512 wide asks for 768, a landscape one for 512.
        const double longest = std::ceil(double(width) * std::max(size->width(), size->height()) / size->width());
        try {
            image = Raster::image(file, int(std::min(longest, double(Raster::maxSide))));
        } catch (const std::exception&) {
            return nullptr;
        }
    } else {
        image = Raster::read(file);
    }
    if (image.isNull())
        return nullptr;
    auto tile = std::make_shared<Tile>();
    tile->width = image.width();
    tile->height = image.height();
    tile->pixels.resize(size_t(tile->width) * size_t(tile->height) * 4);
    // Copied row by row because scan lines of a QImage may carry padding, while sample() expects
    // exactly width × 4 bytes per row.
    for (int row = 0; row < tile->height; ++row)
        std::copy_n(image.constScanLine(row), size_t(tile->width) * 4,
                    tile->pixels.data() + size_t(row) * size_t(tile->width) * 4);
    return tile;
}

std::optional<QImage> LedgePhoto::faceImage(const LedgeMaterial& material, const LedgeGeometry& geometry, double scale,
                                            const StripSource& strip)
{
    if (!material.photo)
        return std::nullopt;
    const double pointHeight = geometry.dock.height() + geometry.lip() + geometry.headroom();
    const double width = std::round(scale * (geometry.dock.width() + 2 * geometry.margin));
    const double height = std::round(scale * pointHeight);
    // Written as negated comparisons so that a NaN size is refused as well as zero and negative
    // ones.
    if (!(width > 0) || !(height > 0) || width * height > double(maxPicturePixels))
        return std::nullopt;

    const Key key{*material.photo,          material.tile,           geometry.dock, geometry.margin,
                  geometry.vanishingOffsetX, geometry.vanishingHeight, geometry.headroom()};
    for (const auto& [cachedKey, picture] : pictures()) {
        if (cachedKey == key)
            return picture;
    }

    const std::shared_ptr<const Tile> tile =
        LedgePhotoTiles::shared().tile(*material.photo, tileWidth(material, geometry, scale));
    // Null covers both a photo still being decoded and one that failed; neither is cached as a
    // picture, so a later call asks the store again.
    if (!tile)
        return std::nullopt;
    if (!strip)
        return std::nullopt;
    const LedgeStrip samples = strip(120);
    if (samples.outer.size() < 2)
        return std::nullopt;
    QImage picture = drawFace(*tile, samples, geometry, int(width), int(height), scale, material.tile);
    if (picture.isNull())
        return std::nullopt;
    // Once 13 pictures are held, the next new one empties the list and becomes its only entry.
    if (pictures().size() > 12)
        pictures().clear();
    pictures().emplace_back(key, picture);
    return picture;
}

int LedgePhoto::tileWidth(const LedgeMaterial& material, const LedgeGeometry& geometry, double scale)
{
    // drawFace: one repeat of the photo across the face is tile × Dock height points.
    const double repeat = std::max(material.tile, 0.1) * std::max(geometry.dock.height(), 1.0) * std::max(scale, 0.0);
    const double step = 128;
    if (!(repeat > 0))
        return int(step);
    // Rounding up to steps of 128 lets small changes of size reuse the decoded photo. Tile 3, a 60
    // point Dock and scale 2 need 360 pixels and ask for 384; 370 would ask for the same.
    return int(std::min(std::ceil(repeat / step) * step, double(Raster::maxSide)));
}

// Works backwards from each output pixel: the angle at the vanishing point finds the strip
// segment, and the position between its outer and inner edge finds the depth. The four lists must
// be equally long and angles ascending, as the binary search relies on it. Pixels off the strip
// stay transparent.
QImage LedgePhoto::drawFace(const Tile& tile, const LedgeStrip& strip, const LedgeGeometry& geometry, int w, int h,
                            double s, double tileSize)
{
    const auto& outer = strip.outer;
    const auto& inner = strip.inner;
    const auto& angles = strip.angles;
    const auto& lengths = strip.lengths;
    const size_t n = angles.size();
    if (tile.width < 1 || tile.height < 1 || w < 1 || h < 1 || outer.size() < 2 || inner.size() != outer.size()
        || n != outer.size() || lengths.size() != outer.size())
        return {};

    const QPointF vanishing = geometry.vanishingPoint();
    double yMin = outer.front().y(), yMax = outer.front().y();
    for (const auto* points : {&outer, &inner}) {
        for (const QPointF& p : *points) {
            yMin = std::min(yMin, p.y());
            yMax = std::max(yMax, p.y());
        }
    }
    // Only rows near the strip are visited, with a few points to spare because the face is drawn
    // slightly past both edges.
    const int firstRow = std::max(int(std::trunc(s * (yMin - 2))), 0);
    const int lastRow = std::min(h - 1, int(std::trunc(s * (yMax + 3))));
    if (lastRow < firstRow)
        return {};

    const double m = std::max(geometry.dock.height(), 1.0);
    // The photo's depth over the face, in Dock heights: lip 12 on a 60 point Dock gives 1.2, which
    // at tile size 3 covers 0.4 of a repeat.
    const double depth = 6 * geometry.lip() / m;
    const double t = std::max(tileSize, 0.1);

    QImage picture(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    for (int r = firstRow; r <= lastRow; ++r) {
        std::uint8_t* line = picture.scanLine(r);
        // Half a pixel is added to sample at the pixel's centre, and dividing by the scale turns
        // pixels into points.
        const double y = (r + 0.5) / s;
        for (int c = 0; c < w; ++c) {
            const double x = (c + 0.5) / s;
            // With the arguments in this order the angle is 0 straight below the vanishing point
            // and grows to the right.
            const double theta = std::atan2(x - vanishing.x(), y - vanishing.y());
            if (n < 2 || theta < angles.front() || theta > angles.back())
                continue;
            size_t lo = 0, hi = 1;
            if (n > 2) {
                hi = n - 1;
                // Keeps angles[lo] <= theta and ends with hi = lo + 1, so the lookups at lo + 1
                // below stay inside the lists, even when theta equals the last angle.
                while (hi - lo > 1) {
                    const size_t mid = (lo + hi) / 2;
                    if (theta >= angles[mid])
                        lo = mid;
                    else
                        hi = mid;
                }
            }
            const double span = angles[hi] - angles[lo];
            // Two equal neighbouring angles would divide by zero; the segment's start is used
            // instead.
            const double f = span > 0 ? (theta - angles[lo]) / span : 0;
            const QPointF front = outer[lo] + (outer[lo + 1] - outer[lo]) * f;
            const QPointF across = inner[lo] + (inner[lo + 1] - inner[lo]) * f - front;
            const double length2 = dot(across, across);
            // Where the edges meet there is no depth to project onto, and the division below would
            // blow up.
            if (length2 <= 0.0001)
                continue;
            // Projects the pixel onto the line from the outer edge (0) to the inner edge (1).
            const double e = dot(QPointF(x, y) - front, across) / length2;
            // The face reaches a quarter of its depth beyond the outer edge and 8 % beyond the
            // inner one. The depth is clamped when sampling, so these rims repeat the photo's row
            // at the edge.
            if (!(e > -0.25 && e < 1.08))
                continue;
            // Length along the strip is interpolated like the points, then counted in repeats: 540
            // points on a 60 point Dock with tile size 3 is exactly 3 repeats.
            const double along = lengths[lo] + f * (lengths[lo + 1] - lengths[lo]);
            const auto rgb = tile.sample(along / m / t, depth * std::clamp(e, 0.0, 1.0) / t);
            std::uint8_t* pixel = line + size_t(c) * 4;
            for (int i = 0; i < 3; ++i)
                pixel[i] = std::uint8_t(std::clamp(rgb[size_t(i)], 0.0, 255.0));
            // Full opacity makes the premultiplied colour equal to the plain one, so the samples
            // can be stored unscaled.
            pixel[3] = 255;
        }
    }
    return picture;
}

QImage LedgePhoto::thumbnail(const QString& file, int maxPixelSize)
{
    if (maxPixelSize < 1)
        return {};
    QImage image = Raster::thumbnail(file, maxPixelSize);
    if (image.isNull())
        return {};
    // With a ratio of 1 the image's size in points equals its size in pixels.
    image.setDevicePixelRatio(1);
    return image;
}

int LedgePhoto::cachedPictureCount()
{
    return int(pictures().size());
}

int LedgePhoto::cachedTileCount()
{
    return LedgePhotoTiles::shared().size();
}

// Both caches go together; otherwise a finished picture would still be returned after its photo
// was forgotten.
void LedgePhoto::clearCaches()
{
    pictures().clear();
    LedgePhotoTiles::shared().clear();
}

LedgePhotoTiles& LedgePhotoTiles::shared()
{
    // Lives to the end of the process: a decode that ends after the application finds it.
    static auto* tiles = new LedgePhotoTiles;
    return *tiles;
}

// A photo asked for at 512 that came out 300 wide serves a request for 1024 too, since decoding
// again would give no more detail.
bool LedgePhotoTiles::Kept::serves(int wanted) const
{
    if (!tile)
        return false;
    // Decoded at the budget, or as wide as asked or wider, or narrower than asked: the photo's
    // own width, which no larger decoding would pass.
    return width == 0 || (wanted > 0 && width >= wanted) || tile->width < width;
}

// Never waits: returns the kept photo, or null after making sure a decode is running unless the
// file is known to fail. Each request that is served or waits for a decode also makes the file the
// current one, which decides whether an arriving result is kept.
std::shared_ptr<const LedgePhoto::Tile> LedgePhotoTiles::tile(const QString& file, int width)
{
    const auto kept = m_tiles.constFind(file);
    if (kept != m_tiles.constEnd() && kept->serves(width)) {
        m_current = file;
        return kept->tile;
    }
    if (const auto failed = m_failed.constFind(file); failed != m_failed.constEnd()) {
        // An unreadable file is not decoded again at every request, only once its stamp differs.
        if (*failed == fileStamp(file))
            return nullptr;
        m_failed.erase(failed); // the file changed: worth a try again
    }
    m_current = file;
    if (const auto arriving = m_arrivingWidth.constFind(file); arriving != m_arrivingWidth.constEnd()) {
        // A pending 512 also answers a request for 384, while one for 640 starts a second decode
        // and replaces the pending width.
        if (*arriving == 0 || (width > 0 && *arriving >= width))
            return nullptr; // already on its way, wide enough
    }
    ++m_decodes;
    m_arrivingWidth.insert(file, width);
    // Copied into the task so that the result can be recognised as older than a clear().
    const quint64 epoch = m_epoch;
    QThreadPool::globalInstance()->start([file, width, epoch] {
        // The stamp before the reading: a file changed meanwhile is tried again.
        const FileStamp stamp = fileStamp(file);
        std::shared_ptr<const LedgePhoto::Tile> made = LedgePhoto::decodeTile(file, width);
        // A failure once the decoders were shut down (the app quitting) is none of the file's.
        const bool stopped = !made && Raster::decodersShutDown();
        // The call is queued to the thread the store lives in, so the maps are touched only there
        // and need no lock.
        QMetaObject::invokeMethod(&LedgePhotoTiles::shared(), [file, width, epoch, stamp, stopped,
                                                               made = std::move(made)] {
            LedgePhotoTiles& self = LedgePhotoTiles::shared();
            if (epoch != self.m_epoch)
                return; // forgotten meanwhile
            // A wider request may have replaced this entry meanwhile; its mark has to stay until
            // its own decode ends.
            if (self.m_arrivingWidth.value(file, -1) == width)
                self.m_arrivingWidth.remove(file);
            if (made) {
                // Only the photo asked for last (the one the ledge shows now) is kept.
                if (file == self.m_current) {
                    // Emptied before each insert, so at most one decoded photo is held in memory.
                    self.m_tiles.clear();
                    self.m_tiles.insert(file, Kept{made, width});
                }
            } else if (!stopped) {
                self.m_failed.insert(file, stamp);
            }
            // Emitted after failures as well; asking again then returns null from the failure list
            // without a new decode.
            emit self.arrived(file);
        });
    });
    return nullptr;
}

void LedgePhotoTiles::clear()
{
    m_tiles.clear();
    m_failed.clear();
    m_arrivingWidth.clear();
    m_current.clear();
    // Running decodes cannot be called back; the new epoch makes their results be dropped without
    // a signal. As the pending widths are gone too, the next request starts a fresh decode.
    ++m_epoch;
}

#include "moc_LedgePhoto.cpp"
