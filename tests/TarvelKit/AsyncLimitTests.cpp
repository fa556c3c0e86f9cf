/*
 * Tests AsyncLimit, which hands out a limited number of slots, through its three ways of
 * acquiring: a callback, a blocking call and a coroutine's co_await. Each granted slot is held
 * until someone calls release(); a cancelled wait is answered with false or a CancellationError
 * and holds nothing. The first tests go through single cases step by step, then a random run is
 * compared with a simple model, and a last run has many threads compete while another cancels.
 */
#include "AsyncLimit.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace TarvelKit;

namespace {

// One acquire through the callback form, with its own stop source.
struct Acquirer {
    std::stop_source stop;
    std::optional<bool> granted; // set when the answer came

    // The callback keeps the address of this object, so an Acquirer must not move or go away while
    // it waits. When a slot is free, the answer comes before start returns.
    void start(AsyncLimit& limit)
    {
        limit.acquire(stop.get_token(), [this](bool g) {
            EXPECT_FALSE(granted.has_value()) << "answered twice";
            granted = g;
        });
    }
};

// A coroutine that starts at once and runs to its end by itself.
struct Job {
    // Neither suspend point stops the coroutine: the body runs inside the call until its first
    // real wait, and the frame frees itself at the end. So Job needs no handle, and nobody can
    // wait for it or destroy it.
    struct promise_type {
        Job get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

// The limit, token and name are taken by value because they must live in the coroutine's frame
// across the wait; a copied AsyncLimit still shares its slots with the original. The log and the
// context are not copied and must outlive the coroutine. The slot is not released here: the test
// does that.
Job job(AsyncLimit limit, std::stop_token stop, QObject* context, QStringList& log, QString name)
{
    try {
        co_await limit.acquired(stop, context);
        log << name + QStringLiteral(" in") + (QThread::currentThread() == qApp->thread() ? "" : " elsewhere");
    } catch (const CancellationError&) {
        log << name + QStringLiteral(" cancelled");
    }
}

} // namespace

TEST(AsyncLimit, ZeroOrNegativeLimitGivesOneSlot)
{
    for (const qint64 limit : {qint64(0), qint64(-5)}) {
        AsyncLimit l(limit);
        EXPECT_EQ(l.available(), 1);
        Acquirer first, second;
        first.start(l);
        second.start(l);
        // Both 0 and -5 count as a limit of 1, so the first is answered at once and the second
        // waits for the release.
        EXPECT_EQ(first.granted, true);
        EXPECT_EQ(second.granted, std::nullopt);
        l.release();
        EXPECT_EQ(second.granted, true);
        l.release();
        EXPECT_EQ(l.available(), 1);
    }
}

TEST(AsyncLimit, AReleaseHandsTheSlotStraightToAWaiter)
{
    AsyncLimit l(2);
    Acquirer a, b, c;
    a.start(l);
    b.start(l);
    c.start(l);
    EXPECT_EQ(a.granted, true);
    EXPECT_EQ(b.granted, true);
    EXPECT_EQ(c.granted, std::nullopt);
    EXPECT_EQ(l.waiting(), 1);
    // With a limit of 2, a and b hold and c waits. This release passes a slot to c, so available()
    // stays 0; only the next two, with nobody waiting, bring it to 2.
    l.release();
    EXPECT_EQ(c.granted, true);
    EXPECT_EQ(l.available(), 0);
    EXPECT_EQ(l.waiting(), 0);
    l.release();
    l.release();
    EXPECT_EQ(l.available(), 2);
}

TEST(AsyncLimit, WaitersAreServedInArrivalOrderAndACancelledOneLeaves)
{
    for (const bool cancelB : {false, true}) {
        AsyncLimit l(1);
        Acquirer holder;
        holder.start(l);
        // A list, because the callbacks keep references to its elements.
        std::list<Acquirer> waiters(3); // A, B, C
        QStringList order;
        const char* names[] = {"A", "B", "C"};
        int i = 0;
        for (auto& w : waiters) {
            const QString name = QString::fromLatin1(names[i++]);
            l.acquire(w.stop.get_token(), [&w, &order, name](bool g) {
                w.granted = g;
                order << name + (g ? "" : " cancelled");
            });
        }
        EXPECT_EQ(l.waiting(), 3);
        if (cancelB) {
            std::next(waiters.begin())->stop.request_stop();
            EXPECT_EQ(order, QStringList{"B cancelled"}); // at once, not at the next release
            EXPECT_EQ(l.waiting(), 2);
        }
        // The first release gives up the holder's slot and each later one that of the waiter just
        // served. Three waiters thus need three releases, or two once B has left, and the last
        // waiter still holds.
        const int releases = cancelB ? 2 : 3;
        for (int r = 0; r < releases; ++r)
            l.release();
        EXPECT_EQ(order, cancelB ? (QStringList{"B cancelled", "A", "C"}) : (QStringList{"A", "B", "C"}));
        EXPECT_EQ(l.available(), 0); // the last one still holds its slot
        l.release();
        EXPECT_EQ(l.available(), 1);
    }
}

TEST(AsyncLimit, AnAlreadyCancelledJobNeverTakesASlot)
{
    AsyncLimit l(3);
    Acquirer a;
    a.stop.request_stop();
    a.start(l);
    // A stop requested beforehand wins even though three slots are free.
    EXPECT_EQ(a.granted, false);
    EXPECT_EQ(l.available(), 3);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(l.acquire(stopped.get_token()), CancellationError);
    EXPECT_EQ(l.available(), 3);

    // Cancelling a job after it got its slot changes nothing: it still holds it.
    Acquirer b;
    b.start(l);
    b.stop.request_stop();
    EXPECT_EQ(b.granted, true);
    EXPECT_EQ(l.available(), 2);
}

TEST(AsyncLimit, BlockingAcquireWaitsAndCanBeCancelledFromAnotherThread)
{
    AsyncLimit l(1);
    l.acquire();
    std::stop_source stop;
    std::atomic<int> outcome{0}; // 1 granted, 2 cancelled
    std::thread waiter([&] {
        try {
            l.acquire(stop.get_token());
            outcome = 1;
        } catch (const CancellationError&) {
            outcome = 2;
        }
    });
    // Wait until the thread is queued; a stop requested earlier would only test a token that was
    // already stopped.
    while (l.waiting() == 0)
        std::this_thread::yield();
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(l.waiting(), 0);
    EXPECT_EQ(l.available(), 0); // the first holder still holds

    std::thread second([&] {
        l.acquire();
        outcome = 1;
        l.release();
    });
    // Again the thread must be queued first, so that the release below has a waiter to wake.
    while (l.waiting() == 0)
        std::this_thread::yield();
    l.release();
    second.join();
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(l.available(), 1);
}

TEST(AsyncLimit, CoroutinesAwaitASlot)
{
    AsyncLimit l(1);
    QStringList log;
    std::stop_source a, b, c;
    // Without a context, a waiting coroutine resumes inside the call that answers it, release() or
    // request_stop(), so the log can be checked right after each call.
    job(l, a.get_token(), nullptr, log, "A");
    EXPECT_EQ(log, QStringList{"A in"}); // a free slot: no suspension at all
    job(l, b.get_token(), nullptr, log, "B");
    job(l, c.get_token(), nullptr, log, "C");
    EXPECT_EQ(log, QStringList{"A in"});
    // C is behind B in the queue, yet its cancellation is answered now and B keeps its place for
    // A's slot.
    c.request_stop();
    EXPECT_EQ(log, (QStringList{"A in", "C cancelled"}));
    l.release();
    EXPECT_EQ(log, (QStringList{"A in", "C cancelled", "B in"}));

    // With a context, the coroutine resumes through that object's event loop, here the main
    // thread's, even when the slot is released on another thread.
    QObject context;
    std::stop_source d;
    job(l, d.get_token(), &context, log, "D");
    std::thread([&] { l.release(); }).join();
    // D has been given the slot, but its resumption is still waiting in the main thread's event
    // loop, so the log has not grown.
    EXPECT_EQ(log.size(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.last(), "D in");

    std::stop_source stopped;
    stopped.request_stop();
    // A token that is already stopped ends the wait at once, with no event processing even though
    // a context is given. E takes no slot, so the release below is for D's.
    job(l, stopped.get_token(), &context, log, "E");
    EXPECT_EQ(log.last(), "E cancelled");
    l.release();
    EXPECT_EQ(l.available(), 1);
}

TEST(AsyncLimit, RandomStepsKeepHeldPlusAvailableAtTheLimit)
{
    // Acquires, cancellations and releases in a random order, checked after every step against a
    // plain model of the queue.
    std::mt19937 random(20240501);
    for (const qint64 limit : {1, 2, 5}) {
        AsyncLimit l(limit);
        // Answered acquirers stay in this list too; the queue and the holders point into it, and a
        // list never moves its elements.
        std::list<Acquirer> all;
        std::deque<Acquirer*> queue; // the model's waiters, in order
        std::vector<Acquirer*> holders;
        qint64 modelAvailable = limit;
        for (int step = 0; step < 3000; ++step) {
            // 0 acquires, 1 cancels a waiter and 2 releases. When there is nobody to cancel or no
            // slot to release, the step only repeats the checks.
            const int op = int(random() % 3);
            if (op == 0) {
                all.emplace_back();
                Acquirer* a = &all.back();
                a->start(l);
                if (modelAvailable > 0) {
                    --modelAvailable;
                    ASSERT_EQ(a->granted, true);
                    holders.push_back(a);
                } else {
                    ASSERT_EQ(a->granted, std::nullopt);
                    queue.push_back(a);
                }
            } else if (op == 1 && !queue.empty()) {
                // The waiter may be anywhere in the queue, so removal from the middle is tested as
                // well as from the ends.
                const size_t i = random() % queue.size();
                Acquirer* a = queue[i];
                a->stop.request_stop();
                ASSERT_EQ(a->granted, false);
                queue.erase(queue.begin() + qsizetype(i));
            } else if (op == 2 && !holders.empty()) {
                const size_t i = random() % holders.size();
                // Any holder may go, since release() does not say whose slot it returns.
                holders.erase(holders.begin() + qsizetype(i));
                l.release();
                if (!queue.empty()) {
                    Acquirer* next = queue.front();
                    queue.pop_front();
                    ASSERT_EQ(next->granted, true);
                    holders.push_back(next);
                } else {
                    ++modelAvailable;
                }
            }
            // Nobody still queued in the model may have been answered, which catches a slot given
            // out of turn.
            for (const Acquirer* a : queue)
                ASSERT_EQ(a->granted, std::nullopt);
            ASSERT_EQ(qint64(holders.size()) + l.available(), limit);
            ASSERT_EQ(l.available(), modelAvailable);
            ASSERT_EQ(l.waiting(), qint64(queue.size()));
        }
    }
}

// Every worker acquires, holds briefly and releases, half of the time by the blocking form and
// half by the callback form. The seeds are fixed but the threads' timing is not, so only totals
// and bounds can be checked.
TEST(AsyncLimit, StressWithRandomCancellationsFromManyThreads)
{
    constexpr qint64 limit = 3;
    constexpr int workers = 8;
    constexpr int rounds = 4;
    constexpr int perRound = 150;
    AsyncLimit l(limit);
    std::atomic<qint64> held{0};
    std::atomic<qint64> mostHeld{0};
    std::atomic<int> granted{0}, cancelled{0};

    // Stop sources of jobs that may be waiting; a canceller thread triggers some at random.
    std::mutex pendingMutex;
    std::map<int, std::stop_source> pending;

    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> done{false};
        std::thread canceller([&] {
            std::mt19937 random(round);
            while (!done) {
                {
                    std::lock_guard lock(pendingMutex);
                    if (!pending.empty() && random() % 2 == 0) {
                        auto it = pending.begin();
                        std::advance(it, random() % pending.size());
                        // This may run a worker's callback right here, with pendingMutex held, so
                        // the callback must not take that lock.
                        it->second.request_stop();
                    }
                }
                std::this_thread::yield();
            }
        });

        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                std::mt19937 random(round * 1000 + w);
                for (int i = 0; i < perRound; ++i) {
                    // Unique over the whole run: round 1, worker 2, i 5 gives (1 * 8 + 2) * 150 +
                    // 5 = 1505.
                    const int key = (round * workers + w) * perRound + i;
                    std::stop_token token;
                    {
                        std::lock_guard lock(pendingMutex);
                        // Indexing creates the stop source. The token shares its state, so it can
                        // be used outside the lock.
                        token = pending[key].get_token();
                    }
                    const auto hold = [&] {
                        const qint64 now = ++held;
                        qint64 seen = mostHeld.load();
                        // Raises mostHeld to now. A failed exchange reloads seen, and the loop
                        // ends once another thread has stored a value at least as high.
                        while (now > seen && !mostHeld.compare_exchange_weak(seen, now)) {
                        }
                        ++granted;
                        if (random() % 4 == 0)
                            std::this_thread::yield();
                        // Must come before release(): otherwise the next holder could count itself
                        // first, and held would pass the limit without any fault in AsyncLimit.
                        --held;
                        l.release();
                    };
                    if (random() % 2 == 0) {
                        try {
                            l.acquire(token);
                            hold();
                        } catch (const CancellationError&) {
                            ++cancelled;
                        }
                    } else {
                        // The callback form; the answer may come on the canceller's thread or on
                        // the thread of whoever releases.
                        std::atomic<int> answer{0};
                        l.acquire(token, [&](bool g) { answer = g ? 1 : 2; answer.notify_one(); });
                        // Blocks only while answer is 0, so it returns at once if the callback
                        // already ran inside acquire.
                        answer.wait(0);
                        if (answer == 1)
                            hold();
                        else
                            ++cancelled;
                    }
                    std::lock_guard lock(pendingMutex);
                    pending.erase(key);
                }
            });
        }
        for (auto& t : threads)
            t.join();
        // Set only after the workers have ended, so cancellations can come until the last acquire.
        done = true;
        canceller.join();

        // Between rounds nobody holds or waits: every slot is free again.
        EXPECT_EQ(held.load() + l.available(), limit);
        EXPECT_EQ(l.available(), limit);
        EXPECT_EQ(l.waiting(), 0);
    }
    EXPECT_LE(mostHeld.load(), limit);
    // The limit must also have been reached, or the bound above would prove little about competing
    // threads.
    EXPECT_EQ(mostHeld.load(), limit);
    // Each of the 4 * 8 * 150 = 4800 acquires ends exactly once, granted or cancelled.
    EXPECT_EQ(granted + cancelled, rounds * workers * perRound);
    EXPECT_GT(cancelled.load(), 0);
    EXPECT_GT(granted.load(), 0);
}
