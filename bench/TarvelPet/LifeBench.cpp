// What the behaviour engines cost: 20 pets on a visible ledge simulated over a virtual hour of
// media time, each on its own one-shot wake timer, fired in time order. Reports the CPU time per
// engine-hour and how often the engines woke.
#include "life/Life.h"

#include "platform/Clock.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include <ctime>
#include <memory>
#include <vector>

using namespace TarvelKit;

namespace {

// Makes a clip of `frames` identical 64 × 64 rectangles, so clips differ only in span, length,
// rate, meaning, advance and flip. Frames over fps gives the length: 24 frames at 12 fps make two
// seconds.
Clip clip(Clip::Span span, int frames, double fps, std::optional<Term> meaning = {},
          std::optional<double> advancePerFrame = {}, bool flips = false)
{
    std::optional<std::vector<double>> advance;
    // One entry per frame, so the list is as long as the rectangles; without a value the clip gets
    // no advance list at all.
    if (advancePerFrame)
        advance = std::vector<double>(size_t(frames), *advancePerFrame);
    return Clip(QStringLiteral("sheet.png"), std::vector<FrameRect>(size_t(frames), FrameRect(0, 0, 64, 64)), {}, {},
                fps, std::move(span), {}, advance, std::move(meaning), flips, {});
}

// "stand" is the hub: every transition starts or ends there, and the other four poses each have a
// way in, a loop and a way back. Dropping a return clip would leave its pose without a path to the
// rest.
Look catLook()
{
    using Span = Clip::Span;
    Look look;
    for (const char* pose : {"stand", "sit", "lie", "curl", "walking"})
        look.poses[QString::fromLatin1(pose)] = QStringLiteral("pose.png");
    auto& c = look.clips;
    c["idle"] = clip(Span::loop("stand"), 24, 12);
    c["sitIdle"] = clip(Span::loop("sit"), 24, 12);
    c["lieIdle"] = clip(Span::loop("lie"), 24, 12);
    c["snooze"] = clip(Span::loop("curl"), 24, 6);
    c["sitDown"] = clip(Span::transition("stand", "sit"), 8, 12, Term::sit);
    c["standUp"] = clip(Span::transition("sit", "stand"), 8, 12);
    c["lieDown"] = clip(Span::transition("stand", "lie"), 8, 12, Term::lie);
    c["getUp"] = clip(Span::transition("lie", "stand"), 8, 12);
    c["fallAsleep"] = clip(Span::transition("stand", "curl"), 12, 12, Term::sleep);
    c["wakeUp"] = clip(Span::transition("curl", "stand"), 12, 12);
    c["walkStart"] = clip(Span::transition("stand", "walking"), 6, 12, {}, 0.05);
    // One cycle advances 12 × 0.08 = 0.96 in a second, while starting and stopping add 6 × 0.05 =
    // 0.3 each.
    c["walkCycle"] = clip(Span::loop("walking"), 12, 12, Term::walk, 0.08);
    c["walkStop"] = clip(Span::transition("walking", "stand"), 6, 12, {}, 0.05);
    c["turn"] = clip(Span::once("stand"), 6, 12, Term::turn, {}, true);
    c["eat"] = clip(Span::once("stand"), 24, 12, Term::eat);
    c["drink"] = clip(Span::once("stand"), 24, 12, Term::drink);
    c["hop"] = clip(Span::once("stand"), 10, 12, Term::jump);
    c["purr"] = clip(Span::once("stand"), 12, 12, Term::happy);
    c["sneeze"] = clip(Span::once("stand"), 10, 12);
    c["earScratch"] = clip(Span::once("stand"), 14, 12);
    c["loafRest"] = clip(Span::once("stand"), 20, 12);
    return look;
}

// Only records a deadline and a callback; nothing fires until the loop in BM_LifeHour picks this
// timer. `media` must be set before `start`, which reads through it.
struct BenchTimer final : LifeTimer {
    const double* media = nullptr;
    std::optional<double> at;
    std::function<void()> fire;
    void start(double seconds, std::function<void()> f) override
    {
        // An absolute time: at media 1000 a delay of 2.5 gives 1002.5. Starting again replaces the
        // earlier deadline.
        at = *media + seconds;
        fire = std::move(f);
    }
    void stop() override
    {
        at.reset();
        fire = nullptr;
    }
};

// Always visible and draws nothing, so the figures hold the cost of the engines without that of
// painting.
struct BenchRenderer final : LifeRenderer {
    qint64 samples = 0;
    bool isVisible() const override { return true; }
    void show(const LifeTimeline& t) override { samples += qint64(t.samples.size()); }
    void restartIdleMotion() override {}
    void playReaction(const Motion&) override {}
    void floatEffect() override {}
};

// Counts the CPU time of the whole process, all threads included; only the difference of two
// readings is used.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// state.range(0): 0 mixed temperaments 0 … 1; 1 all sleepy (temperament 0); 2 all lively.
void BM_LifeHour(benchmark::State& state)
{
    constexpr int engines = 20;
    const Look look = catLook();
    double cpu = 0;
    qint64 wakeUps = 0;
    qint64 ticks = 0;
    qint64 hours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double media = 1000;
        ManualClock wall;
        std::vector<BenchTimer*> timers(engines, nullptr);
        std::vector<std::unique_ptr<Life>> lives;
        std::vector<std::unique_ptr<BenchRenderer>> renderers;
        for (int i = 0; i < engines; ++i) {
            LifeEnvironment services;
            services.clock = &wall;
            services.mediaTime = [&media] { return media; };
            // The engine owns the timer, and the slot keeps a plain pointer for the loop. Each
            // slot follows one timer, the last its engine asked for.
            services.makeTimer = [&timers, &media, i] {
                auto t = std::make_unique<BenchTimer>();
                t->media = &media;
                timers[size_t(i)] = t.get();
                return t;
            };
            services.seed = quint64(i + 1);
            // Mixed temperaments run evenly from 0/19 = 0 to 19/19 = 1.
            const double t = state.range(0) == 0 ? double(i) / (engines - 1) : state.range(0) == 1 ? 0.0 : 1.0;
            Life::Setup setup{look, t, 0.05 + 0.9 * double(i) / engines, true, false, true};
            lives.push_back(std::make_unique<Life>(setup, services));
            renderers.push_back(std::make_unique<BenchRenderer>());
        }
        state.ResumeTiming();
        // Read after the setup, so attaching and the first refresh of each engine count as part of
        // the hour.
        const double begin = cpuSeconds();
        for (int i = 0; i < engines; ++i) {
            lives[size_t(i)]->attach(renderers[size_t(i)].get());
            lives[size_t(i)]->running = true;
            lives[size_t(i)]->refreshLive();
        }
        const double end = media + 3600;
        for (;;) {
            BenchTimer* next = nullptr;
            // Stopped timers have no deadline and are skipped. The strict comparison gives a tie
            // to the lower index, which keeps the order repeatable.
            for (BenchTimer* t : timers)
                if (t && t->at && (!next || *t->at < *next->at))
                    next = t;
            // A deadline exactly at `end` still fires.
            if (!next || *next->at > end)
                break;
            // Keeps media time from running backwards when a deadline already lies in the past.
            media = std::max(media, *next->at);
            // Called through a copy, because the callback may start or stop this same timer and so
            // replace `fire` while it runs. The loop leaves `at` alone: the callback has to rearm
            // or stop the timer, or the same deadline is picked again.
            auto fire = next->fire;
            fire();
        }
        cpu += cpuSeconds() - begin;
        for (const auto& life : lives) {
            wakeUps += life->wakeUps();
            ticks += life->ticks();
        }
        // Each engine lived one virtual hour, so three iterations make 60 engine-hours; 0.6 s of
        // CPU time would then report as 10 ms.
        hours += engines;
    }
    state.counters["cpu_ms_per_engine_hour"] = cpu * 1000.0 / double(hours);
    state.counters["wakeups_per_engine_hour"] = double(wakeUps) / double(hours);
    state.counters["ticks_per_engine_hour"] = double(ticks) / double(hours);
}

} // namespace

BENCHMARK(BM_LifeHour)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
