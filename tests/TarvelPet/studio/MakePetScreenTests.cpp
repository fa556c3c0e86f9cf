// The make-a-pet screens inside the real Studio page on a Studio and Shelf over a temporary folder,
// in demo mode with a generator the test ends by hand: photos to recognition to "Join TarvelPet",
// the phases and the failure block with its restart, the arrival, and a pet removed while its
// arrival shows. Each screen is drawn light and dark (PNGs under make-pet-shots/ in the build
// folder, to look at) and checked by its items and pixels.
#include "QmlHarness.h"
#include "StudioFixture.h"
#include "UiProbes.h"
#include "generation/PetForge.h"
#include "base/PageRegistry.h"
#include "studio/view/ArrivedModel.h"
#include "studio/view/PhotoCardItem.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/FocusReturn.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace studiotest;
using namespace UiProbes;
using TarvelKit::ObjectID;

namespace {

struct MakePetScreens : ::testing::Test {
    StudioRig rig;
    std::unique_ptr<PetForge> forge;
    QmlHarness harness;

    MakePetScreens()
    {
        rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), true);
        rig.makeStudio();
        PetForge::Environment environment;
        environment.loadProfile = [] { return TarvelKit::GenerationProfile(); };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
        StudioPageEnvironment::app() = {rig.studio.get(), rig.shelf.get()};
        ArrivedEnvironment::app().forge = forge.get();
        PageRegistry& pages = PageRegistry::shared();
        for (const char* page : {"petStart", "onTheWay", "arrived"}) {
            const QString name = QString::fromLatin1(page);
            const QString file = name == u"petStart" ? QStringLiteral("PetStartScreen.qml")
                               : name == u"onTheWay" ? QStringLiteral("OnTheWayScreen.qml")
                                                     : QStringLiteral("ArrivedScreen.qml");
            pages.registerPage(QStringLiteral("studio/") + name, QUrl(QStringLiteral("qrc") + moduleFilePath(file)));
        }
    }
    ~MakePetScreens() override
    {
        harness.root(); // the page goes with the harness, before the stores it reads
        StudioPageEnvironment::app() = {};
        ArrivedEnvironment::app() = {};
        for (const char* page : {"petStart", "onTheWay", "arrived"})
            PageRegistry::shared().registerPage(QStringLiteral("studio/") + QString::fromLatin1(page), QUrl());
        DS::shared().motion()->setReduced(false);
        DS::shared().followDesktop();
    }

    void load()
    {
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
    QQuickItem* shown() { return harness.item(QStringLiteral("studioRouted"))->property("item").value<QQuickItem*>(); }
    bool showing(const QString& name)
    {
        return QTest::qWaitFor([&] { return shown() && shown()->objectName() == name; }, 60000);
    }
    bool visible(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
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

    // Draws the page light and dark; checks the ground and the hairline above the action bar in each.
    void shoot(const QString& name, const std::function<void(const QImage&, bool)>& probe = {})
    {
        // The page fades in after each change of route.
        const QQuickItem* routed = harness.item(QStringLiteral("studioRouted"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
        for (const bool dark : {false, true}) {
            DS::shared().setDark(dark);
            settle();
            const QImage shot = harness.grab(shotPath(QStringLiteral("make-pet-shots"),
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
    // The texts of the screen shown a screen reader cannot read, one a line.
    std::string unread() { return unreadTexts(harness.window(), shown()).join(QStringLiteral("\n  ")).toStdString(); }
    QColor pixelIn(const QImage& shot, const QString& name, QPointF local)
    {
        return shot.pixelColor(item(name)->mapToScene(local).toPoint());
    }
};

TEST_F(MakePetScreens, PhotosToRecognitionToJoin)
{
    rig.studio->openPetFlow();
    load();
    ASSERT_TRUE(showing(QStringLiteral("petStartScreen")));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Add a Pet"));
    EXPECT_EQ(text(QStringLiteral("petStartGo")), QStringLiteral("Join TarvelPet"));
    EXPECT_FALSE(item(QStringLiteral("petStartGo"))->isEnabled());
    EXPECT_FALSE(visible(QStringLiteral("petStartHint")));
    EXPECT_FALSE(visible(QStringLiteral("whatItIs")));
    EXPECT_TRUE(visible(QStringLiteral("petStartDemoNote")));
    // The column and the photo row for a 1000-point page.
    EXPECT_EQ(item(QStringLiteral("flowColumn"))->width(), 720);
    EXPECT_EQ(item(QStringLiteral("petStartPhotos"))->height(), 272);
    EXPECT_TRUE(visible(QStringLiteral("photoSlotChoose-face")));
    shoot(QStringLiteral("start-empty"), [&](const QImage& shot, bool dark) {
        // An empty slot: the quiet fill inside its dashed edge.
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("photoSlot-face"), {40, 30}), token(ds::ColorToken::surfaceSunken, dark)))
            << (dark ? "dark" : "light");
    });
    EXPECT_EQ(unread(), "") << "empty";

    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    settle();
    EXPECT_TRUE(visible(QStringLiteral("petStartHint")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("whatItIsRecognising")); }, 60000));
    EXPECT_EQ(unread(), "") << "recognising";
    EXPECT_TRUE(item(QStringLiteral("petStartGo"))->isEnabled());
    EXPECT_TRUE(visible(QStringLiteral("photoSlotRemove-face")));

    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("whatItIsSpeciesName")); }, 60000));
    EXPECT_TRUE(text(QStringLiteral("whatItIsSpeciesName")).endsWith(QStringLiteral("Cat")));
    EXPECT_EQ(item(QStringLiteral("whatItIsBreed"))->property("text").toString(), QStringLiteral("Tabby"));
    shoot(QStringLiteral("start-recognised"), [&](const QImage& shot, bool dark) {
        // The photo fills its slot: the photo's brown, not the quiet fill.
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("photoSlot-face"), {60, 120}), QColor(120, 80, 40), 6))
            << (dark ? "dark" : "light");
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("whatItIs"), {30, 8}), DS::shared().color()->card()))
            << (dark ? "dark" : "light");
        // The breed field is a well of the appearance shown, past the end of its text.
        QQuickItem* breed = item(QStringLiteral("whatItIsBreed"));
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("whatItIsBreed"), {breed->width() - 20, breed->height() / 2}),
                         token(ds::ColorToken::surfaceSunken, dark)))
            << (dark ? "dark" : "light");
    });
    EXPECT_EQ(unread(), "") << "recognised";

    click(QStringLiteral("whatItIsChange"));
    EXPECT_TRUE(visible(QStringLiteral("whatItIsChooser")));
    EXPECT_TRUE(visible(QStringLiteral("speciesChip-cat")));
    shoot(QStringLiteral("start-choosing"));
    EXPECT_EQ(unread(), "") << "choosing";
    click(QStringLiteral("speciesChip-cat"));
    EXPECT_FALSE(visible(QStringLiteral("whatItIsChooser")));

    click(QStringLiteral("petStartGo"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::onTheWay());
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
}

