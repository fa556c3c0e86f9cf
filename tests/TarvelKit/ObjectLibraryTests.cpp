#include "Error.h"
#include "Files.h"
#include "ObjectArchive.h"
#include "ObjectLibrary.h"
#include "PackageFixture.h"
#include "TempFolder.h"
#include "Unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace TarvelKit;
using PackageFixture::packageError;
using Kind = PackageError::Kind;
using PackageFixture::writeFile;

namespace {

QStringList ids(const std::vector<ObjectPackage>& packages)
{
    QStringList out;
    for (const auto& p : packages)
        out << p.manifest.id.rawValue;
    return out;
}

// Every file under a folder with its contents: a library "as it was".
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = QFileInfo(path).isFile() ? readFile(path) : QByteArray("<folder>");
    }
    return out;
}

} // namespace

TEST(ObjectLibrary, ListsLoadablePackagesByIdAndSkipsTheRest)
{
    TempFolder tmp;
    const QString root = tmp.file("lib");
    PackageFixture::pet(root + "/b__cat", "b/cat");
    PackageFixture::pet(root + "/a__zebra", "a/zebra");
    PackageFixture::pet(root + "/.incoming-1234", "c/staged");
    PackageFixture::pet(root + "/.hidden", "d/hidden");
    writeFile(root + "/broken/manifest.json", "[]");
    writeFile(root + "/plain-file", "x");
    QDir().mkpath(root + "/empty");

    const ObjectLibrary library(root);
    EXPECT_EQ(ids(library.all()), (QStringList{"a/zebra", "b/cat"}));
    ASSERT_TRUE(library.package(ObjectID("b/cat")));
    EXPECT_EQ(library.package(ObjectID("b/cat"))->root(), root + "/b__cat");
    EXPECT_FALSE(library.package(ObjectID("broken")));
    EXPECT_FALSE(library.package(ObjectID("x/missing")));

    EXPECT_TRUE(ObjectLibrary(tmp.file("no-such-library")).all().empty());
    EXPECT_FALSE(ObjectLibrary(tmp.file("no-such-library")).package(ObjectID("b/cat")));
}

// A folder is a package of the library only under its own id's folder name: a copy put aside
// ("<folder>.old-…"), or a folder renamed by hand, is neither listed nor found, whatever it holds.
TEST(ObjectLibrary, APackageLoadsOnlyFromItsIdsOwnFolder)
{
    TempFolder tmp;
    const QString root = tmp.file("lib");
    PackageFixture::pet(root + "/local__clock", "local/clock", "Clock");
    PackageFixture::pet(root + "/local__clock.old-1a2b3c4d", "local/clock", "Old clock");
    PackageFixture::pet(root + "/local__clock-copy", "local/clock", "Renamed clock");
    PackageFixture::pet(root + "/x__y", "a/b");
    const ObjectLibrary library(root);

    ASSERT_EQ(ids(library.all()), QStringList{"local/clock"});
    EXPECT_EQ(library.all()[0].root(), root + "/local__clock");
    EXPECT_EQ(library.all()[0].manifest.name.resolved({"en"}), QStringLiteral("Clock"));
    EXPECT_FALSE(library.package(ObjectID("a/b")));
    EXPECT_FALSE(library.package(ObjectID("x/y"))) << "the folder of x/y holds a/b";

    // Without the package in its place, none of the copies stands in for it.
    removeTree(root + "/local__clock");
    EXPECT_TRUE(library.all().empty());
    EXPECT_FALSE(library.package(ObjectID("local/clock")));
}

