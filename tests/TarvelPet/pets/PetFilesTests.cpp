/*
 * Drives PetFiles against real files in a temporary folder: reading and saving card.json and
 * history.json, caching them, keeping damaged ones aside and reporting faults. A typical test
 * builds a package on disk with pet(), writes or damages a file by hand, makes a call and then
 * compares the bytes on disk, the reported paths and the decode and cache counters. Reports pass
 * through a wrapper that notes the path and hands them on to the shelf. Those from reads are
 * posted, so drain() has to run before they are counted, while a failed record reports before it
 * returns. The last tests check species tags, the joining date and file stamps.
 */
#include "TempFolder.h"
#include "world/PetFiles.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include "Crypto.h"
#include "JSONCoding.h"
#include "LocalizedText.h"
#include "ObjectManifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace TarvelKit;

namespace {

// Fixed to UTC, so comparisons and the dates expected in the files do not depend on the machine's
// time zone.
QDateTime utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

Species species(const QString& id, double temperament)
{
    return Species(id, QStringLiteral("🐾"), Species::Group::catsAndDogs, Species::Body::quadruped,
                   LocalizedText{{QStringLiteral("en"), id}}, std::nullopt, temperament, std::nullopt);
}

// Equals what the text "{}" decodes to when no species is given. With a species it is the card
// expected for a missing or unreadable file, where only the package's tags are known.
PetCard emptyCard(std::optional<QString> species = std::nullopt)
{
    return PetCard(std::move(species), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
}

// A file that cannot be opened gives the same empty result as an empty one, so a test that cares
// about the difference must check for existence itself.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JSON text without the blanks between tokens, so checks do not depend on indentation.
QByteArray squeezed(const QByteArray& json)
{
    QByteArray out;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Inside a string every byte is kept, blanks included, so only the layout between tokens
        // is lost.
        if (inString) {
            out += c;
            // A backslash takes the next byte along with it. Otherwise the quote in \" would seem
            // to end the string, and blanks after it would be dropped. The length check covers a
            // text that breaks off right after a backslash.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// Moves a file's modification time by whole seconds, as an editor saving it later would.
void touch(const QString& path, int seconds)
{
    struct stat info {};
    // A failed assert leaves only this helper, not the calling test, which goes on with the file's
    // old time.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The access time and the nanoseconds stay as they were; only the whole seconds of the
    // modification time move.
    const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + seconds, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Every file under a folder with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& root)
{
    std::map<QString, QByteArray> found;
    // Hidden files are included, so a leftover with a leading dot would show in a before and after
    // comparison. Folders are not listed, so a new empty one would not.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found[QDir(root).relativeFilePath(path)] = fileBytes(path);
    }
    return found;
}

// Finds what a save put aside: the full file name followed by ".unreadable-" and a unique part.
QStringList keptCopies(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
}

// Members are built in the order written, and that order matters: the shelf needs the data path,
// the clock and the settings, and PetFiles needs the shelf, the clock and the catalog. The
// temporary folder comes first and is therefore destroyed last.
struct PetFilesTest : ::testing::Test {
    TempFolder folder;
    // Starts 700 ms into a second, so an event date of 09:30:00Z in the file shows that the
    // fraction was dropped.
    ManualClock clock{utcAt(2025, 3, 1, 9, 30, 0).addMSecs(700)};
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    QString data = folder.file(QStringLiteral("data"));
    Shelf shelf{data, QString(), clock, settings};
    SpeciesCatalog catalog{{species(QStringLiteral("cat"), 0.45), species(QStringLiteral("dog"), 0.7)}};
    QStringList reports; // paths, in the order the reports arrived
    PetFiles files{neighbours()};

    // Each call returns a new set of connections to the same shelf, clock and catalog. Tests use
    // it to build a second PetFiles with an empty cache, or change one member first, such as the
    // catalog or the door.
    PetFiles::Neighbours neighbours()
    {
        PetFiles::Neighbours n = PetFiles::Neighbours::of(shelf, clock, catalog);
        // The capture copies the shelf's own report function before n.report is replaced. Reading
        // n.report inside the body instead would not reach the shelf's function. The lambda holds
        // "this", so a PetFiles built from it must not outlive the fixture.
        n.report = [this, toShelf = n.report](const QString& path, const QString& text) {
            reports << path;
            toShelf(path, text);
        };
        return n;
    }

    // An installed pet package "tarvel/<name>" with a still picture; the world store knows it.
    ObjectPackage pet(const QString& name, std::vector<QString> tags = {QStringLiteral("pet"), QStringLiteral("cat")},
                      const QString& still = QStringLiteral("look/still.png"), bool install = true)
    {
        // The folder name writes the slash of the id as two underscores: "tarvel/nori" lives in
        // "tarvel__nori". The picture is written as PNG bytes whatever extension "still" has,
        // which the .webp test makes use of.
        const QString root = data + QStringLiteral("/Objects/tarvel__") + name;
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        writeTestFile(root + u'/' + still, pngBytes(picture));
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("tarvel/") + name),
                                                      LocalizedText{{QStringLiteral("en"), name}},
                                                      QStringLiteral("stand"), 1, 0);
        manifest.tags = std::move(tags);
        manifest.look.still = still;
        ObjectPackage package(root, manifest);
        package.save();
        // Events are recorded by id, and an id the shelf has not loaded does nothing, so such
        // tests need this step. Cards are read from the package itself, so the test with 131 pets
        // skips it.
        if (install)
            shelf.reloadTemplates();
        return package;
    }

    static QString cardPath(const ObjectPackage& package) { return package.root() + QStringLiteral("/card.json"); }
    static QString historyPath(const ObjectPackage& package)
    {
        return package.root() + QStringLiteral("/history.json");
    }

    // Lets posted reports arrive.
    static void drain() { QCoreApplication::processEvents(); }
};

// Reading is all or nothing: one bad value drops the whole card, and the tags supply the species.
// A missing file falls back in the same way but is not a fault. A readable "{}" does not fall back
// and has no species, although the tags say cat.
TEST_F(PetFilesTest, ReadsCardsStrictlyAndFallsBackOnAnyFault)
{
    // The birthday at 08:00 UTC is the same moment as 10:00+02:00 in the row with every key, so
    // the offset has to be applied and not just skipped.
    const PetCard full(QStringLiteral("dog"), QStringLiteral("Beagle"), {QStringLiteral("tan")}, PetCard::Sex::female,
                       utcAt(2021, 6, 1, 8, 0, 0), true, utcAt(2021, 8, 15, 12, 0, 0));
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no card.json
        PetCard expected;
        bool reported;
    };
    const Case cases[] = {
        {.name = "missing: species from the tags", .bytes = std::nullopt, .expected = emptyCard(QStringLiteral("cat")),
         .reported = false},
        {.name = "empty object", .bytes = "{}", .expected = emptyCard(), .reported = false},
        {.name = "nulls and unknown keys",
         .bytes = R"({"species": null, "sex": null, "colour": 3})",
         .expected = emptyCard(),
         .reported = false},
        {.name = "every key, a numeric offset accepted",
         .bytes = R"({"species": "dog", "breed": "Beagle", "looks": ["tan"], "sex": "female",
                      "birthday": "2021-06-01T10:00:00+02:00", "birthdayIsApproximate": true,
                      "cameHome": "2021-08-15T12:00:00Z"})",
         .expected = full,
         .reported = false},
        {.name = "truncated", .bytes = R"({"species": "do)", .expected = emptyCard(QStringLiteral("cat")),
         .reported = true},
        {.name = "fractional second", .bytes = R"({"birthday": "2021-06-01T08:00:00.5Z"})",
         .expected = emptyCard(QStringLiteral("cat")), .reported = true},
        {.name = "unknown sex word", .bytes = R"({"sex": "other"})", .expected = emptyCard(QStringLiteral("cat")),
         .reported = true},
        {.name = "looks not an array", .bytes = R"({"looks": "tan"})", .expected = emptyCard(QStringLiteral("cat")),
         .reported = true},
        {.name = "flag as text", .bytes = R"({"birthdayIsApproximate": "yes"})",
         .expected = emptyCard(QStringLiteral("cat")), .reported = true},
        {.name = "not an object", .bytes = "[]", .expected = emptyCard(QStringLiteral("cat")), .reported = true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a package of its own, so no cached card or earlier report can affect the
        // next row.
        const ObjectPackage package = pet(QStringLiteral("p%1").arg(n++));
        if (c.bytes)
            writeTestFile(cardPath(package), *c.bytes);
        reports.clear();
        const size_t cached = files.cachedCards();

        EXPECT_EQ(files.card(package), c.expected);
        EXPECT_TRUE(reports.isEmpty()) << "a report is posted, never made during the read";
        drain();
        EXPECT_EQ(reports, c.reported ? QStringList{cardPath(package)} : QStringList{});
        // Only a file that exists and decodes adds a cache entry; the fallback card for a missing
        // or damaged file is worked out anew at each read.
        const bool decodes = c.bytes && !c.reported;
        EXPECT_EQ(files.cachedCards(), cached + (decodes ? 1 : 0));
    }
    ASSERT_TRUE(shelf.problemURL().has_value());
    EXPECT_FALSE(shelf.storageErrorText().isEmpty());
}

