/*
 * Resolves the data folder afresh on each call, so a changed environment variable counts from the
 * next call.
 */
#include "platform/DataFolder.h"

#include <QStandardPaths>

namespace DataFolder {

QString path()
{
    const QString overridden = qEnvironmentVariable("TARVEL_DATA_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvel");
}

} // namespace DataFolder
