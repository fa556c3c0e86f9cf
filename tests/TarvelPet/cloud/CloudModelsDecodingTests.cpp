/*
 * Holds the cloud records to the wire format. Canned replies are loaded as JSON trees, edited at
 * one dotted path where needed, and run through CloudCodec; a DecodeError then has to carry the
 * expected kind and path. Two tables drive most of this through plain function pointers, so a row
 * can pair any reply with any record type. The later tests look at the values that come out: keys
 * and texts kept as sent, absent optionals, and texts from the backend folded and cut as they
 * enter, down to the server's error code in a CloudError.
 */
#include "CloudReplyFixtures.h"
#include "HostileTexts.h"
#include "base/CloudError.h"
#include "market/WorkSeries.h"

#include <gtest/gtest.h>

using TarvelKit::DecodeError;
using TarvelKit::JSONDecoder;
using TarvelKit::JSONValue;
using Kind = DecodeError::Kind;
namespace Fixtures = CloudReplyFixtures;

namespace {

using Decode = void (*)(const JSONValue&);

// Drops the record, because the tables below need only to know whether decoding throws. One plain
// function for each type gives the rows pointers of the same Decode type.
template <class T>
void decodeAs(const JSONValue& reply)
{
    (void)CloudCodec<T>::decode(JSONDecoder(reply));
}

// The rights reader of the account store reads only "id" and "rights" of each "my_pets" element.
struct PetRights {
    QString id;
    std::optional<CloudRights> rights;
    // Nothing here specialises CloudCodec for this type; decodeAs<std::vector<PetRights>> reaches
    // it through this function.
    static PetRights decode(const JSONDecoder& d)
    {
        const CloudReader r(d);
        // The id is required and the rights are optional, so a pet without rights still reads.
        return {r.required<QString>(QStringLiteral("id")), r.optional<CloudRights>(QStringLiteral("rights"))};
    }
};

// This reply is an object whose items key holds the list, so the notices can't be read from the
// top with decodeAs.
void decodeNotices(const JSONValue& reply)
{
    (void)CloudReader(JSONDecoder(reply)).required<std::vector<CloudNotice>>(QStringLiteral("items"));
}

// Where a fault lies, as one dotted key path: the path of the error, and for a missing key the key.
QString faultPath(const DecodeError& e)
{
    // For a missing key the error's path stops at the object that should hold it, so the key is
    // read out of the detail. Removing 1.stats gives the path 1 and the key stats, joined as
    // 1.stats.
    QStringList path = e.path();
    if (e.kind() == Kind::KeyNotFound) {
        const qsizetype open = e.detail().indexOf(u'“');
        const qsizetype close = e.detail().indexOf(u'”');
        // Takes what stands between the quotes: for “odds” with the quotes at 0 and 5, the length
        // is 5 - 0 - 1 = 4, from position 1.
        path.append(e.detail().mid(open + 1, close - open - 1));
    }
    return path.join(u'.');
}

} // namespace

