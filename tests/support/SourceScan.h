#pragma once

// Reading the app's own sources for the rule checks: each source split into its code and its
// string literals, comments dropped. Knows C++ (raw strings, character literals, digit separators)
// and QML/JavaScript (strings in '…', "…" and `…`). Good enough for the app's own files, which
// each check proves on a table of its own.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace SourceScan {

struct Split {
    QString code;    // the source without comments and string contents; line breaks kept
    QStringList strings; // every string literal's contents, in order
    QString whole;   // the source without comments, strings kept
};

inline bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

inline Split split(const QString& source)
{
    Split out;
    const qsizetype n = source.size();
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
