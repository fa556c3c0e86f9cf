/*
 * Plays notes into a queue and checks what it shows at one chosen moment, without waiting on real
 * time. Each case gets a fresh clock and queue, moves the clock to each note's moment, says the
 * note, then moves on to the moment looked at. The timers the queue asks for are kept sorted by
 * due time and run as the clock passes them.
 */
#include "base/NoteQueue.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// A clock the test moves by hand; actions run in time order.
struct FakeTimers {
    int now = 0;
    std::multimap<int, std::function<void()>> pending;

    NoteQueue::Scheduler scheduler()
    {
        // Captures this, so the clock must outlive the queue that holds the scheduler.
        return [this](int ms, std::function<void()> action) { pending.emplace(now + ms, std::move(action)); };
    }
    void advanceTo(int ms)
    {
        // An action due exactly at ms runs too: a 3 s note is gone at 3000 and still there at
        // 2999.
        while (!pending.empty() && pending.begin()->first <= ms) {
            auto first = pending.begin();
            // Set to the due time first, so whatever the action schedules counts from there.
            now = first->first;
            auto action = std::move(first->second);
            pending.erase(first);
            action();
        }
        now = ms;
    }
};

} // namespace

TEST(NoteQueue, EachNoteKeepsItsFullTimeAndEqualNotesShareTheFirst)
{
    const Note saved{QStringLiteral("Saved."), false};
    const Note other{QStringLiteral("Placed."), false};
    const Note problem{QStringLiteral("Could not save."), true};
    struct Said {
        int at;
        Note note;
    };
    struct Case {
        const char* name;
        std::vector<Said> said;
        int lookAt;
        std::optional<Note> shown;
    } cases[] = {
        {"a note after 2.9 s", {{0, saved}}, 2900, saved},
        {"a note after 3 s", {{0, saved}}, 3000, std::nullopt},
        {"a problem after 4.9 s", {{0, problem}}, 4900, problem},
        {"a problem after 5 s", {{0, problem}}, 5000, std::nullopt},
        {"a second note outlives the first timer", {{0, saved}, {2000, other}}, 4900, other},
        {"a second note ends on its own time", {{0, saved}, {2000, other}}, 5000, std::nullopt},
        {"a problem after a note keeps 5 s", {{0, saved}, {2000, problem}}, 6900, problem},
        {"the same note twice goes with the first timer", {{0, saved}, {2000, saved}}, 3000, std::nullopt},
        {"the same note twice, just before", {{0, saved}, {2000, saved}}, 2999, saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimers timers;
        NoteQueue queue;
        queue.setScheduler(timers.scheduler());
        for (const Said& s : c.said) {
            timers.advanceTo(s.at);
            queue.say(s.note);
        }
        timers.advanceTo(c.lookAt);
        ASSERT_EQ(queue.showing(), c.shown.has_value());
        if (c.shown) {
            EXPECT_EQ(queue.note(), *c.shown);
        }
    }
}