TEST_F(MakePetScreens, OnTheWayPhasesFailureAndRestart)
{
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    rig.studio->startMaking();
    load();
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Joining TarvelPet"));
    rig.studio->setPhase(PetGenerationPhase::generating);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("onTheWayPhases")));
    EXPECT_TRUE(visible(QStringLiteral("onTheWayFootnote")));
    EXPECT_FALSE(visible(QStringLiteral("onTheWayFailure")));
    QObject* sweep = harness.find(QStringLiteral("onTheWaySweep"));
    ASSERT_NE(sweep, nullptr);
    EXPECT_TRUE(sweep->property("running").toBool());
    auto* card = qobject_cast<PhotoCardItem*>(item(QStringLiteral("onTheWayPhoto")));
    ASSERT_NE(card, nullptr);
    // The photo is read off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->hasPhoto(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->sweepPhase() >= 0; }, 60000));
    DS::shared().motion()->setReduced(true);
    settle();
    EXPECT_FALSE(sweep->property("running").toBool());
    EXPECT_LT(card->sweepPhase(), 0);
    shoot(QStringLiteral("on-the-way"), [&](const QImage& shot, bool dark) {
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("onTheWayPhoto"), {card->width() / 2, card->height() / 2}),
                         QColor(120, 80, 40), 6))
            << (dark ? "dark" : "light");
    });
    EXPECT_EQ(unread(), "") << "on the way";

    // The card form's birthday rows follow the card.
    EXPECT_FALSE(visible(QStringLiteral("cardFormBorn")));
    EXPECT_FALSE(visible(QStringLiteral("cardFormAge")));
    TarvelKit::PetCard petCard = rig.studio->card();
    petCard.birthday = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    petCard.birthdayIsApproximate = false;
    rig.studio->setCard(petCard);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("cardFormBorn")));
    EXPECT_FALSE(visible(QStringLiteral("cardFormAge")));
    petCard.birthdayIsApproximate = true;
    rig.studio->setCard(petCard);
    settle();
    EXPECT_FALSE(visible(QStringLiteral("cardFormBorn")));
    ASSERT_TRUE(visible(QStringLiteral("cardFormAge")));
    EXPECT_EQ(item(QStringLiteral("cardFormAge"))->property("value").toInt(), 2); // on 4 May 2026
    EXPECT_EQ(item(QStringLiteral("cardFormAge"))->property("to").toInt(), 40);

    rig.generator->drawings.back()->fail(std::make_exception_ptr(std::runtime_error("the service is busy")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("onTheWayFailure")); }, 60000));
    DS::shared().motion()->setReduced(false);
    settle();
    EXPECT_FALSE(sweep->property("running").toBool());
    EXPECT_FALSE(visible(QStringLiteral("onTheWayPhases")));
    EXPECT_FALSE(visible(QStringLiteral("onTheWayFootnote")));
    EXPECT_FALSE(visible(QStringLiteral("onTheWayDashboard"))) << "a demo creation never reached the service";
    shoot(QStringLiteral("on-the-way-failed"));
    EXPECT_EQ(unread(), "") << "failed";

    const QString attempt = rig.studio->savedCreation().generationID;
    click(QStringLiteral("onTheWayRestart"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("cancelConfirm")); }, 60000));
    click(QStringLiteral("cancelConfirm"));
    EXPECT_EQ(rig.studio->savedCreation().generationID, attempt);
    EXPECT_EQ(rig.generator->drawings.size(), 1u);

    click(QStringLiteral("onTheWayRestart"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("confirmButton")); }, 60000));
    click(QStringLiteral("confirmButton"));
    EXPECT_NE(rig.studio->savedCreation().generationID, attempt);
    EXPECT_EQ(rig.generator->drawings.size(), 2u);
    EXPECT_EQ(rig.studio->route(), StudioRoute::onTheWay());
}

