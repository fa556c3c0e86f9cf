// What a tool page's message makes the app do, decided without a web view: origin, body shape,
// limits, instances, and what each kind of view may ask for.

#include "toollab/ToolMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Kind = ToolMessage::Kind;

// Upper case and without braces. Later tests lower-case it or wrap it in braces to see which
// spellings of the same UUID are taken.
const QString kInstanceText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// Carries no id or instance, so a workbench decision has only the message to go by. The two tool
// addresses below name both, and the role test relies on that.
const QUrl kWorkbenchURL(QStringLiteral("http://127.0.0.1:4711/?token=t&language=en"));
const QUrl kScreenURL(QStringLiteral("http://127.0.0.1:4711/?token=t&language=en&id=clock&mode=widget&instance=")
                      + kInstanceText + QStringLiteral("&version=1"));
const QUrl kPanelURL(QStringLiteral("http://127.0.0.1:4711/?token=t&language=en&id=clock&instance=") + kInstanceText
                     + QStringLiteral("&mode=settings"));

// Builds a message with text values only, so a test that needs a number or an object inserts it
// afterwards. A key given twice keeps its last value, because inserting into a QJsonObject
// replaces.
QJsonObject messageBody(std::initializer_list<std::pair<const char*, QString>> items)
{
    QJsonObject body;
    for (const auto& [key, value] : items)
        body.insert(QLatin1String(key), value);
    return body;
}

// The address is where the speaking page stands, which is separate from the address the view was
// loaded with; decideToolMessage gets both.
ToolMessageSource fromPage(const QString& address, bool mainFrame = true)
{
    return ToolMessageSource{mainFrame, QUrl(address)};
}

// Sends a body with origin and role in order, so a refusal can come only from the body. The page's
// path differs from the loaded one and it has no query, yet it is heard: only scheme, host and
// port have to agree.
std::optional<ToolMessage> fromWorkbench(const QJsonValue& body)
{
    return decideToolMessage(ToolViewRole::Workbench, kWorkbenchURL,
                             fromPage(QStringLiteral("http://127.0.0.1:4711/workbench")), body);
}

