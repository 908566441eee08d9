/*
 * Converts between juce::String and UTF-16 one character at a time, and trims ASCII white space.
 * Values above U+10FFFF become U+FFFD on the way to UTF-16, unpaired surrogates on the way back.
 */
#include <SvgViews/core/WideText.h>

#include <vector>

namespace Tandrel
{
WideText toWideText (const juce::String& text)
{
    WideText result;
    result.reserve (static_cast<size_t> (text.length()));
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = static_cast<juce::uint32> (p.getAndAdvance());
        if (c >= 0x10000 && c <= 0x10ffff)
        {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten
            // bits, 0x200, give 0xDE00.
            c -= 0x10000;
            result.push_back (static_cast<char16_t> (0xd800 + (c >> 10)));
            result.push_back (static_cast<char16_t> (0xdc00 + (c & 0x3ff)));
        }
        else
        {
            result.push_back (static_cast<char16_t> (c <= 0xffff ? c : 0xfffd));
        }
    }
    return result;
}

juce::String fromWideText (const WideText& text)
{
    std::vector<juce::juce_wchar> utf32;
    utf32.reserve (text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<juce::uint32> (text[i]);
        const bool high = c >= 0xd800 && c <= 0xdbff;
        const bool low = c >= 0xdc00 && c <= 0xdfff;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff)
        {
            // The increment consumes the low surrogate too, so the loop does not meet it again as
            // an unpaired one.
            const auto next = static_cast<juce::uint32> (text[++i]);
            utf32.push_back (static_cast<juce::juce_wchar> (0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00)));
        }
        else if (high || low)
        {
            utf32.push_back (0xfffd);
        }
        else if (c != 0)
        {
            // A zero unit is dropped: the UTF-32 text ends at its first zero, so keeping it would
            // cut off everything after it.
            utf32.push_back (static_cast<juce::juce_wchar> (c));
        }
    }
    utf32.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (utf32.data()));
}

bool isIdWhiteSpace (char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

WideText trimIdWhiteSpace (const WideText& text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isIdWhiteSpace (text[start]))
        ++start;
    while (end > start && isIdWhiteSpace (text[end - 1]))
        --end;
    return text.substr (start, end - start);
}
} // namespace Tandrel
