// The workbench drawn offscreen: a piece's workbench inside the real Studio page (breathing
// switch, category, size; "Small" on two placed copies saves twice), a cat's workbench on a wide
// and a narrow page (summary beside or under the preview, the move cards, a sample played on the
// demo cat), the rename alert's Cancel, and Delete through the More menu for a training pet, a
// starter piece and a piece on a read-only world. Each page is drawn light and dark (PNGs under
// workbench-shots/ in the build folder, to look at) and checked by its items and pixels.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "WorkbenchFixture.h"
#include "base/PageRegistry.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "world/MyPieceModel.h"
#include "ui/PieceSizes.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <latch>
#include <PictureHeader.h>
#include <gtest/gtest.h>

using namespace workbenchtest;
using namespace UiProbes;

namespace {

struct WorkbenchScreenRig {
    WorkbenchRig w;
    std::unique_ptr<QmlHarness> harness;

    WorkbenchScreenRig() { point(); }
    ~WorkbenchScreenRig()
    {
        harness.reset(); // the page goes before the stores it reads
        StudioPageEnvironment::app() = {};
        WorkbenchEnvironment::app() = {};
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        PageRegistry::shared().registerPage(QStringLiteral("studio/workbench"), QUrl());
        DS::shared().setDark(false);
        DS::shared().followDesktop();
    }
    // Points the pages at the rig's stores (again after the rig reopens them).
    void point()
    {
        StudioPageEnvironment environment;
        environment.studio = w.rig.studio.get();
        environment.shelf = w.rig.shelf.get();
        environment.forge = w.forge.get();
        StudioPageEnvironment::app() = environment;
        WorkbenchEnvironment::app() = w.environment();
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        MyPieceEnvironment::app().shelf = w.rig.shelf.get();
        PageRegistry::shared().registerPage(QStringLiteral("studio/workbench"),
                                            QUrl(QStringLiteral("qrc") + moduleFilePath(QStringLiteral("Workbench.qml"))));
    }

