#pragma once

#include "Export.h"

#include <QString>

namespace TarvelKit {

// Character rules over ASCII. Every rule fails on an empty text and on any character it does not list.
TARVELKIT_EXPORT bool isNameWord(QStringView text);   // a-z first; then letters, digits, "-"
TARVELKIT_EXPORT bool isSlug(QStringView text);       // a-z or digit first; then a-z, digits, "-"
TARVELKIT_EXPORT bool isDottedSlug(QStringView text); // as isSlug, "." allowed after the first
TARVELKIT_EXPORT bool isDigits(QStringView text);     // digits only

// Composite rules. Splitting keeps empty pieces.
TARVELKIT_EXPORT bool isVersionTriple(const QString& text);    // "1.0.0"
TARVELKIT_EXPORT bool isVersionPair(const QString& text);      // "1.0"
TARVELKIT_EXPORT bool isVersionedName(const QString& text);    // "tarvel.plush@1"
TARVELKIT_EXPORT bool isSafeRelativePath(const QString& text); // "look/still.png"

} // namespace TarvelKit
