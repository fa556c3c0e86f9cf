// The behaviour engine: bouts, rests and sleep by temperament, the timeline and its wake timer,
// commands, walks and errands, pushes, and the two ways a life used to get stuck or lose a push.
#include "life/Life.h"

#include "platform/Clock.h"

#include "LookRoutes.h"
#include "ObjectPackage.h"
#include "Stride.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string_view>

using namespace TarvelKit;

namespace {

Clip makeClip(Clip::Span span, int frames, double fps, std::optional<Term> meaning = {},
              std::optional<double> travel = {}, std::optional<double> advancePerFrame = {}, bool flips = false)
{
    std::optional<std::vector<double>> advance;
    if (advancePerFrame)
        advance = std::vector<double>(size_t(frames), *advancePerFrame);
    return Clip(QStringLiteral("sheet.png"), std::vector<FrameRect>(size_t(frames), FrameRect(0, 0, 8, 8)), {}, {}, fps,
                std::move(span), travel, advance, std::move(meaning), flips, {});
}

using Span = Clip::Span;

// A cat: stands, sits, lies, sleeps curled up, walks with a start and a stop, turns, eats,
// drinks, paws at things and has a few small moves.
Look catLook()
{
    Look look;
    for (const char* pose : {"stand", "sit", "lie", "curl", "walking", "perch"})
        look.poses[QString::fromLatin1(pose)] = QStringLiteral("pose.png");
    auto& c = look.clips;
    c["idle"] = makeClip(Span::loop("stand"), 10, 10);
    c["sitIdle"] = makeClip(Span::loop("sit"), 10, 10);
    c["lieIdle"] = makeClip(Span::loop("lie"), 10, 10);
    c["snooze"] = makeClip(Span::loop("curl"), 10, 5);
    c["sitDown"] = makeClip(Span::transition("stand", "sit"), 5, 10, Term::sit);
    c["standUp"] = makeClip(Span::transition("sit", "stand"), 5, 10);
    c["lieDown"] = makeClip(Span::transition("stand", "lie"), 5, 10, Term::lie);
    c["getUp"] = makeClip(Span::transition("lie", "stand"), 5, 10);
    c["fallAsleep"] = makeClip(Span::transition("stand", "curl"), 5, 10, Term::sleep);
    c["wakeUp"] = makeClip(Span::transition("curl", "stand"), 5, 10);
    c["hopUp"] = makeClip(Span::transition("stand", "perch"), 3, 10);
    c["hopDown"] = makeClip(Span::transition("perch", "stand"), 3, 10);
    c["walkStart"] = makeClip(Span::transition("stand", "walking"), 4, 12, {}, {}, 0.05);
    c["walkCycle"] = makeClip(Span::loop("walking"), 8, 12, Term::walk, {}, 0.1);
    c["walkStop"] = makeClip(Span::transition("walking", "stand"), 4, 12, {}, {}, 0.05);
    c["turn"] = makeClip(Span::once("stand"), 4, 12, Term::turn, {}, {}, true);
    c["eat"] = makeClip(Span::once("stand"), 12, 12, Term::eat);
    c["drink"] = makeClip(Span::once("stand"), 12, 12, Term::drink);
    c["hop"] = makeClip(Span::once("stand"), 6, 12, Term::jump);
    c["purr"] = makeClip(Span::once("stand"), 6, 12, Term::happy);
    c["batPaw"] = makeClip(Span::once("stand"), 12, 12);
    c["sneeze"] = makeClip(Span::once("stand"), 6, 12);
    c["earScratch"] = makeClip(Span::once("stand"), 6, 12);
    return look;
}

// A one-shot timer fired by hand.
struct FakeTimer final : LifeTimer {
    double* media = nullptr;
    std::optional<double> at; // media time it is set for
    std::function<void()> fire;
    int starts = 0;

    void start(double seconds, std::function<void()> f) override
    {
        at = *media + seconds;
        fire = std::move(f);
        ++starts;
    }
    void stop() override
    {
        at.reset();
        fire = nullptr;
    }
};

struct FakeRenderer final : LifeRenderer {
    bool visible = true;
    std::vector<LifeTimeline> shown;
    std::vector<QString> reactions;
    int hearts = 0;
    int idleRestarts = 0;

    std::vector<bool> shownFlipped; // whether its life was flipped when each timeline came

    bool isVisible() const override { return visible; }
    void show(const LifeTimeline& t) override
    {
        shown.push_back(t);
        shownFlipped.push_back(life() && life()->flipped());
    }
    void restartIdleMotion() override { ++idleRestarts; }
    void playReaction(const Motion& m) override { reactions.push_back(m.rawValue); }
    void floatEffect() override { ++hearts; }
};

class LifeTest : public ::testing::Test {
protected:
    double media = 1000;
    ManualClock wall;
    FakeTimer* timer = nullptr;
    FakeRenderer renderer;

    std::unique_ptr<Life> make(double temperament, double x = 0.5, Look look = catLook(), quint64 seed = 7,
                               bool animal = true, bool flipped = false)
    {
        LifeEnvironment services;
        services.clock = &wall;
        services.mediaTime = [this] { return media; };
        services.makeTimer = [this] {
            auto t = std::make_unique<FakeTimer>();
            t->media = &media;
            timer = t.get();
            return t;
        };
        services.seed = seed;
        Life::Setup setup;
        setup.look = std::move(look);
        setup.temperament = temperament;
        setup.x = x;
        setup.animal = animal;
        setup.flipped = flipped;
        return std::make_unique<Life>(setup, services);
    }

    // Standing in its rest loop, with nothing due for a long while.
    static void stand(Life& life, double now)
    {
        life.choreographer.cut(QStringLiteral("idle"), now);
        life.choreographer.settle(now, true);
        life.frame = life.choreographer.frame(now);
        life.nextBout = now + 1e6;
        life.nextFidget = now + 1e6;
    }

    void goLive(Life& life)
    {
        life.attach(&renderer);
        life.running = true;
        life.refreshLive();
    }

    // Lets real time pass, firing the wake timer whenever it is due.
    int runUntil(double end)
    {
        int fired = 0;
        while (timer && timer->at && *timer->at <= end) {
            media = std::max(media, *timer->at);
            auto fire = timer->fire;
            fire();
            ++fired;
        }
        media = std::max(media, end);
        return fired;
    }

