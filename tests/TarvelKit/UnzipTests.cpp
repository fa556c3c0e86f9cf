/*
 * Runs the unzip code on archives built in memory, from well-formed ones to ones with patched
 * bytes, false sizes, links or odd names. A helper writes the bytes to a temporary folder,
 * extracts them into its out folder and returns the package error, if there was one; the tests
 * then look at the error kind and at what is on disk. Many tests check that a refusal comes before
 * the first write, so an empty or unchanged out folder matters as much as the error. Patched
 * offsets follow the ZIP layout, in which the end record points to the central directory and each
 * central record points to a local header.
 */
#include "Files.h"
#include "ObjectPackage.h"
#include "TempFolder.h"
#include "Unzip.h"
#include "ZipFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <atomic>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace TarvelKit;
using ZipFixture::Entry;
using Kind = PackageError::Kind;

namespace {

// Extracts `archive` into tmp/out; the PackageError it throws, or none.
std::optional<PackageError> extractBytes(const TempFolder& tmp, const QByteArray& archive,
                                         const Unzip::Limits& limits = Unzip::Limits::shared)
{
    // The archive lies beside the out folder, not in it, so it does not appear in listings of out.
    // A test may call this repeatedly with one folder: the archive is written anew while out keeps
    // what is there.
    const QString path = tmp.write("archive.zip", archive);
    try {
        // Only PackageError is turned into a return value. A FileError passes through to the
        // caller, which the tests with links in the target rely on.
        Unzip::extract(path, tmp.file("out"), limits);
    } catch (const PackageError& e) {
        return e;
    }
    return std::nullopt;
}

// Lists everything below the folder as sorted relative paths, because the iterator promises no
// order. Hidden and System entries are included so that dot files and broken links show up too; a
// folder counts as an entry of its own. Links to folders are listed but not entered.
QStringList tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Writes the value in little-endian order, as ZIP stores its numbers: 1000 (0x3E8) becomes E8 03
// 00 00. The four bytes from the given position must already exist, since the array is not grown.
void patch32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Searches from the back because the end record is the last structure in an archive. The result is
// -1 if the signature is absent, so these helpers are for well-formed archives.
qsizetype endOf(const QByteArray& archive) { return archive.lastIndexOf(QByteArray("PK\x05\x06")); }
// The offset of the central directory is stored 16 bytes into the end record.
qsizetype directoryOf(const QByteArray& archive) { return qsizetype(ZipFixture::get32(archive, endOf(archive) + 16)); }

} // namespace

// The first number limits the entries, the second the extracted bytes: 200 MiB, 40 MiB and 600 MiB
// in this order.
TEST(Unzip, LimitPresets)
{
    EXPECT_EQ(Unzip::Limits::shared, (Unzip::Limits{2000, 209715200}));
    EXPECT_EQ(Unzip::Limits::visitor, (Unzip::Limits{500, 41943040}));
    EXPECT_EQ(Unzip::Limits::pet, (Unzip::Limits{5000, 629145600}));
}

TEST(Unzip, EmptyArchiveOfOnlyAnEndRecordExtractsNothing)
{
    TempFolder tmp;
    const QByteArray archive = ZipFixture::endRecord(0, 0, 0);
    // An end record without a comment is 22 bytes long, which makes this the smallest valid
    // archive.
    ASSERT_EQ(archive.size(), 22);
    EXPECT_EQ(extractBytes(tmp, archive), std::nullopt);
    // The target folder is created even if there is nothing to put in it.
    EXPECT_TRUE(QFileInfo(tmp.file("out")).isDir());
    EXPECT_TRUE(tree(tmp.file("out")).isEmpty());
}

TEST(Unzip, EndRecordIsFoundBehindTheLongestCommentAndNoFurther)
{
    TempFolder tmp;
    // The comment length is a 16-bit field, so 65535 is its maximum and the end record starts at
    // most 65535 + 22 = 65557 bytes before the end of the file.
    const QByteArray archive = ZipFixture::build({Entry::file("a", "hello")}, QByteArray(65535, 'c'));
    EXPECT_EQ(extractBytes(tmp, archive), std::nullopt);
    EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray("hello"));

    TempFolder tmp2;
    // One more byte moves the end record to 65558 bytes before the end, just out of the range that
    // is searched.
    const auto e = extractBytes(tmp2, archive + 'x');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::unsafeArchive);
}

