#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
class AppData;

/** Makes the settings folder with its parents when it is missing. A regular file in its place is reported
    to the crash reporter ("Settings directory exists as file"); the settings file then fails to load and
    save, which is logged there. */
void createSettingsFolder (const juce::File& settingsFolder);

/** Starts the process log on the log file at the store's level and logs the start-up facts: the session,
    the settings folder, the system, the processor, the versions and, when chosen, the staging server. */
void logStartupInfo (const AppData& appData, const juce::File& logFile);

/** The name of the processor architecture: "x86", "ARM", "Itanium", "x64" or "Unknown". */
juce::String processorArchitectureName();
} // namespace kwcore
