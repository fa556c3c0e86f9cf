/*
 * Makes one pass over the lines, gathering body text under the open name; each section heading,
 * and the end of the text, stores what was gathered before it.
 */
#include "PromptBook.h"

#include "TextKit.h"

#include <QStringList>
#include <optional>

namespace TarvelKit::PromptBook {

std::map<QString, QString> sections(const QString& markdown)
{
    std::map<QString, QString> result;
    std::optional<QString> name;
    QStringList body;

    auto store = [&] {
        if (name)
            result.insert_or_assign(*name, trimmedText(body.join(u'\n')));
    };

    for (QString line : markdown.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QLatin1String("## "))) {
            // Must run before name and body change, since it files the section that ends here.
            store();
            const QStringList words = line.mid(3).split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty()) {
                name.reset();
            } else {
                QString word = words.front();
                qsizetype begin = 0;
                qsizetype end = word.size();
                while (begin < end && word[begin] == u'`')
                    ++begin;
                while (end > begin && word[end - 1] == u'`')
                    --end;
                // Backquotes alone leave an empty name, which still opens a section, unlike a
                // heading with no word.
                name = word.mid(begin, end - begin);
            }
            body.clear();
        } else if (line.startsWith(u'>') || line.startsWith(QLatin1String("# "))) {
            continue;
        } else {
            // "### Notes" matches neither prefix, so it stays in the body.
            body.append(line);
        }
    }
    store();
    return result;
}

} // namespace TarvelKit::PromptBook