TEST(Unzip, StructuralFaultsAreUnsafe)
{
    // Each block below copies this archive and damages one field, so the fault under test is the
    // only one in it.
    const QByteArray good = ZipFixture::build({Entry::file("a", QByteArray(1000, 'a'))});
    const qsizetype directory = directoryOf(good);
    struct Case {
        const char* what;
        QByteArray archive;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than an end record", QByteArray(21, '\0')});
    cases.push_back({"no end record", QByteArray(good).replace("PK\x05\x06", "PK\x05\x07")});
    // A count of 0xFFFF, or an offset or size of 0xFFFFFFFF, is the ZIP marker for a value held in
    // ZIP64 records. Such an archive is refused, and the marker is not taken as a real number.
    cases.push_back({"ZIP64 entry count", ZipFixture::endRecord(0xFFFF, 0, 0)});
    cases.push_back({"ZIP64 directory offset", ZipFixture::endRecord(1, 0, 0xFFFFFFFF)});
    // The archive is just the 22-byte end record, so a directory at offset 1000 lies outside it.
    cases.push_back({"directory beyond the end", ZipFixture::endRecord(1, 46, 1000)});
    {
        QByteArray b = good;
        patch32(b, endOf(b) + 16, 1); // the directory offset points into the local header
        cases.push_back({"bad central signature", b});
    }
    {
        QByteArray b = good;
        b[0] = 'X';
        cases.push_back({"bad local signature", b});
    }
    {
        QByteArray b = good;
        // Offsets within a central record: 20 is the compressed size, 28 the name length and 42
        // the position of the local header.
        patch32(b, directory + 20, 0xFFFFFFFF);
        cases.push_back({"ZIP64 compressed size", b});
    }
    {
        QByteArray b = good;
        patch32(b, directory + 42, 0xFFFFFFFF);
        cases.push_back({"ZIP64 header offset", b});
    }
    {
        QByteArray b = good;
        b[directory + 28] = char(0xFF); // name length runs past the end
        b[directory + 29] = char(0xFF);
        cases.push_back({"name beyond the end", b});
    }
    {
        QByteArray b = good;
        patch32(b, directory + 20, 100000); // data runs past the end
        cases.push_back({"data beyond the end", b});
    }
    {
        QByteArray b = good;
        // This position lies inside the archive and holds a valid record, but of the wrong type,
        // so a range check alone would let it pass.
        patch32(b, directory + 42, quint32(directory)); // local header at the central record
        cases.push_back({"local header elsewhere", b});
    }
    for (const Case& c : cases) {
        TempFolder tmp;
        const auto e = extractBytes(tmp, c.archive);
        // The check must come before the error is used, as an empty optional has no kind to read.
        // It also ends the test at the first case that is not refused.
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->kind(), Kind::unsafeArchive) << c.what;
    }
}

TEST(Unzip, DamagedEntriesAreUnsafe)
{
    const QByteArray content = QByteArray("the quick brown fox ").repeated(5000);
    const QByteArray deflated = ZipFixture::rawDeflate(content);
    struct Case {
        const char* what;
        Entry entry;
    };
    std::vector<Case> cases;
    // Both methods are tried because a stored entry is copied and a deflated one is decompressed,
    // yet a false checksum or size has to be noticed either way.
    for (quint16 method : {0, 8}) {
        Entry flipped = Entry::file("a", content, method);
        flipped.crc = ZipFixture::crcOf(content) ^ 0x00010000u;
        cases.push_back({method ? "deflated, flipped CRC" : "stored, flipped CRC", flipped});
        Entry longer = Entry::file("a", content, method);
        // The content is 20 × 5000 = 100000 bytes, so the declared sizes are 100001 here and 99999
        // below. One byte off in either direction is enough for a refusal.
        longer.size = quint32(content.size() + 1);
        cases.push_back({method ? "deflated, size too large" : "stored, size too large", longer});
        Entry shorter = Entry::file("a", content, method);
        shorter.size = quint32(content.size() - 1);
        cases.push_back({method ? "deflated, size too small" : "stored, size too small", shorter});
    }
    {
        QByteArray stored = content;
        // The length stays the same, so only the checksum can reveal this change.
        stored[100] = char(stored[100] ^ 0x20); // one flipped bit in the data
        Entry e = Entry::file("a", content);
        e.data = stored;
        cases.push_back({"stored, flipped data bit", e});
    }
    {
        Entry e = Entry::file("a", content, 8);
        e.data = deflated.left(deflated.size() / 2);
        cases.push_back({"deflate stream cut in half", e});
    }
    {
        Entry e = Entry::file("a", content, 8);
        e.data = QByteArray("\xff\xff\xff\xff\xff\xff", 6);
        cases.push_back({"not deflate data", e});
    }
    {
        // Even an empty file needs a final block in its deflate stream. No data at all is
        // therefore a stream cut short and not an empty file.
        Entry e = Entry::file("a", {}, 8);
        e.data = QByteArray();
        cases.push_back({"deflated with no data", e});
    }
    for (const Case& c : cases) {
        TempFolder tmp;
        const auto e = extractBytes(tmp, ZipFixture::build({c.entry}));
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->kind(), Kind::unsafeArchive) << c.what;
    }
}

