/*
 * Decides what the teach screen shows for one pet and carries out its buttons. Signals from the
 * shelf, forge, settings and account all lead to refresh(), which takes a fresh snapshot into
 * m_in, picks the page from it and emits changed(). The getters then work out texts, tiles and
 * button states on demand from that snapshot, the screen's own fields and live questions to the
 * account and forge. Actions that teach or spend test their own conditions again before acting.
 * Checkouts and redemptions run as detached coroutines that come back through a QPointer.
 * setPieceId() has to run first, since it loads the pet and records the plan that later changes
 * are compared with.
 */
#include "TeachModel.h"

#include "base/Composed.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudPet.h"
#include "base/CloudAccountSupport.h"
#include "cloud/models/CloudPrices.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "pets/MoveGridLayout.h"
#include "world/PetFiles.h"
#include "pets/TeachOffer.h"
#include "platform/Settings.h"
#include "base/Analytics.h"
#include "world/Shelf.h"

#include <TrainingPlan.h>

#include <QCoroTask>
#include <QLocale>
#include <cmath>

using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

PetForge& TeachEnvironment::forgeOrShared() const
{
    return forge ? *forge : PetForge::shared();
}

CloudAccount& TeachEnvironment::accountOrShared() const
{
    return account ? *account : CloudAccount::shared();
}

TeachEnvironment& TeachEnvironment::app()
{
    return Composed<TeachEnvironment>::instance();
}

// The app's environment is copied into the by-value parameter, so a later change to it reaches
// only models made afterwards.
TeachModel::TeachModel(QObject* parent)
    : TeachModel(StudioPageEnvironment::app().studioOrShared(), StudioPageEnvironment::app().shelfOrShared(),
                 TeachEnvironment::app(), parent)
{
}

// Members initialise in declaration order, and m_environment is declared after m_forge and
// m_account, so both of these read the parameter before it is moved from. Keep that order in the
// header.
TeachModel::TeachModel(Studio& studio, Shelf& shelf, TeachEnvironment environment, QObject* parent)
    : QObject(parent), m_studio(studio), m_shelf(shelf), m_forge(environment.forgeOrShared()),
      m_account(environment.accountOrShared()), m_environment(std::move(environment))
{
    // The region gives only the starting value. A checkout that answers consentRequired turns the
    // box on later, and nothing here turns it off again.
    m_askConsent = m_environment.regionGB ? m_environment.regionGB() : CloudPrices::isRegionGB();
    const auto redraw = [this] { refresh(); };
    connect(&m_shelf, &Shelf::templatesChanged, this, redraw);
    connect(&m_forge, &PetForge::jobsChanged, this, redraw);
    connect(&m_studio.settings(), &Settings::changed, this, redraw);
    connect(&m_account, &CloudAccount::stateChanged, this, redraw);
    connect(&m_account, &CloudAccount::catalogChanged, this, redraw);
    connect(&m_account, &CloudAccount::meChanged, this, redraw);
    connect(&m_account, &CloudAccount::waitingForPaymentChanged, this, redraw);
    // Every buy button here reads the one purchase state of the account.
    connect(&m_account, &CloudAccount::purchaseOpenChanged, this, redraw);
    connect(&m_account, &CloudAccount::checkoutOriginChanged, this, redraw);
    // A plan that lands (bought, redeemed, upgraded) resets the ticks to the plan's packs.
    connect(&m_account, &CloudAccount::rightsChanged, this, [this] {
        // refresh() has to come first: followTier() reads the tier from m_in, which still holds
        // the old rights until then.
        refresh();
        followTier();
    });
}

TeachModel::~TeachModel() = default;

// The order matters. refresh() loads the new pet into m_in, which resetChosen() and tier() then
// read. m_seenTier is recorded last, so followTier() does not take a plan the pet already had for
// one that has just landed. Setting the same id again returns early and keeps the person's ticks.
void TeachModel::setPieceId(const QString& id)
{
    if (m_id.rawValue == id)
        return;
    m_id = ObjectID(id);
    m_chosen.clear();
    m_asked = false;
    refresh();
    // The screen appears: the reset runs and remembers the plan it starts with.
    resetChosen();
    m_seenTier = tier();
}

