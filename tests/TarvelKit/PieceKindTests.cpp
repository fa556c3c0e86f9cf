/*
 * Checks what is derived from an object's manifest: its kind and market aisle from its tags,
 * whether a search text finds it, and which of its needs others leave unmet. Two helpers build
 * small manifests that differ only in tags or in what they offer and need, so that each
 * expectation rests on those fields. The last test asks the same sort of question of permissions:
 * whether they request anything at all.
 */
#include "ObjectManifest.h"
#include "PieceKind.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace TarvelKit;

namespace {

// The id and the two names are shared by all manifests made here, and the search test relies on
// them: "katze" is found only through the German name.
ObjectManifest tagged(std::vector<QString> tags)
{
    ObjectManifest m(ObjectID("ann/black-cat"), LocalizedText{{"en", "Black cat"}, {"de", "Schwarze Katze"}}, Look());
    m.tags = std::move(tags);
    return m;
}

// Starts without tags, so provisions and needs are the only things that vary.
ObjectManifest offering(std::vector<Offer> provides, std::vector<Term> needs = {})
{
    ObjectManifest m = tagged({});
    m.world.provides = std::move(provides);
    m.world.needs = std::move(needs);
    return m;
}

} // namespace

// Kind and aisle are worked out separately from the same tags. With "plant" and "pet" the kind is
// plant, yet the aisle is companions; "weather" alone changes the aisle and leaves the kind at
// ornament. Tags that match nothing fall back to ornament and toys. In the last row "pet" outranks
// "weather" for the aisle, and its repetition has no effect.
TEST(PieceKind, KindAndAisleByTags)
{
    struct Case {
        std::vector<QString> tags;
        PieceKind kind;
        MarketAisle aisle;
    };
    const std::vector<Case> cases{
        {{"pet", "abstract"}, PieceKind::abstract, MarketAisle::companions},
        {{"avatar"}, PieceKind::abstract, MarketAisle::toys},
        {{"plant", "pet"}, PieceKind::plant, MarketAisle::companions},
        {{"animal"}, PieceKind::animal, MarketAisle::toys},
        {{"creature"}, PieceKind::animal, MarketAisle::companions},
        {{"widget"}, PieceKind::widget, MarketAisle::toys},
        {{"local-tool"}, PieceKind::widget, MarketAisle::toys},
        {{"clock"}, PieceKind::widget, MarketAisle::informers},
        {{"tool", "info"}, PieceKind::widget, MarketAisle::informers},
        {{"weather"}, PieceKind::ornament, MarketAisle::informers},
        {{}, PieceKind::ornament, MarketAisle::toys},
        {{"Pet", "PLANT"}, PieceKind::ornament, MarketAisle::toys}, // case matters
        {{"pet", "pet", "weather"}, PieceKind::animal, MarketAisle::companions},
    };
    for (const Case& c : cases) {
        const ObjectManifest m = tagged(c.tags);
        EXPECT_EQ(PieceKind::of(m), c.kind) << QStringList(c.tags.begin(), c.tags.end()).join(',').toStdString();
        EXPECT_EQ(m.aisle(), c.aisle) << QStringList(c.tags.begin(), c.tags.end()).join(',').toStdString();
    }
}

TEST(PieceKind, CasesAndRawValues)
{
    QStringList kinds;
    for (PieceKind k : PieceKind::allCases())
        kinds << k.rawValue();
    // The order is part of the expectation, not just the set of names.
    EXPECT_EQ(kinds, (QStringList{"animal", "plant", "ornament", "abstract", "widget"}));
    QStringList aisles;
    for (MarketAisle a : MarketAisle::allCases())
        aisles << a.rawValue();
    EXPECT_EQ(aisles, (QStringList{"companions", "informers", "toys", "decor"}));

    EXPECT_EQ(PieceKind::fromRawValue("widget"), PieceKind(PieceKind::widget));
    EXPECT_EQ(PieceKind::fromRawValue("Animal"), std::nullopt);
    EXPECT_EQ(MarketAisle::fromRawValue("decor"), MarketAisle(MarketAisle::decor));
    EXPECT_EQ(MarketAisle::fromRawValue("decor "), std::nullopt);
    // Five entries show that no two cases compare equal under the type's hash and equality.
    const std::unordered_set<PieceKind> set(PieceKind::allCases().begin(), PieceKind::allCases().end());
    EXPECT_EQ(set.size(), 5u);
}

