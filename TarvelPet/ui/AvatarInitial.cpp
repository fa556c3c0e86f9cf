/*
 * Trims the name by index, cuts off its first grapheme and tests that grapheme's leading code
 * point.
 */
#include "AvatarInitial.h"

#include <QTextBoundaryFinder>

QString avatarInitial(const QString& name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(name.at(start)))
        ++start;
    while (end > start && blank(name.at(end - 1)))
        --end;
    if (start == end)
        return {};
    const QString trimmed = name.mid(start, end - start);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype next = graphemes.toNextBoundary();
    const QString first = trimmed.left(next > 0 ? next : trimmed.size());
    // Letters beyond U+FFFF take two UTF-16 units: D835 and DC00 combine to U+1D400, a letter,
    // whereas either half alone would fail the test below.
    const char32_t code = first.at(0).isHighSurrogate() && first.size() > 1
        ? QChar::surrogateToUcs4(first.at(0), first.at(1))
        : first.at(0).unicode();
    if (!QChar::isLetterOrNumber(code))
        return {};
    return first.toUpper();
}

#include "moc_AvatarInitial.cpp"
