/*
 * Checks how a species catalog is decoded from JSON, searched, turned to and from text, and
 * written again. The reading, lookup and round-trip tests decode the sample below afresh through
 * catalog() and compare lists by their ids; the test of bad input builds its own entries by
 * altering one good entry.
 */
#include "AnimalSpecies.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using Group = Species::Group;
using Body = Species::Body;

namespace {

// The entries differ on purpose: the last repeats the id "cat" in another group, the rabbit has
// null for both optional keys and an unknown key, and the dog leaves "scientific" out.
const char* catalogJSON = R"({"species": [
  {"id": "cat", "emoji": "🐈", "group": "catsAndDogs", "body": "quadruped",
   "name": {"en": "Cat", "de": "Katze"}, "scientific": "Felis catus", "temperament": 0.45, "deskHeight": 0.55},
  {"id": "rabbit", "emoji": "🐇", "group": "smallMammals", "body": "hopper", "name": {"en": "Rabbit"},
   "temperament": 0.5, "deskHeight": null, "scientific": null, "colour": "ignored"},
  {"id": "dog", "emoji": "🐕", "group": "catsAndDogs", "body": "quadruped", "name": {"en": "Dog"},
   "temperament": 0.7, "deskHeight": 0.8},
  {"id": "cat", "emoji": "😺", "group": "other", "body": "quadruped", "name": {"en": "Second cat"},
   "temperament": 0.1}
]})";

SpeciesCatalog catalog()
{
    return decodeJSON<SpeciesCatalog>(QByteArray(catalogJSON));
}

QStringList ids(const std::vector<Species>& list)
{
    QStringList out;
    for (const auto& s : list)
        out << s.id;
    return out;
}

} // namespace

TEST(SpeciesCatalog, ReadsTheFileInOrder)
{
    const SpeciesCatalog c = catalog();
    EXPECT_EQ(ids(c.species()), (QStringList{"cat", "rabbit", "dog", "cat"}));
    const Species& cat = c.species()[0];
    EXPECT_EQ(cat, Species("cat", "🐈", Group::catsAndDogs, Body::quadruped,
                           LocalizedText{{"en", "Cat"}, {"de", "Katze"}}, QStringLiteral("Felis catus"), 0.45, 0.55));
    const Species& rabbit = c.species()[1];
    EXPECT_EQ(rabbit.scientific, std::nullopt);
    EXPECT_EQ(rabbit.deskHeight, std::nullopt);
    // Without a deskHeight the sleeping height falls back to 0.55. The cat's own height is 0.55
    // too, so the dog's 0.8 is what shows that a given height is used.
    EXPECT_EQ(rabbit.sleepingHeight(), 0.55);
    EXPECT_EQ(c.species()[2].sleepingHeight(), 0.8);
}

TEST(SpeciesCatalog, LookupsWalkFromTheStart)
{
    const SpeciesCatalog c = catalog();
    ASSERT_TRUE(c.species(QStringLiteral("cat")));
    EXPECT_EQ(c.species(QStringLiteral("cat"))->emoji, "🐈"); // the first of two with that id
    EXPECT_EQ(c.species(QStringLiteral("dog"))->temperament, 0.7);
    // No id and an empty id find nothing, and the match is case-sensitive.
    EXPECT_EQ(c.species(std::nullopt), std::nullopt);
    EXPECT_EQ(c.species(QString()), std::nullopt);
    EXPECT_EQ(c.species(QStringLiteral("Cat")), std::nullopt);
    EXPECT_EQ(c.species(QStringLiteral("axolotl")), std::nullopt);

    EXPECT_EQ(ids(c.members(Group::catsAndDogs)), (QStringList{"cat", "dog"}));
    // Members are picked entry by entry, so the second "cat" appears here although a lookup by id
    // cannot reach it.
    EXPECT_EQ(ids(c.members(Group::other)), (QStringList{"cat"}));
    EXPECT_TRUE(c.members(Group::birds).empty());
    EXPECT_TRUE(SpeciesCatalog().members(Group::other).empty());
    EXPECT_EQ(SpeciesCatalog().species(QStringLiteral("cat")), std::nullopt);
}

