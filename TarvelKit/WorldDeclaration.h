#pragma once

// The manifest blocks "size" and "world": where a piece stands on the ledge and the words by which
// pieces find each other. Decoding fills the defaults of missing (or null) keys and checks nothing
// else; ranges, word shapes and duplicate offers are judged by the manifest validation.

#include "JSONCoding.h"
#include "Term.h"

#include <optional>
#include <vector>

namespace TarvelKit {

// The piece's size on the ledge.
struct TARVELKIT_EXPORT Size {
    double height = 1; // in ledge units
    double foot = 0;   // the ground line, as a fraction of the picture's height from its bottom

    Size() = default;
    Size(double height, double foot) : height(height), foot(foot) {}

    bool operator==(const Size&) const = default;

    static Size decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// One use that a piece offers to other pieces.
struct TARVELKIT_EXPORT Offer {
    Term id;                      // e.g. "tarvel:bed"
    qint64 capacity = 1;          // how many users it takes
    double spot = 0;              // where the offered place is, as a signed fraction of the piece
    std::optional<double> height; // the height of the offered place, as a fraction

    Offer() = default;
    Offer(Term id, qint64 capacity, double spot, std::optional<double> height = std::nullopt)
        : id(std::move(id)), capacity(capacity), spot(spot), height(height)
    {
    }

    bool operator==(const Offer&) const = default;

    static Offer decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// The piece's place in the shared vocabulary.
struct TARVELKIT_EXPORT WorldDeclaration {
    std::vector<Offer> provides;
    std::vector<Term> needs;
    std::vector<Term> emits;   // an "emit" action must name one of these
    std::vector<Term> accepts;

    WorldDeclaration() = default;
    WorldDeclaration(std::vector<Offer> provides, std::vector<Term> needs, std::vector<Term> emits,
                     std::vector<Term> accepts)
        : provides(std::move(provides)), needs(std::move(needs)), emits(std::move(emits)), accepts(std::move(accepts))
    {
    }

    bool operator==(const WorldDeclaration&) const = default;

    static WorldDeclaration decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
