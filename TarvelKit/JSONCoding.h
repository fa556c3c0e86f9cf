#pragma once

// The keyed JSON kit every record of the framework (and the app's cloud records) decodes and
// encodes with. Records read through a `KeyedReader`:
//
//   static Foo decode(const JSONDecoder& d) {
//       auto k = d.keyed();                          // fails unless the value is an object
//       Foo f;
//       f.name = k.required<QString>("name");       // missing -> keyNotFound, null -> valueNotFound
//       f.size = k.value<double>("size", 1.0);      // missing or null -> default; wrong type fails
//       f.note = k.optional<QString>("note");       // missing or null -> none
//       return f;
//   }
//   JSONValue encode() const {
//       JSONValue::Object o;
//       o["name"] = toJSON(name);
//       putIfPresent(o, "note", note);
//       return o;
//   }
//
// A type becomes codable by having `static T decode(const JSONDecoder&)` and
// `JSONValue encode() const`, or by a specialisation of `JSONCodec<T>`.

#include "Error.h"
#include "JSONValue.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace TarvelKit {

// Where in a document a value sits: member names, and array positions as decimal text.
using CodingPath = QStringList;

TARVELKIT_EXPORT QString describePath(const CodingPath& path);

// A value that could not be decoded. Mirrors the four kinds of a keyed decoder's failures.
class TARVELKIT_EXPORT DecodeError : public Error {
public:
    enum class Kind { TypeMismatch, KeyNotFound, ValueNotFound, DataCorrupted };

    DecodeError(Kind kind, CodingPath path, QString detail);
    QString describe() const override;

    Kind kind() const { return m_kind; }
    const CodingPath& path() const { return m_path; }
    const QString& detail() const { return m_detail; }

private:
    Kind m_kind;
    CodingPath m_path;
    QString m_detail;
};

// A value that cannot be written as JSON (a number that is not finite).
class TARVELKIT_EXPORT EncodeError : public Error {
public:
    explicit EncodeError(QString detail) : m_detail(std::move(detail)) {}
    QString describe() const override { return m_detail; }

private:
    QString m_detail;
};

template <class T, class Enable = void>
struct JSONCodec;

class KeyedReader;

// A value being decoded, with its coding path.
class TARVELKIT_EXPORT JSONDecoder {
public:
    explicit JSONDecoder(const JSONValue& value, CodingPath path = {}) : m_value(&value), m_path(std::move(path)) {}

    const JSONValue& value() const { return *m_value; }
    const CodingPath& path() const { return m_path; }

    // The value as an object, else typeMismatch.
    KeyedReader keyed() const;
    // The value as an array, else typeMismatch.
    const JSONValue::Array& array() const;

    template <class T>
    T decode() const { return JSONCodec<T>::decode(*this); }

    // Decoders of the array's elements, with their positions in the path.
    JSONDecoder element(size_t index) const;

    [[noreturn]] void typeMismatch(const char* expected) const;
    [[noreturn]] void dataCorrupted(const QString& detail) const;

private:
    const JSONValue* m_value;
    CodingPath m_path;
};

// The members of one object. Null counts as missing everywhere.
class TARVELKIT_EXPORT KeyedReader {
public:
    KeyedReader(const JSONValue::Object& object, CodingPath path) : m_object(&object), m_path(std::move(path)) {}

    const JSONValue::Object& object() const { return *m_object; }
    const CodingPath& path() const { return m_path; }

    // Present with a value other than null.
    bool has(const QString& key) const;
    // Present at all (null included).
    bool contains(const QString& key) const { return m_object->count(key) != 0; }

    // Decoder of a present member: missing -> keyNotFound, null -> valueNotFound.
    JSONDecoder at(const QString& key, const char* expected = "a value") const;
    // Decoder of a member that is present and not null, or none.
    std::optional<JSONDecoder> ifPresent(const QString& key) const;

    template <class T>
    T required(const QString& key) const { return at(key, JSONCodec<T>::expected()).template decode<T>(); }

    template <class T>
    std::optional<T> optional(const QString& key) const
    {
        if (auto d = ifPresent(key))
            return d->template decode<T>();
        return std::nullopt;
    }

    template <class T>
    T value(const QString& key, T fallback) const
    {
        if (auto d = ifPresent(key))
            return d->template decode<T>();
        return fallback;
    }

private:
    const JSONValue::Object* m_object;
    CodingPath m_path;
};

// ---- codecs ----

template <class T>
concept JSONRecord = requires(const T& t, const JSONDecoder& d) {
    { T::decode(d) } -> std::same_as<T>;
    { t.encode() } -> std::convertible_to<JSONValue>;
};

template <class T>
JSONValue toJSON(const T& value) { return JSONCodec<T>::encode(value); }

template <class T>
T fromJSON(const JSONValue& value, CodingPath path = {}) { return JSONDecoder(value, std::move(path)).decode<T>(); }

// Parses bytes and decodes a T. Syntax faults and decode faults both throw DecodeError.
template <class T>
T decodeJSON(QByteArrayView bytes) { const JSONValue v = JSONValue::parse(bytes); return fromJSON<T>(v); }

template <class T>
QByteArray encodeJSON(const T& value, JSONFormat format = JSONFormat::file()) { return toJSON(value).serialized(format); }