TEST(SpeciesCatalog, CasesAndTheirTexts)
{
    ASSERT_EQ(Species::allGroups.size(), 7u);
    EXPECT_EQ(Species::allGroups.front(), Group::catsAndDogs);
    EXPECT_EQ(Species::allGroups.back(), Group::other);
    QStringList groups;
    for (const Group g : Species::allGroups) {
        groups << Species::text(g);
        EXPECT_EQ(Species::groupFromText(Species::text(g)), g);
    }
    // These texts are the ones catalog files use, so renaming one would make existing files fail
    // to decode. The order is fixed here as well.
    EXPECT_EQ(groups, (QStringList{"catsAndDogs", "smallMammals", "birds", "reptiles", "aquatic", "amphibians", "other"}));
    QStringList bodies;
    for (const Body b : Species::allBodies) {
        bodies << Species::text(b);
        EXPECT_EQ(Species::bodyFromText(Species::text(b)), b);
    }
    EXPECT_EQ(bodies, (QStringList{"quadruped", "hopper", "smallMammal", "bird", "turtle", "lizard", "snake",
                                   "aquatic", "frog"}));
    EXPECT_EQ(Species::groupFromText(QStringLiteral("Birds")), std::nullopt);
    EXPECT_EQ(Species::bodyFromText(QStringLiteral("fish")), std::nullopt);
}

TEST(SpeciesCatalog, AnyBadEntryFailsTheWholeCatalog)
{
    const QString good = QStringLiteral(R"({"id": "x", "emoji": "e", "group": "birds", "body": "bird",
                                           "name": {"en": "X"}, "temperament": 0.5})");
    // The good entry must decode by itself, or the failures expected below could come from it.
    ASSERT_NO_THROW(decodeJSON<SpeciesCatalog>(QStringLiteral(R"({"species": [%1]})").arg(good).toUtf8()));
    // Each pair is the text to find in the good entry and the text to put there. They cover
    // unknown cases, wrong types, a missing id and a null emoji. An optional key may be absent or
    // null, but a wrong type in it still fails.
    const char* replacements[][2] = {
        {R"("group": "birds")", R"("group": "Birds")"},
        {R"("body": "bird")", R"("body": "fish")"},
        {R"("temperament": 0.5)", R"("temperament": "0.5")"},
        {R"("id": "x", )", ""},
        {R"("emoji": "e", )", R"("emoji": null, )"},
        {R"("name": {"en": "X"})", R"("name": "X")"},
        {R"("temperament": 0.5)", R"("temperament": 0.5, "deskHeight": "tall")"},
        {R"("temperament": 0.5)", R"("temperament": 0.5, "scientific": 3)"},
    };
    for (const auto& [from, to] : replacements) {
        QString bad = good;
        bad.replace(QString::fromUtf8(from), QString::fromUtf8(to));
        // If the search text no longer occurs in the good entry, this names it, instead of a
        // decode that puzzlingly does not throw.
        ASSERT_NE(bad, good) << from;
        // The valid entry comes first to show that the catalog is not cut down to the entries that
        // could be read.
        const QByteArray file = QStringLiteral(R"({"species": [%1, %2]})").arg(good, bad).toUtf8();
        EXPECT_THROW(decodeJSON<SpeciesCatalog>(file), DecodeError) << file.constData();
    }
    EXPECT_THROW(decodeJSON<SpeciesCatalog>(QByteArray("{}")), DecodeError);
    EXPECT_THROW(decodeJSON<SpeciesCatalog>(QByteArray(R"({"species": {}})")), DecodeError);
}

TEST(SpeciesCatalog, WritesPresentKeysOnlyAndReadsBack)
{
    const Species plain("frog", "🐸", Group::amphibians, Body::frog, LocalizedText{{"en", "Frog"}}, std::nullopt, 0.2,
                        std::nullopt);
    // Absent optional values leave no key behind, not even a null, and the keys come out in
    // alphabetical order.
    EXPECT_EQ(plain.encode().serialized(),
              QByteArray(R"({"body":"frog","emoji":"🐸","group":"amphibians","id":"frog","name":{"en":"Frog"},"temperament":0.2})"));
    const SpeciesCatalog c = catalog();
    // The rabbit's nulls are read as nullopt, written as no key and read as nullopt again, so the
    // catalogs are equal although the JSON differs from the sample.
    EXPECT_EQ(decodeJSON<SpeciesCatalog>(encodeJSON(c)), c);
    EXPECT_EQ(c.encode().object()->size(), 1u);
}
