/*
 * Keeps two windows, a ledge over the dock and a sky band above it, in step with the dock, the
 * settings, the weather and the system's sleep, lock and session state. Dock snapshots arrive at
 * apply(), which works out the frames, hands geometry, sink and sky height to the shared model
 * that the views follow, and then shows, fades or hides the panels. A two-second timer probes the
 * panels against the frame, level and opacity expected, and forces the last snapshot through
 * apply() again on a mismatch. The ledge's input region follows the pieces as they are drawn.
 * start() wires the sources once and begins sampling last.
 */
#include "StageController.h"

#include "base/Composed.h"
#include "platform/Settings.h"
#include "platform/PointerSource.h"
#include "platform/SystemSource.h"
#include "stage/PointerWatch.h"
#include "stage/SkyView.h"
#include "stage/StageBoard.h"
#include "stage/StageInputItem.h"
#include "stage/StageLayerView.h"
#include "stage/StageMenu.h"
#include "stage/StageShape.h"
#include "stage/StageSurroundings.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "stage/PetProps.h"
#include "platform/x11/StageWindowSystem.h"
#include "platform/x11/X11DockSource.h"
#include "platform/x11/X11StageWindows.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QtMath>
#include <algorithm>

using namespace TarvelKit;

// ---- model

void StageModel::setGeometry(const StageGeometry& value)
{
    // apply() sets the geometry with each snapshot, so an equal value must end here or the
    // followers would lay themselves out again for nothing.
    if (value == m_geometry)
        return;
    m_geometry = value;
    emit geometryChanged();
}

void StageModel::setVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    emit visibleChanged();
}

void StageModel::setSink(double value)
{
    if (value == m_sink)
        return;
    m_sink = value;
    emit sinkChanged();
}

void StageModel::setWeatherCeiling(double value)
{
    if (value == m_weatherCeiling)
        return;
    m_weatherCeiling = value;
    emit weatherCeilingChanged();
}

// Calls `take` at once and again on either change. When apply() changes both values, `take` runs
// twice, the first time with the new geometry and the old sky height, so it must cope with that
// pair. The receiver is the connections' context: they end with it, or earlier through the
// returned links.
std::array<QMetaObject::Connection, 2> StageModel::follow(QObject* receiver,
                                                        std::function<void(const StageGeometry&, double)> take)
{
    auto now = [this, take] { take(m_geometry, m_skyHeight); };
    std::array<QMetaObject::Connection, 2> links{connect(this, &StageModel::geometryChanged, receiver, now),
                                                 connect(this, &StageModel::skyHeightChanged, receiver, now)};
    // A follower that joins late, such as the view of a rebuilt panel, gets the current values
    // without waiting for a change.
    now();
    return links;
}

void StageModel::setSkyHeight(double value)
{
    if (value == m_skyHeight)
        return;
    m_skyHeight = value;
    emit skyHeightChanged();
}

// ---- probe

PanelState PanelState::probe(const StagePanel& panel, StageWindowSystem& system, bool stacking)
{
    PanelState state;
    state.window = panel.windowNumber();
    state.visible = panel.isVisible();
    state.onScreen = system.viewable(state.window);
    state.activeSpace = system.onActiveWorkspace(state.window);
    state.occluded = false; // not reported on this desktop
    state.alpha = panel.opacity();
    state.serverAlpha = system.serverAlpha(state.window);
    state.frame = panel.frame();
    // What the server holds, not what the panel asked for.
    state.level = system.level(state.window).value_or(panel.level());
    // Left empty unless asked for; panelNeedsRecovery() then counts the stacking as right and the
    // log shows "unknown".
    if (stacking)
        state.stacked = system.stackedInPlace(state.window);
    return state;
}

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString decimalText(double value)
{
    return StageDiagnostics::numberText(value);
}

} // namespace

// Turns a probe into log fields. An answer the window system did not give is written as "unknown",
// which keeps it apart from a plain false.
StageFields panelStateText(const PanelState& state)
{
    return {
        {QStringLiteral("window"), QString::number(state.window)},
        {QStringLiteral("visible"), boolText(state.visible)},
        {QStringLiteral("onScreen"), state.onScreen ? boolText(*state.onScreen) : QStringLiteral("unknown")},
        {QStringLiteral("activeSpace"), boolText(state.activeSpace)},
        {QStringLiteral("occluded"), boolText(state.occluded)},
        {QStringLiteral("alpha"), decimalText(state.alpha)},
        {QStringLiteral("serverAlpha"), state.serverAlpha ? decimalText(*state.serverAlpha) : QStringLiteral("unknown")},
        {QStringLiteral("frame"), StageDiagnostics::rectText(state.frame)},
        {QStringLiteral("level"), QString::number(state.level)},
        {QStringLiteral("stacked"), state.stacked ? boolText(*state.stacked) : QStringLiteral("unknown")},
    };
}

// True when the panel differs from what is expected by more than 1 in a frame value or 0.02 in
// opacity, or is unmapped, on another workspace, at the wrong level or out of its place in the
// stack.
bool panelNeedsRecovery(const PanelState& state, int level, const QRectF& frame, double alpha)
{
    // The limits count as right: a tiny allowance keeps binary fractions (0.52 − 0.5) inside them.
    constexpr double slack = 1e-9;
    auto near = [](double a, double b, double limit) { return std::abs(a - b) <= limit + slack; };
    // Missing answers count as right: an empty `stacked` is unequal to false, and an empty server
    // opacity is skipped, so a window system that cannot tell does not set off recoveries.
    // Stacking matters only at the level below the dock.
    const bool right = state.visible && state.onScreen.value_or(true) && state.activeSpace
                       && near(state.frame.x(), frame.x(), 1) && near(state.frame.y(), frame.y(), 1)
                       && near(state.frame.width(), frame.width(), 1) && near(state.frame.height(), frame.height(), 1)
                       && state.level == level && (level != StagePanel::belowDockLevel || state.stacked != false)
                       && near(state.alpha, alpha, 0.02)
                       && (!state.serverAlpha || near(*state.serverAlpha, alpha, 0.02));
    return !right;
}

