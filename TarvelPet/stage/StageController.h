#pragma once

#include "stage/DockObserver.h"
#include "stage/StageGeometry.h"
#include "stage/StageHitTest.h"
#include "stage/StagePanel.h"
#include "stage/StageShape.h"
#include "platform/x11/StageWindowSystem.h"

#include <QMargins>
#include <QObject>
#include <array>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PowerGuard;
class QScreen;
class Settings;
class Shelf;
class StageBoard;
class SkyView;
class SystemSource;
class World;
class StageWindowSystem;
class StageLayerView;
class StageInputItem;
class PointerWatch;
class PointerSource;
class QQuickItem;
class QQuickWindow;

// The observable model of the stage; written only by the stage controller.
class StageModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(double sink READ sink NOTIFY sinkChanged)
    Q_PROPERTY(double weatherCeiling READ weatherCeiling NOTIFY weatherCeilingChanged)
    Q_PROPERTY(double skyHeight READ skyHeight NOTIFY skyHeightChanged)
public:
    using QObject::QObject;

    const StageGeometry& geometry() const { return m_geometry; }
    bool visible() const { return m_visible; }
    double sink() const { return m_sink; }
    double weatherCeiling() const { return m_weatherCeiling; }
    double skyHeight() const { return m_skyHeight; }

    // Hands `take` the geometry and the sky height now and on every change of either, while
    // `receiver` lives; the two connections are returned for a follower that changes models.
    std::array<QMetaObject::Connection, 2> follow(QObject* receiver,
                                                  std::function<void(const StageGeometry&, double skyHeight)> take);

    void setGeometry(const StageGeometry& value);
    void setVisible(bool value);
    void setSink(double value);
    void setWeatherCeiling(double value);
    void setSkyHeight(double value);

signals:
    void geometryChanged();
    void visibleChanged();
    void sinkChanged();
    void weatherCeilingChanged();
    void skyHeightChanged();

private:
    StageGeometry m_geometry;
    bool m_visible = false;
    double m_sink = 0;
    double m_weatherCeiling = 400;
    double m_skyHeight = 340;
};

// What a stage panel looks like to the window system at one moment (the health check's probe).
struct PanelState {
    quint32 window = 0;
    bool visible = false;
    std::optional<bool> onScreen;
    bool activeSpace = true;
    bool occluded = false;
    double alpha = 1;
    std::optional<double> serverAlpha;
    QRectF frame;
    int level = 0;
    // Stands where the stage keeps it in the stack (above the dock and the other windows at the level
    // above windows); none: unknown, or not looked at.
    std::optional<bool> stacked;

    // `stacking`: whether to look at the panel's place in the stack.
    static PanelState probe(const StagePanel& panel, StageWindowSystem& system, bool stacking = false);
};

// The fields as texts for the stage log.
StageFields panelStateText(const PanelState& state);
// True unless the panel is visible, on screen (or unknown), on the active workspace, within 1 of the
// expected frame, at the expected level (in its place in the stack, or unknown, at the level above
// other windows) and within 0.02 of the expected alpha.
bool panelNeedsRecovery(const PanelState& state, int level, const QRectF& frame, double alpha);

// Puts the stage on the screen: lays the ledge and sky panels over the dock from each dock snapshot,
// fades them as an auto-hiding dock slides away, keeps them at their window level, hides them while
// the stage is off or the session is inactive, the screens sleep or are locked, and recovers them
// when they are lost (a health check every 2 s). Main thread only.
class StageController : public QObject {
    Q_OBJECT
public:
    using Recorder = std::function<void(const QString& event, const StageFields& fields)>;

    static inline const QString enabledKey = QStringLiteral("enabled");
    static inline const QString behindWindowsKey = QStringLiteral("tarvel.behind.windows");
    static inline const QString flatKey = QStringLiteral("tarvel.stage.flat");
    // The ledge panel's window reaches this far past the stage (logical pixels), so that what rises
    // above the pieces (a stroke's heart, speech and alert bubbles, as wide as 220 and centred no
    // closer than 60 to the ledge's ends) is drawn whole. Clicks pass through it like through the
    // rest of the ledge.
    static constexpr QMargins ledgeRoom{64, 120, 64, 0};

    // shelf and world may be null (no pieces, clear weather). recorder: StageDiagnostics::shared()
    // when empty.
    StageController(DockObserver& dock, Settings& settings, const Clock& clock, StageWindowSystem& windows,
                    Shelf* shelf, World* world, Recorder recorder = {}, QObject* parent = nullptr);
    ~StageController() override;

    // The app's stage on the X11 desktop (the dock read from X11, the app's settings, shelf and
    // world), made on first use. Lives until the process ends.
    static StageController& shared();


