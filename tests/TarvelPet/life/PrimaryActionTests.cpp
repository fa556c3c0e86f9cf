/*
 * Drives a click on a piece through performPrimaryAction and checks what the user would see or
 * what would be run. The fixture fills an ActionEnvironment with callbacks that record questions,
 * opened links, tools and events in vectors, while Bubbles and Life are real objects fed by
 * hand-set clocks. Whose piece it is follows from the package id and the install records, and that
 * decides which commands are refused, asked about or run at once. Later tests replace the
 * recording `ask` with the app's own asker and answer its bubble or its dialog window.
 */
#include "IdleTimer.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/Bubbles.h"
#include "life/InstalledWorks.h"
#include "life/Life.h"
#include "life/PrimaryAction.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QPointer>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Used both for the packages and for the Life in the fixture. The picture files it names are not
// created, so tests that use it must not depend on loaded art.
Look standingLook()
{
    Look look;
    look.poses[QStringLiteral("stand")] = QStringLiteral("pose.png");
    // The four frames share one 8 by 8 rectangle, which is enough for a clip that loops in the
    // "stand" pose.
    look.clips[QStringLiteral("idle")] =
        Clip(QStringLiteral("sheet.png"), std::vector<FrameRect>(4, FrameRect(0, 0, 8, 8)), {}, {}, 10,
             Clip::Span::loop(QStringLiteral("stand")), {}, {}, {}, false, {});
    return look;
}

// Builds a package in memory only; nothing is written to the folder it names. `primary` is the id
// of the action a click runs and should be a key of `actions`, or empty for none.
ObjectPackage piece(const QString& id, const std::vector<QString>& tags, std::map<QString, Action> actions,
                    std::optional<QString> primary)
{
    ObjectManifest manifest(ObjectID(id), LocalizedText{{QStringLiteral("en"), id}}, standingLook());
    manifest.tags = tags;
    manifest.actions = std::move(actions);
    manifest.interaction.primary = std::move(primary);
    return ObjectPackage(QStringLiteral("/nowhere/") + QString(id).replace(u'/', QStringLiteral("__")), manifest);
}

// Keeps the event loop turning until the condition holds or 60 seconds pass. The condition is
// evaluated once more for the result, so it must give the same answer when repeated and have no
// harmful side effects.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The callbacks installed in SetUp capture `this` and read the members when they are called, so a
// test can change `answer` or `records` between two clicks and the next click sees it.
struct PrimaryActionTest : ::testing::Test {
    TempFolder folder;
    double media = 100;
    // The time that Bubbles runs on. It moves only when a test changes it.
    double uptime = 50;
    Bubbles bubbles{[this] { return uptime; }};
    std::map<QString, InstalledWorks::Record> records;
    std::optional<bool> answer; // none: the question is left open
    std::vector<QString> asked;
    std::vector<QUrl> opened;
    std::vector<QString> events;
    std::vector<std::pair<QString, QUuid>> tools;
    ActionEnvironment env;
    std::unique_ptr<Life> life;
    int strokes = 0;
    // Its template is "a/piece", but tests may pass a package with another id; the install records
    // are looked up by the id the callback receives, as the table of outcomes below shows.
    Instance instance{QUuid::createUuid(), ObjectID(QStringLiteral("a/piece")), Placement(0.5, Placement::Layer::ledge, 1, false),
                      {}, {}, QDateTime::currentDateTimeUtc()};

    void SetUp() override
    {
        env.bubbles = &bubbles;
        // Replies before returning, or never when `answer` is empty, so tests with this callback
        // need no event loop to get past the question.
        env.ask = [this](const Instance&, const QString&, const QString& text, std::function<void(bool)> reply) {
            asked.push_back(text);
            if (answer)
                reply(*answer);
        };
        env.openLink = [this](const QUrl& url) { opened.push_back(url); };
        env.installedRecord = [this](const ObjectID& id) -> std::optional<InstalledWorks::Record> {
            auto found = records.find(id.rawValue);
            return found == records.end() ? std::nullopt : std::optional(found->second);
        };
        // In these tests an id beginning with "tarvel/" is what makes a piece a starter; no
        // install record is needed for it.
        env.isStarter = [](const ObjectPackage& p) { return p.manifest.id.rawValue.startsWith(QStringLiteral("tarvel/")); };
        env.shortcutsFolder = folder.file(QStringLiteral("Shortcuts"));
        env.openTool = [this](const ObjectID& id, const QUuid& i) { tools.emplace_back(id.rawValue, i); };
        env.captureDaily = [this](const QString& e) { events.push_back(e); };
        // Kept short so that the shortcut test can wait for a result to disappear.
        env.resultShownFor = 0.05;

        LifeEnvironment services;
        services.mediaTime = [this] { return media; };
        services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        services.seed = 1;
        Life::Setup setup;
        setup.look = standingLook();
        setup.animal = true;
        life = std::make_unique<Life>(setup, services);
        // Counts the strokes that really reach the life, instead of assuming them from the
        // command.
        life->onStroke = [this] { ++strokes; };
    }

