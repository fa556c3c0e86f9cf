/*
 * Drives the Shelf, which keeps the placed pieces and the catalogue of packages they come from,
 * against real folders on disk. The fixture hands it a manual clock, a settings file and hooks
 * that record side effects, so tests can compare memory, world.json and the recorded calls. A
 * change is saved first and has its side effects after; a failed save rolls it back, and a
 * read-only world refuses it. Uninstalls finish later on the event loop, so tests settle before
 * looking. Further tests cover the data folder, the local tool rule and the picture heights.
 */
#include "pictures/Raster.h"
#include "Files.h"
#include "LookRoutes.h"
#include "ObjectManifest.h"
#include "ScopedEnv.h"
#include "SourceScan.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/AnotherAccountsPet.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace TarvelKit;

namespace {

// A small valid package saved to `folder`.
ObjectPackage writePackage(const QString& folder, const QString& id, const QString& english,
                           std::vector<QString> tags = {})
{
    // Both look files hold plain words instead of pictures. That is enough for saving and loading
    // a package; a test that needs pixels writes its own still.png over this one.
    writeTestFile(folder + QStringLiteral("/look/still.png"), "still");
    writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), "stand");
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), english}},
                                                  QStringLiteral("stand"), 1.2, 0.1);
    // Assigned even when empty, so a package made without tags carries none, whatever the pet
    // manifest started with. The picture size test relies on this to get pieces that do not count
    // as pets.
    manifest.tags = std::move(tags);
    ObjectPackage package(folder, manifest);
    package.save();
    return package;
}

// Keeps the order of the packages, so comparing the result checks the sorting as well as the
// content.
QStringList ids(const std::vector<ObjectPackage>& packages)
{
    QStringList out;
    for (const auto& p : packages)
        out << p.manifest.id.rawValue;
    return out;
}

// Lets queued work such as the later half of an uninstall run, with several rounds because one
// handled event may queue another. It handles what is ready and does not wait for other threads;
// the picture size test waits on a condition instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The folder comes first because the paths and the settings below are built from it. The hooks
// capture the fixture itself, so a Shelf must not outlive it; the tests keep theirs as locals of
// the test body.
struct ShelfFixture : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString starter = folder.file(QStringLiteral("starter"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // The second shows up in the names of files set aside: world.corrupt-1700000000.json, and
    // after advancing by 60, world.corrupt-1700000060.json.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    std::vector<QUuid> removedLives;
    std::vector<QString> trashed;
    // While this holds a text, the trash hook returns it as the reason for refusing, and neither
    // records nor removes the folder.
    std::optional<QString> trashRefusal;
    std::vector<QString> copiedSettings;

    QString world() const { return data + QStringLiteral("/world.json"); }

    Shelf::Environment hooks()
    {
        Shelf::Environment h;
        h.removeLife = [this](const QUuid& id) { removedLives.push_back(id); };
        // Nothing returned means success, a text means refusal. On success the folder really goes,
        // so a later reload of the catalogue no longer finds the package.
        h.trash = [this](const QString& f) -> std::optional<QString> {
            if (trashRefusal)
                return trashRefusal;
            trashed.push_back(f);
            removeTree(f);
            return std::nullopt;
        };
        // Stored as project, space, source id, so one text compare covers both arguments.
        h.copyToolSettings = [this](const QString& project, const QString& source, const Instance&) {
            copiedSettings.push_back(project + u' ' + source);
        };
        return h;
    }

    std::unique_ptr<Shelf> make(const QString& starterFolder)
    {
        // Works on the same folders at every call, so a second Shelf made in a test reads what the
        // first one left, as after a restart of the app.
        return std::make_unique<Shelf>(data, starterFolder, clock, settings, hooks());
    }
    std::unique_ptr<Shelf> make() { return make(starter); }

    // A writable world holding pieces at the given places.
    std::unique_ptr<Shelf> withPieces(const std::vector<std::pair<double, Placement::Layer>>& pieces)
    {
        std::vector<Instance> list;
        for (const auto& [x, layer] : pieces) {
            Placement placement(0.5, layer, 1, false);
            placement.x = x;
            // The id a/piece has no package unless a test writes one: a world may hold pieces
            // whose template is not in the catalogue.
            list.emplace_back(QUuid::createUuid(), ObjectID(QStringLiteral("a/piece")), placement,
                              std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, clock.now());
        }
        // Has to be on disk before the Shelf is made, because a Shelf that finds no world.json
        // places the first-run pieces. An empty list still writes a file, which gives a world that
        // is truly empty.
        WorldStore(world()).save(WorldDocument(list));
        return make();
    }
};

// MARK: - Creation and the first run

TEST_F(ShelfFixture, FirstRunPlacesPlantAndCatAndWritesTheWorldAtOnce)
{
    // Neither the data folder nor the starter folder exists yet. The first-run pieces are placed
    // by id alone, without their packages being found.
    auto shelf = make();
    ASSERT_EQ(shelf->instances().size(), 2u);
    EXPECT_EQ(shelf->instances()[0].templateID.rawValue, QStringLiteral("tarvel/potted-plant"));
    EXPECT_DOUBLE_EQ(shelf->instances()[0].placement.x, 0.06);
    EXPECT_EQ(shelf->instances()[1].templateID.rawValue, QStringLiteral("tarvel/black-cat"));
    EXPECT_DOUBLE_EQ(shelf->instances()[1].placement.x, 0.18);
    for (const Instance& i : shelf->instances()) {
        EXPECT_EQ(i.placement.layer, Placement::Layer::ledge);
        EXPECT_EQ(i.placement.scale, 1.0);
        EXPECT_FALSE(i.placement.flipped);
        EXPECT_TRUE(i.params.empty() && i.state.empty());
    }
    // The test calls no save, so the file must have been written while the Shelf was being
    // constructed.
    ASSERT_TRUE(QFileInfo::exists(world()));
    EXPECT_EQ(WorldStore(world()).load().instances, shelf->instances());
    EXPECT_FALSE(shelf->isReadOnly());
    EXPECT_FALSE(shelf->worldNeedsAttention());
}

// Runs on the starter folder the app ships, not on the fixture's. A change to the shipped set
// means changing the list of ids here, and the count of pets below if a pet is added or removed.
TEST(ShelfStarter, EveryShippedStarterPackageLoadsAndValidates)
{
    const QString folder = Shelf::starterFolder();
    // Stops here when the folder isn't found, since a library without a folder would just make the
    // later checks confusing.
    ASSERT_FALSE(folder.isEmpty());
    const std::vector<ObjectPackage> packages = ObjectLibrary(folder).all();
    EXPECT_EQ(ids(packages), (QStringList{QStringLiteral("tarvel/ball"), QStringLiteral("tarvel/black-cat"),
                                           QStringLiteral("tarvel/duck"), QStringLiteral("tarvel/food-bowl"),
                                           QStringLiteral("tarvel/glass-globe"), QStringLiteral("tarvel/hedgehog"),
                                           QStringLiteral("tarvel/otter"), QStringLiteral("tarvel/owl"),
                                           QStringLiteral("tarvel/penguin"), QStringLiteral("tarvel/pet-bed"),
                                           QStringLiteral("tarvel/potted-plant")}));
    // Every folder is a package that loads (none was skipped by the library).
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), qsizetype(packages.size()));
    for (const ObjectPackage& package : packages) {
        // Validation may also report issues that are not errors, and those do not fail the test.
        // The first message, if there is one, is printed to help find the cause.
        const auto issues = package.validate();
        EXPECT_TRUE(errors(issues).empty()) << package.manifest.id.rawValue.toStdString() << ": "
                                            << (issues.empty() ? "" : issues.front().message.toStdString());
        const auto still = package.url(package.manifest.look.still);
        // Checked before it is dereferenced: a package may have no location to give for the path
        // in its manifest.
        ASSERT_TRUE(still);
        EXPECT_FALSE(QImage(*still).isNull()) << still->toStdString();
    }
    // Every starter pet rests and walks: its sheets hold every frame of both loops.
    int pets = 0;
    for (const ObjectPackage& pet : packages) {
        const auto& tags = pet.manifest.tags;
        if (std::find(tags.begin(), tags.end(), QStringLiteral("pet")) == tags.end())
            continue;
        SCOPED_TRACE(pet.manifest.id.rawValue.toStdString());
        ++pets;
        const auto rest = restLoop(pet.manifest.look, QStringLiteral("sit"));
        ASSERT_TRUE(rest);
        // Asserted first because looking up a clip that isn't there with at() throws and would end
        // the test without a clear message.
        ASSERT_TRUE(pet.manifest.look.clips.count(QStringLiteral("trot")));
        for (const Clip& clip : {pet.manifest.look.clips.at(*rest), pet.manifest.look.clips.at(QStringLiteral("trot"))}) {
            const QImage sheet(*pet.url(clip.sheet));
            ASSERT_FALSE(sheet.isNull());
            EXPECT_EQ(clip.frames.size(), 4u);
            // The rectangle must lie wholly on the sheet, edges included: on a sheet 100 wide, a
            // frame at 75 with width 25 fits, and one at 76 does not.
            for (const FrameRect& frame : clip.frames)
                EXPECT_TRUE(sheet.rect().contains(QRect(frame.x, frame.y, frame.width, frame.height)));
        }
    }
    // Without this count the loop would pass having checked nothing if the tag were lost from the
    // packages.
    EXPECT_EQ(pets, 6);
}