    static bool shows(const LifeTimeline& t, const QString& clip)
    {
        return std::any_of(t.samples.begin(), t.samples.end(), [&](const LifeSample& s) {
            return s.frame && s.frame->kind == Life::Frame::Kind::clip && s.frame->name == clip;
        });
    }
    bool everShown(const QString& clip) const
    {
        return std::any_of(renderer.shown.begin(), renderer.shown.end(),
                           [&](const LifeTimeline& t) { return shows(t, clip); });
    }
};

double weightOf(const std::vector<std::pair<Life::Activity, double>>& entries, Life::Activity::Kind kind,
                const QString& name)
{
    double sum = 0;
    bool found = false;
    for (const auto& [a, w] : entries) {
        if (a.kind == kind && (a.clip == name || a.pose == name || a.use == name)) {
            sum += w;
            found = true;
        }
    }
    return found ? sum : -1;
}

// ---- temperament numbers ----

TEST_F(LifeTest, ActivityWeightsFollowTheTemperament)
{
    Look look = catLook();
    look.clips["dash"] = makeClip(Span::loop("walking"), 8, 12, Term::run, {}, 0.2);
    struct Case {
        double t;
        double run, jump, eat, drink, push, play;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.3, 0.25, 0.25, 0.2},
        {1.0, 1.0, 0.6, 0.12, 0.1, 0.73, 0.62},
        {0.5, 0.4 * (0.1 / 0.6) * 2.5, 0.15, 0.85 * 0.3, 0.85 * 0.25, 0.15 * 0.8 + 0.25, 0.15 * 0.7 + 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        auto life = make(c.t, 0.5, look);
        stand(*life, media);
        life->things = [] {
            return std::vector<Life::Thing>{{"push", 0.8, 0.02, QUuid::createUuid()}, {"play", 0.2, 0.02, {}}};
        };
        life->paw = [](const QString&) { return std::optional<Life::Paw>(Life::Paw{0.01, 0.01, 0.5, {}}); };
        const auto entries = life->activityChoices();
        using K = Life::Activity::Kind;
        EXPECT_DOUBLE_EQ(weightOf(entries, K::walk, "walkCycle"), 1.0);
        EXPECT_NEAR(weightOf(entries, K::walk, "dash"), c.run, 1e-12);
        EXPECT_NEAR(weightOf(entries, K::play, "hop"), c.jump, 1e-12);
        EXPECT_NEAR(weightOf(entries, K::play, "eat"), c.eat, 1e-12);
        EXPECT_NEAR(weightOf(entries, K::play, "drink"), c.drink, 1e-12);
        const double q = 0.6 * c.t * c.t;
        EXPECT_NEAR(weightOf(entries, K::rest, "lie"), (1 - q) * 1.1, 1e-12);
        EXPECT_NEAR(weightOf(entries, K::rest, "sit"), (1 - q) * 1.1, 1e-12);
        // Small moves on the standing pose: sneeze and earScratch (0.2 + 0.7 < 1, so S counts as 1),
        // never the paw clip.
        const double once = weightOf(entries, K::play, "sneeze") + weightOf(entries, K::play, "earScratch");
        EXPECT_NEAR(once, (q + 0.4) * 0.9, 1e-12);
        EXPECT_LT(weightOf(entries, K::play, "batPaw"), 0);
        EXPECT_NEAR(weightOf(entries, K::use, "push"), c.push, 1e-12);
        EXPECT_NEAR(weightOf(entries, K::use, "play"), c.play, 1e-12);
    }
}

TEST_F(LifeTest, BoutsHaveOneToFourActivitiesAndRestsFollowTheTemperament)
{
    struct Case {
        double t;
        qint64 activities;
        double rest; // the temperament's rest between bouts
    };
    const Case cases[] = {{0.0, 1, 900}, {0.5, 3, 94.86832980505137}, {1.0, 4, 10}};
    for (const Case& c : cases) {
        int whole = 0; // bouts that took every activity (no rest activity cut them short)
        for (quint64 seed = 1; seed <= 200; ++seed) {
            SCOPED_TRACE(testing::Message() << "temperament " << c.t << ", seed " << seed);
            auto life = make(c.t, 0.5, catLook(), seed);
            stand(*life, media);
            double now = media;
            life->boutStep(now);
            qint64 taken = 1;
            bool cut = !life->inBout; // a rest activity ends the bout at once
            if (cut)
                EXPECT_EQ(life->boutLeft, 0);
            else
                EXPECT_EQ(life->boutLeft, c.activities - 1);
            while (life->inBout) {
                ASSERT_LE(taken, c.activities);
                now += 3;
                const bool last = life->boutLeft == 0;
                life->boutStep(now); // another activity, or the rest phase after the last one
                if (last) {
                    ASSERT_FALSE(life->inBout);
                    break;
                }
                ++taken;
                if (!life->inBout)
                    cut = true;
            }
            if (cut) {
                EXPECT_LE(taken, c.activities);
            } else {
                EXPECT_EQ(taken, c.activities);
                ++whole;
            }
            const double gap = life->nextBout - now;
            EXPECT_GE(gap, 0.65 * c.rest - 1e-9);
            EXPECT_LE(gap, 1.35 * c.rest + 1e-9);
        }
        EXPECT_GE(whole, 10) << c.t;
    }
}

TEST_F(LifeTest, SleepChanceRunsFromCalmToLively)
{
    for (double t : {0.0, 0.5, 1.0}) {
        int asleep = 0;
        const int pets = 400;
        for (int i = 0; i < pets; ++i) {
            auto life = make(t, 0.5, catLook(), quint64(1000 + i));
            stand(*life, media);
            life->inBout = true;
            life->boutLeft = 0;
            life->boutStep(media); // the bout is over: rest phase
            life->choreographer.frame(media + 10);
            if (life->inSleepPose())
                ++asleep;
        }
        const double expected = 0.9 - 0.75 * t;
        EXPECT_NEAR(double(asleep) / pets, expected, 0.06) << t;
    }
}

TEST_F(LifeTest, RestPhaseOnTheCurrentPosePlaysItsRestLoopInstead)
{
    // Sitting is the only rest pose, and the pet sits wagging its tail (a loop on the pose that
    // moves, so not its rest loop, and one that would run on by itself). When the rest phase draws
    // a rest pose rather than sleep, it draws "sit", the pose it is in: no transition plays, and
    // the rest loop takes over when the wag's cycle ends.
    Look look = catLook();
    look.clips.erase("lieDown");
    look.clips["wag"] = makeClip(Span::loop("sit"), 6, 12, {}, {}, 0.1);
    int resting = 0, sleeping = 0;
    for (quint64 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        auto life = make(1.0, 0.5, look, seed); // sleep chance 0.15
        life->choreographer.cut(QStringLiteral("sitDown"), media - 5);
        life->choreographer.frame(media - 0.2);
        life->choreographer.cut(QStringLiteral("wag"), media - 0.1);
        life->frame = life->choreographer.frame(media);
        ASSERT_EQ(life->choreographer.pose(), QString("sit"));
        life->inBout = true;
        life->boutLeft = 0;
        life->boutStep(media); // the bout is over: rest phase
        EXPECT_FALSE(life->inBout);
        EXPECT_GT(life->nextBout, media);
        QStringList shown;
        for (double t = media; t <= media + 2; t += 0.05)
            if (const auto f = life->choreographer.frame(t); f && (shown.isEmpty() || shown.back() != f->name))
                shown.append(f->name);
        if (shown == QStringList{"wag", "sitIdle"}) {
            ++resting;
        } else {
            // Else it falls asleep, which starts by standing up.
            EXPECT_TRUE(shown.contains("standUp") && shown.contains("fallAsleep")) << shown.join(' ').toStdString();
            ++sleeping;
        }
    }
    // Forty draws at a sleep chance of 0.15: both ways are taken.
    EXPECT_GE(resting, 20);
    EXPECT_GE(sleeping, 1);
}

// ---- timeline and wake timer ----

TEST_F(LifeTest, SettledPetHasOneSampleAndWakesOnlyWhenSomethingIsDue)
{
    struct Case {
        const char* name;
        bool stillPose;   // holds a pose without a loop: a fidget can come
        double wakeAfter; // next bout in 40 s, next fidget in 25 s
    };
    for (const Case c : {Case{"rest loop", false, 40}, Case{"still pose", true, 25}}) {
        SCOPED_TRACE(c.name);
        renderer.shown.clear();
        auto life = make(0.5);
        stand(*life, media);
        if (c.stillPose) {
            life->choreographer.cut("hopUp", media - 5);
            life->frame = life->choreographer.frame(media);
        }
        life->nextBout = media + 40;
        life->nextFidget = media + 25;
        goLive(*life);
        ASSERT_TRUE(life->live());
        ASSERT_TRUE(life->timeline());
        EXPECT_EQ(life->timeline()->samples.size(), 1u);
        if (c.stillPose)
            EXPECT_EQ(life->timeline()->tail, LifeTail::hold());
        else
            EXPECT_EQ(life->timeline()->tail, LifeTail::loop("idle", life->choreographer.clipStart()));
        ASSERT_TRUE(life->due());
        EXPECT_DOUBLE_EQ(*life->due(), media + c.wakeAfter);
        ASSERT_TRUE(timer && timer->at);
        EXPECT_DOUBLE_EQ(*timer->at, media + c.wakeAfter);
        EXPECT_EQ(renderer.shown.size(), 1u);
        // Nothing ticks in between.
        const qint64 ticks = life->ticks();
        EXPECT_EQ(runUntil(media + c.wakeAfter - 0.1), 0);
        EXPECT_EQ(life->ticks(), ticks);
    }
}

TEST_F(LifeTest, LoopTailKeepsCyclingAfterTheLastSample)
{
    auto life = make(0.5);
    stand(*life, media);
    goLive(*life);
    const double origin = life->timeline()->tail.origin;
    for (double later : {0.05, 0.35, 0.95, 1.0, 7.42}) {
        media = life->timeline()->start + later;
        const int index = std::clamp(int(10 * std::fmod(media - origin, 1.0)), 0, 9);
        EXPECT_EQ(life->currentMoment().frame, Life::Frame::clip("idle", index)) << later;
    }
}

TEST_F(LifeTest, AWalkLongerThanAPlanEndsItUnsettledAndTheNextPlanGoesOn)
{
    auto life = make(1.0, 0.1);
    life->heightUnits = 0.1; // a small figure: its walk takes longer than one plan
    stand(*life, media);
    goLive(*life);
    life->change([&] { ASSERT_TRUE(life->walkWith("walkCycle", life->now())); });
    const LifeTimeline first = *life->timeline();
    EXPECT_EQ(first.samples.size(), 1201u);
    EXPECT_EQ(first.tail, LifeTail::hold());
    ASSERT_TRUE(life->due());
    EXPECT_NEAR(*life->due(), first.lastTime(), 1e-6);
    EXPECT_TRUE(first.samples.back().moving);
    runUntil(*life->due());
    ASSERT_NE(life->timeline()->id, first.id);
    EXPECT_NEAR(life->timeline()->samples.front().x, first.samples.back().x, 0.01);
}

TEST_F(LifeTest, WakeUpReplansOnlyWhenDue)
{
    struct Case {
        double early;
        bool replans;
    };
    for (const Case c : {Case{0.001, true}, Case{0.003, false}, Case{-0.1, true}}) {
        auto life = make(0.5);
        stand(*life, media);
        life->nextBout = media + 30;
        goLive(*life);
        const qint64 id = life->timeline()->id;
        const double due = *life->due();
        media = due - c.early;
        life->wakeUp();
        EXPECT_EQ(life->timeline() && life->timeline()->id != id, c.replans) << c.early;
        EXPECT_TRUE(life->waiting());
        if (c.early < 0) { // late: the first tick of the new plan sees no elapsed time
            EXPECT_DOUBLE_EQ(life->timeline()->start, media);
        }
    }
}

TEST_F(LifeTest, HiddenOrStoppedLifeHoldsWithoutATimer)
{
    auto life = make(0.5);
    stand(*life, media);
    renderer.visible = false;
    goLive(*life);
    EXPECT_FALSE(life->live());
    life->replan();
    ASSERT_TRUE(life->timeline());
    EXPECT_EQ(life->timeline()->tail, LifeTail::hold());
    EXPECT_EQ(life->timeline()->samples.size(), 1u);
    EXPECT_FALSE(life->waiting());

    renderer.visible = true;
    life->refreshLive();
    EXPECT_TRUE(life->live());
    EXPECT_TRUE(life->waiting());
    life->running = false;
    life->refreshLive();
    EXPECT_FALSE(life->live());
    EXPECT_FALSE(life->waiting());
}

TEST_F(LifeTest, DirectChangeContinuesFromTheSampleOnScreen)
{
    auto life = make(0.5, 0.3);
    stand(*life, media);
    goLive(*life);
    life->change([&] { life->walkWith("walkCycle", life->now()); });
    ASSERT_GT(life->timeline()->samples.size(), 60u);
    const double start = life->timeline()->start;
    media = start + 1.0;
    const Life::Moment shown = life->currentMoment();
    const double before = shown.x;
    int syncs = 0;
    life->change([&] {
        ++syncs;
        life->change([&] { ++syncs; }); // nested: no second sync
        EXPECT_DOUBLE_EQ(life->x, before);
    });
    EXPECT_EQ(syncs, 2);
    EXPECT_DOUBLE_EQ(life->timeline()->start, media);
    EXPECT_EQ(life->statusWord(), "walking");
}

// ---- a pet's day ----

TEST_F(LifeTest, APetsDayByTemperament)
{
    struct Day {
        double t;
        int wakeUps = 0;
        int walkingSamples = 0;
        bool wasAsleep = false;
    };
    std::vector<Day> days{{0.0}, {1.0}};
    for (Day& day : days) {
        renderer.shown.clear();
        auto life = make(day.t, 0.5);
        stand(*life, media);
        life->nextBout = media + 5;
        life->nextFidget = media + 130;
        goLive(*life);
        const double start = media;
        for (double hour = start; hour < start + 3600; hour += 60) {
            day.wakeUps += runUntil(hour + 60);
            day.wasAsleep = day.wasAsleep || life->isAsleep();
            ASSERT_GE(life->currentMoment().x, 0.02);
            ASSERT_LE(life->currentMoment().x, 0.98);
        }
        for (const auto& t : renderer.shown)
            for (const auto& s : t.samples)
                day.walkingSamples += s.moving ? 1 : 0;
        // Settled between events: far fewer wake-ups than a half-second poll would make.
        EXPECT_LT(day.wakeUps, day.t < 0.5 ? 100 : 1500) << day.t;
        EXPECT_GT(day.wakeUps, 0) << day.t;
    }
    EXPECT_TRUE(days[0].wasAsleep);
    EXPECT_GT(days[1].walkingSamples, days[0].walkingSamples);
    EXPECT_GT(days[1].wakeUps, days[0].wakeUps);
    std::printf("wake-ups in an hour: sleepy %d, lively %d\n", days[0].wakeUps, days[1].wakeUps);
}

// ---- commands ----

TEST_F(LifeTest, StatusWords)
{
    Look sleepless = catLook();
    sleepless.clips.erase("fallAsleep");
    struct Case {
        const char* name;
        std::function<void(Life&, double)> arrange;
        Look look;
        QString word;
    };
    const std::vector<Case> cases{
        {"rest loop", [](Life&, double) {}, catLook(), "playing"},
        {"still pose",
         [](Life& l, double now) {
             l.choreographer.cut("hopUp", now);
             l.choreographer.frame(now + 5);
         },
         catLook(), "resting"},
        {"curled up",
         [](Life& l, double now) {
             l.choreographer.play("fallAsleep", now);
             l.choreographer.frame(now + 5);
         },
         catLook(), "asleep"},
        {"no sleep clip", [](Life&, double) {}, sleepless, "asleep"},
        {"walking", [](Life& l, double now) { ASSERT_TRUE(l.walkWith("walkCycle", now)); }, catLook(), "walking"},
    };
    for (const Case& c : cases) {
        auto life = make(0.5, 0.5, c.look);
        stand(*life, media);
        c.arrange(*life, media);
        EXPECT_EQ(life->statusWord(), c.word) << c.name;
    }
}

TEST_F(LifeTest, QuietAndWake)
{
    auto life = make(0.5);
    stand(*life, media);
    life->inBout = true;
    life->boutLeft = 2;
    life->change([&] { life->quiet(3600); });
    EXPECT_TRUE(life->isQuiet());
    EXPECT_EQ(life->quietUntil(), wall.now().addSecs(3600));
    EXPECT_FALSE(life->inBout);
    EXPECT_EQ(life->boutLeft, 0);
    EXPECT_DOUBLE_EQ(life->nextBout, media + 3600);
    life->choreographer.frame(media + 10);
    EXPECT_TRUE(life->inSleepPose());

    // On a sleeping pet quiet only sets the times.
    auto sleeper = make(0.5); // starts curled up in its sleep loop
    ASSERT_TRUE(sleeper->inSleepPose());
    const auto before = sleeper->choreographer.clipStart();
    sleeper->change([&] { sleeper->quiet(60); });
    EXPECT_EQ(sleeper->choreographer.current(), QString("snooze"));
    EXPECT_EQ(sleeper->choreographer.clipStart(), before);
    EXPECT_TRUE(sleeper->isQuiet());

    media += 5;
    life->wake();
    EXPECT_FALSE(life->isQuiet());
    EXPECT_DOUBLE_EQ(life->nextBout, media + 2);

    // The quiet time runs out by itself.
    life->change([&] { life->quiet(1); });
    wall.advance(2);
    life->tick();
    EXPECT_FALSE(life->quietTime);
}

TEST_F(LifeTest, ReactionsAndStrokes)
{
    struct Case {
        const char* name;
        bool animal;
        bool instant;
        bool walking;
        QString reaction;
        int hearts;
        std::optional<QString> clip; // what the choreographer shows at once or queues
    };
    const Case cases[] = {
        {"happy", true, false, false, {}, 1, "purr"},
        {"happy", true, false, true, {}, 1, {}},        // walking pet: heart and stroke, no clip, no wiggle
        {"happy", false, true, false, {}, 1, "purr"},   // avatar: cut at once
        {"spin", false, false, false, "spin", 0, {}},
        {"spin", true, false, false, {}, 0, {}},        // animals show no procedural reaction
        {"shake", false, false, false, "wiggle", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.animal ? " animal" : "") + (c.instant ? " avatar" : "")
                     + (c.walking ? " walking" : ""));
        renderer.reactions.clear();
        renderer.hearts = 0;
        LifeEnvironment services;
        services.clock = &wall;
        services.mediaTime = [this] { return media; };
        services.seed = 3;
        Life::Setup setup{catLook(), 0.5, 0.5, c.animal, c.instant, true};
        Life life(setup, services);
        stand(life, media);
        life.attach(&renderer);
        int strokes = 0;
        life.onStroke = [&] { ++strokes; };
        if (c.walking) {
            ASSERT_TRUE(life.walkWith("walkCycle", media));
        }
        const double fidgetBefore = life.nextFidget;
        life.react(c.name);
        EXPECT_EQ(renderer.hearts, c.hearts);
        EXPECT_EQ(strokes, c.hearts);
        EXPECT_EQ(renderer.reactions, c.reaction.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.reaction});
        if (c.instant) {
            EXPECT_EQ(life.choreographer.current(), c.clip);
            EXPECT_EQ(life.nextFidget, fidgetBefore);
        } else if (c.clip) {
            life.choreographer.frame(media + 1.05); // the idle loop's cycle ends, the happy clip starts
            EXPECT_EQ(life.choreographer.current(), c.clip);
        }
        life.detach(&renderer);
    }
}

