// The language guess of a short user text: the script tests in their order, the Han share, the
// Traditional/Simplified vote, the word lists with and without diacritic folding, and the limit of
// 400 user-perceived characters.
#include "market/TextLanguage.h"

#include <gtest/gtest.h>

namespace {

struct GuessCase {
    const char* why;
    QString text;
    std::optional<QString> expected;
};

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::optional<QString> code(const char* c) { return QString::fromUtf8(c); }

TEST(TextLanguageGuess, AnswersTheTableOfCases)
{
    const std::vector<GuessCase> cases = {
        {"empty", u""_qs, std::nullopt},
        {"digits, blanks and punctuation", u"12 34 !? -- 5."_qs, std::nullopt},
        {"emoji only", u"🐱 🐾"_qs, std::nullopt},
        {"English worked case", u"Your small desk"_qs, code("en")},
        {"upper case matches", u"THE"_qs, code("en")},
        {"a listed word inside a longer word", u"desks"_qs, std::nullopt},
        {"no listed word", u"Bonjour tout"_qs, std::nullopt},
        {"punctuation splits words", u"desk."_qs, code("en")},
        {"emoji beside words", u"🐱 the cat"_qs, code("en")},
        {"unaccented text folds accented list words", u"voce e pequeno"_qs, code("pt-BR")},
        {"accented text matches exactly", u"Você é pequeno"_qs, code("pt-BR")},
        // Folding gives pt-BR "voce" and "você" (2), a tie with es "el", "los" that the earlier wins.
        {"folding without an accent", u"voce el los"_qs, code("pt-BR")},
        // One accented letter anywhere stops folding: pt-BR 1, es 2.
        {"no folding with an accent", u"voce el los à"_qs, code("es")},
        {"a tie goes to the earlier language", u"una casa"_qs, code("es")},
        {"kana", u"ねこ"_qs, code("ja")},
        {"one kana in English", u"Your small desk の"_qs, code("ja")},
        {"Hangul", u"안녕 친구"_qs, code("ko")},
        {"kana before Hangul", u"안녕 の"_qs, code("ja")},
        {"Traditional", u"這個"_qs, code("zh-Hant")},
        {"Simplified", u"这个"_qs, code("zh-Hans")},
        {"Han without listed characters", u"中文"_qs, code("zh-Hans")},
        {"equal counts", u"這这"_qs, code("zh-Hans")},
        {"a dragon in the upper block, Traditional", u"龍"_qs, code("zh-Hant")},
        {"a dragon in the upper block, Simplified", u"龙"_qs, code("zh-Hans")},
        {"one Han among four meaningful", u"a b c 中"_qs, code("zh-Hans")},
        {"one Han among five meaningful", u"a b c d 中"_qs, code("en")},
        {"a Han quarter beats Cyrillic", u"中文 привет"_qs, code("zh-Hans")},
        {"Arabic before Cyrillic", u"مرحبا привет"_qs, code("ar")},
        {"Cyrillic", u"привет друг"_qs, code("ru")},
        {"Cyrillic before the word lists", u"the привет"_qs, code("ru")},
        {"Vietnamese", u"người bạn"_qs, code("vi")},
        {"Turkish", u"küçük bir masa"_qs, code("tr")},
        {"Polish", u"mały kot nie"_qs, code("pl")},
        {"Dutch", u"een klein bureau"_qs, code("nl")},
        {"French", u"le petit bureau"_qs, code("fr")},
        {"Italian", u"il piccolo gatto"_qs, code("it")},
        {"German", u"der kleine Schreibtisch und"_qs, code("de")},
        {"kana at character 399", repeated(u"a "_qs, 199) + u"の"_qs, code("ja")},
        {"kana at character 401", repeated(u"a "_qs, 200) + u"の"_qs, code("en")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(guessTextLanguage(c.text), c.expected);
    }
}

TEST(TextLanguageGuess, CountsCharactersNotCodeUnits)
{
    // Each "👍🏽" is one character of two scalars (four UTF-16 units): 200 of them fill the examined
    // 400 characters, and a kana after them is not seen.
    const QString emoji = repeated(u"👍🏽 "_qs, 200);
    EXPECT_EQ(guessTextLanguage(emoji + u"の"_qs), std::nullopt);
    EXPECT_EQ(guessTextLanguage(repeated(u"👍🏽 "_qs, 199) + u"の"_qs), code("ja"));
}

} // namespace