// Typing the name as the pet arrives: the arrived screen brings the field along, focused, in the
// design system's look, with what was typed; the keys that follow name nothing until Return, which
// names the pet once and goes on to teaching as the main button does.
TEST_F(MakePetScreens, ANameBeingTypedGoesOnOnTheArrivedScreen)
{
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    rig.studio->startMaking();
    load();
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    QQuickItem* field = item(QStringLiteral("cardFormName"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    for (const char key : {'B', 'i', 's'})
        QTest::keyClick(harness.window(), key);
    settle();
    ASSERT_EQ(rig.studio->name(), QStringLiteral("Bis"));
    rig.generator->drawings.back()->resolve(rig.draft(QStringLiteral("tofu")));
    ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")));
    QQuickItem* carried = item(QStringLiteral("arrivedName"));
    ASSERT_TRUE(carried);
    ASSERT_TRUE(QTest::qWaitFor([&] { return carried->hasActiveFocus(); }, 60000));
    EXPECT_EQ(carried->property("text").toString(), QStringLiteral("Bis"));
    // The design system's field: its well and outline, its own plain placeholder.
    EXPECT_EQ(carried->property("outlineColor").value<QColor>(), DS::shared().color()->focus());
    for (const char key : {'c', 'u', 'i', 't'})
        QTest::keyClick(harness.window(), key);
    settle();
    EXPECT_TRUE(rig.renames.empty()) << "named on a key: " << rig.renames.size() << " renames";
    shoot(QStringLiteral("arrived-naming"));
    const ObjectID pet = *rig.studio->route().id;
    QTest::keyClick(harness.window(), Qt::Key_Return);
    settle();
    using Rename = std::pair<ObjectID, QString>;
    EXPECT_EQ(rig.renames, (std::vector<Rename>{{pet, QStringLiteral("Biscuit")}}));
    EXPECT_EQ(rig.studio->route(), StudioRoute::teach(pet)) << "Return goes on as the main button does";
}

// The name typed on the card form while the pet is on its way writes the creation draft only once
// the typing is kept, never on a key: when the field is left, on Return, or before the pet
// arrives; the draft then holds every letter typed.
enum class KeptBy { leaving, returnKey, arrival };

struct CardFormName : MakePetScreens, ::testing::WithParamInterface<KeptBy> {};

TEST_P(CardFormName, IsWrittenWhenKeptNotOnEveryKey)
{
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    rig.studio->startMaking();
    load();
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    QQuickItem* field = item(QStringLiteral("cardFormName"));
    ASSERT_TRUE(field);
    field->forceActiveFocus(Qt::TabFocusReason);
    const qsizetype before = rig.draftsWritten.size();
    for (const char key : {'B', 'i', 's'})
        QTest::keyClick(harness.window(), key);
    settle();
    ASSERT_EQ(rig.studio->name(), QStringLiteral("Bis"));
    EXPECT_EQ(rig.draftsWritten.size(), before) << "a key wrote the draft: " << rig.draftsWritten.join(u',').toStdString();

    switch (GetParam()) {
    case KeptBy::leaving:
        QTest::keyClick(harness.window(), Qt::Key_Tab);
        settle();
        ASSERT_FALSE(field->hasActiveFocus());
        EXPECT_EQ(rig.draftsWritten.size(), before + 1);
        break;
    case KeptBy::returnKey:
        QTest::keyClick(harness.window(), Qt::Key_Return);
        settle();
        EXPECT_EQ(rig.draftsWritten.size(), before + 1);
        // Kept once: leaving the field afterwards writes nothing more.
        QTest::keyClick(harness.window(), Qt::Key_Tab);
        settle();
        EXPECT_EQ(rig.draftsWritten.size(), before + 1);
        break;
    case KeptBy::arrival:
        rig.generator->drawings.back()->resolve(rig.draft(QStringLiteral("tofu")));
        ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")));
        EXPECT_GT(rig.draftsWritten.size(), before);
        break;
    }
    ASSERT_FALSE(rig.draftsWritten.isEmpty());
    EXPECT_EQ(rig.draftsWritten.last(), QStringLiteral("Bis")) << "the draft lost what was typed";
}

INSTANTIATE_TEST_SUITE_P(MakePetScreens, CardFormName,
                         ::testing::Values(KeptBy::leaving, KeptBy::returnKey, KeptBy::arrival),
                         [](const ::testing::TestParamInfo<KeptBy>& info) {
                             switch (info.param) {
                             case KeptBy::leaving: return std::string("Leaving");
                             case KeptBy::returnKey: return std::string("Return");
                             case KeptBy::arrival: return std::string("Arrival");
                             }
                             return std::string();
                         });

// The name field left for another control names the pet then, once, and the screen stays.
TEST_F(MakePetScreens, LeavingTheCarriedNameFieldNamesThePetOnce)
{
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    rig.studio->startMaking();
    load();
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    item(QStringLiteral("cardFormName"))->forceActiveFocus();
    QTest::keyClick(harness.window(), 'B');
    settle();
    rig.generator->drawings.back()->resolve(rig.draft(QStringLiteral("tofu")));
    ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")));
    QQuickItem* carried = item(QStringLiteral("arrivedName"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return carried->hasActiveFocus(); }, 60000));
    for (const char key : {'o', 'b'})
        QTest::keyClick(harness.window(), key);
    settle();
    EXPECT_TRUE(rig.renames.empty());
    const ObjectID pet = *rig.studio->route().id;
    item(QStringLiteral("arrivedNext"))->forceActiveFocus(Qt::TabFocusReason);
    settle();
    using Rename = std::pair<ObjectID, QString>;
    EXPECT_EQ(rig.renames, (std::vector<Rename>{{pet, QStringLiteral("Bob")}}));
    EXPECT_EQ(rig.studio->route(), StudioRoute::arrived(pet));
    carried->forceActiveFocus();
    item(QStringLiteral("arrivedNext"))->forceActiveFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(rig.renames.size(), 1u) << "the same name again";
}

TEST_F(MakePetScreens, ArrivalAndAPetRemovedMeanwhile)
{
    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    rig.studio->setName(QStringLiteral("Tofu"));
    rig.studio->startMaking();
    load();
    rig.generator->drawings.back()->resolve(rig.draft(QStringLiteral("tofu")));
    ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")));
    const ObjectID id = *rig.studio->route().id;
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("tofu has joined TarvelPet"));
    EXPECT_TRUE(visible(QStringLiteral("arrivedTip")));
    EXPECT_TRUE(visible(QStringLiteral("arrivedPreview")));
    EXPECT_EQ(text(QStringLiteral("arrivedNext")), QStringLiteral("Next: Teach It Moves")); // demo mode
    EXPECT_TRUE(item(QStringLiteral("arrivedCard"))->property("hasCard").toBool());
    shoot(QStringLiteral("arrived"), [&](const QImage& shot, bool dark) {
        EXPECT_TRUE(near(pixelIn(shot, QStringLiteral("arrivedTip"), {6, 6}), DS::shared().color()->card()))
            << (dark ? "dark" : "light");
    });

    // Wide, the steps stand beside the whole title; in a narrow window the title keeps its row and
    // the steps go below it rather than cutting its end.
    QQuickItem* title = item(QStringLiteral("studioBarTitle"));
    QQuickItem* steps = item(QStringLiteral("studioBarTrailing"));
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_LT(steps->mapToScene({0, 0}).y(), title->mapToScene({0, title->height()}).y());
    harness.root()->setProperty("width", 620);
    settle();
    EXPECT_FALSE(title->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_GE(steps->mapToScene({0, 0}).y(), title->mapToScene({0, title->height()}).y());
    shoot(QStringLiteral("arrived-narrow"));
    harness.root()->setProperty("width", 1000);
    settle();

    click(QStringLiteral("arrivedTipClose"));
    EXPECT_FALSE(visible(QStringLiteral("arrivedTip")));
    EXPECT_TRUE(rig.settings.boolean(QString::fromLatin1(ArrivedModel::tipSeenKey)));

    // Removed from My Tarvel meanwhile: the bar and its back stay, the body goes.
    rig.shelf->uninstall(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible(QStringLiteral("arrivedRow")); }, 60000));
    EXPECT_FALSE(visible(QStringLiteral("arrivedNext")));
    EXPECT_FALSE(visible(QStringLiteral("arrivedRedraw")));
    EXPECT_TRUE(visible(QStringLiteral("studioBack")));
    shoot(QStringLiteral("arrived-gone"));
    click(QStringLiteral("studioBack"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::home());
}