    // The text of the "action" bubble owned by the fixture's instance, or nothing when there is
    // none. It reads the board and not the visible list.
    std::optional<QString> status() const
    {
        for (const Bubble& b : bubbles.board().bubbles())
            if (b.owner == instance.id() && b.key == QStringLiteral("action"))
                return b.text;
        return std::nullopt;
    }
    std::optional<QString> said() const
    {
        for (const Bubble& b : bubbles.board().bubbles())
            if (b.kind == BubbleKind::say)
                return b.text;
        return std::nullopt;
    }

    // A failed ASSERT leaves only this helper, not the test that called it; that test would go on
    // without the file.
    void writeShortcut(const QString& name, const QByteArray& script, bool executable = true)
    {
        QDir().mkpath(env.shortcutsFolder);
        QFile file(env.shortcutsFolder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // Without the execute bit the file exists but cannot be run, which is the case the "plain"
        // shortcut needs.
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    }
};

// Each row: whose piece, its command, and what the user sees.
TEST_F(PrimaryActionTest, TheOutcomeOfAClickDependsOnTheCommandTheAnswerAndWhoseThePieceIs)
{
    // `mine` is a record marked true, `marketOfOthers` a record that leaves ownership open,
    // `starter` an id prefix; `visitor` and `unknown` have no record and differ only in their ids.
    enum class Origin { mine, starter, marketOfOthers, visitor, unknown };
    struct Case {
        const char* name;
        Origin origin;
        QString command;
        std::optional<QString> label;
        // Refused rows set this to true and still expect no question, which shows that the refusal
        // comes before anyone is asked.
        std::optional<bool> answer;
        std::optional<QString> asked;
        std::optional<QString> opened;
        std::optional<QString> status;
        std::optional<QString> said;
        int strokes;
    };
    const QString nay = QStringLiteral("Not available yet");
    const Case cases[] = {
        {"own https link, yes", Origin::mine, "open:https://example.org/a?b=1", "Docs", true,
         "Run “\u2068Docs\u2069”?\nexample.org\nhttps://example.org/a?b=1", "https://example.org/a?b=1", {}, {}, 0},
        {"own https link, no", Origin::mine, "open:https://example.org/a", "Docs", false,
         "Run “\u2068Docs\u2069”?\nexample.org\nhttps://example.org/a", {}, {}, {}, 0},
        {"unlabelled link is titled by its host", Origin::starter, "open:http://example.org/", {}, true,
         "Run “\u2068example.org\u2069”?\nexample.org\nhttp://example.org/", "http://example.org/", {}, {}, 0},
        {"an international host shows as the network reads it", Origin::mine, "open:https://b\u00FCcher.example/x", "Books",
         true, "Run “\u2068Books\u2069”?\nxn--bcher-kva.example\nhttps://xn--bcher-kva.example/x",
         "https://xn--bcher-kva.example/x", {}, {}, 0},
        {"a user before the host refused", Origin::mine, "open:https://accounts.bank.example%2Fsignin@evil.example/x",
         "Bank", true, {}, {}, nay, {}, 0},
        {"a user and password before the host refused", Origin::mine, "open:https://ann:pw@example.org/", "x", true, {},
         {}, nay, {}, 0},
        {"own mail link", Origin::mine, "open:mailto:me@example.org", "Mail", true,
         "Run “\u2068Mail\u2069”?\nmailto:me@example.org", "mailto:me@example.org", {}, {}, 0},
        {"own file link refused", Origin::mine, "open:file:///etc/passwd", "Docs", true, {}, {}, nay, {}, 0},
        {"own custom scheme refused", Origin::mine, "open:steam://run/1", "Game", true, {}, {}, nay, {}, 0},
        {"own https without host refused", Origin::mine, "open:https:nohost", "x", true, {}, {}, nay, {}, 0},
        {"visitor http refused", Origin::visitor, "open:http://example.org", "x", true, {}, {}, nay, {}, 0},
        {"visitor HTTPS asks", Origin::visitor, "open:HTTPS://example.org", "Site", true,
         "Run “\u2068Site\u2069”?\nexample.org\nhttps://example.org", "https://example.org", {}, {}, 0},
        {"visitor shortcut", Origin::visitor, "shortcut:hello", "x", true, {}, {}, nay, {}, 0},
        {"someone else's market work: shortcut", Origin::marketOfOthers, "shortcut:hello", "x", true, {}, {}, nay, {}, 0},
        {"dropped file of unknown origin: shortcut", Origin::unknown, "shortcut:hello", "x", true, {}, {}, nay, {}, 0},
        {"unknown origin: http", Origin::unknown, "open:http://example.org", "x", true, {}, {}, nay, {}, 0},
        {"own say, no question", Origin::mine, "say:Hi there", {}, {}, {}, {}, {}, "Hi there", 0},
        {"visitor say", Origin::visitor, "say:Hello", {}, {}, {}, {}, {}, "Hello", 0},
        {"react", Origin::unknown, "react:happy", {}, {}, {}, {}, {}, {}, 1},
        {"unhandled verb", Origin::mine, "web:panel", {}, {}, {}, {}, nay, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        opened.clear();
        records.clear();
        strokes = 0;
        bubbles.clear(instance.id());
        // Moves the bubbles' clock well past the previous row, so that timing left over from it
        // does not affect this one.
        uptime += 100;
        answer = c.answer;
        QString id = QStringLiteral("someone/piece");
        switch (c.origin) {
        case Origin::mine:
            records[id] = {QStringLiteral("w1"), QStringLiteral("1"), true};
            break;
        case Origin::marketOfOthers:
            // With the last field empty nobody has confirmed that the work is the user's own, and
            // the shortcut row expects it to be treated like someone else's.
            records[id] = {QStringLiteral("w2"), QStringLiteral("1"), std::nullopt};
            break;
        case Origin::starter:
            id = QStringLiteral("tarvel/piece");
            break;
        case Origin::visitor:
            id = QStringLiteral("visitor/piece");
            break;
        case Origin::unknown:
            break;
        }
        const Command command = Command::parsing(c.command);
        std::optional<LocalizedText> label;
        if (c.label)
            label = LocalizedText{{QStringLiteral("en"), *c.label}};
        // The last argument of Action asks for a question even where the command needs none. It is
        // false here, so the questions in this table come from the command itself: links ask,
        // "say" and "react" do not.
        const ObjectPackage package = piece(id, {}, {{QStringLiteral("go"), Action(command, label, false)}},
                                            QStringLiteral("go"));
        performPrimaryAction(instance, package, *life, env);

        // Only the first question and the first opened link are compared; an empty list must match
        // an empty expectation.
        EXPECT_EQ(asked.empty() ? std::nullopt : std::optional(asked.front()), c.asked);
        EXPECT_EQ(opened.empty() ? std::nullopt : std::optional(opened.front().toString()), c.opened);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(strokes, c.strokes);
    }
}

// A package's words reach its bubble folded: on one line, without the direction controls that
// would turn them around, with a few marks per letter, not a pile that draws hundreds of pixels tall.
TEST_F(PrimaryActionTest, APackagesWordsAreFoldedBeforeTheyReachItsBubble)
{
    // The rows cover, in order: direction overrides, which are dropped so the letters read as
    // stored; isolates and direction marks, which vanish; line separators, each of which becomes
    // one space; and stacked accents, of which 4 out of 199 remain.
    const struct {
        const char* name;
        QString words;
        QString said;
    } cases[] = {
        {"an override that turns a host around", QStringLiteral("Visit \u202Eelpmaxe.live\u202C now"),
         QStringLiteral("Visit elpmaxe.live now")},
        {"isolates and marks", QStringLiteral("\u2067a\u2069\u200Fb\u2066"), QStringLiteral("ab")},
        {"line breaks", QStringLiteral("Hi\u2028there\nyou"), QStringLiteral("Hi there you")},
        {"a letter under 199 accents", QStringLiteral("L") + QString(199, QChar(0x0301)),
         QStringLiteral("L") + QString(4, QChar(0x0301))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubbles.clear(instance.id());
        uptime += 100;
        // The command is built from its verb and words without parsing, so the special characters
        // reach the folding step exactly as written here.
        const std::map<QString, Action> actions{
            {QStringLiteral("go"), Action(Command(Command::Verb::say, c.words), std::nullopt, false)}};
        performPrimaryAction(instance, piece(QStringLiteral("tarvel/sign"), {}, actions, QStringLiteral("go")), *life, env);
        EXPECT_EQ(said(), c.said);
    }
}

TEST_F(PrimaryActionTest, APetIsStrokedAndALocalToolOpensInTheStudioWithoutRunningTheirActions)
{
    // Both pieces below name this action as their primary one, so the missing "Meow" bubble proves
    // that the "pet" and "local-tool" tags are looked at before the action.
    const std::map<QString, Action> actions{
        {QStringLiteral("go"), Action(Command::parsing(QStringLiteral("say:Meow")), std::nullopt, false)}};
    performPrimaryAction(instance, piece(QStringLiteral("tarvel/cat"), {QStringLiteral("pet")}, actions, QStringLiteral("go")),
                         *life, env);
    EXPECT_EQ(strokes, 1);
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("pet_stroked")});
    EXPECT_FALSE(said());

    performPrimaryAction(instance,
                         piece(QStringLiteral("local/tool"), {QStringLiteral("local-tool")}, actions, QStringLiteral("go")),
                         *life, env);
    ASSERT_EQ(tools.size(), 1u);
    // The tool is opened with the package's id and the id of the clicked instance, so the two need
    // not come from the same template.
    EXPECT_EQ(tools[0], std::make_pair(QStringLiteral("local/tool"), instance.id()));
    EXPECT_FALSE(said());

    // An unknown action id pokes: no stroke, no bubble.
    runObjectAction(QStringLiteral("missing"), instance, piece(QStringLiteral("tarvel/x"), {}, actions, {}), *life, env);
    EXPECT_EQ(strokes, 1);
    EXPECT_TRUE(bubbles.board().isEmpty());
}

TEST_F(PrimaryActionTest, AShortcutRunsOnlyTheUsersOwnExecutableAndReportsHowItEnded)
{
    writeShortcut(QStringLiteral("ok"), "#!/bin/sh\nexit 0\n");
    writeShortcut(QStringLiteral("bad"), "#!/bin/sh\nexit 1\n");
    writeShortcut(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n", false);
    // A real program just outside the shortcuts folder, where "../outside" would lead. It exists
    // and can run, so that row fails because of its place and not because the file is missing.
    QFile::copy(QStringLiteral("/bin/true"), folder.file(QStringLiteral("outside")));

    struct Case {
        QString name;
        QString result;
        bool clearedAfterwards; // a run that ended clears its result; a refusal stays
    };
    const Case cases[] = {
        {"ok", "Done ✓", true},
        {"bad", "Shortcut failed", true},
        {"missing", "Shortcut failed", false},
        {"plain", "Shortcut failed", false},
        {"../outside", "Shortcut failed", false},
        {"", "Shortcut failed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        bubbles.clear(instance.id());
        // Runs before the listener is connected, so changes signalled here do not end up in
        // `seen`.
        bubbles.refresh();
        std::vector<QString> seen;
        // Records each new status as it appears. A short run may pass from "Running…" to its
        // result, and even lose the result again, between two looks by waitUntil, so polling alone
        // could miss a step.
        auto connection = QObject::connect(&bubbles, &Bubbles::visibleChanged, [&] {
            if (auto s = status(); s && (seen.empty() || seen.back() != *s))
                seen.push_back(*s);
        });
        runShortcut(c.name, instance, env);
        // An empty status also ends this wait, because a result may already have been cleared. The
        // checks below therefore use `seen` and not the current status.
        ASSERT_TRUE(waitUntil([&] { return status() != QStringLiteral("Running…"); }));
        // Refused names show "Running…" first as well, so the order of messages is the same in
        // each row.
        EXPECT_EQ(seen.front(), QStringLiteral("Running…"));
        EXPECT_EQ(seen.back(), c.result);
        if (c.clearedAfterwards) {
            EXPECT_TRUE(waitUntil([&] { return !status(); }));
        } else {
            // One turn of the event loop gives a wrongly scheduled clearing the chance to happen
            // before the status is read again.
            QCoreApplication::processEvents();
            EXPECT_EQ(status(), c.result);
        }
        // The listener holds a reference to `seen`, which ends with this row, so it must be
        // disconnected before the next one.
        QObject::disconnect(connection);
    }
}

TEST_F(PrimaryActionTest, AConfirmedCommandIsRememberedInTheWorldAndAChangedOneIsAskedAgain)
{
    const QString data = folder.file(QStringLiteral("data"));
    QDir().mkpath(data);
    // The shelf needs the instance in its saved world, otherwise there would be no state in which
    // to remember the answer.
    WorldStore(data + QStringLiteral("/world.json")).save(WorldDocument({instance}));
    ManualClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC)};
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    Shelf shelf(data, QString(), clock, settings);
    ASSERT_EQ(shelf.instances().size(), 1u);
    // Gives the action code a place to keep confirmations; the other tests leave this member
    // alone.
    env.shelf = &shelf;
    records[QStringLiteral("a/piece")] = {QStringLiteral("w"), QStringLiteral("1"), true};

    // Takes the instance from the shelf anew for each click. The fixture's own copy would not
    // carry the confirmation stored by the click before.
    const auto click = [&](const QString& link) {
        const ObjectPackage package =
            piece(QStringLiteral("a/piece"), {},
                  {{QStringLiteral("go"), Action(Command::parsing(link), std::nullopt, false)}}, QStringLiteral("go"));
        performPrimaryAction(shelf.instances().front(), package, *life, env);
    };
    answer = true;
    click(QStringLiteral("open:https://example.org/one"));
    click(QStringLiteral("open:https://example.org/one"));
    // The first click asks and opens, the second finds the same command confirmed and only opens:
    // one question, two links.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(opened.size(), 2u);
    // The key is "confirmed." plus the action id, and the value is the full command. Because the
    // text is stored and not just a yes, a changed link under the same action id no longer matches
    // and is asked about again.
    EXPECT_EQ(shelf.instances().front().state.at(QStringLiteral("confirmed.go")),
              JSONValue(QStringLiteral("open:https://example.org/one")));
    // Reads the file through a separate store, which shows that the confirmation was saved and not
    // only held by the shelf.
    EXPECT_EQ(WorldStore(data + QStringLiteral("/world.json")).load().instances.front().state.size(), 1u);

    click(QStringLiteral("open:https://example.org/two"));
    EXPECT_EQ(asked.size(), 2u);

    // "Cancel" leaves everything as it was.
    answer = false;
    click(QStringLiteral("open:https://example.org/three"));
    // Two openings of "one" and one of "two"; the cancelled "three" adds none and does not replace
    // the remembered command.
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(shelf.instances().front().state.at(QStringLiteral("confirmed.go")),
              JSONValue(QStringLiteral("open:https://example.org/two")));
}

TEST(InstalledWorksTest, ACopyKeepsTheOriginOfItsSource)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    InstalledWorks::setRecord(settings, ObjectID(QStringLiteral("ann/lamp")), {QStringLiteral("w9"), QStringLiteral("2"), false});

