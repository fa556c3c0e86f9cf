#include "TextKit.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TarvelKit {

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position;
    while ((position = finder.toNextBoundary()) != -1) {
        if (++seen == count)
            return text.left(position);
    }
    return text;
}

static bool isWhiteSpace(char32_t c)
{
    // Unicode White_Space: what "white space and line breaks" means for trimming.
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString isolated(const QString& text)
{
    if (text.isEmpty())
        return text;
    constexpr char16_t firstStrongIsolate = 0x2068;
    constexpr char16_t popDirectionalIsolate = 0x2069;
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(firstStrongIsolate);
    int open = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x2066 && u <= 0x2068) { // LRI, RLI, FSI
            ++open;
        } else if (u == popDirectionalIsolate) {
            if (open == 0)
                continue;
            --open;
        }
        out += c;
    }
    // Isolates the text left open, then ours: each PDI closes one.
    for (; open > 0; --open)
        out += QChar(popDirectionalIsolate);
    out += QChar(popDirectionalIsolate);
    return out;
}

QString oneLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return out;
}

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x206F);
}

QString cutAtCharacter(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text;
    // The last boundary at or before the limit. Whether the limit is a boundary depends on the
    // code point that starts there, so the finder reads one code point past it and no further:
    // a text of millions of characters costs what its first `limit` do.
    const QString head = text.left(limit + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    qsizetype end = 0;
    qsizetype position;
    while ((position = finder.toNextBoundary()) != -1 && position <= limit)
        end = position;
    if (end == 0) {
        // One character longer than the limit: cut it, keeping a surrogate pair whole.
        end = limit;
        if (text[end - 1].isHighSurrogate())
            --end;
    }
    QString out = text.left(end);
    out.squeeze();
    return out;
}

QString outsideLabel(const QString& text, qsizetype limit)
{
    // Cut first, on the text as sent: dropping the controls never makes a character longer, and a
    // text of a hundred thousand characters is not walked twice.
    const QString cut = cutAtCharacter(text, limit);
    const auto breaksTheLine = [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    };
    // Most texts hold nothing to fold: they are returned as they are, without a copy.
    if (std::none_of(cut.begin(), cut.end(), [&](QChar c) { return isDirectionControl(c.unicode()) || breaksTheLine(c); }))
        return cut;
    QString out;
    out.reserve(cut.size());
    for (const QChar c : cut) {
        if (isDirectionControl(c.unicode()))
            continue;
        out += breaksTheLine(c) ? QChar(u' ') : c;
    }
    return out;
}

QString isolatedLabel(const QString& text, qsizetype limit)
{
    QString label = outsideLabel(text, limit);
    if (text.size() > limit)
        label += u'\u2026';
    return isolated(label);
}

QString outsideParagraphs(const QString& text, qsizetype limit)
{
    const QString cut = cutAtCharacter(text, limit);
    QString out;
    out.reserve(cut.size());
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const QChar c = cut[i];
        const char16_t u = c.unicode();
        if (u == u'\n' || u == 0x85 || u == 0x2028 || u == 0x2029) {
            out += u'\n';
        } else if (u == u'\r') {
            out += u'\n';
            if (i + 1 < cut.size() && cut[i + 1] == u'\n')
                ++i;
        } else if (c.category() == QChar::Other_Control) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

QString trimmedText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

static bool isPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString canonicalForm(const QString& text)
{
    if (isPlainAscii(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isPlainAscii(a) && isPlainAscii(b))
        return false;
    return canonicalForm(a) == canonicalForm(b);
}

} // namespace TarvelKit