// Each step starts with the keyboard on its first field: the face photo's Choose… on Add a Pet, and
// on the arrival the way on (no name is carried here). The look field shows that it has the keys:
// its outline turns to the focus colour, 2 px wide, not only a caret.
TEST_F(MakePetScreens, EachStepStartsOnItsFirstField)
{
    rig.studio->openPetFlow();
    load();
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    ASSERT_TRUE(showing(QStringLiteral("petStartScreen")));
    QQuickItem* choose = item(QStringLiteral("photoSlotChoose-face"));
    ASSERT_TRUE(choose);
    EXPECT_TRUE(QTest::qWaitFor([&] { return choose->hasActiveFocus(); }, 60000))
        << "Add a Pet opened with the focus on "
        << (harness.window()->activeFocusItem() ? harness.window()->activeFocusItem()->objectName().toStdString() : "nothing");

    ASSERT_TRUE(rig.studio->setPhoto(rig.photo(QStringLiteral("face.jpg")), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("whatItIsAddLook")); }, 60000));
    QQuickItem* outline = item(QStringLiteral("whatItIsAddLookOutline"));
    ASSERT_TRUE(outline);
    const QColor rest = outline->property("border").value<QObject*>()->property("color").value<QColor>();
    item(QStringLiteral("whatItIsAddLook"))->forceActiveFocus(Qt::TabFocusReason);
    QObject* border = outline->property("border").value<QObject*>();
    EXPECT_EQ(border->property("color").value<QColor>(), DS::shared().color()->focus());
    EXPECT_NE(rest, DS::shared().color()->focus());
    EXPECT_EQ(border->property("width").toReal(), 2);

    rig.studio->setName(QStringLiteral("Tofu"));
    rig.studio->startMaking();
    rig.generator->drawings.back()->resolve(rig.draft(QStringLiteral("tofu")));
    ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")));
    QQuickItem* next = item(QStringLiteral("arrivedNext"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->hasActiveFocus(); }, 60000))
        << "the arrival opened with the focus on "
        << (harness.window()->activeFocusItem() ? harness.window()->activeFocusItem()->objectName().toStdString() : "nothing");
}

