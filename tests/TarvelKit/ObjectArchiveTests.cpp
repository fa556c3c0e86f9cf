/*
 * Turns package folders into single archive files and back, and checks what travels, what is
 * refused and what a failure leaves behind. Each test builds its files in a temporary folder of
 * its own, packs or unpacks, then looks at the archive's entry names or the folders that result.
 * Packing leaves out source unless something calls for it, and validates what remains before it
 * replaces the target. Several tests therefore put an old archive at the target first and expect a
 * failed pack to leave it unchanged, with no work file beside it.
 */
#include "Files.h"
#include "NamedPipe.h"
#include "ObjectArchive.h"
#include "ObjectPackage.h"
#include "PackageFixture.h"
#include "TempFolder.h"
#include "ZipFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace TarvelKit;
using PackageFixture::packageError;
using Kind = PackageError::Kind;
using PackageFixture::writeFile;

namespace {

// The names keep the order of the records, so comparing whole lists also catches an entry that is
// doubled or out of order.
QStringList entryNames(const QString& archive)
{
    QStringList names;
    for (const auto& r : ZipFixture::records(readFile(archive)))
        names << QString::fromUtf8(r.name);
    return names;
}

QStringList hiddenWorkFiles(const QString& folder)
{
    // Without QDir::Hidden a name that begins with a dot is not listed, and the checks for
    // leftover work files would pass whatever stayed behind.
    return QDir(folder).entryList({QStringLiteral(".tarvel-export-*")}, QDir::Files | QDir::Hidden);
}

// A pet package with private photos and its cloud record under "source".
ObjectPackage petWithSource(const TempFolder& tmp)
{
    ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    writeFile(tmp.file("pkg/source/photo-1.jpg"), "private photo");
    writeFile(tmp.file("pkg/source/cloud.json"), "{\"token\": \"private\"}");
    return package;
}

} // namespace

TEST(ObjectArchive, PackUnpackLoadRoundTrip)
{
    TempFolder tmp;
    const ObjectPackage package = petWithSource(tmp);
    // Written after the package object was made, yet expected in the archive: packing has to go by
    // the folder as it is when it runs.
    writeFile(tmp.file("pkg/.note"), "hidden files travel too");

    ObjectArchive::pack(package, tmp.file("cat.tarvel"), false);
    EXPECT_EQ(entryNames(tmp.file("cat.tarvel")),
              (QStringList{".note", "look/poses/stand.png", "look/still.png", "manifest.json"}));
    QProcess unzip;
    // A second, independent reader tests the archive: -t checks the entries against their stored
    // checksums. The unzip program has to be installed, or the ASSERT below ends the test.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), tmp.file("cat.tarvel")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    const QString root = ObjectArchive::unpack(tmp.file("cat.tarvel"), tmp.file("unpacked"));
    EXPECT_EQ(root, tmp.file("unpacked"));
    const ObjectPackage loaded = ObjectPackage::load(root);
    EXPECT_EQ(loaded.manifest, package.manifest);
    EXPECT_EQ(loaded.files(), (std::set<QString>{".note", "look/poses/stand.png", "look/still.png", "manifest.json"}));
    EXPECT_EQ(readFile(root + "/look/still.png"), readFile(tmp.file("pkg/look/still.png")));
    EXPECT_TRUE(loaded.validate().empty());
    // The package on disk keeps its source folder, and no work file stays beside the archive.
    EXPECT_TRUE(QFileInfo::exists(tmp.file("pkg/source/photo-1.jpg")));
    EXPECT_TRUE(hiddenWorkFiles(tmp.path()).isEmpty());
}

TEST(ObjectArchive, SourceStaysOnlyWhenAsked)
{
    struct Case {
        const char* what;
        bool includeSource;
        bool localTool;
        std::optional<QString> uiEntry;
        bool kept;
    };
    // Three things keep source: the caller asks for it, the package is tagged local-tool, or its
    // web page lies under source and would be lost without it. A web page elsewhere does not
    // count.
    const std::vector<Case> cases{
        {"plain pet", false, false, std::nullopt, false},
        {"includeSource", true, false, std::nullopt, true},
        {"local-tool tag", false, true, std::nullopt, true},
        {"web face under source/", false, false, QStringLiteral("source/index.html"), true},
        {"web face elsewhere", false, false, QStringLiteral("web/index.html"), false},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        ObjectPackage package = petWithSource(tmp);
        if (c.localTool)
            package.manifest.tags.push_back(QStringLiteral("local-tool"));
        if (c.uiEntry) {
            writeFile(tmp.file("pkg/" + *c.uiEntry), "<html>");
            package.manifest.ui = WebUI(*c.uiEntry, true);
        }
        // Who made it on this computer: that computer's record alone, which never leaves.
        writeFile(tmp.file("pkg/source/maker.json"), "{\"person\": \"someone\"}");
        package = PackageFixture::resave(tmp.file("pkg"), package.manifest);
        ObjectArchive::pack(package, tmp.file("a.tarvel"), c.includeSource);
        const QStringList names = entryNames(tmp.file("a.tarvel"));
        EXPECT_EQ(names.contains("source/cloud.json"), c.kept) << c.what;
        EXPECT_EQ(names.contains("source/photo-1.jpg"), c.kept) << c.what;
        EXPECT_FALSE(names.contains("source/maker.json")) << c.what;
        EXPECT_TRUE(QFileInfo::exists(tmp.file("pkg/source/maker.json"))) << "the package keeps it";
    }
}

