/*
 * Checks how PetDiary adds up seconds asleep, seconds awake and strokes per template and calendar
 * year, and what it does with stored text it cannot read. The fixture saves a world, builds a
 * Shelf on it and gives the diary a lookup into `asleep`, so a test sets sleep states and calls
 * tally() or countStroke() itself instead of waiting for the timer. The diary is JSON text under
 * one Settings key, which tests write raw and read back through the diary or as a tree. place()
 * must run first, because it creates `shelf` and `diary`.
 */
#include "JSONValue.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "PetPackages.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <thread>

using namespace TarvelKit;

namespace {

const QString cat = QStringLiteral("test/cat");
const QString dog = QStringLiteral("test/dog");
const QString visitor = QStringLiteral("test/visiting-fox");
const QString lamp = QStringLiteral("test/lamp");

// Member order matters: the paths and settings are built from `folder`, and the diary, declared
// after the shelf, clock and settings it is given, is destroyed before them.
struct PetDiaryFixture : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString starter = folder.file(QStringLiteral("starter"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // Midday, 15 June 2024, local time.
    ManualClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime)};
    std::map<QUuid, bool> asleep; // the instances that have a life, and whether it sleeps
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<PetDiary> diary;

    void SetUp() override
    {
        // The tags decide what the diary counts: cat and dog are plain pets, the fox is a pet that
        // also carries "visitor", and the lamp has no "pet" tag.
        writePackage(starter, cat, {QStringLiteral("pet"), QStringLiteral("cat")});
        writePackage(starter, dog, {QStringLiteral("pet")});
        writePackage(starter, visitor, {QStringLiteral("pet"), QStringLiteral("visitor")});
        writePackage(starter, lamp, {QStringLiteral("plant")});
    }

    // Places one instance per template id, in this order, and returns their ids.
    std::vector<QUuid> place(const std::vector<QString>& templates)
    {
        std::vector<Instance> list;
        for (const QString& t : templates)
            list.emplace_back(QUuid::createUuid(), ObjectID(t), Placement(0.5, Placement::Layer::ledge, 1, false),
                              std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, clock.now());
        // The world has to be on disk before the Shelf is built on the same data folder, since the
        // instances are read back from the shelf below.
        WorldStore(data + QStringLiteral("/world.json")).save(WorldDocument(list));
        shelf = std::make_unique<Shelf>(data, starter, clock, settings);
        // The map is searched on each call, so a test can change `asleep` after place() and the
        // next tally sees it. No entry means no life yet, which is different from being awake.
        diary = std::make_unique<PetDiary>(settings, clock, *shelf, [this](const QUuid& id) -> std::optional<bool> {
            auto found = asleep.find(id);
            if (found == asleep.end())
                return std::nullopt;
            return found->second;
        });
        std::vector<QUuid> ids;
        for (const Instance& i : shelf->instances())
            ids.push_back(i.id());
        return ids;
    }

    // Writes the text past the diary, so a test can plant content the diary itself would not
    // produce.
    void store(const QByteArray& text) { settings.setValue(PetDiary::key, QString::fromUtf8(text)); }
    QString stored() const { return settings.value(PetDiary::key).toString(); }
    JSONValue storedTree() const { return JSONValue::parse(stored().toUtf8()); }
};

PetDiary::Year year(double asleep, double awake, qint64 strokes) { return {asleep, awake, strokes}; }

// MARK: - Counting

TEST_F(PetDiaryFixture, EachMinuteCountsPlacedPetsWithALifeAndSkipsTheRest)
{
    // cat twice (one awake, one asleep), the dog without a life yet, a visiting pet, a plant.
    const auto ids = place({cat, cat, dog, visitor, lamp});
    // ids[2], the dog, is left out on purpose. The fox and the lamp do get a life, so their
    // absence from the diary can only come from their tags.
    asleep[ids[0]] = false;
    asleep[ids[1]] = true;
    asleep[ids[3]] = false;
    asleep[ids[4]] = false;

    diary->tally();
    diary->tally();

    // Both cats share one entry: each tally adds 60 seconds asleep for one and 60 awake for the
    // other, so two tallies give 120 and 120.
    EXPECT_EQ(diary->year(cat, 2024), year(120, 120, 0));
    EXPECT_EQ(diary->year(dog, 2024), year(0, 0, 0));
    EXPECT_EQ(diary->load().count(visitor), 0u);
    EXPECT_EQ(diary->load().count(lamp), 0u);
    // year() answers zeros for a template with no entry, so only load() shows that nothing was
    // recorded for the dog.
    EXPECT_EQ(diary->load().count(dog), 0u);

    // Once the dog's piece has a life it is counted too.
    asleep[ids[2]] = true;
    diary->tally();
    EXPECT_EQ(diary->year(dog, 2024), year(60, 0, 0));
    EXPECT_EQ(diary->year(cat, 2024), year(180, 180, 0));
}

