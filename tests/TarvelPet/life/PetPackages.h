/*
 * Writes a minimal pet package to disk, with its folder, placeholder picture files and saved
 * manifest, so that a test library has something to load.
 */
#pragma once

// A small pet package saved into a library folder, for the life tests.

#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "TempFolder.h"

#include <optional>
#include <vector>

inline void writePackage(const QString& library, const QString& id, std::vector<QString> tags,
                         std::optional<double> temperament = std::nullopt)
{
    using namespace TarvelKit;
    // A slash in the id would make a nested folder, so "test/cat" becomes "test__cat".
    // QString::replace changes its string in place, hence the copy of `id`.
    const QString folder = library + u'/' + QString(id).replace(u'/', QStringLiteral("__"));
    writeTestFile(folder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), "stand");
    ObjectManifest manifest =
        ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), id}}, QStringLiteral("stand"), 1, 0);
    manifest.tags = std::move(tags);
    manifest.temperament = temperament;
    ObjectPackage(folder, manifest).save();
}
