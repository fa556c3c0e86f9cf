// Outside text set apart inside our sentences: wrapped in one isolate, with nothing inside able to
// end it early.
#include "TextKit.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

TEST(TextKit, IsolatedTextKeepsItsDirectionMarksInside)
{
    struct Case {
        const char* name;
        QString text;
        QString isolated;
    };
    const QString fsi = QStringLiteral("\u2068"), pdi = QStringLiteral("\u2069");
    const QString rli = QStringLiteral("\u2067"), rlo = QStringLiteral("\u202E");
    const Case cases[] = {
        {.name = "empty stays empty", .text = {}, .isolated = {}},
        {.name = "a plain name", .text = QStringLiteral("Miso"), .isolated = fsi + QStringLiteral("Miso") + pdi},
        {.name = "a right-to-left name", .text = QStringLiteral("מיסו"), .isolated = fsi + QStringLiteral("מיסו") + pdi},
        // An override left open is ended by the closing isolate mark.
        {.name = "an open override", .text = rlo + QStringLiteral("osim"), .isolated = fsi + rlo + QStringLiteral("osim") + pdi},
        // A closer with nothing to close would end our isolate early: it goes.
        {.name = "a stray closer", .text = QStringLiteral("a") + pdi + rlo + QStringLiteral("b"),
         .isolated = fsi + QStringLiteral("a") + rlo + QStringLiteral("b") + pdi},
        {.name = "a balanced isolate inside", .text = rli + QStringLiteral("x") + pdi + QStringLiteral("y"),
         .isolated = fsi + rli + QStringLiteral("x") + pdi + QStringLiteral("y") + pdi},
        // An isolate left open is closed first, so the last mark closes ours.
        {.name = "an open isolate", .text = rli + QStringLiteral("x"), .isolated = fsi + rli + QStringLiteral("x") + pdi + pdi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isolated(c.text), c.isolated);
    }
}
