#pragma once

// What teaching a set of packs would take for one pet: the decision (covered, blocked by the
// account, no plan yet, an upgrade, already made once, adopted), the note under the teach button,
// the button's title and what the button does. The decision reads an injected view of what the
// app knows (the "demoMode" setting, the account's blocker, the pet's rights) and the generation
// profile, and changes nothing; performing an offer only opens the Account page, asks for a sign-in
// or leads to the Studio's teach screen. Worked out afresh on every redraw. Main thread.

#include "cloud/CloudAccount.h"
#include "cloud/AuthPrompts.h"
#include "cloud/models/CloudRights.h"

#include "GenerationProfile.h"
#include "Look.h"
#include "ObjectID.h"
#include "ObjectPackage.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The answer of the decision.
struct TeachOffer {
    enum class Kind {
        included,    // covered: by the plan, by its one free remake, or by demo mode
        blocked,     // the account cannot buy or train now (`reason` says why)
        noPlan,      // the pet has no plan yet
        upgrade,     // a pack lies outside the plan; `plan` is the plan to upgrade to
        learnedOnce, // every asked-for move was made before, and no free remake applies
        adopted      // an adopted pet knows every move already
    };
    Kind kind = Kind::included;
    QString reason; // blocked
    QString plan;   // upgrade: "standard" or "max"

    static TeachOffer blocked(QString reason) { return {Kind::blocked, std::move(reason), {}}; }
    static TeachOffer upgrade(QString plan) { return {Kind::upgrade, {}, std::move(plan)}; }
    bool operator==(const TeachOffer&) const = default;
};

// What the decision reads besides the packs and the profile.
struct TeachFacts {
    bool demoMode = false;
    std::optional<QString> blocker;      // the account store's sentence, none while active
    std::optional<CloudRights> rights;   // the pet's rights, none when unknown
    QStringList languages;               // the user's preferred languages, for plan titles
    // A pet nobody may change while nobody is signed in (CloudAccount::signInRefusal): it asks for
    // a sign-in, in demo mode too.
    std::optional<QString> signIn;
};

// The decision for packs ("bundle:<id>" stands for the bundle's packs) planned for `look`;
// `remake`: the user asks to make one learned move again.
TeachOffer teachOffer(const QStringList& packs, const TeachFacts& facts, const TarvelKit::GenerationProfile& profile,
                      bool remake, const TarvelKit::Look& look);

// The note under the teach button (the demo sentence in demo mode, else by the decision).
QString teachOfferNote(const QStringList& packs, const TeachFacts& facts, const TarvelKit::GenerationProfile& profile,
                       bool remake, const TarvelKit::Look& look);

// The line under "Start a New Training", offered when a training asked for earlier got no answer
// and may have been opened: what the new one spends. A training is paid from the pet's plan, never
// in coins: covered, it says so and how many moves it makes from the plan (the pet's rights know
// nothing of the unanswered one, so nothing here says the new one comes free of it); otherwise the
// note of the offer, as under the teach button.
QString newTrainingNote(const QStringList& packs, const TeachFacts& facts, const TarvelKit::GenerationProfile& profile,
                        const TarvelKit::Look& look);

// The title of a plan: its bundle's title in `languages`, else the plan name capitalised.
QString teachPlanTitle(const QString& plan, const TarvelKit::GenerationProfile& profile, const QStringList& languages);

// The button's title: "Open Account" when blocked, "Choose a Plan" without a plan, after one
// make and for an adopted pet; none for an included offer or an upgrade.
std::optional<QString> teachOfferButtonTitle(const TeachOffer& offer);

// What the button does for an account in `state` at the moment of the click.
enum class TeachAction {
    nothing,
    openAccountPage, // the main window at the Account page
    signIn,          // the sign-in prompt for training
    teachScreen      // the Studio's teach screen of the pet
};
TeachAction teachOfferAction(const TeachOffer& offer, CloudAccount::State state);

// Where the button's actions lead. The app's are filled where the app is composed; the teach
// screen belongs to the Studio.
struct TeachOfferEnvironment {
    std::function<CloudAccount::State()> accountState;                  // the account store's
    std::function<void()> openAccountPage;                              // openMainWindow(account) when unset
    std::function<void(const AuthPromptTexts&)> requireSignIn;          // the sign-in gate's
    std::function<void(const TarvelKit::ObjectID&)> openTeachScreen;   // the Studio's teach route; a hook
    static TeachOfferEnvironment& app();
};

// Runs the button's action for the pet, for the account's state now (`accountState`, which is
// always set); an empty action hook does nothing.
void performTeachOffer(const TarvelKit::ObjectID& pet, const TeachOffer& offer,
                       const TeachOfferEnvironment& environment = TeachOfferEnvironment::app());

// The facts of the app for a pet's package: the "demoMode" setting, the account store's blocker
// and the pet's rights, and the app's preferred languages.
TeachFacts teachFacts(const TarvelKit::ObjectPackage& package);
