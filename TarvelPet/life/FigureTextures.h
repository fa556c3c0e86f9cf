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
    // The texture of an image, made when no node holds one for it.
    std::shared_ptr<QSGTexture> texture(const QImage& image);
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
};
