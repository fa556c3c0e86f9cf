// The rules of a pet's home page as tables: widths, the busy test, temperament words, which packs
// each moves section lists, the teach bar, the confirmation messages and the More menu.
#include "pets/PetHomeRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TarvelKit::GenerationProfile;
using TarvelKit::Look;
using Job = PetForge::Job;
using StepState = PetForge::Job::State;

namespace {

// Packs "hops" (hop), "spins" (spin) and "tricks" (roll, beg, wave); bundle "pair" of hops+spins.
GenerationProfile homeRulesProfile()
{
    // Moves, packs and the bundle refer to each other by plain name, so a name changed in one list
    // must change in the others. Every move loops on the pose "stand", the id the base pose gets
    // just above the loop.
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    for (const char* name : {"hop", "spin", "roll", "beg", "wave"}) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(name);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
    }
    // Taking the ids as char pointers and converting them here keeps the pack table below on one
    // line.
    const auto pack = [](const char* id, std::vector<QString> moves) {
        GenerationProfile::PackSpec s;
        s.id = QString::fromLatin1(id);
        s.moves = std::move(moves);
        return s;
    };
    // The order is part of the fixture: tests reach packs by index (packs[0] is "hops", packs[2]
    // is "tricks") and expect lists of packs in this order.
    p.packs = {pack("hops", {"hop"}), pack("spins", {"spin"}), pack("tricks", {"roll", "beg", "wave"})};
    GenerationProfile::BundleSpec pair;
    pair.id = QStringLiteral("pair");
    pair.packs = {QStringLiteral("hops"), QStringLiteral("spins")};
    p.bundles = std::vector{pair};
    return p;
}

// A look holding the clips of the given moves.
Look homeRulesLook(const GenerationProfile& profile, const QStringList& moves)
{
    // A move counts as known through its clips, so the look is filled under the clip names that
    // the profile itself gives for each move. The result of profile.move() is dereferenced at
    // once, so only names that are in homeRulesProfile() may be passed.
    Look look;
    look.still = QStringLiteral("look/still.png");
    for (const QString& name : moves)
        for (const auto& clip : profile.move(name)->clips())
            look.clips[clip.name] = TarvelKit::Clip(QStringLiteral("look/s.png"), {TarvelKit::FrameRect(0, 0, 4, 4)},
                                                    std::nullopt, std::nullopt, 10,
                                                    TarvelKit::Clip::Span::loop(QStringLiteral("stand")), std::nullopt,
                                                    std::nullopt, std::nullopt, false, std::nullopt);
    return look;
}

// Step ids carry their kind as a prefix, as in "move:hop" or "pose:sit", while `replacing` holds
// bare move names such as "hop". Failure and interruption are not parameters: a test sets them on
// the returned job.
Job homeRulesJob(std::vector<std::pair<const char*, StepState>> steps, QSet<QString> replacing = {})
{
    Job job;
    job.id = TarvelKit::ObjectID(QStringLiteral("me/tom"));
    for (auto& [id, state] : steps)
        job.steps.push_back({QString::fromLatin1(id), {}, state});
    job.replacing = std::move(replacing);
    return job;
}

// Reduces packs to their ids in the order given, so comparing with an expected list checks the
// order as well as the members.
QStringList ids(const std::vector<GenerationProfile::PackSpec>& packs)
{
    QStringList out;
    for (const auto& p : packs)
        out << p.id;
    return out;
}

} // namespace

