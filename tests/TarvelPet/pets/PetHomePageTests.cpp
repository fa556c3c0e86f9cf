// A pet's home page drawn offscreen in light and dark (PNGs under the tests folder's "pet-home"):
// a pet that knows a move, has a stopped training job and more it could learn; a kind of pet that
// cannot learn moves; and the card action row (dividers, equal widths, whole cells clickable).

#include "../studio/StudioFixture.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "generation/PetForge.h"
#include "TempFolder.h"
#include "life/PetDiary.h"
#include "world/PetFiles.h"
#include "pets/view/PetHomeModel.h"
#include "pets/view/ReportSheetModel.h"
#include "platform/FakeSharePicker.h"
#include "platform/VideoSink.h"
#include "studio/CardFormModel.h"
#include "studio/StudioRouter.h"
#include "ui/DS.h"
#include "ui/PageLife.h"
#include "world/MyPieceModel.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMutex>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <QCoroFuture>
#include <QPromise>

#include <functional>

using namespace studiotest;
using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;

namespace {

// Holds the app-wide appearance for one scope. The destructor goes back to light whatever was set
// before, so two of these do not nest. Tests declare it ahead of the rig: locals die in reverse
// order, so the page is built, grabbed and torn down under one appearance.
struct HomePageAppearance {
    explicit HomePageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~HomePageAppearance() { DS::shared().setDark(false); }
};

// Packs "hops" (hop) and "spins" (spin) and "rolls" (roll).
GenerationProfile homePageProfile()
{
    // The same profile goes to the forge and to the page's environment, and the rig takes its
    // clips from it, so the three agree on names. Changing a move here changes what the tests
    // count as learned, in training or available.
    GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    for (const char* name : {"hop", "spin", "roll"}) {
        GenerationProfile::MoveSpec move;
        move.name = QString::fromLatin1(name);
        move.kind = GenerationProfile::MoveSpec::Kind::loop;
        move.pose = QStringLiteral("stand");
        p.moves.push_back(move);
        GenerationProfile::PackSpec pack;
        // The pack's id is the move's name with an s, and its title the name with a capital: the
        // move "hop" gives the pack "hops" titled "Hop". Tests pass pack ids such as "rolls" to
        // the model, not move names.
        pack.id = move.name + u's';
        pack.title = TarvelKit::LocalizedText{{QStringLiteral("en"), move.name.left(1).toUpper() + move.name.mid(1)}};
        pack.symbol = QStringLiteral("star");
        pack.moves = {move.name};
        p.packs.push_back(pack);
    }
    return p;
}

// One installed pet with the studio, forge and files its page needs, wired into the app-wide
// environments. Member order matters: the harness, which holds the page, is declared after the
// rig, forge and files and so is destroyed before them, and the page does not outlive what it
// points at.
struct HomePageRig {
    StudioRig rig;
    std::unique_ptr<PetForge> forge;
    std::unique_ptr<PetFiles> files;
    QmlHarness harness;
    ObjectID pet;

    // `species`: the pet's species tag; `stoppedJob`: an interrupted job teaching "spins";
    // `generator`: what the forge teaches with.
    HomePageRig(const QString& species, bool stoppedJob, std::shared_ptr<PetGenerator> generator = nullptr)
    {
        // The package is written first, then its manifest is copied, changed and saved over the
        // same root. Install comes after that save, so the shelf takes in the tags, the pose and
        // the clips added here.
        TarvelKit::ObjectPackage package = writePackage(rig.folder.file(QStringLiteral("sources")),
                                                        ObjectID(QStringLiteral("me/miso")), QStringLiteral("Miso"));
        auto manifest = package.manifest;
        manifest.tags = {QStringLiteral("pet"), species};
        // Clips are added for "hop" alone, which makes "hops" the one learned pack. With the
        // stopped job holding "spins", "rolls" is what remains to learn. The single 8 by 8 frame
        // reuses the still picture, so no sprite sheet is needed.
        const GenerationProfile profile = homePageProfile();
        manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/still.png");
        for (const auto& clip : profile.move(QStringLiteral("hop"))->clips())
            manifest.look.clips[clip.name] = TarvelKit::Clip(
                QStringLiteral("look/still.png"), {TarvelKit::FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10,
                TarvelKit::Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt, false,
                std::nullopt);
        TarvelKit::ObjectPackage(package.root(), manifest).save();
        // The id is read back from the installed manifest, and the pet is then placed on the
        // shelf. Tests use this id to teach, cancel and uninstall.
        pet = rig.shelf->install(package.root()).manifest.id;
        rig.shelf->place(pet);
        // The job file is written before the forge is built on the same data folder, so the forge
        // finds a job it did not start itself. That is what the page shows as stopped training
        // with "Continue".
        if (stoppedJob)
            writeTestFile(rig.data + QStringLiteral("/training.json"),
                          R"([{"id": "me/miso", "packs": ["spins"], "replacing": []}])");
        rig.makeStudio();
        PetForge::Environment environment;
        environment.loadProfile = [] { return homePageProfile(); };
        // Cats are the one species that learns moves here. A rig made with "cat" gets the choice
        // of packs, and one made with "dog" gets the explanation instead.
        environment.moveSpecies = [] { return std::optional<QStringList>(QStringList{QStringLiteral("cat")}); };
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        // Without a generator the environment keeps its own default. Tests that start a training
        // pass one in, so that they decide how long a move takes.
        if (generator)
            environment.makeGenerator = [generator](bool) { return generator; };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
        MyPieceEnvironment::app().shelf = rig.shelf.get();
        StudioPageEnvironment::app().studio = rig.studio.get();
        StudioPageEnvironment::app().shelf = rig.shelf.get();
        StudioPageEnvironment::app().forge = forge.get();
        PetHomeEnvironment& home = PetHomeEnvironment::app();
        // Assigning an empty environment first drops hooks left by an earlier test. The page is
        // not made until load(), so a test may replace timers, motion, export or hall hooks
        // between building the rig and loading it. Hooks set before the rig is built would be lost
        // here.
        home = {};
        home.studio = rig.studio.get();
        home.shelf = rig.shelf.get();
        home.forge = forge.get();
        files = std::make_unique<PetFiles>(
            PetFiles::Neighbours::of(*rig.shelf, rig.clock, TarvelKit::SpeciesCatalog(std::vector<TarvelKit::Species>{})));
        home.petFiles = files.get();
        home.settings = &rig.settings;
        home.loadProfile = [] { return homePageProfile(); };
        // No account is handed to the page, and teaching is described in demo mode, so these tests
        // need no sign-in.
        home.account = [] { return nullptr; };
        home.teachFacts = [](const TarvelKit::ObjectPackage&) { return TeachFacts{.demoMode = true}; };
        // With motion reduced, a grab is not taken halfway through an animation. The test of the
        // card going away replaces this hook to see the moving form too.
        home.reduceMotion = [] { return true; };
        registerIconProvider(harness.engine());
    }
    ~HomePageRig()
    {
        // The report sheet's hook goes first, because tests set one that captures this rig by
        // reference. The window is closed while the environments are still filled, and they are
        // emptied before the members die, since they hold plain pointers to the studio, shelf,
        // forge and files.
        ReportSheetEnvironment::setStarting(nullptr);
        harness.window()->close();
        PetHomeEnvironment::app() = {};
        StudioPageEnvironment::app() = {};
        MyPieceEnvironment::app().shelf = nullptr;
    }

    // Makes the page from a line of QML at a fixed size, so layout checks can use exact numbers.
    // The pieceId has to be the id the constructor installed. On false, harness.errors() says why,
    // which is what the callers print.
    bool load(int width = 768, int height = 1100)
    {
        const QByteArray qml = QByteArrayLiteral("import QtQuick\nimport TarvelPet\nPetHome { width: ") + QByteArray::number(width)
                               + "; height: " + QByteArray::number(height) + "; pieceId: \"me/miso\" }";
        return harness.loadText(qml);
    }
    // Searches the items under the window's content item by object name and gives null when there
    // is none. Parts made on demand, such as sheets, are therefore looked up again inside each
    // wait rather than kept from before.
    QQuickItem* item(const QString& name) const { return UiProbes::findItem(harness.window()->contentItem(), name); }
    // The texts shown a screen reader cannot read, one a line.
    std::string unread() const
    {
        // An empty string means that a screen reader can read the lot. Tests compare with "" so
        // that a failure prints the unread texts themselves.
        return UiProbes::unreadTexts(harness.window(), harness.window()->contentItem()).join(QStringLiteral("\n  ")).toStdString();
    }
};

QString homeShot(const char* name, bool dark)
{
    // The appearance is part of the file name, so the two passes of a test do not overwrite each
    // other: "chosen" gives "chosen-light" and "chosen-dark".
    return UiProbes::shotPath(QStringLiteral("pet-home"),
                              QStringLiteral("%1-%2").arg(QString::fromLatin1(name), dark ? "dark" : "light"));
}

} // namespace

TEST(PetHomePage, LearnedStoppedAndAvailableInLightAndDark)
{
    // Each pass builds a new rig, so the pack ticked in light is not still ticked in dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), true);
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        // The model comes from the page's own "store" property, so what the test changes through
        // it is what the page draws.
        PetHomeModel* store = r.harness.root()->property("store").value<PetHomeModel*>();
        ASSERT_TRUE(store);
        // The three packs fall one to each list: "hops" has its clip, "spins" is in the stopped
        // job, and "rolls" is in neither. A pack counted in two lists would break one of these
        // sizes.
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
        // 720 is the 768 of the window less 48 for the margins. The side's 272 and the card's 432
        // make 704, which leaves 16 for the gap between the columns.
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
        // Each channel may differ by 6, which leaves room for rounding in the drawing while a bar
        // in a clearly different colour still fails.
        EXPECT_NEAR(bar.red(), surface.red(), 6);
        EXPECT_NEAR(bar.green(), surface.green(), 6);
        EXPECT_NEAR(bar.blue(), surface.blue(), 6);

        // Ticking the pack to learn shows the teach bar; clearing it hides the bar again.
        store->toggle(QStringLiteral("rolls"));
        // The bar is looked up within the wait because it may not exist until a pack is chosen.
        // qWaitFor returns as soon as the condition holds, so the minute is a limit for slow
        // machines and costs time only when the test fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.item(QStringLiteral("teachBar")) && r.item(QStringLiteral("teachBar"))->isVisible(); }, 60000));
        r.harness.grab(homeShot("chosen", dark));
        EXPECT_EQ(r.unread(), "") << "a pack chosen to learn";
        store->clearSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.item(QStringLiteral("teachBar"))->isVisible(); }, 60000));
    }
}

