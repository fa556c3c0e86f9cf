/*
 * Guesses the language of a text from a bounded prefix of it. The prefix is split into grapheme
 * clusters, and the script tests run over them from the most telling script to the least, each
 * returning as soon as it is satisfied. Text that passes through them all is cut into lower-case
 * words and scored against the word table. The order of the tests matters, since Japanese also
 * contains Han characters and a few Han characters may sit in a Latin text. The tables are built
 * on first use and then only read.
 */
#include "market/TextLanguage.h"

#include "TextKit.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <array>
#include <utility>
#include <vector>

namespace {

struct LanguageWords {
    const char* code;
    QStringList words;
};

// Scored in this order; between equal scores the earlier language wins.
const std::vector<LanguageWords>& languageWordTable()
{
    // A function-local static is initialised once even when threads race to it. Accented words are
    // listed beside their plain spelling, so a text typed without accents can score twice for one
    // word: "icin" matches itself and also the folded form of "için".
    static const std::vector<LanguageWords> table = {
        {"vi", {u"cua"_qs, u"của"_qs, u"va"_qs, u"và"_qs, u"khong"_qs, u"không"_qs, u"mot"_qs, u"một"_qs,
                u"nho"_qs, u"nhỏ"_qs, u"ban"_qs, u"bạn"_qs, u"nguoi"_qs, u"người"_qs}},
        {"tr", {u"bir"_qs, u"ve"_qs, u"bu"_qs, u"icin"_qs, u"için"_qs, u"ile"_qs, u"kucuk"_qs, u"küçük"_qs,
                u"masa"_qs, u"uyur"_qs, u"kadar"_qs}},
        {"pl", {u"jest"_qs, u"nie"_qs, u"sie"_qs, u"się"_qs, u"ktory"_qs, u"który"_qs, u"maly"_qs, u"mały"_qs,
                u"dla"_qs, u"oraz"_qs, u"biurku"_qs, u"drzemie"_qs}},
        {"nl", {u"een"_qs, u"het"_qs, u"niet"_qs, u"van"_qs, u"voor"_qs, u"klein"_qs, u"met"_qs, u"die"_qs,
                u"dat"_qs, u"bureau"_qs, u"dutjes"_qs, u"je"_qs}},
        {"pt-BR", {u"um"_qs, u"uma"_qs, u"voce"_qs, u"você"_qs, u"seu"_qs, u"sua"_qs, u"pequeno"_qs, u"para"_qs,
                   u"nao"_qs, u"não"_qs, u"tira"_qs, u"sonecas"_qs, u"mesa"_qs}},
        {"es", {u"un"_qs, u"una"_qs, u"el"_qs, u"los"_qs, u"las"_qs, u"que"_qs, u"para"_qs, u"pequeno"_qs,
                u"con"_qs, u"su"_qs, u"escritorio"_qs, u"duerme"_qs}},
        {"fr", {u"un"_qs, u"une"_qs, u"le"_qs, u"les"_qs, u"des"_qs, u"que"_qs, u"pour"_qs, u"petit"_qs,
                u"avec"_qs, u"son"_qs, u"bureau"_qs, u"fait"_qs, u"sieste"_qs}},
        {"it", {u"un"_qs, u"una"_qs, u"il"_qs, u"lo"_qs, u"che"_qs, u"per"_qs, u"piccolo"_qs, u"con"_qs,
                u"suo"_qs, u"non"_qs, u"scrivania"_qs, u"sonnecchia"_qs}},
        {"de", {u"ein"_qs, u"eine"_qs, u"der"_qs, u"die"_qs, u"das"_qs, u"und"_qs, u"nicht"_qs, u"klein"_qs,
                u"mit"_qs, u"fur"_qs, u"für"_qs, u"schreibtisch"_qs, u"schlaf"_qs}},
        {"en", {u"a"_qs, u"an"_qs, u"the"_qs, u"and"_qs, u"of"_qs, u"with"_qs, u"small"_qs, u"for"_qs,
                u"not"_qs, u"your"_qs, u"desk"_qs, u"friend"_qs}},
    };
    return table;
}

QSet<char32_t> guessScalarSet(const QString& characters)
{
    QSet<char32_t> set;
    for (char32_t c : characters.toUcs4())
        set.insert(c);
    return set;
}

const QSet<char32_t>& traditionalCharacters()
{
    static const QSet<char32_t> set = guessScalarSet(
        u"這個們來時說對開關還為與後從沒點裡隻兩體總結寫處給現經當東發學國會親導過灣萬書車門馬鳥魚黃麼兒聽讀講話語龍鳳權讓歡樂買賣單雙舊筆記張紙級紅將風雲電氣億幣廠"_qs);
    return set;
}

const QSet<char32_t>& simplifiedCharacters()
{
    static const QSet<char32_t> set = guessScalarSet(
        u"这个们来时说对开关还为与后从没点里只两体总结写处给现经当东发学会亲导过湾万书车门马鸟鱼黄么儿听读讲话语龙风权让欢乐买卖单双旧笔记张纸级红将风云电气亿币厂"_qs);
    return set;
}

using GuessRange = std::pair<char32_t, char32_t>;

bool inGuessRanges(char32_t c, std::initializer_list<GuessRange> ranges)
{
    // Both ends of a range are included.
    for (const auto& [low, high] : ranges)
        if (c >= low && c <= high)
            return true;
    return false;
}

bool isKana(char32_t c) { return inGuessRanges(c, {{0x3040, 0x30FF}}); }
bool isHangul(char32_t c) { return inGuessRanges(c, {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}}); }
// The whole CJK Unified Ideographs block: common characters such as 龍 and 龙 lie above U+9EFF.
bool isHan(char32_t c) { return inGuessRanges(c, {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}}); }
bool isArabic(char32_t c) { return inGuessRanges(c, {{0x0600, 0x06FF}, {0x0750, 0x077F}}); }
bool isCyrillic(char32_t c) { return inGuessRanges(c, {{0x0400, 0x04FF}}); }
bool isAccentedLatin(char32_t c) { return inGuessRanges(c, {{0x00C0, 0x024F}}); }

