/*
 * Fills the app's stores with sample data for preview mode, so that its pages have something to
 * show. The builders in PreviewFixtures return plain values; those with dates count them from the
 * `now` they are given. The first applyPreviewFixtures hands these values to whichever targets are
 * set, each in its own guarded step, and the second one binds the targets to the app's shared
 * objects. The samples refer to one another by id, code and name, so changing one of those usually
 * means changing it in several builders.
 */
#include "shell/PreviewFixtures.h"

#include "backup/CloudBackup.h"
#include "generation/DemoGenerator.h"
#include "market/CloudMarket.h"
#include "market/ShareToMarket.h"
#include "platform/Clock.h"
#include "base/Preview.h"
#include "social/CloudHall.h"
#include "social/CloudLitters.h"
#include "social/CloudSocial.h"
#include "studio/Studio.h"
#include "world/Shelf.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcPreviewFixtures, "tarvel.preview")

using TarvelKit::JSONValue;
using TarvelKit::ObjectPackage;

namespace {

// Seconds, because the builders pass multiples of these to QDateTime::addSecs; a negative multiple
// gives a time in the past.
constexpr qint64 previewMinute = 60;
constexpr qint64 previewHour = 3'600;
constexpr qint64 previewDay = 86'400;
// The founder bonus lasts 30 days from now.
constexpr qint64 founderBonusSeconds = 2'592'000;

QString previewText(const char* utf8)
{
    // Decoded as UTF-8 because some literals, such as the kittens' Chinese names, are not ASCII.
    return QString::fromUtf8(utf8);
}

QStringList previewWords(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* word : list)
        out.append(previewText(word));
    return out;
}

// A tier offer passes `tier` and no `from` or `to`; an upgrade does the opposite. What is passed
// as nullopt stays untouched in the offer, rather than becoming an empty text.
CloudCatalogOffer previewOffer(const char* sku, const char* kind, std::optional<const char*> tier,
                               std::optional<const char*> from, std::optional<const char*> to, qint64 price)
{
    CloudCatalogOffer offer;
    offer.sku = previewText(sku);
    offer.kind = previewText(kind);
    if (tier)
        offer.tier = previewText(*tier);
    if (from)
        offer.from = previewText(*from);
    if (to)
        offer.to = previewText(*to);
    // One number serves both currencies: 699 becomes 699 cents and also 699 pence.
    offer.priceUsdCents = price;
    offer.priceGbpPence = price;
    return offer;
}

CloudFriendBond previewBond(qint64 days, qint64 level, qint64 next, bool today)
{
    CloudFriendBond bond;
    bond.days = days;
    bond.level = level;
    bond.next = next;
    bond.today = today;
    return bond;
}

// Without a breed the card's field keeps its default, so the cards of Pip and DODO have none.
CloudPetCard previewCard(const char* id, const char* code, const char* name, const char* species,
                         std::optional<const char*> breed, const char* sex)
{
    CloudPetCard card;
    card.id = previewText(id);
    card.code = previewText(code);
    card.name = previewText(name);
    card.species = previewText(species);
    if (breed)
        card.breed = previewText(*breed);
    card.sex = previewText(sex);
    return card;
}

// Shared by Mia's friend entry and both litters. Its id and code are repeated by hand in the
// street house and its id in a listing's parents, so they have to change together.
CloudPetCard previewNori()
{
    return previewCard("p1", "CAT-7K3P9QXA", "Nori", "cat", "British Shorthair", "female");
}

// Appears under both friends, so the two lists show the same pet with one id and code.
CloudPetCard previewPip()
{
    return previewCard("p2", "DOG-2QXA5M8T", "Pip", "dog", std::nullopt, "male");
}

// The second parent of the waiting litter; its id "p3" is also named among the parents of the
// listing "Bean".
CloudPetCard previewDodo()
{
    return previewCard("p3", "CAT-DODO0001", "DODO", "cat", std::nullopt, "male");
}

CloudStreetHousePet previewStreetPet(const char* id, const char* code, const char* name, const char* doing)
{
    CloudStreetHousePet pet;
    pet.id = previewText(id);
    pet.code = previewText(code);
    pet.name = previewText(name);
    // The street samples are all cats, so the species is fixed here and not a parameter.
    pet.species = previewText("cat");
    pet.doing = previewText(doing);
    return pet;
}

