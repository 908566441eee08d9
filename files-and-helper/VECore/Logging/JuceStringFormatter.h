#pragma once

#include <juce_core/juce_core.h>

#include <fmt/format.h>

/** Lets fmt (and so every log call) format juce::String with "{}" and the format specifications of
    ordinary strings; the text is written as UTF-8. */
template <>
struct fmt::formatter<juce::String> : fmt::formatter<fmt::string_view>
{
    template <typename FormatContext>
    auto format (const juce::String& text, FormatContext& context) const -> decltype (context.out())
    {
        return fmt::formatter<fmt::string_view>::format (
            fmt::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), context);
    }
};
