#pragma once

// Textures of the pictures figures draw, shared by every figure of one window: eight cats that
// use one sprite sheet upload it once. An entry lives while some node still holds it. Used on the
// scene graph's thread, while the items are synchronised.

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
    // filtering the sheet on every frame.
    //
    // Display frames are kept for the whole app, not per window or figure: every figure that asks
    // for the same frame of the same picture at the same size and turn (copies of one piece) gets
    // the one frame, for as long as any of them holds it; a few small ones no figure holds are
    // kept too (a walking figure goes back to the same few frames again and again, a breathing one
    // needs a few sizes of each). All of them together stay within displayFrameBudget bytes: a
    // frame that would pass it is not made (`image` null), and the figure draws from the picture
    // itself, stretched by the scene graph, until there is room again.
    struct DisplayFrame {
        QImage image;  // premultiplied ARGB; null when nothing of the frame shows, or no room
        QPoint offset; // of `image` in the whole resampled frame
        // Its texture in this window, shared by every figure here that shows the frame.
        std::shared_ptr<QSGTexture> texture;
        // Keeps the frame (and its place in the budget) while a figure shows it.
        std::shared_ptr<const void> hold;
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
    // The bytes of display frames alive in the app at most (held by figures or kept).
    static constexpr qint64 displayFrameBudget = qint64(16) << 20;
    // Of them, frames no figure holds are kept up to this many bytes, none larger.
    static constexpr qint64 keptFrameBytes = qint64(4) << 20;
    // The bytes of display frames alive in the app now.
    static qint64 displayFrameBytes();
    // The largest frame made since the cache began (its pixels), for tests.
    QSize largestFrameMade() const { return m_largestMade; }
    // The largest image made on the way to a frame since the cache began, the frame itself and
    // every step to it (the cut of the picture, its resampling), by each side, for tests: never
    // larger than the picture's own pixels or the frame made.
    QSize largestStepMade() const { return m_largestStep; }
    // Display frames made since the cache began (in this window), for tests.
    int displayFramesMade() const { return m_framesMade; }
    // Frames not made for want of room in the budget (in this window), for tests.
    int displayFramesRefused() const { return m_framesRefused; }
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
    int m_framesMade = 0;
    int m_framesRefused = 0;
    QSize m_largestMade;
    QSize m_largestStep;
};
