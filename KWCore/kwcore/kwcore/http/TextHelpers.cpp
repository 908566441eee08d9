/*
 * Provides stateless string helpers for the HTTP code: splitting, replacing, trimming, comparing,
 * Base64 encoding and reading the start of a Content-Range. Malformed range values are reported by
 * a return value, not by an exception.
 */
#include <kwcore/http/TextHelpers.h>

#include <algorithm>
#include <cctype>

namespace kwcore::Http::Text
{
std::vector<std::string> split (const std::string& text, char delimiter)
{
    std::vector<std::string> tokens;
    std::string::size_type start = 0;
    // Stopping at the end of the text is what drops a trailing empty token: "a,b," gives "a" and
    // "b", while ",," gives two empty tokens.
    while (start < text.size())
    {
        const auto end = text.find (delimiter, start);
        if (end == std::string::npos)
        {
            tokens.push_back (text.substr (start));
            break;
        }
        tokens.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return tokens;
}

std::string replacedAll (std::string text, const std::string& pattern, const std::string& replacement)
{
    // An empty pattern matches at every position, so the loop below would not end.
    if (pattern.empty())
        return text;
    std::string::size_type pos = 0;
    while ((pos = text.find (pattern, pos)) != std::string::npos)
    {
        text.replace (pos, pattern.size(), replacement);
        // Skipping the inserted text keeps a replacement that contains the pattern, such as "a" by
        // "aa", from being replaced again forever.
        pos += replacement.size();
    }
    return text;
}

std::string trimmed (const std::string& text, const char* set)
{
    const auto last = text.find_last_not_of (set);
    if (last == std::string::npos)
        return {};
    // Cannot fail here, because the search above found a character outside the set.
    const auto first = text.find_first_not_of (set);
    return text.substr (first, last - first + 1);
}

bool equalsIgnoreCase (const std::string& a, const std::string& b)
{
    // The size test must come first, as std::equal reads as many characters from b as a has. The
    // unsigned parameters keep std::tolower defined for bytes above 127.
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (unsigned char x, unsigned char y)
                          { return std::tolower (x) == std::tolower (y); });
}

std::string base64 (const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve ((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size, because size - 2 would wrap around for texts shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3)
    {
        const unsigned v = (unsigned char) bytes[i] << 16 | (unsigned char) bytes[i + 1] << 8 | (unsigned char) bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One byte left gives two characters and two pads: "M" becomes "TQ==".
    if (i + 1 == bytes.size())
    {
        const unsigned v = (unsigned char) bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    }
    else if (i + 2 == bytes.size())
    {
        const unsigned v = (unsigned char) bytes[i] << 16 | (unsigned char) bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}
int64_t contentRangeStart (const std::string& value)
{
    auto start = value.find_first_not_of (" \t");
    if (start == std::string::npos || value.size() - start < 6)
        return -1;
    std::string unit = value.substr (start, 6);
    std::transform (unit.begin(), unit.end(), unit.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    if (unit != "bytes ")
        return -1;
    start = value.find_first_not_of (' ', start + 6);
    if (start == std::string::npos)
        return -1;
    const auto dash = value.find ('-', start);
    // At most 19 digits are let through, which always fit the 64 bits of stoull, so the conversion
    // below cannot throw.
    if (dash == std::string::npos || dash == start || dash - start > 19)
        return -1;
    const auto digits = value.substr (start, dash - start);
    if (! std::all_of (digits.begin(), digits.end(), [] (unsigned char c) { return std::isdigit (c); }))
        return -1;
    return static_cast<int64_t> (std::stoull (digits));
}

} // namespace kwcore::Http::Text
