// Drawing a pet's look again and renaming it: the guards of a redraw, the swap of the look, what a
// failed redraw leaves, teaching the learned packs again, and the rename's rules.

#include "DemoTestSupport.h"
#include "ForgeFixture.h"
#include "generation/GenerationFiles.h"
#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <JSONCoding.h>
#include <LocalizedText.h>
#include <PetHistory.h>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <gtest/gtest.h>
#include <memory>
#include <system_error>

using namespace TarvelKit;
using forgetest::awaited;
using forgetest::blockPicture;
using forgetest::ForgeRig;
using forgetest::ScriptedGenerator;
using forgetest::snapshot;

namespace {

// The setting a redraw weighs against the pet's "demo" tag: with the setting on only a pet with
// the tag is redrawn, with it off only one without, as the guard test below pins down.
const QString demoModeKey = QStringLiteral("demoMode");

// A file that is missing or cannot be opened reads as an empty array, so two missing files compare
// equal. A test that must tell "missing" from "empty" has to check existence as well, as the swap
// test does.
QByteArray bytesAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the drawings of a test did and how they go.
struct Drawings {
    // Each request is noted before the drawing starts, so the count shows how often a redraw got
    // past its guards, even when the drawing then fails or is stopped.
    std::vector<LookRequest> requests;
    QStringList drafts;          // the draft folders handed back
    std::exception_ptr error;    // thrown once the drawing is done (its draft removed)
    bool keepDemoTag = false;    // else the draft is made a pet of the service (no "demo" tag)
    bool fullLook = false;       // the draft also brings plates, canvas pictures and a canvas record
    std::function<void()> afterDrawing; // runs just before the draft is handed back
};

// Draws with the demo generator (its wait on the rig's virtual time) and leaves the training
// to the rig's scripted generator.
class DrawingGenerator final : public PetGenerator {
public:
    // Holds the test's Drawings by reference, so that object must outlive the forge that owns this
    // generator. Its fields are read during a drawing, not here, so a test may change them between
    // two redraws or while one is waiting.
    DrawingGenerator(PetForge& forge, std::shared_ptr<ScriptedGenerator> steps, Drawings& drawings)
        : m_demo(forge), m_steps(std::move(steps)), m_drawings(drawings)
    {
    }

    QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token stop) override
    {
        // Everything except the drawing goes to the scripted generator, which is shared with the
        // rig, so a test can read from rig.generator->calls whether training was ever opened.
        return m_steps->recognize(std::move(photos), std::move(stop));
    }

    QCoro::Task<PetDraft> drawLook(LookRequest request) override
    {
        m_drawings.requests.push_back(request);
        QCoro::Task<PetDraft> drawing = m_demo.drawLook(request);
        // The coroutine is held here until the virtual clock moves. The switches in m_drawings are
        // looked at after this point, so a test can start a redraw, let it reach this wait and
        // only then decide how the drawing goes.
        PetDraft draft = co_await std::move(drawing);
        m_drawings.drafts.append(draft.folder);
        // The folder is noted above before the error is thrown, so the test can check that it is
        // gone. It has to be removed here because the exception means the forge never receives a
        // draft it could clean up.
        if (m_drawings.error) {
            removeTree(draft.folder);
            std::rethrow_exception(m_drawings.error);
        }
        // The tag is taken out of the manifest in memory and the package is saved again, so the
        // returned draft and its folder on disk say the same. The swap hands the draft's "demo"
        // tag on to the pet, so without this step an ordinary pet would come out of the redraw as
        // a demo pet.
        if (!m_drawings.keepDemoTag) {
            std::erase(draft.manifest.tags, QStringLiteral("demo"));
            ObjectPackage(draft.folder, draft.manifest).save();
        }
        if (m_drawings.fullLook) {
            const QString base = request.profile.basePose.id;
            writeTestFile(draft.folder + u'/' + GenerationFiles::plate(base), pngBytes(blockPicture(40, 40, 4, 30)));
            writeTestFile(draft.folder + u'/' + GenerationFiles::canvasPicture(base),
                          pngBytes(blockPicture(96, 54, 4, 30)));
            writeTestFile(draft.folder + u'/' + GenerationFiles::canvasRecord, encodeJSON(PetCanvas::make(880)));
        }
        // The draft is complete at this point but the forge has not seen it yet, which makes this
        // the place to stop the redraw or take the pet away between the drawing and the swap.
        if (m_drawings.afterDrawing)
            m_drawings.afterDrawing();
        co_return draft;
    }

    QCoro::Task<> openTraining(QStringList packs, ObjectID pet, Look look, GenerationProfile profile,
                               JobContext context) override
    {
        return m_steps->openTraining(std::move(packs), std::move(pet), std::move(look), std::move(profile),
                                     std::move(context));
    }
    QCoro::Task<> closeTraining(ObjectID pet, bool cancelled) override
    {
        return m_steps->closeTraining(std::move(pet), cancelled);
    }
    QCoro::Task<> learnPose(QString name, ObjectID pet, GenerationProfile profile, JobContext context) override
    {
        return m_steps->learnPose(std::move(name), std::move(pet), std::move(profile), std::move(context));
    }
    QCoro::Task<> learnMove(QString name, ObjectID pet, GenerationProfile profile, JobContext context) override
    {
        return m_steps->learnMove(std::move(name), std::move(pet), std::move(profile), std::move(context));
    }

private:
    DemoGenerator m_demo;
    std::shared_ptr<ScriptedGenerator> m_steps;
    Drawings& m_drawings;
};