TEST_F(PetFilesTest, AnUnreadableCardIsReportedOncePerFileState)
{
    const ObjectPackage package = pet(QStringLiteral("nori"));
    const QString path = cardPath(package);
    writeTestFile(path, R"({"looks": [)");

    // Counted from here, because what follows checks how many decodes the two reads add.
    const size_t decodes = files.decodeCount();
    EXPECT_EQ(files.card(package), emptyCard(QStringLiteral("cat")));
    drain();
    EXPECT_EQ(reports, QStringList{path});
    EXPECT_EQ(shelf.problemURL(), path);
    // Clears the shelf's problem, so that the check after the second read can tell silence from a
    // problem still standing.
    shelf.dismissProblem();

    EXPECT_EQ(files.card(package), emptyCard(QStringLiteral("cat")));
    drain();
    EXPECT_EQ(reports.size(), 1) << "unchanged file, no second report";
    EXPECT_FALSE(shelf.problemURL().has_value());
    // Both reads tried to decode, and failed attempts count too. Only the report is held back for
    // an unchanged file, not the attempt.
    EXPECT_EQ(files.decodeCount(), decodes + 2) << "an unreadable file is never cached";

    // The bytes stay the same and only the time moves, so what makes a file new for reporting is
    // its stamp, not its contents.
    touch(path, 5);
    files.card(package);
    drain();
    EXPECT_EQ(reports.size(), 2) << "touched, so reported again";
    EXPECT_EQ(shelf.problemURL(), path);
}

