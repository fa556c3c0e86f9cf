// The workbench's decisions without a window: the layout for a width, the size shown, the preview
// and the move cards worked out from a package, the profile, a job and the demo cat; and its
// changes on a real Shelf and forge: sizes, categories, breathing (also when the write fails),
// rename, teaching, relearning, and deleting a training pet, a starter piece and a piece on a
// read-only world.
#include "WorkbenchFixture.h"

#include "pictures/Raster.h"
#include "ui/PieceSizes.h"

#include <PictureHeader.h>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

using namespace workbenchtest;

// The layout works on the room inside the page, which is the width less 56. Two columns need at
// least 540 of that room and share what an 18 gap leaves; otherwise there is one column, at most
// 360 wide.
TEST(WorkbenchLayout, PreviewBesideTheSummaryOnlyForAPetOnAWidePage)
{
    const struct {
        double width;
        bool profile;
        WorkbenchLayout layout;
    } cases[] = {
        {596, true, {true, 261}},  // 540 of room: side by side
        {595, true, {false, 360}}, // 539: stacked
        {596, false, {false, 360}},
        {1200, false, {false, 360}},
        {300, true, {false, 244}}, // narrower than 360
        {1056, true, {true, 491}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workbenchLayout(c.width, c.profile), c.layout) << c.width << (c.profile ? " with" : " without");
}

TEST(WorkbenchLayout, SizeShownIsTheChoiceWithinTwoHundredths)
{
    // 1.34 is 0.01 from 1.35 and 0.735 is 0.015 from 0.75, so both snap to the choice. 0.72 is
    // 0.03 from 0.75 and 1.2 is 0.15 from 1.35: near no choice, they read as 1.0, and so does 2.0.
    const std::pair<double, double> cases[] = {{1.34, 1.35}, {1.2, 1.0}, {0.76, 0.75}, {0.735, 0.75},
                                               {0.72, 1.0},  {1.0, 1.0}, {2.0, 1.0}};
    for (const auto& [current, shown] : cases)
        EXPECT_DOUBLE_EQ(shownPieceSizeChoice(current), shown) << current;
}

namespace {

// Builds a package in memory under one fixed id. The roots the callers pass are plain labels to
// compare previewFolder with, so the derive tests need no package on disk. Clips differ by name
// alone, since each name gets the same benchClip().
ObjectPackage benchPackage(const QString& root, std::vector<QString> tags, QStringList clips = {})
{
    ObjectManifest manifest(ObjectID(QStringLiteral("me/miso")), benchEnglish(QStringLiteral("Miso")), TarvelKit::Look());
    manifest.tags = std::move(tags);
    for (const QString& clip : clips)
        manifest.look.clips[clip] = benchClip();
    return ObjectPackage(root, manifest);
}

} // namespace

TEST(WorkbenchDerive, PreviewChipHeadingAndClip)
{
    // The inputs hold a pointer to this profile, so it has to outlive each deriveWorkbench call
    // below.
    const GenerationProfile profile = workbenchProfile();
    // The demo cat knows "pounce", a move of the pack "play", but not "roll", which "tricks"
    // needs. That is why selecting "play" on an unlearned cat can borrow the demo cat and
    // selecting "tricks" cannot.
    const ObjectPackage sample = benchPackage(QStringLiteral("/res/DemoCat"), {QStringLiteral("pet"), QStringLiteral("cat")},
                                              {QStringLiteral("pounce"), QStringLiteral("purr")});
    const std::vector<QString> cat = {QStringLiteral("pet"), QStringLiteral("cat")};
    const std::vector<QString> dog = {QStringLiteral("pet"), QStringLiteral("dog")};
    const struct {
        const char* name;
        std::vector<QString> tags;
        QStringList clips;
        // The selected pack's id. No selection and an id the profile lacks lead to the same
        // heading, "Appearance".
        std::optional<QString> selected;
        bool withSample;
        QString folder;
        // The clip the preview should play; nullopt means the piece is shown without a chosen
        // clip.
        std::optional<QString> clip;
        QString chip;
        QString heading;
        bool sample;
    } cases[] = {
        {"a pet with nothing selected", cat, {}, std::nullopt, true, "/pets/miso", std::nullopt, "Your pet", "Appearance", false},
        {"not a cat, an unlearned pack", dog, {}, "play", true, "/pets/miso", std::nullopt, "Your pet", "Pack play", false},
        {"a cat, an unlearned pack the demo cat knows", cat, {}, "play", true, "/res/DemoCat", "pounce", "Demo cat",
         "Pack play", true},
        {"the same without the demo cat", cat, {}, "play", false, "/pets/miso", std::nullopt, "Your pet", "Pack play", false},
        {"a cat, an unlearned pack the demo cat lacks", cat, {}, "tricks", true, "/pets/miso", std::nullopt, "Your pet",
         "Pack tricks", false},
        {"a cat, a learned pack: its own clip", cat, {"pounce"}, "play", true, "/pets/miso", "pounce", "Your pet",
         "Pack play", false},
        {"a learned pack without moves: no clip", cat, {}, "empty", true, "/pets/miso", std::nullopt, "Your pet",
         "Pack empty", false},
        {"a selection the profile does not have", cat, {}, "gone", true, "/pets/miso", std::nullopt, "Your pet",
         "Appearance", false},
        {"not a pet", {QStringLiteral("plant")}, {}, "play", true, "/pets/miso", std::nullopt, "Your creation", "Appearance",
         false},
    };
    // The rows walk the order of choice: the pet's own clip if the pack is learned, then the demo
    // cat's clip if the pet is a cat and the demo cat has one, and otherwise the pet itself with
    // no clip. The heading still names the pack in that last case.
    for (const auto& c : cases) {
        // The dog and the plant are handed the demo cat as well, so refusing it there is the work
        // of deriveWorkbench and not of whoever fills in the inputs.
        WorkbenchInputs in{benchPackage(QStringLiteral("/pets/miso"), c.tags, c.clips), &profile, std::nullopt, c.selected,
                           c.withSample ? std::optional(sample) : std::nullopt, {QStringLiteral("en")}};
        const WorkbenchDerived out = deriveWorkbench(in);
        EXPECT_EQ(out.previewFolder, c.folder) << c.name;
        EXPECT_EQ(out.previewClip, c.clip) << c.name;
        EXPECT_EQ(out.chip, c.chip) << c.name;
        EXPECT_EQ(out.heading, c.heading) << c.name;
        EXPECT_EQ(out.sample, c.sample) << c.name;
    }
}

TEST(WorkbenchDerive, CardsFollowTheLookTheJobAndTheDemoCat)
{
    // Pack order matters in this test: the expected flags are written by position as basics, play,
    // tricks, empty, and are matched against profile.packs by index. Reordering the fixture's
    // packs means reordering each row.
    const GenerationProfile profile = workbenchProfile();
    // This demo cat has "pounce" alone, so "play" is the one unlearned pack that a cat can
    // preview; "basics", which needs "purr", stays without a sample.
    const ObjectPackage sample = benchPackage(QStringLiteral("/res/DemoCat"), {QStringLiteral("pet"), QStringLiteral("cat")},
                                              {QStringLiteral("pounce")});
    const struct {
        const char* name;
        std::vector<QString> tags;
        QStringList clips;
        // The ids the running job trains, or nullopt for no job. An id may name a bundle:
        // "bundle:lite" is resolved through the profile and here marks "basics" as training.
        std::optional<QStringList> job;
        QString count;
        // per pack (basics, play, tricks, empty): learned, training, canPreview
        std::vector<std::array<bool, 3>> cards;
        // One flag for the whole row, because a job on a single pack makes the other cards busy
        // too; training, in contrast, is set per pack.
        bool busy;
    } cases[] = {
        {"a new cat: only the pack without moves is learned", {QStringLiteral("pet"), QStringLiteral("cat")}, {}, std::nullopt,
         "1 / 4", {{false, false, false}, {false, false, true}, {false, false, false}, {true, false, true}}, false},
        {"a dog has no demo cat", {QStringLiteral("pet"), QStringLiteral("dog")}, {}, std::nullopt, "1 / 4",
         {{false, false, false}, {false, false, false}, {false, false, false}, {true, false, true}}, false},
        {"learned moves", {QStringLiteral("pet"), QStringLiteral("cat")}, {"purr", "roll"}, std::nullopt, "3 / 4",
         {{true, false, true}, {false, false, true}, {true, false, true}, {true, false, true}}, false},
        {"a job for one pack", {QStringLiteral("pet"), QStringLiteral("cat")}, {}, QStringList{"tricks"}, "1 / 4",
         {{false, false, false}, {false, false, true}, {false, true, false}, {true, false, true}}, true},
        {"a job for a bundle", {QStringLiteral("pet"), QStringLiteral("cat")}, {}, QStringList{"bundle:lite"}, "1 / 4",
         {{false, true, false}, {false, false, true}, {false, false, false}, {true, false, true}}, true},
    };
    for (const auto& c : cases) {
        WorkbenchInputs in{benchPackage(QStringLiteral("/pets/miso"), c.tags, c.clips), &profile, c.job, QStringLiteral("play"),
                           sample, {QStringLiteral("en")}};
        const WorkbenchDerived out = deriveWorkbench(in);
        EXPECT_EQ(out.learnedCount, c.count) << c.name;
        // Has to stop the test on a mismatch, since the loop below indexes the cards, the packs
        // and the expected flags up to 3.
        ASSERT_EQ(out.cards.size(), 4u) << c.name;
        for (size_t i = 0; i < 4; ++i) {
            const WorkbenchCard& card = out.cards[i];
            EXPECT_EQ(card.id, profile.packs[i].id) << c.name;
            EXPECT_EQ(card.learned, c.cards[i][0]) << c.name << " " << card.id.toStdString();
            EXPECT_EQ(card.training, c.cards[i][1]) << c.name << " " << card.id.toStdString();
            EXPECT_EQ(card.canPreview, c.cards[i][2]) << c.name << " " << card.id.toStdString();
            EXPECT_EQ(card.busy, c.busy) << c.name;
            EXPECT_EQ(card.selected, card.id == u"play") << c.name;
        }
    }
    // The card's text.
    const WorkbenchDerived out =
        deriveWorkbench({benchPackage(QStringLiteral("/p"), {QStringLiteral("pet")}), &profile, std::nullopt, std::nullopt,
                         std::nullopt, {QStringLiteral("en")}});
    EXPECT_EQ(out.cards[0].title, QStringLiteral("Pack basics"));
    EXPECT_EQ(out.cards[0].detail, QStringLiteral("The everyday ones"));
    // The pack "play" has no detail text in the profile, and its card then carries an empty
    // string.
    EXPECT_EQ(out.cards[1].detail, QString());
    EXPECT_EQ(out.cards[0].symbol, QStringLiteral("sparkles"));
}

TEST(WorkbenchDerive, NoProfileOrNotAPetMeansNoMoves)
{
    const GenerationProfile profile = workbenchProfile();
    const struct {
        const char* name;
        std::vector<QString> tags;
        // A null pointer is how the inputs say that the profile could not be read. The other two
        // rows pass a good profile and fail on the tags instead; the tag is compared with its
        // case, so "Pet" does not make a pet.
        const GenerationProfile* profile;
    } cases[] = {
        {"a pet whose profile cannot be read", {QStringLiteral("pet"), QStringLiteral("cat")}, nullptr},
        {"a piece that is not a pet", {QStringLiteral("cat")}, &profile},
        {"\"Pet\" is not \"pet\"", {QStringLiteral("Pet")}, &profile},
    };
    for (const auto& c : cases) {
        // A job and a selection for "play" are passed on purpose: without a usable profile, or for
        // a piece that is not a pet, neither may bring up a card or a clip, and the preview stays
        // on the piece's own folder.
        const WorkbenchDerived out = deriveWorkbench(
            {benchPackage(QStringLiteral("/p"), c.tags), c.profile, QStringList{"play"}, QStringLiteral("play"), std::nullopt, {}});
        EXPECT_FALSE(out.hasProfile) << c.name;
        EXPECT_TRUE(out.cards.empty()) << c.name;
        EXPECT_TRUE(out.learned.empty()) << c.name;
        EXPECT_EQ(out.previewFolder, QStringLiteral("/p")) << c.name;
        EXPECT_FALSE(out.previewClip) << c.name;
    }
}

// ---- on the stores ----

struct WorkbenchModelTest : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so no test sees another's pieces, settings or
    // jobs. Within a test w.open() reopens the stores, so a page has to be made after it, or no
    // longer used once it has run.
    WorkbenchRig w;
};

