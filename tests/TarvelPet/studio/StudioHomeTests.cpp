// The Studio's landing page below its doors and the upload door: the rows of the learning jobs and
// the tool drafts, which sections show by store state, the user's pieces after the search and the
// height of their grid, discarding and restoring drafts, stopping and continuing jobs, the upload
// sheet on real files, door titles that wrap, and renders in light and dark (PNGs under
// studio-page-shots/ in the build folder, to look at).
#include "StudioPageFixture.h"
#include "TestVideo.h"
#include "studio/view/UploadSheetModel.h"
#include "pictures/Raster.h"

#include <PictureHeader.h>
#include <QScopeGuard>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThreadPool>

using namespace studiotest;
using TarvelKit::ObjectID;

namespace {

// A GIF of six frames: a block moving across a transparent ground.
QString writeHomeGif(const QString& path)
{
    // The block is 24 wide and 32 high and moves 8 pixels a frame. In the last frame, i = 5, it
    // covers columns 48 to 71, so it never touches the edge of the 96 pixel ground.
    TestVideo video;
    video.container = TestVideo::Container::gif;
    video.frameCount = 6;
    video.fpsNumerator = 5;
    video.size = QSize(96, 64);
    video.frame = [](int i) {
        QImage frame(96, 64, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the ground has to be filled before the block is
        // drawn.
        frame.fill(Qt::transparent);
        for (int y = 16; y < 48; ++y)
            for (int x = 8 + 8 * i; x < 32 + 8 * i; ++x)
                frame.setPixel(x, y, qRgba(200, 60, 40, 255));
        return frame;
    };
    video.write(path);
    return path;
}

// Every item of that name under `root`, in the order of the item tree.
std::vector<QQuickItem*> homeItems(QQuickItem* root, const QString& name)
{
    std::vector<QQuickItem*> found;
    // A std::function, because a lambda held in `auto` could not call itself by name here. It
    // captures itself by reference and is not used after this function returns.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name)
            found.push_back(item);
        // Goes down through the visual children, hidden ones included, so callers check isVisible
        // themselves where it matters.
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// The blur radius of the first layer of a door's shadow: 2 resting, 8 lifted.
double doorShadowRadius(QQuickItem* door)
{
    // The result is -1 for a shadow without layers, so a wait for 2 or 8 cannot succeed by
    // accident.
    const QVariantList layers = UiProbes::findItem(door, QStringLiteral("doorShadow"))->property("layers").toList();
    return layers.isEmpty() ? -1 : layers.first().value<DSShadowLayer>().radius;
}

// Builds a job without a forge. The first `done` steps are done and the others wait, so (12, 3)
// reads as "3/12". No step is ever working here; a test that needs one sets it itself.
PetForge::Job homeJob(const QString& id, qsizetype steps, qsizetype done, std::optional<QString> failure, bool interrupted)
{
    PetForge::Job job;
    job.id = ObjectID(id);
    job.name = QStringLiteral("Tofu");
    job.packs = {QStringLiteral("move:jump")};
    for (qsizetype i = 0; i < steps; ++i) {
        PetForge::Job::Step step;
        step.id = QStringLiteral("move:m%1").arg(i);
        step.title = QStringLiteral("Move %1").arg(i);
        step.state = i < done ? PetForge::Job::State::done : PetForge::Job::State::waiting;
        job.steps.push_back(step);
    }
    job.failure = std::move(failure);
    job.interrupted = interrupted;
    return job;
}

} // namespace

// The height is rows × card height plus 20 between rows, where a card is 80/96 of its column's
// width plus 26 for what stands below the picture.
TEST(StudioGridHeight, FollowsTheWidthAndTheNumberOfPieces)
{
    // The columns are (width + 16) / 112 rounded down, but at least one. A width of 400 gives 416
    // / 112 = 3 columns, so five pieces fill two rows, while 40 would give none and is raised to
    // one. No width or no pieces gives a height of 0.
    const struct {
        double width;
        qsizetype pieces;
        double height;
    } cases[] = {
        {400, 5, 400.0 / 3 * 80 / 96 + 26 + 20 + 400.0 / 3 * 80 / 96 + 26}, // 3 columns, 2 rows: 294.22…
        {100, 1, 100.0 * 80 / 96 + 26},                                   // 1 column: 109.33…
        {0, 5, 0},
        {-20, 5, 0},
        {400, 0, 0},
        {40, 3, 3 * (40.0 * 80 / 96 + 26) + 2 * 20}, // narrower than a card: still one column
        {208, 2, 208.0 / 2 * 80 / 96 + 26},          // (208 + 16) / 112 = 2 columns exactly
    };
    for (const auto& c : cases)
        EXPECT_NEAR(StudioHomeModel::gridHeightFor(c.width, c.pieces), c.height, 1e-9) << c.width << " " << c.pieces;
    // The table repeats the formula, so a mistake shared by both would pass. These two results are
    // written out as plain numbers: 2 × 137.11 + 20 and 83.33 + 26.
    EXPECT_NEAR(StudioHomeModel::gridHeightFor(400, 5), 294.2222, 1e-4);
    EXPECT_NEAR(StudioHomeModel::gridHeightFor(100, 1), 109.3333, 1e-4);
}

// A row counts as running when its job has neither a failure nor the interrupted mark. An
// interrupted job offers Continue even if it also carries a failure; otherwise a failed one offers
// Try Again.
TEST(StudioJobRows, ShowWhatTheJobSays)
{
    const QString id = QStringLiteral("me/tofu");
    // The first case has no steps at all. Its counter says "0/0" but the bar's total is held at 1,
    // so the bar never gets an empty range.
    const struct {
        PetForge::Job job;
        bool running;
        const char* counter;
        qint64 barTotal;
        const char* failure;
        const char* recover;
    } cases[] = {
        {homeJob(id, 0, 0, std::nullopt, false), true, "0/0", 1, "", "Try Again"},
        {homeJob(id, 12, 3, std::nullopt, false), true, "3/12", 12, "", "Try Again"},
        {homeJob(id, 4, 1, QStringLiteral("The service is busy."), true), false, "1/4", 4, "The service is busy.", "Continue"},
        {homeJob(id, 4, 1, QStringLiteral("The service is busy."), false), false, "1/4", 4, "The service is busy.", "Try Again"},
        {homeJob(id, 4, 0, std::nullopt, true), false, "0/4", 4, "", "Continue"},
    };
    for (const auto& c : cases) {
        const StudioJobRow row = StudioJobRow::make(c.job, std::nullopt);
        // Counter and failure together tell the cases apart in a failure message, except for the
        // two busy ones, which differ in the interrupted mark.
        const std::string where = c.counter + std::string(" ") + c.failure;
        EXPECT_EQ(row.running, c.running) << where;
        EXPECT_EQ(row.counter, QString::fromLatin1(c.counter)) << where;
        EXPECT_EQ(row.barTotal, c.barTotal) << where;
        EXPECT_EQ(row.failure, QString::fromLatin1(c.failure)) << where;
        EXPECT_EQ(row.interrupted, c.job.interrupted) << where;
        // The button's title is compared for stopped jobs alone, so the "Try Again" in the table's
        // two running cases is never looked at.
        if (!c.running) {
            EXPECT_EQ(row.recoverTitle, QString::fromLatin1(c.recover)) << where;
        }
        EXPECT_FALSE(row.hasPortrait) << "no template: an empty portrait";
        EXPECT_TRUE(row.portraitFolder.isEmpty());
    }
    // A job whose step is working has a camp line; with none working and not all done it has none.
    PetForge::Job working = homeJob(id, 3, 1, std::nullopt, false);
    // Step 0 is done, so this is the first unfinished one, the place where a real run would be.
    working.steps[1].state = PetForge::Job::State::working;
    EXPECT_TRUE(StudioJobRow::make(working, std::nullopt).hasCamp);
    EXPECT_FALSE(StudioJobRow::make(homeJob(id, 3, 1, std::nullopt, false), std::nullopt).hasCamp);
}

// The status picks the icon and the working mark, while the thumbnail depends on whether a package
// was found for the draft's project.
TEST(StudioDraftRows, IconByStatusUnlessTheToolIsInstalled)
{
    StudioRig rig;
    // Installed as "local/p1", the id that the project "p1" is looked up under further down.
    const ObjectID tool = installTagged(rig, QStringLiteral("local/p1"), {QStringLiteral("local-tool")});
    // The status is compared exactly: "Working" with a capital falls through to the same warning
    // icon as an empty status, and is not shown as working.
    const struct {
        const char* status;
        std::optional<QString> project;
        const char* icon;
        bool working;
        bool thumbnail;
    } cases[] = {
        {"working", std::nullopt, "sparkles", true, false},
        {"editing", std::nullopt, "pencil", false, false},
        {"", std::nullopt, "circle-alert", false, false},
        {"Working", std::nullopt, "circle-alert", false, false},
        {"working", QStringLiteral("p2"), "sparkles", true, false}, // not installed
        {"editing", QStringLiteral("p1"), "pencil", false, true},
    };
    for (const auto& c : cases) {
        const ToolDraft draft = toolDraft(QStringLiteral("d"), QStringLiteral("Clock"), {}, QString::fromLatin1(c.status), c.project);
        std::optional<TarvelKit::ObjectPackage> installed;
        // The package's id is "local/" plus the project. Nothing was installed for "p2", so its
        // lookup comes back empty and the row has no thumbnail.
        if (c.project)
            installed = rig.shelf->templateFor(ObjectID(QStringLiteral("local/") + *c.project));
        const StudioDraftRow row = StudioDraftRow::make(draft, installed);
        EXPECT_EQ(row.icon, QString::fromLatin1(c.icon)) << c.status;
        EXPECT_EQ(row.working, c.working) << c.status;
        EXPECT_EQ(!row.thumbnailFolder.isEmpty(), c.thumbnail) << c.status;
        if (c.thumbnail) {
            // The version has to be that of the installed package, not something kept in the
            // draft.
            EXPECT_EQ(row.thumbnailVersion, rig.shelf->templateFor(tool)->manifest.version);
        }
    }
}

// The model is used without a page here, so appeared() is called by hand. The same model goes
// through empty stores, an unfinished draft, a search and a discarded draft.
TEST_F(StudioPageView, SectionsFollowTheStoresNotTheSearch)
{
    StudioHomeModel model;
    EXPECT_FALSE(model.showsDrafts());
    EXPECT_FALSE(model.showsDiscarded());
    EXPECT_TRUE(model.jobs().isEmpty());
    EXPECT_FALSE(model.showsSearch());
    // The service is asked to start each time the page appears, not when the model is made.
    EXPECT_EQ(drafts.starts, 0);
    model.appeared();
    // The request to start need not have gone out when appeared() returns, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drafts.starts == 1; }, 60000)) << "the tool service is asked to start";

    drafts.unfinished = {toolDraft(QStringLiteral("d1"), QStringLiteral("Clock"), QStringLiteral("a big clock"))};
    // The list is changed first and reported second, so whoever answers the report finds the new
    // list.
    drafts.report();
    EXPECT_TRUE(model.showsDrafts());
    EXPECT_FALSE(model.showsDiscarded());
    model.setSearch(QStringLiteral("nothing like it"));
    EXPECT_TRUE(model.showsDrafts()) << "the search filters rows, never a whole section";
    // The section is still shown although no row passes the search.
    EXPECT_TRUE(model.draftRows().isEmpty());

    drafts.discarded = {toolDraft(QStringLiteral("d2"), QStringLiteral("Timer"), {})};
    drafts.report();
    EXPECT_TRUE(model.showsDiscarded());
    // The search set above is still in force. "Timer" does not match it and is listed all the
    // same.
    EXPECT_EQ(model.discardedRows().size(), 1) << "the search does not filter discarded drafts";

    // Without the tool lab's drafts there are no draft sections at all.
    StudioPageEnvironment::app().toolDrafts = nullptr;
    // The fake still holds a draft in each list, so the empty sections come from the missing lab
    // and not from empty stores.
    StudioHomeModel without;
    EXPECT_FALSE(without.showsDrafts());
    EXPECT_FALSE(without.showsDiscarded());
}

// The text is looked for as it was typed, spaces included, in the name and in the words, without
// regard to case.
TEST_F(StudioPageView, DraftsAreFoundByNameOrWordsAsTyped)
{
    drafts.unfinished = {toolDraft(QStringLiteral("d1"), QStringLiteral("Bitcoin Price"), QStringLiteral("live price")),
                         toolDraft(QStringLiteral("d2"), QStringLiteral("Clock"), QStringLiteral("A big CLOCK for the kitchen")),
                         toolDraft(QStringLiteral("d3"), QStringLiteral("Reminder"), QStringLiteral("water"))};
    StudioHomeModel model;
    // Name and words are searched separately. Joined by a space they would let " " find d3 as
    // well, though neither "Reminder" nor "water" holds one.
    const struct {
        const char* search;
        QStringList ids;
    } cases[] = {
        {"", {"d1", "d2", "d3"}},
        {"clock", {"d2"}},
        {"KITCHEN", {"d2"}},          // by its words, whatever the case
        {"price", {"d1"}},            // name and words both match: listed once
        {" ", {"d1", "d2"}},          // a space is a character: names or words holding one
        {"  clock", {}},              // not trimmed
        {"water ", {}},
        {"e", {"d1", "d2", "d3"}},
    };
    for (const auto& c : cases) {
        // One model serves all the cases, so each search also has to undo the narrowing of the one
        // before.
        model.setSearch(QString::fromLatin1(c.search));
        QStringList ids;
        for (const ToolDraft& draft : model.visibleDrafts())
            ids.push_back(draft.id);
        // The lists are compared in order, so this also checks that filtering keeps the order of
        // the store.
        EXPECT_EQ(ids, c.ids) << '"' << c.search << '"';
    }
}

TEST_F(StudioPageView, PiecesLeaveOutUnfinishedToolsAndFollowTheSearch)
{
    const ObjectID fern = installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    const ObjectID tool = installTagged(rig, QStringLiteral("local/p1"), {QStringLiteral("local-tool")});
    const ObjectID cup = installTagged(rig, QStringLiteral("me/cup"), {QStringLiteral("kitchen")});
    // The draft d1 hides "local/p1", since a project names a tool under "local/". The project of
    // d9 looks like the id of the fern, but it does not hide "me/fern".
    drafts.unfinished = {toolDraft(QStringLiteral("d1"), QStringLiteral("Clock"), {}, QStringLiteral("editing"), QStringLiteral("p1")),
                         toolDraft(QStringLiteral("d9"), QStringLiteral("Other"), {}, {}, QStringLiteral("me/fern"))};
    StudioHomeModel model;
    // Attached after the model is made, so the count holds just what happens from here on.
    QSignalSpy changes(&model, &StudioHomeModel::piecesChanged);
    // The Shelf lists its pieces by id.
    EXPECT_EQ(model.pieces(), (QStringList{cup.rawValue, fern.rawValue})) << "the tool is still a draft";

    // Unlike the search among drafts, this one drops the spaces around the text: " FERN " finds
    // the fern and three spaces narrow nothing.
    const struct {
        const char* search;
        QStringList ids;
    } cases[] = {
        {"   ", {cup.rawValue, fern.rawValue}}, // spaces match every piece
        {" FERN ", {fern.rawValue}},
        {"kitchen", {cup.rawValue}},            // by tag
        {"me/c", {cup.rawValue}},               // by id
        {"zebra", {}},
        {"", {cup.rawValue, fern.rawValue}},
    };
    for (const auto& c : cases) {
        model.setSearch(QString::fromLatin1(c.search));
        EXPECT_EQ(model.pieces(), c.ids) << '"' << c.search << '"';
    }
    // Six searches, four changes: the spaces leave the first list as it was, and "me/c" gives the
    // cup again right after "kitchen" did. The fern, the cup, the empty list and the full list are
    // the four.
    EXPECT_EQ(changes.count(), 4) << "only a change of the list is announced";

    // Discarding the draft lists its tool again; a discarded draft hides nothing.
    bool done = false;
    // The lab and the flag are parameters, not captures. Captures live in the lambda, which is
    // gone at the end of this statement, whereas a coroutine keeps its parameters until it ends.
    [](FakeToolDrafts& lab, bool& finished) -> QCoro::Task<> {
        co_await lab.setDraftDeleted(QStringLiteral("d1"), true);
        finished = true;
    }(drafts, done);
    // Nothing has run the event loop since the call, so the fake has to answer without suspending
    // for this to hold.
    ASSERT_TRUE(done);
    // The tool comes first because "local/p1" sorts before "me/cup". The search was left empty by
    // the last case, so nothing else is filtered out.
    EXPECT_EQ(model.pieces(), (QStringList{tool.rawValue, cup.rawValue, fern.rawValue}));
    // The height follows the listed pieces, now three, not the two from before.
    EXPECT_EQ(model.gridHeight(400), StudioHomeModel::gridHeightFor(400, 3));
}

// The three forms are nothing yet, a list, and no results. The same loaded page is taken through
// them in turn.
TEST_F(StudioPageView, ThePiecesSectionTakesOneOfThreeForms)
{
    load();
    EXPECT_TRUE(item(QStringLiteral("piecesNothingYet"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("studioSearch"))->isVisible()) << "no pieces: no search field";

    // Installed after the page was loaded, so the section has to follow the Shelf without being
    // built again.
    installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    installTagged(rig, QStringLiteral("me/cup"), {QStringLiteral("kitchen")});
    settle();
    ASSERT_TRUE(item(QStringLiteral("studioSearch"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("piecesListed"))->isVisible());
    EXPECT_EQ(item(QStringLiteral("piecesCount"))->property("text").toString(), QStringLiteral("2"));
    QQuickItem* grid = item(QStringLiteral("piecesGrid"));
    // The grid's own height has to match the formula for its actual width, whatever the window
    // gives it.
    EXPECT_NEAR(grid->height(), StudioHomeModel::gridHeightFor(grid->width(), 2), 1e-6);
    // The cards may be made a little after the grid has its height, so the first one is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("myPieceCard")) != nullptr; }, 60000));

    // Set on the page and not typed, which leaves the keyboard and the focus out of this test.
    shown()->setProperty("search", QStringLiteral("kitchen"));
    settle();
    EXPECT_EQ(item(QStringLiteral("piecesCount"))->property("text").toString(), QStringLiteral("1"))
        << "the count is of the pieces listed";

    shown()->setProperty("search", QStringLiteral("zebra"));
    settle();
    EXPECT_TRUE(item(QStringLiteral("piecesNoResults"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("piecesListed"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("studioSearch"))->isVisible()) << "the field stays while nothing matches";
}

// A card of "Your pieces" opens the piece; its badge takes it off the ledge and the toast below
// offers to undo that.
TEST_F(StudioPageView, APieceCardOpensAndItsBadgeTogglesWithUndo)
{
    const ObjectID fern = installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    // Placed beforehand, so that the first click on the badge takes the piece off and does not put
    // it on.
    rig.shelf->place(fern);
    load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("myPieceCard")) != nullptr; }, 60000));
    QQuickItem* toast = item(QStringLiteral("placementUndoToast"));
    ASSERT_TRUE(toast);
    // The toast is there from the start and merely hidden, so this one pointer can be used for the
    // whole test.
    EXPECT_FALSE(toast->isVisible());

    click(QStringLiteral("placementButton"));
    // Taking the piece off needs no confirmation: it has left the ledge by the time the click
    // returns.
    EXPECT_TRUE(rig.shelf->instancesOf(fern).empty());
    ASSERT_TRUE(toast->isVisible());
    EXPECT_EQ(item(QStringLiteral("placementUndoText"))->property("text").toString(),
              QStringLiteral("me/fern was taken off the Tarvel."));
    harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"), QStringLiteral("piece-undo-toast")));
    click(QStringLiteral("placementUndo"));
    // Exactly one: the undo puts the piece back once and leaves no second copy.
    EXPECT_EQ(rig.shelf->instancesOf(fern).size(), 1u);
    EXPECT_FALSE(toast->isVisible());

    // The badge lies on the same card, so the card's own click must open the piece without
    // toggling the badge too.
    click(QStringLiteral("shelfCard"));
    EXPECT_EQ(rig.studio->route(), StudioRoute::workbench(fern)) << "a click opens the piece";
    EXPECT_EQ(rig.shelf->instancesOf(fern).size(), 1u) << "and leaves it on the ledge";
}

// The undo offer's time runs only while the page shows: hidden, it rests, and the offer is still
// there when the page comes back.
TEST_F(StudioPageView, TheUndoOfferRestsWhileThePageIsHidden)
{
    const ObjectID fern = installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    rig.shelf->place(fern);
    load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("myPieceCard")) != nullptr; }, 60000));
    click(QStringLiteral("placementButton"));
    QQuickItem* toast = item(QStringLiteral("placementUndoToast"));
    ASSERT_TRUE(toast && toast->isVisible());
    // Looked up as a plain QObject, because a QML Timer is not an item and is not part of the item
    // tree.
    QObject* timer = harness.find(QStringLiteral("placementUndoTimer"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->property("running").toBool());

    QQuickItem* page = shown();
    page->setVisible(false);
    // Waiting also allows for a timer that stops a moment after the page is hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->property("running").toBool(); }, 60000));
    page->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer->property("running").toBool(); }, 60000));
    // Checked only now: on a hidden page isVisible is false for everything inside it, whatever the
    // state of the offer.
    EXPECT_TRUE(toast->isVisible());
}

