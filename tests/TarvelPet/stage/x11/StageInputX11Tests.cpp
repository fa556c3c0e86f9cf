// Runs under its own Xvfb: real clicks (XTest) on the ledge panel. A click on the empty ledge goes
// to the window below it; a click on a piece reaches the piece; a drag carries the piece and the
// drop moves it in world.json.
#include "IdleTimer.h"
#include "Stills.h"
#include "../../life/PetPackages.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/Bubbles.h"
#include "life/Figure.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/PointerSource.h"
#include "platform/Settings.h"
#include "platform/x11/X11StageWindows.h"
#include "stage/DockObserver.h"
#include "stage/PointerWatch.h"
#include "stage/StageController.h"
#include "stage/StageInputItem.h"
#include "stage/StageInteraction.h"
#include "stage/StageLayerView.h"
#include "stage/StagePanel.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace TarvelKit;

namespace {

void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

class StageInputX11 : public ::testing::Test {
protected:
    StageInputX11()
        : settings(folder.file(QStringLiteral("settings.conf"))), observer(source, clock, [](auto&, auto&) {}),
          controller(observer, settings, clock, windows, nullptr, nullptr, [](auto&, auto&) {})
    {
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
        // One solid piece in the middle of the ledge: its whole picture is ink.
        const QString starter = folder.file(QStringLiteral("starter"));
        writePackage(starter, QStringLiteral("test/box"), {QStringLiteral("ornament")});
        QImage solid(64, 64, QImage::Format_ARGB32);
        solid.fill(Qt::darkGreen);
        solid.save(starter + QStringLiteral("/test__box/look/still.png"));
        solid.save(starter + QStringLiteral("/test__box/look/poses/stand.png"), "PNG");
        const QString data = folder.file(QStringLiteral("data"));
        WorldStore(data + QStringLiteral("/world.json"))
            .save(WorldDocument({Instance(QUuid::createUuid(), ObjectID(QStringLiteral("test/box")),
                                          Placement(0.5, Placement::Layer::ledge, 1, false), {}, {}, clock.now())}));
        shelf = std::make_unique<Shelf>(data, starter, clock, settings);
        diary = std::make_unique<PetDiary>(settings, clock, *shelf);
        LifeEnvironment services;
        services.clock = &clock;
        services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        services.seed = 1;
        lives = std::make_unique<Lives>(*shelf, *diary, services);

        controller.makeStageView = [this](QQuickItem* parent) {
            StageLayerView::Environment s;
            s.shelf = shelf.get();
            s.lives = lives.get();
            s.bubbles = &bubbles;
            s.interaction = &interaction;
            s.sharedFigureEnvironment = false;
            return new StageLayerView(true, parent, s);
        };
        controller.makeInputItem = [this](QQuickItem* parent) {
            StageInput::Environment s;
            s.shelf = shelf.get();
            s.interaction = &interaction;
            s.bubbles = &bubbles;
            s.life = [this](const QUuid& id) { return lives->life(id); };
            s.primaryAction = [this](const Instance& i, const ObjectPackage&, Life&) { clicked.push_back(i.id()); };
            return new StageInputItem(s, parent);
        };
        controller.setPointerSource(pointer);
        x = xcb_connect(nullptr, nullptr);
    }
    ~StageInputX11() override { xcb_disconnect(x); }

    // A plain window under the whole screen that records button presses.
    xcb_window_t makeWindowBelow()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const xcb_window_t w = xcb_generate_id(x);
        const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1920, 1080, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(x, w);
        // Below every other window.
        const uint32_t below[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(x, w, XCB_CONFIG_WINDOW_STACK_MODE, below);
        xcb_flush(x);
        return w;
    }
    int pressesBelow()
    {
        int n = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            n += (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
            std::free(e);
        }
        return n;
    }

