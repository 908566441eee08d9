/*
 * Supplies the base addresses of the token and logs services, taking each from an environment
 * variable when that holds a usable https URL. Live addresses fall back to the built-in defaults,
 * staging ones to empty text, which isConfigured reports as not configured.
 */
#include <kwcore/logupload/LogServices.h>

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace kwcore
{
const char* const LogServices::defaultTokenBase = "https://auth.vaduzevureviv.com";
const char* const LogServices::defaultLogsBase = "https://logs.vaduzevureviv.com/live";

namespace
{
/** The variable's value when it is an https URL; the fallback when it is unset or unusable. */
juce::String baseFromEnvironment (const char* name, const juce::String& fallback)
{
    const char* value = std::getenv (name);
    // A variable set to empty text counts as unset and gives no warning.
    if (value == nullptr || *value == 0)
        return fallback;
    const auto text = juce::String::fromUTF8 (value).trim();
    if (! text.startsWithIgnoreCase ("https://") || text.length() <= 8)
    {
        spdlog::warn ("{} is not an https URL and is ignored", name);
        return fallback;
    }
    return text.trimCharactersAtEnd ("/");
}
} // namespace

LogServices LogServices::fromEnvironment()
{
    LogServices services;
    services.tokenBase = baseFromEnvironment ("KW_TOKEN_SERVICE_URL", defaultTokenBase);
    services.logsBase = baseFromEnvironment ("KW_LOGS_SERVICE_URL", defaultLogsBase);
    services.stagingTokenBase = baseFromEnvironment ("KW_STAGING_TOKEN_SERVICE_URL", {});
    services.stagingLogsBase = baseFromEnvironment ("KW_STAGING_LOGS_SERVICE_URL", {});
    return services;
}
} // namespace kwcore
