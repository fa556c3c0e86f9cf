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

QString guessRepeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::optional<QString> guessCode(const char* c) { return QString::fromUtf8(c); }

TEST(TextLanguageGuess, AnswersTheTableOfCases)
{
    const std::vector<GuessCase> cases = {
        {"empty", u""_qs, std::nullopt},
        {"digits, blanks and punctuation", u"12 34 !? -- 5."_qs, std::nullopt},
        {"emoji only", u"🐱 🐾"_qs, std::nullopt},
        {"English worked case", u"Your small desk"_qs, guessCode("en")},
        {"upper case matches", u"THE"_qs, guessCode("en")},
        {"a listed word inside a longer word", u"desks"_qs, std::nullopt},
        {"no listed word", u"Bonjour tout"_qs, std::nullopt},
        {"punctuation splits words", u"desk."_qs, guessCode("en")},
        {"emoji beside words", u"🐱 the cat"_qs, guessCode("en")},
        {"unaccented text folds accented list words", u"voce e pequeno"_qs, guessCode("pt-BR")},
        {"accented text matches exactly", u"Você é pequeno"_qs, guessCode("pt-BR")},
        // Folding gives pt-BR "voce" and "você" (2), a tie with es "el", "los" that the earlier wins.
        {"folding without an accent", u"voce el los"_qs, guessCode("pt-BR")},
        // One accented letter anywhere stops folding: pt-BR 1, es 2.
        {"no folding with an accent", u"voce el los à"_qs, guessCode("es")},
        {"a tie goes to the earlier language", u"una casa"_qs, guessCode("es")},
        {"kana", u"ねこ"_qs, guessCode("ja")},
        {"one kana in English", u"Your small desk の"_qs, guessCode("ja")},
        {"Hangul", u"안녕 친구"_qs, guessCode("ko")},
        {"kana before Hangul", u"안녕 の"_qs, guessCode("ja")},
        {"Traditional", u"這個"_qs, guessCode("zh-Hant")},
        {"Simplified", u"这个"_qs, guessCode("zh-Hans")},
        {"Han without listed characters", u"中文"_qs, guessCode("zh-Hans")},
        {"equal counts", u"這这"_qs, guessCode("zh-Hans")},
        {"a dragon in the upper block, Traditional", u"龍"_qs, guessCode("zh-Hant")},
        {"a dragon in the upper block, Simplified", u"龙"_qs, guessCode("zh-Hans")},
        {"one Han among four meaningful", u"a b c 中"_qs, guessCode("zh-Hans")},
        {"one Han among five meaningful", u"a b c d 中"_qs, guessCode("en")},
        {"a Han quarter beats Cyrillic", u"中文 привет"_qs, guessCode("zh-Hans")},
        {"Arabic before Cyrillic", u"مرحبا привет"_qs, guessCode("ar")},
        {"Cyrillic", u"привет друг"_qs, guessCode("ru")},
        {"Cyrillic before the word lists", u"the привет"_qs, guessCode("ru")},
        {"Vietnamese", u"người bạn"_qs, guessCode("vi")},
        {"Turkish", u"küçük bir masa"_qs, guessCode("tr")},
        {"Polish", u"mały kot nie"_qs, guessCode("pl")},
        {"Dutch", u"een klein bureau"_qs, guessCode("nl")},
        {"French", u"le petit bureau"_qs, guessCode("fr")},
        {"Italian", u"il piccolo gatto"_qs, guessCode("it")},
        {"German", u"der kleine Schreibtisch und"_qs, guessCode("de")},
        {"kana at character 399", guessRepeated(u"a "_qs, 199) + u"の"_qs, guessCode("ja")},
        {"kana at character 401", guessRepeated(u"a "_qs, 200) + u"の"_qs, guessCode("en")},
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
    const QString emoji = guessRepeated(u"👍🏽 "_qs, 200);
    EXPECT_EQ(guessTextLanguage(emoji + u"の"_qs), std::nullopt);
    EXPECT_EQ(guessTextLanguage(guessRepeated(u"👍🏽 "_qs, 199) + u"の"_qs), guessCode("ja"));
}

} // namespace
