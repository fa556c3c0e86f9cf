/*
 * Checks how records decoded from cloud replies behave as values: what makes two of them equal and
 * hash alike, what their computed members return, and how QML reads them. Most tests decode a
 * named reply fixture and then change a copy of the record, while a few edit the JSON tree first
 * so that the codec itself sees the change. Expectations mostly sit in tables whose rows run under
 * a trace label, so a failure names its row. Each test decodes its own data, so no state passes
 * between them and their order is free.
 */
#include "CloudReplyFixtures.h"

#include "cloud/CloudDates.h"
#include "platform/Clock.h"

#include <QJSValue>
#include <QQmlEngine>
#include <gtest/gtest.h>

using TarvelKit::JSONDecoder;
using TarvelKit::JSONValue;
namespace Fixtures = CloudReplyFixtures;

namespace {

// T appears only in the return type, so callers must name it. The edits go in one after another
// before decoding, which tests the codec as well as the record. A path is dotted, with a number
// for an array position: "0.decided_at" is that field of the first element.
template <class T>
T decodeEdited(const char* reply, std::initializer_list<std::pair<const char*, JSONValue>> edits)
{
    JSONValue tree = Fixtures::tree(QString::fromUtf8(reply));
    for (const auto& [path, value] : edits)
        Fixtures::set(tree, QString::fromUtf8(path), value);
    return CloudCodec<T>::decode(JSONDecoder(tree));
}

// The parse result is dereferenced unchecked, so pass only text that CloudDates::parse accepts.
QDateTime utc(const char* text)
{
    return *CloudDates::parse(QString::fromUtf8(text));
}

} // namespace

// ---- equality and hashing ----

TEST(CloudModelsEquality, OneFieldApartIsUnequalAndEqualValuesHashAlike)
{
    const CloudWork work = decodeCloudReply<CloudWork>(Fixtures::bytes(QStringLiteral("market_work")));
    CloudWork same = work;
    EXPECT_EQ(work, same);
    EXPECT_EQ(qHash(work), qHash(same));

    // Changing a count one level down, inside stats, must be enough to make the whole work
    // unequal.
    CloudWork liked = work;
    liked.stats.likes += 1;
    EXPECT_NE(work, liked);
    // Identity is separate from equality: a work with another like count is still the same work by
    // id.
    EXPECT_EQ(work.id, liked.id);
    // Unequal values may collide under a hash in general. This pair must not, which shows that the
    // nested count feeds the hash.
    EXPECT_NE(qHash(work), qHash(liked));

    // Texts are equal under canonical equivalence, and hash alike; the record keeps what was sent.
    CloudWork composed = work, decomposed = work;
    // One code point, U+00E9, against a plain e followed by the combining accent U+0301. QString's
    // own == compares code units and would call these two different, so a defaulted comparison of
    // the name would fail here.
    composed.name = QStringLiteral("Caf\u00e9");
    decomposed.name = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    // Equivalence does not stretch to dropping the accent: Cafe without it remains a different
    // name.
    CloudWork other = work;
    other.name = QStringLiteral("Cafe");
    EXPECT_NE(composed, other);
}

