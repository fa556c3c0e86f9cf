// The teach screen inside the real Studio page: the training page in demo mode up to Start
// Training, the plan page of a signed-in pet without a plan (voucher row, gift code, Buy), the
// moves-coming-soon page with its wish, and the bar alone when the profile cannot be read. Each
// page is drawn light and dark (PNGs under teach-shots/ in the build folder, to look at) and
// checked by its items and pixels.
#include "QmlHarness.h"
#include "TeachFixture.h"
#include "UiProbes.h"
#include "account/view/AccountView.h"
#include "base/PageRegistry.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/FocusReturn.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace teachtest;
using namespace UiProbes;
using TarvelKit::ObjectID;

namespace {

struct TeachScreens : ::testing::Test {
    TeachRig t;
    std::unique_ptr<CloudAccountView> view;
    QmlHarness harness;

    TeachScreens()
    {
        StudioPageEnvironment::app() = {t.rig.studio.get(), t.rig.shelf.get()};
        TeachEnvironment::app() = t.environment();
        view = std::make_unique<CloudAccountView>(*t.cloud.account);
        AccountView::replaceApp(view.get());
        PageRegistry::shared().registerPage(QStringLiteral("studio/teach"),
                                            QUrl(QStringLiteral("qrc") + moduleFilePath(QStringLiteral("TeachScreen.qml"))));
    }
    ~TeachScreens() override
    {
        harness.root(); // the page goes with the harness, before the stores it reads
        StudioPageEnvironment::app() = {};
        TeachEnvironment::app() = {};
        AccountView::replaceApp(nullptr);
        PageRegistry::shared().registerPage(QStringLiteral("studio/teach"), QUrl());
        DS::shared().followDesktop();
    }

