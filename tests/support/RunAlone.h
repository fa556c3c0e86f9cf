// Runs the current test again, alone, in a fresh copy of this test program, for a test whose
// subject is the state of its own process (what is loaded, how much it has mapped) and which an
// earlier test of the same program would have changed.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace testsupport {

// Whether another test has already started in this process.
inline bool earlierTestsRanHere()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestInfo* self = unit.current_test_info();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo* test = suite.GetTestInfo(t);
            if (test != self && test->result()->start_timestamp() != 0)
                return true;
        }
    }
    return false;
}

// The current test's outcome, from a run of it alone in a fresh process: passed, skipped or failed
// with that run's output.
inline void runThisTestAlone()
{
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess alone;
    alone.setProcessChannelMode(QProcess::MergedChannels);
    alone.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(self->test_suite_name()), QLatin1String(self->name()))});
    ASSERT_TRUE(alone.waitForFinished(120'000));
    const QByteArray output = alone.readAll();
    if (output.contains("[  SKIPPED ] 1 test"))
        GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(alone.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(alone.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

} // namespace testsupport
