// The framework's entry point for the compiled-in texts of views and resources: JSON, else a script run by
// the engine with the framework's objects.
#include "FuzzSupport.h"

#include <CoreLib/script/ScriptEngine.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0; // views' texts are short; longer inputs only slow the search down
    Tandrel::ScriptEngine engine;
    // A script may loop for ever; the engine ends it after this time.
    engine.getEngine().maximumExecutionTime = juce::RelativeTime::milliseconds (200);
    juce::var result;
    engine.evaluateJsonOrScript (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size)), result);
    return 0;
}