TEST_F(PetFilesTest, SavingOverADamagedCardKeepsItsExactBytesAside)
{
    const ObjectPackage package = pet(QStringLiteral("sumi"));
    // The byte 0xff is not valid UTF-8, so a copy that went through text would change it. The
    // comparison below holds only if the raw bytes are kept.
    const QByteArray damaged = "{\"breed\": \"Bom\xff";
    writeTestFile(cardPath(package), damaged);
    const PetCard card(QStringLiteral("cat"), QStringLiteral("Bombay"), {}, std::nullopt, std::nullopt, false,
                       std::nullopt);

    files.saveCard(card, package.root());
    const QStringList kept = keptCopies(package.root(), QStringLiteral("card.json"));
    ASSERT_EQ(kept.size(), 1);
    // The copy keeps the full old name in front and ends in .json again, with an upper-case UUID
    // between them that keeps a later copy from taking the same name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                                       "^card\\.json\\.unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"))
                    .match(kept.front())
                    .hasMatch())
        << kept.front().toStdString();
    EXPECT_EQ(fileBytes(package.root() + u'/' + kept.front()), damaged);
    EXPECT_EQ(decodeJSON<PetCard>(fileBytes(cardPath(package))), card);

    // A card that decodes is simply replaced.
    files.saveCard(emptyCard(), package.root());
    // The count stays at 1: the card written just before can be read, so it is overwritten without
    // a copy.
    EXPECT_EQ(keptCopies(package.root(), QStringLiteral("card.json")).size(), 1);
}

