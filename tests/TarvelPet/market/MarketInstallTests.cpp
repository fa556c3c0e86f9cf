// Installing market works from the fake backend into a world store in a temporary folder, the
// withdrawn-version sweep, and the seeded works of tarvel-fake-cloud.

#include "MarketRig.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudPet.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using Work = FakeMarketBackend::Work;
using K = InstallFailure::Kind;

namespace {

// Turns a failure kind into the text a user would read, by way of InstallFailure's own message().
// The tables can then name a kind and still compare whole sentences with what the store holds in
// problem().
QString sentence(K kind)
{
    return InstallFailure(kind).message();
}

// An archive over the limit fails with a PackageError, not with an InstallFailure kind, so its
// sentence has to come from describeFailure, which takes the error as an exception pointer.
QString tooLargeSentence()
{
    return describeFailure(std::make_exception_ptr(TarvelKit::PackageError::tooLarge()));
}

// A work of Bo's holding the package `id`.
CloudWork offerPackage(MarketRig& rig, const QString& workID, const QString& id, Work work = {},
                       const QStringList& tags = {}, bool ui = false)
{
    // The folder name joins the work and version ids, so two versions of one work do not overwrite
    // each other: "packages/w-vase-v1" for an empty version id, then "packages/w-vase-w-vase-v2"
    // for the second. The work id is also written as the package's name, which lets a test tell
    // later whose package was put in place.
    const QString folder = writeTestPackage(rig.home.file(QStringLiteral("packages/") + workID + u'-'
                                                          + (work.versionId.isEmpty() ? QStringLiteral("v1") : work.versionId)),
                                            id, workID, tags, ui);
    // The version id is read above before the work is moved away here. What is returned is the
    // work as the backend lists it, with its version and archive path filled in, not the sparse
    // one passed in.
    rig.offer(workID, folder, std::move(work));
    return rig.listed(workID);
}

// Counts the pieces on the ledge made from one package. The cast to int keeps comparisons with the
// tables' int columns free of mixed signs.
int instancesOf(const MarketRig& rig, const QString& id)
{
    return int(rig.shelf->instancesOf(ObjectID(id)).size());
}

} // namespace

