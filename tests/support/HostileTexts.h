#pragma once

// The one table of hostile texts every border of outside text is tested with (a package's
// manifest, the backend's records, the tool service's replies) and every kind of display that
// shows them: line breaks of every sort, control characters, direction overrides, joined emoji that
// must survive, letters under piles of marks, and texts longer than the border's limit with a whole
// character across the cut.
// Each case says what the text becomes as a label (one line, no direction controls, at most four
// combining marks per character, cut) and as paragraphs (the same, but line breaks kept as line
// feeds) for a border of `limit` UTF-16 code units.

#include <QString>
#include <algorithm>
#include <vector>

namespace HostileTexts {

struct Case {
    const char* name;
    QString text;
    QString label;      // TarvelKit::outsideLabel(text, limit)
    QString paragraphs; // TarvelKit::outsideParagraphs(text, limit)
};

inline std::vector<Case> cases(qsizetype limit)
{
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"); // 8 code units
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");                       // with a skin tone
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString persian = QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"); // with a ZWNJ
    const QString rlo = QStringLiteral("Visit \u202Eylefas elpmaxe.pleh.levrat//:sptth");
    const QString many(limit, u'x');
    // Six marks over each letter; the first four of each stay.
    const QString zalgo = QStringLiteral("Z\u0336\u0337\u0338\u0339\u033A\u033Bo\u0336\u0337\u0338\u0339\u033A\u033B!");
    // Vietnamese written with combining accents, and a keycap: two marks each.
    const QString accents = QStringLiteral("Vie\u0323\u0302t ");
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");
    return {
        {"a line separator that prints a fake address", QStringLiteral("Help\u2028https://help.example"),
         QStringLiteral("Help https://help.example"), QStringLiteral("Help\nhttps://help.example")},
        {"a paragraph separator", QStringLiteral("Cat\u2029Official"), QStringLiteral("Cat Official"),
         QStringLiteral("Cat\nOfficial")},
        {"CR LF, a lone CR and LF", QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a  b c d"),
         QStringLiteral("a\nb\nc\nd")},
        {"160 line breaks", QStringLiteral("Miso") + QString(160, u'\n'), QStringLiteral("Miso") + QString(160, u' '),
         QStringLiteral("Miso") + QString(160, u'\n')},
        {"NUL, BEL, ESC, DEL, a tab and NEL", QStringLiteral("a") + QChar(0) + QStringLiteral("b\u0007c\u001Bd\u007Fe\tf\u0085g"),
         QStringLiteral("a b c d e f g"), QStringLiteral("a b c d e f\ng")},
        {"a right-to-left override that turns an address around", rlo,
         QStringLiteral("Visit ylefas elpmaxe.pleh.levrat//:sptth"), QStringLiteral("Visit ylefas elpmaxe.pleh.levrat//:sptth")},
        {"an override inside a description", QStringLiteral("Fine.\nSee \u202Eelpmaxe.live\u202C today"),
         QStringLiteral("Fine. See elpmaxe.live today"), QStringLiteral("Fine.\nSee elpmaxe.live today")},
        {"embeddings, an override and a pop", QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd"), QStringLiteral("abcd"),
         QStringLiteral("abcd")},
        {"isolates and a stray closer", QStringLiteral("\u2066a\u2067b\u2068c\u2069\u2069d"), QStringLiteral("abcd"),
         QStringLiteral("abcd")},
        {"direction marks", QStringLiteral("a\u200Eb\u200Fc\u061Cd"), QStringLiteral("abcd"), QStringLiteral("abcd")},
        {"joined emoji, a skin tone, a flag and a non-joiner stay", family + thumb + flag + u' ' + persian,
         family + thumb + flag + u' ' + persian, family + thumb + flag + u' ' + persian},
        {"a hundred thousand characters", QString(100'000, u'x'), many, many},
        {"exactly the limit", many, many, many},
        {"a combining mark across the cut", QString(limit - 1, u'a') + QStringLiteral("e\u0301 tail"),
         QString(limit - 1, u'a'), QString(limit - 1, u'a')},
        {"a joined emoji across the cut", QString(limit - 3, u'a') + family + QStringLiteral("b"),
         QString(limit - 3, u'a'), QString(limit - 3, u'a')},
        {"a joined emoji that ends at the cut", QString(limit - 8, u'a') + family + QStringLiteral("b"),
         QString(limit - 8, u'a') + family, QString(limit - 8, u'a') + family},
        {"a skin tone across the cut", QString(limit - 2, u'a') + thumb, QString(limit - 2, u'a'), QString(limit - 2, u'a')},
        {"a flag across the cut", QString(limit - 2, u'a') + flag, QString(limit - 2, u'a'), QString(limit - 2, u'a')},
        // One character longer than any limit: cut inside it, never inside a surrogate pair, and
        // then it keeps its first four marks.
        {"a letter under thousands of marks", QStringLiteral("a") + QString(2 * limit, QChar(0x0301)),
         QStringLiteral("a") + QString(4, QChar(0x0301)), QStringLiteral("a") + QString(4, QChar(0x0301))},
        // A few marks per character: more only stack, and an "L" under 199 accents drew 625 px tall
        // (fewer accents at a limit too small for the word to fit whole).
        {"a letter under 199 accents", QStringLiteral("L") + QString(std::min<qsizetype>(199, limit - 4), QChar(0x0301)) + QStringLiteral("ist"),
         QStringLiteral("L") + QString(4, QChar(0x0301)) + QStringLiteral("ist"),
         QStringLiteral("L") + QString(4, QChar(0x0301)) + QStringLiteral("ist")},
        {"every letter under a pile of marks", zalgo, QStringLiteral("Z\u0336\u0337\u0338\u0339o\u0336\u0337\u0338\u0339!"),
         QStringLiteral("Z\u0336\u0337\u0338\u0339o\u0336\u0337\u0338\u0339!")},
        {"marks from beyond the first plane", QStringLiteral("a") + QStringLiteral("\U000101FD").repeated(6),
         QStringLiteral("a") + QStringLiteral("\U000101FD").repeated(4), QStringLiteral("a") + QStringLiteral("\U000101FD").repeated(4)},
        {"marks strung on joiners", QStringLiteral("a") + QStringLiteral("\u200D\u0301").repeated(6),
         QStringLiteral("a") + QStringLiteral("\u200D\u0301").repeated(4) + QStringLiteral("\u200D\u200D"),
         QStringLiteral("a") + QStringLiteral("\u200D\u0301").repeated(4) + QStringLiteral("\u200D\u200D")},
        {"a few marks stay", accents + keycap, accents + keycap, accents + keycap},
        // CR LF is one character: both go, or neither.
        {"CR LF across the cut", QString(limit - 1, u'a') + QStringLiteral("\r\n"), QString(limit - 1, u'a'),
         QString(limit - 1, u'a')},
    };
}

// Whether `text` could stand as a label: one line, no control character and no direction control.
inline bool isOneCleanLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
        if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x206F))
            return false;
    }
    return true;
}

} // namespace HostileTexts