// ---- what a redraw reads ----

TeachModel::Inputs TeachModel::read() const
{
    // The profile is not read here, because fetching it can throw; refresh() does that and turns
    // the exception into a sentence.
    Inputs in;
    in.demoMode = m_studio.settings().boolean(QString::fromLatin1(Studio::demoModeKey), false);
    in.package = m_shelf.templateFor(m_id);
    // Without a package the rights and the refusal stay unset, so tier() reports no plan and every
    // getter that needs the pet falls back to its empty answer.
    if (!in.package)
        return in;
    in.rights = m_account.rights(*in.package);
    in.planRefusal = m_account.planRefusal(*in.package);
    return in;
}

void TeachModel::refresh()
{
    m_in = read();
    m_failure.clear();
    // The page stays none when the package is missing, the profile could not be read or the pet
    // belongs to another account. In the last two cases m_failure says why.
    m_page = Page::none;
    if (m_in.package) {
        // Whatever is thrown, m_in.profile stays empty and the screen shows a sentence; no
        // exception leaves a redraw.
        try {
            m_in.profile = m_forge.generationProfile();
        } catch (...) {
            m_failure = ProfileFailure().message();
        }
    }
    if (m_in.package && m_in.profile && anotherAccounts(*m_in.package)) {
        // Plans, codes and teaching spend or change the pet in its own account, not in this one;
        // in demo mode too, where another person's demo pet is theirs to teach.
        m_failure = tr("This pet belongs to another account, so it can't be taught or given a plan from this one.");
    } else if (m_in.package && m_in.profile) {
        // The tests run in order. A pet that cannot learn moves gets the coming-soon page even if
        // it has a plan, unless demo mode is on. The plan page is what remains: no tier, no demo
        // mode and no refusal.
        if (!m_in.demoMode && !m_forge.canLearnMoves(*m_in.package))
            m_page = Page::comingSoon;
        else if (hasPlan() || m_in.demoMode || m_in.planRefusal)
            m_page = Page::training;
        else
            m_page = Page::plan;
    }
    // Emitted without comparing old and new state. All the properties share this signal, so each
    // refresh has their bindings read again.
    emit changed();
}

bool TeachModel::anotherAccounts(const ObjectPackage& package) const
{
    // Nobody signed in: teaching asks for a sign-in first, and the rule is asked again then. Not
    // known yet (their list of pets has not come) is not another account's: the plan rule's
    // waiting sentence stands until it has.
    return m_account.isAnotherAccounts(package);
}

// Replaces the ticks when the tier differs from the one last seen. The outer optional of
// m_seenTier means "not recorded yet", the inner one "no plan": going from a recorded no plan to
// "lite" resets the ticks, while an unrecorded state does nothing. Losing a plan counts as a
// change too. Other changes to the rights leave the person's ticks alone.
void TeachModel::followTier()
{
    if (!m_seenTier)
        return;
    const std::optional<QString> now = tier();
    if (*m_seenTier == now)
        return;
    m_seenTier = now;
    resetChosen();
}

// No rights at all and rights without a tier both read as no plan.
std::optional<QString> TeachModel::tier() const
{
    return m_in.rights ? m_in.rights->tier : std::nullopt;
}

bool TeachModel::hasPlan() const
{
    return tier().has_value();
}

std::optional<QString> TeachModel::nextPlan() const
{
    // What the catalog sells for the pet's plan, not a fixed order of plans.
    const std::optional<QString> t = tier();
    const auto& catalog = m_account.catalog();
    if (!t || !catalog)
        return std::nullopt;
    const std::optional<CloudCatalogOffer> upgrade = catalog->upgradeFrom(*t);
    return upgrade ? upgrade->to : std::nullopt;
}

QString TeachModel::planTitle(const QString& plan) const
{
    // An empty profile stands in when none was read, so a title can still be asked for.
    if (!m_in.profile)
        return teachPlanTitle(plan, GenerationProfile(), m_studio.preferredLanguages());
    return teachPlanTitle(plan, *m_in.profile, m_studio.preferredLanguages());
}