// A draft that could not be read and was set aside is said once, on the first showing of the
// landing page, and not again when the page comes back.
TEST_F(StudioPageView, ASetAsideDraftIsSaidOnceOnTheLandingPage)
{
    // The damaged draft has to lie in the folder before the Studio is made, since the Studio reads
    // it as it starts.
    writeTestFile(rig.creationFolder() + QStringLiteral("/draft.json"), "{ damaged");
    rig.makeStudio();
    // makeStudio destroys the Studio before it, so the app has to be pointed at the new one before
    // the page loads and uses it.
    StudioPageEnvironment::app().studio = rig.studio.get();
    // Copied before the page loads, so the comparison below does not depend on what the Studio
    // still holds after the note was said.
    const QString sentence = rig.studio->startNote();
    ASSERT_TRUE(sentence.startsWith(QStringLiteral("Your unfinished pet couldn’t be read."))) << sentence.toStdString();
    load();
    EXPECT_EQ(notes(), QStringList{sentence + QStringLiteral(" (problem)")});
    rig.studio->setRoute(StudioRoute::petStart());
    settle();
    rig.studio->setRoute(StudioRoute::home());
    settle();
    // Without this wait the count below could be taken before the landing page is back, and a
    // repeated note would be missed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(QStringLiteral("studioHome")) != nullptr; }, 60000));
    EXPECT_EQ(notes().size(), 1);
}

