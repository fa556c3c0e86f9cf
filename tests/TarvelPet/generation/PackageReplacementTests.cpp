/*
 * Checks that replacing an installed pet package, with or without its kept move video, either goes
 * through completely, leaves the disk as it was, or names a recovery video when the undo fails
 * too. The package tests share a fixture that builds one pet in a temporary folder. They give
 * replacePackage an edit that works on a staged copy, sometimes with a token check that cancels or
 * rename hooks that fail on purpose. Exchanging the staged copy with the package folder is the
 * commit. Folder snapshots from before and after reveal anything changed or left over. The other
 * tests cover the rename helpers, the rollback message and the staging sweep.
 */
#include "generation/PackageReplacement.h"

#include <TempFolder.h>

#include <AsyncLimit.h>
#include <Files.h>
#include <JSONValue.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

using namespace TarvelKit;
namespace Replace = PackageReplacement;

namespace {

// Every file (with its bytes) and folder (as "<folder>") under `root`, hidden ones included, by
// relative path. Links are listed with their target.
std::map<QString, QByteArray> folderSnapshot(const QString& root)
{
    std::map<QString, QByteArray> tree;
    // System makes dangling links show up as well. Without FollowSymlinks the iterator lists a
    // link but does not descend into it, so files behind a link do not appear a second time under
    // the link's path.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        // The link test must come first: isDir() looks through a link, so a link to a folder would
        // otherwise be recorded as "<folder>" and lose its target.
        if (info.isSymLink())
            tree[relative] = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            tree[relative] = "<folder>";
        else
            tree[relative] = readFile(path);
    }
    return tree;
}

