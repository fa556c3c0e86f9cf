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

// `text` ready to stand inside a sentence of ours: wrapped in U+2068 FIRST STRONG ISOLATE and
// U+2069 POP DIRECTIONAL ISOLATE, so that its own direction (a Hebrew name in an English sentence)
// and any direction marks it carries (a right-to-left override, say) stay inside it and never turn
// the words around it. Isolate closers that close nothing inside the text are dropped, so the text
// cannot end the isolation early; whatever it leaves open, the closing U+2069 ends. Empty text
// stays empty. Every name, title or other outside text put into a sentence goes through it.
TARVELKIT_EXPORT QString isolated(const QString& text);

// `text` made to stand on one line: every control character (a tab, a line feed, a carriage
// return, NEL) and every line or paragraph separator (U+2028, U+2029) becomes one space. Names and
// labels from outside go through it wherever they stand in a line of ours, so that a line break
// in a name can neither push what follows out of sight nor draw a line of its own.
TARVELKIT_EXPORT QString oneLine(const QString& text);

} // namespace TarvelKit