// ---- controller

StageController::StageController(DockObserver& dock, Settings& settings, const Clock& clock,
                                 StageWindowSystem& windows, Shelf* shelf, World* world, Recorder recorder,
                                 QObject* parent)
    : QObject(parent), m_dock(dock), m_settings(settings), m_clock(clock), m_windows(windows), m_shelf(shelf),
      m_world(world), m_recorder(std::move(recorder))
{
    // With no recorder passed in, events go to the shared log, and the flag makes terminate()
    // flush it. A caller's own recorder is not flushed here.
    if (!m_recorder) {
        m_usesSharedLog = true;
        m_recorder = [](const QString& event, const StageFields& fields) {
            StageDiagnostics::shared().record(event, fields);
        };
    }
    // The observer stays stopped until applyEnabled() finds the stage enabled and starts it.
    m_dock.stop();
    // Started by updateInputRegion() when it puts work off; it calls the same method again once
    // the region is due.
    m_regionCatchUp.setSingleShot(true);
    m_regionCatchUp.setTimerType(Qt::PreciseTimer); // never before the region is due
    connect(&m_regionCatchUp, &QTimer::timeout, this, &StageController::updateInputRegion);
    // A piece's still comes from its worker after the piece is placed: the region takes it in then,
    // even when no frame of the piece follows.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, &StageController::updateInputRegion);
    m_screenChanges.setSingleShot(true);
    // With an interval of 0 the slot runs when the event loop comes round, and each start() before
    // that restarts the timer, so a burst of screen signals ends in one refresh.
    m_screenChanges.setInterval(0);
    connect(&m_screenChanges, &QTimer::timeout, this, &StageController::screenParametersChanged);
}

StageController& StageController::shared()
{
    return Composed<StageController>::instance();
}

// Callers must test the result: a ledge panel can be built without a stage view, and then there is
// nothing to hit or to click.
StageLayerView* StageController::stageView() const { return qobject_cast<StageLayerView*>(m_stageView.data()); }

StageInputItem* StageController::inputItem() const { return qobject_cast<StageInputItem*>(m_inputItem.data()); }

// Replaces the previous watch. The new one is given its frame and scene callbacks in
// followPointer(true), which applyEnabled() calls, so the source belongs in place before start().
void StageController::setPointerSource(PointerSource& pointer)
{
    delete m_pointerWatch;
    m_pointerWatch = new PointerWatch(pointer, this);
    m_pointerWatch->onChange = [this](const std::optional<StageTarget>& target) { pointerTargetChanged(target); };
    // Away from the panel the region of moving pieces lags behind them: exact before a click can come.
    m_pointerWatch->onEnter = [this] { updateInputRegion(); };
}

void StageController::followPointer(bool on)
{
    if (!m_pointerWatch)
        return;
    if (!on) {
        m_pointerWatch->stop();
        return;
    }
    // Both callbacks look the panel and the view up when they are called, so they find the new
    // ones after healthCheck() has rebuilt the panels.
    m_pointerWatch->start(
        [this]() -> std::optional<QRectF> {
            // No frame while the ledge is hidden, so the watch has no area to find the pointer in.
            if (!m_ledgePanel || !m_ledgePanel->isVisible())
                return std::nullopt;
            return m_ledgePanel->frame();
        },
        [this] {
            StageLayerView* view = stageView();
            return view && m_ledgePanel ? view->hitScene(int(m_ledgePanel->windowNumber())) : StageHitScene{};
        });
}

void StageController::pointerTargetChanged(const std::optional<StageTarget>& target)
{
    // Where the panel takes clicks is its input region's business (the pixels of the targets); the
    // watch sets the cursor.
    if (StageInputItem* input = inputItem())
        input->updateStageCursor(target, false);
}

// Reached from several sides: the ledge's frames, its visibility changes, arriving stills, the
// pointer entering, the catch-up timer and apply(). The tests run from cheap to costly, so that a
// call with nothing new returns before any picture is measured.
void StageController::updateInputRegion()
{
    StagePanel* panel = m_ledgePanel.get();
    StageLayerView* view = stageView();
    if (!panel)
        return;
    if (!view || !panel->isVisible()) {
        // With no pieces to hit, or with the panel hidden, the region is emptied. It then differs
        // from the last one worked out, which the shortcut further down relies on.
        panel->setInputRegion({});
        return;
    }
    // While the pointer is known to be away from the panel the region of moving pieces follows them
    // a few times a second; on the first frame that finds the pointer inside it is exact again. A
    // region held back is worked out once due whether or not another frame comes: a piece that
    // stopped right after a step draws nothing more, and a warped pointer is not seen coming.
    const double now = steadyMediaTime();
    // The last argument is true only when a running watch says the pointer is outside. With no
    // watch, or a stopped one, the pointer's place is unknown and the region is not treated as
    // free to lag.
    if (!m_regionPace.due(now, m_pointerWatch && m_pointerWatch->isRunning() && !m_pointerWatch->inside())) {
        // A timer already running is left alone, or a steady flow of frames would push it back for
        // ever. The wait is rounded up so that it does not end early: 0.0304 s gives 31 ms, and at
        // least 1 ms is waited.
        if (!m_regionCatchUp.isActive())
            m_regionCatchUp.start(std::max(1, int(std::ceil((m_regionPace.dueAt() - now) * 1000))));
        return;
    }
    // This pass does the work a pending catch-up was waiting for.
    m_regionCatchUp.stop();
    const double ratio = panel->devicePixelRatio();
    // Rounded up so that a partly covered last pixel still belongs to the panel: 801 units at a
    // ratio of 1.25 are 1001.25 pixels, taken as 1002.
    const QSize pixels(qCeil(panel->width() * ratio), qCeil(panel->height() * ratio));
    // The view's coordinates are the hit scene's; where the view lies in the window.
    const QPointF origin = view->mapToItem(panel->contentItem(), QPointF(0, 0));
    // Worked out again only for what moved since the last frame, and steady while the pieces play
    // their idle loops in place; the panel sends the window server a region only when it differs.
    // On the monotonic clock the figures draw by (the wall clock reads the time zone on each call).
    // Pieces going round their idle loops where they stand (most frames at rest) keep the region
    // without their pictures being measured.
    const int window = int(panel->windowNumber());
    StageHitScene scene = view->hitScene(window, false);
    // Both halves are needed. The scene may be unchanged while the panel holds another region, as
    // after being hidden, when it was emptied; without the first test the shown panel would then
    // keep the empty one.
    if (panel->inputRegion() == m_hitRegion.last() && m_hitRegion.holds(scene, origin, ratio, pixels, now))
        return;
    ++m_regionWorkings;
    // The same moment's scene, measured: pieces that moved (or show new pictures) are worked out.
    view->measure(scene);
    const std::vector<QRect>& region = m_hitRegion.steadyRegion(scene, origin, ratio, pixels, now);
    // The pace is told whether the region changed, so this comparison has to come before the panel
    // takes the new region.
    m_regionPace.worked(now, region != panel->inputRegion());
    panel->setInputRegion(region);
}

