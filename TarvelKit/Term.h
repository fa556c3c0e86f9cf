#pragma once

#include "StringWord.h"

namespace TarvelKit {

// A word of the world vocabulary: "tarvel:<word>" (standard) or "x-<author>:<word>" (an author's own).
struct TARVELKIT_EXPORT Term : StringWord<Term> {
    using StringWord::StringWord;

    bool isValid() const;
    // Begins with "tarvel:"; nothing else is tested.
    bool isStandard() const;

    static const Term food, water, bed, sittable, warm, toy, timeUp, alarm, good, bad, wake, sleep, jump, happy,
        sad, look, come, walk, run, eat, drink, turn, lie, sit, roll;

    // The 25 standard words above, in their order.
    static const std::vector<Term>& standardWords();
};

} // namespace TarvelKit
