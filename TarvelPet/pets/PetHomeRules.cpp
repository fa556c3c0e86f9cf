/*
 * Works out the widths, sentences, lists and enabled states of a pet's page from its arguments
 * alone; no state is kept between calls, so the functions can be called in any order. Whatever
 * concerns a training job hangs on one step id, "move:" plus the move's name, which sorts packs
 * into sections and measures their progress. The teach bar and the remake confirmation go through
 * their refusals in a fixed order and show the first that applies. remakeMessage and remakeOffered
 * test the same refusals, so a change to one needs the same change in the other.
 */
#include "PetHomeRules.h"

#include <TrainingPlan.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace {
// The English text is both the lookup key and the fallback, so rewording a sentence here detaches
// its existing translations.
QString homeText(const char* text)
{
    return QCoreApplication::translate("PetHome", text);
}

// A step belongs to a move when its id is exactly "move:" plus the name. Without onlyDone a step
// counts in whatever state it is; with it, the step must be done.
bool jobMakesMove(const PetForge::Job& job, const QString& move, bool onlyDone)
{
    const QString id = QStringLiteral("move:") + move;
    return std::any_of(job.steps.begin(), job.steps.end(), [&](const PetForge::Job::Step& step) {
        return step.id == id && (!onlyDone || step.state == PetForge::Job::State::done);
    });
}
} // namespace

PetHomeWidths petHomeWidths(double width)
{
    PetHomeWidths w;
    // At width 800 the cap applies: content 720, inner 704, side 272 (704 × 270 / 698 is about
    // 272.3), card 432. At 600 the 48 points of margin decide: content 552, inner 536, side 207,
    // card 329.
    w.content = std::min(width - 48, 720.0);
    w.inner = w.content - 16;
    w.side = std::round(w.inner * 270.0 / 698.0); // std::round takes halves away from zero
    // The card takes what is left instead of a rounded share of its own, so side and card add up
    // to the inner width.
    w.card = w.inner - w.side;
    return w;
}

bool petHomeBusy(bool redrawing, const std::optional<PetForge::Job>& job)
{
    if (redrawing)
        return true;
    // The job's steps are not looked at: a job whose steps are all done still counts as busy for
    // as long as it is handed in.
    return job && !job->failure && !job->interrupted;
}

Temperament::Mood temperamentMood(double value)
{
    // Not a number is swapped for 0 first, because every ordered comparison with it is false and
    // no range could place it.
    return Temperament(std::isnan(value) ? 0.0 : value).mood();
}

