#pragma once

// A value that is exactly one text. Reading never checks the text; validity is asked for where
// it matters. JSON form: one bare string.
//
//   struct Motion : OpenWord<Motion> {
//       using OpenWord::OpenWord;
//       static const std::vector<Motion>& known();
//   };

#include "JSONCoding.h"
#include "TextKit.h"

#include <QHashFunctions>
#include <QString>
#include <algorithm>
#include <vector>

namespace TarvelKit {

template <class Self>
struct StringWord {
    QString rawValue;

    StringWord() = default;
    StringWord(QString raw) : rawValue(std::move(raw)) {}
    StringWord(const char* raw) : rawValue(QString::fromUtf8(raw)) {}

    const QString& description() const { return rawValue; }

    friend bool operator==(const Self& a, const Self& b) { return canonicallyEqual(a.rawValue, b.rawValue); }
    friend bool operator!=(const Self& a, const Self& b) { return !(a == b); }
    friend bool operator<(const Self& a, const Self& b) { return canonicalForm(a.rawValue) < canonicalForm(b.rawValue); }
    friend size_t qHash(const Self& w, size_t seed = 0) { return qHash(canonicalForm(w.rawValue), seed); }
};

// A word whose type also lists the words this version knows. Unknown words are kept as they are.
template <class Self>
struct OpenWord : StringWord<Self> {
    using StringWord<Self>::StringWord;

    bool isKnown() const
    {
        const auto& known = Self::known();
        return std::find(known.begin(), known.end(), static_cast<const Self&>(*this)) != known.end();
    }
};

template <class T>
concept StringWordType = std::is_base_of_v<StringWord<T>, T>;

template <StringWordType T>
struct JSONCodec<T> {
    static const char* expected() { return "a string"; }
    static T decode(const JSONDecoder& d) { return T(d.decode<QString>()); }
    static JSONValue encode(const T& v) { return v.rawValue; }
};

} // namespace TarvelKit

template <TarvelKit::StringWordType T>
struct std::hash<T> {
    size_t operator()(const T& w) const { return qHash(w); }
};
