// The Market page model over the fake backend: its settings and their fallbacks, the listing's
// pause (one request with the last query, blanks sending no query word, re-keying on sort and
// sign-out, nothing while hidden), a linked work, the saved works, and the material notes.

#include "SheetRig.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "market/view/MarketPageModel.h"
#include "platform/Settings.h"
#include "social/CloudHall.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"
#include "world/World.h"

#include "platform/FakeSystemSource.h"
#include "world/SystemHooks.h"

#include <QBuffer>
#include <QJsonArray>
#include <QNetworkAccessManager>

namespace {

// Builds one page model over one fake backend. Members are destroyed in reverse order, so the
// model goes first, then the hall, and last `sheets`, which owns the client, account, shelf and
// notes the other two point into. A new member that points into another belongs below it.
struct PageModelRig {
    SheetRig sheets;
    std::unique_ptr<CloudHall> hall; // only when asked for
    std::unique_ptr<MarketPageModel> model;

    // `extra` is taken by value so that it can be completed here: a caller's `sheets` and
    // `languages` are overwritten, its other services are kept, and the hall is filled in only
    // with `withHall`. Without it `hall` stays null.
    explicit PageModelRig(MarketPageEnvironment extra = {}, bool withHall = false)
    {
        if (withHall) {
            CloudHall::Environment e;
            e.account = sheets.market.account.account.get();
            e.shelf = sheets.market.shelf.get();
            e.isPreview = [] { return false; };
            hall = std::make_unique<CloudHall>(*sheets.market.account.rig.client, std::move(e));
            // The environment gets a bare pointer, so the rig has to keep the hall alive for as
            // long as the model.
            extra.hall = hall.get();
        }
        extra.sheets = sheets.services();
        // One fixed language keeps the texts the tests compare, such as "The Tarvel is now Oak.",
        // independent of the machine's locale.
        extra.languages = [] { return QStringList{QStringLiteral("en")}; };
        model = std::make_unique<MarketPageModel>(extra);
        model->setNotes(&sheets.notes);
    }

    // The same store the model reads, so a test can put a raw value under the model's nose or
    // check what a setter wrote.
    Settings& settings() { return sheets.market.account.settings; }
    // A running total since the rig was built. The numbers given to flush() and listed() are
    // therefore totals too: the second listing of a test is 2, not 1.
    int listings() { return sheets.market.requestsTo(QStringLiteral("market_list")); }
    QJsonObject lastListing()
    {
        const QList<FakeCloud::Request>& log = sheets.cloud().requests();
        // Walks the log from its end, so the newest listing wins over earlier ones. With no
        // listing logged the result is an empty object, in which contains() is false for any key;
        // call it after flush() or listed() has confirmed that a request went out.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->path == QLatin1String("rest/v1/rpc/market_list"))
                return it->json();
        }
        return {};
    }
    // Sends the waiting request now and waits for its answer.
    bool flush(int expected)
    {
        // Failing here tells a change that queued no request from one whose request went wrong.
        // listed() leaves this check out on purpose.
        if (!model->listingPending())
            return false;
        model->runListingNow();
        // Both halves are needed: the count shows that the request reached the backend, and the
        // store stops loading only once it has dealt with the answer. As the count must match
        // exactly, a surplus request makes the wait fail as well.
        return waitFor([&] { return listings() == expected && !sheets.market.store->loading(); });
    }
    // A change that waits on the account (signing in or out spins the loop until it is done) may
    // outlast the pause on a busy machine, so the listing may already have gone: either way the
    // `expected`th listing goes out.
    bool listed(int expected)
    {
        if (model->listingPending())
            model->runListingNow();
        return waitFor([&] { return listings() == expected && !sheets.market.store->loading(); });
    }
};

} // namespace