QString TeachModel::petName() const
{
    return m_in.package ? m_in.package->manifest.name.resolved(m_studio.preferredLanguages()) : QString();
}

// Empty until both package and profile are there. resetChosen() and trainingTiles() use it to
// leave out what the pet already knows, and choices() passes it on to the profile.
QStringList TeachModel::learned() const
{
    if (!m_in.package || !m_in.profile)
        return {};
    QStringList packs = TarvelKit::TrainingPlan::learned(*m_in.profile, m_in.package->manifest.look);
    packs.removeDuplicates();
    return packs;
}

QString TeachModel::page() const
{
    switch (m_page) {
    case Page::comingSoon:
        return QStringLiteral("comingSoon");
    case Page::training:
        return QStringLiteral("training");
    case Page::plan:
        return QStringLiteral("plan");
    case Page::none:
        break;
    }
    return QStringLiteral("none");
}

QString TeachModel::title() const
{
    switch (m_page) {
    case Page::comingSoon:
        return tr("%1's Moves Are Still in Training").arg(petName());
    case Page::training:
        return tr("Choose Training for %1").arg(petName());
    case Page::plan:
        return tr("Choose a Plan for %1").arg(petName());
    case Page::none:
        break;
    }
    return {};
}

QString TeachModel::lead() const
{
    switch (m_page) {
    case Page::comingSoon:
        return tr("Only cats can learn moves for now. We study every kind of pet's moves one by one, so they come "
                  "out right, and open each as soon as it's ready.");
    case Page::training:
        return tr("Our trainers will take it through them. It will be ready before long.");
    case Page::plan:
        return tr("Pay once for this pet, and the moves it learns are yours to keep. No subscription.");
    case Page::none:
        break;
    }
    // Only page none gets here. The text is empty when the package is simply missing, since
    // refresh() sets no failure for that.
    return m_failure;
}

QString TeachModel::packageFolder() const
{
    return m_in.package ? m_in.package->root() : QString();
}

QString TeachModel::blocker() const
{
    return m_account.blocker().value_or(QString());
}

// ---- chosen packs ----

void TeachModel::resetChosen()
{
    // With nothing to choose from, the present ticks stay and changed() is not emitted.
    if (!m_in.package || !m_in.profile)
        return;
    const QStringList known = learned();
    std::set<QString> base;
    // What counts is whether rights are present, not whether they carry a tier. Without them the
    // profile's essential packs are the starting ticks.
    if (m_in.rights) {
        base.insert(m_in.rights->packs.begin(), m_in.rights->packs.end());
    } else {
        base = essentialPackIDs(*m_in.profile);
    }
    // Packs already learned are not ticked again: rights to a, b and c with b learned leave a and
    // c.
    for (const QString& pack : known)
        base.erase(pack);
    m_chosen = std::move(base);
    emit changed();
}

// erase() returns how many entries it removed, so 0 means the pack was not ticked and is added
// now. The id is not checked here; chosenIds() drops ids the profile does not list.
void TeachModel::toggle(const QString& packId)
{
    if (m_chosen.erase(packId) == 0)
        m_chosen.insert(packId);
    emit changed();
}

// Walks the profile, not the set, so the ids come out in profile order instead of sorted by text,
// and ticks for packs the profile lacks are left out.
QStringList TeachModel::chosenIds() const
{
    QStringList ids;
    if (!m_in.profile)
        return ids;
    for (const auto& pack : m_in.profile->packs)
        if (m_chosen.count(pack.id))
            ids.append(pack.id);
    return ids;
}

QStringList TeachModel::choices() const
{
    if (!m_in.profile)
        return {};
    return m_in.profile->choices(chosenIds(), learned());
}

// 89 seconds is 1.48 minutes and gives 1, 90 seconds is 1.5 and gives 2, and 20 seconds rounds to
// 0 and is raised to 1.
int TeachModel::minutesFor(double seconds)
{
    return std::max(1, static_cast<int>(std::lround(seconds / 60.0)));
}

