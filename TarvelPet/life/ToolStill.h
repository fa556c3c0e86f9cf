#pragma once

// The still picture of a piece in a colour scheme. The tool service writes a tool's look twice:
// its still, and beside it the same picture drawn in the dark scheme, named as the still with
// "-dark" before the extension ("look/still.png", "look/still-dark.png"). Every view that shows a
// still asks here which of the two to show: the ledge's view of a placed tool, the thumbnails and
// figures of the main window's pages. A package without the dark picture shows its still in
// either scheme.

#include "ObjectPackage.h"

#include <QString>
#include <optional>

namespace ToolStill {

// The dark picture's path for a still's path; "-dark" at the end when the name has no extension.
QString darkName(const QString& still);

// The picture to show in the dark scheme (`dark`) or the light one, resolved as every file of a
// package is (ObjectPackage::url): none when the still does not resolve. In the dark scheme the
// dark picture when it resolves inside the package as the still must and reads within the
// picture limits as a picture of the same format and size as the still (a package may come from
// anyone); else the still. On the main thread the headers are read on a worker
// (ObjectArt::header): the still until they have arrived, which ObjectArt::Arrivals tells with the
// dark picture's or the still's path; ask again then.
std::optional<QString> shown(const TarvelKit::ObjectPackage& package, bool dark);

// The same as a path; empty when the still does not resolve.
QString pick(const TarvelKit::ObjectPackage& package, bool dark);

} // namespace ToolStill