// Collects the stacking wanted now and passes it on only when it differs from the last one. `now`
// matters when nothing differs: the same order is then put back at once. Call it after panels are
// shown or hidden, since it lists only visible ones.
void StageController::updateStacking(bool now)
{
    StageStacking stacking;
    stacking.aboveWindows = stageWindowLevel() == StagePanel::belowDockLevel;
    // After a refusal the dock is given as 0, so the order no longer names a dock window to lie
    // above.
    stacking.dock = m_stackingRefused ? 0 : dockWindow();
    // The sky band under the ledge, so that what rises from the pieces is drawn over the sky.
    for (StagePanel* panel : {m_skyPanel.get(), m_ledgePanel.get()})
        if (panel && panel->isVisible())
            stacking.windows.push_back(panel->windowNumber());
    if (!(stacking == m_stacking)) {
        m_stacking = stacking;
        m_windows.keepStacked(stacking);
    } else if (now) {
        m_windows.restack();
    }
}

void StageController::panelUnmapped(quint32 window)
{
    // Null for a window that is neither panel, which ends the method below.
    StagePanel* panel = m_ledgePanel && m_ledgePanel->windowNumber() == window ? m_ledgePanel.get()
                        : m_skyPanel && m_skyPanel->windowNumber() == window ? m_skyPanel.get()
                                                                               : nullptr;
    // Hidden by the stage itself: nothing to do. Unmapped by someone else while it should show: the
    // health check sees it now rather than within two seconds.
    if (!panel || !panel->isVisible() || m_checkPosted)
        return;
    // One queued check serves both panels when they are unmapped together. Queueing it also lets
    // the unmapping callback return before healthCheck() changes or rebuilds windows.
    m_checkPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_checkPosted = false;
        healthCheck();
    }, Qt::QueuedConnection);
}

StageController::~StageController()
{
    // The dock observer and the window system were handed in from outside, and their callbacks
    // capture this controller, so they are cleared before it goes.
    m_dock.onChange = nullptr;
    // The panels go before the rest of the controller: nothing they announce while going reaches it.
    for (const auto& panel : {m_ledgePanel.get(), m_skyPanel.get()})
        if (panel)
            panel->disconnect(this);
    m_windows.watchCompositing({});
    m_windows.watchUnmapping({});
    m_windows.keepStacked({});
}

bool StageController::enabled() const
{
    // The stage is on until the setting is written otherwise.
    return m_settings.boolean(enabledKey, true);
}

bool StageController::behindWindows() const
{
    return m_settings.boolean(behindWindowsKey, false);
}

// Maps how far the dock is hidden (0 to 1) to the panels' opacity along a smooth curve with flat
// ends. Hidden 0 gives 1; 0.275 gives t = 0.5 and an opacity of 0.5; from 0.55 on it is 0, so the
// panels are gone from sight well before the dock is.
double StageController::fadeAlpha(double hidden)
{
    const double t = std::clamp(hidden / 0.55, 0.0, 1.0);
    return 1 - t * t * (3 - 2 * t);
}

int StageController::stageWindowLevel() const
{
    return behindWindows() ? StagePanel::normalLevel : StagePanel::belowDockLevel;
}

// Writes just the fields given. record() adds the whole state and probes both panels.
void StageController::recordDirect(const QString& event, const StageFields& fields)
{
    m_recorder(event, fields);
}

