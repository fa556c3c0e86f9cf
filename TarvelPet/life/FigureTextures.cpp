#include "life/FigureTextures.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <map>
#include <vector>

namespace {

QMutex tablesLock;
std::map<QQuickWindow*, std::unique_ptr<FigureTextures>>& tables()
{
    static std::map<QQuickWindow*, std::unique_ptr<FigureTextures>> map;
    return map;
}

// Bounds of the pixels of `area` with some alpha (empty: none).
QRect visiblePixels(const QImage& image, const QRect& area)
{
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = area.left();
        while (first <= area.right() && qAlpha(line[first]) == 0)
            ++first;
        if (first > area.right())
            continue;
        int last = area.right();
        while (qAlpha(line[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return left <= right ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
}

// The part `part` (device pixels of the whole frame, before any turn) of `source` (pixels of
// `image`) resampled to `size`, made without the whole. Along an axis where the frame is smaller
// than the source, the source is shrunk once to the frame's extent, as for the whole frame (that
// extent is below the picture's own); along one where it is larger, only the source pixels under
// the part, with one more on each side for the smoothing at its edges, are taken and drawn
// smoothly where they fall. Only pixels the picture holds are taken: a source reaching past the
// picture keeps its place, clear where the picture ends, and costs no more than the part of it
// that lies inside. Every image made costs at most the part or the picture's own pixels; the
// largest is noted in `largest`.
QImage resampledPart(const QImage& image, const QRect& source, QSize size, const QRect& part, QSize& largest)
{
    const double fx = double(size.width()) / source.width(), fy = double(size.height()) / source.height();
    const bool shrinkX = fx < 1, shrinkY = fy < 1;
    QRect under = source;
    if (!shrinkX)
        under.setCoords(source.x() + int(std::floor(part.left() / fx)) - 1, under.top(),
                        source.x() + int(std::ceil((part.right() + 1) / fx)), under.bottom());
    if (!shrinkY)
        under.setCoords(under.left(), source.y() + int(std::floor(part.top() / fy)) - 1, under.right(),
                        source.y() + int(std::ceil((part.bottom() + 1) / fy)));
    under = under.intersected(source).intersected(image.rect());
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    largest = largest.expandedTo(out.size());
    if (under.isEmpty())
        return out;
    // Where the pixels taken fall in the whole frame.
    // (Products before quotients: a source wholly inside the picture, shrunk, lands on the frame
    // exactly.)
    const auto along = [](qint64 pixels, int frame, int whole) { return double(pixels * frame) / whole; };
    const QRectF at(along(under.x() - source.x(), size.width(), source.width()),
                    along(under.y() - source.y(), size.height(), source.height()),
                    along(under.width(), size.width(), source.width()), along(under.height(), size.height(), source.height()));
    QImage piece = image.copy(under).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    largest = largest.expandedTo(piece.size());
    const QSize step(shrinkX ? std::max(int(std::lround(at.width())), 1) : under.width(),
                     shrinkY ? std::max(int(std::lround(at.height())), 1) : under.height());
    if (step != piece.size()) {
        piece = piece.scaled(step, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        largest = largest.expandedTo(piece.size());
    }
    QPainter painter(&out);
    if (!shrinkX || !shrinkY || QSizeF(step) != at.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(at.translated(-part.topLeft()), piece);
    return out;
}

struct DrawnKey {
    qint64 image;
    QRectF source;
    bool operator==(const DrawnKey&) const = default;
};
size_t qHash(const DrawnKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.image, key.source.x(), key.source.y(), key.source.width(), key.source.height());
}

// ---- the app's display frames

struct FrameKey {
    qint64 image;
    QRect source;
    QSize size;
    QRect shown;
    bool mirrorX, mirrorY;
    bool operator==(const FrameKey&) const = default;
};
size_t qHash(const FrameKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.image, key.source.x(), key.source.y(), key.source.width(), key.source.height(),
                      key.size.width(), key.size.height(), key.shown.x(), key.shown.y(), key.shown.width(),
                      key.shown.height(), key.mirrorX, key.mirrorY);
}

struct SharedFrame {
    QImage image;
    QPoint offset;
};

// Every display frame alive in the app, by what it shows, and the bytes they hold together. A
// frame leaves the table's count when its last holder lets it go (a figure's node, or the list of
// kept ones), on whichever thread that is.
struct FrameStore {
    QMutex lock;
    QHash<FrameKey, std::weak_ptr<const SharedFrame>> live;
    // Small frames kept while no figure holds them, most recently used last.
    std::list<std::pair<FrameKey, std::shared_ptr<const SharedFrame>>> kept;
    qint64 keptBytes = 0;
    std::atomic<qint64> bytes{0};

    static FrameStore& shared()
    {
        static FrameStore* store = new FrameStore; // lives with the process, like the nodes that hold frames
        return *store;
    }

    // The frame alive under `key`, moved to the recent end of the kept ones; none when none is.
    std::shared_ptr<const SharedFrame> find(const FrameKey& key)
    {
        QMutexLocker locker(&lock);
        const auto it = live.constFind(key);
        if (it == live.constEnd())
            return nullptr;
        std::shared_ptr<const SharedFrame> frame = it->lock();
        if (!frame)
            return nullptr;
        for (auto k = kept.begin(); k != kept.end(); ++k)
            if (k->second == frame) {
                kept.splice(kept.end(), kept, k);
                break;
            }
        return frame;
    }

    // Makes room for `need` more bytes by letting kept frames go, oldest first; whether there is
    // room then. The frames let go are handed to `dropped`, to be released outside the lock.
    bool makeRoom(qint64 need, std::vector<std::shared_ptr<const SharedFrame>>& dropped)
    {
        QMutexLocker locker(&lock);
        // A frame only the kept list holds goes first; one a figure shows frees nothing.
        for (auto k = kept.begin(); k != kept.end() && bytes + need > FigureTextures::displayFrameBudget;) {
            if (k->second.use_count() > 1) {
                ++k;
                continue;
            }
            keptBytes -= k->second->image.sizeInBytes();
            dropped.push_back(std::move(k->second));
            k = kept.erase(k);
        }
        return bytes + need - droppedBytes(dropped) <= FigureTextures::displayFrameBudget;
    }

    static qint64 droppedBytes(const std::vector<std::shared_ptr<const SharedFrame>>& dropped)
    {
        qint64 n = 0;
        for (const auto& frame : dropped)
            n += frame->image.sizeInBytes();
        return n;
    }

    // Puts a frame just made in the table (or the one another thread put there meanwhile).
    std::shared_ptr<const SharedFrame> add(const FrameKey& key, SharedFrame made,
                                           std::vector<std::shared_ptr<const SharedFrame>>& dropped)
    {
        const qint64 size = made.image.sizeInBytes();
        std::shared_ptr<const SharedFrame> frame(new SharedFrame(std::move(made)), [size](const SharedFrame* f) {
            FrameStore::shared().bytes -= size;
            delete f;
        });
        bytes += size;
        QMutexLocker locker(&lock);
        if (auto existing = live.value(key).lock()) {
            dropped.push_back(std::move(frame));
            return existing;
        }
        // Forget entries no frame stands behind any more.
        if (live.size() > 256)
            for (auto it = live.begin(); it != live.end();)
                it = it->expired() ? live.erase(it) : std::next(it);
        live.insert(key, frame);
        if (size <= FigureTextures::keptFrameBytes) {
            kept.emplace_back(key, frame);
            keptBytes += size;
            while ((keptBytes > FigureTextures::keptFrameBytes && kept.size() > 1) || kept.size() > 256) {
                keptBytes -= kept.front().second->image.sizeInBytes();
                dropped.push_back(std::move(kept.front().second));
                kept.pop_front();
            }
        }
        return frame;
    }
};

} // namespace

qint64 FigureTextures::displayFrameBytes()
{
    return FrameStore::shared().bytes;
}

QRectF FigureTextures::drawnPart(const QImage& image, const QRectF& source)
{
    if (image.isNull() || !source.isValid())
        return source;
    static QMutex lock;
    static QHash<DrawnKey, QRectF> kept;
    const DrawnKey key{image.cacheKey(), source};
    {
        QMutexLocker locker(&lock);
        if (const auto it = kept.constFind(key); it != kept.constEnd())
            return *it;
    }
    // Every pixel the source rectangle touches.
    const QRect touched = QRect(QPoint(int(std::floor(source.left())), int(std::floor(source.top()))),
                                QPoint(int(std::ceil(source.right())) - 1, int(std::ceil(source.bottom())) - 1))
                              .intersected(image.rect());
    QRectF part;
    if (!touched.isEmpty()) {
        const QRect visible = visiblePixels(image, touched);
        if (!visible.isEmpty())
            part = QRectF(visible.adjusted(-drawnMargin, -drawnMargin, drawnMargin, drawnMargin)).intersected(source);
    }
    QMutexLocker locker(&lock);
    if (kept.size() > 4096) // sheets come and go with packages: never more than a few hundred in use
        kept.clear();
    kept.insert(key, part);
    return part;
}

FigureTextures* FigureTextures::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    QMutexLocker lock(&tablesLock);
    auto& map = tables();
    auto it = map.find(window);
    if (it == map.end()) {
        it = map.emplace(window, std::unique_ptr<FigureTextures>(new FigureTextures(window))).first;
        QObject::connect(window, &QObject::destroyed, [window] {
            QMutexLocker lock(&tablesLock);
            tables().erase(window);
        });
    }
    return it->second.get();
}

std::shared_ptr<QSGTexture> FigureTextures::texture(const QImage& image)
{
    auto& entries = m_textures;
    const qint64 key = image.cacheKey();
    if (auto existing = entries.value(key).lock())
        return existing;
    // Forget entries no node holds any more.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->expired() ? entries.erase(it) : std::next(it);
    // Pictures come premultiplied in RGBA byte order (Raster's normal form); the software scene
    // graph keeps a texture's format as given, and its raster engine blends only its own format
    // without a conversion of each pixel drawn.
    const QImage native = image.hasAlphaChannel() && image.format() != QImage::Format_ARGB32_Premultiplied
                              ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              : image;
    std::shared_ptr<QSGTexture> made(m_window->createTextureFromImage(native), [](QSGTexture* t) { delete t; });
    entries.insert(key, made);
    return made;
}

int FigureTextures::live() const
{
    int n = 0;
    for (const auto& w : m_textures)
        n += !w.expired();
    return n;
}

FigureTextures::DisplayFrame FigureTextures::displayFrame(const QImage& image, const QRect& source, QSize size,
                                                          bool mirrorX, bool mirrorY, const QRect& asked)
{
    const QRect whole(QPoint(0, 0), size);
    const QRect shown = asked.isNull() ? whole : asked.intersected(whole);
    const FrameKey key{image.cacheKey(), source, size, shown == whole ? QRect() : shown, mirrorX, mirrorY};
    FrameStore& store = FrameStore::shared();
    const auto handOut = [this](std::shared_ptr<const SharedFrame> frame) {
        DisplayFrame out;
        out.image = frame->image;
        out.offset = frame->offset;
        if (!out.image.isNull())
            out.texture = texture(out.image);
        out.hold = std::move(frame);
        return out;
    };
    if (auto kept = store.find(key))
        return handOut(std::move(kept));
    std::vector<std::shared_ptr<const SharedFrame>> dropped;
    SharedFrame made;
    const QRect within = source.intersected(image.rect());
    if (!within.isEmpty() && !shown.isEmpty() && shown.width() <= maxFrameSide && shown.height() <= maxFrameSide) {
        // The whole app's frames stay within the budget: without room for this one, the figure
        // draws from the picture itself.
        if (!store.makeRoom(qint64(shown.width()) * shown.height() * 4, dropped)) {
            ++m_framesRefused;
            return {};
        }
        dropped.clear(); // the room is made before the frame
        QImage frame;
        if (shown == whole && within == source) {
            frame = image.copy(within).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            m_largestStep = m_largestStep.expandedTo(frame.size());
            if (frame.size() != size)
                frame = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            // The shown part as it lies in the frame before the turn. A source reaching past the
            // picture (a frame past its sheet, from a package older than the install's rule or
            // changed by hand) is cut to the picture and drawn where that lies in the frame: never
            // padded to the source's own size, which a manifest may make any size at all.
            const QRect part(mirrorX ? size.width() - 1 - shown.right() : shown.x(),
                             mirrorY ? size.height() - 1 - shown.bottom() : shown.y(), shown.width(), shown.height());
            frame = resampledPart(image, source, size, part, m_largestStep);
        }
        if (mirrorX || mirrorY)
            frame = frame.mirrored(mirrorX, mirrorY);
        m_largestMade = m_largestMade.expandedTo(frame.size());
        m_largestStep = m_largestStep.expandedTo(frame.size());
        const QRect shows = visiblePixels(frame, frame.rect());
        if (!shows.isEmpty()) {
            made.image = shows == frame.rect() ? frame : frame.copy(shows);
            made.offset = shown.topLeft() + shows.topLeft();
        }
    }
    ++m_framesMade;
    return handOut(store.add(key, std::move(made), dropped));
}
