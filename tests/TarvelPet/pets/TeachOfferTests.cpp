// What teaching packs takes for a pet: the decision with its note, button title and action, from
// the demo setting, the account's blocker and the pet's rights, over a small profile whose plans
// are bundles.
#include "pets/TeachOffer.h"

#include <gtest/gtest.h>

using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;
using TarvelKit::Look;
using TarvelKit::ObjectID;
using State = CloudAccount::State;
using OfferKind = TeachOffer::Kind;

namespace {

// Three packs of one move each; "lite" holds hops, "standard" hops and spins, "max" all three.
GenerationProfile packsProfile()
{
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    // Each move gets a pack of its own whose id is the move's name plus "s": "hop" gives the pack
    // "hops" holding just "hop". Counts of packs and of moves therefore agree in the tests below.
    for (const char* name : {"hop", "spin", "roll"}) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(name);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
        GenerationProfile::PackSpec pack;
        pack.id = move.name + u's';
        pack.moves = {move.name};
        p.packs.push_back(pack);
    }
    const auto bundle = [](const char* id, const char* title, QStringList packs) {
        GenerationProfile::BundleSpec b;
        b.id = QString::fromLatin1(id);
        b.title = LocalizedText{{QStringLiteral("en"), QString::fromLatin1(title)}};
        b.packs = {packs.begin(), packs.end()};
        return b;
    };
    // Listed from small to large, each bundle adding one pack to the one before. The upgrade cases
    // lean on this: "spins" is first found in "standard", "rolls" only in "max".
    p.bundles = std::vector{bundle("lite", "Lite Kit", {"hops"}), bundle("standard", "Standard Kit", {"hops", "spins"}),
                            bundle("max", "Max Kit", {"hops", "spins", "rolls"})};
    return p;
}

// What a case leaves out means no move made so far, no free remake left, and an adoption state
// that is unset rather than false.
CloudRights rights(std::optional<QString> tier, QStringList packs, std::map<QString, qint64> made = {},
                   qint64 redoLeft = 0, std::optional<bool> adopted = std::nullopt)
{
    CloudRights r;
    r.tier = std::move(tier);
    r.packs = std::move(packs);
    r.made = std::move(made);
    r.redoLeft = redoLeft;
    r.adopted = adopted;
    return r;
}

} // namespace