// The first keys go where the person types next, in a window whose page area is the focus's home
// (as the main window's): after each photo dialog, answered by a Space on Choose…, the keys are on
// the next empty photo's Choose…, then on "Join TarvelPet" (never on a photo's remove button, whose
// Space would take the photo away again); on the screen that asks the name while the look is
// drawn they are on the Name field, so that a name typed at once lands there, its space too, and
// the screen stays (the bar's Back is not pressed).
TEST_F(MakePetScreens, TheFirstKeysGoWhereThePersonTypes)
{
    rig.studio->openPetFlow();
    load();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    FocusReturn::setHome(item(QStringLiteral("studioPage")));
    ASSERT_TRUE(showing(QStringLiteral("petStartScreen")));
    const auto focusedName = [&] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : std::string("nothing");
    };
    const auto focusOn = [&](const char* name) {
        QQuickItem* wanted = item(QString::fromLatin1(name));
        return wanted && QTest::qWaitFor([&] { return window->activeFocusItem() == wanted; }, 60000);
    };
    ASSERT_TRUE(focusOn("photoSlotChoose-face")) << "Add a Pet opened with the focus on " << focusedName();

    struct Step {
        const char* photo;
        const char* next; // where the keys are once the photo shows
    };
    for (const Step& step : {Step{"face.jpg", "photoSlotChoose-side"}, Step{"side.jpg", "petStartGo"}}) {
        SCOPED_TRACE(step.photo);
        rig.picked = rig.photo(QString::fromLatin1(step.photo));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_TRUE(focusOn(step.next)) << "after the photo dialog the focus is on " << focusedName();
        EXPECT_TRUE(item(QString::fromLatin1(step.next))->property("visualFocus").toBool()) << "no ring on it";
        // Let any move of the focus the photo's coming set off end before it is looked at again.
        settle();
        EXPECT_EQ(window->activeFocusItem(), item(QString::fromLatin1(step.next))) << focusedName();
    }
    EXPECT_EQ(rig.pickMessages.size(), 2);
    EXPECT_EQ(rig.studio->photos().size(), 2u);
    shoot(QStringLiteral("photos-keys-on-join"));

    rig.generator->recognitions.back()->resolve(catRecognition());
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    QTest::keyClick(window, Qt::Key_Space); // Join TarvelPet
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    ASSERT_TRUE(focusOn("cardFormName")) << "the name screen opened with the focus on " << focusedName();
    settle();
    for (const char key : std::string("Mr Tofu"))
        QTest::keyClick(window, key);
    settle();
    EXPECT_EQ(text(QStringLiteral("cardFormName")), QStringLiteral("Mr Tofu"));
    EXPECT_EQ(rig.studio->name(), QStringLiteral("Mr Tofu"));
    EXPECT_TRUE(shown() && shown()->objectName() == QStringLiteral("onTheWayScreen")) << "the space left the screen";
    EXPECT_EQ(rig.studio->route(), StudioRoute::onTheWay());
    shoot(QStringLiteral("on-the-way-name-typed"));
}