CloudItem previewItem(const char* sku, const char* title, const char* detail, qint64 price, const char* preview, bool owned)
{
    CloudItem item;
    item.sku = previewText(sku);
    item.title = previewText(title);
    item.detail = previewText(detail);
    item.priceCoins = price;
    item.preview = previewText(preview);
    item.owned = owned;
    return item;
}

CloudLitterKitten previewKitten(const char* id, const char* code, const char* name, const char* chinese, bool mine,
                                const char* owner, const char* step, const char* state)
{
    CloudLitterKitten kitten;
    kitten.id = previewText(id);
    kitten.code = previewText(code);
    kitten.name = previewText(name);
    // The English entry repeats `name`, so the first kitten gets "en" as Nodo and "zh-Hans" as 诺兜.
    kitten.names = std::map<QString, QString>{{previewText("en"), previewText(name)}, {previewText("zh-Hans"), previewText(chinese)}};
    kitten.sex = previewText("female");
    kitten.mine = mine;
    kitten.owner = previewText(owner);
    kitten.home = false;
    kitten.step = previewText(step);
    kitten.state = previewText(state);
    return kitten;
}

// One step of the launch: whatever it throws is logged and the next step runs.
template <class Step>
void previewStep(const char* name, Step step)
{
    // Steps may be nested: an inner one swallows its own exception, so the outer step goes on
    // after it. A `return` inside the step's lambda ends only that step.
    try {
        step();
    } catch (const std::exception& error) {
        qCWarning(lcPreviewFixtures, "%s: %s", name, error.what());
    } catch (...) {
        qCWarning(lcPreviewFixtures, "%s failed", name);
    }
}

} // namespace