    void load(const ObjectID& id)
    {
        t.rig.studio->setRoute(StudioRoute::teach(id));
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
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findItem(harness.window()->contentItem(), name); }
    bool visible(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    bool showing(const QString& name)
    {
        return QTest::qWaitFor([&] { return visible(name); }, 60000);
    }
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    QString text(const QString& name) { return item(name)->property("text").toString(); }

    // Draws the page light and dark; checks the ground and the hairline above the action bar.
    void shoot(const QString& name, const std::function<void(const QImage&, bool)>& probe = {})
    {
        const QQuickItem* routed = harness.item(QStringLiteral("studioRouted"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
        for (const bool dark : {false, true}) {
            DS::shared().setDark(dark);
            settle();
            const QImage shot = harness.grab(shotPath(QStringLiteral("teach-shots"),
                                                      name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
            const std::string side = name.toStdString() + (dark ? " dark" : " light");
            EXPECT_TRUE(near(shot.pixelColor(4, shot.height() - 4), token(ds::ColorToken::background, dark))) << side;
            const QQuickItem* hairline = item(QStringLiteral("flowHairline"));
            ASSERT_NE(hairline, nullptr) << side;
            const QPoint line = hairline->mapToScene(QPointF(hairline->width() / 2, 0)).toPoint();
            EXPECT_FALSE(near(shot.pixelColor(line), token(ds::ColorToken::background, dark), 1)) << side;
            if (probe)
                probe(shot, dark);
        }
        DS::shared().setDark(false);
        settle();
    }
};

TEST_F(TeachScreens, DemoTrainingPageToStartTraining)
{
    t.setDemo(true);
    const ObjectID id = t.install({.demoPet = true});
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("teachTrainingContent")));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Choose Training for Miso"));
    EXPECT_FALSE(visible(QStringLiteral("teachPlanContent")));
    EXPECT_FALSE(visible(QStringLiteral("teachPlanBox"))); // no plan in demo mode
    EXPECT_EQ(text(QStringLiteral("teachCount")), QStringLiteral("1 chosen · about 1 min"));
    EXPECT_EQ(text(QStringLiteral("teachNote")), QStringLiteral("Demo mode: no model is called and nothing is charged."));
    EXPECT_TRUE(item(QStringLiteral("teachStart"))->isEnabled());
    shoot(QStringLiteral("teach-training"));

    std::optional<QStringList> taught;
    QObject::connect(t.forge.get(), &PetForge::jobsChanged, [&] {
        if (const auto job = t.forge->job(id); job && !taught)
            taught = job->packs;
    });
    click(QStringLiteral("teachStart"));
    EXPECT_EQ(taught, QStringList{QStringLiteral("bundle:lite")});
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}

TEST_F(TeachScreens, PlanPageWithVoucherGiftCodeAndBuy)
{
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.cloud.backend.newUser.vouchers = 2;
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("teachPlanContent")));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Choose a Plan for Miso"));
    EXPECT_TRUE(visible(QStringLiteral("teachVoucherRow")));
    EXPECT_EQ(text(QStringLiteral("teachUseVoucher")), QStringLiteral("Use One: Lite Free"));
    EXPECT_TRUE(visible(QStringLiteral("teachGiftField")));
    EXPECT_FALSE(item(QStringLiteral("teachRedeem"))->isEnabled());
    // "standard" has no offer in the catalog: the first plan it sells comes chosen, with its Buy.
    ASSERT_TRUE(showing(QStringLiteral("teachBuy")));
    EXPECT_TRUE(text(QStringLiteral("teachBuy")).startsWith(QStringLiteral("Buy Lite · "))) << text(QStringLiteral("teachBuy")).toStdString();
    QQuickItem* screen = findItem(harness.window()->contentItem(), QStringLiteral("teachScreen"));
    ASSERT_NE(screen, nullptr);
    auto* model = screen->property("store").value<TeachModel*>();
    ASSERT_NE(model, nullptr);
    model->setPlan(QStringLiteral("max"));
    ASSERT_TRUE(showing(QStringLiteral("teachBuy")));
    EXPECT_TRUE(text(QStringLiteral("teachBuy")).startsWith(QStringLiteral("Buy Max · ")));
    shoot(QStringLiteral("teach-plan"), [&](const QImage& shot, bool dark) {
        // Buy stands out in the accent fill; the plan's tiles take room.
        const QQuickItem* buy = item(QStringLiteral("teachBuy"));
        const QColor fill = shot.pixelColor(buy->mapToScene(QPointF(4, buy->height() / 2)).toPoint());
        EXPECT_FALSE(near(fill, token(ds::ColorToken::background, dark), 8)) << (dark ? "dark" : "light");
        EXPECT_GT(item(QStringLiteral("teachPlanGrid"))->height(), 100) << (dark ? "dark" : "light");
    });
    EXPECT_EQ(model->planTiles().size(), 3);

    click(QStringLiteral("teachLater"));
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}

// Where the app moves the keys itself they never land on a button that spends: a voucher used with
// the keys, its row goes and the plan it gave comes with its "Upgrade to …" (a checkout), "Start
// Training" and the voucher and gift code of other plans; the keys settle on none of them.
TEST_F(TeachScreens, AfterAVoucherTheKeysLandOnNothingThatSpends)
{
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.cloud.backend.newUser.vouchers = 2;
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    load(id);
    FocusReturn::setHome(qobject_cast<QQuickItem*>(harness.root()));
    ASSERT_TRUE(showing(QStringLiteral("teachUseVoucher")));
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    QQuickItem* voucher = item(QStringLiteral("teachUseVoucher"));
    voucher->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(voucher->hasActiveFocus());

    QTest::keyClick(harness.window(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.requestsTo(QStringLiteral("redeem_tier_voucher")) == 1; }, 60000));
    ASSERT_TRUE(showing(QStringLiteral("teachUpgrade"))) << "the plan box offers the next plan";
    EXPECT_TRUE(text(QStringLiteral("teachUpgrade")).startsWith(QStringLiteral("Upgrade to "))) << text(QStringLiteral("teachUpgrade")).toStdString();
    // The keys settle on a control that shows, and stay there.
    QQuickItem* landed = nullptr;
    int still = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* now = harness.window()->activeFocusItem();
        still = (now && now == landed && now->isVisible()) ? still + 1 : 0;
        landed = now;
        return still >= 10;
    }, 60000)) << "the keys are on " << (landed ? describeItem(landed).toStdString() : "nothing");
    EXPECT_FALSE(landed->property("weighty").toBool()) << "the keys landed on " << describeItem(landed).toStdString();
    for (const char* spends : {"teachUpgrade", "teachStart", "teachBuy", "teachUseVoucher", "teachRedeem"})
        EXPECT_NE(landed->objectName(), QString::fromLatin1(spends)) << "the keys landed on " << describeItem(landed).toStdString();
    // What spends is still there to Tab to.
    EXPECT_TRUE(item(QStringLiteral("teachUpgrade"))->activeFocusOnTab());
}