// A screen reader reads every text of the page, for a pet that learns and for a kind that cannot;
// the personality slider says its word (the words drawn round it are not read twice) and follows
// as a screen reader moves it; each family fact is read as one, its label with its value.
TEST(PetHomePage, AScreenReaderReadsEveryText)
{
    struct Case {
        const char* name;
        const char* species;
        bool stoppedJob;
    };
    // The two cases take different branches of the page: one has learning tiles and a restart
    // button, the other the text explaining why this kind cannot learn. Texts found in one need
    // not be present in the other.
    const Case cases[] = {{"a cat with a stopped lesson", "cat", true}, {"a dog, which cannot learn", "dog", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomePageRig r(QString::fromLatin1(c.species), c.stoppedJob);
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        PetHomeModel* store = r.harness.root()->property("store").value<PetHomeModel*>();
        ASSERT_TRUE(store);
        // Drawn once before the texts are gathered, so that the page has been laid out when the
        // probe walks it.
        r.harness.grab();
        const QStringList unread = UiProbes::unreadTexts(r.harness.window(), r.harness.window()->contentItem());
        EXPECT_TRUE(unread.isEmpty()) << unread.join(QStringLiteral("\n  ")).toStdString();

        QQuickItem* slider = r.item(QStringLiteral("temperamentSlider"));
        ASSERT_TRUE(slider);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(slider);
        ASSERT_TRUE(node && node->actionInterface());
        // A lambda, not a string, because it reads the model's word at each call. The same
        // expectation then serves before and after the slider is moved.
        const auto spoken = [&] { return QStringLiteral("%1, from Quiet to Lively").arg(store->shownTemperamentWord()); };
        const QString before = store->shownTemperamentWord();
        EXPECT_EQ(node->text(QAccessible::Description), spoken());
        // One Increase may stay within the same word, so it is repeated until the word changes.
        // Ten steps bound the loop: a slider that ignores the action ends it and fails the check
        // below instead of hanging the test.
        for (int step = 0; step < 10 && store->shownTemperamentWord() == before; ++step)
            node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        EXPECT_NE(store->shownTemperamentWord(), before) << "the slider's Increase never reached another word";
        EXPECT_EQ(node->text(QAccessible::Description), spoken());

        QStringList facts;
        // Held in a std::function so that the lambda can call itself through its captured name. It
        // visits an item before its children, and children in their order, so the facts come out
        // in the order they are listed on the page.
        std::function<void(QQuickItem*)> readFacts = [&](QQuickItem* item) {
            QAccessibleInterface* f = QAccessible::queryAccessibleInterface(item);
            // Both the object name and the role are asked for, so an item by that name with no
            // static text role adds nothing. A label and its value exposed apart would not give
            // the joined strings expected below.
            if (item->objectName() == u"familyFact" && f && f->role() == QAccessible::StaticText)
                facts << f->text(QAccessible::Name);
            for (QQuickItem* child : item->childItems())
                readFacts(child);
        };
        readFacts(r.item(QStringLiteral("petHomeFamily")));
        EXPECT_EQ(facts, (QStringList{QStringLiteral("Parents: Made from a photo"), QStringLiteral("Litters: None yet"),
                                      QStringLiteral("Babies: 0")}));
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
        // The form is "explain" here where a cat gets "select". The section stays visible in this
        // form because it carries the reason, while the learning block has nothing to show.
        EXPECT_EQ(store->moreForm(), QStringLiteral("explain"));
        EXPECT_FALSE(r.item(QStringLiteral("learningBlock"))->isVisible());
        EXPECT_TRUE(r.item(QStringLiteral("moreItCouldLearn"))->isVisible());
    }
}

// A move tile's help opens under the tile: over the first row it covers neither the heading
// "More It Could Learn", the tier's caption, nor the tile itself.
TEST(PetHomePage, AMoveTilesHelpCoversNeitherTheHeadingNorTheTile)
{
    HomePageRig r(QStringLiteral("cat"), false);
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    QQuickItem* more = r.item(QStringLiteral("moreItCouldLearn"));
    ASSERT_TRUE(more && more->isVisible());
    // Both searches start at the section, not the window, because the learned tiles may use the
    // same object names. From the window the test could measure a heading and a tile that do not
    // belong together.
    QQuickItem* heading = UiProbes::findItem(more, QStringLiteral("movesHeader"));
    QQuickItem* button = UiProbes::findItem(more, QStringLiteral("tileButton"));
    ASSERT_TRUE(heading && button);
    auto* tip = button->findChild<QObject*>(QStringLiteral("tileToolTip"));
    ASSERT_TRUE(tip);
    ASSERT_FALSE(tip->property("text").toString().isEmpty());
    // The delay is taken away and the tip shown by property, so the test does not depend on a
    // hovering pointer. It then waits for "opened", since a popup's place is not settled before
    // that.
    tip->setProperty("delay", 0);
    tip->setProperty("visible", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 60000));
    auto* shown = tip->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(shown && shown->parentItem());
    // The content item is just the text. Its parent is the popup's own item, which includes the
    // padding and background, and that whole box is what could cover something.
    QQuickItem* box = shown->parentItem();
    const QRectF tipRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    const QRectF headingRect = heading->mapRectToScene(QRectF(0, 0, heading->width(), heading->height()));
    const QRectF tileRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // An empty rectangle intersects nothing, so without this check a tip that had no size would
    // pass the heading check for the wrong reason.
    ASSERT_GT(tipRect.height(), 0);
    EXPECT_FALSE(tipRect.intersects(headingRect)) << "the help covers the heading";
    // Nothing above the tile either (the tier's caption sits between the heading and the tiles).
    EXPECT_GE(tipRect.top(), tileRect.bottom()) << "the help covers its tile or what is above it";
}

