/*
 * Creates and checks UUID texts and turns bytes or whole files into SHA-256 hex. Both hashing
 * paths end in digestHexPairs, so a file and a byte array with the same contents give the same
 * text. The functions share no state and can be called in any order.
 */
#include "Crypto.h"

#include "Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace TarvelKit {

QString newUUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUUID(const QString& text)
{
    // QUuid::fromString also accepts a form in braces, so length, dash positions and digits are
    // checked before it sees the text.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QStringList digestHexPairs(QByteArrayView digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    QStringList pairs;
    pairs.reserve(digest.size());
    for (const char byte : digest) {
        // A plain char may be signed, and a byte such as 0xf3 would then shift to a negative
        // index. As unsigned it picks digits[15] and digits[3], giving "f3".
        const auto b = static_cast<unsigned char>(byte);
        const char pair[2] = {digits[b >> 4], digits[b & 0x0f]};
        pairs.append(QString::fromLatin1(pair, 2));
    }
    return pairs;
}

QString sha256Hex(QByteArrayView bytes)
{
    return digestHexPairs(sha256(bytes)).join(QString());
}

QString fileSHA256(const QString& path)
{
    static constexpr qsizetype chunk = 1024 * 1024;
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw FileError(QStringLiteral("open"), path, errno);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(chunk));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw FileError(QStringLiteral("read"), path, error);
        }
        if (got == 0)
            break;
        // A read may return less than a chunk, so only the bytes it delivered are hashed, not the
        // rest of the buffer.
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    ::close(fd);
    return digestHexPairs(hash.result()).join(QString());
}

} // namespace TarvelKit
