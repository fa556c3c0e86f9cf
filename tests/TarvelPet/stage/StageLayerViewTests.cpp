#include "stage/StageLayerView.h"

#include "../life/PetPackages.h"
#include "StageWorld.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/BubbleItem.h"
#include "life/Bubbles.h"
#include "life/Figure.h"
#include "life/FigureEffects.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "stage/StageInteraction.h"
#include "world/Shelf.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QString cat = QStringLiteral("test/cat");
const QString lamp = QStringLiteral("test/lamp");
const QString bowl = QStringLiteral("test/bowl");

struct StageFixture : ::testing::Test {
    StageTest::World w;
    const QString& starter = w.starter;
    double& media = w.media;
    std::unique_ptr<Shelf>& shelf = w.shelf;
    std::unique_ptr<Lives>& lives = w.registry;
    Bubbles bubbles{[this] { return media; }};
    StageInteraction interaction;
    QQuickWindow window;
    std::unique_ptr<StageLayerView> view;

    void SetUp() override
    {
        writePackage(starter, cat, {QStringLiteral("pet")});
        writePackage(starter, lamp, {QStringLiteral("plant")});
        // A pet prop: a bowl the pet eats from.
        writePackage(starter, bowl, {QStringLiteral("pet-prop"), QStringLiteral("use-eat")});
        window.resize(1000, 300);
    }

    std::vector<Instance> place(const std::vector<std::pair<QString, double>>& pieces, bool drives = true)
    {
        std::vector<StageTest::World::Piece> list;
        for (const auto& [t, x] : pieces)
            list.push_back({t, x});
        w.open(list);
        w.openLives();
        StageLayerView::Services s;
        s.shelf = shelf.get();
        s.lives = lives.get();
        s.bubbles = &bubbles;
        s.interaction = &interaction;
        s.mediaTime = [this] { return media; };
        s.sharedFigureServices = false;
        view = std::make_unique<StageLayerView>(drives, window.contentItem(), s);
        view->setSize(window.size());
        StageGeometry g;
        g.dock = QSizeF(800, 80);
        g.margin = 100;
        view->apply(g, 0);
        settle();
        return shelf->instances();
    }

    Figure* figureOf(const QUuid& id) { return view->piece(id) ? view->piece(id)->figure : nullptr; }
};

} // namespace

TEST_F(StageFixture, OnePieceAndFigurePerLedgeInstanceWithPetPropsAtTheBack)
{
    const auto placed = place({{cat, 0.2}, {lamp, 0.5}, {bowl, 0.8}});
    ASSERT_EQ(view->order().size(), 3u);
    EXPECT_EQ(view->order(), (std::vector<QUuid>{placed[2].id(), placed[0].id(), placed[1].id()}));
    Figure* catFigure = figureOf(placed[0].id());
    Figure* lampFigure = figureOf(placed[1].id());
    Figure* bowlFigure = figureOf(placed[2].id());
    ASSERT_TRUE(catFigure && lampFigure && bowlFigure);
    EXPECT_LT(bowlFigure->z(), catFigure->z());
    EXPECT_LT(catFigure->z(), lampFigure->z());
    EXPECT_GT(view->effects()->z(), lampFigure->z());
    // Each figure is bound to its registered life, which the driving view set running.
    EXPECT_EQ(catFigure->life(), lives->life(placed[0].id()));
    EXPECT_TRUE(lives->life(placed[0].id())->running);
    // Sized and placed from the stage geometry.
    const QRectF frame = *view->pieceFrame(placed[0].id());
    EXPECT_EQ(catFigure->size(), frame.size());
    EXPECT_NEAR(catFigure->x(), frame.left(), 1e-6);
    EXPECT_NEAR(catFigure->y(), frame.top(), 1e-6);
}

TEST_F(StageFixture, AnEmptyLedgeLeavesOnlyTheEffectsLayer)
{
    place({});
    EXPECT_TRUE(view->order().empty());
    EXPECT_FALSE(view->bubbleTimerRunning());
}

TEST_F(StageFixture, AMirrorNeverStartsLives)
{
    const auto placed = place({{cat, 0.4}}, false);
    ASSERT_TRUE(figureOf(placed[0].id()));
    EXPECT_FALSE(lives->life(placed[0].id())->running);
}

TEST_F(StageFixture, PlacementChangesKeepTheFigureAndRemovalDropsItsBubbles)
{
    const auto placed = place({{cat, 0.2}, {lamp, 0.6}});
    const QUuid catID = placed[0].id(), lampID = placed[1].id();
    Figure* before = figureOf(catID);
    shelf->move(catID, 0.7);
    settle();
    EXPECT_EQ(figureOf(catID), before) << "a move keeps the figure";

    bubbles.post(lampID, BubbleKind::status, QStringLiteral("Running…"), QStringLiteral("action"));
    bubbles.refresh();
    ASSERT_EQ(view->bubbleFrames().size(), 1u);
    shelf->remove(lampID);
    settle();
    EXPECT_EQ(view->piece(lampID), nullptr);
    EXPECT_TRUE(bubbles.board().bubbles().empty()) << "a piece that leaves takes its bubbles";
    EXPECT_TRUE(view->bubbleFrames().empty());
    EXPECT_FALSE(view->bubbleTimerRunning());
}

