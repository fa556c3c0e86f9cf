#pragma once

// The parts of a manifest.json that this version does not read, kept as a sparse tree so that
// saving a package puts them back: members unknown at any depth, including inside map entries and
// list elements. It works on JSON trees only and knows nothing of the manifest's fields.

#include "JSONValue.h"

#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

class TARVELKIT_EXPORT Overlay {
public:
    enum class Kind {
        object, // members only the file had, and overlays of members both trees have
        array   // per position of a list of unchanged length, the overlay of that element
    };

    // The parts of `raw` (the tree read from the file) that `known` (the encoding of the decoded
    // manifest) lacks; none when there are none. Changed scalars are never recorded.
    static std::optional<Overlay> extract(const JSONValue& raw, const JSONValue& known);

    // `tree` with the recorded parts put back. A member the tree already has wins; a part whose
    // place has gone (a member removed, a list of another length) is dropped.
    JSONValue apply(JSONValue tree) const
    {
        applyInPlace(tree);
        return tree;
    }

    Kind kind() const { return m_kind; }
    // For an object overlay: the members only the file had, with their values.
    const JSONValue::Object& unknown() const { return m_unknown; }
    // For an object overlay: overlays of members both trees have.
    const std::map<QString, Overlay>& known() const { return m_known; }
    // For an array overlay: one entry per element, none where the element holds nothing unknown.
    std::vector<std::optional<Overlay>> elements() const;

    bool operator==(const Overlay&) const = default;

private:
    Overlay() = default;
    void applyInPlace(JSONValue& tree) const;

    Kind m_kind = Kind::object;
    JSONValue::Object m_unknown;
    std::map<QString, Overlay> m_known;
    size_t m_length = 0;                  // array: the list's length
    std::map<size_t, Overlay> m_elements; // array: the positions that hold something
};

} // namespace TarvelKit
