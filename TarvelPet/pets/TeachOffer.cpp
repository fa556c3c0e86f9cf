/*
 * Decides what teaching a set of packs would take for one pet, and turns that decision into the
 * note, the button's title and the button's action. teachFacts gathers the app's state into a
 * plain value; teachOffer reads only its arguments and runs its checks in a fixed order, the first
 * that applies giving the answer. The notes work the offer out again from the same arguments,
 * while title and action take a finished offer, so they agree only when given the same facts.
 * Nothing is opened before performTeachOffer.
 */
#include "pets/TeachOffer.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "cloud/AuthGate.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"
#include "world/LedgeMaterial.h"

#include "TrainingPlan.h"

#include <algorithm>
#include <set>

using TarvelKit::GenerationProfile;

namespace {

// The photo generation setting: pets are made and taught by the demo generator.
const QString demoModeKey = QStringLiteral("demoMode");

QString tr(const char* text)
{
    return QCoreApplication::translate("TeachOffer", text);
}

// Ranks the plans so that two can be compared; an empty or unknown name gets 0, below the three
// known ones.
int planRank(const QString& plan)
{
    if (plan == u"lite")
        return 1;
    if (plan == u"standard")
        return 2;
    if (plan == u"max")
        return 3;
    return 0;
}

bool bundleLists(const GenerationProfile& profile, const QString& bundle, const QString& pack)
{
    const auto found = profile.bundle(bundle);
    return found && std::find(found->packs.begin(), found->packs.end(), pack) != found->packs.end();
}

} // namespace

TeachOffer teachOffer(const QStringList& packs, const TeachFacts& facts, const GenerationProfile& profile, bool remake,
                      const TarvelKit::Look& look)
{
    // Must stand before the demo check, which would otherwise answer included for a pet that needs
    // a sign-in.
    if (facts.signIn)
        return TeachOffer::blocked(*facts.signIn);
    if (facts.demoMode)
        return {};
    if (facts.blocker)
        return TeachOffer::blocked(*facts.blocker);
    // Everything below may read the rights and the tier without testing them again.
    if (!facts.rights || !facts.rights->tier)
        return {TeachOffer::Kind::noPlan};
    const CloudRights& rights = *facts.rights;
    if (rights.adopted.value_or(false))
        return {TeachOffer::Kind::adopted};

    // A set, so a pack named both directly and through a bundle counts once. A bundle the profile
    // does not list adds nothing.
    std::set<QString> expanded;
    const QString bundlePrefix = QStringLiteral("bundle:");
    for (const QString& reference : packs) {
        if (reference.startsWith(bundlePrefix)) {
            if (const auto bundle = profile.bundle(reference.mid(bundlePrefix.size())))
                expanded.insert(bundle->packs.begin(), bundle->packs.end());
        } else {
            expanded.insert(reference);
        }
    }
    std::set<QString> outside;
    for (const QString& pack : expanded)
        if (!rights.packs.contains(pack))
            outside.insert(pack);
    if (!outside.empty()) {
        const QString& first = *outside.begin(); // the set is sorted
        // Only the first outside pack in sorted order picks the plan. Standard is tried before
        // max, so a pack in both bundles asks for standard; one in neither asks for max.
        QString needed = QStringLiteral("max");
        if (bundleLists(profile, QStringLiteral("standard"), first))
            needed = QStringLiteral("standard");
        else if (bundleLists(profile, QStringLiteral("max"), first))
            needed = QStringLiteral("max");
        // A plan the pet has already outgrown or reached is replaced by max: on standard, a
        // missing pack of the standard bundle gives 2 > 2, which is false, so the offer says max.
        return TeachOffer::upgrade(planRank(needed) > planRank(*rights.tier) ? needed : QStringLiteral("max"));
    }

    const QStringList choices(expanded.begin(), expanded.end());
    const auto plan = TarvelKit::TrainingPlan::make(choices, profile, look);
    qsizetype madeBefore = 0;
    for (const QString& move : plan.moves) {
        const auto count = rights.made.find(move);
        if (count != rights.made.end() && count->second > 0)
            ++madeBefore;
    }
    // One move made before is enough to turn the whole set down: of three planned moves with one
    // already made, the answer is learnedOnce. Only a remake with exactly one such move and a redo
    // left passes.
    if (madeBefore == 0)
        return {};
    if (remake && madeBefore == 1 && rights.redoLeft > 0)
        return {};
    return {TeachOffer::Kind::learnedOnce};
}

QString teachPlanTitle(const QString& plan, const GenerationProfile& profile, const QStringList& languages)
{
    // Plan names double as bundle ids here. Without such a bundle, "lite" becomes "Lite".
    if (const auto bundle = profile.bundle(plan))
        return bundle->title.resolved(languages);
    return plan.isEmpty() ? plan : plan.left(1).toUpper() + plan.mid(1);
}