TEST(Unzip, StoredAndDeflatedEntriesExtractWhole)
{
    TempFolder tmp;
    // This makes 16 × 40000 = 640000 bytes, so that the joins between slices are tested as well as
    // the content.
    const QByteArray big = QByteArray("0123456789abcdef").repeated(40000); // several slices
    const auto e = extractBytes(tmp, ZipFixture::build({
                                         Entry::file("look/big.bin", big, 8),
                                         Entry::file("look/stored.bin", big, 0),
                                         Entry::file("empty", {}, 0),
                                         Entry::folder("a/"),
                                         Entry::file("a/b/c.png", "png", 8),
                                     }));
    // The message is evaluated only if the assertion fails, so the error is not read when there is
    // none.
    ASSERT_EQ(e, std::nullopt) << e->describe().toStdString();
    EXPECT_EQ(readFile(tmp.file("out/look/big.bin")), big);
    EXPECT_EQ(readFile(tmp.file("out/look/stored.bin")), big);
    EXPECT_EQ(readFile(tmp.file("out/empty")), QByteArray());
    EXPECT_EQ(readFile(tmp.file("out/a/b/c.png")), QByteArray("png"));
    // The folders look and a/b have no entry of their own in the archive; they are made for the
    // files inside them.
    EXPECT_EQ(tree(tmp.file("out")),
              (QStringList{"a", "a/b", "a/b/c.png", "empty", "look", "look/big.bin", "look/stored.bin"}));
}

TEST(Unzip, LaterEntryOfTheSameNameWins)
{
    TempFolder tmp;
    // The second content is shorter, so a leftover tail of the first would show up in the
    // comparison.
    EXPECT_EQ(extractBytes(tmp, ZipFixture::build({Entry::file("a", "first, longer"), Entry::file("a", "2nd")})),
              std::nullopt);
    EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray("2nd"));
}