TEST_F(WorkbenchModelTest, AMissingPieceHasOnlyTheBar)
{
    const auto page = w.page(ObjectID(QStringLiteral("me/nothing")));
    EXPECT_FALSE(page->exists());
    EXPECT_EQ(page->title(), QString());
    EXPECT_FALSE(page->hasProfile());
    // Leaving must work even with no piece behind the page, or a page whose piece has vanished
    // could not be closed.
    page->back();
    EXPECT_EQ(w.rig.studio->route(), StudioRoute::home());
}

TEST_F(WorkbenchModelTest, SizesShowTheFirstCopyOrTheRememberedSize)
{
    const struct {
        const char* name;
        int placed;
        double scale;
        // The size kept in the settings for this id. It counts while no copy is placed; in the
        // third row the copy's 1.34 wins over a remembered 0.75 and shows as 1.35.
        std::optional<double> remembered;
        double shown;
    } cases[] = {
        {"unplaced, nothing remembered", 0, 1, std::nullopt, 1.0},
        {"unplaced, remembered small", 0, 1, 0.75, 0.75},
        {"placed at 1.34", 1, 1.34, 0.75, 1.35},
        {"placed at 1.2", 2, 1.2, std::nullopt, 1.0},
    };
    // The cases share one shelf and one settings store, so each takes an id of its own; otherwise
    // the size remembered for one would leak into the next.
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("me/piece%1").arg(++n);
        if (c.remembered)
            savePieceSize(w.rig.settings, *c.remembered, id);
        w.install({.id = id, .tags = {QStringLiteral("ornament")}, .placed = c.placed, .scale = c.scale});
        const auto page = w.page(ObjectID(id));
        EXPECT_DOUBLE_EQ(page->shownSize(), c.shown) << c.name;
        EXPECT_EQ(page->placed(), c.placed > 0) << c.name;
        EXPECT_EQ(page->sizeHelp(), c.placed ? QString() : QStringLiteral("Put it on the Tarvel to set how big it stands."))
            << c.name;
    }
}

