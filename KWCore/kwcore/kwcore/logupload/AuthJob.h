#pragma once

#include <kwcore/logupload/LogServices.h>
#include <kwcore/logupload/RequestJob.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace kwcore
{
/** Exchanges the stored login token for an access token at the token service: a POST of the form
    "user_id=<id>&login_token=<token>" (both values percent-encoded) to "<token base>/login-tokens/exchange".
    Its completion gets the reply's "access_token" when the reply is a JSON object holding it as a string,
    else no value. Threads: as RequestJob; the completion runs on the job's pool thread. */
class AuthJob final : public RequestJob
{
public:
    using Completion = std::function<void (juce::ThreadPoolJob*, std::optional<juce::String>)>;

    AuthJob (juce::String loginToken, uint64_t userId, bool staging, Completion completion, const LogServices& services);

    juce::URL getURL() const override;
    juce::String getExtraHeaders() const override;

    /** The access token of a token-service reply body. A body that is not JSON logs "Error parsing JSON: "
        and the parser's message (which tells line, column and reason, never the reply's text, which may hold
        the token); every other reply without a string "access_token" gives no value silently. */
    static std::optional<juce::String> readAccessToken (const juce::MemoryBlock& body);

private:
    const juce::String loginToken;
    const uint64_t userId;
    const bool staging;
    const Completion completion;
};
} // namespace kwcore
