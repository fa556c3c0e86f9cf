// What the market's sheets do against the fake backend and a world store in a temporary folder:
// downloads and the ledge (also while the world cannot be saved), favourites, reports, "Make Your
// Own", comments, pack downloads, creating a pack, and picks of works.

#include "SheetRig.h"

#include "cloud/AuthPrompts.h"
#include "life/InstalledWorks.h"
#include "market/AdaptedFrom.h"
#include "market/view/AddToSeriesModel.h"
#include "market/view/CreatorProfileModel.h"
#include "market/view/SeriesDetailModel.h"
#include "market/view/StarterDetailModel.h"
#include "market/view/WorkDetailModel.h"
#include "pictures/Raster.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <PictureHeader.h>
#include <algorithm>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;

namespace {

QStringList noteTexts(const std::vector<Note>& notes, bool problems)
{
    QStringList out;
    for (const Note& n : notes) {
        if (n.isProblem == problems)
            out.append(n.text);
    }
    return out;
}

// A sheet model over the rig's stores, handed the rig's note queue.
template <class Model>
std::unique_ptr<Model> sheetModel(SheetRig& rig)
{
    auto model = std::make_unique<Model>(rig.services());
    if constexpr (requires(Model& m, NoteQueue* n) { m.setNotes(n); })
        model->setNotes(&rig.notes);
    return model;
}

// The order in which a sheet asked to close and handed works on.
template <class Model>
std::shared_ptr<QStringList> recordPicks(Model& model)
{
    auto log = std::make_shared<QStringList>();
    QObject::connect(&model, &Model::closeRequested, [log] { log->append("close"); });
    QObject::connect(&model, &Model::workPicked, [log](const CloudWork& w) { log->append("pick " + w.id); });
    return log;
}

} // namespace

// Downloading names the installed piece as it is now: in My Tarvel, or on the Tarvel when it was
// put out; the work is fetched again afterwards.
TEST(SheetActions, DownloadWithAndWithoutPlacing)
{
    for (const bool place : {false, true}) {
        SCOPED_TRACE(place ? "placed" : "kept");
        SheetRig rig;
        rig.market.signIn();
        rig.offerPackage("w-vase", "bo/vase", "Vase");
        auto model = sheetModel<WorkDetailModel>(rig);
        model->setWork(rig.market.listed("w-vase"));
        ASSERT_EQ(model->availability(), WorkDetailModel::Availability::NotHere);
        model->download(place);
        EXPECT_TRUE(model->installing());
        ASSERT_TRUE(waitFor([&] { return !model->installing(); }));
        EXPECT_EQ(noteTexts(rig.said, false), QStringList{place ? "Vase is on the Tarvel." : "Vase is in My Tarvel."});
        EXPECT_EQ(rig.placed("bo/vase"), place ? 1u : 0u);
        EXPECT_EQ(model->availability(),
                  place ? WorkDetailModel::Availability::OnLedge : WorkDetailModel::Availability::InMyTarvel);
        EXPECT_TRUE(model->work().mine.installed) << "the reloaded work";
        EXPECT_EQ(model->work().stats.installs, 1);
    }
}

// A failed download says nothing of its own (its sentence is the market's problem) and leaves the
// work as it was; signed out the download waits behind the sign-in prompt.
TEST(SheetActions, DownloadFailsOrWaitsForSignIn)
{
    SheetRig rig;
    FakeMarketBackend::Work bad;
    bad.sha256 = QString(64, '0');
    rig.offerPackage("w-bad", "bo/bad", "Bad", bad);
    auto model = sheetModel<WorkDetailModel>(rig);
    model->setWork(rig.market.listed("w-bad"));
    model->download(true);
    EXPECT_FALSE(model->installing());
    ASSERT_TRUE(rig.gate->prompt());
    EXPECT_EQ(rig.gate->prompt()->title, AuthPrompts::installWork("Bad").title);
    rig.market.signIn();
    rig.gate->finish();
    EXPECT_TRUE(model->installing());
    ASSERT_TRUE(waitFor([&] { return !model->installing(); }));
    EXPECT_TRUE(rig.said.empty());
    EXPECT_EQ(model->problem(), InstallFailure(InstallFailure::Kind::unsafe).message());
    EXPECT_EQ(model->availability(), WorkDetailModel::Availability::NotHere);
}

