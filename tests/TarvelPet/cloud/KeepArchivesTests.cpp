// The archives behind saved copies of pets, on a small pet: a gait ("walk": three clips) and a
// transition ("standUp"), a loop ("sitIdle"), two poses, sheets, photos, its cloud and canvas
// records, and move videos in a videos folder of its own. Moves are cut by a fake cutter that
// records what it was asked and answers one clip a clip name.

#include "TempFolder.h"
#include "backup/KeepArchives.h"
#include "cloud/CloudPet.h"
#include "generation/GenerationFiles.h"
#include "generation/PetCanvas.h"
#include "shell/compose/Compose.h"

#include <Error.h>
#include <Files.h>
#include <GenerationProfile.h>
#include <JSONCoding.h>
#include <LocalizedText.h>
#include <ObjectArchive.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <Unzip.h>

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

using namespace TarvelKit;

namespace {

// Turns a task's error into a value: whatever the awaited task throws lands in *error, and this
// task itself still ends normally. The pointer must stay valid until the task is done.
QCoro::Task<> keepError(QCoro::Task<> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

// Runs a task to its end and throws its error, if any.
void settle(QCoro::Task<> task)
{
    // A null pointer means the task ended without an error. The rethrow happens here, after the
    // wait is over, so EXPECT_THROW around settle sees the exception with its original type.
    std::exception_ptr error;
    QCoro::waitFor(keepError(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// A file that can't be opened reads as empty bytes, so a missing file and an empty one look the
// same. Tests that depend on a file being there or gone check tree() or QFileInfo::exists as well.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under a folder, relative, links included as names; empty for a missing folder.
std::set<QString> tree(const QString& folder)
{
    std::set<QString> out;
    // The Hidden and System filters make dot files and broken links count too. Folders are not
    // listed, so an empty folder leaves no trace in the result and needs an exists() or entries()
    // check.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(folder).relativeFilePath(it.next()));
    return out;
}

// Every entry (files and folders) directly in a folder.
QStringList entries(const QString& folder)
{
    // Sorted by name, so the result can be compared with a literal list. A missing folder gives an
    // empty list, and hidden leftovers count, which makes isEmpty() a strict test that a folder
    // was cleaned up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The first set is taken by value and changed as a copy, so the caller's set stays as it was and
// calls can be nested.
std::set<QString> unite(std::set<QString> a, const std::set<QString>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Items of b that a does not hold are passed over without complaint: a misspelt name in an
// expectation takes nothing away and shows up only in the comparison that follows.
std::set<QString> without(std::set<QString> a, const std::set<QString>& b)
{
    for (const auto& item : b)
        a.erase(item);
    return a;
}

// The path is relative to the package folder. Callers put the package or copy folder and a slash
// in front of it to reach the file.
QString sheetOf(const QString& clip)
{
    return GenerationFiles::clipSheet(clip);
}

// "walk" (gait on stand), "standUp" (sit to stand), "sitIdle" (loop on sit), "batPaw" (once on
// stand; its clip is not in the pet's look) and "float", a loop without a pose: a move without clips.
GenerationProfile fixtureProfile()
{
    const QByteArray json = R"({
      "prompts": {"background": "green"},
      "basePose": {"id": "sit"},
      "poses": [{"id": "stand"}],
      "moves": [
        {"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 5},
        {"name": "standUp", "kind": "transition", "from": "sit", "to": "stand", "seconds": 3},
        {"name": "sitIdle", "kind": "loop", "pose": "sit", "seconds": 3},
        {"name": "batPaw", "kind": "once", "pose": "stand", "seconds": 3}
      ],
      "packs": [
        {"id": "basics", "title": {"en": "Basics"}, "symbol": "footprints", "moves": ["standUp", "walk"]}
      ],
      "concurrency": 2
    })";
    auto profile = decodeJSON<GenerationProfile>(json);
    // Index 2 is "sitIdle" in the JSON above, so "float" inherits its kind and length. A move
    // inserted before it would change what is copied here.
    GenerationProfile::MoveSpec floating = profile.moves.at(2);
    floating.name = QStringLiteral("float");
    // Without a pose this move yields no clips, so it can own a video but never a sheet. The tests
    // use that to tell carrying a video from dropping sheets.
    floating.pose = std::nullopt;
    profile.moves.push_back(floating);
    return profile;
}

// Span and meaning come from the profile's entry, so a clip made here agrees with the move it
// belongs to. The fixture's manifest and the fake cutter share it and differ only in what the
// cutter changes afterwards.
Clip clipFor(const GenerationProfile::MoveSpec::ClipEntry& entry, const QString& sheet)
{
    return Clip(sheet, {FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10, entry.span, std::nullopt,
                std::nullopt, entry.meaning, false, std::nullopt);
}

// What the fake cutter was asked.
struct CutCall {
    QString move;
    QByteArray video; // the video's bytes when the cut started
    bool lenient = false;
};

// Shared by the fixture and every cutter made from it, so a test can read the calls, clear them or
// set failOn after the environment was built.
struct Cuts {
    std::vector<CutCall> calls;
    std::optional<QString> failOn; // a move whose cut throws
};

// The bytes tell where a sheet came from: "cut sheet of walk" from the cutter, "sheet of walk"
// from the original package, "sample walk" from the sample pet.
QByteArray cutSheet(const QString& clip)
{
    return "cut sheet of " + clip.toUtf8();
}

// The lambda is a coroutine with a capture. The captured pointer lives in the lambda object and
// not in the coroutine's frame, so the returned Cutter must outlive each task it starts.
KeepArchives::Cutter fakeCutter(std::shared_ptr<Cuts> cuts)
{
    return [cuts](GenerationProfile::MoveSpec spec, QString video, PetCanvas, ObjectPackage,
                  bool lenient) -> QCoro::Task<std::vector<MoveCut::Made>> {
        // The video is read at once, because completing a package moves its videos away later.
        // Recording before the failure check keeps a failed cut in the list.
        cuts->calls.push_back({spec.name, bytesOf(video), lenient});
        if (cuts->failOn == spec.name)
            throw MoveCut::Failure(MoveCut::Failure::Kind::noRepeat);
        std::vector<MoveCut::Made> made;
        // A gait makes three results and a transition or loop one: "walk" answers with
        // "walk-start", "walk" and "walk-stop", each with its own sheet.
        for (const auto& entry : spec.clips()) {
            Clip clip = clipFor(entry, sheetOf(entry.name));
            clip.fps = 12; // tells a cut clip from the original
            made.push_back({entry.name, clip, cutSheet(entry.name)});
        }
        co_return made;
    };
}

// Each test gets its own temporary root with the saved pet under data/Objects, its move videos
// under data/Videos and work folders under tmp. The members are initialised in the order they are
// declared, and several build on earlier ones, so root has to stay first and objects before
// package.
struct KeepArchivesTest : ::testing::Test {
    TempFolder root;
    QString temporary = root.file("tmp");
    QString videos = root.file("data/Videos");
    QString objects = root.file("data/Objects");
    ObjectID id{QStringLiteral("me/kit-a1b2c3")};
    // The package's folder name is the id with its slash written as two underscores:
    // "me/kit-a1b2c3" becomes "me__kit-a1b2c3". The same name files the pet's videos in the videos
    // folder.
    QString folderName = QStringLiteral("me__kit-a1b2c3");
    QString package = objects + QStringLiteral("/me__kit-a1b2c3");
    GenerationProfile profile = fixtureProfile();
    std::shared_ptr<Cuts> cuts = std::make_shared<Cuts>();
    // Empty unless a test sets it. setup() copies the value, so it has to be set before the
    // environment is made.
    std::optional<ObjectPackage> sample;

    // Writes a complete package to disk: manifest, sheets, pictures, photos and records. File
    // contents are plain words and not images, since the tests only compare bytes.
    void SetUp() override
    {
        QDir().mkpath(temporary);
        ObjectManifest manifest = ObjectManifest::pet(id, LocalizedText{{QStringLiteral("en"), QStringLiteral("Kit")}},
                                                      QStringLiteral("sit"), 0.6, 0.08);
        // The manifest was made with the base pose "sit". The profile's second pose is added here,
        // and its picture is written further down.
        manifest.look.poses[QStringLiteral("stand")] = GenerationFiles::posePicture(QStringLiteral("stand"));
        for (const auto& move : profile.moves) {
            // "batPaw" stays in the profile but gets neither a clip nor a sheet. That gives the
            // keeping tests a move whose video exists while the pet's look knows nothing of it.
            if (move.name == QLatin1String("batPaw"))
                continue;
            for (const auto& entry : move.clips()) {
                manifest.look.clips[entry.name] = clipFor(entry, sheetOf(entry.name));
                writeTestFile(package + u'/' + sheetOf(entry.name), "sheet of " + entry.name.toUtf8());
            }
        }
        writeTestFile(package + QStringLiteral("/look/still.png"), "still");
        writeTestFile(package + QStringLiteral("/look/poses/sit.png"), "sit");
        writeTestFile(package + QStringLiteral("/look/poses/stand.png"), "stand");
        writeTestFile(package + u'/' + GenerationFiles::photo, "photo");
        writeTestFile(package + u'/' + GenerationFiles::secondPhoto, "photo 2");
        writeTestFile(package + u'/' + GenerationFiles::plate(QStringLiteral("sit")), "plate");
        // The canvas record is what makes a later cut possible: a restored package without it
        // keeps its sheets missing, as the restore cases below show.
        writeTestFile(package + u'/' + GenerationFiles::canvasRecord, encodeJSON(PetCanvas::make(900)));
        // With no third value the pet counts as not adopted. markAdopted() writes the same record
        // with that value filled in.
        CloudPet::write(CloudPet{QStringLiteral("cloud-1"), QStringLiteral("KIT1"), std::nullopt}, package);
        ObjectPackage(package, manifest).save();
        // Checks the starting point. A fatal failure in SetUp keeps the test body from running, so
        // a broken fixture shows here and not as a puzzling failure later.
        ASSERT_TRUE(errors(pet().validate()).empty());
    }

    // Loads from disk on each call, so it sees what a test saved before. Changes to the returned
    // package reach the disk only through its save().
    ObjectPackage pet() const { return ObjectPackage::load(package); }

    // The videos folder holds one folder per pet and in it one file per move, such as
    // "me__kit-a1b2c3/walk.mp4". The bytes name the move, so a mixed-up video is noticed.
    void writeVideo(const QString& move, const QString& inFolder) const
    {
        writeTestFile(inFolder + u'/' + GenerationFiles::keptVideo(folderName, move), videoBytes(move));
    }
    static QByteArray videoBytes(const QString& move) { return "video of " + move.toUtf8(); }

    // Has to run before the copy is kept: the record decides that every sheet is left out of the
    // copy, and on restoring that the sheets come from the sample pet and not from the cutter.
    void markAdopted() const
    {
        CloudPet::write(CloudPet{QStringLiteral("cloud-1"), QStringLiteral("KIT1"), QStringLiteral("hall-7")}, package);
    }

    KeepArchives::Environment setup(const QString& videosFolder) const
    {
        KeepArchives::Environment s;
        s.videosFolder = videosFolder;
        s.temporaryFolder = temporary;
        // The profile and the sample pet are captured as copies, so the environment holds a
        // snapshot of the fixture. Only the cuts are shared, which is how calls made through any
        // environment reach the test.
        const GenerationProfile p = profile;
        s.profile = [p] { return p; };
        const auto kept = sample;
        s.samplePet = [kept] { return kept; };
        s.cut = fakeCutter(cuts);
        return s;
    }
    KeepArchives::Environment setup() const { return setup(videos); }

    std::set<QString> sheets(const std::vector<QString>& clips) const
    {
        std::set<QString> out;
        for (const auto& clip : clips)
            out.insert(sheetOf(clip));
        return out;
    }
    // The five clips of the pet's look: three of "walk" and one each of "standUp" and "sitIdle".
    // The other two moves add none.
    std::set<QString> allSheets() const { return sheets({"walk-start", "walk", "walk-stop", "standUp", "sitIdle"}); }

    // Completes a restored package as a restore does: the completion sets the videos aside, and
    // once the package would be installed they are handed to the videos folder.
    void complete(const QString& folder, const KeepArchives::Environment& with)
    {
        // Each call counts up to a fresh folder name, "aside-1", then "aside-2", so tests that
        // complete several packages never mix their videos.
        const QString aside = root.file(QStringLiteral("aside-%1").arg(++completions));
        // The order matters: settle throws when the completion fails, and then nothing is handed
        // over. The id is read from the completed package, so the videos are filed under the pet
        // the package says it is.
        settle(KeepArchives::completeRestoredPackage(folder, aside, with));
        KeepArchives::handOverVideos(aside, ObjectPackage::load(folder).manifest.id, with);
    }
    int completions = 0;

    // A kept zip of the pet extracted into a fresh folder: the extracted package folder.
    QString restored(const KeepArchives::Environment& keeping, const QString& name = QStringLiteral("restore"))
    {
        // Goes the whole way of a saved pet: a slimmed copy, its zip, and the unpacked folder.
        // zipFolder also removes the copy's work folder, so nothing is left in the temporary
        // folder. A second call in one test needs another name, because zipping over an existing
        // file fails.
        const QString copy = KeepArchives::keepCopy(pet(), keeping);
        const QString archive = root.file(name + QStringLiteral(".zip"));
        KeepArchives::zipFolder(copy, archive, temporary);
        const QString into = root.file(name);
        Unzip::extract(archive, into, Unzip::Limits::pet);
        // The zip has the package folder as its top entry, so the package lies one level below the
        // folder that was extracted into.
        return ObjectArchive::packageRoot(into);
    }
};

// ---- copies for keeping ----

struct KeepCase {
    const char* name;
    std::vector<QString> videos; // moves with a video in the videos folder
    bool adopted = false;
    // When false, the profile callback throws, and keepCopy is expected to go on with all sheets
    // and no videos instead of failing.
    bool profileReadable = true;
    std::vector<QString> carried; // videos in the copy's "source/videos"
    std::vector<QString> dropped; // clips whose sheets are not in the copy
};

// With only the "walk" video present, for example, the expected copy is the original tree without
// both photos and the three walk sheets, plus the walk video. "standUp" and "sitIdle" keep their
// sheets because they could not be cut again.
TEST_F(KeepArchivesTest, KeepCopySlimsThePetAsTheMovesAndTheirVideosAllow)
{
    const std::vector<KeepCase> cases = {
        {"every move with a video", {"walk", "standUp", "sitIdle"}, false, true, {"walk", "standUp", "sitIdle"},
         {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"}},
        {"a move without its video keeps its sheets", {"walk"}, false, true, {"walk"}, {"walk-start", "walk", "walk-stop"}},
        {"a move whose clip the look lacks is not carried", {"batPaw", "standUp"}, false, true, {"standUp"}, {"standUp"}},
        {"a move without clips is carried and drops nothing", {"float"}, false, true, {"float"}, {}},
        {"an adopted pet drops every sheet and carries nothing", {"walk", "standUp"}, true, true, {},
         {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"}},
        {"an unreadable profile carries nothing", {"walk", "standUp"}, false, false, {}, {}},
    };
    // Taken once before the loop. Later rounds rewrite the cloud record but add no file, so the
    // list of names stays valid for every case.
    const std::set<QString> original = tree(package);
    const QByteArray manifestBytes = bytesOf(package + QStringLiteral("/manifest.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty videos folder; a video left from the case before would be
        // carried and spoil the expectation.
        removeTree(videos);
        for (const auto& move : c.videos)
            writeVideo(move, videos);
        // Written in every round, also for pets that are not adopted, so that the adopted case
        // does not leak into the one after it.
        CloudPet::write(CloudPet{QStringLiteral("cloud-1"), QStringLiteral("KIT1"),
                                 c.adopted ? std::optional<QString>(QStringLiteral("hall-7")) : std::nullopt},
                        package);
        KeepArchives::Environment s = setup();
        if (!c.profileReadable)
            s.profile = []() -> GenerationProfile { throw std::runtime_error("no profile"); };

        const QString copy = KeepArchives::keepCopy(pet(), s);

        // The copy lies in a work folder of its own, directly in the temporary folder and with the
        // prefix that zipFolder looks for before it removes anything. The copy keeps the package's
        // folder name, which becomes the zip's top entry.
        const QFileInfo work(QFileInfo(copy).path());
        EXPECT_TRUE(work.fileName().startsWith(QStringLiteral("tarvel-keep-")));
        EXPECT_EQ(QDir::cleanPath(work.path()), QDir::cleanPath(temporary));
        EXPECT_EQ(QFileInfo(copy).fileName(), folderName);
        // The two photos are left out in every case, whatever the moves and the adoption say.
        std::set<QString> expected = without(original, unite({GenerationFiles::photo, GenerationFiles::secondPhoto},
                                                              sheets(c.dropped)));
        for (const auto& move : c.carried)
            expected.insert(GenerationFiles::backupVideo(move));
        EXPECT_EQ(tree(copy), expected);
        for (const auto& move : c.carried)
            EXPECT_EQ(bytesOf(copy + u'/' + GenerationFiles::backupVideo(move)), videoBytes(move));
        // The manifest still names the sheets that were left out. Restoring relies on that to find
        // out which ones are missing.
        EXPECT_EQ(bytesOf(copy + QStringLiteral("/manifest.json")), manifestBytes);
        // Slimming works on the copy alone; the saved pet must keep all its files.
        EXPECT_EQ(tree(package), original);
        // keepCopy leaves the work folder to its caller. Nothing is zipped here, so the test
        // removes it itself.
        removeTree(work.filePath());
    }
}

TEST_F(KeepArchivesTest, KeepCopyFailsAndCleansUpWhenTheCopyAlreadyHoldsACarriedVideo)
{
    writeVideo(QStringLiteral("walk"), videos);
    // The package already has a file where the carried video would go. Copying does not replace
    // it, so keepCopy throws, and the work folder it had begun must be gone as well.
    writeTestFile(package + u'/' + GenerationFiles::backupVideo(QStringLiteral("walk")), "stale");
    EXPECT_THROW(KeepArchives::keepCopy(pet(), setup()), FileError);
    EXPECT_TRUE(entries(temporary).isEmpty());
}

TEST_F(KeepArchivesTest, TemporaryCopyOfAMissingFolderLeavesNoWorkFolder)
{
    // A failure while copying must not leave a half-made work folder, since the caller never gets
    // a path it could remove.
    EXPECT_THROW(KeepArchives::temporaryCopy(root.file("nowhere/pet"), temporary), FileError);
    EXPECT_TRUE(entries(temporary).isEmpty());
}

// ---- zipping ----

TEST_F(KeepArchivesTest, KeptZipReadsBackWithThePackageFolderAsItsOneTopEntry)
{
    writeVideo(QStringLiteral("walk"), videos);
    const QString copy = KeepArchives::keepCopy(pet(), setup());
    // Names and bytes are gathered before zipping, because zipFolder deletes the copy once the
    // archive is written.
    const std::set<QString> copied = tree(copy);
    std::map<QString, QByteArray> contents;
    for (const auto& file : copied)
        contents[file] = bytesOf(copy + u'/' + file);
    const QString archive = root.file("package.zip");

    KeepArchives::zipFolder(copy, archive, temporary);

    EXPECT_TRUE(entries(temporary).isEmpty()) << "the tarvel-keep- folder is removed";
    const QString into = root.file("out");
    Unzip::extract(archive, into, Unzip::Limits::pet);
    EXPECT_EQ(entries(into), QStringList{folderName});
    const QString extracted = ObjectArchive::packageRoot(into);
    EXPECT_EQ(QFileInfo(extracted).fileName(), folderName);
    // Exactly the copied files come back, no more and no fewer; the loop after this compares their
    // bytes one by one.
    EXPECT_EQ(tree(extracted), copied);
    for (const auto& [file, bytes] : contents)
        EXPECT_EQ(bytesOf(extracted + u'/' + file), bytes) << file.toStdString();
}

TEST_F(KeepArchivesTest, AWriterFailureIsArchiveFailedWithItsSentenceAndStillRemovesTheCopy)
{
    // A plain copy with all sheets and photos. Slimming plays no part in this test.
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    // An existing file at the archive's path makes the writer fail. It must survive unchanged,
    // which the last check confirms.
    const QString archive = root.write("taken.zip", "taken");
    try {
        KeepArchives::zipFolder(copy, archive, temporary);
        ADD_FAILURE() << "an archive over an existing file";
    } catch (const PackageError& error) {
        EXPECT_EQ(error.kind(), PackageError::Kind::archiveFailed);
        EXPECT_TRUE(error.detail().contains(archive)) << error.detail().toStdString();
    }
    // The copy is removed on failure too, so a caller that wants to try again has to make a new
    // one.
    EXPECT_TRUE(entries(temporary).isEmpty());
    EXPECT_EQ(bytesOf(archive), QByteArray("taken"));
}

struct ParentCase {
    const char* name;
    QString parent; // relative to the test folder
    // Whether the parent folder goes as a whole, with whatever else is in it.
    bool removed;
};

TEST_F(KeepArchivesTest, OnlyATarvelKeepFolderDirectlyInTheTemporaryFolderIsEverRemoved)
{
    // Removal needs all of it at once: the parent lies directly in the temporary folder, and its
    // name is the prefix followed by at least one more character. Each of the later rows breaks
    // one of these conditions and keeps its folder.
    const std::vector<ParentCase> cases = {
        {"a work folder in the temporary folder", QStringLiteral("tmp/tarvel-keep-1234"), true},
        {"a work folder elsewhere", QStringLiteral("data/tarvel-keep-1234"), false},
        {"a work folder deeper in the temporary folder", QStringLiteral("tmp/inner/tarvel-keep-1234"), false},
        {"another folder in the temporary folder", QStringLiteral("tmp/pets"), false},
        {"the bare prefix", QStringLiteral("tmp/tarvel-keep-"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = root.file(c.parent);
        const QString folder = parent + QStringLiteral("/me__kit-a1b2c3");
        QDir().mkpath(parent);
        copyTree(package, folder);
        // A second file beside the package. It shows that a kept parent is left untouched, and
        // that the zip takes in the package folder alone.
        writeTestFile(parent + QStringLiteral("/bystander"), "keep me");
        const QString archive = root.file("parent.zip");

        KeepArchives::zipFolder(folder, archive, temporary);

        EXPECT_EQ(!QFileInfo::exists(parent), c.removed);
        if (!c.removed) {
            EXPECT_EQ(bytesOf(parent + QStringLiteral("/bystander")), QByteArray("keep me"));
        }
        // The zip holds the package folder only, never what lies beside it.
        const QString into = root.file("parent-out");
        Unzip::extract(archive, into, Unzip::Limits::pet);
        EXPECT_EQ(entries(into), QStringList{folderName});
        removeTree(into);
        // The archive's name is the same in every round, and zipping over an existing file fails,
        // so it has to go before the next case.
        removeTree(archive);
        removeTree(parent);
    }
}

// ---- visiting-pet archives ----

TEST_F(KeepArchivesTest, VisitorArchiveKeepsTheWalkAndTheStandPoseOnly)
{
    ObjectPackage edited = pet();
    // A pose drawn with the still: the pose goes, the still stays.
    edited.manifest.look.poses[QStringLiteral("lie")] = QStringLiteral("look/still.png");
    // Saved before the copy is made, because temporaryCopy copies what is on disk and not the
    // package in memory.
    edited.save();
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    const QString archive = root.file("visitor.zip");

    // True means the archive was written. The copy is used up either way, so the temporary folder
    // is empty afterwards.
    EXPECT_TRUE(KeepArchives::makeVisitorArchive(copy, archive, temporary));

    EXPECT_TRUE(entries(temporary).isEmpty());
    const QString into = root.file("visitor");
    Unzip::extract(archive, into, Unzip::Limits::visitor);
    EXPECT_EQ(entries(into), QStringList{folderName});
    const ObjectPackage visitor = ObjectPackage::load(ObjectArchive::packageRoot(into));
    const Look& look = visitor.manifest.look;
    std::set<QString> clipNames;
    for (const auto& [name, clip] : look.clips)
        clipNames.insert(name);
    // "standUp" and "sitIdle" are gone: a visitor keeps the three clips of the walk and no other
    // move.
    EXPECT_EQ(clipNames, (std::set<QString>{"walk", "walk-start", "walk-stop"}));
    EXPECT_EQ(look.poses, (std::map<QString, QString>{{"stand", "look/poses/stand.png"}}));
    // The whole content of a visitor: photos, plate, cloud and canvas records and the "sit"
    // picture are all left behind. The still stays even though the pose "lie", which used it, was
    // removed.
    EXPECT_EQ(visitor.files(), unite(sheets({"walk-start", "walk", "walk-stop"}),
                                     {"manifest.json", "look/still.png", "look/poses/stand.png"}));
    // How the pet reacts is stripped as well: interaction is back to its default and no actions
    // remain, while the tags mark the package as a visitor.
    EXPECT_EQ(visitor.manifest.interaction, Interaction());
    EXPECT_TRUE(visitor.manifest.actions.empty());
    EXPECT_EQ(visitor.manifest.tags, (std::vector<QString>{"pet", "visitor"}));
    EXPECT_TRUE(errors(visitor.validate()).empty());
}

TEST_F(KeepArchivesTest, VisitorArchiveWithoutAStandPoseKeepsEveryPoseAndTheStill)
{
    ObjectPackage edited = pet();
    // No stand pose, and so no walk on it.
    edited.manifest.look.poses.erase(QStringLiteral("stand"));
    QFile::remove(package + u'/' + GenerationFiles::posePicture(QStringLiteral("stand")));
    // Clips and sheets go together, so the manifest names no file that is missing. "standUp" goes
    // too, as it ends in the pose that was removed.
    for (const QString clip : {"walk-start", "walk", "walk-stop", "standUp"}) {
        edited.manifest.look.clips.erase(clip);
        QFile::remove(package + u'/' + sheetOf(clip));
    }
    // A second pose besides "sit", so the test can tell "every pose is kept" from "only the base
    // pose is kept".
    edited.manifest.look.poses[QStringLiteral("lie")] = GenerationFiles::posePicture(QStringLiteral("lie"));
    edited.save();
    writeTestFile(package + u'/' + GenerationFiles::posePicture(QStringLiteral("lie")), "lie");
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    const QString archive = root.file("visitor.zip");

    ASSERT_TRUE(KeepArchives::makeVisitorArchive(copy, archive, temporary));

    const QString into = root.file("visitor");
    Unzip::extract(archive, into, Unzip::Limits::visitor);
    const ObjectPackage visitor = ObjectPackage::load(ObjectArchive::packageRoot(into));
    EXPECT_EQ(visitor.manifest.look.poses,
              (std::map<QString, QString>{{"sit", "look/poses/sit.png"}, {"lie", "look/poses/lie.png"}}));
    // No sheet is left: "sitIdle" was still in the package, but it is not part of a walk and is
    // dropped from the visitor.
    EXPECT_EQ(visitor.files(), (std::set<QString>{"manifest.json", "look/still.png", "look/poses/sit.png",
                                                  "look/poses/lie.png"}));
}

TEST_F(KeepArchivesTest, VisitorArchiveOfAPetThatFailsValidationIsNotWritten)
{
    ObjectPackage edited = pet();
    // The walk shares its sheet with a clip that goes: the slimmed package misses it.
    edited.manifest.look.clips[QStringLiteral("walk")].sheet = sheetOf(QStringLiteral("sitIdle"));
    edited.save();
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    const QString archive = root.file("visitor.zip");

    // A pet that doesn't pass is answered with false and not with an exception. There is no
    // archive then, and the copy is removed all the same.
    EXPECT_FALSE(KeepArchives::makeVisitorArchive(copy, archive, temporary));

    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(entries(temporary).isEmpty());
}

TEST_F(KeepArchivesTest, VisitorArchiveOfAFolderWithoutManifestThrowsAndRemovesTheCopy)
{
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    QFile::remove(copy + QStringLiteral("/manifest.json"));
    // Unlike a failed validation, a package that can't even be loaded is an error and throws. The
    // cleanup is the same.
    EXPECT_THROW(KeepArchives::makeVisitorArchive(copy, root.file("visitor.zip"), temporary), PackageError);
    EXPECT_TRUE(entries(temporary).isEmpty());
}

// ---- completing restored packages ----

TEST_F(KeepArchivesTest, RestoringAPetWhoseMovesAllHaveVideosCutsThemAgainAndHandsTheVideosBack)
{
    // With a video for each move of the look, the kept copy holds no sheets at all, so each sheet
    // found after the restore must come from the cutter.
    for (const QString move : {"walk", "standUp", "sitIdle", "float"})
        writeVideo(move, videos);
    const QString folder = restored(setup());
    // A videos folder other than the one the copy was made from; otherwise the videos written
    // above would pass for ones handed back.
    const QString freshVideos = root.file("fresh/Videos");

    complete(folder, setup(freshVideos));

    // The order of the cuts is left open, so the moves are compared as a set. The count of three
    // then rules out that one move was cut twice.
    std::set<QString> cutMoves;
    for (const auto& call : cuts->calls) {
        cutMoves.insert(call.move);
        // The cutter was given the video carried in the package, and it was still readable when
        // the cut began.
        EXPECT_EQ(call.video, videoBytes(call.move));
        EXPECT_TRUE(call.lenient);
    }
    EXPECT_EQ(cutMoves, (std::set<QString>{"walk", "standUp", "sitIdle"})) << "a move without clips is never cut";
    EXPECT_EQ(cuts->calls.size(), 3u);
    const ObjectPackage back = ObjectPackage::load(folder);
    for (const QString clip : {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"}) {
        // Both halves of a cut must arrive: the sheet's bytes in the package folder and the clip's
        // new data in the saved manifest.
        EXPECT_EQ(bytesOf(folder + u'/' + sheetOf(clip)), cutSheet(clip)) << clip.toStdString();
        EXPECT_EQ(back.manifest.look.clips.at(clip).fps, 12) << "the manifest is saved with the cut clips";
    }
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + GenerationFiles::backupVideosFolder));
    for (const QString move : {"walk", "standUp", "sitIdle", "float"})
        EXPECT_EQ(bytesOf(freshVideos + u'/' + GenerationFiles::keptVideo(folderName, move)), videoBytes(move));
    EXPECT_TRUE(errors(back.validate()).empty());
}

// One row per restore. Videos present when the copy is kept decide which sheets it lacks; the
// canvas record decides whether those can be cut again.
struct RestoreCase {
    const char* name;
    std::vector<QString> videos; // in the videos folder when the copy is kept
    bool withCanvas = true;
    std::vector<QString> cut;     // moves the cutter is asked for
    std::vector<QString> missing; // clips whose sheets stay missing
    // The fake cutter changes a clip's fps, so a manifest saved after a cut differs in its bytes.
    // Without a cut the file must stay exactly as it was.
    bool saved;                   // the manifest changed
};

TEST_F(KeepArchivesTest, RestoringCutsOnlyWhatIsMissingAndCanBeCut)
{
    const std::vector<RestoreCase> cases = {
        {"nothing missing: nothing cut or saved", {}, true, {}, {}, false},
        {"one move carried", {"standUp"}, true, {"standUp"}, {}, true},
        {"no canvas record: sheets stay missing", {"walk", "standUp"}, false, {},
         {"walk-start", "walk", "walk-stop", "standUp"}, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeTree(videos);
        for (const auto& move : c.videos)
            writeVideo(move, videos);
        // restored() below never cuts, so after this line the list holds only calls made by this
        // round's completion.
        cuts->calls.clear();
        const QString folder = restored(setup(), QStringLiteral("restore-%1").arg(++round));
        // Removed from the unpacked folder and not from the saved pet, so the later rounds still
        // have it. The completion then leaves the sheets missing and reports no error.
        if (!c.withCanvas)
            QFile::remove(folder + u'/' + GenerationFiles::canvasRecord);
        const QByteArray manifestBefore = bytesOf(folder + QStringLiteral("/manifest.json"));
        const QString freshVideos = root.file(QStringLiteral("fresh-%1/Videos").arg(round));

        complete(folder, setup(freshVideos));

        std::vector<QString> asked;
        for (const auto& call : cuts->calls)
            asked.push_back(call.move);
        // Compared as a list, so a move cut twice would fail as well.
        EXPECT_EQ(asked, c.cut);
        const std::set<QString> files = tree(folder);
        for (const QString clip : {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"}) {
            const bool expectMissing = std::find(c.missing.begin(), c.missing.end(), clip) != c.missing.end();
            EXPECT_EQ(!files.contains(sheetOf(clip)), expectMissing) << clip.toStdString();
        }
        EXPECT_EQ(bytesOf(folder + QStringLiteral("/manifest.json")) != manifestBefore, c.saved);
        // Carried videos go back to the videos folder whatever was cut.
        std::set<QString> handedBack;
        for (const auto& move : c.videos)
            handedBack.insert(GenerationFiles::keptVideo(folderName, move));
        // In the case without videos the fresh folder may not exist at all; tree() gives an empty
        // set for it, which matches.
        EXPECT_EQ(tree(QFileInfo(freshVideos).filePath()), handedBack);
        EXPECT_FALSE(QFileInfo::exists(folder + u'/' + GenerationFiles::backupVideosFolder));
    }
}

TEST_F(KeepArchivesTest, RestoringReplacesAVideoAlreadyInTheVideosFolder)
{
    writeVideo(QStringLiteral("walk"), videos);
    const QString folder = restored(setup());
    // Stands for a pet that is still installed and has its own video. handOverVideos must replace
    // it, although moveFile on its own refuses to overwrite.
    writeTestFile(videos + u'/' + GenerationFiles::keptVideo(folderName, QStringLiteral("walk")), "older");

    complete(folder, setup());

    EXPECT_EQ(bytesOf(videos + u'/' + GenerationFiles::keptVideo(folderName, QStringLiteral("walk"))),
              videoBytes(QStringLiteral("walk")));
}

TEST_F(KeepArchivesTest, TheVideosWaitAsideUntilTheyAreHandedOver)
{
    writeVideo(QStringLiteral("walk"), videos);
    const QString folder = restored(setup());
    const QString kept = videos + u'/' + GenerationFiles::keptVideo(folderName, QStringLiteral("walk"));
    // The older video has to last through the whole completion. A restore that stops before the
    // install then leaves the kept pet's videos as they were.
    writeTestFile(kept, "older");
    const QString aside = root.file("aside");

    // Calls the two steps separately, unlike complete(), to look at the state between them.
    settle(KeepArchives::completeRestoredPackage(folder, aside, setup()));

    EXPECT_EQ(bytesOf(kept), QByteArray("older")) << "a kept video changed before the install";
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + GenerationFiles::backupVideosFolder)) << "the package carries videos";
    // Aside, a video bears only its move's name. The pet's folder is added when it is handed over,
    // which is why that call needs the id.
    EXPECT_EQ(entries(aside), QStringList{QStringLiteral("walk.mp4")});

    KeepArchives::handOverVideos(aside, id, setup());

    EXPECT_EQ(bytesOf(kept), videoBytes(QStringLiteral("walk")));
    // The videos are moved and not copied, so nothing remains in the aside folder.
    EXPECT_TRUE(entries(aside).isEmpty());
}

TEST_F(KeepArchivesTest, OnlyTheVideosOfTheProfilesMovesComeHomeUnderTheirOwnNames)
{
    writeVideo(QStringLiteral("walk"), videos);
    const QString folder = restored(setup());
    // A downloaded archive may carry anything in its videos folder.
    const QString carried = folder + u'/' + GenerationFiles::backupVideosFolder;
    // Three files that must not come home: one with the wrong ending, one with an empty move name,
    // and one named after a move the profile doesn't have.
    writeTestFile(carried + QStringLiteral("/walk.txt"), "not a video");
    writeTestFile(carried + QStringLiteral("/.mp4"), "no name");
    writeTestFile(carried + QStringLiteral("/fly.mp4"), "no such move");
    const QString freshVideos = root.file("fresh/Videos");

    complete(folder, setup(freshVideos));

    const QString kept = freshVideos + u'/' + folderName;
    // Hidden files are listed too, or a stray ".mp4" would go unnoticed.
    EXPECT_EQ(QDir(kept).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("walk.mp4")});
    EXPECT_EQ(bytesOf(kept + QStringLiteral("/walk.mp4")), videoBytes(QStringLiteral("walk")));
}

TEST_F(KeepArchivesTest, AFailedCutIsThrownAndNothingIsSaved)
{
    for (const QString move : {"walk", "standUp"})
        writeVideo(move, videos);
    const QString folder = restored(setup());
    const QByteArray manifestBefore = bytesOf(folder + QStringLiteral("/manifest.json"));
    // "standUp" fails while "walk" can be cut. The manifest must stay unchanged even if the walk
    // was already done by then, so it is not saved move by move.
    cuts->failOn = QStringLiteral("standUp");

    EXPECT_THROW(complete(folder, setup(root.file("fresh/Videos"))),
                 MoveCut::Failure);
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/manifest.json")), manifestBefore);
}

TEST_F(KeepArchivesTest, AnAdoptedPetGetsItsSheetsFromTheSamplePet)
{
    const QString samples = root.file("sample");
    for (const QString clip : {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"})
        writeTestFile(samples + u'/' + sheetOf(clip), "sample " + clip.toUtf8());
    // The sample package is built in memory with this pet's manifest; its folder holds only the
    // sheets, which is all the completion takes from it here.
    sample = ObjectPackage(samples, pet().manifest);
    // The sample and the adoption both have to be in place before restored(), which reads the
    // cloud record and makes an environment.
    markAdopted();
    const QString folder = restored(setup());
    // Makes sure the kept copy really left the sheets out. If they were still there, the rest of
    // the test would prove nothing.
    ASSERT_FALSE(tree(folder).contains(sheetOf(QStringLiteral("walk"))));
    const QByteArray manifestBefore = bytesOf(folder + QStringLiteral("/manifest.json"));

    complete(folder, setup());

    for (const QString clip : {"walk-start", "walk", "walk-stop", "standUp", "sitIdle"})
        EXPECT_EQ(bytesOf(folder + u'/' + sheetOf(clip)), "sample " + clip.toUtf8());
    // An adopted pet's sheets are copied and never cut, so the clips in the manifest stay as they
    // are and the file is not rewritten.
    EXPECT_TRUE(cuts->calls.empty());
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/manifest.json")), manifestBefore);
}

TEST_F(KeepArchivesTest, AnAdoptedPetFailsWhenTheSamplePetLacksASheet)
{
    const QString samples = root.file("sample");
    // The sample has one of the five sheets needed. A sheet it lacks is an error, not a gap left
    // in the pet.
    writeTestFile(samples + u'/' + sheetOf(QStringLiteral("walk")), "sample walk");
    sample = ObjectPackage(samples, pet().manifest);
    markAdopted();
    const QString folder = restored(setup());

    EXPECT_THROW(complete(folder, setup()), FileError);
}

// Hostile kept zips: a manifest whose paths or id lead out of the package.
struct HostileCase {
    const char* name;
    // Changes the manifest of the unpacked package before it is saved again, so the completion
    // reads it like one that arrived in a zip.
    std::function<void(ObjectManifest&)> edit;
};

TEST_F(KeepArchivesTest, AHostileRestoredManifestIsRefusedBeforeAnythingIsWritten)
{
    // Sheet and pose paths are joined to the package folder, and the id names a folder for the
    // videos. Each row makes one of them point elsewhere, and the completion must refuse all of
    // them with the same kind of error.
    const std::vector<HostileCase> cases = {
        {"a sheet two levels up",
         [](ObjectManifest& m) { m.look.clips[QStringLiteral("walk")].sheet = QStringLiteral("../../x"); }},
        {"an absolute sheet",
         [&](ObjectManifest& m) { m.look.clips[QStringLiteral("walk")].sheet = root.file("abs-x"); }},
        {"an id two levels up", [](ObjectManifest& m) { m.id = ObjectID(QStringLiteral("../..")); }},
        {"an id that is a parent folder", [](ObjectManifest& m) { m.id = ObjectID(QStringLiteral("..")); }},
        {"a pose picture leading out",
         [](ObjectManifest& m) { m.look.poses[QStringLiteral("stand")] = QStringLiteral("../y.png"); }},
    };
    // The kept copy carries videos and has its sheets left out, so a completion would write both.
    for (const QString move : {"walk", "standUp", "sitIdle"})
        writeVideo(move, videos);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cuts->calls.clear();
        const QString area = root.file(QStringLiteral("hostile-%1").arg(++round));
        QDir().mkpath(area);
        // The zip and the unpacked package both lie inside this round's area. The package is at
        // "hostile-1/restore/me__kit-a1b2c3", so "../../x" leads to "hostile-1/x", where the
        // comparison of the area would find it.
        const QString folder = restored(setup(), QStringLiteral("hostile-%1/restore").arg(round));
        ObjectPackage edited = ObjectPackage::load(folder);
        c.edit(edited.manifest);
        edited.save();
        // Taken after the edited manifest was saved, so any difference comes from the completion.
        // The second list covers the whole test folder, including the absolute path and the aside
        // folder.
        const std::set<QString> before = tree(area);
        const std::set<QString> everywhere = tree(root.path());
        const QString freshVideos = area + QStringLiteral("/data/Videos");

        EXPECT_THROW(complete(folder, setup(freshVideos)), PackageError);

        EXPECT_EQ(tree(area), before);
        EXPECT_EQ(tree(root.path()), everywhere);
        // tree() lists files only, so a videos folder that was created but left empty needs this
        // check of its own.
        EXPECT_FALSE(QFileInfo::exists(freshVideos));
        EXPECT_TRUE(cuts->calls.empty());
    }
}

TEST_F(KeepArchivesTest, ACopyForKeepingNeverRemovesFilesOutsideThePackage)
{
    writeTestFile(objects + QStringLiteral("/victim.png"), "victim");
    writeTestFile(root.file("victim.png"), "victim");
    ObjectPackage edited = pet();
    // Seen from the saved package, "../victim.png" is the file in the objects folder and
    // "../../../victim.png" the one in the test folder. The copy lies three levels deep as well,
    // so the second path reaches the same file from there.
    edited.manifest.look.clips[QStringLiteral("sitIdle")].sheet = QStringLiteral("../victim.png");
    edited.manifest.look.clips[QStringLiteral("standUp")].sheet = QStringLiteral("../../../victim.png");
    edited.save();
    markAdopted(); // an adopted pet's copy removes every sheet

    // The paths leading out are passed over, and the copy is still made.
    const QString copy = KeepArchives::keepCopy(ObjectPackage::load(package), setup());

    EXPECT_EQ(bytesOf(objects + QStringLiteral("/victim.png")), QByteArray("victim"));
    EXPECT_EQ(bytesOf(root.file("victim.png")), QByteArray("victim"));
    // Inside the copy the safe sheets are gone.
    EXPECT_FALSE(QFileInfo::exists(copy + u'/' + sheetOf(QStringLiteral("walk"))));
}

TEST_F(KeepArchivesTest, AVisitorArchiveNeverRemovesFilesOutsideThePackage)
{
    ObjectPackage edited = pet();
    edited.manifest.look.clips[QStringLiteral("sitIdle")].sheet = QStringLiteral("../victim.png");
    // The copy lies at "tmp/tarvel-keep-…/me__kit-a1b2c3", so two levels up is the temporary
    // folder itself, outside the work folder that is removed at the end.
    edited.manifest.look.poses[QStringLiteral("sit")] = QStringLiteral("../../victim-pose.png");
    edited.save();
    const QString copy = KeepArchives::temporaryCopy(package, temporary);
    // Beside the copy's work folder, where the pose picture's path leads.
    writeTestFile(temporary + QStringLiteral("/victim-pose.png"), "victim");

    // Whether an archive comes out of this is left open; the test only asks that slimming and
    // cleanup touch nothing beside the work folder.
    KeepArchives::makeVisitorArchive(copy, root.file("visitor.zip"), temporary);

    EXPECT_EQ(bytesOf(temporary + QStringLiteral("/victim-pose.png")), QByteArray("victim"));
}

// ---- moving files ----

TEST(KeepArchivesMove, MovingRefusesToReplaceAndKeepsTheSource)
{
    TempFolder folder;
    const QString from = folder.write("a/video.mp4", "new");
    const QString to = folder.write("b/video.mp4", "old");
    // Refusing must come before anything is changed: both files keep their bytes, so the caller
    // can still decide what to do with the source.
    EXPECT_THROW(KeepArchives::moveFile(from, to), FileError);
    EXPECT_EQ(bytesOf(to), QByteArray("old"));
    EXPECT_EQ(bytesOf(from), QByteArray("new"));
}

TEST(KeepArchivesMove, MovingWorksAcrossFileSystems)
{
    // /dev/shm is a tmpfs; the test folder normally lies on another file system.
    TempFolder folder;
    QTemporaryDir memory(QStringLiteral("/dev/shm/tarvel-move-XXXXXX"));
    // Two paths are on the same file system when their device numbers agree. A plain rename would
    // then do, and the test would not reach the case it is about, so it is skipped.
    struct stat a {}, b {};
    if (!memory.isValid() || ::stat(QFile::encodeName(memory.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(folder.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    // 307200 bytes, enough for a copy that stops early to show in the comparison.
    const QByteArray bytes(300 * 1024, 'v');
    const QString from = memory.path() + QStringLiteral("/walk.mp4");
    // The file is then set to mode 0640, which a newly created file would hardly have by default,
    // so the check at the end shows that the mode moved along.
    writeTestFile(from, bytes);
    ::chmod(QFile::encodeName(from).constData(), 0640);
    const QString to = folder.file("Videos/walk.mp4");
    // The target's folder is made beforehand; this test doesn't ask moveFile to create it.
    QDir().mkpath(QFileInfo(to).path());

    KeepArchives::moveFile(from, to);

    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(bytesOf(to), bytes);
    // ReadOther is in the mask though not in the expected value, so a copy that ended up readable
    // for everyone, such as 0644, fails.
    EXPECT_EQ(QFileInfo(to).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST(KeepArchivesAppSetup, IsMadeAfreshOnEachCallByWhatWasInstalled)
{
    int made = 0;
    // The installed function refers to the local counter, so it must be replaced before this test
    // returns. The checks below are EXPECTs and not ASSERTs, so a failing one does not skip that
    // last step.
    KeepArchives::Environment::installApp([&made] {
        KeepArchives::Environment setup;
        setup.videosFolder = QStringLiteral("/videos/%1").arg(++made);
        return setup;
    });

    // Two calls give "/videos/1" and "/videos/2": nothing is cached between them, and the count
    // confirms that the function ran once per call.
    EXPECT_EQ(KeepArchives::Environment::app().videosFolder, QStringLiteral("/videos/1"));
    EXPECT_EQ(KeepArchives::Environment::app().videosFolder, QStringLiteral("/videos/2"));
    EXPECT_EQ(made, 2);

    composeEngines(); // the app's setup again, for the tests after this one
}

} // namespace
