// Requests to the local tool service: the reply rule, what a request carries, and how `post` and
// `get` behave while the service is starting. A small HTTP stub stands in for the service.

#include "LocalHttpStandIn.h"
#include "base/AppLanguage.h"
#include "toollab/ToolLab.h"

#include <JSONValue.h>

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Gets the expected text by running the same parser on the same body, so the cases need not repeat
// the parser's wording. Returns an empty string when the text parses, which the caller treats as a
// wrongly written case.
QString requestReaderMessage(const QByteArray& text)
{
    try {
        JSONValue::parse(text);
    } catch (const Error& e) {
        return e.describe();
    }
    return {};
}

struct ReplyCase {
    const char* name;
    int status;
    QByteArray body;
    QByteArray result;    // the reply object, compact; empty when it fails
    const char* failure;  // the failure text; "<reader>" for the JSON reader's own message
};

class ReplyRule : public testing::TestWithParam<ReplyCase> {};

// Success and failure share one body: a reply that is returned must belong to a case with no
// failure text, and an exception must carry exactly the text the case names.
TEST_P(ReplyRule, StatusAndBodyGiveOneOutcome)
{
    const auto& c = GetParam();
    try {
        const auto reply = ToolLab::readReply(c.status, c.body, "Fallback");
        // Comparing with a std::string compares the characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(c.failure, std::string()) << "succeeded";
        EXPECT_EQ(JSONValue(reply).serialized(JSONFormat::canonical()), c.result);
    } catch (const Error& e) {
        const QString expected = QString(c.failure) == "<reader>" ? requestReaderMessage(c.body) : QString(c.failure);
        // Catches two mistakes at once: a success case that threw, whose failure text is empty,
        // and a "<reader>" case whose body parses after all.
        EXPECT_FALSE(expected.isEmpty()) << "failed: " << e.describe().toStdString();
        EXPECT_EQ(e.describe(), expected);
    }
}

// Only 200 is a success, so 201 and 204 fail even with a valid object. At 200, valid JSON that is
// not an object becomes {}. At other codes the error member is used only if it is text:
// {"error":42} gives the fallback. A body that is not JSON gives the parser's message whatever the
// code, as the 500 case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyRule,
    testing::Values(ReplyCase{"okObject", 200, R"({"a":1})", R"({"a":1})", ""},
                    ReplyCase{"okEmptyObject", 200, "{}", "{}", ""},
                    ReplyCase{"okEmptyBody", 200, "", "", "<reader>"},
                    ReplyCase{"okArray", 200, "[1,2]", "{}", ""},
                    ReplyCase{"okString", 200, R"("done")", "{}", ""},
                    ReplyCase{"okNull", 200, "null", "{}", ""},
                    ReplyCase{"okNotJSON", 200, "<html>", "", "<reader>"},
                    ReplyCase{"conflictWithText", 409, R"({"error":"That name is taken."})", "", "That name is taken."},
                    ReplyCase{"conflictWithNumber", 409, R"({"error":42})", "", "Fallback"},
                    ReplyCase{"conflictWithoutError", 409, R"({"reason":"x"})", "", "Fallback"},
                    ReplyCase{"createdIsNotSuccess", 201, "{}", "", "Fallback"},
                    ReplyCase{"noContentIsNotSuccess", 204, "{}", "", "Fallback"},
                    ReplyCase{"errorNotJSON", 500, "Internal", "", "<reader>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers every request with one scripted reply and keeps what it received, as sent.
class ServiceStub {
public:
    // Read anew for each request, so a test can set the status and the body after the stub has
    // started listening.
    int status = 200;
    QByteArray body = "{}";
    QList<QByteArray> requests;

    quint16 port() const { return server.port(); }

private:
    // Declared last because its handler uses the members above through this: they are built before
    // the server starts and outlive it when the stub is destroyed.
    LocalHttpStandIn server{[this](const LocalHttpRequest& request) {
        // The blank line is put back between head and body, so a search for a header between two
        // line ends also matches the last header.
        requests << request.head + "\r\n\r\n" + request.body;
        return LocalHttpAnswer{status, body};
    }};
};

// Tests create this before their ToolLab, so the lab is destroyed first, while its folder and the
// stub still exist.
struct RequestFixture {
    QTemporaryDir dir;
    ServiceStub service;
    // Writes a shell script and names it as the only interpreter, so the lab starts this script
    // where it would start Python. The script's text decides how the launch goes: a proper
    // announcement, a bad one, or silence.
    ToolLab::Environment environment(const QByteArray& script)
    {
        QDir().mkpath(dir.filePath("ToolLab"));
        const QString path = dir.filePath("py");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + script + "\n");
        // The file must be complete and closed before it is run; Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        ToolLab::Environment e;
        e.resourceFolder = dir.filePath("ToolLab");
        e.dataFolder = dir.filePath("data");
        e.interpreters = {path};
        e.startMonitoring = [] {}; // no status reads among the requests under test
        return e;
    }
    // Prints the line a launch waits for, with the stub's port, so the lab sends its requests
    // there. With exec the shell becomes the sleep itself, so ending the process leaves no child
    // behind.
    QByteArray announce()
    {
        return "printf '{\"port\":" + QByteArray::number(service.port()) + ",\"token\":\"tok-9\"}'; exec sleep 30";
    }
};

// Turns a coroutine into a plain call: it runs the event loop until the task ends, then returns
// the result. On a TarvelKit error the result stays empty and failure holds the message.
template <class T>
std::optional<T> run(QCoro::Task<T> task, QString* failure)
{
    std::optional<T> result;
    bool done = false;
    // The lambda captures nothing and takes everything as parameters. Parameters live in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<T> t, std::optional<T>& out, QString* why, bool& finished) -> QCoro::Task<void> {
        try {
            out = co_await std::move(t);
        } catch (const TarvelKit::Error& e) {
            *why = e.describe();
        }
        // Set after the try block, so the wait ends on success and on a caught error alike.
        finished = true;
    }(std::move(task), result, failure, done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    return result;
}

TEST(ToolLabRequests, PostWaitsForTheLaunchAndCarriesTheToken)
{
    RequestFixture f;
    f.service.body = R"({"saved":true})";
    // A proxy the requests must never use.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 9));
    // start() is never called here: post has to launch the service itself, wait for the
    // announcement and only then send.
    ToolLab lab(f.environment(f.announce()));
    QString failure;
    const auto reply = run(lab.post("api/project/deletion", {{"id", "clock"}, {"deleted", true}}), &failure);
    // Put back before the first ASSERT, since an early return would leave the proxy set for the
    // tests that follow.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(reply) << failure.toStdString();
    EXPECT_EQ(JSONValue(*reply).serialized(JSONFormat::canonical()), R"({"saved":true})");
    ASSERT_EQ(f.service.requests.size(), 1);
    const QByteArray request = f.service.requests[0];
    EXPECT_TRUE(request.startsWith("POST /api/project/deletion HTTP/1.1\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("\r\nX-Tool-Token: tok-9\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("\r\nContent-Type: application/json\r\n")) << request.constData();
    // The order of the keys in the body is not part of the rule, so both orders pass.
    EXPECT_TRUE(request.endsWith(R"({"deleted":true,"id":"clock"})") || request.endsWith(R"({"id":"clock","deleted":true})"))
        << request.constData();
}

TEST(ToolLabRequests, GetCarriesTheLanguageAndEncodedQuery)
{
    RequestFixture f;
    ToolLab lab(f.environment(f.announce()));
    // Unlike post, get does not wait for a launch, so the service must be up before the call.
    lab.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 60000));
    QString failure;
    ASSERT_TRUE(run(lab.get("api/settings", {{"id", "clock"}, {"instance", "a+b c\u00e9"}}), &failure))
        << failure.toStdString();
    ASSERT_EQ(f.service.requests.size(), 1);
    const QByteArray request = f.service.requests[0];
    const QByteArray line = request.left(request.indexOf("\r\n"));
    EXPECT_TRUE(line.startsWith("GET /api/settings?")) << line.constData();
    EXPECT_TRUE(line.contains("id=clock")) << line.constData();
    EXPECT_TRUE(line.contains("instance=a%2Bb%20c%C3%A9")) << line.constData();
    EXPECT_TRUE(request.contains("\r\nX-Tool-Token: tok-9\r\n"));
    EXPECT_TRUE(request.contains("\r\nAccept-Language: " + appLanguageTag().toUtf8() + "\r\n")) << request.constData();
}