TEST(ObjectLibrary, InstallsAFolderAndReplacesAnOlderVersionWhole)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("data/lib")); // made on the first install
    PackageFixture::pet(tmp.file("v1"), "me/cat-123abc");
    writeFile(tmp.file("v1/look/old-only.png"), "old");
    library.install(tmp.file("v1"));
    ASSERT_TRUE(QFileInfo::exists(tmp.file("data/lib/me__cat-123abc/look/old-only.png")));

    PackageFixture::pet(tmp.file("v2"), "me/cat-123abc", "New name");
    const auto before = snapshot(tmp.file("v2"));
    const ObjectPackage installed = library.install(tmp.file("v2"));
    EXPECT_EQ(installed.root(), tmp.file("data/lib/me__cat-123abc"));
    EXPECT_EQ(installed.manifest.name.resolved({"en"}), QStringLiteral("New name"));
    EXPECT_EQ(snapshot(installed.root()), before);
    EXPECT_EQ(snapshot(tmp.file("v2")), before); // the source is never changed
    // Nothing staged stays behind.
    EXPECT_EQ(QDir(tmp.file("data/lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"me__cat-123abc"});
}

TEST(ObjectLibrary, StagedPackageIsInvisibleUntilPutAndGoesAwayIfDropped)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("v1"), "me/cat-123abc", "Old name");
    library.install(tmp.file("v1"));
    PackageFixture::pet(tmp.file("v2"), "me/cat-123abc", "New name");
    const auto hidden = [&] {
        return QDir(tmp.file("lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    {
        const StagedPackage staged = library.stage(tmp.file("v2"));
        EXPECT_EQ(staged.package().manifest.name.resolved({"en"}), QStringLiteral("New name"));
        EXPECT_TRUE(QFileInfo(staged.folder()).isDir());
        // The library still lists the old version only.
        ASSERT_EQ(library.all().size(), 1u);
        EXPECT_EQ(library.all()[0].manifest.name.resolved({"en"}), QStringLiteral("Old name"));
        EXPECT_EQ(hidden().size(), 2);
    }
    // Dropped without being put in place: the staged copy is gone, the old version stays.
    EXPECT_EQ(hidden(), QStringList{"me__cat-123abc"});
    EXPECT_EQ(library.package(ObjectID("me/cat-123abc"))->manifest.name.resolved({"en"}), QStringLiteral("Old name"));

    {
        const StagedPackage staged = library.stage(tmp.file("v2"));
        const StagedPackage copy = staged; // copies share the staged folder
        const ObjectPackage put = library.put(staged);
        EXPECT_EQ(put.manifest.name.resolved({"en"}), QStringLiteral("New name"));
        // Put once only: a second put would bring back what the first one replaced.
        try {
            library.put(copy);
            ADD_FAILURE() << "a second put succeeded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.errorNumber(), ENOENT);
        }
        EXPECT_EQ(library.package(ObjectID("me/cat-123abc"))->manifest.name.resolved({"en"}),
                  QStringLiteral("New name"));
    }
    // The replaced version is gone with the last copy.
    EXPECT_EQ(hidden(), QStringList{"me__cat-123abc"});
}

TEST(ObjectLibrary, StagingFailsWithoutTouchingTheLibrary)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("v1"), "me/cat-123abc");
    library.install(tmp.file("v1"));
    const auto before = snapshot(tmp.file("lib"));
    QDir().mkpath(tmp.file("empty"));
    EXPECT_THROW(library.stage(tmp.file("empty")), PackageError);
    EXPECT_EQ(snapshot(tmp.file("lib")), before);
}

TEST(ObjectLibrary, InstallsAnArchiveWhateverTheCaseOfItsExtension)
{
    TempFolder tmp;
    const ObjectPackage package = PackageFixture::pet(tmp.file("pkg"), "tarvel/black-cat");
    ObjectArchive::pack(package, tmp.file("Black Cat.TARVEL"), false);
    const ObjectLibrary library(tmp.file("lib"));
    const ObjectPackage installed = library.install(tmp.file("Black Cat.TARVEL"));
    EXPECT_EQ(installed.root(), tmp.file("lib/tarvel__black-cat"));
    EXPECT_EQ(installed.manifest, package.manifest);
}

TEST(ObjectLibrary, FolderInstallDoesNotSearchDeeper)
{
    TempFolder tmp;
    PackageFixture::pet(tmp.file("outer/pkg"));
    const ObjectLibrary library(tmp.file("lib"));
    EXPECT_EQ(packageError([&] { library.install(tmp.file("outer")); }).kind(), Kind::missingManifest);
}

TEST(ObjectLibrary, WarningsInstallErrorsLeaveTheLibraryAsItWas)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    ObjectPackage package = PackageFixture::pet(tmp.file("pkg"));
    package.manifest.look.motion.push_back(Motion("hop")); // a warning only
    PackageFixture::resave(tmp.file("pkg"), package.manifest);
    library.install(tmp.file("pkg"));
    const auto before = snapshot(tmp.file("lib"));

    package.manifest.look.still = QStringLiteral("look/missing.png"); // an error
    PackageFixture::resave(tmp.file("pkg"), package.manifest);
    const PackageError e = packageError([&] { library.install(tmp.file("pkg")); });
    EXPECT_EQ(e.kind(), Kind::invalid);
    ASSERT_EQ(e.issues().size(), 1u);
    EXPECT_EQ(e.issues()[0].severity, ValidationIssue::Severity::error);
    EXPECT_EQ(snapshot(tmp.file("lib")), before);
}