TEST(PetHomePage, GoneFromTheShelfTheNarrowPageIsEmpty)
{
    HomePageRig r(QStringLiteral("cat"), false);
    ASSERT_TRUE(r.load(300, 800)) << r.harness.errors().toStdString();
    // The margins and the gap stay as on the wide page while the columns shrink: 300 less 48 is
    // 252, and 91 and 145 with the gap of 16 make 252.
    EXPECT_DOUBLE_EQ(r.item(QStringLiteral("petHomePreview"))->width(), 91);
    EXPECT_DOUBLE_EQ(r.item(QStringLiteral("petHomeCardActions"))->width(), 145);
    // The pet is removed while its page is open. The page has to hear of it from the shelf, since
    // the test does not load it again.
    ASSERT_TRUE(r.rig.shelf->uninstall(r.pet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.item(QStringLiteral("petHomeBody"))->isVisible(); }, 60000));
}

namespace {

// The action row by itself in a small item, with no pet, shelf or studio, so its widths follow
// from the number of entries alone.
struct CardActionsRig {
    QmlHarness harness;
    bool load(int count)
    {
        // Registered before the QML is loaded, because the entries name an icon that is asked for
        // as the row is made.
        registerIconProvider(harness.engine());
        QByteArray entries;
        const char* titles[] = {"Profile", "Edit", "Save Image", "Share", "Its Year"};
        // The entries are joined into a QML list, with a comma before each but the first. The
        // count may go up to five, the number of titles here. Asking for one gives just "Profile".
        for (int i = 0; i < count; ++i)
            entries += QByteArray(i ? "," : "") + "{ title: \"" + titles[i] + "\", symbol: \"star\" }";
        // The root keeps the titles of the triggered entries in "runs", where the test can read
        // them. It is given a new array from concat each time, because changing a var array in
        // place does not tell QML that the property changed.
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nItem { width: 420; height: 80\n"
                               "property var runs: []\n"
                               "CardActions { objectName: \"row\"; y: 10; width: 420; actions: [" + entries + "]\n"
                               "onTriggered: (index, title) => parent.runs = parent.runs.concat([title]) } }";
        return harness.loadText(qml);
    }
    QList<QQuickItem*> visible(const QString& name)
    {
        // Hidden items are left out but their children are still walked; a child of a hidden item
        // counts as hidden too. The result follows the order of the item tree, and is empty when
        // nothing by that name shows.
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
        // The five titles are asked for in both cases. A title that is not in the row adds
        // nothing, so the count below also proves that no extra cell is shown.
        for (const char* title : {"Profile", "Edit", "Save Image", "Share", "Its Year"})
            cells << r.visible(QStringLiteral("cardAction_") + QString::fromLatin1(title));
        ASSERT_EQ(cells.size(), c.entries);
        // The dividers are half a unit wide and are taken off before the row is shared out. Five
        // entries give (420 - 2) / 5 = 83.6 each, and a single entry gets the full 420.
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
    // The mouse event takes window coordinates, so the cell's corner is mapped to the scene first.
    // With five entries a cell is 83.6 by 50, which puts (5, 46) inside it but clear of the
    // centred icon and title.
    QTest::mouseClick(r.harness.window(), Qt::LeftButton, {}, corner.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.harness.root()->property("runs").toStringList().size() == 1; }, 60000));
    EXPECT_EQ(r.harness.root()->property("runs").toStringList(), QStringList{QStringLiteral("Share")});
}

namespace {

// A timer whose callback the test runs by hand.
class HomePageHandTimer final : public PetHomeTimer {
public:
    // The slot is shared by the timer and the test: the model starts and stops the timer, and the
    // test looks into the slot and runs what it finds. Shared ownership lets the test still look
    // at it after the timer is gone.
    explicit HomePageHandTimer(std::shared_ptr<std::function<void()>> slot) : m_slot(std::move(slot)) {}
    // Emptied as the timer dies, so that a test cannot run a callback into a model that no longer
    // exists.
    ~HomePageHandTimer() override { *m_slot = nullptr; }
    // The delay is ignored, since time passes when the test says so. Starting again replaces the
    // waiting callback, as restarting a single-shot timer would.
    void start(int, std::function<void()> fire) override { *m_slot = std::move(fire); }
    void stop() override { *m_slot = nullptr; }
    bool active() const override { return bool(*m_slot); }

private:
    std::shared_ptr<std::function<void()>> m_slot;
};

// Every warning written while it lives (passed on to the handler before it as well).
class HomePageWarnings {
public:
    HomePageWarnings()
    {
        // Qt takes a plain function as its message handler, so the lambda cannot capture and the
        // state is static. That allows one of these at a time: a second would take over the line
        // list and the previous handler of the first.
        QMutexLocker lock(&s_mutex);
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            {
                // The lock covers just the append and is let go before the previous handler runs,
                // so that handler is not called with the mutex held. Messages may come from other
                // threads, which is why there is a lock at all.
                QMutexLocker lock(&s_mutex);
                if (s_lines && type != QtDebugMsg && type != QtInfoMsg)
                    s_lines->append(text);
            }
            if (s_previous)
                s_previous(type, context, text);
        });
    }
    ~HomePageWarnings()
    {
        // The previous handler is put back before the list is let go. A message still in the
        // lambda then finds a null list and is merely passed on, rather than appended to strings
        // that are being destroyed.
        qInstallMessageHandler(s_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    // Not copyable, because the static pointer refers to this one object's list.
    HomePageWarnings(const HomePageWarnings&) = delete;
    HomePageWarnings& operator=(const HomePageWarnings&) = delete;

    QStringList naming(const QString& text) const
    {
        // Gives the lines containing the text, compared with case. An empty result is what a
        // passing test wants.
        QMutexLocker lock(&s_mutex);
        return m_lines.filter(text);
    }

private:
    QStringList m_lines;
    static inline QMutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

PetHomeModel* homeStore(const HomePageRig& r)
{
    // Null when the property does not hold a PetHomeModel, so callers assert on it before use.
    return r.harness.root()->property("store").value<PetHomeModel*>();
}

// Clicks the middle of a card action's cell.
void clickCardAction(HomePageRig& r, const QString& title)
{
    // A failed ASSERT here leaves just this helper, not the test that called it. The test goes on
    // to its next wait, which then fails as well.
    QQuickItem* cell = r.item(QStringLiteral("cardAction_") + title);
    ASSERT_TRUE(cell) << title.toStdString();
    QTest::mouseClick(r.harness.window(), Qt::LeftButton, {}, cell->mapToScene(QPointF(cell->width() / 2, 25)).toPoint());
}

// A training that opens and then learns its first move until it is stopped; `held` counts the
// moves being learned, so a test can wait for a stopped one to end before the forge goes.
class HomeHeldMove final : public PetGenerator {
public:
    int held = 0;
    QCoro::Task<Recognition> recognize(QStringList, std::stop_token) override
    {
        // The co_return after the throw makes this function a coroutine. The error is then
        // delivered when the task is awaited; without it the throw would leave the call itself.
        throw TarvelKit::CancellationError();
        co_return Recognition{};
    }
    QCoro::Task<PetDraft> drawLook(LookRequest) override
    {
        throw TarvelKit::CancellationError();
        co_return PetDraft{};
    }
    QCoro::Task<> openTraining(QStringList, TarvelKit::ObjectID, TarvelKit::Look, TarvelKit::GenerationProfile,
                               JobContext) override
    {
        co_return;
    }
    QCoro::Task<> closeTraining(TarvelKit::ObjectID, bool) override { co_return; }
    QCoro::Task<> learnPose(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext) override { co_return; }
    QCoro::Task<> learnMove(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext context) override
    {
        // Shared, because the stop callback and the queued timer call both keep a copy and may run
        // when this coroutine is no longer there to own it.
        auto pending = std::make_shared<Pending<int>>();
        // The failure goes through a zero-delay timer, so the coroutine resumes from the event
        // loop and not inside the call that asked it to stop. If stop was asked for already, the
        // callback runs while it is being constructed, and the timer still puts the failure after
        // the wait has begun.
        std::stop_callback onStop(context.stop, [pending] {
            QTimer::singleShot(0, [pending] { pending->fail(std::make_exception_ptr(TarvelKit::CancellationError())); });
        });
        // Counted once the stop callback is in place, so a test that sees held at 1 can cancel and
        // be sure the move will hear it.
        ++held;
        try {
            co_await Wait<int>{pending.get()};
        } catch (...) {
            // Counted down before the error is passed on, so the count is back to zero however the
            // wait ends. The rethrow matters too: swallowing the error would tell the forge that
            // the move had been learned.
            --held;
            throw;
        }
        --held;
    }
};

} // namespace

// The page once printed "QQmlContext: Cannot set property on internal context." many times; it
// must draw, open its menu, its sheets and its card form without it.
TEST(PetHomePage, DrawsAndOpensItsSheetsWithoutContextWarnings)
{
    // Lives outside the inner block, so it also hears what is written while the page and the rig
    // are torn down. The check comes after that block for the same reason.
    HomePageWarnings warnings;
    {
        HomePageRig r(QStringLiteral("cat"), true);
        ReportSheetEnvironment::setStarting([&r] {
            ReportSheetEnvironment e;
            e.package = [&r](const QString& id) { return r.rig.shelf->templateFor(ObjectID(id)); };
            e.clock = &r.rig.clock;
            // An empty year and no cloud year are enough for the sheet to open, which is what this
            // test needs.
            e.diary = [](const QString&, int) { return PetDiary::Year{}; };
            e.loadYear = []() -> QCoro::Task<std::optional<CloudYear>> { co_return std::nullopt; };
            e.languages = [] { return QStringList{QStringLiteral("en")}; };
            return e;
        });
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        r.harness.grab();
        PetHomeModel* store = homeStore(r);
        ASSERT_TRUE(store);
        QObject* menu = r.harness.find(QStringLiteral("petHomeMenu"));
        ASSERT_TRUE(menu);
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
        r.harness.grab();
        QMetaObject::invokeMethod(menu, "close");
        store->startEdit();
        // The sheet is made on demand, so finding its sex control shows that the form was really
        // built. The grab that follows draws it, in case the warning comes with drawing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.item(QStringLiteral("cardFormSex")) != nullptr; }, 60000));
        r.harness.grab();
        store->cancelEdit();
        r.harness.root()->setProperty("showingYear", true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.item(QStringLiteral("reportSheet")) != nullptr; }, 60000));
        r.harness.grab();
    }
    EXPECT_EQ(warnings.naming(QStringLiteral("internal context")), QStringList());
}