// MARK: - Unreadable and newer world files

TEST_F(ShelfFixture, UnreadableWorldIsSetAsideAndTheStoreTurnsReadOnly)
{
    // Three ways to be unreadable: no bytes, text that is not JSON, and proper JSON of schema 1
    // that lacks its instances.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not json"), QByteArray(R"({"schema":1})")}) {
        SCOPED_TRACE(bytes.toStdString());
        // The clock stands still, so each round would set its file aside under the same name.
        // Clearing the folder keeps the rounds apart.
        removeTree(data);
        writeTestFile(world(), bytes);
        auto shelf = make();
        const QString backup = data + QStringLiteral("/world.corrupt-1700000000.json");
        EXPECT_FALSE(QFileInfo::exists(world()));
        ASSERT_TRUE(QFileInfo::exists(backup));
        // Setting aside keeps the bytes exactly as they were, so the person can still repair or
        // recover them.
        EXPECT_EQ(readFile(backup), bytes);
        EXPECT_TRUE(shelf->instances().empty());
        EXPECT_TRUE(shelf->isReadOnly());
        EXPECT_FALSE(shelf->canSave());
        EXPECT_TRUE(shelf->worldNeedsAttention());
        EXPECT_EQ(shelf->recoveryURL(), backup);
        ASSERT_TRUE(shelf->storageError());
        EXPECT_TRUE(shelf->storageError()->contains(backup));

        // An id comes back even though nothing was placed, so a caller can't take a valid id as
        // proof that the piece is on the shelf.
        const QUuid placed = shelf->place(ObjectID(QStringLiteral("a/b")));
        EXPECT_FALSE(placed.isNull());
        EXPECT_TRUE(shelf->instances().empty());
        EXPECT_FALSE(shelf->save());
        EXPECT_FALSE(shelf->lastSaveSucceeded());
        EXPECT_FALSE(QFileInfo::exists(world())); // nothing written while read-only
    }
}

TEST_F(ShelfFixture, NewerSchemaIsLeftUntouchedAndReadOnly)
{
    // This file is well formed and merely has a higher schema than 1. It stays in place under its
    // own name, so there is no recovery copy to point at.
    const QByteArray bytes = R"({"schema": 2, "instances": []})";
    writeTestFile(world(), bytes);
    auto shelf = make();
    EXPECT_TRUE(shelf->isReadOnly());
    EXPECT_EQ(readFile(world()), bytes);
    EXPECT_FALSE(shelf->recoveryURL());
    ASSERT_TRUE(shelf->storageError());
    EXPECT_TRUE(shelf->storageError()->contains(QStringLiteral("schema 2")));
}

TEST_F(ShelfFixture, ReadOnlyWorldRefusesEveryChange)
{
    writeTestFile(world(), "broken");
    auto shelf = make();
    shelf->place(ObjectID(QStringLiteral("a/b")));
    shelf->restoreInstances(Shelf::firstRunInstances(clock.now()));
    shelf->removeInstances(ObjectID(QStringLiteral("a/b")));
    // Puts a real package in the library, so the uninstall below has something to remove and its
    // refusal comes from the read-only world.
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    shelf->reloadTemplates();
    EXPECT_FALSE(shelf->uninstall(ObjectID(QStringLiteral("a/b")))); // refused: nothing will happen
    // Gives queued work the chance to run, so that the empty lists below show that nothing was
    // queued and not merely that it had not happened yet.
    settle();
    EXPECT_TRUE(shelf->instances().empty());
    EXPECT_TRUE(trashed.empty());
    EXPECT_TRUE(shelf->uninstalling().empty());
    EXPECT_FALSE(QFileInfo::exists(world()));
}

TEST_F(ShelfFixture, RetryAfterRepairMakesTheWorldWritable)
{
    writeTestFile(world(), "broken");
    auto shelf = make();
    const auto repaired = Shelf::firstRunInstances(clock.now());
    // Writes the file past the Shelf, as a repair from outside would. The Shelf stays read-only
    // until it is asked to load again.
    WorldStore(world()).save(WorldDocument(repaired));
    shelf->retryLoad();
    EXPECT_FALSE(shelf->isReadOnly());
    EXPECT_TRUE(shelf->canSave());
    EXPECT_EQ(shelf->instances(), repaired);
    EXPECT_FALSE(shelf->storageError());
    EXPECT_FALSE(shelf->worldNeedsAttention());
    shelf->place(ObjectID(QStringLiteral("a/b")));
    // The two repaired pieces and the one just placed, read back from disk, show that saving works
    // again.
    EXPECT_EQ(WorldStore(world()).load().instances.size(), 3u);
}

TEST_F(ShelfFixture, RetryOnANewlyBrokenFilePointsRecoveryAtTheNewestCopy)
{
    writeTestFile(world(), "broken once");
    auto shelf = make();
    const QString first = data + QStringLiteral("/world.corrupt-1700000000.json");
    ASSERT_EQ(shelf->recoveryURL(), first);

    // Moves the time so the second copy gets a name of its own. At the same second both copies
    // would want the same file name.
    clock.advance(60);
    writeTestFile(world(), "broken twice");
    shelf->retryLoad();
    const QString second = data + QStringLiteral("/world.corrupt-1700000060.json");
    EXPECT_TRUE(shelf->isReadOnly());
    EXPECT_EQ(readFile(second), QByteArray("broken twice"));
    EXPECT_EQ(shelf->recoveryURL(), second);
    // The recovery link and the problem link are separate: a file that was set aside appears in
    // the first and leaves the second empty.
    EXPECT_FALSE(shelf->problemURL());
    ASSERT_TRUE(shelf->storageError());
    EXPECT_TRUE(shelf->storageError()->contains(second));
}

TEST_F(ShelfFixture, RetryWhenTheFileIsGoneStaysReadOnlyWithFileNotFound)
{
    writeTestFile(world(), "broken");
    auto shelf = make();
    const auto recovery = shelf->recoveryURL();
    shelf->retryLoad(); // the broken file was set aside: no world.json now
    EXPECT_TRUE(shelf->isReadOnly());
    ASSERT_TRUE(shelf->storageError());
    // The stored text is the one for a read that failed with ENOENT. The retry finds no file, does
    // not treat this as a first run, and keeps the earlier recovery link.
    EXPECT_EQ(*shelf->storageError(), FileError(QStringLiteral("read"), world(), ENOENT).describe());
    EXPECT_EQ(shelf->recoveryURL(), recovery);
}

