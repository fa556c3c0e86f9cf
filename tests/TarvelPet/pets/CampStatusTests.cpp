// A training job as the camp's status: the phase, the step shown, the queue's place and how far
// the line moved (a first place of 0 or below included), and the texts the card and the line show.
#include "pets/CampStatus.h"

#include <gtest/gtest.h>

#include <cmath>

using Step = PetForge::Job::Step;
using StepState = PetForge::Job::State;
using Phase = CampStatus::Phase;

namespace {

// Checks how a job's steps become one camp status and what that status says. step() and job()
// build small jobs, CampStatus::make turns each into a status or nothing, and its fields and texts
// are compared with fixed values. The locale and the time are constants handed in, so the wording
// does not depend on the machine.
Step step(const char* title, StepState state, std::optional<qint64> queue = std::nullopt,
          std::optional<qint64> queueStart = std::nullopt, std::optional<qint64> progress = std::nullopt,
          std::optional<QDateTime> startsAt = std::nullopt)
{
    Step s;
    s.id = QStringLiteral("move:") + QString::fromLatin1(title);
    s.title = QString::fromLatin1(title);
    s.state = state;
    s.queue = queue;
    s.queueStart = queueStart;
    s.progress = progress;
    s.startsAt = startsAt;
    return s;
}

PetForge::Job job(std::vector<Step> steps)
{
    PetForge::Job j;
    j.id = TarvelKit::ObjectID(QStringLiteral("me/tom"));
    j.steps = std::move(steps);
    return j;
}

const QLocale campEnglish(QLocale::English, QLocale::UnitedStates);
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

} // namespace

