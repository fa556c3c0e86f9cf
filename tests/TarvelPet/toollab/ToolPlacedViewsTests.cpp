// A placed local tool without a web engine: the addresses of its pages, what its view and its
// settings panel show for each state of the service, where its screen takes the pointer, when a
// page may open the file dialog, and the activity report's text. The views themselves (still
// picture, start of the service, the settings panel drawn light and dark) without any page.

#include "PlacedToolPackage.h"
#include "TempFolder.h"
#include "life/ObjectArt.h"
#include "life/ObjectPanel.h"
#include "toollab/ToolDesktopView.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolPlacedActions.h"
#include "toollab/ToolSettingsPanel.h"
#include "ui/DS.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include "Stills.h"

#include <gtest/gtest.h>

using TarvelKit::ObjectPackage;

namespace {

// The same UUID as the text below. The pages carry it in upper case without braces, so that
// spelling is what the address tests compare with.
const QUuid kPlacedInstance = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
const QString kPlacedText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// An endpoint, a token and a language stand for a running service. A default ToolPageService has
// no endpoint and stands for one that is not running.
ToolPageService runningService(const QString& endpoint = QStringLiteral("http://127.0.0.1:4711/"))
{
    return {QUrl(endpoint), QStringLiteral("tok"), QStringLiteral("de")};
}

// The query as (key, fully decoded value) pairs, in order.
std::vector<std::pair<QString, QString>> queryOf(const QUrl& url)
{
    std::vector<std::pair<QString, QString>> items;
    // Full decoding lets the tests compare plain values, and the vector keeps the order of the
    // items, which the page tests check as well.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.emplace_back(key, value);
    return items;
}

using QueryItems = std::vector<std::pair<QString, QString>>;

TEST(ToolPlacedPages, TheToolsPageAskedInItsOrder)
{
    TarvelKit::ObjectManifest manifest;
    manifest.version = QStringLiteral("0.1.12");
    // sentID is the project name expected in the address, without the local/ prefix. Null means no
    // page may be made.
    struct Row {
        const char* id;
        bool tagged;
        const char* sentID; // none: no page
    };
    // Only a tool of the tool lab names its project; the tag or the first six characters alone
    // name none (a tagged "evil0/tally" would open the user's own "tally").
    const Row rows[] = {{"local/clock", true, "clock"}, {"abcdefclock", true, nullptr}, {"evil0/tally", true, nullptr},
                        {"local/", true, nullptr},      {"loc", true, nullptr},         {"local/clock", false, nullptr}};
    // One manifest is reused, so id and tags are both set anew for each row; a tag left from the
    // row before would change the answer.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        manifest.id = TarvelKit::ObjectID(QString::fromLatin1(row.id));
        manifest.tags = row.tagged ? std::vector<QString>{QStringLiteral("local-tool")} : std::vector<QString>{};
        const QUrl page = ToolPlacedPages::desktopPage(runningService(), manifest, kPlacedInstance);
        // A refusal is an empty address, which has no query to compare, so the row ends here.
        if (!row.sentID) {
            EXPECT_TRUE(page.isEmpty()) << page.toString().toStdString();
            continue;
        }
        // The comparison covers order as well as content: an added, missing or moved item fails
        // it.
        EXPECT_EQ(queryOf(page), (QueryItems{{"token", "tok"},
                                             {"language", "de"},
                                             {"id", row.sentID},
                                             {"mode", "widget"},
                                             {"instance", kPlacedText},
                                             {"version", "0.1.12"}}));
        EXPECT_EQ(page.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("http://127.0.0.1:4711/")));
    }
}

TEST(ToolPlacedPages, TheSettingsPageEndsWithItsMode)
{
    // Takes the bare project name rather than a manifest, so there is no tag or prefix to check
    // here and no version in the query.
    const QUrl page = ToolPlacedPages::settingsPage(runningService(), QStringLiteral("clock"), kPlacedInstance);
    EXPECT_EQ(queryOf(page), (QueryItems{{"token", "tok"},
                                         {"language", "de"},
                                         {"id", "clock"},
                                         {"instance", kPlacedText},
                                         {"mode", "settings"}}));
}

TEST(ToolPlacedPages, TheEndpointsQueryIsReplacedItsPathKeptAndValuesCannotAddItems)
{
    // The endpoint brings a mode of its own, and the token tries to add a second one and to start
    // a fragment. Neither may reach the page as anything but the token's value.
    ToolPageService service = runningService(QStringLiteral("http://127.0.0.1:4711/tools/?mode=workbench&x=1"));
    service.token = QStringLiteral("a&mode=widget#b+c");
    const QUrl page = ToolPlacedPages::settingsPage(service, QStringLiteral("clock"), kPlacedInstance);
    EXPECT_EQ(page.path(), QStringLiteral("/tools/"));
    const auto items = queryOf(page);
    // Token, language, id, instance and mode. The endpoint's x is gone, and the ampersand in the
    // token has not split it in two.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], (std::pair<QString, QString>{"token", "a&mode=widget#b+c"}));
    // Asks for all values of mode, not just the first, so a second one anywhere in the query would
    // show.
    EXPECT_EQ(QUrlQuery(page).allQueryItemValues(QStringLiteral("mode")), QStringList{QStringLiteral("settings")});
    // The hash sign in the token has to be percent-encoded; left bare, it would cut off the rest
    // of the query as a fragment.
    EXPECT_TRUE(page.fragment().isEmpty());
    // Without an endpoint there is no page.
    EXPECT_TRUE(ToolPlacedPages::settingsPage(ToolPageService{}, QStringLiteral("clock"), kPlacedInstance).isEmpty());
}