TEST_F(WorkbenchModelTest, ChoosingASizeSetsEveryCopyWithOneSaveEach)
{
    const ObjectID id = w.install({.tags = {QStringLiteral("ornament")}, .placed = 2});
    // A placed piece with another id, to show that the new size reaches the copies of the page's
    // piece and leaves its neighbours at 1.0.
    const ObjectID other = w.install({.id = QStringLiteral("me/other"), .tags = {QStringLiteral("plant")}, .placed = 1});
    const auto page = w.page(id);
    const qint64 request = page->previewRequest();
    // Attached after both installs, so the count covers chooseSize alone: two copies, two signals.
    QSignalSpy saves(w.rig.shelf.get(), &Shelf::instancesChanged);
    page->chooseSize(0.75);
    EXPECT_EQ(saves.count(), 2);
    for (const auto& copy : w.rig.shelf->instancesOf(id))
        EXPECT_DOUBLE_EQ(copy.placement.scale, 0.75);
    EXPECT_DOUBLE_EQ(w.rig.shelf->instancesOf(other).front().placement.scale, 1.0);
    EXPECT_DOUBLE_EQ(savedPieceSize(w.rig.settings, id.rawValue), 0.75);
    EXPECT_DOUBLE_EQ(page->shownSize(), 0.75);
    // A new size must not restart the preview, so the request count stays what it was before the
    // choice.
    EXPECT_EQ(page->previewRequest(), request);
    // What was saved is what the world file holds.
    w.open();
    for (const auto& copy : w.rig.shelf->instancesOf(id))
        EXPECT_DOUBLE_EQ(copy.placement.scale, 0.75);
}

