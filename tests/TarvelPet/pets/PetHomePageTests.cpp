// A pet's home page drawn offscreen in light and dark (PNGs under the tests folder's "pet-home"):
// a pet that knows a move, has a stopped training job and more it could learn; a kind of pet that
// cannot learn moves; and the card action row (dividers, equal widths, whole cells clickable).

#include "../studio/StudioFixture.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "generation/PetForge.h"
#include "pets/PetHomeModel.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/MyPieceModel.h"
#include "ui/TarvelIconProvider.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;
using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;

namespace {

struct HomePageAppearance {
    explicit HomePageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~HomePageAppearance() { DS::shared().setDark(false); }
};

// Packs "hops" (hop) and "spins" (spin) and "rolls" (roll).
GenerationProfile homePageProfile()
{
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    for (const char* name : {"hop", "spin", "roll"}) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(name);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
        GenerationProfile::PackSpec pack;
        pack.id = move.name + u's';
        pack.title = TarvelKit::LocalizedText{{QStringLiteral("en"), move.name.left(1).toUpper() + move.name.mid(1)}};
        pack.symbol = QStringLiteral("star");
        pack.moves = {move.name};
        p.packs.push_back(pack);
    }
    return p;
}

struct HomePageRig {
    StudioRig rig;
    std::unique_ptr<PetForge> forge;
    QmlHarness harness;
    ObjectID pet;

    // `species`: the pet's species tag; `stoppedJob`: an interrupted job teaching "spins".
    HomePageRig(const QString& species, bool stoppedJob)
    {
        TarvelKit::ObjectPackage package = writePackage(rig.folder.file(QStringLiteral("sources")),
                                                        ObjectID(QStringLiteral("me/miso")), QStringLiteral("Miso"));
        auto manifest = package.manifest;
        manifest.tags = {QStringLiteral("pet"), species};
        const GenerationProfile profile = homePageProfile();
        manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/still.png");
        for (const auto& clip : profile.move(QStringLiteral("hop"))->clips())
            manifest.look.clips[clip.name] = TarvelKit::Clip(
                QStringLiteral("look/still.png"), {TarvelKit::FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10,
                TarvelKit::Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt, false,
                std::nullopt);
        TarvelKit::ObjectPackage(package.root(), manifest).save();
        pet = rig.shelf->install(package.root()).manifest.id;
        rig.shelf->place(pet);
        if (stoppedJob)
            writeTestFile(rig.data + QStringLiteral("/training.json"),
                          R"([{"id": "me/miso", "packs": ["spins"], "replacing": []}])");
        rig.makeStudio();
        PetForge::Environment environment;
        environment.loadProfile = [] { return homePageProfile(); };
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
        MyPieceEnvironment::app().shelf = rig.shelf.get();
        StudioPageEnvironment::app().studio = rig.studio.get();
        StudioPageEnvironment::app().shelf = rig.shelf.get();
        StudioPageEnvironment::app().forge = forge.get();
        PetHomeEnvironment& home = PetHomeEnvironment::app();
        home = {};
        home.studio = rig.studio.get();
        home.shelf = rig.shelf.get();
        home.forge = forge.get();
        home.settings = &rig.settings;
        home.loadProfile = [] { return homePageProfile(); };
        home.account = [] { return nullptr; };
        home.teachFacts = [](const TarvelKit::ObjectPackage&) { return TeachFacts{.demoMode = true}; };
        home.reduceMotion = [] { return true; };
        registerIconProvider(harness.engine());
    }
    ~HomePageRig()
    {
        harness.window()->close();
        PetHomeEnvironment::app() = {};
        StudioPageEnvironment::app() = {};
        MyPieceEnvironment::app().shelf = nullptr;
    }

    bool load(int width = 768, int height = 1100)
    {
        const QByteArray qml = QByteArrayLiteral("import QtQuick\nimport TarvelPet\nPetHome { width: ") + QByteArray::number(width)
                               + "; height: " + QByteArray::number(height) + "; pieceId: \"me/miso\" }";
        return harness.loadText(qml);
    }
    QQuickItem* item(const QString& name) const { return UiProbes::findItem(harness.window()->contentItem(), name); }
};

QString homeShot(const char* name, bool dark)
{
    return UiProbes::shotPath(QStringLiteral("pet-home"),
                              QStringLiteral("%1-%2").arg(QString::fromLatin1(name), dark ? "dark" : "light"));
}

} // namespace

