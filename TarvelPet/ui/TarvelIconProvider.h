#pragma once

// The "icon" image provider: QML draws an icon as
//   Image { source: "image://icon/paw-print?color=%23ff8800&size=20"; sourceSize: Qt.size(20, 20) }
// The id is a short icon name (TarvelIcon.h) followed by optional query items: "color" (any colour
// QColor reads: "#rrggbb", "#aarrggbb", a name; the "#" may be written as %23 or left bare; default
// black), "size" (the square's edge in points, default 16) and "fill" ("1": the shapes painted
// inside too, as a filled heart). Pixels come at the requested size when
// the Image asks for one (Qt Quick asks for sourceSize × the window's device pixel ratio), otherwise
// at size × "dpr" (a query item, default the application's device pixel ratio). Rendering runs on
// Qt Quick's image threads; nothing here touches the main thread.

#include <QColor>
#include <QQuickImageProvider>

class QQmlEngine;

class TarvelIconProvider : public QQuickImageProvider {
public:
    TarvelIconProvider();

    // What an id asks for, read the way requestImage reads it.
    struct Request {
        QString name;
        QColor color = Qt::black;
        double size = 16;
        double devicePixelRatio = 0; // 0: not given
        bool filled = false;         // "fill=1": the shapes painted inside too
    };
    static Request parse(const QString& id);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// Installs the provider as "icon" on an engine (the engine owns it). Called by the app shell.
void registerIconProvider(QQmlEngine& engine);
