/*
 * Builds outcomes through named factories, so that a status is set just for a completed transfer,
 * and a code and message just for an error.
 */
#include <kwcore/http/Outcome.h>

namespace kwcore::Http
{
Outcome Outcome::completed (int32_t status)
{
    Outcome outcome (completedType);
    outcome.status_ = status;
    return outcome;
}

Outcome Outcome::error (int32_t errorCode, std::string message)
{
    Outcome outcome (errorType);
    outcome.errorCode_ = errorCode;
    outcome.message_ = std::move (message);
    return outcome;
}

Outcome Outcome::stopped() { return Outcome (stoppedType); }

Outcome Outcome::timedOut() { return Outcome (timeoutType); }
} // namespace kwcore::Http
