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

// The fold every text from outside (a package, the backend, the tool service) goes through where
// it enters, before anything shows or keeps it. Two kinds:
//
// - A label (a name, title, menu label, line of a list) is made to stand on one line (oneLine);
//   the direction controls that embed, override or isolate (U+202A to U+202E, U+2066 to U+2069,
//   and the marks U+200E, U+200F, U+061C and the deprecated U+206A to U+206F) are dropped, so
//   that no label can turn its own letters around ("Visit … safely" printed backwards); a display
//   isolates it as a whole (isolated).
// - Paragraphs (a description, a comment) keep their line breaks, each written as one line feed
//   (CR LF, CR, NEL, U+2028 and U+2029 too); every other control character becomes one space, and
//   the direction controls go as from a label ("\u202Eelpmaxe.live" would read "evil.example").
// - In both, a character keeps at most four combining marks (accents, vowel signs,
//   variation selectors); the rest are dropped, so that no character stacks marks hundreds of
//   pixels tall. Joined emoji and every script's ordinary clusters carry fewer.
//
// Both are then cut to at most `limit` UTF-16 code units, at the end of the last user-perceived
// character that fits: a letter keeps its combining marks, an emoji sequence joined by U+200D
// stays whole or goes whole. (One character longer than the limit, say a letter under thousands
// of marks, is cut at the limit itself, never inside a surrogate pair.) Zero-width joiners and
// non-joiners stay: emoji and several scripts need them.
TARVELKIT_EXPORT QString outsideLabel(const QString& text, qsizetype limit);
TARVELKIT_EXPORT QString outsideParagraphs(const QString& text, qsizetype limit);

// An outside text as it stands inside a sentence of ours: folded as a label (outsideLabel), cut
// to `limit` code units with "…" after a cut, and isolated. What displays put into their
// sentences ("Delete %1?", "by %1").
TARVELKIT_EXPORT QString isolatedLabel(const QString& text, qsizetype limit);

// `text` cut to at most `limit` UTF-16 code units at a user-perceived character's end (as above).
TARVELKIT_EXPORT QString cutAtCharacter(const QString& text, qsizetype limit);

// A direction control a label may not hold (the list above).
TARVELKIT_EXPORT bool isDirectionControl(char32_t c);

} // namespace TarvelKit