// The looks and the approximate flag are written even when empty or false; the other fields appear
// only when set. An empty card therefore has exactly two keys.
TEST_F(PetFilesTest, SavedCardsHoldOnlyPresentKeysSortedPrettyAndWithEscapedSlashes)
{
    struct Case {
        const char* name;
        PetCard card;
        QStringList keys;
        QByteArray contains;
    };
    const Case cases[] = {
        {.name = "no sex, no birthday",
         .card = emptyCard(),
         .keys = {QStringLiteral("birthdayIsApproximate"), QStringLiteral("looks")},
         .contains = R"("looks":[])"},
        {.name = "every field",
         .card = PetCard(QStringLiteral("dog"), QStringLiteral("Lab/Collie"), {QStringLiteral("black")},
                         PetCard::Sex::unknown, utcAt(2020, 1, 2, 3, 4, 5).addMSecs(600), false,
                         utcAt(2020, 5, 1)),
         .keys = {QStringLiteral("birthday"), QStringLiteral("birthdayIsApproximate"), QStringLiteral("breed"),
                  QStringLiteral("cameHome"), QStringLiteral("looks"), QStringLiteral("sex"),
                  QStringLiteral("species")},
         .contains = R"("breed":"Lab\/Collie")"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectPackage package = pet(QStringLiteral("s%1").arg(n++));
        files.saveCard(c.card, package.root());
        const QByteArray bytes = squeezed(fileBytes(cardPath(package)));
        EXPECT_TRUE(bytes.contains(c.contains)) << bytes.toStdString();
        // Looks at the raw file, since the squeezed text has lost its line breaks.
        EXPECT_TRUE(fileBytes(cardPath(package)).contains('\n')) << "pretty";
        const JSONValue tree = JSONValue::parse(bytes);
        QStringList keys;
        for (const auto& [key, value] : *tree.object())
            keys << key;
        EXPECT_EQ(keys, c.keys);
        // Keys appear in the file in sorted order.
        qsizetype at = -1;
        for (const QString& key : keys) {
            // The colon is part of the search, so a value with the same text as a key is not taken
            // for it. Each key must start after the one before, which checks the order in the text
            // itself and not just in the parsed tree.
            const qsizetype found = bytes.indexOf('"' + key.toUtf8() + "\":");
            EXPECT_GT(found, at) << key.toStdString();
            at = found;
        }
    }
    // Counting starts at 0, so "s1" is the package of the row with every field. Its birthday had
    // 600 ms, and the file keeps whole seconds, cut off and not rounded up to :06.
    EXPECT_TRUE(squeezed(fileBytes(cardPath(pet(QStringLiteral("s1"))))).contains(R"("birthday":"2020-01-02T03:04:05Z")"));
}

TEST_F(PetFilesTest, AReadAfterASaveComesFromTheCacheAndMatchesTheFile)
{
    const ObjectPackage package = pet(QStringLiteral("luna"));
    const PetCard card(QStringLiteral("cat"), QStringLiteral("Ragdoll"), {QStringLiteral("seal point")},
                       PetCard::Sex::female, utcAt(2023, 5, 9, 6, 0, 1).addMSecs(250), true, std::nullopt);
    files.saveCard(card, package.root());
    const size_t decodes = files.decodeCount();

    const PetCard cached = files.card(package);
    EXPECT_EQ(files.decodeCount(), decodes) << "no decoding after a save";
    // Only the breed is compared with the card that was saved: its birthday carries 250 ms, which
    // the file does not keep. The full comparison is the one with the fresh read below, so the
    // cache must hold the card as the file has it.
    EXPECT_EQ(cached.breed, card.breed);
    // The cache never disagrees with what a fresh process reads from the file.
    PetFiles fresh(neighbours());
    EXPECT_EQ(fresh.card(package), cached);
    // The new PetFiles shares no cache with the first, so it had to decode the file once.
    EXPECT_EQ(fresh.decodeCount(), 1u);
}

// Two tables with slightly different bounds. The card cache is emptied when it already holds more
// than 128 entries as a new one comes in, so it can reach 129; the table of reported files is
// emptied when a new report finds 128 in it.
TEST_F(PetFilesTest, TablesAreEmptiedWholeWhenTheyOutgrowTheirBound)
{
    std::vector<ObjectPackage> pets;
    for (int i = 0; i < 131; ++i) {
        pets.push_back(pet(QStringLiteral("c%1").arg(i), {QStringLiteral("cat")}, QStringLiteral("look/still.png"), false));
        writeTestFile(cardPath(pets.back()), i < 130 ? QByteArray("{}") : QByteArray("{"));
    }
    // The 129th read finds 128 entries, which is not yet over the bound, so it is simply added.
    for (int i = 0; i < 129; ++i)
        files.card(pets[i]);
    EXPECT_EQ(files.cachedCards(), 129u);
    files.saveCard(emptyCard(), pets[0].root());
    EXPECT_EQ(files.cachedCards(), 129u) << "a write replaces its entry without a bound check";
    // This read finds 129 entries, so the table is cleared and only this card is left in it.
    files.card(pets[129]);
    EXPECT_EQ(files.cachedCards(), 1u) << "more than 128 entries: emptied before the insert";
    files.card(pets[130]); // unreadable: nothing cached
    EXPECT_EQ(files.cachedCards(), 1u);

    // Reported files: 128 of them fill the table; the next report empties it, so an unchanged
    // file reported before is reported again.
    for (int i = 0; i < 129; ++i)
        writeTestFile(cardPath(pets[i]), "[");
    PetFiles fresh(neighbours());
    for (int i = 0; i < 128; ++i)
        fresh.card(pets[i]);
    drain();
    reports.clear();
    // Still in the table and unchanged, so it stays quiet. The same read speaks up further down,
    // once the table has been emptied.
    fresh.card(pets[0]);
    drain();
    EXPECT_TRUE(reports.isEmpty());
    // The order matters: the new report empties the table and enters only itself, and so the first
    // pet's unchanged file counts as unreported when it is read next.
    fresh.card(pets[128]);
    fresh.card(pets[0]);
    drain();
    EXPECT_EQ(reports, (QStringList{cardPath(pets[128]), cardPath(pets[0])}));
}

// Each event stores a fingerprint of the one before, so a change to an earlier event breaks the
// chain. The first event has nothing before it and stores an empty text.
TEST_F(PetFilesTest, RecordingEventsChainsThemInTheHistoryFile)
{
    const ObjectPackage package = pet(QStringLiteral("oreo"));
    const ObjectID id(QStringLiteral("tarvel/oreo"));

    files.recordEvent(id, PetHistory::Kind::cameToDesk, {{QStringLiteral("picture"), QStringLiteral("source/history/a.png")}});
    const QByteArray first = squeezed(fileBytes(historyPath(package)));
    EXPECT_TRUE(first.contains(R"("picture":"source\/history\/a.png")")) << first.toStdString();
    EXPECT_TRUE(first.contains(R"("date":"2025-03-01T09:30:00Z")"));
    EXPECT_TRUE(first.contains(R"("previous":"")"));
    // Pins the layout at the start of the file: a single key "events", and in the event the keys
    // in sorted order. The id is 8 digits, a dash and 27 more characters (4-4-4-12 with its
    // dashes), 36 in all.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"events":\[\{"date":"[^"]*","detail":\{[^}]*\},"id":"[0-9A-F]{8}-[0-9A-F-]{27}")"))
                    .match(QString::fromUtf8(first))
                    .hasMatch())
        << "one object whose events hold upper-case ids";

    clock.advance(60);
    files.recordEvent(id, PetHistory::Kind::learned, {{QStringLiteral("move"), QStringLiteral("wave")}});
    const PetHistory onDisk = decodeJSON<PetHistory>(fileBytes(historyPath(package)));
    ASSERT_EQ(onDisk.events().size(), 2u);
    // The fingerprint is taken from the event as read back from the file, so it has to come out
    // the same after the date has lost its milliseconds.
    EXPECT_EQ(onDisk.events()[1].previous, PetHistory::fingerprint(onDisk.events()[0]));
    EXPECT_TRUE(onDisk.isIntact());
    const size_t decodes = files.decodeCount();
    // No decode is added, so the history comes from the cache, and it must equal what was just
    // read from disk.
    EXPECT_EQ(files.history(package.root()), onDisk) << "the cache holds what the file holds";
    EXPECT_EQ(files.decodeCount(), decodes);
    drain();
    EXPECT_TRUE(reports.isEmpty());
}