// The names in a folder that start with `prefix`.
QStringList namesStartingWith(const QString& folder, const QString& prefix)
{
    // Hidden is needed because the staging prefixes begin with a dot. The prefix becomes part of a
    // wildcard pattern, so characters such as ? or [ in it would not be matched literally. A
    // folder that does not exist gives an empty list.
    return QDir(folder).entryList({prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Thrown by a test's own edit. Having a separate type lets the test tell that the edit's exception
// came out with its type intact, since other errors, std::system_error among them, are runtime
// errors too.
struct EditBroke : std::runtime_error {
    EditBroke() : std::runtime_error("the change broke") {}
};

// Adds a "sit" pose with its picture: a change that validates.
void addSitPose(ObjectPackage& staged)
{
    // The picture goes into the staged folder and the manifest is changed in memory only. The edit
    // does not save; writing the manifest is left to replacePackage, which runs the edit.
    writeTestFile(staged.root() + QStringLiteral("/look/poses/sit.png"), "sit picture");
    staged.manifest.look.poses[QStringLiteral("sit")] = QStringLiteral("look/poses/sit.png");
}

// A cut clip looping on "stand", its sheet at look/clips/<sheetName>.png.
MoveCut::Made madeClip(const QString& name, const QString& sheetName, const QByteArray& sheet)
{
    // The sheet name is separate from the clip name so that two clips can share a name and still
    // have different sheet files, as twoClipsOfOneNameLeaveTheLaterOne needs.
    Clip clip(QStringLiteral("look/clips/") + sheetName + QStringLiteral(".png"), {FrameRect(0, 0, 8, 8)}, std::nullopt,
              std::nullopt, 12, Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt,
              false, std::nullopt);
    return MoveCut::Made{name, clip, sheet};
}

// A token check that passes `passes` times and then throws as a cancelled job's does.
std::function<void()> tokenFailingAfter(int passes, int& calls)
{
    // The counter is captured by reference, so it must outlive the returned function, and the
    // caller can read how many checks were made. With passes = 2, calls 1 and 2 return and call 3
    // throws; with 0 the very first call throws.
    return [passes, &calls] {
        if (++calls > passes)
            throw CancellationError();
    };
}

// One installed pet in a library folder, its kept move videos in a Videos folder, a fresh download.
class Replacement : public ::testing::Test {
protected:
    // Runs before each test, not before each case of a table, so tests that loop over cases have
    // to reset the kept video themselves. The kept video is deliberately not created here; a test
    // that wants one calls keepOldVideo().
    void SetUp() override
    {
        QDir().mkpath(library);
        QDir().mkpath(videos);
        writeTestFile(root + QStringLiteral("/look/still.png"), "still");
        writeTestFile(root + QStringLiteral("/look/poses/stand.png"), "stand");
        writeTestFile(root + QStringLiteral("/source/canvas.json"), "{\"ground\": 900}");
        // A hidden file in the package shows up in the snapshots, so a staged copy that skipped
        // hidden files would make the comparison after a commit fail.
        writeTestFile(root + QStringLiteral("/.hidden"), "kept too");
        // Saving writes manifest.json into the root, which package() needs in order to load the
        // pet.
        ObjectPackage(root, ObjectManifest::pet(ObjectID(QStringLiteral("me/cat-123abc")),
                                                LocalizedText{{QStringLiteral("en"), QStringLiteral("Cat")}},
                                                QStringLiteral("stand"), 1.2, 0.1))
            .save();
        writeTestFile(fresh, "new video");
    }

    // Reads from disk on each call, so a test sees what was really written and not a value it
    // still holds in memory.
    ObjectPackage package() const { return ObjectPackage::load(root); }

    void keepOldVideo() const { writeTestFile(kept, "old video"); }

    // Nothing staged is left beside the package or the kept video.
    void expectNoStaging() const
    {
        EXPECT_EQ(namesStartingWith(library, QStringLiteral(".pet-")), QStringList());
        EXPECT_EQ(namesStartingWith(videos, QStringLiteral(".video-")), QStringList());
    }

    // Members are initialised in the order they are declared: temp has to come before the paths
    // built from it, library before root, and videos before kept.
    TempFolder temp;
    const QString library = temp.file(QStringLiteral("Objects"));
    const QString root = library + QStringLiteral("/me__cat-123abc");
    const QString videos = temp.file(QStringLiteral("Videos/me__cat-123abc"));
    const QString kept = videos + QStringLiteral("/walk.mp4");
    const QString fresh = temp.file(QStringLiteral("download.mp4"));
};

TEST(RenameErrors, errnoBecomesAGenericSystemErrorAndUnknownValuesBecomeEIO)
{
    struct Case {
        int given;
        int expected;
    };
    // Real error numbers pass through unchanged. Zero, a negative number and a number with no
    // known meaning all come out as EIO, so the result can't be mistaken for success.
    const Case cases[] = {{ENOENT, ENOENT}, {EXDEV, EXDEV}, {EINVAL, EINVAL}, {0, EIO}, {-3, EIO}, {99999, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::system_error error = Replace::systemError(c.given);
        EXPECT_EQ(error.code().value(), c.expected);
        // The category matters as well as the number: error codes compare equal only when both
        // match, and the tests below compare against generic codes.
        EXPECT_EQ(error.code().category(), std::generic_category());
    }
}

TEST(RenameErrors, renamesExchangeAndRefuseToReplace)
{
    TempFolder temp;
    temp.write(QStringLiteral("a/file"), "in a");
    const QString b = temp.write(QStringLiteral("b"), "b is a file");
    // A folder and a plain file trade places here, which shows that the exchange does not need
    // both sides to be of the same kind. From here on "a" is the file and "b" is the folder.
    Replace::exchangePaths(temp.file(QStringLiteral("a")), b);
    EXPECT_EQ(readFile(temp.file(QStringLiteral("a"))), QByteArray("b is a file"));
    EXPECT_EQ(readFile(temp.file(QStringLiteral("b/file"))), QByteArray("in a"));

    struct Case {
        const char* name;
        std::function<void()> rename;
        int errorNumber;
    };
    // The lambdas in the table run later, inside the loop, so they see the layout left by the
    // exchange above. None of the three is expected to change anything, so the cases do not depend
    // on their order.
    const auto at = [&](const char* relative) { return temp.file(QString::fromLatin1(relative)); };
    const Case cases[] = {
        {"exchange with a missing path", [&] { Replace::exchangePaths(at("a"), at("none")); }, ENOENT},
        {"move onto an existing file", [&] { Replace::moveWithoutReplacing(at("a"), at("b/file")); }, EEXIST},
        {"move a missing path", [&] { Replace::moveWithoutReplacing(at("none"), at("c")); }, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.rename();
            // Records a failure without throwing, so the handler below does not swallow it.
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::error_code(c.errorNumber, std::generic_category()));
        }
    }
    // Both files are where the exchange put them: the refused move replaced nothing.
    EXPECT_EQ(readFile(temp.file(QStringLiteral("a"))), QByteArray("b is a file"));
    EXPECT_EQ(readFile(temp.file(QStringLiteral("b/file"))), QByteArray("in a"));

    Replace::moveWithoutReplacing(temp.file(QStringLiteral("a")), temp.file(QStringLiteral("c")));
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("a"))));
    EXPECT_EQ(readFile(temp.file(QStringLiteral("c"))), QByteArray("b is a file"));
}