int TeachModel::minutes() const
{
    if (!m_in.package)
        return 1;
    return minutesFor(m_forge.estimatedSeconds(chosenIds(), m_in.package->manifest.look));
}

QString TeachModel::countText() const
{
    const QStringList ids = chosenIds();
    if (ids.isEmpty())
        return tr("Nothing chosen");
    const QLocale locale;
    return tr("%1 chosen · about %2 min").arg(locale.toString(ids.size()), locale.toString(minutes()));
}

// Gives one sentence at most: a demo mismatch is reported before an older style. startEnabled()
// refuses while there is one, and planless() counts it as being unable to learn.
std::optional<QString> TeachModel::problem() const
{
    if (!m_in.package || !m_in.profile)
        return std::nullopt;
    if (auto mismatch = m_forge.demoMismatch(m_in.package->manifest))
        return mismatch;
    return m_forge.olderStyleProblem(m_in.package->manifest, *m_in.profile);
}

namespace {

// The training page's gate: a note blocks "Start Training"; the others show their own button.
enum class TeachGate { blocked, noPlan, note, included };

// Several kinds of offer share one gate because the page treats them alike. A new kind without a
// case of its own would fall through to included, which lets "Start Training" be enabled, so give
// it a case here.
TeachGate teachGateOf(const TeachOffer& offer)
{
    switch (offer.kind) {
    case TeachOffer::Kind::blocked:
        return TeachGate::blocked;
    case TeachOffer::Kind::upgrade:
    case TeachOffer::Kind::noPlan:
        return TeachGate::noPlan;
    case TeachOffer::Kind::learnedOnce:
    case TeachOffer::Kind::adopted:
        return TeachGate::note;
    case TeachOffer::Kind::included:
        break;
    }
    return TeachGate::included;
}

} // namespace

TeachFacts TeachModel::offerFacts() const
{
    // Demo mode and rights come from the last refresh(), while the blocker and the sign-in
    // question are put to the account at the time of the call.
    TeachFacts facts{m_in.demoMode, m_account.blocker(), m_in.rights, m_studio.preferredLanguages()};
    // A pet nobody may change while nobody is signed in asks for a sign-in, in demo mode too.
    if (m_in.package)
        facts.signIn = m_account.signInRefusal(*m_in.package);
    return facts;
}

bool TeachModel::planless() const
{
    // A refusal alone is not enough. If the rights the pet already has cover the ticked packs, the
    // offer is included, this returns false and training can start although no plan is sold.
    if (!m_in.planRefusal || !m_in.package || !m_in.profile)
        return false;
    // In demo mode no plan is asked: signed out, the pet learns once its person signs in, and the
    // gate asks for that.
    if (m_in.demoMode && offerFacts().signIn)
        return false;
    // A problem with the pet itself also stops it learning, so the refusal is shown ahead of that
    // problem's own sentence.
    if (problem())
        return true;
    const TeachFacts facts = offerFacts();
    return teachOffer(choices(), facts, *m_in.profile, false, m_in.package->manifest.look).kind
           != TeachOffer::Kind::included;
}

QString TeachModel::note() const
{
    // The first sentence that applies wins: the refusal, then the pet's own problem, then the note
    // of the offer. The dereference holds because planless() is true only when planRefusal is set.
    if (planless())
        return *m_in.planRefusal;
    if (auto text = problem())
        return *text;
    if (!m_in.package || !m_in.profile)
        return {};
    const TeachFacts facts = offerFacts();
    return teachOfferNote(choices(), facts, *m_in.profile, false, m_in.package->manifest.look);
}

// Empty both for an included offer and for one that only carries a note, so "Start Training" shows
// in either case. startEnabled() tells the two apart.
QString TeachModel::gateTitle() const
{
    if (!m_in.package || !m_in.profile || planless())
        return {};
    const TeachFacts facts = offerFacts();
    const TeachOffer offer = teachOffer(choices(), facts, *m_in.profile, false, m_in.package->manifest.look);
    switch (teachGateOf(offer)) {
    case TeachGate::blocked:
        return tr("Open Account");
    case TeachGate::noPlan:
        return tr("Choose a Plan");
    case TeachGate::note:
    case TeachGate::included:
        break;
    }
    return {};
}