TEST(CloudModelsDecoding, EveryCannedReplyDecodes)
{
    // The my_pets reply stands twice because two readers share it: the whole record, and the
    // narrow one that takes only the rights.
    struct Case {
        const char* reply;
        Decode decode;
    } cases[] = {
        {"me", decodeAs<CloudMe>},
        {"update_profile", decodeAs<CloudMe>},
        {"update_avatar", decodeAs<CloudMe>},
        {"wallet_history", decodeAs<std::vector<CloudEntry>>},
        {"my_pets", decodeAs<std::vector<CloudKeptPet>>},
        {"my_pets", decodeAs<std::vector<PetRights>>},
        {"my_gifts", decodeAs<std::vector<CloudGift>>},
        {"adoption_center", decodeAs<std::vector<CloudAdoptable>>},
        {"adopt", decodeAs<CloudAdopted>},
        {"catalog", decodeAs<CloudCatalog>},
        {"market_list", decodeAs<std::vector<CloudWork>>},
        {"my_works", decodeAs<std::vector<CloudWork>>},
        {"my_reactions", decodeAs<std::vector<CloudWork>>},
        {"market_work", decodeAs<CloudWork>},
        {"market-publish", decodeAs<CloudWork>},
        {"notifications_list", decodeNotices},
        {"comments_list", decodeAs<std::vector<CloudComment>>},
        {"author_dashboard", decodeAs<CloudDashboard>},
        {"friends_list", decodeAs<CloudFriendsList>},
        {"visits_to_me", decodeAs<std::vector<CloudVisit>>},
        {"items_catalog", decodeAs<std::vector<CloudItem>>},
        {"my_items", decodeAs<std::vector<CloudItem>>},
        {"street", decodeAs<std::vector<CloudStreetHouse>>},
        {"my_postcards", decodeAs<std::vector<CloudPostcard>>},
        {"my_guestbook", decodeAs<std::vector<CloudGuest>>},
        {"my_year", decodeAs<CloudYear>},
        {"pet_listings", decodeAs<std::vector<CloudPetListing>>},
        {"my_litters", decodeAs<std::vector<CloudLitter>>},
        {"litter_rules", decodeAs<CloudLitterRules>},
        {"generate-quote", decodeAs<CloudQuote>},
        {"generate-job", decodeAs<CloudTrainingJob>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const JSONValue reply = Fixtures::tree(QString::fromUtf8(c.reply));
        try {
            c.decode(reply);
        } catch (const DecodeError& e) {
            // Not fatal, so one run names each reply that fails to decode; an exception of another
            // type would still end the test.
            ADD_FAILURE() << e.describe().toStdString();
        }
    }
}

// Every row makes one edit to a canned reply and then expects either a fault of a given kind at a
// given path or a decode without one. One bad element is enough to fail a whole list: a single
// work without stats sinks the market list.
TEST(CloudModelsDecoding, RequiredOptionalAndListRulesAcrossTheRecords)
{
    // Whole numbers must lie within plus or minus 2^53 - 1 = 9007199254740991. Beyond that a
    // double can no longer tell neighbouring integers apart: 9007199254740993 would round to
    // 9007199254740992, so a balance of 2^53 is refused and not taken as exact.
    struct Case {
        const char* name;
        // Among the dates given a bad text here, founder_bonus.until is the exception: "soon"
        // there leaves the catalog readable, while a text that is no date in a history line, a
        // friend request or a listing fails the reply.
        const char* reply;
        // The same reply can be read as different records: my_pets without files fails as
        // CloudKeptPet, while the rights reader accepts a pet without rights.
        Decode decode;
        // Dots part the steps and numbers index lists, so 0.files.2.path is the path of the third
        // file of the first pet.
        const char* path;  // the member edited
        // Null and gone are different edits. A required member faults on both, with ValueNotFound
        // for null and KeyNotFound for gone, while an optional one reads as absent in either case.
        const char* value; // JSON set there, or nullptr to remove the member
        // Empty when the reply must still decode. TypeMismatch is for a wrong JSON type, as "3"
        // for a balance; DataCorrupted is for the right type with a value that can't be used, as
        // 3.5 for a balance or a date without a time. Optional members are not lax about type:
        // redo as "yes" still fails.
        std::optional<Kind> fails;
        // A fault inside a list or map names the element: tags of ["a", 2] fail at 1.tags.1. A
        // kitten's names of {"en": null} fail at 0.kittens.0.names.en, and as TypeMismatch, since
        // an entry for a language must be text.
        const char* at = ""; // the fault's key path
    } cases[] = {
        // Account records.
        {"me without coins", "me", decodeAs<CloudMe>, "coins", nullptr, Kind::KeyNotFound, "coins"},
        {"me without entitlements", "me", decodeAs<CloudMe>, "entitlements", nullptr, Kind::KeyNotFound, "entitlements"},
        {"me without vouchers", "me", decodeAs<CloudMe>, "vouchers", nullptr, {}},
        {"me without looks_today", "me", decodeAs<CloudMe>, "looks_today", nullptr, {}},
        {"me without admin", "me", decodeAs<CloudMe>, "admin", nullptr, {}},
        {"me without official", "me", decodeAs<CloudMe>, "official", nullptr, {}},
        {"me with a null display name", "me", decodeAs<CloudMe>, "display_name", "null", {}},
        {"me with a numeric display name", "me", decodeAs<CloudMe>, "display_name", "5", Kind::TypeMismatch, "display_name"},
        {"me with vouchers as text", "me", decodeAs<CloudMe>, "vouchers", "\"2\"", Kind::TypeMismatch, "vouchers"},
        {"me with a null user id", "me", decodeAs<CloudMe>, "user_id", "null", Kind::ValueNotFound, "user_id"},
        {"me with a newer server field", "me", decodeAs<CloudMe>, "newer_field", R"({"x":[1,null]})", {}},
        {"an entitlement without quantity", "me", decodeAs<CloudMe>, "entitlements.1.quantity", nullptr, Kind::KeyNotFound,
         "entitlements.1.quantity"},
        {"a balance of 3.5", "me", decodeAs<CloudMe>, "coins.balance", "3.5", Kind::DataCorrupted, "coins.balance"},
        {"a balance written as text", "me", decodeAs<CloudMe>, "coins.balance", "\"3\"", Kind::TypeMismatch, "coins.balance"},
        {"a balance of 2^53", "me", decodeAs<CloudMe>, "coins.balance", "9007199254740992", Kind::DataCorrupted,
         "coins.balance"},
        {"a balance of 2^53 - 1", "me", decodeAs<CloudMe>, "coins.balance", "9007199254740991", {}},
        {"a balance of -(2^53 - 1)", "me", decodeAs<CloudMe>, "coins.balance", "-9007199254740991", {}},
        {"a balance of 1e300", "me", decodeAs<CloudMe>, "coins.balance", "1e300", Kind::DataCorrupted, "coins.balance"},
        {"a history line without a date", "wallet_history", decodeAs<std::vector<CloudEntry>>, "1.created_at", nullptr,
         Kind::KeyNotFound, "1.created_at"},
        {"a history date without a time", "wallet_history", decodeAs<std::vector<CloudEntry>>, "0.created_at",
         "\"2025-03-01\"", Kind::DataCorrupted, "0.created_at"},
        {"a history date without a fraction", "wallet_history", decodeAs<std::vector<CloudEntry>>, "0.created_at",
         "\"2025-03-01T12:00:00Z\"", {}},
        {"a kept pet without files", "my_pets", decodeAs<std::vector<CloudKeptPet>>, "1.files", nullptr, Kind::KeyNotFound,
         "1.files"},
        {"a kept file with a null size", "my_pets", decodeAs<std::vector<CloudKeptPet>>, "0.files.1.bytes", "null", {}},
        {"a kept file without a path", "my_pets", decodeAs<std::vector<CloudKeptPet>>, "0.files.2.path", nullptr,
         Kind::KeyNotFound, "0.files.2.path"},
        {"a pet without rights, read for rights", "my_pets", decodeAs<std::vector<PetRights>>, "1.rights", nullptr, {}},
        {"a made count of 1.5", "my_pets", decodeAs<std::vector<PetRights>>, "0.rights.made.sit_down", "1.5",
         Kind::DataCorrupted, "0.rights.made.sit_down"},
        {"a gift without a code", "my_gifts", decodeAs<std::vector<CloudGift>>, "0.code", nullptr, {}},
        {"a gift without a status", "my_gifts", decodeAs<std::vector<CloudGift>>, "1.status", nullptr, Kind::KeyNotFound,
         "1.status"},
        {"an adoptable name that is not text", "adoption_center", decodeAs<std::vector<CloudAdoptable>>, "0.name.en", "5",
         Kind::TypeMismatch, "0.name.en"},
        {"an adoptable with a null card", "adoption_center", decodeAs<std::vector<CloudAdoptable>>, "0.card", "null", {}},
        {"a temperament as text", "adoption_center", decodeAs<std::vector<CloudAdoptable>>, "0.card.temperament",
         "\"calm\"", Kind::TypeMismatch, "0.card.temperament"},
        {"an adoption without its origin", "adopt", decodeAs<CloudAdopted>, "adopted_from_code", nullptr, {}},
        {"an adoption without a code", "adopt", decodeAs<CloudAdopted>, "code", nullptr, Kind::KeyNotFound, "code"},
        // Catalog.
        {"a catalog without coin packs", "catalog", decodeAs<CloudCatalog>, "coin_packs", nullptr, Kind::KeyNotFound,
         "coin_packs"},
        {"a catalog without features", "catalog", decodeAs<CloudCatalog>, "features", nullptr, Kind::KeyNotFound, "features"},
        {"features without tools", "catalog", decodeAs<CloudCatalog>, "features.tools", nullptr, Kind::KeyNotFound,
         "features.tools"},
        {"a catalog without free looks", "catalog", decodeAs<CloudCatalog>, "free_looks_per_account", nullptr,
         Kind::KeyNotFound, "free_looks_per_account"},
        {"a catalog without offers", "catalog", decodeAs<CloudCatalog>, "offers", nullptr, {}},
        {"a founder end that is not a date", "catalog", decodeAs<CloudCatalog>, "founder_bonus.until", "\"soon\"", {}},
        {"a plan without packs", "catalog", decodeAs<CloudCatalog>, "tiers.lite.packs", nullptr, Kind::KeyNotFound,
         "tiers.lite.packs"},
        // Market.
        {"a market list with a work without stats", "market_list", decodeAs<std::vector<CloudWork>>, "1.stats", nullptr,
         Kind::KeyNotFound, "1.stats"},
        {"a work without a version", "market_list", decodeAs<std::vector<CloudWork>>, "0.version", nullptr, {}},
        {"a work with a null version", "market_list", decodeAs<std::vector<CloudWork>>, "0.version", "null", {}},
        {"a version without capabilities", "market_list", decodeAs<std::vector<CloudWork>>, "0.version.capabilities",
         nullptr, Kind::KeyNotFound, "0.version.capabilities"},
        {"a source without its author's name", "market_list", decodeAs<std::vector<CloudWork>>,
         "0.adapted_from.author_name", nullptr, Kind::KeyNotFound, "0.adapted_from.author_name"},
        {"a null source", "market_list", decodeAs<std::vector<CloudWork>>, "0.adapted_from", "null", {}},
        {"a counter of 3.5", "market_list", decodeAs<std::vector<CloudWork>>, "0.stats.likes", "3.5", Kind::DataCorrupted,
         "0.stats.likes"},
        {"a counter of 3", "market_list", decodeAs<std::vector<CloudWork>>, "0.stats.likes", "3", {}},
        {"a deleted flag as text", "market_list", decodeAs<std::vector<CloudWork>>, "0.author.deleted", "\"yes\"",
         Kind::TypeMismatch, "0.author.deleted"},
        {"a tag that is not text", "market_list", decodeAs<std::vector<CloudWork>>, "1.tags", R"(["a", 2])",
         Kind::TypeMismatch, "1.tags.1"},
        {"one work without its marks", "market_work", decodeAs<CloudWork>, "mine", nullptr, Kind::KeyNotFound, "mine"},
        {"a notice with an empty payload", "notifications_list", decodeNotices, "items.0.payload", "{}", {}},
        {"a notice without a payload", "notifications_list", decodeNotices, "items.0.payload", nullptr, Kind::KeyNotFound,
         "items.0.payload"},
        {"a comment with a null parent", "comments_list", decodeAs<std::vector<CloudComment>>, "1.parent_id", "null", {}},
        {"a comment author without a name", "comments_list", decodeAs<std::vector<CloudComment>>, "0.author.name", nullptr,
         Kind::KeyNotFound, "0.author.name"},
        {"a dashboard without days", "author_dashboard", decodeAs<CloudDashboard>, "daily", "[]", {}},
        {"a day without its day", "author_dashboard", decodeAs<CloudDashboard>, "daily.0.day", nullptr, Kind::KeyNotFound,
         "daily.0.day"},
        // Social.
        {"friends without outgoing", "friends_list", decodeAs<CloudFriendsList>, "outgoing", nullptr, Kind::KeyNotFound,
         "outgoing"},
        {"a friend with a null bond", "friends_list", decodeAs<CloudFriendsList>, "friends.0.bond", "null", {}},
        {"a friend without pets", "friends_list", decodeAs<CloudFriendsList>, "friends.0.pets", nullptr, Kind::KeyNotFound,
         "friends.0.pets"},
        {"a friend with no pets", "friends_list", decodeAs<CloudFriendsList>, "friends.0.pets", "[]", {}},
        {"a friend's card without a code", "friends_list", decodeAs<CloudFriendsList>, "friends.0.pets.0.code", nullptr,
         Kind::KeyNotFound, "friends.0.pets.0.code"},
        {"a request dated in words", "friends_list", decodeAs<CloudFriendsList>, "incoming.0.created_at", "\"yesterday\"",
         Kind::DataCorrupted, "incoming.0.created_at"},
        {"a visitor's portrait without a path", "visits_to_me", decodeAs<std::vector<CloudVisit>>, "0.pet.portrait.path",
         nullptr, Kind::KeyNotFound, "0.pet.portrait.path"},
        {"an item without a price", "items_catalog", decodeAs<std::vector<CloudItem>>, "0.price_coins", nullptr, {}},
        {"an item with a null end", "items_catalog", decodeAs<std::vector<CloudItem>>, "0.ends_at", "null", {}},
        {"an item without sold", "items_catalog", decodeAs<std::vector<CloudItem>>, "0.sold", nullptr, Kind::KeyNotFound,
         "0.sold"},
        {"an item without founders_only", "items_catalog", decodeAs<std::vector<CloudItem>>, "0.founders_only", nullptr,
         Kind::KeyNotFound, "0.founders_only"},
        {"an item without owned", "my_items", decodeAs<std::vector<CloudItem>>, "0.owned", nullptr, Kind::KeyNotFound,
         "0.owned"},
        {"a year without a best friend", "my_year", decodeAs<CloudYear>, "best_friend", nullptr, {}},
        {"a year without postcards", "my_year", decodeAs<CloudYear>, "postcards", nullptr, Kind::KeyNotFound, "postcards"},
        {"a house without open", "street", decodeAs<std::vector<CloudStreetHouse>>, "0.open", nullptr, {}},
        {"a house without pets", "street", decodeAs<std::vector<CloudStreetHouse>>, "0.pets", nullptr, Kind::KeyNotFound,
         "0.pets"},
        {"a guest line with 2.5 visits", "my_guestbook", decodeAs<std::vector<CloudGuest>>, "0.visits", "2.5",
         Kind::DataCorrupted, "0.visits"},
        {"a postcard with a null pet name", "my_postcards", decodeAs<std::vector<CloudPostcard>>, "0.pet_name", "null", {}},
        // Pet cards and the hall.
        {"a listed pet with empty files", "pet_listings", decodeAs<std::vector<CloudPetListing>>, "0.pet.files", "{}", {}},
        {"a listed pet without files", "pet_listings", decodeAs<std::vector<CloudPetListing>>, "0.pet.files", nullptr,
         Kind::KeyNotFound, "0.pet.files"},
        {"a listing date without a fraction", "pet_listings", decodeAs<std::vector<CloudPetListing>>, "0.listed_at",
         "\"2025-03-01T12:00:00Z\"", {}},
        {"a listing date in another form", "pet_listings", decodeAs<std::vector<CloudPetListing>>, "0.listed_at",
         "\"2025-03-01 12:00:00\"", Kind::DataCorrupted, "0.listed_at"},
        {"a file size with a fraction", "pet_listings", decodeAs<std::vector<CloudPetListing>>,
         "0.pet.files.portrait.bytes", "1.5", Kind::DataCorrupted, "0.pet.files.portrait.bytes"},
        {"a file size as text", "pet_listings", decodeAs<std::vector<CloudPetListing>>, "0.pet.files.portrait.bytes",
         "\"1000\"", Kind::TypeMismatch, "0.pet.files.portrait.bytes"},
        // Litters.
        {"a litter without an answer date", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.decided_at", nullptr, {}},
        {"a litter without a size", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.size", nullptr, {}},
        {"a litter without kittens", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.kittens", nullptr,
         Kind::KeyNotFound, "0.kittens"},
        {"a kitten without home", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.kittens.0.home", nullptr,
         Kind::KeyNotFound, "0.kittens.0.home"},
        {"a kitten with a null state", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.kittens.0.state", "null", {}},
        {"a kitten name that is not text", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.kittens.0.names",
         R"({"en": null})", Kind::TypeMismatch, "0.kittens.0.names.en"},
        {"a parent without a code", "my_litters", decodeAs<std::vector<CloudLitter>>, "0.parents.1.code", nullptr,
         Kind::KeyNotFound, "0.parents.1.code"},
        {"rules without odds", "litter_rules", decodeAs<CloudLitterRules>, "odds", nullptr, Kind::KeyNotFound, "odds"},
        {"a weight as text", "litter_rules", decodeAs<CloudLitterRules>, "odds.2", "\"50\"", Kind::TypeMismatch, "odds.2"},
        {"rules with a problem", "litter_rules", decodeAs<CloudLitterRules>, "problem", "\"resting\"", {}},
        // Generation.
        {"a quote without redo", "generate-quote", decodeAs<CloudQuote>, "redo", nullptr, {}},
        {"a quote with redo as text", "generate-quote", decodeAs<CloudQuote>, "redo", "\"yes\"", Kind::TypeMismatch, "redo"},
        {"a quote without a plan", "generate-quote", decodeAs<CloudQuote>, "plan", nullptr, Kind::KeyNotFound, "plan"},
        {"a plan without moves", "generate-quote", decodeAs<CloudQuote>, "plan.moves", nullptr, Kind::KeyNotFound,
         "plan.moves"},
        {"a job without steps", "generate-job", decodeAs<CloudTrainingJob>, "steps", "[]", {}},
        {"a request without packs", "generate-job", decodeAs<CloudTrainingJob>, "request.packs", nullptr, Kind::KeyNotFound,
         "request.packs"},
        {"a step without a status", "generate-job", decodeAs<CloudTrainingJob>, "steps.1.status", nullptr,
         Kind::KeyNotFound, "steps.1.status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits would add up if the rows shared a tree, so each starts from a new one.
        JSONValue reply = Fixtures::tree(QString::fromUtf8(c.reply));
        // A row with a value overwrites the member or adds it, as with newer_field; nullptr
        // removes it.
        if (c.value)
            Fixtures::set(reply, QString::fromUtf8(c.path), JSONValue::parse(c.value));
        else
            Fixtures::remove(reply, QString::fromUtf8(c.path));
        try {
            c.decode(reply);
            // Reached only if nothing was thrown, so a row that names a fault fails here.
            EXPECT_FALSE(c.fails.has_value()) << "decoded";
        } catch (const DecodeError& e) {
            // Fatal, because the next lines dereference c.fails.
            ASSERT_TRUE(c.fails.has_value()) << e.describe().toStdString();
            EXPECT_EQ(e.kind(), *c.fails) << e.describe().toStdString();
            EXPECT_EQ(faultPath(e).toStdString(), c.at);
        }
    }
}

TEST(CloudModelsDecoding, KeepsTheTextsAndKeysAsSent)
{
    const auto me = decodeCloudReply<CloudMe>(Fixtures::bytes(QStringLiteral("me")));
    EXPECT_EQ(me.userId, QStringLiteral("6b1c0d1e-0000-4000-8000-000000000001"));
    EXPECT_EQ(me.coins.available, 100);
    ASSERT_EQ(me.entitlements.size(), 2u);
    EXPECT_EQ(me.entitlements[1].item, QStringLiteral("badge"));
    // The item is optional, so the first entitlement has none while the second names one.
    EXPECT_FALSE(me.entitlements[0].item.has_value());

    const auto pets = decodeCloudReply<std::vector<CloudKeptPet>>(Fixtures::bytes(QStringLiteral("my_pets")));
    const JSONValue tree = Fixtures::tree(QStringLiteral("my_pets"));
    // Decodes the rights object alone, from the raw tree, as only its map keys matter here.
    const auto rights = CloudCodec<CloudRights>::decode(JSONDecoder(*tree.array()->at(0).member(QStringLiteral("rights"))));
    // Map keys are data: "sit_down" stays "sit_down".
    EXPECT_EQ(rights.made, (std::map<QString, qint64>{{QStringLiteral("sit_down"), 2}, {QStringLiteral("walk"), 1}}));
    // A pet may have no files at all, provided the key is there.
    EXPECT_EQ(pets[1].files.size(), 0u);

    const auto notices = CloudReader(JSONDecoder(Fixtures::tree(QStringLiteral("notifications_list"))))
                             .required<std::vector<CloudNotice>>(QStringLiteral("items"));
    const CloudNotice& notice = notices.at(0);
    // Nested payload objects keep their keys too, and a null detail stays a null value.
    EXPECT_EQ(notice.payload.at(QStringLiteral("nested")).member(QStringLiteral("work_id"))->string(),
              QStringLiteral("work-1"));
    // The entry must still be there with a null value; dropping it would lose the difference
    // between a null and a missing detail.
    EXPECT_TRUE(notice.payload.at(QStringLiteral("gone")).isNull());

    // A decomposed "é" stays decomposed in the record.
    const QString decomposed = QStringLiteral("Cafe\u0301");
    JSONValue works = Fixtures::tree(QStringLiteral("market_work"));
    Fixtures::set(works, QStringLiteral("name"), decomposed);
    // QString compares UTF-16 units, so a name composed to a single é, 4 units in place of 5,
    // would fail.
    EXPECT_EQ(CloudCodec<CloudWork>::decode(JSONDecoder(works)).name, decomposed);
}

TEST(CloudModelsDecoding, OptionalsReadAbsentWhenMissingOrNull)
{
    JSONValue me = Fixtures::tree(QStringLiteral("me"));
    // Three members go missing here and two become null below, so both forms of absence are met.
    for (const char* key : {"vouchers", "looks_today", "admin"})
        Fixtures::remove(me, QString::fromUtf8(key));
    Fixtures::set(me, QStringLiteral("display_name"), nullptr);
    Fixtures::set(me, QStringLiteral("official"), nullptr);
    const CloudMe decoded = CloudCodec<CloudMe>::decode(JSONDecoder(me));
    // An optional counts as true when it holds a value, even false or 0, so a member filled with a
    // default in place of staying absent would fail here.
    EXPECT_FALSE(decoded.vouchers || decoded.looksToday || decoded.admin || decoded.displayName || decoded.official);
    // The avatar was not edited: it shows that the record was really read and not left blank.
    EXPECT_TRUE(decoded.avatar.has_value());

    JSONValue listings = Fixtures::tree(QStringLiteral("pet_listings"));
    // The files key is required but its members are not, so an empty object leaves both portrait
    // and visitor absent.
    Fixtures::set(listings, QStringLiteral("0.pet.files"), JSONValue::Object{});
    const auto listing = CloudCodec<std::vector<CloudPetListing>>::decode(JSONDecoder(listings)).at(0);
    EXPECT_FALSE(listing.pet.files.portrait || listing.pet.files.visitor);
    EXPECT_FALSE(listing.pet.species == std::nullopt); // the rest is untouched
}

TEST(CloudModelsDecoding, CamelCaseWireKeysAreNotRead)
{
    JSONValue me = Fixtures::tree(QStringLiteral("me"));
    Fixtures::remove(me, QStringLiteral("display_name"));
    // The camel-case key is passed over like any unknown one, so the optional name reads as absent
    // and nothing throws.
    Fixtures::set(me, QStringLiteral("displayName"), "Ann");
    EXPECT_FALSE(CloudCodec<CloudMe>::decode(JSONDecoder(me)).displayName.has_value());

    // The tree still lacks display_name, but the decode above showed that this is allowed, so the
    // exception must come from user_id, which is required.
    Fixtures::remove(me, QStringLiteral("user_id"));
    Fixtures::set(me, QStringLiteral("userId"), "u1");
    EXPECT_THROW(CloudCodec<CloudMe>::decode(JSONDecoder(me)), DecodeError);
}

// The first text is not complete JSON; the second is valid JSON but an object where a list is
// wanted. Both end in a DecodeError, so a caller needs only one catch for a reply it can't read.
TEST(CloudModelsDecoding, AReplyThatIsNotJSONFailsLikeABadRecord)
{
    EXPECT_THROW(decodeCloudReply<CloudYear>("{\"visits_made\": "), DecodeError);
    EXPECT_THROW(decodeCloudReply<std::vector<CloudWork>>("{}"), DecodeError);
}

namespace {

// A backend that sends texts of 200,000 characters (a comment, its author's name, a work's
// localized title) leaves each record with at most cloudTextLimit of them; a text at the limit is
// kept whole, and the cut never leaves half a surrogate pair.
TEST(CloudModelsDecoding, TextsAreCutAtTheLimitWhenDecoded)
{
    const QString huge(200'000, u'a');
    // Exactly at the limit, so a cut that began one character too early would show.
    const QString atLimit(cloudTextLimit, u'b');
    // A pair whose high half falls on the last place within the limit.
    const QString paired = QString(cloudTextLimit - 1, u'c') + QStringLiteral("\U0001F408") + QStringLiteral("tail");
    JSONValue::Object author{{QStringLiteral("name"), JSONValue(huge)}};
    // Holds the members CloudComment needs; parent_id can be left out because it is optional.
    JSONValue::Object comment{{QStringLiteral("id"), JSONValue(atLimit)},
                              {QStringLiteral("created_at"), JSONValue(QStringLiteral("2026-01-02T03:04:05Z"))},
                              {QStringLiteral("author"), JSONValue(author)},
                              {QStringLiteral("lang"), JSONValue(paired)},
                              {QStringLiteral("text"), JSONValue(huge)},
                              {QStringLiteral("translated"), JSONValue(false)},
                              {QStringLiteral("likes"), JSONValue(0.0)},
                              {QStringLiteral("mine"), JSONValue(false)}};
    const CloudComment decoded = CloudCodec<CloudComment>::decode(JSONDecoder(JSONValue(comment)));
    EXPECT_EQ(decoded.text.size(), cloudTextLimit);
    // A record inside a record is cut by the same rule.
    EXPECT_EQ(decoded.author.name.size(), cloudTextLimit);
    EXPECT_EQ(decoded.id, atLimit);
    // The cat is two UTF-16 units: its high half is the last unit within the limit and its low
    // half the first outside. Cutting there would leave a lone half, so the whole pair goes and
    // one unit less than the limit stays. With a limit of 10, nine c would remain.
    EXPECT_EQ(decoded.lang, QString(cloudTextLimit - 1, u'c'));

    // A localized text is a map from language to text and not a plain string member, so its cut is
    // checked apart.
    const auto title = CloudCodec<TarvelKit::LocalizedText>::decode(
        JSONDecoder(JSONValue(JSONValue::Object{{QStringLiteral("en"), JSONValue(huge)}})));
    EXPECT_EQ(title.resolved({QStringLiteral("en")}).size(), cloudTextLimit);
}

// Every text of the backend's enters through one fold, whatever record holds it: a name, a
// notice's payload however deep, a localized title and a list of texts become one clean line of at
// most cloudTextLimit; a comment's text and a description keep their line breaks. One table of
// hostile texts, at the backend's limit.
TEST(CloudModelsDecoding, EveryTextOfTheBackendIsFoldedWhereItEnters)
{
    // Each case gives the raw text and two expected forms: label, folded to one line, and
    // paragraphs, which keeps its line breaks. Both are made for the limit passed here, so it has
    // to be the one the decoder uses.
    for (const HostileTexts::Case& c : HostileTexts::cases(cloudTextLimit)) {
        SCOPED_TRACE(c.name);
        const JSONValue text(c.text);
        // The hostile text goes into two members of one comment that follow different rules, so a
        // fold applied to the wrong member shows up.
        JSONValue::Object comment{{QStringLiteral("id"), JSONValue(QStringLiteral("c1"))},
                                  {QStringLiteral("created_at"), JSONValue(QStringLiteral("2026-01-02T03:04:05Z"))},
                                  {QStringLiteral("author"), JSONValue(JSONValue::Object{{QStringLiteral("name"), text}})},
                                  {QStringLiteral("lang"), JSONValue(QStringLiteral("en"))},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("translated"), JSONValue(false)},
                                  {QStringLiteral("likes"), JSONValue(0.0)},
                                  {QStringLiteral("mine"), JSONValue(false)}};
        const CloudComment decoded = CloudCodec<CloudComment>::decode(JSONDecoder(JSONValue(comment)));
        // A name has to stay on one line, so label is expected; the comment's body expects
        // paragraphs.
        EXPECT_EQ(decoded.author.name, c.label);
        EXPECT_EQ(decoded.text, c.paragraphs);

        // This record is declared with the market code and not with the cloud records, yet it must
        // follow the same rules: name and author name fold to one line, and the description keeps
        // its breaks.
        JSONValue::Object series{{QStringLiteral("id"), JSONValue(QStringLiteral("s1"))},
                                 {QStringLiteral("name"), text},
                                 {QStringLiteral("description"), text},
                                 {QStringLiteral("author_name"), text},
                                 {QStringLiteral("source_lang"), JSONValue(QStringLiteral("en"))},
                                 {QStringLiteral("work_ids"), JSONValue(JSONValue::Array{text})},
                                 {QStringLiteral("created_at"), JSONValue(QStringLiteral("2026-01-02T03:04:05Z"))},
                                 {QStringLiteral("mine"), JSONValue(false)}};
        const WorkSeries pack = CloudCodec<WorkSeries>::decode(JSONDecoder(JSONValue(series)));
        EXPECT_EQ(pack.name, c.label);
        EXPECT_EQ(pack.authorName, c.label);
        EXPECT_EQ(pack.description, c.paragraphs);
        // Even an id in a list of texts is folded, element by element, so it comes back as label.
        EXPECT_EQ(pack.workIds, QStringList{c.label});

        // The call to resolved picks the text for the wanted language, en here, and that text must
        // already be folded to one line.
        const auto title = CloudCodec<TarvelKit::LocalizedText>::decode(
            JSONDecoder(JSONValue(JSONValue::Object{{QStringLiteral("en"), text}})));
        EXPECT_EQ(title.resolved({QStringLiteral("en")}), c.label);

        // A notice of a kind this app does not know shows its payload's text.
        JSONValue::Object notice{
            {QStringLiteral("id"), JSONValue(1.0)},
            {QStringLiteral("kind"), JSONValue(QStringLiteral("news.unknown"))},
            {QStringLiteral("read"), JSONValue(false)},
            {QStringLiteral("created_at"), JSONValue(QStringLiteral("2026-01-02T03:04:05Z"))},
            {QStringLiteral("payload"),
             JSONValue(JSONValue::Object{{QStringLiteral("text"), text},
                                         {QStringLiteral("deep"), JSONValue(JSONValue::Array{JSONValue(JSONValue::Object{
                                                                      {QStringLiteral("name"), text}})})}})}};
        const CloudNotice read = CloudCodec<CloudNotice>::decode(JSONDecoder(JSONValue(notice)));
        // The result is an optional; the entry is there, so it must hold the folded text and not
        // be empty.
        EXPECT_EQ(read.string(QStringLiteral("text")), std::optional<QString>(c.label));
        // The text sits below a list and an object inside the payload, so the check passes only if
        // the fold walks through arrays and objects alike.
        const JSONValue& deep = read.payload.at(QStringLiteral("deep"));
        // The call to front() below needs an array, so the test stops here without one.
        ASSERT_TRUE(deep.isArray());
        EXPECT_EQ(*deep.array()->front().member(QStringLiteral("name"))->string(), c.label);
    }
}

// The server's words in our sentence: one short line, set apart, whatever the reply held.
TEST(CloudModelsDecoding, TheServersErrorTextIsFoldedCutAndSetApart)
{
    // The cases are made for codeLimit, the bound on a server's code, and not for cloudTextLimit.
    for (const HostileTexts::Case& c : HostileTexts::cases(CloudError::codeLimit)) {
        SCOPED_TRACE(c.name);
        // Words split off at the first space: the code is the first word.
        const QString sent = QString(c.text).replace(u' ', u'_');
        // The underscores keep a text with spaces in one word: "a b" would give only the code a,
        // but a_b stays whole, so the full text reaches the fold and the cut.
        const CloudError error = errorFromReply(JSONValue(JSONValue::Object{{QStringLiteral("message"), JSONValue(sent)}}).serialized(), 500);
        // Only a server error keeps its code, so with another kind the checks below would have
        // nothing to compare.
        ASSERT_EQ(error.kind(), CloudError::Kind::server);
        // The expected text comes from the folding function itself, so the next line checks that
        // it is applied, while isOneCleanLine and the length check judge the result on its own.
        const QString folded = TarvelKit::outsideLabel(sent, CloudError::codeLimit);
        EXPECT_EQ(error.code(), folded);
        EXPECT_TRUE(HostileTexts::isOneCleanLine(error.code()));
        EXPECT_LE(error.code().size(), CloudError::codeLimit);
        // The sentence must hold the folded code, not the text as it was sent.
        EXPECT_EQ(error.message(), QStringLiteral("Something went wrong on our side (\u2068%1\u2069). Try again.").arg(folded));
    }
}

} // namespace
