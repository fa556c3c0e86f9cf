#pragma once

// A small valid pet package on disk, for the archive and library tests.

#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace PackageFixture {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    writeTestFile(path, bytes);
}

// A pet package with its two pictures, saved to `folder`.
inline TarvelKit::ObjectPackage pet(const QString& folder, const QString& id = QStringLiteral("me/cat-123abc"),
                                    const QString& english = QStringLiteral("Cat"))
{
    using namespace TarvelKit;
    writeFile(folder + QStringLiteral("/look/still.png"), "still of " + id.toUtf8());
    writeFile(folder + QStringLiteral("/look/poses/stand.png"), "stand");
    const ObjectManifest manifest =
        ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), english}}, QStringLiteral("stand"), 1.2, 0.1);
    ObjectPackage package(folder, manifest);
    package.save();
    return package;
}

// Saves a changed manifest over the package's.
inline TarvelKit::ObjectPackage resave(const QString& folder, const TarvelKit::ObjectManifest& manifest)
{
    TarvelKit::ObjectPackage package(folder, manifest);
    package.save();
    return package;
}

// The PackageError that `f` throws (a test failure when it throws none).
template <class F>
TarvelKit::PackageError packageError(F&& f)
{
    try {
        f();
    } catch (const TarvelKit::PackageError& e) {
        return e;
    }
    ADD_FAILURE() << "no PackageError";
    return TarvelKit::PackageError::missingManifest();
}

} // namespace PackageFixture