namespace PreviewFixtures {

QString sampleEmail()
{
    return QStringLiteral("juna@example.com");
}

QString sampleInviteCode()
{
    return QStringLiteral("JUNA7K3P");
}

QString sampleGiftCode()
{
    return QStringLiteral("GIFT2M8T4QXA");
}

// Ties two samples together: account() files the teaching rights under this id, and
// demoPetRecord() writes the same id beside the installed pet. If they differed, the rights would
// belong to no pet.
QString demoPetCloudId()
{
    return QStringLiteral("preview-cat");
}

// Built for every preview value, signed out included, and it depends on `now` only for the end of
// the founder bonus.
CloudCatalog catalog(const QDateTime& now)
{
    CloudCatalog catalog;
    catalog.coinPacks = {
        {previewText("coins_700"), 700, 699},
        {previewText("coins_1500"), 1500, 1499},
        {previewText("coins_2500"), 2500, 2499},
    };
    catalog.features.tools = false;
    catalog.freeLooksPerAccount = 1;
    // An upgrade costs the difference between its two tiers: 1499 - 699 = 800, 2499 - 1499 = 1000
    // and 2499 - 699 = 1800. Gifts cost the same as the tier they give. Nothing computes this, so
    // a changed tier price has to be carried over by hand.
    catalog.offers = std::vector<CloudCatalogOffer>{
        previewOffer("tier_lite", "tier", "lite", std::nullopt, std::nullopt, 699),
        previewOffer("tier_standard", "tier", "standard", std::nullopt, std::nullopt, 1499),
        previewOffer("tier_max", "tier", "max", std::nullopt, std::nullopt, 2499),
        previewOffer("upgrade_lite_standard", "tier_upgrade", std::nullopt, "lite", "standard", 800),
        previewOffer("upgrade_standard_max", "tier_upgrade", std::nullopt, "standard", "max", 1000),
        previewOffer("upgrade_lite_max", "tier_upgrade", std::nullopt, "lite", "max", 1800),
        previewOffer("gift_lite", "gift", "lite", std::nullopt, std::nullopt, 699),
        previewOffer("gift_standard", "gift", "standard", std::nullopt, std::nullopt, 1499),
        previewOffer("gift_max", "gift", "max", std::nullopt, std::nullopt, 2499),
    };
    // Each tier repeats the packs of the one below and adds its own, so a larger tier never lacks
    // something a smaller one has.
    catalog.tiers = std::map<QString, CloudCatalogTier>{
        {previewText("lite"), {previewWords({"base"})}},
        {previewText("standard"), {previewWords({"base", "loaf", "sit", "meals"})}},
        {previewText("max"), {previewWords({"base", "loaf", "sit", "meals", "lively", "cuddly", "play", "habits"})}},
    };
    CloudCatalogFounderBonus bonus;
    // Date and time in UTC with "Z", no fractional seconds.
    bonus.until = now.toUTC().addSecs(founderBonusSeconds).toString(Qt::ISODate);
    catalog.founderBonus = bonus;
    catalog.consentCountries = previewWords({"GB"});
    catalog.looksPerDay = 5;
    return catalog;
}

// "out" gives the catalogue alone and "pending" a pending account; any other value, even an
// unknown one, gives an active account. `route` matters only for the teaching rights.
CloudAccount::Fixtures account(const QString& value, const std::optional<QString>& route, const QDateTime& now)
{
    CloudAccount::Fixtures fixtures;
    fixtures.catalog = catalog(now);
    // Returns before state, user, invites and history are set, so those keep the defaults of the
    // fixtures type.
    if (value == QLatin1String("out"))
        return fixtures;
    const bool pending = value == QLatin1String("pending");
    fixtures.state = pending ? CloudAccount::State::pending : CloudAccount::State::active;

    CloudMe me;
    // works() gives the same id "me" to the author of the user's own work, and the display name
    // below returns as author, seller and kitten owner.
    me.userId = previewText("me");
    me.status = previewText(pending ? "pending" : "active");
    me.displayName = previewText("Juna");
    me.coins = {230, 0, 230};
    me.vouchers = CloudVouchers{1, 0, 1};
    me.looksToday = 1;
    me.entitlements = {{previewText("free_look"), std::nullopt, 1, 0}, {previewText("founder"), std::nullopt, 1, 0}};
    fixtures.me = me;
    fixtures.email = sampleEmail();

    CloudInvites invites;
    invites.code = sampleInviteCode();
    invites.drew = 2;
    invites.paid = 1;
    invites.maxRungsPerMonth = 3;
    invites.rewardedThisMonth = 0;
    invites.redeemed = false;
    invites.canRedeem = false;
    invites.rungs = {
        {3, previewText("drew"), previewText("lite"), false, std::nullopt, std::nullopt},
        {6, previewText("paid"), previewText("standard"), false, std::nullopt, std::nullopt},
        {9, previewText("paid"), previewText("max"), false, std::nullopt, std::nullopt},
    };
    // The rows agree with the counts above. Leaving out "Leo 2", which carries a reason text, two
    // rows have the first flag set (drew = 2) and one has the second (paid = 1).
    invites.friends = {
        {previewText("Mia"), now.addSecs(-5 * previewDay), true, true, true, std::nullopt},
        {previewText("Leo"), now.addSecs(-2 * previewDay), true, false, true, std::nullopt},
        {previewText("Sam"), now.addSecs(-1 * previewDay), false, false, true, std::nullopt},
        {previewText("Leo 2"), now.addSecs(-previewHour), true, false, false, previewText("mac_counted_before")},
    };
    fixtures.invites = invites;

    // Newest first: the ids fall from 5 to 2 as the times go back from one hour to two days.
    fixtures.history = {
        {5, -240, previewText("earned"), previewText("generation_spend"), now.addSecs(-previewHour)},
        {4, 2, previewText("earned"), previewText("creator_reward"), now.addSecs(-2 * previewHour)},
        {3, 1200, previewText("paid"), previewText("purchase"), now.addSecs(-previewDay)},
        {2, 70, previewText("earned"), previewText("invite_reward"), now.addSecs(-2 * previewDay)},
    };

    // Only this route gets rights; plain "teach" opens the same pet without them. An absent route
    // compares unequal, so it skips this too. The packs are those that catalog() lists for
    // "standard".
    if (route == QLatin1String("teach-moves")) {
        CloudRights rights;
        rights.tier = previewText("standard");
        rights.packs = previewWords({"base", "loaf", "sit", "meals"});
        rights.redoLeft = 1;
        rights.relearnsLeft = 1;
        fixtures.rights.emplace(demoPetCloudId(), rights);
    }

    // One gift of each kind: an open one with its code and no second date, and a redeemed one with
    // a second date but no code.
    fixtures.gifts = {
        {sampleGiftCode(), previewText("max"), previewText("open"), now.addSecs(-previewHour), std::nullopt},
        {std::nullopt, previewText("standard"), previewText("redeemed"), now.addSecs(-7 * previewDay), now.addSecs(-previewDay)},
    };
    return fixtures;
}

std::vector<CloudWork> works(const QDateTime& now)
{
    // Holds only what differs between the samples; the loop below fills in what they have in
    // common. Text stays as plain pointers to literals until then.
    struct Row {
        const char* id;
        const char* name;
        const char* author;
        const char* license;
        std::optional<CloudWorkSource> adaptedFrom;
        CloudWorkStats stats;
        CloudWorkMine mine;
    };
    // The fourth row is the only one adapted from another work, and the fifth the only one by the
    // user. ownWorks() picks out that last one, and two of the notices mention it by name.
    const Row rows[] = {
        {"1", "Plush Lamp", "Mia", "attribution", std::nullopt, {310, 42, 21, 1, 3}, {.installed = true}},
        {"2", "Rainy Window", "Leo", "attribution", std::nullopt, {120, 18, 9, 1, 3}, {}},
        {"3", "Tiny Teapot", "Sora", "share_alike", std::nullopt, {64, 9, 4, 1, 3}, {}},
        {"4", "Paper Crane", "Kai", "attribution", CloudWorkSource{previewText("0"), previewText("Origami Set"), previewText("Ana")},
         {202, 31, 15, 1, 3}, {}},
        {"5", "My Lantern", "Juna", "attribution", std::nullopt, {12, 5, 2, 1, 3}, {.author = true}},
    };
    std::vector<CloudWork> out;
    for (const Row& row : rows) {
        CloudWork work;
        work.id = previewText(row.id);
        work.kind = previewText("object");
        work.name = previewText(row.name);
        work.description = previewText("A small thing for your Tarvel that does what its name says.");
        work.sourceLang = previewText("en");
        work.status = previewText("listed");
        work.createdAt = now;
        // The other authors share the id "x", so they can be told apart by name but not by id.
        work.author.id = previewText(row.mine.author ? "me" : "x");
        work.author.name = previewText(row.author);
        work.adaptedFrom = row.adaptedFrom;
        CloudWorkVersion version;
        // Derived from the work's id to keep version ids distinct: work "4" gets version "v4".
        version.id = previewText("v") + work.id;
        version.number = 1;
        version.label = previewText("1.0.0");
        version.license = previewText(row.license);
        version.status = previewText("active");
        version.package.store = previewText("supabase");
        version.package.path = previewText("x");
        version.package.bytes = 1000;
        work.version = version;
        work.stats = row.stats;
        work.mine = row.mine;
        out.push_back(std::move(work));
    }
    return out;
}

// Copies instead of moving, so the full list stays whole for the caller. Order is kept, and a list
// without own works gives an empty result.
std::vector<CloudWork> ownWorks(const std::vector<CloudWork>& works)
{
    std::vector<CloudWork> out;
    std::copy_if(works.begin(), works.end(), std::back_inserter(out), [](const CloudWork& w) { return w.mine.author; });
    return out;
}

std::vector<CloudNotice> notices(const QDateTime& now)
{
    using Payload = std::map<QString, JSONValue>;
    // Newest first, with ids falling from 4 to 1. The payload keys depend on the kind: a visit
    // carries "pet_name", while a friend request carries the "user" id.
    return {
        {4, previewText("work.liked"), false, now.addSecs(-5 * previewMinute),
         Payload{{previewText("by"), JSONValue("Mia")}, {previewText("name"), JSONValue("My Lantern")}}},
        {3, previewText("friend.request"), false, now.addSecs(-previewHour),
         Payload{{previewText("name"), JSONValue("Kai")}, {previewText("user"), JSONValue("k")}}},
        {2, previewText("visit.arrived"), true, now.addSecs(-previewDay),
         Payload{{previewText("by"), JSONValue("Leo")}, {previewText("pet_name"), JSONValue("Hoot")}}},
        {1, previewText("work.adapted"), true, now.addSecs(-2 * previewDay),
         Payload{{previewText("by"), JSONValue("Sora")}, {previewText("name"), JSONValue("My Lantern")}}},
    };
}

// Mia and Leo appear twice, as street houses and as friends. Both records must carry the same user
// id and bond, or one person would show two different states.
Social social(const QDateTime& now)
{
    Social social;
    social.friendCode = previewText("7K3P-9QXA");

    CloudStreetHouse mia;
    mia.userId = previewText("a");
    mia.name = previewText("Mia");
    mia.updatedAt = now;
    mia.open = true;
    mia.bond = previewBond(9, 2, 30, true);
    // Nori has the id and code of the card in Mia's friend entry; Mochi stands on the street only.
    mia.pets = {previewStreetPet("p1", "CAT-7K3P9QXA", "Nori", "asleep"), previewStreetPet("p4", "CAT-2M8T4QXA", "Mochi", "walking")};
    CloudStreetHouse leo;
    leo.userId = previewText("b");
    leo.name = previewText("Leo");
    leo.updatedAt = now.addSecs(-2 * previewHour);
    // Leo's house is the closed one: it was updated two hours before `now` and gets no pets here,
    // so the street shows both kinds.
    leo.open = false;
    leo.bond = previewBond(1, 1, 7, false);
    social.street = {mia, leo};

    CloudFriend miaFriend;
    miaFriend.userId = previewText("a");
    miaFriend.name = previewText("Mia");
    miaFriend.since = now;
    miaFriend.bond = previewBond(9, 2, 30, true);
    miaFriend.doneToday = previewWords({"pat"});
    miaFriend.pets = {previewNori(), previewPip()};
    CloudFriend leoFriend;
    leoFriend.userId = previewText("b");
    leoFriend.name = previewText("Leo");
    leoFriend.since = now;
    leoFriend.bond = previewBond(1, 1, 7, false);
    leoFriend.doneToday = QStringList();
    leoFriend.pets = {previewPip()};
    social.friends = {miaFriend, leoFriend};

    // The user id "k" and the name Kai match the "friend.request" notice, so the notice and the
    // waiting request speak of the same person.
    social.incoming = {{previewText("k"), previewText("Kai"), std::nullopt, now}};
    // Only the bed is owned, which gives the shop one item of that kind beside two still for sale.
    social.items = {
        previewItem("prop_bowl", "Food Bowl", "Pets come to it to eat now and then.", 150, "props/bowl.png", false),
        previewItem("prop_bed", "Pet Bed", "Pets curl up in it to sleep.", 300, "props/bed.png", true),
        previewItem("prop_scratcher", "Scratching Post", "Pets bat at its pom-pom.", 250, "props/scratcher.png", false),
    };
    return social;
}

std::vector<CloudPetListing> listings(const QDateTime& now)
{
    const char* window = "Loves the window, purrs a lot.";
    struct Row {
        const char* id;
        qint64 price;
        std::optional<const char*> note;
        const char* seller;
        bool mine;
        const char* petId;
        const char* code;
        const char* name;
        std::optional<const char*> tier;
        std::optional<QStringList> parents;
    };
    // The second row covers the gaps: no note, no tier, but two parents, given by the ids of Nori
    // and DODO. The fourth is the user's own listing, with the seller name matching the account's
    // display name.
    const Row rows[] = {
        {"1", 1200, window, "Mia", false, "l1", "CAT-1K3P9QX", "Mochi", "standard", std::nullopt},
        {"2", 400, std::nullopt, "Leo", false, "l2", "CAT-2K3P9QX", "Bean", std::nullopt, previewWords({"p1", "p3"})},
        {"3", 900, window, "Sora", false, "l3", "CAT-3K3P9QX", "Taro", "standard", std::nullopt},
        {"4", 700, window, "Juna", true, "l4", "CAT-4K3P9QX", "Biscuit", "standard", std::nullopt},
    };
    std::vector<CloudPetListing> out;
    for (const Row& row : rows) {
        CloudPetListing listing;
        listing.id = previewText(row.id);
        listing.priceCoins = row.price;
        // Note and tier are assigned only when the row has them, since dereferencing an empty
        // optional is undefined.
        if (row.note)
            listing.note = previewText(*row.note);
        listing.listedAt = now;
        listing.seller = previewText(row.seller);
        listing.mine = row.mine;
        listing.pet.id = previewText(row.petId);
        listing.pet.code = previewText(row.code);
        listing.pet.name = previewText(row.name);
        listing.pet.species = previewText("cat");
        listing.pet.breed = previewText("British Shorthair");
        listing.pet.sex = previewText("female");
        if (row.tier)
            listing.pet.tier = previewText(*row.tier);
        listing.pet.parents = row.parents;
        out.push_back(std::move(listing));
    }
    return out;
}

// One litter for each stage. The first was asked for by the friend and is undecided, so it has no
// size, decision date or kittens; the second was asked for by the user and is born.
std::vector<CloudLitter> litters(const QDateTime& now)
{
    CloudLitter waiting;
    waiting.id = previewText("w");
    waiting.status = previewText("requested");
    waiting.requestedAt = now;
    waiting.askedByMe = false;
    waiting.friendName = previewText("Mia");
    waiting.parents = {previewNori(), previewDodo()};

    CloudLitter born;
    born.id = previewText("b");
    born.status = previewText("born");
    // Has to equal the number of kittens listed below; nothing derives it from them.
    born.size = 4;
    born.requestedAt = now;
    born.decidedAt = now;
    born.askedByMe = true;
    born.friendName = previewText("Mia");
    born.parents = {previewNori()};
    // The owners alternate between Juna and Mia, and `mine` is true exactly where the owner is
    // Juna. The third kitten is the one in the "failed" state.
    born.kittens = {
        previewKitten("1", "CAT-K1", "Nodo", "诺兜", true, "Juna", "s1", "submitted"),
        previewKitten("2", "CAT-K2", "Mido", "米豆", false, "Mia", "s2", "submitted"),
        previewKitten("3", "CAT-K3", "Dori", "兜丽", true, "Juna", "s3", "failed"),
        previewKitten("4", "CAT-K4", "Nono", "诺诺", false, "Mia", "s4", "submitted"),
    };
    return {waiting, born};
}

CloudLitterRules litterRules()
{
    CloudLitterRules rules;
    // Percentages by litter size: 5 + 11 + 19 + 23 + 20 + 13 + 6 + 2.5 + 0.5 = 100. The keys are
    // text, and a change to one share needs an equal change elsewhere to keep the sum.
    rules.odds = {{previewText("1"), 5},  {previewText("2"), 11}, {previewText("3"), 19},  {previewText("4"), 23}, {previewText("5"), 20},
                  {previewText("6"), 13}, {previewText("7"), 6},  {previewText("8"), 2.5}, {previewText("9"), 0.5}};
    // With the sample bonds, Mia at level 2 reaches this and Leo at level 1 does not.
    rules.minBondLevel = 2;
    rules.maxLittersPerPet = 3;
    rules.cooldownDays = 14;
    return rules;
}

std::vector<CloudKeptPet> kept()
{
    CloudKeptPet pet;
    pet.id = previewText("p1");
    pet.code = previewText("CAT-8H2M4VQD");
    pet.name = previewText("Mochi");
    pet.species = previewText("cat");
    pet.localObjectId = previewText("me/none");
    pet.status = previewText("kept");
    return {pet};
}

// Written into the installed demo pet's folder by the teach step; the two optional fields stay
// empty.
CloudPet demoPetRecord()
{
    return CloudPet{demoPetCloudId(), previewText("CAT-PREVIEW1"), std::nullopt, std::nullopt};
}

} // namespace PreviewFixtures