// While the pet is listed in the Adoption Hall its menu says so beside "Find It a New Home…", and
// follows the hall: listed, the price changed, taken down. Drawn open in light and dark.
TEST(PetHomePage, ItsMenuTellsThatThePetIsListedInTheHall)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance look(dark);
        HomePageRig r(QStringLiteral("cat"), false);
        std::optional<qint64> price;
        std::function<void()> hallChanged;
        int refreshed = 0;
        PetHomeEnvironment& home = PetHomeEnvironment::app();
        // Reads the local price each time it is asked, so a step below changes the hall by
        // assigning one variable. It also checks that the page asks about its own pet.
        home.hallPrice = [&](const TarvelKit::ObjectPackage& package) {
            EXPECT_EQ(package.manifest.id, r.pet);
            return price;
        };
        // Keeps the callback the page hands over, so the test can play the hall and announce a
        // change. The assertion after loading makes sure that the page did subscribe.
        home.watchHall = [&](QObject*, std::function<void()> changed) { hallChanged = std::move(changed); };
        home.refreshHall = [&] { ++refreshed; };
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        ASSERT_TRUE(hallChanged);
        // The entry of a closed menu may not be in the window's item tree yet, because popup
        // content joins it when opened. The harness search is the second try.
        QQuickItem* entry = r.item(QStringLiteral("menuRehome"));
        if (!entry)
            entry = qobject_cast<QQuickItem*>(r.harness.find(QStringLiteral("menuRehome")));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->property("trailingText").toString(), QString());

        struct Step {
            std::optional<qint64> price;
            QString detail;
        };
        // The steps cover the plural, the singular written as a word, a listing taken down, and a
        // listing put up again after that. 1200 is written without a thousands separator.
        const Step steps[] = {{700, QStringLiteral("Listed for 700 paw coins")},
                              {1, QStringLiteral("Listed for one paw coin")},
                              {std::nullopt, QString()},
                              {1200, QStringLiteral("Listed for 1200 paw coins")}};
        for (const Step& step : steps) {
            // The price changes first and the announcement follows, as the page asks for the price
            // when told. The text is checked without a wait, so the update has to happen within
            // that call.
            price = step.price;
            hallChanged();
            EXPECT_EQ(entry->property("trailingText").toString(), step.detail);
            const QString spoken = step.detail.isEmpty() ? QStringLiteral("Find It a New Home…")
                                                         : QStringLiteral("Find It a New Home…, ") + step.detail;
            QAccessibleInterface* spokenAs = QAccessible::queryAccessibleInterface(entry);
            ASSERT_TRUE(spokenAs);
            EXPECT_EQ(spokenAs->text(QAccessible::Name), spoken);
        }
        // The page asks the hall afresh as it shows.
        homeStore(r)->setShown(false);
        // The page is hidden first so that showing it is a real change, and the count is taken
        // between the two. The one extra refresh can then be put down to the showing and not to
        // loading or hiding.
        const int before = refreshed;
        homeStore(r)->setShown(true);
        EXPECT_EQ(refreshed, before + 1);

        QObject* menu = r.harness.find(QStringLiteral("petHomeMenu"));
        ASSERT_TRUE(menu);
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 60000));
        r.harness.grab(homeShot("menu-listed", dark));
        QMetaObject::invokeMethod(menu, "close");
    }
}