bool TeachModel::startEnabled() const
{
    // A gate title means another button has taken the place of "Start Training", so the blocked
    // and no-plan offers stop here. The last test below is still needed for offers with a note,
    // whose title is empty.
    if (!m_in.package || !m_in.profile || problem() || planless() || chosenIds().isEmpty() || !gateTitle().isEmpty())
        return false;
    // Teaching spends the plan: not while a purchase is under way (demo mode spends nothing).
    if (!m_in.demoMode && !canSpend())
        return false;
    const TeachFacts facts = offerFacts();
    return teachGateOf(teachOffer(choices(), facts, *m_in.profile, false, m_in.package->manifest.look))
           == TeachGate::included;
}

void TeachModel::startTraining()
{
    // startEnabled() does not look at the page, so the page is tested here. QML can call this at
    // any time, whatever the button shows.
    if (m_page != Page::training || !startEnabled())
        return;
    m_forge.teach(m_id, choices(), {});
    m_studio.setRoute(StudioRoute::workbench(m_id));
}

// Works the offer out again from the present facts, so the press follows the account's state now
// and not the title that was last drawn.
void TeachModel::pressGate()
{
    if (!m_in.package || !m_in.profile || planless())
        return;
    const TeachFacts facts = offerFacts();
    TeachOffer offer = teachOffer(choices(), facts, *m_in.profile, false, m_in.package->manifest.look);
    if (teachGateOf(offer) == TeachGate::noPlan) {
        // The plan box above carries the upgrade: the screen stays where it is.
        m_studio.setRoute(StudioRoute::teach(m_id));
        return;
    }
    performTeachOffer(m_id, offer);
}

// Needs neither package nor profile, unlike pressGate(): the blocker's sentence is enough to build
// the offer. Does nothing when the account has no blocker.
void TeachModel::openAccount()
{
    if (const auto text = m_account.blocker())
        performTeachOffer(m_id, TeachOffer::blocked(*text));
}

void TeachModel::later()
{
    if (!m_id.rawValue.isEmpty())
        m_studio.setRoute(StudioRoute::workbench(m_id));
}

// ---- tiles ----

QVariantList TeachModel::planTiles() const
{
    // Every tile is marked selected because this grid shows what the plan contains, not a choice.
    // Looping over the profile gives its order and drops packs the plan names but the profile does
    // not have.
    std::vector<MoveGridTile> tiles;
    if (m_in.profile) {
        const QStringList packs = planPacks();
        for (const auto& pack : m_in.profile->packs) {
            if (!packs.contains(pack.id))
                continue;
            tiles.push_back(MoveGridLayout::tile(pack, MoveGridLayout::Selected, 0,
                                                 moveSample(pack, std::nullopt, *m_in.profile, m_environment.demoCat),
                                                 m_studio.preferredLanguages()));
        }
    }
    return MoveGridLayout::toList(tiles);
}

QVariantList TeachModel::trainingTiles() const
{
    std::vector<MoveGridTile> tiles;
    if (m_in.profile) {
        const QStringList known = learned();
        for (const auto& pack : m_in.profile->packs) {
            if (known.contains(pack.id))
                continue;
            const auto state = m_chosen.count(pack.id) ? MoveGridLayout::Selected : MoveGridLayout::Available;
            tiles.push_back(MoveGridLayout::tile(pack, state, 0,
                                                 moveSample(pack, std::nullopt, *m_in.profile, m_environment.demoCat),
                                                 m_studio.preferredLanguages()));
        }
    }
    return MoveGridLayout::toList(tiles);
}

// ---- plan page ----

