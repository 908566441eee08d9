/*
 * Trades a stored login token for an access token by posting a form to the token service. The
 * constructor wires the base class's reply and failure handlers to one completion, which receives
 * an optional token. The form is attached when getURL is called, and readAccessToken does the
 * parsing as a static function that needs no job.
 */
#include <kwcore/logupload/AuthJob.h>

#include <kwcore/api/FormEncoding.h>

#include <spdlog/spdlog.h>

#include <limits>
#include <string>

namespace kwcore
{
AuthJob::AuthJob (juce::String token, uint64_t user, bool useStaging, Completion onDone, const LogServices& services)
    : RequestJob ("AuthJob", juce::URL (services.tokenBaseFor (useStaging)).getChildURL ("login-tokens").getChildURL ("exchange"),
                  postRequest, nullptr, nullptr),
      loginToken (std::move (token)),
      userId (user),
      staging (useStaging),
      completion (std::move (onDone))
{
    // The reply's status is ignored: an error reply simply lacks a string "access_token" and so
    // yields no value.
    replyHandler = [this] (juce::MemoryBlock reply, int) {
        if (completion)
            completion (this, readAccessToken (reply));
    };
    failureHandler = [this] {
        if (completion)
            completion (this, std::nullopt);
    };
}

juce::URL AuthJob::getURL() const
{
    // Both values are encoded: a token holding "&", "=", "+" or "%" must arrive as one field.
    const auto form = "user_id=" + Api::urlEncode (std::to_string (userId)) + "&login_token=" + Api::urlEncode (loginToken.toStdString());
    // withPOSTData returns a new URL, so the stored address stays free of the token.
    return RequestJob::getURL().withPOSTData (juce::String (form));
}

juce::String AuthJob::getExtraHeaders() const
{
    return "X-Vestrane-Client-Id: " + juce::String (LogServices::clientId (staging)) + "\r\n";
}

std::optional<juce::String> AuthJob::readAccessToken (const juce::MemoryBlock& body)
{
    // The framework decodes only valid UTF-8 safely (a cut sequence at the end is read past).
    const std::string bytes (static_cast<const char*> (body.getData()), body.getSize());
    // The size is compared first because the validity check and the decoder both take an int
    // length; a larger body would be narrowed wrongly.
    if (bytes.size() > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! juce::CharPointer_UTF8::isValidString (bytes.c_str(), static_cast<int> (bytes.size())))
    {
        spdlog::error ("Error parsing JSON: the reply is not UTF-8 text");
        return std::nullopt;
    }
    const auto text = juce::String::fromUTF8 (bytes.c_str(), static_cast<int> (bytes.size()));
    juce::var value;
    const auto parsed = juce::JSON::parse (text, value);
    if (parsed.failed())
    {
        spdlog::error ("Error parsing JSON: {}", parsed.getErrorMessage().toStdString());
        return std::nullopt;
    }
    // Valid JSON that is no object, such as an array or a number, gives null here.
    const auto* object = value.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("access_token"))
        return std::nullopt;
    const auto& token = object->getProperty ("access_token");
    // Other types are not converted: {"access_token": 5} gives no value.
    if (! token.isString())
        return std::nullopt;
    return token.toString();
}
} // namespace kwcore