QString temperamentWord(Temperament::Mood mood)
{
    switch (mood) {
    case Temperament::Mood::sleepy: return homeText("Sleepyhead");
    case Temperament::Mood::calm: return homeText("Calm");
    case Temperament::Mood::balanced: return homeText("Easygoing");
    case Temperament::Mood::lively: return homeText("Lively");
    case Temperament::Mood::bouncy: return homeText("Full of Beans");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new mood lacks its word.
    return {};
}

QString temperamentSummary(Temperament::Mood mood)
{
    switch (mood) {
    case Temperament::Mood::sleepy: return homeText("Sleeps most of the day, and now and then gets up for a few steps.");
    case Temperament::Mood::calm: return homeText("Easygoing: long naps, short strolls.");
    case Temperament::Mood::balanced: return homeText("Naps and potters about in equal measure.");
    case Temperament::Mood::lively: return homeText("Often up and about, and likes a run.");
    case Temperament::Mood::bouncy: return homeText("Full of beans, always off along the Tarvel.");
    }
    return {};
}

// The sections are not exclusive: a learned pack that is being made again stands in both learned
// and inTraining. With learned pack A, pack B in the job and pack C untouched, the lists are A, B
// and C; if the job also replaces and makes a move of A, inTraining becomes A, B.
PetMoveLists moveLists(const GenerationProfile& profile, const Look& look, const std::optional<PetForge::Job>& job)
{
    PetMoveLists lists;
    const QStringList learnedIds = TrainingPlan::learned(profile, look);
    for (const GenerationProfile::PackSpec& pack : profile.packs) {
        const bool learned = learnedIds.contains(pack.id);
        if (learned)
            lists.learned.push_back(pack);
        if (!job)
            continue;
        // A learned pack counts as in training only if the job replaces one of its moves; a mere
        // step for a move it already knows is not enough.
        if (learned) {
            const bool remade = std::any_of(pack.moves.begin(), pack.moves.end(),
                                            [&](const QString& m) { return job->replacing.contains(m); });
            if (!remade)
                continue;
        }
        // One step for one of the pack's moves suffices, and done steps count too, so the pack
        // keeps its place while its moves finish one by one.
        if (std::any_of(pack.moves.begin(), pack.moves.end(),
                        [&](const QString& m) { return jobMakesMove(*job, m, false); }))
            lists.inTraining.push_back(pack);
    }
    // Available is what the first pass left over, so this pass needs inTraining complete.
    for (const GenerationProfile::PackSpec& pack : profile.packs) {
        if (learnedIds.contains(pack.id))
            continue;
        if (std::find(lists.inTraining.begin(), lists.inTraining.end(), pack) != lists.inTraining.end())
            continue;
        lists.available.push_back(pack);
    }
    // A stopped job keeps its packs in inTraining; this flag is what tells it apart from a running
    // one.
    lists.stopped = job && (job->failure || job->interrupted);
    return lists;
}

double packProgress(const GenerationProfile::PackSpec& pack, const PetForge::Job& job)
{
    // Without this check an empty pack would divide 0 by 0.
    if (pack.moves.empty())
        return 0;
    const auto done = std::count_if(pack.moves.begin(), pack.moves.end(),
                                    [&](const QString& m) { return jobMakesMove(job, m, true); });
    // Both counts become double before dividing: 2 of 3 moves done gives about 0.67, where whole
    // numbers would give 0.
    return double(done) / double(pack.moves.size());
}

std::optional<QString> learningSideText(const PetForge::Job& job, bool stopped)
{
    if (stopped)
        return std::nullopt;
    // The total is every step of the job, whatever its id, so this count can move while
    // packProgress stands still.
    return QStringLiteral("%1/%2").arg(job.doneCount()).arg(job.steps.size());
}

std::optional<QString> learningRestartTitle(const PetForge::Job& job, bool stopped)
{
    if (!stopped)
        return std::nullopt;
    // A training that may already be under way is not continued: a new one is, paid again.
    if (job.mayBeOpen)
        return homeText("Start a New Training");
    return job.failure ? homeText("Try Again") : homeText("Continue");
}

int teachMinutes(double seconds)
{
    // 90 seconds are 1.5 minutes and show as 2; 20 seconds round to 0 and are lifted to 1. An
    // infinite or undefined estimate also shows 1, as converting it to int would be undefined.
    const double minutes = std::round(seconds / 60.0);
    return std::max(1, std::isfinite(minutes) ? int(minutes) : 1);
}

// Note and button are decided separately from the same inputs, so that the note can give the
// reason for a disabled button. Keep the two chains in step when adding a condition.
TeachBar teachBar(const GenerationProfile& profile, const Look& look, const TeachBarInputs& in)
{
    TeachBar bar;
    // Going through the profile instead of the set gives a stable order, as a QSet has none, and
    // drops ticked ids the profile doesn't have.
    for (const GenerationProfile::PackSpec& pack : profile.packs)
        if (in.chosen.contains(pack.id))
            bar.chosenPacks << pack.id;
    bar.choices = profile.choices(bar.chosenPacks, TrainingPlan::learned(profile, look));
    bar.minutes = teachMinutes(in.estimatedSeconds);
    // A pet no plan helps: nothing here leads to a plan, and the note says what would let it learn
    // (it learns all the same where the offer covers it and nothing blocks it).
    const bool planless = in.planRefusal && (in.offer.kind != TeachOffer::Kind::included || in.blocker);
    // The first match wins. The purchase wait is mentioned only for an included offer, the one
    // kind whose button it holds back.
    if (planless)
        bar.note = *in.planRefusal;
    else if (in.blocker)
        bar.note = *in.blocker;
    else if (in.busy)
        bar.note = homeText("It can start these once it has finished what it is learning.");
    else if (in.purchaseWait && in.offer.kind == TeachOffer::Kind::included)
        bar.note = *in.purchaseWait;
    else
        bar.note = in.offerNote;

    // The number in brackets counts ticked packs, not the choices sent. With 2 packs and 300
    // seconds the title reads "Teach It (2) · About 5 min".
    const QString teachTitle = homeText("Teach It (%1) · About %2 min").arg(bar.chosenPacks.size()).arg(bar.minutes);
    // Returning before the switch keeps teachButton at its default, true, so no offer button can
    // take its place.
    if (planless) {
        bar.buttonTitle = teachTitle;
        bar.buttonEnabled = false;
        return bar;
    }
    switch (in.offer.kind) {
    // This button performs the offer and starts no training, so it stays enabled even while the
    // pet is busy.
    case TeachOffer::Kind::blocked:
        bar.teachButton = false;
        bar.buttonOffer = in.offer;
        bar.buttonTitle = teachOfferButtonTitle(in.offer).value_or(QString());
        bar.buttonEnabled = true;
        break;
    // An upgrade is turned into a plain noPlan offer without the details of the original, and the
    // title is made from that new offer so that text and action agree.
    case TeachOffer::Kind::upgrade:
    case TeachOffer::Kind::noPlan:
        bar.teachButton = false;
        bar.buttonOffer = TeachOffer{TeachOffer::Kind::noPlan, {}, {}};
        bar.buttonTitle = teachOfferButtonTitle(bar.buttonOffer).value_or(QString());
        bar.buttonEnabled = true;
        break;
    case TeachOffer::Kind::learnedOnce:
    case TeachOffer::Kind::adopted:
        bar.buttonTitle = teachTitle;
        bar.buttonEnabled = false;
        break;
    case TeachOffer::Kind::included:
        bar.buttonTitle = teachTitle;
        // Teaching spends the plan: it waits while another purchase is under way.
        bar.buttonEnabled = !in.blocker && !in.busy && !in.purchaseWait;
        break;
    }
    return bar;
}

QString redrawMessage(const RedrawFacts& facts)
{
    if (!facts.hasProfile)
        return {};
    // Further sentences are added only where they apply, each on its own line; a pet that knows no
    // moves gets none about learning them again.
    QStringList lines{homeText("It is drawn again from its photo and keeps its name, its card, its number and its story.")};
    if (facts.learnedCount > 0) {
        if (facts.demoMode || (facts.relearnsLeft && *facts.relearnsLeft >= 1))
            lines << homeText("Every move it knows (%1) is learned again for the new look, free this once.")
                         .arg(facts.learnedCount);
        else
            lines << homeText("It has been drawn again before, so its moves can't be learned again for a new look.");
    }
    if (!facts.demoMode && facts.looksPerDay)
        lines << homeText("Drawing a look is free, up to %1 a day.").arg(*facts.looksPerDay);
    return lines.join(QLatin1Char('\n'));
}

// The refusals come first, so the cost note is shown only when none of them applies.
QString remakeMessage(const RemakeFacts& facts)
{
    if (facts.learnRefusal)
        return *facts.learnRefusal;
    if (facts.demoMismatch)
        return *facts.demoMismatch;
    if (facts.hasProfile && facts.olderStyle)
        return *facts.olderStyle;
    if (facts.busy)
        return homeText("It can start these once it has finished what it is learning.");
    if (facts.purchaseWait)
        return *facts.purchaseWait;
    if (!facts.hasProfile)
        return {};
    return homeText("It learns this move again from scratch, and the new one replaces what it does now.")
           + QLatin1Char('\n') + facts.offerNote;
}

// True exactly when remakeMessage gets past all its refusals.
bool remakeOffered(const RemakeFacts& facts)
{
    return !facts.learnRefusal && !facts.demoMismatch && !(facts.hasProfile && facts.olderStyle) && !facts.busy
           && !facts.purchaseWait;
}

// Works on a copy, so the caller's look stays as it is. Only clips go; poses and the still remain.
Look lookWithoutPack(const Look& look, const GenerationProfile::PackSpec& pack, const GenerationProfile& profile)
{
    Look out = look;
    for (const QString& name : pack.moves) {
        const std::optional<GenerationProfile::MoveSpec> move = profile.move(name);
        // A name the profile doesn't know is passed over, and the look keeps its clips.
        if (!move)
            continue;
        // One move can yield several clips, so they are erased by clip name and not by the move's
        // name. Erasing a clip the look lacks does nothing.
        for (const auto& clip : move->clips())
            out.clips.erase(clip.name);
    }
    return out;
}

PetMenu petMenu(const PetMenuFacts& f)
{
    PetMenu menu;
    // A new look takes its old look and moves away: another account's pet keeps them.
    menu.redraw = !f.busy && f.hasPhotos && !f.demoMismatch && !f.otherAccount;
    menu.size = f.placed;
    // Set before the reveal and life exports, which both build on it.
    menu.exportVideo = f.canExport && !f.exporting && !f.busy;
    // The reveal shows the photos it was made from: only to the person whose pet it is.
    menu.exportReveal = menu.exportVideo && f.hasPhotos && !f.otherAccount;
    menu.exportLife = menu.exportVideo;
    // Another account's pet is only this computer's piece here: nothing of it changes in the cloud.
    menu.publicPage = f.canPublish && !f.busy && !f.visitor && !f.otherAccount;
    // Stricter than the public page: an adopted pet can have a page but can't be rehomed from
    // here.
    menu.rehome = f.canRehome && !f.busy && !f.adopted && !f.visitor && !f.otherAccount;
    // Neither removing nor editing depends on busy, so both stay on during a training.
    menu.remove = !f.otherAccount;
    menu.edit = !f.otherAccount;
    return menu;
}

bool sizeChecked(double current, double factor)
{
    // The tolerance absorbs rounding in a computed size: 1.005 checks the choice 1.0, while 1.02
    // does not.
    return std::abs(current - factor) < 0.01;
}
