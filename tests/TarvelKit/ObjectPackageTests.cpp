#include "Files.h"
#include "HostileTexts.h"
#include "ObjectLibrary.h"
#include "ObjectPackage.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TarvelKit;

namespace {

// Trees compare as their canonical text, which also prints readably when they differ.
std::string text(const JSONValue& value)
{
    return value.serialized().toStdString();
}

const QByteArray soundManifest = R"({"schema":2,"id":"tarvel/cat","name":{"en":"Cat"},
    "look":{"still":"look/still.png","poses":{"sit":"look/sit.png"}}})";

void symlinkTo(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

PackageError loadFailure(const QString& folder)
{
    try {
        (void)ObjectPackage::load(folder);
    } catch (const PackageError& e) {
        return e;
    }
    ADD_FAILURE() << "loading did not fail";
    return PackageError::missingManifest();
}

} // namespace

TEST(ObjectPackageLoad, FailuresByCase)
{
    struct Case {
        const char* name;
        QByteArray manifest; // empty: no manifest.json at all
        PackageError expected;
    };
    const QString notAnObject = QStringLiteral("manifest.json is not a JSON object");
    const Case cases[] = {
        {"missing", {}, PackageError::missingManifest()},
        {"array", "[]", PackageError::unreadableManifest(notAnObject)},
        {"not JSON", "{schema: 2}", PackageError::unreadableManifest(notAnObject)},
        {"empty object", "{}", PackageError::wrongSchema(std::nullopt)},
        {"schema text", R"({"schema":"2"})", PackageError::wrongSchema(std::nullopt)},
        {"schema null", R"({"schema":null})", PackageError::wrongSchema(std::nullopt)},
        {"schema 3", R"({"schema":3})", PackageError::wrongSchema(3)},
        {"schema 1.9", R"({"schema":1.9})", PackageError::wrongSchema(1)},
        {"schema -0.5", R"({"schema":-0.5})", PackageError::wrongSchema(0)},
        {"schema huge", R"({"schema":1e300})", PackageError::wrongSchema(std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (!c.manifest.isEmpty())
            folder.write("manifest.json", c.manifest);
        EXPECT_EQ(loadFailure(folder.path()), c.expected);
    }

    // Past the schema gate, the decoder's description travels in the error.
    for (const char* text : {R"({"schema":2.5,"id":"a/b","name":{},"look":{"still":"s"}})",
                             R"({"schema":2,"id":"a/b","look":{"still":"s"}})"}) {
        SCOPED_TRACE(text);
        TempFolder folder;
        folder.write("manifest.json", text);
        const PackageError e = loadFailure(folder.path());
        EXPECT_EQ(e.kind(), PackageError::Kind::unreadableManifest);
        EXPECT_FALSE(e.detail().isEmpty());
    }
    TempFolder folder;
    folder.write("manifest.json", R"({"schema":2.0,"id":"a/b","name":{},"look":{"still":"s"}})");
    EXPECT_EQ(ObjectPackage::load(folder.path()).manifest.schema, 2);
}

TEST(ObjectPackageLoad, ManifestThatIsNoPlainFileCountsAsMissing)
{
    TempFolder folder;
    QDir(folder.path()).mkdir("manifest.json");
    EXPECT_EQ(loadFailure(folder.path()), PackageError::missingManifest());

    // A pipe would block the reader for ever.
    TempFolder piped;
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped.file("manifest.json")).constData(), 0644), 0);
    EXPECT_EQ(loadFailure(piped.path()), PackageError::missingManifest());
}

