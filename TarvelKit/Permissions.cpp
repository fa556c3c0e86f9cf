/*
 * Converts the permission and requirement blocks between JSON and structs. Decoding fills in a
 * default for an absent key, while encoding writes every key, so an empty block is written back
 * with its defaults spelled out.
 */
#include "Permissions.h"

namespace TarvelKit {

const SystemSignal SystemSignal::battery("battery");
const SystemSignal SystemSignal::cpu("cpu");
const SystemSignal SystemSignal::nowPlaying("nowPlaying");
const SystemSignal SystemSignal::focus("focus");
const SystemSignal SystemSignal::network("network");

const std::vector<SystemSignal>& SystemSignal::known()
{
    // Copied from the constants above on the first call, so those must be initialized by then.
    static const std::vector<SystemSignal> words{battery, cpu, nowPlaying, focus, network};
    return words;
}

Permissions Permissions::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Permissions p;
    p.net = k.value<std::vector<QString>>("net", {});
    p.system = k.value<std::vector<SystemSignal>>("system", {});
    p.shortcuts = k.value<bool>("shortcuts", false);
    return p;
}

JSONValue Permissions::encode() const
{
    return JSONValue::Object{{"net", toJSON(net)}, {"system", toJSON(system)}, {"shortcuts", shortcuts}};
}

Requirements Requirements::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Requirements r;
    // Repeats the member's initializer in the header; change both together, or a decoded block and
    // a default-constructed one will differ.
    r.tarvel = k.value<QString>("tarvel", QStringLiteral("1.0"));
    r.interfaces = k.value<std::vector<QString>>("interfaces", {});
    return r;
}

JSONValue Requirements::encode() const
{
    return JSONValue::Object{{"tarvel", tarvel}, {"interfaces", toJSON(interfaces)}};
}

} // namespace TarvelKit
