#pragma once

// The species the system knows: emoji, group for choosing, body plan, names, scientific name,
// typical temperament and desk height. The catalog data is a JSON file the app ships:
//
//   {"species": [{"id": "cat", "emoji": "🐈", "group": "catsAndDogs", "body": "quadruped",
//                 "name": {"en": "Cat"}, "scientific": "Felis catus", "temperament": 0.45,
//                 "deskHeight": 0.55}, …]}
//
// Any bad entry fails the whole catalog.

#include "JSONCoding.h"
#include "LocalizedText.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT Species {
    // Where a species is listed when choosing, in listing order.
    enum class Group { catsAndDogs, smallMammals, birds, reptiles, aquatic, amphibians, other };
    // The body plan.
    enum class Body { quadruped, hopper, smallMammal, bird, turtle, lizard, snake, aquatic, frog };

    static constexpr std::array<Group, 7> allGroups{Group::catsAndDogs, Group::smallMammals, Group::birds,
                                                    Group::reptiles,    Group::aquatic,      Group::amphibians,
                                                    Group::other};
    static constexpr std::array<Body, 9> allBodies{Body::quadruped, Body::hopper, Body::smallMammal,
                                                   Body::bird,      Body::turtle, Body::lizard,
                                                   Body::snake,     Body::aquatic, Body::frog};

    // The case's text is its name.
    static QString text(Group group);
    static QString text(Body body);
    // The case whose text this is, exactly (case-sensitive); none otherwise.
    static std::optional<Group> groupFromText(const QString& text);
    static std::optional<Body> bodyFromText(const QString& text);

    // The desk height used when a species names none.
    static constexpr double defaultDeskHeight = 0.55;

    QString id;
    QString emoji;
    Group group;
    Body body;
    LocalizedText name;
    std::optional<QString> scientific;
    double temperament;              // 0 (sleepy) … 1 (bouncy)
    std::optional<double> deskHeight;

    // Stores every value unchanged.
    Species(QString id, QString emoji, Group group, Body body, LocalizedText name, std::optional<QString> scientific,
            double temperament, std::optional<double> deskHeight);

    // `deskHeight`, else 0.55.
    double sleepingHeight() const { return deskHeight.value_or(defaultDeskHeight); }

    bool operator==(const Species&) const = default;

    static Species decode(const JSONDecoder& d);
    JSONValue encode() const;
};

class TARVELKIT_EXPORT SpeciesCatalog {
public:
    SpeciesCatalog() = default;
    explicit SpeciesCatalog(std::vector<Species> species) : m_species(std::move(species)) {}

    // Every known species, in the order of the file.
    const std::vector<Species>& species() const { return m_species; }

    // The first species with this id; none for an absent id or one no species has.
    std::optional<Species> species(const std::optional<QString>& id) const;

    // The species of a group, in catalog order.
    std::vector<Species> members(Species::Group group) const;

    bool operator==(const SpeciesCatalog&) const = default;

    static SpeciesCatalog decode(const JSONDecoder& d);
    JSONValue encode() const;

private:
    std::vector<Species> m_species;
};

template <>
struct TARVELKIT_EXPORT JSONCodec<Species::Group> {
    static const char* expected() { return "a string"; }
    static Species::Group decode(const JSONDecoder& d);
    static JSONValue encode(Species::Group v) { return Species::text(v); }
};

template <>
struct TARVELKIT_EXPORT JSONCodec<Species::Body> {
    static const char* expected() { return "a string"; }
    static Species::Body decode(const JSONDecoder& d);
    static JSONValue encode(Species::Body v) { return Species::text(v); }
};

} // namespace TarvelKit
