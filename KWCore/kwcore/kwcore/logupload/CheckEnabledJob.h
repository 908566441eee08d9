#pragma once

#include <kwcore/logupload/LogServices.h>
#include <kwcore/logupload/RequestJob.h>

#include <functional>

namespace kwcore
{
/** Asks the logs service whether this user's logs may be uploaded: a GET of "<logs base>/logs-enabled"
    with the client id and the access token. Its completion gets true exactly when the GET answered 200.
    Threads: as RequestJob; the completion runs on the job's pool thread. */
class CheckEnabledJob final : public RequestJob
{
public:
    using Completion = std::function<void (juce::ThreadPoolJob*, bool)>;

    CheckEnabledJob (bool staging, juce::String accessToken, Completion completion, const LogServices& services);

    juce::String getExtraHeaders() const override;

private:
    const bool staging;
    const juce::String accessToken;
    const Completion completion;
};
} // namespace kwcore