// The jobs are saved first and the forge made afterwards, so it finds them as jobs left over from
// an earlier run.
TEST_F(StudioPageView, JobsListWithDividersBetweenRowsAndCanBeStoppedOrContinued)
{
    const ObjectID tofu = savedPetJob(QStringLiteral("Tofu"));
    const ObjectID miso = savedPetJob(QStringLiteral("Miso"));
    const ObjectID natto = savedPetJob(QStringLiteral("Natto"), QStringLiteral("dog"));
    makeForge();
    ASSERT_EQ(forge->jobs().size(), 3u);
    load();
    ASSERT_TRUE(item(QStringLiteral("learningSection"))->isVisible());
    const QQuickItem* list = item(QStringLiteral("jobList"));
    std::vector<QQuickItem*> dividers = homeItems(const_cast<QQuickItem*>(list), QStringLiteral("jobDivider"));
    // Each row has its own divider and the last one is hidden, so the number of dividers equals
    // the number of rows.
    ASSERT_EQ(dividers.size(), 3u);
    EXPECT_TRUE(dividers[0]->isVisible());
    EXPECT_TRUE(dividers[1]->isVisible());
    EXPECT_FALSE(dividers[2]->isVisible()) << "none below the last row";
    const std::vector<QQuickItem*> rows = homeItems(const_cast<QQuickItem*>(list), QStringLiteral("jobRow"));
    ASSERT_EQ(rows.size(), 3u);
    // Restored jobs are stopped: "Not finished last time" and Continue.
    EXPECT_TRUE(UiProbes::findItem(rows[0], QStringLiteral("jobInterrupted"))->isVisible());
    EXPECT_EQ(UiProbes::findItem(rows[0], QStringLiteral("recoverJob"))->property("text").toString(), QStringLiteral("Continue"));
    EXPECT_TRUE(UiProbes::findItem(rows[0], QStringLiteral("jobPortrait"))->childItems().first()->isVisible());

    // Stop removes the pet's job; the row goes.
    click(UiProbes::findItem(rows[1], QStringLiteral("stopJob")), QStringLiteral("stopJob"));
    ASSERT_EQ(forge->jobs().size(), 2u);
    // The second row belongs to Miso. Taking one out of the middle also shows that the rows around
    // it stay.
    EXPECT_FALSE(forge->job(miso));
    settle();
    // The rows are looked up again, because the pointers collected before may belong to items that
    // went with the stopped job.
    EXPECT_EQ(homeItems(item(QStringLiteral("jobList")), QStringLiteral("jobRow")).size(), 2u);
    // Natto was last before and still is, so its divider stays hidden in the shorter list.
    EXPECT_FALSE(homeItems(item(QStringLiteral("jobList")), QStringLiteral("jobDivider")).back()->isVisible());

    // Opening a row goes to the pet's workbench.
    click(UiProbes::findItem(homeItems(item(QStringLiteral("jobList")), QStringLiteral("jobRow"))[1], QStringLiteral("openJob")),
          QStringLiteral("openJob"));
    // Index 1 was Miso's row and is now Natto's, so a row still tied to its old place would open
    // the wrong pet.
    EXPECT_EQ(rig.studio->route(), StudioRoute::workbench(natto));
    (void)tofu;
}

