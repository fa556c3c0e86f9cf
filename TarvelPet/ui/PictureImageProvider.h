#pragma once

// The "picture" image provider: how QML shows a picture file that came from outside (a photo the
// user chose, a page of papers), so that it is decoded the one way every outside picture is
// (Raster: its size read from its header, never held whole above the budget):
//   Image { source: "image://picture/" + encodeURIComponent(path); sourceSize: Qt.size(w, h) }
// The id is a file path or a file URL ("file:///…"), percent-encoded. The picture comes at most
// at the requested size (Qt Quick asks for sourceSize × the window's device pixel ratio), else at
// most defaultSide on its longer side, upright. A picture that cannot be read gives an empty image
// (the Image shows nothing). Decoding runs on Qt Quick's image threads, never on the main thread.

#include <QQuickImageProvider>

class QQmlEngine;

class PictureImageProvider : public QQuickImageProvider {
public:
    PictureImageProvider();

    // The longer side of a picture shown without a requested size.
    static constexpr int defaultSide = 2048;

    // The file an id names; empty when it names none.
    static QString pathOf(const QString& id);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Installs the provider as "picture" on an engine (the engine owns it). Called by the engine set-up.
void registerPictureProvider(QQmlEngine& engine);
