// Extra certificate authorities from a developer's PEM file: which files count, and that an https
// download from a server under such an authority fails before the file is trusted and succeeds
// after, with the authorities trusted before kept and a server of another authority still refused.

#include "cloud/CloudTrust.h"

#include "FakeCloud.h"
#include "FakeGenerationBackend.h"
#include "TempFolder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The default TLS configuration as it was, put back when the test ends.
struct TrustRestorer {
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    ~TrustRestorer() { QSslConfiguration::setDefaultConfiguration(previous); }
};

// A results server over https under a fresh authority of its own.
struct TrustServer {
    FakeCloud cloud;
    FakeGenerationBackend backend{cloud};
    TempFolder certificates;
    bool serving = backend.serveResults(certificates.path());

    TrustServer() { backend.putResult(QStringLiteral("kitten.png"), QByteArrayLiteral("picture bytes")); }
    QString authorityFile() const { return certificates.file(QStringLiteral("ca.pem")); }
};

struct TrustFetch {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// A download through a new network manager, as the app's downloads go.
TrustFetch trustFetch(const QUrl& url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60000));
    return TrustFetch{reply->error(), reply->readAll()};
}

} // namespace

TEST(CloudTrust, WhichFilesCount)
{
    TrustServer one;
    TrustServer other;
    ASSERT_TRUE(one.serving && other.serving);
    TempFolder folder;
    const QByteArray first = one.backend.authority().toPem();
    const QByteArray second = other.backend.authority().toPem();
    struct Case {
        const char* name;
        QByteArray bytes; // none: the file is missing
        bool present;
        int count;
    };
    const Case cases[] = {
        {"missing file", {}, false, 0},
        {"empty file", {}, true, 0},
        {"not PEM", QByteArrayLiteral("hello\n"), true, 0},
        {"a broken certificate", QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"), true, 0},
        {"one authority", first, true, 1},
        {"two authorities, text around them", "# the fake's\n" + first + "\n" + second, true, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QStringLiteral("case-%1.pem").arg(++n));
        if (c.present)
            folder.write(QStringLiteral("case-%1.pem").arg(n), c.bytes);
        const QList<QSslCertificate> read = CloudTrust::authoritiesIn(path);
        EXPECT_EQ(read.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(read.front(), one.backend.authority());
        }
        if (c.count > 1) {
            EXPECT_EQ(read.at(1), other.backend.authority());
        }

        TrustRestorer restore;
        const qsizetype before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        EXPECT_EQ(CloudTrust::trustAuthoritiesIn(path), c.count);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates().size(), before + c.count);
    }
}

TEST(CloudTrust, TheNamedAuthorityIsTrustedBesidesTheSystemsAndNoOtherIs)
{
    TrustRestorer restore;
    TrustServer trusted;
    TrustServer stranger;
    ASSERT_TRUE(trusted.serving && stranger.serving);
    const QUrl url = trusted.backend.resultURL(QStringLiteral("kitten.png"));

    const TrustFetch refused = trustFetch(url);
    EXPECT_EQ(refused.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(refused.body.isEmpty());

    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    qputenv(CloudTrust::variable, trusted.authorityFile().toLocal8Bit());
    const int added = CloudTrust::trustFromEnvironment();
    qunsetenv(CloudTrust::variable);
    EXPECT_EQ(added, 1);

    const TrustFetch fetched = trustFetch(url);
    EXPECT_EQ(fetched.error, QNetworkReply::NoError);
    EXPECT_EQ(fetched.body, QByteArrayLiteral("picture bytes"));
    // Only added: every authority trusted before still is.
    const QList<QSslCertificate> now = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(now.size(), before.size() + 1);
    for (const QSslCertificate& certificate : before)
        ASSERT_TRUE(now.contains(certificate));
    // Another authority's server is still refused: checks stay on.
    EXPECT_EQ(trustFetch(stranger.backend.resultURL(QStringLiteral("kitten.png"))).error,
              QNetworkReply::SslHandshakeFailedError);
}

TEST(CloudTrust, NoVariableChangesNothing)
{
    TrustRestorer restore;
    qunsetenv(CloudTrust::variable);
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(CloudTrust::trustFromEnvironment(), 0);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}