void StageController::start()
{
    // The health timer doubles as the mark of a started stage, so a second call connects nothing
    // twice.
    if (m_healthTimer)
        return;
    m_dock.onChange = [this](const std::optional<DockSnapshot>& snapshot) { apply(snapshot, false); };
    const QString version = QCoreApplication::applicationVersion();
    recordDirect(QStringLiteral("stage_start"),
                 {{QStringLiteral("version"), version.isEmpty() ? QStringLiteral("unknown") : version},
                  {QStringLiteral("build"), QStringLiteral(TARVEL_VERSION)},
                  {QStringLiteral("os"), QSysInfo::prettyProductName()}});
    // The starting point for defaultsChanged(), which acts only on a difference from these two
    // values.
    m_wasEnabled = enabled();
    m_wasBehind = behindWindows();
    // Read before a panel exists, because makePanel() sets the panel's shape by it.
    m_transparency = m_windows.compositing();
    if (!m_transparency)
        recordDirect(QStringLiteral("stage_transparency_unavailable"));
    m_windows.watchCompositing([this](bool on) { compositingChanged(on); });
    m_windows.watchUnmapping([this](quint32 window) { panelUnmapped(window); });
    connect(&m_settings, &Settings::changed, this, &StageController::defaultsChanged);
    if (m_shelf) {
        // Queued, so that the work runs after the shelf has finished announcing its change. The
        // sky panel comes first: one just made is then placed by the same apply(). The layout has
        // to be redone because the pieces decide the headroom.
        auto shelfChanged = [this] {
            QMetaObject::invokeMethod(this, [this] {
                updateSkyPanel();
                apply(m_dock.snapshot(), false);
            }, Qt::QueuedConnection);
        };
        connect(m_shelf, &Shelf::instancesChanged, this, shelfChanged);
        connect(m_shelf, &Shelf::templatesChanged, this, shelfChanged);
        connect(m_shelf, &Shelf::runtimePackagesChanged, this, shelfChanged);
    }
    // The ledge's frame does not depend on the weather, so a change of weather needs only the sky
    // panel looked at again.
    if (m_world)
        connect(m_world, &World::weatherChanged, this,
                [this] { QMetaObject::invokeMethod(this, [this] { updateSkyPanel(); }, Qt::QueuedConnection); });
    // The cast is null in a program without a QGuiApplication, and then no screens, activation or
    // quitting are followed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                activated();
        });
        // Screens plugged in, removed, resized or given a new work area: one refresh with reset
        // for each burst of changes.
        const auto changed = [this] { m_screenChanges.start(); };
        connect(app, &QGuiApplication::screenAdded, this, [this, changed](QScreen* screen) {
            watchScreen(screen);
            changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, changed);
        connect(app, &QGuiApplication::primaryScreenChanged, this, changed);
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        connect(app, &QCoreApplication::aboutToQuit, this, &StageController::terminate);
    }
    m_healthTimer = new QTimer(this);
    m_healthTimer->setInterval(2000);
    m_healthTimer->setTimerType(Qt::CoarseTimer);
    connect(m_healthTimer, &QTimer::timeout, this, &StageController::healthCheck);
    m_healthTimer->start();
    // Last, because starting the dock can lead to the first apply(), which builds panels that
    // depend on the callbacks and the compositing state set up above.
    applyEnabled();
}

void StageController::applyEnabled()
{
    record(QStringLiteral("stage_enabled_changed"));
    if (!enabled()) {
        // A stage turned on again starts with a fresh count, so old failures do not hasten a
        // rebuild of its panels.
        m_recoveryAttempts = 0;
        m_dock.stop();
        followPointer(false);
        hide(QStringLiteral("disabled"));
    } else {
        m_dock.start();
        followPointer(true);
    }
}

void StageController::defaultsChanged()
{
    // Both settings are looked at on every change, the level after the enabled state: one write
    // that changes both must not leave the panels at the old level.
    const bool isEnabled = enabled();
    // Compared with a kept copy, so changes to other settings pass without effect. The flat
    // setting is not looked at here; apply() reads it with each snapshot.
    if (isEnabled != m_wasEnabled) {
        m_wasEnabled = isEnabled;
        applyEnabled();
    }
    const bool behind = behindWindows();
    if (behind != m_wasBehind) {
        m_wasBehind = behind;
        applyWindowLevel();
    }
}

// Moves the existing panels to the level the setting asks for instead of rebuilding them. Panels
// made later get the level from makePanel().
void StageController::applyWindowLevel()
{
    const int level = stageWindowLevel();
    for (StagePanel* panel : {m_ledgePanel.get(), m_skyPanel.get()})
        if (panel)
            panel->setLevel(level);
    updateStacking(true);
    // A stopped observer is left alone; applyEnabled() is what starts it.
    if (enabled() && m_dock.isRunning()) {
        m_dock.mustPublish = true;
        recordDirect(QStringLiteral("dock_refresh"), {{QStringLiteral("reason"), QStringLiteral("level_changed")}});
        m_dock.sample();
    }
    // orderFront() also shows a hidden panel, so it is called only while the model says the stage
    // is visible.
    if (enabled() && m_model.visible())
        for (StagePanel* panel : {m_ledgePanel.get(), m_skyPanel.get()})
            if (panel)
                panel->orderFront();
    record(QStringLiteral("stage_level_changed"));
}

// The headroom the tallest ledge piece needs, in dock heights. A piece 1 high at scale 1 asks for
// 1 × 1.5 × 1.08 + 0.12 = 1.74. Sky pieces and instances whose package is not found are passed
// over, and the result does not fall below the minimum.
double StageController::headroomUnits() const
{
    double units = StageGeometry::minimumHeadroomUnits;
    if (m_shelf) {
        for (const Instance& instance : m_shelf->instances()) {
            if (instance.placement.layer != Placement::Layer::ledge)
                continue;
            const auto package = m_shelf->package(instance);
            if (!package)
                continue;
            units = std::max(units, package->manifest.size.height * instance.placement.scale * 1.5 * 1.08 + 0.12);
        }
    }
    // The cap bounds the panel's height: a piece of height 1 at scale 3 would ask for 4.98 and
    // gets 4.5.
    return std::min(units, 4.5);
}

