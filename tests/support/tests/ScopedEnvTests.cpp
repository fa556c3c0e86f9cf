// The environment guards of the tests: what a variable holds inside the guard, and that exactly
// what stood there before is back afterwards (unset stays unset, empty stays empty).
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace {

constexpr const char* scopedEnvName = "TARVEL_SCOPED_ENV_TEST";

std::optional<QByteArray> scopedEnvNow()
{
    return qEnvironmentVariableIsSet(scopedEnvName) ? std::optional(qgetenv(scopedEnvName)) : std::nullopt;
}

void scopedEnvPut(const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(scopedEnvName, *value);
    else
        qunsetenv(scopedEnvName);
}

// Hours east of UTC of the process's local time at a fixed instant, as the C library sees it.
long scopedEnvLocalOffsetHours()
{
    const std::time_t instant = 1'767'225'600; // 2026-01-01 00:00 UTC
    std::tm local{};
    localtime_r(&instant, &local);
    return local.tm_gmtoff / 3600;
}

} // namespace

TEST(ScopedEnv, HoldsTheValueForItsLifeAndPutsBackWhatWasThere)
{
    const std::optional<QByteArray> states[] = {std::nullopt, QByteArray(""), QByteArray("before")};
    for (const std::optional<QByteArray>& before : states) {
        for (const std::optional<QByteArray>& during : {std::optional<QByteArray>(), std::optional(QByteArray("")),
                                                        std::optional(QByteArray("during"))}) {
            SCOPED_TRACE(std::string("before ") + (before ? '"' + before->toStdString() + '"' : "unset")
                         + ", during " + (during ? '"' + during->toStdString() + '"' : "unset"));
            scopedEnvPut(before);
            {
                const ScopedEnv guard(scopedEnvName, during);
                EXPECT_EQ(scopedEnvNow(), during);
            }
            EXPECT_EQ(scopedEnvNow(), before);
        }
    }
    qunsetenv(scopedEnvName);
}

TEST(ScopedEnv, TimeZoneIsReadAgainOnTheWayInAndOut)
{
    const ScopedEnv utc("TZ", QByteArray("UTC"), [] { tzset(); });
    ASSERT_EQ(scopedEnvLocalOffsetHours(), 0);
    {
        const ScopedTimeZone tokyo("Asia/Tokyo");
        EXPECT_EQ(scopedEnvLocalOffsetHours(), 9);
        {
            const ScopedTimeZone losAngeles("America/Los_Angeles");
            EXPECT_EQ(scopedEnvLocalOffsetHours(), -8);
        }
        EXPECT_EQ(scopedEnvLocalOffsetHours(), 9);
    }
    EXPECT_EQ(scopedEnvLocalOffsetHours(), 0);
}