    // Moves the real pointer (and tells the watch, which follows raw motion in the app).
    void moveTo(QPointF screenPoint)
    {
        xcb_test_fake_input(x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, int16_t(screenPoint.x()),
                            int16_t(screenPoint.y()), 0);
        xcb_flush(x);
        settle(3);
        pointer.moveTo(QPointF(screenPoint.x(), 1080 - screenPoint.y()));
        settle(3);
    }
    // Warps the pointer, as xdotool, remote desktops and accessibility tools move it: no raw motion
    // tells anyone, and the stage's pointer watch is not told either.
    void warpTo(QPointF screenPoint)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        xcb_warp_pointer(x, XCB_NONE, root, 0, 0, 0, 0, int16_t(screenPoint.x()), int16_t(screenPoint.y()));
        xcb_flush(x);
        settle(3);
    }
    void button(bool down, int which = 1)
    {
        xcb_test_fake_input(x, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(which), XCB_CURRENT_TIME, XCB_NONE,
                            0, 0, 0);
        xcb_flush(x);
        settle(5);
    }
    // A point of the stage on the screen.
    QPointF onScreen(QPointF stagePoint)
    {
        return controller.stageView()->mapToGlobal(stagePoint);
    }
    // The centre of the piece on the screen.
    QPointF pieceOnScreen()
    {
        StageLayerView* view = controller.stageView();
        const QUuid id = view->order().front();
        return onScreen(view->pieceFrame(id)->translated(view->canvasOffset()).center());
    }
    // Starts the stage over a window below it and parks the pointer at the top of the screen, far
    // from the ledge; `id` is the ledge's one piece.
    void startWithThePointerAway(QUuid& id)
    {
        makeWindowBelow();
        controller.start();
        settle(20);
        ASSERT_NE(controller.stageView(), nullptr);
        ASSERT_EQ(controller.stageView()->order().size(), 1u);
        ASSERT_TRUE(Stills::waitForArrivals());
        id = controller.stageView()->order().front();
        moveTo(QPointF(960, 10));
        ASSERT_FALSE(controller.pointerWatch()->inside());
    }
    // A click where the pointer stands reaches the piece `id` and nothing below the ledge.
    void expectTheClickReaches(const QUuid& id)
    {
        button(true);
        button(false);
        EXPECT_EQ(pressesBelow(), 0) << "the press went through to the window below";
        EXPECT_EQ(clicked, std::vector<QUuid>{id});
    }

    TempFolder folder;
    Settings settings;
    ManualClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime)};
    FakeDockSource source;
    X11StageWindows windows;
    DockObserver observer;
    StageController controller;
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<PetDiary> diary;
    std::unique_ptr<Lives> lives;
    Bubbles bubbles;
    StageInteraction interaction;
    FakePointerSource pointer;
    std::vector<QUuid> clicked;
    xcb_connection_t* x = nullptr;
};

TEST_F(StageInputX11, ClicksPassThroughTheEmptyLedgeAndReachThePieces)
{
    makeWindowBelow();
    controller.start();
    settle(20);
    ASSERT_NE(controller.ledgePanel(), nullptr);
    ASSERT_NE(controller.stageView(), nullptr);
    ASSERT_EQ(controller.stageView()->order().size(), 1u);
    // The piece is clicked once it is drawn: its still has come from its worker.
    ASSERT_TRUE(Stills::waitForArrivals());
    pressesBelow();

    // The empty ledge, left of the piece: the window below gets the click.
    const QSizeF stage = controller.stageView()->size();
    moveTo(onScreen(QPointF(60, stage.height() - 20)));
    EXPECT_FALSE(controller.pointerWatch()->over());
    button(true);
    button(false);
    EXPECT_EQ(pressesBelow(), 1);
    EXPECT_TRUE(clicked.empty());

    // The piece: the panel takes the click and the piece runs its primary action.
    moveTo(pieceOnScreen());
    ASSERT_TRUE(controller.pointerWatch()->over());
    button(true);
    button(false);
    EXPECT_EQ(pressesBelow(), 0);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked.front(), controller.stageView()->order().front());
}

TEST_F(StageInputX11, ADragCarriesThePieceAndTheDropMovesItInTheWorld)
{
    controller.start();
    settle(20);
    ASSERT_NE(controller.stageView(), nullptr);
    ASSERT_TRUE(Stills::waitForArrivals());
    const QUuid id = controller.stageView()->order().front();
    const QPointF start = pieceOnScreen();
    moveTo(start);
    ASSERT_TRUE(controller.pointerWatch()->over());
    button(true);
    // Past the 4-point threshold, then on to the right.
    for (int dx = 2; dx <= 120; dx += 6)
        moveTo(start + QPointF(dx, 0));
    EXPECT_TRUE(interaction.carry());
    button(false);
    EXPECT_FALSE(interaction.carry());
    EXPECT_TRUE(clicked.empty()) << "a carry is not a click";
    const double x = shelf->instances().front().placement.x;
    EXPECT_GT(x, 0.55);
    // Saved: a fresh read of world.json has the new place.
    const auto saved = WorldStore(folder.file(QStringLiteral("data/world.json"))).load();
    EXPECT_NEAR(saved.instances.front().placement.x, x, 1e-9);
    EXPECT_EQ(saved.instances.front().id(), id);
}

