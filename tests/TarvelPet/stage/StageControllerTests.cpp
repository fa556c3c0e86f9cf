/*
 * Drives the stage controller with dock snapshots or a fake dock source and reads back the ledge
 * panel, the model, the words it reports and the stacking it asks for. Layout tests hand a
 * snapshot straight to apply(); the stacking and recovery tests use start() instead, so that the
 * dock reaches the controller through the observer. Time, the dock and the window system are
 * fakes, so a test decides when the clock moves, whether a panel counts as viewable and whether it
 * is in its place. The recovery tolerances and the carry signal are tested on their own, without a
 * controller.
 */
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/x11/StageWindowSystem.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"
#include "stage/StageInteraction.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh controller that has not been started. The stacking and recovery tests
// build a second one, named watched, on the same observer, settings and fake windows, so that they
// can collect every event name and not just the states.
class StageLayout : public ::testing::Test {
protected:
    // Members are built in declaration order, whatever the order in this list: folder before
    // settings, source and clock before observer, and all of them with windows before controller.
    // The controller's callback keeps only the state field of stage_state events; other events are
    // dropped.
    StageLayout()
        : settings(folder.path() + QStringLiteral("/settings.conf")),
          observer(source, clock, [](const QString&, const StageFields&) {}),
          controller(observer, settings, clock, windows, nullptr, nullptr,
                     [this](const QString& e, const StageFields& f) {
                         if (e == QStringLiteral("stage_state"))
                             states.push_back(f.value(QStringLiteral("state")));
                     })
    {
    }

    // Builds a snapshot in coordinates that grow upward, with y 0 at the bottom of the screen.
    // hidden is the share of the dock's height that has slid out: at 0.275 a 64 high dock resting
    // at 0 stands at -17.6.
    static DockSnapshot snapshot(QRectF resting, double hidden = 0, QRectF screen = QRectF(0, 0, 1920, 1080))
    {
        return {resting, resting.y() - hidden * resting.height(), hidden, {QStringLiteral("s"), screen}};
    }

    TempFolder folder;
    Settings settings;
    ManualClock clock;
    FakeDockSource source;
    FakeStageWindows windows;
    DockObserver observer;
    StageController controller;
    std::vector<QString> states;
};

TEST_F(StageLayout, MarginAndFrameTable)
{
    // The margin is half the dock's height, rounded, but no more than the narrower free side less
    // 2, and never below 0. At x 10 the left side allows 10 - 2 = 8; at x 1120 the right side has
    // 0 left, and 0 - 2 is raised to 0.
    struct Case {
        QRectF resting;
        double margin;
    } cases[] = {
        {QRectF(560, 0, 800, 84), 42},  // plenty of room: half the dock's height
        {QRectF(10, 0, 800, 84), 8},    // 10 free on the left, less the 2 spare
        {QRectF(1120, 0, 800, 84), 0},  // touching the right edge
        {QRectF(1200, 0, 800, 84), 0},  // past the right edge
        {QRectF(560, 0, 800, 35), 18},  // round(17.5) = 18
    };
    for (const Case& c : cases) {
        controller.apply(snapshot(c.resting), false);
        EXPECT_EQ(controller.model().geometry().margin, c.margin) << c.resting.x();
        const double h = c.resting.height();
        // The panel is wider by the margin on both sides and higher by lip and headroom. For the
        // first row that is 800 + 84 = 884 wide from x 518, and 84 + 17 + 130 = 231 high from the
        // bottom of the screen.
        const QRectF expected(c.resting.x() - c.margin, 0, c.resting.width() + 2 * c.margin,
                              h + std::round(h * 0.2) + std::round(h * 1.55));
        EXPECT_EQ(*controller.expectedLedgeFrame(), expected);
        EXPECT_EQ(controller.ledgePanel()->frame(), expected);
    }
    // From here on the model still holds the last row: a dock 35 high at x 560. Its middle is at
    // 960, as is the screen's, so the sideways offset is 0.
    EXPECT_EQ(controller.model().geometry().vanishingOffsetX, 960 - (560 + 400));
    EXPECT_EQ(controller.model().geometry().vanishingHeight, 1080 * 0.55);
    EXPECT_EQ(controller.model().weatherCeiling(), 540);
    // The sky is what remains of the weather's ceiling above the headroom: 540 - round(54.25) =
    // 486.
    EXPECT_EQ(controller.model().skyHeight(), 540 - std::round(35 * 1.55));
}

