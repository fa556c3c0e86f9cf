/*
 * Decides by characters alone whether text has the form of a name, a version or a relative path.
 * One template tests the simple forms with a pair of predicates; the composite forms split at a
 * separator and pass the pieces to those or to their own test.
 */
#include "NameRules.h"

#include <QStringList>

namespace TarvelKit {

namespace {

bool lower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

template <class First, class Rest>
bool rule(QStringView text, First first, Rest rest)
{
    if (text.isEmpty() || !first(text[0].unicode()))
        return false;
    // Starts at the first character again, so `rest` must accept everything that `first` does.
    for (QChar c : text)
        if (!rest(c.unicode()))
            return false;
    return true;
}

} // namespace

bool isNameWord(QStringView text)
{
    return rule(text, lower, [](char16_t c) { return lower(c) || upper(c) || digit(c) || c == u'-'; });
}

bool isSlug(QStringView text)
{
    return rule(text, [](char16_t c) { return lower(c) || digit(c); },
                [](char16_t c) { return lower(c) || digit(c) || c == u'-'; });
}

bool isDottedSlug(QStringView text)
{
    return rule(text, [](char16_t c) { return lower(c) || digit(c); },
                [](char16_t c) { return lower(c) || digit(c) || c == u'-' || c == u'.'; });
}

bool isDigits(QStringView text)
{
    return rule(text, digit, digit);
}

bool isVersionTriple(const QString& text)
{
    const auto pieces = text.split(u'.');
    // "1..0" gives three pieces but fails on the empty one. Size and leading zeros are not
    // limited: "01.0.0" passes.
    return pieces.size() == 3 && std::all_of(pieces.begin(), pieces.end(), [](const QString& p) { return isDigits(p); });
}

bool isVersionPair(const QString& text)
{
    const auto pieces = text.split(u'.');
    return pieces.size() == 2 && std::all_of(pieces.begin(), pieces.end(), [](const QString& p) { return isDigits(p); });
}

bool isVersionedName(const QString& text)
{
    const auto pieces = text.split(u'@');
    // The count is tested before indexing, so text without "@" stops there.
    return pieces.size() == 2 && isDottedSlug(pieces[0]) && isDigits(pieces[1]);
}

bool isSafeRelativePath(const QString& text)
{
    if (text.isEmpty() || text.startsWith(u'/') || text.contains(u'\\'))
        return false;
    const auto pieces = text.split(u'/');
    // Whole pieces are compared: "a/../b" and "a/" fail, "..a/b" passes.
    return std::all_of(pieces.begin(), pieces.end(),
                       [](const QString& p) { return !p.isEmpty() && p != u"." && p != u".."; });
}

} // namespace TarvelKit
