// Whether a pet is offered a plan, on every door to one: the pet page's teach bar, the teach screen
// opened on its route (its training page's plan button, the plan box's upgrade), its plan page's
// Buy and its gifts (the voucher row and the gift code). A pet no plan lets learn here (a demo pet
// with demo mode off, a pet adopted from the adoption centre in the Adoption Hall, another
// account's pet) is offered none of them and is told why; a plan bought for it before shows as
// bought, with nothing more to buy. The adopted pets come the way the Hall brings them: adopted
// through the account store from the stand-in backend, which keeps them as adopted.
#include "TeachFixture.h"
#include "KeptValue.h"

#include "cloud/models/CloudAdoptable.h"
#include "pets/TeachOffer.h"
#include "pets/view/PetHomeModel.h"
#include "studio/StudioRouter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace teachtest;
using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace planoffers {

const QString demoOff = QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in "
                                       "Settings. To teach a pet for real, make one from your photos.");
const QString demoNote = QStringLiteral("Demo mode: no model is called and nothing is charged.");
const QString adoptedNote = QStringLiteral("An adopted pet already knows every move.");
const QString anothers =
    QStringLiteral("This pet belongs to another account, so it can't be taught or given a plan from this one.");
const QString teachOne = QStringLiteral("Teach It (1) · About ");

// How the pet comes to this computer.
enum class Comes {
    shaped,          // installed in the case's shape
    adoptedInHall,   // adopted from the adoption centre through the account store
    adoptedInCloud,  // installed in the case's shape; the cloud keeps it as adopted from the centre
};

struct OfferCase {
    const char* name;
    Comes comes = Comes::shaped;
    PetShape shape;
    bool demo = false;
    std::optional<QString> tier;  // the plan bought for it before
    // The pet page's teach bar with "tricks" ticked: how its button begins, whether it is on, its
    // note, and whether pressing it opens the pet's plan page.
    QString barButton;
    bool barEnabled = false;
    QString barNote;
    bool barLeadsToPlan = false;
    // The teach screen on the pet's route: its page, and what it sells there.
    QString page;
    bool buy = false;
    bool upgrade = false;
    bool gifts = false;       // the voucher row and the gift code
    QString gate;             // the training page's plan or account button
    QString screenNote;       // the training page's note
    QString planBox;          // the plan box's title, "" without one
};