// Lays the whole stage out for one snapshot, or hides it when it is disabled, when there is no
// snapshot, or when the session or the screens are not in use. With `force`, which healthCheck()
// passes, panels already showing are raised and restacked too.
void StageController::apply(const std::optional<DockSnapshot>& snapshot, bool force)
{
    if (!enabled() || !snapshot) {
        hide(enabled() ? QStringLiteral("no_dock_snapshot") : QStringLiteral("disabled"));
        return;
    }
    if (m_suspended || m_screenAsleep || m_screenLocked) {
        hide(QStringLiteral("suspended_or_app_hidden"));
        return;
    }
    const QRectF r = snapshot->resting;
    const QRectF s = snapshot->screen.frame;
    const double h = r.height();

    const double left = std::max(r.left() - s.left(), 0.0);
    const double right = (s.left() + s.width()) - (r.left() + r.width());
    // The margin is the same on both sides, so the dock stays centred in the panel. It is the
    // smaller free side less 2, at most half the dock's height: for a dock 60 high, 20 free gives
    // 18 and 300 free gives 30. A dock reaching past the screen's right edge gives 0.
    double margin = right < 0 ? 0.0 : std::max(std::min(left, right) - 2, 0.0);
    margin = std::min(margin, std::round(h * 0.5));

    const double headroom = headroomUnits();
    const bool flat = m_settings.boolean(flatKey, false);
    // Built on first need, and again after healthCheck() has dropped it.
    StagePanel& ledge = m_ledgePanel ? *m_ledgePanel : makeLedgePanel();

    // A dock 60 high with a headroom of 3 gets a lip of 12 and 180 above it, so the panel is 60 +
    // 12 + 180 = 252 high. A flat stage has no lip.
    const double lip = flat ? 0.0 : std::round(h * 0.2);
    const double top = std::round(h * std::max(headroom, StageGeometry::minimumHeadroomUnits));
    const QRectF target(r.left() - margin, snapshot->originY, r.width() + 2 * margin, h + lip + top);
    // Kept for healthCheck(), which judges the ledge by this frame and derives the sky's from it.
    m_expectedLedgeFrame = target;

    StageGeometry geometry;
    geometry.dock = QSizeF(r.width(), h);
    // The offset is taken from the dock's centre: a dock centred at 900 on a screen centred at 960
    // gives 60.
    geometry.vanishingOffsetX = s.center().x() - r.center().x();
    geometry.vanishingHeight = s.height() * 0.55;
    geometry.margin = margin;
    geometry.headroomUnits = headroom;
    geometry.flat = flat;
    m_model.setGeometry(geometry);

    m_model.setSink(snapshot->hidden);
    m_model.setWeatherCeiling(s.height() * 0.5);
    // Uses the ceiling set one line above, so the order counts. On a screen 1080 high the ceiling
    // is 540, and with 180 of headroom the sky gets 360. A tall headroom still leaves it 60.
    m_model.setSkyHeight(std::max(m_model.weatherCeiling() - top, 60.0));

    const double alpha = fadeAlpha(snapshot->hidden);
    // The dock is as good as gone, so the panels are taken off the screen but kept for its return.
    // The geometry is already up to date by then.
    if (snapshot->hidden >= 0.999) {
        if (ledge.isVisible()) {
            ledge.setOpacity(0);
            ledge.orderOut();
        }
        m_model.setVisible(false);
        if (m_skyPanel)
            m_skyPanel->orderOut();
        updateStacking(false);
        setState(QStringLiteral("dock_hidden"));
        return;
    }
    // Has to precede updateSkyPanel(), which makes no panel while the model is invisible.
    m_model.setVisible(true);
    if (ledge.isVisible()) {
        if (ledge.frame() != target)
            ledge.setFrame(target);
    } else {
        // Mapped while transparent and already at its target, so the panel does not flash up at an
        // old place or opacity.
        ledge.setOpacity(0);
        ledge.setFrame(target);
        ledge.orderFront();
        ledge.setOpacity(alpha);
        // Only now, because a new sky panel takes its frame and opacity from the visible ledge.
        updateSkyPanel();
    }
    if (force)
        ledge.orderFront();
    if (m_stackingRefused && m_refusedDock != dockWindow())
        m_stackingRefused = false; // another dock: worth trying again
    // The ledge lies on the dock, above every window (or below them): kept there from now on, put
    // back at once when forced to the front.
    if (std::abs(ledge.opacity() - alpha) > 0.004)
        ledge.setOpacity(alpha);
    if (m_skyPanel) {
        // Screen y grows upwards here, so top() is a frame's lower edge and top() + height() its
        // upper one. The sky starts where the ledge's frame ends and is kept at least 1 high.
        const double screenTop = s.top() + s.height();
        const QRectF sky(target.left(), target.top() + target.height(), target.width(),
                         std::max(screenTop - (target.top() + target.height()), 1.0));
        if (m_skyPanel->frame() != sky)
            m_skyPanel->setFrame(sky);
        // Differences up to 0.004 are left standing, as for the ledge; that is well inside the
        // 0.02 healthCheck() allows.
        if (std::abs(m_skyPanel->opacity() - alpha) > 0.004)
            m_skyPanel->setOpacity(alpha);
        if (!m_skyPanel->isVisible() || force)
            m_skyPanel->orderFront();
    }
    // After both panels have been shown, since hidden ones would be left out of the order.
    updateStacking(force);
    updateInputRegion();
    setState(alpha > 0.02 ? QStringLiteral("visible") : QStringLiteral("dock_fading"));
}

void StageController::updateSkyPanel()
{
    // The sky panel exists only while there is something for it: weather other than clear, or a
    // piece on the sky layer. It is made only over a visible ledge; if the need arises while the
    // stage is hidden, apply() calls here again when the ledge is shown.
    bool skyPieces = false;
    if (m_shelf)
        for (const Instance& instance : m_shelf->instances())
            skyPieces = skyPieces || instance.placement.layer == Placement::Layer::sky;
    const bool clear = !m_world || m_world->weather() == Weather::clear;
    if (clear && !skyPieces) {
        // Dropped, not just hidden; the next need builds a new one. The stacking is renewed
        // because it still names the old window.
        if (m_skyPanel) {
            m_skyPanel->orderOut();
            m_skyPanel.reset();
            updateStacking(false);
        }
        return;
    }
    // A panel that exists is left as it is; apply() moves and fades it.
    if (!enabled() || !m_model.visible() || m_skyPanel)
        return;
    if (!m_ledgePanel || !m_ledgePanel->isVisible() || !m_dock.snapshot())
        return;
    const QRectF ledge = m_ledgePanel->frame();
    const QRectF screen = m_dock.snapshot()->screen.frame;
    auto sky = makePanel(QStringLiteral("Tarvel Sky"));
    // The sky band fills the panel: the weather in the sky and the pieces of the sky layer.
    QQuickItem* content = sky->contentItem();
    m_skyView = new SkyView(powerGuard(), m_clock, m_shelf, m_world, content);
    m_skyView->fill(content);
    m_skyView->follow(&m_model);
    sky->setFrame(QRectF(ledge.left(), ledge.top() + ledge.height(), ledge.width(),
                         std::max(screen.top() + screen.height() - (ledge.top() + ledge.height()), 1.0)));
    sky->setOpacity(m_ledgePanel->opacity());
    sky->orderFront();
    // The member has to hold the panel before updateStacking(), which reads it to list the
    // windows.
    m_skyPanel = std::move(sky);
    updateStacking(true);
}