// Every way an install ends, each row checking the sentence, the answer, the world store, the
// record, what the backend was told, the usage event and the temporary folder.
TEST(MarketInstall, EveryOutcomeOfAnInstall)
{
    // The defaults describe an install that fetches the archive and then leaves nothing behind: no
    // template, no instance, no record, nothing told to the backend and no event. A row states
    // only where it differs from that.
    struct Row {
        const char* name;
        // Prepares the backend (and the world) and gives the work to install.
        std::function<CloudWork(MarketRig&)> setup;
        bool place = true;
        // Passed on to the MarketRig constructor. One row sets it, to 64, so that the ordinary
        // test archive counts as too large.
        qint64 limit = 0;
        // Left empty, it demands that the store holds no problem at all, so a row that expects
        // success also fails on a stray sentence.
        std::optional<QString> problem;
        const char* id = "bo/vase";             // the package looked at afterwards
        bool installed = false;                 // the answer is `id`
        bool hasTemplate = false;
        int instances = 0;
        // Compared as an optional: an empty value means that the settings must hold no record for
        // `id`, not that the record goes unchecked.
        std::optional<InstalledWorks::Record> record;
        QStringList recorded;                   // versions "record_install" was told
        bool event = false;
        bool fetched = true;                    // the archive was asked for
        std::function<void(MarketRig&)> check;  // anything else
    };
    // Gives back a setup function instead of a work, because the rig it needs is only built later,
    // once for each row. The work is captured by value, since the argument is gone by the time the
    // setup runs.
    const auto vase = [](Work work = {}) {
        return [work](MarketRig& rig) { return offerPackage(rig, "w-vase", "bo/vase", work); };
    };
    // The version "w-vase-v1" is what a work offered without a version id ends up with. The last
    // field says whether the work is the user's own and stays unset for an ordinary download.
    const auto installedVase = InstalledWorks::Record{"w-vase", "w-vase-v1", std::nullopt};
    // Designated initialisers have to follow the order of the fields in Row, so `.id` stands
    // before `.installed`. The rows on ids belong together: "visitor/" and "local/" are refused
    // even to the official author, while "tarvel/" is refused to a creator and open to the
    // official author unless a starter already has that id.
    const Row rows[] = {
        {.name = "placed", .setup = vase(), .installed = true, .hasTemplate = true, .instances = 1,
         .record = installedVase, .recorded = {"w-vase-v1"}, .event = true},
        {.name = "not placed", .setup = vase(), .place = false, .installed = true, .hasTemplate = true,
         .instances = 0, .record = installedVase, .recorded = {"w-vase-v1"}, .event = true},
        {.name = "no version",
         .setup = [](MarketRig& rig) {
             // The work is published in full and only the copy handed to install loses its
             // version. The store then answers nothing and reports no problem. Without a version
             // there is no path to count, so the loop skips its check on fetches for this row.
             CloudWork work = offerPackage(rig, "w-vase", "bo/vase");
             work.version.reset();
             return work;
         },
         .fetched = false},
        {.name = "a tool while tools are closed", .setup = vase({.kind = "tool"}),
         .problem = sentence(K::notForThisMac), .fetched = false},
        {.name = "an object that holds a web face",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-vase", "bo/vase", {}, {}, true); },
         .problem = sentence(K::notForThisMac)},
        {.name = "an object tagged as a local tool",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-vase", "bo/vase", {}, {"local-tool"}); },
         .problem = sentence(K::notForThisMac)},
        {.name = "an official tool", .setup = vase({.kind = "tool", .official = true}), .installed = true,
         .hasTemplate = true, .instances = 1, .record = installedVase, .recorded = {"w-vase-v1"}, .event = true,
         .check = [](MarketRig& rig) {
             // The loop compares only the event's name, so what it carries is checked here: an
             // official tool must be reported as a tool and as official.
             EXPECT_EQ(rig.events.at(0).second,
                       (QVariantMap{{"kind", "tool"}, {"official", true}}));
         }},
        {.name = "the archive is missing",
         .setup = [](MarketRig& rig) {
             // Only the local copy of the work gets the wrong path, so the request does go out,
             // finds nothing there and ends in the offline sentence. That is why `fetched` keeps
             // its default of true.
             CloudWork work = offerPackage(rig, "w-vase", "bo/vase");
             work.version->package.path = QStringLiteral("w-vase/gone.tarvel");
             return work;
         },
         .problem = CloudError(CloudError::Kind::offline).message()},
        {.name = "no published digest", .setup = vase({.sha256 = QString()}), .problem = sentence(K::unsafe),
         .fetched = false},
        {.name = "a digest in upper case",
         .setup = [](MarketRig& rig) {
             // The digest has the right value in the wrong case, and the install still refuses it.
             // Unlike the row without a digest, which is turned away before any request, this one
             // is refused after the archive has been fetched.
             CloudWork work = offerPackage(rig, "w-vase", "bo/vase");
             work.version->package.sha256 = work.version->package.sha256->toUpper();
             return work;
         },
         .problem = sentence(K::unsafe)},
        {.name = "an archive past the limit", .setup = vase(), .limit = 64, .problem = tooLargeSentence()},
        {.name = "a path out of its folder",
         .setup = [](MarketRig& rig) {
             // With this prefix the path would climb from the "works" folder into its neighbour
             // "pet-vault". The install has to refuse it from the path alone, before a request is
             // made.
             CloudWork work = offerPackage(rig, "w-vase", "bo/vase");
             work.version->package.path = QStringLiteral("../pet-vault/") + work.version->package.path;
             return work;
         },
         .problem = sentence(K::unsafe), .fetched = false},
        {.name = "a visitor's id",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-vase", "visitor/vase", {.official = true}); },
         .problem = sentence(K::taken), .id = "visitor/vase"},
        {.name = "a tool lab's id",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-clock", "local/clock", {.official = true}); },
         .problem = sentence(K::taken), .id = "local/clock"},
        {.name = "the app's own id by a creator",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-lamp", "tarvel/lamp"); },
         .problem = sentence(K::taken), .id = "tarvel/lamp"},
        {.name = "the app's own id by the official author",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-lamp", "tarvel/lamp", {.official = true}); },
         .id = "tarvel/lamp", .installed = true, .hasTemplate = true, .instances = 1,
         .record = InstalledWorks::Record{"w-lamp", "w-lamp-v1", std::nullopt}, .recorded = {"w-lamp-v1"},
         .event = true},
        {.name = "a starter's id",
         .setup = [](MarketRig& rig) { return offerPackage(rig, "w-plant", "tarvel/plant", {.official = true}); },
         .problem = sentence(K::taken), .id = "tarvel/plant", .hasTemplate = true,
         .check = [](MarketRig& rig) {
             // A template for this id exists before and after the refused install, so its mere
             // presence proves nothing. Its root must still lie in the starter folder, which shows
             // that the download did not take its place.
             EXPECT_TRUE(rig.shelf->templateFor(ObjectID(QStringLiteral("tarvel/plant")))->root().startsWith(rig.starter));
         }},
        {.name = "a newer version of the installed work",
         .setup = [](MarketRig& rig) {
             const CloudWork first = offerPackage(rig, "w-vase", "bo/vase");
             // The first version goes in unplaced, so the one instance expected at the end can
             // only come from the second install. EXPECT is used because ASSERT returns without a
             // value, which does not compile in a function that returns a work.
             EXPECT_TRUE(run(rig.store->install(first, false)).value.value_or(std::nullopt));
             // Drops the event of the first install, leaving the second to account for the single
             // one expected. The backend's list of recorded installs is not cleared, hence both v1
             // and v2 in the row.
             rig.events.clear();
             // Same work id and same package id, with only the version changed. This is what
             // separates an update, which is let in, from the next row, where another work brings
             // the same package id and is refused.
             return offerPackage(rig, "w-vase", "bo/vase", {.versionId = "w-vase-v2", .versionNumber = 2});
         },
         .installed = true, .hasTemplate = true, .instances = 1,
         .record = InstalledWorks::Record{"w-vase", "w-vase-v2", std::nullopt}, .recorded = {"w-vase-v1", "w-vase-v2"},
         .event = true},
        {.name = "another work with the same id",
         .setup = [](MarketRig& rig) {
             // The first work is installed unplaced and must come through untouched: its template
             // and its record remain, no instance appears, and the backend has heard of
             // "w-vase-v1" alone.
             EXPECT_TRUE(run(rig.store->install(offerPackage(rig, "w-vase", "bo/vase"), false)).value.value_or(std::nullopt));
             rig.events.clear();
             return offerPackage(rig, "w-other", "bo/vase");
         },
         .problem = sentence(K::taken), .hasTemplate = true, .record = installedVase, .recorded = {"w-vase-v1"}},
        {.name = "the user's own published work",
         .setup = [](MarketRig& rig) {
             // The original, with its sources, as the user made and published it.
             const QString original = writeTestPackage(rig.data + "/Objects/bo__vase", "bo/vase", "My vase");
             // A file that exists only in the user's original. If the install put the downloaded
             // package in its place, this file would be gone, and the check below looks for it.
             writeTestFile(original + "/source/canvas.json", "{}");
             // The package was written straight to disk, so the shelf has to read its folders
             // again before it knows the template.
             rig.shelf->reloadTemplates();
             // The record is marked as the user's own, with an empty version. The install must
             // leave it exactly so: the row expects the same record afterwards, nothing told to
             // the backend and no usage event, though the piece is still placed.
             InstalledWorks::remember(rig.account.settings, ObjectID(QStringLiteral("bo/vase")), "w-vase", "", true);
             return offerPackage(rig, "w-vase", "bo/vase");
         },
         .installed = true, .hasTemplate = true, .instances = 1,
         .record = InstalledWorks::Record{"w-vase", "", true},
         .check = [](MarketRig& rig) {
             EXPECT_TRUE(QFileInfo::exists(rig.data + "/Objects/bo__vase/source/canvas.json"))
                 << "the original keeps its sources";
             // The offered package is named "w-vase" after its work and the original "My vase", so
             // the name shows which of the two the shelf holds.
             EXPECT_EQ(rig.shelf->templateFor(ObjectID(QStringLiteral("bo/vase")))->manifest.name.resolved({"en"}),
                       "My vase");
         }},
    };
    // Each row gets its own rig, so no settings, packages or requests carry over from one row to
    // the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarketRig rig(false, row.limit);
        rig.signIn();
        const CloudWork work = row.setup(rig);
        // Taken after the setup and before the install, because a setup may itself have installed
        // something and so fetched archives. Only the growth from here on counts.
        const int fetchesBefore = rig.account.rig.cloud.count("storage/v1/object/public/works/"
                                                              + (work.version ? work.version->package.path : QString()));

        const auto outcome = run(rig.store->install(work, row.place));
        // These two stop the row before `*outcome.value` is read below. A refused install is an
        // ordinary result with an empty answer and a sentence in problem(), not an exception.
        ASSERT_TRUE(outcome.finished);
        ASSERT_FALSE(outcome.error) << "install never throws";
        const QString id = QString::fromLatin1(row.id);
        EXPECT_EQ(rig.store->problem(), row.problem);
        // The value is an optional inside an optional: the outer one says that the task delivered
        // a result, the inner one is the answer, which is empty when nothing was installed.
        EXPECT_EQ(*outcome.value, row.installed ? std::optional<ObjectID>(ObjectID(id)) : std::nullopt);
        EXPECT_EQ(rig.shelf->templateFor(ObjectID(id)).has_value(), row.hasTemplate);
        EXPECT_EQ(instancesOf(rig, id), row.instances);
        EXPECT_EQ(InstalledWorks::record(rig.account.settings, ObjectID(id)), row.record);
        QStringList recorded;
        for (const QString& v : rig.market.recordedInstalls())
            recorded.append(v);
        EXPECT_EQ(recorded, row.recorded);
        EXPECT_EQ(rig.events.size(), row.event ? 1u : 0u);
        if (row.event && rig.events.size() == 1) {
            EXPECT_EQ(rig.events[0].first, "market_installed");
        }
        // Only a work with a version and a well-formed path gives an address to count requests
        // for; other rows pass over this check whatever their `fetched` says.
        if (work.version && CloudClient::isSafeObjectPath(work.version->package.path)) {
            // Asks whether the count grew and not by how much, so fetching an archive more than
            // once would not fail a row.
            const int fetches = rig.account.rig.cloud.count("storage/v1/object/public/works/" + work.version->package.path);
            EXPECT_EQ(fetches > fetchesBefore, row.fetched);
        }
        EXPECT_EQ(rig.leftInInstalls(), QStringList()) << "the temporary folder goes on every path";
        if (row.check)
            row.check(rig);
    }
}