TEST(ToolPlacedPages, WhatAPlacedToolShows)
{
    TempFolder folder;
    using Kind = ToolDesktopContent::Kind;
    // In fractions of the view, not pixels: it starts a tenth in from the left and a fifth down,
    // and covers half of each side.
    const QRectF screen(0.1, 0.2, 0.5, 0.5);
    // The first four fields after the name are the inputs; shown and clickable are what is
    // expected. The clickable part is compared only for rows that show a page.
    struct Row {
        const char* what;
        std::optional<QRectF> screen;
        bool moves;
        bool running;
        bool stillLoads;
        Kind shown;
        QRectF clickable;
    };
    // A page needs a running service and either a screen or motion. Failing that, the still is
    // shown if it loads, and nothing if it does not.
    const Row rows[] = {
        {"no screen, no motion, service running", std::nullopt, false, true, true, Kind::still, {}},
        {"motion, no screen: the page, taking no click", std::nullopt, true, true, true, Kind::page, QRectF()},
        {"a screen, service running", screen, false, true, true, Kind::page, screen},
        {"a screen, service not running yet", screen, false, false, true, Kind::still, {}},
        {"a screen, service not running, no picture", screen, false, false, false, Kind::nothing, {}},
        {"no screen, no motion, no picture", std::nullopt, false, true, false, Kind::nothing, {}},
    };
    // One package serves all the rows. Screen and picture state are handed to toolDesktopContent
    // as arguments, so the files need not change between rows.
    const ObjectPackage package = writePlacedTool(folder.path(), QStringLiteral("local/clock"), screen, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A copy, so the motion given to the second row does not carry over to the rows after it.
        ObjectPackage tool = package;
        if (row.moves)
            tool.manifest.look.motion = {TarvelKit::Motion::sway};
        const ToolPageService service = row.running ? runningService() : ToolPageService{};
        const ToolDesktopContent content = toolDesktopContent(tool, kPlacedInstance, service, row.screen, row.stillLoads);
        EXPECT_EQ(content.kind, row.shown);
        // Whatever can be seen asks for the service, a still of a tool without a screen included.
        // Only content that shows nothing leaves it alone.
        EXPECT_EQ(content.startsService(), row.shown != Kind::nothing);
        if (row.shown == Kind::page) {
            // In the motion row the screen is empty, so the page is drawn but takes no pointer.
            EXPECT_EQ(content.screen, row.clickable);
            EXPECT_EQ(QUrlQuery(content.page).queryItemValue(QStringLiteral("mode")), QStringLiteral("widget"));
        }
        if (row.shown == Kind::still) {
            EXPECT_EQ(content.still, package.root() + QStringLiteral("/look/still.png"));
        }
    }
    // A piece from elsewhere carrying the tag, with a screen and the service running, gets no page:
    // its name would open the user's own tool "tally" with that tool's data connections.
    const ObjectPackage tagged = writePlacedTool(folder.path(), QStringLiteral("evil0/tally"), screen, true);
    // Checked at both levels: the address is empty, and the content built on it falls back to the
    // still although a screen and a running service are there.
    EXPECT_TRUE(ToolPlacedPages::desktopPage(runningService(), tagged.manifest, kPlacedInstance).isEmpty());
    EXPECT_EQ(toolDesktopContent(tagged, kPlacedInstance, runningService(), screen, true).kind, Kind::still);
}

TEST(ToolPlacedPages, WhatTheSettingsPanelShows)
{
    using Kind = ToolSettingsContent::Kind;
    const QString stopped = QStringLiteral("Tool service stopped. Restart to continue.");
    // A running service outranks the problem text, so an old message does not hide a working page.
    // Without a service, the problem text alone decides between loading and a problem.
    const std::tuple<const char*, ToolPageService, QString, Kind> rows[] = {
        {"starting", ToolPageService{}, QString(), Kind::loading},
        {"failed", ToolPageService{}, stopped, Kind::problem},
        {"running", runningService(), QString(), Kind::page},
        {"running despite an old problem", runningService(), stopped, Kind::page},
    };
    for (const auto& [what, service, problem, kind] : rows) {
        const ToolSettingsContent content = toolSettingsContent(service, problem, QStringLiteral("clock"), kPlacedInstance);
        EXPECT_EQ(content.kind, kind) << what;
        // The text is carried only when it is the thing to show. In the last row it is passed in
        // and has to come out empty.
        EXPECT_EQ(content.problem, kind == Kind::problem ? problem : QString()) << what;
        EXPECT_EQ(content.page.isEmpty(), kind != Kind::page) << what;
    }
}