// Takes the panels off the screen without destroying them, so the next apply() can show them
// again. The reason becomes the recorded state.
void StageController::hide(const QString& reason)
{
    m_model.setVisible(false);
    for (StagePanel* panel : {m_ledgePanel.get(), m_skyPanel.get()}) {
        if (panel && panel->isVisible()) {
            panel->setOpacity(0);
            panel->orderOut();
        }
    }
    updateStacking(false);
    setState(reason);
}

// A repeated state is dropped: a run of snapshots that all end in "visible" leaves one entry.
void StageController::setState(const QString& word)
{
    if (m_lastState == word)
        return;
    m_lastState = word;
    record(QStringLiteral("stage_state"), {{QStringLiteral("state"), word}});
}

std::unique_ptr<StagePanel> StageController::makePanel(const QString& name)
{
    auto panel = std::make_unique<StagePanel>(m_windows, stageWindowLevel(), name);
    // The shape is active exactly when there is no compositor; compositingChanged() keeps it so
    // afterwards.
    panel->shape().setActive(!m_transparency);
    return panel;
}

void StageController::compositingChanged(bool on)
{
    if (on == m_transparency)
        return;
    m_transparency = on;
    recordDirect(on ? QStringLiteral("stage_transparency_available") : QStringLiteral("stage_transparency_unavailable"));
    // Without a compositor each panel shows only what it draws; with one it blends whole.
    for (StagePanel* panel : {m_ledgePanel.get(), m_skyPanel.get()})
        if (panel)
            panel->shape().setActive(!on);
    for (const QPointer<PopupShape>& shape : m_popupShapes)
        if (shape)
            shape->setActive(!on);
}

void StageController::shapePopup(QQuickWindow& popup)
{
    // Shapes of popups that have gone are dropped first, or the list would grow with each popup
    // opened. It holds guarded pointers and does not own the shapes.
    std::erase_if(m_popupShapes, [](const QPointer<PopupShape>& shape) { return shape.isNull(); });
    auto* shape = new PopupShape(popup, m_windows);
    shape->setActive(!m_transparency);
    m_popupShapes.emplace_back(shape);
}

StagePanel& StageController::makeLedgePanel()
{
    m_ledgePanel = makePanel(QStringLiteral("Tarvel"));
    m_ledgePanel->setRoom(ledgeRoom);
    QQuickItem* root = m_ledgePanel->stageItem();
    // The pieces, their effects and bubbles, over the board.
    StageLayerView* stage = makeStageView ? makeStageView(root) : nullptr;
    // Without a stage view the board sits straight on the stage item, and no input item is made.
    QQuickItem* board = root;
    if (stage) {
        // Both fill the stage's part of the window.
        const auto fill = [root](QQuickItem* item) {
            // Sized once now and then whenever the root changes. The item is the connections'
            // context, so they end with it.
            item->setSize(root->size());
            QObject::connect(root, &QQuickItem::widthChanged, item, [item, root] { item->setSize(root->size()); });
            QObject::connect(root, &QQuickItem::heightChanged, item, [item, root] { item->setSize(root->size()); });
        };
        fill(stage);
        board = stage->boardLayer();
        // The connections go with the view, so a rebuilt panel leaves nothing behind.
        m_model.follow(stage, [stage](const StageGeometry& g, double sky) { stage->apply(g, sky); });
        // The model's follow() passes geometry and sky height but not the sink, so that is set
        // once here and then followed by its own signal.
        stage->setSink(m_model.sink());
        QObject::connect(&m_model, &StageModel::sinkChanged, stage, [this, stage] { stage->setSink(m_model.sink()); });
        m_stageView = stage;
        // Presses, drags and right-clicks on the pieces, above everything else.
        auto* input = makeInputItem ? makeInputItem(root) : new StageInputItem(root);
        input->setZ(1e9);
        fill(input);
        // A pointer that no raw motion announces (one moved by XTEST or warped) is seen entering.
        input->onHoverEnter = [this] {
            if (m_pointerWatch)
                m_pointerWatch->check();
        };
        // Guarded, because the input item's callback may be asked after the panel has gone; it
        // then passes no window number.
        QPointer<StagePanel> panel(m_ledgePanel.get());
        input->setScene([stage, panel] { return stage->hitScene(panel ? std::optional(int(panel->windowNumber())) : std::nullopt); });
        input->setGeometry([this] { return m_model.geometry(); });
        // A right-click that hits no piece has no id and opens nothing.
        input->input().onMenu = [this](std::optional<QUuid> id, QPointF screenPos) {
            if (id && onMenu)
                onMenu(*id, screenPos);
        };
        m_inputItem = input;
    }
    // The board at the back of the canvas, under the tool islands and the pieces; it sizes itself
    // to the stage's canvas, and its connections to the model go with it when a rebuilt panel
    // drops it.
    m_board = new StageBoard(powerGuard(), m_clock, m_world, board);
    m_board->follow(&m_model);
    // The pieces move only as the panel draws them: the input region follows them frame by frame.
    connect(m_ledgePanel.get(), &QQuickWindow::afterAnimating, this, &StageController::updateInputRegion);
    // A hidden panel may draw no further frame, so hiding has to empty the region through this
    // signal.
    connect(m_ledgePanel.get(), &QWindow::visibleChanged, this, &StageController::updateInputRegion);
    return *m_ledgePanel;
}

StageBoard* StageController::board() const
{
    return m_board;
}

SkyView* StageController::skyView() const
{
    return m_skyView;
}

// Settles on the shared guard at the first call unless one was set before, so the board and the
// sky view get the same one.
PowerGuard& StageController::powerGuard()
{
    if (!m_guard)
        m_guard = &PowerGuard::shared();
    return *m_guard;
}

void StageController::watchScreen(QScreen* screen)
{
    // The same zero-interval timer as for added and removed screens, so that a rearrangement
    // touching several screens ends in one refresh.
    const auto changed = [this] { m_screenChanges.start(); };
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::availableGeometryChanged, this, changed);
}