namespace {

// Opens the profile sheet from the card, as a click on it does; false when it never shows.
bool openProfile(HomePageRig& r)
{
    // Sets the page's property instead of clicking the card, so tests of the sheet do not depend
    // on where the card lies. The sheet is looked up again in each round because it may be made
    // late.
    r.harness.root()->setProperty("viewingCard", true);
    return QTest::qWaitFor([&] {
        QQuickItem* profile = r.item(QStringLiteral("petProfile"));
        return profile && profile->isVisible();
    }, 60000);
}

} // namespace

// The profile sheet, opened from the card, shows the pet and is a dialog named by it.
TEST(PetHomePage, TheProfileSheetShowsThePetAndIsNamedByIt)
{
    HomePageRig r(QStringLiteral("cat"), false);
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    ASSERT_TRUE(openProfile(r));
    // It shows the page's pet, which the page learns after the sheet is made.
    EXPECT_EQ(r.item(QStringLiteral("profileHeader"))->property("title").toString(), QStringLiteral("Miso"));
    EXPECT_TRUE(UiProbes::namedDialogAround(r.item(QStringLiteral("petProfile")), QStringLiteral("Miso")));
}

// The open profile sheet follows whose the pet is: a pet that turns out to be the person's once
// their list of pets has come is offered "Hand In a Paper" without the sheet being opened again,
// and a pet that stops being theirs is offered it no more.
TEST(PetHomePage, TheOpenProfileSheetFollowsWhoseThePetIs)
{
    HomePageRig r(QStringLiteral("cat"), false);
    bool mine = false;
    // The hook captures the flag by reference, so it answers with the current value. Changing the
    // flag tells nobody, which is why each step also emits removalRulesChanged.
    r.rig.shelf->hooks().mayRemove = [&mine](const TarvelKit::ObjectPackage&) { return mine; };
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    ASSERT_TRUE(openProfile(r));
    // A button that does not exist counts as not offered, so the page is free either to hide it or
    // not to make it.
    const auto offered = [&] {
        QQuickItem* button = r.item(QStringLiteral("handInPaper"));
        return button && button->isVisible();
    };
    EXPECT_FALSE(offered());
    for (const bool now : {true, false}) {
        SCOPED_TRACE(now ? "the person's now" : "no longer theirs");
        mine = now;
        emit r.rig.shelf->removalRulesChanged();
        EXPECT_TRUE(QTest::qWaitFor([&] { return offered() == now; }, 60000));
    }
}

// Edit ID holds the card form (no name row of its own) over the card being edited.
TEST(PetHomePage, EditIDHoldsTheCardForm)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), false);
        ASSERT_TRUE(r.load(768, 1100)) << r.harness.errors().toStdString();
        PetHomeModel* store = homeStore(r);
        ASSERT_TRUE(store);
        store->startEdit();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* form = r.item(QStringLiteral("editIdCardForm"));
            // A height above zero means that the form has been laid out. Without it the geometry
            // checks further down could measure a form of no size.
            return form && form->isVisible() && form->height() > 0;
        }, 60000));
        QQuickItem* name = r.item(QStringLiteral("cardFormName"));
        EXPECT_TRUE(!name || !name->isVisible()) << "the sheet's own Name field edits the name";
        EXPECT_TRUE(UiProbes::namedDialogAround(r.item(QStringLiteral("editIdCardForm")), QStringLiteral("Edit ID Card")));
        // Set through the form's model, then looked for in two places: the control on the page,
        // which shows that the page follows the form, and the draft, which shows that the choice
        // would be saved.
        store->cardForm()->setSex(QStringLiteral("female"));
        QQuickItem* sex = r.item(QStringLiteral("cardFormSex"));
        ASSERT_TRUE(sex);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sex->property("selection").toString() == QStringLiteral("female"); }, 60000));
        EXPECT_EQ(store->cardDraft().sex, TarvelKit::PetCard::Sex::female);
        // The form lies inside the sheet, between the fields and the buttons.
        QQuickItem* sheetSave = r.item(QStringLiteral("editSave"));
        ASSERT_TRUE(sheetSave);
        const QRectF form = r.item(QStringLiteral("editIdCardForm"))->mapRectToScene(
            QRectF(0, 0, r.item(QStringLiteral("editIdCardForm"))->width(), r.item(QStringLiteral("editIdCardForm"))->height()));
        EXPECT_LT(form.bottom(), sheetSave->mapToScene(QPointF(0, 0)).y());
        // The sheet's fields and the form's segments start at one x, and end at one x.
        const auto box = [&](const char* name) {
            QQuickItem* it = r.item(QString::fromLatin1(name));
            return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
        };
        const QRectF segments = box("cardFormSex");
        ASSERT_GT(segments.width(), 0);
        for (const char* field : {"editField_nameDraft", "editField_breedText", "editField_looksText"}) {
            SCOPED_TRACE(field);
            const QRectF at = box(field);
            ASSERT_GT(at.width(), 0);
            EXPECT_NEAR(at.left(), segments.left(), 0.5);
            // The right edge is checked as a limit: a field may end short of the form's edge but
            // not beyond it. The left edges have to match within half a unit.
            EXPECT_LE(at.right(), form.right() + 0.5);
        }
        r.harness.grab(homeShot("edit-id", dark));
        EXPECT_EQ(r.unread(), "") << "editing its card";
    }
}

// With the keys alone: Edit opens with the keys in its Name field, Return saves the change, and
// Return in "Make a new ID card?" makes the new card (nothing is thrown away there).
TEST(PetHomePage, EditIDWorksFromTheKeys)
{
    HomePageRig r(QStringLiteral("cat"), false);
    // One slot for each timer the model makes, in the order it makes them, so slots are known by
    // index. The hook has to be in place before load(), when the model is created.
    auto timers = std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
    PetHomeEnvironment::app().makeTimer = [timers] {
        timers->push_back(std::make_shared<std::function<void()>>());
        return std::unique_ptr<PetHomeTimer>(new HomePageHandTimer(timers->back()));
    };
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    QQuickWindow* window = r.harness.window();
    // Key events and active focus need an active window, so the test waits for that before it
    // sends any keys.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    PetHomeModel* store = homeStore(r);
    ASSERT_TRUE(store);
    ASSERT_EQ(timers->size(), 3u); // the temperament save, the card going away, the reissue
    const auto focusedName = [&] {
        return window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : std::string("nothing");
    };
    store->startEdit();
    QQuickItem* name = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (name = r.item(QStringLiteral("editField_nameDraft"))) && name->isVisible(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasActiveFocus(); }, 60000)) << "Edit ID Card opened with the focus on "
                                                                                << focusedName();
    // Moves the cursor to the end, so the typed letters are added after the name whether or not
    // the field opened with its text selected.
    QTest::keyClick(window, Qt::Key_End);
    // A std::string is walked without its closing zero. Looping over the bare literal would send
    // that zero as a key too.
    for (const char key : std::string(" Jr"))
        QTest::keyClick(window, key);
    EXPECT_EQ(store->nameDraft(), QStringLiteral("Miso Jr"));

    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->confirmReissue(); }, 60000)) << "Return did not save";
    QObject* reissue = r.harness.find(QStringLiteral("reissueConfirm"));
    ASSERT_TRUE(reissue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reissue->property("opened").toBool(); }, 60000));
    r.harness.grab(homeShot("reissue-question", false));
    QTest::keyClick(window, Qt::Key_Return);
    // No wait here: the key click is handled before it returns, so the question and the edit
    // should both be over by now.
    EXPECT_FALSE(store->confirmReissue());
    EXPECT_FALSE(store->editingCard()) << "Return in the question did not make the new card";
    // A filled slot 1 means that the card's going away has been started and is waiting. The test
    // stops there and does not fire it, so no card is made.
    EXPECT_TRUE(*timers->at(1)) << "the new card is not under way";
}