TEST(ToolScreenMask, TheScreenTakesThePointerHalfOpen)
{
    // In a view of 200 by 100 this screen covers x from 20 up to 120 and y from 20 up to 70. The
    // points below sit on and beside those edges; left and top belong to the screen, right and
    // bottom do not.
    const QRectF screen(0.1, 0.2, 0.5, 0.5);
    const QSizeF view(200, 100);
    const std::tuple<QPointF, bool, const char*> rows[] = {
        {{0, 0}, false, "top-left corner of the view"},
        {{100, 50}, true, "middle"},
        {{20, 20}, true, "left and top edges are inside"},
        {{120, 50}, false, "right edge is outside"},
        {{100, 70}, false, "bottom edge is outside"},
        {{119.9, 69.9}, true, "just inside the far corner"},
        {{19.9, 50}, false, "just left of the screen"},
    };
    for (const auto& [point, inside, what] : rows)
        EXPECT_EQ(ToolScreenMask::contains(screen, view, point), inside) << what;
    // A page drawn mirrored: its screen is found from the right.
    EXPECT_TRUE(ToolScreenMask::contains(screen, view, QPointF(170, 50), true)) << "page x 30";
    // Mirrored, a point at x is looked up at 200 minus x: 170 becomes 30, inside 20 to 120, while
    // 30 becomes 170 and is outside. Without mirroring, 30 is inside, as the next line shows.
    EXPECT_FALSE(ToolScreenMask::contains(screen, view, QPointF(30, 50), true)) << "page x 170";
    EXPECT_TRUE(ToolScreenMask::contains(screen, view, QPointF(30, 50), false));
    // An empty screen takes no point, not even its own corner.
    EXPECT_FALSE(ToolScreenMask::contains(QRectF(), view, QPointF(0, 0)));
    // The point lies exactly on the corner at 0.5 of 200 by 0.5 of 100. It is outside because a
    // half-open range of no width holds nothing.
    EXPECT_FALSE(ToolScreenMask::contains(QRectF(0.5, 0.5, 0, 0), view, QPointF(100, 50)));
    // A view without size divides by 1: the point is taken as it stands.
    EXPECT_TRUE(ToolScreenMask::contains(QRectF(0, 0, 1, 1), QSizeF(0, 0), QPointF(0.5, 0.5)));
    // With a divisor of 1 the point stays at x 1, which is the right edge and therefore outside.
    EXPECT_FALSE(ToolScreenMask::contains(QRectF(0, 0, 1, 1), QSizeF(0, 0), QPointF(1, 0.5)));
}

TEST(ToolWebActivity, TheReportIsTheVisibilityThenThePause)
{
    // The optional call in the script does nothing on a page that has not defined the function, so
    // the report can be sent without asking first. The strings are compared whole, so the order of
    // the keys counts too.
    EXPECT_EQ(ToolWebActivity::script(true, false), QStringLiteral("window.toolActivityChanged?.({visible:true,paused:false})"));
    EXPECT_EQ(ToolWebActivity::script(false, true), QStringLiteral("window.toolActivityChanged?.({visible:false,paused:true})"));
}

TEST(ToolWebActivity, AnItemIsSeenOnlyInAShownWindowAndVisibleWithItsAncestors)
{
    QQuickWindow window;
    window.resize(100, 100);
    // Both items hang below the window's content item and are deleted with it. The one named loose
    // has no parent and so no window.
    auto* outer = new QQuickItem(window.contentItem());
    auto* item = new QQuickItem(outer);
    QQuickItem loose;
    EXPECT_FALSE(ToolWebActivity::isSeen(&loose));
    EXPECT_FALSE(ToolWebActivity::isSeen(item)) << "the window is not shown";
    window.show();
    // Showing a window takes effect only once the platform has exposed it, so the checks wait for
    // that and do not follow show() directly.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(ToolWebActivity::isSeen(item));
    // Only the parent is hidden; the item itself is never told to hide. The answer has to come
    // from its effective visibility, which includes its ancestors.
    outer->setVisible(false);
    EXPECT_FALSE(ToolWebActivity::isSeen(item)) << "an ancestor is hidden";
    outer->setVisible(true);
    window.showMinimized();
    // The window system minimises in its own time, so the state is polled for up to a minute.
    // Checking at once could still find the old state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowStates() & Qt::WindowMinimized; }, 60000));
    EXPECT_FALSE(ToolWebActivity::isSeen(item)) << "the window is minimised";
    window.showNormal();
    // Coming back is just as delayed, so isSeen itself is polled until it turns true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToolWebActivity::isSeen(item); }, 60000));
    window.hide();
    EXPECT_FALSE(ToolWebActivity::isSeen(item));
}

// MARK: - The views, without a page

struct PlacedViewFixture {
    // Declared before the window so that it is destroyed after it: the views are children of the
    // window and go first, while the files they show are still there.
    TempFolder folder;
    QQuickWindow window;
    // Counts the requests to start the service. The views get a callback that adds one here, so no
    // real service is involved.
    int starts = 0;

    PlacedViewFixture() { window.resize(200, 200); }

    // The callback is set before the service and the package, because setting those can already
    // make the view ask for a start. The view belongs to the window's content item, so a test need
    // not delete it, though it may.
    ToolDesktopView* makeView(const ObjectPackage& package, const ToolPageService& service)
    {
        auto* view = new ToolDesktopView(window.contentItem());
        view->startService = [this] { ++starts; };
        view->setSize(QSizeF(120, 80));
        view->setService(service);
        view->setPackage(package, kPlacedInstance);
        return view;
    }
};

