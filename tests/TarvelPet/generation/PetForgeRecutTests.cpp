// Bringing pets cut by an older version up to date at start: which pets are dealt with and
// stamped, the official look of adopted pets, poses grounded again, moves cut again from their
// kept videos, and walks whose video is gone.

#include "ForgeFixture.h"
#include "TestVideo.h"
#include "generation/DemoGenerator.h"
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Bitmap.h"
#include "pictures/Raster.h"
#include "PetsLogLines.h"
#include "base/PersonScope.h"

#include <Files.h>
#include <JSONCoding.h>
#include <LocalizedText.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QCoroFuture>
#include <cmath>
#include <gtest/gtest.h>

using namespace TarvelKit;
using namespace forgetest;
using MoveSpec = GenerationProfile::MoveSpec;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file. A missing stamp
// therefore compares unequal to "10" without a separate check that the file exists.
QByteArray recutFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Base pose "stand"; the loops "nap" and "stretch" on it (12 frames a second, 2 s) and the walk
// "walk"; packs "rest" (nap, stretch) and "walks" (walk).
GenerationProfile recutProfile()
{
    // The two packs share no move, so a test can tell from a job's packs which of two teaches was
    // taken up. "nap" and "stretch" are alike but for their names, which lets one test give them
    // different kept videos. The gait "walk" yields several clips, among them "walk-start" and
    // "walk-stop".
    return decodeJSON<GenerationProfile>(R"({
      "prompts": {"background": "green"},
      "basePose": {"id": "stand"},
      "poses": [{"id": "sit"}],
      "moves": [
        {"name": "nap", "kind": "loop", "pose": "stand", "seconds": 2, "fps": 12},
        {"name": "stretch", "kind": "loop", "pose": "stand", "seconds": 2, "fps": 12},
        {"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 5}
      ],
      "packs": [
        {"id": "rest", "title": {"en": "Rest"}, "symbol": "star", "moves": ["nap", "stretch"]},
        {"id": "walks", "title": {"en": "Walks"}, "symbol": "star", "moves": ["walk"]}
      ]
    })");
}

// A forge over the rig whose start-up upkeep runs the recut migration, as the app's does.
PetForge& makeRecutForge(ForgeRig& rig)
{
    // The forge before it goes first, so that two of them do not work on the same shelf and data
    // folder at once.
    rig.dropForge();
    PetForge::Environment environment = rig.environment();
    // The hook is what makes the pass part of start-up. Tests that want to set files up between
    // start-up and the pass use rig.makeForge() and call recutOlderMoves() themselves.
    environment.recut = [](PetForge& forge) { return forge.recutOlderMoves(); };
    rig.forge = std::make_unique<PetForge>(rig.shelf, rig.settings, rig.data, environment);
    rig.forgePointer = rig.forge.get();
    // The wait covers the whole pass, real video cuts included, hence its two minutes. It throws
    // rather than asserts because a gtest ASSERT can only be used in a function that returns
    // nothing.
    if (!forgetest::waitUntil([&rig] { return rig.forge->upkeepDone(); }, 120000))
        throw std::runtime_error("the start-up upkeep did not finish");
    return *rig.forge;
}

// The largest difference of one colour channel between two pictures of one size; 256 when
// their sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    // 256 lies above the largest possible difference of two bytes, 255, so a caller's tolerance
    // cannot let it through. Two null pictures have equal sizes and would otherwise pass as alike,
    // hence the second condition.
    if (a.size() != b.size() || a.isNull())
        return 256;
    // Both pictures are brought to four bytes a pixel in one channel order, so byte i means the
    // same in both and width * 4 bytes cover a row, alpha included. Bytes of 200 and 203 give 3,
    // the most the grounding test accepts.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
    return largest;
}

// One pass of the migration on the rig's forge, whose start-up is over.
// Every pass reads the pets' pictures (plates, sheets) on workers: none on the main thread.
void recut(ForgeRig& rig)
{
    // The counter runs on for the whole process, so it is compared with its value just before the
    // pass. Pictures a test reads for its own checks stay out of it as long as they are read
    // before or after this call.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    awaited(rig.forge->recutOlderMoves());
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "a picture was read on the main thread";
}

// The modification time of a file is set back by three days; answers that time.
QDateTime ageFile(const QString& path)
{
    // Three days is far beyond the one second that unchangedSince allows, so a file written again
    // during the test stands out clearly.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile file(path);
    // Qt sets a file's time only while the file is open. ReadWrite keeps the contents, where
    // WriteOnly alone would empty the file.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(old, QFileDevice::FileModificationTime))
        throw std::runtime_error("the file time could not be set");
    return old;
}

// File systems store times with different precision, so a difference below one second counts as
// the same time.
bool unchangedSince(const QString& path, const QDateTime& time)
{
    return std::abs(QFileInfo(path).lastModified().msecsTo(time)) < 1000;
}

// Gives the pet one-frame clips for the named moves (all the clips each move yields).
void learn(ForgeRig& rig, const ObjectID& pet, const QStringList& moves)
{
    // This is the test's own copy of the package. The clips reach the pet through the save at the
    // end, and packages taken from the rig before that do not show them.
    ObjectPackage package = rig.current(pet);
    for (const QString& name : moves) {
        const auto move = rig.profile.move(name);
        // A failed ASSERT leaves only this helper, and the test that called it runs on. The name
        // must be one of the profile's moves.
        ASSERT_TRUE(move) << qPrintable(name);
        // A loop such as "nap" and a gait such as "walk" go the same way here: the profile says
        // which clips belong to the move, so a learned move has its full set. The test of the
        // incomplete walk takes one of them out again.
        for (const MoveSpec::ClipEntry& entry : move->clips()) {
            const QString sheet = QStringLiteral("look/clips/") + entry.name + QStringLiteral(".png");
            // The sheet is 32 by 32 pixels and its one frame covers all of it. A later cut can
            // then be told by a clip of more than one frame.
            writeTestFile(package.root() + u'/' + sheet, pngBytes(blockPicture(32, 32, 0, 32)));
            package.manifest.look.clips[entry.name] =
                Clip(sheet, {FrameRect(0, 0, 32, 32)}, std::nullopt, std::nullopt, 5, entry.span, std::nullopt,
                     std::nullopt, entry.meaning, false, std::nullopt);
        }
    }
    package.save();
    // The manifest was changed on disk, behind the shelf. Reading it again lets rig.current and a
    // forge made later find the clips.
    rig.shelf.reloadTemplates();
}

