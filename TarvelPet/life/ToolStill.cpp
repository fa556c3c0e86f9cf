#include "life/ToolStill.h"

#include "pictures/Raster.h"

#include <QFileInfo>
#include <QImageReader>

namespace ToolStill {

QString darkName(const QString& still)
{
    const qsizetype slash = still.lastIndexOf(u'/');
    const qsizetype dot = still.lastIndexOf(u'.');
    // A dot that starts the name (".still") or lies in a folder's name is no extension's.
    if (dot <= slash + 1)
        return still + QStringLiteral("-dark");
    return still.left(dot) + QStringLiteral("-dark") + still.mid(dot);
}

std::optional<QString> shown(const TarvelKit::ObjectPackage& package, bool dark)
{
    const QString& still = package.manifest.look.still;
    if (still.isEmpty())
        return std::nullopt;
    const std::optional<QString> light = package.url(still);
    if (!light || !dark)
        return light;
    const std::optional<QString> darkPath = package.url(darkName(still));
    if (!darkPath || !QFileInfo(*darkPath).isFile())
        return light;
    // Read from the headers alone: asking which picture to show never waits for a decoding.
    const std::optional<QSize> darkSize = Raster::headerSize(*darkPath);
    if (!darkSize || !Raster::isWithinLimits(*darkSize) || darkSize != Raster::headerSize(*light)
        || QImageReader::imageFormat(*darkPath) != QImageReader::imageFormat(*light))
        return light;
    return darkPath;
}

QString pick(const TarvelKit::ObjectPackage& package, bool dark) { return shown(package, dark).value_or(QString()); }

} // namespace ToolStill