TEST_F(StageLayout, FadeAndStateWords)
{
    const QRectF dock(560, 0, 800, 64);
    controller.apply(snapshot(dock, 0), false);
    EXPECT_DOUBLE_EQ(controller.ledgePanel()->opacity(), 1);
    controller.apply(snapshot(dock, 0.275), false);
    // The ledge fades faster than the dock slides: 0.275 hidden already halves the opacity, which
    // puts a straight fade's end at 0.55.
    EXPECT_NEAR(controller.ledgePanel()->opacity(), 0.5, 1e-9);
    // The exact place is -17.6; the tolerance of 0.5 allows for a window that stands on whole
    // pixels, here -18.
    EXPECT_NEAR(controller.ledgePanel()->frame().y(), -0.275 * 64, 0.5); // slides down with the dock
    controller.apply(snapshot(dock, 0.54), false);
    controller.apply(snapshot(dock, 0.999), false);
    EXPECT_FALSE(controller.ledgePanel()->isVisible());
    EXPECT_FALSE(controller.model().visible());
    controller.apply(std::nullopt, false);
    settings.setValue(StageController::enabledKey, false);
    controller.apply(snapshot(dock, 0), false);
    // Six calls to apply() leave five words, so a word is recorded when the state changes and not
    // at each call. Having no snapshot and being switched off are told apart from a hidden dock,
    // though the ledge is gone in all three.
    EXPECT_EQ(states, (std::vector<QString>{QStringLiteral("visible"), QStringLiteral("dock_fading"),
                                            QStringLiteral("dock_hidden"), QStringLiteral("no_dock_snapshot"),
                                            QStringLiteral("disabled")}));
    EXPECT_EQ(controller.headroomUnits(), 1.55);
}

TEST_F(StageLayout, LockedScreenHidesUntilUnlocked)
{
    controller.apply(snapshot(QRectF(560, 0, 800, 64)), false);
    // The lock outranks the snapshot: the dock is fully out in all three calls, yet the panel
    // stays hidden until the lock is lifted.
    controller.setScreenLocked(true);
    controller.apply(snapshot(QRectF(560, 0, 800, 64)), false);
    EXPECT_FALSE(controller.ledgePanel()->isVisible());
    EXPECT_EQ(states.back(), QStringLiteral("suspended_or_app_hidden"));
    controller.setScreenLocked(false);
    controller.apply(snapshot(QRectF(560, 0, 800, 64)), false);
    EXPECT_TRUE(controller.ledgePanel()->isVisible());
    EXPECT_EQ(states.back(), QStringLiteral("visible"));
}

// The shown panels are kept in their place in the stack, over the dock the observer follows; a dock
// that keeps itself above the ledge anyway gets two tries, then the stage lives with it instead of
// rebuilding its panels every minute; another dock is followed at once.
TEST_F(StageLayout, KeepsItsPlaceOverTheDockAndGivesUpWhereTheDockRefuses)
{
    // Declared before watched because the callback writes to it for as long as that controller
    // lives.
    std::vector<QString> events;
    StageController watched(observer, settings, clock, windows, nullptr, nullptr,
                            [&](const QString& e, const StageFields&) { events.push_back(e); });
    source.setDock(quint32(7));
    source.setScreens({{QStringLiteral("s"), QRectF(0, 0, 1920, 1080)}});
    // The source counts y from the top of the screen, unlike snapshot(): 1016 + 64 = 1080, so this
    // dock rests on the bottom edge. The dock and the screens are set before start(), so that the
    // ledge exists right after it.
    source.setFrame(QRectF(560, 1016, 800, 64));
    watched.start();
    StagePanel* ledge = watched.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    // The list is checked before back() is called on it. A stacking names the windows to keep, the
    // dock to keep them over, and whether they stay above the other windows.
    ASSERT_FALSE(windows.stackings.empty());
    EXPECT_EQ(windows.stackings.back(), (StageStacking{{ledge->windowNumber()}, 7, true}));
    // The ledge is reported as viewable, so the place in the stack is the one thing left for the
    // health check to object to.
    windows.viewableOverride[ledge->windowNumber()] = true;

    windows.inPlace[ledge->windowNumber()] = false; // the dock stays on top whatever we do
    auto count = [&](const char* e) { return std::count(events.begin(), events.end(), QString::fromLatin1(e)); };
    const int restacksBefore = windows.restacks;
    // Twelve rounds of 2.5 make 30 on the manual clock, far more than the two tries need. The
    // later rounds show that the stage has given up for good: the counts below stay at 2 and 1.
    // Sampling before each check gives it a dock reading of the same moment.
    for (int i = 0; i < 12; ++i) {
        clock.advance(2.5);
        observer.sample();
        watched.healthCheck();
    }
    EXPECT_EQ(count("stage_visibility_mismatch"), 2);
    EXPECT_EQ(count("stage_stacking_refused"), 1);
    EXPECT_EQ(count("stage_recreate_panels"), 0);
    EXPECT_EQ(windows.restacks - restacksBefore, 2); // two recoveries, each putting the panels in place
    // Kept above the other windows still, no longer over that dock.
    EXPECT_EQ(windows.stackings.back(), (StageStacking{{ledge->windowNumber()}, 0, true}));

    // Another dock: kept over it at once.
    source.setDock(quint32(8));
    observer.sample();
    // The refusal belongs to dock 7 alone. Dock 8 is taken up after one sample, with no health
    // check in between.
    EXPECT_EQ(windows.stackings.back(), (StageStacking{{ledge->windowNumber()}, 8, true}));

    // Behind windows: kept below them; hidden: nothing kept.
    settings.setValue(StageController::behindWindowsKey, true);
    // Changing the setting is enough; no sample or health check is run before the new stacking is
    // expected.
    EXPECT_EQ(windows.stackings.back(), (StageStacking{{ledge->windowNumber()}, 8, false}));
    watched.setScreenLocked(true);
    EXPECT_TRUE(windows.stackings.back().windows.empty());
}

