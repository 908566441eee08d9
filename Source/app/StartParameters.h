#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class KestrowInterface;

/** What the start-up reads of the process's arguments (as the system split them, without the program path).
    A parameter test is an exact, case-sensitive match of one whole argument, or a prefix for "--testing-port=".
    Pure functions; any thread. */
namespace StartParameters
{
/** The program's URL scheme: links "vaduzevureviv://..." reach the program. */
inline constexpr const char* urlScheme = "vaduzevureviv";
inline constexpr const char* linkPrefix = "vaduzevureviv://";

inline constexpr const char* commandLineFlag = "--commandLine";
inline constexpr const char* skipHelperFlag = "--skip-helper";
inline constexpr const char* testingPortPrefix = "--testing-port=";

bool contains (const juce::StringArray& parameters, const juce::String& parameter);

/** The port of the first "--testing-port=" parameter, read as a decimal integer (no digits read as 0);
    nothing without such a parameter. */
std::optional<int> testingPort (const juce::StringArray& parameters);

/** Points the core at https://127.0.0.1:<port> for the first "--testing-port=" parameter, unless its value is
    -1; true when it did. */
bool applyTestingPort (const juce::StringArray& parameters, KestrowInterface& core);

/** The parameters that are links of the program's scheme, each on its own, in order; nothing else of the
    command line (a password among it) is handed on or logged. */
juce::StringArray linkArguments (const juce::StringArray& parameters);
} // namespace StartParameters