QString TeachModel::plan() const
{
    // The fallback is worked out on each call and not stored in m_plan. With only "lite" and "max"
    // sold, an untouched "standard" gives "lite", and gives "standard" again if a later catalog
    // sells it. A plan the person picked is returned even when it is not sold; buyTitle() is then
    // empty.
    const auto& catalog = m_account.catalog();
    if (m_planPicked || !catalog || catalog->tierOffer(m_plan))
        return m_plan;
    for (const QString& sold : {QStringLiteral("lite"), QStringLiteral("max")})
        if (catalog->tierOffer(sold))
            return sold;
    // Nothing is sold: no card comes chosen (one without a price would offer no Buy).
    return {};
}

void TeachModel::setPlan(const QString& plan)
{
    m_planPicked = true;
    if (m_plan == plan)
        return;
    m_plan = plan;
    emit changed();
}

void TeachModel::setConsent(bool consent)
{
    if (m_consent == consent)
        return;
    m_consent = consent;
    emit changed();
}

// Asks for the price of plan(), not m_plan, so the card shown, the button title and the checkout
// agree on one plan.
std::optional<CloudCatalogOffer> TeachModel::tierOffer() const
{
    const auto& catalog = m_account.catalog();
    return catalog ? catalog->tierOffer(plan()) : std::nullopt;
}

// The catalog's list of packs comes first. The profile's bundle of the same name is used when no
// catalog is loaded, it has no tiers or it does not list the plan.
QStringList TeachModel::planPacks() const
{
    const auto& catalog = m_account.catalog();
    if (catalog && catalog->tiers) {
        if (auto it = catalog->tiers->find(plan()); it != catalog->tiers->end())
            return it->second.packs;
    }
    if (m_in.profile) {
        if (auto bundle = m_in.profile->bundle(plan()))
            return QStringList(bundle->packs.begin(), bundle->packs.end());
    }
    return {};
}

QString TeachModel::buyTitle() const
{
    if (m_account.blocker() || m_in.planRefusal)
        return {};
    const auto offer = tierOffer();
    if (!offer)
        return {};
    // Tested after the offer, so even the title for reopening needs a plan with a price.
    if (checkoutOpenHere())
        return tr("Open Checkout Again");
    return tr("Buy %1 · %2").arg(planTitle(plan()), CloudPrices::priceText(offer->priceUsdCents, offer->priceGbpPence));
}

// Both tests are needed: a purchase may be open for another pet, whose origin differs, and its
// checkout must not be offered on this pet's page.
bool TeachModel::checkoutOpenHere() const
{
    return m_account.purchaseOpen() && m_account.checkoutOrigin() == checkoutOrigin();
}

bool TeachModel::canSpend() const
{
    return !m_account.purchaseUnderWay();
}

bool TeachModel::buyEnabled() const
{
    if (buyTitle().isEmpty())
        return false;
    // Comes before the tests for spending and consent, because reopening a checkout starts no new
    // purchase and should not depend on either.
    if (checkoutOpenHere())
        return true;
    // Consent matters only when it is asked for: with the box hidden the button works, with the
    // box shown it works once the box is ticked.
    return canSpend() && !(m_askConsent && !m_consent);
}

QString TeachModel::priceNote() const
{
    return CloudPrices::priceNote();
}

void TeachModel::buy()
{
    if (!buyEnabled())
        return;
    // The checkout this page started is still open: its page again, never a second checkout.
    if (m_account.reopenCheckout(checkoutOrigin()))
        return;
    // The dereference holds because buyEnabled() needs a title from buyTitle(), and that is empty
    // without an offer.
    startCheckout(*tierOffer(), tr("Tick the box above to agree, then buy again."));
}

// ---- plan box ----

QString TeachModel::planBoxTitle() const
{
    const auto t = tier();
    return t ? tr("%1 plan").arg(planTitle(*t)) : QString();
}

std::optional<CloudCatalogOffer> TeachModel::upgradeOffer() const
{
    const auto next = nextPlan();
    const auto& catalog = m_account.catalog();
    if (!next || !catalog)
        return std::nullopt;
    // nextPlan() returns a plan only when tier() has one, so the tier can be dereferenced here.
    return catalog->upgradeOffer(*tier(), *next);
}

