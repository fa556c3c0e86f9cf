// The rules the market's sheets derive from the stores, as tables: the series piece key, who may
// file a work into packs, which packs hold a piece, where a work is on this computer and whether
// it may be adapted, a creator's works and picture, and the friend button.

#include "SheetRig.h"

#include "life/InstalledWorks.h"
#include "market/view/AddToSeriesModel.h"
#include "market/view/CreatorProfileModel.h"
#include "market/view/ManageSeriesWorksModel.h"
#include "market/view/StarterDetailModel.h"
#include "market/view/WorkArtModel.h"
#include "market/view/WorkDetailModel.h"

#include <gtest/gtest.h>

namespace {

CloudWork ruleWork(const QString& id, std::optional<QString> authorId = std::nullopt, const QString& authorName = {},
                   std::optional<bool> official = std::nullopt)
{
    CloudWork work;
    work.id = id;
    work.name = id;
    work.author.id = std::move(authorId);
    work.author.name = authorName;
    work.author.official = official;
    return work;
}

WorkSeries ruleSeries(const QString& id, QStringList workIds)
{
    WorkSeries series;
    series.id = id;
    series.name = id;
    series.workIds = std::move(workIds);
    return series;
}

QStringList workIds(const std::vector<CloudWork>& works)
{
    QStringList out;
    for (const CloudWork& w : works)
        out.append(w.id);
    return out;
}

} // namespace

TEST(SheetRules, SeriesPieceKey)
{
    const std::pair<const char*, const char*> cases[] = {
        {"tarvel/potted-plant", "potted-plant"},
        {"Potted_Plant", "potted-plant"},
        {"tarvel/Potted_PLANT", "potted-plant"},
        {"Tarvel/potted-plant", "tarvel/potted-plant"}, // a capital prefix stays
        {"bo/tarvel/cat", "bo/cat"},                    // every occurrence goes
        {"tarvel/tarvel/", ""},
        {"w-1", "w-1"},
    };
    for (const auto& [id, key] : cases)
        EXPECT_EQ(seriesPieceKey(id), QString(key)) << id;
}