TEST(ToolLabRequests, ARefusalReachesTheCallerAsTheServiceWordedIt)
{
    RequestFixture f;
    f.service.status = 409;
    f.service.body = R"({"error":"That tool is busy."})";
    ToolLab lab(f.environment(f.announce()));
    QString failure;
    // An empty result means the call failed; the 409 reply's own error text must then arrive
    // unchanged, with nothing added around it.
    EXPECT_FALSE(run(lab.post("api/action", {}), &failure));
    EXPECT_EQ(failure, "That tool is busy.");
}

TEST(ToolLabRequests, PostFailsAtOnceWithTheLaunchProblem)
{
    RequestFixture f;
    // The port is text where a number is needed, so the announcement is refused although the
    // process keeps running. post must then report the launch problem, with the path of the log,
    // and send nothing.
    ToolLab lab(f.environment(R"(printf '{"port":"x","token":"t"}'; exec sleep 30)"));
    lab.setLaunchWaitMilliseconds(60000); // a wait that ran out would end the test by its deadline
    QString failure;
    EXPECT_FALSE(run(lab.post("api/action", {}), &failure));
    EXPECT_EQ(failure, "Tool service failed to start. Details: " + lab.logPath());
    EXPECT_TRUE(f.service.requests.isEmpty());
}

TEST(ToolLabRequests, PostGivesUpWhenTheLaunchStaysSilent)
{
    RequestFixture f;
    // Nothing is ever announced, so only the wait can end the call. It is cut to 200 ms to keep
    // the test short, and the message is the general one, without a log path.
    ToolLab lab(f.environment("exec sleep 30"));
    lab.setLaunchWaitMilliseconds(200);
    QString failure;
    EXPECT_FALSE(run(lab.post("api/action", {}), &failure));
    EXPECT_EQ(failure, "Tool service is not running");
}

TEST(ToolLabRequests, GetFailsAtOnceWhileStarting)
{
    RequestFixture f;
    ToolLab lab(f.environment(f.announce()));
    lab.start();
    // No event loop has run since start(), so the announcement cannot have been handled yet and
    // the lab must still be starting.
    ASSERT_TRUE(lab.isStarting());
    QString failure;
    EXPECT_FALSE(run(lab.get("api/runtime", {{"id", "clock"}}), &failure));
    EXPECT_EQ(failure, "Tool service is not running");
    // The refused call must not be kept and sent later either; the stub has seen no request.
    EXPECT_TRUE(f.service.requests.isEmpty());
}

} // namespace
