// Placed local tools on the stage: each gets a tool island (its desktop view) in the board's
// tool island layer at the piece's whole picture frame, later ones above earlier ones, mirrored
// with the piece, lifted while carried, gone with the piece; no figure is made for a tool.

#include "stage/StageLayerView.h"

#include "../toollab/PlacedToolPackage.h"
#include "StageWorld.h"
#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "platform/FakeSystemSource.h"
#include "stage/StageBoard.h"
#include "stage/StageInteraction.h"
#include "stage/ToolIsland.h"
#include "toollab/ToolDesktopView.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void settleIslands()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct IslandFixture {
    StageTest::World w;
    Bubbles bubbles{[this] { return w.media; }};
    StageInteraction interaction;
    QQuickWindow window;
    std::unique_ptr<StageLayerView> view;
    StageGeometry geometry;

    IslandFixture()
    {
        window.resize(1000, 300);
        geometry.dock = QSizeF(800, 80);
        geometry.margin = 100;
        writePlacedTool(w.starter, QStringLiteral("local/clock"), QRectF(0.1, 0.2, 0.5, 0.5), false, QColor(30, 90, 200));
        writePlacedTool(w.starter, QStringLiteral("local/timer"), std::nullopt, false, QColor(200, 90, 30));
        w.add(StageTest::manifest(QStringLiteral("test/lamp"), QStringLiteral("Lamp"), {QStringLiteral("plant")}));
        // Tagged as a tool, with a screen, but made elsewhere; and a "local/" piece without the tag.
        writePlacedTool(w.starter, QStringLiteral("evil0/tally"), QRectF(0, 0, 1, 1), false);
        auto plain = writePlacedTool(w.starter, QStringLiteral("local/plain"), QRectF(0, 0, 1, 1), false);
        plain.manifest.tags.clear();
        plain.save();
    }

    std::vector<TarvelKit::Instance> place(const std::vector<std::pair<QString, double>>& pieces, bool drives = true)
    {
        std::vector<StageTest::World::Piece> list;
        for (const auto& [t, x] : pieces)
            list.push_back({t, x});
        w.open(list);
        w.openLives();
        StageLayerView::Environment s;
        s.shelf = w.shelf.get();
        s.lives = w.registry.get();
        s.bubbles = &bubbles;
        s.interaction = &interaction;
        s.mediaTime = [this] { return w.media; };
        s.sharedFigureEnvironment = false;
        view = std::make_unique<StageLayerView>(drives, window.contentItem(), s);
        view->setSize(window.size());
        view->apply(geometry, 0);
        settleIslands();
        return w.shelf->instances();
    }

    ToolIsland* island(const QUuid& id) const
    {
        const auto* piece = view->piece(id);
        return piece ? piece->tool.data() : nullptr;
    }
    // The island's rectangle in the canvas.
    QRectF inCanvas(const QQuickItem* item) const
    {
        return item->mapRectToItem(view->canvas(), QRectF(QPointF(), item->size()));
    }
};

TEST(StageToolIslands, EachToolGetsAnIslandAtItsPieceFrameAndNoFigure)
{
    IslandFixture f;
    const auto placed = f.place({{QStringLiteral("local/clock"), 0.3}, {QStringLiteral("test/lamp"), 0.5},
                                 {QStringLiteral("local/timer"), 0.7}});
    ASSERT_EQ(f.view->order().size(), 3u);
    ToolIsland* clock = f.island(placed[0].id());
    ToolIsland* timer = f.island(placed[2].id());
    ASSERT_TRUE(clock && timer);
    EXPECT_EQ(f.view->piece(placed[0].id())->figure, nullptr);
    EXPECT_NE(f.view->piece(placed[1].id())->figure, nullptr);
    EXPECT_EQ(f.island(placed[1].id()), nullptr) << "a plant is no tool";
    // No board yet: the islands wait in the board layer, under the figures.
    EXPECT_EQ(clock->parentItem(), f.view->boardLayer());
    EXPECT_EQ(f.inCanvas(clock), *f.view->pieceFrame(placed[0].id()));
    EXPECT_LT(clock->z(), timer->z()) << "a later tool lies above an earlier one";
    // The desktop view fills the island, showing the still picture (no service runs).
    ToolDesktopView* desktop = clock->desktopView();
    EXPECT_EQ(desktop->size(), clock->size());
    EXPECT_EQ(desktop->content().kind, ToolDesktopContent::Kind::still);
    EXPECT_EQ(desktop->instance(), placed[0].id());
}