bool isLetterCategory(QChar::Category category)
{
    // The category helpers compare enum values, which works because Qt declares the categories of
    // one group next to each other.
    return category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
}

bool isNumberCategory(QChar::Category category)
{
    return category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other;
}

bool isPunctuationCategory(QChar::Category category)
{
    return category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other;
}

bool isSpaceCategory(char32_t c)
{
    const auto category = QChar::category(c);
    // QChar::isSpace adds tab and line feed, whose category is a control character and not a
    // separator.
    return (category >= QChar::Separator_Space && category <= QChar::Separator_Paragraph) || QChar::isSpace(c);
}

bool isGuessWordScalar(char32_t c)
{
    const auto category = QChar::category(c);
    // Combining marks belong to the word, so a letter followed by a separate accent does not split
    // it in two.
    return isLetterCategory(category) || isNumberCategory(category)
        || (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing);
}

// Canonical decomposition without the non-spacing marks, then lowercased.
QString foldedWithoutDiacritics(const QString& word)
{
    QString folded;
    // Decomposing first turns an accent into a mark of its own that can be dropped: "für" gives
    // "fur". A letter with no decomposition stays as it is, so "mały" keeps its ł.
    for (char32_t c : word.normalized(QString::NormalizationForm_D).toUcs4())
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            folded.append(QString::fromUcs4(&c, 1));
    return folded;
}

struct GuessGrapheme {
    QList<uint> scalars;
    bool any(bool (*test)(char32_t)) const
    {
        for (uint c : scalars)
            if (test(c))
                return true;
        return false;
    }
};

std::vector<GuessGrapheme> guessGraphemes(const QString& text)
{
    std::vector<GuessGrapheme> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype end;
    while ((end = finder.toNextBoundary()) != -1) {
        // Empty slices are skipped, so each cluster holds at least one scalar and callers may take
        // scalars.front() without a check.
        if (end > start)
            result.push_back({text.mid(start, end - start).toUcs4()});
        start = end;
    }
    return result;
}

} // namespace

