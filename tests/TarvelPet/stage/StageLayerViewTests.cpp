#include "stage/StageLayerView.h"

#include "../life/PetPackages.h"
#include "HostilePictures.h"
#include "StageWorld.h"
#include "Stills.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/BubbleItem.h"
#include "life/Bubbles.h"
#include "life/Figure.h"
#include "life/FigureEffects.h"
#include "life/FigureTextures.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "life/PetDiary.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "stage/StageInteraction.h"
#include "world/Shelf.h"

#include <QAccessible>
#include <QBuffer>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace TarvelKit;

namespace {

// Lets the posted work run: pictures arriving from their worker included.
void settle()
{
    Stills::waitForArrivals();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QString layerCat = QStringLiteral("test/cat");
const QString lamp = QStringLiteral("test/lamp");
const QString layerBowl = QStringLiteral("test/bowl");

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
        writePackage(starter, layerCat, {QStringLiteral("pet")});
        writePackage(starter, lamp, {QStringLiteral("plant")});
        // A pet prop: a bowl the pet eats from.
        writePackage(starter, layerBowl, {QStringLiteral("pet-prop"), QStringLiteral("use-eat")});
        window.resize(1000, 300);
    }

    std::vector<Instance> place(const std::vector<std::pair<QString, double>>& pieces, bool drives = true)
    {
        std::vector<StageTest::World::Piece> list;
        for (const auto& [t, x] : pieces)
            list.push_back({t, x});
        w.open(list);
        w.openLives();
        StageGeometry g;
        g.dock = QSizeF(800, 80);
        g.margin = 100;
        makeView(drives, g);
        return shelf->instances();
    }

    // The fixture's stores and clock, for a view over them.
    StageLayerView::Environment services()
    {
        StageLayerView::Environment s;
        s.shelf = shelf.get();
        s.lives = lives.get();
        s.bubbles = &bubbles;
        s.interaction = &interaction;
        s.mediaTime = [this] { return media; };
        s.sharedFigureEnvironment = false;
        return s;
    }

    // A new view over the same stores (the panel was rebuilt), laid out for a geometry.
    void makeView(bool drives, const StageGeometry& g)
    {
        view.reset();
        view = std::make_unique<StageLayerView>(drives, window.contentItem(), services());
        view->setSize(window.size());
        view->apply(g, 0);
        settle();
    }

    Figure* figureOf(const QUuid& id) { return view->piece(id) ? view->piece(id)->figure : nullptr; }
};

TEST_F(StageFixture, OnePieceAndFigurePerLedgeInstanceWithPetPropsAtTheBack)
{
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.5}, {layerBowl, 0.8}});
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
    // Sized and placed from the stage geometry, on whole pixels.
    const QRectF frame = *view->pieceFrame(placed[0].id());
    EXPECT_EQ(catFigure->size(), frame.size());
    EXPECT_NEAR(catFigure->x(), frame.left(), 0.5);
    EXPECT_NEAR(catFigure->y(), frame.top(), 0.5);
    EXPECT_EQ(catFigure->x(), std::round(catFigure->x()));
    EXPECT_EQ(catFigure->y(), std::round(catFigure->y()));
}

TEST_F(StageFixture, AnEmptyLedgeLeavesOnlyTheEffectsLayer)
{
    place({});
    EXPECT_TRUE(view->order().empty());
    EXPECT_FALSE(view->bubbleTimerRunning());
}

TEST_F(StageFixture, AMirrorNeverStartsLives)
{
    const auto placed = place({{layerCat, 0.4}}, false);
    ASSERT_TRUE(figureOf(placed[0].id()));
    EXPECT_FALSE(lives->life(placed[0].id())->running);
}

