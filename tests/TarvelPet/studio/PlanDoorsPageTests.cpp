// The doors to a pet's plan, drawn for each kind of pet: the pet page's moves to learn and teach bar
// (its button leads to a plan) and the teach screen opened on its route as a link does (its plan page with Buy, the
// voucher row, the gift code, the plan box's upgrade and the training page's plan button). A demo
// pet with demo mode off, an adopted pet and another account's pet are offered none of them and
// are told what would let them learn; a demo pet in demo mode learns for free; an own photo pet is
// offered its plan. Each page is drawn light and dark (PNGs under plan-doors/ in the build folder).
#include "QmlHarness.h"
#include "KeptValue.h"
#include "TeachFixture.h"
#include "UiProbes.h"
#include "account/view/AccountView.h"
#include "base/PageRegistry.h"
#include "pets/TeachOffer.h"
#include "pets/view/PetHomeModel.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"
#include "world/MyPieceModel.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace teachtest;
using namespace UiProbes;
using TarvelKit::ObjectID;

namespace {

const QString demoOff = QStringLiteral("This is a demo pet. It only learns in demo mode, which you can turn on in "
                                       "Settings. To teach a pet for real, make one from your photos.");
const QString demoNote = QStringLiteral("Demo mode: no model is called and nothing is charged.");
const QString adoptedNote = QStringLiteral("An adopted pet already knows every move.");
const QString anothers =
    QStringLiteral("This pet belongs to another account, so it can't be taught or given a plan from this one.");

struct DoorCase {
    const char* name;  // also the pictures' name
    PetShape shape;
    bool demo = false;
    std::optional<QString> tier;
    // The pet page's teach bar once a pack is ticked: how its button begins, whether it is on, its note.
    QString barButton;
    bool barEnabled = false;
    QString barNote;
    // The teach screen: whether it sells a plan (Buy, voucher, gift code), and the training page's note.
    bool sold = false;
    QString screenNote;
};

// How the Teach button begins (its estimate follows the demo switch).
const QString teachOne = QStringLiteral("Teach It (1) · About ");

const DoorCase doorCases[] = {
    {"own-photo-pet", {.cloudId = QStringLiteral("pet-1")}, false, std::nullopt, QStringLiteral("Choose a Plan"), true,
     QStringLiteral("Choose a plan for it first."), true, {}},
    {"demo-pet-demo-off", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, false, std::nullopt, teachOne, false,
     demoOff, false, demoOff},
    {"demo-pet-demo-off-max-bought", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, false,
     QStringLiteral("max"), teachOne, false, demoOff, false, demoOff},
    {"demo-pet-demo-on", {.cloudId = QStringLiteral("pet-1"), .demoPet = true}, true, std::nullopt, teachOne, true,
     demoNote, false, demoNote},
    {"adopted-pet", {.cloudId = QStringLiteral("pet-1"), .adoptedFrom = QStringLiteral("offer-milo")}, false,
     std::nullopt, teachOne, false, adoptedNote, false, adoptedNote},
    {"another-accounts-pet", {.cloudId = QStringLiteral("pet-1"), .owner = QStringLiteral("user-elsewhere")}, false,
     std::nullopt, teachOne, false, anothers, false, {}},
};

// One pet of a case on both doors: the stores of a teach rig, the account's views, and the
// environments the pet page and the Studio page read.
struct DoorRig {
    // The app-wide environments this rig fills are put back as they stood once it is gone.
    KeptValue<TeachOfferEnvironment> keptOffers{TeachOfferEnvironment::app()};
    KeptValue<PetHomeEnvironment> keptHome{PetHomeEnvironment::app()};
    TeachRig t;
    std::unique_ptr<CloudAccountView> view;
    std::unique_ptr<PetFiles> files;
    ObjectID pet;