TEST_F(ShelfFixture, StartNewPreservesTheOldBytesAndWritesAnEmptyWorld)
{
    const QByteArray bytes = R"({"schema": 2, "instances": []})";
    writeTestFile(world(), bytes);
    auto shelf = make();
    ASSERT_TRUE(shelf->isReadOnly());
    // The way out of a read-only world without a repair: the old file is copied under a new name
    // first, then an empty world is written and the Shelf becomes writable.
    shelf->startNew();
    EXPECT_FALSE(shelf->isReadOnly());
    EXPECT_TRUE(shelf->instances().empty());
    EXPECT_TRUE(WorldStore(world()).load().instances.empty());
    ASSERT_TRUE(shelf->recoveryURL());
    const QString name = QFileInfo(*shelf->recoveryURL()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("world.json.preserved-")) && name.endsWith(QStringLiteral(".json")));
    // Checks that the varying part of the name is in capitals. The whole name is raised and its
    // fixed parts are lowered again, so a part such as AB1 comes out unchanged, while ab1 would
    // come out as AB1 and differ.
    EXPECT_EQ(name, name.toUpper().replace(QStringLiteral("WORLD.JSON.PRESERVED-"), QStringLiteral("world.json.preserved-"))
                        .replace(QStringLiteral(".JSON"), QStringLiteral(".json")));
    EXPECT_EQ(readFile(*shelf->recoveryURL()), bytes);

    // With no world file, nothing is copied and the recovery link stays.
    const auto before = shelf->recoveryURL();
    // Without a world file there are no old bytes to keep, so the second call must neither make
    // another copy nor drop the link to the first.
    QFile::remove(world());
    shelf->startNew();
    EXPECT_EQ(shelf->recoveryURL(), before);
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("world.json.preserved-*")}).size(), 1);
}

// MARK: - Saving with rollback

TEST_F(ShelfFixture, AFailedSaveRollsBackAndTheNextSaveClearsTheWarning)
{
    auto shelf = withPieces({{0.5, Placement::Layer::ledge}});
    const auto before = shelf->instances();
    // A folder where the world file should be: the atomic rename fails.
    QFile::remove(world());
    QDir().mkpath(world());

    // The piece is added in memory, the save fails, and the list goes back to what it was. The
    // problem link then names the world file, and that is what raises the attention flag.
    shelf->place(ObjectID(QStringLiteral("a/b")));
    EXPECT_EQ(shelf->instances(), before);
    EXPECT_FALSE(shelf->lastSaveSucceeded());
    EXPECT_EQ(shelf->problemURL(), world());
    EXPECT_TRUE(shelf->storageError());
    EXPECT_TRUE(shelf->worldNeedsAttention());
    // A removal follows the same path: the piece returns, and its life is not stopped because that
    // step comes after a successful save.
    shelf->remove(before[0].id());
    EXPECT_EQ(shelf->instances(), before);
    EXPECT_TRUE(removedLives.empty()); // no side effects after a failed save

    QDir(world()).removeRecursively();
    // A save without a change is enough. Its success clears the problem, because the problem is
    // about the very file that was just written.
    EXPECT_TRUE(shelf->save());
    EXPECT_FALSE(shelf->problemURL());
    EXPECT_FALSE(shelf->storageError());
    EXPECT_FALSE(shelf->worldNeedsAttention());
}

TEST_F(ShelfFixture, ASuccessfulSaveKeepsAProblemAboutAnotherFile)
{
    auto shelf = make();
    const QString card = data + QStringLiteral("/Pets/card.json");
    // The problem is about a card and not about the world, so a successful save proves nothing
    // about it. It stays until it is dismissed, and the world needs no attention.
    shelf->setProblem(card, QStringLiteral("The card could not be read."));
    EXPECT_TRUE(shelf->save());
    EXPECT_EQ(shelf->problemURL(), card);
    EXPECT_EQ(shelf->storageError(), QStringLiteral("The card could not be read."));
    EXPECT_FALSE(shelf->worldNeedsAttention());
    shelf->dismissProblem();
    EXPECT_FALSE(shelf->problemURL());
    EXPECT_FALSE(shelf->storageError());
}

// MARK: - Placed instances

TEST_F(ShelfFixture, PlaceChoosesTheMidpointOfTheFirstWidestGap)
{
    using L = Placement::Layer;
    // Gaps are measured between sorted neighbours, with the edges 0 and 1 counted as neighbours
    // too. One piece at 0.5 leaves 0 to 0.5 and 0.5 to 1, equally wide, so the first wins and
    // gives 0.25. Pieces at 0.2 and 0.8 leave gaps of 0.2, 0.6 and 0.2, and the middle one gives
    // 0.5.
    const struct {
        std::vector<std::pair<double, L>> pieces;
        double expected;
    } cases[] = {
        {{}, 0.5},
        {{{0.5, L::ledge}}, 0.25},
        {{{0.2, L::ledge}, {0.8, L::ledge}}, 0.5},
        {{{0.5, L::sky}}, 0.25},                    // sky pieces count as well
        {{{0.9, L::ledge}, {0.1, L::ledge}}, 0.5},  // sorted first
        {{{0.0, L::ledge}, {1.0, L::ledge}}, 0.5},
    };
    for (const auto& c : cases) {
        removeTree(data);
        auto shelf = withPieces(c.pieces);
        const QUuid id = shelf->place(ObjectID(QStringLiteral("a/new")));
        // A new piece goes to the end of the list whatever its place on the ledge; the list is not
        // kept in order of x.
        const auto& added = shelf->instances().back();
        EXPECT_EQ(added.id(), id);
        EXPECT_DOUBLE_EQ(added.placement.x, c.expected) << c.pieces.size();
        EXPECT_EQ(added.placement.layer, Placement::Layer::ledge);
        EXPECT_EQ(added.created, clock.now());
        EXPECT_EQ(WorldStore(world()).load().instances, shelf->instances());
    }
}

TEST_F(ShelfFixture, MoveClampsAndSaves)
{
    // Not-a-number needs a rule of its own: comparisons with it are false, so an ordinary clamp
    // would pass it on. Here it becomes 0.
    const struct {
        double to, expected;
    } cases[] = {{-0.3, 0}, {1.7, 1}, {0.42, 0.42}, {std::nan(""), 0}};
    auto shelf = withPieces({{0.5, Placement::Layer::ledge}});
    const QUuid id = shelf->instances()[0].id();
    for (const auto& c : cases) {
        shelf->move(id, c.to);
        EXPECT_DOUBLE_EQ(shelf->instances()[0].placement.x, c.expected);
        // Read back from disk after each move, since a move saves by itself.
        EXPECT_DOUBLE_EQ(WorldStore(world()).load().instances[0].placement.x, c.expected);
    }
    // The last case above left the piece at 0, so an unknown id that moved it anyway would show as
    // 0.3.
    shelf->move(QUuid::createUuid(), 0.3); // unknown id: nothing
    EXPECT_DOUBLE_EQ(shelf->instances()[0].placement.x, 0);
}

