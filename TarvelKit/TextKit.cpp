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

namespace {

// The combining marks a character of an outside text keeps (accents, vowel signs, variation
// selectors): joined emoji and every script's ordinary clusters carry fewer; more only stack.
constexpr qsizetype outsideMarksLimit = 4;

bool isCombiningMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// What one code point of an outside text becomes.
enum class Fate { keep, drop, space, lineFeed };

// The fold of an outside text, one code point at a time: `fateOf(text, at, c)` says what the code
// point `c` at `at` becomes. A combining mark kept past the first outsideMarksLimit after a
// character is dropped: marks stack, and a letter under two hundred of them draws hundreds of
// pixels tall. Format characters (a joiner) carry the count on; anything else starts it afresh.
// Most texts hold nothing to fold: they are returned as they are, without a copy.
template <typename FateOf>
QString folded(const QString& text, FateOf fateOf)
{
    QString out;
    bool copying = false;
    qsizetype marks = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype at = i;
        char32_t c = text[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < n && text[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        Fate fate = fateOf(text, at, c);
        if (fate == Fate::keep) {
            if (isCombiningMark(c)) {
                if (++marks > outsideMarksLimit)
                    fate = Fate::drop;
            } else if (QChar::category(c) != QChar::Other_Format) {
                marks = 0;
            }
        } else if (fate != Fate::drop) {
            marks = 0;
        }
        if (fate != Fate::keep && !copying) {
            out.reserve(n);
            out = text.left(at);
            copying = true;
        }
        if (!copying)
            continue;
        switch (fate) {
        case Fate::keep:
            out.append(text.constData() + at, i - at);
            break;
        case Fate::space:
            out += u' ';
            break;
        case Fate::lineFeed:
            out += u'\n';
            break;
        case Fate::drop:
            break;
        }
    }
    if (!copying)
        return text;
    out.squeeze();
    return out;
}

} // namespace

QString outsideLabel(const QString& text, qsizetype limit)
{
    // Cut first, on the text as sent: folding never makes a character longer, and a text of a
    // hundred thousand characters is not walked twice.
    return folded(cutAtCharacter(text, limit), [](const QString&, qsizetype, char32_t c) {
        if (isDirectionControl(c))
            return Fate::drop;
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return Fate::space;
        return Fate::keep;
    });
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
    return folded(cutAtCharacter(text, limit), [](const QString& cut, qsizetype at, char32_t c) {
        if (c == u'\n')
            return at > 0 && cut[at - 1] == u'\r' ? Fate::drop : Fate::lineFeed; // CR LF is one break
        if (c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029)
            return Fate::lineFeed;
        if (isDirectionControl(c))
            return Fate::drop;
        if (QChar::category(c) == QChar::Other_Control)
            return Fate::space;
        return Fate::keep;
    });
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