// Works on the model without a page: the job found at the start is interrupted, recoverJob starts
// it again, and stopJob then ends it while it is being taught.
TEST_F(StudioPageView, ContinuingAJobTeachesItsPacksAgain)
{
    const ObjectID tofu = savedPetJob(QStringLiteral("Tofu"));
    makeForge();
    ASSERT_TRUE(forge->job(tofu) && forge->job(tofu)->interrupted);
    StudioHomeModel model;
    model.recoverJob(tofu.rawValue);
    // Opening the training is the sign that a run has really begun. Clearing the interrupted mark
    // alone would not raise this count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return training->opened == 1; }, 60000));
    ASSERT_TRUE(forge->job(tofu));
    EXPECT_FALSE(forge->job(tofu)->interrupted) << "a new job runs for the pet";
    // The packs come from the interrupted job, as recoverJob was given nothing but the pet's id.
    EXPECT_EQ(forge->job(tofu)->packs, QStringList{QStringLiteral("move:jump")});
    model.stopJob(tofu.rawValue);
    EXPECT_FALSE(forge->job(tofu));
}

// Both directions are tried while the lab refuses and the restore once more after it accepts. A
// refusal has to leave both lists as they are.
TEST_F(StudioPageView, RefusedDiscardsAndRestoresSayTheServicesText)
{
    drafts.unfinished = {toolDraft(QStringLiteral("d1"), QStringLiteral("Clock"), QStringLiteral("big"), QStringLiteral("working"))};
    drafts.discarded = {toolDraft(QStringLiteral("d2"), QStringLiteral("Timer"), {})};
    load();
    ASSERT_TRUE(item(QStringLiteral("draftsSection"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("draftWorking"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("discardedRows"))->isVisible()) << "collapsed when the page is built";

    // The refusal stays in force for each request until it is reset below, so it meets the discard
    // and the first restore.
    drafts.refusal = QStringLiteral("The tool service is not running.");
    click(QStringLiteral("discardDraft"));
    // The question may exist before it is shown, so the wait asks for both, or the click could go
    // to a button that is not on screen yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { auto* b = item(QStringLiteral("confirmButton")); return b && b->isVisible(); }, 60000));
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes().isEmpty(); }, 60000));
    EXPECT_EQ(notes(), QStringList{QStringLiteral("The tool service is not running. (problem)")});
    EXPECT_EQ(drafts.unfinished.size(), 1u) << "the draft stays where it was";
    // A value left here would name a draft although no question is open any more.
    EXPECT_EQ(shown()->property("discarding").toString(), QString()) << "closing the question clears it";

    // The rows have to be opened first, since the restore button is clicked by its place on
    // screen.
    click(QStringLiteral("discardedToggle"));
    ASSERT_TRUE(item(QStringLiteral("discardedRows"))->isVisible());
    click(QStringLiteral("restoreDraft"));
    // The first note is still in the list, so the second refusal shows as a count of 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes().size() == 2; }, 60000));
    EXPECT_EQ(notes().last(), QStringLiteral("The tool service is not running. (problem)"));

    // Accepted: the draft moves and nothing is said.
    drafts.refusal.reset();
    click(QStringLiteral("restoreDraft"));
    settle();
    EXPECT_EQ(drafts.unfinished.size(), 2u);
    EXPECT_TRUE(drafts.discarded.empty());
    // Still the two refusals from before: a restore that succeeds adds no note.
    EXPECT_EQ(notes().size(), 2);
    // With its last draft restored, the whole discarded section goes, not just the row.
    EXPECT_FALSE(item(QStringLiteral("discardedSection"))->isVisible());

    // A row opens its own draft (two rows now: the one of d1 is picked by its name).
    // Pressed through its accessible action: the rows have just moved, and a click by position
    // could land on the row that moved into place.
    QQuickItem* openFirst = UiProbes::findItem(item(QStringLiteral("draftRow_d1")), QStringLiteral("openDraft"));
    ASSERT_NE(openFirst, nullptr);
    // An item has an accessible interface only if it declares itself accessible, so this also
    // checks that the row can be used without a pointer.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(openFirst);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(rig.studio->route(), StudioRoute::toolDraft(QStringLiteral("d1")));
}