// The id "me/tofu" becomes the folder "me__tofu". Kept videos lie beside the pets' packages and
// not in them, so a snapshot of a pet's folder does not contain them.
QString keptVideo(ForgeRig& rig, const QString& pet, const QString& move)
{
    return rig.data + QStringLiteral("/Videos/me__") + pet + u'/' + move + QStringLiteral(".mp4");
}

// A kept video that no reader can open.
void keepDamagedVideo(ForgeRig& rig, const QString& pet, const QString& move)
{
    // The damaged video serves as a probe. A pass that takes the pet up tries the cut, fails and
    // logs it, so the log tells whether the pet was dealt with, without the time a real cut takes.
    writeTestFile(keptVideo(rig, pet, move), QByteArray("not a movie at all, only some bytes"));
}

// The bytes come back untrimmed, so a stamp with a line end does not compare equal to "10".
QByteArray stampOf(const ObjectPackage& package)
{
    return recutFileBytes(package.root() + QStringLiteral("/source/cut-version"));
}

// A small official look: the still and the pose "stand", one clip "nap", the plate and canvas
// picture of "stand" and a canvas record; height 0.5, foot 0.1. `without` leaves one item out.
struct OfficialCat {
    QString folder;
    ObjectManifest manifest;

    // The constructor writes a complete package to disk and keeps the manifest, so tests can
    // compare a pet's look with it. Just the three items under "source" can be left out; the look
    // itself is written in any case.
    OfficialCat(const QString& folder, const QString& without = {}) : folder(folder)
    {
        const QImage still = blockPicture(48, 48, 8, 40, QColor(10, 200, 30));
        writeTestFile(folder + QStringLiteral("/look/still.png"), pngBytes(still));
        writeTestFile(folder + QStringLiteral("/look/poses/stand.png"), pngBytes(still));
        // The sheet is 64 pixels wide because the clip below cuts two frames of 32 pixels from it,
        // at x 0 and x 32.
        writeTestFile(folder + QStringLiteral("/look/clips/nap.png"), pngBytes(blockPicture(64, 32, 0, 32)));
        if (without != QStringLiteral("source/plates"))
            writeTestFile(folder + QStringLiteral("/source/plates/stand.png"), pngBytes(still));
        if (without != QStringLiteral("source/canvas"))
            writeTestFile(folder + QStringLiteral("/source/canvas/stand.png"), pngBytes(blockPicture(96, 54, 8, 40)));
        if (without != QStringLiteral("source/canvas.json"))
            writeTestFile(folder + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(870)));
        // The id and the name differ from those of the pets under test, so it shows whether a pet
        // that takes this look keeps its own.
        manifest = ObjectManifest::pet(ObjectID(QStringLiteral("tarvel/official-cat")),
                                       LocalizedText{{QStringLiteral("en"), QStringLiteral("Official")}},
                                       QStringLiteral("stand"), 0.5, 0.1);
        manifest.look.clips[QStringLiteral("nap")] =
            Clip(QStringLiteral("look/clips/nap.png"), {FrameRect(0, 0, 32, 32), FrameRect(32, 0, 32, 32)},
                 std::nullopt, std::nullopt, 5, Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt,
                 std::nullopt, false, std::nullopt);
        ObjectPackage(folder, manifest).save();
    }
};

// The demo package the migration reads, for as long as it lives.
struct OfficialSource {
    // The folder is a setting of the whole process, so it is taken back on destruction and does
    // not reach the next test. The tests declare this after the rig, so it is undone before the
    // rig and its temporary folder go.
    explicit OfficialSource(const QString& folder) { useDemoCatFolder(folder); }
    ~OfficialSource() { useDemoCatFolder(std::nullopt); }
};

} // namespace

// ---- which pets are dealt with ----

TEST(PetForgeRecut, onlyTheExactCurrentStampSkipsAPet)
{
    struct Case {
        const char* name;
        // The optional keeps apart a stamp file with nothing in it and no stamp file at all; both
        // must lead to the pet being dealt with.
        std::optional<QByteArray> stamp; // none: no file
        bool dealtWith;
    };
    // The stamp is compared byte for byte: "10\n" has three bytes and is not the current version,
    // though a reader that trims would take it for that. The first case alone is skipped.
    const std::vector<Case> cases{
        {"the current version", QByteArray("10"), false},
        {"the current version with a line end", QByteArray("10\n"), true},
        {"the current version with a carriage return", QByteArray("10\r\n"), true},
        {"an older version", QByteArray("9"), true},
        {"a space before it", QByteArray(" 10"), true},
        {"an empty file", QByteArray(), true},
        {"no stamp at all", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        // The profile has to be set before learn, which looks the moves up in it, and before the
        // forge is made.
        rig.profile = recutProfile();
        const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        learn(rig, pet.manifest.id, {QStringLiteral("nap")});
        keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
        // The stamp must be in place before the forge exists, because the pass runs during its
        // start-up.
        if (c.stamp)
            writeTestFile(pet.root() + QStringLiteral("/source/cut-version"), *c.stamp);

        // The log is opened before the forge for the same reason: lines written during start-up
        // would otherwise be missed.
        LogLines log;
        makeRecutForge(rig);
        // A pet dealt with tries its learned move again, which its damaged video refuses.
        EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/tofu nap could not be cut again: ")).size(),
                  c.dealtWith ? 1 : 0);
        // The skipped pet had this stamp already. The others are given it although their cut
        // failed, so a damaged video is not tried again at each start.
        EXPECT_EQ(stampOf(rig.current(pet.manifest.id)), QByteArray("10"));
    }
}

