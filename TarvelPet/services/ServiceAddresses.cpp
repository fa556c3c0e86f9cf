/*
 * Turns the build's address options into URLs and lets an unset or unusable one pass through as an
 * empty URL. httpsAddress checks the text and under extends the maker's address, so heartbeat and
 * moreAppsCatalog come out empty whenever maker does.
 */
#include "services/ServiceAddresses.h"

QUrl ServiceAddresses::httpsAddress(const QString& text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

QUrl ServiceAddresses::under(const QUrl& base, const QString& path)
{
    if (base.isEmpty())
        return {};
    QUrl url = base;
    QString joined = url.path();
    // Stripped here too, since a base need not come from httpsAddress: "/x/" and "/heartbeat" give
    // "/x/heartbeat", without a double slash.
    while (joined.endsWith(u'/'))
        joined.chop(1);
    url.setPath(joined + path);
    return url;
}

QUrl ServiceAddresses::maker()
{
    return httpsAddress(QStringLiteral(TARVEL_MAKER_URL));
}

QUrl ServiceAddresses::heartbeat()
{
    return under(maker(), QStringLiteral("/heartbeat"));
}

QUrl ServiceAddresses::moreAppsCatalog()
{
    return under(maker(), QStringLiteral("/apps/catalog.json"));
}

QUrl ServiceAddresses::releases()
{
    return httpsAddress(QStringLiteral(TARVEL_RELEASES_URL));
}

QString ServiceAddresses::analyticsKey()
{
    return QStringLiteral(TARVEL_ANALYTICS_KEY).trimmed();
}

QUrl ServiceAddresses::analyticsHost()
{
    return httpsAddress(QStringLiteral(TARVEL_ANALYTICS_HOST));
}