TEST_F(StudioPageView, TheUploadDoorOpensTheSheetOnlyForAChosenFile)
{
    // `upload` is what the file picker answers. It is not set yet, so the first click behaves like
    // a cancelled choice.
    load();
    ASSERT_TRUE(item(QStringLiteral("uploadDoor"))->isEnabled());
    click(QStringLiteral("uploadDoor"));
    EXPECT_EQ(uploadPicks, 1);
    EXPECT_EQ(item(QStringLiteral("uploadSheet")), nullptr) << "cancelled: no sheet";
    EXPECT_TRUE(harness.find(QStringLiteral("uploadSheet")) == nullptr);

    upload = writePicture(rig.folder.file(QStringLiteral("Sunny day.png")), true);
    click(QStringLiteral("uploadDoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("uploadSheet")) != nullptr; }, 60000));
    auto* sheet = harness.find(QStringLiteral("uploadSheet"));
    auto* model = sheet->property("model").value<UploadSheetModel*>();
    EXPECT_TRUE(UiProbes::namedDialog(sheet, QStringLiteral("Bring a picture")));
    // The name offered is the file's name without its suffix, with the space kept.
    EXPECT_EQ(model->name(), QStringLiteral("Sunny day"));
    // These are the ids the model works with. The titles are asked for separately, so the two
    // lists have to keep the same order.
    EXPECT_EQ(model->kinds(), (QStringList{"ornament", "animal", "plant", "abstract"}));
    QStringList titles;
    for (const QString& kind : model->kinds())
        titles.push_back(model->kindTitle(kind));
    EXPECT_EQ(titles, (QStringList{"Ornament", "Animal", "Plant", "Abstract"}));
    EXPECT_EQ(model->kind(), QStringLiteral("ornament"));

    // Cancel closes it.
    click(QStringLiteral("sheetClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("uploadSheet")) == nullptr; }, 60000));
    // Closing the sheet by its button must leave nothing installed, although a good picture had
    // been chosen.
    EXPECT_TRUE(rig.shelf->userTemplates().empty());
}

// Drives the model without a sheet: what it suggests for a file, when a piece can be put, and
// which names count as empty.
TEST_F(StudioPageView, TheUploadSheetNamesChecksAndPutsThePiece)
{
    // Just the last suffix is dropped, so "photo.final.png" starts as "photo.final". A still
    // picture starts out breathing, while an animated GIF does not, as it already moves.
    const struct {
        const char* file;
        bool gif;
        const char* startName;
        bool breathes;
    } cases[] = {
        {"photo.final.png", false, "photo.final", true},
        {"wave.gif", true, "wave", false},
    };
    for (const auto& c : cases) {
        const QString path = rig.folder.file(QString::fromLatin1(c.file));
        if (c.gif)
            writeHomeGif(path);
        else
            writePicture(path, true);
        UploadSheetModel model;
        model.open(QUrl::fromLocalFile(path), QJSValue());
        EXPECT_EQ(model.name(), QString::fromLatin1(c.startName)) << c.file;
        // The event loop has not run since open(), so the result of the reading cannot have
        // arrived yet.
        EXPECT_FALSE(model.canPut()) << "nothing to put before the file is read";
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded(); }, 60000)) << c.file;
        EXPECT_EQ(model.breathes(), c.breathes) << c.file;
        EXPECT_TRUE(model.canPut());
        // Spaces and tabs are trimmed but line breaks are not, so a lone "\n" counts as a name
        // while "\t \t" does not.
        const struct {
            const char* name;
            bool canPut;
        } names[] = {{"   ", false}, {"\t \t", false}, {"", false}, {" a ", true}, {"\n", true}};
        for (const auto& n : names) {
            model.setName(QString::fromLatin1(n.name));
            EXPECT_EQ(model.canPut(), n.canPut) << '"' << n.name << '"';
        }
    }
    // The same rule seen from the trimming itself: the tab at the end goes, the line breaks stay.
    EXPECT_EQ(UploadSheetModel::trimmedName(QStringLiteral("  Fern \t")), QStringLiteral("Fern"));
    EXPECT_EQ(UploadSheetModel::trimmedName(QStringLiteral("\nFern\n")), QStringLiteral("\nFern\n"));
}

TEST_F(StudioPageView, TheUploadSheetOnThePage)
{
    load();
    // An unreadable file: the note, and the sheet closes.
    upload = rig.folder.file(QStringLiteral("broken.png"));
    TarvelKit::writeFileAtomically(*upload, "not a picture");
    click(QStringLiteral("uploadDoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes().isEmpty(); }, 60000));
    EXPECT_EQ(notes(), QStringList{UploadSheetModel::unreadableSentence() + QStringLiteral(" (problem)")});
    // The old sheet has to be gone before the next one opens, or the search by name could find the
    // closing one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("uploadSheet")) == nullptr; }, 60000));

    // A failing install keeps the sheet open as it was; a later try puts the piece on the ledge.
    upload = writePicture(rig.folder.file(QStringLiteral("fern.png")), true);
    click(QStringLiteral("uploadDoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* sheet = harness.find(QStringLiteral("uploadSheet"));
        return sheet && sheet->property("model").value<UploadSheetModel*>()->loaded();
    }, 60000));
    // This pointer stays valid only as long as the sheet is open, which is why the refused install
    // must not close it.
    auto* model = harness.find(QStringLiteral("uploadSheet"))->property("model").value<UploadSheetModel*>();
    // The spaces are put in on purpose: the field has to keep them after the refusal, while the
    // installed piece must be called "Fern".
    model->setName(QStringLiteral("  Fern "));
    model->setKind(QStringLiteral("plant"));
    // A kind that is not in the list is ignored and the earlier choice stands. The plant is
    // checked again in the installed manifest.
    model->setKind(QStringLiteral("widget"));
    EXPECT_EQ(model->kind(), QStringLiteral("plant")) << "widget is not offered";
    installRefusal = QStringLiteral("The disk is full.");
    // What canPut was at each change: the refused install may come back before the click returns.
    std::vector<bool> putSeen;
    const QMetaObject::Connection watching =
        QObject::connect(model, &UploadSheetModel::canPutChanged, [&] { putSeen.push_back(model->canPut()); });
    click(QStringLiteral("uploadPut"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes().size() == 2; }, 60000));
    // Stops the watching before the second put, whose changes would otherwise be added to the
    // list.
    QObject::disconnect(watching);
    // The model turns canPut off while an install is on its way, which blocks a second click, and
    // on again after the refusal.
    EXPECT_EQ(putSeen, (std::vector<bool>{false, true})) << "put once while it is on its way, then again";
    EXPECT_EQ(notes().last(), QStringLiteral("The disk is full. (problem)"));
    ASSERT_NE(harness.find(QStringLiteral("uploadSheet")), nullptr) << "kept open";
    EXPECT_EQ(model->name(), QStringLiteral("  Fern "));
    EXPECT_TRUE(model->canPut());

    // As in the app, taking the package in decodes its pictures: on a worker, never here.
    installRefusal.reset();
    // Sets a check for the whole process, which is why the guard below takes it off again, even if
    // an ASSERT ends the test early.
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    const qint64 decodedHere = Raster::mainThreadDecodes();
    click(QStringLiteral("uploadPut"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shelf->userTemplates().size() == 1u; }, 60000));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "a picture was decoded on the main thread";
    const auto& manifest = rig.shelf->userTemplates().front().manifest;
    EXPECT_EQ(manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Fern"));
    EXPECT_EQ(TarvelKit::PieceKind::of(manifest), TarvelKit::PieceKind::plant);
    EXPECT_EQ(rig.studio->route(), StudioRoute::workbench(manifest.id));
    // One click puts one instance on the ledge: the refused try before it left nothing behind.
    EXPECT_EQ(rig.shelf->instancesOf(manifest.id).size(), 1u);
    // Both notes are from the failures above. Success is told by the change of route alone.
    EXPECT_EQ(notes().size(), 2);
}

// A picture the ledge would show as a line is refused in the sheet, with the sentence about the
// picture chosen, before anything is staged: the sheet closes and nothing is installed.
TEST_F(StudioPageView, TheUploadSheetRefusesAThinBanner)
{
    load();
    // The picture is 4000 by 100, or 40 to 1, and its visible block 3960 by 60, or 66 to 1. It is
    // over the limit of 32 whichever of the two is measured.
    QImage banner(4000, 100, QImage::Format_ARGB32);
    banner.fill(Qt::transparent);
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 3980; ++x)
            banner.setPixelColor(x, y, QColor(40, 90, 200));
    upload = rig.folder.file(QStringLiteral("banner.png"));
    ASSERT_TRUE(banner.save(*upload));
    click(QStringLiteral("uploadDoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes().isEmpty(); }, 60000));
    // The characters U+2068 and U+2069 isolate the file name, so a name written from right to left
    // cannot reorder the sentence around it. They are invisible but part of the text compared.
    EXPECT_EQ(notes(), QStringList{QStringLiteral("“\u2068banner.png\u2069” is too thin to show on the ledge: one side is "
                                                  "more than 32 times the other. (problem)")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("uploadSheet")) == nullptr; }, 60000));
    EXPECT_TRUE(rig.shelf->userTemplates().empty());
}