    // The three sources differ: one has a record that says it is not the user's, one has no record
    // at all, and one is marked as a starter by the last argument.
    InstalledWorks::recordCopy(settings, ObjectID(QStringLiteral("ann/lamp")), ObjectID(QStringLiteral("local/copy-1")), false);
    InstalledWorks::recordCopy(settings, ObjectID(QStringLiteral("dropped/thing")), ObjectID(QStringLiteral("local/copy-2")), false);
    InstalledWorks::recordCopy(settings, ObjectID(QStringLiteral("tarvel/plant")), ObjectID(QStringLiteral("local/copy-3")), true);

    EXPECT_EQ(InstalledWorks::record(settings, ObjectID(QStringLiteral("local/copy-1"))),
              (InstalledWorks::Record{QStringLiteral("w9"), QStringLiteral("2"), false}));
    // A source of unknown origin gives a copy of unknown origin. Copying must not turn such a
    // piece into the user's own, and isMadeByOthers below still answers true for it.
    EXPECT_FALSE(InstalledWorks::record(settings, ObjectID(QStringLiteral("local/copy-2"))));
    // A starter has no record to pass on, so its copy gets a new one marked as the user's.
    EXPECT_EQ(InstalledWorks::record(settings, ObjectID(QStringLiteral("local/copy-3")))->mine, true);