TEST(PetForgeRecut, aPetInTrainingIsLeftForALaterStartAndOthersGoOn)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    rig.generator->fallback.seconds = 100; // the training steps wait until the clock moves
    // The third argument gives this pet what the training below needs; the idle pet is not trained
    // and goes without.
    const ObjectPackage training = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")}, {QStringLiteral("cat")});
    const ObjectPackage idle = rig.installPet(QStringLiteral("miso"), {QStringLiteral("stand")});
    learn(rig, training.manifest.id, {QStringLiteral("nap")});
    learn(rig, idle.manifest.id, {QStringLiteral("nap")});
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
    keepDamagedVideo(rig, QStringLiteral("miso"), QStringLiteral("nap"));
    PetForge& forge = rig.makeForge();

    forge.teach(training.manifest.id, {QStringLiteral("rest")});
    // Without a running task the rest of the test would prove nothing, so this stops it at once.
    ASSERT_TRUE(forge.hasTask(training.manifest.id));
    ASSERT_FALSE(forge.job(training.manifest.id)->failure);

    LogLines log;
    awaited(forge.recutOlderMoves());
    // The pet in training has the same damaged video as the other, so silence here means that it
    // was not tried. The missing stamp matters as much: with it, later passes would skip the pet.
    EXPECT_TRUE(log.naming(QStringLiteral("me/tofu")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(training.root() + QStringLiteral("/source/cut-version")));
    // The pass goes on after the pet it left out: the idle one is tried and stamped.
    EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/miso nap could not be cut again")).size(), 1);
    EXPECT_EQ(stampOf(rig.current(idle.manifest.id)), QByteArray("10"));

    // Once the training has ended, the next pass takes the pet up.
    forge.cancel(training.manifest.id);
    // The task may outlive the call to cancel for a moment, and a pass begun before it is gone
    // would leave the pet out again.
    ASSERT_TRUE(forgetest::waitUntil([&] { return !forge.hasTask(training.manifest.id); }));
    awaited(forge.recutOlderMoves());
    // The log has been open since before the first pass, so a count of one covers both passes:
    // none from the first, one from this.
    EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/tofu nap could not be cut again")).size(), 1);
    EXPECT_EQ(stampOf(rig.current(training.manifest.id)), QByteArray("10"));
}

TEST(PetForgeRecut, aTeachAskedWhileItsMovesAreCutAgainWaitsAndGoesOnOnceItIsReady)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    rig.generator->fallback.seconds = 100; // the training steps wait until the clock moves
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")}, {QStringLiteral("cat")});
    learn(rig, pet.manifest.id, {QStringLiteral("nap")});
    // A cut is handed a PetCanvas. This record gives the pet one, with its ground at row 900.
    writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
    // Every cut waits for the latch, then cuts the video as the forge would.
    struct Latch {
        QPromise<void> promise;
        // Members are initialised in the order they are declared, so the promise has to stand
        // before the future taken from it.
        QFuture<void> open = promise.future();
        int cuts = 0;
    };
    const auto latch = std::make_shared<Latch>();
    // The promise is started here and finished near the end of the test. Until then each cut stays
    // suspended at its co_await.
    latch->promise.start();
    rig.cut = [latch](MoveSpec spec, QString video, PetCanvas canvas, ObjectPackage package, bool lenient,
                      std::stop_token stop) -> QCoro::Task<std::vector<MoveCut::Made>> {
        // The captures of a lambda live in the lambda and not in the coroutine it starts. This
        // local copy keeps the latch alive across the wait, even if the lambda itself is replaced
        // or destroyed.
        const std::shared_ptr<Latch> held = latch;
        // The cut is counted before it waits, so the test can see that the pass has arrived here
        // while it is still held.
        ++held->cuts;
        QFuture<void> open = held->open;
        co_await open;
        // The arguments are moved on to the real cut, which fails on the damaged video once the
        // latch is open. The pass thus ends the way it would without the latch.
        co_return co_await MoveCut::cut(std::move(spec), std::move(video), std::move(canvas), std::move(package),
                                        lenient, std::move(stop));
    };
    PetForge& forge = rig.makeForge();
    // Start-up alone must not have cut anything. Otherwise the count of one below could come from
    // it and not from the pass.
    ASSERT_EQ(latch->cuts, 0);

    // The pass stops at the cut of the kept video, held by the latch (it grounds the poses on a
    // worker first). A teach asked from the pass's start, and again while it waits there, starts
    // nothing yet: it waits for the pet, and says so.
    QCoro::Task<> recutting = forge.recutOlderMoves();
    // A QCoro task runs from the call itself up to its first wait. The pass has therefore begun
    // before this teach, although the event loop has not turned since.
    forge.teach(pet.manifest.id, {QStringLiteral("walks")});
    EXPECT_FALSE(forge.hasTask(pet.manifest.id));
    EXPECT_TRUE(forge.teachWaits(pet.manifest.id));
    // From here on the pass is known to stand inside the cut, which is a later point than the one
    // the first teach met.
    ASSERT_TRUE(forgetest::waitUntil([&] { return latch->cuts == 1; }));
    forge.teach(pet.manifest.id, {QStringLiteral("rest")});
    EXPECT_FALSE(forge.hasTask(pet.manifest.id));
    // Besides having no task, the pet shows no job, so the waiting teach is visible through
    // teachWaits alone.
    EXPECT_FALSE(forge.job(pet.manifest.id));
    EXPECT_TRUE(forge.teachWaits(pet.manifest.id)) << "the last press is what waits";

    // Ready again: the teach goes on by itself, with what was asked last, once.
    latch->promise.finish();
    // The task is moved in because it cannot be copied. Its end marks the pet as free again.
    awaited(std::move(recutting));
    // The waiting teach starts on its own after the pass, not necessarily before awaited returns,
    // so the test polls for it.
    ASSERT_TRUE(forgetest::waitUntil([&] { return forge.hasTask(pet.manifest.id); }));
    EXPECT_FALSE(forge.teachWaits(pet.manifest.id));
    ASSERT_TRUE(forge.job(pet.manifest.id));
    // The list is exactly "rest": the second teach replaced the first and was not added to it. Had
    // both been kept, "walks" would appear here too.
    EXPECT_EQ(forge.job(pet.manifest.id)->packs, QStringList{QStringLiteral("rest")});
    EXPECT_FALSE(forge.job(pet.manifest.id)->failure);
    // The training steps wait for a clock that the test does not move, so the task has to be
    // cancelled before the rig is taken down.
    forge.cancel(pet.manifest.id);
    EXPECT_TRUE(forgetest::waitUntil([&] { return !forge.hasTask(pet.manifest.id); }));
}

