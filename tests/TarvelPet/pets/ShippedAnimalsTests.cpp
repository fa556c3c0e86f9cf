/*
 * Holds the built-in species catalogue to its rules, checks the reader that builds a catalogue
 * from a JSON file, and checks the temperament a new pet starts with. Two tests walk the shared
 * catalogue from speciesCatalog(), so a change to the shipped data can fail them without any
 * change to code. The reader is tried on small files in a temporary folder, where one fault must
 * cost the whole catalogue.
 */
#include "TempFolder.h"
#include "life/Lives.h"
#include "world/ShippedAnimals.h"
#include "world/MaterialSection.h"

#include "ObjectManifest.h"

#include <gtest/gtest.h>
#include <set>

using namespace TarvelKit;

TEST(ShippedAnimalsTest, TheShippedCatalogCoversEveryGroupAndLanguage)
{
    const SpeciesCatalog& catalog = speciesCatalog();
    // Fatal, because a catalogue that is too short could make the two index reads below run past
    // its end.
    ASSERT_GE(catalog.species().size(), Species::allGroups.size());
    EXPECT_EQ(catalog.species()[0].id, u"cat");
    EXPECT_EQ(catalog.species()[1].id, u"dog");

    // Listed group by group, in the order of the groups, each group with at least one species.
    size_t group = 0;
    // The group index only moves forward. For groups A, B and species A, B, A, the third species
    // runs the index to 2, past the end, and fails, as does each species after it.
    for (const Species& s : catalog.species()) {
        while (group < Species::allGroups.size() && Species::allGroups[group] != s.group)
            ++group;
        EXPECT_LT(group, Species::allGroups.size()) << s.id.toStdString() << " is out of group order";
    }
    // The walk above steps over a group without species in silence, so empty groups need this
    // check of their own.
    for (const Species::Group g : Species::allGroups)
        EXPECT_FALSE(catalog.members(g).empty()) << Species::text(g).toStdString();

    std::set<QString> ids;
    for (const Species& s : catalog.species()) {
        SCOPED_TRACE(s.id.toStdString());
        EXPECT_TRUE(ids.insert(s.id).second) << "ids are unique";
        EXPECT_EQ(s.id, s.id.toLower()) << "ids are tag words";
        EXPECT_GE(s.temperament, 0.0);
        EXPECT_LE(s.temperament, 1.0);
        // Fatal, since the next line reads the value through the optional.
        ASSERT_TRUE(s.deskHeight.has_value());
        EXPECT_GT(*s.deskHeight, 0.0);
        EXPECT_FALSE(s.emoji.isEmpty());
        for (const QString& language : supportedLanguages()) {
            const auto name = s.name.values.find(language);
            EXPECT_TRUE(name != s.name.values.end() && !name->second.trimmed().isEmpty()) << language.toStdString();
        }
    }
}

TEST(ShippedAnimalsTest, AnyFaultGivesAnEmptyCatalog)
{
    TempFolder folder;
    const char* good = R"({"species": [{"id": "cat", "emoji": "c", "group": "catsAndDogs", "body": "quadruped",
                                         "name": {"en": "Cat"}, "temperament": 0.4}]})";
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        size_t count;
    };
    // The last two cases differ from the good text in one replaced piece, so that piece alone
    // decides the result.
    const Case cases[] = {
        {"readable", good, 1},
        {"missing file", std::nullopt, 0},
        {"not JSON", "{\"species\": [", 0},
        {"group in another case", QByteArray(good).replace("catsAndDogs", "CatsAndDogs"), 0},
        {"temperament as text", QByteArray(good).replace("0.4", "\"0.4\""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QStringLiteral("animals.json"));
        // All cases share one path. Without the removal, "missing file" would read the good
        // catalogue left by the case before it.
        QFile::remove(path);
        if (c.bytes)
            folder.write(QStringLiteral("animals.json"), *c.bytes);
        EXPECT_EQ(readSpeciesCatalog(path).species().size(), c.count);
    }
}

TEST(ShippedAnimalsTest, ANewPetStartsAtItsSpeciesTemperament)
{
    const SpeciesCatalog& catalog = speciesCatalog();
    for (const Species& s : catalog.species()) {
        SCOPED_TRACE(s.id.toStdString());
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("tarvel/x")), {}, QStringLiteral("stand"), 1, 0);
        // The species id among the tags is the only part of the manifest that differs between
        // rounds, so the temperament has to be found through it.
        manifest.tags = {QStringLiteral("pet"), s.id};
        EXPECT_DOUBLE_EQ(Lives::startingTemperament(manifest, catalog), s.temperament);
    }
    // The catalog tells species apart: not every pet starts at the default.
    std::set<double> temperaments;
    for (const Species& s : catalog.species())
        temperaments.insert(s.temperament);
    EXPECT_GT(temperaments.size(), 5u);
}