// The rig's pieces with a forge that draws through DrawingGenerator, the demo package of the
// test's own, and the pet "me/tofu" (a cat) with one kept photo, placed once on the ledge.
struct RedrawRig {
    // Members are initialised in the order they are declared, and demoCat's initialiser asks rig
    // for its folder, so rig has to stay first.
    ForgeRig rig;
    Drawings drawings;
    demotest::DemoCat demoCat{rig.folder.file(QStringLiteral("DemoCat"))};
    // Read at each exchange through the captured rig, so it can be switched on while a redraw is
    // already running and off again for the next one, without making a new forge.
    bool failingSwap = false;
    ObjectID pet{QStringLiteral("me/tofu")};
    QUuid placed;
    // Goes up with every redrawingChanged signal and is not reset by makeForge, so tests compare
    // it with a value taken just before the step they look at.
    int redrawingChanges = 0;

    // The order matters: the demo folder is set and the pet, its files and its place on the shelf
    // exist before makeForge, whose start-up upkeep then runs over finished data.
    RedrawRig(const QStringList& tags = {QStringLiteral("cat")})
    {
        useDemoCatFolder(demoCat.folder);
        // The tests advance the clock by 6 for a drawing, 12 at most in one rig. That is enough
        // for a look and far below 100, so a job that follows a redraw is still open when its
        // packs are checked.
        rig.generator->fallback.seconds = 100; // training steps wait until the clock moves
        const ObjectPackage package = rig.installPet(QStringLiteral("tofu"), {QStringLiteral("sit"), QStringLiteral("stand")}, tags);
        // The photo a redraw draws from. Without it the redraw ends at its guard, which is what
        // the "no kept photos" case relies on.
        writeTestFile(package.root() + QStringLiteral("/source/photo.png"), pngBytes(blockPicture(60, 40, 5, 30)));
        // An older look's generation files, and kept videos of this pet and of another.
        writeTestFile(package.root() + QStringLiteral("/source/plates/stand.png"), pngBytes(blockPicture(30, 30, 2, 20)));
        writeTestFile(package.root() + QStringLiteral("/source/canvas/stand.png"), pngBytes(blockPicture(30, 30, 2, 20)));
        writeTestFile(package.root() + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(900)));
        writeTestFile(videosOf(QStringLiteral("tofu")) + QStringLiteral("/m1.mp4"), QByteArray("video"));
        writeTestFile(videosOf(QStringLiteral("miso")) + QStringLiteral("/m1.mp4"), QByteArray("video"));
        placed = rig.shelf.place(pet);
        makeForge();
    }

    ~RedrawRig()
    {
        // The forge goes first: its environment holds lambdas that capture this object, and its
        // generator refers to drawings. Then the demo folder setting is cleared, so the next test
        // does not look into a folder that belonged to this rig.
        rig.dropForge();
        useDemoCatFolder(std::nullopt);
    }

    // The slash of a pet's ID becomes two underscores in the folder name: "me/tofu" keeps its
    // videos in Videos/me__tofu.
    QString videosOf(const QString& name) const { return rig.data + QStringLiteral("/Videos/me__") + name; }

    PetForge& makeForge()
    {
        // The old forge is dropped before the new one is built, so two forges never work on the
        // same data folder. The environment is asked for anew each time, so a test that changes
        // the rig, such as its cut, calls this again to have the change take effect.
        rig.dropForge();
        PetForge::Environment environment = rig.environment();
        // The forge pointer is followed when the factory is called, not when it is set up here,
        // because the forge does not exist yet; the pointer is filled in right after construction.
        // The bool is ignored, so the test's generator draws whatever the demo setting is.
        environment.makeGenerator = [this](bool) -> std::shared_ptr<PetGenerator> {
            return std::make_shared<DrawingGenerator>(*rig.forgePointer, rig.generator, drawings);
        };
        // A failing swap throws before either path is touched, so whatever differs on disk
        // afterwards was done by the forge around the exchange and not by the exchange itself.
        environment.renames.exchange = [this](const QString& a, const QString& b) {
            if (failingSwap)
                throw PackageReplacement::systemError(EIO);
            PackageReplacement::exchangePaths(a, b);
        };
        rig.forge = std::make_unique<PetForge>(rig.shelf, rig.settings, rig.data, environment);
        rig.forgePointer = rig.forge.get();
        QObject::connect(rig.forge.get(), &PetForge::redrawingChanged, [this] { ++redrawingChanges; });
        // Waiting here keeps the start-up work out of the snapshots that tests take later. It
        // throws instead of using a fatal assertion, because those need a function that returns
        // void, and this one returns a reference and is also called from the constructor.
        if (!forgetest::waitUntil([this] { return rig.forge->upkeepDone(); }))
            throw std::runtime_error("the start-up upkeep did not finish");
        return *rig.forge;
    }

    PetForge& forge() { return *rig.forge; }
    ObjectPackage current() const { return rig.current(pet); }

    // Gives the pet finished clips for the named moves (each a loop on its pose).
    void learn(const QStringList& moves)
    {
        // Each name must be a move of the rig's profile that has a pose, since the move and its
        // pose are dereferenced unchecked. The 64 by 32 sheet holds two frames of 32 by 32, side
        // by side at x = 0 and x = 32.
        ObjectPackage package = current();
        for (const QString& name : moves) {
            const auto move = rig.profile.move(name);
            const QString sheet = QStringLiteral("look/clips/") + name + QStringLiteral(".png");
            writeTestFile(package.root() + u'/' + sheet, pngBytes(blockPicture(64, 32, 0, 32)));
            package.manifest.look.clips[name] =
                Clip(sheet, {FrameRect(0, 0, 32, 32), FrameRect(32, 0, 32, 32)}, std::nullopt, std::nullopt, 5,
                     Clip::Span::loop(*move->pose), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
        }
        package.save();
        // The clips were added to a copy and saved to disk. The shelf has to read the package
        // again before the forge can see that the pet knows these moves.
        rig.shelf.reloadTemplates();
    }

    // The redraw bubbles on the board.
    std::vector<Bubble> redrawBubbles() const
    {
        // Filtered by key, so bubbles from training or anything else on the board do not disturb
        // the checks.
        std::vector<Bubble> found;
        for (const Bubble& bubble : rig.bubbles.board().bubbles())
            if (bubble.key == QStringLiteral("redraw"))
                found.push_back(bubble);
        return found;
    }

    std::vector<PetHistory::Event> history() { return rig.files.history(current().root()).events(); }
};