// The sheet's keys: Return in the Name field puts the piece on the Tarvel, as the sheet's button
// does; Escape from the field closes the sheet and puts nothing.
TEST_F(StudioPageView, TheUploadSheetsKeys)
{
    load();
    // Key events go to the item with focus in the active window, so the window has to be active
    // before a key is sent.
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    // Escape comes first, so the ledge is still empty when Return is tried and the one piece found
    // then can only come from Return.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        upload = writePicture(rig.folder.file(QStringLiteral("fern.png")), true);
        click(QStringLiteral("uploadDoor"));
        // Besides the picture being read, the sheet has to be fully opened, or the key could
        // arrive while it is still coming in.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* sheet = harness.find(QStringLiteral("uploadSheet"));
            return sheet && sheet->property("model").value<UploadSheetModel*>()->loaded()
                && sheet->property("opened").toBool();
        }, 60000));
        QQuickItem* field = item(QStringLiteral("uploadName"));
        ASSERT_TRUE(field);
        field->forceActiveFocus();
        // Checked before the key is sent, so a field that refuses the focus is not reported as a
        // key that does nothing.
        ASSERT_TRUE(field->hasActiveFocus());
        QTest::keyClick(harness.window(), key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("uploadSheet")) == nullptr; }, 60000))
            << "the sheet stayed open";
        if (key == Qt::Key_Escape) {
            EXPECT_TRUE(rig.shelf->userTemplates().empty());
        } else {
            ASSERT_EQ(rig.shelf->userTemplates().size(), 1u);
            EXPECT_EQ(rig.studio->route(), StudioRoute::workbench(rig.shelf->userTemplates().front().manifest.id));
        }
    }
}