    // The Studio page on the piece's workbench route (pets go to their home page there, so a pet's
    // workbench is loaded on its own).
    void load(const ObjectID& id, int width, bool throughStudio, int height = 900)
    {
        harness = std::make_unique<QmlHarness>();
        registerIconProvider(harness->engine());
        w.rig.studio->setRoute(StudioRoute::workbench(id));
        const QString page = throughStudio ? QStringLiteral("StudioPage { anchors.fill: parent }")
                                           : QStringLiteral("Workbench { anchors.fill: parent; pieceId: \"%1\" }").arg(id.rawValue);
        ASSERT_TRUE(harness->loadText(QStringLiteral(R"qml(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: %1; height: %3
                color: DS.color.background
                %2
            }
        )qml")
                                          .arg(width)
                                          .arg(page)
                                          .arg(height)
                                          .toUtf8()))
            << harness->errors().toStdString();
        settle();
        if (throughStudio) {
            const QQuickItem* routed = harness->item(QStringLiteral("studioRouted"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
        }
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return findItem(harness->window()->contentItem(), name); }
    bool visible(const QString& name)
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    void click(QQuickItem* target, const QString& name)
    {
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->isVisible(); }, 60000)) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void click(const QString& name) { click(item(name), name); }
    // Opens the More menu and picks an entry once it shows.
    void menu(const QString& entry)
    {
        click(QStringLiteral("workbenchMore"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(entry); }, 60000)) << entry.toStdString();
        QQuickItem* menuItem = item(entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuItem->opacity() == 1.0; }, 60000));
        click(entry);
    }
    void type(const QString& text)
    {
        for (const QChar ch : text)
            QTest::keyClick(harness->window(), ch.toLatin1());
        settle();
    }
    QString text(const QString& name)
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<missing>");
    }
    WorkbenchModel* store() { return item(QStringLiteral("workbench"))->property("store").value<WorkbenchModel*>(); }

    // Draws the page light and dark; the ground at the bottom corner is the page's background and
    // the chip over the preview stands out on its raised surface.
    void shoot(const QString& name, const std::function<void(const QImage&, bool)>& probe = {})
    {
        for (const bool dark : {false, true}) {
            DS::shared().setDark(dark);
            settle();
            const QImage shot = harness->grab(
                shotPath(QStringLiteral("workbench-shots"), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"))));
            const std::string side = name.toStdString() + (dark ? " dark" : " light");
            EXPECT_TRUE(near(shot.pixelColor(2, shot.height() - 2), token(ds::ColorToken::background, dark))) << side;
            const QQuickItem* chip = item(QStringLiteral("workbenchChip"));
            ASSERT_NE(chip, nullptr) << side;
            const QPoint inside = chip->mapToScene(QPointF(chip->width() - 4, chip->height() / 2)).toPoint();
            EXPECT_TRUE(near(shot.pixelColor(inside), token(ds::ColorToken::surfaceRaised, dark), 6)) << side;
            if (probe)
                probe(shot, dark);
        }
        DS::shared().setDark(false);
        settle();
    }
};

struct WorkbenchScreens : ::testing::Test {
    WorkbenchScreenRig s;
};

TEST_F(WorkbenchScreens, APieceWithBreathingCategoryAndSizes)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("me/teapot"), .name = QStringLiteral("Teapot"),
                                     .tags = {QStringLiteral("ornament")}, .motion = {QStringLiteral("breathe")}, .placed = 2});
    s.point();
    s.load(id, 1000, true);
    ASSERT_TRUE(s.visible(QStringLiteral("workbench")));
    EXPECT_EQ(s.text(QStringLiteral("studioBarTitle")), QStringLiteral("Teapot"));
    EXPECT_TRUE(s.visible(QStringLiteral("workbenchBreathing")));
    EXPECT_TRUE(s.item(QStringLiteral("workbenchBreathing"))->property("checked").toBool());
    EXPECT_FALSE(s.visible(QStringLiteral("petBehaviorSummary")));
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchMoves")));
    EXPECT_EQ(s.text(QStringLiteral("workbenchCategoryText")), QStringLiteral("Ornaments"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchChipText")), QStringLiteral("Your creation"));
    EXPECT_EQ(s.item(QStringLiteral("workbenchPreviewColumn"))->width(), 360);
    EXPECT_TRUE(s.item(QStringLiteral("workbenchSize"))->isEnabled());
    s.shoot(QStringLiteral("workbench-piece"));

    // "Small": both copies, one save each.
    QSignalSpy saves(s.w.rig.shelf.get(), &Shelf::instancesChanged);
    s.click(QStringLiteral("segment0"));
    EXPECT_EQ(saves.count(), 2);
    for (const auto& copy : s.w.rig.shelf->instancesOf(id))
        EXPECT_DOUBLE_EQ(copy.placement.scale, 0.75);
    EXPECT_DOUBLE_EQ(s.store()->shownSize(), 0.75);

    // Breathing off through the switch.
    s.click(QStringLiteral("workbenchBreathing"));
    EXPECT_TRUE(s.w.manifest(id)->look.motion.empty());
    EXPECT_FALSE(s.item(QStringLiteral("workbenchBreathing"))->property("checked").toBool());
    EXPECT_EQ(s.store()->previewRequest(), 1);

    s.click(QStringLiteral("studioBack"));
    EXPECT_EQ(s.w.rig.studio->route(), StudioRoute::home());
}

// A piece that came with the app is made the person's own on a worker when its switch is turned:
// meanwhile the switch and the category wait beside a spinner, then the switch shows the change.
TEST_F(WorkbenchScreens, AStartersSwitchWaitsWhileThePieceIsMadeTheirOwn)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("tarvel/fern"), .name = QStringLiteral("Fern"),
                                     .tags = {QStringLiteral("plant")}, .starter = true});
    s.point();
    s.load(id, 1000, true);
    ASSERT_FALSE(s.item(QStringLiteral("workbenchBreathing"))->property("checked").toBool());
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchTakingIn")));
    // The copy's check of its pictures waits until the test has seen the page wait.
    const auto checked = std::make_shared<std::latch>(1);
    TarvelKit::setPackagePictureCheck([checked](const QString&, const QString&) -> TarvelKit::PackagePictureAnswer {
        checked->wait();
        return {};
    });
    const auto done = qScopeGuard([checked] {
        if (!checked->try_wait())
            checked->count_down();
        TarvelKit::setPackagePictureCheck({});
    });
    s.click(QStringLiteral("workbenchBreathing"));
    EXPECT_TRUE(s.visible(QStringLiteral("workbenchTakingIn")));
    EXPECT_TRUE(s.visible(QStringLiteral("workbenchCategoryTakingIn")));
    EXPECT_FALSE(s.item(QStringLiteral("workbenchBreathing"))->isEnabled());
    EXPECT_FALSE(s.item(QStringLiteral("workbenchCategory"))->isEnabled());
    s.shoot(QStringLiteral("workbench-starter-taking-in"));
    checked->count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.visible(QStringLiteral("workbenchTakingIn")); }, 60000));
    EXPECT_TRUE(s.item(QStringLiteral("workbenchBreathing"))->property("checked").toBool());
    EXPECT_TRUE(s.item(QStringLiteral("workbenchBreathing"))->isEnabled());
    EXPECT_TRUE(s.item(QStringLiteral("workbenchCategory"))->isEnabled());
    ASSERT_TRUE(s.w.rig.shelf->installed().package(id));
    EXPECT_EQ(s.w.rig.shelf->installed().package(id)->manifest.look.motion, std::vector{TarvelKit::Motion::breathe});
    s.shoot(QStringLiteral("workbench-starter-taken-in"));
}

