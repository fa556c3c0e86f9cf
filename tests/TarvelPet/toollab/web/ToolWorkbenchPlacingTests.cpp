// The workbench's messages about the ledge against a shelf on a temporary data folder: placing a
// tool once, removing a placement by its exact text, showing the ledge, publishing and the source
// folder. (Here, beside the web views, because a bridge readies the web engine.)

#include "../PlacedToolPackage.h"
#include "TempFolder.h"
#include "WebEngineTestSetup.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolPlacedActions.h"
#include "toollab/ToolWebBridge.h"
#include "world/Shelf.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using TarvelKit::ObjectPackage;

namespace {

// The workbench's messages about the ledge, on a shelf of a temporary data folder where the
// tool "clock" may be installed; every hook notes what it was asked.
struct PlacingFixture {
    // Declared first because the settings and the data path are built from it. The shelf uses all
    // of these and comes after them, so it is destroyed before them.
    TempFolder folder;
    ManualClock clock;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    QString data = folder.file(QStringLiteral("data"));
    std::unique_ptr<Shelf> shelf;
    ToolWebBridge bridge;
    ToolPlacedActions actions;
    // What the hooks were asked, as text in the order of the calls, so that one comparison checks
    // both the actions and their sequence.
    QStringList calls;
    // The JSON objects taken from the scripts that were to be run in the workbench page.
    std::vector<QJsonObject> reports;
    // The callback handed to the last transfer. It is kept and not called, so a test can look at
    // the state in between and then finish the transfer itself.
    std::function<void()> transferDone;

    explicit PlacingFixture(bool installed)
    {
        QDir().mkpath(data + QStringLiteral("/Objects"));
        // The package is on disk before the shelf is made over the folder, so the shelf starts out
        // with the tool there. Without it the Objects folder is empty.
        if (installed)
            writePlacedTool(data + QStringLiteral("/Objects"), QStringLiteral("local/clock"), QRectF(0, 0, 1, 1), false);
        shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
        actions.shelf = shelf.get();
        actions.reloadProject = [this](const QString& id) { calls << QStringLiteral("reload ") + id; };
        actions.transferPreview = [this](const QString& id, const QUuid& instance, std::function<void()> done) {
            calls << QStringLiteral("transfer %1 %2").arg(id, ToolLab::instanceText(instance));
            transferDone = std::move(done);
        };
        actions.minimiseWindow = [this](ToolWebBridge&) {
            calls << QStringLiteral("minimise");
            return true;
        };
        actions.publish = [this](const ObjectPackage& package) { calls << QStringLiteral("publish ") + package.manifest.id.rawValue; };
        actions.openFolder = [this](const QString& folder) { calls << QStringLiteral("open ") + folder; };
        actions.answer = [this](ToolWebBridge&, const QString& script) {
            // A script reads window.toolPlacementUpdated?.({...}). Taking off this head and the
            // one closing bracket leaves the JSON. Anything after that bracket would break the
            // parsing and give an empty object.
            const QString head = QStringLiteral("window.toolPlacementUpdated?.(");
            ASSERT_TRUE(script.startsWith(head));
            reports.push_back(QJsonDocument::fromJson(script.mid(head.size()).chopped(1).toUtf8()).object());
        };
    }
    // Performs one message for "clock" as the workbench would send it. The result has to be true
    // even when there turns out to be nothing to do, as for a tool without its package, so it does
    // not tell whether anything changed.
    void send(ToolMessage::Kind kind, const QString& instanceText = QString())
    {
        ToolMessage message;
        message.kind = kind;
        message.id = QStringLiteral("clock");
        message.instanceText = instanceText;
        EXPECT_TRUE(actions.perform(message, bridge));
    }
    // The placed instances as text, in the shelf's own order. Tests use the positions in this list
    // as "the first" and "the second".
    std::vector<QString> placed() const
    {
        std::vector<QString> texts;
        for (const auto& instance : shelf->instancesOf(TarvelKit::ObjectID(QStringLiteral("local/clock"))))
            texts.push_back(ToolLab::instanceText(instance.id()));
        return texts;
    }
};

TEST(ToolPlacedActions, PlaceReloadsThenPlacesOnceAndReportsTheNewInstanceAfterThePreviewsState)
{
    PlacingFixture f(true);
    f.send(ToolMessage::Kind::Place);
    ASSERT_EQ(f.placed().size(), 1u);
    const QString made = f.placed()[0];
    // The project is reloaded before the tool is placed, and the transfer is asked for with the id
    // of the new instance, so the placement exists before the preview's state moves to it.
    EXPECT_EQ(f.calls, (QStringList{"reload clock", "transfer clock " + made}));
    EXPECT_TRUE(f.reports.empty()) << "the report waits for the preview's state";
    ASSERT_TRUE(f.transferDone);
    f.transferDone();
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0][QStringLiteral("instance")].toString(), made);
    EXPECT_EQ(f.reports[0][QStringLiteral("count")].toInt(), 1);

    // Placed already: the report for the instance asked about, and no second copy.
    f.calls.clear();
    // "nope" names no placed instance, so the report falls back to the one that is there. The
    // project is still reloaded, but no state is transferred.
    f.send(ToolMessage::Kind::Place, QStringLiteral("nope"));
    EXPECT_EQ(f.placed().size(), 1u);
    EXPECT_EQ(f.calls, QStringList{"reload clock"});
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_EQ(f.reports[1][QStringLiteral("instance")].toString(), made);
}