// Runs the same unreadable file twice. Left open, the model says one note and asks to close;
// deleted while reading, it must do neither.
TEST_F(StudioPageView, ClosingTheSheetWhileReadingStopsItAndChangesNothing)
{
    QJSEngine& engine = harness.engine();
    // The notes are counted in a global of the script engine, because the model is given a
    // JavaScript function to say them with.
    engine.globalObject().setProperty(QStringLiteral("sheetNotes"), 0);
    const QJSValue say = engine.evaluate(QStringLiteral("(function (note) { sheetNotes += 1 })"));
    const QString broken = rig.folder.file(QStringLiteral("broken.png"));
    TarvelKit::writeFileAtomically(broken, "not a picture");
    const auto notesSaid = [&engine] { return engine.globalObject().property(QStringLiteral("sheetNotes")).toInt(); };

    // The open case comes first to prove that this file does lead to a note. Without it the
    // silence of the second case would prove nothing.
    for (const bool closed : {false, true}) {
        auto* model = new UploadSheetModel;
        // This has to come before newQObject, which would otherwise hand an object without a
        // parent to the garbage collector, and the `delete` below would be a second one.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        // The returned wrapper is not needed. The call is made to tie the model to this engine.
        engine.newQObject(model);
        bool closeAsked = false;
        QObject::connect(model, &UploadSheetModel::closeRequested, [&closeAsked] { closeAsked = true; });
        model->open(QUrl::fromLocalFile(broken), say);
        // Copied out before the model is deleted. A stop token shares its state with the source,
        // so it can still be asked afterwards.
        const std::stop_token reading = model->readingStop();
        if (closed) {
            delete model;
            EXPECT_TRUE(reading.stop_requested()) << "closing stops the decoding between frames";
            // Let the reading end on its worker and deliver its result.
            QThreadPool::globalInstance()->waitForDone();
            // The worker is done, but its result travels through the event loop. That has to run
            // once more before the silence can be judged.
            settle();
            // The 1 is from the first case, since the counter is not reset between the two.
            EXPECT_EQ(notesSaid(), 1) << "the closed sheet says nothing more";
            EXPECT_FALSE(closeAsked);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return notesSaid() == 1; }, 60000));
            EXPECT_TRUE(closeAsked);
            // A reading that ended by itself was never asked to stop, even though it failed.
            EXPECT_FALSE(reading.stop_requested());
            delete model;
        }
    }
}

TEST_F(StudioPageView, DoorTitlesWrapAtTheNarrowestWindow)
{
    load();
    for (const char* door : {"petDoor", "toolDoor", "uploadDoor"}) {
        QQuickItem* title = UiProbes::findItem(item(QString::fromLatin1(door)), QStringLiteral("doorTitle"));
        ASSERT_NE(title, nullptr) << door;
        EXPECT_FALSE(title->property("truncated").toBool()) << door;
        // Half a pixel is allowed because text is measured in fractions of a pixel.
        EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5) << door;
    }
    EXPECT_GT(UiProbes::findItem(item(QStringLiteral("petDoor")), QStringLiteral("doorTitle"))->property("lineCount").toInt(), 1)
        << "at 900 px the pet door's title takes two lines";
    const double height = item(QStringLiteral("petDoor"))->height();
    // The tallest title sets the height for all three, so a door whose title takes fewer lines
    // must not end up lower.
    EXPECT_EQ(item(QStringLiteral("toolDoor"))->height(), height);
    EXPECT_EQ(item(QStringLiteral("uploadDoor"))->height(), height);
}

