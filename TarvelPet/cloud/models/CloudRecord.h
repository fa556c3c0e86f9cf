#pragma once

// The thin layer every cloud reply record is built on: reading one JSON object by its wire keys,
// comparing and hashing field by field, and handing fields to QML.
//
// Reading (`CloudReader`):
//   - required<T>(key): present, not null and of T's JSON type, else a DecodeError at the key's
//     path (keyNotFound, valueNotFound, typeMismatch or dataCorrupted);
//   - optional<T>(key): none when the key is missing or null; any other type still fails.
//   No defaults are filled in, keys a record does not name are ignored, and keys are matched as
//   written (snake_case on the wire; a camelCase key is just another unknown key).
// Types (`CloudCodec<T>`): QString (every text of the backend's enters here, folded as a label:
// on one line, without direction overrides, cut to cloudTextLimit at a character's end; see
// cloudText), the texts of several lines through `paragraphs` / `optionalParagraphs` (a comment,
// a description: line breaks kept, see cloudParagraphs),
// qint64 (a whole JSON number of magnitude below
// 2^53: the kit holds numbers as doubles, so a larger one may already be rounded and is refused;
// 3.5 and "3" fail), double, bool, QDateTime (the cloud date reader, CloudDates), JSONValue (any
// value, its strings folded as texts), QStringList and std::vector<T> (one bad element fails the list with its
// position in the path), std::map<QString, T> (keys taken verbatim), LocalizedText, and any
// record with `static T decode(const JSONDecoder&)`.
//
// Comparing (`cloudEqual`) and hashing (`cloudHash`): texts under canonical equivalence (equal
// NFC forms) while the record keeps the text as sent; an absent optional equals only an absent
// one; lists element by element in order; maps by equal keys (exact) and equal values; dates as
// instants.
//
// Lists whose rows stand alone (`decodeCloudRows`): an unreadable element is left out, not the list.
//
// QML (`cloudVariant`): an absent optional becomes an invalid QVariant (undefined in QML), a list
// of records a QVariantList of gadgets, a map a QVariantMap, a JSONValue its plain variant.

#include "JSONCoding.h"
#include "JSONValue.h"
#include "LocalizedText.h"
#include "TextKit.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

// ---- reading ----

// The longest text a record keeps, in UTF-16 code units: longer than any name, title or comment
// the backend takes, or any address or token it sends.
inline constexpr qsizetype cloudTextLimit = 10'000;

// A text of the backend's as a record keeps it: a label (TarvelKit::outsideLabel) of at most
// cloudTextLimit code units. Every QString a record reads comes through here.
QString cloudText(const QString& text);
// A text of several lines (a comment, a description): its line breaks kept as line feeds, every
// other control character a space (TarvelKit::outsideParagraphs), at most cloudTextLimit.
QString cloudParagraphs(const QString& text);

template <class T>
struct CloudCodec {
    static const char* expected() { return "an object"; }
    static T decode(const TarvelKit::JSONDecoder& d) { return T::decode(d); }
};

template <>
struct CloudCodec<QString> {
    static const char* expected() { return "a string"; }
    static QString decode(const TarvelKit::JSONDecoder& d) { return cloudText(TarvelKit::JSONCodec<QString>::decode(d)); }
};

template <>
struct CloudCodec<bool> {
    static const char* expected() { return "a truth value"; }
    static bool decode(const TarvelKit::JSONDecoder& d) { return TarvelKit::JSONCodec<bool>::decode(d); }
};

template <>
struct CloudCodec<double> {
    static const char* expected() { return "a number"; }
    static double decode(const TarvelKit::JSONDecoder& d) { return TarvelKit::decodeJSONNumber(d); }
};

template <>
struct CloudCodec<qint64> {
    static const char* expected() { return "a whole number"; }
    static qint64 decode(const TarvelKit::JSONDecoder& d);
};

template <>
struct CloudCodec<QDateTime> {
    static const char* expected() { return "a date text"; }
    static QDateTime decode(const TarvelKit::JSONDecoder& d);
};

