/*
 * Checks how the world document travels between memory and its JSON file, using real files in
 * temporary folders. Saving encodes the document and replaces the file; loading returns a
 * document, an empty one if there is no file, or throws. A file that cannot be read is renamed to
 * a backup named after the store's clock, so most tests here pass a fixed clock to know that name
 * in advance. The last test covers temporary files left by interrupted saves, which both load and
 * save clear away.
 */
#include "Files.h"
#include "WorldStore.h"

#include "TempFolder.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;

namespace {

const QUuid kFirst = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
const QUuid kSecond = QUuid::fromString(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));

QDateTime dateAt(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Sets a value other than the plain default in each part, so a field lost in saving shows up in a
// comparison. The date has no fraction of a second, because the file does not keep one.
Instance cat(QUuid id = kFirst)
{
    return Instance(id, ObjectID("tarvel/black-cat"), Placement(0.25, Placement::Layer::ledge, 1.5, true),
                    {{QStringLiteral("name"), JSONValue("Mia")}, {QStringLiteral("volume"), JSONValue(3)}},
                    {{QStringLiteral("fed"), JSONValue(true)}}, dateAt("2025-01-31T08:15:00Z"));
}

// A store whose clock stands still at `seconds`.
WorldStore storeAt(const QString& path, double seconds = 1700000000.75)
{
    // The lambda copies the number, so the clock stays valid after this function returns. The
    // default ends in .75 to show that the backup name cuts the fraction off: rounding would give
    // 1700000001.
    return WorldStore(path, [seconds] { return seconds; });
}

// The tests below alter this text by exact replacement, spaces included. If its layout changes, a
// replacement may match nothing and leave the text valid.
const char* kValidInstance = R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "template": "tarvel/black-cat",
  "placement": {"x": 0.5, "layer": "ledge", "scale": 1, "flipped": false},
  "params": {}, "state": {}, "created": "2025-01-31T08:15:00Z"})";

QByteArray document(const QByteArray& instance) { return "{\"schema\": 1, \"instances\": [" + instance + "]}"; }

} // namespace

// The constructor limits x to 0 through 1 and scale to 0.4 through 3. Assigning a field or
// decoding a file goes round those limits, so code that reads a Placement cannot rely on them.
TEST(Placement, ConstructionClampsButFieldsAndFilesDoNot)
{
    struct Case { double x, scale, wantX, wantScale; };
    const Case cases[] = {
        {-0.2, 0.1, 0, 0.4}, {1.5, 7, 1, 3}, {0, 0.4, 0, 0.4}, {1, 3, 1, 3}, {0.3, 2, 0.3, 2},
    };
    for (const auto& c : cases) {
        const Placement p(c.x, Placement::Layer::sky, c.scale, false);
        EXPECT_EQ(p.x, c.wantX) << c.x;
        EXPECT_EQ(p.scale, c.wantScale) << c.scale;
    }
    Placement p(0.5, Placement::Layer::ledge, 1, false);
    p.x = 5;
    p.scale = 10;
    EXPECT_EQ(p.x, 5);

    const auto read = decodeJSON<Placement>(R"({"x": 5, "layer": "sky", "scale": 10, "flipped": true})");
    EXPECT_EQ(read.x, 5);
    EXPECT_EQ(read.scale, 10);
    EXPECT_EQ(read.layer, Placement::Layer::sky);
    EXPECT_TRUE(read.flipped);
}