std::optional<QString> guessTextLanguage(const QString& text)
{
    const QString examined = TarvelKit::graphemePrefix(text, 400);
    const auto graphemes = guessGraphemes(examined);

    bool anyLetter = false;
    // The first scalar stands for its cluster here. A text of digits, punctuation or emoji ends
    // without a guess, and so does an empty one.
    for (const auto& g : graphemes)
        anyLetter = anyLetter || isLetterCategory(QChar::category(g.scalars.front()));
    if (!anyLetter)
        return std::nullopt;

    // One kana is enough, and it must be looked for before Han is counted: "猫のペット" would otherwise
    // pass the Han share with one character in five if a symbol-free text were a little shorter.
    for (const auto& g : graphemes)
        if (g.any(isKana))
            return u"ja"_qs;
    for (const auto& g : graphemes)
        if (g.any(isHangul))
            return u"ko"_qs;

    qsizetype han = 0, meaningful = 0, traditional = 0, simplified = 0;
    for (const auto& g : graphemes) {
        const char32_t first = g.scalars.front();
        const auto category = QChar::category(first);
        // Spaces, digits and punctuation do not dilute the Han share. Other symbols, such as
        // emoji, still count as meaningful.
        if (!isSpaceCategory(first) && !isNumberCategory(category) && !isPunctuationCategory(category))
            ++meaningful;
        if (g.any(isHan)) {
            ++han;
            bool inTraditional = false, inSimplified = false;
            for (uint c : g.scalars) {
                inTraditional = inTraditional || traditionalCharacters().contains(c);
                inSimplified = inSimplified || simplifiedCharacters().contains(c);
            }
            // A bool adds 0 or 1, so a cluster counts at most once per set however many scalars it
            // has.
            traditional += inTraditional;
            simplified += inSimplified;
        }
    }
    // This is the quarter test without division: 2 Han clusters among 8 meaningful ones pass (8 >=
    // 8), 1 among 5 does not (4 < 5). A tie goes to simplified, which covers text such as "你好"
    // where neither set has a character.
    if (han > 0 && 4 * han >= meaningful)
        return traditional > simplified ? u"zh-Hant"_qs : u"zh-Hans"_qs;

    for (const auto& g : graphemes)
        if (g.any(isArabic))
            return u"ar"_qs;
    for (const auto& g : graphemes)
        if (g.any(isCyrillic))
            return u"ru"_qs;

    // A set makes repeated words count once, so a text that says "the" ten times gains no more
    // than one that says it once.
    QSet<QString> words;
    QString word;
    for (char32_t c : examined.toLower().toUcs4()) {
        if (isGuessWordScalar(c)) {
            word.append(QString::fromUcs4(&c, 1));
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    // The loop stores a word when it meets a separator, so a word that ends the text has to be
    // stored here.
    if (!word.isEmpty())
        words.insert(word);
    if (words.isEmpty())
        return std::nullopt;

    // A scalar from U+00C0 to U+024F is taken as a sign that the writer types accents. Table words
    // must then match exactly; without one, their folded forms are accepted too.
    bool accented = false;
    for (char32_t c : examined.toUcs4())
        accented = accented || isAccentedLatin(c);

    const LanguageWords* best = nullptr;
    int bestScore = 0;
    for (const auto& language : languageWordTable()) {
        int score = 0;
        for (const QString& w : language.words) {
            if (words.contains(w)) {
                ++score;
            } else if (!accented) {
                const QString folded = foldedWithoutDiacritics(w);
                if (words.contains(folded) || words.contains(folded.toLower()))
                    ++score;
            }
        }
        // Strictly greater keeps the earlier language on a tie and stops a score of zero from
        // winning. The text "un" gives Spanish, French and Italian one point each, and Spanish
        // comes first in the table.
        if (score > bestScore) {
            best = &language;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return QString::fromLatin1(best->code);
}