TEST(AssetRollbackFailureText, namesTheRecoveryVideo)
{
    const QString backup = QStringLiteral("/data/Videos/me__cat/.video-1.mp4");
    const AssetRollbackFailure failure(backup);
    EXPECT_EQ(failure.backup(), backup);
    EXPECT_EQ(failure.describe(), QStringLiteral("The replacement could not be completed. A recovery video has been kept "
                                                 "at /data/Videos/me__cat/.video-1.mp4; check the saved assets before "
                                                 "trying again."));
    EXPECT_EQ(failure.message(), failure.describe()); // no translation installed
}

TEST_F(Replacement, failuresLeaveThePackageAndTheKeptVideoAsTheyWere)
{
    // One way to make a replacement fail, and the test for the exception that must come out of it.
    // Each case runs on the same package, which works because the case before it must have left
    // everything unchanged.
    struct Case {
        const char* name;
        bool withVideo;
        bool keptExists;
        Replace::Edit edit;
        int tokenPasses;              // checks that pass before the token goes stale
        bool commitFails;             // the exchange of the package folders fails with EXDEV
        std::function<bool(std::exception_ptr)> expected;
    };
    // Turns a typed test into one that takes any exception: it rethrows, and a type other than E
    // gives false. E is deduced from the std::function argument, so callers wrap their lambda in
    // std::function; a bare lambda would not deduce.
    const auto is = []<class E>(std::function<bool(const E&)> test) {
        return [test](std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const E& e) {
                return test(e);
            } catch (...) {
                return false;
            }
        };
    };
    const auto cancelled = is(std::function([](const CancellationError&) { return true; }));
    const auto crossDevice = is(std::function([](const std::system_error& e) { return e.code().value() == EXDEV; }));
    const Replace::Edit nameAMissingPose = [](ObjectPackage& staged) {
        // The sit pose is complete, so "jump" is the one entry without a file. The edit itself
        // returns normally, which means the refusal has to come from a check made after it.
        addSitPose(staged);
        staged.manifest.look.poses[QStringLiteral("jump")] = QStringLiteral("look/poses/jump.png"); // no such file
    };
    // The passes pick the check that fails. With a video the first check comes before the video
    // copy, the second after it and the third at the commit, so 2 passes reach the commit. Without
    // a video the middle check drops out and 1 pass is enough. The value 9 is more than a run
    // uses, so those cases fail for another reason.
    const Case cases[] = {
        {"the change throws", false, false, [](ObjectPackage& staged) { addSitPose(staged); throw EditBroke(); }, 9, false,
         is(std::function([](const EditBroke&) { return true; }))},
        {"the change names a missing file", true, true, nameAMissingPose, 9, false,
         is(std::function([](const PackageError& e) {
             // The emptiness test is needed because all_of is true for an empty list, and an error
             // without issues would otherwise be accepted.
             return e.kind() == PackageError::Kind::invalid && !e.issues().empty()
                    && std::all_of(e.issues().begin(), e.issues().end(), [](const ValidationIssue& issue) {
                           return issue.severity == ValidationIssue::Severity::error;
                       });
         }))},
        {"stale before the video", true, true, addSitPose, 0, false, cancelled},
        {"stale after the video copy", true, true, addSitPose, 1, false, cancelled},
        {"stale at the commit, video kept before", true, true, addSitPose, 2, false, cancelled},
        {"stale at the commit, no video kept before", true, false, addSitPose, 2, false, cancelled},
        {"stale at the commit, no video", false, false, addSitPose, 1, false, cancelled},
        {"commit fails, no video", false, false, addSitPose, 9, true, crossDevice},
        {"commit fails, video kept before", true, true, addSitPose, 9, true, crossDevice},
        {"commit fails, no video kept before", true, false, addSitPose, 9, true, crossDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left its old video in place; it is removed so that keptExists
        // alone decides the starting state. The snapshots are taken only after this setup.
        QFile::remove(kept);
        if (c.keptExists)
            keepOldVideo();
        const auto packageBefore = folderSnapshot(root);
        const auto videosBefore = folderSnapshot(videos);

        Replace::Renames renames;
        int commits = 0;
        if (c.commitFails)
            renames.exchange = [&](const QString& a, const QString& b) {
                // The commit is recognised by its second path being the package root. Other
                // exchanges, such as the one that puts the video in place or undoes it, still run
                // for real, so the rollback can work.
                if (b == root) {
                    ++commits;
                    throw Replace::systemError(EXDEV);
                }
                Replace::exchangePaths(a, b);
            };
        int checks = 0;
        std::optional<Replace::VideoPair> video;
        if (c.withVideo)
            video = Replace::VideoPair{fresh, kept};
        try {
            Replace::replacePackage(package(), video, c.edit, tokenFailingAfter(c.tokenPasses, checks), renames);
            ADD_FAILURE() << "no error";
        } catch (...) {
            EXPECT_TRUE(c.expected(std::current_exception()));
        }
        // A failing commit is tried once and not repeated. In the cases that fail earlier the
        // counter stays at 0 because the hook is not installed.
        EXPECT_EQ(commits, c.commitFails ? 1 : 0);
        EXPECT_EQ(folderSnapshot(root), packageBefore);
        EXPECT_EQ(folderSnapshot(videos), videosBefore);
        expectNoStaging();
        EXPECT_EQ(readFile(fresh), QByteArray("new video")); // copied, never moved
    }
}