TEST(PetHomeRules, Widths)
{
    struct Case {
        double width;
        PetHomeWidths expected;
    };
    // The four numbers follow from each other. For 300: 300 - 48 = 252, 252 - 16 = 236, 236 × 270
    // / 698 = 91.3 which gives 91, and 236 - 91 = 145. The last two always add up to the second,
    // so no pixel is lost to rounding. At 2000 the first would be 1952, and the limit of 720
    // applies before the rest is worked out.
    const Case cases[] = {
        {768, {720, 704, 272, 432}},
        {300, {252, 236, 91, 145}},
        {2000, {720, 704, 272, 432}}, // the content never grows past 720
        // B = 349 → 349 × 270 / 698 = 135.0; B = 350 → 135.39
        {413, {365, 349, 135, 214}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(petHomeWidths(c.width), c.expected) << c.width;
}

TEST(PetHomeRules, Busy)
{
    // The failed and interrupted jobs are copies taken before their flag is set, so each differs
    // from the running one in a single field. Their step still says working, which shows that the
    // flag on the job outweighs the state of its steps.
    Job running = homeRulesJob({{"move:hop", StepState::working}});
    Job failed = running;
    failed.failure = QStringLiteral("It broke.");
    Job interrupted = running;
    interrupted.interrupted = true;
    EXPECT_FALSE(petHomeBusy(false, std::nullopt));
    EXPECT_TRUE(petHomeBusy(true, std::nullopt));
    EXPECT_TRUE(petHomeBusy(false, running));
    EXPECT_FALSE(petHomeBusy(false, failed));
    EXPECT_FALSE(petHomeBusy(false, interrupted));
    // The first argument alone makes the pet busy, even beside a job that has failed and would not
    // count by itself.
    EXPECT_TRUE(petHomeBusy(true, failed));
}

TEST(PetHomeRules, TemperamentWords)
{
    struct Case {
        double value;
        const char* word;
        const char* summary;
    };
    // Every ordered comparison with NaN is false, so the outcome depends on which way round the
    // bounds are tested. It has to land on the lowest mood, as a value below the range does.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A bound belongs to the mood above it: 0.149 is still Sleepyhead and 0.15 is already Calm.
    // Values outside 0 to 1 take the nearest end, so -0.2 reads as 0 and 1.3 as 1.
    const Case cases[] = {
        {0, "Sleepyhead", "Sleeps most of the day, and now and then gets up for a few steps."},
        {0.149, "Sleepyhead", nullptr},
        {0.15, "Calm", "Easygoing: long naps, short strolls."},
        {0.4, "Easygoing", "Naps and potters about in equal measure."},
        {0.6, "Lively", "Often up and about, and likes a run."},
        {0.85, "Full of Beans", "Full of beans, always off along the Tarvel."},
        {1, "Full of Beans", nullptr},
        {-0.2, "Sleepyhead", "Sleeps most of the day, and now and then gets up for a few steps."},
        {1.3, "Full of Beans", "Full of beans, always off along the Tarvel."},
        {nan, "Sleepyhead", nullptr},
    };
    for (const Case& c : cases) {
        const auto mood = temperamentMood(c.value);
        EXPECT_EQ(temperamentWord(mood), QString::fromUtf8(c.word)) << c.value;
        // A null summary marks a row that checks only the word; the summary of that mood is
        // covered by another row.
        if (c.summary) {
            EXPECT_EQ(temperamentSummary(mood), QString::fromUtf8(c.summary)) << c.value;
        }
    }
}

TEST(PetHomeRules, MoveLists)
{
    const GenerationProfile profile = homeRulesProfile();
    // The known moves become a look and the job is optional, the two things besides the profile
    // that decide the lists. `stopped` defaults to false, so only the rows with a failed or
    // interrupted job spell it out.
    struct Case {
        const char* name;
        QStringList knownMoves;
        std::optional<Job> job;
        QStringList learned, inTraining, available;
        bool stopped = false;
    };
    // The failure text is set on the job as well as the failed state on its step, while the
    // interrupted job below keeps a step that is merely waiting. Both must report stopped.
    Job failing = homeRulesJob({{"move:spin", StepState::failed}});
    failing.failure = QStringLiteral("The cloud said no.");
    Job interrupted = homeRulesJob({{"move:roll", StepState::waiting}});
    interrupted.interrupted = true;
    // A pack is in training when a "move:" step names one of its moves; "pose:" steps don't count.
    // If the pack is already learned, the move must also be in `replacing`, and then the pack
    // stands in both lists. What is in neither is available. With "hop" known and no job, hops is
    // learned while spins and tricks are available.
    const Case cases[] = {
        {"no job", {"hop"}, std::nullopt, {"hops"}, {}, {"spins", "tricks"}},
        {"a learned pack remade is learned and in training", {"hop"},
         homeRulesJob({{"move:hop", StepState::working}}, {"hop"}), {"hops"}, {"hops"}, {"spins", "tricks"}},
        {"steps for a learned pack without replacing it: not in training", {"hop"},
         homeRulesJob({{"move:hop", StepState::working}}), {"hops"}, {}, {"spins", "tricks"}},
        {"only pose steps: nothing in training", {},
         homeRulesJob({{"pose:sit", StepState::working}}), {}, {}, {"hops", "spins", "tricks"}},
        {"one move of a pack is enough", {}, homeRulesJob({{"move:beg", StepState::waiting}}), {}, {"tricks"},
         {"hops", "spins"}},
        {"a failed job stops", {}, failing, {}, {"spins"}, {"hops", "tricks"}, true},
        {"an interrupted job stops", {}, interrupted, {}, {"tricks"}, {"hops", "spins"}, true},
    };
    for (const Case& c : cases) {
        const PetMoveLists lists = moveLists(profile, homeRulesLook(profile, c.knownMoves), c.job);
        EXPECT_EQ(ids(lists.learned), c.learned) << c.name;
        EXPECT_EQ(ids(lists.inTraining), c.inTraining) << c.name;
        EXPECT_EQ(ids(lists.available), c.available) << c.name;
        // Stopping doesn't empty the training list: in both stopped rows the pack stays there and
        // is not offered again as available.
        EXPECT_EQ(lists.stopped, c.stopped) << c.name;
    }
}

TEST(PetHomeRules, LearningHeaderAndProgress)
{
    const GenerationProfile profile = homeRulesProfile();
    // Two kinds of counting are set apart here: the header counts all steps of the job, poses
    // included, while a pack's progress counts only the steps of its own moves.
    Job job = homeRulesJob({{"pose:sit", StepState::done}, {"move:roll", StepState::done},
                            {"move:beg", StepState::working}, {"move:wave", StepState::waiting}});
    // Eight waiting poses bring the job from 4 steps to 12. They must change the header's total
    // but leave the progress of "tricks" alone.
    for (int i = 0; i < 8; ++i)
        job.steps.push_back({QStringLiteral("pose:p%1").arg(i), {}, StepState::waiting});
    // Index 2 is "move:beg". With it done, roll and beg are finished and wave is waiting, so
    // "tricks" stands at 2/3, while "hops" has no step in the job and stays at 0.
    job.steps[2].state = StepState::done; // 3 of 12 done
    EXPECT_EQ(learningSideText(job, false), QStringLiteral("3/12"));
    EXPECT_FALSE(learningRestartTitle(job, false));
    EXPECT_DOUBLE_EQ(packProgress(profile.packs[2], job), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(packProgress(profile.packs[0], job), 0.0);

    // Once the job has stopped, the count gives way to a restart title, so the side text must be
    // empty.
    job.interrupted = true;
    EXPECT_FALSE(learningSideText(job, true));
    EXPECT_EQ(learningRestartTitle(job, true), QStringLiteral("Continue"));
    // The job is still marked interrupted when the failure is added, so this shows that failure
    // decides the title when both are set.
    job.failure = QStringLiteral("No.");
    EXPECT_EQ(learningRestartTitle(job, true), QStringLiteral("Try Again"));

    // A pack without moves must give 0. Dividing its 0 finished moves by 0 would give NaN, which
    // never compares equal.
    GenerationProfile::PackSpec empty;
    EXPECT_DOUBLE_EQ(packProgress(empty, job), 0.0);
}

TEST(PetHomeRules, TeachMinutes)
{
    // Seconds go to the nearest minute with halves upward, and never below 1: 89 / 60 = 1.48 gives
    // 1, 90 gives 1.5 and so 2, 150 gives 2.5 and so 3. Rounding halves to even would turn 150
    // into 2. Both 0 and 29.9 would round to 0 and are lifted to 1.
    const std::pair<double, int> cases[] = {{89, 1}, {90, 2}, {0, 1}, {150, 3}, {10, 1}, {29.9, 1}, {3600, 60}};
    for (auto [seconds, minutes] : cases)
        EXPECT_EQ(teachMinutes(seconds), minutes) << seconds;
}

TEST(PetHomeRules, TeachBar)
{
    const GenerationProfile profile = homeRulesProfile();
    // The look knows no move, so none of the ticked packs is already learned.
    const Look look = homeRulesLook(profile, {});
    // The bar supplies this sentence itself; no row passes it in, so it must match the rule's text
    // word for word. The demo, mismatch, purchase and refusal texts go in through the inputs and
    // must come back unchanged.
    const QString busyNote = QStringLiteral("It can start these once it has finished what it is learning.");
    const QString demoNote = QStringLiteral("Demo mode: no model is called and nothing is charged.");
    const QString mismatch = QStringLiteral("This is a demo pet; turn on demo mode to teach it.");
    // `teachButton` false means that the one button leads elsewhere, to the account or the plan
    // choice. Only then is `buttonOffer` compared, so the other rows leave it at its default.
    struct Case {
        const char* name;
        TeachBarInputs in;
        QStringList choices;
        QString note;
        bool teachButton;
        QString title;
        bool enabled;
        TeachOffer::Kind buttonOffer = TeachOffer::Kind::included;
    };
    // A set has no order to rely on, and "unknown" is no pack of the profile. It must vanish from
    // the choices and from the count, which leaves 2 in the title.
    const QSet<QString> two{QStringLiteral("spins"), QStringLiteral("hops"), QStringLiteral("unknown")};
    const QString purchaseWait = QStringLiteral("Another purchase is still open. Pay for it or stop it first.");
    const QString refusal = QStringLiteral("No plan for this one; here is what would let it learn.");
    // Only one note is shown, so the rows fix which reason wins: the blocker before busy, busy
    // before a waiting purchase, and that before the offer's own note. A plan refusal beats the
    // blocker and replaces the account and plan buttons with a disabled Teach button, yet it gives
    // way when the offer is included and nothing blocks. An upgrade offer comes out as `noPlan` on
    // the button, since both lead to the same choice. Hops and spins together fill the bundle, so
    // the choice sent is "bundle:pair" although the title counts two packs.
    const Case cases[] = {
        {"two packs sent as one bundle, the title counts 2",
         {.chosen = two, .offer = {}, .offerNote = demoNote, .estimatedSeconds = 150}, {"bundle:pair"}, demoNote, true,
         QStringLiteral("Teach It (2) · About 3 min"), true},
        {"demo mismatch: its note, Teach disabled",
         {.chosen = {"tricks"}, .blocker = mismatch, .offer = {}, .offerNote = demoNote, .estimatedSeconds = 89},
         {"tricks"}, mismatch, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"busy", {.chosen = {"tricks"}, .busy = true, .offer = {}, .offerNote = demoNote, .estimatedSeconds = 90},
         {"tricks"}, busyNote, true, QStringLiteral("Teach It (1) · About 2 min"), false},
        {"blocker beats busy", {.chosen = {"tricks"}, .blocker = mismatch, .busy = true, .offer = {}},
         {"tricks"}, mismatch, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"adopted: Teach disabled, the offer's note",
         {.chosen = {"hops"}, .offer = {TeachOffer::Kind::adopted}, .offerNote = QStringLiteral("An adopted pet already knows every move.")},
         {"hops"}, QStringLiteral("An adopted pet already knows every move."), true,
         QStringLiteral("Teach It (1) · About 1 min"), false},
        {"learned once", {.chosen = {"hops"}, .offer = {TeachOffer::Kind::learnedOnce}, .offerNote = QStringLiteral("n")},
         {"hops"}, QStringLiteral("n"), true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"blocked: Open Account", {.chosen = {"hops"}, .offer = TeachOffer::blocked(QStringLiteral("Sign in.")), .offerNote = QStringLiteral("Sign in.")},
         {"hops"}, QStringLiteral("Sign in."), false, QStringLiteral("Open Account"), true, TeachOffer::Kind::blocked},
        {"no plan", {.chosen = {"hops"}, .offer = {TeachOffer::Kind::noPlan}, .offerNote = QStringLiteral("Choose a plan for it first.")},
         {"hops"}, QStringLiteral("Choose a plan for it first."), false, QStringLiteral("Choose a Plan"), true,
         TeachOffer::Kind::noPlan},
        {"upgrade leads to the plan choice", {.chosen = {"tricks"}, .offer = TeachOffer::upgrade(QStringLiteral("max")), .offerNote = QStringLiteral("u")},
         {"tricks"}, QStringLiteral("u"), false, QStringLiteral("Choose a Plan"), true, TeachOffer::Kind::noPlan},
        // Teaching spends: while another purchase is under way it waits, and says why.
        {"another purchase under way", {.chosen = {"hops"}, .offer = {}, .offerNote = QStringLiteral("n"), .purchaseWait = purchaseWait},
         {"hops"}, purchaseWait, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"busy says so first", {.chosen = {"hops"}, .busy = true, .offer = {}, .purchaseWait = purchaseWait},
         {"hops"}, busyNote, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        // A pet no plan helps: no button leads to a plan or the account; the refusal says what would
        // let it learn.
        {"no plan sold: no Choose a Plan",
         {.chosen = {"hops"}, .blocker = mismatch, .offer = {TeachOffer::Kind::noPlan}, .offerNote = QStringLiteral("Choose a plan for it first."), .planRefusal = refusal},
         {"hops"}, refusal, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"no plan sold, signed out: no Open Account",
         {.chosen = {"hops"}, .offer = TeachOffer::blocked(QStringLiteral("Sign in.")), .offerNote = QStringLiteral("Sign in."), .planRefusal = refusal},
         {"hops"}, refusal, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"no plan sold, a pack outside its plan: no upgrade",
         {.chosen = {"tricks"}, .blocker = mismatch, .offer = TeachOffer::upgrade(QStringLiteral("max")), .offerNote = QStringLiteral("u"), .planRefusal = refusal},
         {"tricks"}, refusal, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"no plan sold, its bought plan covers it but it cannot learn now",
         {.chosen = {"hops"}, .blocker = mismatch, .offer = {}, .offerNote = QStringLiteral("Included in its Max plan."), .planRefusal = refusal},
         {"hops"}, refusal, true, QStringLiteral("Teach It (1) · About 1 min"), false},
        {"no plan sold, yet covered and unblocked (a demo pet in demo mode) teaches",
         {.chosen = {"hops"}, .offer = {}, .offerNote = demoNote, .planRefusal = refusal},
         {"hops"}, demoNote, true, QStringLiteral("Teach It (1) · About 1 min"), true},
    };
    for (const Case& c : cases) {
        const TeachBar bar = teachBar(profile, look, c.in);
        EXPECT_EQ(bar.choices, c.choices) << c.name;
        EXPECT_EQ(bar.note, c.note) << c.name;
        EXPECT_EQ(bar.teachButton, c.teachButton) << c.name;
        EXPECT_EQ(bar.buttonTitle, c.title) << c.name;
        EXPECT_EQ(bar.buttonEnabled, c.enabled) << c.name;
        // With a Teach button there is no other destination to check, so the offer behind the
        // button is left out of the comparison.
        if (!c.teachButton) {
            EXPECT_EQ(bar.buttonOffer.kind, c.buttonOffer) << c.name;
        }
    }
    // Ticked packs follow the profile's order, whatever the order of ticking.
    EXPECT_EQ(teachBar(profile, look, {.chosen = two}).chosenPacks, (QStringList{"hops", "spins"}));
}

TEST(PetHomeRules, RedrawMessage)
{
    const QString first = QStringLiteral("It is drawn again from its photo and keeps its name, its card, its number and its story.");
    // The 3 in this line is `learnedCount` and the 3 in the daily line is `looksPerDay`; a row
    // that changes either number needs its own text.
    const QString free3 = QStringLiteral("Every move it knows (3) is learned again for the new look, free this once.");
    const QString notFree = QStringLiteral("It has been drawn again before, so its moves can't be learned again for a new look.");
    const QString perDay = QStringLiteral("Drawing a look is free, up to 3 a day.");
    struct Case {
        const char* name;
        RedrawFacts facts;
        QStringList lines;
    };
    // The lines are independent. The one about moves needs at least one learned pack, and says
    // free when a relearn is left or demo mode is on; when the number of relearns isn't given, it
    // counts as none. The daily line needs `looksPerDay` and is dropped in demo mode even though 3
    // is given there. Without a profile nothing is said at all.
    const Case cases[] = {
        {"three packs, one relearn, a catalog", {.learnedCount = 3, .relearnsLeft = 1, .looksPerDay = 3}, {first, free3, perDay}},
        {"no relearn left", {.learnedCount = 3, .relearnsLeft = 0, .looksPerDay = 3}, {first, notFree, perDay}},
        {"no rights known", {.learnedCount = 3}, {first, notFree}},
        {"knows nothing", {.learnedCount = 0, .relearnsLeft = 1, .looksPerDay = 3}, {first, perDay}},
        {"demo mode: free, no daily line", {.learnedCount = 3, .demoMode = true, .looksPerDay = 3}, {first, free3}},
        {"no profile", {.hasProfile = false, .learnedCount = 3}, {}},
    };
    for (const Case& c : cases) {
        // The whole text is compared, so the order of the lines and the single line break between
        // them count too. An empty list joins to an empty string, which is what the row without a
        // profile expects.
        const QString message = redrawMessage(c.facts);
        EXPECT_EQ(message, c.lines.join(QLatin1Char('\n'))) << c.name;
    }
}

TEST(PetHomeRules, RemakeMessageAndButton)
{
    const QString busy = QStringLiteral("It can start these once it has finished what it is learning.");
    // This sentence appears only when the remake can go ahead, followed by the offer's note on a
    // line of its own. Any reason against it replaces both.
    const QString lead = QStringLiteral("It learns this move again from scratch, and the new one replaces what it does now.");
    struct Case {
        const char* name;
        RemakeFacts facts;
        QString message;
        bool offered;
    };
    // Several rows set more than one fact to show which wins: the demo reason over busy, and the
    // older style, busy and a waiting purchase each over the offer's note. The older style counts
    // only when there is a profile. Without one the message is empty and the remake is still
    // offered, so an empty message must not be read as a refusal.
    const Case cases[] = {
        {"demo reason alone", {.demoMismatch = QStringLiteral("Demo."), .busy = true, .offerNote = QStringLiteral("n")},
         QStringLiteral("Demo."), false},
        {"older style", {.olderStyle = QStringLiteral("Older."), .offerNote = QStringLiteral("n")}, QStringLiteral("Older."), false},
        {"older style without a profile is not asked", {.olderStyle = QStringLiteral("Older."), .hasProfile = false}, {}, true},
        {"busy", {.busy = true, .offerNote = QStringLiteral("n")}, busy, false},
        {"no profile", {.hasProfile = false}, {}, true},
        {"free remake", {.offerNote = QStringLiteral("This uses its plan's one free remake.")},
         lead + u'\n' + QStringLiteral("This uses its plan's one free remake."), true},
        {"another purchase under way", {.offerNote = QStringLiteral("n"), .purchaseWait = QStringLiteral("Another purchase is starting.")},
         QStringLiteral("Another purchase is starting."), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remakeMessage(c.facts), c.message) << c.name;
        EXPECT_EQ(remakeOffered(c.facts), c.offered) << c.name;
    }
}

TEST(PetHomeRules, LookWithoutPackDropsOnlyItsClips)
{
    const GenerationProfile profile = homeRulesProfile();
    // The look knows roll and beg but not wave, so taking "tricks" out also covers a pack that is
    // only partly learned. Hop belongs to another pack and has to stay.
    const Look look = homeRulesLook(profile, {"hop", "roll", "beg"});
    const Look rest = lookWithoutPack(look, profile.packs[2], profile);
    QStringList names;
    for (const auto& [name, clip] : rest.clips)
        names << name;
    // The expected names come from the profile, because a clip's name need not be the name of its
    // move. The lists are compared in order, so the look must yield its clips in the order in
    // which the move lists them.
    QStringList hopClips;
    for (const auto& clip : profile.move(QStringLiteral("hop"))->clips())
        hopClips << clip.name;
    EXPECT_EQ(names, hopClips);
}

TEST(PetHomeRules, MenuEnabling)
{
    struct Case {
        const char* name;
        PetMenuFacts facts;
        PetMenu menu;
    };
    // The starting point has everything allowed, and the flags not named keep their defaults. Each
    // later row changes as little as it can, so a difference from `on` comes from the fact in the
    // row's name.
    const PetMenuFacts all{.hasPhotos = true, .placed = true, .canExport = true, .canPublish = true, .canRehome = true};
    // The values go by position, so a new member in the middle of PetMenu would shift every row.
    // Only the row for another account gives a ninth value; here and in the other rows that member
    // takes its default.
    const PetMenu on{true, true, true, true, true, true, true, true};
    // The facts are taken by value, so `all` stays as it is for the next row. The lambda passed in
    // must take its argument by reference, or its change would be lost.
    auto with = [](PetMenuFacts f, auto change) { change(f); return f; };
    // Reading by position, busy leaves only the second and eighth entries on. Exporting turns off
    // the third to fifth, and a visitor loses the sixth and seventh where an adopted pet loses
    // only the seventh. The eighth is off in a single row, the one for another account.
    const Case cases[] = {
        {"everything there", all, on},
        {"busy", with(all, [](auto& f) { f.busy = true; }), {false, true, false, false, false, false, false, true}},
        {"no photos", with(all, [](auto& f) { f.hasPhotos = false; }), {false, true, true, false, true, true, true, true}},
        {"demo mismatch", with(all, [](auto& f) { f.demoMismatch = true; }), {false, true, true, true, true, true, true, true}},
        {"not placed", with(all, [](auto& f) { f.placed = false; }), {true, false, true, true, true, true, true, true}},
        {"exporting", with(all, [](auto& f) { f.exporting = true; }), {true, true, false, false, false, true, true, true}},
        {"visitor", with(all, [](auto& f) { f.visitor = true; }), {true, true, true, true, true, false, false, true}},
        {"adopted", with(all, [](auto& f) { f.adopted = true; }), {true, true, true, true, true, true, false, true}},
        // Only this computer's piece: nothing that changes it in its own account's cloud, and it is
        // not this account's to draw again, to delete or to give a new ID card, nor to see its
        // photos in a reveal.
        {"another account's", with(all, [](auto& f) { f.otherAccount = true; }),
         {false, true, true, false, true, false, false, false, false}},
        {"no sheets or exporter", with(all, [](auto& f) { f.canExport = f.canPublish = f.canRehome = false; }),
         {true, true, false, false, false, false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(petMenu(c.facts), c.menu) << c.name;
}

TEST(PetHomeRules, SizeChecked)
{
    // The match allows a small difference, so a size that is not exactly the listed one still gets
    // its tick: 0.004 off is accepted and 0.02 off is not. A size of 1.02 matches neither 1.0 nor
    // 1.35, so the nearest entry is not ticked in its place.
    EXPECT_TRUE(sizeChecked(1.004, 1.0));
    EXPECT_FALSE(sizeChecked(1.02, 1.0));
    EXPECT_FALSE(sizeChecked(1.02, 1.35));
    EXPECT_TRUE(sizeChecked(1.35, 1.35));
}
