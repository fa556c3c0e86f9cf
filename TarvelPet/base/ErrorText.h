#pragma once

// What a failure of the generation engine says: the sentence a job or a page shows (a picture's
// and the backend's in the user's language, the kit's and others' as they describe themselves),
// and the full description for the log.

#include <QString>
#include <exception>

QString errorSentence(const std::exception& error);
// "Unknown error" for something thrown that is not an exception.
QString errorSentence(const std::exception_ptr& error);
QString errorDescription(const std::exception_ptr& error);