const OfferCase offerCases[] = {
    {"own photo pet", Comes::shaped, {.cloudId = QStringLiteral("pet-1")}, false, std::nullopt,
     QStringLiteral("Choose a Plan"), true, QStringLiteral("Choose a plan for it first."), true,
     QStringLiteral("plan"), true, false, true, {}, {}, {}},
    {"own photo pet on Lite, asking for a Max pack", Comes::shaped, {.cloudId = QStringLiteral("pet-1")}, false,
     QStringLiteral("lite"), QStringLiteral("Choose a Plan"), true,
     QStringLiteral("That comes with Max. Upgrade its plan to teach it."), true, QStringLiteral("training"), false, true,
     true, QStringLiteral("Choose a Plan"), QStringLiteral("That comes with Max. Upgrade its plan to teach it."),
     QStringLiteral("Lite plan")},
    {"demo pet, demo mode off", Comes::shaped, {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, false,
     std::nullopt, teachOne, false, demoOff, false, QStringLiteral("training"), false, false, false, {}, demoOff, {}},
    {"demo pet, demo mode off, Lite bought before", Comes::shaped, {.cloudId = QStringLiteral("pet-1"), .demoPet = true},
     false, QStringLiteral("lite"), teachOne, false, demoOff, false, QStringLiteral("training"), false, false, false, {},
     demoOff, QStringLiteral("Lite plan")},
    {"demo pet, demo mode on: it learns for free", Comes::shaped, {.cloudId = QStringLiteral("pet-1"), .demoPet = true},
     true, std::nullopt, teachOne, true, demoNote, false, QStringLiteral("training"), false, false, false, {}, demoNote,
     {}},
    {"adopted in the Adoption Hall", Comes::adoptedInHall, {}, false, std::nullopt, teachOne, false, adoptedNote, false,
     QStringLiteral("training"), false, false, false, {}, adoptedNote, {}},
    {"adopted in the Adoption Hall, Lite bought before", Comes::adoptedInHall, {}, false, QStringLiteral("lite"),
     teachOne, false, adoptedNote, false, QStringLiteral("training"), false, false, false, {}, adoptedNote,
     QStringLiteral("Lite plan")},
    {"adopted, known as such only to the cloud", Comes::adoptedInCloud, {.cloudId = QStringLiteral("pet-1")}, false,
     std::nullopt, teachOne, false, adoptedNote, false, QStringLiteral("training"), false, false, false, {}, adoptedNote,
     {}},
    {"another account's pet", Comes::shaped,
     {.cloudId = QStringLiteral("pet-1"), .owner = QStringLiteral("user-elsewhere")}, false, std::nullopt, teachOne,
     false, anothers, false, QStringLiteral("none"), false, false, false, {}, {}, {}},
};

// The stand-in backend's first adoptable pet, Milo.
CloudAdoptable milo()
{
    return decodeCloudReply<CloudAdoptable>(QJsonDocument(FakeAccountBackend::adoptables().at(0).toObject()).toJson());
}

// A teach rig whose account adopts from a sample cat of its own (tagged "demo", as the shipped one
// is) into its shelf, and the pet of a case on it, signed in.
struct OfferRig {
    TeachRig t;
    std::unique_ptr<PetFiles> files;
    ObjectID pet;

    // Brings the case's pet (a test's fatal failure when it does not come).
    void bring(const OfferCase& c)
    {
        t.setDemo(c.demo);
        t.cloud.backend.newUser.vouchers = 2;
        const ObjectPackage sample = writePackage(t.rig.folder.file(QStringLiteral("samples")),
                                                  ObjectID(QStringLiteral("sample/cat")), QStringLiteral("Sample"));
        auto manifest = sample.manifest;
        manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("demo")};
        ObjectPackage(sample.root(), manifest).save();
        t.cloud.samplePet = [root = sample.root()] { return std::optional<ObjectPackage>(ObjectPackage::load(root)); };
        t.cloud.installDraft = [this](const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card) {
            return t.forge->installDraft(draft, name, card);
        };

        if (c.comes == Comes::adoptedInHall) {
            ASSERT_TRUE(t.cloud.signIn());
            const auto adopted = run(t.cloud.account->adopt(milo()));
            ASSERT_TRUE(adopted.value);
            ASSERT_EQ(*adopted.value, std::nullopt) << adopted.value->value_or(QString()).toStdString();
            const std::vector<ObjectPackage> installed = t.rig.shelf->userTemplates();
            ASSERT_EQ(installed.size(), 1u);
            pet = installed.front().manifest.id;
            const std::optional<CloudPet> record = CloudPet::read(installed.front());
            ASSERT_TRUE(record);
            EXPECT_EQ(record->adoptedFrom, QStringLiteral("TP-MILO")) << "the Hall's adoption marks its pet";
            EXPECT_EQ(record->owner, t.cloud.userId());
            if (c.tier) {
                t.cloud.user().pets[record->id] = c.tier;
                t.cloud.refresh();
            }
        } else {
            pet = t.install(c.shape);
            t.signInWithPlan(QStringLiteral("pet-1"), c.tier);
            if (c.comes == Comes::adoptedInCloud) {
                t.cloud.user().adopted[QStringLiteral("offer-luna")] = QStringLiteral("pet-1");
                t.cloud.refresh();
            }
        }
    }

    // The pet page's model over the rig's stores.
    std::unique_ptr<PetHomeModel> home()
    {
        PetHomeEnvironment e;
        e.studio = t.rig.studio.get();
        e.shelf = t.rig.shelf.get();
        e.forge = t.forge.get();
        e.settings = &t.rig.settings;
        files = std::make_unique<PetFiles>(PetFiles::Neighbours::of(
            *t.rig.shelf, t.rig.clock, TarvelKit::SpeciesCatalog(std::vector<TarvelKit::Species>{})));
        e.petFiles = files.get();
        e.loadProfile = [] { return teachProfile(); };
        CloudAccount* account = t.cloud.account.get();
        e.account = [account] { return account; };
        e.teachFacts = [this, account](const ObjectPackage& package) {
            return TeachFacts{t.rig.settings.boolean(QString::fromLatin1(Studio::demoModeKey), false), account->blocker(),
                              account->rights(package), {QStringLiteral("en")}};
        };
        e.reduceMotion = [] { return true; };
        auto model = std::make_unique<PetHomeModel>(e);
        model->setPieceId(pet.rawValue);
        return model;
    }
};

} // namespace planoffers

using planoffers::OfferCase;
using planoffers::offerCases;
using planoffers::OfferRig;