// A panel unmapped behind the stage's back is checked at once, not on the next tick of the health
// timer; one the stage hid itself is left alone.
TEST_F(StageLayout, AnUnmappedPanelIsRecoveredAtOnce)
{
    std::vector<QString> events;
    StageController watched(observer, settings, clock, windows, nullptr, nullptr,
                            [&](const QString& e, const StageFields&) { events.push_back(e); });
    source.setDock(quint32(7));
    source.setScreens({{QStringLiteral("s"), QRectF(0, 0, 1920, 1080)}});
    source.setFrame(QRectF(560, 1016, 800, 64));
    watched.start();
    StagePanel* ledge = watched.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    ASSERT_TRUE(windows.unmappedWatcher);
    auto count = [&](const char* e) { return std::count(events.begin(), events.end(), QString::fromLatin1(e)); };

    // The override is set before the watcher is called, because the check reads it later, when the
    // event loop runs.
    windows.viewableOverride[ledge->windowNumber()] = false;
    windows.unmappedWatcher(ledge->windowNumber());
    windows.unmappedWatcher(ledge->windowNumber()); // one check for a burst
    // The watcher only queues the check. Both calls above fall before this turn of the loop, so
    // they share one check, which finds one mismatch and applies one recovery.
    QCoreApplication::processEvents();
    EXPECT_EQ(count("stage_visibility_mismatch"), 1);
    EXPECT_EQ(count("stage_recovery_applied"), 1);

    windows.viewableOverride.erase(ledge->windowNumber());
    // After the lock a missing panel is what the stage wants, so the same notice adds nothing and
    // the count stays at 1.
    watched.setScreenLocked(true); // hidden by the stage
    windows.unmappedWatcher(ledge->windowNumber());
    QCoreApplication::processEvents();
    EXPECT_EQ(count("stage_visibility_mismatch"), 1);
}

// The ledge window reaches past the stage by its room: the frame the stage reports is the stage's,
// and the stage's items lie at the room's corner, as large as the frame.
TEST_F(StageLayout, TheLedgeWindowHasRoomAboveAndBesideTheStage)
{
    controller.apply(snapshot(QRectF(560, 0, 800, 64)), false);
    StagePanel* ledge = controller.ledgePanel();
    ASSERT_NE(ledge, nullptr);
    const QMargins room = StageController::ledgeRoom;
    EXPECT_GE(room.top(), 100) << "an alert bubble (96 high) ends 4 above its owner's head";
    EXPECT_EQ(ledge->frame(), *controller.expectedLedgeFrame());
    // The expected frame counts y upward and the window's geometry counts it downward, so it is
    // converted before the room is added around it.
    const QRect stage = StagePanel::deskToScreen(*controller.expectedLedgeFrame()).toRect();
    EXPECT_EQ(ledge->geometry(), stage.marginsAdded(room));
    EXPECT_EQ(ledge->stageItem()->position(), QPointF(room.left(), room.top()));
    EXPECT_EQ(ledge->stageItem()->size(), QSizeF(stage.size()));
}

