/*
 * Converts the size and world blocks between JSON and their structs. Each decode reads the key
 * names its encode writes, so a key renamed on one side only would silently turn into its default
 * or fail.
 */
#include "WorldDeclaration.h"

namespace TarvelKit {

Size Size::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Size s;
    s.height = k.value<double>("height", 1);
    s.foot = k.value<double>("foot", 0);
    return s;
}

JSONValue Size::encode() const
{
    return JSONValue::Object{{"height", height}, {"foot", foot}};
}

Offer Offer::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Offer o;
    // The id has no default: {"id": "tarvel:bed"} alone gives capacity 1, spot 0 and no height.
    o.id = k.required<Term>("id");
    o.capacity = k.value<qint64>("capacity", 1);
    o.spot = k.value<double>("spot", 0);
    o.height = k.optional<double>("height");
    return o;
}

JSONValue Offer::encode() const
{
    JSONValue::Object o{{"id", toJSON(id)}, {"capacity", capacity}, {"spot", spot}};
    // Without a height the key is left out, so it reads back as none and not as 0.
    putIfPresent(o, "height", height);
    return o;
}

WorldDeclaration WorldDeclaration::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    WorldDeclaration w;
    w.provides = k.value<std::vector<Offer>>("provides", {});
    w.needs = k.value<std::vector<Term>>("needs", {});
    w.emits = k.value<std::vector<Term>>("emits", {});
    w.accepts = k.value<std::vector<Term>>("accepts", {});
    return w;
}

JSONValue WorldDeclaration::encode() const
{
    return JSONValue::Object{
        {"provides", toJSON(provides)},
        {"needs", toJSON(needs)},
        {"emits", toJSON(emits)},
        {"accepts", toJSON(accepts)},
    };
}

} // namespace TarvelKit