// Each showing of the page, not only its first, starts it afresh: back from another page of the
// window, the name is filled in again and the preview starts from the beginning.
TEST_F(WorkbenchScreens, EachShowingStartsThePageAfresh)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("me/teapot"), .name = QStringLiteral("Teapot"),
                                     .tags = {QStringLiteral("ornament")}, .motion = {QStringLiteral("breathe")}});
    s.point();
    s.load(id, 1000, true);
    auto* window = qobject_cast<QQuickItem*>(s.harness->root());
    ASSERT_TRUE(window);
    WorkbenchModel* store = s.store();
    ASSERT_TRUE(store);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        s.click(QStringLiteral("workbenchBreathing"));
        ASSERT_EQ(store->previewRequest(), 1);
        store->setName(QStringLiteral("Kettle"));

        window->setVisible(false);
        s.settle();
        EXPECT_EQ(store->previewRequest(), 1) << "nothing happens while hidden";
        EXPECT_EQ(store->name(), QStringLiteral("Kettle"));
        window->setVisible(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store->previewRequest() == 0; }, 60000));
        EXPECT_EQ(store->name(), QStringLiteral("Teapot"));
        EXPECT_EQ(s.store(), store) << "the same page, shown again";
    }
}

TEST_F(WorkbenchScreens, AnUnplacedPieceHasItsSizeDisabled)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("me/teapot"), .tags = {QStringLiteral("ornament")}});
    s.point();
    s.load(id, 700, true);
    ASSERT_TRUE(s.visible(QStringLiteral("workbenchSize")));
    EXPECT_FALSE(s.item(QStringLiteral("workbenchSize"))->isEnabled());
    EXPECT_EQ(s.item(QStringLiteral("workbenchSize"))->property("selection").toDouble(), 1.0);
    s.click(QStringLiteral("segment0"));
    EXPECT_DOUBLE_EQ(savedPieceSize(s.w.rig.settings, id.rawValue), 1.0);
}