TEST(ToolMessageOrigin, OnlyTheMainFrameOfTheServiceOriginIsHeard)
{
    // A valid request, so each refusal below comes from the frame or the origin and not from the
    // body.
    const QJsonObject body = messageBody({{"type", "job"}, {"id", "clock"}});
    struct Row {
        const char* name;
        ToolMessageSource source;
        QUrl loaded;
        bool heard;
    };
    // Hosts are compared as written: localhost is refused although it usually leads to 127.0.0.1.
    // In the row loaded without a port both addresses agree and the answer is still no, so the
    // loaded address must state its port.
    const Row rows[] = {
        {"main frame, same origin", fromPage("http://127.0.0.1:4711/x"), kWorkbenchURL, true},
        {"sub-frame", fromPage("http://127.0.0.1:4711/x", false), kWorkbenchURL, false},
        {"localhost by name", fromPage("http://localhost:4711/x"), kWorkbenchURL, false},
        {"other port", fromPage("http://127.0.0.1:4712/x"), kWorkbenchURL, false},
        {"page without port", fromPage("http://127.0.0.1/x"), kWorkbenchURL, false},
        {"nothing loaded", fromPage("http://127.0.0.1:4711/x"), QUrl(), false},
        {"loaded without port", fromPage("http://127.0.0.1/x"), QUrl("http://127.0.0.1/"), false},
        {"other address", fromPage("http://127.0.0.2:4711/x"), kWorkbenchURL, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(decideToolMessage(ToolViewRole::Workbench, row.loaded, row.source, body).has_value(), row.heard)
            << row.name;
}

TEST(ToolMessageBody, OnlyAnObjectOfTextsWithATypeIsRead)
{
    // Starts from a job that would be accepted. The added key, which a job does not even use, is
    // then the one reason for refusal: a value that is not text spoils the whole message.
    QJsonObject withNumber = messageBody({{"type", "job"}, {"id", "clock"}});
    withNumber.insert(QStringLiteral("extra"), 3);
    QJsonObject withObject = messageBody({{"type", "job"}, {"id", "clock"}});
    withObject.insert(QStringLiteral("extra"), QJsonObject{});
    // The last row differs from a valid job only by its capital letter, so types are matched by
    // exact case.
    const std::pair<const char*, QJsonValue> rows[] = {
        {"a number value", withNumber},
        {"a nested object", withObject},
        {"an array body", QJsonArray{QStringLiteral("job")}},
        {"a text body", QStringLiteral("job")},
        {"no type", messageBody({{"id", "clock"}})},
        {"unknown type", messageBody({{"type", "Job"}, {"id", "clock"}})},
    };
    for (const auto& [name, body] : rows)
        EXPECT_FALSE(fromWorkbench(body)) << name;
    // Keys a kind does not use are ignored.
    const auto job = fromWorkbench(messageBody({{"type", "job"}, {"id", "clock"}, {"extra", "x"}}));
    // Stops the test here when there is no decision, as the next lines read through the optional.
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, Kind::Job);
    EXPECT_EQ(job->id, u"clock");
}

TEST(ToolMessageIDs, EveryToolKindNeedsAValidID)
{
    // All ten go through the same body below. The instance is there for configuration, which is
    // refused without one; the other kinds do not fail for having it.
    const char* kinds[] = {"configuration", "syncPlacement", "showPlacement", "removePlacement", "job", "changed",
                           "place", "publish", "source", "syncSecrets"};
    // Lower-case letters, digits and hyphens pass, up to 80 characters: 80 is in, 81 is out. The
    // id ending in a newline is there because a pattern closed with a dollar sign can match just
    // before a final newline and let it through.
    const std::pair<QString, bool> ids[] = {
        {"clock-2", true},
        {QString(80, u'a'), true},
        {QString(81, u'a'), false},
        {"Clock", false},
        {"a/b", false},
        {"abc\n", false},
        {"", false},
        {"a_b", false},
    };
    for (const char* kind : kinds)
        for (const auto& [id, valid] : ids) {
            // Ten kinds with eight ids give 80 decisions, and the validity of the id alone settles
            // each one.
            const auto decided = fromWorkbench(
                messageBody({{"type", kind}, {"id", id}, {"instance", kInstanceText}}));
            EXPECT_EQ(decided.has_value(), valid) << kind << " with id " << id.toStdString();
        }
    // A missing id is refused just as the empty one in the table is.
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "job"}})));
}

TEST(ToolMessageCopy, LimitIsOneMillionBytesOfUtf8)
{
    // 999998 one-byte letters and one two-byte letter make exactly 1000000 bytes in 999999 code
    // units. One more letter makes 1000001 bytes but only 1000000 code units, so a limit counted
    // with QString::size() would wrongly let the longer text pass.
    const QString exactly = QString(999998, u'a') + QStringLiteral("\u00e9"); // 2 bytes
    const QString over = exactly + QStringLiteral("a");
    const auto copied = fromWorkbench(messageBody({{"type", "copy"}, {"value", exactly}}));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->kind, Kind::Copy);
    EXPECT_EQ(copied->value, exactly);
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "copy"}, {"value", over}})));
    // A missing value is refused, unlike the empty one below: the check must tell an absent key
    // from an empty text.
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "copy"}})));
    // An empty text is still a text to copy.
    EXPECT_TRUE(fromWorkbench(messageBody({{"type", "copy"}, {"value", ""}})));
}

TEST(ToolMessageOpenURL, OnlyHttpsAsWritten)
{
    // The scheme is judged on the text as sent. QUrl lower-cases a scheme when it parses, so a
    // check made after parsing would accept the two capitalised rows. The row with a space in its
    // host begins correctly but is no valid address.
    const std::pair<const char*, bool> rows[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org/", false},
        {"HTTPS://example.org/", false},
        {"Https://example.org/", false},
        {"mailto:a@example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://exa mple.org/", false},
        {"", false},
    };
    for (const auto& [address, opened] : rows) {
        const auto decided = fromWorkbench(messageBody({{"type", "openURL"}, {"url", address}}));
        EXPECT_EQ(decided.has_value(), opened) << address;
        if (decided) {
            EXPECT_EQ(decided->url, QUrl(QString::fromUtf8(address)));
        }
    }
}