// Reads stored words through the model's getters, then checks the opposite way, from the setters
// into the settings.
TEST(MarketPageModel, SettingsFallBackToTheirDefaults)
{
    struct Row {
        const char* scope;
        const char* source;
        const char* sort;
        const char* scopeRead;
        const char* sourceRead;
        const char* sortRead;
    };
    // Columns are the three stored words, then what the model reads. A word it doesn't know
    // becomes "overview", "all" or "featured", each setting on its own: the third row keeps its
    // scope and source though its sort is blank. Case counts, since "name" is known and "Name"
    // isn't. "popular" is a word of the listing request, not of the sort setting.
    const std::vector<Row> rows = {
        {"plant", "official", "name", "plant", "official", "name"},
        {"junk", "everyone", "popular", "overview", "all", "featured"},
        {"saved", "creators", "", "saved", "creators", "featured"},
        {"Materials", "ALL", "Name", "overview", "all", "featured"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scope);
        PageModelRig rig;
        // Written after the model was built, so the getters must go by what is stored now and not
        // by a copy made at construction.
        rig.settings().setValue(MarketPageModel::scopeKey, QString::fromLatin1(row.scope));
        rig.settings().setValue(MarketPageModel::sourceKey, QString::fromLatin1(row.source));
        rig.settings().setValue(MarketPageModel::sortKey, QString::fromLatin1(row.sort));
        EXPECT_EQ(rig.model->scopeRaw(), row.scopeRead);
        EXPECT_EQ(rig.model->sourceRaw(), row.sourceRead);
        EXPECT_EQ(rig.model->sortRaw(), row.sortRead);
    }
    PageModelRig rig;
    rig.model->setScopeRaw(QStringLiteral("widget"));
    EXPECT_EQ(rig.settings().string(MarketPageModel::scopeKey), QStringLiteral("widget"));
    // The argument is a position in the sort choices, and position 1 is "name". Reordering the
    // choices changes what this call stores.
    rig.model->chooseSort(1);
    EXPECT_EQ(rig.settings().string(MarketPageModel::sortKey), QStringLiteral("name"));
    // Each call flips the facet at that position. Choosing 1 and then 0 turns on "reacts" and then
    // "walks", yet the list reads walks, reacts; choosing 0 a second time takes "walks" out and
    // leaves "reacts".
    rig.model->chooseFacet(1);
    rig.model->chooseFacet(0);
    EXPECT_EQ(rig.model->facetList(), (QStringList{"walks", "reacts"})) << "facet order, not the order chosen";
    rig.model->chooseFacet(0);
    EXPECT_EQ(rig.model->facetList(), QStringList{"reacts"});
}

TEST(MarketPageModel, KeystrokesInsideThePauseSendOneRequestWithTheLastQuery)
{
    PageModelRig rig;
    rig.model->show();
    // The text grows to "cats" and shrinks back to "cat", so the query that counts is neither the
    // longest nor the first one typed, but the one standing when the pause ends.
    for (const char* typed : {"c", "ca", "cat", "cats", "cat"})
        rig.model->setSearch(QString::fromLatin1(typed));
    EXPECT_TRUE(rig.model->listingPending());
    EXPECT_EQ(rig.listings(), 0) << "nothing goes before the pause ends";
    ASSERT_TRUE(rig.flush(1));
    EXPECT_EQ(rig.lastListing().value("p_query").toString(), "cat");
    // The request has its own sort words: with no sort chosen the model reads "featured" and asks
    // for "popular".
    EXPECT_EQ(rig.lastListing().value("p_sort").toString(), "popular");

    // Spaces around the same word are the same key: nothing new is asked.
    rig.model->setSearch(QStringLiteral("  cat\t"));
    // The key is compared after trimming, so this change doesn't even start a pause. Were it to,
    // the totals expected by the flushes below would be off by one.
    EXPECT_FALSE(rig.model->listingPending());

    // A blank search sends no query word.
    rig.model->setSearch(QStringLiteral("   "));
    // Blank differs from "cat" once both are trimmed, so this does count as a change and a second
    // listing goes out.
    ASSERT_TRUE(rig.flush(2));
    // The word is left out altogether instead of being sent as an empty string. flush() has just
    // confirmed the request, so this can't pass merely because the log is empty.
    EXPECT_FALSE(rig.lastListing().contains("p_query"));

    // A new sort re-keys.
    rig.model->setSortRaw(QStringLiteral("name"));
    ASSERT_TRUE(rig.flush(3));
    // The setting "name" travels as "new", just as "featured" travelled as "popular".
    EXPECT_EQ(rig.lastListing().value("p_sort").toString(), "new");
}