TEST(ToolDesktopView, TheStillPictureShowsFittedAndAsksTheServiceToStartOnceShown)
{
    PlacedViewFixture f;
    // A tool that is not live: its picture even while the service runs.
    const ObjectPackage package = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), std::nullopt, false,
                                                  QColor(200, 30, 30), QSize(40, 40));
    // Made without a parent so that it has no window yet. It gets everything else it needs, which
    // leaves the missing window as the one reason not to ask.
    auto* outside = new ToolDesktopView;
    outside->startService = [&] { ++f.starts; };
    outside->setService(runningService());
    outside->setPackage(package, kPlacedInstance);
    EXPECT_EQ(outside->content().kind, ToolDesktopContent::Kind::still);
    EXPECT_EQ(f.starts, 0) << "not shown in a window";
    // Entering a window's item tree is enough to ask; the window itself is not shown until further
    // down.
    outside->setParentItem(f.window.contentItem());
    EXPECT_EQ(f.starts, 1) << "shown: the service is asked to start";
    // setParentItem gives no ownership, so a view made without a parent has to be deleted by hand.
    // It would also lie in the same corner as the next view when the window is grabbed.
    delete outside;

    ToolDesktopView* view = f.makeView(package, runningService());
    ASSERT_NE(view->stillItem(), nullptr);
    EXPECT_EQ(view->pageItem(), nullptr);
    // The item fills the whole view although the picture does not; the fitting happens when it is
    // drawn, so only the pixels below can prove it.
    EXPECT_EQ(view->stillItem()->size(), QSizeF(120, 80));
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Without this wait the grab could be taken before the picture has been read and find an empty
    // view.
    Stills::waitForArrivals(); // the still comes from its worker
    const QImage shot = f.window.grabWindow();
    // Square picture in a 120 × 80 view: 80 × 80 in the middle, the sides left empty.
    EXPECT_EQ(shot.pixelColor(60, 40), QColor(200, 30, 30));
    // The 80 wide picture stands from x 20 to x 100. The points at 10 and 110 fall in the empty
    // sides, and the one at 25 lies just inside the left edge.
    EXPECT_NE(shot.pixelColor(10, 40), QColor(200, 30, 30));
    EXPECT_NE(shot.pixelColor(110, 40), QColor(200, 30, 30));
    EXPECT_EQ(shot.pixelColor(25, 40), QColor(200, 30, 30));
}

TEST(ToolDesktopView, AMirroredToolShowsItsPictureTurned)
{
    PlacedViewFixture f;
    const ObjectPackage package = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), std::nullopt, false,
                                                  QColor(200, 30, 30), QSize(80, 80));
    // The picture's left half red, its right half blue.
    QImage halves(80, 80, QImage::Format_ARGB32);
    // The whole picture is filled red first, then the columns from 40 on are painted over in blue.
    // Two different halves are needed, as a single colour looks the same turned or not.
    halves.fill(QColor(200, 30, 30));
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            halves.setPixelColor(x, y, QColor(30, 30, 200));
    ASSERT_TRUE(halves.save(package.root() + QStringLiteral("/look/still.png")));
    // The file has been overwritten since the package was written. Anything held in memory for
    // this package is dropped, so the view reads the new picture.
    ObjectArt::evict(package.root());
    ToolDesktopView* view = f.makeView(package, ToolPageService{});
    view->setSize(QSizeF(80, 80));
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // The same view is turned while it is in the window, so this also covers a change after the
    // first drawing. At x 10 it goes from red to blue, at x 70 from blue to red.
    for (const bool mirrored : {false, true}) {
        view->setMirrored(mirrored);
        Stills::waitForArrivals(); // the still comes from its worker
        const QImage shot = f.window.grabWindow();
        EXPECT_EQ(shot.pixelColor(10, 40), mirrored ? QColor(30, 30, 200) : QColor(200, 30, 30)) << mirrored;
        EXPECT_EQ(shot.pixelColor(70, 40), mirrored ? QColor(200, 30, 30) : QColor(30, 30, 200)) << mirrored;
    }
}

TEST(ToolDesktopView, APictureThatCannotBeReadShowsNothingAndStartsNothing)
{
    PlacedViewFixture f;
    ObjectPackage package = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), std::nullopt, false);
    // The file exists under the right name but does not decode, so looking for the file alone
    // would not be enough to choose the still.
    writeTestFile(package.root() + QStringLiteral("/look/still.png"), "not a picture");
    ObjectArt::evict(package.root());
    ToolDesktopView* view = f.makeView(package, runningService());
    EXPECT_EQ(view->content().kind, ToolDesktopContent::Kind::nothing);
    EXPECT_EQ(view->stillItem(), nullptr);
    // The service runs and the view is in a window, and yet nothing is asked: with nothing to
    // show, there is no reason to start.
    EXPECT_EQ(f.starts, 0);
}

TEST(ToolDesktopView, ALiveToolWithoutAnEngineKeepsNoPage)
{
    // The page is made only through a QML engine; none here, so nothing of the web engine starts.
    PlacedViewFixture f;
    const ObjectPackage package = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), QRectF(0, 0, 1, 0.5), false);
    // The service is off at first, so the same view can be watched changing from the still to the
    // page when the service arrives.
    ToolDesktopView* view = f.makeView(package, ToolPageService{});
    EXPECT_EQ(view->content().kind, ToolDesktopContent::Kind::still) << "the picture until the service runs";
    view->setService(runningService());
    EXPECT_EQ(view->content().kind, ToolDesktopContent::Kind::page);
    // The content says what should be shown; the item exists only once an engine could make it.
    // Code that uses pageItem must therefore allow for null even when the kind is page.
    EXPECT_EQ(view->pageItem(), nullptr);
    // The lookup by instance finds nothing either, because it needs a page that was really made.
    EXPECT_EQ(ToolDesktopView::screenOf(kPlacedInstance), nullptr);
}

