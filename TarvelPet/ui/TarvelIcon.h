#pragma once

// Icons by short name. Views name an icon by a short name (a Lucide name such as "paw-print", or a
// system-symbol style name such as "pawprint.fill" that LucideIconTable.h maps to one); the app
// ships the Lucide SVGs it names as resources ":/tarvel/icons/lucide-<name>.svg". The SVGs are
// template images: every "currentColor" in them takes the colour the caller asks for.
//
// QML draws them through the "icon" image provider (TarvelIconProvider.h); C++ code that needs a
// picture (the stage's hand cursor) asks for a template image here. Main thread for QPixmap, any
// thread for QImage (the image provider renders off the main thread).

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <optional>

// The asset name of a short icon name: exact and case-sensitive; "lucide-circle-help" for a name
// the table lacks.
QString lucideIconName(const QString& name);

namespace TarvelIcon {

inline constexpr double defaultSize = 16;

// The resource holding an asset's SVG (":/tarvel/icons/<asset>.svg").
QString assetPath(const QString& asset);

// The lucide-static folder this build copied its SVGs from; checks compare the shipped icons with it.
QString lucideSourceFolder();

// The icon of a short name drawn in `color` into a square `size` points wide, at `devicePixelRatio`
// (the image is size × ratio pixels and carries the ratio). The artwork is scaled to fit with its
// aspect kept and centred; `filled` paints the inside of its shapes too (a filled heart). A null
// image when the asset cannot be read.
QImage render(const QString& name, double size, const QColor& color, double devicePixelRatio = 1, bool filled = false);

// A template image for C++ drawing code: the icon of `name` at `size` points in opaque black, so
// only its shape (alpha) matters; tint it with tinted(). Nothing when the asset cannot be read.
// Every call returns a new, independent pixmap.
std::optional<QPixmap> templateImage(const QString& name, double size, double devicePixelRatio = 1);

// A copy of a template image with every painted pixel in `color`, alpha kept.
QImage tinted(const QImage& image, const QColor& color);

} // namespace TarvelIcon