TEST_F(TeachScreens, ReturnInTheGiftCodeFieldRedeemsTheCodeAndBuysNothing)
{
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("teachPlanContent")));
    auto* model = item(QStringLiteral("teachScreen"))->property("store").value<TeachModel*>();
    ASSERT_NE(model, nullptr);
    // Buy shows and is ready: the screen's own Return would buy.
    model->setPlan(QStringLiteral("max"));
    ASSERT_TRUE(showing(QStringLiteral("teachBuy")));
    ASSERT_TRUE(item(QStringLiteral("teachBuy"))->isEnabled());
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));

    QQuickItem* field = item(QStringLiteral("teachGiftField"));
    field->forceActiveFocus(Qt::MouseFocusReason);
    for (const char c : QByteArrayLiteral("GIFT-2024"))
        QTest::keyClick(harness.window(), c);
    ASSERT_EQ(model->giftCode(), QStringLiteral("GIFT-2024"));
    QTest::keyClick(harness.window(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.requestsTo(QStringLiteral("redeem_gift")) == 1; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->redeemTitle() == QStringLiteral("Redeem"); }, 60000));
    for (const QString& path : t.cloud.paths())
        EXPECT_FALSE(path.contains(QStringLiteral("checkout"), Qt::CaseInsensitive)) << path.toStdString();
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::teach(id));
}

TEST_F(TeachScreens, MovesComingSoonNotesTheWishAndGoesBack)
{
    const ObjectID id = t.install({.species = QStringLiteral("dog"), .cardSpecies = QStringLiteral("dog")});
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("movesComingSoon")));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(),
              QStringLiteral("Miso's Moves Are Still in Training"));
    EXPECT_FALSE(visible(QStringLiteral("comingSoonNoted")));
    const QQuickItem* preview = item(QStringLiteral("comingSoonPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width(), preview->height());
    shoot(QStringLiteral("teach-coming-soon"));

    click(QStringLiteral("comingSoonWish"));
    EXPECT_TRUE(visible(QStringLiteral("comingSoonNoted")));
    EXPECT_FALSE(item(QStringLiteral("comingSoonWish"))->isEnabled());
    ASSERT_EQ(t.events.size(), 1u);
    EXPECT_EQ(t.events[0].second.value(QStringLiteral("species")).toString(), QStringLiteral("dog"));
    shoot(QStringLiteral("teach-coming-soon-asked"));
    click(QStringLiteral("comingSoonDone"));
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}

TEST_F(TeachScreens, AnUnreadableProfileKeepsTheBarItsBackAndTheReason)
{
    t.profileFails = true;
    const ObjectID id = t.install();
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("flowLead")));
    EXPECT_EQ(text(QStringLiteral("flowLead")),
              QStringLiteral("The settings for making pets could not be read. Reinstall TarvelPet to restore them."));
    EXPECT_FALSE(visible(QStringLiteral("teachTrainingContent")));
    EXPECT_FALSE(visible(QStringLiteral("teachPlanContent")));
    EXPECT_FALSE(visible(QStringLiteral("teachStart")));
    EXPECT_FALSE(visible(QStringLiteral("teachLater")));
    EXPECT_TRUE(visible(QStringLiteral("studioBack")));
    shoot(QStringLiteral("teach-unreadable"));
    click(QStringLiteral("studioBack"));
    EXPECT_EQ(t.rig.studio->route(), StudioRoute::workbench(id));
}


// The catalog sells no Standard plan: its card is neither recommended nor choosable, and says why
// where its price would be; the plans it sells keep their prices.
TEST_F(TeachScreens, APlanTheCatalogDoesNotSellIsNotRecommendedAndSaysWhy)
{
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("teachPlanContent")));
    auto* model = item(QStringLiteral("teachScreen"))->property("store").value<TeachModel*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(showing(QStringLiteral("teachBuy")));
    QQuickItem* standard = item(QStringLiteral("planCard_standard"));
    QQuickItem* lite = item(QStringLiteral("planCard_lite"));
    ASSERT_TRUE(standard && lite);
    EXPECT_FALSE(findItem(standard, QStringLiteral("recommended"))->isVisible());
    QQuickItem* unsold = findItem(standard, QStringLiteral("planUnsold"));
    ASSERT_NE(unsold, nullptr);
    EXPECT_TRUE(unsold->isVisible());
    EXPECT_EQ(unsold->property("text").toString(), QStringLiteral("Not on sale right now"));
    EXPECT_TRUE(findItem(lite, QStringLiteral("planPrice"))->isVisible());
    EXPECT_TRUE(lite->property("selected").toBool());
    click(QStringLiteral("planCard_standard"));
    EXPECT_EQ(model->plan(), QStringLiteral("lite")) << "a plan that cannot be bought cannot be chosen";
    EXPECT_TRUE(text(QStringLiteral("teachBuy")).startsWith(QStringLiteral("Buy Lite · ")));
    shoot(QStringLiteral("teach-plan-unsold"));
}