TEST(PetForgeRecut, aTeachThatWaitsForItsPetIsShownOnlyToWhoAskedIt)
{
    // The rig is given a pointer to the scope. Declared first, the scope is destroyed last and
    // outlives the forge that uses it.
    PersonScope scope;
    scope.follow(QStringLiteral("user-a"));
    ForgeRig rig;
    rig.scope = &scope;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")}, {QStringLiteral("cat")});
    const ObjectID id = pet.manifest.id;
    learn(rig, id, {QStringLiteral("nap")});
    writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
    // The cut of the kept video waits until the person has changed back and forth.
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    rig.cut = [held](MoveSpec spec, QString video, PetCanvas canvas, ObjectPackage package, bool lenient,
                     std::stop_token stop) -> QCoro::Task<std::vector<MoveCut::Made>> {
        // As in the test above, the coroutine holds its own reference to the promise, since the
        // lambda's capture does not belong to it.
        const std::shared_ptr<QPromise<void>> keep = held;
        QFuture<void> open = keep->future();
        co_await open;
        co_return co_await MoveCut::cut(std::move(spec), std::move(video), std::move(canvas), std::move(package),
                                        lenient, std::move(stop));
    };
    PetForge& forge = rig.makeForge();

    QCoro::Task<> recutting = forge.recutOlderMoves();
    // The teach is asked while "user-a" is followed, and that person is the one the wait belongs
    // to from now on.
    forge.teach(id, {QStringLiteral("walks")});
    EXPECT_TRUE(forge.teachWaits(id));
    scope.follow(QStringLiteral("user-b"));
    EXPECT_FALSE(forge.teachWaits(id)) << "another person's wait is not shown";
    // An empty name stands for nobody being followed, which is a different state from following
    // another person.
    scope.follow(QString());
    EXPECT_FALSE(forge.teachWaits(id)) << "nor shown to nobody";
    scope.follow(QStringLiteral("user-a"));
    // The wait was hidden in the meantime and not dropped: coming back shows it again without a
    // new teach.
    EXPECT_TRUE(forge.teachWaits(id));

    // The cut is let go after the last change of person, so the teach goes on with the one who
    // asked for it.
    held->finish();
    awaited(std::move(recutting));
    ASSERT_TRUE(forgetest::waitUntil([&] { return forge.hasTask(id); }));
    EXPECT_FALSE(forge.teachWaits(id));
    forge.cancel(id);
    EXPECT_TRUE(forgetest::waitUntil([&] { return !forge.hasTask(id); }));
}

TEST(PetForgeRecut, anUnreadableProfileTouchesNoPet)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
    learn(rig, pet.manifest.id, {QStringLiteral("nap")});
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
    // The switch is set before the forge is made, so the profile is already unreadable when
    // start-up reaches the pass.
    rig.profileFails = true;

    LogLines log;
    makeRecutForge(rig);
    EXPECT_TRUE(log.naming(QStringLiteral("me/tofu")).isEmpty());
    // No stamp is written either. The pet stays due, and a later start with a readable profile can
    // still take it up.
    EXPECT_FALSE(QFileInfo::exists(pet.root() + QStringLiteral("/source/cut-version")));
}

// ---- adopted pets ----

