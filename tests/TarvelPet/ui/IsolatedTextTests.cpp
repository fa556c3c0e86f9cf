// Names set apart inside our sentences: laid out by Qt's bidirectional algorithm, the sentence's
// own words keep their order whatever direction marks a name carries; the same names put in bare
// turn the words after them around (so the check below sees a reversal when there is one).
#include "TextKit.h"
#include "ui/Formats.h"

#include <QFont>
#include <QTextLayout>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Whether the characters of `sentence` from `from` to its end are laid out left to right.
bool tailReadsLeftToRight(const QString& sentence, qsizetype from)
{
    QTextLayout layout(sentence, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    qreal previous = -1;
    for (qsizetype i = from; i < sentence.size(); ++i) {
        if (sentence[i].isSpace())
            continue;
        const qreal x = line.cursorToX(int(i));
        if (x <= previous)
            return false;
        previous = x;
    }
    return true;
}

} // namespace

TEST(IsolatedText, HostileNamesLeaveTheSentenceInItsOrder)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<bool> bareReverses; // the name put in bare turns the sentence's words around
    };
    const Case cases[] = {
        {"a plain name", QStringLiteral("Miso"), false},
        {"a right-to-left override", QStringLiteral("\u202Eosim"), true},
        {"a right-to-left embedding", QStringLiteral("\u202Bosim"), {}},
        {"a stray isolate closer before an override", QStringLiteral("x\u2069\u202Eosim"), true},
        {"a right-to-left isolate left open", QStringLiteral("\u2067osim"), {}},
        {"a Hebrew name", QStringLiteral("מיסו"), false},
    };
    Formats formats;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString head = QStringLiteral("Ask ");
        const QString tail = QStringLiteral(" to come over now");
        const QString isolated = head + formats.isolated(c.text) + tail;
        EXPECT_TRUE(tailReadsLeftToRight(isolated, isolated.size() - tail.size()));
        EXPECT_EQ(isolated.left(head.size()), head);
        if (c.bareReverses) {
            const QString bare = head + c.text + tail;
            EXPECT_EQ(!tailReadsLeftToRight(bare, bare.size() - tail.size()), *c.bareReverses);
        }
    }
}
