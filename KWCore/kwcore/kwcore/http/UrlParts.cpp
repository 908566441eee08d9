/*
 * Splits a URL in two stages: one regular expression cuts it into scheme, authority, path, query
 * and fragment, then the authority is cut at "@" and ":" into user, password, host and port.
 */
#include <kwcore/http/TextHelpers.h>
#include <kwcore/http/UrlParts.h>

#include <regex>
#include <stdexcept>

namespace kwcore::Http
{
UrlParts UrlParts::parse (const std::string& url)
{
    static const std::regex expression ("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?",
                                        std::regex::extended);
    std::smatch match;
    if (! std::regex_match (url, match, expression))
        throw std::logic_error ("Malformed url " + url);

    UrlParts parts;
    // The even and outer groups differ: groups 1, 3, 6 and 8 include the delimiters, so the inner
    // ones are read here.
    parts.scheme = match[2].str();
    const auto authority = match[4].str();
    parts.path = match[5].str();
    parts.query = match[7].str();
    parts.fragment = match[9].str();

    std::string hostAndPort;
    const auto atTokens = Text::split (authority, '@');
    if (atTokens.size() >= 2)
    {
        hostAndPort = atTokens[1];
        const auto userTokens = Text::split (atTokens[0], ':');
        if (userTokens.size() >= 2)
        {
            parts.user = userTokens[0];
            parts.password = userTokens[1];
        }
        else
        {
            parts.user = atTokens[0];
        }
    }
    else if (atTokens.size() == 1)
    {
        hostAndPort = atTokens[0];
    }

    // Without a colon, substr takes the whole text and port stays empty; "host:8080" gives "host"
    // and "8080".
    const auto colon = hostAndPort.find (':');
    parts.host = hostAndPort.substr (0, colon);
    if (colon != std::string::npos)
        parts.port = Text::replacedAll (hostAndPort, parts.host + ":", "");
    return parts;
}
} // namespace kwcore::Http