TEST(PetForgeRecut, anAdoptedPetTakesTheOfficialLookAndNothingElse)
{
    // The two flags tell three outcomes apart: the look is taken, nothing happens and nothing is
    // logged, or the attempt fails and is logged. In the last two the pet keeps its old look.
    struct Case {
        const char* name;
        QByteArray cloudRecord;
        bool officialPresent;
        QString officialLacks; // a look item the official package lacks
        bool takesLook;
        bool failureLogged;
    };
    // A missing official package is passed over silently, while one that lacks an item is logged
    // as a failure. All four records name "adoptedFrom", so the cases differ in the official
    // package alone.
    const std::vector<Case> cases{
        {"adopted", R"({"id": "p1", "code": "ABC", "adoptedFrom": "u7"})", true, {}, true, false},
        {"adopted, no official look", R"({"id": "p1", "code": "ABC", "adoptedFrom": "u7"})", false, {}, false, false},
        {"adopted, the official look without a canvas record",
         R"({"id": "p1", "code": "ABC", "adoptedFrom": "u7"})", true, QStringLiteral("source/canvas.json"), false, true},
        {"adopted, the official look without plates", R"({"id": "p1", "code": "ABC", "adoptedFrom": "u7"})", true,
         QStringLiteral("source/plates"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        rig.profile = recutProfile();
        const QString officialFolder = rig.folder.file(QStringLiteral("Official"));
        // Left empty, nothing is written, and the migration is pointed at a folder that does not
        // exist.
        std::optional<OfficialCat> official;
        if (c.officialPresent)
            official.emplace(officialFolder, c.officialLacks);
        OfficialSource source(officialFolder);

        const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        // The official look has a "nap" but no "stretch". The first shows that a clip is replaced,
        // the second that the old look goes as a whole and is not merged.
        learn(rig, pet.manifest.id, {QStringLiteral("nap"), QStringLiteral("stretch")});
        // If an adopted pet were cut again after all, this video would put a line in the log.
        keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
        writeTestFile(pet.root() + QStringLiteral("/source/cloud.json"), c.cloudRecord);
        rig.makeForge();
        // The snapshot comes after the forge's start-up, so that just the changes made by the pass
        // are compared.
        const auto before = snapshot(pet.root());

        LogLines log;
        recut(rig);
        const ObjectPackage after = rig.current(pet.manifest.id);
        // Never cut again, whatever came of the look.
        EXPECT_TRUE(log.naming(QStringLiteral("cut again")).isEmpty());
        EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/tofu could not take the official look: ")).size(),
                  c.failureLogged ? 1 : 0);
        // The stamp is written in all four cases, also where the look could not be taken.
        EXPECT_EQ(stampOf(after), QByteArray("10"));
        if (c.takesLook) {
            // The whole look is compared, so a clip left over from the old one would fail here as
            // well.
            EXPECT_EQ(after.manifest.look, official->manifest.look);
            EXPECT_EQ(after.manifest.size.height, 0.5);
            EXPECT_EQ(after.manifest.size.foot, 0.1);
            EXPECT_EQ(after.manifest.name, pet.manifest.name);
            EXPECT_EQ(after.manifest.id, pet.manifest.id);
            for (const QString& file : {QStringLiteral("look/still.png"), QStringLiteral("look/clips/nap.png"),
                                        QStringLiteral("source/plates/stand.png"),
                                        QStringLiteral("source/canvas/stand.png"), QStringLiteral("source/canvas.json")})
                EXPECT_EQ(recutFileBytes(after.root() + u'/' + file), recutFileBytes(officialFolder + u'/' + file))
                    << qPrintable(file);
            // The old look's clip sheets went with the old "look" folder.
            EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/look/clips/stretch.png")));
            // The cloud record lies in "source", next to the plates and the canvas that were
            // replaced, and has to survive that.
            EXPECT_EQ(recutFileBytes(after.root() + QStringLiteral("/source/cloud.json")), c.cloudRecord);
        } else {
            // The stamp is the one permitted change. With it removed, the files must match the
            // earlier snapshot completely, which rules out a look that was taken halfway.
            auto now = snapshot(after.root());
            now.erase(QStringLiteral("source/cut-version"));
            EXPECT_EQ(now, before);
        }
    }
}

TEST(PetForgeRecut, aCloudRecordThatIsNotAnAdoptionLeavesThePetToBeCutAgain)
{
    // The third record lacks its closing brace and does not parse. The fourth parses and names
    // "adoptedFrom" but has no id. Both must count as no adoption, although the word stands in
    // their text.
    const std::vector<std::pair<const char*, QByteArray>> records{
        {"not adopted", R"({"id": "p1", "code": "ABC"})"},
        {"adoptedFrom null", R"({"id": "p1", "code": "ABC", "adoptedFrom": null})"},
        {"a damaged record", R"({"id": "p1", "adoptedFrom": "u7")"},
        {"a record without its id", R"({"code": "ABC", "adoptedFrom": "u7"})"},
    };
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        ForgeRig rig;
        rig.profile = recutProfile();
        const QString officialFolder = rig.folder.file(QStringLiteral("Official"));
        // The official package is complete here, so the record is the one possible reason for not
        // taking its look.
        OfficialCat official(officialFolder);
        OfficialSource source(officialFolder);
        const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        learn(rig, pet.manifest.id, {QStringLiteral("nap")});
        keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
        writeTestFile(pet.root() + QStringLiteral("/source/cloud.json"), record);
        rig.makeForge();

        LogLines log;
        recut(rig);
        // One failed cut shows that the pet went the ordinary way for pets that are not adopted.
        EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/tofu nap could not be cut again")).size(), 1);
        EXPECT_NE(rig.current(pet.manifest.id).manifest.look, official.manifest.look);
    }
}

// ---- grounding ----