// Any value, kept as sent but for its texts: every string inside it, however deep, is a text of
// the backend's like any other (cloudText). Member names are kept as they are.
template <>
struct CloudCodec<TarvelKit::JSONValue> {
    static const char* expected() { return "a value"; }
    static TarvelKit::JSONValue decode(const TarvelKit::JSONDecoder& d);
};

template <>
struct CloudCodec<QStringList> {
    static const char* expected() { return "an array"; }
    static QStringList decode(const TarvelKit::JSONDecoder& d);
};

template <class T>
struct CloudCodec<std::vector<T>> {
    static const char* expected() { return "an array"; }
    static std::vector<T> decode(const TarvelKit::JSONDecoder& d)
    {
        const auto& array = d.array();
        std::vector<T> out;
        out.reserve(array.size());
        for (size_t i = 0; i < array.size(); ++i)
            out.push_back(CloudCodec<T>::decode(d.element(i)));
        return out;
    }
};

template <class T>
struct CloudCodec<std::map<QString, T>> {
    static const char* expected() { return "an object"; }
    static std::map<QString, T> decode(const TarvelKit::JSONDecoder& d)
    {
        const TarvelKit::KeyedReader keys = d.keyed();
        std::map<QString, T> out;
        for (const auto& [key, value] : keys.object())
            out.emplace_hint(out.end(), key,
                             CloudCodec<T>::decode(TarvelKit::JSONDecoder(value, keys.path() + QStringList{key})));
        return out;
    }
};

template <>
struct CloudCodec<TarvelKit::LocalizedText> {
    static const char* expected() { return "an object"; }
    static TarvelKit::LocalizedText decode(const TarvelKit::JSONDecoder& d)
    {
        return TarvelKit::LocalizedText(CloudCodec<std::map<QString, QString>>::decode(d));
    }
};

// The members of one reply object.
class CloudReader {
public:
    // Fails with typeMismatch unless the decoder's value is an object.
    explicit CloudReader(const TarvelKit::JSONDecoder& d) : m_keys(d.keyed()) {}

    template <class T>
    T required(const QString& key) const
    {
        return CloudCodec<T>::decode(m_keys.at(key, CloudCodec<T>::expected()));
    }

    template <class T>
    std::optional<T> optional(const QString& key) const
    {
        if (std::optional<TarvelKit::JSONDecoder> d = m_keys.ifPresent(key))
            return CloudCodec<T>::decode(*d);
        return std::nullopt;
    }

    // A text of several lines (cloudParagraphs), required or optional as above.
    QString paragraphs(const QString& key) const;
    std::optional<QString> optionalParagraphs(const QString& key) const;

private:
    TarvelKit::KeyedReader m_keys;
};

// A whole reply: parses the bytes and decodes a T (a record, or a list of records). Syntax and
// decoding faults both throw TarvelKit::DecodeError.
template <class T>
T decodeCloudReply(QByteArrayView bytes)
{
    const TarvelKit::JSONValue tree = TarvelKit::JSONValue::parse(bytes);
    return CloudCodec<T>::decode(TarvelKit::JSONDecoder(tree));
}

// A reply that is a list whose unreadable elements are left out, each alone: one bad row never
// takes the others with it. The reply itself must still parse and be a list (else DecodeError).
// `skipped`, when given, receives how many were left out. `keep`, when not negative, is the most
// rows kept: the first readable ones, as many as the request asked for, whatever the reply holds
// beyond them (rows past that are not read at all).
template <class T>
std::vector<T> decodeCloudRows(QByteArrayView bytes, qsizetype* skipped = nullptr, qsizetype keep = -1)
{
    const TarvelKit::JSONValue tree = TarvelKit::JSONValue::parse(bytes);
    const TarvelKit::JSONDecoder d(tree);
    const auto& array = d.array();
    const size_t most = keep < 0 ? array.size() : std::min(array.size(), size_t(keep));
    std::vector<T> out;
    out.reserve(most);
    qsizetype left = 0;
    for (size_t i = 0; i < array.size() && out.size() < most; ++i) {
        try {
            out.push_back(CloudCodec<T>::decode(d.element(i)));
        } catch (const TarvelKit::DecodeError&) {
            ++left;
        }
    }
    if (skipped)
        *skipped = left;
    return out;
}