// While the world cannot be saved, nothing is said to be on the Tarvel or put away: the storage
// problem is said instead. The same world, when it saves, gets the notes.
TEST(SheetActions, TheLedgeNotesFollowWhatChanged)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only world" : "world that saves");
        SheetRig rig(readOnly);
        rig.market.signIn();
        rig.offerPackage("w-vase", "bo/vase", "Vase");
        auto model = sheetModel<WorkDetailModel>(rig);
        model->setWork(rig.market.listed("w-vase"));
        model->download(true);
        ASSERT_TRUE(waitFor([&] { return !model->installing(); }));
        ASSERT_EQ(model->availability(),
                  readOnly ? WorkDetailModel::Availability::InMyTarvel : WorkDetailModel::Availability::OnLedge);
        if (readOnly) {
            model->putOnLedge();
            EXPECT_EQ(rig.placed("bo/vase"), 0u);
        } else {
            model->takeOffLedge();
            model->putOnLedge();
            model->putOnLedge();
            EXPECT_EQ(rig.placed("bo/vase"), 2u);
            model->takeOffLedge();
            EXPECT_EQ(rig.placed("bo/vase"), 0u);
        }
        auto starter = sheetModel<StarterDetailModel>(rig);
        starter->setPackageId("tarvel/plant");
        starter->putOnLedge();
        EXPECT_EQ(starter->placed(), !readOnly);

        const QString problem = ledgeUnchanged(rig.shelf());
        if (readOnly) {
            EXPECT_TRUE(noteTexts(rig.said, false).isEmpty());
            EXPECT_EQ(noteTexts(rig.said, true), (QStringList{problem, problem, problem}));
            EXPECT_FALSE(problem.isEmpty());
        } else {
            EXPECT_EQ(noteTexts(rig.said, false),
                      (QStringList{"Vase is on the Tarvel.", "Vase is put away.", "Vase is on the Tarvel.",
                                   "Vase is on the Tarvel.", "Vase is put away.", "Plant is on the Tarvel."}));
            EXPECT_TRUE(noteTexts(rig.said, true).isEmpty());
        }
    }
}

// Favouriting flips the saved mark on the server and shows the work it answers.
TEST(SheetActions, FavouriteFlipsTheMark)
{
    SheetRig rig;
    rig.market.signIn();
    rig.market.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    auto model = sheetModel<WorkDetailModel>(rig);
    model->setWork(rig.market.listed("w-vase"));
    model->toggleFavourite();
    ASSERT_TRUE(waitFor([&] { return model->work().mine.favorited; }));
    EXPECT_EQ(rig.market.market.favorites(rig.market.account.userId()), std::set<QString>{"w-vase"});
    model->toggleFavourite();
    ASSERT_TRUE(waitFor([&] { return !model->work().mine.favorited; }));
    EXPECT_TRUE(rig.market.market.favorites(rig.market.account.userId()).empty());
    EXPECT_TRUE(rig.said.empty());
}

// Each reason of the report dialog reaches the server as its word.
TEST(SheetActions, ReportReasons)
{
    for (const char* reason : {"spam", "offensive", "rights"}) {
        SCOPED_TRACE(reason);
        SheetRig rig;
        rig.market.signIn();
        rig.market.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
        auto model = sheetModel<WorkDetailModel>(rig);
        model->setWork(rig.market.listed("w-vase"));
        model->askToReport();
        EXPECT_TRUE(model->reporting());
        model->report(reason);
        EXPECT_FALSE(model->reporting());
        ASSERT_TRUE(waitFor([&] { return !rig.market.market.reports().empty(); }));
        EXPECT_EQ(rig.market.market.reports().front(),
                  std::make_tuple(rig.market.account.userId(), QString("w-vase"), QString(reason)));
    }
}