TEST_F(StageInputX11, ThePiecesComeAliveOnceTheLedgeShows)
{
    controller.start();
    settle(30);
    StageLayerView* view = controller.stageView();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->size().isEmpty()) << "the view covers the panel";
    const QUuid id = view->order().front();
    EXPECT_TRUE(view->isOnScreen());
    EXPECT_TRUE(lives->life(id)->live()) << "a shown piece's life runs live";
    const Figure* figure = view->piece(id)->figure;
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(figure->hasAnimation(QStringLiteral("breathe")));
}

// A pointer that no raw motion announces (warped, as xdotool and remote desktops move it, then pressed
// through XTEST) still reaches the pieces, and still passes by them: the panel's input region is the
// pieces' own pixels, so the X server itself routes each press.
TEST_F(StageInputX11, APointerNoMotionAnnouncesReachesThePiecesAndPassesBesideThem)
{
    makeWindowBelow();
    std::vector<QUuid> menus;
    controller.onMenu = [&](const QUuid& id, QPointF) { menus.push_back(id); };
    controller.start();
    settle(20);
    ASSERT_NE(controller.stageView(), nullptr);
    ASSERT_EQ(controller.stageView()->order().size(), 1u);
    const QUuid id = controller.stageView()->order().front();
    pressesBelow();

    warpTo(pieceOnScreen());
    button(true);
    button(false);
    EXPECT_EQ(pressesBelow(), 0);
    EXPECT_EQ(clicked, std::vector<QUuid>{id});

    button(true, 3);
    button(false, 3);
    EXPECT_EQ(pressesBelow(), 0);
    EXPECT_EQ(menus, std::vector<QUuid>{id});

    // Right beside the piece (its picture is all ink): 5 points past the hit test's 3-point band.
    const QRectF frame = controller.stageView()->pieceFrame(id)->translated(controller.stageView()->canvasOffset());
    for (const QPointF beside : {QPointF(frame.right() + 5, frame.center().y()), QPointF(frame.left() - 6, frame.center().y()),
                                 QPointF(frame.center().x(), frame.top() - 6)}) {
        warpTo(onScreen(beside));
        button(true);
        button(false);
        EXPECT_EQ(pressesBelow(), 1) << beside.x() << ", " << beside.y();
    }
    // In the room above the stage too.
    warpTo(onScreen(QPointF(frame.center().x(), -60)));
    button(true);
    button(false);
    EXPECT_EQ(pressesBelow(), 1);
    EXPECT_EQ(clicked.size(), 1u);
}

// While the pointer is away from the ledge the input region lags behind pieces that move: a piece
// that moved twice and then stood still takes the click as soon as the pointer comes over it, with
// no frame drawn in between to bring the region up to date.
TEST_F(StageInputX11, APieceThatMovedWhileThePointerWasAwayTakesTheClickOnceThePointerComes)
{
    QUuid id;
    ASSERT_NO_FATAL_FAILURE(startWithThePointerAway(id));
    Life* life = lives->life(id);
    ASSERT_NE(life, nullptr);
    const QPointF before = pieceOnScreen();
    life->place(0.2);
    settle(5);
    life->place(0.8);
    settle(5);
    const QPointF after = pieceOnScreen();
    ASSERT_GT(after.x() - before.x(), 100) << "the piece moved along the ledge";
    pressesBelow();

    moveTo(after);
    ASSERT_TRUE(controller.pointerWatch()->over());
    expectTheClickReaches(id);
}

// The ledge shows before its piece's still has come from its worker, and the piece then takes no
// press yet; the still's arrival alone makes the panel take presses on it, though the piece shows
// the same picture and (without idle motion) draws nothing more. A user clicks a piece as soon as
// it is drawn.
TEST_F(StageInputX11, APieceTakesPressesOnceItsStillHasArrived)
{
    const QString box = folder.file(QStringLiteral("starter/test__box"));
    ObjectPackage package = ObjectPackage::load(box);
    package.manifest.look.motion.clear();
    package.save();
    shelf->reloadTemplates();
    makeWindowBelow();
    moveTo(QPointF(960, 10));
    controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.ledgePanel() && controller.stageView(); }, 60000));
    StagePanel* panel = controller.ledgePanel();
    ASSERT_EQ(controller.stageView()->order().size(), 1u);
    const QUuid id = controller.stageView()->order().front();
    const auto takes = [panel](QPointF screen) {
        const QPoint local = ((screen - QPointF(panel->position())) * panel->devicePixelRatio()).toPoint();
        const auto& region = panel->inputRegion();
        return std::any_of(region.begin(), region.end(), [&](const QRect& r) { return r.contains(local); });
    };
    ASSERT_TRUE(Stills::waitForArrivals());
    EXPECT_TRUE(QTest::qWaitFor([&] { return takes(pieceOnScreen()); }, 60000)) << "the arrived still takes presses";
    pressesBelow();
    moveTo(pieceOnScreen());
    ASSERT_TRUE(controller.pointerWatch()->over());
    expectTheClickReaches(id);
}

