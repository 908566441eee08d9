/*
 * Picks the start-up's flags, testing port and links out of the argument list. Each function scans
 * the list afresh and keeps no state; only applyTestingPort acts on what it finds, by changing the
 * core's server.
 */
#include <app/StartParameters.h>
#include <facade/KestrowInterface.h>

#include <kwcore/http/Endpoint.h>
#include <kwcore/http/UrlParts.h>

namespace StartParameters
{
bool contains (const juce::StringArray& parameters, const juce::String& parameter)
{
    // The second argument is ignoreCase: "--commandline" does not match "--commandLine".
    return parameters.contains (parameter, false);
}

std::optional<int> testingPort (const juce::StringArray& parameters)
{
    for (const auto& parameter : parameters)
        if (parameter.startsWith (testingPortPrefix))
            return parameter.fromFirstOccurrenceOf (testingPortPrefix, false, false).getIntValue();
    return std::nullopt;
}

bool applyTestingPort (const juce::StringArray& parameters, KestrowInterface& core)
{
    const auto port = testingPort (parameters);
    // Only the first port parameter counts, so a leading "--testing-port=-1" also disables a later
    // one with a real port.
    if (! port.has_value() || *port == -1)
        return false;
    const auto url = kwcore::Http::UrlParts::parse ("https://127.0.0.1:" + std::to_string (*port));
    core.setApiServer (kwcore::Http::Endpoint::fromUrl (url));
    return true;
}

juce::StringArray linkArguments (const juce::StringArray& parameters)
{
    juce::StringArray links;
    for (const auto& parameter : parameters)
        if (parameter.startsWith (linkPrefix))
            links.add (parameter);
    return links;
}
} // namespace StartParameters