    explicit DoorRig(const DoorCase& c)
    {
        t.setDemo(c.demo);
        t.cloud.backend.newUser.vouchers = 2;
        pet = t.install(c.shape);
        t.signInWithPlan(QStringLiteral("pet-1"), c.tier);

        StudioPageEnvironment::app() = {t.rig.studio.get(), t.rig.shelf.get()};
        StudioPageEnvironment::app().forge = t.forge.get();
        TeachEnvironment::app() = t.environment();
        MyPieceEnvironment::app().shelf = t.rig.shelf.get();
        view = std::make_unique<CloudAccountView>(*t.cloud.account);
        AccountView::replaceApp(view.get());
        PageRegistry::shared().registerPage(QStringLiteral("studio/teach"),
                                            QUrl(QStringLiteral("qrc") + moduleFilePath(QStringLiteral("TeachScreen.qml"))));
        PetHomeEnvironment& home = PetHomeEnvironment::app();
        home = t.petHome(files);
        CloudAccount* account = t.cloud.account.get();
        home.teachFacts = [this, account](const TarvelKit::ObjectPackage& package) {
            return TeachFacts{t.rig.settings.boolean(QString::fromLatin1(Studio::demoModeKey), false), account->blocker(),
                              account->rights(package), {QStringLiteral("en")}};
        };
        home.reduceMotion = [] { return true; };
        TeachOfferEnvironment& offers = TeachOfferEnvironment::app();
        offers = {};
        offers.accountState = [account] { return account->state(); };
        Studio* studio = t.rig.studio.get();
        offers.openTeachScreen = [studio](const ObjectID& id) { studio->setRoute(StudioRoute::teach(id)); };
    }
    ~DoorRig()
    {
        StudioPageEnvironment::app() = {};
        TeachEnvironment::app() = {};
        MyPieceEnvironment::app().shelf = nullptr;
        AccountView::replaceApp(nullptr);
        PageRegistry::shared().registerPage(QStringLiteral("studio/teach"), QUrl());
        DS::shared().followDesktop();
    }
};

void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

bool shown(const QmlHarness& harness, const QString& name)
{
    QQuickItem* found = findItem(harness.window()->contentItem(), name);
    return found && found->isVisible();
}

QString textOf(const QmlHarness& harness, const QString& name)
{
    QQuickItem* found = findItem(harness.window()->contentItem(), name);
    return found ? found->property("text").toString() : QString();
}

// Draws the window light and dark under plan-doors/<name>-light.png and -dark.png.
void shoot(QmlHarness& harness, const QString& name)
{
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        settle();
        const QImage shot =
            harness.grab(shotPath(QStringLiteral("plan-doors"), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
        EXPECT_TRUE(near(shot.pixelColor(4, shot.height() - 4), token(ds::ColorToken::background, dark)))
            << name.toStdString() << (dark ? " dark" : " light");
    }
    DS::shared().setDark(false);
    settle();
}

} // namespace

TEST(PlanDoorsPage, ThePetPagesTeachBarLeadsToAPlanOnlyForAPetItLetsLearn)
{
    for (const DoorCase& c : doorCases) {
        SCOPED_TRACE(c.name);
        DoorRig r(c);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"qml(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 768; height: 1100
                color: DS.color.background
                PetHome { anchors.fill: parent; pieceId: "me/miso" }
            }
        )qml")) << harness.errors().toStdString();
        QQuickItem* page = findItem(harness.window()->contentItem(), QStringLiteral("petHome"));
        PetHomeModel* store = page ? page->property("store").value<PetHomeModel*>() : nullptr;
        ASSERT_TRUE(store);
        if (!c.barEnabled) {
            // A pet no plan lets learn is offered no move to learn: the section says what would
            // let it learn, and a pack asked for all the same is not taken.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(harness, QStringLiteral("learnRefusal")); }, 60000));
            EXPECT_EQ(textOf(harness, QStringLiteral("learnRefusal")), c.barNote);
            store->toggle(QStringLiteral("tricks"));
            settle();
            EXPECT_EQ(store->chosenCount(), 0);
            EXPECT_FALSE(shown(harness, QStringLiteral("teachBar")));
            shoot(harness, QStringLiteral("pet-page-") + QString::fromLatin1(c.name));
            store->teach();
            settle();
            EXPECT_FALSE(r.t.rig.studio->route() == StudioRoute::teach(r.pet));
            EXPECT_FALSE(r.t.forge->job(r.pet));
            continue;
        }
        store->toggle(QStringLiteral("tricks"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(harness, QStringLiteral("teachBar")); }, 60000));
        EXPECT_TRUE(textOf(harness, QStringLiteral("teachButton")).startsWith(c.barButton))
            << textOf(harness, QStringLiteral("teachButton")).toStdString();
        EXPECT_EQ(findItem(harness.window()->contentItem(), QStringLiteral("teachButton"))->isEnabled(), c.barEnabled);
        EXPECT_EQ(textOf(harness, QStringLiteral("teachNote")), c.barNote);
        shoot(harness, QStringLiteral("pet-page-") + QString::fromLatin1(c.name));

        // The button leads to the plan page for the own pet alone; elsewhere it does nothing.
        store->teach();
        settle();
        EXPECT_EQ(r.t.rig.studio->route() == StudioRoute::teach(r.pet), c.sold);
    }
}

TEST(PlanDoorsPage, TheTeachScreenOnItsRouteSellsAPlanOnlyForAPetItLetsLearn)
{
    for (const DoorCase& c : doorCases) {
        SCOPED_TRACE(c.name);
        DoorRig r(c);
        QmlHarness harness;
        r.t.rig.studio->setRoute(StudioRoute::teach(r.pet));
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"qml(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 1000; height: 820
                color: DS.color.background
                StudioPage { anchors.fill: parent }
            }
        )qml")) << harness.errors().toStdString();
        const QQuickItem* routed = harness.item(QStringLiteral("studioRouted"));
        ASSERT_TRUE(routed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
        settle();
        if (c.sold) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(harness, QStringLiteral("teachBuy")); }, 60000));
            EXPECT_TRUE(textOf(harness, QStringLiteral("teachBuy")).startsWith(QStringLiteral("Buy ")));
            EXPECT_TRUE(shown(harness, QStringLiteral("teachVoucherRow")));
            EXPECT_TRUE(shown(harness, QStringLiteral("teachGiftField")));
        } else {
            // No plan, price or Buy: not on the plan page, nor its voucher row and gift code, nor the
            // plan box's upgrade, nor the training page's plan button.
            for (const char* name : {"teachPlanContent", "teachBuy", "teachVoucherRow", "teachGiftField", "teachUpgrade",
                                     "teachGate", "teachOpenAccount"})
                EXPECT_FALSE(shown(harness, QString::fromLatin1(name))) << name;
            if (!c.screenNote.isEmpty()) {
                ASSERT_TRUE(shown(harness, QStringLiteral("teachTrainingContent")));
                EXPECT_EQ(textOf(harness, QStringLiteral("teachNote")), c.screenNote);
                // A plan bought before shows as bought.
                EXPECT_EQ(shown(harness, QStringLiteral("teachPlanBox")), c.tier.has_value());
                if (c.tier) {
                    EXPECT_EQ(textOf(harness, QStringLiteral("teachPlanName")), QStringLiteral("Max plan"));
                }
            }
        }
        shoot(harness, QStringLiteral("teach-screen-") + QString::fromLatin1(c.name));
    }
}
