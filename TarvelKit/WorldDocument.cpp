/*
 * Holds the placed pieces in memory and converts them to and from JSON. Decoding runs from the
 * document through its instances to their placements, and encoding mirrors it with the same keys.
 * Every key is required, so a missing one fails the load where the manifest blocks would fill in a
 * default.
 */
#include "WorldDocument.h"

#include <QHashFunctions>

namespace TarvelKit {

// An x of 1.2 becomes 1 and a scale of 0.1 becomes 0.4; values inside the ranges stay as given.
Placement::Placement(double x, Layer layer, double scale, bool flipped)
    : x(x <= 0 ? 0 : x > 1 ? 1 : x),
      layer(layer),
      scale(scale <= minimumScale ? minimumScale : scale > maximumScale ? maximumScale : scale),
      flipped(flipped)
{
}

Placement Placement::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    // Read as written: a file's numbers are kept even outside the ranges.
    Placement p(0, Layer::ledge, 1, false);
    // The fields are assigned one by one because the constructor would clamp them: a scale of 5 in
    // the file stays 5 and is written back as 5.
    p.x = k.required<double>(QStringLiteral("x"));
    p.layer = k.required<Layer>(QStringLiteral("layer"));
    p.scale = k.required<double>(QStringLiteral("scale"));
    p.flipped = k.required<bool>(QStringLiteral("flipped"));
    return p;
}

JSONValue Placement::encode() const
{
    return JSONValue::Object{
        {QStringLiteral("x"), x},
        {QStringLiteral("layer"), layerText(layer)},
        {QStringLiteral("scale"), scale},
        {QStringLiteral("flipped"), flipped},
    };
}

// These words are part of the file format. layerFromText must accept each of them, or a saved
// world could not be loaded again.
QString layerText(Placement::Layer layer)
{
    switch (layer) {
    case Placement::Layer::ledge:
        return QStringLiteral("ledge");
    case Placement::Layer::sky:
        return QStringLiteral("sky");
    }
    return {};
}

std::optional<Placement::Layer> layerFromText(const QString& text)
{
    if (text == u"ledge")
        return Placement::Layer::ledge;
    if (text == u"sky")
        return Placement::Layer::sky;
    return std::nullopt;
}

size_t qHash(Placement::Layer layer, size_t seed)
{
    // The argument is a QString, so this picks Qt's overload and does not call itself.
    return qHash(layerText(layer), seed);
}

Placement::Layer JSONCodec<Placement::Layer>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto layer = layerFromText(text))
        return *layer;
    // This call must leave by an exception, since no layer is returned after it.
    d.dataCorrupted(QStringLiteral("Cannot initialize Layer from invalid String value %1").arg(text));
}

// The id comes last in the list because members are initialised in the order of their declaration.
Instance::Instance(QUuid id, ObjectID templateID, Placement placement, std::map<QString, JSONValue> params,
                   std::map<QString, JSONValue> state, QDateTime created)
    : templateID(std::move(templateID)),
      placement(placement),
      params(std::move(params)),
      state(std::move(state)),
      created(std::move(created)),
      m_id(id)
{
}

Instance Instance::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    // Reading into locals fixes the order of the keys; as arguments of one call they would be
    // evaluated in an unspecified order, and which of several bad keys is met first could vary.
    auto id = k.required<QUuid>(QStringLiteral("id"));
    auto templateID = k.required<ObjectID>(QStringLiteral("template"));
    auto placement = k.required<Placement>(QStringLiteral("placement"));
    auto params = k.required<std::map<QString, JSONValue>>(QStringLiteral("params"));
    auto state = k.required<std::map<QString, JSONValue>>(QStringLiteral("state"));
    auto created = k.required<QDateTime>(QStringLiteral("created"));
    return Instance(id, std::move(templateID), placement, std::move(params), std::move(state), std::move(created));
}

JSONValue Instance::encode() const
{
    return JSONValue::Object{
        {QStringLiteral("id"), toJSON(m_id)},
        {QStringLiteral("template"), toJSON(templateID)},
        {QStringLiteral("placement"), placement.encode()},
        {QStringLiteral("params"), toJSON(params)},
        {QStringLiteral("state"), toJSON(state)},
        {QStringLiteral("created"), toJSON(created)},
    };
}

// Returns copies, so changing one leaves the document as it was.
std::vector<Instance> WorldDocument::instancesOf(const ObjectID& templateID) const
{
    std::vector<Instance> found;
    for (const auto& instance : instances)
        if (instance.templateID == templateID)
            found.push_back(instance);
    return found;
}

WorldDocument WorldDocument::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    WorldDocument document;
    // Not compared with currentSchema here; WorldStore::load does that once the whole document is
    // decoded.
    document.schema = k.required<qint64>(QStringLiteral("schema"));
    document.instances = k.required<std::vector<Instance>>(QStringLiteral("instances"));
    return document;
}

JSONValue WorldDocument::encode() const
{
    return JSONValue::Object{
        {QStringLiteral("schema"), schema},
        {QStringLiteral("instances"), toJSON(instances)},
    };
}

} // namespace TarvelKit
