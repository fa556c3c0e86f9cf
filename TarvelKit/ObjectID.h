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

    // A fresh identifier for a new pet: "me/" + a slug of the name (ASCII letters and digits, other
    // characters as single dashes, at most 24 characters, "pet" when nothing is left) + "-" + six
    // random lower-case hex digits.
    static ObjectID forNewPet(const QString& name);
};

} // namespace TarvelKit
