/*
 * Exercises the demo generator, which waits a set time and then answers from a sample cat instead
 * of a service. The fixtures supply a forge, a test clock that records each wait, and scratch
 * folders. A test writes a sample cat, runs a coroutine to its end with settle(), and then
 * compares the package on disk. The sample must be in place before it is first looked up, because
 * both a found and a missing sample are remembered until the folder is set again. The helpers that
 * keep source photos and copy files are checked directly, and the last test goes through the
 * forge's own teaching job.
 */
#include "DemoTestSupport.h"

#include "generation/GenerationFiles.h"
#include "generation/GenerationResources.h"
#include "pictures/Raster.h"

#include <Crypto.h>
#include <Files.h>

#include <QRegularExpression>

using namespace demotest;
using namespace TarvelKit;

namespace {

// MARK: - Phases

TEST(PetGenerationPhaseTest, RawValuesNameTheFivePhasesInOrder)
{
    // The raw values just outside the range, -1 and 5, must give no phase, so a bad number cannot
    // be cast to one.
    const struct {
        int raw;
        std::optional<PetGenerationPhase> phase;
        QString title;
    } cases[] = {
        {-1, std::nullopt, {}},
        {0, PetGenerationPhase::preparing, QStringLiteral("Preparing its photos")},
        {1, PetGenerationPhase::generating, QStringLiteral("Drawing its look")},
        {2, PetGenerationPhase::downloading, QStringLiteral("Downloading its picture")},
        {3, PetGenerationPhase::processing, QStringLiteral("Preparing its look for the Tarvel")},
        {4, PetGenerationPhase::installing, QStringLiteral("Bringing it to your Tarvel")},
        {5, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(petGenerationPhase(c.raw), c.phase);
        if (c.phase) {
            EXPECT_EQ(int(*c.phase), c.raw);
            EXPECT_EQ(petGenerationPhaseTitle(*c.phase), c.title);
        }
    }
    // The list of phases has to run in raw order, so that a phase's position and its number are
    // the same.
    for (size_t i = 0; i < allPetGenerationPhases.size(); ++i)
        EXPECT_EQ(int(allPetGenerationPhases[i]), int(i));
}

// MARK: - Recognition

using DemoRecognitionTest = DemoForgeTest;

// The photo passed in does not exist, which shows that the answer is fixed and the pictures are
// not read.
TEST_F(DemoRecognitionTest, WaitsTwoSecondsAndAnswersTheCat)
{
    DemoGenerator demo(*forge);
    const Recognition guess = settle(demo.recognize({folder.file(QStringLiteral("missing.png"))}, {}));
    EXPECT_EQ(time.waits, std::vector<double>{2.0});
    EXPECT_EQ(guess.species, QStringLiteral("cat"));
    EXPECT_EQ(guess.breed, QStringLiteral("Domestic Shorthair"));
    EXPECT_EQ(guess.looks, (QStringList{QStringLiteral("Black and white"), QStringLiteral("White chin"),
                                        QStringLiteral("Yellow eyes"), QStringLiteral("Short hair")}));
    EXPECT_FALSE(guess.noAnimal);
}

// Recognition swallows the stop and still answers, unlike drawing and learning, which end in a
// CancellationError.
TEST_F(DemoRecognitionTest, AStopDuringTheWaitStillAnswersTheCat)
{
    std::stop_source stop;
    // The hook runs inside the wait, so the stop arrives while the generator is suspended and not
    // before it starts.
    time.during = [&](double) { stop.request_stop(); };
    DemoGenerator demo(*forge);
    const Recognition guess = settle(demo.recognize({}, stop.get_token()));
    EXPECT_EQ(guess, DemoGenerator::catRecognition());
    EXPECT_EQ(time.now, 0.0) << "the cancelled wait was cut short";
}

TEST_F(DemoRecognitionTest, TheCatNeedsNoDemoPackage)
{
    // No sample cat was written for this test: the folder is missing.
    DemoGenerator demo(*forge);
    // Recognition has to work where the sample package is absent; only drawing and learning need
    // its files.
    EXPECT_EQ(settle(demo.recognize({}, {})).species, QStringLiteral("cat"));
}

// MARK: - Drawing a look

struct DemoDrawTest : DemoForgeTest {
    // Progress reports in the order they came. A test that draws several times clears it between
    // rounds.
    std::vector<PetGenerationPhase> phases;

    // Fills only the species of the card, the one field these tests vary, and hooks the progress
    // up to the list above.
    LookRequest request(const QString& name, QStringList photos = {}, std::optional<QString> species = std::nullopt)
    {
        LookRequest r = lookRequest(
            std::move(photos),
            PetCard(std::move(species), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt), name,
            profile);
        r.progress = [this](PetGenerationPhase phase) { phases.push_back(phase); };
        return r;
    }

    // Writes a plain PNG whose width also sets its red value: 120 gives 120, and 4000 gives 175
    // after the remainder by 255. The remainder keeps the value within the range a colour accepts.
    QString photo(const QString& name, int width, int height)
    {
        const QString path = folder.file(QStringLiteral("photos/") + name);
        writeTestFile(path, pngBytes(picture(width, height, QColor(width % 255, 20, 20))));
        return path;
    }

    // The coroutine holds the generator through a shared pointer, which keeps it alive until the
    // drawing it awaits is over.
    QCoro::Task<PetDraft> demo(LookRequest r)
    {
        auto generator = std::make_shared<DemoGenerator>(*forge);
        QCoro::Task<PetDraft> drawing = generator->drawLook(std::move(r));
        PetDraft draft = co_await std::move(drawing);
        co_return draft;
    }

    // Drafts lying in the temporary folder, by name. Comparing the list before and after a drawing
    // shows whether one was left there.
    QStringList drafts() const
    {
        return QDir(temporary).entryList({QStringLiteral("tarvel-draft-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// Draws once per row and checks the result from both sides: the draft that was returned and the
// package read back from disk.
TEST_F(DemoDrawTest, WritesACompleteDemoPetDraft)
{
    const struct {
        const char* name;
        bool keeping;
        int photoCount;
        // With no species on the card the tags fall back to "cat".
        std::optional<QString> species;
        std::vector<QString> tags;
    } cases[] = {
        {"temporary folder, no species", false, 1, std::nullopt,
         {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("demo")}},
        {"kept folder, a dog", true, 3, QStringLiteral("dog"),
         {QStringLiteral("pet"), QStringLiteral("dog"), QStringLiteral("demo")}},
        {"no photos", false, 0, QStringLiteral("cat"),
         {QStringLiteral("pet"), QStringLiteral("cat"), QStringLiteral("demo")}},
    };
    // Written before the first drawing, since a sample found missing would stay missing for the
    // later rows.
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phases.clear();
        time.waits.clear();
        QStringList photos;
        // Each photo is one pixel wider than the last, 120, 121, 122, so that a kept photo can be
        // told by its width.
        for (int i = 0; i < c.photoCount; ++i)
            photos << photo(QStringLiteral("p%1-%2.png").arg(round).arg(i), 120 + i, 90);
        LookRequest r = request(QStringLiteral("Mochi Bean"), photos, c.species);
        const QString keep = folder.file(QStringLiteral("keep-%1").arg(round++));
        // Only the kept row names a folder; the others leave the choice of a temporary one to the
        // generator.
        if (c.keeping)
            r.keepingIn = keep;
        // Drafts from earlier rows may still be there, so the list is compared with this one and
        // not with an empty one.
        const QStringList draftsBefore = drafts();

        // The user's photos and the demo still are decoded on a worker.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        // The counter keeps running across drawings, which is why a difference is checked and not
        // zero.
        const PetDraft draft = settle(demo(r));
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);

        EXPECT_EQ(time.waits, std::vector<double>{6.0});
        EXPECT_EQ(phases, (std::vector<PetGenerationPhase>{PetGenerationPhase::generating,
                                                           PetGenerationPhase::processing}));
        // A kept drawing goes into a "package" folder inside the one named and must add nothing to
        // the temporary folder.
        if (c.keeping) {
            EXPECT_EQ(draft.folder, keep + QStringLiteral("/package"));
            EXPECT_EQ(drafts(), draftsBefore);
        } else {
            static const QRegularExpression named(
                QStringLiteral("^tarvel-draft-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
            // The temporary name ends in an upper-case UUID, so two drafts do not share a folder.
            EXPECT_EQ(QFileInfo(draft.folder).path(), temporary);
            EXPECT_TRUE(named.match(QFileInfo(draft.folder).fileName()).hasMatch()) << draft.folder.toStdString();
        }

        // The manifest on disk is the one answered, and the package is sound.
        const ObjectPackage saved = ObjectPackage::load(draft.folder);
        EXPECT_EQ(saved.manifest, draft.manifest);
        EXPECT_TRUE(saved.validate().empty());
        EXPECT_EQ(draft.manifest.tags, c.tags);
        // The name given is stored unchanged for both languages.
        EXPECT_EQ(draft.manifest.name.values, (std::map<QString, QString>{{QStringLiteral("en"), QStringLiteral("Mochi Bean")},
                                                                         {QStringLiteral("zh-Hans"), QStringLiteral("Mochi Bean")}}));
        // The id is built from the name in lower case with hyphens, "Mochi Bean" becoming
        // "mochi-bean", followed by a further part that the test leaves open.
        EXPECT_TRUE(draft.manifest.id.rawValue.startsWith(QStringLiteral("me/mochi-bean-")));
        EXPECT_EQ(draft.manifest.size.height, 0.62);
        EXPECT_EQ(draft.manifest.size.foot, 0.08);
        EXPECT_EQ(draft.manifest.look.poses, (std::map<QString, QString>{{QStringLiteral("sit"), QStringLiteral("look/poses/sit.png")}}));

        // The still and the base pose are the sample cat's still.
        EXPECT_EQ(draft.still.size(), cat.still.size());
        EXPECT_EQ(Raster::image(draft.folder + QStringLiteral("/look/still.png")).size(), cat.still.size());
        // The bytes are compared, not just the sizes: the "sit" pose is the same picture file as
        // the still.
        EXPECT_EQ(fileBytes(draft.folder + QStringLiteral("/look/still.png")),
                  fileBytes(draft.folder + QStringLiteral("/look/poses/sit.png")));

        // At most two photos are kept.
        const QStringList kept = sourcePhotos(saved);
        // One photo gives one, three give two, none gives none.
        ASSERT_EQ(kept.size(), std::min(c.photoCount, 2));
        // Widths of 120 and then 121 show that the first two photos were kept in order and the
        // third dropped.
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(Raster::image(kept[i]).width(), 120 + i);
        EXPECT_FALSE(QFileInfo::exists(draft.folder + QStringLiteral("/source/canvas.json")));
    }
}

// Even when the request says it replaces a pet, the draft gets an id of its own. Sharing the name
// still gives the same beginning, "me/mochi-", so only the rest of the id tells the two apart.
TEST_F(DemoDrawTest, AnotherPetsIdIsNeverTaken)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage existing = installPet(QStringLiteral("mochi"));
    LookRequest r = request(QStringLiteral("Mochi"));
    r.replacing = existing.manifest.id;
    const PetDraft draft = settle(demo(r));
    EXPECT_NE(draft.manifest.id, existing.manifest.id);
    EXPECT_TRUE(draft.manifest.id.rawValue.startsWith(QStringLiteral("me/mochi-")));
}

// Three ways to fail, each after the six seconds and each leaving no folder behind in the
// temporary place.
TEST_F(DemoDrawTest, FailuresLeaveNoTemporaryDraft)
{
    const struct {
        const char* name;
        bool sampleCat;
        bool badPhoto;
        bool stopped;
        bool cancelled; // else RasterError(unreadable)
    } cases[] = {
        {"no sample cat", false, false, false, false},
        {"a photo that is no picture", true, true, false, false},
        {"stopped while waiting", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so the sample of the round before has to go first.
        removeTree(folder.file(QStringLiteral("DemoCat")));
        if (c.sampleCat)
            DemoCat(folder.file(QStringLiteral("DemoCat")));
        // Setting the folder again drops what was remembered about the sample; without it a row
        // could see the state of an earlier one.
        useDemoCatFolder(folder.file(QStringLiteral("DemoCat")));
        time.waits.clear();
        std::stop_source stop;
        time.during = [&](double) {
            if (c.stopped)
                stop.request_stop();
        };
        // The good photo comes first, so the damaged one is met only after another was accepted.
        QStringList photos{photo(QStringLiteral("good.png"), 80, 60)};
        if (c.badPhoto)
            photos << folder.write(QStringLiteral("photos/bad.png"), "not a picture");
        LookRequest r = request(QStringLiteral("Pip"), photos);
        r.stop = stop.get_token();

        // The type of the error matters: a stop must come out as a cancellation, not as a picture
        // that failed.
        if (c.cancelled)
            EXPECT_THROW(settle(demo(r)), CancellationError);
        else
            EXPECT_THROW(settle(demo(r)), RasterError);
        EXPECT_EQ(time.waits, std::vector<double>{6.0}) << "fails after the wait";
        EXPECT_TRUE(drafts().isEmpty()) << drafts().join(u' ').toStdString();
    }
}

// A folder the caller chose is the caller's to remove, so unlike a temporary draft it survives the
// error. The still found in it shows that the failure came after part of the package had been
// written.
TEST_F(DemoDrawTest, AKeptFolderStaysAfterAFailure)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    LookRequest r = request(QStringLiteral("Pip"), {folder.write(QStringLiteral("photos/bad.png"), "not a picture")});
    r.keepingIn = folder.file(QStringLiteral("keep"));
    EXPECT_THROW(settle(demo(r)), RasterError);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("keep/package/look/still.png"))));
}

// MARK: - Source photos

using SourcePhotosTest = DemoDrawTest;

// The longer side is brought down to 1024: 4000 × 3000 is scaled by 0.256 to 1024 × 768. The photo
// of 300 × 200 is below that and is not enlarged, and the third is left out.
TEST_F(SourcePhotosTest, KeepsTwoPhotosScaledToAtMost1024)
{
    const QString pkg = folder.file(QStringLiteral("pkg"));
    const QList<QImage> images = keepSourcePhotos(
        {photo(QStringLiteral("big.png"), 4000, 3000), photo(QStringLiteral("small.png"), 300, 200),
         photo(QStringLiteral("third.png"), 50, 50)},
        pkg);
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].size(), QSize(1024, 768));
    EXPECT_EQ(images[1].size(), QSize(300, 200));
    // The files on disk must have the sizes of the images returned, not those of the originals.
    EXPECT_EQ(Raster::image(pkg + QStringLiteral("/source/photo.png")).size(), QSize(1024, 768));
    EXPECT_EQ(Raster::image(pkg + QStringLiteral("/source/photo-2.png")).size(), QSize(300, 200));
    EXPECT_EQ(QDir(pkg + QStringLiteral("/source")).entryList(QDir::Files).size(), 2);
}

// A bad second photo must stop the first from being written. That holds only if every photo is
// read before any is saved; saving one by one would leave "photo.png" behind.
TEST_F(SourcePhotosTest, APhotoThatCannotBeUsedWritesNothing)
{
    const struct {
        const char* name;
        QString second;
    } cases[] = {
        {"beyond the picture limits", photo(QStringLiteral("wide.png"), 16385, 1)},
        {"not a picture", folder.write(QStringLiteral("photos/text.png"), "hello")},
        {"missing", folder.file(QStringLiteral("photos/none.png"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per row, so a file written by one round cannot be mistaken for another's.
        const QString pkg = folder.file(QStringLiteral("pkg-") + QString::fromLatin1(c.name));
        EXPECT_THROW(keepSourcePhotos({photo(QStringLiteral("fine.png"), 64, 48), c.second}, pkg), RasterError);
        EXPECT_FALSE(QFileInfo::exists(pkg + QStringLiteral("/source/photo.png")));
    }
}

TEST_F(SourcePhotosTest, ListsTheKeptPhotosThatExistInOrder)
{
    const QString pkg = folder.file(QStringLiteral("pkg"));
    // Made once with an empty manifest and used throughout: the list comes from the files present
    // at each call, not from the manifest or from an earlier look.
    const ObjectPackage package(pkg, ObjectManifest());
    EXPECT_TRUE(sourcePhotos(package).isEmpty());
    keepSourcePhotos({photo(QStringLiteral("one.png"), 10, 10)}, pkg);
    EXPECT_EQ(sourcePhotos(package), QStringList{pkg + QStringLiteral("/source/photo.png")});
    writeTestFile(pkg + QStringLiteral("/source/photo-2.png"), pngBytes(picture(5, 5, Qt::red)));
    EXPECT_EQ(sourcePhotos(package),
              (QStringList{pkg + QStringLiteral("/source/photo.png"), pkg + QStringLiteral("/source/photo-2.png")}));
    // The two names are checked independently, so a missing first photo does not hide the second.
    QFile::remove(pkg + QStringLiteral("/source/photo.png"));
    EXPECT_EQ(sourcePhotos(package), QStringList{pkg + QStringLiteral("/source/photo-2.png")});
}

// The destination ends up with the new bytes whatever stood there: nothing, with its parent
// folders missing too, an older file, or a folder with something in it, which is removed.
TEST_F(SourcePhotosTest, CopyReplacingPutsTheFileInWhateverWasThere)
{
    const QString source = folder.write(QStringLiteral("src.bin"), "new bytes");
    const struct {
        const char* name;
        // Prepares the destination before the copy.
        std::function<void(const QString&)> before;
    } cases[] = {
        {"nothing there, no folder either", [](const QString&) {}},
        {"an older file", [](const QString& at) { writeTestFile(at, "old"); }},
        {"a folder", [](const QString& at) { writeTestFile(at + QStringLiteral("/inside.txt"), "x"); }},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = folder.file(QStringLiteral("dest%1/deeper/file.bin").arg(i++));
        c.before(at);
        copyReplacing(source, at);
        EXPECT_EQ(fileBytes(at), QByteArray("new bytes"));
    }
    // A missing source is reported as a FileError, not passed over.
    EXPECT_THROW(copyReplacing(folder.file(QStringLiteral("absent.bin")), folder.file(QStringLiteral("x.bin"))),
                 FileError);
}

// MARK: - The demo package

TEST_F(DemoRecognitionTest, TheSampleCatIsLoadedOnceAndAbsenceIsKept)
{
    const QString at = folder.file(QStringLiteral("DemoCat"));
    useDemoCatFolder(at);
    // This first lookup is the one that gets remembered, so it has to come before the sample is
    // written.
    EXPECT_FALSE(demoCatPackage().has_value());
    // Writing the sample does not reset the lookup; only setting the folder does.
    DemoCat cat(at);
    EXPECT_FALSE(demoCatPackage().has_value()) << "absent stays absent";

    // The same path again: the call itself clears the remembered answer, even though the folder
    // has not changed.
    useDemoCatFolder(at);
    ASSERT_TRUE(demoCatPackage().has_value());
    EXPECT_EQ(demoCatPackage()->root(), at);
    // Once loaded, the package is answered from memory. Its files are gone all the same, so being
    // present here does not mean that its pictures can still be read.
    removeTree(at);
    EXPECT_TRUE(demoCatPackage().has_value()) << "kept once loaded";
}

TEST(ShippedDemoCatTest, LoadsAndHasAReadableStill)
{
    // No folder given selects the sample that comes with the app, undoing a choice made by an
    // earlier test in the same process.
    useDemoCatFolder(std::nullopt);
    const std::optional<ObjectPackage> cat = demoCatPackage();
    ASSERT_TRUE(cat.has_value()) << demoCatFolder().toStdString();
    // The manifest holds a path relative to the package, and resolving it can fail, so it is
    // checked before the picture is read.
    const std::optional<QString> still = cat->url(cat->manifest.look.still);
    ASSERT_TRUE(still.has_value());
    EXPECT_FALSE(Raster::image(*still).isNull());
}

// MARK: - Learning poses and moves

struct DemoLearnTest : DemoForgeTest {
    // Name, pet and context are taken by value so that the coroutine has its own copies while it
    // is suspended, and the shared pointer keeps the generator alive as long.
    QCoro::Task<> learnPose(QString name, ObjectID pet, JobContext context = {})
    {
        auto demo = std::make_shared<DemoGenerator>(*forge);
        QCoro::Task<> learning = demo->learnPose(name, pet, profile, context);
        co_await std::move(learning);
    }
    QCoro::Task<> learnMove(QString name, ObjectID pet, JobContext context = {})
    {
        auto demo = std::make_shared<DemoGenerator>(*forge);
        QCoro::Task<> learning = demo->learnMove(name, pet, profile, context);
        co_await std::move(learning);
    }
};

// The picture is looked for in a fixed order: the pose itself, then the sample's "stand", then its
// still. For "sleep" that gives the stand picture, or the still if the sample has no stand.
TEST_F(DemoLearnTest, APoseTakesTheSampleCatsPictureOfIt)
{
    const struct {
        const char* name;
        bool sampleHasStand;
        QString pose;
        QString expected; // the sample cat's file copied in
    } cases[] = {
        {"a pose the sample has", true, QStringLiteral("stand"), QStringLiteral("look/poses/stand.png")},
        {"a pose it lacks: its stand", true, QStringLiteral("sleep"), QStringLiteral("look/poses/stand.png")},
        {"no stand either: its still", false, QStringLiteral("sleep"), QStringLiteral("look/still.png")},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per round, because the samples differ in their poses and a loaded one is
        // remembered.
        const QString catFolder = folder.file(QStringLiteral("DemoCat%1").arg(round));
        const DemoCat cat(catFolder, c.sampleHasStand);
        useDemoCatFolder(catFolder);
        const ObjectPackage pet = installPet(QStringLiteral("pose%1").arg(round++));
        time.waits.clear();

        settle(learnPose(c.pose, pet.manifest.id));

        ASSERT_EQ(time.waits.size(), 1u);
        // The wait is only known to lie within a range, so its bounds are checked instead of an
        // exact value.
        EXPECT_GE(time.waits[0], 2.0);
        EXPECT_LE(time.waits[0], 4.0);
        const ObjectPackage after = current(pet.manifest.id);
        // The file is named after the pose asked for, not after its source: "sleep" is stored as
        // "sleep.png" even when the bytes are those of "stand.png".
        const QString relative = QStringLiteral("look/poses/") + c.pose + QStringLiteral(".png");
        EXPECT_EQ(after.manifest.look.poses.at(c.pose), relative);
        EXPECT_EQ(fileBytes(after.root() + u'/' + relative), fileBytes(cat.file(c.expected)));
        // The pose the pet already had must not be lost when the new one is added.
        EXPECT_EQ(after.manifest.look.poses.at(QStringLiteral("sit")), QStringLiteral("look/poses/sit.png"));
        EXPECT_TRUE(after.validate().empty());
    }
}

// The clip is taken over with all its data and its sheet is copied byte for byte.
TEST_F(DemoLearnTest, AMoveTakesTheSampleCatsClipWithItsSheet)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage pet = installPet(QStringLiteral("idle"));

    settle(learnMove(QStringLiteral("sitIdle"), pet.manifest.id));

    ASSERT_EQ(time.waits.size(), 1u);
    EXPECT_GE(time.waits[0], 3.0);
    EXPECT_LE(time.waits[0], 8.0);
    const ObjectPackage after = current(pet.manifest.id);
    const ObjectPackage sample = ObjectPackage::load(cat.folder);
    // The expected clip is the sample's own, with the sheet set to the path inside the pet's
    // package. Comparing the whole map also shows that no other clip was added.
    Clip expected = sample.manifest.look.clips.at(QStringLiteral("sitIdle"));
    expected.sheet = QStringLiteral("look/clips/sitIdle.png");
    EXPECT_EQ(after.manifest.look.clips, (std::map<QString, Clip>{{QStringLiteral("sitIdle"), expected}}));
    EXPECT_EQ(fileBytes(after.root() + QStringLiteral("/look/clips/sitIdle.png")),
              fileBytes(cat.file(QStringLiteral("look/clips/sitIdle.png"))));
    EXPECT_TRUE(after.validate().empty());
}

// With no clip to copy, each clip of the move becomes a single frame of one of the pet's own
// poses.
TEST_F(DemoLearnTest, MovesTheSampleLacksGetOneFrameOfThePetItself)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    // The pet's pictures: still 50 × 40, sit 20 × 30, stand 21 × 31.
    const ObjectPackage pet = installPet(QStringLiteral("walker"), {QStringLiteral("sit"), QStringLiteral("stand")});

    // The pet's pictures a frame is made of are read on a worker, none on the main thread.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    settle(learnMove(QStringLiteral("walk"), pet.manifest.id));
    settle(learnMove(QStringLiteral("standUp"), pet.manifest.id));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);

    const ObjectPackage after = current(pet.manifest.id);
    const std::map<QString, Clip>& clips = after.manifest.look.clips;
    // The picture is that of the pose the clip starts from, so "standUp" uses "sit", 20 × 30.
    // "walk-stop" starts from "moving:walk", which has no picture, and takes the pose it ends in,
    // "stand", 21 × 31. The loop has the same moving pose at both ends and uses "stand" as well.
    const struct {
        QString clip;
        Clip::Span span;
        QSize size; // of the pose picture used
        QString pose;
        std::optional<double> travel;
        std::optional<Term> meaning;
    } cases[] = {
        {QStringLiteral("walk-start"), Clip::Span::transition(QStringLiteral("stand"), QStringLiteral("moving:walk")),
         {21, 31}, QStringLiteral("stand"), std::nullopt, std::nullopt},
        {QStringLiteral("walk"), Clip::Span::loop(QStringLiteral("moving:walk")), {21, 31}, QStringLiteral("stand"), 0.8,
         Term(QStringLiteral("tarvel:walk"))},
        {QStringLiteral("walk-stop"), Clip::Span::transition(QStringLiteral("moving:walk"), QStringLiteral("stand")),
         {21, 31}, QStringLiteral("stand"), std::nullopt, std::nullopt},
        {QStringLiteral("standUp"), Clip::Span::transition(QStringLiteral("sit"), QStringLiteral("stand")), {20, 30},
         QStringLiteral("sit"), std::nullopt, std::nullopt},
    };
    // Three clips for the walk and one for standing up, with nothing beyond them.
    EXPECT_EQ(clips.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.toStdString());
        ASSERT_TRUE(clips.contains(c.clip));
        const Clip& clip = clips.at(c.clip);
        const QString sheet = QStringLiteral("look/clips/") + c.clip + QStringLiteral(".png");
        // The frame covers the whole picture, and only the walking loop carries a travel and a
        // meaning.
        EXPECT_EQ(clip, Clip(sheet, {FrameRect(0, 0, c.size.width(), c.size.height())}, std::nullopt, std::nullopt, 1,
                             c.span, c.travel, std::nullopt, c.meaning, false, std::nullopt));
        // The sheet is the pose's file copied as it is, not drawn again.
        EXPECT_EQ(fileBytes(after.root() + u'/' + sheet),
                  fileBytes(after.root() + QStringLiteral("/look/poses/") + c.pose + QStringLiteral(".png")));
    }
    EXPECT_TRUE(after.validate().empty());
}