void applyPreviewFixtures(const std::optional<QString>& value, const std::optional<QString>& route,
                          const Clock& clock, const PreviewTargets& targets)
{
    if (!value)
        return;
    // Read once, so that dates in different stores agree: "one hour ago" is the same instant in
    // the history and in the notices.
    const QDateTime now = clock.now();
    namespace F = PreviewFixtures;

    // Comes before the "out" check because a signed-out preview still needs the catalogue. A
    // target that is not set is skipped, here and in the steps below.
    if (targets.account)
        previewStep("account", [&] { targets.account->loadFixtures(F::account(*value, route, now)); });
    // Signed out, the catalogue is all there is.
    if (*value == QLatin1String("out"))
        return;

    if (targets.market)
        previewStep("market", [&] {
            std::vector<CloudWork> works = F::works(now);
            // Has to run before `works` is moved away in the call below; afterwards the list could
            // be empty.
            std::vector<CloudWork> mine = F::ownWorks(works);
            targets.market->loadFixtures(std::move(works), std::move(mine), F::notices(now));
        });
    if (targets.social)
        previewStep("social", [&] {
            F::Social social = F::social(now);
            targets.social->applyFixtures(std::move(social.friendCode), std::move(social.friends),
                                          std::move(social.incoming), {}, std::move(social.items),
                                          std::move(social.street));
        });
    if (targets.hall)
        previewStep("hall", [&] { targets.hall->loadFixtures(F::listings(now)); });
    if (targets.litters)
        previewStep("litters", [&] { targets.litters(F::litters(now), F::litterRules()); });

    // An absent route equals no text, so this is skipped without a separate check. The step also
    // needs a shelf to take the pet from and a receiver for the request.
    if (route == QLatin1String("share") && targets.shelf && targets.share)
        previewStep("share", [&] {
            for (const ObjectPackage& starter : targets.shelf->starterTemplates()) {
                if (starter.manifest.hasTag(QStringLiteral("pet"))) {
                    targets.share(ShareRequest{starter});
                    // Only the first starter tagged "pet" is shared; when none has the tag, no
                    // request is made.
                    break;
                }
            }
        });

    if ((route == QLatin1String("teach") || route == QLatin1String("teach-moves")) && targets.shelf && targets.demoPet)
        previewStep("teach", [&] {
            // An empty result means there is no demo pet; the step then ends without an error and
            // leaves the Studio's route alone.
            const std::optional<ObjectPackage> demo = targets.demoPet();
            if (!demo)
                return;
            std::optional<ObjectPackage> installed;
            // Caught here and not by previewStep, so a failed installation ends the step without a
            // log line.
            try {
                installed = targets.shelf->install(demo->root());
            } catch (...) {
                // Without the pet the route has nothing to teach.
                return;
            }
            // A step of its own: if the record cannot be written, that is logged and the Studio
            // still opens on the pet. It goes to the installed copy's folder, not to the package
            // it came from.
            previewStep("demo pet record", [&] { CloudPet::write(F::demoPetRecord(), installed->root()); });
            if (targets.routeStudio)
                targets.routeStudio(StudioRoute::teach(installed->manifest.id));
        });

    if (targets.backup)
        previewStep("kept pets", [&] { targets.backup->loadFixtures(F::kept()); });
}