TEST_F(Replacement, aFailedCopyLeavesNoPartialCopy)
{
    // A file nested so deep that its path fits beside the package folder's short name but not
    // beside the longer staging name: the copy fails half-way.
    QString deepest = root;
    // The file path ends up at least 4072 characters long, which fits under 4096. The staging name
    // adds 27, giving 4099, which does not. Folder names are cut to 200 characters so that no
    // single name exceeds the usual limit of 255; it must be the whole path that is too long.
    const qsizetype longest = 4070; // PATH_MAX is 4096; the staging name is 27 characters longer
    while (deepest.size() < longest)
        deepest += u'/' + QString(std::min<qsizetype>(200, longest - deepest.size()), u'd');
    writeTestFile(deepest + QStringLiteral("/f"), "deep");
    const auto before = folderSnapshot(root);

    try {
        // The empty last argument means that no token check is supplied, so cancellation can't be
        // the cause of the failure.
        Replace::replacePackage(package(), Replace::VideoPair{fresh, kept}, addSitPose, {});
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENAMETOOLONG);
    }
    EXPECT_EQ(folderSnapshot(root), before);
    expectNoStaging();
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(Replacement, aKeptVideoPlaceHoldingAFolderIsRefusedBeforeAnythingMoves)
{
    // Puts a folder where the video file belongs. An exchange would accept this, since it swaps
    // files with folders, so the refusal has to come from a check made before any rename.
    QDir().mkpath(kept);
    writeTestFile(kept + QStringLiteral("/inside"), "not a video");
    const auto packageBefore = folderSnapshot(root);
    const auto videosBefore = folderSnapshot(videos);
    int renamesMade = 0;
    Replace::Renames renames;
    // Both hooks count and then do the real rename, so a count of 0 shows that neither kind of
    // rename was tried, not merely that one was undone.
    renames.exchange = [&](const QString& a, const QString& b) { ++renamesMade; Replace::exchangePaths(a, b); };
    renames.moveWithoutReplacing = [&](const QString& a, const QString& b) { ++renamesMade; Replace::moveWithoutReplacing(a, b); };

    try {
        Replace::replacePackage(package(), Replace::VideoPair{fresh, kept}, addSitPose, {}, renames);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), kept);
        EXPECT_EQ(e.errorNumber(), EISDIR);
    }
    EXPECT_EQ(renamesMade, 0);
    EXPECT_EQ(folderSnapshot(root), packageBefore);
    EXPECT_EQ(folderSnapshot(videos), videosBefore);
    expectNoStaging();
}

