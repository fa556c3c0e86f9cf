#pragma once

#include "StringWord.h"

#include <optional>

namespace TarvelKit {

// A package's identity, "author/name" (e.g. "tarvel/black-cat"). Any text is kept as read.
struct TARVELKIT_EXPORT ObjectID : StringWord<ObjectID> {
    using StringWord::StringWord;

    // Author half a dotted slug, name half a slug, joined by exactly one "/".
    bool isValid() const;

    // The package's folder inside a library: every "/" replaced by "__".
    QString folderName() const;

    // `folderName()` when it is safe to join to a folder: never empty, "." or "..", and free of
    // "/", backslashes and NUL characters. None otherwise.
    std::optional<QString> safeFolderName() const;
};

} // namespace TarvelKit