// The size is judged before parsing: a manifest padded to the limit loads, one byte more is
// refused whatever it holds (here a sound manifest behind the padding).
TEST(ObjectPackageLoad, ManifestOverTheSizeLimitIsRefusedUnparsed)
{
    const qint64 limit = ObjectPackage::maxManifestBytes;
    struct Case {
        const char* name;
        qint64 size;
        bool loads;
    };
    const Case cases[] = {
        {"at the limit", limit, true},
        {"one byte over", limit + 1, false},
        {"thirty MiB", 30 * 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        QByteArray bytes = QByteArray(c.size - soundManifest.size(), ' ') + soundManifest;
        ASSERT_EQ(bytes.size(), c.size);
        folder.write("manifest.json", bytes);
        if (c.loads) {
            EXPECT_EQ(ObjectPackage::load(folder.path()).manifest.id, ObjectID("tarvel/cat"));
        } else {
            EXPECT_EQ(loadFailure(folder.path()),
                      PackageError::unreadableManifest(QStringLiteral("manifest.json is larger than 2 MiB")));
        }
    }
}

TEST(ObjectPackageLoad, LinksAreFollowedOnlyInsideThePackage)
{
    TempFolder outside;
    outside.write("manifest.json", soundManifest);

    TempFolder inside;
    inside.write("look/still.png", "png");
    symlinkTo(outside.file("manifest.json"), inside.file("manifest.json"));
    EXPECT_EQ(loadFailure(inside.path()), PackageError::missingManifest());

    // A manifest reached through a link inside the package loads, but is not listed.
    TempFolder linked;
    linked.write("real/manifest.json", soundManifest);
    symlinkTo("real/manifest.json", linked.file("manifest.json"));
    const ObjectPackage package = ObjectPackage::load(linked.path());
    EXPECT_EQ(package.manifest.id, ObjectID("tarvel/cat"));
    EXPECT_EQ(package.files(), std::set<QString>({"real/manifest.json"}));

    // The package folder itself may be reached through a link.
    TempFolder parent;
    symlinkTo(outside.path(), parent.file("pkg"));
    EXPECT_EQ(ObjectPackage::load(parent.file("pkg")).root(), parent.file("pkg"));
}

// Every text a package shows (its name, its actions' labels, its settings' labels and choices, its
// hover line) is folded as it is read, in every language, from a package already in a library as
// from any other folder: whatever the file holds, the pieces on disk bring one clean line of at
// most maxTextLength, which validation does not look at again.
TEST(ObjectPackageLoad, TheTextsAPackageShowsAreFoldedAsTheyAreRead)
{
    const qsizetype limit = ObjectManifest::maxTextLength;
    for (const HostileTexts::Case& c : HostileTexts::cases(limit)) {
        SCOPED_TRACE(c.name);
        TempFolder library;
        const JSONValue text(c.text);
        const JSONValue both(JSONValue::Object{{"en", text}, {"de", text}});
        const JSONValue manifest(JSONValue::Object{
            {"schema", 2},
            {"id", "tarvel/cat"},
            {"name", both},
            {"look", JSONValue::Object{{"still", "look/still.png"}}},
            {"interaction",
             JSONValue::Object{{"menu", JSONValue::Array{"go"}},
                               {"hover", text},
                               {"params", JSONValue::Array{JSONValue::Object{{"id", "mood"},
                                                                            {"kind", "choice"},
                                                                            {"label", both},
                                                                            {"options", JSONValue::Array{text, "b"}}}}}}},
            {"actions", JSONValue::Object{{"go", JSONValue::Object{{"run", "say:hi"}, {"label", both}}}}},
        });
        library.write("tarvel__cat/manifest.json", manifest.serialized());
        const std::vector<ObjectPackage> read = ObjectLibrary(library.path()).all();
        ASSERT_EQ(read.size(), 1u);
        const ObjectManifest& m = read.front().manifest;
        const LocalizedText expected{{"en", c.label}, {"de", c.label}};
        EXPECT_EQ(m.name, expected);
        ASSERT_TRUE(m.actions.at("go").label);
        EXPECT_EQ(*m.actions.at("go").label, expected);
        ASSERT_EQ(m.interaction.params.size(), 1u);
        EXPECT_EQ(m.interaction.params[0].label, expected);
        EXPECT_EQ(m.interaction.params[0].options, (std::vector<QString>{c.label, "b"}));
        EXPECT_EQ(m.interaction.hover, std::optional<QString>(c.label));
        // The menu and the card read what was kept.
        EXPECT_EQ(m.menu({"en"}).front().label, c.label);
        // Nothing read is over the length validation allows.
        for (const ValidationIssue& issue : m.validate({"look/still.png"}))
            EXPECT_FALSE(issue.message.startsWith("must be at most")) << issue.description().toStdString();
    }
}

TEST(ObjectPackageSave, RoundTripKeepsUnknownKeysAndNulls)
{
    TempFolder folder;
    folder.write("manifest.json", R"({"schema":2,"id":"tarvel/cat","name":{"en":"Cat"},"style":null,
        "madeWith":{"tool":"sketch","version":1.0,"path":"a/b"},
        "look":{"still":"look/still.png","clips":{"sit":{"sheet":"look/sit.png","frames":[[0,0,8,8]],"fps":8.0,
                "pose":"sit","loop":true,"note":null}}},
        "actions":{"pet":{"run":"react:happy","sound":"purr"}}})");
    ObjectPackage package = ObjectPackage::load(folder.path());
    ASSERT_TRUE(package.unknown.has_value());
    package.manifest.name = LocalizedText{{"en", "Mochi"}};
    package.save();

    const QByteArray saved = readFile(folder.file("manifest.json"));
    EXPECT_EQ(text(JSONValue::parse(saved)), text(JSONValue::parse(R"({"schema":2,"id":"tarvel/cat","version":"1.0.0",
        "name":{"en":"Mochi"},"style":null,"tags":[],"size":{"height":1,"foot":0},
        "madeWith":{"tool":"sketch","version":1,"path":"a/b"},
        "look":{"still":"look/still.png","motion":[],"poses":{},
                "clips":{"sit":{"sheet":"look/sit.png","frames":[[0,0,8,8]],"fps":8,"pose":"sit","loop":true,"note":null}}},
        "interaction":{"menu":[],"params":[]},"actions":{"pet":{"run":"react:happy","confirm":false,"sound":"purr"}},
        "world":{"provides":[],"needs":[],"emits":[],"accepts":[]},
        "permissions":{"net":[],"system":[],"shortcuts":false},"requires":{"tarvel":"1.0","interfaces":[]}})")));
    // The file form: the kit's pretty, sorted writer, slashes as they are, 1.0 written as 1.
    EXPECT_EQ(saved, JSONValue::parse(saved).serialized(JSONFormat::file()));
    EXPECT_TRUE(saved.contains("\"look/still.png\""));
    EXPECT_FALSE(saved.contains("\\/"));
    EXPECT_TRUE(saved.contains("\"version\" : 1") || saved.contains("\"version\": 1"));
    EXPECT_LT(saved.indexOf("\"actions\""), saved.indexOf("\"id\""));

    // Loading the saved file gives the same values and the same overlay; saving again changes nothing.
    const ObjectPackage again = ObjectPackage::load(folder.path());
    EXPECT_EQ(again.manifest, package.manifest);
    EXPECT_EQ(again.unknown, package.unknown);
    again.save();
    EXPECT_EQ(readFile(folder.file("manifest.json")), saved);
}

TEST(ObjectPackageSave, FailedSaveLeavesTheOldManifest)
{
    TempFolder folder;
    folder.write("manifest.json", soundManifest);
    ObjectPackage package = ObjectPackage::load(folder.path());
    package.manifest.temperament = std::nan("");
    EXPECT_THROW(package.save(), EncodeError);
    EXPECT_EQ(readFile(folder.file("manifest.json")), soundManifest);

    const ObjectPackage nowhere(folder.file("missing/folder"), package.manifest);
    EXPECT_FALSE(nowhere.unknown.has_value());
    ObjectPackage fresh = nowhere;
    fresh.manifest.temperament.reset();
    EXPECT_THROW(fresh.save(), FileError);
}

TEST(ObjectPackageFiles, ListsRegularFilesOnlyAndNothingOutside)
{
    TempFolder outside;
    outside.write("secret.txt", "secret");
    outside.write("dir/inner.png", "png");

    TempFolder folder;
    folder.write("manifest.json", soundManifest);
    folder.write("look/still.png", "png");
    folder.write(".hidden/x", "x");
    QDir(folder.path()).mkpath("empty/deeper");
    symlinkTo(outside.file("secret.txt"), folder.file("look/sit.png"));
    symlinkTo(outside.file("dir"), folder.file("linked-dir"));
    symlinkTo("still.png", folder.file("look/alias.png"));
    symlinkTo("nowhere", folder.file("dangling"));

    const ObjectPackage package = ObjectPackage::load(folder.path());
    EXPECT_EQ(package.files(), std::set<QString>({".hidden/x", "look/still.png", "manifest.json"}));

    // The pose that only a link provides is reported as missing from the package.
    const auto issues = package.validate();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].description(), QStringLiteral("error look.poses.sit: look/sit.png is not in the package"));

    // A package folder that is not there lists nothing.
    const ObjectPackage gone(folder.file("gone"), package.manifest);
    EXPECT_TRUE(gone.files().empty());
}