TEST(ObjectLibrary, InstallThatFailsMidwayLeavesTheLibraryAsItWas)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("v1"));
    library.install(tmp.file("v1"));
    const auto before = snapshot(tmp.file("lib"));

    // The new version holds a file the copy cannot write: the copy stops halfway through.
    PackageFixture::pet(tmp.file("v2"), "me/cat-123abc", "New name");
    writeFile(tmp.file("v2/look/zz-large.png"), QByteArray(256 * 1024, 'x'));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        library.install(tmp.file("v2"));
    } catch (const FileError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(snapshot(tmp.file("lib")), before); // old version whole, nothing staged left
}

TEST(ObjectLibrary, LinksInAnInstalledFolderAreNotCopied)
{
    TempFolder tmp;
    PackageFixture::pet(tmp.file("pkg"));
    const QString secret = tmp.write("secret.txt", "private");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(tmp.file("pkg/look/a.png")).constData()), 0);
    const ObjectPackage installed = ObjectLibrary(tmp.file("lib")).install(tmp.file("pkg"));
    EXPECT_FALSE(QFileInfo(installed.root() + "/look/a.png").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(installed.root() + "/look/a.png"));
}

TEST(ObjectLibrary, LinkedManifestCountsAsMissingAndKeepsTheInstalledVersion)
{
    // The manifest is a link to a file inside the folder: the folder loads and validates, but a
    // copy leaves links out, so what would be put in place has no manifest.
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("v1"));
    library.install(tmp.file("v1"));
    const auto before = snapshot(tmp.file("lib"));

    PackageFixture::pet(tmp.file("v2"), "me/cat-123abc", "New name");
    ASSERT_EQ(::rename(QFile::encodeName(tmp.file("v2/manifest.json")).constData(),
                       QFile::encodeName(tmp.file("v2/real.json")).constData()),
              0);
    ASSERT_EQ(::symlink("real.json", QFile::encodeName(tmp.file("v2/manifest.json")).constData()), 0);
    ASSERT_NO_THROW(ObjectPackage::load(tmp.file("v2")).validate());

    EXPECT_EQ(packageError([&] { library.install(tmp.file("v2")); }).kind(), Kind::missingManifest);
    EXPECT_EQ(snapshot(tmp.file("lib")), before); // nothing staged left either
    const auto installed = library.package(ObjectID("me/cat-123abc"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->manifest.name.resolved({"en"}), QStringLiteral("Cat"));
}

TEST(ObjectLibrary, RemoveDeletesOnlyTheIdsFolder)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("pkg"));
    library.install(tmp.file("pkg"));
    EXPECT_NO_THROW(library.remove(ObjectID("me/not-installed")));
    library.remove(ObjectID("me/cat-123abc"));
    EXPECT_TRUE(library.all().empty());
    EXPECT_TRUE(QFileInfo(tmp.file("lib")).isDir());
}

TEST(ObjectLibrary, IdsThatCannotNameAFolderAreRefused)
{
    // The library itself and its parent look like packages here: a careless join would find
    // them, and a careless remove would delete them.
    TempFolder tmp;
    PackageFixture::pet(tmp.path() + "/data", "me/parent");
    PackageFixture::pet(tmp.file("data/lib"), "me/library");
    PackageFixture::pet(tmp.file("data/lib/me__cat-123abc"));
    const ObjectLibrary library(tmp.file("data/lib"));
    const auto before = snapshot(tmp.path());

    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\\b"), nul}) {
        EXPECT_FALSE(library.package(ObjectID(id))) << id.toStdString();
        try {
            library.remove(ObjectID(id));
            ADD_FAILURE() << "removed " << id.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.errorNumber(), EINVAL);
        }
    }
    EXPECT_EQ(snapshot(tmp.path()), before);
}

