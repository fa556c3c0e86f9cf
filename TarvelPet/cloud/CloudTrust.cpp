/*
 * Loads extra root certificates from a PEM file into the process-wide default TLS configuration.
 * The path comes from the environment or from a direct caller, the file is parsed into a list, and
 * a list with something in it is merged into the default that later connections start from.
 */
#include "cloud/CloudTrust.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSslConfiguration>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

namespace CloudTrust {

QList<QSslCertificate> authoritiesIn(const QString& path)
{
    QFile file(path);
    // A PEM file of a few authorities is small; anything much larger is not one.
    constexpr qint64 largest = 1024 * 1024;
    // A file of exactly 1048576 bytes still passes; one byte more gives the same empty list as an
    // unreadable file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest)
        return {};
    QList<QSslCertificate> out;
    for (const QSslCertificate& certificate : QSslCertificate::fromData(file.read(largest), QSsl::Pem))
        if (!certificate.isNull())
            out.append(certificate);
    return out;
}

int trustAuthoritiesIn(const QString& path)
{
    const QList<QSslCertificate> authorities = authoritiesIn(path);
    if (authorities.isEmpty()) {
        qCWarning(lcCloud) << "No certificate authority in" << path << "- only the system's are trusted";
        return 0;
    }
    // This is a copy, so the added authorities take effect only once it is set as the default
    // again below.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    qCInfo(lcCloud) << "Trusting" << authorities.size() << "certificate authorities of" << path << "besides the system's";
    return int(authorities.size());
}

int trustFromEnvironment()
{
    const QString path = qEnvironmentVariable(variable);
    return path.isEmpty() ? 0 : trustAuthoritiesIn(path);
}

} // namespace CloudTrust
