// The real local tool service started by the tool lab with Debian's Python: a tool authored with
// the hosted model (a function of the fake cloud) becomes a package that validates, the status
// decodes with the app's records, the world store picks the tool up, and deleting it marks it.

#include "FakeCloud.h"
#include "ObjectPackage.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "toollab/ToolLab.h"
#include "world/Shelf.h"

#include <QFileInfo>
#include <optional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

template <class T>
bool runService(QCoro::Task<T> task, QString* failure)
{
    bool done = false;
    bool threw = false;
    [](QCoro::Task<T> t, bool& finished, bool& failed, QString* why) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const Error& e) {
            failed = true;
            *why = e.describe();
        }
        finished = true;
    }(std::move(task), done, threw, failure);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    return done && !threw;
}

FakeCloud::Reply modelAnswer(const FakeCloud::Request&, const FakeCloud::Caller&)
{
    const QJsonObject tool{{"name", "Desk Clock"},
                           {"html", "<!doctype html><p>12:00</p>"},
                           {"width", 200},
                           {"height", 100},
                           {"actions", QJsonArray{QJsonObject{{"id", "reset"}, {"label", "Reset"}, {"set", QJsonObject{}}}}}};
    const QString content = QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact));
    return FakeCloud::Reply::json(
        QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}});
}

TEST(ToolLabService, AToolAuthoredWithTheHostedModelStandsOnTheLedge)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        GTEST_SKIP() << "Debian's python3 is not installed";
    FakeCloud cloud;
    cloud.setApiKey(QString()); // the service reaches the hosted model with the user's token alone
    ASSERT_TRUE(cloud.listen());
    cloud.addFunction(QStringLiteral("ai/v1/chat/completions"), modelAnswer);
    const QString accessToken = cloud.issueTokens(QStringLiteral("maker@example.com")).first;

    TempFolder folder;
    const QString data = folder.file(QStringLiteral("data"));
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    ManualClock clock;
    Shelf shelf(data, QString(), clock, settings);
    ToolLab::Environment environment;
    environment.resourceFolder = ToolLab::resourceFolderPath();
    environment.dataFolder = data;
    environment.interpreters = {QStringLiteral("/usr/bin/python3")};
    environment.shelf = &shelf;
    environment.startMonitoring = [] {}; // the test reads the status itself
    ToolLab lab(environment);

    QString failure;
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/authoring"),
                                    {{"provider", "tarvelpet"},
                                     {"api_key", accessToken},
                                     {"base_url", cloud.baseURL().toString() + "functions/v1/api/ai/v1"}}),
                           &failure))
        << failure.toStdString() << " " << lab.problem().toStdString();
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/drafts"), {{"words", "a clock for my desk"}}), &failure))
        << failure.toStdString();

    const ObjectID id(QStringLiteral("local/desk-clock"));
    bool reading = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (shelf.templateFor(id) && !lab.drafts().empty() && lab.drafts()[0].projectID)
                return true;
            if (!reading) {
                reading = true;
                [](ToolLab& l, bool& r) -> QCoro::Task<void> {
                    co_await l.refreshStatus();
                    r = false;
                }(lab, reading);
            }
            return false;
        },
        30000))
        << "drafts " << lab.drafts().size() << " " << (lab.drafts().empty() ? "" : lab.drafts()[0].message.toStdString())
        << " model calls " << cloud.requests().size();
    EXPECT_EQ(cloud.count(QStringLiteral("functions/v1/api/ai/v1/chat/completions")), 1);
    EXPECT_EQ(lab.drafts()[0].projectID, QStringLiteral("desk-clock"));
    EXPECT_EQ(lab.drafts()[0].status, QStringLiteral("editing"));
    EXPECT_EQ(lab.revisions().count(QStringLiteral("desk-clock")), 1u);

    const ObjectPackage package = *shelf.templateFor(id);
    EXPECT_TRUE(errors(package.validate()).empty());
    EXPECT_TRUE(isLocalTool(package.manifest));
    EXPECT_EQ(package.manifest.version, QStringLiteral("0.1.1"));
    EXPECT_EQ(toolQuickActionsOfFile(package.root() + QStringLiteral("/source.json")),
              (std::vector<ToolQuickAction>{{QStringLiteral("reset"), QStringLiteral("Reset")}}));
    const QUuid placed = shelf.place(id);
    ASSERT_FALSE(placed.isNull());

    // The placed tool's state (as its page keeps it) and settings (as its panel saves them) come
    // back after the service stopped and the app started it again.
    const QString instance = ToolLab::instanceText(placed);
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/state"),
                                    {{"id", "desk-clock"}, {"instance", instance},
                                     {"state", JSONValue(JSONValue::Object{{"count", JSONValue(4.0)}})}}),
                           &failure))
        << failure.toStdString();
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/settings"),
                                    {{"id", "desk-clock"}, {"instance", instance},
                                     {"values", JSONValue(JSONValue::Object{{"hue", JSONValue(2.0)}})}}),
                           &failure))
        << failure.toStdString();
    lab.process()->kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.endpoint().isEmpty(); }, 10000));
    lab.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 30000));
    ASSERT_FALSE(lab.endpoint().isEmpty()) << lab.problem().toStdString();
    std::optional<JSONValue::Object> state, values;
    const std::map<QString, QString> placement{{QStringLiteral("id"), QStringLiteral("desk-clock")},
                                               {QStringLiteral("instance"), instance}};
    [](ToolLab& l, std::map<QString, QString> q, std::optional<JSONValue::Object>& s,
       std::optional<JSONValue::Object>& v) -> QCoro::Task<void> {
        s = co_await l.get(QStringLiteral("api/state"), q);
        v = co_await l.get(QStringLiteral("api/settings"), q);
    }(lab, placement, state, values);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state && values; }, 30000));
    ASSERT_TRUE(state->count("count") && values->count("values") && values->at("values").object());
    EXPECT_EQ(state->at("count").number(), std::optional<double>(4));
    EXPECT_EQ(values->at("values").object()->at("hue").number(), std::optional<double>(2));

    ASSERT_TRUE(runService(lab.setProjectDeleted(id.rawValue, true), &failure)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/ToolLab/deleted/desk-clock.json")));
    EXPECT_EQ(lab.revisions().count(QStringLiteral("desk-clock")), 0u);
}

} // namespace
