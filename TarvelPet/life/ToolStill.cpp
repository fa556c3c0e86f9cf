#include "life/ToolStill.h"

#include "life/ObjectArt.h"
#include "pictures/Raster.h"

#include <PictureHeader.h>
#include <QFileInfo>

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
    // Read from the first bytes of the headers alone, by hand: asking which picture to show never
    // waits for a decoder, nor parses a picture in this process. On the main thread the headers are
    // read on a worker, and the still stands until both have arrived.
    const ObjectArt::HeaderAnswer darkAnswer = ObjectArt::header(*darkPath);
    const ObjectArt::HeaderAnswer lightAnswer = ObjectArt::header(*light);
    if (darkAnswer.arriving || lightAnswer.arriving)
        return light;
    const std::optional<TarvelKit::PictureHeader>& darkHeader = darkAnswer.header;
    const std::optional<TarvelKit::PictureHeader>& lightHeader = lightAnswer.header;
    if (!darkHeader || !lightHeader || darkHeader->format != lightHeader->format || darkHeader->width != lightHeader->width
        || darkHeader->height != lightHeader->height || darkHeader->width > Raster::maxSide || darkHeader->height > Raster::maxSide
        || !Raster::isWithinLimits(QSize(int(darkHeader->width), int(darkHeader->height))))
        return light;
    return darkPath;
}

QString pick(const TarvelKit::ObjectPackage& package, bool dark) { return shown(package, dark).value_or(QString()); }

} // namespace ToolStill