TEST(TeachOffer, DecisionNoteTitleAndAction)
{
    const QString signIn = QStringLiteral("Sign in to your account.");
    // One row gives the inputs and all four results. An offer written as {} has nothing standing
    // in the way; demo mode and covered packs both expect it, with no button title and no action.
    struct Case {
        const char* name;
        QStringList packs;
        TeachFacts facts;
        bool remake = false;
        TeachOffer offer;
        QString note;
        std::optional<QString> title;
        TeachAction action;             // for an account in `state` at the click
        // Matters only where the action depends on the account. The two blocked cases share one
        // offer and differ here: signed out leads to signing in, active leads to the Account page.
        State state = State::active;
    };
    // The upgrade cases look for a bundle beyond the pet's own plan. A lite pet asking for "spins"
    // is sent to "standard"; a standard pet lacking "spins" is sent to "max", though its own
    // bundle lists that pack. A max pet has nothing above it, so the offer names "max" again and
    // the note changes its wording. With "spins" and "rolls" both outside, "rolls" sorts first and
    // leads to "max", where "spins" would have led to "standard".
    const Case cases[] = {
        {"demo mode wins over everything", {"rolls"}, {.demoMode = true, .blocker = signIn}, false, {},
         "Demo mode: no model is called and nothing is charged.", std::nullopt, TeachAction::nothing},
        {"signed out", {"hops"}, {.blocker = signIn}, false, TeachOffer::blocked(signIn), signIn, "Open Account",
         TeachAction::signIn, State::signedOut},
        {"blocked, but active by the click", {"hops"}, {.blocker = signIn}, false, TeachOffer::blocked(signIn), signIn,
         "Open Account", TeachAction::openAccountPage, State::active},
        {"no rights", {"hops"}, {}, false, {OfferKind::noPlan}, "Choose a plan for it first.", "Choose a Plan",
         TeachAction::teachScreen},
        {"rights without a tier", {"hops"}, {.rights = rights(std::nullopt, {"hops"})}, false, {OfferKind::noPlan},
         "Choose a plan for it first.", "Choose a Plan", TeachAction::teachScreen},
        {"adopted, even outside its plan", {"rolls"}, {.rights = rights("lite", {"hops"}, {}, 0, true)}, false,
         {OfferKind::adopted}, "An adopted pet already knows every move.", "Choose a Plan", TeachAction::teachScreen},
        {"lite asking for a standard pack", {"spins"}, {.rights = rights("lite", {"hops"})}, false,
         TeachOffer::upgrade("standard"), "That comes with Standard Kit. Upgrade its plan to teach it.", std::nullopt,
         TeachAction::nothing},
        {"standard missing a standard pack", {"spins"}, {.rights = rights("standard", {"hops"})}, false,
         TeachOffer::upgrade("max"), "That comes with Max Kit. Upgrade its plan to teach it.", std::nullopt,
         TeachAction::nothing},
        // The plan box above reads "Max Kit plan": the note never asks to upgrade to the plan it has.
        {"max missing a pack", {"hops"}, {.rights = rights("max", {"spins"})}, false, TeachOffer::upgrade("max"),
         "That isn't part of its Max Kit plan.", std::nullopt, TeachAction::nothing},
        {"standard missing a lite pack", {"hops"}, {.rights = rights("standard", {"spins"})}, false,
         TeachOffer::upgrade("max"), "That comes with Max Kit. Upgrade its plan to teach it.", std::nullopt,
         TeachAction::nothing},
        {"two outside packs: the alphabetically first decides", {"spins", "rolls"}, {.rights = rights("lite", {"hops"})},
         false, TeachOffer::upgrade("max"), "That comes with Max Kit. Upgrade its plan to teach it.", std::nullopt,
         TeachAction::nothing},
        {"a bundle expands to its packs", {"bundle:standard"}, {.rights = rights("lite", {"hops"})}, false,
         TeachOffer::upgrade("standard"), "That comes with Standard Kit. Upgrade its plan to teach it.", std::nullopt,
         TeachAction::nothing},
        {"an unknown bundle asks for nothing", {"bundle:gold"}, {.rights = rights("lite", {})}, false, {},
         "Included in its Lite Kit plan.", std::nullopt, TeachAction::nothing},
        {"covered and never made", {"hops", "spins"}, {.rights = rights("standard", {"hops", "spins"})}, false, {},
         "Included in its Standard Kit plan.", std::nullopt, TeachAction::nothing},
        {"a tier without a bundle is capitalised", {"hops"}, {.rights = rights("gold", {"hops"})}, false, {},
         "Included in its Gold plan.", std::nullopt, TeachAction::nothing},
        {"remake with one free remake left", {"hops"}, {.rights = rights("lite", {"hops"}, {{"hop", 1}}, 1)}, true, {},
         "This uses its plan's one free remake.", std::nullopt, TeachAction::nothing},
        {"remake with none left", {"hops"}, {.rights = rights("lite", {"hops"}, {{"hop", 1}}, 0)}, true,
         {OfferKind::learnedOnce}, "It has learned this once already. Each plan comes with one free remake.",
         "Choose a Plan", TeachAction::teachScreen},
        {"made before, not a remake", {"hops"}, {.rights = rights("lite", {"hops"}, {{"hop", 1}}, 1)}, false,
         {OfferKind::learnedOnce}, "It has learned this once already. Each plan comes with one free remake.",
         "Choose a Plan", TeachAction::teachScreen},
        {"a remake of two made moves is no free remake", {"hops", "spins"},
         {.rights = rights("max", {"hops", "spins"}, {{"hop", 1}, {"spin", 2}}, 1)}, true, {OfferKind::learnedOnce},
         "It has learned this once already. Each plan comes with one free remake.", "Choose a Plan",
         TeachAction::teachScreen},
        {"a count of 0 is not made", {"hops"}, {.rights = rights("lite", {"hops"}, {{"hop", 0}})}, false, {},
         "Included in its Lite Kit plan.", std::nullopt, TeachAction::nothing},
    };
    const GenerationProfile p = packsProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TeachOffer offer = teachOffer(c.packs, c.facts, p, c.remake, Look{});
        // Comparing the kind as a number first makes a failure show which kind came out. The
        // comparison of whole offers then also covers what the offer carries, such as the plan or
        // the blocker's text.
        EXPECT_EQ(int(offer.kind), int(c.offer.kind));
        EXPECT_EQ(offer, c.offer);
        // The note is worked out from the same inputs and not from the offer, because one offer
        // can have several notes: the empty one stands for demo mode, for a covered pack and for a
        // free remake.
        EXPECT_EQ(teachOfferNote(c.packs, c.facts, p, c.remake, Look{}), c.note);
        EXPECT_EQ(teachOfferButtonTitle(offer), c.title);
        // Title and action are taken from the offer just computed, so a wrong offer can fail these
        // lines too. The action also takes the account state, which may have changed since the
        // offer was made.
        EXPECT_EQ(teachOfferAction(offer, c.state), c.action);
    }
}