// Writes `value` under `key` only when it holds something.
template <class T>
void putIfPresent(JSONValue::Object& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object[key] = toJSON(*value);
}

template <JSONRecord T>
struct JSONCodec<T> {
    static const char* expected() { return "an object"; }
    static T decode(const JSONDecoder& d) { return T::decode(d); }
    static JSONValue encode(const T& v) { return v.encode(); }
};

template <>
struct JSONCodec<JSONValue> {
    static const char* expected() { return "a value"; }
    static JSONValue decode(const JSONDecoder& d) { return d.value(); }
    static JSONValue encode(const JSONValue& v) { return v; }
};

template <>
struct JSONCodec<bool> {
    static const char* expected() { return "a truth value"; }
    static bool decode(const JSONDecoder& d)
    {
        if (auto b = d.value().boolean())
            return *b;
        d.typeMismatch(expected());
    }
    static JSONValue encode(bool v) { return v; }
};

template <>
struct JSONCodec<QString> {
    static const char* expected() { return "a string"; }
    static QString decode(const JSONDecoder& d)
    {
        if (auto s = d.value().string())
            return *s;
        d.typeMismatch(expected());
    }
    static JSONValue encode(const QString& v) { return v; }
};

TARVELKIT_EXPORT double decodeJSONNumber(const JSONDecoder& d);
// A number that must be whole and between lo and hi, else dataCorrupted.
TARVELKIT_EXPORT double decodeJSONInteger(const JSONDecoder& d, double lo, double hi, const char* typeName);

template <class T>
    requires(std::is_floating_point_v<T>)
struct JSONCodec<T> {
    static const char* expected() { return "a number"; }
    static T decode(const JSONDecoder& d)
    {
        const double n = decodeJSONNumber(d);
        if constexpr (std::is_same_v<T, float>) {
            if (std::isfinite(n) && std::fabs(n) > double(std::numeric_limits<float>::max()))
                d.dataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in Float.").arg(n));
        }
        return T(n);
    }
    static JSONValue encode(T v) { return double(v); }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct JSONCodec<T> {
    static const char* expected() { return "a number"; }
    static T decode(const JSONDecoder& d)
    {
        // 2^63 is not representable as a signed 64-bit value: the bound excludes it.
        constexpr double lo = double(std::numeric_limits<T>::min());
        constexpr double hi = std::is_signed_v<T> && sizeof(T) == 8 ? 9223372036854775807.0
                              : sizeof(T) == 8                      ? 18446744073709551615.0
                                                                    : double(std::numeric_limits<T>::max());
        return T(decodeJSONInteger(d, lo, hi, sizeof(T) == 8 ? "Int64" : "Int"));
    }
    static JSONValue encode(T v) { return double(v); }
};

template <class T>
struct JSONCodec<std::optional<T>> {
    static const char* expected() { return JSONCodec<T>::expected(); }
    static std::optional<T> decode(const JSONDecoder& d)
    {
        if (d.value().isNull())
            return std::nullopt;
        return d.template decode<T>();
    }
    static JSONValue encode(const std::optional<T>& v) { return v ? toJSON(*v) : JSONValue(); }
};

template <class T>
struct JSONCodec<std::vector<T>> {
    static const char* expected() { return "an array"; }
    static std::vector<T> decode(const JSONDecoder& d)
    {
        const auto& a = d.array();
        std::vector<T> out;
        out.reserve(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            out.push_back(d.element(i).template decode<T>());
        return out;
    }
    static JSONValue encode(const std::vector<T>& v)
    {
        JSONValue::Array a;
        a.reserve(v.size());
        for (const auto& e : v)
            a.push_back(toJSON(e));
        return a;
    }
};

template <class T>
struct JSONCodec<std::map<QString, T>> {
    static const char* expected() { return "an object"; }
    static std::map<QString, T> decode(const JSONDecoder& d)
    {
        const auto k = d.keyed();
        std::map<QString, T> out;
        for (const auto& [key, value] : k.object())
            out.emplace(key, JSONDecoder(value, k.path() + QStringList{key}).template decode<T>());
        return out;
    }
    static JSONValue encode(const std::map<QString, T>& v)
    {
        JSONValue::Object o;
        for (const auto& [key, value] : v)
            o.emplace(key, toJSON(value));
        return o;
    }
};

// Dates are ISO-8601 internet date-times in UTC with whole seconds ("2024-05-01T09:30:00Z").
template <>
struct TARVELKIT_EXPORT JSONCodec<QDateTime> {
    static const char* expected() { return "a date"; }
    static QDateTime decode(const JSONDecoder& d);
    static JSONValue encode(const QDateTime& v);
};

// UUIDs are their 8-4-4-4-12 text, read in either case and written in upper case.
template <>
struct TARVELKIT_EXPORT JSONCodec<QUuid> {
    static const char* expected() { return "a UUID"; }
    static QUuid decode(const JSONDecoder& d);
    static JSONValue encode(const QUuid& v);
};

// Throws EncodeError when the tree holds a number that is not finite.
TARVELKIT_EXPORT void requireEncodable(const JSONValue& tree);

// Encodes a typed value into a tree, as writing it and reading it back would: fails on a number
// that is not finite.
template <class T>
JSONValue encodingTree(const T& value)
{
    JSONValue tree = toJSON(value);
    requireEncodable(tree);
    return tree;
}

} // namespace TarvelKit