QString TeachModel::upgradeTitle() const
{
    if (m_in.planRefusal)
        return {};
    const auto offer = upgradeOffer();
    if (!offer)
        return {};
    if (checkoutOpenHere())
        return tr("Open Checkout Again");
    // An offer exists only if nextPlan() gave a plan, so the plan can be dereferenced.
    return tr("Upgrade to %1 · %2")
        .arg(planTitle(*nextPlan()), CloudPrices::priceText(offer->priceUsdCents, offer->priceGbpPence));
}

bool TeachModel::upgradeEnabled() const
{
    if (upgradeTitle().isEmpty())
        return false;
    if (checkoutOpenHere())
        return true;
    return canSpend() && !(m_askConsent && !m_consent);
}

// Follows the same steps as buy(), with the offer for moving up from the pet's present tier. Only
// the consent sentence differs, as it says where the box stands on this page.
void TeachModel::upgrade()
{
    if (!upgradeEnabled())
        return;
    if (m_account.reopenCheckout(checkoutOrigin()))
        return;
    startCheckout(*upgradeOffer(), tr("Tick the box below to agree, then try again."));
}

namespace {

// A free coroutine with by-value parameters: they live in its frame while it waits, so the pet,
// offer and texts outlast the call that started it. The account is a plain pointer and has to
// outlive the task. The model may be gone after the wait, and the callback dereferences it, so it
// is tested first. Outcomes other than consentRequired do nothing here.
QCoro::Task<> runTeachCheckout(QPointer<TeachModel> model, CloudAccount* account, CloudCatalogOffer offer,
                               ObjectPackage pet, bool consent, QString consentText, QString origin,
                               std::function<void(QString)> consentRequired)
{
    const CloudAccount::Checkout result =
        co_await account->checkout(std::move(offer), std::move(pet), consent, std::move(origin));
    if (model && result.outcome == CloudAccount::CheckoutOutcome::consentRequired)
        consentRequired(consentText);
}

} // namespace

// Purchases, upgrades, vouchers and gift codes for a pet all carry this same origin; pet "abc"
// gives "plan:abc".
QString TeachModel::checkoutOrigin() const
{
    return QStringLiteral("plan:") + m_id.rawValue;
}

void TeachModel::startCheckout(const CloudCatalogOffer& offer, const QString& consentText)
{
    if (!m_in.package)
        return;
    QPointer<TeachModel> self(this);
    // The pet and the consent are copied as they stand now, so a refresh() or a changed tick
    // during the checkout does not alter what was sent.
    startDetached(runTeachCheckout(self, &m_account, offer, *m_in.package, m_consent, consentText, checkoutOrigin(),
                                   [self](QString text) {
        // Shows the consent box even where the region did not call for it; without that the
        // sentence would ask for a tick in a box nobody can see.
        self->m_askConsent = true;
        self->m_account.setCheckoutProblem(text);
        emit self->changed();
    }));
}

// ---- voucher row ----

QString TeachModel::voucherPlan() const
{
    if (m_account.vouchersAvailable() < 1 || m_in.planRefusal)
        return {};
    // The plan the voucher gives, and only when that plan is sold.
    const auto& catalog = m_account.catalog();
    if (!catalog)
        return {};
    // On the plan page the pet has no plan yet, so the catalog is asked what a voucher gives from
    // nothing. On the training page it is asked what follows the present tier, and a pet training
    // without a plan, as in demo mode, gets no row.
    if (m_page == Page::plan)
        return catalog->voucherPlan(std::nullopt).value_or(QString());
    if (m_page == Page::training && tier())
        return catalog->voucherPlan(tier()).value_or(QString());
    return {};
}

QString TeachModel::voucherText() const
{
    // English has its singular here; other languages take their plural forms from the %n text.
    const int count = int(m_account.vouchersAvailable());
    if (count == 1)
        return tr("You have one upgrade voucher from friends you invited.");
    return tr("You have %Ln upgrade vouchers from friends you invited.", nullptr, count);
}

QString TeachModel::voucherButtonTitle() const
{
    if (m_usingVoucher)
        return tr("Checking…");
    return tr("Use One: %1 Free").arg(planTitle(voucherPlan()));
}