// What "record_install" carries: the version, with the user's token while signed in and the
// project key alone while signed out; the usage event names the work's kind.
TEST(MarketInstall, TheBackendHearsOfTheInstallSignedAsTheUserIs)
{
    // Signed out comes first, and the install has to succeed there as well: an account is not
    // needed to install.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        MarketRig rig;
        if (signedIn)
            rig.signIn();
        const CloudWork work = offerPackage(rig, "w-vase", "bo/vase");
        // Cleared after the work is offered, so that the searches below see the requests of the
        // install and nothing from the preparation.
        rig.account.rig.cloud.clearLog();
        ASSERT_TRUE(run(rig.store->install(work, true)).value.value_or(std::nullopt));
        const auto it = std::find_if(rig.account.rig.cloud.requests().begin(), rig.account.rig.cloud.requests().end(),
                                     [](const FakeCloud::Request& r) { return r.path == "rest/v1/rpc/record_install"; });
        ASSERT_NE(it, rig.account.rig.cloud.requests().end());
        // Comparing the whole object also proves what is absent: the version is sent and nothing
        // about the user or the computer.
        EXPECT_EQ(it->json(), (QJsonObject{{"p_version", "w-vase-v1"}}));
        // One comparison covers both cases. Signed out, the bearer must be the project key; signed
        // in, it must be something else.
        EXPECT_EQ(it->header("authorization") == "Bearer " + rig.account.rig.cloud.apiKey().toUtf8(), !signedIn);
        ASSERT_EQ(rig.events.size(), 1u);
        EXPECT_EQ(rig.events[0].second, (QVariantMap{{"kind", "object"}, {"official", false}}));
        // The archive went without any of the backend's headers.
        const auto get = std::find_if(rig.account.rig.cloud.requests().begin(), rig.account.rig.cloud.requests().end(),
                                      [](const FakeCloud::Request& r) { return r.method == "GET"; });
        // The first GET after the clearing is taken to be the archive, so another GET sent before
        // it during an install would break this search.
        ASSERT_NE(get, rig.account.rig.cloud.requests().end());
        EXPECT_TRUE(get->header("authorization").isEmpty());
        EXPECT_TRUE(get->header("apikey").isEmpty());
    }
}

