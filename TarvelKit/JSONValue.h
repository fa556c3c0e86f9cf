#pragma once

#include "Export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace TarvelKit {

// How a tree is written. Keys are always sorted, at every level.
struct JSONFormat {
    bool pretty = false;        // indented, one member per line
    bool escapeSlashes = false; // "/" written as "\/"

    // Files on disk: pretty, "/" left as it is.
    static constexpr JSONFormat file() { return {true, false}; }
    // Compact canonical bytes (fingerprints): no blanks, "/" escaped.
    static constexpr JSONFormat canonical() { return {false, true}; }
    // Compact, "/" left as it is (request bodies, logs).
    static constexpr JSONFormat compact() { return {false, false}; }
};

// Any JSON value as a plain tree. Numbers are 64-bit floats; object members are kept sorted by key.
class TARVELKIT_EXPORT JSONValue {
public:
    enum class Kind { Null = 0, Bool, Number, String, Array, Object };
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool b) : m_value(b) {}
    JSONValue(double d) : m_value(d) {}
    JSONValue(float f) : m_value(double(f)) {}
    JSONValue(int i) : m_value(double(i)) {}
    JSONValue(qint64 i) : m_value(double(i)) {}
    JSONValue(QString s) : m_value(std::move(s)) {}
    JSONValue(const char* s) : m_value(QString::fromUtf8(s)) {}
    JSONValue(Array a) : m_value(std::move(a)) {}
    JSONValue(Object o) : m_value(std::move(o)) {}

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Payload accessors: none when the value is another alternative.
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    std::optional<QString> string() const;
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Object* object() const { return std::get_if<Object>(&m_value); }
    Array* array() { return std::get_if<Array>(&m_value); }
    Object* object() { return std::get_if<Object>(&m_value); }

    // Member of an object, or none (also when this is not an object).
    const JSONValue* member(const QString& key) const;

    // Walks a dotted path: object members by name, array elements by base-10 index.
    // Empty pieces are dropped; a path with no piece gives the value itself.
    std::optional<JSONValue> value(const QString& path) const;

    // Parses UTF-8 JSON text (one value, whitespace around it allowed).
    // Throws DecodeError (dataCorrupted) with the offset of the fault.
    static JSONValue parse(QByteArrayView text);

    // Writes the tree; throws EncodeError for a number that is not finite.
    QByteArray serialized(JSONFormat format = JSONFormat::compact()) const;

    // The name of the alternative ("null", "bool", "number", "string", "array", "object").
    static const char* kindName(Kind kind);

    friend TARVELKIT_EXPORT bool operator==(const JSONValue& a, const JSONValue& b);
    friend bool operator!=(const JSONValue& a, const JSONValue& b) { return !(a == b); }

private:
    std::variant<std::monostate, bool, double, QString, Array, Object> m_value;
};

TARVELKIT_EXPORT size_t qHash(const JSONValue& value, size_t seed = 0);

// The number rule: whole numbers below 2^53 in magnitude are written as integers, others in
// shortest round-trip floating form. Throws EncodeError when the number is not finite.
TARVELKIT_EXPORT QByteArray formatJSONNumber(double number);

} // namespace TarvelKit

template <>
struct std::hash<TarvelKit::JSONValue> {
    size_t operator()(const TarvelKit::JSONValue& v) const { return TarvelKit::qHash(v); }
};