// A redraw under way: started at once, its outcome kept.
struct Running {
    bool finished = false;
    std::exception_ptr error;
    QCoro::Task<> task;

    // The task is declared last on purpose. The redraw starts while this member is being
    // initialised and may end at once, as it does at a guard, writing through the two pointers. If
    // finished and error were declared after it, their own initialisers would then wipe the
    // outcome. The pointers also mean that a Running has to stay where it was made until its task
    // has ended.
    explicit Running(QCoro::Task<> redraw) : task(forgetest::detail::settle(std::move(redraw), &error, &finished)) {}

    // Lets queued work run (no virtual time passes).
    static void turn()
    {
        // Several rounds, because one handler may queue the next. The number is fixed, so this
        // gives no promise that a redraw has ended; tests that need the end use waitUntil after
        // moving the clock.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Matches the way a catch clause does, so a derived exception counts too: a std::system_error also
// satisfies holds<std::runtime_error>. The pointer has to hold an exception, as
// std::rethrow_exception requires one.
template <class E>
bool holds(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- redraw ----

TEST(PetForgeRedraw, theNewLookIsSwappedInAndTheLearnedPacksAreTaughtAgain)
{
    struct Case {
        const char* name;
        QStringList learned;       // the moves the old look knows
        bool askedMeanwhile;       // whether Teach is pressed while the look is drawn
        QStringList expectedPacks; // the packs of the job that follows; none: no job
    };
    const QString standing = QStringLiteral("standing");
    // A pack is taught again only if the old look knew all of its moves. m1 alone does not
    // complete "pair", so nothing comes of it; m1 and m2 do; m1 to m7 complete "seven" and "pair".
    // A pack asked for during the drawing is put after the relearned ones, which is why "standing"
    // comes last.
    const std::vector<Case> cases{
        {"nothing learned, nothing asked", {}, false, {}},
        {"moves of no complete pack, nothing asked", {QStringLiteral("m1")}, false, {}},
        {"nothing learned, a teach asked", {}, true, {standing}},
        {"moves of no complete pack, a teach asked", {QStringLiteral("m1")}, true, {standing}},
        {"one pack", {QStringLiteral("m1"), QStringLiteral("m2")}, true, {QStringLiteral("pair"), standing}},
        {"one pack, nothing asked", {QStringLiteral("m1"), QStringLiteral("m2")}, false, {QStringLiteral("pair")}},
        {"two packs",
         {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m4"), QStringLiteral("m5"),
          QStringLiteral("m6"), QStringLiteral("m7")},
         true,
         {QStringLiteral("seven"), QStringLiteral("pair"), standing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawRig r;
        r.learn(c.learned);
        const ObjectPackage before = r.current();
        PetForge& forge = r.forge();

        Running redraw(forge.redraw(r.pet));
        // The clock has not moved, so the drawing is still waiting and the redraw can be examined
        // halfway.
        Running::turn();
        // While the look is drawn: marked, a palette bubble over the placed pet, no second redraw,
        // and a teach asked meanwhile waits for the new look.
        ASSERT_FALSE(redraw.finished);
        EXPECT_EQ(forge.redrawing(), (std::set<ObjectID>{r.pet}));
        const std::vector<Bubble> bubbles = r.redrawBubbles();
        ASSERT_EQ(bubbles.size(), 1u);
        EXPECT_EQ(bubbles[0].owner, r.placed);
        EXPECT_EQ(bubbles[0].kind, BubbleKind::think);
        EXPECT_EQ(bubbles[0].text, QStringLiteral("\U0001F3A8"));
        if (c.askedMeanwhile) {
            forge.teach(r.pet, {standing});
            EXPECT_FALSE(forge.job(r.pet));
            EXPECT_FALSE(forge.hasTask(r.pet));
            EXPECT_TRUE(forge.teachWaits(r.pet));
        }
        // A second redraw of a pet already marked returns without waiting for the first: it
        // completes here although the clock stands still, and the request count stays at one.
        awaited(forge.redraw(r.pet));
        EXPECT_EQ(r.drawings.requests.size(), 1u);

        // Long enough for the drawing, too short for a training step of 100. What follows the
        // drawing runs in the event loop, hence the wait on the next line.
        r.rig.time.advance(6);
        ASSERT_TRUE(forgetest::waitUntil([&] { return redraw.finished; }));
        ASSERT_FALSE(redraw.error);

        const LookRequest& request = r.drawings.requests.at(0);
        EXPECT_EQ(request.replacing, r.pet);
        EXPECT_EQ(request.name, QStringLiteral("tofu"));
        EXPECT_EQ(request.photos, QStringList{before.root() + QStringLiteral("/source/photo.png")});
        EXPECT_FALSE(request.keepingIn);

        // Only what the draft brought: its still and base pose, no clips and no generation files.
        const ObjectPackage after = r.current();
        EXPECT_TRUE(after.manifest.look.clips.empty());
        // The installed pet had the poses "sit" and "stand". The draft brings only "sit", so a
        // count of one shows that the poses were replaced and not merged.
        EXPECT_EQ(after.manifest.look.poses.size(), 1u);
        EXPECT_EQ(after.manifest.look.poses.count(QStringLiteral("sit")), 1u);
        EXPECT_EQ(Raster::read(after.root() + QStringLiteral("/look/still.png")),
                  Raster::normalized(r.demoCat.still));
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/look/poses/stand.png")));
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/canvas/stand.png")));
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/plates/stand.png")));
        if (c.expectedPacks.isEmpty()) { // a job's own base plate would bring the record back
            EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/canvas.json")));
        }
        // The pet stays itself.
        EXPECT_EQ(after.manifest.id, r.pet);
        EXPECT_EQ(after.manifest.name, before.manifest.name);
        // Holds because the generator removed "demo" from the draft. The other tags are the pet's
        // own and are not taken from the draft.
        EXPECT_EQ(after.manifest.tags, before.manifest.tags);
        EXPECT_EQ(bytesAt(after.root() + QStringLiteral("/source/photo.png")),
                  bytesAt(before.root() + QStringLiteral("/source/photo.png")));
        // Its kept videos are gone; another pet's stay.
        EXPECT_FALSE(QFileInfo::exists(r.videosOf(QStringLiteral("tofu"))));
        EXPECT_TRUE(QFileInfo::exists(r.videosOf(QStringLiteral("miso")) + QStringLiteral("/m1.mp4")));

        const std::vector<PetHistory::Event> events = r.history();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, PetHistory::Event::Kind::redrawn);
        // The event names a picture by its path relative to the pet's folder. The bytes are those
        // of the new still, so the history keeps a copy of the look that was swapped in, not of
        // the one that went.
        ASSERT_EQ(events.back().detail.count(QStringLiteral("picture")), 1u);
        const QString picture = events.back().detail.at(QStringLiteral("picture"));
        EXPECT_TRUE(picture.startsWith(QStringLiteral("source/history/")));
        EXPECT_EQ(bytesAt(after.root() + u'/' + picture), bytesAt(after.root() + QStringLiteral("/look/still.png")));

        EXPECT_FALSE(forge.teachWaits(r.pet));
        if (c.expectedPacks.isEmpty()) {
            EXPECT_FALSE(forge.job(r.pet));
            // The absence of a job could also mean one that had already ended. That training was
            // never opened rules this out.
            EXPECT_FALSE(r.rig.generator->calls.contains(QStringLiteral("open")));
        } else {
            // The waiting teach goes with the packs learned again, as one job, as the redraw ends.
            const std::optional<PetForge::Job> job = forge.job(r.pet);
            ASSERT_TRUE(job);
            EXPECT_EQ(job->packs, c.expectedPacks);
            EXPECT_FALSE(job->failure) << qPrintable(job->failure.value_or(QString()));
            EXPECT_TRUE(forge.hasTask(r.pet));
            // The job is still waiting on the virtual clock, so it is ended here before the rig
            // goes away.
            forge.cancel(r.pet);
        }

        EXPECT_TRUE(forge.redrawing().empty());
        EXPECT_TRUE(r.redrawBubbles().empty());
        ASSERT_EQ(r.drawings.drafts.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(r.drawings.drafts[0]));
    }
}

TEST(PetForgeRedraw, aRedrawInDemoModeKeepsThePetADemoPet)
{
    // Both halves are needed: the tag on the pet and the setting below. With only one of them the
    // redraw would end at its guard.
    RedrawRig r({QStringLiteral("cat"), QStringLiteral("demo")});
    r.rig.settings.setValue(demoModeKey, true);
    r.drawings.keepDemoTag = true;
    r.learn({QStringLiteral("m1"), QStringLiteral("m2")});
    PetForge& forge = r.forge();

    Running redraw(forge.redraw(r.pet));
    Running::turn();
    r.rig.time.advance(6);
    ASSERT_TRUE(forgetest::waitUntil([&] { return redraw.finished; }));
    ASSERT_FALSE(redraw.error);

    const ObjectPackage after = r.current();
    // The pet had the tag and the draft brings it too. Exactly one shows that the draft's tag
    // takes the place of the pet's and is not added to it.
    EXPECT_EQ(std::count(after.manifest.tags.begin(), after.manifest.tags.end(), QStringLiteral("demo")), 1);
    // The demo draft brings no canvas record, so the pet has none afterwards.
    EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/canvas.json")));
    const std::optional<PetForge::Job> job = forge.job(r.pet);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->packs, QStringList{QStringLiteral("pair")});
    EXPECT_FALSE(job->failure);
    forge.cancel(r.pet);
}

TEST(PetForgeRedraw, aGuardEndsTheRedrawAtOnceAndChangesNothing)
{
    struct Case {
        const char* name;
        QStringList tags;
        bool demoMode;
        bool photo;
        bool training;
        QString pet;
    };
    const QString tofu = QStringLiteral("me/tofu");
    // Each case departs in one point from a redraw that would go ahead, so the guard that stops it
    // is known: the photo, the training, the demo setting against the tag in both directions, or
    // the pet itself.
    const std::vector<Case> cases{
        {"no kept photos", {QStringLiteral("cat")}, false, false, false, tofu},
        {"a pet in training", {QStringLiteral("cat")}, false, true, true, tofu},
        {"a demo pet with demo mode off", {QStringLiteral("cat"), QStringLiteral("demo")}, false, true, false, tofu},
        {"a real pet with demo mode on", {QStringLiteral("cat")}, true, true, false, tofu},
        {"a pet that is not on the shelf", {QStringLiteral("cat")}, false, true, false, QStringLiteral("me/ghost")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawRig r(c.tags);
        r.rig.settings.setValue(demoModeKey, c.demoMode);
        if (!c.photo)
            QFile::remove(r.current().root() + QStringLiteral("/source/photo.png"));
        PetForge& forge = r.forge();
        if (c.training) {
            forge.teach(r.pet, {QStringLiteral("pair")});
            ASSERT_TRUE(forge.hasTask(r.pet));
        }
        // Taken after the teach, because what that writes belongs to the state the redraw must
        // leave alone.
        const auto before = snapshot(r.rig.data);
        const int changes = r.redrawingChanges;

        Running redraw(forge.redraw(ObjectID(c.pet)));
        Running::turn();
        // Finished without the clock moving and without an error: a guard turns the redraw away
        // quietly, so a caller cannot tell from the outcome that nothing was drawn.
        EXPECT_TRUE(redraw.finished);
        EXPECT_FALSE(redraw.error);
        EXPECT_TRUE(r.drawings.requests.empty());
        EXPECT_EQ(r.redrawingChanges, changes);
        EXPECT_TRUE(r.redrawBubbles().empty());
        EXPECT_EQ(snapshot(r.rig.data), before);
        if (c.training)
            forge.cancel(r.pet);
    }
}

TEST(PetForgeRedraw, anUnreadableProfileIsThrownBeforeAnythingIsMarked)
{
    RedrawRig r;
    // Set once the forge is up, so the failure meets the redraw and not the start-up.
    r.rig.profileFails = true;
    const auto before = snapshot(r.rig.data);
    const int changes = r.redrawingChanges;

    Running redraw(r.forge().redraw(r.pet));
    Running::turn();
    ASSERT_TRUE(redraw.finished);
    EXPECT_TRUE(holds<FileError>(redraw.error));
    // Comparing the count of signals is stricter than looking at redrawing() afterwards, since a
    // mark set and cleared again would leave the set empty but the count raised. Unlike a guard,
    // this failure reaches the caller.
    EXPECT_EQ(r.redrawingChanges, changes);
    EXPECT_TRUE(r.drawings.requests.empty());
    EXPECT_TRUE(r.redrawBubbles().empty());
    EXPECT_EQ(snapshot(r.rig.data), before);
}

TEST(PetForgeRedraw, aFailedRedrawLeavesThePetAsItWasAndClearsItsMark)
{
    struct Case {
        const char* name;
        // Runs once the redraw is past its guards and waiting in the drawing. The four cases hit
        // different stages: the drawing itself, the wait in it, the gap between a finished draft
        // and the swap, and the exchange of the folders.
        std::function<void(RedrawRig&, std::stop_source&)> arrange;
        std::function<bool(const std::exception_ptr&)> expected;
    };
    const std::vector<Case> cases{
        {"the drawing fails",
         [](RedrawRig& r, std::stop_source&) {
             r.drawings.error = std::make_exception_ptr(std::runtime_error("the service said no"));
         },
         [](const std::exception_ptr& e) { return holds<std::runtime_error>(e); }},
        {"stopped while drawing",
         [](RedrawRig&, std::stop_source& stop) { stop.request_stop(); },
         [](const std::exception_ptr& e) { return holds<CancellationError>(e); }},
        {"stopped once the drawing is done",
         [](RedrawRig& r, std::stop_source& stop) { r.drawings.afterDrawing = [&stop] { stop.request_stop(); }; },
         [](const std::exception_ptr& e) { return holds<CancellationError>(e); }},
        {"the swap fails", [](RedrawRig& r, std::stop_source&) { r.failingSwap = true; },
         [](const std::exception_ptr& e) { return holds<std::system_error>(e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawRig r;
        // With "pair" learned, a redraw that succeeds is followed by a job. That there is none
        // after the failure shows that teaching starts only once the new look is in.
        r.learn({QStringLiteral("m1"), QStringLiteral("m2")});
        const auto before = snapshot(r.rig.data);
        std::stop_source stop;

        Running redraw(r.forge().redraw(r.pet, stop.get_token()));
        Running::turn();
        c.arrange(r, stop);
        Running::turn();
        r.rig.time.advance(6);
        ASSERT_TRUE(forgetest::waitUntil([&] { return redraw.finished; }));
        EXPECT_TRUE(c.expected(redraw.error));

        // The snapshot covers the whole data folder, kept videos included, so in the case of the
        // failing swap it also shows that videos are not removed ahead of the exchange.
        EXPECT_EQ(snapshot(r.rig.data), before);
        EXPECT_TRUE(r.forge().redrawing().empty());
        EXPECT_TRUE(r.redrawBubbles().empty());
        EXPECT_FALSE(r.forge().job(r.pet));
        // If the demo drawing itself throws, no folder was noted and there is nothing to go
        // through here. In the other cases the draft was finished and must be gone.
        for (const QString& draft : r.drawings.drafts)
            EXPECT_FALSE(QFileInfo::exists(draft)) << qPrintable(draft);
        EXPECT_TRUE(r.history().empty() || r.history().back().kind != PetHistory::Event::Kind::redrawn);
        // The pet can be redrawn again.
        r.failingSwap = false;
        // Assigned in place, because the generator refers to this very object. It clears the error
        // and the afterDrawing callback, which refers to the local stop source, and empties the
        // requests so that the count below is that of the second redraw alone.
        r.drawings = Drawings{};
        Running again(r.forge().redraw(r.pet));
        Running::turn();
        r.rig.time.advance(6);
        ASSERT_TRUE(forgetest::waitUntil([&] { return again.finished; }));
        EXPECT_FALSE(again.error);
        EXPECT_EQ(r.drawings.requests.size(), 1u);
        // This time the redraw succeeded, so the relearning of "pair" is under way and has to be
        // ended.
        r.forge().cancel(r.pet);
    }
}

TEST(PetForgeRedraw, aPetThatLeavesTheShelfWhileDrawnFailsTheSwap)
{
    RedrawRig r;
    Running redraw(r.forge().redraw(r.pet));
    Running::turn();
    // Kept before the drawing ends, because the pet's package can no longer be asked for its root
    // once the pet is gone.
    const QString root = r.current().root();
    // The pet was on the shelf when the guards looked, and leaves after the drawing. The swap
    // therefore has to find it again for itself, and fails with the same "unreadable" error as a
    // direct replaceLook of an unknown pet.
    r.drawings.afterDrawing = [&r, root] {
        removeTree(root);
        r.rig.shelf.reloadTemplates();
    };
    r.rig.time.advance(6);
    ASSERT_TRUE(forgetest::waitUntil([&] { return redraw.finished; }));
    ASSERT_TRUE(holds<RasterError>(redraw.error));
    try {
        std::rethrow_exception(redraw.error);
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
    }
    EXPECT_TRUE(r.forge().redrawing().empty());
    ASSERT_EQ(r.drawings.drafts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(r.drawings.drafts[0]));
    // Nothing of the pet's kept videos was removed for a swap that did not happen.
    EXPECT_TRUE(QFileInfo::exists(r.videosOf(QStringLiteral("tofu")) + QStringLiteral("/m1.mp4")));
}

// The start-up recut reaches a pet whose look is being drawn again: it leaves the pet for a later
// start, cutting nothing against the old canvas and stamping nothing, and the redraw, the person's,
// swaps its look in and teaches the new look the packs the old one knew.
TEST(PetForgeRedraw, aRedrawDuringTheRecutKeepsItsMoves)
{
    RedrawRig r;
    r.learn({QStringLiteral("m1"), QStringLiteral("m2")}); // the pack "pair"; m1's video is kept
    // Every cut of the recut waits for the latch.
    struct Latch {
        QPromise<void> promise;
        QFuture<void> open = promise.future();
        int cuts = 0;
    };
    const auto latch = std::make_shared<Latch>();
    latch->promise.start();
    // The lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. The latch is therefore copied into a local first, which keeps it alive
    // across the wait. The count goes up before the wait, so a cut that is still held shows as
    // well.
    r.rig.cut = [latch](GenerationProfile::MoveSpec spec, QString video, PetCanvas canvas, ObjectPackage package,
                        bool lenient, std::stop_token stop) -> QCoro::Task<std::vector<MoveCut::Made>> {
        const std::shared_ptr<Latch> held = latch;
        ++held->cuts;
        QFuture<void> open = held->open;
        co_await open;
        co_return co_await MoveCut::cut(std::move(spec), std::move(video), std::move(canvas), std::move(package),
                                        lenient, std::move(stop));
    };
    // A new forge is needed because the first one was built before the cut was replaced.
    PetForge& forge = r.makeForge();

    Running redraw(forge.redraw(r.pet));
    Running::turn();
    ASSERT_EQ(forge.redrawing(), (std::set<ObjectID>{r.pet}));
    Running recut(forge.recutOlderMoves());
    // Ends on either outcome. If the recut did start a cut, it would hang at the latch and never
    // finish; the count lets the test go on and fail at its own check below.
    ASSERT_TRUE(forgetest::waitUntil([&] { return recut.finished || latch->cuts > 0; }));

    r.rig.time.advance(6);
    ASSERT_TRUE(forgetest::waitUntil([&] { return redraw.finished; }));
    // Opened only after the redraw has ended, so a cut started by mistake would still have been
    // pending during the swap. It must be opened before the next wait, or such a cut would keep
    // the recut from ending.
    latch->promise.finish();
    ASSERT_TRUE(forgetest::waitUntil([&] { return recut.finished; }));
    EXPECT_FALSE(redraw.error);

    EXPECT_EQ(latch->cuts, 0) << "a move was cut again against the old canvas";
    EXPECT_FALSE(QFileInfo::exists(r.current().root() + u'/' + GenerationFiles::cutVersion))
        << "the pet is stamped, so no later start takes it up";
    const std::optional<PetForge::Job> job = forge.job(r.pet);
    ASSERT_TRUE(job) << "the redraw's teaching of its learned packs was dropped";
    EXPECT_EQ(job->packs, QStringList{QStringLiteral("pair")});
    EXPECT_FALSE(job->failure) << qPrintable(job->failure.value_or(QString()));
    EXPECT_TRUE(forge.hasTask(r.pet));
    forge.cancel(r.pet);
}

// ---- the swap ----

TEST(PetForgeRedraw, theSwapTakesTheDraftsLookItemsSizeLookAndDemoTag)
{
    struct Case {
        const char* name;
        QStringList petTags;   // besides "pet"
        QStringList draftTags; // besides "pet"
        bool fullLook;         // the draft brings plates, canvas pictures and a canvas record
        // The pet's own tags stay in their order with every "demo" taken out, and one "demo" goes
        // to the end if the draft has it. For the last case: pet, demo, cat, demo becomes pet,
        // cat, and then pet, cat, demo. The draft's other tags have no say: there "cat" stays
        // although the draft lacks it.
        std::vector<QString> expectedTags;
    };
    const QString cat = QStringLiteral("cat");
    const QString demo = QStringLiteral("demo");
    const QString pet = QStringLiteral("pet");
    const std::vector<Case> cases{
        {"a drawn look with all its items", {cat}, {cat}, true, {pet, cat}},
        {"a demo look onto a real pet", {cat}, {cat, demo}, false, {pet, cat, demo}},
        {"a real look onto a demo pet", {demo, cat}, {cat}, true, {pet, cat}},
        {"a demo look onto a pet tagged demo twice", {demo, cat, demo}, {demo}, false, {pet, cat, demo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawRig r(c.petTags);
        ObjectPackage withTemperament = r.current();
        // A value set on the pet alone, so the check after the swap shows that the temperament is
        // kept and not taken from the draft's manifest.
        withTemperament.manifest.temperament = 0.3;
        withTemperament.save();
        r.rig.shelf.reloadTemplates();
        const ObjectPackage before = r.current();

        const QString folder = r.rig.folder.file(QStringLiteral("draft"));
        writeTestFile(folder + QStringLiteral("/look/still.png"), pngBytes(blockPicture(50, 50, 5, 40)));
        writeTestFile(folder + QStringLiteral("/look/poses/sit.png"), pngBytes(blockPicture(50, 50, 5, 40)));
        if (c.fullLook) {
            writeTestFile(folder + QStringLiteral("/source/plates/sit.png"), pngBytes(blockPicture(40, 40, 4, 30)));
            writeTestFile(folder + QStringLiteral("/source/canvas/sit.png"), pngBytes(blockPicture(96, 54, 4, 30)));
            writeTestFile(folder + QStringLiteral("/source/canvas.json"), encodeJSON(PetCanvas::make(870)));
        }
        // The ID and name differ from the pet's so that a swap taking the whole manifest would be
        // noticed. The last two numbers are the height and the foot of the size, which do pass to
        // the pet.
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/drawn-abc123")),
                                                      LocalizedText{{QStringLiteral("en"), QStringLiteral("Drawn")}},
                                                      QStringLiteral("sit"), 0.7, 0.2);
        for (const QString& tag : c.draftTags)
            manifest.tags.push_back(tag);
        ObjectPackage(folder, manifest).save();

        // Called directly, without a drawing or any of the guards. The draft's picture is left
        // null, since the look comes from its folder and manifest.
        r.forge().replaceLook(r.pet, PetDraft{folder, manifest, QImage()});
        const ObjectPackage after = r.current();
        EXPECT_EQ(after.manifest.look, manifest.look);
        EXPECT_EQ(after.manifest.size.height, 0.7);
        EXPECT_EQ(after.manifest.size.foot, 0.2);
        EXPECT_EQ(after.manifest.tags, c.expectedTags);
        EXPECT_EQ(after.manifest.id, r.pet);
        EXPECT_EQ(after.manifest.name, before.manifest.name);
        EXPECT_EQ(after.manifest.temperament, 0.3);
        for (const QString& file : {QStringLiteral("look/still.png"), QStringLiteral("look/poses/sit.png"),
                                    QStringLiteral("source/plates/sit.png"), QStringLiteral("source/canvas/sit.png"),
                                    QStringLiteral("source/canvas.json")}) {
            SCOPED_TRACE(qPrintable(file));
            // Existence is compared before the bytes, because bytesAt reads a missing file as
            // empty. When the draft brings no canvas record, the pet's old one has to be gone too,
            // not left beside a look it does not belong to.
            EXPECT_EQ(QFileInfo::exists(after.root() + u'/' + file), QFileInfo::exists(folder + u'/' + file));
            EXPECT_EQ(bytesAt(after.root() + u'/' + file), bytesAt(folder + u'/' + file));
        }
        // The old look's items went, whether or not the draft brought its own.
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/look/poses/stand.png")));
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/plates/stand.png")));
        EXPECT_FALSE(QFileInfo::exists(after.root() + QStringLiteral("/source/canvas/stand.png")));
        EXPECT_FALSE(QFileInfo::exists(r.videosOf(QStringLiteral("tofu"))));
        EXPECT_TRUE(QFileInfo::exists(r.videosOf(QStringLiteral("miso"))));
        // The draft itself is left to the caller.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
        removeTree(folder);
    }
}

TEST(PetForgeRedraw, theSwapOfAPetThatIsGoneThrowsAndRemovesNoVideo)
{
    RedrawRig r;
    const auto before = snapshot(r.rig.data);
    try {
        // The draft has an empty manifest, which does not matter: the pet is missing, and the call
        // must throw before it changes any file.
        r.forge().replaceLook(ObjectID(QStringLiteral("me/ghost")), PetDraft{r.demoCat.folder, {}, QImage()});
        ADD_FAILURE() << "the swap went through";
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::unreadable);
    }
    EXPECT_EQ(snapshot(r.rig.data), before);
}

// ---- rename ----

TEST(PetForgeRedraw, renameStoresTheTrimmedNameAndRecordsIt)
{
    struct Case {
        const char* name;
        QString input;
        bool result;
        // Separate from the result, because renaming to the current name counts as a success but
        // writes nothing. The name is trimmed before it is compared, so "  tofu\n" is the current
        // name, while the space inside "Mochi Bun" stays.
        std::optional<QString> stored; // none: nothing written
    };
    const std::vector<Case> cases{
        {"a new name", QStringLiteral("Mochi"), true, QStringLiteral("Mochi")},
        {"spaces and line ends around it", QStringLiteral("  Mochi Bun \n\t"), true, QStringLiteral("Mochi Bun")},
        {"the current name", QStringLiteral("tofu"), true, std::nullopt},
        {"the current name with spaces", QStringLiteral("  tofu\n"), true, std::nullopt},
        {"white space only", QStringLiteral(" \n\t "), false, std::nullopt},
        {"nothing", QString(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedrawRig r;
        PetForge& forge = r.forge();
        // A job carries the pet's name as well. With one open, the test can check that the rename
        // reaches it and that a rename without effect leaves it alone.
        forge.teach(r.pet, {QStringLiteral("pair")});
        ASSERT_TRUE(forge.job(r.pet));
        const ObjectPackage before = r.current();
        const auto files = snapshot(before.root());
        const std::size_t events = r.history().size();

        EXPECT_EQ(forge.rename(r.pet, c.input), c.result);
        const ObjectPackage after = r.current();
        if (c.stored) {
            // The one name typed in is stored for both languages, so the pet is called the same in
            // either.
            EXPECT_EQ(after.manifest.name, (LocalizedText{{QStringLiteral("zh-Hans"), *c.stored},
                                                          {QStringLiteral("en"), *c.stored}}));
            const std::vector<PetHistory::Event> history = r.history();
            ASSERT_EQ(history.size(), events + 1);
            EXPECT_EQ(history.back().kind, PetHistory::Event::Kind::renamed);
            EXPECT_EQ(history.back().detail, (std::map<QString, QString>{{QStringLiteral("name"), *c.stored}}));
            EXPECT_EQ(forge.job(r.pet)->name, *c.stored);
            EXPECT_EQ(after.manifest.look, before.manifest.look);
        } else {
            // The snapshot covers the pet's whole folder, so it also shows that no event was
            // recorded.
            EXPECT_EQ(snapshot(after.root()), files);
            EXPECT_EQ(after.manifest.name, before.manifest.name);
            EXPECT_EQ(forge.job(r.pet)->name, QStringLiteral("tofu"));
        }
        EXPECT_FALSE(r.rig.shelf.problemURL());
        forge.cancel(r.pet);
    }
}

TEST(PetForgeRedraw, renameOfAPetThatIsGoneAnswersFalse)
{
    RedrawRig r;
    const auto before = snapshot(r.rig.data);
    // An unknown pet is answered with false and no exception, unlike replaceLook, which throws for
    // one.
    EXPECT_FALSE(r.forge().rename(ObjectID(QStringLiteral("me/ghost")), QStringLiteral("Mochi")));
    EXPECT_EQ(snapshot(r.rig.data), before);
}

TEST(PetForgeRedraw, aRenameThatCannotBeSavedReportsTheProblemAndKeepsTheName)
{
    RedrawRig r;
    const ObjectPackage before = r.current();
    // Something that is not a file where the manifest is written makes the save fail.
    const QString manifest = before.root() + QStringLiteral("/manifest.json");
    ASSERT_TRUE(QFile::remove(manifest));
    // A folder with something in it stands where the file belongs, so the file can neither be
    // opened for writing there nor be moved over it. The shelf is not reloaded afterwards, so the
    // pet is still on it when the rename is tried.
    ASSERT_TRUE(QDir().mkpath(manifest + QStringLiteral("/in-the-way")));
    const std::size_t events = r.history().size();

    EXPECT_FALSE(r.forge().rename(r.pet, QStringLiteral("Mochi")));
    EXPECT_EQ(r.rig.shelf.problemURL(), before.root());
    ASSERT_TRUE(r.rig.shelf.storageError());
    EXPECT_FALSE(r.rig.shelf.storageError()->isEmpty());
    EXPECT_EQ(r.current().manifest.name, before.manifest.name);
    // No event for a rename that failed: the history may only tell of names that were really
    // saved.
    EXPECT_EQ(r.history().size(), events);
}