TEST(ObjectArchive, SourceLeftOutWhateverItIs)
{
    // "source" goes whatever it is; packing never deletes anything, so it cannot half fail.
    TempFolder tmp;
    const ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    // A plain file here, not a folder: a rule that matched only paths beginning with source/ would
    // let it into the archive.
    writeFile(tmp.file("pkg/source"), "private");
    ObjectArchive::pack(package, tmp.file("a.tarvel"), false);
    EXPECT_EQ(entryNames(tmp.file("a.tarvel")), (QStringList{"look/poses/stand.png", "look/still.png", "manifest.json"}));
    EXPECT_TRUE(QFileInfo(tmp.file("pkg/source")).isFile());
}

TEST(ObjectArchive, PackValidatesWhatIsPacked)
{
    // The manifest names a picture under source/, which does not travel: the package as packed
    // breaks a rule, so nothing is written.
    TempFolder tmp;
    // The photo does exist in the folder, so a check of that reference against everything on disk
    // would find nothing wrong. Only a check against the files left once source is dropped sees
    // the gap, and the second pack, which keeps source, passes for the same reason.
    ObjectPackage package = petWithSource(tmp);
    package.manifest.look.still = QStringLiteral("source/photo-1.jpg");
    package = PackageFixture::resave(tmp.file("pkg"), package.manifest);
    writeFileAtomically(tmp.file("old.tarvel"), "old archive");

    const PackageError e = packageError([&] { ObjectArchive::pack(package, tmp.file("old.tarvel"), false); });
    EXPECT_EQ(e.kind(), Kind::invalid);
    ASSERT_EQ(e.issues().size(), 1u);
    EXPECT_EQ(e.issues()[0].path, QStringLiteral("look.still"));
    EXPECT_EQ(readFile(tmp.file("old.tarvel")), QByteArray("old archive"));
    EXPECT_TRUE(hiddenWorkFiles(tmp.path()).isEmpty());

    // With the source kept, the same package packs.
    ObjectArchive::pack(package, tmp.file("old.tarvel"), true);
    EXPECT_TRUE(entryNames(tmp.file("old.tarvel")).contains("source/photo-1.jpg"));
}

TEST(ObjectArchive, PackRefusesAManifestThatIsALink)
{
    // The package loads through the link, but links are not packed: the archive would hold no
    // manifest.
    TempFolder tmp;
    PackageFixture::pet(tmp.file("pkg"));
    ASSERT_EQ(::rename(QFile::encodeName(tmp.file("pkg/manifest.json")).constData(),
                       QFile::encodeName(tmp.file("pkg/real.json")).constData()),
              0);
    // The link's target is relative and resolves inside pkg, so the load below still finds a
    // manifest.
    ASSERT_EQ(::symlink("real.json", QFile::encodeName(tmp.file("pkg/manifest.json")).constData()), 0);
    const ObjectPackage package = ObjectPackage::load(tmp.file("pkg"));
    writeFileAtomically(tmp.file("old.tarvel"), "old archive");

    EXPECT_EQ(packageError([&] { ObjectArchive::pack(package, tmp.file("old.tarvel"), false); }).kind(),
              Kind::missingManifest);
    EXPECT_EQ(readFile(tmp.file("old.tarvel")), QByteArray("old archive"));
    EXPECT_TRUE(hiddenWorkFiles(tmp.path()).isEmpty());
}

TEST(ObjectArchive, TooLargeArchiveLeavesTheOldOneInPlace)
{
    TempFolder tmp;
    const ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    // Noise does not compress: the archive ends up above 20 MiB.
    QByteArray noise(ObjectArchive::maxBytes + 1024, '\0');
    // A fixed seed gives the same bytes on each run, and the unsigned product wraps at 2^32 as the
    // generator needs. The top byte is taken because the low bits of such a generator repeat after
    // short periods (the lowest one just alternates), and repeating data could compress to below
    // the limit.
    quint32 x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    writeFile(tmp.file("pkg/look/huge.bin"), noise);
    writeFileAtomically(tmp.file("a.tarvel"), "old archive");

    const PackageError e = packageError([&] { ObjectArchive::pack(package, tmp.file("a.tarvel"), false); });
    EXPECT_EQ(e.kind(), Kind::tooLarge);
    EXPECT_EQ(readFile(tmp.file("a.tarvel")), QByteArray("old archive"));
    EXPECT_TRUE(hiddenWorkFiles(tmp.path()).isEmpty());
}