TEST(WorldStore, MissingFileGivesAnEmptyDocumentAndWritesNothing)
{
    TempFolder folder;
    const QString path = folder.file("world.json");
    // A missing file is a normal first start and not an error; loading must not create it either.
    const WorldDocument document = WorldStore(path).load();
    EXPECT_EQ(document.schema, 1);
    EXPECT_TRUE(document.instances.empty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(WorldStore, SavesSortedPrettyFileWithUpperCaseIdsAndWholeSecondDates)
{
    TempFolder folder;
    // save has to create both missing folders before it can write.
    const QString path = folder.file("data/Tarvel/world.json"); // the folders do not exist yet
    Instance instance = cat();
    instance.created = dateAt("2025-01-31T08:15:00.678Z");
    WorldStore(path).save(WorldDocument({instance}));

    // Compared byte for byte: keys in alphabetical order, two spaces per level, a space on both
    // sides of the colon and no newline at the end. A change in the encoder's layout fails here
    // even if the JSON means the same.
    const QByteArray expected = R"({
  "instances" : [
    {
      "created" : "2025-01-31T08:15:00Z",
      "id" : "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "params" : {
        "name" : "Mia",
        "volume" : 3
      },
      "placement" : {
        "flipped" : true,
        "layer" : "ledge",
        "scale" : 1.5,
        "x" : 0.25
      },
      "state" : {
        "fed" : true
      },
      "template" : "tarvel/black-cat"
    }
  ],
  "schema" : 1
})";
    EXPECT_EQ(readFile(path), expected);

    // Read back: equal except for the dropped fraction of a second.
    const WorldDocument loaded = WorldStore(path).load();
    ASSERT_EQ(loaded.instances.size(), 1u);
    // The instance in memory still holds .678 seconds, so it differs from what was read; cat() has
    // the whole second and matches.
    EXPECT_NE(loaded.instances[0], instance);
    EXPECT_EQ(loaded, WorldDocument({cat()}));
}

TEST(WorldStore, SchemaIsWrittenAsGivenAndOlderSchemasLoad)
{
    TempFolder folder;
    const QString path = folder.file("world.json");
    WorldDocument document({cat()});
    // save writes the schema it is given and does not raise it to the current one, and load
    // accepts the lower number unchanged.
    document.schema = 0;
    WorldStore(path).save(document);
    EXPECT_EQ(WorldStore(path).load(), document);
}

TEST(WorldStore, NewerSchemaIsRefusedAndTheFileLeftAlone)
{
    TempFolder folder;
    // Valid JSON with an unknown key. Treating it as corrupt would move aside data that a newer
    // program can still read, so the error differs and the file keeps its name and bytes.
    const QByteArray bytes = R"({"schema": 2, "instances": [], "future": {"rooms": 3}})";
    const QString path = folder.write("world.json", bytes);
    try {
        storeAt(path).load();
        FAIL() << "a newer schema loaded";
    } catch (const WorldStoreError& error) {
        EXPECT_EQ(error, WorldStoreError::newerSchema(2));
    }
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(folder.file("world.corrupt-1700000000.json")));
}