TEST_F(LifeTest, RestPlaysTheRestLoopOrTheLastTransitionAndPutsTheFidgetOff)
{
    struct Case {
        QString pose;
        std::optional<QString> queued;
    };
    for (const Case& c : {Case{"sit", "sitIdle"}, Case{"perch", "hopUp"}, Case{"nowhere", {}}}) {
        auto life = make(0.5);
        stand(*life, media);
        const double fidget = life->rest(c.pose);
        EXPECT_GE(fidget, media + 25);
        EXPECT_LE(fidget, media + 65);
        EXPECT_DOUBLE_EQ(life->nextFidget, fidget);
        life->choreographer.frame(media + 1.05);
        if (c.queued)
            EXPECT_NE(life->choreographer.current(), QString("idle")) << c.pose.toStdString();
        else
            EXPECT_EQ(life->choreographer.current(), QString("idle"));
    }
}

TEST_F(LifeTest, PerformDoesNothingWhileWalking)
{
    auto life = make(0.5, 0.3);
    stand(*life, media);
    life->things = [] { return std::vector<Life::Thing>{{"push", 0.6, 0.02, QUuid::createUuid()}}; };
    life->paw = [](const QString&) { return std::optional<Life::Paw>(Life::Paw{0.01, 0.01, 0.5, {}}); };
    ASSERT_TRUE(life->walkWith("walkCycle", media));
    const auto walk = life->walk;
    life->perform("batPaw");
    life->perform("walkCycle");
    EXPECT_EQ(life->walk, walk);
    EXPECT_FALSE(life->errand);
}