void StageController::followSystem(SystemSource& source)
{
    // Connected before the state is read, so a change cannot slip in between the two.
    connect(&source, &SystemSource::screensAsleepChanged, this, &StageController::setScreensAsleep);
    connect(&source, &SystemSource::screenLockedChanged, this, &StageController::setScreenLocked);
    connect(&source, &SystemSource::sessionActiveChanged, this, &StageController::setSessionActive);
    // The state at this moment. Before the stage starts the flags are only taken (the first layout
    // hides the stage if need be); once it runs, a difference acts as a notification would.
    if (!started()) {
        m_screenAsleep = source.screensAsleep();
        m_screenLocked = source.screenLocked();
        m_suspended = !source.sessionActive();
        return;
    }
    if (source.screensAsleep() != m_screenAsleep)
        setScreensAsleep(source.screensAsleep());
    if (source.screenLocked() != m_screenLocked)
        setScreenLocked(source.screenLocked());
    // `m_suspended` is the opposite of an active session, so equal values are the difference to
    // act on: active true while suspended is still true means the stage has to come back.
    if (source.sessionActive() == m_suspended)
        setSessionActive(source.sessionActive());
}

void StageController::refreshDock(const QString& reason, bool withReset)
{
    // The observer is stopped while the stage is disabled, so waking, unlocking or a screen change
    // does not bring a disabled stage back.
    if (!m_dock.isRunning())
        return;
    if (withReset)
        m_dock.reset();
    m_dock.mustPublish = true;
    recordDirect(QStringLiteral("dock_refresh"), {{QStringLiteral("reason"), reason}});
    m_dock.sample();
}

void StageController::activated()
{
    refreshDock(QStringLiteral("application_active"), false);
    record(QStringLiteral("lifecycle"), {{QStringLiteral("notification"), QStringLiteral("application_active")}});
}

void StageController::screenParametersChanged()
{
    refreshDock(QStringLiteral("screen_parameters"), true);
    record(QStringLiteral("lifecycle"), {{QStringLiteral("notification"), QStringLiteral("screen_parameters")}});
}

void StageController::spaceChanged()
{
    // healthCheck() passes no judgement for 0.8 s: during a workspace switch a panel may briefly
    // count as off the active workspace, and that is no reason for a recovery.
    m_recoveryAfter = now() + 0.8;
    record(QStringLiteral("lifecycle"), {{QStringLiteral("notification"), QStringLiteral("space_changed")}});
}

void StageController::setScreensAsleep(bool asleep)
{
    // The flag is set before the refresh because apply() reads it. The sleep, lock and session
    // flags stand on their own: a screen that wakes while still locked leaves the stage hidden.
    m_screenAsleep = asleep;
    if (asleep)
        hide(QStringLiteral("screen_sleep"));
    else
        refreshDock(QStringLiteral("screen_wake"), true);
    record(QStringLiteral("lifecycle"),
           {{QStringLiteral("notification"), asleep ? QStringLiteral("screens_sleep") : QStringLiteral("screens_wake")}});
}

void StageController::setSessionActive(bool active)
{
    m_suspended = !active;
    if (active)
        refreshDock(QStringLiteral("session_active"), true);
    else
        hide(QStringLiteral("session_inactive"));
    record(QStringLiteral("lifecycle"),
           {{QStringLiteral("notification"), active ? QStringLiteral("session_active") : QStringLiteral("session_inactive")}});
}

void StageController::setScreenLocked(bool locked)
{
    m_screenLocked = locked;
    if (locked)
        hide(QStringLiteral("screen_locked"));
    else
        refreshDock(QStringLiteral("screen_unlocked"), true);
    record(QStringLiteral("lifecycle"),
           {{QStringLiteral("notification"), locked ? QStringLiteral("screen_locked") : QStringLiteral("screen_unlocked")}});
}

void StageController::terminate()
{
    // Stopped first, so that no later check puts back the panels dropped below.
    if (m_healthTimer)
        m_healthTimer->stop();
    m_dock.stop();
    followPointer(false);
    // Recorded while the panels still exist, since record() probes them, and before the flush, so
    // that the entry is written out with the rest.
    record(QStringLiteral("stage_terminate"));
    if (m_usesSharedLog)
        StageDiagnostics::shared().flush();
    // The app is quitting: the windows go before the window system does.
    m_skyPanel.reset();
    m_ledgePanel.reset();
}

