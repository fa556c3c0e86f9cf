// A pet's home page over a Studio, a Shelf and a pet forge on a temporary folder: deleting (the
// Shelf asked first, the jobs kept when it refuses), the temperament saved on a fake timer, the
// size choices, playing a pack and the page going empty once the pet is gone.
#include "../studio/StudioFixture.h"
#include "IdleTimer.h"
#include "TempFolder.h"
#include "cloud/AuthGate.h"
#include "generation/PetForge.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "world/PetFiles.h"
#include "pets/view/PetHomeModel.h"
#include "platform/FakeSharePicker.h"
#include "studio/CardFormModel.h"
#include "studio/StudioRouter.h"
#include "ui/PieceSizes.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include "platform/VideoSink.h"
#include <QCoroFuture>
#include <QPromise>

using namespace studiotest;
using TarvelKit::ObjectID;

namespace {

// A timer the test fires by hand; its state outlives it, so a test can see a timer that went.
struct HomeTimerLog {
    // Counts calls of start(), not callbacks that ran, so restarting a timer that is already
    // waiting adds one too.
    int starts = 0;
    int lastMilliseconds = 0;
    // Empty means that nothing is waiting. Calling an empty std::function throws, so the tests
    // check this field before they use fire(). fire() takes the callback out before running it, so
    // a callback that starts the timer again leaves its new callback in place.
    std::function<void()> pending;
    // Runs the waiting callback once.
    void fire() { std::exchange(pending, nullptr)(); }
};

// Does no waiting of its own: what the page asks of its timer is written to the shared log, and
// time passes when a test calls fire() there.
class HomeFakeTimer final : public PetHomeTimer {
public:
    explicit HomeFakeTimer(std::shared_ptr<HomeTimerLog> log) : m_log(std::move(log)) {}
    // A timer that goes takes its callback with it, while the log lives on in the test's hands.
    // That is how a test sees that a closed page left nothing waiting.
    ~HomeFakeTimer() override { m_log->pending = nullptr; }
    void start(int milliseconds, std::function<void()> fire) override
    {
        ++m_log->starts;
        m_log->lastMilliseconds = milliseconds;
        // A second start replaces the waiting callback, so several starts in a row leave one
        // callback to run, the last.
        m_log->pending = std::move(fire);
    }
    void stop() override { m_log->pending = nullptr; }
    bool active() const override { return bool(m_log->pending); }

private:
    std::shared_ptr<HomeTimerLog> m_log;
};

// One pack, "sitting", of one move, "sit".
TarvelKit::GenerationProfile homeModelProfile()
{
    TarvelKit::GenerationProfile p;
    p.basePose.id = QStringLiteral("stand");
    TarvelKit::GenerationProfile::MoveSpec move;
    move.name = QStringLiteral("sit");
    move.kind = TarvelKit::GenerationProfile::MoveSpec::Kind::loop;
    // The same id as the base pose above, so the move has a pose that the profile knows.
    move.pose = QStringLiteral("stand");
    p.moves.push_back(move);
    TarvelKit::GenerationProfile::PackSpec pack;
    pack.id = QStringLiteral("sitting");
    // A pack refers to its moves by name. Tests play the pack by its id, "sitting", while the
    // clips that result are named after the move, "sit".
    pack.moves = {move.name};
    p.packs.push_back(pack);
    return p;
}

// Holds what a page needs to stand on. `rig` comes first, so it is destroyed last, after the forge
// and the pet files that were built on its Shelf. A page points into this struct, so it must be
// gone before the struct is.
struct HomeRig {
    StudioRig rig;
    // Built in the constructor's body, because the Shelf it refers to may be replaced there first.
    std::unique_ptr<PetForge> forge;
    // The model's timers in the order it makes them: the temperament save, the card going away,
    // the reissue.
    std::vector<std::shared_ptr<HomeTimerLog>> made;
    std::unique_ptr<PetFiles> files;
    ObjectID pet;

    // `readOnly`: world.json does not read, so the world cannot be saved. `savedJob`: the pet has
    // an interrupted training job from the last run.
    explicit HomeRig(bool readOnly = false, bool savedJob = false, int placed = 1)
    {
        // The package is written to a folder of its own and then installed from it. The id is
        // taken from what install() returns, and the rest of the rig finds the pet by that id.
        TarvelKit::ObjectPackage package =
            writePackage(rig.folder.file(QStringLiteral("sources")), ObjectID(QStringLiteral("me/miso")), QStringLiteral("Miso"));
        pet = rig.shelf->install(package.root()).manifest.id;
        // With `placed` at 0 the pet is on the Shelf but has no copy in the world, which is the
        // case where its size cannot be chosen.
        for (int i = 0; i < placed; ++i)
            rig.shelf->place(pet);
        if (readOnly) {
            // The pet is installed while the world still reads. The first Shelf goes before the
            // file is spoiled: assigning the new one directly would build it while the old one
            // still stood on the same folder.
            rig.shelf.reset();
            writeTestFile(rig.data + QStringLiteral("/world.json"), "{ not json");
            rig.shelf = std::make_unique<Shelf>(rig.data, QString(), rig.clock, rig.settings);
        }
        // Written before the forge is built, so that the job is there when it starts. The id has
        // to be the pet's own, or the job would belong to another pet.
        if (savedJob)
            writeTestFile(rig.data + QStringLiteral("/training.json"),
                          R"([{"id": "me/miso", "packs": ["sitting"], "replacing": []}])");
        // From here on things are built on the Shelf that stays. Moving any of this above the swap
        // would leave it referring to a Shelf that has been destroyed.
        rig.makeStudio();
        // The species catalog is empty, so no species can lend the pet a default temperament and
        // the page falls back to its own.
        files = std::make_unique<PetFiles>(PetFiles::Neighbours::of(*rig.shelf, rig.clock, TarvelKit::SpeciesCatalog(std::vector<TarvelKit::Species>{})));
        PetForge::Environment environment;
        environment.petFiles = files.get();
        environment.loadProfile = [] { return homeModelProfile(); };
        // A fixed language keeps the names the forge works with independent of the machine the
        // test runs on.
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, environment);
    }