TEST_F(PetDiaryFixture, StrokesAddToTheCurrentYearAndTheYearTurnsWithTheClock)
{
    const auto ids = place({cat});
    asleep[ids[0]] = false;
    diary->countStroke(cat);
    diary->countStroke(cat);
    diary->tally();
    EXPECT_EQ(diary->year(cat, 2024), year(0, 60, 2));

    // 23:59:30 plus the 60 seconds below is 00:00:30 on 1 January 2025 local time, so the tally
    // before the step belongs to 2024 and the one after it to 2025.
    clock.set(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 30), Qt::LocalTime));
    diary->tally();
    clock.advance(60);
    EXPECT_EQ(diary->currentYearKey(), QStringLiteral("2025"));
    diary->tally();
    diary->countStroke(cat);

    EXPECT_EQ(diary->year(cat, 2024), year(0, 120, 2));
    EXPECT_EQ(diary->year(cat, 2025), year(0, 60, 1));
    EXPECT_EQ(diary->year(cat, 2023), year(0, 0, 0));
    EXPECT_EQ(diary->year(QStringLiteral("test/unknown"), 2024), year(0, 0, 0));
    // Stored under the diary's own keys, the year in decimal digits.
    EXPECT_EQ(storedTree().value(cat + QStringLiteral(".2025.strokes"))->number(), 1.0);
}

TEST_F(PetDiaryFixture, TickWithoutPetsStillRewritesTheDiary)
{
    place({lamp});
    store(R"({"test/cat":{"2020":{"asleep":1,"awake":2,"strokes":3}}})");
    // The spy is created after store(), so the single change it sees is the one made by tally().
    QSignalSpy changed(&settings, &Settings::changed);
    diary->tally();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), PetDiary::key);
    // The cat is not on the shelf here, yet its old year comes through the rewrite unchanged.
    EXPECT_EQ(diary->year(cat, 2020), year(1, 2, 3));
}

