/*
 * Turns a raw platform id into a prefixed SHA-256 digest and caches the outcome per object. The
 * reader is injected, so value() handles only the caching while of() does the hashing.
 */
#include "DeviceIdentifier.h"

#include "Crypto.h"

#include <QFile>

DeviceIdentifier::DeviceIdentifier(Reader reader) : m_reader(std::move(reader)) {}

std::optional<QString> DeviceIdentifier::value() const
{
    // A reader that returns none also uses up the flag, so a failed read is not retried by this
    // object.
    std::call_once(m_once, [this] {
        if (!m_reader)
            return;
        if (const std::optional<QString> platformID = m_reader())
            m_value = of(*platformID);
    });
    return m_value;
}

std::optional<QString> DeviceIdentifier::of(const QString& platformID)
{
    // Without this check the prefix alone would be hashed, giving all computers without an id the
    // same identifier.
    if (platformID.isEmpty())
        return std::nullopt;
    return TarvelKit::sha256Hex((QStringLiteral("velquard-pcx:") + platformID).toUtf8());
}

DeviceIdentifier::Reader DeviceIdentifier::machineIDFiles(QStringList files)
{
    return [files = std::move(files)]() -> std::optional<QString> {
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // A machine id is 33 bytes with its newline; anything much longer is not one.
            const QString text = QString::fromUtf8(file.read(4096)).trimmed();
            if (!text.isEmpty())
                return text;
        }
        return std::nullopt;
    };
}

std::optional<QString> deviceIdentifier()
{
    static const DeviceIdentifier identifier(DeviceIdentifier::machineIDFiles());
    return identifier.value();
}