// The card goes away while a new one is made: turned back, shrunk, lifted and clear; under Reduce
// Motion only clear. Then it comes back whole. The model's delays run on timers the test fires.
TEST(PetHomePage, TheCardGoesAwayAndComesBack)
{
    // Each mode has its own rig, and the hook is replaced after the rig set it to true and before
    // the page reads it.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "motion");
        HomePageRig r(QStringLiteral("cat"), false);
        PetHomeEnvironment::app().reduceMotion = [reduced] { return reduced; };
        auto timers = std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
        PetHomeEnvironment::app().makeTimer = [timers] {
            timers->push_back(std::make_shared<std::function<void()>>());
            return std::unique_ptr<PetHomeTimer>(new HomePageHandTimer(timers->back()));
        };
        ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
        PetHomeModel* store = homeStore(r);
        ASSERT_TRUE(store);
        ASSERT_EQ(timers->size(), 3u); // the temperament save, the card going away, the reissue
        QQuickItem* holder = r.item(QStringLiteral("petHomeCardHolder"));
        ASSERT_TRUE(holder);
        QObject* turn = holder->findChild<QObject*>(QStringLiteral("cardAwayTurn"));
        QObject* shrink = holder->findChild<QObject*>(QStringLiteral("cardAwayScale"));
        QObject* lift = holder->findChild<QObject*>(QStringLiteral("cardAwayLift"));
        ASSERT_TRUE(turn && shrink && lift);
        // Waits until the four values are right at the same moment, each within a small tolerance,
        // as an animation ends on floating point values. The same check is met at once when
        // nothing is animated.
        const auto at = [&](double angle, double scale, double y, double opacity) {
            return QTest::qWaitFor([&] {
                return std::abs(turn->property("angle").toDouble() - angle) < 0.01
                    && std::abs(shrink->property("xScale").toDouble() - scale) < 0.001
                    && std::abs(lift->property("y").toDouble() - y) < 0.01 && std::abs(holder->opacity() - opacity) < 0.001;
            }, 60000);
        };
        EXPECT_TRUE(at(0, 1, 0, 1));
        store->startEdit();
        // Something has to differ before saving, since it is a changed card that leads to the
        // question of a new one. makeNewCard() then answers it as its button would.
        store->setLooksText(QStringLiteral("ginger"));
        store->saveEdit();
        store->makeNewCard();
        ASSERT_TRUE(*timers->at(1));
        // The slot is emptied before the callback runs, so a callback that starts the same timer
        // again leaves its new one in place. Clearing afterwards would wipe that out.
        std::exchange(*timers->at(1), nullptr)();
        ASSERT_TRUE(store->cardAway());
        // Checked without a wait, which is the point: under Reduce Motion the opacity has to be
        // there already. The check after this one would also accept a slow fade.
        if (reduced) {
            // At once: no animation runs.
            EXPECT_NEAR(holder->opacity(), 0, 0.001);
            EXPECT_NEAR(turn->property("angle").toDouble(), 0, 0.01);
        }
        // With motion the card ends turned by 28, at 0.55 of its size and 18 units higher, as y
        // grows downwards. Reduced, angle, scale and place stay at rest and the opacity alone goes
        // to 0.
        EXPECT_TRUE(at(reduced ? 0 : 28, reduced ? 1 : 0.55, reduced ? 0 : -18, 0))
            << "angle " << turn->property("angle").toDouble() << " scale " << shrink->property("xScale").toDouble()
            << " y " << lift->property("y").toDouble() << " opacity " << holder->opacity();
        // Firing slot 1 made the card go away and should have started slot 2. Running that one
        // ends the reissue, and the card returns to the values it began with.
        ASSERT_TRUE(*timers->at(2));
        std::exchange(*timers->at(2), nullptr)();
        EXPECT_FALSE(store->cardAway());
        EXPECT_TRUE(at(0, 1, 0, 1));
    }
}

// "Save Image" and "Share" under the card hand its picture to the save dialog and the share menu.
TEST(PetHomePage, SaveImageAndShareTakeTheCard)
{
    HomePageRig r(QStringLiteral("cat"), false);
    TempFolder out;
    FakeSharePicker picker;
    QStringList proposed;
    PetHomeEnvironment::app().cardExport = [&] {
        // Starts from the app's own export environment and replaces the parts that would reach
        // outside the test: the save dialog, the temporary file, the active window and the share
        // menu.
        CardExportEnvironment e = CardExportEnvironment::app();
        // Notes the name the page proposes and answers with a fixed file, so the name and the
        // place of the saved picture can be checked apart.
        e.chooseLocation = [&](const QString& name) -> std::optional<QString> {
            proposed << name;
            return out.file(QStringLiteral("card.png"));
        };
        e.writeTemporary = [&](const QString& name, const QByteArray& bytes) -> std::optional<QString> {
            return out.write(QStringLiteral("shared/") + name, bytes);
        };
        e.hasActiveWindow = [] { return true; };
        e.picker = &picker;
        e.capture = nullptr;
        return e;
    };
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    r.harness.grab();
    clickCardAction(r, QStringLiteral("Save Image"));
    // The file appearing is the sign that the save went through, as the export may finish after
    // the click has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out.file(QStringLiteral("card.png"))); }, 60000));
    EXPECT_EQ(proposed, QStringList{QStringLiteral("Miso \u00B7 TarvelPet.png")});
    EXPECT_TRUE(picker.shown.empty());
    clickCardAction(r, QStringLiteral("Share"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.shown.size() == 1; }, 60000));
    // value(0) gives an empty string for an empty list, so a share without files fails the
    // comparison instead of reading past the end.
    EXPECT_TRUE(picker.shown.front().items.files.value(0).endsWith(QStringLiteral("Miso \u00B7 TarvelPet.png")));
    // Still one proposed name: sharing wrote its temporary file without asking for a place to
    // save.
    EXPECT_EQ(proposed.size(), 1);
}

// "Its Year" opens the pet's report card sheet; its Close closes it.
TEST(PetHomePage, ItsYearOpensThePetsReportCard)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), false);
        // Set after the rig exists, because the hooks use its shelf and clock, and before loading.
        // The rig's destructor takes it away again.
        ReportSheetEnvironment::setStarting([&r] {
            ReportSheetEnvironment e;
            e.package = [&r](const QString& id) { return r.rig.shelf->templateFor(ObjectID(id)); };
            e.clock = &r.rig.clock;
            e.diary = [](const QString&, int) { return PetDiary::Year{}; };
            e.loadYear = []() -> QCoro::Task<std::optional<CloudYear>> { co_return std::nullopt; };
            e.languages = [] { return QStringList{QStringLiteral("en")}; };
            return e;
        });
        ASSERT_TRUE(r.load(900, 1100)) << r.harness.errors().toStdString();
        r.harness.grab();
        clickCardAction(r, QStringLiteral("Its Year"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* sheet = r.item(QStringLiteral("reportSheet"));
            return sheet && sheet->isVisible();
        }, 60000));
        QObject* report = r.item(QStringLiteral("reportSheet"))->property("report").value<QObject*>();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->property("petId").toString(), QStringLiteral("me/miso"));
        EXPECT_EQ(report->property("title").toString(), QStringLiteral("Miso's Year"));
        EXPECT_TRUE(UiProbes::namedDialogAround(r.item(QStringLiteral("reportSheet")), QStringLiteral("Miso's Year")));
        r.harness.grab(homeShot("its-year", dark));
        EXPECT_EQ(r.unread(), "") << "its year";
        // Invoking a signal by name emits it, so this stands for the sheet asking to be closed. It
        // is then the page that has to set showingYear back to false.
        QMetaObject::invokeMethod(r.item(QStringLiteral("reportSheet")), "closed");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.harness.root()->property("showingYear").toBool(); }, 60000));
    }
}