TEST(CloudModelsEquality, AbsentDiffersFromEmptyOrFalseOrZero)
{
    // compare returns true when its pair counts as equal, and equal is the result wanted. Where a
    // row joins several conditions with ||, the wanted result is false, so every one of them has
    // to be false. The lambdas capture nothing, as conversion to a plain function pointer demands,
    // so each decodes its own fixture.
    struct Case {
        const char* name;
        bool equal;
        bool (*compare)();
    } cases[] = {
        {"a friend without done_today and one with none done",
         false,
         [] {
             auto a = decodeCloudReply<CloudFriendsList>(Fixtures::bytes(QStringLiteral("friends_list"))).friends.at(0);
             auto b = a;
             a.doneToday.reset();
             b.doneToday = QStringList();
             // The hash must tell absent from empty too, not just ==.
             return a == b || qHash(a) == qHash(b);
         }},
        {"cards whose portrait size is absent and 0",
         false,
         [] {
             auto a = decodeCloudReply<std::vector<CloudVisit>>(Fixtures::bytes(QStringLiteral("visits_to_me"))).at(0).pet;
             auto b = a;
             // The arrow needs a portrait to be present in the fixture; only its size is taken
             // away.
             a.portrait->bytes.reset();
             b.portrait->bytes = 0;
             return a == b;
         }},
        {"quotes whose redo is absent and false",
         false,
         [] {
             auto a = decodeCloudReply<CloudQuote>(Fixtures::bytes(QStringLiteral("generate-quote")));
             auto b = a;
             a.redo.reset();
             b.redo = false;
             return a == b;
         }},
        {"listed pets without parents and with none",
         false,
         [] {
             auto a = decodeCloudReply<std::vector<CloudPetListing>>(Fixtures::bytes(QStringLiteral("pet_listings"))).at(0);
             auto b = a;
             a.pet.parents.reset();
             b.pet.parents = QStringList();
             // Absent and empty parents are different values, yet neither makes a kitten.
             return a == b || a.pet.isKitten() || b.pet.isKitten();
         }},
        {"friends whose bonds differ only in today",
         false,
         [] {
             auto a = decodeCloudReply<CloudFriendsList>(Fixtures::bytes(QStringLiteral("friends_list"))).friends.at(0);
             auto b = a;
             // Flips the flag whatever the fixture holds, so the two are sure to differ. Both bond
             // and today must be present there.
             b.bond->today = !*a.bond->today;
             // The ids must still match, since the bond is no part of a friend's identity.
             return a == b || a.id() != b.id();
         }},
        {"guest lines of one pet with different visits",
         false,
         [] {
             auto a = decodeCloudReply<std::vector<CloudGuest>>(Fixtures::bytes(QStringLiteral("my_guestbook"))).at(0);
             auto b = a;
             b.visits += 1;
             // A changed visit count makes the line unequal but leaves its id alone.
             return a == b || a.id() != b.id();
         }},
        {"notices whose payloads differ in one nested value",
         false,
         [] {
             // This reply is an object with the list under "items", so a reader pulls that key out
             // instead of the whole reply being decoded as a vector.
             const auto items = CloudReader(JSONDecoder(Fixtures::tree(QStringLiteral("notifications_list"))))
                                    .required<std::vector<CloudNotice>>(QStringLiteral("items"));
             auto a = items.at(0);
             auto b = a;
             // The fixture holds 12 here, so equality has to look at the values in the payload and
             // not just its keys.
             b.payload[QStringLiteral("coins")] = 13.0;
             return a == b;
         }},
        {"litters whose decided dates are one with and one without a fraction of zero",
         true,
         [] {
             auto a = decodeEdited<std::vector<CloudLitter>>("my_litters", {{"0.decided_at", "2025-03-02T08:30:00Z"}});
             // 09:30 at +01:00 is 08:30 UTC, the instant used for a. Dates compare as instants, so
             // neither the offset nor the .000 counts.
             auto b = decodeEdited<std::vector<CloudLitter>>("my_litters", {{"0.decided_at", "2025-03-02T09:30:00.000+01:00"}});
             return a == b;
         }},
        {"kittens whose names maps differ by one entry",
         false,
         [] {
             auto a = decodeCloudReply<std::vector<CloudLitter>>(Fixtures::bytes(QStringLiteral("my_litters"))).at(0);
             auto b = a;
             // The entry sits in a map inside a kitten inside a litter, so equality must reach
             // through all three levels.
             b.kittens.at(0).names->erase(QStringLiteral("zh-Hans"));
             return a == b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.compare(), c.equal);
    }
}

// ---- derived members ----

TEST(CloudModelsDerived, GiftIdentity)
{
    // A code, when present, is the id. Otherwise the id is the tier, a hyphen and the creation
    // time in seconds since 1970: 22:13:20Z on 2023-11-14 is 1700000000. Half a second past
    // 23:59:58 on the last day of 1969 is -1.5, hence the two hyphens in "max--1.5", a separator
    // and a minus sign.
    struct Case {
        std::optional<QString> code;
        const char* tier;
        const char* created;
        const char* id;
    } cases[] = {
        {QStringLiteral("GIFT-7Q2M"), "max", "2023-11-14T22:13:20Z", "GIFT-7Q2M"},
        {std::nullopt, "max", "2023-11-14T22:13:20Z", "max-1700000000.0"},
        {std::nullopt, "lite", "2023-11-14T22:13:20.25Z", "lite-1700000000.25"},
        {std::nullopt, "lite", "2023-11-14T22:13:20.1Z", "lite-1700000000.1"},
        {std::nullopt, "max", "1970-01-01T00:00:00Z", "max-0.0"},
        {std::nullopt, "max", "1969-12-31T23:59:58.5Z", "max--1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CloudGift gift{.code = c.code, .tier = QString::fromUtf8(c.tier), .status = QStringLiteral("open"),
                       .createdAt = utc(c.created), .redeemedAt = std::nullopt};
        EXPECT_EQ(gift.id().toStdString(), c.id);
    }
    // Two code-less gifts of one plan bought at one instant share one identity.
    const auto gifts = decodeEdited<std::vector<CloudGift>>("my_gifts", {{"0.code", nullptr}, {"0.tier", "lite"},
                                                                         {"0.created_at", "2023-11-14T22:13:20Z"}});
    // With its code set to null, the first gift falls back to "lite-1700000000.0", which the
    // second gift of the fixture must produce as well.
    EXPECT_EQ(gifts.at(0).id(), gifts.at(1).id());
}

TEST(CloudModelsDerived, SecondsTextIsShortestFixed)
{
    // The text has the fewest digits that identify the double, at least one decimal and no
    // exponent. So 1e21 is written out in full, 5e-7 keeps its leading zeros, and 0.1 does not
    // become 0.100000. Gift ids are built from this form, so a change of format changes those ids.
    const std::pair<double, const char*> cases[] = {
        {1700000000.0, "1700000000.0"}, {0.1, "0.1"}, {1e21, "1000000000000000000000.0"}, {-2.0, "-2.0"},
        {1700000000.123, "1700000000.123"}, {5e-7, "0.0000005"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(secondsText(seconds).toStdString(), text);
}

TEST(CloudModelsDerived, KeptPetPackageFileAndBuckets)
{
    auto pets = decodeCloudReply<std::vector<CloudKeptPet>>(Fixtures::bytes(QStringLiteral("my_pets")));
    CloudKeptPet pet = pets.at(0);
    // portrait, package, visitor: the package; then a second package after the first is ignored.
    pet.files.push_back({.kind = QStringLiteral("package"), .store = QStringLiteral("supabase:pet-vault"),
                         .path = QStringLiteral("later.zip"), .bytes = std::nullopt});
    // ASSERT stops the test here on an empty result, before the lines below dereference it.
    ASSERT_TRUE(pet.packageFile());
    EXPECT_EQ(pet.packageFile()->path, QStringLiteral("u1/pet-momo/package.zip"));
    EXPECT_EQ(pet.packageFile()->bucket(), QStringLiteral("pet-vault"));
    EXPECT_FALSE(pets.at(1).packageFile());
    // The kind is matched by exact case, so the first package drops out. Finding later.zip now
    // also proves that it was a real candidate before, passed over only for its position.
    pet.files.at(1).kind = QStringLiteral("Package");
    EXPECT_EQ(pet.packageFile()->path, QStringLiteral("later.zip"));

    // A store without the prefix is already the bucket name. The doubled prefix still gives x, so
    // removing a single prefix would not be enough.
    for (const auto& [store, bucket] : {std::pair{"supabase:pet-media", "pet-media"}, std::pair{"pet-media", "pet-media"},
                                       std::pair{"supabase:supabase:x", "x"}})
        EXPECT_EQ(storageBucket(QString::fromUtf8(store)).toStdString(), bucket);
}

TEST(CloudModelsDerived, CatalogLookUps)
{
    const CloudCatalog catalog = decodeCloudReply<CloudCatalog>(Fixtures::bytes(QStringLiteral("catalog")));
    CloudCatalog edited = catalog;
    using Offer = CloudCatalog::Offer;
    // Prices are fixed because the look-ups go by kind, tier, from and to; the sku tells which
    // offer was found.
    auto offer = [](const char* sku, const char* kind, std::optional<QString> tier, std::optional<QString> from,
                    std::optional<QString> to) {
        return Offer{.sku = QString::fromUtf8(sku), .kind = QString::fromUtf8(kind), .tier = tier, .from = from, .to = to,
                     .priceUsdCents = 1, .priceGbpPence = std::nullopt};
    };
    // Order matters: near misses stand before the right offers. "gift" has the tier max but the
    // wrong kind, "first" must win over "second", and "wrong-to" shares its from with "up".
    edited.offers = std::vector<Offer>{
        offer("no-tier", "tier", std::nullopt, std::nullopt, std::nullopt),
        offer("gift", "gift", QStringLiteral("max"), std::nullopt, std::nullopt),
        offer("first", "tier", QStringLiteral("max"), std::nullopt, std::nullopt),
        offer("second", "tier", QStringLiteral("max"), std::nullopt, std::nullopt),
        offer("wrong-to", "tier_upgrade", std::nullopt, QStringLiteral("lite"), QStringLiteral("standard")),
        offer("up", "tier_upgrade", std::nullopt, QStringLiteral("lite"), QStringLiteral("max")),
        offer("no-from", "tier_upgrade", std::nullopt, std::nullopt, QStringLiteral("max")),
    };
    EXPECT_EQ(edited.tierOffer(QStringLiteral("max"))->sku, QStringLiteral("first"));
    // Tier names are case-sensitive.
    EXPECT_FALSE(edited.tierOffer(QStringLiteral("Max")));
    EXPECT_FALSE(edited.tierOffer(QString())); // an offer without a tier never matches
    EXPECT_EQ(edited.upgradeOffer(QStringLiteral("lite"), QStringLiteral("max"))->sku, QStringLiteral("up"));
    // Only "no-from" and "up" lead to max, and neither starts at standard. An absent from is
    // therefore not a wildcard.
    EXPECT_FALSE(edited.upgradeOffer(QStringLiteral("standard"), QStringLiteral("max")));
    // Reads the untouched catalog, so the price comes from the decoded reply and not from the
    // offers made above.
    EXPECT_EQ(catalog.tierOffer(QStringLiteral("lite"))->priceGbpPence, 249);

    // An absent list must make both look-ups come back empty, just as a list without a match does.
    edited.offers.reset();
    EXPECT_FALSE(edited.tierOffer(QStringLiteral("max")) || edited.upgradeOffer(QStringLiteral("lite"), QStringLiteral("max")));
}

TEST(CloudModelsDerived, FounderBonusEndsOnlyInTheFuture)
{
    // A fixed clock keeps the table valid whatever day the tests run.
    const ManualClock clock(utc("2026-01-01T00:00:00Z"));
    // An end date is given only when the text has the full date, time and zone form without a
    // fraction and lies strictly after the clock's now. An offset is honoured: 23:59:59+01:00 ends
    // at 22:59:59 UTC.
    struct Case {
        std::optional<QString> until;
        std::optional<QDateTime> end;
    } cases[] = {
        {QStringLiteral("2026-01-31T23:59:59Z"), utc("2026-01-31T23:59:59Z")},
        {QStringLiteral("2026-01-31T23:59:59+01:00"), utc("2026-01-31T22:59:59Z")},
        {QStringLiteral("2026-01-01T00:00:00Z"), std::nullopt}, // now itself is not after now
        {QStringLiteral("2025-12-31T23:59:59Z"), std::nullopt},
        {QStringLiteral("2026-01-31T23:59:59.5Z"), std::nullopt}, // a fraction is not the form
        {QStringLiteral("2026-01-31"), std::nullopt},
        {QStringLiteral("soon"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.until.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(CloudCatalog::FounderBonus{.until = c.until}.endDate(clock), c.end);
    }
}

TEST(CloudModelsDerived, AuthorName)
{
    // Official wins over everything, even a deleted account or an empty name. Next, a deleted flag
    // or an empty name gives "Deleted user", so an empty name does so even when deleted is false.
    // Otherwise the name is shown as sent, spaces included.
    struct Case {
        std::optional<bool> official;
        std::optional<bool> deleted;
        const char* name;
        const char* shown;
    } cases[] = {
        {true, true, "Ann", "Official"},
        {true, std::nullopt, "", "Official"},
        {std::nullopt, std::nullopt, "Ann", "Ann"},
        {false, true, "Ann", "Deleted user"},
        {std::nullopt, false, "", "Deleted user"},
        {false, false, "  Bo ", "  Bo "},
    };
    CloudWork work = decodeCloudReply<CloudWork>(Fixtures::bytes(QStringLiteral("market_work")));
    // One work serves every row, so each pass must set all three fields or a value from the row
    // before would leak in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        work.author.official = c.official;
        work.author.deleted = c.deleted;
        work.author.name = QString::fromUtf8(c.name);
        EXPECT_EQ(work.authorName().toStdString(), c.shown);
    }
}

TEST(CloudModelsDerived, NoticeReaders)
{
    CloudNotice notice = CloudReader(JSONDecoder(Fixtures::tree(QStringLiteral("notifications_list"))))
                             .required<std::vector<CloudNotice>>(QStringLiteral("items"))
                             .at(0);
    // Fractions are cut toward zero: -3.7 reads as -3, where rounding down would give -4.
    notice.payload[QStringLiteral("down")] = -3.7;
    notice.payload[QStringLiteral("huge")] = 1e300;
    // One past the largest qint64, yet exact as a double. The largest qint64 itself rounds up to
    // this value when converted to double, so a "not greater than max" check in doubles would let
    // it through.
    notice.payload[QStringLiteral("edge")] = 9223372036854775808.0; // 2^63
    // Exactly the smallest qint64, so the lower bound is inclusive while the upper one is not.
    notice.payload[QStringLiteral("lowest")] = -9223372036854775808.0;
    notice.payload[QStringLiteral("flag")] = true;
    // The readers do not convert between kinds: the text "4" is no number, 12 is no text, and true
    // is neither. Keys must match exactly, so petName does not find pet_name.
    struct Case {
        const char* key;
        std::optional<QString> text;
        std::optional<qint64> number;
    } cases[] = {
        {"pet_name", QStringLiteral("Momo"), std::nullopt},
        {"coins", std::nullopt, 12},
        {"down", std::nullopt, -3},
        {"size", QStringLiteral("4"), std::nullopt},
        {"title", std::nullopt, std::nullopt},
        {"huge", std::nullopt, std::nullopt},
        {"edge", std::nullopt, std::nullopt},
        {"lowest", std::nullopt, std::numeric_limits<qint64>::min()},
        {"flag", std::nullopt, std::nullopt},
        {"gone", std::nullopt, std::nullopt},
        {"nested", std::nullopt, std::nullopt},
        {"petName", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(notice.string(QString::fromUtf8(c.key)), c.text);
        EXPECT_EQ(notice.integer(QString::fromUtf8(c.key)), c.number);
    }
}

TEST(CloudModelsDerived, SortedOddsAndAverageSize)
{
    using Odds = CloudLitterRules::Odds;
    // The average is the sum of size times weight over the sum of weights: (1*10 + 2*50 + 3*40) /
    // 100 = 2.3. Entries whose key is no integer are left out of both sums, so "two" with 30 does
    // not pull the average away from 2. A total of zero or less gives 0, which also avoids a
    // division by zero.
    struct Case {
        const char* name;
        std::map<QString, double> odds;
        std::vector<Odds> sorted; // sizes ascending; equal sizes in any order
        double average;
    } cases[] = {
        {"three sizes", {{"3", 40}, {"1", 10}, {"2", 50}}, {{1, 10}, {2, 50}, {3, 40}}, 2.3},
        {"none", {}, {}, 0},
        {"all weights 0", {{"1", 0}, {"2", 0}}, {{1, 0}, {2, 0}}, 0},
        {"letters beside 2", {{"two", 30}, {"2", 50}}, {{2, 50}}, 2},
        {"02 and 2", {{"02", 50}, {"2", 50}, {"4", 100}}, {{2, 50}, {2, 50}, {4, 100}}, 3},
        {"a plus sign", {{"+3", 1}}, {{3, 1}}, 3},
        {"a negative size", {{"-1", 1}, {"1", 3}}, {{-1, 1}, {1, 3}}, 0.5},
        {"keys that are not integers",
         {{"", 1}, {"+", 1}, {"-", 1}, {" 2", 1}, {"2 ", 1}, {"2.0", 1}, {"1e2", 1}, {"9223372036854775808", 1}, {"٣", 1}},
         {},
         0},
        {"the 64-bit ends", {{"9223372036854775807", 0}, {"-9223372036854775808", 0}},
         {{std::numeric_limits<qint64>::min(), 0}, {std::numeric_limits<qint64>::max(), 0}}, 0},
        {"a negative total", {{"1", -5}, {"2", 1}}, {{1, -5}, {2, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudLitterRules rules{.odds = c.odds, .minBondLevel = 1, .maxLittersPerPet = 1, .cooldownDays = 1,
                                     .problem = std::nullopt};
        // A key counts when it is an optional sign and ASCII digits within 64 bits. Spaces,
        // decimals, exponents and other scripts' digits drop the entry. "02" and "2" both read as
        // 2 and stay two entries, not merged.
        std::vector<Odds> sorted = rules.sortedOdds();
        // Checks the method's own order, so it must run before the sort below, which would hide a
        // wrong one.
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const Odds& a, const Odds& b) { return a.size < b.size; }));
        // Equal sizes may come in any order, so ties are settled by weight to make the comparison
        // with the table exact.
        std::sort(sorted.begin(), sorted.end(), [](const Odds& a, const Odds& b) {
            return a.size != b.size ? a.size < b.size : a.weight < b.weight;
        });
        EXPECT_EQ(sorted, c.sorted);
        // Averages such as 2.3 have no exact binary form, hence a comparison that allows a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(rules.averageSize(), c.average);
    }
}

TEST(CloudModelsDerived, KittenDisplayName)
{
    const CloudLitterKitten pip = decodeCloudReply<std::vector<CloudLitter>>(Fixtures::bytes(QStringLiteral("my_litters")))
                                      .at(0)
                                      .kittens.at(0); // Pip, names {en: Pip, zh-Hans: 皮皮}
    // Works on a copy of pip, so the change made for one row does not show in another.
    auto with = [&pip](std::function<void(CloudLitterKitten&)> change) {
        CloudLitterKitten k = pip;
        change(k);
        return k;
    };
    const QString chinese = QStringLiteral("皮皮");
    // A translated name is shown only while the kitten's name still equals its "en" entry; a
    // renamed kitten, or one with no "en" to compare with, shows its plain name. The reader's
    // language matches by its leading part, so zh and zh-Hant-TW both find zh-Hans, but upper-case
    // ZH does not. Languages count in order, so en-GB ahead of zh-Hans gives Pip. An empty
    // translation falls back to the name.
    struct Case {
        const char* name;
        CloudLitterKitten kitten;
        QStringList languages;
        QString shown;
    } cases[] = {
        {"zh-Hant-TW", pip, {QStringLiteral("zh-Hant-TW"), QStringLiteral("en")}, chinese},
        {"zh", pip, {QStringLiteral("zh")}, chinese},
        {"en-GB first", pip, {QStringLiteral("en-GB"), QStringLiteral("zh-Hans")}, QStringLiteral("Pip")},
        {"no language", pip, {}, QStringLiteral("Pip")},
        {"upper-case ZH", pip, {QStringLiteral("ZH-Hans")}, QStringLiteral("Pip")},
        {"renamed", with([](auto& k) { k.name = QStringLiteral("Pepper"); }), {QStringLiteral("zh-Hans")},
         QStringLiteral("Pepper")},
        {"no names", with([](auto& k) { k.names.reset(); }), {QStringLiteral("zh-Hans")}, QStringLiteral("Pip")},
        {"an empty zh-Hans", with([](auto& k) { (*k.names)[QStringLiteral("zh-Hans")] = QString(); }),
         {QStringLiteral("zh-Hans")}, QStringLiteral("Pip")},
        {"no en", with([](auto& k) { k.names->erase(QStringLiteral("en")); }), {QStringLiteral("zh-Hans")},
         QStringLiteral("Pip")},
        {"en equal once composed",
         with([](auto& k) {
             // The name uses e plus a combining accent and the "en" entry the single code point.
             // They are the same text, so the kitten does not count as renamed and the translation
             // is shown.
             k.name = QStringLiteral("Zoe\u0301");
             (*k.names)[QStringLiteral("en")] = QStringLiteral("Zo\u00e9");
         }),
         {QStringLiteral("zh-Hant")}, chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kitten.displayName(c.languages), c.shown);
    }
}

// ---- QML ----

TEST(CloudModelsQml, RecordsReadAsGadgetsWithUndefinedForAbsentOptionals)
{
    QQmlEngine engine;
    CloudWork work = decodeCloudReply<CloudWork>(Fixtures::bytes(QStringLiteral("market_work")));
    // Cleared by hand, so the probe finds absent values whatever the fixture sends.
    work.version.reset();
    work.author.official.reset();
    // Each probe is written as JSON, so that a difference reads plainly.
    auto probe = [&engine](const char* body, const QVariant& record) {
        const QJSValue f = engine.evaluate(QStringLiteral("(function(r) { return JSON.stringify(%1); })").arg(QLatin1String(body)));
        // If the script throws, call returns the error value, and its message then appears as text
        // in the failed comparison.
        return f.call({engine.toScriptValue(record)})
            .toString()
            .toStdString();
    };
    // JSON.stringify turns undefined inside an array into null, so absence is tested with === in
    // the script. Months count from 0 in Date.UTC, so 2 is March, and the 123 checks that
    // milliseconds survive.
    EXPECT_EQ(probe("[r.version === undefined, r.adaptedFrom.authorName, r.author.name, r.author.official === undefined,"
                    " r.author.deleted === undefined, r.category, r.stats.likes, r.tags, r.authorName, r.mine.liked,"
                    " r.createdAt.getTime() === Date.UTC(2025, 2, 1, 12, 0, 0, 123)]",
                    QVariant::fromValue(work)),
              R"([true,"Cy","Bo",true,true,"furniture",4,["soft","home"],"Bo",true,true])");

    const auto litters = decodeCloudReply<std::vector<CloudLitter>>(Fixtures::bytes(QStringLiteral("my_litters")));
    // Here displayName is read as a property, with no languages handed in, and bucket is a
    // computed member read like a stored one. The brackets around 'zh-Hans' are needed because of
    // its hyphen.
    EXPECT_EQ(probe("[r.kittens.length, r.kittens[1].names === undefined, r.kittens[0].names['zh-Hans'],"
                    " r.kittens[0].displayName, r.parents[0].portrait.bucket, r.parents[0].portrait.bytes, r.friendName,"
                    " r.size, r.decidedAt !== undefined]",
                    QVariant::fromValue(litters.at(0))),
              R"([2,true,"皮皮","Pip","pet-media",48213,"Bo",2,true])");

    const CloudNotice notice = CloudReader(JSONDecoder(Fixtures::tree(QStringLiteral("notifications_list"))))
                                   .required<std::vector<CloudNotice>>(QStringLiteral("items"))
                                   .at(0);
    // An empty result from detailText or detailNumber arrives as undefined. The payload itself
    // reads as a nested object, and its missing key "gone" is undefined too, which the JSON prints
    // as null.
    EXPECT_EQ(probe("[r.detailText('pet_name'), r.detailNumber('coins'), r.detailText('title') === undefined,"
                    " r.detailNumber('size') === undefined, r.payload.nested.work_id, r.payload.gone]",
                    QVariant::fromValue(notice)),
              R"(["Momo",12,true,true,"work-1",null])");
}