TEST(Unzip, LinksAreRefusedUnlessSkippedFirst)
{
    TempFolder tmp;
    // Names under __MACOSX/ and names whose last part starts with ._ are skipped at any depth used
    // here. The skip comes before the link check, otherwise these links would make the whole
    // archive fail.
    const auto skipped = extractBytes(tmp, ZipFixture::build({
                                               Entry::link("__MACOSX/x", "/etc/passwd"),
                                               Entry::link("a/._b", "/etc/passwd"),
                                               Entry::link("._c", "/etc/passwd"),
                                               Entry::file("__MACOSX/a/._d", "resource fork"),
                                           }));
    EXPECT_EQ(skipped, std::nullopt);
    EXPECT_TRUE(tree(tmp.file("out")).isEmpty());

    TempFolder tmp2;
    // The name of this link is not one that is skipped, so the archive is refused and the link is
    // not created.
    const auto e = extractBytes(tmp2, ZipFixture::build({Entry::link("a/b", "/etc/passwd")}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::unsafeArchive);
    EXPECT_FALSE(QFileInfo::exists(tmp2.file("out/a/b")));
}

TEST(Unzip, UnsafeNamesAreRefusedBeforeAnythingIsWritten)
{
    // The name with a NUL needs its length of 3, or it would end at the NUL and become a plain a.
    // The literal after \x01 is split because b is a hex digit and would be read as part of the
    // escape.
    const std::vector<QByteArray> names{
        "/etc/x", "a/../b", "./a", "a//b", "a\\b", "", "/", "..", "../escape", "a/b/../../../escape",
        // control characters and NUL, which would cut a name short in system calls
        QByteArray("a\0b", 3), "a\x01" "b", "tab\there", "line\nbreak", "del\x7f", "c1\xc2\x85",
    };
    for (const QByteArray& name : names) {
        TempFolder tmp;
        const auto e = extractBytes(tmp, ZipFixture::build({Entry::file(name, "x")}));
        ASSERT_TRUE(e) << name.toStdString();
        EXPECT_EQ(e->kind(), Kind::unsafeArchive) << name.toStdString();
        EXPECT_TRUE(tree(tmp.file("out")).isEmpty()) << name.toStdString();
        // The listing of the whole temporary folder shows that a name with .. left nothing beside
        // out.
        EXPECT_EQ(tree(tmp.path()), (QStringList{"archive.zip", "out"})) << name.toStdString();
    }
}

TEST(Unzip, NamesThatLookOddButAreSafeExtract)
{
    // Only the exact parts . and .. are refused for their dots, so a part of three dots is an
    // ordinary name, as is one with a leading dot.
    TempFolder tmp;
    // Invalid UTF-8 is read with replacement characters, as any name is.
    const auto e = extractBytes(tmp, ZipFixture::build({Entry::file("~/x", "1"), Entry::file("a:b", "2"),
                                                        Entry::file("look/.hidden", "3"),
                                                        Entry::file("a/.../b", "4"), Entry::file("bad\xff", "5")}));
    ASSERT_EQ(e, std::nullopt);
    EXPECT_EQ(readFile(tmp.file("out/~/x")), QByteArray("1"));
    EXPECT_EQ(readFile(tmp.file("out/a/.../b")), QByteArray("4"));
    // The byte 0xFF cannot occur in UTF-8, so the file on disk carries U+FFFD in its place.
    EXPECT_EQ(readFile(tmp.file(QStringLiteral("out/bad\uFFFD"))), QByteArray("5"));
}

TEST(Unzip, EntryCountLimitCountsEveryEntryBeforeWriting)
{
    // 400 folders and 100 files make exactly the 500 entries that the visitor limits allow. None
    // lies inside another, so the listing has 500 lines too.
    std::vector<Entry> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back(Entry::folder(QByteArray("d") + QByteArray::number(i) + '/'));
    for (int i = 0; i < 100; ++i)
        entries.push_back(Entry::file(QByteArray("f") + QByteArray::number(i), "x"));
    {
        TempFolder tmp;
        EXPECT_EQ(extractBytes(tmp, ZipFixture::build(entries), Unzip::Limits::visitor), std::nullopt);
        EXPECT_EQ(tree(tmp.file("out")).size(), 500);
    }
    entries.push_back(Entry::link("__MACOSX/skipped", "x")); // skipped entries count too
    TempFolder tmp;
    // The 501st entry would not be written anyway, but it still counts. The refusal leaves an
    // empty target folder, without the 500 entries that would have fitted.
    const auto e = extractBytes(tmp, ZipFixture::build(entries), Unzip::Limits::visitor);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::tooLarge);
    EXPECT_TRUE(QFileInfo(tmp.file("out")).isDir());
    EXPECT_TRUE(tree(tmp.file("out")).isEmpty());
}