// An id without an installed package is passed over quietly: no file, no report and no problem on
// the shelf. A call that comes after a pet was removed therefore does no harm to others.
TEST_F(PetFilesTest, RecordingForAnUnknownPetDoesNothing)
{
    const ObjectPackage package = pet(QStringLiteral("tuan"));
    files.recordEvent(ObjectID(QStringLiteral("tarvel/nobody")), PetHistory::Kind::reissued, {});
    drain();
    EXPECT_FALSE(QFileInfo::exists(historyPath(package)));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(shelf.problemURL().has_value());
}

TEST_F(PetFilesTest, RecordingOverADamagedHistoryKeepsItAndStartsAgain)
{
    const ObjectPackage package = pet(QStringLiteral("kuri"));
    // Sound JSON, but the event lacks its other fields. Damaged means that it does not decode as a
    // history, not only that the text is broken.
    const QByteArray damaged = R"({"events": [{"id": "x"}]})";
    writeTestFile(historyPath(package), damaged);

    files.recordEvent(ObjectID(QStringLiteral("tarvel/kuri")), PetHistory::Kind::renamed,
                      {{QStringLiteral("name"), QStringLiteral("Kuri")}});
    const QStringList kept = keptCopies(package.root(), QStringLiteral("history.json"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fileBytes(package.root() + u'/' + kept.front()), damaged);
    const PetHistory history = decodeJSON<PetHistory>(fileBytes(historyPath(package)));
    ASSERT_EQ(history.events().size(), 1u);
    // The new history begins its own chain; nothing of the damaged one is carried over into it.
    EXPECT_EQ(history.events()[0].previous, QString());
    drain();
    EXPECT_EQ(reports, QStringList{historyPath(package)}) << "the damaged file is reported once, as a read does";
}

TEST_F(PetFilesTest, AFailedRecordIsReportedAtOnceAndLeavesTheFile)
{
    const ObjectPackage package = pet(QStringLiteral("twig"));
    // A folder where the file should be: it cannot be read.
    QDir().mkpath(historyPath(package));

    files.recordEvent(ObjectID(QStringLiteral("tarvel/twig")), PetHistory::Kind::reissued, {});
    // There is no drain() before this line on purpose: here the report comes during the call,
    // unlike the posted ones from reads.
    EXPECT_EQ(reports, QStringList{historyPath(package)}) << "reported before the call returned";
    EXPECT_EQ(shelf.problemURL(), historyPath(package));
    EXPECT_FALSE(shelf.storageErrorText().isEmpty());
    EXPECT_TRUE(QFileInfo(historyPath(package)).isDir());
    // What cannot be read at all is left where it is. Only a file whose bytes were read but did
    // not decode is put aside.
    EXPECT_TRUE(keptCopies(package.root(), QStringLiteral("history.json")).isEmpty());
}

// The events and pictures the app adds to a pet's history pass the world store's one door as its
// upkeep: a pet the person here may not change (another account's, or one whose owner cannot be
// told yet) takes them as the person's own pet does, and no refusal is said; the action they record
// passed its own door first. Without a door nothing is written into the pet's folder.
TEST_F(PetFilesTest, TheAppsHistoryEventsPassTheDoorAsUpkeep)
{
    const ObjectID theirs(QStringLiteral("tarvel/theirs"));
    // Refuses changes to a single id, so both rounds of the loop run under the same hook and
    // differ only in the pet.
    shelf.hooks().mayRemove = [theirs](const ObjectPackage& package) { return !(package.manifest.id == theirs); };
    for (const bool mine : {true, false}) {
        SCOPED_TRACE(mine ? "the person's own pet" : "a pet the person may not change");
        const ObjectPackage package = pet(mine ? QStringLiteral("mine") : QStringLiteral("theirs"));
        // Clears what making the package or the round before may have left, so the checks below
        // speak only of the two upkeep calls.
        reports.clear();
        shelf.dismissProblem();

        const std::optional<QString> picture = files.keepHistoryPicture(package);
        files.recordEvent(package.manifest.id, PetHistory::Kind::redrawn, {{QStringLiteral("picture"), picture.value_or(QString())}});
        ASSERT_TRUE(picture);
        EXPECT_TRUE(QFileInfo(package.root() + u'/' + *picture).isFile());
        EXPECT_EQ(files.history(package.root()).events().size(), 1u);
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(shelf.storageErrorText(), QString());
    }

    PetFiles::Neighbours doorless = neighbours();
    // This member is the door the writes go through; the other connections stay as they are, so
    // its absence alone must stop them.
    doorless.change = nullptr;
    PetFiles without(std::move(doorless));
    const ObjectPackage package = pet(QStringLiteral("lone"));
    // Taken after the package is complete, with the bytes of each file, so both a new file and a
    // changed one would show.
    const auto before = filesUnder(package.root());
    EXPECT_FALSE(without.keepHistoryPicture(package));
    without.recordEvent(package.manifest.id, PetHistory::Kind::redrawn, {});
    EXPECT_EQ(filesUnder(package.root()), before) << "no door, no write";
}

TEST_F(PetFilesTest, HistoryPicturesAreCopiedUnderNewPngNames)
{
    // The still is named .webp but holds PNG bytes. The kept copy must match it byte for byte
    // under a .png name, so the picture is copied and not converted.
    const ObjectPackage webp = pet(QStringLiteral("pip"), {QStringLiteral("pet")}, QStringLiteral("look/still.webp"));
    const QByteArray still = fileBytes(webp.root() + QStringLiteral("/look/still.webp"));

    const std::optional<QString> first = files.keepHistoryPicture(webp);
    const std::optional<QString> second = files.keepHistoryPicture(webp);
    ASSERT_TRUE(first && second);
    // The same picture kept twice gives two files, so an earlier event goes on pointing at its own
    // copy.
    EXPECT_NE(*first, *second);
    // The UUID is in lower case here, unlike the ids of events and the names of damaged copies,
    // and the returned path is relative to the package.
    const QRegularExpression name(QStringLiteral("^source/history/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png$"));
    for (const QString& path : {*first, *second}) {
        EXPECT_TRUE(name.match(path).hasMatch()) << path.toStdString();
        EXPECT_EQ(fileBytes(webp.root() + u'/' + path), still);
    }

    // Only the manifest in memory changes, not the one on disk. A still path that climbs out of
    // the package and one that names no file both give no picture.
    ObjectPackage unsafe = webp;
    unsafe.manifest.look.still = QStringLiteral("../outside.png");
    EXPECT_FALSE(files.keepHistoryPicture(unsafe).has_value());
    ObjectPackage missing = webp;
    missing.manifest.look.still = QStringLiteral("look/gone.png");
    EXPECT_FALSE(files.keepHistoryPicture(missing).has_value());
}

TEST_F(PetFilesTest, SpeciesComeFromTheFirstTagTheCatalogKnows)
{
    struct Case {
        const char* name;
        std::vector<QString> tags;
        std::optional<QString> species;
    };
    // The order of the tags decides, not that of the catalog: the catalog lists cat first, yet dog
    // before cat gives dog. Tags it does not know, such as "pet", are passed over, and "Cat" does
    // not match "cat".
    const Case cases[] = {
        {"pet then cat", {QStringLiteral("pet"), QStringLiteral("cat")}, QStringLiteral("cat")},
        {"first known wins", {QStringLiteral("dog"), QStringLiteral("cat")}, QStringLiteral("dog")},
        {"no species tag", {QStringLiteral("pet"), QStringLiteral("demo")}, std::nullopt},
        {"case matters", {QStringLiteral("Cat")}, std::nullopt},
        {"no tags", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("a/b")), {}, QStringLiteral("stand"), 1, 0);
        manifest.tags = c.tags;
        EXPECT_EQ(files.speciesTag(manifest), c.species);
    }
    PetFiles::Neighbours none = neighbours();
    none.catalog = SpeciesCatalog();
    ObjectManifest tagged = ObjectManifest::pet(ObjectID(QStringLiteral("a/b")), {}, QStringLiteral("stand"), 1, 0);
    tagged.tags = {QStringLiteral("cat")};
    EXPECT_EQ(PetFiles(none).speciesTag(tagged), std::nullopt) << "an empty catalog knows no species";
}

