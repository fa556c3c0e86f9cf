#pragma once

// Piece packages as single ".tarvel" archives (ZIP), for the market, backups and friends' ledges.

#include "Export.h"

#include <QString>
#include <QtGlobal>

namespace TarvelKit {

struct ObjectPackage;

namespace ObjectArchive {

// No archive larger than this is made by pack or accepted by unpack: 20 MiB.
inline constexpr qint64 maxBytes = 20 * 1024 * 1024;

// Packs the package's folder, as it is on disk, into a ZIP archive at `to` with "manifest.json"
// at its top. The folder "source" (the photos and cloud record a pet was made from) is left out
// unless `includeSource` is true, the manifest's tags hold "local-tool", or its web face's entry
// lies under "source/". "source/maker.json", the record of who made the package on this computer,
// is always left out. The package is loaded and validated as packed first.
//
// The archive is written beside `to` under a hidden work name and moved over `to` only once it is
// whole and within maxBytes: on any failure an existing archive at `to` stays as it was.
//
// Throws the package's load errors, PackageError `missingManifest` (the manifest is not a regular
// file, so it would not be packed), `invalid` (the error issues), `archiveFailed`
// (the archive could not be written; the text says why), `tooLarge`, and FileError.
TARVELKIT_EXPORT void pack(const ObjectPackage& package, const QString& to, bool includeSource);

// Extracts the archive into the folder under Unzip::Limits::shared and returns the package folder
// inside it (see packageRoot). Throws PackageError `tooLarge` for an archive over maxBytes before
// reading it, every error of Unzip::extract and of packageRoot, and FileError.
TARVELKIT_EXPORT QString unpack(const QString& archive, const QString& into);

// The folder holding "manifest.json": `in` itself, or the one item inside it besides any
// "__MACOSX" folder. Throws PackageError `missingManifest` otherwise, FileError when `in` cannot
// be listed.
TARVELKIT_EXPORT QString packageRoot(const QString& in);

} // namespace ObjectArchive

} // namespace TarvelKit