TEST(PetHomePage, LearnedStoppedAndAvailableInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), true);
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        PetHomeModel* store = r.harness.root()->property("store").value<PetHomeModel*>();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->learnedTiles().size(), 1);
        EXPECT_EQ(store->trainingTiles().size(), 1);
        EXPECT_EQ(store->availableTiles().size(), 1); // rolls
        EXPECT_EQ(store->restartTitle(), QStringLiteral("Continue"));
        EXPECT_EQ(store->moreForm(), QStringLiteral("select"));

        const QImage shot = r.harness.grab(homeShot("learned-stopped", dark));
        ASSERT_FALSE(shot.isNull());
        // The page's widths at 768: content 720, side 272, card 432.
        QQuickItem* preview = r.item(QStringLiteral("petHomePreview"));
        ASSERT_TRUE(preview);
        EXPECT_DOUBLE_EQ(preview->width(), 272);
        QQuickItem* actions = r.item(QStringLiteral("petHomeCardActions"));
        ASSERT_TRUE(actions);
        EXPECT_DOUBLE_EQ(actions->width(), 432);
        EXPECT_TRUE(r.item(QStringLiteral("learningBlock"))->isVisible());
        EXPECT_TRUE(r.item(QStringLiteral("restartTraining"))->isVisible());
        EXPECT_EQ(r.item(QStringLiteral("petHomeName"))->property("text").toString(), QStringLiteral("Miso"));
        // The background is the page's: the actions bar is drawn in the raised surface colour.
        const QPointF inBar = actions->mapToScene(QPointF(6, 25));
        const QColor bar = shot.pixelColor(inBar.toPoint());
        const QColor surface = UiProbes::token(ds::ColorToken::surfaceRaised, dark);
        EXPECT_NEAR(bar.red(), surface.red(), 6);
        EXPECT_NEAR(bar.green(), surface.green(), 6);
        EXPECT_NEAR(bar.blue(), surface.blue(), 6);

        // Ticking the pack to learn shows the teach bar; clearing it hides the bar again.
        store->toggle(QStringLiteral("rolls"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.item(QStringLiteral("teachBar")) && r.item(QStringLiteral("teachBar"))->isVisible(); }, 5000));
        r.harness.grab(homeShot("chosen", dark));
        store->clearSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.item(QStringLiteral("teachBar"))->isVisible(); }, 5000));
    }
}

TEST(PetHomePage, AKindThatCannotLearnIsToldWhy)
{
    for (const bool dark : {false, true}) {
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("dog"), false);
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        r.harness.grab(homeShot("cannot-learn", dark));
        PetHomeModel* store = r.harness.root()->property("store").value<PetHomeModel*>();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->moreForm(), QStringLiteral("explain"));
        EXPECT_FALSE(r.item(QStringLiteral("learningBlock"))->isVisible());
        EXPECT_TRUE(r.item(QStringLiteral("moreItCouldLearn"))->isVisible());
    }
}

TEST(PetHomePage, GoneFromTheShelfTheNarrowPageIsEmpty)
{
    HomePageRig r(QStringLiteral("cat"), false);
    ASSERT_TRUE(r.load(300, 800)) << r.harness.errors().toStdString();
    EXPECT_DOUBLE_EQ(r.item(QStringLiteral("petHomePreview"))->width(), 91);
    EXPECT_DOUBLE_EQ(r.item(QStringLiteral("petHomeCardActions"))->width(), 145);
    ASSERT_TRUE(r.rig.shelf->uninstall(r.pet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.item(QStringLiteral("petHomeBody"))->isVisible(); }, 10000));
}

