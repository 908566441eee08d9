/*
 * Builds the form text sent to the web API and cuts the JSON object out of the text that comes
 * back.
 */
#include <kwcore/api/FormEncoding.h>

namespace kwcore::Api
{
std::string urlEncode (const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // The worst case, in which each byte becomes three characters.
    out.reserve (text.size() * 3);
    for (const char c : text)
    {
        // A plain char may be negative and would index outside hex; as unsigned, 0xc3 splits into
        // 12 and 3 and gives "%c3".
        const auto byte = static_cast<unsigned char> (c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                                || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved)
        {
            out += c;
            continue;
        }
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0f];
    }
    return out;
}

std::string makeFormBody (const std::string& name, const std::string& data)
{
    return "request=" + urlEncode (name) + "&data=" + urlEncode (data);
}

std::string trimToJsonObject (const std::string& text)
{
    const auto first = text.find ('{');
    if (first == std::string::npos)
        return {};
    // A "}" that stands before the "{" doesn't close it: "} {1" gives "{1".
    const auto last = text.rfind ('}');
    if (last == std::string::npos || last < first)
        return text.substr (first);
    return text.substr (first, last - first + 1);
}
} // namespace kwcore::Api
