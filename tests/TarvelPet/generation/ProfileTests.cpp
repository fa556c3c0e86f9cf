// The generation profile reader and the generation data the app ships (the profile and the demo
// pet package).
#include "generation/GenerationFiles.h"
#include "generation/GenerationResources.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"

#include <TempFolder.h>

#include <Files.h>
#include <GenerationProfile.h>
#include <JSONCoding.h>
#include <ObjectPackage.h>
#include <TrainingPlan.h>
#include <Validation.h>

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace TarvelKit;
using Kind = GenerationProfile::MoveSpec::Kind;

namespace {

// The tests alter this text by replacing exact fragments, so its spacing and key order matter: a
// changed space here can stop a case below from finding its fragment.
const char* goodProfile = R"({
  "prompts": {"background": "green"},
  "basePose": {"id": "sit", "title": {"en": "Sitting"}},
  "poses": [{"id": "stand"}],
  "moves": [
    {"name": "standUp", "kind": "transition", "from": "sit", "to": "stand", "seconds": 3},
    {"name": "sitDown", "kind": "transition", "from": "stand", "to": "sit", "seconds": 3},
    {"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 5}
  ],
  "packs": [{"id": "basics", "title": {"en": "Basics"}, "symbol": "footprints", "moves": ["standUp", "walk"]}],
  "concurrency": 2
})";

// The good profile with one line replaced.
QByteArray goodProfileWith(const char* from, const char* to)
{
    // Works on a copy, so the shared constant stays intact for the next case. The replacement
    // changes each occurrence of the fragment, and a fragment that isn't found leaves the profile
    // good, which makes a case that expects a failure fail.
    QByteArray bytes(goodProfile);
    bytes.replace(from, to);
    return bytes;
}

} // namespace