QString teachOfferNote(const QStringList& packs, const TeachFacts& facts, const GenerationProfile& profile, bool remake,
                       const TarvelKit::Look& look)
{
    // Keeps teachOffer's order: with a sign-in pending the demo sentence is skipped and the
    // blocked reason is shown instead.
    if (facts.demoMode && !facts.signIn)
        return tr("Demo mode: no model is called and nothing is charged.");
    const TeachOffer offer = teachOffer(packs, facts, profile, remake, look);
    switch (offer.kind) {
    case TeachOffer::Kind::blocked:
        return offer.reason;
    case TeachOffer::Kind::upgrade: {
        // A pet already on that plan (or a bigger one) has nothing to upgrade to: the note names
        // the plan it has, as the plan box above it does.
        const QString tier = facts.rights && facts.rights->tier ? *facts.rights->tier : QString();
        if (planRank(offer.plan) <= planRank(tier))
            return tr("That isn't part of its %1 plan.").arg(teachPlanTitle(tier, profile, facts.languages));
        return tr("That comes with %1. Upgrade its plan to teach it.")
            .arg(teachPlanTitle(offer.plan, profile, facts.languages));
    }
    case TeachOffer::Kind::adopted:
        return tr("An adopted pet already knows every move.");
    case TeachOffer::Kind::learnedOnce:
        return tr("It has learned this once already. Each plan comes with one free remake.");
    case TeachOffer::Kind::noPlan:
        return tr("Choose a plan for it first.");
    case TeachOffer::Kind::included:
        break;
    }
    if (remake)
        return tr("This uses its plan's one free remake.");
    const QString tier = facts.rights && facts.rights->tier ? *facts.rights->tier : QString();
    return tr("Included in its %1 plan.").arg(teachPlanTitle(tier, profile, facts.languages));
}

QString newTrainingNote(const QStringList& packs, const TeachFacts& facts, const GenerationProfile& profile,
                        const TarvelKit::Look& look)
{
    const TeachOffer offer = teachOffer(packs, facts, profile, false, look);
    // Counting moves makes sense only for a covered training outside demo mode; the rest gets the
    // ordinary note.
    if ((facts.demoMode && !facts.signIn) || offer.kind != TeachOffer::Kind::included)
        return teachOfferNote(packs, facts, profile, false, look);
    const QString tier = facts.rights && facts.rights->tier ? *facts.rights->tier : QString();
    const QString plan = teachPlanTitle(tier, profile, facts.languages);
    // The packs as the decision reads them: a bundle stands for its packs.
    std::set<QString> expanded;
    const QString bundlePrefix = QStringLiteral("bundle:");
    for (const QString& reference : packs) {
        if (!reference.startsWith(bundlePrefix))
            expanded.insert(reference);
        else if (const auto bundle = profile.bundle(reference.mid(bundlePrefix.size())))
            expanded.insert(bundle->packs.begin(), bundle->packs.end());
    }
    // Expanded the same way as in teachOffer, so the number told is that of the moves the decision
    // was made for.
    const QStringList choices(expanded.begin(), expanded.end());
    const qsizetype moves = qsizetype(TarvelKit::TrainingPlan::make(choices, profile, look).moves.size());
    if (moves == 0)
        return tr("A new training uses its %1 plan.").arg(plan);
    if (moves == 1)
        return tr("A new training uses its %1 plan for one move.").arg(plan);
    return tr("A new training uses its %1 plan for %2 moves.").arg(plan).arg(moves);
}

std::optional<QString> teachOfferButtonTitle(const TeachOffer& offer)
{
    switch (offer.kind) {
    case TeachOffer::Kind::blocked:
        return tr("Open Account");
    case TeachOffer::Kind::noPlan:
    case TeachOffer::Kind::learnedOnce:
    case TeachOffer::Kind::adopted:
        return tr("Choose a Plan");
    case TeachOffer::Kind::included:
    case TeachOffer::Kind::upgrade:
        break;
    }
    return std::nullopt;
}

// The kinds are grouped as in teachOfferButtonTitle: those with a title have an action, those
// without do nothing. A new kind has to be placed in both switches.
TeachAction teachOfferAction(const TeachOffer& offer, CloudAccount::State state)
{
    switch (offer.kind) {
    case TeachOffer::Kind::blocked:
        return state == CloudAccount::State::active ? TeachAction::openAccountPage : TeachAction::signIn;
    case TeachOffer::Kind::noPlan:
    case TeachOffer::Kind::learnedOnce:
    case TeachOffer::Kind::adopted:
        return TeachAction::teachScreen;
    case TeachOffer::Kind::included:
    case TeachOffer::Kind::upgrade:
        break;
    }
    return TeachAction::nothing;
}

TeachOfferEnvironment& TeachOfferEnvironment::app()
{
    return Composed<TeachOfferEnvironment>::instance();
}

void performTeachOffer(const TarvelKit::ObjectID& pet, const TeachOffer& offer, const TeachOfferEnvironment& environment)
{
    // Read at the click, because a blocked offer leads to the Account page for an active account
    // and to the sign-in otherwise.
    const CloudAccount::State state = environment.accountState();
    switch (teachOfferAction(offer, state)) {
    case TeachAction::nothing:
        return;
    case TeachAction::openAccountPage:
        if (environment.openAccountPage)
            environment.openAccountPage();
        else
            openMainWindow(MainWindowPage::account);
        return;
    case TeachAction::signIn:
        if (environment.requireSignIn)
            environment.requireSignIn(AuthPrompts::train());
        return;
    case TeachAction::teachScreen:
        if (environment.openTeachScreen)
            environment.openTeachScreen(pet);
        return;
    }
}

TeachFacts teachFacts(const TarvelKit::ObjectPackage& package)
{
    TeachFacts facts;
    facts.demoMode = Settings::shared().value(demoModeKey, false).toBool();
    facts.blocker = CloudAccount::shared().blocker();
    facts.rights = CloudAccount::shared().rights(package);
    facts.languages = appLanguages();
    facts.signIn = CloudAccount::shared().signInRefusal(package);
    return facts;
}
