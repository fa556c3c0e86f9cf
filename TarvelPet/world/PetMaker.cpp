/*
 * Keeps a one-field JSON record inside a pet's package folder. read() and hasFile() ask the
 * package for the path and accept getting none, while write() and forgetIn() build it from a bare
 * folder and throw FileError on failure.
 */
#include "PetMaker.h"

#include <Files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

using namespace TarvelKit;

PetMaker PetMaker::decode(const JSONDecoder& d)
{
    const KeyedReader k = d.keyed();
    return PetMaker{k.required<QString>(QStringLiteral("person"))};
}

JSONValue PetMaker::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("person")] = person;
    return o;
}

std::optional<PetMaker> PetMaker::read(const ObjectPackage& package)
{
    const std::optional<QString> path = package.url(fileName());
    if (!path)
        return std::nullopt;
    try {
        return decodeJSON<PetMaker>(readFileWithin(*path)); // a record larger than a record is none
    } catch (const Error&) {
        return std::nullopt;
    }
}

// True here while read() gives none means the record exists but could not be used.
bool PetMaker::hasFile(const ObjectPackage& package)
{
    const std::optional<QString> path = package.url(fileName());
    return path && QFileInfo::exists(*path);
}

void PetMaker::write(const PetMaker& maker, const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName());
    const QString parent = QFileInfo(path).absolutePath();
    // mkpath returns just a bool and may leave errno at zero, so EIO stands in.
    if (!QDir().mkpath(parent))
        throw FileError(QStringLiteral("create folder"), parent, errno ? errno : EIO);
    writeFileAtomically(path, maker.encode().serialized(JSONFormat::compact()));
}

void PetMaker::forgetIn(const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName());
    // A record already gone counts as removed, so repeating the call is harmless.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw FileError(QStringLiteral("remove"), path, errno);
}