TEST_F(PetFilesTest, JoinedIsTheFirstArrivalElseTheFolderBirth)
{
    // One second of room on each side, because a file system may keep birth times more coarsely
    // than the clock read here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ObjectPackage package = pet(QStringLiteral("mochi"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    PetHistory arrivals;
    arrivals.append(PetHistory::Kind::photosAdded, {}, utcAt(2024, 1, 1));
    arrivals.append(PetHistory::Kind::cameToDesk, {}, utcAt(2024, 12, 1));
    arrivals.append(PetHistory::Kind::cameToDesk, {}, utcAt(2024, 6, 1)); // earlier date, later in order
    // The first arrival in the order of the history wins, not the earliest date: December is
    // expected although June follows it. The photos added before are no arrival and do not count.
    EXPECT_EQ(joinedDate(package, arrivals), utcAt(2024, 12, 1));

    PetHistory none;
    // A learned move is no arrival either, so this history leaves only the birth time of the
    // folder.
    none.append(PetHistory::Kind::learned, {}, utcAt(2024, 1, 1));
    const std::optional<QDateTime> joined = joinedDate(package, none);
    // Whether a birth time exists depends on the file system. Both outcomes are accepted, but
    // without one there must be no date at all rather than a substitute.
    if (QFileInfo(package.root()).birthTime().isValid()) {
        ASSERT_TRUE(joined.has_value());
        EXPECT_GE(*joined, before);
        EXPECT_LE(*joined, after);
    } else {
        EXPECT_FALSE(joined.has_value()) << "this file system keeps no birth time";
    }
    // Neither an arrival nor a folder, so there is nothing to take a date from.
    EXPECT_FALSE(joinedDate(ObjectPackage(folder.file(QStringLiteral("gone")), package.manifest), none).has_value());
}