TEST(MarketPageModel, SigningInAndOutReKeysTheListing)
{
    PageModelRig rig;
    rig.model->show();
    // The signed-out listing has to be finished first, so that the next one can be put down to
    // signing in.
    ASSERT_TRUE(rig.flush(1));
    rig.sheets.market.signIn();
    ASSERT_TRUE(rig.listed(2)) << "signed out → in";
    // Waited for before signing out, because the saved works belong to the account and could no
    // longer be asked for once it is gone.
    ASSERT_TRUE(waitFor([&] { return rig.sheets.market.requestsTo(QStringLiteral("my_reactions")) >= 1; }))
        << "the saved works load once the account is active";
    run(rig.sheets.market.account.account->signOut());
    ASSERT_TRUE(rig.listed(3)) << "in → out";
}

// Signing in while the page shows ends with the user's own packs marked as theirs (not with the
// packs loaded in the moment before the account turned active), and each showing asks again.
TEST(MarketPageModel, SigningInWhileShownLoadsTheUsersPacksAndEachShowingAsksAgain)
{
    PageModelRig rig;
    const QString cat = rig.sheets.market.account.userId();
    // The pack's author is the account's user id, known here before anyone signs in. Loaded while
    // signed out, the pack is in the list but isn't marked as the user's.
    rig.sheets.market.market.addSeries({.id = "s-cat", .name = "Cat's", .authorId = cat});
    const auto packs = [&] { return rig.sheets.market.requestsTo(QStringLiteral("series_list")); };
    // Looks for the pack and its mark together: the pack alone would also be found in a list
    // loaded before the account was active.
    const auto ownPack = [&] {
        const std::vector<WorkSeries>& list = rig.sheets.series->series();
        return std::any_of(list.begin(), list.end(), [](const WorkSeries& s) { return s.id == u"s-cat" && s.mine; });
    };
    rig.model->show();
    // Lets the signed-out load finish first, so that signing in has to replace a list that is
    // already there.
    ASSERT_TRUE(waitFor([&] { return rig.sheets.series->loaded(); }));
    rig.sheets.market.signIn();
    ASSERT_EQ(rig.sheets.market.account.account->state(), CloudAccount::State::active);
    EXPECT_TRUE(waitFor(ownPack)) << "the user's pack is theirs";

    rig.model->hide();
    // No load may still be running when the count is taken, or its request could be mistaken for
    // the one the next showing sends.
    ASSERT_TRUE(waitFor([&] { return rig.sheets.series->state() == SeriesStore::State::ready; }));
    const int before = packs();
    rig.model->show();
    EXPECT_TRUE(waitFor([&] { return packs() == before + 1; })) << "a showing asks for the packs again";
}

TEST(MarketPageModel, AHiddenPageSendsNothing)
{
    PageModelRig rig;
    // The page hasn't been shown yet, which counts as hidden: the search is taken in but starts no
    // pause.
    rig.model->setSearch(QStringLiteral("cat"));
    EXPECT_FALSE(rig.model->listingPending());
    rig.model->show();
    rig.model->setSearch(QStringLiteral("dog"));
    // Hiding has to drop the request that "dog" left waiting, not just hold back later ones.
    rig.model->hide();
    EXPECT_FALSE(rig.model->listingPending());
    rig.model->setSortRaw(QStringLiteral("name"));
    EXPECT_FALSE(rig.model->listingPending());
    // Goes round the pause and asks for the listing directly, with search and sort both changed
    // since the start. A hidden page has to refuse here as well.
    rig.model->runListingNow();
    EXPECT_EQ(rig.listings(), 0);
}

