/*
 * Turns a vocabulary term into a word people can read, in the app's language. Terms in the table
 * are matched by their raw text; others fall back to a piece of that text.
 */
#include "EverydayWord.h"

#include <QCoreApplication>
#include <utility>

using TarvelKit::Term;

QString everydayWord(const Term& term)
{
    // The words are keys of the string table; their English text is the word itself.
    static const std::pair<const Term*, const char*> words[] = {
        {&Term::food, QT_TRANSLATE_NOOP("EverydayWord", "food")},
        {&Term::water, QT_TRANSLATE_NOOP("EverydayWord", "water")},
        {&Term::bed, QT_TRANSLATE_NOOP("EverydayWord", "a bed")},
        {&Term::sittable, QT_TRANSLATE_NOOP("EverydayWord", "a seat")},
        {&Term::warm, QT_TRANSLATE_NOOP("EverydayWord", "warmth")},
        {&Term::toy, QT_TRANSLATE_NOOP("EverydayWord", "a toy")},
        {&Term::walk, QT_TRANSLATE_NOOP("EverydayWord", "Walk")},
        {&Term::run, QT_TRANSLATE_NOOP("EverydayWord", "Dash")},
        {&Term::eat, QT_TRANSLATE_NOOP("EverydayWord", "Eat")},
        {&Term::turn, QT_TRANSLATE_NOOP("EverydayWord", "Turn Around")},
        {&Term::happy, QT_TRANSLATE_NOOP("EverydayWord", "Happy")},
        {&Term::jump, QT_TRANSLATE_NOOP("EverydayWord", "Jump")},
        {&Term::sleep, QT_TRANSLATE_NOOP("EverydayWord", "Sleep")},
        {&Term::wake, QT_TRANSLATE_NOOP("EverydayWord", "Wake Up")},
    };
    // The table holds untranslated keys and the lookup runs at each call, so a translator
    // installed later still takes effect.
    for (const auto& [standard, word] : words)
        if (standard->rawValue == term.rawValue)
            return QCoreApplication::translate("EverydayWord", word);
    // The last non-empty part is shown untranslated: "a:b:lamp" gives "lamp", and so does "lamp:".
    // Text that is empty or only colons gives an empty string.
    const QStringList parts = term.rawValue.split(u':', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.constLast();
}