// Frames in which the pieces stand where they stood and show pictures already measured keep the
// ledge's input region as it is, without measuring the scene again; a piece that moves has it
// measured and followed on the next frame, and a click on it still lands.
TEST_F(StageInputX11, FramesOfPiecesStandingStillKeepTheRegionWithoutMeasuringIt)
{
    QUuid id;
    ASSERT_NO_FATAL_FAILURE(startWithThePointerAway(id));
    StagePanel* panel = controller.ledgePanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->inputRegion().empty());
    int frames = 0;
    QObject::connect(panel, &QQuickWindow::afterAnimating, panel, [&frames] { ++frames; });
    // Frames with nothing moved, the pointer away and then over the panel's empty ledge.
    for (const QPointF& pointer : {QPointF(960, 10), QPointF(700, 1040)}) {
        moveTo(pointer);
        const quint64 workings = controller.regionWorkings();
        const std::vector<QRect> region = panel->inputRegion();
        const int start = frames;
        for (int i = 0; i < 6; ++i) {
            panel->update();
            ASSERT_TRUE(QTest::qWaitFor([&] { return frames > start + i; }, 60000));
        }
        EXPECT_EQ(controller.regionWorkings(), workings) << "at " << pointer.x() << ", " << pointer.y();
        EXPECT_EQ(panel->inputRegion(), region);
    }
    // A piece that moves is measured on its next frame.
    moveTo(QPointF(960, 10));
    const quint64 workings = controller.regionWorkings();
    const std::vector<QRect> region = panel->inputRegion();
    Life* life = lives->life(id);
    ASSERT_NE(life, nullptr);
    life->place(0.8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->inputRegion() != region; }, 60000));
    EXPECT_GT(controller.regionWorkings(), workings);
    pressesBelow();
    moveTo(pieceOnScreen());
    ASSERT_TRUE(controller.pointerWatch()->over());
    expectTheClickReaches(id);
}

// The same with a pointer no motion announces, and a piece with no idle motion of its own: nothing
// tells the stage the pointer comes and no frame follows the piece's last step, so the region must
// catch up with the piece by itself within a moment of it standing still; a press warped onto the
// piece then reaches it.
TEST_F(StageInputX11, APieceThatMovedWhileThePointerWasAwayTakesAWarpedClickOnceItStands)
{
    // A still picture: the piece draws only when it moves.
    const QString box = folder.file(QStringLiteral("starter/test__box"));
    ObjectPackage package = ObjectPackage::load(box);
    package.manifest.look.motion.clear();
    package.save();
    shelf->reloadTemplates();
    QUuid id;
    ASSERT_NO_FATAL_FAILURE(startWithThePointerAway(id));
    ASSERT_FALSE(controller.stageView()->piece(id)->figure->hasAnimation(QStringLiteral("breathe")));
    Life* life = lives->life(id);
    ASSERT_NE(life, nullptr);
    StagePanel* panel = controller.ledgePanel();
    ASSERT_NE(panel, nullptr);
    // Whether the panel takes presses at a point of the screen.
    const auto takes = [panel](QPointF screen) {
        const QPoint local = ((screen - QPointF(panel->position())) * panel->devicePixelRatio()).toPoint();
        const auto& region = panel->inputRegion();
        return std::any_of(region.begin(), region.end(), [&](const QRect& r) { return r.contains(local); });
    };
    const QPointF before = pieceOnScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes(before); }, 60000)) << "the piece takes presses where it stands";
    // Steps in quick succession, as a piece walks or the ledge follows a dock that grows in steps:
    // each lands within a moment of the one before.
    for (const double x : {0.6, 0.7, 0.8}) {
        life->place(x);
        settle(2);
    }
    const QPointF after = pieceOnScreen();
    ASSERT_GT(after.x() - before.x(), 100) << "the piece moved along the ledge";
    EXPECT_TRUE(QTest::qWaitFor([&] { return takes(after); }, 60000))
        << "a second after the piece stopped the panel still does not take presses where it stands";
    EXPECT_FALSE(takes(before)) << "nor should it take them where the piece was";
    pressesBelow();

    warpTo(after);
    expectTheClickReaches(id);
}

} // namespace
