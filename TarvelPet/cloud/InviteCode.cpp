/*
 * Picks the invitation code out of a link: the path is split into parts, the link's form decides
 * which part holds the code, and that part is normalised or refused.
 */
#include "InviteCode.h"

#include <QStringList>

namespace {

// The path's components, percent-decoded, without the "/" components.
QStringList pathParts(const QUrl& url)
{
    QStringList parts;
    for (const QString& part : url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts))
        parts.append(part);
    return parts;
}

std::optional<QString> normalised(const QString& code)
{
    if (code.size() > invitePartMaxLength)
        return std::nullopt;
    QString kept;
    const QString upper = code.toUpper(); // full case mapping, no locale: ß → SS
    // Goes by whole code points, so a letter stored as a surrogate pair is tested as one
    // character.
    for (char32_t c : upper.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            kept.append(QString::fromUcs4(&c, 1));
    }
    // Measured after upper-casing, which can lengthen a text: 64 "ß" become 128 "S" and are
    // refused.
    if (kept.isEmpty() || kept.size() > inviteCodeMaxLength)
        return std::nullopt;
    return kept;
}

} // namespace

std::optional<QString> inviteCode(const QUrl& url, const QString& webDomain)
{
    const QStringList parts = pathParts(url);
    if (url.scheme() == QLatin1String("tarvelpet") && url.host() == QLatin1String("invite")) {
        if (parts.isEmpty())
            return std::nullopt;
        return normalised(parts.first());
    }
    if (webDomain.isEmpty() || !url.host().endsWith(webDomain))
        return std::nullopt;
    if (parts.size() < 2 || parts.first() != QLatin1String("i"))
        return std::nullopt;
    return normalised(parts.at(1));
}
