// A person in demo mode turns two photos into a cat on the ledge through the real Studio page: the
// pet door, two photos chosen through the (injected) file picker, recognition, a corrected breed,
// "Join TarvelPet", a name typed while the look is drawn, a quit in the middle of the drawing and
// "Continue" after the restart on the same attempt, then the arrival. The demo generator runs on
// virtual time: its waits end when the test moves time on. The creation's draft.json is checked at
// each step and is gone at the end; the pet is installed and placed once.
#include "QmlHarness.h"
#include "StudioFixture.h"
#include "UiProbes.h"
#include "generation/DemoGenerator.h"
#include "generation/PetForge.h"
#include "base/PageRegistry.h"
#include "studio/view/ArrivedModel.h"
#include "studio/StudioRouter.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;
using namespace UiProbes;

namespace {

struct MakePetRoad : ::testing::Test {
    StudioRig rig;
    // Waits of the demo generator, ended by `moveTimeOn`.
    std::vector<std::shared_ptr<Pending<int>>> waits;
    std::unique_ptr<PetForge> forge;
    std::unique_ptr<QmlHarness> harness;

    MakePetRoad()
    {
        rig.settings.setValue(QString::fromLatin1(Studio::demoModeKey), true);
        PetForge::Environment environment;
        environment.sleep = [this](double, std::stop_token) -> QCoro::Task<> {
            auto wait = std::make_shared<Pending<int>>();
            waits.push_back(wait);
            co_await Wait<int>{wait.get()};
        };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
        ArrivedEnvironment::app().forge = forge.get();
        const struct {
            const char* name;
            const char* file;
        } pages[] = {{"studio/petStart", "PetStartScreen.qml"}, {"studio/onTheWay", "OnTheWayScreen.qml"},
                     {"studio/arrived", "ArrivedScreen.qml"}};
        for (const auto& page : pages)
            PageRegistry::shared().registerPage(QString::fromLatin1(page.name),
                                                QUrl(QStringLiteral("qrc") + moduleFilePath(QString::fromLatin1(page.file))));
        start();
    }
    ~MakePetRoad() override
    {
        harness.reset();
        StudioPageEnvironment::app() = {};
        ArrivedEnvironment::app() = {};
        for (const char* page : {"studio/petStart", "studio/onTheWay", "studio/arrived"})
            PageRegistry::shared().registerPage(QString::fromLatin1(page), QUrl());
    }