TEST_F(ShelfFixture, DuplicateKeepsParamsClearsStateAndStopsAtTheEdge)
{
    // So near the right edge that the step to the side for a copy would leave the range. The copy
    // stops at 1.0 instead.
    auto shelf = withPieces({{0.98, Placement::Layer::sky}});
    std::vector<Instance> list = shelf->instances();
    list[0].params[QStringLiteral("colour")] = JSONValue(QStringLiteral("red"));
    list[0].state[QStringLiteral("confirmed.go")] = JSONValue(true);
    list[0].placement.flipped = true;
    list[0].placement.scale = 1.35;
    shelf->setInstances(list);
    ASSERT_TRUE(shelf->save());
    // Moves the time on so that the copy's creation time can be told from the original's.
    clock.advance(10);
    shelf->duplicate(list[0].id());
    ASSERT_EQ(shelf->instances().size(), 2u);
    const Instance& copy = shelf->instances()[1];
    EXPECT_NE(copy.id(), list[0].id());
    EXPECT_DOUBLE_EQ(copy.placement.x, 1.0);
    EXPECT_EQ(copy.placement.layer, Placement::Layer::sky);
    EXPECT_TRUE(copy.placement.flipped);
    EXPECT_DOUBLE_EQ(copy.placement.scale, 1.35);
    EXPECT_EQ(copy.params, list[0].params);
    // Params describe the piece and are copied. State belongs to the one instance: the
    // confirmation stored above must not count for the copy.
    EXPECT_TRUE(copy.state.empty());
    EXPECT_EQ(copy.created, clock.now());
    settle();
    EXPECT_TRUE(copiedSettings.empty()); // not a local tool
}

