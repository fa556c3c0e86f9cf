/*
 * Turns a parsed JSON tree into typed values and reports each decoding failure with the place
 * where it happened. JSONDecoder stands for one value and KeyedReader for the members of one
 * object; each step down extends the coding path by a key or an index. Both only point into the
 * tree, so the tree must outlive them. Codecs for dates and UUIDs go through the string codec
 * first, then parse the text.
 */
#include "JSONCoding.h"

#include "Crypto.h"
#include "ISO8601.h"

namespace TarvelKit {

QString describePath(const CodingPath& path)
{
    return path.isEmpty() ? QStringLiteral("the top level") : path.join(u'.');
}

DecodeError::DecodeError(Kind kind, CodingPath path, QString detail)
    : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail))
{
}

QString DecodeError::describe() const
{
    switch (m_kind) {
    case Kind::TypeMismatch:
        return QStringLiteral("Type mismatch at %1: %2").arg(describePath(m_path), m_detail);
    case Kind::KeyNotFound:
        return QStringLiteral("Missing key at %1: %2").arg(describePath(m_path), m_detail);
    case Kind::ValueNotFound:
        return QStringLiteral("Missing value at %1: %2").arg(describePath(m_path), m_detail);
    case Kind::DataCorrupted:
        return QStringLiteral("Unreadable data at %1: %2").arg(describePath(m_path), m_detail);
    }
    // Reached only for a kind outside the enumeration; it gives the function a result on that
    // path.
    return m_detail;
}

void JSONDecoder::typeMismatch(const char* expected) const
{
    throw DecodeError(DecodeError::Kind::TypeMismatch, m_path,
                      QStringLiteral("Expected %1 but found %2 instead.")
                          .arg(QLatin1String(expected), QLatin1String(JSONValue::kindName(m_value->kind()))));
}

void JSONDecoder::dataCorrupted(const QString& detail) const
{
    throw DecodeError(DecodeError::Kind::DataCorrupted, m_path, detail);
}

// No return is needed after typeMismatch, which is declared noreturn and leaves by throwing.
KeyedReader JSONDecoder::keyed() const
{
    if (const auto* o = m_value->object())
        return KeyedReader(*o, m_path);
    typeMismatch("an object");
}

const JSONValue::Array& JSONDecoder::array() const
{
    if (const auto* a = m_value->array())
        return *a;
    typeMismatch("an array");
}

JSONDecoder JSONDecoder::element(size_t index) const
{
    const auto& a = array();
    // An index past the end throws std::out_of_range from at(), not a DecodeError, so callers keep
    // to the array's size.
    return JSONDecoder(a.at(index), m_path + QStringList{QString::number(index)});
}

bool KeyedReader::has(const QString& key) const
{
    auto it = m_object->find(key);
    return it != m_object->end() && !it->second.isNull();
}

// The two failures carry different paths. In an object at "actions", a missing "run" reports
// "actions" and names the key in the detail, whereas a null "run" reports "actions.run".
JSONDecoder KeyedReader::at(const QString& key, const char* expected) const
{
    auto it = m_object->find(key);
    if (it == m_object->end())
        throw DecodeError(DecodeError::Kind::KeyNotFound, m_path,
                          QStringLiteral("No value associated with key “%1”.").arg(key));
    if (it->second.isNull())
        throw DecodeError(DecodeError::Kind::ValueNotFound, m_path + QStringList{key},
                          QStringLiteral("Expected %1 but found null instead.").arg(QLatin1String(expected)));
    return JSONDecoder(it->second, m_path + QStringList{key});
}

// Absence is settled here, but the type is not checked: a member of the wrong type still gets a
// decoder and fails when that is used.
std::optional<JSONDecoder> KeyedReader::ifPresent(const QString& key) const
{
    auto it = m_object->find(key);
    if (it == m_object->end() || it->second.isNull())
        return std::nullopt;
    return JSONDecoder(it->second, m_path + QStringList{key});
}

double decodeJSONNumber(const JSONDecoder& d)
{
    if (auto n = d.value().number())
        return *n;
    d.typeMismatch("a number");
}

double decodeJSONInteger(const JSONDecoder& d, double lo, double hi, const char* typeName)
{
    const double n = decodeJSONNumber(d);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is rejected too. A fraction such as 3.5 fails because its truncation is 3.
    if (!(n >= lo && n <= hi) || std::trunc(n) != n)
        d.dataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                            .arg(QString::fromLatin1(formatJSONNumber(n)), QLatin1String(typeName)));
    return n;
}

QDateTime JSONCodec<QDateTime>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto date = parseISO8601(text))
        return *date;
    d.dataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
}

// Milliseconds are lost in the text, so a date with a fraction of a second does not compare equal
// after being written and read back.
JSONValue JSONCodec<QDateTime>::encode(const QDateTime& v)
{
    return formatISO8601(v);
}

QUuid JSONCodec<QUuid>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto uuid = parseUUID(text))
        return *uuid;
    d.dataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
}

JSONValue JSONCodec<QUuid>::encode(const QUuid& v)
{
    return uuidText(v);
}

// Walks the tree depth first and stops at the first number that cannot be written. Numbers are
// formatted just for the exception this may throw, and the text is discarded; the recursion goes
// as deep as the nesting.
void requireEncodable(const JSONValue& tree)
{
    switch (tree.kind()) {
    case JSONValue::Kind::Number:
        (void)formatJSONNumber(*tree.number());
        break;
    case JSONValue::Kind::Array:
        for (const auto& e : *tree.array())
            requireEncodable(e);
        break;
    case JSONValue::Kind::Object:
        for (const auto& [k, e] : *tree.object())
            requireEncodable(e);
        break;
    default:
        break;
    }
}

} // namespace TarvelKit
