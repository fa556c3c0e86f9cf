#pragma once

#include "Export.h"

#include <QString>

namespace TarvelKit {

// User-perceived characters (extended grapheme clusters).
TARVELKIT_EXPORT qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of `text` (all of it when it has fewer).
TARVELKIT_EXPORT QString graphemePrefix(const QString& text, qsizetype count);

// `text` without white space and line breaks at either end (Unicode White_Space).
TARVELKIT_EXPORT QString trimmedText(const QString& text);

// Equality under Unicode canonical equivalence ("é" precomposed equals "e" + combining acute).
TARVELKIT_EXPORT bool canonicallyEqual(const QString& a, const QString& b);

// The canonical (NFC) form, for hashing and ordering consistent with `canonicallyEqual`.
TARVELKIT_EXPORT QString canonicalForm(const QString& text);

} // namespace TarvelKit