TEST_F(PetDiaryFixture, TimerRepeatsEverySixtySecondsAndStartsOnce)
{
    place({cat});
    EXPECT_FALSE(diary->isStarted());
    EXPECT_EQ(diary->millisecondsToTally(), -1);
    diary->start();
    EXPECT_TRUE(diary->isStarted());
    EXPECT_EQ(diary->intervalSeconds(), 60);
    // A second start leaves the running minute alone: the next tally keeps coming closer. (A
    // restarted timer would wait a whole minute again; the timer keeps whole seconds, hence the
    // wait of more than one.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const int before = diary->millisecondsToTally();
    EXPECT_GT(before, 0);
    // After 1.2 s of a 60 s interval about 58,800 ms remain; the limit leaves some 700 ms for
    // rounding while still proving that the countdown moved.
    EXPECT_LT(before, 59'500);
    diary->start();
    EXPECT_TRUE(diary->isStarted());
    EXPECT_LE(diary->millisecondsToTally(), before);
}

// MARK: - Stored data that does not decode

TEST_F(PetDiaryFixture, OneMalformedYearLosesNothingElse)
{
    place({cat});
    // Two kinds of damage sit beside good data: the cat's 2024 lacks "awake" and "strokes", and
    // "test/owl" holds a number where years are expected.
    const QByteArray original =
        R"({"test/cat":{"2023":{"asleep":10,"awake":20,"strokes":3},"2024":{"asleep":5}},)"
        R"("test/dog":{"2024":{"asleep":1,"awake":2,"strokes":0}},"test/owl":7})";
    store(original);

    // Everything that decodes is read; the bad year alone reads as zeros.
    const PetDiary::Diary read = diary->load();
    EXPECT_EQ(read.at(cat).size(), 1u);
    EXPECT_EQ(diary->year(cat, 2023), year(10, 20, 3));
    EXPECT_EQ(diary->year(cat, 2024), year(0, 0, 0));
    EXPECT_EQ(diary->year(dog, 2024), year(1, 2, 0));

    // Counting another pet keeps the unreadable parts exactly as stored, with nothing set aside.
    diary->countStroke(dog);
    JSONValue tree = storedTree();
    EXPECT_EQ(*tree.value(cat + QStringLiteral(".2024")), JSONValue::parse(R"({"asleep":5})"));
    EXPECT_EQ(*tree.value(QStringLiteral("test/owl")), JSONValue(7));
    EXPECT_EQ(diary->year(dog, 2024), year(1, 2, 1));
    EXPECT_EQ(diary->year(cat, 2023), year(10, 20, 3));
    EXPECT_FALSE(settings.contains(PetDiary::asideKey));

    // Counting into the bad year replaces it, so the stored text is set aside first, and once.
    const QString beforeReplacing = stored();
    diary->countStroke(cat);
    EXPECT_EQ(settings.value(PetDiary::asideKey).toString(), beforeReplacing);
    // The replaced year starts from zero; the 5 seconds asleep it held survive only in the text
    // set aside.
    EXPECT_EQ(diary->year(cat, 2024), year(0, 0, 1));
    EXPECT_EQ(diary->year(cat, 2023), year(10, 20, 3));
    diary->countStroke(cat);
    EXPECT_EQ(settings.value(PetDiary::asideKey).toString(), beforeReplacing);
    // The second stroke finds a 2024 that decodes, so there is nothing more to set aside and no
    // numbered key appears.
    EXPECT_FALSE(settings.contains(PetDiary::asideKey + QStringLiteral(".2")));
}

TEST_F(PetDiaryFixture, UnreadableDiaryIsSetAsideOnceBeforeTheFirstSave)
{
    // The first text is not JSON at all; the others parse, but their top level is not an object.
    const QByteArray cases[] = {"{not json", "[1,2]", "\"text\"", "null"};
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.constData());
        // Without this, the text left by the previous case would push the next one to the ".2"
        // key.
        settings.remove(PetDiary::asideKey);
        const auto ids = place({cat});
        asleep[ids[0]] = true;
        store(text);
        EXPECT_TRUE(diary->load().empty());
        diary->tally();
        EXPECT_EQ(settings.value(PetDiary::asideKey).toString(), QString::fromUtf8(text));
        EXPECT_EQ(diary->year(cat, 2024), year(60, 0, 0));
        // This tally reads what the first one saved, so it adds up to 120 and leaves the text set
        // aside alone.
        diary->tally();
        EXPECT_EQ(diary->year(cat, 2024), year(120, 0, 0));
        EXPECT_EQ(settings.value(PetDiary::asideKey).toString(), QString::fromUtf8(text));
    }
}

TEST_F(PetDiaryFixture, EarlierSetAsideTextIsNeverOverwritten)
{
    place({cat});
    settings.setValue(PetDiary::asideKey, QStringLiteral("earlier"));
    store("garbage");
    diary->countStroke(cat);
    EXPECT_EQ(settings.value(PetDiary::asideKey).toString(), QStringLiteral("earlier"));
    // An occupied key is kept, and the new text goes under the same key with ".2" added.
    EXPECT_EQ(settings.value(PetDiary::asideKey + QStringLiteral(".2")).toString(), QStringLiteral("garbage"));
    EXPECT_EQ(diary->year(cat, 2024), year(0, 0, 1));
}

TEST_F(PetDiaryFixture, KeysOfALaterVersionSurviveCounting)
{
    const auto ids = place({cat});
    asleep[ids[0]] = false;
    store(R"({"test/cat":{"2024":{"asleep":0,"awake":60,"strokes":1,"mood":"sunny"}}})");
    diary->tally();
    EXPECT_EQ(diary->year(cat, 2024), year(0, 120, 1));
    // "mood" is not one of the three counters, so it has to be carried through the rewrite while
    // "awake" goes from 60 to 120.
    EXPECT_EQ(storedTree().value(cat + QStringLiteral(".2024.mood"))->string(), QStringLiteral("sunny"));
    EXPECT_FALSE(settings.contains(PetDiary::asideKey));
}

} // namespace