TEST_F(Replacement, aFailedUndoKeepsTheRecoveryVideo)
{
    struct Case {
        const char* name;
        bool keptExists;
        QByteArray recovered; // what the recovery video holds
    };
    // With an old video, the exchange has already put the new one in its place, so the old one is
    // what must be saved. Without one, the new video was moved to the kept path and can't be taken
    // back, so it is the recovery video itself.
    const Case cases[] = {{"an old video was kept", true, "old video"}, {"no video was kept", false, "new video"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kept);
        // Clears what an earlier case may have left in the shared videos folder, since the search
        // for .video- names below must find only this case's files.
        for (const QString& name : namesStartingWith(videos, QStringLiteral(".video-")))
            QFile::remove(videos + u'/' + name);
        if (c.keptExists)
            keepOldVideo();
        const auto packageBefore = folderSnapshot(root);

        // The commit fails, and so does every rename after it.
        bool broken = false;
        Replace::Renames renames;
        renames.exchange = [&](const QString& a, const QString& b) {
            // The flag is set before it is tested, so the commit is itself the first rename to
            // fail. Renames before it, which put the video in place, succeed; without them there
            // would be nothing to undo.
            if (b == root)
                broken = true;
            if (broken)
                throw Replace::systemError(EIO);
            Replace::exchangePaths(a, b);
        };
        renames.moveWithoutReplacing = [&](const QString& a, const QString& b) {
            if (broken)
                throw Replace::systemError(EIO);
            Replace::moveWithoutReplacing(a, b);
        };
        try {
            Replace::replacePackage(package(), Replace::VideoPair{fresh, kept}, addSitPose, {}, renames);
            ADD_FAILURE() << "no error";
        } catch (const AssetRollbackFailure& e) {
            EXPECT_EQ(readFile(e.backup()), c.recovered);
            const QStringList staged = namesStartingWith(videos, QStringLiteral(".video-"));
            if (c.keptExists) {
                // The old video waits under a name of its own, which the next start's sweep of
                // staging copies leaves alone; the new one stayed in place.
                EXPECT_EQ(staged, QStringList());
                const QStringList recovered = namesStartingWith(videos, QStringLiteral("recovered-"));
                // An ASSERT, not an EXPECT, because the next line reads element 0 and must not run
                // on an empty list.
                ASSERT_EQ(recovered.size(), 1);
                EXPECT_EQ(e.backup(), videos + u'/' + recovered[0]);
                EXPECT_EQ(readFile(kept), QByteArray("new video"));
                // The sweep takes the folder that holds the pets' video folders, so the parent of
                // videos is passed.
                Replace::sweepStaging(library, QFileInfo(videos).path());
                EXPECT_EQ(readFile(e.backup()), c.recovered);
                QFile::remove(e.backup());
            } else {
                EXPECT_EQ(e.backup(), kept);
                EXPECT_EQ(staged, QStringList());
            }
        }
        // Shows that the run got as far as the commit; an earlier failure would leave the flag
        // false.
        EXPECT_TRUE(broken);
        EXPECT_EQ(folderSnapshot(root), packageBefore);
        EXPECT_EQ(namesStartingWith(library, QStringLiteral(".pet-")), QStringList());
    }
}