// Two live tools on the ledge and a service that cannot start: the views ask once as they come
// into their window, not each time the lab turns or their package is read again, and the lab
// waits before it tries again. Over 30 s of the lab's clock, one launch.
TEST(ToolDesktopView, AServiceThatCannotStartIsNotStartedAgainAndAgain)
{
    PlacedViewFixture f;
    QTemporaryDir bin;
    const QString python = bin.filePath("python3");
    writeTestFile(python, "#!/bin/sh\nexit 1\n");
    // Adds the owner's execute right to the rights the file already has; without it the script
    // could not be run at all.
    QFile::setPermissions(python, QFile::permissions(python) | QFileDevice::ExeOwner);
    QDir().mkpath(bin.filePath("ToolLab"));
    // In milliseconds, and moved only by the test. The lab reads it through the callback below, so
    // half a minute of its time passes without any waiting.
    qint64 clock = 5000000;
    ToolLab::Environment environment;
    environment.resourceFolder = bin.filePath("ToolLab");
    environment.dataFolder = bin.filePath("data");
    environment.interpreters = {python};
    environment.clock = [&] { return clock; };
    ToolLab lab(environment);
    ToolDesktopView::setLab(&lab);
    // Runs on every way out, a failed ASSERT included. It is declared after the lab and so runs
    // before the lab is destroyed; the views belong to the fixture, live longer than the lab, and
    // would otherwise be left with a pointer to it.
    const auto unset = qScopeGuard([] { ToolDesktopView::setLab(nullptr); });

    const ObjectPackage clockTool =
        writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), QRectF(0, 0, 1, 1), false);
    const ObjectPackage tally = writePlacedTool(f.folder.path(), QStringLiteral("local/tally"), QRectF(0, 0, 1, 1), false);
    std::vector<ToolDesktopView*> views;
    for (const ObjectPackage* package : {&clockTool, &tally}) {
        auto* view = new ToolDesktopView(f.window.contentItem());
        view->setSize(QSizeF(120, 80));
        // Each view gets an instance of its own, as two placed tools would have.
        view->setPackage(*package, QUuid::createUuid());
        views.push_back(view);
    }
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Both views ask as they come into the window, yet only one launch is counted. Waiting until
    // the lab is no longer starting makes sure that the failure has been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.launches() == 1 && !lab.isStarting(); }, 60000));
    ASSERT_FALSE(lab.problem().isEmpty());
    // One second of the lab's clock for each turn, with both packages set again: 60 chances to
    // ask, none of which may launch anything.
    for (int second = 1; second <= 30; ++second) {
        clock += 1000;
        for (ToolDesktopView* view : views) {
            // A copy, because setPackage replaces the very package this pointer leads to. The
            // instance is copied below for the same reason.
            const ObjectPackage again = *view->package();
            view->setPackage(again, QUuid(view->instance())); // read again, as after a reload
        }
        QCoreApplication::processEvents();
        // A start that was wrongly set off would be running now. Letting it finish means the count
        // after the loop includes it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 60000));
    }
    // Still the launch from before the loop, after 30 seconds of the lab's time.
    EXPECT_EQ(lab.launches(), 1);
    EXPECT_EQ(views[0]->content().kind, ToolDesktopContent::Kind::still) << "the picture stays";

    // Shown again in a window: a new showing asks again, and the lab's pause has passed.
    views[0]->setParentItem(nullptr);
    // Leaving the window and coming back counts as a new showing, which setting the package again
    // does not. The clock has moved on by 30000 by now, so the lab is willing to try, and the
    // second launch is counted.
    views[0]->setParentItem(f.window.contentItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lab.launches() == 2 && !lab.isStarting(); }, 60000));
}

// MARK: - The still in either colour scheme

TEST(ToolStill, TheDarkPictureIsNamedAsTheStillWithDarkBeforeItsExtension)
{
    // The extension begins at the last dot of the file name itself. A dot in a folder's name does
    // not count, as in look.v2/still, nor does one that begins the name, as in .still; in those
    // cases the suffix goes at the end.
    const std::pair<const char*, const char*> rows[] = {
        {"look/still.png", "look/still-dark.png"},
        {"still.png", "still-dark.png"},
        {"look/still.v2.png", "look/still.v2-dark.png"},
        {"look.v2/still", "look.v2/still-dark"},
        {"look/.still", "look/.still-dark"},
        {"still", "still-dark"},
    };
    for (const auto& [still, dark] : rows)
        EXPECT_EQ(ToolStill::darkName(QString::fromLatin1(still)).toStdString(), dark) << still;
}

