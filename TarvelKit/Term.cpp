/*
 * Defines the standard vocabulary words and tests the form of a term's raw text. The tests look
 * only at the spelling: neither consults the word list, so a well-formed term need not be one of
 * the constants.
 */
#include "Term.h"

#include "NameRules.h"

namespace TarvelKit {

const Term Term::food("tarvel:food");
const Term Term::water("tarvel:water");
const Term Term::bed("tarvel:bed");
const Term Term::sittable("tarvel:sittable");
const Term Term::warm("tarvel:warm");
const Term Term::toy("tarvel:toy");
const Term Term::timeUp("tarvel:timeUp");
const Term Term::alarm("tarvel:alarm");
const Term Term::good("tarvel:good");
const Term Term::bad("tarvel:bad");
const Term Term::wake("tarvel:wake");
const Term Term::sleep("tarvel:sleep");
const Term Term::jump("tarvel:jump");
const Term Term::happy("tarvel:happy");
const Term Term::sad("tarvel:sad");
const Term Term::look("tarvel:look");
const Term Term::come("tarvel:come");
const Term Term::walk("tarvel:walk");
const Term Term::run("tarvel:run");
const Term Term::eat("tarvel:eat");
const Term Term::drink("tarvel:drink");
const Term Term::turn("tarvel:turn");
const Term Term::lie("tarvel:lie");
const Term Term::sit("tarvel:sit");
const Term Term::roll("tarvel:roll");

const std::vector<Term>& Term::standardWords()
{
    // Copied from the constants at the first call, which must therefore come after their
    // initialisation; later calls return the same vector.
    static const std::vector<Term> words{food, water, bed,  sittable, warm, toy,  timeUp, alarm, good,
                                         bad,  wake,  sleep, jump,    happy, sad, look,   come,  walk,
                                         run,  eat,   drink, turn,    lie,   sit, roll};
    return words;
}

bool Term::isValid() const
{
    // Exactly one colon is required: "food" gives one piece and "tarvel:a:b" three, and both fail.
    const auto pieces = rawValue.split(u':');
    if (pieces.size() != 2 || !isNameWord(pieces[1]))
        return false;
    const QString& space = pieces[0];
    // Skips the two characters of "x-", so only the author part must be a slug.
    return space == u"tarvel" || (space.startsWith(u"x-") && isSlug(QStringView(space).mid(2)));
}

bool Term::isStandard() const
{
    return rawValue.startsWith(u"tarvel:");
}

} // namespace TarvelKit
