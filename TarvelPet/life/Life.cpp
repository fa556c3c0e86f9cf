/*
 * Simulates a piece living on a shelf ahead of time and hands the result to its renderers as a
 * sampled timeline. replan() runs tick() on a simulated clock, `m_clock`, keeps a sample and a
 * full state for each step, then sets one timer for when the plan runs out or an event is due.
 * Commands such as play() and slide() go through change(), which rewinds the live state to the
 * moment on screen, applies the edit and plans again. Arrivals and paw pushes are queued as
 * events, because a tick may lie seconds ahead of real time.
 */
#include "life/Life.h"

#include "Errand.h"
#include "LookRoutes.h"
#include "Reaction.h"
#include "Stride.h"
#include "Term.h"

#include "base/OneShotTimer.h"
#include "platform/Clock.h"
#include "world/PowerGuard.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

using namespace TarvelKit;

Q_LOGGING_CATEGORY(lifeLog, "com.mivato.tarvel.life")

namespace {

// The two limits agree: 20 s at 60 steps a second is 1200 ticks. The tick count ends the loop even
// where the summed steps fall a hair short of the length.
constexpr double planStep = 1.0 / 60.0;
constexpr double planLength = 20.0;
constexpr qint64 planTicks = 1200; // after the first sample

const QString pawClipName = QStringLiteral("batPaw");

// The one-shot wake timer of the app: a precise single-shot timer on the main thread.
class QtLifeTimer final : public LifeTimer {
public:
    void start(double seconds, std::function<void()> fire) override
    {
        // Rounded up to whole milliseconds so that the wait is not cut short: 0.0123 s becomes 13
        // ms. The cap keeps the cast to int in range; a wait shortened by it ends in wakeUp() with
        // nothing due, which schedules the rest.
        const double ms = std::ceil(std::max(seconds, 0.0) * 1000.0);
        m_timer.start(int(std::min(ms, double(INT_MAX))), std::move(fire));
    }