    // The app starts: a Studio on the data folder and the Studio page.
    void start()
    {
        Studio::Environment environment = rig.environment();
        environment.makeGenerator = [this](bool) { return std::make_shared<DemoGenerator>(*forge); };
        environment.loadProfile = [this] { return forge->generationProfile(); };
        environment.installDraft = [this](const PetDraft& draft, const QString& name, const TarvelKit::PetCard& card) {
            ++rig.installs;
            return forge->installDraft(draft, name, card);
        };
        rig.studio = std::make_unique<Studio>(*rig.shelf, rig.settings, rig.clock, rig.data, environment);
        StudioPageEnvironment::app() = {rig.studio.get(), rig.shelf.get()};
        harness = std::make_unique<QmlHarness>();
        registerIconProvider(harness->engine());
        ASSERT_TRUE(harness->loadText(R"qml(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 1000; height: 820
                color: DS.color.background
                StudioPage { anchors.fill: parent }
            }
        )qml")) << harness->errors().toStdString();
        settle();
    }
    // The app quits: the page, then the Studio; waits under way are never ended.
    void quit()
    {
        harness.reset();
        StudioPageEnvironment::app() = {};
        rig.quit();
        waits.clear();
    }
    void moveTimeOn()
    {
        // Each wait ended may start the next one.
        for (int round = 0; round < 20 && !waits.empty(); ++round) {
            auto ending = std::move(waits);
            waits.clear();
            for (auto& wait : ending)
                wait->resolve(0);
            settle();
        }
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findItem(harness->window()->contentItem(), name); }
    bool showing(const QString& name)
    {
        return QTest::qWaitFor([&] {
            QQuickItem* shown = harness->item(QStringLiteral("studioRouted"))->property("item").value<QQuickItem*>();
            return shown && shown->objectName() == name;
        }, 60000);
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->isVisible() && target->isEnabled(); }, 60000)) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void type(const QString& field, const QString& text)
    {
        click(field);
        for (const QChar c : text)
            QTest::keyClick(harness->window(), c.toLatin1());
        settle();
    }
    int step() { return item(QStringLiteral("flowSteps"))->property("current").toInt(); }
    // The kept creation record; empty when there is none.
    QJsonObject draft()
    {
        QFile file(rig.creationFolder() + QStringLiteral("/draft.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(MakePetRoad, TwoPhotosBecomeACatOnTheLedge)
{
    ASSERT_TRUE(showing(QStringLiteral("studioHome")));
    click(QStringLiteral("petDoor"));
    ASSERT_TRUE(showing(QStringLiteral("petStartScreen")));
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(draft().isEmpty());

    rig.picked = rig.photo(QStringLiteral("face.jpg"));
    click(QStringLiteral("photoSlotChoose-face"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.studio->photos().size() == 1; }, 60000));
    EXPECT_FALSE(draft().isEmpty()) << "kept after the first photo";
    EXPECT_TRUE(visible(QStringLiteral("whatItIsRecognising")));
    moveTimeOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("whatItIsSpeciesName")); }, 60000));

    rig.picked = rig.photo(QStringLiteral("side.jpg"));
    click(QStringLiteral("photoSlotChoose-side"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.studio->photos().size() == 2; }, 60000));
    moveTimeOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.studio->recognizing(); }, 60000));
    EXPECT_EQ(rig.studio->card().species, QStringLiteral("cat"));

    // The breed corrected by hand.
    QQuickItem* breed = item(QStringLiteral("whatItIsBreed"));
    ASSERT_NE(breed, nullptr);
    breed->setProperty("text", QString());
    type(QStringLiteral("whatItIsBreed"), QStringLiteral("Calico"));
    EXPECT_EQ(rig.studio->card().breed, QStringLiteral("Calico"));
    EXPECT_TRUE(rig.studio->editedBreed());

    click(QStringLiteral("petStartGo"));
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    EXPECT_EQ(step(), 1);
    EXPECT_TRUE(draft().value(QStringLiteral("making")).toBool());
    const QString attempt = rig.studio->savedCreation().generationID;

    type(QStringLiteral("cardFormName"), QStringLiteral("Miso"));
    EXPECT_EQ(rig.studio->name(), QStringLiteral("Miso"));
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Miso is joining TarvelPet"));

    // Quit in the middle of the drawing; everything is kept.
    quit();
    EXPECT_EQ(draft().value(QStringLiteral("name")).toString(), QStringLiteral("Miso"));
    EXPECT_EQ(rig.shelf->userTemplates().size(), 0u);
    start();
    ASSERT_TRUE(showing(QStringLiteral("studioHome")));
    click(QStringLiteral("continueCreation"));
    ASSERT_TRUE(showing(QStringLiteral("onTheWayScreen")));
    EXPECT_TRUE(visible(QStringLiteral("onTheWayFailure"))) << "the kept creation waits to be continued";
    click(QStringLiteral("onTheWayContinue"));
    EXPECT_EQ(rig.studio->savedCreation().generationID, attempt);
    EXPECT_TRUE(visible(QStringLiteral("onTheWayPhases")));

    moveTimeOn();
    ASSERT_TRUE(showing(QStringLiteral("arrivedScreen")))
        << rig.studio->problemText().toStdString() << " " << int(rig.studio->route().kind) << " " << waits.size();
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Miso has joined TarvelPet"));
    EXPECT_TRUE(draft().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
    EXPECT_EQ(rig.installs, 1);
    ASSERT_EQ(rig.shelf->userTemplates().size(), 1u);
    const TarvelKit::ObjectID id = *rig.studio->route().id;
    EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u);
}

} // namespace
