/*
 * Turns a short icon name into a coloured picture. The name is looked up in a table to get an
 * asset, the asset's SVG is read from the resources, its colour placeholders are replaced as text,
 * and the result is drawn into a transparent square. templateImage wraps the same rendering in
 * black as a pixmap, and tinted recolours such a picture afterwards.
 */
#include "TarvelIcon.h"

#include "LucideIconTable.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#ifndef TARVEL_LUCIDE_DIR
#define TARVEL_LUCIDE_DIR ""
#endif

namespace {

// An unknown name ends up here, so render draws this icon instead of failing; it returns a null
// image only when the SVG cannot be opened or parsed.
const QString fallbackAsset = QStringLiteral("lucide-circle-help");

QString fromView(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Built once, on first use; read-only afterwards, so any thread may look up.
const QHash<QString, QString>& nameTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> names;
        names.reserve(qsizetype(lucideIconTable.size()));
        // If a short name occurs twice in the table, the later row wins.
        for (const LucideIconRow& row : lucideIconTable)
            names.insert(fromView(row.shortName), fromView(row.asset));
        return names;
    }();
    return table;
}

} // namespace

QString lucideIconName(const QString& name)
{
    return nameTable().value(name, fallbackAsset);
}

namespace TarvelIcon {

QString assetPath(const QString& asset)
{
    return QStringLiteral(":/tarvel/icons/%1.svg").arg(asset);
}

QString lucideSourceFolder()
{
    return QStringLiteral(TARVEL_LUCIDE_DIR);
}

QImage render(const QString& name, double size, const QColor& color, double devicePixelRatio, bool filled)
{
    QFile file(assetPath(lucideIconName(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // This must come before the colour replacement below, which then also colours the fills
    // written here.
    if (filled)
        svg.replace("fill=\"none\"", "fill=\"currentColor\"");
    // The SVG gets the colour as #rrggbb, which has no room for alpha, so the alpha is applied as
    // painter opacity further down. Half-transparent red is written as #ff0000 and painted at
    // about 0.5. An invalid colour gives opaque black.
    const QColor opaque = color.isValid() ? QColor(color.red(), color.green(), color.blue()) : QColor(Qt::black);
    svg.replace("currentColor", opaque.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};

    const double ratio = devicePixelRatio > 0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1;
    // A size that is zero, negative or not finite becomes defaultSize, and larger ones stop at
    // 4096 before the ratio is applied. Size 20 at ratio 1.5 gives 30 pixels.
    const double edge = size > 0 && std::isfinite(size) ? std::min(size, 4096.0) : defaultSize;
    const int pixels = std::max(1, int(std::lround(edge * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    // Fit the artwork in the square, aspect kept, centred.
    QSizeF art = renderer.viewBoxF().size();
    if (art.isEmpty())
        art = QSizeF(renderer.defaultSize());
    if (art.isEmpty())
        art = QSizeF(1, 1);
    // Artwork of 24 x 12 in a 48-pixel square becomes 48 x 24 and starts 12 pixels down.
    const QSizeF fitted = art.scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatio);
    const QRectF target(QPointF((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2), fitted);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.isValid() ? color.alphaF() : 1.0);
    renderer.render(&painter, target);
    painter.end();
    // Set only after painting: the target rectangle is in real pixels, and a ratio set earlier
    // would make the painter scale it again.
    image.setDevicePixelRatio(ratio);
    return image;
}

std::optional<QPixmap> templateImage(const QString& name, double size, double devicePixelRatio)
{
    const QImage image = render(name, size, Qt::black, devicePixelRatio);
    if (image.isNull())
        return std::nullopt;
    return QPixmap::fromImage(image);
}

QImage tinted(const QImage& image, const QColor& color)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    // SourceIn multiplies the new colour by the alpha already in the picture, so clear pixels stay
    // clear and edges stay smooth. A translucent colour thins the shape further.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), copy.size()), color);
    painter.end();
    copy.setDevicePixelRatio(image.devicePixelRatio());
    return copy;
}

} // namespace TarvelIcon