// ---- walks and errands ----

TEST_F(LifeTest, GaitWalksStartTowardTheRoomAndLandClear)
{
    struct Case {
        double x;
        bool leftward;
    };
    for (const Case c : {Case{0.1, false}, Case{0.9, true}}) {
        auto life = make(0.5, c.x);
        stand(*life, media);
        life->facingLeft = c.leftward; // no turn needed
        ASSERT_TRUE(life->walkWith("walkCycle", media));
        EXPECT_EQ(life->walk->leftward, c.leftward) << c.x;
        EXPECT_EQ(*life->heading < c.x, c.leftward);
    }
    // Both ways blocked: no walk.
    auto boxed = make(0.5, 0.5);
    stand(*boxed, media);
    boxed->surroundings = [] {
        return Life::Surroundings{0.03, {{0.0, 0.47}, {0.53, 1.0}}};
    };
    EXPECT_FALSE(boxed->walkWith("walkCycle", media));
    EXPECT_FALSE(boxed->walk);
}

TEST_F(LifeTest, ActivityWalksExtendPastAnOccupiedStopErrandWalksNever)
{
    for (const bool errand : {false, true}) {
        SCOPED_TRACE(errand ? "errand" : "activity");
        renderer.shown.clear();
        auto life = make(0.0, 0.5); // short walks, with room to go on either way
        stand(*life, media);
        std::optional<double> blocked;
        life->surroundings = [&] {
            Life::Surroundings s{0.02, {}};
            if (blocked)
                s.others.push_back({*blocked - 0.01, *blocked + 0.01});
            return s;
        };
        life->things = [] { return std::vector<Life::Thing>{{"eat", 0.7, 0.02, {}}}; };
        goLive(*life);
        std::optional<double> target;
        life->change([&] {
            ASSERT_TRUE(errand ? life->startErrand("eat", "eat", life->now()) : life->walkWith("walkCycle", life->now()));
            target = life->heading;
            blocked = target; // someone else steps onto the planned stop
        });
        ASSERT_TRUE(target);
        const double way = *target < 0.5 ? -1.0 : 1.0; // distances measured in the walk's direction
        runUntil(media + 30);
        double furthest = 0;
        for (const auto& t : renderer.shown)
            for (const auto& sample : t.samples)
                furthest = std::max(furthest, way * (sample.x - *target));
        if (errand)
            EXPECT_LT(furthest, 0.05);
        else
            EXPECT_GT(way * (life->currentMoment().x - *target), 0.05);
    }
}