TEST(FileStampTest, OneStatGivesNanosecondTimeAndSize)
{
    TempFolder folder;
    // A missing file gives the default stamp, so it compares as a state of its own and differs
    // from that of any file with a time.
    EXPECT_EQ(fileStamp(folder.file(QStringLiteral("missing"))), FileStamp{});
    const QString path = folder.write(QStringLiteral("card.json"), "{}\n");
    const FileStamp stamp = fileStamp(path);
    EXPECT_EQ(stamp.size, 3);
    ASSERT_TRUE(stamp.modified.has_value());
    EXPECT_EQ(stamp.modifiedDate(), QFileInfo(path).lastModified().toUTC());

    // The same second, one nanosecond later: a different state.
    const timespec later{*stamp.modified / 1'000'000'000, *stamp.modified % 1'000'000'000 == 999'999'999
                                                              ? 0
                                                              : *stamp.modified % 1'000'000'000 + 1};
    // The new time is one nanosecond on. At 999,999,999 the count goes to 0 instead, which keeps
    // the second the same and the nanosecond field valid, and still differs from before.
    const timespec times[2] = {later, later};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const FileStamp touched = fileStamp(path);
    // The size is unchanged and the second is the same, so only the nanoseconds tell the two
    // apart. A stamp kept in seconds or milliseconds could miss this change.
    EXPECT_NE(touched, stamp);
    EXPECT_EQ(touched.size, stamp.size);
}

} // namespace