TEST_F(StageFixture, CarryRaisesTheCarriedFigureOnly)
{
    const auto placed = place({{cat, 0.2}, {lamp, 0.6}});
    interaction.setCarry(StageInteraction::Carry{placed[0].id(), 0.5});
    EXPECT_EQ(figureOf(placed[0].id())->carried, std::optional<double>(0.5));
    EXPECT_FALSE(figureOf(placed[1].id())->carried);
    const QRectF at = *view->pieceFrame(placed[0].id(), 0.5);
    EXPECT_NEAR(figureOf(placed[0].id())->y(), at.top() - 6, 1e-6);
    interaction.setCarry(std::nullopt);
    EXPECT_FALSE(figureOf(placed[0].id())->carried);
}

TEST_F(StageFixture, BubblesOnePlusOneStatusPerPieceAtTheirAnchors)
{
    const auto placed = place({{cat, 0.0}, {lamp, 0.6}});
    const QUuid catID = placed[0].id();
    bubbles.post(catID, BubbleKind::say, QStringLiteral("Hello"), std::nullopt);
    bubbles.post(catID, BubbleKind::think, QStringLiteral("Hmm"), std::nullopt);
    bubbles.post(catID, BubbleKind::status, QStringLiteral("Done ✓"), QStringLiteral("action"));
    bubbles.refresh();
    auto frames = view->bubbleFrames();
    ASSERT_EQ(frames.size(), 2u) << "one non-status and one status bubble";
    EXPECT_TRUE(view->bubbleTimerRunning());
    const QRectF piece = *view->pieceFrame(catID);
    for (const auto& f : frames) {
        if (f.kind == int(BubbleKind::status)) {
            EXPECT_NEAR(f.frame.left(), piece.right() + 4, 1e-6);
            EXPECT_NEAR(f.frame.bottom(), piece.bottom(), 1e-6);
        } else {
            // The piece stands at the left end of a 1000-point canvas: kept 60 points from the edge.
            EXPECT_GE(f.frame.center().x(), 60 - 1e-6);
            EXPECT_LE(f.frame.bottom(), piece.bottom());
        }
    }
    // A status changed in place keeps its view and shows the new text.
    bubbles.post(catID, BubbleKind::status, QStringLiteral("Shortcut failed"), QStringLiteral("action"));
    bubbles.refresh();
    bool updated = false;
    for (QQuickItem* child : view->canvas()->childItems())
        if (auto* b = qobject_cast<BubbleItem*>(child); b && b->isVisible())
            updated |= b->bubble().text == QStringLiteral("Shortcut failed");
    EXPECT_TRUE(updated);
    bubbles.clear(catID);
    bubbles.refresh();
    settle();
    EXPECT_TRUE(view->bubbleFrames().empty());
    EXPECT_FALSE(view->bubbleTimerRunning()) << "no bubble, no timer";
}

TEST_F(StageFixture, TheDrawingSinksWithTheDock)
{
    place({{cat, 0.5}});
    const double room = view->geometry().headroom() + view->geometry().lip();
    view->setSink(1);
    window.contentItem()->polish();
    settle();
    EXPECT_NEAR(view->canvasOffset().y(), 0.4 * room, 1e-9);
    view->setSink(0);
    EXPECT_NEAR(view->canvasOffset().y(), 0, 1e-9);
}

TEST_F(StageFixture, EveryPieceIsAButtonNamedAfterItThatPressesIt)
{
    QQmlEngine engine;
    StageLayerView::setAccessibilityEngine(&engine);
    const auto placed = place({{cat, 0.2}, {lamp, 0.6}});
    std::vector<QUuid> pressed;
    view->onAccessibilityPress = [&](const QUuid& id) { pressed.push_back(id); };
    int buttons = 0;
    for (QQuickItem* child : view->canvas()->childItems()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(child);
        if (!element || element->role() != QAccessible::Button)
            continue;
        ++buttons;
        const QString name = element->text(QAccessible::Name);
        EXPECT_TRUE(name == cat || name == lamp) << name.toStdString();
        ASSERT_TRUE(element->actionInterface());
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(pressed.size(), 2u);
    StageLayerView::setAccessibilityEngine(nullptr);
}

TEST_F(StageFixture, SettingsAskedForAPieceOpenOnceBesideIt)
{
    const auto placed = place({{cat, 0.3}});
    std::vector<std::pair<QUuid, QRect>> opened;
    view->onOpenSettings = [&](const QUuid& id, const QRect& r) { opened.emplace_back(id, r); };
    interaction.setSettingsFor(QUuid::createUuid()); // no such piece: ignored
    settle();
    EXPECT_TRUE(opened.empty());
    interaction.setSettingsFor(placed[0].id());
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, placed[0].id());
    EXPECT_EQ(opened[0].second.size(), view->pieceFrame(placed[0].id())->toAlignedRect().size());
    EXPECT_FALSE(interaction.settingsFor()) << "the request is taken";
}

TEST_F(StageFixture, FiguresFollowATallerCanvasAndARebuiltPieceKeepsItsDepth)
{
    const auto placed = place({{cat, 0.2}, {lamp, 0.6}});
    StageGeometry g = view->geometry();
    g.headroomUnits = 3; // more headroom (a taller piece came): a taller canvas, the same frames
    view->apply(g, 0);
    settle();
    for (const auto& i : placed) {
        const QRectF frame = *view->pieceFrame(i.id());
        EXPECT_NEAR(figureOf(i.id())->y(), frame.top(), 1e-6);
    }
    // A new version of the cat's package rebuilds its piece: still drawn behind the lamp.
    Figure* before = figureOf(placed[0].id());
    const QString folder = starter + QStringLiteral("/test__cat");
    ObjectPackage p = ObjectPackage::load(folder);
    p.manifest.version = QStringLiteral("2.0.0");
    p.save();
    shelf->reloadTemplates();
    settle();
    Figure* after = figureOf(placed[0].id());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_LT(after->z(), figureOf(placed[1].id())->z());
}