TEST_F(ShelfFixture, OnlyALocalToolDuplicateCopiesToolSettings)
{
    writePackage(data + QStringLiteral("/Objects/local__clock"), QStringLiteral("local/clock"), QStringLiteral("Clock"),
                 {QStringLiteral("local-tool")});
    // Has a local/ id but no tool tag, so it is no local tool, and duplicating it must copy no
    // settings.
    writePackage(data + QStringLiteral("/Objects/local__copy-1"), QStringLiteral("local/copy-1"), QStringLiteral("Copy"));
    auto shelf = make();
    // Removes the first-run pieces, so that the two placed next are at indexes 0 and 1.
    shelf->startNew();
    shelf->place(ObjectID(QStringLiteral("local/clock")));
    shelf->place(ObjectID(QStringLiteral("local/copy-1")));
    const auto list = shelf->instances();
    shelf->duplicate(list[0].id());
    shelf->duplicate(list[1].id());
    settle();
    ASSERT_EQ(copiedSettings.size(), 1u);
    // The hook gets the project, which is the id without its local/ prefix, and the id of the
    // original, not of the copy. That id is written in capitals without braces.
    EXPECT_EQ(copiedSettings[0], QStringLiteral("clock ") + list[0].id().toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(ShelfFixture, RemoveAndRestoreStopLivesOnlyAfterASave)
{
    auto shelf = withPieces({{0.2, Placement::Layer::ledge}, {0.6, Placement::Layer::ledge}});
    const auto before = shelf->instances();
    // A runtime package is tied to one instance and not to its template. It must go when that
    // instance goes.
    shelf->setRuntimePackage(writePackage(folder.file(QStringLiteral("rt")), QStringLiteral("a/piece"), QStringLiteral("P")),
                             before[0].id());
    shelf->remove(before[0].id());
    EXPECT_EQ(shelf->instances().size(), 1u);
    EXPECT_TRUE(shelf->runtimePackages().empty());
    EXPECT_EQ(removedLives, std::vector<QUuid>{before[0].id()});

    removedLives.clear();
    shelf->restoreInstances(before);
    EXPECT_EQ(shelf->instances(), before);
    // Restoring replaces the whole list. The second piece was on the shelf at that moment, so its
    // life is stopped even though it is in the new list too. The first was already gone and is not
    // reported again.
    EXPECT_EQ(removedLives, std::vector<QUuid>{before[1].id()});
    EXPECT_EQ(WorldStore(world()).load().instances, before);
}

// MARK: - Template catalogue

TEST_F(ShelfFixture, CatalogueMergesStarterVisitingAndInstalled)
{
    writePackage(starter + QStringLiteral("/s__apple"), QStringLiteral("s/apple"), QStringLiteral("apple"));
    writePackage(starter + QStringLiteral("/s__zebra"), QStringLiteral("s/zebra"), QStringLiteral("Zebra"));
    writePackage(starter + QStringLiteral("/s__banana"), QStringLiteral("s/banana"), QStringLiteral("banana"));
    // The same id goes into all three libraries, under names that tell the copies apart, to show
    // which one wins.
    writePackage(starter + QStringLiteral("/x__same"), QStringLiteral("x/same"), QStringLiteral("Starter copy"));
    writePackage(data + QStringLiteral("/Objects/x__same"), QStringLiteral("x/same"), QStringLiteral("Installed copy"));
    writePackage(data + QStringLiteral("/Visitors/x__same"), QStringLiteral("x/same"), QStringLiteral("Visiting copy"));
    writePackage(data + QStringLiteral("/Visitors/visitor__cat"), QStringLiteral("visitor/cat"), QStringLiteral("Guest"));
    auto shelf = make();

    // By name, code point order: "Starter copy", "Zebra", "apple", "banana".
    EXPECT_EQ(ids(shelf->starterTemplates()), (QStringList{QStringLiteral("x/same"), QStringLiteral("s/zebra"),
                                                           QStringLiteral("s/apple"), QStringLiteral("s/banana")}));
    EXPECT_EQ(ids(shelf->userTemplates()), QStringList{QStringLiteral("x/same")});
    // Seven packages but five ids, because the three copies of x/same count once.
    EXPECT_EQ(shelf->templates().size(), 5u);
    EXPECT_EQ(shelf->templateFor(ObjectID(QStringLiteral("x/same")))->root(), data + QStringLiteral("/Objects/x__same"));
    EXPECT_TRUE(shelf->templateFor(ObjectID(QStringLiteral("visitor/cat"))));
    // Sorted by the name of the winning copy: x/same stands here as "Installed copy", after
    // "Guest" and before "Zebra", while the starter list above sorts it as "Starter copy".
    EXPECT_EQ(ids(shelf->templatesByName()),
              (QStringList{QStringLiteral("visitor/cat"), QStringLiteral("x/same"), QStringLiteral("s/zebra"),
                           QStringLiteral("s/apple"), QStringLiteral("s/banana")}));

    // Without the installed copy the visiting one wins over the starter one.
    removeTree(data + QStringLiteral("/Objects/x__same"));
    // The catalogue is a list read earlier; a folder removed behind its back is noticed at the
    // next reload.
    shelf->reloadTemplates();
    EXPECT_EQ(shelf->templateFor(ObjectID(QStringLiteral("x/same")))->root(), data + QStringLiteral("/Visitors/x__same"));
}

// The store's start clears what killed installs left in the installed and visiting libraries
// before it lists them: a tool's old copy put aside is not a second piece, and staged copies go.
TEST_F(ShelfFixture, TheStartClearsWhatKilledInstallsLeft)
{
    writePackage(data + QStringLiteral("/Objects/local__clock"), QStringLiteral("local/clock"), QStringLiteral("Clock"));
    // Carries the same id as the current tool. Left in place, it would put a second package with
    // that id into the library.
    writePackage(data + QStringLiteral("/Objects/local__clock.old-1a2b3c4d"), QStringLiteral("local/clock"),
                 QStringLiteral("Old clock"));
    writePackage(data + QStringLiteral("/Objects/.incoming-0F8E3A52-7C1B-4D2E-9A6F-1B2C3D4E5F60"), QStringLiteral("a/b"),
                 QStringLiteral("Half"));
    // A visitor's version put aside by a replacement whose new version never moved in: it is the
    // only copy, and it comes back.
    writePackage(data + QStringLiteral("/Visitors/.incoming-1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D"),
                 QStringLiteral("visitor/dog"), QStringLiteral("New dog"));
    // The two leftovers are treated differently: the incoming copy is dropped, while this outgoing
    // one moves back to visitor__dog because no folder of that name exists.
    writePackage(data + QStringLiteral("/Visitors/.outgoing-5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D"),
                 QStringLiteral("visitor/dog"), QStringLiteral("Dog"));
    auto shelf = make(QString());

    // Hidden entries are listed as well, since leftovers start with a dot and a plain listing
    // would miss them.
    const auto names = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(names(data + QStringLiteral("/Objects")), QStringList{QStringLiteral("local__clock")});
    EXPECT_EQ(names(data + QStringLiteral("/Visitors")), QStringList{QStringLiteral("visitor__dog")});
    EXPECT_EQ(ids(shelf->userTemplates()), QStringList{QStringLiteral("local/clock")});
    // The id alone can't tell the two copies apart, so the name shows that the current one
    // survived.
    EXPECT_EQ(shelf->templateFor(ObjectID(QStringLiteral("local/clock")))->manifest.name.resolved({"en"}),
              QStringLiteral("Clock"));
    ASSERT_TRUE(shelf->templateFor(ObjectID(QStringLiteral("visitor/dog"))));
    EXPECT_EQ(shelf->templateFor(ObjectID(QStringLiteral("visitor/dog")))->manifest.name.resolved({"en"}),
              QStringLiteral("Dog"));
    EXPECT_EQ(shelf->templates().size(), 2u);
}

// A piece the user deletes stays deleted: a version of it that an install or the tool service put
// aside goes with it, and the next start brings nothing back.
TEST_F(ShelfFixture, ADeletedPieceDoesNotComeBackFromAVersionPutAside)
{
    const QString objects = data + QStringLiteral("/Objects");
    writePackage(objects + QStringLiteral("/local__clock"), QStringLiteral("local/clock"), QStringLiteral("Clock"));
    writePackage(objects + QStringLiteral("/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    auto shelf = make(QString());
    // Leaves a writable world without pieces, so the uninstalls below concern the folders alone.
    shelf->startNew();
    // Left during this run: the tool service ended after its new version moved in, before it
    // removed the old one; an install that moved a/b aside ended before it removed the old one.
    const QString toolAside = objects + QStringLiteral("/.tarvel-old-clock-ab12cd34");
    const QString aside = objects + QStringLiteral("/.outgoing-5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D");
    // Written after the Shelf was made, because its start would have cleared them. What is tested
    // is that the uninstall itself takes them along.
    writePackage(toolAside, QStringLiteral("local/clock"), QStringLiteral("Old clock"));
    writePackage(aside, QStringLiteral("a/b"), QStringLiteral("Old B"));

    ASSERT_TRUE(shelf->uninstall(ObjectID(QStringLiteral("a/b"))));
    // Asked for before the first uninstall has run its course: two different ids may be under way
    // together.
    ASSERT_TRUE(shelf->uninstall(ObjectID(QStringLiteral("local/clock"))));
    settle();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(toolAside));

    // The old Shelf ends before the new one is made, so two of them do not work on the same folder
    // at once.
    shelf.reset();
    shelf = make(QString());
    EXPECT_TRUE(shelf->userTemplates().empty());
    // An outgoing folder that had survived would have been moved back as a/b by this second start.
    EXPECT_EQ(QDir(objects).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ShelfFixture, NoStarterLibraryStillListsTheOthers)
{
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    // Without a starter folder the Shelf has no starter library at all, and the catalogue is built
    // from the remaining ones.
    auto shelf = make(QString());
    EXPECT_FALSE(shelf->starter());
    EXPECT_TRUE(shelf->starterTemplates().empty());
    EXPECT_EQ(shelf->templates().size(), 1u);
}

TEST_F(ShelfFixture, PackageForPrefersTheRuntimePackage)
{
    writePackage(data + QStringLiteral("/Objects/a__piece"), QStringLiteral("a/piece"), QStringLiteral("P"));
    auto shelf = withPieces({{0.5, Placement::Layer::ledge}});
    const Instance instance = shelf->instances()[0];
    EXPECT_EQ(shelf->package(instance)->root(), data + QStringLiteral("/Objects/a__piece"));
    const ObjectPackage live = writePackage(folder.file(QStringLiteral("live")), QStringLiteral("a/piece"), QStringLiteral("L"));
    // From here on this one instance is drawn from the live package, while the catalogue still
    // holds the installed one for the same id.
    shelf->setRuntimePackage(live, instance.id());
    EXPECT_EQ(shelf->package(instance)->root(), live.root());
    // Clears by template id, so it reaches the runtime packages of the instances made from that
    // template, without their ids being listed.
    shelf->clearRuntimePackages(ObjectID(QStringLiteral("a/piece")));
    EXPECT_EQ(shelf->package(instance)->root(), data + QStringLiteral("/Objects/a__piece"));
}

// MARK: - Data folder and local tools

TEST(ShelfDataFolder, EmptyOverrideMeansUnset)
{
    const ScopedEnv restore("TARVEL_DATA_DIR", QByteArray(""));
    // The path is worked out again at each call, not remembered: the answers below follow the
    // variable as it changes. The first and last answers must agree, as empty and unset mean the
    // same.
    const QString fallback = DataFolder::path();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/Tarvel")));
    EXPECT_TRUE(QFileInfo(fallback).isAbsolute());
    qputenv("TARVEL_DATA_DIR", "/some/where");
    EXPECT_EQ(DataFolder::path(), QStringLiteral("/some/where"));
    qunsetenv("TARVEL_DATA_DIR");
    EXPECT_EQ(DataFolder::path(), fallback);
}

TEST(ShelfLocalTool, OnePredicateForIdAndTag)
{
    // The project comes from the id alone: a local/ prefix with something after it. Being a tool
    // needs the tag as well, so an untagged local/clock has a project but is no tool. A bare
    // "local/" has no project and is no tool even when tagged.
    const struct {
        const char* id;
        bool tagged;
        bool tool;
        std::optional<QString> project;
    } cases[] = {
        {"local/clock", true, true, QStringLiteral("clock")},
        {"local/clock", false, false, QStringLiteral("clock")},
        {"abcdef/clock", true, false, std::nullopt},
        {"me/clock", true, false, std::nullopt},
        {"local/", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        ObjectManifest manifest;
        manifest.id = ObjectID(QString::fromLatin1(c.id));
        if (c.tagged)
            manifest.tags = {QStringLiteral("local-tool")};
        EXPECT_EQ(isLocalTool(manifest), c.tool) << c.id;
        EXPECT_EQ(toolProjectID(manifest.id), c.project) << c.id;
    }
}

namespace {

// Where a source asks for the tool tag itself instead of asking `isLocalTool`: each text of code
// (comments left out) that is the tag, read as the program reads it: pieces joined, escapes read.
QStringList tagChecksIn(const QString& file, const QString& source)
{
    // The file is added once for each match, so the size of the list is the number of checks
    // found. A longer text that merely contains the tag doesn't count, because whole texts are
    // compared.
    QStringList out;
    for (const QString& text : SourceScan::split(source).texts)
        if (text == QLatin1String("local-tool"))
            out << file;
    return out;
}

} // namespace

// The check finds the tag asked for in each way a C++ or QML source can spell it, and passes over
// the rule itself and mentions in comments.
TEST(ShelfLocalTool, TheRuleCheckFindsEveryWayToAskForTheTag)
{
    // The cases with 0 mark the limits. Pieces count as one text when they stand side by side or
    // are joined by "+", but not as two arguments of a call or when one of them is a variable. The
    // digit separators and the character literal are there because reading their quotes as the
    // start of a text would hide the tag after them.
    const std::pair<const char*, int> cases[] = {
        {R"(if (m.hasTag(QStringLiteral("local-tool"))) {})", 1},
        {R"(std::find(tags.begin(), tags.end(), u"local-tool"_s))", 1},
        {R"(const QString tag = QLatin1String("local-tool");)", 1},
        {"auto t = R\"x(local-tool)x\";", 1},
        {R"(visible: manifest.tags.indexOf('local-tool') >= 0)", 1},
        {"const tag = `local-tool`", 1},
        {"const auto when = 1'000'000; auto ok = m.hasTag(\"local-tool\");", 1},
        {R"(a = u'x'; b = "local-tool";)", 1},
        // The tag in pieces or escaped: the program reads it whole.
        {R"(if (m.hasTag("local-" "tool")) {})", 1},
        {R"(if (m.hasTag(QString("local-") + "tool")) {})", 1},
        {R"(const QString tag = QStringLiteral("local-") + QStringLiteral("tool");)", 1},
        {R"(const QString tag = QLatin1String("lo") + QLatin1String("cal-") + QLatin1String("tool");)", 1},
        {R"(const auto tag = u"local-"_s + u"tool"_s;)", 1},
        {R"(const QString tag = QStringLiteral("local\x2dtool");)", 1},
        {R"(const QString tag = QStringLiteral("local\u002Dtool");)", 1},
        {R"(const char* tag = "local\055tool";)", 1},
        {"const char* tag = \"local-\"\n    /* the tool's tag */ \"tool\";", 1},
        {R"(visible: manifest.tags.indexOf('local-' + 'tool') >= 0)", 1},
        {R"(visible: manifest.tags.indexOf("local\u002dtool") >= 0)", 1},
        {R"(const tag = `local-` + `tool`)", 1},
        {R"(if (m.hasTag("local-" + suffix)) {})", 0},
        {R"(f("local-", "tool");)", 0},
        {R"(if (isLocalTool(manifest)) {})", 0},
        {R"(// a piece tagged "local-tool" from elsewhere is no tool)", 0},
        {R"(/* tagged "local-tool" */ int x;)", 0},
        {R"(const QString note = "a local-tool of ours";)", 0},
        {"auto t = R\"x(\"local-tool\" in a raw string)x\";", 0},
    };
    for (const auto& [code, count] : cases)
        EXPECT_EQ(tagChecksIn(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;
}

// A piece from anywhere may carry the tag: only the one rule (`isLocalTool`: the tag and a
// "local/" id) makes a tool, on the ledge, in the Studio and wherever else a tool is treated as one.
// Sharing and installing count a tagged package as code all the same, which only holds more back.
TEST(ShelfLocalTool, EveryToolCheckGoesThroughTheOneRule)
{
    // Sources where the tag may be asked for directly: the rule itself, and the two on installing
    // and sharing. Adding a file here lets it judge tools without looking at the id.
    const QStringList allowed = {QStringLiteral("world/Shelf.cpp"), QStringLiteral("market/CloudMarketInstall.cpp"),
                                 QStringLiteral("market/view/ShareSheetModel.cpp")};
    QStringList found;
    const auto files = SourceScan::appSources({QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"),
                                               QStringLiteral("*.js")});
    for (const auto& [file, text] : files)
        if (!allowed.contains(file))
            found << tagChecksIn(file, text);
    // Guards the check itself: a scan that found no sources would leave the list empty and pass.
    EXPECT_GT(files.size(), 300u);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST_F(ShelfFixture, InstallRemovesOnlyTheMarkerOfARealLocalTool)
{
    auto shelf = make();
    const QString marker = data + QStringLiteral("/ToolLab/deleted/clock.json");
    writeTestFile(marker, "{}");
    // A foreign package that merely carries the tag leaves the local project's marker alone.
    writePackage(folder.file(QStringLiteral("src/foreign")), QStringLiteral("abcdef/clock"), QStringLiteral("F"),
                 {QStringLiteral("local-tool")});
    // The id ends in clock like the local project, so a match on that part alone would wrongly
    // remove the marker.
    shelf->install(folder.file(QStringLiteral("src/foreign")));
    EXPECT_TRUE(QFileInfo::exists(marker));
    writePackage(folder.file(QStringLiteral("src/local")), QStringLiteral("local/clock"), QStringLiteral("C"),
                 {QStringLiteral("local-tool")});
    const ObjectPackage installed = shelf->install(folder.file(QStringLiteral("src/local")));
    EXPECT_FALSE(QFileInfo::exists(marker));
    // In the folder name the slash of the id becomes two underscores: local/clock is kept in
    // local__clock.
    EXPECT_EQ(installed.root(), data + QStringLiteral("/Objects/local__clock"));
    EXPECT_TRUE(shelf->templateFor(ObjectID(QStringLiteral("local/clock"))));
}

TEST_F(ShelfFixture, InstallFailureLeavesTheCatalogueAlone)
{
    auto shelf = make();
    // Proper JSON, but a list where a manifest has to be an object, so the package is refused when
    // it is read.
    writeTestFile(folder.file(QStringLiteral("bad/manifest.json")), "[]");
    EXPECT_THROW(shelf->install(folder.file(QStringLiteral("bad"))), PackageError);
    EXPECT_TRUE(shelf->userTemplates().empty());
}

// MARK: - Take in and copies

TEST_F(ShelfFixture, TakeInReturnsAnInstalledPackageUnchanged)
{
    // Counted before and compared after, because the system's temporary folder is shared and may
    // hold such folders from other runs.
    const auto leftovers = QDir(temporaryFolder()).entryList({QStringLiteral("tarvel-take-in-*")}).size();
    writePackage(starter + QStringLiteral("/a__b"), QStringLiteral("a/b"), QStringLiteral("Starter"));
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("Mine"));
    auto shelf = make();
    // The starter copy is handed in, but its id is already installed, so the installed package
    // comes back and its own name is kept.
    const ObjectPackage result = shelf->takeIn(shelf->starterTemplates()[0]);
    EXPECT_EQ(result.root(), data + QStringLiteral("/Objects/a__b"));
    EXPECT_EQ(result.manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Mine"));

    writePackage(starter + QStringLiteral("/c__d"), QStringLiteral("c/d"), QStringLiteral("New"));
    shelf->reloadTemplates();
    // This id is not installed yet, so it is copied into the library. The starter original stays
    // where it is.
    const ObjectPackage taken = shelf->takeIn(*shelf->templateFor(ObjectID(QStringLiteral("c/d"))));
    EXPECT_EQ(taken.root(), data + QStringLiteral("/Objects/c__d"));
    EXPECT_TRUE(QFileInfo::exists(starter + QStringLiteral("/c__d/manifest.json")));
    EXPECT_EQ(QDir(temporaryFolder()).entryList({QStringLiteral("tarvel-take-in-*")}).size(), leftovers); // staging removed
}

TEST_F(ShelfFixture, InstallCopyTwiceGivesTwoNamedLocalCopies)
{
    const auto leftovers = QDir(temporaryFolder()).entryList({QStringLiteral("tarvel-copy-*")}).size();
    auto shelf = make();
    const ObjectPackage source = writePackage(folder.file(QStringLiteral("src")), QStringLiteral("a/b"), QStringLiteral("B"));
    // Each call makes up a new id, so the same source and the same name can be installed twice
    // without one copy replacing the other.
    const ObjectID first = shelf->installCopy(source.root(), QStringLiteral("My Cat"));
    const ObjectID second = shelf->installCopy(source.root(), QStringLiteral("My Cat"));
    EXPECT_NE(first, second);
    for (const ObjectID& id : {first, second}) {
        EXPECT_TRUE(id.rawValue.startsWith(QStringLiteral("local/copy-")));
        EXPECT_EQ(id.rawValue, id.rawValue.toLower());
        const auto package = shelf->templateFor(id);
        ASSERT_TRUE(package);
        EXPECT_EQ(package->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("My Cat"));
        // The new name must hold in other languages too. A name set for English alone could leave
        // another language with the source's old one.
        EXPECT_EQ(package->manifest.name.resolved({QStringLiteral("zh-Hans")}), QStringLiteral("My Cat"));
        EXPECT_EQ(package->manifest.tags, source.manifest.tags);
    }
    EXPECT_EQ(ObjectPackage::load(source.root()).manifest.id, source.manifest.id); // source untouched
    EXPECT_EQ(QDir(temporaryFolder()).entryList({QStringLiteral("tarvel-copy-*")}).size(), leftovers); // staging removed
}

// MARK: - Uninstall

TEST_F(ShelfFixture, UninstallTakesThePiecesOffAndTrashesTheFolder)
{
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    auto shelf = make();
    shelf->startNew();
    for (int i = 0; i < 3; ++i)
        shelf->place(ObjectID(QStringLiteral("a/b")));
    // A piece of another template, here to show that the uninstall leaves it alone.
    const QUuid other = shelf->place(ObjectID(QStringLiteral("c/d")));
    const auto placed = shelf->instancesOf(ObjectID(QStringLiteral("a/b")));

    // True means the request was accepted, not that it is done. The id stays in the list of
    // running uninstalls until the event loop has finished the work, and a second request for it
    // meanwhile is refused.
    EXPECT_TRUE(shelf->uninstall(ObjectID(QStringLiteral("a/b"))));
    EXPECT_FALSE(shelf->uninstall(ObjectID(QStringLiteral("a/b")))); // a second quick request does nothing more
    EXPECT_EQ(shelf->uninstalling().size(), 1u);
    settle();
    EXPECT_TRUE(shelf->uninstalling().empty());
    EXPECT_EQ(trashed, std::vector<QString>{data + QStringLiteral("/Objects/a__b")});
    ASSERT_EQ(shelf->instances().size(), 1u);
    EXPECT_EQ(shelf->instances()[0].id(), other);
    EXPECT_EQ(removedLives.size(), 3u);
    // Lives are stopped in the order in which the pieces stood in the list.
    EXPECT_EQ(removedLives[0], placed[0].id());
    EXPECT_FALSE(shelf->templateFor(ObjectID(QStringLiteral("a/b"))));
}

TEST_F(ShelfFixture, UninstallWhenTheTrashRefusesPutsThePiecesBack)
{
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    auto shelf = make();
    shelf->startNew();
    for (int i = 0; i < 3; ++i)
        shelf->place(ObjectID(QStringLiteral("a/b")));
    const auto before = shelf->instances();
    // By the time the trash refuses, the pieces are already off the shelf and that world is saved.
    // The Shelf must put them back both in memory and on disk, with the same ids and in the same
    // order.
    trashRefusal = QStringLiteral("The Trash is full.");
    shelf->uninstall(ObjectID(QStringLiteral("a/b")));
    settle();
    EXPECT_EQ(shelf->instances(), before);
    EXPECT_EQ(WorldStore(world()).load().instances, before);
    // The problem link names the package folder, because that is what could not be moved. The
    // message is the trash's own text.
    EXPECT_EQ(shelf->problemURL(), data + QStringLiteral("/Objects/a__b"));
    EXPECT_EQ(shelf->storageError(), QStringLiteral("The Trash is full."));
    EXPECT_TRUE(shelf->templateFor(ObjectID(QStringLiteral("a/b"))));
}

TEST_F(ShelfFixture, UninstallOfAStarterPackageDoesNothing)
{
    // Present just in the starter library. An uninstall acts on installed packages, so there is
    // nothing for it to take away and the template stays in the catalogue.
    writePackage(starter + QStringLiteral("/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    auto shelf = make();
    shelf->uninstall(ObjectID(QStringLiteral("a/b")));
    settle();
    EXPECT_TRUE(shelf->uninstalling().empty());
    EXPECT_TRUE(trashed.empty());
    EXPECT_TRUE(shelf->templateFor(ObjectID(QStringLiteral("a/b"))));
}

TEST_F(ShelfFixture, UninstallWithAFailedSaveLeavesTheFolder)
{
    writePackage(data + QStringLiteral("/Objects/a__b"), QStringLiteral("a/b"), QStringLiteral("B"));
    auto shelf = make();
    shelf->place(ObjectID(QStringLiteral("a/b")));
    const auto before = shelf->instances();
    QFile::remove(world());
    // A folder in place of the world file makes the save fail. The trash comes after that save, so
    // the package folder must be untouched.
    QDir().mkpath(world());
    shelf->uninstall(ObjectID(QStringLiteral("a/b")));
    settle();
    EXPECT_TRUE(trashed.empty());
    EXPECT_EQ(shelf->instances(), before);
    // The link names the package whose removal failed, while the message tells of the world file
    // that could not be saved.
    EXPECT_EQ(shelf->problemURL(), data + QStringLiteral("/Objects/a__b"));
    EXPECT_EQ(shelf->storageError(), FileError(QStringLiteral("save"), world(), EIO).describe());
}

TEST_F(ShelfFixture, LocalToolUninstallAsksTheToolLabAndUndoesOnRefusal)
{
    writePackage(data + QStringLiteral("/Objects/local__clock"), QStringLiteral("local/clock"), QStringLiteral("C"),
                 {QStringLiteral("local-tool")});
    // Declared before the Shelf, as are the flag and the hooks: the hook below refers to them and
    // they must live longer than it.
    std::vector<std::pair<QString, bool>> calls;
    bool refuse = true;
    Shelf::Environment h = hooks();
    h.setProjectDeleted = [&](const QString& project, bool deleted, std::function<void(std::optional<QString>)> done) {
        calls.emplace_back(project, deleted);
        // Refuses just the request to mark the project as deleted. The request to undo that mark
        // is accepted even while refusing.
        done(refuse && deleted ? std::optional<QString>(QStringLiteral("The tool service said no.")) : std::nullopt);
    };
    Shelf shelf(data, starter, clock, settings, h);
    shelf.uninstall(ObjectID(QStringLiteral("local/clock")));
    settle();
    // First the mark is asked for, and after the refusal it is taken back with false. The folder
    // is not trashed, because the tool service is asked before that step.
    EXPECT_EQ(calls, (std::vector<std::pair<QString, bool>>{{QStringLiteral("clock"), true}, {QStringLiteral("clock"), false}}));
    EXPECT_TRUE(trashed.empty());
    EXPECT_EQ(shelf.storageError(), QStringLiteral("The tool service said no."));

    calls.clear();
    refuse = false;
    shelf.uninstall(ObjectID(QStringLiteral("local/clock")));
    settle();
    // Once accepted, there is no second call, and the folder goes to the trash.
    EXPECT_EQ(calls, (std::vector<std::pair<QString, bool>>{{QStringLiteral("clock"), true}}));
    EXPECT_EQ(trashed.size(), 1u);
}

// MARK: - Picture size pass

TEST(ShelfInk, WorkedHeights)
{
    // The height is t divided by the share of the image's height that the ink fills, kept within
    // 0.05 and 1. For 100 by 50 in an image 100 high the share is 0.5 and t is 0.8, which gives
    // 1.6. The root lowers t for wide ink, between 0.8 and 0.45: 800 by 100 gives about 0.618. The
    // rows fit w = 0.6 + 0.4 times width over height, so 8 gives 3.8 and 10 gives 4.6.
    const struct {
        double w, h, image, expected;
    } cases[] = {
        {100, 100, 100, 0.8},
        {100, 50, 100, 1.6},
        {400, 100, 100, 0.8},
        {800, 100, 100, std::sqrt(1.45 / 3.8)},
        {10, 1, 100, std::sqrt(1.45 / 4.6) / 0.05}, // a sliver: the fraction's floor 0.05, w = 4.6
        {2000, 100, 100, 0.45},                     // very wide: t stops at 0.45
        {100, 100, 50, 0.8},                        // fraction above 1 counts as 1
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Shelf::inkHeight(c.w, c.h, c.image), c.expected, 1e-12) << c.w << "x" << c.h;
}

TEST_F(ShelfFixture, PictureSizePassResizesOnlyOwnPicturePieces)
{
    const auto picture = [&](const QString& folderPath, const QString& id, std::vector<QString> tags) {
        // Goes first, because it writes plain words to still.png, which the real image then
        // replaces.
        writePackage(folderPath, id, QStringLiteral("P"), std::move(tags));
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the image is saved. The ink is 100 by 50 in an image 100 high, the row that gives
        // 1.6 in the table above.
        QPainter(&image).fillRect(QRect(0, 50, 100, 50), Qt::black); // twice as wide as high, half the height
        image.save(folderPath + QStringLiteral("/look/still.png"));
    };
    // One piece that qualifies and two that each fail on one point: me/cat is tagged as a pet, and
    // a/lamp has an id that does not start with me/. All three have the same picture, so the ink
    // can't explain a difference.
    picture(data + QStringLiteral("/Objects/me__lamp"), QStringLiteral("me/lamp"), {});
    picture(data + QStringLiteral("/Objects/me__cat"), QStringLiteral("me/cat"), {QStringLiteral("pet")});
    picture(data + QStringLiteral("/Objects/a__lamp"), QStringLiteral("a/lamp"), {});
    std::vector<ObjectID> restarted;
    Shelf::Environment h = hooks();
    h.restartLives = [&](const ObjectID& id) { restarted.push_back(id); };
    // The count runs for the whole program, so it is compared with its value from just before the
    // Shelf starts.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    Shelf shelf(data, starter, clock, settings, h);
    // The pictures are measured on a worker: the main thread decodes none of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.boolean(Shelf::sizedByInkKey); }, 60000));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    EXPECT_NEAR(shelf.templateFor(ObjectID(QStringLiteral("me/lamp")))->manifest.size.height, 1.6, 1e-9);
    // Loaded again from disk: the new height must be in the saved manifest and not merely in the
    // catalogue.
    EXPECT_NEAR(ObjectPackage::load(data + QStringLiteral("/Objects/me__lamp")).manifest.size.height, 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(shelf.templateFor(ObjectID(QStringLiteral("me/cat")))->manifest.size.height, 1.2);
    EXPECT_DOUBLE_EQ(shelf.templateFor(ObjectID(QStringLiteral("a/lamp")))->manifest.size.height, 1.2);
    // Lives are restarted just for the template whose size changed, and once. The two that keep
    // 1.2 are left running.
    EXPECT_EQ(restarted, std::vector<ObjectID>{ObjectID(QStringLiteral("me/lamp"))});
    EXPECT_TRUE(settings.boolean(Shelf::sizedByInkKey));
}

} // namespace

namespace {

// Another account's pet is read-only here: the Shelf removes none, whichever view asks, and says
// so to the views that would offer "Delete"; the person's own pieces go as before.
TEST_F(ShelfFixture, AnotherAccountsPetIsNeverRemoved)
{
    const QString objects = data + QStringLiteral("/Objects");
    writePackage(objects + QStringLiteral("/a__mine"), QStringLiteral("a/mine"), QStringLiteral("Mine"));
    writePackage(objects + QStringLiteral("/a__theirs"), QStringLiteral("a/theirs"), QStringLiteral("Theirs"));
    auto shelf = make(QString());
    shelf->startNew();
    QStringList asked;
    // Set on the Shelf's own hooks after it was made, so the Shelf has to ask this function at the
    // time of each request.
    shelf->hooks().mayRemove = [&asked](const ObjectPackage& package) {
        asked.append(package.manifest.id.rawValue);
        return package.manifest.id.rawValue != QLatin1String("a/theirs");
    };
    EXPECT_TRUE(shelf->mayRemove(ObjectID(QStringLiteral("a/mine"))));
    EXPECT_FALSE(shelf->mayRemove(ObjectID(QStringLiteral("a/theirs"))));
    // An id that is not in the library can't be removed either, so the answer is false without a
    // package to ask about.
    EXPECT_FALSE(shelf->mayRemove(ObjectID(QStringLiteral("a/absent"))));

    // Refused at once: nothing is queued, so the list of running uninstalls stays empty.
    EXPECT_FALSE(shelf->uninstall(ObjectID(QStringLiteral("a/theirs"))));
    EXPECT_TRUE(shelf->uninstalling().empty());
    ASSERT_TRUE(shelf->uninstall(ObjectID(QStringLiteral("a/mine"))));
    settle();
    EXPECT_TRUE(QFileInfo::exists(objects + QStringLiteral("/a__theirs")));
    EXPECT_FALSE(QFileInfo::exists(objects + QStringLiteral("/a__mine")));
    EXPECT_EQ(trashed.size(), 1u);
    // Shows that the refusal came from the hook and not from some other condition.
    EXPECT_TRUE(asked.contains(QStringLiteral("a/theirs")));
}

// What the Shelf's refusal says is the piece's: a pet is another account's; any other piece was
// made by someone else on this computer (a person, not an account, of this computer). A change,
// a rename among them, and a package put in its place are refused alike and nothing is written.
TEST_F(ShelfFixture, ARefusedChangeSaysWhoseThePieceIs)
{
    const struct {
        const char* name;
        std::vector<QString> tags;
        QString sentence;
    } cases[] = {
        {"a pet", {QStringLiteral("pet"), QStringLiteral("cat")},
         QStringLiteral("This pet belongs to another account, so it can't be changed from this one.")},
        {"a sticker", {QStringLiteral("sticker")},
         QStringLiteral("Someone else on this computer made this, so it can't be changed from this account.")},
    };
    const QString objects = data + QStringLiteral("/Objects");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("me/") + QString::fromLatin1(c.name).remove(u' ');
        // "a pet" becomes the id me/apet and the folder me__apet, so each case has a package of
        // its own.
        writePackage(objects + u'/' + QString(id).replace(u'/', QStringLiteral("__")), id, QStringLiteral("Theirs"), c.tags);
        // Has the same id but another name and lies outside the library, as a package brought in
        // from elsewhere would. If it were let through, the name would change to "Mine Now".
        const ObjectPackage dropped = writePackage(folder.file(QStringLiteral("drop/") + QString(id).remove(u'/')), id,
                                                   QStringLiteral("Mine Now"), c.tags);
        auto shelf = make(QString());
        shelf->startNew();
        shelf->hooks().mayRemove = [](const ObjectPackage&) { return false; };

        // Turns true only if the Shelf runs the change, so it shows that the refusal comes before
        // the package is handed out for writing.
        bool wrote = false;
        try {
            shelf->changePackage(ObjectID(id), [&wrote](ObjectPackage&) { wrote = true; }, Shelf::Writer::person);
            // Reached only when no exception was thrown. The calls are wrapped in try and catch
            // instead of a simple throw check because the sentence in the exception has to be
            // compared.
            ADD_FAILURE() << "the change was let through";
        } catch (const AnotherAccountsPet& refusal) {
            EXPECT_EQ(refusal.describe(), c.sentence);
        }
        EXPECT_FALSE(wrote);
        try {
            // The second way to change a piece: the dropped package is staged in the installed
            // library and then put in place of the old one. It must meet the same refusal with the
            // same sentence.
            shelf->install(shelf->installed().stage(dropped.root()));
            ADD_FAILURE() << "the package put in its place was let through";
        } catch (const AnotherAccountsPet& refusal) {
            EXPECT_EQ(refusal.describe(), c.sentence);
        }
        // Neither attempt may have altered the piece, so the catalogue still shows the name it
        // began with.
        EXPECT_EQ(shelf->templateFor(ObjectID(id))->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Theirs"));
    }
}

} // namespace