TEST_F(LifeTest, ErrandsToFoodAndWater)
{
    struct Case {
        const char* name;
        QString activity;     // the clip played
        QString thingUse;     // what the bowl offers
        bool errand;          // walks to it
    };
    const Case cases[] = {
        {"food", "eat", "eat", true},
        {"water from a food bowl", "drink", "eat", true},
        {"water bowl offering drink only", "drink", "drink", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.shown.clear();
        auto life = make(0.5, 0.3);
        stand(*life, media);
        const QString use = c.thingUse;
        life->things = [use] { return std::vector<Life::Thing>{{use, 0.7, 0.03, {}}}; };
        std::vector<double> arrivals;
        life->onArrive = [&](double x) { arrivals.push_back(x); };
        goLive(*life);
        life->change([&] { life->doActivity(Life::Activity{Life::Activity::Kind::play, c.activity, {}, {}}, life->now()); });
        EXPECT_EQ(life->statusWord() == "walking", c.errand);
        runUntil(media + 30);
        EXPECT_TRUE(everShown(c.activity));
        if (c.errand) {
            const double spot = 0.7 - (0.55 * 0.05 + 0.6 * 0.03);
            EXPECT_NEAR(life->currentMoment().x, spot, 1e-9);
            EXPECT_FALSE(arrivals.empty());
        } else {
            EXPECT_DOUBLE_EQ(life->currentMoment().x, 0.3);
        }
    }
}

TEST_F(LifeTest, SleepErrandGoesToTheBedsCentre)
{
    auto life = make(0.0, 0.3);
    stand(*life, media);
    life->facingLeft = true; // facing away: a bed needs no facing, the pet turns on the way
    life->things = [] { return std::vector<Life::Thing>{{"sleep", 0.6, 0.05, {}}}; };
    goLive(*life);
    bool ok = false;
    life->change([&] { ok = life->startErrand("sleep", "fallAsleep", life->now()); });
    ASSERT_TRUE(ok);
    runUntil(media + 40);
    EXPECT_NEAR(life->currentMoment().x, 0.6, 1e-9);
    EXPECT_TRUE(life->isAsleep());
}

TEST_F(LifeTest, ErrandRefusals)
{
    struct Case {
        const char* name;
        double x;
        bool facingLeft;
        Life::Thing thing;
        QString use;
    };
    const Case cases[] = {
        {"already at the bowl facing away", 0.6545, true, {"eat", 0.7, 0.03, {}}, "eat"},
        {"bed beyond the end", 0.5, false, {"sleep", 0.98, 0.03, {}}, "sleep"},
        {"push without an id", 0.3, false, {"push", 0.6, 0.02, {}}, "push"},
        {"nothing offers it", 0.3, false, {"eat", 0.6, 0.02, {}}, "play"},
    };
    for (const Case& c : cases) {
        auto life = make(0.5, c.x);
        stand(*life, media);
        life->facingLeft = c.facingLeft;
        const Life::Thing thing = c.thing;
        life->things = [thing] { return std::vector<Life::Thing>{thing}; };
        life->paw = [](const QString&) { return std::optional<Life::Paw>(Life::Paw{0.01, 0.01, 0.5, {}}); };
        const QString clip = c.use == u"eat" ? "eat" : c.use == u"sleep" ? "fallAsleep" : "batPaw";
        EXPECT_FALSE(life->startErrand(c.use, clip, media)) << c.name;
        EXPECT_FALSE(life->walk) << c.name;
        EXPECT_FALSE(life->errand) << c.name;
    }
}

// ---- pushing a toy, and a push that a direct change used to cancel ----

class PushTest : public LifeTest {
protected:
    QUuid toy = QUuid::createUuid();
    std::vector<std::pair<QUuid, double>> nudges;
    std::vector<double> nudgeTimes;

    std::unique_ptr<Life> pushingPet()
    {
        auto life = make(0.5, 0.3);
        stand(*life, media);
        const QUuid id = toy;
        life->things = [id] { return std::vector<Life::Thing>{{"push", 0.6, 0.02, id}}; };
        life->paw = [](const QString& clip) {
            return clip == u"batPaw" ? std::optional<Life::Paw>(Life::Paw{0.01, 0.01, 0.5, {}}) : std::nullopt;
        };
        life->nudge = [this](const QUuid& id, double by) {
            nudges.emplace_back(id, by);
            nudgeTimes.push_back(media);
        };
        goLive(*life);
        return life;
    }

    // When the paw clip starts on screen, from the installed timelines.
    std::optional<double> pawStart() const
    {
        for (const auto& t : renderer.shown)
            for (size_t i = 0; i < t.samples.size(); ++i)
                if (t.samples[i].frame && t.samples[i].frame->name == u"batPaw")
                    return t.start + t.step * double(i);
        return std::nullopt;
    }
};

TEST_F(PushTest, PushingAToyNudgesItOnceAtTheContactMoment)
{
    auto life = pushingPet();
    life->perform("batPaw");
    ASSERT_EQ(life->statusWord(), "walking");
    runUntil(media + 30);
    ASSERT_EQ(nudges.size(), 1u);
    EXPECT_EQ(nudges[0].first, toy);
    EXPECT_DOUBLE_EQ(nudges[0].second, 0.4 * 0.02); // away from the pet, which came from the left
    const auto start = pawStart();
    ASSERT_TRUE(start);
    EXPECT_NEAR(nudgeTimes[0], *start + 0.5 * 1.0, 1.0 / 30);
    EXPECT_NEAR(life->currentMoment().x, 0.6 - (0.02 + 0.85 * 0.02), 1e-9);
}

TEST_F(PushTest, DirectChangeBetweenPawStartAndContact)
{
    struct Case {
        const char* name;
        std::function<void(Life&)> change;
        size_t nudges;
    };
    const std::vector<Case> cases{
        {"a queued move", [](Life& l) { l.play("sneeze"); }, 1},
        {"a stroke", [](Life& l) { l.change([&] { l.react("happy"); }); }, 1},
        {"a slide", [](Life& l) { l.slide(0.55); }, 1},
        {"lifted", [](Life& l) { l.change([&] { l.halt(); }); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nudges.clear();
        nudgeTimes.clear();
        renderer.shown.clear();
        auto life = pushingPet();
        life->perform("batPaw");
        // Let it walk up to the toy until the paw clip is on screen, short of the contact.
        std::optional<double> start;
        for (int i = 0; i < 100 && !start; ++i) {
            runUntil(media + 0.5);
            start = pawStart();
        }
        ASSERT_TRUE(start);
        ASSERT_TRUE(nudges.empty());
        media = std::max(media, *start + 0.2);
        ASSERT_LT(media, *start + 0.5);
        c.change(*life);
        runUntil(media + 20);
        EXPECT_EQ(nudges.size(), c.nudges);
    }
}

// ---- facing ----

// What the renderer was shown of one life, as far as it came on screen (each timeline until the
// next one replaced it): steps along the ledge that the picture made facing the way it went, and
// steps it made backwards. The picture is drawn mirrored, i.e. looking left, when the life is
// flipped or faces left, but not both.
struct StepsShownOnScreen {
    int forward = 0;
    int backward = 0;
    int rightward = 0;
    int leftward = 0;
};

static StepsShownOnScreen stepsShownOnScreen(const FakeRenderer& r)
{
    StepsShownOnScreen steps;
    for (size_t i = 0; i < r.shown.size(); ++i) {
        const LifeTimeline& t = r.shown[i];
        const double until = i + 1 < r.shown.size() ? r.shown[i + 1].start : t.lastTime() + 1;
        for (size_t k = 1; k < t.samples.size() && t.start + t.step * double(k) < until; ++k) {
            const LifeSample& a = t.samples[k - 1];
            const LifeSample& b = t.samples[k];
            if (!a.moving || !b.moving || std::abs(b.x - a.x) < 1e-9)
                continue; // a piece put or slid into place without stepping
            const bool goesLeft = b.x < a.x;
            const bool looksLeft = r.shownFlipped[i] != b.facingLeft;
            ++(goesLeft == looksLeft ? steps.forward : steps.backward);
            ++(goesLeft ? steps.leftward : steps.rightward);
        }
    }
    return steps;
}

// Placed as it is or mirrored, facing either way when it sets off (so that it sets off straight or
// turns first), on a walk, an errand or a glide, a piece always goes the way it looks.
TEST_F(LifeTest, APieceAlwaysGoesTheWayItLooks)
{
    Look look = catLook();
    look.clips["float"] = makeClip(Span::loop("stand"), 6, 12, {}, 2.0); // a glide
    for (const bool flipped : {false, true})
        for (const bool facingLeft : {false, true})
            for (const double x : {0.1, 0.9})
                for (const std::string_view how : {"walk", "errand", "glide"}) {
                    SCOPED_TRACE(testing::Message() << how << (flipped ? ", flipped" : "") << ", facing "
                                                    << (facingLeft ? "left" : "right") << ", from " << x);
                    renderer.shown.clear();
                    renderer.shownFlipped.clear();
                    auto life = make(0.5, x, look, 7, true, flipped);
                    stand(*life, media);
                    life->facingLeft = facingLeft;
                    life->things = [] { return std::vector<Life::Thing>{{"eat", 0.5, 0.03, {}}}; };
                    goLive(*life);
                    bool started = false;
                    life->change([&] {
                        const double n = life->now();
                        if (how == "errand")
                            started = life->startErrand("eat", "eat", n);
                        else
                            started = life->walkWith(how == "walk" ? "walkCycle" : "float", n);
                    });
                    ASSERT_TRUE(started);
                    runUntil(media + 30);
                    const StepsShownOnScreen steps = stepsShownOnScreen(renderer);
                    EXPECT_GT(steps.forward, 10);
                    EXPECT_EQ(steps.backward, 0);
                    // From near an end it sets off into the room, turning first where it looked away.
                    if (how != "glide") {
                        EXPECT_EQ(steps.leftward > 0, x > 0.5);
                        EXPECT_EQ(steps.rightward > 0, x < 0.5);
                        EXPECT_EQ(everShown("turn"), (flipped != facingLeft) != (x > 0.5));
                    }
                    life->detach(&renderer);
                }
}

// Flipped in the middle of a walk or a glide, the piece turns around with its picture and goes on
// the way it now looks.
TEST_F(LifeTest, APieceFlippedOnTheWayTurnsAroundWithItsPicture)
{
    Look look = catLook();
    look.clips["float"] = makeClip(Span::loop("stand"), 6, 12, {}, 2.0);
    for (const bool flipped : {false, true})
        for (const char* clip : {"walkCycle", "float"}) {
            SCOPED_TRACE(testing::Message() << clip << (flipped ? ", flipped first" : ""));
            renderer.shown.clear();
            renderer.shownFlipped.clear();
            auto life = make(0.0, 0.5, look, 7, true, flipped);
            stand(*life, media);
            goLive(*life);
            life->change([&] { ASSERT_TRUE(life->walkWith(clip, life->now())); });
            runUntil(media + 0.6);
            const StepsShownOnScreen before = stepsShownOnScreen(renderer);
            ASSERT_GT(before.forward, 5);
            const bool wentLeft = before.leftward > 0;
            life->setFlipped(!flipped);
            EXPECT_EQ(life->flipped(), !flipped);
            const size_t flippedAt = renderer.shown.size();
            runUntil(media + 2);
            // It came back the other way at once, not on some later stroll.
            const StepsShownOnScreen soon = stepsShownOnScreen(renderer);
            EXPECT_GT(wentLeft ? soon.rightward : soon.leftward, 5);
            runUntil(media + 30);
            EXPECT_EQ(stepsShownOnScreen(renderer).backward, 0);
            EXPECT_TRUE(std::all_of(renderer.shownFlipped.begin() + qsizetype(flippedAt), renderer.shownFlipped.end(),
                                    [&](bool f) { return f == !flipped; }));
            life->detach(&renderer);
        }
}

// ---- walks that used to freeze ----

TEST_F(LifeTest, GlidesAndWalksAlwaysEnd)
{
    Look look = catLook();
    look.clips["scoot"] = makeClip(Span::once("stand"), 6, 12, {}, 2.0);      // glide on a once clip
    look.clips["float"] = makeClip(Span::loop("stand"), 6, 12, {}, 2.0);      // glide on a loop
    look.clips["creep"] = makeClip(Span::once("stand"), 6, 12, {}, {}, 0.05); // gait with a once cycle
    struct Case {
        QString clip;
        bool starts;
        bool reachesTarget;
    };
    const Case cases[] = {
        {"scoot", true, false},
        {"float", true, true},
        {"creep", true, false},
        {"sneeze", false, false}, // neither travel nor walking gear: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.toStdString());
        auto life = make(0.5, 0.5, look);
        stand(*life, media);
        int arrivals = 0;
        life->onArrive = [&](double) { ++arrivals; };
        goLive(*life);
        bool started = false;
        std::optional<double> target;
        life->change([&] {
            started = life->walkWith(c.clip, life->now());
            target = life->heading;
        });
        EXPECT_EQ(started, c.starts);
        if (!c.starts) {
            EXPECT_FALSE(life->walker.target());
            continue;
        }
        const qint64 ticksBefore = life->ticks();
        runUntil(media + 25);
        EXPECT_NE(life->statusWord(), "walking");
        EXPECT_FALSE(life->walker.target());
        EXPECT_GE(arrivals, 1);
        // No 20-second plan re-simulated over and over.
        EXPECT_LT(life->ticks() - ticksBefore, 1300);
        if (c.reachesTarget) {
            EXPECT_DOUBLE_EQ(life->currentMoment().x, *target);
        }
    }
}

// A walk cycle whose numbers came from a hand-edited or older package: one that covers next to
// nothing (1e-300 or 1e-8 a frame), nothing, or no number at all is not walked with (the piece
// glides when its clip has a travel speed, else stays), and a sound cycle on a ledge thousands of
// cycles long plans at most Stride::maxCycles, walks them and arrives. Walks and errands alike;
// none of them plans without bound.
TEST_F(LifeTest, WalksAndErrandsPlanBoundedWhateverTheAdvance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum class Goes { no, glides, walks };
    struct Case {
        const char* name;
        double advance; // of each walk cycle frame
        std::optional<double> travel;
        double shelfUnits = 10;
        Goes goes;
    };
    const Case cases[] = {
        {.name = "advance of 1e-300", .advance = 1e-300, .travel = {}, .goes = Goes::no},
        {.name = "advance of 1e-8", .advance = 1e-8, .travel = {}, .goes = Goes::no},
        {.name = "advance of 1e-8 on a clip with a travel speed", .advance = 1e-8, .travel = 2.0, .goes = Goes::glides},
        {.name = "advance not a number", .advance = nan, .travel = {}, .goes = Goes::no},
        {.name = "advance of 0", .advance = 0, .travel = {}, .goes = Goes::no},
        {.name = "a sound walk on a ledge of a million cycles", .advance = 0.1, .travel = {}, .shelfUnits = 1e5,
         .goes = Goes::walks},
    };
    for (const Case& c : cases) {
        for (const bool errand : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (errand ? ", errand" : ", walk"));
            Look look = catLook();
            look.clips["walkCycle"] = makeClip(Span::loop("walking"), 8, 12, Term::walk, c.travel, c.advance);
            auto life = make(1.0, 0.3, look);
            life->heightUnits = 0.1;
            life->shelfUnits = c.shelfUnits;
            stand(*life, media);
            life->things = [] { return std::vector<Life::Thing>{{"eat", 0.9, 0.03, {}}}; };
            int arrivals = 0;
            life->onArrive = [&](double) { ++arrivals; };
            goLive(*life);
            const double from = life->x;
            bool started = false;
            std::optional<double> heading;
            life->change([&] {
                started = errand ? life->startErrand("eat", "eat", life->now()) : life->walkWith("walkCycle", life->now());
                heading = life->heading;
            });
            const bool walks = c.goes == Goes::walks;
            EXPECT_EQ(started, walks || (c.goes == Goes::glides && !errand));
            EXPECT_EQ(life->walk.has_value(), walks);
            EXPECT_EQ(heading.has_value(), started);
            if (!started)
                continue;
            if (life->walk) {
                EXPECT_LE(life->walk->cycles, Stride::maxCycles + (errand ? 1 : 0));
            }
            // Every cycle planned is walked, then the piece stops where it got to.
            runUntil(media + double(Stride::maxCycles + 10) * 8 / 12);
            EXPECT_NE(life->statusWord(), "walking");
            EXPECT_FALSE(life->walk);
            EXPECT_GE(arrivals, 1);
            EXPECT_NE(life->currentMoment().x, from);
            if (errand) {
                EXPECT_NEAR(life->currentMoment().x, 0.9 - (0.55 * 0.05 + 0.6 * 0.03), 1e-9);
            }
        }
    }
}

// A look of many poses and rest loops: the pet rests with the loops asking the look pose by pose
// would find, in its rest phase and among its activities.
TEST_F(LifeTest, ManyPosesAndRestLoopsFindTheRestLoopsOfTheirPoses)
{
    Look look;
    for (int i = 0; i < 3000; ++i) {
        const QString pose = QStringLiteral("p-%1").arg(i, 4, 10, QLatin1Char('0'));
        look.poses[pose] = QStringLiteral("pose.png");
        if (i % 3 == 1) {
            look.clips["rest-b-" + pose] = makeClip(Span::loop(pose), 4, 10);
            look.clips["rest-a-" + pose] = makeClip(Span::loop(pose), 4, 10, {}, {}, 0.0);
        } else if (i % 3 == 2) {
            look.clips["pace-" + pose] = makeClip(Span::loop(pose), 4, 10, {}, {}, 0.1);
        }
    }
    look.clips["nap"] = makeClip(Span::transition("p-0000", "p-0004"), 4, 10, Term::sleep);
    auto life = make(0.5, 0.5, look);
    // The sleep pose has a rest loop: the pet rests there.
    EXPECT_EQ(life->choreographer.pose(), QStringLiteral("p-0004"));
    EXPECT_EQ(life->choreographer.current(), QStringLiteral("rest-a-p-0004"));
    // Away from its sleep pose, the first pose (by name) with a rest loop.
    EXPECT_EQ(life->restLoopClip(), QStringLiteral("rest-a-p-0001"));

    std::set<QString> rests;
    for (const auto& [activity, weight] : life->activityChoices())
        if (activity.kind == Life::Activity::Kind::rest)
            rests.insert(activity.pose);
    std::set<QString> expected;
    for (const auto& [pose, picture] : look.poses)
        if (pose != u"p-0004" && restLoop(look, pose))
            expected.insert(pose);
    EXPECT_EQ(rests, expected);
    EXPECT_EQ(expected.size(), 999u);
}

// The starter cat as it ships, made as lively as a pet gets, on a ledge of the app's proportions
// (a 1920-point dock stand-in 48 points high): within its first minute on screen it sets off
// along the ledge, whatever its random numbers, and the renderer is shown the walk.
TEST_F(LifeTest, ALivelyStarterCatWalksWithinItsFirstMinute)
{
    const QString starter = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet/Resources/Starter");
    const ObjectPackage starterCat = ObjectPackage::load(QDir::cleanPath(starter + QStringLiteral("/tarvel__black-cat")));
    for (const quint64 seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(seed);
        renderer.shown.clear();
        auto life = make(1.0, 0.5, starterCat.manifest.look, seed);
        life->shelfUnits = 39.6;
        life->heightUnits = 1.19;
        goLive(*life);
        const double start = media;
        double farthest = 0;
        for (double t = start; t <= start + 60; t += 0.25) {
            runUntil(t);
            farthest = std::max(farthest, std::abs(life->currentMoment().x - 0.5));
        }
        EXPECT_GT(farthest, 0.02) << "it never left its place";
        const bool walkShown = std::any_of(renderer.shown.begin(), renderer.shown.end(), [](const LifeTimeline& t) {
            return std::any_of(t.samples.begin(), t.samples.end(),
                               [](const LifeSample& s) { return s.moving && std::abs(s.x - 0.5) > 0.02; });
        });
        EXPECT_TRUE(walkShown);
        life->detach(&renderer);
    }
}

} // namespace
