#pragma once

// Reading the app's own sources for the rule checks: each source split into its code and its
// string literals, comments dropped. Knows C++ (raw strings, character literals, digit separators)
// and QML/JavaScript (strings in '…', "…" and `…`). Good enough for the app's own files, which
// each check proves on a table of its own.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace SourceScan {

inline bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

struct Split {
    QString code;    // the source without comments and string contents; line breaks kept
    QStringList strings; // every string literal's contents, in order, as written
    QString whole;   // the source without comments, strings kept
    // Every string as the program reads it: the literals that make one text joined (written side
    // by side, joined by "+", each inside QStringLiteral(…), QLatin1String(…), u"…"_s and the
    // like), their escapes read ("\x2d" is "-"). What a rule looks for in the app's texts is
    // looked for here: a text cut into pieces is whole again.
    QStringList texts;
};

// A literal's contents with its escapes read: \n, \t, \x2d, \u002D, \u{2D}, \U0000002D, \055 …
inline QString unescaped(const QString& literal)
{
    QString out;
    const qsizetype n = literal.size();
    const auto hexRun = [&](qsizetype from, qsizetype most, qsizetype& end) {
        uint value = 0;
        end = from;
        while (end < n && end - from < most && isHexDigit(literal[end]))
            value = value * 16 + uint(QString(literal[end++]).toUInt(nullptr, 16));
        return value;
    };
    const auto put = [&](uint code) { out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1); };
    for (qsizetype i = 0; i < n; ++i) {
        if (literal[i] != u'\\' || i + 1 >= n) {
            out += literal[i];
            continue;
        }
        const QChar e = literal[++i];
        qsizetype end = i + 1;
        switch (e.unicode()) {
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case 'a': out += u'\a'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'v': out += u'\v'; break;
        case '\n': break; // a line continued
        case 'x': put(hexRun(i + 1, n, end)); i = end - 1; break;
        case 'u':
            if (i + 1 < n && literal[i + 1] == u'{') {
                put(hexRun(i + 2, 8, end));
                i = end; // the closing brace
            } else {
                put(hexRun(i + 1, 4, end));
                i = end - 1;
            }
            break;
        case 'U': put(hexRun(i + 1, 8, end)); i = end - 1; break;
        default:
            if (e >= u'0' && e <= u'7') {
                uint value = 0;
                qsizetype j = i;
                while (j < n && j - i < 3 && literal[j] >= u'0' && literal[j] <= u'7')
                    value = value * 8 + uint(literal[j++].unicode() - '0');
                put(value);
                i = j - 1;
            } else {
                out += e; // \\, \", \', \?
            }
        }
    }
    return out;
}

// Whether what stands between two literals (comments gone) joins them into one text: nothing but
// blanks, "+", brackets and the wrappers and prefixes a literal is written in.
inline bool joins(const QString& between)
{
    static const QRegularExpression joiner(QStringLiteral(
        R"(^(?:\s|\+|\(|\)|::|\b(?:QStringLiteral|QLatin1StringView|QLatin1String|QByteArrayLiteral|QStringView|QString|)"
        R"(QByteArray|QLatin1|fromLatin1|fromUtf8|fromUtf16|fromStdString|u8R|u8|uR|UR|LR|u|U|L|R|_s|_L1|_qs|_ba)\b)*$)"));
    return joiner.match(between).hasMatch();
}

inline Split split(const QString& source)
{
    Split out;
    const qsizetype n = source.size();
    // Where the last literal ended in `whole`: a literal joined to it continues its text.
    qsizetype lastEnd = -1;
    const auto addText = [&](const QString& text, qsizetype start, qsizetype end) {
        if (lastEnd >= 0 && joins(out.whole.mid(lastEnd, start - lastEnd)))
            out.texts.last() += text;
        else
            out.texts << text;
        lastEnd = end;
    };
    const auto at = [&](qsizetype i) { return i < n ? source[i] : QChar(); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (c == u'/' && at(i + 1) == u'/') {
            while (i < n && source[i] != u'\n')
                ++i;
            out.code += u'\n';
            out.whole += u'\n';
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            const QString breaks(source.mid(i, stop - i).count(u'\n'), u'\n');
            out.code += breaks;
            out.whole += breaks;
            i = stop - 1;
        } else if (c == u'"' && i > 0 && source[i - 1] == u'R') {
            // A raw string: R"delimiter( … )delimiter".
            const qsizetype open = source.indexOf(u'(', i);
            const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : source.indexOf(close, open + 1);
            const qsizetype stop = end < 0 ? n : end + close.size();
            out.strings << source.mid(open + 1, (end < 0 ? n : end) - open - 1);
            addText(out.strings.last(), out.whole.size(), out.whole.size() + (stop - i));
            out.whole += source.mid(i, stop - i);
            out.code += QStringLiteral("\"\"") + QString(source.mid(i, stop - i).count(u'\n'), u'\n');
            i = stop - 1;
        } else if (c == u'\'' && i > 0 && isHexDigit(source[i - 1]) && isHexDigit(at(i + 1))) {
            // A digit separator (1'000'000, 0xFF'FF); a character literal follows no digit (u'a', L'b').
            out.code += c;
            out.whole += c;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            const qsizetype start = i;
            for (++i; i < n && source[i] != c; ++i)
                if (source[i] == u'\\')
                    ++i;
            out.strings << source.mid(start + 1, i - start - 1);
            addText(unescaped(out.strings.last()), out.whole.size(), out.whole.size() + (i - start + 1));
            out.whole += source.mid(start, i - start + 1);
            out.code += QString(2, c);
        } else {
            out.code += c;
            out.whole += c;
        }
    }
    return out;
}

// The app's source files matching `patterns` ("*.cpp" …), as paths relative to its folder, with
// their text.
inline std::vector<std::pair<QString, QString>> appSources(const QStringList& patterns)
{
    const QString root = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet");
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.emplace_back(QDir(root).relativeFilePath(path), QString::fromUtf8(file.readAll()));
    }
    return files;
}

} // namespace SourceScan