// Only a tool of the tool lab gets a live island: a piece from elsewhere that carries the tag (whose
// name would otherwise pick the user's own tool "tally" and its data) is drawn as a figure.
TEST(StageToolIslands, OnlyALocalToolGetsAnIsland)
{
    IslandFixture f;
    const struct {
        const char* id;
        bool tool;
    } rows[] = {{"local/clock", true}, {"evil0/tally", false}, {"local/plain", false}, {"test/lamp", false}};
    std::vector<std::pair<QString, double>> pieces;
    for (const auto& row : rows)
        pieces.emplace_back(QString::fromLatin1(row.id), 0.2 + 0.2 * double(pieces.size()));
    const auto placed = f.place(pieces);
    ASSERT_EQ(placed.size(), std::size(rows));
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(placed[i].templateID.rawValue, QString::fromLatin1(rows[i].id));
        EXPECT_EQ(f.island(placed[i].id()) != nullptr, rows[i].tool);
        EXPECT_EQ(f.view->piece(placed[i].id())->figure != nullptr, !rows[i].tool);
    }
}

TEST(StageToolIslands, TheBoardTakesTheIslandsAboveTheLedgeAndBelowTheFigures)
{
    IslandFixture f;
    const auto placed = f.place({{QStringLiteral("local/clock"), 0.3}});
    FakeSystemSource source;
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, f.w.settings};
    auto* board = new StageBoard(guard, clock, nullptr, f.view->boardLayer());
    board->apply(f.geometry, 0);
    settleIslands();
    ToolIsland* island = f.island(placed[0].id());
    ASSERT_NE(island, nullptr);
    EXPECT_EQ(island->parentItem(), board->toolIslands());
    EXPECT_EQ(f.inCanvas(island), *f.view->pieceFrame(placed[0].id()));
    // A tool placed afterwards goes straight to the board.
    std::vector<TarvelKit::Instance> more = f.w.shelf->instances();
    more.emplace_back(QUuid::createUuid(), TarvelKit::ObjectID(QStringLiteral("local/timer")),
                      TarvelKit::Placement(0.8, TarvelKit::Placement::Layer::ledge, 1, false),
                      std::map<QString, TarvelKit::JSONValue>{}, std::map<QString, TarvelKit::JSONValue>{},
                      f.w.clock.now());
    f.w.shelf->setInstances(more);
    settleIslands();
    ToolIsland* second = f.island(more.back().id());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->parentItem(), board->toolIslands());
    EXPECT_EQ(f.inCanvas(second), *f.view->pieceFrame(more.back().id()));
}

TEST(StageToolIslands, AFlippedToolIsMirroredWithoutANewView)
{
    IslandFixture f;
    const auto placed = f.place({{QStringLiteral("local/clock"), 0.4}});
    ToolIsland* island = f.island(placed[0].id());
    ASSERT_NE(island, nullptr);
    ToolDesktopView* desktop = island->desktopView();
    EXPECT_FALSE(island->mirrored());
    EXPECT_FALSE(desktop->mirrored());

    std::vector<TarvelKit::Instance> flipped = f.w.shelf->instances();
    flipped[0].placement.flipped = true;
    f.w.shelf->setInstances(flipped);
    settleIslands();
    ASSERT_EQ(f.island(placed[0].id()), island) << "the island is kept";
    EXPECT_EQ(island->desktopView(), desktop);
    EXPECT_TRUE(island->mirrored());
    EXPECT_TRUE(desktop->mirrored());
    // The view itself still covers the frame as it stands (its content is what turns).
    EXPECT_EQ(f.inCanvas(desktop), *f.view->pieceFrame(placed[0].id()));
    flipped[0].placement.flipped = false;
    f.w.shelf->setInstances(flipped);
    settleIslands();
    EXPECT_FALSE(desktop->mirrored());
}