TEST(MarketPageModel, ALinkedUnknownWorkOpensNoSheet)
{
    PageModelRig rig;
    rig.sheets.offerPackage(QStringLiteral("w-vase"), QStringLiteral("sample/vase"), QStringLiteral("Vase"));
    QStringList sheets;
    // Notes the sheet's id at each change, so a sheet that opened briefly and closed again would
    // show up as extra entries.
    QObject::connect(rig.model.get(), &MarketPageModel::sheetChanged, [&] { sheets.push_back(rig.model->sheetID()); });
    rig.model->show();
    rig.sheets.market.store->setLinked(QStringLiteral("no-such-work"));
    EXPECT_FALSE(rig.sheets.market.store->linked()) << "the link is taken at once";
    // Set straight after the unknown id, without waiting for that lookup, so the second link must
    // not be lost to the first.
    rig.sheets.market.store->setLinked(QStringLiteral("w-vase"));
    ASSERT_TRUE(waitFor([&] { return rig.model->sheetID() == QLatin1String("work-w-vase"); }));
    // Both lookups have to reach the backend before the list of sheets is judged; otherwise the
    // unknown work might simply not have been asked for yet.
    ASSERT_TRUE(waitFor([&] { return rig.sheets.market.requestsTo(QStringLiteral("market_work")) == 2; }));
    // The whole history is compared: one entry, the vase, with nothing before it for the unknown
    // id. A work's sheet id is "work-" followed by the work's id.
    EXPECT_EQ(sheets, QStringList{"work-w-vase"});
    EXPECT_FALSE(rig.sheets.market.store->linked());
    rig.model->closeSheet();
    EXPECT_TRUE(rig.model->sheetID().isEmpty());
}

TEST(MarketPageModel, SavedWorksAndPillsFollowTheAccount)
{
    PageModelRig rig;
    // Asks the model afresh at each call, so the checks before and after signing in don't share
    // one reading.
    const auto pillScopes = [&] {
        QStringList out;
        for (const QVariant& pill : rig.model->pills())
            out.push_back(pill.toMap().value("scope").toString());
        return out;
    };
    // Signed out, there is no account whose saved works could be listed, so the pill is absent and
    // not merely empty.
    EXPECT_FALSE(pillScopes().contains("saved"));
    rig.sheets.market.signIn();
    EXPECT_TRUE(pillScopes().contains("saved"));
    EXPECT_EQ(pillScopes().first(), "overview");
    // The starter plant of the rig gives the plants pill its count.
    for (const QVariant& pill : rig.model->pills()) {
        const QVariantMap map = pill.toMap();
        if (map.value("scope") == "plant") {
            EXPECT_EQ(map.value("count").toInt(), 1);
        }
        if (map.value("scope") == "animal") {
            // The pill stays in the row without a number: -1 stands for "show no count", so a 0
            // never reaches the page.
            EXPECT_EQ(map.value("count").toInt(), -1) << "no count below 1";
        }
    }
}