// "Make Your Own" of another's work: the work is installed and put out, an editable copy is made
// and recorded as adapted from that version, the copy gets no installed-works record (the work's
// record keeps naming the installed package), the sheet closes and the copy's workbench opens.
TEST(SheetActions, MakeYourOwnOfAnothersWork)
{
    SheetRig rig;
    rig.market.signIn();
    FakeMarketBackend::Work vase;
    vase.license = "share_alike";
    rig.offerPackage("w-vase", "bo/vase", "Vase", vase);
    auto model = sheetModel<WorkDetailModel>(rig);
    int closes = 0;
    QObject::connect(model.get(), &WorkDetailModel::closeRequested, [&] { ++closes; });
    model->setWork(rig.market.listed("w-vase"));
    // The library checks every picture of the work and of the copy in the decoder, before and
    // after each is staged: all of it on workers, none on the main thread.
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    const qint64 decodedHere = Raster::mainThreadDecodes();
    model->adapt();
    EXPECT_TRUE(model->adapting());
    ASSERT_TRUE(waitFor([&] { return !model->adapting(); }));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "a picture was read on the main thread";
    ASSERT_EQ(rig.workbenches.size(), 1u);
    const ObjectID copy(rig.workbenches.front());
    EXPECT_TRUE(copy.rawValue.startsWith("local/copy-"));
    ASSERT_TRUE(rig.shelf().templateFor(copy));
    EXPECT_EQ(rig.shelf().templateFor(copy)->manifest.name.resolved({"en"}), "Vase copy");
    EXPECT_EQ(AdaptedFrom::record(rig.market.account.settings, copy),
              (AdaptedFrom::Record{"w-vase-v1", "Vase", "share_alike"}));
    EXPECT_EQ(InstalledWorks::record(rig.market.account.settings, copy), std::nullopt);
    EXPECT_EQ(InstalledWorks::localID(rig.market.account.settings, "w-vase"), std::optional<ObjectID>(ObjectID("bo/vase")));
    EXPECT_EQ(rig.placed("bo/vase"), 1u);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(rig.said.empty());
}