// Whether a pack holds a piece: any entry with the piece's key.
TEST(SheetRules, Membership)
{
    struct Case {
        QStringList entries;
        const char* piece;
        bool holds;
    };
    const Case cases[] = {
        {{"potted-plant"}, "tarvel/potted-plant", true},
        {{"tarvel/potted-plant"}, "tarvel/potted-plant", true},
        {{"POTTED_plant"}, "tarvel/potted-plant", true},
        {{"Tarvel/potted-plant"}, "tarvel/potted-plant", false},
        {{"w-2", "W_1"}, "w-1", true},
        {{}, "w-1", false},
        {{"w-10"}, "w-1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seriesHolds(ruleSeries("s", c.entries), c.piece), c.holds) << c.entries.join(",").toStdString() << " / " << c.piece;
}

// Only the work's author, or for an official work without an author id an administrator or an
// official account, may file it; ids compare exactly.
TEST(SheetRules, CanModify)
{
    const auto me = [](const QString& id, std::optional<bool> admin, std::optional<bool> official) {
        CloudMe m;
        m.userId = id;
        m.admin = admin;
        m.official = official;
        return std::optional<CloudMe>(m);
    };
    struct Case {
        const char* name;
        CloudWork work;
        std::optional<CloudMe> me;
        bool may;
    };
    const Case cases[] = {
        {"nobody signed in", ruleWork("w", "u1"), std::nullopt, false},
        {"the author", ruleWork("w", "u1"), me("u1", {}, {}), true},
        {"another user", ruleWork("w", "u1"), me("u2", true, true), false},
        {"the author's id in other case", ruleWork("w", "u1"), me("U1", {}, {}), false},
        {"official work, admin", ruleWork("w", std::nullopt, "", true), me("u2", true, {}), true},
        {"official work, official user", ruleWork("w", std::nullopt, "", true), me("u2", false, true), true},
        {"official work, plain user", ruleWork("w", std::nullopt, "", true), me("u2", {}, {}), false},
        {"authorless, not official", ruleWork("w", std::nullopt, "", false), me("u2", true, true), false},
        {"authorless, no flag", ruleWork("w"), me("u2", true, true), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddToSeriesModel::canModify(c.work, c.me), c.may) << c.name;
}

// Where a work is comes only from a record whose package this computer holds: the account's
// "installed" flag neither puts a work here nor keeps the download buttons away.
TEST(SheetRules, AvailabilityAndAdaptation)
{
    using A = WorkDetailModel::Availability;
    struct Case {
        const char* name;
        std::optional<QString> recordedPackage; // the installed-works record of "w-1"
        bool installedFlag;
        bool placed;
        A expected;
    };
    const Case cases[] = {
        {"nothing anywhere", std::nullopt, false, false, A::NotHere},
        {"the account says installed, no record", std::nullopt, true, false, A::NotHere},
        {"a record whose package went", "local/gone", true, false, A::NotHere},
        {"a record whose package is here", "tarvel/plant", false, false, A::InMyTarvel},
        {"the same, placed", "tarvel/plant", true, true, A::OnLedge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        if (c.recordedPackage)
            InstalledWorks::remember(rig.market.account.settings, TarvelKit::ObjectID(*c.recordedPackage), "w-1", "v1", false);
        if (c.placed)
            rig.shelf().place(TarvelKit::ObjectID("tarvel/plant"));
        WorkDetailModel model(rig.services());
        CloudWork work = ruleWork("w-1", "u1");
        work.mine.installed = c.installedFlag;
        model.setWork(work);
        EXPECT_EQ(model.availability(), c.expected);
    }

    struct AdaptCase {
        std::optional<QString> license; // none: no version
        bool adapt;
    };
    const AdaptCase adaptCases[] = {{std::nullopt, true}, {"no_adapt", false}, {"open", true}, {"No_Adapt", true}, {"", true}};
    for (const AdaptCase& c : adaptCases) {
        CloudWork work = ruleWork("w");
        if (c.license) {
            work.version = CloudWorkVersion{};
            work.version->license = *c.license;
        }
        EXPECT_EQ(WorkDetailModel::canAdapt(work), c.adapt) << c.license.value_or("no version").toStdString();
    }
}

// The licence line only for a code the app knows; the origin line only for an adapted work.
TEST(SheetRules, LicenceAndOriginLines)
{
    SheetRig rig;
    WorkDetailModel model(rig.services());
    CloudWork work = ruleWork("w");
    model.setWork(work);
    EXPECT_EQ(model.licenceLine(), QString());
    EXPECT_EQ(model.originLine(), QString());
    work.version = CloudWorkVersion{};
    work.version->license = "mystery";
    model.setWork(work);
    EXPECT_EQ(model.licenceLine(), QString());
    work.version->license = "open";
    CloudWorkSource source;
    source.id = "w-0";
    source.name = "Vase";
    source.authorName = "Bo";
    work.adaptedFrom = source;
    model.setWork(work);
    EXPECT_EQ(model.licenceLine(), QString("Free for everything — Anyone may use, change and share it. No credit needed."));
    EXPECT_EQ(model.originLine(), QString("“\u2068Vase\u2069” by \u2068Bo\u2069"));
}

// A creator's works: by author id where the work has one; a community profile adds authorless
// works by name in any case; the official profile takes official works alone.
TEST(SheetRules, CreatorWorks)
{
    const std::vector<CloudWork> works = {
        ruleWork("bo-1", "u-bo", "Bo"),
        ruleWork("bo-namesake", "u-other-bo", "Bo"),
        ruleWork("bo-authorless", std::nullopt, "BO"),
        ruleWork("official-1", std::nullopt, "Tarvel", true),
        ruleWork("official-2", "u-official", "Official", true),
        ruleWork("called-official", "u-cy", "official"),
        ruleWork("called-official-authorless", std::nullopt, "OFFICIAL"),
        ruleWork("deleted", std::nullopt, ""),
    };
    struct Case {
        const char* name;
        std::optional<QString> authorId;
        QString authorName;
        bool official;
        QStringList expected;
    };
    const Case cases[] = {
        {"a community creator", "u-bo", "Bo", false, {"bo-1", "bo-authorless"}},
        {"the official profile", std::nullopt, "Official", true, {"official-1", "official-2"}},
        {"an official author's own profile", "u-official", "Official", true, {"official-1", "official-2"}},
        {"a creator called Official", "u-cy", "official", false, {"called-official", "called-official-authorless"}},
        {"a deleted author", std::nullopt, "Deleted user", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workIds(CreatorProfileModel::creatorWorks(works, c.authorId, c.authorName, c.official)), c.expected) << c.name;
}

// The header picture: the first listed work of the author (its avatar, and when it has none the
// listing is not searched further), then a friend, then a request to the user.
TEST(SheetRules, CreatorAvatarOrder)
{
    struct Case {
        const char* name;
        std::optional<QString> authorId;
        std::optional<QString> workAvatar; // of the author's first listed work; none: no work listed
        bool friendHas;
        bool requestHas;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"the work's avatar first", "u-bo", "https://x/work.png", true, true, "https://x/work.png"},
        {"a work without avatar falls to the friend", "u-bo", "", true, true, "https://x/friend.png"},
        {"no work: the friend", "u-bo", std::nullopt, true, true, "https://x/friend.png"},
        {"no friend: the request", "u-bo", std::nullopt, false, true, "https://x/request.png"},
        {"nothing", "u-bo", std::nullopt, false, false, std::nullopt},
        {"the official profile", std::nullopt, "https://x/work.png", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        std::vector<CloudWork> listed{ruleWork("w-other", "u-cy", "Cy")};
        listed.front().author.avatar = "https://x/cy.png";
        if (c.workAvatar) {
            CloudWork work = ruleWork("w-bo", "u-bo", "Bo");
            if (!c.workAvatar->isEmpty())
                work.author.avatar = *c.workAvatar;
            listed.push_back(work);
            CloudWork later = ruleWork("w-bo-2", "u-bo", "Bo");
            later.author.avatar = "https://x/later.png";
            listed.push_back(later);
        }
        rig.market.store->loadFixtures(listed, {}, {});
        std::vector<CloudFriend> friends;
        if (c.friendHas) {
            CloudFriend f;
            f.userId = "u-bo";
            f.avatar = "https://x/friend.png";
            friends.push_back(f);
        }
        std::vector<CloudRequest> incoming;
        if (c.requestHas) {
            CloudRequest r;
            r.userId = "u-bo";
            r.avatar = "https://x/request.png";
            incoming.push_back(r);
        }
        rig.social->applyFixtures({}, friends, incoming, {}, {});
        CreatorProfileModel model(rig.services());
        model.setAuthorId(c.authorId);
        model.setAuthorName("Bo");
        EXPECT_EQ(model.creatorAvatar(), c.expected);
    }
}

// The friend button follows the relation; without an author id there is none.
TEST(SheetRules, RelationGivesTheFriendButton)
{
    struct Case {
        const char* name;
        std::function<void(SheetRig&, const QString& me)> setUp;
        std::optional<QString> authorId;
        QString button;
    };
    const Case cases[] = {
        {"strangers", [](SheetRig&, const QString&) {}, "u-bo", "none"},
        {"friends", [](SheetRig& r, const QString& me) { r.socialBackend.befriend(me, "u-bo"); }, "u-bo", "friend"},
        {"asked by me", [](SheetRig& r, const QString& me) { r.socialBackend.addRequest(me, "u-bo"); }, "u-bo", "askedByMe"},
        {"asks me", [](SheetRig& r, const QString& me) { r.socialBackend.addRequest("u-bo", me); }, "u-bo", "asksMe"},
        {"my own profile", [](SheetRig&, const QString&) {}, "me", "none"},
        {"the official profile", [](SheetRig&, const QString&) {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        rig.market.signIn();
        const QString me = rig.market.account.userId();
        rig.socialBackend.addUser("u-bo", "Bo");
        c.setUp(rig, me);
        run(rig.social->loadFriends());
        CreatorProfileModel model(rig.services());
        model.setAuthorId(c.authorId == std::optional<QString>("me") ? std::optional<QString>(me) : c.authorId);
        EXPECT_EQ(model.friendButton(), c.button);
    }
}

// A starter's series: the first pack in store order whose entries hold its key.
TEST(SheetRules, StarterSeries)
{
    SheetRig rig;
    rig.market.market.addSeries({.id = "s-caps", .name = "Caps", .workIds = {"Tarvel/plant"}});
    rig.market.market.addSeries({.id = "s-1", .name = "One", .workIds = {"w-9", "PLANT"}});
    rig.market.market.addSeries({.id = "s-2", .name = "Two", .workIds = {"tarvel/plant"}});
    run(rig.series->load(false));
    StarterDetailModel model(rig.services());
    model.setPackageId("tarvel/plant");
    const std::vector<WorkSeries> memberships = model.seriesMemberships();
    ASSERT_EQ(memberships.size(), 2u);
    EXPECT_EQ(memberships.front().id, "s-1");
    EXPECT_EQ(model.name(), "Plant");
}

// The art of a work: the checked public address of its preview, or nothing to load; the icon
// instead; and a loaded picture fitted into its frame, 12 in from every side, never cropped.
TEST(SheetRules, WorkArt)
{
    SheetRig rig;
    const CloudConfig& config = *rig.market.account.rig.config;
    const QString base = rig.cloud().baseURL().toString();
    struct Case {
        const char* name;
        QString kind;
        bool version;
        std::optional<QString> preview;
        QString url; // after the base address; "" for none
        QString icon;
    };
    const Case cases[] = {
        {"a tool without a version", "tool", false, std::nullopt, "", "wrench"},
        {"an object without a preview", "object", true, std::nullopt, "", "box"},
        {"a preview", "object", true, "u1/a b.png", "storage/v1/object/public/works/u1/a%20b.png", "box"},
        {"an unsafe preview path", "tool", true, "u1/../secret.png", "", "wrench"},
        {"a kind written otherwise", "Tool", false, std::nullopt, "", "box"},
    };
    for (const Case& c : cases) {
        CloudWork work = ruleWork("w");
        work.kind = c.kind;
        if (c.version) {
            work.version = CloudWorkVersion{};
            work.version->preview = c.preview;
        }
        WorkArtModel art(config);
        art.setWork(work);
        EXPECT_EQ(art.url().toString(QUrl::FullyEncoded), c.url.isEmpty() ? QString() : base + c.url) << c.name;
        EXPECT_EQ(art.fallbackIcon(), c.icon) << c.name;
    }
    // A work without a picture shows its kind's sign; a tool its wrench whatever its category.
    const struct {
        const char* name;
        QString kind;
        std::optional<QString> category;
        QString icon;
    } kinds[] = {
        {"an animal", "object", "animal", "paw-print"},
        {"a plant", "object", "plant", "sprout"},
        {"an ornament", "object", "ornament", "package"},
        {"an abstract piece", "object", "abstract", "shapes"},
        {"a widget", "object", "widget", "monitor-cog"},
        {"a tool in the widget category", "tool", "widget", "wrench"},
        {"an unknown category", "object", "dragon", "box"},
        {"no category", "object", std::nullopt, "box"},
    };
    for (const auto& c : kinds) {
        CloudWork work = ruleWork("w");
        work.kind = c.kind;
        work.category = c.category;
        EXPECT_EQ(WorkArtModel::fallbackIcon(work), c.icon) << c.name;
    }

    struct Fit {
        QSizeF picture;
        QSizeF frame;
        QRectF expected;
    };
    const Fit fits[] = {
        {{100, 100}, {96, 80}, {20, 12, 56, 56}},     // square in a wide frame: letterboxed
        {{200, 50}, {96, 80}, {12, 31, 72, 18}},    // wide picture: full width inside the inset
        {{10, 40}, {48, 48}, {21, 12, 6, 24}},      // a small picture grows to fit
        {{100, 100}, {24, 24}, {}},                   // no room inside the inset
        {{0, 0}, {96, 80}, {}},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(WorkArtModel::fitted(f.picture, f.frame), f.expected) << f.picture.width() << "x" << f.picture.height();
}

// The works a pack's author may put in it: none signed out, their own, every listed work for an
// official or administrator account.
TEST(SheetRules, PackCandidates)
{
    const std::vector<CloudWork> works = {ruleWork("mine-1", "u1"), ruleWork("bo-1", "u-bo"), ruleWork("authorless"),
                                          ruleWork("mine-2", "u1")};
    const auto me = [](std::optional<bool> admin, std::optional<bool> official) {
        CloudMe m;
        m.userId = "u1";
        m.admin = admin;
        m.official = official;
        return std::optional<CloudMe>(m);
    };
    struct Case {
        const char* name;
        std::optional<CloudMe> me;
        QStringList expected;
    };
    const Case cases[] = {
        {"nobody signed in", std::nullopt, {}},
        {"a creator", me({}, false), {"mine-1", "mine-2"}},
        {"an administrator", me(true, {}), {"mine-1", "bo-1", "authorless", "mine-2"}},
        {"an official account", me(false, true), {"mine-1", "bo-1", "authorless", "mine-2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workIds(ManageSeriesWorksModel::candidates(works, c.me)), c.expected) << c.name;
}