// ---- comparing ----

inline bool cloudEqual(const QString& a, const QString& b) { return TarvelKit::canonicallyEqual(a, b); }
inline bool cloudEqual(qint64 a, qint64 b) { return a == b; }
inline bool cloudEqual(bool a, bool b) { return a == b; }
inline bool cloudEqual(double a, double b) { return a == b; }
inline bool cloudEqual(const QDateTime& a, const QDateTime& b) { return a == b; }
inline bool cloudEqual(const TarvelKit::JSONValue& a, const TarvelKit::JSONValue& b) { return a == b; }
bool cloudEqual(const QStringList& a, const QStringList& b);
bool cloudEqual(const TarvelKit::LocalizedText& a, const TarvelKit::LocalizedText& b);

template <class T>
bool cloudEqual(const T& a, const T& b)
    requires requires { a == b; }
{
    return a == b;
}

template <class T>
bool cloudEqual(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || cloudEqual(*a, *b);
}

template <class T>
bool cloudEqual(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!cloudEqual(a[i], b[i]))
            return false;
    return true;
}

template <class T>
bool cloudEqual(const std::map<QString, T>& a, const std::map<QString, T>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !cloudEqual(i->second, j->second))
            return false;
    return true;
}

// ---- hashing (consistent with cloudEqual) ----

inline size_t cloudMix(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline size_t cloudHash(size_t seed, const QString& v) { return cloudMix(seed, qHash(TarvelKit::canonicalForm(v))); }
inline size_t cloudHash(size_t seed, qint64 v) { return cloudMix(seed, qHash(v)); }
inline size_t cloudHash(size_t seed, bool v) { return cloudMix(seed, qHash(v)); }
inline size_t cloudHash(size_t seed, const QDateTime& v) { return cloudMix(seed, qHash(v.toMSecsSinceEpoch())); }
size_t cloudHash(size_t seed, const QStringList& v);

template <class T>
size_t cloudHash(size_t seed, const T& v)
    requires requires { qHash(v, size_t(0)); }
{
    return cloudMix(seed, qHash(v, size_t(0)));
}

template <class T>
size_t cloudHash(size_t seed, const std::optional<T>& v)
{
    // Absent and present hash apart, so an absent optional never collides by design with a
    // present default-looking value.
    return v ? cloudHash(cloudMix(seed, 1), *v) : cloudMix(seed, 0);
}

template <class T>
size_t cloudHash(size_t seed, const std::vector<T>& v)
{
    seed = cloudMix(seed, v.size());
    for (const T& e : v)
        seed = cloudHash(seed, e);
    return seed;
}

// ---- QML ----

inline QVariant cloudVariant(const QString& v) { return v; }
inline QVariant cloudVariant(qint64 v) { return QVariant::fromValue(v); }
inline QVariant cloudVariant(bool v) { return v; }
inline QVariant cloudVariant(double v) { return v; }
inline QVariant cloudVariant(const QDateTime& v) { return v; }
inline QVariant cloudVariant(const QStringList& v) { return v; }
QVariant cloudVariant(const TarvelKit::JSONValue& v);
QVariantMap cloudVariant(const TarvelKit::LocalizedText& v);

template <class T>
QVariant cloudVariant(const T& gadget)
    requires requires { T::staticMetaObject; }
{
    return QVariant::fromValue(gadget);
}

template <class T>
QVariant cloudVariant(const std::optional<T>& v)
{
    return v ? QVariant(cloudVariant(*v)) : QVariant();
}

template <class T>
QVariantList cloudVariant(const std::vector<T>& v)
{
    QVariantList out;
    out.reserve(qsizetype(v.size()));
    for (const T& e : v)
        out.append(cloudVariant(e));
    return out;
}

template <class T>
QVariantMap cloudVariant(const std::map<QString, T>& v)
{
    QVariantMap out;
    for (const auto& [key, value] : v)
        out.insert(key, QVariant(cloudVariant(value)));
    return out;
}