TEST_F(StageFixture, PlacementChangesKeepTheFigureAndRemovalDropsItsBubbles)
{
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.6}});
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
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.6}});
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
    const auto placed = place({{layerCat, 0.0}, {lamp, 0.6}});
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
    place({{layerCat, 0.5}});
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
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.6}});
    std::vector<QUuid> pressed;
    view->onAccessibilityPress = [&](const QUuid& id) { pressed.push_back(id); };
    int buttons = 0;
    for (QQuickItem* child : view->canvas()->childItems()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(child);
        if (!element || element->role() != QAccessible::Button)
            continue;
        ++buttons;
        const QString name = element->text(QAccessible::Name);
        EXPECT_TRUE(name == layerCat || name == lamp) << name.toStdString();
        ASSERT_TRUE(element->actionInterface());
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(pressed.size(), 2u);
    StageLayerView::setAccessibilityEngine(nullptr);
}

TEST_F(StageFixture, APieceButtonStandsOnItsPieceAndFollowsItWhenItMoves)
{
    QQmlEngine engine;
    StageLayerView::setAccessibilityEngine(&engine);
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.6}});
    const QUuid catID = placed[0].id(), lampID = placed[1].id();
    const auto elementFrame = [&](const QUuid& id) {
        const QQuickItem* element = view->piece(id)->element.data();
        return element ? QRectF(element->position(), element->size()) : QRectF();
    };
    ASSERT_EQ(elementFrame(catID), *view->pieceFrame(catID)) << "a new button stands on its piece at once";
    ASSERT_EQ(elementFrame(lampID), *view->pieceFrame(lampID));
    const QRectF catBefore = elementFrame(catID), lampBefore = elementFrame(lampID);

    // As a pet arrives: its life stands at the new place and the shelf keeps it.
    lives->life(catID)->place(0.7);
    shelf->move(catID, 0.7);
    settle();
    ASSERT_NE(view->pieceFrame(catID)->topLeft(), catBefore.topLeft());
    EXPECT_TRUE(QTest::qWaitFor([&] { return elementFrame(catID) == *view->pieceFrame(catID); }, 60000))
        << "the moved piece's button follows it";
    EXPECT_EQ(elementFrame(lampID), lampBefore) << "the other stays where its piece stands";
    StageLayerView::setAccessibilityEngine(nullptr);
}

TEST_F(StageFixture, SettingsAskedForAPieceOpenOnceBesideIt)
{
    const auto placed = place({{layerCat, 0.3}});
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
    const auto placed = place({{layerCat, 0.2}, {lamp, 0.6}});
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

// Paints a package's still and poses in one opaque colour, so that the drawn stage shows where it
// stands.
void paintPictures(const QString& library, const QString& id, QColor colour, QSize size)
{
    const QString folder = library + u'/' + QString(id).replace(u'/', QStringLiteral("__"));
    const ObjectPackage p = ObjectPackage::load(folder);
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(folder + u'/' + p.manifest.look.still, "PNG"));
    for (const auto& [pose, path] : p.manifest.look.poses)
        ASSERT_TRUE(picture.save(folder + u'/' + path, "PNG"));
}

