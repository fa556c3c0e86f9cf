#pragma once

// The behaviour engine of one placed piece: it decides from moment to moment what the piece shows
// (rests, loops, bouts of activity, sleep, fidgets, walks and errands to things on the ledge) and
// hands pre-simulated timelines to the renderers that draw it.
//
// The engine holds no clock and is never stepped per displayed frame. When something changes it
// simulates its near future in steps of 1/60 s, installs the result as a `Timeline` on its
// renderers and sleeps on a one-shot wake timer until the timeline runs out or a deferred event
// is due. Hidden, stopped or paused lives hold still and schedule nothing.
//
// After a plan the fields hold the state at the end of the simulated stretch, not the state on
// screen. Callers that change a life from outside use a guarded change (`change`, or the commands
// that wrap themselves); queries answer for the moment on screen.
//
// Main thread only.

#include "Choreographer.h"
#include "Look.h"
#include "StopRule.h"
#include "Temperament.h"
#include "Walker.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

class Clock;
class Life;
class PowerGuard;

// The media clock of lives and figures: monotonic seconds.
double steadyMediaTime();

// A one-shot timer that wakes a life. The app uses a precise single-shot QTimer on the main
// thread; tests use a fake they fire by hand.
class LifeTimer {
public:
    virtual ~LifeTimer() = default;
    // Calls `fire` once after `seconds` (0 or more); replaces any earlier start.
    virtual void start(double seconds, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

// The random numbers of a life: seedable, so that a test can replay a pet's day.
class LifeRandom {
public:
    explicit LifeRandom(quint64 seed) : m_engine(seed) {}
    // Uniform in [a, b] (b included).
    double closed(double a, double b);
    // Uniform in [a, b).
    double halfOpen(double a, double b);
    // Uniform index in 0 ..< n (n > 0).
    qint64 index(qint64 n);

private:
    std::mt19937_64 m_engine;
};

// What a life needs from its surroundings. Everything has a sound default for the app.
struct LifeEnvironment {
    // Wall-clock time, for quiet times; the system clock when null.
    const Clock* clock = nullptr;
    // Monotonic media time in seconds; a steady clock when empty.
    std::function<double()> mediaTime;
    // Makes the wake timer; a precise single-shot QTimer when empty.
    std::function<std::unique_ptr<LifeTimer>()> makeTimer;
    // The power guard whose pause flag holds every life; none: never paused.
    PowerGuard* powerGuard = nullptr;
    // Seed of the life's random numbers; a fresh random seed when none.
    std::optional<quint64> seed;
};

// One sample of a timeline: what the figure shows at one time.
struct LifeSample {
    std::optional<TarvelKit::Choreographer::Frame> frame;
    double x = 0;
    bool facingLeft = false;
    bool moving = false; // a walk is in progress or the walker has a target

    bool operator==(const LifeSample&) const = default;
};

// What follows the last sample.
struct LifeTail {
    enum class Kind { hold, loop };
    Kind kind = Kind::hold;
    QString clip;      // the loop that keeps playing (loop only)
    double origin = 0; // when that loop's frame 0 started (loop only)

    static LifeTail hold() { return {}; }
    static LifeTail loop(QString clip, double origin) { return {Kind::loop, std::move(clip), origin}; }

    bool operator==(const LifeTail&) const = default;
};

// The pre-simulated samples of a life, one every 1/60 s from `start`.
struct LifeTimeline {
    qint64 id = 0;
    double start = 0;
    double step = 1.0 / 60.0;
    std::vector<LifeSample> samples; // at least one
    LifeTail tail;

    // floor((time − start) / step), clamped to the samples.
    qint64 sampleIndex(double time) const;
    // The time of the last sample.
    double lastTime() const { return start + step * double(samples.empty() ? 0 : samples.size() - 1); }
};

// The objects that draw a life (the figure is the one in the app). A renderer belongs to at most
// one life; the life holds it weakly, and a renderer that is destroyed leaves its life.
class LifeRenderer {
public:
    LifeRenderer() = default;
    LifeRenderer(const LifeRenderer&) = delete;
    LifeRenderer& operator=(const LifeRenderer&) = delete;
    virtual ~LifeRenderer();

    // On screen now.
    virtual bool isVisible() const = 0;
    // Stores the timeline and rebuilds its animations from it at the current media time.
    virtual void show(const LifeTimeline& timeline) = 0;
    // Restarts its procedural idle motions, as far as its own conditions allow.
    virtual void restartIdleMotion() = 0;
    // Plays a procedural reaction ("wiggle", "spin").
    virtual void playReaction(const TarvelKit::Motion& motion) = 0;
    // Floats the stroke heart from its effects layer (nothing without one).
    virtual void floatEffect() = 0;
    // Drops its "breathe", "sway" and "reaction" animations (visibility changed).
    virtual void removeIdleAnimations() {}
    // Shows its current timeline again.
    virtual void showAgain() {}

    // The visibility it last acted on (kept up to date by `Life::refreshLive`).
    bool displayVisible = false;

    // The life it draws, if any.
    Life* life() const;

private:
    friend class Life;
    QPointer<Life> m_life;
};

class Life : public QObject {
    Q_OBJECT

public:
    using Frame = TarvelKit::Choreographer::Frame;
    using Timeline = LifeTimeline;
    using Sample = LifeSample;
    using Tail = LifeTail;

    // Something on the ledge that offers a use ("eat", "drink", "sleep", "play", "push", …).
    struct Thing {
        QString use;
        double x = 0;         // its centre
        double halfWidth = 0;
        std::optional<QUuid> id; // the placed instance; needed to push it
    };

    // The piece's own half width and the stretches the other pieces take.
    struct Surroundings {
        double halfWidth = 0;
        std::vector<TarvelKit::StopRule::Range> others;
    };

    // Geometry of a paw clip: `front` and `reach` (from paw to body), `at` (the moment of contact
    // as a fraction of the clip) and `slide` (how far the thing moves; none: 0.4 × its half width).
    struct Paw {
        double front = 0;
        double reach = 0;
        double at = 0;
        std::optional<double> slide;
    };

    struct Push {
        QUuid id;
        double by = 0; // signed ledge fraction
        bool operator==(const Push&) const = default;
    };

    // The errand being walked to: the clip to perform at the spot, and what it pushes.
    struct Errand {
        QString clip;
        std::optional<Push> push;
        double spot = 0;
        bool operator==(const Errand&) const = default;
    };

    // A linear slide of x in progress.
    struct Shuffle {
        double from = 0, to = 0, start = 0, end = 0;
        bool operator==(const Shuffle&) const = default;
    };

    // A gait walk: start transition, repeated cycles, stop transition.
    struct Walk {
        QString start;
        QString cycle;
        QString stop;
        qint64 cycles = 1;
        qint64 done = 0;
        bool stopping = false;
        bool facingSet = false;
        bool leftward = false;
        std::optional<QString> turn; // a turn clip still to finish first
        bool exact = false;          // errands: stop at the planned cycle, never extend
        bool begun = false;          // its start or cycle clip has been on screen
        bool operator==(const Walk&) const = default;
    };

    // A glide: the walker moves toward its target at the clip's travel speed while the clip shows.
    struct Glide {
        QString clip;
        bool seen = false; // the clip has been on screen
        bool operator==(const Glide&) const = default;
    };

    // What the engine may do next in a bout.
    struct Activity {
        enum class Kind { walk, play, rest, use };
        Kind kind = Kind::play;
        QString clip; // walk, play, use
        QString pose; // rest
        QString use;  // use
        bool operator==(const Activity&) const = default;
    };

    // The visible state at one time.
    struct Moment {
        std::optional<Frame> frame;
        double x = 0;
        bool facingLeft = false;
        std::optional<double> heading;
        bool operator==(const Moment&) const = default;
    };

    // A snapshot of the fields the tick changes.
    struct State {
        std::optional<Frame> frame;
        double x = 0;
        bool facingLeft = false;
        std::optional<Errand> errand;
        std::optional<Shuffle> shuffle;
        std::optional<double> heading;
        std::shared_ptr<const TarvelKit::Choreographer> choreographer; // shared between equal samples
        TarvelKit::Walker walker;
        std::optional<Walk> walk;
        std::optional<Glide> glide;
        std::optional<Frame> lastFrame;
        double lastTick = 0;
        double nextBout = 0;
        double nextFidget = 0;
        qint64 boutLeft = 0;
        bool inBout = false;
        std::optional<QDateTime> quietTime;
    };

    // A deferred side effect, run when real time reaches it.
    struct Event {
        double at = 0;
        std::function<void()> run;
        // A paw push: the paw clip that makes it, and when it was scheduled. It is kept across a
        // direct change while that clip still plays, since the re-simulation cannot make it again.
        std::optional<QString> pawClip;
        double scheduled = 0;
    };

    struct Setup {
        TarvelKit::Look look;
        double temperament = 0.45;
        double x = 0.5;
        bool animal = false;
        bool instantReactions = false;
        bool strolls = true;
        bool flipped = false; // placed mirrored: see `setFlipped`
    };

    Life(const Setup& setup, LifeEnvironment services = {}, QObject* parent = nullptr);
    ~Life() override;

    // ---- hooks (set by the stage) ----
    std::function<void(double)> onArrive;
    std::function<Surroundings()> surroundings;
    std::function<std::vector<Thing>()> things;
    std::function<std::optional<Paw>(const QString&)> paw;
    std::function<void(const QUuid&, double)> nudge;
    std::function<void()> onStroke;

    // ---- fields ----
    std::optional<Frame> frame;
    double x = 0;
    bool facingLeft = false;
    double shelfUnits = 10;
    double heightUnits = 1;
    std::optional<Errand> errand;
    std::optional<Shuffle> shuffle;
    std::optional<double> heading;
    const TarvelKit::Look& look() const { return m_look; }
    const TarvelKit::Temperament& temperament() const { return m_temperament; }
    bool strolls() const { return m_strolls; }
    bool animal() const { return m_animal; }
    bool instantReactions() const { return m_instantReactions; }
    TarvelKit::Choreographer choreographer;
    TarvelKit::Walker walker;
    std::optional<Walk> walk;
    std::optional<Glide> glide;
    std::optional<Frame> lastFrame;
    bool running = false;
    bool live() const { return m_live; }
    double lastTick = 0;
    double nextBout = 0;
    double nextFidget = 0;
    qint64 boutLeft = 0;
    bool inBout = false;
    std::optional<QDateTime> quietTime;
    const std::optional<Timeline>& timeline() const { return m_timeline; }
    const std::vector<State>& states() const { return m_states; }
    const std::vector<Event>& events() const { return m_events; }
    const std::optional<double>& due() const { return m_due; }
    // The simulated time while a simulation runs.
    const std::optional<double>& clock() const { return m_clock; }
    bool acting() const { return m_acting; }
    // The wake timer is set.
    bool waiting() const { return m_waiting; }
    // How often the wake timer fired (for the cost of an idle pet).
    qint64 wakeUps() const { return m_wakeUps; }
    // Ticks simulated so far.
    qint64 ticks() const { return m_ticks; }

    // The Life's time: the simulated time while a simulation runs, else the media time.
    double now() const;
    double mediaTime() const;
    QDateTime currentDate() const;
    LifeRandom& random() { return m_random; }

    // ---- the engine ----
    void tick();
    void boutStep(double now);
    std::optional<Activity> chooseActivity();
    // The weighted entries `chooseActivity` draws from, in order.
    std::vector<std::pair<Activity, double>> activityChoices() const;
    void doActivity(const Activity& activity, double now);
    void fidget(double now);
    bool inSleepPose() const;
    QStringList restPoses() const;
    std::optional<QString> restLoopClip() const;
    std::optional<QString> lastPose(const QString& clip) const;
    // Relative weight of a once clip as a fidget or small move (1 when not listed).
    static double fidgetWeight(const QString& clip);

    // ---- walking, errands and movement ----
    // Starts a walk with a moving clip (a gait walk when the clip has walking gear, else a glide);
    // false when no walk starts.
    bool walkWith(const QString& clip, double now);
    struct Plan {
        qint64 cycles = 1;
        double target = 0;
    };
    std::optional<Plan> planWalk(bool leftward, double halfWidth,
                                 const std::optional<std::vector<TarvelKit::StopRule::Range>>& others, double dStart,
                                 double dCycle, double dStop);
    void walkAdvance(const std::optional<Frame>& f, double now, double dt);
    // Goes to the nearest thing offering `use` and performs `clip` there; false when not possible.
    bool startErrand(const QString& use, const QString& clip, double now);
    bool finishErrand(const QString& clip, const std::optional<Push>& push, double spot, double now);
    void moveAdvance(const std::optional<Frame>& f, double dt);
    void arrived(double x);
    // Figure heights to ledge fractions.
    double scale() const;

    // ---- timeline, renderers and wake timer ----
    void syncToNow();
    void replan();
    void install(Timeline timeline, std::vector<State> states);
    bool isUnsettled() const;
    double runDueEvents(double now);
    void scheduleWake();
    void wakeUp();
    void refreshLive();
    void powerChanged();
    // Runs `change` as a guarded change: between syncToNow and replan, unless a simulation or
    // another guarded change is running, in which case it runs alone.
    void change(const std::function<void()>& what);
    // Adds a renderer (taking it from any life it drew before) and removes one.
    void attach(LifeRenderer* renderer);
    void detach(LifeRenderer* renderer);
    std::vector<LifeRenderer*> currentRenderers() const;
    State captureState();
    void restoreState(const State& state);
    Moment currentMoment();
    // Answers `query` for the moment on screen.
    template <typename T> T atShownMoment(const std::function<T()>& query);
    static qint64 nextTimelineID();

    // ---- commands ----
    void play(const QString& clip);
    void cut(const QString& clip);
    void react(const QString& name);
    void poke();
    void quiet(double seconds);
    void wake();
    void halt();
    void place(double x);
    void slide(double to);
    // The piece is placed mirrored. `facingLeft` is the facing of the piece's own picture, which
    // the renderers draw mirrored once more when the piece is flipped; a flipped piece therefore
    // travels the other way along the ledge for the same `facingLeft`, so that it always goes where
    // it looks. Flipping a piece mid-walk turns it around: it walks on the way it now faces and
    // gives up an errand it was walking to.
    bool flipped() const { return m_flipped; }
    void setFlipped(bool flipped);
    // Rests on a pose (its rest loop, or the last transition toward it); returns the new nextFidget.
    double rest(const QString& pose);
    // Performs a move chosen in a menu: "happy", "batPaw", a moving clip or any other clip.
    void perform(const QString& name);

    // ---- queries (at the moment on screen) ----
    QString statusWord();
    bool isQuiet();
    std::optional<QDateTime> quietUntil();
    bool isAsleep();

    std::optional<QString> happyClip() const;
    QStringList happySequence(const QString& clip);
    void sendReaction(const TarvelKit::Motion& motion);

private:
    bool hasWalkingGear(const QString& clip, QString* start, QString* stop) const;
    bool landingClear(const TarvelKit::Clip& clip) const;
    std::optional<Surroundings> currentSurroundings() const;
    void addEvent(double at, std::function<void()> run, std::optional<QString> pawClip = std::nullopt);
    void stopWake();
    void acted() { m_choreographerTouched = true; } // the choreographer was changed directly
    LifeSample currentSample() const;
    void endGlide();
    bool pausedByPower() const;

    TarvelKit::Look m_look;
    TarvelKit::Temperament m_temperament;
    bool m_strolls = true;
    bool m_animal = false;
    bool m_instantReactions = false;
    bool m_flipped = false;
    // Travels toward smaller x: it faces left on screen.
    bool headsLeft() const { return facingLeft != m_flipped; }
    LifeEnvironment m_services;
    LifeRandom m_random;
    bool m_live = false;
    std::vector<LifeRenderer*> m_renderers;
    std::optional<Timeline> m_timeline;
    std::vector<State> m_states;
    std::vector<Event> m_events;
    std::optional<double> m_due;
    std::unique_ptr<LifeTimer> m_wake;
    bool m_waiting = false;
    std::optional<double> m_clock;
    bool m_acting = false;
    qint64 m_wakeUps = 0;
    qint64 m_ticks = 0;
    // Sharing of choreographer snapshots between samples that did not change it.
    std::shared_ptr<const TarvelKit::Choreographer> m_sharedChoreographer;
    bool m_choreographerTouched = true;
    QMetaObject::Connection m_powerWatcher;
};

template <typename T> T Life::atShownMoment(const std::function<T()>& query)
{
    if (m_clock || !m_timeline || m_states.empty())
        return query();
    const qint64 i = m_timeline->sampleIndex(mediaTime());
    if (i < 0 || size_t(i) >= m_states.size())
        return query();
    State saved = captureState();
    restoreState(m_states[size_t(i)]);
    T answer = query();
    restoreState(saved);
    return answer;
}