TEST_F(WorkbenchModelTest, ASizeOnAReadOnlyWorldIsOnlyRemembered)
{
    const ObjectID id = w.install({.tags = {QStringLiteral("ornament")}, .placed = 1});
    w.open(true);
    // Puts one copy on the shelf after the read-only opening, so that there is a placement the
    // size could wrongly change; its scale must still be 1.0 afterwards.
    w.rig.shelf->setInstances({TarvelKit::Instance(QUuid::createUuid(), id, TarvelKit::Placement(0.5, TarvelKit::Placement::Layer::ledge, 1, false),
                                                   {}, {}, w.rig.clock.now())});
    // Without this check the test could pass on a writable world for the wrong reasons.
    ASSERT_FALSE(w.rig.shelf->canSave());
    const auto page = w.page(id);
    page->chooseSize(1.35);
    EXPECT_DOUBLE_EQ(w.rig.shelf->instancesOf(id).front().placement.scale, 1.0);
    // The settings are separate from the world file, so the choice is still remembered there when
    // the world takes no change.
    EXPECT_DOUBLE_EQ(savedPieceSize(w.rig.settings, id.rawValue), 1.35);
}

TEST_F(WorkbenchModelTest, CategoriesReplaceEveryTag)
{
    const struct {
        const char* name;
        std::vector<QString> tags;
        QString chosen;
        std::vector<QString> after;
        // Whether the preview is restarted. That goes together with a real change of tags:
        // choosing the kind already shown keeps extra tags such as "green" and leaves the count at
        // 0.
        bool raised;
    } cases[] = {
        {"a pet made an ornament", {QStringLiteral("pet"), QStringLiteral("cat")}, "ornament", {QStringLiteral("ornament")}, true},
        {"several tags made a plant", {QStringLiteral("shiny"), QStringLiteral("demo"), QStringLiteral("avatar")}, "plant",
         {QStringLiteral("plant")}, true},
        {"the kind shown: nothing", {QStringLiteral("plant"), QStringLiteral("green")}, "plant",
         {QStringLiteral("plant"), QStringLiteral("green")}, false},
        {"no such kind: nothing", {QStringLiteral("plant")}, "vegetable", {QStringLiteral("plant")}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const ObjectID id = w.install({.id = QStringLiteral("me/kind%1").arg(++n), .tags = c.tags});
        const auto page = w.page(id);
        page->chooseKind(c.chosen);
        EXPECT_EQ(w.manifest(id)->tags, c.after) << c.name;
        EXPECT_EQ(page->previewRequest(), c.raised ? 1 : 0) << c.name;
        // The page's kind is compared with the one worked out from the stored manifest, so the
        // picker and the package cannot drift apart.
        EXPECT_EQ(page->kind(), TarvelKit::PieceKind::of(*w.manifest(id)).rawValue()) << c.name;
    }
    // A widget's kind is not among the choices.
    const ObjectID clock = w.install({.id = QStringLiteral("me/clock"), .tags = {QStringLiteral("clock")}});
    const auto page = w.page(clock);
    EXPECT_EQ(page->kind(), QStringLiteral("widget"));
    QStringList offered;
    for (const QVariant& choice : page->kindChoices())
        offered.append(choice.toMap().value(QStringLiteral("kind")).toString());
    EXPECT_EQ(offered, (QStringList{"animal", "plant", "ornament", "abstract"}));
}

TEST_F(WorkbenchModelTest, BreathingRemovesEveryBreathAndAddsOneAtTheEnd)
{
    const struct {
        const char* name;
        // Motions go in by name and may repeat. Both directions first drop each "breathe" and keep
        // the order of the rest; turning it on then appends one, so breathe, sway becomes sway,
        // breathe.
        std::vector<QString> motion;
        bool on;
        std::vector<TarvelKit::Motion> after;
    } cases[] = {
        {"off removes duplicates", {"breathe", "sway", "breathe"}, false, {TarvelKit::Motion::sway}},
        {"on adds one at the end", {"sway", "bob"}, true, {TarvelKit::Motion::sway, TarvelKit::Motion::bob, TarvelKit::Motion::breathe}},
        {"on keeps a single one", {"breathe", "sway"}, true, {TarvelKit::Motion::sway, TarvelKit::Motion::breathe}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const ObjectID id = w.install({.id = QStringLiteral("me/breath%1").arg(++n), .tags = {QStringLiteral("ornament")}, .motion = c.motion});
        const auto page = w.page(id);
        page->setBreathing(c.on);
        EXPECT_EQ(w.manifest(id)->look.motion, c.after) << c.name;
        EXPECT_EQ(page->breathes(), c.on) << c.name;
        // One switch is one restart, even in the first row, where two entries are removed.
        EXPECT_EQ(page->previewRequest(), 1) << c.name;
    }
}

// A starter piece becomes the user's own before its breathing or its category changes: it is
// copied and its pictures checked on a worker while the page shows it busy and takes no other
// change (no picture is read on the main thread), and the switch or the picker answers once the
// copy is in place. A copy that cannot be made is said on the Shelf, and nothing changes.
TEST_F(WorkbenchModelTest, AStarterPieceIsTakenInOnAWorkerBeforeItChanges)
{
    Raster::checkPackagePicturesInDecoder();
    // The picture check is shared by the whole process. The guard takes it away again even when an
    // ASSERT leaves the test early, so later tests do not inherit it.
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    const struct {
        const char* name;
        bool breathing; // else the category
        bool unreadable; // its picture is not one
    } cases[] = {
        {"breathing", true, false},
        {"category", false, false},
        {"a picture that is not one", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const ObjectID id = w.install(
            {.id = QStringLiteral("tarvel/fern%1").arg(++n), .tags = {QStringLiteral("plant")}, .starter = true});
        // Read before the change, while the id still resolves to the starter's own folder. The bad
        // picture is written there, and the problem reported later has to name this same folder.
        const QString root = w.rig.shelf->templateFor(id)->root();
        if (c.unreadable)
            TarvelKit::writeFileAtomically(root + QStringLiteral("/look/still.png"), "no picture");
        // The precondition of the test: the shelf can find the starter as a template, but it is
        // not among the installed packages yet.
        ASSERT_FALSE(w.rig.shelf->installed().package(id)) << c.name;
        const auto page = w.page(id);
        // A baseline for the main thread's decode counter. Comparing it after the waits shows that
        // the checking of the pictures stayed on the worker.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        if (c.breathing)
            page->setBreathing(true);
        else
            page->chooseKind(QStringLiteral("ornament"));
        // Must hold as soon as the call returns, because the page has to block further changes
        // before the worker is done.
        EXPECT_TRUE(page->property("takingIn").toBool()) << c.name;
        page->chooseKind(QStringLiteral("abstract")); // waits: taken no other change meanwhile
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->property("takingIn").toBool(); }, 60000)) << c.name;
        // The outcome is waited for separately from the busy flag: an installed package when the
        // copy succeeds, an error text on the shelf when it does not.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.unreadable ? !w.rig.shelf->storageErrorText().isEmpty() : bool(w.rig.shelf->installed().package(id)); },
            60000))
            << c.name;
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << c.name << ": a picture was read on the main thread";
        if (c.unreadable) {
            EXPECT_FALSE(w.rig.shelf->installed().package(id)) << c.name;
            EXPECT_EQ(w.rig.shelf->problemURLText(), root) << c.name;
            EXPECT_FALSE(page->breathes()) << c.name;
            EXPECT_EQ(page->previewRequest(), 0) << c.name;
            w.rig.shelf->dismissProblem();
            continue;
        }
        const ObjectManifest installed = w.rig.shelf->installed().package(id)->manifest;
        EXPECT_EQ(installed.look.motion, c.breathing ? std::vector{TarvelKit::Motion::breathe} : std::vector<TarvelKit::Motion>{})
            << c.name;
        // In the category case the tag is "ornament" and not "abstract", which proves that the
        // second choice, made while the copy was under way, was dropped and not queued.
        EXPECT_EQ(installed.tags, std::vector<QString>{c.breathing ? QStringLiteral("plant") : QStringLiteral("ornament")})
            << c.name;
        EXPECT_EQ(page->breathes(), c.breathing) << c.name;
        EXPECT_EQ(page->kind(), c.breathing ? QStringLiteral("plant") : QStringLiteral("ornament")) << c.name;
        // Two changes were asked for but one was carried out, so the preview restarts once.
        EXPECT_EQ(page->previewRequest(), 1) << c.name;
        EXPECT_TRUE(w.rig.shelf->storageErrorText().isEmpty()) << c.name;
    }
}