namespace {

// Lists the package's files in a child process that runs as an ordinary user (the super-user's
// child drops to "nobody", whom permissions bind): 0 when it lists, 1 when the listing fails with a
// file error, 2 for any other failure, 3 when the child cannot drop its rights.
int listAsOrdinaryUser(const ObjectPackage& package)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(3);
        }
        try {
            (void)package.files();
            ::_exit(0);
        } catch (const FileError&) {
            ::_exit(1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(ObjectPackageFiles, UnreadableFolderInsideFailsTheListing)
{
    TempFolder folder;
    folder.write("manifest.json", soundManifest);
    folder.write("locked/a.png", "png");
    const QByteArray locked = QFile::encodeName(folder.file("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(locked.constData(), 0755), 0);
    const ObjectPackage package(folder.path(), ObjectManifest());

    // Readable, the package lists for that user (so the failure below is the locked folder's).
    ASSERT_EQ(listAsOrdinaryUser(package), 0) << "the test folder must be open to an ordinary user";
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    EXPECT_EQ(listAsOrdinaryUser(package), 1);
    ::chmod(locked.constData(), 0755);
}

TEST(ObjectPackageURL, SafePathsInsideThePackage)
{
    TempFolder outside;
    outside.write("secret.png", "secret");

    TempFolder folder;
    folder.write("look/still.png", "png");
    symlinkTo(outside.file("secret.png"), folder.file("look/sit.png"));
    symlinkTo(outside.path(), folder.file("out"));
    symlinkTo("still.png", folder.file("look/alias.png"));
    symlinkTo(outside.file("nothing-yet.png"), folder.file("look/dangling.png"));
    const ObjectPackage package(folder.path(), ObjectManifest());

    struct Case {
        const char* path;
        bool given;
    };
    const Case cases[] = {
        {"look/still.png", true},
        {"look/not-yet.png", true},   // need not exist
        {"new/folder/file.png", true},
        {"look/alias.png", true},     // a link that stays inside
        {"../x", false},
        {"", false},
        {"/look/still.png", false},
        {"look\\still.png", false},
        {"look/./still.png", false},
        {"look/sit.png", false},      // a link out of the package
        {"out/secret.png", false},    // through a linked folder
        {"out/new.png", false},
        {"look/dangling.png", false}, // writing through it would create a file outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto url = package.url(QString::fromUtf8(c.path));
        EXPECT_EQ(url.has_value(), c.given);
        if (url) {
            EXPECT_EQ(*url, folder.path() + "/" + c.path);
        }
    }
}

TEST(ObjectPackageURL, RootIsJoinedWithoutLeavingIt)
{
    TempFolder folder;
    // A root given with a trailing slash gets no second one.
    const ObjectPackage slashed(folder.path() + "/", ObjectManifest());
    EXPECT_EQ(slashed.url("look/still.png"), folder.path() + "/look/still.png");

    // An empty root is the current folder: a path under it never becomes absolute.
    const ObjectPackage here{QString(), ObjectManifest()};
    EXPECT_EQ(here.url("etc/passwd"), QStringLiteral("etc/passwd"));

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    ObjectPackage fresh{QString(), ObjectManifest()};
    fresh.manifest.look.still = "look/still.png";
    fresh.save();
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(folder.file("manifest.json")));
}

TEST(ObjectPackageError, CasesAndDescriptions)
{
    EXPECT_EQ(ObjectPackage::manifestFile, QStringLiteral("manifest.json"));
    EXPECT_EQ(PackageError::wrongSchema(3), PackageError::wrongSchema(3));
    EXPECT_NE(PackageError::wrongSchema(3), PackageError::wrongSchema(std::nullopt));
    EXPECT_NE(PackageError::archiveFailed("x"), PackageError::unreadableManifest("x"));
    EXPECT_NE(PackageError::tooLarge(), PackageError::unsafeArchive());

    ObjectManifest m;
    m.id = ObjectID("x");
    m.look.still = "look/still.png";
    m.name = LocalizedText{{"en", "X"}};
    const auto issues = errors(m.validate({"look/still.png"}));
    ASSERT_EQ(issues.size(), 1u);
    const PackageError invalid = PackageError::invalid(issues);
    EXPECT_EQ(invalid.issues(), issues);
    EXPECT_NE(invalid, PackageError::invalid({}));

    struct Case {
        PackageError error;
        QString description;
    };
    const Case cases[] = {
        {PackageError::missingManifest(), "The package has no readable manifest.json."},
        {PackageError::unreadableManifest("manifest.json is not a JSON object"),
         "The package's manifest cannot be read: manifest.json is not a JSON object"},
        {PackageError::wrongSchema(3), "The package's manifest has schema 3; this version reads schema 2."},
        {PackageError::wrongSchema(std::nullopt),
         "The package's manifest has no schema number; this version reads schema 2."},
        {invalid, "The package breaks the manifest rules: error id: must look like author/name in lowercase "
                  "letters, digits and dashes"},
        {PackageError::archiveFailed("compression 12 in look/a.png"),
         "The archive could not be made or extracted: compression 12 in look/a.png"},
        {PackageError::tooLarge(), "The archive is larger than allowed."},
        {PackageError::unsafeArchive(), "The archive is damaged or holds an entry that may not be extracted."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.describe(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.toUtf8().constData());
    }
}