TEST(PetForgeRecut, posesWithAPlateAreGroundedAgainOnTheCanvas)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    // Both poses are installed, but just "stand" is given a plate below. "sit" serves as the
    // counterpart that must stay as it is.
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand"), QStringLiteral("sit")});
    const double ground = 900;
    writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(ground)));
    // The plate of "stand" has empty rows below the pet, which the grounding must not stand on.
    writeTestFile(pet.root() + QStringLiteral("/source/plates/stand.png"), pngBytes(blockPicture(200, 150, 10, 90)));
    rig.makeForge();
    // The bytes are read before the pass, to compare the untouched pose with them afterwards.
    const QByteArray sitBefore = recutFileBytes(pet.root() + QStringLiteral("/look/poses/sit.png"));

    recut(rig);
    const ObjectPackage after = rig.current(pet.manifest.id);

    const QImage placed = Raster::read(after.root() + QStringLiteral("/source/canvas/stand.png"));
    ASSERT_FALSE(placed.isNull());
    EXPECT_EQ(placed.size(), QSize(PetCanvas::width, PetCanvas::height));
    const auto bitmap = Bitmap::from(placed);
    // The conversion and the search for the lowest row can both come back empty, so each is
    // asserted before its value is used.
    ASSERT_TRUE(bitmap);
    const std::optional<int> bottom = bitmap->contentBottom(128);
    ASSERT_TRUE(bottom);
    // The lowest row of the pet may lie between 899 and 901. If the empty rows of the plate had
    // counted as pet, it would end well above the ground.
    EXPECT_NEAR(*bottom, ground, 1.0);

    // The pose still is the stage of that picture, 640 pixels high; the base pose's is the still.
    const QImage still = Raster::read(after.root() + QStringLiteral("/look/poses/stand.png"));
    const QString expectedFile = rig.folder.file(QStringLiteral("expected.png"));
    // The expected picture is cropped from the canvas picture with the same ground, then written
    // and read back, so both sides of the comparison have been through a PNG file.
    Raster::writePNG(PetCanvas::make(ground).crop(placed, PetCanvas::stillHeight), expectedFile);
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.height(), PetCanvas::stillHeight);
    // The test crops the canvas picture as read back from its file, so a pixel may differ by
    // the rounding of one more trip through PNG.
    EXPECT_LE(largestDifference(still, Raster::read(expectedFile)), 3);
    // "stand" is the profile's base pose, so its picture also has to be the pet's still, byte for
    // byte.
    EXPECT_EQ(recutFileBytes(after.root() + QStringLiteral("/look/still.png")),
              recutFileBytes(after.root() + QStringLiteral("/look/poses/stand.png")));

    // A pose without a plate keeps its picture and gets no canvas picture.
    EXPECT_EQ(recutFileBytes(after.root() + QStringLiteral("/look/poses/sit.png")), sitBefore);
    EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/canvas/sit.png")));
    EXPECT_EQ(stampOf(after), QByteArray("10"));
}

// A pet whose poses already stand where the grounding would put them (grounded before, its stamp
// since lost): nothing of it is written again.
TEST(PetForgeRecut, posesAlreadyGroundedAreNotWrittenAgain)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand"), QStringLiteral("sit")});
    writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
    writeTestFile(pet.root() + QStringLiteral("/source/plates/stand.png"), pngBytes(blockPicture(200, 150, 10, 90)));
    rig.makeForge();
    recut(rig);
    const ObjectPackage grounded = rig.current(pet.manifest.id);
    // The first pass must really have grounded the pose. Otherwise the second would have nothing
    // to leave alone.
    ASSERT_TRUE(QFileInfo::exists(grounded.root() + QStringLiteral("/source/canvas/stand.png")));

    // Without its stamp the pet is due again, while its pictures and manifest stay as the first
    // pass left them.
    ASSERT_TRUE(QFile::remove(grounded.root() + QStringLiteral("/source/cut-version")));
    std::vector<std::pair<QString, QDateTime>> aged;
    // The files are aged between the two passes, so a write by the second would show as a time of
    // now against one of three days ago, even if the contents came out the same.
    for (const char* file : {"/manifest.json", "/source/canvas/stand.png", "/look/poses/stand.png", "/look/still.png"})
        aged.emplace_back(grounded.root() + QLatin1String(file), ageFile(grounded.root() + QLatin1String(file)));
    recut(rig);
    for (const auto& [path, time] : aged)
        EXPECT_TRUE(unchangedSince(path, time)) << qPrintable(path);
    // The stamp is back, so the second pass did deal with the pet. The unchanged times therefore
    // do not come from skipping it.
    EXPECT_EQ(stampOf(rig.current(pet.manifest.id)), QByteArray("10"));
}

TEST(PetForgeRecut, withoutAUsableCanvasRecordNothingIsGrounded)
{
    // The second record is well-formed JSON, but its stage holds a single pair. It has to be
    // treated like a missing one and must not stop the pass.
    const std::vector<std::pair<const char*, std::optional<QByteArray>>> records{
        {"no record", std::nullopt},
        {"a damaged record", QByteArray(R"({"stage": [[0, 0]]})")},
    };
    for (const auto& [name, record] : records) {
        SCOPED_TRACE(name);
        ForgeRig rig;
        rig.profile = recutProfile();
        const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        if (record)
            writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), *record);
        // The plate is there, so the canvas record is the one thing the grounding lacks.
        writeTestFile(pet.root() + QStringLiteral("/source/plates/stand.png"), pngBytes(blockPicture(200, 150, 10, 90)));
        rig.makeForge();
        const auto before = snapshot(pet.root());

        LogLines log;
        recut(rig);
        auto after = snapshot(rig.current(pet.manifest.id).root());
        // Erasing answers how many entries it removed. The 1 therefore also checks that the stamp
        // was written although there was nothing to ground.
        EXPECT_EQ(after.erase(QStringLiteral("source/cut-version")), 1u);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(log.naming(QStringLiteral("grounded")).isEmpty());
    }
}

// ---- moves ----

