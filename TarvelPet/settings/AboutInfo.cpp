/*
 * Turns the version, build number and repository address set at compile time into the text and
 * link that QML reads. Both are worked out once, in the constructor, and create() hands out the
 * same object each time.
 */
#include "settings/AboutInfo.h"

#include <QQmlEngine>

#ifndef TARVEL_REPOSITORY_URL
#define TARVEL_REPOSITORY_URL ""
#endif
#ifndef TARVEL_BUILD_NUMBER
#define TARVEL_BUILD_NUMBER ""
#endif

AboutInfo::AboutInfo(QString version, QString build, QString repository, QObject* parent)
    : QObject(parent)
    , m_versionText(versionText(version, build))
    , m_repository(repositoryLink(repository))
{
}

AboutInfo* AboutInfo::create(QQmlEngine*, QJSEngine*)
{
    static AboutInfo* info = new AboutInfo(QStringLiteral(TARVEL_VERSION), QStringLiteral(TARVEL_BUILD_NUMBER),
                                           QStringLiteral(TARVEL_REPOSITORY_URL));
    // Otherwise the QML engine would own the object and delete it, leaving the static pointer
    // dangling.
    QQmlEngine::setObjectOwnership(info, QQmlEngine::CppOwnership);
    return info;
}

QString AboutInfo::versionText(const QString& version, const QString& build)
{
    return build.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, build);
}

QUrl AboutInfo::repositoryLink(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as "example.org/x", parses as a bare path with no host and
    // gives no link.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url;
}

#include "moc_AboutInfo.cpp"