// The bounding box of the pixels near a colour.
QRect inked(const QImage& image, QColor colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 30)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// What the ledge panel shows: each piece's picture inside its own frame of the stage geometry
// (its place along the ledge, depth 0.5), its bottom on the middle of the top face, however the
// dock moves or resizes, as the drawing sinks, and in a rebuilt panel.
TEST_F(StageFixture, EachPieceIsDrawnAtItsOwnPlaceStandingOnTheFace)
{
    const QColor red(220, 20, 20), blue(20, 20, 220);
    paintPictures(starter, layerCat, red, {40, 40});
    paintPictures(starter, lamp, blue, {30, 60});
    window.setColor(Qt::white);
    const auto placed = place({{layerCat, 0.5}, {lamp, 0.85}});
    const std::pair<QUuid, QColor> pieces[] = {{placed[0].id(), red}, {placed[1].id(), blue}};
    auto check = [&] {
        settle();
        const QImage drawn = window.grabWindow();
        const StageGeometry& g = view->geometry();
        const QPointF canvas = view->canvasOffset();
        for (const auto& [id, colour] : pieces) {
            const Instance instance = *w.placed(id);
            const ObjectPackage package = w.package(instance);
            const QRectF frame =
                g.pieceFrame(instance, package, ObjectArt::aspectRatio(package), std::nullopt, 0.5).translated(canvas);
            const QRect box = inked(drawn, colour);
            ASSERT_FALSE(box.isEmpty()) << "nothing drawn in the piece's colour";
            EXPECT_NEAR(box.left(), frame.left(), 1);
            EXPECT_NEAR(box.right() + 1, frame.right(), 1);
            EXPECT_NEAR(box.top(), frame.top(), 1);
            // The picture (foot 0) stands on the middle of the top face at its place.
            const QPointF ground = g.surfacePoint(instance.placement.x, 0.5) + canvas;
            EXPECT_NEAR(box.bottom() + 1, ground.y(), 1);
            EXPECT_NEAR((box.left() + box.right() + 1) / 2.0, ground.x(), 1);
        }
    };
    StageGeometry g = view->geometry();
    struct Step {
        const char* name;
        std::function<void(StageGeometry&)> change;
    };
    const Step steps[] = {
        {"first layout", [](StageGeometry&) {}},
        {"the dock moved along the screen", [](StageGeometry& g) { g.margin = 40; }},
        {"the dock grew taller", [](StageGeometry& g) { g.dock = QSizeF(800, 100); }},
        {"the dock shrank and moved", [](StageGeometry& g) { g.dock = QSizeF(700, 60), g.margin = 120; }},
        {"a flat ledge", [](StageGeometry& g) { g.flat = true; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(g);
        view->apply(g, 0);
        check();
    }
    {
        SCOPED_TRACE("the dock hid and the drawing sank");
        view->setSink(1);
        check();
        view->setSink(0);
    }
    {
        SCOPED_TRACE("a rebuilt panel");
        g.flat = false;
        makeView(true, g);
        check();
    }
}

// The ledge preview's figures draw a resting piece's breathing on a coarse grid of their own
// (once a second), which the page's other slow animations share; the ledge's own figure of the
// same piece draws it on its own finer grid.
TEST_F(StageFixture, AMirrorDrawsARestingPieceOnItsCoarseGrid)
{
    const QString breather = QStringLiteral("test/breather");
    ObjectManifest m = StageTest::manifest(breather, QStringLiteral("Breather"), {QStringLiteral("pet")}, 3);
    m.look.motion = {Motion::breathe};
    w.add(m);
    const auto placed = place({{breather, 0.5}});
    StageLayerView mirror(false, window.contentItem(), services());
    mirror.setSize(window.size());
    StageGeometry g;
    g.dock = QSizeF(800, 80);
    g.margin = 100;
    mirror.apply(g, 0);
    window.show();
    settle();
    Figure* ledge = figureOf(placed[0].id());
    Figure* mirrored = mirror.piece(placed[0].id()) ? mirror.piece(placed[0].id())->figure : nullptr;
    ASSERT_TRUE(ledge && mirrored);
    for (Figure* f : {ledge, mirrored})
        f->render();
    ASSERT_TRUE(ledge->hasAnimation(QStringLiteral("breathe")));
    ASSERT_TRUE(mirrored->hasAnimation(QStringLiteral("breathe")));

    // 4 s of the stage's clock, each figure woken when it asked to be.
    struct Drawn {
        Figure* figure;
        int wakes = 0, offTheMirrorsGrid = 0;
        qint64 frames = 0;
    } drawn[] = {{ledge}, {mirrored}};
    for (Drawn& d : drawn)
        d.frames = -d.figure->updatesRequested();
    const double end = media + 4;
    while (true) {
        double next = INFINITY;
        for (const Drawn& d : drawn)
            if (d.figure->nextWake())
                next = std::min(next, *d.figure->nextWake());
        if (!(next <= end))
            break;
        media = next;
        for (Drawn& d : drawn)
            if (d.figure->nextWake() && *d.figure->nextWake() <= media) {
                const double lines = media * StageLayerView::mirrorRestingFrameRate;
                d.offTheMirrorsGrid += std::abs(lines - std::round(lines)) > 1e-6;
                ++d.wakes;
                d.figure->tick();
            }
    }
    for (Drawn& d : drawn)
        d.frames += d.figure->updatesRequested();
    const Drawn &onLedge = drawn[0], &inMirror = drawn[1];
    EXPECT_EQ(inMirror.offTheMirrorsGrid, 0);
    EXPECT_GE(inMirror.frames, 2) << "the mirror's piece still breathes";
    EXPECT_LE(inMirror.frames, int(4 * StageLayerView::mirrorRestingFrameRate));
    EXPECT_GT(onLedge.offTheMirrorsGrid, 0) << "the ledge's figure keeps its own grid";
    EXPECT_GT(onLedge.frames, inMirror.frames);
}

// A mirror redraws one area around all its figures whenever one of them asks for a frame: at every
// frame of two breathing, swaying pieces at either end of the ledge and one in the middle, the area
// holds each figure's drawing as it stands (breathing and swaying take it beyond the figure's box);
// the area itself leaves the picture as it was. The ledge's own view has no such area.
TEST_F(StageFixture, AMirrorRedrawsOneAreaAroundAllItsFigures)
{
    const QString swayer = QStringLiteral("test/swayer");
    ObjectManifest m = StageTest::manifest(swayer, QStringLiteral("Swayer"), {QStringLiteral("pet")}, 3);
    m.look.motion = {Motion::breathe, Motion::sway};
    w.add(m);
    const auto placed = place({{swayer, 0.05}, {swayer, 0.5}, {swayer, 0.95}});
    QQuickWindow mirrorWindow;
    mirrorWindow.setColor(Qt::white);
    mirrorWindow.resize(window.size());
    StageLayerView mirror(false, mirrorWindow.contentItem(), services());
    mirror.setSize(mirrorWindow.size());
    StageGeometry g;
    g.dock = QSizeF(800, 80);
    g.margin = 100;
    mirror.apply(g, 0);
    window.show();
    mirrorWindow.show();
    settle();
    std::vector<Figure*> figures;
    for (const Instance& i : placed) {
        Figure* f = mirror.piece(i.id()) ? mirror.piece(i.id())->figure : nullptr;
        ASSERT_TRUE(f);
        f->render();
        ASSERT_TRUE(f->hasAnimation(QStringLiteral("sway")));
        figures.push_back(f);
    }

    int frames = 0;
    double widest = 0;
    const double end = media + 3;
    while (true) {
        double next = INFINITY;
        for (Figure* f : figures)
            if (f->nextWake())
                next = std::min(next, *f->nextWake());
        if (!(next <= end))
            break;
        media = next;
        for (Figure* f : figures) {
            if (!f->nextWake() || *f->nextWake() > media)
                continue;
            const qint64 before = f->updatesRequested();
            f->tick();
            if (f->updatesRequested() == before)
                continue;
            ++frames;
            const QRectF area = mirror.figureFrameArea();
            for (Figure* other : figures) {
                const QRectF drawn =
                    other->mapRectToItem(mirror.canvas(), other->drawingTransform(other->drawn()).mapRect(other->boundingRect()));
                widest = std::max(widest, drawn.width() - other->width());
                EXPECT_TRUE(area.contains(drawn)) << "at " << media << " the area " << area.x() << "," << area.y() << " "
                                                  << area.width() << "x" << area.height() << " leaves out a drawing at "
                                                  << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
            }
        }
    }
    EXPECT_GE(frames, 6) << "the pieces breathe and sway in the mirror";
    EXPECT_GT(widest, 0) << "swaying takes a drawing beyond its box";
    EXPECT_TRUE(view->figureFrameArea().isEmpty());

    // Clear: where no figure stands, the area shows the window's own colour.
    settle();
    const QImage picture = mirrorWindow.grabWindow();
    const QRect area = mirror.figureFrameArea().translated(mirror.canvasOffset()).toAlignedRect();
    ASSERT_FALSE(area.isEmpty());
    QRegion figuresDrawn;
    for (Figure* f : figures)
        figuresDrawn += f->mapRectToItem(nullptr, f->drawingTransform(f->drawn()).mapRect(f->boundingRect()))
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1);
    int checked = 0, changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            if (!figuresDrawn.contains(QPoint(x, y)) && picture.rect().contains(x, y)) {
                ++checked;
                changed += picture.pixelColor(x, y) != QColor(Qt::white);
            }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(changed, 0);
}

// The ledge draws its pieces without decoding a picture on the main thread: each piece is drawn
// once its still has arrived from the worker.
TEST_F(StageFixture, DrawingTheLedgeDecodesNoPictureOnTheMainThread)
{
    const QColor red(220, 20, 20), blue(20, 20, 220);
    paintPictures(starter, layerCat, red, {40, 40});
    paintPictures(starter, lamp, blue, {30, 60});
    window.setColor(Qt::white);
    const int mainBefore = Raster::mainThreadDecodes();
    place({{layerCat, 0.3}, {lamp, 0.7}});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage drawn = window.grabWindow();
            return !inked(drawn, red).isEmpty() && !inked(drawn, blue).isEmpty();
        },
        60000))
        << "both pieces drawn";
    EXPECT_EQ(Raster::mainThreadDecodes() - mainBefore, 0);
}