    // Returns a new struct on each call, so a test can change its hooks before making a page
    // without touching another page's. The pointers and the `this` in makeTimer lead back to this
    // rig.
    PetHomeEnvironment environment()
    {
        PetHomeEnvironment e;
        e.studio = rig.studio.get();
        e.shelf = rig.shelf.get();
        e.forge = forge.get();
        e.settings = &rig.settings;
        e.loadProfile = [] { return homeModelProfile(); };
        e.petFiles = files.get();
        e.account = [] { return nullptr; };
        e.teachFacts = [](const TarvelKit::ObjectPackage&) { return TeachFacts{}; };
        e.reduceMotion = [] { return false; };
        // The log is stored before the timer is handed over, so a test reaches it by the order of
        // making, even once the page has destroyed the timer.
        e.makeTimer = [this] {
            made.push_back(std::make_shared<HomeTimerLog>());
            return std::make_unique<HomeFakeTimer>(made.back());
        };
        return e;
    }

    // Counts within the last three logs, those of the newest page: with six logs made by two
    // pages, timer(1) is made.at(4). A page must have been made first. 0 is the temperament save,
    // 1 the card going away, 2 the reissue.
    HomeTimerLog& timer(size_t index) { return *made.at(made.size() - 3 + index); }
    // Looks the pet up anew each time and dereferences the result, so it may be called just while
    // the pet is on the Shelf.
    QString root() const { return rig.shelf->templateFor(pet)->root(); }
    // Reads the history through the pet files and not from the page, and keeps its order, so a
    // test can check which event came first.
    std::vector<TarvelKit::PetHistory::Kind> events() const
    {
        std::vector<TarvelKit::PetHistory::Kind> kinds;
        for (const auto& event : files->history(root()).events())
            kinds.push_back(event.kind);
        return kinds;
    }

    // Asks the Shelf's package, not the page, so a value that the page shows but has not yet saved
    // does not count. Empty means that the manifest has no temperament.
    std::optional<double> savedTemperament() const
    {
        return rig.shelf->templateFor(pet)->manifest.temperament;
    }
};

} // namespace

TEST(PetHomeModel, DeleteDropsTheJobsBeforeThePackageLeaves)
{
    HomeRig h(false, true);
    // Proves that the saved job was taken up. Without it the later checks for a missing job would
    // pass with nothing to drop.
    ASSERT_TRUE(h.forge->job(h.pet));
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    // Puts the Studio on the pet's page, so that ending up at home afterwards is a real change of
    // route.
    h.rig.studio->setRoute(StudioRoute::workbench(h.pet));

    // When the package leaves the Shelf, the forge must hold no job for it any more.
    std::optional<bool> jobWhenGone;
    // The optional tells three things apart: empty if the pet was not seen to leave, true if its
    // job was still there then, false if the job had already gone. Testing `!jobWhenGone` keeps
    // the first answer, since the signal may come again later.
    QObject::connect(h.rig.shelf.get(), &Shelf::templatesChanged, [&] {
        if (!h.rig.shelf->templateFor(h.pet) && !jobWhenGone)
            jobWhenGone = h.forge->job(h.pet).has_value();
    });
    home.requestDelete();
    // Asking opens the question and no more; the deleting starts with confirmDelete().
    EXPECT_TRUE(home.deleteRequested());
    EXPECT_EQ(home.deleteTitle(), QStringLiteral("Delete Miso?"));
    home.confirmDelete();
    EXPECT_FALSE(home.deleteRequested());
    // The job and the route are checked right after confirming, with no event loop between. The
    // package may take longer to go, so that is waited for below.
    EXPECT_FALSE(h.forge->job(h.pet));
    EXPECT_EQ(h.rig.studio->route(), StudioRoute::home());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.rig.shelf->templateFor(h.pet); }, 60000));
    ASSERT_TRUE(jobWhenGone.has_value());
    EXPECT_FALSE(*jobWhenGone);
    // The page still holds the id of a pet that is gone. It has to answer with empty values
    // instead of failing, as its bindings may still read it.
    EXPECT_FALSE(home.exists());
    EXPECT_EQ(home.name(), QString());
    EXPECT_EQ(home.previewKey(), QString());
}

TEST(PetHomeModel, ReadOnlyWorldRefusesDeleteAndKeepsTheJob)
{
    HomeRig h(true, true);
    // The reason for the refusal: the Shelf could not read its world, so it will not save, and a
    // deletion cannot be kept.
    ASSERT_FALSE(h.rig.shelf->canSave());
    ASSERT_TRUE(h.forge->job(h.pet));
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    h.rig.studio->setRoute(StudioRoute::workbench(h.pet));
    home.requestDelete();
    home.confirmDelete();
    // Dropping the job comes after the Shelf has agreed. In the other order a refused delete would
    // leave the pet in place with its training lost.
    EXPECT_TRUE(h.forge->job(h.pet)) << "the job of a pet that stays is kept";
    EXPECT_EQ(h.rig.studio->route(), StudioRoute::workbench(h.pet)) << "the page stays";
    EXPECT_TRUE(home.exists());
    // The question closes on a refusal too, so the page does not stay stuck behind it.
    EXPECT_FALSE(home.deleteRequested());
}

TEST(PetHomeModel, TemperamentSavedOnceAfterTheLastMove)
{
    HomeRig h;
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    EXPECT_DOUBLE_EQ(home.shownTemperament(), 0.45); // no temperament, no species
    EXPECT_EQ(home.shownTemperamentWord(), QStringLiteral("Easygoing"));

    home.setTemperament(0.6);
    home.setTemperament(0.7);
    EXPECT_EQ(home.shownTemperamentWord(), QStringLiteral("Lively"));
    // Both moves start the same timer again, but the second start replaces the first callback. One
    // save is left, and it writes 0.7, so 0.6 does not reach the manifest.
    EXPECT_EQ(h.timer(0).starts, 2);
    EXPECT_EQ(h.timer(0).lastMilliseconds, 400);
    EXPECT_FALSE(h.savedTemperament()) << "nothing is written before the timer fires";
    ASSERT_TRUE(h.timer(0).pending);
    h.timer(0).fire();
    ASSERT_TRUE(h.savedTemperament());
    EXPECT_DOUBLE_EQ(*h.savedTemperament(), 0.7);

    // Back within 0.001 of the saved value: no save is waiting.
    home.setTemperament(0.7005);
    // The step is 0.0005, under the limit, so it counts as the saved value and the timer is not
    // started a third time.
    EXPECT_FALSE(home.savePending());
    EXPECT_EQ(h.timer(0).starts, 2);
}

