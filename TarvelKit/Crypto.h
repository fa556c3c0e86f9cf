#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>

namespace TarvelKit {

// A random (version 4) UUID as its canonical 36-character text in upper case.
TARVELKIT_EXPORT QString newUUIDText();

// The 32-byte SHA-256 digest.
TARVELKIT_EXPORT QByteArray sha256(QByteArrayView bytes);

// The SHA-256 digest as 64 lower-case hex digits.
TARVELKIT_EXPORT QString sha256Hex(QByteArrayView bytes);

} // namespace TarvelKit