TEST(ToolPlacedActions, WithoutItsPackageNothingIsPlacedPublishedOrOpened)
{
    PlacingFixture f(false);
    f.send(ToolMessage::Kind::Place);
    f.send(ToolMessage::Kind::Publish);
    f.send(ToolMessage::Kind::Source);
    f.send(ToolMessage::Kind::ShowPlacement);
    EXPECT_TRUE(f.placed().empty());
    EXPECT_TRUE(f.reports.empty()) << "not even a report";
    // One reload comes from Place and one from Publish, which both reload before they look for the
    // package. Source and ShowPlacement do not reload.
    EXPECT_EQ(f.calls, (QStringList{"reload clock", "reload clock"}));
}

TEST(ToolPlacedActions, RemovePlacementMatchesTheExactTextElseTakesTheFirst)
{
    struct Row {
        const char* what;
        int asked;        // index of the placed instance named, -1: a text naming none
        bool lowerCase;
        int removed;      // index of the instance removed
    };
    const Row rows[] = {
        {"the second, as the app wrote it", 1, false, 1},
        {"the second in lower case: the first", 1, true, 0},
        {"an unknown text: the first", -1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlacingFixture f(true);
        f.shelf->place(TarvelKit::ObjectID(QStringLiteral("local/clock")));
        f.shelf->place(TarvelKit::ObjectID(QStringLiteral("local/clock")));
        const std::vector<QString> before = f.placed();
        ASSERT_EQ(before.size(), 2u);
        // The text is taken from the list read before the removal. A negative index stands for an
        // id that was never placed.
        QString asked = row.asked < 0 ? QStringLiteral("11111111-1111-1111-1111-111111111111") : before[size_t(row.asked)];
        if (row.lowerCase)
            asked = asked.toLower();
        f.send(ToolMessage::Kind::RemovePlacement, asked);
        // With two placed, 1 - removed is the index of the one that stays: if the second (1) goes,
        // before[0] is left.
        EXPECT_EQ(f.placed(), std::vector<QString>{before[size_t(1 - row.removed)]});
        ASSERT_EQ(f.reports.size(), 1u);
        EXPECT_EQ(f.reports[0][QStringLiteral("count")].toInt(), 1);
    }
    // Nothing placed: nothing removed, the report says so.
    PlacingFixture f(true);
    // No instance is named and none is placed. A report is still sent, so the page learns that the
    // count is 0.
    f.send(ToolMessage::Kind::RemovePlacement);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0][QStringLiteral("count")].toInt(), 0);
}