TEST(ToolMessageAuthoring, ProviderExactAndKeyCountedInGraphemes)
{
    // The limit is 8192 characters as a reader sees them. Here 8192 accented letters take 16384
    // code units and are accepted, while a single plain letter more is refused. Counting code
    // units would refuse both.
    const QString accented = QStringLiteral("e\u0301"); // one user-perceived character, two code units
    QString atLimit;
    for (int i = 0; i < 8192; ++i)
        atLimit += accented;
    // The key is taken as sent: a trailing newline stays and an empty key is accepted. Provider
    // names must match in case and come from a fixed set, so OpenAI with capitals and an unknown
    // name both fail.
    const std::tuple<const char*, QString, bool> rows[] = {
        {"openai", "sk-1\n", true},
        {"deepseek", "", true},
        {"anthropic", atLimit, true},
        {"anthropic", atLimit + QStringLiteral("a"), false},
        {"openai", QString(8193, u'k'), false},
        {"OpenAI", "sk-1", false},
        {"tarvelpet", "sk-1", false},
    };
    for (const auto& [provider, value, accepted] : rows) {
        const auto decided
            = fromWorkbench(messageBody({{"type", "authoringSecret"}, {"provider", provider}, {"value", value}}));
        EXPECT_EQ(decided.has_value(), accepted) << provider << " " << value.size();
        if (decided) {
            EXPECT_EQ(decided->provider, QString::fromUtf8(provider));
            EXPECT_EQ(decided->value, value); // untrimmed
        }
    }
    // With no value key at all there is no decision, while the empty value in the table has one.
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "authoringSecret"}, {"provider", "openai"}})));
}

TEST(ToolMessageSecret, ConnectionNamesValueBytesAndTheReservedTool)
{
    // A connection name starts with a lower-case letter and has at most 40 characters: one plus 39
    // passes, one plus 40 fails. The value is limited to 8192 bytes of UTF-8: 8191 letters and one
    // two-byte letter are 8192 code units but 8193 bytes, and are refused. The id authoring is
    // refused with any connection tried here, not just with a provider's name.
    const std::tuple<QString, QString, QString, bool> rows[] = {
        {"weather", "db", "s3cret", true},
        {"weather", "aB", "s3cret", false},
        {"weather", "1a", "s3cret", false},
        {"weather", "a" + QString(39, u'b'), "x", true},
        {"weather", "a" + QString(40, u'b'), "x", false},
        {"weather", "my_db-2", QString(8192, u'x'), true},
        {"weather", "db", QString(8191, u'x') + QStringLiteral("\u00e9"), false},
        {"weather", "db", "", true},
        // "tool.authoring.openai" is the user's own OpenAI key.
        {"authoring", "openai", "sk-evil", false},
        {"authoring", "db", "x", false},
    };
    for (const auto& [id, connection, value, accepted] : rows) {
        const auto decided = fromWorkbench(
            messageBody({{"type", "secret"}, {"id", id}, {"connection", connection}, {"value", value}}));
        EXPECT_EQ(decided.has_value(), accepted) << id.toStdString() << "." << connection.toStdString();
        if (decided) {
            EXPECT_EQ(decided->connection, connection);
            EXPECT_EQ(decided->value, value);
        }
    }
    // The connection is required. The next two lines show that syncSecrets, which carries no
    // connection, is held to the same reserved id.
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "secret"}, {"id", "weather"}, {"value", "x"}})));
    EXPECT_TRUE(fromWorkbench(messageBody({{"type", "syncSecrets"}, {"id", "weather"}})));
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "syncSecrets"}, {"id", "authoring"}})));
}

