/*
 * Hashes the package id, writes the first five bytes of the digest as eight base-32 digits and
 * puts a species prefix in front.
 */
#include "PetCode.h"

#include "Crypto.h"
#include "TextKit.h"

namespace TarvelKit::PetCode {

const QString& alphabet()
{
    static const QString digits = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    return digits;
}

QString make(const std::optional<QString>& species, const ObjectID& id)
{
    const QByteArray digest = sha256(id.rawValue.toUtf8());
    quint64 bits = 0;
    for (int i = 0; i < 5; ++i)
        bits = (bits << 8) | quint64(static_cast<unsigned char>(digest[i]));

    const QString& digits = alphabet();
    QString tail;
    tail.reserve(8);
    // Takes five bits at a time from the top, since 40 bits make 8 digits. Digest bytes starting
    // FF 00 give 11111, then 11100: 31 and 28, or "ZW".
    for (int shift = 35; shift >= 0; shift -= 5)
        tail += digits[qsizetype((bits >> shift) & 0x1F)];

    QString prefix = QStringLiteral("PET");
    if (species && graphemeCount(*species) >= 3)
        prefix = graphemePrefix(*species, 3).toUpper();
    return prefix + u'-' + tail;
}

} // namespace TarvelKit::PetCode