    void stop() override { m_timer.stop(); }

private:
    OneShotTimer m_timer{Qt::PreciseTimer};
};

bool showsClip(const std::optional<Life::Frame>& f, const QString& name)
{
    return f && f->kind == Life::Frame::Kind::clip && f->name == name;
}

bool isClipFrame(const std::optional<Life::Frame>& f) { return f && f->kind == Life::Frame::Kind::clip; }

bool isOnce(const Clip& c, const QString& pose)
{
    return c.span.kind() == Clip::Span::Kind::once && c.span.pose() == pose;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Random numbers, timeline, renderer

double LifeRandom::closed(double a, double b)
{
    // The negated test also catches a bound that is not a number. A raw draw of the largest 64-bit
    // value maps to 1, so `b` itself can come out, unlike in halfOpen().
    if (!(b > a))
        return a;
    return a + (b - a) * (double(m_engine()) / double(std::numeric_limits<std::uint64_t>::max()));
}

double LifeRandom::halfOpen(double a, double b)
{
    if (!(b > a))
        return a;
    return std::uniform_real_distribution<double>(a, b)(m_engine);
}

qint64 LifeRandom::index(qint64 n)
{
    // With nothing to choose, nothing is drawn from the engine. For `n` = 0 the answer is no valid
    // index, so callers check for an empty list first.
    if (n <= 1)
        return 0;
    return std::uniform_int_distribution<qint64>(0, n - 1)(m_engine);
}

qint64 LifeTimeline::sampleIndex(double time) const
{
    if (samples.empty())
        return 0;
    // Rounds down to the sample already showing: at a step of 1/60 s, 0.04 s after the start is
    // 2.4 steps and gives sample 2. Times past the end give the last sample, and a time that is
    // not a number fails the test below and gives 0.
    const double i = std::floor((time - start) / step);
    const double last = double(samples.size() - 1);
    if (!(i > 0))
        return 0;
    return qint64(std::min(i, last));
}

LifeRenderer::~LifeRenderer()
{
    // Either side may be destroyed first. Here the renderer leaves the life's list, and ~Life()
    // clears the back pointers of the renderers still attached.
    if (m_life)
        m_life->detach(this);
}

Life* LifeRenderer::life() const { return m_life.data(); }

// ---------------------------------------------------------------------------------------------
// Set-up

Life::Life(const Setup& setup, LifeEnvironment services, QObject* parent)
    : QObject(parent),
      choreographer(setup.look, 0),
      m_look(setup.look),
      m_temperament(setup.temperament),
      m_strolls(setup.strolls),
      m_animal(setup.animal),
      m_instantReactions(setup.instantReactions),
      m_flipped(setup.flipped),
      m_services(std::move(services)),
      m_random(m_services.seed ? *m_services.seed : quint64(std::random_device{}()) << 32 ^ std::random_device{}())
{
    // The initializer list could only give the choreographer time 0. It is rebuilt here on the
    // real media clock, and its first frame is taken at that same time.
    const double t0 = mediaTime();
    choreographer = Choreographer(m_look, t0);
    frame = choreographer.frame(t0);
    x = setup.x;
    walker = Walker(x);
    lastTick = t0;
    // The first bout comes after half a rest length, sooner than after a finished bout. The first
    // fidget waits 2 to 5 minutes, the range also used for a sleeping piece.
    nextBout = t0 + 0.5 * m_temperament.restLength(m_random.closed(0, 1));
    nextFidget = t0 + m_random.closed(120, 300);
    // Queued, so powerChanged() and the planning it may start run from the event loop and not
    // inside the guard's signal.
    if (m_services.powerGuard) {
        m_powerWatcher = connect(m_services.powerGuard, &PowerGuard::weatherPausedChanged, this,
                                 [this](bool) { powerChanged(); }, Qt::QueuedConnection);
    }
}

Life::~Life()
{
    stopWake();
    for (LifeRenderer* r : m_renderers)
        r->m_life = nullptr;
}

double Life::mediaTime() const { return m_services.mediaTime ? m_services.mediaTime() : steadyMediaTime(); }

double steadyMediaTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// While replan() runs, this is the simulated time. Code reached from tick() must ask here and not
// mediaTime(), or it would mix the present with a moment up to 20 s ahead.
double Life::now() const { return m_clock ? *m_clock : mediaTime(); }

// The wall clock does not follow `m_clock`: the ticks of a plan compare the quiet time with the
// date at which the plan is made.
QDateTime Life::currentDate() const { return (m_services.clock ? *m_services.clock : Clock::system()).now(); }

// Turns a clip's distance into the shelf fraction that `x` is kept in. With heightUnits 80 and
// shelfUnits 400 the factor is 0.2, so a distance of 1.5 moves `x` by 0.3. The floors keep it
// above zero, which planWalk() and startErrand() need because they divide by it.
double Life::scale() const { return std::max(heightUnits, 0.1) / std::max(shelfUnits, 1.0); }

// Relative odds among the small moves; a clip not listed counts 1. Between "sneeze" and one
// unlisted clip, the sneeze comes up 0.2 / 1.2 of the time, about one in six.
double Life::fidgetWeight(const QString& clip)
{
    static const std::map<QString, double> weights{
        {QStringLiteral("loafRest"), 2.0},  {QStringLiteral("sleepTwitch"), 1.0}, {QStringLiteral("sneeze"), 0.2},
        {QStringLiteral("zoomies"), 0.35},  {QStringLiteral("chatter"), 0.5},     {QStringLiteral("earScratch"), 0.7},
        {QStringLiteral("rollBelly"), 0.5}, {QStringLiteral("stretchBow"), 0.6},
    };
    const auto it = weights.find(clip);
    return it == weights.end() ? 1.0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Queries on the look

std::optional<QString> Life::lastPose(const QString& clip) const
{
    const auto it = m_look.clips.find(clip);
    if (it == m_look.clips.end())
        return std::nullopt;
    const QStringList poses = it->second.poses();
    if (poses.isEmpty())
        return std::nullopt;
    return poses.constLast();
}

// A look without a sleep clip, or whose sleep clip names no pose, counts as asleep at all times.
// It has no pose to go to, so boutStep() leaves it as it is, quiet() plays nothing and fidgets use
// the long waits.
bool Life::inSleepPose() const
{
    const auto s = TarvelKit::clip(m_look, Term::sleep);
    if (!s)
        return true;
    const auto last = lastPose(*s);
    if (!last)
        return true;
    return choreographer.pose() && *choreographer.pose() == *last;
}

// Collects the end poses of the lie and sit clips, lie first. If both end in the same pose it
// appears twice and so gets two entries in activityChoices().
QStringList Life::restPoses() const
{
    QStringList poses;
    for (const Term* word : {&Term::lie, &Term::sit}) {
        if (const auto c = TarvelKit::clip(m_look, *word))
            if (const auto p = lastPose(*c))
                poses.append(*p);
    }
    return poses;
}

// Looks for an endless clip to idle in, on the pose held now and then on the look's other poses.
// The sleep pose is passed over both times, so that idling does not turn into sleep. Without a
// sleep pose the comparisons with the empty optional exclude nothing.
std::optional<QString> Life::restLoopClip() const
{
    std::optional<QString> sleepPose;
    if (const auto s = TarvelKit::clip(m_look, Term::sleep))
        sleepPose = lastPose(*s);
    const auto& pose = choreographer.pose();
    if (pose && pose != sleepPose)
        if (auto loop = choreographer.restLoops().on(*pose))
            return loop;
    for (const auto& [name, path] : m_look.poses) {
        Q_UNUSED(path)
        if (name == sleepPose)
            continue;
        if (auto loop = choreographer.restLoops().on(name))
            return loop;
    }
    return std::nullopt;
}

std::optional<Life::Surroundings> Life::currentSurroundings() const
{
    if (!surroundings)
        return std::nullopt;
    return surroundings();
}

// Checks where a clip that covers ground would set the piece down; loops and clips without a
// positive distance pass at once. At x = 0.9 heading right, a distance of 0.5 at scale 0.2 lands
// at 1.0, past the 0.96 margin, and is refused.
bool Life::landingClear(const Clip& c) const
{
    if (!(c.distance() > 0) || c.span.isLoop())
        return true;
    const double landing = x + (headsLeft() ? -1.0 : 1.0) * c.distance() * scale();
    if (landing < 0.04 || landing > 0.96)
        return false;
    if (const auto sur = currentSurroundings())
        return StopRule::isClear(landing, sur->halfWidth, sur->others);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The tick

void Life::tick()
{
    // The order of the steps matters. A due activity starts first, then glide and shuffle move,
    // then the choreographer gives the frame by which a walk or a moving clip advances.
    // `lastFrame` is stored at the very end because walkAdvance() and moveAdvance() compare it
    // with the new frame.
    const double n = now();
    const double prev = lastTick;
    lastTick = n;
    ++m_ticks;

    // The wall clock only matters while a quiet time is set (reading it goes through the time zone,
    // and a plan reads it on each of its ticks).
    if (quietTime && *quietTime <= currentDate())
        quietTime.reset();

    // Quiet time blocks bouts but still lets a fidget through to fidget(), which then allows it
    // only to a sleeping piece. `inBout` holds fidgets back between the activities of a bout.
    if (m_strolls) {
        const bool quiet = quietTime.has_value();
        if (!quiet && !walker.target() && !walk && n >= nextBout)
            boutStep(n);
        else if (!walker.target() && !walk && !inBout && n >= nextFidget)
            fidget(n);
    }

    // A clock that steps back must not move the piece backwards, and a long gap since the last
    // tick must not make it leap, so a step counts for 0 to 0.1 s.
    const double dt = std::min(std::max(n - prev, 0.0), 0.1);

    // Glide: the walker moves only while its clip shows; a glide whose clip is over (a once clip
    // that ended, or a clip replaced by another) ends where it is instead of waiting forever.
    if (walker.target()) {
        const auto& current = choreographer.current();
        if (glide && current == glide->clip)
            glide->seen = true;
        // `seen` tells a clip still to come from one that is gone. While a lead-in plays, another
        // clip is current but nothing is steady, so the glide waits. Once its own clip has shown,
        // any other current clip ends it; if it never showed, an idle choreographer or a steady
        // loop does.
        const bool over = !glide || (current != glide->clip
                                     && (glide->seen || !current || choreographer.isSteady()));
        const Clip* c = current ? &m_look.clips.at(*current) : nullptr;
        if (over) {
            endGlide();
        } else if (c && c->travel && *c->travel > 0) {
            // The travel speed is divided down to shelf fractions a second: 40 on a shelf of 400
            // units is 0.1, so a tick at the 0.1 s cap moves 0.01.
            const bool arrives = walker.step(dt, *c->travel / std::max(shelfUnits, 1.0));
            x = walker.x;
            // The walker's facing is the direction of travel, while `facingLeft` describes the
            // picture, which is the opposite when `m_flipped` is set.
            facingLeft = walker.facingLeft != m_flipped;
            if (arrives) {
                glide.reset();
                heading.reset();
                choreographer.settle(n, true);
                acted();
                arrived(x);
            }
        }
    }

    // The position comes from absolute times and not from summed steps, so tick spacing does not
    // shift the end. From 10 to 10.35 s, n = 10.14 gives f = 0.4. An empty span counts as
    // finished. The walker is rebuilt so that it starts from the same `x` next time.
    if (shuffle) {
        const double span = shuffle->end - shuffle->start;
        const double f = span > 0 ? std::clamp((n - shuffle->start) / span, 0.0, 1.0) : 1.0;
        x = shuffle->from + (shuffle->to - shuffle->from) * f;
        walker = Walker(x);
        if (f >= 1) {
            shuffle.reset();
            arrived(x);
        }
    }

    const auto f = choreographer.frame(n);
    // Only one mover may act in a tick: while a glide has a target, moveAdvance() must not add the
    // clip's ground speed on top.
    if (walk)
        walkAdvance(f, n, dt);
    else if (!walker.target())
        moveAdvance(f, dt);
    frame = f;
    lastFrame = f;
}

// A glide cut short still reports an arrival, at the place it got to, so whoever waits for
// onArrive is not left waiting.
void Life::endGlide()
{
    glide.reset();
    walker.setTarget(std::nullopt);
    heading.reset();
    arrived(x);
}

// A bout is a run of activities followed by a settling rest. With boutLength() of 3, three calls
// each start an activity, and the fourth finds none left, settles the piece and sets `nextBout` a
// rest length ahead. A chosen rest ends the run early.
void Life::boutStep(double n)
{
    if (!inBout) {
        inBout = true;
        boutLeft = m_temperament.boutLength();
    }
    if (boutLeft >= 1) {
        --boutLeft;
        // Set before choosing, so that the bout goes on in 1 to 3 s even when no activity can be
        // found.
        nextBout = n + m_random.closed(1, 3);
        const auto a = chooseActivity();
        if (!a)
            return;
        doActivity(*a, n);
        // Without closing the bout here, the piece would be up again within 3 seconds of lying
        // down.
        if (a->kind == Activity::Kind::rest) {
            inBout = false;
            boutLeft = 0;
            nextBout = n + m_temperament.restLength(m_random.closed(0, 1));
        }
        return;
    }

    inBout = false;
    // The lambda lets each choice return early while the line after it still sets the next bout. A
    // sleeping piece stays as it is. Otherwise it goes to sleep by chance, or for certain when
    // there is no rest pose. Failing that it takes a random rest pose, and if it already holds the
    // drawn one it looks for a loop to idle in.
    [&] {
        if (inSleepPose())
            return;
        if (const auto s = TarvelKit::clip(m_look, Term::sleep)) {
            const double p = m_random.halfOpen(0, 1);
            if (p < m_temperament.sleepChance() || restPoses().isEmpty()) {
                if (!startErrand(QStringLiteral("sleep"), *s, n)) {
                    choreographer.play(*s, n);
                    acted();
                }
                nextFidget = n + m_random.closed(120, 300);
                return;
            }
        }
        const QStringList poses = restPoses();
        if (!poses.isEmpty()) {
            const QString pick = poses.at(m_random.index(poses.size()));
            if (pick != choreographer.pose()) {
                // Ticks run with `m_clock` set, so change() only carries out the edit here and
                // does not start a plan within the plan.
                change([&] { rest(pick); });
                return;
            }
        }
        if (const auto loop = restLoopClip()) {
            choreographer.play(*loop, n);
            acted();
        }
    }();
    nextBout = n + m_temperament.restLength(m_random.closed(0, 1));
}

std::vector<std::pair<Life::Activity, double>> Life::activityChoices() const
{
    const double t = m_temperament.value();
    const double q = m_temperament.liveliness();
    std::vector<std::pair<Activity, double>> entries;
    auto add = [&](Activity a, double w) { entries.emplace_back(std::move(a), w); };
    auto play = [](const QString& c) { return Activity{Activity::Kind::play, c, {}, {}}; };
    auto walkTo = [](const QString& c) { return Activity{Activity::Kind::walk, c, {}, {}}; };
    auto restOn = [](const QString& p) { return Activity{Activity::Kind::rest, {}, p, {}}; };

    if (const auto w = TarvelKit::clip(m_look, Term::walk))
        add(walkTo(*w), 1.0);
    if (const auto r = TarvelKit::clip(m_look, Term::run))
        add(walkTo(*r), m_temperament.runChance() * 2.5);
    if (const auto j = TarvelKit::clip(m_look, Term::jump))
        add(play(*j), q);
    if (const auto e = TarvelKit::clip(m_look, Term::eat))
        add(play(*e), (1 - q) * 0.3);
    if (const auto d = TarvelKit::clip(m_look, Term::drink))
        add(play(*d), (1 - q) * 0.25);
    const QStringList rest = restPoses();
    for (const QString& p : rest)
        if (!choreographer.pose() || p != *choreographer.pose())
            add(restOn(p), (1 - q) * 1.1);
    // With no lie or sit pose to offer, other poses that carry a rest loop take their place. The
    // sleep pose is kept out, so that a rest within a bout is not sleep.
    if (rest.isEmpty()) {
        std::optional<QString> sleepPose;
        if (const auto s = TarvelKit::clip(m_look, Term::sleep))
            sleepPose = lastPose(*s);
        for (const auto& [p, path] : m_look.poses) {
            Q_UNUSED(path)
            if (p == sleepPose || p == u"sit" || !choreographer.restLoops().on(p))
                continue;
            add(restOn(p), 0.75 * t + 0.1);
        }
    }

    // Small once-played moves on the pose the current clip ends in.
    std::optional<QString> endPose;
    if (const auto& current = choreographer.current())
        endPose = lastPose(*current);
    if (!endPose)
        endPose = choreographer.pose();
    QStringList candidates;
    if (endPose)
        for (const auto& [name, c] : m_look.clips)
            if (isOnce(c, *endPose) && !c.meaning)
                candidates.append(name);
    if (const auto l = TarvelKit::clip(m_look, Term::look)) {
        const QStringList poses = m_look.clips.at(*l).poses();
        if ((endPose && !poses.isEmpty() && poses.constFirst() == *endPose) || (!endPose && poses.isEmpty()))
            candidates.append(*l);
    }
    QStringList kept;
    // The paw clip needs a thing to paw at, so it enters only through the `use` entries further
    // down. Clips that would land off the shelf or on a neighbour are dropped.
    for (const QString& name : candidates) {
        if (name == pawClipName)
            continue;
        const auto it = m_look.clips.find(name);
        if (it != m_look.clips.end() && !landingClear(it->second))
            continue;
        kept.append(name);
    }
    double sum = 0;
    for (const QString& name : kept)
        sum += fidgetWeight(name);
    // The small moves share one budget of q + 0.4, so a look with many of them does not crowd out
    // walking. At q = 0.6, weights of 0.7, 0.6 and 1 add up to 2.3 and the first gets 0.30. The
    // floor of 1 keeps a rare move rare when it is alone: a sneeze gets 0.2 and not 1.0.
    for (const QString& name : kept)
        add(play(name), (q + 0.4) * fidgetWeight(name) / std::max(sum, 1.0));

    // Pawing at things.
    if (things && m_look.clips.count(pawClipName) && paw) {
        const auto list = things();
        auto offers = [&](const QString& use) {
            return std::any_of(list.begin(), list.end(), [&](const Thing& th) { return th.use == use; });
        };
        const bool pushable = offers(QStringLiteral("push"));
        const bool playable = offers(QStringLiteral("play"));
        // The geometry is asked for up front because startErrand() turns down a push or a play
        // without it.
        if ((pushable || playable) && paw(pawClipName)) {
            if (pushable)
                add(Activity{Activity::Kind::use, pawClipName, {}, QStringLiteral("push")}, q * 0.8 + 0.25);
            if (playable)
                add(Activity{Activity::Kind::use, pawClipName, {}, QStringLiteral("play")}, q * 0.7 + 0.2);
        }
    }

    return entries;
}

std::optional<Life::Activity> Life::chooseActivity()
{
    const auto entries = activityChoices();
    double total = 0;
    for (const auto& e : entries)
        total += e.second;
    if (entries.empty() || !(total > 0))
        return std::nullopt;
    // Steps along the weights, taking off each one passed. With 1.0, 0.5 and 0.15 and r = 1.2, the
    // first leaves 0.2 and the second is taken. Rounding can leave `r` beyond the last weight, and
    // then the last entry answers.
    double r = m_random.halfOpen(0, total);
    for (const auto& e : entries) {
        if (e.second > r)
            return e.first;
        r -= e.second;
    }
    return entries.back().first;
}

void Life::doActivity(const Activity& a, double n)
{
    switch (a.kind) {
    case Activity::Kind::walk:
        walkWith(a.clip, n);
        return;
    case Activity::Kind::play: {
        // Eating and drinking both look for a thing whose use is "eat". If no such errand can
        // start, the clip plays on the spot.
        const auto eat = TarvelKit::clip(m_look, Term::eat);
        const auto drink = TarvelKit::clip(m_look, Term::drink);
        if ((a.clip == eat || a.clip == drink) && startErrand(QStringLiteral("eat"), a.clip, n))
            return;
        choreographer.play(a.clip, n);
        acted();
        return;
    }
    case Activity::Kind::rest:
        change([&] { rest(a.pose); });
        return;
    case Activity::Kind::use:
        // A push or play that finds no fitting thing ends without showing anything, so the piece
        // does not paw at empty air. Another use falls back to playing its clip in place.
        if (startErrand(a.use, a.clip, n) || a.use == u"push" || a.use == u"play")
            return;
        choreographer.play(a.clip, n);
        acted();
        return;
    }
}

void Life::fidget(double n)
{
    // Returning before `nextFidget` is set anew leaves the fidget due, so it is tried again on
    // later ticks until the pose is still.
    if (!choreographer.pose() || choreographer.current())
        return;
    const QString pose = *choreographer.pose();
    const bool asleep = inSleepPose();
    // The next time is drawn before the quiet check, so a fidget refused for quiet is put off by a
    // full wait instead of being tried again each tick.
    nextFidget = n + (asleep ? m_random.closed(120, 300) : m_random.closed(20, 60));
    if (quietTime && *quietTime > currentDate() && !asleep)
        return;

    std::vector<QStringList> sequences;
    for (const auto& [name, c] : m_look.clips)
        if (isOnce(c, pose) && !c.meaning)
            sequences.push_back({name});
    if (const auto l = TarvelKit::clip(m_look, Term::look))
        if (isOnce(m_look.clips.at(*l), pose))
            sequences.push_back({*l});
    // Roll ends in another pose, so it is offered only together with a way back. If it leads from
    // pose A to B, the first clip from B to A completes the pair; without one, the fidget would
    // leave the piece in B.
    if (const auto roll = TarvelKit::clip(m_look, Term::roll)) {
        const Clip::Span& span = m_look.clips.at(*roll).span;
        if (span.leaves(pose)) {
            for (const auto& [name, c] : m_look.clips) {
                if (c.span.leaves(span.to()) && c.span.enters(pose)) {
                    sequences.push_back({*roll, name});
                    break;
                }
            }
        }
    }
    std::erase_if(sequences, [&](const QStringList& seq) {
        return std::any_of(seq.begin(), seq.end(), [&](const QString& name) {
            return name == pawClipName || !landingClear(m_look.clips.at(name));
        });
    });
    if (sequences.empty())
        return;
    double total = 0;
    for (const auto& seq : sequences)
        total += fidgetWeight(seq.constFirst());
    // Starts at the last sequence so that a draw left over by rounding still picks something. A
    // sequence is weighted by its first clip alone.
    const QStringList* chosen = &sequences.back();
    if (total > 0) {
        double r = m_random.halfOpen(0, total);
        for (const auto& seq : sequences) {
            const double w = fidgetWeight(seq.constFirst());
            if (w > r) {
                chosen = &seq;
                break;
            }
            r -= w;
        }
    } else {
        chosen = &sequences[size_t(m_random.index(qint64(sequences.size())))];
    }
    choreographer.playSequence(*chosen, n);
    acted();
}

// ---------------------------------------------------------------------------------------------
// Walking, errands and movement

bool Life::hasWalkingGear(const QString& clip, QString* start, QString* stop) const
{
    // A cycle has gear when one clip enters its first pose and another leaves it; the first match
    // in the order of the clips is taken. The two names are written only on success, so callers
    // must not use them after a false.
    const auto it = m_look.clips.find(clip);
    if (it == m_look.clips.end() || !it->second.advance)
        return false;
    const QStringList poses = it->second.poses();
    if (poses.isEmpty())
        return false;
    const QString p = poses.constFirst();
    std::optional<QString> in, out;
    for (const auto& [name, c] : m_look.clips) {
        if (!in && c.span.enters(p))
            in = name;
        if (!out && c.span.leaves(p))
            out = name;
    }
    if (!in || !out)
        return false;
    // A cycle that covers next to no ground would take thousands of cycles to get anywhere, and
    // a start or stop of no finite length would land nowhere: such a clip is no walking gear.
    if (!Stride::walksWith(it->second.distance()) || !std::isfinite(m_look.clips.at(*in).distance())
        || !std::isfinite(m_look.clips.at(*out).distance()))
        return false;
    *start = *in;
    *stop = *out;
    return true;
}

std::optional<Life::Plan> Life::planWalk(bool leftward, double halfWidth,
                                         const std::optional<std::vector<StopRule::Range>>& others, double dStart,
                                         double dCycle, double dStop)
{
    // Works out one side of the shelf: how many cycles to walk and where that lands. The drawn
    // length is cut to the room left before the 0.04 or 0.96 margin. From x = 0.5 to the right at
    // scale 0.1, with start and stop of 0.5 and a cycle of 1, one cycle lands at 0.7 and two at
    // 0.8.
    const double sc = scale();
    const double room = leftward ? x - 0.04 : 0.96 - x;
    const ClosedRange range = m_temperament.walk();
    const double want = std::min(m_random.closed(range.lowerBound, range.upperBound), room);
    const qint64 n = Stride::cycles(room / sc, dStart, dCycle, dStop);
    const double sign = leftward ? -1.0 : 1.0;
    std::vector<double> landings;
    landings.reserve(size_t(n));
    for (qint64 i = 1; i <= n; ++i)
        landings.push_back(x + sign * (dStop + dStart + dCycle * double(i)) * sc);
    // landings[i - 1] belongs to i cycles, so both counts have to be at least 1 for the index
    // below to be valid.
    const qint64 wanted = std::min(Stride::cycles(want / sc, dStart, dCycle, dStop), n);
    // With no surroundings known, the wanted count is used as it is. Otherwise StopRule::choose()
    // gets it as its preference and may answer with another index or with none.
    if (!others) {
        const double landing = landings[size_t(wanted - 1)];
        if (!std::isfinite(landing))
            return std::nullopt;
        return Plan{wanted, landing};
    }
    const auto i = StopRule::choose(landings, wanted - 1, halfWidth, *others);
    if (!i)
        return std::nullopt;
    const double landing = landings[size_t(*i)];
    if (landing < 0.02 || landing > 0.98)
        return std::nullopt;
    return Plan{*i + 1, landing};
}

// Starts a walk when the clip has start and stop clips, else a glide when it has a travel speed.
// In a walk, walkAdvance() moves `x` by the ground speed of the frames on screen; in a glide,
// tick() moves the walker at constant speed to a target. False means that neither was set up.
bool Life::walkWith(const QString& clipName, double n)
{
    const auto it = m_look.clips.find(clipName);
    if (it == m_look.clips.end())
        return false;
    const Clip& c = it->second;
    const auto sur = currentSurroundings();
    QString start, stop;
    if (hasWalkingGear(clipName, &start, &stop)) {
        // The piece keeps its heading seven times in ten. Within 0.2 of either end the draw is
        // overruled and it heads for the middle first.
        bool dir = headsLeft();
        if (m_random.halfOpen(0, 1) < 0.3)
            dir = !dir;
        bool first = dir;
        if (x < 0.2)
            first = false;
        else if (x > 0.8)
            first = true;
        const double dStart = m_look.clips.at(start).distance();
        const double dCycle = c.distance();
        const double dStop = m_look.clips.at(stop).distance();
        const double hw = sur ? sur->halfWidth : 0;
        std::optional<std::vector<StopRule::Range>> others;
        if (sur)
            others = sur->others;
        bool leftward = first;
        auto plan = planWalk(first, hw, others, dStart, dCycle, dStop);
        // When the first side has no free landing, the other is tried once, with a walk length
        // drawn anew.
        if (!plan) {
            leftward = !first;
            plan = planWalk(leftward, hw, others, dStart, dCycle, dStop);
        }
        if (!plan)
            return false;
        std::optional<QString> turn;
        bool ok;
        const auto turnClip = TarvelKit::clip(m_look, Term::turn);
        // A turn clip serves only if it flips the piece. walkAdvance() then changes the facing
        // when that clip ends and plays the cycle. Without one the cycle is asked for at once and
        // the facing is set on the walk's first own frame.
        if (leftward != headsLeft() && turnClip && m_look.clips.at(*turnClip).flips) {
            ok = choreographer.play(*turnClip, n);
            turn = turnClip;
        } else {
            ok = choreographer.play(clipName, n);
        }
        acted();
        if (!ok)
            return false;
        walk = Walk{start, clipName, stop, plan->cycles, 0, false, false, leftward, turn, false, false};
        heading = plan->target;
        return true;
    }

    // A glide needs a travel speed: without one the walker could never reach its target.
    if (!(c.travel && *c.travel > 0))
        return false;
    // Eight spots within a quarter shelf are tried in turn and the first clear one wins; if none
    // is clear, no glide starts. All are drawn beforehand, so the number of random draws does not
    // depend on the neighbours.
    std::vector<double> candidates;
    for (int i = 0; i < 8; ++i)
        candidates.push_back(std::clamp(walker.x + m_random.closed(-0.25, 0.25), 0.05, 0.95));
    std::optional<double> target;
    for (double candidate : candidates) {
        if (!sur || StopRule::isClear(candidate, sur->halfWidth, sur->others)) {
            target = candidate;
            break;
        }
    }
    if (!target)
        return false;
    // The target and the glide are set only once the clip is accepted. A target without a glide
    // would be given up on the next tick.
    const bool ok = choreographer.play(clipName, n);
    acted();
    if (!ok)
        return false;
    walker.setTarget(*target); // turns the walker toward a target away from it
    heading = target;
    glide = Glide{clipName, false};
    return true;
}

void Life::walkAdvance(const std::optional<Frame>& f, double n, double dt)
{
    // Drives a walk by watching which clip is on screen: an optional turn, the start, counted
    // cycles, the stop, then the arrival. `w` refers into `walk` and must not be used once `walk`
    // is reset.
    Walk& w = *walk;
    const double sc = scale();
    if (w.turn) {
        // The turn is over when the last frame showed it and this one does not. Flipping the
        // facing any earlier would mirror the picture in the middle of the turn.
        if (showsClip(lastFrame, *w.turn) && !showsClip(f, *w.turn)) {
            facingLeft = !facingLeft;
            w.turn.reset();
            w.facingSet = true;
            choreographer.play(w.cycle, n);
            acted();
        }
    } else if (isClipFrame(f)) {
        const QString& name = f->name;
        if (name == w.start || name == w.cycle) {
            w.begun = true;
            // The facing waits for the first frame of the walk's own clips, because another clip
            // may still be on screen after the walk was ordered.
            if (!w.facingSet) {
                w.facingSet = true;
                facingLeft = w.leftward != m_flipped;
            }
        }
        if (name == w.cycle) {
            // A drop in the frame index means the cycle has wrapped, for example from frame 11 to
            // 0 in a clip of 12.
            if (showsClip(lastFrame, w.cycle) && lastFrame->index > f->index)
                ++w.done;
            // The stop is ordered one cycle early, because the cycle on screen still plays to its
            // end before the stop clip begins. A walk of 3 cycles orders it when 2 are done, and a
            // walk of 1 does so on its first cycle frame.
            if (!w.stopping && w.done >= w.cycles - 1) {
                const double dCycle = m_look.clips.at(w.cycle).distance();
                const double dStop = m_look.clips.at(w.stop).distance();
                const double sign = headsLeft() ? -1.0 : 1.0;
                // `stopAt` is the landing if the stop is ordered now, `extendAt` the one after a
                // further cycle. At x = 0.6 heading right, scale 0.1, with a cycle of 1 and a stop
                // of 0.5, they are 0.75 and 0.85. If a neighbour has since taken the first and the
                // second is within the margins, the walk grows by a cycle and asks again after the
                // next wrap.
                const double stopAt = x + sign * (dCycle + dStop) * sc;
                const double extendAt = x + sign * (2 * dCycle + dStop) * sc;
                const auto sur = currentSurroundings();
                if (!w.exact && sur && !StopRule::isClear(stopAt, sur->halfWidth, sur->others) && extendAt >= 0.04
                    && extendAt <= 0.96) {
                    ++w.cycles;
                    heading = extendAt;
                } else {
                    w.stopping = true;
                    choreographer.play(w.stop, n);
                    acted();
                }
            }
        }
    }

    // The speed belongs to the frame on screen, so the movement keeps step with the drawing. A
    // frame without speed leaves `x` alone.
    const double v = Stride::speed(m_look, f);
    if (dt * v > 0) {
        x = std::clamp(x + (headsLeft() ? -1.0 : 1.0) * dt * v * sc, 0.02, 0.98);
        walker = Walker(x);
    }

    const bool ours = isClipFrame(f) && (f->name == w.start || f->name == w.cycle || f->name == w.stop);
    const bool turning = w.turn && showsClip(f, *w.turn);
    // Once the stop has been ordered, the walk ends when no clip shows or when a clip that is not
    // its own does. The two tests after this one cover a walk that lost its clips earlier and one
    // whose clips never came.
    bool ends = (w.stopping && !isClipFrame(f)) || (w.stopping && w.facingSet && isClipFrame(f) && !ours);
    // A walk whose clips have stopped showing is over, whatever it planned: a once-played cycle
    // that never wraps, or clips replaced by another play, must not leave the piece walking.
    if (!ends && w.begun && !ours)
        ends = true;
    if (!ends && !ours && !turning && (!choreographer.current() || choreographer.isSteady()))
        ends = true;
    if (!ends)
        return;
    // The walk is cleared before the arrival and the errand, so the errand's clip starts with no
    // walk under way. The errand is copied first because the reset destroys the original.
    walk.reset();
    heading.reset();
    arrived(x);
    if (errand) {
        const Errand e = *errand;
        errand.reset();
        finishErrand(e.clip, e.push, e.spot, n);
    }
}

bool Life::startErrand(const QString& use, const QString& clipName, double n)
{
    // Takes the piece to the nearest thing that offers `use`. The clip itself is played by
    // finishErrand(), at once if the piece is close enough, otherwise from walkAdvance() when the
    // walk ends. `thing` points into `list`, which therefore has to live to the end of the method.
    if (!things)
        return false;
    const auto list = things();
    const Thing* thing = nullptr;
    for (const Thing& th : list) {
        if (th.use != use)
            continue;
        if (!thing || std::fabs(th.x - x) < std::fabs(thing->x - x))
            thing = &th;
    }
    if (!thing)
        return false;
    // Checked ahead of the distance, so a look without walking gear runs no errands, not even to a
    // thing right beside it.
    const auto w = TarvelKit::clip(m_look, Term::walk);
    QString start, stop;
    if (!w || !hasWalkingGear(*w, &start, &stop))
        return false;
    const auto sur = currentSurroundings();
    const double hw = sur ? sur->halfWidth : 0.05;

    double spot = 0;
    std::optional<Push> push;
    if (use == u"push" || use == u"play") {
        if (!paw)
            return false;
        const auto g = paw(clipName);
        if (!g)
            return false;
        // The piece stops on the side it comes from, with the paw reaching a little inside the
        // thing's edge. With reach 0.05, front 0.03 and a half width of 0.04 the offset is 0.114,
        // so coming from the left to a thing at 0.6 the spot is 0.486.
        const double offset = g->reach + g->front + 0.85 * thing->halfWidth;
        spot = x <= thing->x ? thing->x - offset : thing->x + offset;
        if (use == u"push") {
            if (!thing->id)
                return false;
            // The sign pushes the thing away from the piece: standing to its left gives a positive
            // shift.
            const double by = std::fabs(g->slide ? *g->slide : 0.4 * thing->halfWidth);
            push = Push{*thing->id, spot < thing->x ? by : -by};
        }
    } else if (use == u"sleep") {
        // Sleep takes place on the thing itself, so the spot is its centre without an offset.
        spot = thing->x;
    } else {
        const double offset = 0.55 * hw + 0.6 * thing->halfWidth;
        spot = x <= thing->x ? thing->x - offset : thing->x + offset;
    }
    if (spot < 0.03 || spot > 0.97)
        return false;

    // Close enough to skip the walk; finishErrand() slides the rest. The two sides of the
    // comparison are equal when the piece has its back to the thing, which rules out everything
    // but sleep.
    if (std::fabs(x - spot) <= 0.35 * hw) {
        if (use != u"sleep" && (x <= thing->x) == headsLeft())
            return false;
        return finishErrand(clipName, push, spot, n);
    }

    const double sc = scale();
    const double dStart = m_look.clips.at(start).distance();
    const double dCycle = m_look.clips.at(*w).distance();
    const double dStop = m_look.clips.at(stop).distance();
    // One landing more than the count is offered, so that nearest() can weigh a stop one cycle
    // further on. The gap that remains to the spot is closed by the shuffle in finishErrand().
    const qint64 count = Stride::cycles(std::fabs(spot - x) / sc, dStart, dCycle, dStop) + 1;
    const bool leftward = spot < x;
    const double sign = leftward ? -1.0 : 1.0;
    std::vector<double> landings;
    for (qint64 i = 1; i <= count; ++i)
        landings.push_back(x + sign * (dStop + dStart + dCycle * double(i)) * sc);
    const qint64 k = TarvelKit::Errand::nearest(landings, spot);

    std::optional<QString> turn;
    bool ok;
    if (headsLeft() == leftward) {
        ok = choreographer.play(*w, n);
    } else {
        const auto turnClip = TarvelKit::clip(m_look, Term::turn);
        // walkWith() can set off without a turn clip, but an errand to a thing behind the piece is
        // refused without one.
        if (!turnClip || !m_look.clips.at(*turnClip).flips)
            return false;
        ok = choreographer.play(*turnClip, n);
        turn = turnClip;
    }
    acted();
    if (!ok)
        return false;
    // An errand's walk is marked exact, so walkAdvance() does not lengthen it for a neighbour: it
    // has to end at its thing.
    walk = Walk{start, *w, stop, k, 0, false, false, leftward, turn, true, false};
    heading = spot;
    errand = Errand{clipName, push, spot};
    return true;
}

bool Life::finishErrand(const QString& clipName, const std::optional<Push>& push, double spot, double n)
{
    // The remaining gap is covered in 0.35 s while the clip is already being asked for. A gap of
    // up to 0.001 is left as it is.
    if (std::fabs(spot - x) > 0.001)
        shuffle = Shuffle{x, spot, n, n + 0.35};
    const bool ok = choreographer.play(clipName, n);
    acted();
    if (ok && push && paw) {
        const auto g = paw(clipName);
        const auto it = m_look.clips.find(clipName);
        if (g && it != m_look.clips.end() && it->second.fps > 0) {
            // The contact is given as a share of the clip's length. 12 frames at 8 a second last
            // 1.5 s, so a contact at 0.4 comes 0.6 s after the clip starts.
            const double length = double(it->second.frames.size()) / it->second.fps;
            // The paw clip may start only after the loop on screen finishes its cycle: the contact
            // comes that much later, so find when the clip really starts.
            double start = n;
            // A copy is run ahead, since asking the real choreographer for later frames would move
            // it on. The search covers 30 s; if the clip does not turn up by then, `n` stands in
            // as its start.
            Choreographer probe = choreographer;
            for (int i = 0; i <= 60 * 30; ++i) {
                const double t = n + double(i) * planStep;
                probe.frame(t);
                if (probe.current() == clipName) {
                    start = probe.clipStart();
                    break;
                }
            }
            const Push p = *push;
            QPointer<Life> self(this);
            // The push may come after this object is gone, hence the guarded pointer, and `nudge`
            // is looked up when it fires. Naming the clip lets replan() drop the push if something
            // else has taken the clip's place.
            addEvent(
                start + g->at * length,
                [self, p] {
                    if (self && self->nudge)
                        self->nudge(p.id, p.by);
                },
                clipName);
        }
    }
    return ok;
}

void Life::moveAdvance(const std::optional<Frame>& f, double dt)
{
    // Moves the piece for clips played outside a walk that cover ground. The arrival is reported
    // on the tick where the speed drops from above zero to nothing.
    const double v = Stride::speed(m_look, f);
    if (dt * v > 0) {
        x = std::clamp(x + (headsLeft() ? -1.0 : 1.0) * dt * v * scale(), 0.02, 0.98);
        walker = Walker(x);
    } else if (Stride::speed(m_look, lastFrame) > 0) {
        arrived(x);
    }
}

void Life::arrived(double at)
{
    // Called from a tick, this may describe a moment seconds away, so the callback is queued at
    // the simulated time and not run here.
    QPointer<Life> self(this);
    addEvent(now(), [self, at] {
        if (self && self->onArrive)
            self->onArrive(at);
    });
}

void Life::addEvent(double at, std::function<void()> run, std::optional<QString> pawClip)
{
    // The last field notes when the event was ordered. syncToNow() uses it to tell a push already
    // under way from one that was merely planned.
    m_events.push_back(Event{at, std::move(run), std::move(pawClip), now()});
}

// ---------------------------------------------------------------------------------------------
// Timeline, renderers and wake timer

qint64 Life::nextTimelineID()
{
    // The counter is shared by all lives, so ids do not repeat between pieces. It is a plain
    // integer and has to be used from one thread.
    static qint64 counter = 0;
    return ++counter;
}

LifeSample Life::currentSample() const { return LifeSample{frame, x, facingLeft, walk || walker.target()}; }

Life::State Life::captureState()
{
    // Samples share one copy of the choreographer (and its look) until it changes.
    const auto& shared = m_sharedChoreographer;
    // A plan can hold 1201 states, so a full copy for each is avoided. The four comparisons catch
    // what passing time changes in the choreographer, and the flag stands for changes they would
    // not show. Whatever else frame() may come to alter has to be compared here as well.
    if (!shared || m_choreographerTouched || shared->pose() != choreographer.pose()
        || shared->current() != choreographer.current() || shared->clipStart() != choreographer.clipStart()
        || shared->isSteady() != choreographer.isSteady()) {
        m_sharedChoreographer = std::make_shared<const Choreographer>(choreographer);
        m_choreographerTouched = false;
    }
    // The values must follow the order of State's fields, and restoreState() has to bring back
    // each of them. The random engine is not part of it: a plan made again after a rewind draws
    // new numbers and may take another course.
    return State{frame,   x,        facingLeft, errand,  shuffle,  heading,   m_sharedChoreographer,
                 walker,  walk,     glide,      lastFrame, lastTick, nextBout, nextFidget,
                 boutLeft, inBout, quietTime};
}

void Life::restoreState(const State& s)
{
    frame = s.frame;
    x = s.x;
    facingLeft = s.facingLeft;
    errand = s.errand;
    shuffle = s.shuffle;
    heading = s.heading;
    if (s.choreographer) {
        choreographer = *s.choreographer;
        m_sharedChoreographer = s.choreographer;
        m_choreographerTouched = false;
    }
    walker = s.walker;
    walk = s.walk;
    glide = s.glide;
    lastFrame = s.lastFrame;
    lastTick = s.lastTick;
    nextBout = s.nextBout;
    nextFidget = s.nextFidget;
    boutLeft = s.boutLeft;
    inBout = s.inBout;
    quietTime = s.quietTime;
}

// True while a held frame or a repeating clip could not stand for what comes next: the piece is
// crossing the shelf, a clip is still leading somewhere, or the steady loop itself moves. replan()
// keeps sampling as long as this holds.
bool Life::isUnsettled() const
{
    if (walk || walker.target() || shuffle)
        return true;
    const auto& current = choreographer.current();
    if (!current)
        return false;
    if (!choreographer.isSteady())
        return true;
    const auto it = m_look.clips.find(*current);
    return it != m_look.clips.end() && it->second.moves();
}

void Life::install(Timeline tl, std::vector<State> states)
{
    m_timeline = std::move(tl);
    m_states = std::move(states);
    // The list is a copy, so a renderer may attach or detach during show() without upsetting the
    // loop.
    for (LifeRenderer* r : currentRenderers())
        r->show(*m_timeline);
}

void Life::replan()
{
    stopWake();
    const double n = mediaTime();

    // A paw push kept across a direct change lives only while its paw clip still plays.
    std::erase_if(m_events, [&](const Event& e) { return e.pawClip && choreographer.current() != *e.pawClip; });

    // A life that is not live gets a single held sample and returns without setting a timer, so
    // nothing wakes it. Events still queued stay in the list.
    if (!m_live) {
        install(Timeline{nextTimelineID(), n, planStep, {currentSample()}, Tail::hold()}, {captureState()});
        m_due.reset();
        return;
    }

    std::vector<Sample> samples;
    std::vector<State> states;
    // From here now() gives simulated time and change() does not plan again. The first tick is at
    // the present, so a settled piece needs one sample. The clock has to be cleared before
    // install(), because currentMoment() reads the live members while it is set.
    m_clock = n;
    tick();
    samples.push_back(currentSample());
    states.push_back(captureState());
    double t = n;
    for (qint64 i = 0; i < planTicks && isUnsettled() && t - n < planLength; ++i) {
        t += planStep;
        m_clock = t;
        tick();
        samples.push_back(currentSample());
        states.push_back(captureState());
    }
    m_clock.reset();

    const bool unsettled = isUnsettled();
    Tail tail = Tail::hold();
    // A steady loop can be repeated from its start time without further samples, so the plan may
    // end here however long the loop goes on.
    if (!unsettled && choreographer.current() && choreographer.isSteady())
        tail = Tail::loop(*choreographer.current(), choreographer.clipStart());
    install(Timeline{nextTimelineID(), n, planStep, std::move(samples), tail}, std::move(states));

    // A plan cut off in the middle of an action continues exactly where its samples end. A settled
    // one waits at least half a second, so an overdue bout cannot cause one plan after another:
    // with t = 100 and `nextBout` = 98, the wake is due at 100.5.
    if (unsettled)
        m_due = t;
    else if (!m_strolls)
        m_due.reset();
    else if (inBout || (choreographer.current() && choreographer.isSteady()))
        // A fidget waits for a still pose: while a loop plays endlessly only the next bout (or a
        // direct change, which replans anyway) can change anything, so its time alone counts.
        m_due = std::max(t + 0.5, nextBout);
    else
        m_due = std::max(t + 0.5, std::min(nextBout, nextFidget));
    scheduleWake();
}

double Life::runDueEvents(double n)
{
    for (;;) {
        if (m_events.empty())
            return 0;
        auto first = std::min_element(m_events.begin(), m_events.end(),
                                      [](const Event& a, const Event& b) { return a.at < b.at; });
        if (first->at > n)
            return first->at;
        // The event leaves the list before it runs, because its callback may queue events or plan
        // anew and so make `first` invalid. For the same reason each round searches again. Events
        // with equal times run in the order they were queued.
        auto run = std::move(first->run);
        m_events.erase(first);
        if (run)
            run();
    }
}

void Life::stopWake()
{
    if (m_wake)
        m_wake->stop();
    m_waiting = false;
}

void Life::scheduleWake()
{
    stopWake();
    // One timer serves the end of the plan and the queued events, set for whichever comes first.
    std::optional<double> target = m_due;
    for (const Event& e : m_events)
        if (!target || e.at < *target)
            target = e.at;
    if (!target)
        return;
    if (!m_wake)
        m_wake = m_services.makeTimer ? m_services.makeTimer() : std::make_unique<QtLifeTimer>();
    QPointer<Life> self(this);
    m_waiting = true;
    m_wake->start(std::max(*target - mediaTime(), 0.0), [self] {
        if (self)
            self->wakeUp();
    });
}

void Life::wakeUp()
{
    m_waiting = false;
    ++m_wakeUps;
    const double n = mediaTime();
    runDueEvents(n);
    // The 2 ms of slack accept a timer that fires slightly early. The due time is read after the
    // events have run, since their callbacks may have made a new plan.
    if (m_due && n >= *m_due - 0.002 && m_timeline) {
        if (!m_states.empty())
            restoreState(m_states.back());
        // After a rest the last sample may be long past. Moving `lastTick` up keeps that gap from
        // counting as movement time in the first tick; a wake within 1/30 s simply carries on.
        if (n > m_timeline->lastTime() + 1.0 / 30.0)
            lastTick = n;
        m_timeline.reset();
        m_states.clear();
        m_due.reset();
        replan();
    } else {
        scheduleWake();
    }
}

void Life::syncToNow()
{
    // The live members stand at the end of the plan, up to 20 s ahead of the screen, and this
    // takes them back to the sample showing now. Events already due run first, as the new plan
    // starts after them and would not make them again. It leaves no timeline and no timer, so the
    // caller has to plan again.
    const double n = mediaTime();
    runDueEvents(n);
    std::vector<Event> pending = std::move(m_events);
    m_events.clear();
    if (m_timeline && !m_states.empty())
        restoreState(m_states[size_t(m_timeline->sampleIndex(n))]);
    // The re-simulation from here makes again every event that still lies ahead of it, except a
    // paw push scheduled before this moment: keep those (replan drops them if the paw clip is gone).
    for (Event& e : pending)
        if (e.pawClip && e.scheduled <= lastTick + 1e-9)
            m_events.push_back(std::move(e));
    m_timeline.reset();
    m_states.clear();
    m_due.reset();
    stopWake();
}

void Life::change(const std::function<void()>& what)
{
    // The outermost call rewinds, edits and plans once. A call made during a plan or inside
    // another change() only edits, so commands can be built from one another without planning
    // several times.
    if (!m_clock && !m_acting) {
        m_acting = true;
        syncToNow();
        what();
        acted();
        m_acting = false;
        replan();
    } else {
        what();
        acted();
    }
}

bool Life::pausedByPower() const { return m_services.powerGuard && m_services.powerGuard->weatherPaused(); }

void Life::powerChanged()
{
    const auto renderers = currentRenderers();
    // The life is simulated only while it is running, at least one renderer is visible and the
    // guard does not pause it. Otherwise it is rewound to the moment on screen and held there.
    const bool anyVisible = std::any_of(renderers.begin(), renderers.end(), [](LifeRenderer* r) { return r->isVisible(); });
    if (running && anyVisible) {
        const bool wanted = !pausedByPower();
        if (wanted != m_live) {
            syncToNow();
            m_live = wanted;
            // The time spent paused must not count as movement when the simulation resumes.
            if (wanted)
                lastTick = mediaTime();
            replan();
        }
    } else if (m_live) {
        syncToNow();
        m_live = false;
        replan();
    }
}

void Life::refreshLive()
{
    for (LifeRenderer* r : currentRenderers()) {
        // Only a renderer whose visibility differs from the last call is touched. The check after
        // the loop then decides whether the life as a whole goes on.
        const bool visible = r->isVisible();
        if (visible != r->displayVisible) {
            r->displayVisible = visible;
            r->removeIdleAnimations();
            r->restartIdleMotion();
            r->showAgain();
        }
    }
    powerChanged();
}

void Life::attach(LifeRenderer* renderer)
{
    // Attaching again to the same life changes nothing; otherwise the list would hold the renderer
    // twice. It belongs to one life at a time, so it leaves the old one before joining.
    if (!renderer || renderer->m_life == this)
        return;
    if (renderer->m_life)
        renderer->m_life->detach(renderer);
    m_renderers.push_back(renderer);
    renderer->m_life = this;
}

void Life::detach(LifeRenderer* renderer)
{
    std::erase(m_renderers, renderer);
    if (renderer && renderer->m_life == this)
        renderer->m_life = nullptr;
}

std::vector<LifeRenderer*> Life::currentRenderers() const { return m_renderers; }

Life::Moment Life::currentMoment()
{
    // During a plan, or without one, the live members are the answer. At other times they run
    // ahead of the screen, so the sample for the present is read instead, without rewinding
    // anything.
    if (m_clock || !m_timeline || m_states.empty())
        return Moment{frame, x, facingLeft, heading};
    const double n = mediaTime();
    const size_t i = size_t(m_timeline->sampleIndex(n));
    const Sample& s = m_timeline->samples[i];
    Moment m{s.frame, s.x, s.facingLeft, m_states[std::min(i, m_states.size() - 1)].heading};
    const Tail& tail = m_timeline->tail;
    if (n > m_timeline->lastTime() && tail.kind == Tail::Kind::loop) {
        const auto it = m_look.clips.find(tail.clip);
        if (it != m_look.clips.end() && !it->second.frames.empty() && it->second.fps > 0) {
            const double count = double(it->second.frames.size());
            const double fps = it->second.fps;
            // Past the samples, the frame of a looping tail follows from the time since its
            // origin. A clip of 8 frames at 4 a second lasts 2 s, so 5.3 s after the origin it is
            // 1.3 s in, on frame 5. The clamp keeps a time before the origin at frame 0.
            const double into = std::fmod(n - tail.origin, count / fps);
            m.frame = Frame::clip(tail.clip, std::clamp(qint64(fps * into), qint64(0), qint64(count) - 1));
        }
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Commands

void Life::play(const QString& clip)
{
    change([&] { choreographer.play(clip, now()); });
}

void Life::cut(const QString& clip)
{
    change([&] { choreographer.cut(clip, now()); });
}

// Among several happy clips, picks the one whose first pose is the fewest steps from the pose held
// now. A tie keeps the earlier one, and if none can be reached the first is returned all the same.
std::optional<QString> Life::happyClip() const
{
    QStringList happy;
    for (const auto& [name, c] : m_look.clips)
        if (c.meaning && *c.meaning == Term::happy)
            happy.append(name);
    if (happy.isEmpty())
        return std::nullopt;
    if (!choreographer.pose() || happy.size() < 2)
        return happy.constFirst();
    const QString from = *choreographer.pose();
    const QString* best = &happy.constFirst();
    qint64 bestSteps = std::numeric_limits<qint64>::max();
    for (const QString& name : happy) {
        const QStringList poses = m_look.clips.at(name).poses();
        if (poses.isEmpty())
            continue;
        const auto way = route(m_look, from, poses.constFirst());
        if (!way)
            continue;
        if (way->size() < bestSteps) {
            bestSteps = way->size();
            best = &name;
        }
    }
    return *best;
}

QStringList Life::happySequence(const QString& h)
{
    const auto it = m_look.clips.find(h);
    if (it != m_look.clips.end() && it->second.span.kind() == Clip::Span::Kind::transition) {
        const QString from = it->second.span.from();
        // When the happy clip starts from a pose other than the one held, one time in four a
        // random small move on that starting pose goes before it. If the pose already fits,
        // nothing is drawn.
        if (choreographer.pose() != from && m_random.halfOpen(0, 1) < 0.25) {
            QStringList onces;
            for (const auto& [name, c] : m_look.clips)
                if (isOnce(c, from) && !c.meaning)
                    onces.append(name);
            if (!onces.isEmpty())
                return {onces.at(m_random.index(onces.size())), h};
        }
    }
    return {h};
}

void Life::sendReaction(const Motion& motion)
{
    // An animal does not get these motions, so a happy reaction on one that cannot play its clip
    // shows only the float effect.
    if (m_animal)
        return;
    for (LifeRenderer* r : currentRenderers())
        r->playReaction(motion);
}

namespace {
// After a happy clip the next fidget and bout wait.
void postpone(Life& life, double n)
{
    // Taking the later of the two times means that a wait already longer than this one is not
    // shortened.
    const double wait = life.inSleepPose() ? life.random().closed(120, 300) : life.random().closed(20, 60);
    life.nextFidget = std::max(life.nextFidget, n + wait);
    if (life.inBout)
        life.nextBout = std::max(life.nextBout, n + 8);
}
} // namespace

void Life::react(const QString& name)
{
    // Acts on the live members as they stand and does not plan. perform() wraps it in change(),
    // which supplies the rewind and the new plan.
    const double n = now();
    if (name == u"happy") {
        for (LifeRenderer* r : currentRenderers())
            r->floatEffect();
        if (onStroke)
            onStroke();
        const auto h = happyClip();
        if (h && !walker.target() && !walk) {
            // An instant reaction cuts to the clip, and `frame` is refreshed at once because no
            // tick has run to do it.
            if (m_instantReactions) {
                if (choreographer.cut(*h, n)) {
                    acted();
                    frame = choreographer.frame(n);
                    return;
                }
            } else if (choreographer.playSequence(happySequence(*h), n)) {
                acted();
                postpone(*this, n);
                return;
            }
        }
    }
    // Also reached by "happy" when the piece is on the move, has no happy clip or had its clip
    // refused.
    sendReaction(Reaction::motionNamed(name));
}

void Life::poke()
{
    // Like a happy reaction, but without the float effect, the onStroke call and the instant cut.
    // When no clip can play, a wiggle takes its place.
    const double n = now();
    const auto h = happyClip();
    if (h && !walker.target() && !walk && choreographer.playSequence(happySequence(*h), n)) {
        acted();
        postpone(*this, n);
        return;
    }
    sendReaction(Motion::wiggle);
}

void Life::quiet(double seconds)
{
    // The quiet span is kept on two clocks: `quietTime` on the wall clock and `nextBout` on the
    // media clock. A piece that is walking or gliding is not interrupted to go to sleep.
    const double n = now();
    quietTime = currentDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    inBout = false;
    boutLeft = 0;
    if (!walk && !walker.target() && !inSleepPose())
        if (const auto s = TarvelKit::clip(m_look, Term::sleep)) {
            choreographer.play(*s, n);
            acted();
        }
    nextBout = n + seconds;
}

void Life::wake()
{
    change([&] {
        quietTime.reset();
        // quiet() left the next bout at the end of its span, so clearing the quiet time alone
        // would not get the piece going.
        nextBout = now() + 2;
    });
}

void Life::halt()
{
    const double n = now();
    // Errand and shuffle go together with the walk. An errand left behind would be carried out at
    // the end of the next walk.
    walker.setTarget(std::nullopt);
    walk.reset();
    glide.reset();
    heading.reset();
    errand.reset();
    shuffle.reset();
    choreographer.settle(n, true);
    acted();
    frame = choreographer.frame(n);
}

void Life::place(double to)
{
    change([&] {
        // A new walker has no target, so the glide that belonged to the old one has to go too.
        walker = Walker(to);
        glide.reset();
        x = to;
    });
}

void Life::setFlipped(bool flipped)
{
    if (flipped == m_flipped)
        return;
    change([&] {
        m_flipped = flipped;
        // The picture turns around and the piece with it: what it was walking toward now lies behind.
        if (walk) {
            walk->leftward = !walk->leftward;
            // Mirrors the goal around the piece: from x = 0.6 a heading of 0.8 becomes 0.4,
            // equally far on the other side, kept within the shelf.
            if (heading)
                heading = std::clamp(2 * x - *heading, 0.0, 1.0);
        }
        if (const auto target = walker.target()) {
            walker.setTarget(std::clamp(2 * x - *target, 0.05, 0.95));
            heading = walker.target();
        }
        // The errand's thing stays where it is, so the mirrored walk no longer leads to it.
        errand.reset();
    });
}

void Life::slide(double to)
{
    change([&] {
        const double n = now();
        shuffle = Shuffle{x, to, n, n + 0.35};
    });
}

double Life::rest(const QString& pose)
{
    // A loop on the pose is preferred. Otherwise the last clip on the route there is asked for.
    // With no route, or when already in the pose, nothing plays, but the next fidget is still put
    // off by 25 to 65 s, and that time is returned.
    const double n = now();
    if (const auto loop = choreographer.restLoops().on(pose)) {
        choreographer.play(*loop, n);
        acted();
    } else if (choreographer.pose()) {
        const auto way = route(m_look, *choreographer.pose(), pose);
        if (way && !way->isEmpty()) {
            choreographer.play(way->constLast(), n);
            acted();
        }
    }
    nextFidget = n + m_random.closed(20, 60) + 5;
    return nextFidget;
}

void Life::perform(const QString& name)
{
    // Sends a name to the action that suits it: a reaction, a push errand, a walk for a clip that
    // moves, or plain playing. The errand and the walk are skipped while the piece is already
    // walking or gliding, and a paw with nothing to push plays nothing.
    if (name == u"happy") {
        change([&] { react(name); });
        return;
    }
    if (name == pawClipName) {
        change([&] {
            if (!walk && !walker.target())
                startErrand(QStringLiteral("push"), name, now());
        });
        return;
    }
    const auto it = m_look.clips.find(name);
    if (it != m_look.clips.end() && it->second.moves()) {
        change([&] {
            if (!walk && !walker.target())
                walkWith(name, now());
        });
        return;
    }
    play(name);
}

// ---------------------------------------------------------------------------------------------
// Queries at the moment on screen

QString Life::statusWord()
{
    // The order of the tests matters, since a walking or sleeping piece may have a current clip
    // too and would otherwise count as playing.
    return atShownMoment<QString>([this] {
        if (walk || walker.target())
            return QStringLiteral("walking");
        if (inSleepPose())
            return QStringLiteral("asleep");
        if (choreographer.current())
            return QStringLiteral("playing");
        return QStringLiteral("resting");
    });
}

bool Life::isQuiet()
{
    // A quiet time that has run out stays set until a tick clears it, so its end is compared with
    // the date here. quietUntil() returns the value as it stands.
    return atShownMoment<bool>([this] { return quietTime && *quietTime > currentDate(); });
}

std::optional<QDateTime> Life::quietUntil()
{
    return atShownMoment<std::optional<QDateTime>>([this] { return quietTime; });
}

bool Life::isAsleep()
{
    return atShownMoment<bool>([this] { return inSleepPose(); });
}

#include "moc_Life.cpp"