TEST_F(WorkbenchModelTest, AFailedWriteLandsOnTheShelfAndKeepsThePreview)
{
    const ObjectID id = w.install({.tags = {QStringLiteral("ornament")}});
    const auto page = w.page(id);
    page->play(QString()); // the preview has been restarted once
    const QString root = w.rig.shelf->templateFor(id)->root();
    // The package folder turns into a file: nothing can be written into it.
    TarvelKit::removeTree(root);
    TarvelKit::writeFileAtomically(root, "not a folder");
    for (const bool breathing : {true, false}) {
        // A new spy for each round, so a redraw caused by the first change cannot satisfy the
        // check for the second.
        QSignalSpy redraws(page.get(), &WorkbenchModel::changed);
        if (breathing)
            page->setBreathing(true);
        else
            page->chooseKind(QStringLiteral("plant"));
        EXPECT_EQ(page->previewRequest(), 1) << breathing;
        EXPECT_EQ(w.rig.shelf->problemURLText(), root) << breathing;
        EXPECT_FALSE(w.rig.shelf->storageErrorText().isEmpty()) << breathing;
        // The page answers from what is stored and not from what was asked for, so a failed switch
        // reads as off again.
        EXPECT_FALSE(page->breathes()) << breathing;
        EXPECT_EQ(page->kind(), QStringLiteral("ornament")) << breathing;
        EXPECT_GE(redraws.count(), 1) << breathing; // the controls show the stored state again
        // Clears the reported problem, so the next round has to report its own.
        w.rig.shelf->dismissProblem();
    }
}

