/*
 * Decodes the species catalog from the program's built-in resources on first request and hands out
 * that one copy afterwards; a failed read gives an empty catalog, which then stays until the
 * process ends.
 */
#include "ShippedAnimals.h"

#include "JSONCoding.h"

#include <QFile>

using namespace TarvelKit;

QString speciesCatalogPath()
{
    return QStringLiteral(":/tarvel/Resources/animals.json");
}

SpeciesCatalog readSpeciesCatalog(const QString& path)
{
    // QFile: the shipped file is a built-in resource.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SpeciesCatalog();
    try {
        return decodeJSON<SpeciesCatalog>(file.readAll());
    } catch (const std::exception&) {
        return SpeciesCatalog();
    }
}

const SpeciesCatalog& speciesCatalog()
{
    static const SpeciesCatalog catalog = readSpeciesCatalog(speciesCatalogPath());
    return catalog;
}
