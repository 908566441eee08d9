#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The local time at which the framework was compiled (seconds and milliseconds 0). */
juce::Time getBuildTime();

/** {"commit", "ref"} of the framework's submodule HEAD, found by walking up from the framework's source
    folder on the build machine; an empty object anywhere else. */
juce::var getGitInfo();
/** The same, walking up from the given file or folder. */
juce::var getGitInfo (const juce::File& start);

/** Index of a three-letter English month name (ignoring case), 0 for January and for unknown names. */
int monthIndex (const juce::String& name);
} // namespace Tandrel