TEST(Unzip, ByteLimitIsTheSumOverAllFiles)
{
    // The files have 60 and 40 bytes, which is exactly 100 and passes; with 41 the sum is 101 and
    // fails. Neither file is too large by itself, so the sum must be what counts.
    const Unzip::Limits limits{10, 100};
    for (quint16 method : {0, 8}) {
        {
            TempFolder tmp;
            const auto e = extractBytes(
                tmp, ZipFixture::build({Entry::file("a", QByteArray(60, 'a'), method), Entry::file("b", QByteArray(40, 'b'), method)}),
                limits);
            EXPECT_EQ(e, std::nullopt) << "exactly the limit, method " << method;
        }
        // One byte over, as the central directory says: refused before anything is written.
        TempFolder tmp;
        const auto e = extractBytes(
            tmp, ZipFixture::build({Entry::file("a", QByteArray(60, 'a'), method), Entry::file("b", QByteArray(41, 'b'), method)}),
            limits);
        ASSERT_TRUE(e) << "one byte over, method " << method;
        EXPECT_EQ(e->kind(), Kind::tooLarge);
        EXPECT_TRUE(tree(tmp.file("out")).isEmpty());
    }
    {
        // A deflated entry that declares 40 bytes and yields 41: the running count stops it.
        Entry liar = Entry::file("b", QByteArray(41, 'b'), 8);
        // The declared sizes add up to 60 + 40 = 100 and pass the check made before writing. While
        // extracting, the count reaches 101, and the error is tooLarge and not the one for a wrong
        // size.
        liar.size = 40;
        TempFolder tmp;
        const auto e = extractBytes(tmp, ZipFixture::build({Entry::file("a", QByteArray(60, 'a'), 8), liar}), limits);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), Kind::tooLarge);
        EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray(60, 'a')); // earlier files stay
        EXPECT_EQ(QFileInfo(tmp.file("out/b")).size(), 0);         // nothing of the crossing chunk
    }
}

TEST(Unzip, DeclaredSizesOverTheLimitAreRefusedBeforeWriting)
{
    const Unzip::Limits limits{10, 1000};
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    // The limit is 1000 bytes: the first case declares 5 + 1001, the second 400 + 400 + 400 =
    // 1200, where no single entry is over it.
    Entry one = Entry::file("big", QByteArray(1001, 'x'), 8);
    Entry many = Entry::file("c", QByteArray(400, 'c'), 8);
    const std::vector<Case> cases{
        {"one entry over the limit", {Entry::file("a", "small"), one}},
        {"the sum over the limit", {Entry::file("a", QByteArray(400, 'a')), Entry::file("b", QByteArray(400, 'b'), 8), many}},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        // The archives have an entry with this name that would fit by itself. The old content
        // survives only if the sizes of all entries are added up before the first file is opened.
        tmp.write("out/a", "kept");
        const auto e = extractBytes(tmp, ZipFixture::build(c.entries), limits);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->kind(), Kind::tooLarge) << c.what;
        EXPECT_EQ(tree(tmp.file("out")), QStringList{"a"}) << c.what;
        EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray("kept")) << c.what;
    }
}

TEST(Unzip, DeflateBombIsRefusedByItsDeclaredSizeOrStopsAtTheChunkThatCrossesTheLimit)
{
    const qint64 limit = 1024 * 1024;
    const QByteArray zeros(64 * 1024 * 1024, '\0');
    // The entry is made empty and then given data, checksum and size by hand, so that the size can
    // be changed later without touching the stream.
    Entry bomb = Entry::file("bomb", {}, 8);
    bomb.data = ZipFixture::rawDeflate(zeros, 9); // about 64 KB for 64 MiB
    bomb.crc = ZipFixture::crcOf(zeros);
    bomb.size = quint32(zeros.size());
    {
        TempFolder tmp;
        const auto e = extractBytes(tmp, ZipFixture::build({bomb}), Unzip::Limits{10, limit});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind(), Kind::tooLarge);
        EXPECT_TRUE(tree(tmp.file("out")).isEmpty());
    }
    // The same bomb declaring no more than the limit.
    bomb.size = quint32(limit);
    TempFolder tmp;
    const auto e = extractBytes(tmp, ZipFixture::build({bomb}), Unzip::Limits{10, limit});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::tooLarge);
    const qint64 written = QFileInfo(tmp.file("out/bomb")).size();
    EXPECT_LE(written, limit);
    // The chunk that crosses the limit is dropped whole, so the file may end below the limit, but
    // by less than 64 KiB.
    EXPECT_GT(written, limit - 65536);
}

