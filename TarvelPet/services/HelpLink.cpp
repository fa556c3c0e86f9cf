#include "services/HelpLink.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

QUrl helpLink()
{
    // An installed copy's documentation, else the README of the source tree this program was
    // built from.
    const QString installed = QStringLiteral("/usr/share/doc/tarvelpet/README.md");
    const QString path = QFileInfo::exists(installed)
        ? installed
        : QDir::cleanPath(QStringLiteral(TARVEL_SOURCE_RESOURCES "/../../README.md"));
    return QUrl::fromLocalFile(path);
}