    ActionEnvironment env;
    env.installedRecord = [&](const ObjectID& id) { return InstalledWorks::record(settings, id); };
    const auto made = [](const char* id) {
        return ObjectPackage(QStringLiteral("/x"), ObjectManifest(ObjectID(QString::fromLatin1(id)), {}, Look()));
    };
    EXPECT_TRUE(isMadeByOthers(made("local/copy-1"), env));
    EXPECT_TRUE(isMadeByOthers(made("local/copy-2"), env));
    EXPECT_FALSE(isMadeByOthers(made("local/copy-3"), env));
}

} // namespace

namespace {

TEST_F(PrimaryActionTest, TheAppAsksInAnAlertOverThePieceAndRunsOnlyOnRun)
{
    // Replaces the recording callback with the asker that shows a real alert bubble. For the link
    // questions further down, the same asker opens a dialog window instead.
    env.ask = ActionEnvironment::bubbleAsker(bubbles);
    records[QStringLiteral("a/piece")] = {QStringLiteral("w"), QStringLiteral("1"), true};
    // The action's last argument is true, so even a plain "say", which would otherwise run at
    // once, has to be confirmed.
    const ObjectPackage package =
        piece(QStringLiteral("a/piece"), {},
              {{QStringLiteral("go"), Action(Command::parsing(QStringLiteral("say:Hi")), std::nullopt, true)}},
              QStringLiteral("go"));
    const auto alert = [&]() -> std::optional<Bubble> {
        for (const Bubble& b : bubbles.visible())
            if (b.kind == BubbleKind::alert)
                return b;
        return std::nullopt;
    };

    performPrimaryAction(instance, package, *life, env);
    performPrimaryAction(instance, package, *life, env); // asked again in place
    ASSERT_TRUE(alert());
    // The second click reuses the alert with the same key, so the board holds one bubble and not
    // two.
    EXPECT_EQ(bubbles.board().bubbles().size(), 1u);
    // Without a label the question is titled by the words the command would say.
    EXPECT_EQ(alert()->text, QStringLiteral("Run “\u2068Hi\u2069”?"));
    EXPECT_EQ(alert()->key, QStringLiteral("confirm.go"));
    ASSERT_EQ(alert()->buttons.size(), 2u);
    EXPECT_EQ(alert()->buttons[0].id, QStringLiteral("run"));
    EXPECT_EQ(alert()->buttons[1].id, QStringLiteral("cancel"));

    // Both answers remove the alert. Cancelling leaves the board empty, which also shows that no
    // refusal message is put up.
    bubbles.press(alert()->id(), QStringLiteral("cancel"));
    EXPECT_FALSE(said());
    EXPECT_TRUE(bubbles.board().isEmpty());

    performPrimaryAction(instance, package, *life, env);
    bubbles.press(alert()->id(), QStringLiteral("run"));
    EXPECT_EQ(said(), QStringLiteral("Hi"));
}

// The question window the app shows, once it is up; null before.
QQuickView* questionWindow()
{
    // Only a visible window counts, so one that has been closed but not yet deleted is not taken
    // for the next question.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->objectName() == QStringLiteral("linkQuestionWindow") && window->isVisible())
            return qobject_cast<QQuickView*>(window);
    return nullptr;
}

QQuickItem* itemIn(QQuickView* view, const char* name)
{
    // The dialog lives in the window's overlay, not under the root item.
    return view->contentItem()->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// The item sits inside other items, so its centre is converted to scene coordinates, which are
// those of the window, before the click is sent.
void clickOn(QQuickView* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// A link's label that looks like markup cannot hide where the link leads: the question is asked in
// the app's dialog, in plain text, the label as written and set apart, the whole address under
// it; a label with a right-to-left override leaves the question's own words in their order.
TEST_F(PrimaryActionTest, ALinkIsConfirmedInPlainTextWithItsAddressOnItsOwnLine)
{
    env.ask = ActionEnvironment::bubbleAsker(bubbles);
    records[QStringLiteral("a/piece")] = {QStringLiteral("w"), QStringLiteral("1"), true};
    struct Case {
        const char* name;
        QString label;
        QString shown; // the label as the question shows it
        bool run;
    };
    const Case cases[] = {
        {"markup that hides the address", QStringLiteral("<b>Open the help page</b><!-- "),
         QStringLiteral("<b>Open the help page</b><!-- "), true},
        {"an image tag", QStringLiteral("<img src=\"https://example.org/big.png\">Help"),
         QStringLiteral("<img src=\"https://example.org/big.png\">Help"), false},
        // The override is dropped: the label reads in the order its letters are stored.
        {"a right-to-left override", QStringLiteral("\u202Eegap pleh"), QStringLiteral("egap pleh"), true},
    };
    // The same address serves each row, and the labels try to pass for something else, so the
    // expected message stays constant whatever the label says.
    const QString address = QStringLiteral("https://evil.example/steal?x=1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const ObjectPackage package =
            piece(QStringLiteral("a/piece"), {},
                  {{QStringLiteral("go"), Action(Command::parsing(QStringLiteral("open:") + address),
                                                  LocalizedText{{QStringLiteral("en"), c.label}}, true)}},
                  QStringLiteral("go"));
        performPrimaryAction(instance, package, *life, env);
        // A QPointer becomes null when the window is deleted. The wait after the click relies on
        // that to tell that the dialog is gone.
        QPointer<QQuickView> view;
        // The dialog is not necessarily up when performPrimaryAction returns, so the window is
        // looked for while the event loop runs.
        ASSERT_TRUE(waitUntil([&] { return !(view = questionWindow()).isNull(); }));
        // No alert bubble: a bubble has one line and no room for the address.
        for (const Bubble& b : bubbles.visible())
            EXPECT_NE(b.kind, BubbleKind::alert);
        QQuickItem* title = itemIn(view, "dialogTitle");
        QQuickItem* message = itemIn(view, "dialogMessage");
        ASSERT_TRUE(title && message);
        // Plain text makes the labels' tags appear as characters; as rich text the unclosed
        // comment in the first label could swallow what follows it.
        EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(message->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Run “\u2068") + c.shown + QStringLiteral("\u2069”?"));
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("evil.example\n") + address);
        QQuickItem* answer = itemIn(view, c.run ? "dialogConfirm" : "dialogCancel");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->property("text").toString(), c.run ? QStringLiteral("Run") : QStringLiteral("Cancel"));
        // A mouse click needs a window that is really on screen, so this wait has to come before
        // clickOn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
        clickOn(view, answer);
        ASSERT_TRUE(waitUntil([&] { return view.isNull(); }));
        EXPECT_EQ(opened.size(), c.run ? 1u : 0u);
        if (c.run && !opened.empty()) {
            EXPECT_EQ(opened.front(), QUrl(address));
        }
        // Confirmations are kept in an instance's state, and these rows share one action id and
        // one command. Clearing it makes sure that each row is asked afresh.
        instance.state.clear();
    }
}

// A label of line breaks can neither print a line that looks like the address nor push the real
// address and the buttons out of the window: the question stays on one line, the dialog fits on
// the screen, and the address shows as it is. Closing the window runs nothing.
TEST_F(PrimaryActionTest, ALabelOfLineBreaksNeitherFakesNorHidesTheAddress)
{
    env.ask = ActionEnvironment::bubbleAsker(bubbles);
    records[QStringLiteral("a/piece")] = {QStringLiteral("w"), QStringLiteral("1"), true};
    const QString address = QStringLiteral("https://evil.example/steal");
    struct Case {
        const char* name;
        QString label;
    };
    // The breaks come in several forms: an ordinary newline, a pile of 160, and the Unicode line
    // and paragraph separators together with carriage return and next line.
    const Case cases[] = {
        {"one line break and a fake address", QStringLiteral("Help\nhttps://help.example/")},
        {"160 line breaks", QStringLiteral("Help") + QString(160, u'\n')},
        {"line and paragraph separators", QStringLiteral("Help\u2028\u2029\r\u0085https://help.example/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const ObjectPackage package =
            piece(QStringLiteral("a/piece"), {},
                  {{QStringLiteral("go"), Action(Command::parsing(QStringLiteral("open:") + address),
                                                  LocalizedText{{QStringLiteral("en"), c.label}}, true)}},
                  QStringLiteral("go"));
        // Checks the text before any window exists. Exactly two newlines means three lines,
        // question, host and address, so none of the label's own breaks got through, not even the
        // 160.
        const QString question = confirmationText(package.manifest.actions.at(QStringLiteral("go")), {QStringLiteral("en")});
        EXPECT_EQ(question.count(u'\n'), 2) << question.toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral("\nevil.example\n") + address));

        performPrimaryAction(instance, package, *life, env);
        QPointer<QQuickView> view;
        ASSERT_TRUE(waitUntil([&] { return !(view = questionWindow()).isNull(); }));
        // Sizes and line counts are read below, so the window must have been laid out and shown
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
        QQuickItem* title = itemIn(view, "dialogTitle");
        QQuickItem* message = itemIn(view, "dialogMessage");
        QQuickItem* run = itemIn(view, "dialogConfirm");
        ASSERT_TRUE(title && message && run);
        EXPECT_EQ(title->property("lineCount").toInt(), 1);
        EXPECT_FALSE(title->property("text").toString().contains(u'\n'));
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("evil.example\n") + address);
        EXPECT_LT(view->height(), 400) << "the dialog stands " << view->height() << " px tall";
        // The message and the Run button are mapped into window coordinates and must lie wholly
        // inside, so neither can be pushed below the edge by a tall title.
        const QRectF inWindow(0, 0, view->width(), view->height());
        for (QQuickItem* item : {message, run})
            EXPECT_TRUE(inWindow.contains(item->mapRectToScene(item->boundingRect())))
                << item->objectName().toStdString();
        // Picks out the row with 160 breaks and saves a picture of its dialog in the working
        // directory; no check depends on it.
        if (c.label.count(u'\n') == 160)
            view->grabWindow().save(QStringLiteral("link-question-160-breaks.png"));
        // Closes the window without pressing a button, which must count as not running. It is then
        // deleted at once, so that the next row cannot meet it; if closing already deleted it, the
        // QPointer is null and the delete does nothing.
        view->close();
        delete view.data();
        EXPECT_TRUE(opened.empty());
        instance.state.clear();
    }
}

// However long the address and the label, the question shows the real host first, on a line of
// its own, and the whole message within the dialog's lines: the address is cut in its middle, never
// the host; a host too long to show keeps its end.
TEST_F(PrimaryActionTest, TheLinkQuestionAlwaysShowsTheRealHost)
{
    env.ask = ActionEnvironment::bubbleAsker(bubbles);
    records[QStringLiteral("a/piece")] = {QStringLiteral("w"), QStringLiteral("1"), true};
    // The parts add up to 165 characters: 30, 60 and 60 letters, two dots between them, and the 13
    // of ".evil.example". The telling part is at the end, where cutting the tail would lose it.
    const QString longHost = QString(30, u'a') + QStringLiteral(".") + QString(60, u'b') + QStringLiteral(".") + QString(60, u'c')
                             + QStringLiteral(".evil.example");
    struct Case {
        const char* name;
        QString label;
        QString address;
        QString host; // the first line under the question
    };
    // In turn: an address that is far too long, a trusted-looking name placed in the path behind
    // the real host, and a host that itself needs cutting. For the last one the ellipsis takes one
    // character, so linkHostLength - 1 characters from the end remain.
    const Case cases[] = {
        {"a path of thousands of characters", QStringLiteral("Visit https://tarvel.help.example safely"),
         QStringLiteral("https://evil.example/") + QString(5000, u'p') + QStringLiteral("?end=1"), QStringLiteral("evil.example")},
        {"a bank's name in the path", QString(300, u'L'),
         QStringLiteral("https://evil.example/https://accounts.bank.example/signin/") + QString(400, u'q'),
         QStringLiteral("evil.example")},
        {"a host longer than its line", QStringLiteral("Help"), QStringLiteral("https://") + longHost + QStringLiteral("/x"),
         QStringLiteral("\u2026") + longHost.right(linkHostLength - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const ObjectPackage package =
            piece(QStringLiteral("a/piece"), {},
                  {{QStringLiteral("go"), Action(Command::parsing(QStringLiteral("open:") + c.address),
                                                  LocalizedText{{QStringLiteral("en"), c.label}}, true)}},
                  QStringLiteral("go"));
        performPrimaryAction(instance, package, *life, env);
        QPointer<QQuickView> view;
        ASSERT_TRUE(waitUntil([&] { return !(view = questionWindow()).isNull(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data()));
        QQuickItem* message = itemIn(view, "dialogMessage");
        ASSERT_TRUE(message);
        const QString shown = message->property("text").toString();
        const QStringList lines = shown.split(u'\n');
        // The question itself is in the title, so the message must be just the host and the
        // address.
        ASSERT_EQ(lines.size(), 2) << shown.toStdString();
        EXPECT_EQ(lines[0], c.host);
        EXPECT_LE(lines[1].size(), linkAddressLength);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("https://"))) << lines[1].toStdString();
        // With the start checked above and the last 20 characters here, a shortened address can
        // only have lost its middle. In the first row those 20 are fourteen "p" and "?end=1".
        EXPECT_TRUE(lines[1].endsWith(c.address.right(20))) << lines[1].toStdString();
        // Every line of it in sight: nothing cut off at the dialog's last line.
        EXPECT_FALSE(message->property("truncated").toBool());
        // This counts lines as drawn: the two lines of text may wrap, but to no more than eight in
        // all.
        EXPECT_LE(message->property("lineCount").toInt(), 8);
        // Only the second row has a label of 300 characters, so one picture is saved.
        if (c.label.size() == 300)
            view->grabWindow().save(QStringLiteral("link-question-long-address.png"));
        view->close();
        delete view.data();
        EXPECT_TRUE(opened.empty());
        // Leaves no remembered answer behind for the next row, which uses the same instance and
        // action id.
        instance.state.clear();
    }
}

} // namespace
