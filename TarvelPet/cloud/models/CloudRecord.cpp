/*
 * Holds the non-template parts of the record layer: strict readers for numbers, dates and texts,
 * and the list and JSON versions of comparing, hashing and conversion for QML. Texts are folded
 * and cut on the way in, so the later steps work on the folded form. The recursive functions
 * rebuild nested JSON values and leave their input untouched.
 */
#include "CloudRecord.h"

#include "cloud/CloudDates.h"

#include <cmath>

qint64 CloudCodec<qint64>::decode(const TarvelKit::JSONDecoder& d)
{
    // Numbers arrive as doubles: from 2^53 on, neighbouring integers share one double, so the value
    // read may not be the value sent. Refuse it rather than pass on a rounded count.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    const double n = TarvelKit::decodeJSONNumber(d);
    // The negated comparison also catches NaN, for which every ordering test is false. 3.5 fails
    // the second test, as its truncation is 3.
    if (!(std::fabs(n) < exactLimit) || std::trunc(n) != n)
        d.dataCorrupted(QStringLiteral("Parsed JSON number <%1> is not a whole number that Int64 holds exactly.")
                            .arg(QString::fromLatin1(TarvelKit::formatJSONNumber(n))));
    return qint64(n);
}

QDateTime CloudCodec<QDateTime>::decode(const TarvelKit::JSONDecoder& d)
{
    return CloudDates::decode(d);
}

QString cloudText(const QString& text)
{
    return TarvelKit::outsideLabel(text, cloudTextLimit);
}

namespace {

// Copies the value with each string folded, descending into arrays and objects; null, truth values
// and numbers come back unchanged.
TarvelKit::JSONValue foldedTexts(const TarvelKit::JSONValue& value)
{
    using Kind = TarvelKit::JSONValue::Kind;
    switch (value.kind()) {
    case Kind::String:
        return cloudText(*value.string());
    case Kind::Array: {
        TarvelKit::JSONValue::Array out;
        out.reserve(value.array()->size());
        for (const TarvelKit::JSONValue& e : *value.array())
            out.push_back(foldedTexts(e));
        return out;
    }
    case Kind::Object: {
        TarvelKit::JSONValue::Object out;
        // Keys are copied unchanged in the source's order, so each new entry belongs at the end,
        // which the hint says.
        for (const auto& [key, e] : *value.object())
            out.emplace_hint(out.end(), key, foldedTexts(e));
        return out;
    }
    default:
        return value;
    }
}

} // namespace

TarvelKit::JSONValue CloudCodec<TarvelKit::JSONValue>::decode(const TarvelKit::JSONDecoder& d)
{
    return foldedTexts(d.value());
}

QString cloudParagraphs(const QString& text)
{
    return TarvelKit::outsideParagraphs(text, cloudTextLimit);
}

QString CloudReader::paragraphs(const QString& key) const
{
    // Uses the kit's string codec because CloudCodec<QString> would fold the text to one line
    // before its breaks could be kept.
    return cloudParagraphs(TarvelKit::JSONCodec<QString>::decode(m_keys.at(key, CloudCodec<QString>::expected())));
}

std::optional<QString> CloudReader::optionalParagraphs(const QString& key) const
{
    if (std::optional<TarvelKit::JSONDecoder> d = m_keys.ifPresent(key))
        return cloudParagraphs(TarvelKit::JSONCodec<QString>::decode(*d));
    return std::nullopt;
}

QStringList CloudCodec<QStringList>::decode(const TarvelKit::JSONDecoder& d)
{
    const auto& array = d.array();
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (size_t i = 0; i < array.size(); ++i)
        out.append(CloudCodec<QString>::decode(d.element(i)));
    return out;
}

// Compares element by element because QStringList's own == tells apart an accented letter stored
// as one code point and as letter plus accent.
bool cloudEqual(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!TarvelKit::canonicallyEqual(a[i], b[i]))
            return false;
    return true;
}

bool cloudEqual(const TarvelKit::LocalizedText& a, const TarvelKit::LocalizedText& b)
{
    return cloudEqual(a.values, b.values);
}

size_t cloudHash(size_t seed, const QStringList& v)
{
    // Mixing in the length first keeps neighbouring lists apart: ["a","b"] then [] hashes
    // differently by design from ["a"] then ["b"].
    seed = cloudMix(seed, size_t(v.size()));
    for (const QString& e : v)
        seed = cloudHash(seed, e);
    return seed;
}

// Must follow the value's kind, since the accessor of that kind is dereferenced without a check.
QVariant cloudVariant(const TarvelKit::JSONValue& v)
{
    using Kind = TarvelKit::JSONValue::Kind;
    switch (v.kind()) {
    case Kind::Null:
        // A JSON null reaches QML as null, unlike an absent optional, which arrives as undefined.
        return QVariant::fromValue(nullptr);
    case Kind::Bool:
        return *v.boolean();
    case Kind::Number:
        return *v.number();
    case Kind::String:
        return *v.string();
    case Kind::Array: {
        QVariantList out;
        for (const TarvelKit::JSONValue& e : *v.array())
            out.append(cloudVariant(e));
        return out;
    }
    case Kind::Object: {
        QVariantMap out;
        for (const auto& [key, e] : *v.object())
            out.insert(key, cloudVariant(e));
        return out;
    }
    }
    return {};
}

QVariantMap cloudVariant(const TarvelKit::LocalizedText& v)
{
    return cloudVariant(v.values);
}