// A pet learning shows the training camp card above its tiles; a stopped job shows none.
TEST(PetHomePage, LearningShowsTheTrainingCamp)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        // Kept by the test as well as by the forge, so the count of held moves can be read after
        // the job is cancelled.
        auto training = std::make_shared<HomeHeldMove>();
        HomePageRig r(QStringLiteral("cat"), false, training);
        ASSERT_TRUE(r.load(768, 1300)) << r.harness.errors().toStdString();
        PetHomeModel* store = homeStore(r);
        ASSERT_TRUE(store);
        // "spins" has one move, so the job opens, reaches learnMove and stays there. That keeps
        // the learning state on the page for as long as the checks need it.
        r.forge->teach(r.pet, {QStringLiteral("spins")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->campStatus().has_value(); }, 60000));
        EXPECT_EQ(store->campStatus()->phase, CampStatus::Phase::learning);
        EXPECT_EQ(store->campStatus()->camp, QStringLiteral("Meow Training Camp"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* camp = r.item(QStringLiteral("trainingCampCard"));
            return camp && camp->isVisible() && camp->height() > 0;
        }, 60000));
        EXPECT_TRUE(r.item(QStringLiteral("learningBlock"))->isVisible());
        EXPECT_FALSE(r.item(QStringLiteral("restartTraining"))->isVisible()) << "a running job offers no restart";
        r.harness.grab(homeShot("learning-camp", dark));
        EXPECT_EQ(r.unread(), "") << "learning in camp";
        r.forge->cancel(r.pet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !r.item(QStringLiteral("learningBlock"))->isVisible(); }, 60000));
        // The page hides the block before the stopped move has necessarily ended. The rig goes at
        // the end of this pass, so the test waits for the coroutine to leave first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return training->held == 0; }, 60000));
    }
}

TEST(PetHomePage, AStoppedJobShowsNoCamp)
{
    HomePageRig r(QStringLiteral("cat"), true);
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    PetHomeModel* store = homeStore(r);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->campStatus());
    r.harness.grab();
    // Either is right for a job that is not running: no camp card made, or one that is hidden.
    QQuickItem* camp = r.item(QStringLiteral("trainingCampCard"));
    EXPECT_TRUE(!camp || !camp->isVisible());
}

TEST(PetHomePage, AVideoExportShowsItsProgress)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        HomePageAppearance appearance(dark);
        HomePageRig r(QStringLiteral("cat"), false);
        // The export waits on this future, so it stays under way until the test finishes the
        // promise. Without it the pill could be gone before it is looked at.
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return pill->isVisible(); }, 60000));
        QQuickItem* bar = r.item(QStringLiteral("petHomeExportProgress"));
        ASSERT_TRUE(bar);
        // 96 is reported and 0.4 is shown, so a whole export counts 240 here: 96 / 240 = 0.4. The
        // value arrives through the page's polling, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(bar->property("value").toDouble() - 0.4) < 1e-9; }, 60000));
        const QImage shot = r.harness.grab(homeShot("exporting", dark));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(r.unread(), "") << "exporting a video";
        // The pill is drawn in the raised surface colour, over the page.
        const QPointF inPill = pill->mapToScene(QPointF(6, pill->height() / 2));
        const QColor drawn = shot.pixelColor(inPill.toPoint());
        const QColor surface = UiProbes::token(ds::ColorToken::surfaceRaised, dark);
        EXPECT_NEAR(drawn.red(), surface.red(), 6);
        EXPECT_NEAR(drawn.green(), surface.green(), 6);
        EXPECT_NEAR(drawn.blue(), surface.blue(), 6);

        release.start();
        release.finish();
        // Both are awaited: the flag shows that the export's coroutine ran to its end, and the
        // hidden pill that the page noticed. The flag and promise are locals the coroutine refers
        // to, so it must be done before they go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished && !pill->isVisible(); }, 60000));
    }
}

// A running export is followed while the page shows and not while it is hidden (another page of
// the window): nothing of the page ticks then. Back on screen, it follows the export again.
TEST(PetHomePage, ItsExportPollRestsWhileThePageIsHidden)
{
    HomePageRig r(QStringLiteral("cat"), false);
    auto timers = std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
    PetHomeEnvironment::app().makePollTimer = [timers] {
        timers->push_back(std::make_shared<std::function<void()>>());
        return std::unique_ptr<PetHomeTimer>(new HomePageHandTimer(timers->back()));
    };
    QPromise<void> release;
    QFuture<void> released = release.future();
    std::function<void(int)> told;
    bool finished = false;
    PetHomeEnvironment::app().exportVideo = [&](TarvelKit::ObjectPackage, int, std::stop_token,
                                                std::function<void(int)> progress) -> QCoro::Task<bool> {
        // Keeps the progress callback beyond the call, so the test can report more progress later,
        // while the page is hidden.
        told = progress;
        progress(48);
        co_await released;
        finished = true;
        co_return true;
    };
    ASSERT_TRUE(r.load()) << r.harness.errors().toStdString();
    auto* page = qobject_cast<QQuickItem*>(r.harness.root());
    ASSERT_TRUE(page);
    PetHomeModel* store = homeStore(r);
    ASSERT_TRUE(store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLife::isShowing(page); }, 60000));
    // Whatever of the page's model would wake it: a timer of its own, or one it was handed.
    const auto ticking = [&] {
        // Direct children are enough, as timers deeper down belong to other objects. Looking at
        // the model's own timers as well catches a poll that went round the hook.
        for (const QTimer* timer : store->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (timer->isActive())
                return true;
        return std::ranges::any_of(*timers, [](const auto& slot) { return bool(*slot); });
    };
    // One tick of the handed timers that wait.
    const auto tick = [&] {
        // Each slot is emptied before its callback runs, so a poll that starts itself again is
        // still waiting afterwards and counts as ticking.
        for (const auto& slot : *timers)
            if (*slot)
                std::exchange(*slot, nullptr)();
    };
    const auto shows = [&](double value) {
        return QTest::qWaitFor([&] {
            // The handed timers do not fire by themselves, so the wait has to tick them on each
            // round. Otherwise the bar would keep its first value.
            tick();
            const QQuickItem* bar = r.item(QStringLiteral("petHomeExportProgress"));
            return bar && std::abs(bar->property("value").toDouble() - value) < 1e-9;
        }, 60000);
    };
    ASSERT_FALSE(ticking());

    store->exportVideo(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticking(); }, 60000)) << "the export is followed while shown";
    ASSERT_TRUE(shows(0.2));

    page->setVisible(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PageLife::isShowing(page); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ticking(); }, 60000)) << "a hidden page ticks on";
    // Progress reported while hidden must not wake the poll. Events are processed once before the
    // check, so that a reaction queued by this call has had its chance to run.
    told(192);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ticking());

    page->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticking(); }, 60000)) << "the export is followed again";
    // 192 of 240 is 0.8. It was reported while the page was hidden, so showing it proves that the
    // page catches up on return with no new report.
    EXPECT_TRUE(shows(0.8));

    release.start();
    release.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    // One more tick in case the poll is what notices the end of the export. After that neither the
    // export nor a timer may be left.
    tick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !store->exporting() && !ticking(); }, 60000));
}