TEST(PetHomeModel, LeavingThePageDropsAWaitingSave)
{
    HomeRig h;
    {
        // The inner block ends the page while its save is still waiting. The rig outlives it, so
        // the log and the manifest can be looked at afterwards.
        PetHomeModel home(h.environment());
        home.setPieceId(h.pet.rawValue);
        home.setTemperament(0.9);
        ASSERT_TRUE(home.savePending());
    }
    // The waiting value is dropped, not written on the way out: the manifest still has no
    // temperament.
    EXPECT_FALSE(h.timer(0).pending);
    EXPECT_FALSE(h.savedTemperament());
}

TEST(PetHomeModel, TemperamentSaveFailureIsTheProblem)
{
    HomeRig h;
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    home.setTemperament(0.2);
    // The pet leaves the Shelf before the save: the forge throws, the page says why.
    ASSERT_TRUE(h.rig.shelf->uninstall(h.pet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.rig.shelf->templateFor(h.pet); }, 60000));
    // A pet leaving the Shelf does not cancel the save, so the callback does run and has to deal
    // with a pet that is no longer there.
    ASSERT_TRUE(h.timer(0).pending);
    h.timer(0).fire();
    // The exception must end here as a text on the page. If it left the callback, it would pass
    // through fire() and fail the test.
    EXPECT_FALSE(home.problem().isEmpty());
    home.clearProblem();
    EXPECT_TRUE(home.problem().isEmpty());
}

TEST(PetHomeModel, SizeChoiceScalesEveryPlacedCopyAndIsRemembered)
{
    HomeRig h(false, false, 2);
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    EXPECT_TRUE(home.menu().size);
    EXPECT_TRUE(home.sizeIsChecked(1.0));
    home.chooseSize(1.35);
    // Two copies are placed, so a choice that reached just the first one would be noticed.
    const auto placed = h.rig.shelf->instancesOf(h.pet);
    ASSERT_EQ(placed.size(), 2u);
    for (const auto& instance : placed)
        EXPECT_DOUBLE_EQ(instance.placement.scale, 1.35);
    // The size is also kept in the settings under the pet's id, apart from the placed copies.
    EXPECT_DOUBLE_EQ(savedPieceSize(h.rig.settings, h.pet.rawValue), 1.35);
    EXPECT_TRUE(home.sizeIsChecked(1.35));
    EXPECT_FALSE(home.sizeIsChecked(1.0));
}

TEST(PetHomeModel, SizeOffWhenNotPlacedAndOnlyRememberedWhenReadOnly)
{
    {
        HomeRig h(false, false, 0);
        PetHomeModel home(h.environment());
        home.setPieceId(h.pet.rawValue);
        // Saved after the page has taken its pet, so the tick below has to follow a size that was
        // stored later than that.
        savePieceSize(h.rig.settings, 0.75, h.pet.rawValue);
        // With no placed copy there is nothing to scale, so the entry is off, but the tick still
        // shows the remembered size.
        EXPECT_FALSE(home.menu().size);
        EXPECT_TRUE(home.sizeIsChecked(0.75));
    }
    {
        HomeRig h(true, false, 1);
        PetHomeModel home(h.environment());
        home.setPieceId(h.pet.rawValue);
        home.chooseSize(0.75);
        // In a world that cannot be saved the choice goes to the settings alone, and the scale of
        // a placed copy is left as it was.
        EXPECT_DOUBLE_EQ(savedPieceSize(h.rig.settings, h.pet.rawValue), 0.75);
        for (const auto& instance : h.rig.shelf->instancesOf(h.pet))
            EXPECT_DOUBLE_EQ(instance.placement.scale, 1.0);
    }
}

TEST(PetHomeModel, MenuEntriesOfSheetsFollowTheirHooks)
{
    HomeRig h;
    PetHomeEnvironment e = h.environment();
    {
        PetHomeModel home(e);
        home.setPieceId(h.pet.rawValue);
        // An empty sheet address turns its entry off. Deleting needs no sheet, so that entry is on
        // from the start.
        EXPECT_FALSE(home.menu().publicPage);
        EXPECT_FALSE(home.menu().rehome);
        EXPECT_TRUE(home.menu().remove);
        EXPECT_FALSE(home.menu().redraw) << "a pet without photos is not drawn again";
    }
    // The first page has gone by now, so the changed hooks reach the next page made from this
    // environment.
    e.publicPageSheet = QStringLiteral("qrc:/Public.qml");
    e.rehomeSheet = QStringLiteral("qrc:/Rehome.qml");
    PetHomeModel home(e);
    home.setPieceId(h.pet.rawValue);
    EXPECT_TRUE(home.menu().publicPage);
    EXPECT_TRUE(home.menu().rehome);
}

TEST(PetHomeModel, WithoutAProfileNoMovesAndPlayingDoesNothing)
{
    HomeRig h;
    PetHomeEnvironment e = h.environment();
    // A loader that throws counts as having no profile. The exception stays inside the page, which
    // then hides the moves and offers no form for more of them.
    e.loadProfile = []() -> TarvelKit::GenerationProfile { throw std::runtime_error("no profile"); };
    PetHomeModel home(e);
    home.setPieceId(h.pet.rawValue);
    EXPECT_FALSE(home.showsMoves());
    EXPECT_EQ(home.moreForm(), QString());
    const QString key = home.previewKey();
    // Without a profile the name leads to no pack: no play is counted and the preview key stays,
    // so the preview does not start over.
    home.perform(QStringLiteral("hops"));
    EXPECT_EQ(home.plays(), 0);
    EXPECT_EQ(home.previewKey(), key);
    EXPECT_EQ(home.redrawMessageText(), QString());
}

