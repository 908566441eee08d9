// The framework's JSON reader (the fast reader with the general parser behind it) on any text.
#include "FuzzSupport.h"

#include <CoreLib/json/ParseJson.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    Tandrel::IdentifierCache cache;
    juce::var output;
    juce::Result result = juce::Result::ok();
    Tandrel::parseJsonText (output, text, size, cache, &result);
    Tandrel::isNestedTooDeeply (text, size);
    Tandrel::parseJson (juce::String::fromUTF8 (text, static_cast<int> (size)));
    return 0;
}