TEST(PlanOffers, APlanIsOfferedOnEveryDoorOnlyToAPetItLetsLearn)
{
    const KeptValue<TeachOfferEnvironment> keptOffers(TeachOfferEnvironment::app());
    for (const OfferCase& c : offerCases) {
        SCOPED_TRACE(c.name);
        OfferRig r;
        r.bring(c);
        if (::testing::Test::HasFatalFailure())
            return;
        TeachOfferEnvironment& offers = TeachOfferEnvironment::app();
        offers = {};
        CloudAccount* account = r.t.cloud.account.get();
        offers.accountState = [account] { return account->state(); };
        Studio* studio = r.t.rig.studio.get();
        offers.openTeachScreen = [studio](const ObjectID& id) { studio->setRoute(StudioRoute::teach(id)); };

        // The pet page.
        const auto home = r.home();
        const bool noPlanLetsItLearn =
            c.barNote == planoffers::demoOff || c.barNote == planoffers::adoptedNote || c.barNote == planoffers::anothers;
        home->toggle(QStringLiteral("tricks"));
        if (noPlanLetsItLearn) {
            // Offered no move to learn: the page says what would let it learn, and takes no pack.
            EXPECT_EQ(home->moreForm(), QStringLiteral("refused"));
            EXPECT_EQ(home->learnRefusalText(), c.barNote);
            EXPECT_EQ(home->chosenCount(), 0);
            EXPECT_FALSE(home->teachEnabled());
        } else {
            EXPECT_TRUE(home->teachTitle().startsWith(c.barButton)) << home->teachTitle().toStdString();
            EXPECT_EQ(home->teachEnabled(), c.barEnabled);
            EXPECT_EQ(home->teachNote(), c.barNote);
        }
        // Its button, unless it would start training: the plan page for a pet a plan helps alone.
        r.t.rig.studio->setRoute(StudioRoute::workbench(r.pet));
        if (!(home->teachTitle().startsWith(planoffers::teachOne) && home->teachEnabled()))
            home->teach();
        EXPECT_EQ(r.t.rig.studio->route() == StudioRoute::teach(r.pet), c.barLeadsToPlan);

        // The teach screen, opened straight on its route as a link does.
        r.t.rig.studio->setRoute(StudioRoute::teach(r.pet));
        const auto screen = r.t.screen(r.pet);
        screen->setGiftCode(QStringLiteral("GIFT-1"));
        EXPECT_EQ(screen->page(), c.page);
        // Buy stands on the plan page alone; for a pet no plan helps, no price is made at all.
        EXPECT_EQ(screen->page() == u"plan" && !screen->buyTitle().isEmpty(), c.buy) << screen->buyTitle().toStdString();
        if (!c.buy && !c.upgrade) {
            EXPECT_EQ(screen->buyTitle(), QString());
        }
        EXPECT_EQ(!screen->upgradeTitle().isEmpty(), c.upgrade) << screen->upgradeTitle().toStdString();
        EXPECT_EQ(!screen->voucherPlan().isEmpty(), c.gifts);
        EXPECT_EQ(screen->redeemEnabled(), c.gifts);
        EXPECT_EQ(screen->planRefusal().isEmpty(), c.buy || c.upgrade);
        if (c.page == u"training") {
            screen->resetChosen();
            if (!screen->chosenIds().contains(QStringLiteral("tricks")))
                screen->toggle(QStringLiteral("tricks"));
            EXPECT_EQ(screen->gateTitle(), c.gate);
            EXPECT_EQ(screen->note(), c.screenNote);
            EXPECT_EQ(screen->planBoxTitle(), c.planBox);
        }
        if (c.page == u"none") {
            EXPECT_TRUE(screen->lead().contains(QStringLiteral("belongs to another account")));
        }

        // Pressed anyway, the screen's buying buttons send nothing for a pet no plan helps.
        if (c.buy || c.upgrade)
            continue;
        r.t.cloud.rig.cloud.clearLog();
        screen->buy();
        screen->upgrade();
        screen->useVoucher();
        screen->redeemGiftCode();
        screen->pressGate();
        EXPECT_FALSE(screen->usingVoucher());
        EXPECT_FALSE(screen->redeeming());
        for (const char* procedure : {"checkout", "redeem_tier_voucher", "redeem_gift"})
            EXPECT_EQ(r.t.requestsTo(QString::fromLatin1(procedure)), 0) << procedure;
        EXPECT_EQ(r.t.rig.studio->route(), StudioRoute::teach(r.pet));
    }
}

// The stand-in backend answers for a pet from the adoption centre as the service does: its rights
// say it is adopted, and a checkout of a plan for it is refused with the sentence the app shows,
// even when the pet's own record does not say where it came from.
TEST(PlanOffers, TheBackendKeepsAPetFromTheAdoptionCentreAsAdopted)
{
    TeachRig t;
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    const ObjectPackage package = *t.rig.shelf->templateFor(id);
    EXPECT_FALSE(t.cloud.account->rights(package)) << "a pet without a plan has no rights";

    // Before the account has heard, the checkout goes out and the backend refuses it.
    t.cloud.user().adopted[QStringLiteral("offer-luna")] = QStringLiteral("pet-1");
    ASSERT_EQ(t.cloud.account->planRefusal(package), std::nullopt);
    CloudCatalogOffer lite;
    lite.sku = QStringLiteral("tier_lite");
    lite.kind = QStringLiteral("tier");
    lite.tier = QStringLiteral("lite");
    const std::optional<CloudAccount::Checkout> checkout = run(t.cloud.account->checkout(lite, package, true, "plan:miso")).value;
    ASSERT_TRUE(checkout);
    EXPECT_EQ(checkout->outcome, CloudAccount::CheckoutOutcome::failed);
    EXPECT_EQ(checkout->message, planoffers::adoptedNote);
    EXPECT_EQ(t.requestsTo(QStringLiteral("checkout")), 1);
    EXPECT_TRUE(t.cloud.opened.empty());
    EXPECT_TRUE(t.cloud.backend.held().empty()) << "nothing is held for payment";

    // Once it has, the rights say so and the account refuses a plan itself.
    t.cloud.refresh();
    const std::optional<CloudRights> rights = t.cloud.account->rights(package);
    ASSERT_TRUE(rights);
    EXPECT_EQ(rights->adopted, true);
    EXPECT_EQ(rights->tier, std::nullopt);
    EXPECT_EQ(t.cloud.account->planRefusal(package), planoffers::adoptedNote);
}