TEST_F(WorkbenchModelTest, RenameCancelPutsTheNameBackAndBlankNamesChangeNothing)
{
    const ObjectID id = w.install();
    const auto page = w.page(id);
    EXPECT_EQ(page->name(), QStringLiteral("Miso"));
    page->startRename();
    EXPECT_TRUE(page->renaming());
    page->setName(QStringLiteral("Pip"));
    page->cancelRename();
    EXPECT_FALSE(page->renaming());
    EXPECT_EQ(page->name(), QStringLiteral("Miso"));

    page->startRename();
    // Spaces alone count as blank: the save leaves the stored name as it is. The next rename shows
    // the other side, where "  Pip " is trimmed to "Pip" before it is stored.
    page->setName(QStringLiteral("   "));
    page->saveRename();
    EXPECT_EQ(w.manifest(id)->name.resolved({QStringLiteral("en")}), QStringLiteral("Miso"));

    page->startRename();
    page->setName(QStringLiteral("  Pip "));
    page->saveRename();
    EXPECT_FALSE(page->renaming());
    EXPECT_EQ(w.manifest(id)->name.resolved({QStringLiteral("en")}), QStringLiteral("Pip"));
    EXPECT_EQ(page->title(), QStringLiteral("Pip"));
    EXPECT_EQ(page->deleteTitle(), QStringLiteral("Delete Pip?"));
}

