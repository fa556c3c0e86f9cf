#include "cloud/SpendingOutcome.h"

#include "base/CloudError.h"
#include "base/StoreProblem.h"
#include "cloud/CloudClient.h"

#include <QCoreApplication>

bool spendingOutcomeUnknown(const std::exception_ptr& failure, const QStringList& refusals)
{
    if (!failure || StoreProblem::untold(failure))
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const SpendingRefused&) {
        // Refused before it left: nothing was sent.
        return false;
    } catch (const CloudError& error) {
        switch (error.kind()) {
        case CloudError::Kind::offline:
            return true;
        case CloudError::Kind::server:
            // "http_502" and any word the call does not name are no answer to it.
            return !refusals.contains(error.code());
        default:
            // A refusal the backend names with its own case (too few coins, a paused account), or
            // no session to send it with.
            return false;
        }
    } catch (...) {
        // An answer that does not decode, or anything else between the send and the answer.
        return true;
    }
}

QString unheardSentence()
{
    return QCoreApplication::translate("SpendingOutcome",
                                       "We couldn't hear back from TarvelPet. It may have gone through: "
                                       "we're checking your account.");
}

QString unheardNotShownSentence()
{
    return QCoreApplication::translate("SpendingOutcome",
                                       "We couldn't hear back from TarvelPet, and your account doesn't show it yet. "
                                       "If it went through, it shows there soon.");
}