TEST(PetForgeRecut, keptVideosAreCutAgainAndADamagedOneIsLoggedWithThePetStampedAnyway)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
    writeTestFile(pet.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
    // The canvas picture is supplied directly. "stand" has no plate in this test, so the grounding
    // does not make one.
    Raster::writePNG(TestPet().canvasPicture(), pet.root() + QStringLiteral("/source/canvas/stand.png"));
    learn(rig, pet.manifest.id, {QStringLiteral("nap"), QStringLiteral("stretch"), QStringLiteral("walk")});
    // This copy keeps the clips as learned, to compare them with those after the pass.
    const ObjectPackage learned = rig.current(pet.manifest.id);

    TestVideo movie;
    movie.frameCount = 48;
    movie.lossless = false;
    // Each frame draws the pet at another height, with a period of 24 frames: 360 at frame 0, 380
    // at frame 6, 340 at frame 18 and 360 again at frame 24. The 48 frames hold two full breaths,
    // so a loop can be found in them.
    movie.frame = [](int i) {
        TestPet breathing;
        breathing.height = 360 + 20 * std::sin(2 * M_PI * i / 24.0);
        return breathing.frame(QSize(392, 218));
    };
    const QString napVideo = keptVideo(rig, QStringLiteral("tofu"), QStringLiteral("nap"));
    QDir().mkpath(QFileInfo(napVideo).path());
    movie.write(napVideo);
    const QByteArray napBytes = recutFileBytes(napVideo);
    // The second move gets the damaged video, so one pass meets a cut that works and one that
    // fails on the same pet.
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("stretch"));

    LogLines log;
    makeRecutForge(rig);
    const ObjectPackage after = rig.current(pet.manifest.id);

    // The pattern is anchored at both ends, so the line of the failed move, which also contains
    // "cut again", cannot match it.
    EXPECT_EQ(log.matching(QtInfoMsg, QStringLiteral("^me/tofu nap cut again$")).size(), 1);
    EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("^me/tofu stretch could not be cut again: .+")).size(), 1);
    // The walk has neither a video nor anything to work out again: nothing is said about it.
    EXPECT_TRUE(log.naming(QStringLiteral("walk")).isEmpty());

    const Clip& nap = after.manifest.look.clips.at(QStringLiteral("nap"));
    EXPECT_NE(nap, learned.manifest.look.clips.at(QStringLiteral("nap")));
    // The learned clip had one frame, so more than one can only come from the movie.
    EXPECT_GT(nap.frames.size(), 1u);
    EXPECT_TRUE(QFileInfo(*after.url(nap.sheet)).isFile());
    // The failed move keeps its old clip, although the same pass replaced another clip of the pet.
    EXPECT_EQ(after.manifest.look.clips.at(QStringLiteral("stretch")),
              learned.manifest.look.clips.at(QStringLiteral("stretch")));
    // The kept video stays as it was: the cut keeps no new copy.
    EXPECT_EQ(recutFileBytes(napVideo), napBytes);
    EXPECT_EQ(stampOf(after), QByteArray("10"));
    // An entry of this kind would be a leftover of the pass beside the pets.
    EXPECT_TRUE(entriesStartingWith(rig.objectsFolder(), QStringLiteral(".pet-")).isEmpty());
}

TEST(PetForgeRecut, aMoveMissingOneOfItsClipsIsNeitherCutNorUpdated)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
    learn(rig, pet.manifest.id, {QStringLiteral("walk")});
    ObjectPackage partial = rig.current(pet.manifest.id);
    // The walk still has its other clips, so the pet knows it in part. A move counts as learned
    // only with its full set.
    partial.manifest.look.clips.erase(QStringLiteral("walk-stop"));
    partial.save();
    rig.shelf.reloadTemplates();
    // A cut tried in spite of the missing clip would fail on this video and be logged.
    keepDamagedVideo(rig, QStringLiteral("tofu"), QStringLiteral("walk"));
    rig.makeForge();
    // The manifest is aged after start-up, so a save can only be put down to the pass below.
    const QDateTime old = ageFile(partial.root() + QStringLiteral("/manifest.json"));

    LogLines log;
    recut(rig);
    EXPECT_TRUE(log.naming(QStringLiteral("walk")).isEmpty());
    EXPECT_EQ(rig.current(pet.manifest.id).manifest.look.clips, partial.manifest.look.clips);
    EXPECT_TRUE(unchangedSince(partial.root() + QStringLiteral("/manifest.json"), old));
}