TEST(PieceKind, TextSearch)
{
    const ObjectManifest m = tagged({"Pet", "night"});
    // Blank queries match everything, and blanks around a query are dropped. The rest is found as
    // part of a name, a tag or the id: "k-cat" lies inside "ann/black-cat", and "pet" finds the
    // tag "Pet".
    for (const char* query : {"", "   ", "\n", "BLACK", "  CAT ", "katze", "black c", "pet", "NIGHT", "ann/", "ANN", "k-cat"})
        EXPECT_TRUE(m.matches(QString::fromUtf8(query))) << query;
    // "blackcat" fails because the name has a space there and the id a hyphen; neither is skipped
    // over.
    for (const char* query : {"dog", "blackcat", "cat/"})
        EXPECT_FALSE(m.matches(QString::fromUtf8(query))) << query;
    // The query is lower-cased, the id is not.
    const ObjectManifest upper(ObjectID("Ann/Cat"), LocalizedText{{"en", "Tom"}}, Look());
    EXPECT_FALSE(upper.matches(QStringLiteral("ann/cat")));
    EXPECT_TRUE(upper.matches(QStringLiteral("/")));
    const ObjectManifest chinese(ObjectID("ann/hei"), LocalizedText{{"zh-Hans", "小黑猫"}}, Look());
    // A single character from the middle of a name is enough, so matching does not depend on word
    // breaks.
    EXPECT_TRUE(chinese.matches(QStringLiteral("黑")));
}

TEST(PieceKind, ProvidesAndUnmetNeeds)
{
    const ObjectManifest hungry = offering({}, {Term::food, Term::water, Term::food});
    const ObjectManifest bowl = offering({Offer(Term::water, 0, 0)}); // capacity does not matter
    const ObjectManifest authorFood = offering({Offer(Term("x-ann:food"), 1, 0)});

    EXPECT_TRUE(bowl.provides(Term::water));
    EXPECT_FALSE(authorFood.provides(Term::food)); // the whole word counts
    // The result keeps the order and the repeats of the needs: from food, water, food the bowl
    // removes water, and both entries for food remain.
    EXPECT_EQ(Needs::unmet(hungry, {bowl, authorFood}), (std::vector<Term>{Term::food, Term::food}));
    EXPECT_EQ(Needs::unmet(hungry, {}), hungry.world.needs);
    EXPECT_TRUE(Needs::unmet(bowl, {}).empty());

    // The manifest provides for itself only when it is among the others.
    const ObjectManifest selfish = offering({Offer(Term::food, 1, 0)}, {Term::food});
    EXPECT_EQ(Needs::unmet(selfish, {}), std::vector<Term>{Term::food});
    EXPECT_TRUE(Needs::unmet(selfish, {selfish}).empty());
}

TEST(PieceKind, AsksForNothing)
{
    EXPECT_TRUE(Permissions().asksForNothing());
    EXPECT_TRUE(fromJSON<Permissions>(JSONValue::parse("{}")).asksForNothing());
    // Each of these three sets a different argument, and one alone is enough to count as asking.
    EXPECT_FALSE(Permissions({}, {}, true).asksForNothing());
    EXPECT_FALSE(Permissions({"example.com"}, {}, false).asksForNothing());
    EXPECT_FALSE(Permissions({}, {SystemSignal::battery}, false).asksForNothing());
}
