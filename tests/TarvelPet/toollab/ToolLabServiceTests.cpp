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
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Waits for a task whose result does not matter and tells only whether it succeeded. A task still
// unfinished after 30 seconds counts as failed, and then failure stays as it was.
template <class T>
bool runService(QCoro::Task<T> task, QString* failure)
{
    bool done = false;
    bool threw = false;
    // Captures nothing on purpose: the references and the task are parameters, which the
    // coroutine's frame keeps after the temporary lambda is gone.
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

// The sandbox of each frame tag of a page: the tokens of its "sandbox" attribute, none when it
// has no such attribute. A frame a script makes (createElement) counts as one without.
std::vector<std::optional<QStringList>> frameSandboxes(const QString& html)
{
    // Matches iframe and the older frame in any case, but not frameset, because of the word
    // boundary. The capture holds only the tag's attributes.
    static const QRegularExpression tag(QStringLiteral(R"(<\s*i?frame\b([^>]*)>)"), QRegularExpression::CaseInsensitiveOption);
    // The name must follow a space or the start, so data-sandbox does not count. The value may be
    // in double quotes, in single quotes, bare, or missing altogether.
    static const QRegularExpression sandbox(QStringLiteral(R"re((?:^|\s)sandbox(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression made(QStringLiteral(R"re(createElement\s*\(\s*["'`]i?frame["'`])re"), QRegularExpression::CaseInsensitiveOption);
    std::vector<std::optional<QStringList>> out;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch found = sandbox.match(it.next().captured(1));
        if (!found.hasMatch()) {
            // Adds an entry without a value, which means no sandbox at all. That differs from an
            // empty token list, which is the strictest sandbox.
            out.emplace_back();
            continue;
        }
        // At most one of the three groups has text, so joining them gives the value however it was
        // quoted, and an empty string for a bare attribute.
        const QString tokens = found.captured(1) + found.captured(2) + found.captured(3);
        out.emplace_back(tokens.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
    }
    // Frames made by scripts come after those of all tags, whatever their place in the page. A
    // page with one sandboxed tag and one createElement call gives two entries, the second empty.
    for (auto it = made.globalMatch(html); it.hasNext();) {
        static_cast<void>(it.next());
        out.emplace_back();
    }
    return out;
}

// The tokens of the "sandbox" directive of a Content-Security-Policy, none when it has none.
std::optional<QStringList> policySandbox(const QByteArray& policy)
{
    for (const QByteArray& directive : policy.split(';')) {
        // Lower case and splitting on white space make "Sandbox" after "; " match too. The first
        // word must be the whole name, and the rest of the directive are its tokens.
        const QStringList words = QString::fromLatin1(directive).toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (!words.isEmpty() && words[0] == u"sandbox")
            return words.mid(1);
    }
    return std::nullopt;
}

// A sandbox that keeps a frame to an opaque origin of its own, in its own box.
bool keepsTheFrameApart(const std::optional<QStringList>& tokens)
{
    if (!tokens)
        return false;
    // Each of these tokens lifts a restriction the frame must keep. allow-scripts is not among
    // them, since a tool needs its scripts, and an empty list passes because it lifts nothing.
    for (const char* opening : {"allow-same-origin", "allow-top-navigation", "allow-top-navigation-by-user-activation",
                                "allow-popups-to-escape-sandbox", "allow-modals", "allow-downloads"})
        if (tokens->contains(QLatin1String(opening)))
            return false;
    return true;
}

// Checks the helpers themselves, since a reader that overlooked a frame would let the page checks
// further down pass for no reason.
TEST(ToolLabService, TheSandboxReaderSeesEveryOpening)
{
    // Each number stands for one frame in the order frameSandboxes lists them: 1 when it is kept
    // apart, 0 when it is not.
    const std::pair<const char*, std::vector<int>> pages[] = {
        {R"(<iframe id="frame" sandbox="allow-scripts" title="x"></iframe>)", {1}},
        {R"(<IFRAME SANDBOX='allow-scripts'>)", {1}},
        {R"(<iframe sandbox>)", {1}},
        {R"(<iframe sandbox=allow-scripts src="/f">)", {1}},
        {R"(<iframe src="/frame">)", {0}},
        {R"(<iframe data-sandbox="allow-scripts">)", {0}},
        {R"(<iframe sandbox="allow-scripts allow-same-origin">)", {0}},
        {R"(<iframe sandbox="allow-scripts allow-top-navigation">)", {0}},
        {R"(<iframe sandbox="allow-scripts"></iframe><frame src=x>)", {1, 0}},
        {R"(<iframe sandbox="allow-scripts"></iframe><script>document.createElement("iframe")</script>)", {1, 0}},
    };
    for (const auto& [html, apart] : pages) {
        std::vector<int> seen;
        for (const auto& tokens : frameSandboxes(QString::fromLatin1(html)))
            seen.push_back(keepsTheFrameApart(tokens) ? 1 : 0);
        EXPECT_EQ(seen, apart) << html;
    }
    EXPECT_TRUE(keepsTheFrameApart(policySandbox("sandbox allow-scripts; default-src 'none'")));
    EXPECT_TRUE(keepsTheFrameApart(policySandbox("default-src 'none'; Sandbox")));
    EXPECT_FALSE(keepsTheFrameApart(policySandbox("default-src 'none'; script-src 'unsafe-inline'")));
    EXPECT_FALSE(keepsTheFrameApart(policySandbox("sandbox allow-scripts allow-same-origin")));
    EXPECT_FALSE(keepsTheFrameApart(policySandbox("")));
}

// What a page of the running service answered: its body and its policy header.
struct Served {
    // Stays 0 when no answer came in time, so a caller that expects 200 fails without a separate
    // check.
    int status = 0;
    QString body;
    QByteArray policy;
};
// Makes one blocking GET by running the event loop until the reply is finished. The token goes
// into a header only when one is given; the pages below carry theirs in the query.
Served fetch(const QUrl& url, const QByteArray& token = {})
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("X-Tool-Token", token);
    // The manager is the reply's parent, so returning early on a timeout still frees the reply
    // together with the manager.
    QNetworkReply* reply = network.get(request);
    Served served;
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return served;
    served.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    served.body = QString::fromUtf8(reply->readAll());
    served.policy = reply->rawHeader("Content-Security-Policy");
    reply->deleteLater();
    return served;
}

// Answers in the shape of a chat completion. The tool is itself JSON, but it travels as text in
// the message's content, so it is serialized once here and again as part of the reply.
FakeCloud::Reply modelAnswer(const FakeCloud::Request&, const FakeCloud::Caller&)
{
    // The name decides the ids checked later: "Desk Clock" becomes desk-clock as the project and
    // local/desk-clock on the shelf.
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
    // This path has to fit the base_url given to the service below: functions/v1/api/ai/v1
    // followed by /chat/completions, which is also the path counted after the draft is done.
    cloud.addFunction(QStringLiteral("ai/v1/chat/completions"), modelAnswer);
    const QString accessToken = cloud.issueTokens(QStringLiteral("maker@example.com")).first;

    // Declared before the shelf and the lab, both of which work inside it, so the folder is
    // removed only after they are destroyed.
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
    // The provider must be set before any draft is sent, as the draft is what makes the service
    // call the model. This first post also launches the service.
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/authoring"),
                                    {{"provider", "tarvelpet"},
                                     {"api_key", accessToken},
                                     {"base_url", cloud.baseURL().toString() + "functions/v1/api/ai/v1"}}),
                           &failure))
        << failure.toStdString() << " " << lab.problem().toStdString();
    ASSERT_TRUE(runService(lab.post(QStringLiteral("api/drafts"), {{"words", "a clock for my desk"}}), &failure))
        << failure.toStdString();

    const ObjectID id(QStringLiteral("local/desk-clock"));
    // Guards against overlapping reads: qWaitFor calls the condition again and again, and a new
    // status read may start only when the previous one has ended.
    bool reading = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // All three are needed, since the shelf and the draft list need not change at the same
            // moment. Checking for an empty list first keeps the index valid.
            if (shelf.templateFor(id) && !lab.drafts().empty() && lab.drafts()[0].projectID)
                return true;
            if (!reading) {
                reading = true;
                [](ToolLab& l, bool& r) -> QCoro::Task<void> {
                    // With monitoring turned off, this read is what brings the draft's progress
                    // into the lab; without it the condition would not come true.
                    co_await l.refreshStatus();
                    r = false;
                }(lab, reading);
            }
            return false;
        },
        30000))
        << "drafts " << lab.drafts().size() << " " << (lab.drafts().empty() ? "" : lab.drafts()[0].message.toStdString())
        << " model calls " << cloud.requests().size();
    // One draft must cost exactly one call to the model, with no repeats.
    EXPECT_EQ(cloud.count(QStringLiteral("functions/v1/api/ai/v1/chat/completions")), 1);
    EXPECT_EQ(lab.drafts()[0].projectID, QStringLiteral("desk-clock"));
    EXPECT_EQ(lab.drafts()[0].status, QStringLiteral("editing"));
    EXPECT_EQ(lab.revisions().count(QStringLiteral("desk-clock")), 1u);

    // A copy, so the checks below do not depend on what the shelf does with its template later.
    const ObjectPackage package = *shelf.templateFor(id);
    EXPECT_TRUE(errors(package.validate()).empty());
    EXPECT_TRUE(isLocalTool(package.manifest));
    EXPECT_EQ(package.manifest.version, QStringLiteral("0.1.1"));
    // Only the id and the label are read back from the action the model gave; its "set" member is
    // no part of a quick action.
    EXPECT_EQ(toolQuickActionsOfFile(package.root() + QStringLiteral("/source.json")),
              (std::vector<ToolQuickAction>{{QStringLiteral("reset"), QStringLiteral("Reset")}}));
    const QUuid placed = shelf.place(id);
    ASSERT_FALSE(placed.isNull());

    // The sandbox is what keeps a tool's code apart (see ToolHostilePageTests): every page of the
    // service that holds a tool gives its frames one, and the tool's own page comes with one of
    // its own, without the same origin.
    {
        const QString token = lab.token();
        const QString instanceText = ToolLab::instanceText(placed);
        // Copies the endpoint and replaces its query, with the token first; this is how these
        // pages are opened without a token header.
        const auto page = [&](const QString& query) {
            QUrl url = lab.endpoint();
            url.setQuery(QStringLiteral("token=") + token + query);
            return url;
        };
        const std::pair<const char*, QUrl> holders[] = {
            {"workbench", page(QStringLiteral("&id=desk-clock&workspace=W"))},
            {"placed screen", page(QStringLiteral("&mode=widget&id=desk-clock&instance=") + instanceText)},
            {"settings panel", page(QStringLiteral("&mode=settings&id=desk-clock&instance=") + instanceText)},
        };
        // Counts the frames over all pages, because the inner loop would pass without a single
        // check on pages that hold none.
        int frames = 0;
        for (const auto& [what, url] : holders) {
            SCOPED_TRACE(what);
            const Served served = fetch(url);
            ASSERT_EQ(served.status, 200) << served.body.toStdString();
            for (const auto& tokens : frameSandboxes(served.body)) {
                ++frames;
                EXPECT_TRUE(keepsTheFrameApart(tokens)) << (tokens ? tokens->join(u' ').toStdString() : "no sandbox");
            }
        }
        EXPECT_GE(frames, 2) << "the workbench and the placed screen each hold the tool in a frame";
        // The tool's own page is opened in two steps: a request carrying the token gets a ticket
        // for this one placed tool, and the frame's address then carries only that ticket, never
        // the token.
        const Served ticket = fetch(lab.apiURL(QStringLiteral("api/frame"), {{QStringLiteral("id"), QStringLiteral("desk-clock")},
                                                                         {QStringLiteral("instance"), instanceText}}),
                                    token.toUtf8());
        ASSERT_EQ(ticket.status, 200) << ticket.body.toStdString();
        // A body that is not JSON, or one without a ticket, ends up as an empty string here, which
        // the next line turns into a failure.
        const QString issued = QJsonDocument::fromJson(ticket.body.toUtf8()).object().value(QStringLiteral("ticket")).toString();
        ASSERT_FALSE(issued.isEmpty());
        // Resolving an absolute path keeps the scheme, host and port of the endpoint and replaces
        // its path and query.
        QUrl frameURL = lab.endpoint().resolved(QUrl(QStringLiteral("/frame")));
        // Encoded first, since a character such as & inside the ticket would otherwise cut the
        // query short.
        frameURL.setQuery(QStringLiteral("ticket=") + QString::fromLatin1(QUrl::toPercentEncoding(issued)));
        const Served frame = fetch(frameURL);
        ASSERT_EQ(frame.status, 200) << frame.body.toStdString();
        // Here the sandbox comes from the response header, so it holds even if the page is opened
        // outside a frame.
        EXPECT_TRUE(keepsTheFrameApart(policySandbox(frame.policy))) << frame.policy.constData();
    }

    // The placed tool's state (as its page keeps it) and settings (as its panel saves them) come
    // back after the service stopped and the app started it again.
    const QString instance = ToolLab::instanceText(placed);
    // State and settings get different keys and numbers, count 4 and hue 2, so a mix-up between
    // the two stores would show after the restart.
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
    // The lab learns of the ended process only through the event loop. Waiting until the endpoint
    // is empty makes sure that the address found later belongs to the new process.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.endpoint().isEmpty(); }, 60000));
    lab.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 30000));
    // isStarting also turns false when a launch fails, so the endpoint is what shows that the
    // service is really up.
    ASSERT_FALSE(lab.endpoint().isEmpty()) << lab.problem().toStdString();
    std::optional<JSONValue::Object> state, values;
    const std::map<QString, QString> placement{{QStringLiteral("id"), QStringLiteral("desk-clock")},
                                               {QStringLiteral("instance"), instance}};
    // The query map is taken by value and so lives in the coroutine's frame. The two reads run one
    // after the other, and the wait below ends only when both results are there.
    [](ToolLab& l, std::map<QString, QString> q, std::optional<JSONValue::Object>& s,
       std::optional<JSONValue::Object>& v) -> QCoro::Task<void> {
        s = co_await l.get(QStringLiteral("api/state"), q);
        v = co_await l.get(QStringLiteral("api/settings"), q);
    }(lab, placement, state, values);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state && values; }, 30000));
    // Checks the keys before at() is used, which would throw on a missing one. The two replies
    // differ in shape: the state comes back as the object itself, the settings one level down
    // under "values".
    ASSERT_TRUE(state->count("count") && values->count("values") && values->at("values").object());
    EXPECT_EQ(state->at("count").number(), std::optional<double>(4));
    EXPECT_EQ(values->at("values").object()->at("hue").number(), std::optional<double>(2));

    // Deleting leaves a marker file named after the project and takes the project out of the
    // revisions, where it was counted once after the draft was done.
    ASSERT_TRUE(runService(lab.setProjectDeleted(id.rawValue, true), &failure)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/ToolLab/deleted/desk-clock.json")));
    EXPECT_EQ(lab.revisions().count(QStringLiteral("desk-clock")), 0u);
}

} // namespace
