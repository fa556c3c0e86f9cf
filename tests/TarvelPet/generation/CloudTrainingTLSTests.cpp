// A training asked of the backend as the real one is reached: over TLS, by the app's client with
// HTTP/2 allowed (Qt's default, which the client leaves on). A gateway that passes the request on
// and then answers 504, or drops the connection, leaves the request sent once (the network access
// does not send it again) and the training remembered as asked for. The stand-in speaks
// HTTP/1.1 only, so the client settles on that after offering HTTP/2.

#include "CloudGeneratorWorld.h"

#include "generation/AskedTraining.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

namespace {

const QString trainPath = QStringLiteral("functions/v1/api/generate/train");

// The fake backend's TLS, made once per test in a folder of its own, and the client trusting it
// for the test's length.
struct SecureBackend {
    TempFolder certificates;
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    std::optional<FakeCloud::TLS> tls = FakeCloud::makeTLS(certificates.path());

    SecureBackend()
    {
        if (!tls)
            return;
        QSslConfiguration trusting = previous;
        trusting.addCaCertificate(tls->certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~SecureBackend() { QSslConfiguration::setDefaultConfiguration(previous); }
};

} // namespace

TEST(CloudTrainingTLS, AGatewaysFailureAfterTheTrainingOpenedKeepsItAskedAndSentOnce)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    struct Case {
        const char* name;
        FakeCloud::Script train;
    };
    const Case cases[] = {
        {"a gateway's 504", {.status = 504, .body = "<html>504 Gateway Time-out</html>", .times = 1, .afterWork = true}},
        {"the connection dropped", {.drop = true, .times = 1, .afterWork = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecureBackend secure;
        ASSERT_TRUE(secure.tls);
        World w(secure.tls->configuration);
        ASSERT_EQ(w.rig.cloud.baseURL().scheme(), QStringLiteral("https"));
        w.rig.cloud.script(trainPath, c.train);

        const auto opened = run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}));
        EXPECT_TRUE(opened.failedWith<TrainingMayBeOpen>());
        EXPECT_EQ(w.backend.trained(), 1) << "the backend opened one training";
        EXPECT_EQ(w.rig.cloud.count(trainPath), 1) << "the request left once";
        EXPECT_TRUE(AskedTraining::person(w.settings, w.pet).has_value()) << "it stays asked for";
        EXPECT_EQ(w.generator->savedEntry(w.pet.rawValue, CloudGenerator::openJobsKey()), std::nullopt);

        // Nothing is asked again until the person chooses a new training.
        EXPECT_TRUE(run(w.generator->openTraining({"sitting"}, w.pet, Look(), profile(), JobContext{}))
                        .failedWith<TrainingMayBeOpen>());
        EXPECT_EQ(w.rig.cloud.count(trainPath), 1);
    }
}
