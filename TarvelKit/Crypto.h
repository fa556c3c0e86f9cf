#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

namespace TarvelKit {

// A random (version 4) UUID as its canonical 36-character text in upper case.
TARVELKIT_EXPORT QString newUUIDText();

// The canonical 36-character text of a UUID (8-4-4-4-12 hexadecimal digits) in upper case.
TARVELKIT_EXPORT QString uuidText(const QUuid& uuid);

// Reads the 8-4-4-4-12 form, digits in either case; nothing else (no braces, no blanks).
TARVELKIT_EXPORT std::optional<QUuid> parseUUID(const QString& text);

// The 32-byte SHA-256 digest.
TARVELKIT_EXPORT QByteArray sha256(QByteArrayView bytes);

// The SHA-256 digest as 64 lower-case hex digits.
TARVELKIT_EXPORT QString sha256Hex(QByteArrayView bytes);

} // namespace TarvelKit