// Compares the panels on the screen with what the last snapshot calls for and repairs them in
// steps: first by applying the snapshot again with force, and from the third attempt by building
// the panels anew.
void StageController::healthCheck()
{
    const double t = now();
    // Before the early returns, so a heartbeat is recorded about once a minute even while the
    // stage is disabled or asleep.
    if (t - m_lastHeartbeat >= 60) {
        m_lastHeartbeat = t;
        record(QStringLiteral("heartbeat"), {{QStringLiteral("trusted"), boolText(m_dock.snapshot().has_value())}});
    }
    if (!enabled() || m_suspended || m_screenAsleep || m_screenLocked || t < m_recoveryAfter)
        return;
    const auto& snapshot = m_dock.snapshot();
    const auto readAt = m_dock.lastReadUptime();
    // A reading 4 s old or older says too little about where the dock is now to judge the panels
    // by.
    if (!snapshot || !readAt || t - *readAt >= 4 || !m_expectedLedgeFrame)
        return;
    const double alpha = fadeAlpha(snapshot->hidden);
    // Nearly or wholly faded panels may rightly be off the screen, so they are not judged.
    if (alpha <= 0.02)
        return;
    const QRectF e = *m_expectedLedgeFrame;
    const int level = stageWindowLevel();
    const double screenTop = snapshot->screen.frame.top() + snapshot->screen.frame.height();
    bool wrong = !m_ledgePanel;
    if (m_ledgePanel) {
        // Once stacking has been refused it is not probed, and so it can no longer make the ledge
        // count as wrong.
        PanelState ledge = PanelState::probe(*m_ledgePanel, m_windows, !m_stackingRefused);
        wrong = panelNeedsRecovery(ledge, level, e, alpha);
        if (wrong && ledge.stacked == false && m_recoveryAttempts >= 2) {
            // Restacked twice and still out of place: the dock (or another program) keeps itself
            // above us. Being under it is no reason to rebuild the panels again and again.
            ledge.stacked.reset();
            if (!panelNeedsRecovery(ledge, level, e, alpha)) {
                // Holds until apply() sees another dock window than the one noted here. The
                // refusal stands only when the ledge is right in all other respects, which the
                // second test has just shown.
                m_stackingRefused = true;
                m_refusedDock = dockWindow();
                record(QStringLiteral("stage_stacking_refused"));
                updateStacking(false);
                wrong = false;
            }
        }
    }
    if (!wrong && m_skyPanel) {
        // The same formula as in apply(). The two have to change together, or a well-placed sky
        // panel would count as wrong and be recovered again and again.
        const QRectF sky(e.left(), e.top() + e.height(), e.width(), std::max(screenTop - (e.top() + e.height()), 1.0));
        wrong = panelNeedsRecovery(PanelState::probe(*m_skyPanel, m_windows), level, sky, alpha);
    }
    // Panels in order while the model says invisible are also a mismatch, since the views follow
    // the model. A full pass ends the run of attempts.
    if (!wrong && m_model.visible()) {
        if (m_recoveryAttempts >= 1) {
            record(QStringLiteral("stage_recovered"));
            m_recoveryAttempts = 0;
        }
        return;
    }
    // Recoveries stay at least 5 s apart. With a check every 2 s, one at 0 s is followed by the
    // next at about 6 s.
    if (t - m_lastRecovery < 5)
        return;
    m_lastRecovery = t;
    ++m_recoveryAttempts;
    record(QStringLiteral("stage_visibility_mismatch"), {{QStringLiteral("attempt"), QString::number(m_recoveryAttempts)}});
    // The first two attempts only apply the snapshot again. Rebuilding is spaced by at least 60 s,
    // so a lasting fault does not make the windows flicker.
    if (m_recoveryAttempts > 2 && t - m_lastRecreation >= 60) {
        m_lastRecreation = t;
        record(QStringLiteral("stage_recreate_panels"));
        // Pointers to the owning members, as both have to be emptied: apply() builds a ledge only
        // where there is none, and the sky panel follows from showing it.
        for (auto* panel : {&m_ledgePanel, &m_skyPanel}) {
            if (*panel) {
                (*panel)->orderOut();
                (*panel)->close();
                panel->reset();
            }
        }
    }
    apply(snapshot, true);
    record(QStringLiteral("stage_recovery_applied"));
}

// Adds the controller's state to the caller's fields and passes both to the recorder. The map is
// taken by value, so the caller's stays as it was; a field named like one of the state's would be
// overwritten.
void StageController::record(const QString& event, StageFields fields)
{
    const auto& snapshot = m_dock.snapshot();
    fields[QStringLiteral("enabled")] = boolText(enabled());
    fields[QStringLiteral("modelVisible")] = boolText(m_model.visible());
    fields[QStringLiteral("appHidden")] = boolText(false);
    fields[QStringLiteral("activationPolicy")] = QStringLiteral("1");
    fields[QStringLiteral("suspended")] = boolText(m_suspended);
    fields[QStringLiteral("screenAsleep")] = boolText(m_screenAsleep);
    fields[QStringLiteral("screenLocked")] = boolText(m_screenLocked);
    fields[QStringLiteral("flat")] = boolText(m_settings.boolean(flatKey, false));
    fields[QStringLiteral("behindWindows")] = boolText(behindWindows());
    fields[QStringLiteral("transparency")] = boolText(m_transparency);
    fields[QStringLiteral("dockFailure")] = m_dock.readFailure().value_or(QStringLiteral("none"));
    fields[QStringLiteral("dockPID")] = m_dock.dockPID() ? QString::number(*m_dock.dockPID()) : QStringLiteral("none");
    fields[QStringLiteral("dockRawFrame")] =
        m_dock.rawFrame() ? StageDiagnostics::rectText(*m_dock.rawFrame()) : QStringLiteral("none");
    fields[QStringLiteral("dockReadAge")] =
        m_dock.lastReadUptime() ? decimalText(now() - *m_dock.lastReadUptime()) : QStringLiteral("never");
    fields[QStringLiteral("expectedLedgeFrame")] =
        m_expectedLedgeFrame ? StageDiagnostics::rectText(*m_expectedLedgeFrame) : QStringLiteral("none");
    fields[QStringLiteral("expectedLevel")] = QString::number(stageWindowLevel());
    // Without a snapshot these fields are left out, not written as "none".
    if (snapshot) {
        fields[QStringLiteral("dockFrame")] = StageDiagnostics::rectText(snapshot->resting);
        fields[QStringLiteral("dockOriginY")] = decimalText(snapshot->originY);
        fields[QStringLiteral("dockHidden")] = decimalText(snapshot->hidden);
        fields[QStringLiteral("expectedAlpha")] = decimalText(fadeAlpha(snapshot->hidden));
        fields[QStringLiteral("screenFrame")] = StageDiagnostics::rectText(snapshot->screen.frame);
    }
    const std::pair<const char*, StagePanel*> panels[] = {{"ledge", m_ledgePanel.get()}, {"sky", m_skyPanel.get()}};
    for (const auto& [name, panel] : panels) {
        // The prefix keeps the two panels apart, as in "ledge.frame" and "sky.frame". A missing
        // panel gets one field, its window as "none".
        const QString prefix = QString::fromLatin1(name) + u'.';
        if (!panel) {
            fields[prefix + QStringLiteral("window")] = QStringLiteral("none");
            continue;
        }
        // Stacking is probed for the ledge alone; the sky panel's shows as "unknown".
        const StageFields state =
            panelStateText(PanelState::probe(*panel, m_windows, panel == m_ledgePanel.get()));
        for (auto it = state.begin(); it != state.end(); ++it)
            fields[prefix + it.key()] = it.value();
    }
    m_recorder(event, fields);
}

#include "moc_StageController.cpp"