// A piece whose still is a thin bar, 16384 × 1, placed three units tall asks for a frame millions
// of pixels wide: it is drawn across the window, and what is made for the screen stays within the
// window and a margin, never the size the piece asks for. Such a piece was installed before
// installing refused it, or came with the app: it is drawn, bounded.
void thinStillOnTheLedge(StageFixture& f, const QString& still, const QByteArray& bytes, QColor colour)
{
    const QString folder = f.starter + u'/' + QString(lamp).replace(u'/', QStringLiteral("__"));
    ObjectPackage package = ObjectPackage::load(folder);
    package.manifest.look.still = still;
    for (auto& [pose, path] : package.manifest.look.poses)
        path = still;
    package.manifest.size.height = 3;
    package.save();
    writeTestFile(folder + u'/' + still, bytes);
    f.window.setColor(Qt::white);
    const auto placed = f.place({{lamp, 0.5}});
    const QUuid id = placed[0].id();
    // The frame the piece asks for: three units tall, 16384 times as wide.
    ASSERT_GT(f.view->pieceFrame(id)->width(), 1e6);
    settle();
    ASSERT_FALSE(f.figureOf(id)->drawn().contents.isNull()) << "the still has arrived";
    const QRect box = inked(f.window.grabWindow(), colour);
    EXPECT_EQ(box.left(), 0) << "the bar reaches across the window";
    EXPECT_EQ(box.right(), f.window.width() - 1);
    // Made for the screen: at most the window and its margin, against millions of pixels.
    const QSize largest = FigureTextures::of(&f.window)->largestFrameMade();
    EXPECT_GT(largest.width(), 0);
    EXPECT_LE(largest.width(), f.window.width() + 512);
    EXPECT_LE(largest.height(), f.window.height() + 512);
}