TEST_F(DemoLearnTest, AClipOnAMovingPoseFallsBackToTheStill)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage pet = installPet(QStringLiteral("still"), {QStringLiteral("sit")});
    // A copy of the package with the same root: the new clips appear in the copy's manifest, while
    // their sheets are written to the pet's folder, where the loop reads them.
    ObjectPackage staged = pet;
    GenerationProfile::MoveSpec walk = *profile.move(QStringLiteral("walk"));
    // Reading and installing are called directly, without the wait or the shelf. Everything is
    // read before the installing starts, so a picture that fails to load leaves nothing half
    // written.
    DemoGenerator::installDemoClips(staged, DemoGenerator::readDemoClips(pet, walk, ObjectPackage::load(cat.folder)));
    // Neither "stand" nor "moving:walk" has a picture: every clip is one frame of the 50 × 40 still.
    ASSERT_EQ(staged.manifest.look.clips.size(), 3u);
    for (const auto& [name, clip] : staged.manifest.look.clips) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(clip.frames, std::vector<FrameRect>{FrameRect(0, 0, 50, 40)});
        EXPECT_EQ(fileBytes(pet.root() + u'/' + clip.sheet), fileBytes(pet.root() + QStringLiteral("/look/still.png")));
    }
}

// Each failure must leave the shelf's folder exactly as it was, including a move that consists of
// several files.
TEST_F(DemoLearnTest, FailuresLeaveThePetAsItWas)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage pet = installPet(QStringLiteral("safe"), {QStringLiteral("sit"), QStringLiteral("stand")});
    // The stand picture is damaged, so a clip on it cannot be made.
    writeTestFile(pet.root() + QStringLiteral("/look/poses/stand.png"), "broken");
    // Taken after the stand picture was damaged, so the damage is part of the state to be kept.
    const auto before = snapshot(data + QStringLiteral("/Objects"));

    const struct {
        const char* name;
        // A function and not a started task, so that each step begins in its own round, after the
        // waits were cleared.
        std::function<QCoro::Task<>()> run;
        bool cancelled; // else RasterError
        size_t waits;
    } cases[] = {
        {"a move the profile lacks", [&] { return learnMove(QStringLiteral("fly"), pet.manifest.id); }, false, 1},
        {"a pet not on the shelf",
         [&] { return learnPose(QStringLiteral("stand"), ObjectID(QStringLiteral("tarvel/nobody"))); }, false, 1},
        {"a clip on an unreadable picture", [&] { return learnMove(QStringLiteral("batPaw"), pet.manifest.id); },
         false, 1},
        {"a stale token, pose",
         [&] {
             // A fresh id matches no running job, so the result counts as out of date and is
             // dropped without being written.
             return learnPose(QStringLiteral("sleep"), pet.manifest.id, JobContext{QUuid::createUuid(), {}, {}});
         },
         true, 1},
        {"a stale token, move",
         [&] {
             return learnMove(QStringLiteral("sitIdle"), pet.manifest.id, JobContext{QUuid::createUuid(), {}, {}});
         },
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        time.waits.clear();
        if (c.cancelled)
            EXPECT_THROW(settle(c.run()), CancellationError);
        else
            EXPECT_THROW(settle(c.run()), RasterError);
        // Even a move or pet that does not exist is noticed only after the wait.
        EXPECT_EQ(time.waits.size(), c.waits);
        EXPECT_EQ(snapshot(data + QStringLiteral("/Objects")), before);
    }
}

