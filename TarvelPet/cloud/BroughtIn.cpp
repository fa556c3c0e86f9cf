#include "cloud/BroughtIn.h"

#include "cloud/CloudPet.h"
#include "world/Shelf.h"

#include <Error.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

void settleBroughtIn(const TarvelKit::ObjectPackage& staged, const Shelf& shelf, const std::optional<PetMaker>& maker)
{
    // The owner rule reads the record as the package holds it (its outside maker record already
    // gone): another account's record, or one that does not read, is nobody's here.
    if (CloudPet::hasRecordFile(staged) && !shelf.mayChange(staged)) {
        const QString path = QDir(staged.root()).filePath(CloudPet::fileName());
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throw TarvelKit::FileError(QStringLiteral("remove"), path, errno);
    }
    if (maker)
        PetMaker::write(*maker, staged.root());
}
