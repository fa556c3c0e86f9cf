// Preview mode's invented data, assigned to real stores of a private data folder over a backend
// client that points at a fake backend on 127.0.0.1: one table of runs (the account states, the
// routes, the demo pet present or not), each in its own folder with a fixed clock. Across every
// run the fake backend receives no request, also when the stores are asked to refresh.
#include "../cloud/CloudTestSupport.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "cloud/CloudAccount.h"
#include "backup/CloudBackup.h"
#include "market/CloudMarket.h"
#include "market/ShareToMarket.h"
#include "platform/Settings.h"
#include "services/view/OnboardingModel.h"
#include "base/Preview.h"
#include "shell/PreviewFixtures.h"
#include "social/CloudHall.h"
#include "social/CloudSocial.h"
#include "world/Shelf.h"

#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>

using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace {

// A package with a still picture and the given tags, saved under `parent`.
ObjectPackage previewPackage(const QString& parent, const QString& id, const QString& name, std::vector<QString> tags)
{
    // The folder name comes from the id, so several packages can stand side by side under one
    // parent, as the starters do.
    const ObjectID objectId(id);
    const QString root = parent + u'/' + objectId.folderName();
    QImage still(32, 32, QImage::Format_ARGB32);
    still.fill(QColor(90, 120, 200));
    // QImage::save does not create missing folders, and its result is not looked at here, so the
    // look folder has to exist before the picture is written.
    QDir().mkpath(root + QStringLiteral("/look"));
    still.save(root + QStringLiteral("/look/still.png"));
    ObjectManifest manifest(objectId, TarvelKit::LocalizedText{{QStringLiteral("en"), name}}, TarvelKit::Look());
    // The path is relative to the package root and must name the file written above. If one
    // changes, change the other.
    manifest.look.still = QStringLiteral("look/still.png");
    manifest.tags = std::move(tags);
    ObjectPackage package(root, manifest);
    package.save();
    return package;
}

// This one id ties three places together: the package the rig offers as the demo pet, the shelf
// lookup after the fixtures are applied, and the expected Studio route.
const QString previewDemoId = QStringLiteral("me/demo-cat");

// The stores of one run, over their own folder, settings, clock and fake backend.
struct PreviewRig {
    // Member order matters. The data path and settings are built from this folder, so it comes
    // first. Members are destroyed in reverse, so the stores go before the client, the client
    // before the config, and the folder last of all.
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    // The expected dates below are worked out from this moment, so changing it means changing
    // them: 1 March 09:30:15 UTC plus 30 days is 31 March 09:30:15 UTC.
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15), Qt::UTC)};
    FakeCloud cloud;
    TestConfig values;
    std::unique_ptr<CloudConfig> config;
    FakeKeychain keychain;
    // The client and the stores are pointers because they can only be built in the constructor
    // body, once the fake backend listens and the starters are written. Each is handed earlier
    // ones, the hall for instance the account, the backup and the shelf, so the order there must
    // hold.
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudMarket> market;
    std::unique_ptr<CloudSocial> social;
    std::unique_ptr<CloudBackup> backup;
    std::unique_ptr<CloudHall> hall;

    // These record what the fixtures pass to the callbacks in targets(). The vectors keep every
    // call, so a second, unwanted one shows in their size.
    std::vector<ShareRequest> shares;
    std::vector<StudioRoute> routes;
    // Empty until the callback runs, which tells "never given litters" from "given an empty list".
    std::optional<std::pair<std::vector<CloudLitter>, CloudLitterRules>> litters;
    // Set by the test after the rig is built. While it is unset, the demoPet callback answers that
    // there is no demo pet.
    std::optional<QString> demoFolder;

    PreviewRig()
    {
        // An ASSERT macro returns from its function and cannot be used in a constructor, so this
        // is an EXPECT: a failure is recorded and construction goes on.
        EXPECT_TRUE(cloud.listen());
        values.info.cloudURL = cloud.baseURL().toString();
        values.info.cloudKey = cloud.apiKey();
        // The config is made only after the address and key are in the values, so the client
        // points at the fake backend from the start.
        config = std::make_unique<CloudConfig>(values.make());
        client = std::make_unique<CloudClient>(*config, clock, keychain, nullptr);

        // Starter pieces in name order: the first is not a pet, the next two are.
        const QString starters = folder.file(QStringLiteral("starters"));
        // The tags decide the share row. Aster is not a pet and has to be passed over, and Bun and
        // Cleo both carry "pet", so the expected answer, tarvel/bun, proves that the first match
        // is taken and not simply the first piece or the last match.
        previewPackage(starters, QStringLiteral("tarvel/aster"), QStringLiteral("Aster"), {QStringLiteral("plant")});
        previewPackage(starters, QStringLiteral("tarvel/bun"), QStringLiteral("Bun"), {QStringLiteral("pets"), QStringLiteral("pet")});
        previewPackage(starters, QStringLiteral("tarvel/cleo"), QStringLiteral("Cleo"), {QStringLiteral("pet")});
        // The starters are on disk before the shelf is given their folder, so it finds them
        // whenever it reads it.
        shelf = std::make_unique<Shelf>(data, starters, clock, settings);

        CloudAccount::Environment accountEnvironment;
        // A fixed answer keeps the runs independent of the computer they run on.
        accountEnvironment.deviceIdentifier = [] { return std::optional<QString>(QStringLiteral("device-1")); };
        account = std::make_unique<CloudAccount>(*client, settings, clock, std::move(accountEnvironment));
        CloudMarket::Environment marketEnvironment;
        marketEnvironment.languageTag = [] { return QStringLiteral("en"); };
        marketEnvironment.temporaryFolder = folder.file(QStringLiteral("tmp"));
        market = std::make_unique<CloudMarket>(*client, account.get(), settings, *shelf, std::move(marketEnvironment));
        CloudSocial::Environment socialEnvironment;
        socialEnvironment.shelf = shelf.get();
        socialEnvironment.settings = &settings;
        socialEnvironment.clock = &clock;
        socialEnvironment.languageTag = [] { return QStringLiteral("en"); };
        socialEnvironment.statusWord = [](const QUuid&) { return std::optional<QString>(); };
        socialEnvironment.temporaryFolder = folder.file(QStringLiteral("tmp"));
        social = std::make_unique<CloudSocial>(*client, account.get(), std::move(socialEnvironment));
        CloudBackup::Environment backupEnvironment;
        backupEnvironment.temporaryFolder = folder.file(QStringLiteral("tmp"));
        backup = std::make_unique<CloudBackup>(*client, *account, *shelf, settings, std::move(backupEnvironment));
        CloudHall::Environment hallEnvironment;
        hallEnvironment.account = account.get();
        hallEnvironment.backup = backup.get();
        hallEnvironment.shelf = shelf.get();
        hallEnvironment.cancelWork = [](const ObjectID&) {};
        hallEnvironment.capture = [](const QString&, const QVariantMap&) {};
        hall = std::make_unique<CloudHall>(*client, std::move(hallEnvironment));
    }

    // The result holds plain pointers into the rig and callbacks that capture it, so it must not
    // outlive the rig.
    PreviewTargets targets()
    {
        PreviewTargets t;
        t.account = account.get();
        t.market = market.get();
        t.social = social.get();
        t.hall = hall.get();
        // A further call replaces the earlier value, so the test sees the last litters and rules
        // given.
        t.litters = [this](std::vector<CloudLitter> l, CloudLitterRules r) { litters.emplace(std::move(l), std::move(r)); };
        t.shelf = shelf.get();
        t.share = [this](ShareRequest request) { shares.push_back(std::move(request)); };
        t.routeStudio = [this](StudioRoute route) { routes.push_back(route); };
        // The folder is read when the callback runs, not when targets() does. The return type is
        // written out because the two returns have different types.
        t.demoPet = [this]() -> std::optional<ObjectPackage> {
            if (!demoFolder)
                return std::nullopt;
            return ObjectPackage::load(*demoFolder);
        };
        t.backup = backup.get();
        return t;
    }

    // Whether the onboarding overlay would show now for a user who has not done the tour.
    bool onboardingShows()
    {
        // A new model is made for each call, over the run's own settings. The test asks while the
        // row's two environment variables are still set, so the answer belongs to that row.
        OnboardingEnvironment environment;
        environment.settings = &settings;
        environment.isTrusted = [] { return true; };
        environment.pollWithTimer = false;
        OnboardingModel model(environment);
        return model.showing();
    }
};

