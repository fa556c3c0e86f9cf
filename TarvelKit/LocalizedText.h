#pragma once

#include "JSONCoding.h"

#include <QStringList>
#include <initializer_list>
#include <map>
#include <utility>

namespace TarvelKit {

// A text in several languages, keyed by language tag exactly as written ("en", "zh-Hans").
struct TARVELKIT_EXPORT LocalizedText {
    std::map<QString, QString> values;

    LocalizedText() = default;
    explicit LocalizedText(std::map<QString, QString> v) : values(std::move(v)) {}
    // From (tag, text) pairs; a repeated tag takes the later text.
    LocalizedText(std::initializer_list<std::pair<QString, QString>> pairs);

    // The text for the preferred languages, most preferred first: each tag and its shorter forms,
    // then "en", then the first non-empty text by tag order, then the empty text.
    QString resolved(const QStringList& languages) const;

    // Every text is empty after trimming white space.
    bool isEmpty() const;

    // Every language's text folded as an outside label of at most `limit` code units
    // (outsideLabel, TextKit.h); the tags stay as written.
    LocalizedText asLabel(qsizetype limit) const;

    bool operator==(const LocalizedText&) const = default;

    static LocalizedText decode(const JSONDecoder& d);
    JSONValue encode() const;
};

TARVELKIT_EXPORT size_t qHash(const LocalizedText& text, size_t seed = 0);

} // namespace TarvelKit