TEST_F(WorkbenchScreens, AMissingPieceShowsTheBarAlone)
{
    s.load(ObjectID(QStringLiteral("me/gone")), 800, true);
    ASSERT_TRUE(s.visible(QStringLiteral("studioBack")));
    EXPECT_EQ(s.text(QStringLiteral("studioBarTitle")), QString());
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchScroll")));
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchMore")));
}

TEST_F(WorkbenchScreens, ACatsWorkbenchWithItsMovesWideAndNarrow)
{
    const ObjectID id = s.w.install({.clips = {QStringLiteral("purr")}});
    s.w.saveJob(id, {QStringLiteral("tricks")});
    s.w.open();
    s.point();
    s.load(id, 1000, false, 1300);
    ASSERT_TRUE(s.visible(QStringLiteral("petBehaviorSummary")));
    EXPECT_EQ(s.text(QStringLiteral("studioBarTitle")), QStringLiteral("Miso"));
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchBreathing")));
    const QQuickItem* preview = s.item(QStringLiteral("workbenchPreviewColumn"));
    const QQuickItem* summary = s.item(QStringLiteral("petBehaviorSummary"));
    // 1000 - 56 = 944 of room: side by side at (944 - 18) / 2.
    EXPECT_EQ(preview->width(), 463);
    EXPECT_GT(summary->mapToScene({0, 0}).x(), preview->mapToScene({0, 0}).x() + preview->width());
    EXPECT_EQ(s.text(QStringLiteral("behaviorClick")), QStringLiteral("Gentle wiggle"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchLearnedCount")), QStringLiteral("2 / 4"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchHeading")), QStringLiteral("Appearance"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchChipText")), QStringLiteral("Your pet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("actionPackCard_empty")); }, 60000));
    // The job: "tricks" is learning; every Teach is disabled while busy; play stays.
    EXPECT_TRUE(s.visible(QStringLiteral("packPlay_play")));
    EXPECT_FALSE(s.visible(QStringLiteral("packTeach_tricks")));
    EXPECT_TRUE(s.visible(QStringLiteral("packMore_basics")));
    EXPECT_FALSE(s.item(QStringLiteral("packTeach_play"))->isEnabled());
    EXPECT_TRUE(s.item(QStringLiteral("packPlay_play"))->isEnabled());
    EXPECT_FALSE(s.visible(QStringLiteral("packPlay_tricks"))); // no sample of "roll"
    s.shoot(QStringLiteral("workbench-pet"));

    // Playing the sample: the demo cat plays "pounce" under its chip, with the note and Replay.
    s.click(QStringLiteral("packPlay_play"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchChipText")), QStringLiteral("Demo cat"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchHeading")), QStringLiteral("Pack play"));
    EXPECT_TRUE(s.visible(QStringLiteral("workbenchSampleNote")));
    EXPECT_TRUE(s.visible(QStringLiteral("workbenchReplay")));
    const auto* bench = s.item(QStringLiteral("workbenchPreview"))->property("item").value<QQuickItem*>();
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(bench->property("folder").toString(), s.w.demoCat->root());
    EXPECT_EQ(bench->property("selectedClip").toString(), QStringLiteral("pounce"));
    s.shoot(QStringLiteral("workbench-pet-sample"), [&](const QImage& shot, bool dark) {
        // The selected card is filled with the accent tint.
        const QQuickItem* card = s.item(QStringLiteral("actionPackCard_play"));
        const QPoint inside = card->mapToScene(QPointF(card->width() - 6, card->height() / 2)).toPoint();
        EXPECT_TRUE(near(shot.pixelColor(inside), token(ds::ColorToken::accentSoft, dark), 10)) << dark;
    });
    // Replay builds a new preview.
    s.click(QStringLiteral("workbenchReplay"));
    const auto* again = s.item(QStringLiteral("workbenchPreview"))->property("item").value<QQuickItem*>();
    EXPECT_NE(again, bench);
    EXPECT_EQ(s.store()->previewRequest(), 2);

    // Narrow: stacked at 360 with the summary under the preview.
    s.load(id, 560, false, 1900);
    ASSERT_TRUE(s.visible(QStringLiteral("petBehaviorSummary")));
    EXPECT_EQ(s.item(QStringLiteral("workbenchPreviewColumn"))->width(), 360);
    EXPECT_GT(s.item(QStringLiteral("petBehaviorSummary"))->mapToScene({0, 0}).y(),
              s.item(QStringLiteral("workbenchPreviewColumn"))->mapToScene({0, 0}).y() + 360);
    s.shoot(QStringLiteral("workbench-pet-narrow"));
}