// Keeps the order of the works, so comparing the result with a list checks the order as well as
// the ids.
QStringList previewIds(const std::vector<CloudWork>& works)
{
    QStringList ids;
    for (const CloudWork& work : works)
        ids.append(work.id);
    return ids;
}

} // namespace

// Each row sets the two variables, builds a fresh rig, applies the fixtures, asks the stores to
// refresh and only then compares. Checking after the refresh is what shows that the fixtures
// survive it. Nothing carries over from one row to the next.
TEST(PreviewFixtures, EachRunFillsTheStoresForItsStateAndRoute)
{
    using State = CloudAccount::State;
    struct Case {
        const char* name;
        // An empty string and none are different rows: empty turns preview mode on with an active
        // account, none leaves it off.
        std::optional<const char*> preview; // TARVEL_PREVIEW; none: absent
        std::optional<const char*> route;   // TARVEL_PREVIEW_ROUTE; none: absent
        bool demoPet;                       // the resources hold a readable demo pet
        State state;
        // True for the active and the pending rows, false wherever the account is signed out.
        bool filled;          // market, friends, hall, litters and kept pet hold the fixtures
        // Depends on the teach-moves route while signed in, not on the demo pet: the row without a
        // pet still has the plan, and the plain teach route has none.
        bool demoRights;      // the account's rights hold the demo pet's plan
        // Needs three things at once: a signed-in state, one of the two teach routes, and a demo
        // pet to install.
        bool installed;       // the demo pet is installed and the Studio teaches it
        const char* share;    // the shared piece's id; "" none
        bool onboarding;      // the tour's overlay may show
    };
    // Several rows differ from a neighbour in one thing only, such as teach-moves with and without
    // the demo pet, so a failure points at its cause. "Pending" and "Teach" show that values and
    // routes are matched by exact case.
    const Case cases[] = {
        {"an empty value: active with every fixture", "", std::nullopt, true, State::active, true, false, false, "", false},
        {"out: signed out with the catalogue alone", "out", std::nullopt, true, State::signedOut, false, false, false, "", false},
        {"out: the teach and share routes do nothing", "out", "teach-moves", true, State::signedOut, false, false, false, "", false},
        {"out: the share route does nothing", "out", "share", true, State::signedOut, false, false, false, "", false},
        {"pending", "pending", std::nullopt, true, State::pending, true, false, false, "", false},
        {"Pending is not pending", "Pending", std::nullopt, true, State::active, true, false, false, "", false},
        {"any other value is active", "yes", std::nullopt, true, State::active, true, false, false, "", false},
        {"teach-moves without a demo pet: the plan, no pet", "", "teach-moves", false, State::active, true, true, false, "", false},
        {"teach-moves with the demo pet", "", "teach-moves", true, State::active, true, true, true, "", false},
        {"teach with the demo pet", "", "teach", true, State::active, true, false, true, "", false},
        {"teach without a demo pet", "", "teach", false, State::active, true, false, false, "", false},
        {"share: the first starter tagged pet", "", "share", true, State::active, true, false, false, "tarvel/bun", false},
        {"a route that matches nothing is ignored", "", "Teach", true, State::active, true, false, false, "", false},
        {"the onboarding route opens the tour's gate", "", "onboarding", true, State::active, true, false, false, "", true},
        {"a route without preview mode: no fixtures", std::nullopt, "teach", true, State::signedOut, false, false, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set before the rig is built and, being declared first, are restored
        // after it is destroyed, so the stores see one setting all their life. A row with none
        // removes the variable, so a value from the surrounding shell cannot change the result.
        ScopedEnv preview("TARVEL_PREVIEW", c.preview);
        ScopedEnv route("TARVEL_PREVIEW_ROUTE", c.route);
        PreviewRig rig;
        // The demo pet is written under "resources", outside the data folder, so that its root
        // after installing shows whether the shelf has its own copy.
        if (c.demoPet)
            rig.demoFolder = previewPackage(rig.folder.file(QStringLiteral("resources")), previewDemoId,
                                            QStringLiteral("Demo Cat"), {QStringLiteral("pet")})
                                 .root();
        const QDateTime now = rig.clock.now();

        // previewValue() and previewRoute() take no arguments: they see the row through the
        // variables set above.
        applyPreviewFixtures(previewValue(), previewRoute(), rig.clock, rig.targets());
        // The stores are asked for fresh data as the app's pages would: nothing leaves the process
        // in preview mode, and the fixtures stay.
        if (c.preview) {
            run(rig.account->refresh());
            run(rig.hall->refresh());
            run(rig.market->loadNotices());
            run(rig.social->refresh());
            run(rig.backup->refresh());
            // A direct call on the client shows that the refusal, reported as offline, comes from
            // the client itself and does not rest on each store holding back.
            const auto refused = run(rig.client->post(QStringLiteral("rest/v1/rpc/catalog"), {}, std::nullopt));
            ASSERT_TRUE(refused.cloudError());
            EXPECT_EQ(refused.cloudError()->kind(), CloudError::Kind::offline);
        }
        // The message after << is evaluated only when the check fails, so first() is not called on
        // an empty list. The row without preview mode is checked too: applying the fixtures must
        // send nothing there either.
        EXPECT_TRUE(rig.cloud.requests().isEmpty()) << rig.cloud.requests().first().path.toStdString();

        // The account.
        const CloudAccount& account = *rig.account;
        EXPECT_EQ(account.state(), c.state);
        // Follows preview mode and not the sign-in: the "out" rows have a catalogue but no
        // account.
        EXPECT_EQ(account.catalog().has_value(), c.preview.has_value());
        if (account.catalog()) {
            ASSERT_TRUE(account.catalog()->offers);
            EXPECT_EQ(account.catalog()->offers->size(), 9u);
            ASSERT_TRUE(account.catalog()->founderBonus);
            EXPECT_EQ(account.catalog()->founderBonus->until, QStringLiteral("2026-03-31T09:30:15Z"));
            // 2,592,000 seconds are 30 days of 86,400, so the text above, read back as a date,
            // must meet the same moment.
            EXPECT_EQ(account.catalog()->founderBonus->endDate(rig.clock), now.addSecs(2'592'000));
        }
        // Pending counts as signed in: it has a profile, an email, invites, history and gifts just
        // as active does, and differs in the status.
        const bool signedIn = c.state != State::signedOut;
        EXPECT_EQ(account.me().has_value(), signedIn);
        if (account.me()) {
            EXPECT_EQ(account.me()->status, c.state == State::pending ? QStringLiteral("pending") : QStringLiteral("active"));
        }
        EXPECT_EQ(account.email(), signedIn ? std::optional<QString>(QStringLiteral("juna@example.com")) : std::nullopt);
        EXPECT_EQ(account.invites().has_value(), signedIn);
        EXPECT_EQ(account.history().size(), signedIn ? 4u : 0u);
        EXPECT_EQ(account.gifts().size(), signedIn ? 2u : 0u);
        EXPECT_EQ(account.rights().size(), c.demoRights ? 1u : 0u);
        if (c.demoRights) {
            // Checked first, because at() throws on a missing key.
            ASSERT_TRUE(account.rights().contains(QStringLiteral("preview-cat")));
            const CloudRights& rights = account.rights().at(QStringLiteral("preview-cat"));
            EXPECT_EQ(rights.tier, QStringLiteral("standard"));
            EXPECT_EQ(rights.packs, (QStringList{"base", "loaf", "sit", "meals"}));
        }

        // The market, friends, hall, litters and the kept pet.
        EXPECT_EQ(rig.market->works().size(), c.filled ? 5u : 0u);
        EXPECT_EQ(previewIds(rig.market->mine()), c.filled ? QStringList{"5"} : QStringList());
        EXPECT_EQ(rig.market->unread(), c.filled ? 2 : 0);
        EXPECT_EQ(rig.social->friends().size(), c.filled ? 2u : 0u);
        EXPECT_EQ(rig.social->incoming().size(), c.filled ? 1u : 0u);
        EXPECT_EQ(rig.social->items().size(), c.filled ? 3u : 0u);
        EXPECT_EQ(rig.social->street().size(), c.filled ? 2u : 0u);
        EXPECT_EQ(rig.social->friendCode(), c.filled ? QStringLiteral("7K3P-9QXA") : QString());
        EXPECT_EQ(rig.hall->listings().size(), c.filled ? 4u : 0u);
        // Checked apart from the listings, since an empty list alone would not tell a hall that
        // was never loaded from one loaded with nothing.
        EXPECT_EQ(rig.hall->loaded(), c.filled);
        EXPECT_EQ(rig.litters.has_value(), c.filled);
        if (rig.litters) {
            EXPECT_EQ(rig.litters->first.size(), 2u);
        }
        EXPECT_EQ(rig.backup->kept().size(), c.filled ? 1u : 0u);

        // The routes.
        const std::optional<ObjectPackage> installed = rig.shelf->templateFor(ObjectID(previewDemoId));
        EXPECT_EQ(installed.has_value(), c.installed);
        if (c.installed) {
            ASSERT_TRUE(installed);
            // The slash keeps a sibling folder whose name merely begins with "data" from passing.
            EXPECT_TRUE(installed->root().startsWith(rig.data + u'/')) << installed->root().toStdString();
            // The installed package carries the id "preview-cat", the same key the plan has in the
            // account's rights. That shared id is what joins the pet to its plan on the
            // teach-moves route.
            EXPECT_EQ(CloudPet::read(*installed), (CloudPet{"preview-cat", "CAT-PREVIEW1", std::nullopt}));
            ASSERT_EQ(rig.routes.size(), 1u);
            EXPECT_EQ(rig.routes.front(), StudioRoute::teach(ObjectID(previewDemoId)));
        } else {
            // This also covers the teach rows without a demo pet: with nothing to teach, the
            // Studio is not sent anywhere.
            EXPECT_TRUE(rig.routes.empty());
        }
        // Tests the first character: for "" that is the terminating zero, so the row expects no
        // share.
        if (*c.share) {
            ASSERT_EQ(rig.shares.size(), 1u);
            EXPECT_EQ(rig.shares.front().id(), ObjectID(QString::fromUtf8(c.share)));
        } else {
            EXPECT_TRUE(rig.shares.empty());
        }
        EXPECT_EQ(rig.onboardingShows(), c.onboarding);
    }
}

// The invented records themselves, from one moment.
TEST(PreviewFixtures, RecordsFollowTheMoment)
{
    // Chosen to make the sums hard: the fraction has to be dropped, and 30 days on from 14
    // December crosses the year, 17 days to the 31st and 13 more to 13 January.
    const QDateTime now(QDate(2026, 12, 14), QTime(23, 59, 59, 750), Qt::UTC);
    namespace F = PreviewFixtures;

    // The founder bonus: 30 days on, in UTC with "Z" and without fractions, whatever the zone of
    // the moment given.
    EXPECT_EQ(F::catalog(now).founderBonus->until, QStringLiteral("2027-01-13T23:59:59Z"));
    // The same moment one hour east reads 00:59:59 on 15 December. Formatting that local time
    // without converting it to UTC would give the wrong day.
    EXPECT_EQ(F::catalog(now.toOffsetFromUtc(3600)).founderBonus->until, QStringLiteral("2027-01-13T23:59:59Z"));

    // Nine offers, each with its plan or its two plans.
    const std::vector<CloudCatalogOffer> offers = *F::catalog(now).offers;
    ASSERT_EQ(offers.size(), 9u);
    for (const CloudCatalogOffer& offer : offers) {
        SCOPED_TRACE(offer.sku.toStdString());
        // Comparing two truths checks both directions: a tier_upgrade has from and to and no tier,
        // and an offer of another kind must not have that shape.
        EXPECT_EQ(offer.kind == QLatin1String("tier_upgrade"), offer.from && offer.to && !offer.tier);
        EXPECT_EQ(offer.priceGbpPence, offer.priceUsdCents);
    }

    // Dates go back from the moment: the wallet's newest first, the invited friends in order.
    const CloudAccount::Fixtures active = F::account(QString(), std::nullopt, now);
    // Stops the test here if the size is wrong, before front() and the indexes below rely on it.
    ASSERT_EQ(active.history.size(), 4u);
    EXPECT_EQ(active.history.front().createdAt, now.addSecs(-3600));
    // Starts at the second entry and compares each with the one before. The comparison is strict,
    // so two entries with the same time fail.
    for (std::size_t i = 1; i < active.history.size(); ++i)
        EXPECT_LT(active.history[i].createdAt, active.history[i - 1].createdAt);
    ASSERT_TRUE(active.invites);
    EXPECT_EQ(active.invites->friends.front().joinedAt, now.addSecs(-5 * 86'400));
    EXPECT_EQ(active.invites->friends.back().joinedAt, now.addSecs(-3600));
    EXPECT_EQ(active.invites->have(active.invites->rungs.front()), 2);

    // The notices: two unread, the newest five minutes old.
    const std::vector<CloudNotice> notices = F::notices(now);
    // The same two that the market reports as unread in the filled rows above.
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [](const CloudNotice& n) { return !n.read; }), 2);
    EXPECT_EQ(notices.front().createdAt, now.addSecs(-300));
    EXPECT_EQ(notices.front().string(QStringLiteral("name")), QStringLiteral("My Lantern"));

    // The codes are what an invitation link keeps: upper-case letters and numbers.
    for (const QString& code : {F::sampleInviteCode(), F::sampleGiftCode()}) {
        SCOPED_TRACE(code.toStdString());
        // Needed beside the next check, because all_of is true for an empty text.
        EXPECT_FALSE(code.isEmpty());
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](QChar ch) {
            return (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
        }));
    }
    // example.com is reserved for examples, so the invented address cannot belong to a real
    // mailbox.
    EXPECT_TRUE(F::sampleEmail().endsWith(QStringLiteral("@example.com")));

    // The litter odds are percentages, and the born litter's size is its kittens.
    const CloudLitterRules rules = F::litterRules();
    // The start value 0.0 makes the sum a double. With a plain 0 the sum would be an int and lose
    // its fraction at each step.
    const double total = std::accumulate(rules.odds.begin(), rules.odds.end(), 0.0,
                                         [](double sum, const auto& entry) { return sum + entry.second; });
    // Allows for the tiny rounding differences that adding doubles can leave.
    EXPECT_DOUBLE_EQ(total, 100.0);
    const std::vector<CloudLitter> litters = F::litters(now);
    ASSERT_EQ(litters.size(), 2u);
    EXPECT_EQ(litters[1].size, qint64(litters[1].kittens.size()));
    // The language list asks for Simplified Chinese, so this also shows that the kitten's name is
    // held in more than its default form.
    EXPECT_EQ(litters[1].kittens[0].displayName({QStringLiteral("zh-Hans")}), QString::fromUtf8("诺兜"));

    // Only the fourth listing is the user's, and only the second pet is a kitten.
    const std::vector<CloudPetListing> listings = F::listings(now);
    ASSERT_EQ(listings.size(), 4u);
    // Together with the next check this proves that the first three listings belong to others.
    EXPECT_EQ(std::count_if(listings.begin(), listings.end(), [](const CloudPetListing& l) { return l.mine; }), 1);
    EXPECT_TRUE(listings[3].mine);
    EXPECT_TRUE(listings[1].pet.isKitten());
    EXPECT_FALSE(listings[0].pet.isKitten());
}
