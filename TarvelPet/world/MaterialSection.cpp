/*
 * Sorts texture names and categories into the eight material sections and supplies display texts
 * for them in the app's languages. Titles and known names come from one JSON resource, parsed on
 * first use into a static table that later calls share. A category is looked up as it is,
 * lower-cased, while an English texture name is first reduced to a key without spaces, number or
 * variant letter, and gets the number and letter back after translation. Text that is not known
 * falls back to the `made` section or to its English name, so callers get no error.
 */
#include "world/MaterialSection.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorld)

namespace {

// The section titles and the known texture names ship as one data table in the program.
struct NameTables {
    QMap<QString, QMap<QString, QString>> titles;  // section raw value → language → title
    QMap<QString, QMap<QString, QString>> names;   // normalised key → language → name
};

// Lenient about shape: an outer value that is not an object gives its key an empty map, and a text
// that is not a string becomes an empty string.
QMap<QString, QMap<QString, QString>> readTable(const QJsonObject& object)
{
    QMap<QString, QMap<QString, QString>> table;
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const QJsonObject languages = entry.value().toObject();
        QMap<QString, QString> texts;
        for (auto language = languages.begin(); language != languages.end(); ++language)
            texts.insert(language.key(), language.value().toString());
        table.insert(entry.key(), texts);
    }
    return table;
}

const NameTables& nameTables()
{
    // Made once, also when first asked for from several threads at the same time.
    static const NameTables tables = [] {
        NameTables made;
        QFile file(QStringLiteral(":/tarvel/world/MaterialNames.json"));
        // The empty tables are kept for the rest of the process, as the static is not made again.
        // Section titles are then empty maps and texture names come back in English only.
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcWorld, "The material name table is missing from the program");
            return made;
        }
        // Malformed JSON ends the same way as a missing file, but without the warning: the
        // document is null and its object is empty.
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        made.titles = readTable(root.value(QStringLiteral("titles")).toObject());
        made.names = readTable(root.value(QStringLiteral("names")).toObject());
        return made;
    }();
    return tables;
}

// The words must be lower case, because the lookup lower-cases its input first, and they keep
// their inner spaces, unlike the keys of `nameAliases`.
const QHash<QString, MaterialSection>& categoryTable()
{
    static const QHash<QString, MaterialSection> table = [] {
        const std::pair<MaterialSection, QStringList> lists[] = {
            {MaterialSection::wood,
             {"wood", "wood floor", "planks", "bark", "bamboo", "painted wood", "wood siding", "wicker", "rattan"}},
            {MaterialSection::stone,
             {"marble", "granite", "onyx", "travertine", "rock", "rocks", "gravel", "terrazzo", "concrete", "stone",
              "sandstone"}},
            {MaterialSection::brick,
             {"brick", "bricks", "painted bricks", "tiles", "roofing tiles", "paving stones", "office ceiling",
              "ceiling", "facade", "pipe"}},
            {MaterialSection::metal,
             {"metal", "metal plates", "metal walkway", "corrugated steel", "diamond plate", "sign"}},
            {MaterialSection::fabric,
             {"fabric", "leather", "carpet", "clearcoat", "velvet", "corduroy", "denim", "wool"}},
            {MaterialSection::earth,
             {"ground", "road", "asphalt", "pathway", "snow", "ice", "sand", "dirt", "mud", "smear"}},
            {MaterialSection::plants,
             {"grass", "moss", "scattered leaves", "leaves", "thatch", "thatched roof", "cork"}},
            {MaterialSection::made,
             {"plastic", "paper", "cardboard", "rubber", "foam", "acoustic foam", "styrofoam", "paint",
              "painted plaster", "plaster", "footsteps", "glass", "ceramic"}},
        };
        QHash<QString, MaterialSection> made;
        for (const auto& [section, words] : lists) {
            // Inserting replaces, so a word put into two lists would belong to the later one.
            for (const QString& word : words)
                made.insert(word, section);
        }
        return made;
    }();
    return table;
}

// Applied to a key that is already lower-cased and joined without spaces, so "Diamond Plate"
// arrives as "diamondplate" and shares the names of "metal". A key not listed here stands for
// itself.
const QHash<QString, QString>& nameAliases()
{
    static const QHash<QString, QString> aliases = {
        {"woodfloor", "woodfloor"},           {"woodflooring", "woodfloor"},
        {"pavingstones", "pavingstones"},     {"roofingtiles", "roofingtiles"},
        {"corrugatedsteel", "corrugatedsteel"}, {"paintedbricks", "paintedbricks"},
        {"paintedplaster", "paintedplaster"}, {"acousticfoam", "acousticfoam"},
        {"scatteringleaves", "scatteringleaves"}, {"metalplates", "metal"},
        {"diamondplate", "metal"},            {"metal", "metal"},
    };
    return aliases;
}