TEST(CampStatus, FromJobs)
{
    // A working step may still stand in the line: a place without progress makes it queued, a
    // progress makes it learning, and with neither it counts as learning too. Steps that are all
    // waiting give no status.
    constexpr auto W = StepState::working, D = StepState::done, Q = StepState::waiting, F = StepState::failed;
    struct Case {
        const char* name;
        std::vector<Step> job;
        std::optional<QString> species;
        bool some = true;        // a status at all
        Phase phase = Phase::finished;
        QString title;
        // The step is the count of done steps plus one, capped at the total, not the shown step's
        // position: with A and B done and D learning, it is 3 of 4. Ahead is the place less one,
        // but not below 0: place 5 gives 4, place -3 gives 0.
        qint64 step = 1, steps = 1, ahead = 0;
        // The share of the line passed since the first place: from 10 to 5 is (10 - 5) / 10 = 0.5.
        // It is held between 0 and 1, so place 5 with a first place of 3 gives 0, and place -5
        // from 10 gives 1.
        double moved = 0;
        // Empty means there is no amount to show, as when learning reports no progress, while 0.0
        // is a bar that exists but has no fill.
        std::optional<double> bar;
        QString main, word, header;
    };
    // Rows with several working steps pin which one is shown: one with progress beats a queued
    // one, and among queued ones the smallest place wins. B and C tie at place 3 and the earlier B
    // is taken; its 0.5 is (6 - 3) / 6, where C would give 0.75.
    const Case cases[] = {
        {"next in line", {step("Hop", W, 1)}, "cat", true, Phase::queued, "Hop", 1, 1, 0, 0, 0.0, "Up next",
         "Queued · Up next", ""},
        {"half the line moved", {step("Hop", W, 5, 10)}, {}, true, Phase::queued, "Hop", 1, 1, 4, 0.5, 0.5,
         "4 ahead in line", "Queued · 4 ahead", ""},
        {"no first place", {step("Hop", W, 5)}, {}, true, Phase::queued, "Hop", 1, 1, 4, 0, 0.0, "4 ahead in line",
         "Queued · 4 ahead", ""},
        {"a first place below the place", {step("Hop", W, 5, 3)}, {}, true, Phase::queued, "Hop", 1, 1, 4, 0, 0.0,
         "4 ahead in line", "Queued · 4 ahead", ""},
        {"learning 42%", {step("Sit", D), step("Hop", W, std::nullopt, std::nullopt, 42)}, {}, true, Phase::learning,
         "Hop", 2, 2, 0, 0, 0.42, "42%", "Learning · 42%", "Step 2 of 2"},
        {"learning wins over queued", {step("A", D), step("B", D), step("C", W, 2), step("D", W, std::nullopt,
                                                                                       std::nullopt, 10)},
         {}, true, Phase::learning, "D", 3, 4, 0, 0, 0.1, "10%", "Learning · 10%", "Step 3 of 4"},
        {"smallest place wins", {step("A", W, 7, 9), step("B", W, 3, 6), step("C", W, 3, 12)}, {}, true, Phase::queued,
         "B", 1, 3, 2, 0.5, 0.5, "2 ahead in line", "Queued · 2 ahead", "Step 1 of 3"},
        {"working without place or progress", {step("Hop", W), step("Sit", Q)}, "dog", true, Phase::learning, "Hop", 1,
         2, 0, 0, std::nullopt, "Learning", "Learning", "Step 1 of 2"},
        {"all done", {step("Hop", D), step("Sit", D)}, {}, true, Phase::finished, "", 2, 2, 0, 0, 1.0, "Done", "Done",
         "Step 2 of 2"},
        {"4 steps, 1 done", {step("A", D), step("B", W), step("C", Q), step("D", Q)}, {}, true, Phase::learning, "B",
         2, 4, 0, 0, std::nullopt, "Learning", "Learning", "Step 2 of 4"},
        {"all waiting", {step("Hop", Q), step("Sit", Q)}, {}, false},
        {"one failed", {step("Hop", D), step("Sit", F)}, {}, false},
        {"no steps", {}, {}, false},
        // The service's numbering gone wrong: a place of 0 has no line behind it, and nothing moved.
        {"place 0", {step("Hop", W, 0)}, {}, true, Phase::queued, "Hop", 1, 1, 0, 0, 0.0, "Up next",
         "Queued · Up next", ""},
        {"place 0 with first place 0", {step("Hop", W, 0, 0)}, {}, true, Phase::queued, "Hop", 1, 1, 0, 0, 0.0,
         "Up next", "Queued · Up next", ""},
        {"a negative place", {step("Hop", W, -3)}, {}, true, Phase::queued, "Hop", 1, 1, 0, 0, 0.0, "Up next",
         "Queued · Up next", ""},
        {"a negative place after a real first place", {step("Hop", W, -5, 10)}, {}, true, Phase::queued, "Hop", 1, 1,
         0, 1, 1.0, "Up next", "Queued · Up next", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = CampStatus::make(job(c.job), c.species);
        // An assertion, since the lines below read through the optional; a mismatch ends the test
        // with the remaining rows unchecked.
        ASSERT_EQ(status.has_value(), c.some);
        if (!status)
            continue;
        EXPECT_EQ(status->phase, c.phase);
        EXPECT_EQ(status->title, c.title);
        EXPECT_EQ(status->step, c.step);
        EXPECT_EQ(status->steps, c.steps);
        EXPECT_EQ(status->ahead, c.ahead);
        // A first place of 0 would make the plain division 0 / 0, which is not a number.
        EXPECT_FALSE(std::isnan(status->moved));
        EXPECT_DOUBLE_EQ(status->moved, c.moved);
        EXPECT_EQ(status->bar().has_value(), c.bar.has_value());
        if (c.bar && status->bar()) {
            EXPECT_DOUBLE_EQ(*status->bar(), *c.bar);
        }
        EXPECT_EQ(status->mainLine(campEnglish), c.main);
        EXPECT_EQ(status->lineWord(campEnglish), c.word);
        EXPECT_EQ(status->stepText(), c.header);
        // The stage is the phase's own number, so reordering the phases moves the stage.
        EXPECT_EQ(status->stage(), int(c.phase));
    }
}

TEST(CampStatus, CampNames)
{
    EXPECT_EQ(CampStatus::campName(QStringLiteral("cat")), QStringLiteral("Meow Training Camp"));
    EXPECT_EQ(CampStatus::campName(QStringLiteral("dog")), QStringLiteral("Woof Training Camp"));
    EXPECT_EQ(CampStatus::campName(QStringLiteral("rabbit")), QStringLiteral("Pet Training Camp"));
    EXPECT_EQ(CampStatus::campName(std::nullopt), QStringLiteral("Pet Training Camp"));
}

TEST(CampStatus, DetailLine)
{
    const auto queued = [](std::optional<QDateTime> startsAt) {
        return CampStatus::make(job({step("Hop", StepState::working, 2, 4, std::nullopt, startsAt)}), {});
    };
    EXPECT_EQ(queued(now.addSecs(300))->detail(now, campEnglish),
              QStringLiteral("Waiting to learn: Hop · Expected to start in 5 minutes"));
    // A start time already past is left out, just as if none were given.
    EXPECT_EQ(queued(now.addSecs(-300))->detail(now, campEnglish), QStringLiteral("Waiting to learn: Hop"));
    EXPECT_EQ(queued(std::nullopt)->detail(now, campEnglish), QStringLiteral("Waiting to learn: Hop"));
    EXPECT_EQ(CampStatus::make(job({step("Sit", StepState::working)}), {})->detail(now, campEnglish),
              QStringLiteral("Now learning: Sit"));
    EXPECT_EQ(CampStatus::make(job({step("Sit", StepState::done)}), {})->detail(now, campEnglish),
              QStringLiteral("Everything it was learning is learned."));

    // The bar never passes a value that is not a number, whatever the status holds.
    CampStatus odd = *queued(std::nullopt);
    // Comparisons with NaN are false, so an ordinary clamp would let it through; the bar has to
    // turn it into 0.
    odd.moved = NAN;
    EXPECT_EQ(odd.bar(), 0.0);
    odd.moved = 7;
    EXPECT_EQ(odd.bar(), 1.0);
}