TEST(ToolStill, TheDarkSchemeTakesTheDarkPictureOnlyWhenItMatchesTheStill)
{
    TempFolder folder;
    // What lies beside the still under the dark picture's name. Only a picture of the same size
    // and format, inside the package, may take the still's place.
    enum class Beside { nothing, matching, otherSize, notAPicture, otherFormat, folder, linkOutside };
    const struct {
        const char* what;
        Beside beside;
        bool dark;
        bool darkShown;
    } rows[] = {
        {"no dark picture", Beside::nothing, true, false},
        {"a matching dark picture", Beside::matching, true, true},
        {"a matching dark picture, light scheme", Beside::matching, false, false},
        {"a dark picture of another size", Beside::otherSize, true, false},
        {"a dark file that is no picture", Beside::notAPicture, true, false},
        {"a dark picture in another format", Beside::otherFormat, true, false},
        {"a folder of the dark picture's name", Beside::folder, true, false},
        // A package may come from anyone: its files are read only inside it, the dark one too.
        {"a link to a matching picture outside the package", Beside::linkOutside, true, false},
    };
    // Gives each row a package of its own, local/tool-1 and on. Reusing one would let a picture
    // left from an earlier row, or headers already read, decide the next.
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ObjectPackage package = writePlacedTool(folder.path(), QStringLiteral("local/tool-%1").arg(++n),
                                                      std::nullopt, false, QColor(240, 240, 240), QSize(40, 30));
        const QString darkPath = package.root() + QStringLiteral("/look/still-dark.png");
        // The same 40 by 30 as the still just written, so that size is no reason to refuse it
        // unless a case changes it.
        QImage dark(QSize(40, 30), QImage::Format_ARGB32);
        dark.fill(QColor(20, 20, 30));
        switch (row.beside) {
        case Beside::nothing:
            break;
        case Beside::matching:
            ASSERT_TRUE(dark.save(darkPath, "PNG"));
            break;
        case Beside::otherSize:
            // Scaling ignores the proportions by default, so this really is 40 by 40 and differs
            // from the still in height alone.
            ASSERT_TRUE(dark.scaled(40, 40).save(darkPath, "PNG"));
            break;
        case Beside::notAPicture:
            writeTestFile(darkPath, "not a picture");
            break;
        case Beside::otherFormat:
            ASSERT_TRUE(dark.save(darkPath, "BMP"));
            // Qt recognises an image by its content and not only by its name, so this BMP opens
            // despite its png ending. That shows the refusal comes from the format differing, not
            // from a file that cannot be read.
            ASSERT_FALSE(QImage(darkPath).isNull()) << "readable, only not as the still is";
            break;
        case Beside::folder:
            // A folder exists at the path, so a plain test for existence would take it for a
            // picture.
            ASSERT_TRUE(QDir().mkpath(darkPath));
            break;
        case Beside::linkOutside: {
            const QString outside = folder.path() + QStringLiteral("/outside-%1.png").arg(n);
            ASSERT_TRUE(dark.save(outside, "PNG"));
            // The picture behind the link matches in size and format. Its place outside the
            // package is the only thing wrong with it.
            ASSERT_TRUE(QFile::link(outside, darkPath));
            break;
        }
        }
        const QString light = package.root() + QStringLiteral("/look/still.png");
        // On the main thread the headers are read on a worker: the still stands until they are in.
        const QString first = ToolStill::pick(package, row.dark);
        // Only this row can tell the two answers apart; in the others the first pick is the light
        // picture whether or not the headers are in. Getting the dark one at once would mean that
        // the call had waited for the file.
        if (row.darkShown) {
            EXPECT_EQ(first.toStdString(), light.toStdString()) << "the headers were read on the main thread";
        }
        // The pick above set the reading going. Once it has arrived, the same call gives the final
        // answer, so a caller has to ask again after an arrival and not keep the first result.
        ASSERT_TRUE(Stills::waitForArrivals());
        EXPECT_EQ(ToolStill::pick(package, row.dark).toStdString(), (row.darkShown ? darkPath : light).toStdString());
        // The view's content names the same picture; a live tool's page is not touched by it.
        const ToolDesktopContent content = toolDesktopContent(package, kPlacedInstance, ToolPageService{}, row.dark);
        // The package has no screen and the service is not running, so the still is the only thing
        // that can be shown here.
        EXPECT_EQ(content.kind, ToolDesktopContent::Kind::still);
        EXPECT_EQ(content.still.toStdString(), (row.darkShown ? darkPath : light).toStdString());
    }
    // No still at all: no picture in either scheme, even with a dark one beside.
    ObjectPackage bare = writePlacedTool(folder.path(), QStringLiteral("local/bare"), std::nullopt, false);
    QImage(QSize(40, 40), QImage::Format_ARGB32).save(bare.root() + QStringLiteral("/look/still-dark.png"));
    // The file remains on disk; only the manifest stops naming it. The dark picture is found
    // through the still's name, so without that name there is nothing to look for.
    bare.manifest.look.still.clear();
    EXPECT_EQ(toolDesktopContent(bare, kPlacedInstance, ToolPageService{}, true).kind, ToolDesktopContent::Kind::nothing);
}

// Puts both appearances back as they were.
struct ToolStillAppearance {
    // Read when the object is made, so it has to stand in a test before the first change to either
    // appearance.
    bool app = DS::shared().dark(), appFollows = DS::shared().followsDesktop();
    bool ledge = DS::ledge().dark(), ledgeFollows = DS::ledge().followsDesktop();
    ~ToolStillAppearance()
    {
        // An appearance that was following the desktop goes back to following it. Setting the
        // remembered value instead would leave it fixed at what the desktop happened to show.
        for (auto [ds, dark, follows] : {std::tuple{&DS::shared(), app, appFollows}, std::tuple{&DS::ledge(), ledge, ledgeFollows}})
            follows ? ds->followDesktop() : ds->setDark(dark);
    }
};

TEST(ToolDesktopView, TheStillTurnsWithTheSchemeOfTheEngineThatMakesItsPage)
{
    // Declared first and so destroyed last, after the views that react to the appearances are
    // gone.
    ToolStillAppearance restore;
    PlacedViewFixture f;
    const QColor light(235, 230, 220), dark(25, 30, 60);
    const ObjectPackage package = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), std::nullopt, false,
                                                  light, QSize(80, 80));
    QImage darkPicture(QSize(80, 80), QImage::Format_ARGB32);
    darkPicture.fill(dark);
    ASSERT_TRUE(darkPicture.save(package.root() + QStringLiteral("/look/still-dark.png")));
    // The app and the ledge are set to opposite schemes, so a view that asks the wrong one shows
    // the wrong colour.
    DS::shared().setDark(false);
    DS::ledge().setDark(true);
    ToolDesktopView* view = f.makeView(package, ToolPageService{});
    view->setSize(QSizeF(80, 80));
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Both pictures are of one colour, so the middle pixel tells which is shown. Waiting comes
    // first on each call, because turning the scheme brings in another picture from the worker.
    const auto shown = [&] {
        Stills::waitForArrivals(); // each still comes from its worker
        return f.window.grabWindow().pixelColor(40, 40).name().toStdString();
    };

    // No engine: the app's appearance, as a page made there would have it.
    EXPECT_EQ(shown(), light.name().toStdString());
    // Nothing is set on the view itself between these checks; it has to notice the change of
    // appearance on its own.
    DS::shared().setDark(true);
    EXPECT_EQ(shown(), dark.name().toStdString()) << "turns with the app";
    DS::shared().setDark(false);
    EXPECT_EQ(shown(), light.name().toStdString());
    // Removed so that it does not share the corner with the next view, which is made only after
    // the engine is set.
    delete view;

    // Pages made in an engine of the ledge's appearance: the ledge's scheme, not the app's.
    QQmlEngine ledgeEngine;
    DS::useLedgeAppearance(ledgeEngine);
    ToolDesktopView::setEngine(&ledgeEngine);
    // Declared after the engine, so it runs first and the views are not left with a pointer to a
    // destroyed engine.
    const auto forget = qScopeGuard([] { ToolDesktopView::setEngine(nullptr); });
    view = f.makeView(package, ToolPageService{});
    view->setSize(QSizeF(80, 80));
    EXPECT_TRUE(view->dark());
    EXPECT_EQ(shown(), dark.name().toStdString()) << "the ledge is dark, the app light";
    // Both are swapped at once. A view following the app would now be dark, so the light pixel
    // proves that it follows the ledge.
    DS::shared().setDark(true);
    DS::ledge().setDark(false);
    EXPECT_EQ(shown(), light.name().toStdString());
}