TEST_F(StageFixture, AThinPngStillOnTheLedgeIsDrawnNoLargerThanTheWindow)
{
    const QColor red(220, 20, 20);
    QImage bar(16384, 1, QImage::Format_ARGB32);
    bar.fill(red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bar.save(&buffer, "PNG"));
    thinStillOnTheLedge(*this, QStringLiteral("look/still.png"), png, red);
}

TEST_F(StageFixture, AThinGifStillOnTheLedgeIsDrawnNoLargerThanTheWindow)
{
    const QColor red(220, 20, 20);
    thinStillOnTheLedge(*this, QStringLiteral("look/still.gif"),
                        HostilePictures::framesGif({16384, 1}, {qRgb(255, 255, 255), red.rgb()}, 0,
                                                   {{QRect(0, 0, 16384, 1), 1}}),
                        red);
}

// The lamp standing `height` units tall, without motion: each copy shows one still frame.
void tallStillLamp(const QString& starter, double height, QColor colour)
{
    paintPictures(starter, lamp, colour, {64, 64});
    const QString folder = starter + u'/' + QString(lamp).replace(u'/', QStringLiteral("__"));
    ObjectPackage package = ObjectPackage::load(folder);
    package.manifest.size.height = height;
    package.manifest.look.motion.clear();
    package.save();
}

