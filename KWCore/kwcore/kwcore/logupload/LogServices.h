#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
/** Where the vendor's token service and diagnostic-log service are: https base URLs for the live and the
    staging environment. The logs service's bases end in the stage word ("live", "staging"); the request
    paths are appended to them. A plain value, copied freely. */
struct LogServices
{
    static const char* const defaultTokenBase; ///< the live token service
    static const char* const defaultLogsBase;  ///< the live logs service

    juce::String tokenBase = defaultTokenBase;
    juce::String logsBase = defaultLogsBase;
    juce::String stagingTokenBase; ///< empty when this deployment has no staging service
    juce::String stagingLogsBase;

    /** From the process environment: KW_TOKEN_SERVICE_URL, KW_LOGS_SERVICE_URL (the live defaults when
        unset), KW_STAGING_TOKEN_SERVICE_URL and KW_STAGING_LOGS_SERVICE_URL (none when unset). A value that
        is not an https URL is ignored with a warning. */
    static LogServices fromEnvironment();

    juce::String tokenBaseFor (bool staging) const { return staging ? stagingTokenBase : tokenBase; }
    juce::String logsBaseFor (bool staging) const { return staging ? stagingLogsBase : logsBase; }
    /** Both services of the environment are known. */
    bool isConfigured (bool staging) const { return tokenBaseFor (staging).isNotEmpty() && logsBaseFor (staging).isNotEmpty(); }

    /** The client id the services know this application by: 14 for staging, 8 for live. */
    static int clientId (bool staging) { return staging ? 14 : 8; }
};
} // namespace kwcore
