#pragma once

#include <string>

namespace kwcore::Http
{
/** The parts of a URL text. Each is empty when the URL lacks it; the path keeps its leading "/",
    query and fragment are held without "?" and "#". */
struct UrlParts
{
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string path;
    std::string query;
    std::string fragment;

    /** Splits a URL with the generic expression of RFC 3986 appendix B.
        Throws std::logic_error("Malformed url " + url) when the expression does not match the whole text. */
    static UrlParts parse (const std::string& url);
};
} // namespace kwcore::Http
