#pragma once

// The folder for private temporary files (a photo before its upload, a card before it is shared):
// $XDG_RUNTIME_DIR/Tarvel, else "Tarvel-private" in the cache folder. The folder is made 0700
// (and set back to 0700 if it is found wider); files in it are written 0600 and removed by whoever
// wrote them once done. Any thread.

#include <QByteArray>
#include <QString>
#include <optional>

namespace PrivateFiles {

// The folder's path, made on the way; none when it cannot be made private.
std::optional<QString> folder();

// Writes bytes to `name` inside the folder, created 0600 (never through an existing file);
// the path, or none on any failure (nothing is left behind then).
std::optional<QString> write(const QString& name, const QByteArray& bytes);

} // namespace PrivateFiles