TEST(PanelRecovery, Tolerances)
{
    // A panel with nothing wrong, from which each row departs in a single point. Fields not set
    // here keep their defaults, and the check below shows that those are not held against it.
    PanelState right;
    right.visible = true;
    right.onScreen = true;
    right.alpha = 0.5;
    right.serverAlpha = 0.5;
    right.frame = QRectF(100, 0, 800, 200);
    right.level = 19;
    const QRectF frame(100, 0, 800, 200);
    EXPECT_FALSE(panelNeedsRecovery(right, 19, frame, 0.5));

    // A reading the window system could not give, an empty onScreen or serverAlpha, is not held
    // against the panel; only a known wrong value is. For the frame the limit lies between 1 and
    // 1.5, for alpha between 0.02 and 0.03. Since 0.52 - 0.5 comes out slightly above 0.02 in
    // binary, a limit of exactly 0.02 would fail that row.
    struct Case {
        const char* name;
        std::function<void(PanelState&)> change;
        bool wrong;
    } cases[] = {
        {"1 off in x", [](PanelState& s) { s.frame.translate(1, 0); }, false},
        {"1.5 off in height", [](PanelState& s) { s.frame.setHeight(201.5); }, true},
        {"alpha 0.02 off", [](PanelState& s) { s.alpha = 0.52; }, false},
        {"alpha 0.03 off", [](PanelState& s) { s.alpha = 0.53; }, true},
        {"server alpha unknown", [](PanelState& s) { s.serverAlpha.reset(); }, false},
        {"server alpha off", [](PanelState& s) { s.serverAlpha = 0.6; }, true},
        {"on screen unknown", [](PanelState& s) { s.onScreen.reset(); }, false},
        {"not on screen", [](PanelState& s) { s.onScreen = false; }, true},
        {"hidden", [](PanelState& s) { s.visible = false; }, true},
        {"other workspace", [](PanelState& s) { s.activeSpace = false; }, true},
        {"other level", [](PanelState& s) { s.level = 0; }, true},
        {"out of its place in the stack", [](PanelState& s) { s.stacked = false; }, true},
        {"in its place in the stack", [](PanelState& s) { s.stacked = true; }, false},
        {"occluded is not judged", [](PanelState& s) { s.occluded = true; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that one change does not carry over into the next.
        PanelState state = right;
        c.change(state);
        EXPECT_EQ(panelNeedsRecovery(state, 19, frame, 0.5), c.wrong) << c.name;
    }
}

TEST(StageInteraction, EveryCarryWriteIsAnnounced)
{
    StageInteraction interaction;
    QSignalSpy spy(&interaction, &StageInteraction::carryChanged);
    const StageInteraction::Carry carry{QUuid::createUuid(), 0.25};
    interaction.setCarry(carry);
    // Listeners may count on one signal for each write: two equal writes give two signals, so
    // setCarry() must not skip an unchanged value.
    interaction.setCarry(carry); // equal, still a write
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(interaction.carry(), carry);
    interaction.setCarry(std::nullopt);
    EXPECT_FALSE(interaction.carry());
}

// The first record of a run names the app's version and build: the project's version, never
// "unknown".
TEST_F(StageLayout, StartRecordsTheVersionAndBuild)
{
    // Stays empty unless stage_start arrives, so the assertion after start() tells a missing
    // record apart from one with wrong fields.
    std::optional<StageFields> start;
    StageController started(observer, settings, clock, windows, nullptr, nullptr,
                            [&](const QString& e, const StageFields& f) {
                                if (e == QStringLiteral("stage_start"))
                                    start = f;
                            });
    started.start();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->value(QStringLiteral("build")), QStringLiteral(TARVEL_VERSION));
    // Comparing with the macro alone would pass for any text the build defines; the pattern also
    // demands three numbers parted by dots.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)"))
                    .match(start->value(QStringLiteral("build")))
                    .hasMatch())
        << start->value(QStringLiteral("build")).toStdString();
    EXPECT_FALSE(start->value(QStringLiteral("os")).isEmpty());
}

} // namespace