// Counts code points, not UTF-16 units, so a letter stored as a surrogate pair still counts as
// one.
bool isSingleLetter(const QString& word)
{
    const QList<uint> points = word.toUcs4();
    return points.size() == 1 && QChar::isLetter(points.front());
}

bool isAllNumbers(const QString& word)
{
    const QList<uint> points = word.toUcs4();
    // Without this an empty word would pass, as the loop below would find nothing to reject.
    if (points.isEmpty())
        return false;
    for (uint point : points) {
        if (!QChar::isNumber(point))
            return false;
    }
    return true;
}

} // namespace

const QStringList& supportedLanguages()
{
    static const QStringList languages = {"en", "zh-Hans", "zh-Hant", "ja", "ko", "de", "fr", "es",
                                          "it", "nl", "pl", "pt-BR", "ru", "tr", "ar", "vi"};
    return languages;
}

QString rawValue(MaterialSection section)
{
    switch (section) {
    case MaterialSection::wood:
        return QStringLiteral("wood");
    case MaterialSection::stone:
        return QStringLiteral("stone");
    case MaterialSection::brick:
        return QStringLiteral("brick");
    case MaterialSection::metal:
        return QStringLiteral("metal");
    case MaterialSection::fabric:
        return QStringLiteral("fabric");
    case MaterialSection::earth:
        return QStringLiteral("earth");
    case MaterialSection::plants:
        return QStringLiteral("plants");
    case MaterialSection::made:
        return QStringLiteral("made");
    }
    // Reached only by a value outside the named cases, such as a cast integer.
    return QStringLiteral("made");
}

// Goes through `rawValue` for the comparison, so the two directions cannot disagree. A new section
// must also be added to `allMaterialSections`, or its text is not recognised here.
std::optional<MaterialSection> materialSectionFromRawValue(const QString& raw)
{
    for (MaterialSection section : allMaterialSections) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QMap<QString, QString> materialSectionTitles(MaterialSection section)
{
    return nameTables().titles.value(rawValue(section));
}

// "Wood Floor" becomes "wood floor" and gives `wood`; "wood floors" is not in the table and gives
// `made`.
MaterialSection materialSectionForCategory(const QString& category)
{
    return categoryTable().value(category.toLower(), MaterialSection::made);
}

const QMap<QString, QMap<QString, QString>>& knownMaterialNames()
{
    return nameTables().names;
}

// "Wood Floor 076 C" gives up "C", then "076", leaving the suffix "076 C" and the key "woodfloor";
// each translation found gets " 076 C" at its end. In "Wood Floor 12 AB" the last word is neither
// a letter nor a number, so nothing is set aside and the key is "woodfloor12ab".
QMap<QString, QString> materialNames(const QString& englishName)
{
    const QStringList allWords = englishName.split(u' ', Qt::SkipEmptyParts);
    QStringList words = allWords;
    QStringList suffixParts;
    // The letter has to go first, since it stands after the number and would hide it from the next
    // check. Prepending keeps both in their original order.
    if (!words.isEmpty() && isSingleLetter(words.last()))
        suffixParts.prepend(words.takeLast());
    if (!words.isEmpty() && isAllNumbers(words.last()))
        suffixParts.prepend(words.takeLast());
    const QString suffix = suffixParts.join(u' ');

    // A name that is only a number (and variant letter) keeps it in its key.
    const QStringList keyWords = words.isEmpty() ? allWords : words;
    QString key = keyWords.join(QString()).toLower();
    key = nameAliases().value(key, key);

    // Both iterators may be compared because `knownMaterialNames` returns a reference to the same
    // static map each time.
    const auto known = knownMaterialNames().constFind(key);
    if (known == knownMaterialNames().constEnd())
        return {{QStringLiteral("en"), englishName}};
    QMap<QString, QString> names;
    for (auto entry = known->begin(); entry != known->end(); ++entry)
        names.insert(entry.key(), suffix.isEmpty() ? entry.value() : entry.value() + u' ' + suffix);
    return names;
}
