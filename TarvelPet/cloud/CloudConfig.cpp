/*
 * Works out the backend's address, key and domains anew on each call, from two lookup functions
 * held beside the compiled strings. baseURL() lets a later layer overwrite an earlier one, while
 * apiKey() asks the settings first and stops at the first answer. webDomain() feeds back into
 * baseURL(), because the stored URL is accepted only under that domain. shared() supplies the
 * lookups that read the settings file and the process environment.
 */
#include "cloud/CloudConfig.h"

#include "platform/Settings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>

#ifndef TARVEL_WEB_DOMAIN
// Keeps QStringLiteral compiling when the build defines no domain. While webDomain() is empty,
// baseURL() ignores the stored "cloudURL".
#define TARVEL_WEB_DOMAIN ""
#endif
#ifndef TARVEL_CHECKOUT_DOMAIN
#define TARVEL_CHECKOUT_DOMAIN ""
#endif

namespace {

// The host exactly as written in "https://host[:port]/…": QUrl folds hosts and schemes to lower
// case, and the settings override compares them as written.
std::optional<QString> writtenHTTPSHost(const QString& text)
{
    const QLatin1String scheme("https://");
    if (!text.startsWith(scheme))
        return std::nullopt;
    QString authority = text.mid(scheme.size());
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    // User information goes before the port is looked for, since it may hold a colon itself:
    // "me:pw@b:8443" becomes "b:8443", then "b".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    // A closing bracket at the end means the colons belong to an IPv6 host: "[::1]" stays whole,
    // "[::1]:8443" loses only its port.
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.endsWith(u']'))
        authority.truncate(colon);
    return authority;
}

} // namespace

CloudConfig::CloudConfig(Info info, Lookup settings, Lookup environment)
    : m_info(std::move(info)), m_settings(std::move(settings)), m_environment(std::move(environment))
{
}

const CloudConfig& CloudConfig::shared()
{
    static const CloudConfig config(
        Info{QStringLiteral(TARVEL_CLOUD_URL), QStringLiteral(TARVEL_CLOUD_KEY), QStringLiteral(TARVEL_WEB_DOMAIN),
             QStringLiteral(TARVEL_CHECKOUT_DOMAIN)},
        [](const QString& key) -> std::optional<QString> {
            // A private reader per call: QSettings objects are not shared across threads, and
            // Settings writes through to the file, so this sees every change made in the app.
            const QSettings settings(Settings::defaultFilePath(), QSettings::IniFormat);
            const QVariant value = settings.value(key);
            // An INI value with unquoted commas comes back from QSettings as a list, which counts
            // as not stored. An empty text still counts as stored.
            if (!value.isValid() || value.typeId() == QMetaType::QStringList)
                return std::nullopt;
            return value.toString();
        },
        [](const QString& name) -> std::optional<QString> {
            const QString value = qEnvironmentVariable(name.toLatin1().constData());
            if (value.isEmpty())
                return std::nullopt;
            return value;
        });
    return config;
}

bool CloudConfig::isAbsolute(const QUrl& url)
{
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

bool CloudConfig::isLoopbackHTTP(const QUrl& url)
{
    if (url.scheme() != u"http" || !isAbsolute(url))
        return false;
    if (url.host() == u"localhost")
        return true;
    // QHostAddress parses literal addresses only and looks up no names, so any host name other
    // than "localhost" gives a null address and is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString CloudConfig::compiledOrEnvironment(const QString& variable, const QString& compiled) const
{
    if (m_environment) {
        if (auto value = m_environment(variable); value && !value->isEmpty())
            return *value;
    }
    return compiled;
}

QUrl CloudConfig::baseURL() const
{
    QUrl candidate;
    const QUrl compiled(m_info.cloudURL, QUrl::StrictMode);
    if (isAbsolute(compiled))
        candidate = compiled;
    if (m_environment) {
        if (auto value = m_environment(QStringLiteral("TARVEL_CLOUD_URL")); value && !value->isEmpty()) {
            const QUrl url(*value, QUrl::StrictMode);
            // A refused variable leaves the compiled candidate standing.
            if (isAbsolute(url) && (url.scheme() == u"https" || isLoopbackHTTP(url)))
                candidate = url;
        }
    }
    const QString domain = webDomain();
    if (m_settings && !domain.isEmpty()) {
        if (auto value = m_settings(QStringLiteral("cloudURL"))) {
            const QUrl url(*value, QUrl::StrictMode);
            // Taken from the raw text, because url.host() is already lower-cased and would hide a
            // difference in case.
            const std::optional<QString> host = writtenHTTPSHost(*value);
            // The added dot keeps the match on a label boundary: for domain "a.b", "x.a.b" passes
            // and "xa.b" does not.
            if (isAbsolute(url) && host && (*host == domain || host->endsWith(u'.' + domain)))
                candidate = url;
        }
    }
    return candidate;
}

QString CloudConfig::apiKey() const
{
    // A stored key wins even when empty, so clearing its text does not bring the compiled key
    // back; the entry must be absent for that.
    if (m_settings) {
        if (auto value = m_settings(QStringLiteral("cloudKey")))
            return *value;
    }
    return compiledOrEnvironment(QStringLiteral("TARVEL_CLOUD_KEY"), m_info.cloudKey);
}

QString CloudConfig::webDomain() const
{
    return compiledOrEnvironment(QStringLiteral("TARVEL_WEB_DOMAIN"), m_info.webDomain);
}

QString CloudConfig::checkoutDomain() const
{
    return compiledOrEnvironment(QStringLiteral("TARVEL_CHECKOUT_DOMAIN"), m_info.checkoutDomain);
}