TEST(Unzip, OverlappingEntryBombIsRefusedBeforeWriting)
{
    // Thirty central records all pointing at one small deflated stream of 8 MiB of zeros: each
    // would write 8 MiB, 240 MiB in all, from an archive of a few KiB.
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    Entry kernel = Entry::file("f00", {}, 8);
    kernel.data = ZipFixture::rawDeflate(zeros, 9);
    kernel.crc = ZipFixture::crcOf(zeros);
    kernel.size = quint32(zeros.size());
    const QByteArray single = ZipFixture::build({kernel});
    const qsizetype directory = directoryOf(single);
    // The central directory lies directly before the end record, so the bytes between the two are
    // the single central record.
    const QByteArray record = single.mid(directory, endOf(single) - directory);

    // With true sizes the sum of 240 MiB is over the shared limit of 200 MiB. With false ones it
    // is 30 × 1000 = 30000 bytes and passes, so the entries must be refused for sharing the same
    // data.
    for (const bool honest : {true, false}) {
        QByteArray records;
        for (int i = 0; i < 30; ++i) {
            QByteArray r = record;
            // The name follows the 46 fixed bytes of a central record. Padding to two digits (7
            // becomes f07) keeps it at three bytes, so the name length stays right.
            r.replace(46, 3, QByteArray("f") + QByteArray::number(i).rightJustified(2, '0'));
            if (!honest)
                patch32(r, 24, 1000); // sizes that pass the limit: the shared bytes still give it away
            records += r;
        }
        // The directory still starts at the same offset because the local part is unchanged; only
        // its size and the number of entries differ.
        const QByteArray archive = single.left(directory) + records
                                   + ZipFixture::endRecord(30, quint32(records.size()), quint32(directory));
        TempFolder tmp;
        const auto e = extractBytes(tmp, archive);
        ASSERT_TRUE(e) << honest;
        EXPECT_EQ(e->kind(), honest ? Kind::tooLarge : Kind::unsafeArchive);
        EXPECT_TRUE(tree(tmp.file("out")).isEmpty()) << honest;
    }
}

TEST(Unzip, EncryptedEntriesAreRefusedBeforeWriting)
{
    // Traditional encryption (bit 0) and strong encryption (bit 6).
    for (const quint16 flag : {0x0001, 0x0040}) {
        for (const quint16 method : {0, 8}) {
            const QByteArray built = ZipFixture::build({Entry::file("a", "plain"), Entry::file("b", "secret", method)});
            QByteArray archive = built;
            const auto records = ZipFixture::records(built);
            // The second record follows the 46 fixed bytes and the name of the first. This holds
            // only while the built records have neither extra fields nor comments.
            qsizetype second = directoryOf(archive) + 46 + records[0].name.size();
            const quint32 flags = records[1].flags | flag;
            // The flags are a 16-bit little-endian field at offset 8. The new bit is added to
            // those already set, and just the central record is changed, not the local header.
            archive[second + 8] = char(flags & 0xFF);
            archive[second + 9] = char(flags >> 8);
            TempFolder tmp;
            const auto e = extractBytes(tmp, archive);
            ASSERT_TRUE(e) << flag << " " << method;
            EXPECT_EQ(e->kind(), Kind::unsafeArchive);
            // The first entry is plain and could be extracted, so its absence shows that the flags
            // of all entries are checked first.
            EXPECT_TRUE(tree(tmp.file("out")).isEmpty());
        }
    }
}

TEST(Unzip, UnknownCompressionNamesMethodAndEntry)
{
    TempFolder tmp;
    const auto e = extractBytes(tmp, ZipFixture::build({Entry::file("look/a.png", "BZh9", 12)}));
    ASSERT_TRUE(e);
    // The archive is well formed and only uses a method that is not supported, so the kind differs
    // from the one for damaged archives.
    EXPECT_EQ(e->kind(), Kind::archiveFailed);
    EXPECT_EQ(e->detail(), QStringLiteral("compression 12 in look/a.png"));
}

TEST(Unzip, LaterEntryWithAnUnknownMethodLeavesEarlierFilesAlone)
{
    TempFolder tmp;
    tmp.write("out/a", "good");
    const auto e = extractBytes(tmp, ZipFixture::build({Entry::file("b", "new"), Entry::file("a", "BZh9", 12)}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::archiveFailed);
    EXPECT_EQ(e->detail(), QStringLiteral("compression 12 in a"));
    EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray("good"));
    // The entry b comes first and is stored, yet it is not written: the methods of all entries are
    // checked before extraction starts.
    EXPECT_EQ(tree(tmp.file("out")), QStringList{"a"});
}

