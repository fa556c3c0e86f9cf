/*
 * Walks two JSON trees side by side, records what only the first holds, and later merges it into a
 * tree of the same shape. Extraction gives nothing for a branch without a find, so each recorded
 * path ends in at least one unknown member. Merging follows those paths, by name in objects and by
 * position in arrays, and passes over a path that the target tree lacks.
 */
#include "Overlay.h"

namespace TarvelKit {

std::optional<Overlay> Overlay::extract(const JSONValue& raw, const JSONValue& known)
{
    if (const auto* rawObject = raw.object()) {
        const auto* knownObject = known.object();
        if (!knownObject)
            return std::nullopt;
        Overlay o;
        o.m_kind = Kind::object;
        for (const auto& [name, value] : *rawObject) {
            auto it = knownObject->find(name);
            if (it == knownObject->end())
                o.m_unknown.emplace(name, value);
            else if (auto inner = extract(value, it->second))
                o.m_known.emplace(name, std::move(*inner));
        }
        if (o.m_unknown.empty() && o.m_known.empty())
            return std::nullopt;
        return o;
    }
    if (const auto* rawArray = raw.array()) {
        const auto* knownArray = known.array();
        // Elements have no names to match by, so positions count only while both lists are equally
        // long; otherwise unknown keys could land on the wrong element.
        if (!knownArray || knownArray->size() != rawArray->size())
            return std::nullopt;
        Overlay o;
        o.m_kind = Kind::array;
        o.m_length = rawArray->size();
        for (size_t i = 0; i < rawArray->size(); ++i)
            if (auto inner = extract((*rawArray)[i], (*knownArray)[i]))
                o.m_elements.emplace(i, std::move(*inner));
        if (o.m_elements.empty())
            return std::nullopt;
        return o;
    }
    return std::nullopt;
}

void Overlay::applyInPlace(JSONValue& tree) const
{
    switch (m_kind) {
    case Kind::object: {
        auto* object = tree.object();
        if (!object)
            return;
        for (const auto& [name, value] : m_unknown)
            object->emplace(name, value); // a member the tree has already stays
        for (const auto& [name, inner] : m_known) {
            auto it = object->find(name);
            if (it != object->end())
                inner.applyInPlace(it->second);
        }
        return;
    }
    case Kind::array: {
        auto* array = tree.array();
        // The equal length also keeps each recorded index within the array.
        if (!array || array->size() != m_length)
            return;
        for (const auto& [index, inner] : m_elements)
            inner.applyInPlace((*array)[index]);
        return;
    }
    }
}

std::vector<std::optional<Overlay>> Overlay::elements() const
{
    std::vector<std::optional<Overlay>> out;
    if (m_kind != Kind::array)
        return out;
    // Fills the gaps of the sparse map: length 3 with only index 1 recorded gives none, overlay,
    // none.
    out.resize(m_length);
    for (const auto& [index, inner] : m_elements)
        out[index] = inner;
    return out;
}

} // namespace TarvelKit
