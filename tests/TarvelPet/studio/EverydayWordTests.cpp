// The everyday word shown for a vocabulary term.
#include "stage/EverydayWord.h"

#include <gtest/gtest.h>

using TarvelKit::Term;

TEST(EverydayWord, StandardWordsThenTheLastPartOfTheTerm)
{
    struct Case {
        Term term;
        const char* word;
    } cases[] = {
        {Term::run, "Dash"},
        {Term::turn, "Turn Around"},
        {Term::bed, "a bed"},
        {Term::wake, "Wake Up"},
        {Term::drink, "drink"},                 // standard, but no everyday word of its own
        {Term(QStringLiteral("x-me:cushion")), "cushion"},
        {Term(QStringLiteral("plain")), "plain"},
        {Term(QStringLiteral("a:b:c")), "c"},
        {Term(QStringLiteral("word:")), "word"},
        {Term(QStringLiteral(":::")), ""},
        {Term(QString()), ""},
        {Term(QStringLiteral("TARVEL:FOOD")), "FOOD"}, // letter case counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(everydayWord(c.term), QString::fromUtf8(c.word)) << c.term.rawValue.toStdString();
}