// "Make Your Own" whose copy cannot be made says why in the sheet's problem line: the work stays
// installed and on the ledge, the sheet stays open and no workbench opens.
TEST(SheetActions, MakeYourOwnThatCannotCopySaysWhy)
{
    SheetRig rig;
    rig.market.signIn();
    rig.offerPackage("w-vase", "bo/vase", "Vase");
    auto model = sheetModel<WorkDetailModel>(rig);
    int closes = 0;
    QObject::connect(model.get(), &WorkDetailModel::closeRequested, [&] { ++closes; });
    model->setWork(rig.market.listed("w-vase"));
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    // Once the work is in place, its picture stops being one: the copy's check refuses it.
    QObject::connect(&rig.shelf(), &Shelf::templatesChanged, model.get(), [&] {
        if (const auto vase = rig.shelf().templateFor(ObjectID("bo/vase")))
            writeTestFile(vase->root() + "/still.png", "no picture");
    });
    model->adapt();
    ASSERT_TRUE(waitFor([&] { return !model->adapting(); }));
    EXPECT_TRUE(rig.workbenches.empty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(rig.placed("bo/vase"), 1u);
    for (const auto& [id, package] : rig.shelf().templates())
        EXPECT_FALSE(id.rawValue.startsWith("local/copy-")) << "no copy";
    // The sentence of the copy's failure: the picture it could not take.
    EXPECT_TRUE(model->problem().startsWith("Its picture still.png ")) << model->problem().toStdString();
}

// "Make Your Own" of one's own published work copies the original, which stays with its sources.
TEST(SheetActions, MakeYourOwnOfOnesOwnWorkKeepsTheOriginal)
{
    SheetRig rig;
    rig.market.signIn();
    const QString original = writeTestPackage(rig.market.data + "/Objects/me__vase", "me/vase", "My vase");
    writeTestFile(original + "/source/canvas.json", "{}");
    rig.shelf().reloadTemplates();
    InstalledWorks::remember(rig.market.account.settings, ObjectID("me/vase"), "w-vase", "", true);
    FakeMarketBackend::Work mine;
    mine.authorId = rig.market.account.userId();
    rig.offerPackage("w-vase", "me/vase", "Vase", mine);
    auto model = sheetModel<WorkDetailModel>(rig);
    model->setWork(rig.market.listed("w-vase"));
    model->adapt();
    ASSERT_TRUE(waitFor([&] { return !model->adapting(); }));
    ASSERT_EQ(rig.workbenches.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(original + "/source/canvas.json"));
    EXPECT_EQ(rig.shelf().templateFor(ObjectID("me/vase"))->manifest.name.resolved({"en"}), "My vase");
    EXPECT_EQ(rig.shelf().templateFor(ObjectID(rig.workbenches.front()))->manifest.name.resolved({"en"}), "Vase copy");
    EXPECT_EQ(InstalledWorks::record(rig.market.account.settings, ObjectID("me/vase")),
              (InstalledWorks::Record{"w-vase", "", true}));
}

// A comment that fails keeps what was typed and whom it answers; Send waits while one is on its
// way; a stored one clears both and the list shows it.
TEST(SheetActions, AFailedCommentKeepsTheDraft)
{
    SheetRig rig;
    rig.market.signIn();
    rig.market.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    rig.market.market.addComment({.id = "c-0", .workId = "w-vase", .authorId = "u-bo", .authorName = "Bo", .lang = "en",
                                  .text = "Hi"});
    auto model = sheetModel<WorkDetailModel>(rig);
    model->setWork(rig.market.listed("w-vase"));
    model->appeared();
    ASSERT_TRUE(waitFor([&] { return model->comments().size() == 1; }));
    EXPECT_EQ(model->commentsTitle(), "Comments (1)");
    model->answer("c-0");
    model->setDraft("  Nice vase \n");
    ASSERT_TRUE(model->canSend());

    rig.cloud().script("rest/v1/rpc/comment_add", {.status = 500, .times = 1});
    model->send();
    EXPECT_TRUE(model->sending());
    EXPECT_FALSE(model->canSend());
    ASSERT_TRUE(waitFor([&] { return !model->sending(); }));
    EXPECT_EQ(model->draft(), "  Nice vase \n");
    ASSERT_TRUE(model->replyTo());
    EXPECT_EQ(model->replyTo()->id, "c-0");
    EXPECT_FALSE(model->problem().isEmpty());
    EXPECT_EQ(rig.market.market.comments().size(), 1u);

    model->send();
    ASSERT_TRUE(waitFor([&] { return model->comments().size() == 2; }));
    EXPECT_EQ(model->draft(), "");
    EXPECT_FALSE(model->replyTo());
    const FakeMarketBackend::Comment& stored = rig.market.market.comments().back();
    EXPECT_EQ(stored.text, "Nice vase");
    EXPECT_EQ(stored.parentId, std::optional<QString>("c-0"));

    model->setDraft(" \n ");
    EXPECT_FALSE(model->canSend());
    model->send();
    EXPECT_FALSE(model->sending());
}

// A pack download goes through every piece; one failing work keeps the button and shows the first
// failure's sentence, while the other pieces still arrive. A pack that all arrives is added.
TEST(SheetActions, APackWithAFailingWorkSaysSo)
{
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "one failing work" : "every piece arrives");
        SheetRig rig;
        rig.market.signIn();
        rig.offerPackage("w-vase", "bo/vase", "Vase");
        FakeMarketBackend::Work urn;
        if (failing)
            urn.sha256 = QString(64, '0');
        rig.offerPackage("w-urn", "bo/urn", "Urn", urn);
        run(rig.market.store->loadMarket("new", ""));
        WorkSeries pack;
        pack.id = "s-1";
        pack.name = "Garden";
        pack.workIds = {"w-urn", "W_VASE", "tarvel/plant", "unknown"};
        auto model = sheetModel<SeriesDetailModel>(rig);
        model->setSeries(pack);
        ASSERT_EQ(model->pieceCount(), 3);
        EXPECT_EQ(model->packButtonTitle(), "Download Entire Pack (3 Pieces)");
        model->installPack();
        EXPECT_TRUE(model->downloadingAll());
        ASSERT_TRUE(waitFor([&] { return !model->downloadingAll(); }));
        EXPECT_TRUE(rig.shelf().templateFor(ObjectID("bo/vase")));
        EXPECT_EQ(rig.placed("bo/vase"), 0u) << "market works are installed, not put out";
        EXPECT_EQ(rig.placed("tarvel/plant"), 1u);
        EXPECT_EQ(model->downloadCompleted(), !failing);
        if (failing) {
            EXPECT_EQ(model->packProblem(), InstallFailure(InstallFailure::Kind::unsafe).message());
            EXPECT_EQ(model->packButtonTitle(), "Download Entire Pack (3 Pieces)");
        } else {
            EXPECT_EQ(model->packProblem(), "");
            EXPECT_EQ(model->packButtonTitle(), "Pack Added to Tarvel");
        }
    }
}