    StageModel& model() { return m_model; }
    DockObserver& dock() { return m_dock; }
    StagePanel* ledgePanel() const { return m_ledgePanel.get(); }
    StagePanel* skyPanel() const { return m_skyPanel.get(); }
    // Follows the pointer (its raw motion, and its entering the ledge's pieces) for the cursor over
    // the pieces.
    void setPointerSource(PointerSource& pointer);
    PointerWatch* pointerWatch() const { return m_pointerWatch; }
    // How often the ledge panel's input region was worked out from a measured scene (frames whose
    // pieces kept their places and known pictures keep it without).
    quint64 regionWorkings() const { return m_regionWorkings; }
    StageInputItem* inputItem() const;
    // Opens the context menu of a piece at a screen position (the stage's menus).
    std::function<void(const QUuid& id, QPointF screenPos)> onMenu;
    // Makes the input item over the pieces; one with the app's stores when empty.
    std::function<StageInputItem*(QQuickItem* parent)> makeInputItem;
    // Makes the ledge panel's driving view of the pieces (none: the ledge is drawn bare).
    std::function<StageLayerView*(QQuickItem* parent)> makeStageView;
    // The ledge panel's content: the pieces on the ledge.
    StageLayerView* stageView() const;
    const std::optional<QRectF>& expectedLedgeFrame() const { return m_expectedLedgeFrame; }
    const std::optional<QString>& lastState() const { return m_lastState; }
    int recoveryAttempts() const { return m_recoveryAttempts; }
    bool started() const { return m_healthTimer != nullptr; }
    // Without a compositor transparent windows show black; the stage still runs.
    bool transparencyAvailable() const { return m_transparency; }
    // Fits a pop-up panel the ledge opens (a card with round corners) to its outline while no
    // compositor runs, and follows the compositor starting and stopping while the pop-up lives.
    void shapePopup(QQuickWindow& popup);

    void start();
    void apply(const std::optional<DockSnapshot>& snapshot, bool force);
    void hide(const QString& reason);
    void setState(const QString& word);
    void applyEnabled();
    void applyWindowLevel();
    void updateSkyPanel();
    double headroomUnits() const;
    int stageWindowLevel() const;
    void healthCheck();
    void record(const QString& event, StageFields fields = {});

    // Follows the session, lock and sleep state of the system from now on: the screens asleep, the
    // screen locked, the session active or not (the current state is taken at once).
    void followSystem(SystemSource& source);
    // The power guard that pauses the stage's weather (PowerGuard::shared() unless set before the
    // first panel is made).
    void setPowerGuard(PowerGuard& guard) { m_guard = &guard; }
    // The views inside the panels (none until the panel exists).
    StageBoard* board() const;
    SkyView* skyView() const;

    // The desktop's notifications.
    void activated();
    void screenParametersChanged();
    void spaceChanged();
    void setScreensAsleep(bool asleep);
    void setSessionActive(bool active);
    void setScreenLocked(bool locked);
    void terminate();

    static double fadeAlpha(double hidden);

private:
    void defaultsChanged();
    void followPointer(bool on);
    void pointerTargetChanged(const std::optional<StageTarget>& target);
    // The ledge panel takes clicks exactly on the pixels where the hit test finds a target; kept up
    // to date on every frame the panel draws (the pieces move only then) and on each layout.
    void updateInputRegion();
    // Tells the window system which panels to keep in their place in the stack (the shown ones, the
    // sky under the ledge) and over which dock; with `now`, puts them there at once.
    void updateStacking(bool now);
    // A kept panel was unmapped: one that should show is checked (and recovered) at once.
    void panelUnmapped(quint32 window);
    void watchScreen(QScreen* screen);
    PowerGuard& powerGuard();
    void refreshDock(const QString& reason, bool withReset);
    StagePanel& makeLedgePanel();
    std::unique_ptr<StagePanel> makePanel(const QString& name);
    // A compositing manager started (true) or stopped.
    void compositingChanged(bool on);
    void recordDirect(const QString& event, const StageFields& fields = {});
    bool enabled() const;
    bool behindWindows() const;
    // The dock window the ledge lies on (0: none, the work area stands in).
    quint32 dockWindow() const { return m_dock.dockPID().value_or(0); }
    double now() const { return m_clock.secondsSinceReferenceDate(); }

    DockObserver& m_dock;
    Settings& m_settings;
    const Clock& m_clock;
    StageWindowSystem& m_windows;
    QPointer<Shelf> m_shelf;
    QPointer<World> m_world;
    Recorder m_recorder;

    StageModel m_model;
    std::unique_ptr<StagePanel> m_ledgePanel;
    std::unique_ptr<StagePanel> m_skyPanel;
    QPointer<QObject> m_stageView;
    QPointer<QObject> m_inputItem;
    PointerWatch* m_pointerWatch = nullptr;
    bool m_wasEnabled = false;
    QTimer* m_healthTimer = nullptr;
    std::optional<QRectF> m_expectedLedgeFrame;
    StageStacking m_stacking;       // what the window system was last asked to keep
    StageHitRegionCache m_hitRegion; // the ledge panel's input region, kept from frame to frame
    StageRegionPace m_regionPace;
    quint64 m_regionWorkings = 0;
    QTimer m_regionCatchUp; // works out a region the pace held back once it is due
    bool m_stackingRefused = false; // the dock keeps itself above the ledge: its place is not judged
    quint32 m_refusedDock = 0;      // … that dock
    bool m_checkPosted = false;     // a health check runs on the next turn
    bool m_suspended = false;
    bool m_screenAsleep = false;
    bool m_screenLocked = false;
    double m_recoveryAfter = -INFINITY;
    double m_lastHeartbeat = -INFINITY;
    double m_lastRecovery = -INFINITY;
    double m_lastRecreation = -INFINITY;
    int m_recoveryAttempts = 0;
    std::optional<QString> m_lastState;
    bool m_wasBehind = false;
    bool m_transparency = true;
    bool m_usesSharedLog = false;
    PowerGuard* m_guard = nullptr;
    QPointer<StageBoard> m_board;
    QPointer<SkyView> m_skyView;
    std::vector<QPointer<PopupShape>> m_popupShapes; // the pop-ups' shapes (null once closed)
    // Coalesces a burst of screen changes (one monitor plugged in changes several) into one refresh.
    QTimer m_screenChanges;
};
