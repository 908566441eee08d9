/*
 * Asks the logs service for permission to upload and reduces the answer to a bool for the
 * completion. The reply body is discarded and a failed request counts as false, so the completion
 * cannot tell a refusal from an unreachable service.
 */
#include <kwcore/logupload/CheckEnabledJob.h>

namespace kwcore
{
CheckEnabledJob::CheckEnabledJob (bool useStaging, juce::String token, Completion onDone, const LogServices& services)
    : RequestJob ("CheckEnabledJob", juce::URL (services.logsBaseFor (useStaging)).getChildURL ("logs-enabled"), getRequest,
                  nullptr, nullptr),
      staging (useStaging),
      accessToken (std::move (token)),
      completion (std::move (onDone))
{
    // Only 200 itself counts; another success status such as 204 gives false.
    replyHandler = [this] (juce::MemoryBlock, int replyStatus) {
        if (completion)
            completion (this, replyStatus == 200);
    };
    failureHandler = [this] {
        if (completion)
            completion (this, false);
    };
}

juce::String CheckEnabledJob::getExtraHeaders() const
{
    return "X-Vestrane-Client-Id: " + juce::String (LogServices::clientId (staging)) + "\r\n" + "Authorization: Bearer "
           + accessToken + "\r\n";
}
} // namespace kwcore