// The road the Studio page leaves to a pet's workbench: its route is chosen when it changes, so a
// pet installed while its id's workbench shows (a package still arriving) keeps that page, which
// then shows the pet's moves, its action packs and its everyday behaviour.
TEST_F(WorkbenchScreens, APetArrivingUnderItsOpenWorkbenchGetsItsMoves)
{
    const ObjectID id(PieceShape{}.id);
    s.load(id, 1000, true, 1300);
    ASSERT_TRUE(s.visible(QStringLiteral("studioBack")));
    EXPECT_FALSE(s.visible(QStringLiteral("petBehaviorSummary")));
    ASSERT_EQ(s.w.install({.clips = {QStringLiteral("purr")}}), id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("petBehaviorSummary")); }, 60000));
    EXPECT_EQ(s.text(QStringLiteral("studioBarTitle")), QStringLiteral("Miso"));
    EXPECT_EQ(s.text(QStringLiteral("workbenchLearnedCount")), QStringLiteral("2 / 4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("actionPackCard_empty")); }, 60000));
    EXPECT_EQ(s.text(QStringLiteral("behaviorClick")), QStringLiteral("Gentle wiggle"));
}

TEST_F(WorkbenchScreens, RenameCancelKeepsTheName)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("me/teapot"), .name = QStringLiteral("Teapot"),
                                     .tags = {QStringLiteral("ornament")}});
    s.point();
    s.load(id, 800, true);
    s.menu(QStringLiteral("workbenchRename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("workbenchNameField")); }, 60000));
    EXPECT_EQ(s.text(QStringLiteral("workbenchNameField")), QStringLiteral("Teapot"));
    QQuickItem* field = s.item(QStringLiteral("workbenchNameField"));
    // A screen reader hears a dialog named by what it does, and reads every text in it.
    EXPECT_TRUE(UiProbes::namedDialogAround(field, QStringLiteral("Rename…")));
    EXPECT_TRUE(UiProbes::readsEveryText(s.harness->window(), field->parentItem()));
    field->forceActiveFocus();
    QTest::keyClick(s.harness->window(), Qt::Key_A, Qt::ControlModifier);
    s.type(QStringLiteral("Kettle"));
    s.settle();
    EXPECT_EQ(s.store()->name(), QStringLiteral("Kettle"));
    s.click(QStringLiteral("workbenchRenameCancel"));
    EXPECT_FALSE(s.store()->renaming());
    EXPECT_EQ(s.store()->name(), QStringLiteral("Teapot"));
    EXPECT_EQ(s.w.manifest(id)->name.resolved({QStringLiteral("en")}), QStringLiteral("Teapot"));

    // Save hands the name to the forge.
    s.menu(QStringLiteral("workbenchRename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("workbenchRenameSave")); }, 60000));
    s.item(QStringLiteral("workbenchNameField"))->forceActiveFocus();
    QTest::keyClick(s.harness->window(), Qt::Key_A, Qt::ControlModifier);
    s.type(QStringLiteral("Kettle"));
    s.click(QStringLiteral("workbenchRenameSave"));
    EXPECT_EQ(s.w.manifest(id)->name.resolved({QStringLiteral("en")}), QStringLiteral("Kettle"));
    EXPECT_EQ(s.text(QStringLiteral("studioBarTitle")), QStringLiteral("Kettle"));
}

// Delete through the menu and the confirmation: the Shelf answers first, so a starter piece or a
// read-only world keeps the piece and its training; the page goes back in every case.
TEST(WorkbenchScreenDelete, TrainingPetStarterPieceAndReadOnlyWorld)
{
    const struct {
        const char* name;
        PieceShape shape;
        bool readOnly;
        bool removed;
    } cases[] = {
        {"a training pet", {}, false, true},
        {"a starter piece", {.id = QStringLiteral("tarvel/fern"), .starter = true}, false, false},
        {"a read-only world", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkbenchScreenRig s;
        const ObjectID id = s.w.install(c.shape);
        s.w.saveJob(id, {QStringLiteral("tricks")});
        s.w.open(c.readOnly);
        s.point();
        ASSERT_TRUE(s.w.forge->job(id));
        s.load(id, 900, false);
        s.menu(QStringLiteral("workbenchDelete"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("confirmButton")); }, 60000));
        EXPECT_EQ(s.text(QStringLiteral("confirmTitle")), QStringLiteral("Delete Miso?"));
        s.click(QStringLiteral("confirmButton"));
        EXPECT_EQ(s.w.rig.studio->route(), StudioRoute::home());
        EXPECT_EQ(s.w.forge->job(id).has_value(), !c.removed);
        if (c.removed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !s.w.rig.shelf->templateFor(id); }, 60000));
        else
            EXPECT_TRUE(s.w.rig.shelf->templateFor(id));
    }
}

