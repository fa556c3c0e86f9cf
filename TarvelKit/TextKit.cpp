#include "TextKit.h"

#include <QTextBoundaryFinder>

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