TEST(ToolMessageInstances, ParsedKindsTakeAnyCaseTextualKindsKeepTheText)
{
    const QString lower = kInstanceText.toLower();
    // One body serves both kinds. Controls needs the rects, and configuration ignores them as a
    // key it does not use.
    for (const char* kind : {"configuration", "controls"}) {
        for (const QString& text : {kInstanceText, lower}) {
            const auto decided = fromWorkbench(
                messageBody({{"type", kind}, {"id", "clock"}, {"instance", text}, {"rects", "[]"}}));
            ASSERT_TRUE(decided) << kind;
            // Both spellings give the same QUuid, so later comparisons do not depend on case.
            EXPECT_EQ(decided->instance, QUuid::fromString(kInstanceText)) << kind;
        }
        // QUuid::fromString would accept the form in braces, so the shape of the text has to be
        // checked before parsing. The empty text fails too.
        for (const QString& bad : {QStringLiteral("nope"), QStringLiteral("{") + kInstanceText + QStringLiteral("}"),
                                   QString()})
            EXPECT_FALSE(fromWorkbench(messageBody({{"type", kind}, {"id", "clock"}, {"instance", bad}, {"rects", "[]"}})))
                << kind << " " << bad.toStdString();
        EXPECT_FALSE(fromWorkbench(messageBody({{"type", kind}, {"id", "clock"}, {"rects", "[]"}}))) << kind;
    }
    // For these kinds the instance is optional and is passed on as text. The parsed field stays
    // null even when the text is a valid UUID, so whoever handles them must read instanceText.
    for (const char* kind : {"syncPlacement", "removePlacement", "place"}) {
        const auto withLower = fromWorkbench(messageBody({{"type", kind}, {"id", "clock"}, {"instance", lower}}));
        ASSERT_TRUE(withLower) << kind;
        EXPECT_EQ(withLower->instanceText, lower) << kind;
        EXPECT_TRUE(withLower->instance.isNull()) << kind;
        const auto without = fromWorkbench(messageBody({{"type", kind}, {"id", "clock"}}));
        ASSERT_TRUE(without) << kind;
        EXPECT_TRUE(without->instanceText.isEmpty()) << kind;
    }
}

