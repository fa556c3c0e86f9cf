/*
 * Renders the SVG resource into pixmaps of several sizes and sets them as the application's icon.
 * The result is built on the first call and kept, even when it is empty.
 */
#include "services/AppIdentity.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon AppIdentity::icon()
{
    static const QIcon made = [] {
        QIcon icon;
        QSvgRenderer renderer(QStringLiteral(":/tarvel/tarvelpet.svg"));
        if (!renderer.isValid())
            return icon;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter, QRectF(0, 0, size, size));
            // The painter has to let go of the image before it is converted.
            painter.end();
            icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }();
    return made;
}

void AppIdentity::apply()
{
    QGuiApplication::setWindowIcon(icon());
}
