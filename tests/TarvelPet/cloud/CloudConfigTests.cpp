/*
 * Checks how a CloudConfig picks its base URL and key from settings, environment and compiled
 * values, and how public object addresses are built on that base. Each test fills a TestConfig
 * with those three sources, calls make() and compares the result, so no request is sent. A base
 * URL that comes out empty means the cloud is off, and the address builder then returns an empty
 * URL too.
 */
#include "CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below. The defaults describe a build with a compiled URL and key, so a row
// names only what differs, and a row that changes just the URL also proves that the key stays as
// it was.
struct ConfigCase {
    const char* name;
    std::map<QString, QString> settings = {};
    std::map<QString, QString> environment = {};
    QString compiledURL = QStringLiteral("https://api.tarvel.example/");
    QString compiledKey = QStringLiteral("compiled-key");
    // Empty when the row should leave the cloud off.
    QString url;         // expected
    QString key = QStringLiteral("compiled-key"); // expected
};

} // namespace

// The URL and the key are chosen separately. A cloudURL setting counts only with lower-case https
// and a host that is the compiled domain or ends in a dot plus that domain; an environment URL may
// be https to another host, or http to a loopback one. A refused value falls back to the compiled
// one. For the key, the setting beats the environment, which beats the compiled key.
TEST(CloudConfig, BaseURLAndKeyRules)
{
    const ConfigCase cases[] = {
        {.name = "compiled values", .url = "https://api.tarvel.example/"},
        {.name = "nothing compiled: off", .compiledURL = "", .compiledKey = "", .url = "", .key = ""},
        {.name = "compiled text that is no absolute URL", .compiledURL = "api/v1", .url = ""},
        {.name = "subdomain setting", .settings = {{"cloudURL", "https://eu.api.tarvel.example/v2/"}},
         .url = "https://eu.api.tarvel.example/v2/"},
        {.name = "the domain itself", .settings = {{"cloudURL", "https://tarvel.example"}}, .url = "https://tarvel.example"},
        {.name = "http setting ignored", .settings = {{"cloudURL", "http://api.tarvel.example/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "domain with another suffix ignored", .settings = {{"cloudURL", "https://tarvel.example.evil.test/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "look-alike ignored", .settings = {{"cloudURL", "https://eviltarvel.example/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "other letter case ignored", .settings = {{"cloudURL", "https://API.Tarvel.example/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "upper-case scheme ignored", .settings = {{"cloudURL", "HTTPS://api.tarvel.example/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "user info cannot smuggle a host", .settings = {{"cloudURL", "https://tarvel.example@evil.test/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "not a URL ignored", .settings = {{"cloudURL", "tarvel.example"}}, .url = "https://api.tarvel.example/"},
        {.name = "setting turns an empty build on", .settings = {{"cloudURL", "https://api.tarvel.example/"}},
         .compiledURL = "", .url = "https://api.tarvel.example/"},
        {.name = "empty cloudKey is used", .settings = {{"cloudKey", ""}}, .url = "https://api.tarvel.example/", .key = ""},
        {.name = "cloudKey wins", .settings = {{"cloudKey", "mine"}}, .url = "https://api.tarvel.example/", .key = "mine"},
        {.name = "environment to the loopback fake",
         .environment = {{"TARVEL_CLOUD_URL", "http://127.0.0.1:5555/"}, {"TARVEL_CLOUD_KEY", "fake"}},
         .url = "http://127.0.0.1:5555/", .key = "fake"},
        {.name = "environment to localhost", .environment = {{"TARVEL_CLOUD_URL", "http://localhost:9/"}},
         .url = "http://localhost:9/"},
        {.name = "environment to IPv6 loopback", .environment = {{"TARVEL_CLOUD_URL", "http://[::1]:9/"}},
         .url = "http://[::1]:9/"},
        {.name = "environment https anywhere", .environment = {{"TARVEL_CLOUD_URL", "https://staging.example.org/"}},
         .url = "https://staging.example.org/"},
        {.name = "environment http elsewhere ignored", .environment = {{"TARVEL_CLOUD_URL", "http://10.0.0.5/"}},
         .url = "https://api.tarvel.example/"},
        {.name = "environment turns an empty build on", .environment = {{"TARVEL_CLOUD_URL", "http://127.0.0.2:80/"}},
         .compiledURL = "", .url = "http://127.0.0.2:80/"},
        {.name = "empty environment counts as missing", .environment = {{"TARVEL_CLOUD_URL", ""}, {"TARVEL_CLOUD_KEY", ""}},
         .url = "https://api.tarvel.example/"},
        {.name = "cloudKey beats the environment", .settings = {{"cloudKey", "setting"}},
         .environment = {{"TARVEL_CLOUD_KEY", "env"}}, .url = "https://api.tarvel.example/", .key = "setting"},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestConfig values{c.settings, c.environment, {c.compiledURL, c.compiledKey, "tarvel.example", "pay.example"}};
        const CloudConfig config = values.make();
        EXPECT_EQ(config.baseURL().toString(), c.url);
        // The URL alone switches the cloud on: the "api/v1" row still has its key and is off.
        EXPECT_EQ(config.isOn(), !c.url.isEmpty());
        EXPECT_EQ(config.apiKey(), c.key);
    }
}

TEST(CloudConfig, NoWebDomainMeansNoOverride)
{
    TestConfig values{{{"cloudURL", "https://x.example/"}}, {}, {"https://api.tarvel.example/", "k", "", ""}};
    EXPECT_EQ(values.make().baseURL().toString(), "https://api.tarvel.example/");
    // An empty domain must not turn "ends with '.'" into a match.
    TestConfig dotted{{{"cloudURL", "https://x.example./"}}, {}, {"https://api.tarvel.example/", "k", "", ""}};
    // The host "x.example." ends in a dot, which is all that a dot plus an empty domain would ask
    // for.
    EXPECT_EQ(dotted.make().baseURL().toString(), "https://api.tarvel.example/");
}

TEST(CloudConfig, PublicAddressIsAppended)
{
    // The base has a path and no final slash. Ordinary relative resolution would replace "base";
    // appending must keep it.
    TestConfig values{{}, {}, {"https://api.tarvel.example/base", "k", "tarvel.example", ""}};
    const CloudConfig config = values.make();
    // Fully encoded text is compared because the default form of toString() would show %20 as a
    // space.
    EXPECT_EQ(CloudClient::publicURL(config, "pet-media", "u1/p 1/portrait.png").toString(QUrl::FullyEncoded),
              "https://api.tarvel.example/base/storage/v1/object/public/pet-media/u1/p%201/portrait.png");
    TestConfig off{{}, {}, {"", "", "", ""}};
    EXPECT_TRUE(CloudClient::publicURL(off.make(), "pet-media", "a").isEmpty());
}

// Paths come from server text: every segment is encoded on its own, so nothing in one can reach
// another folder, the query or the fragment; empty, "." and ".." segments are refused outright.
TEST(CloudConfig, PublicAddressesJoinOnlySafeSegments)
{
    TestConfig values{{}, {}, {"https://api.tarvel.example/", "k", "tarvel.example", ""}};
    const CloudConfig config = values.make();
    struct Case {
        const char* bucket;
        const char* path;
        const char* url; // empty: refused
    };
    // In the second row ? becomes %3F, # becomes %23 and % becomes %25, so "%2e%2e" is sent as
    // "%252e%252e" and decodes once to its literal text, not to "..". A leading, doubled or final
    // slash makes an empty segment. The bucket must be a single segment, so "a/b" is refused.
    const Case cases[] = {
        {"works", "u1/w 1/2.zip", "https://api.tarvel.example/storage/v1/object/public/works/u1/w%201/2.zip"},
        {"works", "a?b#c/%2e%2e", "https://api.tarvel.example/storage/v1/object/public/works/a%3Fb%23c/%252e%252e"},
        {"works", "../vault/x", ""},
        {"works", "u1/../../x", ""},
        {"works", "u1/./x", ""},
        {"works", "u1//x", ""},
        {"works", "/u1/x", ""},
        {"works", "u1/", ""},
        {"works", "", ""},
        {"..", "x", ""},
        {"works/..", "x", ""},
        {"a/b", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bucket) + " " + c.path);
        const QUrl url = CloudClient::publicURL(config, c.bucket, c.path);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
        // isSafeObjectPath sees only the path. The rows with a bad bucket have the acceptable path
        // "x", so their empty URL says nothing about it.
        if (std::string(c.bucket) == "works") {
            EXPECT_EQ(CloudClient::isSafeObjectPath(c.path), *c.url != 0);
        }
    }
}