TEST_F(Replacement, aCommittedChangeReplacesThePackageAndTheKeptVideo)
{
    struct Case {
        const char* name;
        bool keptExists;
        QString pose; // the pose the change adds
    };
    // The package is not reset between cases, so the second one starts with "sit" already
    // installed and must add a different pose. The ASSERT at the start of the loop guards this.
    const Case cases[] = {{"an old video was kept", true, QStringLiteral("sit")},
                          {"no video was kept", false, QStringLiteral("lie")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(kept);
        if (c.keptExists)
            keepOldVideo();
        const ObjectPackage before = package();
        ASSERT_FALSE(before.manifest.look.poses.contains(c.pose));
        const QString picture = QStringLiteral("look/poses/") + c.pose + QStringLiteral(".png");
        // The expected result is the old tree plus the one new picture, whose bytes are the pose
        // name. manifest.json is dropped from both sides further down because the commit rewrites
        // it; the new pose is checked through the loaded package instead.
        auto expected = folderSnapshot(root);
        expected[picture] = c.pose.toUtf8();
        const Replace::Edit addPose = [&](ObjectPackage& staged) {
            writeTestFile(staged.root() + u'/' + picture, c.pose.toUtf8());
            staged.manifest.look.poses[c.pose] = picture;
        };

        int checks = 0;
        // Three passes are just enough for a replacement with a video. A fourth check would throw
        // and fail the test, and fewer would miss the count expected below.
        Replace::replacePackage(before, Replace::VideoPair{fresh, kept}, addPose, tokenFailingAfter(3, checks));

        EXPECT_EQ(checks, 3);
        const ObjectPackage after = package();
        EXPECT_EQ(after.manifest.look.poses.at(c.pose), picture);
        auto files = folderSnapshot(root);
        files.erase(QStringLiteral("manifest.json"));
        expected.erase(QStringLiteral("manifest.json"));
        EXPECT_EQ(files, expected);
        EXPECT_EQ(readFile(kept), QByteArray("new video"));
        EXPECT_EQ(QDir(videos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("walk.mp4")}); // the old video is gone
        expectNoStaging();
    }
}

TEST_F(Replacement, theStagedPackageIsTheCallersValueWithUnknownKeysKept)
{
    // A manifest key this version does not know survives the rewrite; the manifest comes from the
    // caller's value, not from disk.
    QFile file(root + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // Inserts right after the opening brace. The trailing comma keeps the JSON valid because other
    // keys follow.
    text.insert(text.indexOf('{') + 1, "\n  \"futureKey\": {\"kept\": true},");
    writeTestFile(root + QStringLiteral("/manifest.json"), text);
    ObjectPackage value = package();
    ASSERT_TRUE(value.unknown.has_value());
    // Only the value in memory gets the new name; the file on disk still says "Cat". If the staged
    // manifest were read from disk, the check inside the edit would see the old name.
    value.manifest.name = LocalizedText{{QStringLiteral("en"), QStringLiteral("Whiskers")}};

    QString stagedRoot;
    Replace::replacePackage(value, std::nullopt, [&](ObjectPackage& staged) {
        stagedRoot = staged.root();
        EXPECT_EQ(staged.manifest.name, value.manifest.name);
        addSitPose(staged);
    }, {});

    // By now the commit has happened, so only the path's text is examined. Staging sits in the
    // package's own parent folder, because a rename can't cross file systems. The first 5
    // characters are ".pet-", and the rest must contain no lower-case letters.
    EXPECT_TRUE(QFileInfo(stagedRoot).fileName().startsWith(QStringLiteral(".pet-")));
    EXPECT_EQ(QFileInfo(stagedRoot).path(), library);
    EXPECT_EQ(QFileInfo(stagedRoot).fileName().mid(5), QFileInfo(stagedRoot).fileName().mid(5).toUpper());
    const ObjectPackage after = package();
    EXPECT_EQ(after.manifest.name, value.manifest.name);
    EXPECT_TRUE(readFile(root + QStringLiteral("/manifest.json")).contains("futureKey"));
    EXPECT_EQ(after.unknown, value.unknown);
    expectNoStaging();
}

TEST_F(Replacement, twoClipsOfOneNameLeaveTheLaterOne)
{
    // Both "wag" clips have their own sheet, so the checks below can tell which one won: the
    // manifest must name clips[2] with wag-b.png. "nap" between them shows that an unrelated clip
    // is not disturbed, which leaves 2 entries from 3 clips.
    const std::vector<MoveCut::Made> clips = {
        madeClip(QStringLiteral("wag"), QStringLiteral("wag-a"), "first sheet"),
        madeClip(QStringLiteral("nap"), QStringLiteral("nap"), "nap sheet"),
        madeClip(QStringLiteral("wag"), QStringLiteral("wag-b"), "second sheet"),
    };
    Replace::replacePackage(package(), std::nullopt, [&](ObjectPackage& staged) { Replace::installClips(staged, clips); },
                            {});

    const ObjectPackage after = package();
    ASSERT_EQ(after.manifest.look.clips.size(), 2u);
    EXPECT_EQ(after.manifest.look.clips.at(QStringLiteral("wag")), clips[2].clip);
    EXPECT_EQ(after.manifest.look.clips.at(QStringLiteral("nap")), clips[1].clip);
    EXPECT_EQ(readFile(root + QStringLiteral("/look/clips/wag-b.png")), QByteArray("second sheet"));
    EXPECT_EQ(readFile(root + QStringLiteral("/look/clips/nap.png")), QByteArray("nap sheet"));
}

TEST_F(Replacement, aClipSheetOutsideThePackageIsRefused)
{
    const auto before = folderSnapshot(root);
    const std::vector<MoveCut::Made> clips = {madeClip(QStringLiteral("wag"), QStringLiteral("../../escape"), "sheet")};
    EXPECT_THROW(Replace::replacePackage(package(), std::nullopt,
                                         [&](ObjectPackage& staged) { Replace::installClips(staged, clips); }, {}),
                 FileError);
    EXPECT_EQ(folderSnapshot(root), before);
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/escape.png")));
    expectNoStaging();
}

TEST(StagingSweep, removesOnlyWhatReplacementsLeft)
{
    TempFolder temp;
    const QString library = temp.file(QStringLiteral("Objects"));
    const QString videos = temp.file(QStringLiteral("Videos"));
    const QString outside = temp.file(QStringLiteral("outside"));
    // The names differ from real leftovers in one respect at a time: a plain file called .pet-, a
    // folder without the leading dot, a .video- file directly in Videos, a .video- folder, and
    // links with matching names. All of these must survive.
    temp.write(QStringLiteral("Objects/.pet-1111/manifest.json"), "{}");
    temp.write(QStringLiteral("Objects/.pet-2222/look/still.png"), "still");
    temp.write(QStringLiteral("Objects/me__cat/manifest.json"), "{}");
    temp.write(QStringLiteral("Objects/.pet-file"), "a file, not a staging folder");
    temp.write(QStringLiteral("Objects/pet-1111/manifest.json"), "{}");
    temp.write(QStringLiteral("Videos/me__cat/walk.mp4"), "kept");
    temp.write(QStringLiteral("Videos/me__cat/.video-AAAA.mp4"), "staged");
    temp.write(QStringLiteral("Videos/me__cat/.move-BBBB.mp4"), "download");
    temp.write(QStringLiteral("Videos/me__dog/.video-CCCC.mp4"), "staged");
    temp.write(QStringLiteral("Videos/.video-top.mp4"), "not in a pet folder");
    temp.write(QStringLiteral("Videos/me__dog/.video-folder/inside.mp4"), "a folder");
    temp.write(QStringLiteral("outside/.video-DDDD.mp4"), "reached through a link");
    temp.write(QStringLiteral("outside/.pet-EEEE/manifest.json"), "reached through a link");
    const auto link = [](const QString& target, const QString& path) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData());
    };
    // The links lead to things that would be swept if they were in place themselves. "outside"
    // lies within the temporary folder, so the snapshot also shows whether the sweep reached
    // through a link.
    ASSERT_EQ(link(outside, videos + QStringLiteral("/me__link")), 0);
    ASSERT_EQ(link(outside + QStringLiteral("/.pet-EEEE"), library + QStringLiteral("/.pet-link")), 0);
    ASSERT_EQ(link(outside + QStringLiteral("/.video-DDDD.mp4"), videos + QStringLiteral("/me__cat/.video-link.mp4")), 0);
    // Eight snapshot entries disappear, because each staged folder is listed along with its
    // contents. The ASSERT on erase catches a misspelt path, which would otherwise weaken the
    // comparison.
    auto expected = folderSnapshot(temp.path());
    for (const char* gone : {"Objects/.pet-1111", "Objects/.pet-1111/manifest.json", "Objects/.pet-2222",
                             "Objects/.pet-2222/look", "Objects/.pet-2222/look/still.png",
                             "Videos/me__cat/.video-AAAA.mp4", "Videos/me__cat/.move-BBBB.mp4",
                             "Videos/me__dog/.video-CCCC.mp4"})
        ASSERT_EQ(expected.erase(QString::fromLatin1(gone)), 1u) << gone;

    // A staging folder counts once, whatever it holds: two .pet- folders, two .video- files and
    // one .move- file make 5.
    EXPECT_EQ(Replace::sweepStaging(library, videos), 5);
    EXPECT_EQ(folderSnapshot(temp.path()), expected);
    // A second run finds nothing more, so the entries that were spared are not counted either.
    // Folders that do not exist also give 0 instead of an error.
    EXPECT_EQ(Replace::sweepStaging(library, videos), 0);
    EXPECT_EQ(Replace::sweepStaging(temp.file(QStringLiteral("missing")), temp.file(QStringLiteral("missing too"))), 0);
}

} // namespace