// A pack reports only what went wrong with its own pieces: the market's earlier sentence (here a
// refused download of another sheet) is not taken for the failure of a piece that quietly brought
// nothing (a work without a version), which is named instead.
TEST(SheetActions, APackDoesNotReportAnEarlierProblem)
{
    SheetRig rig;
    rig.market.signIn();
    FakeMarketBackend::Work urn;
    urn.sha256 = QString(64, '0');
    rig.offerPackage("w-urn", "bo/urn", "Urn", urn);
    FakeMarketBackend::Work sketch;
    sketch.id = QStringLiteral("w-sketch");
    sketch.name = QStringLiteral("Sketch");
    rig.market.market.addWork(sketch);
    run(rig.market.store->loadMarket("new", ""));
    const auto urnWork = std::ranges::find(rig.market.store->works(), QStringLiteral("w-urn"), &CloudWork::id);
    ASSERT_NE(urnWork, rig.market.store->works().end());
    run(rig.market.store->install(*urnWork, false));
    ASSERT_EQ(rig.market.store->problem(), InstallFailure(InstallFailure::Kind::unsafe).message());

    WorkSeries pack;
    pack.id = "s-2";
    pack.name = "Drafts";
    pack.workIds = {"w-sketch", "tarvel/plant"};
    auto model = sheetModel<SeriesDetailModel>(rig);
    model->setSeries(pack);
    ASSERT_EQ(model->pieceCount(), 2);
    model->installPack();
    ASSERT_TRUE(waitFor([&] { return !model->downloadingAll(); }));
    EXPECT_EQ(model->packProblem(), "Sketch could not be added.");
    EXPECT_FALSE(model->downloadCompleted());
    EXPECT_EQ(rig.placed("tarvel/plant"), 1u);
}

