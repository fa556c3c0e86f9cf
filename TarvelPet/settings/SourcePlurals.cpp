/*
 * Gives counted English texts their form for one by looking the source text up in a fixed table.
 * Qt asks the translator with the text and the count; a count of one leads to the table, and
 * everything else gets a null string, which sends Qt on to the next translator and at last to the
 * source text itself.
 */
#include "settings/SourcePlurals.h"

#include <QHash>

namespace {

// Source text (counted, "%n") → its form for one. Every text the app counts with "%n" is here,
// the ones whose words do not change with the count too (a test reads the sources for them).
const QHash<QString, QString>& onesForms()
{
    // Built on the first call and only read afterwards; C++ makes the initialisation of a local
    // static safe between threads. A key must match the source text in the code character for
    // character, or the lookup misses and a count of one shows the form for many. Both sides keep
    // "%n" and "%1", which are filled in after the lookup.
    static const QHash<QString, QString> table{
        {QStringLiteral("%n pets"), QStringLiteral("%n pet")},
        {QStringLiteral("%n friends"), QStringLiteral("%n friend")},
        {QStringLiteral("%n visits"), QStringLiteral("%n visit")},
        {QStringLiteral("%n paw coins"), QStringLiteral("%n paw coin")},
        {QStringLiteral("%n paw coins for %1"), QStringLiteral("%n paw coin for %1")},
        {QStringLiteral("You got %n paw coins."), QStringLiteral("You got %n paw coin.")},
        {QStringLiteral("Thanks for testing TarvelPet. You got %n paw coins."),
         QStringLiteral("Thanks for testing TarvelPet. You got %n paw coin.")},
        {QStringLiteral("%1 adopted %2. You got %n paw coins."), QStringLiteral("%1 adopted %2. You got %n paw coin.")},
        {QStringLiteral("%n friends you invited are in. You got a free %1 plan: its gift code is on the Invite page."),
         QStringLiteral("%n friend you invited is in. You got a free %1 plan: its gift code is on the Invite page.")},
        {QStringLiteral("%n kittens were born to %1 and %2. Bring yours home in Friends."),
         QStringLiteral("%n kitten was born to %1 and %2. Bring yours home in Friends.")},
        {QStringLiteral("%n kittens, born %1"), QStringLiteral("%n kitten, born %1")},
        {QStringLiteral("%n kittens: %1 percent"), QStringLiteral("%n kitten: %1 percent")},
        {QStringLiteral("%n days together · best friends"), QStringLiteral("%n day together · best friends")},
        {QStringLiteral("%n days together · %1 to the next heart"),
         QStringLiteral("%n day together · %1 to the next heart")},
        {QStringLiteral("%1's birthday is in %n days"), QStringLiteral("%1's birthday is in %n day")},
        {QStringLiteral("Remove %n demo pets?"), QStringLiteral("Remove %n demo pet?")},
        {QStringLiteral("About %n years old"), QStringLiteral("About %n year old")},
        {QStringLiteral("%n people have it"), QStringLiteral("%n person has it")},
        {QStringLiteral("%n pieces"), QStringLiteral("%n piece")},
        {QStringLiteral("%n Pieces"), QStringLiteral("%n Piece")},
        {QStringLiteral("%n installs"), QStringLiteral("%n install")},
        {QStringLiteral("%n favourites"), QStringLiteral("%n favourite")},
        {QStringLiteral("%n comments"), QStringLiteral("%n comment")},
        {QStringLiteral("%n adopted so far"), QStringLiteral("%n adopted so far")},
        {QStringLiteral("%n on the Tarvel"), QStringLiteral("%n on the Tarvel")},
        {QStringLiteral("Only the first %n frames of that animation fit; the sticker moves through those."),
         QStringLiteral("Only the first %n frame of that animation fits; the sticker stands on it.")},
    };
    return table;
}

} // namespace

QString SourcePlurals::singular(const QString& source)
{
    // A text that is not in the table gives a default-made, null QString, which Qt takes as "no
    // translation here".
    return onesForms().value(source);
}

// Context and disambiguation are ignored, so a source text has the same form for one wherever it
// is used. For "%n pets", a count of 1 returns "%n pet", which Qt turns into "1 pet"; a count of 0
// returns null and ends as "0 pets".
QString SourcePlurals::translate(const char*, const char* source, const char*, int n) const
{
    // Texts translated without a count arrive with n = -1 and leave here too.
    if (n != 1 || !source)
        return {};
    return singular(QString::fromUtf8(source));
}