TEST(ObjectArchive, PackReplacesAnExistingArchive)
{
    TempFolder tmp;
    const ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    writeFileAtomically(tmp.file("a.tarvel"), "old archive");
    ObjectArchive::pack(package, tmp.file("a.tarvel"), false);
    EXPECT_TRUE(entryNames(tmp.file("a.tarvel")).contains("manifest.json"));
}

TEST(ObjectArchive, PackIntoAMissingFolderFailsAsArchiveFailed)
{
    TempFolder tmp;
    const ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    // Packing does not make the folder nope, and the failure must surface as a PackageError rather
    // than as a bare file error.
    EXPECT_EQ(packageError([&] { ObjectArchive::pack(package, tmp.file("nope/a.tarvel"), false); }).kind(),
              Kind::archiveFailed);
}

TEST(ObjectArchive, UnpackRefusesAnArchiveOver20MiBBeforeReadingIt)
{
    TempFolder tmp;
    const QString archive = tmp.write("big.tarvel", {});
    // Growing an empty file with truncate gives zeros up to one byte past the limit without
    // writing them. Zeros are no ZIP archive, so getting tooLarge rather than another kind shows
    // that the size is judged first.
    ASSERT_EQ(::truncate(QFile::encodeName(archive).constData(), ObjectArchive::maxBytes + 1), 0);
    EXPECT_EQ(packageError([&] { ObjectArchive::unpack(archive, tmp.file("out")); }).kind(), Kind::tooLarge);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out")));
}

// A pipe named like an archive (dropped on the app, say) is refused at once, not waited on.
TEST(ObjectArchive, UnpackRefusesWhatIsNoRegularFileWithoutWaiting)
{
    TempFolder tmp;
    const QString pipe = tmp.file("piece.tarvel");
    ASSERT_TRUE(NamedPipe::make(pipe));
    bool refused = false;
    // Opening a named pipe for reading normally blocks until a writer comes, so the watch has to
    // be running before unpack is called. A false result from stop() means that unpack did wait.
    NamedPipe::Watch watch(pipe);
    try {
        ObjectArchive::unpack(pipe, tmp.file("out"));
    } catch (const std::exception&) {
        refused = true;
    }
    EXPECT_TRUE(watch.stop()) << "waited for a writer";
    EXPECT_TRUE(refused);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("out/manifest.json")));
}

TEST(ObjectArchive, UnpackFindsTheOneFolderInside)
{
    using ZipFixture::Entry;
    TempFolder tmp;
    // There is no manifest at the top, so the single folder that holds one becomes the root.
    // __MACOSX has to be passed over, or there would be two folders to choose from.
    const QString archive =
        tmp.write("a.tarvel", ZipFixture::build({Entry::folder("cat/"), Entry::file("cat/manifest.json", "{}"),
                                                 Entry::file("__MACOSX/cat/._manifest.json", "fork")}));
    EXPECT_EQ(ObjectArchive::unpack(archive, tmp.file("out")), tmp.file("out/cat"));
}

TEST(ObjectArchive, PackageRoot)
{
    // A folder with a manifest is its own root; failing that, the search goes exactly one level
    // down.
    TempFolder tmp;
    writeFile(tmp.file("top/manifest.json"), "{}");
    EXPECT_EQ(ObjectArchive::packageRoot(tmp.file("top")), tmp.file("top"));

    writeFile(tmp.file("one/cat/manifest.json"), "{}");
    EXPECT_EQ(ObjectArchive::packageRoot(tmp.file("one")), tmp.file("one/cat"));
    QDir().mkpath(tmp.file("one/__MACOSX/cat"));
    EXPECT_EQ(ObjectArchive::packageRoot(tmp.file("one")), tmp.file("one/cat"));

    // A package folder beside a hidden file, two folders, a folder without a manifest, nothing.
    writeFile(tmp.file("hidden/cat/manifest.json"), "{}");
    // Unlike __MACOSX, a stray .DS_Store counts as content, so cat is no longer alone and is not
    // taken.
    writeFile(tmp.file("hidden/.DS_Store"), "x");
    writeFile(tmp.file("two/a/manifest.json"), "{}");
    writeFile(tmp.file("two/b/manifest.json"), "{}");
    // The manifest lies two levels down, out of the search's reach.
    writeFile(tmp.file("deeper/a/b/manifest.json"), "{}");
    QDir().mkpath(tmp.file("empty"));
    for (const char* folder : {"hidden", "two", "deeper", "empty"})
        EXPECT_EQ(packageError([&] { ObjectArchive::packageRoot(tmp.file(folder)); }).kind(), Kind::missingManifest)
            << folder;
    // A folder that does not exist is a FileError, while an empty one only lacks its manifest.
    EXPECT_THROW(ObjectArchive::packageRoot(tmp.file("missing")), FileError);
}