// The stores are filled so that each section has something to show. Colours are then read from the
// grabbed pictures at points clear of text.
TEST_F(StudioPageView, TheFullLandingPageAndTheSheetInLightAndDark)
{
    savedPetJob(QStringLiteral("Tofu"));
    makeForge();
    installTagged(rig, QStringLiteral("me/fern"), {QStringLiteral("plant")});
    installTagged(rig, QStringLiteral("me/cup"), {QStringLiteral("kitchen")});
    drafts.unfinished = {toolDraft(QStringLiteral("d1"), QStringLiteral("Bitcoin price"), QStringLiteral("live price"), QStringLiteral("working"))};
    drafts.discarded = {toolDraft(QStringLiteral("d2"), QStringLiteral("Timer"), {})};
    load();
    // These stop the test early, because the probes below would otherwise read the places of items
    // that are not shown.
    ASSERT_TRUE(item(QStringLiteral("learningSection"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("draftsSection"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("discardedSection"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("piecesListed"))->isVisible());
    // The page is taller than the window: the sections are drawn scrolled into view one by one.
    auto* scroller = item(QStringLiteral("studioHomeScroller"));
    // Finds the item where it is now, so a shot has to be probed before the page is scrolled
    // again.
    const auto probe = [&](const QImage& shot, const QString& name, QPointF local) {
        return shot.pixelColor(item(name)->mapToScene(local).toPoint());
    };
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        const std::string side = dark ? " dark" : " light";
        // The round before ends at the bottom of the page, so the second one has to go back up
        // first.
        scroller->setProperty("contentY", 0);
        // The pointer over the tool door lifts it; the pet door rests.
        QTest::mouseMove(harness.window(), item(QStringLiteral("toolDoor"))->mapToScene({40, 40}).toPoint());
        settle();
        // The lift is a spring, so the pointer's arrival is not enough: the shadow has to reach
        // its full radius before the picture is taken.
        ASSERT_TRUE(QTest::qWaitFor([&] { return doorShadowRadius(item(QStringLiteral("toolDoor"))) == 8; }, 60000));
        EXPECT_EQ(doorShadowRadius(item(QStringLiteral("petDoor"))), 2);
        const QImage top = harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"),
                                                           QStringLiteral("home-full-top-%1").arg(dark ? "dark" : "light")));
        // Below the tool door's card the lifted shadow darkens the ground more than the resting one does.
        const auto below = [&](const QString& door) {
            QQuickItem* d = item(door);
            // Two pixels below the middle of the bottom edge, outside the card but inside both
            // shadows.
            return probe(top, door, {d->width() / 2, d->height() + 2});
        };
        // Both doors are read from the same shot, so just the lift tells them apart.
        EXPECT_LT(below(QStringLiteral("toolDoor")).lightness(), below(QStringLiteral("petDoor")).lightness()) << side;
        EXPECT_TRUE(UiProbes::near(probe(top, QStringLiteral("jobList"), {4, item(QStringLiteral("jobList"))->height() / 2}),
                                   UiProbes::token(ds::ColorToken::surface, dark), 4))
            << side;

        // The content's height less the visible height is the furthest the page can scroll.
        scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
        settle();
        const QImage bottom = harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"),
                                                              QStringLiteral("home-full-bottom-%1").arg(dark ? "dark" : "light")));
        QQuickItem* draft = item(QStringLiteral("draftRow_d1"));
        EXPECT_TRUE(UiProbes::near(probe(bottom, QStringLiteral("draftRow_d1"), {draft->width() / 2, 3}),
                                   UiProbes::token(ds::ColorToken::surface, dark), 4))
            << side;
        // The divider is the top pixel of the row. Its colour is laid over the card's, so the
        // expected value is the blend of the two and not the bare border colour.
        EXPECT_TRUE(UiProbes::near(probe(bottom, QStringLiteral("draftRow_d1"), {draft->width() / 2, 0}),
                                   UiProbes::over(UiProbes::token(ds::ColorToken::border, dark),
                                                  UiProbes::token(ds::ColorToken::surface, dark)), 6))
            << side;
    }

    // The dashed outline over the pet door while a file is dragged over it; a disabled door is dimmed.
    DS::shared().setDark(false);
    scroller->setProperty("contentY", 0);
    // The outline is made visible by hand, so this checks how it is drawn and not how a drag is
    // noticed.
    item(QStringLiteral("dropOutline"))->setOpacity(1);
    item(QStringLiteral("uploadDoor"))->setEnabled(false);
    QTest::mouseMove(harness.window(), item(QStringLiteral("uploadDoor"))->mapToScene({40, 40}).toPoint());
    settle();
    const QImage drag = harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"), QStringLiteral("home-drop-disabled")));
    QQuickItem* pet = item(QStringLiteral("petDoor"));
    int dashes = 0;
    int gaps = 0;
    // Leaves out 30 pixels at each end, where the rounded corners bend the outline away from the
    // straight edge.
    for (int x = 30; x < int(pet->width()) - 30; ++x) {
        const QColor c = probe(drag, QStringLiteral("petDoor"), {double(x), 0.9});
        (UiProbes::near(c, UiProbes::token(ds::ColorToken::accentFill, false), 40) ? dashes : gaps) += 1;
    }
    // Counting dashes and gaps separately tells a dashed line from a solid one, which would have
    // no gaps, and from a missing one, which would have no dashes.
    EXPECT_GT(dashes, 40) << "the dashes are drawn along the top edge";
    EXPECT_GT(gaps, 30) << "with gaps between them";
    EXPECT_EQ(doorShadowRadius(item(QStringLiteral("uploadDoor"))), 2)
        << "a disabled door keeps the resting shadow while hovered";
    // Near the lower left corner, where the card is bare, so just the dimmed surface is read.
    const QColor dimmed = probe(drag, QStringLiteral("uploadDoor"), {12, item(QStringLiteral("uploadDoor"))->height() - 12});
    // The disabled door is drawn partly transparent, so the expected colour is the surface laid
    // over the page's background at the disabled opacity.
    EXPECT_TRUE(UiProbes::near(dimmed, UiProbes::over(UiProbes::token(ds::ColorToken::surface, false),
                                                      UiProbes::token(ds::ColorToken::background, false),
                                                      DS::shared().opacity()->disabled()), 6))
        << UiProbes::describe(dimmed).toStdString();
    // The door has to work again, as the upload sheet below is opened by clicking it.
    item(QStringLiteral("uploadDoor"))->setEnabled(true);

    // The upload sheet on a still picture.
    upload = writePicture(rig.folder.file(QStringLiteral("Sunny day.png")), true, QSize(120, 90));
    // The appearance is still light here. The one sheet opened now is used for both rounds below,
    // so it also has to follow the change to dark.
    click(QStringLiteral("uploadDoor"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* sheet = harness.find(QStringLiteral("uploadSheet"));
        return sheet && sheet->property("model").value<UploadSheetModel*>()->loaded();
    }, 60000));
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        settle();
        const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"),
                                                            QStringLiteral("upload-sheet-%1").arg(dark ? "dark" : "light")));
        const std::string side = dark ? " dark" : " light";
        // The page behind the sheet is dimmed.
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(4, shot.height() - 4),
                                   UiProbes::over(UiProbes::token(ds::ColorToken::scrim, dark),
                                                  UiProbes::token(ds::ColorToken::background, dark)), 4))
            << UiProbes::describe(shot.pixelColor(4, shot.height() - 4)).toStdString() << side;
        // Close to the left edge, where the preview's own ground shows beside the picture.
        EXPECT_TRUE(UiProbes::near(probe(shot, QStringLiteral("uploadPreview"), {4, 40}),
                                   UiProbes::token(ds::ColorToken::surfaceSunken, dark), 4))
            << side;
        EXPECT_TRUE(UiProbes::near(probe(shot, QStringLiteral("uploadActions"), {6, 6}),
                                   UiProbes::token(ds::ColorToken::surface, dark), 4))
            << side;
        // Six pixels in from the left at half height, beside the button's label.
        EXPECT_TRUE(UiProbes::near(probe(shot, QStringLiteral("uploadPut"), {6, item(QStringLiteral("uploadPut"))->height() / 2}),
                                   UiProbes::token(ds::ColorToken::accentFill, dark), 12))
            << side;
        // The picture stands in the middle of the preview.
        QQuickItem* picture = item(QStringLiteral("uploadPicture"));
        // In a picture of 120 by 90 the coloured block covers columns 30 to 89 and rows 22 to 66,
        // so the centre falls on the block and not on its transparent margin.
        const QColor middle = probe(shot, QStringLiteral("uploadPicture"), {picture->width() / 2, picture->height() / 2});
        EXPECT_FALSE(UiProbes::near(middle, UiProbes::token(ds::ColorToken::surfaceSunken, dark), 10))
            << UiProbes::describe(middle).toStdString() << side;
    }
    // The appearance outlives this test, so it is set back to light for the ones that follow.
    DS::shared().setDark(false);
}