// Another account's pet is read-only on its workbench: no "Delete", no "Rename…", and a request
// that comes all the same changes nothing.
TEST_F(WorkbenchScreens, AnotherAccountsPetCannotBeDeletedOrRenamed)
{
    const ObjectID id = s.w.install({});
    s.w.rig.shelf->hooks().mayRemove = [](const TarvelKit::ObjectPackage&) { return false; };
    s.point();
    s.load(id, 900, false);
    s.click(QStringLiteral("workbenchMore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("workbenchRename")); }, 60000));
    EXPECT_FALSE(s.visible(QStringLiteral("workbenchDelete")));
    EXPECT_FALSE(s.item(QStringLiteral("workbenchRename"))->isEnabled());
    EXPECT_FALSE(s.store()->canDelete());
    s.store()->requestDelete();
    EXPECT_FALSE(s.store()->confirmingDelete());
    s.store()->confirmDelete();
    s.settle();
    EXPECT_TRUE(s.w.rig.shelf->templateFor(id));
    EXPECT_TRUE(s.w.rig.shelf->uninstalling().empty());
}

// Deleting from inside the Studio page: the route goes home and the page is taken down while its
// own confirmation is still answering.
TEST_F(WorkbenchScreens, DeleteInsideTheStudioPageGoesHome)
{
    const ObjectID id = s.w.install({.id = QStringLiteral("me/teapot"), .name = QStringLiteral("Teapot"),
                                     .tags = {QStringLiteral("ornament")}, .placed = 1});
    s.point();
    s.load(id, 900, true);
    // The category picker has been used (its list opened and chosen from) before the page goes.
    s.click(QStringLiteral("workbenchCategory"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("workbenchKind_plant")); }, 60000));
    QQuickItem* plants = s.item(QStringLiteral("workbenchKind_plant"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plants->opacity() == 1.0; }, 60000));
    s.click(plants, QStringLiteral("workbenchKind_plant"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.w.manifest(id)->tags == std::vector{QStringLiteral("plant")}; }, 60000));
    s.menu(QStringLiteral("workbenchDelete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.visible(QStringLiteral("confirmButton")); }, 60000));
    s.click(QStringLiteral("confirmButton"));
    EXPECT_EQ(s.w.rig.studio->route(), StudioRoute::home());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.w.rig.shelf->templateFor(id); }, 60000));
    EXPECT_TRUE(s.w.rig.shelf->instancesOf(id).empty());
    for (int i = 0; i < 20; ++i)
        s.settle();
}

} // namespace