namespace {

// The buttons a dialog of the page offers, by object name, visible ones only.
QStringList shownButtons(const HomePageRig& r, const char* dialog)
{
    QObject* popup = r.harness.find(QString::fromLatin1(dialog));
    QStringList shown;
    if (!popup)
        return {QStringLiteral("<no dialog>")};
    // Cancel is looked for before confirm, which fixes the order of the result whatever order the
    // dialog lays them out in. An entry reads like "confirmButton=OK", so a wrong label fails as
    // well as a wrong button.
    for (const char* name : {"cancelConfirm", "confirmButton"}) {
        auto* button = popup->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (button && button->isVisible())
            shown << QString::fromLatin1(name) + u'=' + button->property("text").toString();
    }
    return shown;
}

} // namespace

// The problem alert has one "OK"; "Make It Again" is offered only when the remake can run (not
// while the pet is busy); a click on a failed tile of a stopped job starts the job again; "Find a
// Mate" carries its heart.
TEST(PetHomePage, ItsDialogsTilesAndFamilyButton)
{
    auto training = std::make_shared<HomeHeldMove>();
    // The stopped job comes with a generator that holds its moves. Nothing is learning until the
    // test starts the job again, and then it stays busy until cancelled.
    HomePageRig r(QStringLiteral("cat"), true, training);
    PetHomeEnvironment::app().exportVideo = [](TarvelKit::ObjectPackage, int, std::stop_token,
                                               std::function<void(int)>) -> QCoro::Task<bool> {
        throw VideoSinkError(QStringLiteral("the disk is full"));
        co_return false;
    };
    ASSERT_TRUE(r.load(768, 1300)) << r.harness.errors().toStdString();
    PetHomeModel* store = homeStore(r);
    ASSERT_TRUE(store);

    QQuickItem* heart = r.item(QStringLiteral("findMateHeart"));
    ASSERT_TRUE(heart);
    EXPECT_TRUE(heart->isVisible());
    // The part after the question mark is left open, as it carries how the icon is drawn and not
    // which icon it is.
    EXPECT_TRUE(heart->property("source").toString().startsWith(QStringLiteral("image://icon/heart?")));
    EXPECT_EQ(heart->property("status").toInt(), 1) << "the heart is drawn"; // Image.Ready

    store->exportVideo(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->problem() != QString(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.harness.find(QStringLiteral("problemAlert"))->property("visible").toBool(); }, 60000));
    EXPECT_EQ(shownButtons(r, "problemAlert"), QStringList{QStringLiteral("confirmButton=OK")});
    r.harness.grab(homeShot("problem-alert", false));
    QObject* alert = r.harness.find(QStringLiteral("problemAlert"));
    // Emits the button's own signal, so the dialog's handling runs without the test having to find
    // where the button lies. The problem has to be cleared by that, or the alert would come back.
    QMetaObject::invokeMethod(alert->findChild<QQuickItem*>(QStringLiteral("confirmButton")), "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->problem().isEmpty(); }, 60000));

    // Not busy: the remake can run and is offered.
    store->requestRemake(QStringLiteral("hops"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.harness.find(QStringLiteral("remakeConfirm"))->property("visible").toBool(); }, 60000));
    EXPECT_TRUE(store->remakeIsOffered());
    EXPECT_EQ(shownButtons(r, "remakeConfirm"),
              (QStringList{QStringLiteral("cancelConfirm=Cancel"), QStringLiteral("confirmButton=Make It Again")}));
    store->cancelRemake();

    // The stopped job's failed tile starts it again.
    ASSERT_EQ(store->restartTitle(), QStringLiteral("Continue"));
    QQuickItem* grid = r.item(QStringLiteral("learningGrid"));
    ASSERT_TRUE(grid);
    // The grid's signal with the pack's id, as a tap on that tile would send it. A held count of 1
    // shows that the job really reached its move, beyond the page merely looking busy.
    QMetaObject::invokeMethod(grid, "tapped", Q_ARG(QString, QStringLiteral("spins")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return training->held == 1; }, 60000)) << "the job runs again";
    EXPECT_EQ(store->restartTitle(), QString());

    // Busy now: the remake question has only its Cancel, and its message says why.
    store->requestRemake(QStringLiteral("hops"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.harness.find(QStringLiteral("remakeConfirm"))->property("visible").toBool(); }, 60000));
    EXPECT_FALSE(store->remakeIsOffered());
    EXPECT_EQ(store->remakeMessageText(), QStringLiteral("It can start these once it has finished what it is learning."));
    // The same pack was offered "Make It Again" a moment ago, so the missing button can be put
    // down to the pet being busy.
    EXPECT_EQ(shownButtons(r, "remakeConfirm"), QStringList{QStringLiteral("cancelConfirm=Cancel")});
    r.harness.grab(homeShot("remake-busy", false));
    store->cancelRemake();
    r.forge->cancel(r.pet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return training->held == 0; }, 60000));
}

// Another account's pet is read-only here: the Personality slider and "Find a Mate" are drawn
// off, and a click on the slider moves nothing and saves nothing. The person's own pet (the Shelf
// without an owner rule) takes the same click.
TEST(PetHomePage, AnotherAccountsPetHasItsSliderAndFindAMateOff)
{
    for (const bool dark : {false, true}) {
        for (const bool mine : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (mine ? " / the person's own pet" : " / another account's pet"));
            HomePageAppearance appearance(dark);
            HomePageRig r(QStringLiteral("cat"), false);
            if (!mine) {
                // The rule is put in before the page loads, so the page opens read-only. For the
                // person's own pet no hook is set, and the shelf's default lets it be changed.
                r.rig.shelf->hooks().mayRemove = [](const TarvelKit::ObjectPackage&) { return false; };
                emit r.rig.shelf->removalRulesChanged();
            }
            ASSERT_TRUE(r.load(768, 1300)) << r.harness.errors().toStdString();
            PetHomeModel* store = homeStore(r);
            ASSERT_TRUE(store);
            EXPECT_EQ(store->mayChange(), mine);
            QQuickItem* slider = r.item(QStringLiteral("temperamentSlider"));
            QQuickItem* mate = r.item(QStringLiteral("findMate"));
            ASSERT_TRUE(slider);
            ASSERT_TRUE(mate);
            EXPECT_EQ(slider->isEnabled(), mine) << "the slider";
            EXPECT_EQ(mate->isEnabled(), mine) << "Find a Mate";
            // Opacity does not go above 1, so the limit of 1.01 lets the person's own slider be
            // fully drawn. For another's pet it has to be below 0.99, which means visibly faded.
            EXPECT_LT(slider->opacity(), mine ? 1.01 : 0.99);
            if (!mine)
                r.harness.grab(homeShot("another-accounts-pet", dark));

            const double shown = store->shownTemperament();
            // Nine tenths along the slider is near its Lively end. On the person's own pet this
            // has to move the value by more than 0.2, so a click that just nudges it would fail.
            const QPointF nearLively = slider->mapToScene(QPointF(slider->width() * 0.9, slider->height() / 2));
            QTest::mouseClick(r.harness.window(), Qt::LeftButton, {}, nearLively.toPoint());
            if (mine) {
                EXPECT_GT(store->shownTemperament(), shown + 0.2) << "the click moves the person's own slider";
                // The click leaves a save waiting, as the temperament is saved after a delay. For
                // another's pet there must be no save waiting and no problem shown either.
                EXPECT_TRUE(store->savePending());
            } else {
                EXPECT_DOUBLE_EQ(store->shownTemperament(), shown);
                EXPECT_FALSE(store->savePending());
                EXPECT_EQ(store->problem(), QString());
                // Asked all the same, "Find a Mate" goes nowhere.
                store->findMate();
                // Calls the model directly, past the disabled button. The chosen page is kept in
                // the settings, so "friends" there would mean that the model itself let the
                // request through.
                EXPECT_NE(r.rig.settings.value(QStringLiteral("page")).toString(), QStringLiteral("friends"));
            }
        }
    }
}