// The sweep of withdrawn versions: no request without records; the user's own works stay; another
// author's withdrawn work is uninstalled and forgotten, but only once it is gone: a world that
// cannot save keeps both, and the next sweep tries again. It is sent with the project key alone.
TEST(MarketInstall, TheWithdrawnSweepForgetsOnlyWhatIsGone)
{
    // `gone` and `forgotten` are separate columns because they concern two stores, the packages on
    // the shelf and the records in the settings. A record dropped while its package remained would
    // leave that package out of later sweeps.
    struct Row {
        const char* name;
        bool readOnly = false;
        bool mine = false;
        bool records = true;
        bool gone;          // the package left the world store
        bool forgotten;     // its record went
    };
    const Row rows[] = {
        {.name = "no records", .records = false, .gone = false, .forgotten = false},
        {.name = "the user's own work", .mine = true, .gone = false, .forgotten = false},
        {.name = "another author's work", .gone = true, .forgotten = true},
        {.name = "another author's work in a world that cannot save", .readOnly = true, .gone = false, .forgotten = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarketRig rig(row.readOnly);
        rig.signIn();
        const ObjectID vase(QStringLiteral("bo/vase"));
        const ObjectID lamp(QStringLiteral("bo/lamp"));
        // Two works are installed and only the vase is withdrawn. The lamp is the control: it is
        // part of the question sent to the backend and must survive the answer.
        if (row.records) {
            // These installs succeed in the read-only row too, so what fails there later is the
            // removal and not the preparation.
            ASSERT_TRUE(run(rig.store->install(offerPackage(rig, "w-vase", "bo/vase"), false)).value.value_or(std::nullopt));
            ASSERT_TRUE(run(rig.store->install(offerPackage(rig, "w-lamp", "bo/lamp"), false)).value.value_or(std::nullopt));
            // Marks the record after an ordinary install, so this row differs from the next one in
            // nothing but the mark.
            if (row.mine)
                InstalledWorks::markMine(rig.account.settings, {"w-vase"});
            rig.market.withdraw("w-vase-v1");
        }
        rig.account.rig.cloud.clearLog();

        run(rig.store->removeWithdrawn());
        // The sweep may return while the shelf is still uninstalling. The checks wait, for up to
        // 60000 ms, until that list is empty; reading the templates sooner could catch a removal
        // halfway.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shelf->uninstalling().empty(); }, 60000));
        // Both records go into one request. Without records there must be no request at all.
        EXPECT_EQ(rig.requestsTo("disabled_versions"), row.records ? 1 : 0);
        // With an empty log, first() below would have nothing to return, so the row ends here.
        if (!row.records)
            continue;
        const FakeCloud::Request& sent = rig.account.rig.cloud.requests().first();
        EXPECT_EQ(sent.header("authorization"), "Bearer " + rig.account.rig.cloud.apiKey().toUtf8());
        // The ids come in sorted order, the lamp first although the vase was installed first. The
        // user's own work is asked about as well, so it is spared when the answer is applied and
        // not by leaving it out of the question.
        EXPECT_EQ(sent.json(), (QJsonObject{{"p_ids", QJsonArray{"w-lamp-v1", "w-vase-v1"}}}));
        EXPECT_EQ(!rig.shelf->templateFor(vase).has_value(), row.gone);
        EXPECT_EQ(!InstalledWorks::record(rig.account.settings, vase).has_value(), row.forgotten);
        EXPECT_TRUE(rig.shelf->templateFor(lamp)) << "a version still listed stays";
        EXPECT_TRUE(InstalledWorks::record(rig.account.settings, lamp));
    }
}

// The road tarvel-fake-cloud offers: its seeded works are the starter art under another author's
// ids, and one installs onto the ledge as someone else's piece.
TEST(MarketInstall, ASeededWorkInstallsAsAnotherAuthorsPiece)
{
    MarketRig rig;
    const QStringList seeded = rig.market.seedFromStarters(QStringLiteral(TARVEL_STARTER_FOLDER), rig.home.path());
    // An empty list would make the comparison of sizes below pass with nothing listed, and front()
    // would then have no element.
    ASSERT_FALSE(seeded.isEmpty());
    rig.signIn();
    run(rig.store->loadMarket(QStringLiteral("new"), QString()));
    ASSERT_EQ(int(rig.store->works().size()), seeded.size());
    // A copy and not a reference, because the store's list changes when the install is counted, as
    // the end of this test checks.
    const CloudWork work = rig.store->works().front();
    EXPECT_EQ(work.author.name, "Bo");

    const auto installed = run(rig.store->install(work, true));
    ASSERT_TRUE(installed.value.value_or(std::nullopt));
    const ObjectID id = **installed.value;
    EXPECT_TRUE(id.rawValue.startsWith(QStringLiteral("bo/")));
    EXPECT_EQ(rig.store->problem(), std::nullopt);
    EXPECT_EQ(rig.shelf->instancesOf(id).size(), 1u);
    const auto record = InstalledWorks::record(rig.account.settings, id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->work, work.id);
    // The mark is optional, so this accepts both an unset value and false; EXPECT_FALSE on the
    // optional itself would reject a stored false.
    EXPECT_NE(record->mine, true) << "someone else's piece";
    // The backend counted it, and the listing shows the fresh count.
    EXPECT_EQ(rig.store->works().front().stats.installs, 1);
    EXPECT_TRUE(rig.store->works().front().mine.installed);

    // Its notices wait for the user: the Messages dot lights.
    run(rig.store->loadNotices());
    EXPECT_EQ(rig.store->unread(), 2);
}

// A work whose package carries the cloud record of another account's pet (as a copy of someone's
// pet put on the Market would) installs as this computer's piece: the record is not kept, and the
// person who downloaded it may remove it. Their own record would stay.
TEST(MarketInstall, ADownloadIsNeverAnotherAccountsPet)
{
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the downloader's own record" : "another account's record");
        MarketRig rig;
        // Set up before anything is installed, so that mayRemove and uninstall at the end are
        // answered with the account's rule in force.
        rig.account.account->ruleRemovals(*rig.shelf);
        rig.signIn();
        rig.account.refresh();
        const QString owner = rig.account.userId(own ? QStringLiteral("cat@example.com") : QStringLiteral("dog@example.com"));
        const QString folder = writeTestPackage(rig.home.file(QStringLiteral("packages/w-cat-v1")), QStringLiteral("bo/cat"),
                                                QStringLiteral("w-cat"), {QStringLiteral("pet"), QStringLiteral("cat")});
        // The record names its owner by user id. The two rounds differ only in this value, so any
        // difference in the outcome comes from whose pet the record describes.
        writeTestFile(folder + QStringLiteral("/source/cloud.json"),
                      QStringLiteral(R"({"id":"pet-b","code":"TP-B","owner":"%1"})").arg(owner).toUtf8());
        // Packed by hand with its "source" folder, as the Market's own packing would never do.
        Work work;
        work.id = work.name = QStringLiteral("w-cat");
        work.versionId = QStringLiteral("w-cat-v1");
        const QString archive = rig.home.file(QStringLiteral("archives/w-cat-v1.tarvel"));
        // The archive goes into a folder that nothing has made yet, so the folder is created
        // before packing.
        QDir().mkpath(QFileInfo(archive).absolutePath());
        TarvelKit::ObjectArchive::pack(TarvelKit::ObjectPackage::load(folder), archive, true);
        rig.market.addWork(work, TarvelKit::readFile(archive));
        const auto installed = run(rig.store->install(rig.listed(QStringLiteral("w-cat")), true));
        ASSERT_TRUE(installed.value.value_or(std::nullopt));
        const ObjectID id = **installed.value;
        const auto package = rig.shelf->templateFor(id);
        ASSERT_TRUE(package);
        // The record survives only when its owner is the person who downloads; another account's
        // is dropped during the install.
        EXPECT_EQ(CloudPet::hasRecordFile(*package), own);
        // Holds in both rounds: a foreign record must not lock the piece, and the downloader's own
        // does not either.
        EXPECT_TRUE(rig.shelf->mayRemove(id));
        EXPECT_TRUE(rig.shelf->uninstall(id));
    }
}

