#pragma once

// What a failed spending call (an adoption in the Hall, a gift code, a voucher) says about what
// the backend did with it.
//
// Only an answer the backend gives for the request ends it: a 2xx, or a refusal it names (a typed
// refusal such as too few coins, or one of the call's own codes). Nothing was sent either when the
// call was refused before it left (no purchase pass, a token that could not be had). Everything
// else leaves the outcome unknown, since the backend may have done the work and spent: a connection
// dropped or stalled before the answer, a re-send the network refused, a 5xx or a gateway's status,
// a code the call does not name, an answer whose body does not decode. A store that meets it tells
// the person so (unheardSentence), reads the account and the person's pets again and says what they
// show, never "it failed" nor another refusal it guessed.

#include <QString>
#include <QStringList>
#include <exception>

// Whether the failure of a spending call leaves its outcome unknown. `refusals` are the server
// codes the call names. A failure nobody is to be told of (the person left, the caller cancelled)
// is not unknown here: it is for nobody.
bool spendingOutcomeUnknown(const std::exception_ptr& failure, const QStringList& refusals);

// While the account is read again after an unknown outcome.
QString unheardSentence();
// The account read again after an unknown outcome does not show what was asked for (yet).
QString unheardNotShownSentence();
