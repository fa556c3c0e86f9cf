#pragma once

// Numbers that the cloud records write as text.

#include <QString>

// Seconds (since 1970) as the identities of gifts and friends spell them: the shortest decimal
// that reads back as the same double, in fixed notation, with ".0" after whole seconds
// (1700000000 -> "1700000000.0", 1700000000.25 -> "1700000000.25"; never "1.7e+09").
QString secondsText(double seconds);