// Two works of different authors holding one package id, installed at the same time: whichever
// is put in place first stays; the other is refused once its copy is staged, and the record names
// the work whose package is there.
TEST(MarketInstall, OverlappingInstallsOfOneIdDoNotReplaceEachOther)
{
    MarketRig rig;
    rig.signIn();
    // Both packages have the id "bo/vase" but are named after their works, "w-vase" and
    // "w-other-vase". That name is how the test finds out whose files were kept.
    const CloudWork first = offerPackage(rig, QStringLiteral("w-vase"), QStringLiteral("bo/vase"));
    const CloudWork second = offerPackage(rig, QStringLiteral("w-other-vase"), QStringLiteral("bo/vase"));
    // start() sets an install going without waiting for it, where run() would finish the first
    // before the second began and so never let them overlap.
    const auto a = start(rig.store->install(first, true));
    const auto b = start(rig.store->install(second, true));
    ASSERT_TRUE(spinUntil([&] { return a->finished && b->finished; }));
    // Flattens the nested optional, so a missing result and a refusal both read as "not
    // installed".
    const std::optional<ObjectID> gotA = a->value.value_or(std::nullopt);
    const std::optional<ObjectID> gotB = b->value.value_or(std::nullopt);
    // As booleans the two must differ, which rules out both succeeding as well as both failing.
    // Which one wins is left open, and the checks below follow the winner.
    ASSERT_NE(bool(gotA), bool(gotB)) << "exactly one of the two is installed";
    const CloudWork& winner = gotA ? first : second;
    EXPECT_EQ(rig.store->problem(), sentence(K::taken));
    const std::optional<TarvelKit::ObjectPackage> package = rig.shelf->installed().package(ObjectID(QStringLiteral("bo/vase")));
    ASSERT_TRUE(package);
    // Package and record are checked against the same winner. If the loser had overwritten either
    // one, the name or the recorded work would be the other's.
    EXPECT_EQ(package->manifest.name.resolved({QStringLiteral("en")}), winner.id);
    const auto record = InstalledWorks::record(rig.account.settings, ObjectID(QStringLiteral("bo/vase")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->work, winner.id);
    // Both installs asked to be placed, so a second instance here would mean that the refused one
    // had still reached the ledge.
    EXPECT_EQ(instancesOf(rig, QStringLiteral("bo/vase")), 1);
}
