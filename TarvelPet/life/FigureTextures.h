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

private:
    explicit FigureTextures(QQuickWindow* window) : m_window(window) {}
    QQuickWindow* m_window;
    QHash<qint64, std::weak_ptr<QSGTexture>> m_textures;
};