TEST_F(DemoLearnTest, AStopDuringTheWaitEndsTheStepBeforeAnyWrite)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage pet = installPet(QStringLiteral("stopped"));
    const auto before = snapshot(pet.root());
    std::stop_source stop;
    time.during = [&](double) { stop.request_stop(); };
    // The stop token is the third member of the context; the job token is left empty, so the stop
    // alone ends the step.
    EXPECT_THROW(settle(learnPose(QStringLiteral("stand"), pet.manifest.id, JobContext{{}, {}, stop.get_token()})),
                 CancellationError);
    // The source was already stopped by the step before and cannot be reset, so this one starts
    // with the stop requested.
    EXPECT_THROW(settle(learnMove(QStringLiteral("sitIdle"), pet.manifest.id, JobContext{{}, {}, stop.get_token()})),
                 CancellationError);
    EXPECT_EQ(snapshot(pet.root()), before);
}

// Follows a whole teaching job and checks that the set of moves to replace shrinks as they are
// learned. A move left in the set would be made again if the job were resumed.
TEST_F(DemoLearnTest, ATaughtMoveIsNoLongerReplacedByItsJob)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const ObjectPackage pet = installPet(QStringLiteral("relearner"));
    // Makes the forge teach with the demo generator, so nothing is asked of a service.
    settings.setValue(QStringLiteral("demoMode"), true);
    std::vector<QSet<QString>> replacing; // the job's set each time the job was published
    QObject::connect(forge.get(), &PetForge::jobsChanged, [&] {
        // The signal also comes when the job has been removed, and then there is no set to record.
        if (const std::optional<PetForge::Job> job = forge->job(pet.manifest.id))
            replacing.push_back(job->replacing);
    });

    const QSet<QString> both{QStringLiteral("walk"), QStringLiteral("standUp")};
    forge->teach(pet.manifest.id, {QStringLiteral("basics")}, both);
    ASSERT_TRUE(waitUntil([&] { return !forge->hasTask(pet.manifest.id); }));

    // Fatal because the first and last entries are read next, which an empty list would not allow.
    ASSERT_GE(replacing.size(), 2u);
    EXPECT_EQ(replacing.front(), both);
    EXPECT_EQ(replacing.back(), QSet<QString>()) << "each move learned was dropped from the set";
    // A finished job is taken off the forge, while a failed one would still be found here.
    EXPECT_FALSE(forge->job(pet.manifest.id).has_value()) << "the job succeeded";
    EXPECT_TRUE(current(pet.manifest.id).manifest.look.clips.contains(QStringLiteral("walk")));
}

} // namespace