// Nothing recognised: the keys on "Join TarvelPet" while it waited go, as it turns off, to a
// species chip of the chooser that asks for the species; Space on a chip picks it, the chooser
// goes, and the keys are on Breed. Never on the bar's Back, whose next Space would leave the page.
TEST_F(MakePetScreens, WithNothingRecognisedTheKeysGoToTheChooserThenBreed)
{
    rig.studio->openPetFlow();
    load();
    QQuickWindow* window = harness.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    FocusReturn::setHome(item(QStringLiteral("studioPage")));
    ASSERT_TRUE(showing(QStringLiteral("petStartScreen")));
    const auto focused = [&] { return window->activeFocusItem(); };
    const auto focusedName = [&] { return focused() ? focused()->objectName().toStdString() : std::string("nothing"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == item(QStringLiteral("photoSlotChoose-face")); }, 60000));
    for (const auto& [photo, next] : {std::pair{"face.jpg", "photoSlotChoose-side"}, std::pair{"side.jpg", "petStartGo"}}) {
        rig.picked = rig.photo(QString::fromLatin1(photo));
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == item(QString::fromLatin1(next)); }, 60000))
            << "after " << photo << " the focus is on " << focusedName();
        settle();
    }
    ASSERT_EQ(rig.studio->photos().size(), 2u);

    Recognition nothing;
    nothing.noAnimal = true;
    rig.generator->recognitions.back()->resolve(nothing);
    ASSERT_TRUE(rig.wait([&] { return !rig.studio->recognizing(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("whatItIsChooser")); }, 60000));
    EXPECT_FALSE(item(QStringLiteral("petStartGo"))->isEnabled());
    const auto onChip = [&] { return focused() && focused()->objectName().startsWith(QStringLiteral("speciesChip-")); };
    EXPECT_TRUE(QTest::qWaitFor(onChip, 60000)) << "with nothing recognised the focus is on " << focusedName();
    settle();
    EXPECT_TRUE(onChip()) << focusedName();
    EXPECT_TRUE(focused()->property("visualFocus").toBool()) << "no ring on " << focusedName();
    shoot(QStringLiteral("start-nothing-recognised-keys-on-chip"));

    const QString chip = focused()->objectName();
    QTest::keyClick(window, Qt::Key_Space);
    settle();
    EXPECT_EQ(rig.studio->card().species, chip.mid(QStringLiteral("speciesChip-").size()));
    EXPECT_FALSE(visible(QStringLiteral("whatItIsChooser")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == item(QStringLiteral("whatItIsBreed")); }, 60000))
        << "after a species chosen with the keys the focus is on " << focusedName();
    settle();
    EXPECT_EQ(focused(), item(QStringLiteral("whatItIsBreed"))) << focusedName();
    EXPECT_EQ(rig.studio->route(), StudioRoute::petStart());
}

} // namespace
