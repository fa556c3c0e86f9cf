/*
 * Converts species and the species catalog to JSON and back, and looks species up by id or by
 * group. Group and body cases travel as text: two tables indexed by the case's value give the
 * text, and a search of the same table gives the case back. Text that matches no case is reported
 * through the decoder instead of being replaced by a default.
 */
#include "AnimalSpecies.h"

#include "TextKit.h"

namespace TarvelKit {

namespace {

// Must stay in the order of the enum's cases, since the position is the case: Group::birds has the
// value 2 and groupTexts[2] is "birds". A case added to only one of the two shifts the later ones.
const char* const groupTexts[] = {"catsAndDogs", "smallMammals", "birds", "reptiles", "aquatic", "amphibians", "other"};
const char* const bodyTexts[] = {"quadruped", "hopper", "smallMammal", "bird", "turtle",
                                 "lizard",    "snake",  "aquatic",     "frog"};

template <class E, size_t N>
std::optional<E> caseNamed(const QString& text, const char* const (&texts)[N])
{
    // N comes from the table itself, so the search covers a table of either length. A hit at index
    // 2 of groupTexts becomes Group(2).
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(texts[i]))
            return E(i);
    return std::nullopt;
}

} // namespace

QString Species::text(Group group)
{
    return QString::fromLatin1(groupTexts[size_t(group)]);
}

QString Species::text(Body body)
{
    return QString::fromLatin1(bodyTexts[size_t(body)]);
}

std::optional<Species::Group> Species::groupFromText(const QString& text)
{
    return caseNamed<Group>(text, groupTexts);
}

std::optional<Species::Body> Species::bodyFromText(const QString& text)
{
    return caseNamed<Body>(text, bodyTexts);
}

Species::Species(QString id, QString emoji, Group group, Body body, LocalizedText name,
                 std::optional<QString> scientific, double temperament, std::optional<double> deskHeight)
    : id(std::move(id)), emoji(std::move(emoji)), group(group), body(body), name(std::move(name)),
      scientific(std::move(scientific)), temperament(temperament), deskHeight(deskHeight)
{
}

Species Species::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    auto id = k.required<QString>("id");
    auto emoji = k.required<QString>("emoji");
    const auto group = k.required<Group>("group");
    const auto body = k.required<Body>("body");
    auto name = k.required<LocalizedText>("name");
    auto scientific = k.optional<QString>("scientific");
    const auto temperament = k.required<double>("temperament");
    // Stays empty when the entry has no height; filling in the default here would make encode
    // write a height the file never gave.
    const auto deskHeight = k.optional<double>("deskHeight");
    return Species(std::move(id), std::move(emoji), group, body, std::move(name), std::move(scientific), temperament,
                   deskHeight);
}

JSONValue Species::encode() const
{
    JSONValue::Object o;
    o["id"] = id;
    o["emoji"] = emoji;
    o["group"] = toJSON(group);
    o["body"] = toJSON(body);
    o["name"] = toJSON(name);
    putIfPresent(o, "scientific", scientific);
    o["temperament"] = temperament;
    putIfPresent(o, "deskHeight", deskHeight);
    return o;
}

std::optional<Species> SpeciesCatalog::species(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    // Ids match by canonical equivalence, so a composed and a decomposed accent find the same
    // species.
    for (const auto& s : m_species)
        if (canonicallyEqual(s.id, *id))
            return s;
    return std::nullopt;
}

std::vector<Species> SpeciesCatalog::members(Species::Group group) const
{
    std::vector<Species> out;
    for (const auto& s : m_species)
        if (s.group == group)
            out.push_back(s);
    return out;
}

SpeciesCatalog SpeciesCatalog::decode(const JSONDecoder& d)
{
    return SpeciesCatalog(d.keyed().required<std::vector<Species>>("species"));
}

JSONValue SpeciesCatalog::encode() const
{
    return JSONValue::Object{{"species", toJSON(m_species)}};
}

Species::Group JSONCodec<Species::Group>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto group = Species::groupFromText(text))
        return *group;
    // Nothing is returned after this call, so decode relies on dataCorrupted not coming back.
    d.dataCorrupted(QStringLiteral("Cannot initialize Group from invalid String value %1").arg(text));
}

Species::Body JSONCodec<Species::Body>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto body = Species::bodyFromText(text))
        return *body;
    d.dataCorrupted(QStringLiteral("Cannot initialize Body from invalid String value %1").arg(text));
}

} // namespace TarvelKit