namespace {

using HistoryKind = TarvelKit::PetHistory::Kind;

// Presses "Make New Card" and runs the two delays, checking their lengths and the card away between.
void homeReissue(HomeRig& h, PetHomeModel& home)
{
    // Needs an open edit with at least one change. Without a change saveEdit() closes the edit and
    // asks nothing, and the check on the next line fails.
    home.saveEdit();
    ASSERT_TRUE(home.confirmReissue());
    home.makeNewCard();
    // The edit closes at once, but the card is still in place until the first delay has run.
    EXPECT_FALSE(home.editingCard());
    EXPECT_FALSE(home.cardAway());
    // The reissue is a chain of two timers: the first callback takes the card away and starts the
    // second, whose callback makes the new card and brings it back. They have to be fired in this
    // order, as the second has nothing waiting before then.
    ASSERT_TRUE(h.timer(1).pending);
    EXPECT_EQ(h.timer(1).lastMilliseconds, 300);
    h.timer(1).fire();
    EXPECT_TRUE(home.cardAway());
    ASSERT_TRUE(h.timer(2).pending);
    EXPECT_EQ(h.timer(2).lastMilliseconds, 420);
    h.timer(2).fire();
    EXPECT_FALSE(home.cardAway());
}

// A file that cannot be opened gives an empty object, so a missing card shows up in the tests as
// missing keys.
QJsonObject homeCardJson(const HomeRig& h)
{
    QFile file(h.root() + QStringLiteral("/card.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(PetHomeEditID, SavingWithoutChangesClosesAtOnce)
{
    HomeRig h;
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    home.startEdit();
    EXPECT_TRUE(home.editingCard());
    EXPECT_EQ(home.nameDraft(), QStringLiteral("Miso"));
    // Trimmed, the three spaces leave an empty name, and an empty name means that the old one is
    // kept.
    home.setNameDraft(QStringLiteral("   "));
    EXPECT_TRUE(home.changeList().isEmpty()) << "a name of only spaces changes nothing";
    home.saveEdit();
    EXPECT_FALSE(home.editingCard());
    EXPECT_FALSE(home.confirmReissue());
}

TEST(PetHomeEditID, NameOnlyRenamesAndReissuesWithoutWritingTheCard)
{
    // The same steps and delays must hold with and without reduced motion; the setting changes
    // whether the card is animated, not when it is made.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        HomeRig h;
        PetHomeEnvironment e = h.environment();
        e.reduceMotion = [reduced] { return reduced; };
        PetHomeModel home(e);
        home.setPieceId(h.pet.rawValue);
        EXPECT_EQ(home.animateCard(), !reduced);
        home.startEdit();
        // The spaces and the line break around the name are trimmed, so the list of changes and
        // the saved name both say "Mochi".
        home.setNameDraft(QStringLiteral("  Mochi \n"));
        // The old name first: the pet is still "Miso" until the card is made again.
        EXPECT_EQ(home.changeList(), QStringList{QStringLiteral("Was named \u201CMiso\u201D, now \u201CMochi\u201D")});
        homeReissue(h, home);
        EXPECT_EQ(home.name(), QStringLiteral("Mochi"));
        // The name is kept in the package's manifest. With nothing changed in the particulars no
        // card file is created, though the card is still reissued.
        EXPECT_FALSE(QFileInfo::exists(h.root() + QStringLiteral("/card.json")));
        // Two events in a fixed order: the renaming is recorded first, then the card that carries
        // the new name.
        EXPECT_EQ(h.events(), (std::vector{HistoryKind::renamed, HistoryKind::reissued}));
    }
}

TEST(PetHomeEditID, LooksAreSplitOnSaveAndShownAgainJoined)
{
    HomeRig h;
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    home.startEdit();
    // Typed as it comes: a field rebuilt from the list would swallow the trailing comma.
    home.setLooksText(QStringLiteral("black,"));
    EXPECT_EQ(home.looksText(), QStringLiteral("black,"));
    // Split at the commas this gives " black", " white ", an empty part and a tab before "tabby ".
    // Each part is trimmed and the empty one dropped, which leaves three looks.
    home.setLooksText(QStringLiteral(" black, white ,,\ttabby "));
    EXPECT_EQ(home.changeList(), QStringList{QStringLiteral("Its particulars are updated")});
    homeReissue(h, home);
    const QJsonObject card = homeCardJson(h);
    EXPECT_EQ(card.value(QStringLiteral("looks")).toVariant().toStringList(),
              (QStringList{QStringLiteral("black"), QStringLiteral("white"), QStringLiteral("tabby")}));
    EXPECT_EQ(home.name(), QStringLiteral("Miso"));
    // The name did not change, so no renaming is recorded beside the reissue.
    EXPECT_EQ(h.events(), std::vector{HistoryKind::reissued});
    // A new edit does not bring back the text as it was typed: it is built again from the saved
    // list, joined with a comma and a space.
    home.startEdit();
    EXPECT_EQ(home.looksText(), QStringLiteral("black, white, tabby"));
}

TEST(PetHomeEditID, AClearedBreedLeavesTheKeyOut)
{
    HomeRig h;
    // Stored before the page is made, so the edit starts with a breed to clear.
    h.files->saveCard(TarvelKit::PetCard(QStringLiteral("cat"), QStringLiteral("Siamese"), {}, std::nullopt, std::nullopt,
                                         false, std::nullopt),
                      h.root());
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    home.startEdit();
    EXPECT_EQ(home.breedText(), QStringLiteral("Siamese"));
    // An empty field means that no breed is known, so the key goes away instead of holding an
    // empty string. The species, which was not touched, must survive the rewriting of the card.
    home.setBreedText(QString());
    homeReissue(h, home);
    const QJsonObject card = homeCardJson(h);
    EXPECT_FALSE(card.contains(QStringLiteral("breed")));
    EXPECT_EQ(card.value(QStringLiteral("species")).toString(), QStringLiteral("cat"));
}

TEST(PetHomeEditID, AFailingCardWriteIsTheShelfsProblemAndRecordsNothing)
{
    HomeRig h;
    // A folder where card.json should go: the write fails (permissions do not stop root).
    QDir().mkpath(h.root() + QStringLiteral("/card.json/inside"));
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    home.startEdit();
    home.setNameDraft(QStringLiteral("Mochi"));
    // The particulars have to change as well as the name. With a new name alone the card would not
    // be written, and the failure this test needs would not happen.
    home.setLooksText(QStringLiteral("grey"));
    // The card still goes away and comes back over both delays; the failed write does not stop
    // that sequence.
    homeReissue(h, home);
    EXPECT_EQ(h.rig.shelf->problemURL(), h.root() + QStringLiteral("/card.json"));
    EXPECT_TRUE(h.rig.shelf->storageError().has_value());
    // The card is written before the pet is renamed, so a failed write leaves the old name and an
    // empty history, with no half of the change kept.
    EXPECT_EQ(home.name(), QStringLiteral("Miso")) << "the rename is skipped";
    EXPECT_TRUE(h.events().empty());
}

TEST(PetHomeEditID, APageThatWentDoesNothingMore)
{
    HomeRig h;
    // Held outside the block, so the log can be read once the page and its timers are gone.
    std::shared_ptr<HomeTimerLog> away;
    {
        PetHomeModel home(h.environment());
        home.setPieceId(h.pet.rawValue);
        home.startEdit();
        home.setNameDraft(QStringLiteral("Mochi"));
        home.saveEdit();
        home.makeNewCard();
        // One page has been made, so index 1 is its second timer, the one for the card going away.
        away = h.made.at(1);
        ASSERT_TRUE(away->pending);
    }
    EXPECT_FALSE(away->pending);
    // The new name is written at the end of the second delay, which a closed page does not reach,
    // so the pet keeps its old name.
    EXPECT_EQ(h.rig.shelf->templateFor(h.pet)->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Miso"));
}

TEST(PetHomeEditID, TheCardFormEditsTheDraftAndOnlyMakeNewCardWritesIt)
{
    HomeRig h;
    PetHomeModel home(h.environment());
    home.setPieceId(h.pet.rawValue);
    ASSERT_TRUE(home.cardForm());
    EXPECT_FALSE(home.cardForm()->showsName()) << "the sheet's own field edits the name";
    home.startEdit();
    // Typed in the page's own field before the form is used. The form's setters below change the
    // same draft and must not put older looks back over this text.
    home.setLooksText(QStringLiteral("ginger"));
    home.cardForm()->setSex(QStringLiteral("female"));
    home.cardForm()->chooseBirth(QStringLiteral("age"));
    // An age is not stored as such: it is saved as a birthday marked as approximate, which is what
    // the saved card shows below.
    home.cardForm()->setAge(3);
    EXPECT_EQ(home.cardForm()->sex(), QStringLiteral("female"));
    EXPECT_EQ(home.cardForm()->birth(), QStringLiteral("age"));
    EXPECT_EQ(home.cardDraft().looks, std::vector<QString>{QStringLiteral("ginger")}) << "the form keeps the typed looks";
    // Reads the card from the pet's files, not the draft, so it shows what is stored at this
    // moment.
    EXPECT_FALSE(h.files->card(*h.rig.shelf->templateFor(h.pet)).sex) << "nothing is written while editing";
    EXPECT_EQ(home.changeList(), QStringList{QStringLiteral("Its particulars are updated")});

    homeReissue(h, home);
    const TarvelKit::PetCard saved = h.files->card(*h.rig.shelf->templateFor(h.pet));
    EXPECT_EQ(saved.sex, TarvelKit::PetCard::Sex::female);
    EXPECT_TRUE(saved.birthday.has_value());
    EXPECT_TRUE(saved.birthdayIsApproximate);
    EXPECT_EQ(saved.looks, std::vector<QString>{QStringLiteral("ginger")});

    // A new edit starts from the saved card, and a cancelled one writes nothing.
    home.startEdit();
    EXPECT_EQ(home.cardForm()->sex(), QStringLiteral("female"));
    home.cardForm()->setSex(QStringLiteral("male"));
    home.cancelEdit();
    EXPECT_EQ(h.files->card(*h.rig.shelf->templateFor(h.pet)).sex, TarvelKit::PetCard::Sex::female);
}

namespace {

// Stands in for what a card export reaches outside the program and notes what was asked of it. The
// hooks made by environment() hold `this`, so the log must stay where it is and outlive the page.
struct HomeExportLog {
    TempFolder folder;
    FakeSharePicker picker;
    // What the file chooser answers. Empty stands for a dialog that was cancelled.
    std::optional<QString> chosen;
    QStringList proposed;
    QStringList events;

    CardExportEnvironment environment()
    {
        // Starts from the application's own environment and replaces the hooks below, so what is
        // not replaced runs as it does in the program.
        CardExportEnvironment e = CardExportEnvironment::app();
        e.chooseLocation = [this](const QString& name) {
            proposed << name;
            return chosen;
        };
        // Writes below the test's folder and returns the path, so the picture that would be shared
        // can be opened and measured.
        e.writeTemporary = [this](const QString& name, const QByteArray& bytes) -> std::optional<QString> {
            return folder.write(QStringLiteral("private/") + name, bytes);
        };
        e.hasActiveWindow = [] { return true; };
        e.pointer = [] { return QPoint(10, 20); };
        e.picker = &picker;
        e.capture = [this](const QString& event) { events << event; };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        return e;
    }
};

} // namespace

TEST(PetHomeModel, SaveImageWritesTheCardWhereChosenOrSaysWhyNot)
{
    struct Case {
        // Says in a failure message which case it was, by way of SCOPED_TRACE.
        const char* what;
        // Relative to the test's folder; none: the chooser is cancelled.
        std::optional<QString> chosen;
        // Whether a picture must exist at the chosen place afterwards. The event is expected in
        // just those cases.
        bool written;
        QString problem;
    } cases[] = {
        {"a chosen place", QStringLiteral("out/Miso.png"), true, QString()},
        {"cancelled", std::nullopt, false, QString()},
        {"a folder that is a file", QStringLiteral("blocker/Miso.png"), false,
         QStringLiteral("The picture could not be saved. Try another location.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig h;
        HomeExportLog log;
        // Writing a file into it creates the folder "out". "blocker" is a plain file instead, so
        // no path below it can be created, whatever rights the test runs with.
        log.folder.write(QStringLiteral("out/.keep"), {});
        log.folder.write(QStringLiteral("blocker"), "a file");
        if (c.chosen)
            log.chosen = log.folder.file(*c.chosen);
        PetHomeEnvironment e = h.environment();
        e.cardExport = [&log] { return log.environment(); };
        PetHomeModel home(e);
        home.setPieceId(h.pet.rawValue);
        home.saveCardImage();
        // The name is proposed in all three cases, since the chooser is asked before it is known
        // how the saving ends.
        EXPECT_EQ(log.proposed, QStringList{QStringLiteral("Miso \u00B7 TarvelPet.png")});
        // The check for a chosen place comes first, so a cancelled case does not dereference an
        // empty path. A file that does not exist has size 0 and counts as not written.
        EXPECT_EQ(c.chosen && QFileInfo(*log.chosen).size() > 0, c.written);
        EXPECT_EQ(home.problem(), c.problem);
        EXPECT_EQ(log.events, c.written ? QStringList{QStringLiteral("pet_card_saved")} : QStringList());
    }
}

TEST(PetHomeModel, ShareHandsTheCardPictureToTheShareMenu)
{
    HomeRig h;
    HomeExportLog log;
    PetHomeEnvironment e = h.environment();
    e.cardExport = [&log] { return log.environment(); };
    PetHomeModel home(e);
    home.setPieceId(h.pet.rawValue);
    home.shareCard();
    ASSERT_EQ(log.picker.shown.size(), 1u);
    const QStringList files = log.picker.shown.front().items.files;
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().endsWith(QStringLiteral("/Miso \u00B7 TarvelPet.png")));
    QImage picture(files.front());
    // Divided by three this is a card of 428 by 270.
    EXPECT_EQ(picture.size(), QSize(1284, 810)) << "the card at three times its size";
    EXPECT_EQ(log.events, QStringList{QStringLiteral("pet_card_shared")});

    // A pet that is gone shares nothing.
    home.setPieceId(QStringLiteral("me/nobody"));
    home.shareCard();
    home.saveCardImage();
    // Still the one picture from before, and no place was proposed: both calls stopped before
    // asking for anything.
    EXPECT_EQ(log.picker.shown.size(), 1u);
    EXPECT_TRUE(log.proposed.isEmpty());
}

TEST(PetHomeModel, FindANewHomeGoesThroughTheSignInGate)
{
    struct Case {
        const char* what;
        // The state before the page is asked to find a home; the test's own variable may change it
        // later.
        bool signedIn;
        // After the prompt: 1 signs in, 0 closes the dialog.
        int answer;
        bool opens;
    } cases[] = {
        {"signed in: at once", true, -1, true},
        {"signed out, then signed in", false, 1, true},
        {"signed out, dialog closed", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HomeRig h;
        // The gate asks for this variable through a reference, so changing it below is what
        // signing in means to the gate.
        bool signedIn = c.signedIn;
        AuthGate gate([&signedIn] { return signedIn; });
        PetHomeEnvironment e = h.environment();
        e.gate = &gate;
        e.rehomeSheet = QStringLiteral("qrc:/Rehome.qml");
        PetHomeModel home(e);
        home.setPieceId(h.pet.rawValue);
        // Connected before the call, because a signed-in user gets the signal straight away.
        QSignalSpy opened(&home, &PetHomeModel::rehomeRequested);
        home.findNewHome();
        if (c.signedIn) {
            EXPECT_FALSE(gate.prompting());
        } else {
            ASSERT_TRUE(gate.prompt());
            EXPECT_EQ(gate.prompt()->title, QStringLiteral("Sign in to find it a home"));
            EXPECT_EQ(gate.prompt()->message,
                      QStringLiteral("The Adoption Hall works through your account, and the paw coins go there."));
            EXPECT_EQ(gate.prompt()->badge, QStringLiteral("Adoption"));
            EXPECT_EQ(opened.count(), 0) << "nothing opens before signing in";
            // Set before the gate is told, so that the gate finds the user signed in when it
            // finishes.
            signedIn = c.answer == 1;
            if (c.answer == 1)
                gate.finish();
            else
                gate.cancel();
        }
        // The signal comes from finish() itself, with no second call of findNewHome(): the gate
        // keeps the request until the dialog is answered, and cancel() drops it.
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0);
    }
}

TEST(PetHomeModel, FindANewHomeDoesNothingWhileItsEntryIsOff)
{
    HomeRig h;
    // Already signed in, so the gate lets everything through and the missing sheet alone is what
    // holds the request back.
    AuthGate gate([] { return true; });
    PetHomeEnvironment e = h.environment();
    e.gate = &gate;
    PetHomeModel home(e); // no rehome sheet
    home.setPieceId(h.pet.rawValue);
    QSignalSpy opened(&home, &PetHomeModel::rehomeRequested);
    home.findNewHome();
    EXPECT_EQ(opened.count(), 0);
}

// Playing a pack reaches every placed copy that has a life; a copy without one is skipped.
TEST(PetHomeModel, PlayingAPackReachesEveryPlacedLife)
{
    HomeRig h(false, false, 3);
    // "sit" made a move done once, which a resting pet never plays by itself; the pet knows it:
    // its look holds the move's clips.
    TarvelKit::GenerationProfile profile = homeModelProfile();
    profile.moves[0].kind = TarvelKit::GenerationProfile::MoveSpec::Kind::once;
    {
        // A copy: the Shelf's own package is not edited in place. The changed manifest is saved to
        // the same folder and then read again.
        const TarvelKit::ObjectPackage package = *h.rig.shelf->templateFor(h.pet);
        auto manifest = package.manifest;
        manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/still.png");
        // The clips come from the profile's move, so their names fit what playing it will look
        // for. A still picture of one frame is enough, as the test looks at names and not at
        // pixels.
        for (const auto& clip : profile.move(QStringLiteral("sit"))->clips())
            manifest.look.clips[clip.name] = TarvelKit::Clip(
                QStringLiteral("look/still.png"), {TarvelKit::FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10,
                clip.span, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
        TarvelKit::ObjectPackage(package.root(), manifest).save();
        // The Shelf goes on using the manifest it read before, so without this the look taken
        // below would have no clips.
        h.rig.shelf->reloadTemplates();
    }
    const TarvelKit::Look look = h.rig.shelf->templateFor(h.pet)->manifest.look;
    ASSERT_FALSE(look.clips.empty());
    PetDiary diary(h.rig.settings, h.rig.clock, *h.rig.shelf);
    // The lives' time stands still at this value unless the test moves it.
    double media = 1000;
    LifeEnvironment services;
    services.clock = &h.rig.clock;
    services.mediaTime = [&media] { return media; };
    services.makeTimer = [] { return std::make_unique<IdleTimer>(); };
    // A fixed seed makes what the resting pets choose the same on each run.
    services.seed = 11;
    Lives lives(*h.rig.shelf, diary, services);
    const std::vector<TarvelKit::Instance> placed = h.rig.shelf->instancesOf(h.pet);
    ASSERT_EQ(placed.size(), 3u);
    // The first and third copies get a life and the second is left without, so the gap lies
    // between two copies that must both be reached.
    Life* first = lives.make(placed[0], look);
    Life* third = lives.make(placed[2], look);
    ASSERT_TRUE(first && third);

    PetHomeEnvironment e = h.environment();
    e.lives = &lives;
    e.loadProfile = [profile] { return profile; };
    PetHomeModel home(e);
    home.setPieceId(h.pet.rawValue);
    const auto sits = [&](Life& life) {
        // Looks ten seconds ahead in steps of 0.05, about 200 frames, until one belongs to the
        // move. Comparing the start of the name accepts any clip of "sit", whichever part of the
        // move it is.
        for (double t = media; t < media + 10; t += 0.05)
            if (const auto frame = life.choreographer.frame(t); frame && frame->name.startsWith(u"sit"))
                return true;
        return false;
    };
    // Shows that a resting pet does not sit by itself in that time, so the sitting found later
    // comes from the request.
    ASSERT_FALSE(sits(*first)) << "nothing asked yet";
    ASSERT_FALSE(sits(*third));
    const QString key = home.previewKey();
    // Takes the pack's id and not the name of the move in it.
    home.perform(QStringLiteral("sitting"));
    // One play for the page, however many copies it reached.
    EXPECT_EQ(home.plays(), 1);
    EXPECT_FALSE(home.playing().isEmpty());
    EXPECT_NE(home.previewKey(), key) << "the preview plays it too";
    EXPECT_TRUE(sits(*first));
    EXPECT_TRUE(sits(*third));
    // Asks for a life without making one, so the question itself does not change the answer.
    EXPECT_EQ(lives.life(placed[1].id()), nullptr) << "the copy without a life stays without one";
}

// "Export Video": one export at a time with its progress; a failure is the page's problem; a
// cancelled dialog is none.
TEST(PetHomeModel, VideoExportStates)
{
    enum class Ending { saved, cancelled, failed };
    for (const Ending ending : {Ending::saved, Ending::cancelled, Ending::failed}) {
        SCOPED_TRACE(int(ending));
        HomeRig h;
        PetHomeEnvironment environment = h.environment();
        std::vector<int> kinds;
        std::stop_token token;
        // Holds the fake export at its co_await, so the test can look at the page halfway and
        // decides itself when the export ends.
        QPromise<void> release;
        QFuture<void> released = release.future();
        environment.exportVideo = [&](TarvelKit::ObjectPackage package, int kind, std::stop_token stop,
                                      std::function<void(int)> progress) -> QCoro::Task<bool> {
            EXPECT_EQ(package.manifest.id, h.pet);
            kinds.push_back(kind);
            // Kept so that the end of the test can show that none of the three endings asked the
            // export to stop.
            token = stop;
            progress(120);
            co_await released;
            if (ending == Ending::failed)
                throw VideoSinkError(QStringLiteral("the disk is full"));
            co_return ending == Ending::saved;
        };
        PetHomeModel home(environment);
        home.setPieceId(h.pet.rawValue);
        EXPECT_TRUE(home.menu().exportVideo);
        EXPECT_TRUE(home.menu().exportLife);
        EXPECT_FALSE(home.menu().exportReveal); // no source photo

        home.exportVideo(1);
        EXPECT_TRUE(home.exporting());
        EXPECT_FALSE(home.menu().exportVideo);
        // The fake notes the kind on each start, so a second one would make the list below two
        // long.
        home.exportVideo(1); // the entry is off: nothing more starts
        EXPECT_EQ(kinds, std::vector<int>{1});
        EXPECT_DOUBLE_EQ(home.exportProgress(), 0.5); // 120 of 240 frames

        release.start();
        release.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !home.exporting(); }, 60000));
        // A cancelled export returns false and a failed one throws. The page tells them apart, and
        // shows its own wording instead of the exception's text.
        EXPECT_EQ(home.problem(), ending == Ending::failed
                                      ? QStringLiteral("The video could not be saved. Try another location.")
                                      : QString());
        EXPECT_TRUE(home.menu().exportVideo);
        // Back to zero, so the next export does not begin with the old progress.
        EXPECT_DOUBLE_EQ(home.exportProgress(), 0);
        EXPECT_FALSE(token.stop_requested());
    }
}

// While the page is hidden its export poll does not tick, and an export that fails meanwhile
// waits to be said until the page shows again (its alert would open over another page); shown
// again, the poll takes up the progress.
TEST(PetHomeModel, AHiddenPageNeitherTicksNorSaysAFailure)
{
    HomeRig h;
    PetHomeEnvironment environment = h.environment();
    // Poll timers come from their own hook and have their own list. In `made` they would shift the
    // last three logs that HomeRig::timer() counts on.
    std::vector<std::shared_ptr<HomeTimerLog>> polls;
    environment.makePollTimer = [&polls] {
        polls.push_back(std::make_shared<HomeTimerLog>());
        return std::make_unique<HomeFakeTimer>(polls.back());
    };
    QPromise<void> release;
    QFuture<void> released = release.future();
    // Keeps the export's progress callback, so the test can report frames from outside at the
    // moment it chooses.
    std::function<void(int)> told;
    bool finished = false;
    environment.exportVideo = [&](TarvelKit::ObjectPackage, int, std::stop_token,
                                  std::function<void(int)> progress) -> QCoro::Task<bool> {
        told = progress;
        co_await released;
        finished = true;
        throw VideoSinkError(QStringLiteral("the disk is full"));
        co_return false;
    };
    PetHomeModel home(environment);
    home.setPieceId(h.pet.rawValue);
    QSignalSpy changes(&home, &PetHomeModel::changed);
    home.exportVideo(1);
    ASSERT_EQ(polls.size(), 1u) << "the export is followed on a timer";
    // The reference is to the shared log and not to a place in the vector, so it stays valid if
    // another timer is added.
    HomeTimerLog& poll = *polls.back();
    ASSERT_TRUE(bool(poll.pending));
    EXPECT_EQ(poll.lastMilliseconds, 100);
    // Each tick looks again and starts the next.
    for (int tick = 0; tick < 3; ++tick) {
        // Cleared before each tick, so each one has to announce exactly one change of its own.
        changes.clear();
        poll.fire();
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(bool(poll.pending));
    }
    // One start when the export began and one from each of the three ticks.
    EXPECT_EQ(poll.starts, 4);

    home.setShown(false);
    EXPECT_FALSE(bool(poll.pending)) << "a hidden page's poll rests";
    // Progress still arrives while the page is hidden, and must not set the poll going again.
    told(120);
    release.start();
    release.finish();
    // Waits for both: `finished` is set before the exception is thrown, so by itself it does not
    // show that the page knows of the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished && !home.exporting(); }, 60000));
    EXPECT_EQ(home.problem(), QString()) << "no alert over another page";
    EXPECT_FALSE(bool(poll.pending));
    EXPECT_EQ(poll.starts, 4) << "nothing ticked while hidden";

    home.setShown(true);
    EXPECT_EQ(home.problem(), QStringLiteral("The video could not be saved. Try another location."));
    EXPECT_FALSE(bool(poll.pending)) << "nothing left to follow";
    // Said once.
    home.clearProblem();
    // Hiding and showing again is what brought the failure out before, so doing it once more shows
    // that it is no longer held.
    home.setShown(false);
    home.setShown(true);
    EXPECT_EQ(home.problem(), QString());
}

// Shown again while the export still runs, the page follows it from where it stands.
TEST(PetHomeModel, ShownAgainItFollowsARunningExport)
{
    HomeRig h;
    PetHomeEnvironment environment = h.environment();
    std::vector<std::shared_ptr<HomeTimerLog>> polls;
    environment.makePollTimer = [&polls] {
        polls.push_back(std::make_shared<HomeTimerLog>());
        return std::make_unique<HomeFakeTimer>(polls.back());
    };
    QPromise<void> release;
    QFuture<void> released = release.future();
    std::function<void(int)> told;
    environment.exportVideo = [&](TarvelKit::ObjectPackage, int, std::stop_token,
                                  std::function<void(int)> progress) -> QCoro::Task<bool> {
        told = progress;
        co_await released;
        co_return true;
    };
    PetHomeModel home(environment);
    home.setPieceId(h.pet.rawValue);
    home.setShown(false);
    home.exportVideo(0);
    ASSERT_TRUE(home.exporting());
    EXPECT_TRUE(polls.empty() || !bool(polls.back()->pending)) << "started hidden: nothing ticks";
    // Reported while no poll runs, so the page has to fetch it when it is shown.
    told(96);
    // Connected after the progress was told, so what it counts comes from showing the page.
    QSignalSpy changes(&home, &PetHomeModel::changed);
    home.setShown(true);
    EXPECT_GE(changes.count(), 1) << "the page shows where the export stands at once";
    // 96 frames is half of this kind's 192; the other kind exported in these tests, 1, has 240.
    EXPECT_DOUBLE_EQ(home.exportProgress(), 0.5);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_TRUE(bool(polls.back()->pending));
    release.start();
    release.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.exporting(); }, 60000));
    EXPECT_FALSE(bool(polls.back()->pending));
}

// Leaving the page lets a video export finish: the page made next for the pet shows it running,
// and a failure that ended it while no page was there shows in that page's problem alert.
TEST(PetHomeModel, AVideoExportOutlivesThePage)
{
    struct Case {
        const char* name;
        bool fails;
        bool pageWhenItEnds; // a page for the pet is open when the export ends
    };
    const Case cases[] = {
        {"saved with the page back", false, true},
        {"saved with no page", false, false},
        {"failed with the page back", true, true},
        {"failed with no page", true, false},
    };
    const QString failure = QStringLiteral("The video could not be saved. Try another location.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HomeRig h;
        PetHomeEnvironment environment = h.environment();
        std::stop_token token;
        // Lives in the test and not in a page, so the end of the export can be waited for when no
        // page is open.
        bool finished = false;
        QPromise<void> release;
        QFuture<void> released = release.future();
        environment.exportVideo = [&](TarvelKit::ObjectPackage, int, std::stop_token stop,
                                      std::function<void(int)> progress) -> QCoro::Task<bool> {
            token = stop;
            progress(96);
            co_await released;
            finished = true;
            if (c.fails)
                throw VideoSinkError(QStringLiteral("the disk is full"));
            co_return true;
        };
        {
            PetHomeModel home(environment);
            home.setPieceId(h.pet.rawValue);
            home.exportVideo(0);
            ASSERT_TRUE(home.exporting());
        }
        EXPECT_FALSE(token.stop_requested()) << "leaving the page does not stop the export";
        // Built from the same environment for the same pet, as when the user leaves and comes
        // back. It has to find the export that the first page started.
        auto again = std::make_unique<PetHomeModel>(environment);
        again->setPieceId(h.pet.rawValue);
        EXPECT_TRUE(again->exporting());
        EXPECT_DOUBLE_EQ(again->exportProgress(), 0.5); // 96 of 192 frames
        EXPECT_FALSE(again->menu().exportVideo) << "no second export of the pet meanwhile";
        // Closes this page too, so the export ends with nobody there to take its result.
        if (!c.pageWhenItEnds)
            again.reset();
        release.start();
        release.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
        if (!again) {
            // `finished` is set before the export has thrown or returned. One round of the event
            // loop lets the rest of its ending run before the next page looks.
            QCoreApplication::processEvents();
            again = std::make_unique<PetHomeModel>(environment);
            again->setPieceId(h.pet.rawValue);
        }
        // The page shown follows the export and takes the failure on its next look.
        const QString expected = c.fails ? failure : QString();
        // Both are waited for together, as the failure may show a moment after the page stops
        // exporting. In the cases that save, the expected problem is empty.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !again->exporting() && again->problem() == expected; }, 60000))
            << again->problem().toStdString();
        EXPECT_TRUE(again->menu().exportVideo);
        // Said once: the page after that one starts without it.
        again->clearProblem();
        // Made while the page before it is still open, after that page's problem was cleared: the
        // failure was handed over once and is not kept for a further page.
        PetHomeModel later(environment);
        later.setPieceId(h.pet.rawValue);
        EXPECT_EQ(later.problem(), QString());
    }
}
