/*
 * Looks up, tests, shortens and converts texts kept in one map from language tag to text. The
 * map's ascending tag order settles the last fallback of a lookup and makes equal values hash
 * alike.
 */
#include "LocalizedText.h"

#include "TextKit.h"

namespace TarvelKit {

LocalizedText::LocalizedText(std::initializer_list<std::pair<QString, QString>> pairs)
{
    for (const auto& [tag, text] : pairs)
        values.insert_or_assign(tag, text);
}

QString LocalizedText::resolved(const QStringList& languages) const
{
    auto present = [this](const QString& tag) -> const QString* {
        auto it = values.find(tag);
        // An empty text counts as missing, so the search goes on to the next candidate.
        return it != values.end() && !it->second.isEmpty() ? &it->second : nullptr;
    };
    for (QString tag : languages) {
        // Drops one subtag per round: "zh-Hans-CN" is tried whole, then as "zh-Hans", then as
        // "zh", before the next preferred language gets its turn.
        while (true) {
            if (const QString* text = present(tag))
                return *text;
            const qsizetype dash = tag.lastIndexOf(u'-');
            if (dash < 0)
                break;
            tag.truncate(dash);
        }
    }
    if (const QString* text = present(QStringLiteral("en")))
        return *text;
    for (const auto& [tag, text] : values) // held in ascending tag order
        if (!text.isEmpty())
            return text;
    return {};
}

bool LocalizedText::isEmpty() const
{
    for (const auto& [tag, text] : values)
        if (!trimmedText(text).isEmpty())
            return false;
    return true;
}

LocalizedText LocalizedText::asLabel(qsizetype limit) const
{
    LocalizedText out;
    // Tags arrive in ascending order, so the end is the right insertion hint each time.
    for (const auto& [tag, text] : values)
        out.values.emplace_hint(out.values.end(), tag, outsideLabel(text, limit));
    return out;
}

LocalizedText LocalizedText::decode(const JSONDecoder& d)
{
    return LocalizedText(d.decode<std::map<QString, QString>>());
}

JSONValue LocalizedText::encode() const
{
    return toJSON(values);
}

size_t qHash(const LocalizedText& text, size_t seed)
{
    for (const auto& [tag, value] : text.values) {
        seed = qHash(tag, seed);
        seed = qHash(value, seed);
    }
    return seed;
}

} // namespace TarvelKit
