// The UTF-8 check and conversions in front of every juce::String made of outside bytes.

#include <CoreLib/text/Utf8Text.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const bool valid = Tandrel::isValidUtf8 (bytes);

    if (const auto exact = Tandrel::exactStringFromUtf8 (bytes))
    {
        if (! valid || exact->toStdString() != bytes)
            std::abort();
        (void) (*exact + *exact).toStdString(); // JUCE re-measures the text: it must agree with the bytes
    }

    const auto shown = Tandrel::displayableUtf8 (bytes);
    if (! Tandrel::isValidUtf8 (shown) || shown.find ('\0') != std::string::npos)
        std::abort();
    const auto text = Tandrel::stringFromUtf8 (bytes);
    if (text.toStdString() != shown || static_cast<size_t> (text.getNumBytesAsUTF8()) != shown.size())
        std::abort();
    return 0;
}
