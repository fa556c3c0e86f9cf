#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The eight sections ledge materials are grouped into. Raw values are the case names.
enum class MaterialSection { wood, stone, brick, metal, fabric, earth, plants, made };

// Declaration order (also the order of the list of all sections).
inline constexpr std::array<MaterialSection, 8> allMaterialSections = {
    MaterialSection::wood,   MaterialSection::stone, MaterialSection::brick,  MaterialSection::metal,
    MaterialSection::fabric, MaterialSection::earth, MaterialSection::plants, MaterialSection::made};

// The 16 languages of the app, in their order: "en", "zh-Hans", "zh-Hant", "ja", "ko", "de", "fr",
// "es", "it", "nl", "pl", "pt-BR", "ru", "tr", "ar", "vi".
const QStringList& supportedLanguages();

QString rawValue(MaterialSection section);
// Exactly the eight raw values; any other text (also "Wood") gives nothing.
std::optional<MaterialSection> materialSectionFromRawValue(const QString& raw);

// The section's display title per language code (all 16 languages).
QMap<QString, QString> materialSectionTitles(MaterialSection section);

// The section of a texture service's category or tag: the whole lower-cased text looked up in the
// category table; `made` when it is not there (no trimming, no partial match).
MaterialSection materialSectionForCategory(const QString& category);

// Display names by language code for a downloaded texture's English name: a known name (after
// setting aside a trailing number and single-letter variant, such as "049" or "076 C") gives all 16
// languages with that suffix appended; any other name gives only "en" → the name unchanged.
QMap<QString, QString> materialNames(const QString& englishName);

// The table of known texture names (normalised key → names in the 16 languages), read once from
// the program's data.
const QMap<QString, QMap<QString, QString>>& knownMaterialNames();
