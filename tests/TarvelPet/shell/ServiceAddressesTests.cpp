// The build's service addresses: https only, and an empty option turns a service off.
#include "services/ServiceAddresses.h"

#include <gtest/gtest.h>

// Each option becomes a base through httpsAddress, and under joins two service paths to it; a
// refused option must still give an empty address after the join, not a bare path such as
// "/heartbeat".
TEST(ServiceAddresses, HttpsOnlyAndEmptyMeansOff)
{
    struct Case {
        const char* option;
        const char* heartbeat; // "" when the service is off
        const char* catalog;
    };
    const Case cases[] = {
        {"https://mivato.example", "https://mivato.example/heartbeat", "https://mivato.example/apps/catalog.json"},
        {"https://mivato.example/tarvel/", "https://mivato.example/tarvel/heartbeat",
         "https://mivato.example/tarvel/apps/catalog.json"},
        {" https://mivato.example ", "https://mivato.example/heartbeat", "https://mivato.example/apps/catalog.json"},
        {"", "", ""},
        {"http://mivato.example", "", ""},
        {"file:///srv/site", "", ""},
        {"https://", "", ""},
        {"mivato.example", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const QUrl base = ServiceAddresses::httpsAddress(QString::fromLatin1(c.option));
        EXPECT_EQ(ServiceAddresses::under(base, QStringLiteral("/heartbeat")).toString(), QString::fromLatin1(c.heartbeat));
        EXPECT_EQ(ServiceAddresses::under(base, QStringLiteral("/apps/catalog.json")).toString(),
                  QString::fromLatin1(c.catalog));
    }
}