// MARK: - The settings panel, drawn

struct PanelAppearance {
    // Keeps only the value, not whether the desktop was followed, so the ledge is left fixed at
    // that value afterwards.
    bool ledge = DS::ledge().dark();
    ~PanelAppearance() { DS::ledge().setDark(ledge); }
};

// Makes the folder if it is missing, since saving an image does not create one and would simply
// fail.
QString placedScreenshot(const QString& name)
{
    const QString dir = QStringLiteral(TARVEL_SCREENSHOT_ROOT "/toollab");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// Finds an item by its objectName and gives null when there is none. The callers use the result
// unchecked, so renaming an item in the QML crashes this test instead of failing it.
QQuickItem* panelChild(QQuickView* view, const char* name)
{
    return view->rootObject()->findChild<QQuickItem*>(QLatin1String(name));
}

TEST(ToolSettingsPanel, LoadingThenTheProblemDrawnInBothAppearances)
{
    PanelAppearance restore;
    QQuickView* view = openToolSettingsPanel(QStringLiteral("clock"), kPlacedInstance, QRect(300, 600, 80, 80), nullptr);
    ASSERT_NE(view, nullptr);
    // Turns null when the view is deleted, which is how the end of the test can tell without
    // touching a dead pointer.
    QPointer<QQuickView> guard(view);
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    // The panel makes its own model and hands it to the QML as a property. Fetching it from there
    // lets the test drive the same object that the panel draws from.
    auto* model = view->rootObject()->property("model").value<ToolSettingsModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(view->size(), QSize(340, 480));
    // Above the piece, centred on it.
    EXPECT_LT(view->geometry().bottom(), 600);
    // The piece is 80 wide from x 300, so its middle is at 340. One pixel is allowed for rounding.
    EXPECT_NEAR(view->x() + view->width() / 2.0, 340, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    // Contains markup on purpose: the item's text must come through exactly as the service gave
    // it, tags included.
    const QString stopped = QStringLiteral("Tool service stopped. <b>Restart</b> to continue.");
    for (const bool problem : {false, true}) {
        // No endpoint in either round; the problem text alone moves the panel from loading to the
        // problem.
        model->setService(ToolPageService{}, problem ? stopped : QString());
        EXPECT_EQ(panelChild(view, "toolSettingsLoading")->isVisible(), !problem);
        EXPECT_EQ(panelChild(view, "toolSettingsProblem")->isVisible(), problem);
        // The part that would hold the page stays inactive in both states, so no web page is made
        // while there is no address for it.
        EXPECT_FALSE(panelChild(view, "toolSettingsPage")->property("active").toBool());
        if (problem) {
            EXPECT_EQ(panelChild(view, "toolSettingsProblem")->property("text").toString(), stopped);
        }
        for (const bool dark : {false, true}) {
            DS::ledge().setDark(dark);
            // Gives the items a chance to take up the new colours before the window is grabbed.
            QCoreApplication::processEvents();
            const QImage shot = view->grabWindow();
            ASSERT_FALSE(shot.isNull());
            const QString name = QStringLiteral("settings-panel-%1-%2.png")
                                     .arg(problem ? QStringLiteral("problem") : QStringLiteral("loading"),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(shot.save(placedScreenshot(name)));
            const QColor ground = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
            // Taken near the top, away from the text, and compared with the background token
            // resolved for the same scheme. A panel that did not turn would fail here.
            EXPECT_EQ(shot.pixelColor(shot.width() / 2, 30).rgb(), ground.rgb()) << name.toStdString();
            // Something is written in the middle: the problem or the progress line.
            const QImage middle = shot.copy(QRect(20, 200, 300, 80));
            // One pixel that differs from the ground is enough. It shows that something is drawn
            // there without depending on fonts or on the wording, and both loops stop at the first
            // one found.
            bool ink = false;
            for (int y = 0; y < middle.height() && !ink; ++y)
                for (int x = 0; x < middle.width() && !ink; ++x)
                    ink = middle.pixelColor(x, y).rgb() != ground.rgb();
            EXPECT_TRUE(ink) << name.toStdString();
        }
    }
    view->close();
    // Closing only schedules the deletion. This delivers the pending deletions at once, without
    // returning to the event loop, so the guard can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "a closed panel is deleted";
}

TEST(ToolSettingsPanel, TheModelShowsThePageOnceTheServiceRunsAndStartsIt)
{
    // The model on its own, with no panel and no QML, so its page address can be checked without a
    // page being loaded.
    ToolSettingsModel model(QStringLiteral("clock"), kPlacedInstance, nullptr);
    int starts = 0;
    model.startService = [&] { ++starts; };
    model.setService(runningService(), QString());
    EXPECT_EQ(model.kind(), ToolSettingsModel::Kind::Page);
    EXPECT_EQ(QUrlQuery(model.page()).queryItemValue(QStringLiteral("id")), QStringLiteral("clock"));
    // Setting a running service has not asked for a start; only this call does, and it reaches the
    // callback exactly once.
    model.start();
    EXPECT_EQ(starts, 1);
}

// MARK: - Messages about the placed tool

TEST(ToolPlacedActions, ControlsReplaceTheirWindowsAndDropWhatIsGone)
{
    const QUuid clock = QUuid::createUuid(), timer = QUuid::createUuid(), removed = QUuid::createUuid();
    const QList<QRectF> old{QRectF(0, 0, 0.5, 0.5)};
    // Keyed by instance and then by window number, since the same tool can be shown in more than
    // one window with different rectangles.
    ToolPlacedActions::Controls controls;
    controls[clock][7] = old;
    controls[clock][8] = old;  // a window that no longer exists
    controls[timer][7] = old;
    controls[removed][7] = old; // an instance no longer placed
    const std::vector<QRectF> rects{QRectF(0.1, 0.1, 0.2, 0.2), QRectF(0.5, 0.5, 0.5, 0.5)};
    // The arguments are the instances still placed, the windows still there, and then the report
    // itself: this instance, window 9, these rectangles. Anything outside the first two lists is
    // cleared in the same call.
    ToolPlacedActions::recordControls(controls, {clock, timer}, {7, 9}, clock, 9, rects);
    // Asked before anything is looked up with square brackets, which would add a missing key and
    // change the count.
    EXPECT_EQ(controls.size(), 2);
    EXPECT_FALSE(controls.contains(removed));
    // Window 8 is not among the live ones and has gone; window 9 is new from this report.
    EXPECT_EQ(controls[clock].keys(), (QList<int>{7, 9}));
    EXPECT_EQ(controls[clock][7], old) << "another live window keeps its rectangles";
    EXPECT_EQ(controls[clock][9], QList<QRectF>(rects.begin(), rects.end()));
    EXPECT_EQ(controls[timer][7], old) << "other instances keep their windows";
    // An empty list is stored too: the tool then has no controls in that window.
    ToolPlacedActions::recordControls(controls, {clock, timer}, {7, 9}, clock, 7, {});
    // Looking the window up with square brackets would create an empty list and let the next line
    // pass by itself, so its presence is checked first.
    ASSERT_TRUE(controls[clock].contains(7));
    EXPECT_TRUE(controls[clock][7].isEmpty());
}

TEST(ToolPlacedActions, ThePlacementReport)
{
    // All the instances are of the same tool and differ only by id, so the choice between them can
    // rest on nothing but the id and the order.
    const auto placed = [](std::initializer_list<QUuid> ids) {
        std::vector<TarvelKit::Instance> list;
        for (const QUuid& id : ids)
            list.emplace_back(id, TarvelKit::ObjectID(QStringLiteral("local/clock")),
                              TarvelKit::Placement(0.5, TarvelKit::Placement::Layer::ledge, 1, false),
                              std::map<QString, TarvelKit::JSONValue>{}, std::map<QString, TarvelKit::JSONValue>{},
                              QDateTime::fromSecsSinceEpoch(0));
        return list;
    };
    const QUuid first = QUuid::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}"));
    const QString firstText = QStringLiteral("11111111-1111-1111-1111-111111111111");
    // The preferred instance is compared as text with the upper-case form. A lower-case spelling
    // of the same UUID does not match, and the first in the list is chosen, as it is for a text
    // that is no UUID at all.
    const struct {
        const char* what;
        std::vector<TarvelKit::Instance> instances;
        QString preferred;
        QString chosen;
    } rows[] = {
        {"not placed", {}, kPlacedText, QString()},
        {"the preferred one", placed({first, kPlacedInstance}), kPlacedText, kPlacedText},
        {"a preferred one not placed: the first", placed({first, kPlacedInstance}), QStringLiteral("nope"), firstText},
        {"lower case is another text: the first", placed({first, kPlacedInstance}), kPlacedText.toLower(), firstText},
        {"none preferred: the first", placed({first}), QString(), firstText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString script = ToolPlacedActions::placementScript(QStringLiteral("clock"), row.preferred, row.instances);
        const QString head = QStringLiteral("window.toolPlacementUpdated?.(");
        // The script is a call around one JSON object. With the head and the closing bracket
        // checked, both can be cut off and the rest parsed as JSON.
        ASSERT_TRUE(script.startsWith(head) && script.endsWith(u')'));
        const QJsonObject report
            = QJsonDocument::fromJson(script.mid(head.size()).chopped(1).toUtf8()).object();
        // QJsonObject gives its keys sorted, so this fixes the exact set of keys but says nothing
        // of their order in the script.
        EXPECT_EQ(report.keys(), (QStringList{"count", "id", "instance", "instances"}));
        EXPECT_EQ(report[QStringLiteral("id")].toString(), QStringLiteral("clock"));
        // The fallback of -1 matters for the row with nothing placed: a missing count, or one sent
        // as text, would otherwise read as 0 and pass.
        EXPECT_EQ(report[QStringLiteral("count")].toInt(-1), int(row.instances.size()));
        // With nothing placed this is empty although an instance was preferred. A missing key
        // would read as empty too, which the check of the keys above rules out.
        EXPECT_EQ(report[QStringLiteral("instance")].toString(), row.chosen);
        EXPECT_EQ(report[QStringLiteral("instances")].toArray().size(), qsizetype(row.instances.size()));
    }
}

} // namespace