// A pick of a market work asks the sheet to close first and then hands the work on, once; placing
// a starter of the pack does neither.
TEST(SheetActions, PicksCloseThenHandTheWorkOn)
{
    SheetRig rig;
    rig.market.market.addWork({.id = "w-vase", .name = "Vase", .versionId = "v1"});
    run(rig.market.store->loadMarket("new", ""));
    WorkSeries pack;
    pack.workIds = {"w-vase", "tarvel/plant"};
    auto series = sheetModel<SeriesDetailModel>(rig);
    series->setSeries(pack);
    const auto seriesLog = recordPicks(*series);
    series->togglePlacement("tarvel/plant");
    EXPECT_EQ(rig.placed("tarvel/plant"), 1u);
    EXPECT_TRUE(seriesLog->isEmpty());
    series->togglePlacement("tarvel/plant");
    EXPECT_EQ(rig.placed("tarvel/plant"), 0u);
    series->pick(std::get<CloudWork>(series->pieces().front()));
    EXPECT_EQ(*seriesLog, (QStringList{"close", "pick w-vase"}));

    auto creator = sheetModel<CreatorProfileModel>(rig);
    creator->setAuthorId(QString("user-author"));
    creator->setAuthorName("Bo");
    const auto creatorLog = recordPicks(*creator);
    ASSERT_EQ(creator->creatorWorks().size(), 1u);
    creator->pick(creator->creatorWorks().front());
    EXPECT_EQ(*creatorLog, (QStringList{"close", "pick w-vase"}));

    // The work sheet shows a picked work and closes its inner sheet.
    auto work = sheetModel<WorkDetailModel>(rig);
    work->openCreator();
    EXPECT_EQ(work->activeSheet(), "creator-profile");
    work->showWork(creator->creatorWorks().front());
    EXPECT_EQ(work->activeSheet(), "");
    EXPECT_EQ(work->work().id, "w-vase");
}

// "Create & Add" closes the form only when a pack came back; a refused one keeps the texts and
// shows the store's sentence. A tap on a pack sends the work's own id.
TEST(SheetActions, CreatingAPackKeepsTheFormUntilItExists)
{
    SheetRig rig;
    rig.market.signIn();
    const QString me = rig.market.account.userId();
    rig.market.market.addWork({.id = "w-vase", .name = "Vase", .authorId = me, .versionId = "v1"});
    rig.market.market.addSeries({.id = "s-mine", .name = "Mine", .authorId = me, .workIds = {"W_VASE"}});
    rig.market.market.addSeries({.id = "s-bo", .name = "Bo's"});
    run(rig.series->load(false));
    auto model = sheetModel<AddToSeriesModel>(rig);
    model->setWork(rig.market.listed("w-vase"));
    ASSERT_TRUE(model->canModify());
    ASSERT_EQ(model->mySeries().size(), 1u);

    model->setShowingCreate(true);
    model->setNewSeriesName("  Night pack ");
    model->setNewSeriesDescription(" calm ");
    rig.cloud().script("rest/v1/rpc/series_create",
                       {.status = 400, .body = R"({"code": "P0001", "message": "bad_name"})", .times = 1});
    model->createAndAdd();
    EXPECT_TRUE(model->creating());
    ASSERT_TRUE(waitFor([&] { return !model->creating(); }));
    EXPECT_TRUE(model->showingCreate());
    EXPECT_EQ(model->newSeriesName(), "  Night pack ");
    EXPECT_EQ(model->newSeriesDescription(), " calm ");
    EXPECT_EQ(model->createProblem(), "A pack needs a name of 60 characters or fewer.");

    model->createAndAdd();
    ASSERT_TRUE(waitFor([&] { return !model->creating(); }));
    EXPECT_FALSE(model->showingCreate());
    EXPECT_EQ(model->newSeriesName(), "");
    EXPECT_EQ(model->createProblem(), "");
    ASSERT_EQ(model->mySeries().size(), 2u);
    const WorkSeries& made = model->mySeries().front();
    EXPECT_EQ(made.name, "Night pack");
    EXPECT_EQ(made.description, " calm ");
    EXPECT_EQ(made.workIds, QStringList{"w-vase"});

    // "s-mine" holds the work as "W_VASE": the tap takes out "w-vase".
    model->toggle("s-mine");
    ASSERT_TRUE(waitFor([&] { return rig.cloud().count("rest/v1/rpc/series_remove_work") == 1; }));
    const FakeCloud::Request& sent = rig.cloud().requests().back();
    EXPECT_EQ(sent.json(), (QJsonObject{{"p_series", "s-mine"}, {"p_work", "w-vase"}}));
}
