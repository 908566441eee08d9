/*
 * Appends one stored log argument to a line, formatted for one printf-style conversion. The stored
 * kind, not the conversion letter, decides how the value is read, so a mismatched pair such as a
 * text with 'd' still prints the text. Most numbers go through printfOne, which rebuilds a format
 * for snprintf, while texts and pointers go through appendText, which does its own cutting and
 * padding.
 */
#include <CoreLib/logging/LogArgument.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace Tandrel
{
namespace
{
constexpr int64_t maxTabs = 1024;

std::string printfOne (const std::string& flags, int width, int precision, const char* length, char conversion,
                       auto value)
{
    // Flags "-", width 8, precision 2, length "ll" and conversion 'd' give "%-8.2lld"; a negative
    // width or precision is left out. The compiler cannot check a format built at run time, so
    // callers must cast the value to the type that the length and conversion name.
    std::string spec = "%" + flags;
    if (width >= 0)
        spec += std::to_string (width);
    if (precision >= 0)
        spec += "." + std::to_string (precision);
    spec += length;
    spec += conversion;

    char buffer[512];
    // snprintf returns the full length without the terminator. Up to 511 characters fit the
    // buffer; 512 or more take a second pass into a string with one extra byte for the terminator,
    // which is then cut off.
    const int n = std::snprintf (buffer, sizeof (buffer), spec.c_str(), value);
    if (n < 0)
        return {};
    if (n < static_cast<int> (sizeof (buffer)))
        return std::string (buffer, static_cast<size_t> (n));

    std::string big (static_cast<size_t> (n) + 1, '\0');
    std::snprintf (big.data(), big.size(), spec.c_str(), value);
    big.resize (static_cast<size_t> (n));
    return big;
}

// Text conversions: a precision truncates the text, a width pads it.
void appendText (std::string& out, std::string text, const std::string& flags, int width, int precision)
{
    // Counts bytes, and cuts before padding: "abcdef" with width 5 and precision 3 gives two
    // spaces and "abc".
    if (precision >= 0 && static_cast<int> (text.size()) > precision)
        text.resize (static_cast<size_t> (precision));
    if (width > static_cast<int> (text.size()))
    {
        const std::string pad (static_cast<size_t> (width) - text.size(), ' ');
        text = flags.find ('-') != std::string::npos ? text + pad : pad + text;
    }
    out += text;
}

bool isFloatConversion (char c)
{
    // strchr also finds the terminating zero, hence the separate test for c.
    return std::strchr ("eEfFgGaA", c) != nullptr && c != 0;
}

std::string pointerText (const void* p)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "0x%" PRIxPTR, reinterpret_cast<uintptr_t> (p));
    return buffer;
}
} // namespace

void LogArgument::render (std::string& out, const std::string& flags, int width, int precision, char conversion) const
{
    switch (kind)
    {
        case int32:
        case int64:
        {
            // For 'c' only the low byte counts, so 321 prints "A" (321 - 256 = 65).
            const int64_t v = value.i;
            if (conversion == 'c')
                out += printfOne (flags, width, -1, "", 'c', static_cast<int> (static_cast<unsigned char> (v)));
            else if (conversion == 'd' || conversion == 'i')
                out += printfOne (flags, width, precision, "ll", 'd', static_cast<long long> (v));
            else if (conversion == 'u' || conversion == 'x' || conversion == 'X' || conversion == 'o')
            {
                // A 32-bit value is narrowed before it is widened without sign, so -1 as 'x'
                // prints ffffffff and not sixteen f's.
                const unsigned long long u = kind == int32 ? static_cast<unsigned long long> (static_cast<uint32_t> (v))
                                                           : static_cast<unsigned long long> (v);
                out += printfOne (flags, width, precision, "ll", conversion, u);
            }
            else if (conversion == 'p')
                appendText (out, pointerText (reinterpret_cast<const void*> (static_cast<uintptr_t> (v))), flags, width, -1);
            else
                appendText (out, std::to_string (v), flags, width, precision);
            break;
        }

        // With 's' the number is first written as "%g" and then treated as text, so a precision
        // cuts characters: 3.14159 with precision 3 gives "3.1". Other letters that are not float
        // conversions fall back to 'g'.
        case float32:
        case float64:
            if (isFloatConversion (conversion))
                out += printfOne (flags, width, precision, "", conversion, value.d);
            else if (conversion == 's')
                appendText (out, printfOne ("", -1, -1, "", 'g', value.d), flags, width, precision);
            else
                out += printfOne (flags, width, precision, "", 'g', value.d);
            break;

        case cString:
        {
            // A null text prints as "(null)", or as 0x0 when the conversion is 'p'.
            const auto* s = static_cast<const char*> (value.p);
            if (conversion == 'p')
                appendText (out, pointerText (s), flags, width, -1);
            else
                appendText (out, s != nullptr ? std::string (s) : std::string ("(null)"), flags, width, precision);
            break;
        }

        case pointer:
            appendText (out, pointerText (value.p), flags, width, -1);
            break;

        case tabs:
            // A count beyond any sensible indentation is limited, so a wrong count cannot exhaust memory.
            if (value.i > 0)
                out.append (static_cast<size_t> (std::min<int64_t> (value.i, maxTabs)), '\t');
            break;

        case string:
        {
            // Cuts by characters here, where appendText would cut by bytes and could split a
            // multi-byte UTF-8 character; that is why it gets -1 as precision. The width is still
            // counted in bytes.
            const juce::String shown = precision >= 0 ? text.substring (0, precision) : text;
            appendText (out, shown.toStdString(), flags, width, -1);
            break;
        }

        default:
            break;
    }
}
} // namespace Tandrel