TEST(Unzip, ArchiveThatShrinksWhileItIsReadIsAnError)
{
    // A download or a sync may still be writing the archive. Reading past its new end must be an
    // error, never a crash of the whole process.
    std::vector<Entry> entries;
    // The fixed seed gives the same bytes in each run. Noise hardly compresses, so the archive
    // stays near 64 × 256 KiB = 16 MiB and most of it is still unread when it is cut.
    std::mt19937 random(7);
    for (int i = 0; i < 64; ++i) {
        QByteArray noise(256 * 1024, '\0');
        for (char& c : noise)
            c = char(random() & 0xFF);
        entries.push_back(Entry::file(QByteArray("f") + QByteArray::number(i).rightJustified(3, '0'), noise, i % 2 ? 8 : 0));
    }
    TempFolder tmp;
    const QString archive = tmp.write("archive.zip", ZipFixture::build(entries));
    const QString first = tmp.file("out/f000");

    std::atomic<bool> done = false;
    std::atomic<bool> truncated = false;
    std::thread cutter([&] {
        const QByteArray path = QFile::encodeName(first);
        while (!done) {
            struct stat st {};
            // Waiting for the first bytes of the first file makes sure that the archive was opened
            // and checked before it shrinks. Cutting it earlier would only test an archive that
            // was broken from the start.
            if (::stat(path.constData(), &st) == 0 && st.st_size > 0) {
                // The file is cut in place and not replaced by a new one, so a reader that already
                // has it open sees the shorter file.
                truncated = ::truncate(QFile::encodeName(archive).constData(), 1024 * 1024) == 0;
                return;
            }
            std::this_thread::yield();
        }
    });
    std::optional<PackageError> e;
    try {
        Unzip::extract(archive, tmp.file("out"), Unzip::Limits::shared);
    } catch (const PackageError& error) {
        e = error;
    }
    // This must come before the join: if the first file never appears, the thread would otherwise
    // loop forever.
    done = true;
    cutter.join();
    // Without a successful cut the checks below would prove nothing, so the test fails here in
    // that case.
    ASSERT_TRUE(truncated);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::unsafeArchive);
    // The last file lies far beyond the 1 MiB that is left, so it may be absent or short but not
    // complete.
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/f063")) && QFileInfo(tmp.file("out/f063")).size() == 256 * 1024);
}

TEST(Unzip, NeverWritesThroughLinksInTheTarget)
{
    TempFolder tmp;
    const QString outside = tmp.write("outside/secret", "keep");
    QDir().mkpath(tmp.file("out"));
    // Three ways out of the target are set up: a symbolic link to a file, one to a folder, and a
    // hard link. The hard link looks like a regular file, so looking for symbolic links alone
    // would miss it.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tmp.file("out/a")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.file("outside")).constData(),
                        QFile::encodeName(tmp.file("out/d")).constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(tmp.file("out/h")).constData()), 0);

    const auto file = extractBytes(tmp, ZipFixture::build({Entry::file("a", "overwritten")}));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind(), Kind::archiveFailed);
    EXPECT_EQ(file->detail(), QStringLiteral("a"));

    const auto hardLink = extractBytes(tmp, ZipFixture::build({Entry::file("h", "overwritten")}));
    ASSERT_TRUE(hardLink);
    EXPECT_EQ(hardLink->kind(), Kind::archiveFailed);

    // A link in place of a parent folder gives a FileError, where a link in place of the file
    // itself gives a PackageError.
    EXPECT_THROW(extractBytes(tmp, ZipFixture::build({Entry::file("d/new", "planted")})), FileError);
    EXPECT_THROW(extractBytes(tmp, ZipFixture::build({Entry::folder("d/sub/")})), FileError);

    // These checks come after all four attempts, so one that wrote through a link would show here
    // even if it also reported an error.
    EXPECT_EQ(readFile(outside), QByteArray("keep"));
    EXPECT_EQ(tree(tmp.file("outside")), QStringList{"secret"});
}

TEST(Unzip, ExistingFileIsReplacedWhole)
{
    TempFolder tmp;
    tmp.write("out/a", "a much longer old content");
    EXPECT_EQ(extractBytes(tmp, ZipFixture::build({Entry::file("a", "new")})), std::nullopt);
    EXPECT_EQ(readFile(tmp.file("out/a")), QByteArray("new"));
}

TEST(Unzip, MissingArchiveIsAFileError)
{
    TempFolder tmp;
    // The helper would write an archive first, so extract is called directly with a path that does
    // not exist.
    EXPECT_THROW(Unzip::extract(tmp.file("nope.zip"), tmp.file("out"), Unzip::Limits::shared), FileError);
}