// The line under "Start a New Training": what the new training spends. Teaching is paid from the
// pet's plan (never in coins), so a covered one says its plan and how many moves it makes from it;
// any other offer says what the teach button would.
TEST(TeachOffer, TheNewTrainingLineSaysWhatItSpends)
{
    struct Case {
        const char* name;
        QStringList packs;
        TeachFacts facts;
        QString line;
    };
    // The count is of moves after bundles are expanded: "bundle:standard" becomes hops and spins,
    // hence "2 moves", while a single one is spelled out. The unknown bundle expands to nothing,
    // so the line drops the count. The "made before" case has a free remake left and still gets
    // the learned-once text, since a new training is not asked for as a remake.
    const Case cases[] = {
        {"one move from the plan", {"hops"}, {.rights = rights("lite", {"hops"})}, "A new training uses its Lite Kit plan for one move."},
        {"two moves of a bundle", {"bundle:standard"}, {.rights = rights("standard", {"hops", "spins"})},
         "A new training uses its Standard Kit plan for 2 moves."},
        {"nothing left to make", {"bundle:gold"}, {.rights = rights("lite", {})}, "A new training uses its Lite Kit plan."},
        {"no plan", {"hops"}, {.rights = rights(std::nullopt, {})}, "Choose a plan for it first."},
        {"made before", {"hops"}, {.rights = rights("lite", {"hops"}, {{"hop", 1}}, 1)},
         "It has learned this once already. Each plan comes with one free remake."},
        {"demo mode", {"hops"}, {.demoMode = true}, "Demo mode: no model is called and nothing is charged."},
    };
    const GenerationProfile p = packsProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newTrainingNote(c.packs, c.facts, p, Look{}), c.line);
    }
}

TEST(TeachOffer, PerformingRunsTheActionOfTheMoment)
{
    // The hooks append to this list, so one comparison at the end proves which of them ran, in
    // what order and with which texts.
    std::vector<QString> done;
    State state = State::signedOut;
    TeachOfferEnvironment environment;
    // Captured by reference, so the state set between two calls below is the one performTeachOffer
    // sees.
    environment.accountState = [&] { return state; };
    environment.openAccountPage = [&] { done.push_back(QStringLiteral("account")); };
    environment.requireSignIn = [&](const AuthPromptTexts& texts) {
        done.push_back(QStringLiteral("sign in: ") + texts.title + u'|' + texts.message + u'|' + texts.badge);
    };
    environment.openTeachScreen = [&](const ObjectID& pet) { done.push_back(QStringLiteral("teach: ") + pet.rawValue); };
    const ObjectID pet(QStringLiteral("me/tom"));

    const TeachOffer blocked = TeachOffer::blocked(QStringLiteral("Sign in to your account."));
    // The offer is made once and performed twice. Only the account state differs between the two
    // calls, so the choice between sign-in and Account page must fall at the click.
    performTeachOffer(pet, blocked, environment);
    state = State::active; // signed in meanwhile: the same offer opens the Account page
    performTeachOffer(pet, blocked, environment);
    performTeachOffer(pet, {OfferKind::noPlan}, environment);
    performTeachOffer(pet, {OfferKind::adopted}, environment);
    // An upgrade and an empty offer have no action. Six calls therefore leave four entries in the
    // list.
    performTeachOffer(pet, TeachOffer::upgrade("max"), environment);
    performTeachOffer(pet, {}, environment);
    EXPECT_EQ(done, (std::vector<QString>{
                        "sign in: Sign in to train pets|Sign in or create an account to teach your pet new moves.|Training",
                        "account", "teach: me/tom", "teach: me/tom"}));

    // The teach screen is the Studio's: without its hook the button does nothing, and nothing fails.
    environment.openTeachScreen = nullptr;
    // This kind normally opens the teach screen, so the call does reach the empty hook. The list
    // staying at four entries shows that no other hook ran in its place.
    performTeachOffer(pet, {OfferKind::learnedOnce}, environment);
    EXPECT_EQ(done.size(), 4u);
}
