#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// The hex form of a digest: one text per byte, in order, each exactly two lower-case hex digits
// (0x0a gives "0a"). Joined with no separator, the 32 pairs of a SHA-256 digest are its 64-digit
// hex text.
TARVELKIT_EXPORT QStringList digestHexPairs(QByteArrayView digest);

// The SHA-256 digest as 64 lower-case hex digits: `digestHexPairs(sha256(bytes))` joined.
TARVELKIT_EXPORT QString sha256Hex(QByteArrayView bytes);

// The SHA-256 of a file's contents as 64 lower-case hex digits. The file is read in chunks of at
// most 1 MiB, so a file of any size is hashed in constant memory. Throws FileError when the file
// cannot be opened or a read fails.
TARVELKIT_EXPORT QString fileSHA256(const QString& path);

} // namespace TarvelKit
