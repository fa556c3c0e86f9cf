/*
 * Turns a URL into short text a person can judge, cutting a long host at its front and a long
 * address in its middle.
 */
#include "WebLink.h"

#include <algorithm>

namespace TarvelKit {

bool hasUserInfo(const QUrl& url)
{
    return !url.userName().isEmpty() || !url.password().isEmpty()
        || url.authority(QUrl::FullyEncoded).contains(u'@');
}

QString asciiHost(const QUrl& url, qsizetype limit)
{
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.size() <= limit || limit < 2)
        return host.left(std::max<qsizetype>(limit, 0));
    return u'\u2026' + host.right(limit - 1);
}

QString shownAddress(const QUrl& url, qsizetype limit)
{
    // Fully encoded, the address holds ASCII only: no cut can fall inside a character.
    const QString address = url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    if (address.size() <= limit || limit < 3)
        return address.left(std::max<qsizetype>(limit, 0));
    // With a limit of 10, head is 4 and tail 5, which with the ellipsis make exactly 10.
    const qsizetype head = (limit - 1) / 2;
    const qsizetype tail = limit - 1 - head;
    return address.left(head) + u'\u2026' + address.right(tail);
}

} // namespace TarvelKit