namespace {

// A start or stop clip of `count` frames of one sheet; `moving` lists the frames drawn in
// another colour (the others all alike), `advance` its stored advance.
Clip walkClip(const QString& root, const QString& name, int count, const std::set<int>& moving,
              std::optional<std::vector<double>> advance, bool rising)
{
    // The sheet is one row of square frames, 32 pixels each, so frame i begins at x 32 * i.
    QImage sheet(32 * count, 32, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    std::vector<FrameRect> frames;
    for (int i = 0; i < count; ++i) {
        const QColor colour = moving.count(i) ? QColor(20, 20, 230) : QColor(230, 120, 20);
        // Quiet frames start at row 16 and column 8, so they are identical within their frames. A
        // moving frame shifts with its index: frame 3 starts at row 13 and column 6, frame 5 at
        // row 19 and column 10. Neighbouring moving frames thus differ from each other as well as
        // from the quiet ones.
        const int top = moving.count(i) ? 4 + 3 * i : 16;
        for (int y = top; y < 32; ++y)
            for (int x = 32 * i + (moving.count(i) ? 2 * i : 8); x < 32 * i + 24; ++x)
                sheet.setPixelColor(x, y, colour);
        frames.push_back(FrameRect(32 * i, 0, 32, 32));
    }
    const QString path = QStringLiteral("look/clips/") + name + QStringLiteral(".png");
    writeTestFile(root + u'/' + path, pngBytes(sheet));
    // A rising clip leads from standing into the walk, the other kind from the walk back to
    // standing.
    const Clip::Span span = rising ? Clip::Span::transition(QStringLiteral("stand"), QStringLiteral("moving:walk"))
                                   : Clip::Span::transition(QStringLiteral("moving:walk"), QStringLiteral("stand"));
    return Clip(path, frames, std::nullopt, std::nullopt, 12, span, std::nullopt, std::move(advance), std::nullopt,
                false, std::nullopt);
}

} // namespace

TEST(PetForgeRecut, aWalkWithoutItsVideoHasTheAdvanceOfItsEndsWorkedOutAgain)
{
    // The advance has one value for each of the six frames, 0.05 throughout, so the quiet frames
    // move the pet as much as the others. That is what the pass has to change.
    const std::vector<double> even(6, 0.05);
    struct Case {
        const char* name;
        std::optional<std::vector<double>> startAdvance;
        std::optional<std::vector<double>> stopAdvance;
        bool expectSave;
    };
    // The start stands still for its first three frames, the stop for its last two.
    const std::vector<Case> cases{
        {"both ends change", even, even, true},
        {"only the start has an advance", even, std::nullopt, true},
        {"neither end has an advance", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgeRig rig;
        rig.profile = recutProfile();
        const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
        learn(rig, pet.manifest.id, {QStringLiteral("walk")});
        ObjectPackage walking = rig.current(pet.manifest.id);
        auto& clips = walking.manifest.look.clips;
        clips[QStringLiteral("walk-start")] =
            walkClip(walking.root(), QStringLiteral("walk-start"), 6, {3, 4, 5}, c.startAdvance, true);
        clips[QStringLiteral("walk-stop")] =
            walkClip(walking.root(), QStringLiteral("walk-stop"), 6, {0, 1, 2, 3}, c.stopAdvance, false);
        walking.save();
        rig.shelf.reloadTemplates();
        // The package is read again as the forge will see it. `clips` refers to a member of this
        // same object, so after the assignment it shows the reloaded clips and can still be used
        // below.
        walking = rig.current(pet.manifest.id);

        // The expected values come from the function for quiet frames itself, worked out before
        // the pass. The last argument tells the start from the stop, whose quiet frames lie at the
        // other end.
        const auto quietStart = MoveCut::quietAdvance(clips.at(QStringLiteral("walk-start")), walking, true);
        const auto quietStop = MoveCut::quietAdvance(clips.at(QStringLiteral("walk-stop")), walking, false);
        if (c.startAdvance) {
            ASSERT_TRUE(quietStart);
            ASSERT_NE(*quietStart, *c.startAdvance); // the fixture does have quiet frames
        }
        rig.makeForge();
        const QString manifestPath = walking.root() + QStringLiteral("/manifest.json");
        // The time is set after the forge's start-up and after the fixture's own saves, so that
        // neither is mistaken for a save by the pass.
        const QDateTime old = ageFile(manifestPath);

        recut(rig);
        const ObjectPackage after = rig.current(pet.manifest.id);
        const auto& now = after.manifest.look.clips;
        // An end that had no advance must not be given one, even when the other end of the same
        // walk is worked out again.
        EXPECT_EQ(now.at(QStringLiteral("walk-start")).advance, c.startAdvance ? quietStart : std::nullopt);
        EXPECT_EQ(now.at(QStringLiteral("walk-stop")).advance, c.stopAdvance ? quietStop : std::nullopt);
        // Everything else of the clips stays.
        EXPECT_EQ(now.at(QStringLiteral("walk")), walking.manifest.look.clips.at(QStringLiteral("walk")));
        EXPECT_EQ(now.at(QStringLiteral("walk-start")).frames, clips.at(QStringLiteral("walk-start")).frames);
        // One changed end is enough for a save. With neither changed, the manifest keeps its old
        // time.
        EXPECT_EQ(!unchangedSince(manifestPath, old), c.expectSave);
        // The stamp is a file of its own, so it can be written while the manifest stays untouched.
        EXPECT_EQ(stampOf(after), QByteArray("10"));
    }
}

TEST(PetForgeRecut, aWalkWhoseAdvanceIsAlreadyQuietIsNotSavedAgain)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    const ObjectPackage pet = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("stand")});
    learn(rig, pet.manifest.id, {QStringLiteral("walk")});
    ObjectPackage walking = rig.current(pet.manifest.id);
    auto& clips = walking.manifest.look.clips;
    // Just the start is replaced. The stop keeps the clip from learn, which has no advance, so it
    // gives the pass nothing to work out.
    clips[QStringLiteral("walk-start")] = walkClip(walking.root(), QStringLiteral("walk-start"), 6, {3, 4, 5},
                                                   std::vector<double>(6, 0.05), true);
    walking.save();
    // The shelf has to know the new clip before the next line takes the package from the rig.
    rig.shelf.reloadTemplates();
    // Store what the migration would work out, so that nothing differs.
    const auto quiet = MoveCut::quietAdvance(clips.at(QStringLiteral("walk-start")), rig.current(pet.manifest.id), true);
    ASSERT_TRUE(quiet);
    // The second save stores the result in place of the even advance. The pass then works out the
    // same values and finds no difference.
    clips[QStringLiteral("walk-start")].advance = quiet;
    walking.save();
    rig.shelf.reloadTemplates();
    rig.makeForge();
    const QString manifestPath = walking.root() + QStringLiteral("/manifest.json");
    const QDateTime old = ageFile(manifestPath);

    recut(rig);
    EXPECT_TRUE(unchangedSince(manifestPath, old));
    EXPECT_EQ(rig.current(pet.manifest.id).manifest.look.clips.at(QStringLiteral("walk-start")).advance, quiet);
}

TEST(PetForgeRecut, aPetThatIsNotAPetIsLeftAlone)
{
    ForgeRig rig;
    rig.profile = recutProfile();
    ObjectPackage thing = rig.installPet(QStringLiteral("lamp"), {QStringLiteral("stand")});
    // The tag in the manifest decides, not how the package was made: this one has a pose, and
    // below a learned move and a kept video, like the pets in the other tests.
    std::erase(thing.manifest.tags, QStringLiteral("pet"));
    thing.save();
    // This must come before learn, which starts from the rig's package and saves it. With the old
    // one it would write the tag back.
    rig.shelf.reloadTemplates();
    learn(rig, thing.manifest.id, {QStringLiteral("nap")});
    keepDamagedVideo(rig, QStringLiteral("lamp"), QStringLiteral("nap"));
    rig.makeForge();

    LogLines log;
    recut(rig);
    EXPECT_TRUE(log.naming(QStringLiteral("me/lamp")).isEmpty());
    // It is not stamped either, so being left alone means that nothing at all is written to it.
    EXPECT_FALSE(QFileInfo::exists(thing.root() + QStringLiteral("/source/cut-version")));
}
