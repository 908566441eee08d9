// Fuzz target: a strings table of any bytes through the loader, then look-ups with arguments. Checks that
// nothing crashes or leaks and that a key the table lacks still shows itself.
#include <strings/LocalisedStrings.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    LocalisedStrings strings;
    strings.loadFromText (reinterpret_cast<const char*> (data), size);

    for (const auto* key : { "OKAY_BUTTON_TITLE", "MULTI_INSTALLER_ORDER_NUMBER", "", " ", "K" })
    {
        strings.translate (key);
        strings.translateWithArguments (key, { "{{1}}", "{{0}}", "x" });
    }
    const juce::String absent ("KEY THAT NO LINE CAN HOLD\n");
    if (strings.translate (absent) != absent)
        __builtin_trap();
    return 0;
}
