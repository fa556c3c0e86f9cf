#pragma once

// Textures of the pictures figures draw, shared by every figure of one window: eight cats that
// use one sprite sheet upload it once. An entry lives while some node still holds it. Used on the
// scene graph's thread, while the items are synchronised.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSGTexture>

#include <memory>

class QQuickWindow;

class FigureTextures {
public:
    // The cache of a window (none without one).
    static FigureTextures* of(QQuickWindow* window);
    // The texture of an image, made when no node holds one for it. It holds the pixels in the
    // window's own order (32-bit premultiplied ARGB), whatever the image's: drawing it then blends
    // them as they are instead of converting every pixel on every frame.
    std::shared_ptr<QSGTexture> texture(const QImage& image);

    // A frame of a picture made ready to be copied to the screen as it stands: `source` (whole
    // pixels of `image`) resampled once to `size` device pixels, turned around as asked, and cut
    // down to where it shows. A figure that is only moved, mirrored or stretched along its edges
    // draws it at whole device pixels, one pixel for one: the window copies it instead of
    // filtering the sheet on every frame. Kept per picture, frame, size and turn while they are
    // used (a breathing figure needs a few sizes of each frame).
    struct DisplayFrame {
        QImage image;  // premultiplied ARGB; null when nothing of the frame shows
        QPoint offset; // of `image` in the whole resampled frame
        // Its texture, kept with it: a walking figure goes back to the same few frames again and
        // again, each a texture made once.
        std::shared_ptr<QSGTexture> texture;
    };
    //
    // `shown`, when given, is the part of the whole resampled frame (device pixels, after the
    // turn) that can show at all, the window's part of it: only that part is made, at most
    // maxFrameSide on a side, however large the whole frame is. A picture far wider or taller than
    // the window (a thin bar stretched to a piece's height) costs what the window shows of it.
    DisplayFrame displayFrame(const QImage& image, const QRect& source, QSize size, bool mirrorX, bool mirrorY,
                              const QRect& shown = {});
    // The longest side of a frame made for the screen; a larger part is drawn from the picture
    // itself, stretched by the scene graph.
    static constexpr int maxFrameSide = 4096;
    // The largest frame made since the cache began (its pixels), for tests.
    QSize largestFrameMade() const { return m_largestMade; }
    // Display frames made since the cache began, for tests.
    int displayFramesMade() const { return m_framesMade; }
    // Textures alive, for tests.
    int live() const;

    // The part of `source` (pixels of `image`) a figure needs to draw: its pixels that are not
    // fully transparent, grown by a margin of transparent pixels so that a smooth scaled or turned
    // drawing of the part covers exactly the pixels a drawing of all of `source` covers, and within
    // `source`. A figure drawn from it repaints (and sends the window server) only where something
    // shows. `source` itself when nothing is transparent around it; empty when all of it is. Kept
    // per picture and rectangle; any thread.
    static QRectF drawnPart(const QImage& image, const QRectF& source);
    // The transparent pixels kept around the drawn part.
    static constexpr int drawnMargin = 2;

private:
    explicit FigureTextures(QQuickWindow* window) : m_window(window) {}
    QQuickWindow* m_window;
    QHash<qint64, std::weak_ptr<QSGTexture>> m_textures;
    struct FrameKey {
        qint64 image;
        QRect source;
        QSize size;
        QRect shown;
        bool mirrorX, mirrorY;
        bool operator==(const FrameKey&) const = default;
    };
    friend size_t qHash(const FrameKey& key, size_t seed)
    {
        return qHashMulti(seed, key.image, key.source.x(), key.source.y(), key.source.width(), key.source.height(),
                          key.size.width(), key.size.height(), key.shown.x(), key.shown.y(), key.shown.width(),
                          key.shown.height(), key.mirrorX, key.mirrorY);
    }
    QCache<FrameKey, DisplayFrame> m_frames{4 << 20}; // bytes of pixels
    int m_framesMade = 0;
    QSize m_largestMade;
};