// Copies of one piece show the one frame made for the screen: ten copies of a piece nine units
// tall (frames over a thousand pixels square, each past what was kept before) cost what one costs,
// one frame for each way they face, and none is left to the scene graph for want of room.
TEST_F(StageFixture, CopiesOfAPieceShareTheFrameMadeForTheScreen)
{
    const QColor green(20, 160, 60);
    tallStillLamp(starter, 9, green);
    window.setColor(Qt::white);
    const qint64 bytesBefore = FigureTextures::displayFrameBytes();
    std::vector<std::pair<QString, double>> copies;
    for (int i = 0; i < 10; ++i)
        copies.emplace_back(lamp, 0.05 + 0.1 * i);
    const auto placed = place(copies);
    ASSERT_EQ(placed.size(), 10u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inked(window.grabWindow(), green).isEmpty(); }, 60000));
    std::set<double> facings;
    QSizeF size;
    for (const auto& instance : placed) {
        Figure* figure = figureOf(instance.id());
        ASSERT_TRUE(figure);
        ASSERT_FALSE(figure->drawn().contents.isNull()) << "the still has arrived";
        facings.insert(figure->drawn().mirror);
        size = figure->size();
    }
    ASSERT_GT(size.width() * size.height() * 4, double(FigureTextures::keptFrameBytes)) << "a frame past the kept ones";
    FigureTextures* cache = FigureTextures::of(&window);
    ASSERT_TRUE(cache);
    EXPECT_LE(cache->displayFramesMade(), int(facings.size()));
    EXPECT_EQ(cache->displayFramesRefused(), 0);
    const double oneFrame = (std::ceil(size.width()) + 2) * (std::ceil(size.height()) + 2) * 4;
    EXPECT_LE(double(FigureTextures::displayFrameBytes() - bytesBefore), double(facings.size()) * oneFrame);
}

// However many large frames the pieces ask for, the frames made for the screen stay within the
// app's budget together; the pieces without room are drawn all the same, from their picture.
TEST_F(StageFixture, FramesForTheScreenStayWithinTheAppsBudget)
{
    const QColor green(20, 160, 60);
    tallStillLamp(starter, 9, green);
    window.setColor(Qt::white);
    window.resize(4000, 300);
    // Four sizes of one piece far apart on a long dock: four frames of more than 4 MB, none like
    // another, more than the budget together.
    std::vector<StageTest::World::Piece> pieces;
    for (int i = 0; i < 4; ++i)
        pieces.push_back({lamp, 0.05 + 0.3 * i, Placement::Layer::ledge, 1.0 + 0.05 * i});
    w.open(pieces);
    w.openLives();
    StageGeometry g;
    g.dock = QSizeF(3800, 80);
    g.margin = 100;
    makeView(true, g);
    qint64 most = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage drawn = window.grabWindow();
            most = std::max(most, FigureTextures::displayFrameBytes());
            return !inked(drawn, green).isEmpty();
        },
        60000));
    std::vector<QRectF> frames;
    for (const auto& instance : shelf->instances()) {
        Figure* figure = figureOf(instance.id());
        ASSERT_TRUE(figure);
        ASSERT_FALSE(figure->drawn().contents.isNull());
        frames.push_back(*view->pieceFrame(instance.id()));
    }
    FigureTextures* cache = FigureTextures::of(&window);
    ASSERT_TRUE(cache);
    EXPECT_GT(cache->displayFramesRefused(), 0) << "the four frames do not fit together";
    EXPECT_LE(most, FigureTextures::displayFrameBudget);
    EXPECT_LE(FigureTextures::displayFrameBytes(), FigureTextures::displayFrameBudget);
    // Every piece is drawn: its colour stands on the line through its middle, which no other
    // piece reaches.
    const QImage drawn = window.grabWindow();
    for (size_t i = 0; i < frames.size(); ++i) {
        const double middle = frames[i].center().x();
        for (size_t j = 0; j < frames.size(); ++j)
            ASSERT_TRUE(i == j || middle < frames[j].left() || middle > frames[j].right()) << "pieces apart";
        const int y = int(std::clamp(frames[i].bottom() - 4, 1.0, window.height() - 2.0));
        EXPECT_EQ(drawn.pixelColor(int(middle), y), green) << i;
    }
}

} // namespace