// Each case prepares its own temporary folder and loads from it twice with the same cache
// variable. Both attempts must throw the same exception type and leave the cache empty, whether
// the cause is the file system, the JSON syntax or a rule about the contents.
TEST(GenerationProfileLoading, everyUnusableProfileFailsTheSameWayAndIsNeverKept)
{
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> setUp; // "Generation" is the folder read
    };
    const Case cases[] = {
        {"no Generation folder", [](const TempFolder&) {}},
        {"no profile.json", [](const TempFolder& t) { QDir().mkpath(t.file("Generation")); }},
        {"profile.json is a folder", [](const TempFolder& t) { QDir().mkpath(t.file("Generation/profile.json")); }},
        {"not JSON", [](const TempFolder& t) { t.write("Generation/profile.json", "{\"prompts\": "); }},
        {"no base pose",
         [](const TempFolder& t) {
             // The comma goes with the key, so what remains is still valid JSON and the case tests
             // the absent base pose, not a syntax error.
             t.write("Generation/profile.json", goodProfileWith(R"("basePose": {"id": "sit", "title": {"en": "Sitting"}},)", ""));
         }},
        {"a move of an unknown kind",
         [](const TempFolder& t) { t.write("Generation/profile.json", goodProfileWith(R"("kind": "gait")", R"("kind": "hop")")); }},
        {"a pack naming a move the profile lacks",
         [](const TempFolder& t) {
             // The pack then lists "standUp", which exists, and "swim", which no move is called,
             // so one bad name among good ones is enough to refuse the profile.
             t.write("Generation/profile.json", goodProfileWith(R"(["standUp", "walk"])", R"(["standUp", "swim"])"));
         }},
        {"a move on a pose the profile lacks",
         [](const TempFolder& t) {
             // Only "standUp" ends in "stand", so it alone changes, now going from "sit" to
             // "perch"; "sitDown" keeps its poses.
             t.write("Generation/profile.json", goodProfileWith(R"("to": "stand")", R"("to": "perch")"));
         }},
        {"a transition without its end",
         [](const TempFolder& t) { t.write("Generation/profile.json", goodProfileWith(R"(, "to": "stand")", "")); }},
        {"a gait that turns round",
         [](const TempFolder& t) {
             // The fragment includes "as" because only the gait has a pose followed by that key;
             // the flag is slipped in between the two.
             t.write("Generation/profile.json", goodProfileWith(R"("pose": "stand", "as")", R"("pose": "stand", "mirrorEnd": true, "as")"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        c.setUp(folder);
        std::optional<GenerationProfile> kept;
        // The second round shows that a failure leaves nothing behind that would turn the next
        // call into a success.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_THROW(GenerationResources::loadProfile(folder.file("Generation"), kept), ProfileFailure);
            EXPECT_FALSE(kept.has_value());
        }
    }
}

// Loads once from a good file, then makes the file unreadable as a profile and finally removes its
// folder. Any later read would throw, so equal results can only come from the value held in the
// cache variable.
TEST(GenerationProfileLoading, theFirstGoodProfileIsKeptAndTheFileIsNotReadAgain)
{
    TempFolder folder;
    const QString file = folder.write("Generation/profile.json", goodProfile);
    std::optional<GenerationProfile> kept;

    const GenerationProfile first = GenerationResources::loadProfile(folder.file("Generation"), kept);
    // Comparing with a direct decode of the same bytes shows that loading neither adds to nor
    // changes what the file says.
    EXPECT_EQ(first, decodeJSON<GenerationProfile>(QByteArray(goodProfile)));
    EXPECT_EQ(first.basePose.id, u"sit");
    EXPECT_EQ(first.concurrency, 2);
    ASSERT_TRUE(kept.has_value());

    // Spoil the file and then take the folder away: the kept profile is answered without a read.
    writeTestFile(file, "not a profile");
    EXPECT_EQ(GenerationResources::loadProfile(folder.file("Generation"), kept), first);
    ASSERT_TRUE(QDir(folder.file("Generation")).removeRecursively());
    EXPECT_EQ(GenerationResources::loadProfile(folder.file("Generation"), kept), first);
}

// The counterpart of the test above: the cache variable is still empty after a failure, so
// repairing the file is enough for the next call with the same variable to succeed.
TEST(GenerationProfileLoading, aFailedLoadReadsTheFileAgainNextTime)
{
    TempFolder folder;
    const QString file = folder.write("Generation/profile.json", goodProfileWith(R"("to": "stand")", R"("to": "perch")"));
    std::optional<GenerationProfile> kept;
    EXPECT_THROW(GenerationResources::loadProfile(folder.file("Generation"), kept), ProfileFailure);

    writeTestFile(file, goodProfile);
    // Three moves are the "standUp", "sitDown" and "walk" of the good profile.
    EXPECT_EQ(GenerationResources::loadProfile(folder.file("Generation"), kept).moves.size(), 3u);
    EXPECT_TRUE(kept.has_value());
}

TEST(GenerationProfileLoading, theFailureSaysToReinstall)
{
    const ProfileFailure failure;
    const QString sentence =
        QStringLiteral("The settings for making pets could not be read. Reinstall TarvelPet to restore them.");
    EXPECT_EQ(failure.describe(), sentence);
    EXPECT_EQ(failure.message(), sentence); // no translation is loaded in tests
    // The exception text is bytes, so it is decoded as UTF-8 before it is compared with the same
    // sentence.
    EXPECT_EQ(QString::fromUtf8(failure.what()), sentence);
}

// ---- the shipped profile ----

TEST(ShippedGenerationProfile, loadsAndPassesThePlanChecks)
{
    const GenerationProfile profile = loadGenerationProfile();
    EXPECT_TRUE(profile.planProblems().isEmpty()) << profile.planProblems().join(u'\n').toStdString();
    // A second call must give an equal profile, whether or not it reads anything again.
    EXPECT_EQ(loadGenerationProfile(), profile);
    // Stops the test if the value is absent, since the next line dereferences it. Zero would be
    // refused there.
    ASSERT_TRUE(profile.concurrency.has_value());
    EXPECT_GE(*profile.concurrency, 1);

    // The box-height refit measures "stand" and "sleep": both are poses to learn, not the base.
    for (const char* pose : {"stand", "sleep"}) {
        SCOPED_TRACE(pose);
        EXPECT_NE(profile.basePose.id, QString::fromLatin1(pose));
        EXPECT_TRUE(profile.pose(QString::fromLatin1(pose)).has_value());
    }

    // Moves of every kind, a block move, a gait that walks, moves that turn round.
    for (const Kind kind : {Kind::transition, Kind::loop, Kind::once, Kind::gait}) {
        SCOPED_TRACE(GenerationProfile::MoveSpec::kindText(kind).toStdString());
        EXPECT_TRUE(std::any_of(profile.moves.begin(), profile.moves.end(), [&](const auto& m) { return m.kind == kind; }));
    }
    EXPECT_TRUE(std::any_of(profile.moves.begin(), profile.moves.end(), [](const auto& m) { return m.block; }));
    const auto walk = profile.move(QStringLiteral("walk"));
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->kind, Kind::gait);
    EXPECT_EQ(walk->meaning, Term::walk);
    ASSERT_TRUE(profile.bundles.has_value());
    EXPECT_FALSE(profile.bundles->empty());
}

TEST(ShippedGenerationProfile, namesEveryMoveOnceAndTitlesEverything)
{
    const GenerationProfile profile = loadGenerationProfile();
    std::set<QString> clipNames;
    for (const auto& m : profile.moves) {
        SCOPED_TRACE(m.name.toStdString());
        EXPECT_TRUE(m.title.has_value());
        EXPECT_GT(m.seconds, 0);
        // A move can install several clips, so the set holds clip names, not move names. The
        // insertion reports false for a name already present, which also catches a repeat within
        // one move.
        for (const auto& c : m.clips())
            EXPECT_TRUE(clipNames.insert(c.name).second) << "two moves install the clip " << c.name.toStdString();
    }
    std::set<QString> packIds;
    for (const auto& p : profile.packs) {
        SCOPED_TRACE(p.id.toStdString());
        EXPECT_TRUE(packIds.insert(p.id).second);
        EXPECT_FALSE(p.moves.empty());
        EXPECT_FALSE(p.title.resolved({QStringLiteral("en")}).isEmpty());
    }
    EXPECT_TRUE(profile.basePose.title.has_value());
    for (const auto& p : profile.poses)
        EXPECT_TRUE(p.title.has_value()) << p.id.toStdString();
}

// Simulates teaching one pack at a time: plan it for a look with a single pose, check the plan,
// add the planned poses and clips to a copy of the look, then ask again. Starting from the fresh
// look for each pack keeps one pack from relying on what another taught.
TEST(ShippedGenerationProfile, everyPackCanBeTaughtToAPetThatHasOnlyItsBasePose)
{
    const GenerationProfile profile = loadGenerationProfile();
    const Look fresh(QStringLiteral("look/still.png"), {},
                     {{profile.basePose.id, GenerationFiles::posePicture(profile.basePose.id)}}, {});
    for (const auto& pack : profile.packs) {
        SCOPED_TRACE(pack.id.toStdString());
        // The plan may hold more moves than the pack names, such as those that lead to a pose and
        // back, so the check is that the pack's moves are among them, not that the lists are
        // equal.
        const TrainingPlan plan = TrainingPlan::make({pack.id}, profile, fresh);
        for (const QString& name : pack.moves)
            EXPECT_NE(std::find(plan.moves.begin(), plan.moves.end(), name), plan.moves.end()) << name.toStdString();

        // Every pose a move of the pack needs is drawn first, and a way there and back is learned.
        Look taught = fresh;
        // Poses are added before the needs are checked, so a pose counts as available if it is the
        // base pose or is in the plan.
        for (const QString& pose : plan.poses)
            taught.poses[pose] = GenerationFiles::posePicture(pose);
        for (const QString& name : pack.moves)
            for (const QString& pose : TrainingPlan::needs(name, profile))
                EXPECT_TRUE(taught.poses.count(pose)) << name.toStdString() << " needs " << pose.toStdString();
        for (const QString& name : plan.moves)
            for (const auto& c : profile.move(name)->clips())
                taught.clips[c.name] = Clip(GenerationFiles::clipSheet(c.name), {FrameRect(0, 0, 1, 1)}, {}, {}, 1,
                                            c.span, {}, {}, c.meaning, false, {});
        EXPECT_TRUE(TrainingPlan::learned(profile, taught).contains(pack.id));
        // Planning the same pack again for the taught look must leave no moves, which shows that
        // the first plan was complete.
        EXPECT_TRUE(TrainingPlan::make({pack.id}, profile, taught).moves.empty());
    }
}

// ---- the demo pet package ----

TEST(DemoCatPackage, isAValidDemoPetWithTheFourItemsOfADrawnLook)
{
    const ObjectPackage demo = ObjectPackage::load(demoCatFolder());
    // Only the errors among the validation results fail the test, and each is reported with its
    // own description.
    const auto issues = errors(demo.validate());
    for (const auto& issue : issues)
        ADD_FAILURE() << issue.description().toStdString();
    EXPECT_TRUE(demo.manifest.hasTag(QStringLiteral("pet")));
    EXPECT_TRUE(demo.manifest.hasTag(QStringLiteral("demo")));
    EXPECT_EQ(demo.manifest.look.still, GenerationFiles::still);

    const QStringList items = GenerationFiles::lookItems();
    // Must stop the test on a different count, because the fourth item is indexed below. The first
    // three are folders and the last is the canvas file.
    ASSERT_EQ(items.size(), 4);
    for (const QString& folder : items.mid(0, 3))
        EXPECT_TRUE(QFileInfo(demo.root() + u'/' + folder).isDir()) << folder.toStdString();
    const PetCanvas canvas = decodeJSON<PetCanvas>(readFile(demo.root() + u'/' + items[3]));
    // Rebuilding the canvas from its own ground must give the same canvas, so the stored file
    // can't hold other values that disagree with what is derived from the ground.
    EXPECT_EQ(canvas, PetCanvas::make(canvas.ground));
    EXPECT_EQ(canvas.frameSize(), QSize(309, 256));
}

TEST(DemoCatPackage, hasAPictureOfEveryPoseOfTheProfile)
{
    const ObjectPackage demo = ObjectPackage::load(demoCatFolder());
    const GenerationProfile profile = loadGenerationProfile();
    // The base pose is kept apart from the profile's other poses, so it is put in the list by
    // hand.
    std::vector<QString> poses{profile.basePose.id};
    for (const auto& p : profile.poses)
        poses.push_back(p.id);
    for (const QString& pose : poses) {
        SCOPED_TRACE(pose.toStdString());
        const auto it = demo.manifest.look.poses.find(pose);
        // The iterator is dereferenced next, so a missing pose has to end the test here.
        ASSERT_NE(it, demo.manifest.look.poses.end());
        EXPECT_EQ(it->second, GenerationFiles::posePicture(pose));
        // The still picture has a fixed height and a free width, the canvas picture has both
        // fixed, and the plate below only has to fit within the box.
        EXPECT_EQ(Raster::image(demo.root() + u'/' + it->second).height(), PetCanvas::stillHeight);
        EXPECT_EQ(Raster::image(demo.root() + u'/' + GenerationFiles::canvasPicture(pose)).size(),
                  QSize(PetCanvas::width, PetCanvas::height));
        const QImage plate = Raster::image(demo.root() + u'/' + GenerationFiles::plate(pose));
        EXPECT_LE(plate.width(), PetCanvas::boxWidth);
        EXPECT_LE(plate.height(), PetCanvas::boxHeight);
    }
}

TEST(DemoCatPackage, itsClipsAreTheProfilesClipsAndFitTheirSheets)
{
    // The demo generator copies a demo clip into a pet under the profile's clip name: the clip must
    // join the poses the profile says, or the pet's look would not validate.
    const ObjectPackage demo = ObjectPackage::load(demoCatFolder());
    const GenerationProfile profile = loadGenerationProfile();
    std::map<QString, GenerationProfile::MoveSpec::ClipEntry> entries;
    std::set<Kind> kinds;
    // Indexes the profile's clips by name, so that each demo clip can be compared with the entry
    // it would be installed as.
    for (const auto& m : profile.moves)
        for (const auto& c : m.clips())
            entries.emplace(c.name, c);
    ASSERT_FALSE(demo.manifest.look.clips.empty());
    for (const auto& [name, clip] : demo.manifest.look.clips) {
        SCOPED_TRACE(name.toStdString());
        const auto entry = entries.find(name);
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(clip.span, entry->second.span);
        EXPECT_EQ(clip.meaning, entry->second.meaning);
        EXPECT_EQ(clip.sheet, GenerationFiles::clipSheet(name));
        const QImage sheet = Raster::image(demo.root() + u'/' + clip.sheet);
        // A frame must lie inside its sheet, touching the edge at most: one at x 300 that is 100
        // wide needs a sheet at least 400 wide.
        for (const FrameRect& f : clip.frames) {
            EXPECT_EQ(f.height, PetCanvas::clipFrameHeight);
            EXPECT_LE(f.x + f.width, sheet.width());
            EXPECT_LE(f.y + f.height, sheet.height());
        }
        // Finds the move that owns the clip and notes its kind; the set gathered over the demo
        // clips must hold the four kinds compared below.
        for (const auto& m : profile.moves)
            for (const auto& c : m.clips())
                if (c.name == name)
                    kinds.insert(m.kind);
    }
    // Sheets for a gait (all three of its clips), a loop, a transition and the block move's push.
    EXPECT_EQ(kinds, (std::set<Kind>{Kind::transition, Kind::loop, Kind::once, Kind::gait}));
    for (const auto& c : profile.move(QStringLiteral("walk"))->clips())
        EXPECT_TRUE(demo.manifest.look.clips.count(c.name)) << c.name.toStdString();
    const auto paw = std::find_if(profile.moves.begin(), profile.moves.end(), [](const auto& m) { return m.block; });
    ASSERT_NE(paw, profile.moves.end());
    // The block move's clip is looked up under the move's own name, so the package must store it
    // under that name.
    const auto pawClip = demo.manifest.look.clips.find(paw->name);
    ASSERT_NE(pawClip, demo.manifest.look.clips.end());
    ASSERT_TRUE(pawClip->second.push.has_value());
    // The push happens at a frame index, so it must be below the frame count: with 8 frames, 7 is
    // the last allowed. The cast makes the unsigned count signed for the comparison.
    EXPECT_LT(pawClip->second.push->at, qint64(pawClip->second.frames.size()));
}
