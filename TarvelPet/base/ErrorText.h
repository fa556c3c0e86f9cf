#pragma once

// The sentence a user reads for a failure, said the same way everywhere: a picture's and the
// service's failures (RasterError, CloudError) in the user's language, the kit's and others'
// errors as they describe themselves, anything else by the exception's own text. Stores with
// failures of their own check those first and hand the rest here. errorDescription is the full
// description for the log. A call whose person left (PersonLeft) has no sentence: an empty one.

#include <QString>
#include <exception>

QString errorSentence(const std::exception& error);
// "Unknown error" for something thrown that is not an exception.
QString errorSentence(const std::exception_ptr& error);
QString errorDescription(const std::exception_ptr& error);

// The sentence of a failure of the account's and the community's calls: errorSentence, but for
// something thrown that is not an exception the service's own "something went wrong (unknown)".
QString describeFailure(std::exception_ptr failure);