// A folder dropped from outside is copied within the limits an archive unpacks within: too many
// entries, or files too large together (a sparse file costs the fixture nothing), are refused
// before they are copied, and the library keeps what it had. The app's own folders have no limit.
TEST(ObjectLibrary, AFolderFromOutsideKeepsToTheArchivesLimits)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> grow;
        bool stagedInside; // staged again as the app's own folder (not for the large file)
    };
    const Case cases[] = {
        {"one entry too many",
         [](const QString& root) {
             for (qint64 i = 0; i < Unzip::Limits::shared.files; ++i)
                 writeFile(root + QStringLiteral("/extra/%1").arg(i), "x");
         },
         true},
        {"one byte too many",
         [](const QString& root) {
             QFile big(root + QStringLiteral("/extra.bin"));
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_TRUE(big.resize(Unzip::Limits::shared.bytes));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const ObjectLibrary library(tmp.file("lib"));
        const QString dropped = tmp.file("dropped");
        PackageFixture::pet(dropped, "me/cat-123abc");
        c.grow(dropped);
        EXPECT_EQ(packageError([&] { library.stage(dropped, true); }).kind(), Kind::tooLarge);
        EXPECT_TRUE(library.all().empty());
        EXPECT_EQ(QDir(tmp.file("lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        if (c.stagedInside) {
            EXPECT_EQ(library.stage(dropped).package().manifest.id.rawValue, QStringLiteral("me/cat-123abc"));
        }
    }
}

namespace {

QStringList libraryEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QString englishNameOf(const ObjectPackage& package) { return package.manifest.name.resolved({"en"}); }

} // namespace

// What a kill at each step of an install or a replacement leaves in a library, by the app's
// installs (".incoming-", ".outgoing-") and the tool service's (".tarvel-new-", ".tarvel-old-", and
// earlier ".staging-", "<folder>.old-"): the next start's sweep keeps the version that was in place
// (or puts back the only copy there is, when the install ended between its two renames), and leaves
// nothing else behind. Whatever no install made (a piece, a user's folder, a foreign folder under a
// look-alike name) stays as it is, and nothing is promoted that an install would not take. Before
// the sweep, no leftover is listed as a piece.
TEST(ObjectLibrary, LeftoversOfKilledInstallsGoAtTheNextStart)
{
    using Make = std::function<void(const QString& root)>;
    const auto pet = [](const QString& name, const QString& id, const QString& english) -> Make {
        return [=](const QString& root) { PackageFixture::pet(root + u'/' + name, id, english); };
    };
    const auto halfCopied = [](const QString& name) -> Make {
        return [=](const QString& root) { writeFile(root + u'/' + name + "/look/still.png", "half"); };
    };
    const auto broken = [](const QString& name) -> Make {
        return [=](const QString& root) { writeFile(root + u'/' + name + "/manifest.json", "{"); };
    };
    // A pet whose manifest breaks a rule (its foot at 0.7): no install takes it.
    const auto unfit = [](const QString& name, const QString& id, const QString& english) -> Make {
        return [=](const QString& root) {
            ObjectManifest manifest = PackageFixture::pet(root + u'/' + name, id, english).manifest;
            manifest.size.foot = 0.7;
            PackageFixture::resave(root + u'/' + name, manifest);
        };
    };
    const QString cat = QStringLiteral("me/cat-123abc");
    const QString clock = QStringLiteral("local/clock");
    const QString incoming = QStringLiteral(".incoming-0F8E3A52-7C1B-4D2E-9A6F-1B2C3D4E5F60");
    const QString outgoing = QStringLiteral(".outgoing-5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D");
    struct Case {
        const char* name;
        std::vector<Make> left;
        QStringList listedBefore; // English names of what all() lists before the sweep
        QStringList after;        // the library folder after it
        QStringList listedAfter;
        int handled;
    };
    const Case cases[] = {
        {"killed copying the first version", {halfCopied(incoming)}, {}, {}, {}, 1},
        {"killed before the first version moved in", {pet(incoming, cat, "New")}, {}, {}, {}, 1},
        {"killed copying a new version",
         {pet("me__cat-123abc", cat, "Old"), halfCopied(incoming)},
         {"Old"}, {"me__cat-123abc"}, {"Old"}, 1},
        {"killed before the exchange",
         {pet("me__cat-123abc", cat, "Old"), pet(incoming, cat, "New")},
         {"Old"}, {"me__cat-123abc"}, {"Old"}, 1},
        {"killed after the exchange",
         {pet("me__cat-123abc", cat, "New"), pet(incoming, cat, "Old")},
         {"New"}, {"me__cat-123abc"}, {"New"}, 1},
        {"killed with the old version aside, where no exchange works",
         {pet(outgoing, cat, "Old"), pet(incoming, cat, "New")},
         {}, {"me__cat-123abc"}, {"Old"}, 2},
        {"killed after the new version moved in, where no exchange works",
         {pet("me__cat-123abc", cat, "New"), pet(outgoing, cat, "Old")},
         {"New"}, {"me__cat-123abc"}, {"New"}, 1},
        {"tool saved, killed before its old copy went",
         {pet("local__clock", clock, "New"), pet("local__clock.old-1a2b3c4d", clock, "Old")},
         {"New"}, {"local__clock"}, {"New"}, 1},
        {"tool killed between its two renames",
         {pet("local__clock.old-1a2b3c4d", clock, "Old"), pet(".staging-x7y8z9_q", clock, "New")},
         {}, {"local__clock"}, {"Old"}, 2},
        {"tool killed building its new package",
         {pet("local__clock", clock, "Old"), pet(".tarvel-new-clock-ab12cd34", clock, "New")},
         {"Old"}, {"local__clock"}, {"Old"}, 1},
        {"tool killed with its old package stepped aside",
         {pet(".tarvel-old-clock-ab12cd34", clock, "Old"), pet(".tarvel-new-clock-ef56ab78", clock, "New")},
         {}, {"local__clock"}, {"Old"}, 2},
        {"an aside copy that does not load", {broken("local__clock.old-1a2b3c4d")}, {}, {}, {}, 1},
        {"what no install left stays as it is",
         {pet("me__cat-123abc", cat, "Cat"), pet("x__y", "a/b", "Renamed"), broken(".keep"), halfCopied("notes")},
         {"Cat"}, {".keep", "me__cat-123abc", "notes", "x__y"}, {"Cat"}, 0},
        // Names that only look like a leftover.
        {"a piece whose author has .old- in its name stays",
         {pet("retro.old-school__lamp", "retro.old-school/lamp", "Lamp")},
         {"Lamp"}, {"retro.old-school__lamp"}, {"Lamp"}, 0},
        {"a user's folder named like an old copy stays",
         {halfCopied("Photos.old-2023"), pet("me__cat-123abc", cat, "Cat")},
         {"Cat"}, {"Photos.old-2023", "me__cat-123abc"}, {"Cat"}, 0},
        {"a folder aside under a name no install makes is never promoted",
         {pet(".old-foreign", "bo/foreign", "Foreign")}, {}, {".old-foreign"}, {}, 0},
        {"a hidden look-alike of a tool's old copy stays hidden",
         {pet(".local__clock.old-1a2b3c4d", clock, "Old")}, {}, {".local__clock.old-1a2b3c4d"}, {}, 0},
        {"look-alikes of the staging names stay",
         {pet(".incoming-1234", cat, "A"), pet(".outgoing-b", cat, "B"), pet(".staging-x7y8z9", clock, "C"),
          pet(".tarvel-old-clock-short", clock, "D"), pet("local__clock.old-12", clock, "E")},
         {}, {".incoming-1234", ".outgoing-b", ".staging-x7y8z9", ".tarvel-old-clock-short", "local__clock.old-12"},
         {}, 0},
        // A version put aside whose place is empty though no copy was moving in: the user deleted
        // the piece after its install had finished. It does not come back.
        {"the old version of a piece the user deleted stays gone",
         {pet(outgoing, cat, "Old")}, {}, {}, {}, 1},
        {"the old version of a tool the user deleted stays gone",
         {pet(".tarvel-old-clock-ab12cd34", clock, "Old"), pet("local__clock.old-1a2b3c4d", clock, "Older")},
         {}, {}, {}, 2},
        {"an aside beside a copy of another piece is not put back",
         {pet(outgoing, cat, "Old"), pet(incoming, "a/dog", "Dog")}, {}, {}, {}, 2},
        // What goes back is what its name was made for, and what an install would take.
        {"a tool's aside holding another piece is not put back",
         {pet(".tarvel-old-clock-ab12cd34", "bo/foreign", "Foreign"), pet(".tarvel-new-clock-ef56ab78", clock, "New")},
         {}, {}, {}, 2},
        {"an aside that breaks the manifest rules is not put back",
         {unfit(outgoing, cat, "Old"), pet(incoming, cat, "New")}, {}, {}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const QString root = tmp.file("lib");
        ASSERT_TRUE(QDir().mkpath(root));
        for (const Make& make : c.left)
            make(root);
        const ObjectLibrary library(root);
        const auto names = [&] {
            QStringList out;
            for (const ObjectPackage& package : library.all())
                out << englishNameOf(package);
            return out;
        };
        EXPECT_EQ(names(), c.listedBefore);

        EXPECT_EQ(library.removeLeftovers(), c.handled);
        EXPECT_EQ(libraryEntries(root), c.after);
        EXPECT_EQ(names(), c.listedAfter);
        for (const ObjectPackage& package : library.all())
            EXPECT_TRUE(errors(package.validate()).empty());
        EXPECT_EQ(library.removeLeftovers(), 0) << "a second start finds nothing more";
    }
}

// The names of what an install or the tool service leaves, as the library tells them: the same
// table the tool service's own test holds its LEFTOVER to.
TEST(ObjectLibrary, LeftoverNamesAreExactlyTheOnesMade)
{
    QFile file(QStringLiteral(TARVEL_TEST_DATA "/library-leftovers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_GT(rows.size(), 20);
    const auto kindText = [](LibraryLeftover::Kind kind) {
        return kind == LibraryLeftover::Kind::aside ? QStringLiteral("aside") : QStringLiteral("staging");
    };
    const auto makerText = [](LibraryLeftover::Maker maker) {
        switch (maker) {
        case LibraryLeftover::Maker::install:
            return QStringLiteral("install");
        case LibraryLeftover::Maker::tool:
            return QStringLiteral("tool");
        case LibraryLeftover::Maker::earlierTool:
            return QStringLiteral("earlier-tool");
        }
        return QString();
    };
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value("name").toString();
        SCOPED_TRACE(name.toStdString());
        const std::optional<LibraryLeftover> leftover = LibraryLeftover::named(name);
        if (row.value("maker").isNull()) {
            EXPECT_FALSE(leftover);
            continue;
        }
        ASSERT_TRUE(leftover);
        EXPECT_EQ(makerText(leftover->maker), row.value("maker").toString());
        EXPECT_EQ(kindText(leftover->kind), row.value("kind").toString());
        EXPECT_EQ(leftover->place, row.value("place").toString());
    }
}

// Deleting a piece takes the versions put aside for it along (and only those), so that no sweep
// brings it back.
TEST(ObjectLibrary, RemovingAPieceTakesItsAsidesAlong)
{
    TempFolder tmp;
    const QString root = tmp.file("lib");
    PackageFixture::pet(root + "/local__clock", "local/clock", "Clock");
    PackageFixture::pet(root + "/.tarvel-old-clock-ab12cd34", "local/clock", "Old");
    PackageFixture::pet(root + "/local__clock.old-1a2b3c4d", "local/clock", "Older");
    PackageFixture::pet(root + "/.outgoing-5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D", "local/clock", "Oldest");
    PackageFixture::pet(root + "/.outgoing-0F8E3A52-7C1B-4D2E-9A6F-1B2C3D4E5F60", "me/cat-123abc", "Cat aside");
    PackageFixture::pet(root + "/.tarvel-old-clockwork-ab12cd34", "local/clockwork", "Clockwork aside");
    PackageFixture::pet(root + "/me__cat-123abc", "me/cat-123abc", "Cat");
    const ObjectLibrary library(root);

    library.remove(ObjectID("local/clock"));
    EXPECT_EQ(libraryEntries(root),
              (QStringList{".outgoing-0F8E3A52-7C1B-4D2E-9A6F-1B2C3D4E5F60", ".tarvel-old-clockwork-ab12cd34",
                           "me__cat-123abc"}));
    EXPECT_EQ(library.removeAsides(ObjectID("me/cat-123abc")), 1);
    EXPECT_EQ(libraryEntries(root), (QStringList{".tarvel-old-clockwork-ab12cd34", "me__cat-123abc"}));
}

// An install at work holds its staged copy: a sweep meanwhile (another process's start, say)
// leaves it alone, and the install goes on to put it in place.
TEST(ObjectLibrary, AStagedCopyAtWorkIsLeftToItsInstall)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    PackageFixture::pet(tmp.file("v1"), "me/cat-123abc", "Old");
    library.install(tmp.file("v1"));
    PackageFixture::pet(tmp.file("v2"), "me/cat-123abc", "New");
    PackageFixture::pet(tmp.file("lib/.incoming-6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F"), "me/cat-123abc", "Killed");

    const StagedPackage staged = library.stage(tmp.file("v2"));
    EXPECT_EQ(library.removeLeftovers(), 1);
    EXPECT_TRUE(QFileInfo(staged.folder()).isDir());
    EXPECT_EQ(libraryEntries(tmp.file("lib")).size(), 2);

    EXPECT_EQ(englishNameOf(library.put(staged)), QStringLiteral("New"));
    EXPECT_EQ(englishNameOf(*library.package(ObjectID("me/cat-123abc"))), QStringLiteral("New"));
}

namespace {

const QString shippedStarters = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet/Resources/Starter");

QJsonObject manifestOf(const QString& folder)
{
    return QJsonDocument::fromJson(readFile(folder + QStringLiteral("/manifest.json"))).object();
}

// Writes the manifest compactly, as a package made by hand would be, so that a long list stays
// under the size limit of a manifest file.
void writeManifest(const QString& folder, const QJsonObject& manifest)
{
    writeFile(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

// A copy of the shipped black cat at `folder` with its manifest changed by `change`.
void blackCat(const QString& folder, const std::function<void(QJsonObject&)>& change = {})
{
    copyTree(shippedStarters + QStringLiteral("/tarvel__black-cat"), folder);
    QJsonObject manifest = manifestOf(folder);
    if (change)
        change(manifest);
    writeManifest(folder, manifest);
}

// Changes the black cat's trot, its walk.
void changeTrot(QJsonObject& manifest, const std::function<void(QJsonObject&)>& change)
{
    QJsonObject look = manifest["look"].toObject();
    QJsonObject clips = look["clips"].toObject();
    QJsonObject trot = clips["trot"].toObject();
    change(trot);
    clips["trot"] = trot;
    look["clips"] = clips;
    manifest["look"] = look;
}

QJsonArray repeated(const QJsonValue& value, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(value);
    return out;
}

} // namespace

// What a package asks for is measured when it comes in, whatever brings it: each of these is
// refused by a drop with the sentence that names what is too much, and the library stays as it
// was; the shipped pieces, and a package within every limit, come in.
TEST(ObjectLibrary, APackageAsksForNoMoreThanItMay)
{
    struct Case {
        QString name;
        std::function<void(const QString& folder)> make;
        QString refusal; // empty: it installs
    };
    const QString rules = QStringLiteral("The package breaks the manifest rules: ");
    std::vector<Case> cases = {
        {"a black cat that walks 1e-300 a frame",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 changeTrot(m, [](QJsonObject& trot) { trot["advance"] = repeated(1e-300, 4); });
             });
         },
         rules + "error look.clips.trot.advance: must add up to at least 1/256 of the piece's height in a clip it walks with"},
        {"a black cat that walks 1e-8 a frame",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 changeTrot(m, [](QJsonObject& trot) { trot["advance"] = repeated(1e-8, 4); });
             });
         },
         rules + "error look.clips.trot.advance: must add up to at least 1/256 of the piece's height in a clip it walks with"},
        {"a black cat with a box of 10954 around its 64-pixel frames",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 changeTrot(m, [](QJsonObject& trot) {
                     trot["box"] = QJsonArray{10954, 10954};
                     trot["places"] = repeated(QJsonArray{0, 0, 64, 64}, 4);
                 });
             });
         },
         rules + "error look.clips.trot.box: must be at most 16 times the largest frame on each side"},
        {"a black cat with thousands of poses and rest loops",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 QJsonObject look = m["look"].toObject();
                 QJsonObject poses = look["poses"].toObject();
                 for (int i = 0; i < 20000; ++i)
                     poses[QStringLiteral("p%1").arg(i)] = "still.png";
                 QJsonObject clips = look["clips"].toObject();
                 for (int i = 0; i < 3000; ++i)
                     clips[QStringLiteral("rest-%1").arg(i)] = clips["rest"];
                 look["poses"] = poses;
                 look["clips"] = clips;
                 m["look"] = look;
             });
         },
         rules + "error look.poses: holds at most 256 poses; error look.clips: holds at most 256 clips"},
        {"a black cat with 38000 parameters",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 QJsonArray params;
                 for (int i = 0; i < 38000; ++i)
                     params.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"kind", "text"},
                                               {"label", QJsonObject{{"en", "X"}}}});
                 m["interaction"] = QJsonObject{{"params", params}};
             });
         },
         rules + "error interaction.params: holds at most 256 parameters"},
        {"a black cat offering a thousand places",
         [](const QString& folder) {
             blackCat(folder, [](QJsonObject& m) {
                 QJsonArray provides;
                 for (int i = 0; i < 1000; ++i)
                     provides.append(QJsonObject{{"id", QStringLiteral("x-ann:seat%1").arg(i)}});
                 m["world"] = QJsonObject{{"provides", provides}};
             });
         },
         rules + "error world.provides: holds at most 256 offers"},
        {"a package 40 folders deep",
         [](const QString& folder) {
             PackageFixture::pet(folder, "me/cat-123abc");
             writeFile(folder + QStringLiteral("/a").repeated(40) + QStringLiteral("/x"), "deep");
         },
         QStringLiteral("Its folders nest more than 8 levels deep.")},
        {"a package 8 folders deep",
         [](const QString& folder) {
             PackageFixture::pet(folder, "me/cat-123abc");
             writeFile(folder + QStringLiteral("/a").repeated(8) + QStringLiteral("/x"), "deep");
         },
         {}},
        {"the demo cat",
         [](const QString& folder) {
             copyTree(QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet/Resources/DemoCat"), folder);
         },
         {}},
    };
    const QStringList starters = QDir(shippedStarters).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(starters.size(), 11);
    for (const QString& starter : starters)
        cases.push_back({"the shipped " + starter,
                         [starter](const QString& folder) { copyTree(shippedStarters + u'/' + starter, folder); },
                         {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TempFolder tmp;
        const ObjectLibrary library(tmp.file("lib"));
        const QString dropped = tmp.file("dropped");
        c.make(dropped);
        if (c.refusal.isEmpty()) {
            EXPECT_NO_THROW(library.put(library.stage(dropped, true)));
            EXPECT_EQ(library.all().size(), 1u);
            continue;
        }
        EXPECT_EQ(packageError([&] { library.stage(dropped, true); }).describe(), c.refusal);
        EXPECT_TRUE(libraryEntries(tmp.file("lib")).isEmpty());
    }
}

// A package already in the library that holds more than a package may (put there before the
// limits, or edited by hand) is left out where the library loads it, so its thousands of poses
// never reach the app; a sound neighbour still loads.
TEST(ObjectLibrary, APackageHoldingMoreThanItMayIsLeftOutWhereItLoads)
{
    struct Case {
        QString name;
        std::function<void(QJsonObject&)> change;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"thousands of poses and rest loops",
         [](QJsonObject& m) {
             QJsonObject look = m["look"].toObject();
             QJsonObject poses = look["poses"].toObject();
             for (int i = 0; i < 20000; ++i)
                 poses[QStringLiteral("p%1").arg(i)] = "still.png";
             look["poses"] = poses;
             m["look"] = look;
         },
         false},
        {"a clip of 2000 frames",
         [](QJsonObject& m) { changeTrot(m, [](QJsonObject& trot) { trot["frames"] = repeated(QJsonArray{0, 0, 64, 64}, 2000); }); },
         false},
        {"38000 parameters",
         [](QJsonObject& m) {
             QJsonArray params;
             for (int i = 0; i < 38000; ++i)
                 params.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"kind", "text"}});
             m["interaction"] = QJsonObject{{"params", params}};
         },
         false},
        {"256 poses, the most it may hold",
         [](QJsonObject& m) {
             QJsonObject look = m["look"].toObject();
             QJsonObject poses;
             for (int i = 0; i < 256; ++i)
                 poses[QStringLiteral("p%1").arg(i)] = "still.png";
             look["poses"] = poses;
             m["look"] = look;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TempFolder tmp;
        const ObjectLibrary library(tmp.file("lib"));
        const QString sound = tmp.file("sound");
        PackageFixture::pet(sound, "me/cat-123abc");
        library.put(library.stage(sound, true));
        // Written into its place by hand, past the install's check.
        blackCat(tmp.file("lib/tarvel__black-cat"), c.change);
        EXPECT_EQ(library.package(ObjectID("tarvel/black-cat")).has_value(), c.loads);
        EXPECT_EQ(library.all().size(), c.loads ? 2u : 1u);
    }
}