TEST(StageToolIslands, ACarriedToolFollowsTheCarryLiftedAndReturnsOnTheDrop)
{
    IslandFixture f;
    const auto placed = f.place({{QStringLiteral("local/clock"), 0.3}, {QStringLiteral("local/timer"), 0.7}});
    ToolIsland* island = f.island(placed[0].id());
    ToolIsland* other = f.island(placed[1].id());
    ASSERT_TRUE(island && other);
    const QRectF resting = f.inCanvas(island);
    const QRectF otherResting = f.inCanvas(other);
    f.interaction.setCarry(StageInteraction::Carry{placed[0].id(), 0.6});
    settleIslands();
    const QRectF carried = *f.view->pieceFrame(placed[0].id(), 0.6);
    EXPECT_EQ(f.inCanvas(island), carried.translated(0, -6));
    EXPECT_EQ(f.inCanvas(other), otherResting) << "only the carried tool moves";
    f.interaction.setCarry(std::nullopt);
    settleIslands();
    EXPECT_EQ(f.inCanvas(island), resting);
}

TEST(StageToolIslands, ARemovedToolLeavesNoIsland)
{
    IslandFixture f;
    const auto placed = f.place({{QStringLiteral("local/clock"), 0.3}, {QStringLiteral("local/timer"), 0.7}});
    QPointer<ToolIsland> gone = f.island(placed[0].id());
    ASSERT_TRUE(gone);
    f.w.shelf->setInstances({placed[1]});
    settleIslands();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(f.view->piece(placed[0].id()), nullptr);
    ASSERT_NE(f.island(placed[1].id()), nullptr);
    // A view that goes takes its islands with it.
    QPointer<ToolIsland> last = f.island(placed[1].id());
    f.view.reset();
    settleIslands();
    EXPECT_TRUE(last.isNull());
}

// A mirror of the ledge (the My Tarvel preview) draws its tools' live pages but leaves them out of
// the Tab chain: Tab goes from the control before the preview to the one after it, also past a
// page the tool's view makes later, with a view inside it that asks for its Tab stop again. The
// ledge's own view leaves its tools as they are.
TEST(StageToolIslands, AMirrorsToolsTakeNoTabStop)
{
    for (const bool drives : {false, true}) {
        SCOPED_TRACE(drives ? "the ledge's own view" : "a mirror");
        IslandFixture f;
        auto* before = new QQuickItem(f.window.contentItem());
        before->setActiveFocusOnTab(true);
        before->setSize(QSizeF(10, 10));
        const auto placed = f.place({{QStringLiteral("local/clock"), 0.3}}, drives);
        auto* after = new QQuickItem(f.window.contentItem());
        after->setActiveFocusOnTab(true);
        after->setSize(QSizeF(10, 10));
        ToolIsland* clock = f.island(placed[0].id());
        ASSERT_NE(clock, nullptr);
        // The live page, made once the service answers, and the view it makes inside itself.
        auto* page = new QQuickItem;
        page->setActiveFocusOnTab(true);
        page->setParentItem(clock->desktopView());
        auto* inner = new QQuickItem(page);
        inner->setActiveFocusOnTab(true);
        inner->setSize(QSizeF(10, 10));
        page->setSize(QSizeF(10, 10));
        settleIslands();
        EXPECT_EQ(page->activeFocusOnTab(), drives);
        EXPECT_EQ(inner->activeFocusOnTab(), drives);
        // A page that asks for its stop again after it is set up.
        page->setActiveFocusOnTab(true);
        EXPECT_EQ(page->activeFocusOnTab(), drives);
        QQuickItem* next = before->nextItemInFocusChain(true);
        if (drives)
            EXPECT_EQ(next, page);
        else
            EXPECT_EQ(next, after) << "Tab goes past the mirror's tool";
        EXPECT_EQ(after->nextItemInFocusChain(false), drives ? inner : before);
    }
}

} // namespace
