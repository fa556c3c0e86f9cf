/*
 * Checks the fixed tables behind the sections and names of materials, and the lookups that read
 * them. One group of tests makes sure that every title and known name exists in every supported
 * language. The others feed in categories and names as a catalogue might spell them, and compare
 * the section or the translated names that come back.
 */
#include "world/LedgeMaterial.h"
#include "world/MaterialSection.h"

#include <gtest/gtest.h>

namespace {

// A missing language and an empty text both come back empty from value(), so one check catches
// both. The count then rules out a language that the app does not support.
void expectEveryLanguage(const QMap<QString, QString>& names, const QString& entry)
{
    for (const QString& language : supportedLanguages())
        EXPECT_FALSE(names.value(language).isEmpty()) << entry.toStdString() << " lacks " << language.toStdString();
    EXPECT_EQ(names.size(), 16) << entry.toStdString();
}

} // namespace

TEST(MaterialSection, EveryTitleAndKnownNameHasEveryLanguage)
{
    ASSERT_EQ(supportedLanguages().size(), 16);
    for (MaterialSection section : allMaterialSections)
        expectEveryLanguage(materialSectionTitles(section), rawValue(section));
    ASSERT_EQ(knownMaterialNames().size(), 80);
    for (auto entry = knownMaterialNames().begin(); entry != knownMaterialNames().end(); ++entry)
        expectEveryLanguage(entry.value(), entry.key());
}

TEST(MaterialSection, TablesHoldTheFixedTexts)
{
    EXPECT_EQ(materialSectionTitles(MaterialSection::brick).value("en"), "Brick and Tile");
    EXPECT_EQ(materialSectionTitles(MaterialSection::made).value("ru"), "Искусственное");
    EXPECT_EQ(materialSectionTitles(MaterialSection::fabric).value("zh-Hant"), "布與皮革");
    EXPECT_EQ(knownMaterialNames().value("generic").value("fr"), "Matériau");
    EXPECT_EQ(knownMaterialNames().value("scatteringleaves").value("ja"), "落ち葉");
    EXPECT_EQ(knownMaterialNames().value("americanwalnutveneer").value("vi"), "Ván lạng óc chó Mỹ");
    EXPECT_EQ(knownMaterialNames().value("scatteringleaves").value("en"), "Fallen Leaves");
    EXPECT_EQ(knownMaterialNames().value("aerialasphalt").value("en"), "Aerial Asphalt");
}

TEST(MaterialSection, RawValuesAreExact)
{
    for (MaterialSection section : allMaterialSections)
        EXPECT_EQ(materialSectionFromRawValue(rawValue(section)), section);
    // Raw values are compared with their case, and glass, though a material, is no section.
    EXPECT_EQ(materialSectionFromRawValue("Wood"), std::nullopt);
    EXPECT_EQ(materialSectionFromRawValue("glass"), std::nullopt);
}

TEST(MaterialSection, CategoryIsLookedUpWhole)
{
    // Case does not matter here, but the whole text must match: a trailing space or a missing one,
    // as in "WoodFloor", finds nothing, and what is not found goes to made.
    const std::pair<const char*, MaterialSection> cases[] = {
        {"MARBLE", MaterialSection::stone},     {"Painted Wood", MaterialSection::wood},
        {"wood ", MaterialSection::made},       {"", MaterialSection::made},
        {"WoodFloor", MaterialSection::made},   {"Wood Floor", MaterialSection::wood},
        {"Paving Stones", MaterialSection::brick}, {"cork", MaterialSection::plants},
        {"Diamond Plate", MaterialSection::metal}, {"Velvet", MaterialSection::fabric},
        {"smear", MaterialSection::earth},
    };
    for (const auto& [category, section] : cases)
        EXPECT_EQ(materialSectionForCategory(category), section) << category;
}

TEST(MaterialSection, NamesKeepTheSuffixOfAKnownName)
{
    // The count tells the two outcomes apart: 16 for a known name translated into every language,
    // 1 for an unknown name kept as it is, in English.
    struct Case {
        const char* name;
        const char* language;
        const char* expected;  // nullptr: the language is absent
        int count;
    };
    // A suffix is a number, with or without a letter after it. "Ground 037 B" splits into "Ground"
    // and "037 B", while "Ground B 037" and "Leaves A" do not split into a known name and a
    // suffix. English can change too: "Wood Flooring 002" becomes "Wood Floor 002".
    const Case cases[] = {
        {"Wood 049", "de", "Holz 049", 16},
        {"Wood 049", "zh-Hans", "木材 049", 16},
        {"Wood Flooring 002", "en", "Wood Floor 002", 16},
        {"Bricks 076 C", "en", "Bricks 076 C", 16},
        {"Ground 037 B", "de", "Boden 037 B", 16},
        {"Ground B 037", "en", "Ground B 037", 1},
        {"Ground B 037", "de", nullptr, 1},
        {"049", "en", "049", 1},
        {"  Moss  ", "en", "Moss", 16},
        {"Metal Plates 013", "de", "Metall 013", 16},
        {"Velvet Dots", "en", "Velvet Dots", 1},
        {"Leaves A", "en", "Leaves A", 1},
    };
    for (const Case& c : cases) {
        const QMap<QString, QString> names = materialNames(c.name);
        EXPECT_EQ(names.size(), c.count) << c.name;
        if (c.expected)
            EXPECT_EQ(names.value(c.language), QString::fromUtf8(c.expected)) << c.name;
        else
            EXPECT_FALSE(names.contains(c.language)) << c.name;
    }
}

TEST(MaterialSection, KnownNamesFindANameInEverySupportedLanguage)
{
    const QMap<QString, QString> names = materialNames("Marble 012");
    // Each language tag of the app must find its own entry, so the tags in the table and the
    // matching in localizedName have to agree.
    for (const QString& language : supportedLanguages())
        EXPECT_EQ(localizedName(names, "x", {language}), names.value(language)) << language.toStdString();
}