namespace {

// Serves vouchers and gift codes alike. An empty result means there is no problem to show. The
// finish callbacks use their QPointer unchecked, so the test of the model here is what guards
// them.
QCoro::Task<> runTeachRedeem(QPointer<TeachModel> model, QCoro::Task<std::optional<QString>> redeeming,
                             std::function<void(std::optional<QString>)> finish)
{
    std::optional<QString> problem = co_await std::move(redeeming);
    if (model)
        finish(std::move(problem));
}

} // namespace

bool TeachModel::voucherEnabled() const
{
    return !m_usingVoucher && canSpend() && !m_in.planRefusal;
}

void TeachModel::useVoucher()
{
    if (!voucherEnabled() || !m_in.package)
        return;
    // Set before the redemption begins. Should that end without waiting, the callback clears the
    // flag at once, and setting it afterwards would leave the button on "Checking…". It also keeps
    // a second press out.
    m_usingVoucher = true;
    m_voucherProblem.reset();
    emit changed();
    QPointer<TeachModel> self(this);
    startDetached(runTeachRedeem(self, m_account.redeemVoucher(*m_in.package, checkoutOrigin()), [self](std::optional<QString> problem) {
        self->m_voucherProblem = std::move(problem);
        self->m_usingVoucher = false;
        emit self->changed();
    }));
}

// ---- gift code ----

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimmedGiftCode(const QString& code)
{
    // For a tab, a space, "AB 12" and a space, start stops at 2 and end at 7, which gives "AB 12":
    // blanks inside stay. With nothing but blanks start meets end and the result is empty.
    qsizetype start = 0;
    qsizetype end = code.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(code.at(start)))
        ++start;
    while (end > start && blank(code.at(end - 1)))
        --end;
    return code.mid(start, end - start);
}

} // namespace

void TeachModel::setGiftCode(const QString& code)
{
    if (m_giftCode == code)
        return;
    // Kept just as typed, so the field does not lose blanks while the person is typing; the
    // trimming happens where the code is used.
    m_giftCode = code;
    emit changed();
}

bool TeachModel::redeemEnabled() const
{
    return !m_redeeming && canSpend() && !m_in.planRefusal && !trimmedGiftCode(m_giftCode).isEmpty();
}

QString TeachModel::redeemTitle() const
{
    return m_redeeming ? tr("Checking…") : tr("Redeem");
}

void TeachModel::redeemGiftCode()
{
    // The trimmed code is what gets sent. The field keeps its text whatever the outcome, so a
    // mistyped code can be corrected.
    const QString code = trimmedGiftCode(m_giftCode);
    if (code.isEmpty() || !redeemEnabled() || !m_in.package)
        return;
    // Set before the redemption begins, for the same reason as the voucher's flag, and the last
    // problem is cleared so it does not stand beside "Checking…".
    m_redeeming = true;
    m_giftProblem.reset();
    emit changed();
    QPointer<TeachModel> self(this);
    startDetached(runTeachRedeem(self, m_account.redeemGift(code, *m_in.package, checkoutOrigin()), [self](std::optional<QString> problem) {
        self->m_giftProblem = std::move(problem);
        self->m_redeeming = false;
        emit self->changed();
    }));
}

// ---- moves coming soon ----

void TeachModel::askForMoves()
{
    // One wish per showing of a pet: setPieceId() clears m_asked when another pet comes.
    if (m_asked || !m_in.package)
        return;
    const bool started = m_environment.analyticsStarted ? m_environment.analyticsStarted()
                                                        : Analytics::shared().started();
    if (started) {
        const std::optional<QString> species = petCard(*m_in.package).species;
        const QVariantMap properties{{QStringLiteral("species"), species.value_or(QStringLiteral("unknown"))}};
        if (m_environment.capture)
            m_environment.capture(QStringLiteral("species_wanted"), properties);
        else
            Analytics::shared().capture(QStringLiteral("species_wanted"), properties);
    }
    // Set even when analytics has not started and no event was sent, so the page answers the press
    // either way.
    m_asked = true;
    emit changed();
}

#include "moc_TeachModel.cpp"