TEST(ToolMessageControls, RowsAreBoundedAndCheckedOneByOne)
{
    // Keeps everything but the rects valid. They travel as JSON inside a text, because a message
    // body may hold only texts.
    auto rectsOf = [](const QString& rects) {
        return fromWorkbench(
            messageBody({{"type", "controls"}, {"id", "clock"}, {"instance", kInstanceText}, {"rects", rects}}));
    };
    QString rows129 = QStringLiteral("[");
    for (int i = 0; i < 129; ++i)
        rows129 += QStringLiteral("%1[0,0,0.1,0.1]").arg(i ? "," : "");
    rows129 += u']';
    EXPECT_FALSE(rectsOf(rows129)) << "129 rows";
    QString rows128 = rows129;
    // One row, [0,0,0.1,0.1], is 13 characters, and its comma makes 14. Starting at index 1 spares
    // the outer bracket, so 128 rows of sound JSON are left.
    rows128.remove(1, 14); // drop the first row and its comma
    const auto full = rectsOf(rows128);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->rects.size(), 128u);

    // A bad row is dropped alone. The first ends at 1.0005 and is kept, the last ends at 1.002 and
    // is dropped, so a small overshoot past the edge is forgiven. Between them fall a right edge
    // at 1.1, a row of five numbers, a zero width, a negative height and a start at 1.2.
    const auto mixed = rectsOf(QStringLiteral("[[0.5,0.5,0.5,0.5005],[0.6,0,0.5,0.2],[0,0,0.2,0.2,0.1],[0.1,0.1,0,0.5],"
                                              "[0.1,0.1,0.5,-0.1],[0.1,0.2,0.3,0.4],[1.2,0,0.1,0.1],[0,0.5,0.5,0.502]]"));
    ASSERT_TRUE(mixed);
    // The overshooting row keeps its height of 0.5005; it is not trimmed to fit.
    const std::vector<QRectF> kept{QRectF(0.5, 0.5, 0.5, 0.5005), QRectF(0.1, 0.2, 0.3, 0.4)};
    EXPECT_EQ(mixed->rects, kept);

    const auto none = rectsOf(QStringLiteral("[[0.6,0,0.5,0.2]]"));
    ASSERT_TRUE(none) << "all rows dropped still records an empty list";
    EXPECT_TRUE(none->rects.empty());

    // Here the whole message is refused: the text is no JSON array, or one of its elements is not
    // an array of numbers. A row of numbers with the wrong count or range only loses itself, as
    // above.
    for (const char* bad : {"", "{}", "[[0,0,\"a\",1]]", "[1,2,3,4]", "[[0,0,1,1]", "[null]"})
        EXPECT_FALSE(rectsOf(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(fromWorkbench(messageBody({{"type", "controls"}, {"id", "clock"}, {"instance", kInstanceText}})));
}

TEST(ToolMessageRoles, PlacedToolViewsAskOnlyForTheirOwnToolAndInstance)
{
    const QString other = QStringLiteral("00000000-0000-0000-0000-000000000001");
    // The two flags are for the tool's screen and its settings panel. The workbench has no column,
    // since its answer follows from the type alone.
    struct Row {
        QJsonObject body;
        bool screen;
        bool panel;
    };
    // An instance may be left out of syncPlacement but must be the view's own when given. Focus
    // compares parsed instances, so the lower-case spelling passes on the screen; the panel may
    // not ask for focus at all.
    const Row rows[] = {
        {messageBody({{"type", "copy"}, {"value", "hi"}}), true, true},
        {messageBody({{"type", "openURL"}, {"url", "https://example.org/"}}), true, true},
        {messageBody({{"type", "job"}, {"id", "clock"}}), true, true},
        {messageBody({{"type", "job"}, {"id", "other"}}), false, false},
        {messageBody({{"type", "focus"}, {"id", "clock"}, {"instance", kInstanceText}}), true, false},
        {messageBody({{"type", "focus"}, {"id", "clock"}, {"instance", kInstanceText.toLower()}}), true, false},
        {messageBody({{"type", "focus"}, {"id", "clock"}, {"instance", other}}), false, false},
        {messageBody({{"type", "configuration"}, {"id", "clock"}, {"instance", kInstanceText}}), true, true},
        {messageBody({{"type", "configuration"}, {"id", "other"}, {"instance", kInstanceText}}), false, false},
        {messageBody({{"type", "controls"}, {"id", "clock"}, {"instance", kInstanceText}, {"rects", "[]"}}), true, true},
        {messageBody({{"type", "controls"}, {"id", "clock"}, {"instance", other}, {"rects", "[]"}}), false, false},
        {messageBody({{"type", "syncPlacement"}, {"id", "clock"}}), true, true},
        {messageBody({{"type", "syncPlacement"}, {"id", "clock"}, {"instance", other}}), false, false},
        // The workbench's own requests: never from code a model wrote.
        {messageBody({{"type", "back"}}), false, false},
        {messageBody({{"type", "authoringSecret"}, {"provider", "openai"}, {"value", "sk"}}), false, false},
        {messageBody({{"type", "secret"}, {"id", "clock"}, {"connection", "db"}, {"value", "x"}}), false, false},
        {messageBody({{"type", "syncSecrets"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "place"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "removePlacement"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "showPlacement"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "publish"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "changed"}, {"id", "clock"}}), false, false},
        {messageBody({{"type", "source"}, {"id", "clock"}}), false, false},
    };
    // This address has no id or instance, so the tool a view may speak for is read from the
    // address it was loaded with, not from the page's current one.
    const ToolMessageSource page = fromPage(QStringLiteral("http://127.0.0.1:4711/"));
    // Each body is put to all three roles. The workbench accepts all but focus, which shows that
    // the refusals for the other two come from the role and not from a malformed body.
    for (const Row& row : rows) {
        const QString type = row.body.value("type").toString();
        EXPECT_EQ(decideToolMessage(ToolViewRole::Screen, kScreenURL, page, row.body).has_value(), row.screen)
            << "screen " << type.toStdString();
        EXPECT_EQ(decideToolMessage(ToolViewRole::Panel, kPanelURL, page, row.body).has_value(), row.panel)
            << "panel " << type.toStdString();
        // Focus is for a placed tool's screen only.
        EXPECT_EQ(decideToolMessage(ToolViewRole::Workbench, kWorkbenchURL, page, row.body).has_value(),
                  type != u"focus")
            << "workbench " << type.toStdString();
    }
    // A tool view loaded without its own id and instance may ask for nothing about a tool.
    const QUrl bare(QStringLiteral("http://127.0.0.1:4711/?token=t"));
    // With no id in the loaded address, even a well-formed job matches no tool. Copying names no
    // tool and is still allowed.
    EXPECT_FALSE(decideToolMessage(ToolViewRole::Screen, bare, page, messageBody({{"type", "job"}, {"id", "clock"}})));
    EXPECT_TRUE(decideToolMessage(ToolViewRole::Screen, bare, page, messageBody({{"type", "copy"}, {"value", "x"}})));
}

} // namespace