namespace {

struct CardActionsRig {
    QmlHarness harness;
    bool load(int count)
    {
        registerIconProvider(harness.engine());
        QByteArray entries;
        const char* titles[] = {"Profile", "Edit", "Save Image", "Share", "Its Year"};
        for (int i = 0; i < count; ++i)
            entries += QByteArray(i ? "," : "") + "{ title: \"" + titles[i] + "\", symbol: \"star\" }";
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nItem { width: 420; height: 80\n"
                               "property var runs: []\n"
                               "CardActions { objectName: \"row\"; y: 10; width: 420; actions: [" + entries + "]\n"
                               "onTriggered: (index, title) => parent.runs = parent.runs.concat([title]) } }";
        return harness.loadText(qml);
    }
    QList<QQuickItem*> visible(const QString& name)
    {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == name && item->isVisible())
                out << item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(harness.window()->contentItem());
        return out;
    }
};

} // namespace

TEST(CardActionsRow, DividersAndEqualWidths)
{
    struct Case {
        int entries;
        int dividers;
    };
    for (const Case c : {Case{1, 0}, Case{5, 4}}) {
        CardActionsRig r;
        ASSERT_TRUE(r.load(c.entries)) << r.harness.errors().toStdString();
        r.harness.grab();
        EXPECT_EQ(r.visible(QStringLiteral("cardActionDivider")).size(), c.dividers);
        QList<QQuickItem*> cells;
        for (const char* title : {"Profile", "Edit", "Save Image", "Share", "Its Year"})
            cells << r.visible(QStringLiteral("cardAction_") + QString::fromLatin1(title));
        ASSERT_EQ(cells.size(), c.entries);
        const double expected = (420 - 0.5 * c.dividers) / c.entries;
        for (QQuickItem* cell : cells) {
            EXPECT_NEAR(cell->width(), expected, 0.01);
            EXPECT_DOUBLE_EQ(cell->height(), 50);
        }
    }
}

TEST(CardActionsRow, AClickAwayFromTheLabelRunsThatEntry)
{
    CardActionsRig r;
    ASSERT_TRUE(r.load(5));
    r.harness.grab();
    QQuickItem* share = r.visible(QStringLiteral("cardAction_Share")).value(0);
    ASSERT_TRUE(share);
    // Near the cell's bottom-left corner, away from its icon and title.
    const QPointF corner = share->mapToScene(QPointF(5, 46));
    QTest::mouseClick(r.harness.window(), Qt::LeftButton, {}, corner.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.harness.root()->property("runs").toStringList().size() == 1; }, 5000));
    EXPECT_EQ(r.harness.root()->property("runs").toStringList(), QStringList{QStringLiteral("Share")});
}

TEST(PetHomePage, AVideoExportShowsItsProgress)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), false);
        QPromise<void> release;
        QFuture<void> released = release.future();
        bool finished = false;
        PetHomeEnvironment::app().exportVideo = [&](TarvelKit::ObjectPackage, int, std::stop_token,
                                                    std::function<void(int)> progress) -> QCoro::Task<bool> {
            progress(96);
            co_await released;
            finished = true;
            co_return true;
        };
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        PetHomeModel* store = r.harness.root()->property("store").value<PetHomeModel*>();
        ASSERT_TRUE(store);
        QQuickItem* pill = r.item(QStringLiteral("petHomeExporting"));
        ASSERT_TRUE(pill);
        EXPECT_FALSE(pill->isVisible());
        EXPECT_TRUE(store->menu().exportVideo);

        store->exportVideo(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pill->isVisible(); }, 5000));
        QQuickItem* bar = r.item(QStringLiteral("petHomeExportProgress"));
        ASSERT_TRUE(bar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(bar->property("value").toDouble() - 0.4) < 1e-9; }, 5000));
        const QImage shot = r.harness.grab(homeShot("exporting", dark));
        ASSERT_FALSE(shot.isNull());
        // The pill is drawn in the raised surface colour, over the page.
        const QPointF inPill = pill->mapToScene(QPointF(6, pill->height() / 2));
        const QColor drawn = shot.pixelColor(inPill.toPoint());
        const QColor surface = UiProbes::token(ds::ColorToken::surfaceRaised, dark);
        EXPECT_NEAR(drawn.red(), surface.red(), 6);
        EXPECT_NEAR(drawn.green(), surface.green(), 6);
        EXPECT_NEAR(drawn.blue(), surface.blue(), 6);

        release.start();
        release.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished && !pill->isVisible(); }, 5000));
    }
}
