// Outside text folded where it enters (one line, no direction overrides, cut on a character) and
// set apart inside our sentences: wrapped in one isolate, with nothing inside able to
// end it early.
#include "HostileTexts.h"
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

// The fold at the border, over the one table of hostile texts, at a small and at the backend's
// limit: each text becomes the label and the paragraphs the table names, and what comes out is
// never longer than the limit; a label is always one clean line.
TEST(TextKit, OutsideTextsAreFoldedAndCutOnACharacter)
{
    for (const qsizetype limit : {qsizetype(200), qsizetype(10'000)}) {
        for (const HostileTexts::Case& c : HostileTexts::cases(limit)) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(limit));
            const QString label = outsideLabel(c.text, limit);
            EXPECT_EQ(label, c.label);
            EXPECT_TRUE(HostileTexts::isOneCleanLine(label));
            EXPECT_LE(label.size(), limit);
            EXPECT_EQ(outsideParagraphs(c.text, limit), c.paragraphs);
            EXPECT_LE(outsideParagraphs(c.text, limit).size(), limit);
        }
    }
}

// An "L" under 199 accents is one character of 200 code units: as a label, a paragraph or in a
// sentence it keeps four of them, whatever the limit it is cut to.
TEST(TextKit, ACharacterKeepsAFewMarks)
{
    const QString piled = QStringLiteral("L") + QString(199, QChar(0x0301));
    const QString kept = QStringLiteral("L") + QString(4, QChar(0x0301));
    for (const qsizetype limit : {qsizetype(80), qsizetype(200), qsizetype(10'000)}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(outsideLabel(piled, limit), kept);
        EXPECT_EQ(outsideParagraphs(piled + QStringLiteral("\nok"), limit), limit > 200 ? kept + QStringLiteral("\nok") : kept);
    }
    EXPECT_EQ(isolatedLabel(piled, 10'000), QStringLiteral("\u2068") + kept + QStringLiteral("\u2069"));
}

// In a sentence: folded, cut with "…" after a cut, isolated.
TEST(TextKit, AnIsolatedLabelIsOneShortLineSetApart)
{
    EXPECT_EQ(isolatedLabel(QStringLiteral("Mi\u2028so\u202E"), 80), QStringLiteral("\u2068Mi so\u2069"));
    EXPECT_EQ(isolatedLabel(QString(100'000, u'x'), 80), QStringLiteral("\u2068") + QString(80, u'x') + QStringLiteral("\u2026\u2069"));
    EXPECT_EQ(isolatedLabel(QString(80, u'x'), 80), QStringLiteral("\u2068") + QString(80, u'x') + QStringLiteral("\u2069"));
    EXPECT_EQ(isolatedLabel(QString(), 80), QString());
}
