/*
 * Splits a link's text into scheme, host and path components, and acts on tarvelpet links
 * according to their host. parseTarvelLink cuts the raw text at its delimiters before
 * percent-decoding the pieces, so an encoded "/" or "?" does not shift a boundary.
 * handleTarvelLink then calls a hook, stores settings such as the page to show, or both, and
 * returns false for a link it does not accept.
 */
#include "TarvelLink.h"

#include "cloud/InviteCode.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) before the first ":".
bool validScheme(QStringView scheme)
{
    if (scheme.isEmpty() || !(scheme[0].isLetter() && scheme[0].unicode() < 128))
        return false;
    for (QChar c : scheme) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

std::optional<TarvelLink> parseTarvelLink(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !validScheme(QStringView(text).left(colon)))
        return std::nullopt;
    TarvelLink link;
    link.scheme = text.left(colon);

    QStringView rest = QStringView(text).mid(colon + 1);
    // Query and fragment are never read.
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        rest = rest.left(end);

    QStringView path = rest;
    // Without "//" the host stays unset and the rest is path, so "tarvelpet:paid" parses but
    // handleTarvelLink refuses it.
    if (rest.startsWith(u"//")) {
        QStringView authority = rest.mid(2);
        const qsizetype slash = authority.indexOf(u'/');
        path = slash >= 0 ? authority.mid(slash) : QStringView();
        if (slash >= 0)
            authority = authority.left(slash);
        // user-info@host:port: only the host counts.
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority = authority.mid(at + 1);
        const qsizetype port = authority.lastIndexOf(u':');
        if (port >= 0 && !authority.startsWith(u'['))
            authority = authority.left(port);
        link.host = QUrl::fromPercentEncoding(authority.toUtf8());
    }

    if (path.startsWith(u'/'))
        link.pathComponents.append(QStringLiteral("/"));
    for (QStringView part : path.split(u'/', Qt::SkipEmptyParts))
        link.pathComponents.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return link;
}

bool isTarvelLink(const QString& text)
{
    const std::optional<TarvelLink> link = parseTarvelLink(text);
    return link && link->scheme == QLatin1String("tarvelpet");
}

bool handleTarvelLink(const QString& text, Settings& settings, const TarvelLinkEnvironment& hooks,
                      const QString& webDomain)
{
    const std::optional<TarvelLink> link = parseTarvelLink(text);
    if (!link || link->scheme != QLatin1String("tarvelpet") || !link->host)
        return false;
    const QString& host = *link->host;

    if (host == QLatin1String("paid")) {
        if (hooks.refreshAccount)
            hooks.refreshAccount();
        return true;
    }
    if (host == QLatin1String("cancel")) {
        if (hooks.checkoutCancelled)
            hooks.checkoutCancelled();
        return true;
    }
    if (host == QLatin1String("work")) {
        if (link->pathComponents.size() < 2)
            return false;
        settings.setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::market));
        if (hooks.showWork)
            hooks.showWork(link->pathComponents.at(1));
        return true;
    }
    if (host == QLatin1String("invite")) {
        // Takes the full text because the parsed link has lost its query and fragment. The code is
        // checked before either setting is written, so a refused invite leaves both as they were.
        const std::optional<QString> code = inviteCode(QUrl(text), webDomain);
        if (!code)
            return false;
        settings.setValue(linkedInviteKey, *code);
        settings.setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::invite));
        return true;
    }
    return false;
}