TEST_F(WorkbenchModelTest, AppearingClearsTheSelectionAndThePreviewCount)
{
    const ObjectID id = w.install();
    const auto page = w.page(id);
    page->play(QStringLiteral("play"));
    page->play(QStringLiteral("play")); // playing the same card again replays it
    EXPECT_EQ(page->previewRequest(), 2);
    // The key joins the folder shown with the request count. Playing the same card twice keeps the
    // folder but moves the count, so the key still changes. The folder is the demo cat's because
    // this cat has not learned "play".
    EXPECT_EQ(page->previewKey(), w.demoCat->root() + QStringLiteral(":2"));
    EXPECT_TRUE(page->sample());
    page->replay();
    EXPECT_EQ(page->previewRequest(), 3);
    page->setName(QStringLiteral("typed"));
    // Showing the page afresh drops the selection, the count and the typed name together, and with
    // the selection gone the preview returns from the demo cat to the piece's own folder.
    page->appear();
    EXPECT_EQ(page->previewRequest(), 0);
    EXPECT_EQ(page->heading(), QStringLiteral("Appearance"));
    EXPECT_EQ(page->name(), QStringLiteral("Miso"));
    EXPECT_EQ(page->previewKey(), w.rig.shelf->templateFor(id)->root() + QStringLiteral(":0"));
}

TEST_F(WorkbenchModelTest, TheDemoCatIsAskedForOnlyForACat)
{
    const ObjectID dog = w.install({.id = QStringLiteral("me/rex"), .tags = {QStringLiteral("pet"), QStringLiteral("dog")}});
    const auto dogPage = w.page(dog);
    dogPage->play(QStringLiteral("play"));
    // Still zero after a pack was played: the demo cat is not fetched for a pet that could not use
    // it. For a cat, making the page is enough to ask.
    EXPECT_EQ(w.demoCatAsked, 0);
    EXPECT_EQ(dogPage->chip(), QStringLiteral("Your pet"));
    const ObjectID cat = w.install();
    const auto catPage = w.page(cat);
    EXPECT_GT(w.demoCatAsked, 0);
}

TEST_F(WorkbenchModelTest, AJobMakesEveryCardBusyAndItsPacksTraining)
{
    const ObjectID id = w.install();
    // The job is saved before the stores are reopened, since the forge picks it up on opening.
    w.saveJob(id, {QStringLiteral("tricks")});
    w.open();
    ASSERT_TRUE(w.forge->job(id));
    const auto page = w.page(id);
    for (const WorkbenchCard& card : page->derived().cards) {
        EXPECT_TRUE(card.busy) << card.id.toStdString();
        EXPECT_EQ(card.training, card.id == u"tricks") << card.id.toStdString();
    }
    // The job goes: the cards follow.
    w.forge->cancel(id);
    // The page follows the forge's change through the event loop, so the cards are waited for and
    // not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->derived().cards.front().busy; }, 60000));
    EXPECT_FALSE(page->derived().cards[2].training);
}

TEST_F(WorkbenchModelTest, TeachStartsTheForgeOnThatPackOnly)
{
    const ObjectID id = w.install();
    const auto page = w.page(id);
    // An id the profile does not know must not start a job.
    page->teach(QStringLiteral("unknown"));
    EXPECT_FALSE(w.forge->job(id));
    page->teach(QStringLiteral("tricks"));
    ASSERT_TRUE(w.forge->job(id));
    EXPECT_EQ(w.forge->job(id)->packs, QStringList{QStringLiteral("tricks")});
    // The cards keep the profile's order, so index 2 is "tricks" and index 0 is "basics", which is
    // busy without being trained.
    EXPECT_TRUE(page->derived().cards[2].training);
    EXPECT_TRUE(page->derived().cards[0].busy);
}