TEST(MarketPageModel, TheHallPillCountsTheListingsAndTheAccountsAdoptables)
{
    struct Row {
        const char* name;
        bool signedIn; // signed in, the account's two adoptables loaded
        int listings;
        int count; // -1: no count on the pill
    };
    // The pill shows the sum of both sources: 3 listings and 2 adoptables give 5, either source
    // alone gives its own number, and a sum of 0 turns into -1.
    const Row rows[] = {
        {"nothing in the hall", false, 0, -1},
        {"listings alone", false, 3, 3},
        {"adoptables alone", true, 0, 2},
        {"both", true, 3, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageModelRig rig({}, true);
        const auto hallCount = [&] {
            for (const QVariant& pill : rig.model->pills())
                if (pill.toMap().value("scope") == "adoption")
                    return pill.toMap().value("count").toInt();
            // Differs from -1 on purpose: -1 is a hall pill without a count, -2 means that there
            // is no hall pill at all.
            return -2;
        };
        // Read once before the stores change: the pill follows them, not its first reading.
        EXPECT_EQ(hallCount(), -1);
        if (row.signedIn) {
            rig.sheets.market.signIn();
            CloudAccount& account = *rig.sheets.market.account.account;
            startDetached(account.loadAdoptables());
            // The load runs detached, so its two adoptables have to arrive before the pill is
            // read.
            ASSERT_TRUE(waitFor([&] { return account.adoptables().size() == 2; }));
        }
        // Default-built listings will do, because the pill depends on how many there are and not
        // on what they hold.
        rig.hall->loadFixtures(std::vector<CloudPetListing>(std::size_t(row.listings)));
        EXPECT_EQ(hallCount(), row.count);
    }
}

TEST(MarketPageModel, TheAdoptionBannerAsksTheHallUntilItHasLoaded)
{
    PageModelRig rig({}, true);
    FakeCloud& cloud = rig.sheets.cloud();
    // The usual answer is an empty list that anyone may ask for, as nobody signs in here. A hall
    // that loads no listings must still end up as loaded.
    cloud.addRPC(QStringLiteral("pet_listings"),
                 [](const FakeCloud::Request&, const FakeCloud::Caller&) { return FakeCloud::Reply::json(QJsonArray()); },
                 FakeCloud::Access::anyone);
    const QString path = QStringLiteral("rest/v1/rpc/pet_listings");
    // The first answer fails, and is held back until the test lets it go.
    FakeCloud::Script failing;
    failing.status = 500;
    failing.hold = true;
    // The script covers one request; the one after it gets the empty list registered above.
    failing.times = 1;
    cloud.script(path, failing);

    rig.model->bannerShown();
    rig.model->bannerShown(); // shown again while the first request runs: no second one
    ASSERT_TRUE(waitFor([&] { return cloud.count(path) == 1; }));
    // Gives a second request, had one been sent, the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud.count(path), 1);
    cloud.releaseHeld();
    // The hall has not loaded: the next showing asks again, and that answer loads it.
    ASSERT_TRUE(waitFor([&] {
        // Asked again at each turn of the wait, because the hall can only start anew once the
        // failed answer has reached it. Turns that come too early, or while the second request
        // runs, add nothing, which is what keeps the count at 2.
        rig.model->bannerShown();
        return cloud.count(path) == 2;
    }));
    ASSERT_TRUE(waitFor([&] { return rig.hall->loaded(); }));
    rig.model->bannerShown();
    QCoreApplication::processEvents();
    EXPECT_EQ(cloud.count(path), 2) << "a loaded hall is not asked again";
}

namespace {

// A world, a material library in a temporary folder with one material, and the texture store
// whose downloads come from the fake cloud's public bucket "tex".
struct PageMaterialRig {
    // Brings a page model of its own, built without materials, online store or world. The tests
    // use the `model` declared below, which has them; both report to the same notes.
    PageModelRig page;
    FakeSystemSource source;
    // Refers to `source` above and to the account rig's clock, so both have to be declared before
    // it, and the world after it.
    SystemHooks hooks{source, page.sheets.market.account.rig.clock};
    ::World world{page.settings(), hooks, [](const QString&) { return LedgeMaterial::glass(); }};
    TempFolder folder;
    std::unique_ptr<MaterialLibrary> library;
    QNetworkAccessManager network;
    std::unique_ptr<OnlineMaterials> online;
    // Last, so it is destroyed before the library, online store and world it points to. It is also
    // a pointer so that a test can end the page early with reset().
    std::unique_ptr<MarketPageModel> model;

    PageMaterialRig()
    {
        library = std::make_unique<MaterialLibrary>(folder.file("materials"), QString(), page.settings());
        MaterialMeta meta;
        meta.id = QStringLiteral("oak");
        meta.name = {{QStringLiteral("en"), QStringLiteral("Oak")}};
        meta.section = QStringLiteral("wood");
        meta.tint = {1, 1, 1};
        meta.average = {0.5, 0.4, 0.3};
        library->add(meta.id, jpeg(), meta);
        online = std::make_unique<OnlineMaterials>(network, OnlineMaterials::Hosts{}, folder.file("online.json"), *library);
        // Public, so a download works without signing in; the notes test installs textures while
        // signed out.
        page.sheets.cloud().addBucket(QStringLiteral("tex"), true);
        // The one texture the bucket holds. The library gets "oak" directly, without any download.
        page.sheets.cloud().putObject(QStringLiteral("tex"), QStringLiteral("slate.jpg"), jpeg());
        MarketPageEnvironment services;
        services.sheets = page.sheets.services();
        services.materials = library.get();
        services.online = online.get();
        services.world = &world;
        services.languages = [] { return QStringList{QStringLiteral("en")}; };
        model = std::make_unique<MarketPageModel>(services);
        model->setNotes(&page.sheets.notes);
    }

    static QByteArray jpeg()
    {
        // A real, if plain, picture encoded in memory, since what is installed has to be readable
        // as a photo. The format has no alpha channel, which JPEG couldn't store.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(90, 90, 100));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // QImage needs a device that is open for writing; the encoded data lands in `bytes`.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }

    OnlineMaterial texture(const QString& asset, const QString& name, const QString& file)
    {
        QUrl download = page.sheets.cloud().baseURL();
        // No slash is put between the two parts, so the base address's path must end in one. For
        // "slate.jpg" the result ends in storage/v1/object/public/tex/slate.jpg, the path whose
        // requests the gate test counts.
        download.setPath(download.path() + QStringLiteral("storage/v1/object/public/tex/") + file);
        return OnlineMaterial{asset, name, QStringLiteral("rock"), {}, download, {}};
    }

    QStringList said() const
    {
        QStringList out;
        for (const Note& note : page.sheets.said)
            out.push_back(note.text + (note.isProblem ? QStringLiteral(" (problem)") : QString()));
        return out;
    }
};

} // namespace

TEST(MarketPageModel, MaterialNotes)
{
    PageMaterialRig rig;
    rig.model->applyMaterial(QStringLiteral("oak"));
    // The ledge has changed by the time the call returns; only the note has to be waited for.
    EXPECT_EQ(rig.world.material().id, "oak");
    ASSERT_TRUE(waitFor([&] { return !rig.page.sheets.said.empty(); }));
    EXPECT_EQ(rig.said(), QStringList{"The Tarvel is now Oak."});

    // A download whose id the store refuses, reported as a problem with the texture's name.
    rig.page.sheets.said.clear();
    // The notes are emptied before each step, so the wait below ends on this step's note and the
    // comparison sees no older one. A problem reads as the texture's name, a colon and the reason.
    rig.model->installOnline(rig.texture(QStringLiteral("Bad Id!"), QStringLiteral("Odd Rock"), QStringLiteral("x.jpg")));
    ASSERT_TRUE(waitFor([&] { return !rig.page.sheets.said.empty(); }));
    EXPECT_EQ(rig.said(), QStringList{"Odd Rock: That download had no photo in it. (problem)"});
    EXPECT_EQ(rig.world.material().id, "oak") << "the ledge stays as it was";

    // A download that arrives after its page has gone still says so, and is put on the ledge.
    rig.page.sheets.said.clear();
    rig.model->installOnline(rig.texture(QStringLiteral("ph_slate"), QStringLiteral("Slate"), QStringLiteral("slate.jpg")));
    // The page goes while the download is still on its way. Finishing the install must therefore
    // rely on the library, online store, world and notes, which the rig keeps, and on nothing the
    // model owned.
    rig.model.reset();
    ASSERT_TRUE(waitFor([&] { return !rig.page.sheets.said.empty(); }));
    EXPECT_EQ(rig.said(), QStringList{"Added Slate"});
    // The catalogue's id is not the library's: "ph_slate" is kept as "polyhaven.slate".
    EXPECT_EQ(rig.world.material().id, "polyhaven.slate");
    EXPECT_TRUE(rig.library->contains(QStringLiteral("polyhaven.slate")));
}

// A texture's picture is fetched only from an https address; the card of any other carries none.
TEST(MarketPageModel, OnlineThumbnailsOnlyOverHttps)
{
    PageMaterialRig rig;
    // Each pair is the address given and the one the card carries. The first two differ in the
    // scheme alone, so the host can't be what decides.
    const std::pair<const char*, const char*> cases[] = {
        {"https://cdn.polyhaven.com/slate.png", "https://cdn.polyhaven.com/slate.png"},
        {"http://cdn.polyhaven.com/slate.png", ""},
        {"file:///etc/passwd", ""},
        {"data:image/png;base64,AAAA", ""},
        {"ftp://cdn.polyhaven.com/slate.png", ""},
    };
    for (const auto& [given, carried] : cases) {
        SCOPED_TRACE(given);
        OnlineMaterial texture = rig.texture(QStringLiteral("ph_slate"), QStringLiteral("Slate"), QStringLiteral("slate.jpg"));
        texture.thumbnail = QUrl(QString::fromLatin1(given));
        const QVariantMap card = rig.model->materialCard(MarketLists::MaterialEntry(texture));
        // An empty address equals a missing one here, as an absent entry reads as an empty QUrl.
        // The check holds whether the card leaves the entry out or blank.
        EXPECT_EQ(card.value(QStringLiteral("thumbnail")).toUrl(), QUrl(QString::fromLatin1(carried)));
        // Losing the picture must not cost the card its name.
        EXPECT_EQ(card.value(QStringLiteral("name")).toString(), QStringLiteral("Slate"));
    }
}

TEST(MarketPageModel, ASignedOutDownloadWaitsForTheGate)
{
    PageMaterialRig rig;
    // choose() is the way through the sign-in gate, unlike installOnline(), which the notes test
    // calls to start a download directly.
    rig.model->choose(rig.texture(QStringLiteral("ph_slate"), QStringLiteral("Slate"), QStringLiteral("slate.jpg")));
    ASSERT_TRUE(rig.page.sheets.gate->prompt());
    EXPECT_EQ(rig.page.sheets.gate->prompt()->title, "Sign in to unlock materials");
    EXPECT_EQ(rig.page.sheets.gate->prompt()->badge.value_or(QString()), "Materials");
    // Checked at both ends: the online store has nothing under way, and below, the fake cloud has
    // seen no request for the picture.
    EXPECT_TRUE(rig.online->installing().isEmpty()) << "nothing is downloaded before signing in";
    EXPECT_EQ(rig.page.sheets.cloud().count(QStringLiteral("storage/v1/object/public/tex/slate.jpg")), 0);
}

namespace {

// The ids of the cards of one kind, as the page reads them.
QStringList pageModelKindCards(const MarketPageModel& model, const QString& kind)
{
    QStringList out;
    // Each section is a map with its kind and its cards. An absent section and one without cards
    // both give an empty list, so the isEmpty() checks accept either.
    for (const QVariant& section : model.kinds()) {
        if (section.toMap().value(QStringLiteral("kind")).toString() != kind)
            continue;
        for (const QVariant& card : section.toMap().value(QStringLiteral("cards")).toList())
            out.push_back(card.toMap().value(QStringLiteral("id")).toString());
    }
    return out;
}

} // namespace

// The lists are kept between changes, yet whoever reads them on hearing a change (as QML does,
// before any other receiver) reads them new, whichever change it was.
TEST(MarketPageModel, ListsReadOnAChangeAreNew)
{
    struct Row {
        const char* name;
        // The signal on which the new lists must already be readable. It is stored as a member
        // pointer, so one loop can connect to a different signal for each row.
        void (MarketPageModel::*signal)();
        std::function<void(PageModelRig&)> change;
        // Must be false before the change and true both while the signal is heard and afterwards.
        std::function<bool(const MarketPageModel&)> seen;
    };
    // Gives the card with this id from whichever section holds it, or an empty map when none does.
    const auto plantCard = [](const MarketPageModel& model, const QString& id) {
        for (const QVariant& section : model.kinds())
            for (const QVariant& card : section.toMap().value(QStringLiteral("cards")).toList())
                if (card.toMap().value(QStringLiteral("id")) == id)
                    return card.toMap();
        return QVariantMap();
    };
    const std::vector<Row> rows = {
        {"a work listed", &MarketPageModel::listsChanged,
         [](PageModelRig& r) {
             // Put straight into the store, without a request. The card's id is "work." followed
             // by the work's id, hence "work.w-new" in the check.
             CloudWork work;
             work.id = QStringLiteral("w-new");
             work.name = QStringLiteral("New Cat");
             work.category = QStringLiteral("animal");
             r.sheets.market.store->loadFixtures({work}, {}, {});
         },
         [](const MarketPageModel& m) { return pageModelKindCards(m, "animal") == QStringList{"work.w-new"}; }},
        {"a search", &MarketPageModel::searchChanged, [](PageModelRig& r) { r.model->setSearch(QStringLiteral("zzz")); },
         [](const MarketPageModel& m) { return pageModelKindCards(m, "plant").isEmpty(); }},
        {"a facet", &MarketPageModel::facetsChanged,
         [](PageModelRig& r) { r.model->toggleFacet(QStringLiteral("walks")); },
         [](const MarketPageModel& m) { return pageModelKindCards(m, "plant").isEmpty() && m.materialCards().isEmpty(); }},
        {"a source", &MarketPageModel::sourceChanged,
         [](PageModelRig& r) { r.model->setSourceRaw(QStringLiteral("creators")); },
         [](const MarketPageModel& m) { return pageModelKindCards(m, "plant").isEmpty(); }},
        {"a scope", &MarketPageModel::scopeChanged, [](PageModelRig& r) { r.model->setScopeRaw(QStringLiteral("plant")); },
         [](const MarketPageModel& m) {
             // The pills stay the same in number and order here; what has to be new is which one
             // is marked as selected.
             for (const QVariant& pill : m.pills())
                 if (pill.toMap().value(QStringLiteral("scope")) == QLatin1String("plant"))
                     return pill.toMap().value(QStringLiteral("selected")).toBool();
             return false;
         }},
        {"the plant put on the ledge", &MarketPageModel::listsChanged,
         [](PageModelRig& r) { r.sheets.market.shelf->place(TarvelKit::ObjectID(QStringLiteral("tarvel/plant"))); },
         [plantCard](const MarketPageModel& m) {
             // A starter's card id is "starter." followed by the object's id. The card is there
             // before and after, and only its state changes.
             return plantCard(m, QStringLiteral("starter.tarvel/plant")).value(QStringLiteral("cardState")).toInt()
                    == int(MarketLists::CardState::added);
         }},
        {"signing in", &MarketPageModel::accountChanged, [](PageModelRig& r) { r.sheets.market.signIn(); },
         [](const MarketPageModel& m) {
             for (const QVariant& pill : m.pills())
                 if (pill.toMap().value(QStringLiteral("scope")) == QLatin1String("saved"))
                     return true;
             return false;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageModelRig rig;
        // Read everything once, so that every list is kept.
        EXPECT_FALSE(pageModelKindCards(*rig.model, "plant").isEmpty());
        // Without this a row could pass on a list that looked right from the start.
        EXPECT_FALSE(row.seen(*rig.model)) << "before the change";
        // The results are dropped on purpose: the calls are there to make the model keep these
        // lists, so that a stale one could be noticed later.
        rig.model->pills();
        rig.model->materialCards();
        int heard = 0;
        bool seenNew = false;
        QObject::connect(rig.model.get(), row.signal, rig.model.get(), [&] {
            ++heard;
            // One signal may come several times for a single change, as the account's may during
            // signing in. It is enough that the new list was readable at one of them, so the flag
            // stays set once it is true.
            seenNew = seenNew || row.seen(*rig.model);
        });
        row.change(rig);
        // At least once and not exactly once, since the number of signals for a change isn't fixed
        // here.
        EXPECT_GE(heard, 1);
        EXPECT_TRUE(seenNew) << "read on the change";
        // Reads once more after the change is over, in case a later step brought an old list back.
        EXPECT_TRUE(row.seen(*rig.model)) << "read afterwards";
    }
}
