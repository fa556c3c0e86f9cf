#pragma once

// What a piece is and where it stands in the market, both read from its manifest's free tags, and
// the small queries over what pieces provide and need.

#include "Export.h"
#include "Term.h"

#include <QHashFunctions>
#include <QString>
#include <optional>
#include <vector>

namespace TarvelKit {

struct ObjectManifest;

// What a piece is. Its raw value is the case's name.
class TARVELKIT_EXPORT PieceKind {
public:
    enum Value { animal, plant, ornament, abstract, widget };

    constexpr PieceKind(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // By tags, the first rule that holds: "avatar" or "abstract" -> abstract; "plant" -> plant;
    // "pet", "creature" or "animal" -> animal; "clock", "info", "tool", "local-tool" or
    // "widget" -> widget; otherwise ornament. Tags compare exactly (case matters).
    static PieceKind of(const ObjectManifest& manifest);
    // In display order: animal, plant, ornament, abstract, widget.
    static const std::vector<PieceKind>& allCases();
    // The case whose raw value is exactly the text.
    static std::optional<PieceKind> fromRawValue(const QString& text);
    QString rawValue() const;

private:
    Value m_value;
};

// Where a piece stands in the market. Its raw value is the case's name.
class TARVELKIT_EXPORT MarketAisle {
public:
    enum Value { companions, informers, toys, decor };

    constexpr MarketAisle(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // companions, informers, toys, decor (which no manifest is put in by its tags).
    static const std::vector<MarketAisle>& allCases();
    static std::optional<MarketAisle> fromRawValue(const QString& text);
    QString rawValue() const;

private:
    Value m_value;
};

inline size_t qHash(PieceKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }
inline size_t qHash(MarketAisle aisle, size_t seed = 0) { return ::qHash(int(aisle), seed); }

namespace Needs {

// The needs of `manifest` (in order, repeats kept) that no manifest of `others` provides. The
// manifest itself provides only if it is among the others; an offer counts whatever its capacity.
TARVELKIT_EXPORT std::vector<Term> unmet(const ObjectManifest& manifest, const std::vector<ObjectManifest>& others);

} // namespace Needs

} // namespace TarvelKit

template <>
struct std::hash<TarvelKit::PieceKind> {
    size_t operator()(TarvelKit::PieceKind kind) const { return std::hash<int>()(int(kind)); }
};

template <>
struct std::hash<TarvelKit::MarketAisle> {
    size_t operator()(TarvelKit::MarketAisle aisle) const { return std::hash<int>()(int(aisle)); }
};