TEST_F(WorkbenchModelTest, LearnAgainAsksFirstAndRelearnsOnce)
{
    // "roll" is the move of "tricks", so the pack is already learned and can be learned again.
    const ObjectID id = w.install({.clips = {QStringLiteral("roll")}});
    const auto page = w.page(id);
    page->requestRelearn(QStringLiteral("tricks"));
    EXPECT_TRUE(page->relearning());
    EXPECT_EQ(page->relearnTitle(), QStringLiteral("Learn \u201CPack tricks\u201D again?"));
    page->dismissRelearn();
    EXPECT_FALSE(page->relearning());
    EXPECT_FALSE(w.forge->job(id));
    // Confirming with nothing waiting does nothing.
    page->confirmRelearn();
    EXPECT_FALSE(w.forge->job(id));

    int jobsStarted = 0;
    QObject::connect(w.forge.get(), &PetForge::jobsChanged, [&] {
        if (w.forge->job(id) && jobsStarted == 0)
            ++jobsStarted;
    });
    page->requestRelearn(QStringLiteral("tricks"));
    page->confirmRelearn();
    EXPECT_FALSE(page->relearning());
    ASSERT_TRUE(w.forge->job(id));
    EXPECT_EQ(w.forge->job(id)->packs, QStringList{QStringLiteral("tricks")});
    // The job records the clip the pet already has as one to be replaced; without that, the pack
    // would count as learned and there would be nothing to train.
    EXPECT_TRUE(w.forge->job(id)->replacing.contains(QStringLiteral("roll")));
    EXPECT_EQ(jobsStarted, 1);
}

// Deleting: the Shelf answers first; only an accepted delete stops the training. The page goes
// back to the landing page in every case.
TEST_F(WorkbenchModelTest, DeleteStopsTrainingOnlyWhenThePieceGoes)
{
    const struct {
        const char* name;
        // An empty shape takes the fixture's defaults, a cat named Miso that belongs to the user.
        PieceShape shape;
        bool readOnly;
        bool removed;
    } cases[] = {
        {"a training pet of the user's own", {}, false, true},
        {"a starter piece", {.id = QStringLiteral("tarvel/fern"), .starter = true}, false, false},
        {"on a read-only world", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a rig of its own in place of the fixture's, because the world is reopened
        // as writable or read-only and a deletion must not touch the next case.
        WorkbenchRig rig;
        const ObjectID id = rig.install(c.shape);
        rig.saveJob(id, {QStringLiteral("tricks")});
        rig.open(c.readOnly);
        ASSERT_TRUE(rig.forge->job(id));
        ASSERT_EQ(rig.rig.shelf->canSave(), !c.readOnly);
        // Starts on the workbench route, so that arriving at home can be put down to the delete.
        rig.rig.studio->setRoute(StudioRoute::workbench(id));
        const auto page = rig.page(id);
        page->requestDelete();
        EXPECT_TRUE(page->confirmingDelete());
        EXPECT_EQ(page->deleteTitle(), QStringLiteral("Delete Miso?"));
        page->confirmDelete();
        EXPECT_FALSE(page->confirmingDelete());
        EXPECT_EQ(rig.rig.studio->route(), StudioRoute::home());
        // Checked without waiting: an accepted delete ends the job at once, while the removal of
        // the piece itself finishes later and is waited for below.
        EXPECT_EQ(rig.forge->job(id).has_value(), !c.removed);
        if (c.removed)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.rig.shelf->templateFor(id); }, 60000));
        else
            EXPECT_TRUE(rig.rig.shelf->templateFor(id));
    }
}

TEST_F(WorkbenchModelTest, DismissingDeleteDoesNothing)
{
    const ObjectID id = w.install();
    w.rig.studio->setRoute(StudioRoute::workbench(id));
    const auto page = w.page(id);
    page->requestDelete();
    page->dismissDelete();
    EXPECT_FALSE(page->confirmingDelete());
    EXPECT_TRUE(w.rig.shelf->templateFor(id));
    EXPECT_EQ(w.rig.studio->route(), StudioRoute::workbench(id));
}

TEST_F(WorkbenchModelTest, AnUnreadableProfileShowsThePetLikeAnyPiece)
{
    // Set before the page is made, so the page meets the failure when it asks for the profile.
    w.profileFails = true;
    const ObjectID id = w.install();
    const auto page = w.page(id);
    EXPECT_TRUE(page->exists());
    // Being a pet comes from the tags and does not depend on the profile, so this stays true while
    // the moves are gone.
    EXPECT_TRUE(page->isPet());
    EXPECT_FALSE(page->hasProfile());
    EXPECT_TRUE(page->cardList().isEmpty());
    // A width of 1000 leaves 944 of room, enough for two columns, so it is the lack of a profile
    // that stacks the page here.
    EXPECT_EQ(page->layout(1000).value(QStringLiteral("sideBySide")).toBool(), false);
}