TEST(WorldStore, UnreadableFilesAreSetAsideAndTheNextLoadStartsEmpty)
{
    const QByteArray instance(kValidInstance);
    struct Case { const char* name; QByteArray content; };
    // Each case breaks one rule. Values are not converted or filled in: 0 does not stand for
    // false, null does not stand for an empty object, and a missing key is an error even where an
    // empty value would do.
    const Case cases[] = {
        {"not JSON", "{\"schema\": 1, \"instances\": ["},
        {"empty file", ""},
        {"missing params", document(QByteArray(instance).replace("\"params\": {}, ", ""))},
        {"unknown layer", document(QByteArray(instance).replace("\"ledge\"", "\"floor\""))},
        {"id not a UUID", document(QByteArray(instance).replace("0F8FAD5B-", "{0F8FAD5B-"))},
        {"date with a fraction", document(QByteArray(instance).replace("15:00Z", "15:00.5Z"))},
        {"flipped as a number", document(QByteArray(instance).replace("\"flipped\": false", "\"flipped\": 0"))},
        {"params null", document(QByteArray(instance).replace("\"params\": {}", "\"params\": null"))},
        {"schema not whole", "{\"schema\": 1.5, \"instances\": []}"},
        {"missing schema", "{\"instances\": []}"},
        {"not UTF-8", "{\"schema\": 1, \"instances\": [], \"x\": \"\xff\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, because the clock stands still and all backups get the
        // same name; a shared folder would make the second rename fail.
        TempFolder folder;
        const QString path = folder.write("world.json", c.content);
        const QString backup = folder.file("world.corrupt-1700000000.json");
        try {
            storeAt(path).load();
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const WorldStoreError& error) {
            EXPECT_EQ(error, WorldStoreError::corrupt(backup));
        }
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(readFile(backup), c.content);
        // The rename has freed the path, so the same call now finds no file and starts empty.
        EXPECT_EQ(storeAt(path).load(), WorldDocument());
    }
}

TEST(WorldStore, ValidInstanceFixtureLoads)
{
    // The fixture the corrupt cases above break in one place each.
    TempFolder folder;
    // If this text did not load, the corrupt cases above could pass for the wrong reason.
    const QString path = folder.write("world.json", document(kValidInstance));
    const WorldDocument document = storeAt(path).load();
    ASSERT_EQ(document.instances.size(), 1u);
    EXPECT_EQ(document.instances[0].id(), kFirst);
    EXPECT_EQ(document.instances[0].created, dateAt("2025-01-31T08:15:00Z"));
}

TEST(WorldStore, LowerCaseIdsReadAndAreWrittenInUpperCase)
{
    TempFolder folder;
    // Lowers just the first two groups, so the id in the file has mixed case. It is compared as a
    // UUID value, and saving writes it in upper case throughout.
    const QString path = folder.write("world.json", document(QByteArray(kValidInstance).replace("0F8FAD5B-D9CB", "0f8fad5b-d9cb")));
    const WorldStore store(path);
    const WorldDocument document = store.load();
    ASSERT_EQ(document.instances.size(), 1u);
    EXPECT_EQ(document.instances[0].id(), kFirst);
    store.save(document);
    EXPECT_TRUE(readFile(path).contains("\"0F8FAD5B-D9CB-469F-A165-70867728950E\""));
}

TEST(WorldStore, SecondUnreadableFileInTheSameSecondIsNotMovedOverTheFirstBackup)
{
    TempFolder folder;
    const QString path = folder.file("world.json");
    const QString backup = folder.file("world.corrupt-1700000000.json");

    folder.write("world.json", "first broken file");
    // 1700000000.1 and 1700000000.9 both cut to 1700000000, so the two broken files want the same
    // backup name.
    EXPECT_THROW(storeAt(path, 1700000000.1).load(), WorldStoreError);
    folder.write("world.json", "second broken file");
    try {
        storeAt(path, 1700000000.9).load();
        FAIL() << "the second file was set aside over the first";
    } catch (const FileError& error) {
        // The rename must refuse an existing target. A plain POSIX rename would replace it and
        // lose the first broken file, whereas here both files keep their bytes.
        EXPECT_EQ(error.errorNumber(), EEXIST);
    }
    EXPECT_EQ(readFile(backup), QByteArray("first broken file"));
    EXPECT_EQ(readFile(path), QByteArray("second broken file"));

    // A second later it goes aside under its own name.
    try {
        // The second file is still at its old path, so a later load can try again with a new name.
        storeAt(path, 1700000001.0).load();
        FAIL();
    } catch (const WorldStoreError& error) {
        EXPECT_EQ(error.backup(), folder.file("world.corrupt-1700000001.json"));
    }
}

TEST(WorldStore, BackupNameReplacesTheLastExtension)
{
    struct Case { const char* url; qint64 seconds; const char* backup; };
    // The text after the last dot goes, so "my.world.json" keeps "my.world". A leading dot does
    // not begin an extension, which is why ".world" stays whole. The name is computed from the
    // path alone; none of these files need exist.
    const Case cases[] = {
        {"/data/world.json", 1700000000, "/data/world.corrupt-1700000000.json"},
        {"/data/world", 5, "/data/world.corrupt-5.json"},
        {"/data/my.world.json", 5, "/data/my.world.corrupt-5.json"},
        {"/data/.world", 5, "/data/.world.corrupt-5.json"},
        {"world.json", 0, "world.corrupt-0.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorldStore(QString::fromLatin1(c.url)).backupPath(c.seconds), QString::fromLatin1(c.backup));
}

TEST(WorldStore, SaveThatCannotEncodeLeavesThePreviousFile)
{
    TempFolder folder;
    const QString path = folder.file("world.json");
    const WorldStore store(path);
    store.save(WorldDocument({cat()}));
    const QByteArray before = readFile(path);

    Instance broken = cat(kSecond);
    // JSON has no way to write NaN. The value is set on the field, which is not limited the way
    // constructor arguments are.
    broken.placement.x = std::numeric_limits<double>::quiet_NaN();
    // One bad instance refuses the whole document, and encoding has to finish before the old file
    // is replaced.
    EXPECT_THROW(store.save(WorldDocument({cat(), broken})), EncodeError);
    EXPECT_EQ(readFile(path), before);
}

TEST(WorldStore, SaveIntoAFolderThatCannotBeMadeThrows)
{
    TempFolder folder;
    // An ordinary file takes the name the folder would need, so creating the folder fails.
    folder.write("blocker", "a file, not a folder");
    EXPECT_THROW(WorldStore(folder.file("blocker/world.json")).save(WorldDocument()), FileError);
}

TEST(WorldDocument, InstancesOfKeepDocumentOrder)
{
    Instance plant(QUuid::createUuid(), ObjectID("tarvel/fern"), Placement(0.1, Placement::Layer::sky, 1, false), {},
                   {}, dateAt("2025-02-01T00:00:00Z"));
    // The fern stands between the two cats to show that filtering skips it and keeps their order.
    const WorldDocument document({cat(kFirst), plant, cat(kSecond)});
    const auto cats = document.instancesOf(ObjectID("tarvel/black-cat"));
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].id(), kFirst);
    EXPECT_EQ(cats[1].id(), kSecond);
    EXPECT_TRUE(document.instancesOf(ObjectID("tarvel/dog")).empty());
}

TEST(WorldStore, LoadAndSaveRemoveWhatKilledSavesLeftBehind)
{
    // A save killed before its rename leaves ".world.json.tmp-…" beside the file, also one killed
    // a moment before this start; only a save still at work (holding its temporary locked) and
    // other files' temporaries stay.
    const auto leftover = [](const TempFolder& tmp, const QString& name, bool old) {
        // The content is cut off in the middle of the JSON, as an interrupted write would leave
        // it.
        const QString path = tmp.write(name, "{\"schema\": 1, \"inst");
        if (old) {
            // Sets access and modification time ten minutes back, so the test has both old and new
            // leftovers; age must not decide which ones go.
            const timespec then{::time(nullptr) - 600, 0};
            const timespec times[2] = {then, then};
            ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        }
        return name;
    };
    // Runs without a world file as well, because load must clear leftovers even when it has
    // nothing to read.
    for (const bool withFile : {false, true}) {
        TempFolder tmp;
        if (withFile)
            tmp.write("world.json", document(kValidInstance));
        leftover(tmp, ".world.json.tmp-Ab12Cd", true);
        leftover(tmp, ".world.json.tmp-Ab12Ce", true);
        const QString killedJustNow = leftover(tmp, ".world.json.tmp-999999-Ab12Cf", false);
        const QString busy = leftover(tmp, ".world.json.tmp-Ab12Ch", false);
        // An flock lock belongs to the open file, not to the process, so the store's own attempt
        // to lock this file conflicts with it although both run here. The lock lasts until the
        // descriptor is closed.
        const int held = ::open(QFile::encodeName(tmp.file(busy)).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QString other = leftover(tmp, ".shelf.json.tmp-Ab12Cd", true);
        const WorldStore store = storeAt(tmp.file("world.json"));
        EXPECT_EQ(store.load().instances.size(), withFile ? 1u : 0u);
        // The locked temporary and the one belonging to another file stay; both old leftovers and
        // the recent one are gone.
        QStringList expected{busy, other};
        if (withFile)
            expected << "world.json";
        expected.sort();
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        EXPECT_FALSE(QFileInfo::exists(tmp.file(killedJustNow)));

        leftover(tmp, ".world.json.tmp-Ab12Cg", true);
        // save clears leftovers too, and still passes over the locked one.
        store.save(WorldDocument());
        EXPECT_FALSE(QFileInfo::exists(tmp.file(".world.json.tmp-Ab12Cg")));
        EXPECT_TRUE(QFileInfo::exists(tmp.file(busy)));
        ::close(held);
        // Closing the descriptor released the lock, so this load removes the last temporary. The
        // count is 0 in both rounds because the empty document was saved above.
        EXPECT_EQ(store.load().instances.size(), 0u);
        EXPECT_FALSE(QFileInfo::exists(tmp.file(busy)));
    }
}