TEST(ToolPlacedActions, ShowPublishAndSourceOfAnInstalledTool)
{
    PlacingFixture f(true);
    f.send(ToolMessage::Kind::ShowPlacement);
    EXPECT_TRUE(f.calls.isEmpty()) << "not placed: the window stays";
    f.shelf->place(TarvelKit::ObjectID(QStringLiteral("local/clock")));
    f.send(ToolMessage::Kind::ShowPlacement);
    f.send(ToolMessage::Kind::Publish);
    f.send(ToolMessage::Kind::Source);
    // The folder to open is "source" inside the installed package, so the expected path is built
    // from the root of the shelf's template.
    const QString folder = f.shelf->templateFor(TarvelKit::ObjectID(QStringLiteral("local/clock")))->root();
    // The earlier ShowPlacement left no entry, so "minimise" stands here once. Publishing reloads
    // first and then passes on the package's full id, "local/clock", not the short "clock" of the
    // message.
    EXPECT_EQ(f.calls, (QStringList{"minimise", "reload clock", "publish local/clock", "open " + folder + "/source"}));
}

// A placed tool takes the keyboard only right after a press on its own screen: a press the
// window delivered inside the view, taken once, and not one from long ago.
TEST(ToolPlacedActions, FocusOnlyRightAfterAPressOnTheToolsScreen)
{
    PlacingFixture f(true);
    const QUuid placed = f.shelf->place(TarvelKit::ObjectID(QStringLiteral("local/clock")));
    ASSERT_FALSE(placed.isNull());
    int given = 0;
    // This hook only counts, so each step below can tell whether the keyboard was given once more.
    f.actions.giveKeyboard = [&](ToolWebBridge&) { ++given; };
    ToolMessage focus;
    focus.kind = ToolMessage::Kind::Focus;
    focus.id = QStringLiteral("clock");
    focus.instance = placed;

    // The window is declared before the item, so the item is destroyed first and leaves its parent
    // by itself; the window never tries to delete an object that lives on the stack.
    QQuickWindow window;
    window.resize(200, 120);
    QQuickItem screen(window.contentItem());
    // The screen covers x 0 to 100 and y 0 to 60 of the 200 by 120 window. The press at (150, 90)
    // below is therefore outside it and the one at (40, 30) inside.
    screen.setSize(QSizeF(100, 60));
    f.bridge.setPressArea(&screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The message counts as handled although no keyboard is given: a refused focus is not an
    // error.
    EXPECT_TRUE(f.actions.perform(focus, f.bridge));
    EXPECT_EQ(given, 0) << "no press: the tool asked on its own";
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(150, 90));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 90));
    f.actions.perform(focus, f.bridge);
    EXPECT_EQ(given, 0) << "a press beside the screen";
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(40, 30));
    f.actions.perform(focus, f.bridge);
    EXPECT_EQ(given, 1) << "a press on the screen";
    // The focus before this one used up the press, so a tool cannot keep taking the keyboard on
    // the strength of a single click.
    f.actions.perform(focus, f.bridge);
    EXPECT_EQ(given, 1) << "one press, one focus";
    // A press is noted by hand with a time 5000 earlier on the clock of steadyNow(), which tests
    // the age limit without waiting for it.
    f.bridge.notePress(ToolWebBridge::steadyNow() - 5000);
    f.actions.perform(focus, f.bridge);
    EXPECT_EQ(given, 1) << "a press long ago";
    // Another placed tool's press does not count for this one.
    ToolWebBridge other;
    // The press is fresh but noted on another bridge. Each bridge keeps its own, so the focus
    // asked through f.bridge is still refused.
    other.notePress();
    f.actions.perform(focus, f.bridge);
    EXPECT_EQ(given, 1);
}

} // namespace
