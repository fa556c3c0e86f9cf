#pragma once

// The arrangement of the ledge: which pieces stand where, kept in world.json (see WorldStore).

#include "JSONCoding.h"
#include "ObjectID.h"

#include <QDateTime>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

// Where and how a placed piece is drawn.
struct TARVELKIT_EXPORT Placement {
    enum class Layer { ledge, sky };

    // The sizes a piece may be drawn at.
    static constexpr double minimumScale = 0.4;
    static constexpr double maximumScale = 3.0;

    double x;      // fraction of the ledge's width, 0…1
    Layer layer;
    double scale;  // size factor of the drawing
    bool flipped;  // mirrored left to right

    // Clamps x into 0…1 and scale into 0.4…3.0. Assigning the fields later, and reading a
    // placement from a file, does not clamp.
    Placement(double x, Layer layer, double scale, bool flipped);

    bool operator==(const Placement&) const = default;

    static Placement decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// "ledge" or "sky".
TARVELKIT_EXPORT QString layerText(Placement::Layer layer);
// The layer of a text; none for any other text.
TARVELKIT_EXPORT std::optional<Placement::Layer> layerFromText(const QString& text);
TARVELKIT_EXPORT size_t qHash(Placement::Layer layer, size_t seed = 0);

template <>
struct TARVELKIT_EXPORT JSONCodec<Placement::Layer> {
    static const char* expected() { return "a string"; }
    static Placement::Layer decode(const JSONDecoder& d);
    static JSONValue encode(Placement::Layer v) { return layerText(v); }
};

// One placed piece. Several instances may share one package.
class TARVELKIT_EXPORT Instance {
public:
    ObjectID templateID;  // the package the piece is made from ("template" in the file)
    Placement placement;
    std::map<QString, JSONValue> params;  // the user's values, by parameter name
    std::map<QString, JSONValue> state;   // what the piece keeps for itself between launches
    QDateTime created;

    Instance(QUuid id, ObjectID templateID, Placement placement, std::map<QString, JSONValue> params,
             std::map<QString, JSONValue> state, QDateTime created);

    // The identity of this placed copy; never changes.
    const QUuid& id() const { return m_id; }

    bool operator==(const Instance&) const = default;

    static Instance decode(const JSONDecoder& d);
    JSONValue encode() const;

private:
    QUuid m_id;
};

// The whole file: the placed pieces in ledge order.
struct TARVELKIT_EXPORT WorldDocument {
    static constexpr qint64 currentSchema = 1;

    qint64 schema = currentSchema;
    std::vector<Instance> instances;

    WorldDocument() = default;
    // A document of the current schema.
    explicit WorldDocument(std::vector<Instance> instances) : instances(std::move(instances)) {}

    // The instances made from one package, in document order.
    std::vector<Instance> instancesOf(const ObjectID& templateID) const;

    bool operator==(const WorldDocument&) const = default;

    static WorldDocument decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