namespace {

// Where the app's litters go.
std::function<void(std::vector<CloudLitter>, CloudLitterRules)> previewLittersTarget()
{
    // The shared store is looked up when the litters arrive, not when this function is made.
    return [](std::vector<CloudLitter> litters, CloudLitterRules rules) {
        CloudLitters::shared().loadFixtures(std::move(litters), std::move(rules));
    };
}

} // namespace

// Gathers the app's shared objects and takes value and route from the preview settings. The
// shared() calls for the plain pointers run even when there is no preview value, since only the
// other overload checks for that.
void applyPreviewFixtures()
{
    PreviewTargets targets;
    targets.account = &CloudAccount::shared();
    targets.market = &CloudMarket::shared();
    targets.social = &CloudSocial::shared();
    targets.hall = &CloudHall::shared();
    targets.litters = previewLittersTarget();
    targets.shelf = &Shelf::shared();
    // Wrapped in lambdas, so the sharing page, the Studio and the demo package are not touched
    // unless a route asks for them.
    targets.share = [](ShareRequest request) { ShareToMarket::shared().setRequest(std::move(request)); };
    targets.routeStudio = [](StudioRoute route) { Studio::shared().setRoute(route); };
    targets.demoPet = [] { return demoCatPackage(); };
    targets.backup = &CloudBackup::shared();
    applyPreviewFixtures(previewValue(), previewRoute(), Clock::system(), targets);
}
