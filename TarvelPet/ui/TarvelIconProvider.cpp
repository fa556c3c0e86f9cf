/*
 * Serves icons to QML by reading an id such as "name?key=value" and rendering the icon it
 * describes. requestImage calls parse, settles the pixel ratio and passes the result to
 * TarvelIcon::render. Items that parse cannot use leave the defaults in place, so a faulty query
 * still yields a picture.
 */
#include "TarvelIconProvider.h"

#include "TarvelIcon.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QUrl>
#include <cmath>

TarvelIconProvider::TarvelIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

TarvelIconProvider::Request TarvelIconProvider::parse(const QString& id)
{
    Request request;
    const qsizetype question = id.indexOf(QLatin1Char('?'));
    // Without a question mark the index is -1, and left(-1) returns the whole id, which is then
    // all name.
    request.name = QUrl::fromPercentEncoding(id.left(question).toUtf8());
    if (question < 0)
        return request;
    // Read by hand rather than as a URL: a bare "#" in the colour would start a fragment there.
    const QStringList items = id.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Keys and values are split before the value is percent-decoded, so an encoded "&" or "="
        // stays part of the value. An item without "=" is skipped, and when a key repeats, the
        // last usable value wins.
        if (equals < 0)
            continue;
        const QString key = item.left(equals);
        QString value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        bool ok = false;
        if (key == QLatin1String("color")) {
            // A value such as "ff8800" is no colour by itself, so it is tried again with "#" in
            // front.
            QColor color = QColor::fromString(value);
            if (!color.isValid() && !value.startsWith(QLatin1Char('#')))
                color = QColor::fromString(QLatin1Char('#') + value);
            if (color.isValid())
                request.color = color;
        } else if (key == QLatin1String("size")) {
            const double size = value.toDouble(&ok);
            // Sizes that pass are above zero, so requestImage can divide by the size.
            if (ok && std::isfinite(size) && size > 0)
                request.size = size;
        } else if (key == QLatin1String("fill")) {
            request.filled = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (key == QLatin1String("dpr")) {
            const double ratio = value.toDouble(&ok);
            if (ok && std::isfinite(ratio) && ratio > 0)
                request.devicePixelRatio = ratio;
        }
    }
    return request;
}

QImage TarvelIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const Request request = parse(id);
    double ratio = request.devicePixelRatio;
    // For a request of 40 x 40 and size 20 the ratio is 2, and render draws 20 x 2 = 40 pixels.
    // With unequal sides the longer one sets the square. A request with a zero side falls through
    // to the ratio from the id or the application.
    if (requestedSize.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0) {
        // Qt Quick asks for the pixels it will show: draw the square at that many pixels.
        ratio = std::max(requestedSize.width(), requestedSize.height()) / request.size;
    } else if (ratio <= 0) {
        ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    }
    QImage image = TarvelIcon::render(request.name, request.size, request.color, ratio, request.filled);
    if (image.isNull()) {
        // The fallback icon missing too: a clear square rather than a broken image.
        const int pixels = std::max(1, int(std::lround(request.size * ratio)));
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
    }
    // Reported in real pixels, not points: 40 x 40 for a 20-point icon at ratio 2.
    if (size)
        *size = image.size();
    return image;
}

void registerIconProvider(QQmlEngine& engine)
{
    engine.addImageProvider(QStringLiteral("icon"), new TarvelIconProvider);
}