// The action bar holds its footnote whatever the width: the consent asked for, the price note and
// the purchase's sentence stay inside the bar, under the hairline, never over the plan's tiles.
TEST_F(TeachScreens, TheFootnoteKeepsItsOwnRoomAtEveryWidth)
{
    const ObjectID id = t.install({.cloudId = QStringLiteral("pet-1")});
    t.cloud.backend.requireConsent = true;
    t.signInWithPlan(QStringLiteral("pet-1"), std::nullopt);
    load(id);
    ASSERT_TRUE(showing(QStringLiteral("teachBuy")));
    click(QStringLiteral("teachBuy"));
    ASSERT_TRUE(showing(QStringLiteral("teachConsent")));
    ASSERT_TRUE(showing(QStringLiteral("teachStatus")));
    ASSERT_TRUE(showing(QStringLiteral("problemLine")));
    auto* root = qobject_cast<QQuickItem*>(harness.root());
    for (const int width : {560, 760, 1000, 1400}) {
        SCOPED_TRACE(width);
        root->setWidth(width);
        settle();
        // The footnote's lines come in with a short transition: the bar is looked at once every
        // piece stands inside it (a loaded machine may still be in the transition after a few
        // turns of the loop); the checks below say what is wrong if that never comes.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QQuickItem* actions = item(QStringLiteral("flowActions"));
            if (!actions)
                return false;
            const QRectF within = actions->mapRectToScene(QRectF(0, 0, actions->width(), actions->height()));
            for (const char* name : {"teachConsent", "teachNote", "teachStatus", "teachBuy", "teachLater"}) {
                const QQuickItem* piece = item(QString::fromLatin1(name));
                if (!piece)
                    return false;
                const QRectF box = piece->mapRectToScene(QRectF(0, 0, piece->width(), piece->height()));
                if (box.top() < within.top() - 0.5 || box.bottom() > within.bottom() + 0.5)
                    return false;
            }
            return true;
        }, 60000)) << "the footnote never stood inside its bar";
        const QQuickItem* bar = item(QStringLiteral("flowActions"));
        const QQuickItem* hairline = item(QStringLiteral("flowHairline"));
        const QQuickItem* scroller = item(QStringLiteral("flowScroller"));
        ASSERT_TRUE(bar && hairline && scroller);
        const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const qreal line = hairline->mapToScene(QPointF(0, 0)).y();
        EXPECT_LE(scroller->mapToScene(QPointF(0, scroller->height())).y(), line + 0.5);
        EXPECT_GE(barBox.top(), line);
        for (const char* name : {"teachConsent", "teachNote", "teachStatus", "teachBuy", "teachLater"}) {
            const QQuickItem* piece = item(QString::fromLatin1(name));
            ASSERT_NE(piece, nullptr) << name;
            const QRectF box = piece->mapRectToScene(QRectF(0, 0, piece->width(), piece->height()));
            EXPECT_GE(box.top(), barBox.top() - 0.5) << name << " runs over the content";
            EXPECT_LE(box.bottom(), barBox.bottom() + 0.5) << name << " runs off the window";
        }
        // The footnote and the actions never share a spot.
        const QQuickItem* note = item(QStringLiteral("flowFootnote"));
        const QQuickItem* buy = item(QStringLiteral("teachBuy"));
        ASSERT_NE(note, nullptr);
        const QRectF noteBox = note->mapRectToScene(QRectF(0, 0, note->width(), note->height()));
        EXPECT_FALSE(noteBox.intersects(buy->mapRectToScene(QRectF(0, 0, buy->width(), buy->height()))));
        harness.grab(shotPath(QStringLiteral("teach-shots"), QStringLiteral("teach-plan-footnote-%1").arg(width)));
    }
}

} // namespace
